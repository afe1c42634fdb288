/*
 * Turns Enter, Return and Space presses on a tree into its itemClicked signal, through an event
 * filter that is the tree's child and dies with it. A translated press is consumed; other events
 * go on to the tree.
 */
#include "platform/ui/EntryKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVariant>

namespace {

class TEntryKeys : public QObject {
public:
    explicit TEntryKeys(QTreeWidget* Tree) : QObject(Tree), m_tree(Tree) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != m_tree || Event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(Event);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           (key->key() == Qt::Key_Space && !key->isAutoRepeat());
        // Keypad Enter carries KeypadModifier, so that flag is masked out; Ctrl, Shift or Alt
        // leaves the key to the tree.
        if (!opens || (key->modifiers() & ~Qt::KeypadModifier)) return false;
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item) return false;
        // currentColumn() is -1 without a current column; slots then get 0.
        Q_EMIT m_tree->itemClicked(item, m_tree->currentColumn() < 0 ? 0 : m_tree->currentColumn());
        return true;
    }

private:
    QTreeWidget* m_tree;
};

} // namespace

void OpenEntriesOnKeys(QTreeWidget* Tree) {
    if (!Tree || Tree->property("EntryKeys").toBool()) return;
    Tree->setProperty("EntryKeys", true);
    Tree->installEventFilter(new TEntryKeys(Tree));
}

#pragma once

// A home page of fixed entries (the online shop's, the attendance's): a tree of groups and their
// entries on a blue panel at the left, the entries' pages stacked beside it. A click on an entry
// runs the page's ShowEntry with the tree disabled and the wait cursor; a page made once is brought
// to the front with BringToFront.
//
//   TFrameShopManager::TFrameShopManager(QWidget* Owner)
//       : TFrameHomeTree(Owner, u"FrameShopManager"_s, {{u"零售业务"_s, {u"零售商城"_s, …}}, …}) {}
//   void TFrameShopManager::ShowEntry(const QString& Text) { if (Text == u"零售商城") … }

#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

class QStackedWidget;
class QTreeWidget;

// The tree's groups in order, each with its entries in order.
using THomeTreeGroups = std::vector<std::pair<QString, QStringList>>;

class TFrameHomeTree : public QWidget {
    Q_OBJECT
public:
    // TreeFont: the tree's font in style-sheet words ("font-family: Tahoma; font-size: 8pt;"),
    // empty for the program's.
    TFrameHomeTree(QWidget* Owner, const QString& Name, const THomeTreeGroups& Groups,
                   const QString& TreeFont = QString());

    // Selects the first node of that text (letter case aside) and runs it; a group is only
    // selected, an unknown text changes nothing.
    void Open(const QString& NodeText);
    // Runs the selected entry.
    void TreeViewModuleNameClick();

    QTreeWidget* TreeViewModuleName() const { return m_tree; }
    QWidget* CurrentPage() const;

protected:
    // What the entry of that text opens.
    virtual void ShowEntry(const QString& Text) = 0;
    // Where the entries' pages live (their parent).
    QStackedWidget* Pages() const { return m_pages; }
    // Shows Page beside the tree (stacked on its first showing).
    void BringToFront(QWidget* Page);

private:
    QWidget* m_panelTreeViewContainer;
    QTreeWidget* m_tree;
    QStackedWidget* m_pages;
};

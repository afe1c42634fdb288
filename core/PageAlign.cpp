/*
 * Keeps a page's geometry equal to its parent's rect: once at the call, then through an event
 * filter on the parent, which the page owns and which dies with it.
 */
#include "core/PageAlign.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class TAlignClientFilter : public QObject {
public:
    TAlignClientFilter(QWidget* page) : QObject(page), m_page(page) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The parent is looked up at event time, so a page moved to another parent stops following
        // the old one.
        if (m_page && watched == m_page->parentWidget() && event->type() == QEvent::Resize)
            m_page->setGeometry(m_page->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

void AlignClient(QWidget* Page) {
    if (!Page || !Page->parentWidget()) return;
    Page->parentWidget()->installEventFilter(new TAlignClientFilter(Page));
    Page->setGeometry(Page->parentWidget()->rect());
}

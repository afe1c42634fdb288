#include "core/PageAlign.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class TAlignClientFilter : public QObject {
public:
    TAlignClientFilter(QWidget* page) : QObject(page), FPage(page) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (FPage && watched == FPage->parentWidget() && event->type() == QEvent::Resize)
            FPage->setGeometry(FPage->parentWidget()->rect());
        return false;
    }

private:
    QPointer<QWidget> FPage;
};

} // namespace

void AlignClient(QWidget* Page) {
    if (!Page || !Page->parentWidget())
        return;
    Page->parentWidget()->installEventFilter(new TAlignClientFilter(Page));
    Page->setGeometry(Page->parentWidget()->rect());
}

/*
 * Places an order dialog's own button on the lines' toolbar, finding toolbar and neighbour by
 * object name.
 */
#include "erp/orders/OrderDialogs.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidget>

using namespace Qt::StringLiterals;

void InsertLineTool(QWidget* Form, QToolButton* Button) {
    auto* bar = Form->findChild<QToolBar*>(u"ToolBar2"_s);
    auto* import = Form->findChild<QToolButton*>(u"ToolButtonImportDtl"_s);
    // Stays null if no action holds the import button; insertWidget then appends at the end.
    QAction* before = nullptr;
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == import) before = a;
    bar->insertWidget(before, Button);
}

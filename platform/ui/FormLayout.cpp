/*
 * Builds the pieces of a form in code: labels, buttons, title panels, rows, and views with a least
 * height. Controls get their parent on creation, so Qt's object tree frees them, and the makers
 * that take a Click connect it through ConnectGuarded. MakeTitlePanel is put together from the
 * simpler makers.
 */
#include "platform/ui/FormLayout.h"

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/PageBody.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

QLabel* MakeLabel(QWidget* Parent, const QString& Caption, const QString& Name) {
    auto* label = new QLabel(Caption, Parent);
    if (!Name.isEmpty()) label->setObjectName(Name);
    return label;
}

// Caption comes before Name here, while the overload with Click takes Name first. Both are
// QString, so the compiler does not notice a swap.
QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const QString& Name) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    return button;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Name, const QString& Caption, const QObject* Context,
                        std::function<void()> Click) {
    auto* button = MakeButton(Parent, Caption, Name);
    ConnectGuarded(button, &QPushButton::clicked, Context, std::move(Click));
    return button;
}

QToolButton* MakeToolButton(QWidget* Parent, const QString& Name, const QString& Caption,
                            const QObject* Context, std::function<void()> Click) {
    auto* button = MakeNamed<QToolButton>(Parent, Name);
    button->setText(Caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ConnectGuarded(button, &QToolButton::clicked, Context, std::move(Click));
    return button;
}

void SetControlVisible(QWidget* Control, bool Visible) {
    // A control in a tool bar that has no action for it falls through to the plain setVisible
    // below.
    if (auto* bar = qobject_cast<QToolBar*>(Control->parentWidget()))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == Control) {
                a->setVisible(Visible);
                // Hidden at once, not at the tool bar's next layout (a key bound to it asks).
                if (!Visible) Control->hide();
                return;
            }
    Control->setVisible(Visible);
}

QFrame* MakeTitlePanel(QWidget* Parent, const QString& Caption, const QObject* Context,
                       std::function<void()> Help) {
    auto* panel = MakeNamed<QFrame>(Parent, u"PanelTitle"_s);
    auto* help = MakeToolButton(panel, u"SpeedButtonShowHelp"_s, u"使用帮助"_s, Context, std::move(Help));
    help->setAutoRaise(true);
    auto* title = MakeLabel(panel, Caption, u"LabelTitle"_s);
    QFont big = title->font();
    big.setBold(true);
    // Scales the font the label already has: 10 points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(help);
    // The two equal stretches centre the title in the room beside the help button, not in the
    // whole panel.
    row->addStretch();
    row->addWidget(title);
    row->addStretch();
    return panel;
}

QLabel* AddRow(QFormLayout* Layout, const QString& Caption, QWidget* Control) {
    auto* label = new QLabel(Caption, Layout->parentWidget());
    // With a buddy, an ampersand shortcut in Caption moves the focus to Control.
    label->setBuddy(Control);
    Layout->addRow(label, Control);
    return label;
}

void AddPageBody(QBoxLayout* Layout, QWidget* Body) {
    // Body takes the spare room as long as it can grow; the trailing stretch gets what is left
    // once Body has reached its maximum size.
    Layout->addWidget(Body, 1);
    Layout->addStretch(0);
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> Widgets, Qt::Alignment Align) {
    auto* row = new QHBoxLayout;
    // Qt::AlignHCenter passes both this test and the one below, so equal stretches on either side
    // centre the widgets.
    if (Align & (Qt::AlignRight | Qt::AlignHCenter)) row->addStretch(1);
    for (QWidget* w : Widgets)
        row->addWidget(w);
    if (Align & (Qt::AlignLeft | Qt::AlignHCenter)) row->addStretch(1);
    return row;
}

void KeepRows(QAbstractScrollArea* View, int Rows) {
    const int frame = 2 * View->frameWidth();
    int height = 0;
    // QTableView is itself a QAbstractItemView, so it has to be tested first; the other branch
    // would leave out the header.
    if (auto* table = qobject_cast<QTableView*>(View)) {
        const QHeaderView* header = table->horizontalHeader();
        // The default section size is known before the table has any rows; rows resized one by one
        // do not count.
        height = (header->isHidden() ? 0 : header->sizeHint().height()) +
                 Rows * table->verticalHeader()->defaultSectionSize();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(View)) {
        // A row of a check list is as high as its box where that is higher than its text.
        height = Rows * std::max(view->fontMetrics().height() + 8,
                                 view->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view) + 8);
    } else {
        height = Rows * View->fontMetrics().lineSpacing() + 2 * 4;
    }
    // A table with a header of 24, 5 rows of 30 and a frame width of 1 gets 24 + 150 + 2 + 2 =
    // 178.
    View->setMinimumHeight(height + frame + 2);
}

QScrollArea* ScrollWhenShort(QWidget* Body, const QString& Name) {
    // The area goes under Body's present parent. This must be read before setWidget, which moves
    // Body into the area and makes the area its owner.
    auto* area = new QScrollArea(Body->parentWidget());
    area->setObjectName(Name);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the area stretch Body to fill it; otherwise Body would keep its own size.
    area->setWidgetResizable(true);
    area->setWidget(Body);
    return area;
}

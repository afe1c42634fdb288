/*
 * Builds the widgets that centre pages share and hands them back for the page to arrange. The
 * panel comes first, because the tree copies its palette and the buttons become its children.
 * Clicks reach the page through the callbacks it passes in.
 */
#include "toolkit/DarkTreePanel.h"

#include "platform/ui/ConnectGuarded.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

QWidget* MakeDarkPanel(QWidget* Owner, const QString& Name) {
    auto* panel = new QWidget(Owner);
    panel->setObjectName(Name);
    // A child widget does not paint its own Window colour unless this is set, so the blue would
    // not show.
    panel->setAutoFillBackground(true);
    QPalette dark = panel->palette();
    dark.setColor(QPalette::Window, QColor(0, 81, 162));
    dark.setColor(QPalette::Base, QColor(0, 81, 162));
    dark.setColor(QPalette::Text, QColor(232, 232, 232));
    panel->setPalette(dark);
    return panel;
}

QTreeWidget* MakeDarkTree(QWidget* Panel, const QString& Name, int Width) {
    auto* tree = new QTreeWidget(Panel);
    tree->setObjectName(Name);
    tree->header()->hide();
    tree->setFrameShape(QFrame::NoFrame);
    // Base and Text colour the rows, so Panel must already carry its palette here.
    tree->setPalette(Panel->palette());
    tree->setIndentation(23);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFixedWidth(Width);
    return tree;
}

QWidget* MakePanelButton(QWidget* Panel, const QString& Name, const QString& Caption,
                         std::function<void()> Click) {
    auto* b = new QPushButton(Caption, Panel);
    b->setObjectName(Name);
    ConnectGuarded(b, &QPushButton::clicked, Panel, [Click = std::move(Click)] { Click(); });
    return b;
}

QHBoxLayout* MakeTitleBar(QWidget* Owner, QLabel** Title, std::function<void()> Help) {
    auto* title = new QLabel(Owner);
    title->setObjectName(u"PanelTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* help = new QToolButton(Owner);
    help->setObjectName(u"SpeedButtonShowHelp"_s);
    help->setText(u"使用帮助"_s);
    ConnectGuarded(help, &QToolButton::clicked, Owner, [Help = std::move(Help)] { Help(); });
    // The layout has no parent yet; the caller must put it into a widget or another layout, which
    // then owns it.
    auto* bar = new QHBoxLayout;
    bar->addWidget(title, 1);
    bar->addWidget(help);
    *Title = title;
    return bar;
}

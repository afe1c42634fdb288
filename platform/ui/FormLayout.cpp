#include "platform/ui/FormLayout.h"

#include "platform/ui/ConnectGuarded.h"

QLabel* MakeLabel(QWidget* Parent, const QString& Caption, const QString& Name) {
    auto* label = new QLabel(Caption, Parent);
    if (!Name.isEmpty()) label->setObjectName(Name);
    return label;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Caption, const QString& Name) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    return button;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Name, const QString& Caption, const QObject* Context,
                        std::function<void()> Click) {
    auto* button = MakeButton(Parent, Caption, Name);
    button->setAutoDefault(false);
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

QLabel* AddRow(QFormLayout* Layout, const QString& Caption, QWidget* Control) {
    auto* label = new QLabel(Caption, Layout->parentWidget());
    label->setBuddy(Control);
    Layout->addRow(label, Control);
    return label;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> Widgets, Qt::Alignment Align) {
    auto* row = new QHBoxLayout;
    if (Align & (Qt::AlignRight | Qt::AlignHCenter)) row->addStretch(1);
    for (QWidget* w : Widgets)
        row->addWidget(w);
    if (Align & (Qt::AlignLeft | Qt::AlignHCenter)) row->addStretch(1);
    return row;
}

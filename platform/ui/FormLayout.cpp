#include "platform/ui/FormLayout.h"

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

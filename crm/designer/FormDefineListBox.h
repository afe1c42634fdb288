#pragma once

// "设定复选框内容": the items of a check list, empty lines dropped.

#include "crm/designer/FormDefineLines.h"

using namespace Qt::StringLiterals;

class TFormDefineListBox : public TFormDefineLines {
    Q_OBJECT
public:
    explicit TFormDefineListBox(QWidget* Parent)
        : TFormDefineLines(Parent, {.Caption = u"设定复选框内容"_s,
                                    .Text = u"每行代表一个复选项内容。"_s,
                                    .KeepEmpty = false,
                                    .EmptyRefusal = u"复选项的内容不能空白"_s}) {}
};

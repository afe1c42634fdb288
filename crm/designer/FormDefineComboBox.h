#pragma once

// "设定下拉框内容": the items of a drop-down list, empty lines kept.

#include "crm/designer/FormDefineLines.h"

using namespace Qt::StringLiterals;

class TFormDefineComboBox : public TFormDefineLines {
    Q_OBJECT
public:
    explicit TFormDefineComboBox(QWidget* Parent)
        : TFormDefineLines(
              Parent,
              {.Caption = u"设定下拉框内容"_s,
               .Text =
                   u"每行代表一个下拉项内容，新建数据时默认值为第一行的内容，如果新建数据时不希望有缺省的默认值，请在第一行留空白行。"_s,
               .KeepEmpty = true,
               .EmptyRefusal = u"下拉列表的内容不能空白"_s}) {}
};

#pragma once

// "列宽": an up-down 1 .. 3; the picture's 列D spans that many columns.

#include "crm/designer/FormDefineNumber.h"

using namespace Qt::StringLiterals;

class TFormDefineColWidth : public TFormDefineNumber {
    Q_OBJECT
public:
    explicit TFormDefineColWidth(QWidget* Parent)
        : TFormDefineNumber(Parent, u"列宽"_s, 1, 3, 1, &TLayoutSample::ColWidthSample) {}
    int ColWidth() const { return Value(); }
    void SetColWidth(int V) { SetValue(V); }
};

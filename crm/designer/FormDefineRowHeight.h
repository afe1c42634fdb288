#pragma once

// "行高": an up-down 1 .. 20; the picture's memo 备注 is that many rows high (rows × 24 − 4 pixels).

#include "crm/designer/FormDefineNumber.h"

using namespace Qt::StringLiterals;

class TFormDefineRowHeight : public TFormDefineNumber {
    Q_OBJECT
public:
    explicit TFormDefineRowHeight(QWidget* Parent)
        : TFormDefineNumber(Parent, u"行高"_s, 1, 20, 2, &TLayoutSample::RowHeightSample) {}
    int RowHeight() const { return Value(); }
    void SetRowHeight(int V) { SetValue(V); }
};

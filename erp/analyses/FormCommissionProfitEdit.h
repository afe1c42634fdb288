#pragma once

// A band of "毛利提成方案" in the page's module: where it starts and its rate; a successful save
// closes the dialog (the bands hold only together).

#include "toolkit/FormEditBase.h"

class TDBEdit;

class TFormCommissionProfitEdit : public TFormEditBase {
    Q_OBJECT
public:
    explicit TFormCommissionProfitEdit(QWidget* Parent);

protected:
    void FocusFirst() override;

private:
    TDBEdit* m_fromProfit;
};

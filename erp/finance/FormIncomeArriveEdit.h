#pragma once

// The takings arrival dialog (营业款入账单): the head office chooses one of its bank accounts (F7)
// and picks takings in transit of any shop ("添加明细 F5", "选择日结单据"), each line booking the
// whole of what is left unless the amount is typed down. Every changing button is the head
// office's; the line's 往来单位 is the shop whose takings it books.

#include "erp/workspace/FormBillEditBase.h"

class TDmIncomeArrive;

class TFormIncomeArriveEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormIncomeArriveEdit(QWidget* Parent = nullptr);

    TDmIncomeArrive* DmIncomeArrive() const { return m_dmIncomeArrive; }
    void ButtonSelectBankNameClick();

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmIncomeArrive* m_dmIncomeArrive;
};

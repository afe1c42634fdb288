#pragma once

// The balance adjustment dialog (应收/应付初始化单, 应收/应付调账单, 预收单, 预付单) on the bill
// dialog base: partners picked several at a time from the type's book (each a line with the
// type's default amount) or imported by name; advances show the account (F7). Every changing
// button is the head office's; a shop's user annotates only his shop's bills.

#include "erp/workspace/FormBillEditBase.h"

class QLabel;
class QPushButton;
class TDmBalanceAdjust;

class TFormBalanceAdjustEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormBalanceAdjustEdit(QWidget* Parent = nullptr);

    TDmBalanceAdjust* DmBalanceAdjust() const { return m_dmBalanceAdjust; }
    void ButtonSelectBankNameClick();

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;
    void FillSample(const QString& FileName) override;

private:
    TDmBalanceAdjust* m_dmBalanceAdjust;
    QPushButton* m_buttonSelectBank;
    QLabel* m_labelBank;
    TDBEdit* m_dbEditBankName;
};

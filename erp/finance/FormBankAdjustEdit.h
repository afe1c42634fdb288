#pragma once

// The bank adjustment dialog (银行初始化单, 银行记账单) on the bill dialog base: a line is an
// account of the bill's shop, then its category, then its employee (cancelling either adds
// nothing); lines may also be imported by account name. The head office picks the shop (F7,
// which drops the lines: their accounts were the old shop's) and alone approves.

#include "erp/workspace/FormBillEditBase.h"

class QPushButton;
class TDmBankAdjust;

class TFormBankAdjustEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormBankAdjustEdit(QWidget* Parent = nullptr);

    TDmBankAdjust* DmBankAdjust() const { return m_dmBankAdjust; }
    void ButtonSelectNodeClick();
    // One line of the account: its category and employee asked next.
    void AddAccountLine(TClientDataSet* Account);

protected:
    void ShapeDialog() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;
    void FillSample(const QString& FileName) override;

private:
    TDmBankAdjust* m_dmBankAdjust;
    QPushButton* m_buttonSelectNode;
    TDBEdit* m_dbEditNodeName;
};

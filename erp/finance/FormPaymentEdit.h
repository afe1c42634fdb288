#pragma once

// The receipt and payment dialog (收款单, 付款单) on the bill dialog base: the partner (F8: the
// customer or the supplier; another partner drops the lines, which settle the old one's open
// lines), the account of the bill's shop (F7) and the handler (F6); "添加明细 F5" picks open lines
// one by one or matches a total. Every changing button is the head office's.

#include "erp/workspace/FormBillEditBase.h"

class TDmPayment;

class TFormPaymentEdit : public TFormBillEditBase {
    Q_OBJECT
public:
    explicit TFormPaymentEdit(QWidget* Parent = nullptr);

    TDmPayment* DmPayment() const { return m_dmPayment; }

    void ButtonSelectPartnerClick();
    void ButtonSelectBankNameClick();
    // The open line a picker row names, appended as a line settling its MaxDecTotal.
    void AppendLine(TClientDataSet* Row);

protected:
    void ShapeDialog() override;
    void CheckHeadChoices() override;
    void AddLines() override;
    QString ExportShortName(int Tab) const override;

private:
    TDmPayment* m_dmPayment;
};

#pragma once

// "选择<订单类别>": the open lines (approved, not fully executed) of one order kind for one shop and
// one partner, one row per order line, picked as TFormSelectBase says. The order itself is never
// changed here: the server counts what the executing bills deliver. A bill takes order lines with
//
//   TFormSelectIndent picker(this);
//   picker.Open(u"采购订单"_s, nodeId, partnerId);
//   picker.OnSelect = [this](TClientDataSet* Row) { AddIndentLine(Row); };
//   ExecModal(picker);

#include "toolkit/FormSelectBase.h"

class TFormSelectIndent : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectIndent(QWidget* Parent);

    // Lists the open lines; ids in braces go to the server without them. A failed query raises.
    void Open(const QString& BillType, const QString& NodeId, const QString& PartnerId);
    // Leaves out the first row of the product.
    void HideItem(const QString& ProductId);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override { return false; }
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    QString m_billType;
};

#pragma once

// "选择渠道库存", the picker of the goods a shop's wholesale customers hold on consignment, on
// TFormSelectBase: one row per customer and product with the quantity he holds, whatever the
// codes; it always stays open. The channel return and settlement dialogs take their lines from
// it. The list keeps the user's grouping under its caption (by type, then brand, when none is
// stored).

#include "toolkit/FormSelectBase.h"

class TDmChannelStock;

class TFormSelectChannelStock : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectChannelStock(QWidget* Parent);

    // What the shop's customers hold (one customer's when PartnerId is given): "请先选择门店"
    // without a shop; a failed query leaves the list empty.
    void Open(const QString& NodeId, const QString& PartnerId);
    // Leaves out every row of the customer and/or product given (both empty: nothing).
    void HideItem(const QString& PartnerId, const QString& ProductId);

    // Folds channel in-records (vChannelInStock rows) into Result: one row per customer and
    // product, in the order first met, with the quantities held added up. Result is emptied
    // first; its quantity field is Quantity.
    static void FoldChannelStock(TClientDataSet* Records, TClientDataSet* Result);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    TDmChannelStock* m_channelStock;
};

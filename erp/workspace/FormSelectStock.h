#pragma once

// "选择库存", a picker of the stock bills on TFormSelectBase: the products a shop (or one of its
// depots) has in stock, one row per depot and product with the quantity in stock; it always stays
// open. The list keeps the user's grouping under its caption (by type, then brand, when none is
// stored).

#include "toolkit/FormSelectBase.h"

#include <QSet>

class TDmStock;

class TFormSelectStock : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectStock(QWidget* Parent);

    // The stock of the shop, of one of its depots when DepotId is given; the shop's disabled
    // depots are left out. "请先选择门店" without a shop; a failed query leaves the list empty.
    void Open(const QString& NodeId, const QString& DepotId);
    // Leaves out every row of the depot and/or product given (both empty: nothing).
    void HideItem(const QString& DepotId, const QString& ProductId);
    // Leaves out every product whose id (in upper case) is not in Ids (the gift list).
    void KeepProducts(const QSet<QString>& Ids);

protected:
    QString SearchCondition(const QString& Literal) const override;
    // A product disabled since the stock was read.
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    TDmStock* m_stock;
};

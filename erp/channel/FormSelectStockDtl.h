#pragma once

// "选择库存批次", the picker of the stock records of one product in every shop the user reads, one
// row per record (shop, depot, batch, code, quantity left, cost and assessment price, supplier),
// on TFormSelectBase; it stays open, and "全部选择" takes every row shown. The price adjustment
// dialog takes its lines from it. Prices the user may not see show "*".

#include "toolkit/FormSelectBase.h"

class QLabel;
class TDmStock;

class TFormSelectStockDtl : public TFormSelectBase {
    Q_OBJECT
public:
    explicit TFormSelectStockDtl(QWidget* Parent);

    // The product's records with something left.
    void Open(const QString& ProductId);
    // Leaves out the first record of exactly these values (one already on the bill).
    void HideItem(const QString& NodeId, const QString& DepotId, const QString& ProductId,
                  const QString& InSerialNo, const QString& UniqueCode);

protected:
    QString SearchCondition(const QString& Literal) const override;
    bool RowDisabled() const override;
    void Help() override;

private:
    TClientDataSet* m_cdsResult;
    TDmStock* m_stock;
    QLabel* m_productName;
};

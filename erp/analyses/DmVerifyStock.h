#pragma once

// The stock-take of one depot: the depot's stock as the count sheet lists it, and the comparison
// of a counted sheet with that stock, one row per stock line or counted code with its
// difference and state ("相等", "盘盈", "盘亏", "错误"). The stock is read with one grouped query;
// codes the depot does not hold are looked up together, a few hundred per query, never one query
// per code. Every code read from the sheet is normalised and goes into a filter only quoted.

#include "toolkit/DataModule.h"

#include <functional>

class TClientDataSet;

class TDmVerifyStock : public TDataModule {
    Q_OBJECT
public:
    explicit TDmVerifyStock(QObject* Owner);

    // The comparison (ProductCode … State, ProductId).
    TClientDataSet* CdsResult() const { return m_cdsResult; }
    // The imported sheet: Code ("商品编码或唯一码"), ShopProductName, RealQuantity (1 when a new
    // row gets no count).
    TClientDataSet* CdsImport() const { return m_cdsImport; }
    // The count sheet's rows: ProductCodeOrUniqueCode, ProductType, ShopProductName, Quantity.
    TClientDataSet* CdsSheet() const { return m_cdsSheet; }

    // "(NodeId = '…') and (DepotId = '…') and (InRemainQuantity > 0)".
    static QString StockFilter(const QString& NodeId, const QString& DepotId);
    // The count sheet of the depot's stock: a row per code, or per product without codes.
    void FillCountSheet(const QString& NodeId, const QString& DepotId);
    // CdsImport against the depot's stock into CdsResult.
    void CompareCount(const QString& NodeId, const QString& DepotId);
    // Asks the records anywhere of codes the depot lacks, named by the conditions given (a few
    // hundred "(UniqueCode = '…')", quoted), into Found.
    using TFindCodes = std::function<void(const QStringList& Conditions, TClientDataSet* Found)>;
    // The counted rows of Import against the depot's grouped stock into Result (made anew, the
    // fields of CdsResult); Products names the counted product codes.
    static void Compare(TClientDataSet* Stock, TClientDataSet* Import, TClientDataSet* Products,
                        const TFindCodes& FindCodes, TClientDataSet* Result);
    // How many stock queries the last comparison sent (the depot's stock and the unknown codes).
    int QueryCount() const { return m_queryCount; }
    // Nothing to reload: the comparison is made anew by each import.
    void Reload() override {}

protected:
    QString SendDelta(const QVariant& Delta) override;

private:
    TClientDataSet* m_cdsResult;
    TClientDataSet* m_cdsImport;
    TClientDataSet* m_cdsSheet;
    int m_queryCount = 0;
};

#pragma once

// Safety stock (安全库存): a warning line per shop, depot and product. The three ids identify a
// line; the names beside them are shown only. An imported line carries names and a code:
// posting finds the product by code, the shop by name and the depot by shop and name.

#include "toolkit/DataModule.h"

class TDmStockAlert : public TDataModule {
    Q_OBJECT
public:
    explicit TDmStockAlert(QObject* Owner);
    TClientDataSet* CdsStockAlert() const { return MainDataSet(); }

    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }
    void SetStockAlert(bool RestOnFail) { Save(RestOnFail); }

    // Opens the lines of one product and adds an unsaved line (警戒线 1) for every depot that
    // has none, except the two depots of defective goods.
    void OpenProduct(const QString& ProductId);

protected:
    void NewRecord() override;
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    QString m_filter;
};

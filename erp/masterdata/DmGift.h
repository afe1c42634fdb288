#pragma once

// The gifts ("礼品"): products members obtain with their bonus money, each with the bonus one unit
// costs ("兑换奖励金", above 0). Only the product and the bonus travel to the server; the
// product's type, brand, name, code and unit are shown beside them.

#include "toolkit/DataModule.h"

class TDmGift : public TDataModule {
    Q_OBJECT
public:
    explicit TDmGift(QObject* Owner);

    TClientDataSet* CdsGift() const { return m_cdsGift; }

    // The page passes EnabledProducts (gifts of disabled products are not listed).
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }
    static QString EnabledProducts();

    void SetGift(bool RestOnFail) { Save(RestOnFail); }

    // Puts the gift of a product into edit, or appends one with the product's fields and bonus 0.
    void EditOrAppend(const QString& ProductId);

protected:
    QString SendDelta(const QVariant& PackedDelta) override;
    void NewRecord() override;
    // A row the import made from a product code gets its product from the product cache; then a
    // bonus of 0 or less is refused ("兑换奖励金必须大于零") before the common ranges.
    void BeforePost() override;

private:
    TClientDataSet* m_cdsGift;
    QString m_filter;
};

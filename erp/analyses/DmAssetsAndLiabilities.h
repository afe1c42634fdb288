#pragma once

// The company's assets and liabilities as they stand: nine amounts read as one-row sums from the
// service (six assets, three liabilities) with the three totals, and the breakdown of any one of
// them by bank account, pay type, partner, product type or member class, largest first.

#include "toolkit/DataModule.h"

#include "platform/base/Currency.h"

#include <optional>

class TClientDataSet;

class TDmAssetsAndLiabilities : public TDataModule {
    Q_OBJECT
public:
    explicit TDmAssetsAndLiabilities(QObject* Owner);

    // Sequence, ItemType ("资产"/"负债"), ItemName, ItemValue.
    TClientDataSet* CdsMaster() const { return m_cdsMaster; }
    // Sequence, ItemName, ItemValue of the breakdown shown.
    TClientDataSet* CdsDetail() const { return m_cdsDetail; }
    // The totals; none where an amount in them is one the user may not see.
    std::optional<Currency> AssetsTotal() const { return m_assets; }
    std::optional<Currency> LiabilitiesTotal() const { return m_liabilities; }
    std::optional<Currency> EquityTotal() const {
        return m_assets && m_liabilities ? std::optional(*m_assets - *m_liabilities) : std::nullopt;
    }
    // Whether the row of that name is a figure the user may not see (stock at cost without 成本价).
    bool Hidden(const QString& ItemName) const;

    // Reads the nine amounts and fills the master rows in order.
    void Open();
    // The breakdown of the row of that name (nothing for an unknown name).
    void ShowDetail(const QString& ItemName);
    void Reload() override { Open(); }

protected:
    QString SendDelta(const QVariant& Delta) override;

private:
    TClientDataSet* m_cdsMaster;
    TClientDataSet* m_cdsDetail;
    std::optional<Currency> m_assets, m_liabilities;
};

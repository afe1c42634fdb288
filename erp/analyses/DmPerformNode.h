#pragma once

// The shops' sales targets ("门店绩效考核"): one row per shop, period and sale type with its goals
// (quantity, amount, assessed profit; an empty goal is not assessed), the figures the server
// sums from the sales and the shares of each goal reached (calculated here).

#include "toolkit/DataModule.h"

class TDmPerformNode : public TDataModule {
    Q_OBJECT
public:
    explicit TDmPerformNode(QObject* Owner);
    TClientDataSet* CdsPerformNode() const { return m_cdsPerformNode; }

    // The targets the server filter selects (their figures as the server last summed them).
    void Open(const QString& Filter);
    void Reload() override { Open(m_filter); }
    void SetPerformNode(bool RestOnFail) { Save(RestOnFail); }

protected:
    void BeforePost() override;
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    void CdsPerformNodeCalcFields();

    TClientDataSet* m_cdsPerformNode;
    QString m_filter;
};

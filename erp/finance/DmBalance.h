#pragma once

// The open receivable or payable lines ("应收账款", "应付账款") the server keeps, as the
// settlement picker and the balance page read them: only lines not yet fully settled.

#include "toolkit/DataModule.h"

class TDmBalance : public TDataModule {
    Q_OBJECT
public:
    explicit TDmBalance(QObject* Owner);

    TClientDataSet* CdsDetail() const { return m_cdsDetail; }
    const QString& BalanceType() const { return m_balanceType; }

    // The open lines of the balance type that also satisfy Filter (empty: all of them).
    void Open(const QString& BalanceType, const QString& Filter);
    void Reload() override { Open(m_balanceType, m_filter); }

protected:
    QString SendDelta(const QVariant& PackedDelta) override;

private:
    TClientDataSet* m_cdsDetail;
    QString m_balanceType;
    QString m_filter;
};

#pragma once

// "毛利提成方案": the rates per band of a retail bill's profit. The user gives where each band
// starts and its rate; every save orders the bands and closes them (the first from 0.00, each at
// least 10.00 above the one before, each ending 0.01 below the next, the last at 9999999.00), and
// a plan whose last band was deleted is saved as one band 0.00–9999999.00 at 0.0 %.

#include "toolkit/DataModule.h"

class TDmCommissionProfit : public TDataModule {
    Q_OBJECT
public:
    explicit TDmCommissionProfit(QObject* Owner);
    TClientDataSet* CdsCommissionProfit() const { return m_cdsCommissionProfit; }

    void Open();
    void Reload() override { Open(); }
    void SetCommissionProfit(bool RestOnFail) { Save(RestOnFail); }

protected:
    void NewRecord() override;
    void BeforePost() override;
    // The band rules before anything is sent; a refusal leaves every change pending.
    void BeforeSend() override;
    QString SendDelta(const QVariant& PackedDelta) override;
    // New bands get their numbers from the server: the plan is read again.
    void Saved(const QString& Result) override;

private:
    TClientDataSet* m_cdsCommissionProfit;
};

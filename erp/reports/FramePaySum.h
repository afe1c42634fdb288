#pragma once

// The business receipts' summary tabs (门店汇总, 单据类别汇总, 经手人汇总, 制单人汇总): the bills'
// amounts summed by the tab's group fields, one page made anew on every visit of a summary tab.
// A group's 单据金额 is its debt plus what its pay types took, whenever that is not 0.

#include "erp/reports/FrameReportPage.h"

class TDmPay;

class TFramePaySum : public TFrameReportPage {
    Q_OBJECT
public:
    explicit TFramePaySum(QWidget* Owner);
    TDmPay* DmPay() const { return m_dmPay; }
    void setDmPay(TDmPay* Module) { m_dmPay = Module; }
    const QString& GroupFields() const { return m_groupFields; }
    void setGroupFields(const QString& Fields) { m_groupFields = Fields; }
    // Builds the sums (DmPay and GroupFields set first).
    void Open();

protected:
    void InnerBuildResult() override;

private:
    TDmPay* m_dmPay = nullptr;
    QString m_groupFields;
};

#pragma once

// The replenishment and clearance plan ("补货及清仓计划"): per shop and product, the average daily
// sales of the last SalePeriod days up to yesterday against the stock in depots and on its way,
// and how many days of cover are missing (with the units to order) or in excess (with the units
// too many) for ExpectDays days of sales. The centre's conditions narrow all three queries.

#include "erp/reports/DmReport.h"

#include <QDate>

class TDmSupplyAnalyse : public TDmReport {
    Q_OBJECT
public:
    explicit TDmSupplyAnalyse(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }
    int SalePeriod() const { return m_salePeriod; }
    int ExpectDays() const { return m_expectDays; }
    void SetSalePeriod(int Days) { m_salePeriod = Days; }
    void SetExpectDays(int Days) { m_expectDays = Days; }
    // The plan for the period, the cover and the query text (shops and conditions).
    void Open(int SalePeriod, int ExpectDays, const QString& Filter);
    using TDmReport::Open;
    // The last day of the sales window of the last query.
    QDate Yesterday() const { return m_yesterday; }

protected:
    void Query(const QString& Filter) override;

private:
    int m_salePeriod = 15;
    int m_expectDays = 3;
    QDate m_yesterday;
};

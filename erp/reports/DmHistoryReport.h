#pragma once

// The data of a balance-history report (receivables and payables, bank accounts, members'
// bonus; the in/out reports' stock through DmIOReport.h): the balance per key up to the day
// before the period (CdsPrior, summed by the server) and the period's movements (CdsDetail, the
// report's rows), each with a signed amount. The condition's date range is taken out of the text
// and the other conditions go to both queries; the pages compute start, increase, decrease, end
// and the running balance (HistoryShape.h).

#include "erp/reports/DmReport.h"

#include <QDate>

class TDmHistoryReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmHistoryReport(QObject* Owner);
    TClientDataSet* CdsPrior() const { return m_cdsPrior; }
    TClientDataSet* CdsDetail() const { return Rows(); }
    // The period's first and last day of the last query.
    QDate FromDate() const { return m_fromDate; }
    QDate ToDate() const { return m_toDate; }

protected:
    void SetPrior(TClientDataSet* Prior) { m_cdsPrior = Prior; }
    // "查询条件欠缺开始日期", "查询条件欠缺结束日期"; then OpenPrior and OpenDetail with the other
    // conditions (as written, empty when none).
    void Query(const QString& Filter) override;
    virtual void OpenPrior(const QString& Rest) = 0;
    virtual void OpenDetail(const QString& Rest) = 0;
    // " And (" + Rest + ")", or nothing without further conditions.
    static QString AndRest(const QString& Rest);
    // The day as the service's conditions name it ("2017-02-28").
    static QString Day(const QDate& Date);

private:
    TClientDataSet* m_cdsPrior = nullptr;
    QDate m_fromDate, m_toDate;
};

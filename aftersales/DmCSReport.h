#pragma once

// The after-sales report's rows ("售后报表"): one row per work order of the chosen shops whose
// acceptance, repair or pick-up date lies in the range, with its processing counts and the cost
// and profit of the parts its repair took out of stock. The cost is read at the user's right:
// first-in amounts with 成本价, assessment amounts with 考核价, and with neither it is not
// revealed (the server sends no figures; the part cost shows the part fee, its profit 0).

#include "erp/reports/DmReport.h"

#include <QDate>

class TDmCSReport : public TDmReport {
    Q_OBJECT
public:
    explicit TDmCSReport(QObject* Owner);
    TClientDataSet* CdsDetail() const { return Rows(); }

    // DateFieldName is BillDate, FixDate or ToCustomDate (any other raises "未定义的日期");
    // NodeId the shops joined by ";" (empty: every shop the user may see).
    void Open(const QString& DateFieldName, const QDate& FromDate, const QDate& ToDate,
              const QString& NodeId);
    using TDmReport::Open;

    const QString& DateFieldName() const { return m_dateFieldName; }

protected:
    void Query(const QString& Filter) override;

private:
    void AddPartCosts();

    QString m_dateFieldName = QStringLiteral("BillDate");
    QDate m_fromDate, m_toDate;
    QString m_nodeId;
};

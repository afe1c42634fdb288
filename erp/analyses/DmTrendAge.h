#pragma once

// The age trends ("库龄趋势", "账龄趋势"): per item and completed month of a year the quantity (or
// amount) and the sum of its ages in days at the start and at the end of the month, read as
// snapshots at each month boundary from the server's history query, whose ages count to the
// server's today and are shifted back here to the snapshot's moment. TDmTrendStockAge and
// TDmTrendBalanceAge declare the query and the names of the quantity fields.

#include "erp/analyses/DmTrend.h"

#include <QDateTime>

class TDmTrendAge : public TDmTrend {
    Q_OBJECT
public:
    // StartField/EndField: "StartQuantity"/"EndQuantity" or "StartTotal"/"EndTotal".
    TDmTrendAge(QObject* Owner, const QString& Name, const QString& StartField, const QString& EndField,
                bool Amounts);
    void Open(int Y, const QString& FieldName) override;
    // The two snapshot readers of Open.
    void OpenMonthStart(int Y, int Month, const QString& FieldName);
    void OpenMonthEnd(int Y, int Count, const QString& FieldName);
    const QString& StartField() const { return m_startField; }
    const QString& EndField() const { return m_endField; }

protected:
    // The history query: the state at the end of the filter's day, grouped by the select list.
    virtual QVariant FetchHistory(const QString& Filter, const QString& SelectFields) = 0;
    // The select list's sums after the data field: ",Sum(Quantity),Sum(FirstInPeriod)".
    virtual QString Sums() const = 0;

private:
    // Reads the snapshot at C into the start of StartMonth (0: none) and the end of EndMonth (0:
    // none).
    void Snapshot(const QDateTime& C, const QString& FieldName, int StartMonth, int EndMonth);

    QString m_startField;
    QString m_endField;
    QDateTime m_now;
};

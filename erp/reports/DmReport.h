#pragma once

// The data module of a report centre: one set of rows with the report's declared fields, filled
// by one service query per Open and never saved. A report declares its rows and its query:
//
//   TDmSales::TDmSales(QObject* Owner) : TDmReport(Owner) {
//       SetRows(DeclareDataSet(this, u"CdsSalesStock"_s, {...}));
//   }
//   QVariant TDmSales::Fetch(const QString& Filter) {
//       return Global().RIOErpWeb()->GetSalesStock(Global().LoginId(), Filter, QString());
//   }
//
// By default the answer is bound to the declared fields by name (a declared field the server
// does not send fails at once). A report whose answer is shaped otherwise overrides LoadRows,
// usually with CopyRows: the declared fields the answer has, a computation per row. A report of
// several queries (stock and transit, opening sums and movements) overrides Query instead.

#include "toolkit/DataModule.h"

#include <QDate>

#include <functional>

class TClientDataSet;

class TDmReport : public TDataModule {
    Q_OBJECT
public:
    explicit TDmReport(QObject* Owner);

    // The report's rows of the last Open.
    TClientDataSet* Rows() const { return m_rows; }
    // Runs the query with the filter and replaces every row; errors reach the caller and leave
    // the rows as they were.
    void Open(const QString& Filter);
    const QString& Filter() const { return m_filter; }
    void Reload() override { Open(m_filter); }

    // The filter's range of days on Field (its ">=" and "<=" conditions, both required; EKvoError
    // in the report's words when one is missing or unreadable) and the other conditions as the
    // user wrote them.
    struct TDateRange {
        QDate From, To;
        QString Rest;
    };
    static TDateRange DateRange(const QString& Filter, const QString& Field);
    // A day as conditions write it ("2017-01-01").
    static QString ConditionDay(QDate Date);

protected:
    void SetRows(TClientDataSet* Rows);
    // The report's work for one Open: by default its one query (Fetch) put into the rows
    // (LoadRows), the change log off and the first row current.
    virtual void Query(const QString& Filter);
    // The report's service query (reports of one query).
    virtual QVariant Fetch(const QString& Filter);
    // Puts the answer into the rows (by default the packet itself, bound by field name).
    virtual void LoadRows(const QVariant& Packed);
    // The rows made anew from an answer of other columns: for each answer row a row with every
    // declared field the answer also has (the others null), then PerRow (Rows on the new row,
    // Answer on its source), then posted.
    using TPerRow = std::function<void(TClientDataSet* Rows, const TClientDataSet* Answer)>;
    void CopyRows(const QVariant& Packed, const TPerRow& PerRow = {});
    // The same into another set of the module (a report of several queries).
    void CopyRowsInto(TClientDataSet* To, const QVariant& Packed, const TPerRow& PerRow = {});
    QString SendDelta(const QVariant& Delta) override;

private:
    TClientDataSet* m_rows = nullptr;
    QString m_filter;
};

#pragma once

// What the stock modules share: a result set per query, none of them ever sent back. Each
// operation runs one ERP query with the caller's filter and replaces its one result set (the
// others keep what they held).

#include "toolkit/DataModule.h"

#include <functional>

class TClientDataSet;

// What the two stock modules share: a result set per query, none of them ever sent back.
class TDmStockQueries : public TDataModule {
    Q_OBJECT
public:
    explicit TDmStockQueries(QObject* Owner);
    void Reload() override;

protected:
    using TQuery = std::function<QVariant(const QString& LoginId, const QString& Filter)>;
    // Runs the query with the filter into the set; a failure leaves the set's rows as they were.
    void Run(TClientDataSet* DataSet, const TQuery& Query, const QString& Filter);
    QString SendDelta(const QVariant& Delta) override;

private:
    std::function<void()> m_last;
};

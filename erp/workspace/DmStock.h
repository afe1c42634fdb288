#pragma once

// The stock queries: TDmStock reads the company's in-stock and out-stock records, the goods on
// their way between shops and the shop transfers; TDmChannelStock the goods placed with
// wholesale customers. Each operation runs one ERP query with the caller's filter and replaces
// its one result set (the others keep what they held). Neither module is shared nor ever saves:
// every dialog or page that needs stock creates its own.
//
// Filters built from what a user typed go through the filter helpers of core/KvoCommon.h.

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

class TDmStock : public TDmStockQueries {
    Q_OBJECT
public:
    explicit TDmStock(QObject* Owner);

    TClientDataSet* CdsIn() const { return m_in; }
    TClientDataSet* CdsOut() const { return m_out; }
    TClientDataSet* CdsOnWay() const { return m_onWay; }
    TClientDataSet* CdsMove() const { return m_move; }

    void OpenIn(const QString& Filter);
    void OpenOut(const QString& Filter);
    void OpenOnWay(const QString& Filter);
    void OpenMove(const QString& Filter);

private:
    TClientDataSet* m_in;
    TClientDataSet* m_out;
    TClientDataSet* m_onWay;
    TClientDataSet* m_move;
};

class TDmChannelStock : public TDmStockQueries {
    Q_OBJECT
public:
    explicit TDmChannelStock(QObject* Owner);

    TClientDataSet* CdsChannelIn() const { return m_in; }
    TClientDataSet* CdsChannelOut() const { return m_out; }

    void OpenChannelIn(const QString& Filter);
    void OpenChannelOut(const QString& Filter);

private:
    TClientDataSet* m_in;
    TClientDataSet* m_out;
};

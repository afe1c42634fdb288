#pragma once

// The stock queries: TDmStock reads the company's in-stock and out-stock records, the goods on
// their way between shops and the shop transfers (the goods placed with wholesale customers are
// TDmChannelStock's). Each operation runs one ERP query with the caller's filter and replaces its
// one result set (the others keep what they held). No stock module is shared nor ever saves:
// every dialog or page that needs stock creates its own.
//
// Filters built from what a user typed go through the filter helpers of core/KvoCommon.h.

#include "erp/workspace/DmStockQueries.h"

class TClientDataSet;

class TDmStock : public TDmStockQueries {
    Q_OBJECT
public:
    explicit TDmStock(QObject* Owner);

    TClientDataSet* CdsIn() const { return m_in; }
    // In-stock records with only what a scanned code needs (stock_fields::ScanFields).
    TClientDataSet* CdsScan() const { return m_scan; }
    TClientDataSet* CdsOut() const { return m_out; }
    TClientDataSet* CdsOnWay() const { return m_onWay; }
    TClientDataSet* CdsMove() const { return m_move; }

    void OpenIn(const QString& Filter);
    void OpenScan(const QString& Filter);
    void OpenOut(const QString& Filter);
    void OpenOnWay(const QString& Filter);
    void OpenMove(const QString& Filter);

private:
    TClientDataSet* m_in;
    TClientDataSet* m_scan;
    TClientDataSet* m_out;
    TClientDataSet* m_onWay;
    TClientDataSet* m_move;
};

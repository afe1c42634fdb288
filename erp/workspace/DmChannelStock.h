#pragma once

// The goods placed with wholesale customers: what they hold and what left them.

#include "erp/workspace/DmStockQueries.h"

class TClientDataSet;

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

#pragma once

// The stock turnover trend ("周转率趋势"): per item and month the cost of the goods sold, the stock
// value at the start and the end of the month (at first-in cost) and the turnover, how many
// times the month's average stock was sold. The months of an item are chained: a month starts
// where the last month with figures ended, January where the years before left it.

#include "erp/analyses/DmTrend.h"

class TDmTrendTurnOver : public TDmTrend {
    Q_OBJECT
public:
    explicit TDmTrendTurnOver(QObject* Owner);
    TClientDataSet* CdsResult() const { return Rows(); }
    void Open(int Y, const QString& FieldName) override;

private:
    // Writes the answer's sums (column 2, or 1 without a month) into Field of (item, month):
    // replaced, or added to with the sign (the opening of January).
    void Take(const QVariant& Packed, const QString& Field, int Sign, bool Monthly);
    // The month chain over the rows in item and month order.
    void Chain();
};

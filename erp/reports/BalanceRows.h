#pragma once

// What the balance page's line tabs share: the row colour of an open amount (fuchsia below zero;
// red past its term, for receivables only) and opening its source bill.

#include <QColor>
#include <QString>

class TClientDataSet;
class QObject;

namespace balance_rows {

QColor OpenLineColor(const TClientDataSet* Rows, const QString& BalanceType);
bool OpenSourceBill(QObject* Owner, const TClientDataSet* Rows);

} // namespace balance_rows

#pragma once

// The names of a receivable/payable report by its balance type: "应收报表" for "应收账款",
// "应付报表" for "应付账款" ("错误的类别: " for any other), and its history shape (the partner).

#include "erp/reports/HistoryShape.h"

#include <QString>

namespace balance_history {

QString ReportName(const QString& BalanceType);
THistoryShape PartnerShape();

} // namespace balance_history

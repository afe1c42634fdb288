/*
 * Maps a balance type to its report and describes how partner history is keyed.
 */
#include "erp/reports/BalanceHistoryNames.h"

#include "platform/base/Errors.h"

using namespace Qt::StringLiterals;

namespace balance_history {

QString ReportName(const QString& BalanceType) {
    if (BalanceType == u"应收账款") return u"应收报表"_s;
    if (BalanceType == u"应付账款") return u"应付报表"_s;
    // There is no fallback report: an unknown type fails with its name in the message.
    throw EKvoError(u"错误的类别: "_s + BalanceType);
}

THistoryShape PartnerShape() {
    return {.Key = {u"PartnerName"_s}, .Described = {u"Area"_s, u"PartnerSubType"_s}};
}

} // namespace balance_history

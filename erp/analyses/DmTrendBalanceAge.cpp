/*
 * Feeds the shared age snapshots with the balance history of 应收账款, the sum of Total first and the
 * sum of Period second, in the order Snapshot reads them.
 */
#include "erp/analyses/DmTrendBalanceAge.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TDmTrendBalanceAge::TDmTrendBalanceAge(QObject* Owner)
    : TDmTrendAge(Owner, u"CdsBalanceHistory"_s, u"StartTotal"_s, u"EndTotal"_s, true) {}

QVariant TDmTrendBalanceAge::FetchHistory(const QString& Filter, const QString& SelectFields) {
    return Global().RIOErpWeb()->GetBalanceHistory(Global().LoginId(), u"应收账款"_s, Filter, SelectFields);
}

QString TDmTrendBalanceAge::Sums() const {
    return u",Sum(Total),Sum(Period)"_s;
}

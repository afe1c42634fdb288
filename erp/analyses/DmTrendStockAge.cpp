/*
 * Feeds the shared age snapshots with the stock history, the sum of Quantity first and the sum of
 * FirstInPeriod second, in the order Snapshot reads them.
 */
#include "erp/analyses/DmTrendStockAge.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TDmTrendStockAge::TDmTrendStockAge(QObject* Owner)
    : TDmTrendAge(Owner, u"CdsIOHistory"_s, u"StartQuantity"_s, u"EndQuantity"_s, false) {}

QVariant TDmTrendStockAge::FetchHistory(const QString& Filter, const QString& SelectFields) {
    return Global().RIOErpWeb()->GetIOHistory(Global().LoginId(), Filter, SelectFields);
}

QString TDmTrendStockAge::Sums() const {
    return u",Sum(Quantity),Sum(FirstInPeriod)"_s;
}

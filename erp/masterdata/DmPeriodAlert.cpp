/*
 * Supplies the stock-age ceiling's settings and its two server calls to the shared product-value
 * base, with a default of 30 days.
 */
#include "erp/masterdata/DmPeriodAlert.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

// The value field goes to the base as a separate field description. Its name must match
// ValueField, here HighPeriod in both.
TDmPeriodAlert::TDmPeriodAlert(QObject* Owner)
    : TDmProductValue(Owner,
                      {.ModuleName = u"滞销库龄"_s,
                       .Table = u"PeriodAlert"_s,
                       .KeyField = u"ProductId"_s,
                       .ValueField = u"HighPeriod"_s,
                       .Default = 30,
                       .PositiveMessage = u"库龄上限必须大于零"_s},
                      {u"HighPeriod", u"库龄上限", ftInteger, 0, 0, u"#########0 天", u"#########0"}) {
    setObjectName(u"DmPeriodAlert"_s);
}

QVariant TDmPeriodAlert::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPeriodAlert(Global().LoginId(), Filter);
}

QString TDmPeriodAlert::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPeriodAlert(Global().LoginId(), PackedDelta);
    return QString();
}

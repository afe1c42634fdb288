/*
 * Supplies what is particular to payment terms, while the base classes do the shared work. The
 * constructor hands them the table, key, value field, default of 7 days and refusal message, then
 * declares the fields; Fetch and SendDelta are the two server calls.
 */
#include "erp/masterdata/DmPartnerPayDays.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmPartnerPayDays::TDmPartnerPayDays(QObject* Owner)
    : TDmPartnerValue(Owner, {.ModuleName = u"账期"_s,
                              .Table = u"PartnerPayDays"_s,
                              .KeyField = u"PartnerId"_s,
                              .ValueField = u"PayDays"_s,
                              .Default = 7,
                              .PositiveMessage = u"账期必须大于零"_s}) {
    setObjectName(u"DmPartnerPayDays"_s);
    DeclareKept(
        u"CdsPartnerPayDays"_s,
        {
            {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
            {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired | fsNotSent},
            {u"PayDays", u"账期", ftInteger, 0, 0, u"#########0 天", u"#########0"},
            {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
        });
}

QVariant TDmPartnerPayDays::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetPartnerPayDays(Global().LoginId(), Filter);
}

QString TDmPartnerPayDays::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPartnerPayDays(Global().LoginId(), PackedDelta);
    return QString();
}

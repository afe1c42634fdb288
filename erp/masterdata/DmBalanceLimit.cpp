/*
 * Keeps one credit limit per customer by giving the partner-value base class a table, a key, a
 * value field and two server calls. The constructor describes the list and its columns, Fetch gets
 * the rows for a filter, and SendDelta passes packed changes back under the current login.
 */
#include "erp/masterdata/DmBalanceLimit.h"

#include "core/DmGlobal.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

// A new row starts at 0, which the check behind PositiveMessage refuses, so a limit must be
// entered before the row can be posted.
TDmBalanceLimit::TDmBalanceLimit(QObject* Owner)
    : TDmPartnerValue(Owner, {.ModuleName = u"信用额度"_s,
                              .Table = u"BalanceLimit"_s,
                              .KeyField = u"PartnerId"_s,
                              .ValueField = u"MaxBalance"_s,
                              .Default = QVariant::fromValue(0.0),
                              .PositiveMessage = u"信用额度必须大于零"_s}) {
    setObjectName(u"DmBalanceLimit"_s);
    DeclareKept(
        u"CdsBalanceLimit"_s,
        {
            {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
            {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
            {u"PartnerId", u"", ftGuid, 38, fsKey | fsHidden},
            {u"PartnerName", u"往来单位", ftWideString, 60, fsRequired | fsNotSent},
            {u"MaxBalance", u"信用额度", ftCurrency, 0, 0, u"###,###,###,##0.00", u"############0.00"},
        });
}

QVariant TDmBalanceLimit::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetBalanceLimit(Global().LoginId(), Filter);
}

QString TDmBalanceLimit::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetBalanceLimit(Global().LoginId(), PackedDelta);
    return QString();
}

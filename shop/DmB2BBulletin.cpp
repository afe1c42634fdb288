/*
 * Ties the shared bulletin module to the wholesale calls of the web service: the base class loads
 * through Fetch, and a save passes its packed changes to SendDelta.
 */
#include "shop/DmB2BBulletin.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TDmB2BBulletin::TDmB2BBulletin(QObject* Owner) : TDmBulletin(Owner, u"批发公告"_s, u"CdsB2BBulletin"_s) {
    setObjectName(u"DmB2BBulletin"_s);
}

QVariant TDmB2BBulletin::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetB2BBulletin(Global().LoginId(), Filter);
}

QString TDmB2BBulletin::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetB2BBulletin(Global().LoginId(), PackedDelta);
    return QString();
}

/*
 * Ties the shared bulletin module to the retail calls of the web service: the base class loads
 * through Fetch, and a save passes its packed changes to SendDelta.
 */
#include "shop/DmO2OBulletin.h"

#include "core/DmGlobal.h"
#include "core/KvoErpWeb.h"

using namespace Qt::StringLiterals;

TDmO2OBulletin::TDmO2OBulletin(QObject* Owner) : TDmBulletin(Owner, u"零售公告"_s, u"CdsO2OBulletin"_s) {
    setObjectName(u"DmO2OBulletin"_s);
}

QVariant TDmO2OBulletin::Fetch(const QString& Filter) {
    return Global().RIOErpWeb()->GetO2OBulletin(Global().LoginId(), Filter);
}

QString TDmO2OBulletin::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetO2OBulletin(Global().LoginId(), PackedDelta);
    return QString();
}

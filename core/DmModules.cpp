#include "core/DmModules.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmModules::TDmModules(TDmGlobal* Owner) : QObject(Owner), m_dmGlobal(Owner) {
    setObjectName(u"DmModules"_s);
    CdsModules = new TClientDataSet(this);
    CdsModules->setObjectName(u"CdsModules"_s);
}

TDmModules::~TDmModules() = default;

void TDmModules::Open() {
    CdsModules->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetModules(m_dmGlobal->LoginId())).toByteArray());
}

QString TDmModules::fieldOf(const QString& ModuleName, const QString& FieldName) {
    // A lookup must not move the row a page shows: search a cursor of its own.
    TClientDataSet lookup;
    lookup.CloneCursor(CdsModules, true);
    if (!lookup.Locate(u"ModuleName"_s, ModuleName)) return QString();
    return lookup.FieldByName(FieldName)->AsString();
}

QString TDmModules::GetTableName(const QString& ModuleName) {
    return fieldOf(ModuleName, u"TableName"_s);
}

QString TDmModules::GetModuleType(const QString& ModuleName) {
    return GetTableName(ModuleName).left(1);
}

QString TDmModules::GetModuleDiscribe(const QString& ModuleName) {
    return fieldOf(ModuleName, u"Discribe"_s);
}

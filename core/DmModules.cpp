#include "core/DmModules.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "platform/data/ClientDataSet.h"

TDmModules::TDmModules(TDmGlobal* Owner) : QObject(Owner), FDmGlobal(Owner) {
    setObjectName(QStringLiteral("DmModules"));
    CdsModules = new TClientDataSet(this);
    CdsModules->setObjectName(QStringLiteral("CdsModules"));
}

TDmModules::~TDmModules() = default;

void TDmModules::Open() {
    CdsModules->setData(
        UnpackVariant(FDmGlobal->RIOCrmWeb()->GetModules(FDmGlobal->LoginId())).toByteArray());
}

QString TDmModules::fieldOf(const QString& ModuleName, const QString& FieldName) {
    // A lookup must not move the row a page shows: search a cursor of its own.
    TClientDataSet lookup;
    lookup.CloneCursor(CdsModules, true);
    if (!lookup.Locate(QStringLiteral("ModuleName"), ModuleName)) return QString();
    return lookup.FieldByName(FieldName)->AsString();
}

QString TDmModules::GetTableName(const QString& ModuleName) {
    return fieldOf(ModuleName, QStringLiteral("TableName"));
}

QString TDmModules::GetModuleType(const QString& ModuleName) {
    return GetTableName(ModuleName).left(1);
}

QString TDmModules::GetModuleDiscribe(const QString& ModuleName) {
    return fieldOf(ModuleName, QStringLiteral("Discribe"));
}

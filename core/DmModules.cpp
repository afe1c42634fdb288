/*
 * Keeps the company's CRM module list in one dataset and sends changes through the CRM proxy of
 * the login object. A change goes to the server first and the whole list is then fetched again, so
 * the cached rows are not edited here. Lookups by module name read that cache, so Open has to run
 * before they can find anything.
 */
#include "core/DmModules.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/ReadVersion.h"
#include "platform/soap/SoapService.h"

using namespace Qt::StringLiterals;

TDmModules::TDmModules(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmModules"_s);
    m_cdsModules = new TClientDataSet(this);
    m_cdsModules->setObjectName(u"CdsModules"_s);
}

TDmModules::~TDmModules() = default;

void TDmModules::Open() {
    m_cdsModules->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetModules(m_dmGlobal->LoginId())).toByteArray());
}

void TDmModules::NewModule(const QString& ModuleType, const QString& ModuleName) {
    m_dmGlobal->RIOCrmWeb()->NewModule(m_dmGlobal->LoginId(), ModuleType, ModuleName);
    Open();
}

void TDmModules::RenameModule(const QString& OldModuleName, const QString& NewModuleName) {
    m_dmGlobal->RIOCrmWeb()->ReNameModule(m_dmGlobal->LoginId(), OldModuleName, NewModuleName);
    Open();
}

void TDmModules::DeleteModule(const QString& ModuleName) {
    m_dmGlobal->RIOCrmWeb()->DeleteModule(m_dmGlobal->LoginId(), ModuleName);
    Open();
}

// The version is computed from the cached rows before the request, and the inner scope ends it
// with that request, so the reload below runs outside it.
void TDmModules::SetModuleSequence(const QString& GroupAndNames) {
    {
        // Over the order and groups as this cache read them.
        const kvo::soap::ReadVersionScope read(
            kvo::DataSetVersion(*m_cdsModules, {u"ModuleName"_s, u"GroupName"_s, u"Sequence"_s}));
        m_dmGlobal->RIOCrmWeb()->SetModulesSequence(m_dmGlobal->LoginId(), GroupAndNames);
    }
    Open();
}

void TDmModules::SetModuleDiscribe(const QString& ModuleName, const QString& Discribe) {
    {
        // For a module missing from the cache the description is empty, and the version is then
        // built over that empty text.
        const kvo::soap::ReadVersionScope read(kvo::RowVersion({GetModuleDiscribe(ModuleName)}));
        m_dmGlobal->RIOCrmWeb()->SetModuleDiscribe(m_dmGlobal->LoginId(), ModuleName, Discribe);
    }
    Open();
}

// A closed dataset and an unknown name both give an empty string, so an empty result does not
// prove the module is missing.
QString TDmModules::fieldOf(const QString& ModuleName, const QString& FieldName) {
    if (!m_cdsModules->Active()) return QString();
    // A lookup must not move the row a page shows: search a cursor of its own.
    TClientDataSet lookup;
    lookup.CloneCursor(m_cdsModules, true);
    if (!lookup.Locate(u"ModuleName"_s, ModuleName)) return QString();
    return lookup.FieldByName(FieldName)->AsString();
}

QString TDmModules::GetTableName(const QString& ModuleName) {
    return fieldOf(ModuleName, u"TableName"_s);
}

// A table name such as "T12" gives "T"; an unknown module has an empty table name and so an empty
// type.
QString TDmModules::GetModuleType(const QString& ModuleName) {
    return GetTableName(ModuleName).left(1);
}

QString TDmModules::GetModuleDiscribe(const QString& ModuleName) {
    return fieldOf(ModuleName, u"Discribe"_s);
}

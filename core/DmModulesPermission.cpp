/*
 * Answers what one user may do with a CRM module, from rights rows that Open loads into a dataset.
 * The rows are keyed by table name, so a query first turns the module name into its table through
 * the shared DmModules list and then looks for the row on a cursor of its own. Administrators and
 * assistants skip this lookup and are unrestricted.
 */
#include "core/DmModulesPermission.h"

#include "core/DmGlobal.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmModulesPermission::TDmModulesPermission(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmModulesPermission"_s);
    m_cdsModulesPermission = new TClientDataSet(this);
    m_cdsModulesPermission->setObjectName(u"CdsModulesPermission"_s);
}

TDmModulesPermission::~TDmModulesPermission() = default;

void TDmModulesPermission::Open(const QString& UserName) {
    this->UserName = UserName;
    m_cdsModulesPermission->setData(
        UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetModulesPermission(m_dmGlobal->LoginId(), UserName))
            .toByteArray());
}

// The caller supplies the cursor because it reads the fields after this returns. It is a clone, so
// the row selected in the shared dataset stays where it is.
bool TDmModulesPermission::locateModule(const QString& ModuleName, TClientDataSet& cursor) {
    const QString table = m_dmGlobal->DmModules()->GetTableName(ModuleName);
    if (table.isEmpty() || !m_cdsModulesPermission->Active()) return false;
    cursor.CloneCursor(m_cdsModulesPermission, true);
    return cursor.Locate(u"TableName"_s, table);
}

// The two lists pair up by position: "删除" is at index 2, which selects CanDelete. A module without
// a rights row is refused.
bool TDmModulesPermission::HasModulePermission(const QString& ModuleName, const QString& Operation) {
    if (m_dmGlobal->IsSa() || m_dmGlobal->IsAssistant()) return true;
    static const QStringList operations{u"查看"_s, u"编辑"_s, u"删除"_s, u"导出"_s};
    static const QStringList fields{u"CanBrowse"_s, u"CanModify"_s, u"CanDelete"_s, u"CanExport"_s};
    const qsizetype k = operations.indexOf(Operation);
    if (k < 0) throw EKvoError(u"错误的权限操作："_s + Operation);
    TClientDataSet cursor;
    if (!locateModule(ModuleName, cursor)) return false;
    return cursor.FieldByName(fields[k])->AsBoolean();
}

// Empty can mean an administrator, a missing row or a row without a filter, so it does not grant
// access; HasModulePermission decides that.
QString TDmModulesPermission::filterOf(const QString& ModuleName, const QString& FieldName) {
    if (m_dmGlobal->IsSa() || m_dmGlobal->IsAssistant()) return QString();
    TClientDataSet cursor;
    if (!locateModule(ModuleName, cursor)) return QString();
    return cursor.FieldByName(FieldName)->AsString();
}

QString TDmModulesPermission::GetBrowseFilter(const QString& ModuleName) {
    return filterOf(ModuleName, u"BrowseFilter"_s);
}

QString TDmModulesPermission::GetModifyFilter(const QString& ModuleName) {
    return filterOf(ModuleName, u"ModifyFilter"_s);
}

QString TDmModulesPermission::GetDeleteFilter(const QString& ModuleName) {
    return filterOf(ModuleName, u"DeleteFilter"_s);
}

// Does not touch the loaded rows; they show the change after another Open.
void TDmModulesPermission::SetModulesPermission(const QString& UserName, const QString& ModuleName,
                                                const QVariant& Data) {
    m_dmGlobal->RIOCrmWeb()->SetModulesPermission(m_dmGlobal->LoginId(), UserName, ModuleName,
                                                  PackVariant(Data));
}

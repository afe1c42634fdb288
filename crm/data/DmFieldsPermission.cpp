/*
 * Fetches the column rights of one user in one module from the server into a client data set,
 * answers questions about single columns from it, and sends edited rows back. Until Open has
 * loaded the set, a user who is no administrator is refused every column. SetFieldsPermission does
 * not touch the loaded set.
 */
#include "crm/data/DmFieldsPermission.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCrmWeb.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TDmFieldsPermission::TDmFieldsPermission(QObject* Owner) : QObject(Owner), m_dmGlobal(OwningGlobal(Owner)) {
    setObjectName(u"DmFieldsPermission"_s);
    m_cdsFieldsPermission = new TClientDataSet(this);
    m_cdsFieldsPermission->setObjectName(u"CdsFieldsPermission"_s);
}

void TDmFieldsPermission::Open(const QString& UserName, const QString& ModuleName) {
    m_cdsFieldsPermission->setData(UnpackVariant(m_dmGlobal->RIOCrmWeb()->GetFieldsPermission(
                                                     m_dmGlobal->LoginId(), UserName, ModuleName))
                                       .toByteArray());
}

bool TDmFieldsPermission::HasFieldPermission(const QString& FieldName, const QString& Operation) {
    if (m_dmGlobal->IsSa() || m_dmGlobal->IsAssistant()) return true;
    if (!m_cdsFieldsPermission->Active()) return false;
    // The lookup moves a clone's cursor, so whatever shows the shared set keeps its row.
    TClientDataSet cursor;
    cursor.CloneCursor(m_cdsFieldsPermission, true);
    if (!cursor.Locate(u"FieldName"_s, FieldName, TLocateOptions(loCaseInsensitive))) return false;
    return cursor.FieldByName(Operation)->AsBoolean();
}

void TDmFieldsPermission::SetFieldsPermission(const QString& UserName, const QString& ModuleName,
                                              const QVariant& Data) {
    m_dmGlobal->RIOCrmWeb()->SetFieldsPermission(m_dmGlobal->LoginId(), UserName, ModuleName,
                                                 PackVariant(Data));
}

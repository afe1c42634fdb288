/*
 * Holds the depots of all shops, resolves ids and names from the loaded rows, and guards the rows
 * on their way back to the server. Edits pass CheckLocked and BeforePost, then leave through
 * SendDelta. The accessor at the end ties the set to the login object, which lets other modules
 * share one loaded copy.
 */
#include "erp/masterdata/DmDepot.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmDepot::TDmDepot(QObject* Owner)
    : TDataModule(Owner),
      m_cdsDepot(DeclareDataSet(
          this, u"CdsDepot"_s,
          {
              {u"DepotId", u"", ftGuid, 38, fsKey | fsRequired | fsHidden},
              {u"NodeId", u"", ftGuid, 38, fsKey | fsHidden},
              {u"NodeName", u"所属门店", ftWideString, 60, fsRequired | fsNotSent},
              {u"DepotName", u"仓库名称", ftWideString, 30, fsRequired},
              {u"Note", u"备注", ftWideString, 300},
              {u"State", u"启用状态", ftWideString, 10, fsRequired},
              {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })) {
    setObjectName(u"DmDepot"_s);
    SetMainDataSet(
        m_cdsDepot,
        {.ModuleName = u"仓库"_s, .Rights = TModuleRights::Administrators, .KeyField = u"DepotId"_s});
}

void TDmDepot::Open() {
    LoadMainPacket(Global().RIOErpWeb()->GetDepot(Global().LoginId(), QString()));
}

bool TDmDepot::IsSystemDepot(const QString& DepotName) {
    return DepotName == u"保修坏品仓" || DepotName == u"非保坏品仓";
}

QString TDmDepot::GetDepotId(const QString& NodeId, const QString& DepotName) {
    // Both fields are needed because different shops may use the same depot name; the name alone
    // could return another shop's depot.
    if (auto id = FindText(u"NodeId;DepotName"_s, {NodeId, DepotName}, u"DepotId"_s)) return *id;
    throw EKvoError(u"门店没有仓库: "_s + DepotName);
}

QString TDmDepot::GetDepotName(const QString& DepotId) {
    if (auto name = FindText(u"DepotId"_s, {DepotId}, u"DepotName"_s)) return *name;
    throw EKvoError(u"仓库ID不存在: "_s + DepotId);
}

bool TDmDepot::IsNameExists(const QString& NodeName, const QString& DepotName) {
    return Exists(u"NodeName;DepotName"_s, {NodeName, DepotName});
}

// The lock goes by name alone, so it covers the system depots of every shop.
void TDmDepot::CheckLocked() {
    const QString name = m_cdsDepot->FieldByName(u"DepotName"_s)->AsString();
    if (IsSystemDepot(name)) throw EKvoError(u"不能更改系统仓库: "_s + name);
}

void TDmDepot::BeforePost() {
    NormalizeRow();
    CheckRequired();
    CheckRanges();
    CheckState();
    TField* name = m_cdsDepot->FieldByName(u"DepotName"_s);
    // The comparison is exact: 在途 is refused, while a longer name such as 在途仓 passes this test.
    // The focus moves first because the throw leaves the method.
    if (name->AsString() == u"在途") {
        m_cdsDepot->FocusControl(name);
        throw EKvoError(u"仓库名称不能以 在途 命名"_s);
    }
    // Runs last, so the shop cache is asked only for rows that passed the other checks; an unknown
    // shop name still raises here and stops the post.
    FillNodeId(Global(), m_cdsDepot);
}

QString TDmDepot::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetDepot(Global().LoginId(), PackedDelta);
    return QString();
}

// The constructor only declares the fields, so the accessor hands SharedModule the Open call that
// loads the rows.
TDmDepot* TDmGlobal::DmDepot() {
    return SharedModule<TDmDepot>(u"DmDepot"_s, [](TDmDepot& m) { m.Open(); });
}

/*
 * Loads the pay types by a filter, which it keeps for Reload, and sends their changes to the
 * server. Two names are built in: CheckLocked throws when the current row bears one of them.
 */
#include "erp/masterdata/DmPayType.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmPayType::TDmPayType(QObject* Owner)
    : TDataModule(Owner),
      m_cdsPayType(
          DeclareDataSet(this, u"CdsPayType"_s,
                         {
                             {u"PayType", u"支付方式", ftWideString, 30, fsKey | fsRequired},
                             {u"Note", u"备注", ftWideString, 300, fsNotInWhere},
                             {u"ModifyUser", u"", ftWideString, 30, fsRequired | fsHidden | fsNotInWhere},
                             {u"State", u"启用状态", ftWideString, 10, fsRequired},
                             {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden | fsNotInWhere,
                              u"yyyy-mm-dd hh:nn:ss"},
                         })) {
    setObjectName(u"DmPayType"_s);
    // These rights are set for administrators, unlike the other modules here, which leave the
    // option at its default.
    SetMainDataSet(m_cdsPayType, {.ModuleName = u"支付方式"_s, .Rights = TModuleRights::Administrators});
}

void TDmPayType::Open(const QString& Filter) {
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetPayType(Global().LoginId(), Filter));
}

bool TDmPayType::IsSystemPayType(const QString& PayType) {
    // The match is exact: a name with an added space is not a system pay type.
    return PayType == u"现金" || PayType == u"会员储蓄金";
}

bool TDmPayType::IsPayTypeExists(const QString& PayType) {
    return Exists(u"PayType"_s, PayType);
}

void TDmPayType::CheckLocked() {
    // Reads the current row, so the data set must stand on the pay type about to be changed.
    const QString name = m_cdsPayType->FieldByName(u"PayType"_s)->AsString();
    if (IsSystemPayType(name)) throw EKvoError(u"不能更改系统支付方式: "_s + name);
}

QString TDmPayType::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetPayType(Global().LoginId(), PackedDelta);
    return QString();
}

/*
 * Loads member overview rows by a filter, which it keeps for Reload, and refuses to save them:
 * SendDelta throws without calling the server.
 */
#include "erp/masterdata/DmMemberList.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"

using namespace Qt::StringLiterals;

TDmMemberList::TDmMemberList(QObject* Owner)
    : TDataModule(Owner), m_cdsMemberOverView(DeclareMemberOverView(this, u"CdsMemberOverView"_s)) {
    m_cdsMemberOverView->AddField(ftInteger, u"Quantity"_s, 0, fkCalculated)->setDisplayLabel(u"数量"_s);
    // Each row counts as 1, so a sum over Quantity gives the number of members. The field is
    // calculated and thus no part of the loaded data.
    m_cdsMemberOverView->OnCalcFields = [](TDataSet* ds) { ds->FieldByName(u"Quantity"_s)->setAsInteger(1); };
    SetMainDataSet(m_cdsMemberOverView, {.ModuleName = u"会员"_s, .KeyField = u"MemberId"_s});
}

void TDmMemberList::Open(const QString& Filter) {
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetMemberOverView(Global().LoginId(), Filter, QString()));
}

QString TDmMemberList::SendDelta(const QVariant&) {
    throw EKvoError(u"会员列表不能直接保存"_s);
}

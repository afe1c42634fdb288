/*
 * Finds a member by mobile and hands back his id and name through the reference arguments,
 * throwing when none matches or he is disabled.
 */
#include "erp/workspace/MemberByMobile.h"

#include "core/KvoCommon.h"
#include "erp/masterdata/DmMember.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

void FindMemberByMobile(QObject* Owner, const QString& Mobile, QString& MemberId, QString& MemberName) {
    TDmMember members(Owner);
    members.Open(FilterMobile(u"Member.Mobile"_s, Mobile));
    TClientDataSet* found = members.CdsMember();
    if (found->IsEmpty()) throw EKvoError(u"会员手机号不存在："_s + Mobile);
    found->First();
    if (found->FieldByName(u"State"_s)->AsString() == u"禁用") throw EKvoError(u"该会员已被禁用"_s);
    // Written only after both checks, so a throw leaves the caller's strings as they were.
    MemberId = found->FieldByName(u"MemberId"_s)->AsString();
    MemberName = found->FieldByName(u"MemberName"_s)->AsString();
}

/*
 * Holds the call-backs, loaded by a filter, and guards them by shop. A new record takes the user's
 * shop and today's date, TakeMember fills in the member and posts, and BeforePost refuses a row
 * without a date or member. Edits and deletions pass CheckRight, which compares the row's NodeId
 * with the user's own.
 */
#include "erp/masterdata/DmMemberCommunication.h"

#include "core/DmGlobal.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

TDmMemberCommunication::TDmMemberCommunication(QObject* Owner)
    : TDataModule(Owner), m_cdsMemberCommunication(DeclareDataSet(
                              this, u"CdsMemberCommunication"_s,
                              {
                                  {u"CommunicationId", u"", ftGuid, 38, fsKey | fsHidden},
                                  {u"MemberId", u"", ftGuid, 38, fsHidden},
                                  {u"NodeId", u"", ftGuid, 38, fsHidden},
                                  {u"CommunicationDate", u"回访日期", ftDateTime, 0, 0, u"yyyy-mm-dd"},
                                  {u"NodeName", u"门店", ftWideString, 60, fsNotSent | fsRequired},
                                  {u"Mobile", u"会员手机号", ftWideString, 20, fsNotSent},
                                  {u"MemberName", u"会员姓名", ftWideString, 30, fsNotSent},
                                  {u"Note", u"回访内容", ftWideString, 500},
                                  {u"ModifyUser", u"修改人", ftWideString, 30},
                                  {u"ModifyTime", u"修改时间", ftDateTime, 0, 0, u"yyyy-mm-dd hh:nn:ss"},
                              })) {
    setObjectName(u"DmMemberCommunication"_s);
    SetMainDataSet(m_cdsMemberCommunication, {.ModuleName = u"会员回访"_s, .KeyField = u"CommunicationId"_s});
}

void TDmMemberCommunication::Open(const QString& Filter) {
    // Kept for Reload, which repeats the query with the same filter.
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetMemberCommunication(Global().LoginId(), Filter));
}

QString TDmMemberCommunication::FilterOfMemberDay(const QString& MemberId, const QDate& Day) {
    // Each condition stands in its own parentheses, joined by "and". Day must be valid, since Qt
    // turns an invalid date into an empty text.
    return u"("_s + FilterEquals(u"MemberCommunication.MemberId"_s, MemberId) + u") and ("_s +
           FilterEquals(u"CommunicationDate"_s, Day.toString(u"yyyy-MM-dd"_s)) + u")"_s;
}

bool TDmMemberCommunication::IsOwnShop() const {
    const TClientDataSet* cds = m_cdsMemberCommunication;
    // A first row still being inserted counts although the set is empty; a closed set or one
    // without a current row gives false.
    if (!cds->Active() || (cds->IsEmpty() && cds->State() != dsInsert)) return false;
    return cds->FieldByName(u"NodeId"_s)->AsString().compare(Global().NodeId(), Qt::CaseInsensitive) == 0;
}

void TDmMemberCommunication::TakeMember(const QString& MemberId, const QString& Mobile,
                                        const QString& MemberName) {
    TClientDataSet* cds = m_cdsMemberCommunication;
    // A row already in edit or insert goes on as it is, so values entered before the member was
    // chosen are posted along with him.
    if (cds->State() != dsEdit && cds->State() != dsInsert) cds->Edit();
    cds->FieldByName(u"MemberId"_s)->setAsString(MemberId);
    // Mobile and MemberName are marked fsNotSent and serve the display; MemberId is what links the
    // call-back to the member.
    cds->FieldByName(u"Mobile"_s)->setAsString(Mobile);
    cds->FieldByName(u"MemberName"_s)->setAsString(MemberName);
    // BeforePost runs here, so a blank date makes this call throw.
    cds->Post();
}

void TDmMemberCommunication::CheckRight(const QString& Operation) {
    // The shop is tested first, so the user of another shop gets this message whatever his rights
    // are. No current row is refused the same way.
    if (!IsOwnShop())
        throw EKvoError(Operation == u"删除" ? u"不能删除其它门店的单据"_s : u"不能编辑其它门店的单据"_s);
    TDataModule::CheckRight(Operation);
}

void TDmMemberCommunication::CheckInsertRight() {
    // A new call-back is always the user's shop's.
    TDataModule::CheckRight(u"编辑"_s);
}

void TDmMemberCommunication::NewRecord() {
    TDataModule::NewRecord();
    TClientDataSet* cds = m_cdsMemberCommunication;
    // This is what makes IsOwnShop true for the new row.
    cds->FieldByName(u"NodeId"_s)->setAsString(Global().NodeId());
    cds->FieldByName(u"NodeName"_s)->setAsString(Global().DmNode()->GetAddressBookName(Global().NodeId()));
    // The time part is midnight, in keeping with FilterOfMemberDay, which compares the date with a
    // plain day.
    cds->FieldByName(u"CommunicationDate"_s)
        ->setAsDateTime(QDateTime(Global().RapidServerTime().date(), QTime()));
}

void TDmMemberCommunication::BeforePost() {
    TDataModule::BeforePost();
    TClientDataSet* cds = m_cdsMemberCommunication;
    TField* date = cds->FieldByName(u"CommunicationDate"_s);
    if (date->IsNull()) {
        cds->FocusControl(date);
        throw EKvoError(u"回访日期 不能空白"_s);
    }
    // A call-back is about a member (the server refuses it too).
    if (cds->FieldByName(u"MemberId"_s)->AsString().trimmed().isEmpty()) {
        // MemberId is a hidden field, so the focus goes to the mobile number, through which the
        // user sees the member.
        cds->FocusControl(cds->FieldByName(u"Mobile"_s));
        throw EKvoError(u"会员手机号不能空白"_s);
    }
}

QString TDmMemberCommunication::SendDelta(const QVariant& PackedDelta) {
    Global().RIOErpWeb()->SetMemberCommunication(Global().LoginId(), PackedDelta);
    return QString();
}

/*
 * Manages members: loading by filter, deleting one by id, importing a sheet, and checking rows and
 * rights on the way. Import and delete both reuse the module's own dataset, so they replace
 * whatever Open had loaded and the filter that Reload repeats. NewRecord supplies defaults that
 * the import then overwrites where the sheet has its own data. Changes stay local until SetMember
 * leads to SendDelta, which makes the last check on the mobile number.
 */
#include "erp/masterdata/DmMember.h"

#include "core/DmErpPermission.h"
#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/data/QuietScope.h"
#include "toolkit/FieldSpec.h"

using namespace Qt::StringLiterals;

const QString TDmMember::ZeroMemberId = u"{00000000-0000-0000-0000-000000000000}"_s;

TDmMember::TDmMember(QObject* Owner)
    : TDataModule(Owner),
      m_cdsMember(DeclareDataSet(
          this, u"CdsMember"_s,
          {
              {u"NodeId", u"", ftGuid, 38, fsHidden},
              {u"NodeName", u"门店", ftWideString, 60, fsRequired | fsNotSent},
              {u"MemberId", u"", ftGuid, 38, fsKey | fsHidden},
              {u"Mobile", u"会员手机号", ftWideString, 20, fsRequired},
              {u"MemberName", u"会员姓名", ftWideString, 30, fsRequired},
              {u"BirthDay", u"生日", ftDateTime, 0, 0, u"yyyy-mm-dd"},
              {u"Email", u"电子邮件", ftWideString, 60},
              {u"Tel", u"其它电话", ftWideString, 60},
              {u"Note", u"备注", ftWideString, 300},
              {u"Handler", u"经手人", ftWideString, 30},
              {u"RegisterAt", u"来源", ftWideString, 10, fsRequired},
              {u"State", u"启用状态", ftWideString, 10, fsRequired | fsHidden},
              {u"ModifyUser", u"修改人", ftWideString, 30, fsHidden},
              {u"RegisterDate", u"注册日期", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd"},
              {u"ModifyTime", u"修改时间", ftDateTime, 0, fsRequired | fsHidden, u"yyyy-mm-dd hh:nn:ss"},
          })) {
    setObjectName(u"DmMember"_s);
    SetMainDataSet(m_cdsMember, {.ModuleName = u"会员"_s, .KeyField = u"MemberId"_s});
}

QString TDmMember::IdFilter(const QString& MemberId) {
    return FilterEquals(u"Member.MemberId"_s, MemberId);
}

void TDmMember::Open(const QString& Filter) {
    m_filter = Filter;
    LoadMainPacket(Global().RIOErpWeb()->GetMember(Global().LoginId(), Filter));
}

void TDmMember::DeleteMember(const QString& MemberId) {
    Open(MemberIdFilter(u"MemberId"_s, MemberId));
    // An unknown id loads no row, and without this test Delete would run on an empty set.
    if (m_cdsMember->IsEmpty()) throw EKvoError(u"会员不存在: "_s + MemberId);
    m_cdsMember->Delete();
    SetMember(true);
}

// If anything fails, the pending changes in Rows are dropped and the same exception goes on to the
// caller. On success Rows keeps them.
TDmMember::TImported TDmMember::ImportMembers(TClientDataSet* Rows) {
    const TQuietScope quiet(Rows);
    try {
        return CreateMembers(Rows);
    } catch (...) {
        Rows->CancelUpdates();
        throw;
    }
}

// Copies only inserted rows. A sheet that left 3 rows inserted, 2 modified and 5 untouched gives
// Created = 3 and two entries in SkippedMobiles. All new members go out in the single SetMember
// after the loop, so an unknown shop or bad mobile in one row stops the import before that call.
TDmMember::TImported TDmMember::CreateMembers(TClientDataSet* Rows) {
    TImported result;
    // A condition that is never true loads the set empty, so the delta holds nothing but the
    // imported members.
    Open(u"(1 = 0)"_s);
    TDmAddressBook* nodes = Global().DmNode();
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        const TUpdateStatus status = Rows->UpdateStatus();
        if (status == usModified) result.SkippedMobiles << Rows->FieldByName(u"Mobile"_s)->AsString();
        if (status != usInserted) continue;
        m_cdsMember->Append();
        const QString shop = Rows->FieldByName(u"NodeName"_s)->AsString();
        // NewRecord has already put in the login's shop. Id and name must be replaced together, or
        // the row would show one shop and belong to another.
        m_cdsMember->FieldByName(u"NodeId"_s)->setAsString(nodes->GetAddressBookId(shop));
        m_cdsMember->FieldByName(u"NodeName"_s)->setAsString(shop);
        for (const QString& f :
             {u"Mobile"_s, u"MemberName"_s, u"BirthDay"_s, u"Email"_s, u"Tel"_s, u"Note"_s})
            m_cdsMember->FieldByName(f)->setValue(Rows->FieldByName(f)->Value());
        const QString handler = Rows->FieldByName(u"Handler"_s)->AsString();
        // An empty cell leaves the employee name that NewRecord entered.
        if (!handler.isEmpty()) m_cdsMember->FieldByName(u"Handler"_s)->setAsString(handler);
        m_cdsMember->Post();
        ++result.Created;
    }
    SetMember(true);
    return result;
}

// Unlike CheckRight, this does not compare the shop with the login's own; the permission check
// alone decides.
void TDmMember::CheckInsertRight() {
    // The shop of the row current when the new one starts (none in an empty set).
    const QString node =
        m_cdsMember->IsEmpty() ? QString() : m_cdsMember->FieldByName(u"NodeId"_s)->AsString();
    Global().DmErpPermission()->CheckPermission(u"会员"_s, u"编辑"_s, node, true);
}

// Two conditions apply: the permission for the member's shop, then the shop itself. A login at the
// root node may change members of any shop the permission covers, while one at shop A is refused
// for a member of shop B even with the permission. Ids are compared without regard to case.
void TDmMember::CheckRight(const QString& Operation) {
    const QString node = m_cdsMember->FieldByName(u"NodeId"_s)->AsString();
    Global().DmErpPermission()->CheckPermission(u"会员"_s, Operation, node, true);
    if (Global().NodeId().compare(RootNodeId, Qt::CaseInsensitive) != 0 &&
        node.compare(Global().NodeId(), Qt::CaseInsensitive) != 0)
        throw EKvoError(Operation == u"删除" ? u"不能删除其它门店的数据"_s : u"不能编辑其它门店的数据"_s);
}

// The registration date comes from the server's clock with the time cut to midnight, so 15:30
// becomes 00:00 of that day. The shop name is looked up in the shop cache, whose miss raises and
// stops the new row.
void TDmMember::NewRecord() {
    TDataModule::NewRecord();
    TDmGlobal& g = Global();
    m_cdsMember->FieldByName(u"RegisterAt"_s)->setAsString(u"门店"_s);
    m_cdsMember->FieldByName(u"RegisterDate"_s)
        ->setAsDateTime(QDateTime(g.RapidServerTime().date(), QTime(0, 0)));
    m_cdsMember->FieldByName(u"Handler"_s)->setAsString(g.EmployeeName());
    m_cdsMember->FieldByName(u"NodeId"_s)->setAsString(g.NodeId());
    m_cdsMember->FieldByName(u"NodeName"_s)->setAsString(g.DmNode()->GetAddressBookName(g.NodeId()));
}

// NodeId is not derived from NodeName here, so code that changes a member's shop has to set both
// fields.
void TDmMember::BeforePost() {
    NormalizeRow();
    CheckRequired();
    TField* mobile = m_cdsMember->FieldByName(u"Mobile"_s);
    if (!IsMobile(mobile->AsString())) {
        m_cdsMember->FocusControl(mobile);
        throw EKvoError(u"会员手机号不正确"_s);
    }
    CheckState();
}

QString TDmMember::SendDelta(const QVariant& PackedDelta) {
    // A saved member keeps his mobile: the number he was loaded with is not empty and differs.
    TField* mobile = m_cdsMember->FieldByName(u"Mobile"_s);
    const QString old = mobile->OldValue().toString();
    // Stands before the server call, so a changed number raises with nothing sent.
    if (!old.isEmpty() && old != mobile->AsString())
        throw EKvoError(u"会员手机号保存后不能更改。如果会员没有任何业务单据，可以删除再新建。"
                        "如果已经存在业务单据，请使用会员手机号变更"_s);
    Global().RIOErpWeb()->SetMember(Global().LoginId(), PackedDelta);
    return QString();
}

QString TDmMember::TImported::Notice() const {
    // At most 20 numbers are listed: with 25 skipped, the text gives the count 25, the first 20
    // numbers and a closing 等; with exactly 20 it lists them all without it.
    QString notice = u"导入了 %1 个新会员。"_s.arg(Created);
    if (!SkippedMobiles.isEmpty())
        notice += u"\n以下 %1 个会员手机号已经存在，已跳过，没有修改：\n"_s.arg(SkippedMobiles.size()) +
                  SkippedMobiles.mid(0, 20).join(u"、"_s) +
                  (SkippedMobiles.size() > 20 ? u" 等"_s : QString());
    return notice;
}

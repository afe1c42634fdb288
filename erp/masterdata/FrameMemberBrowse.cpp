/*
 * Shows members through one filter text at a time: the quick filters and the advanced dialog
 * produce it, and InnerQuery hands it to m_dmMemberList, whose data set fills the grid. Changes
 * take another path: editing goes through TFormMemberEdit, while deleting and importing each use a
 * short-lived TDmMember. An imported sheet is checked in InnerCheckImportData, apart from the
 * saving in InnerSaveImportData.
 */
#include "erp/masterdata/FrameMemberBrowse.h"

#include "core/DmGlobal.h"
#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/DmMemberList.h"
#include "erp/masterdata/FormMemberEdit.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/HourGlass.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/FrameFastFilter.h"

using namespace Qt::StringLiterals;

TFrameMemberBrowse::TFrameMemberBrowse(QWidget* Owner)
    : TFrameBrowseBase(Owner,
                       {.Caption = u"会员"_s,
                        .SourceName = u"DsMemberOverView"_s,
                        .GroupFields = u"State"_s,
                        .SortFields = u"MemberName Asc"_s,
                        .Columns = {u"NodeName"_s, u"MemberClassName"_s, u"Mobile"_s, u"MemberName"_s,
                                    u"SalesTotal"_s, u"Bonuse"_s, u"Funds"_s, u"RegisterDate"_s,
                                    u"SubscribeTime"_s, u"LastCommunicationDate"_s, u"State"_s, u"Sex"_s,
                                    u"BirthDay"_s, u"Email"_s, u"Tel"_s, u"Handler"_s, u"Note"_s},
                        .SumFields = u"Funds;SalesTotal;Bonuse"_s,
                        .ImportKeyFields = u"Mobile"_s,
                        .ReloadAfterImport = true,
                        .KeyField = u"MemberId"_s,
                        .DeleteQuestion = u"确定要删除当前的数据吗?"_s,
                        .ServerFiltered = true,
                        .HomeQuery = u"LabelThisMonth"_s,
                        .Statistics = {{u"门店汇总"_s, u"门店,数量(合计);饼型图,,"_s},
                                       {u"经手人汇总"_s, u"经手人,数量(合计);饼型图,,"_s},
                                       {u"会员级别汇总"_s, u"会员级别,数量(合计);饼型图,,"_s}}}),
      m_dmMemberList(new TDmMemberList(this)) {
    // A function rather than a stored date: each filter callback asks the server's clock when it
    // builds its text, so a page left open past midnight moves on to the new day. The callbacks
    // copy it by [=], since this local is gone once the constructor returns.
    const auto today = [this] { return m_dmMemberList->Global().RapidServerTime().date(); };
    AddServerQuery(u"LabelFunds"_s, u"储蓄金小于0（欠费）"_s, [] { return u"(Funds < 0)"_s; });
    // HomeQuery above refers to this entry by its name, so the two texts must stay equal.
    AddServerQuery(u"LabelThisMonth"_s, u"本月注册"_s, [=] { return RegisteredInMonthFilter(today()); });
    AddServerQuery(u"LabelToday"_s, u"今天生日"_s, [=] { return BirthDayFilter(today()); });
    // addDays carries over month and year ends: on 31 December this asks for birthdays on 1
    // January.
    AddServerQuery(u"LabelTomorrow"_s, u"明天生日"_s, [=] { return BirthDayFilter(today().addDays(1)); });
    AddServerQuery(u"LabelAfterTomorrow"_s, u"后天生日"_s,
                   [=] { return BirthDayFilter(today().addDays(2)); });
    // 高级查询 starts from the last condition sent; a cancelled dialog loads nothing.
    AddQueryLink(u"LabelAdvanced"_s, u"高级查询"_s, [this] {
        TFormSetFilter dialog(this);
        // The dialog gets the data set before the filter, so that the condition is set on a dialog
        // that already has its fields.
        dialog.SetDataset(CdsMemberOverView());
        dialog.SetFilter(LastFilter());
        if (ExecModal(dialog) == QDialog::Accepted) Query(dialog.Filter(), u"LabelAdvanced"_s);
    });
}

TClientDataSet* TFrameMemberBrowse::CdsMemberOverView() const {
    return m_dmMemberList->CdsMemberOverView();
}

void TFrameMemberBrowse::Open() {
    // The home query comes before the binding, because this page has no unfiltered load of its own
    // to fall back on.
    QueryHome();
    OpenOn(m_dmMemberList);
    FastFilter()->SetDefaultField(u"Mobile"_s);
}

QColor TFrameMemberBrowse::RowFontColor() const {
    const TClientDataSet* ds = CdsMemberOverView();
    // The fields below are read from the current row, so a closed or empty list returns an invalid
    // colour, meaning no special one.
    if (!ds->Active() || ds->IsEmpty()) return {};
    // Tested before the savings, so a disabled member with Funds of -5 is red, not blue.
    if (ds->FieldByName(u"State"_s)->AsString() == u"禁用") return Qt::red;
    return ds->FieldByName(u"Funds"_s)->AsFloat() < 0 ? QColor(Qt::blue) : QColor();
}

void TFrameMemberBrowse::InnerQuery(const QString& Filter) {
    m_dmMemberList->Open(Filter);
}

std::optional<QString> TFrameMemberBrowse::InnerEdit(const QString& MemberId) {
    TFormMemberEdit dialog(this);
    {
        const THourGlass hourGlass;
        // An empty id stands for a new member and is replaced by ZeroMemberId. The block ends the
        // hourglass after loading, before the user works in the dialog.
        dialog.Open(MemberId.isEmpty() ? TDmMember::ZeroMemberId : MemberId);
    }
    ExecModal(dialog);
    if (!dialog.DataChanged()) return std::nullopt;
    // The id comes from the dialog, not from the argument, which is empty for a new member.
    // Without a change the caller gets nullopt instead.
    return dialog.MemberId();
}

void TFrameMemberBrowse::InnerDelete(const QString& MemberId) {
    TDmMember(this).DeleteMember(MemberId);
}

void TFrameMemberBrowse::InnerCheckImportData(TFormImportData* Import) {
    // These three totals may not be set from a sheet.
    for (const QString& title : {u"累计消费金额"_s, u"奖励金"_s, u"储蓄金"_s})
        RefuseColumn(Import, title);
    // Must come before the FindCol calls, whose results are used below without a test for a
    // missing column.
    RequireColumns(Import, {u"门店"_s, u"会员姓名"_s, u"会员手机号"_s});
    const int mobile = Import->FindCol(u"会员手机号"_s);
    CheckImportKeys(
        Import, [&](int row) { return Import->Cells(mobile, row).trimmed(); },
        [](const QString&) { return QString(); },
        [](int earlier, const QString& key) {
            return u"会员手机号不能重复，与第%1行重复: "_s.arg(earlier) + key;
        });
    const int shop = Import->FindCol(u"门店"_s);
    TDmAddressBook* nodes = m_dmMemberList->Global().DmNode();
    // Starts at 1 because row 0 holds the titles. The first unknown shop gets the focus and ends
    // the check, so later ones show up only on the next try.
    for (int row = 1; row < Import->RowCount(); ++row) {
        const QString name = Import->Cells(shop, row).trimmed();
        if (!nodes->IsNameExists(name)) {
            Import->FocusRow(row);
            throw EKvoError(u"门店不存在: "_s + name);
        }
    }
}

// Only new mobiles become members; the list then shows the server's rows again (ReloadAfterImport).
void TFrameMemberBrowse::InnerSaveImportData() {
    ShowMessage(TDmMember(this).ImportMembers(CdsMemberOverView()).Notice());
}

// Members against the stand-in server's demo company: the member module's rules on both sides
// (mobile checked, unique and fixed once saved; a shop user keeps to his own shop), the picker by
// mobile that offers to create an unknown member, the many-member picker, the overview card and
// the server's filters over overview rows.

#include "MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/FormMemberCommunicationEdit.h"
#include "erp/masterdata/FormMemberEdit.h"
#include "erp/masterdata/FormMemberOverView.h"
#include "erp/masterdata/FormMultiSelectMember.h"
#include "erp/masterdata/FormSingleSelectMember.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "server/DemoMembers.h"
#include "tests/support/DataSetText.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using kvo::test::Text;
using namespace kvo::test;

namespace dmb = kvo::server::demo_members;

// Tests check saved results through OverView, which asks the server again, not through the rows
// the module under test still holds. OverView and AddMember both work on the session in Global at
// the moment of the call, so a test that signs in as someone else gets that user's view.
class Members : public TMasterDataTest {
protected:
    // Three days of demo sales (the shop has goods from the second): the member who owes, from
    // his sale on credit, and the introducer's share of his child's sale.
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = demoServerOptions();
        o.demoHistoryDays = 3;
        return o;
    }
    // The overview rows the server answers for a filter.
    std::unique_ptr<TClientDataSet> OverView(const QString& Filter) {
        // Declared with a null owner, so the unique_ptr is what frees it. A caller that chains
        // straight off OverView(...) holds the rows only until the end of that statement; keep the
        // pointer to walk them.
        auto ds = std::unique_ptr<TClientDataSet>(DeclareMemberOverView(nullptr, u"Cds"_s));
        LoadMemberOverView(*Global, ds.get(), Filter);
        return ds;
    }
    // A new member through the module, saved.
    void AddMember(TDmMember& dm, const QString& Mobile, const QString& Name) {
        // A condition no row meets: the module opens with its fields in place and no records. It
        // also drops whatever dm held before, so the appended row is the current one afterwards.
        dm.Open(u"(1 = 0)"_s);
        dm.CdsMember()->Append();
        dm.CdsMember()->FieldByName(u"Mobile"_s)->setAsString(Mobile);
        dm.CdsMember()->FieldByName(u"MemberName"_s)->setAsString(Name);
        // The row is still being appended here, with no Post before it; the save completes the
        // pending row itself. An exception from it fails the calling test.
        dm.SetMember(false);
    }
};

// ------------------------------------------------------------------------------- the module

TEST_F(Members, NewMemberTakesDefaultsAndSavesAndItsMobileIsFixedAfterwards) {
    // Only the mobile and the name are typed, so the other values checked below come from the
    // module's defaults. The blanks around the number are there to be trimmed.
    TDmMember dm(nullptr);
    AddMember(dm, u" 13712345678 "_s, u"新会员"_s);
    TClientDataSet* m = dm.CdsMember();
    EXPECT_EQ(Text(m, "Mobile"), u"13712345678"_s) << "trimmed";
    EXPECT_EQ(Text(m, "RegisterAt"), u"门店"_s);
    EXPECT_EQ(Text(m, "State"), u"启用"_s);
    EXPECT_EQ(Text(m, "NodeName"), dc::RootNodeName);
    EXPECT_EQ(Text(m, "Handler"), dc::Admin);
    const QString id = Text(m, "MemberId");

    // Only the name changes: saved.
    TDmMember again(nullptr);
    // A second module reads the row back from the server, so what follows starts from a stored
    // member and not from the one just appended.
    again.Open(TDmMember::IdFilter(id));
    ASSERT_EQ(again.CdsMember()->RecordCount(), 1);
    again.CdsMember()->Edit();
    again.CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"改名"_s);
    again.SetMember(false);
    EXPECT_EQ(OverView(FilterEquals(u"MemberId"_s, id))->FieldByName(u"MemberName"_s)->AsString(), u"改名"_s);

    // The mobile: refused behind the save's prefix, the row left in edit with the typed number.
    again.CdsMember()->Edit();
    again.CdsMember()->FieldByName(u"Mobile"_s)->setAsString(u"13712345679"_s);
    // ErrorOf gives the message of whatever the lambda throws, or "<no error>" when nothing is
    // thrown. Only the start of the text is compared.
    const QString error = ErrorOf([&] { again.SetMember(false); });
    EXPECT_TRUE(error.startsWith(u"无法保存数据，错误：会员手机号保存后不能更改。"_s)) << error.toStdString();
    // The failed save must not cancel the edit: the user still sees the number he typed and can
    // correct it.
    EXPECT_EQ(again.CdsMember()->State(), dsEdit);
    EXPECT_EQ(Text(again.CdsMember(), "Mobile"), u"13712345679"_s);

    // The server refuses it too, whatever the client says it read.
    TClientDataSet raw;
    // A plain data set carries none of the module's handlers, so the change of number posts
    // without complaint and its delta goes straight to SetMember. The answer lacks the "无法保存数据"
    // prefix because that belongs to the module's save.
    raw.setData(UnpackVariant(Global->RIOErpWeb()->GetMember(Global->LoginId(), TDmMember::IdFilter(id)))
                    .toByteArray());
    raw.Edit();
    raw.FieldByName(u"Mobile"_s)->setAsString(u"13712345679"_s);
    raw.Post();
    EXPECT_TRUE(ErrorOf([&] {
                    Global->RIOErpWeb()->SetMember(Global->LoginId(), PackVariant(raw.Delta()));
                }).startsWith(u"会员手机号保存后不能更改"_s));
}

TEST_F(Members, BadAndRepeatedMobilesAreRefused) {
    TDmMember dm(nullptr);
    dm.Open(u"(1 = 0)"_s);
    // Each number breaks one rule: ten digits, twelve digits, eleven digits starting with 0, and
    // eleven characters whose last is a full-width 8. The last one would pass a check that accepts
    // every Unicode digit.
    for (const QString& mobile : {u"1371234567"_s, u"137123456789"_s, u"03712345678"_s, u"1371234567８"_s}) {
        dm.CdsMember()->Append();
        dm.CdsMember()->FieldByName(u"Mobile"_s)->setAsString(mobile);
        dm.CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"某人"_s);
        // Post alone refuses the row, before any save, so the message comes without the save's
        // prefix.
        EXPECT_EQ(ErrorOf([&] { dm.CdsMember()->Post(); }), u"会员手机号不正确"_s) << mobile.toStdString();
        // Drops the refused row, so the next round starts on a fresh one and the save further down
        // carries none of these.
        dm.CdsMember()->Cancel();
    }
    // A number another member has: the server refuses it, nothing is saved.
    dm.CdsMember()->Append();
    dm.CdsMember()->FieldByName(u"Mobile"_s)->setAsString(dmb::KnownMobile);
    dm.CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"冒名"_s);
    // This number is well formed, so the check at Post has nothing against it and the refusal
    // comes back from the server, behind the save's prefix.
    EXPECT_EQ(ErrorOf([&] { dm.SetMember(true); }),
              u"无法保存数据，错误：会员手机号已经存在: "_s + dmb::KnownMobile);
    // Exactly one row: the member who had the number still has it, and no second one was stored.
    EXPECT_EQ(OverView(FilterEquals(u"Mobile"_s, dmb::KnownMobile))->RecordCount(), 1);
}

TEST_F(Members, AShopUserKeepsToHisShopOnBothSides) {
    // The head office session is destroyed before the shop user signs in. Assigning directly would
    // build the second session while the first still lives.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TDmMember dm(nullptr);
    dm.Open(FilterEquals(u"Member.Mobile"_s, dmb::KnownMobile));
    // Reading another shop's member is allowed; only changing him is not. The assert also makes
    // sure that the two refusals below are about a real row.
    ASSERT_EQ(dm.CdsMember()->RecordCount(), 1);
    // Edit itself throws, so the refusal comes before a single field can be changed, not at the
    // save.
    EXPECT_EQ(ErrorOf([&] { dm.CdsMember()->Edit(); }), u"不能编辑其它门店的数据"_s);
    EXPECT_EQ(ErrorOf([&] { dm.CdsMember()->Delete(); }), u"不能删除其它门店的数据"_s);

    // A change set made past the client's guard: the server refuses it.
    TClientDataSet raw;
    // The same rows copied into a data set without the module's guard, where Edit and Post
    // succeed. That leaves the server's own check as the one being tested.
    raw.setData(dm.CdsMember()->Data());
    raw.Edit();
    raw.FieldByName(u"MemberName"_s)->setAsString(u"篡改"_s);
    raw.Post();
    EXPECT_EQ(ErrorOf([&] { Global->RIOErpWeb()->SetMember(Global->LoginId(), PackVariant(raw.Delta())); }),
              u"不能编辑其它门店的数据"_s);

    // His own shop's member he edits; a new member is his shop's.
    TDmMember own(nullptr);
    own.Open(FilterEquals(u"Member.Mobile"_s, dmb::WalkMobile));
    own.CdsMember()->Edit();
    own.CdsMember()->FieldByName(u"Note"_s)->setAsString(u"常客"_s);
    // There is no expectation here: a refusal would throw and fail the test.
    own.SetMember(false);
    TDmMember fresh(nullptr);
    AddMember(fresh, u"13611112222"_s, u"步行街新会员"_s);
    // AddMember never sets the shop, so NodeId was filled in for the signed-in user. The same
    // steps under the head office login give the root node in the first test.
    EXPECT_EQ(Text(fresh.CdsMember(), "NodeId"), dc::WalkNodeId);
}

TEST_F(Members, AMemberWithBillsIsNotDeletedOneWithoutIs) {
    TDmMember dm(nullptr);
    dm.Open(FilterEquals(u"MemberId"_s, dmb::KnownMemberId));
    // Deleting is local and goes through; whether the member has bills is decided when the change
    // is saved.
    dm.CdsMember()->Delete();
    EXPECT_TRUE(ErrorOf([&] { dm.SetMember(true); })
                    .contains(u"会员已经存在业务数据，不能删除。如果不再使用，请把它设置为禁用: "_s +
                              dmb::KnownMobile));
    EXPECT_EQ(dm.CdsMember()->RecordCount(), 1) << "the deletion is undone";

    // AddMember opens dm anew, so the current row is the new member. The Delete below therefore
    // hits him and not the member with bills.
    AddMember(dm, u"13655556666"_s, u"临时"_s);
    dm.CdsMember()->Delete();
    dm.SetMember(true);
    EXPECT_EQ(OverView(FilterEquals(u"Mobile"_s, u"13655556666"_s))->RecordCount(), 0);
}

// ------------------------------------------------------------------------------- server filters

TEST_F(Members, BirthdayAndMonthFiltersRunOnTheServer) {
    const QDate today = QDate::currentDate();
    auto month = OverView(RegisteredInMonthFilter(today));
    // Without this an empty answer would pass, as the loop below would check nothing.
    ASSERT_GT(month->RecordCount(), 0);
    for (month->First(); !month->Eof(); month->Next()) {
        const QDate d = month->FieldByName(u"RegisterDate"_s)->AsDateTime().date();
        EXPECT_EQ(d.year(), today.year());
        EXPECT_EQ(d.month(), today.month());
    }
    // The first and the last day of a month are in it.
    TDmMember dm(nullptr);
    AddMember(dm, u"13688889999"_s, u"本月"_s);
    const QDate first(today.year(), today.month(), 1);
    // Asks with the last day of the month for someone registered just now. For February 2024: the
    // 1st plus a month is 1 March, less a day is 29 February. Appending a second condition also
    // shows that the filter can be joined with "and".
    EXPECT_EQ(
        OverView(RegisteredInMonthFilter(first.addMonths(1).addDays(-1)) + u" and (Mobile = '13688889999')"_s)
            ->RecordCount(),
        1);

    // The year plays no part in the checks: members born on 28 February are wanted, whatever their
    // year of birth.
    const QDate birth(1990, 2, 28);
    auto born = OverView(BirthDayFilter(birth));
    for (born->First(); !born->Eof(); born->Next()) {
        const QDate d = born->FieldByName(u"BirthDay"_s)->AsDateTime().date();
        EXPECT_EQ(d.month(), 2);
        EXPECT_EQ(d.day(), 28);
    }
    EXPECT_GT(born->RecordCount(), 0);
    // This member was born on 29 February and must not slip into the list for the 28th.
    EXPECT_FALSE(born->Locate(u"Mobile"_s, u"13900000006"_s));
    // 2028 is a leap year, so the date exists; in a common year QDate would hold an invalid date
    // and the filter would have no day to work with.
    auto leap = OverView(BirthDayFilter(QDate(2028, 2, 29)));
    ASSERT_EQ(leap->RecordCount(), 1) << "only who was born on a 29 February";
    EXPECT_EQ(leap->FieldByName(u"Mobile"_s)->AsString(), u"13900000006"_s);
    // A debt is stored as negative Funds, so a plain comparison in the filter finds who owes.
    auto owing = OverView(u"(Funds < 0)"_s);
    EXPECT_TRUE(owing->Locate(u"Mobile"_s, dmb::OwingMobile));
}

// A month's registrations at its edges, as the server answers them (from the month's index) and
// as a data-set filter of the same condition over the same rows keeps them.
TEST_F(Members, TheMonthFilterKeepsTheMonthsEdges) {
    // One registration time and, for each of the two months asked about, whether the filter is to
    // keep it.
    struct Registered {
        QDateTime at;
        bool inFebruary2024;
        bool inDecember2023;
    };
    // The rows sit on both sides of each limit: 31 January 23:59:59 is a second too early for
    // February, 1 March 00:00 just too late. February of 2023 and of 2025 catch a filter that
    // compares the month without the year, and December catches one that fails to carry over into
    // the next year.
    const Registered rows[] = {
        {QDateTime(QDate(2024, 2, 1), QTime(0, 0)), true, false},
        {QDateTime(QDate(2024, 2, 15), QTime(12, 30)), true, false},
        {QDateTime(QDate(2024, 2, 29), QTime(0, 0)), true, false},
        {QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)), false, false},
        {QDateTime(QDate(2024, 3, 1), QTime(0, 0)), false, false},
        {QDateTime(QDate(2023, 2, 15), QTime(0, 0)), false, false},
        {QDateTime(QDate(2025, 2, 1), QTime(0, 0)), false, false},
        {QDateTime(QDate(2023, 12, 1), QTime(0, 0)), false, true},
        {QDateTime(QDate(2023, 12, 31), QTime(0, 0)), false, true},
        {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), false, false},
        {QDateTime(QDate(2022, 12, 31), QTime(0, 0)), false, false},
        // Later on the last day than the day the filter names.
        {QDateTime(QDate(2024, 2, 29), QTime(10, 0)), false, false},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), false, false},
    };
    // Written straight into the server's database, so that each row has its chosen RegisterDate.
    // The index is padded into the keys: row 3 gets the mobile 13666000003, which lets a failed
    // comparison be traced back to its row.
    for (int i = 0; i < int(std::size(rows)); ++i)
        (*Server)->db().exec(u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, "
                             "RegisterDate) VALUES (?, ?, ?, '月界', ?, ?)"_s,
                             {dc::CompanyCode,
                              u"{B0000000-0000-4000-8000-%1}"_s.arg(i, 12, 10, QLatin1Char('0')),
                              u"1366600%1"_s.arg(i, 4, 10, QLatin1Char('0')), dc::RootNodeId, rows[i].at});
    // The name marks the rows of this test. The full set is loaded once, and its count shows that
    // no demo member shares the name; the loop then filters these same rows locally.
    auto all = OverView(u"(MemberName = '月界')"_s);
    ASSERT_EQ(all->RecordCount(), int(std::size(rows)));
    // A day in mid-month and the last day of a December: which day of the month is named must not
    // matter for these rows.
    for (const QDate day : {QDate(2024, 2, 10), QDate(2023, 12, 31)}) {
        const QString month = RegisteredInMonthFilter(day);
        QStringList expected;
        // The mobiles are collected in row order, and comparing string lists compares order too.
        // Both the server's answer and the local rows must therefore come in ascending mobile
        // order.
        for (int i = 0; i < int(std::size(rows)); ++i)
            if (day.month() == 2 ? rows[i].inFebruary2024 : rows[i].inDecember2023)
                expected << u"1366600%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        auto answer = OverView(month + u" and (MemberName = '月界')"_s);
        QStringList found;
        for (answer->First(); !answer->Eof(); answer->Next())
            found << answer->FieldByName(u"Mobile"_s)->AsString();
        EXPECT_EQ(found, expected) << month.toStdString();
        // The same text now runs through the data set's own filter instead of the server's query,
        // so the condition has to mean the same to both.
        all->setFilter(month);
        all->setFiltered(true);
        QStringList kept;
        for (all->First(); !all->Eof(); all->Next())
            kept << all->FieldByName(u"Mobile"_s)->AsString();
        // Lifts the filter, so the next month is tried on all the rows and not on what this month
        // left.
        all->setFiltered(false);
        EXPECT_EQ(kept, expected) << "the data-set filter, " << month.toStdString();
    }
}

// ------------------------------------------------------------------------------- the picker

TEST_F(Members, PickerTrimsRefusesDisabledAndOffersToCreateAnUnknownMember) {
    // Shared by both pickers below, so its size counts the picks of the whole test.
    QStringList picked;
    TFormSingleSelectMember picker(nullptr);
    picker.OnSelect = [&](TClientDataSet* row) { picked << Text(row, "MemberName"); };
    // The widgets are found by object name. Renaming one in the form makes findChild return null
    // and breaks these tests at run time, not at compile time.
    auto* edit = picker.findChild<QLineEdit*>(u"EditMobile"_s);
    edit->setText(u"  "_s + dmb::KnownMobile + u" "_s);
    picker.BitBtnSelectClick();
    EXPECT_EQ(edit->text(), dmb::KnownMobile);
    EXPECT_EQ(picked, QStringList{dmb::KnownName});
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));

    TFormSingleSelectMember second(nullptr);
    second.OnSelect = [&](TClientDataSet* row) { picked << Text(row, "MemberName"); };
    second.findChild<QLineEdit*>(u"EditMobile"_s)->setText(dmb::DisabledMobile);
    EXPECT_EQ(ErrorOf([&] { second.BitBtnSelectClick(); }), u"会员已被禁用"_s);
    // One digit short: refused as malformed, so no offer to create a member is made for it.
    second.findChild<QLineEdit*>(u"EditMobile"_s)->setText(u"1390000000"_s);
    EXPECT_EQ(ErrorOf([&] { second.BitBtnSelectClick(); }), u"会员手机号不正确"_s);
    EXPECT_EQ(picked.size(), 1) << "no pick for a refused number";

    // Unknown: Yes opens the member dialog on a new member with the number; saved there, found.
    const QString mobile = u"13599990000"_s;
    second.findChild<QLineEdit*>(u"EditMobile"_s)->setText(mobile);
    // The answer and the dialog handler must both be in place before the click, because the
    // question and the member dialog run inside it.
    Answers = {QMessageBox::Yes};
    QString typed;
    Dialogs = [&](QDialog& d) {
        // Casting to a reference throws if some other dialog was opened, so the handler cannot
        // quietly work on the wrong form.
        auto& edit = dynamic_cast<TFormMemberEdit&>(d);
        typed = Text(edit.DmMember()->CdsMember(), "Mobile");
        edit.DmMember()->CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"现场登记"_s);
        edit.ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    second.BitBtnSelectClick();
    EXPECT_EQ(Questions.last(), u"会员手机号 "_s + mobile + u" 不存在，是否要新建该会员?"_s);
    EXPECT_EQ(typed, mobile);
    EXPECT_EQ(second.result(), 0) << "the picker stays open";
    // Creating the member does not pick him. The number is still in the edit, and the second click
    // finds the member the dialog has just saved.
    second.BitBtnSelectClick();
    EXPECT_EQ(picked.last(), u"现场登记"_s);
}

TEST_F(Members, ManyMemberPickerListsEnabledMembersAndPicksTodaysBirthdays) {
    TFormMultiSelectMember picker(nullptr);
    QStringList picked;
    picker.OnSelect = [&](TClientDataSet* row) { picked << Text(row, "Mobile"); };
    picker.Open(QString());
    TClientDataSet* rows = picker.CdsResult();
    // Taken as the starting point, so the check on hiding below does not depend on how many
    // members the demo company has.
    const int all = rows->RecordCount();
    EXPECT_GT(all, 2000);
    EXPECT_FALSE(rows->Locate(u"Mobile"_s, dmb::DisabledMobile)) << "disabled members are not offered";
    picker.HideItem(dmb::KnownMemberId);
    EXPECT_EQ(rows->RecordCount(), all - 1);

    // The search narrows to mobile or name; a quote is text.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->setText(u"' or '1'='1"_s);
    // Put into the filter unescaped, this text would close the string and add a condition that is
    // true for every row, and the full list would show. No rows means it was searched for as it
    // stands.
    EXPECT_EQ(rows->RecordCount(), 0);
    // The search would otherwise stay in force, and the birthday list would be empty whatever the
    // dates are.
    picker.findChild<QLineEdit*>(u"EditContent"_s)->clear();

    const QDate today = Global->RapidServerTime().date();
    picker.BirthDayClick(0);
    // Counted before the picks, since a picked member leaves the list.
    const int born = rows->RecordCount();
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QDate d = rows->FieldByName(u"BirthDay"_s)->AsDateTime().date();
        EXPECT_TRUE(d.month() == today.month() && d.day() == today.day());
    }
    picker.ButtonSelectAllClick();
    EXPECT_EQ(picked.size(), born);
    EXPECT_EQ(picker.result(), int(QDialog::Accepted));
    // Picks take rows out of the list as ordinary changes to its data set; closing reverts them,
    // so none may be left pending.
    EXPECT_EQ(picker.CdsResult()->ChangeCount(), 0) << "closing undoes the picks";
}

// ------------------------------------------------------------------------------- the overview

TEST_F(Members, OverviewLoadsEachTabEveryTimeItIsShown) {
    TFormMemberOverView card(nullptr);
    ClearCalls();
    card.Open(dmb::KnownMemberId);
    EXPECT_EQ(Text(card.CdsMemberOverView(), "Mobile"), dmb::KnownMobile);
    EXPECT_EQ(Text(card.CdsWeixinFansSelf(), "Nickname"), u"微信用户1"_s);
    EXPECT_FALSE(card.findChild<QLabel*>(u"ImageHead"_s)->pixmap().isNull());
    EXPECT_EQ(card.findChild<QLabel*>(u"PanelChildCount"_s)->text(), u"共 1 人"_s);

    QTabWidget* tabs = card.PageControl1();
    // Forgets the calls made by Open, so the count at the end covers the tab changes alone.
    ClearCalls();
    tabs->setCurrentIndex(2); // 奖励金明细
    EXPECT_GE(card.CdsBonuseHistory()->RecordCount(), 2);
    // The introducer's share names the member whose sale earned it; this is the child counted in
    // the panel above.
    EXPECT_TRUE(card.CdsBonuseHistory()->Locate(u"SubMemberMobile"_s, u"13900000002"_s));
    tabs->setCurrentIndex(3); // 储蓄金明细
    EXPECT_GE(card.CdsFundsHistory()->RecordCount(), 1);
    // Going through another tab matters: QTabWidget signals a change only when the index really
    // changes. The route 2, 3, 2 shows the bonus tab twice, hence the two GetBonuseHistory calls
    // expected below.
    tabs->setCurrentIndex(2);
    tabs->setCurrentIndex(tabs->count() - 1); // 收货地址
    EXPECT_EQ(card.CdsMemberAddr()->RecordCount(), 2);
    EXPECT_EQ(Calls().filter(u"GetBonuseHistory"_s).size(), 2) << Calls().join(u' ').toStdString();

    // Without the bill dialogs the bill link says the function is missing, as a notice.
    Questions.clear();
    // No exception may reach the caller here; the notice is found among the recorded questions
    // instead.
    EXPECT_EQ(ErrorOf([&] { card.OpenHistoryBill(1); }), u"<no error>"_s);
    EXPECT_EQ(Questions, QStringList{u"本版本尚未提供该功能。"_s});
}

TEST_F(Members, OverviewOfAMemberWithoutWeChatShowsNobody) {
    TFormMemberOverView card(nullptr);
    card.Open(dmb::WalkMemberId);
    // No fan row is a normal case. The card must still fill its child count and show a picture,
    // not fail on the empty data set.
    EXPECT_TRUE(card.CdsWeixinFansSelf()->IsEmpty());
    EXPECT_EQ(card.findChild<QLabel*>(u"PanelChildCount"_s)->text(), u"共 0 人"_s);
    EXPECT_FALSE(card.findChild<QLabel*>(u"ImageHead"_s)->pixmap().isNull()) << "the default picture";
}

// ------------------------------------------------------------------------------- the dialog

TEST_F(Members, DialogHidesTheShopButtonFromShopUsersAndOffersTheCardOnlyWhenSaved) {
    {
        // The braces end this dialog's life before the session it was opened under is replaced
        // below.
        TFormMemberEdit dialog(nullptr);
        dialog.Open(dmb::KnownMemberId);
        // isHidden tells whether the button itself was hidden. isVisible would be no use, since
        // the dialog is never shown and its children count as invisible.
        EXPECT_FALSE(dialog.findChild<QToolButton*>(u"ToolButtonNode"_s)->isHidden()) << "head office";
        auto* card = dialog.findChild<QToolButton*>(u"ToolButtonMember"_s);
        EXPECT_TRUE(card->isEnabled());
        dialog.DmMember()->CdsMember()->Edit();
        // The button states are brought up to date by hand after the Edit made directly on the
        // data set.
        dialog.InnerSetButtonState();
        EXPECT_FALSE(card->isEnabled()) << "not while the member is being edited";
        dialog.ToolButtonSaveClick();
        EXPECT_TRUE(card->isEnabled()) << "saved: nothing changed, the card again";
        dialog.ToolButtonSaveClick(); // nothing pending: no call, the dialog stays
        EXPECT_EQ(dialog.result(), 0);
    }
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    // Built after the sign-in, so that it is set up for the shop user.
    TFormMemberEdit dialog(nullptr);
    dialog.Open(dmb::WalkMemberId);
    EXPECT_TRUE(dialog.findChild<QToolButton*>(u"ToolButtonNode"_s)->isHidden());
    EXPECT_EQ(Text(dialog.DmMember()->CdsMember(), "Mobile"), dmb::WalkMobile);
}

TEST_F(Members, OverviewCallBacksStartOnTheMemberAndReloadTheCard) {
    TFormMemberOverView card(nullptr);
    card.Open(dmb::KnownMemberId);
    QTabWidget* tabs = card.PageControl1();
    tabs->setCurrentWidget(card.findChild<QWidget*>(u"TabSheetCommunication"_s));
    // The member starts without any call. That is why the open button is disabled, and why the
    // date checked at the end can only come from the call saved here.
    EXPECT_TRUE(card.CdsMemberCommunication()->IsEmpty());
    EXPECT_FALSE(card.findChild<QPushButton*>(u"ButtonOpenCommunication"_s)->isEnabled());
    QString member;
    Dialogs = [&](QDialog& d) {
        auto& edit = dynamic_cast<TFormMemberCommunicationEdit&>(d);
        TClientDataSet* call = edit.findChild<TDataSource*>(u"DsMemberCommunication"_s)
                                   ? edit.findChild<TDataSource*>(u"DsMemberCommunication"_s)->DataSet()
                                   : nullptr;
        // Gives up without saving if the data source is missing; member then stays empty and the
        // comparison below fails instead of a null pointer being followed.
        if (!call) return 0;
        // Read before anything is typed, so the number must have been filled in from the card.
        member = Text(call, "Mobile");
        call->Edit();
        call->FieldByName(u"Note"_s)->setAsString(u"电话回访，满意"_s);
        edit.ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    // The dialog runs inside this call, so once it returns the call is saved and the card is
    // already reloaded.
    card.OpenCommunication(true);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(member, dmb::KnownMobile);
    EXPECT_FALSE(card.CdsMemberOverView()->FieldByName(u"LastCommunicationDate"_s)->IsNull())
        << "the card reloaded";
}

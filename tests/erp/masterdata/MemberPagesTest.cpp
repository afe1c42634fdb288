// The member list against the stand-in server: every quick filter and keyword search goes to the
// server, the page opens (and comes back after an edit) on this month's registrations, deletion
// goes through the member module, and the import creates new members only and says which rows it
// skipped.

#include "MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "erp/masterdata/DmMember.h"
#include "erp/masterdata/FormMemberEdit.h"
#include "erp/masterdata/FrameMemberBrowse.h"
#include "erp/masterdata/MemberOverView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/DemoMembers.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <cstring>

using namespace Qt::StringLiterals;
using kvo::test::WriteSheet;
using namespace kvo::test;

namespace dmb = kvo::server::demo_members;

namespace {

// Works on one TFrameMemberBrowse that the fixture opens for every test, and checks it from two
// sides: Rows is what the page shows, CountOf asks the server afresh with a filter of its own.
// Comparing them tells a change that was really stored from one that exists only in the page's
// dataset. Filters travel as condition text, and LastFilter reveals which one the page sent last.
// Edit and import dialogs are operated through the fixture's Dialogs callback, and the texts of
// message boxes are read from Questions.
int CountOf(TDmGlobal& g, const QString& filter) {
    TClientDataSet ds;
    // The packed reply goes into a dataset of its own, so counting moves neither the page's cursor
    // nor its filter.
    ds.setData(UnpackVariant(g.RIOErpWeb()->GetMemberOverView(g.LoginId(), filter, QString())).toByteArray());
    return ds.RecordCount();
}

} // namespace

class MemberPages : public TMasterDataTest {
protected:
    // Three days of demo sales (the shop has goods from the second): the member who owes, from
    // his sale on credit.
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = demoServerOptions();
        // The base SetUp fetches these options before it creates the server, so the days must be
        // set here; once the server runs it is too late.
        o.demoHistoryDays = 3;
        return o;
    }
    void SetUp() override {
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
        Dir = makeTempDir();
        // Made only now because the page needs Global signed in and the server running.
        Page = std::make_unique<TFrameMemberBrowse>(nullptr);
        Page->Open();
    }
    void TearDown() override {
        // The page goes before the base lets go of Global, whose connection and data it works on.
        Page.reset();
        TMasterDataTest::TearDown();
    }
    TClientDataSet* Rows() const { return Page->CdsMemberOverView(); }
    // The refusal of the import dialog, empty when it imported.
    QString Import(const QList<QStringList>& rows) {
        // A new file name per call, as a test imports several sheets into the same directory.
        const QString path = WriteSheet(Dir, u"sheet%1.xlsx"_s.arg(++m_sheets), rows);
        QString refusal;
        Dialogs = [&](QDialog& d) {
            auto& import = dynamic_cast<TFormImportData&>(d);
            import.LoadFile(path);
            // Only what the OK handler throws becomes the refusal. A report such as the number of
            // new members is a message box and is found in Questions.
            try {
                import.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
            }
            return import.result();
        };
        Page->MenuImportXLSClick();
        // The callback refers to path and refusal of this call and must not outlive it.
        Dialogs = nullptr;
        return refusal;
    }
    std::unique_ptr<TFrameMemberBrowse> Page;
    QString Dir;

private:
    int m_sheets = 0;
};

TEST_F(MemberPages, OpensOnThisMonthAndEveryFilterGoesToTheServer) {
    // The server's date, not the test machine's, since the page's filter is expected to follow
    // that clock.
    const QDate today = Global->RapidServerTime().date();
    EXPECT_EQ(Page->LastFilter(), RegisteredInMonthFilter(today));
    // Makes sure the next comparison is not just 0 against 0.
    ASSERT_GT(Rows()->RecordCount(), 0);
    EXPECT_EQ(Rows()->RecordCount(), CountOf(*Global, RegisteredInMonthFilter(today)));
    EXPECT_EQ(Rows()->FieldByName(u"Quantity"_s)->AsInteger(), 1) << "each member counts one";
    // The page says what it shows over the count: the quick filter in force, never "所有数据" over a
    // month's rows; the tree's root is "所有数据" whatever the query.
    const auto shows = [&](const char* link, const QString& caption) {
        SCOPED_TRACE(link);
        const QString info = Page->findChild<QLabel*>(u"PanelInfo"_s)->text();
        const QString count = u"共 %1 条数据"_s.arg(Rows()->RecordCount());
        // For 所有数据 the panel holds the count alone; for another query the caption stands on a line
        // above it, as in 本月注册 followed by 共 n 条数据.
        EXPECT_EQ(info, caption == u"所有数据" ? count : caption + u'\n' + count);
        EXPECT_EQ(Page->findChild<TDBTreeView*>(u"DBTreeView1"_s)->Root()->text(0), u"所有数据"_s);
        // Only the link in force may be bold. An empty link name matches none of the four, which
        // is how a keyword search is checked: no link bold at all.
        for (const char* name : {"LabelAllData", "LabelFunds", "LabelThisMonth", "LabelAdvanced"})
            EXPECT_EQ(Page->findChild<QLabel*>(QString::fromUtf8(name))->text().contains(u"<b>"_s),
                      !std::strcmp(name, link))
                << name;
    };
    shows("LabelThisMonth", u"本月注册"_s);

    Page->QueryLink(u"LabelFunds"_s);
    EXPECT_EQ(Page->LastFilter(), u"(Funds < 0)"_s);
    shows("LabelFunds", u"储蓄金小于0（欠费）"_s);
    EXPECT_TRUE(Rows()->Locate(u"Mobile"_s, dmb::OwingMobile));
    // Checked by its filter alone: tomorrow's date goes into the birthday condition, and the demo
    // data need not hold such a member.
    Page->QueryLink(u"LabelTomorrow"_s);
    EXPECT_EQ(Page->LastFilter(), BirthDayFilter(today.addDays(1)));

    // Keywords: the search frame's condition, values quoted, sent as the server filter.
    Child<QLineEdit>(Page->FastFilter(), "EditContent")->setText(dmb::KnownMobile);
    Page->FastFilter()->Execute();
    EXPECT_EQ(Page->LastFilter(), Page->FastFilter()->Sql());
    EXPECT_TRUE(Rows()->Locate(u"Mobile"_s, dmb::KnownMobile));
    shows("", u"查询结果"_s);
    // The same condition LabelFunds sent earlier, now given with another label: the caption has to
    // follow the label and not the filter text.
    Page->Query(u"(Funds < 0)"_s, u"LabelAdvanced"_s);
    shows("LabelAdvanced", u"高级查询"_s);
    // Pasted in unquoted, the apostrophe would close the literal and the rest would match every
    // member. No rows and no error together show that it was taken as plain text.
    Child<QLineEdit>(Page->FastFilter(), "EditContent")->setText(u"王' or '1'='1"_s);
    Page->FastFilter()->Execute();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Rows()->RecordCount(), 0) << "a quote is text, not condition";

    Page->LabelAllDataClick();
    EXPECT_EQ(Rows()->RecordCount(), dmb::MemberCount());
    shows("LabelAllData", u"所有数据"_s);
}

TEST_F(MemberPages, AnEditBringsThePageBackToThisMonth) {
    // Starts from another query, so that the return to this month can be seen at all.
    Page->QueryLink(u"LabelFunds"_s);
    ASSERT_TRUE(Rows()->Locate(u"Mobile"_s, dmb::OwingMobile));
    Dialogs = [](QDialog& d) {
        auto& edit = dynamic_cast<TFormMemberEdit&>(d);
        // The dialog has its own member module; the change is made there and not in the page's
        // rows.
        TClientDataSet* m = edit.DmMember()->CdsMember();
        m->Edit();
        m->FieldByName(u"Note"_s)->setAsString(u"已提醒还款"_s);
        edit.ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    Page->ToolButtonOpenClick();
    EXPECT_EQ(Page->LastFilter(), RegisteredInMonthFilter(Global->RapidServerTime().date()));
    // Asked from the server, so the note was saved and not only typed.
    EXPECT_EQ(CountOf(*Global, u"(Note = '已提醒还款')"_s), 1);
}

TEST_F(MemberPages, ANewMemberIsCurrentAfterThePageComesBack) {
    Page->QueryLink(u"LabelFunds"_s);
    Dialogs = [](QDialog& d) {
        auto& edit = dynamic_cast<TFormMemberEdit&>(d);
        EXPECT_TRUE(edit.DmMember()->CdsMember()->IsEmpty()) << "新建 starts on no member";
        edit.AppendWithMobile(u"13577778888"_s);
        edit.DmMember()->CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"新会员"_s);
        edit.ToolButtonSaveClick();
        return int(QDialog::Accepted);
    };
    Page->ToolButtonNewClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Page->LastFilter(), RegisteredInMonthFilter(Global->RapidServerTime().date()));
    // No Locate comes first: the page itself has to put its cursor on the member just created.
    EXPECT_EQ(Rows()->FieldByName(u"Mobile"_s)->AsString(), u"13577778888"_s);

    // A dialog closed without a change loads nothing.
    Page->QueryLink(u"LabelFunds"_s);
    // Stands for a dialog that was closed with nothing saved; the filter set just before must then
    // still be in force.
    Dialogs = [](QDialog&) { return int(QDialog::Rejected); };
    Page->ToolButtonNewClick();
    EXPECT_EQ(Page->LastFilter(), u"(Funds < 0)"_s);
}

TEST_F(MemberPages, DeleteGoesThroughTheMemberModule) {
    TDmMember dm(nullptr);
    // A condition that is never true opens the module with its fields but without members, which
    // is all an append needs.
    dm.Open(u"(1 = 0)"_s);
    dm.CdsMember()->Append();
    dm.CdsMember()->FieldByName(u"Mobile"_s)->setAsString(u"13566667777"_s);
    dm.CdsMember()->FieldByName(u"MemberName"_s)->setAsString(u"将删除"_s);
    dm.SetMember(false);
    // The member was created behind the page's back, so the page shows it only after loading
    // again.
    Page->ToolButtonRefreshClick();
    ASSERT_TRUE(Rows()->Locate(u"Mobile"_s, u"13566667777"_s)) << "registered today";
    Answers = {QMessageBox::Yes};
    Page->ToolButtonDeleteClick();
    EXPECT_EQ(Questions.last(), u"确定要删除当前的数据吗?\n会员：13566667777"_s);
    EXPECT_FALSE(Rows()->Locate(u"Mobile"_s, u"13566667777"_s));
    // Gone from the list and also from the server, so the deletion was not merely local.
    EXPECT_EQ(CountOf(*Global, FilterEquals(u"Mobile"_s, u"13566667777"_s)), 0);
}

TEST_F(MemberPages, ImportRefusesBadSheetsBeforeAnyRowIsTaken) {
    const QStringList titles{u"门店"_s, u"会员姓名"_s, u"会员手机号"_s};
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString refusal;
    } cases[] = {
        {"bonus column",
         {{u"门店"_s, u"会员姓名"_s, u"会员手机号"_s, u"奖励金"_s},
          {dc::RootNodeName, u"甲"_s, u"13500000001"_s, u"5"_s}},
         u"导入的数据中不能存在列：奖励金"_s},
        {"no shop column",
         {{u"会员姓名"_s, u"会员手机号"_s}, {u"甲"_s, u"13500000001"_s}},
         u"导入的数据中欠缺列：门店"_s},
        {"repeated mobile",
         {titles,
          {dc::RootNodeName, u"甲"_s, u"13500000001"_s},
          {dc::RootNodeName, u"乙"_s, u"13500000002"_s},
          {dc::RootNodeName, u"丙"_s, u"13500000001"_s}},
         u"会员手机号不能重复，与第1行重复: 13500000001"_s},
        {"unknown shop", {titles, {u"火星店"_s, u"甲"_s, u"13500000001"_s}}, u"门店不存在: 火星店"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Import(c.rows), c.refusal) << c.name;
        // Every sheet above holds this mobile, so one count serves all cases. In the
        // repeated-mobile sheet its first row is valid by itself and still must not be created.
        EXPECT_EQ(CountOf(*Global, FilterEquals(u"Mobile"_s, u"13500000001"_s)), 0) << c.name;
    }
}

TEST_F(MemberPages, ImportCreatesNewMembersOnlyAndReportsTheRest) {
    const QStringList titles{u"门店"_s, u"会员姓名"_s, u"会员手机号"_s, u"备注"_s};
    // Every mobile known: nothing is created, the listed member keeps his name.
    EXPECT_EQ(Import({titles, {dc::RootNodeName, u"别名"_s, dmb::KnownMobile, u""_s}}), QString());
    EXPECT_TRUE(Questions.filter(u"导入了 0 个新会员"_s).size() == 1) << Questions.join(u'|').toStdString();
    EXPECT_TRUE(Questions.filter(dmb::KnownMobile).size() == 1) << "the skipped mobile is named";
    ASSERT_TRUE(Rows()->Locate(u"Mobile"_s, dmb::KnownMobile));
    EXPECT_EQ(Rows()->FieldByName(u"MemberName"_s)->AsString(), dmb::KnownName)
        << "the list shows the server's";
    // The skipped row must leave no pending change that a later save could send.
    EXPECT_EQ(Rows()->ChangeCount(), 0);

    // Questions grows over the whole test, and the checks below expect exactly one matching
    // message.
    Questions.clear();
    // The known mobile stands between two new ones, so the import has to go on after a skipped
    // row: 3 rows give 2 new members.
    EXPECT_EQ(Import({titles,
                      {dc::WalkNodeName, u"新甲"_s, u"13500000011"_s, u"导入"_s},
                      {dc::RootNodeName, u"别名"_s, dmb::KnownMobile, u""_s},
                      {dc::RootNodeName, u"新乙"_s, u"13500000012"_s, u""_s}}),
              QString());
    EXPECT_EQ(CountOf(*Global, u"(Note = '导入')"_s), 1);
    // The shop comes from the sheet's first column; RegisterAt has no column there and is expected
    // to be filled in by the import.
    EXPECT_EQ(
        CountOf(*Global, u"(Mobile = '13500000011') and (NodeName = '步行街店') and (RegisterAt = '门店')"_s),
        1);
    EXPECT_EQ(CountOf(*Global, FilterEquals(u"Mobile"_s, u"13500000012"_s)), 1);
    // The skipped row neither renamed the known member nor created a second one under the other
    // name.
    EXPECT_EQ(CountOf(*Global, FilterEquals(u"MemberName"_s, u"别名"_s)), 0);
    EXPECT_TRUE(Questions.filter(u"导入了 2 个新会员"_s).size() == 1) << Questions.join(u'|').toStdString();

    // A row the server refuses (a bad mobile) saves nothing and leaves the list as the server has it.
    Questions.clear();
    // The first row is valid; the second has a mobile of 10 digits where the others have 11.
    // Because the sheet is saved as a whole, the check below finds the valid row missing too.
    EXPECT_TRUE(Import({titles,
                        {dc::RootNodeName, u"丙"_s, u"13500000013"_s, u""_s},
                        {dc::RootNodeName, u"丁"_s, u"1350000001"_s, u""_s}})
                    .contains(u"会员手机号不正确"_s));
    EXPECT_EQ(CountOf(*Global, FilterEquals(u"Mobile"_s, u"13500000013"_s)), 0);
    EXPECT_EQ(Rows()->ChangeCount(), 0);
}

TEST_F(MemberPages, StatisticsRefuseAnEmptyList) {
    // A name no member has leaves the page with an empty list.
    Child<QLineEdit>(Page->FastFilter(), "EditContent")->setText(u"没有这个人"_s);
    Page->FastFilter()->Execute();
    ASSERT_EQ(Rows()->RecordCount(), 0);
    // The tab handler is called directly, so its refusal is thrown to the test.
    EXPECT_EQ(ErrorOf([&] { Page->PageControl1Change(); }), u"没有明细数据可以统计"_s);
    Page->QueryLink(u"LabelThisMonth"_s);
    Page->PageControl1Change();
    // Once there are rows, changing to the statistics leaves the member page's shortcuts in the
    // user's personal settings, and these three are expected.
    EXPECT_EQ(personal_settings::ErpStore(*Global).GetPersonal(u"SumShortcut"_s, u"会员"_s),
              u"门店汇总,经手人汇总,会员级别汇总"_s);
}

TEST_F(MemberPages, TheServersSampleSheetImportsAsItStands) {
    const QString dir = makeTempDir();
    // Answers the save dialog with a path in a fresh directory, so the file found afterwards can
    // only be the downloaded one.
    Files = [&](const TFileRequest&) { return dir + u"/会员.xls"_s; };
    Page->MenuDownloadXLSClick();
    ASSERT_TRUE(QFile::exists(dir + u"/会员.xls"_s)) << Errors.join(u'\n').toStdString();
    // Unlike Import, this callback catches nothing: the sample is expected to pass, and a refusal
    // must not be swallowed.
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(dir + u"/会员.xls"_s);
        import.ButtonOkClick();
        return import.result();
    };
    Page->MenuImportXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Matching on the month as well shows that the birthday cell was stored as a date.
    EXPECT_EQ(CountOf(*Global, u"(Mobile = '13912345678') and (Month(BirthDay) = 5)"_s), 1);
}

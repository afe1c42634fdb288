// The partner, depot, bank-account, pay-type and finance-category pages and dialogs against the
// stand-in server: one page class for the three partner kinds, the import checks by each list's
// key fields (the partner names across all three kinds), the settings lists without personal
// settings and closed to other users, the shop picked with F6, and the ERP home page's entries.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/masterdata/DmBank.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/FormAddressBookEdit.h"
#include "erp/masterdata/FormDepotEdit.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/masterdata/FrameAddressBookBrowse.h"
#include "erp/masterdata/FrameBankBrowse.h"
#include "erp/masterdata/FrameDepotBrowse.h"
#include "erp/masterdata/FrameFinanceCategoryBrowse.h"
#include "erp/masterdata/FramePayTypeBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/DemoMasterData.h"
#include "tests/support/DataSetText.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using kvo::test::Text;
using kvo::test::WriteSheet;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;

namespace {

// Drives the list pages and edit dialogs as a user would, with the fixture's responders standing
// in for modal windows: a test sets Dialogs or Answers, triggers a command, then looks at the
// page, at the module's dataset behind it and at the server's call log. Pages work on the modules
// owned by Global, so the tests read those modules directly to see what a page did. Refusals
// arrive in two ways: a handler called directly throws to the test, while one reached through a
// button click ends up in Errors. Import wraps the whole spreadsheet round trip and is shared by
// the partner and settings tests.
QStringList Columns(TSumDBGrid* grid) {
    QStringList out;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        out << grid->Columns(i)->FieldName();
    return out;
}

} // namespace

class MasterDataPages : public TMasterDataTest {
protected:
    // The base goes first: it starts the server and signs in, and Global is null until then.
    void SetUp() override {
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
        Dir = makeTempDir();
    }
    // Imports the sheet through the page's import command; the refusal the dialog shows, and the
    // data row selected with it (0: none).
    struct TImport {
        QString Refusal;
        int Row = 0;
    };
    // Writes the rows as a real file, then lets the page open its import dialog, which the Dialogs
    // callback operates in place of a user. The first entry of rows is the title line. An empty
    // Refusal means only that the OK handler threw nothing; errors caught elsewhere land in
    // Errors.
    TImport Import(TFrameBrowseBase* page, const QList<QStringList>& rows) {
        // The counter gives each import of a test its own file: sheet1.xlsx, sheet2.xlsx and so
        // on.
        const QString path = WriteSheet(Dir, u"sheet%1.xlsx"_s.arg(++m_sheets), rows);
        TImport out;
        Dialogs = [&](QDialog& d) {
            auto& import = dynamic_cast<TFormImportData&>(d);
            import.LoadFile(path);
            // Caught inside the callback because the selected row can be read only while the
            // dialog exists, and because the refusal should come back as a result, not through the
            // page's error handling.
            try {
                import.ButtonOkClick();
            } catch (const EKvoError& e) {
                out.Refusal = e.message();
                // Data rows count from 1, as in the refusal texts: a fault in the second row under
                // the titles gives 2.
                out.Row = Child<QTableWidget>(&import, "StringGrid")->currentRow();
            }
            return import.result();
        };
        page->MenuImportXLSClick();
        // The callback holds references to this call's locals, so it must not stay installed after
        // the return.
        Dialogs = nullptr;
        return out;
    }
    QString Dir;

private:
    int m_sheets = 0;
};

// ------------------------------------------------------------------------------- partners

TEST_F(MasterDataPages, OnePartnerPageServesEachKindOnItsCache) {
    // The module the kind must be served from, and whether the kind has a subtype, which shows as
    // a grid column on the page and as a combo box in the dialog.
    struct Case {
        QString kind;
        TDmAddressBook* cache;
        bool subType;
    };
    const Case cases[] = {{AddressBookVendor, Global->DmVendor(), false},
                          {AddressBookCustom, Global->DmCustom(), true},
                          {AddressBookNode, Global->DmNode(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        TFrameAddressBookBrowse page(nullptr, c.kind);
        page.Open();
        // Compares pointers: the page has to work on Global's own module, not on a second one with
        // equal data.
        EXPECT_EQ(page.Module(), c.cache);
        EXPECT_EQ(Child<QLabel>(&page, "LabelTitle")->text(), c.kind);
        EXPECT_EQ(Child<TDBTreeView>(&page, "DBTreeView1")->GroupFields(), u"Area"_s) << "never stored";
        EXPECT_EQ(Columns(Child<TSumDBGrid>(&page, "SumDBGrid1")).contains(u"AddressBookSubType"_s),
                  c.subType);
        EXPECT_EQ(Child<QLabel>(&page, "PanelInfo")->text(),
                  u"共 %1 条数据"_s.arg(c.cache->CdsAddressBook()->RecordCount()));

        TFormAddressBookEdit dialog(nullptr, c.kind);
        // The dialog works on the module the page has just opened, so it starts on that list's
        // current record.
        dialog.Open(c.cache);
        EXPECT_EQ(Child<QLabel>(&dialog, "LabelTitle")->text(), c.kind);
        EXPECT_EQ(!Child<QComboBox>(&dialog, "DBComboBoxAddressBookSubType")->isHidden(), c.subType);
        // A plain findChild, because null is the expected answer for vendors and customers: the
        // label exists for shops alone.
        EXPECT_EQ(dialog.findChild<QLabel*>(u"LabelHeadOffice"_s) != nullptr, c.kind == AddressBookNode);
    }
    // The constructor takes the unknown kind without complaint; the refusal comes from Open, so
    // only that call is wrapped.
    TFrameAddressBookBrowse wrong(nullptr, u"供应商"_s);
    EXPECT_EQ(ErrorOf([&] { wrong.Open(); }), u"错误的往来单位类别：供应商"_s);
}

TEST_F(MasterDataPages, TheShopDialogTellsTheHeadOfficeFromABranch) {
    TDmAddressBook* shops = Global->DmNode();
    TFormAddressBookEdit dialog(nullptr, AddressBookNode);
    // No page has been opened in this test, so the shop list must already be filled at this point.
    ASSERT_TRUE(shops->CdsAddressBook()->Locate(u"AddressBookId"_s, dc::RootNodeId));
    dialog.Open(shops);
    auto* hint = Child<QLabel>(&dialog, "LabelHeadOffice");
    EXPECT_TRUE(hint->text().startsWith(u"这条数据是企业的总部或总店"_s));
    EXPECT_TRUE(hint->styleSheet().contains(u"red"_s));
    // Only the cursor moves; the dialog is not opened again. The hint must follow the current
    // record by itself, in text and in colour.
    ASSERT_TRUE(shops->CdsAddressBook()->Locate(u"AddressBookId"_s, dc::WalkNodeId));
    EXPECT_TRUE(hint->text().startsWith(u"这条数据是下属分公司或分店"_s));
    EXPECT_TRUE(hint->styleSheet().contains(u"green"_s));
}

TEST_F(MasterDataPages, PartnerImportRefusesNamesOfAnyKindAndRepeatsThenAdds) {
    TFrameAddressBookBrowse page(nullptr, AddressBookCustom);
    page.Open();
    TClientDataSet* cds = Global->DmCustom()->CdsAddressBook();
    // Every case below is refused, so this one count holds for all of them and is the base for the
    // two rows added at the end.
    const int before = cds->RecordCount();
    const QStringList titles{u"名称"_s, u"区域"_s, u"客户性质"_s, u"联系人"_s};
    // The values stand in the order of titles, so a change to one needs the same change in the
    // other.
    const auto row = [](const QString& name) { return QStringList{name, u"深圳"_s, u"一般"_s, u"陈先生"_s}; };
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString refusal;
        // The data row the dialog should select, or 0 where the refusal concerns a column and the
        // selection is not checked.
        int row;
    };
    // The column cases add or drop a title: titles.mid(1) loses 名称, and the row loses its first
    // value with it so both stay aligned. The name cases put the fault in a known row. In the last
    // one row 3 differs from row 1 by letter case alone, so the text names row 1 while row 3 is
    // selected.
    const Case cases[] = {
        {"a kind column",
         {titles + QStringList{u"类别"_s}, row(u"甲"_s)},
         u"导入的数据中不能存在列：类别"_s,
         0},
        {"a code column",
         {titles + QStringList{u"编码"_s}, row(u"甲"_s)},
         u"导入的数据中不能存在列：编码"_s,
         0},
        {"no name column", {titles.mid(1), row(u"甲"_s).mid(1)}, u"导入的数据中欠缺列：名称"_s, 0},
        {"a vendor's name on the customer list",
         {titles, row(u"甲"_s), row(dm::KnownVendorName)},
         u"名称不能重复，上游供应商中已存在相同的记录: "_s + dm::KnownVendorName,
         2},
        {"a customer's name",
         {titles, row(dm::KnownCustomName)},
         u"名称不能重复，下游批发商中已存在相同的记录: "_s + dm::KnownCustomName,
         1},
        {"a shop's name",
         {titles, row(dc::WalkNodeName)},
         u"名称不能重复，下属门店中已存在相同的记录: "_s + dc::WalkNodeName,
         1},
        {"a name twice, letter case aside",
         {titles, row(u"Apple专卖"_s), row(u"乙"_s), row(u"APPLE专卖"_s)},
         u"名称不能重复，与第1行重复: APPLE专卖"_s,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TImport result = Import(&page, c.rows);
        EXPECT_EQ(result.Refusal, c.refusal);
        if (c.row > 0) {
            EXPECT_EQ(result.Row, c.row);
        }
        // A refusal must leave no half-taken rows in the shared dataset, where they would count as
        // unsaved changes.
        EXPECT_EQ(cds->ChangeCount(), 0);
        EXPECT_EQ(cds->RecordCount(), before);
    }
    // Empties the log so that the SetAddressBook found below can come only from this import.
    ClearCalls();
    const TImport ok = Import(&page, {titles, row(u"南山数码"_s), row(u"宝安通讯"_s)});
    EXPECT_EQ(ok.Refusal, QString());
    // Looked at besides Refusal, since an error handled by the page after the dialog would show up
    // here alone.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(cds->RecordCount(), before + 2);
    ASSERT_TRUE(cds->Locate(u"AddressBookName"_s, u"南山数码"_s));
    EXPECT_FALSE(Text(cds, "AddressBookCode").isEmpty()) << "reloaded with the server's codes";
    EXPECT_TRUE(Calls().contains(u"IKvoErpWeb.SetAddressBook"_s));
}

// ------------------------------------------------------------------------------- settings lists

TEST_F(MasterDataPages, SettingsListsKeepNoPersonalSettingsAndAreClosedToOthers) {
    // Builds the four pages without opening them, each paired with a call to its own class's Open.
    // The owner becomes their parent and deletes them when it goes out of scope, so the returned
    // pointers are valid only as long as it lives.
    const auto pages = [](QWidget* owner) {
        std::vector<std::pair<TFrameBrowseBase*, std::function<void()>>> out;
        auto* depot = new TFrameDepotBrowse(owner);
        auto* bank = new TFrameBankBrowse(owner);
        auto* payType = new TFramePayTypeBrowse(owner);
        auto* category = new TFrameFinanceCategoryBrowse(owner);
        out.emplace_back(depot, [depot] { depot->Open(); });
        out.emplace_back(bank, [bank] { bank->Open(); });
        out.emplace_back(payType, [payType] { payType->Open(); });
        out.emplace_back(category, [category] { category->Open(); });
        return out;
    };
    // One entry per page, in the order the lambda above creates them: depot, bank, pay type,
    // category.
    const QStringList groups{u"NodeName"_s, u"NodeName"_s, u"PayType"_s, u"Category"_s};
    {
        // The block ends the owner's life before the log is read, so calls made while the pages
        // close are examined too.
        QWidget owner;
        ClearCalls();
        int i = 0;
        for (const auto& [page, open] : pages(&owner)) {
            SCOPED_TRACE(page->Spec().Caption.toStdString());
            open();
            EXPECT_EQ(Child<TDBTreeView>(page, "DBTreeView1")->GroupFields(), groups[i++]);
            EXPECT_GT(page->Module()->MainDataSet()->RecordCount(), 0);
        }
    } // the pages close
    for (const QString& call : Calls())
        EXPECT_FALSE(call.contains(u"Personal"_s)) << call.toStdString();

    // The finance categories: two fixed columns, no search, no 排序, titles do not sort.
    {
        TFrameFinanceCategoryBrowse page(nullptr);
        page.Open();
        EXPECT_EQ(Columns(Child<TSumDBGrid>(&page, "SumDBGrid1")), (QStringList{u"Category"_s, u"Note"_s}));
        EXPECT_TRUE(Child<QToolButton>(&page, "ToolButtonSort")->isHidden());
        EXPECT_FALSE(Child<TSumDBGrid>(&page, "SumDBGrid1")->AutoSort);
    }

    // A shop user reads every list but changes none, imports none and exports none.
    Global.reset();
    // Global was emptied beforehand, so the admin's object is gone before the new one is built;
    // assignment alone would have both alive for a moment.
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    QWidget owner;
    for (const auto& [page, open] : pages(&owner)) {
        SCOPED_TRACE(page->Spec().Caption.toStdString());
        open();
        const int rows = page->Module()->MainDataSet()->RecordCount();
        EXPECT_GT(rows, 0);
        // Cleared per page, because the check below expects exactly the three refusals of this
        // page's buttons.
        Errors.clear();
        Child<QToolButton>(page, "ToolButtonNew")->click();
        Child<QToolButton>(page, "ToolButtonExport")->click();
        // With Yes waiting, a deletion that got as far as the question would go through, so an
        // unchanged list cannot be put down to a declined question.
        Answers = {QMessageBox::Yes};
        Child<QToolButton>(page, "ToolButtonDelete")->click();
        // One refusal each for new, export and delete. They come through click(), so they are
        // collected by the error handler and not thrown here.
        EXPECT_EQ(Errors, QStringList(3, u"没有管理员的权限"_s));
        // Called directly, so this refusal reaches the test as an exception. The init-capture
        // gives the lambda its own pointer in place of the structured binding.
        EXPECT_EQ(ErrorOf([page = page] { page->MenuImportXLSClick(); }), u"没有管理员的权限"_s);
        EXPECT_EQ(page->Module()->MainDataSet()->RecordCount(), rows);
        EXPECT_EQ(page->Module()->MainDataSet()->ChangeCount(), 0);
    }
}

TEST_F(MasterDataPages, SettingsImportsGoByTheirKeyFields) {
    TFrameDepotBrowse depots(nullptr);
    depots.Open();
    TClientDataSet* depot = Global->DmDepot()->CdsDepot();
    ASSERT_TRUE(depot->Locate(u"DepotId"_s, dm::MainDepotId));
    // Read from the demo data and not written out, so that the imports below collide with, or
    // reuse, the name really stored.
    const QString mainDepot = Text(depot, "DepotName");
    const QStringList depotTitles{u"所属门店"_s, u"仓库名称"_s};
    EXPECT_EQ(Import(&depots, {{u"仓库名称"_s}, {u"礼品仓"_s}}).Refusal, u"导入的数据中欠缺列：所属门店"_s);
    // Row 1 is a new pair and row 2 an existing one: the head office already has a depot of this
    // name. The refusal must therefore point at row 2.
    const TImport taken =
        Import(&depots, {depotTitles, {dc::WalkNodeName, u"礼品仓"_s}, {dc::RootNodeName, mainDepot}});
    EXPECT_EQ(taken.Refusal, u"所属门店+仓库名称的组合不能重复，数据库中已存在相同的记录"_s);
    EXPECT_EQ(taken.Row, 2);
    EXPECT_EQ(Import(&depots, {depotTitles, {dc::WalkNodeName, u"礼品仓"_s}, {dc::WalkNodeName, u"礼品仓"_s}})
                  .Refusal,
              u"所属门店+仓库名称的组合不能重复，与第1行重复"_s);
    // Counted after the refusals, directly before the one import that should add a depot.
    const int depots0 = depot->RecordCount();
    // The head office's depot name under another shop is a new depot.
    EXPECT_EQ(Import(&depots, {depotTitles, {dc::WalkNodeName, mainDepot}}).Refusal, QString());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(depot->RecordCount(), depots0 + 1);
    // Nothing is left pending, so the new depot was saved and is not just a row in memory.
    EXPECT_EQ(depot->ChangeCount(), 0);
    EXPECT_TRUE(Global->DmDepot()->IsNameExists(dc::WalkNodeName, mainDepot));

    TFrameBankBrowse banks(nullptr);
    banks.Open();
    // An account's name is the company's: taken under another shop is taken.
    EXPECT_EQ(Import(&banks, {{u"所属门店"_s, u"银行账户"_s}, {dc::RootNodeName, dm::WalkBankName}}).Refusal,
              u"银行账户不能重复，数据库中已存在相同的记录: "_s + dm::WalkBankName);

    TFramePayTypeBrowse payTypes(nullptr);
    payTypes.Open();
    EXPECT_EQ(Import(&payTypes, {{u"备注"_s}, {u"x"_s}}).Refusal, u"导入的数据中欠缺列：支付方式"_s);
    // 现金 is already among the company's pay types, so a single row is enough for the collision.
    EXPECT_EQ(Import(&payTypes, {{u"支付方式"_s}, {u"现金"_s}}).Refusal,
              u"支付方式不能重复，数据库中已存在相同的记录"_s);

    TFrameFinanceCategoryBrowse categories(nullptr);
    categories.Open();
    ClearCalls();
    // 培训费 stands in data rows 2 and 5. The later row is selected and the earlier one named, and
    // the valid rows before it are not sent either.
    const TImport repeat =
        Import(&categories,
               {{u"科目"_s}, {u"会议费"_s}, {u"培训费"_s}, {u"快递费"_s}, {u"印刷费"_s}, {u"培训费"_s}});
    EXPECT_EQ(repeat.Refusal, u"科目不能重复，与第2行重复"_s);
    EXPECT_EQ(repeat.Row, 5);
    EXPECT_FALSE(Calls().contains(u"IKvoErpWeb.SetFinanceCategory"_s)) << "nothing sent";
}

// A record in use is refused by the server: the cursor stays on it, so the next 删除 + Enter aims
// at the same record, and the question names what it deletes.
TEST_F(MasterDataPages, ARefusedDeleteStaysOnTheRecordItRefusedAndTheQuestionNamesIt) {
    // The bills go straight into the server's database, so the test needs no bill module and no
    // goods in stock.
    auto& db = (*Server)->db();
    // Looks an id up by name within the demo company; the two placeholders take the company code
    // and the name, in that order. A missing record gives an empty string, which the ASSERTs below
    // catch.
    const auto id = [&](const QString& sql, const QString& name) {
        return db.scalar(sql, {dc::CompanyCode, name}).toString();
    };
    const QString partner =
        id(u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND AddressBookName = ?"_s,
           u"惠州惠城通讯"_s);
    const QString bank =
        id(u"SELECT BankId FROM Bank WHERE CompanyCode = ? AND BankName = ?"_s, u"总部现金"_s);
    const QString depot = u"{A1000000-0000-4000-8000-000000000006}"_s; // 总部 礼品仓
    ASSERT_FALSE(partner.isEmpty());
    ASSERT_FALSE(bank.isEmpty());
    // Bills that name the three.
    db.exec(
        u"INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, DepotId, Handler, "
        "State) VALUES (?, 'PFCK-REFUSED-1', ?, '批发出库单', '2024-03-01', ?, ?, 'admin', '未审核')"_s,
        {dc::CompanyCode, dc::RootNodeId, partner, depot});
    // The partner is in both bills, the depot only in the first and the bank account only in this
    // one, so each of the three is in use before a page tries to delete it.
    db.exec(u"INSERT INTO Payment (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, BankId, "
            u"Handler, "
            "State) VALUES (?, 'SKD-REFUSED-1', ?, '收款单', '2024-03-01', ?, ?, 'admin', '未审核')"_s,
            {dc::CompanyCode, dc::RootNodeId, partner, bank});
    // Each page made and opened on an owner.
    const auto opened = [](QWidget* o, auto* page) {
        // The parent takes ownership, so the page dies with the owner at the end of its round. The
        // auto* parameter keeps the concrete type, which lets Open be called on the page's own
        // class before the cast.
        page->setParent(o);
        page->Open();
        return static_cast<TFrameBrowseBase*>(page);
    };
    struct Case {
        // A function and not a finished page, so that a page is created only when its round
        // begins.
        std::function<TFrameBrowseBase*(QWidget*)> make;
        QString keyField, key, question;
    };
    const Case cases[] = {
        {[&](QWidget* o) { return opened(o, new TFrameAddressBookBrowse(nullptr, AddressBookCustom)); },
         u"AddressBookId"_s, partner, u"确定要删除数据吗?\n下游批发商：惠州惠城通讯"_s},
        {[&](QWidget* o) { return opened(o, new TFrameDepotBrowse(nullptr)); }, u"DepotId"_s, depot,
         u"确定要删除数据吗?\n仓库：总部 礼品仓"_s},
        {[&](QWidget* o) { return opened(o, new TFrameBankBrowse(nullptr)); }, u"BankId"_s, bank,
         u"确定要删除数据吗?\n银行账户：总部现金"_s},
    };
    for (const Case& c : cases) {
        QWidget owner;
        TFrameBrowseBase* page = c.make(&owner);
        SCOPED_TRACE(page->Spec().Caption.toStdString());
        TClientDataSet* rows = page->Module()->MainDataSet();
        ASSERT_TRUE(rows->Locate(c.keyField, c.key));
        // Nothing calls Locate between the two attempts, so the second one asks about the same
        // record only if the refusal left the cursor there.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Errors.clear();
            Questions.clear();
            // Set again for each attempt, since the responder removes an answer when it gives it.
            Answers = {QMessageBox::Yes};
            Child<QToolButton>(page, "ToolButtonDelete")->click();
            EXPECT_EQ(Questions, QStringList{c.question});
            // Stops the test if the list is empty, because first() below needs an entry.
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors.first().contains(u"已经存在业务数据，不能删除"_s))
                << Errors.first().toStdString();
            EXPECT_EQ(Text(rows, c.keyField), c.key) << "the refused record stays current";
            // The row taken out for the deletion must be back with no pending change, or a later
            // save would send the delete again.
            EXPECT_EQ(rows->ChangeCount(), 0);
        }
    }
}

TEST_F(MasterDataPages, TheDepotDialogTakesItsShopFromThePicker) {
    TDmDepot* depots = Global->DmDepot();
    ASSERT_TRUE(depots->CdsDepot()->Locate(u"DepotId"_s, dm::MainDepotId));
    TFormDepotEdit dialog(nullptr);
    dialog.Open(depots);
    ShowActive(&dialog);
    QStringList listed;
    // Plays the user in the picker: notes every shop offered, then chooses the branch. It uses the
    // picker's own select handler, so the result returned is the one the dialog set.
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectAddressBook&>(d);
        for (picker.CdsResult()->First(); !picker.CdsResult()->Eof(); picker.CdsResult()->Next())
            listed << Text(picker.CdsResult(), "AddressBookName");
        // The loop leaves the cursor at the end, so the row to select has to be located afresh.
        EXPECT_TRUE(picker.CdsResult()->Locate(u"AddressBookId"_s, dc::WalkNodeId));
        picker.BitBtnSelectClick();
        return d.result();
    };
    dialog.PreviewKey(Qt::Key_F6);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(listed, QStringList{dc::WalkNodeName}) << "neither the depot's shop nor a disabled one";
    // The choice is written into the record but not yet posted, which is what allows the cancel
    // below to undo it.
    EXPECT_EQ(depots->CdsDepot()->State(), dsEdit);
    EXPECT_EQ(Text(depots->CdsDepot(), "NodeId"), dc::WalkNodeId);
    EXPECT_EQ(Text(depots->CdsDepot(), "NodeName"), dc::WalkNodeName);
    // Waiting for a question from the cancel; with the list empty the fixture would answer OK.
    Answers = {QMessageBox::Yes};
    dialog.ToolButtonCancelClick();
    EXPECT_EQ(Text(depots->CdsDepot(), "NodeId"), dc::RootNodeId) << "取消 put the shop back";
}

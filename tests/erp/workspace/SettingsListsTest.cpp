// The settings lists kept per customer or product against the stand-in server: the credit-limit
// list's figures and red rows, payment terms posted at once, 新建 through the picker hiding what
// is listed and the dialog's new row, imports resolving names and codes (an unknown code
// refused with its row), the markup masked without the right to view it, safety stock one line
// per ordinary depot, and the server's own refusals.

#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/erp/workspace/ImportSheet.h"

#include "core/DmErpPermission.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/masterdata/DmBalanceLimit.h"
#include "erp/masterdata/DmDepot.h"
#include "erp/masterdata/DmKeptValue.h"
#include "erp/masterdata/DmPartnerPayDays.h"
#include "erp/masterdata/DmPeriodAlert.h"
#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/DmProductInPrice.h"
#include "erp/masterdata/DmStockAlert.h"
#include "erp/masterdata/FormSelectAddressBook.h"
#include "erp/workspace/FormBalanceLimitEdit.h"
#include "erp/workspace/FormPartnerPayDaysEdit.h"
#include "erp/workspace/FormProductInPriceEdit.h"
#include "erp/workspace/FormSelectProduct.h"
#include "erp/workspace/FormStockAlertEdit.h"
#include "erp/workspace/FrameBalanceLimitBrowse.h"
#include "erp/workspace/FramePartnerPayDaysBrowse.h"
#include "erp/workspace/FramePeriodAlertBrowse.h"
#include "erp/workspace/FrameProductInPriceBrowse.h"
#include "erp/workspace/FrameStockAlertBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/DemoMasterData.h"
#include "server/FinanceLedger.h"
#include "server/ServerDb.h"
#include "tests/support/DataSetText.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"

#include <QDate>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using kvo::test::Text;
using namespace kvo::test;

namespace dm = kvo::server::demo_masterdata;

namespace {

// Looks a button up by its object name, at any depth below the widget. A missing one throws with
// the name in the message, so the test fails there and not on a null pointer later.
QToolButton* Button(QWidget* w, const char* name) {
    auto* b = w->findChild<QToolButton*>(QString::fromUtf8(name));
    if (!b) throw EKvoError(u"no button "_s + QString::fromUtf8(name));
    return b;
}

} // namespace

// Each test starts from the master data fixture plus a fresh directory and the ids of the enabled
// products. Deliver books what a customer owes straight in the server's tables, and Import sends
// rows through a page's own import.
class SettingsLists : public TMasterDataTest {
protected:
    // The base set-up has to run first: the hooks and the product walk below both dereference
    // Global.
    void SetUp() override {
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
        Dir = makeTempDir();
        // Collects the ids in data set order, leaving out products in any other state, so
        // Enabled[0] and Enabled[1] are two different products that the tests can tell apart.
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        for (products->First(); !products->Eof(); products->Next())
            if (Text(products, "State") == u"启用") Enabled << Text(products, "ProductId");
    }

    // An approved wholesale delivery of the known customer, as a bill would leave it.
    // An approved wholesale delivery to the known customer and the open line it books.
    void Deliver(qint64 totalRaw, int daysAgo) {
        // Totals are raw amounts with four decimals, so 5000000 means 500.00. The counter gives
        // each delivery of a test its own serial, PFCK-TEST-1 and then PFCK-TEST-2, and the bill
        // and its open line share that serial.
        const QString serial = u"PFCK-TEST-%1"_s.arg(++m_bills);
        // Dated back from today and not on a fixed day, so a delivery 3 days old stays inside the
        // last 30 days and one 40 days old stays outside, whenever the test runs.
        const QDateTime day(QDate::currentDate().addDays(-daysAgo), QTime(10, 0));
        (*Server)->db().exec(u"INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, "
                             u"PartnerId, DepotId, Total, "
                             "Handler, State) VALUES (?, ?, ?, '批发出库单', ?, ?, ?, ?, ?, '已完成')"_s,
                             {dc::CompanyCode, serial, dc::RootNodeId, day, dm::KnownCustomId,
                              dm::MainDepotId, totalRaw, dc::Admin});
        (*Server)->db().exec(
            u"INSERT INTO IncBalance (CompanyCode, BalanceType, PartnerId, NodeId, IncBillType, "
            "IncSerialNo, IncBillDate, ProductId, IncQuantity, IncTotal, IncRemainTotal) "
            "VALUES (?, '应收账款', ?, ?, '批发出库单', ?, ?, ?, 1, ?, ?)"_s,
            {dc::CompanyCode, dm::KnownCustomId, dc::RootNodeId, serial, day, kvo::server::NoProduct,
             totalRaw, totalRaw});
    }

    // The first row holds the titles and the others are data. Every call writes a workbook of its
    // own, sheet1.xlsx then sheet2.xlsx, so a second import in a test never reads the first one's
    // file.
    TImportResult Import(TFrameBrowseBase* page, const QList<QStringList>& rows) {
        return ImportSheet(page, rows, Dir + u"/sheet%1.xlsx"_s.arg(++m_sheets), Dialogs);
    }

    // Made anew for each test; the import sheets and the samples a test downloads go here.
    QString Dir;
    // Product ids, not codes: tests that fill a sheet turn them into codes through GetProductCode
    // first.
    QStringList Enabled;

private:
    // Deliveries booked so far in this test, used to number the serials.
    int m_bills = 0;
    // Sheets imported so far in this test, used to number the file names.
    int m_sheets = 0;
};

// ------------------------------------------------------------------------------- credit limits

TEST_F(SettingsLists, ACreditLimitStartsAtZeroAndIsSavedOnlyAboveIt) {
    TFormBalanceLimitEdit dialog(nullptr);
    // This customer has no limit yet, so the dialog opens on a row being inserted, with the name
    // already filled in. Saving is offered and deleting is not, as nothing is stored.
    dialog.Open(dm::KnownCustomId);
    TClientDataSet* cds = dialog.Dm()->KeptDataSet();
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(Text(cds, "PartnerName"), dm::KnownCustomName);
    EXPECT_TRUE(Button(&dialog, "ToolButtonSave")->isEnabled());
    EXPECT_FALSE(Button(&dialog, "ToolButtonDelete")->isEnabled());
    // ErrorOf runs the click and hands back the text of the error it raises. The refusal must
    // leave the row as it was, because the test goes on to type a limit into that same row and
    // save again.
    EXPECT_EQ(ErrorOf([&] { dialog.ToolButtonSaveClick(); }), u"信用额度必须大于零"_s);
    EXPECT_EQ(cds->State(), dsInsert) << "the user's row stays in edit";
    cds->FieldByName(u"MaxBalance"_s)->setAsString(u"50000"_s);
    dialog.ToolButtonSaveClick();
    EXPECT_TRUE(dialog.DataChanged());

    // Read back through a second data module, so the 50000 comes from the server and not from the
    // row the dialog still holds.
    TDmBalanceLimit again(nullptr);
    again.OpenKey(dm::KnownCustomId);
    ASSERT_EQ(again.CdsBalanceLimit()->RecordCount(), 1);
    EXPECT_EQ(again.CdsBalanceLimit()->FieldByName(u"MaxBalance"_s)->AsCurrency(), Currency::fromInt(50000));
}

TEST_F(SettingsLists, TheCreditListShowsSalesReceivablesReferenceLimitsAndRedRows) {
    // The two bills separate the figures: sales of the last 30 days count the first alone, 30000,
    // while the amount owed counts both, 30000 + 500 = 30500.
    Deliver(300000000, 3); // 30000.00 within the last 30 days
    Deliver(5000000, 40);  // 500.00 before: only owed
    TDmBalanceLimit limits(nullptr);
    limits.Open(QString());
    TClientDataSet* cds = limits.CdsBalanceLimit();
    cds->Append();
    cds->FieldByName(u"PartnerName"_s)->setAsString(dm::KnownCustomName); // the id comes from the name
    cds->FieldByName(u"MaxBalance"_s)->setAsString(u"30500"_s);
    cds->Post();
    EXPECT_EQ(Text(cds, "PartnerId"), dm::KnownCustomId);
    // Posting above only changed the local data set; this call sends the new limit to the server,
    // where the page opened next finds it.
    limits.SetBalanceLimit(true);

    TFrameBalanceLimitBrowse page(nullptr);
    page.Open();
    TClientDataSet* result = page.CdsResult();
    ASSERT_TRUE(result->Locate(u"PartnerId"_s, dm::KnownCustomId));
    EXPECT_EQ(result->FieldByName(u"SumSales"_s)->AsCurrency(), Currency::fromInt(30000));
    // The daily average is the 30-day sales over 30 days: 30000 / 30 = 1000. Each reference limit
    // below is that average times its days, for example 7 x 1000 = 7000.
    EXPECT_EQ(result->FieldByName(u"AvgSales"_s)->AsCurrency(), Currency::fromInt(1000));
    EXPECT_EQ(result->FieldByName(u"SumBalance"_s)->AsCurrency(), Currency::fromInt(30500));
    const std::pair<const char*, int> references[] = {{"ThreeDayBalance", 3000},
                                                      {"SevenDayBalance", 7000},
                                                      {"FifteenDayBalance", 15000},
                                                      {"ThirtyDayBalance", 30000}};
    for (const auto& [field, value] : references)
        EXPECT_EQ(result->FieldByName(QString::fromUtf8(field))->AsCurrency(), Currency::fromInt(value))
            << field;
    EXPECT_EQ(result->FieldByName(u"ThreeDayBalance"_s)->DisplayLabel(), u"参考设置值|3天额度"_s);

    // Owed exactly the limit: not red; a cent more: red.
    struct Case {
        const char* limit;
        bool red;
    };
    // With 30500 owed, a limit of 30500 is reached but not passed, while 30499.99 is passed by
    // 0.01. The pair pins the comparison as strictly greater.
    for (const Case& c : {Case{"30500", false}, Case{"30499.99", true}}) {
        TFormBalanceLimitEdit dialog(&page);
        dialog.Open(dm::KnownCustomId);
        TClientDataSet* row = dialog.Dm()->KeptDataSet();
        // The customer has a limit by now, so the dialog opens on the stored row, which must be
        // put in edit before its value can change.
        row->Edit();
        row->FieldByName(u"MaxBalance"_s)->setAsString(QString::fromUtf8(c.limit));
        dialog.ToolButtonSaveClick();
        // The page still holds the old limit until it is refreshed. RowIsRed takes no row and
        // judges the current one, so the customer is located again before it is asked.
        page.ToolButtonRefreshClick();
        ASSERT_TRUE(result->Locate(u"PartnerId"_s, dm::KnownCustomId));
        EXPECT_EQ(page.RowIsRed(), c.red) << c.limit;
    }
}

TEST_F(SettingsLists, PaymentTermsShowSevenDaysAtOnceAndCloseWithoutSavingStoresNothing) {
    {
        TFormPartnerPayDaysEdit dialog(nullptr);
        dialog.Open(dm::KnownCustomId);
        TClientDataSet* cds = dialog.Dm()->KeptDataSet();
        // Unlike the credit limit, which waits in insert state for a figure, the default of 7 days
        // is already valid. The row is therefore posted locally, and Save is enabled because it
        // has not reached the server.
        EXPECT_EQ(cds->State(), dsBrowse) << "posted at once";
        EXPECT_EQ(cds->FieldByName(u"PayDays"_s)->AsInteger(), 7);
        EXPECT_EQ(cds->FieldByName(u"PayDays"_s)->DisplayText(), u"7 天"_s);
        EXPECT_TRUE(Button(&dialog, "ToolButtonSave")->isEnabled());
        // Emptied just before closing, so that any question found afterwards was asked by reject
        // itself.
        Questions.clear();
        dialog.reject();
        EXPECT_TRUE(Questions.isEmpty()) << "nothing is being edited";
    }
    // A fresh read by the customer's key shows whether the locally posted row reached the server;
    // it must find none.
    TDmPartnerPayDays stored(nullptr);
    stored.OpenKey(dm::KnownCustomId);
    EXPECT_TRUE(stored.KeptDataSet()->IsEmpty());
}

TEST_F(SettingsLists, NewPicksCustomersNotYetListedAndEachPickOpensItsDialog) {
    TFramePartnerPayDaysBrowse page(nullptr);
    page.Open();
    EXPECT_EQ(page.Dm()->KeptDataSet()->RecordCount(), 0);
    // Two picks in a row, each saved from its dialog; the picker then offers neither again.
    QStringList picked;
    // One handler plays the user for both kinds of dialog. The pointer cast tells the picker
    // apart; the reference cast after it throws if some other dialog turns up, so an unexpected
    // one cannot pass unnoticed.
    Dialogs = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TFormSelectAddressBook*>(&d)) {
            for (int i = 0; i < 2; ++i) {
                // The id is noted before each select. The second pass reads whatever row is
                // current by then, so the two picks give two listed customers only if the
                // selection has moved on from the first.
                picked << picker->CdsResult()->FieldByName(u"AddressBookId"_s)->AsString();
                picker->BitBtnSelectClick();
            }
            return 0;
        }
        auto& edit = dynamic_cast<TFormPartnerPayDaysEdit&>(d);
        edit.ToolButtonSaveClick();
        return 1;
    };
    page.ToolButtonNewClick();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(page.Dm()->KeptDataSet()->RecordCount(), 2);

    // Starts at -1 and becomes 0 once the picker opens. The final check for more than 0 therefore
    // fails both when no picker appears and when it appears empty, where the loop would have
    // checked nothing.
    int offered = -1;
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectAddressBook&>(d);
        offered = 0;
        TClientDataSet* rows = picker.CdsResult();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            ++offered;
            EXPECT_FALSE(picked.contains(rows->FieldByName(u"AddressBookId"_s)->AsString()));
        }
        return 0;
    };
    page.ToolButtonNewClick();
    EXPECT_GT(offered, 0);
}

// ------------------------------------------------------------------------------- markups and ceilings

TEST_F(SettingsLists, NewPicksProductsNotYetListedAndTheDialogOpensANewRow) {
    TFrameProductInPriceBrowse page(nullptr);
    page.Open();
    // The test picks Enabled[0] and later expects Enabled[1] to be on offer still, so one enabled
    // product would not be enough.
    ASSERT_GE(Enabled.size(), 3);
    Dialogs = [&](QDialog& d) {
        if (auto* picker = dynamic_cast<TFormSelectProduct*>(&d)) {
            // The select button takes the current row, so the wanted product is located first;
            // this also shows that it is offered while it has no markup.
            EXPECT_TRUE(picker->CdsResult()->Locate(u"ProductId"_s, Enabled[0]));
            picker->BitBtnSelectClick();
            return 0;
        }
        auto& edit = dynamic_cast<TFormProductInPriceEdit&>(d);
        TClientDataSet* cds = edit.Dm()->KeptDataSet();
        EXPECT_EQ(cds->State(), dsInsert);
        EXPECT_EQ(cds->FieldByName(u"DiffPrice"_s)->AsCurrency(), Currency());
        // A new row starts with a markup of zero, which is refused on saving. The dialog stays
        // usable, and the same row is saved once it holds 50.
        EXPECT_EQ(ErrorOf([&] { edit.ToolButtonSaveClick(); }), u"加价必须大于零"_s);
        cds->FieldByName(u"DiffPrice"_s)->setAsString(u"50"_s);
        edit.ToolButtonSaveClick();
        return 1;
    };
    page.ToolButtonNewClick();
    TClientDataSet* list = page.Dm()->KeptDataSet();
    ASSERT_EQ(list->RecordCount(), 1);
    EXPECT_EQ(Text(list, "ProductId"), Enabled[0]) << "the edited product is current";
    EXPECT_EQ(Text(list, "ProductCode"), Global->DmProduct()->GetProductCode(Enabled[0]));

    // Listed now: the picker no longer offers it.
    bool offered = true;
    // The flag starts as true, so the check at the end fails if the picker never opens. Finding
    // Enabled[1] shows that the picker hides the listed product and not simply everything.
    Dialogs = [&](QDialog& d) {
        auto& picker = dynamic_cast<TFormSelectProduct&>(d);
        offered = picker.CdsResult()->Locate(u"ProductId"_s, Enabled[0]);
        EXPECT_TRUE(picker.CdsResult()->Locate(u"ProductId"_s, Enabled[1]));
        return 0;
    };
    page.ToolButtonNewClick();
    EXPECT_FALSE(offered);
}

TEST_F(SettingsLists, AnImportResolvesCodesAndRefusesAnUnknownOneWithItsRow) {
    TFramePeriodAlertBrowse page(nullptr);
    page.Open();
    TDmProduct* products = Global->DmProduct();
    const QString a = products->GetProductCode(Enabled[0]);
    const QString b = products->GetProductCode(Enabled[1]);
    // The ceiling column is left out, and the refusal names it. The missing title is reported
    // although the row itself carries a known code.
    EXPECT_EQ(Import(&page, {{u"商品编码"_s, u"商品类别"_s}, {a, u"手机"_s}}).Refusal,
              u"导入的数据中欠缺列：库龄上限"_s);

    const QStringList head{u"商品编码"_s, u"商品类别"_s, u"商品品牌"_s, u"库龄上限"_s};
    auto row = [&](const QString& code, const QString& days) {
        return QStringList{code, u"手机"_s, u"华为"_s, days};
    };
    // The bad code sits between two good rows, so the test sees both what becomes of the row
    // before it and which row is named. Rows count from 1 below the titles: NO-SUCH is row 2, the
    // third line of the sheet.
    const TImportResult refused =
        Import(&page, {head, row(a, u"60"_s), row(u"NO-SUCH"_s, u"60"_s), row(b, u"60"_s)});
    EXPECT_EQ(refused.Refusal, u"无法保存当前行，错误: 没有找到商品，错误的商品编码：NO-SUCH（第2行）"_s);
    EXPECT_EQ(refused.Row, 2);
    // Asks the server and not the page, whose own list could be empty while row 1 had been stored.
    TDmPeriodAlert stored(nullptr);
    stored.Open(QString());
    EXPECT_EQ(stored.KeptDataSet()->RecordCount(), 0) << "the rows before it are undone";

    // The same page imports again after the refusal, so nothing of the failed attempt may linger.
    // The two ceilings differ, 60 and 90, so that a value landing on the wrong product would show.
    const TImportResult done = Import(&page, {head, row(a, u"60"_s), row(b, u"90"_s)});
    EXPECT_EQ(done.Refusal, QString());
    TClientDataSet* list = page.Dm()->KeptDataSet();
    ASSERT_EQ(list->RecordCount(), 2);
    ASSERT_TRUE(list->Locate(u"ProductCode"_s, b));
    EXPECT_EQ(list->FieldByName(u"HighPeriod"_s)->AsInteger(), 90);
    EXPECT_EQ(Text(list, "ProductId"), Enabled[1]);
    EXPECT_EQ(Text(list, "ShopProductName"), products->GetShopProductName(Enabled[1]))
        << "the names are the product's, not the sheet's";
}

// The sample the page hands out carries code, type and full name only: taken back as it is, a row
// gets its product's names from the key, and a row left blank is refused for its value.
TEST_F(SettingsLists, TheSamplesTitlesAloneImport) {
    TFrameProductInPriceBrowse page(nullptr);
    page.Open();
    const QString a = Global->DmProduct()->GetProductCode(Enabled[0]);
    const QStringList head{u"商品编码"_s, u"商品类别"_s, u"商品全称"_s, u"加价"_s};
    // A blank cell counts as no markup and meets the same rule as a zero typed in the dialog. The
    // message gives row 1, the first one below the titles.
    const TImportResult blank = Import(&page, {head, {a, u"手机"_s, u"x"_s, QString()}});
    EXPECT_EQ(blank.Refusal, u"无法保存当前行，错误: 加价必须大于零（第1行）"_s);

    // The full name is deliberately a wrong "x" and the sheet has no brand column. The brand
    // checked below can therefore only come from the product the code leads to.
    const TImportResult done = Import(&page, {head, {a, u"手机"_s, u"x"_s, u"50"_s}});
    EXPECT_EQ(done.Refusal, QString());
    TDmProductInPrice stored(nullptr);
    stored.Open(QString());
    ASSERT_EQ(stored.KeptDataSet()->RecordCount(), 1);
    EXPECT_EQ(stored.KeptDataSet()->FieldByName(u"DiffPrice"_s)->AsCurrency(), Currency::fromInt(50));
    EXPECT_EQ(Text(stored.KeptDataSet(), "ProductBrand"), Global->DmProduct()->GetProductBrand(Enabled[0]));
}

TEST_F(SettingsLists, AMarkupIsMaskedForAUserWhoMayNotViewAssessmentPrices) {
    TDmProductInPrice admin(nullptr);
    admin.Open(QString());
    admin.AppendProduct(Enabled[0]);
    admin.KeptDataSet()->FieldByName(u"DiffPrice"_s)->setAsString(u"50"_s);
    admin.KeptDataSet()->Post();
    admin.SetProductInPrice(true);
    // The figure shows in full here, so the star seen below comes from the other user's rights and
    // not from how the field is always displayed.
    EXPECT_EQ(admin.KeptDataSet()->FieldByName(u"DiffPrice"_s)->DisplayText(), u"50.00"_s);

    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    // Built on the shop assistant's session, so it reads and checks rights as that user, while the
    // module above worked as the administrator.
    TDmProductInPrice masked(shop.get());
    masked.Open(QString());
    ASSERT_EQ(masked.KeptDataSet()->RecordCount(), 1);
    EXPECT_EQ(masked.KeptDataSet()->FieldByName(u"DiffPrice"_s)->DisplayText(), u"*"_s);
    // The refusal comes when editing starts, before any value is touched. Only the beginning of
    // the message is compared.
    EXPECT_TRUE(ErrorOf([&] { masked.KeptDataSet()->Edit(); }).startsWith(u"没有考核价的编辑权限"_s));
}

TEST_F(SettingsLists, AMarkupEditedByAUserWhoMayNotViewMarkupsKeepsTheOthers) {
    TDmProductInPrice admin(nullptr);
    admin.Open(QString());
    // Two products with different markups: one will be edited and the other left alone, so the
    // test can tell a lost value from a kept one.
    for (const auto& [id, markup] : {std::pair{Enabled[0], u"50"_s}, std::pair{Enabled[1], u"80"_s}}) {
        admin.AppendProduct(id);
        admin.KeptDataSet()->FieldByName(u"DiffPrice"_s)->setAsString(markup);
        admin.KeptDataSet()->Post();
    }
    admin.SetProductInPrice(true);

    // The shop assistant may edit markups, not view them: the server sends none.
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ? AND "
                         "ModuleName = '考核价'"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                         "CanModify) VALUES (?, ?, '考核价', 0, 1)"_s,
                         {dc::CompanyCode, dc::ShopAssistant});
    // He signs in after his rights were rewritten, so the new session starts with them. By default
    // he may not edit markups at all, as the test before this one shows.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    TDmProductInPrice masked(shop.get());
    masked.Open(QString());
    TClientDataSet* cds = masked.KeptDataSet();
    ASSERT_EQ(cds->RecordCount(), 2);
    for (cds->First(); !cds->Eof(); cds->Next()) {
        // The value is null and not merely hidden behind the star. If saving sent every row back,
        // the null of the untouched product would overwrite its 50 on the server.
        EXPECT_TRUE(cds->FieldByName(u"DiffPrice"_s)->IsNull());
        EXPECT_EQ(cds->FieldByName(u"DiffPrice"_s)->DisplayText(), u"*"_s);
    }
    ASSERT_TRUE(cds->Locate(u"ProductId"_s, Enabled[1]));
    cds->Edit();
    cds->FieldByName(u"DiffPrice"_s)->setAsString(u"90"_s);
    cds->Post();
    masked.SetProductInPrice(true);
    // An empty change log shows that the save was taken over locally and nothing is left to be
    // sent again.
    EXPECT_EQ(cds->ChangeCount(), 0);

    // Only what he changed was written; the markup he never saw is as it was.
    admin.Open(QString());
    // The list was reopened because this module still held the figures from before the other
    // user's edit. Enabled[0] must keep 50, and Enabled[1] must have gone from 80 to 90.
    ASSERT_TRUE(admin.KeptDataSet()->Locate(u"ProductId"_s, Enabled[0]));
    EXPECT_EQ(admin.KeptDataSet()->FieldByName(u"DiffPrice"_s)->AsCurrency(), Currency::fromInt(50));
    ASSERT_TRUE(admin.KeptDataSet()->Locate(u"ProductId"_s, Enabled[1]));
    EXPECT_EQ(admin.KeptDataSet()->FieldByName(u"DiffPrice"_s)->AsCurrency(), Currency::fromInt(90));
}

// ------------------------------------------------------------------------------- safety stock

TEST_F(SettingsLists, SafetyStockHasOneLinePerOrdinaryDepotSavedAndDeletedTogether) {
    // The expected number of lines is counted from the depot list itself, leaving out the system
    // depots, which IsSystemDepot recognises by name.
    int ordinary = 0;
    TClientDataSet* depots = Global->DmDepot()->CdsDepot();
    for (depots->First(); !depots->Eof(); depots->Next())
        if (!TDmDepot::IsSystemDepot(Text(depots, "DepotName"))) ++ordinary;
    // With a single depot, one line per depot could not be told from one line per product.
    ASSERT_GE(ordinary, 2);
    {
        TFormStockAlertEdit dialog(nullptr);
        dialog.Open(Enabled[0]);
        TClientDataSet* lines = dialog.Dm()->CdsStockAlert();
        EXPECT_EQ(lines->RecordCount(), ordinary);
        EXPECT_EQ(lines->FieldByName(u"LowQuantity"_s)->AsInteger(), 1);
        EXPECT_TRUE(Button(&dialog, "ToolButtonSave")->isEnabled()) << "the added lines are unsaved";
        EXPECT_FALSE(Button(&dialog, "ToolButtonDelete")->isEnabled());
        // 10001 is refused on Post and the line stays in edit, which is why 0 can be set next
        // without another Edit. Zero is accepted here, unlike a credit limit or a markup.
        lines->Edit();
        lines->FieldByName(u"LowQuantity"_s)->setAsInteger(10001);
        EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"警戒线 数值太大"_s);
        lines->FieldByName(u"LowQuantity"_s)->setAsInteger(0);
        lines->Post();
        dialog.ToolButtonSaveClick();
        EXPECT_TRUE(Button(&dialog, "ToolButtonDelete")->isEnabled());
    }
    TFrameStockAlertBrowse page(nullptr);
    page.Open();
    // The page is never shown, so isVisible would be false for every button. isVisibleTo asks
    // whether the button would show if the page did, which makes the check mean something.
    EXPECT_FALSE(Button(&page, "ToolButtonDelete")->isVisibleTo(&page));
    {
        // A second dialog on the same product reads the stored lines. Had a depot been missing
        // among them, a line would have been added and counted as a change.
        TFormStockAlertEdit dialog(nullptr);
        dialog.Open(Enabled[0]);
        EXPECT_EQ(dialog.Dm()->CdsStockAlert()->ChangeCount(), 0) << "every depot has its line now";
        // The queued answer confirms the deletion. The click acts on the whole product: the fresh
        // read below finds no line for any depot, not just the current one gone.
        Answers = {QMessageBox::Yes};
        dialog.ToolButtonDeleteClick();
    }
    TDmStockAlert stored(nullptr);
    stored.Open(QString());
    EXPECT_TRUE(stored.CdsStockAlert()->IsEmpty());
}

// A refused 删除 closes the dialog as every edit dialog does, the lines put back.
TEST_F(SettingsLists, SafetyStockDialogClosesOnARefusedDelete) {
    {
        // Saves the default lines first and closes, so that the dialog under test opens on stored
        // lines and has something to delete.
        TFormStockAlertEdit dialog(nullptr);
        dialog.Open(Enabled[0]);
        dialog.ToolButtonSaveClick();
    }
    TFormStockAlertEdit dialog(nullptr);
    dialog.Open(Enabled[0]);
    const int lines = dialog.Dm()->CdsStockAlert()->RecordCount();
    // At least two lines are needed: one is removed behind the dialog's back, and the rest still
    // exist on the server when the deletion is tried.
    ASSERT_GE(lines, 2);
    // Another user deleted one line meanwhile: the server finds no row to delete.
    (*Server)->db().exec(u"DELETE FROM StockAlert WHERE CompanyCode = ? AND ProductId = ? AND DepotId = ?"_s,
                         {dc::CompanyCode, Enabled[0], Text(dialog.Dm()->CdsStockAlert(), "DepotId")});
    // The spy has to be in place before the click, as it records only signals sent after it was
    // made.
    QSignalSpy finished(&dialog, &QDialog::finished);
    Answers = {QMessageBox::Yes};
    EXPECT_FALSE(ErrorOf([&] { dialog.ToolButtonDeleteClick(); }).isEmpty());
    // The dialog must close exactly once and report Rejected, even though an error was raised on
    // the way. The line count then equals the one taken before, including the line the other user
    // deleted, and no change is reported to the caller.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_EQ(dialog.Dm()->CdsStockAlert()->RecordCount(), lines);
    EXPECT_FALSE(dialog.DataChanged());
}

TEST_F(SettingsLists, SafetyStockImportFindsShopDepotAndProductByName) {
    TFrameStockAlertBrowse page(nullptr);
    page.Open();
    const QString code = Global->DmProduct()->GetProductCode(Enabled[0]);
    EXPECT_EQ(
        Import(&page, {{u"商品编码"_s, u"门店"_s, u"警戒线"_s}, {code, dc::RootNodeName, u"5"_s}}).Refusal,
        u"导入的数据中欠缺列：仓库"_s);
    // Shop and depot are given by name and the product by code. The stored line must hold the
    // depot's id, so the names were resolved on import.
    const TImportResult done = Import(&page, {{u"商品编码"_s, u"门店"_s, u"仓库"_s, u"警戒线"_s},
                                              {code, dc::RootNodeName, u"总仓"_s, u"5"_s}});
    EXPECT_EQ(done.Refusal, QString());
    TDmStockAlert stored(nullptr);
    stored.Open(QString());
    ASSERT_EQ(stored.CdsStockAlert()->RecordCount(), 1);
    EXPECT_EQ(Text(stored.CdsStockAlert(), "DepotId"), dm::MainDepotId);
    EXPECT_EQ(stored.CdsStockAlert()->FieldByName(u"LowQuantity"_s)->AsInteger(), 5);
}

// ------------------------------------------------------------------------------- the server's checks

TEST_F(SettingsLists, TheServerRefusesWhatTheClientShouldHaveRefused) {
    // A vendor has no credit limit; a depot of another shop is not the line's.
    TDmBalanceLimit limits(nullptr);
    limits.Open(QString());
    TClientDataSet* cds = limits.CdsBalanceLimit();
    cds->Append();
    // Id and name are written straight into the row, and the local Post accepts the vendor. The
    // refusal therefore comes from the save, where the server finds no wholesale customer with
    // that id.
    cds->FieldByName(u"PartnerId"_s)->setAsString(dm::KnownVendorId);
    cds->FieldByName(u"PartnerName"_s)->setAsString(dm::KnownVendorName);
    cds->FieldByName(u"MaxBalance"_s)->setAsString(u"100"_s);
    cds->Post();
    EXPECT_EQ(ErrorOf([&] { limits.SetBalanceLimit(true); }), u"无法保存数据，错误：没有找到下游批发商"_s);

    TDmStockAlert alerts(nullptr);
    alerts.Open(QString());
    TClientDataSet* lines = alerts.CdsStockAlert();
    lines->Append();
    FillProductNames(*Global, lines, Enabled[0]);
    // Shop and depot both exist but do not belong together: the main depot is paired with the
    // walk-in node. Only a check of the pair can refuse this line.
    lines->FieldByName(u"NodeId"_s)->setAsString(dc::WalkNodeId);
    lines->FieldByName(u"NodeName"_s)->setAsString(dc::WalkNodeName);
    lines->FieldByName(u"DepotId"_s)->setAsString(dm::MainDepotId);
    lines->FieldByName(u"DepotName"_s)->setAsString(u"总仓"_s);
    lines->Post();
    EXPECT_EQ(ErrorOf([&] { alerts.SetStockAlert(true); }), u"无法保存数据，错误：门店没有仓库"_s);

    // These calls go directly to the service with the assistant's login, past any page that might
    // hide the data. Each refusal must name the right that he lacks.
    auto shop = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_TRUE(ErrorOf([&] {
                    shop->RIOErpWeb()->GetBalanceLimitHistory(shop->LoginId(), QString());
                }).contains(u"信用额度"_s));
    EXPECT_TRUE(ErrorOf([&] {
                    shop->RIOErpWeb()->GetLastPurchase(shop->LoginId(), QString());
                }).contains(u"成本价"_s));
}

// ------------------------------------------------------------------------------- samples

TEST_F(SettingsLists, TheSampleListsEveryProductWithTheListedValues) {
    TFrameProductInPriceBrowse page(nullptr);
    page.Open();
    // The page hands out its module as the base type, and the cast is needed to reach
    // AppendProduct and SetProductInPrice. Within this test the variable also hides the namespace
    // alias of the same name.
    TDmProductInPrice* dm = static_cast<TDmProductInPrice*>(page.Dm());
    dm->AppendProduct(Enabled[1]);
    dm->KeptDataSet()->FieldByName(u"DiffPrice"_s)->setAsString(u"75"_s);
    dm->KeptDataSet()->Post();
    dm->SetProductInPrice(true);
    page.ToolButtonRefreshClick();

    const QString chosen = Dir + u"/我的考核价.xls"_s;
    // Stands in for the user at the file dialog and always answers with this name, which differs
    // from the sample's own so that the two can be told apart on disk.
    Files = [&](const TFileRequest&) { return chosen; };
    page.MenuDownloadXLSClick();
    // The sample is written under the name chosen, and nothing under its own.
    const QString sample = chosen;
    ASSERT_TRUE(QFile::exists(sample));
    EXPECT_FALSE(QFile::exists(Dir + u"/考核价.xls"_s));
    const auto book = TSpreadsheetWorkbook::open(sample);
    const TSpreadsheetSheet& sheet = book->sheet(0);
    EXPECT_EQ(sheet.text(1, 1), u"商品编码"_s);
    TDmProduct* products = Global->DmProduct();
    int rows = 0;
    QString markup;
    const QString code = products->GetProductCode(Enabled[1]);
    // Cells count from 1 and row 1 holds the titles, so data starts at row 2 and ends at the first
    // empty code. Column 4 is the markup: filled for the one listed product and empty for every
    // other.
    for (int r = 2; !sheet.text(r, 1).isEmpty(); ++r) {
        ++rows;
        if (sheet.text(r, 1) == code)
            markup = sheet.text(r, 4);
        else
            EXPECT_EQ(sheet.text(r, 4), QString()) << sheet.text(r, 1).toStdString();
    }
    EXPECT_EQ(rows, products->CdsProduct()->RecordCount()) << "every product, disabled ones too";
    // The figure reads as the list shows it.
    EXPECT_EQ(markup, u"75.00"_s);
}

// The safety-stock sample over the demo company's month of bills, which sold some goods out.
class SafetyStockSample : public SettingsLists {
protected:
    // Starts from the usual demo options and adds 30 days of bills, since the test needs both
    // goods in stock and goods sold out.
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = demoServerOptions();
        o.demoHistoryDays = 30;
        return o;
    }
};

// 下载Excel示例文件 lists one row per shop, depot and product that has stock, as the stock records
// hold it, and none that is sold out; a listed 警戒线 is copied into its row.
TEST_F(SafetyStockSample, ListsEveryShopDepotAndProductInStockAndNoneSoldOut) {
    // "shop depot code" per shop, depot and product of the stock records, with their ids.
    struct Combo {
        // The key is what a row of the sheet can be compared by, as the sheet shows names and
        // codes. The ids are kept because the alert lines are stored by id.
        QString key, nodeId, nodeName, depotId, depotName, productId;
    };
    // Sums what remains of all receipts of a product in one depot of one shop. The caller supplies
    // the end of the HAVING clause, so the same query gives the groups in stock and those sold
    // out.
    const auto combos = [&](const QString& having) {
        std::vector<Combo> out;
        kvo::server::Statement st(
            (*Server)->db(),
            u"SELECT n.AddressBookName, d.DepotName, p.ProductCode, i.NodeId, i.DepotId, i.ProductId "
            "FROM StockIn i JOIN AddressBook n ON n.CompanyCode = i.CompanyCode AND n.AddressBookId = "
            "i.NodeId "
            "JOIN Depot d ON d.CompanyCode = i.CompanyCode AND d.DepotId = i.DepotId "
            "JOIN Product p ON p.CompanyCode = i.CompanyCode AND p.ProductId = i.ProductId "
            "WHERE i.CompanyCode = ? GROUP BY i.NodeId, i.DepotId, i.ProductId HAVING SUM(i.InRemainQuantity) "_s +
                having + u" ORDER BY 1, 2, 3"_s);
        st.bind(dc::CompanyCode);
        while (st.next())
            out.push_back({st.text(0) + u' ' + st.text(1) + u' ' + st.text(2), st.text(3), st.text(0),
                           st.text(4), st.text(1), st.text(5)});
        return out;
    };
    // A product counts per depot, so it can be in stock in one and sold out in another; the two
    // conditions put each such group on one side only.
    const std::vector<Combo> inStock = combos(u"> 0"_s), soldOut = combos(u"<= 0"_s);
    ASSERT_FALSE(inStock.empty());
    ASSERT_FALSE(soldOut.empty()) << "the month sold some goods out";
    // A 警戒线 listed for goods in stock and one for goods sold out.
    TDmStockAlert alerts(nullptr);
    alerts.Open(QString());
    TClientDataSet* lines = alerts.CdsStockAlert();
    // The limits differ, 7 in stock and 9 sold out, so a limit copied into the wrong row would
    // show. The second also tests that having a limit does not bring a sold-out product into the
    // sample.
    for (const auto& [combo, low] : {std::pair{inStock.front(), 7}, std::pair{soldOut.front(), 9}}) {
        lines->Append();
        FillProductNames(*Global, lines, combo.productId);
        lines->FieldByName(u"NodeId"_s)->setAsString(combo.nodeId);
        lines->FieldByName(u"NodeName"_s)->setAsString(combo.nodeName);
        lines->FieldByName(u"DepotId"_s)->setAsString(combo.depotId);
        lines->FieldByName(u"DepotName"_s)->setAsString(combo.depotName);
        lines->FieldByName(u"LowQuantity"_s)->setAsInteger(low);
        lines->Post();
    }
    // The lines must be on the server before the page below opens, as that page has its own data
    // module.
    alerts.SetStockAlert(true);

    TFrameStockAlertBrowse page(nullptr);
    page.Open();
    const QString chosen = Dir + u"/安全库存.xls"_s;
    Files = [&](const TFileRequest&) { return chosen; };
    page.MenuDownloadXLSClick();
    const auto book = TSpreadsheetWorkbook::open(chosen);
    const TSpreadsheetSheet& sheet = book->sheet(0);
    // Columns are found by their titles, so the test holds whatever order the sample puts them in.
    std::map<QString, int> column;
    for (int c = 1; !sheet.text(1, c).isEmpty(); ++c)
        column[sheet.text(1, c)] = c;
    // Checked before any lookup, because indexing the map with a missing title would quietly add
    // it with column 0.
    for (const QString& title : {u"门店"_s, u"仓库"_s, u"商品编码"_s, u"警戒线"_s})
        ASSERT_TRUE(column.count(title)) << title.toStdString();
    QStringList listed, expected;
    std::map<QString, QString> lows;
    for (int r = 2; !sheet.text(r, column[u"商品编码"_s]).isEmpty(); ++r) {
        const QString key = sheet.text(r, column[u"门店"_s]) + u' ' + sheet.text(r, column[u"仓库"_s]) +
                            u' ' + sheet.text(r, column[u"商品编码"_s]);
        // The list keeps repeated keys where the map would merge them, so a row written twice
        // makes the comparison with the expected keys fail.
        listed << key;
        lows[key] = sheet.text(r, column[u"警戒线"_s]);
    }
    for (const Combo& c : inStock)
        expected << c.key;
    // Both lists are sorted the same way first, so the rows' order in the sheet does not matter,
    // only which rows there are and how often.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(lows[inStock.front().key], u"7"_s);
    EXPECT_FALSE(listed.contains(soldOut.front().key));
}

// The takings in transit, the value-added service report, the services list and the
// purchase-price rise report against the stand-in server.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/DmGlobal.h"
#include "erp/analyses/FormVirtualProductEdit.h"
#include "erp/analyses/FrameOnwayIncomeCenter.h"
#include "erp/analyses/FrameOnwayIncomeSum.h"
#include "erp/analyses/FrameSuspectPurchase.h"
#include "erp/analyses/FrameVirtualProductBrowse.h"
#include "erp/analyses/FrameVirtualReportCenter.h"
#include "erp/analyses/FrameVirtualReportDetail.h"
#include "erp/analyses/FrameVirtualReportSum.h"
#include "erp/masterdata/DmVirtualProduct.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/Sheets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <QTabWidget>

#include <map>

using namespace kvo::test;

namespace {

// Types into a data-aware edit or a combo box with free text, as a user does.
void Type(QWidget* control, const QString& text) {
    // The focus moves first, so whatever control had it before gets its focus-out event before the
    // new text arrives.
    control->setFocus();
    QWidget* target = control;
    // An editable combo box keeps its text in an inner line edit, which takes the key instead of
    // the combo. A combo box without free text has no line edit, so it must not be passed here.
    if (auto* combo = qobject_cast<QComboBox*>(control)) target = combo->lineEdit();
    // One key press carries the whole string: a line edit inserts the text of the event, not the
    // key, and Key_unknown keeps the press from acting as an editing key or shortcut.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    // sendEvent delivers at once, so the text is in the control when this returns and the event
    // can live on the stack.
    QApplication::sendEvent(target, &press);
}

} // namespace

// Each test writes rows straight into the server's database, opens the real frame over them and
// compares the datasets the frame ends up with. Amounts go in multiplied by 10000 and are read
// back in whole units through Figures, so the expected strings can be checked by hand against the
// seeded numbers.
class AnalysisPages : public TReportsTest {
protected:
    // The tests look up services, depots, shops and suppliers that they never insert, so the
    // server has to start with such data present.
    kvo::server::ServerOptions Options() const override { return demoServerOptions(); }
    // The zeros and colons are not date format letters, so toString copies them as they are and
    // every day is stored as its midnight.
    static QString At(const QDate& Day) { return Day.toString(u"yyyy-MM-dd 00:00:00.000"_s); }
    // The day comes from the server's clock, so seeded rows and server-side date ranges agree on
    // what today is.
    QDate Today() const { return Global->RapidServerTime().date(); }
    // Taking element 0 requires that the node exists in the address book; an unknown id would
    // index an empty list.
    QString NodeName(const QString& Node) {
        return ServerColumn(u"SELECT AddressBookName FROM AddressBook WHERE AddressBookId = ?"_s, {Node})[0];
    }
    // Joins the named fields of the current row with bars, so the caller must have positioned the
    // dataset first.
    static QString Figures(TClientDataSet* Rows, const QStringList& Fields) {
        QStringList out;
        for (const QString& f : Fields) {
            const TField* field = Rows->FieldByName(f);
            // A null becomes an empty part while a zero prints as 0, which lets the tests tell "no
            // such takings" from "takings of nothing".
            out << (field->IsNull() ? QString() : field->AsCurrency().toPlainString());
        }
        return out.join(u'|');
    }
};

// Checks one set of takings grouped two ways: the same three open lines must add up to 180 by shop
// (150 and 30) and by day (130 and 50).
TEST_F(AnalysisPages, TakingsInTransitArePivotedByPayTypePerShopAndPerDay) {
    const QDate day1 = Today().addDays(-2), day2 = Today().addDays(-1);
    struct Line {
        const QString& node;
        const char16_t* serial;
        const char16_t* pay;
        QDate day;
        // What is still under way, in whole units; the insert multiplies it by 10000, so 100 is
        // stored as 1000000.
        qlonglong remain;
    } lines[] = {{dc::RootNodeId, u"RJ-1", u"现金", day1, 100},
                 {dc::RootNodeId, u"RJ-2", u"刷卡", day2, 50},
                 {WalkNodeId, u"RJ-3", u"现金", day1, 30},
                 {WalkNodeId, u"RJ-4", u"微信", day2, 0}}; // booked whole: nowhere
    // Every line gets the same total of 100 and differs only in what remains. RJ-2 must therefore
    // show 50, which proves that the report adds up IncRemainTotal and not IncTotal.
    for (const Line& l : lines)
        (*Server)->db().exec(
            u"INSERT INTO IncomeOnWay (CompanyCode, IncSerialNo, PayType, NodeId, IncBillType, "
            "IncBillDate, IncTotal, IncRemainTotal) VALUES ('10000', ?, ?, ?, '营业款日结单', ?, "
            "?, ?)"_s,
            {QString::fromUtf16(l.serial), QString::fromUtf16(l.pay), l.node, At(l.day),
             qlonglong(100 * 10000), l.remain * 10000});
    TFrameOnwayIncomeCenter centre(nullptr);
    // Open already runs the query and fills the shop page, so that page can be fetched without
    // showing its tab.
    centre.Open();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* byShop = qobject_cast<TFrameOnwayIncomeSum*>(centre.Page(u"TabSheetNode"_s));
    ASSERT_NE(byShop, nullptr);
    TClientDataSet* rows = byShop->CdsResult();
    // Pay types in their order: 刷卡 before 现金.
    EXPECT_EQ(rows->FieldByName(u"PayType0"_s)->DisplayLabel(), u"刷卡"_s);
    EXPECT_EQ(rows->FieldByName(u"PayType1"_s)->DisplayLabel(), u"现金"_s);
    // 微信 occurs only on RJ-4, where nothing remains, so it must not get a column of its own.
    EXPECT_EQ(rows->FindField(u"PayType2"_s), nullptr);
    EXPECT_EQ(rows->FieldByName(u"ItemName"_s)->DisplayLabel(), u"门店"_s);
    const QStringList columns = {u"PayType0"_s, u"PayType1"_s, u"SumPayType"_s};
    ASSERT_TRUE(rows->Locate(u"ItemName"_s, NodeName(dc::RootNodeId)));
    // RJ-2 gives 50 by card and RJ-1 100 in cash, 150 together.
    EXPECT_EQ(Figures(rows, columns), u"50|100|150"_s);
    ASSERT_TRUE(rows->Locate(u"ItemName"_s, NodeName(WalkNodeId)));
    // This shop has no card line at all, so the first part is empty rather than 0.
    EXPECT_EQ(Figures(rows, columns), u"|30|30"_s);

    // The day page is shown before it is fetched, and its rows replace those of the shop page in
    // the variable below.
    centre.ShowTab(u"TabSheetDate"_s);
    auto* byDay = qobject_cast<TFrameOnwayIncomeSum*>(centre.Page(u"TabSheetDate"_s));
    ASSERT_NE(byDay, nullptr);
    rows = byDay->CdsResult();
    EXPECT_EQ(rows->RecordCount(), 2);
    ASSERT_TRUE(rows->Locate(u"ItemName"_s, day1.toString(u"yyyy-MM-dd"_s)));
    // Cash of both shops on the first day: 100 from RJ-1 and 30 from RJ-3.
    EXPECT_EQ(Figures(rows, columns), u"|130|130"_s);
    ASSERT_TRUE(rows->Locate(u"ItemName"_s, day2.toString(u"yyyy-MM-dd"_s)));
    // Only RJ-2 counts on the second day; RJ-4 has the same date but nothing remaining.
    EXPECT_EQ(Figures(rows, columns), u"50||50"_s);

    // Statistics read the detail: refused until it was visited.
    EXPECT_EQ(ErrorOf([&] { centre.ShowTab(u"TabSheetCusom"_s); }), u"请先切换到明细页面，获取明细数据"_s);
    // Visiting the detail creates its page and reads the three lines that still have a remainder.
    centre.ShowTab(u"TabSheetDetail"_s);
    ASSERT_NE(centre.DetailPage(), nullptr);
    EXPECT_EQ(centre.DetailPage()->CdsResult()->RecordCount(), 3);
}

// Four bills over two services cover a sale, a return, an unapproved sale and a service that was
// never returned.
TEST_F(AnalysisPages, ServiceReturnsCountNegativeAndTheSummaryNetsThemPerServiceCode) {
    // The ids come in the order of their codes, so index 0 in the bills below is also the first
    // entry of the map that is keyed by code later on.
    const QStringList services = ServerColumn(
        u"SELECT ProductId FROM VirtualProduct WHERE CompanyCode = '10000' ORDER BY ProductCode LIMIT 2"_s);
    ASSERT_EQ(services.size(), 2);
    struct Bill {
        const char16_t* serial;
        const char16_t* type;
        const char16_t* state;
        // service is an index into the two ids above, and price is in whole units until the insert
        // multiplies it by 10000.
        int service, quantity, price;
    } bills[] = {{u"ZZ-1", u"增值服务销售单", u"已完成", 0, 3, 20},
                 {u"ZZ-2", u"增值服务退货单", u"已完成", 0, 1, 20},
                 {u"ZZ-3", u"增值服务销售单", u"未审核", 0, 5, 20},
                 {u"ZZ-4", u"增值服务销售单", u"已完成", 1, 2, 35}};
    // The head is stored with a total of 0, so the amounts expected below can only come from
    // quantity times price of the lines.
    for (const Bill& b : bills) {
        (*Server)->db().exec(
            u"INSERT INTO VirtualSales (CompanyCode, SerialNo, BillType, BillDate, NodeId, Total, "
            "Handler, State) VALUES ('10000', ?, ?, ?, ?, 0, '张三', ?)"_s,
            {QString::fromUtf16(b.serial), QString::fromUtf16(b.type), At(Today()), dc::RootNodeId,
             QString::fromUtf16(b.state)});
        (*Server)->db().exec(
            u"INSERT INTO VirtualSalesDtl (CompanyCode, SerialNo, ProductId, Quantity, Price) "
            "VALUES ('10000', ?, ?, ?, ?)"_s,
            {QString::fromUtf16(b.serial), services[b.service], b.quantity, qlonglong(b.price) * 10000});
    }
    TFrameVirtualReportCenter centre(nullptr);
    // The lambda runs on the spot and hands over the enabled shops visible to the signed-in user.
    // The dataset has the centre as its parent, which deletes it.
    centre.NodeSelected([&] {
        auto* shops = new TClientDataSet(&centre);
        shops->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                         u"State = '启用'"_s, QString()))
                           .toByteArray());
        return shops;
    }());
    // All bills are dated today, so a range that ends and starts today is enough. The shops have
    // to be chosen before the query.
    centre.InnerQuery(LastDays(0));
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameVirtualReportSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    // The map sorts by service code, so the checks do not depend on the row order of the report.
    std::map<QString, QString> perService;
    TClientDataSet* rows = sum->CdsResult();
    for (rows->First(); !rows->Eof(); rows->Next())
        perService[rows->FieldByName(u"ProductCode"_s)->AsString()] =
            Figures(rows, {u"Quantity"_s, u"Total"_s, u"RtnQuantity"_s, u"RtnTotal"_s, u"SumQuantity"_s,
                           u"SumTotal"_s});
    ASSERT_EQ(perService.size(), 2u);
    // Sold 3 at 20 makes 60, returned 1 at 20 makes 20, leaving 2 and 40. With the unapproved ZZ-3
    // counted, the sales would read 8 and 160.
    EXPECT_EQ(perService.begin()->second, u"3|60|1|20|2|40"_s);
    // A service without returns shows zeros in the return columns, not empty fields.
    EXPECT_EQ(std::next(perService.begin())->second, u"2|70|0|0|2|70"_s);

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameVirtualReportDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    rows = detail->CdsResult();
    EXPECT_EQ(rows->RecordCount(), 3); // the unapproved bill is not listed
    ASSERT_TRUE(rows->Locate(u"SerialNo"_s, u"ZZ-2"_s));
    // The return is stored with quantity 1; the detail turns the sign of both the quantity and the
    // amount.
    EXPECT_EQ(Figures(rows, {u"Quantity"_s, u"Total"_s}), u"-1|-20"_s);
    // The colour belongs to the current row, so this relies on the Locate above having found the
    // return.
    EXPECT_EQ(RowColour(detail), QColor(Qt::magenta));
}

// Runs the import dialog through five refusals and one success, then the edit dialog once. All of
// them work on the one shared service cache, so the record count carries over from step to step.
TEST_F(AnalysisPages, ServicesImportTakesRowsWithoutCodeAsNewServicesAndTheDialogShowsTheServersCode) {
    InstallExcelHooks(*Global);
    const QString dir = makeTempDir();
    TFrameVirtualProductBrowse page(nullptr);
    page.Open();
    TDmVirtualProduct* dm = Global->DmVirtualProduct();
    // The import and the edit dialog write to this same dataset, which is why the test can watch
    // it from outside the page.
    TClientDataSet* cds = dm->CdsVirtualProduct();
    const int count = cds->RecordCount();
    cds->First();
    // A code that surely exists, for the case that repeats one from the cache.
    const QString taken = cds->FieldByName(u"ProductCode"_s)->AsString();
    const QStringList titles{u"服务类别"_s, u"服务品牌"_s, u"服务名称"_s, u"服务编码"_s};
    // The first entry of rows is the title line of the sheet; message is the exact refusal
    // expected.
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString message;
    };
    // Each sheet breaks one rule. Row numbers in the messages count data rows without the title
    // line: in the last two cases the second data row clashes with row 1.
    const Case cases[] = {
        {"a full-name column",
         {QStringList{u"服务类别"_s, u"服务品牌"_s, u"服务名称"_s, u"服务全称"_s},
          {u"宽带"_s, u"电信"_s, u"A"_s, u"电信A"_s}},
         u"导入的数据中不能存在列：服务全称"_s},
        {"no brand",
         {QStringList{u"服务类别"_s, u"服务名称"_s}, {u"宽带"_s, u"A"_s}},
         u"导入的数据中欠缺列：服务品牌"_s},
        {"a code the cache has",
         {titles, {u"宽带"_s, u"电信"_s, u"导入一"_s, taken}},
         u"服务编码不能重复，数据库中已存在相同的记录: "_s + taken},
        {"a code twice",
         {titles, {u"宽带"_s, u"电信"_s, u"导入一"_s, u"T1"_s}, {u"宽带"_s, u"电信"_s, u"导入二"_s, u"T1"_s}},
         u"服务编码不能重复，与第1行重复: T1"_s},
        {"a pair twice",
         {titles, {u"宽带"_s, u"电信"_s, u"导入一"_s, {}}, {u"宽带"_s, u"电信"_s, u"导入一"_s, {}}},
         u"服务品牌+服务名称的组合不能重复，与第1行重复"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteSheet(dir, QString::fromUtf8(c.name) + u".xlsx"_s, c.rows);
        // Starts empty for each case, so a sheet that is accepted by mistake fails the comparison
        // with the message.
        QString refusal;
        // The handler has to be in place before the menu click, because the dialog is handled
        // while the click is still running.
        Dialogs = [&](QDialog& d) {
            // A cast to a reference throws if some other dialog opens, so the wrong dialog cannot
            // pass unnoticed.
            auto& import = dynamic_cast<TFormImportData&>(d);
            import.LoadFile(path);
            // The refusal is caught here, inside the handler, so its text can be kept and the
            // dialog still hands back its own result.
            try {
                import.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
            }
            return import.result();
        };
        page.MenuImportXLSClick();
        EXPECT_EQ(refusal, c.message);
        // A refused sheet adds nothing, not even a first row that would be valid alone, as in the
        // sheet with T1 twice.
        EXPECT_EQ(cds->RecordCount(), count);
    }
    // Two new services, both without a code: no repeat of each other, the server numbers them.
    const QString good = WriteSheet(
        dir, u"good.xlsx"_s,
        {titles, {u"宽带"_s, u"电信"_s, u"导入一"_s, {}}, {u"宽带"_s, u"电信"_s, u"导入二"_s, {}}});
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(good);
        import.ButtonOkClick();
        return import.result();
    };
    // Drops anything collected so far, so the check below speaks for this import only.
    Errors.clear();
    page.MenuImportXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    ASSERT_EQ(cds->RecordCount(), count + 2);
    // The full name is the brand followed by the name: 电信 and 导入一 give 电信导入一.
    ASSERT_TRUE(cds->Locate(u"ShopProductName"_s, u"电信导入一"_s));
    // Copied now, because the next Locate moves the cursor to the other service.
    const QString first = cds->FieldByName(u"ProductCode"_s)->AsString();
    ASSERT_TRUE(cds->Locate(u"ShopProductName"_s, u"电信导入二"_s));
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(cds->FieldByName(u"ProductCode"_s)->AsString(), first);

    // A service saved without a code shows the server's code in the dialog at once; leaving the
    // name shows the full name before the save.
    QString fullName, code;
    // Not a possible count of changes, so the check for 0 fails if the dialog never opened.
    int pending = -1;
    Dialogs = [&](QDialog& d) {
        auto& edit = dynamic_cast<TFormVirtualProductEdit&>(d);
        // Focus changes reach the controls only in an active window, and the steps below depend on
        // them.
        ShowActive(&edit);
        Type(Child<QWidget>(&edit, "DBComboBoxProductType"), u"宽带"_s);
        Type(Child<QWidget>(&edit, "DBComboBoxProductBrand"), u"电信"_s);
        Type(Child<QWidget>(&edit, "DBEditProductName"), u"宽带开户"_s);
        // No price is typed. The move alone matters: it takes the focus from the name, and the
        // full name must be there when it is read on the next line.
        Child<QWidget>(&edit, "DBEditPrice")->setFocus();
        fullName = cds->FieldByName(u"ShopProductName"_s)->AsString();
        edit.ToolButtonSaveClick();
        // Read while the dialog is still open, to prove that the code arrives with the save and
        // not with a later reload.
        code = cds->FieldByName(u"ProductCode"_s)->AsString();
        // Must be 0: the code filled in by the server may not linger in the cache as an unsaved
        // change.
        pending = cds->ChangeCount();
        // Closes the dialog after the save; the values to check have already been copied out.
        edit.reject();
        return edit.result();
    };
    Errors.clear();
    page.ToolButtonNewClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(fullName, u"电信宽带开户"_s);
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(pending, 0);
}

// Purchases are grouped by product, supplier and day, and only a rise from the second newest day
// to the newest one makes a row.
TEST_F(AnalysisPages, PriceRiseComparesTheTwoNewestPurchaseDatesOfEachProductAndSupplier) {
    // d1 lies exactly on the first day of the page's default range, so its purchase is read and
    // then has to be passed over.
    const QDate d1 = Today().addDays(-30), d2 = Today().addDays(-20), d3 = Today().addDays(-2);
    const QString depot =
        ServerColumn(u"SELECT DepotId FROM Depot WHERE NodeId = ? LIMIT 1"_s, {dc::RootNodeId})[0];
    // Any supplier but the usual vendor, so that the same product has two separate price
    // histories.
    const QString other =
        ServerColumn(u"SELECT AddressBookId FROM AddressBook WHERE AddressBookType = '上游供货商' "
                     "AND AddressBookId <> ? LIMIT 1"_s,
                     {Vendor})[0];
    int serial = 0;
    // Books a purchase of the one test part. The counter gives each its own serial number, and the
    // whole quantity is still in stock.
    const auto buy = [&](const QString& partner, const QDate& day, int quantity, int price) {
        (*Server)->db().exec(
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, InBillType, InSerialNo, "
            u"InBillDate, "
            "FirstInBillDate, PartnerId, FirstPartnerId, InQuantity, InRemainQuantity, FirstInPrice, "
            "InPrice, "
            "AppendTime) VALUES ('10000', ?, ?, ?, '采购入库单', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {dc::RootNodeId, depot, PartId, u"CG-%1"_s.arg(++serial), At(day), At(day), partner, partner,
             quantity, quantity, qlonglong(price) * 10000, qlonglong(price) * 10000, At(day)});
    };
    // From the vendor: 5 at 100 and 5 at 110 on d3, 10 at 100 on d2, 10 at 90 on d1 (ignored).
    buy(Vendor, d3, 5, 100);
    // Together with the line before, this makes 10 pieces on d3 at an average of (5 × 100 + 5 ×
    // 110) / 10 = 105.
    buy(Vendor, d3, 5, 110);
    buy(Vendor, d2, 10, 100);
    buy(Vendor, d1, 10, 90);
    // From another supplier the price fell: not listed.
    buy(other, d3, 1, 80);
    // From 90 down to 80; were suppliers mixed, these lines would also shift the vendor's
    // averages.
    buy(other, d2, 1, 90);

    TFrameSuspectPurchase page(nullptr);
    EXPECT_EQ(page.UserFilter(),
              u"(InBillDate >= '"_s + Today().addDays(-30).toString(u"yyyy-M-d"_s) + u"')"_s);
    // The start date is mandatory, even when other conditions are given.
    EXPECT_EQ(ErrorOf([&] { page.InnerQuery(u"(ProductType = '手机')"_s); }), u"查询条件欠缺开始日期"_s);
    EXPECT_EQ(ErrorOf([&] {
                  // 367 days is more than a year even when a leap day falls within it.
                  page.InnerQuery(u"(InBillDate >= '%1')"_s.arg(
                      QDate::currentDate().addDays(-367).toString(u"yyyy-MM-dd"_s)));
              }),
              u"开始日期不能超过一年。"_s);
    page.InnerQuery(page.UserFilter());
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TClientDataSet* rows = page.Page()->CdsResult();
    ASSERT_EQ(rows->RecordCount(), 1);
    rows->First();
    // 105 on d3 against 100 on d2 is a rise of 5. Had d1 been taken as the prior day, the price
    // would read 90 and the rise 15.
    EXPECT_EQ(Figures(rows, {u"ThisQuantity"_s, u"ThisPrice"_s, u"PriorQuantity"_s, u"PriorPrice"_s,
                             u"DiffPrice"_s}),
              u"10|105|10|100|5"_s);
    EXPECT_EQ(rows->FieldByName(u"ThisBillDate"_s)->AsDateTime().date(), d3);
    EXPECT_EQ(rows->FieldByName(u"PriorBillDate"_s)->AsDateTime().date(), d2);
}

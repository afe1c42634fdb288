// The templates of fixed names (the work order's acceptance, the manufacturer's bills and waybill,
// the attendance request) are among the defaults a new company's library starts with, so their
// 打印 works at once: each bill is printed from its own dialog through the print dialog, which
// fetches the template from the company's library and fills it from the bill the server holds,
// every marker filled, dates and money shown as on screen, long texts in rows as tall as they need.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/DmCSFromFactory.h"
#include "aftersales/DmCSToFactory.h"
#include "aftersales/FormCSEdit.h"
#include "aftersales/FormCSFactoryBillEdit.h"
#include "aftersales/FrameCSFromCustomEdit.h"
#include "core/KvoSystemWeb.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "shop/attendance/DmWorkException.h"
#include "shop/attendance/FormWorkExceptionEdit.h"
#include "toolkit/FormPrint.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// SignInToANewCompany writes this address and the phone below into the new company's root node,
// and the acceptance case expects the same two constants beside 门店地址 and 门店电话.
const QString KFreshShopAddr = u"深圳市福田区华强北路1号 赛格广场一楼A01"_s;
const QString KFreshShopTel = u"0755-83210001"_s;
// One constant serves the address book row, the FactoryName put on both bills and the expected 厂家
// cells, so the three cannot drift apart.
const QString KFactoryName = u"华为终端售后服务中心"_s;
// A fault told at length: wider than its cell on the acceptance and on the send bill's line.
const QString KLongFault =
    u"屏幕左上角有一条竖向绿线，摔落后出现；开机偶尔卡在启动画面，充电时机身明显发烫，听筒声音时有时无，客户要求保留全部数据"_s;

// Where a label's value is printed: beside its caption "label：" in the head, or under its title
// in the lines (the first line; the others follow in the rows below).
struct TPrintedCell {
    // Row 0 means the label was not found. The loops over shown and typed labels assert a row
    // above 0 before they trust the position.
    int row = 0, column = 0;
};

// Scans row by row, left to right, and returns the first hit, comparing the whole text of a cell:
// 厂家 matches neither 厂家收费 nor 厂家收费：. If 快递单号： stood in row 3, column 1, the result would be {3,
// 2}; a bare title 工单编号 in row 6, column 2 would give {7, 2}. A label must therefore not occur as
// a whole cell earlier in the sheet than the place meant.
TPrintedCell PrintedCell(const TSpreadsheetSheet& sheet, const QString& label) {
    const TSpreadsheetRange used = sheet.usedRange();
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
            if (sheet.text(r, c) == label + u"："_s) return {r, c + 1};
            if (sheet.text(r, c) == label) return {r + 1, c};
        }
    return {};
}

// Builds the data for the print test through the application's own modules. SignInToANewCompany
// has to run first, because it replaces Global, and the other helpers all work through that
// session. The factory id and order numbers they return feed the later steps: orders go on a send
// bill, then on a return bill, and Printed captures what each dialog prints.
class FixedPrintTemplates : public TAfterSalesTest {
protected:
    // A company registered as a new customer registers, after the server program wrote the
    // platform's templates into its catalogue; its administrator signed in.
    void SignInToANewCompany() {
        WriteDefaultBillPrintStyles((*Server)->downloadDir());
        const QString code = Global->RIOSystemWeb()->RegisterCompany(u"广东"_s, u"深圳"_s, u"华强通讯连锁"_s,
                                                                     Admin, u"管理部"_s, u"hq-pw-2026"_s,
                                                                     u"13900000021"_s, QString(), QString());
        // The company code belongs in the condition: dc::RootNodeId is also used with the
        // fixture's own company, so the id alone does not single out the new company's shop.
        Sql(u"UPDATE AddressBook SET Addr = ?, Tel = ? WHERE CompanyCode = ? AND AddressBookId = ?"_s,
            {KFreshShopAddr, KFreshShopTel, code, dc::RootNodeId});
        // The old module is destroyed before its successor is built. A plain assignment would
        // construct the new one first, and two would exist for a moment.
        Global.reset();
        Global = std::make_unique<TDmGlobal>();
        // A failed ASSERT leaves only this helper, not the test, which is why the caller wraps the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Global->Connect((*Server)->serverIp()));
        Global->Login(code, Admin, u"hq-pw-2026"_s);
    }

    // The manufacturer, a supplier of the company's with its service desk's contact.
    QString AddFactory() {
        // The id is made here rather than read back after saving, so it can be returned directly
        // and used as FactoryId on the bills.
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        TClientDataSet book;
        // The filter 1 = 0 matches no row: the answer supplies the columns only, and the delta
        // sent back holds just the one inserted supplier.
        book.setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"上游供货商"_s,
                                                                       u"1 = 0"_s, QString()))
                         .toByteArray());
        book.Append();
        for (const auto& [field, value] : {std::pair{u"AddressBookId"_s, id},
                                           {u"AddressBookName"_s, KFactoryName},
                                           {u"LinkMan"_s, u"周工"_s},
                                           {u"Mobile"_s, u"13800138123"_s},
                                           {u"Tel"_s, u"400-830-8300"_s},
                                           {u"Fax"_s, u"0755-28780000"_s},
                                           {u"Addr"_s, u"东莞市松山湖园区新城路2号 华为南方工厂3号门"_s},
                                           {u"State"_s, u"启用"_s}})
            book.FieldByName(field)->setAsString(value);
        book.Post();
        Global->RIOErpWeb()->SetAddressBook(Global->LoginId(), u"上游供货商"_s, PackVariant(book.Delta()));
        return id;
    }

    // An accepted device for the manufacturer, approved (待返厂); its work order's number.
    QString AcceptForFactory(const QString& code, const QString& customer, const QString& fault) {
        TDmCSFromCustom dm(Global.get());
        dm.Open(CSWorkOrder, QString());
        TClientDataSet* head = dm.CdsCSFromCustom();
        head->Append();
        Set(head, u"CustomName"_s, customer);
        Set(head, u"CustomTel"_s, u"13912345678"_s);
        Set(head, u"ProductType"_s, u"手机"_s);
        Set(head, u"ProductBrand"_s, u"华为"_s);
        Set(head, u"ProductName"_s, u"Mate 60 Pro"_s);
        Set(head, u"UniqueCode"_s, code);
        // Set as a date, not as text; the acceptance sheet is later expected to show 2025-03-08 in
        // a number cell.
        head->FieldByName(u"BuyDate"_s)->setAsDate(QDate(2025, 3, 8));
        Set(head, u"FaultDiscribe"_s, fault);
        Set(head, u"Guarantee"_s, u"保修"_s);
        // The send bill takes only orders waiting to go to the manufacturer, so this mode and the
        // approval below are both needed before FactoryBill can pick the order.
        Set(head, u"ProcessMode"_s, u"返厂"_s);
        Set(head, u"TestEngineer"_s, Admin);
        Set(head, u"Note"_s, u"机身有划痕"_s);
        const QString serial = dm.SetCSFromCustom(false);
        dm.ApproveCSFromCustom();
        return serial;
    }

    // A manufacturer's bill of the orders, saved and approved; its number.
    template <class TModule>
    QString
    FactoryBill(const QString& factory, const QStringList& orders,
                const std::function<void(TClientDataSet* Head, TClientDataSet* Line, int Index)>& fill) {
        TModule dm(Global.get());
        // Any module other than TDmCSToFactory is opened as a return bill, so a third bill type
        // would need its own branch here.
        dm.Open(std::is_same_v<TModule, TDmCSToFactory> ? CSToFactoryBill : CSFromFactoryBill, QString());
        TClientDataSet* head = dm.CdsHead();
        head->Append();
        // The factory must be on the head before the first AppendOrder, which otherwise refuses
        // with 请先选择厂家名称.
        Set(head, u"FactoryId"_s, factory);
        Set(head, u"FactoryName"_s, KFactoryName);
        // The callback runs once for the head, with a null line and index -1, then once for each
        // order with its line and an index from 0. It must test the line for null before using it.
        fill(head, nullptr, -1);
        for (int i = 0; i < orders.size(); ++i) {
            TDmBill joint(Global.get());
            joint.QueryCSBill(FilterEquals(u"SerialNo"_s, orders[i]));
            dm.AppendOrder(joint.CdsCSBill());
            // AppendOrder is relied on to leave the new line current; it is put into edit state so
            // that the callback can set its fields, then posted before the next order is added.
            dm.CdsLines()->Edit();
            fill(head, dm.CdsLines(), i);
            dm.CdsLines()->Post();
        }
        const QString serial = dm.SetBill(false);
        dm.Approve();
        return serial;
    }

    // What the print dialog opened by Action shows: the template it offers, and that template
    // filled from the bill and saved as the user's "另存为" saves it.
    std::pair<QString, std::unique_ptr<TSpreadsheetWorkbook>> Printed(const std::function<void()>& Action) {
        const QString file = makeTempDir() + u"/打印.xlsx"_s;
        QString offered;
        // Stands in for the user at the print dialog. It notes the offered template, calls
        // FormShow directly to prepare the dialog, then saves through 另存为, whose file request is
        // answered by the Files hook below. Rejected ends the dialog without printing; a dialog of
        // another kind is turned away, leaving the offered name empty.
        Dialogs = [&](QDialog& d) -> int {
            auto* print = qobject_cast<TFormPrint*>(&d);
            if (!print) return QDialog::Rejected;
            offered = print->StyleFileName();
            print->FormShow();
            print->ButtonSaveAsClick();
            return QDialog::Rejected;
        };
        Files = [&](const TFileRequest&) { return file; };
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(ErrorOf(Action), u"<no error>"_s);
        // Both hooks capture locals of this function by reference, so they must be cleared before
        // it returns.
        Dialogs = nullptr;
        Files = nullptr;
        // Without a saved file the workbook is null, and the test stops at ASSERT_TRUE(book)
        // instead of reading from it.
        if (!QFile::exists(file)) return {offered, nullptr};
        return {offered, TSpreadsheetWorkbook::open(file)};
    }

    // The registered administrator signs in under this name, so it is also what the sheets must
    // show as 检测工程师, 员工 and 审核人.
    const QString Admin = u"陈店长"_s;
};

TEST_F(FixedPrintTemplates, ANewCompanyPrintsItsAfterSalesBillsAndAttendanceRequestsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(SignInToANewCompany());
    const QString factory = AddFactory();
    // Only the first order carries the long fault; PrintedCell finds the first line, so that is
    // the row whose height is checked.
    const QString first = AcceptForFactory(u"869012345678901"_s, u"张三"_s, KLongFault);
    const QString second = AcceptForFactory(u"869012345678919"_s, u"李四"_s, u"无法开机"_s);
    const QString sent = FactoryBill<TDmCSToFactory>(
        factory, {first, second}, [](TClientDataSet* head, TClientDataSet* line, int i) {
            if (!line) {
                Set(head, u"FreightCompanyName"_s, u"顺丰速运"_s);
                Set(head, u"FreightSerialNo"_s, u"SF1405332261987"_s);
                Set(head, u"Note"_s, u"到付"_s);
            } else {
                Set(line, u"Remark"_s, i == 0 ? u"附原装充电器"_s : u"裸机"_s);
            }
        });
    EXPECT_EQ(Progress(first), u"待返回"_s);
    // The order of the two bills matters: the return accepts an order only after the send bill of
    // the same factory is approved, which moved it to 待返回. Approving the return moves it on to
    // 待取机.
    const QString returned = FactoryBill<TDmCSFromFactory>(
        factory, {first, second}, [](TClientDataSet*, TClientDataSet* line, int i) {
            if (!line) return;
            // Entered without grouping or fixed decimals, so that the format shows in print: 1350
            // must appear as 1,350.00 and 88.5 as 88.50.
            Set(line, u"FactoryFee"_s, i == 0 ? u"1350"_s : u"88.5"_s);
            // Only the second device gets a new code; the first cell under 新唯一码 is expected to be
            // empty, which also shows that a blank value leaves no marker behind.
            if (i == 1) Set(line, u"NewUniqueCode"_s, u"869012345679990"_s);
        });
    EXPECT_EQ(Progress(second), u"待取机"_s);
    TDmWorkException request(Global.get());
    request.Open(u"考勤申请单"_s, QString());
    TClientDataSet* away = request.CdsWorkException();
    away->Append();
    Set(away, u"WorkExceptionType"_s, u"出差"_s);
    away->FieldByName(u"FromDate"_s)->setAsDate(QDate(2026, 5, 6));
    away->FieldByName(u"ToDate"_s)->setAsDate(QDate(2026, 5, 8));
    Set(away, u"SubmitNote"_s, u"去东莞工厂取回返修机"_s);
    request.SetWorkException(false);
    request.ApproveWorkException(u"同意"_s, u"注意安全"_s);
    const QString requestNo = request.SerialNo();

    // The test never sets BillDate, so the expected date is read from the saved order. Taking
    // today's date instead could fail in a run that crosses midnight.
    TDmCSFromCustom accepted(Global.get());
    accepted.Open(CSWorkOrder, first);
    const QString acceptDate =
        accepted.CdsCSFromCustom()->FieldByName(u"BillDate"_s)->AsDateTime().toString(u"yyyy-MM-dd"_s);
    ASSERT_FALSE(acceptDate.isEmpty());

    // Each case opens a new form on a saved number, so nothing typed earlier lingers in the
    // dialog. A label listed under tall or summed should also be listed under shown or typed,
    // since only those loops assert that it was found.
    const struct {
        QString style;
        std::function<void()> print;
        // Printed beside a caption of the head, or down a column of the lines.
        std::vector<std::pair<QString, QStringList>> shown;
        // Dates and money: numbers the sheet formats, not texts.
        QStringList typed;
        // Long texts that need more than one line.
        QStringList tall;
        // Columns of money summed under the lines.
        QStringList summed;
    } cases[] = {
        {u"售后工单受理.xlt"_s,
         [&] {
             TFormCSEdit form;
             form.Open(CSWorkOrder, first);
             form.FrameCSFromCustomEdit()->SpeedButtonPrintClick();
         },
         {{u"单据编号"_s, {first}},
          {u"受理日期"_s, {acceptDate}},
          {u"门店"_s, {u"总部"_s}},
          {u"顾客姓名"_s, {u"张三"_s}},
          {u"顾客电话"_s, {u"13912345678"_s}},
          {u"商品品牌"_s, {u"华为"_s}},
          {u"商品名称"_s, {u"Mate 60 Pro"_s}},
          {u"唯一码"_s, {u"869012345678901"_s}},
          {u"购买日期"_s, {u"2025-03-08"_s}},
          {u"是否保修"_s, {u"保修"_s}},
          {u"故障描述"_s, {KLongFault}},
          {u"处理方式"_s, {u"返厂"_s}},
          {u"检测工程师"_s, {Admin}},
          {u"受理备注"_s, {u"机身有划痕"_s}},
          {u"门店地址"_s, {KFreshShopAddr}},
          {u"门店电话"_s, {KFreshShopTel}}},
         {u"受理日期"_s, u"购买日期"_s},
         {u"故障描述"_s},
         {}},
        {u"售后返厂单.xlt"_s,
         [&] {
             // FactoryBill put only the factory's id and name on the bill, so the contact and
             // phone cells expected below must come by way of the id from the entry AddFactory
             // saved.
             TFormCSToFactoryEdit form;
             form.Open(CSToFactoryBill, sent);
             form.MenuItemPrintBillClick();
         },
         {{u"单据编号"_s, {sent}},
          {u"厂家"_s, {KFactoryName}},
          {u"仓库联系人"_s, {u"周工"_s}},
          {u"仓库手机"_s, {u"13800138123"_s}},
          {u"电话"_s, {u"400-830-8300"_s}},
          {u"快递公司"_s, {u"顺丰速运"_s}},
          {u"快递单号"_s, {u"SF1405332261987"_s}},
          {u"备注"_s, {u"到付"_s}},
          {u"工单编号"_s, {first, second}},
          {u"唯一码"_s, {u"869012345678901"_s, u"869012345678919"_s}},
          {u"故障描述"_s, {KLongFault, u"无法开机"_s}},
          {u"摘要"_s, {u"附原装充电器"_s, u"裸机"_s}}},
         {u"单据日期"_s},
         {u"故障描述"_s},
         {}},
        {u"售后返厂快递单.xlt"_s,
         [&] {
             TFormCSToFactoryEdit form;
             form.Open(CSToFactoryBill, sent);
             form.MenuItemPrintExpressClick();
         },
         {{u"快递公司"_s, {u"顺丰速运"_s}},
          {u"快递单号"_s, {u"SF1405332261987"_s}},
          {u"门店"_s, {u"总部"_s}},
          {u"厂家"_s, {KFactoryName}},
          {u"仓库联系人"_s, {u"周工"_s}},
          {u"仓库手机"_s, {u"13800138123"_s}},
          {u"地址"_s, {u"东莞市松山湖园区新城路2号 华为南方工厂3号门"_s}}},
         {u"单据日期"_s},
         {},
         {}},
        {u"售后返回单.xlt"_s,
         [&] {
             TFormCSFromFactoryEdit form;
             form.Open(CSFromFactoryBill, returned);
             form.SpeedButtonPrintClick();
         },
         {{u"单据编号"_s, {returned}},
          {u"厂家"_s, {KFactoryName}},
          {u"工单编号"_s, {first, second}},
          {u"顾客姓名"_s, {u"张三"_s, u"李四"_s}},
          {u"新唯一码"_s, {QString(), u"869012345679990"_s}},
          {u"厂家收费"_s, {u"1,350.00"_s, u"88.50"_s}}},
         {u"单据日期"_s, u"厂家收费"_s},
         {},
         {u"厂家收费"_s}},
        {u"考勤申请单.xlt"_s,
         [&] {
             TFormWorkExceptionEdit form(nullptr);
             form.Open(u"考勤申请单"_s, requestNo);
             form.SpeedButtonPrintClick();
         },
         {{u"单据编号"_s, {requestNo}},
          {u"门店"_s, {u"总部"_s}},
          {u"员工"_s, {Admin}},
          {u"申请类别"_s, {u"出差"_s}},
          {u"开始日期"_s, {u"2026-05-06"_s}},
          {u"结束日期"_s, {u"2026-05-08"_s}},
          {u"申请备注"_s, {u"去东莞工厂取回返修机"_s}},
          {u"审批结果"_s, {u"同意"_s}},
          {u"审核人"_s, {Admin}},
          {u"审批备注"_s, {u"注意安全"_s}}},
         {u"开始日期"_s, u"结束日期"_s, u"审核时间"_s},
         {},
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.style.toStdString());
        auto [offered, book] = Printed(k.print);
        EXPECT_EQ(offered, k.style);
        ASSERT_TRUE(book);
        const TSpreadsheetSheet& sheet = book->sheet(0);
        const TSpreadsheetRange used = sheet.usedRange();
        for (int r = used.firstRow; r <= used.lastRow; ++r)
            for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
                const QString t = sheet.text(r, c);
                // An unfilled marker shows as a cell whose whole text stands in angle brackets,
                // and 定义错误! is rejected as well.
                EXPECT_FALSE(t == u"定义错误!" || (t.startsWith(u'<') && t.endsWith(u'>')))
                    << "R" << r << "C" << c << " " << t.toStdString();
            }
        for (const auto& [label, values] : k.shown) {
            const TPrintedCell at = PrintedCell(sheet, label);
            ASSERT_GT(at.row, 0) << label.toStdString();
            // A head caption has one value; a line column has one for each order, read downwards.
            // With the title 工单编号 in row 6, the first order is expected in row 7 and the second in
            // row 8.
            for (int i = 0; i < values.size(); ++i)
                EXPECT_EQ(sheet.text(at.row + i, at.column), values[i]) << label.toStdString() << " " << i;
        }
        for (const QString& label : k.typed) {
            const TPrintedCell at = PrintedCell(sheet, label);
            ASSERT_GT(at.row, 0) << label.toStdString();
            // The text comparison above cannot tell a formatted number from a string that looks
            // the same, so the cell type is checked separately, on the first value only.
            EXPECT_EQ(sheet.cellType(at.row, at.column), TSpreadsheetCellType::Number) << label.toStdString();
        }
        for (const QString& label : k.tall) {
            const TPrintedCell at = PrintedCell(sheet, label);
            // The threshold works out at 33, in the units rowHeight returns.
            EXPECT_GE(sheet.rowHeight(at.row), 2 * 11 * 1.5) << label.toStdString();
        }
        // The total under the lines (after the thin row), in the money format.
        for (const QString& label : k.summed) {
            const TPrintedCell at = PrintedCell(sheet, label);
            int total = at.row;
            // Walks down from the first value to the first cell holding a formula. If there is
            // none, it stops one row past the used range and the checks below fail instead of the
            // loop running on.
            while (total <= used.lastRow && sheet.formula(total, at.column).isEmpty())
                ++total;
            // With the first line in row 8, the second is in row 9, the thin row is 10 and the
            // total is in row 11. The 3 depends on the bill having exactly two orders.
            EXPECT_EQ(total, at.row + 3) << "two lines, the thin row, the total";
            EXPECT_TRUE(sheet.formula(total, at.column).startsWith(u"Sum("_s, Qt::CaseInsensitive))
                << sheet.formula(total, at.column).toStdString();
            // A style without a number format yields an empty string here, so it fails the
            // comparison rather than throwing.
            EXPECT_EQ(book->styles().style(sheet.style(total, at.column)).numberFormat.value_or(QString()),
                      u"#,##0.00"_s);
        }
    }
}

} // namespace

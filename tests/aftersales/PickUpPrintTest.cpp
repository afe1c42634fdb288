// The pick-up's receipt: its default template ("售后工单取机.xlt") is published with the others, so a
// company that never made one prints at once, and it fills from the work order, its repair parts
// and its pay lines without an unknown marker, money as money, a long part name in a tall row.

#include "tests/aftersales/AfterSalesFixture.h"

#include "erp/workspace/DmBill.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/PrintStyles.h"
#include "toolkit/PrintStyleCache.h"

using namespace Qt::StringLiterals;
using namespace kvo::test;

class PickUpPrint : public TAfterSalesTest {};

TEST_F(PickUpPrint, ThePickUpsDefaultTemplateIsPublishedAndFillsFromTheWorkOrder) {
    // The catalogue the server program writes, published to the company as to a new one.
    const QString catalogue = (*Server)->downloadDir();
    WriteDefaultBillPrintStyles(catalogue);
    EXPECT_TRUE(kvo::server::PublishDefaultPrintStyles((*Server)->db(), catalogue, dc::CompanyCode)
                    .contains(u"售后工单取机.xlt"_s));
    const QString file = TPrintStyleCache(*Global).Fetch(u"售后工单取机.xlt"_s, false);

    // A repaired order with a part of a long name, picked up and paid in two ways.
    Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 5}});
    const QString serial = SaveOrder({.code = u"WO-PRINT-0001"_s});
    Approve(serial);
    {
        TDmCSFix fix(Global.get());
        NewFix(fix, serial, u"80"_s);
        AddPart(fix, Part, QString(), u"1234.5"_s, 2);
        fix.SetCSFix(false);
        fix.ApproveCSFix();
    }
    TDmCSToCustom pickUp(Global.get());
    pickUp.Open(dc::RootNodeId, CSWorkOrder, serial);
    TClientDataSet* head = pickUp.CdsCSToCustom();
    head->Append();
    Set(head, u"Handler"_s, u"admin"_s);
    Set(head, u"RealFee"_s, u"2549"_s);
    for (const auto& [type, amount] : {std::pair{u"现金"_s, u"2000"_s}, std::pair{u"刷卡"_s, u"549"_s}}) {
        TClientDataSet* pay = pickUp.CdsCSToCustomPay();
        pay->Append();
        Set(pay, u"PayType"_s, type);
        Set(pay, u"PayTotal"_s, amount);
        pay->Post();
    }
    pickUp.SetCSToCustom(false);

    TDmBill order(Global.get());
    order.QueryCSBill(FilterEquals(u"SerialNo"_s, serial));
    ASSERT_FALSE(order.CdsCSBill()->IsEmpty());
    // The part as a shop names it in full.
    Sql(u"UPDATE Product SET ShopProductName = ? WHERE CompanyCode = ? AND ProductId = ?"_s,
        {u"原装屏幕总成 含前框 听筒 光线感应排线 适用于华为 Mate 60 Pro 雅川青 官方维修备件"_s,
         dc::CompanyCode, PartId});
    TDmCSFix parts(Global.get());
    parts.Open(dc::RootNodeId, serial);
    ASSERT_EQ(parts.CdsCSFixDtl()->RecordCount(), 1);

    TExcelPrint print;
    print.setStyleFileName(file);
    print.setMasterDataset(order.CdsCSBill());
    print.AddDetailDataset(u"明细"_s, parts.CdsCSFixDtl());
    print.AddDetailDataset(u"支付"_s, pickUp.CdsCSToCustomPay());
    print.Generate();
    TSpreadsheetSheet& sheet = print.Workbook()->sheet(0);
    const TSpreadsheetRange used = sheet.usedRange();
    QString text;
    int partRow = 0, totalRow = 0, totalColumn = 0;
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
            const QString t = sheet.text(r, c);
            text += t + u'|';
            EXPECT_NE(t, u"定义错误!"_s) << "R" << r << "C" << c;
            if (t.startsWith(u"原装屏幕总成"_s)) partRow = r;
            if (partRow && !totalRow && sheet.formula(r, c).startsWith(u"Sum("_s, Qt::CaseInsensitive) &&
                sheet.text(partRow - 1, c) == u"金额")
                totalRow = r, totalColumn = c;
        }
    for (const QString& shown : {serial, u"张三"_s, u"13912345678"_s, u"现金"_s, u"刷卡"_s, u"admin"_s})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " in " << text.toStdString();
    ASSERT_GT(partRow, 0);
    EXPECT_GE(sheet.rowHeight(partRow), 2 * 11 * 1.5) << "a long name gets the rows it needs";
    ASSERT_GT(totalRow, 0);
    EXPECT_EQ(
        print.Workbook()->styles().style(sheet.style(totalRow, totalColumn)).numberFormat.value_or(QString()),
        u"#,##0.00"_s);
}

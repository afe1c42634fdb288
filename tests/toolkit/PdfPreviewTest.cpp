// A bill printed through the platform's default template: filled, turned into PDF by LibreOffice,
// shown in the preview and printed three times. With KVO_PREVIEW_SCREENSHOT set, the preview is
// also saved as a picture (run it under Xvfb to see the real window).

#include "toolkit/PdfPreview.h"

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/OfficeConvert.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Bill {
    TClientDataSet master, lines;
    Bill() {
        const char* head[][2] = {{"SerialNo", "单据编号"}, {"BillDate", "单据日期"}, {"BillType", "单据类别"},
                                 {"NodeName", "门店"},     {"DepotName", "仓库"},    {"Handler", "经手人"},
                                 {"Note", "备注"}};
        for (auto& h : head)
            master.FieldDefs()->Add(QString::fromLatin1(h[0]),
                                    h[0] == std::string("BillDate") ? ftDate : ftString, 60);
        master.CreateDataSet();
        for (auto& h : head)
            master.FieldByName(QString::fromLatin1(h[0]))->setDisplayLabel(QString::fromUtf8(h[1]));
        master.Append();
        const char* values[] = {"CG20240501-0003", nullptr, "采购入库单",      "总部",
                                "总部主仓",        "张敏",  "首批到货，含赠品"};
        for (int i = 0; i < 7; ++i)
            if (values[i]) master.Fields()->Fields(i)->setAsString(QString::fromUtf8(values[i]));
        master.FieldByName(u"BillDate"_s)->setAsDate(QDate(2024, 5, 1));
        master.Post();
        const char* cols[][2] = {{"ProductCode", "商品编码"}, {"ProductName", "商品名称"},
                                 {"UniqueCode", "唯一码"},    {"Quantity", "数量"},
                                 {"Price", "单价"},           {"Total", "金额"}};
        for (int i = 0; i < 6; ++i)
            lines.FieldDefs()->Add(QString::fromLatin1(cols[i][0]),
                                   i == 3  ? ftInteger
                                   : i > 3 ? ftCurrency
                                           : ftString,
                                   60);
        lines.CreateDataSet();
        for (auto& c : cols)
            lines.FieldByName(QString::fromLatin1(c[0]))->setDisplayLabel(QString::fromUtf8(c[1]));
        const char* names[] = {"华为 Mate 60 Pro 12+512G 雅川青", "小米 14 16+1T 白色",
                               "荣耀 Magic6 12+256G 绒黑色"};
        for (int k = 0; k < 3; ++k) {
            lines.Append();
            lines.FieldByName(u"ProductCode"_s)->setAsString(u"0010%1"_s.arg(k + 1));
            lines.FieldByName(u"ProductName"_s)->setAsString(QString::fromUtf8(names[k]));
            lines.FieldByName(u"UniqueCode"_s)->setAsString(u"8630712045%1"_s.arg(10233 + k * 7));
            lines.FieldByName(u"Quantity"_s)->setAsInteger(1);
            lines.FieldByName(u"Price"_s)->setAsFloat(5999 - k * 1000);
            lines.FieldByName(u"Total"_s)->setAsFloat(5999 - k * 1000);
            lines.Post();
        }
    }
};

TEST(PdfPreview, FilledBillTemplateIsPreviewedAndPrintedPerCopy) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString dir = kvo::test::makeTempDir();
    WriteDefaultBillPrintStyles(dir);
    Bill bill;
    TExcelPrint print;
    print.setStyleFileName(dir + u"/采购入库单.xlt"_s);
    print.setMasterDataset(&bill.master);
    print.AddDetailDataset(u"明细"_s, &bill.lines);
    print.Generate();
    const QString pdf = dir + u"/preview.pdf"_s;
    print.ExportPdf(pdf);

    TPdfPreview preview;
    preview.Load(pdf);
    EXPECT_EQ(preview.PageCount(), 1);
    const QString shown = preview.Document()->getAllText(0).text();
    for (const char* s : {"2024-05-01", "总部主仓", "张敏", "14997"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(s))) << s << " in " << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"定义错误"_s)) << shown.toStdString();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir + u"/printed.pdf"_s);
    TPdfPreview::PrintPdf(pdf, printer, 3);
    EXPECT_EQ(TPdfPreview::PdfPageCount(dir + u"/printed.pdf"_s), 3);
    TPdfPreview other;
    EXPECT_THROW(other.Load(dir + u"/missing.pdf"_s), EKvoError);

    const QString shot = qEnvironmentVariable("KVO_PREVIEW_SCREENSHOT");
    if (!shot.isEmpty()) {
        preview.resize(1100, 800);
        preview.setWindowTitle(u"打印及预览"_s);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        QTest::qWait(500);
        EXPECT_TRUE(preview.grab().save(shot));
    }
}

} // namespace

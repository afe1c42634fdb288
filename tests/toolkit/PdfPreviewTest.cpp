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
#include "tests/toolkit/PrintFixture.h"

#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(PdfPreview, FilledBillTemplateIsPreviewedAndPrintedPerCopy) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString dir = kvo::test::makeTempDir();
    WriteDefaultBillPrintStyles(dir);
    kvo::test::PrintBill bill;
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

// The print templates the company starts with are filled from the bills' own data sets: every
// marker of a default template names a label its bill's head or lines carry, so no default
// template prints "定义错误!". A bill without one gets a template built from what it shows.

#include "tests/erp/workspace/StockFixture.h"

#include "erp/finance/DmPayment.h"
#include "erp/finance/DmVirtualSales.h"
#include "erp/retail/DmMove.h"
#include "erp/retail/DmRetail.h"
#include "erp/retail/DmShift.h"
#include "erp/workspace/DmInOut.h"
#include "erp/workspace/DmPaidBillModule.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/DefaultPrintStyles.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PrintStyleCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The module that prints a bill type. A new bill's empty data sets are enough: a marker fails on
// a label, not on a value.
std::unique_ptr<TDmBillModule> ModuleFor(const QString& type, QObject* owner) {
    if (type == u"收款单" || type == u"付款单") return std::make_unique<TDmPayment>(owner);
    if (type == u"内部转仓单") return std::make_unique<TDmShift>(owner);
    if (type == u"外部调拨单") return std::make_unique<TDmMove>(owner);
    if (type.startsWith(u"零售")) return std::make_unique<TDmRetail>(owner);
    if (type.startsWith(u"增值服务")) return std::make_unique<TDmVirtualSales>(owner);
    return std::make_unique<TDmInOut>(owner);
}

// Every cell of the filled sheet that says the template asked for a label nobody has.
QStringList DefinitionErrors(TSpreadsheetSheet& sheet) {
    QStringList out;
    const TSpreadsheetRange used = sheet.usedRange();
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c)
            if (sheet.text(r, c) == u"定义错误!") out.append(u"R%1C%2"_s.arg(r).arg(c));
    return out;
}

class BuiltPrintStyle : public kvo::test::TStockTest {};

TEST_F(BuiltPrintStyle, EveryMarkerOfEveryDefaultTemplateNamesALabelOfItsBill) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto styles = DefaultBillPrintStyles();
    ASSERT_FALSE(styles.isEmpty());
    for (const auto& [name, data] : styles) {
        SCOPED_TRACE(name.toStdString());
        const QString type = name.chopped(4);
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        std::unique_ptr<TDmBillModule> bill = ModuleFor(type, Global.get());
        bill->Open(type, QString());
        ASSERT_TRUE(bill->CdsHead()->Active());
        ASSERT_TRUE(bill->CdsLines()->Active());
        TExcelPrint print;
        print.setStyleFileName(path);
        print.setMasterDataset(bill->CdsHead());
        print.AddDetailDataset(u"明细"_s, bill->CdsLines());
        if (auto* paid = dynamic_cast<TDmPaidBillModule*>(bill.get())) {
            ASSERT_TRUE(paid->CdsPay()->Active());
            print.AddDetailDataset(u"支付"_s, paid->CdsPay());
        }
        print.Generate();
        EXPECT_EQ(DefinitionErrors(print.Workbook()->sheet(0)), QStringList());
    }
}

// A purchase's lines show more than six columns; the amount, last of them, is still printed and
// summed, every marker fills, and a template already there is replaced only when the user says so.
TEST_F(BuiltPrintStyle, ABillPrintsThroughATemplateMadeFromItsOwnDataSets) {
    const QString serial = Receive(kvo::test::MainDepotId, u"总仓"_s, {{Part, QString(), 3}});
    TDmInOut dm(Global.get());
    dm.Open(u"采购入库单"_s, serial);
    TFormPrint print(nullptr, Global.get());
    print.setStyleFileName(u"自建测试单.xlt"_s);
    print.setMasterDataset(dm.CdsHead());
    print.AddDetailDataset(u"明细"_s, dm.CdsLines());
    print.FormShow();
    const QString file = TPrintStyleCache(*Global).CacheFile(u"自建测试单.xlt"_s);
    QFile::remove(file);
    print.CreateStylesFromDatasets();
    ASSERT_TRUE(QFile::exists(file));

    TExcelPrint fill;
    fill.setStyleFileName(file);
    fill.setMasterDataset(dm.CdsHead());
    fill.AddDetailDataset(u"明细"_s, dm.CdsLines());
    fill.Generate();
    TSpreadsheetSheet& sheet = fill.Workbook()->sheet(0);
    EXPECT_EQ(DefinitionErrors(sheet), QStringList());
    bool amountShown = false, summed = false, serialShown = false;
    const TSpreadsheetRange used = sheet.usedRange();
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
            amountShown = amountShown || sheet.text(r, c) == u"金额";
            serialShown = serialShown || sheet.text(r, c) == serial;
            summed = summed || sheet.formula(r, c).startsWith(u"Sum("_s, Qt::CaseInsensitive);
        }
    EXPECT_TRUE(amountShown);
    EXPECT_TRUE(summed);
    EXPECT_TRUE(serialShown);

    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Answers = {QMessageBox::No};
    EXPECT_THROW(print.CreateStylesFromDatasets(), EAbort);
    EXPECT_EQ(Questions.value(0), u"样式文件 自建测试单.xlt 已经存在，是否要覆盖 ?"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    QFile::remove(file);
}

} // namespace

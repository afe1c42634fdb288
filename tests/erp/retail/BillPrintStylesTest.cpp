// The print templates the company starts with are filled from the bills' own data sets: every
// marker of a default template names a label its bill's head or lines carry, so no default
// template prints "定义错误!". A bill without one gets a template built from what it shows.

#include "tests/erp/retail/TillFixture.h"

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
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "server/PrintStyles.h"
#include "tests/support/PdfText.h"
#include "toolkit/FormPrint.h"
#include "toolkit/PrintStyleCache.h"

#include <QFile>
#include <QMap>
#include <QPdfDocument>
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
        // The after-sales and attendance templates are filled from their own bills by the
        // after-sales tests.
        if (type.startsWith(u"售后"_s) || type == u"考勤申请单") continue;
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

// A bill's lines as its data sets carry them (labels and display formats), for printing.
std::unique_ptr<TClientDataSet> PrintedLines(bool WithCode) {
    auto lines = std::make_unique<TClientDataSet>();
    lines->FieldDefs()->Add(u"ProductCode"_s, ftWideString, 30);
    lines->FieldDefs()->Add(u"ShopProductName"_s, ftWideString, 100);
    lines->FieldDefs()->Add(u"UniqueCode"_s, ftWideString, 30);
    lines->FieldDefs()->Add(u"Quantity"_s, ftInteger);
    lines->FieldDefs()->Add(u"Price"_s, ftBCD, 4)->setPrecision(19);
    lines->FieldDefs()->Add(u"Total"_s, ftCurrency);
    lines->CreateDataSet();
    for (const auto& [field, label] : {std::pair{u"ProductCode"_s, u"商品编码"_s},
                                       {u"ShopProductName"_s, u"商品全称"_s},
                                       {u"UniqueCode"_s, u"唯一码"_s},
                                       {u"Quantity"_s, u"数量"_s},
                                       {u"Price"_s, u"单价"_s},
                                       {u"Total"_s, u"金额"_s}})
        lines->FieldByName(field)->setDisplayLabel(label);
    lines->FieldByName(u"Quantity"_s)->setDisplayFormat(u"###,###,###,##0"_s);
    for (const char16_t* money : {u"Price", u"Total"})
        lines->FieldByName(QString::fromUtf16(money))->setDisplayFormat(u"###,###,###,##0.00"_s);
    const struct {
        const char16_t *code, *name, *unique;
        int quantity;
        const char16_t* price;
    } rows[] = {{u"6902345000704",
                 u"华为 HUAWEI Mate 60 Pro 12GB+512GB 雅川青 全网通5G手机 官方标配 含原装充电器与保护壳",
                 u"861234567890123", 2, u"2596"},
                {u"6902345000711", u"充电器", u"", 1, u"0"}};
    for (const auto& r : rows) {
        lines->Append();
        lines->FieldByName(u"ProductCode"_s)->setAsString(QString::fromUtf16(r.code));
        lines->FieldByName(u"ShopProductName"_s)->setAsString(QString::fromUtf16(r.name));
        if (WithCode) lines->FieldByName(u"UniqueCode"_s)->setAsString(QString::fromUtf16(r.unique));
        lines->FieldByName(u"Quantity"_s)->setAsInteger(r.quantity);
        lines->FieldByName(u"Price"_s)->setAsString(QString::fromUtf16(r.price));
        lines->FieldByName(u"Total"_s)
            ->setAsCurrency(Currency::fromString(QString::fromUtf16(r.price)).value_or(Currency()) *
                            Currency::fromInt(r.quantity));
        lines->Post();
    }
    return lines;
}

// A sale and a shop transfer printed through the company's default templates, as the print dialog
// fills them from the bills' data sets, previews them and saves them. The lines of several products
// and the head are laid out as LibreOffice prints them: a text it prints on one line (a phone's
// full name, the bill's number) in a row of one line, a name it wraps in a row of its lines; on A4.
class PrintedBill : public kvo::test::TTillTest {
protected:
    void SetUp() override {
        TTillTest::SetUp();
        // The company's library as the server program's first start fills it.
        ASSERT_TRUE(m_dir.isValid());
        const QString catalogue = m_dir.filePath(u"download"_s);
        WriteDefaultBillPrintStyles(catalogue);
        kvo::server::PublishDefaultPrintStyles((*Server)->db(), catalogue,
                                               kvo::server::demo_company::CompanyCode);
    }
    QString CodeOf(const QString& fullName) {
        return (*Server)
            ->db()
            .scalar(u"SELECT ProductCode FROM Product WHERE CompanyCode = ? AND ShopProductName = ?"_s,
                    {kvo::server::demo_company::CompanyCode, fullName})
            .toString();
    }
    // The filled template as the dialog previews it (PDF) and saves it (workbook).
    struct TOutput {
        QString pdf, workbook;
    };
    TOutput Print(const QString& style, TClientDataSet* head,
                  const QList<QPair<QString, TClientDataSet*>>& details) {
        TFormPrint print(nullptr, Global.get());
        print.setStyleFileName(style);
        print.setExcelOnly(true);
        print.setMasterDataset(head);
        for (const auto& [name, data] : details)
            print.AddDetailDataset(name, data);
        print.FormShow();
        print.BitBtnExportClick();
        TOutput out{m_dir.filePath(style + u".pdf"_s), m_dir.filePath(style + u".xlsx"_s)};
        EXPECT_TRUE(QFile::copy(print.PreviewPdf(), out.pdf));
        Files = [&](const TFileRequest&) { return out.workbook; };
        print.ButtonSaveAsClick();
        Files = nullptr;
        return out;
    }
    QTemporaryDir m_dir;
};

// The rows of the sheet that hold the text.
QList<int> RowsOf(TSpreadsheetSheet& sheet, const QString& text) {
    QList<int> rows;
    const TSpreadsheetRange used = sheet.usedRange();
    for (int r = used.firstRow; r <= used.lastRow; ++r)
        for (int c = used.firstColumn; c <= used.lastColumn; ++c)
            if (sheet.text(r, c) == text) rows.append(r);
    return rows;
}

TEST_F(PrintedBill, ASaleAndATransferPrintOnA4InRowsAsTallAsTheLinesLibreOfficePrints) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    ASSERT_TRUE(m_dir.isValid());
    const QString phoneName = u"苹果iPhone 15 Pro黑色钛金属(512G)"_s;
    const QString caseName = u"苹果iPhone 15 Pro MagSafe硅胶保护壳风暴蓝"_s;
    const QString phone = CodeOf(phoneName), pouch = CodeOf(caseName);
    ASSERT_FALSE(phone.isEmpty());
    ASSERT_FALSE(pouch.isEmpty());
    Receive(kvo::test::MainDepotId, u"总仓"_s,
            {{phone, u"866100000000011"_s},
             {phone, u"866100000000012"_s},
             {phone, u"866100000000013"_s},
             {pouch, QString(), 5},
             {Part, QString(), 5}});

    NewBill();
    AddLine(phone, u"866100000000011"_s, u"8999"_s);
    AddLine(pouch, QString(), u"399"_s);
    AddLine(Part, QString(), u"149"_s, 2);
    AddPay(u"现金"_s, u"9696"_s);
    Dm->SetRetail(false);
    Dm->ApproveRetail();
    const QString sale = Dm->SerialNo();

    TDmMove move(Global.get());
    move.Open(u"外部调拨单"_s, QString());
    TClientDataSet* head = move.CdsMove();
    head->Append();
    kvo::test::Set(head, u"FromDepotId"_s, kvo::test::MainDepotId);
    kvo::test::Set(head, u"FromDepotName"_s, u"总仓"_s);
    kvo::test::Set(head, u"ToNodeId"_s, kvo::server::demo_company::WalkNodeId);
    kvo::test::Set(head, u"ToNodeName"_s, kvo::server::demo_company::WalkNodeName);
    TClientDataSet* lines = move.CdsMoveDtl();
    for (const QString& code : {u"866100000000012"_s, u"866100000000013"_s}) {
        lines->Append();
        kvo::test::Set(lines, u"ProductCode"_s, phone);
        kvo::test::Set(lines, u"UniqueCode"_s, code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(1);
        lines->Post();
    }
    lines->Append();
    kvo::test::Set(lines, u"ProductCode"_s, Part);
    lines->FieldByName(u"Quantity"_s)->setAsInteger(3);
    lines->Post();
    move.SetMove(false);
    const QString transfer = kvo::test::Text(head, u"SerialNo"_s);
    ASSERT_FALSE(transfer.isEmpty());

    const double oneLine = TExcelStyle::OneLineRowHeight();
    const double twoLines = 2 * TExcelStyle::LineHeight() + 2;
    struct Case {
        const char* what;
        QString text;
        int lines, rows;
    };
    const struct {
        QString style;
        TClientDataSet* head;
        QList<QPair<QString, TClientDataSet*>> details;
        std::vector<Case> cases;
    } bills[] = {
        {u"零售出库单.xlt"_s,
         Dm->CdsRetail(),
         {{u"明细"_s, Dm->CdsRetailDtl()}, {u"支付"_s, Dm->CdsRetailPay()}},
         {{"the number, first of the head", sale, 1, 1},
          {"a phone's name", phoneName, 1, 1},
          {"a name longer than its column", caseName, 2, 1}}},
        {u"外部调拨单.xlt"_s,
         head,
         {{u"明细"_s, lines}},
         {{"the number, first of the head", transfer, 1, 1},
          {"a phone's name on two lines of the bill", phoneName, 1, 2}}},
    };
    for (const auto& bill : bills) {
        SCOPED_TRACE(bill.style.toStdString());
        const TOutput out = Print(bill.style, bill.head, bill.details);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out.pdf), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 1);
        // A4: 210 × 297 mm.
        EXPECT_NEAR(pdf.pagePointSize(0).width(), 595.3, 1.0);
        EXPECT_NEAR(pdf.pagePointSize(0).height(), 841.9, 1.0);
        const auto book = TSpreadsheetWorkbook::open(out.workbook);
        TSpreadsheetSheet& sheet = book->sheet(0);
        for (const Case& k : bill.cases) {
            SCOPED_TRACE(k.what);
            const QList<int> rows = RowsOf(sheet, k.text);
            ASSERT_EQ(rows.size(), k.rows);
            EXPECT_EQ(kvo::test::PrintedLines(pdf, k.text), QList<int>(k.rows, k.lines));
            for (const int r : rows)
                EXPECT_DOUBLE_EQ(sheet.rowHeight(r), k.lines == 1 ? oneLine : twoLines) << "row " << r;
        }
    }
}

// The default purchase and receipt print legibly: a long product name wraps in a row as tall as
// it needs, a product code stays on one line, and amounts and their totals print as money, as
// LibreOffice shows them.
TEST(DefaultPrintStyle, APurchaseAndAReceiptPrintLongNamesInTallRowsAndMoneyAsMoney) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QMap<QString, QByteArray> styles;
    for (const auto& [name, data] : DefaultBillPrintStyles())
        styles.insert(name, data);
    for (const QString& type : {u"采购入库单"_s, u"零售出库单"_s}) {
        SCOPED_TRACE(type.toStdString());
        const QString path = dir.filePath(type + u".xlt"_s);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(styles.value(type + u".xlt"_s));
        f.close();
        auto lines = PrintedLines(true);
        TClientDataSet head;
        head.FieldDefs()->Add(u"SerialNo"_s, ftWideString, 30);
        head.FieldDefs()->Add(u"Total"_s, ftCurrency);
        head.FieldDefs()->Add(u"Note"_s, ftWideString, 300);
        head.CreateDataSet();
        head.FieldByName(u"Note"_s)->setDisplayLabel(u"备注"_s);
        head.FieldByName(u"SerialNo"_s)->setDisplayLabel(u"单据编号"_s);
        head.FieldByName(u"Total"_s)->setDisplayLabel(u"金额"_s);
        head.FieldByName(u"Total"_s)->setDisplayFormat(u"###,###,###,##0.00"_s);
        head.Append();
        head.FieldByName(u"SerialNo"_s)->setAsString(u"CGRK-0001"_s);
        head.FieldByName(u"Total"_s)->setAsCurrency(Currency::fromInt(5192));
        const QString note = QString(60, QChar(0x8BF7)); // a note of sixty characters
        head.FieldByName(u"Note"_s)->setAsString(note);
        head.Post();
        TExcelPrint print;
        print.setStyleFileName(path);
        print.setMasterDataset(&head);
        print.AddDetailDataset(u"明细"_s, lines.get());
        print.AddDetailDataset(u"支付"_s, lines.get());
        print.Generate();
        TSpreadsheetSheet& sheet = print.Workbook()->sheet(0);
        int first = 0, nameColumn = 0, codeColumn = 0, totalColumn = 0;
        const TSpreadsheetRange used = sheet.usedRange();
        for (int r = used.firstRow; r <= used.lastRow && !first; ++r)
            for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
                const QString t = sheet.text(r, c);
                if (t.startsWith(u"华为 HUAWEI"_s)) first = r, nameColumn = c;
            }
        ASSERT_GT(first, 0);
        for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
            if (sheet.text(first, c) == u"6902345000704") codeColumn = c;
            if (sheet.text(first - 1, c) == u"金额") totalColumn = c;
        }
        ASSERT_GT(totalColumn, 0);
        // The long name's row as tall as two lines at least; the short one's as one (of CJK text).
        EXPECT_GE(sheet.rowHeight(first), 2 * 11 * 1.5) << sheet.rowHeight(first);
        EXPECT_DOUBLE_EQ(sheet.rowHeight(first + 1), TExcelStyle::OneLineRowHeight());
        EXPECT_GT(TExcelStyle::TextWidth(sheet.text(first, nameColumn)), sheet.columnWidth(nameColumn));
        if (codeColumn > 0) {
            EXPECT_GE(sheet.columnWidth(codeColumn), TExcelStyle::TextWidth(u"6902345000704"_s) + 2);
        }
        // The totals under the lines (after the thin row) in the money format.
        // A note longer than its merged row wraps in a row as tall as it needs.
        int noteRow = 0;
        for (int r = used.firstRow; r <= used.lastRow; ++r)
            for (int c = used.firstColumn; c <= used.lastColumn; ++c)
                if (sheet.text(r, c) == note) noteRow = r;
        ASSERT_GT(noteRow, 0);
        EXPECT_GE(sheet.rowHeight(noteRow), 2 * 11 * 1.5) << "the note's row";
        const int totals = first + 3;
        EXPECT_TRUE(sheet.formula(totals, totalColumn).startsWith(u"Sum("_s, Qt::CaseInsensitive));
        const TSpreadsheetStyle total = print.Workbook()->styles().style(sheet.style(totals, totalColumn));
        EXPECT_EQ(total.numberFormat.value_or(QString()), u"#,##0.00"_s);

        // As LibreOffice shows the filled workbook.
        const QString filled = dir.filePath(type + u".xlsx"_s);
        print.SaveAs(filled);
        const QString csv = dir.filePath(type + u".csv"_s);
        TOfficeConvert::convert(filled, csv, u"csv:Text - txt - csv (StarCalc):44,34,76"_s);
        QFile shown(csv);
        ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(shown.readAll()).split(u'\n');
        ASSERT_GT(rows.size(), totals - 1);
        EXPECT_TRUE(rows[totals - 1].contains(u"\"5,192.00\""_s)) << rows[totals - 1].toStdString();
        EXPECT_TRUE(rows[first - 1].contains(u"\"2,596.00\""_s)) << rows[first - 1].toStdString();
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

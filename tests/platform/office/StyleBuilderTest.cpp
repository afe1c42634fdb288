// Default templates written from a record form's description, and filled by the fillers.
#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/WordDocument.h"
#include "platform/office/WordPrint.h"
#include "platform/office/WordStyle.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = TStyleControl::Kind;

TStyleControl input(int col, const char* caption, int width = 1) {
    return {Kind::Input, col, width, QString::fromUtf8(caption)};
}

std::unique_ptr<TClientDataSet> related(int columns) {
    auto ds = std::make_unique<TClientDataSet>();
    for (int i = 1; i <= columns; ++i)
        ds->FieldDefs()->Add(u"F%1"_s.arg(i), i == 2 ? ftFloat : ftString, 20);
    ds->FieldDefs()->Add(u"Hidden"_s, ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= columns; ++i)
        ds->FieldByName(u"F%1"_s.arg(i))->setDisplayLabel(u"列%1"_s.arg(i));
    ds->FieldByName(u"Hidden"_s)->setVisible(false);
    return ds;
}

TEST(ExcelStyle, LaysOutInputsAndRelatedTables) {
    auto lines = related(8);
    auto payments = related(2);
    TStyleControl table{Kind::Related, 0, 3, u"明细"_s, lines.get(), u"F2"_s};
    TStyleControl table2{Kind::Related, 0, 3, u"付款"_s, payments.get(), QString()};
    TStyleControl picture{Kind::Other, 0, 1, u"照片"_s};
    TExcelStyle style;
    style.setModuleName(u"合同"_s);
    style.setPages({TStylePage{{input(0, "客户"), input(1, "备注", 2), input(0, "日期"), picture,
                                input(0, "金额"), table, table2}},
                    TStylePage{{input(0, "签字")}}});
    TSpreadsheetWorkbook book;
    style.Build(book);
    TSpreadsheetSheet& s = book.sheet(0);
    EXPECT_EQ(s.text(1, 1), u"合同"_s);
    EXPECT_EQ(s.mergedRangeAt(1, 3), TSpreadsheetRange::parse(u"A1:F1"));
    EXPECT_TRUE(book.styles().style(s.style(1, 1)).bold.value_or(false));
    EXPECT_DOUBLE_EQ(s.columnWidth(6), 14);
    // Row 3: caption in A, marker in B, caption in C, marker merged over D:F.
    EXPECT_EQ(s.text(3, 1), u"客户："_s);
    EXPECT_EQ(s.text(3, 2), u"<客户>"_s);
    EXPECT_EQ(s.text(3, 3), u"备注："_s);
    EXPECT_EQ(s.mergedRangeAt(3, 4), TSpreadsheetRange::parse(u"D3:F3"));
    EXPECT_EQ(book.styles().style(s.style(3, 2)).bottomBorder, TBorderLine::Thin);
    EXPECT_EQ(s.text(4, 1), u"日期："_s);
    // The picture in column 0 is not right of the date: it starts a line of its own (empty),
    // and the amount in column 0 another one.
    EXPECT_EQ(s.text(6, 1), u"金额："_s);
    // One empty row, then titles, markers (6 of 8 columns), the thin row and the total.
    EXPECT_EQ(s.text(8, 1), u"列1"_s);
    EXPECT_EQ(s.text(8, 6), u"列6"_s);
    EXPECT_TRUE(s.text(8, 7).isEmpty());
    EXPECT_EQ(s.text(9, 2), u"<明细.列2>"_s);
    EXPECT_EQ(book.styles().style(s.style(9, 2)).horizontalAlignment, THorizontalAlignment::Right);
    EXPECT_EQ(book.styles().style(s.style(9, 1)).horizontalAlignment, THorizontalAlignment::Left);
    EXPECT_EQ(book.styles().style(s.style(8, 1)).fillColor, QColor(0xE1, 0xE1, 0xE1));
    EXPECT_DOUBLE_EQ(s.rowHeight(10), 5);
    EXPECT_EQ(s.formula(11, 2), u"Sum(B9:B10)"_s);
    EXPECT_TRUE(s.formula(11, 1).isEmpty());
    // The second table follows without a gap row and without totals.
    EXPECT_EQ(s.text(13, 1), u"列1"_s);
    EXPECT_EQ(s.text(14, 1), u"<付款.列1>"_s);
    EXPECT_EQ(s.rowHeight(15), 0);
    // The next page starts on the row after.
    EXPECT_EQ(s.text(16, 1), u"签字："_s);
}

TEST(ExcelStyle, DefaultTemplateFillsAndTotalsTheInsertedRows) {
    auto lines = related(2);
    TExcelStyle style;
    style.setModuleName(u"合同"_s);
    style.setFileName(kvo::test::makeTempDir() + u"/自定义OA合同.xlt"_s);
    style.setPages({TStylePage{
        {input(0, "客户"), TStyleControl{Kind::Related, 0, 3, u"明细"_s, lines.get(), u"F2"_s}}}});
    style.CreateModule();
    for (int k = 1; k <= 3; ++k) {
        lines->Append();
        lines->FieldByName(u"F1"_s)->setAsString(u"手机%1"_s.arg(k));
        lines->FieldByName(u"F2"_s)->setAsFloat(k);
        lines->Post();
    }
    auto master = related(1);
    master->FieldByName(u"F1"_s)->setDisplayLabel(u"客户"_s);
    master->Append();
    master->FieldByName(u"F1"_s)->setAsString(u"星笺"_s);
    master->Post();
    TExcelPrint print;
    print.setStyleFileName(style.FileName());
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    TSpreadsheetSheet& s = print.Workbook()->sheet(0);
    EXPECT_EQ(s.text(3, 2), u"星笺"_s);
    EXPECT_EQ(s.text(8, 1), u"手机3"_s);
    EXPECT_EQ(s.formula(10, 2), u"Sum(B6:B9)"_s);
}

// A row of CJK text is as tall as a line of its font: at the default height (13.5) the lower part
// of the text lies on the value's underline or the cell's border, and a printed name reads as
// crossed out. The default templates give their rows of text that height, and the filler gives it
// to a row it fills with CJK text where a company's template left the default height.
TEST(ExcelStyle, RowsOfTextAreAsTallAsALineOfCjkText) {
    auto lines = related(2);
    TExcelStyle style;
    style.setModuleName(u"零售出库单"_s);
    style.setPages({TStylePage{{input(0, "顾客姓名"), input(1, "经手人"),
                                TStyleControl{Kind::Related, 0, 3, u"明细"_s, lines.get(), u"F2"_s},
                                input(0, "备注", 3)}}});
    TSpreadsheetWorkbook book;
    style.Build(book);
    const TSpreadsheetSheet& s = book.sheet(0);
    int rowsOfText = 0;
    for (const auto& [r, row] : s.rows()) {
        bool text = false;
        for (const TSpreadsheetCell& c : row.cells)
            text = text || !s.text(r, c.column).isEmpty();
        if (!text || r == 1) continue; // the title has its own
        ++rowsOfText;
        EXPECT_GE(s.rowHeight(r), TExcelStyle::OneLineRowHeight()) << r;
    }
    EXPECT_EQ(rowsOfText, 5); // 顾客姓名, titles, markers, totals, 备注

    // A company's own template at the default heights.
    TSpreadsheetWorkbook own;
    TSpreadsheetSheet& t = own.sheet(0);
    t.setText(1, 1, u"<顾客姓名>"_s);
    t.setText(2, 1, u"<单号>"_s);
    t.setText(3, 1, u"<明细.列1>"_s);
    const QString path = kvo::test::makeTempDir() + u"/零售出库单.xlt"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(own.saveXlsxData(true));
    file.close();
    auto master = related(3);
    master->FieldByName(u"F1"_s)->setDisplayLabel(u"顾客姓名"_s);
    master->FieldByName(u"F3"_s)->setDisplayLabel(u"单号"_s);
    master->Append();
    master->FieldByName(u"F1"_s)->setAsString(u"张三丰"_s);
    master->FieldByName(u"F3"_s)->setAsString(u"LSCK0001"_s);
    master->Post();
    for (const char* name : {"手机", "A1"}) {
        lines->Append();
        lines->FieldByName(u"F1"_s)->setAsString(QString::fromUtf8(name));
        lines->Post();
    }
    TExcelPrint print;
    print.setStyleFileName(path);
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    const TSpreadsheetSheet& filled = print.Workbook()->sheet(0);
    EXPECT_EQ(filled.text(1, 1), u"张三丰"_s);
    EXPECT_GE(filled.rowHeight(1), TExcelStyle::OneLineRowHeight());
    EXPECT_EQ(filled.rowHeight(2), 0) << "a line of digits fits the default";
    EXPECT_EQ(filled.text(3, 1), u"手机"_s);
    EXPECT_GE(filled.rowHeight(3), TExcelStyle::OneLineRowHeight());
    EXPECT_EQ(filled.text(4, 1), u"A1"_s);
    EXPECT_EQ(filled.rowHeight(4), 0);
}

TEST(WordStyle, LaysOutRowsAndMergesAsTheFormDoes) {
    auto lines = related(8);
    auto payments = related(2);
    TWordStyle style;
    style.setModuleName(u"合同"_s);
    style.setPages({TStylePage{{input(0, "客户"), input(1, "备注", 2),
                                TStyleControl{Kind::Related, 0, 3, u"明细"_s, lines.get()},
                                TStyleControl{Kind::Related, 0, 3, u"付款"_s, payments.get()}}},
                    TStylePage{{input(0, "签字")}}});
    const QList<TWordStyle::Row> rows = style.TableRows();
    auto texts = [](const TWordStyle::Row& r) {
        QStringList t;
        for (const auto& c : r)
            t.append(c.text);
        return t;
    };
    ASSERT_GE(rows.size(), 8);
    EXPECT_EQ(texts(rows[0]), (QStringList{u"客户"_s, u"<客户>"_s, u"备注"_s, u"<备注>"_s}));
    EXPECT_EQ(rows[0][3].span, 3);
    EXPECT_TRUE(rows[0][0].title);
    EXPECT_EQ(rows[1].size(), 1); // the empty row before the table, merged
    EXPECT_EQ(texts(rows[2]).value(5), u"列6"_s);
    EXPECT_EQ(texts(rows[3]).value(0), u"<明细.列1>"_s);
    EXPECT_EQ(rows[4].size(), 1); // one merged empty row between the two tables
    EXPECT_EQ(texts(rows[6]).value(1), u"<付款.列2>"_s);
    EXPECT_EQ(texts(rows[7]).value(0), u"签字"_s);
    EXPECT_EQ(rows.size(), 8);

    // Written, read back and filled.
    const QString file = kvo::test::makeTempDir() + u"/自定义OA合同.dot"_s;
    style.setFileName(file);
    style.CreateModule();
    auto master = related(1);
    master->FieldByName(u"F1"_s)->setDisplayLabel(u"客户"_s);
    master->Append();
    master->FieldByName(u"F1"_s)->setAsString(u"星笺"_s);
    master->Post();
    for (int k = 1; k <= 2; ++k) {
        lines->Append();
        lines->FieldByName(u"F1"_s)->setAsString(u"手机%1"_s.arg(k));
        lines->Post();
    }
    TWordPrint print;
    print.setStyleFileName(file);
    print.setMasterDataset(master.get());
    print.AddDetailDataset(u"明细"_s, lines.get());
    print.Generate();
    const auto table = print.Document()->tables().value(0);
    EXPECT_EQ(print.Document()->text().split(u'\n').value(0), u"合同"_s);
    EXPECT_EQ(table.value(0).value(1), u"星笺"_s);
    EXPECT_EQ(table.value(3).value(0), u"手机1"_s);
    EXPECT_EQ(table.value(4).value(0), u"手机2"_s);
    EXPECT_EQ(table.value(7).value(1), QString()); // payments were not added: tags removed
}

} // namespace

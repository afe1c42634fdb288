// Export of what a summing grid shows: workbooks read back by LibreOffice itself, the TAB text
// file in GBK, and the export dialog with its name rules, overwrite question and hook.

#include "ToolkitFixture.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DataSetToText.h"
#include "toolkit/DatasetToExcel.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"
#include "toolkit/SumDBGrid.h"

#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Adds one record to the standard rows, which makes seven. It has to stay the last: the tests find
// it at index 7 of a read-back sheet, below the titles at index 0, and its quantity of 4 counts in
// the expected sum of 26.
std::vector<ProductRow> ExportRows() {
    std::vector<ProductRow> rows = StandardRows();
    // A text that looks like a formula and one with leading zeros must stay texts.
    rows.push_back({"配件", "=1+2", "001", 4, "20", At(2017, 3, 1), false});
    return rows;
}

// A summing grid on a page, wired to its own data set. The order of the members matters: they are
// destroyed in reverse, so the page goes first and deletes the grid, its child, while the source
// and the data set still exist.
struct GridPage {
    std::unique_ptr<TClientDataSet> ds;
    TDataSource source;
    QWidget page;
    TSumDBGrid* grid = new TSumDBGrid(&page);

    explicit GridPage(const std::vector<ProductRow>& rows = ExportRows()) : ds(MakeProducts(rows)) {
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(grid);
        grid->setDataSource(&source);
        source.setDataSet(ds.get());
        page.resize(900, 400);
    }
};

// Splits CSV text in one pass with a single flag for being inside quotes. There a comma or a line
// break belongs to the cell, outside it ends the cell or the row. For example "a,""b""" is the one
// cell a,"b".
QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote. The second is skipped, or the
            // next pass would take it as the closing one; the bounds test comes first because the
            // quote may be the last character.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\n') {
            row << cell;
            cell.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            // A CR outside quotes never gets here, so CR LF and a lone LF end a row alike, while a
            // CR inside quotes is kept.
            cell += c;
        }
    }
    // Takes the last row of a text without a closing line break. After a closing break both are
    // empty, so no extra row appears.
    if (!cell.isEmpty() || !row.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

// LibreOffice's own reading of the workbooks (its csv conversion).
std::map<QString, QList<QStringList>> ReadBackWithLibreOffice(const QString& dir, const QStringList& files) {
    std::map<QString, QList<QStringList>> out;
    QDir().mkpath(dir + u"/csv"_s);
    for (const QString& f : files) {
        // sums.xls and sums.xlsx both become sums.csv, so each result must be read straight after
        // its own conversion, and the map is keyed by the full workbook name.
        const QString csvName = dir + u"/csv/"_s + QFileInfo(f).completeBaseName() + u".csv"_s;
        // 44 is the comma, 34 the double quote and 76 UTF-8; ParseCsv and the fromUtf8 below
        // depend on these three.
        TOfficeConvert::convert(dir + u'/' + f, csvName, u"csv:Text - txt - csv (StarCalc):44,34,76"_s);
        QFile csv(csvName);
        // The ASSERT macros need a void function. A file that cannot be opened is recorded here
        // and gives no rows, so the caller's check of the row count stops the test.
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << f.toStdString();
        out[f] = ParseCsv(QString::fromUtf8(csv.readAll()));
    }
    return out;
}

} // namespace

// Writes the same grid as .xls and .xlsx with sums and as .xlsx without, so that one loop can hold
// both formats and both layouts against the same expectations.
TEST(ExportData, WorkbooksReadBackByLibreOffice) {
    if (!TOfficeConvert::isAvailable()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QString dir = makeTempDir();
    GridPage p;
    // A hidden grid column is exported all the same.
    p.grid->FindColumnByName(u"IsGift"_s)->setVisible(false);
    p.grid->setSumFields(u"Quantity;Total"_s);
    const auto write = [&](const QString& name) {
        TDatasetToExcel writer;
        writer.SumDBGrid = p.grid;
        writer.FileName = dir + u'/' + name;
        writer.Execute();
        // The count covers the records alone, neither the title row nor the sum row.
        EXPECT_EQ(writer.RecordCount(), 7);
    };
    write(u"sums.xls"_s);
    write(u"sums.xlsx"_s);
    EXPECT_TRUE(p.ds->Eof()); // stands on the last record
    // Without sum fields the writer adds no sum row, which is the only difference expected of
    // plain.xlsx.
    p.grid->setSumFields(QString());
    write(u"plain.xlsx"_s);

    const auto sheets = ReadBackWithLibreOffice(dir, {u"sums.xls"_s, u"sums.xlsx"_s, u"plain.xlsx"_s});
    const QStringList titles{u"商品类别"_s, u"品牌"_s,   u"商品全称"_s, u"数量"_s,
                             u"金额"_s,     u"成本价"_s, u"单据日期"_s, u"赠品"_s};
    for (const QString& name : {u"sums.xls"_s, u"sums.xlsx"_s, u"plain.xlsx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QList<QStringList>& rows = sheets.at(name);
        const bool sums = name.startsWith(u"sums"_s);
        // Nine rows with sums (titles, seven records, sums) and eight without. It must be an
        // ASSERT, as the fixed indexes up to 8 below would otherwise run past the end.
        ASSERT_EQ(rows.size(), 1 + 7 + (sums ? 1 : 0));
        EXPECT_EQ(rows[0], titles);
        EXPECT_EQ(rows[1][2], u"iPhone 15"_s);
        EXPECT_EQ(rows[1][3], u"2"_s);
        EXPECT_EQ(rows[7][1], u"=1+2"_s); // text, not a formula
        EXPECT_EQ(rows[7][2], u"001"_s);
        for (int r = 1; r <= 7; ++r)
            EXPECT_EQ(rows[r][5], u"*"_s) << "row " << r;
        if (sums) {
            EXPECT_EQ(rows[8][0], u"合计"_s);
            EXPECT_EQ(rows[8][3].toDouble(), 26.0);
            QString total = rows[8][4];
            total.remove(u',');
            EXPECT_DOUBLE_EQ(total.toDouble(), 4316.0);
            EXPECT_EQ(rows[8][5], QString()); // the masked column gets no sum
        } else {
            for (const QStringList& row : rows)
                EXPECT_NE(row.value(0), u"合计"_s);
        }
    }
}

// Reads the file back through the workbook classes, so it needs no LibreOffice. Rows and columns
// count from 1: titles in row 1, the seven records in rows 2 to 8, the sums in row 9.
TEST(ExportData, WorkbookLayoutFormulasColoursAndBorders) {
    const QString dir = makeTempDir();
    GridPage p;
    p.grid->setSumFields(u"Quantity;Total"_s);
    // A sum column placed first shows "合计" in place of its formula.
    p.grid->FindColumnByName(u"Quantity"_s)->setIndex(0);
    TDatasetToExcel writer;
    writer.SumDBGrid = p.grid;
    writer.FileName = dir + u"/layout.xlsx"_s;
    writer.Execute();
    auto book = TSpreadsheetWorkbook::open(writer.FileName);
    TSpreadsheetSheet& sheet = book->sheet(book->activeSheetIndex());
    EXPECT_EQ(sheet.text(1, 1), u"数量"_s);
    EXPECT_EQ(sheet.text(9, 1), u"合计"_s);
    EXPECT_EQ(sheet.formula(9, 1), QString());
    EXPECT_EQ(sheet.formula(9, 5), u"SUM(E2:E8)"_s); // Total is now the fifth column
    // The second column is not among the sum fields, so its cell in the sum row holds no formula.
    EXPECT_EQ(sheet.formula(9, 2), QString());
    const TSpreadsheetStyle title = book->styles().style(sheet.style(1, 3));
    // The optional is empty when a cell has no fill; the invalid colour put in its place then
    // fails the comparison instead of reading an empty optional.
    EXPECT_EQ(title.fillColor.value_or(QColor()), QColor(225, 255, 255));
    EXPECT_EQ(title.horizontalAlignment.value_or(THorizontalAlignment::General),
              THorizontalAlignment::Center);
    // The eighth column is not summed, yet its cell has the colour and the border: the sum row is
    // styled as far as the last column.
    const TSpreadsheetStyle sum = book->styles().style(sheet.style(9, 8));
    EXPECT_EQ(sum.fillColor.value_or(QColor()), QColor(255, 255, 193));
    EXPECT_EQ(sum.border.value_or(TBorderLine::None), TBorderLine::Thin);
    EXPECT_EQ(book->styles().style(sheet.style(5, 4)).border.value_or(TBorderLine::None), TBorderLine::Thin);
    // One row below the sums and, on the next line, one column right of the titles: the borders
    // must end with the table.
    EXPECT_EQ(book->styles().style(sheet.style(10, 1)).border.value_or(TBorderLine::None), TBorderLine::None);
    EXPECT_EQ(book->styles().style(sheet.style(1, 9)).border.value_or(TBorderLine::None), TBorderLine::None);
    // Quantities have to be stored as numbers, since SUM passes over text cells in a range.
    EXPECT_EQ(sheet.cellType(2, 1), TSpreadsheetCellType::Number);
}

// A summed column of amounts the user may not see sums to "*" in the sheet as under the grid,
// never to a number its "*" cells would give.
TEST(ExportData, AMaskedColumnsSumIsAnAsterisk) {
    const QString dir = makeTempDir();
    GridPage p;
    // CostPrice is a sum field here. In the read-back test it is not, and there its cell in the
    // sum row stays empty instead of showing the asterisk.
    p.grid->setSumFields(u"Quantity;CostPrice"_s);
    TDatasetToExcel writer;
    writer.SumDBGrid = p.grid;
    writer.FileName = dir + u"/masked.xlsx"_s;
    writer.Execute();
    auto book = TSpreadsheetWorkbook::open(writer.FileName);
    TSpreadsheetSheet& sheet = book->sheet(book->activeSheetIndex());
    EXPECT_EQ(sheet.text(1, 6), u"成本价"_s);
    EXPECT_EQ(sheet.text(2, 6), u"*"_s);
    EXPECT_EQ(sheet.formula(9, 6), QString());
    EXPECT_EQ(sheet.text(9, 6), u"*"_s);
    // Masking one column leaves the others alone: Quantity, the fourth, still gets its formula.
    EXPECT_EQ(sheet.formula(9, 4), u"SUM(D2:D8)"_s);
}

// The sum row says what the grid's sum line says: amounts as the sums of their column in its
// format, a margin as the rate of the sums (not the sum of the rows' rates).
TEST(ExportData, TheSumRowShowsTheGridsSumsInTheirFormatsAndRatesOfTheSums) {
    TClientDataSet ds;
    ds.FieldDefs()->Add(u"Name"_s, ftWideString, 20);
    ds.FieldDefs()->Add(u"Sales"_s, ftCurrency);
    ds.FieldDefs()->Add(u"Profit"_s, ftCurrency);
    ds.FieldDefs()->Add(u"Rate"_s, ftFloat);
    ds.CreateDataSet();
    for (const char* money : {"Sales", "Profit"})
        ds.FieldByName(QString::fromLatin1(money))->setDisplayFormat(u"###,###,###,##0.00"_s);
    ds.FieldByName(u"Rate"_s)->setDisplayFormat(u"######0.00%"_s);
    for (const auto& [name, sales, profit] :
         {std::tuple{u"甲"_s, 1000, 250}, std::tuple{u"乙"_s, 3000, 300}}) {
        ds.Append();
        ds.FieldByName(u"Name"_s)->setAsString(name);
        ds.FieldByName(u"Sales"_s)->setAsCurrency(Currency::fromInt(sales));
        ds.FieldByName(u"Profit"_s)->setAsCurrency(Currency::fromInt(profit));
        // The rows' rates are 250 of 1,000 = 25 % and 300 of 3,000 = 10 %. Added up they would
        // give 35 %, far enough from the right 13.8 % to show a wrong method.
        ds.FieldByName(u"Rate"_s)->setAsFloat(profit * 100.0 / sales);
        ds.Post();
    }
    TDataSource source;
    source.setDataSet(&ds);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* grid = new TSumDBGrid(&page);
    auto* panel = new QWidget(&page);
    panel->setFixedHeight(22);
    layout->addWidget(grid);
    layout->addWidget(panel);
    grid->setDataSource(&source);
    grid->setDisplayPanel(panel);
    grid->setSumFields(u"Sales;Profit;Rate"_s);
    // The order is the rate's own field, then the numerator, then the denominator. Without this,
    // Rate would be a sum field like the other two.
    grid->setSumRatio(u"Rate"_s, u"Profit"_s, u"Sales"_s);
    // 550 of 4,000 is 13.75 %, to one decimal 13.8 %.
    EXPECT_EQ(grid->SumLabel(u"Rate"_s)->text(), u"13.80%"_s);
    EXPECT_EQ(grid->SumLabel(u"Sales"_s)->text(), u"4,000.00"_s);

    const QString dir = makeTempDir();
    TDatasetToExcel writer;
    writer.SumDBGrid = grid;
    writer.FileName = dir + u"/sums.xlsx"_s;
    writer.Execute();
    auto book = TSpreadsheetWorkbook::open(writer.FileName);
    TSpreadsheetSheet& sheet = book->sheet(book->activeSheetIndex());
    EXPECT_EQ(sheet.text(4, 1), u"合计"_s);
    for (const auto& [c, formula] : {std::pair{2, u"SUM(B2:B3)"_s}, std::pair{3, u"SUM(C2:C3)"_s}}) {
        // Two records fill rows 2 and 3, so the sums stand in row 4 and the ranges end one row
        // above them.
        EXPECT_EQ(sheet.formula(4, c), formula);
        // The field's longer display format, ###,###,###,##0.00, must arrive in the sheet as the
        // equivalent #,##0.00.
        EXPECT_EQ(book->styles().style(sheet.style(4, c)).numberFormat.value_or(QString()), u"#,##0.00"_s)
            << c;
    }
    // The rate is the very text of the grid's sum label, rounding included, so sheet and screen
    // cannot differ.
    EXPECT_EQ(sheet.text(4, 4), u"13.80%"_s);
}

// Column letters have no zero digit, which makes the step after Z and after AZ easy to get wrong.
// 52 is 1 * 26 + 26, so AZ, and 53 is 2 * 26 + 1, so BA.
TEST(ExportData, SumColumnLettersBeyondZ) {
    const QString dir = makeTempDir();
    auto ds = std::make_unique<TClientDataSet>();
    for (int i = 1; i <= 53; ++i)
        ds->FieldDefs()->Add(u"F%1"_s.arg(i), ftInteger);
    ds->CreateDataSet();
    for (int r = 1; r <= 2; ++r) {
        ds->Append();
        for (int i = 1; i <= 53; ++i)
            ds->FieldByName(u"F%1"_s.arg(i))->setAsInteger(r * i);
        ds->Post();
    }
    TDataSource source;
    TSumDBGrid grid;
    grid.setDataSource(&source);
    source.setDataSet(ds.get());
    grid.setSumFields(u"F52;F53"_s);
    TDatasetToExcel writer;
    writer.SumDBGrid = &grid;
    writer.FileName = dir + u"/wide.xlsx"_s;
    writer.Execute();
    auto book = TSpreadsheetWorkbook::open(writer.FileName);
    TSpreadsheetSheet& sheet = book->sheet(0);
    EXPECT_EQ(sheet.formula(4, 52), u"SUM(AZ2:AZ3)"_s);
    EXPECT_EQ(sheet.formula(4, 53), u"SUM(BA2:BA3)"_s);
    // Field F53 holds 1 * 53 and 2 * 53, and 53 + 106 = 159.
    EXPECT_EQ(sheet.value(4, 53).toDouble(), 159.0);
}

TEST(ExportData, TextFileIsTabSeparatedGbkWithoutSums) {
    const QString dir = makeTempDir();
    std::vector<ProductRow> rows = ExportRows();
    // A name with each kind of break in it. Written as it is, it would split the record over
    // several columns and lines; CR LF must become one space and a lone TAB, CR or LF one each,
    // hence "a b c d e" below.
    rows.push_back({"配件", "华为", "a\r\nb\tc\rd\ne", 1, "1", At(2017, 3, 2), false});
    GridPage p(rows);
    // Sum fields are set so that the missing 合计 at the end shows that the text export leaves the
    // sums out even when the grid has them.
    p.grid->setSumFields(u"Quantity;Total"_s);
    p.grid->FindColumnByName(u"IsGift"_s)->setVisible(false);
    TDataSetToText writer;
    writer.SumDBGrid = p.grid;
    writer.FileName = dir + u"/事件提醒.txt"_s;
    writer.Execute();
    EXPECT_FALSE(writer.WroteUtf8());
    QFile f(writer.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The titles stand at the very first byte, so a GBK file has no mark in front of them.
    EXPECT_TRUE(bytes.startsWith(ToGbk(u"商品类别\t品牌"_s)));
    const QStringList lines = FromGbk(bytes).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 1 + 8 + 1); // titles, records, the empty rest after the last CR LF
    EXPECT_EQ(lines.last(), QString());
    EXPECT_EQ(lines[0], u"商品类别\t品牌\t商品全称\t数量\t金额\t成本价\t单据日期\t赠品"_s);
    const QStringList first = lines[1].split(u'\t');
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[2], u"iPhone 15"_s);
    EXPECT_EQ(first[5], u"*"_s);
    EXPECT_EQ(lines[8].split(u'\t').value(2), u"a b c d e"_s);
    EXPECT_FALSE(FromGbk(bytes).contains(u"合计"_s));
}

TEST(ExportData, TextWithCharacterOutsideGbkIsWrittenAsUtf8WithBom) {
    const QString dir = makeTempDir();
    // The emoji has no code in GBK, and this one character must switch the whole file to UTF-8.
    GridPage p({{"手机", "Apple", "iPhone 😀", 1, "1", At(2017, 1, 5), false}});
    TDataSetToText writer;
    writer.SumDBGrid = p.grid;
    writer.FileName = dir + u"/x.txt"_s;
    writer.Execute();
    EXPECT_TRUE(writer.WroteUtf8());
    QFile f(writer.FileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The three bytes are the UTF-8 byte order mark. The check is an ASSERT because mid(3) below
    // cuts them off unseen.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(bytes.mid(3)).contains(u"iPhone 😀"_s));

    // The same writer is used again. An empty name and a folder that does not exist both raise an
    // error; the writer does not create the folder.
    writer.FileName = QString();
    EXPECT_THROW(writer.Execute(), EKvoError);
    writer.FileName = dir + u"/missing-folder/x.txt"_s;
    EXPECT_THROW(writer.Execute(), EKvoError);
}

TEST(ExportData, SafeFileNameFromData) {
    // Unfit characters are dropped, not replaced, and the name falls back to 导出数据 when nothing is
    // left, as with "...". From "../../etc/passwd" the dots and slashes go and etcpasswd remains,
    // which can no longer point to another folder.
    const struct {
        QString in, out;
    } cases[] = {
        {u"事件提醒"_s, u"事件提醒"_s},
        {u"事件/提醒 "_s, u"事件提醒"_s},
        {u"../../etc/passwd"_s, u"etcpasswd"_s},
        {u"..\\..\\张三"_s, u"张三"_s},
        {u"李\u0001四\n\t"_s, u"李四"_s},
        {u"a<b>c:d\"e|f?g*h"_s, u"abcdefgh"_s},
        {u"..."_s, u"导出数据"_s},
        {QString(), u"导出数据"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFormExportData::SafeFileName(c.in), c.out) << c.in.toStdString();
}

TEST(ExportData, DialogWritesToFolderAsksBeforeOverwriting) {
    const QString dir = makeTempDir();
    GridPage p;
    TFormExportData dialog;
    dialog.setSourceSumDBGrid(p.grid);
    // The proposed name has to be set before FormShow, which puts it cleaned into the edit: the
    // slash and the space go and 会员王五 is left.
    dialog.ShortFileName = u"会员/王 五"_s;
    dialog.TargetFolder = dir;
    dialog.FormShow();
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditFileName")->text(), u"会员王五"_s);
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "RadioButtonXls")->isChecked());
    Child<QRadioButton>(&dialog, "RadioButtonTxt")->setChecked(true);

    // Names typed by hand are refused, not rewritten.
    const struct {
        QString name, message;
    } bad[] = {
        {u"a b"_s, u"文件名不能包含特殊字符 空格"_s},
        {u"a/b"_s, u"文件名不能包含特殊字符 /"_s},
        {u"a\\b"_s, u"文件名不能包含特殊字符 \\"_s},
        {u"a\u0007b"_s, u"文件名不能包含特殊字符 控制字符"_s},
        {u"  "_s, u"文件名不能空白"_s},
    };
    for (const auto& b : bad) {
        Child<QLineEdit>(&dialog, "EditFileName")->setText(b.name);
        try {
            dialog.ButtonOkClick();
            // Records the failure without leaving the loop, so the remaining names are still
            // tried.
            ADD_FAILURE() << "accepted " << b.name.toStdString();
        } catch (const EKvoError& e) {
            EXPECT_EQ(e.message(), b.message);
        }
    }
    // Every refusal must come before a file is created.
    EXPECT_TRUE(QDir(dir).isEmpty());

    // Spaces around the name are trimmed and the edit shows the result, while a space inside it,
    // as in "a b" above, is refused.
    Child<QLineEdit>(&dialog, "EditFileName")->setText(u" 会员王五 "_s);
    dialog.ButtonOkClick();
    EXPECT_EQ(Child<QLineEdit>(&dialog, "EditFileName")->text(), u"会员王五"_s);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The extension comes from the chosen radio button, not from the name typed.
    const QString target = dir + u"/会员王五.txt"_s;
    EXPECT_EQ(dialog.TargetFileName(), target);
    ASSERT_TRUE(QFile::exists(target));

    // An existing file: "No" leaves it as it was.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, so the text is on disk before the dialog looks
        // at it.
        f.write("keep");
    }
    QStringList asked;
    // The responder captures this by reference, so changing it later turns the same responder from
    // No to Yes.
    QMessageBox::StandardButton answer = QMessageBox::No;
    TScopedModalResponder responder([&](const TMessageRequest& r) {
        asked << r.Text;
        return answer;
    });
    // The result is still Accepted from the first export; unless it is cleared, a declined
    // overwrite could not be told from a finished one.
    dialog.setResult(0);
    dialog.ButtonOkClick();
    EXPECT_EQ(asked, QStringList{u"文件已存在，确定要覆盖吗？"_s});
    EXPECT_EQ(dialog.result(), 0);
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("keep"));
    }
    answer = QMessageBox::Yes;
    dialog.ButtonOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file now begins with the titles, so the old text was replaced and not added to.
    EXPECT_TRUE(f.readAll().startsWith(ToGbk(u"商品类别"_s)));
}

TEST(ExportData, HookShowsDialogAndNotice) {
    const QString dir = makeTempDir();
    GridPage p;
    TDmGlobal global;
    InstallExcelHooks(global);
    QStringList notices;
    QString proposed;
    bool cancel = true;
    // The first handler answers message boxes, the second stands in for running a dialog and
    // returns its result. Both hold references to the locals above, which have to outlive the
    // responder.
    TScopedModalResponder responder(
        [&](const TMessageRequest& r) {
            notices << r.Text;
            return QMessageBox::Ok;
        },
        [&](QDialog& d) {
            // A cast to a reference throws if the hook opens any other dialog.
            auto& form = dynamic_cast<TFormExportData&>(d);
            proposed = Child<QLineEdit>(&form, "EditFileName")->text();
            if (cancel) return int(QDialog::Rejected);
            // Set before the OK click, so that the export lands in the temporary folder.
            form.TargetFolder = dir;
            Child<QRadioButton>(&form, "RadioButtonTxt")->setChecked(true);
            form.ButtonOkClick();
            return form.result();
        });
    // A cancelled dialog makes the hook return false and show no notice; the notice belongs to a
    // finished export alone.
    EXPECT_FALSE(global.ExportData(p.grid, u"事件提醒"_s));
    EXPECT_TRUE(notices.isEmpty());
    cancel = false;
    EXPECT_TRUE(global.ExportData(p.grid, u"事件提醒"_s));
    EXPECT_EQ(proposed, u"事件提醒"_s);
    EXPECT_EQ(notices, QStringList{u"数据导出顺利完成"_s});
    EXPECT_TRUE(QFile::exists(dir + u"/事件提醒.txt"_s));
}

// Without a data set both writers must fail. The error has to reach the caller while the dialog
// stays usable for another try, so each kind of file is tried in turn on the same dialog.
TEST(ExportData, FailedExportKeepsDialogOpenAndGridEnabled) {
    const QString dir = makeTempDir();
    TDataSource source; // no data set: nothing to export
    TSumDBGrid grid;
    grid.setDataSource(&source);
    TFormExportData dialog;
    dialog.setSourceSumDBGrid(&grid);
    dialog.ShortFileName = u"空表"_s;
    dialog.TargetFolder = dir;
    dialog.FormShow();
    for (QRadioButton* kind :
         {Child<QRadioButton>(&dialog, "RadioButtonXls"), Child<QRadioButton>(&dialog, "RadioButtonTxt")}) {
        kind->setChecked(true);
        EXPECT_THROW(dialog.ButtonOkClick(), EKvoError);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The grid and the OK button must be enabled after the exception too, whatever the export
        // does to them while it runs.
        EXPECT_TRUE(grid.isEnabled());
        EXPECT_TRUE(Child<QPushButton>(&dialog, "ButtonOk")->isEnabled());
    }
    // Neither attempt may leave an empty or partial file behind.
    EXPECT_TRUE(QDir(dir).isEmpty());
}

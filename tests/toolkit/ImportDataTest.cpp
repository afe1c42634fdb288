// Import from workbooks: the grid as read (titles, blank first row, blank row ends the data),
// mapping by display label, keys ignoring case, failing rows that undo only this import, the
// title and row menus, and the dialog through the global hook.

#include "ToolkitFixture.h"

#include "core/DmGlobal.h"
#include "platform/base/Errors.h"
#include "platform/data/Field.h"
#include "platform/office/OfficeConvert.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/ui/CancellableWork.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/ExcelToGrid.h"
#include "toolkit/FormImportData.h"

#include "tests/support/Sheets.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kvo::test::WriteSheet;
using namespace kvo::test;

namespace {

// Writes the rows (first row at sheet row `firstRow`) to a new workbook; null cells stay empty.
QString Cell(const QTableWidget* g, int r, int c) {
    const QTableWidgetItem* i = g->item(r, c);
    return i ? i->text() : QString();
}

// The dialog borrows the dataset through a raw pointer. Members are destroyed in reverse order, so
// declaring ds before dialog keeps the rows alive until the dialog is gone.
struct Fixture {
    QString dir = makeTempDir();
    std::unique_ptr<TClientDataSet> ds = MakeProducts(StandardRows());
    TFormImportData dialog;
    Fixture() { dialog.Dataset = ds.get(); }

    QString Field(const QString& name, const QString& field) {
        QVariant v;
        const auto b = ds->GetBookmark();
        if (ds->Locate(u"ShopProductName"_s, name)) v = ds->FieldByName(field)->AsString();
        ds->GotoBookmark(b);
        return v.isValid() ? v.toString() : u"<none>"_s;
    }
    // Runs the import and returns the text of its EKvoError, or empty text when nothing was
    // thrown. Exceptions not derived from EKvoError pass through and fail the test.
    QString ImportError() {
        try {
            dialog.ButtonOkClick();
        } catch (const EKvoError& e) {
            return e.message();
        }
        return QString();
    }
};

} // namespace

// One title row and ten data rows make the expected row count of 11; two sheet columns plus the
// row-number column 0 make 3.
TEST(ImportData, GridTakesTitlesAndStopsAtFirstBlankRow) {
    Fixture f;
    QList<QStringList> rows{{u"商品全称"_s, u"数量"_s}};
    for (int i = 1; i <= 10; ++i)
        rows << QStringList{u"型号 %1"_s.arg(i), u" %1 "_s.arg(i)};
    // A row holding just a space and an empty cell counts as blank, so the row after it must not
    // reach the grid even though it has text.
    rows << QStringList{u" "_s, QString()};
    rows << QStringList{u"丢弃"_s, u"1"_s};
    // A1 left blank: the titles are read from the second row.
    const QString path = WriteSheet(f.dir, u"a.xlsx"_s, rows, 2);
    f.dialog.LoadFile(path);
    const QTableWidget* g = Child<QTableWidget>(&f.dialog, "StringGrid");
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->rowCount(), 11);
    EXPECT_EQ(Cell(g, 0, 1), u"商品全称"_s);
    EXPECT_EQ(Cell(g, 0, 2), u"数量"_s);
    EXPECT_EQ(Cell(g, 1, 0), u"1"_s);
    EXPECT_EQ(Cell(g, 10, 0), u"10"_s);
    EXPECT_EQ(Cell(g, 10, 1), u"型号 10"_s);
    EXPECT_EQ(Cell(g, 3, 2), u"3"_s); // trimmed
    EXPECT_EQ(g->columnWidth(0), 40);
    EXPECT_EQ(g->columnWidth(1), 100);
    EXPECT_FALSE(Child<QWidget>(&f.dialog, "PanelData")->isHidden());
    EXPECT_TRUE(Child<QWidget>(&f.dialog, "PanelSelectFile")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(&f.dialog, "ButtonOk")->isEnabled());
    // FindCol answers with the grid column, which counts the number column: the second sheet
    // column is 2. A title that is not there gives -1.
    EXPECT_EQ(f.dialog.FindCol(u"数量"_s), 2);
    EXPECT_EQ(f.dialog.FindCol(u"单价"_s), -1);
    // The title menu offers the visible fields' labels in field order.
    QStringList labels;
    for (QAction* a : Child<QMenu>(&f.dialog, "MenuChangeTitle")->actions())
        labels << a->text();
    EXPECT_EQ(labels, (QStringList{u"商品类别"_s, u"品牌"_s, u"商品全称"_s, u"数量"_s, u"金额"_s, u"成本价"_s,
                                   u"单据日期"_s, u"赠品"_s}));

    // The first cell is blank in both rows, so stepping down from a blank A1 finds no title there
    // either. Text in the second column does not help, and loading throws.
    const QString empty = WriteSheet(f.dir, u"empty.xlsx"_s, {{QString(), u"x"_s}, {QString(), u"y"_s}});
    EXPECT_THROW(f.dialog.LoadFile(empty), EKvoError);
}

TEST(ImportData, KeysMatchIgnoringCaseEmptyCellsKeepValues) {
    Fixture f;
    f.ds->FieldByName(u"Quantity"_s)->setDisplayLabel(u"Qty"_s);
    f.dialog.KeyField = u"ProductBrand,shopproductname"_s;
    f.dialog.LoadFile(WriteSheet(f.dir, u"k.xlsx"_s,
                                 {{u"品牌"_s, u"商品全称"_s, u"QTY"_s, u"金额"_s},
                                  {u"APPLE"_s, u"IPHONE 15"_s, u" 7 "_s, QString()},
                                  {u"OPPO"_s, u"Reno"_s, u"3"_s, u"99.5"_s}}));
    f.dialog.ButtonOkClick();
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    // The existing row was edited (its key cells are written as the sheet spells them).
    EXPECT_EQ(f.Field(u"iPhone 15"_s, u"Quantity"_s), u"<none>"_s);
    EXPECT_EQ(f.Field(u"IPHONE 15"_s, u"Quantity"_s), u"7"_s);
    EXPECT_EQ(f.Field(u"IPHONE 15"_s, u"Total"_s), u"1000.25"_s); // empty cell: kept
    EXPECT_EQ(f.Field(u"IPHONE 15"_s, u"ProductType"_s), u"手机"_s);
    EXPECT_EQ(f.Field(u"Reno"_s, u"Total"_s), u"99.5"_s);
    // APPLE with IPHONE 15 matches an existing row, which is edited; OPPO with Reno matches none
    // and is appended, so 6 rows become 7. If the keys were compared with case, the first sheet
    // row would be appended as well and the count would be 8.
    EXPECT_EQ(f.ds->RecordCount(), 7);
    EXPECT_EQ(Cell(Child<QTableWidget>(&f.dialog, "StringGrid"), 1, 3), u"7"_s); // written back trimmed
}

TEST(ImportData, FailingRowUndoesOnlyThisImport) {
    Fixture f;
    // The user's own unsent edits before the import.
    ASSERT_TRUE(f.ds->Locate(u"ShopProductName"_s, u"iPhone 15"_s));
    f.ds->Edit();
    f.ds->FieldByName(u"Quantity"_s)->setAsInteger(50);
    f.ds->Post();
    f.ds->Append();
    f.ds->FieldByName(u"ShopProductName"_s)->setAsString(u"用户新增"_s);
    f.ds->Post();
    // An edited row and an added row are both pending here, so the undo has to stop at this point
    // instead of dropping every change.
    const int before = f.ds->ChangeCount();
    ASSERT_GT(before, 0);

    f.dialog.KeyField = u"ProductBrand;ShopProductName"_s;
    // Rows 1 and 3 are new, row 2 edits the row the user had edited, row 4 matches the user's
    // added row by its empty brand, and row 5 fails because 很多 is not a number. The undo thus has
    // to reverse additions as well as edits laid over the user's own.
    f.dialog.LoadFile(WriteSheet(f.dir, u"bad.xlsx"_s,
                                 {{u"品牌"_s, u"商品全称"_s, u"数量"_s},
                                  {u"vivo"_s, u"X100"_s, u"1"_s},
                                  {u"apple"_s, u"iphone 15"_s, u"8"_s},
                                  {u"vivo"_s, u"X90"_s, u"2"_s},
                                  {QString(), u"用户新增"_s, u"9"_s},
                                  {u"vivo"_s, u"X80"_s, u"很多"_s}}));
    const QString message = f.ImportError();
    EXPECT_TRUE(message.startsWith(u"无法保存当前行，错误: "_s)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(u"（第5行）"_s)) << message.toStdString();
    EXPECT_NE(f.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.ds->ChangeCount(), before);
    EXPECT_EQ(f.Field(u"iPhone 15"_s, u"Quantity"_s), u"50"_s);
    EXPECT_EQ(f.Field(u"用户新增"_s, u"Quantity"_s), QString());
    EXPECT_EQ(f.Field(u"X100"_s, u"Quantity"_s), u"<none>"_s);
    EXPECT_EQ(f.Field(u"X90"_s, u"Quantity"_s), u"<none>"_s);
    EXPECT_EQ(f.ds->RecordCount(), 7);
    // The failing row is selected by its number.
    const QList<QTableWidgetSelectionRange> sel =
        Child<QTableWidget>(&f.dialog, "StringGrid")->selectedRanges();
    ASSERT_EQ(sel.size(), 1);
    EXPECT_EQ(sel[0].topRow(), 5);
    EXPECT_EQ(sel[0].bottomRow(), 5);
    EXPECT_EQ(Cell(Child<QTableWidget>(&f.dialog, "StringGrid"), 5, 0), u"5"_s);
    EXPECT_TRUE(Child<QPushButton>(&f.dialog, "ButtonOk")->isEnabled());
    EXPECT_FALSE(f.ds->ControlsDisabled());
}

TEST(ImportData, RefusalsWriteNothing) {
    // The third message names row 1, so a key field without a column is reported from the work on
    // the first data row. The messages for an unknown title and for a sheet without data carry no
    // row number.
    const struct {
        QList<QStringList> sheet;
        QString keyField;
        QString message;
    } cases[] = {
        {{{u"商品全称"_s, u"单价"_s}, {u"A"_s, u"1"_s}}, QString(), u"数据中不存在列 单价"_s},
        {{{u"商品全称"_s, u"备注"_s}, {u"A"_s, u"1"_s}}, QString(), u"数据中不存在列 备注"_s}, // hidden field
        {{{u"商品全称"_s, u"数量"_s}, {u"A"_s, u"1"_s}},
         u"ProductBrand;ShopProductName"_s,
         u"无法保存当前行，错误: 无法导入，索引字段不存在：ProductBrand（第1行）"_s},
        {{{u"商品全称"_s, u"数量"_s}}, QString(), u"没有数据可以导入"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fixture f;
        f.dialog.KeyField = c.keyField;
        f.dialog.LoadFile(WriteSheet(f.dir, u"r.xlsx"_s, c.sheet));
        EXPECT_EQ(f.ImportError(), c.message);
        EXPECT_EQ(f.ds->ChangeCount(), 0);
        EXPECT_EQ(f.ds->RecordCount(), 6);
    }
}

TEST(ImportData, MenusRenameAndDeleteColumnsAndRows) {
    Fixture f;
    f.dialog.LoadFile(WriteSheet(f.dir, u"m.xlsx"_s,
                                 {{u"名称"_s, u"废列"_s, u"数量"_s},
                                  {u"甲"_s, u"x"_s, u"1"_s},
                                  {u"乙"_s, u"x"_s, u"2"_s},
                                  {u"丙"_s, u"x"_s, u"3"_s}}));
    QTableWidget* g = Child<QTableWidget>(&f.dialog, "StringGrid");
    // The arguments are column, then row: (1, 0) is the title of the first sheet column, and (0,
    // 2) further down is the number cell of the second data row.
    f.dialog.StringGridFixedCellClick(1, 0);
    EXPECT_EQ(f.dialog.SelectedCol(), 1);
    EXPECT_TRUE(Child<QAction>(&f.dialog, "MenuDeleteCol")->isEnabled());
    f.dialog.MenuChangeTitleClick(u"商品全称"_s);
    Child<QMenu>(&f.dialog, "PopupMenuCol")->hide();
    f.dialog.StringGridFixedCellClick(2, 0);
    f.dialog.MenuDeleteColClick();
    Child<QMenu>(&f.dialog, "PopupMenuCol")->hide();
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(Cell(g, 0, 2), u"数量"_s);
    f.dialog.StringGridFixedCellClick(0, 2);
    EXPECT_TRUE(Child<QAction>(&f.dialog, "MenuDeleteRow")->isEnabled());
    f.dialog.MenuDeleteRowClick();
    Child<QMenu>(&f.dialog, "PopupMenuRow")->hide();
    EXPECT_EQ(g->rowCount(), 3);
    // 丙 moves up from row 3 to row 2 and its number cell is rewritten to match, since a failed
    // import names the row by its number.
    EXPECT_EQ(Cell(g, 2, 0), u"2"_s);
    EXPECT_EQ(Cell(g, 2, 1), u"丙"_s);
    EXPECT_EQ(g->currentRow(), 1);
    EXPECT_EQ(g->currentColumn(), 1);

    // The sheet can be imported because of the menu steps above: 名称 was renamed to a field's
    // label, and 废列, which is no field's label, was removed.
    f.dialog.ButtonOkClick();
    EXPECT_EQ(f.Field(u"甲"_s, u"Quantity"_s), u"1"_s);
    EXPECT_EQ(f.Field(u"乙"_s, u"Quantity"_s), u"<none>"_s);
    EXPECT_EQ(f.Field(u"丙"_s, u"Quantity"_s), u"3"_s);
}

TEST(ImportData, HookRunsDialogWithCallbacks) {
    const QString dir = makeTempDir();
    const QString path = WriteSheet(dir, u"h.xlsx"_s, {{u"商品全称"_s, u"数量"_s}, {u"新品"_s, u"4"_s}});
    auto ds = MakeProducts(StandardRows());
    TDmGlobal global;
    InstallExcelHooks(global);
    QStringList notices, calls;
    // Three handlers answer the message box, the dialog and the file request in place of the user.
    // Button1Click asks for a file and gets path back, so the grid is filled before ButtonOkClick
    // imports it.
    TScopedModalResponder responder(
        [&](const TMessageRequest& r) {
            notices << r.Text;
            return QMessageBox::Ok;
        },
        [&](QDialog& d) {
            auto& form = dynamic_cast<TFormImportData&>(d);
            form.Button1Click();
            form.ButtonOkClick();
            return form.result();
        },
        [&](const TFileRequest& r) {
            EXPECT_EQ(r.Kind, TFileRequestKind::OpenFile);
            return path;
        });
    const bool ok = global.ImportData(
        ds.get(), QString(),
        [&] {
            TFormImportData* form = TFormImportData::Current();
            ASSERT_NE(form, nullptr);
            calls << u"before %1"_s.arg(form->FindCol(u"数量"_s));
        },
        [&] { calls << u"after %1"_s.arg(ds->ChangeCount()); });
    EXPECT_TRUE(ok);
    // "before 2" means the sheet was already loaded when the first callback ran, as 数量 had grid
    // column 2; "after 1" counts the one appended row in the change log.
    EXPECT_EQ(calls, (QStringList{u"before 2"_s, u"after 1"_s}));
    EXPECT_EQ(notices, QStringList{u"数据导入顺利完成"_s});
    EXPECT_EQ(TFormImportData::Current(), nullptr);
}

TEST(ImportData, DataSetWithoutChangeLogLosesNoRowsOnFailure) {
    Fixture f;
    // Without a change log there are no logged changes to roll back, so 甲 has to be removed some
    // other way when 乙 fails, and the log must still be off afterwards.
    f.ds->setLogChanges(false);
    f.dialog.LoadFile(WriteSheet(f.dir, u"nolog.xlsx"_s,
                                 {{u"商品全称"_s, u"数量"_s}, {u"甲"_s, u"1"_s}, {u"乙"_s, u"x"_s}}));
    EXPECT_TRUE(f.ImportError().startsWith(u"无法保存当前行，错误: "_s));
    EXPECT_EQ(f.ds->RecordCount(), 6);
    EXPECT_FALSE(f.ds->LogChanges());

    // Row 2, column 2 is the quantity of 乙. Correcting it in the grid and importing again without
    // reloading shows that a failed import can be retried: 6 rows plus 2 make 8.
    Child<QTableWidget>(&f.dialog, "StringGrid")->item(2, 2)->setText(u"2"_s);
    EXPECT_EQ(f.ImportError(), QString());
    EXPECT_EQ(f.ds->RecordCount(), 8);
    EXPECT_EQ(f.ds->ChangeCount(), 0);
    EXPECT_FALSE(f.ds->LogChanges());
}

TEST(ImportData, NumberAndDateCellsAreTakenAsText) {
    Fixture f;
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet& sheet = book.sheet(0);
    sheet.setText(1, 1, u"商品全称"_s);
    sheet.setText(1, 2, u"金额"_s);
    sheet.setText(1, 3, u"单据日期"_s);
    sheet.setText(1, 4, u"数量"_s);
    sheet.setText(2, 1, u"日期行"_s);
    // These cells hold real numbers and a real date, and must become text that the target fields
    // can parse back: 1234.5 stays 1234.5, and 12 has to fit the integer read below.
    sheet.setNumber(2, 2, 1234.5);
    sheet.setDate(2, 3, QDate(2017, 5, 3));
    sheet.setNumber(2, 4, 12);
    const QString path = f.dir + u"/typed.xlsx"_s;
    book.save(path);
    f.dialog.LoadFile(path);
    EXPECT_EQ(f.ImportError(), QString());
    ASSERT_TRUE(f.ds->Locate(u"ShopProductName"_s, u"日期行"_s));
    EXPECT_EQ(f.ds->FieldByName(u"Total"_s)->AsString(), u"1234.5"_s);
    EXPECT_EQ(f.ds->FieldByName(u"BillDate"_s)->AsDateTime().date(), QDate(2017, 5, 3));
    EXPECT_EQ(f.ds->FieldByName(u"Quantity"_s)->AsInteger(), 12);
}

// A conversion that hangs: the progress window offers cancel, the window keeps painting, and the
// cancel stops LibreOffice at once.
TEST(ImportData, SlowReadingShowsProgressAndCancels) {
    const QString dir = makeTempDir();
    const QString office = dir + u"/soffice"_s;
    QFile script(office);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script starts a 60-second sleep as a child and waits for it, so without the cancel the
    // conversion would run far beyond the 10-second limit checked below.
    script.write("#!/bin/sh\nsleep 60 &\nwait\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TOfficeConvert::setProgram(office);
    const QString xls = dir + u"/old.xls"_s;
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    f.close();

    int ticks = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    // The timer is due every 20 ms but fires only while events are processed. Cancel is clicked
    // 200 ms after the observer is called, which leaves room for about ten ticks while Execute
    // runs.
    painter.start(20);
    QString shownText;
    SetCancellableWorkObserver([&](QProgressDialog& progress) {
        shownText = progress.labelText();
        QTimer::singleShot(200, &progress, [&progress] {
            auto* cancel = progress.findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), u"取消"_s);
            cancel->click();
        });
    });
    QTableWidget grid;
    TExcelToGrid reader;
    reader.FileName = xls;
    reader.Grid = &grid;
    QElapsedTimer took;
    took.start();
    EXPECT_THROW(reader.Execute(), EAbort);
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_GE(ticks, 10); // the event loop ran all along
    EXPECT_TRUE(shownText.contains(u"old.xls"_s)) << shownText.toStdString();
    // The observer and the program path outlive this test, and the observer holds references to
    // its local variables, so both are reset before the test ends.
    SetCancellableWorkObserver({});
    TOfficeConvert::setProgram(QString());
}

// A file only LibreOffice reads is converted on the worker thread and fills the grid.
TEST(ImportData, FileThroughLibreOfficeFillsTheGrid) {
    ASSERT_TRUE(TOfficeConvert::isAvailable()) << "LibreOffice is missing: run scripts/setup.sh";
    const QString path = makeTempDir() + u"/名单.xls"_s;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The content is tab-separated UTF-8 text under an .xls name. Two lines give 2 grid rows, and
    // two fields plus the number column give 3 columns.
    f.write(u"姓名\t手机\n张三\t13800000000\n"_s.toUtf8());
    f.close();
    QTableWidget grid;
    TExcelToGrid reader;
    reader.FileName = path;
    reader.Grid = &grid;
    reader.Execute();
    ASSERT_EQ(grid.rowCount(), 2);
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.item(0, 1)->text(), u"姓名"_s);
    EXPECT_EQ(grid.item(1, 1)->text(), u"张三"_s);
    EXPECT_EQ(grid.item(1, 2)->text(), u"13800000000"_s);
}

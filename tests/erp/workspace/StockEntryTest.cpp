// The stock queries and the entry dialogs every bill uses, against the stand-in server: stock
// read into its result sets, the quantity dialog's paste, de-duplication and limits, the code and
// note dialogs, and the bill services.

#include "StockFixture.h"
#include "tests/erp/workspace/ImportSheet.h"

#include "erp/masterdata/DmAddressBook.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/DmChannelStock.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormNoteEdit.h"
#include "erp/workspace/FormPickUniqueCode.h"
#include "erp/workspace/StockFields.h"
#include "toolkit/FieldSpec.h"

#include "tests/support/Widgets.h"
#include "toolkit/Column.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace kvo::test;

// Runs the real data modules and dialogs without an operator and reads the outcome back from their
// datasets and properties. The signed-in session in Global is passed to the stock and bill
// modules. ErrorOf turns a thrown refusal into its text, or "<no error>" when nothing is thrown,
// so refusals and successes compare as plain strings. Message boxes leave their text in Questions
// and take their reply from Answers, so a test that checks an exact list clears Questions first.
// The later tests build bill lines in memory with FillLines, fold them through TDmBill and compare
// the result through Rows.
class StockEntry : public TStockTest {};

TEST_F(StockEntry, StockQueriesReplaceOnlyTheirOwnResult) {
    // Two phones with codes and one part line without a code, quantity 3. The Like 'K%' filter
    // below therefore finds two rows, and the filter by product finds the single part row.
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"K1"_s}, {Phone, u"K2"_s}, {Part, QString(), 3}});
    TDmStock stock(Global.get());
    stock.OpenIn(u"(UniqueCode Like 'K%') and (InRemainQuantity > 0)"_s);
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 2);
    EXPECT_EQ(Text(stock.CdsIn(), u"DepotName"_s), u"总仓"_s);
    EXPECT_EQ(stock.CdsIn()->FieldByName(u"FirstInBillDate"_s)->DisplayLabel(), u"总部入库日期"_s);
    stock.OpenOut(u"1 = 1"_s);
    // Counted before In is opened again, so the later comparison shows that a new In query leaves
    // the Out rows alone.
    const int out = stock.CdsOut()->RecordCount();
    // The second OpenIn replaces the two phone rows instead of adding to them: one row is left,
    // with the 3 parts still in stock.
    stock.OpenIn(u"(ProductId = '%1')"_s.arg(PartId));
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 1);
    EXPECT_EQ(stock.CdsIn()->FieldByName(u"InRemainQuantity"_s)->AsInteger(), 3);
    EXPECT_EQ(stock.CdsOut()->RecordCount(), out);
    stock.OpenIn(u"UniqueCode = 'nothing'"_s);
    // A query that matches nothing still leaves an open, empty dataset, so callers may test
    // RecordCount or loop over it without checking for null or closed.
    EXPECT_TRUE(stock.CdsIn()->Active());
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 0);
    // Every other view opens on its declared fields.
    stock.OpenOnWay(u"1 = 1"_s);
    EXPECT_NE(stock.CdsOnWay()->FindField(u"OnwayTotal"_s), nullptr);
    stock.OpenMove(u"1 = 1"_s);
    TDmChannelStock channel(Global.get());
    channel.OpenChannelIn(u"1 = 1"_s);
    channel.OpenChannelOut(u"1 = 1"_s);
    // The channel result declares no DepotId, so code shared with the depot views cannot look that
    // field up by name here.
    EXPECT_EQ(channel.CdsChannelIn()->FindField(u"DepotId"_s), nullptr);
}

// A scan asks for the few fields a line needs; they hold what the whole record holds.
TEST_F(StockEntry, AScanReadsOnlyWhatALineNeedsAndTheSameValues) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"K1"_s}, {Phone, u"K2"_s}});
    TDmStock stock(Global.get());
    // Both queries get the same filter, so each scanned row must have its counterpart in the full
    // result.
    const QString filter = u"(UniqueCode Like 'K%') and (InRemainQuantity > 0)"_s;
    stock.OpenIn(filter);
    stock.OpenScan(filter);
    TClientDataSet* in = stock.CdsIn();
    TClientDataSet* scan = stock.CdsScan();
    ASSERT_EQ(scan->RecordCount(), 2);
    // The exact count catches a field that slips into the scan result without being listed in
    // ScanFields.
    EXPECT_EQ(scan->FieldCount(), int(stock_fields::ScanFields().size()));
    EXPECT_EQ(scan->FindField(u"FirstInBillDate"_s), nullptr);
    for (scan->First(); !scan->Eof(); scan->Next()) {
        // Rows are paired by unique code rather than by position, since the two queries need not
        // return them in the same order. It is an ASSERT because a failed Locate would leave the
        // comparison below on an unrelated row.
        ASSERT_TRUE(in->Locate(u"UniqueCode"_s, scan->FieldByName(u"UniqueCode"_s)->AsString()));
        // The loop follows whatever fields the scan result has, so a field added to ScanFields is
        // compared without a change here.
        for (int i = 0; i < scan->FieldCount(); ++i) {
            TField* f = scan->Fields()->Fields(i);
            EXPECT_EQ(f->AsString(), in->FieldByName(f->FieldName())->AsString())
                << f->FieldName().toStdString();
        }
    }
    EXPECT_EQ(Text(scan, u"DepotName"_s), u"总仓"_s);
}

TEST_F(StockEntry, TheQuantityDialogReadsPastedCodesDropsRepeatsAndKeepsItsLimits) {
    struct Case {
        QString line, code, aux;
    } lines[] = {
        {u"A1 X1"_s, u"A1"_s, u"X1"_s},    {u"A1\tX1 Y"_s, u"A1"_s, u"X1"_s},
        {u"A1"_s, u"A1"_s, QString()},     {u"  A1   X1  "_s, u"A1"_s, u"X1"_s},
        {QString(), QString(), QString()},
    };
    // A line splits at spaces or tabs: the first word is the code, the second the additional code,
    // and anything after that is dropped. "A1\tX1 Y" gives A1 and X1. An empty line gives two
    // empty strings, not an error.
    for (const Case& k : lines) {
        const auto parsed = TFormInputQuantity::ParsePastedLine(k.line);
        EXPECT_EQ(parsed.Code, k.code) << k.line.toStdString();
        EXPECT_EQ(parsed.AuxCode, k.aux) << k.line.toStdString();
    }

    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.SetQuantity(1);
        // Codes are trimmed and put in capitals before they are compared, and blank lines are
        // skipped: "a1" and "A1 " become one row, A1, and the quantity stays 1.
        d.PasteText(u"a1\nA1 \n\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 1);
        EXPECT_EQ(d.CdsUniqueCode()->RecordCount(), 1);
        EXPECT_EQ(Text(d.CdsUniqueCode(), u"UniqueCode"_s), u"A1"_s);
        EXPECT_TRUE(Questions.isEmpty()) << "no notice for one code";
    }
    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        // Four codes with mixed line ends, the last repeating the first in another case, so 3
        // count. The third is 35 characters long and only its last 30 are kept: the leading 12345
        // goes and the rest is put in capitals.
        d.PasteText(u"c1\nc2\r\n123456789012345678901234567890abcde\nC1\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 3);
        EXPECT_EQ(Questions, QStringList{u"共 3 个有效的唯一码"_s});
        // The long code is the last row, which shows that the first c1 kept its place and the
        // later C1 was the one dropped.
        d.CdsUniqueCode()->Last();
        EXPECT_EQ(Text(d.CdsUniqueCode(), u"UniqueCode"_s), u"6789012345678901234567890ABCDE"_s);
    }
    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.HasAuxCode = u"有附加码"_s;
        // The codes A1 and A2 differ, but both lines carry X1. Additional codes must be unique as
        // well, so one line goes and the quantity is 1.
        d.PasteText(u"A1 X1\nA2 X1\n"_s);
        d.ButtonOkClick();
        EXPECT_EQ(d.Quantity(), 1) << "a repeated additional code goes too";
        TFormInputQuantity e;
        e.HasUniqueCode = u"有唯一码"_s;
        e.HasAuxCode = u"有附加码"_s;
        e.PasteText(u"A1\n"_s);
        // Pasting a code alone is accepted; the missing additional code is refused only at OK.
        EXPECT_EQ(ErrorOf([&] { e.ButtonOkClick(); }), u"附加码不能空白"_s);
    }
    {
        TFormInputQuantity d;
        // Until HasUniqueCode says the product takes codes, pasting is refused before the text is
        // looked at. Once it does, an empty text is refused in its turn.
        EXPECT_EQ(ErrorOf([&] { d.PasteText(u"A1"_s); }), u"商品不需要唯一码"_s);
        d.HasUniqueCode = u"有唯一码"_s;
        EXPECT_EQ(ErrorOf([&] { d.PasteText(QString()); }), u"剪贴板中没有文本"_s);
        // A posted row with no code in it does not count towards the quantity, so OK still
        // refuses.
        d.CdsUniqueCode()->Append();
        d.CdsUniqueCode()->Post();
        EXPECT_EQ(ErrorOf([&] { d.ButtonOkClick(); }), u"请输入正确的数量"_s);
    }
    // Prices are taken to 2 decimals, half to even, and must lie in 0 .. 999999.99.
    struct Price {
        QString typed;
        // Either the accepted price written with 2 decimals or the text of the refusal; the check
        // below picks whichever the dialog produced.
        QString taken;
    } prices[] = {{u"12.344"_s, u"12.34"_s},
                  {u"12.346"_s, u"12.35"_s},
                  {u"-1"_s, u"请输入正确的单价"_s},
                  {u"1000000"_s, u"请输入正确的单价"_s}};
    for (const Price& p : prices) {
        TFormInputQuantity d;
        d.SetQuantity(2);
        d.show();
        // The price goes in as text through the edit box, not through SetPrice, so that OK has to
        // parse, round and range-check it.
        d.findChild<QLineEdit*>(u"EditPrice"_s)->setText(p.typed);
        const QString error = ErrorOf([&] { d.ButtonOkClick(); });
        EXPECT_EQ(error == u"<no error>"_s ? d.Price().toString(2) : error, p.taken) << p.typed.toStdString();
        // The quantity stays 2 whether the price was taken or refused.
        EXPECT_EQ(d.Quantity(), 2);
    }
}

// "导入" takes codes (and additional codes) from a sheet that has the columns they come from.
TEST_F(StockEntry, TheQuantityDialogImportsOnlyASheetWithTheColumnsItReads) {
    InstallExcelHooks(*Global);
    const QString path = makeTempDir() + u"/codes.xlsx"_s;
    struct Case {
        QString hasAux;
        QList<QStringList> rows;
        // Empty when the sheet is accepted. Otherwise it names the missing column: the unique code
        // is always needed, the additional code only for a product that has one.
        QString refusal;
        QStringList codes;
    } cases[] = {
        {u"无附加码"_s, {{u"数量"_s}, {u"1"_s}}, u"导入的数据中欠缺列：唯一码"_s, {}},
        {u"有附加码"_s, {{u"唯一码"_s, u"数量"_s}, {u"IQ01"_s, u"1"_s}}, u"导入的数据中欠缺列：附加码"_s, {}},
        {u"有附加码"_s, {{u"附加码"_s}, {u"SN01"_s}}, u"导入的数据中欠缺列：唯一码"_s, {}},
        {u"有附加码"_s,
         {{u"唯一码"_s, u"附加码"_s}, {u"IQ01"_s, u"SN01"_s}, {u"IQ02"_s, u"SN02"_s}},
         QString(),
         {u"IQ01/SN01"_s, u"IQ02/SN02"_s}},
        {u"无附加码"_s, {{u"唯一码"_s}, {u"IQ03"_s}}, QString(), {u"IQ03/"_s}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refusal.toStdString());
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.HasAuxCode = k.hasAux;
        // The button is clicked from inside the callback, so the import runs the same path as a
        // user's click and its refusal comes back in the result.
        const TImportResult r =
            ImportRows(k.rows, path, Dialogs, [&] { Child<QPushButton>(&d, "ButtonImport")->click(); });
        EXPECT_EQ(r.Refusal, k.refusal);
        QStringList codes;
        TClientDataSet* c = d.CdsUniqueCode();
        // Each row is written as code/additional code, so a row without an additional code ends in
        // a bare slash, as in "IQ03/".
        for (c->First(); !c->Eof(); c->Next())
            codes << Text(c, u"UniqueCode"_s) + u'/' + Text(c, u"AuxCode"_s);
        // For a refused sheet the expected list is empty: the columns are checked before any row
        // is added, so no half import is left behind.
        EXPECT_EQ(codes, k.codes);
    }
    // A sheet with a missing column is a refusal, not an error, so this list stays empty through
    // the refused cases too.
    EXPECT_EQ(Errors, QStringList());
}

// A scanner types each code and sends Enter: the grid walks its cells and starts a row after the
// last one, so codes go in one after another; they show numbered and whole.
TEST_F(StockEntry, TheQuantityDialogTakesCodesFromAScanner) {
    struct Case {
        QString hasAux;
        // For a product with additional codes the keys alternate, code then additional code,
        // because Enter moves to the next cell before it starts a new row.
        QStringList keys; // each followed by Enter
        QStringList codes, auxCodes;
    } cases[] = {
        {u"无附加码"_s,
         {u"861234567890123"_s, u"861234567890124"_s},
         {u"861234567890123"_s, u"861234567890124"_s},
         {QString(), QString()}},
        {u"有附加码"_s,
         {u"861234567890125"_s, u"SN01"_s, u"861234567890126"_s, u"SN02"_s},
         {u"861234567890125"_s, u"861234567890126"_s},
         {u"SN01"_s, u"SN02"_s}},
    };
    const auto press = [](int key) {
        // The focused widget is looked up again for every key, since typing in the grid can hand
        // the focus to a cell editor; keys sent to a fixed widget could miss it.
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(key));
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hasAux.toStdString());
        // The notice is compared as a whole list below, so the one left by the previous case must
        // go first.
        Questions.clear();
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.HasAuxCode = k.hasAux;
        d.SetQuantity(1);
        d.SetPrice(Currency::fromInt(10));
        d.show();
        // Without an active window QApplication::focusWidget() may be null, and the key presses
        // below would have no target.
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        // Enter in the price box moves on: it never confirms an empty list.
        ASSERT_EQ(QApplication::focusWidget(), Child<QLineEdit>(&d, "EditPrice"));
        press(Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Errors, QStringList());
        auto* grid = Child<TSumDBGrid>(&d, "DBGridUniqueCode");
        grid->setFocus();
        for (const QString& text : k.keys) {
            for (QChar c : text)
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            press(Qt::Key_Return);
        }
        QApplication::processEvents();
        EXPECT_EQ(Errors, QStringList());
        const QAbstractItemModel* m = grid->model();
        const int sequence = grid->FindColumnByName(u"Sequence"_s)->Index();
        const int code = grid->FindColumnByName(u"UniqueCode"_s)->Index();
        // At least, not exactly: the Enter after the last code may already have started an empty
        // row. That row must be numbered too, so the loop covers every row of the model.
        ASSERT_GE(m->rowCount(), k.codes.size());
        for (int r = 0; r < m->rowCount(); ++r) {
            EXPECT_EQ(m->index(r, sequence).data().toString(), QString::number(r + 1)) << "row " << r;
            if (r < k.codes.size()) {
                EXPECT_EQ(m->index(r, code).data().toString(), k.codes[r]);
                // An empty tooltip stands for text that fits its cell, so a 15-digit code must not
                // be cut off.
                EXPECT_EQ(grid->CellToolTip(m->index(r, code)), QString()) << "the code shows whole";
            }
        }
        // F2 confirms the dialog from the keyboard. The quantity set to 1 above becomes 2, the
        // number of codes, and an empty last row is not counted.
        press(Qt::Key_F2);
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Quantity(), 2);
        EXPECT_EQ(Questions, QStringList{u"共 2 个有效的唯一码"_s});
        TClientDataSet* codes = d.CdsUniqueCode();
        QStringList got, gotAux;
        for (codes->First(); !codes->Eof(); codes->Next()) {
            got << Text(codes, u"UniqueCode"_s);
            gotAux << Text(codes, u"AuxCode"_s);
        }
        EXPECT_EQ(got, k.codes);
        EXPECT_EQ(gotAux, k.auxCodes);
    }
}

// Esc in the quantity dialog throws away no scanned code without asking: No keeps the dialog open
// with its codes; an empty list (or a product without codes) closes at once.
TEST_F(StockEntry, EscInTheQuantityDialogAsksBeforeItDropsScannedCodes) {
    const auto esc = [](TFormInputQuantity& d) {
        QApplication::setActiveWindow(&d);
        // The key goes to the focused widget where there is one, so Esc is tested from where the
        // user is typing; the dialog itself is the fallback.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Escape);
    };
    {
        TFormInputQuantity d;
        d.HasUniqueCode = u"有唯一码"_s;
        d.show();
        d.PasteText(u"861234567890201\n861234567890202\n"_s);
        // A third code typed into the grid, its row not posted yet.
        d.CdsUniqueCode()->Append();
        // The row is left unposted on purpose: two pasted codes and this one make the 3 in the
        // question, so pending input has to be counted as well.
        d.CdsUniqueCode()->FieldByName(u"UniqueCode"_s)->setAsString(u"861234567890203"_s);
        Questions.clear();
        Answers = {QMessageBox::No};
        esc(d);
        EXPECT_EQ(Questions, QStringList{u"已经输入了 3 个唯一码，确定要放弃吗？"_s});
        EXPECT_TRUE(d.isVisible());
        // QDialog::Rejected is 0 too, so this value alone does not tell an open dialog from a
        // rejected one; the visibility check before it does.
        EXPECT_EQ(d.result(), 0);
        // After No the unposted third row is still there, and the second Esc therefore asks about
        // 3 codes again.
        EXPECT_EQ(d.CdsUniqueCode()->DisplayRowCount(), 3);
        Questions.clear();
        Answers = {QMessageBox::Yes};
        esc(d);
        EXPECT_EQ(Questions, QStringList{u"已经输入了 3 个唯一码，确定要放弃吗？"_s});
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    for (const QString& kind : {u"有唯一码"_s, u"无唯一码"_s}) {
        TFormInputQuantity d;
        d.HasUniqueCode = kind;
        // A quantity alone is not worth a question: with no codes entered, Esc closes at once even
        // though 3 is set.
        d.SetQuantity(3);
        d.show();
        Questions.clear();
        esc(d);
        EXPECT_EQ(Questions, QStringList()) << kind.toStdString();
        EXPECT_FALSE(d.isVisible()) << kind.toStdString();
    }
}

// Grown to the screen's height once shown, the dialog moves until it shows whole.
TEST_F(StockEntry, TheQuantityDialogShowsWholeOnTheScreen) {
    QWidget bill;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The parent sits at the bottom edge, its top 120 pixels above it, so a tall dialog placed by
    // its parent would run off the screen unless it is moved.
    bill.setGeometry(room.left() + 20, room.bottom() - 120, 400, 100);
    bill.show();
    TFormInputQuantity d(&bill);
    d.HasUniqueCode = u"有唯一码"_s;
    d.show();
    // Lets events queued by show() run, so that the growing and moving are finished before the
    // geometry is read.
    QApplication::processEvents();
    // The frame geometry includes the title bar, which must be on the screen as well.
    EXPECT_TRUE(room.contains(d.frameGeometry()))
        << d.frameGeometry().y() << " + " << d.frameGeometry().height();
    // The dialog may fall at most 101 pixels short of the available height: with 1000 available it
    // must be at least 899 high.
    EXPECT_GE(d.height(), room.height() - 100 - 1);
}

TEST_F(StockEntry, TheQuantityDialogMovesCodesFromStock) {
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"Q1"_s}, {Phone, u"Q2"_s}});
    TFormInputQuantity d;
    d.HasUniqueCode = u"有唯一码"_s;
    // Lists the stock codes of one product in one depot of one shop. They are sorted before the
    // comparison because their order is not part of the rule.
    d.FillStockUniqueCode(Global->NodeId(), MainDepotId, PhoneId);
    QStringList codes = d.StockCodes();
    codes.sort();
    EXPECT_EQ(codes, (QStringList{u"Q1"_s, u"Q2"_s}));
    d.SelectAllClick();
    // Adding moves the selected codes rather than copying them: the stock list is empty
    // afterwards, so the same code cannot be added twice from it.
    d.ButtonAddCodeClick();
    EXPECT_TRUE(d.StockCodes().isEmpty());
    EXPECT_EQ(d.CdsUniqueCode()->RecordCount(), 2);
}

TEST_F(StockEntry, TheCodeAndNoteDialogs) {
    TFormPickUniqueCode pick;
    pick.AddUniqueCode(u" B2 "_s);
    pick.AddUniqueCode(u"A1"_s);
    // Repeats " B2 " once that is trimmed, so the list holds two codes, in sorted order and not in
    // the order they were added.
    pick.AddUniqueCode(u"B2"_s);
    EXPECT_EQ(pick.Codes(), (QStringList{u"A1"_s, u"B2"_s}));
    // OK without a choice throws and leaves the dialog usable: the same object goes on to accept
    // B2.
    EXPECT_EQ(ErrorOf([&] { pick.ButtonOkClick(); }), u"请选择一个唯一码"_s);
    pick.Choose(u"B2"_s);
    pick.ButtonOkClick();
    EXPECT_EQ(pick.UniqueCode(), u"B2"_s);
    EXPECT_EQ(pick.result(), QDialog::Accepted);

    TFormNoteEdit note;
    note.SetNote(u"到货后付款"_s);
    note.show();
    // Only spaces around the text differ, which is no change. OK then ends as Rejected, so a
    // caller that saves on Accepted writes nothing.
    note.Memo()->setPlainText(u"  到货后付款  "_s);
    note.ButtonOkClick();
    EXPECT_EQ(note.result(), QDialog::Rejected);
    note.Memo()->setPlainText(u"到货后付款，开发票"_s);
    note.ButtonOkClick();
    EXPECT_EQ(note.result(), QDialog::Accepted);
    EXPECT_EQ(note.Note(), u"到货后付款，开发票"_s);
}

TEST_F(StockEntry, BillServicesOpenByTypeAndFoldLinesPerBill) {
    TDmBill bills(Global.get());
    EXPECT_EQ(ErrorOf([&] { bills.OpenBill(u"盘点单"_s, QString()); }), u"未知的单据类型: 盘点单"_s);
    // A module that is no bill is no bill type either.
    EXPECT_EQ(ErrorOf([&] { bills.OpenBill(u"奖励金规则"_s, QString()); }), u"未知的单据类型: 奖励金规则"_s);
    // A bill kind whose dialog comes later is a notice, not an error.
    Questions.clear();
    EXPECT_EQ(ErrorOf([&] { bills.OpenBill(u"银行转账单"_s, QString()); }), u"<no error>"_s);
    EXPECT_EQ(Questions, QStringList{u"本版本尚未提供该功能。"_s});
    QStringList opened;
    TDmBill::RegisterBillDialog(
        {u"采购入库单"_s}, [&](QObject*, const QString& type, const QString& serial, const QString& code) {
            opened << type + u'/' + serial + u'/' + code;
            return true;
        });
    // OpenBill hands type, serial number and code to the function registered for the type and
    // returns that function's answer, here true.
    EXPECT_TRUE(bills.OpenBill(u"采购入库单"_s, u"CS-1"_s, u"C9"_s));
    EXPECT_EQ(opened, QStringList{u"采购入库单/CS-1/C9"_s});

    // Three lines remarked A, a and B: one row remarked "A; B".
    const QString serial = Receive(
        MainDepotId, u"总仓"_s,
        {{Phone, u"R1"_s, 1, u"A"_s}, {Phone, u"R2"_s, 1, u"a"_s}, {Phone, u"R3"_s, 1, u"B"_s}}, false);
    // The three lines fold into one row. The remark "a" is dropped because it equals "A" apart
    // from case, which leaves "A; B".
    bills.QueryStockBill(FilterEquals(u"SerialNo"_s, serial));
    ASSERT_EQ(bills.CdsStockBill()->RecordCount(), 1);
    EXPECT_EQ(Text(bills.CdsStockBill(), u"Remark"_s), u"A; B"_s);
    EXPECT_EQ(Text(bills.CdsStockBill(), u"State"_s), u"未审核"_s);
    EXPECT_EQ(bills.CdsStockBill()->FieldByName(u"Total"_s)->AsBCD().toCurrency(), Currency::fromInt(30));
    // With the third argument true a repeated text is appended all the same; the member list in
    // the folding test below shows the same result.
    EXPECT_EQ(TDmBill::JoinText(u"A"_s, u"A"_s, true), u"A; A"_s);
}

namespace {

// Bill lines as a list query returns them: one row per line, the given fields all text but the
// amounts.
struct TLineRow {
    QString type, serial, node, partner, bank, remark;
    // Goes into both Total and Bonuse, so one number serves whichever amount field a list shows.
    int total = 0;
};

void FillLines(TClientDataSet& lines, const std::vector<TLineRow>& rows) {
    // The fields must be declared before CreateDataSet builds the dataset from them. Columns that
    // a row does not fill, such as Handler or Note, are left unset.
    DeclareFields(&lines, {{u"BillDate", u"", ftDateTime},
                           {u"BillType", u"", ftWideString, 30},
                           {u"SerialNo", u"", ftWideString, 30},
                           {u"NodeName", u"", ftWideString, 60},
                           {u"PartnerName", u"", ftWideString, 60},
                           {u"BankName", u"", ftWideString, 60},
                           {u"DepotName", u"", ftWideString, 30},
                           {u"PartnerDepotName", u"", ftWideString, 30},
                           {u"IndentSerialNo", u"", ftWideString, 30},
                           {u"FreightCompanyName", u"", ftWideString, 30},
                           {u"FreightSerialNo", u"", ftWideString, 30},
                           {u"CustomName", u"", ftWideString, 60},
                           {u"Mobile", u"", ftWideString, 20},
                           {u"Handler", u"", ftWideString, 30},
                           {u"ModifyUser", u"", ftWideString, 30},
                           {u"Note", u"", ftWideString, 300},
                           {u"State", u"", ftWideString, 10},
                           {u"Remark", u"", ftWideString, 300},
                           {u"Total", u"", ftBCD, 4},
                           {u"Bonuse", u"", ftBCD, 4}});
    lines.CreateDataSet();
    for (const TLineRow& r : rows) {
        lines.Append();
        // Every line gets the same date, and below the same state, so neither can be what keeps
        // two rows apart.
        lines.FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        lines.FieldByName(u"BillType"_s)->setAsString(r.type);
        lines.FieldByName(u"SerialNo"_s)->setAsString(r.serial);
        lines.FieldByName(u"NodeName"_s)->setAsString(r.node);
        lines.FieldByName(u"PartnerName"_s)->setAsString(r.partner);
        lines.FieldByName(u"BankName"_s)->setAsString(r.bank);
        lines.FieldByName(u"Remark"_s)->setAsString(r.remark);
        lines.FieldByName(u"State"_s)->setAsString(u"未审核"_s);
        lines.FieldByName(u"Total"_s)->setAsInteger(r.total);
        lines.FieldByName(u"Bonuse"_s)->setAsInteger(r.total);
        lines.Post();
    }
}

QStringList Rows(TClientDataSet* ds, const QStringList& fields) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList row;
        for (const QString& f : fields)
            row << ds->FieldByName(f)->AsString();
        out << row.join(u'|');
    }
    // Sorted so that a case does not depend on row order; expected lists must therefore be written
    // in sorted order too. The loop moves the dataset's cursor to the end.
    out.sort();
    return out;
}

} // namespace

TEST_F(StockEntry, BillListsFoldLinesByTheirOwnKeysAndJoins) {
    using L = TDmBill::TBillList;
    struct Case {
        L list;
        std::vector<TLineRow> lines;
        QStringList fields;
        // One string per folded row, its values joined by "|" in the order of fields. The amounts
        // show that folding does not add up: three member lines of 5 give 5, not 15.
        QStringList expected;
    } cases[] = {
        // Two shops' bills of one number stay two rows; a remark already held is not repeated.
        {L::Stock,
         {{u"采购入库单"_s, u"S1"_s, u"总部"_s, u"甲"_s, {}, u"A"_s, 10},
          {u"采购入库单"_s, u"S1"_s, u"总部"_s, u"甲"_s, {}, u"a"_s, 10},
          {u"采购入库单"_s, u"S1"_s, u"步行街店"_s, u"甲"_s, {}, u"B"_s, 20}},
         {u"NodeName"_s, u"SerialNo"_s, u"Remark"_s},
         {u"总部|S1|A"_s, u"步行街店|S1|B"_s}},
        {L::Virtual,
         {{u"增值服务销售单"_s, u"V1"_s, u"总部"_s, {}, {}, u"碎屏险"_s, 99},
          {u"增值服务销售单"_s, u"V1"_s, u"步行街店"_s, {}, {}, u"延保"_s, 50}},
         {u"NodeName"_s, u"Remark"_s, u"Total"_s},
         {u"总部|碎屏险|99"_s, u"步行街店|延保|50"_s}},
        // A payment settling two partners lists both; one type and number is one bill everywhere.
        {L::Finance,
         {{u"付款单"_s, u"F1"_s, u"总部"_s, u"甲"_s, u"工行"_s, u"货款"_s, 100},
          {u"付款单"_s, u"F1"_s, u"步行街店"_s, u"乙"_s, u"工行"_s, u"货款"_s, 100}},
         {u"NodeName"_s, u"PartnerName"_s, u"BankName"_s, u"Remark"_s},
         {u"总部|甲; 乙|工行|货款"_s}},
        // Member bills append every remark.
        {L::Member,
         {{u"奖励金调整单"_s, u"M1"_s, u"总部"_s, {}, {}, u"A"_s, 5},
          {u"奖励金调整单"_s, u"M1"_s, u"总部"_s, {}, {}, u"A"_s, 5},
          {u"奖励金调整单"_s, u"M1"_s, u"总部"_s, {}, {}, u"B"_s, 5}},
         {u"SerialNo"_s, u"Remark"_s, u"Bonuse"_s},
         {u"M1|A; A; B|5"_s}},
        // An order is listed with its first line's partner and total.
        {L::Indent,
         {{u"采购订单"_s, u"D1"_s, u"总部"_s, u"甲"_s, {}, {}, 30},
          {u"采购订单"_s, u"D1"_s, u"总部"_s, u"乙"_s, {}, {}, 40},
          {u"采购订单"_s, u"D1"_s, u"总部"_s, u"丙"_s, {}, {}, 50}},
         {u"SerialNo"_s, u"PartnerName"_s, u"Total"_s},
         {u"D1|甲|30"_s}},
    };
    TDmBill bills(Global.get());
    // Indexed by the numeric value of TBillList, so the order here must follow that enum: Stock,
    // Virtual, Finance, Member, Indent. A value added in the middle would make cases read the
    // wrong dataset.
    const TClientDataSet* lists[] = {bills.CdsStockBill(), bills.CdsVirtualBill(), bills.CdsFinanceBill(),
                                     bills.CdsMemberBill(), bills.CdsIndentBill()};
    for (const Case& c : cases) {
        TClientDataSet lines;
        FillLines(lines, c.lines);
        bills.Fold(c.list, &lines);
        // The const_cast is needed because Rows moves the cursor, while the array holds pointers
        // to const.
        EXPECT_EQ(Rows(const_cast<TClientDataSet*>(lists[int(c.list)]), c.fields), c.expected)
            << "list " << int(c.list);
    }
}

TEST_F(StockEntry, BillDispatchGivesTheCodeOnlyToDialogsThatPlaceLinesAndAsksTheRightFirst) {
    QStringList opened;
    const auto record = [&](QObject*, const QString& type, const QString& serial, const QString& code) {
        opened << type + u'/' + serial + u'/' + code;
        // Returns false, where the earlier test's function returns true, so both answers are seen
        // to come back through OpenBill.
        return false;
    };
    TDmBill::RegisterBillDialog({u"采购订单"_s, u"库存盘亏单"_s, u"收款单"_s}, record);
    {
        // The inner block destroys this module before Global is reset further down, so it never
        // outlives the session it was built on.
        TDmBill bills(Global.get());
        EXPECT_FALSE(bills.OpenBill(u"采购订单"_s, u"CGDD-1"_s, u"C9"_s));
        EXPECT_FALSE(bills.OpenBill(u"库存盘亏单"_s, u"KCPK-1"_s, u"C9"_s));
        EXPECT_FALSE(bills.OpenBill(u"收款单"_s, QString(), u"C9"_s));
    }
    // The code C9 was passed all three times but arrives only for the stock loss bill; the order
    // and the receipt get an empty code.
    EXPECT_EQ(opened, (QStringList{u"采购订单/CGDD-1/"_s, u"库存盘亏单/KCPK-1/C9"_s, u"收款单//"_s}));
    // A fixed count, so a bill type added to or dropped from the list has to be changed here as
    // well.
    EXPECT_EQ(TDmBill::BillTypes().size(), 46);
    EXPECT_TRUE(TDmBill::BillTypes().contains(u"售后返回单"_s));

    // Without the view right of the kind nothing is created.
    opened.clear();
    // The first session is ended before the shop assistant signs in, so the two never exist side
    // by side.
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TDmBill shop(Global.get());
    EXPECT_TRUE(
        ErrorOf([&] { shop.OpenBill(u"收款单"_s, u"SKD-1"_s); }).startsWith(u"没有收款单的查看权限"_s));
    // The right is checked before the registered function is called, so the refusal leaves no
    // trace in opened.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(StockEntry, EveryBillListAnswersFromTheServer) {
    // The last argument false leaves the bill unapproved, so the stock list must show such bills
    // as well.
    Receive(MainDepotId, u"总仓"_s, {{Phone, u"Q1"_s}}, false);
    TDmBill bills(Global.get());
    const QString month = u"(BillDate >= '2000-01-01')"_s;
    bills.QueryStockBill(month);
    EXPECT_GE(bills.CdsStockBill()->RecordCount(), 1);
    bills.QueryVirtualBill(month);
    bills.QueryFinanceBill(month);
    bills.QueryMemberBill(month);
    bills.QueryIndentBill(month);
    bills.QueryCSBill(u"(Progress <> '已完成')"_s);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // These lists may well be empty; an active dataset is enough to show that the server accepted
    // the query and its filter.
    for (TClientDataSet* ds : {bills.CdsVirtualBill(), bills.CdsFinanceBill(), bills.CdsMemberBill(),
                               bills.CdsIndentBill(), bills.CdsCSBill()})
        EXPECT_TRUE(ds->Active()) << ds->objectName().toStdString();

    // A work order sums its fees and names its shop's telephone and address from the shop cache.
    TClientDataSet* cs = bills.CdsCSBill();
    EXPECT_EQ(cs->FieldByName(u"SumFee"_s)->DisplayLabel(), u"合计费用"_s);
    // A row made by hand, so the sum and the shop's details can be checked whatever work orders
    // the server holds: 30 for labour and 25 for parts give 55.
    cs->Append();
    cs->FieldByName(u"SerialNo"_s)->setAsString(u"SHGD-1"_s);
    cs->FieldByName(u"NodeId"_s)->setAsString(dc::RootNodeId);
    cs->FieldByName(u"LaborFee"_s)->setAsCurrency(Currency::fromInt(30));
    cs->FieldByName(u"UsePartFee"_s)->setAsCurrency(Currency::fromInt(25));
    cs->FieldByName(u"Handler"_s)->setAsString(dc::Admin);
    cs->Post();
    EXPECT_EQ(cs->FieldByName(u"SumFee"_s)->AsCurrency(), Currency::fromInt(55));
    TDmAddressBook* nodes = Global->DmNode();
    EXPECT_EQ(Text(cs, u"NodeTel"_s), nodes->GetAddressBookTel(dc::RootNodeId));
    EXPECT_EQ(Text(cs, u"NodeAddr"_s), nodes->GetAddressBookAddr(dc::RootNodeId));
    // Changing the shop must refresh the telephone as well. For an unknown id it turns empty
    // rather than keeping the previous shop's number or raising an error.
    cs->Edit();
    cs->FieldByName(u"NodeId"_s)->setAsString(u"{00000000-0000-4000-8000-0000000000FF}"_s);
    cs->Post();
    EXPECT_EQ(Text(cs, u"NodeTel"_s), QString()) << "a shop the cache does not know";
}

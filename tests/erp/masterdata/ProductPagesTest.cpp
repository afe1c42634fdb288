// The product page and its edit dialog against the stand-in server, driven as a user would:
// personal settings per user, 新建 through filters, deleting the last row of a node, the import
// checks in their order, the sample sheet, and the dialog's buttons, keys and close questions.

#include "MasterDataFixture.h"

#include "erp/masterdata/DmProduct.h"
#include "erp/masterdata/FormProductEdit.h"
#include "erp/masterdata/FrameProductBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBComboBox.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/app/TypeKeys.h"
#include "tests/support/DataSetText.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetGroup.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using kvo::test::Text;
using kvo::test::WriteSheet;
using namespace kvo::test;

namespace {

// QWidget::isEnabled() is also false while a parent widget is disabled, so a disabled toolbar or
// page reads here as a disabled button.
bool ButtonEnabled(QObject* parent, const char* name) {
    return Child<QToolButton>(parent, name)->isEnabled();
}

// Follows the grid's current order, not the order the columns were declared in, so a moved column
// shows up at its new index.
QStringList ColumnOrder(TSumDBGrid* grid) {
    QStringList out;
    for (int i = 0; i < grid->ColumnCount(); ++i)
        out << grid->Columns(i)->FieldName();
    return out;
}

// Reads one level only: for the tree's root this gives the values of the first group field, and
// deeper groups do not appear.
QStringList Children(QTreeWidgetItem* node) {
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// Types into a data-aware edit or a combo box with free text, as a user does: the control takes
// the focus first (the one left hands its text to its field).
void Type(QWidget* control, const QString& text) {
    // Each call therefore also commits what the previous call typed. The text of the last control
    // typed into stays pending until something else takes the focus or a save collects it.
    control->setFocus();
    QWidget* target = control;
    // The key event has to go to the line edit inside the combo. A combo that is not editable has
    // a null lineEdit(), so pass only combos with free text.
    if (auto* combo = qobject_cast<QComboBox*>(control)) target = combo->lineEdit();
    // Key events carrying the text (QTest types ASCII only).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    // sendEvent delivers synchronously, so the control has handled the whole text on return, and
    // the event may live on the stack. The text arrives as a single key press, not letter by
    // letter.
    QApplication::sendEvent(target, &press);
}

} // namespace

// Fixture for the page tests, and the base of the dialog tests further down. The page, the dialog
// and the tests all work on the one product dataset, so a row appended, edited or located through
// Cds is what the widgets show, and a filter set on the page changes what Cds counts.
class ProductPages : public TMasterDataTest {
protected:
    void SetUp() override {
        // The base must run first: it provides the signed-in Global that the following lines
        // dereference.
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
        Product = Global->DmProduct();
        Cds = Product->CdsProduct();
    }
    // The page has no parent, so the returned pointer is its only owner. Letting it go destroys
    // the page, which is what stores the personal settings in the first test.
    std::unique_ptr<TFrameProductBrowse> OpenPage() {
        auto page = std::make_unique<TFrameProductBrowse>(nullptr);
        page->resize(1200, 800);
        page->Open();
        return page;
    }
    TSumDBGrid* Grid(QWidget* page) { return Child<TSumDBGrid>(page, "SumDBGrid1"); }
    TDBTreeView* Tree(QWidget* page) { return Child<TDBTreeView>(page, "DBTreeView1"); }
    QString Info(QWidget* page) { return Child<QLabel>(page, "PanelInfo")->text(); }

    // Both pointers are taken from Global once, in SetUp. They are not renewed when a test
    // replaces Global by signing in again, so from then on go through the page instead.
    TDmProduct* Product = nullptr;
    TClientDataSet* Cds = nullptr;
};

TEST_F(ProductPages, GroupingAndColumnOrderAreKeptPerUser) {
    // The order expected with no stored layout. Positions count from 0, so ProductCode is at index
    // 4, the column moved below.
    const QStringList declared{u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s, u"ShopProductName"_s,
                               u"ProductCode"_s, u"HasUniqueCode"_s,  u"HasAuxCode"_s,   u"Note"_s,
                               u"ProductName"_s, u"ProductColor"_s,   u"ProductEquip"_s, u"ProductUnit"_s,
                               u"State"_s};
    {
        // The block bounds the page's life: its end closes the page, and the calls made by that
        // are checked right after it.
        auto page = OpenPage();
        EXPECT_EQ(Tree(page.get())->GroupFields(), u"ProductType,ProductBrand"_s) << "nothing stored yet";
        EXPECT_TRUE(Children(Tree(page.get())->Root()).contains(u"手机"_s));
        EXPECT_EQ(ColumnOrder(Grid(page.get())), declared);
        EXPECT_EQ(Info(page.get()), u"共 %1 条数据"_s.arg(dp::ProductCount()));
        EXPECT_EQ(Grid(page.get())->SortFields(), u"ShopProductName Asc"_s);
        EXPECT_FALSE(Child<QLabel>(page.get(), "LabelDiscribe")->text().isEmpty());
        // The user groups by brand through the group dialog and drags the code to the front.
        Dialogs = [](QDialog& d) {
            // The cast to a reference throws std::bad_cast if some other dialog opens, so the
            // handler cannot act on the wrong one.
            auto& group = dynamic_cast<TFormSetGroup&>(d);
            group.SetGroupFields(u"ProductBrand"_s);
            group.BitBtnOkClick();
            return group.result();
        };
        Child<QToolButton>(page.get(), "SpeedButtonGroup")->click();
        EXPECT_EQ(Tree(page.get())->GroupFields(), u"ProductBrand"_s);
        EXPECT_TRUE(Children(Tree(page.get())->Root()).contains(u"华为"_s));
        // Index 4 goes to 0 and the four columns before it shift right by one, the same change
        // QList::move(4, 0) makes to the expected list below.
        Grid(page.get())->MoveColumn(4, 0);
        // Forgets the calls made by opening and grouping, so that only those made by closing
        // remain to be compared.
        ClearCalls();
    } // closing the page stores both
    // The lists are compared whole: one call for the grouping, one for the column order, and no
    // other call to the server while closing.
    EXPECT_EQ(Calls(), (QStringList{u"IKvoErpWeb.SetPersonal"_s, u"IKvoErpWeb.SetPersonal"_s}));

    auto again = OpenPage();
    EXPECT_EQ(Tree(again.get())->GroupFields(), u"ProductBrand"_s);
    QStringList moved = declared;
    moved.move(4, 0);
    EXPECT_EQ(ColumnOrder(Grid(again.get())), moved);

    // Another user of the company keeps his own: the defaults.
    Global.reset();
    // A different user of the same company, so finding the defaults below shows that the settings
    // stored above did not spread through the company.
    Global = SignIn(dc::Assistant, AssistantPassword);
    auto theirs = OpenPage();
    EXPECT_EQ(Tree(theirs.get())->GroupFields(), u"ProductType,ProductBrand"_s);
    EXPECT_EQ(ColumnOrder(Grid(theirs.get())), declared);
}

// The page narrows as the user types, as the product pickers do: no Enter needed, one letter is
// no search yet, and an emptied box shows every product again.
TEST_F(ProductPages, TheSearchNarrowsAsTheUserTypes) {
    auto page = OpenPage();
    auto* edit = Child<QLineEdit>(page->findChild<TFrameFastFilter*>(), "EditContent");
    // Taken before any typing, as the count that both the single letter and the emptied box must
    // give.
    const int all = Cds->RecordCount();
    QTest::keyClicks(edit, u"i"_s);
    EXPECT_EQ(Cds->RecordCount(), all);
    // Added to the letter already in the box, this makes "iPhone". keyClicks sends one key at a
    // time, so the search has to cope with each partial text too.
    QTest::keyClicks(edit, u"Phone"_s);
    EXPECT_EQ(Errors, QStringList());
    const int shown = Cds->RecordCount();
    // Both bounds matter: above 0 so that the loop below checks at least one row, below the full
    // count so that the search is known to have dropped some.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, all);
    for (Cds->First(); !Cds->Eof(); Cds->Next())
        EXPECT_TRUE(Text(Cds, "ShopProductName").contains(u"iPhone"_s, Qt::CaseInsensitive))
            << Text(Cds, "ShopProductName").toStdString();
    // While a search is active the count is preceded by a line saying so. Without one the text is
    // the count alone, as in the first test.
    EXPECT_EQ(Info(page.get()), u"查询结果\n共 %1 条数据"_s.arg(shown));
    edit->selectAll();
    // With all the text selected, one Backspace empties the box in a single step.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(Cds->RecordCount(), all);
    EXPECT_EQ(Errors, QStringList());
}

TEST_F(ProductPages, NewClearsTheFiltersAndLeavesTheNewProductCurrent) {
    auto page = OpenPage();
    TFrameFastFilter* search = page->findChild<TFrameFastFilter*>();
    // Setting the text from code is not typing, so the search is run explicitly by Execute.
    Child<QLineEdit>(search, "EditContent")->setText(u"iPhone"_s);
    search->Execute();
    // Puts a tree filter on top of the search, so that there are two separate filters for 新建 to
    // clear.
    Tree(page.get())->setSelected(Tree(page.get())->Root()->child(0));
    // A precondition: if nothing were filtered out here, the full count after 新建 would prove
    // nothing.
    ASSERT_LT(Cds->RecordCount(), dp::ProductCount());

    // Filled inside the dialog handler and compared after the dialog has closed, to recognise the
    // saved row on the page.
    QString code;
    Dialogs = [&](QDialog& d) {
        auto& edit = dynamic_cast<TFormProductEdit&>(d);
        // Typing relies on setFocus, and Qt gives a widget the focus only when its window is
        // active, so the dialog is shown first.
        ShowActive(&edit);
        EXPECT_EQ(Cds->State(), dsInsert) << "the dialog opens on the new row";
        EXPECT_FALSE(ButtonEnabled(&edit, "ToolButtonAppend"));
        EXPECT_TRUE(ButtonEnabled(&edit, "ToolButtonSave"));
        Type(Child<QWidget>(&edit, "DBComboBoxProductType"), u"配件"_s);
        Type(Child<QWidget>(&edit, "DBComboBoxProductSubType"), u"充电器"_s);
        Type(Child<QWidget>(&edit, "DBComboBoxProductBrand"), u"公牛"_s);
        Type(Child<QWidget>(&edit, "DBEditProductName"), u"65W快充头"_s);
        // The product name still has the focus here, so its text has not been handed over by a
        // focus change. Saving must collect it, which the full name checked at the end confirms.
        edit.ToolButtonSaveClick();
        code = Text(Cds, "ProductCode");
        EXPECT_FALSE(code.isEmpty()) << "the server's code is in the row";
        // No pending change is left in the cache: the row has been stored, not merely posted.
        EXPECT_EQ(Cds->ChangeCount(), 0);
        EXPECT_TRUE(ButtonEnabled(&edit, "ToolButtonAppend"));
        EXPECT_FALSE(ButtonEnabled(&edit, "ToolButtonSave"));
        // The count is compared before and after instead of expecting an empty list, so questions
        // asked earlier do not matter.
        const int before = Questions.size();
        edit.reject(); // nothing pending: closing asks nothing
        EXPECT_EQ(Questions.size(), before);
        EXPECT_TRUE(edit.isHidden());
        // The dialog reports Rejected although a product was saved, so the page must keep the new
        // row current without relying on an accepted result.
        return int(QDialog::Rejected);
    };
    Child<QToolButton>(page.get(), "ToolButtonNew")->click();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Child<QLineEdit>(search, "EditContent")->text(), QString());
    EXPECT_EQ(Tree(page.get())->DatasetFilter(), QString());
    // The extra row is counted together with all the others, which is possible only when neither
    // filter is left.
    EXPECT_EQ(Cds->RecordCount(), dp::ProductCount() + 1);
    EXPECT_EQ(Text(Cds, "ProductCode"), code) << "the new product is current";
    // The full name is built from its parts: brand 公牛 plus model 65W快充头, with nothing added for
    // the blank colour and specification.
    EXPECT_EQ(Text(Cds, "ShopProductName"), u"公牛65W快充头"_s);
}

TEST_F(ProductPages, DeleteKeepsTheCursorSensibleAndButtonsFollowTheRowsShown) {
    // Adds a product and stores it on the server at once, handing the code from the save back to
    // the row. The products it makes differ only in brand.
    const auto add = [&](const QString& brand) {
        Cds->Append();
        for (const auto& [f, v] :
             {std::pair{"ProductType", u"收藏品"_s}, std::pair{"ProductSubType", u"纪念币"_s},
              std::pair{"ProductBrand", brand}, std::pair{"ProductName", u"十周年纪念币"_s}})
            Cds->FieldByName(QString::fromUtf8(f))->setAsString(v);
        // Saving here matters: the page opened afterwards starts with no pending changes, so the
        // zero change count after the delete speaks for the delete alone.
        Product->TakeSavedCode(Product->SetProduct(false));
    };
    // Two brands under one type: deleting the first product empties its brand node but leaves the
    // type node standing with one row.
    add(u"星笺"_s);
    add(u"星笺文创"_s);
    auto page = OpenPage();
    TDBTreeView* tree = Tree(page.get());
    // The path follows the default grouping, type and then brand, so it leads to a node that holds
    // exactly one product.
    tree->FindPosition({u"收藏品"_s, u"星笺"_s});
    EXPECT_EQ(tree->SelectedPath(), (QStringList{u"收藏品"_s, u"星笺"_s}));
    EXPECT_EQ(Info(page.get()), u"共 1 条数据"_s);

    // Deleting the node's last row: the nearest node that still exists shows, with its row current.
    Answers = {QMessageBox::Yes};
    Child<QToolButton>(page.get(), "ToolButtonDelete")->click();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The question names the product by brand and model, so the user can see which row would go.
    EXPECT_EQ(Questions.last(), u"确定要删除数据吗?\n商品：星笺 十周年纪念币"_s);
    EXPECT_EQ(Cds->ChangeCount(), 0);
    // The brand node has gone with its row, so the selection climbs one level to the type.
    EXPECT_EQ(tree->SelectedPath(), QStringList{u"收藏品"_s});
    // The same text as before but for another row: the type held two products, one was deleted,
    // and the remaining one is now shown.
    EXPECT_EQ(Info(page.get()), u"共 1 条数据"_s);
    EXPECT_EQ(Text(Cds, "ProductBrand"), u"星笺文创"_s);
    EXPECT_TRUE(ButtonEnabled(page.get(), "ToolButtonOpen"));

    // A list that shows no row offers only what needs none.
    TFrameFastFilter* search = page->findChild<TFrameFastFilter*>();
    Child<QLineEdit>(search, "EditContent")->setText(u"没有这样的商品"_s);
    search->Execute();
    EXPECT_EQ(Info(page.get()), u"查询结果\n共 0 条数据"_s);
    EXPECT_EQ(Tree(page.get())->Root()->text(0), u"所有数据"_s) << "the root names no query";
    // Each of these acts on the rows shown, so none is offered for an empty list.
    for (const char* b : {"ToolButtonOpen", "ToolButtonDelete", "ToolButtonSort", "ToolButtonExport"})
        EXPECT_FALSE(ButtonEnabled(page.get(), b)) << b;
    // These work without a current row and must stay available, or an empty search would leave the
    // user stuck.
    for (const char* b : {"ToolButtonRefresh", "ToolButtonNew", "ToolButtonImport"})
        EXPECT_TRUE(ButtonEnabled(page.get(), b)) << b;
    // A failed delete undoes everything and the row stays.
    page->LabelAllDataClick();
    // Found only because the search was lifted just before: it matched no product at all.
    ASSERT_TRUE(Cds->Locate(u"ProductBrand"_s, u"星笺文创"_s));
    (*Server)->db().exec(u"UPDATE Product SET Note = '别人改过' WHERE ProductBrand = '星笺文创'"_s);
    Answers = {QMessageBox::Yes};
    // The UPDATE above changed the server's table directly, so the row the client holds is out of
    // date and the server refuses to delete it.
    Child<QToolButton>(page.get(), "ToolButtonDelete")->click();
    EXPECT_EQ(Errors, QStringList{u"无法保存数据，错误：数据已被其他用户修改或删除，请重新打开后再保存"_s});
    // The refused delete must not stay behind as a pending change, or it would go out again with
    // the next save.
    EXPECT_EQ(Cds->ChangeCount(), 0);
    EXPECT_TRUE(Cds->Locate(u"ProductBrand"_s, u"星笺文创"_s));
}

TEST_F(ProductPages, ImportChecksRefuseInOrder) {
    const QString dir = makeTempDir();
    // The code of an existing product, so the sheet that uses it collides with the cache and not
    // with itself.
    const QString takenCode = Product->GetProductCode(dp::KnownPhoneId);
    const QStringList titles{u"商品类别"_s, u"商品子类别"_s, u"商品品牌"_s,   u"商品型号"_s,
                             u"商品规格"_s, u"商品颜色"_s,   u"有无唯一码"_s, u"商品编码"_s};
    // Builds one line in the order of the titles. Everything but model, code and brand is fixed,
    // so two lines have the same full name only if brand and model agree.
    const auto row = [](const QString& model, const QString& code, const QString& brand = u"倍思"_s) {
        return QStringList{u"配件"_s, u"数据线"_s, brand, model, u"1米"_s, u"黑色"_s, u"无唯一码"_s, code};
    };
    // One refused sheet: its lines with the titles first, the exact message expected, and where
    // the selection should end up.
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString message;
        // Counts the title line as 0, so the first product is row 1 and the number equals the
        // line's index in rows.
        int selectedRow; // the grid row selected with the refusal (-1: none)
    };
    const Case cases[] = {
        {"a full-name column",
         {titles + QStringList{u"商品全称"_s}, row(u"A线"_s, QString()) + QStringList{u"x"_s}},
         u"导入的数据中不能存在列：商品全称"_s,
         -1},
        {"no specification column",
         {titles.mid(0, 4) + titles.mid(5),
          row(u"A线"_s, QString()).mid(0, 4) + row(u"A线"_s, QString()).mid(5)},
         u"导入的数据中欠缺列：商品规格"_s,
         -1},
        {"a code the cache has",
         {titles, row(u"A线"_s, u"T1"_s), row(u"B线"_s, takenCode)},
         u"商品编码不能重复，数据库中已存在相同的记录: "_s + takenCode,
         2},
        {"a code twice in the sheet",
         {titles, row(u"A线"_s, u"T1"_s), row(u"B线"_s, QString()), row(u"C线"_s, u"T1"_s)},
         u"商品编码不能重复，与第1行重复: T1"_s,
         3},
        {"a full name the cache has",
         {titles,
          row(u"A线"_s, QString()),
          {u"手机"_s, u"智能机"_s, u"华为"_s, u"Mate 60 Pro"_s, u"12G+512G"_s, u"雅川青"_s, u"有唯一码"_s,
           QString()}},
         u"商品品牌+商品型号+商品颜色+商品规格的组合不能重复，数据库中已存在相同的记录"_s,
         2},
        {"a combination twice",
         {titles, row(u"A线"_s, QString()), row(u"B线"_s, QString()), row(u" A线 "_s, QString())},
         u"商品品牌+商品型号+商品颜色+商品规格的组合不能重复，与第1行重复"_s,
         3},
    };
    // One page serves all the cases, so every refusal must leave the products as they were for the
    // next case to start from the same state.
    auto page = OpenPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteSheet(dir, QString::fromUtf8(c.name) + u".xlsx"_s, c.rows);
        QString refusal;
        // Starts at -1 so that a sheet accepted by mistake cannot pass for one refused at a given
        // row.
        int selected = -1;
        // Set anew for each case, because the handler refers to variables that live for one pass
        // of the loop.
        Dialogs = [&](QDialog& d) {
            auto& import = dynamic_cast<TFormImportData&>(d);
            import.LoadFile(path);
            // The import refuses by throwing. Catching it inside the handler allows the selected
            // row to be read while the dialog still exists.
            try {
                import.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
                selected = Child<QTableWidget>(&import, "StringGrid")->currentRow();
            }
            return import.result();
        };
        Errors.clear();
        page->MenuImportXLSClick();
        EXPECT_EQ(refusal, c.message);
        // A refusal over the columns concerns the whole sheet, so there is no row to compare.
        if (c.selectedRow >= 0) {
            EXPECT_EQ(selected, c.selectedRow);
        }
        EXPECT_EQ(Cds->ChangeCount(), 0) << "nothing imported";
        EXPECT_EQ(Cds->RecordCount(), dp::ProductCount());
    }

    // Blank codes are no repeats (new products may come without one); 有无附加码 may be missing.
    const QString good =
        WriteSheet(dir, u"good.xlsx"_s, {titles, row(u"A线"_s, QString()), row(u"B线"_s, QString())});
    // No catch this time: this sheet is expected to go through, so a refusal must not be swallowed
    // here.
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(good);
        import.ButtonOkClick();
        return import.result();
    };
    page->MenuImportXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Cds->RecordCount(), dp::ProductCount() + 2);
    EXPECT_EQ(Cds->ChangeCount(), 0);
    // Full name of the second line: brand 倍思, model B线, colour 黑色, then the specification 1米 in
    // brackets.
    ASSERT_TRUE(Cds->Locate(u"ShopProductName"_s, u"倍思B线黑色(1米)"_s));
    EXPECT_FALSE(Text(Cds, "ProductCode").isEmpty()) << "reloaded with the server's codes";
    // The sheet has no such column, so the import must fill in this value itself.
    EXPECT_EQ(Text(Cds, "HasAuxCode"), u"无附加码"_s);
}

TEST_F(ProductPages, TheServersSampleSheetImportsAsItStands) {
    const QString dir = makeTempDir();
    // Answers the save dialog with a path in the temporary folder, and the import below reads the
    // same file back.
    Files = [&](const TFileRequest&) { return dir + u"/商品.xls"_s; };
    auto page = OpenPage();
    page->MenuDownloadXLSClick();
    // Stops the test here if the download failed, since there would be nothing to import.
    ASSERT_TRUE(QFile::exists(dir + u"/商品.xls"_s)) << Errors.join(u'\n').toStdString();
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(dir + u"/商品.xls"_s);
        import.ButtonOkClick();
        return import.result();
    };
    page->MenuImportXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The sample holds two products, and both must be new to the cache for the count to rise by
    // two.
    EXPECT_EQ(Cds->RecordCount(), dp::ProductCount() + 2);
    EXPECT_TRUE(Product->IsShopProductNameExists(u"华为Mate 60 RS瑞红(16G+512G)"_s));
}

// The sample goes where the save dialog says, under the name typed there (".xls" added to a name
// typed without one); the dialog offers the sample's own name on the desktop.
TEST_F(ProductPages, TheSampleSheetIsSavedUnderTheNameChosen) {
    (*Server)->publishDownload(u"商品.xls"_s, QByteArray("sample"));
    const QString dir = makeTempDir();
    // The handler captures this by reference, so assigning a new name further down changes its
    // answer without installing another handler.
    QString offered, typed = dir + u"/别的名字.xls"_s;
    Files = [&](const TFileRequest& r) {
        offered = r.Folder;
        return typed;
    };
    auto page = OpenPage();
    page->MenuDownloadXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Only the end is checked, because the desktop folder differs from one machine to the next.
    EXPECT_TRUE(offered.endsWith(u"/商品.xls"_s)) << offered.toStdString();
    QFile f(typed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the downloaded content was written to the chosen name, not
    // just an empty file.
    EXPECT_EQ(f.readAll(), QByteArray("sample"));
    // No second copy may appear under the sample's own name.
    EXPECT_FALSE(QFile::exists(dir + u"/商品.xls"_s));
    typed = dir + u"/无后缀"_s;
    page->MenuDownloadXLSClick();
    EXPECT_TRUE(QFile::exists(dir + u"/无后缀.xls"_s));
}

// ------------------------------------------------------------------------------- the dialog

class ProductDialog : public ProductPages {
protected:
    // Opens on the dataset's current row, so locate the wanted product first or append afterwards.
    // The dialog is shown without exec(), so the test goes on while it is open and can drive it
    // step by step.
    std::unique_ptr<TFormProductEdit> OpenDialog() {
        auto d = std::make_unique<TFormProductEdit>(nullptr);
        d->Open(Product);
        ShowActive(d.get());
        return d;
    }
};

TEST_F(ProductDialog, ButtonsFollowTheRowAndFunctionKeysPressThem) {
    ASSERT_TRUE(Cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
    auto d = OpenDialog();
    struct State {
        bool append, remove, save, cancel;
    };
    // Reads the four buttons afresh on each call, so call it again after every step that may
    // change the row's state.
    const auto buttons = [&] {
        return State{ButtonEnabled(d.get(), "ToolButtonAppend"), ButtonEnabled(d.get(), "ToolButtonDelete"),
                     ButtonEnabled(d.get(), "ToolButtonSave"), ButtonEnabled(d.get(), "ToolButtonCancel")};
    };
    State s = buttons();
    EXPECT_TRUE(s.append && s.remove && !s.save && !s.cancel);

    // F2 while 保存 is disabled does nothing, and the key never reaches the control.
    EXPECT_TRUE(d->PreviewKey(Qt::Key_F2));
    EXPECT_EQ(Cds->State(), dsBrowse);

    // One typed letter is enough to put the row in edit, which swaps the two pairs of buttons.
    Type(Child<QWidget>(d.get(), "DBEditColor"), u"x"_s);
    EXPECT_EQ(Cds->State(), dsEdit);
    s = buttons();
    EXPECT_TRUE(!s.append && !s.remove && s.save && s.cancel);

    // Enter moves to the next control and is consumed.
    auto* color = Child<QWidget>(d.get(), "DBEditColor");
    color->setFocus();
    QTest::keyClick(color, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), color);

    // F2 saves (what was typed reaches the field first).
    EXPECT_TRUE(d->PreviewKey(Qt::Key_F2));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Cds->State(), dsBrowse);
    // The row has gone to the server, not only back to browse state.
    EXPECT_EQ(Cds->ChangeCount(), 0);
    // The stored colour 雅川青 with the typed x after it, seen through the full name, so the name was
    // rebuilt from the new colour.
    EXPECT_TRUE(Text(Cds, "ShopProductName").contains(u"雅川青x"_s));
    EXPECT_TRUE(d->DataChanged());
    s = buttons();
    EXPECT_TRUE(s.append && s.remove && !s.save && !s.cancel);

    // F1 starts a new row and puts the focus on the type.
    EXPECT_TRUE(d->PreviewKey(Qt::Key_F1));
    EXPECT_EQ(Cds->State(), dsInsert);
    // A widget with a focus proxy passes the focus on, so the proxy is the one expected when there
    // is one.
    EXPECT_EQ(QApplication::focusWidget(),
              Child<QWidget>(d.get(), "DBComboBoxProductType")->focusProxy()
                  ? Child<QWidget>(d.get(), "DBComboBoxProductType")->focusProxy()
                  : Child<QWidget>(d.get(), "DBComboBoxProductType"));
    // Drops the row started by F1, so nothing is pending when the dialog is destroyed.
    Cds->Cancel();
}

TEST_F(ProductDialog, LeavingAPartOfTheNameShowsTheFullNameAndSubTypesFollowTheType) {
    auto d = OpenDialog();
    d->ToolButtonAppendClick();
    auto* brand = Child<QComboBox>(d.get(), "DBComboBoxProductBrand");
    auto* model = Child<QWidget>(d.get(), "DBEditProductName");
    Type(brand, u"苹果"_s);
    brand->setFocus();
    // Leaving the brand hands its text to the field, and leaving the model below does the same.
    // The full name needs both.
    model->setFocus();
    Type(model, u"iPhone 6S"_s);
    Child<QWidget>(d.get(), "DBEditColor")->setFocus();
    // Colour and specification are still blank, so the name is brand plus model, without empty
    // brackets.
    EXPECT_EQ(Text(Cds, "ShopProductName"), u"苹果iPhone 6S"_s);
    EXPECT_EQ(Child<QLineEdit>(d.get(), "DBEdit6")->text(), u"苹果iPhone 6S"_s);

    // The type list: the catalogue's types first, then the company's own.
    auto* type = Child<QComboBox>(d.get(), "DBComboBoxProductType");
    ASSERT_GT(type->count(), 3);
    EXPECT_EQ(type->itemText(0), u"手机"_s);
    // Sets the type directly in the field. The sub-type list is then filled by calling its
    // drop-down handler, so no popup has to open.
    Cds->FieldByName(u"ProductType"_s)->setAsString(u"配件"_s);
    d->DBComboBoxProductSubTypeDropDown();
    auto* subType = Child<QComboBox>(d.get(), "DBComboBoxProductSubType");
    QStringList items;
    for (int i = 0; i < subType->count(); ++i)
        items << subType->itemText(i);
    EXPECT_EQ(items.mid(0, 2), (QStringList{u"电池"_s, u"耳机"_s})) << "catalogue order";
    EXPECT_TRUE(items.contains(u"保护壳"_s));
    // A sub-type of 手机, so it must not be offered while the type is 配件.
    EXPECT_FALSE(items.contains(u"智能机"_s));
    // A set keeps one of each, so equal sizes mean that no sub-type is listed twice, even if both
    // the catalogue and the company have it.
    EXPECT_EQ(items.size(), QSet<QString>(items.begin(), items.end()).size());
    Cds->Cancel();
}

TEST_F(ProductDialog, CloseQuestions) {
    struct Case {
        const char* name;
        // One answer for each question expected, in the order they are asked.
        std::deque<QMessageBox::StandardButton> answers;
        QStringList questions;
        bool closed;
        TDataSetState state;
    };
    // The second question comes only after 否 to the first. Answering 否 to both means neither
    // storing nor losing the values, so the dialog can only stay open.
    const Case cases[] = {
        {"save", {QMessageBox::Yes}, {u"是否保存数据？"_s}, true, dsBrowse},
        {"do not save, cancel",
         {QMessageBox::No, QMessageBox::Yes},
         {u"是否保存数据？"_s, u"确定要取消对数据的修改吗？"_s},
         true,
         dsBrowse},
        {"neither: the dialog stays open on the user's values",
         {QMessageBox::No, QMessageBox::No},
         {u"是否保存数据？"_s, u"确定要取消对数据的修改吗？"_s},
         false,
         dsEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case, so that each dialog opens on the same product wherever the last
        // one left the cursor.
        ASSERT_TRUE(Cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
        const QString note = Text(Cds, "Note");
        auto d = OpenDialog();
        Type(Child<QWidget>(d.get(), "DBEditColor"), u"y"_s);
        // Clears what earlier cases asked, because the whole list is compared below.
        Questions.clear();
        Answers = c.answers;
        d->close();
        EXPECT_EQ(Questions, c.questions);
        EXPECT_EQ(d->isHidden(), c.closed);
        EXPECT_EQ(Cds->State(), c.state);
        if (c.state == dsEdit) {
            EXPECT_TRUE(Text(Cds, "ProductColor").endsWith(u"y"_s)) << "nothing lost";
            // The dialog stayed open with the row in edit, so the test drops the change itself
            // before the dialog is destroyed.
            Cds->Cancel();
        }
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    }

    // A save that fails keeps the dialog open with the row in edit.
    auto d = OpenDialog();
    // A new row with nothing filled in, so saving it is refused at the required type.
    d->ToolButtonAppendClick();
    Questions.clear();
    Answers = {QMessageBox::Yes};
    d->close();
    EXPECT_EQ(Errors, QStringList{u"商品类别 不能空白"_s});
    EXPECT_FALSE(d->isHidden());
    // The new row survives the refused save, and the user can fill in the missing value and try
    // again.
    EXPECT_EQ(Cds->State(), dsInsert);
    EXPECT_EQ(QApplication::focusWidget(), Child<QComboBox>(d.get(), "DBComboBoxProductType"))
        << "the refused field's control has the focus";
    Cds->Cancel();
}

// A dialog placed low on the screen and grown to show its pages moves up until it shows whole.
TEST_F(ProductDialog, AGrownDialogStaysOnTheScreen) {
    // Built by hand instead of through OpenDialog, because the move has to come between opening
    // and showing.
    auto d = std::make_unique<TFormProductEdit>(nullptr);
    d->Open(Product);
    // The available area leaves out what the system reserves, such as a task bar.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Leaves about 200 pixels below the top edge, so a taller dialog would run off the bottom if
    // it did not move.
    d->move(room.left() + 10, room.bottom() - 200);
    ShowActive(d.get());
    // Lets pending layout and move events run before the position is measured.
    QApplication::processEvents();
    // frameGeometry includes the title bar and borders, so the whole window is checked, not just
    // its contents.
    EXPECT_LE(d->frameGeometry().bottom(), room.bottom());
    EXPECT_GE(d->frameGeometry().top(), room.top());
    // The limit works out at 698 pixels for the dialog without its frame.
    EXPECT_LE(d->height(), 768 - 40 - 30) << "within a 1366 × 768 screen";
}

// One Esc in a field being typed drops nothing without a word: it asks as the close does, 是
// stores the typing, 否 and then agreeing to cancel leaves the stored value.
TEST_F(ProductDialog, AnEscInATypedFieldAsksAsTheCloseDoes) {
    // Reads the colour from the server's table, not from the client's cache, so only a value
    // really stored counts.
    const auto stored = [&](const QString& id) {
        return (*Server)
            ->db()
            .scalar(u"SELECT ProductColor FROM Product WHERE CompanyCode = ? AND ProductId = ?"_s,
                    {dc::CompanyCode, id})
            .toString();
    };
    // Two products, so a value written to the wrong row shows.
    Cds->First();
    // Picks a product other than the known one: the first row, or the one after it if the first is
    // the known one. The comma moves the cursor on and then reads the id there.
    const QString other = Cds->FieldByName(u"ProductId"_s)->AsString() == dp::KnownPhoneId
                              ? (Cds->Next(), Cds->FieldByName(u"ProductId"_s)->AsString())
                              : Cds->FieldByName(u"ProductId"_s)->AsString();
    const QString otherColor = stored(other);
    const QString before = stored(dp::KnownPhoneId);
    // The order matters: the case that stores nothing comes first, because the second overwrites
    // the colour that the first compares with.
    const struct {
        const char* answer;
        std::deque<QMessageBox::StandardButton> answers;
        QStringList asked;
        QString kept;
    } cases[] = {
        {"否, then cancel",
         {QMessageBox::No, QMessageBox::Yes},
         {u"是否保存数据？"_s, u"确定要取消对数据的修改吗？"_s},
         before},
        {"是", {QMessageBox::Yes}, {u"是否保存数据？"_s}, u"香槟金"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(Cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
        auto d = OpenDialog();
        auto* color = Child<QLineEdit>(d.get(), "DBEditColor");
        QTest::mouseClick(color, Qt::LeftButton);
        // Selects the old colour so that the typing replaces it, and the stored value is then
        // exactly what was typed.
        QTest::keyClick(color, Qt::Key_A, Qt::ControlModifier);
        TypeText(color, u"香槟金"_s);
        Questions.clear();
        Answers = c.answers;
        QTest::keyClick(color, Qt::Key_Escape);
        // Removes any answer left unused, so that it cannot answer a question in the next case.
        Answers.clear();
        EXPECT_EQ(Questions, c.asked);
        EXPECT_EQ(Errors, QStringList());
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(stored(dp::KnownPhoneId), c.kept);
        EXPECT_EQ(stored(other), otherColor);
    }
}

// A paste that does not fit 商品型号 is refused with its width, the field as it was; one that fits
// is taken.
TEST_F(ProductDialog, APastePastTheFieldsWidthIsRefusedWithTheWidth) {
    ASSERT_TRUE(Cds->Locate(u"ProductId"_s, dp::KnownPhoneId));
    auto d = OpenDialog();
    auto* name = Child<QLineEdit>(d.get(), "DBEditProductName");
    QTest::mouseClick(name, Qt::LeftButton);
    // With everything selected the paste replaces the text, so the length checked is that of the
    // clipboard alone.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    const QString shown = name->text();
    QGuiApplication::clipboard()->setText(QString(70, u'型'));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Errors, QStringList{u"商品型号的内容太长（70个字符），最多 60 个字符"_s});
    EXPECT_EQ(name->text(), shown);
    Errors.clear();
    // Exactly 60 characters, the longest text that fits, so the limit itself is shown to be
    // allowed.
    QGuiApplication::clipboard()->setText(QString(60, u'型'));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Errors, QStringList());
    EXPECT_EQ(name->text(), QString(60, u'型'));
    // Closing asks twice: not to save, then to agree to cancel, so the pasted name is never
    // stored.
    Answers = {QMessageBox::No, QMessageBox::Yes};
    d->close();
    Answers.clear();
}

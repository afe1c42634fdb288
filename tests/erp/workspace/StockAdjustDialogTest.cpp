// The stock-adjust dialog against the stand-in server: the head office picks the shop (the depot
// is cleared) and alone approves; a shop user's loss offers the code box without prices or the
// shop picker; another shop's bill is sent only by administrators and for further shops
// ("没有查看其它门店单据的权限"); a loss of a code not in stock is refused naming the code, and
// approvals move stock and are reversed exactly.

#include "tests/erp/workspace/StockFixture.h"

#include "core/KvoSystemWeb.h"
#include "erp/workspace/DmStock.h"
#include "erp/workspace/DmStockAdjust.h"
#include "erp/workspace/FormInputQuantity.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/data/DataSource.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSelectBase.h"
#include "toolkit/SumDBGrid.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

// Belongs to the shop dc::WalkNodeId. Choosing a shop clears the depot, so tests choose the shop
// first and this depot afterwards.
const QString WalkDepot = u"{A1000000-0000-4000-8000-000000000004}"_s; // 步行街店仓

// Builds the table that SetPermission takes: one row per module with its seven flags set to true,
// packed into a variant. Tests can thus show that a refusal remains even for a user who holds each
// of these rights.
QVariant AllRights(const QStringList& modules) {
    TClientDataSet cds;
    cds.FieldDefs()->Add(u"ModuleName"_s, ftWideString, 50);
    const char* flags[] = {"CanBrowse", "CanModify",  "CanDelete",   "CanPrint",
                           "CanExport", "CanApprove", "CanUnApprove"};
    for (const char* f : flags)
        cds.FieldDefs()->Add(QString::fromLatin1(f), ftBoolean);
    // The dataset is created from the field definitions, so the module name and the flags have to
    // be added before this call.
    cds.CreateDataSet();
    for (const QString& m : modules) {
        cds.Append();
        cds.FieldByName(u"ModuleName"_s)->setAsString(m);
        for (const char* f : flags)
            cds.FieldByName(QString::fromLatin1(f))->setAsBoolean(true);
        cds.Post();
    }
    return PackVariant(cds.Data());
}

// The names serve twice: as the modules a right is given for and as the bill types passed to Open.
const QStringList AdjustTypes{u"库存初始化单"_s, u"库存盘盈单"_s, u"库存盘亏单"_s};

// Helpers for filling in a bill without its on-screen controls. AddLine and SetDepot write to the
// dialog's datasets directly, Pick answers the next picker through Dialogs, and NewUser prepares
// an employee who can sign in. NewUser uses Global's session, so it has to run while an
// administrator is signed in.
class StockAdjustDialog : public TStockTest {
protected:
    // Gives a null pointer when no button has the name, and the callers use the result without
    // checking, so the names must match the form's.
    static QToolButton* Button(QWidget* d, const char* name) {
        return d->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Picks the row of a picker whose Field is Value.
    std::function<int(QDialog&)> Pick(const QString& Field, const QString& Value) {
        // Captures by value because the lambda runs later, when a picker opens, and the arguments
        // Pick was called with may be gone by then.
        return [=](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            // Ignores case, as an id can be written in upper or lower case. The row found becomes
            // the current one, which BitBtnSelectClick then takes.
            EXPECT_TRUE(picker.CdsResult()->Locate(Field, Value, loCaseInsensitive)) << Value.toStdString();
            picker.BitBtnSelectClick();
            return int(QDialog::Accepted);
        };
    }
    // The price is passed as text and so reaches the field without going through a binary
    // floating-point number. An empty code is used for goods counted by quantity, such as Part.
    static void AddLine(TFormStockAdjustEdit& d, const QString& product, const QString& code, int quantity,
                        const QString& price) {
        TClientDataSet* lines = d.DsStockAdjustDtl()->DataSet();
        lines->Append();
        lines->FieldByName(u"ProductCode"_s)->setAsString(product);
        lines->FieldByName(u"UniqueCode"_s)->setAsString(code);
        lines->FieldByName(u"Quantity"_s)->setAsInteger(quantity);
        lines->FieldByName(u"Price"_s)->setAsString(price);
        lines->Post();
    }
    static void SetDepot(TFormStockAdjustEdit& d, const QString& id, const QString& name) {
        TClientDataSet* head = d.DsStockAdjust()->DataSet();
        // A head that is already being inserted or edited is left in that state; only a browsing
        // one needs Edit before its fields can be written. The change is not posted here, which
        // leaves that to the dialog's save.
        if (head->State() == dsBrowse) head->Edit();
        head->FieldByName(u"DepotId"_s)->setAsString(id);
        head->FieldByName(u"DepotName"_s)->setAsString(name);
    }
    // The employee has to exist before a password and rights can be given to the name. The node
    // decides whether the user belongs to the head office or to a shop.
    void NewUser(const QString& name, const QString& node) {
        Global->RIOErpWeb()->SetEmployee(Global->LoginId(), node, name, u"财务部"_s, QString(), QString(),
                                         false, false);
        Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), name, u"pw-12345"_s);
        Global->RIOErpWeb()->SetPermission(Global->LoginId(), name, AllRights(AdjustTypes));
    }
};

TEST_F(StockAdjustDialog, TheHeadOfficePicksTheShopWhichClearsTheDepot) {
    TFormStockAdjustEdit d;
    // An empty serial number starts a new bill. The number is given on saving, as the KCPY check
    // below shows.
    d.Open(u"库存盘盈单"_s, QString());
    TClientDataSet* head = d.DsStockAdjust()->DataSet();
    EXPECT_EQ(Text(head, u"NodeName"_s), u"总部"_s);
    EXPECT_FALSE(d.findChild<QPushButton*>(u"ButtonSelectNode"_s)->isHidden());
    // The depot is filled in first only so that its clearing can be seen once the shop has
    // changed.
    SetDepot(d, MainDepotId, u"总仓"_s);
    // Has to be in place before the key is pressed, because F7 opens the shop picker at once.
    Dialogs = Pick(u"AddressBookId"_s, dc::WalkNodeId);
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F7));
    EXPECT_EQ(Errors, QStringList());
    // Compared in upper case, because the same id may differ in the case of its letters.
    EXPECT_EQ(Text(head, u"NodeId"_s).toUpper(), dc::WalkNodeId.toUpper());
    EXPECT_EQ(Text(head, u"DepotId"_s), QString());
    // With the shop changed and no depot chosen, adding a line is refused until a depot is picked
    // again.
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请先选择仓库"_s);
    Dialogs = Pick(u"DepotId"_s, WalkDepot);
    d.ButtonSelectDepotClick();
    EXPECT_EQ(Text(head, u"DepotName"_s), u"步行街店仓"_s);
    // The administrator saves and approves the shop's gain.
    AddLine(d, Part, QString(), 4, u"12.5"_s);
    d.ToolButtonSaveClick();
    EXPECT_TRUE(Text(head, u"SerialNo"_s).startsWith(u"KCPY"_s));
    EXPECT_TRUE(Button(&d, "ToolButtonApprove")->isEnabled());
    d.SpeedButtonApproveClick();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    EXPECT_TRUE(Button(&d, "ToolButtonUnApprove")->isEnabled());
    // A completed bill can only be taken back by un-approving it; deleting is switched off.
    EXPECT_FALSE(Button(&d, "ToolButtonDelete")->isEnabled());
}

// F7 serves a bill saved already too: the head office moves the shop's unapproved gain to itself,
// picks its depot and saves; the stored bill is the head office's, with its lines, and its
// approval receives the goods there.
TEST_F(StockAdjustDialog, TheHeadOfficeMovesASavedBillToAnotherShop) {
    QString serial;
    {
        // The inner block ends the first dialog before the bill is opened again, so the second one
        // works on what the server stored and not on data left in memory.
        TFormStockAdjustEdit d;
        d.Open(u"库存盘盈单"_s, QString());
        Dialogs = Pick(u"AddressBookId"_s, dc::WalkNodeId);
        d.ButtonSelectNodeClick();
        // Comes after the shop was picked, since picking would clear a depot set earlier.
        SetDepot(d, WalkDepot, u"步行街店仓"_s);
        AddLine(d, Part, QString(), 3, u"8"_s);
        d.ToolButtonSaveClick();
        serial = Text(d.DsStockAdjust()->DataSet(), u"SerialNo"_s);
    }
    ASSERT_FALSE(serial.isEmpty());
    TFormStockAdjustEdit d;
    d.Open(u"库存盘盈单"_s, serial);
    TClientDataSet* head = d.DsStockAdjust()->DataSet();
    Dialogs = Pick(u"AddressBookId"_s, RootNodeId);
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F7));
    EXPECT_EQ(Text(head, u"DepotId"_s), QString());
    Dialogs = Pick(u"DepotId"_s, MainDepotId);
    d.ButtonSelectDepotClick();
    d.ToolButtonSaveClick();
    ASSERT_EQ(Errors, QStringList());
    // The bill keeps its serial number and its line: it is moved, not replaced by a new one.
    EXPECT_EQ(Text(head, u"SerialNo"_s), serial);
    EXPECT_EQ(Text(head, u"NodeId"_s).toUpper(), RootNodeId.toUpper());
    EXPECT_EQ(Text(head, u"DepotName"_s), u"总仓"_s);
    EXPECT_EQ(d.DsStockAdjustDtl()->DataSet()->RecordCount(), 1);
    d.SpeedButtonApproveClick();
    ASSERT_EQ(Errors, QStringList());
    // Looks at the stock itself. The bill must have produced one receipt of 3 pieces in the head
    // office's depot, none in the shop's.
    TDmStock stock(Global.get());
    stock.OpenIn(u"(InSerialNo = '%1')"_s.arg(serial));
    TClientDataSet* in = stock.CdsIn();
    ASSERT_EQ(in->RecordCount(), 1);
    EXPECT_EQ(Text(in, u"DepotId"_s).toUpper(), MainDepotId.toUpper());
    EXPECT_EQ(in->FieldByName(u"InQuantity"_s)->AsInteger(), 3);
}

TEST_F(StockAdjustDialog, AShopUsersLossHasTheCodeBoxNoPricesAndNoApproval) {
    // The rights, approval among them, are given while the first user is still signed in. The
    // refusals further down therefore come from the user belonging to a shop and not from a
    // missing right.
    Global->RIOErpWeb()->SetPermission(Global->LoginId(), dc::ShopAssistant, AllRights(AdjustTypes));
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    TFormStockAdjustEdit d;
    d.Open(u"库存盘亏单"_s, QString());
    EXPECT_FALSE(d.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s)->isHidden());
    EXPECT_TRUE(d.findChild<QPushButton*>(u"ButtonSelectNode"_s)->isHidden());
    EXPECT_FALSE(d.SumDBGrid1()->FindColumnByName(u"Price"_s)->Visible());
    EXPECT_FALSE(d.SumDBGrid1()->FindColumnByName(u"AuxCode"_s)->Visible());
    EXPECT_TRUE(d.findChild<QTabWidget*>(u"PageControl1"_s)->isTabVisible(2));
    int shown = 0;
    // The comma expression counts the call and then returns 0 as the dialog's result.
    Dialogs = [&](QDialog&) { return ++shown, 0; };
    // PreviewKey reports the key as handled although no picker opens.
    EXPECT_TRUE(d.PreviewKey(Qt::Key_F7));
    EXPECT_EQ(shown, 0) << "F7 does nothing outside the head office";

    // His own gain: 保存 and 取消 follow the edits, 审核 never comes.
    TFormStockAdjustEdit gain;
    gain.Open(u"库存盘盈单"_s, QString());
    SetDepot(gain, WalkDepot, u"步行街店仓"_s);
    AddLine(gain, Part, QString(), 2, u"3"_s);
    EXPECT_TRUE(Button(&gain, "ToolButtonSave")->isEnabled());
    gain.ToolButtonSaveClick();
    EXPECT_EQ(Errors, QStringList());
    // After saving there is nothing left to save, so the button goes off, while deleting becomes
    // possible because the bill now exists and is unapproved.
    EXPECT_FALSE(Button(&gain, "ToolButtonSave")->isEnabled());
    EXPECT_FALSE(Button(&gain, "ToolButtonApprove")->isEnabled());
    EXPECT_TRUE(Button(&gain, "ToolButtonDelete")->isEnabled());
    // Asked anyway, the company's word refuses (approving is the head office's alone), and so does
    // the server to a raw call.
    EXPECT_EQ(ErrorOf([&] { gain.DmStockAdjust()->ApproveStockAdjust(); }),
              u"登录用户不隶属于企业的总部（总部）"_s);
    // Calls the server past the dialog and its data module, so the different message shows a
    // second check that does not depend on the client.
    EXPECT_EQ(ErrorOf([&] {
                  Global->RIOErpWeb()->ApproveStockAdjust(Global->LoginId(),
                                                          gain.DmStockAdjust()->SerialNo());
              }),
              u"只有总部的用户才能审核、反审核此类单据或添加备注"_s);
}

TEST_F(StockAdjustDialog, AnotherShopsBillIsSentOnlyForTheShopsAUserWasGiven) {
    // Belongs to the head office and has full rights to the three bill types, but has not been
    // given a further shop. That is the only thing the two halves of the test differ in.
    NewUser(u"钱芳"_s, RootNodeId);
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"pw-12345"_s);
    // Both halves fill in the same bill for the other shop, so the different outcomes can only
    // come from the permission granted in between.
    auto fill = [&](TFormStockAdjustEdit& d) {
        d.Open(u"库存初始化单"_s, QString());
        Dialogs = Pick(u"AddressBookId"_s, dc::WalkNodeId);
        d.ButtonSelectNodeClick();
        SetDepot(d, WalkDepot, u"步行街店仓"_s);
        AddLine(d, Part, QString(), 1, u"5"_s);
    };
    {
        TFormStockAdjustEdit d;
        fill(d);
        // Clears the record just before saving, so that what is found afterwards stems from this
        // save. No SetStockAdjust call means the client refused before sending the bill.
        ClearCalls();
        EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"没有查看其它门店单据的权限"_s);
        EXPECT_TRUE(Calls().filter(u"SetStockAdjust"_s).isEmpty());
        EXPECT_EQ(d.DsStockAdjustDtl()->DataSet()->RecordCount(), 1) << "nothing lost";
    }
    Global.reset();
    Global = SignIn(dc::Admin, AdminPassword);
    // Granting a shop takes an administrator's session, hence the change of login to the
    // administrator and back.
    Global->RIOErpWeb()->SetMoreNodePermission(Global->LoginId(), u"钱芳"_s, dc::WalkNodeId);
    Global.reset();
    Global = SignIn(u"钱芳"_s, u"pw-12345"_s);
    TFormStockAdjustEdit d;
    fill(d);
    d.ToolButtonSaveClick();
    EXPECT_TRUE(Text(d.DsStockAdjust()->DataSet(), u"SerialNo"_s).startsWith(u"KCCS"_s));
}

TEST_F(StockAdjustDialog, ALossOfACodeNotInStockIsRefusedNamingTheCode) {
    // Opening stock of two codes, then a loss of one through the code box at its assessment price.
    TFormStockAdjustEdit opening;
    opening.Open(u"库存初始化单"_s, QString());
    SetDepot(opening, MainDepotId, u"总仓"_s);
    AddLine(opening, Phone, u"KC0000000001"_s, 1, u"800"_s);
    AddLine(opening, Phone, u"KC0000000002"_s, 1, u"800"_s);
    opening.ToolButtonSaveClick();
    // Only approval brings the two codes into stock. Without it the loss below would find neither
    // the code nor its price.
    opening.SpeedButtonApproveClick();
    ASSERT_EQ(Text(opening.DsStockAdjust()->DataSet(), u"State"_s), u"已完成"_s);

    TFormStockAdjustEdit loss;
    loss.Open(u"库存盘亏单"_s, QString());
    SetDepot(loss, MainDepotId, u"总仓"_s);
    auto* box = loss.findChild<QPlainTextEdit*>(u"MemoUniqueCode"_s);
    // The same code in lower and upper case. The box treats both as one, so a single line results.
    box->setPlainText(u"kc0000000001\nKC0000000001"_s);
    loss.ProcessCodeBox();
    TClientDataSet* lines = loss.DsStockAdjustDtl()->DataSet();
    ASSERT_EQ(lines->RecordCount(), 1) << "a code once";
    // No price was entered: the 800 comes from the opening stock of this code.
    EXPECT_EQ(lines->FieldByName(u"Price"_s)->AsBCD().toCurrency(), Currency::fromInt(800));
    // A code that is not in stock can be entered and saved; it is the approval that refuses it.
    AddLine(loss, Phone, u"NOTHERE00001"_s, 1, u"0"_s);
    loss.ToolButtonSaveClick();
    // Moves away from the line just added. The check after the refusal can then show that the
    // approval itself went to the offending line.
    lines->First();
    EXPECT_TRUE(ErrorOf([&] { loss.SpeedButtonApproveClick(); }).contains(u"{NOTHERE00001}"_s));
    EXPECT_EQ(Text(lines, u"UniqueCode"_s), u"NOTHERE00001"_s) << "the refused line is current";

    // Without it the loss goes through, and its un-approval puts the code back.
    lines->Locate(u"UniqueCode"_s, u"NOTHERE00001"_s);
    lines->Delete();
    loss.ToolButtonSaveClick();
    loss.SpeedButtonApproveClick();
    // Counts codes starting with KC that still have a remaining quantity: two were opened and one
    // is written off, which leaves 1. After the un-approval the query is opened again, as the
    // dataset holds the earlier result, and finds 2.
    TDmStock stock(Global.get());
    stock.OpenIn(u"(InRemainQuantity > 0) and (UniqueCode Like 'KC%')"_s);
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 1);
    loss.SpeedButtonUnApproveClick();
    stock.OpenIn(u"(InRemainQuantity > 0) and (UniqueCode Like 'KC%')"_s);
    EXPECT_EQ(stock.CdsIn()->RecordCount(), 2);
}

TEST_F(StockAdjustDialog, LinesComeFromASheetAndTheOpeningSampleListsEveryProduct) {
    // Installed before the menu items for sample and import are used, since both work with
    // spreadsheet files.
    InstallExcelHooks(*Global);
    const QString folder = makeTempDir();
    TFormStockAdjustEdit d;
    d.Open(u"库存初始化单"_s, QString());
    EXPECT_EQ(ErrorOf([&] { d.MenuImportClick(); }), u"请先选择仓库"_s);
    SetDepot(d, MainDepotId, u"总仓"_s);

    // The sample: the titles the import reads, one row per product by type and name.
    Files = [&](const TFileRequest&) { return QDir(folder).filePath(u"库存初始化单.xls"_s); };
    d.MenuDownloadClick();
    auto sample = TSpreadsheetWorkbook::open(QDir(folder).filePath(u"库存初始化单.xls"_s));
    const TSpreadsheetSheet& sheet = sample->sheet(0);
    // Cells count from 1 while sheets count from 0. Row 1 holds the titles, so the products start
    // in row 2.
    EXPECT_EQ(sheet.text(1, 1), u"商品编码"_s);
    TClientDataSet* products = Global->DmProduct()->CdsProduct();
    QStringList expected;
    for (products->First(); !products->Eof(); products->Next())
        expected << Text(products, u"ProductType"_s) + u'|' + Text(products, u"ShopProductName"_s);
    QStringList listed;
    // The list ends at the first row without a product code.
    for (int r = 2; !sheet.text(r, 1).isEmpty(); ++r)
        listed << sheet.text(r, 2) + u'|' + sheet.text(r, 3);
    // Sorted copies compare the content alone. The order of the rows is checked separately below,
    // on the unsorted list.
    QStringList a = listed, b = expected;
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);
    // Ordered by type: each type's products together.
    QStringList types;
    // Notes a type whenever it differs from the one before. Rows of types A, A, B give A, B; rows
    // A, B, A give A, B, A, and removeDuplicates then returns 1 and the check fails.
    for (const QString& row : listed)
        if (types.isEmpty() || types.last() != row.section(u'|', 0, 0)) types << row.section(u'|', 0, 0);
    EXPECT_EQ(types.removeDuplicates(), 0) << types.join(u',').toStdString();

    // A sheet without 商品编码 is refused; one with it adds its lines.
    auto import = [&](const QList<QStringList>& rows) {
        TSpreadsheetWorkbook book;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
        const QString path = QDir(folder).filePath(u"lines.xlsx"_s);
        book.save(path);
        QString refusal;
        Dialogs = [&](QDialog& dialog) {
            auto& form = dynamic_cast<TFormImportData&>(dialog);
            form.LoadFile(path);
            try {
                // The exception is caught inside the lambda so that the dialog can still return
                // its result and MenuImportClick ends normally.
                form.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
            }
            return form.result();
        };
        d.MenuImportClick();
        // The lambda refers to local variables of this function, so it has to be removed before
        // they go out of scope.
        Dialogs = nullptr;
        return refusal;
    };
    // The column for the product code is required, and its absence is reported by name before
    // lines are added.
    EXPECT_EQ(import({{u"唯一码"_s, u"数量"_s}, {u"KC0000000011"_s, u"1"_s}}),
              u"导入的数据中欠缺列：商品编码"_s);
    EXPECT_EQ(import({{u"商品编码"_s, u"唯一码"_s, u"数量"_s, u"单价"_s},
                      {Phone, u"kc0000000011"_s, u"1"_s, u"700"_s},
                      {Part, QString(), u"5"_s, u"3.5"_s}}),
              QString());
    TClientDataSet* lines = d.DsStockAdjustDtl()->DataSet();
    ASSERT_EQ(lines->RecordCount(), 2);
    // Locate is called here without the option to ignore case, so the code entered in lower case
    // must have been stored in upper case.
    EXPECT_TRUE(lines->Locate(u"UniqueCode"_s, u"KC0000000011"_s));
    d.ToolButtonSaveClick();
    EXPECT_TRUE(Text(d.DsStockAdjust()->DataSet(), u"SerialNo"_s).startsWith(u"KCCS"_s));
}

} // namespace

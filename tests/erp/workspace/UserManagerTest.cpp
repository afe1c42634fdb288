// The page 用户权限, the user editor and the ERP right editor against the stand-in server: the
// editor's rules in order with the focus on the field, the tab veto, the password "*" rule, the
// import's row-numbered refusals, deleting exactly the named user; rights shown per mask word,
// saved as the whole set, copied, other shops saved at once, refused by the server to others.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmEmployee.h"
#include "core/Global.h"
#include "core/KvoErpWeb.h"
#include "erp/workspace/ErpPages.h"
#include "erp/workspace/ErpRightTables.h"
#include "erp/workspace/FormCopyErpPermission.h"
#include "erp/workspace/FormUserEdit.h"
#include "erp/workspace/FrameSetEmployee.h"
#include "erp/workspace/FrameSetErpPermission.h"
#include "erp/workspace/FrameUserManager.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormPickNames.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using kvo::test::WriteSheet;
using namespace kvo::test;

namespace {} // namespace

class UserManager : public TMasterDataTest {
protected:
    // The hooks take the signed-in Global, which exists once the base SetUp has run, so that call
    // comes first.
    void SetUp() override {
        TMasterDataTest::SetUp();
        InstallExcelHooks(*Global);
    }
    // The server's employees by name.
    QStringList ServerUsers() {
        // Asks the server anew each time instead of reading the client's cache, so the checks see
        // what was really stored.
        TClientDataSet cds;
        cds.setData(
            UnpackVariant(Global->RIOErpWeb()->GetEmployee(Global->LoginId(), QString())).toByteArray());
        QStringList names;
        for (cds.First(); !cds.Eof(); cds.Next())
            names << cds.FieldByName(u"EmployeeName"_s)->AsString();
        return names;
    }
    bool ServerRight(const QString& user, const QString& module, const QString& field) {
        TClientDataSet cds;
        cds.setData(UnpackVariant(Global->RIOErpWeb()->GetPermission(Global->LoginId(), user)).toByteArray());
        // A module without a row counts as a right not given, the same as a stored false.
        return cds.Locate(u"ModuleName"_s, module, {}) && cds.FieldByName(field)->AsBoolean();
    }
    // Sends real key strokes, because QLineEdit emits textEdited for typing but not for setText.
    // Selecting all first makes the first key replace the old text instead of adding to it.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(UserManager, TheEditorRefusesInOrderWithTheFocusOnTheFieldAndSavesANewUser) {
    TFormUserEdit dialog(nullptr, *Global);
    dialog.Open(QString());
    // QApplication::focusWidget() names a widget only while a window of the program is active, so
    // the focus checks below need the dialog shown and activated.
    ShowActive(&dialog);
    TFrameSetEmployee* frame = dialog.FrameSetEmployee();
    ASSERT_TRUE(frame->Editing());
    auto* name = Child<QLineEdit>(frame, "EditEmployeeName");
    auto* department = Child<QLineEdit>(frame, "EditDepartment");
    auto* shop = Child<QLineEdit>(frame, "EditNodeName");
    auto* password = Child<QLineEdit>(frame, "EditPassword");
    // One attempt to save: what is entered first, the refusal expected, and the field that must
    // hold the focus afterwards.
    struct Step {
        std::function<void()> input;
        QString message;
        QWidget* focus;
    };
    // The steps build on each other. Each input cures the fault before it and leaves the next one
    // in place, so the table also fixes the order in which the editor checks. The name with a
    // blank inside is refused while the one with blanks around it passes, so outer blanks are
    // trimmed first. The passwords have 7, 5 and 21 characters, so the first fails on the star
    // alone and the others on the limits of 6 and 20.
    const Step steps[] = {
        {[] {}, u"门店不能空白"_s, shop},
        {[&] { shop->setText(dc::WalkNodeName); }, u"部门不能空白"_s, department},
        {[&] { department->setText(u" 销售部 "_s); }, u"姓名不能空白"_s, name},
        {[&] { name->setText(u"王 五"_s); }, u"姓名不能包含特殊字符 空格"_s, name},
        {[&] { name->setText(u"系统通知"_s); }, u"姓名不能使用系统保留的关键字"_s, name},
        {[&] { name->setText(u"李明"_s); }, u"姓名不能重复"_s, name},
        {[&] { name->setText(u" 王五 "_s); }, u"密码不能空白"_s, password},
        {[&] { password->setText(u"abc*def"_s); }, u"密码不能包含字符: *"_s, password},
        {[&] { password->setText(u"abcde"_s); }, u"密码的长度至少需要6位"_s, password},
        {[&] { password->setText(QString(21, u'a')); }, u"密码的长度不能超过20位"_s, password},
    };
    for (const Step& s : steps) {
        s.input();
        EXPECT_EQ(ErrorOf([&] { frame->ToolButtonSaveClick(); }), s.message);
        EXPECT_EQ(QApplication::focusWidget(), s.focus) << s.message.toStdString();
    }
    // None of the ten refused attempts may have reached the server.
    EXPECT_FALSE(ServerUsers().contains(u"王五"_s));
    password->setText(u"wangwu-1"_s);
    frame->ToolButtonSaveClick();
    EXPECT_EQ(dialog.UserName(), u"王五");
    EXPECT_TRUE(dialog.DataChanged());
    EXPECT_FALSE(frame->Editing());
    // After the save the field shows the star in place of the password just typed.
    EXPECT_EQ(password->text(), u"*");
    EXPECT_TRUE(ServerUsers().contains(u"王五"_s));
    EXPECT_NO_THROW(SignIn(u"王五"_s, u"wangwu-1"_s)) << "the password went with ResetPassword";
    // A shop assistant: the right tabs but 微商城权限.
    EXPECT_TRUE(dialog.PageControl()->isTabVisible(1));
    EXPECT_FALSE(dialog.PageControl()->isTabVisible(2));
    dialog.close();
}

TEST_F(UserManager, PasswordStarSendsNoPasswordAndTabsCannotBeLeftWithUnsavedEdits) {
    TFormUserEdit dialog(nullptr, *Global);
    dialog.Open(dc::ShopAssistant);
    ShowActive(&dialog);
    TFrameSetEmployee* frame = dialog.FrameSetEmployee();
    // An existing user opens for reading, and the first typed change switches the frame to
    // editing. A new user starts in editing at once.
    EXPECT_FALSE(frame->Editing());
    Type(Child<QLineEdit>(frame, "EditDepartment"), u"Sales"_s);
    EXPECT_TRUE(frame->Editing());
    // The edit is not saved yet, so the switch must be refused: the first tab stays current and
    // the user is told why.
    dialog.ShowTab(1);
    EXPECT_EQ(dialog.PageControl()->currentIndex(), 0);
    EXPECT_EQ(Questions, QStringList{u"请先保存或取消，再切换到其它页面"_s});
    // Drops the calls made while opening the dialog, so that the two checks below see just those
    // of the save.
    ClearCalls();
    frame->ToolButtonSaveClick();
    EXPECT_TRUE(Calls().contains(u"IKvoErpWeb.SetEmployee"_s)) << Calls().join(u',').toStdString();
    EXPECT_FALSE(Calls().contains(u"IKvoSystemWeb.ResetPassword"_s));
    // The password field was not touched. Had its star been sent as a password, the old one would
    // no longer sign in.
    EXPECT_NO_THROW(SignIn(dc::ShopAssistant, ShopPassword));
    dialog.ShowTab(1);
    EXPECT_EQ(dialog.PageControl()->currentIndex(), 1);
    EXPECT_NE(dialog.FrameSetErpPermission(), nullptr);
    dialog.close();
}

TEST_F(UserManager, DeleteRemovesExactlyTheNamedUser) {
    // 赵强 is a newcomer: no roster and no clock-ins keep him yet.
    for (const QString& table : {u"WorkPlan"_s, u"WorkClockIn"_s})
        (*Server)->db().exec(u"DELETE FROM %1 WHERE EmployeeName = ?"_s.arg(table), {dc::SegAssistant});
    RegisterErpPages();
    TFrameUserManager page(nullptr);
    page.Open();
    TClientDataSet* list = page.Users()->CdsResult();
    // Three is the starting count that the later checks of this page build on.
    EXPECT_EQ(list->RecordCount(), 3) << "every user but the registered administrator";
    EXPECT_FALSE(list->Locate(u"EmployeeName"_s, dc::Admin, {}));
    // The cache's cursor stands elsewhere, as another page may have left it.
    TClientDataSet* cache = Global->DmEmployee()->CdsEmployee();
    // The cache stands on one user and the page's list will stand on another. A delete that
    // followed the cache's cursor would remove the shop assistant, which the checks at the end
    // would show.
    ASSERT_TRUE(cache->Locate(u"EmployeeName"_s, dc::ShopAssistant, {}));
    // The reply for the confirmation question the delete asks, set before the dialog opens because
    // the question comes up inside the handler.
    Answers = {QMessageBox::Yes};
    Dialogs = [&](QDialog& d) {
        auto& edit = dynamic_cast<TFormUserEdit&>(d);
        edit.FrameSetEmployee()->ToolButtonDeleteClick();
        return d.result();
    };
    ASSERT_TRUE(list->Locate(u"EmployeeName"_s, dc::SegAssistant, {}));
    page.ToolButtonOpenClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Questions, QStringList{u"确定想删除用户吗?"_s});
    // The result is checked on the server, in the client's cache and in the page's list, since
    // each could be left behind by itself.
    const QStringList users = ServerUsers();
    EXPECT_FALSE(users.contains(dc::SegAssistant));
    EXPECT_TRUE(users.contains(dc::ShopAssistant));
    EXPECT_TRUE(Global->DmEmployee()->IsEmployeeNameExists(dc::ShopAssistant));
    EXPECT_FALSE(Global->DmEmployee()->IsEmployeeNameExists(dc::SegAssistant));
    EXPECT_EQ(list->RecordCount(), 2);
}

TEST_F(UserManager, ImportRefusesWithRowNumbersAndSavesNewUsersWithTheirPasswords) {
    RegisterErpPages();
    TFrameUserManager page(nullptr);
    page.Open();
    const QString dir = makeTempDir();
    const QStringList titles{u"门店"_s, u"姓名"_s, u"部门"_s, u"密码"_s};
    // Builds a valid row by default; a case then changes just the value it is about. The default
    // password has 7 characters, one above the minimum.
    auto row = [&](const QString& name, const QString& password = u"pw-1234"_s,
                   const QString& shop = dc::WalkNodeName) {
        return QStringList{shop, name, u"销售部"_s, password};
    };
    struct Case {
        const char* name;
        QList<QStringList> rows;
        QString message;
    };
    // In the row cases the first user is valid and the fault comes later, so the unchanged count
    // after each import also shows that nothing is saved in part. Row numbers count the data rows
    // without the titles: in the repeated-name case the name stands in data rows 2 and 5, and the
    // message names row 2.
    const Case cases[] = {
        {"a column 禁用", {titles + QStringList{u"禁用"_s}, row(u"甲"_s)}, u"导入的数据中不能存在列：禁用"_s},
        {"no department",
         {{u"门店"_s, u"姓名"_s, u"密码"_s}, {dc::WalkNodeName, u"甲"_s, u"pw-1234"_s}},
         u"导入的数据中欠缺列：部门"_s},
        {"a name the company has",
         {titles, row(u"甲"_s), row(u"李明"_s)},
         u"姓名不能重复，数据库中已存在相同的记录: 李明"_s},
        {"a name twice",
         {titles, row(u"甲"_s), row(u"乙"_s), row(u"丙"_s), row(u"丁"_s), row(u"乙"_s)},
         u"姓名不能重复，与第2行重复: 乙"_s},
        {"an unknown shop",
         {titles, row(u"甲"_s), row(u"乙"_s, u"pw-1234"_s, u"火星店"_s)},
         u"门店不存在: 火星店"_s},
        {"a short password", {titles, row(u"甲"_s), row(u"乙"_s, u"12345"_s)}, u"密码的长度至少需要6位"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteSheet(dir, QString::fromUtf8(c.name) + u".xlsx"_s, c.rows);
        QString refusal;
        Dialogs = [&](QDialog& d) {
            auto& import = dynamic_cast<TFormImportData&>(d);
            import.LoadFile(path);
            // The refusal is caught inside the handler, while the dialog is still up, and kept for
            // the comparison after the import returns. The dialog then ends with the result it has
            // at that point.
            try {
                import.ButtonOkClick();
            } catch (const EKvoError& e) {
                refusal = e.message();
            }
            return import.result();
        };
        page.MenuImportXLSClick();
        EXPECT_EQ(refusal, c.message);
        EXPECT_EQ(page.Users()->CdsResult()->RecordCount(), 3);
    }
    const QString good = WriteSheet(dir, u"good.xlsx"_s, {titles, row(u"甲"_s, u"jia-pw-1"_s), row(u"乙"_s)});
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(good);
        import.ButtonOkClick();
        return import.result();
    };
    // Empties the list of messages, so that the check below speaks of the good file alone.
    Errors.clear();
    page.MenuImportXLSClick();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // The three users from before plus the two of the file.
    EXPECT_EQ(page.Users()->CdsResult()->RecordCount(), 5);
    EXPECT_TRUE(ServerUsers().contains(u"乙"_s));
    // Signing in proves that the password of the row was set for that user, which a look at the
    // list could not show.
    EXPECT_NO_THROW(SignIn(u"甲"_s, u"jia-pw-1"_s));
}

TEST_F(UserManager, TheRightEditorShowsACheckBoxPerMaskWordAndSavesTheWholeSet) {
    TFrameSetErpPermission frame(nullptr, *Global);
    frame.Open(dc::ShopAssistant, erp_rights::ErpModules());
    TClientDataSet* rows = frame.CdsTempPermission();
    // Administrators' modules get no row; a shop user decides no "Root" operation.
    EXPECT_FALSE(rows->Locate(u"ModuleName"_s, u"下属门店"_s, {}));
    // The module has a row here, so the missing approve box below comes from the user's shop and
    // not from a missing module.
    ASSERT_TRUE(rows->Locate(u"ModuleName"_s, u"库存初始化单"_s, {}));
    EXPECT_FALSE(frame.HasCheckBox(u"库存初始化单"_s, u"CanApprove"_s));
    EXPECT_TRUE(frame.HasCheckBox(u"库存初始化单"_s, u"CanPrint"_s));
    EXPECT_FALSE(frame.HasCheckBox(u"商品"_s, u"CanApprove"_s));
    ASSERT_TRUE(rows->Locate(u"ModuleName"_s, u"零售出库单"_s, {}));
    EXPECT_TRUE(rows->FieldByName(u"CanModify"_s)->AsBoolean()) << "the stored flags are loaded";
    // For a head-office user the "Root" operations are his.
    TFrameSetErpPermission headOffice(nullptr, *Global);
    headOffice.Open(dc::Assistant, erp_rights::ErpModules());
    EXPECT_TRUE(headOffice.HasCheckBox(u"库存初始化单"_s, u"CanApprove"_s));

    auto* copy = Child<QToolButton>(&frame, "ToolButtonCopy");
    // Copying is open while nothing is unsaved, and the first edit below turns it off.
    EXPECT_TRUE(copy->isEnabled());
    ASSERT_TRUE(rows->Locate(u"ModuleName"_s, u"采购入库单"_s, {}));
    // The row is changed but not posted, and the frame must already report a change and offer the
    // save.
    rows->Edit();
    rows->FieldByName(u"CanBrowse"_s)->setAsBoolean(true);
    EXPECT_TRUE(frame.DataChanged());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(frame.SaveEnabled());
    frame.ToolButtonSaveClick();
    EXPECT_FALSE(frame.SaveEnabled());
    EXPECT_TRUE(ServerRight(dc::ShopAssistant, u"采购入库单"_s, u"CanBrowse"_s));

    // Saving on another tab sends the ERP rows unchanged with it.
    TFrameSetErpPermission afterSales(nullptr, *Global);
    // A second frame for the same user with other modules. If its save replaced the stored rights
    // with its own rows alone, the purchase right saved above and the retail right stored from the
    // start would be lost; both are read back below.
    afterSales.Open(dc::ShopAssistant, erp_rights::AfterSalesModules());
    afterSales.ToolButtonSelectAllClick();
    afterSales.ToolButtonSaveClick();
    EXPECT_TRUE(ServerRight(dc::ShopAssistant, u"售后工单"_s, u"CanPrint"_s));
    EXPECT_TRUE(ServerRight(dc::ShopAssistant, u"采购入库单"_s, u"CanBrowse"_s));
    EXPECT_TRUE(ServerRight(dc::ShopAssistant, u"零售出库单"_s, u"CanModify"_s));

    // 全选 over a column whose first row is ticked clears it.
    afterSales.SelectColumn(u"CanPrint"_s);
    afterSales.ToolButtonCancelClick();
    afterSales.CdsTempPermission()->First();
    EXPECT_TRUE(afterSales.CdsTempPermission()->FieldByName(u"CanPrint"_s)->AsBoolean())
        << "cancel drops the edits";
    afterSales.SelectColumn(u"CanPrint"_s);
    // The last row is looked at because the first decides the direction; a change that stopped at
    // the first row would leave this one ticked.
    afterSales.CdsTempPermission()->Last();
    EXPECT_FALSE(afterSales.CdsTempPermission()->FieldByName(u"CanPrint"_s)->AsBoolean());
}

TEST_F(UserManager, RightsAreCopiedAndOtherShopsSavedAtOnce) {
    TFrameSetErpPermission frame(nullptr, *Global);
    frame.Open(dc::ShopAssistant, erp_rights::ErpModules());
    // The right must be absent beforehand, or the check after the copy would prove nothing.
    ASSERT_FALSE(ServerRight(dc::SegAssistant, u"会员"_s, u"CanModify"_s));
    Dialogs = [&](QDialog& d) {
        if (auto* copy = dynamic_cast<TFormCopyErpPermission*>(&d)) {
            // With no name chosen the dialog raises and stays usable, so the same dialog can go on
            // with a name added.
            EXPECT_EQ(ErrorOf([&] { copy->ButtonOkClick(); }), u"至少需要选择一个人员");
            copy->AddNames({dc::SegAssistant});
            copy->ButtonOkClick();
        }
        return d.result();
    };
    frame.ToolButtonCopyClick();
    // The closing message arrives in Questions, the same list that collects the questions put to
    // the user.
    EXPECT_TRUE(Questions.contains(u"权限复制完毕"_s));
    EXPECT_TRUE(ServerRight(dc::SegAssistant, u"会员"_s, u"CanModify"_s));

    QStringList offered;
    Dialogs = [&](QDialog& d) {
        auto& pick = dynamic_cast<TFormPickNames&>(d);
        // Notes what the dialog offers before choosing, so the list of shops can be checked as
        // well as the choice.
        for (int i = 0; i < pick.List()->count(); ++i)
            offered << pick.List()->item(i)->text();
        pick.SetPicked({dc::SegNodeName});
        pick.accept();
        return int(QDialog::Accepted);
    };
    frame.ButtonSetOtherNodeClick();
    EXPECT_EQ(offered, QStringList{dc::SegNodeName}) << "neither his own shop nor the head office";
    EXPECT_EQ(frame.OtherNodeNames(), QStringList{dc::SegNodeName});
    // The click on the button has stored the choice by itself; no save of the frame follows. The
    // server keeps the shop's id, while the frame shows its name.
    EXPECT_EQ(Global->RIOErpWeb()->GetMoreNodePermission(Global->LoginId(), dc::ShopAssistant),
              dc::SegNodeId);
}

TEST_F(UserManager, TheServerRefusesRightsFromAUserWhoIsNoAdministrator) {
    // A session of its own for a user without administrator rights. The frame works through it,
    // while ServerRight reads back through the administrator's Global.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TFrameSetErpPermission frame(nullptr, *li);
    frame.Open(dc::ShopAssistant, erp_rights::ErpModules());
    frame.ToolButtonSelectAllClick();
    EXPECT_TRUE(ErrorOf([&] { frame.ToolButtonSaveClick(); }).contains(u"没有管理员的权限"_s));
    // A refused save must not mark the edits as stored, or they could not be saved again.
    EXPECT_TRUE(frame.SaveEnabled()) << "the edits stay";
    EXPECT_FALSE(ServerRight(dc::ShopAssistant, u"采购入库单"_s, u"CanBrowse"_s));
}

// Two administrators open 李明: the registered one saves a new mobile, then the assistant (张敏),
// from what he read before, saves a new department: refused in the system's words, his typing
// kept, the mobile the other saved still stored. Opened again, his save goes through and keeps it.
TEST_F(UserManager, ASaveFromAStaleReadIsRefusedWithTheEditsKept) {
    auto zhang = SignIn(dc::Assistant, AssistantPassword);
    TFormUserEdit dialog(nullptr, *zhang);
    // Reads the user before the other session writes below. This order is what makes the dialog's
    // data stale; opened after that save, it would meet no conflict.
    dialog.Open(dc::ShopAssistant);
    ShowActive(&dialog);
    TFrameSetEmployee* frame = dialog.FrameSetEmployee();

    TDmEmployee* employees = Global->DmEmployee();
    TClientDataSet* cache = employees->CdsEmployee();
    ASSERT_TRUE(cache->Locate(u"EmployeeName"_s, dc::ShopAssistant, {}));
    // Kept to show later that the refused save left the stored department as it was.
    const QString department = cache->FieldByName(u"Department"_s)->AsString();
    cache->Edit();
    cache->FieldByName(u"Mobile"_s)->setAsString(u"13911112222"_s);
    // Writes the new mobile through the administrator's session, so the other session's dialog
    // still holds the old one.
    employees->SetEmployee();

    auto* edit = Child<QLineEdit>(frame, "EditDepartment");
    Type(edit, u"Service"_s);
    EXPECT_EQ(ErrorOf([&] { frame->ToolButtonSaveClick(); }),
              u"数据已被其他用户修改或删除，请重新打开后再保存"_s);
    // The typed text and the editing state both stay, so the user can see what has not been saved.
    EXPECT_EQ(edit->text(), u"Service");
    EXPECT_TRUE(frame->Editing());
    // Reads the user from the server and joins mobile and department in one string, so a single
    // comparison shows whether either save has undone the other.
    const auto stored = [&] {
        TClientDataSet cds;
        cds.setData(
            UnpackVariant(Global->RIOErpWeb()->GetEmployee(Global->LoginId(), QString())).toByteArray());
        EXPECT_TRUE(cds.Locate(u"EmployeeName"_s, dc::ShopAssistant, {}));
        return cds.FieldByName(u"Mobile"_s)->AsString() + u' ' + cds.FieldByName(u"Department"_s)->AsString();
    };
    // The mobile is the one the other session saved, and the department is still the old one.
    EXPECT_EQ(stored(), u"13911112222 "_s + department);
    dialog.close();

    // A new dialog reads the user again and starts from the new mobile, so the save no longer
    // conflicts.
    TFormUserEdit again(nullptr, *zhang);
    again.Open(dc::ShopAssistant);
    ShowActive(&again);
    Type(Child<QLineEdit>(again.FrameSetEmployee(), "EditDepartment"), u"Service"_s);
    again.FrameSetEmployee()->ToolButtonSaveClick();
    // Both changes are now stored: the mobile from the first administrator and the department from
    // the second.
    EXPECT_EQ(stored(), u"13911112222 Service"_s);
    again.close();
}

// The CRM right centre, its right editor and the copy dialog against the stand-in server, driven
// as an administrator would: the module tree, the rows built from a module's columns and the
// stored rights, the flags and links, filters, saving, cancelling and copying.

#include "tests/app/TypeKeys.h"
#include "tests/crm/CrmTestNames.h"
#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/support/Widgets.h"

#include "core/DmEmployee.h"
#include "core/DmModules.h"
#include "core/DmModulesPermission.h"
#include "crm/CrmPages.h"
#include "crm/FormCopyCrmPermission.h"
#include "crm/FrameCrmPermissionCenter.h"
#include "crm/FrameSetCrmPermission.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmFieldsPermission.h"
#include "crm/data/DmRecords.h"
#include "erp/workspace/FormUserEdit.h"
#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DBCheckBox.h"
#include "toolkit/FormPickNames.h"
#include "toolkit/FormSetFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

bool Enabled(QObject* parent, const QString& name) {
    return Child<QToolButton>(parent, name)->isEnabled();
}

// The values of a field in every row, in row order.
QStringList Column(TClientDataSet* cds, const QString& field) {
    QStringList out;
    TClientDataSet c;
    // The walk runs on a second cursor over the same rows, so the data set under test stays on its
    // current row. Moving that row would change what a later Flag call reads.
    c.CloneCursor(cds, true);
    for (c.First(); !c.Eof(); c.Next())
        out << c.FieldByName(field)->AsString();
    return out;
}

// Reads whatever row is current. That suits the module's rights, which are a single row; for the
// column rows use ColumnFlag, which looks its row up first.
bool Flag(TClientDataSet* cds, const QString& field) {
    return cds->FieldByName(field)->AsBoolean();
}

// A column row's flag by field name.
bool ColumnFlag(TClientDataSet* cds, const QString& fieldName, const QString& flag) {
    TClientDataSet c;
    c.CloneCursor(cds, true);
    // Locate leaves the cursor elsewhere when it finds nothing, so without the throw a missing
    // column would quietly answer with another row's flag. The error names the field and so points
    // at the missing row.
    if (!c.Locate(u"FieldName"_s, fieldName)) throw EKvoError(u"no column row "_s + fieldName);
    return c.FieldByName(flag)->AsBoolean();
}

QStringList TopLevel(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// Searches every level for the exact text and returns the first hit, so it suits texts that occur
// once in the tree. An unknown text throws instead of handing a null item to the caller.
QTreeWidgetItem* FindEntry(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) throw EKvoError(u"no tree entry "_s + text);
    return found.first();
}

} // namespace

// The helpers read stored rights through newly opened data modules, not through the editor under
// test. An assertion on them therefore shows what a save or copy wrote, not what the editor still
// holds in memory.
class CrmPermission : public TMasterDataTest {
protected:
    // The user's stored rights as the server now returns them.
    std::unique_ptr<TDmModulesPermission> StoredModules(const QString& user) {
        auto m = std::make_unique<TDmModulesPermission>(Global.get());
        m->Open(user);
        return m;
    }
    std::unique_ptr<TDmFieldsPermission> StoredFields(const QString& user, const QString& module) {
        auto f = std::make_unique<TDmFieldsPermission>(Global.get());
        f->Open(user, module);
        return f;
    }
    // Stored module rows are keyed by table name, so the module's name is translated before the
    // lookup. False means either that the user has no row for the module or that its flag is off;
    // a test that must tell the two apart has to look at the rows itself.
    bool StoredModuleFlag(const QString& user, const QString& module, const QString& flag) {
        // The data module stays in a local for the whole method because the clone below works on
        // its data set. Declared first, it is destroyed last, after the clone.
        auto m = StoredModules(user);
        TClientDataSet c;
        c.CloneCursor(m->CdsModulesPermission(), true);
        if (!c.Locate(u"TableName"_s, Global->DmModules()->GetTableName(module))) return false;
        return c.FieldByName(flag)->AsBoolean();
    }
};

TEST_F(CrmPermission, TheTreeGroupsModulesAndOnlyGroupedModulesOpenAnEditor) {
    // A module of type T belongs to neither of the two groups, so it should appear as a root entry
    // of its own, after them, and open nothing when clicked.
    Global->DmModules()->NewModule(u"T"_s, u"测试"_s);
    TFrameCrmPermissionCenter center(nullptr);
    center.Open(dc::ShopAssistant);
    QTreeWidget* tree = center.TreeView();
    EXPECT_EQ(TopLevel(tree), (QStringList{u"客户管理"_s, u"售后服务"_s, u"测试"_s}));
    EXPECT_EQ(FindEntry(tree, Visits)->parent()->text(0), u"客户管理"_s);
    EXPECT_EQ(FindEntry(tree, u"客户管理"_s)->foreground(0).color(), QColor(251, 233, 74));
    EXPECT_EQ(FindEntry(tree, Visits)->foreground(0).color(), QColor(232, 232, 232));
    EXPECT_TRUE(FindEntry(tree, Visits)->isExpanded() || FindEntry(tree, u"客户管理"_s)->isExpanded());

    // Both clicks come before any real module is opened, so the null editor afterwards proves that
    // neither the ungrouped module nor the group heading created one.
    center.TreeViewClick(FindEntry(tree, u"测试"_s));
    center.TreeViewClick(FindEntry(tree, u"客户管理"_s));
    EXPECT_EQ(center.FrameSetCrmPermission(), nullptr);

    center.TreeViewClick(FindEntry(tree, Visits));
    // QPointer turns null by itself when the object is destroyed. A plain pointer would keep its
    // old value, and the check after the second click could not tell a freed editor from a living
    // one.
    QPointer<TFrameSetCrmPermission> first = center.FrameSetCrmPermission();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->UserName(), dc::ShopAssistant);
    EXPECT_EQ(first->ModuleName(), Visits);
    EXPECT_EQ(Child<QLabel>(first, u"LabelModuleName"_s)->text(), Visits);
    center.TreeViewClick(FindEntry(tree, Repairs));
    EXPECT_TRUE(first.isNull()); // the previous editor is freed
    EXPECT_EQ(center.FrameSetCrmPermission()->ModuleName(), Repairs);
    EXPECT_TRUE(center.findChild<QWidget*>(u"PanelTree"_s)->isEnabled());
}

TEST_F(CrmPermission, TheUserEditorShowsTheCentreAndKeepsItsUnsavedEdits) {
    RegisterCrmPages();
    TFormUserEdit dialog(nullptr, *Global);
    dialog.Open(dc::SegAssistant);
    dialog.ShowTab(4);
    ASSERT_EQ(dialog.PageControl()->currentIndex(), 4);
    auto* centre = dialog.findChild<TFrameCrmPermissionCenter*>();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->UserName(), dc::SegAssistant);
    centre->TreeViewClick(FindEntry(centre->TreeView(), Visits));
    TFrameSetCrmPermission* editor = centre->FrameSetCrmPermission();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->DmRecords()->CdsRecords()->FieldByName(u"F002"_s)->FieldName().isEmpty());
    // Selecting everything leaves unsaved changes, which is what makes the dialog refuse the next
    // tab change. Once the cancel has dropped them, the same ShowTab(0) call goes through.
    editor->ToolButtonSelectAllClick();
    dialog.ShowTab(0); // unsaved rights: the tab stays
    EXPECT_EQ(dialog.PageControl()->currentIndex(), 4);
    EXPECT_TRUE(Questions.contains(u"请先保存或取消，再切换到其它页面"_s));
    editor->ToolButtonCancelClick();
    dialog.ShowTab(0);
    EXPECT_EQ(dialog.PageControl()->currentIndex(), 0);
}

TEST_F(CrmPermission, RowsComeFromTheModulesColumnsAndTheStoredRights) {
    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::ShopAssistant, Repairs);
    // Nine record columns and the picture, which is kept apart; no template column, no stamps.
    EXPECT_EQ(Column(editor.CdsTempFieldsPermission(), u"FieldName"_s),
              (QStringList{u"F001"_s, u"F002"_s, u"F003"_s, u"F004"_s, u"F005"_s, u"F006"_s, u"F007"_s,
                           u"F008"_s, u"F009"_s, u"F010"_s}));
    EXPECT_EQ(Column(editor.CdsTempFieldsPermission(), u"DisplayLabel"_s).last(), u"照片"_s);
    // There is exactly one module row, so the flags below can be read without positioning the
    // cursor first.
    TClientDataSet* module = editor.CdsTempModulePermission();
    EXPECT_EQ(module->RecordCount(), 1);
    EXPECT_TRUE(Flag(module, u"CanBrowse"_s));
    EXPECT_TRUE(Flag(module, u"CanModify"_s));
    EXPECT_FALSE(Flag(module, u"CanDelete"_s));
    EXPECT_TRUE(Flag(module, u"CanExport"_s));
    // The module row has CanModify on, yet F008 has it off while F001 has it on. The column flags
    // therefore come from their own stored rows and are not copied down from the module.
    EXPECT_TRUE(ColumnFlag(editor.CdsTempFieldsPermission(), u"F001"_s, u"CanModify"_s));
    EXPECT_FALSE(ColumnFlag(editor.CdsTempFieldsPermission(), u"F008"_s, u"CanModify"_s));
    EXPECT_TRUE(ColumnFlag(editor.CdsTempFieldsPermission(), u"F010"_s, u"CanBrowse"_s));
    // This is the resting state of the buttons: nothing to save or cancel, and copying allowed. An
    // edit turns all three around, as the flags test checks.
    EXPECT_FALSE(Enabled(&editor, u"ToolButtonSave"_s));
    EXPECT_FALSE(Enabled(&editor, u"ToolButtonCancel"_s));
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonCopy"_s));
    // The editor is never shown here, so isVisible would be false for every control. isHidden
    // singles out those that were hidden on purpose.
    EXPECT_FALSE(Child<TDBCheckBox>(&editor, u"DBCheckBoxModify"_s)->isHidden());

    // A user without stored rights starts with every flag off.
    editor.Open(dc::SegAssistant, Repairs);
    EXPECT_FALSE(Flag(editor.CdsTempModulePermission(), u"CanBrowse"_s));
    EXPECT_FALSE(ColumnFlag(editor.CdsTempFieldsPermission(), u"F001"_s, u"CanBrowse"_s));
}

TEST_F(CrmPermission, ACombinedReportOffersOnlyViewAndExport) {
    Global->DmModules()->NewModule(u"R"_s, u"汇总"_s);
    TFrameSetCrmPermission editor(nullptr);
    // The controls follow the module type before its columns are asked for (the stand-in server
    // keeps no records of combined reports yet and refuses the query).
    (void)ErrorOf([&] { editor.Open(dc::ShopAssistant, u"汇总"_s); });
    for (const QString& hidden :
         {u"DBCheckBoxModify"_s, u"DBCheckBoxDelete"_s, u"LabelNoteModify"_s, u"MemoModifyFilter"_s,
          u"LabelChangeDeleteFilter"_s, u"LabelSelectAllModify"_s})
        EXPECT_TRUE(editor.findChild<QWidget*>(hidden)->isHidden()) << hidden.toStdString();
    for (const QString& shown :
         {u"DBCheckBoxBrowse"_s, u"DBCheckBoxExport"_s, u"MemoBrowseFilter"_s, u"LabelSelectAllBrowse"_s})
        EXPECT_FALSE(editor.findChild<QWidget*>(shown)->isHidden()) << shown.toStdString();
    auto* grid = Child<TSumDBGrid>(&editor, u"DBGridFields"_s);
    // Grid columns are not widgets, so they are checked through their own Visible property. The
    // modify column has to go together with the modify check box, while the browse column stays.
    EXPECT_FALSE(grid->FindColumnByName(u"CanModify"_s)->Visible());
    EXPECT_TRUE(grid->FindColumnByName(u"CanBrowse"_s)->Visible());
}

TEST_F(CrmPermission, FlagsAndLinksSetTheColumnsAndTheModule) {
    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::SegAssistant, Visits); // may view, not edit
    TClientDataSet* module = editor.CdsTempModulePermission();
    TClientDataSet* columns = editor.CdsTempFieldsPermission();
    // Compares every column row's flag with the wanted value and stops at the first difference.
    // With no rows at all it answers true, so it only means something once the module's columns
    // are loaded.
    auto all = [&](const QString& flag, bool value) {
        for (const QString& name : Column(columns, u"FieldName"_s))
            if (ColumnFlag(columns, name, flag) != value) return false;
        return true;
    };

    editor.LabelSelectAllModifyClick(); // first row off: every column on, the module may view and edit
    EXPECT_TRUE(all(u"CanModify"_s, true));
    EXPECT_TRUE(Flag(module, u"CanBrowse"_s));
    EXPECT_TRUE(Flag(module, u"CanModify"_s));
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonSave"_s));
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonCancel"_s));
    EXPECT_FALSE(Enabled(&editor, u"ToolButtonCopy"_s));

    // The first row is on after the previous click, so this one switches the columns off. The link
    // only ever raises the module's flag here: CanModify was switched on by the first click and
    // stays on after the second.
    editor.LabelSelectAllModifyClick(); // turning off leaves the module alone
    EXPECT_TRUE(all(u"CanModify"_s, false));
    EXPECT_TRUE(Flag(module, u"CanModify"_s));

    // The check box carries its new state to every column.
    Child<TDBCheckBox>(&editor, u"DBCheckBoxBrowse"_s)->click();
    EXPECT_FALSE(Flag(module, u"CanBrowse"_s));
    EXPECT_TRUE(all(u"CanBrowse"_s, false));
    // The check box has just put every column off, so the first row is off and the link turns all
    // of them on. That also brings back the module's CanBrowse, which the check box had cleared.
    editor.LabelSelectAllBrowseClick();
    EXPECT_TRUE(all(u"CanBrowse"_s, true));
    EXPECT_TRUE(Flag(module, u"CanBrowse"_s));

    editor.ToolButtonClearClick();
    for (const QString& f : {u"CanBrowse"_s, u"CanModify"_s, u"CanDelete"_s, u"CanExport"_s})
        EXPECT_FALSE(Flag(module, f));
    EXPECT_TRUE(all(u"CanBrowse"_s, false));
    editor.ToolButtonSelectAllClick();
    for (const QString& f : {u"CanBrowse"_s, u"CanModify"_s, u"CanDelete"_s, u"CanExport"_s})
        EXPECT_TRUE(Flag(module, f));
    EXPECT_TRUE(all(u"CanModify"_s, true));

    // 取消 brings back what was loaded.
    editor.ToolButtonCancelClick();
    // CanModify is the telling flag: it was on after the select-all and off when loaded, so only a
    // real return to the loaded rows makes it false. CanBrowse was on in both states.
    EXPECT_FALSE(Flag(module, u"CanModify"_s));
    EXPECT_TRUE(Flag(module, u"CanBrowse"_s));
    EXPECT_FALSE(ColumnFlag(columns, u"F001"_s, u"CanModify"_s));
    EXPECT_FALSE(Enabled(&editor, u"ToolButtonSave"_s));
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonCopy"_s));
}

TEST_F(CrmPermission, SavingStoresBothRowSetsAndAFilterChosenInTheDialog) {
    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::SegAssistant, Visits);
    // Checked before the edit so that finding this flag stored as on later can only be the work of
    // the select-all and the save.
    EXPECT_FALSE(ColumnFlag(editor.CdsTempFieldsPermission(), u"F002"_s, u"CanBrowse"_s));
    // Takes the administrator's part when a dialog is run: it gets the dialog, works its controls
    // and returns the result. The cast to a reference throws if some other dialog turns up, so an
    // unexpected one cannot pass unnoticed.
    Dialogs = [](QDialog& d) {
        auto& filter = dynamic_cast<TFormSetFilter&>(d);
        filter.SetFilter(u"(F004 like '%电话%')"_s);
        filter.ButtonOkClick();
        return filter.result();
    };
    // The argument picks which of the module's filters is edited; 2 ends up in DeleteFilter, as
    // the next check shows.
    editor.ChangeFilterClick(2);
    EXPECT_EQ(editor.CdsTempModulePermission()->FieldByName(u"DeleteFilter"_s)->AsString(),
              u"(F004 like '%电话%')"_s);
    // The field holds the condition with the column's name, F004, while the memo shows it to the
    // reader with the column's label.
    EXPECT_TRUE(Child<QPlainTextEdit>(&editor, u"MemoDeleteFilter"_s)->toPlainText().contains(u"回访方式"_s));
    editor.ToolButtonSelectAllClick();
    editor.ToolButtonSaveClick();

    // From here on the checks go to the stored rights: first the module row, then the column rows,
    // because one save has to write both sets.
    EXPECT_TRUE(StoredModuleFlag(dc::SegAssistant, Visits, u"CanDelete"_s));
    auto fields = StoredFields(dc::SegAssistant, Visits);
    TClientDataSet c;
    c.CloneCursor(fields->CdsFieldsPermission(), true);
    ASSERT_TRUE(c.Locate(u"FieldName"_s, u"F002"_s));
    EXPECT_TRUE(c.FieldByName(u"CanBrowse"_s)->AsBoolean());
    EXPECT_TRUE(c.FieldByName(u"CanModify"_s)->AsBoolean());
    // Opened again from what was stored: nothing left to save.
    EXPECT_FALSE(Enabled(&editor, u"ToolButtonSave"_s));
    EXPECT_EQ(editor.CdsTempModulePermission()->FieldByName(u"DeleteFilter"_s)->AsString(),
              u"(F004 like '%电话%')"_s);
}

TEST_F(CrmPermission, AFailedSaveKeepsTheEdits) {
    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::SegAssistant, Visits);
    TClientDataSet* module = editor.CdsTempModulePermission();
    // The row must be in edit state before its fields are set. It is not posted here, so the save
    // meets a row that is still being edited.
    module->Edit();
    module->FieldByName(u"CanDelete"_s)->setAsBoolean(true);
    // The save refuses this condition on F099. CanDelete is changed along with it so that the last
    // check can show that a valid change in the same row was not stored either.
    module->FieldByName(u"ModifyFilter"_s)->setAsString(u"(F099 = 1)"_s);
    EXPECT_TRUE(ErrorOf([&] { editor.ToolButtonSaveClick(); }).startsWith(u"编辑条件错误"_s));
    EXPECT_TRUE(Flag(module, u"CanDelete"_s));
    EXPECT_EQ(module->FieldByName(u"ModifyFilter"_s)->AsString(), u"(F099 = 1)"_s);
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonSave"_s));
    EXPECT_FALSE(StoredModuleFlag(dc::SegAssistant, Visits, u"CanDelete"_s));
}

TEST_F(CrmPermission, AnUnreadableStoredFilterIsReportedAndDropped) {
    {
        // The comparison case: while the column exists, the same stored filter opens without a
        // message and reads with the column's label. The block frees this editor before the column
        // is removed.
        TFrameSetCrmPermission readable(nullptr);
        readable.Open(dc::ShopAssistant, Visits);
        EXPECT_TRUE(Questions.isEmpty());
        EXPECT_TRUE(
            Child<QPlainTextEdit>(&readable, u"MemoBrowseFilter"_s)->toPlainText().contains(u"回访人"_s));
    }
    // 李明's view filter names the column of the visitor; the column goes.
    TDmFields fields(Global.get());
    fields.Open(Visits);
    // Delete removes the current row, so the lookup has to succeed first; the assertion ends the
    // test rather than let another column be deleted. SetFields then sends the change on, and the
    // editor opened below meets a filter whose column is gone.
    ASSERT_TRUE(fields.CdsFields()->Locate(u"FieldName"_s, u"F007"_s));
    fields.CdsFields()->Delete();
    fields.SetFields();

    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::ShopAssistant, Visits);
    // An assertion rather than an expectation, because last() must not be called on an empty list.
    ASSERT_FALSE(Questions.isEmpty());
    EXPECT_TRUE(Questions.last().startsWith(u"查看条件错误, 请重新设置查看条件。"_s))
        << Questions.last().toStdString();
    // The message has to be longer than its fixed opening, which means that some detail on the
    // error follows it.
    EXPECT_GT(Questions.last().size(), QString(u"查看条件错误, 请重新设置查看条件。"_s).size());
    EXPECT_EQ(editor.CdsTempModulePermission()->FieldByName(u"BrowseFilter"_s)->AsString(), QString());
    EXPECT_TRUE(Enabled(&editor, u"ToolButtonSave"_s)); // an unsaved change
    editor.ToolButtonSaveClick();
    // This user has rights on both Visits and Repairs. Two rows after the save mean that storing
    // one module neither doubled its row nor lost the other's.
    EXPECT_EQ(StoredModules(dc::ShopAssistant)->CdsModulesPermission()->RecordCount(), 2);
}

TEST_F(CrmPermission, CopyingGivesTheRowsToThePickedUsers) {
    // Each name becomes one inequality, joined with "and" in the order given. A single quote
    // inside a name is doubled, since it would otherwise end the literal early and break the
    // filter.
    EXPECT_EQ(TFormCopyCrmPermission::ExcludingFilter(u"O'Neil"_s, u"admin"_s, u"张敏"_s, {u"赵强"_s}),
              u"(EmployeeName <> 'O''Neil') and (EmployeeName <> 'admin') and (EmployeeName <> '张敏') and "
              u"(EmployeeName <> '赵强')"_s);

    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::ShopAssistant, Repairs);
    QStringList offered;
    QString emptyListError;
    // Serves two nested dialogs: the copy dialog comes first, and its add button opens the pick
    // dialog, which enters this function again while the outer call is still running. The return
    // type is spelled out because the branches return an enum value and an int.
    Dialogs = [&](QDialog& d) -> int {
        if (auto* pick = dynamic_cast<TFormPickNames*>(&d)) {
            for (int i = 0; i < pick->List()->count(); ++i)
                offered << pick->List()->item(i)->text();
            pick->SetPicked({dc::SegAssistant});
            return QDialog::Accepted;
        }
        auto& copy = dynamic_cast<TFormCopyCrmPermission&>(d);
        EXPECT_EQ(Child<QLabel>(&d, u"LabelUserName"_s)->text(), dc::ShopAssistant);
        EXPECT_EQ(Child<QLabel>(&d, u"LabelModuleName"_s)->text(), Repairs);
        // With no names listed yet, OK must raise an error and leave the dialog usable, since the
        // names are added right afterwards. The text is kept and compared once the dialog has
        // ended.
        emptyListError = ErrorOf([&] { copy.ButtonOkClick(); });
        copy.ButtonAddClick();
        copy.ButtonAddClick(); // picked again: listed once
        EXPECT_EQ(copy.Names(), QStringList{dc::SegAssistant});
        copy.ButtonOkClick();
        return copy.result();
    };
    editor.ToolButtonCopyClick();
    EXPECT_EQ(emptyListError, u"至少需要选择一个人员"_s);
    // The names were gathered on both add clicks, so they may appear twice, which does not matter
    // to contains. The user copied from, Admin and Assistant must not be on offer.
    EXPECT_FALSE(offered.contains(dc::ShopAssistant));
    EXPECT_FALSE(offered.contains(dc::Admin));
    EXPECT_FALSE(offered.contains(dc::Assistant));
    EXPECT_TRUE(Questions.contains(u"权限复制完毕"_s));

    EXPECT_TRUE(StoredModuleFlag(dc::SegAssistant, Repairs, u"CanModify"_s));
    EXPECT_TRUE(StoredModuleFlag(dc::SegAssistant, Repairs, u"CanExport"_s));
    // A new editor reads the copied column rights as the target user would have them. F008 has to
    // arrive with CanModify off, so the copy carries the cleared flags as well as the set ones.
    TFrameSetCrmPermission copied(nullptr);
    copied.Open(dc::SegAssistant, Repairs);
    EXPECT_TRUE(ColumnFlag(copied.CdsTempFieldsPermission(), u"F010"_s, u"CanBrowse"_s));
    EXPECT_FALSE(ColumnFlag(copied.CdsTempFieldsPermission(), u"F008"_s, u"CanModify"_s));
    EXPECT_TRUE(ColumnFlag(copied.CdsTempFieldsPermission(), u"F001"_s, u"CanModify"_s));
}

TEST_F(CrmPermission, ACopyFailingAtANameKeepsTheDialogAndTheNamesBefore) {
    // 赵强 is a newcomer: no roster and no clock-ins keep him yet.
    for (const QString& table : {u"WorkPlan"_s, u"WorkClockIn"_s})
        (*Server)->db().exec(u"DELETE FROM %1 WHERE EmployeeName = ?"_s.arg(table), {dc::SegAssistant});
    TFrameSetCrmPermission editor(nullptr);
    editor.Open(dc::ShopAssistant, Repairs);
    QString failure;
    int result = -1;
    Dialogs = [&](QDialog& d) -> int {
        if (auto* pick = dynamic_cast<TFormPickNames*>(&d)) {
            QStringList all;
            for (int i = 0; i < pick->List()->count(); ++i)
                all << pick->List()->item(i)->text();
            // Picks everybody on offer, so that other names can stand before the one that will
            // fail.
            pick->SetPicked(all);
            return QDialog::Accepted;
        }
        auto& copy = dynamic_cast<TFormCopyCrmPermission&>(d);
        copy.ButtonAddClick();
        auto* names = Child<QListWidget>(&d, u"ListBoxUsers"_s);
        copy.ButtonDeleteClick(); // nothing selected: nothing goes
        EXPECT_EQ(copy.Names().size(), names->count());
        EXPECT_TRUE(copy.Names().contains(dc::SegAssistant));
        // 赵强 leaves the company while the dialog is open; the names before him are copied.
        Global->DmEmployee()->DeleteEmployee(dc::SegAssistant);
        failure = ErrorOf([&] { copy.ButtonOkClick(); });
        result = copy.result();
        // Names are copied in list order, so those ahead of the failing one must already be
        // stored. If it stood at index 2, mid(0, 2) would give the names at 0 and 1; at index 0
        // there would be nothing to check.
        const QStringList before = copy.Names().mid(0, copy.Names().indexOf(dc::SegAssistant));
        for (const QString& name : before)
            EXPECT_TRUE(StoredModuleFlag(name, Repairs, u"CanModify"_s)) << name.toStdString();
        names->findItems(dc::SegAssistant, Qt::MatchExactly).first()->setSelected(true);
        copy.ButtonDeleteClick();
        EXPECT_FALSE(copy.Names().contains(dc::SegAssistant));
        // OK did not finish the dialog, so the function ends it as a cancel would.
        return QDialog::Rejected;
    };
    editor.ToolButtonCopyClick();
    EXPECT_NE(failure, u"<no error>"_s);
    EXPECT_NE(result, int(QDialog::Accepted));
    EXPECT_FALSE(Questions.contains(u"权限复制完毕"_s));
}

// The user dialog as an administrator ends it: 自定义OA权限, a module clicked, Esc. Its frames go
// with their data sources among their check boxes, and nothing of them is drawn again on the way.
TEST_F(CrmPermission, TheUserDialogGoesAfterAModuleWasOpenedWithoutACrash) {
    RegisterCrmPages();
    for (const QString& user : {dc::ShopAssistant, dc::SegAssistant}) {
        SCOPED_TRACE(user.toStdString());
        // Held by pointer so that the dialog can be destroyed at a chosen moment, with the error
        // list checked after its frames are gone.
        auto dialog = std::make_unique<TFormUserEdit>(nullptr, *Global);
        dialog->Open(user);
        // The clicks below are real mouse events aimed at tab and item rectangles, so the dialog
        // has to be on screen and laid out first.
        ShowActive(dialog.get());
        QTabBar* tabs = dialog->PageControl()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
        ASSERT_EQ(dialog->PageControl()->currentIndex(), 4);
        auto* centre = dialog->findChild<TFrameCrmPermissionCenter*>();
        ASSERT_NE(centre, nullptr);
        QTreeWidget* tree = centre->TreeView();
        QTreeWidgetItem* visits = FindEntry(tree, Visits);
        // An entry outside the visible part of the tree has a rectangle outside the viewport, and
        // the click would miss it.
        tree->scrollToItem(visits);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(visits).center());
        ASSERT_NE(centre->FrameSetCrmPermission(), nullptr);
        // Emptied here so that the check below sees only what Esc brings up.
        Questions.clear();
        // Esc goes to the focused widget, as it would from a keyboard. When nothing has the focus,
        // focusWidget() is null and the dialog takes the key itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(),
                        Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(Questions, QStringList()) << "nothing changed, nothing asked";
        dialog.reset();
        EXPECT_EQ(Errors, QStringList());
    }
}

// The user editor's X with 部门 typed asks as every edit dialog does: 是 stores it, 取消 stays on
// the typing, 否 drops it.
TEST_F(CrmPermission, TheUserEditorsCloseAsksAboutTheTyping) {
    // A user's department as the server keeps it.
    const auto stored = [&](const QString& user = dc::ShopAssistant) {
        // Asks the server's database directly, so the answer does not depend on anything the
        // dialog or the client's data modules hold.
        return (*Server)
            ->db()
            .scalar(u"SELECT Department FROM Employee WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                    {dc::CompanyCode, user})
            .toString();
    };
    const QString before = stored();
    // A second employee's department, compared after every case, shows that a save touches only
    // the row of the user being edited.
    const QString other = stored(dc::SegAssistant);
    // The order matters: 取消 and 否 both expect the department read at the start, so 是, which
    // overwrites it, has to come last.
    const struct {
        const char* answer;
        QMessageBox::StandardButton button;
        bool open;
        QString department;
    } cases[] = {
        {"取消", QMessageBox::Cancel, true, before},
        {"否", QMessageBox::No, false, before},
        {"是", QMessageBox::Yes, false, u"维修部"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TFormUserEdit dialog(nullptr, *Global);
        dialog.Open(dc::ShopAssistant);
        ShowActive(&dialog);
        auto* department = Child<QLineEdit>(&dialog, "EditDepartment");
        QTest::mouseClick(department, Qt::LeftButton);
        // Selects the text already in the box so that the typing replaces it. Otherwise the new
        // text would be added to the old department and match neither the box nor the stored value
        // expected below.
        QTest::keyClick(department, Qt::Key_A, Qt::ControlModifier);
        TypeText(department, u"维修部"_s);
        Questions.clear();
        // The reply is set before the close because the question is asked and answered inside
        // close(). It is cleared right afterwards so that no reply is left for a later question.
        Answers = {c.button};
        dialog.close(); // the window's X
        Answers.clear();
        EXPECT_EQ(Questions, QStringList{u"是否保存数据？"_s});
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ(dialog.isVisible(), c.open);
        if (c.open) {
            EXPECT_EQ(department->text(), u"维修部"_s) << "the typing stays";
        }
        EXPECT_EQ(stored(), c.department);
        EXPECT_EQ(stored(dc::SegAssistant), other);
    }
}

// The after-sales home page: its fixed tree, entries greyed by the company's mask and the view
// right, the bill query centre opened on its after-sales tab and kept, rights asked first.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/FrameCSManager.h"
#include "core/DmEmployee.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/workspace/ErpRightTables.h"
#include "erp/workspace/FormCopyErpPermission.h"
#include "erp/workspace/FrameErpManager.h"
#include "erp/workspace/FrameSetErpPermission.h"

#include <QTabWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class CSManager : public TAfterSalesTest {};

TEST_F(CSManager, TreeOpensTheBillCentreOnItsAfterSalesTabAndKeepsThePages) {
    TFrameCSManager home(nullptr);
    EXPECT_TRUE(home.objectName().startsWith(u"TFrameCSManager"_s));
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    ASSERT_NE(tree, nullptr);
    QStringList shape;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        EXPECT_TRUE(group->isExpanded());
        QStringList entries;
        for (int i = 0; i < group->childCount(); ++i)
            entries << group->child(i)->text(0);
        shape << group->text(0) + u": "_s + entries.join(u',');
    }
    EXPECT_EQ(shape, (QStringList{u"售后开单: 售后工单,售后返厂单,售后返回单,保修坏品返厂单"_s,
                                  u"常用查询: 单据查询"_s, u"统计报表: 售后报表,营业收款报表"_s}));
    ASSERT_NE(home.FrameCSBriefReport(), nullptr);
    EXPECT_EQ(home.CurrentPage(), home.FrameCSBriefReport()) << "the dashboard shows first";

    // A group opens nothing.
    Q_EMIT tree->itemClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(home.CurrentPage(), home.FrameCSBriefReport());
    EXPECT_EQ(home.FrameBillCenter(), nullptr);

    // 单据查询 twice: one centre, on its after-sales tab both times even after the user moved on.
    Q_EMIT tree->itemClicked(tree->topLevelItem(1)->child(0), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    TFrameBillCenter* centre = home.FrameBillCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(home.CurrentPage(), centre);
    EXPECT_EQ(centre->PageControl()->currentIndex(), int(TFrameBillCenter::TabCS));
    EXPECT_NE(centre->Page(TFrameBillCenter::TabCS), nullptr) << "the tab's list is made";
    centre->ShowTab(TFrameBillCenter::TabStock);
    home.OpenEntry(u"售后报表"_s);
    EXPECT_EQ(home.OpenEntry(u"单据查询"_s), centre);
    EXPECT_EQ(centre->PageControl()->currentIndex(), int(TFrameBillCenter::TabCS));

    // The report centres are kept.
    QWidget* reports = home.OpenEntry(u"售后报表"_s);
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(home.OpenEntry(u"售后报表"_s), reports);
    QWidget* pay = home.OpenEntry(u"营业收款报表"_s);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(home.OpenEntry(u"营业收款报表"_s), pay);
    EXPECT_EQ(home.CurrentPage(), pay);

    // A bill entry opens a new bill of its type in its dialog and keeps no page.
    QStringList shown;
    Dialogs = [&](QDialog& d) {
        shown << QString::fromLatin1(d.metaObject()->className());
        return 0;
    };
    EXPECT_EQ(home.OpenEntry(u"售后工单"_s), nullptr);
    EXPECT_EQ(shown, QStringList{u"TFormCSEdit"_s});
    EXPECT_EQ(home.CurrentPage(), pay);
    EXPECT_EQ(ErrorOf([&] { home.OpenEntry(u"无此功能"_s); }), u"没有找到功能模块：无此功能"_s);
}

TEST_F(CSManager, GreysByTheMaskAndTheViewRightAndAsksTheEditRightOfBills) {
    const QString employee = dc::ShopAssistant;
    const auto mask = [&](const QString& module, const QString& word) {
        Sql(u"DELETE FROM ErpPermissionMask WHERE CompanyCode = ? AND ModuleName = ?"_s,
            {dc::CompanyCode, module});
        if (!word.isEmpty())
            Sql(u"INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, "
                u"CanPrint, "
                "CanExport, CanApprove, CanUnApprove) VALUES (?, ?, ?, 'Custom', 'Custom', 'Custom', "
                "'Custom', "
                "'Custom', 'Custom')"_s,
                {dc::CompanyCode, module, word});
    };
    Sql(u"DELETE FROM ErpPermission WHERE CompanyCode = ? AND EmployeeName = ?"_s,
        {dc::CompanyCode, employee});
    mask(u"单据查询"_s, QString());
    mask(u"营业收款报表"_s, u"Unused"_s);
    mask(u"售后报表"_s, u"Custom"_s);
    mask(u"售后工单"_s, u"Custom"_s);
    mask(u"售后返厂单"_s, u"Custom"_s);
    Sql(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) VALUES (?, ?, '售后工单', 1)"_s,
        {dc::CompanyCode, employee});
    Global.reset();
    Global = SignIn(employee, ShopPassword);

    TFrameCSManager home(nullptr);
    const struct {
        QString caption;
        bool enabled;
    } cases[] = {
        {u"单据查询"_s, true},                            // no mask row
        {u"营业收款报表"_s, true},                        // an unused mask
        {u"售后报表"_s, false},                           // a mask and no view right
        {u"售后返厂单"_s, false},  {u"售后工单"_s, true}, // greying asks the view right only
    };
    for (const auto& c : cases)
        EXPECT_EQ(home.EntryEnabled(c.caption), c.enabled) << c.caption.toStdString();

    // A greyed entry cannot be chosen; the openers ask the rights themselves as well.
    auto* tree = home.findChild<QTreeWidget*>(u"TreeViewModuleName"_s);
    Q_EMIT tree->itemClicked(tree->findItems(u"售后报表"_s, Qt::MatchExactly | Qt::MatchRecursive)[0], 0);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(home.FrameCSReportCenter(), nullptr);
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"售后报表"_s); }).startsWith(u"没有售后报表的查看权限"_s));
    EXPECT_EQ(home.FrameCSReportCenter(), nullptr);
    int dialogs = 0;
    Dialogs = [&](QDialog&) { return ++dialogs, 0; };
    EXPECT_TRUE(ErrorOf([&] { home.OpenEntry(u"售后工单"_s); }).startsWith(u"没有售后工单的编辑权限"_s));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(home.CurrentPage(), home.FrameCSBriefReport());
}

// Every right the company's mask leaves to a user is offered on a rights tab, and copied with it:
// a new head-office user given every right of every tab (全选, 保存 on each), and another given
// them by 复制权限 on each tab, find every entry of the ERP and the after-sales home pages open,
// 单据查询 of both, 唯一码查询, 会员趋势, 短信明细 and 采购价异动报表 among them.
TEST_F(CSManager, AUserGivenEveryRightOfEveryTabFindsEveryEntryOpen) {
    const QString given = u"王新"_s, copied = u"王复"_s, password = u"new-pw-123"_s;
    for (const QString& name : {given, copied}) {
        Global->RIOErpWeb()->SetEmployee(Global->LoginId(), dc::RootNodeId, name, u"财务部"_s, QString(),
                                         QString(), false, false);
        Global->RIOSystemWeb()->ResetPassword(Global->LoginId(), name, password);
    }
    Global->DmEmployee()->Open();
    Dialogs = [&](QDialog& d) {
        if (auto* copy = dynamic_cast<TFormCopyErpPermission*>(&d)) {
            copy->AddNames({copied});
            copy->ButtonOkClick();
        }
        return d.result();
    };
    for (const QString& tab : {erp_rights::ErpModules(), erp_rights::OnlineShopModules(),
                               erp_rights::AfterSalesModules(), erp_rights::AttendanceModules()}) {
        TFrameSetErpPermission frame(nullptr, *Global);
        frame.Open(given, tab);
        frame.ToolButtonSelectAllClick();
        frame.ToolButtonSaveClick();
        ASSERT_FALSE(frame.SaveEnabled());
        frame.ToolButtonCopyClick();
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    for (const QString& user : {given, copied}) {
        SCOPED_TRACE(user.toStdString());
        Global.reset();
        Global = SignIn(user, password);
        TFrameErpManager erp(nullptr);
        int entries = 0;
        for (const TFrameErpManager::TEntry& e : TFrameErpManager::Entries()) {
            const QString caption = QString::fromUtf16(e.Caption);
            EXPECT_TRUE(erp.EntryEnabled(caption)) << caption.toStdString();
            ++entries;
        }
        EXPECT_GT(entries, 90);
        TFrameCSManager home(nullptr);
        for (const QString& caption : {u"售后工单"_s, u"售后返厂单"_s, u"售后返回单"_s, u"保修坏品返厂单"_s,
                                       u"单据查询"_s, u"售后报表"_s, u"营业收款报表"_s})
            EXPECT_TRUE(home.EntryEnabled(caption)) << caption.toStdString();
    }
}

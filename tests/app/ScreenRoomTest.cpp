// The CRM's designers, centres and dialogs and the user dialog on a shop's 1366 × 768 screen:
// every grid, list and memo keeps room to be used, every control can be reached (in the window or
// by scrolling), and what belongs together stays together.

#include "tests/app/ScreenChecks.h"
#include "tests/crm/CrmTestNames.h"
#include "tests/erp/masterdata/MasterDataFixture.h"
#include "tests/support/Widgets.h"

#include "core/DmModules.h"
#include "core/PageRegistry.h"
#include "crm/CrmPages.h"
#include "crm/FormBroadcastMessage.h"
#include "crm/FormCopyCrmPermission.h"
#include "crm/FormSetAlert.h"
#include "crm/FrameCrmPermissionCenter.h"
#include "crm/FrameSetCrmPermission.h"
#include "crm/designer/CrmDesigner.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/FormDefineCalculateType.h"
#include "crm/designer/FormDefineControlType.h"
#include "crm/designer/FormDefineDataType.h"
#include "crm/designer/FormDefineFormula.h"
#include "crm/designer/FormDefineIIF.h"
#include "crm/designer/FormDefineModuleDiscribe.h"
#include "crm/designer/FormDefineModuleSequence.h"
#include "crm/designer/FormDefinePRIOR.h"
#include "crm/designer/FormDefineRefer.h"
#include "crm/designer/FormDefineRelation.h"
#include "crm/designer/FormDefineSplitCaption.h"
#include "crm/designer/FormDefineSplitType.h"
#include "crm/designer/FormDeleteModule.h"
#include "crm/designer/FormNewModule.h"
#include "crm/designer/FormRenameModule.h"
#include "crm/designer/FormSetPublishModules.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/designer/FrameDesignModuleR.h"
#include "crm/form/CrmForms.h"
#include "crm/form/FormSetApprove.h"
#include "crm/form/FormSetAttachment.h"
#include "crm/form/FormSetImage.h"
#include "crm/form/FormSetListBox.h"
#include "crm/form/FormSetRefer.h"
#include "crm/form/FrameCrmManager.h"
#include "crm/form/FrameDataBrowse.h"
#include "crm/form/FrameDataCenter.h"
#include "crm/form/FrameDataDetail.h"
#include "crm/form/FrameFlowCenter.h"
#include "erp/analyses/FramePerformNodeBrowse.h"
#include "erp/workspace/FormUserEdit.h"
#include "shop/FrameO2OBulletinBrowse.h"
#include "shop/FrameShopManager.h"
#include "shop/FrameWorkManager.h"
#include "shop/ShopPages.h"
#include "toolkit/FormEditBase.h"
#include "toolkit/SumDBGrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

QTreeWidgetItem* FindEntry(QTreeWidget* Tree, const QString& Text) {
    const auto found = Tree->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) throw EKvoError(u"no tree entry "_s + Text);
    return found.first();
}

class ScreenRoom : public TMasterDataTest {
protected:
    void SetUp() override {
        TMasterDataTest::SetUp();
        RegisterCrmForms();
        RegisterCrmDesigner();
        RegisterCrmPages();
        SetScreenPanel(TaskBar);
    }
    void TearDown() override {
        SetScreenPanel(0);
        TMasterDataTest::TearDown();
    }
    // A page in the room the main window leaves its pages: usable throughout.
    static void ExpectUsable(QWidget* Page, const char* What) {
        SCOPED_TRACE(What);
        QApplication::processEvents();
        EXPECT_EQ(Squeezed(Page), QStringList());
        EXPECT_EQ(OutOfReach(Page), QStringList());
        Shoot(Page, QString::fromUtf8(What));
    }
};

// The design centre at the page's room: the table designer, and the combined-report designer over
// A alone and over A and B, whose relation grid keeps rows to click (对应到…) and whose filter memo
// keeps its lines.
TEST_F(ScreenRoom, TheDesignersKeepTheirGridsAndMemosUsable) {
    Global->DmModules()->NewModule(u"R"_s, u"R测试"_s);
    std::unique_ptr<QWidget> page(TPageRegistry::Create(u"TFrameCrmManager"_s, nullptr));
    page->setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global.get()));
    auto* manager = qobject_cast<TFrameCrmManager*>(page.get());
    ASSERT_NE(manager, nullptr);
    manager->resize(PageArea);
    manager->show();
    manager->SelectTab(1);
    auto* centre = qobject_cast<TFrameDesignCenter*>(manager->FrameDesignCenter());
    ASSERT_NE(centre, nullptr);
    centre->Open(Repairs);
    ExpectUsable(manager, "模板设计-维修登记");

    centre->Open(u"R测试"_s);
    TFrameDesignModuleR* report = centre->FrameDesignModuleR();
    ASSERT_NE(report, nullptr);
    ExpectUsable(manager, "模板设计-组合报表");
    report->ComboBoxModuleA()->setCurrentText(Visits);
    report->ComboBoxModuleAChange();
    report->ComboBoxModuleB()->setCurrentText(Repairs);
    report->ComboBoxModuleBChange();
    ExpectUsable(manager, "模板设计-组合报表AB");
    // A relation row shows whole in the grid's room.
    QTableWidget* relation = report->StringGridRelation();
    const int row = designer::PairRow(relation, u"客户名称"_s);
    ASSERT_GE(row, 0);
    relation->scrollTo(relation->model()->index(row, 1));
    const QRect cell = relation->visualRect(relation->model()->index(row, 1));
    EXPECT_TRUE(relation->viewport()->rect().contains(cell))
        << cell.y() << " in " << relation->viewport()->height();
    EXPECT_GE(Child<QPlainTextEdit>(report, "MemoFilter")->viewport()->height(),
              UsableRows * report->fontMetrics().lineSpacing());

    // The other centres of the CRM home page in the same room.
    manager->SelectTab(0);
    TFrameDataCenter* data = manager->FrameDataCenter();
    ASSERT_NE(data, nullptr);
    data->Open(Repairs);
    ExpectUsable(manager, "数据管理");
    // A new record's form.
    bool shown = false;
    Dialogs = [&shown](QDialog& d) {
        shown = true;
        d.show();
        QApplication::processEvents();
        // The names on it (the flow's users) are data.
        ExpectDialogUsable(d);
        Shoot(&d, u"数据管理-新建"_s);
        d.reject();
        return d.result();
    };
    ASSERT_NE(data->Browser(Repairs), nullptr);
    data->Browser(Repairs)->FrameDataDetail()->ToolButtonNewClick();
    EXPECT_TRUE(shown);
    Dialogs = nullptr;
    manager->SelectTab(2);
    ASSERT_NE(manager->FrameFlowCenter(), nullptr);
    manager->FrameFlowCenter()->Open(u"维修审批"_s);
    ExpectUsable(manager, "审批流程");
}

// The user dialog on every tab, and on 自定义OA权限 a module's rights: the column grid keeps most of
// the room, and each "全选" stands over the column it selects.
TEST_F(ScreenRoom, TheUserDialogKeepsItsRightsGridsUsable) {
    TFormUserEdit dialog(nullptr, *Global);
    dialog.Open(dc::SegAssistant);
    dialog.show();
    QApplication::processEvents();
    for (int tab = 0; tab < dialog.PageControl()->count(); ++tab) {
        if (!dialog.PageControl()->isTabVisible(tab)) continue;
        SCOPED_TRACE(dialog.PageControl()->tabText(tab).toStdString());
        dialog.ShowTab(tab);
        QApplication::processEvents();
        ExpectDialogReadsWhole(dialog);
    }
    dialog.ShowTab(4);
    auto* centre = dialog.findChild<TFrameCrmPermissionCenter*>();
    ASSERT_NE(centre, nullptr);
    centre->TreeViewClick(FindEntry(centre->TreeView(), Repairs));
    TFrameSetCrmPermission* editor = centre->FrameSetCrmPermission();
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    ExpectDialogReadsWhole(dialog);
    Shoot(&dialog, u"用户权限-自定义OA权限"_s);
    auto* grid = Child<TSumDBGrid>(editor, "DBGridFields");
    // Most of a module's columns in view at once.
    EXPECT_GE(grid->viewport()->height(), 8 * grid->verticalHeader()->defaultSectionSize());
    for (const auto& [link, field] :
         {std::pair{"LabelSelectAllBrowse", u"CanBrowse"_s}, {"LabelSelectAllModify", u"CanModify"_s}}) {
        SCOPED_TRACE(link);
        auto* label = Child<QLabel>(editor, link);
        const int column = grid->FindColumnByName(field)->Index();
        const int left =
            grid->viewport()->mapTo(&dialog, QPoint(grid->columnViewportPosition(column), 0)).x();
        const int centreX = label->mapTo(&dialog, label->rect().center()).x();
        EXPECT_GE(centreX, left);
        EXPECT_LE(centreX, left + grid->columnWidth(column));
        // Right over the grid's titles.
        const int gap =
            grid->mapTo(&dialog, QPoint(0, 0)).y() - label->mapTo(&dialog, QPoint(0, label->height())).y();
        EXPECT_GE(gap, 0);
        EXPECT_LE(gap, 8);
    }
}

// The 零售公告 list: a notice's text takes the room the date beside it leaves, whole where it fits, and
// only a text longer than that room is cut (and offered whole as its tooltip).
TEST_F(ScreenRoom, AListGivesItsLongTextsTheRoomItsColumnsLeave) {
    const QString medium = u"本周末全场手机配件八折，会员另享积分翻倍，详情请咨询门店店员或拨打服务热线。"_s;
    const QString longest = medium + medium + medium + medium;
    int n = 0;
    for (const QString& note : {u"国庆营业时间调整"_s, medium, longest})
        (*Server)->db().exec(
            u"INSERT INTO O2OBulletin (CompanyCode, Id, FillDate, Note) VALUES (?, ?, ?, ?)"_s,
            {dc::CompanyCode, u"{B0000000-0000-4000-8000-00000000000%1}"_s.arg(++n),
             u"2024-10-0%1 00:00:00.000"_s.arg(n), note});
    TFrameO2OBulletinBrowse page(nullptr);
    page.resize(PageArea);
    page.show();
    page.Open();
    QApplication::processEvents();
    EXPECT_EQ(CutWithRoomLeft(&page), QStringList());
    auto* grid = Child<TSumDBGrid>(&page, "SumDBGrid1");
    const int note = grid->FindColumnByName(u"Note"_s)->Index();
    QStringList cut;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (!grid->CellToolTip(grid->model()->index(r, note)).isEmpty())
            cut << grid->model()->index(r, note).data().toString();
    EXPECT_EQ(cut, QStringList{longest}) << "the others show whole";
    Shoot(&page, u"零售公告"_s);
}

// 门店绩效考核 opened on a target: every box, 目标考核毛利 and 备注 the last, in view without scrolling.
TEST_F(ScreenRoom, ATargetShowsEveryBoxWithoutScrolling) {
    TFramePerformNodeBrowse page(nullptr);
    page.resize(PageArea);
    page.show();
    page.Open();
    bool shown = false;
    Dialogs = [&](QDialog& d) {
        if (!dynamic_cast<TFormEditBase*>(&d)) return 0;
        shown = true;
        d.show();
        QApplication::processEvents();
        ExpectDialogReadsWhole(d);
        auto* area = Child<QScrollArea>(&d, "TabSheetBasicScroll");
        for (const char* box : {"DBEditGoalQuantity", "DBEditGoalTotal", "DBEditGoalProfit", "DBEditNote"}) {
            SCOPED_TRACE(box);
            auto* edit = Child<QLineEdit>(&d, box);
            const QRect at(edit->mapTo(area->viewport(), QPoint(0, 0)), edit->size());
            EXPECT_TRUE(area->viewport()->rect().contains(at))
                << at.bottom() << " below " << area->viewport()->height();
        }
        Shoot(&d, u"门店绩效考核"_s);
        Answers = {QMessageBox::No, QMessageBox::Yes};
        d.reject();
        return d.result();
    };
    page.ToolButtonOpenClick();
    EXPECT_TRUE(shown);
}

// The online shop's and the attendance's homes: each entry's page in the room the main window leaves
// pages, and what it opens at once in the room the screen leaves a dialog.
TEST_F(ScreenRoom, TheShopAndAttendanceEntriesAreUsable) {
    RegisterShopPages();
    Dialogs = [](QDialog& d) {
        SCOPED_TRACE(d.metaObject()->className());
        d.show();
        QApplication::processEvents();
        ExpectDialogReadsWhole(d);
        d.reject();
        return d.result();
    };
    const auto walk = [](TFrameHomeTree& home) {
        home.resize(PageArea);
        home.show();
        QTreeWidget* tree = home.TreeViewModuleName();
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) {
                const QString entry = tree->topLevelItem(g)->child(i)->text(0);
                SCOPED_TRACE(entry.toStdString());
                EXPECT_EQ(ErrorOf([&] { home.Open(entry); }), u"<no error>"_s);
                QApplication::processEvents();
                EXPECT_EQ(Squeezed(&home), QStringList());
                EXPECT_EQ(OutOfReach(&home), QStringList());
                EXPECT_EQ(CutWithRoomLeft(&home), QStringList());
                Shoot(&home, entry);
            }
    };
    TFrameShopManager shop(nullptr);
    walk(shop);
    TFrameWorkManager work(nullptr);
    walk(work);
}

// The CRM's own dialogs as they open, each in the room a 1366 × 768 screen leaves it.
TEST_F(ScreenRoom, TheCrmDialogsFitAndKeepTheirControlsUsable) {
    QWidget host;
    host.setProperty("DmGlobal", QVariant::fromValue<QObject*>(Global.get()));
    const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs = {
        {"TFormDefineCalculateType", [&] { return new TFormDefineCalculateType(&host); }},
        {"TFormDefineControlType", [&] { return new TFormDefineControlType(&host); }},
        {"TFormDefineDataType", [&] { return new TFormDefineDataType(&host); }},
        {"TFormDefineFormula", [&] { return new TFormDefineFormula(&host); }},
        {"TFormDefineIIF", [&] { return new TFormDefineIIF(&host); }},
        {"TFormDefineModuleDiscribe", [&] { return new TFormDefineModuleDiscribe(&host); }},
        {"TFormDefineModuleSequence", [&] { return new TFormDefineModuleSequence(&host); }},
        {"TFormDefinePRIOR", [&] { return new TFormDefinePRIOR(&host); }},
        {"TFormDefineRefer", [&] { return new TFormDefineRefer(&host); }},
        {"TFormDefineRelation", [&] { return new TFormDefineRelation(&host); }},
        {"TFormDefineSplitCaption", [&] { return new TFormDefineSplitCaption(&host); }},
        {"TFormDefineSplitType", [&] { return new TFormDefineSplitType(&host); }},
        {"TFormDeleteModule", [&] { return new TFormDeleteModule(&host); }},
        {"TFormNewModule", [&] { return new TFormNewModule(&host); }},
        {"TFormRenameModule", [&] { return new TFormRenameModule(&host); }},
        {"TFormSetPublishModules", [&] { return new TFormSetPublishModules(&host); }},
        {"TFormSetApprove", [&] { return new TFormSetApprove(&host); }},
        {"TFormSetAttachment", [&] { return new TFormSetAttachment(&host); }},
        {"TFormSetImage", [&] { return new TFormSetImage(&host); }},
        {"TFormSetListBox", [&] { return new TFormSetListBox(&host); }},
        {"TFormSetRefer", [&] { return new TFormSetRefer(&host); }},
        {"TFormBroadcastMessage", [&] { return new TFormBroadcastMessage(&host); }},
        {"TFormCopyCrmPermission", [&] { return new TFormCopyCrmPermission(&host); }},
        {"TFormSetAlert", [&] { return new TFormSetAlert(&host); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> d(make());
        d->show();
        QApplication::processEvents();
        ExpectDialogReadsWhole(*d);
        Shoot(d.get(), QString::fromLatin1(name));
    }
}

} // namespace

// The CRM home page, the data centre and the record list against the stand-in server: the
// modules by group, a module's list with its default order, searches, date links, 清空 and
// 公式重算, and a user with a row filter and a hidden column who sees neither, through the page or
// through a raw call.

#include "tests/crm/CrmTestNames.h"
#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/DmFlows.h"
#include "core/DmModules.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoCrmWeb.h"
#include "crm/ModuleTree.h"
#include "crm/data/DmApproval.h"
#include "crm/data/DmFields.h"
#include "crm/data/DmRecords.h"
#include "crm/designer/DesignerCommon.h"
#include "crm/designer/FrameDesignCenter.h"
#include "crm/form/FlowChart.h"
#include "crm/form/FormDefineApprover.h"
#include "crm/form/FormDeleteFlow.h"
#include "crm/form/FormNewFlow.h"
#include "crm/form/FormRenameFlow.h"
#include "crm/form/FormSetReCalculateField.h"
#include "crm/form/FormSetVisibleFields.h"
#include "crm/form/FrameCrmManager.h"
#include "crm/form/FrameDataBrowse.h"
#include "crm/form/FrameDataCenter.h"
#include "crm/form/FrameDataDetail.h"
#include "crm/form/FrameDataPreview.h"
#include "crm/form/FrameDesignFlow.h"
#include "crm/form/FrameFlowCenter.h"
#include "platform/data/ClientDataSet.h"
#include "tests/support/Sheets.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormExportData.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FormSetReplace.h"
#include "toolkit/FormSetShortCut.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kvo::test;
using kvo::test::WriteSheet;

class CrmPages : public TMasterDataTest {
protected:
    // The home page on a host that names the login it works for.
    std::unique_ptr<QWidget> Host(TDmGlobal& g) {
        auto host = std::make_unique<QWidget>();
        host->setProperty("DmGlobal", QVariant::fromValue<QObject*>(&g));
        return host;
    }
    static TFrameDataDetail* OpenList(TFrameCrmManager& m, const QString& module) {
        m.SelectTab(0);
        m.FrameDataCenter()->Open(module);
        TFrameDataBrowse* b = m.FrameDataCenter()->Browser(module);
        return b ? b->FrameDataDetail() : nullptr;
    }
    static QStringList Column(TClientDataSet* cds, const QString& field) {
        QStringList out;
        for (cds->First(); !cds->Eof(); cds->Next())
            out << cds->FieldByName(field)->AsString();
        return out;
    }
};

TEST_F(CrmPages, TheTreeListsModulesByGroupAndAListOpensNewestFirst) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(0);
    ASSERT_NE(manager.FrameDataCenter(), nullptr);
    QTreeWidget* tree = manager.FrameDataCenter()->TreeViewModuleName();
    QStringList shape;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j)
            shape << group->text(0) + u"/"_s + group->child(j)->text(0);
    }
    EXPECT_TRUE(shape.contains(u"客户管理/客户回访"_s)) << shape.join(u' ').toStdString();
    EXPECT_TRUE(shape.contains(u"售后服务/维修登记"_s)) << shape.join(u' ').toStdString();

    TFrameDataDetail* list = OpenList(manager, Visits);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->SortFields(), u"AppendTime desc"_s);
    EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 3);
    // The module opened is the one the home page opens next time.
    EXPECT_EQ(personal_settings::ErpStore(*Global).GetPersonal(u"CrmManager"_s, u"LastActiveNodeText"_s),
              Visits);

    // Coming back to the module asks the server for no records.
    OpenList(manager, Repairs);
    ClearCalls();
    EXPECT_EQ(OpenList(manager, Visits), list);
    EXPECT_FALSE(Calls().join(u' ').contains(u"GetData"_s)) << Calls().join(u' ').toStdString();

    // The keyword search and the date links ask the server.
    auto* search = list->findChild<TFrameFastFilter*>();
    ASSERT_NE(search, nullptr);
    Child<QLineEdit>(search, "EditContent")->setText(u"王先生"_s);
    search->Execute();
    EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 2);
    Global->SetRapidServerTime(QDateTime(QDate(2017, 3, 6), QTime(9, 0)));
    list->QueryModifiedSince(0);
    EXPECT_EQ(list->UserFilter(), u"(ModifyTime >= '2017-03-06') and (ModifyTime < '2017-03-07')"_s);
    EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 1);
    list->QueryModifiedSince(7);
    EXPECT_EQ(list->UserFilter(), u"(ModifyTime >= '2017-02-27') and (ModifyTime < '2017-03-07')"_s);
    EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 3);
    EXPECT_EQ(TFrameDataDetail::ModifiedBetween(QDate(2017, 2, 22), QDate(2017, 3, 2)),
              u"(ModifyTime >= '2017-02-22') and (ModifyTime < '2017-03-02')"_s);
}

// A module without a group stands at the top of both centres' trees drawn as the module it is:
// the page and the colour of the modules, not the bold folder of a group.
TEST_F(CrmPages, AModuleWithoutAGroupIsDrawnAsAModuleInBothTrees) {
    Global->DmModules()->NewModule(u"T"_s, u"新建模板甲"_s);
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(0);
    QTreeWidget* data = manager.FrameDataCenter()->TreeViewModuleName();
    auto designHost = Host(*Global);
    TFrameDesignCenter centre(designHost.get());
    QTreeWidget* design = centre.TreeView();
    for (QTreeWidget* tree : {data, design}) {
        SCOPED_TRACE(tree->objectName().toStdString());
        QTreeWidgetItem* alone = FindModuleNode(tree, u"新建模板甲"_s);
        ASSERT_NE(alone, nullptr);
        EXPECT_EQ(alone->parent(), nullptr) << "at the top";
        QTreeWidgetItem* grouped = FindModuleNode(tree, Visits);
        ASSERT_NE(grouped, nullptr);
        ASSERT_NE(grouped->parent(), nullptr);
        const QTreeWidgetItem* group = grouped->parent();
        EXPECT_EQ(alone->font(0).bold(), grouped->font(0).bold());
        EXPECT_NE(alone->font(0).bold(), group->font(0).bold());
        EXPECT_EQ(alone->foreground(0).color(), grouped->foreground(0).color());
        EXPECT_NE(alone->foreground(0).color(), group->foreground(0).color());
        EXPECT_EQ(alone->icon(0).cacheKey(), grouped->icon(0).cacheKey());
    }
}

// A combined report created but not defined yet has nothing to list: a click on it in 数据管理
// says so in words, and a defined one lists its rows.
TEST_F(CrmPages, ACombinedReportNotDefinedYetSaysSoInWords) {
    Global->DmModules()->NewModule(u"R"_s, u"回访汇总"_s);
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(0);
    TFrameDataCenter* centre = manager.FrameDataCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(ErrorOf([&] { centre->Open(u"回访汇总"_s); }),
              u"组合报表“回访汇总”还没有设定数据来源，请先在模板设计中设定"_s);
    EXPECT_EQ(centre->Browser(u"回访汇总"_s), nullptr);

    TDmFields fields(Global.get());
    fields.Open(u"回访汇总"_s);
    for (const auto& [id, value] :
         {std::pair{u"ModuleA"_s, Visits}, {u"FieldsA"_s, u"客户名称 | 满意度"_s}}) {
        fields.CdsFields()->Append();
        fields.CdsFields()->FieldByName(u"FieldName"_s)->setAsString(id);
        fields.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(id);
        fields.CdsFields()->FieldByName(u"DefaultValue"_s)->setAsString(value);
        fields.CdsFields()->Post();
    }
    fields.SetFields();
    centre->Open(u"回访汇总"_s);
    TFrameDataBrowse* report = centre->Browser(u"回访汇总"_s);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->DmRecords()->CdsRecords()->RecordCount(), 3);
}

// A pinned module keeps the left half while others open on the right; pinning another puts the
// first back among them; unpinning gives the whole centre to the module unpinned.
TEST_F(CrmPages, APinnedModuleStaysBesideTheOthers) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.resize(1200, 700);
    manager.SelectTab(0);
    TFrameDataCenter* centre = manager.FrameDataCenter();
    ASSERT_NE(centre, nullptr);
    centre->Open(Visits);
    TFrameDataBrowse* visits = centre->Browser(Visits);
    ASSERT_NE(visits, nullptr);
    const auto pin = [](TFrameDataBrowse* b) {
        return b->findChild<QToolButton*>(u"SpeedButtonFixDisplay"_s);
    };
    EXPECT_EQ(pin(visits)->text(), u"<"_s);
    pin(visits)->click();
    EXPECT_EQ(centre->PinnedBrowser(), visits);
    EXPECT_EQ(pin(visits)->text(), u">>"_s);
    auto* left = centre->findChild<QWidget*>(u"PanelPinned"_s);
    EXPECT_FALSE(left->isHidden());
    EXPECT_EQ(left->width(), centre->width() / 2);

    centre->Open(Repairs);
    TFrameDataBrowse* repairs = centre->Browser(Repairs);
    EXPECT_EQ(centre->CurrentBrowser(), repairs);
    EXPECT_EQ(centre->PinnedBrowser(), visits);
    pin(repairs)->click();
    EXPECT_EQ(centre->PinnedBrowser(), repairs);
    EXPECT_EQ(pin(visits)->text(), u"<"_s);
    EXPECT_EQ(centre->CurrentBrowser(), visits);

    pin(repairs)->click();
    EXPECT_EQ(centre->PinnedBrowser(), nullptr);
    EXPECT_TRUE(left->isHidden());
    EXPECT_EQ(centre->CurrentBrowser(), repairs);
    EXPECT_EQ(pin(repairs)->text(), u"<"_s);
}

TEST_F(CrmPages, DesignAndFlowTabsAreForAdministratorsAndRebuildTheDataCentre) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(0);
    QPointer<TFrameDataCenter> first = manager.FrameDataCenter();
    manager.SelectTab(3); // 分享模板 keeps the data centre
    manager.SelectTab(0);
    EXPECT_EQ(manager.FrameDataCenter(), first.data());
    manager.SelectTab(2); // 审批流程 throws it away
    EXPECT_TRUE(first.isNull());
    manager.SelectTab(0);
    EXPECT_NE(manager.FrameDataCenter(), nullptr);

    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    auto liHost = Host(*li);
    TFrameCrmManager mine(liHost.get());
    mine.SelectTab(0);
    Errors.clear();
    mine.SelectTab(1);
    EXPECT_EQ(Errors, QStringList{u"没有管理员的权限"_s});
    EXPECT_EQ(mine.TabSet1()->currentIndex(), 0);
    EXPECT_NE(mine.FrameDataCenter(), nullptr);
    EXPECT_EQ(mine.FrameDesignCenter(), nullptr);
}

// 清空 deletes the rows the list shows after its query, after the question names their number.
TEST_F(CrmPages, EmptyDeletesOnlyTheRowsShown) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    TFrameDataDetail* list = OpenList(manager, Visits);
    ASSERT_NE(list, nullptr);
    Global->SetRapidServerTime(QDateTime(QDate(2017, 3, 6), QTime(9, 0)));
    list->QueryModifiedSince(0);
    Answers = {QMessageBox::No};
    list->ToolButtonEmptyClick();
    EXPECT_EQ(Questions.value(0), u"确定要清空当前的 1 条数据吗?"_s);
    list->LabelAllDataClick();
    EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 3);
    list->QueryModifiedSince(0);
    Answers = {QMessageBox::Yes};
    list->ToolButtonEmptyClick();
    list->LabelAllDataClick();
    EXPECT_EQ(Column(list->DmRecords()->CdsRecords(), u"F006"_s).size(), 2);
    EXPECT_FALSE(Column(list->DmRecords()->CdsRecords(), u"F006"_s).contains(u"屏幕偶尔闪烁，已约送修。"_s));

    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    auto liHost = Host(*li);
    TFrameCrmManager mine(liHost.get());
    TFrameDataDetail* his = OpenList(mine, Visits);
    ASSERT_NE(his, nullptr);
    EXPECT_EQ(ErrorOf([&] { his->ToolButtonEmptyClick(); }), u"没有管理员的权限"_s);
    EXPECT_EQ(ErrorOf([&] { his->ReCalculate(u"F008"_s); }), u"没有管理员的权限"_s);
}

// The server applies the rights: 李明 sees only his call-backs, 赵强 no telephone numbers, and
// a raw call that names the hidden column is refused.
TEST_F(CrmPages, RowFiltersAndHiddenColumnsHoldOnTheServer) {
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    auto liHost = Host(*li);
    TFrameCrmManager mine(liHost.get());
    TFrameDataDetail* his = OpenList(mine, Visits);
    ASSERT_NE(his, nullptr);
    EXPECT_EQ(Column(his->DmRecords()->CdsRecords(), u"F007"_s),
              QStringList({dc::ShopAssistant, dc::ShopAssistant}));
    his->LabelAllDataClick();
    EXPECT_EQ(his->DmRecords()->CdsRecords()->RecordCount(), 2);

    auto zhao = SignIn(dc::SegAssistant, SegPassword);
    auto zhaoHost = Host(*zhao);
    TFrameCrmManager seg(zhaoHost.get());
    TFrameDataDetail* list = OpenList(seg, Visits);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->DmRecords()->CdsRecords()->FindField(u"F002"_s), nullptr);
    EXPECT_EQ(list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->FindColumnByName(u"F002"_s), nullptr);
    EXPECT_NE(ErrorOf([&] {
                  zhao->RIOCrmWeb()->GetData(zhao->LoginId(), Visits, u"F002 = '13900000001'"_s, false);
              }),
              u"<no error>"_s);
    const QVariant raw = zhao->RIOCrmWeb()->GetData(zhao->LoginId(), Visits, QString(), false);
    TClientDataSet rows;
    rows.setData(UnpackVariant(raw).toByteArray());
    EXPECT_EQ(rows.FindField(u"F002"_s), nullptr);
}

// A record list reads in words: no id column, the stamps under their names, reals with their
// decimals and, in a module with a flow, who acted last and who acts now.
TEST_F(CrmPages, AListShowsItsColumnsInWordsWithTheirDecimalsAndTheFlowsProgress) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    const auto titles = [](TFrameDataDetail* list) {
        QStringList out;
        QAbstractItemModel* model = list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->model();
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    TFrameDataDetail* repairs = OpenList(manager, Repairs);
    ASSERT_NE(repairs, nullptr);
    const QStringList shown = titles(repairs);
    EXPECT_EQ(shown.value(0), u"客户名称"_s);
    EXPECT_EQ(shown.mid(shown.size() - 6), (QStringList{u"新建人"_s, u"新建时间"_s, u"修改人"_s,
                                                        u"修改时间"_s, u"上一操作人"_s, u"当前操作人"_s}));
    static const QRegularExpression latin(u"[A-Za-z]{2,}"_s);
    EXPECT_FALSE(shown.join(u' ').contains(latin)) << shown.join(u' ').toStdString();

    TSumDBGrid* grid = repairs->findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
    TClientDataSet* cds = repairs->DmRecords()->CdsRecords();
    ASSERT_TRUE(cds->Locate(u"Id"_s, u"{2D4E6F80-0000-4000-8000-000000000001}"_s));
    cds->Edit();
    cds->FieldByName(u"F006"_s)->setAsFloat(5948.5);
    cds->Post();
    const auto cell = [&](const QString& field) {
        return grid->model()
            ->index(cds->CurrentDisplayRow(), grid->FindColumnByName(field)->Index())
            .data()
            .toString();
    };
    EXPECT_EQ(cell(u"F008"_s), u"5998.50"_s);
    EXPECT_EQ(cell(u"LastUser"_s), dc::ShopAssistant);
    EXPECT_EQ(cell(u"NextUser"_s), dc::Assistant);
    cds->CancelUpdates();

    // A module without a flow has no progress; the reference dialogs offer no id either.
    EXPECT_FALSE(titles(OpenList(manager, Visits)).contains(u"当前操作人"_s));
    QStringList offered;
    for (const designer::TRecordColumn& c : designer::RecordColumns(Global.get(), Visits))
        offered << c.Label;
    EXPECT_EQ(offered.value(0), u"客户名称"_s);
    EXPECT_FALSE(offered.join(u' ').contains(latin)) << offered.join(u' ').toStdString();
}

// 预览 shows the current record's lines and is kept per user; 公式重算 asks for a formula column and
// recalculates it in the rows shown.
TEST_F(CrmPages, PreviewAndRecalculation) {
    auto host = Host(*Global);
    {
        TFrameCrmManager manager(host.get());
        TFrameDataDetail* list = OpenList(manager, Repairs);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->FrameDataPreview(), nullptr);
        list->ToolButtonPreviewClick();
        ASSERT_NE(list->FrameDataPreview(), nullptr);
        TClientDataSet* cds = list->DmRecords()->CdsRecords();
        cds->Locate(u"F003"_s, u"A8"_s);
        EXPECT_TRUE(list->FrameDataPreview()->Lines().contains(u"机型=A8"_s))
            << list->FrameDataPreview()->Lines().join(u' ').toStdString();

        QStringList offered;
        QString refusal;
        Dialogs = [&](QDialog& d) {
            auto* form = qobject_cast<TFormSetReCalculateField*>(&d);
            if (!form) return 0;
            for (int i = 0; i < form->ComboBoxFields()->count(); ++i)
                offered << form->ComboBoxFields()->itemText(i);
            refusal = ErrorOf([&] { form->ButtonOkClick(); });
            form->ComboBoxFields()->setCurrentText(u"合计"_s);
            form->ButtonOkClick();
            return int(QDialog::Accepted);
        };
        list->ToolButtonReCalcClick();
        EXPECT_EQ(offered, QStringList({u"送修日期"_s, u"合计"_s}));
        EXPECT_EQ(refusal, u"请选择要进行公式重算的列"_s);
        EXPECT_TRUE(Questions.contains(u"公式重算完毕"_s));
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
    // The pane opens again with the list.
    TFrameCrmManager again(host.get());
    TFrameDataDetail* list = OpenList(again, Repairs);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(list->FrameDataPreview(), nullptr);
}

// A flow drawn with three levels is stored (the levels above the count cleared) and applied: a
// new call-back of 李明 passes 张敏, 赵强 and admin in turn.
TEST_F(CrmPages, AFlowDrawnWithThreeLevelsIsSavedAndApplied) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(2);
    TFrameFlowCenter* centre = manager.FrameFlowCenter();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->TreeView()->topLevelItemCount(), 1); // 维修审批

    QString refusal;
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormNewFlow*>(&d);
        if (!form) return 0;
        refusal = ErrorOf([&] { form->ButtonOkClick(); });
        form->SetFlowName(u"  回访审批 "_s);
        form->ButtonOkClick();
        return d.result();
    };
    centre->ButtonNewFlowClick();
    EXPECT_EQ(refusal, u"新流程的名称不能空白"_s);
    TFrameDesignFlow* designer = centre->FrameDesignFlow();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->FlowName(), u"回访审批"_s);
    EXPECT_EQ(centre->Title(), u"回访审批"_s);
    EXPECT_FALSE(designer->Changed());

    // Four levels, then three: the chart follows, the end capsule under the last box.
    designer->EditLevelCount()->setValue(4);
    EXPECT_EQ(designer->Chart()->ItemCount(), 5);
    EXPECT_TRUE(designer->Chart()->GetItem(4)->Note().startsWith(u"← 审批人4"_s));
    designer->EditLevelCount()->setValue(3);
    EXPECT_EQ(designer->Chart()->ItemCount(), 4);
    EXPECT_EQ(designer->Chart()->EndItem()->y(), designer->Chart()->GetItem(3)->y() + 50);
    designer->EditLevelCount()->setValue(9);
    EXPECT_EQ(designer->EditLevelCount()->value(), 8);
    // Typed digits count as the arrows do; a count beyond 8 cannot be typed.
    QSpinBox* count = designer->EditLevelCount();
    count->selectAll();
    QTest::keyClicks(count, u"5"_s);
    EXPECT_EQ(count->value(), 5);
    EXPECT_EQ(designer->Chart()->ItemCount(), 6);
    count->selectAll();
    QTest::keyClicks(count, u"9"_s);
    EXPECT_EQ(count->value(), 5);
    designer->EditLevelCount()->setValue(3);
    designer->ComboBoxApplyModules()->setCurrentText(Visits);
    EXPECT_TRUE(designer->Changed());

    // The creator's box chooses nobody; each level's box its approver.
    QStringList approvers{dc::Assistant, dc::SegAssistant, dc::Admin};
    int asked = 0;
    QString noChoice;
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormDefineApprover*>(&d);
        if (!form) return 0;
        if (asked == 0) noChoice = ErrorOf([&] { form->ButtonOkClick(); });
        form->SetApprover(approvers.value(asked++));
        form->ButtonOkClick();
        return d.result();
    };
    designer->ChartItemClick(designer->Chart()->GetItem(0), 0);
    EXPECT_EQ(asked, 0);
    for (int i = 1; i <= 3; ++i)
        designer->ChartItemClick(designer->Chart()->GetItem(i), i);
    EXPECT_EQ(noChoice, u"必须选择一个审批人"_s);
    designer->ToolButtonSaveClick();
    EXPECT_FALSE(designer->Changed());
    EXPECT_EQ(Global->DmFlows()->GetLevelDefine(u"回访审批"_s), u"张敏|赵强|admin"_s);

    // What the server keeps: read back raw.
    TClientDataSet flows;
    flows.setData(UnpackVariant(Global->RIOCrmWeb()->GetFlows(Global->LoginId())).toByteArray());
    ASSERT_TRUE(flows.Locate(u"FlowName"_s, u"回访审批"_s));
    EXPECT_EQ(flows.FieldByName(u"ModuleName"_s)->AsString(), Visits);
    EXPECT_EQ(flows.FieldByName(u"LevelCount"_s)->AsInteger(), 3);
    EXPECT_EQ(flows.FieldByName(u"L3"_s)->AsString(), dc::Admin);
    EXPECT_TRUE(flows.FieldByName(u"L4"_s)->IsNull() || flows.FieldByName(u"L4"_s)->AsString().isEmpty());

    // A new call-back of 李明 is approved level by level.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    li->DmFlows()->Open();
    TDmRecords records(li.get());
    records.Open(Visits);
    records.GetData(u"1=0"_s);
    TClientDataSet* cds = records.CdsRecords();
    cds->Append();
    cds->FieldByName(u"F001"_s)->setAsString(u"刘先生"_s);
    cds->Post();
    const QString id = cds->FieldByName(u"Id"_s)->AsString();
    records.SetData(false);
    TDmApproval(li.get()).Submit(Visits, id, QString());
    std::vector<std::pair<QString, QString>> chain{
        {dc::Assistant, AssistantPassword}, {dc::SegAssistant, SegPassword}, {dc::Admin, AdminPassword}};
    TApprovalProgress progress = apError;
    QString next;
    for (const auto& [user, password] : chain) {
        TDmApproval(li.get()).GetApproval(Visits, id, progress, next);
        EXPECT_EQ(next, user);
        // Only the one whose turn it is approves.
        EXPECT_NE(ErrorOf([&] { TDmApproval(li.get()).Approve(Visits, id, true, QString()); }),
                  u"<no error>"_s);
        auto approver = SignIn(user, password);
        TDmApproval(approver.get()).Approve(Visits, id, true, u"同意"_s);
    }
    TDmApproval(li.get()).GetApproval(Visits, id, progress, next);
    EXPECT_EQ(progress, apFinish);

    // Fewer levels clear the approvers above them on the server.
    designer->EditLevelCount()->setValue(1);
    designer->ToolButtonSaveClick();
    flows.setData(UnpackVariant(Global->RIOCrmWeb()->GetFlows(Global->LoginId())).toByteArray());
    ASSERT_TRUE(flows.Locate(u"FlowName"_s, u"回访审批"_s));
    EXPECT_EQ(flows.FieldByName(u"LevelCount"_s)->AsInteger(), 1);
    EXPECT_TRUE(flows.FieldByName(u"L2"_s)->AsString().isEmpty());
    EXPECT_TRUE(flows.FieldByName(u"L3"_s)->AsString().isEmpty());
}

// Rename and delete go through their dialogs' checks; the server refuses a user who is no
// administrator, and a level without approver; a refused save can be cancelled.
TEST_F(CrmPages, FlowsAreRenamedDeletedAndRefusedAsTheServerSays) {
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    manager.SelectTab(2);
    TFrameFlowCenter* centre = manager.FrameFlowCenter();
    ASSERT_NE(centre, nullptr);
    centre->Open(u"维修审批"_s);
    TFrameDesignFlow* designer = centre->FrameDesignFlow();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->Chart()->ItemCount(), 3);
    EXPECT_EQ(designer->Chart()->GetItem(1)->Caption(), dc::Assistant);
    EXPECT_EQ(ErrorOf([&] { designer->Open(u"无此流程"_s); }), u"不存在审批流程 无此流程"_s);

    // A level without approver is refused by the server; 取消 puts the flow back.
    designer->EditLevelCount()->setValue(3);
    EXPECT_NE(ErrorOf([&] { designer->ToolButtonSaveClick(); }), u"<no error>"_s);
    EXPECT_TRUE(designer->Changed());
    designer->ToolButtonCancelClick();
    EXPECT_FALSE(designer->Changed());
    EXPECT_EQ(designer->Chart()->ItemCount(), 3);
    EXPECT_EQ(Global->DmFlows()->CdsFlows()->ChangeCount(), 0);

    QStringList refusals;
    Dialogs = [&](QDialog& d) {
        if (auto* form = qobject_cast<TFormRenameFlow*>(&d)) {
            EXPECT_EQ(form->OldFlowName(), u"维修审批"_s);
            form->EditNewName()->clear();
            refusals << ErrorOf([&] { form->ButtonOkClick(); });
            form->EditNewName()->setText(u"维修单审批"_s);
            form->ButtonOkClick();
        } else if (auto* del = qobject_cast<TFormDeleteFlow*>(&d)) {
            EXPECT_EQ(del->FlowName(), u"维修单审批"_s);
            del->ButtonOkClick();
        }
        return d.result();
    };
    centre->ButtonRenameFlowClick();
    EXPECT_EQ(refusals, QStringList{u"请输入新的名称"_s});
    ASSERT_NE(centre->FrameDesignFlow(), nullptr);
    EXPECT_EQ(centre->FrameDesignFlow()->FlowName(), u"维修单审批"_s);
    EXPECT_EQ(centre->TreeView()->topLevelItem(0)->text(0), u"维修单审批"_s);

    Answers = {QMessageBox::No};
    centre->ButtonDeleteFlowClick();
    EXPECT_EQ(Questions.value(0), u"确定要删除流程 维修单审批 吗?"_s);
    EXPECT_EQ(centre->TreeView()->topLevelItemCount(), 1);
    Answers = {QMessageBox::Yes};
    centre->ButtonDeleteFlowClick();
    EXPECT_EQ(centre->TreeView()->topLevelItemCount(), 0);
    EXPECT_EQ(centre->FrameDesignFlow(), nullptr);
    EXPECT_TRUE(centre->Title().isEmpty());

    // Raw calls of a user who is no administrator.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    EXPECT_NE(ErrorOf([&] { li->RIOCrmWeb()->NewFlow(li->LoginId(), u"我的流程"_s); }), u"<no error>"_s);
    EXPECT_NE(ErrorOf([&] { li->RIOCrmWeb()->DeleteFlow(li->LoginId(), u"维修审批"_s); }), u"<no error>"_s);
}

// A shortcut keeps the filter, the sort and the grouping and gives them back; 显示列 hides a
// column for the user; 替换 changes only a column the user may change.
TEST_F(CrmPages, ShortcutsVisibleColumnsAndReplace) {
    auto host = Host(*Global);
    {
        TFrameCrmManager manager(host.get());
        TFrameDataDetail* list = OpenList(manager, Visits);
        ASSERT_NE(list, nullptr);
        auto* search = list->findChild<TFrameFastFilter*>();
        kvo::test::Child<QLineEdit>(search, "EditContent")->setText(u"王先生"_s);
        search->Execute();
        auto* grid = list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
        auto* tree = list->findChild<TDBTreeView*>(u"DBTreeView1"_s);
        grid->setSortFields(u"F005 asc"_s);
        tree->setGroupFields(u"F004"_s);
        Dialogs = [&](QDialog& d) {
            auto* form = qobject_cast<TFormSetShortCut*>(&d);
            if (!form) return 0;
            kvo::test::Child<QLineEdit>(form, "EditShotcutName")->setText(u" 王,先生 "_s);
            form->ButtonOkClick();
            return d.result();
        };
        list->SpeedButtonNewShortcutClick();
        list->AddShortcut(u"王先生"_s); // the same name again: overwritten, listed once
        EXPECT_EQ(list->ShortcutNames(), QStringList{u"王先生"_s});
        EXPECT_NE(list->findChild<QLabel*>(u"LabelShortcut0"_s), nullptr);

        list->LabelAllDataClick();
        grid->setSortFields(u"AppendTime desc"_s);
        tree->setGroupFields(QString());
        list->ApplyShortcut(u"王先生"_s);
        EXPECT_EQ(list->DmRecords()->CdsRecords()->RecordCount(), 2);
        EXPECT_EQ(grid->SortFields(), u"F005 asc"_s);
        EXPECT_EQ(tree->GroupFields(), u"F004"_s);

        Answers = {};
        list->DeleteShortcut(u"王先生"_s);
        EXPECT_TRUE(list->ShortcutNames().isEmpty());
        EXPECT_EQ(ErrorOf([&] { list->SpeedButtonDeleteShortcutClick(); }), u"没有快捷方式可删除"_s);

        // 显示列: nothing checked is refused; without 回访内容 the grid loses the column.
        QString none;
        Dialogs = [&](QDialog& d) {
            auto* form = qobject_cast<TFormSetVisibleFields*>(&d);
            if (!form) return 0;
            form->ButtonClearClick();
            none = ErrorOf([&] { form->ButtonOkClick(); });
            form->ButtonSelectAllClick();
            QListWidget* items = form->CheckListBoxFields();
            for (int i = 0; i < items->count(); ++i)
                if (items->item(i)->data(Qt::UserRole).toString() == u"F006")
                    items->item(i)->setCheckState(Qt::Unchecked);
            form->ButtonOkClick();
            return d.result();
        };
        list->ToolButtonVisibleFieldsClick();
        EXPECT_EQ(none, u"至少必须选择一列"_s);
        EXPECT_EQ(grid->FindColumnByName(u"F006"_s), nullptr);
        EXPECT_NE(grid->FindColumnByName(u"F001"_s), nullptr);
        EXPECT_EQ(personal_settings::ErpStore(*Global).GetPersonal(u"HideFields"_s, Visits), u"F006"_s);

        // 替换 with confirmation: the first match replaced, the second kept.
        list->LabelAllDataClick();
        Dialogs = [&](QDialog& d) {
            auto* form = qobject_cast<TFormSetReplace*>(&d);
            if (!form) return 0;
            form->FormShow();
            kvo::test::Child<QComboBox>(form, "ComboBoxFieldName")->setCurrentText(u"回访方式"_s);
            kvo::test::Child<QLineEdit>(form, "EditOldValue")->setText(u"电话"_s);
            kvo::test::Child<QLineEdit>(form, "EditNewValue")->setText(u"致电"_s);
            kvo::test::Child<QCheckBox>(form, "CheckBoxNoCase")->setChecked(true);
            kvo::test::Child<QCheckBox>(form, "CheckBoxFullMatch")->setChecked(false);
            kvo::test::Child<QCheckBox>(form, "CheckBoxConfirm")->setChecked(true);
            form->SpeedButtonOkClick();
            return d.result();
        };
        Questions.clear();
        Answers = {QMessageBox::Yes};
        list->ToolButtonReplaceClick();
        EXPECT_EQ(Questions, QStringList{u"是否替换当前的内容？"_s});
        list->LabelAllDataClick();
        EXPECT_EQ(Column(list->DmRecords()->CdsRecords(), u"F004"_s).count(u"致电"_s), 1);
        Dialogs = [&](QDialog& d) {
            auto* form = qobject_cast<TFormSetReplace*>(&d);
            if (!form) return 0;
            form->FormShow();
            kvo::test::Child<QComboBox>(form, "ComboBoxFieldName")->setCurrentText(u"回访人"_s);
            kvo::test::Child<QLineEdit>(form, "EditOldValue")->setText(u"李明"_s);
            kvo::test::Child<QLineEdit>(form, "EditNewValue")->setText(u"王五"_s);
            form->SpeedButtonOkClick();
            return d.result();
        };
        EXPECT_EQ(ErrorOf([&] { list->ToolButtonReplaceClick(); }), u"不能替换有计算公式的列: 回访人"_s);
    }
    // The hidden column stays hidden when the list opens again; 李明 may not replace what he may
    // not change.
    TFrameCrmManager again(host.get());
    TFrameDataDetail* list = OpenList(again, Visits);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->FindColumnByName(u"F006"_s), nullptr);

    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    auto liHost = Host(*li);
    TFrameCrmManager mine(liHost.get());
    TFrameDataDetail* his = OpenList(mine, Visits);
    ASSERT_NE(his, nullptr);
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormSetReplace*>(&d);
        if (!form) return 0;
        form->FormShow();
        kvo::test::Child<QComboBox>(form, "ComboBoxFieldName")->setCurrentText(u"满意度"_s);
        kvo::test::Child<QLineEdit>(form, "EditOldValue")->setText(u"5"_s);
        kvo::test::Child<QLineEdit>(form, "EditNewValue")->setText(u"1"_s);
        form->SpeedButtonOkClick();
        return d.result();
    };
    EXPECT_EQ(ErrorOf([&] { his->ToolButtonReplaceClick(); }), u"没有修改该列的权限: 满意度"_s);
    EXPECT_EQ(his->DmRecords()->CdsRecords()->ChangeCount(), 0);
    EXPECT_TRUE(Column(his->DmRecords()->CdsRecords(), u"F005"_s).contains(u"5"_s));
}

// A combined report of 客户回访 and 维修登记 matched on the customer: its rows come from the
// sources under each user's rights there, its calculated column is computed on the client, its
// list is read-only and sorted by its first column.
TEST_F(CrmPages, ACombinedReportListsRowsOfItsSources) {
    const QString report = u"回访维修汇总"_s;
    Global->DmModules()->NewModule(u"R"_s, report);
    TDmFields fields(Global.get());
    fields.Open(report);
    const struct {
        const char16_t *name, *label, *value, *type;
    } rows[] = {{u"ModuleA", u"模板A", u"客户回访", u"字符串类型"},
                {u"ModuleB", u"模板B", u"维修登记", u"字符串类型"},
                {u"Filter", u"数据集的过滤条件", u"", u"字符串类型"},
                {u"FieldsA", u"模板A中的列", u"联系电话 | 满意度,avg", u"字符串类型"},
                {u"FieldsB", u"模板B中的列", u"合计,sum", u"字符串类型"},
                {u"Relation", u"A和B的关联关系", u"客户名称 = 客户名称", u"字符串类型"},
                {u"CalcField1", u"双倍合计", u"=合计*2", u"实数类型"}};
    TClientDataSet* cds = fields.CdsFields();
    for (const auto& r : rows) {
        cds->Append();
        cds->FieldByName(u"FieldName"_s)->setAsString(QString::fromUtf16(r.name));
        cds->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(r.label));
        cds->FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(r.value));
        cds->FieldByName(u"DataType"_s)->setAsString(QString::fromUtf16(r.type));
        cds->Post();
    }
    fields.SetFields();
    // 李明 and 赵强 may view the report.
    for (const QString& user : {dc::ShopAssistant, dc::SegAssistant}) {
        TClientDataSet right;
        for (const QString& flag : {u"CanBrowse"_s, u"CanModify"_s, u"CanDelete"_s, u"CanExport"_s})
            right.FieldDefs()->Add(flag, ftBoolean);
        right.CreateDataSet();
        right.Append();
        right.FieldByName(u"CanBrowse"_s)->setAsBoolean(true);
        right.Post();
        right.MergeChangeLog();
        Global->RIOCrmWeb()->SetModulesPermission(Global->LoginId(), user, report, PackVariant(right.Data()));
    }
    Global->DmModules()->Open();

    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    TFrameDataDetail* list = OpenList(manager, report);
    ASSERT_NE(list, nullptr);
    TClientDataSet* records = list->DmRecords()->CdsRecords();
    EXPECT_EQ(list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->SortFields(), u"客户名称 asc"_s);
    EXPECT_FALSE(list->findChild<QToolButton*>(u"ToolButtonNew"_s)->isVisibleTo(list));
    ASSERT_EQ(records->RecordCount(), 2);
    ASSERT_TRUE(records->Locate(u"客户名称"_s, u"王先生"_s));
    EXPECT_DOUBLE_EQ(records->FieldByName(u"满意度"_s)->AsFloat(), 4.0); // (5 + 3) / 2
    EXPECT_DOUBLE_EQ(records->FieldByName(u"合计"_s)->AsFloat(), 230.0);
    EXPECT_DOUBLE_EQ(records->FieldByName(u"CalcField1"_s)->AsFloat(), 460.0);
    EXPECT_EQ(records->FieldByName(u"CalcField1"_s)->DisplayLabel(), u"双倍合计"_s);
    // The keyword search asks the server over the report's own columns.
    auto* search = list->findChild<TFrameFastFilter*>();
    kvo::test::Child<QLineEdit>(search, "EditContent")->setText(u"陈女士"_s);
    search->Execute();
    ASSERT_EQ(records->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(records->FieldByName(u"合计"_s)->AsFloat(), 55.0);

    // 李明 sees only his own call-backs in it; 赵强, who may not view the repairs, sees no report;
    // a filter names the report's columns, not those of its sources.
    auto li = SignIn(dc::ShopAssistant, ShopPassword);
    TClientDataSet his;
    his.setData(
        UnpackVariant(li->RIOCrmWeb()->GetData(li->LoginId(), report, QString(), false)).toByteArray());
    ASSERT_TRUE(his.Locate(u"客户名称"_s, u"王先生"_s));
    EXPECT_DOUBLE_EQ(his.FieldByName(u"满意度"_s)->AsFloat(), 5.0);
    EXPECT_NE(
        ErrorOf([&] { li->RIOCrmWeb()->GetData(li->LoginId(), report, u"F002 = '13900000001'"_s, false); }),
        u"<no error>"_s);
    his.setData(
        UnpackVariant(li->RIOCrmWeb()->GetData(li->LoginId(), report, u"联系电话 = '13900000002'"_s, false))
            .toByteArray());
    ASSERT_EQ(his.RecordCount(), 1);
    EXPECT_EQ(his.FieldByName(u"客户名称"_s)->AsString(), u"陈女士"_s);
    auto zhao = SignIn(dc::SegAssistant, SegPassword);
    EXPECT_EQ(ErrorOf([&] { zhao->RIOCrmWeb()->GetData(zhao->LoginId(), report, QString(), false); }),
              u"没有查看数据的权限：维修登记"_s);
}

// The list groups and sums the module's rows, pivots and refuses statistics without rows, exports
// for a user with the right 导出 (and refuses one without it), and imports a sheet into the module.
TEST_F(CrmPages, AListSumsPivotsExportsAndImports) {
    InstallExcelHooks(*Global);
    const QString dir = makeTempDir();
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    TFrameDataDetail* list = OpenList(manager, Repairs);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s)->SumFields(), u"F006,F007,F008"_s);
    auto* tree = list->findChild<TDBTreeView*>(u"DBTreeView1"_s);
    tree->setGroupFields(u"F009"_s);
    EXPECT_EQ(tree->GroupFields(), u"F009"_s);

    TFrameDataBrowse* browser = manager.FrameDataCenter()->Browser(Repairs);
    ASSERT_NE(browser, nullptr);
    browser->PageControl1Change(2);
    EXPECT_NE(browser->findChild<TFrameTwoDimData*>(), nullptr);
    list->QueryData(u"1=0"_s);
    // Commands on rows wait for rows.
    for (const QString& name : {u"ToolButtonReplace"_s, u"ToolButtonEmpty"_s, u"ToolButtonReCalc"_s})
        EXPECT_FALSE(list->findChild<QToolButton*>(name)->isEnabled()) << name.toStdString();
    EXPECT_EQ(ErrorOf([&] { browser->PageControl1Change(1); }), u"没有明细数据可以统计"_s);
    EXPECT_EQ(browser->PageControl1()->currentIndex(), 0);
    list->LabelAllDataClick();

    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormExportData*>(&d);
        if (!form) return 0;
        form->TargetFolder = dir;
        form->FormShow();
        form->ButtonOkClick();
        return d.result();
    };
    list->ToolButtonExportClick();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(Questions.contains(u"数据导出顺利完成"_s)) << Questions.join(u' ').toStdString();

    const QString sheet = WriteSheet(dir, u"repairs.xlsx"_s,
                                     {{u"客户名称"_s, u"联系电话"_s, u"机型"_s, u"配件费"_s},
                                      {u"孙先生"_s, u"13900000009"_s, u"P30"_s, u"10"_s}});
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(sheet);
        import.ButtonOkClick();
        return import.result();
    };
    list->MenuImportXLSClick();
    Dialogs = nullptr;
    list->LabelAllDataClick();
    TClientDataSet* cds = list->DmRecords()->CdsRecords();
    EXPECT_EQ(cds->RecordCount(), 3);
    ASSERT_TRUE(cds->Locate(u"F001"_s, u"孙先生"_s));
    EXPECT_DOUBLE_EQ(cds->FieldByName(u"F008"_s)->AsFloat(), 10.0); // 合计, the server's formula

    auto zhao = SignIn(dc::SegAssistant, SegPassword);
    auto zhaoHost = Host(*zhao);
    TFrameCrmManager seg(zhaoHost.get());
    TFrameDataDetail* his = OpenList(seg, Visits);
    ASSERT_NE(his, nullptr);
    EXPECT_EQ(ErrorOf([&] { his->ToolButtonExportClick(); }), u"没有导出数据的权限"_s);
    EXPECT_EQ(ErrorOf([&] { his->ToolButtonNewClick(); }), u"没有编辑数据的权限"_s);
}

// A combined report shows a column with the decimals of the column it comes from, in its cells
// and in its sum, as the module's own list does: plainly, summed or as the largest of B's rows.
TEST_F(CrmPages, ACombinedReportShowsAColumnWithItsOwnDecimals) {
    // Repair parts typed with a third decimal.
    const std::pair<QString, double> parts[] = {{FirstRepair, 12.346}, {SecondRepair, 1234.567}};
    for (const auto& [id, value] : parts)
        (*Server)->db().exec(u"UPDATE \"CrmT2\" SET F006 = ? WHERE Id = ?"_s, {value, id});
    const struct {
        const char16_t *report, *moduleA, *moduleB, *fieldsA, *fieldsB, *relation;
    } cases[] = {
        {u"配件单列", u"维修登记", u"", u"客户名称 | 配件费", u"", u""},
        {u"配件合计", u"维修登记", u"", u"客户名称 | 配件费,sum", u"", u""},
        {u"回访配件", u"客户回访", u"维修登记", u"满意度,avg", u"配件费,max", u"客户名称 = 客户名称"},
    };
    for (const auto& c : cases) {
        const QString report = QString::fromUtf16(c.report);
        Global->DmModules()->NewModule(u"R"_s, report);
        TDmFields fields(Global.get());
        fields.Open(report);
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"ModuleA", c.moduleA}, {u"ModuleB", c.moduleB}, {u"Filter", u""},
            {u"FieldsA", c.fieldsA}, {u"FieldsB", c.fieldsB}, {u"Relation", c.relation}};
        for (const auto& [name, value] : rows) {
            fields.CdsFields()->Append();
            fields.CdsFields()->FieldByName(u"FieldName"_s)->setAsString(QString::fromUtf16(name));
            fields.CdsFields()->FieldByName(u"DisplayLabel"_s)->setAsString(QString::fromUtf16(name));
            fields.CdsFields()->FieldByName(u"DefaultValue"_s)->setAsString(QString::fromUtf16(value));
            fields.CdsFields()->Post();
        }
        fields.SetFields();
    }
    Global->DmModules()->Open();
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    // The module's own list: the base the reports are held to.
    TFrameDataDetail* repairs = OpenList(manager, Repairs);
    ASSERT_NE(repairs, nullptr);
    TClientDataSet* own = repairs->DmRecords()->CdsRecords();
    QStringList listed;
    for (const auto& [id, value] : parts) {
        ASSERT_TRUE(own->Locate(u"Id"_s, id));
        listed << own->FieldByName(u"F006"_s)->DisplayText();
    }
    ASSERT_EQ(listed, (QStringList{u"12.35"_s, u"1234.57"_s}));
    for (const auto& c : cases) {
        const QString report = QString::fromUtf16(c.report);
        SCOPED_TRACE(report.toStdString());
        TFrameDataDetail* list = OpenList(manager, report);
        ASSERT_NE(list, nullptr);
        TClientDataSet* records = list->DmRecords()->CdsRecords();
        ASSERT_EQ(records->RecordCount(), 2);
        QStringList shown;
        for (const QString& customer : {u"王先生"_s, u"陈女士"_s}) {
            ASSERT_TRUE(records->Locate(u"客户名称"_s, customer));
            shown << records->FieldByName(u"配件费"_s)->DisplayText();
        }
        EXPECT_EQ(shown, listed);
        auto* grid = list->findChild<TSumDBGrid*>(u"SumDBGrid1"_s);
        ASSERT_NE(grid->SumLabel(u"配件费"_s), nullptr);
        EXPECT_EQ(grid->SumLabel(u"配件费"_s)->text(), u"1246.91"_s);
    }
}

namespace {

// The list exported as the user does it (an Excel file, through the office), into Folder; the
// file written.
QString ExportList(TFrameDataDetail* List, const QString& Folder, std::function<int(QDialog&)>& Dialogs) {
    Dialogs = [&](QDialog& d) {
        auto* form = qobject_cast<TFormExportData*>(&d);
        if (!form) return 0;
        form->TargetFolder = Folder;
        form->FormShow();
        form->ButtonOkClick();
        return d.result();
    };
    List->ToolButtonExportClick();
    Dialogs = nullptr;
    const QStringList files = QDir(Folder).entryList(QDir::Files);
    return files.size() == 1 ? QDir(Folder).filePath(files.first()) : QString();
}

} // namespace

// A module's own export comes back through 导入: every record once more and nothing of the sum
// line the export ends with; columns the save fills itself (the date and the user of a formula,
// the stamps) are named before anything is written, and declining writes nothing.
TEST_F(CrmPages, AnExportComesBackAsItsRecordsAndNamesTheColumnsTheSaveReplaces) {
    InstallExcelHooks(*Global);
    auto host = Host(*Global);
    TFrameCrmManager manager(host.get());
    const struct {
        QString module;
        QStringList replaced; // columns the question must name
        QStringList kept;     // columns it must not name
    } cases[] = {
        {Repairs, {u"送修日期"_s}, {u"合计"_s, u"配件费"_s}},
        {Visits, {u"回访日期"_s, u"回访人"_s, u"回访次数"_s}, {u"客户名称"_s, u"满意度"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.toStdString());
        TFrameDataDetail* list = OpenList(manager, c.module);
        ASSERT_NE(list, nullptr);
        list->LabelAllDataClick();
        TClientDataSet* cds = list->DmRecords()->CdsRecords();
        const int before = cds->RecordCount();
        ASSERT_GE(before, 2);
        const QString file = ExportList(list, makeTempDir(), Dialogs);
        ASSERT_TRUE(file.endsWith(u".xls"_s)) << file.toStdString();

        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            Questions.clear();
            Answers = {answer};
            bool stayedOpen = false;
            Dialogs = [&](QDialog& d) {
                auto& import = dynamic_cast<TFormImportData&>(d);
                import.LoadFile(file);
                try {
                    import.ButtonOkClick();
                } catch (const EAbort&) {
                    // Declined: the dialog stays, as its guarded button leaves it.
                }
                stayedOpen = import.result() != QDialog::Accepted;
                return import.result();
            };
            list->MenuImportXLSClick();
            Dialogs = nullptr;
            ASSERT_FALSE(Questions.isEmpty());
            const QString question = Questions.first();
            for (const QString& label : c.replaced)
                EXPECT_TRUE(question.contains(label)) << question.toStdString();
            for (const QString& label : c.kept)
                EXPECT_FALSE(question.contains(label + u"（"_s)) << question.toStdString();
            list->LabelAllDataClick();
            if (answer == QMessageBox::No) {
                EXPECT_TRUE(stayedOpen);
                EXPECT_EQ(cds->RecordCount(), before) << "declined: nothing written";
            }
        }
        EXPECT_EQ(cds->RecordCount(), 2 * before) << "each record once more, no sum line";
        EXPECT_FALSE(cds->Locate(u"F001"_s, u"合计"_s));
    }
}

// The CRM home page, the data centre and the record list against the stand-in server: the
// modules by group, a module's list with its default order, searches, date links, 清空 and
// 公式重算, and a user with a row filter and a hidden column who sees neither, through the page or
// through a raw call.

#include "tests/erp/masterdata/MasterDataFixture.h"

#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoCrmWeb.h"
#include "crm/data/DmRecords.h"
#include "crm/form/FormSetReCalculateField.h"
#include "crm/form/FrameCrmManager.h"
#include "crm/form/FrameDataBrowse.h"
#include "crm/form/FrameDataCenter.h"
#include "crm/form/FrameDataDetail.h"
#include "crm/form/FrameDataPreview.h"
#include "platform/data/ClientDataSet.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/PersonalSettings.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace kvo::test;

namespace {

const QString Visits = u"客户回访"_s;
const QString Repairs = u"维修登记"_s;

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

} // namespace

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
    search->EditContent->setText(u"王先生"_s);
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

// Every family with an import takes its own sample back: the sheet "下载Excel示例文件" writes (the
// server's, filled by the client where it fills one) under the name the user typed, read as the
// workbook it is, with one row filled as a user fills it, goes through the family's own import
// into a new bill, which saves; the lists and the stock-take take theirs the same way.

#include "tests/erp/workspace/ImportSheet.h"
#include "tests/erp/workspace/StockFixture.h"

#include "aftersales/AfterSalesPages.h"
#include "erp/analyses/AnalysisPages.h"
#include "erp/analyses/FrameCommissionProductBrowse.h"
#include "erp/analyses/FrameCommissionProfitBrowse.h"
#include "erp/analyses/FrameVerifyStock.h"
#include "erp/analyses/FrameVirtualProductBrowse.h"
#include "erp/channel/ChannelPages.h"
#include "erp/channel/FormChannelInOutEdit.h"
#include "erp/channel/FormChannelSettlementEdit.h"
#include "erp/finance/FormBalanceAdjustEdit.h"
#include "erp/finance/FormBankAdjustEdit.h"
#include "erp/finance/FormBonuseAdjustEdit.h"
#include "erp/finance/FormFundsAdjustEdit.h"
#include "erp/finance/FormVirtualSalesEdit.h"
#include "erp/gifts/FormGiftExchangeEdit.h"
#include "erp/gifts/FormGiftExchangeIndentEdit.h"
#include "erp/gifts/GiftPages.h"
#include "erp/orders/FormB2BIndentEdit.h"
#include "erp/orders/FormMoveIndentEdit.h"
#include "erp/orders/FormO2OIndentEdit.h"
#include "erp/orders/OrderPages.h"
#include "erp/reports/ReportPages.h"
#include "erp/retail/FormAlterUniqueCodeEdit.h"
#include "erp/retail/FormMoveEdit.h"
#include "erp/retail/FormRetailEdit.h"
#include "erp/retail/FormShiftEdit.h"
#include "erp/workspace/DmBill.h"
#include "erp/workspace/FormInOutEdit.h"
#include "erp/workspace/FormStockAdjustEdit.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBEdit.h"
#include "platform/office/SpreadsheetImport.h"
#include "server/DemoMasterData.h"
#include "server/DemoMembers.h"
#include "shop/FrameB2BAccountBrowse.h"
#include "shop/attendance/FormWorkPlanEdit.h"
#include "shop/attendance/FrameWorkClassBrowse.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/SumDBGrid.h"

#include <QAction>
#include <QFile>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvo::test;

namespace {

namespace md = kvo::server::demo_masterdata;
namespace dmem = kvo::server::demo_members;

using TSampleCells = std::vector<std::pair<QString, QString>>;
using TBillForm = std::function<std::unique_ptr<TFormBillEditBase>()>;

template <class T> TBillForm Form() {
    return [] { return std::make_unique<T>(); };
}

// A list page created and opened.
template <class T> std::function<TFrameBrowseBase*()> OpenPage() {
    return [] {
        auto* page = new T(nullptr);
        page->Open();
        return page;
    };
}

// A bill type whose dialog imports lines: its head's choices, the cells its row needs beyond the
// common ones (by title), and the head's choices its save needs that its import does not.
struct TBillSample {
    QString billType;
    TBillForm form;
    TSampleCells head;
    TSampleCells cells;
    TSampleCells later;
};

const QString OutOfWarrantyDepotId = u"{A1000000-0000-4000-8000-000000000003}"_s; // 总部 非保坏品仓

// Whether the dialog offers 导入明细: the button's tool bar action shows it (a tool bar shows or
// hides its buttons through their actions) and nothing it lies in is hidden (a bill of its head
// alone shows no tabs).
bool OffersImport(QWidget* Dialog) {
    auto* button = Dialog->findChild<QToolButton*>(u"ToolButtonImportDtl"_s);
    if (!button) return false;
    QWidget* holder = button;
    if (auto* bar = qobject_cast<QToolBar*>(button->parentWidget())) {
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == button && !a->isVisible()) return false;
        holder = bar;
    } else if (button->isHidden()) {
        return false;
    }
    for (QWidget* w = holder; w && w != Dialog; w = w->parentWidget())
        if (w->isHidden()) return false;
    return true;
}

// The head data set of a bill dialog, reached through its number's editor.
TClientDataSet* HeadOf(TFormBillEditBase& Bill) {
    return Child<TDBEdit>(&Bill, "DBEditSerialNo")->DataSource()->DataSet();
}

TClientDataSet* LinesOf(TFormBillEditBase& Bill) {
    return Child<TSumDBGrid>(&Bill, "SumDBGrid1")->DataSource()->DataSet();
}

// The titles and the first data row of a sheet with the cells named in Cells set (a title the
// sheet lacks stays lacking).
QList<QStringList> OneRow(const TSpreadsheetTable& Sheet, const TSampleCells& Cells) {
    QStringList row = Sheet.rows.value(0, QStringList());
    while (row.size() < Sheet.titles.size())
        row << QString();
    for (const auto& [title, value] : Cells)
        if (const qsizetype at = Sheet.titles.indexOf(title); at >= 0) row[at] = value;
    return {Sheet.titles, row};
}

} // namespace

class SampleImports : public TStockTest {
protected:
    void SetUp() override {
        TStockTest::SetUp();
        RegisterReportPages();
        RegisterAnalysisPages();
        RegisterChannelPages();
        RegisterGiftPages();
        RegisterOrderPages();
        RegisterAfterSalesPages();
        InstallExcelHooks(*Global);
        Folder = makeTempDir();
        // The part is a gift of one point a piece, and a phone's code lies in the main depot.
        (*Server)->db().exec(u"INSERT INTO Gift (CompanyCode, ProductId, Bonuse) VALUES (?, ?, 10000)"_s,
                             {dc::CompanyCode, PartId});
        Receive(MainDepotId, u"总仓"_s, {{Phone, u"SI0000000001"_s}, {Part, QString(), 5}});
    }

    // "下载Excel示例文件" answered with a name of the user's own: the file must be there, read as
    // an import reads it.
    TSpreadsheetTable Download(const std::function<void()>& Click, const QString& Typed) {
        const QString path = Folder + u'/' + Typed;
        Files = [path](const TFileRequest&) { return path; };
        Click();
        Files = nullptr;
        EXPECT_TRUE(QFile::exists(path)) << "kept under the typed name " << Typed.toStdString();
        return ReadSpreadsheetTableFromFile(path);
    }

    QString Sheet(const QString& Name) const { return Folder + u'/' + Name + u".xlsx"_s; }

    // The cells every bill row takes whatever its family (titles its sample lacks are skipped).
    TSampleCells CommonCells() const {
        return {{u"商品编码"_s, Part},
                {u"唯一码"_s, QString()},
                {u"附加码"_s, QString()},
                {u"仓库"_s, u"总仓"_s},
                {u"数量"_s, u"1"_s},
                {u"单价"_s, u"10"_s},
                {u"金额"_s, u"100"_s},
                {u"奖励金"_s, u"10"_s},
                {u"会员手机号"_s, dmem::KnownMobile},
                {u"会员姓名"_s, dmem::KnownName},
                {u"支付方式"_s, u"现金"_s},
                {u"银行账户"_s, u"工商银行（尾号730）"_s},
                {u"科目"_s, u"办公费"_s},
                {u"经手人"_s, dc::Admin},
                {u"明细摘要"_s, u"样本导入"_s}};
    }

    std::vector<TBillSample> Bills() const {
        const TSampleCells depot{{u"DepotId"_s, MainDepotId}, {u"DepotName"_s, u"总仓"_s}};
        const TSampleCells vendor{{u"PartnerId"_s, Vendor}, {u"PartnerName"_s, u"拣选测试供货商"_s}};
        const TSampleCells customer{{u"PartnerId"_s, md::KnownCustomId},
                                    {u"PartnerName"_s, md::KnownCustomName}};
        const TSampleCells member{{u"MemberId"_s, dmem::KnownMemberId},
                                  {u"Mobile"_s, dmem::KnownMobile},
                                  {u"MemberName"_s, dmem::KnownName}};
        const TSampleCells bank{{u"BankId"_s, u"{C1000000-0000-4000-8000-000000000002}"_s},
                                {u"BankName"_s, u"工商银行（尾号730）"_s}};
        const auto join = [](TSampleCells a, const TSampleCells& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const TSampleCells toVendor{{u"往来单位"_s, u"拣选测试供货商"_s}};
        const TSampleCells toCustomer{{u"往来单位"_s, md::KnownCustomName}};
        return {
            {u"采购入库单"_s, Form<TFormInOutEdit>(), join(depot, vendor), {}},
            {u"采购退货出库单"_s, Form<TFormInOutEdit>(), join(depot, vendor), {}},
            {u"批发出库单"_s, Form<TFormInOutEdit>(), join(depot, customer), {}},
            {u"批发退货入库单"_s, Form<TFormInOutEdit>(), join(depot, customer), {}},
            {u"保修坏品返厂单"_s,
             Form<TFormInOutEdit>(),
             join({{u"DepotId"_s, FaultyDepotId}, {u"DepotName"_s, u"保修坏品仓"_s}}, vendor),
             {}},
            {u"库存初始化单"_s, Form<TFormStockAdjustEdit>(), depot, {}},
            {u"库存盘盈单"_s, Form<TFormStockAdjustEdit>(), depot, {}},
            {u"库存盘亏单"_s, Form<TFormStockAdjustEdit>(), depot, {}},
            {u"零售出库单"_s, Form<TFormRetailEdit>(), {}, {}},
            {u"零售退货入库单"_s, Form<TFormRetailEdit>(), {}, {}},
            // A depot transfer and a code adjustment import before any depot is chosen.
            {u"内部转仓单"_s,
             Form<TFormShiftEdit>(),
             {},
             {},
             {{u"FromDepotId"_s, MainDepotId},
              {u"FromDepotName"_s, u"总仓"_s},
              {u"ToDepotId"_s, OutOfWarrantyDepotId},
              {u"ToDepotName"_s, u"非保坏品仓"_s}}},
            {u"唯一码调整单"_s,
             Form<TFormAlterUniqueCodeEdit>(),
             {},
             {{u"商品编码"_s, Phone}, {u"原唯一码"_s, u"SI0000000001"_s}, {u"新唯一码"_s, u"SI0000000002"_s}},
             depot},
            {u"外部调拨单"_s,
             Form<TFormMoveEdit>(),
             {{u"FromDepotId"_s, MainDepotId},
              {u"FromDepotName"_s, u"总仓"_s},
              {u"ToNodeId"_s, dc::WalkNodeId},
              {u"ToNodeName"_s, dc::WalkNodeName}},
             {}},
            {u"增值服务销售单"_s, Form<TFormVirtualSalesEdit>(), {}, {{u"服务编码"_s, u"S0001"_s}}},
            {u"增值服务退货单"_s, Form<TFormVirtualSalesEdit>(), {}, {{u"服务编码"_s, u"S0001"_s}}},
            {u"应收调账单"_s, Form<TFormBalanceAdjustEdit>(), {}, toCustomer},
            {u"应付调账单"_s, Form<TFormBalanceAdjustEdit>(), {}, toVendor},
            {u"应收初始化单"_s, Form<TFormBalanceAdjustEdit>(), {}, {}},
            {u"应付初始化单"_s, Form<TFormBalanceAdjustEdit>(), {}, {}},
            {u"预收单"_s, Form<TFormBalanceAdjustEdit>(), bank, toCustomer},
            {u"预付单"_s, Form<TFormBalanceAdjustEdit>(), bank, toVendor},
            {u"银行初始化单"_s, Form<TFormBankAdjustEdit>(), {}, {}},
            {u"银行记账单"_s, Form<TFormBankAdjustEdit>(), {}, {}},
            {u"奖励金调整单"_s, Form<TFormBonuseAdjustEdit>(), {}, {}},
            {u"会员缴费单"_s, Form<TFormFundsAdjustEdit>(), {}, {}},
            {u"会员退款单"_s, Form<TFormFundsAdjustEdit>(), {}, {{u"支付方式"_s, u"现金"_s}}},
            {u"采购订单"_s, Form<TFormB2BIndentEdit>(), join(depot, vendor), {}},
            {u"批发订单"_s, Form<TFormB2BIndentEdit>(), join(depot, customer), {}},
            {u"调拨订单"_s,
             Form<TFormMoveIndentEdit>(),
             {{u"FromNodeId"_s, dc::RootNodeId},
              {u"FromNodeName"_s, dc::RootNodeName},
              {u"ToNodeId"_s, dc::WalkNodeId},
              {u"ToNodeName"_s, dc::WalkNodeName}},
             {}},
            {u"零售订单"_s,
             Form<TFormO2OIndentEdit>(),
             join(member, {{u"DeliverMode"_s, u"到店取货"_s}}),
             {}},
            {u"礼品兑换出库单"_s, Form<TFormGiftExchangeEdit>(), member, {}},
            {u"礼品兑换订单"_s, Form<TFormGiftExchangeIndentEdit>(), member, {}},
            {u"渠道出库单"_s, Form<TFormChannelInOutEdit>(), join(depot, customer), {}},
            {u"渠道退货入库单"_s, Form<TFormChannelInOutEdit>(), join(depot, customer), {}},
            {u"渠道结算单"_s, Form<TFormChannelSettlementEdit>(), customer, {}},
        };
    }

    QString Folder;
};

// Each bill type whose dialog offers 导入明细: its sample, one row filled, imports into a new bill
// of that type without a refusal, and the bill saves.
TEST_F(SampleImports, EveryBillsSampleWithOneRowFilledImportsIntoANewBill) {
    QStringList covered;
    for (const TBillSample& b : Bills()) {
        SCOPED_TRACE(b.billType.toStdString());
        covered << b.billType;
        Errors.clear();
        const std::unique_ptr<TFormBillEditBase> d = b.form();
        d->Open(b.billType, QString());
        ASSERT_TRUE(OffersImport(d.get()));
        TClientDataSet* head = HeadOf(*d);
        if (!b.head.empty()) {
            if (head->State() == dsBrowse) head->Edit();
            for (const auto& [field, value] : b.head)
                head->FieldByName(field)->setAsString(value);
        }
        const TSpreadsheetTable sample =
            Download([&] { d->MenuDownloadClick(); }, u"我的"_s + b.billType + u".xls"_s);
        ASSERT_FALSE(sample.titles.isEmpty());
        TSampleCells cells = CommonCells();
        cells.insert(cells.end(), b.cells.begin(), b.cells.end());
        const TImportResult r = ImportBillSheet(d.get(), OneRow(sample, cells), Sheet(b.billType), Dialogs);
        EXPECT_EQ(r.Refusal, QString()) << sample.titles.join(u',').toStdString();
        EXPECT_EQ(LinesOf(*d)->RecordCount(), 1);
        if (!b.later.empty()) {
            if (head->State() == dsBrowse) head->Edit();
            for (const auto& [field, value] : b.later)
                head->FieldByName(field)->setAsString(value);
        }
        const QString saved = ErrorOf([&] { d->ToolButtonSaveClick(); });
        EXPECT_EQ(saved, u"<no error>"_s);
        EXPECT_FALSE(head->FieldByName(u"SerialNo"_s)->AsString().isEmpty()) << "saved";
        EXPECT_EQ(Errors, QStringList());
    }
    // No bill type with an import is left out.
    for (const QString& type : TDmBill::BillTypes()) {
        if (covered.contains(type) || !TDmBill::HasBillDialog(type)) continue;
        bool imports = false;
        Dialogs = [&](QDialog& dialog) {
            imports = OffersImport(&dialog);
            return int(QDialog::Rejected);
        };
        TDmBill bills(Global.get());
        bills.OpenBill(type, QString());
        Dialogs = nullptr;
        EXPECT_FALSE(imports) << type.toStdString() << " imports lines but has no case here";
    }
}

// The lists of the analyses, the online shop and the attendance take their samples back as they
// stand, or with the row the client filled given a value: the row reaches the server.
TEST_F(SampleImports, EveryListsSampleImportsAsItStandsOrWithItsFilledRowGivenAValue) {
    struct TListSample {
        QString sample;
        std::function<TFrameBrowseBase*()> page;
        TSampleCells cells;
        QString keyTitle;
        QString countSql; // the rows of the imported key ("?" after the company)
    };
    const TListSample lists[] = {
        {u"单品提成方案"_s,
         OpenPage<TFrameCommissionProductBrowse>(),
         {{u"提成金额"_s, u"15"_s}},
         u"商品编码"_s,
         u"SELECT COUNT(*) FROM CommissionProduct x JOIN Product p ON p.CompanyCode = x.CompanyCode AND "
         "p.ProductId = x.ProductId WHERE x.CompanyCode = ? AND p.ProductCode = ? AND x.Commission = 150000"_s},
        {u"毛利提成方案"_s,
         OpenPage<TFrameCommissionProfitBrowse>(),
         {},
         u"起始毛利"_s,
         u"SELECT COUNT(*) FROM CommissionProfit WHERE CompanyCode = ? AND FromProfit = CAST(? AS INTEGER) * "
         "10000"_s},
        {u"增值服务"_s,
         OpenPage<TFrameVirtualProductBrowse>(),
         {},
         u"服务名称"_s,
         u"SELECT COUNT(*) FROM VirtualProduct WHERE CompanyCode = ? AND ProductName = ?"_s},
        {u"批发商城账号"_s,
         OpenPage<TFrameB2BAccountBrowse>(),
         {},
         u"下游批发商编码"_s,
         u"SELECT COUNT(*) FROM B2BAccount b JOIN AddressBook a ON a.CompanyCode = b.CompanyCode AND "
         "a.AddressBookId = b.PartnerId WHERE b.CompanyCode = ? AND a.AddressBookCode = ?"_s},
        {u"班次"_s,
         OpenPage<TFrameWorkClassBrowse>(),
         {},
         u"班次名称"_s,
         u"SELECT COUNT(*) FROM WorkClass WHERE CompanyCode = ? AND WorkClassName = ?"_s},
    };
    for (const TListSample& l : lists) {
        SCOPED_TRACE(l.sample.toStdString());
        Errors.clear();
        const std::unique_ptr<TFrameBrowseBase> page(l.page());
        EXPECT_EQ(page->Spec().SampleFile, l.sample + u".xls"_s);
        const TSpreadsheetTable sample =
            Download([&] { page->MenuDownloadXLSClick(); }, u"我的"_s + l.sample + u".xls"_s);
        const QList<QStringList> rows = OneRow(sample, l.cells);
        const QString key = rows[1].value(rows[0].indexOf(l.keyTitle));
        ASSERT_FALSE(key.isEmpty()) << "the sample's row names " << l.keyTitle.toStdString();
        const TImportResult r = ImportSheet(page.get(), rows, Sheet(l.sample), Dialogs);
        EXPECT_EQ(r.Refusal, QString()) << sample.titles.join(u',').toStdString();
        EXPECT_EQ(Errors, QStringList());
        EXPECT_EQ((*Server)->db().scalar(l.countSql, {dc::CompanyCode, key}).toInt(), 1) << key.toStdString();
    }

    // A month's roster: the sample's employee and days, saved.
    const QDate month = Global->RapidServerTime().date();
    TFormWorkPlanEdit roster(nullptr);
    roster.Open(month.year(), month.month(), dc::RootNodeId);
    const TSpreadsheetTable sample = Download([&] { roster.MenuDownloadClick(); }, u"我的排班计划.xls"_s);
    const QList<QStringList> rows = OneRow(sample, {});
    const TImportResult r =
        ImportRows(rows, Sheet(u"排班计划"_s), Dialogs, [&] { roster.MenuImportClick(); });
    EXPECT_EQ(r.Refusal, QString()) << sample.titles.join(u',').toStdString();
    EXPECT_EQ(ErrorOf([&] { roster.SpeedButtonSaveClick(); }), u"<no error>"_s);
    // The sample plans its first days one after another: each is stored with its shift.
    int planned = 0;
    while (planned + 1 < rows[0].size() && !rows[1].value(planned + 1).isEmpty())
        ++planned;
    ASSERT_GT(planned, 0);
    const QDate first(month.year(), month.month(), 1);
    EXPECT_EQ(
        (*Server)
            ->db()
            .scalar(u"SELECT COUNT(*) FROM WorkPlan w JOIN WorkClass c ON c.CompanyCode = w.CompanyCode AND "
                    "c.WorkClassId = w.WorkClassId WHERE w.CompanyCode = ? AND w.EmployeeName = ? AND "
                    "w.WorkDate >= ? AND w.WorkDate < ? AND c.WorkClassName = ?"_s,
                    {dc::CompanyCode, rows[1][0], first.toString(Qt::ISODate),
                     first.addDays(planned).toString(Qt::ISODate), rows[1][1]})
            .toInt(),
        planned);
    EXPECT_EQ(Errors, QStringList());
}

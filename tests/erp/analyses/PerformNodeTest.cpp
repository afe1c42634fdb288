// Shop sales targets against the stand-in server: the rules of a target (period, goals and their
// ceilings) on the client and again on the server, the shares reached of real sales lines, the
// page's server queries and red rows, and the dialog's pickers and a failed save keeping its input.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/DmErpPermission.h"
#include "core/KvoErpWeb.h"
#include "erp/analyses/DmPerformNode.h"
#include "erp/analyses/FormPerformNodeEdit.h"
#include "erp/analyses/FormSelectProductName.h"
#include "erp/analyses/FormSelectProductType.h"
#include "erp/analyses/FramePerformNodeBrowse.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/SalesLedger.h"
#include "toolkit/DatasetToExcel.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QListWidget>

using namespace kvo::test;

class PerformNode : public TReportsTest {
protected:
    // Units sold at the till in the shop on the day (straight into the stock records, as an
    // approval leaves them).
    void Sell(const QString& Node, const QString& Day, int Quantity) {
        const QStringList in = ServerColumn(
            u"SELECT Id || '|' || DepotId || '|' || ProductId FROM StockIn WHERE CompanyCode = '10000' AND "
            "NodeId = ? ORDER BY ProductId, Id LIMIT 1"_s,
            {Node});
        ASSERT_EQ(in.size(), 1);
        const QStringList parts = in[0].split(u'|');
        kvo::server::Statement st(
            (*Server)->db(),
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, "
            "OutSerialNo, OutBillDate, OutQuantity, OutPrice, Handler, AppendTime) VALUES "
            "('10000', ?, ?, ?, ?, '零售出库单', 'LSCK-T1', ?, ?, 1000000, '李明', ?)"_s);
        st.bindAll({parts[0].toLongLong(), Node, parts[1], parts[2], Day + u" 00:00:00.000"_s, Quantity,
                    Day + u" 10:00:00.000"_s});
        st.exec();
    }
    // A new target of the shop in the module, not yet posted.
    static void AppendTarget(TDmPerformNode& Dm, const QString& NodeId, const QString& From,
                             const QString& To) {
        TClientDataSet* cds = Dm.CdsPerformNode();
        cds->Append();
        cds->FieldByName(u"NodeId"_s)->setAsString(NodeId);
        cds->FieldByName(u"NodeName"_s)->setAsString(u"门店"_s);
        cds->FieldByName(u"SaleType"_s)->setAsString(u"零售"_s);
        cds->FieldByName(u"FromDate"_s)->setAsString(From);
        cds->FieldByName(u"ToDate"_s)->setAsString(To);
    }
    void Grant(const QString& User) {
        (*Server)->db().exec(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                             "CanModify, CanDelete) VALUES ('10000', ?, '门店绩效考核', 1, 1, 1)"_s,
                             {User});
    }
};

TEST_F(PerformNode, RulesOfATargetAndTheSharesOfItsRealSales) {
    TDmPerformNode dm(Global.get());
    dm.Open(u"(1 = 0)"_s);
    TClientDataSet* cds = dm.CdsPerformNode();
    struct Case {
        const char16_t *from, *to, *quantity, *total, *error;
    } cases[] = {
        {u"2017-01-31", u"2017-03-03", u"10", u"", u"<no error>"},
        {u"2017-01-31", u"2017-03-04", u"10", u"", u"日期区间不能超过一个月"},
        {u"2017-03-04", u"2017-03-01", u"10", u"", u"结束日期不能小于开始日期"},
        {u"2017-03-01", u"2017-03-04", u"0", u"0", u"目标数量、目标金额、目标考核毛利不能都为0"},
        {u"2017-03-01", u"2017-03-04", u"", u"90000000.00", u"<no error>"},
        {u"2017-03-01", u"2017-03-04", u"", u"90000000.01", u"目标|金额 数值太大"},
        {u"2017-03-01", u"2017-03-04", u"90001", u"", u"目标|数量 数值太大"},
        {u"2017-03-01", u"2017-03-04", u"-1", u"", u"目标|数量 不能小于零"},
    };
    for (const Case& c : cases) {
        AppendTarget(dm, WalkNodeId, QString::fromUtf16(c.from), QString::fromUtf16(c.to));
        cds->FieldByName(u"GoalQuantity"_s)->setAsString(QString::fromUtf16(c.quantity));
        cds->FieldByName(u"GoalTotal"_s)->setAsString(QString::fromUtf16(c.total));
        EXPECT_EQ(ErrorOf([&] { cds->Post(); }), QString::fromUtf16(c.error))
            << QString::fromUtf16(c.to).toStdString();
        if (cds->State() != dsBrowse) cds->Cancel();
        cds->CancelUpdates();
    }

    // Only a quantity goal of 10, 7 sold: 70.0 %, no share of amount or profit; the zero amount
    // goal is stored empty.
    Sell(WalkNodeId, u"2017-01-15"_s, 4);
    Sell(WalkNodeId, u"2017-01-20"_s, 3);
    Sell(WalkNodeId, u"2017-02-02"_s, 5); // after the period
    AppendTarget(dm, WalkNodeId, u"2017-01-01"_s, u"2017-01-31"_s);
    cds->FieldByName(u"GoalQuantity"_s)->setAsInteger(10);
    cds->FieldByName(u"GoalTotal"_s)->setAsString(u"0"_s);
    dm.SetPerformNode(false);
    dm.Open(u"(ToDate >= '2017-01-31') and (ToDate <= '2017-01-31')"_s);
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName(u"FinishQuantity"_s)->AsInteger(), 7);
    EXPECT_EQ(cds->FieldByName(u"RateQuantity"_s)->DisplayText(), u"70.0 %"_s);
    EXPECT_TRUE(cds->FieldByName(u"GoalTotal"_s)->IsNull());
    EXPECT_TRUE(cds->FieldByName(u"RateTotal"_s)->IsNull());
    EXPECT_TRUE(cds->FieldByName(u"RateProfit"_s)->IsNull());
    EXPECT_EQ(ServerColumn(
                  u"SELECT COALESCE(GoalTotal, 'null') FROM PerformNode WHERE ToDate LIKE '2017-01-31%'"_s),
              QStringList{u"null"_s});
}

TEST_F(PerformNode, TheServerRechecksShopPeriodAndGoals) {
    Grant(dc::ShopAssistant);
    SignInAs(dc::ShopAssistant, ShopPassword);
    // A change set written by hand, past every rule of the client.
    auto send = [&](const QString& Node, const QString& From, const QString& To, const QVariant& Quantity) {
        TClientDataSet rows;
        rows.setData(UnpackVariant(Global->RIOErpWeb()->GetPerformNode(Global->LoginId(), u"(1 = 0)"_s))
                         .toByteArray());
        rows.Append();
        rows.FieldByName(u"Id"_s)->setAsString(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
        rows.FieldByName(u"NodeId"_s)->setAsString(Node);
        rows.FieldByName(u"SaleType"_s)->setAsString(u"零售"_s);
        rows.FieldByName(u"FromDate"_s)->setAsString(From);
        rows.FieldByName(u"ToDate"_s)->setAsString(To);
        rows.FieldByName(u"GoalQuantity"_s)->setValue(Quantity);
        rows.FieldByName(u"GoalTotal"_s)->setAsString(u"0"_s);
        rows.Post();
        return ErrorOf(
            [&] { Global->RIOErpWeb()->SetPerformNode(Global->LoginId(), PackVariant(rows.Delta())); });
    };
    EXPECT_EQ(send(dc::RootNodeId, u"2017-01-01"_s, u"2017-01-31"_s, 10), u"不能编辑其它门店的数据"_s);
    EXPECT_EQ(send(WalkNodeId, u"2017-01-01"_s, u"2017-02-05"_s, 10), u"日期区间不能超过一个月"_s);
    EXPECT_EQ(send(WalkNodeId, u"2017-01-31"_s, u"2017-01-01"_s, 10), u"结束日期不能小于开始日期"_s);
    EXPECT_EQ(send(WalkNodeId, u"2017-01-01"_s, u"2017-01-31"_s, 0),
              u"目标数量、目标金额、目标考核毛利不能都为0"_s);
    EXPECT_EQ(send(WalkNodeId, u"2017-01-01"_s, u"2017-01-31"_s, 90001), u"目标|数量 数值太大"_s);
    EXPECT_EQ(ServerColumn(u"SELECT COUNT(*) FROM PerformNode WHERE FromDate LIKE '2017%'"_s),
              QStringList{u"0"_s});
    EXPECT_EQ(send(WalkNodeId, u"2017-01-01"_s, u"2017-01-31"_s, 10), u"<no error>"_s);
    EXPECT_EQ(
        ServerColumn(u"SELECT COALESCE(GoalTotal, 'null') FROM PerformNode WHERE FromDate LIKE '2017%'"_s),
        QStringList{u"null"_s});
}

TEST_F(PerformNode, PageQueriesTheServerAndTheDialogKeepsItsInputOnAFailedSave) {
    Sell(WalkNodeId, u"2017-01-15"_s, 1);
    TFramePerformNodeBrowse page(nullptr);
    page.Open();
    TClientDataSet* cds = page.DmPerformNode()->CdsPerformNode();
    // The demo's targets of this month, two per shop, all current: red.
    const int shops = ServerColumn(u"SELECT COUNT(*) FROM AddressBook WHERE CompanyCode = '10000' AND "
                                   "AddressBookType = '下属门店'"_s)[0]
                          .toInt();
    EXPECT_EQ(cds->RecordCount(), 2 * shops);
    EXPECT_TRUE(page.UserFilter().startsWith(u"(ToDate >= '"_s)) << page.UserFilter().toStdString();
    EXPECT_TRUE(page.RowIsRed());

    // 新建: F7 picks two types (afresh), 添加 one pair among them; a 40-day period is refused and
    // the dialog keeps what was typed; corrected, it saves.
    QString productType, brand, name;
    {
        TClientDataSet* products = Global->DmProduct()->CdsProduct();
        for (products->First(); !products->Eof() && productType.isEmpty(); products->Next())
            if (Text(products, u"State"_s) == u"启用") {
                productType = Text(products, u"ProductType"_s);
                brand = Text(products, u"ProductBrand"_s);
                name = Text(products, u"ProductName"_s);
            }
    }
    QStringList errors, listed;
    Dialogs = [&](QDialog& d) {
        if (auto* types = dynamic_cast<TFormSelectProductType*>(&d)) {
            EXPECT_TRUE(types->CdsResult()->Locate(u"ProductType"_s, productType));
            types->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        if (auto* names = dynamic_cast<TFormSelectProductName*>(&d)) {
            EXPECT_TRUE(names->CdsResult()->Locate(u"ProductBrand;ProductName"_s, QVariantList{brand, name}));
            names->BitBtnSelectClick();
            return int(QDialog::Rejected);
        }
        auto& form = dynamic_cast<TFormPerformNodeEdit&>(d);
        TClientDataSet* row = page.DmPerformNode()->CdsPerformNode();
        row->FieldByName(u"NodeId"_s)->setAsString(WalkNodeId);
        row->FieldByName(u"NodeName"_s)->setAsString(u"步行街店"_s);
        row->FieldByName(u"SaleType"_s)->setAsString(u"零售"_s);
        row->FieldByName(u"FromDate"_s)->setAsString(u"2017-01-01"_s);
        row->FieldByName(u"ToDate"_s)->setAsString(u"2017-02-09"_s);
        row->FieldByName(u"GoalQuantity"_s)->setAsInteger(5);
        row->FieldByName(u"Note"_s)->setAsString(u"年度冲刺"_s);
        errors << ErrorOf([&] { form.ButtonAddProductBrandAndNameClick(); });
        form.ButtonSelectProductTypeClick();
        form.ButtonSelectProductTypeClick(); // afresh: one type, not the same twice
        form.ButtonAddProductBrandAndNameClick();
        listed = form.ProductBrandAndNames();
        errors << ErrorOf([&] { form.ToolButtonSaveClick(); });
        EXPECT_EQ(row->State(), dsInsert);
        EXPECT_EQ(row->FieldByName(u"GoalQuantity"_s)->AsInteger(), 5);
        EXPECT_EQ(form.ProductBrandAndNames(), listed);
        row->FieldByName(u"ToDate"_s)->setAsString(u"2017-01-31"_s);
        errors << ErrorOf([&] { form.ToolButtonSaveClick(); });
        return int(QDialog::Accepted);
    };
    page.ToolButtonNewClick();
    EXPECT_EQ(errors, (QStringList{u"请先选择商品类别"_s, u"日期区间不能超过一个月"_s, u"<no error>"_s}));
    EXPECT_EQ(listed, QStringList{brand + name});
    EXPECT_EQ(
        ServerColumn(u"SELECT ProductType || '|' || ProductBrandAndName FROM PerformNode WHERE FromDate "
                     "LIKE '2017%'"_s),
        QStringList{productType + u'|' + brand + name});
    // The page reloaded its query: the 2017 target ended long ago, so it is not listed.
    EXPECT_EQ(cds->RecordCount(), 2 * shops);

    // The keyword search asks the server for every target, not only those of the three months.
    auto* search = page.findChild<TFrameFastFilter*>();
    ASSERT_NE(search, nullptr);
    search->SetDefaultContent(u"年度冲刺"_s);
    search->Execute();
    EXPECT_TRUE(cds->Locate(u"GoalQuantity"_s, 5)) << page.UserFilter().toStdString();
    EXPECT_FALSE(page.RowIsRed());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// 刷新 reads the query in force again, as the server-filtered lists do: the same condition, the
// same quick filter shown, and the target the user was on still current.
TEST_F(PerformNode, RefreshReadsTheQueryInForceAgainOnTheSameTarget) {
    TFramePerformNodeBrowse page(nullptr);
    page.Open();
    // A condition of the user's (as 高级查询 sends it), not the home query's.
    const QString filter = u"(ToDate >= '2000-01-01')"_s;
    page.Query(filter, u"SpeedButtonUserQuery"_s);
    TClientDataSet* cds = page.DmPerformNode()->CdsPerformNode();
    ASSERT_GE(cds->RecordCount(), 2);
    cds->Last();
    const QString id = Text(cds, u"Id"_s);
    cds->First();
    ASSERT_NE(Text(cds, u"Id"_s), id);
    cds->Last();
    page.ToolButtonRefreshClick();
    EXPECT_EQ(page.UserFilter(), filter);
    EXPECT_EQ(Text(cds, u"Id"_s), id);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// A rate is rounded once from the reached figure: 167 and 836 of 1003 are 16.65005 % and
// 83.34995 %, so 16.7 % and 83.3 %, each on its own shop's target.
TEST_F(PerformNode, RatesAreRoundedOnceFromEachShopsReachedFigures) {
    Sell(WalkNodeId, u"2017-01-15"_s, 167);
    Sell(dc::RootNodeId, u"2017-01-16"_s, 836);
    TDmPerformNode dm(Global.get());
    dm.Open(u"(1 = 0)"_s);
    TClientDataSet* cds = dm.CdsPerformNode();
    for (const QString& node : {WalkNodeId, dc::RootNodeId}) {
        AppendTarget(dm, node, u"2017-01-01"_s, u"2017-01-31"_s);
        cds->FieldByName(u"GoalQuantity"_s)->setAsInteger(1003);
        cds->Post();
    }
    dm.SetPerformNode(false);
    dm.Open(u"(ToDate >= '2017-01-31') and (ToDate <= '2017-01-31')"_s);
    ASSERT_EQ(cds->RecordCount(), 2);
    QStringList rates;
    for (cds->First(); !cds->Eof(); cds->Next())
        rates << Text(cds, u"NodeId"_s) + u' ' + Text(cds, u"FinishQuantity"_s) + u' ' +
                     cds->FieldByName(u"RateQuantity"_s)->DisplayText();
    rates.sort();
    QStringList expected{WalkNodeId + u" 167 16.7 %"_s, dc::RootNodeId + u" 836 83.3 %"_s};
    expected.sort();
    EXPECT_EQ(rates, expected);
}

// The page's 导出 asks no right: a clerk who may see the targets takes them away.
TEST_F(PerformNode, TheListIsExportedWithoutTheExportRight) {
    Grant(dc::ShopAssistant);
    SignInAs(dc::ShopAssistant, ShopPassword);
    QStringList exported;
    Global->Hooks.ExportData = [&](TDmGlobal&, QWidget*, const QString& name) {
        exported << name;
        return true;
    };
    TFramePerformNodeBrowse page(nullptr);
    page.Open();
    ASSERT_GT(page.DmPerformNode()->CdsPerformNode()->RecordCount(), 0);
    EXPECT_FALSE(Global->DmErpPermission()->CheckPermission(u"门店绩效考核"_s, u"导出"_s, QString(), false));
    page.ToolButtonExportClick();
    EXPECT_EQ(exported, QStringList{u"门店绩效考核"_s});
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The assessed profit of a target, aimed at and reached, and its rate are figures of the
// assessment price: the ledger's to the administrator, and "*" in every row for a clerk who sees
// the targets without 考核价 (an empty goal would read "not assessed"), while the other goals and
// rates stay his.
TEST_F(PerformNode, TheAssessedProfitIsTheLedgersOrAStarWithoutItsRight) {
    Grant(dc::ShopAssistant);
    const std::vector<TSaleLine> ledger = SaleLines((*Server)->db(), dc::CompanyCode);
    const struct {
        const char* who;
        QString user, password;
        bool assessed;
    } cases[] = {
        {"the administrator", dc::Admin, AdminPassword, true},
        {"李明 without 考核价", dc::ShopAssistant, ShopPassword, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        SignInAs(c.user, c.password);
        TFramePerformNodeBrowse page(nullptr);
        page.Open();
        TClientDataSet* cds = page.DmPerformNode()->CdsPerformNode();
        ASSERT_GT(cds->RecordCount(), 0);
        int reachedSome = 0;
        for (cds->First(); !cds->Eof(); cds->Next()) {
            SCOPED_TRACE((Text(cds, u"NodeName"_s) + u' ' + Text(cds, u"SaleType"_s)).toStdString());
            EXPECT_NE(cds->FieldByName(u"RateTotal"_s)->DisplayText(), u"*"_s);
            EXPECT_NE(cds->FieldByName(u"GoalTotal"_s)->DisplayText(), u"*"_s);
            if (!c.assessed) {
                for (const QString& f : {u"GoalProfit"_s, u"FinishProfit"_s, u"RateProfit"_s})
                    EXPECT_EQ(cds->FieldByName(f)->DisplayText(), u"*"_s) << f.toStdString();
                continue;
            }
            const QDate from = cds->FieldByName(u"FromDate"_s)->AsDateTime().date();
            const QDate to = cds->FieldByName(u"ToDate"_s)->AsDateTime().date();
            const QString kind = Text(cds, u"SaleType"_s) == u"零售" ? u"零售"_s : u"批发"_s;
            Currency reached;
            for (const TSaleLine& l : ledger)
                if (l.node.compare(Text(cds, u"NodeId"_s), Qt::CaseInsensitive) == 0 && l.day >= from &&
                    l.day <= to && l.billType.startsWith(kind))
                    reached += l.profit;
            if (reached != Currency()) ++reachedSome;
            EXPECT_EQ(cds->FieldByName(u"FinishProfit"_s)->AsCurrency(), reached);
            const Currency goal = cds->FieldByName(u"GoalProfit"_s)->AsCurrency();
            ASSERT_GT(goal, Currency());
            EXPECT_EQ(cds->FieldByName(u"RateProfit"_s)->AsCurrency(), PercentRate(reached, goal));
            EXPECT_NE(cds->FieldByName(u"RateProfit"_s)->DisplayText(), u"*"_s);
        }
        if (c.assessed) {
            EXPECT_GT(reachedSome, 1) << "shops with sales of their own";
            continue;
        }
        // The list's export writes them as the grid shows them.
        auto* grid = page.findChild<TSumDBGrid*>();
        ASSERT_NE(grid, nullptr);
        TDatasetToExcel writer;
        writer.SumDBGrid = grid;
        writer.FileName = makeTempDir() + u"/targets.xlsx"_s;
        writer.Execute();
        auto book = TSpreadsheetWorkbook::open(writer.FileName);
        TSpreadsheetSheet& sheet = book->sheet(book->activeSheetIndex());
        int starred = 0;
        for (int col = 1; col <= grid->ColumnCount(); ++col) {
            if (!sheet.text(1, col).contains(u"考核毛利"_s)) continue;
            ++starred;
            for (int row = 2; row <= cds->RecordCount() + 1; ++row)
                EXPECT_EQ(sheet.text(row, col), u"*"_s) << sheet.text(1, col).toStdString() << " row " << row;
        }
        EXPECT_EQ(starred, 3) << "the goal, the reached and the rate";
    }
}

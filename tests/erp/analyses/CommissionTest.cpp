// The commission plans and the commission report against the stand-in server: the bands kept
// gapless by the client and again by the server, a failed band save keeping the dialog's input, a
// refused import leaving the plan as it was and naming its row, and the report's worked example of
// a sale and a return (100.00 per unit, 1.85 of profit, 101.85 in all) with the assessment
// figures masked for a user without 考核价.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/analyses/DmCommissionProduct.h"
#include "erp/analyses/DmCommissionProfit.h"
#include "erp/analyses/DmRetailCommission.h"
#include "erp/analyses/FormCommissionProfitEdit.h"
#include "erp/analyses/FrameCommissionProductBrowse.h"
#include "erp/analyses/FrameCommissionProfitBrowse.h"
#include "erp/analyses/FrameRetailCommissionCenter.h"
#include "erp/analyses/FrameRetailCommissionDetail.h"
#include "erp/analyses/FrameRetailCommissionSum.h"
#include "platform/data/ClientDataSet.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/Widgets.h"
#include "toolkit/ExcelHooks.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameTwoDimData.h"

#include <QComboBox>

using namespace kvo::test;

namespace {

// A field as the grid shows it.
QString Shown(TClientDataSet* Ds, const QString& Field) {
    return Ds->FieldByName(Field)->DisplayText();
}

} // namespace

class Commission : public TReportsTest {
protected:
    // The bands as the server holds them: "from-to@rate" in order.
    QStringList StoredBands() {
        return ServerColumn(u"SELECT printf('%.2f-%.2f@%.1f', FromProfit / 10000.0, ToProfit / 10000.0, "
                            "CommissionRate / 10000.0) FROM CommissionProfit WHERE CompanyCode = '10000' "
                            "ORDER BY FromProfit"_s);
    }
    // Replaces the company's bands with these (start, rate) through the module.
    void SetBands(TDmCommissionProfit& Dm, const std::vector<std::pair<QString, QString>>& Bands) {
        TClientDataSet* cds = Dm.CdsCommissionProfit();
        Dm.Open();
        while (!cds->IsEmpty())
            cds->Delete();
        for (const auto& [from, rate] : Bands) {
            cds->Append();
            cds->FieldByName(u"FromProfit"_s)->setAsString(from);
            cds->FieldByName(u"CommissionRate"_s)->setAsString(rate);
            cds->Post();
        }
        Dm.SetCommissionProfit(true);
    }
    // Every per-product plan removed, then Amount per unit for the product.
    void SetProductPlan(const QString& ProductId, const QString& Amount) {
        TDmCommissionProduct dm(Global.get());
        dm.Open(QString());
        TClientDataSet* cds = dm.CdsCommissionProduct();
        while (!cds->IsEmpty())
            cds->Delete();
        dm.AppendProduct(ProductId);
        cds->FieldByName(u"Commission"_s)->setAsString(Amount);
        cds->Post();
        dm.SetCommissionProduct(true);
    }
    // A till line as its approval leaves it: a stock record of the product at the assessment price
    // and its issue (a sale) at Price, or its receipt back (a return) paid back at Price.
    void TillLine(const QString& Serial, const QString& ProductId, int Quantity, int InPrice, int Price,
                  const QString& Handler, bool Return = false) {
        const QString day = Global->RapidServerTime().toString(u"yyyy-MM-dd 00:00:00.000"_s);
        const QString now = Global->RapidServerTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        const qint64 id =
            (*Server)->db().scalar(u"SELECT COALESCE(MAX(Id), 0) + 1 FROM StockIn"_s).toLongLong();
        const QString depot =
            ServerColumn(u"SELECT DepotId FROM Depot WHERE NodeId = ? LIMIT 1"_s, {WalkNodeId})[0];
        (*Server)->db().exec(u"INSERT INTO StockIn (Id, CompanyCode, NodeId, DepotId, ProductId, InBillType, "
                             u"InSerialNo, InBillDate, "
                             "FirstInBillDate, Handler, InQuantity, InRemainQuantity, FirstInPrice, InPrice, "
                             "AppendTime) VALUES "
                             "(?, '10000', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                             {id, WalkNodeId, depot, ProductId,
                              Return ? u"零售退货入库单"_s : u"采购入库单"_s, Return ? Serial : u"CGRK-T"_s,
                              day, day, Handler, Quantity, Return ? Quantity : 0, qlonglong(InPrice) * 10000,
                              qlonglong(InPrice) * 10000, now});
        if (Return) {
            (*Server)->db().exec(
                u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, "
                "Price, UniqueCode) VALUES ('10000', ?, ?, ?, ?, ?, '')"_s,
                {Serial, ProductId, depot, Quantity, qlonglong(Price) * 10000});
            return;
        }
        (*Server)->db().exec(
            u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, OutBillType, OutSerialNo, "
            "OutBillDate, OutQuantity, OutPrice, Handler, AppendTime) VALUES "
            "('10000', ?, ?, ?, ?, '零售出库单', ?, ?, ?, ?, ?, ?)"_s,
            {id, WalkNodeId, depot, ProductId, Serial, day, Quantity, qlonglong(Price) * 10000, Handler,
             now});
    }
    QStringList ProductIds(int Count) {
        return ServerColumn(u"SELECT ProductId FROM Product WHERE CompanyCode = '10000' AND State = '启用' "
                            "ORDER BY ProductCode LIMIT ?"_s,
                            {Count});
    }
    std::unique_ptr<TClientDataSet> WalkShop() {
        auto rows = std::make_unique<TClientDataSet>();
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(
                                        Global->LoginId(), u"下属门店"_s,
                                        FilterEquals(u"AddressBookId"_s, WalkNodeId), QString()))
                          .toByteArray());
        return rows;
    }
};

TEST_F(Commission, BandsAreSavedGaplessAndTheirRulesHoldOnBothSides) {
    TDmCommissionProfit dm(Global.get());
    SetBands(dm, {{u"500"_s, u"5"_s}, {u"0"_s, u"1"_s}, {u"100"_s, u"12.34"_s}});
    EXPECT_EQ(StoredBands(),
              (QStringList{u"0.00-99.99@1.0"_s, u"100.00-499.99@12.3"_s, u"500.00-9999999.00@5.0"_s}));

    struct Case {
        std::vector<std::pair<QString, QString>> bands;
        const char16_t* error;
    } cases[] = {
        {{{u"0"_s, u"1"_s}, {u"10.00"_s, u"100.0"_s}}, u"<no error>"},
        {{{u"0"_s, u"1"_s}, {u"9.99"_s, u"1"_s}}, u"前后数据之间的起始毛利差距必须大于10"},
        {{{u"50"_s, u"1"_s}}, u"第一条数据的起始毛利必须为0"},
        {{{u"0"_s, u"100.1"_s}}, u"提成比例必须小于或等于100"},
        {{{u"0"_s, u"-1"_s}}, u"提成比例 不能小于零"},
    };
    for (const Case& c : cases) {
        TDmCommissionProfit fresh(Global.get());
        EXPECT_EQ(ErrorOf([&] { SetBands(fresh, c.bands); }), QString::fromUtf16(c.error))
            << c.bands.back().first.toStdString();
    }

    // A start moved from 100 to 200 ends the band before it at 199.99; the only band deleted
    // leaves one band over every profit at 0.0 %.
    SetBands(dm, {{u"0"_s, u"1"_s}, {u"100"_s, u"2"_s}});
    TClientDataSet* cds = dm.CdsCommissionProfit();
    ASSERT_TRUE(cds->Locate(u"FromProfit"_s, 100));
    cds->Edit();
    cds->FieldByName(u"FromProfit"_s)->setAsString(u"200"_s);
    dm.SetCommissionProfit(false);
    EXPECT_EQ(StoredBands(), (QStringList{u"0.00-199.99@1.0"_s, u"200.00-9999999.00@2.0"_s}));
    SetBands(dm, {});
    EXPECT_EQ(StoredBands(), QStringList{u"0.00-9999999.00@0.0"_s});

    // The server's own rules, whatever a client sends: a first band above 0 writes nothing, and
    // the ends are the server's.
    TClientDataSet raw;
    raw.setData(UnpackVariant(Global->RIOErpWeb()->GetCommissionProfit(Global->LoginId())).toByteArray());
    raw.First();
    raw.Edit();
    raw.FieldByName(u"FromProfit"_s)->setAsString(u"50"_s);
    raw.Post();
    EXPECT_EQ(ErrorOf([&] {
                  Global->RIOErpWeb()->SetCommissionProfit(Global->LoginId(), PackVariant(raw.Delta()));
              }),
              u"第一条数据的起始毛利必须为0"_s);
    raw.CancelUpdates();
    raw.Append();
    raw.FieldByName(u"Id"_s)->setAsInteger(0);
    raw.FieldByName(u"FromProfit"_s)->setAsString(u"300"_s);
    raw.FieldByName(u"ToProfit"_s)->setAsString(u"5"_s);
    raw.FieldByName(u"CommissionRate"_s)->setAsString(u"4.44"_s);
    raw.Post();
    Global->RIOErpWeb()->SetCommissionProfit(Global->LoginId(), PackVariant(raw.Delta()));
    EXPECT_EQ(StoredBands(), (QStringList{u"0.00-299.99@0.0"_s, u"300.00-9999999.00@4.4"_s}));
}

TEST_F(Commission, AFailedBandSaveKeepsTheDialogsInputAndARefusedImportNamesItsRow) {
    TDmCommissionProfit seed(Global.get());
    SetBands(seed, {{u"0"_s, u"3"_s}});
    TFrameCommissionProfitBrowse page(nullptr);
    page.Open();
    QStringList errors;
    Dialogs = [&](QDialog& d) {
        auto& form = dynamic_cast<TFormCommissionProfitEdit&>(d);
        TClientDataSet* row = page.DmCommissionProfit()->CdsCommissionProfit();
        row->FieldByName(u"FromProfit"_s)->setAsString(u"5"_s);
        row->FieldByName(u"CommissionRate"_s)->setAsString(u"4"_s);
        errors << ErrorOf([&] { form.ToolButtonSaveClick(); });
        // The band is still there as typed, not yet saved: corrected, it saves and closes.
        EXPECT_EQ(row->FieldByName(u"FromProfit"_s)->AsString(), u"5"_s);
        EXPECT_EQ(row->ChangeCount() > 0 || row->State() != dsBrowse, true);
        if (row->State() == dsBrowse) row->Edit();
        row->FieldByName(u"FromProfit"_s)->setAsString(u"60"_s);
        errors << ErrorOf([&] { form.ToolButtonSaveClick(); });
        EXPECT_FALSE(form.isVisible());
        return int(QDialog::Accepted);
    };
    page.ToolButtonNewClick();
    Dialogs = nullptr;
    EXPECT_EQ(errors, (QStringList{u"前后数据之间的起始毛利差距必须大于10"_s, u"<no error>"_s}));
    EXPECT_EQ(StoredBands(), (QStringList{u"0.00-59.99@3.0"_s, u"60.00-9999999.00@4.0"_s}));
    EXPECT_EQ(page.DmCommissionProfit()->CdsCommissionProfit()->RecordCount(), 2);

    // Per-product plans: an import whose second row names no product stops there, says so and
    // leaves the plan as it was.
    const QStringList ids = ProductIds(2);
    SetProductPlan(ids[0], u"5"_s);
    InstallExcelHooks(*Global);
    TSpreadsheetWorkbook book;
    const QList<QStringList> rows = {{u"商品编码"_s, u"商品类别"_s, u"提成金额"_s},
                                     {Global->DmProduct()->GetProductCode(ids[1]), u"手机"_s, u"8"_s},
                                     {u"NO-SUCH-CODE"_s, u"手机"_s, u"9"_s}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
    const QString path = makeTempDir() + u"/单品提成方案.xlsx"_s;
    book.save(path);
    QString refusal;
    Dialogs = [&](QDialog& d) {
        auto& form = dynamic_cast<TFormImportData&>(d);
        form.LoadFile(path);
        refusal = ErrorOf([&] { form.ButtonOkClick(); });
        return form.result();
    };
    TFrameCommissionProductBrowse products(nullptr);
    products.Open();
    products.MenuImportXLSClick();
    Dialogs = nullptr;
    EXPECT_TRUE(refusal.contains(u"没有找到商品，错误的商品编码：NO-SUCH-CODE"_s)) << refusal.toStdString();
    EXPECT_EQ(ServerColumn(u"SELECT ProductId || '=' || Commission FROM CommissionProduct"_s),
              QStringList{ids[0] + u"=50000"_s});
    EXPECT_EQ(products.Module()->MainDataSet()->RecordCount(), 1);
}

// A per-product plan's import checks each row as the sheet gives it before it looks the code up:
// a sheet without 商品类别 updates the amounts of products already in the plan, and stops at the
// first new product, which must name its type itself; nothing of that import is kept.
TEST_F(Commission, APlanImportChecksTheSheetsRowBeforeItFindsTheProduct) {
    const QStringList ids = ProductIds(2);
    SetProductPlan(ids[0], u"5"_s);
    InstallExcelHooks(*Global);
    auto import = [&](const QList<QStringList>& rows) {
        TSpreadsheetWorkbook book;
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                book.sheet(0).setText(r + 1, c + 1, rows[r][c]);
        const QString path = makeTempDir() + u"/单品提成方案.xlsx"_s;
        book.save(path);
        QString refusal;
        Dialogs = [&](QDialog& d) {
            auto& form = dynamic_cast<TFormImportData&>(d);
            form.LoadFile(path);
            refusal = ErrorOf([&] { form.ButtonOkClick(); });
            return form.result();
        };
        TFrameCommissionProductBrowse products(nullptr);
        products.Open();
        products.MenuImportXLSClick();
        Dialogs = nullptr;
        return refusal;
    };
    const QString known = Global->DmProduct()->GetProductCode(ids[0]);
    const QString fresh = Global->DmProduct()->GetProductCode(ids[1]);
    const QString refusal = import({{u"商品编码"_s, u"提成金额"_s}, {known, u"7"_s}, {fresh, u"9"_s}});
    EXPECT_TRUE(refusal.contains(u"商品类别 不能空白"_s)) << refusal.toStdString();
    EXPECT_EQ(ServerColumn(u"SELECT ProductId || '=' || Commission FROM CommissionProduct"_s),
              QStringList{ids[0] + u"=50000"_s});
    // Without the new product the same sheet updates the plan.
    EXPECT_EQ(import({{u"商品编码"_s, u"提成金额"_s}, {known, u"7"_s}}), u"<no error>"_s);
    EXPECT_EQ(ServerColumn(u"SELECT ProductId || '=' || Commission FROM CommissionProduct"_s),
              QStringList{ids[0] + u"=70000"_s});
}

TEST_F(Commission, TheReportsWorkedExampleAndAUserWithoutTheAssessmentRight) {
    const QStringList ids = ProductIds(4); // a phone, a case, a charger, another phone
    {
        TDmCommissionProfit bands(Global.get());
        SetBands(bands, {{u"0"_s, u"3"_s}, {u"50"_s, u"5"_s}});
    }
    SetProductPlan(ids[0], u"50"_s);
    {
        TDmCommissionProduct dm(Global.get());
        dm.Open(QString());
        dm.AppendProduct(ids[3]);
        dm.CdsCommissionProduct()->Post(); // a plan of 0
        dm.SetCommissionProduct(true);
    }
    const QString seller = u"提成员"_s;
    TillLine(u"LSCK-T1"_s, ids[0], 2, 100, 250, seller);     // 300.00 of profit, a plan line
    TillLine(u"LSCK-T1"_s, ids[1], 1, 20, 50, seller);       // 30.00
    TillLine(u"LSCK-T1"_s, ids[2], 1, 10, 35, seller);       // 25.00
    TillLine(u"LSTH-T1"_s, ids[1], 1, 20, 50, seller, true); // a case back: -30.00
    TillLine(u"LSCK-T2"_s, ids[3], 1, 10, 900, seller);      // plan lines only, at 0
    TillLine(u"LSCK-T3"_s, ids[1], 1, 20, 50, QString());    // no salesperson: not in the report

    TFrameRetailCommissionCenter centre(nullptr);
    centre.NodeSelected(WalkShop().get());
    centre.InnerQuery(LastDays(0) + u" and (Handler = '"_s + seller + u"')"_s);
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameRetailCommissionSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* result = sum->CdsResult();
    ASSERT_EQ(result->RecordCount(), 1);
    EXPECT_EQ(Shown(result, u"CommissionProductTotal"_s), u"100.00"_s);
    EXPECT_EQ(Shown(result, u"CommissionProfitTotal"_s), u"1.85"_s);
    EXPECT_EQ(Shown(result, u"CommissionSumTotal"_s), u"101.85"_s);

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameRetailCommissionDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    TClientDataSet* lines = detail->CdsResult();
    ASSERT_EQ(lines->RecordCount(), 5);
    std::map<QString, QString> earned;
    for (lines->First(); !lines->Eof(); lines->Next())
        earned[Text(lines, u"SerialNo"_s) + u'/' + Shown(lines, u"InProfitTotal"_s)] =
            Shown(lines, u"CommissionProduct"_s) + u'|' + Shown(lines, u"CommissionProductTotal"_s) + u'|' +
            Shown(lines, u"CommissionProfit"_s) + u'|' + Shown(lines, u"CommissionProfitTotal"_s);
    const std::map<QString, QString> expected = {{u"LSCK-T1/300.00"_s, u"50.00|100.00||"_s},
                                                 {u"LSCK-T1/30.00"_s, u"||5.0 %|1.50"_s},
                                                 {u"LSCK-T1/25.00"_s, u"||5.0 %|1.25"_s},
                                                 {u"LSTH-T1/-30.00"_s, u"||3.0 %|-0.90"_s},
                                                 {u"LSCK-T2/890.00"_s, u"0.00|0.00||"_s}};
    EXPECT_EQ(earned, expected);
    ASSERT_TRUE(lines->Locate(u"SerialNo"_s, u"LSTH-T1"_s));
    EXPECT_EQ(RowColour(detail), QColor(Qt::magenta));

    // Without 考核价 the server sends no assessment figure and the page shows "*": the plans'
    // amounts per unit are still earned, the profit shares cannot be known.
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = '10000' AND EmployeeName = ? AND "
                         "ModuleName IN ('考核价', '提成报表')"_s,
                         {dc::ShopAssistant});
    (*Server)->db().exec(
        u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) VALUES "
        "('10000', ?, '考核价', 0), ('10000', ?, '提成报表', 1)"_s,
        {dc::ShopAssistant, dc::ShopAssistant});
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameRetailCommissionCenter masked(nullptr);
    masked.InnerQuery(LastDays(0) + u" and (Handler = '"_s + seller + u"')"_s);
    masked.ShowTab(u"TabSheetDetail"_s);
    auto* maskedDetail = qobject_cast<TFrameRetailCommissionDetail*>(masked.Page(u"TabSheetDetail"_s));
    ASSERT_NE(maskedDetail, nullptr);
    TClientDataSet* rows = masked.DmRetailCommission()->CdsRetailCommission();
    ASSERT_EQ(rows->RecordCount(), 5);
    for (rows->First(); !rows->Eof(); rows->Next())
        for (const QString& f : {u"InPrice"_s, u"InTotal"_s, u"InProfitTotal"_s, u"CommissionProfitTotal"_s})
            EXPECT_TRUE(rows->FieldByName(f)->IsNull()) << f.toStdString();
    TClientDataSet* shown = maskedDetail->CdsResult();
    ASSERT_TRUE(shown->Locate(u"SerialNo"_s, u"LSCK-T1"_s));
    // The band and share of a line follow from its bill's profit: "*", not blank, nor a 0.
    for (const QString& f : {u"InProfitTotal"_s, u"CommissionProfit"_s, u"CommissionProfitTotal"_s})
        EXPECT_EQ(Shown(shown, f), u"*"_s) << f.toStdString();
    EXPECT_EQ(Shown(shown, u"CommissionProductTotal"_s), u"100.00"_s);
    auto* maskedSum = qobject_cast<TFrameRetailCommissionSum*>(masked.Page(u"TabSheetSum"_s));
    ASSERT_NE(maskedSum, nullptr);
    ASSERT_EQ(maskedSum->CdsResult()->RecordCount(), 1);
    EXPECT_EQ(Shown(maskedSum->CdsResult(), u"CommissionProductTotal"_s), u"100.00"_s);
    // The total holds the profit shares: it cannot be known either, so it is no 100.00.
    EXPECT_EQ(Shown(maskedSum->CdsResult(), u"CommissionProfitTotal"_s), u"*"_s);
    EXPECT_EQ(Shown(maskedSum->CdsResult(), u"CommissionSumTotal"_s), u"*"_s);
}

// 明细二维表 as a clerk without 考核价: the preset's 考核毛利金额 is no choice of his, so the table opens
// on the first value he may see, the boxes showing what it computes (单据日期 / 经手人 / 数量), and
// 运算 takes what he picks.
TEST_F(Commission, TheCrossTableOfAClerkWithoutTheAssessmentRightComputesWhatItsBoxesShow) {
    const QStringList ids = ProductIds(3);
    const QString first = u"提成甲"_s, second = u"提成乙"_s;
    TillLine(u"LSCK-X1"_s, ids[1], 1, 20, 50, first);
    TillLine(u"LSCK-X1"_s, ids[2], 3, 10, 35, first);
    TillLine(u"LSCK-X2"_s, ids[1], 2, 20, 50, second);
    TillLine(u"LSCK-X3"_s, ids[0], 1, 100, 250, second);
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE CompanyCode = '10000' AND EmployeeName = ? AND "
                         "ModuleName IN ('考核价', '提成报表')"_s,
                         {dc::ShopAssistant});
    (*Server)->db().exec(
        u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) VALUES "
        "('10000', ?, '考核价', 0), ('10000', ?, '提成报表', 1)"_s,
        {dc::ShopAssistant, dc::ShopAssistant});
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameRetailCommissionCenter centre(nullptr);
    centre.InnerQuery(LastDays(0) + u" and ((Handler = '"_s + first + u"') or (Handler = '"_s + second +
                      u"'))"_s);
    centre.ShowTab(u"TabSheetDetail"_s);
    ASSERT_EQ(ErrorOf([&] { centre.ShowTab(u"TabSheetTwoDim"_s); }), u"<no error>"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    auto* row = Child<QComboBox>(pivot, "ComboBoxRow");
    auto* col = Child<QComboBox>(pivot, "ComboBoxCol");
    auto* value = Child<QComboBox>(pivot, "ComboBoxValue");
    QStringList values;
    for (int i = 0; i < value->count(); ++i)
        values << value->itemText(i);
    EXPECT_EQ(values, (QStringList{u"数量"_s, u"销售金额"_s, u"单品提成|提成金额"_s}));
    EXPECT_EQ(row->currentText(), u"单据日期"_s);
    EXPECT_EQ(col->currentText(), u"经手人"_s);
    EXPECT_EQ(value->currentText(), u"数量"_s);
    // One day's row; a column per salesperson, each his units.
    const auto cell = [&](const QString& Handler) {
        for (TField* f : *pivot->CdsDest()->Fields())
            if (f->DisplayLabel() == Handler) return f->DisplayText();
        return u"<none>"_s;
    };
    ASSERT_TRUE(pivot->CdsDest()->Active());
    ASSERT_EQ(pivot->CdsDest()->RecordCount(), 1);
    EXPECT_EQ(cell(first), u"4"_s);
    EXPECT_EQ(cell(second), u"3"_s);
    EXPECT_EQ(cell(u"合计"_s), u"7"_s);

    // 销售金额 picked, then 运算: what each sold.
    value->setCurrentIndex(value->findText(u"销售金额"_s));
    pivot->ComboBoxValueChange();
    EXPECT_EQ(ErrorOf([&] { pivot->ButtonCalcClick(); }), u"<no error>"_s);
    EXPECT_EQ(pivot->CdsDest()->FieldByName(u"ColSum"_s)->DisplayText(), u"505.00"_s);
    EXPECT_EQ(cell(first), u"155.00"_s);
    EXPECT_EQ(cell(second), u"350.00"_s);
}

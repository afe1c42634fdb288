// The after-sales report: work orders by acceptance, repair or pick-up date, their parts' cost read
// at the user's right (none sent without one), the margin per order and the progress counts.

#include "tests/aftersales/AfterSalesFixture.h"

#include "aftersales/DmCSFix.h"
#include "aftersales/DmCSReport.h"
#include "aftersales/DmCSToCustom.h"
#include "aftersales/FrameCSReportCenter.h"
#include "erp/masterdata/FormMultiSelectAddressBook.h"
#include "erp/reports/FrameReportPage.h"
#include "erp/workspace/DmStock.h"
#include "platform/base/Currency.h"
#include "server/AfterSalesBills.h"
#include "server/ServerDb.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;
using namespace kvo::test;

class CSReport : public TAfterSalesTest {
protected:
    // Order A: repaired with five parts bought at 10.00 (assessed at 12.00) and charged 30.00
    // each, its manufacturer charging 120.00, picked up for 300.00. Order B: repaired for its
    // labour only, waiting to be picked up.
    void MakeOrders() {
        Receive(MainDepotId, u"总仓"_s, {{Part, QString(), 10}});
        // Money is kept in ten-thousandths.
        Sql(u"UPDATE StockIn SET InPrice = 120000 WHERE ProductId = ?"_s, {PartId});
        Dealer = AddDealer();
        A = SaveOrder({.code = u"WO-RPT-0001"_s, .seller = Dealer});
        Approve(A);
        {
            TDmCSFix fix(Global.get());
            NewFix(fix, A);
            AddPart(fix, Part, QString(), u"30"_s, 5);
            fix.SetCSFix(false);
            fix.ApproveCSFix();
        }
        Sql(u"UPDATE CSFromCustom SET FactoryFee = 1200000 WHERE SerialNo = ?"_s, {A});
        {
            TDmCSToCustom pick(Global.get());
            pick.Open(dc::RootNodeId, CSWorkOrder, A);
            pick.CdsCSToCustom()->Append();
            Set(pick.CdsCSToCustom(), u"Handler"_s, u"admin"_s);
            Set(pick.CdsCSToCustom(), u"RealFee"_s, u"300"_s);
            pick.SetCSToCustom(false);
            pick.ApproveCSToCustom();
        }
        B = RepairedOrder({.code = u"WO-RPT-0002"_s});
    }
    // The detail page's rows after a fetch of today's range by the date kind: serial → fields.
    QMap<QString, QStringList> Fetch(TFrameCSReportCenter& centre, const QStringList& fields) {
        centre.ButtonOkClick();
        centre.ShowTab(u"TabSheetDetail"_s);
        QMap<QString, QStringList> out;
        TFrameReportPage* detail = centre.DetailPage();
        if (!detail) return out;
        TClientDataSet* rows = detail->CdsResult();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            QStringList values;
            for (const QString& f : fields)
                values << rows->FieldByName(f)->DisplayText();
            out.insert(Text(rows, u"SerialNo"_s), values);
        }
        return out;
    }
    QString Dealer, A, B;
};

TEST_F(CSReport, MarginIsFeeLessFactoryFeeLessPartsAndCountsFollowTheProcessing) {
    MakeOrders();
    TFrameCSReportCenter centre(nullptr);
    const QDate today = Global->RapidServerTime().date();
    EXPECT_EQ(centre.DateTimePicker1()->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(centre.DateTimePicker2()->date(), today);
    EXPECT_EQ(centre.ComboBoxFieldName()->currentText(), u"受理日期"_s);
    EXPECT_TRUE(centre.PageControl()->isHidden());

    const QStringList fields = {u"UsePartFee"_s,  u"UsePartCost"_s, u"UsePartProfit"_s, u"SumProfit"_s,
                                u"FixQuantity"_s, u"SumQuantity"_s, u"Progress"_s};
    const auto rows = Fetch(centre, fields);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[A],
              (QStringList{u"150.00"_s, u"50.00"_s, u"100.00"_s, u"130.00"_s, u"1"_s, u"1"_s, u"已完成"_s}));
    EXPECT_EQ(rows[B], (QStringList{u"0.00"_s, u""_s, u""_s, u"0.00"_s, u"1"_s, u"1"_s, u"待取机"_s}));

    // The summary counts each order once, at its progress.
    centre.ShowTab(u"TabSheetSum"_s);
    auto* sum = qobject_cast<TFrameReportPage*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* counts = sum->CdsResult();
    ASSERT_EQ(counts->RecordCount(), 1);
    EXPECT_EQ(Text(counts, u"ProductBrand"_s), u"华为"_s);
    EXPECT_EQ(counts->FieldByName(u"FinishedQuantity"_s)->AsInteger(), 1);
    EXPECT_EQ(counts->FieldByName(u"WaitToCustomQuantity"_s)->AsInteger(), 1);
    EXPECT_EQ(counts->FieldByName(u"SumQuantity"_s)->AsInteger(), 2);

    // Statistics and the cross table read the detail's rows.
    for (const QString& tab : {u"TabSheetCustom"_s, u"TabSheetTwoDim"_s}) {
        centre.ShowTab(tab);
        EXPECT_NE(centre.Page(tab), nullptr) << tab.toStdString();
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    // By pick-up date only the order picked up; a range ending before the start is refused and
    // leaves no tabs.
    centre.ComboBoxFieldName()->setCurrentText(u"取机日期"_s);
    EXPECT_TRUE(centre.PageControl()->isHidden());
    EXPECT_EQ(Fetch(centre, fields).keys(), QStringList{A});
    centre.DateTimePicker1()->setDate(today.addDays(1));
    EXPECT_EQ(ErrorOf([&] { centre.ButtonOkClick(); }), u"起始日期不能大于终止日期"_s);
    EXPECT_TRUE(centre.PageControl()->isHidden());
    EXPECT_EQ(centre.Page(u"TabSheetDetail"_s), nullptr);
    EXPECT_EQ(ErrorOf([&] { centre.DmCSReport()->Open(u"Note"_s, today, today, QString()); }),
              u"未定义的日期"_s);
}

// Over the demo's work orders the report's margin is, order by order, what the server holds:
// the fee taken at pick-up, less the manufacturer's charge, less the cost of the parts issued.
TEST_F(CSReport, TheDemoOrdersMarginsAreTheServersFeesLessFactoryChargesAndParts) {
    kvo::server::after_sales::SeedDemo((*Server)->db(), dc::CompanyCode);
    MakeOrders(); // and two orders of today, one with parts
    const QDate today = Global->RapidServerTime().date();
    const QDate from = today.addDays(-60);
    QMap<QString, QString> expected;
    {
        kvo::server::Statement st(
            (*Server)->db(),
            u"SELECT w.SerialNo, COALESCE(t.RealFee, 0) - w.FactoryFee - "
            "COALESCE((SELECT SUM(o.FirstInTotal) FROM vOutStock o "
            "WHERE o.CompanyCode = w.CompanyCode AND o.OutSerialNo = w.SerialNo), 0) "
            "FROM CSFromCustom w LEFT JOIN CSToCustom t ON t.CompanyCode = w.CompanyCode AND "
            "t.SerialNo = w.SerialNo WHERE w.CompanyCode = ? AND w.BillDate >= ? AND w.BillDate < ?"_s);
        st.bindAll({dc::CompanyCode, QDateTime(from, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0))});
        while (st.next())
            expected.insert(st.text(0), Currency::fromRaw(st.integer(1)).toString(2));
    }
    ASSERT_GE(expected.size(), 8);
    // The demo's manufacturer charges are there to be taken off.
    ASSERT_GT((*Server)->db().scalar(u"SELECT COUNT(*) FROM CSFromCustom WHERE FactoryFee > 0"_s).toInt(), 0);

    // Every shop: the demo's orders are in a shop of their own.
    TFrameCSReportCenter centre(nullptr);
    Dialogs = [](QDialog& d) {
        auto& picker = dynamic_cast<TFormMultiSelectAddressBook&>(d);
        picker.ButtonSelectAllClick();
        picker.BitBtnOkClick();
        return picker.result();
    };
    centre.ButtonSelectNodeClick();
    centre.DateTimePicker1()->setDate(from);
    QMap<QString, QString> shown;
    const auto rows = Fetch(centre, {u"SumProfit"_s});
    for (auto it = rows.begin(); it != rows.end(); ++it)
        shown.insert(it.key(), it.value().value(0).remove(u','));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(shown, expected);
}

TEST_F(CSReport, PartsCostFollowsTheRightAndIsNeitherSentNorShownWithout) {
    MakeOrders();
    // A user of the head office who reads the report, with no right on costs, then with the
    // assessment's only.
    const QString user = dc::ShopAssistant;
    Sql(u"UPDATE Employee SET NodeId = ? WHERE EmployeeName = ?"_s, {dc::RootNodeId, user});
    Sql(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName IN ('成本价', '考核价')"_s, {user});
    Sql(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
        "VALUES (?, ?, '售后报表', 1)"_s,
        {dc::CompanyCode, user});
    Global.reset();
    Global = SignIn(user, ShopPassword);
    const QStringList fields = {u"UsePartCost"_s, u"UsePartProfit"_s, u"SumProfit"_s};
    {
        TDmStock stock(Global.get());
        stock.OpenOut(FilterEquals(u"OutSerialNo"_s, A));
        ASSERT_EQ(stock.CdsOut()->RecordCount(), 1);
        EXPECT_TRUE(stock.CdsOut()->FieldByName(u"FirstInTotal"_s)->IsNull()) << "the server sends no cost";
        EXPECT_TRUE(stock.CdsOut()->FieldByName(u"InTotal"_s)->IsNull());
        TFrameCSReportCenter centre(nullptr);
        EXPECT_EQ(Fetch(centre, fields)[A], (QStringList{u"*"_s, u"*"_s, u"*"_s}));
        TClientDataSet* rows = centre.DmCSReport()->CdsDetail();
        ASSERT_TRUE(rows->Locate(u"SerialNo"_s, A));
        EXPECT_EQ(FieldMoney(rows->FieldByName(u"UsePartCost"_s)).toString(2), u"150.00"_s)
            << "the fee stands in for the hidden cost";
        EXPECT_EQ(FieldMoney(rows->FieldByName(u"UsePartProfit"_s)).toString(2), u"0.00"_s);
    }
    Sql(u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) VALUES (?, ?, '考核价', 1)"_s,
        {dc::CompanyCode, user});
    Global.reset();
    Global = SignIn(user, ShopPassword);
    TFrameCSReportCenter centre(nullptr);
    EXPECT_EQ(Fetch(centre, fields)[A], (QStringList{u"60.00"_s, u"90.00"_s, u"120.00"_s}));
}

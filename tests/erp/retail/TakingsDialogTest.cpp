// The daily takings and their arrival against the stand-in server. A new daily takings bill
// starts with the day's takings of the user's shop as GetPay sums them (asked with the filter and
// select texts the shops' programs use), one line per bill type and pay type, sums of 0 left
// out and negative lines kept; a day without takings cannot be saved. The arrival picker lists
// the takings in transit of every shop; a booked amount follows the sign of what is left; an
// approved arrival takes the takings out of transit and its un-approval puts them back.

#include "tests/erp/workspace/StockFixture.h"

#include "core/DmErpPermission.h"
#include "core/KvoErpWeb.h"
#include "erp/finance/DmIncomeArrive.h"
#include "erp/finance/DmIncomeDayEnd.h"
#include "erp/finance/DmOnwayIncome.h"
#include "erp/finance/FormIncomeArriveEdit.h"
#include "erp/finance/FormIncomeDayEndEdit.h"
#include "erp/finance/FormSelectBank.h"
#include "erp/finance/FormSelectOnwayIncome.h"
#include "platform/dbctrls/DBEdit.h"
#include "server/DemoMembers.h"
#include "server/ServerDb.h"
#include "tests/server/TakingsClient.h"

#include <QDate>

using namespace Qt::StringLiterals;
using namespace kvo::test;
namespace dm = kvo::server::demo_members;
namespace tk = kvo::test::takings;

class TakingsDialogs : public TStockTest {
protected:
    // At the head office today: services for 100.00 cash and 50.00 by card, a return of 30.00
    // cash and a sale paid with the member's savings.
    void TakeMoney() {
        IKvoErpWeb& erp = *Global->RIOErpWeb();
        const QString id = Global->LoginId();
        tk::ServiceSale(erp, id, u"增值服务销售单"_s, dc::RootNodeId,
                        {{u"现金"_s, u"100"_s}, {u"刷卡"_s, u"50"_s}});
        tk::ServiceSale(erp, id, u"增值服务退货单"_s, dc::RootNodeId, {{u"现金"_s, u"30"_s}});
        tk::ServiceSale(erp, id, u"增值服务销售单"_s, dc::RootNodeId, {{u"会员储蓄金"_s, u"20"_s}},
                        dm::KnownMemberId);
    }
    static QStringList Lines(TClientDataSet* lines) {
        QStringList out;
        for (lines->First(); !lines->Eof(); lines->Next())
            out << u"%1 %2 %3"_s.arg(Text(lines, u"IncBillType"_s), Text(lines, u"PayType"_s),
                                     FieldMoney(lines->FieldByName(u"Total"_s)).toString(2));
        out.sort();
        return out;
    }
    // The day's takings of the user's shop closed and approved.
    static void CloseDay() {
        TFormIncomeDayEndEdit day;
        day.Open(u"营业款日结单"_s, QString());
        ASSERT_EQ(ErrorOf([&] { day.ToolButtonSaveClick(); }), u"<no error>"_s);
        ASSERT_EQ(ErrorOf([&] { day.SpeedButtonApproveClick(); }), u"<no error>"_s);
    }
    std::function<int(QDialog&)> PickBank(const QString& Name) {
        return [Name](QDialog& dialog) {
            auto& picker = dynamic_cast<TFormSelectBase&>(dialog);
            EXPECT_TRUE(picker.CdsResult()->Locate(u"BankName"_s, Name));
            picker.BitBtnSelectClick();
            return int(QDialog::Accepted);
        };
    }
    QStringList OnWay() {
        TDmOnwayIncome onway(Global.get());
        onway.Open(QString());
        QStringList out;
        TClientDataSet* rows = onway.CdsDetail();
        for (rows->First(); !rows->Eof(); rows->Next())
            out << u"%1 %2 %3"_s.arg(Text(rows, u"NodeName"_s), Text(rows, u"PayType"_s),
                                     FieldMoney(rows->FieldByName(u"IncRemainTotal"_s)).toString(2));
        out.sort();
        return out;
    }
};

TEST_F(TakingsDialogs, TheRefreshAsksTheShopsDayWithoutMemberMoney) {
    EXPECT_EQ(TDmIncomeDayEnd::PayFilter(QDate(2026, 3, 9), dc::WalkNodeId),
              u"(BillDate >= '2026-03-09') and (BillDate <= '2026-03-09') and (NodeId = '"_s +
                  dc::WalkNodeId + u"') and  (PayType <> '会员储蓄金') and (PayType <> '会员奖励金') "_s);
    EXPECT_EQ(TDmIncomeDayEnd::PaySelectFields(), u"BillType;PayType;Sum(PayTotal)"_s);
}

TEST_F(TakingsDialogs, ANewDayEndStartsWithTheDaysTakingsAndIsSavedWithTheirTotal) {
    TakeMoney();
    TFormIncomeDayEndEdit d;
    d.Open(u"营业款日结单"_s, QString());
    TClientDataSet* lines = d.DmIncomeDayEnd()->CdsIncomeDayEndDtl();
    EXPECT_EQ(Lines(lines), (QStringList{u"增值服务退货单 现金 -30.00"_s, u"增值服务销售单 刷卡 50.00"_s,
                                         u"增值服务销售单 现金 100.00"_s}));
    // Only the remark is typed; a line's size is bounded, its sign is not.
    lines->First();
    lines->Edit();
    Set(lines, u"Total"_s, u"10000001"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"金额 数值太大"_s);
    lines->Cancel();
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    TClientDataSet* head = d.DmIncomeDayEnd()->CdsIncomeDayEnd();
    EXPECT_EQ(FieldMoney(head->FieldByName(u"Total"_s)), Currency::fromInt(120));
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
    EXPECT_EQ(OnWay(), (QStringList{u"总部 刷卡 50.00"_s, u"总部 现金 70.00"_s}));
    // An approved bill refuses a refresh before anything changes.
    EXPECT_TRUE(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }).startsWith(u"不能编辑已审核的单据"_s));
    EXPECT_EQ(lines->RecordCount(), 3);
}

TEST_F(TakingsDialogs, ADayWithoutTakingsCannotBeSaved) {
    TFormIncomeDayEndEdit d;
    d.Open(u"营业款日结单"_s, QString());
    EXPECT_EQ(d.DmIncomeDayEnd()->CdsIncomeDayEndDtl()->RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"明细数据不能空白"_s);
}

// A shop's clerk, without the right on bill dates, closes a day he forgot: the date of a daily
// takings bill is editable for every user, and the refresh reads the day he picked.
TEST_F(TakingsDialogs, AClerkDatesHisDayEndToTheDayHeForgot) {
    // The sale of the day he forgot is dated with the right on bill dates, which he then loses.
    for (const QString& module : {u"增值服务销售单"_s, u"营业款日结单"_s, u"单据日期"_s})
        (*Server)->db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
            "CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, ?, 1, 1, 1, 1, 1, 1, 1)"_s,
            {dc::CompanyCode, dc::ShopAssistant, module});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    const QDate forgotten = Global->RapidServerTime().date().addDays(-1);
    tk::ServiceSale(*Global->RIOErpWeb(), Global->LoginId(), u"增值服务销售单"_s, dc::WalkNodeId,
                    {{u"现金"_s, u"40"_s}}, QString(), forgotten);
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = '单据日期'"_s,
                         {dc::ShopAssistant});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    ASSERT_FALSE(Global->DmErpPermission()->CheckPermission(u"单据日期"_s, u"编辑"_s, QString(), false));
    TFormIncomeDayEndEdit d;
    d.Open(u"营业款日结单"_s, QString());
    EXPECT_FALSE(Child<TDBEdit>(&d, "DBDateTimePickerBillDate")->isReadOnly());
    TClientDataSet* head = d.DmIncomeDayEnd()->CdsIncomeDayEnd();
    head->FieldByName(u"BillDate"_s)->setAsDateTime(QDateTime(forgotten, QTime(0, 0)));
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"<no error>"_s);
    EXPECT_EQ(Lines(d.DmIncomeDayEnd()->CdsIncomeDayEndDtl()), QStringList{u"增值服务销售单 现金 40.00"_s});
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
    EXPECT_EQ(head->FieldByName(u"BillDate"_s)->AsDateTime().date(), forgotten);
}

TEST_F(TakingsDialogs, AnArrivalBooksSignedAmountsOfEveryShopsTakingsOutOfTransit) {
    // A shop's clerk closes his day first: its takings are in transit beside the head office's.
    for (const QString& module : {u"增值服务销售单"_s, u"营业款日结单"_s})
        (*Server)->db().exec(
            u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, "
            "CanBrowse, CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
            "VALUES (?, ?, ?, 1, 1, 1, 1, 1, 1, 1)"_s,
            {dc::CompanyCode, dc::ShopAssistant, module});
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    tk::ServiceSale(*Global->RIOErpWeb(), Global->LoginId(), u"增值服务销售单"_s, dc::WalkNodeId,
                    {{u"现金"_s, u"40"_s}});
    CloseDay();
    Global.reset();
    Global = SignIn(dc::Admin, AdminPassword);

    TDmIncomeArrive dm(Global.get());
    dm.Open(u"营业款入账单"_s, QString());
    dm.CdsIncomeArrive()->Append();
    struct Case {
        const char16_t* remain;
        const char16_t* dec;
        QString error;
    } cases[] = {
        {u"300", u"300", QString()},
        {u"300", u"0.01", QString()},
        {u"300", u"300.01", u"本次入账金额必须小于未入账金额"_s},
        {u"300", u"0", u"本次入账金额必须大于零"_s},
        {u"-20", u"-20", QString()},
        {u"-20", u"-20.01", u"本次入账金额必须大于或等于未入账金额"_s},
        {u"-20", u"0", u"本次入账金额必须小于零"_s},
        {u"0", u"55", QString()},
    };
    int n = 0;
    for (const Case& k : cases) {
        TClientDataSet* lines = dm.CdsIncomeArriveDtl();
        lines->Append();
        Set(lines, u"IncSerialNo"_s, u"YYRJ-%1"_s.arg(++n));
        Set(lines, u"PayType"_s, u"现金"_s);
        Set(lines, u"PartnerName"_s, dc::WalkNodeName);
        Set(lines, u"IncRemainTotal"_s, QString::fromUtf16(k.remain));
        Set(lines, u"DecTotal"_s, QString::fromUtf16(k.dec));
        EXPECT_EQ(ErrorOf([&] { lines->Post(); }), k.error.isEmpty() ? u"<no error>"_s : k.error)
            << QString::fromUtf16(k.dec).toStdString();
        if (!k.error.isEmpty()) lines->Cancel();
    }
    TClientDataSet* lines = dm.CdsIncomeArriveDtl();
    lines->Append();
    Set(lines, u"IncSerialNo"_s, u"yyrj-1"_s);
    Set(lines, u"PayType"_s, u"现金"_s);
    Set(lines, u"PartnerName"_s, dc::WalkNodeName);
    Set(lines, u"DecTotal"_s, u"1"_s);
    EXPECT_EQ(ErrorOf([&] { lines->Post(); }), u"相同日结单据编号的支付方式不能重复"_s);
    lines->Cancel();

    // The dialog: takings closed at the head office too, picked and booked by the head office.
    TakeMoney();
    CloseDay();
    TFormIncomeArriveEdit d;
    d.Open(u"营业款入账单"_s, QString());
    EXPECT_EQ(ErrorOf([&] { d.ToolButtonAppendDtlClick(); }), u"请选择银行账户"_s);
    Dialogs = PickBank(u"工商银行（尾号730）"_s);
    d.ButtonSelectBankNameClick();
    int listed = 0;
    Dialogs = [&listed](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectOnwayIncome&>(dialog);
        listed = picker.CdsResult()->RecordCount();
        EXPECT_TRUE(
            picker.CdsResult()->Locate(u"NodeName;PayType"_s, QVariantList{dc::RootNodeName, u"现金"_s}));
        picker.BitBtnSelectClick();
        return int(QDialog::Accepted);
    };
    d.ToolButtonAppendDtlClick();
    EXPECT_EQ(listed, 3);
    // The booked row is not offered again.
    Dialogs = [&listed](QDialog& dialog) {
        auto& picker = dynamic_cast<TFormSelectOnwayIncome&>(dialog);
        listed = picker.CdsResult()->RecordCount();
        EXPECT_FALSE(
            picker.CdsResult()->Locate(u"NodeName;PayType"_s, QVariantList{dc::RootNodeName, u"现金"_s}));
        EXPECT_TRUE(
            picker.CdsResult()->Locate(u"NodeName;PayType"_s, QVariantList{dc::WalkNodeName, u"现金"_s}));
        return int(QDialog::Rejected);
    };
    d.ToolButtonAppendDtlClick();
    Dialogs = nullptr;
    EXPECT_EQ(listed, 2);
    TClientDataSet* booked = d.DmIncomeArrive()->CdsIncomeArriveDtl();
    ASSERT_TRUE(booked->Locate(u"PayType"_s, u"现金"_s));
    EXPECT_EQ(Text(booked, u"PartnerName"_s), dc::RootNodeName);
    EXPECT_EQ(FieldMoney(booked->FieldByName(u"DecTotal"_s)), Currency::fromInt(70));
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
    const QString walk = dc::WalkNodeName + u" 现金 40.00"_s;
    EXPECT_EQ(OnWay(), (QStringList{u"总部 刷卡 50.00"_s, walk}));
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonUnApproveClick(); }), u"<no error>"_s);
    EXPECT_EQ(OnWay(), (QStringList{u"总部 刷卡 50.00"_s, u"总部 现金 70.00"_s, walk}));
}

// The demo as it comes, with its days of history: its users hold the rights the demo gives them.
class DemoShopDay : public TakingsDialogs {
protected:
    kvo::server::ServerOptions Options() const override {
        kvo::server::ServerOptions o = demoServerOptions();
        o.demoHistoryDays = 3;
        return o;
    }
    // What the approved till bills of a shop and day took per bill type and pay type, member money
    // left out, from their pay lines.
    QStringList TillTakings(const QString& node, const QDate& day) {
        kvo::server::Statement st(
            (*Server)->db(), u"SELECT r.BillType, p.PayType, SUM(p.PayTotal) FROM Retail r JOIN RetailPay p "
                             "ON p.CompanyCode = r.CompanyCode AND p.SerialNo = r.SerialNo "
                             "WHERE r.CompanyCode = ? AND r.NodeId = ? AND substr(r.BillDate, 1, 10) = ? "
                             "AND r.State <> '未审核' AND p.PayType NOT IN ('会员储蓄金', '会员奖励金') "
                             "GROUP BY r.BillType, p.PayType HAVING SUM(p.PayTotal) <> 0"_s);
        st.bindAll({dc::CompanyCode, node, day.toString(u"yyyy-MM-dd"_s)});
        QStringList out;
        while (st.next())
            out << u"%1 %2 %3"_s.arg(st.text(0), st.text(1), Currency::fromRaw(st.integer(2)).toString(2));
        out.sort();
        return out;
    }
};

// Closing the day's takings is the shop's own step: the demo shop's clerk, with no right but those
// the demo gives him, sells at his till and closes his shop's day. The bill holds what his shop's
// till bills of the day took, and once approved its lines wait in transit for the head office.
TEST_F(DemoShopDay, TheDemoShopsClerkClosesHisShopsDayHimself) {
    Global.reset();
    Global = SignIn(dc::ShopAssistant, ShopPassword);
    for (const QString& right : {u"查看"_s, u"编辑"_s, u"审核"_s, u"打印"_s})
        EXPECT_TRUE(
            Global->DmErpPermission()->CheckPermission(u"营业款日结单"_s, right, dc::WalkNodeId, false))
            << right.toStdString();
    // A part from his depot's stock sold at his till, in cash.
    const QStringList stocked = [&] {
        kvo::server::Statement st(
            (*Server)->db(),
            u"SELECT p.ProductCode FROM StockIn s JOIN Product p ON p.CompanyCode = s.CompanyCode "
            "AND p.ProductId = s.ProductId WHERE s.CompanyCode = ? AND s.DepotId = ? AND s.UniqueCode = '' "
            "AND s.InRemainQuantity > 0 ORDER BY s.Id LIMIT 1"_s);
        st.bindAll({dc::CompanyCode, u"{A1000000-0000-4000-8000-000000000004}"_s});
        QStringList out;
        while (st.next())
            out << st.text(0);
        return out;
    }();
    ASSERT_EQ(stocked.size(), 1) << "the shop's depot holds parts";
    TDmRetail sale(Global.get());
    sale.Open(u"零售出库单"_s, QString());
    sale.CdsRetail()->Append();
    TClientDataSet* line = sale.CdsRetailDtl();
    line->Append();
    Set(line, u"DepotId"_s, u"{A1000000-0000-4000-8000-000000000004}"_s);
    Set(line, u"DepotName"_s, u"步行街店仓"_s);
    Set(line, u"ProductCode"_s, stocked[0]);
    line->FieldByName(u"Quantity"_s)->setAsInteger(1);
    Set(line, u"Price"_s, u"88"_s);
    line->Post();
    TClientDataSet* pay = sale.CdsRetailPay();
    pay->Append();
    Set(pay, u"PayType"_s, u"现金"_s);
    Set(pay, u"PayTotal"_s, u"88"_s);
    pay->Post();
    sale.SetRetail(false);
    sale.ApproveRetail();
    const QDate today = sale.CdsRetail()->FieldByName(u"BillDate"_s)->AsDateTime().date();
    const QStringList took = TillTakings(dc::WalkNodeId, today);
    ASSERT_FALSE(took.filter(u"零售出库单 现金 "_s).isEmpty());

    TFormIncomeDayEndEdit d;
    d.Open(u"营业款日结单"_s, QString());
    TClientDataSet* lines = d.DmIncomeDayEnd()->CdsIncomeDayEndDtl();
    const QStringList tills = Lines(lines).filter(QRegularExpression(u"^零售"_s));
    EXPECT_EQ(tills, took);
    ASSERT_EQ(ErrorOf([&] { d.ToolButtonSaveClick(); }), u"<no error>"_s);
    ASSERT_EQ(ErrorOf([&] { d.SpeedButtonApproveClick(); }), u"<no error>"_s);
    TClientDataSet* head = d.DmIncomeDayEnd()->CdsIncomeDayEnd();
    EXPECT_EQ(Text(head, u"State"_s), u"已完成"_s);
    EXPECT_EQ(Text(head, u"NodeName"_s), dc::WalkNodeName);
    const QString serial = Text(head, u"SerialNo"_s);
    // In transit per pay type, as the head office books it.
    QMap<QString, Currency> perPayType;
    for (lines->First(); !lines->Eof(); lines->Next())
        perPayType[Text(lines, u"PayType"_s)] += FieldMoney(lines->FieldByName(u"Total"_s));
    QStringList closed;
    for (auto it = perPayType.cbegin(); it != perPayType.cend(); ++it)
        closed << u"%1 %2"_s.arg(it.key(), it.value().toString(2));
    kvo::server::Statement onWay((*Server)->db(),
                                 u"SELECT PayType, IncRemainTotal FROM IncomeOnWay WHERE CompanyCode = ? "
                                 "AND IncSerialNo = ? AND NodeId = ? ORDER BY PayType"_s);
    onWay.bindAll({dc::CompanyCode, serial, dc::WalkNodeId});
    QStringList inTransit;
    while (onWay.next())
        inTransit << u"%1 %2"_s.arg(onWay.text(0), Currency::fromRaw(onWay.integer(1)).toString(2));
    inTransit.sort();
    closed.sort();
    EXPECT_EQ(inTransit, closed);
}

// The bill query centre and its bill-list tabs against the stand-in server with a month of the
// demo company's bills: the first show, the quick links' dates, the keyword search on a code and
// the bill it opens, row colours, the layout kept per user and the export right.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/reports/FrameBillCenter.h"
#include "erp/reports/FrameBillIndent.h"
#include "erp/reports/FrameBillStock.h"
#include "platform/base/DisplayFormat.h"
#include "server/DemoMembers.h"
#include "tests/support/Widgets.h"
#include "toolkit/DBTreeView.h"
#include "toolkit/FrameFastFilter.h"
#include "toolkit/SumDBGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace kvo::test;
namespace dm = kvo::server::demo_members;

class BillCenter : public TReportsTest {};

TEST(BillListLinks, DatesFollowTheCalendar) {
    const auto range = [](TBillLink link, QDate today) { return TFrameBillList::LinkRange(link, today); };
    using P = std::pair<QDate, QDate>;
    // 上月 in January is December of the year before.
    EXPECT_EQ(range(TBillLink::LastMonth, QDate(2024, 1, 15)), P(QDate(2023, 12, 1), QDate(2023, 12, 31)));
    // 本周 on a Sunday: the Monday six days before to that Sunday.
    EXPECT_EQ(range(TBillLink::ThisWeek, QDate(2024, 3, 10)), P(QDate(2024, 3, 4), QDate(2024, 3, 10)));
    EXPECT_EQ(range(TBillLink::LastWeek, QDate(2024, 3, 10)), P(QDate(2024, 2, 26), QDate(2024, 3, 3)));
    // 昨天 on 1 March: the last day of February, leap year or not.
    EXPECT_EQ(range(TBillLink::Yesterday, QDate(2024, 3, 1)), P(QDate(2024, 2, 29), QDate(2024, 2, 29)));
    EXPECT_EQ(range(TBillLink::Yesterday, QDate(2023, 3, 1)), P(QDate(2023, 2, 28), QDate(2023, 2, 28)));
    EXPECT_EQ(range(TBillLink::ThisMonth, QDate(2024, 2, 10)), P(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    EXPECT_EQ(TFrameBillList::LinkFilter(TBillLink::ToDay, QDate(2024, 3, 1)),
              u"(BillDate >= '2024-03-01') and (BillDate <= '2024-03-01')"_s);
    EXPECT_EQ(TFrameBillList::LinkFilter(TBillLink::UnFinished, QDate(2024, 3, 1)), u"State <> '已完成'"_s);
}

TEST_F(BillCenter, FirstShowListsUnfinishedBillsAndTabsAreMadeOnce) {
    TFrameBillCenter centre(nullptr);
    EXPECT_EQ(centre.Page(TFrameBillCenter::TabStock), nullptr);
    centre.Open();
    auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
    ASSERT_NE(stock, nullptr);
    TClientDataSet* bills = stock->CdsResult();
    ASSERT_GE(bills->RecordCount(), 2) << "the demo's purchase and delivery not yet approved";
    for (bills->First(); !bills->Eof(); bills->Next()) {
        EXPECT_NE(Text(bills, u"State"_s), u"已完成"_s);
        EXPECT_EQ(RowColour(stock), QColor(Qt::red));
    }
    EXPECT_EQ(stock->UserFilter(), u"State <> '已完成'"_s);
    EXPECT_EQ(centre.findChild<QLabel*>(u"PanelInfo"_s)->text(), u"共 %1 条数据"_s.arg(bills->RecordCount()));

    // Opening again queries nothing; the order tab's open orders come blue on its first show.
    ClearCalls();
    centre.Open();
    EXPECT_FALSE(Calls().join(u' ').contains(u"GetStockBill"_s));
    centre.ShowTab(TFrameBillCenter::TabIndent);
    auto* orders = qobject_cast<TFrameBillIndent*>(centre.Page(TFrameBillCenter::TabIndent));
    ASSERT_NE(orders, nullptr);
    ASSERT_GE(orders->CdsResult()->RecordCount(), 2);
    for (orders->CdsResult()->First(); !orders->CdsResult()->Eof(); orders->CdsResult()->Next())
        EXPECT_EQ(RowColour(orders),
                  Text(orders->CdsResult(), u"State"_s) == u"未执行" ? QColor(Qt::blue) : QColor(Qt::red));
    // The other tabs list nothing yet, without error; a link narrows to a day.
    for (int tab : {TFrameBillCenter::TabVirtual, TFrameBillCenter::TabFinance, TFrameBillCenter::TabMember})
        centre.ShowTab(tab);
    stock->LabelToDayClick();
    const QString today = Global->RapidServerTime().date().toString(u"yyyy-MM-dd"_s);
    EXPECT_EQ(stock->UserFilter(), u"(BillDate >= '%1') and (BillDate <= '%1')"_s.arg(today));
    EXPECT_GE(bills->RecordCount(), 2);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(BillCenter, AKeywordOnACodeFindsItsBillsAndOpenOpensThemAtThatLine) {
    // A phone the demo sold wholesale: its last six digits.
    const QStringList sold =
        ServerColumn(u"SELECT o.OutSerialNo || '|' || o.UniqueCode FROM StockOut o WHERE o.CompanyCode = ? "
                     "AND o.OutBillType = '批发出库单' AND o.UniqueCode <> '' ORDER BY o.Id LIMIT 1"_s,
                     {dc::CompanyCode});
    ASSERT_EQ(sold.size(), 1);
    const QString serial = sold[0].section(u'|', 0, 0), code = sold[0].section(u'|', 1, 1);
    RecordOpenedBills(StockBillTypes, true);

    TFrameBillCenter centre(nullptr);
    centre.Open();
    auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
    ASSERT_NE(stock, nullptr);
    stock->FastFilter()->SetDefaultField(u"UniqueCode"_s);
    Child<QLineEdit>(stock->FastFilter(), "EditContent")->setText(code.right(6));
    stock->FastFilter()->Execute();
    TClientDataSet* bills = stock->CdsResult();
    ASSERT_GE(bills->RecordCount(), 2) << "bought and sold";
    ASSERT_TRUE([&] {
        for (bills->First(); !bills->Eof(); bills->Next())
            if (Text(bills, u"SerialNo"_s) == serial) return true;
        return false;
    }());
    stock->Command(rcOpen)->click();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Opened, QStringList{u"批发出库单/%1/%2"_s.arg(serial, code.right(6))});
    // The dialog changed data: the same condition again, the keywords left as typed.
    EXPECT_EQ(Child<QLineEdit>(stock->FastFilter(), "EditContent")->text(), code.right(6));
    EXPECT_TRUE(stock->UserFilter().contains(u"UniqueCode Like '%"_s + code.right(6)));

    // A date link empties the box, and then nothing is located.
    stock->LabelThisMonthClick();
    EXPECT_TRUE(Child<QLineEdit>(stock->FastFilter(), "EditContent")->text().isEmpty());
    Opened.clear();
    ASSERT_GT(bills->RecordCount(), 0);
    stock->Command(rcOpen)->click();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_TRUE(Opened[0].endsWith(u'/'));

    // A quote in the keywords is one character of the text looked for, nothing more.
    stock->FastFilter()->SetDefaultField(QString());
    Child<QLineEdit>(stock->FastFilter(), "EditContent")->setText(u"x') or (1=1"_s);
    stock->FastFilter()->Execute();
    EXPECT_EQ(bills->RecordCount(), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(BillCenter, LayoutIsKeptPerUserAndExportAsksTheRight) {
    {
        TFrameBillCenter centre(nullptr);
        centre.Open();
        auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
        EXPECT_EQ(stock->Tree()->GroupFields(), u"BillType,NodeName"_s);
        stock->Tree()->setGroupFields(u"NodeName"_s);
        stock->Grid()->MoveColumn(stock->Grid()->FindColumnByName(u"State"_s)->Index(), 0);
    }
    EXPECT_EQ(Global->RIOErpWeb()->GetPersonal(Global->LoginId(), u"GroupFields"_s, u"业务单据查询"_s),
              u"NodeName"_s);
    EXPECT_TRUE(Global->RIOErpWeb()
                    ->GetPersonal(Global->LoginId(), u"FieldsOrder"_s, u"业务单据查询"_s)
                    .startsWith(u"State,BillDate"_s));
    {
        TFrameBillCenter centre(nullptr);
        centre.Open();
        auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
        EXPECT_EQ(stock->Tree()->GroupFields(), u"NodeName"_s);
        EXPECT_EQ(stock->Grid()->Columns(0)->FieldName(), u"State"_s);
    }
    // 赵强 (his shop open) may view the bills of his shop but not export them.
    kvo::test::OpenSegShop(**Server);
    (*Server)->db().exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
        "VALUES (?, ?, '单据查询', 1)"_s,
        {dc::CompanyCode, dc::SegAssistant});
    SignInAs(dc::SegAssistant, SegPassword);
    TFrameBillCenter centre(nullptr);
    centre.Open();
    auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
    ASSERT_NE(stock, nullptr);
    EXPECT_NE(ErrorOf([&] { stock->ToolButtonExportClick(); }), u"<no error>"_s);
}

// A clerk without 查看 on 成本价 or 考核价 lists bills of several kinds: an amount the server keeps
// from him shows "*" as in the bill itself (not a blank), and so does a sum over rows holding one;
// a sum over amounts he may see is a number.
TEST_F(BillCenter, AnAmountKeptFromTheClerkShowsAStarAndSoDoesItsSum) {
    (*Server)->db().exec(
        u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
        "VALUES (?, ?, '单据查询', 1)"_s,
        {dc::CompanyCode, dc::ShopAssistant});
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameBillCenter centre(nullptr);
    centre.Open();
    auto* stock = qobject_cast<TFrameBillStock*>(centre.Page(TFrameBillCenter::TabStock));
    ASSERT_NE(stock, nullptr);
    stock->LabelThisMonthClick();
    TClientDataSet* bills = stock->CdsResult();
    TSumDBGrid* grid = stock->Grid();
    const int column = grid->FindColumnByName(u"Total"_s)->Index();
    int kept = 0, shown = 0;
    QString shownType;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QString text = grid->model()->index(row, column).data().toString();
        if (text == u"*") {
            ++kept;
        } else {
            EXPECT_FALSE(text.isEmpty()) << "row " << row;
            ++shown;
        }
    }
    for (bills->First(); !bills->Eof(); bills->Next())
        if (!bills->FieldByName(u"Total"_s)->IsNull()) shownType = Text(bills, u"BillType"_s);
    ASSERT_GT(kept, 0) << "the shop's transfers are valued at the assessment price";
    ASSERT_GT(shown, 0);
    EXPECT_EQ(grid->SumLabel(u"Total"_s)->text(), u"*"_s);
    // Only bills whose amount he may see: their sum.
    stock->Tree()->FindPosition({shownType});
    ASSERT_GT(bills->RecordCount(), 0);
    Currency sum;
    for (bills->First(); !bills->Eof(); bills->Next())
        sum += bills->FieldByName(u"Total"_s)->AsCurrency();
    EXPECT_EQ(grid->SumLabel(u"Total"_s)->text(), kvo::FormatFloat(u"###,###,###,##0.00", sum));
}

// A member bill is listed once with its own amount, whatever its lines: a bonus adjustment of
// +10.00 and +20.00 for two members shows 30.00, a deposit of 100.00 and 50.00 shows 150.00.
TEST_F(BillCenter, AMemberBillIsListedOnceWithTheBillsAmount) {
    IKvoErpWeb* erp = Global->RIOErpWeb();
    const QString id = Global->LoginId();
    const TFields head = {
        {u"NodeId"_s, dc::RootNodeId}, {u"Handler"_s, dc::Admin}, {u"State"_s, u"未审核"_s}};
    TFields bonusHead = head;
    bonusHead.emplace_back(u"BillType"_s, u"奖励金调整单"_s);
    const QString bonus = SaveBill(erp->GetBonuseAdjust(id, QString()), bonusHead,
                                   {{u"AdsBonuseAdjustDtl"_s,
                                     {{{u"MemberId"_s, dm::KnownMemberId}, {u"Bonuse"_s, u"10"_s}},
                                      {{u"MemberId"_s, dm::WalkMemberId}, {u"Bonuse"_s, u"20"_s}}}}},
                                   [&](const QVariant& d) { return erp->SetBonuseAdjust(id, d); });
    TFields depositHead = head;
    depositHead.emplace_back(u"BillType"_s, u"会员缴费单"_s);
    const QString deposit =
        SaveBill(erp->GetFundsAdjust(id, QString()), depositHead,
                 {{u"AdsFundsAdjustDtl"_s,
                   {{{u"MemberId"_s, dm::KnownMemberId}, {u"Funds"_s, u"100"_s}, {u"PayType"_s, u"现金"_s}},
                    {{u"MemberId"_s, dm::WalkMemberId}, {u"Funds"_s, u"50"_s}, {u"PayType"_s, u"现金"_s}}}}},
                 [&](const QVariant& d) { return erp->SetFundsAdjust(id, d); });
    ASSERT_FALSE(bonus.isEmpty());
    ASSERT_FALSE(deposit.isEmpty());

    TFrameBillCenter centre(nullptr);
    centre.Open();
    centre.ShowTab(TFrameBillCenter::TabMember);
    auto* members = qobject_cast<TFrameReportPage*>(centre.Page(TFrameBillCenter::TabMember));
    ASSERT_NE(members, nullptr);
    TClientDataSet* rows = members->CdsResult();
    const struct {
        QString serial;
        QString amount;
    } bills[] = {{bonus, u"30.00"_s}, {deposit, u"150.00"_s}};
    for (const auto& b : bills) {
        SCOPED_TRACE(b.serial.toStdString());
        int found = 0;
        for (rows->First(); !rows->Eof(); rows->Next())
            if (Text(rows, u"SerialNo"_s) == b.serial) {
                ++found;
                EXPECT_EQ(rows->FieldByName(u"Bonuse"_s)->AsCurrency().toString(2), b.amount);
            }
        EXPECT_EQ(found, 1);
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// A shop clerk finds his shop's transfer orders on the order tab: every unfinished order from the
// head office to his shop by the first link, and one by its number, listed under the sending shop
// with his shop as the partner; another shop's orders he does not find.
TEST_F(BillCenter, AShopClerkFindsHisShopsTransferOrdersOnTheOrderTab) {
    kvo::server::ServerDb& db = (*Server)->db();
    for (const char* module : {"单据查询", "调拨订单"})
        db.exec(u"INSERT OR REPLACE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse) "
                "VALUES (?, ?, ?, 1)"_s,
                {dc::CompanyCode, dc::ShopAssistant, QString::fromUtf8(module)});
    const auto orders = [&](const QString& condition) {
        QStringList serials;
        kvo::server::Statement st(db, u"SELECT SerialNo FROM MoveIndent WHERE CompanyCode = ? AND %1 "
                                      "ORDER BY SerialNo"_s.arg(condition));
        st.bind(dc::CompanyCode);
        while (st.next())
            serials << st.text(0);
        return serials;
    };
    const QStringList open = orders(u"ToNodeId = '%1' AND State <> '已完成'"_s.arg(dc::WalkNodeId));
    ASSERT_GE(open.size(), 2) << "the demo's orders not yet delivered";
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameBillCenter centre(nullptr);
    centre.Open();
    centre.ShowTab(TFrameBillCenter::TabIndent);
    auto* list = qobject_cast<TFrameBillIndent*>(centre.Page(TFrameBillCenter::TabIndent));
    ASSERT_NE(list, nullptr);
    const auto listed = [&] {
        QStringList serials;
        TClientDataSet* rows = list->CdsResult();
        for (rows->First(); !rows->Eof(); rows->Next())
            if (Text(rows, u"BillType"_s) == u"调拨订单") {
                serials << Text(rows, u"SerialNo"_s);
                EXPECT_EQ(Text(rows, u"NodeName"_s), dc::RootNodeName);
                EXPECT_EQ(Text(rows, u"PartnerName"_s), dc::WalkNodeName);
            }
        serials.sort();
        return serials;
    };
    EXPECT_EQ(listed(), open);
    list->InnerQueryBill(u"(SerialNo = '%1')"_s.arg(open.front()));
    EXPECT_EQ(listed(), QStringList{open.front()});
    const QStringList others = orders(u"ToNodeId <> '%1'"_s.arg(dc::WalkNodeId));
    if (!others.isEmpty()) {
        list->InnerQueryBill(u"(SerialNo = '%1')"_s.arg(others.front()));
        EXPECT_TRUE(listed().isEmpty());
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The bill lists join texts of a bill's lines into its one row (remarks, a receipt's partners and
// accounts). Walked from the lists' own declarations: every joined field, on the list and on the
// tab that shows it, holds the whole joined text of a bill of 40 lines with texts of their own.
TEST_F(BillCenter, EveryTextAListJoinsOverABillsLinesIsHeldWhole) {
    TFrameBillCenter centre(nullptr);
    centre.Open();
    TDmBill* dm = centre.DmBill();
    const std::pair<TDmBill::TBillList, int> lists[] = {
        {TDmBill::TBillList::Stock, TFrameBillCenter::TabStock},
        {TDmBill::TBillList::Virtual, TFrameBillCenter::TabVirtual},
        {TDmBill::TBillList::Indent, TFrameBillCenter::TabIndent},
        {TDmBill::TBillList::Finance, TFrameBillCenter::TabFinance},
        {TDmBill::TBillList::Member, TFrameBillCenter::TabMember}};
    int walked = 0;
    for (const auto& [list, tab] : lists) {
        centre.ShowTab(tab);
        auto* page = qobject_cast<TFrameReportPage*>(centre.Page(tab));
        ASSERT_NE(page, nullptr) << tab;
        const QStringList& joined = TDmBill::JoinedFields(list);
        if (joined.isEmpty()) continue;
        // The lines of one bill as the list's query answers them.
        TClientDataSet* rows = page->CdsResult();
        TClientDataSet lines;
        TClientDataSet* shown = list == TDmBill::TBillList::Stock     ? dm->CdsStockBill()
                                : list == TDmBill::TBillList::Virtual ? dm->CdsVirtualBill()
                                : list == TDmBill::TBillList::Finance ? dm->CdsFinanceBill()
                                                                      : dm->CdsMemberBill();
        for (TField* f : *shown->Fields())
            lines.AddField(f->DataType(), f->FieldName(), IsStringType(f->DataType()) ? 0 : f->Size());
        lines.CreateDataSet();
        QMap<QString, QStringList> texts;
        for (int i = 0; i < 40; ++i) {
            lines.Append();
            lines.FieldByName(u"SerialNo"_s)->setAsString(u"JOIN-1"_s);
            lines.FieldByName(u"BillType"_s)->setAsString(u"测试单"_s);
            if (TField* node = lines.FindField(u"NodeName"_s)) node->setAsString(u"总部"_s);
            for (const QString& name : joined) {
                texts[name] << u"%1第%2行%3"_s.arg(name).arg(i).arg(QString(50, u'字'));
                lines.FieldByName(name)->setAsString(texts[name].last());
            }
            lines.Post();
        }
        dm->Fold(list, &lines);
        ASSERT_EQ(shown->RecordCount(), 1);
        for (const QString& name : joined) {
            SCOPED_TRACE((name + u" of tab "_s + QString::number(tab)).toStdString());
            const QString whole = texts[name].join(u"; "_s);
            ASSERT_GT(whole.size(), 2000);
            EXPECT_EQ(shown->FieldByName(name)->AsString(), whole);
            // The tab copies it into its own rows.
            rows->Append();
            EXPECT_NO_THROW(rows->FieldByName(name)->setAsString(whole));
            EXPECT_EQ(rows->FieldByName(name)->AsString(), whole);
            rows->Cancel();
            ++walked;
        }
    }
    EXPECT_EQ(walked, 6) << "the remarks of four lists, a receipt's partners and accounts";
}

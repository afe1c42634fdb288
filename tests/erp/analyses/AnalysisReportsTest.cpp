// The order and member stored-value reports against the stand-in server: order lines with their
// own amount and state, unapproved orders left out and the report's own export refusal; the
// stored value before, inside and after a range with the running balance per member.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/DmErpPermission.h"
#include "erp/analyses/DmFundsHistory.h"
#include "erp/analyses/DmIndentReport.h"
#include "erp/analyses/FrameFundsHistoryCenter.h"
#include "erp/analyses/FrameFundsHistoryDetail.h"
#include "erp/analyses/FrameFundsHistorySum.h"
#include "erp/analyses/FrameIndentReportCenter.h"
#include "erp/analyses/FrameIndentReportDetail.h"
#include "platform/data/ClientDataSet.h"

#include <QTabWidget>
#include <QToolButton>

using namespace kvo::test;

// Each test seeds orders or stored-value movements through the helpers below, opens the frames or
// their data modules on them and compares whole rows as text. The helpers take amounts as decimal
// text and store the raw value of the Currency type, so the text must be a valid number.
class AnalysisReports : public TReportsTest {
protected:
    kvo::server::ServerOptions Options() const override { return demoServerOptions(); }
    static QString At(const QDate& Day) { return Day.toString(u"yyyy-MM-dd 00:00:00.000"_s); }
    QDate Today() const { return Global->RapidServerTime().date(); }

    // An order of one line: quantity at the price, delivered so far, in the state.
    void Order(const QString& Serial, const QString& State, int Quantity, int Delivered,
               const QString& Price) {
        // The order needs a depot of its own shop; the first one found will do, but there must be
        // one.
        const QString depot =
            ServerColumn(u"SELECT DepotId FROM Depot WHERE NodeId = ? LIMIT 1"_s, {dc::RootNodeId})[0];
        (*Server)->db().exec(
            u"INSERT INTO B2BIndent (CompanyCode, SerialNo, BillType, BillDate, NodeId, DepotId, "
            "PartnerId, Total, Handler, State) VALUES ('10000', ?, '采购订单', ?, ?, ?, ?, 0, "
            "'张三', ?)"_s,
            {Serial, At(Today()), dc::RootNodeId, depot, Vendor, State});
        (*Server)->db().exec(
            u"INSERT INTO B2BIndentDtl (CompanyCode, SerialNo, ProductId, Quantity, "
            "ExecuteQuantity, Price) VALUES ('10000', ?, ?, ?, ?, ?)"_s,
            {Serial, PartId, Quantity, Delivered, qlonglong(Currency::fromString(Price)->raw())});
    }
    // Adds a member and returns the new id for use with Funds. The name ends in the last four
    // digits of the mobile number: 17700001111 becomes 会员1111, which a filter further down relies
    // on.
    QString MemberId(const QString& Mobile) {
        const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        (*Server)->db().exec(
            u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, "
            "RegisterDate) VALUES ('10000', ?, ?, ?, ?, ?)"_s,
            {id, Mobile, u"会员"_s + Mobile.right(4), dc::RootNodeId, At(Today().addDays(-90))});
        return id;
    }
    // Adds one movement with a signed amount: positive raises the balance, negative lowers it. The
    // bill type is always a deposit, so a test that needs another type has to change the row
    // afterwards.
    void Funds(const QString& Member, const QDate& Day, const QString& Serial, const QString& Amount) {
        (*Server)->db().exec(
            u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, "
            "NodeId, Funds) VALUES ('10000', ?, '会员充值单', ?, ?, ?, ?)"_s,
            {Member, Serial, At(Day), dc::RootNodeId, qlonglong(Currency::fromString(Amount)->raw())});
    }
    // Joins fields of the current row with bars. Only money fields get two decimals, and empty
    // text when null; other fields, such as quantities and names, appear as their plain text.
    static QString Row(TClientDataSet* Rows, const QStringList& Fields) {
        QStringList out;
        for (const QString& f : Fields) {
            const TField* field = Rows->FieldByName(f);
            out << (field->DataType() == ftBCD || field->DataType() == ftCurrency
                        ? (field->IsNull() ? QString() : field->AsCurrency().toString(2))
                        : field->AsString());
        }
        return out.join(u'|');
    }
};

// Every condition the stored-value report's dialog offers is one the server answers: on the goods,
// a till bill's savings are its lines' shares, deposits (no goods) are left out.
TEST_F(AnalysisReports, StoredValueAnswersEveryConditionItsDialogOffers) {
    const QDate day = Today();
    const QString member = MemberId(u"17700004444"_s);
    // A deposit has no goods lines, so it must disappear as soon as a condition on the goods is
    // set.
    Funds(member, day, u"CZ-7"_s, u"300"_s);
    (*Server)->db().exec(
        u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, Total, Handler, "
        "State, MemberId) VALUES ('10000', 'LSCK-CZ-1', '零售出库单', ?, ?, 800000, '张三', '已完成', ?)"_s,
        {At(day), dc::RootNodeId, member});
    (*Server)->db().exec(
        u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, "
        "UniqueCode) VALUES ('10000', 'LSCK-CZ-1', ?, ?, 2, 400000, '')"_s,
        {PartId, ServerColumn(u"SELECT DepotId FROM Depot WHERE NodeId = ? LIMIT 1"_s, {dc::RootNodeId})[0]});
    // The payment from the stored value shares the serial number of the till bill, 2 pieces at 40
    // making 80. Funds books it as a deposit, so the update after it sets the right bill type.
    Funds(member, day, u"LSCK-CZ-1"_s, u"-80"_s);
    (*Server)->db().exec(u"UPDATE MemberFunds SET BillType = '零售出库单' WHERE SerialNo = 'LSCK-CZ-1'"_s);
    TFrameFundsHistoryCenter centre(nullptr);
    // A single arg call fills every %1, so both ends of the range become today. The mobile number
    // keeps other members out of the counts.
    const QString range = u"(BillDate >= '%1') and (BillDate <= '%1') and (Mobile = '17700004444')"_s.arg(
        day.toString(u"yyyy-MM-dd"_s));
    // The list is taken from the frame's own specification, so a condition added to the dialog
    // later is tested without touching this loop. The frame itself is never opened.
    for (const TFieldSpec& f : centre.Spec().FilterFields) {
        const QString field = QString::fromUtf16(f.Name);
        // The date is already part of every range above.
        if (field == u"BillDate") continue;
        SCOPED_TRACE(field.toStdString());
        // A fresh data module for each condition, so no rows of the previous one can satisfy the
        // checks.
        TDmFundsHistory dm(nullptr);
        // arg applies only to the literal after the plus sign, and the lone % in the pattern is no
        // placeholder. The pattern matches any text, so the condition should narrow nothing except
        // through the goods it refers to.
        ASSERT_EQ(ErrorOf([&] { dm.Open(range + u" and (%1 Like '%')"_s.arg(field)); }), u"<no error>"_s);
        // For goods conditions only the till bill is left. Its single line takes the full share of
        // the payment, hence -80.00.
        if (field.startsWith(u"Product") || field == u"ShopProductName") {
            ASSERT_EQ(dm.CdsDetail()->RecordCount(), 1);
            EXPECT_EQ(Row(dm.CdsDetail(), {u"SerialNo"_s, u"Funds"_s}), u"LSCK-CZ-1|-80.00"_s);
        }
    }
}

// The four orders differ in stored state and delivered quantity, to separate what the report reads
// from what it works out per line.
TEST_F(AnalysisReports, OrderLinesCarryTheirOwnAmountAndStateAndUnapprovedOrdersAreLeftOut) {
    // Stored as not executed although all 5 pieces have arrived, so the report has to work out the
    // finished state by itself.
    Order(u"DD-1"_s, u"未执行"_s, 5, 5, u"12.50"_s);
    // 3 of 5 delivered: the line stays open.
    Order(u"DD-2"_s, u"未执行"_s, 5, 3, u"12.50"_s);
    Order(u"DD-3"_s, u"已完成"_s, 5, 6, u"10"_s); // delivered beyond the order
    Order(u"DD-4"_s, u"未审核"_s, 5, 0, u"10"_s);

    TFrameIndentReportCenter centre(nullptr);
    // The enabled shops are passed in before the query; the dataset belongs to the centre.
    centre.NodeSelected([&] {
        auto rows = new TClientDataSet(&centre);
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }());
    centre.InnerQuery(LastDays(0));
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* detail = qobject_cast<TFrameIndentReportDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr); // the first tab: the detail at once
    TClientDataSet* rows = detail->CdsResult();
    // The whole map is compared, so an additional order fails the test as surely as a missing one.
    std::map<QString, QString> lines;
    for (rows->First(); !rows->Eof(); rows->Next())
        lines[rows->FieldByName(u"SerialNo"_s)->AsString()] =
            Row(rows, {u"Quantity"_s, u"ExecuteQuantity"_s, u"Total"_s, u"State"_s});
    // The order heads hold a total of 0, so 62.50 is 5 × 12.50 from the line. DD-3 is charged for
    // the 5 ordered, not for the 6 delivered, and DD-4 does not appear.
    EXPECT_EQ(lines, (std::map<QString, QString>{{u"DD-1"_s, u"5|5|62.50|已完成"_s},
                                                 {u"DD-2"_s, u"5|3|62.50|未执行"_s},
                                                 {u"DD-3"_s, u"5|6|50.00|已完成"_s}}));
    rows->Locate(u"SerialNo"_s, u"DD-2"_s);
    // An open line is blue and a finished one black. DD-1 is black by its derived state, since its
    // stored state is the same as that of DD-2.
    EXPECT_EQ(RowColour(detail), QColor(Qt::blue));
    rows->Locate(u"SerialNo"_s, u"DD-1"_s);
    EXPECT_EQ(RowColour(detail), QColor(Qt::black));

    // The statistics and the pivot work right after the query.
    centre.ShowTab(u"TabSheetTwoDim"_s);
    centre.ShowTab(u"TabSheetCusom"_s);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    // A shop assistant without the export right is refused in the report's own words.
    SignInAs(dc::ShopAssistant, ShopPassword);
    (*Server)->db().exec(u"DELETE FROM ErpPermission WHERE EmployeeName = ? AND ModuleName = '订单报表'"_s,
                         {dc::ShopAssistant});
    (*Server)->db().exec(
        u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
        "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES ('10000', ?, '订单报表', "
        "1, 0, 0, 0, 0, 0, 0)"_s,
        {dc::ShopAssistant});
    // The permission row was replaced after the first sign-in, so the assistant signs in again to
    // work with the new rights: browsing allowed, export not.
    SignInAs(dc::ShopAssistant, ShopPassword);
    TFrameIndentReportDetail page(nullptr);
    TDmIndentReport dm(nullptr);
    // Opening the data succeeds with the right to browse, so the refusal below concerns the export
    // alone.
    dm.Open(LastDays(0));
    page.SetDmIndentReport(&dm);
    EXPECT_EQ(ErrorOf([&] { page.ToolButtonExportClick(); }), u"没有导出订单报表的权限"_s);
}

// Three members cover the cases: movements on both sides of the range start, a movement of zero
// without an earlier balance, and a balance without movements.
TEST_F(AnalysisReports, StoredValueRunsFromTheBalanceBeforeTheRangeThroughEveryMovement) {
    // Both ends belong to the range: CZ-4 falls on the first day and is counted.
    const QDate from = Today().addDays(-10), to = Today();
    const QString a = MemberId(u"17700001111"_s), b = MemberId(u"17700002222"_s),
                  c = MemberId(u"17700003333"_s);
    // Booked before the range, so it shows only as the starting balance of 100.
    Funds(a, from.addDays(-5), u"CZ-1"_s, u"100"_s);
    Funds(a, from.addDays(1), u"CZ-2"_s, u"50"_s);
    Funds(a, from.addDays(2), u"CZ-3"_s, u"-30"_s);
    Funds(b, from, u"CZ-4"_s, u"0"_s);              // nothing added counts as a decrease
    Funds(c, from.addDays(-1), u"CZ-5"_s, u"20"_s); // a balance and no movement
    Funds(a, to.addDays(1), u"CZ-6"_s, u"999"_s);   // after the range

    TFrameFundsHistoryCenter centre(nullptr);
    centre.InnerQuery(u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(from.toString(u"yyyy-MM-dd"_s),
                                                                         to.toString(u"yyyy-MM-dd"_s)));
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto* sum = qobject_cast<TFrameFundsHistorySum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    std::map<QString, QString> members;
    const QStringList figures = {u"StartFunds"_s, u"IncFunds"_s, u"DecFunds"_s, u"EndFunds"_s};
    // Only the mobile numbers starting with 177 are compared, which leaves out members that this
    // test did not create.
    for (sum->CdsResult()->First(); !sum->CdsResult()->Eof(); sum->CdsResult()->Next())
        if (sum->CdsResult()->FieldByName(u"Mobile"_s)->AsString().startsWith(u"177"_s))
            members[sum->CdsResult()->FieldByName(u"Mobile"_s)->AsString()] = Row(sum->CdsResult(), figures);
    // The first member runs 100 + 50 - 30 = 120, without the later 999. For the second the start
    // is empty, as there is no earlier movement, while the zero movement gives 0.00 as a decrease.
    // The third has no movement, so both middle figures are empty and the balance stays at 20.
    EXPECT_EQ(members, (std::map<QString, QString>{{u"17700001111"_s, u"100.00|50.00|30.00|120.00"_s},
                                                   {u"17700002222"_s, u"||0.00|0.00"_s},
                                                   {u"17700003333"_s, u"20.00|||20.00"_s}}));

    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameFundsHistoryDetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    // A list this time, since the order of the rows is part of what is checked: the running
    // balance makes sense only in sequence.
    QStringList shown;
    TClientDataSet* rows = detail->CdsResult();
    for (rows->First(); !rows->Eof(); rows->Next())
        if (rows->FieldByName(u"Mobile"_s)->AsString().startsWith(u"177"_s))
            shown << Row(
                rows, {u"Mobile"_s, u"SerialNo"_s, u"IncFunds"_s, u"DecFunds"_s, u"EndFunds"_s, u"Note"_s});
    // The opening row carries no serial number; its note names the day before the range.
    const QString opening = from.addDays(-1).toString(u"yyyy-MM-dd"_s) + u" 结余"_s;
    // Each member starts with an opening row, followed by the movements with the balance after
    // each: 100, then 150, then 120. The second member gets an opening row of 0.00 even though the
    // summary leaves that start empty.
    EXPECT_EQ(shown, (QStringList{u"17700001111||||100.00|"_s + opening, u"17700001111|CZ-2|50.00||150.00|"_s,
                                  u"17700001111|CZ-3||30.00|120.00|"_s, u"17700002222||||0.00|"_s + opening,
                                  u"17700002222|CZ-4||0.00|0.00|"_s, u"17700003333||||20.00|"_s + opening}));
    // The mobile number alone matches several rows; the first of them is the opening row, which
    // has its own colour.
    rows->Locate(u"Mobile"_s, u"17700001111"_s);
    EXPECT_EQ(RowColour(detail), QColor(0xFF, 0x80, 0x00));
    // An ordinary movement, to show that the colour is kept for opening rows.
    rows->Locate(u"SerialNo"_s, u"CZ-2"_s);
    EXPECT_EQ(RowColour(detail), QColor(Qt::black));

    // A condition on the member keeps its case and its value.
    TDmFundsHistory dm(nullptr);
    // An end date alone is not enough: without a start there is no day up to which the earlier
    // balance could be added up.
    EXPECT_EQ(ErrorOf([&] { dm.Open(u"(BillDate <= '2020-01-01')"_s); }), u"查询条件欠缺开始日期"_s);
    dm.Open(u"(BillDate >= '%1') and (BillDate <= '%2') and (MemberName = '会员1111')"_s.arg(
        from.toString(u"yyyy-MM-dd"_s), to.toString(u"yyyy-MM-dd"_s)));
    // The data module keeps the parts separate: the movements CZ-2 and CZ-3 here, the balance
    // before the range in CdsPrior. The detail page shows them as three rows.
    EXPECT_EQ(dm.CdsDetail()->RecordCount(), 2);
    EXPECT_EQ(dm.CdsPrior()->RecordCount(), 1);
}

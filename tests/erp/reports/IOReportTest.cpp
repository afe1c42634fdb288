// The in/out/stock report against the stand-in server: the opening stock up to the day before,
// the movements by kind of bill with out-lines negated, the closing stock, goods in transit apart
// and drawn blue, empty kinds hidden, cost amounts by right, and the pivot kept between visits.

#include "tests/erp/reports/ReportsFixture.h"

#include "core/KvoErpWeb.h"
#include "erp/reports/DmIO.h"
#include "erp/reports/FrameIOCenter.h"
#include "erp/reports/FrameIODetail.h"
#include "erp/reports/FrameIOSum.h"
#include "tests/support/Widgets.h"
#include "toolkit/Column.h"
#include "toolkit/FrameTwoDimData.h"
#include "toolkit/SumDBGrid.h"

#include <QComboBox>
#include <QHash>

using namespace kvo::test;

// Writes bills of known size, runs the stock report over them and checks each page against
// hand-worked figures. Bills are saved and approved first, then a centre is queried, and its
// summary, detail and pivot pages are read from that one answer. Two tests narrow the query to a
// single depot and part, so their exact sums do not mix with the demo's own bills, while the other
// two use the demo's month of history. Positions matter throughout: a row is located first, and
// the reads, the row colour and the open button then work on the data set's current row.
class IOReport : public TReportsTest {
protected:
    // An approved in/out bill of the part into or out of the depot on the day.
    QString Bill(const QString& Type, const QString& Depot, const QString& DepotName, int Quantity,
                 QDate Day) {
        // Opened with an empty number, the module starts a new bill. The price is fixed at 10, so
        // amounts follow from the quantity: a receipt of 5 is worth 50.
        TDmInOut dm(Global.get());
        dm.Open(Type, QString());
        TClientDataSet* head = dm.CdsInOut();
        head->Append();
        head->FieldByName(u"PartnerId"_s)->setAsString(Vendor);
        head->FieldByName(u"PartnerName"_s)->setAsString(u"拣选测试供货商"_s);
        head->FieldByName(u"DepotId"_s)->setAsString(Depot);
        head->FieldByName(u"DepotName"_s)->setAsString(DepotName);
        head->FieldByName(u"BillDate"_s)->setAsDate(Day);
        TClientDataSet* dtl = dm.CdsInOutDtl();
        dtl->Append();
        dtl->FieldByName(u"ProductCode"_s)->setAsString(Part);
        dtl->FieldByName(u"Quantity"_s)->setAsInteger(Quantity);
        dtl->FieldByName(u"Price"_s)->setAsString(u"10"_s);
        dtl->Post();
        // The bill must be saved before it is approved: ApproveInOut takes no number and works on
        // the bill this module holds. The returned number lets a test find the bill's lines later.
        const QString serial = dm.SetInOut(false);
        dm.ApproveInOut();
        return serial;
    }
    QString Range(QDate From, QDate To) const {
        // Both ends are included, so the same day given twice reports that one day. Both dates are
        // always written, because TDmIO refuses a condition lacking either.
        return u"(BillDate >= '%1') and (BillDate <= '%2')"_s.arg(From.toString(u"yyyy-MM-dd"_s),
                                                                  To.toString(u"yyyy-MM-dd"_s));
    }
    // An approved cost-price adjustment of what a receipt left in stock; its number.
    QString AdjustCost(const QString& Receipt, const QString& NewPrice) {
        // The adjustment refers to a stock record, not to the receipt, so the record is looked up
        // by the receipt's number. Its first row is enough because Bill writes a single line.
        TClientDataSet records;
        records.setData(UnpackVariant(Global->RIOErpWeb()->GetInStock(
                                          Global->LoginId(), u"InSerialNo = '%1'"_s.arg(Receipt), QString()))
                            .toByteArray());
        // An empty number brings back an empty packet that supplies the fields, including the
        // nested line set used below.
        auto bill = std::make_unique<TClientDataSet>();
        bill->setData(
            UnpackVariant(Global->RIOErpWeb()->GetAlterCost(Global->LoginId(), QString())).toByteArray());
        bill->Append();
        bill->FieldByName(u"BillType"_s)->setAsString(u"成本价调整单"_s);
        bill->FieldByName(u"NodeId"_s)->setAsString(dc::RootNodeId);
        bill->FieldByName(u"Handler"_s)->setAsString(dc::Admin);
        bill->FieldByName(u"State"_s)->setAsString(u"未审核"_s);
        bill->FieldByName(u"BillDate"_s)->setAsDate(Global->RapidServerTime().date());
        // The line is posted into the nested set before the head is posted, so the delta sent to
        // the server carries both.
        auto* dtl = static_cast<TDataSetField*>(bill->FieldByName(u"AdsAlterCostDtl"_s))->NestedDataSet();
        dtl->Append();
        dtl->FieldByName(u"InStockId"_s)->setAsInteger(records.FieldByName(u"Id"_s)->AsInteger());
        dtl->FieldByName(u"ProductId"_s)->setAsString(records.FieldByName(u"ProductId"_s)->AsString());
        dtl->FieldByName(u"NewPrice"_s)->setAsString(NewPrice);
        dtl->Post();
        bill->Post();
        // The number exists only once the server has saved the bill, and approval needs it.
        const QString serial =
            Global->RIOErpWeb()->SetAlterCost(Global->LoginId(), PackVariant(bill->Delta()));
        Global->RIOErpWeb()->ApproveAlterCost(Global->LoginId(), serial);
        return serial;
    }
    static bool LocateRow(TClientDataSet* ds, const QString& field, const QString& value) {
        // On success the cursor stays on the match, which the callers rely on for their next
        // reads. On failure it has run to the end.
        for (ds->First(); !ds->Eof(); ds->Next())
            if (ds->FieldByName(field)->AsString() == value) return true;
        return false;
    }
};

TEST_F(IOReport, OpeningPlusMovementsGiveTheClosingStockAndEmptyKindsHide) {
    const QDate today = Global->RapidServerTime().date();
    // Yesterday 5 came in; today 10 came in and 3 went back to the vendor.
    Bill(u"采购入库单"_s, FaultyDepotId, u"保修坏品仓"_s, 5, today.addDays(-1));
    Bill(u"采购入库单"_s, FaultyDepotId, u"保修坏品仓"_s, 10, today);
    const QString back = Bill(u"采购退货出库单"_s, FaultyDepotId, u"保修坏品仓"_s, 3, today);

    TFrameIOCenter centre(nullptr);
    // InnerQuery takes the condition directly, so no dialog has to be answered.
    centre.InnerQuery(Range(today, today) +
                      u" and (DepotName = '保修坏品仓') and (ProductCode = '%1')"_s.arg(Part));
    auto* sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* r = sum->CdsResult();
    // One depot and one part give one row, so the reads below need no positioning.
    ASSERT_EQ(r->RecordCount(), 1);
    // Quantities: 5 + 10 - 3 = 12. Amounts at price 10: 50 + 100 - 30 = 120. The return stands as
    // a positive 3 in its own column here, though its detail line carries -3.
    EXPECT_EQ(r->FieldByName(u"StartQuantity"_s)->AsInteger(), 5);
    EXPECT_EQ(r->FieldByName(u"PurchaseQuantity"_s)->AsInteger(), 10);
    EXPECT_EQ(r->FieldByName(u"PurchaseRtnQuantity"_s)->AsInteger(), 3);
    EXPECT_EQ(r->FieldByName(u"EndQuantity"_s)->AsInteger(), 12);
    EXPECT_EQ(r->FieldByName(u"StartTotal"_s)->AsCurrency(), Currency::fromInt(50));
    EXPECT_EQ(r->FieldByName(u"EndTotal"_s)->AsCurrency(), Currency::fromInt(120));
    // This is the format for a user who may see costs; the last test expects "*" in its place.
    EXPECT_EQ(r->FieldByName(u"StartTotal"_s)->DisplayFormat(), u"###,###,###,##0.00"_s);
    TSumDBGrid* grid = sum->Grid();
    for (const char16_t* shown : {u"StartQuantity", u"PurchaseQuantity", u"PurchaseRtnTotal", u"EndTotal"})
        EXPECT_TRUE(grid->FindColumnByName(QString::fromUtf16(shown))->Visible())
            << QString::fromUtf16(shown).toStdString();
    // None of these kinds has a movement in the queried day, so their columns would only be blank.
    for (const char16_t* hidden :
         {u"BatchQuantity", u"RetailTotal", u"AlterCostTotal", u"OnWayQuantity", u"MoveInQuantity"})
        EXPECT_FALSE(grid->FindColumnByName(QString::fromUtf16(hidden))->Visible())
            << QString::fromUtf16(hidden).toStdString();

    // The range's lines only: the purchase and the return, the latter negated and fuchsia.
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameIODetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    TClientDataSet* lines = detail->CdsResult();
    // Yesterday's receipt went into the opening figure and gives no line, which leaves two of the
    // three bills.
    EXPECT_EQ(lines->RecordCount(), 2);
    // Puts the cursor on the return; the amounts, the colour and the bill opened below all come
    // from this row.
    ASSERT_TRUE(LocateRow(lines, u"SerialNo"_s, back));
    EXPECT_EQ(lines->FieldByName(u"Quantity"_s)->AsInteger(), -3);
    EXPECT_EQ(lines->FieldByName(u"FirstInTotal"_s)->AsCurrency(), Currency::fromInt(-30));
    EXPECT_EQ(RowColour(detail), QColor(Qt::magenta));
    // The recorder has to be registered before the click. It notes type, number and code, and the
    // code is empty here, hence the trailing slash.
    RecordOpenedBills({u"采购退货出库单"_s});
    detail->ToolButtonOpenClick();
    EXPECT_EQ(Opened, QStringList{u"采购退货出库单/"_s + back + u'/'});

    // From yesterday on, yesterday's receipt is a movement, not the opening.
    centre.InnerQuery(Range(today.addDays(-1), today) +
                      u" and (DepotName = '保修坏品仓') and (ProductCode = '%1')"_s.arg(Part));
    // The page is asked for again after the new query instead of reusing the earlier pointer.
    sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    // Nothing lies before yesterday, and the opening is then null, not a stored 0. The purchases
    // are 5 + 10 = 15, and 15 - 3 gives the same closing 12 as before.
    EXPECT_TRUE(sum->CdsResult()->FieldByName(u"StartQuantity"_s)->IsNull());
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"PurchaseQuantity"_s)->AsInteger(), 15);
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"EndQuantity"_s)->AsInteger(), 12);

    // The module checks its dates itself.
    TDmIO dm(Global.get());
    // Each condition lacks one end of the range, and the message has to name the missing one.
    EXPECT_EQ(ErrorOf([&] { dm.Open(u"(NodeId = 'x') and (BillDate <= '2026-01-01')"_s); }),
              u"查询条件欠缺开始日期"_s);
    EXPECT_EQ(ErrorOf([&] { dm.Open(u"(BillDate >= '2026-01-01')"_s); }), u"查询条件欠缺结束日期"_s);
}

TEST_F(IOReport, ACostAdjustmentChangesTheClosingAmountsThroughItsOwnColumnAndNoQuantity) {
    const QDate today = Global->RapidServerTime().date();
    // Yesterday 5 came in at 10; today 10 more at 10, and the cost of yesterday's 5 rose to 12.
    const QString earlier = Bill(u"采购入库单"_s, FaultyDepotId, u"保修坏品仓"_s, 5, today.addDays(-1));
    Bill(u"采购入库单"_s, FaultyDepotId, u"保修坏品仓"_s, 10, today);
    // The adjustment is dated with the server's today, so it falls inside the first range queried
    // and before the second.
    const QString adjustment = AdjustCost(earlier, u"12"_s);
    // Starts with "and" because it is appended to Range in both queries.
    const QString conditions = u" and (DepotName = '保修坏品仓') and (ProductCode = '%1')"_s.arg(Part);

    TFrameIOCenter centre(nullptr);
    centre.InnerQuery(Range(today, today) + conditions);
    auto* sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* r = sum->CdsResult();
    ASSERT_EQ(r->RecordCount(), 1);
    // The opening keeps the cost it had; the change is the adjustment's own, dated on its bill.
    EXPECT_EQ(r->FieldByName(u"StartQuantity"_s)->AsInteger(), 5);
    EXPECT_EQ(r->FieldByName(u"StartTotal"_s)->AsCurrency(), Currency::fromInt(50));
    EXPECT_EQ(r->FieldByName(u"PurchaseTotal"_s)->AsCurrency(), Currency::fromInt(100));
    // 5 pieces times (12 - 10) gives 10. The closing amount is 50 + 100 + 10 = 160, while the
    // quantity stays at 5 + 10 = 15.
    EXPECT_EQ(r->FieldByName(u"AlterCostTotal"_s)->AsCurrency(), Currency::fromInt(10));
    EXPECT_EQ(r->FieldByName(u"EndQuantity"_s)->AsInteger(), 15);
    EXPECT_EQ(r->FieldByName(u"EndTotal"_s)->AsCurrency(), Currency::fromInt(160));
    EXPECT_TRUE(sum->Grid()->FindColumnByName(u"AlterCostTotal"_s)->Visible());
    EXPECT_EQ(r->FieldByName(u"AlterCostTotal"_s)->DisplayLabel(), u"成本调整|成本差额"_s);

    // Its lines: what was on hand left at the old cost and came back at the new, no quantity.
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameIODetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    // Each line is written as quantity@amount: -5@-50 takes the five out at 10 and 5@60 brings
    // them back at 12. The quantities cancel and the amounts leave the 10 seen in the summary.
    QStringList lines;
    for (TClientDataSet* d = detail->CdsResult(); !d->Eof(); d->Next())
        if (d->FieldByName(u"SerialNo"_s)->AsString() == adjustment)
            lines << d->FieldByName(u"Quantity"_s)->AsString() + u'@' +
                         d->FieldByName(u"FirstInTotal"_s)->AsString();
    // Sorted so that the comparison does not depend on the order in which the lines arrive.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{u"-5@-50"_s, u"5@60"_s}));

    // From tomorrow on it is part of the opening stock.
    centre.InnerQuery(Range(today.addDays(1), today.addDays(1)) + conditions);
    sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    r = sum->CdsResult();
    // Tomorrow has no movements, yet the row is still listed because it has an opening stock.
    // Opening and closing are therefore equal, and the adjustment's column hides again.
    ASSERT_EQ(r->RecordCount(), 1);
    EXPECT_EQ(r->FieldByName(u"StartQuantity"_s)->AsInteger(), 15);
    EXPECT_EQ(r->FieldByName(u"StartTotal"_s)->AsCurrency(), Currency::fromInt(160));
    EXPECT_EQ(r->FieldByName(u"EndTotal"_s)->AsCurrency(), Currency::fromInt(160));
    EXPECT_FALSE(sum->Grid()->FindColumnByName(u"AlterCostTotal"_s)->Visible());
}

TEST_F(IOReport, GoodsInTransitStandApartAndThePivotKeepsItsChoice) {
    const QDate today = Global->RapidServerTime().date();
    TFrameIOCenter centre(nullptr);
    // All enabled shops are picked, so the receiving shop's rows are included. The row set gets
    // the centre as its parent and is not freed here.
    centre.NodeSelected([&] {
        auto rows = new TClientDataSet(&centre);
        rows->setData(UnpackVariant(Global->RIOErpWeb()->GetAddressBook(Global->LoginId(), u"下属门店"_s,
                                                                        u"State = '启用'"_s, QString()))
                          .toByteArray());
        return rows;
    }());
    // Thirty days reach back over the whole demo history that the fixture asks the server for.
    centre.InnerQuery(Range(today.addDays(-30), today));
    auto* sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    TClientDataSet* r = sum->CdsResult();
    // The demo's unconfirmed transfers: rows of the receiving shop in the depot "在途".
    ASSERT_TRUE(LocateRow(r, u"DepotName"_s, u"在途"_s));
    EXPECT_EQ(r->FieldByName(u"NodeName"_s)->AsString(), dc::WalkNodeName);
    EXPECT_GT(r->FieldByName(u"OnWayQuantity"_s)->AsInteger(), 0);
    EXPECT_EQ(r->FieldByName(u"EndQuantity"_s)->AsInteger(), 0); // not part of the closing stock
    EXPECT_EQ(RowColour(sum), QColor(Qt::blue));
    EXPECT_TRUE(sum->Grid()->FindColumnByName(u"OnWayQuantity"_s)->Visible());
    EXPECT_TRUE(sum->Grid()->FindColumnByName(u"MoveOutQuantity"_s)->Visible());
    // Up to today, every depot's closing stock is what its records hold now.
    TClientDataSet now;
    // The server sums what remains per shop, depot and product; the sum is read under the plain
    // field name.
    now.setData(UnpackVariant(Global->RIOErpWeb()->GetInStock(
                                  Global->LoginId(), u"(InRemainQuantity > 0)"_s,
                                  u"NodeName;DepotName;ShopProductName;Sum(InRemainQuantity)"_s))
                    .toByteArray());
    QHash<QString, int> held;
    for (now.First(); !now.Eof(); now.Next())
        held[now.FieldByName(u"NodeName"_s)->AsString() + u'|' + now.FieldByName(u"DepotName"_s)->AsString() +
             u'|' + now.FieldByName(u"ShopProductName"_s)->AsString()] =
            now.FieldByName(u"InRemainQuantity"_s)->AsInteger();
    int compared = 0;
    for (r->First(); !r->Eof(); r->Next()) {
        // Goods in transit lie in no real depot and have no held stock to compare with.
        if (r->FieldByName(u"DepotName"_s)->AsString() == u"在途"_s) continue;
        const QString key = r->FieldByName(u"NodeName"_s)->AsString() + u'|' +
                            r->FieldByName(u"DepotName"_s)->AsString() + u'|' +
                            r->FieldByName(u"ShopProductName"_s)->AsString();
        // A key without stock yields 0 from the hash, so a product that came in and went out again
        // must close at 0.
        ASSERT_EQ(r->FieldByName(u"EndQuantity"_s)->AsInteger(), held.value(key)) << key.toStdString();
        ++compared;
    }
    // The loop sees only rows the report has. This count catches stock the report left out; it may
    // be larger because rows closing at 0 are counted too.
    EXPECT_GE(compared, held.size());

    // A depot condition keeps transfers out (they lie in "在途"), and names them when it says so.
    centre.InnerQuery(Range(today.addDays(-30), today) + u" and (DepotName = '在途')"_s);
    centre.ShowTab(u"TabSheetDetail"_s);
    auto* detail = qobject_cast<TFrameIODetail*>(centre.Page(u"TabSheetDetail"_s));
    ASSERT_NE(detail, nullptr);
    // Without a line the loop below would pass while checking nothing.
    ASSERT_GT(detail->CdsResult()->RecordCount(), 0);
    for (TClientDataSet* d = detail->CdsResult(); !d->Eof(); d->Next()) {
        ASSERT_EQ(d->FieldByName(u"DepotName"_s)->AsString(), u"在途"_s);
        ASSERT_EQ(d->FieldByName(u"BillType"_s)->AsString(), u"外部调拨单"_s);
        // The receiving shop's line names the sending node as its partner.
        ASSERT_EQ(d->FieldByName(u"PartnerName"_s)->AsString(), dc::RootNodeName);
    }
    // The loop ended behind the last row, and the colour is taken from the current one.
    detail->CdsResult()->First();
    EXPECT_EQ(RowColour(detail), QColor(Qt::blue));

    // The pivot is made once per query; a later visit keeps the user's choice.
    centre.ShowTab(u"TabSheetTwoDim"_s);
    auto* pivot = qobject_cast<TFrameTwoDimData*>(centre.Page(u"TabSheetTwoDim"_s));
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->ColFieldName(), u"PartnerName"_s);
    // A choice different from the initial one shows whether the return visit recalculates from the
    // defaults. No query may come between, since the pivot is made anew for each.
    pivot->setColFieldName(u"NodeName"_s);
    pivot->Calculate();
    centre.ShowTab(u"TabSheetSum"_s);
    centre.ShowTab(u"TabSheetTwoDim"_s);
    // The same object must come back, not merely an equal one.
    EXPECT_EQ(centre.Page(u"TabSheetTwoDim"_s), pivot);
    EXPECT_EQ(pivot->ColFieldName(), u"NodeName"_s);
    EXPECT_EQ(Child<QComboBox>(pivot, "ComboBoxValue")->count(), 2);
}

TEST_F(IOReport, AUserWithoutCostRightSeesNoAmounts) {
    // Signing in replaces Global, so it comes before anything that uses the login.
    SignInAs(dc::ShopAssistant, ShopPassword);
    const QDate today = Global->RapidServerTime().date();
    (*Server)->db().exec(
        u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
        "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
        "VALUES ('10000', ?, '进销存报表', 1, 0, 0, 0, 0, 0, 0)"_s,
        {dc::ShopAssistant});
    // Created once the permission row is in place. That row grants browsing of this report and no
    // other action.
    TFrameIOCenter centre(nullptr);
    centre.InnerQuery(Range(today.addDays(-30), today));
    auto* sum = qobject_cast<TFrameIOSum*>(centre.Page(u"TabSheetSum"_s));
    ASSERT_NE(sum, nullptr);
    ASSERT_GT(sum->CdsResult()->RecordCount(), 0);
    // The format "*" masks the amounts on the page, while quantities keep their plain display.
    for (const char16_t* f : {u"StartTotal", u"PurchaseTotal", u"AlterCostTotal", u"EndTotal", u"OnWayTotal"})
        EXPECT_EQ(sum->CdsResult()->FieldByName(QString::fromUtf16(f))->DisplayFormat(), u"*"_s);
    EXPECT_EQ(sum->CdsResult()->FieldByName(u"EndQuantity"_s)->DisplayFormat(), QString());
    // The server gave him no cost either.
    EXPECT_TRUE(centre.DmIO()->CdsDetail()->FieldByName(u"FirstInTotal"_s)->IsNull());
}

// The transfers on the bill engine: between two depots of one shop (内部转仓单), and between two
// shops (外部调拨单). A shop transfer is approved in two steps: the sending shop's approval
// issues the goods from its depot into transit (in neither shop's stock, only in GetOnWayStock),
// and the receiving shop's confirmation takes them out of transit into the depot it names, on
// the date it names. Each withdrawal reverses exactly its own step, only in the state that step
// led to, and only by the shop that takes it: the server re-checks the acting shop and its right
// whatever a caller sends.

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/EnabledRows.h"
#include "server/IndentBills.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/StockBook.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

const QString NewState = u"未审核"_s;
const QString OnTheWay = u"未确认"_s;
const QString Done = u"已完成"_s;

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool depotOf(BillContext& c, const QString& depotId, const QString& node) {
    return c.db()
        .scalar(u"SELECT 1 FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE "
                "AND NodeId = ? COLLATE NOCASE"_s,
                {c.company, depotId, node})
        .isValid();
}

StockItem itemOf(BillContext& c, const QString& depotId, const BillRow& line) {
    StockItem i;
    i.depotId = depotId;
    i.productId = line.text(u"ProductId"_s);
    i.productCode = FindProduct(c, i.productId).productCode;
    i.uniqueCode = line.text(u"UniqueCode"_s);
    i.quantity = line.integer(u"Quantity"_s);
    i.remark = line.text(u"Remark"_s);
    i.atInPrice = true;
    return i;
}

// --- 内部转仓单 ----------------------------------------------------------------------------

void checkShift(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    checkHandler(h);
    const QString node = h.text(u"NodeId"_s);
    const QString from = h.text(u"FromDepotId"_s);
    const QString to = h.text(u"ToDepotId"_s);
    if (!depotOf(c, from, node) || !depotOf(c, to, node)) throw EKvoError(u"仓库必须是单据所属门店的仓库"_s);
    if (same(from, to)) throw EKvoError(u"转出仓库和转入仓库不能相同"_s);
    CheckStockLines(c, bill.linesOf(), false);
}

// Each line leaves the giving depot and comes into the receiving one with the cost it had.
void approveShift(BillContext& c, const Bill& bill) {
    CheckStockLines(c, bill.linesOf(), false);
    const StockDocument doc = StockDocumentOf(bill);
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        const StockItem out = itemOf(c, bill.head.text(u"FromDepotId"_s), line);
        for (const StockBook::Taken& t : book.issue(doc, out)) {
            StockItem in = out;
            in.depotId = bill.head.text(u"ToDepotId"_s);
            in.quantity = t.quantity;
            in.price = t.origin.inPrice;
            in.auxCode = t.origin.auxCode;
            book.receive(doc, in, t.origin);
        }
    }
}

void unapproveShift(BillContext& c, const Bill& bill) {
    StockBook book(c.db(), c.company, c.now);
    const QString serial = bill.head.text(u"SerialNo"_s);
    book.reverseReceipts(serial);
    book.reverseIssues(serial);
}

void registerShift(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"Shift"_s);
    f.billTypes = {{u"内部转仓单"_s, u"NBZC"_s}};
    f.headReadOnlyFields = {u"ToDepotName"_s, u"FromDepotName"_s, u"NodeName"_s};
    f.approveTimeField = u"Approvetime"_s;
    f.totalField.clear();
    f.lines = {ProductLinesOf(u"ShiftDtl"_s, {u"ProductId"_s, u"UniqueCode"_s}, UnitColumn::ReadOnly)};
    // The shop's own users edit and approve; the head office may also withdraw and annotate.
    ApprovedByOwnShop(f);
    f.checkBill = checkShift;
    f.approve = approveShift;
    f.unapprove = unapproveShift;
    f.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(f));
}

// --- 外部调拨单 ----------------------------------------------------------------------------

void checkMove(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    checkHandler(h);
    const QString from = h.text(u"FromNodeId"_s);
    const QString to = h.text(u"ToNodeId"_s);
    if (!depotOf(c, h.text(u"FromDepotId"_s), from)) throw EKvoError(u"调出仓库必须是调出门店的仓库"_s);
    if (!c.db()
             .scalar(u"SELECT 1 FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE "
                     "AND AddressBookType = '下属门店'"_s,
                     {c.company, to})
             .isValid())
        throw EKvoError(u"没有找到调入门店"_s);
    if (same(from, to)) throw EKvoError(u"调入门店和调出门店不能相同"_s);
    CheckOrderLink(c, h, indent_bills::MoveOrders);
    CheckStockLines(c, bill.linesOf(), false);
}

// The sending shop's steps are its own; the receiving shop confirms; the receiving shop or the
// head office withdraws a confirmation.
QString sendingShop(BillContext& c, const BillRow& h) {
    const QString from = h.text(u"FromNodeId"_s);
    if (!same(callerNode(c), from)) throw EKvoError(u"只有调出门店的用户才能审核或反审核调出"_s);
    return from;
}

QString receivingShop(BillContext& c, const BillRow& h) {
    const QString to = h.text(u"ToNodeId"_s);
    if (!same(callerNode(c), to)) throw EKvoError(u"只有调入门店的用户才能确认调入"_s);
    return to;
}

QString receivingShopOrHeadOffice(BillContext& c, const BillRow& h) {
    const QString to = h.text(u"ToNodeId"_s);
    const QString me = callerNode(c);
    if (!same(me, to) && !same(me, RootNode)) throw EKvoError(u"只有调入门店或总部的用户才能反审核调入"_s);
    return to;
}

StockDocument moveDocument(const BillRow& h, bool receiving) {
    StockDocument d;
    d.billType = h.text(u"BillType"_s);
    d.serialNo = h.text(u"SerialNo"_s);
    d.billDate = h.dateTime(u"BillDate"_s);
    d.nodeId = h.text(receiving ? u"ToNodeId"_s : u"FromNodeId"_s);
    d.partnerId = h.text(receiving ? u"FromNodeId"_s : u"ToNodeId"_s);
    d.handler = h.text(u"Handler"_s);
    d.note = h.text(u"Note"_s);
    // What leaves for an order is listed among its deliveries.
    if (!receiving) d.indentSerialNo = h.text(u"IndentSerialNo"_s);
    return d;
}

void setMoveState(BillContext& c, const QString& serial, const QString& sets, std::vector<QVariant> params) {
    params.push_back(c.company);
    params.push_back(serial);
    c.db().exec(u"UPDATE Move SET %1 WHERE CompanyCode = ? AND SerialNo = ?"_s.arg(sets), params);
}

// The goods leave the sending depot for the receiving shop; each line keeps what it cost when it
// left (its assessment and first prices, averaged over the records a line without codes took).
void approveMoveFrom(BillContext& c, const Bill& bill) {
    CheckStockLines(c, bill.linesOf(), false);
    const StockDocument doc = moveDocument(bill.head, false);
    StockBook book(c.db(), c.company, c.now);
    for (const BillRow& line : bill.linesOf()) {
        const StockItem item = itemOf(c, bill.head.text(u"FromDepotId"_s), line);
        Currency inTotal, firstTotal;
        for (const StockBook::Taken& t : book.send(doc, item)) {
            inTotal += t.origin.inPrice * Currency::fromInt(t.quantity);
            firstTotal += t.origin.firstInPrice * Currency::fromInt(t.quantity);
        }
        // The unit prices are averages kept to four decimals; the totals are exactly what left.
        c.db().exec(
            u"UPDATE MoveDtl SET Price = ?, FirstInPrice = ?, Total = ?, FirstInTotal = ? WHERE LineId = ?"_s,
            {qlonglong((inTotal / item.quantity).raw()), qlonglong((firstTotal / item.quantity).raw()),
             qlonglong(inTotal.raw()), qlonglong(firstTotal.raw()), line.integer(u"LineId"_s)});
    }
    setMoveState(c, doc.serialNo, u"State = ?, FromApproveUser = ?, FromApproveTime = ?"_s,
                 {OnTheWay, c.employee, c.now});
    // What leaves the sending shop delivers the order.
    ExecuteOrder(c, bill, 1, indent_bills::MoveOrders);
}

void unapproveMoveFrom(BillContext& c, const Bill& bill) {
    const QString serial = bill.head.text(u"SerialNo"_s);
    StockBook book(c.db(), c.company, c.now);
    book.reverseSending(serial);
    ExecuteOrder(c, bill, -1, indent_bills::MoveOrders);
    c.db().exec(u"UPDATE MoveDtl SET Price = 0, FirstInPrice = 0, Total = NULL, FirstInTotal = NULL "
                "WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {c.company, serial});
    setMoveState(c, serial, u"State = ?, FromApproveUser = NULL, FromApproveTime = NULL"_s, {NewState});
}

// The receiving shop names a depot of its own and the day the goods arrived.
void approveMoveTo(BillContext& c, const Bill& bill) {
    const QString depot = c.call.text(u"ToDepotId").trimmed();
    const QString to = bill.head.text(u"ToNodeId"_s);
    if (depot.isEmpty()) throw EKvoError(u"请选择调入仓库"_s);
    if (!depotOf(c, depot, to)) throw EKvoError(u"调入仓库必须是调入门店的仓库"_s);
    RefuseDisabledDepot(c, depot);
    const QDateTime confirmed = c.call.dateTime(u"ConfirmDate");
    if (!confirmed.isValid()) throw EKvoError(u"调入日期不正确"_s);
    // Nothing arrives before it was sent, nor on a day still to come: between the two days the
    // goods would be in both shops.
    const QDate sent = bill.head.dateTime(u"BillDate"_s).date();
    if (confirmed.date() < sent)
        throw EKvoError(u"调入日期不能早于单据日期：%1"_s.arg(sent.toString(u"yyyy-MM-dd"_s)));
    if (confirmed.date() > c.now.date()) throw EKvoError(u"调入日期不能晚于今天"_s);
    const QDateTime day(confirmed.date(), QTime(0, 0));
    StockDocument doc = moveDocument(bill.head, true);
    doc.billDate = day;
    StockBook book(c.db(), c.company, c.now);
    book.arrive(doc, depot);
    setMoveState(c, doc.serialNo,
                 u"State = ?, ToDepotId = ?, ConfirmDate = ?, ToModifyUser = ?, ToModifyTime = ?, "
                 "ToApproveUser = ?, ToApproveTime = ?"_s,
                 {Done, depot, day, c.employee, c.now, c.employee, c.now});
}

void unapproveMoveTo(BillContext& c, const Bill& bill) {
    const QString serial = bill.head.text(u"SerialNo"_s);
    StockBook book(c.db(), c.company, c.now);
    book.reverseArrival(serial);
    setMoveState(c, serial,
                 u"State = ?, ToDepotId = NULL, ConfirmDate = NULL, ToApproveUser = NULL, "
                 "ToApproveTime = NULL"_s,
                 {OnTheWay});
}

void registerMove(KvoServer& server) {
    BillFamily f = BillFamilyOf(u"Move"_s);
    f.billTypes = {{u"外部调拨单"_s, u"WBDB"_s}};
    f.headReadOnlyFields = {u"FromNodeName"_s, u"FromDepotName"_s, u"ToNodeName"_s,
                            u"ToDepotName"_s,  u"ToNodeAddr"_s,    u"ToNodeFax"_s,
                            u"ToNodeTel"_s,    u"LinkMan"_s,       u"Mobile"_s};
    f.nodeField = u"FromNodeId"_s;
    f.modifyUserField = u"FromModifyUser"_s;
    f.modifyTimeField = u"FromModifyTime"_s;
    f.approveUserField = u"FromApproveUser"_s;
    f.approveTimeField = u"FromApproveTime"_s;
    f.totalField.clear();
    // The receiving side and what the goods cost are written by the steps only.
    f.serverColumns = {u"ToDepotId"_s, u"ConfirmDate"_s,  u"ToModifyUser"_s, u"ToModifyTime"_s,
                       u"Price"_s,     u"FirstInPrice"_s, u"Total"_s,        u"FirstInTotal"_s};
    f.lines = {ProductLinesOf(u"MoveDtl"_s, {u"ProductId"_s, u"UniqueCode"_s}, UnitColumn::ReadOnly)};
    f.shopRule = BillShopRule::OwnShop;
    f.noteShopRule = BillShopRule::OwnShopUnlessHeadOffice;
    // A user of the receiving shop reads and annotates the bill for his own shop.
    f.callerShop = [](BillContext& c, const BillRow& h) {
        const QString to = h.text(u"ToNodeId"_s);
        return same(callerNode(c), to) ? to : h.text(u"FromNodeId"_s);
    };
    f.checkBill = checkMove;
    f.steps = {
        {.method = u"ApproveMoveFrom"_s,
         .params = {},
         .fromState = NewState,
         .refusal = u"单据已经审核，不能重复审核"_s,
         .right = u"CanApprove"_s,
         .actingShop = sendingShop,
         .apply = approveMoveFrom},
        {.method = u"ApproveMoveTo"_s,
         .params = {u"ToDepotId"_s, u"ConfirmDate"_s},
         .fromState = OnTheWay,
         .refusal = u"只有未确认的单据才能确认调入"_s,
         .right = u"CanApprove"_s,
         .actingShop = receivingShop,
         .apply = approveMoveTo},
        {.method = u"UnApproveMoveFrom"_s,
         .params = {},
         .fromState = OnTheWay,
         .refusal = u"只有未确认的单据才能反审核调出"_s,
         .right = u"CanUnApprove"_s,
         .actingShop = sendingShop,
         .apply = unapproveMoveFrom},
        {.method = u"UnApproveMoveTo"_s,
         .params = {},
         .fromState = Done,
         .refusal = u"只有已完成的单据才能反审核调入"_s,
         .right = u"CanUnApprove"_s,
         .actingShop = receivingShopOrHeadOffice,
         .apply = unapproveMoveTo},
    };
    f.sample = BillFamily::Sample{};
    AddBillFamily(server, std::move(f));
}

} // namespace

void RegisterTransferBills(KvoServer& server) {
    registerShift(server);
    registerMove(server);
}

} // namespace kvo::server

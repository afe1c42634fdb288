/*
 * Closes a shop's day of takings, then books those takings into a bank account, and holds the
 * tables and views both steps use. Pay lines of bills are summed through vPay; a 营业款日结单 must
 * repeat those sums, and its approval puts them in transit as IncomeOnWay rows, one per pay type.
 * A 营业款入账单 then draws the rows' IncRemainTotal down and hands its sum to BookBank. Undoing goes
 * the other way round: an arrival is taken back before the day it drew on can be unapproved. Bills
 * of other families reach a closed day through JoinClosedDay, which adds them to it, or
 * RequireDayOpen, which refuses them.
 */
#include "server/IncomeBills.h"

#include "platform/base/Errors.h"
#include "server/BillEngine.h"
#include "server/BillSchema.h"
#include "server/ColumnRules.h"
#include "server/CompanyData.h"
#include "server/FinanceLedger.h"
#include "server/KvoServer.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QDate>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace income_bills {

// Replaces the vPay that SchemaStep creates, so it has to run after it: the DROP has no IF EXISTS
// and fails when the view is missing. PayTotal is signed the same way in both definitions, so the
// daily takings come out equal under either; what changes is the sign of Total and Debt. A return
// of 80 paid back in cash reads Total -80 and PayTotal -80 here, where SchemaStep's view gives
// Total 80 and PayTotal -80.
const char* PaySignStep() {
    return R"SQL(
-- A bill that pays money back counts negative in its total and debt as in its pay lines, so the
-- receipts report sums one figure whichever column it reads.
DROP VIEW vPay;
CREATE VIEW vPay AS
  SELECT r.CompanyCode, r.NodeId, n.AddressBookName AS NodeName, r.BillDate, r.SerialNo, r.BillType,
         r.CustomName, r.MemberId, m.Mobile, m.MemberName, r.Handler, r.ModifyUser,
         CASE WHEN r.BillType = '零售退货入库单' THEN -r.Total ELSE r.Total END AS Total,
         CASE WHEN r.BillType = '零售退货入库单' THEN -r.Debt ELSE r.Debt END AS Debt,
         y.PayType, CASE WHEN r.BillType = '零售退货入库单' THEN -y.PayTotal ELSE y.PayTotal END AS PayTotal,
         r.Note, r.State
  FROM Retail r
  LEFT JOIN RetailPay y ON y.CompanyCode = r.CompanyCode AND y.SerialNo = r.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId
  WHERE r.State <> '未审核'
  UNION ALL
  SELECT v.CompanyCode, v.NodeId, n.AddressBookName, v.BillDate, v.SerialNo, v.BillType, v.CustomName, v.MemberId,
         m.Mobile, m.MemberName, v.Handler, v.ModifyUser,
         CASE WHEN v.BillType = '增值服务退货单' THEN -v.Total ELSE v.Total END, 0, y.PayType,
         CASE WHEN v.BillType = '增值服务退货单' THEN -y.PayTotal ELSE y.PayTotal END, v.Note, v.State
  FROM VirtualSales v
  JOIN VirtualSalesPay y ON y.CompanyCode = v.CompanyCode AND y.SerialNo = v.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId
  WHERE v.State <> '未审核'
  UNION ALL
  SELECT t.CompanyCode, t.NodeId, n.AddressBookName, t.ToCustomDate, t.SerialNo, t.BillType, NULL, NULL, NULL, NULL,
         t.Handler, t.ModifyUser, t.Total, 0, y.PayType, y.PayTotal, t.Note, t.State
  FROM CSToCustom t
  JOIN CSToCustomPay y ON y.CompanyCode = t.CompanyCode AND y.SerialNo = t.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = t.CompanyCode AND n.AddressBookId = t.NodeId
  WHERE t.State <> '未审核'
  UNION ALL
  SELECT f.CompanyCode, f.NodeId, n.AddressBookName, f.BillDate, f.SerialNo, f.BillType, NULL, l.MemberId, m.Mobile,
         m.MemberName, f.Handler, f.ModifyUser, CASE WHEN f.BillType = '会员退款单' THEN -f.Funds ELSE f.Funds END,
         0, l.PayType, CASE WHEN f.BillType = '会员退款单' THEN -l.Funds ELSE l.Funds END, f.Note, f.State
  FROM FundsAdjust f
  JOIN FundsAdjustDtl l ON l.CompanyCode = f.CompanyCode AND l.SerialNo = f.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = f.CompanyCode AND n.AddressBookId = f.NodeId
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  WHERE f.State <> '未审核';
)SQL";
}

// Creates what the daily takings and their arrival need, in dependency order: vPay and its date
// indexes, the day-end tables, IncomeOnWay, then the arrival tables. IncomeOnWay's primary key
// lets an update by bill and pay type touch one row at most, which the code below relies on. The
// Retail part of vPay joins its pay lines with LEFT JOIN, so a sale without any still shows, with
// a null PayType; the takings query drops that row, since NOT IN is not true for null.
const char* SchemaStep() {
    // Static because the caller gets a bare pointer into this string: a local one would be gone on
    // return. It is built once, on the first call, when BillSql turns the braced names into
    // columns.
    static const std::string step = bill_schema::BillSql(R"SQL(
-- The approved pay lines of every bill that takes payment, money paid back counted negative: the
-- till, the value-added services, the after-sales pick-ups and the members' savings deposits
-- and refunds (money the shop took in or paid out).
DROP VIEW IF EXISTS vPay;
CREATE VIEW vPay AS
  SELECT r.CompanyCode, r.NodeId, n.AddressBookName AS NodeName, r.BillDate, r.SerialNo, r.BillType,
         r.CustomName, r.MemberId, m.Mobile, m.MemberName, r.Handler, r.ModifyUser, r.Total, r.Debt,
         y.PayType, CASE WHEN r.BillType = '零售退货入库单' THEN -y.PayTotal ELSE y.PayTotal END AS PayTotal,
         r.Note, r.State
  FROM Retail r
  LEFT JOIN RetailPay y ON y.CompanyCode = r.CompanyCode AND y.SerialNo = r.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = r.CompanyCode AND n.AddressBookId = r.NodeId
  LEFT JOIN Member m ON m.CompanyCode = r.CompanyCode AND m.MemberId = r.MemberId
  WHERE r.State <> '未审核'
  UNION ALL
  SELECT v.CompanyCode, v.NodeId, n.AddressBookName, v.BillDate, v.SerialNo, v.BillType, v.CustomName, v.MemberId,
         m.Mobile, m.MemberName, v.Handler, v.ModifyUser, v.Total, 0, y.PayType,
         CASE WHEN v.BillType = '增值服务退货单' THEN -y.PayTotal ELSE y.PayTotal END, v.Note, v.State
  FROM VirtualSales v
  JOIN VirtualSalesPay y ON y.CompanyCode = v.CompanyCode AND y.SerialNo = v.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = v.CompanyCode AND n.AddressBookId = v.NodeId
  LEFT JOIN Member m ON m.CompanyCode = v.CompanyCode AND m.MemberId = v.MemberId
  WHERE v.State <> '未审核'
  UNION ALL
  SELECT t.CompanyCode, t.NodeId, n.AddressBookName, t.ToCustomDate, t.SerialNo, t.BillType, NULL, NULL, NULL, NULL,
         t.Handler, t.ModifyUser, t.Total, 0, y.PayType, y.PayTotal, t.Note, t.State
  FROM CSToCustom t
  JOIN CSToCustomPay y ON y.CompanyCode = t.CompanyCode AND y.SerialNo = t.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = t.CompanyCode AND n.AddressBookId = t.NodeId
  WHERE t.State <> '未审核'
  UNION ALL
  SELECT f.CompanyCode, f.NodeId, n.AddressBookName, f.BillDate, f.SerialNo, f.BillType, NULL, l.MemberId, m.Mobile,
         m.MemberName, f.Handler, f.ModifyUser, f.Funds, 0, l.PayType,
         CASE WHEN f.BillType = '会员退款单' THEN -l.Funds ELSE l.Funds END, f.Note, f.State
  FROM FundsAdjust f
  JOIN FundsAdjustDtl l ON l.CompanyCode = f.CompanyCode AND l.SerialNo = f.SerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = f.CompanyCode AND n.AddressBookId = f.NodeId
  LEFT JOIN Member m ON m.CompanyCode = l.CompanyCode AND m.MemberId = l.MemberId
  WHERE f.State <> '未审核';
-- A shop's day of takings.
CREATE INDEX RetailByNodeDate ON Retail (CompanyCode, NodeId, BillDate);
CREATE INDEX VirtualSalesByNodeDate ON VirtualSales (CompanyCode, NodeId, BillDate);
CREATE INDEX CSToCustomByNodeDate ON CSToCustom (CompanyCode, NodeId, ToCustomDate);
CREATE INDEX FundsAdjustByNodeDate ON FundsAdjust (CompanyCode, NodeId, BillDate);

CREATE TABLE IncomeDayEnd (
  {BillHead},
  Total BCD NOT NULL DEFAULT 0,
  {Stamps},
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX IncomeDayEndByNodeDate ON IncomeDayEnd (CompanyCode, NodeId, BillDate);
-- One line per bill type and pay type whose pay lines were summed.
CREATE TABLE IncomeDayEndDtl (
  {LineKey},
  IncBillType VARCHAR(30) NOT NULL,
  PayType VARCHAR(30) NOT NULL,
  Total BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX IncomeDayEndDtlKey ON IncomeDayEndDtl (CompanyCode, SerialNo, IncBillType, PayType);
CREATE VIEW vIncomeDayEnd AS
  SELECT b.CompanyCode, b.SerialNo, b.NodeId, b.BillType, b.BillDate, b.Total, b.Handler, b.Note, b.State,
         b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime, n.AddressBookName AS NodeName
  FROM IncomeDayEnd b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId;
CREATE VIEW vIncomeDayEndDtl AS
  SELECT CompanyCode, LineId, SerialNo, IncBillType, PayType, Total, Remark FROM IncomeDayEndDtl;

-- Takings in transit: per approved daily takings bill and pay type, what is not yet in a bank.
CREATE TABLE IncomeOnWay (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  IncSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  PayType VARCHAR(30) NOT NULL COLLATE NOCASE,
  NodeId GUID NOT NULL COLLATE NOCASE,
  IncBillType VARCHAR(30) NOT NULL,
  IncBillDate DATETIME NOT NULL,
  IncTotal BCD NOT NULL,
  IncRemainTotal BCD NOT NULL,
  PRIMARY KEY (CompanyCode, IncSerialNo, PayType));
CREATE VIEW vIncIncome AS
  SELECT o.CompanyCode, o.NodeId, n.AddressBookName AS NodeName, o.IncSerialNo, o.IncBillType, o.IncBillDate,
         o.PayType, o.IncTotal, o.IncRemainTotal, d.Handler, d.Note,
         (SELECT MAX(l.Remark) FROM IncomeDayEndDtl l WHERE l.CompanyCode = o.CompanyCode
          AND l.SerialNo = o.IncSerialNo AND l.PayType = o.PayType) AS Remark
  FROM IncomeOnWay o
  LEFT JOIN IncomeDayEnd d ON d.CompanyCode = o.CompanyCode AND d.SerialNo = o.IncSerialNo
  LEFT JOIN AddressBook n ON n.CompanyCode = o.CompanyCode AND n.AddressBookId = o.NodeId;

CREATE TABLE IncomeArrive (
  {BillHead},
  BankId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL DEFAULT 0,
  Note VARCHAR(300),
  State VARCHAR(10) NOT NULL,
  Handler VARCHAR(30) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  ApproveUser VARCHAR(30),
  Approvetime DATETIME,
  PRIMARY KEY (CompanyCode, SerialNo));
CREATE INDEX IncomeArriveByDate ON IncomeArrive (CompanyCode, BillDate);
CREATE TABLE IncomeArriveDtl (
  {LineKey},
  IncSerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  IncBillType VARCHAR(30),
  IncBillDate DATETIME,
  PartnerId GUID COLLATE NOCASE,
  PayType VARCHAR(30) NOT NULL COLLATE NOCASE,
  IncRemainTotal BCD NOT NULL DEFAULT 0,
  DecTotal BCD NOT NULL,
  Remark VARCHAR(300));
CREATE UNIQUE INDEX IncomeArriveDtlKey ON IncomeArriveDtl (CompanyCode, SerialNo, IncSerialNo, PayType);
CREATE VIEW vIncomeArrive AS
  SELECT b.CompanyCode, b.NodeId, n.AddressBookName AS NodeName, b.SerialNo, b.BillType, b.BillDate, b.BankId,
         k.BankName, b.Total, b.Note, b.State, b.Handler, b.ModifyUser, b.ModifyTime, b.ApproveUser, b.Approvetime
  FROM IncomeArrive b
  LEFT JOIN AddressBook n ON n.CompanyCode = b.CompanyCode AND n.AddressBookId = b.NodeId
  LEFT JOIN Bank k ON k.CompanyCode = b.CompanyCode AND k.BankId = b.BankId;
CREATE VIEW vIncomeArriveDtl AS
  SELECT l.CompanyCode, l.LineId, l.SerialNo, l.IncSerialNo, l.IncBillType, l.IncBillDate, l.PartnerId,
         p.AddressBookName AS PartnerName, l.PayType, l.IncRemainTotal, l.DecTotal, l.Remark
  FROM IncomeArriveDtl l
  LEFT JOIN AddressBook p ON p.CompanyCode = l.CompanyCode AND p.AddressBookId = l.PartnerId;
)SQL");
    return step.c_str();
}

namespace {

// Pay types drawn from a member's balance, which bring the shop no new money at that moment;
// savings are counted when they are deposited, through the FundsAdjust part of vPay. The same two
// names are written out again in the query of takingsOf and in checkDayEnd. The three places have
// to agree, or a late bill would add takings that the day's own sums leave out.
bool isMemberMoney(const QString& payType) {
    return payType == u"会员储蓄金" || payType == u"会员奖励金";
}

// The bill's takings per pay type, as the daily takings count them.
QMap<QString, Currency> takingsOfBill(const Bill& bill, const TakingsSpec& spec) {
    // Several lines of one pay type add up under one key. A line set the bill does not have gives
    // no takings rather than an error; a negative index fails the same test, as the cast makes it
    // huge.
    QMap<QString, Currency> out;
    if (size_t(spec.lineSet) >= bill.lines.size()) return out;
    const bool back = spec.paidBack.contains(bill.head.text(u"BillType"_s));
    for (const BillRow& line : bill.linesOf(spec.lineSet)) {
        const QString pay = line.text(u"PayType"_s);
        if (isMemberMoney(pay)) continue;
        const Currency amount = line.money(spec.amountField);
        // Lines of a bill that pays back hold positive amounts and are turned here, as vPay turns
        // them: a refund of 80 in cash gives -80. The two must keep the same sign, since
        // JoinClosedDay adds this result to totals that came from vPay.
        out[pay] += back ? -amount : amount;
    }
    // Pay types that cancel out are dropped, so lines of 100 and -100 in cash leave the map empty
    // and the bill counts as having no takings. Erasing yields the next iterator, which is why the
    // loop header does not advance it.
    for (auto it = out.begin(); it != out.end();)
        it = it.value().isZero() ? out.erase(it) : std::next(it);
    return out;
}

// The approved daily takings bill that closes the bill's shop and day, or empty.
QString closingDayEnd(BillContext& c, const Bill& bill, const TakingsSpec& spec) {
    // The day is compared by the first ten characters of the date, so a time of day on either side
    // does not matter. The bill's own date comes from the field the spec names, as not every
    // family calls it BillDate. A day-end still 未审核 does not count: it has put nothing in transit
    // and must match the sums again before it is approved.
    return c.db()
        .scalar(u"SELECT SerialNo FROM IncomeDayEnd WHERE CompanyCode = ? AND NodeId = ? AND "
                "substr(BillDate, 1, 10) = ? AND State <> '未审核' LIMIT 1"_s,
                {c.company, bill.head.text(u"NodeId"_s), bill.head.text(spec.dateField).left(10)})
        .toString();
}

} // namespace

// Adds a bill's takings to a day that is already closed, keeping the day-end lines, the money in
// transit and the day-end total in step. It does nothing when the bill has no takings or its day
// has no approved day-end; in the latter case the day's sums pick the bill up later through vPay.
// Calling it twice for one bill would add the amounts twice, as nothing here records which bills
// have joined.
void JoinClosedDay(BillContext& c, const Bill& bill, const TakingsSpec& spec) {
    const QMap<QString, Currency> takings = takingsOfBill(bill, spec);
    if (takings.isEmpty()) return;
    const QString dayEnd = closingDayEnd(c, bill, spec);
    if (dayEnd.isEmpty()) return;
    const QString billType = bill.head.text(u"BillType"_s);
    for (auto it = takings.cbegin(); it != takings.cend(); ++it) {
        const qlonglong amount = it.value().raw();
        // These four values are the key of one day-end line. The update needs the amount ahead of
        // them, while the delete further down takes them alone, so their order has to follow both
        // WHERE clauses.
        const std::vector<QVariant> line{c.company, dayEnd, billType, it.key()};
        std::vector<QVariant> params{amount};
        params.insert(params.end(), line.begin(), line.end());
        // Tries the update first and inserts when it changed no row, which happens when the closed
        // day had no line of this bill type and pay type. The unique index on the same four
        // columns keeps the update to a single line.
        if (c.db().exec(
                u"UPDATE IncomeDayEndDtl SET Total = Total + ? WHERE CompanyCode = ? AND SerialNo = ? "
                "AND IncBillType = ? AND PayType = ?"_s,
                params) == 0)
            c.db().exec(u"INSERT INTO IncomeDayEndDtl (CompanyCode, SerialNo, IncBillType, PayType, Total) "
                        "VALUES (?, ?, ?, ?, ?)"_s,
                        {c.company, dayEnd, billType, it.key(), amount});
        // A line the late bill brings to nothing is left out, as the refresh leaves it out.
        c.db().exec(u"DELETE FROM IncomeDayEndDtl WHERE CompanyCode = ? AND SerialNo = ? AND IncBillType = ? "
                    "AND PayType = ? AND Total = 0"_s,
                    line);
        // Both columns move by the same amount, so what has already been booked, their difference,
        // is unchanged. With 1000 taken and 400 left, a late 50 gives 1050 and 450, and 600 stays
        // booked. With 1000 taken and nothing left, a late refund of 100 gives 900 and -100, which
        // checkBooked accepts as a negative arrival. When there is no row, one is inserted with
        // the shop, type and date of the day-end bill, not of the late one.
        if (c.db().exec(
                u"UPDATE IncomeOnWay SET IncTotal = IncTotal + ?, IncRemainTotal = IncRemainTotal + ? "
                "WHERE CompanyCode = ? AND IncSerialNo = ? AND PayType = ?"_s,
                {amount, amount, c.company, dayEnd, it.key()}) == 0)
            c.db().exec(
                u"INSERT INTO IncomeOnWay (CompanyCode, IncSerialNo, PayType, NodeId, IncBillType, "
                "IncBillDate, IncTotal, IncRemainTotal) SELECT CompanyCode, SerialNo, ?, NodeId, BillType, "
                "BillDate, ?, ? FROM IncomeDayEnd WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {it.key(), amount, amount, c.company, dayEnd});
    }
    // Summed afresh once the loop has changed the lines, so the head cannot drift from them.
    // COALESCE covers a day whose last line was just deleted: SUM over no rows is null and Total
    // is NOT NULL.
    c.db().exec(u"UPDATE IncomeDayEnd SET Total = (SELECT COALESCE(SUM(Total), 0) FROM IncomeDayEndDtl "
                "WHERE CompanyCode = ? AND SerialNo = ?) WHERE CompanyCode = ? AND SerialNo = ?"_s,
                {c.company, dayEnd, c.company, dayEnd});
}

// The counterpart of JoinClosedDay for changes a closed day may not take: it throws, naming the
// day-end that has to be unapproved first. A bill without takings, such as one paid wholly from a
// member's savings, passes even when its day is closed, since it changes no sum.
void RequireDayOpen(BillContext& c, const Bill& bill, const TakingsSpec& spec) {
    if (takingsOfBill(bill, spec).isEmpty()) return;
    const QString dayEnd = closingDayEnd(c, bill, spec);
    if (!dayEnd.isEmpty())
        throw EKvoError(u"该单据当天的营业款已经日结：%1，请先反审核营业款日结单"_s.arg(dayEnd));
}

} // namespace income_bills

namespace {

// --- daily takings ------------------------------------------------------------------------------

// What the approved pay lines of the bill's shop and day sum to per bill type and pay type
// (member money left out: it is no takings).
QHash<QString, Currency> takingsOf(BillContext& c, const BillRow& h) {
    // The day runs from its date up to, but not including, the next one, compared as text: a bill
    // stamped 23:59 on the 5th sorts before the bare date of the 6th and is counted. addDays
    // carries over month and year ends. Comparing the bare column, instead of cutting it with
    // substr, lets the indexes on shop and date serve the query.
    const QDate day = QDate::fromString(h.text(u"BillDate"_s).left(10), u"yyyy-MM-dd"_s);
    QHash<QString, Currency> sums;
    Statement st(c.db(),
                 u"SELECT BillType, PayType, SUM(PayTotal) FROM vPay WHERE CompanyCode = ? AND NodeId = ? "
                 "AND BillDate >= ? AND BillDate < ? AND PayType NOT IN ('会员储蓄金', '会员奖励金') "
                 "GROUP BY BillType, PayType"_s);
    st.bindAll({c.company, h.text(u"NodeId"_s), day.toString(u"yyyy-MM-dd"_s),
                day.addDays(1).toString(u"yyyy-MM-dd"_s)});
    // The key joins bill type and pay type with a line break, and checkTakings and approveDayEnd
    // build theirs in the same way; a different separator in one of them would make every lookup
    // miss. The sum is the raw integer a Currency is stored as, so no rounding takes place.
    while (st.next())
        sums.insert(st.text(0) + u'\n' + st.text(1), Currency::fromRaw(st.integer(2)));
    return sums;
}

// Every line is what the shop's pay lines of the day hold for its bill type and pay type: the
// takings are the server's to know, never the client's to say.
void checkTakings(BillContext& c, const Bill& bill) {
    // Works from the bill's lines towards the sums, so it catches a wrong or invented line but not
    // one that was left out; approveDayEnd looks for those. A pair the day does not have reads as
    // zero and therefore differs from any amount but zero.
    const QHash<QString, Currency> sums = takingsOf(c, bill.head);
    for (const BillRow& line : bill.linesOf()) {
        const QString type = line.text(u"IncBillType"_s), pay = line.text(u"PayType"_s);
        if (sums.value(type + u'\n' + pay) != line.money(u"Total"_s))
            throw EKvoError(
                u"明细的金额与当天的收款不符，请刷新明细：%1 %2"_s.arg(type.left(30), pay.left(30)));
    }
}

// Runs the cheap checks of each line before it queries for another day-end and for the sums. Names
// are trimmed here just to test them, while checkTakings compares them as given: a pay type with a
// space behind it passes this loop, finds no sum and is refused there.
void checkDayEnd(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    // Compared by date alone, so today can be closed while it still runs. Bills approved later
    // that day are what JoinClosedDay is for.
    checkHandler(h);
    // Any shop dates its closing (a day it forgot is closed later), but only of a day begun.
    if (h.dateTime(u"BillDate"_s).date() > c.now.date()) throw EKvoError(u"不能日结今天以后的营业款"_s);
    for (const BillRow& line : bill.linesOf()) {
        if (line.text(u"IncBillType"_s).trimmed().isEmpty()) throw EKvoError(u"日结单据类别 不能空白"_s);
        const QString pay = line.text(u"PayType"_s).trimmed();
        if (pay.isEmpty()) throw EKvoError(u"支付方式 不能空白"_s);
        if (pay == u"会员储蓄金" || pay == u"会员奖励金") throw EKvoError(u"支付方式不能是%1"_s.arg(pay));
        const Currency total = line.money(u"Total"_s);
        if (total.raw() == 0) throw EKvoError(u"金额不能等于0"_s);
        if (total > MaxAmount || total < -MaxAmount) throw EKvoError(u"金额 数值太大"_s);
    }
    // One day's takings are closed once per shop.
    const QString other =
        c.db()
            .scalar(u"SELECT SerialNo FROM IncomeDayEnd WHERE CompanyCode = ? AND NodeId = ? AND "
                    "substr(BillDate, 1, 10) = ? AND SerialNo <> ? LIMIT 1"_s,
                    {c.company, h.text(u"NodeId"_s), h.text(u"BillDate"_s).left(10), h.text(u"SerialNo"_s)})
            .toString();
    if (!other.isEmpty()) throw EKvoError(u"该门店当天的营业款已经日结：%1"_s.arg(other));
    checkTakings(c, bill);
}

// The takings go into transit per pay type (the bill types of one pay type added together). The
// bill closes the whole day: takings it left out would never reach a bank.
void approveDayEnd(BillContext& c, const Bill& bill) {
    // Repeated from the save, because bills of that day may have been approved or taken back in
    // between. Until the day-end is approved nothing adjusts its lines for them.
    checkTakings(c, bill);
    const BillRow& h = bill.head;
    // The other direction of checkTakings: each pair the day has must be on the bill. Pairs that
    // sum to zero may be missing, since checkDayEnd refuses a line of 0 and they could not be
    // entered.
    QSet<QString> held;
    for (const BillRow& line : bill.linesOf())
        held.insert(line.text(u"IncBillType"_s) + u'\n' + line.text(u"PayType"_s));
    const QHash<QString, Currency> sums = takingsOf(c, h);
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        if (!it.value().isZero() && !held.contains(it.key()))
            throw EKvoError(
                u"明细的金额与当天的收款不符，请刷新明细：%1"_s.arg(QString(it.key()).replace(u'\n', u' ')));
    // Cash sales of 1000 and cash returns of -200 become one row of 800, because a bank deposit
    // does not tell bill types apart. A pay type that nets to zero gets no row; if a late bill
    // brings takings of it, JoinClosedDay inserts one then. Total and remainder start equal, and
    // unapproveDayEnd reads a difference between them as money booked.
    QMap<QString, Currency> perPay;
    for (const BillRow& line : bill.linesOf())
        perPay[line.text(u"PayType"_s)] += line.money(u"Total"_s);
    for (auto it = perPay.cbegin(); it != perPay.cend(); ++it) {
        if (it.value().raw() == 0) continue;
        c.db().exec(
            u"INSERT INTO IncomeOnWay (CompanyCode, IncSerialNo, PayType, NodeId, IncBillType, IncBillDate, "
            "IncTotal, IncRemainTotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {c.company, h.text(u"SerialNo"_s), it.key(), h.text(u"NodeId"_s), h.text(u"BillType"_s),
             h.text(u"BillDate"_s), qlonglong(it.value().raw()), qlonglong(it.value().raw())});
    }
}

// A remainder that differs from its total means an arrival has drawn on the day, and deleting the
// row would leave that bank entry without its source. Unapproving the arrival makes the two equal
// again and opens the way. Takings added by JoinClosedDay do not block it, as they raise both
// columns alike.
void unapproveDayEnd(BillContext& c, const Bill& bill) {
    const QString serial = bill.head.text(u"SerialNo"_s);
    if (c.db()
            .scalar(u"SELECT 1 FROM IncomeOnWay WHERE CompanyCode = ? AND IncSerialNo = ? AND "
                    "IncRemainTotal <> IncTotal LIMIT 1"_s,
                    {c.company, serial})
            .isValid())
        throw EKvoError(u"营业款已经入账，不能反审核"_s);
    c.db().exec(u"DELETE FROM IncomeOnWay WHERE CompanyCode = ? AND IncSerialNo = ?"_s, {c.company, serial});
}

// --- takings arrival ----------------------------------------------------------------------------

struct OnWay {
    QString nodeId, billType, billDate;
    Currency total, remain;
};

// Throws when there is no such row, for instance because the day-end was unapproved after the
// arrival was saved. Callers can therefore rely on the row's existence, and unapproveArrive calls
// it for that check alone.
OnWay onWayOf(BillContext& c, const BillRow& line) {
    OnWay w;
    Statement st(c.db(),
                 u"SELECT NodeId, IncBillType, IncBillDate, IncTotal, IncRemainTotal FROM IncomeOnWay "
                 "WHERE CompanyCode = ? AND IncSerialNo = ? AND PayType = ?"_s);
    st.bindAll({c.company, line.text(u"IncSerialNo"_s), line.text(u"PayType"_s)});
    const bool found = st.next();
    if (found)
        w = {st.text(0), st.text(1), st.text(2), Currency::fromRaw(st.integer(3)),
             Currency::fromRaw(st.integer(4))};
    if (!found)
        throw EKvoError(u"没有找到在途营业款：%1 %2"_s.arg(line.text(u"IncSerialNo"_s).left(30),
                                                           line.text(u"PayType"_s).left(30)));
    return w;
}

// The amount booked follows the sign of what is left and never goes beyond it.
void checkBooked(Currency booked, Currency remain) {
    if (remain > Currency()) {
        if (booked <= Currency()) throw EKvoError(u"本次入账金额必须大于零"_s);
        if (booked > remain) throw EKvoError(u"本次入账金额必须小于未入账金额"_s);
    } else if (remain < Currency()) {
        if (booked >= Currency()) throw EKvoError(u"本次入账金额必须小于零"_s);
        if (booked < remain) throw EKvoError(u"本次入账金额必须大于或等于未入账金额"_s);
    } else {
        throw EKvoError(u"营业款已经全部入账"_s);
    }
}

// Each line books takings in transit as they are now; the shop, bill and remainder stored are
// the server's.
void checkArrive(BillContext& c, Bill& bill) {
    const BillRow& h = bill.head;
    checkHandler(h);
    RequireShopBank(c, h.text(u"BankId"_s), h.text(u"NodeId"_s), u"银行账户"_s);
    // The server's values go straight into the stored lines by UPDATE, so those must be in the
    // table before this runs; the lines in memory keep what the client sent. The shop is stored as
    // PartnerId, from which the view takes PartnerName. IncRemainTotal is what was left at this
    // save, kept for display: approval reads the current figure from IncomeOnWay instead.
    for (const BillRow& line : bill.linesOf()) {
        const OnWay w = onWayOf(c, line);
        checkBooked(line.money(u"DecTotal"_s), w.remain);
        c.db().exec(
            u"UPDATE IncomeArriveDtl SET PartnerId = ?, IncBillType = ?, IncBillDate = ?, IncRemainTotal = ? "
            "WHERE CompanyCode = ? AND SerialNo = ? AND IncSerialNo = ? AND PayType = ?"_s,
            {w.nodeId, w.billType, w.billDate, qlonglong(w.remain.raw()), c.company, h.text(u"SerialNo"_s),
             line.text(u"IncSerialNo"_s), line.text(u"PayType"_s)});
    }
}

// Adds a signed amount: approval passes the booked sum negated, unapproval passes it as it stands.
// It checks neither the sign nor whether a row was changed, so each caller runs onWayOf first.
void moveOnWay(BillContext& c, const BillRow& line, Currency by) {
    c.db().exec(u"UPDATE IncomeOnWay SET IncRemainTotal = IncRemainTotal + ? WHERE CompanyCode = ? AND "
                "IncSerialNo = ? AND PayType = ?"_s,
                {qlonglong(by.raw()), c.company, line.text(u"IncSerialNo"_s), line.text(u"PayType"_s)});
}

// Checked again against what is left now (two arrivals of the same takings: the second is
// refused), then out of transit and into the account.
void approveArrive(BillContext& c, const Bill& bill) {
    Currency total;
    // With 300 in transit and two saved arrivals of 200, approving the first leaves 100 and the
    // second then fails, as 200 is more than 100. Each line is checked and moved before the next
    // is read, and the bank gets one entry for the sum after all lines have passed.
    for (const BillRow& line : bill.linesOf()) {
        const Currency booked = line.money(u"DecTotal"_s);
        checkBooked(booked, onWayOf(c, line).remain);
        moveOnWay(c, line, -booked);
        total += booked;
    }
    BookBank(c, bill.head, bill.head.text(u"BankId"_s), total, QString(), bill.head.text(u"Handler"_s));
}

// Puts back exactly what approval took. checkBooked is not used, since it judges a booking against
// what is left, and after a full arrival nothing is: 300 booked from 300 leaves 0, and returning
// it restores 300. The bank side is found by the bill's serial number.
void unapproveArrive(BillContext& c, const Bill& bill) {
    for (const BillRow& line : bill.linesOf()) {
        onWayOf(c, line);
        moveOnWay(c, line, line.money(u"DecTotal"_s));
    }
    TakeBackBank(c, bill.head.text(u"SerialNo"_s));
}

// Adds one placeholder per shop and pushes the values in the same order, so three shops give
// "NodeId" IN (?, ?, ?). An empty list adds no condition and leaves the query unrestricted by
// shop; an IN with nothing in it would match no row instead.
void visibleShops(CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
    const QStringList shops = VisibleShops(c);
    if (shops.isEmpty()) return;
    QStringList marks;
    for (const QString& s : shops) {
        marks << u"?"_s;
        params.push_back(s);
    }
    conditions << u"(\"NodeId\" IN (%1))"_s.arg(marks.join(u", "_s));
}

} // namespace

void RegisterIncomeBills(KvoServer& server) {
    // These view columns are expressions (a CASE, or a subquery with MAX), for which SQLite
    // reports no declared type, so the types are given by hand. A view column added later that is
    // computed in this way needs an entry too.
    DeclareViewColumnTypes(u"vPay"_s,
                           {{u"Total"_s, u"BCD"_s}, {u"Debt"_s, u"BCD"_s}, {u"PayTotal"_s, u"BCD"_s}});
    DeclareViewColumnTypes(u"vIncIncome"_s, {{u"Remark"_s, u"VARCHAR(300)"_s}});
    {
        BillFamily f = BillFamilyOf(u"IncomeDayEnd"_s);
        f.billTypes = {{u"营业款日结单"_s, u"YYRJ"_s}};
        f.headReadOnlyFields = {u"NodeName"_s};
        f.approveTimeField = u"Approvetime"_s;
        BillLineSpec lines = BillLinesOf(u"IncomeDayEndDtl"_s, {u"IncBillType"_s, u"PayType"_s});
        // The same pair as the unique index on the lines, so a duplicate is answered with this
        // message rather than a database error. JoinClosedDay also counts on one line per pair.
        lines.uniqueFields = {u"IncBillType"_s, u"PayType"_s};
        lines.duplicateMessage = u"相同单据类别的支付方式不能重复"_s;
        f.lines = {lines};
        ApprovedByOwnShop(f);
        // The day is the one whose takings are closed: a shop closes a day it forgot too.
        f.dateByRight = false;
        // The head's total is made from the lines, which is also how JoinClosedDay recomputes it
        // after the bill is approved.
        f.total = LinesTotal(u"Total"_s);
        f.checkBill = checkDayEnd;
        f.approve = approveDayEnd;
        f.unapprove = unapproveDayEnd;
        AddBillFamily(server, std::move(f));
    }
    {
        BillFamily f = BillFamilyOf(u"IncomeArrive"_s);
        f.billTypes = {{u"营业款入账单"_s, u"YYRZ"_s}};
        f.headReadOnlyFields = {u"NodeName"_s, u"BankName"_s};
        f.approveTimeField = u"Approvetime"_s;
        BillLineSpec lines = BillLinesOf(u"IncomeArriveDtl"_s, {u"IncSerialNo"_s, u"PayType"_s});
        lines.whereOnlyFields = {u"PartnerName"_s};
        // Together with the bill's number this is how checkArrive finds the stored line to fill
        // in, and the pair by itself is the key of the row in transit. Two lines for one pair
        // would each be measured against the same remainder when saved.
        lines.uniqueFields = {u"IncSerialNo"_s, u"PayType"_s};
        lines.duplicateMessage = u"相同日结单据编号的支付方式不能重复"_s;
        f.lines = {lines};
        // The takings' shop, bill and remainder are the server's, whatever the client copied.
        f.serverColumns = {u"PartnerId"_s, u"IncBillType"_s, u"IncBillDate"_s, u"IncRemainTotal"_s};
        f.shopRule = BillShopRule::OwnShop;
        f.headOfficeSaves = true;
        ApprovedByHeadOffice(f);
        f.total = LinesTotal(u"DecTotal"_s);
        f.checkBill = checkArrive;
        f.approve = approveArrive;
        f.unapprove = unapproveArrive;
        AddBillFamily(server, std::move(f));
    }
    // The takings in transit of the shops the caller reads, for those who view them or book them,
    // and for the assets and liabilities page, which sums them with its own right.
    AddQueryMethod(server, soap::ErpWebService, u"GetIncIncome"_s,
                   {.source = u"vIncIncome"_s,
                    .orderBy = u"IncBillDate,NodeName,PayType"_s,
                    .restrict = [](CallContext& c, QStringList& conditions, std::vector<QVariant>& params) {
                        // One of the three rights is enough, and having none is an error rather
                        // than an empty list. The right decides whether the caller may ask at all;
                        // the shop condition added after it decides which rows come back.
                        if (!HasErpRight(c.db(), c.session(), u"在途营业款"_s, u"CanBrowse"_s) &&
                            !HasErpRight(c.db(), c.session(), u"营业款入账单"_s, u"CanModify"_s) &&
                            !HasErpRight(c.db(), c.session(), AssetsAndLiabilities, u"CanBrowse"_s))
                            throw EKvoError(u"没有在途营业款的查看权限"_s);
                        visibleShops(c, conditions, params);
                    }});
}

} // namespace kvo::server

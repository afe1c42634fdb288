/*
 * Keeps, line by line, what an approved till sale to a member paid in rebates to the buyer and his
 * introducer, so that a return can take back the matching part. RecordSale works the rebates out
 * of the sale's profit and stores them as RetailRebate rows; RecordReturn finds those rows for the
 * goods brought back, writes RetailRebateBack rows and hands the sums per member to its caller.
 * What is already taken back is summed from those rows each time, so deleting a return's rows
 * frees the goods again. BookSalesBack writes the sales part, which triggers carry into
 * MemberTotal. A sale has to be recorded before its returns and can be forgotten only once they
 * are.
 */
#include "server/TillRebates.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/ServerDb.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvo::server::till_rebates {

// RetailRebateBack.RebateId points at RetailRebate.Id without a foreign key, so the database
// itself does not stop a sale's rows from being deleted under a return; ForgetSale checks that.
// The indexes on code and on member with product serve the two ways candidatesOf searches. Goods
// without a code hold '' rather than NULL, and candidatesOf relies on that.
const char* SchemaStep() {
    return R"SQL(
-- What each line of an approved till sale to a member paid in rebates, and to whom.
CREATE TABLE RetailRebate (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  LineId INTEGER NOT NULL,
  BillDate DATETIME NOT NULL,
  NodeId GUID NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL COLLATE NOCASE,
  UniqueCode VARCHAR(30) NOT NULL DEFAULT '' COLLATE NOCASE,
  Quantity INTEGER NOT NULL,
  MemberId GUID NOT NULL COLLATE NOCASE,
  Rebate BCD NOT NULL,
  ParentMemberId GUID COLLATE NOCASE,
  ParentRebate BCD NOT NULL);
CREATE INDEX RetailRebateBySale ON RetailRebate (CompanyCode, SerialNo);
CREATE INDEX RetailRebateByCode ON RetailRebate (CompanyCode, UniqueCode);
CREATE INDEX RetailRebateByGoods ON RetailRebate (CompanyCode, MemberId, ProductId, NodeId);
-- What a return took back of a sale line's rebates, for the quantity it brought back.
CREATE TABLE RetailRebateBack (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  RebateId INTEGER NOT NULL,
  Quantity INTEGER NOT NULL,
  Rebate BCD NOT NULL,
  ParentRebate BCD NOT NULL);
CREATE INDEX RetailRebateBackByBill ON RetailRebateBack (CompanyCode, SerialNo);
CREATE INDEX RetailRebateBackByRebate ON RetailRebateBack (RebateId);
)SQL";
}

// The order of the statements matters: the old returns are copied into RetailSalesBack before its
// insert trigger exists, so the copy leaves MemberTotal as it is. The update trigger takes the old
// row out and then puts the new one in, each under its own condition: an approved sale changed
// from 100 to 120 books -100 and +120, while one just leaving 未审核 books only the +120.
const char* SalesBackStep() {
    return R"SQL(
-- What a till return took off the sales totals of the members whose sales it brought goods back
-- of. A return counts against them here, not against the member it names.
CREATE TABLE RetailSalesBack (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  SerialNo VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberId GUID NOT NULL COLLATE NOCASE,
  Total BCD NOT NULL);
CREATE INDEX RetailSalesBackByBill ON RetailSalesBack (CompanyCode, SerialNo);
-- The returns approved before stay as they were booked: against the member each names.
INSERT INTO RetailSalesBack (CompanyCode, SerialNo, MemberId, Total)
  SELECT CompanyCode, SerialNo, MemberId, Total FROM Retail
  WHERE BillType = '零售退货入库单' AND State <> '未审核' AND MemberId IS NOT NULL;

DROP TRIGGER RetailMemberTotalInsert;
DROP TRIGGER RetailMemberTotalDelete;
DROP TRIGGER RetailMemberTotalUpdate;
CREATE TRIGGER RetailMemberTotalInsert AFTER INSERT ON Retail
WHEN NEW.MemberId IS NOT NULL AND NEW.State <> '未审核' AND NEW.BillType <> '零售退货入库单'
BEGIN
  INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal) VALUES (NEW.CompanyCode, NEW.MemberId, NEW.Total)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET SalesTotal = SalesTotal + excluded.SalesTotal;
END;
CREATE TRIGGER RetailMemberTotalDelete AFTER DELETE ON Retail
WHEN OLD.MemberId IS NOT NULL AND OLD.State <> '未审核' AND OLD.BillType <> '零售退货入库单'
BEGIN
  UPDATE MemberTotal SET SalesTotal = SalesTotal - OLD.Total
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
END;
CREATE TRIGGER RetailMemberTotalUpdate AFTER UPDATE OF CompanyCode, MemberId, BillType, Total, State ON Retail
WHEN (OLD.MemberId IS NOT NULL AND OLD.State <> '未审核' AND OLD.BillType <> '零售退货入库单')
  OR (NEW.MemberId IS NOT NULL AND NEW.State <> '未审核' AND NEW.BillType <> '零售退货入库单')
BEGIN
  UPDATE MemberTotal SET SalesTotal = SalesTotal - OLD.Total
    WHERE OLD.MemberId IS NOT NULL AND OLD.State <> '未审核' AND OLD.BillType <> '零售退货入库单'
      AND CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
  INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal)
    SELECT NEW.CompanyCode, NEW.MemberId, NEW.Total
    WHERE NEW.MemberId IS NOT NULL AND NEW.State <> '未审核' AND NEW.BillType <> '零售退货入库单'
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET SalesTotal = SalesTotal + excluded.SalesTotal;
END;
CREATE TRIGGER RetailSalesBackTotalInsert AFTER INSERT ON RetailSalesBack
BEGIN
  INSERT INTO MemberTotal (CompanyCode, MemberId, SalesTotal) VALUES (NEW.CompanyCode, NEW.MemberId, -NEW.Total)
    ON CONFLICT (CompanyCode, MemberId) DO UPDATE SET SalesTotal = SalesTotal + excluded.SalesTotal;
END;
CREATE TRIGGER RetailSalesBackTotalDelete AFTER DELETE ON RetailSalesBack
BEGIN
  UPDATE MemberTotal SET SalesTotal = SalesTotal + OLD.Total
    WHERE CompanyCode = OLD.CompanyCode AND MemberId = OLD.MemberId;
END;
)SQL";
}

namespace {

// These words are compared with the BillType, OutBillType and InBillType values stored in the
// tables, and the SQL of SalesBackStep and its triggers spells out the return's word itself, so
// both places must agree.
const QString Sale = u"零售出库单"_s;
const QString Return = u"零售退货入库单"_s;

// num / den rounded half to even (den > 0), wide enough for an amount times a bill's profit.
__int128 divideRounded(__int128 num, __int128 den) {
    __int128 q = num / den, r = num % den;
    // C++ division truncates toward zero, so a negative remainder is moved up to make q the floor.
    // For -5 / 2 this turns q = -2, r = -1 into q = -3, r = 1, and the rounding below gives -2.
    if (r < 0) {
        r += den;
        --q;
    }
    // An exact half goes up only from an odd q: 5 / 2 stays at 2, 7 / 2 becomes 4.
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return q;
}

// total × part / whole in whole cents.
Currency centsOf(const Currency& total, __int128 part, __int128 whole) {
    // Guards the division: without a positive whole there is nothing to share, and the part is
    // zero.
    if (whole <= 0) return Currency();
    // A cent is 100 raw units, so the quotient is taken in cents and scaled back. A third of 10.00
    // is 100000 × 1 / 300 = 333 cents, raw 33300. The 128-bit product keeps amount times profit
    // from overflowing before the division.
    return Currency::fromRaw(int64_t(divideRounded(__int128(total.raw()) * part, whole * 100) * 100));
}

struct SaleLine {
    qint64 lineId = 0;
    QString productId, uniqueCode;
    qint64 quantity = 0;
    // Negative for a line sold below the assessment price; it lowers the bill's profit but gets no
    // weight in recordLines.
    Currency profit;
};

// The lines of an approved sale with what each made over the assessment price of the stock it
// took: its issues, read through the bill's own index, summed per depot, product and code (which
// a bill's lines never share).
std::vector<SaleLine> saleLines(ServerDb& db, const QString& company, const QString& serialNo) {
    // Upper case on all three parts lets the issue and the bill line meet even when they spell an
    // id or code in different case.
    const auto key = [](const QString& depot, const QString& product, const QString& code) {
        return depot.toUpper() + u'\n' + product.toUpper() + u'\n' + code.toUpper();
    };
    QHash<QString, qint64> profits;
    {
        // One line may draw on several stock records, hence the sum: sold at 50, two pieces from
        // stock at 30 and one from stock at 35 make 40 + 15 = 55. Quantities are plain counts, so
        // the sum stays in raw currency units. The issues must be booked before this runs; a line
        // without any counts as zero profit.
        Statement st(
            db,
            u"SELECT o.DepotId, o.ProductId, o.UniqueCode, SUM((o.OutPrice - i.InPrice) * o.OutQuantity) "
            "FROM StockOut o JOIN StockIn i ON i.Id = o.InId WHERE o.CompanyCode = ? "
            "AND o.OutSerialNo = ? AND o.OutBillType = ? GROUP BY o.DepotId, o.ProductId, o.UniqueCode"_s);
        st.bindAll({company, serialNo, Sale});
        while (st.next())
            profits.insert(key(st.text(0), st.text(1), st.text(2)), st.integer(3));
    }
    Statement st(db, u"SELECT LineId, DepotId, ProductId, UniqueCode, Quantity FROM RetailDtl "
                     "WHERE CompanyCode = ? AND SerialNo = ? ORDER BY LineId"_s);
    st.bindAll({company, serialNo});
    std::vector<SaleLine> lines;
    while (st.next())
        lines.push_back({st.integer(0), st.text(2), st.text(3), st.integer(4),
                         Currency::fromRaw(profits.value(key(st.text(1), st.text(2), st.text(3))))});
    return lines;
}

// The running sums per member in the order met.
void addShare(std::vector<Share>& shares, const QString& memberId, const QString& subMemberId,
              const Currency& amount) {
    // A linear search keeps the order in which members are first met. Both ids must match, so an
    // introducer gets a separate share for each buyer he introduced.
    for (Share& s : shares)
        if (s.memberId.compare(memberId, Qt::CaseInsensitive) == 0 &&
            s.subMemberId.compare(subMemberId, Qt::CaseInsensitive) == 0) {
            s.amount += amount;
            return;
        }
    shares.push_back({memberId, subMemberId, amount});
}

// The rebate rows a return line may take back from, in order: the sale that issued the code, or
// the member's sales of the product, those of the return's shop first, then his sales at the
// other shops (goods bought at one shop come back at another), newest first, whatever their days
// and the return's: the stock check counts every sale of the shop, so a return dated before its
// sale still brings its goods back and takes back what the sale paid for them.
std::vector<qint64> candidatesOf(ServerDb& db, const QString& company, const QString& returnSerial,
                                 const QString& nodeId, const QString& memberId, const QString& productId,
                                 const QString& code) {
    std::vector<qint64> ids;
    // With a code the search ignores the member the return names: the rebate goes back from
    // whoever bought that piece.
    if (!code.isEmpty()) {
        // The code's last issue at a till before the return received it: the record the return
        // made is newer than the one that sale took the code from.
        Statement st(
            db, u"SELECT b.Id FROM RetailRebate b WHERE b.CompanyCode = ?1 AND b.UniqueCode = ?2 "
                "AND b.ProductId = ?3 AND b.SerialNo = (SELECT o.OutSerialNo FROM StockIn r "
                "JOIN StockOut o ON o.CompanyCode = r.CompanyCode AND o.UniqueCode = r.UniqueCode "
                "AND o.OutBillType = ?4 AND o.InId < r.Id WHERE r.CompanyCode = ?1 AND r.InSerialNo = ?5 "
                "AND r.InBillType = ?6 AND r.UniqueCode = ?2 ORDER BY o.Id DESC LIMIT 1)"_s);
        st.bindAll({company, code, productId, Sale, returnSerial, Return});
        // At most one row, and none when the issuing sale recorded no rebate rows. Suppose the
        // code was sold from stock record 10, returned as record 20 and sold again from 20: for
        // that return o.InId < 20 leaves only the first sale.
        if (st.next()) ids.push_back(st.integer(0));
        return ids;
    }
    // Goods without a code can be traced only through the member, so an anonymous return of them
    // takes back nothing.
    if (memberId.isEmpty()) return ids;
    // In SQLite the comparison NodeId = ? yields 1 or 0, so sorting it descending puts the
    // return's own shop first.
    Statement st(db, u"SELECT Id FROM RetailRebate WHERE CompanyCode = ? AND MemberId = ? AND ProductId = ? "
                     "AND UniqueCode = '' ORDER BY NodeId = ? DESC, BillDate DESC, Id DESC"_s);
    st.bindAll({company, memberId, productId, nodeId});
    while (st.next())
        ids.push_back(st.integer(0));
    return ids;
}

// Writes what each line paid of the sale's rebates: shared out over the lines that made a
// profit, by their profit (a bill without any gives its first line whatever it booked).
void recordLines(ServerDb& db, const QString& company, const QString& serialNo,
                 const std::vector<SaleLine>& lines, const SaleRebate& rebate) {
    Statement head(db, u"SELECT BillDate, NodeId FROM Retail WHERE CompanyCode = ? AND SerialNo = ?"_s);
    head.bindAll({company, serialNo});
    if (!head.next()) return;
    const QString billDate = head.text(0), nodeId = head.text(1);
    std::vector<int64_t> weights;
    __int128 whole = 0;
    for (const SaleLine& l : lines) {
        // Loss lines weigh zero, so no line is given a negative share.
        weights.push_back(std::max<int64_t>(l.profit.raw(), 0));
        whole += weights.back();
    }
    // Gives the first line the whole weight when no line made a profit; this also avoids a zero
    // whole, and a booked rebate still lands on a row a return can find.
    if (whole == 0 && !weights.empty()) whole = weights.front() = 1;
    Statement insert(db,
                     u"INSERT INTO RetailRebate (CompanyCode, SerialNo, LineId, BillDate, NodeId, ProductId, "
                     "UniqueCode, Quantity, MemberId, Rebate, ParentMemberId, ParentRebate) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // Each line gets the difference between two rounded running sums instead of a rounded share of
    // its own, so rounding errors do not pile up. A rebate of 1.00 over three equal lines runs
    // 0.33, 0.67, 1.00 and pays 0.33, 0.34, 0.33.
    __int128 upTo = 0;
    Currency ownBefore, sharedBefore;
    for (size_t k = 0; k < lines.size(); ++k) {
        const SaleLine& l = lines[k];
        upTo += weights[k];
        // The last line of profit takes whatever the cents left, so the lines add up to the bill.
        const Currency ownTo = upTo == whole ? rebate.own : centsOf(rebate.own, upTo, whole);
        // Loss lines after the last line of profit also see upTo equal to whole, but their
        // difference to the sum before is zero.
        const Currency sharedTo = upTo == whole ? rebate.shared : centsOf(rebate.shared, upTo, whole);
        insert.reset();
        // Lines with zero rebate are written too: RecordReturn needs them to find the buyer whose
        // sales total goes down. A missing introducer is stored as NULL.
        insert.bindAll({company, serialNo, l.lineId, billDate, nodeId, l.productId, l.uniqueCode, l.quantity,
                        rebate.memberId, qlonglong((ownTo - ownBefore).raw()),
                        rebate.parentId.isEmpty() ? QVariant() : QVariant(rebate.parentId),
                        qlonglong((sharedTo - sharedBefore).raw())});
        insert.exec();
        ownBefore = ownTo;
        sharedBefore = sharedTo;
    }
}

} // namespace

// Needs the sale's head, lines and stock issues in the database already, because profit and shares
// are read from there. The rebates are returned as well as recorded; nothing is booked for the
// members here.
SaleRebate RecordSale(ServerDb& db, const QString& company, const QString& serialNo, const QString& memberId,
                      const QString& parentId, const Currency& ownRate, const Currency& sharedRate) {
    SaleRebate rebate{memberId, Currency(), parentId, Currency()};
    // A sale without a member leaves no rows, so later returns find nothing to take back from it.
    if (memberId.isEmpty()) return rebate;
    const std::vector<SaleLine> lines = saleLines(db, company, serialNo);
    Currency profit;
    for (const SaleLine& l : lines)
        profit += l.profit;
    // Losses count against the gains here: lines of +30 and -10 give rebates on 20, which
    // recordLines then puts wholly on the first of them. A bill without overall profit pays
    // nothing, yet its lines are still recorded.
    if (profit > Currency()) {
        rebate.own = AmountAtRate(profit, ownRate);
        if (!parentId.isEmpty()) rebate.shared = AmountAtRate(profit, sharedRate);
    }
    recordLines(db, company, serialNo, lines, rebate);
    return rebate;
}

// Stores amounts already booked instead of computing them from rates. A sale that has rows is left
// alone, so calling this again does not double them.
void RecordBookedSale(ServerDb& db, const QString& company, const QString& serialNo,
                      const SaleRebate& booked) {
    if (booked.memberId.isEmpty()) return;
    if (db.scalar(u"SELECT 1 FROM RetailRebate WHERE CompanyCode = ? AND SerialNo = ? LIMIT 1"_s,
                  {company, serialNo})
            .isValid())
        return;
    recordLines(db, company, serialNo, saleLines(db, company, serialNo), booked);
}

// Spreads each returned line over the sale rows candidatesOf offers until its quantity is used up;
// any quantity beyond them takes back nothing. For goods with codes the return's own stock
// receipts must exist first, since the search starts from them. The caller has to pass the result
// to BookSalesBack for the sales totals to change.
TakenBack RecordReturn(ServerDb& db, const QString& company, const QString& serialNo) {
    TakenBack taken;
    Statement head(
        db, u"SELECT NodeId, COALESCE(MemberId, '') FROM Retail WHERE CompanyCode = ? AND SerialNo = ?"_s);
    head.bindAll({company, serialNo});
    if (!head.next()) return taken;
    const QString nodeId = head.text(0), memberId = head.text(1).trimmed();
    Statement lines(db, u"SELECT ProductId, UniqueCode, Quantity, Price FROM RetailDtl WHERE CompanyCode = ? "
                        "AND SerialNo = ? ORDER BY LineId"_s);
    lines.bindAll({company, serialNo});
    // The sums over RetailRebateBack cover all returns so far, including rows this very return has
    // just written. The sale line's price comes by subquery, so it is NULL when that line no
    // longer exists.
    Statement row(
        db, u"SELECT b.Quantity, b.Rebate, b.ParentRebate, b.MemberId, COALESCE(b.ParentMemberId, ''), "
            "COALESCE(SUM(k.Quantity), 0), COALESCE(SUM(k.Rebate), 0), COALESCE(SUM(k.ParentRebate), 0), "
            "(SELECT d.Price FROM RetailDtl d WHERE d.LineId = b.LineId AND d.CompanyCode = b.CompanyCode "
            "AND d.SerialNo = b.SerialNo) "
            "FROM RetailRebate b LEFT JOIN RetailRebateBack k ON k.RebateId = b.Id WHERE b.Id = ? "
            "GROUP BY b.Id"_s);
    Statement insert(db, u"INSERT INTO RetailRebateBack (CompanyCode, SerialNo, RebateId, Quantity, Rebate, "
                         "ParentRebate) VALUES (?, ?, ?, ?, ?, ?)"_s);
    while (lines.next()) {
        const QString code = lines.text(1);
        qint64 left = lines.integer(2);
        const Currency paidBack = Currency::fromRaw(lines.integer(3));
        const std::vector<qint64> ids =
            candidatesOf(db, company, serialNo, nodeId, memberId, lines.text(0), code);
        // Goods without codes come first from sales that still have rebate to take back, then from
        // the others, so their buyer's sales total comes back with them too.
        for (int pass = code.isEmpty() ? 0 : 1; pass < 2 && left > 0; ++pass) {
            for (const qint64 id : ids) {
                if (left <= 0) break;
                // Run afresh for each candidate, so two lines of one return with the same product
                // do not take the same pieces twice.
                row.reset();
                row.bind(id);
                if (!row.next()) continue;
                const qint64 quantity = row.integer(0), back = row.integer(5);
                const Currency own = Currency::fromRaw(row.integer(1)),
                               shared = Currency::fromRaw(row.integer(2));
                const Currency ownBack = Currency::fromRaw(row.integer(6)),
                               sharedBack = Currency::fromRaw(row.integer(7));
                const QString buyer = row.text(3), parent = row.text(4);
                // Without the sale line's price, the price paid back stands in, so the minimum
                // below has no effect.
                const Currency soldAt = row.isNull(8) ? paidBack : Currency::fromRaw(row.integer(8));
                if (quantity - back <= 0) continue;
                // The first pass passes over rows with no rebate left; the second takes them for
                // the sake of the sales total.
                if (pass == 0 && own <= ownBack && shared <= sharedBack) continue;
                const qint64 take = std::min(left, quantity - back);
                left -= take;
                // In proportion to the quantity, by the running sums: all of it back takes it all.
                const Currency ownTake = centsOf(own, back + take, quantity) - ownBack;
                // A rebate of 0.50 on 4 pieces returned one by one runs 0.12, 0.25, 0.38, 0.50, so
                // the returns take 0.12, 0.13, 0.13 and 0.12.
                const Currency sharedTake = centsOf(shared, back + take, quantity) - sharedBack;
                // Written even when both amounts are zero, because the quantity must count as
                // returned.
                insert.reset();
                insert.bindAll(
                    {company, serialNo, id, take, qlonglong(ownTake.raw()), qlonglong(sharedTake.raw())});
                insert.exec();
                // Shares are credited to the members on the sale's rebate row, who may differ from
                // the member named on the return.
                if (ownTake > Currency()) addShare(taken.own, buyer, QString(), ownTake);
                if (sharedTake > Currency() && !parent.isEmpty())
                    addShare(taken.shared, parent, buyer, sharedTake);
                // The buyer's sales total gives back what the return pays back, never more than
                // the sale counted for those goods.
                const Currency sales = std::min(paidBack, soldAt) * take;
                // Sold at 80 and paid back at 100, two pieces take 160 off the total, not 200.
                if (sales > Currency()) addShare(taken.sales, buyer, QString(), sales);
            }
        }
    }
    return taken;
}

// Each insert fires RetailSalesBackTotalInsert, which lowers the member's SalesTotal, so calling
// this twice for one return would lower it twice. RecordReturn has already merged the sales per
// buyer, which gives one row per member.
void BookSalesBack(ServerDb& db, const QString& company, const QString& serialNo, const TakenBack& taken) {
    Statement insert(db, u"INSERT INTO RetailSalesBack (CompanyCode, SerialNo, MemberId, Total) "
                         "VALUES (?, ?, ?, ?)"_s);
    for (const Share& s : taken.sales) {
        insert.reset();
        insert.bindAll({company, serialNo, s.memberId, qlonglong(s.amount.raw())});
        insert.exec();
    }
}

// Has to check before it deletes: the link to a return runs through the very rows removed here.
// When a return has taken back from the sale, it throws and deletes nothing.
void ForgetSale(ServerDb& db, const QString& company, const QString& serialNo) {
    // The outer join keeps the refusal working when the product's row is gone; the message then
    // shows the product id instead of its code.
    Statement st(db, u"SELECT COALESCE(p.ProductCode, b.ProductId) FROM RetailRebate b "
                     "JOIN RetailRebateBack k ON k.RebateId = b.Id "
                     "LEFT JOIN Product p ON p.CompanyCode = b.CompanyCode AND p.ProductId = b.ProductId "
                     "WHERE b.CompanyCode = ? AND b.SerialNo = ? LIMIT 1"_s);
    st.bindAll({company, serialNo});
    if (st.next()) throw EKvoError(u"商品 %1 已经有零售退货，不能反审核"_s.arg(st.text(0)));
    db.exec(u"DELETE FROM RetailRebate WHERE CompanyCode = ? AND SerialNo = ?"_s, {company, serialNo});
}

// Undoes both RecordReturn and BookSalesBack. With the RetailRebateBack rows gone, their
// quantities and rebates are open to other returns again.
void ForgetReturn(ServerDb& db, const QString& company, const QString& serialNo) {
    db.exec(u"DELETE FROM RetailRebateBack WHERE CompanyCode = ? AND SerialNo = ?"_s, {company, serialNo});
    // The delete trigger adds each row's total back to the member's SalesTotal, so it must not be
    // adjusted separately.
    db.exec(u"DELETE FROM RetailSalesBack WHERE CompanyCode = ? AND SerialNo = ?"_s, {company, serialNo});
}

// Fills the rebate tables from bills already approved. Sales come before returns, because a return
// can only take back from recorded sale rows. Running it again skips the bills that have rows; a
// return that matched nothing leaves none and is tried again.
void RecordStoredBills(ServerDb& db) {
    // What the bonus ledger booked for each sale: the buyer's rebate and his introducer's share.
    struct Booked {
        Currency own;
        QString parentId;
        Currency shared;
    };
    QHash<QString, Booked> booked;
    {
        Statement st(db, u"SELECT CompanyCode, SerialNo, Source, MemberId, SUM(Bonuse) FROM MemberBonuse "
                         "WHERE BillType = ? AND Source IN ('消费奖励', '下级会员消费') "
                         "GROUP BY CompanyCode, SerialNo, Source, MemberId"_s);
        st.bind(Sale);
        while (st.next()) {
            // The key joins company and bill number in upper case, and the lookup further down
            // must build it the same way.
            Booked& b = booked[st.text(0).toUpper() + u'\n' + st.text(1).toUpper()];
            if (st.text(2) == u"消费奖励")
                b.own += Currency::fromRaw(st.integer(4));
            else {
                b.parentId = st.text(3);
                b.shared += Currency::fromRaw(st.integer(4));
            }
        }
    }
    // The bills first, then their rows: nothing is written under a read of the same tables.
    const auto approved = [&](const QString& billType, bool withMember) {
        std::vector<std::pair<QString, QString>> bills;
        // The flag bound to the second parameter switches the member condition off when it is 0.
        // Within a company the bills come by date, so earlier returns take their goods back first.
        Statement st(
            db, u"SELECT CompanyCode, SerialNo FROM Retail WHERE BillType = ? AND State <> '未审核' "
                "AND (? = 0 OR COALESCE(MemberId, '') <> '') ORDER BY CompanyCode, BillDate, SerialNo"_s);
        st.bindAll({billType, withMember ? 1 : 0});
        while (st.next())
            bills.emplace_back(st.text(0), st.text(1));
        return bills;
    };
    for (const auto& [company, serial] : approved(Sale, true)) {
        // A sale the ledger knows nothing of gets zero amounts, and its lines are still recorded.
        const Booked b = booked.value(company.toUpper() + u'\n' + serial.toUpper());
        const QString member =
            db.scalar(u"SELECT MemberId FROM Retail WHERE CompanyCode = ? AND SerialNo = ?"_s,
                      {company, serial})
                .toString();
        RecordBookedSale(db, company, serial, {member, b.own, b.parentId, b.shared});
    }
    // Returns without a member are included, since goods with codes are traced without one. The
    // result of RecordReturn is dropped on purpose of this pass: only RetailRebateBack rows are
    // written, and no sales total moves.
    for (const auto& [company, serial] : approved(Return, false))
        if (!db.scalar(u"SELECT 1 FROM RetailRebateBack WHERE CompanyCode = ? AND SerialNo = ? LIMIT 1"_s,
                       {company, serial})
                 .isValid())
            RecordReturn(db, company, serial);
}

} // namespace kvo::server::till_rebates

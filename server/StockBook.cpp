/*
 * Books a company's goods as receipt records (StockIn) with a remaining quantity and issues
 * (StockOut) that point at the record they drew on. A second pair of tables holds goods placed
 * with customers, and StockOnWay holds goods between shops. receive and issue are the two basic
 * moves; returns, placements, transfers and price changes are built from them and hand on a
 * StockOrigin, so goods keep their first cost, date and supplier. The reversals look for later use
 * of the goods first, then restore quantities and delete rows. Several methods write before a
 * later step can throw, so they count on the caller's transaction.
 */
#include "server/StockBook.h"

#include "platform/base/Errors.h"
#include "server/CallContext.h"
#include "server/ServerDb.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

// Slots of the statements a book caches. The SQL given for a slot is read the first time and
// ignored afterwards, so two different texts must not share one slot.
enum Prepared {
    CodeInStock,
    InsertIn,
    CodeInDepot,
    OldestOfProduct,
    TakeFromIn,
    InsertOut,
    CodeElsewhere,
    LastIssueOfCode,
    // The three InScope entries take two slots apiece, one per row of ReturnKinds, because the
    // scope column is part of their SQL text. IssuedInScope is 8, so the wholesale sum uses slot
    // 8, the retail sum slot 9, and ReturnedInScope starts at 10.
    IssuedInScope,
    ReturnedInScope = IssuedInScope + 2,
    IssuesBackInScope = ReturnedInScope + 2,
    InsertChannelIn = IssuesBackInScope + 2,
    ChannelOfCode,
    ChannelOfProduct,
    ChannelOfProductNewest,
    TakeFromChannel,
    InsertChannelOut,
    PutOnWay,
    MarkupOf,
    InsertReturnTake,
    // The constructor sizes the slot table by this value, so it has to stay the last entry.
    Count
};

// What each kind of return takes back: goods that left by its kind of issue, within the
// partner (a wholesale customer) or the shop (a till's customers are nobody in particular) they
// left to. A code goes back to the wholesale customer it was delivered to; a code sold at a till
// comes back at any shop.
struct ReturnKind {
    // The stored bill type of the return, compared with StockIn.InBillType; issueType below is its
    // counterpart in StockOut.OutBillType. Both are matched as exact text.
    const char16_t* returnType;
    const char16_t* issueType;
    const char16_t* scope; // the column both sides share
    // Where true, a code comes back only from the partner of its last issue. Where false, just the
    // type of that issue is checked, not the shop.
    bool codeToPartner;
    // Message texts: in notIssued and otherProduct %1 is the code. In tooMany %1 is the product,
    // %2 what may still come back and %3 what was asked for. returnedSince is raised when an issue
    // is reversed, with the product as %1.
    const char16_t* notIssued;
    const char16_t* otherProduct;
    const char16_t* tooMany;
    const char16_t* returnedSince;
};
// A row's position here is also its offset into the InScope slots, and LinkStoredReturns binds
// rows 0 and 1 by index. A further kind of return therefore needs wider slot ranges and one more
// placeholder in that query.
const ReturnKind ReturnKinds[] = {
    {u"批发退货入库单", u"批发出库单", u"PartnerId", true, u"唯一码 %1 不是批发给该往来单位的商品，不能退货",
     u"唯一码 %1 在批发出库时是另一种商品",
     u"商品 %1 的退货数量超过了批发给该往来单位的数量：可退 %2，退货 %3",
     u"商品 %1 已经有批发退货，不能反审核"},
    {u"零售退货入库单", u"零售出库单", u"NodeId", false, u"唯一码 %1 不是零售出库的商品，不能退货",
     u"唯一码 %1 在零售出库时是另一种商品", u"商品 %1 的退货数量超过了零售出库的数量：可退 %2，退货 %3",
     u"商品 %1 已经有零售退货，不能反审核"},
};

// Stops the build when a row is added without widening the first slot range. The other two ranges
// carry their own + 2 and must be changed along with it.
static_assert(std::size(ReturnKinds) == ReturnedInScope - IssuedInScope);

// Gives null for a bill type that is not a return. Otherwise the pointer leads into the static
// table, so it stays valid and can be subtracted from ReturnKinds to get the row's index.
const ReturnKind* returnKindOf(const QString& billType) {
    for (const ReturnKind& k : ReturnKinds)
        if (billType == QStringView(k.returnType)) return &k;
    return nullptr;
}

// Falls back to the id when the depot is not found or has an empty name, so that an error message
// still names something.
QString depotName(ServerDb& db, const QString& company, const QString& depotId) {
    const QString name =
        db.scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE"_s,
                  {company, depotId})
            .toString();
    return name.isEmpty() ? depotId : name;
}

// Also given a shop's id by receive, for goods in transit; an id the address book doesn't hold
// comes back unchanged.
QString partnerName(ServerDb& db, const QString& company, const QString& id) {
    const QString name =
        db.scalar(u"SELECT AddressBookName FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? "
                  "COLLATE NOCASE"_s,
                  {company, id})
            .toString();
    return name.isEmpty() ? id : name;
}

// The issues of a kind's scope that goods without codes come back from, newest first, each with
// what is still out of it: what it sent out less what returns took back of it. Bound: company,
// product, scope value, issue type (and, madeBy, the latest time an issue may have been made).
QString issuesBackSql(const ReturnKind& k, bool madeBy) {
    // Columns are the issue's id, its receipt's id, the quantity still out, then the four origin
    // fields in the order originOf reads them. The scope is a column name and can't be bound, so
    // it goes into the text. An issue of 5 with takes of 2 and 3 is still listed, with 0 left,
    // which is why callers skip such rows.
    return u"SELECT o.Id, o.InId, o.OutQuantity - COALESCE((SELECT SUM(t.Quantity) FROM StockReturnTake t "
           u"WHERE t.OutId = o.Id), 0), i.FirstInPrice, i.InPrice, i.FirstInBillDate, i.FirstPartnerId "
           u"FROM StockOut o JOIN StockIn i ON i.Id = o.InId WHERE o.CompanyCode = ? AND o.ProductId = ? "
           u"AND o.%1 = ? AND o.OutBillType = ? AND o.UniqueCode = ''%2 "
           u"ORDER BY o.OutBillDate DESC, o.Id DESC"_s.arg(QStringView(k.scope),
                                                           madeBy ? u" AND o.AppendTime <= ?"_s : QString());
}

// Decides which returned units may share one stock record. The additional code takes no part in
// the comparison, and partner ids are compared without regard to case.
bool sameOrigin(const StockOrigin& a, const StockOrigin& b) {
    return a.firstInPrice == b.firstInPrice && a.inPrice == b.inPrice &&
           a.firstInBillDate == b.firstInBillDate &&
           a.firstPartnerId.compare(b.firstPartnerId, Qt::CaseInsensitive) == 0;
}

// Reads four columns in a row starting at from: first price, in price, first bill date, first
// partner. Queries that feed it must select them in that order; the prices are stored as the raw
// integer of Currency.
StockOrigin originOf(const Statement& st, int from) {
    StockOrigin o;
    o.firstInPrice = Currency::fromRaw(st.integer(from));
    o.inPrice = Currency::fromRaw(st.integer(from + 1));
    o.firstInBillDate = dbParseDateTime(st.text(from + 2));
    o.firstPartnerId = st.text(from + 3);
    return o;
}

// The same with the record's additional code after them.
StockOrigin recordOf(const Statement& st, int from) {
    StockOrigin o = originOf(st, from);
    o.auxCode = st.text(from + 4);
    return o;
}

} // namespace

namespace stock_book {

// Hands back the SQL text without running it. The index by InId serves the removal of a return's
// links, the one by OutId the sum of what came back of an issue. The check on Quantity is why the
// code that fills the table drops zero amounts.
const char* ReturnTakeStep() {
    return R"SQL(
-- What a return's stock record of goods without codes took back of each issue it came back from.
CREATE TABLE StockReturnTake (
  Id INTEGER PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  InId INTEGER NOT NULL,
  OutId INTEGER NOT NULL,
  Quantity INTEGER NOT NULL CHECK (Quantity > 0));
CREATE INDEX StockReturnTakeByIn ON StockReturnTake (InId);
CREATE INDEX StockReturnTakeByOut ON StockReturnTake (OutId);
)SQL";
}

// Fills in the links for returns without codes that have none yet. A return takes from issues made
// no later than itself, newest first: a return of 5 against issues of 3 (newer) and 4 links 3 and
// 2. If the issues don't cover it, the rest stays unlinked and no error is raised. A second run
// passes over records that already have a link.
void LinkStoredReturns(ServerDb& db) {
    struct Record {
        qint64 id = 0, quantity = 0;
        QString company, scope, productId, appendTime;
        const ReturnKind* kind = nullptr;
    };
    // Read completely before the first insert, because the query tests the very table the loop
    // below writes to.
    std::vector<Record> records;
    {
        Statement st(db, u"SELECT r.Id, r.CompanyCode, r.NodeId, COALESCE(r.PartnerId, ''), r.ProductId, "
                         u"r.InBillType, r.InQuantity, r.AppendTime FROM StockIn r WHERE r.UniqueCode = '' "
                         u"AND r.InBillType IN (?, ?) AND NOT EXISTS (SELECT 1 FROM StockReturnTake t "
                         u"WHERE t.InId = r.Id) ORDER BY r.Id"_s);
        st.bindAll(
            {QString::fromUtf16(ReturnKinds[0].returnType), QString::fromUtf16(ReturnKinds[1].returnType)});
        while (st.next()) {
            Record r;
            r.id = st.integer(0);
            r.company = st.text(1);
            r.kind = returnKindOf(st.text(5));
            // The value must come from the column the kind shares with its issues: the shop for
            // retail, the partner for wholesale.
            r.scope = r.kind->scope == QStringView(u"NodeId") ? st.text(2) : st.text(3);
            r.productId = st.text(4);
            r.quantity = st.integer(6);
            r.appendTime = st.text(7);
            records.push_back(std::move(r));
        }
    }
    // Goes in order of record id and stores one return's links before looking at the next, so the
    // next one sees those units as already taken back.
    for (const Record& r : records) {
        std::vector<std::pair<qint64, qint64>> takes;
        {
            Statement st(db, issuesBackSql(*r.kind, true));
            st.bindAll(
                {r.company, r.productId, r.scope, QString::fromUtf16(r.kind->issueType), r.appendTime});
            qint64 left = r.quantity;
            while (left > 0 && st.next()) {
                const qint64 q = std::min(left, st.integer(2));
                // An issue that has come back in full gives 0; it is passed over, and an older one
                // may still have room.
                if (q <= 0) continue;
                takes.emplace_back(st.integer(0), q);
                left -= q;
            }
        }
        for (const auto& [outId, quantity] : takes)
            db.exec(u"INSERT INTO StockReturnTake (CompanyCode, InId, OutId, Quantity) VALUES (?, ?, ?, ?)"_s,
                    {r.company, r.id, outId, quantity});
    }
}

} // namespace stock_book

StockBook::StockBook(ServerDb& db, QString company, QDateTime now)
    : m_db(db), m_company(std::move(company)), m_now(std::move(now)) {
    // The slots start out empty; prepared fills one when it is first asked for.
    m_statements.resize(Count);
}

StockBook::~StockBook() = default;

// Statements are prepared once per book: a bill of a thousand codes prepares each once.
Statement& StockBook::prepared(int which, const char16_t* sql) {
    return prepared(which, QString::fromUtf16(sql));
}

// Returns the slot's one Statement, reset if it existed already. A reference kept from an earlier
// call for the same slot is the same object, so its current row is gone after this call; read what
// is needed from a row before asking for the slot again.
Statement& StockBook::prepared(int which, const QString& sql) {
    auto& st = m_statements[size_t(which)];
    if (!st)
        st = std::make_unique<Statement>(m_db, sql);
    else
        st->reset();
    return *st;
}

// A bill's lines carry the same few dates: each is put in its stored form once per book.
QString StockBook::dateText(const QDateTime& dt) {
    // Compares date, time and time spec separately, because QDateTime's own equality compares
    // moments: the same moment written in local time and in UTC would count as equal though the
    // two may be written differently.
    for (const auto& [at, text] : m_dateTexts)
        if (at.date() == dt.date() && at.time() == dt.time() && at.timeSpec() == dt.timeSpec()) return text;
    // Holds at most eight dates and drops the one put in first, so a ninth date pushes out the
    // first. The scan stays short, and since the text is returned by value the removal can't
    // disturb a caller.
    if (m_dateTexts.size() >= 8) m_dateTexts.erase(m_dateTexts.begin());
    m_dateTexts.emplace_back(dt, dbDateTimeText(dt));
    return m_dateTexts.back().second;
}

// Tells whether the company has the code in a depot, with a customer or in transit. The first two
// need a remaining quantity, since their rows outlive the goods; a StockOnWay row is deleted on
// arrival, so its mere presence counts.
bool StockBook::holds(const QString& uniqueCode) {
    return m_db
        .scalar(u"SELECT 1 FROM StockIn WHERE CompanyCode = ? AND UniqueCode = ? AND InRemainQuantity > 0 "
                "UNION ALL SELECT 1 FROM ChannelStockIn WHERE CompanyCode = ? AND UniqueCode = ? "
                "AND InRemainQuantity > 0 UNION ALL SELECT 1 FROM StockOnWay WHERE CompanyCode = ? "
                "AND UniqueCode = ? LIMIT 1"_s,
                {m_company, uniqueCode, m_company, uniqueCode, m_company, uniqueCode})
        .isValid();
}

// Adds one StockIn record with its whole quantity remaining. Without an origin the goods count as
// new: the item's price becomes both prices, and the bill gives first date and partner. With one,
// those four values come from the origin and the item's price is not stored. The insert is the
// last write on success, and receiveReturn and reprice rely on that when they ask for the last row
// id.
void StockBook::receive(const StockDocument& doc, const StockItem& item,
                        const std::optional<StockOrigin>& origin) {
    if (!item.uniqueCode.isEmpty()) {
        // Goods a customer holds or a transfer carries are not in a depot, yet still the company's.
        Statement& elsewhere = prepared(
            CodeElsewhere,
            u"SELECT 1, c.PartnerId FROM ChannelStockIn c WHERE c.CompanyCode = ? AND c.UniqueCode = ? "
            u"AND c.InRemainQuantity > 0 UNION ALL SELECT 2, w.NodeId FROM StockOnWay w "
            u"WHERE w.CompanyCode = ? AND w.UniqueCode = ? LIMIT 1");
        elsewhere.bindAll({m_company, item.uniqueCode, m_company, item.uniqueCode});
        if (elsewhere.next()) {
            // The first column tells the two halves of the query apart: 1 is a customer's stock
            // and brings the partner's id, 2 is a transfer and brings the receiving shop's id. The
            // name is fetched before the reset gives up the row.
            const bool channel = elsewhere.integer(0) == 1;
            const QString name = partnerName(m_db, m_company, elsewhere.text(1));
            elsewhere.reset();
            if (channel)
                throw EKvoError(u"唯一码 %1 在往来单位“%2”的渠道库存中，不能重复入库"_s.arg(
                    braced(item.uniqueCode), name));
            throw EKvoError(
                u"唯一码 %1 正在调往“%2”的途中，不能重复入库"_s.arg(braced(item.uniqueCode), name));
        }
    }
    // Example: new goods at 80 from partner P get first price 80, in price 80, the bill's date and
    // P. Goods that come back or move between shops bring their earlier values instead.
    const StockOrigin o = origin.value_or(StockOrigin{item.price, item.price, doc.billDate, doc.partnerId});
    Statement& st = prepared(
        InsertIn, u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
                  u"InBillType, InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, "
                  u"Handler, InQuantity, InRemainQuantity, FirstInPrice, InPrice, Note, Remark, AppendTime) "
                  u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The quantity is bound twice, for received and remaining. The two start equal, and
    // reverseReceipts later takes a remaining quantity below the received one as proof that
    // something has left the record.
    st.bindAll({m_company,
                doc.nodeId,
                item.depotId,
                item.productId,
                item.uniqueCode,
                item.auxCode,
                doc.billType,
                doc.serialNo,
                dateText(doc.billDate),
                dateText(o.firstInBillDate),
                doc.partnerId,
                o.firstPartnerId,
                doc.handler,
                item.quantity,
                item.quantity,
                qlonglong(o.firstInPrice.raw()),
                qlonglong(o.inPrice.raw()),
                doc.note,
                item.remark,
                dateText(m_now)});
    // A code in stock anywhere in the company is one the table's unique key refuses: the insert
    // itself is the test, and only a refusal asks where the code is.
    try {
        st.exec();
    } catch (const EDatabaseError&) {
        // Goods without a code can't be a duplicate code, so the database's own error goes on
        // unchanged. The same happens below when the code is not found in stock, as the insert
        // then failed for some other reason.
        if (item.uniqueCode.isEmpty()) throw;
        Statement& found =
            prepared(CodeInStock, u"SELECT DepotId FROM StockIn WHERE CompanyCode = ? AND UniqueCode = ? "
                                  u"AND InRemainQuantity > 0 LIMIT 1");
        found.bind(m_company).bind(item.uniqueCode);
        if (!found.next()) throw;
        throw EKvoError(u"唯一码 %1 已经在仓库“%2”的库存中，不能重复入库"_s.arg(
            braced(item.uniqueCode), depotName(m_db, m_company, found.text(0))));
    }
}

// Draws quantity from one receipt record and writes the matching StockOut row. The result names
// both rows and carries the origin, so callers can pass the goods on at their old cost.
StockBook::Taken StockBook::take(const StockDocument& doc, const StockItem& item, qint64 inId,
                                 qint64 quantity, const StockOrigin& origin) {
    Statement& take = prepared(TakeFromIn, u"UPDATE StockIn SET InRemainQuantity = InRemainQuantity - ? "
                                           u"WHERE Id = ? AND InRemainQuantity >= ?");
    take.bindAll({quantity, inId, quantity});
    // The update repeats the quantity test in its WHERE clause, so check and deduction are one
    // step. A record that no longer has enough changes no row, and the issue is refused instead of
    // driving the remaining quantity below zero.
    if (take.exec() != 1) throw EKvoError(u"库存记录已被修改，请重新审核"_s);
    Statement& out = prepared(
        InsertOut, u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, "
                   u"AuxCode, OutBillType, OutSerialNo, OutBillDate, PartnerId, MemberId, Handler, "
                   u"IndentSerialNo, OutQuantity, OutPrice, Note, Remark, AppendTime) "
                   u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The line's additional code wins over the record's. Empty partner, member and order numbers
    // are stored as NULL. The price written is the line's own, unless atInPrice asks for the in
    // price of the record drawn on; a line spread over two batches can then have two prices.
    out.bindAll({m_company, inId, doc.nodeId, item.depotId, item.productId, item.uniqueCode,
                 item.auxCode.isEmpty() ? origin.auxCode : item.auxCode, doc.billType, doc.serialNo,
                 dateText(doc.billDate), doc.partnerId.isEmpty() ? QVariant() : doc.partnerId,
                 doc.memberId.isEmpty() ? QVariant() : doc.memberId, doc.handler,
                 doc.indentSerialNo.isEmpty() ? QVariant() : doc.indentSerialNo, quantity,
                 qlonglong((item.atInPrice ? origin.inPrice : item.price).raw()), doc.note, item.remark,
                 dateText(m_now)});
    out.exec();
    // The row id must be read straight after the insert, before another one replaces it; returns,
    // transfers and their links refer to the issue by it.
    return {inId, m_db.lastInsertRowId(), quantity, origin};
}

// Takes a line's goods out of item.depotId and returns one Taken per record drawn on. A code is
// one record; goods without codes may be spread over several batches. For those, the total is
// checked before the first write, so a shortage changes nothing for the line.
std::vector<StockBook::Taken> StockBook::issue(const StockDocument& doc, const StockItem& item) {
    std::vector<Taken> taken;
    auto record = [&](qint64 inId, qint64 quantity, const StockOrigin& origin) {
        taken.push_back(take(doc, item, inId, quantity, origin));
    };

    if (!item.uniqueCode.isEmpty()) {
        Statement& st = prepared(
            CodeInDepot, u"SELECT Id, ProductId, FirstInPrice, InPrice, FirstInBillDate, "
                         u"FirstPartnerId, AuxCode FROM StockIn WHERE CompanyCode = ? AND UniqueCode = ? "
                         u"AND DepotId = ? AND InRemainQuantity > 0");
        st.bind(m_company).bind(item.uniqueCode).bind(item.depotId);
        if (!st.next())
            throw EKvoError(u"唯一码 %1 不在仓库“%2”的库存中"_s.arg(
                braced(item.uniqueCode), depotName(m_db, m_company, item.depotId)));
        // The code alone finds the record, so the product on the line is compared separately;
        // otherwise a wrong product would be written to the issue.
        if (st.text(1).compare(item.productId, Qt::CaseInsensitive) != 0)
            throw EKvoError(u"唯一码 %1 在库存中是另一种商品"_s.arg(braced(item.uniqueCode)));
        const qint64 inId = st.integer(0);
        const StockOrigin origin = recordOf(st, 2);
        // A code stands for a single piece, so 1 is issued whatever quantity the line carries.
        record(inId, 1, origin);
        return taken;
    }

    // Oldest first, in the order the stock list shows (GetInStock): the goods that came in first
    // go out first, and a part split off a re-priced batch, which keeps the batch's time, goes in
    // the batch's turn with whatever was given back to it.
    struct Candidate {
        qint64 id, remain;
        StockOrigin origin;
    };
    // The batches are collected before any is drawn on, because take changes the remaining
    // quantity this query filters by.
    std::vector<Candidate> candidates;
    qint64 available = 0;
    {
        Statement& st =
            prepared(OldestOfProduct,
                     u"SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, FirstPartnerId, "
                     u"AuxCode FROM StockIn WHERE CompanyCode = ? AND ProductId = ? AND DepotId = ? "
                     u"AND UniqueCode = '' AND InRemainQuantity > 0 ORDER BY InBillDate, AppendTime, Id");
        st.bind(m_company).bind(item.productId).bind(item.depotId);
        // Stops once the batches cover the line. When they don't, the loop has run through all of
        // them, so the figure in the shortage message is the depot's whole stock of the product
        // without codes.
        while (st.next() && available < item.quantity) {
            candidates.push_back({st.integer(0), st.integer(1), recordOf(st, 2)});
            available += st.integer(1);
        }
    }
    if (available < item.quantity)
        throw EKvoError(u"商品 %1 在仓库“%2”的库存不足：库存 %3，需要 %4"_s
                            .arg(item.productCode, depotName(m_db, m_company, item.depotId))
                            .arg(available)
                            .arg(item.quantity));
    // Example: 7 wanted from batches of 5 and 4 gives issues of 5 and 2, leaving 0 and 2. The
    // check above guarantees that left reaches 0 within the candidates.
    qint64 left = item.quantity;
    for (const Candidate& c : candidates) {
        const qint64 q = std::min(left, c.remain);
        record(c.id, q, c.origin);
        left -= q;
        if (left == 0) break;
    }
    return taken;
}

// Stores the purchase price as the first price and adds the product's DiffPrice for the in price:
// bought at 100 with a DiffPrice of 5, the record holds 100 and 105. A product without a
// ProductInPrice row gets no markup, so both prices are equal.
void StockBook::receivePurchase(const StockDocument& doc, const StockItem& item) {
    Statement& st =
        prepared(MarkupOf, u"SELECT DiffPrice FROM ProductInPrice WHERE CompanyCode = ? AND ProductId = ?");
    st.bind(m_company).bind(item.productId);
    const Currency markup = st.next() ? Currency::fromRaw(st.integer(0)) : Currency();
    st.reset();
    receive(doc, item, StockOrigin{item.price, item.price + markup, doc.billDate, doc.partnerId});
}

// Plans where returned units come from and writes nothing. The amounts may add up to less than the
// line asks for, and the caller has to check that. Only issues without codes are considered,
// newest first.
std::vector<StockBook::Taken> StockBook::issuesBack(int kind, const QString& scopeValue,
                                                    const StockItem& item) {
    const ReturnKind& k = ReturnKinds[kind];
    Statement& st = prepared(IssuesBackInScope + kind, issuesBackSql(k, false));
    st.bindAll({m_company, item.productId, scopeValue, QString::fromUtf16(k.issueType)});
    std::vector<Taken> back;
    qint64 left = item.quantity;
    while (left > 0 && st.next()) {
        const qint64 q = std::min(left, st.integer(2));
        if (q <= 0) continue;
        // Here inId is the receipt the goods originally left and outId the issue they come back
        // from; the return's own stock record doesn't exist yet.
        back.push_back({st.integer(1), st.integer(0), q, originOf(st, 3)});
        left -= q;
    }
    st.reset();
    return back;
}

// Takes goods back at the cost they left with, whatever the line's price. A code is judged by its
// last issue; goods without codes must pass a check of totals and then be matched to single
// issues, which are recorded in StockReturnTake so the same unit can't come back twice.
void StockBook::receiveReturn(const StockDocument& doc, const StockItem& item) {
    const ReturnKind* kind = returnKindOf(doc.billType);
    if (!kind) throw EKvoError(u"单据类别错误：%1"_s.arg(doc.billType));
    // The distance from the start of the table is the row number, used below to pick this kind's
    // slots.
    const int k = int(kind - ReturnKinds);
    const QString issueType = QString::fromUtf16(kind->issueType);
    if (!item.uniqueCode.isEmpty()) {
        // The code's last issue tells where it is now: with this customer only when that issue
        // was of the kind this return takes back (a code back since is in stock again, or issued
        // again).
        Statement& st = prepared(LastIssueOfCode,
                                 u"SELECT o.OutBillType, o.PartnerId, o.ProductId, i.FirstInPrice, "
                                 u"i.InPrice, i.FirstInBillDate, i.FirstPartnerId FROM StockOut o "
                                 u"JOIN StockIn i ON i.Id = o.InId "
                                 u"WHERE o.CompanyCode = ? AND o.UniqueCode = ? ORDER BY o.Id DESC LIMIT 1");
        st.bind(m_company).bind(item.uniqueCode);
        const bool found = st.next();
        // Example: a code delivered to customer A and later sold at a till has a retail issue as
        // its last one, so a wholesale return from A is refused while a retail return at any shop
        // passes.
        if (!found || st.text(0) != issueType ||
            (kind->codeToPartner && st.text(1).compare(doc.partnerId, Qt::CaseInsensitive) != 0)) {
            st.reset();
            throw EKvoError(QString::fromUtf16(kind->notIssued).arg(braced(item.uniqueCode)));
        }
        if (st.text(2).compare(item.productId, Qt::CaseInsensitive) != 0) {
            st.reset();
            throw EKvoError(QString::fromUtf16(kind->otherProduct).arg(braced(item.uniqueCode)));
        }
        // Copied out of the row before the reset; receive needs it afterwards.
        const StockOrigin origin = originOf(st, 3);
        st.reset();
        receive(doc, item, origin);
        return;
    }
    const QString scope = QString::fromUtf16(kind->scope);
    const QString scopeValue = scope == u"NodeId" ? doc.nodeId : doc.partnerId;
    // The slot passed in already includes k, so the text with this kind's scope column is the same
    // whenever that slot is used. The COALESCE in both queries gives 0 where nothing matches, so
    // there is one row to read in any case.
    auto sum = [&](int which, const QString& sql, const QString& billType) {
        Statement& st = prepared(which, sql.arg(scope));
        st.bindAll({m_company, item.productId, scopeValue, billType});
        st.next();
        const qint64 n = st.integer(0);
        st.reset();
        return n;
    };
    const qint64 issued =
        sum(IssuedInScope + k,
            u"SELECT COALESCE(SUM(OutQuantity), 0) FROM StockOut WHERE CompanyCode = ? AND ProductId = ? "
            u"AND %1 = ? AND OutBillType = ?"_s,
            issueType);
    const qint64 returned =
        sum(ReturnedInScope + k,
            u"SELECT COALESCE(SUM(InQuantity), 0) FROM StockIn WHERE CompanyCode = ? AND ProductId = ? "
            u"AND %1 = ? AND InBillType = ?"_s,
            doc.billType);
    const auto tooMany = [&](qint64 available) {
        return EKvoError(QString::fromUtf16(kind->tooMany)
                             .arg(item.productCode)
                             .arg(std::max<qint64>(0, available))
                             .arg(item.quantity));
    };
    // Example: 10 issued to the customer and 4 returned leave 6, so a line of 7 is refused with 6
    // as the returnable quantity.
    if (item.quantity > issued - returned) throw tooMany(issued - returned);
    // Each unit comes back at what it left with: the issues it is taken back from, newest first.
    const std::vector<Taken> back = issuesBack(k, scopeValue, item);
    qint64 found = 0;
    for (const Taken& t : back)
        found += t.quantity;
    // The totals above include goods with codes, the matched issues don't. With 2 coded and 3
    // uncoded pieces issued and none returned, a line of 4 passes the first check (5) but finds
    // just 3 here and is refused with 3.
    if (found < item.quantity) throw tooMany(std::min(found, issued - returned));
    // A record per first receipt and cost, with the issues each of its units came back from.
    std::vector<std::pair<StockOrigin, std::vector<const Taken*>>> records;
    // Units with the same origin share a record: takes of 3 and 2 at one cost and 1 at another
    // make two records, of 5 and 1. The groups hold pointers into back, which must therefore stay
    // unchanged until the records are written.
    for (const Taken& t : back) {
        auto same = std::find_if(records.begin(), records.end(),
                                 [&](const auto& r) { return sameOrigin(r.first, t.origin); });
        if (same == records.end())
            records.push_back({t.origin, {&t}});
        else
            same->second.push_back(&t);
    }
    for (const auto& [origin, takes] : records) {
        StockItem part = item;
        part.quantity = 0;
        for (const Taken* t : takes)
            part.quantity += t->quantity;
        receive(doc, part, origin);
        // Must be read before the link inserts below, which would replace the last row id with
        // their own.
        const qint64 inId = m_db.lastInsertRowId();
        for (const Taken* t : takes) {
            Statement& st = prepared(InsertReturnTake,
                                     u"INSERT INTO StockReturnTake (CompanyCode, InId, OutId, Quantity) "
                                     u"VALUES (?, ?, ?, ?)");
            st.bindAll({m_company, inId, t->outId, t->quantity});
            st.exec();
        }
    }
}

namespace {

// The name is put into SQL text, alone and after the word Received, so it has to match both the
// price column and its Received counterpart in StockIn.
QString priceColumn(StockBook::Price which) {
    return which == StockBook::Price::Cost ? u"FirstInPrice"_s : u"InPrice"_s;
}

} // namespace

// Changes one price of a batch where it stands and books the change under the bill as a record
// that comes in and goes straight out. Example: of 10 received at 50, 4 were issued; re-pricing
// the other 6 to 60 gives a split record of 4 with 0 remaining at 50, the batch as 6 of 6 at 60,
// and a change record of 6 with 0 remaining.
void StockBook::reprice(const StockDocument& doc, qint64 inId, qint64 quantity, Price which,
                        Currency newPrice) {
    const QString column = priceColumn(which);
    StockDocument d = doc;
    StockItem item;
    StockOrigin origin;
    qint64 received = 0;
    {
        Statement st(m_db, u"SELECT NodeId, DepotId, ProductId, InRemainQuantity, InQuantity, FirstInPrice, "
                           u"InPrice, FirstInBillDate, FirstPartnerId, AuxCode FROM StockIn "
                           u"WHERE CompanyCode = ? AND Id = ?"_s);
        st.bind(m_company).bind(inId);
        // The bill must still match the batch exactly; if goods left or came back since it was
        // saved, the quantity being re-priced would be a different one.
        if (!st.next() || st.integer(3) != quantity)
            throw EKvoError(u"库存批次的数量已经改变，请重新保存单据"_s);
        // Shop, depot and product come from the batch and not from the caller's document, so the
        // change is booked where the goods are.
        d.nodeId = st.text(0);
        item.depotId = st.text(1);
        item.productId = st.text(2);
        item.quantity = quantity;
        received = st.integer(4);
        origin = recordOf(st, 5);
    }
    // What the record issued before goes to a record of its own at the prices it left with; the
    // batch keeps the record (its place among the receipts) with what is left.
    QVariant split;
    // When nothing has been issued there is nothing to split off, and split stays null; unreprice
    // later reads that from SplitId.
    if (received > quantity) {
        m_db.exec(
            u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
            u"InBillType, InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, "
            u"InQuantity, InRemainQuantity, FirstInPrice, InPrice, ReceivedFirstInPrice, ReceivedInPrice, "
            u"Note, Remark, AppendTime) "
            u"SELECT CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, InBillType, InSerialNo, "
            u"InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, Handler, InQuantity - ?, 0, "
            u"FirstInPrice, InPrice, ReceivedFirstInPrice, ReceivedInPrice, Note, Remark, AppendTime "
            u"FROM StockIn WHERE Id = ?"_s,
            {quantity, inId});
        split = m_db.lastInsertRowId();
        // Earlier issues move to the split record, so joins through InId go on finding the old
        // price. The copy above has to come before the batch's quantity is cut, since it works out
        // its own share from the old InQuantity.
        m_db.exec(u"UPDATE StockOut SET InId = ? WHERE InId = ?"_s, {split, inId});
        m_db.exec(u"UPDATE StockIn SET InQuantity = ? WHERE Id = ?"_s, {quantity, inId});
    }
    // COALESCE keeps the price the batch first came in at: going from 50 to 60 stores 50, and
    // going on to 70 leaves that 50 alone. The right-hand sides see the row as it was before the
    // update, so the old price is saved and not the new one.
    m_db.exec(u"UPDATE StockIn SET Received%1 = COALESCE(Received%1, %1), %1 = ? WHERE Id = ?"_s.arg(column),
              {qlonglong(newPrice.raw()), inId});
    // The change of value, a record of the bill: in at the new price, out at the old one, without
    // the code (the code's own records are its history).
    item.auxCode = origin.auxCode;
    receive(d, item, origin);
    // The change record itself keeps the old price in its price column, and the update below puts
    // the new one in its Received column. RepricedId leads back to the batch and SplitId to the
    // part split off, which is all unreprice has to go by.
    const qint64 change = m_db.lastInsertRowId();
    m_db.exec(u"UPDATE StockIn SET Received%1 = ?, RepricedId = ?, SplitId = ? WHERE Id = ?"_s.arg(column),
              {qlonglong(newPrice.raw()), inId, split, change});
    // Nothing is sold: the issue carries no sale price, only the cost it leaves with.
    take(d, item, change, quantity, origin);
}

// True when the bill has at least one change record of the kind reprice writes.
bool StockBook::repricedInPlace(const QString& serialNo) {
    return m_db
        .scalar(u"SELECT 1 FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ? AND RepricedId IS NOT NULL "
                "LIMIT 1"_s,
                {m_company, serialNo})
        .isValid();
}

// Undoes one bill's price change on one batch. It puts back oldPrice, and clears the Received
// price to NULL unless another change record for the same price still refers to the batch. It
// leaves the bill's own change record in place; reverseRepriced deletes that, and must run after
// this since the batch is looked up through it.
void StockBook::unreprice(const QString& serialNo, qint64 inId, Price which, Currency oldPrice) {
    const QString column = priceColumn(which);
    qint64 change = 0, quantity = 0;
    QVariant split;
    {
        Statement st(m_db,
                     u"SELECT Id, InQuantity, SplitId FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ? "
                     u"AND RepricedId = ?"_s);
        st.bind(m_company).bind(serialNo).bind(inId);
        if (!st.next()) throw EKvoError(u"没有找到单据调整的库存批次：%1"_s.arg(inId));
        change = st.integer(0);
        quantity = st.integer(1);
        split = st.value(2);
    }
    // Re-priced again since, the batch or the part split off it: that bill first.
    const QVariant again =
        m_db.scalar(u"SELECT InSerialNo FROM StockIn WHERE CompanyCode = ? AND Id > ? AND (RepricedId = ? OR "
                    u"RepricedId = ?) "
                    "ORDER BY Id LIMIT 1"_s,
                    {m_company, change, inId, split.isNull() ? QVariant(qlonglong(-1)) : split});
    // Changes are undone latest first. Records with a higher id that point at the batch or at its
    // split part are later changes; without a split, -1 stands in the query and matches no record.
    if (again.isValid())
        throw EKvoError(u"库存批次的单价已经再次调整，不能反审核：%1"_s.arg(again.toString()));
    {
        Statement st(m_db, u"SELECT i.InRemainQuantity, i.UniqueCode, COALESCE(p.ProductCode, i.ProductId) "
                           u"FROM StockIn i LEFT JOIN Product p ON p.CompanyCode = i.CompanyCode "
                           u"AND p.ProductId = i.ProductId WHERE i.Id = ?"_s);
        st.bind(inId);
        if (!st.next() || st.integer(0) != quantity) {
            if (!st.text(1).isEmpty())
                throw EKvoError(u"唯一码 %1 已经出库，不能反审核"_s.arg(braced(st.text(1))));
            throw EKvoError(u"商品 %1 已经有出库，不能反审核"_s.arg(st.text(2)));
        }
    }
    // The price it had, and what it came in at where no other adjustment of the price stands.
    m_db.exec(u"UPDATE StockIn SET %1 = ?1, Received%1 = CASE WHEN EXISTS (SELECT 1 FROM StockIn v "
              u"WHERE v.RepricedId = ?2 AND v.Id <> ?3 AND v.Received%1 IS NOT NULL) THEN Received%1 END "
              u"WHERE Id = ?2"_s.arg(column),
              {qlonglong(oldPrice.raw()), inId, change});
    // No split means nothing had been issued before the change, so restoring the price was all
    // there was to do.
    if (split.isNull()) return;
    // The part split off comes back with its issues (and whatever came back into it since).
    m_db.exec(u"UPDATE StockOut SET InId = ? WHERE InId = ?"_s, {inId, split});
    // Example: a batch of 6 with 6 remaining takes back a split of 4 with 0 remaining and becomes
    // 10 with 6 remaining. If 1 piece came back into the split meanwhile, 7 remain.
    m_db.exec(
        u"UPDATE StockIn SET InQuantity = InQuantity + (SELECT s.InQuantity FROM StockIn s WHERE s.Id = ?1), "
        u"InRemainQuantity = InRemainQuantity + (SELECT s.InRemainQuantity FROM StockIn s WHERE s.Id = ?1) "
        u"WHERE Id = ?2"_s,
        {split, inId});
    // Last, because the update before it still reads the split record's quantities, and its issues
    // have to point elsewhere by then.
    m_db.exec(u"DELETE FROM StockIn WHERE Id = ?"_s, {split});
}

// Removes the bill's change records and their issues without giving any quantity back: in each of
// them what came in also went out, so the stock is the same without them. Run unreprice for the
// bill's batches first.
void StockBook::reverseRepriced(const QString& serialNo) {
    m_db.exec(u"DELETE FROM StockOut WHERE CompanyCode = ? AND OutSerialNo = ?"_s, {m_company, serialNo});
    m_db.exec(u"DELETE FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ?"_s, {m_company, serialNo});
}

// Issues the goods from the depot and writes a customer record for each batch drawn on, so one
// line may give several. First price, in price and first receipt come from the batch, not from the
// line.
void StockBook::placeWithCustomer(const StockDocument& doc, const StockItem& item) {
    for (const Taken& t : issue(doc, item)) {
        Statement& st = prepared(
            InsertChannelIn,
            u"INSERT INTO ChannelStockIn (CompanyCode, NodeId, PartnerId, ProductId, UniqueCode, AuxCode, "
            u"InBillType, InSerialNo, InBillDate, FirstInBillDate, FirstPartnerId, Handler, InQuantity, "
            u"InRemainQuantity, FirstInPrice, InPrice, Note, Remark, AppendTime) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Received and remaining quantity start equal here too; reversePlacements relies on that
        // to see whether the customer's goods were touched.
        st.bindAll({m_company, doc.nodeId, doc.partnerId, item.productId, item.uniqueCode, item.auxCode,
                    doc.billType, doc.serialNo, dateText(doc.billDate), dateText(t.origin.firstInBillDate),
                    t.origin.firstPartnerId.isEmpty() ? QVariant() : t.origin.firstPartnerId, doc.handler,
                    t.quantity, t.quantity, qlonglong(t.origin.firstInPrice.raw()),
                    qlonglong(t.origin.inPrice.raw()), doc.note, item.remark, dateText(m_now)});
        st.exec();
    }
}

// Takes goods out of what a customer holds from this shop, oldest or newest placement first. In
// the result inId and outId are rows of ChannelStockIn and ChannelStockOut, not of the depot
// tables, so they must not be used as StockIn or StockOut ids.
std::vector<StockBook::Taken> StockBook::takeFromCustomer(const StockDocument& doc, const StockItem& item,
                                                          bool latestFirst) {
    Statement& st =
        item.uniqueCode.isEmpty()
            ? (latestFirst
                   ? prepared(ChannelOfProductNewest,
                              u"SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, "
                              u"FirstPartnerId FROM ChannelStockIn WHERE CompanyCode = ? AND NodeId = ? "
                              u"AND PartnerId = ? AND ProductId = ? AND UniqueCode = '' "
                              u"AND InRemainQuantity > 0 ORDER BY InBillDate DESC, Id DESC")
                   : prepared(ChannelOfProduct,
                              u"SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, "
                              u"FirstPartnerId FROM ChannelStockIn WHERE CompanyCode = ? AND NodeId = ? "
                              u"AND PartnerId = ? AND ProductId = ? AND UniqueCode = '' "
                              u"AND InRemainQuantity > 0 ORDER BY InBillDate, Id"))
            : prepared(ChannelOfCode,
                       u"SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, FirstPartnerId "
                       u"FROM ChannelStockIn WHERE CompanyCode = ? AND NodeId = ? AND PartnerId = ? "
                       u"AND ProductId = ? AND UniqueCode = ? AND InRemainQuantity > 0");
    // The three queries share their first four parameters in this order; the one for a code has
    // the code as its fifth.
    st.bind(m_company).bind(doc.nodeId).bind(doc.partnerId).bind(item.productId);
    if (!item.uniqueCode.isEmpty()) st.bind(item.uniqueCode);
    std::vector<Taken> taken;
    qint64 left = item.quantity;
    while (left > 0 && st.next()) {
        const qint64 q = std::min(left, st.integer(1));
        // The issue's id is 0 until its row is written in the second loop. With newest first, 5
        // wanted from placements of 3 (newer) and 4 gives takes of 3 and 2.
        taken.push_back({st.integer(0), 0, q, originOf(st, 2)});
        left -= q;
    }
    st.reset();
    // Checked before the first write, so a shortage leaves the customer's records as they were.
    if (left > 0) {
        if (!item.uniqueCode.isEmpty())
            throw EKvoError(u"唯一码 %1 不在该往来单位的渠道库存中"_s.arg(braced(item.uniqueCode)));
        throw EKvoError(u"商品 %1 的渠道库存不足"_s.arg(item.productCode));
    }
    for (Taken& t : taken) {
        Statement& take =
            prepared(TakeFromChannel, u"UPDATE ChannelStockIn SET InRemainQuantity = InRemainQuantity - ? "
                                      u"WHERE Id = ? AND InRemainQuantity >= ?");
        take.bindAll({t.quantity, t.inId, t.quantity});
        // The same guard as in take: no row changes when the record has less than planned, and the
        // bill is refused.
        if (take.exec() != 1) throw EKvoError(u"库存记录已被修改，请重新审核"_s);
        Statement& out = prepared(
            InsertChannelOut,
            u"INSERT INTO ChannelStockOut (CompanyCode, InId, NodeId, PartnerId, ProductId, UniqueCode, "
            u"AuxCode, OutBillType, OutSerialNo, OutBillDate, Handler, OutQuantity, OutPrice, Note, Remark, "
            u"AppendTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        out.bindAll({m_company, t.inId, doc.nodeId, doc.partnerId, item.productId, item.uniqueCode,
                     item.auxCode, doc.billType, doc.serialNo, dateText(doc.billDate), doc.handler,
                     t.quantity, qlonglong(item.price.raw()), doc.note, item.remark, dateText(m_now)});
        out.exec();
        t.outId = m_db.lastInsertRowId();
    }
    return taken;
}

// Moves unsold goods from the customer back into the depot, newest placement first, with a depot
// record for each customer record drawn on. The goods have to leave the customer first, because
// receive refuses a code that is still in ChannelStockIn.
void StockBook::returnFromCustomer(const StockDocument& doc, const StockItem& item) {
    StockItem back = item;
    // The customer's issue is written with a price of zero; the depot record takes its prices from
    // the origin, so the line's price is not used there either.
    back.price = Currency();
    for (const Taken& t : takeFromCustomer(doc, back, true)) {
        StockItem part = item;
        part.quantity = t.quantity;
        receive(doc, part, t.origin);
    }
}

// Allowed only while the customer still holds everything the bill placed. The sort puts rows with
// a code first (the comparison gives 0 for them and 1 for the others), so the message names a code
// where one is affected.
void StockBook::reversePlacements(const QString& serialNo) {
    Statement st(m_db, u"SELECT c.UniqueCode, p.ProductCode FROM ChannelStockIn c LEFT JOIN Product p "
                       u"ON p.CompanyCode = c.CompanyCode AND p.ProductId = c.ProductId "
                       u"WHERE c.CompanyCode = ? AND c.InSerialNo = ? AND c.InRemainQuantity < c.InQuantity "
                       u"ORDER BY c.UniqueCode = '' LIMIT 1"_s);
    st.bind(m_company).bind(serialNo);
    if (st.next()) {
        if (!st.text(0).isEmpty())
            throw EKvoError(u"唯一码 %1 已经结算或退回，不能反审核"_s.arg(braced(st.text(0))));
        throw EKvoError(u"商品 %1 已经有结算或退回，不能反审核"_s.arg(st.text(1)));
    }
    m_db.exec(u"DELETE FROM ChannelStockIn WHERE CompanyCode = ? AND InSerialNo = ?"_s,
              {m_company, serialNo});
    // Once the customer's records are gone, the depot issue behind them is reversed like any
    // other, with its own checks.
    reverseIssues(serialNo);
}

void StockBook::reverseCustomerTakes(const QString& serialNo) {
    // As with issues: a code taken from a customer is still gone only while it was neither
    // placed with a customer again nor received anywhere after the depot record its placement
    // came from, nor is anywhere now.
    Statement again(
        m_db,
        u"SELECT o.UniqueCode FROM ChannelStockOut o JOIN ChannelStockIn c ON c.Id = o.InId "
        u"WHERE o.CompanyCode = ?1 AND o.OutSerialNo = ?2 AND o.UniqueCode <> '' AND ("
        u"EXISTS (SELECT 1 FROM ChannelStockIn n WHERE n.CompanyCode = ?1 AND n.UniqueCode = o.UniqueCode "
        u"AND n.Id > c.Id) OR EXISTS (SELECT 1 FROM ChannelStockOut n WHERE n.CompanyCode = ?1 "
        u"AND n.UniqueCode = o.UniqueCode AND n.Id > o.Id) OR EXISTS (SELECT 1 FROM StockIn i "
        u"WHERE i.CompanyCode = ?1 AND i.UniqueCode = o.UniqueCode AND (i.InRemainQuantity > 0 "
        u"OR i.Id > (SELECT MAX(p.InId) FROM StockOut p WHERE p.CompanyCode = ?1 "
        u"AND p.UniqueCode = o.UniqueCode AND p.OutSerialNo = c.InSerialNo))) "
        u"OR EXISTS (SELECT 1 FROM StockOnWay w WHERE w.CompanyCode = ?1 AND w.UniqueCode = o.UniqueCode)) "
        u"LIMIT 1"_s);
    again.bind(m_company).bind(serialNo);
    if (again.next()) throw EKvoError(u"唯一码 %1 已经重新入库，不能反审核"_s.arg(braced(again.text(0))));
    // Sums per record, since one bill may have drawn on a record more than once: lines of 2 and 3
    // give back 5. The update reads the bill's ChannelStockOut rows, so they are deleted after it.
    m_db.exec(u"UPDATE ChannelStockIn SET InRemainQuantity = InRemainQuantity + (SELECT SUM(o.OutQuantity) "
              u"FROM ChannelStockOut o WHERE o.InId = ChannelStockIn.Id AND o.CompanyCode = ? "
              u"AND o.OutSerialNo = ?) "
              u"WHERE Id IN (SELECT InId FROM ChannelStockOut WHERE CompanyCode = ? AND OutSerialNo = ?)"_s,
              {m_company, serialNo, m_company, serialNo});
    m_db.exec(u"DELETE FROM ChannelStockOut WHERE CompanyCode = ? AND OutSerialNo = ?"_s,
              {m_company, serialNo});
}

namespace {

// An issue of a transfer in transit to the shop it was issued to (the issue's partner), at the
// cost of the record it came from.
const char16_t* const OnWayFromIssue =
    u"INSERT INTO StockOnWay (CompanyCode, OutId, NodeId, PartnerId, ProductId, UniqueCode, AuxCode, "
    u"OnWayBillType, OnWaySerialNo, OnWayBillDate, OnWayQuantity, OnWayPrice, FirstInPrice, FirstInBillDate, "
    u"Note, Remark, AppendTime) "
    u"SELECT o.CompanyCode, o.Id, o.PartnerId, o.NodeId, o.ProductId, o.UniqueCode, o.AuxCode, "
    u"o.OutBillType, "
    u"o.OutSerialNo, o.OutBillDate, o.OutQuantity, i.InPrice, i.FirstInPrice, i.FirstInBillDate, o.Note, "
    u"o.Remark, ? FROM StockOut o JOIN StockIn i ON i.Id = o.InId ";

} // namespace

// Issues goods for a transfer and puts them in transit, one StockOnWay row per batch drawn on. The
// document's partner must be the receiving shop, as the row takes its shop from there.
std::vector<StockBook::Taken> StockBook::send(const StockDocument& doc, const StockItem& item) {
    StockItem sent = item;
    // A transfer leaves at the in price of its batches, whatever price the line has.
    sent.atInPrice = true;
    std::vector<Taken> taken = issue(doc, sent);
    for (const Taken& t : taken) {
        Statement& st = prepared(PutOnWay, QString::fromUtf16(OnWayFromIssue) + u"WHERE o.Id = ?"_s);
        // The time comes first because its placeholder stands in the select list, ahead of the one
        // in the WHERE clause.
        st.bindAll({dateText(m_now), t.outId});
        st.exec();
    }
    return taken;
}

// Receives what is in transit under doc.serialNo for the shop doc.nodeId. The lines are taken from
// StockOnWay, not from the caller, and the origin is read through the issue from the sender's
// record, so the goods keep their first cost and receipt across shops.
void StockBook::arrive(const StockDocument& doc, const QString& depotId) {
    struct Arriving {
        StockItem item;
        StockOrigin origin;
    };
    // Held in memory because the transit rows are deleted before the goods are received.
    std::vector<Arriving> goods;
    {
        Statement st(m_db,
                     u"SELECT w.ProductId, w.UniqueCode, w.AuxCode, w.OnWayQuantity, w.OnWayPrice, "
                     u"w.Remark, i.FirstInPrice, i.InPrice, i.FirstInBillDate, i.FirstPartnerId "
                     u"FROM StockOnWay w JOIN StockOut o ON o.Id = w.OutId JOIN StockIn i ON i.Id = o.InId "
                     u"WHERE w.CompanyCode = ? AND w.OnWaySerialNo = ? AND w.NodeId = ? ORDER BY w.Id"_s);
        st.bind(m_company).bind(doc.serialNo).bind(doc.nodeId);
        while (st.next()) {
            Arriving a;
            a.item.depotId = depotId;
            a.item.productId = st.text(0);
            a.item.uniqueCode = st.text(1);
            a.item.auxCode = st.text(2);
            a.item.quantity = st.integer(3);
            a.item.price = Currency::fromRaw(st.integer(4));
            a.item.remark = st.text(5);
            a.origin = originOf(st, 6);
            goods.push_back(std::move(a));
        }
    }
    // Also refuses a second arrival of the same bill, since the first one removed its rows.
    if (goods.empty()) throw EKvoError(u"单据 %1 没有在途的商品"_s.arg(doc.serialNo));
    // Out of transit first: a code is in one place only.
    m_db.exec(u"DELETE FROM StockOnWay WHERE CompanyCode = ? AND OnWaySerialNo = ?"_s,
              {m_company, doc.serialNo});
    // receive looks into StockOnWay for codes, so with the transit rows still there it would
    // refuse the very goods that are arriving.
    for (const Arriving& a : goods)
        receive(doc, a.item, a.origin);
}

// Takes the goods out of the receiving depot, which fails if some have left it, and rebuilds the
// transit rows from the bill's issues. Those issues must still be there, so this comes before
// reverseSending; the rebuilt rows carry the current time.
void StockBook::reverseArrival(const QString& serialNo) {
    reverseReceipts(serialNo);
    Statement st(m_db,
                 QString::fromUtf16(OnWayFromIssue) + u"WHERE o.CompanyCode = ? AND o.OutSerialNo = ?"_s);
    st.bindAll({dateText(m_now), m_company, serialNo});
    st.exec();
}

// Undoes a transfer that is still on its way: the transit rows go, then the goods return to the
// records they were issued from.
void StockBook::reverseSending(const QString& serialNo) {
    m_db.exec(u"DELETE FROM StockOnWay WHERE CompanyCode = ? AND OnWaySerialNo = ?"_s, {m_company, serialNo});
    reverseIssues(serialNo);
}

// Deletes the bill's stock records, provided no other bill has re-priced them and nothing has been
// issued from them. The checks come before the first delete.
void StockBook::reverseReceipts(const QString& serialNo) {
    // A batch a price adjustment re-priced where it is stays while the adjustment stands.
    const QVariant repriced = m_db.scalar(
        u"SELECT v.InSerialNo FROM StockIn i JOIN StockIn v ON v.RepricedId = i.Id WHERE i.CompanyCode = ? "
        "AND i.InSerialNo = ? AND v.InSerialNo <> i.InSerialNo LIMIT 1"_s,
        {m_company, serialNo});
    // The bill's own change records are left out of this test by the comparison of serial numbers;
    // the message names the adjustment that has to be undone first.
    if (repriced.isValid())
        throw EKvoError(u"库存批次的单价已经调整，不能反审核：%1"_s.arg(repriced.toString()));
    Statement st(
        m_db,
        u"SELECT i.UniqueCode, p.ProductCode FROM StockIn i LEFT JOIN Product p "
        u"ON p.CompanyCode = i.CompanyCode AND p.ProductId = i.ProductId "
        u"WHERE i.CompanyCode = ? AND i.InSerialNo = ? AND i.InRemainQuantity < i.InQuantity LIMIT 1"_s);
    st.bind(m_company).bind(serialNo);
    if (st.next()) {
        if (!st.text(0).isEmpty())
            throw EKvoError(u"唯一码 %1 已经出库，不能反审核"_s.arg(braced(st.text(0))));
        throw EKvoError(u"商品 %1 已经有出库，不能反审核"_s.arg(st.text(1)));
    }
    // Deleted before the stock records, which are needed to find the links. For a return this
    // frees the issues it came back from, so the same units can be returned again.
    m_db.exec(u"DELETE FROM StockReturnTake WHERE InId IN (SELECT Id FROM StockIn WHERE CompanyCode = ? "
              u"AND InSerialNo = ?)"_s,
              {m_company, serialNo});
    m_db.exec(u"DELETE FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ?"_s, {m_company, serialNo});
}

namespace {

// Before the issues of serialNo go, what returns took back of them counts against other issues of
// the same kind, scope and product that left at the same cost and first receipt (the records the
// returns made keep theirs), newest first; refused where those have no room for it.
void moveReturnTakes(ServerDb& db, const QString& company, const QString& serialNo) {
    // One link to be moved, with what a replacement issue has to match. Prices and first receipt
    // are those of the return's record, because that record stays as it is.
    struct Take {
        qint64 id = 0, inId = 0, quantity = 0;
        const ReturnKind* kind = nullptr;
        QString productId, productCode, scope, firstInBillDate, firstPartnerId;
        qint64 firstInPrice = 0, inPrice = 0;
    };
    // Collected first, since the loop below deletes and inserts rows of the table being read.
    std::vector<Take> takes;
    {
        Statement st(
            db, u"SELECT t.Id, t.InId, t.Quantity, o.OutBillType, o.ProductId, "
                u"COALESCE(p.ProductCode, o.ProductId), o.NodeId, COALESCE(o.PartnerId, ''), "
                u"r.FirstInPrice, r.InPrice, r.FirstInBillDate, COALESCE(r.FirstPartnerId, '') "
                u"FROM StockOut o JOIN StockReturnTake t ON t.OutId = o.Id JOIN StockIn r ON r.Id = t.InId "
                u"LEFT JOIN Product p ON p.CompanyCode = o.CompanyCode AND p.ProductId = o.ProductId "
                u"WHERE o.CompanyCode = ? AND o.OutSerialNo = ? ORDER BY t.Id"_s);
        st.bindAll({company, serialNo});
        while (st.next()) {
            Take t;
            t.id = st.integer(0);
            t.inId = st.integer(1);
            t.quantity = st.integer(2);
            for (const ReturnKind& k : ReturnKinds)
                if (st.text(3) == QStringView(k.issueType)) t.kind = &k;
            // Links on an issue type no kind of return takes back are left alone.
            if (!t.kind) continue;
            t.productId = st.text(4);
            t.productCode = st.text(5);
            t.scope = t.kind->scope == QStringView(u"NodeId") ? st.text(6) : st.text(7);
            t.firstInPrice = st.integer(8);
            t.inPrice = st.integer(9);
            t.firstInBillDate = st.text(10);
            t.firstPartnerId = st.text(11);
            takes.push_back(std::move(t));
        }
    }
    for (const Take& t : takes) {
        std::vector<std::pair<qint64, qint64>> moved;
        qint64 left = t.quantity;
        {
            // Room is what an issue sent out less what already came back of it. Example: 3 units
            // to move fit an issue of 4 with 1 taken back. Issues of the bill being reversed are
            // excluded, as they are about to be deleted themselves.
            Statement st(
                db, u"SELECT o.Id, o.OutQuantity - COALESCE((SELECT SUM(k.Quantity) FROM StockReturnTake k "
                    u"WHERE k.OutId = o.Id), 0) FROM StockOut o JOIN StockIn i ON i.Id = o.InId "
                    u"WHERE o.CompanyCode = ? AND o.ProductId = ? AND o.%1 = ? AND o.OutBillType = ? "
                    u"AND o.UniqueCode = '' AND o.OutSerialNo <> ? AND i.FirstInPrice = ? AND i.InPrice = ? "
                    u"AND i.FirstInBillDate = ? AND COALESCE(i.FirstPartnerId, '') = ? "
                    u"ORDER BY o.OutBillDate DESC, o.Id DESC"_s.arg(QStringView(t.kind->scope)));
            st.bindAll({company, t.productId, t.scope, QString::fromUtf16(t.kind->issueType), serialNo,
                        t.firstInPrice, t.inPrice, t.firstInBillDate, t.firstPartnerId});
            while (left > 0 && st.next()) {
                const qint64 q = std::min(left, st.integer(1));
                if (q <= 0) continue;
                moved.emplace_back(st.integer(0), q);
                left -= q;
            }
        }
        // Thrown before this link is touched. The total check in reverseIssues can pass and this
        // one still fail, when the remaining issues are enough in number but left at another cost.
        if (left > 0) throw EKvoError(QString::fromUtf16(t.kind->returnedSince).arg(t.productCode));
        db.exec(u"DELETE FROM StockReturnTake WHERE Id = ?"_s, {t.id});
        // Written before the next link is handled, so that one finds the room already reduced.
        for (const auto& [outId, quantity] : moved)
            db.exec(u"INSERT INTO StockReturnTake (CompanyCode, InId, OutId, Quantity) VALUES (?, ?, ?, ?)"_s,
                    {company, t.inId, outId, quantity});
    }
}

} // namespace

// Gives the bill's goods back to the records they left and deletes the issues. Two checks come
// first, one for codes and one for returned quantities; then the return links move to other
// issues, then quantities are restored. The links must move while the StockOut rows exist, since
// they are found through them.
void StockBook::reverseIssues(const QString& serialNo) {
    // A code is still where the issue put it only while nothing happened to it since: a receipt
    // of it anywhere after the record it left (each record of a code is made after the one
    // before it left), or a later issue.
    Statement again(m_db,
                    u"SELECT o.UniqueCode FROM StockOut o WHERE o.CompanyCode = ?1 AND o.OutSerialNo = ?2 "
                    u"AND o.UniqueCode <> '' AND (EXISTS (SELECT 1 FROM StockIn i WHERE i.CompanyCode = ?1 "
                    u"AND i.UniqueCode = o.UniqueCode AND i.Id > o.InId) OR EXISTS (SELECT 1 FROM StockOut p "
                    u"WHERE p.CompanyCode = ?1 AND p.UniqueCode = o.UniqueCode AND p.Id > o.Id)) LIMIT 1"_s);
    again.bind(m_company).bind(serialNo);
    if (again.next()) throw EKvoError(u"唯一码 %1 已经重新入库，不能反审核"_s.arg(braced(again.text(0))));
    // Goods without codes that came back since may have come from this bill: what came back by
    // each kind of return must stay within what is still issued the way it takes back.
    for (const ReturnKind& kind : ReturnKinds) {
        // Example: bills of 6 and 4 went to one customer and 5 came back. Reversing the bill of 6
        // would leave 4 issued against 5 returned and is refused; reversing the bill of 4 leaves 6
        // and passes. The scope column is set per kind, so the comparison is by customer or by
        // shop.
        Statement returned(
            m_db, u"SELECT p.ProductCode FROM (SELECT ProductId, %1 AS Scope, SUM(OutQuantity) AS Quantity "
                  u"FROM StockOut WHERE CompanyCode = ?1 AND OutSerialNo = ?2 AND OutBillType = ?3 "
                  u"AND UniqueCode = '' GROUP BY ProductId, %1) b "
                  u"LEFT JOIN Product p ON p.CompanyCode = ?1 AND p.ProductId = b.ProductId "
                  u"WHERE (SELECT COALESCE(SUM(i.InQuantity), 0) FROM StockIn i WHERE i.CompanyCode = ?1 "
                  u"AND i.ProductId = b.ProductId AND i.%1 = b.Scope AND i.InBillType = ?4) > "
                  u"(SELECT COALESCE(SUM(o.OutQuantity), 0) FROM StockOut o WHERE o.CompanyCode = ?1 "
                  u"AND o.ProductId = b.ProductId AND o.%1 = b.Scope AND o.OutBillType = ?3) - b.Quantity "
                  u"LIMIT 1"_s.arg(QStringView(kind.scope)));
        returned.bindAll(
            {m_company, serialNo, QString::fromUtf16(kind.issueType), QString::fromUtf16(kind.returnType)});
        if (returned.next()) throw EKvoError(QString::fromUtf16(kind.returnedSince).arg(returned.text(0)));
    }
    moveReturnTakes(m_db, m_company, serialNo);
    // Sums per record because several lines may have drawn on the same batch: issues of 2 and 3
    // put back 5. Restricting it to records the bill drew on also keeps the sum from being NULL,
    // which would wipe the remaining quantity.
    m_db.exec(u"UPDATE StockIn SET InRemainQuantity = InRemainQuantity + (SELECT SUM(o.OutQuantity) FROM "
              u"StockOut o "
              u"WHERE o.InId = StockIn.Id AND o.CompanyCode = ? AND o.OutSerialNo = ?) "
              u"WHERE Id IN (SELECT InId FROM StockOut WHERE CompanyCode = ? AND OutSerialNo = ?)"_s,
              {m_company, serialNo, m_company, serialNo});
    // Comes last, as the update above reads these rows to know what to give back.
    m_db.exec(u"DELETE FROM StockOut WHERE CompanyCode = ? AND OutSerialNo = ?"_s, {m_company, serialNo});
}

} // namespace kvo::server

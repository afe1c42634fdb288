#include "server/StockBook.h"

#include "platform/base/Errors.h"
#include "server/ServerDb.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

namespace {

enum Prepared {
    CodeInStock,
    InsertIn,
    CodeInDepot,
    OldestOfProduct,
    TakeFromIn,
    InsertOut,
    LastIssuedCode,
    LastIssuedToPartner,
    InsertChannelIn,
    ChannelOfCode,
    ChannelOfProduct,
    TakeFromChannel,
    InsertChannelOut,
    Count
};

QString braced(const QString& code) {
    return u"{"_s + code + u"}"_s;
}

QString depotName(ServerDb& db, const QString& company, const QString& depotId) {
    const QString name =
        db.scalar(u"SELECT DepotName FROM Depot WHERE CompanyCode = ? AND DepotId = ? COLLATE NOCASE"_s,
                  {company, depotId})
            .toString();
    return name.isEmpty() ? depotId : name;
}

StockOrigin originOf(const Statement& st, int from) {
    StockOrigin o;
    o.firstInPrice = Currency::fromRaw(st.integer(from));
    o.inPrice = Currency::fromRaw(st.integer(from + 1));
    o.firstInBillDate = dbParseDateTime(st.text(from + 2));
    o.firstPartnerId = st.text(from + 3);
    return o;
}

} // namespace

StockBook::StockBook(ServerDb& db, QString company, QDateTime now)
    : m_db(db), m_company(std::move(company)), m_now(std::move(now)) {
    m_statements.resize(Count);
}

StockBook::~StockBook() = default;

// Statements are prepared once per book: a bill of a thousand codes prepares each once.
Statement& StockBook::prepared(int which, const char16_t* sql) {
    auto& st = m_statements[size_t(which)];
    if (!st)
        st = std::make_unique<Statement>(m_db, QString::fromUtf16(sql));
    else
        st->reset();
    return *st;
}

// A bill's lines carry the same few dates: each is put in its stored form once per book.
QString StockBook::dateText(const QDateTime& dt) {
    for (const auto& [at, text] : m_dateTexts)
        if (at.date() == dt.date() && at.time() == dt.time() && at.timeSpec() == dt.timeSpec()) return text;
    if (m_dateTexts.size() >= 8) m_dateTexts.erase(m_dateTexts.begin());
    m_dateTexts.emplace_back(dt, dbDateTimeText(dt));
    return m_dateTexts.back().second;
}

void StockBook::receive(const StockDocument& doc, const StockItem& item,
                        const std::optional<StockOrigin>& origin) {
    const StockOrigin o = origin.value_or(StockOrigin{item.price, item.price, doc.billDate, doc.partnerId});
    Statement& st = prepared(
        InsertIn, u"INSERT INTO StockIn (CompanyCode, NodeId, DepotId, ProductId, UniqueCode, AuxCode, "
                  u"InBillType, InSerialNo, InBillDate, FirstInBillDate, PartnerId, FirstPartnerId, "
                  u"Handler, InQuantity, InRemainQuantity, FirstInPrice, InPrice, Note, Remark, AppendTime) "
                  u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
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

std::vector<StockBook::Taken> StockBook::issue(const StockDocument& doc, const StockItem& item) {
    std::vector<Taken> taken;
    auto record = [&](qint64 inId, qint64 quantity, const StockOrigin& origin) {
        Statement& take = prepared(TakeFromIn, u"UPDATE StockIn SET InRemainQuantity = InRemainQuantity - ? "
                                               u"WHERE Id = ? AND InRemainQuantity >= ?");
        take.bindAll({quantity, inId, quantity});
        if (take.exec() != 1) throw EKvoError(u"库存记录已被修改，请重新审核"_s);
        Statement& out = prepared(
            InsertOut, u"INSERT INTO StockOut (CompanyCode, InId, NodeId, DepotId, ProductId, UniqueCode, "
                       u"AuxCode, OutBillType, OutSerialNo, OutBillDate, PartnerId, MemberId, Handler, "
                       u"IndentSerialNo, OutQuantity, OutPrice, Note, Remark, AppendTime) "
                       u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        out.bindAll({m_company, inId, doc.nodeId, item.depotId, item.productId, item.uniqueCode, item.auxCode,
                     doc.billType, doc.serialNo, dateText(doc.billDate),
                     doc.partnerId.isEmpty() ? QVariant() : doc.partnerId,
                     doc.memberId.isEmpty() ? QVariant() : doc.memberId, doc.handler,
                     doc.indentSerialNo.isEmpty() ? QVariant() : doc.indentSerialNo, quantity,
                     qlonglong(item.price.raw()), doc.note, item.remark, dateText(m_now)});
        out.exec();
        taken.push_back({inId, m_db.lastInsertRowId(), quantity, origin});
    };

    if (!item.uniqueCode.isEmpty()) {
        Statement& st =
            prepared(CodeInDepot, u"SELECT Id, ProductId, FirstInPrice, InPrice, FirstInBillDate, "
                                  u"FirstPartnerId FROM StockIn WHERE CompanyCode = ? AND UniqueCode = ? "
                                  u"AND DepotId = ? AND InRemainQuantity > 0");
        st.bind(m_company).bind(item.uniqueCode).bind(item.depotId);
        if (!st.next())
            throw EKvoError(u"唯一码 %1 不在仓库“%2”的库存中"_s.arg(
                braced(item.uniqueCode), depotName(m_db, m_company, item.depotId)));
        if (st.text(1).compare(item.productId, Qt::CaseInsensitive) != 0)
            throw EKvoError(u"唯一码 %1 在库存中是另一种商品"_s.arg(braced(item.uniqueCode)));
        const qint64 inId = st.integer(0);
        const StockOrigin origin = originOf(st, 2);
        record(inId, 1, origin);
        return taken;
    }

    // Oldest first: the goods that came in first go out first.
    struct Candidate {
        qint64 id, remain;
        StockOrigin origin;
    };
    std::vector<Candidate> candidates;
    qint64 available = 0;
    {
        Statement& st =
            prepared(OldestOfProduct,
                     u"SELECT Id, InRemainQuantity, FirstInPrice, InPrice, FirstInBillDate, FirstPartnerId "
                     u"FROM StockIn WHERE CompanyCode = ? AND ProductId = ? AND DepotId = ? "
                     u"AND UniqueCode = '' AND InRemainQuantity > 0 ORDER BY InBillDate, Id");
        st.bind(m_company).bind(item.productId).bind(item.depotId);
        while (st.next() && available < item.quantity) {
            candidates.push_back({st.integer(0), st.integer(1), originOf(st, 2)});
            available += st.integer(1);
        }
    }
    if (available < item.quantity)
        throw EKvoError(u"商品 %1 在仓库“%2”的库存不足：库存 %3，需要 %4"_s
                            .arg(item.productCode, depotName(m_db, m_company, item.depotId))
                            .arg(available)
                            .arg(item.quantity));
    qint64 left = item.quantity;
    for (const Candidate& c : candidates) {
        const qint64 q = std::min(left, c.remain);
        record(c.id, q, c.origin);
        left -= q;
        if (left == 0) break;
    }
    return taken;
}

std::optional<StockOrigin> StockBook::lastIssued(const QString& productId, const QString& uniqueCode,
                                                 const QString& partnerId) {
    Statement& st =
        uniqueCode.isEmpty()
            ? prepared(
                  LastIssuedToPartner,
                  u"SELECT i.FirstInPrice, i.InPrice, i.FirstInBillDate, i.FirstPartnerId FROM StockOut o "
                  u"JOIN StockIn i ON i.Id = o.InId WHERE o.CompanyCode = ? AND o.ProductId = ? "
                  u"AND o.PartnerId = ? ORDER BY o.Id DESC LIMIT 1")
            : prepared(LastIssuedCode,
                       u"SELECT i.FirstInPrice, i.InPrice, i.FirstInBillDate, i.FirstPartnerId "
                       u"FROM StockOut o JOIN StockIn i ON i.Id = o.InId "
                       u"WHERE o.CompanyCode = ? AND o.UniqueCode = ? ORDER BY o.Id DESC LIMIT 1");
    st.bind(m_company);
    if (uniqueCode.isEmpty())
        st.bind(productId).bind(partnerId);
    else
        st.bind(uniqueCode);
    if (!st.next()) return std::nullopt;
    return originOf(st, 0);
}

void StockBook::placeWithCustomer(const StockDocument& doc, const StockItem& item) {
    for (const Taken& t : issue(doc, item)) {
        Statement& st = prepared(
            InsertChannelIn,
            u"INSERT INTO ChannelStockIn (CompanyCode, NodeId, PartnerId, ProductId, UniqueCode, AuxCode, "
            u"InBillType, InSerialNo, InBillDate, FirstInBillDate, FirstPartnerId, Handler, InQuantity, "
            u"InRemainQuantity, FirstInPrice, InPrice, Note, Remark, AppendTime) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        st.bindAll({m_company, doc.nodeId, doc.partnerId, item.productId, item.uniqueCode, item.auxCode,
                    doc.billType, doc.serialNo, dateText(doc.billDate), dateText(t.origin.firstInBillDate),
                    t.origin.firstPartnerId.isEmpty() ? QVariant() : t.origin.firstPartnerId, doc.handler,
                    t.quantity, t.quantity, qlonglong(t.origin.firstInPrice.raw()),
                    qlonglong(t.origin.inPrice.raw()), doc.note, item.remark, dateText(m_now)});
        st.exec();
    }
}

void StockBook::takeFromCustomer(const StockDocument& doc, const StockItem& item) {
    Statement& st =
        item.uniqueCode.isEmpty()
            ? prepared(
                  ChannelOfProduct,
                  u"SELECT Id, InRemainQuantity FROM ChannelStockIn WHERE CompanyCode = ? AND NodeId = ? "
                  u"AND PartnerId = ? AND ProductId = ? AND UniqueCode = '' AND InRemainQuantity > 0 "
                  u"ORDER BY InBillDate, Id")
            : prepared(
                  ChannelOfCode,
                  u"SELECT Id, InRemainQuantity FROM ChannelStockIn WHERE CompanyCode = ? AND NodeId = ? "
                  u"AND PartnerId = ? AND ProductId = ? AND UniqueCode = ? AND InRemainQuantity > 0");
    st.bind(m_company).bind(doc.nodeId).bind(doc.partnerId).bind(item.productId);
    if (!item.uniqueCode.isEmpty()) st.bind(item.uniqueCode);
    std::vector<std::pair<qint64, qint64>> from; // record, quantity taken
    qint64 left = item.quantity;
    while (left > 0 && st.next()) {
        const qint64 q = std::min(left, st.integer(1));
        from.emplace_back(st.integer(0), q);
        left -= q;
    }
    st.reset();
    if (left > 0) {
        if (!item.uniqueCode.isEmpty())
            throw EKvoError(u"唯一码 %1 不在该往来单位的渠道库存中"_s.arg(braced(item.uniqueCode)));
        throw EKvoError(u"商品 %1 的渠道库存不足"_s.arg(item.productCode));
    }
    for (const auto& [inId, quantity] : from) {
        Statement& take =
            prepared(TakeFromChannel, u"UPDATE ChannelStockIn SET InRemainQuantity = InRemainQuantity - ? "
                                      u"WHERE Id = ? AND InRemainQuantity >= ?");
        take.bindAll({quantity, inId, quantity});
        if (take.exec() != 1) throw EKvoError(u"库存记录已被修改，请重新审核"_s);
        Statement& out = prepared(
            InsertChannelOut,
            u"INSERT INTO ChannelStockOut (CompanyCode, InId, NodeId, PartnerId, ProductId, UniqueCode, "
            u"AuxCode, OutBillType, OutSerialNo, OutBillDate, Handler, OutQuantity, OutPrice, Note, Remark, "
            u"AppendTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        out.bindAll({m_company, inId, doc.nodeId, doc.partnerId, item.productId, item.uniqueCode,
                     item.auxCode, doc.billType, doc.serialNo, dateText(doc.billDate), doc.handler, quantity,
                     qlonglong(item.price.raw()), doc.note, item.remark, dateText(m_now)});
        out.exec();
    }
}

void StockBook::reverseReceipts(const QString& serialNo) {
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
    m_db.exec(u"DELETE FROM StockIn WHERE CompanyCode = ? AND InSerialNo = ?"_s, {m_company, serialNo});
}

void StockBook::reverseIssues(const QString& serialNo) {
    // A code sold and taken back in since cannot come back a second time.
    Statement again(m_db,
                    u"SELECT o.UniqueCode FROM StockOut o JOIN StockIn i ON i.CompanyCode = o.CompanyCode "
                    u"AND i.UniqueCode = o.UniqueCode AND i.InRemainQuantity > 0 "
                    u"WHERE o.CompanyCode = ? AND o.OutSerialNo = ? AND o.UniqueCode <> '' LIMIT 1"_s);
    again.bind(m_company).bind(serialNo);
    if (again.next()) throw EKvoError(u"唯一码 %1 已经重新入库，不能反审核"_s.arg(braced(again.text(0))));
    m_db.exec(u"UPDATE StockIn SET InRemainQuantity = InRemainQuantity + (SELECT SUM(o.OutQuantity) FROM "
              u"StockOut o "
              u"WHERE o.InId = StockIn.Id AND o.CompanyCode = ? AND o.OutSerialNo = ?) "
              u"WHERE Id IN (SELECT InId FROM StockOut WHERE CompanyCode = ? AND OutSerialNo = ?)"_s,
              {m_company, serialNo, m_company, serialNo});
    m_db.exec(u"DELETE FROM StockOut WHERE CompanyCode = ? AND OutSerialNo = ?"_s, {m_company, serialNo});
}

} // namespace kvo::server

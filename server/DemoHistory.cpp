/*
 * Builds an invented trading history for a company: past purchases, sales, returns, transfers,
 * orders and drafts that end today. EnsureSeeded is the entry; a server setting per company keeps
 * the history from being written twice. Inside, prepare loads partners, products and members, then
 * run walks the calendar and calls one method per bill. A bill method typically picks goods still
 * in stock, inserts head and lines, and moves the stock through the current StockBook. The methods
 * share the current day, the planned time and one random generator, so adding, removing or
 * reordering calls changes the bills that follow.
 */
#include "server/DemoHistory.h"

#include "server/BriefViews.h"

#include "platform/base/Currency.h"
#include "server/AfterSalesBills.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/DemoMembers.h"
#include "server/FinanceLedger.h"
#include "server/ServerDb.h"
#include "server/StockBook.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <random>

using namespace Qt::StringLiterals;

namespace kvo::server::demo_history {

namespace {

// cost is derived from the code in prepare and serves as the purchase price. unique means that
// each piece is received under its own code with quantity 1; aux adds a second code to it.
struct Product {
    QString id, code, type;
    bool unique = false, aux = false;
    Currency cost;
};

// Where a bill is made and who makes it. The depot stays empty for a shop without an enabled
// depot, and run then leaves out the shop's bills.
struct Place {
    QString node, depot, user;
};

// The pieces of one seeding run.
class History {
public:
    // The fixed seed makes the draws repeat: mt19937 yields the same sequence with every standard
    // library, so equal starting data and an equal clock lead to the same choices.
    History(ServerDb& db, QString company, QDateTime now)
        : m_db(db), m_company(std::move(company)), m_clock(std::move(now)), m_rng(17) {}

    // Must succeed before run, which takes its partner, phone and part lists to be non-empty. A
    // false result means that the head office has no usable depot or that goods with or without
    // unique codes are missing; a missing shop depot or missing members are tolerated. Partners
    // added here stay in the database even if a later check returns false, because the caller
    // commits either way.
    bool prepare() {
        namespace dc = demo_company;
        m_root = {dc::RootNodeId, mainDepot(dc::RootNodeId), dc::Admin};
        m_walk = {dc::WalkNodeId, mainDepot(dc::WalkNodeId), dc::ShopAssistant};
        if (m_root.depot.isEmpty()) return false;
        m_vendors = partners(u"上游供货商"_s);
        if (m_vendors.isEmpty())
            m_vendors = addPartners(u"上游供货商"_s, {u"深圳华联通讯器材有限公司"_s,
                                                      u"广州讯通数码批发中心"_s, u"东莞捷达电子配件厂"_s});
        m_customs = partners(u"下游批发商"_s);
        if (m_customs.isEmpty())
            m_customs = addPartners(u"下游批发商"_s, {u"城北路通讯店"_s, u"新华手机专卖"_s, u"乐购数码"_s});
        if (m_vendors.isEmpty() || m_customs.isEmpty()) return false;
        // Only what the shops can sell at a price: a product without a retail price is never stocked.
        Statement st(
            m_db, u"SELECT ProductId, ProductCode, ProductType, HasUniqueCode, HasAuxCode FROM Product p "
                  "WHERE CompanyCode = ? AND State = '启用' AND EXISTS (SELECT 1 FROM ProductRetailPrice r "
                  "WHERE r.CompanyCode = p.CompanyCode AND r.ProductId = p.ProductId AND r.RetailPrice > 0) "
                  "ORDER BY ProductCode"_s);
        st.bind(m_company);
        while (st.next()) {
            Product p{
                st.text(0), st.text(1), st.text(2), st.text(3) == u"有唯一码", st.text(4) == u"有附加码", {}};
            // A price of its kind, the same on every machine.
            int h = 0;
            // Reducing at each character keeps h within 0 to 59 without overflow. For the code
            // "A1", 65 % 60 gives 5, then (5 * 31 + 49) % 60 gives 24.
            for (const QChar ch : p.code)
                h = (h * 31 + ch.unicode()) % 60;
            // With h = 24 a phone costs 900 + 24 * 110 = 3540, other goods with unique codes 300 +
            // 24 * 40 = 1260, and goods without codes 12 + 24 * 3 = 84. The highest values, at h =
            // 59, are 7390, 2660 and 189.
            p.cost = p.unique ? Currency::fromInt(p.type == u"手机" ? 900 + h * 110 : 300 + h * 40)
                              : Currency::fromInt(12 + h * 3);
            (p.unique ? m_phones : m_parts).push_back(p);
        }
        // The fixed order by Mobile matters: members are picked by their index in this list, so
        // another order would give the same draws to other people.
        Statement m(m_db, u"SELECT MemberId FROM Member WHERE CompanyCode = ? ORDER BY Mobile"_s);
        m.bind(m_company);
        while (m.next())
            m_members << m.text(0);
        return !m_phones.isEmpty() && !m_parts.isEmpty();
    }

    // Works from the oldest day to the newest, because each bill can only draw on stock that
    // earlier calls left behind. The closing part, on today's date, adds channel stock, orders and
    // unapproved drafts.
    void run(int days) {
        const QDate today = m_clock.date();
        // A demo long enough to be looked at (the run command's) reaches three years back, thinly:
        // a purchase and a few sales in the middle of each month before the daily bills, so the
        // trends compare this year with the two before. The tests' short histories stay as they are.
        if (days >= 90)
            for (int k = 36; k >= 1; --k) {
                // The month before the first daily bill is the last one reached here, so dates
                // never overlap. With today 30 June and 90 days, the daily bills start on 1 April;
                // k = 1 then gives 15 March, and k = 36 gives 15 April three years before that 1
                // April.
                const QDate start = today.addDays(-days).addMonths(-k);
                m_day = QDate(start.year(), start.month(), 15);
                setTime(QTime(10, 30));
                // The purchase comes first because the wholesale bill and the transfer take their
                // goods from the head office's depot, and the sales below take theirs from what
                // the transfer brought to the shop.
                purchase(nextBill());
                if (k % 3 == 0) wholesale(nextBill());
                if (!m_walk.depot.isEmpty()) {
                    transfer(nextBill(), false);
                    for (int i = 0; i < 2 + k % 3; ++i)
                        retail(nextBill());
                }
            }
        // Both ends are included, so days + 1 dates are walked and the last is today. The
        // remainders spread the kinds of bill over the calendar without using the random
        // generator.
        for (int d = 0; d <= days; ++d) {
            m_day = today.addDays(d - days);
            // Hours run from 9 to 16 and minutes from 10 to 49. For d = 45 that is 9 + 5 and 10 +
            // 5, so 14:15; the day's bills then follow a minute apart.
            setTime(QTime(9 + d % 8, 10 + d % 40));
            // Day 0 satisfies this test, so a history begins by filling the head office's depot.
            // Within a day the purchase precedes the bills that take goods out.
            if (d % 3 == 0) purchase(nextBill());
            if (d % 5 == 2) wholesale(nextBill());
            if (d % 9 == 4) wholesaleReturn(nextBill());
            if (d % 11 == 6) purchaseReturn(nextBill());
            if (!m_walk.depot.isEmpty()) {
                // A transfer due on one of the last two dates stays on the way, the others arrive
                // at once. With days = 30 the transfer of d = 29 is still travelling; with days =
                // 31 neither d = 30 nor d = 31 is a transfer day, so none is.
                if (d % 4 == 1) transfer(nextBill(), d >= days - 1);
                for (int i = 0; i < 1 + d % 3; ++i)
                    retail(nextBill());
                if (d % 7 == 5) retailReturn(nextBill());
                if (d % 2 == 0) serviceSale(d);
            }
        }
        m_day = today;
        setTime(QTime(16, 0));
        channel();
        // Work in hand: a purchase and a wholesale delivery not yet approved, an open order.
        setTime(QTime(17, 30));
        // Unapproved bills write their rows but leave the stock book alone, so the goods of this
        // purchase are not available to the bills after it.
        purchase(nextBill(), false);
        wholesale(nextBill(), false);
        // The orders take no stock book and do not advance the clock; they carry the time left by
        // the last nextBill call.
        order(u"采购订单"_s, m_vendors.front(), 2);
        // Uses the second customer, or the first when there is only one.
        order(u"批发订单"_s, m_customs.value(1, m_customs.front()), 3);
        // Orders in the other states: one not approved, one completed by hand.
        order(u"采购订单"_s, m_vendors.front(), 2, u"未审核"_s);
        order(u"批发订单"_s, m_customs.value(1, m_customs.front()), 2, u"已完成"_s);
        if (!m_walk.depot.isEmpty()) {
            for (const QString& state : {u"未审核"_s, u"未执行"_s, u"已完成"_s}) {
                moveOrder(state);
                // retailOrder takes the first member without checking, so this test has to stay in
                // front of it.
                if (!m_members.isEmpty()) retailOrder(state);
            }
        }
        // Transfers in every state besides those on the way and done: one the sending shop has
        // not approved, depot transfers done and not, a unique-code adjustment not approved.
        if (!m_walk.depot.isEmpty()) transferDraft();
        // The approved shift runs before the draft and takes 2 pieces. As each call wants at least
        // 4 in stock, a product needs 6 at the start for both bills to be made from it.
        shift(nextBill(), true);
        shift(nextBill(), false);
        alterDraft();
    }

private:
    // The stock book of the day's next bill, made a minute after the one before: the records of
    // one day keep the order their bills were made in, as a user's do.
    StockBook& nextBill() {
        // The minute is added to the planned time, not to m_now: today's m_now is already
        // compressed by onClock, and adding to it would compress twice. A minute passes even when
        // the bill method then finds no goods and writes nothing.
        m_planned = m_planned.addSecs(60);
        m_now = onClock(m_planned);
        // emplace destroys the previous book, so a reference from an earlier call must not be used
        // after the next one. A new book is needed per bill because the time is handed over at
        // construction.
        m_book.emplace(m_db, m_company, m_now);
        return *m_book;
    }

    // The day's bills follow a working day's plan; today's plan, whatever the hour, is done by
    // now: its times are drawn together between midnight and the clock, in their order.
    void setTime(QTime Planned) {
        // m_day must be set first, since the plan is tied to it. Setting a time replaces the
        // minutes that nextBill has added so far.
        m_planned = QDateTime(m_day, Planned);
        m_now = onClock(m_planned);
    }
    // Times on other dates pass through unchanged. Today's are scaled from a 20-hour plan to the
    // hours gone by: with the clock at 10:00, a plan of 17:30 becomes 17.5 * 10 / 20 hours, which
    // is 08:45.
    QDateTime onClock(const QDateTime& Planned) const {
        if (Planned.date() != m_clock.date()) return Planned;
        const QDateTime midnight(m_clock.date(), QTime(0, 0));
        // The cap keeps a plan later than 20:00 from landing after the clock, so no seeded record
        // lies in the future.
        const qint64 planned = std::min(midnight.msecsTo(Planned), PlannedDay);
        // Multiplying before dividing keeps the fraction that integer division would otherwise
        // drop. Both factors are below 86.4 million milliseconds on an ordinary day, so the
        // product fits easily in 64 bits.
        return midnight.addMSecs(planned * midnight.msecsTo(m_clock) / PlannedDay);
    }
    static constexpr qint64 PlannedDay = 20 * 3600 * 1000; // a plan's day ends before 20:00

    // The comparison in ORDER BY yields 1 for the depot named 总仓, which puts it first; otherwise
    // the first name in order wins. The two depots for defective goods are left out, so ordinary
    // bills never draw on them and shift has a target different from its source. The result is
    // empty when nothing matches.
    QString mainDepot(const QString& node) {
        return m_db
            .scalar(u"SELECT DepotId FROM Depot WHERE CompanyCode = ? AND NodeId = ? AND State = '启用' "
                    "AND DepotName NOT IN ('保修坏品仓', '非保坏品仓') ORDER BY DepotName = '总仓' DESC, "
                    "DepotName "
                    "LIMIT 1"_s,
                    {m_company, node})
            .toString();
    }

    // The company's enabled partners of a kind (the history needs both kinds).
    QStringList partners(const QString& kind) {
        // The order by code fixes which partner is first, second and last. run and channel pick
        // partners by these positions, and the random picks index the same list.
        QStringList ids;
        Statement st(m_db,
                     u"SELECT AddressBookId FROM AddressBook WHERE CompanyCode = ? AND AddressBookType = ? "
                     "AND State = '启用' ORDER BY AddressBookCode, AddressBookId"_s);
        st.bind(m_company).bind(kind);
        while (st.next())
            ids << st.text(0);
        return ids;
    }

    // A company without partners of a kind (a fresh demo) gets a few, numbered as the server
    // numbers new ones.
    QStringList addPartners(const QString& kind, const QStringList& names) {
        static const char* const areas[] = {"深圳", "广州", "东莞"};
        QStringList ids;
        for (int i = 0; i < names.size(); ++i) {
            // The id is fixed by kind and position, for example
            // "{B1000000-5EED-4000-8000-000000000001}" for the first vendor. Rows of different
            // companies are told apart by CompanyCode.
            const QString id =
                u"{%1-5EED-4000-8000-%2}"_s.arg(kind == u"上游供货商" ? u"B1000000"_s : u"C1000000"_s)
                    .arg(i + 1, 12, 10, QLatin1Char('0'));
            // Queried again for each partner, because the row just inserted raises the maximum.
            // The number counts over all partners of the company, so vendors and customers share
            // one sequence.
            const qlonglong code =
                m_db.scalar(u"SELECT COALESCE(MAX(CAST(AddressBookCode AS INTEGER)), 0) + 1 FROM AddressBook "
                            "WHERE CompanyCode = ?"_s,
                            {m_company})
                    .toLongLong();
            m_db.exec(
                u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
                "AddressBookSubType, Area, AddressBookCode, LinkMan, Mobile, Tel, Addr, State, ModifyTime, "
                "ModifyUser) VALUES (?, ?, ?, ?, '无', ?, ?, ?, ?, ?, ?, '启用', ?, ?)"_s,
                {m_company, id, kind, names[i], QString::fromUtf8(areas[i % 3]), QString::number(code),
                 u"王经理"_s, u"1390000%1"_s.arg(1000 + i * 37 + (kind == u"上游供货商" ? 0 : 500)),
                 u"0755-8888%1"_s.arg(1000 + i),
                 QString::fromUtf8(areas[i % 3]) + u"市商业大道%1号"_s.arg(8 + i),
                 QDateTime::currentDateTime(), demo_company::Admin});
            ids << id;
        }
        return ids;
    }

    // Returns 0 to n - 1 and advances the generator even when n is 1 or less, so a call cannot be
    // dropped without changing all later draws. Taking the remainder directly, rather than using a
    // standard distribution, keeps the results equal across standard libraries. An empty list must
    // be ruled out by the caller, as index 0 is returned for it too.
    int pick(int n) { return int(m_rng() % unsigned(std::max(1, n))); }

    // A 15-digit IMEI of a real-looking type allocation code, with its Luhn check digit.
    QString imei() {
        // The counter in the last six digits keeps codes of one run distinct for a million calls,
        // whatever the random part draws. Twelve digits are made here, so ImeiPrefix has to supply
        // two for the 14 the check digit is computed over.
        const QString digits = QString::fromLatin1(ImeiPrefix) +
                               u"%1"_s.arg(pick(1000000), 6, 10, QLatin1Char('0')) +
                               u"%1"_s.arg(m_imeiSerial++ % 1000000, 6, 10, QLatin1Char('0'));
        int sum = 0;
        for (int i = 0; i < 14; ++i) {
            int v = digits[i].digitValue();
            // Doubling starts at the second digit, so the last of the 14 is doubled too, as Luhn
            // requires of the digit next to the check digit. A 7 becomes 14 and counts as 5.
            if (i % 2 == 1) {
                v *= 2;
                if (v > 9) v -= 9;
            }
            sum += v;
        }
        // The outer remainder covers a sum that is already a multiple of ten: 47 gives 3, while 50
        // gives 10 % 10 = 0 and not a two-digit check value.
        return digits + QString::number((10 - sum % 10) % 10);
    }

    // Numbers are requested for m_day, not for the real date. The bill methods call this after
    // their checks for goods, so a bill that is not made asks for no number.
    QString serial(const QString& table, const QString& letters, const QString& node) {
        return NextSerialNo(m_db, m_company, table, letters, node, m_day);
    }

    // billDate is the bare day; the time of making lies in the book and in the ModifyTime columns.
    // partner is the other side of the bill: a vendor, a customer, the other shop's node for a
    // transfer, or empty for retail bills and shifts. Callers add memberId themselves where there
    // is one.
    StockDocument document(const QString& billType, const QString& serialNo, const Place& at,
                           const QString& partner) {
        StockDocument d;
        d.billType = billType;
        d.serialNo = serialNo;
        d.billDate = QDateTime(m_day, QTime(0, 0));
        d.nodeId = at.node;
        d.partnerId = partner;
        d.handler = at.user;
        return d;
    }

    // An unapproved head gets NULL for approver and approval time. The freight company is drawn
    // for wholesale deliveries alone; drawing it for other kinds too would shift the random
    // sequence and change later bills.
    void inOutHead(const QString& serialNo, const QString& billType, const Place& at, const QString& partner,
                   const Currency& total, bool approved, const QString& indent = QString()) {
        m_db.exec(u"INSERT INTO InOut (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, "
                  u"DepotId, Total, "
                  "Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime, IndentSerialNo, "
                  "FreightCompanyName) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?)"_s,
                  {m_company, serialNo, at.node, billType, QDateTime(m_day, QTime(0, 0)), partner, at.depot,
                   qlonglong(total.raw()), at.user, approved ? u"已完成"_s : u"未审核"_s, at.user, m_now,
                   approved ? QVariant(at.user) : QVariant(), approved ? QVariant(m_now) : QVariant(),
                   indent.isEmpty() ? QVariant() : indent,
                   billType == u"批发出库单" ? QVariant(m_freight[pick(3)]) : QVariant()});
    }

    // Selecting from Product fills in the unit from the product's own record. It also means that a
    // product id missing from the company inserts no line at all.
    void inOutLine(const QString& serialNo, const StockItem& item) {
        m_db.exec(
            u"INSERT INTO InOutDtl (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity, Price, "
            "UniqueCode, AuxCode, Remark) SELECT ?, ?, ProductId, ProductUnit, ?, ?, ?, ?, ? FROM Product "
            "WHERE CompanyCode = ? AND ProductId = ?"_s,
            {m_company, serialNo, item.quantity, qlonglong(item.price.raw()), item.uniqueCode, item.auxCode,
             item.remark, m_company, item.productId});
    }

    // Leaves the additional code, the remark and atInPrice at their defaults; callers that need
    // them set them on the returned copy.
    StockItem item(const Product& p, const QString& depot, qint64 quantity, const Currency& price,
                   const QString& code = QString()) {
        StockItem i;
        i.depotId = depot;
        i.productId = p.id;
        i.productCode = p.code;
        i.uniqueCode = code;
        i.quantity = quantity;
        i.price = price;
        return i;
    }

    // Makes three rounds of 3 to 7 coded pieces, thus 9 to 21 codes, and up to two kinds of goods
    // without codes in lots of 20 to 49. The three rounds may hit the same product, which does no
    // harm because each piece has a code of its own.
    void purchase(StockBook& book, bool approved = true) {
        const QString vendor = m_vendors[pick(int(m_vendors.size()))];
        const QString no = serial(u"InOut"_s, u"CGRK"_s, m_root.node);
        std::vector<StockItem> items;
        for (int m = 0; m < 3; ++m) {
            const Product& p = m_phones[pick(int(m_phones.size()))];
            const int count = 3 + pick(5);
            for (int k = 0; k < count; ++k) {
                StockItem i = item(p, m_root.depot, 1, p.cost, imei());
                if (p.aux) i.auxCode = imei();
                items.push_back(i);
            }
        }
        for (int m = 0; m < 2; ++m) {
            const Product& p = m_parts[pick(int(m_parts.size()))];
            // Goods without codes appear once per bill. A second draw of the same product is
            // dropped rather than added to the first, so the bill then has one such line.
            if (std::any_of(items.begin(), items.end(),
                            [&](const StockItem& i) { return i.productId == p.id; }))
                continue;
            items.push_back(item(p, m_root.depot, 20 + pick(30), p.cost));
        }
        // The head carries the total, so the whole bill is drawn up in memory before its first row
        // is written.
        Currency total;
        for (const StockItem& i : items)
            total += i.price * Currency::fromInt(i.quantity);
        inOutHead(no, u"采购入库单"_s, m_root, vendor, total, approved);
        const StockDocument doc = document(u"采购入库单"_s, no, m_root, vendor);
        for (const StockItem& i : items) {
            inOutLine(no, i);
            // The stock book is told line by line after the row exists; for a draft this step is
            // left out and the stock stays as it was.
            if (approved) book.receivePurchase(doc, i);
        }
    }

    // Records of a depot still in stock: codes, or products without codes.
    struct Held {
        // code is empty for goods without codes. cost and vendor come from the first receipt of
        // the goods, not from the last move. transfer also uses remain for the quantity it wants
        // to send.
        QString productId, code;
        qint64 remain;
        Currency cost;
        QString vendor;
    };
    // Returns goods oldest first, which makes the bills use up stock in the order of its arrival.
    // Several receipts of one product without codes become one entry with their quantities added:
    // 3 left of one and 20 of another give remain 23. The result shows the stock at the time of
    // the call, so it has to be read again after a bill has moved goods.
    std::vector<Held> held(const QString& depot, bool codes, int limit) {
        std::vector<Held> out;
        Statement st(m_db,
                     u"SELECT ProductId, UniqueCode, SUM(InRemainQuantity), MAX(FirstInPrice), "
                     "MAX(FirstPartnerId) FROM StockIn WHERE CompanyCode = ? AND DepotId = ? "
                     "AND InRemainQuantity > 0 AND (UniqueCode <> '') = ? GROUP BY ProductId, UniqueCode "
                     "ORDER BY MIN(Id) LIMIT ?"_s);
        // codes is compared with the outcome of the UniqueCode test, so true selects rows with a
        // code and false rows without.
        st.bindAll({m_company, depot, codes, limit});
        while (st.next())
            out.push_back(
                {st.text(0), st.text(1), st.integer(2), Currency::fromRaw(st.integer(3)), st.text(4)});
        return out;
    }

    // The reference points into m_phones or m_parts, which are filled in prepare and not changed
    // afterwards. front() has an element to return because prepare refuses an empty m_parts.
    const Product& product(const QString& id) {
        for (const auto* list : {&m_phones, &m_parts})
            for (const Product& p : *list)
                if (p.id == id) return p;
        return m_parts.front();
    }

    // Adds a percentage and rounds to whole units: a cost of 3540 with 8 percent gives 3823.2 and
    // is sold at 3823. The percentages are 8 for wholesale, 6 or 20 for channel goods and 20 for
    // retail.
    Currency markup(const Currency& cost, int percent) {
        return (cost * Currency::fromInt(100 + percent) / Currency::fromInt(100)).rounded(0);
    }

    // Sells the 3 to 5 oldest codes of the head office, or makes no bill when none are left. The
    // number is drawn before that check, so an empty depot still uses up one draw. A draft
    // reserves nothing: its codes remain in stock and can be picked again.
    void wholesale(StockBook& book, bool approved = true) {
        const std::vector<Held> codes = held(m_root.depot, true, 3 + pick(3));
        if (codes.empty()) return;
        const QString custom = m_customs[pick(int(m_customs.size()))];
        const QString no = serial(u"InOut"_s, u"PFCK"_s, m_root.node);
        std::vector<StockItem> items;
        Currency total;
        for (const Held& h : codes) {
            items.push_back(item(product(h.productId), m_root.depot, 1, markup(h.cost, 8), h.code));
            total += items.back().price;
        }
        inOutHead(no, u"批发出库单"_s, m_root, custom, total, approved);
        const StockDocument doc = document(u"批发出库单"_s, no, m_root, custom);
        for (const StockItem& i : items) {
            inOutLine(no, i);
            if (approved) book.issue(doc, i);
        }
    }

    void wholesaleReturn(StockBook& book) {
        // Finds the newest wholesale delivery whose code is still with the customer: no later
        // issue of the code may exist and it may not be in stock. A code delivered in row 10,
        // returned and transferred in row 25 fails the first test, so it is not returned a second
        // time by its old customer.
        Statement st(
            m_db, u"SELECT o.ProductId, o.UniqueCode, o.PartnerId, o.OutPrice FROM StockOut o "
                  "WHERE o.CompanyCode = ? AND o.OutBillType = '批发出库单' AND o.UniqueCode <> '' "
                  "AND NOT EXISTS (SELECT 1 FROM StockOut l WHERE l.CompanyCode = o.CompanyCode "
                  "AND l.UniqueCode = o.UniqueCode AND l.Id > o.Id) "
                  "AND NOT EXISTS (SELECT 1 FROM StockIn i WHERE i.CompanyCode = o.CompanyCode "
                  "AND i.UniqueCode = o.UniqueCode AND i.InRemainQuantity > 0) ORDER BY o.Id DESC LIMIT 1"_s);
        st.bind(m_company);
        if (!st.next()) return;
        const QString custom = st.text(2);
        // The goods come back at the price they were sold for, which is also the whole total of
        // this one-line bill.
        const StockItem i =
            item(product(st.text(0)), m_root.depot, 1, Currency::fromRaw(st.integer(3)), st.text(1));
        const QString no = serial(u"InOut"_s, u"PFTH"_s, m_root.node);
        inOutHead(no, u"批发退货入库单"_s, m_root, custom, i.price, true);
        inOutLine(no, i);
        book.receiveReturn(document(u"批发退货入库单"_s, no, m_root, custom), i);
    }

    // Goods placed with two wholesale customers on consignment, part of them sold since: the
    // channel stock, with the channel out-bills and the settlement that moved it.
    void channel() {
        std::vector<Held> codes;
        {
            // The depot's newest codes: the older stock the other bills draw on stays.
            Statement st(m_db,
                         u"SELECT ProductId, UniqueCode, FirstInPrice FROM StockIn WHERE CompanyCode = ? "
                         "AND DepotId = ? AND InRemainQuantity > 0 AND UniqueCode <> '' "
                         "ORDER BY Id DESC LIMIT 6"_s);
            st.bindAll({m_company, m_root.depot});
            while (st.next())
                codes.push_back({st.text(0), st.text(1), 1, Currency::fromRaw(st.integer(2)), {}});
        }
        const std::vector<Held> parts = held(m_root.depot, false, 1);
        // At least four codes give each customer two, and two customers are needed for first and
        // second to differ. Nothing has been written at this point, so returning leaves no partial
        // bill.
        if (codes.size() < 4 || m_customs.size() < 2) return;
        const QString first = m_customs.front(), second = m_customs.back();
        auto place = [&](const QString& custom, const std::vector<StockItem>& items) {
            // Each placement asks for its own book, so no book obtained before a call to place may
            // be used after it.
            StockBook& book = nextBill();
            const QString no = serial(u"ChannelInOut"_s, u"QDCK"_s, m_root.node);
            channelHead(u"ChannelInOut"_s, no, u"渠道出库单"_s, custom, true);
            const StockDocument doc = document(u"渠道出库单"_s, no, m_root, custom);
            for (const StockItem& i : items) {
                channelLine(u"ChannelInOutDtl"_s, no, i, false);
                book.placeWithCustomer(doc, i);
            }
        };
        std::vector<StockItem> toFirst, toSecond;
        // Even positions go to the first customer and odd ones to the second; six codes are split
        // three and three. Position 0 makes sure that the first entry of toFirst is a coded piece,
        // on which the settlement below relies.
        for (size_t k = 0; k < codes.size(); ++k) {
            const Held& h = codes[k];
            (k % 2 == 0 ? toFirst : toSecond)
                .push_back(item(product(h.productId), m_root.depot, 1, markup(h.cost, 6), h.code));
        }
        if (!parts.empty() && parts.front().remain >= 4) {
            const Held& h = parts.front();
            // Appended last, so the settlement can tell from the last entry whether goods without
            // codes were placed at all.
            toFirst.push_back(item(product(h.productId), m_root.depot, 4, markup(h.cost, 20)));
        }
        place(first, toFirst);
        place(second, toSecond);
        // The first customer sold a code and part of the goods without codes.
        StockBook& book = nextBill();
        const QString no = serial(u"ChannelSettlement"_s, u"QDJS"_s, m_root.node);
        const StockDocument settled = document(u"渠道结算单"_s, no, m_root, first);
        std::vector<StockItem> sold{toFirst.front()};
        if (toFirst.back().uniqueCode.isEmpty()) {
            sold.push_back(toFirst.back());
            // Three of the four placed pieces are settled and one stays with the customer as
            // channel stock. With prices of 3752 for the code and 101 for a part, the total is
            // 3752 + 3 * 101 = 4055.
            sold.back().quantity = 3;
        }
        Currency total;
        for (const StockItem& i : sold)
            total += i.price * Currency::fromInt(i.quantity);
        channelHead(u"ChannelSettlement"_s, no, u"渠道结算单"_s, first, true, total);
        for (const StockItem& i : sold) {
            channelLine(u"ChannelSettlementDtl"_s, no, i, true);
            book.takeFromCustomer(settled, i);
        }
    }

    // A channel bill's head (ChannelInOut: the depot; ChannelSettlement: the total).
    void channelHead(const QString& table, const QString& serialNo, const QString& billType,
                     const QString& partner, bool approved, const Currency& total = Currency()) {
        // The two tables differ in one column, so its name and the value bound at its place are
        // chosen by the same flag. Table and column names cannot be bound as parameters and are
        // put into the text, so they must come from constants in the code.
        const bool settlement = table == u"ChannelSettlement";
        m_db.exec(
            u"INSERT INTO %1 (CompanyCode, SerialNo, NodeId, BillType, BillDate, PartnerId, %2, Handler, "
            "Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?)"_s.arg(table, settlement ? u"Total"_s
                                                                                         : u"DepotId"_s),
            {m_company, serialNo, m_root.node, billType, QDateTime(m_day, QTime(0, 0)), partner,
             settlement ? QVariant(qlonglong(total.raw())) : QVariant(m_root.depot), m_root.user,
             approved ? u"已完成"_s : u"未审核"_s, m_root.user, m_now,
             approved ? QVariant(m_root.user) : QVariant(), approved ? QVariant(m_now) : QVariant()});
    }

    // With priced set, a column and a placeholder are added after Remark, and the price is bound
    // at that same position. Text and value list have to change together, or the product condition
    // would receive the wrong values.
    void channelLine(const QString& table, const QString& serialNo, const StockItem& item, bool priced) {
        m_db.exec(
            u"INSERT INTO %1 (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity, UniqueCode, Remark%2) "
            "SELECT ?, ?, ProductId, ProductUnit, ?, ?, ?%3 FROM Product WHERE CompanyCode = ? "
            "AND ProductId = ?"_s.arg(table, priced ? u", Price"_s : QString(),
                                      priced ? u", ?"_s : QString()),
            priced ? std::vector<QVariant>{m_company, serialNo, item.quantity, item.uniqueCode, item.remark,
                                           qlonglong(item.price.raw()), m_company, item.productId}
                   : std::vector<QVariant>{m_company, serialNo, item.quantity, item.uniqueCode, item.remark,
                                           m_company, item.productId});
    }

    // Sends back the oldest code still in stock, at its first cost and to the vendor it first came
    // from. Stock without a known vendor gives no bill.
    void purchaseReturn(StockBook& book) {
        const std::vector<Held> codes = held(m_root.depot, true, 1);
        if (codes.empty() || codes.front().vendor.isEmpty()) return;
        const Held& h = codes.front();
        const StockItem i = item(product(h.productId), m_root.depot, 1, h.cost, h.code);
        const QString no = serial(u"InOut"_s, u"CGTH"_s, m_root.node);
        inOutHead(no, u"采购退货出库单"_s, m_root, h.vendor, i.price, true);
        inOutLine(no, i);
        book.issue(document(u"采购退货出库单"_s, no, m_root, h.vendor), i);
    }

    void transfer(StockBook& book, bool onTheWay) {
        // Takes 4 to 7 of the oldest codes, and 5 pieces without codes when the first such product
        // has at least 10, so half or more of that stock stays at the head office.
        std::vector<Held> items = held(m_root.depot, true, 4 + pick(4));
        const std::vector<Held> parts = held(m_root.depot, false, 1);
        if (!parts.empty() && parts.front().remain >= 10)
            items.push_back({parts.front().productId, {}, 5, {}, {}});
        if (items.empty()) return;
        const QString no = serial(u"Move"_s, u"WBDB"_s, m_root.node);
        // One row serves both sides. While the goods travel, the state is 未确认 and the receiving
        // depot, confirmation date and receiving users are NULL; otherwise sending and receipt are
        // stamped with the same time.
        m_db.exec(
            u"INSERT INTO Move (CompanyCode, SerialNo, BillType, BillDate, State, FromNodeId, FromDepotId, "
            "Note, ToNodeId, ToDepotId, ConfirmDate, FromModifyUser, FromModifyTime, FromApproveUser, "
            "FromApproveTime, ToModifyUser, ToModifyTime, ToApproveUser, ToApproveTime, Handler) "
            "VALUES (?, ?, '外部调拨单', ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {m_company, no, QDateTime(m_day, QTime(0, 0)), onTheWay ? u"未确认"_s : u"已完成"_s, m_root.node,
             m_root.depot, m_walk.node, onTheWay ? QVariant() : m_walk.depot,
             onTheWay ? QVariant() : QVariant(QDateTime(m_day, QTime(0, 0))), m_root.user, m_now, m_root.user,
             m_now, onTheWay ? QVariant() : m_walk.user, onTheWay ? QVariant() : QVariant(m_now),
             onTheWay ? QVariant() : m_walk.user, onTheWay ? QVariant() : QVariant(m_now), m_root.user});
        // The two documents share the serial number but swap place and partner, so each shop's
        // stock record names the other one.
        const StockDocument out = document(u"外部调拨单"_s, no, m_root, m_walk.node);
        const StockDocument in = document(u"外部调拨单"_s, no, m_walk, m_root.node);
        for (const Held& h : items) {
            const qint64 quantity = h.code.isEmpty() ? h.remain : 1;
            StockItem i = item(product(h.productId), m_root.depot, quantity, {}, h.code);
            // Sent at the assessment price of what it takes, as the sending shop's approval sends.
            i.atInPrice = true;
            const std::vector<StockBook::Taken> taken = book.issue(out, i);
            // issue may take a line without codes from several receipts. The transfer line has
            // room for one pair of prices and uses those of the first receipt taken.
            const StockOrigin origin = taken.front().origin;
            m_db.exec(u"INSERT INTO MoveDtl (CompanyCode, SerialNo, ProductId, Quantity, UniqueCode, Price, "
                      "FirstInPrice) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                      {m_company, no, i.productId, quantity, h.code, qlonglong(origin.inPrice.raw()),
                       qlonglong(origin.firstInPrice.raw())});
            if (onTheWay) {
                // Goods on the way are kept per receipt taken, each row tied to its issue by OutId
                // and holding that receipt's own prices and first date. NodeId is the receiving
                // shop and PartnerId the sender.
                for (const StockBook::Taken& t : taken)
                    m_db.exec(
                        u"INSERT INTO StockOnWay (CompanyCode, OutId, NodeId, PartnerId, ProductId, "
                        u"UniqueCode, "
                        "OnWayBillType, OnWaySerialNo, OnWayBillDate, OnWayQuantity, OnWayPrice, "
                        "FirstInPrice, "
                        "FirstInBillDate, AppendTime) VALUES (?, ?, ?, ?, ?, ?, '外部调拨单', ?, ?, ?, ?, ?, ?, ?)"_s,
                        {m_company, t.outId, m_walk.node, m_root.node, i.productId, h.code, no,
                         QDateTime(m_day, QTime(0, 0)), t.quantity, qlonglong(t.origin.inPrice.raw()),
                         qlonglong(t.origin.firstInPrice.raw()), t.origin.firstInBillDate, m_now});
                // Skips the receipt below, so the shop's depot does not show these goods yet.
                continue;
            }
            // It arrives as it left: its additional code too.
            i.depotId = m_walk.depot;
            i.price = origin.inPrice;
            i.auxCode = origin.auxCode;
            // The whole line enters the shop as one receipt. Passing the origin on keeps the first
            // price and first vendor, which retail uses to price the goods.
            book.receive(in, i, origin);
        }
    }

    // Writes the bill's rows only: no stock moves, and the receiving depot and the line prices are
    // left unset. It takes no book, so it shares the time of the bill made before it.
    void transferDraft() {
        const std::vector<Held> codes = held(m_root.depot, true, 2);
        if (codes.empty()) return;
        const QString no = serial(u"Move"_s, u"WBDB"_s, m_root.node);
        m_db.exec(
            u"INSERT INTO Move (CompanyCode, SerialNo, BillType, BillDate, State, FromNodeId, FromDepotId, "
            "Note, ToNodeId, FromModifyUser, FromModifyTime, Handler) "
            "VALUES (?, ?, '外部调拨单', ?, '未审核', ?, ?, '', ?, ?, ?, ?)"_s,
            {m_company, no, QDateTime(m_day, QTime(0, 0)), m_root.node, m_root.depot, m_walk.node,
             m_root.user, m_now, m_root.user});
        for (const Held& h : codes)
            m_db.exec(u"INSERT INTO MoveDtl (CompanyCode, SerialNo, ProductId, Quantity, UniqueCode) "
                      "VALUES (?, ?, ?, 1, ?)"_s,
                      {m_company, no, h.productId, h.code});
    }

    // A few accessories from the main depot into the depot of goods out of warranty.
    void shift(StockBook& book, bool approved) {
        const QString to =
            m_db.scalar(
                    u"SELECT DepotId FROM Depot WHERE CompanyCode = ? AND NodeId = ? AND DepotName = '非保坏品仓'"_s,
                    {m_company, m_root.node})
                .toString();
        const std::vector<Held> parts = held(m_root.depot, false, 1);
        // The target depot is found by name and may not exist. Wanting 4 pieces leaves at least 2
        // in the main depot after an approved shift.
        if (to.isEmpty() || parts.empty() || parts.front().remain < 4) return;
        const QString no = serial(u"Shift"_s, u"NBZC"_s, m_root.node);
        m_db.exec(
            u"INSERT INTO Shift (CompanyCode, SerialNo, BillType, NodeId, BillDate, ToDepotId, FromDepotId, "
            "Note, State, ModifyUser, ModifyTime, ApproveUser, Approvetime, Handler) "
            "VALUES (?, ?, '内部转仓单', ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)"_s,
            {m_company, no, m_root.node, QDateTime(m_day, QTime(0, 0)), to, m_root.depot,
             approved ? u"已完成"_s : u"未审核"_s, m_root.user, m_now,
             approved ? QVariant(m_root.user) : QVariant(), approved ? QVariant(m_now) : QVariant(),
             m_root.user});
        const Held& h = parts.front();
        m_db.exec(u"INSERT INTO ShiftDtl (CompanyCode, SerialNo, ProductId, Quantity) VALUES (?, ?, ?, 2)"_s,
                  {m_company, no, h.productId});
        if (!approved) return;
        const StockDocument doc = document(u"内部转仓单"_s, no, m_root, QString());
        StockItem i = item(product(h.productId), m_root.depot, 2, {});
        i.atInPrice = true;
        // Received receipt by receipt, unlike a transfer: if the 2 pieces come from two receipts,
        // two receipts of 1 are made, each with its own price and origin.
        for (const StockBook::Taken& t : book.issue(doc, i)) {
            StockItem in = i;
            in.depotId = to;
            in.quantity = t.quantity;
            in.price = t.origin.inPrice;
            book.receive(doc, in, t.origin);
        }
    }

    // Proposes the oldest code with an "A" added as its new code. The bill is not approved, so the
    // stock still holds the old code.
    void alterDraft() {
        const std::vector<Held> codes = held(m_root.depot, true, 1);
        if (codes.empty()) return;
        const QString no = serial(u"AlterUniqueCode"_s, u"WYTZ"_s, m_root.node);
        m_db.exec(
            u"INSERT INTO AlterUniqueCode (CompanyCode, SerialNo, BillType, NodeId, BillDate, DepotId, Note, "
            "State, ModifyUser, ModifyTime, Handler) VALUES (?, ?, '唯一码调整单', ?, ?, ?, '', '未审核', ?, ?, ?)"_s,
            {m_company, no, m_root.node, QDateTime(m_day, QTime(0, 0)), m_root.depot, m_root.user, m_now,
             m_root.user});
        m_db.exec(u"INSERT INTO AlterUniqueCodeDtl (CompanyCode, SerialNo, ProductId, OldUniqueCode, "
                  u"NewUniqueCode) "
                  "VALUES (?, ?, ?, ?, ?)"_s,
                  {m_company, no, codes.front().productId, codes.front().code, codes.front().code + u"A"_s});
    }

    void retail(StockBook& book) {
        // Two draws in three look for coded goods, the third for goods without. When the chosen
        // kind is missing no sale is made, even if the shop has the other kind.
        std::vector<Held> items = held(m_walk.depot, pick(3) != 0, 40);
        if (items.empty()) return;
        const Held h = items[size_t(pick(int(items.size())))];
        // Goods without codes sell 1 to 3 at a time, but no more than the shop has left: with 2 in
        // stock and a draw of 3, the sale is for 2.
        const qint64 quantity = h.code.isEmpty() ? std::min<qint64>(h.remain, 1 + pick(3)) : 1;
        const StockItem i = item(product(h.productId), m_walk.depot, quantity, markup(h.cost, 20), h.code);
        QString member =
            !m_members.isEmpty() && pick(2) == 0 ? m_members[pick(int(m_members.size()))] : QString();
        // The first two sales are to members the demo shows: the child in the referral tree (his
        // introducer earns his share of the rebate) and one who buys on credit (the member who
        // owes). Chosen after the draws, so the history stays as it was.
        const bool credit = m_namedSales == 1;
        if (m_namedSales < 2 && !m_members.isEmpty())
            member = m_namedSales++ == 0 ? demo_members::ChildMemberId : demo_members::OwingMemberId;
        sell(book, m_walk, i, member, credit);
    }

    // A sale at the place's till as its approval leaves it: the bill, its stock gone, paid in cash
    // and, on credit, the rest owed on the member's savings.
    void sell(StockBook& book, const Place& at, const StockItem& i, const QString& member, bool credit) {
        // Expects goods that are in stock at the given place, and a member whenever credit is set;
        // an empty member is recorded as a walk-in customer, 散客, with a NULL member id.
        const QString no = serial(u"Retail"_s, u"LSCK"_s, at.node);
        const Currency total = i.price * Currency::fromInt(i.quantity);
        // On credit: half paid in cash, the rest owed.
        const Currency debt = credit ? (total / 2).rounded(0) : Currency();
        const QDateTime day(m_day, QTime(0, 0));
        m_db.exec(u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, CustomName, Debt, "
                  u"Total, "
                  "Handler, Note, State, ModifyTime, ModifyUser, ApproveTime, ApproveUser, MemberId) "
                  "VALUES (?, ?, '零售出库单', ?, ?, ?, ?, ?, ?, '', '已完成', ?, ?, ?, ?, ?)"_s,
                  {m_company, no, day, at.node, member.isEmpty() ? u"散客"_s : QString(),
                   qlonglong(debt.raw()), qlonglong(total.raw()), at.user, m_now, at.user, m_now, at.user,
                   member.isEmpty() ? QVariant() : member});
        m_db.exec(
            u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, UniqueCode) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
            {m_company, no, i.productId, i.depotId, i.quantity, qlonglong(i.price.raw()), i.uniqueCode});
        if (total > debt)
            m_db.exec(
                u"INSERT INTO RetailPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES (?, ?, '现金', ?)"_s,
                {m_company, no, qlonglong((total - debt).raw())});
        // The debt enters the member's funds as a negative amount, with the sale's serial number
        // as its reference.
        if (debt > Currency())
            m_db.exec(
                u"INSERT INTO MemberFunds (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, "
                "Funds, Note, Remark) VALUES (?, ?, '零售出库单', ?, ?, ?, ?, '', '赊欠')"_s,
                {m_company, member, no, day, at.node, qlonglong((-debt).raw())});
        StockDocument doc = document(u"零售出库单"_s, no, at, QString());
        doc.memberId = member;
        book.issue(doc, i);
    }

    // A customer brings back a phone bought on an earlier day: the newest such sale of the shop
    // whose code is out of stock; paid back at the price he paid.
    void retailReturn(StockBook& book) {
        // The date test keeps a phone from coming back on the day it was sold. The last test
        // rejects a code that is in stock or has a receipt newer than the one this sale came from,
        // so a sale once returned is not returned again even after the code has been resold.
        Statement st(m_db,
                     u"SELECT o.ProductId, o.UniqueCode, o.OutPrice, o.MemberId, s.FirstInPrice, s.InPrice, "
                     "s.FirstInBillDate, s.FirstPartnerId FROM StockOut o JOIN StockIn s ON s.Id = o.InId "
                     "WHERE o.CompanyCode = ? AND o.NodeId = ? AND o.OutBillType = '零售出库单' "
                     "AND o.UniqueCode <> '' AND o.OutBillDate < ? "
                     "AND NOT EXISTS (SELECT 1 FROM StockIn i WHERE i.CompanyCode = o.CompanyCode "
                     "AND i.UniqueCode = o.UniqueCode AND (i.InRemainQuantity > 0 OR i.Id > o.InId)) "
                     "ORDER BY o.Id DESC LIMIT 1"_s);
        st.bindAll({m_company, m_walk.node, dbDateTimeText(QDateTime(m_day, QTime(0, 0)))});
        if (!st.next()) return;
        const QString member = st.text(3);
        // It goes back in at the first receipt it left with.
        const StockOrigin origin{Currency::fromRaw(st.integer(4)), Currency::fromRaw(st.integer(5)),
                                 dbParseDateTime(st.text(6)), st.text(7)};
        const StockItem i =
            item(product(st.text(0)), m_walk.depot, 1, Currency::fromRaw(st.integer(2)), st.text(1));
        const QString no = serial(u"Retail"_s, u"LSTH"_s, m_walk.node);
        m_db.exec(u"INSERT INTO Retail (CompanyCode, SerialNo, BillType, BillDate, NodeId, CustomName, Debt, "
                  u"Total, Handler, Note, State, ModifyTime, ModifyUser, ApproveTime, ApproveUser, MemberId) "
                  "VALUES (?, ?, '零售退货入库单', ?, ?, ?, 0, ?, ?, '', '已完成', ?, ?, ?, ?, ?)"_s,
                  {m_company, no, QDateTime(m_day, QTime(0, 0)), m_walk.node,
                   member.isEmpty() ? u"散客"_s : QString(), qlonglong(i.price.raw()), m_walk.user, m_now,
                   m_walk.user, m_now, m_walk.user, member.isEmpty() ? QVariant() : member});
        m_db.exec(
            u"INSERT INTO RetailDtl (CompanyCode, SerialNo, ProductId, DepotId, Quantity, Price, UniqueCode) "
            "VALUES (?, ?, ?, ?, 1, ?, ?)"_s,
            {m_company, no, i.productId, i.depotId, qlonglong(i.price.raw()), i.uniqueCode});
        m_db.exec(
            u"INSERT INTO RetailPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES (?, ?, '现金', ?)"_s,
            {m_company, no, qlonglong(i.price.raw())});
        StockDocument doc = document(u"零售退货入库单"_s, no, m_walk, QString());
        doc.memberId = member;
        book.receive(doc, i, origin);
    }

    // A value-added service or two sold at the shop's counter, paid in cash or by card.
    void serviceSale(int day) {
        // The services are read at the first call and kept for the rest of the run. If there are
        // none, the query is repeated at the next call and no bill is made.
        if (m_services.empty()) {
            Statement st(
                m_db, u"SELECT ProductId, Price FROM VirtualProduct WHERE CompanyCode = ? AND State = '启用' "
                      "ORDER BY ProductCode"_s);
            st.bind(m_company);
            while (st.next())
                m_services.push_back({st.text(0), Currency::fromRaw(st.integer(1))});
            if (m_services.empty()) return;
        }
        const QString no = serial(u"VirtualSales"_s, u"ZZXS"_s, m_walk.node);
        const int count = std::min<int>(1 + day % 2, int(m_services.size()));
        // Chosen by the day, not by the history's random walk, so the other bills stay as they were.
        const int first = day % int(m_services.size());
        Currency total;
        for (int k = 0; k < count; ++k) {
            const auto& [id, price] = m_services[size_t((first + k) % m_services.size())];
            total += price;
            m_db.exec(u"INSERT INTO VirtualSalesDtl (CompanyCode, SerialNo, ProductId, Quantity, Price) "
                      "VALUES (?, ?, ?, 1, ?)"_s,
                      {m_company, no, id, qlonglong(price.raw())});
        }
        // Every third day goes to a member, taken in turn: day 6 gives entry 2 and day 12 entry 4,
        // wrapped around when the list is shorter.
        const QString member =
            !m_members.isEmpty() && day % 3 == 0 ? m_members[(day / 3) % int(m_members.size())] : QString();
        m_db.exec(u"INSERT INTO VirtualSales (CompanyCode, SerialNo, BillType, BillDate, NodeId, CustomName, "
                  u"Total, "
                  "Handler, Note, State, ModifyTime, ModifyUser, ApproveTime, ApproveUser, MemberId) "
                  "VALUES (?, ?, '增值服务销售单', ?, ?, ?, ?, ?, '', '已完成', ?, ?, ?, ?, ?)"_s,
                  {m_company, no, QDateTime(m_day, QTime(0, 0)), m_walk.node,
                   member.isEmpty() ? u"散客"_s : QString(), qlonglong(total.raw()), m_walk.user, m_now,
                   m_walk.user, m_now, m_walk.user, member.isEmpty() ? QVariant() : member});
        // A bill of free services gets no payment row. The kind of payment also follows from the
        // day number, card on multiples of four.
        if (total > Currency())
            m_db.exec(
                u"INSERT INTO VirtualSalesPay (CompanyCode, SerialNo, PayType, PayTotal) VALUES (?, ?, ?, ?)"_s,
                {m_company, no, day % 4 == 0 ? u"刷卡"_s : u"现金"_s, qlonglong(total.raw())});
    }

    // The lines of an order: phones and parts taken in turn, a few phones or many parts.
    Currency orderLines(const QString& table, const QString& no, int lines, bool priced) {
        Currency total;
        for (int k = 0; k < lines; ++k) {
            const Product& p = k % 2 ? m_parts[size_t(k) % size_t(m_parts.size())]
                                     : m_phones[size_t(k) % size_t(m_phones.size())];
            const qint64 q = p.unique ? 5 : 30;
            total += p.cost * Currency::fromInt(q);
            if (priced)
                m_db.exec(u"INSERT INTO %1 (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity, Price) "
                          "SELECT ?, ?, ProductId, ProductUnit, ?, ? FROM Product WHERE CompanyCode = ? "
                          "AND ProductId = ?"_s.arg(table),
                          {m_company, no, q, qlonglong(p.cost.raw()), m_company, p.id});
            else
                m_db.exec(u"INSERT INTO %1 (CompanyCode, SerialNo, ProductId, ProductUnit, Quantity) "
                          "SELECT ?, ?, ProductId, ProductUnit, ? FROM Product WHERE CompanyCode = ? "
                          "AND ProductId = ?"_s.arg(table),
                          {m_company, no, q, m_company, p.id});
        }
        return total;
    }

    // The approval stamps of an order in a state ("已完成": completed by hand).
    std::vector<QVariant> approval(const QString& state, const QString& user) {
        const bool approved = state != u"未审核";
        return {approved ? QVariant(user) : QVariant(), approved ? QVariant(m_now) : QVariant(),
                state == u"已完成" ? 1 : 0};
    }

    // A shop's transfer order to the head office.
    void moveOrder(const QString& state) {
        const QString no = serial(u"MoveIndent"_s, u"DBDD"_s, m_walk.node);
        orderLines(u"MoveIndentDtl"_s, no, 2, false);
        const auto a = approval(state, m_root.user);
        m_db.exec(u"INSERT INTO MoveIndent (CompanyCode, SerialNo, BillType, BillDate, FromNodeId, ToNodeId, "
                  "Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, ApproveTime, Terminated) "
                  "VALUES (?, ?, '调拨订单', ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)"_s,
                  {m_company, no, QDateTime(m_day, QTime(0, 0)), m_root.node, m_walk.node, m_walk.user, state,
                   m_walk.user, m_now, a[0], a[1], a[2]});
    }

    // A member's retail order at the shop, sent by express and not paid online.
    void retailOrder(const QString& state) {
        const QString no = serial(u"O2OIndent"_s, u"LSDD"_s, m_walk.node);
        const Currency total = orderLines(u"O2OIndentDtl"_s, no, 2, true);
        const auto a = approval(state, m_walk.user);
        m_db.exec(
            u"INSERT INTO O2OIndent (CompanyCode, SerialNo, BillType, BillDate, NodeId, MemberId, Total, "
            "Handler, Note, State, DeliverMode, PayState, ModifyUser, ModifyTime, ApproveUser, ApproveTime, "
            "Terminated) VALUES (?, ?, '零售订单', ?, ?, ?, ?, ?, '', ?, '快递发货', '未支付', ?, ?, ?, ?, ?)"_s,
            {m_company, no, QDateTime(m_day, QTime(0, 0)), m_walk.node, m_members.front(),
             qlonglong(total.raw()), m_walk.user, state, m_walk.user, m_now, a[0], a[1], a[2]});
    }

    // An order of a few products, approved and not yet executed unless another state is asked.
    QString order(const QString& billType, const QString& partner, int lines,
                  const QString& state = u"未执行"_s) {
        // The number's prefix depends on the kind of order, while both kinds share one table and
        // are made at the head office.
        const QString no =
            serial(u"B2BIndent"_s, billType == u"采购订单" ? u"CGDD"_s : u"PFDD"_s, m_root.node);
        const Currency total = orderLines(u"B2BIndentDtl"_s, no, lines, true);
        const auto a = approval(state, m_root.user);
        m_db.exec(
            u"INSERT INTO B2BIndent (CompanyCode, SerialNo, BillType, BillDate, NodeId, DepotId, PartnerId, "
            "Total, Handler, Note, State, ModifyUser, ModifyTime, ApproveUser, ApproveTime, Terminated) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?)"_s,
            {m_company, no, billType, QDateTime(m_day, QTime(0, 0)), m_root.node, m_root.depot, partner,
             qlonglong(total.raw()), m_root.user, state, m_root.user, m_now, a[0], a[1], a[2]});
        return no;
    }

    // Held by reference, so the database must outlive the run. All writes go through it, within
    // the transaction that EnsureSeeded has opened.
    ServerDb& m_db;
    QString m_company;
    QDateTime m_clock; // the seeding's now
    std::mt19937 m_rng;
    Place m_root, m_walk;
    QStringList m_vendors, m_customs, m_members;
    // m_phones holds all goods with unique codes, whatever their type, and m_parts those without.
    // Bills rely on this split to decide between single coded pieces and larger quantities.
    QList<Product> m_phones, m_parts;
    QDate m_day;
    // m_planned is the time in the working day's plan and the one that is counted forward; m_now
    // is what onClock makes of it and what the rows are stamped with.
    QDateTime m_planned, m_now;
    std::optional<StockBook> m_book;
    // Not reset between bills, because the codes of one run stay distinct through it.
    int m_imeiSerial = 1;
    int m_namedSales = 0; // of the members the demo shows
    const QString m_freight[3] = {u"顺丰速运"_s, u"京东物流"_s, u"中通快递"_s};
    // Product id and price in the order of the product codes; filled by serviceSale.
    std::vector<std::pair<QString, Currency>> m_services;
};

} // namespace

// Does nothing for an unknown user. Existing rows are left as they are by INSERT OR IGNORE, so
// rights changed since are not overwritten. The new rows allow everything in these modules except
// withdrawing an approval.
void SeedBillRights(ServerDb& db, const QString& companyCode, const QString& user) {
    if (!FindEmployee(db, companyCode, user)) return;
    for (const char* module : {"采购入库单", "采购退货出库单", "批发出库单", "批发退货入库单",
                               "保修坏品返厂单", "内部转仓单", "外部调拨单", "唯一码调整单"})
        db.exec(u"INSERT OR IGNORE INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, "
                "CanModify, CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) "
                "VALUES (?, ?, ?, 1, 1, 1, 1, 1, 1, 0)"_s,
                {companyCode, user, QString::fromUtf8(module)});
}

// Can be called at each start. With days of 0 or less nothing is seeded, the ledgers and
// after-sales data included.
void EnsureSeeded(ServerDb& db, const QString& companyCode, int days, const QDateTime& now) {
    if (days <= 0) return;
    const QString key = u"DemoHistory."_s + companyCode;
    // Only whether the setting is empty counts, so a later start with another number of days does
    // not extend or replace the history.
    if (ServerSetting(db, key).isEmpty()) {
        ServerDb::Transaction tx(db);
        History h(db, companyCode, now);
        // When prepare refuses, the history is left out but the rights, the views and the marker
        // are still written, so it is not tried again at the next start.
        if (h.prepare()) h.run(days);
        SeedBillRights(db, companyCode, demo_company::ShopAssistant);
        brief_views::SeedDemo(db, companyCode);
        // Written in the same transaction as the bills, so that marker and history are committed
        // together.
        SetServerSetting(db, key, QString::number(days));
        tx.commit();
    }
    // The ledgers of the history's bills, also for a history seeded before they were kept.
    const QString ledgerKey = u"DemoLedger."_s + companyCode;
    // A separate marker and transaction let the ledgers be added to a company whose history was
    // committed in an earlier run. They come after the history because they are built from its
    // bills.
    if (ServerSetting(db, ledgerKey).isEmpty()) {
        ServerDb::Transaction tx(db);
        finance_ledger::SeedHistory(db, companyCode, demo_company::Admin, now);
        SetServerSetting(db, ledgerKey, u"1"_s);
        tx.commit();
    }
    // Has no marker here, so it is reached on each call with a positive number of days, after both
    // transactions are committed.
    after_sales::SeedDemo(db, companyCode, now);
}

} // namespace kvo::server::demo_history

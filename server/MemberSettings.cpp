// Member classes, call-backs, gifts and bonus rules of the ERP service. Saving re-checks on this
// side what protects the company's data: the right on the module, the bands of the classes as a
// whole (their upper bounds are the server's), a call-back only by the shop that made it and
// only about a member of the company, a gift only of a product of the company with a bonus above
// zero, and the ranges of the bonus rules. The new-member rule acts when a member registers
// through another's shared code (the loopback admin route the online shop's service calls).

#include "server/MemberSettings.h"

#include "platform/base/Currency.h"
#include "platform/base/Errors.h"
#include "server/AccountData.h"
#include "server/BillEngine.h"
#include "server/ChangeRow.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/MemberRights.h"
#include "server/PasswordHash.h"
#include "server/ServerDb.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QJsonObject>

#include <mutex>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace member_settings {

// Amounts in the BCD columns are whole ten-thousandths, so 30000000 is 3000.00 and 29999900, one
// cent less, is 2999.99. The tables are created without IF NOT EXISTS, so the script fails on a
// database that already has them; it is a step to run once. Tables come before the views and
// inserts that read them.
const char* SchemaStep() {
    // The overview view finds a member's class by the highest start not above his sales total,
    // without looking at ToSalesTotal: a net of 3000.00 gives 银卡会员, 2999.99 gives 普通会员. Returns
    // count as negative and unapproved bills are left out, so a net below zero matches no class
    // and the name is null. For the permission mask, the insert adds rows only where the company
    // has none, and the update then opens editing on stored rows that still say 'Unused', leaving
    // other settings alone.
    return R"SQL(
CREATE TABLE MemberClass (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  MemberClassName VARCHAR(30) NOT NULL,
  FromSalesTotal BCD NOT NULL DEFAULT 0,
  ToSalesTotal BCD NOT NULL DEFAULT 0,
  Note VARCHAR(300),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, MemberClassName));

CREATE TABLE MemberCommunication (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  CommunicationId GUID NOT NULL,
  MemberId GUID NOT NULL,
  NodeId GUID NOT NULL,
  CommunicationDate DATETIME NOT NULL,
  Note VARCHAR(500),
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, CommunicationId));
CREATE INDEX MemberCommunicationOfMember ON MemberCommunication (CompanyCode, MemberId, CommunicationDate);

CREATE VIEW vMemberCommunication AS
  SELECT c.CompanyCode, c.CommunicationId, c.MemberId, c.NodeId, c.CommunicationDate,
         n.AddressBookName AS NodeName, m.Mobile, m.MemberName, c.Note, c.ModifyUser, c.ModifyTime
  FROM MemberCommunication c
  LEFT JOIN AddressBook n ON n.CompanyCode = c.CompanyCode AND n.AddressBookId = c.NodeId
  LEFT JOIN Member m ON m.CompanyCode = c.CompanyCode AND m.MemberId = c.MemberId;

CREATE TABLE Gift (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  ProductId GUID NOT NULL,
  Bonuse BCD NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, ProductId));

-- A gift with its product's descriptive fields (and its state, for filters on it).
CREATE VIEW vGift AS
  SELECT g.CompanyCode, g.ProductId, p.ProductType, p.ProductSubType, p.ProductBrand, p.ShopProductName,
         p.ProductCode, p.ProductUnit, g.Bonuse, g.ModifyUser, g.ModifyTime, p.State
  FROM Gift g
  JOIN Product p ON p.CompanyCode = g.CompanyCode AND p.ProductId = g.ProductId;

-- One row per company: the new-member amounts and the sales rebates (fractions of 1).
CREATE TABLE MemberBonusRule (
  CompanyCode VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  SelfBonuse BCD NOT NULL DEFAULT 0,
  ParentBonuse BCD NOT NULL DEFAULT 0,
  SelfRebate BCD NOT NULL DEFAULT 0,
  ParentRebate BCD NOT NULL DEFAULT 0,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME);

-- Every company starts with three classes (upper bounds as the band rule gives them).
INSERT INTO MemberClass (CompanyCode, MemberClassName, FromSalesTotal, ToSalesTotal, Note, ModifyTime)
  SELECT CompanyCode, '普通会员', 0, 29999900, '', datetime('now', 'localtime') FROM Company;
INSERT INTO MemberClass (CompanyCode, MemberClassName, FromSalesTotal, ToSalesTotal, Note, ModifyTime)
  SELECT CompanyCode, '银卡会员', 30000000, 79999900, '', datetime('now', 'localtime') FROM Company;
INSERT INTO MemberClass (CompanyCode, MemberClassName, FromSalesTotal, ToSalesTotal, Note, ModifyTime)
  SELECT CompanyCode, '金卡会员', 80000000, 999999990000, '', datetime('now', 'localtime') FROM Company;

-- The member overview row learns its class (the band holding the sales total) and the date of
-- the last call-back.
DROP VIEW IF EXISTS vMemberOverView;
CREATE VIEW vMemberOverView AS
  SELECT m.CompanyCode, m.MemberId, m.NodeId, n.AddressBookName AS NodeName,
         (SELECT c.MemberClassName FROM MemberClass c
          WHERE c.CompanyCode = m.CompanyCode
            AND c.FromSalesTotal <= COALESCE((SELECT SUM(CASE WHEN r.BillType = '零售退货入库单' THEN -r.Total ELSE r.Total END)
                                              FROM Retail r WHERE r.CompanyCode = m.CompanyCode AND r.MemberId = m.MemberId
                                              AND r.State <> '未审核'), 0)
          ORDER BY c.FromSalesTotal DESC LIMIT 1) AS MemberClassName,
         m.Mobile, m.MemberName, m.RegisterDate, f.SubscribeTime,
         (SELECT MAX(x.CommunicationDate) FROM MemberCommunication x
          WHERE x.CompanyCode = m.CompanyCode AND x.MemberId = m.MemberId) AS LastCommunicationDate,
         f.Sex, m.BirthDay, m.Email, m.Tel, m.Note, m.Handler, m.State, m.RegisterAt,
         COALESCE((SELECT SUM(CASE WHEN r.BillType = '零售退货入库单' THEN -r.Total ELSE r.Total END)
                   FROM Retail r WHERE r.CompanyCode = m.CompanyCode AND r.MemberId = m.MemberId
                   AND r.State <> '未审核'), 0) AS SalesTotal,
         COALESCE((SELECT SUM(b.Bonuse) FROM MemberBonuse b
                   WHERE b.CompanyCode = m.CompanyCode AND b.MemberId = m.MemberId), 0) AS Bonuse,
         COALESCE((SELECT SUM(x.Funds) FROM MemberFunds x
                   WHERE x.CompanyCode = m.CompanyCode AND x.MemberId = m.MemberId), 0) AS Funds,
         NULL AS Rank, f.City, f.Province, f.Nickname
  FROM Member m
  LEFT JOIN AddressBook n ON n.CompanyCode = m.CompanyCode AND n.AddressBookId = m.NodeId
  LEFT JOIN WeiXinFans f ON f.CompanyCode = m.CompanyCode AND f.MemberId = m.MemberId;

-- The bonus rules are edited under the right "编辑" of their module.
INSERT OR IGNORE INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, CanPrint,
                                         CanExport, CanApprove, CanUnApprove)
  SELECT CompanyCode, '奖励金规则', 'Custom', 'Custom', 'Unused', 'Custom', 'Custom', 'Unused', 'Unused'
  FROM Company;
UPDATE ErpPermissionMask SET CanModify = 'Custom' WHERE ModuleName = '奖励金规则' AND CanModify = 'Unused';
)SQL";
}

// Gives one company the same three starting classes that the schema script gives to the companies
// already stored. INSERT OR IGNORE leaves a class of the same name as it is, so a repeated call
// does not overwrite edited bands. The upper bounds are written as given here, without checkBands,
// so they must agree with its rule: 30000000 less 100 is 29999900. A change to these figures
// belongs in the script as well.
void SeedClasses(ServerDb& db, const QString& companyCode) {
    // The bands of the step above, in ten-thousandths.
    const struct {
        const char16_t* name;
        qlonglong from, to;
    } classes[] = {{u"普通会员", 0, 29999900LL},
                   {u"银卡会员", 30000000LL, 79999900LL},
                   {u"金卡会员", 80000000LL, 999999990000LL}};
    // Taken once, so that the three classes carry the same modification time.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& k : classes)
        db.exec(
            u"INSERT OR IGNORE INTO MemberClass (CompanyCode, MemberClassName, FromSalesTotal, ToSalesTotal, "
            "Note, ModifyTime) VALUES (?, ?, ?, ?, '', ?)"_s,
            {companyCode, QString::fromUtf16(k.name), k.from, k.to, now});
}

} // namespace member_settings

namespace {

// The last class ends here, not at the ceiling of a start.
constexpr Currency LastClassEnd = Currency::fromInt(99999999);
// The highest start itself is allowed; only a start above it is refused.
constexpr Currency MaxClassStart = Currency::fromInt(100000000);
constexpr Currency MinClassGap = Currency::fromInt(100);
constexpr Currency MaxGiftBonuse = Currency::fromInt(10000000);
// Applies to the new member's amount and to the referrer's amount separately, not to their sum.
constexpr Currency MaxNewMemberBonuse = Currency::fromInt(5000);
// One cent in raw Currency units: with ten-thousandths that is 100. It is the distance between the
// end of a class and the next start.
constexpr qint64 Cent = Currency::Scale / 100;

// ------------------------------------------------------------------------------- classes

void checkMemberClass(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    // Judges one changed class by itself: the right for this kind of change, then the name and the
    // range of the start. Rules between classes cannot be judged here, because a save may move
    // several starts at once; checkBands does that after the writes.
    c.requireErpRight(u"会员级别"_s, rightOf(change));
    ChangeRow row(d, change);
    // A deleted class has no new values to check. Whether the remaining classes still form valid
    // bands is decided by checkBands.
    if (row.isDelete()) return;
    // Trimming comes before the name checks, so a name of blanks counts as empty and a name with
    // stray spaces is compared in its trimmed form.
    row.trimTexts();
    RequireTexts(row, {{u"MemberClassName", u"级别名称"}});
    // A start that yields no amount skips both range tests below.
    const std::optional<Currency> from = MoneyOf(row.value(u"FromSalesTotal"));
    if (from && *from < Currency()) throw EKvoError(u"起始消费金额 不能小于零"_s);
    if (from && *from > MaxClassStart) throw EKvoError(u"起始消费金额 数值太大"_s);
    const QString name = row.text(u"MemberClassName");
    // Looked up only for a new or changed name, since an update that keeps its name would find its
    // own row and be refused. The company code for the first placeholder is supplied by exists, so
    // just the name is passed.
    if ((row.isInsert() || row.changed(u"MemberClassName")) &&
        exists(c, u"SELECT 1 FROM MemberClass WHERE CompanyCode = ? AND MemberClassName = ?"_s, {name}))
        throw EKvoError(u"级别名称不能重复: "_s + name);
}

// The bands as a whole, once every change is written: they start at 0 and lie at least 100.00
// apart; each ends 0.01 below the next start, the last at 99,999,999.00. No classes at all is
// allowed (a company that has not set them up yet).
void checkBands(CallContext& c) {
    ServerDb& db = c.db();
    const QString company = c.company();
    // Starts are kept as raw integers, so the gap and the cent are computed exactly.
    std::vector<std::pair<QString, qint64>> bands; // name, start (ten-thousandths)
    {
        // The order by start is what lets the code below compare neighbours only. The inner block
        // ends the reading statement before the same table is updated.
        Statement st(db, u"SELECT MemberClassName, FromSalesTotal FROM MemberClass WHERE CompanyCode = ? "
                         "ORDER BY FromSalesTotal"_s);
        st.bind(company);
        while (st.next())
            bands.emplace_back(st.text(0), st.integer(1));
    }
    if (bands.empty()) return;
    // The front band has the lowest start, so this one test also proves that no start is negative.
    // Deleting the class that starts at 0 is refused here while others remain.
    if (bands.front().second != 0) throw EKvoError(u"第一个级别的起始消费金额必须为0"_s);
    // Two classes with the same start have a gap of 0 and are refused by the same test; a gap of
    // exactly 100.00 passes.
    for (size_t i = 1; i < bands.size(); ++i)
        if (bands[i].second - bands[i - 1].second < MinClassGap.raw())
            throw EKvoError(u"级别之间的起始消费金额差距必须大于100"_s);
    // All ends are worked out again, because moving, adding or deleting one class shifts the end
    // of the class below it. Starts of 0, 3000.00 and 8000.00 give ends of 2999.99, 7999.99 and
    // 99,999,999.00.
    for (size_t i = 0; i < bands.size(); ++i) {
        const qint64 end = i + 1 < bands.size() ? bands[i + 1].second - Cent : LastClassEnd.raw();
        // The last condition skips rows whose end is already right. ModifyUser and ModifyTime are
        // left alone, as the new end follows from another class and is not an edit of this one.
        db.exec(u"UPDATE MemberClass SET ToSalesTotal = ? WHERE CompanyCode = ? AND MemberClassName = ? "
                "AND ToSalesTotal <> ?"_s,
                {qlonglong(end), company, bands[i].first, qlonglong(end)});
    }
}

// ------------------------------------------------------------------------------- call-backs

// Call-backs are about members of the caller's company.
void requireMember(CallContext& c, const QString& memberId) {
    if (memberId.isEmpty()) throw EKvoError(u"会员手机号不能空白"_s);
    // Ids are compared without regard to letter case, since the same GUID may be written either
    // way.
    if (!exists(c, u"SELECT 1 FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                {memberId}))
        throw EKvoError(u"没有找到会员"_s);
}

// Both the stored shop and the sent shop must be the caller's own. The first keeps him from
// changing or deleting another shop's call-back, the second from creating one for another shop or
// handing his own over to it.
void checkMemberCommunication(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    c.requireErpRight(u"会员回访"_s, rightOf(change));
    // The shop is read from the employee record behind the session, not from anything in the
    // request.
    const QString ownShop = SessionEmployee(c.db(), c.session()).nodeId;
    ChangeRow row(d, change);
    // The stored shop decides, not the one the client says it read.
    if (!row.isInsert()) {
        if (!row.readStored(c, u"MemberCommunication"_s, {u"CommunicationId"})) return; // refused as changed
        // Available only after readStored has succeeded, so the order of these two steps matters.
        const QString stored = row.storedValue(u"NodeId").toString();
        if (stored.compare(ownShop, Qt::CaseInsensitive) != 0)
            throw EKvoError(row.isDelete() ? u"不能删除其它门店的单据"_s : u"不能编辑其它门店的单据"_s);
        // For a deletion the right and the stored shop are enough; the fields below matter only to
        // a row that stays.
        if (row.isDelete()) return;
    }
    row.trimTexts();
    // Reached by inserts too, which have no stored shop to compare.
    if (row.text(u"NodeId").compare(ownShop, Qt::CaseInsensitive) != 0)
        throw EKvoError(u"不能编辑其它门店的单据"_s);
    if (row.value(u"CommunicationDate").isNull()) throw EKvoError(u"回访日期 不能空白"_s);
    requireMember(c, row.text(u"MemberId"));
}

// ------------------------------------------------------------------------------- gifts

void checkGift(CallContext& c, const DeltaSet& d, DeltaChange& change) {
    // Checks one changed gift: the right, then its product, then its bonus. A deletion needs the
    // right alone.
    c.requireErpRight(u"礼品"_s, rightOf(change));
    ChangeRow row(d, change);
    if (row.isDelete()) return;
    if (!row.isInsert()) row.readStored(c, u"Gift"_s, {u"ProductId"});
    const QString productId = row.text(u"ProductId");
    // The product is examined only when the gift gets one. An edit of the bonus alone would
    // otherwise find the gift's own row in the second lookup and be refused as a duplicate.
    if (row.isInsert() || row.changed(u"ProductId")) {
        // vGift joins Product with an inner join, so a gift whose product is not in the company
        // would be stored but would not appear in the gift list.
        if (!exists(c, u"SELECT 1 FROM Product WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
                    {productId}))
            throw EKvoError(u"没有找到商品"_s);
        // The primary key of Gift compares the id by exact letters; this lookup ignores letter
        // case and so also finds the same product written in the other case.
        if (exists(c, u"SELECT 1 FROM Gift WHERE CompanyCode = ? AND ProductId = ? COLLATE NOCASE"_s,
                   {productId}))
            throw EKvoError(u"礼品已存在，请重新打开后再保存"_s);
    }
    // A bonus that yields no amount becomes zero and is refused by the next test, so the two cases
    // share one message.
    const Currency bonuse = MoneyOf(row.value(u"Bonuse")).value_or(Currency());
    if (bonuse <= Currency()) throw EKvoError(u"兑换奖励金必须大于零"_s);
    if (bonuse > MaxGiftBonuse) throw EKvoError(u"兑换奖励金 数值太大"_s);
}

// ------------------------------------------------------------------------------- bonus rules

// A money parameter; a text that is no number is refused, not read as 0.
Currency moneyParam(CallContext& c, QStringView name) {
    const std::optional<Currency> v = Currency::fromString(c.text(name).trimmed());
    if (!v) throw EKvoError(u"数据类型错误"_s);
    return *v;
}

// Both bounds are allowed values: with 0 and 5000, either passes and 5000.01 is refused.
void requireBetween(Currency v, Currency low, Currency high, const QString& message) {
    if (v < low || v > high) throw EKvoError(message);
}

// A company without a rule row reads as zero, as no value converts to 0. The column name is put
// into the SQL text because a placeholder can stand only for a value; pass column literals from
// the code, not request text.
Currency ruleValue(CallContext& c, const char16_t* column) {
    return Currency::fromRaw(
        c.db()
            .scalar(u"SELECT %1 FROM MemberBonusRule WHERE CompanyCode = ?"_s.arg(QString::fromUtf16(column)),
                    {c.company()})
            .toLongLong());
}

// Saves one pair of rule columns, the new-member amounts or the rebates, and leaves the other pair
// as it was. The right to edit is checked here, after the callers have checked their ranges, so
// both setters depend on this call for it.
void setRule(CallContext& c, const char16_t* first, Currency a, const char16_t* second, Currency b) {
    c.requireErpRight(u"奖励金规则"_s, u"CanModify"_s);
    ServerDb::Transaction tx(c.db());
    // Makes sure there is a row for the update to hit. On a company's first save the pair not
    // being set starts at the column default of 0.
    c.db().exec(u"INSERT OR IGNORE INTO MemberBonusRule (CompanyCode) VALUES (?)"_s, {c.company()});
    c.db().exec(
        u"UPDATE MemberBonusRule SET %1 = ?, %2 = ?, ModifyUser = ?, ModifyTime = ? WHERE CompanyCode = ?"_s
            .arg(QString::fromUtf16(first), QString::fromUtf16(second)),
        {qlonglong(a.raw()), qlonglong(b.raw()), c.session().employeeName, QDateTime::currentDateTime(),
         c.company()});
    tx.commit();
}

// A new member registering through the code a member shared from the online shop, as the shop's
// service passes it on: the member (of the referrer's shop, registered at "微信商城"), his WeChat
// binding naming the referrer, and the new-member amounts of the rule in force, to him and to the
// referrer, in one transaction. Body {"CompanyCode":…,"ParentMemberId":… (or "ParentMobile"),
// "Mobile":…, "MemberName":… (or "Nickname":…)[,"OpenId":…]}: a member is known by his name, and
// one who gave none goes by his WeChat nickname (its first 30 characters).
QJsonObject registerSharedMember(KvoServer& server, const QJsonObject& o) {
    // Reads a field as trimmed text. QJsonValue::toString gives an empty string for a missing
    // field and also for a number, so a mobile must be sent as a JSON string.
    const auto text = [&](const char16_t* name) {
        return o.value(QString::fromUtf16(name)).toString().trimmed();
    };
    const QString company = text(u"CompanyCode"), mobile = text(u"Mobile");
    const QString parentId = text(u"ParentMemberId"), parentMobile = text(u"ParentMobile");
    const QString nickname = text(u"Nickname");
    QString name = text(u"MemberName"), openId = text(u"OpenId");
    if (company.isEmpty() || mobile.isEmpty() || (parentId.isEmpty() && parentMobile.isEmpty()))
        throw EAdminRequest(u"需要 CompanyCode、Mobile 和 ParentMemberId 或 ParentMobile"_s);
    if (!accounts::IsMobileNumber(mobile)) throw EKvoError(u"会员手机号不正确："_s + mobile.left(30));
    // The nickname may be longer than a name, because it is stored whole in the WeChat binding and
    // shortened only when it stands in for the name.
    if (name.size() > 30 || nickname.size() > 60 || openId.size() > 60) throw EAdminRequest(u"内容太长"_s);
    if (name.isEmpty()) {
        name = nickname.left(30);
        // The cut counts UTF-16 units and may split a character that takes two. With 29 letters
        // and an emoji, the first 30 units end in half of the emoji; dropping that half leaves the
        // 29 letters.
        if (name.size() == 30 && name.back().isHighSurrogate()) name.chop(1);
        name = name.trimmed();
    }
    // Tested after the fallback, so it refuses a request only when neither the name nor the
    // nickname leaves any text.
    if (name.isEmpty()) throw EAdminRequest(u"会员姓名 不能空白"_s);
    // The binding row carries the referrer, so it is written even when no OpenId was sent. The
    // made-up id is "o" and 24 hex digits, from 12 random bytes.
    if (openId.isEmpty()) openId = u"o"_s + QString::fromLatin1(RandomBytes(12).toHex());
    // Held until the function returns, so that another writer holding the same mutex cannot slip
    // in between the checks for an existing mobile or OpenId and the inserts. Locals are destroyed
    // in reverse order, so the transaction ends first, then the database lease, then the lock.
    std::lock_guard lock(server.writeMutex());
    const DbPool::Lease lease = server.pool().acquire();
    ServerDb& db = lease.db();
    ServerDb::Transaction tx(db);
    // From here on the code as stored in Company is used, not the spelling that was sent.
    const QString code =
        db.scalar(u"SELECT CompanyCode FROM Company WHERE CompanyCode = ?"_s, {company}).toString();
    if (code.isEmpty()) throw EKvoError(u"没有找到企业："_s + company.left(30));
    // One statement serves both ways of naming the referrer, by id or by mobile, and searches only
    // within the company.
    Statement parent(db, u"SELECT MemberId, NodeId, State, Mobile FROM Member WHERE CompanyCode = ? AND "
                         "(MemberId = ? COLLATE NOCASE OR Mobile = ?)"_s);
    // The id wins when both are sent: the mobile is then left out of the search, so the two cannot
    // point to different members.
    parent.bindAll(
        {code, parentId.isEmpty() ? QString() : parentId, parentId.isEmpty() ? parentMobile : QString()});
    if (!parent.next())
        throw EKvoError(u"没有找到推荐人："_s + (parentId.isEmpty() ? parentMobile : parentId).left(40));
    // Copied out before the reset below, as both are needed for the inserts. The referrer's shop
    // becomes the new member's shop.
    const QString referrer = parent.text(0), node = parent.text(1);
    if (parent.text(2) != u"启用") throw EKvoError(u"推荐人已被禁用："_s + parent.text(3));
    parent.reset();
    // A mobile may belong to one member in a company; the same number in another company does not
    // matter.
    if (db.scalar(u"SELECT 1 FROM Member WHERE CompanyCode = ? AND Mobile = ?"_s, {code, mobile}).isValid())
        throw EKvoError(u"会员手机号已经存在："_s + mobile);
    if (db.scalar(u"SELECT 1 FROM WeiXinFans WHERE CompanyCode = ? AND OpenId = ?"_s, {code, openId})
            .isValid())
        throw EKvoError(u"该微信用户已经注册过会员"_s);
    const QString member = RandomGuid();
    // One moment serves the whole registration. The register date and the bill date take its
    // midnight, while the modification and subscription times keep the time of day.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today(now.date(), QTime(0, 0));
    db.exec(u"INSERT INTO Member (CompanyCode, MemberId, Mobile, MemberName, NodeId, RegisterAt, State, "
            "RegisterDate, ModifyTime) VALUES (?, ?, ?, ?, ?, '微信商城', '启用', ?, ?)"_s,
            {code, member, mobile, name, node, today, now});
    db.exec(
        u"INSERT INTO WeiXinFans (CompanyCode, OpenId, MemberId, ParentMemberId, Nickname, SubscribeTime, "
        "LastActiveTime) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
        {code, openId, member, referrer, nickname, now, now});
    // Without a rule row both amounts are zero: the member is still registered, and no bonus is
    // written.
    Statement rule(db, u"SELECT SelfBonuse, ParentBonuse FROM MemberBonusRule WHERE CompanyCode = ?"_s);
    rule.bind(code);
    const bool ruled = rule.next();
    const Currency self = ruled ? Currency::fromRaw(rule.integer(0)) : Currency();
    const Currency shared = ruled ? Currency::fromRaw(rule.integer(1)) : Currency();
    rule.reset();
    // Drawn once and shared by both bonus rows, which ties them to the same registration. It is
    // drawn and returned even when neither amount leads to a row.
    const QString serial = NextSerialNo(db, code, u"MemberBonuse"_s, u"HYZC"_s, node, today.date());
    // Writes one bonus row under the shared serial number, with subMember naming the member whose
    // registration earned it, if it was someone else's.
    const auto credit = [&](const QString& to, const Currency& amount, const QString& source,
                            const QVariant& subMember) {
        // An amount of zero leaves no row. With 50.00 for the member and 0 for the referrer, a
        // single row is written.
        if (amount <= Currency()) return;
        db.exec(
            u"INSERT INTO MemberBonuse (CompanyCode, MemberId, BillType, SerialNo, BillDate, NodeId, Bonuse, "
            "Source, SubMemberId, Note, Remark) VALUES (?, ?, '会员注册', ?, ?, ?, ?, ?, ?, '', '')"_s,
            {code, to, serial, today, node, qlonglong(amount.raw()), source, subMember});
    };
    credit(member, self, u"新会员奖励金"_s, QVariant());
    // The referrer's row names the new member, so his bonus can be traced to the person he brought
    // in; the new member's own row has no such reference.
    credit(referrer, shared, u"上级推荐人奖励金"_s, member);
    // The member, the binding and the bonuses become visible together; an exception before this
    // point must leave none of them.
    tx.commit();
    return {{u"MemberId"_s, member},
            {u"SerialNo"_s, serial},
            {u"SelfBonuse"_s, self.toString(2)},
            {u"ParentBonuse"_s, shared.toString(2)}};
}

} // namespace

// Describes each table as a pair of specs, one to read and one to save, and hands them to the
// server together with the rule methods and the admin route. A spec has to be complete before its
// Add call.
void RegisterMemberSettingsMethods(KvoServer& server) {
    QuerySpec classes;
    classes.source = u"MemberClass"_s;
    classes.keyFields = {u"MemberClassName"_s};
    classes.orderBy = u"FromSalesTotal"_s;
    // The class list takes neither a filter nor a select list, so callers get the classes of the
    // company in full, ordered by start.
    classes.filterParam.clear();
    classes.selectParam.clear();
    AddQueryMethod(server, Erp, u"GetMemberClass"_s, classes);
    ApplySpec saveClasses;
    saveClasses.table = u"MemberClass"_s;
    saveClasses.keyFields = {u"MemberClassName"_s};
    // The upper bound is not the client's to set; checkBands fills it from the starts.
    saveClasses.serverColumns = {u"ToSalesTotal"_s};
    saveClasses.check = checkMemberClass;
    saveClasses.module = [](CallContext&) { return u"会员级别"_s; };
    // Runs after the writes of a save, unlike the check above, which sees one change at a time.
    saveClasses.afterWrite = checkBands;
    AddApplyMethod(server, Erp, u"SetMemberClass"_s, saveClasses);

    QuerySpec callBacks;
    callBacks.source = u"vMemberCommunication"_s;
    callBacks.keyFields = {u"CommunicationId"_s};
    // These come from the joined shop and member in the view and have no column in
    // MemberCommunication, where the save writes.
    callBacks.readOnlyFields = {u"NodeName"_s, u"Mobile"_s, u"MemberName"_s};
    callBacks.orderBy = u"CommunicationDate,ModifyTime"_s;
    callBacks.selectParam.clear();
    // The call-backs name the members' mobiles: the call-back list reads them with its own right.
    callBacks.restrict = MemberRows({{.module = u"会员回访"_s}});
    AddQueryMethod(server, Erp, u"GetMemberCommunication"_s, callBacks);
    ApplySpec saveCallBacks;
    saveCallBacks.table = u"MemberCommunication"_s;
    saveCallBacks.keyFields = {u"CommunicationId"_s};
    // The per-change check compares the shop with the caller's own, while this declares the column
    // as a reference to a shop.
    saveCallBacks.references = {ShopReference(u"NodeId"_s)};
    saveCallBacks.check = checkMemberCommunication;
    saveCallBacks.module = [](CallContext&) { return u"会员回访"_s; };
    AddApplyMethod(server, Erp, u"SetMemberCommunication"_s, saveCallBacks);

    QuerySpec gifts;
    gifts.source = u"vGift"_s;
    gifts.keyFields = {u"ProductId"_s};
    // Taken from Product through the view; a gift itself stores only the product id and its bonus.
    gifts.readOnlyFields = {u"ProductType"_s, u"ProductSubType"_s, u"ProductBrand"_s, u"ShopProductName"_s,
                            u"ProductCode"_s, u"ProductUnit"_s,    u"State"_s};
    gifts.orderBy = u"ProductCode"_s;
    gifts.selectParam.clear();
    AddQueryMethod(server, Erp, u"GetGift"_s, gifts);
    ApplySpec saveGifts;
    saveGifts.table = u"Gift"_s;
    saveGifts.keyFields = {u"ProductId"_s};
    saveGifts.check = checkGift;
    saveGifts.module = [](CallContext&) { return u"礼品"_s; };
    AddApplyMethod(server, Erp, u"SetGift"_s, saveGifts);

    server.addDeclaredMethod(
        Erp, u"GetWeiXinSubscribeBonuse"_s,
        [](CallContext& c) {
            // Both values are zero for a company that has not saved a rule yet, so the page has
            // something to show.
            c.addOut(u"SelfBonuse"_s, toSoap(ruleValue(c, u"SelfBonuse")));
            c.addOut(u"ParentBonuse"_s, toSoap(ruleValue(c, u"ParentBonuse")));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Erp, u"GetProfitRebate"_s,
        [](CallContext& c) {
            c.addOut(u"SelfRebate"_s, toSoap(ruleValue(c, u"SelfRebate")));
            c.addOut(u"ParentRebate"_s, toSoap(ruleValue(c, u"ParentRebate")));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetWeiXinSubscribeBonuse"_s, [](CallContext& c) {
        // Amounts of money: in cents before their bounds judge them.
        const Currency self = RoundAmount(moneyParam(c, u"SelfBonuse"));
        // Both amounts are parsed before either range is tested, so a text that is no number is
        // reported first. Rounding to cents turns 5000.004 into 5000.00, which passes.
        const Currency parent = RoundAmount(moneyParam(c, u"ParentBonuse"));
        requireBetween(self, Currency(), MaxNewMemberBonuse,
                       u"发展新会员奖励金中，本人奖励金数值必须介于0和5000之间"_s);
        requireBetween(parent, Currency(), MaxNewMemberBonuse,
                       u"发展新会员奖励金中，上级奖励金数值必须介于0和5000之间"_s);
        setRule(c, u"SelfBonuse", self, u"ParentBonuse", parent);
    });
    server.addDeclaredMethod(Erp, u"SetProfitRebate"_s, [](CallContext& c) {
        // A rebate is a fraction of 1, not an amount, so it is not rounded to cents: 0.055 keeps
        // its third decimal and means 5.5 percent.
        const Currency self = moneyParam(c, u"SelfRebate");
        const Currency parent = moneyParam(c, u"ParentRebate");
        // The message speaks of percent, but the value sent is the fraction: 1 means 100 percent,
        // and a 5 meant as five percent is refused.
        requireBetween(self, Currency(), Currency::fromInt(1),
                       u"会员消费奖励金中，本人奖励金比例必须介于0和100之间"_s);
        requireBetween(parent, Currency(), Currency::fromInt(1),
                       u"会员消费奖励金中，上级奖励金比例必须介于0和100之间"_s);
        setRule(c, u"SelfRebate", self, u"ParentRebate", parent);
    });
    // The route keeps a reference to the server, which must outlive it. It has no CallContext, so
    // registerSharedMember takes the company from the body and does its own locking and database
    // lease.
    server.addAdminRoute("/admin/member-register",
                         [&server](const QJsonObject& o) { return registerSharedMember(server, o); });
}

} // namespace kvo::server

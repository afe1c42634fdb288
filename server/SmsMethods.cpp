// SMS sent by the company's users: submission into the outbox against the company's credit, the
// history of what was submitted, the signature and the switches of the automatic messages, and
// the automatic messages themselves.

#include "platform/base/Errors.h"
#include "platform/base/SmsText.h"
#include "server/AccountData.h"
#include "server/BillEngine.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/MessageMethods.h"
#include "server/ServiceMethods.h"
#include "server/SmsData.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace sms {

// SmsOutbox already exists when this step runs, so the new columns are nullable and rows written
// before it keep a null EmployeeName. The SmsSuccess view filters on exactly that column: an
// insert into the outbox that leaves EmployeeName null stays out of the history.
const char* SchemaStep() {
    return R"SQL(
ALTER TABLE SmsOutbox ADD COLUMN EmployeeName VARCHAR(30);
ALTER TABLE SmsOutbox ADD COLUMN SubmitTime DATETIME;
ALTER TABLE SmsOutbox ADD COLUMN SendTime DATETIME;
ALTER TABLE SmsOutbox ADD COLUMN IP VARCHAR(60);
ALTER TABLE SmsOutbox ADD COLUMN NoWait BOOLEAN;
CREATE INDEX SmsOutboxSubmit ON SmsOutbox (CompanyCode, SubmitTime);

CREATE VIEW SmsSuccess AS
  SELECT Id, CompanyCode, Mobile, Msg, EmployeeName, SubmitTime, SendTime, IP
  FROM SmsOutbox WHERE EmployeeName IS NOT NULL;

CREATE TABLE SmsPreSign (
  CompanyCode VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  PreSign VARCHAR(6) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME);

CREATE TABLE AutoSms (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BizType VARCHAR(30) NOT NULL,
  State VARCHAR(10) NOT NULL,
  ModifyUser VARCHAR(30),
  ModifyTime DATETIME,
  PRIMARY KEY (CompanyCode, BizType));
)SQL";
}

// The primary key is what sendAutomatic looks up before sending. RefKey ignores case, so the same
// bill number or member id written in another case counts as already sent.
const char* AutomaticStep() {
    return R"SQL(
-- The automatic messages sent: one per bill (its number) or member's birthday (year and member),
-- whatever happens to the bill afterwards.
CREATE TABLE AutoSmsSent (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BizType VARCHAR(30) NOT NULL,
  RefKey VARCHAR(60) NOT NULL COLLATE NOCASE,
  SmsId INTEGER,
  SentTime DATETIME,
  PRIMARY KEY (CompanyCode, BizType, RefKey));
)SQL";
}

QString Composed(ServerDb& db, const QString& companyCode, const QString& text, bool unsubscribe) {
    // A company without a row yields a null value, hence an empty sign, and the text goes out
    // without brackets.
    const QString sign = db.scalar(u"SELECT PreSign FROM SmsPreSign WHERE CompanyCode = ?"_s, {companyCode})
                             .toString()
                             .trimmed();
    QString out = sign.isEmpty() ? text : u"【"_s + sign + u"】"_s + text;
    if (unsubscribe) out += u"回复TD退订"_s;
    return out;
}

} // namespace sms

namespace {

// These four values serve as the BizType keys of AutoSms and AutoSmsSent, and the last three are
// also compared with a bill's BillType. autoSmsBizTypes repeats them as the values a client may
// save, so a change here has to be made there too.
const QString BirthdayGreeting = u"会员生日"_s;
const QString RetailSale = u"零售出库单"_s;
const QString GiftExchange = u"礼品兑换出库单"_s;
const QString WholesaleDelivery = u"批发出库单"_s;

// A company that has no row for the type counts as switched off.
bool switchedOn(ServerDb& db, const QString& company, const QString& bizType) {
    return db.scalar(u"SELECT State FROM AutoSms WHERE CompanyCode = ? AND BizType = ?"_s, {company, bizType})
               .toString() == u"启用";
}

// One automatic message of an event (the bill's number, the year and member of a birthday), sent
// at most once, charged as any other; nothing when the credit is short. The caller holds the
// write lock and a transaction.
void sendAutomatic(ServerDb& db, const QString& company, const QString& bizType, const QString& key,
                   const QString& mobile, const QString& text, const QString& sender) {
    // The early exits here are silent, unlike the errors of submitSms: an approval goes on even
    // when its message cannot be sent.
    if (!accounts::IsMobileNumber(mobile)) return;
    if (db.scalar(u"SELECT 1 FROM AutoSmsSent WHERE CompanyCode = ? AND BizType = ? AND RefKey = ?"_s,
                  {company, bizType, key})
            .isValid())
        return;
    const QString msg = sms::Composed(db, company, text, false);
    // Counted on the composed text, signature included, because that is what is stored in the
    // outbox.
    const qint64 charge = smsChargeCount(msg);
    // No credit row reads as 0, which is below the charge of a message. Leaving here records
    // nothing in AutoSmsSent, so a later call with the same key may still send.
    const qint64 remain =
        db.scalar(u"SELECT RemainQuantity FROM SmsCredit WHERE CompanyCode = ?"_s, {company}).toLongLong();
    if (remain < charge) return;
    db.exec(u"UPDATE SmsCredit SET RemainQuantity = RemainQuantity - ? WHERE CompanyCode = ?"_s,
            {charge, company});
    const QDateTime now = QDateTime::currentDateTime();
    // The sender goes into EmployeeName, which makes automatic messages appear in the SmsSuccess
    // history as well. IP stays empty, since no user submitted the text.
    db.exec(
        u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime, EmployeeName, SubmitTime, SendTime, "
        "IP, NoWait) VALUES (?, ?, ?, ?, ?, ?, ?, '', 0)"_s,
        {company, mobile, msg, now, sender, now, now});
    // lastInsertRowId is evaluated before this insert runs and so gives the outbox row's id.
    // Another insert placed between the two statements would link the wrong row.
    db.exec(
        u"INSERT INTO AutoSmsSent (CompanyCode, BizType, RefKey, SmsId, SentTime) VALUES (?, ?, ?, ?, ?)"_s,
        {company, bizType, key, db.lastInsertRowId(), now});
}

// Expects a query for one amount in the raw integer form of Currency; no row or NULL becomes zero.
QString money(ServerDb& db, const QString& sql, const std::vector<QVariant>& params) {
    return Currency::fromRaw(db.scalar(sql, params).toLongLong()).toString(2);
}

// The member's mobile and his balances after the bill, in the samples' words.
struct MemberNow {
    // The two balances are already formatted as text, ready to be put into the message.
    QString mobile, bonuse, funds;
};
std::optional<MemberNow> memberNow(BillContext& c, const QString& memberId) {
    // A sale without a member is an ordinary case: the empty result makes AfterApproval send
    // nothing.
    if (memberId.trimmed().isEmpty()) return std::nullopt;
    const QString mobile =
        c.db()
            .scalar(u"SELECT Mobile FROM Member WHERE CompanyCode = ? AND MemberId = ? COLLATE NOCASE"_s,
                    {c.company, memberId})
            .toString();
    if (mobile.isEmpty()) return std::nullopt;
    return MemberNow{mobile, memberFigure(c, memberId, u"Bonuse").toString(2),
                     memberFigure(c, memberId, u"Funds").toString(2)};
}

// The goods of a wholesale delivery, "name共n unit" per product in the order of the lines; as
// many as the message has room for, the rest counted.
QString deliveryList(BillContext& c, const Bill& bill, int room) {
    QStringList products;
    QHash<QString, qint64> quantities;
    for (const BillRow& line : bill.linesOf()) {
        // Upper case merges lines whose ids differ only in case, matching the NOCASE lookup below:
        // "a1" with 2 and "A1" with 3 become one product with 5.
        const QString id = line.text(u"ProductId"_s).toUpper();
        // The hash has no order of its own, so this list keeps the order in which products first
        // appear.
        if (!quantities.contains(id)) products << id;
        quantities[id] += line.integer(u"Quantity"_s);
    }
    QStringList items;
    for (const QString& id : products) {
        Statement st(c.db(), u"SELECT ShopProductName, ProductUnit FROM Product WHERE CompanyCode = ? "
                             "AND ProductId = ? COLLATE NOCASE"_s);
        st.bindAll({c.company, id});
        // A product that is not found is left out of the list and also out of the count shown when
        // the list is shortened.
        if (!st.next()) continue;
        items << st.text(0) + u"共"_s + QString::number(quantities.value(id)) + st.text(1);
    }
    QString list = items.join(u'，');
    if (smsLength(list) <= room) return list;
    // Drops products from the end until the text fits. The number in the suffix is the total, not
    // the remainder: with 5 products and room for 2 the text names two and ends in 等5种商品. arg
    // applies to the suffix alone, so a "%1" inside a product name is left as it is.
    for (qsizetype n = items.size() - 1; n > 0; --n) {
        list = items.mid(0, n).join(u'，') + u"等%1种商品"_s.arg(items.size());
        if (smsLength(list) <= room) return list;
    }
    // Reached when not even the first product fits beside the suffix, or when a single product is
    // too long by itself.
    return u"%1种商品"_s.arg(items.size());
}

} // namespace

namespace sms {

void AfterApproval(BillContext& c, const Bill& bill) {
    const BillRow& h = bill.head;
    const QString billType = h.text(u"BillType"_s);
    // The bill type doubles as the key of the switch and of the sent record, so a new type needs a
    // message text below as well as an entry in autoSmsBizTypes.
    if (billType != RetailSale && billType != GiftExchange && billType != WholesaleDelivery) return;
    ServerDb& db = c.db();
    if (!switchedOn(db, c.company, billType)) return;
    const QString serial = h.text(u"SerialNo"_s);
    if (billType == WholesaleDelivery) {
        const QString mobile =
            db.scalar(
                  u"SELECT Mobile FROM AddressBook WHERE CompanyCode = ? AND AddressBookId = ? COLLATE NOCASE"_s,
                  {c.company, h.text(u"PartnerId"_s)})
                .toString()
                .trimmed();
        const QString head = u"尊敬的合作伙伴，您好！您的订单已发货，请注意查收。商品清单："_s;
        // The room is what remains once signature, opening sentence and closing "。" are counted.
        // If the limit were 300 and these took 50, the list could take 250. The false must match
        // the one sendAutomatic passes to Composed, or the measured frame would differ from the
        // sent one.
        const int room = SmsMaxLength - smsLength(Composed(db, c.company, head + u"。"_s, false));
        sendAutomatic(db, c.company, billType, serial, mobile, head + deliveryList(c, bill, room) + u"。"_s,
                      c.employee);
        return;
    }
    const auto member = memberNow(c, h.text(u"MemberId"_s));
    if (!member) return;
    QString text;
    if (billType == RetailSale) {
        // The three values are passed to one arg call, which replaces %1 to %3 in a single pass.
        text =
            u"尊敬的会员，您好！感谢您光临本店并消费%1元，您当前的奖励金余额为%2元，会员储蓄金余额为%3元。"_s
                .arg(money(db, u"SELECT Total FROM Retail WHERE CompanyCode = ? AND SerialNo = ?"_s,
                           {c.company, serial}),
                     member->bonuse, member->funds);
    } else {
        // What the exchange took off his bonus, as its approval booked it.
        text =
            u"尊敬的会员，您好！您本次用%1元奖励金兑换礼品，您当前的奖励金余额为%2元，会员储蓄金余额为%3元。"_s
                .arg(money(db,
                           u"SELECT -COALESCE(SUM(Bonuse), 0) FROM MemberBonuse "
                           "WHERE CompanyCode = ? AND SerialNo = ? AND BillType = ?"_s,
                           {c.company, serial, billType}),
                     member->bonuse, member->funds);
    }
    sendAutomatic(db, c.company, billType, serial, member->mobile, text, c.employee);
}

QStringList BirthdaysGreetedOn(const QDate& day) {
    // Gives one or two entries, and the query in GreetBirthdays has two placeholders for them. 28
    // February 2025 gives 02-28 and 02-29; 28 February 2024 gives 02-28 alone, as that year has
    // its own 29th.
    QStringList days{day.toString(u"MM-dd"_s)};
    if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year())) days << u"02-29"_s;
    return days;
}

void GreetBirthdays(CallContext& c, const QString& companyCode) {
    const QDate today = QDate::currentDate();
    // Upper case makes differently typed company codes share one marker.
    const QString key = u"BirthdaySms."_s + companyCode.toUpper();
    const QString day = today.toString(Qt::ISODate);
    // Most calls find the day's greetings sent or switched off: no lock for them.
    if (ServerSetting(c.db(), key) == day || !switchedOn(c.db(), companyCode, BirthdayGreeting)) return;
    c.lockWrites();
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    // Checked again under the lock, because another call may have sent the day's greetings between
    // the first check and here.
    if (ServerSetting(db, key) == day) return;
    const QStringList days = BirthdaysGreetedOn(today);
    struct Greeting {
        QString memberId, mobile, text;
    };
    std::vector<Greeting> greetings;
    // Characters 6 to 10 of a birth date such as 1990-02-28 are "02-28". The left join keeps
    // members whose NodeId has no address entry; they get the greeting without shop details. When
    // credit runs short, the order by mobile decides who is served first.
    Statement st(db,
                 u"SELECT m.MemberId, m.Mobile, COALESCE(n.Addr, ''), COALESCE(n.Tel, '') FROM Member m "
                 "LEFT JOIN AddressBook n ON n.CompanyCode = m.CompanyCode AND n.AddressBookId = m.NodeId "
                 "WHERE m.CompanyCode = ? AND m.State = '启用' AND substr(m.BirthDay, 6, 5) IN (?, ?) "
                 "ORDER BY m.Mobile"_s);
    // On a day with a single date the second placeholder repeats the first, so the IN list stays
    // valid.
    st.bindAll({companyCode, days.value(0), days.value(1, days.value(0))});
    while (st.next()) {
        QStringList shop;
        if (!st.text(2).trimmed().isEmpty()) shop << u"门店地址："_s + st.text(2).trimmed();
        if (!st.text(3).trimmed().isEmpty()) shop << u"门店电话："_s + st.text(3).trimmed();
        QString text =
            u"尊敬的会员，您好！今天是您的生日，在这个意义非凡的日子里，我们全体同仁衷心祝您生日快乐，"
            "身体健康，合家如意！"_s;
        if (!shop.isEmpty()) text += shop.join(u'，') + u'。';
        greetings.push_back({st.text(0), st.text(1).trimmed(), text});
    }
    // Sending starts after the query has been read to its end, so no writes fall between its
    // steps. The key joins year and member, such as 2025:M1, which frees the member for a greeting
    // again next year.
    for (const Greeting& g : greetings)
        sendAutomatic(db, companyCode, BirthdayGreeting,
                      QString::number(today.year()) + u':' + g.memberId.toUpper(), g.mobile, g.text,
                      messages::SystemSender);
    // Set in the same transaction as the messages, so both are kept or neither. It is also set
    // when members were skipped for lack of credit; they are not tried again that day. A company
    // switched off returns earlier without a marker and can still be greeted if switched on later
    // the same day.
    SetServerSetting(db, key, day);
    tx.commit();
}

} // namespace sms

namespace {

// Recipients of one submission; a larger list is split by the caller.
constexpr int MaxRecipients = 10000;

const QStringList& autoSmsBizTypes() {
    static const QStringList types{u"会员生日"_s, u"零售出库单"_s, u"礼品兑换出库单"_s, u"批发出库单"_s};
    return types;
}

// The recipients of a submission: numbers between ",", blanks around them dropped. Every one must
// be a mobile number; the wrong ones are named, nothing is sent.
QStringList recipients(const QString& mobiles) {
    // The result holds between 1 and MaxRecipients numbers. Repeats are kept, so a number given
    // twice is sent to and charged twice.
    QStringList list, wrong;
    for (const QString& piece : mobiles.split(u',')) {
        const QString m = piece.trimmed();
        if (m.isEmpty()) continue;
        (accounts::IsMobileNumber(m) ? list : wrong) << m;
    }
    if (!wrong.isEmpty()) {
        // At most 20 wrong numbers are named; "…" shows that there are more.
        QStringList shown = wrong.mid(0, 20);
        if (wrong.size() > shown.size()) shown << u"…"_s;
        throw EKvoError(u"以下手机号码不正确："_s + shown.join(u','));
    }
    if (list.isEmpty()) throw EKvoError(u"没有接收短信的手机号码"_s);
    if (list.size() > MaxRecipients) throw EKvoError(u"一次最多发送%1个号码"_s.arg(MaxRecipients));
    return list;
}

// The pages that send messages; sending spends the company's credit, so it needs 编辑 on one
// of them.
const QStringList& smsSendingModules() {
    static const QStringList modules{u"零售短信群发"_s, u"批发短信群发"_s, u"批发商城账号"_s, u"售后工单"_s};
    return modules;
}

// Charged once per recipient by the messages the text takes with the signature in front and the
// unsubscribe line behind (the typed text is held to the client's bound); the credit must cover
// the whole submission, which then goes out whole or not at all.
void submitSms(CallContext& c) {
    const Session& s = c.session();
    const EmployeeRow me = SessionEmployee(c.db(), s);
    // The right on any one of the pages is enough, whichever page the call came from.
    if (std::none_of(smsSendingModules().begin(), smsSendingModules().end(),
                     [&](const QString& m) { return HasErpRight(c.db(), s, m, u"CanModify"_s); }))
        throw EKvoError(u"没有发送短信的权限"_s);
    const QString msg = c.text(u"Msg");
    if (msg.trimmed().isEmpty()) throw EKvoError(u"短信正文内容不能空白"_s);
    // Measures the typed text alone; the signature and unsubscribe line may lengthen what is sent
    // and raise the charge.
    if (smsLength(msg) > SmsMaxLength) throw EKvoError(u"短信的内容不能超过%1个字符"_s.arg(SmsMaxLength));
    const QStringList to = recipients(c.text(u"Mobiles"));
    const bool noWait = c.boolean(u"NoWait");
    // Rights and input are checked before the lock is taken. The balance must be read after it,
    // otherwise two submissions could both pass on the same credit.
    c.lockWrites();
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    // What goes out, and is charged, is the text with the signature and the unsubscribe line.
    const QString sent = sms::Composed(db, s.companyCode, msg, true);
    // A text that counts as 2 messages, sent to 300 numbers, costs 600. The cast comes first so
    // that the product is computed in 64 bits.
    const qint64 charge = qint64(smsChargeCount(sent)) * to.size();
    const qint64 remain =
        db.scalar(u"SELECT RemainQuantity FROM SmsCredit WHERE CompanyCode = ?"_s, {s.companyCode})
            .toLongLong();
    // A balance equal to the charge passes. The refusal comes before the first write, so credit
    // and outbox are unchanged.
    if (remain < charge)
        throw EKvoError(u"短信余额不足：本次需要扣费 %1 条，剩余 %2 条，请先充值"_s.arg(charge).arg(remain));
    db.exec(u"UPDATE SmsCredit SET RemainQuantity = RemainQuantity - ? WHERE CompanyCode = ?"_s,
            {charge, s.companyCode});
    const QDateTime now = QDateTime::currentDateTime();
    Statement insert(db, u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime, EmployeeName, "
                         "SubmitTime, SendTime, IP, NoWait) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // One prepared statement serves all recipients and is reset before new values are bound. The
    // peer address is cut to the 60 characters declared for IP.
    for (const QString& mobile : to) {
        insert.reset();
        insert.bindAll(
            {s.companyCode, mobile, sent, now, me.employeeName, now, now, c.peer().left(60), noWait});
        insert.exec();
    }
    tx.commit();
}

void setSmsPreSign(CallContext& c) {
    const Session& s = c.session();
    RequireErpRight(c.db(), s, u"短信签名"_s, u"CanModify"_s);
    const QString sign = c.text(u"PreSign").trimmed();
    // The brackets added by Composed are not counted here. An empty signature is refused too, so
    // this method can replace a signature but not remove it.
    if (sign.size() < 2 || sign.size() > 6) throw EKvoError(u"短信签名必须介于2至6个字符"_s);
    if (HasSpecialChar(sign)) throw EKvoError(u"短信签名不能包含特殊字符"_s);
    // The company code is the key, so a second save overwrites the row. Messages composed
    // afterwards carry the new signature; those in the outbox keep the text they were stored with.
    c.db().exec(u"INSERT INTO SmsPreSign (CompanyCode, PreSign, ModifyUser, ModifyTime) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (CompanyCode) DO UPDATE SET PreSign = excluded.PreSign, "
                "ModifyUser = excluded.ModifyUser, ModifyTime = excluded.ModifyTime"_s,
                {s.companyCode, sign, s.employeeName, QDateTime::currentDateTime()});
}

} // namespace

void RegisterSmsMethods(KvoServer& server) {
    // LocksItself belongs to submitSms, which calls lockWrites on its own after its checks.
    server.addDeclaredMethod(Sys, u"SubmitSms"_s, submitSms, MethodAccess::LocksItself);

    // What the company's users submitted, for those who may see the list.
    QuerySpec history;
    history.source = u"SmsSuccess"_s;
    history.keyFields = {u"Id"_s};
    history.selectParam.clear();
    history.orderBy = u"SubmitTime"_s;
    // Checks the right and leaves the conditions and parameters it is handed untouched.
    history.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) {
        c.requireErpRight(u"短信明细"_s, u"CanBrowse"_s);
    };
    AddQueryMethod(server, Sys, u"GetSmsSuccess"_s, history);

    server.addDeclaredMethod(
        Erp, u"GetSmsPreSign"_s,
        [](CallContext& c) {
            c.setResult(
                toSoap(c.db()
                           .scalar(u"SELECT PreSign FROM SmsPreSign WHERE CompanyCode = ?"_s, {c.company()})
                           .toString()));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetSmsPreSign"_s, setSmsPreSign);

    QuerySpec autoRead;
    autoRead.source = u"AutoSms"_s;
    autoRead.keyFields = {u"BizType"_s};
    autoRead.filterParam.clear();
    autoRead.selectParam.clear();
    autoRead.orderBy = u"BizType"_s;
    AddQueryMethod(server, Erp, u"GetAutoSms"_s, autoRead);

    ApplySpec autoSave;
    autoSave.table = u"AutoSms"_s;
    autoSave.keyFields = {u"BizType"_s};
    // switchedOn compares State with 启用 exactly, so that word has to stay the same in both places.
    autoSave.choices = {{u"BizType"_s, autoSmsBizTypes()}, {u"State"_s, {u"启用"_s, u"禁用"_s}}};
    autoSave.authorize = [](CallContext& c) { c.requireAdministrator(); };
    AddApplyMethod(server, Erp, u"SetAutoSms"_s, autoSave);
}

} // namespace kvo::server

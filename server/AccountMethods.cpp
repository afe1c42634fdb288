// The account side of the services: passwords, the event log, company registration, the
// administrator's password reset by verification code, SMS credit with its simulated payment,
// feedback, and the administrators' setting of ERP rights.

#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"
#include "server/AccountData.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/DemoMasterData.h"
#include "server/KvoServer.h"
#include "server/MemberSettings.h"
#include "server/Packets.h"
#include "server/PrintStyles.h"
#include "server/ServiceMethods.h"
#include "server/SettingsLists.h"
#include "server/TableMethods.h"

#include <qrencode.h>

#include <QCryptographicHash>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace accounts {

namespace {

// Modules of the right editor's tables that the first mask did not name.
const QStringList& extraModules() {
    static const QStringList names = u"最低价、单据日期、增值服务销售单、增值服务退货单、奖励金规则、自动短信"
                                     u"、其它门店库存、零售商城、零售商城客服、"
                                     "零售公告、批发商城、"
                                     "订单查询、在线下游批发商、考勤区域、单据打印样式"_s.split(u'、');
    return names;
}

} // namespace

// The keys carry rules the methods rely on. VerifyCode holds one row for a company and mobile, so
// a new code overwrites the old one, and SmsCredit holds one row for a company, so a payment can
// add to it with an upsert. NOCASE on a company code makes its comparisons ignore case.
const char* SchemaStep() {
    return R"SQL(
CREATE TABLE EventLog (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(60),
  EventType VARCHAR(30),
  Operation VARCHAR(100),
  Note VARCHAR(2000),
  AppendTime DATETIME);
CREATE INDEX EventLogTime ON EventLog (CompanyCode, AppendTime);

CREATE TABLE VerifyCode (
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  Mobile VARCHAR(30) NOT NULL,
  CodeHash VARCHAR(100) NOT NULL,
  ExpireTime DATETIME NOT NULL,
  Attempts INTEGER NOT NULL DEFAULT 0,
  Used BOOLEAN NOT NULL DEFAULT 0,
  AppendTime DATETIME NOT NULL,
  PRIMARY KEY (CompanyCode, Mobile));

CREATE TABLE SmsOutbox (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30),
  Mobile VARCHAR(30) NOT NULL,
  Msg VARCHAR(2000),
  AppendTime DATETIME);

CREATE TABLE SmsCredit (
  CompanyCode VARCHAR(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  RemainQuantity INTEGER NOT NULL DEFAULT 0);

CREATE TABLE PayOrder (
  SerialNo VARCHAR(40) NOT NULL PRIMARY KEY,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  BillType VARCHAR(30) NOT NULL,
  EmployeeName VARCHAR(30),
  Quantity INTEGER NOT NULL DEFAULT 0,
  Total CURRENCY NOT NULL DEFAULT 0,
  Url VARCHAR(200),
  Note VARCHAR(2000),
  Paid BOOLEAN NOT NULL DEFAULT 0,
  PaidTime DATETIME,
  AppendTime DATETIME);

CREATE TABLE FeedBack (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  CompanyCode VARCHAR(30) NOT NULL COLLATE NOCASE,
  EmployeeName VARCHAR(30),
  Suggestion VARCHAR(500),
  ClientVersion VARCHAR(30),
  Device VARCHAR(30),
  AppendTime DATETIME);

ALTER TABLE Company ADD COLUMN Province VARCHAR(30);
ALTER TABLE Company ADD COLUMN City VARCHAR(30);
ALTER TABLE Company ADD COLUMN AgencyMobile VARCHAR(30);
)SQL";
}

// The locked pay types (and the others the bills know, for a company without any pay type), the
// member classes (for a company without any), the template library's mask and the bonus rules'
// edit right.
const char* CompanyBasicsStep() {
    // The temporary view pairs each company with its administrator and the current time, and is
    // dropped at the end. Existing rows survive through INSERT OR IGNORE and NOT EXISTS. The order
    // of the first two inserts is harmless because the second leaves 现金 and 会员储蓄金 out of its test:
    // a company that has just these two still counts as having no pay types of its own. The
    // closing update touches the bonus rules where the edit right is still Unused.
    return R"SQL(
CREATE TEMP VIEW CompanyBasicsAdmin AS
  SELECT c.CompanyCode,
         (SELECT e.EmployeeName FROM Employee e WHERE e.CompanyCode = c.CompanyCode AND e.IsSa = 1 LIMIT 1)
           AS Admin,
         strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') AS Now
  FROM Company c;
INSERT OR IGNORE INTO PayType (CompanyCode, PayType, Note, ModifyUser, State, ModifyTime)
  SELECT a.CompanyCode, t.PayType, t.Note, a.Admin, '启用', a.Now
  FROM CompanyBasicsAdmin a, (SELECT '现金' AS PayType, '' AS Note UNION ALL SELECT '会员储蓄金', '会员预存款') t;
INSERT OR IGNORE INTO PayType (CompanyCode, PayType, Note, ModifyUser, State, ModifyTime)
  SELECT a.CompanyCode, t.PayType, t.Note, a.Admin, '启用', a.Now
  FROM CompanyBasicsAdmin a, (SELECT '会员奖励金' AS PayType, '' AS Note UNION ALL SELECT '对公微信', '微信支付码收款') t
  WHERE NOT EXISTS (SELECT 1 FROM PayType p WHERE p.CompanyCode = a.CompanyCode
                      AND p.PayType NOT IN ('现金', '会员储蓄金'));
INSERT INTO MemberClass (CompanyCode, MemberClassName, FromSalesTotal, ToSalesTotal, Note, ModifyTime)
  SELECT a.CompanyCode, k.Name, k.FromTotal, k.ToTotal, '', a.Now
  FROM CompanyBasicsAdmin a,
       (SELECT '普通会员' AS Name, 0 AS FromTotal, 29999900 AS ToTotal
        UNION ALL SELECT '银卡会员', 30000000, 79999900
        UNION ALL SELECT '金卡会员', 80000000, 999999990000) k
  WHERE NOT EXISTS (SELECT 1 FROM MemberClass m WHERE m.CompanyCode = a.CompanyCode);
INSERT INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, CanDelete, CanPrint, CanExport,
                               CanApprove, CanUnApprove)
  SELECT c.CompanyCode, '单据打印样式', 'Custom', 'Custom', 'Sa', 'Custom', 'Custom', 'Unused', 'Unused'
  FROM Company c
  WHERE NOT EXISTS (SELECT 1 FROM ErpPermissionMask m
                    WHERE m.CompanyCode = c.CompanyCode AND m.ModuleName = '单据打印样式');
UPDATE ErpPermissionMask SET CanModify = 'Custom' WHERE ModuleName = '奖励金规则' AND CanModify = 'Unused';
DROP VIEW temp.CompanyBasicsAdmin;
)SQL";
}

void Seed(ServerDb& db) {
    // The codes are gathered first, so SeedMask does not write while this query is still being
    // stepped.
    Statement companies(db, u"SELECT CompanyCode FROM Company"_s);
    QStringList codes;
    while (companies.next())
        codes << companies.text(0);
    for (const QString& code : codes)
        SeedMask(db, code);
    // The demo company gets 200 messages when it has no credit row yet; running the seed again
    // does not refill a credit that was used up.
    db.exec(u"INSERT OR IGNORE INTO SmsCredit (CompanyCode, RemainQuantity) VALUES (?, 200)"_s,
            {demo_company::CompanyCode});
}

// The nine placeholders take the company, the module and the words from MaskWords, which must be
// seven and in the order of the columns from CanBrowse to CanUnApprove. Running it again for a
// company adds what is missing and leaves changed rows alone.
void SeedMask(ServerDb& db, const QString& companyCode) {
    for (const QString& module : demo_company::ErpModuleNames() + extraModules()) {
        std::vector<QVariant> p{companyCode, module};
        for (const QString& w : demo_company::MaskWords(module))
            p.push_back(w);
        db.exec(u"INSERT OR IGNORE INTO ErpPermissionMask (CompanyCode, ModuleName, CanBrowse, CanModify, "
                "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?)"_s,
                p);
    }
}

// Uses the caller's connection, so inside an open transaction the event is kept or lost together
// with the change it reports. The texts are cut to the widths the table declares for them.
void RecordEvent(ServerDb& db, const QString& companyCode, const QString& employeeName,
                 const QString& eventType, const QString& operation, const QString& note,
                 const QDateTime& at) {
    db.exec(u"INSERT INTO EventLog (CompanyCode, EmployeeName, EventType, Operation, Note, AppendTime) "
            "VALUES (?, ?, ?, ?, ?, ?)"_s,
            {companyCode, employeeName, eventType, operation.left(100), note.left(2000),
             at.isValid() ? at : QDateTime::currentDateTime()});
    // Now and then (not on every line) the lines past the newest kept go.
    const qint64 id = db.lastInsertRowId();
    // Ids are shared by all companies, so the pruning falls to the company whose event gets a
    // number divisible by 1000, and a log can exceed the limit in between. Skipping 100000 rows
    // from the newest finds the 100001st; that row and older ones go. A shorter log gives no such
    // row, the comparison is with NULL, and nothing is deleted.
    if (id % 1000 == 0)
        db.exec(u"DELETE FROM EventLog WHERE CompanyCode = ? AND Id <= (SELECT Id FROM EventLog WHERE "
                "CompanyCode = ? ORDER BY Id DESC LIMIT 1 OFFSET ?)"_s,
                {companyCode, companyCode, EventLogKept});
}

void SendSms(ServerDb& db, const QString& companyCode, const QString& mobile, const QString& text) {
    db.exec(u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime) VALUES (?, ?, ?, ?)"_s,
            {companyCode, mobile, text, QDateTime::currentDateTime()});
}

bool IsMobileNumber(const QString& text) {
    // The length is tested first, so text[0] is not read from an empty string.
    if (text.size() != 11 || text[0] != u'1') return false;
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

} // namespace accounts

namespace {

// Wrong entries allowed for one code. After the fifth, even the right code is refused until
// createVerifyCode issues a new one and sets the count back to 0.
constexpr int MaxCodeAttempts = 5;
constexpr int CodeLifeMinutes = 10;
// Shortest time between two codes for the same company and mobile, measured from the AppendTime of
// the last one.
constexpr int CodeIntervalSeconds = 60;
// Price of one message in ten-thousandths of a yuan (0.08).
constexpr qint64 SmsPrice = 800;

// The rule every password set through the services obeys (passwords are never echoed).
void checkNewPassword(const QString& password, const QString& what) {
    // Lengths from 6 to 20 pass, both ends included. The callers trim the password beforehand, so
    // blanks around it do not count towards the length.
    if (password.contains(u'*')) throw EKvoError(what + u"不能包含字符: *"_s);
    if (password.size() < 6) throw EKvoError(what + u"的长度至少需要6位"_s);
    if (password.size() > 20) throw EKvoError(what + u"的长度不能超过20位"_s);
}

// The texts are built from what, so the same checks can name the field the user has to correct.
void checkUserName(const QString& name, const QString& what) {
    if (name.isEmpty()) throw EKvoError(what + u"不能空白"_s);
    if (name.size() > 30) throw EKvoError(what + u"太长，最多30个字符"_s);
    if (HasSpecialChar(name)) throw EKvoError(what + u"不能包含特殊字符"_s);
    if (name.compare(u"系统通知", Qt::CaseInsensitive) == 0)
        throw EKvoError(what + u"不能使用系统保留的关键字"_s);
}

// The session's own account, its password hash included, for a change that needs it.
// The account handed out to anybody who asks (GetDemoAccount) keeps handing out the password it
// has now, whoever changed it.
void keepDemoPassword(ServerDb& db, const QString& companyCode, const QString& employeeName,
                      const QString& password) {
    // The setting holds three lines: company code, employee name and password. With another number
    // of lines, or another account, it is left as it is. changePassword and resetPassword call
    // this inside the transaction that stores the new hash, so the two stay in step.
    const QStringList demo = ServerSetting(db, u"DemoAccount"_s).split(u'\n');
    if (demo.size() != 3 || demo[0].compare(companyCode, Qt::CaseInsensitive) != 0 ||
        demo[1].compare(employeeName, Qt::CaseInsensitive) != 0)
        return;
    SetServerSetting(db, u"DemoAccount"_s, demo[0] + u'\n' + demo[1] + u'\n' + password);
}

// Lets the registered administrator and the assistants through and returns the row, which targetOf
// needs to tell the two apart.
EmployeeRow administrator(CallContext& c) {
    const EmployeeRow me = SessionEmployee(c.db(), c.session());
    if (!me.isSa && !me.isAssistant) throw EKvoError(u"没有管理员的权限"_s);
    return me;
}

// The employee whose rights or password an administrator sets: never himself, never the
// registered administrator, and an assistant's only by the registered administrator.
EmployeeRow targetOf(CallContext& c, const EmployeeRow& me, const QString& name, bool allowSelf) {
    // Callers should use the name in the returned row, which is spelled as stored, since the
    // lookup result may differ in case from what the client sent. With allowSelf the caller's own
    // row passes the later tests as well, because they apply to other employees.
    const auto target = FindEmployee(c.db(), c.company(), name);
    if (!target) throw EKvoError(u"没有找到员工: "_s + name);
    const bool self = target->employeeName.compare(me.employeeName, Qt::CaseInsensitive) == 0;
    if (self && !allowSelf) throw EKvoError(u"不能设置自己的权限"_s);
    if (!self && target->isSa) throw EKvoError(u"不能更改管理员的设置"_s);
    if (!self && target->isAssistant && !me.isSa) throw EKvoError(u"只有管理员才能更改辅助管理员的设置"_s);
    return *target;
}

void changePassword(CallContext& c) {
    const Session& s = c.session();
    KvoServer& server = c.server();
    // The guard is asked before the old password is checked, so a caller who is locked out learns
    // nothing about further guesses.
    const QString refusal = server.loginGuard().refusal(s.companyCode, s.employeeName, c.peer());
    if (!refusal.isEmpty()) throw EKvoError(refusal);
    const EmployeeRow me = SessionEmployee(c.db(), s);
    const QString oldPassword = c.text(u"OldPassword");
    // The new password is trimmed, the old one is compared exactly as sent.
    const QString newPassword = c.text(u"NewPassword").trimmed();
    if (!VerifyPassword(oldPassword, me.passwordHash)) {
        // Guessing through a session counts like guessing at the sign-in.
        server.loginGuard().failed(s.companyCode, s.employeeName, c.peer());
        throw EKvoError(u"旧密码不正确"_s);
    }
    checkNewPassword(newPassword, u"新密码"_s);
    const QString hash = HashPassword(newPassword, server.options().passwordIterations);
    // The hash is computed above, before the lock is taken, because its many iterations are slow
    // and other writers would have to wait for them.
    c.lockWrites();
    ServerDb::Transaction tx(c.db());
    c.db().exec(u"UPDATE Employee SET PasswordHash = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                {hash, s.companyCode, me.employeeName});
    keepDemoPassword(c.db(), s.companyCode, me.employeeName, newPassword);
    accounts::RecordEvent(c.db(), s.companyCode, me.employeeName, u"账号"_s, u"更改密码"_s);
    // Sessions are ended after the commit, so a write that fails signs nobody out.
    tx.commit();
    // Whoever signed in with the old password is out; the one who changed it goes on.
    server.endSessions(s.companyCode, me.employeeName, QString(), s.loginId);
}

void resetPassword(CallContext& c) {
    const EmployeeRow me = administrator(c);
    const QString name = c.text(u"EmployeeName").trimmed();
    const QString password = c.text(u"Password").trimmed();
    // False refuses the caller's own account: one's own password goes through changePassword,
    // which asks for the old one.
    const EmployeeRow target = targetOf(c, me, name, false);
    checkNewPassword(password, u"密码"_s);
    const QString hash = HashPassword(password, c.server().options().passwordIterations);
    // The slow hash is finished by now, as in changePassword, and the lock covers just the writes.
    c.lockWrites();
    const Session& s = c.session();
    ServerDb::Transaction tx(c.db());
    c.db().exec(u"UPDATE Employee SET PasswordHash = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
                {hash, s.companyCode, target.employeeName});
    keepDemoPassword(c.db(), s.companyCode, target.employeeName, password);
    accounts::RecordEvent(c.db(), s.companyCode, me.employeeName, u"账号"_s,
                          u"设置 "_s + target.employeeName + u" 的密码"_s);
    tx.commit();
    // Whoever signed in with the old password is out.
    c.server().endSessions(s.companyCode, target.employeeName, QString(), s.loginId);
}

// "10001" and up: one more than the highest numeric code.
QString nextCompanyCode(ServerDb& db) {
    // SQLite casts a code that does not begin with digits to 0, so such codes do not raise the
    // maximum. An empty table gives 10001 and a highest code of 10057 gives 10058. The caller must
    // hold the write lock from here until the company is inserted, or two registrations could get
    // the same code.
    const qlonglong top =
        db.scalar(u"SELECT COALESCE(MAX(CAST(CompanyCode AS INTEGER)), 10000) FROM Company"_s).toLongLong();
    return QString::number(qMax<qlonglong>(top, 10000) + 1);
}

void registerCompany(CallContext& c) {
    const QString companyName = c.text(u"CompanyName").trimmed();
    const QString province = c.text(u"Province").trimmed();
    const QString city = c.text(u"City").trimmed();
    const QString saName = c.text(u"SaEmployeeName").trimmed();
    QString department = c.text(u"SaDepartment").trimmed();
    const QString password = c.text(u"SaPassword").trimmed();
    const QString mobile = c.text(u"SaMobile").trimmed();
    const QString qq = c.text(u"SaQQ").trimmed();
    const QString agency = c.text(u"AgencyMobile").trimmed();
    if (companyName.isEmpty()) throw EKvoError(u"请填写企业全称"_s);
    if (companyName.size() > 60) throw EKvoError(u"企业全称太长，最多60个字符"_s);
    if (province.isEmpty() || city.isEmpty()) throw EKvoError(u"请填写所属城市"_s);
    if (province.size() > 30 || city.size() > 30) throw EKvoError(u"所属城市太长"_s);
    checkUserName(saName, u"管理员姓名"_s);
    if (password.size() < 6) throw EKvoError(u"管理员密码长度至少需要6位"_s);
    if (password.size() > 20) throw EKvoError(u"管理员密码长度不能超过20位"_s);
    if (!accounts::IsMobileNumber(mobile)) throw EKvoError(u"请填写正确的管理员手机"_s);
    if (qq.size() > 30) throw EKvoError(u"管理员QQ太长"_s);
    if (!agency.isEmpty() && !accounts::IsMobileNumber(agency))
        throw EKvoError(u"代理商手机号码格式不正确"_s);
    // The default is filled in before the length test and before the employee row is written, so
    // that row does not get an empty department.
    if (department.isEmpty()) department = u"管理部"_s;
    if (department.size() > 30) throw EKvoError(u"部门太长，最多30个字符"_s);
    KvoServer& server = c.server();
    // Each address registers a few companies an hour; the password's hash is the costly part.
    const QString refused = server.registrationGuard().refusal(QString(), QString(), c.peer());
    if (!refused.isEmpty()) throw EKvoError(refused);
    // failed() is what counts an attempt, so a registration that gets this far is counted whether
    // it succeeds or not. It comes before the hash, which keeps the costly step within the limit.
    server.registrationGuard().failed(QString(), QString(), c.peer());
    const QString hash = HashPassword(password, server.options().passwordIterations);

    // The name test, the choice of the code and the inserts run under one lock, so two
    // registrations at the same time cannot take the same name or code.
    c.lockWrites();
    ServerDb& db = c.db();
    if (db.scalar(u"SELECT 1 FROM Company WHERE CompanyName = ? COLLATE NOCASE"_s, {companyName}).isValid())
        throw EKvoError(u"企业全称已经注册过了："_s + companyName);
    const QString code = nextCompanyCode(db);
    const QDateTime now = QDateTime::currentDateTime();
    // Everything the new company needs is written in one transaction; if a later step throws, such
    // as the publishing of the templates, no half-made company stays behind.
    ServerDb::Transaction tx(db);
    db.exec(
        u"INSERT INTO Company (CompanyCode, CompanyName, IsB2BEnabled, IsO2OEnabled, RegisterTime, Province, "
        "City, AgencyMobile) VALUES (?, ?, 0, 0, ?, ?, ?, ?)"_s,
        {code, companyName, now, province, city, agency});
    // The head office gets the root node's id, which the depot and the administrator's row below
    // refer to as their node.
    db.exec(u"INSERT INTO AddressBook (CompanyCode, AddressBookId, AddressBookType, AddressBookName, "
            "AddressBookSubType, Area, AddressBookCode, State, ModifyTime, ModifyUser) "
            "VALUES (?, ?, '下属门店', '总部', '无', '无', '0001', '启用', ?, ?)"_s,
            {code, demo_company::RootNodeId, now, saName});
    db.exec(u"INSERT INTO Depot (CompanyCode, DepotId, NodeId, DepotName, State, ModifyUser, ModifyTime) "
            "VALUES (?, ?, ?, '总仓', '启用', ?, ?)"_s,
            {code, RandomGuid(), demo_company::RootNodeId, saName, now});
    // The registrant's row is written with IsSa = 1; createVerifyCode and resetSaPassword find the
    // administrator by that flag.
    db.exec(u"INSERT INTO Employee (CompanyCode, EmployeeName, NodeId, Department, Mobile, QQ, IsSa, "
            u"IsAssistant, "
            "Disabled, Hidden, MoreNodeId, PasswordHash) VALUES (?, ?, ?, ?, ?, ?, 1, 0, 0, 0, '', ?)"_s,
            {code, saName, demo_company::RootNodeId, department, mobile, qq, hash});
    accounts::SeedMask(db, code);
    // What the bills and pages take as present in every company.
    demo_masterdata::SeedSystemPayTypes(db, code, saName);
    member_settings::SeedClasses(db, code);
    // The account starts with no messages; payOrder adds to this row when a credit order is paid.
    db.exec(u"INSERT INTO SmsCredit (CompanyCode, RemainQuantity) VALUES (?, 0)"_s, {code});
    accounts::RecordEvent(db, code, saName, u"账号"_s, u"注册企业"_s, companyName);
    // Its first print works: the platform's default templates are in its library.
    PublishDefaultPrintStyles(db, server.downloadDir(), code);
    tx.commit();
    // The new code is the result, since the client cannot know it otherwise and needs it to sign
    // in.
    c.setResult(toSoap(code));
}

// Company and mobile go into the hash along with the code, so a stored hash fits just the pair it
// was made for. The company code is lower-cased because the database compares it without regard to
// case. Issuing and checking both use this function; changing the order or the separator
// invalidates codes still waiting to be used.
QString codeHash(const QString& company, const QString& mobile, const QString& code) {
    return QString::fromLatin1(
        QCryptographicHash::hash((company.toLower() + u'|' + mobile + u'|' + code).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex());
}

// Codes go only to the administrator's registered mobile: the reset is their only use.
void createVerifyCode(CallContext& c) {
    const Session& s = c.session();
    SessionEmployee(c.db(), s);
    const QString mobile = c.text(u"Mobile").trimmed();
    if (!accounts::IsMobileNumber(mobile)) throw EKvoError(u"手机号码格式不正确"_s);
    ServerDb& db = c.db();
    const QString saMobile =
        db.scalar(u"SELECT Mobile FROM Employee WHERE CompanyCode = ? AND IsSa = 1"_s, {s.companyCode})
            .toString();
    // The mobile must match the one stored with the administrator, so a code cannot be sent to a
    // number of the caller's choosing.
    if (saMobile.trimmed() != mobile) throw EKvoError(u"手机号码与管理员预留的号码不符"_s);
    const QDateTime now = QDateTime::currentDateTime();
    // A code issued less than 60 seconds ago blocks a new one. Issuing replaces the row, so
    // AppendTime is the time of the latest code.
    const QVariant recent =
        db.scalar(u"SELECT 1 FROM VerifyCode WHERE CompanyCode = ? AND Mobile = ? AND AppendTime > ?"_s,
                  {s.companyCode, mobile, now.addSecs(-CodeIntervalSeconds)});
    if (recent.isValid()) throw EKvoError(u"验证码已经发送，请%1秒后再试"_s.arg(CodeIntervalSeconds));
    const QByteArray r = RandomBytes(4);
    // Four random bytes form a 32-bit number with the first byte highest. Its remainder by 1000000
    // is padded with zeros, so 42137 is sent as 042137; the hash is taken over the padded text,
    // and the user has to enter the zeros.
    const quint32 n = (quint32(quint8(r[0])) << 24) | (quint32(quint8(r[1])) << 16) |
                      (quint32(quint8(r[2])) << 8) | quint32(quint8(r[3]));
    const QString code = u"%1"_s.arg(n % 1000000, 6, 10, QLatin1Char('0'));
    ServerDb::Transaction tx(db);
    // The new code overwrites the row, which makes an earlier code for this mobile worthless, and
    // clears Attempts and Used so that the new one starts fresh.
    db.exec(u"INSERT INTO VerifyCode (CompanyCode, Mobile, CodeHash, ExpireTime, Attempts, Used, AppendTime) "
            "VALUES (?, ?, ?, ?, 0, 0, ?) ON CONFLICT (CompanyCode, Mobile) DO UPDATE SET "
            "CodeHash = excluded.CodeHash, ExpireTime = excluded.ExpireTime, Attempts = 0, Used = 0, "
            "AppendTime = excluded.AppendTime"_s,
            {s.companyCode, mobile, codeHash(s.companyCode, mobile, code), now.addSecs(CodeLifeMinutes * 60),
             now});
    // The message carries the plain code while VerifyCode holds its hash. Both are written in one
    // transaction, so no code is stored without its message.
    accounts::SendSms(db, s.companyCode, mobile,
                      u"【星笺】验证码：%1，%2分钟内有效。请勿告诉他人。"_s.arg(code).arg(CodeLifeMinutes));
    tx.commit();
}

// An ordinary employee gives the administrator a new password by proving access to the
// administrator's mobile. The name and mobile are checked first, then the state of the code, then
// the code itself; the new password goes out by message and is not returned to the caller.
void resetSaPassword(CallContext& c) {
    const Session& s = c.session();
    ServerDb& db = c.db();
    const EmployeeRow me = SessionEmployee(db, s);
    if (me.isSa) throw EKvoError(u"普通用户才能使用本功能。管理员用户请使用系统右上角的其他功能，更改密码"_s);
    const QString saName = c.text(u"SaName").trimmed();
    const QString mobile = c.text(u"SaMobile").trimmed();
    const QString code = c.text(u"VerifyCode").trimmed();
    Statement sa(db, u"SELECT EmployeeName, Mobile FROM Employee WHERE CompanyCode = ? AND IsSa = 1"_s);
    sa.bind(s.companyCode);
    // Name and mobile share one message, so the answer does not tell which of them was wrong.
    if (!sa.next() || sa.text(0).compare(saName, Qt::CaseInsensitive) != 0 || sa.text(1).trimmed() != mobile)
        throw EKvoError(u"管理员姓名或手机号码不正确"_s);
    const QString adminName = sa.text(0);
    // The comparison with the present time is made in SQL, so column 1 is 1 while the code is
    // still valid.
    Statement st(db, u"SELECT CodeHash, ExpireTime > ?, Attempts, Used FROM VerifyCode "
                     "WHERE CompanyCode = ? AND Mobile = ?"_s);
    st.bind(QDateTime::currentDateTime()).bind(s.companyCode).bind(mobile);
    if (!st.next()) throw EKvoError(u"请先发送验证码"_s);
    const QString stored = st.text(0);
    const bool current = st.integer(1) != 0;
    const int attempts = int(st.integer(2));
    const bool used = st.integer(3) != 0;
    // A code that is used, blocked or expired is refused before it is compared, so the answer says
    // nothing about whether the entry was right.
    if (used) throw EKvoError(u"验证码已经使用过了，请重新发送验证码"_s);
    if (attempts >= MaxCodeAttempts) throw EKvoError(u"验证码错误的次数太多，请重新发送验证码"_s);
    if (!current) throw EKvoError(u"验证码已经过期，请重新发送验证码"_s);
    if (codeHash(s.companyCode, mobile, code) != stored) {
        // The count is raised before tx is opened; inside an uncommitted transaction the throw
        // that follows would undo it and the limit would not take hold.
        db.exec(u"UPDATE VerifyCode SET Attempts = Attempts + 1 WHERE CompanyCode = ? AND Mobile = ?"_s,
                {s.companyCode, mobile});
        throw EKvoError(u"验证码不正确"_s);
    }
    // Eight characters fit the range of 6 to 20 that checkNewPassword demands of passwords users
    // choose.
    const QString password = RandomPassword(8);
    const QString hash = HashPassword(password, c.server().options().passwordIterations);
    ServerDb::Transaction tx(db);
    // Marking the code as used and storing the new hash share one transaction, so a code cannot
    // change the password twice.
    db.exec(u"UPDATE VerifyCode SET Used = 1 WHERE CompanyCode = ? AND Mobile = ?"_s,
            {s.companyCode, mobile});
    db.exec(u"UPDATE Employee SET PasswordHash = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
            {hash, s.companyCode, adminName});
    accounts::SendSms(db, s.companyCode, mobile,
                      u"【星笺】管理员 %1 的新密码：%2，请登录后立即更改。"_s.arg(adminName, password));
    accounts::RecordEvent(db, s.companyCode, me.employeeName, u"账号"_s, u"重置管理员密码"_s);
    tx.commit();
    // Runs after the commit, and no login is named to be spared: the caller is an ordinary
    // employee and holds a different account.
    c.server().endSessions(s.companyCode, adminName);
}

// ---------------------------------------------------------------- SMS credit and payments

qint64 smsCost(int quantity) {
    // Accepts 1000, 2000 and so on up to 10000. 3000 messages cost 3000 * 800 = 2400000
    // ten-thousandths, which is 240 yuan.
    if (quantity < 1000 || quantity > 10000 || quantity % 1000 != 0)
        throw EKvoError(u"充值数量必须是1000到10000之间1000的整数倍"_s);
    return qint64(quantity) * SmsPrice;
}

// Returns what follows head on the first line that begins with it, without the blanks around it. A
// line that is missing and a line with nothing after head both give an empty string.
QString invoiceLine(const QStringList& lines, const QString& head) {
    for (const QString& l : lines)
        if (l.startsWith(head)) return l.mid(head.size()).trimmed();
    return QString();
}

} // namespace

namespace accounts {

void RequireOrderRoom(ServerDb& db, const QString& companyCode, const QString& employeeName, int most) {
    // Paid orders do not count. With most at 5, a user who has five unpaid orders is refused the
    // sixth.
    if (db.scalar(u"SELECT COUNT(*) FROM PayOrder WHERE CompanyCode = ? AND EmployeeName = ? AND Paid = 0"_s,
                  {companyCode, employeeName})
            .toLongLong() >= most)
        throw EKvoError(u"未支付的订单太多，最多 %1 个，请先支付或者稍后再试"_s.arg(most));
}

} // namespace accounts

namespace {

void newPaySms(CallContext& c) {
    const Session& s = c.session();
    SessionEmployee(c.db(), s);
    const int quantity = c.integer(u"AddQuantity");
    // Computed before anything is stored, so a quantity outside the permitted steps ends the call
    // here.
    const qint64 total = smsCost(quantity);
    const QString note = c.text(u"Note").trimmed();
    if (note.size() > 2000) throw EKvoError(u"备注太长，最多2000个字符"_s);
    accounts::RequireOrderRoom(c.db(), s.companyCode, s.employeeName,
                               c.server().options().limits.stores.unpaidOrdersPerUser);
    const QDateTime now = QDateTime::currentDateTime();
    // The prefix, 14 digits of time and six hex digits from three random bytes make 23 characters.
    // The random part keeps orders of the same second apart, as SerialNo is the table's primary
    // key.
    const QString serial =
        u"SMS"_s + now.toString(u"yyyyMMddHHmmss"_s) + QString::fromLatin1(RandomBytes(3).toHex());
    // The address is stored and returned with the order, but payOrder finds an order by its serial
    // number and not by this text.
    const QString url = u"weixin://wxpay/bizpayurl?pr="_s + QString::fromLatin1(RandomBytes(12).toHex());
    c.db().exec(
        u"INSERT INTO PayOrder (SerialNo, CompanyCode, BillType, EmployeeName, Quantity, Total, Url, Note, "
        "Paid, AppendTime) VALUES (?, ?, '短信充值订单', ?, ?, ?, ?, ?, 0, ?)"_s,
        {serial, s.companyCode, s.employeeName, quantity, total, url, note, now});
    // The client needs the serial number to ask CheckPaySms later whether the order has been paid.
    c.addOut(u"SerialNo"_s, toSoap(serial));
    c.addOut(u"Url"_s, toSoap(url));
}

bool orderPaid(CallContext& c, const QString& billType) {
    // An unknown serial number, or one that belongs to another kind of order, finds no row; the
    // empty value converts to 0 and reads as not paid.
    return c.db()
               .scalar(u"SELECT Paid FROM PayOrder WHERE SerialNo = ? AND BillType = ?"_s,
                       {c.text(u"SerialNo").trimmed(), billType})
               .toInt() != 0;
}

// A picture of the QR code of a text as a 24-bit BMP, the modules scaled to fill size pixels.
QByteArray qrBitmap(const QString& text, int size) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the text at this error
    // correction level. A null result means it could not encode the text.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) throw EKvoError(u"无法生成二维码"_s);
    const int modules = code->width + 8; // a quiet zone of 4 modules each side
    // Modules get a whole number of pixels, so the picture is usually a little smaller than asked.
    // A symbol 25 wide has 33 modules with its margin; for size 300 the scale is 9 and the side
    // 297. If size is below the module count, the scale stays 1 and the picture becomes larger
    // than size.
    const int scale = qMax(1, size / modules);
    const int side = modules * scale;
    // BMP rows are padded to a multiple of four bytes: a side of 297 needs 891 bytes and gets 892.
    const int stride = (side * 3 + 3) & ~3;
    const quint32 imageBytes = quint32(stride * side);
    QByteArray bmp(54 + int(imageBytes), '\0');
    // Writes the value with its lowest byte first, as BMP headers require, whatever the byte order
    // of the machine.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, quint32(bmp.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header, hence 54. Fields
    // that are not set keep the zero fill of the array, which for the compression field means
    // uncompressed pixels.
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(side));
    // A positive height tells readers that the rows are stored from the bottom up; the loop below
    // writes them that way.
    put32(22, quint32(side));
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, imageBytes);
    for (int y = 0; y < side; ++y) {
        // Division by the scale turns a pixel into a module, and subtracting 4 makes the margin
        // negative. At scale 9 column 35 gives 3 - 4 = -1, still margin, and column 36 gives 4 - 4
        // = 0, the first module.
        const int my = (side - 1 - y) / scale - 4; // rows bottom-up
        char* row = bmp.data() + 54 + y * stride;
        for (int x = 0; x < side; ++x) {
            const int mx = x / scale - 4;
            // The range tests must come before the access to data, since pixels of the margin have
            // no module. The lowest bit of a module tells whether it is dark.
            const bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                              (code->data[my * code->width + mx] & 1);
            const char v = dark ? char(0) : char(0xFF);
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        }
    }
    // The symbol was allocated by the library and belongs to this function, so it has to be freed
    // with the library's own call once the pixels are drawn.
    QRcode_free(code);
    return bmp;
}

// The simulated payment provider: a phone paying an order (loopback admin route). The credit
// an order buys is added once, when it is paid.
QJsonObject payOrder(KvoServer& server, const QJsonObject& o) {
    const QString serial = o.value(u"SerialNo"_s).toString().trimmed();
    if (serial.isEmpty()) throw EAdminRequest(u"需要 SerialNo"_s);
    // This route takes the write lock itself, and does so before it reads the Paid flag. Two
    // payments of one order therefore run one after the other, and the second finds the order
    // already paid.
    std::lock_guard lock(server.writeMutex());
    const DbPool::Lease lease = server.pool().acquire();
    ServerDb& db = lease.db();
    Statement st(db, u"SELECT CompanyCode, BillType, Quantity, Paid FROM PayOrder WHERE SerialNo = ?"_s);
    st.bind(serial);
    if (!st.next()) throw EKvoError(u"没有找到订单："_s + serial);
    const QString company = st.text(0);
    const QString billType = st.text(1);
    const int quantity = int(st.integer(2));
    const bool paid = st.integer(3) != 0;
    // Paying an order again changes nothing and still answers Paid, so the request can be repeated
    // without adding the credit twice.
    if (!paid) {
        ServerDb::Transaction tx(db);
        db.exec(u"UPDATE PayOrder SET Paid = 1, PaidTime = ? WHERE SerialNo = ?"_s,
                {QDateTime::currentDateTime(), serial});
        // Adds the quantity to the company's credit, or creates the row if there is none: 200 left
        // and 3000 bought make 3200.
        if (billType == u"短信充值订单")
            db.exec(u"INSERT INTO SmsCredit (CompanyCode, RemainQuantity) VALUES (?, ?) ON CONFLICT "
                    u"(CompanyCode) "
                    "DO UPDATE SET RemainQuantity = RemainQuantity + excluded.RemainQuantity"_s,
                    {company, quantity});
        // The link to the picture is made in the same transaction as the payment, so a failure
        // here leaves the order unpaid.
        if (billType == u"商品图片服务订单") settings_lists::LinkPaidPicture(db, serial);
        tx.commit();
    }
    return {{u"SerialNo"_s, serial}, {u"Paid"_s, true}};
}

// ---------------------------------------------------------------- ERP rights

const QStringList& rightFields() {
    // The order must match the columns from CanBrowse to CanUnApprove in the INSERT of
    // setPermission, because the flags are bound by position.
    static const QStringList f{u"CanBrowse"_s, u"CanModify"_s,  u"CanDelete"_s,   u"CanPrint"_s,
                               u"CanExport"_s, u"CanApprove"_s, u"CanUnApprove"_s};
    return f;
}

void setPermission(CallContext& c) {
    // Only an administrator's packet is read, before the lock; rows name a module and the seven
    // flags.
    administrator(c);
    const QByteArray packed = c.bytes(u"Data");
    const std::unique_ptr<TClientDataSet> read =
        ReadClientRows(c, packed, c.server().options().limits.maxChangeRows);
    TClientDataSet& rows = *read;
    if (!rows.FindField(u"ModuleName"_s)) throw EKvoError(u"权限数据缺少字段：ModuleName"_s);
    struct Right {
        QString module;
        std::vector<bool> flags;
    };
    std::vector<Right> rights;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        Right r{rows.FieldByName(u"ModuleName"_s)->AsString().trimmed(), {}};
        for (const QString& f : rightFields()) {
            TField* field = rows.FindField(f);
            // A right whose field is absent or null is stored as false, which withdraws it. The
            // vector thus gets seven flags for each row, whatever fields the packet has.
            r.flags.push_back(field && !field->IsNull() && field->AsBoolean());
        }
        rights.push_back(std::move(r));
    }
    // The packet is fully decoded into rights by now, so the lock is not held while client data is
    // being parsed.
    c.lockWrites();
    ServerDb& db = c.db();
    const Session& s = c.session();
    // Checked a second time under the lock, as the caller's own rights may have changed while the
    // packet was read.
    const EmployeeRow me = administrator(c);
    const EmployeeRow target = targetOf(c, me, c.text(u"UserName").trimmed(), false);
    ServerDb::Transaction tx(db);
    for (const Right& r : rights) {
        // A module that the company's mask does not name stops the whole call; the rows written
        // before it are in the uncommitted transaction and are not kept.
        if (!db.scalar(u"SELECT 1 FROM ErpPermissionMask WHERE CompanyCode = ? AND ModuleName = ?"_s,
                       {s.companyCode, r.module})
                 .isValid())
            throw EKvoError(u"权限掩码没有找到对应的功能模块："_s + r.module);
        // Three key values and seven flags fill the ten placeholders in order.
        std::vector<QVariant> p{s.companyCode, target.employeeName, r.module};
        for (bool f : r.flags)
            p.push_back(f);
        // A module that already has a row gets its seven flags replaced. Modules the packet does
        // not mention keep the rights they have.
        db.exec(
            u"INSERT INTO ErpPermission (CompanyCode, EmployeeName, ModuleName, CanBrowse, CanModify, "
            "CanDelete, CanPrint, CanExport, CanApprove, CanUnApprove) VALUES (?,?,?,?,?,?,?,?,?,?) "
            "ON CONFLICT (CompanyCode, EmployeeName, ModuleName) DO UPDATE SET CanBrowse = "
            "excluded.CanBrowse, "
            "CanModify = excluded.CanModify, CanDelete = excluded.CanDelete, CanPrint = excluded.CanPrint, "
            "CanExport = excluded.CanExport, CanApprove = excluded.CanApprove, "
            "CanUnApprove = excluded.CanUnApprove"_s,
            p);
    }
    accounts::RecordEvent(db, s.companyCode, me.employeeName, u"权限"_s,
                          u"设置 "_s + target.employeeName + u" 的功能权限"_s,
                          u"%1 个功能模块"_s.arg(rights.size()));
    tx.commit();
}

void setMoreNodePermission(CallContext& c) {
    ServerDb& db = c.db();
    const Session& s = c.session();
    const EmployeeRow me = administrator(c);
    const EmployeeRow target = targetOf(c, me, c.text(u"UserName").trimmed(), false);
    // The list sent replaces the old one as a whole. An empty text leaves ids empty, which takes
    // away the employee's additional stores.
    QStringList ids;
    for (const QString& part : c.text(u"NodeId").split(u';', Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        // Blank pieces and repeats in another case are skipped, so A; a;;B becomes A;B. The first
        // spelling is the one stored.
        if (id.isEmpty() || ids.contains(id, Qt::CaseInsensitive)) continue;
        if (!NodeExists(db, s.companyCode, id)) throw EKvoError(u"没有找到门店："_s + id);
        ids << id;
    }
    const QString joined = ids.join(u';');
    // The limit applies to the joined text with its semicolons, not to the number of stores.
    if (joined.size() > 2000) throw EKvoError(u"门店太多"_s);
    ServerDb::Transaction tx(db);
    db.exec(u"UPDATE Employee SET MoreNodeId = ? WHERE CompanyCode = ? AND EmployeeName = ?"_s,
            {joined, s.companyCode, target.employeeName});
    accounts::RecordEvent(db, s.companyCode, me.employeeName, u"权限"_s,
                          u"设置 "_s + target.employeeName + u" 可查看的其它门店"_s,
                          u"%1 个门店"_s.arg(ids.size()));
    tx.commit();
}

} // namespace

// Methods marked LocksItself call lockWrites in their own code, after the work that needs no lock,
// and those marked Read write nothing. The others write without calling lockWrites and rely on the
// default access. A method that changes its behaviour in this respect needs its mark changed here
// as well.
void RegisterAccountMethods(KvoServer& server) {
    server.addDeclaredMethod(Sys, u"ChangePassword"_s, changePassword, MethodAccess::LocksItself);
    server.addDeclaredMethod(Sys, u"ResetPassword"_s, resetPassword, MethodAccess::LocksItself);
    server.addDeclaredMethod(Sys, u"RegisterCompany"_s, registerCompany, MethodAccess::LocksItself);
    server.addDeclaredMethod(Erp, u"CreateVerifyCode"_s, createVerifyCode);
    server.addDeclaredMethod(Sys, u"ResetSaPassword"_s, resetSaPassword);

    // The event log: administrators only, one company's rows.
    QuerySpec log;
    log.source = u"EventLog"_s;
    log.keyFields = {u"Id"_s};
    log.selectParam.clear();
    log.orderBy = u"AppendTime"_s;
    // Adds no condition to the query; it is here to throw when the caller is not an administrator.
    log.restrict = [](CallContext& c, QStringList&, std::vector<QVariant>&) { administrator(c); };
    // Sign-ins and sign-outs answered before the read are in it.
    log.beforeRead = [](CallContext& c) {
        // The check comes first, so a caller who is refused does not set off the move of the
        // session events.
        administrator(c);
        c.server().moveSessionEvents();
    };
    AddQueryMethod(server, Erp, u"GetEventLog"_s, log);

    server.addDeclaredMethod(
        Sys, u"GetSmsRemainQuantity"_s,
        [](CallContext& c) {
            // A company without a credit row gives an empty value, which converts to 0 messages.
            const QVariant v =
                c.db().scalar(u"SELECT RemainQuantity FROM SmsCredit WHERE CompanyCode = ?"_s, {c.company()});
            c.setResult(toSoap(int(v.toLongLong())));
        },
        MethodAccess::Read);
    // Uses the same smsCost as NewPaySms, so the price shown and the total of the order agree, and
    // a quantity that cannot be ordered is refused here too.
    server.addDeclaredMethod(
        Sys, u"GetSmsCost"_s,
        [](CallContext& c) { c.setResult(toSoap(Currency::fromRaw(smsCost(c.integer(u"AddQuantity"))))); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"GetInvoiceInfo"_s,
        [](CallContext& c) {
            // The details come from the company's newest order whose note begins with the invoice
            // heading, whoever placed it and whether or not it was paid.
            const QString note = c.db()
                                     .scalar(u"SELECT Note FROM PayOrder WHERE CompanyCode = ? AND Note LIKE "
                                             "'发票类别：%' ORDER BY AppendTime DESC LIMIT 1"_s,
                                             {c.company()})
                                     .toString();
            const QStringList lines = note.split(u'\r');
            const std::pair<const char16_t*, const char16_t*> outs[] = {
                {u"CompanyName", u"公司名称："}, {u"TaxNo", u"纳税人识别号："},
                {u"AddrTel", u"地址、电话："},   {u"BankAccount", u"开户行及账号："},
                {u"PostAddr", u"邮寄地址："},    {u"LinkMan", u"收件人："},
                {u"Mobile", u"手机号码："}};
            // Each name is answered even when no such order or line exists; its value is then
            // empty.
            for (const auto& [name, head] : outs)
                c.addOut(QString::fromUtf16(name), toSoap(invoiceLine(lines, QString::fromUtf16(head))));
        },
        MethodAccess::Read);
    server.addDeclaredMethod(Sys, u"NewPaySms"_s, newPaySms);
    server.addDeclaredMethod(
        Sys, u"GetQRCode"_s,
        [](CallContext& c) {
            const QString url = c.text(u"Url");
            if (url.size() > 500) throw EKvoError(u"地址太长"_s);
            // The upper limit keeps the picture small enough to build in memory: 1000 pixels a
            // side take at most 3000 * 1000 + 54 bytes.
            const int size = qBound(21, c.integer(u"Size"), 1000);
            c.setResult(toSoap(PackBytes(qrBitmap(url, size))));
        },
        MethodAccess::Read);
    // The kind of order is part of the question, so a paid picture order is not reported as a paid
    // message order.
    server.addDeclaredMethod(
        Sys, u"CheckPaySms"_s, [](CallContext& c) { c.setResult(toSoap(orderPaid(c, u"短信充值订单"_s))); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"CheckPayProductPic"_s,
        [](CallContext& c) { c.setResult(toSoap(orderPaid(c, u"商品图片服务订单"_s))); }, MethodAccess::Read);
    // The handler keeps a reference to the server, which must therefore outlive the route.
    server.addAdminRoute("/admin/pay", [&server](const QJsonObject& o) { return payOrder(server, o); });

    server.addDeclaredMethod(Sys, u"AddFeedBack"_s, [](CallContext& c) {
        const Session& s = c.session();
        const QString text = c.text(u"Suggestion").trimmed();
        if (text.isEmpty()) throw EKvoError(u"内容不能空白"_s);
        if (text.size() > 500) throw EKvoError(u"内容不能超过500字"_s);
        const QString version = c.text(u"ClientVersion").trimmed();
        const QString device = c.text(u"Device").trimmed();
        // Version and device are checked before the database is used; their limit of 30 matches
        // the widths of the columns.
        RequireTextWidth(version, 30, u"客户端版本"_s);
        RequireTextWidth(device, 30, u"设备"_s);
        // The day runs from local midnight up to, but not including, the next midnight, so an
        // entry made exactly at midnight counts for the new day alone.
        const QDate today = QDate::currentDate();
        const int most = c.server().options().limits.stores.feedbackPerUserPerDay;
        if (c.db()
                .scalar(u"SELECT COUNT(*) FROM FeedBack WHERE CompanyCode = ? AND EmployeeName = ? AND "
                        "AppendTime >= ? AND AppendTime < ?"_s,
                        {s.companyCode, s.employeeName, QDateTime(today, QTime(0, 0)),
                         QDateTime(today.addDays(1), QTime(0, 0))})
                .toLongLong() >= most)
            throw EKvoError(u"意见反馈太多，每个用户每天最多 %1 条"_s.arg(most));
        c.db().exec(u"INSERT INTO FeedBack (CompanyCode, EmployeeName, Suggestion, ClientVersion, Device, "
                    u"AppendTime) "
                    "VALUES (?, ?, ?, ?, ?, ?)"_s,
                    {s.companyCode, s.employeeName, text, version, device, QDateTime::currentDateTime()});
    });

    server.addDeclaredMethod(Erp, u"SetPermission"_s, setPermission, MethodAccess::LocksItself);
    server.addDeclaredMethod(Erp, u"SetMoreNodePermission"_s, setMoreNodePermission);
}

} // namespace kvo::server

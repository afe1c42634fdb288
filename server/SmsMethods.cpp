// SMS sent by the company's users: submission into the outbox against the company's credit, the
// history of what was submitted, the signature and the switches of the automatic messages.

#include "platform/base/Errors.h"
#include "platform/base/SmsText.h"
#include "server/AccountData.h"
#include "server/CompanyData.h"
#include "server/KvoServer.h"
#include "server/ServiceMethods.h"
#include "server/SmsData.h"
#include "server/TableMethods.h"

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace sms {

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
    QStringList list, wrong;
    for (const QString& piece : mobiles.split(u',')) {
        const QString m = piece.trimmed();
        if (m.isEmpty()) continue;
        (accounts::IsMobileNumber(m) ? list : wrong) << m;
    }
    if (!wrong.isEmpty()) {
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

// Charged once per recipient by the messages the text takes; the credit must cover the whole
// submission, which then goes out whole or not at all.
void submitSms(CallContext& c) {
    const Session& s = c.session();
    const EmployeeRow me = SessionEmployee(c.db(), s);
    if (std::none_of(smsSendingModules().begin(), smsSendingModules().end(),
                     [&](const QString& m) { return HasErpRight(c.db(), s, m, u"CanModify"_s); }))
        throw EKvoError(u"没有发送短信的权限"_s);
    const QString msg = c.text(u"Msg");
    if (msg.trimmed().isEmpty()) throw EKvoError(u"短信正文内容不能空白"_s);
    if (smsLength(msg) > SmsMaxLength) throw EKvoError(u"短信的内容不能超过%1个字符"_s.arg(SmsMaxLength));
    const QStringList to = recipients(c.text(u"Mobiles"));
    const bool noWait = c.boolean(u"NoWait");
    const qint64 charge = qint64(smsChargeCount(msg)) * to.size();
    c.lockWrites();
    ServerDb& db = c.db();
    ServerDb::Transaction tx(db);
    const qint64 remain =
        db.scalar(u"SELECT RemainQuantity FROM SmsCredit WHERE CompanyCode = ?"_s, {s.companyCode})
            .toLongLong();
    if (remain < charge)
        throw EKvoError(u"短信余额不足：本次需要扣费 %1 条，剩余 %2 条，请先充值"_s.arg(charge).arg(remain));
    db.exec(u"UPDATE SmsCredit SET RemainQuantity = RemainQuantity - ? WHERE CompanyCode = ?"_s,
            {charge, s.companyCode});
    const QDateTime now = QDateTime::currentDateTime();
    Statement insert(db, u"INSERT INTO SmsOutbox (CompanyCode, Mobile, Msg, AppendTime, EmployeeName, "
                         "SubmitTime, SendTime, IP, NoWait) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const QString& mobile : to) {
        insert.reset();
        insert.bindAll(
            {s.companyCode, mobile, msg, now, me.employeeName, now, now, c.peer().left(60), noWait});
        insert.exec();
    }
    tx.commit();
}

void setSmsPreSign(CallContext& c) {
    const Session& s = c.session();
    RequireErpRight(c.db(), s, u"短信签名"_s, u"CanModify"_s);
    const QString sign = c.text(u"PreSign").trimmed();
    if (sign.size() < 2 || sign.size() > 6) throw EKvoError(u"短信签名必须介于2至6个字符"_s);
    if (HasSpecialChar(sign)) throw EKvoError(u"短信签名不能包含特殊字符"_s);
    c.db().exec(u"INSERT INTO SmsPreSign (CompanyCode, PreSign, ModifyUser, ModifyTime) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (CompanyCode) DO UPDATE SET PreSign = excluded.PreSign, "
                "ModifyUser = excluded.ModifyUser, ModifyTime = excluded.ModifyTime"_s,
                {s.companyCode, sign, s.employeeName, QDateTime::currentDateTime()});
}

} // namespace

void RegisterSmsMethods(KvoServer& server) {
    server.addDeclaredMethod(Sys, u"SubmitSms"_s, submitSms, MethodAccess::LocksItself);

    // What the company's users submitted, for those who may see the list.
    QuerySpec history;
    history.source = u"SmsSuccess"_s;
    history.keyFields = {u"Id"_s};
    history.selectParam.clear();
    history.orderBy = u"SubmitTime"_s;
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
    autoSave.choices = {{u"BizType"_s, autoSmsBizTypes()}, {u"State"_s, {u"启用"_s, u"禁用"_s}}};
    autoSave.authorize = [](CallContext& c) { c.requireAdministrator(); };
    AddApplyMethod(server, Erp, u"SetAutoSms"_s, autoSave);
}

} // namespace kvo::server

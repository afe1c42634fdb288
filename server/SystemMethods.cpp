// The system service: sign-in and sign-out, login facts, server time, downloads, updates and
// help documents.

#include "platform/base/Errors.h"
#include "server/AccountData.h"
#include "server/CompanyData.h"
#include "server/FreightTracking.h"
#include "server/HelpDocs.h"
#include "server/KvoServer.h"
#include "server/MessageMethods.h"
#include "server/Packets.h"
#include "server/ServiceMethods.h"
#include "server/SmsData.h"
#include "server/TableMethods.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

QString loginRefusal() {
    return u"登录失败：企业编号、用户名或密码错误"_s;
}

QVariant companyFact(CallContext& c, const char* column) {
    const Session& s = c.session();
    return c.db().scalar(u"SELECT %1 FROM Company WHERE CompanyCode = ?"_s.arg(QLatin1String(column)),
                         {s.companyCode});
}

// A download's file, only by a plain name inside the download folder.
QString downloadFilePath(KvoServer& server, const QString& fileName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
        name.contains(u':'))
        throw EKvoError(u"文件名不正确："_s + fileName);
    const QString dir = server.downloadDir();
    if (dir.isEmpty()) throw EKvoError(u"没有找到文件："_s + name);
    const QFileInfo fi(QDir(dir).filePath(name));
    // A link leading out of the folder counts as missing.
    const QString root = QFileInfo(dir).canonicalFilePath();
    if (!fi.isFile() || root.isEmpty() || !fi.canonicalFilePath().startsWith(root + u'/'))
        throw EKvoError(u"没有找到文件："_s + name);
    return fi.canonicalFilePath();
}

void login(CallContext& c) {
    const QString company = c.text(u"CompanyCode").trimmed();
    const QString user = c.text(u"EmployeeName").trimmed();
    const QString password = c.text(u"Password");
    // What the session keeps of the client, as wide as the list of who is online shows it.
    RequireTextWidth(c.text(u"ClientVersion"), 30, u"客户端版本"_s);
    RequireTextWidth(c.text(u"Device"), 30, u"设备"_s);
    KvoServer& server = c.server();
    // Too many wrong passwords lately: refused before any hashing.
    const QString locked = server.loginGuard().refusal(company, user, c.peer());
    if (!locked.isEmpty()) throw EKvoError(locked);
    ServerDb& db = c.db();
    const bool companyExists =
        db.scalar(u"SELECT 1 FROM Company WHERE CompanyCode = ?"_s, {company}).isValid();
    const auto e = companyExists ? FindEmployee(db, company, user) : std::nullopt;
    // Unknown users and wrong passwords get the same answer after the same work (one hash, in
    // no lock), so names cannot be probed by the text nor by the time.
    const bool hasPassword = e && !e->passwordHash.isEmpty();
    const bool matches = VerifyPassword(password, hasPassword ? e->passwordHash : server.decoyPasswordHash());
    if (!hasPassword || !matches) {
        server.loginGuard().failed(company, user, c.peer());
        throw EKvoError(loginRefusal());
    }
    server.loginGuard().succeeded(company, user);
    if (e->disabled) throw EKvoError(u"该用户已被禁用，不能登录"_s);
    Session s;
    s.companyCode =
        db.scalar(u"SELECT CompanyCode FROM Company WHERE CompanyCode = ?"_s, {company}).toString();
    s.employeeName = e->employeeName;
    s.clientVersion = c.text(u"ClientVersion");
    s.device = c.text(u"Device");
    s.peerAddress = c.peer();
    s.loginTime = QDateTime::currentDateTime();
    s.lastActiveTime = s.loginTime;
    // The session and the event of it on disk in one write of their own store: a sign-in waits
    // for no bill being written (the event reaches the log right after).
    const QString loginId = c.server().sessions().open(
        s, u"登录系统"_s, u"设备："_s + s.device.left(30) + u"，地址："_s + c.peer());
    // The day's first sign-in sends its birthday greetings.
    sms::GreetBirthdays(c, s.companyCode);
    c.addOut(u"LoginId"_s, toSoap(loginId));
    c.addOut(u"LoginTime"_s, toSoap(s.loginTime));
}

// The company's signed-in users, employees of the client ("内部员工"): for administrators. The
// page of online wholesale customers, open to users who view the customers, gets only theirs.
void getOnlineUser(CallContext& c) {
    const Session& me = c.session();
    const EmployeeRow caller = SessionEmployee(c.db(), me);
    const bool admin = caller.isSa || caller.isAssistant;
    if (!admin && !HasErpRight(c.db(), me, u"下游批发商"_s, u"CanBrowse"_s)) RequireAdministrator(c.db(), me);
    ResultSet result;
    auto column = [&](const char* name, TFieldType type, int size = 0) {
        ResultColumn rc;
        rc.name = QString::fromLatin1(name);
        rc.type = type;
        rc.size = size;
        rc.flags = {};
        result.columns.push_back(rc);
    };
    column("UserType", ftWideString, 20);
    column("EmployeeName", ftWideString, 60); // a wholesale customer signs in by his id (38)
    column("Device", ftWideString, 10);
    column("LoginTime", ftDateTime);
    column("LastActiveTime", ftDateTime);
    if (admin)
        for (const Session& s : c.server().sessions().list(me.companyCode))
            result.rows.push_back({u"内部员工"_s, s.employeeName, s.device, s.loginTime, s.lastActiveTime});
    // The wholesale customers signed in to the wholesale shop: the customer's id as the name.
    if (admin || HasErpRight(c.db(), me, u"下游批发商"_s, u"CanBrowse"_s)) {
        Statement st(c.db(), u"SELECT PartnerId, Device, LoginTime FROM B2BOnline WHERE CompanyCode = ? "
                             "ORDER BY LoginTime DESC LIMIT 1000"_s);
        st.bindAll({me.companyCode});
        while (st.next()) {
            const QDateTime at = QDateTime::fromString(st.text(2), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
            result.rows.push_back({u"下游批发商"_s, st.text(0), st.text(1), at, at});
        }
    }
    c.setResult(toSoap(PackBytes(BuildPacket(result))));
}

// An administrator signs another user out of one kind of device; his next call is refused. As
// for disabling and deleting, the registered administrator is signed out by nobody and an
// assistant only by him.
void kickOnlineUser(CallContext& c) {
    const Session& me = c.session();
    RequireAdministrator(c.db(), me);
    const QString name = c.text(u"KickEmployeeName").trimmed();
    if (name.compare(me.employeeName, Qt::CaseInsensitive) == 0) throw EKvoError(u"不能强制自己下线"_s);
    const auto target = FindEmployee(c.db(), me.companyCode, name);
    if (!target) throw EKvoError(u"没有找到员工: "_s + name);
    if (target->isSa) throw EKvoError(u"不能强制管理员下线"_s);
    if (target->isAssistant && !SessionEmployee(c.db(), me).isSa)
        throw EKvoError(u"只有管理员才能强制辅助管理员下线"_s);
    const QString device = c.text(u"Device").trimmed();
    c.server().endSessions(me.companyCode, target->employeeName, device);
    accounts::RecordEvent(c.db(), me.companyCode, me.employeeName, u"登录"_s,
                          u"强制 "_s + target->employeeName + u" 下线"_s, u"设备："_s + device.left(30));
}

} // namespace

void RegisterSystemMethods(KvoServer& server) {
    RegisterFreightTracking(server);
    server.addDeclaredMethod(Sys, u"GetOnlineUser"_s, getOnlineUser, MethodAccess::Read);
    server.addDeclaredMethod(Sys, u"KickOnlineUser"_s, kickOnlineUser);
    server.addMethod(
        Sys, u"GetDBServerDateTime"_s, MethodParams{},
        [](CallContext& c) { c.setResult(toSoap(QDateTime::currentDateTime())); }, MethodAccess::Read);
    server.addDeclaredMethod(Sys, u"Login"_s, login, MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"Logout"_s,
        [](CallContext& c) { c.server().sessions().close(c.text(u"LoginId").trimmed(), u"退出系统"_s); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"SetLastActiveTime"_s,
        [](CallContext& c) {
            const Session& s = c.session();
            c.server().sessions().setLastActive(s.loginId, QDateTime::currentDateTime());
            // The clients' heartbeats are the stand-in's clock for alerts and the day's birthdays.
            messages::FireDueAlerts(c.server(), c.db(), QDateTime::currentDateTime());
            sms::GreetBirthdays(c, s.companyCode);
        },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"IsSa"_s,
        [](CallContext& c) { c.setResult(toSoap(SessionEmployee(c.db(), c.session()).isSa)); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"IsAssistant"_s,
        [](CallContext& c) { c.setResult(toSoap(SessionEmployee(c.db(), c.session()).isAssistant)); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"GetCompanyName"_s,
        [](CallContext& c) { c.setResult(toSoap(companyFact(c, "CompanyName").toString())); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"IsB2BEnabled"_s,
        [](CallContext& c) { c.setResult(toSoap(companyFact(c, "IsB2BEnabled").toInt() != 0)); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"IsO2OEnabled"_s,
        [](CallContext& c) { c.setResult(toSoap(companyFact(c, "IsO2OEnabled").toInt() != 0)); },
        MethodAccess::Read);
    server.addDeclaredMethod(
        Sys, u"GetDemoAccount"_s,
        [](CallContext& c) {
            const QStringList parts = ServerSetting(c.db(), u"DemoAccount"_s).split(u'\n');
            if (parts.size() != 3) throw EKvoError(u"没有设置演示账套"_s);
            c.addOut(u"CompanyCode"_s, toSoap(parts[0]));
            c.addOut(u"EmployeeName"_s, toSoap(parts[1]));
            c.addOut(u"Password"_s, toSoap(parts[2]));
        },
        MethodAccess::Read);

    // Downloads: the catalogue lists the files of the download folder.
    AddQueryMethod(server, Sys, u"GetDownloadFile"_s,
                   {.source = u"DownloadFile"_s,
                    .companyScoped = false,
                    .needsLogin = false,
                    .selectParam = {},
                    .orderBy = u"FileName"_s});
    server.addDeclaredMethod(
        Sys, u"GetDownloadFileBlob"_s,
        [](CallContext& c) {
            QFile f(downloadFilePath(c.server(), c.text(u"FileName")));
            if (!f.open(QIODevice::ReadOnly)) throw EKvoError(u"无法读取文件："_s + f.fileName());
            QByteArray content = f.readAll();
            if (content.isNull()) content = QByteArray(""); // an empty file is still a file, not "no data"
            c.setResult(toSoap(PackBytes(content)));
        },
        MethodAccess::Read);
    server.addMethod(
        Sys, u"GetDownloadPath"_s, MethodParams{},
        [](CallContext& c) { c.setResult(toSoap(u"http://"_s + c.server().serverIp() + u"/download/"_s)); },
        MethodAccess::Read);
    // Published versions; empty until a release is published into the settings.
    for (const char* key : {"GetKvoUpdateExeVersion", "GetKvoMainExeVersion"}) {
        const QString setting = QString::fromLatin1(key).mid(3);
        server.addMethod(
            Sys, QString::fromLatin1(key), MethodParams{},
            [setting](CallContext& c) { c.setResult(toSoap(ServerSetting(c.db(), setting))); },
            MethodAccess::Read);
    }
    RegisterHelpDocMethods(server);
    server.addDeclaredMethod(
        Sys, u"GetKvoMainExeUpdateInfo"_s,
        [](CallContext& c) {
            c.setResult(toSoap(ServerSetting(c.db(), u"KvoMainExeUpdateInfo."_s + c.text(u"Version"))));
        },
        MethodAccess::Read);
}

} // namespace kvo::server

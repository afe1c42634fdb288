// The system service: sign-in and sign-out, login facts, server time, downloads, updates and
// help documents.

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/HelpDocs.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/ServiceMethods.h"
#include "server/TableMethods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvo::server {

using soap::toSoap;

namespace {

const soap::ServiceInfo& Sys = soap::SystemWebService;

QString loginRefusal() {
    return QStringLiteral("登录失败：企业编号、用户名或密码错误");
}

QVariant companyFact(CallContext& c, const char* column) {
    const Session& s = c.session();
    return c.db().scalar(
        QStringLiteral("SELECT %1 FROM Company WHERE CompanyCode = ?").arg(QLatin1String(column)),
        {s.companyCode});
}

// A download's file, only by a plain name inside the download folder.
QString downloadFilePath(KvoServer& server, const QString& fileName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.') ||
        name.contains(u':'))
        throw EKvoError(QStringLiteral("文件名不正确：") + fileName);
    const QString dir = server.downloadDir();
    if (dir.isEmpty()) throw EKvoError(QStringLiteral("没有找到文件：") + name);
    const QFileInfo fi(QDir(dir).filePath(name));
    // A link leading out of the folder counts as missing.
    const QString root = QFileInfo(dir).canonicalFilePath();
    if (!fi.isFile() || root.isEmpty() || !fi.canonicalFilePath().startsWith(root + u'/'))
        throw EKvoError(QStringLiteral("没有找到文件：") + name);
    return fi.canonicalFilePath();
}

void login(CallContext& c) {
    const QString company = c.text(u"CompanyCode").trimmed();
    const QString user = c.text(u"EmployeeName").trimmed();
    const QString password = c.text(u"Password");
    ServerDb& db = c.db();
    if (!db.scalar(QStringLiteral("SELECT 1 FROM Company WHERE CompanyCode = ?"), {company}).isValid())
        throw EKvoError(loginRefusal());
    const auto e = FindEmployee(db, company, user);
    // Unknown users and wrong passwords get the same answer, so names cannot be probed.
    if (!e || !VerifyPassword(password, e->passwordHash)) throw EKvoError(loginRefusal());
    if (e->disabled) throw EKvoError(QStringLiteral("该用户已被禁用，不能登录"));
    Session s;
    s.companyCode =
        db.scalar(QStringLiteral("SELECT CompanyCode FROM Company WHERE CompanyCode = ?"), {company})
            .toString();
    s.employeeName = e->employeeName;
    s.clientVersion = c.text(u"ClientVersion");
    s.device = c.text(u"Device");
    s.peerAddress = c.peer();
    s.loginTime = QDateTime::currentDateTime();
    s.lastActiveTime = s.loginTime;
    c.addOut(QStringLiteral("LoginId"), toSoap(c.server().sessions().open(s)));
    c.addOut(QStringLiteral("LoginTime"), toSoap(s.loginTime));
}

} // namespace

void RegisterSystemMethods(KvoServer& server) {
    server.addMethod(Sys, QStringLiteral("GetDBServerDateTime"),
                     [](CallContext& c) { c.setResult(toSoap(QDateTime::currentDateTime())); });
    server.addMethod(Sys, QStringLiteral("Login"), login);
    server.addMethod(Sys, QStringLiteral("Logout"),
                     [](CallContext& c) { c.server().sessions().close(c.text(u"LoginId").trimmed()); });
    server.addMethod(Sys, QStringLiteral("SetLastActiveTime"), [](CallContext& c) {
        const Session& s = c.session();
        c.server().sessions().setLastActive(s.loginId, QDateTime::currentDateTime());
    });
    server.addMethod(Sys, QStringLiteral("IsSa"),
                     [](CallContext& c) { c.setResult(toSoap(SessionEmployee(c.db(), c.session()).isSa)); });
    server.addMethod(Sys, QStringLiteral("IsAssistant"), [](CallContext& c) {
        c.setResult(toSoap(SessionEmployee(c.db(), c.session()).isAssistant));
    });
    server.addMethod(Sys, QStringLiteral("GetCompanyName"),
                     [](CallContext& c) { c.setResult(toSoap(companyFact(c, "CompanyName").toString())); });
    server.addMethod(Sys, QStringLiteral("IsB2BEnabled"), [](CallContext& c) {
        c.setResult(toSoap(companyFact(c, "IsB2BEnabled").toInt() != 0));
    });
    server.addMethod(Sys, QStringLiteral("IsO2OEnabled"), [](CallContext& c) {
        c.setResult(toSoap(companyFact(c, "IsO2OEnabled").toInt() != 0));
    });
    server.addMethod(Sys, QStringLiteral("GetDemoAccount"), [](CallContext& c) {
        const QStringList parts = ServerSetting(c.db(), QStringLiteral("DemoAccount")).split(u'\n');
        if (parts.size() != 3) throw EKvoError(QStringLiteral("没有设置演示账套"));
        c.addOut(QStringLiteral("CompanyCode"), toSoap(parts[0]));
        c.addOut(QStringLiteral("EmployeeName"), toSoap(parts[1]));
        c.addOut(QStringLiteral("Password"), toSoap(parts[2]));
    });

    // Downloads: the catalogue lists the files of the download folder.
    AddQueryMethod(server, Sys, QStringLiteral("GetDownloadFile"),
                   {.source = QStringLiteral("DownloadFile"),
                    .companyScoped = false,
                    .needsLogin = false,
                    .orderBy = QStringLiteral("FileName")});
    server.addMethod(Sys, QStringLiteral("GetDownloadFileBlob"), [](CallContext& c) {
        QFile f(downloadFilePath(c.server(), c.text(u"FileName")));
        if (!f.open(QIODevice::ReadOnly)) throw EKvoError(QStringLiteral("无法读取文件：") + f.fileName());
        QByteArray content = f.readAll();
        if (content.isNull()) content = QByteArray(""); // an empty file is still a file, not "no data"
        c.setResult(toSoap(PackBytes(content)));
    });
    server.addMethod(Sys, QStringLiteral("GetDownloadPath"), [](CallContext& c) {
        c.setResult(toSoap(QStringLiteral("http://") + c.server().serverIp() + QStringLiteral("/download/")));
    });
    // Published versions; empty until a release is published into the settings.
    for (const char* key : {"GetKvoUpdateExeVersion", "GetKvoMainExeVersion"}) {
        const QString setting = QString::fromLatin1(key).mid(3);
        server.addMethod(Sys, QString::fromLatin1(key),
                         [setting](CallContext& c) { c.setResult(toSoap(ServerSetting(c.db(), setting))); });
    }
    RegisterHelpDocMethods(server);
    server.addMethod(Sys, QStringLiteral("GetKvoMainExeUpdateInfo"), [](CallContext& c) {
        c.setResult(
            toSoap(ServerSetting(c.db(), QStringLiteral("KvoMainExeUpdateInfo.") + c.text(u"Version"))));
    });
}

} // namespace kvo::server

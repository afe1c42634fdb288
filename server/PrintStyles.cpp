// Print templates: listed, stamped, read and stored per company; a null document deletes.

#include "server/PrintStyles.h"

#include "platform/base/Errors.h"
#include "server/CompanyData.h"
#include "server/DemoCompany.h"
#include "server/KvoServer.h"
#include "server/Packets.h"
#include "server/TableMethods.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kvo::server {

using soap::toSoap;

namespace {

const QString KModule = u"单据打印样式"_s;
const QString KCategory = u"打印样式"_s;
constexpr qsizetype KMaxTemplateSize = 20 * 1024 * 1024;

// "No such template" is answered with this time stamp; the client treats anything on or before
// it as missing.
QDateTime missingStamp() {
    return QDateTime(QDate(2010, 1, 1), QTime(0, 0));
}

bool isTemplateName(const QString& name) {
    static const QStringList kinds{u"xlt"_s, u"xltx"_s, u"xltm"_s, u"dot"_s, u"dotx"_s, u"dotm"_s};
    return kinds.contains(QFileInfo(name).suffix().toLower());
}

// A template's name as the server stores it: a plain file name (it becomes a file name on every
// client) of one of the template kinds.
QString templateName(const QString& given) {
    const QString name = given.trimmed();
    bool plain = !name.isEmpty() && name.size() <= 100 && !name.startsWith(u'.');
    for (QChar ch : name)
        plain = plain && ch.unicode() >= 0x20 && ch != u'/' && ch != u'\\' && ch != u':' && ch != u'\x7f';
    if (!plain) throw EKvoError(u"文件名不正确："_s + given);
    if (!isTemplateName(name)) throw EKvoError(u"错误的样式文件类型"_s);
    return name;
}

void getAppendTime(CallContext& c) {
    const Session& s = c.session();
    const QVariant t = c.db().scalar(
        u"SELECT AppendTime FROM PrintStyle WHERE CompanyCode = ? AND FileName = ? COLLATE NOCASE"_s,
        {s.companyCode, c.text(u"FileName").trimmed()});
    c.setResult(toSoap(t.isValid() && !t.isNull() ? t.toDateTime() : missingStamp()));
}

void getDoc(CallContext& c) {
    const Session& s = c.session();
    const QString name = c.text(u"FileName").trimmed();
    const QVariant doc =
        c.db().scalar(u"SELECT Doc FROM PrintStyle WHERE CompanyCode = ? AND FileName = ? COLLATE NOCASE"_s,
                      {s.companyCode, name});
    if (!doc.isValid() || doc.isNull()) throw EKvoError(u"样式文件不存在："_s + name);
    c.setResult(toSoap(PackBytes(doc.toByteArray())));
}

void setPrintStyle(CallContext& c) {
    const Session& s = c.session();
    const QByteArray packed = c.bytes(u"Doc");
    if (packed.isNull()) {
        // Deleting is for administrators only, whatever the client asked before.
        RequireAdministrator(c.db(), s);
        c.lockWrites();
        const QString name = c.text(u"FileName").trimmed();
        c.db().exec(u"DELETE FROM PrintStyle WHERE CompanyCode = ? AND FileName = ? COLLATE NOCASE"_s,
                    {s.companyCode, name});
        return;
    }
    RequireErpRight(c.db(), s, KModule, u"CanModify"_s, QString());
    const QString name = templateName(c.text(u"FileName"));
    const StoreLimits& l = c.server().options().limits.stores;
    const QByteArray doc = UnpackBytes(packed, l.printStyleBytes + 1);
    if (doc.size() > l.printStyleBytes)
        throw EKvoError(u"样式文件太大：%1，最多 %2 MB"_s.arg(name).arg(l.printStyleBytes >> 20));
    // Only Office files: an Office Open XML package or a legacy compound file.
    if (!doc.startsWith("PK\x03\x04") && !doc.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        throw EKvoError(u"样式文件“%1”不是 Excel 或 Word 文件"_s.arg(name));
    c.lockWrites(); // unpacked and checked outside the lock
    ServerDb& db = c.db();
    // A name differing only in letter case replaces the stored template and keeps its spelling.
    const QVariant stored =
        db.scalar(u"SELECT FileName FROM PrintStyle WHERE CompanyCode = ? AND FileName = ? COLLATE NOCASE"_s,
                  {s.companyCode, name});
    // The company's library within its bounds, the template it replaces not counted.
    Statement kept(db,
                   u"SELECT COUNT(*), COALESCE(SUM(LENGTH(Doc)), 0) FROM PrintStyle WHERE CompanyCode = ? "
                   "AND FileName <> ? COLLATE NOCASE"_s);
    kept.bindAll({s.companyCode, name});
    kept.next();
    if (kept.integer(0) + 1 > l.printStylesPerCompany ||
        kept.integer(1) + doc.size() > l.printStyleBytesPerCompany)
        throw EKvoError(u"打印样式太多，每个企业最多保存 %1 个、%2 MB"_s.arg(l.printStylesPerCompany)
                            .arg(l.printStyleBytesPerCompany >> 20));
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime stamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (stored.isValid())
        db.exec(
            u"UPDATE PrintStyle SET Doc = ?, AppendTime = ?, ModifyUser = ? WHERE CompanyCode = ? AND FileName = ?"_s,
            {doc, stamp, s.employeeName, s.companyCode, stored});
    else
        db.exec(
            u"INSERT INTO PrintStyle (CompanyCode, FileName, AppendTime, ModifyUser, Doc) VALUES (?, ?, ?, ?, ?)"_s,
            {s.companyCode, name, stamp, s.employeeName, doc});
}

} // namespace

void EnsureDefaultPrintStyles(KvoServer& server) {
    const QString dir = server.downloadDir();
    if (dir.isEmpty()) return;
    // At construction, before any call: the server's own connection.
    ServerDb& db = server.db();
    // Every template file in the download folder is a default template of the catalogue.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
        if (!isTemplateName(fi.fileName()) || fi.fileName().startsWith(u'.')) continue;
        db.exec(u"INSERT INTO DownloadFile (FileName, FileType, Discribe, ModifyTime, Category) VALUES (?, "
                u"?, ?, ?, ?) "
                "ON CONFLICT (FileName) DO UPDATE SET Category = excluded.Category"_s,
                {fi.fileName(), fi.suffix().toLower(), u"默认打印样式：%1"_s.arg(fi.completeBaseName()),
                 fi.lastModified(), KCategory});
    }
}

QStringList PublishDefaultPrintStyles(ServerDb& db, const QString& downloadDir, const QString& companyCode,
                                      const QStringList& skip) {
    QStringList stored;
    if (downloadDir.isEmpty()) return stored;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime stamp(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    for (const QFileInfo& fi : QDir(downloadDir).entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = fi.fileName();
        if (!isTemplateName(name) || name.startsWith(u'.') || skip.contains(name, Qt::CaseInsensitive))
            continue;
        if (db.scalar(u"SELECT 1 FROM PrintStyle WHERE CompanyCode = ? AND FileName = ?"_s,
                      {companyCode, name})
                .isValid())
            continue;
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly) || f.size() > KMaxTemplateSize) continue;
        db.exec(
            u"INSERT INTO PrintStyle (CompanyCode, FileName, AppendTime, ModifyUser, Doc) VALUES (?, ?, ?, ?, ?)"_s,
            {companyCode, name, stamp, u"系统"_s, f.readAll()});
        stored.append(name);
    }
    return stored;
}

void RegisterPrintStyleMethods(KvoServer& server) {
    QuerySpec list;
    list.source = u"PrintStyle"_s;
    list.keyFields = {u"FileName"_s};
    list.selectParam.clear();
    list.orderBy = u"FileName"_s;
    list.hiddenColumns = {u"Doc"_s};
    AddQueryMethod(server, Erp, u"GetPrintStyle"_s, list);
    server.addDeclaredMethod(Erp, u"GetPrintStyleAppendTime"_s, getAppendTime, MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"GetPrintStyleDoc"_s, getDoc, MethodAccess::Read);
    server.addDeclaredMethod(Erp, u"SetPrintStyle"_s, setPrintStyle, MethodAccess::LocksItself);
    EnsureDefaultPrintStyles(server);
    if (server.options().companyPrintStyles) {
        // The demo company starts with the catalogue's templates, as a new company does; each is
        // published once, so a template the company deleted stays deleted.
        ServerDb& db = server.db();
        const QString key = u"PublishedPrintStyles/"_s + demo_company::CompanyCode;
        QStringList done = ServerSetting(db, key).split(u'\n', Qt::SkipEmptyParts);
        const QStringList stored =
            PublishDefaultPrintStyles(db, server.downloadDir(), demo_company::CompanyCode, done);
        // Templates the company had already count as published too.
        for (const QFileInfo& fi : QDir(server.downloadDir()).entryInfoList(QDir::Files, QDir::Name))
            if (isTemplateName(fi.fileName()) && !done.contains(fi.fileName(), Qt::CaseInsensitive))
                done.append(fi.fileName());
        if (!stored.isEmpty() || !done.isEmpty()) SetServerSetting(db, key, done.join(u'\n'));
    }
}

} // namespace kvo::server

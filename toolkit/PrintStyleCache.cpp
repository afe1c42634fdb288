/*
 * Keeps local copies of a company's print templates in step with the ERP service. Fetch asks the
 * server for a template's time stamp, returns the cached file when its modification time is equal,
 * and otherwise passes the name and stamp to Download, which writes the file and gives it that
 * time. The file time is thus the whole cache index. Upload, Delete and SeedDefaultStyles write to
 * the server alone and leave the cache folder as it is.
 */
#include "toolkit/PrintStyleCache.h"

#include "core/DmGlobal.h"
#include "core/Global.h"
#include "core/KvoCommon.h"
#include "core/KvoErpWeb.h"
#include "core/KvoSystemWeb.h"
#include "platform/base/Errors.h"
#include "platform/data/ClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QString KSection = u"PrintStyle"_s;

} // namespace

QString TPrintStyleCache::UploadHint(const QString& Name) {
    return u"（在“进销存”的“基础数据 - 单据打印样式”中上传样式文件“%1”）"_s.arg(Name);
}

QString TPrintStyleCache::CacheFolder() const {
    // The company code is what the user typed at the login: reduced to one plain folder name.
    const QString company = m_dmGlobal.CompanyCode().trimmed();
    // A blank company code becomes "_", so its templates still get a subfolder instead of lying
    // beside the company folders.
    const QString dir = GetConfigFolder() + u"打印样式/"_s +
                        (company.isEmpty() ? u"_"_s : SafeOfficeFileName(company)) + u'/';
    if (!QDir().mkpath(dir)) throw EKvoError(u"无法创建文件夹“%1”"_s.arg(QDir::toNativeSeparators(dir)));
    return dir;
}

QString TPrintStyleCache::CacheFile(const QString& FileName) const {
    return CacheFolder() + SafeOfficeFileName(FileName);
}

QString TPrintStyleCache::ShownStyleName(const QString& StyleFileName) {
    // An empty value counts as no choice; RememberChoice writes one when the default itself was
    // used.
    const QString remembered = ReadConfig(KSection, StyleFileName);
    return remembered.isEmpty() ? StyleFileName : remembered;
}

void TPrintStyleCache::RememberChoice(const QString& StyleFileName, const QString& Shown) {
    WriteConfig(KSection, StyleFileName,
                Shown.compare(StyleFileName, Qt::CaseInsensitive) == 0 ? QString() : Shown);
}

QString TPrintStyleCache::WithKind(const QString& Name, TOfficeTemplateKind Kind) {
    if (Kind == TOfficeTemplateKind::None || OfficeTemplateKind(Name) == Kind) return Name;
    // Only a dot in the last path part starts an extension: for Excel "a.doc" becomes "a.xlt",
    // while "v1.2/a" keeps its dot and becomes "v1.2/a.xlt". A leading dot is part of the name.
    const qsizetype dot = Name.lastIndexOf(u'.');
    const QString base = dot > 0 && !Name.mid(dot).contains(u'/') ? Name.left(dot) : Name;
    return base + (Kind == TOfficeTemplateKind::Excel ? u".xlt"_s : u".dot"_s);
}

QString TPrintStyleCache::Fetch(const QString& Name, bool CanCreateDefault) {
    if (Name.trimmed().isEmpty()) throw EKvoError(u"请先选择一个样式文件"_s);
    IKvoErpWeb* erp = m_dmGlobal.RIOErpWeb();
    // The server is asked before the cache, so a template it reports as missing is refused even
    // while an old copy is still on disk.
    const QDateTime stamp = erp->GetPrintStyleAppendTime(m_dmGlobal.LoginId(), Name);
    if (!stamp.isValid() || stamp <= MissingStamp())
        throw EKvoError(CanCreateDefault ? u"样式文件不存在，请先创建默认样式。"_s
                                         : u"样式文件不存在，请先设置单据打印样式。\n"_s + UploadHint(Name));
    const QString local = CacheFile(Name);
    const QFileInfo cached(local);
    // A copy counts only while it carries the server's time stamp: an upload within the same
    // minute is a new template too.
    if (cached.isFile() && cached.lastModified().toMSecsSinceEpoch() == stamp.toMSecsSinceEpoch())
        return local;
    return Download(Name, stamp);
}

QString TPrintStyleCache::Download(const QString& Name, const QDateTime& Stamp) {
    const QString local = CacheFile(Name);
    const QByteArray doc =
        UnpackVariant(m_dmGlobal.RIOErpWeb()->GetPrintStyleDoc(m_dmGlobal.LoginId(), Name)).toByteArray();
    // QSaveFile replaces the cached copy only at commit, so a failed or short write leaves the
    // previous file intact.
    QSaveFile out(local);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc) != doc.size() || !out.commit())
        throw EKvoError(u"无法保存文件“%1”：%2"_s.arg(QDir::toNativeSeparators(local), out.errorString()));
    // The time is set after the commit because writing would change it again. ReadWrite opens the
    // file without truncating it. If stamping fails, the new file carries another time and the
    // next Fetch downloads it again.
    QFile stamped(local);
    if (!stamped.open(QIODevice::ReadWrite) || !stamped.setFileTime(Stamp, QFileDevice::FileModificationTime))
        throw EKvoError(u"无法设置文件“%1”的时间"_s.arg(QDir::toNativeSeparators(local)));
    return local;
}

void TPrintStyleCache::Upload(const QString& LocalFile, const QString& Name) {
    QFile f(LocalFile);
    if (!f.open(QIODevice::ReadOnly))
        throw EKvoError(u"无法读取文件“%1”：%2"_s.arg(QDir::toNativeSeparators(LocalFile), f.errorString()));
    m_dmGlobal.RIOErpWeb()->SetPrintStyle(m_dmGlobal.LoginId(), Name, PackVariant(QVariant(f.readAll())));
}

void TPrintStyleCache::Delete(const QString& Name) {
    // A null document in place of template bytes is the request to delete.
    m_dmGlobal.RIOErpWeb()->SetPrintStyle(m_dmGlobal.LoginId(), Name, QVariant());
}

QStringList TPrintStyleCache::SeedDefaultStyles(const QStringList& Existing,
                                                const std::function<void()>& Progress) {
    TClientDataSet catalogue;
    catalogue.setData(UnpackVariant(m_dmGlobal.RIOSystemWeb()->GetDownloadFile(u"(Category = '打印样式')"_s))
                          .toByteArray());
    QStringList stored;
    for (catalogue.First(); !catalogue.Eof(); catalogue.Next()) {
        const QString name = catalogue.FieldByName(u"FileName"_s)->AsString();
        bool have = false;
        for (const QString& e : Existing)
            have = have || e.compare(name, Qt::CaseInsensitive) == 0;
        if (!have) {
            // Stored as the catalogue packs it.
            const QVariant blob = m_dmGlobal.RIOSystemWeb()->GetDownloadFileBlob(name);
            m_dmGlobal.RIOErpWeb()->SetPrintStyle(m_dmGlobal.LoginId(), name, blob);
            stored.append(name);
        }
        // Runs for entries that were already present too, so the number of calls equals the number
        // of catalogue rows.
        if (Progress) Progress();
    }
    return stored;
}

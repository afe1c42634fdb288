/*
 * Sorts template files by extension, reduces foreign file names to plain ones and prepares files
 * for the fillers. A template that starts as a ZIP package is used directly; anything else goes
 * through TOfficeConvert::convert. No state is held in memory: the converted copy and its
 * modification time, both on disk, decide whether a later call converts again.
 */
#include "platform/office/OfficeTemplate.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened or has fewer than four bytes counts as not zipped, so
// NativeOfficeTemplate goes on to convert it.
bool isZip(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArrayLiteral("PK\x03\x04");
}

} // namespace

TOfficeTemplateKind OfficeTemplateKind(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"xlt" || ext == u"xltx" || ext == u"xltm") return TOfficeTemplateKind::Excel;
    if (ext == u"dot" || ext == u"dotx" || ext == u"dotm") return TOfficeTemplateKind::Word;
    return TOfficeTemplateKind::None;
}

QString SafeOfficeFileName(const QString& name) {
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'));
    if (cut >= 0) base = base.mid(cut + 1);
    QString clean;
    for (QChar c : std::as_const(base))
        if (c.unicode() >= 0x20 && c != u'\x7f' && c != u':') clean += c;
    // Runs after the control characters are gone, since one of them in front of a dot would
    // otherwise keep that dot from being seen as leading.
    while (!clean.isEmpty() && (clean.front() == u'.' || clean.front().isSpace()))
        clean.remove(0, 1);
    clean = clean.trimmed();
    if (clean.isEmpty()) throw EOfficeError(u"文件名不正确："_s + name);
    return clean;
}

QString NativeOfficeTemplate(const QString& templateFile, TOfficeTemplateKind kind, int timeoutMs) {
    const QFileInfo info(templateFile);
    if (!info.isFile()) throw EOfficeError(u"文件“%1”不存在"_s.arg(QDir::toNativeSeparators(templateFile)));
    // Office Open XML (also under a legacy name) is read as it is.
    if (isZip(templateFile)) return templateFile;
    // Any kind but Excel takes the Word path, None included.
    const bool excel = kind == TOfficeTemplateKind::Excel;
    const QString copy = info.dir().filePath(u'.' + info.fileName() + (excel ? u".xlsx"_s : u".docx"_s));
    const QDateTime stamp = info.lastModified().toUTC();
    const QFileInfo copyInfo(copy);
    // Equality is required, not just a newer copy, so putting back an older template also causes a
    // new conversion.
    if (copyInfo.isFile() && copyInfo.lastModified().toUTC() == stamp) return copy;
    TOfficeConvert::convert(templateFile, copy,
                            excel ? u"xlsx:Calc MS Excel 2007 XML"_s : u"docx:MS Word 2007 XML"_s, timeoutMs,
                            info.fileName());
    QFile f(copy);
    // Gives the copy the template's time, which the check above compares. If this fails, the copy
    // keeps its own time and the next call converts again.
    if (f.open(QIODevice::ReadWrite)) f.setFileTime(stamp, QFileDevice::FileModificationTime);
    return copy;
}

void ConvertOfficeToPdf(const QString& source, const QString& pdfFile, int timeoutMs) {
    TOfficeConvert::convert(source, pdfFile, u"pdf"_s, timeoutMs);
}

/*
 * Opens, edits and saves Excel workbooks as packages of XML parts, and hands other spreadsheet
 * formats to LibreOffice for conversion from or to xlsx. A constructed workbook already holds one
 * empty sheet; loading replaces that state with the documents read from a package. Worksheet parts
 * of a loaded file are parsed when first asked for, so the package reader stays alive with the
 * workbook. Saving regenerates the changed sheets, styles, strings and workbook documents and
 * copies the other parts from the package. Content types, relationships and the workbook's sheet
 * list must agree, so whatever adds or drops a part updates them together.
 */
#include "platform/office/SpreadsheetWorkbook.h"

#include "platform/base/Errors.h"
#include "platform/base/TextCodec.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/XlsxPackage.h"
#include "platform/office/XlsxSharedStrings.h"
#include "platform/office/XlsxXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>

using namespace Qt::StringLiterals;

using xlsx::child;
using xlsx::isNamed;
using xlsx::KRelOfficeDocument;
using xlsx::relsPartOf;
using xlsx::typeIs;

namespace {

// Checked against the size on disk before open() reads the whole file into memory.
constexpr qint64 KMaxWorkbookSize = 512LL * 1024 * 1024;

// The full relationship types written for new parts. When reading, types are tested through typeIs
// with the last segment alone, such as "/worksheet".
const char* const KRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* const KRelStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
const char* const KRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

// The four types the main workbook part can be saved with; saveXlsxData picks one from two
// choices, template or not and macros or not.
const char* const KTypeSheetMain =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char* const KTypeTemplateMain =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char* const KTypeMacroMain = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
const char* const KTypeMacroTemplateMain = "application/vnd.ms-excel.template.macroEnabled.main+xml";
const char* const KTypeWorksheet =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const KTypeStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char* const KTypeSharedStrings =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

// The sequence the schema prescribes for the children of the workbook element. ensureChild gets it
// wherever "sheets" or "calcPr" may have to be created, as a child out of order can make Excel
// report the file as damaged.
const std::initializer_list<const char*> KWorkbookOrder = {"fileVersion",    "fileSharing",
                                                           "workbookPr",     "workbookProtection",
                                                           "bookViews",      "sheets",
                                                           "functionGroups", "externalReferences",
                                                           "definedNames",   "calcPr",
                                                           "oleSize",        "customWorkbookViews",
                                                           "pivotCaches",    "smartTagPr",
                                                           "smartTagTypes",  "webPublishing",
                                                           "fileRecoveryPr", "webPublishObjects",
                                                           "extLst"};

// "xl/workbook.xml" gives "xl", and a part at the package root gives an empty string. Callers test
// for empty before adding a slash, or the part name would begin with one.
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString notSpreadsheet(const QString& name) {
    return u"文件“%1”不是有效的 Excel 表格"_s.arg(name);
}

// How open() treats the content: Zip needs a look at its entries, Ole2 and Markup go straight to
// LibreOffice, and Other goes there if LibreOffice is available and the file is not blank.
enum class Sniff { Zip, Ole2, Markup, Other };

// For plain text saved under a spreadsheet's name: LibreOffice's text filter with the separator of
// its first line and its character set (UTF-8 when the bytes are, else the Chinese code page).
// Empty for binary content, which LibreOffice recognises by itself.
QString textInputFilter(const QByteArray& data) {
    const QByteArray head = data.left(4096);
    if (head.contains('\0')) return QString();
    const QByteArray firstLine = head.left(head.indexOf('\n'));
    // The numbers are the character codes of tab, comma and semicolon. A tab in the first line
    // wins over a comma, and a comma over a semicolon; with none of them the tab stays. A first
    // line "a;b" in a UTF-8 file gives the options "59,34,UTF-8", where 34 is the double quote.
    int separator = 9;
    if (!firstLine.contains('\t')) {
        if (firstLine.contains(','))
            separator = 44;
        else if (firstLine.contains(';'))
            separator = 59;
    }
    // The whole data is tested, not just the head, because the first byte that is not UTF-8 may
    // come late in the file. Plain ASCII counts as UTF-8.
    const bool utf8 = kvo::text::isValidUtf8(data.constData(), size_t(data.size()));
    return u"Text - txt - csv (StarCalc):%1,34,%2"_s.arg(separator).arg(utf8 ? u"UTF-8"_s : u"GBK"_s);
}

// Judges by the leading bytes, so a wrong file extension does not matter. For markup, a UTF-8 byte
// order mark and then blanks are skipped before looking for "<", which is how HTML or XML saved as
// a spreadsheet is noticed.
Sniff sniff(const QByteArray& data) {
    if (data.startsWith("PK\x03\x04")) return Sniff::Zip;
    if (data.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"))) return Sniff::Ole2;
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (i < data.size() && data[i] == '<') return Sniff::Markup;
    return Sniff::Other;
}

} // namespace

// The string table is created before createNew() runs; loadPackage() later swaps in a fresh one.
TSpreadsheetWorkbook::TSpreadsheetWorkbook() : m_sst(std::make_unique<TXlsxSharedStrings>()) {
    createNew();
}

// Defined here, where the includes make the string table and package reader complete types, as the
// unique_ptr members need in order to delete them.
TSpreadsheetWorkbook::~TSpreadsheetWorkbook() = default;

// Builds the smallest package in memory. The documents must be parsed first, since addRelationship
// and setOverride append to their root elements, and addSheet comes last because it needs all of
// them and m_workbookPart. There is no package reader at this point, which saveXlsxData takes as
// the sign of a workbook not read from a file.
void TSpreadsheetWorkbook::createNew() {
    const std::string types = std::string("<Types xmlns=\"") + xlsx::KNsContentTypes +
                              "\"><Default Extension=\"rels\" ContentType=\"application/"
                              "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                              "ContentType=\"application/xml\"/></Types>";
    xlsx::parse(m_typesDoc, types);
    xlsx::parse(m_rootRelsDoc, std::string("<Relationships xmlns=\"") + xlsx::KNsPackageRel +
                                   "\"><Relationship Id=\"rId1\" Type=\"" + KRelOfficeDocument +
                                   "\" Target=\"xl/workbook.xml\"/></Relationships>");
    xlsx::parse(
        m_workbookDoc,
        std::string("<workbook xmlns=\"") + xlsx::KNsMain + "\" xmlns:r=\"" + xlsx::KNsRel +
            "\"><workbookPr/><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets/></workbook>");
    xlsx::parse(m_relsDoc, std::string("<Relationships xmlns=\"") + xlsx::KNsPackageRel + "\"/>");
    m_workbookPart = u"xl/workbook.xml"_s;
    setOverride(u"/xl/workbook.xml"_s, KTypeSheetMain);
    m_stylesPart = u"xl/styles.xml"_s;
    // Relationship targets are relative to the folder of the workbook part, while content type
    // overrides take the full name with a leading slash: "styles.xml" here and "/xl/styles.xml"
    // below are the same part.
    addRelationship(KRelStyles, u"styles.xml"_s);
    setOverride(u"/xl/styles.xml"_s, KTypeStyles);
    m_sstPart = u"xl/sharedStrings.xml"_s;
    addRelationship(KRelSharedStrings, u"sharedStrings.xml"_s);
    setOverride(u"/xl/sharedStrings.xml"_s, KTypeSharedStrings);
    addSheet(u"Sheet1"_s);
}

QString TSpreadsheetWorkbook::damaged(const QString& part) const {
    return u"文件“%1”已损坏，无法读取其中的 %2"_s.arg(m_displayName, part);
}

// The constructor has already made a blank workbook, which loadPackage() overwrites. If loading
// throws, the half-filled object is destroyed here and does not reach the caller.
std::unique_ptr<TSpreadsheetWorkbook> TSpreadsheetWorkbook::fromXlsxData(const QByteArray& data,
                                                                         const QString& displayName) {
    std::unique_ptr<TSpreadsheetWorkbook> book(new TSpreadsheetWorkbook());
    book->loadPackage(data, displayName.isEmpty() ? u"Excel"_s : displayName);
    return book;
}

// Goes from the root relationships to the workbook part, then through that part's relationships to
// sheets, styles and strings. The sheets and part names set by the constructor are cleared first,
// or they would mix with those of the file.
void TSpreadsheetWorkbook::loadPackage(const QByteArray& data, const QString& displayName) {
    m_displayName = displayName;
    m_sheets.clear();
    m_sst = std::make_unique<TXlsxSharedStrings>();
    m_stylesPart.clear();
    m_sstPart.clear();
    m_calcChainPart.clear();
    // Kept as a member because ensureLoaded() reads worksheets from it later and saveXlsxData()
    // copies unchanged parts from it.
    m_package = std::make_unique<TXlsxPackageReader>(data, displayName);
    const TXlsxPackageReader& pkg = *m_package;

    // A missing part returns false and leaves the decision to the caller; a part that is there but
    // does not parse, or has another root element, throws.
    auto readXml = [&](pugi::xml_document& doc, const QString& part, const char* rootName) {
        if (!pkg.contains(part)) return false;
        if (!xlsx::parse(doc, pkg.read(part)) || !isNamed(doc.document_element(), rootName))
            throw EOfficeError(damaged(part));
        return true;
    };
    // Without these two parts the data is some other kind of zip file, so the message says it is
    // not a spreadsheet rather than that it is damaged.
    if (!readXml(m_typesDoc, u"[Content_Types].xml"_s, "Types") ||
        !readXml(m_rootRelsDoc, u"_rels/.rels"_s, "Relationships"))
        throw EOfficeError(notSpreadsheet(displayName));
    m_workbookPart.clear();
    for (pugi::xml_node r = m_rootRelsDoc.document_element().first_child(); r; r = r.next_sibling())
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/officeDocument"))
            m_workbookPart =
                xlsx::resolvePartName(QString(), QString::fromUtf8(r.attribute("Target").value()));
    if (m_workbookPart.isEmpty() || !pkg.contains(m_workbookPart) ||
        !m_workbookPart.endsWith(u".xml", Qt::CaseInsensitive))
        throw EOfficeError(notSpreadsheet(displayName));
    if (!xlsx::parse(m_workbookDoc, pkg.read(m_workbookPart))) throw EOfficeError(damaged(m_workbookPart));
    if (!isNamed(m_workbookDoc.document_element(), "workbook"))
        throw EOfficeError(notSpreadsheet(displayName));
    const QString relsPart = relsPartOf(m_workbookPart);
    // The relationships are required: the sheet list holds just ids, and this part is what turns
    // them into part names.
    if (!readXml(m_relsDoc, relsPart, "Relationships")) throw EOfficeError(damaged(relsPart));

    // Maps relationship ids to worksheet part names, for matching with the sheet list below.
    // External targets are passed over since they name nothing inside the package.
    std::map<std::string, QString> worksheetParts;
    for (pugi::xml_node r = m_relsDoc.document_element().first_child(); r; r = r.next_sibling()) {
        if (!isNamed(r, "Relationship") || std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
            continue;
        const char* type = r.attribute("Type").value();
        const QString part =
            xlsx::resolvePartName(m_workbookPart, QString::fromUtf8(r.attribute("Target").value()));
        if (typeIs(type, "/worksheet"))
            worksheetParts[r.attribute("Id").value()] = part;
        else if (typeIs(type, "/styles"))
            m_stylesPart = part;
        else if (typeIs(type, "/sharedStrings"))
            m_sstPart = part;
        else if (typeIs(type, "/calcChain"))
            m_calcChainPart = part;
    }
    const pugi::xml_node root = m_workbookDoc.document_element();
    const char* d1904 = child(root, "workbookPr").attribute("date1904").value();
    // XML booleans may be written either way, so both "1" and "true" switch on the 1904 date
    // system.
    m_date1904 = !std::strcmp(d1904, "1") || !std::strcmp(d1904, "true");

    // An empty m_stylesPart after this tells saveXlsxData() to create the part and register it. An
    // error is thrown again with the file and part name, which the styles class does not know.
    try {
        if (!m_stylesPart.isEmpty() && pkg.contains(m_stylesPart))
            m_styles.load(pkg.read(m_stylesPart));
        else
            m_stylesPart.clear();
    } catch (const EOfficeError&) {
        throw EOfficeError(damaged(m_stylesPart));
    }
    // Same pattern as for the styles, but a file without this part gets one at saving only if the
    // table then holds strings.
    try {
        if (!m_sstPart.isEmpty() && pkg.contains(m_sstPart))
            m_sst->load(pkg.read(m_sstPart));
        else
            m_sstPart.clear();
    } catch (const EOfficeError&) {
        throw EOfficeError(damaged(m_sstPart));
    }

    // Follows the order of the sheet list, so m_sheets has the tab order with the non-worksheet
    // tabs left out. The part's presence is checked now, its content not before ensureLoaded().
    for (pugi::xml_node s = child(child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!isNamed(s, "sheet")) continue;
        auto it = worksheetParts.find(xlsx::prefixedAttribute(s, "id").value());
        if (it == worksheetParts.end()) continue; // chart and dialog sheets stay in the file as they are
        if (!pkg.contains(it->second)) throw EOfficeError(damaged(it->second));
        SheetEntry e;
        e.name = QString::fromUtf8(s.attribute("name").value());
        e.partName = it->second;
        e.sheet.reset(new TSpreadsheetSheet(this, e.name));
        m_sheets.push_back(std::move(e));
    }
}

// Parses a worksheet at first access. Sheets made by addSheet() are marked loaded from the start
// and so do not look for a package. Strings and styles must be loaded before, as the sheet is read
// against the string table and the number of formats.
void TSpreadsheetWorkbook::ensureLoaded(SheetEntry& e) {
    if (e.loaded) return;
    try {
        e.sheet->load(m_package->read(e.partName), *m_sst, m_styles.count());
    } catch (const EOfficeError&) {
        throw EOfficeError(damaged(e.partName));
    }
    // Set after the load has succeeded, so a sheet that failed is tried again at the next access
    // instead of being handed out half read.
    e.loaded = true;
}

// Checks the file, sniffs its content, and either reads it directly or converts it to xlsx in a
// temporary folder; both ways end in fromXlsxData(). The timeout and the cancel flag matter just
// for the conversion.
std::unique_ptr<TSpreadsheetWorkbook> TSpreadsheetWorkbook::open(const QString& fileName, int timeoutMs,
                                                                 const std::atomic<bool>* cancelled) {
    const QFileInfo info(fileName);
    const QString shown = info.fileName();
    if (!info.exists()) throw EOfficeError(u"文件“%1”不存在"_s.arg(QDir::toNativeSeparators(fileName)));
    if (!info.isFile()) throw EOfficeError(notSpreadsheet(shown));
    if (info.size() > KMaxWorkbookSize) throw EOfficeError(u"文件“%1”太大，无法读取"_s.arg(shown));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EOfficeError(
            u"无法打开文件“%1”：%2"_s.arg(QDir::toNativeSeparators(fileName), f.errorString()));
    const QByteArray data = f.readAll();
    f.close();

    bool viaOffice = false;
    bool unknown = false;
    switch (sniff(data)) {
    case Sniff::Zip: {
        // A zip file may also be a binary workbook or an OpenDocument file. OpenDocument packages
        // carry a "mimetype" entry: a spreadsheet type, templates included through the prefix
        // test, is converted, and any other type, such as a text document, is refused below.
        TXlsxPackageReader pkg(data, shown);
        if (pkg.contains(u"xl/workbook.bin"_s))
            viaOffice = true; // binary workbook (.xlsb)
        else if (pkg.contains(u"mimetype"_s))
            viaOffice =
                pkg.read(u"mimetype"_s).rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0;
        if (!viaOffice && pkg.contains(u"mimetype"_s)) throw EOfficeError(notSpreadsheet(shown));
        break;
    }
    case Sniff::Ole2:
    case Sniff::Markup:
        viaOffice = true;
        break;
    case Sniff::Other:
        // LibreOffice reads more than this reader knows; without it there is nothing to try.
        if (data.trimmed().isEmpty() || !TOfficeConvert::isAvailable())
            throw EOfficeError(notSpreadsheet(shown));
        viaOffice = true;
        unknown = true;
        break;
    }
    std::unique_ptr<TSpreadsheetWorkbook> book;
    if (!viaOffice) {
        book = fromXlsxData(data, shown);
    } else {
        // The folder is deleted when this block ends, so the converted file is read completely
        // into memory before that. `c` is declared later than `tmp` and therefore closes before
        // the folder goes.
        QTemporaryDir tmp;
        if (!tmp.isValid()) throw EOfficeError(u"无法创建临时文件夹：%1"_s.arg(tmp.errorString()));
        const QString converted = tmp.filePath(u"book.xlsx"_s);
        if (unknown) {
            // For content of unknown type a failed conversion means the file was no spreadsheet,
            // so the error is replaced. EAbort passes unchanged, so that callers can tell it from
            // a bad file.
            try {
                TOfficeConvert::convert(fileName, converted, u"xlsx:Calc MS Excel 2007 XML"_s, timeoutMs,
                                        QString(), textInputFilter(data), cancelled);
            } catch (const EAbort&) {
                throw;
            } catch (const EOfficeError&) {
                throw EOfficeError(notSpreadsheet(shown));
            }
        } else {
            TOfficeConvert::convert(fileName, converted, u"xlsx:Calc MS Excel 2007 XML"_s, timeoutMs,
                                    QString(), QString(), cancelled);
        }
        QFile c(converted);
        if (!c.open(QIODevice::ReadOnly)) throw EOfficeError(u"LibreOffice 无法转换文件“%1”"_s.arg(shown));
        book = fromXlsxData(c.readAll(), shown);
    }
    // The path the caller gave, also after a conversion: a workbook opened from "a.xls" keeps that
    // name and not that of the temporary xlsx.
    book->m_fileName = fileName;
    return book;
}

QStringList TSpreadsheetWorkbook::sheetNames() const {
    QStringList names;
    for (const SheetEntry& e : m_sheets)
        names.append(e.name);
    return names;
}

// Takes an index from 0, while the error message counts from 1. May throw for a damaged worksheet,
// since the first access parses it.
TSpreadsheetSheet& TSpreadsheetWorkbook::sheet(int index) {
    if (index < 0 || index >= int(m_sheets.size()))
        throw EOfficeError(u"工作簿“%1”中没有第 %2 个工作表"_s.arg(m_displayName).arg(index + 1));
    ensureLoaded(m_sheets[size_t(index)]);
    return *m_sheets[size_t(index)].sheet;
}

// Ignores case, as addSheet() does when it refuses duplicates. An unknown name gives nullptr, but
// a sheet that is found and cannot be read throws.
TSpreadsheetSheet* TSpreadsheetWorkbook::sheet(const QString& name) {
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, Qt::CaseInsensitive) == 0) return &sheet(int(i));
    return nullptr;
}

// activeTab counts all tabs, m_sheets just the worksheets, so the tab is translated by name. With
// the tabs Chart, Data and activeTab 1, the second tab "Data" is found at index 0 of m_sheets. If
// the active tab is not a worksheet, the first sheet is returned.
int TSpreadsheetWorkbook::activeSheetIndex() const {
    const pugi::xml_node root = m_workbookDoc.document_element();
    const int activeTab = child(child(root, "bookViews"), "workbookView").attribute("activeTab").as_int(0);
    int tab = 0;
    for (pugi::xml_node s = child(child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (!isNamed(s, "sheet")) continue;
        if (tab++ != activeTab) continue;
        const QString name = QString::fromUtf8(s.attribute("name").value());
        for (size_t i = 0; i < m_sheets.size(); ++i)
            if (m_sheets[i].name == name) return int(i);
    }
    return 0;
}

// Finds the prefix already bound to the relationships namespace, whatever it is called, or
// declares one. A prefix is needed in any case, because a default namespace does not apply to
// attributes such as r:id.
QString TSpreadsheetWorkbook::relationshipPrefix() {
    pugi::xml_node root = m_workbookDoc.document_element();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::strncmp(a.name(), "xmlns:", 6) == 0 && std::strcmp(a.value(), xlsx::KNsRel) == 0)
            return QString::fromUtf8(a.name() + 6);
    root.append_attribute("xmlns:kvor") = xlsx::KNsRel;
    return u"kvor"_s;
}

QString TSpreadsheetWorkbook::addRelationship(const char* type, const QString& target) {
    pugi::xml_node root = m_relsDoc.document_element();
    // One above the highest "rId" number in use, so gaps are not refilled: rId1 and rId7 give
    // rId8. Ids of another form are ignored, as they cannot equal the new one.
    int next = 1;
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        const char* id = r.attribute("Id").value();
        if (std::strncmp(id, "rId", 3) == 0) next = std::max(next, std::atoi(id + 3) + 1);
    }
    const QByteArray id = "rId" + QByteArray::number(next);
    pugi::xml_node r = root.append_child((xlsx::prefixOf(root) + "Relationship").c_str());
    r.append_attribute("Id") = id.constData();
    r.append_attribute("Type") = type;
    r.append_attribute("Target") = target.toUtf8().constData();
    return QString::fromLatin1(id);
}

// Replaces the type if the part has an override already, since a part may have one at most.
// `partName` needs its leading slash; names are compared without regard to case, as package part
// names are.
void TSpreadsheetWorkbook::setOverride(const QString& partName, const char* contentType) {
    pugi::xml_node root = m_typesDoc.document_element();
    for (pugi::xml_node o = root.first_child(); o; o = o.next_sibling()) {
        if (isNamed(o, "Override") &&
            QString::fromUtf8(o.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0) {
            o.attribute("ContentType").set_value(contentType);
            return;
        }
    }
    pugi::xml_node o = root.append_child((xlsx::prefixOf(root) + "Override").c_str());
    o.append_attribute("PartName") = partName.toUtf8().constData();
    o.append_attribute("ContentType") = contentType;
}

void TSpreadsheetWorkbook::removeOverride(const QString& partName) {
    pugi::xml_node root = m_typesDoc.document_element();
    for (pugi::xml_node o = root.first_child(); o; o = o.next_sibling())
        if (isNamed(o, "Override") &&
            QString::fromUtf8(o.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) == 0) {
            root.remove_child(o);
            return;
        }
}

// Adds the sheet to all places that must know it: relationships, sheet list, content types and
// m_sheets. The name is checked before the first of these entries is made, so a refused name
// leaves no half-registered sheet.
TSpreadsheetSheet& TSpreadsheetWorkbook::addSheet(const QString& name) {
    const QString n = name.trimmed();
    static const QString forbidden = u"[]:*?/\\"_s;
    bool bad = n.isEmpty() || n.size() > 31 || n.startsWith(u'\'') || n.endsWith(u'\'');
    for (QChar c : n)
        bad = bad || forbidden.contains(c);
    if (bad)
        throw EOfficeError(
            u"工作表名称“%1”无效：不能为空、不能超过 31 个字符、不能含有 [ ] : * ? / \\"_s.arg(name));
    pugi::xml_node root = m_workbookDoc.document_element();
    pugi::xml_node sheets = xlsx::ensureChild(root, "sheets", KWorkbookOrder);
    // Names and ids are collected from the workbook document rather than m_sheets, so chart and
    // dialog sheets count too. The new id is the highest plus one: 1 and 5 give 6.
    int sheetId = 0;
    for (pugi::xml_node s = child(sheets, "sheet"); s; s = s.next_sibling()) {
        if (!isNamed(s, "sheet")) continue;
        if (QString::fromUtf8(s.attribute("name").value()).compare(n, Qt::CaseInsensitive) == 0)
            throw EOfficeError(u"工作表名称“%1”已经存在"_s.arg(n));
        sheetId = std::max(sheetId, s.attribute("sheetId").as_int());
    }
    const QString folder = folderOf(m_workbookPart);
    QString part, target;
    // Tries numbers from the sheet count plus one until a part name is free. With one worksheet
    // loaded and a sheet2.xml also in the package, 2 is taken and sheet3.xml is used. Checking the
    // package matters because a clash would replace an existing part at saving.
    for (int k = int(m_sheets.size()) + 1;; ++k) {
        target = u"worksheets/sheet%1.xml"_s.arg(k);
        part = folder.isEmpty() ? target : folder + u'/' + target;
        bool used = m_package && m_package->contains(part);
        for (const SheetEntry& e : m_sheets)
            used = used || e.partName.compare(part, Qt::CaseInsensitive) == 0;
        if (!used) break;
    }
    const QString relId = addRelationship(KRelWorksheet, target);
    pugi::xml_node s = sheets.append_child((xlsx::prefixOf(root) + "sheet").c_str());
    s.append_attribute("name") = n.toUtf8().constData();
    s.append_attribute("sheetId") = sheetId + 1;
    s.append_attribute((relationshipPrefix() + u":id"_s).toUtf8().constData()) = relId.toUtf8().constData();
    setOverride(u'/' + part, KTypeWorksheet);

    SheetEntry e;
    e.name = n;
    e.partName = part;
    e.sheet.reset(new TSpreadsheetSheet(this, n));
    // The flag is true when no worksheet comes before this one.
    e.sheet->createEmpty(m_sheets.empty());
    e.loaded = true;
    m_sheets.push_back(std::move(e));
    // The sheet object is held through a pointer in its entry, so this reference stays valid when
    // m_sheets grows later.
    return *m_sheets.back().sheet;
}

// Collects the regenerated parts first, then writes the package. Sheets that are copied unchanged
// refer to strings and formats by number, so both tables must keep the numbers of their existing
// entries. The order matters: sheets, then strings, then the workbook, relationships and content
// types, which the earlier steps may still change.
QByteArray TSpreadsheetWorkbook::saveXlsxData(bool asTemplate) {
    m_sst->beginSave();
    std::map<QString, std::string> generated; // by lower-case part name
    std::map<QString, QString> generatedNames;
    // Keys are in lower case so that a regenerated part matches its package entry however that is
    // spelled; the second map keeps the spelling for parts that are new.
    auto put = [&](const QString& part, std::string data) {
        generated[part.toLower()] = std::move(data);
        generatedNames[part.toLower()] = part;
    };
    bool anyChanged = false;
    for (SheetEntry& e : m_sheets) {
        // A sheet that was not loaded or not modified is not generated, so the copy from the
        // package keeps it byte for byte.
        if (e.loaded && e.sheet->m_modified) {
            put(e.partName, e.sheet->save(*m_sst));
            anyChanged = true;
        }
    }
    QString droppedCalcChain;
    if (anyChanged && m_package) {
        // Changed cells make the file's calculation chain wrong; programs rebuild it.
        if (!m_calcChainPart.isEmpty()) {
            droppedCalcChain = m_calcChainPart.toLower();
            pugi::xml_node root = m_relsDoc.document_element();
            for (pugi::xml_node r = root.first_child(); r;) {
                // Fetched before the removal, since a removed node can no longer lead to its
                // sibling.
                pugi::xml_node next = r.next_sibling();
                if (typeIs(r.attribute("Type").value(), "/calcChain")) root.remove_child(r);
                r = next;
            }
            removeOverride(u'/' + m_calcChainPart);
            m_calcChainPart.clear();
        }
        pugi::xml_node calcPr = xlsx::ensureChild(m_workbookDoc.document_element(), "calcPr", KWorkbookOrder);
        // Removed first so that the attribute is there once; a value of 1 asks the program that
        // opens the file to recalculate all formulas.
        calcPr.remove_attribute("fullCalcOnLoad");
        calcPr.append_attribute("fullCalcOnLoad") = 1;
    }
    const QString folder = folderOf(m_workbookPart);
    auto inFolder = [&](const QString& name) { return folder.isEmpty() ? name : folder + u'/' + name; };
    if (m_stylesPart.isEmpty()) {
        m_stylesPart = inFolder(u"styles.xml"_s);
        addRelationship(KRelStyles, u"styles.xml"_s);
        setOverride(u'/' + m_stylesPart, KTypeStyles);
    }
    put(m_stylesPart, m_styles.save());
    // Comes after the sheets because they are saved with access to this table. An existing part is
    // written even if the table is empty, while a new one needs at least one string.
    if (m_sst->count() > 0 || !m_sstPart.isEmpty()) {
        if (m_sstPart.isEmpty()) {
            m_sstPart = inFolder(u"sharedStrings.xml"_s);
            addRelationship(KRelSharedStrings, u"sharedStrings.xml"_s);
            setOverride(u'/' + m_sstPart, KTypeSharedStrings);
        }
        put(m_sstPart, m_sst->save());
    }
    // The main part's type follows what is saved: workbook or template, with or without macros.
    QString mainType;
    // The old type is read before setOverride() replaces it, as it is the record of whether the
    // file has macros. Both macro types contain "macroEnabled", so saving as a template and then
    // as a workbook keeps the distinction.
    for (pugi::xml_node o = m_typesDoc.document_element().first_child(); o; o = o.next_sibling())
        if (isNamed(o, "Override") && QString::fromUtf8(o.attribute("PartName").value())
                                              .compare(u'/' + m_workbookPart, Qt::CaseInsensitive) == 0)
            mainType = QString::fromUtf8(o.attribute("ContentType").value());
    const bool macros = mainType.contains(u"macroEnabled") && !m_macrosRemoved;
    setOverride(u'/' + m_workbookPart, macros ? (asTemplate ? KTypeMacroTemplateMain : KTypeMacroMain)
                                              : (asTemplate ? KTypeTemplateMain : KTypeSheetMain));

    put(m_workbookPart, xlsx::serialize(m_workbookDoc));
    put(relsPartOf(m_workbookPart), xlsx::serialize(m_relsDoc));
    // Serialized after the last setOverride() call, and kept out of `generated` because it is
    // written as the first entry.
    const std::string types = xlsx::serialize(m_typesDoc);

    TXlsxPackageWriter w(m_compressionLevel);
    w.add(u"[Content_Types].xml"_s, types);
    if (m_package) {
        // Existing parts keep their order and spelling. A regenerated part takes the place of the
        // old one and is erased from the map, so what is left after the loop are the new parts.
        // Dropped parts are skipped, though their relationships and overrides must have been
        // removed separately.
        for (const QString& name : m_package->names()) {
            const QString key = name.toLower();
            if (key == u"[content_types].xml" || key == droppedCalcChain || name.isEmpty() ||
                m_droppedParts.contains(key))
                continue;
            auto it = generated.find(key);
            if (it != generated.end()) {
                w.add(name, std::move(it->second));
                generated.erase(it);
            } else {
                w.copy(name, *m_package);
            }
        }
    } else {
        // A loaded package has its own root relationships, which the loop above copies; a new
        // workbook has to write them.
        w.add(u"_rels/.rels"_s, xlsx::serialize(m_rootRelsDoc));
    }
    // New parts: the workbook first, then its parts in name order.
    if (auto it = generated.find(m_workbookPart.toLower()); it != generated.end()) {
        w.add(generatedNames[it->first], std::move(it->second));
        generated.erase(it);
    }
    for (auto& [key, data] : generated)
        w.add(generatedNames[key], std::move(data));
    return w.finish();
}

// Looks at the relationships in memory, so it returns false once removeMacros() has run, before
// anything is saved.
bool TSpreadsheetWorkbook::hasMacros() const {
    for (pugi::xml_node r = m_relsDoc.document_element().first_child(); r; r = r.next_sibling())
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/vbaProject")) return true;
    return false;
}

// Removes the relationship and the override now, and lists the parts for saveXlsxData() to leave
// out; the package itself is not changed. All three are needed, or the saved file would refer to a
// part it lacks or carry one nothing refers to.
void TSpreadsheetWorkbook::removeMacros() {
    pugi::xml_node root = m_relsDoc.document_element();
    for (pugi::xml_node r = root.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/vbaProject")) {
            const QString part =
                xlsx::resolvePartName(m_workbookPart, QString::fromUtf8(r.attribute("Target").value()));
            // In lower case, as saveXlsxData() looks the names up that way.
            m_droppedParts.append(part.toLower());
            m_droppedParts.append(relsPartOf(part).toLower()); // the project's signature
            removeOverride(u'/' + part);
            root.remove_child(r);
        }
        r = next;
    }
    // These companion parts are not found through the workbook's relationships searched above, so
    // they are picked by name from the package.
    if (m_package)
        for (const QString& name : m_package->names())
            if (name.startsWith(u"xl/vbaProjectSignature", Qt::CaseInsensitive) ||
                name.compare(u"xl/vbaData.xml", Qt::CaseInsensitive) == 0) {
                m_droppedParts.append(name.toLower());
                removeOverride(u'/' + name);
            }
    // Makes saveXlsxData() choose a main type without macros although the recorded type still says
    // otherwise.
    m_macrosRemoved = true;
}

// The suffix alone picks the format: the four xlsx kinds are written directly, while xls, xlt and
// ods go through a temporary xlsx and LibreOffice. Any other suffix throws before a file is
// touched.
void TSpreadsheetWorkbook::save(const QString& fileName, int timeoutMs) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QString shown = QDir::toNativeSeparators(fileName);
    auto writeFile = [&](const QString& path, const QByteArray& data) {
        // QSaveFile replaces the target at commit(), so a failed write leaves an existing file
        // intact. Errors name the file the user asked for, also when the temporary one was being
        // written.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            throw EOfficeError(u"无法保存文件“%1”：%2"_s.arg(shown, out.errorString()));
    };
    if (suffix == u"xlsx" || suffix == u"xlsm" || suffix == u"xltx" || suffix == u"xltm") {
        // The template flag comes from the suffix: "xltx" and "xltm" begin with "xlt", "xlsx" and
        // "xlsm" do not.
        writeFile(fileName, saveXlsxData(suffix.startsWith(u"xlt")));
    } else if (suffix == u"xls" || suffix == u"xlt" || suffix == u"ods") {
        const QString filter = suffix == u"xls"   ? u"xls:MS Excel 97"_s
                               : suffix == u"xlt" ? u"xlt:MS Excel 97 Vorlage/Template"_s
                                                  : u"ods:calc8"_s;
        QTemporaryDir tmp;
        if (!tmp.isValid()) throw EOfficeError(u"无法创建临时文件夹：%1"_s.arg(tmp.errorString()));
        // The converted file keeps the name LibreOffice gives it; only its bytes reach fileName.
        const QString staged = tmp.filePath(u"book.xlsx"_s);
        // Staged as a plain workbook even for xlt, since the LibreOffice filter chosen above is
        // what makes the result a template.
        writeFile(staged, saveXlsxData(false));
        TOfficeConvert::convert(staged, fileName, filter, timeoutMs, QFileInfo(fileName).fileName());
    } else {
        throw EOfficeError(u"无法保存文件“%1”：不支持这种文件类型"_s.arg(shown));
    }
    // Reached after a successful save; an exception leaves the former file name in place.
    m_fileName = fileName;
}

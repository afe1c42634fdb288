/*
 * Edits a Word package in memory: the main part, its relationships and the content types are held
 * as XML trees, while other parts stay in the package reader and are copied unchanged on saving. A
 * document starts blank or comes through open, fromData and load, which insists on a body for the
 * editing methods. Text edits flatten a paragraph into a string plus a list of pieces, so
 * character offsets map back to runs. New pictures and dropped macro parts wait in members until
 * saveData merges them with the package; save writes the result to disk.
 */
#include "platform/office/WordDocument.h"

#include "platform/office/OfficeConvert.h"
#include "platform/office/OfficeError.h"
#include "platform/office/OfficeTemplate.h"
#include "platform/office/XlsxPackage.h"
#include "platform/office/XlsxXml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

using xlsx::child;
using xlsx::isNamed;
using xlsx::KRelOfficeDocument;
using xlsx::localName;
using xlsx::relsPartOf;
using xlsx::typeIs;

namespace {

// Checked against the file's size on disk before its content is read into memory.
constexpr qint64 KMaxDocumentSize = 256LL * 1024 * 1024;

const char* const KNsWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const KRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
// The main part's content type tells Word whether it opens a document or a template, with or
// without macros; saveData picks one of these four.
const char* const KTypeDocument =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const char* const KTypeTemplate =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
const char* const KTypeMacroDocument = "application/vnd.ms-word.document.macroEnabled.main+xml";
const char* const KTypeMacroTemplate = "application/vnd.ms-word.template.macroEnabledTemplate.main+xml";

QString notDocument(const QString& name) {
    return u"文件“%1”不是有效的 Word 文档"_s.arg(name);
}

// One piece of a paragraph's shown text: a w:t, or a tab or break standing for one character.
struct Piece {
    pugi::xml_node node;
    // Offsets count QString's UTF-16 units, so a character outside the basic plane takes two.
    int start;
    int length;
    bool isText;
};

// Runs nest only a few levels (hyperlinks, fields, content controls); deeper markup is ignored
// rather than walked, so a hostile file cannot exhaust the stack.
constexpr int KMaxNesting = 32;

// Appends the shown text below parent to text and records where each part of it came from. Callers
// compute offsets from the same walk, so a change in what counts as a character here shifts
// positions for paragraphText, replaceText, runAt and insertRun alike.
void collect(pugi::xml_node parent, std::vector<Piece>& pieces, QString& text, int depth = 0) {
    if (depth > KMaxNesting) return;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const char* local = localName(n.name());
        auto one = [&](QChar c) {
            pieces.push_back({n, int(text.size()), 1, false});
            text += c;
        };
        if (!std::strcmp(local, "t")) {
            // An empty text node is recorded too, with length 0; setCellText relies on that to
            // have a piece its text can go into.
            const QString s = QString::fromUtf8(n.child_value());
            pieces.push_back({n, int(text.size()), int(s.size()), true});
            text += s;
        } else if (!std::strcmp(local, "tab")) {
            one(u'\t');
        } else if (!std::strcmp(local, "br") || !std::strcmp(local, "cr")) {
            one(u'\n');
        } else if (!std::strcmp(local, "noBreakHyphen")) {
            one(u'-');
        } else if (!std::strcmp(local, "p") || !std::strcmp(local, "txbxContent") ||
                   !std::strcmp(local, "rPr") || !std::strcmp(local, "pPr") ||
                   !std::strcmp(local, "instrText") || !std::strcmp(local, "delText") ||
                   !std::strcmp(local, "drawing") || !std::strcmp(local, "pict") ||
                   !std::strcmp(local, "AlternateContent")) {
            // Nested paragraphs are paragraphs of their own; field codes and pictures show no text.
        } else {
            // Runs, hyperlinks and other wrappers add no characters themselves. Skipping pPr above
            // matters here: its tab stops are also elements named tab and would otherwise count as
            // typed tabs.
            collect(n, pieces, text, depth + 1);
        }
    }
}

// Edits cut text at arbitrary places, so a fragment may begin or end with a space; without
// xml:space="preserve" Word drops such spaces.
void setT(pugi::xml_node t, const QString& s) {
    t.text().set(s.toUtf8().constData());
    if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

// Width and height in pixels from a JPEG's frame header; false when there is none.
bool jpegSize(const QByteArray& d, int& w, int& h) {
    if (d.size() < 4 || uchar(d[0]) != 0xFF || uchar(d[1]) != 0xD8) return false;
    qsizetype i = 2;
    // Each header segment is 0xFF, a marker byte and a two-byte big-endian length. The bound
    // covers the furthest byte read below, i + 8.
    while (i + 9 < d.size()) {
        if (uchar(d[i]) != 0xFF) return false;
        const uchar marker = uchar(d[i + 1]);
        const int len = (uchar(d[i + 2]) << 8) | uchar(d[i + 3]);
        // Frame headers use markers C0 to CF, except C4, C8 and CC, which mean other things.
        // Height comes before width: bytes 01 E0 02 80 give h = 480 and w = 640.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            h = (uchar(d[i + 5]) << 8) | uchar(d[i + 6]);
            w = (uchar(d[i + 7]) << 8) | uchar(d[i + 8]);
            return w > 0 && h > 0;
        }
        // The length includes its own two bytes, so a smaller value is malformed. A segment at 2
        // with length 16 is followed by the next marker at 2 + 2 + 16 = 20.
        if (len < 2) return false;
        i += 2 + len;
    }
    return false;
}

} // namespace

TWordDocument::TWordDocument() {
    createNew();
}

TWordDocument::~TWordDocument() = default;

// Builds the smallest set of trees that saveData can write without a package: content types, root
// relationships, an empty relationship list and a body holding just the page setup. The part name
// must agree in the types, the root relationship and m_mainPart.
void TWordDocument::createNew() {
    m_displayName = u"Word"_s;
    m_mainPart = u"word/document.xml"_s;
    xlsx::parse(m_typesDoc, std::string("<Types xmlns=\"") + xlsx::KNsContentTypes +
                                "\"><Default Extension=\"rels\" ContentType=\"application/"
                                "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                                "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                                "ContentType=\"" +
                                KTypeDocument + "\"/></Types>");
    xlsx::parse(m_rootRelsDoc, std::string("<Relationships xmlns=\"") + xlsx::KNsPackageRel +
                                   "\"><Relationship Id=\"rId1\" Type=\"" + KRelOfficeDocument +
                                   "\" Target=\"word/document.xml\"/></Relationships>");
    xlsx::parse(m_relsDoc, std::string("<Relationships xmlns=\"") + xlsx::KNsPackageRel + "\"/>");
    // Page measures are twentieths of a point: 11906 by 16838 is A4, and 1440 is a margin of one
    // inch.
    xlsx::parse(m_doc,
                std::string("<w:document xmlns:w=\"") + KNsWord + "\" xmlns:r=\"" + xlsx::KNsRel +
                    "\"><w:body><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                    "w:right=\"1134\" w:bottom=\"1440\" w:left=\"1134\" w:header=\"851\" "
                    "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
    m_prefix = "w:";
}

// The constructor first makes a blank document, which load then replaces. If load throws, the
// half-filled object is destroyed and the caller gets just the exception.
std::unique_ptr<TWordDocument> TWordDocument::fromData(const QByteArray& data, const QString& displayName) {
    std::unique_ptr<TWordDocument> doc(new TWordDocument());
    doc->load(data, displayName);
    return doc;
}

std::unique_ptr<TWordDocument> TWordDocument::open(const QString& fileName, int timeoutMs) {
    const QFileInfo info(fileName);
    if (!info.isFile()) throw EOfficeError(u"文件“%1”不存在"_s.arg(QDir::toNativeSeparators(fileName)));
    if (info.size() > KMaxDocumentSize) throw EOfficeError(u"文件“%1”太大，无法读取"_s.arg(info.fileName()));
    // The path read from here on may differ from the user's, so the messages keep naming fileName
    // and the document keeps the original file's name.
    const QString native = NativeOfficeTemplate(fileName, TOfficeTemplateKind::Word, timeoutMs);
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        throw EOfficeError(
            u"无法打开文件“%1”：%2"_s.arg(QDir::toNativeSeparators(fileName), f.errorString()));
    return fromData(f.readAll(), info.fileName());
}

// Fills the trees from a package, from the outside in: content types and root relationships, then
// the main part they lead to, then that part's own relationships. After a throw the object is
// partly loaded and must not be used.
void TWordDocument::load(const QByteArray& data, const QString& displayName) {
    m_displayName = displayName;
    try {
        m_package = std::make_unique<TXlsxPackageReader>(data, displayName);
    } catch (const EOfficeError&) {
        // The reader's own message is replaced by one that speaks of a Word document.
        throw EOfficeError(notDocument(displayName));
    }
    const TXlsxPackageReader& pkg = *m_package;
    // Returns false just for an absent part, so the caller decides whether it was required. A part
    // that is present but does not parse, or has another root element, throws as damaged.
    auto readXml = [&](pugi::xml_document& doc, const QString& part, const char* root) {
        if (!pkg.contains(part)) return false;
        if (!xlsx::parse(doc, pkg.read(part)) || !isNamed(doc.document_element(), root))
            throw EOfficeError(u"文件“%1”已损坏，无法读取其中的 %2"_s.arg(displayName, part));
        return true;
    };
    if (!readXml(m_typesDoc, u"[Content_Types].xml"_s, "Types") ||
        !readXml(m_rootRelsDoc, u"_rels/.rels"_s, "Relationships"))
        throw EOfficeError(notDocument(displayName));
    m_mainPart.clear();
    // The main part is found through the root relationships, since a package may keep it under
    // another name than word/document.xml. The base is empty because these targets are relative to
    // the package root.
    for (pugi::xml_node r = m_rootRelsDoc.document_element().first_child(); r; r = r.next_sibling())
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/officeDocument"))
            m_mainPart = xlsx::resolvePartName(QString(), QString::fromUtf8(r.attribute("Target").value()));
    if (m_mainPart.isEmpty() || !readXml(m_doc, m_mainPart, "document"))
        throw EOfficeError(notDocument(displayName));
    // A document that refers to no other part may lack this one. The empty root gives
    // addRelationship something to append to.
    if (!readXml(m_relsDoc, relsPartOf(m_mainPart), "Relationships"))
        xlsx::parse(m_relsDoc, std::string("<Relationships xmlns=\"") + xlsx::KNsPackageRel + "\"/>");
    // New elements must use the prefix this file binds to the Word namespace, which need not be
    // "w:".
    m_prefix = xlsx::prefixOf(m_doc.document_element());
    if (!child(m_doc.document_element(), "body")) throw EOfficeError(notDocument(displayName));
}

pugi::xml_node TWordDocument::body() {
    return child(m_doc.document_element(), "body");
}

// Lists paragraphs in document order, including those in table cells and text boxes. The nodes are
// handles into the tree, so an entry must not be used once its paragraph has been removed.
std::vector<pugi::xml_node> TWordDocument::paragraphs() {
    std::vector<pugi::xml_node> out;
    struct Walker : pugi::xml_tree_walker {
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& n) override {
            if (isNamed(n, "p")) out->push_back(n);
            return true;
        }
    } walker;
    walker.out = &out;
    body().traverse(walker);
    return out;
}

QString TWordDocument::paragraphText(pugi::xml_node paragraph) {
    std::vector<Piece> pieces;
    QString text;
    collect(paragraph, pieces, text);
    return text;
}

// One line per paragraph of the body. Text inside a nested paragraph appears on its own line and
// not in the outer one, because collect stops at nested paragraphs.
QString TWordDocument::text() {
    QStringList lines;
    for (pugi::xml_node p : paragraphs())
        lines.append(paragraphText(p));
    return lines.join(u'\n');
}

// Returns tables, then rows, then cell texts. A nested table gets an entry of its own after the
// table around it, and the outer cell omits its text because only the cell's direct paragraphs are
// read.
QList<QList<QStringList>> TWordDocument::tables() {
    QList<QList<QStringList>> out;
    struct Walker : pugi::xml_tree_walker {
        std::vector<pugi::xml_node> tables;
        bool for_each(pugi::xml_node& n) override {
            if (isNamed(n, "tbl")) tables.push_back(n);
            return true;
        }
    } walker;
    body().traverse(walker);
    for (pugi::xml_node tbl : walker.tables) {
        QList<QStringList> rows;
        // Siblings of a row can be other markup such as table properties, hence the name check on
        // each step.
        for (pugi::xml_node tr = child(tbl, "tr"); tr; tr = tr.next_sibling()) {
            if (!isNamed(tr, "tr")) continue;
            QStringList cells;
            for (pugi::xml_node tc = child(tr, "tc"); tc; tc = tc.next_sibling()) {
                if (!isNamed(tc, "tc")) continue;
                QStringList paras;
                for (pugi::xml_node p = child(tc, "p"); p; p = p.next_sibling())
                    if (isNamed(p, "p")) paras.append(paragraphText(p));
                cells.append(paras.join(u'\n'));
            }
            rows.append(cells);
        }
        out.append(rows);
    }
    return out;
}

// Reduces text to what a paragraph can hold, with line ends unified to \n and tabs kept. For
// example "a\r\nb\vc" followed by character 1 becomes "a\nb\nc".
QString TWordDocument::documentText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\r':
            // A \r\n pair is one line end; without the skip it would give two breaks.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += u'\n';
            break;
        case u'\n':
        case u'\v':
        case u'\f':
        case 0x2028:
        case 0x2029:
            out += u'\n';
            break;
        case u'\t':
            out += u'\t';
            break;
        default:
            // XML 1.0 cannot carry the other control characters, not even as references.
            if (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) out += QChar(c);
        }
    }
    return out;
}

// Replaces length characters from start, even when they span several runs, and returns the run
// that received the new text, or an empty node when no text piece touches start. With runs "Hello
// ", "wor" and "ld", replacing 5 characters at 6 by "Qt" leaves "Hello ", "Qt" and "". Offsets
// behind the edit shift afterwards, so several replacements planned on one text must run from last
// to first.
pugi::xml_node TWordDocument::replaceText(pugi::xml_node paragraph, int start, int length,
                                          const QString& with) {
    std::vector<Piece> pieces;
    QString text;
    collect(paragraph, pieces, text);
    const int end = start + length;
    const QStringList lines = documentText(with).split(u'\n');
    // The new text goes into the run where the replaced text begins (so it keeps that run's
    // format); an insertion at a boundary goes into the run before it.
    int place = -1;
    // First choice is the text piece that holds the character at start: with pieces "ab" and "cd",
    // start 2 picks "cd".
    for (size_t i = 0; i < pieces.size() && place < 0; ++i)
        if (pieces[i].isText && start >= pieces[i].start && start < pieces[i].start + pieces[i].length)
            place = int(i);
    // Otherwise a piece that ends at start will do. This serves appending at the end of the text,
    // a span that begins with a tab or break, and an empty text node.
    for (size_t i = 0; i < pieces.size() && place < 0; ++i)
        if (pieces[i].isText && start >= pieces[i].start && start <= pieces[i].start + pieces[i].length)
            place = int(i);
    pugi::xml_node lastRun;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const int pEnd = p.start + p.length;
        if (int(i) == place) {
            const QString s = QString::fromUtf8(p.node.child_value());
            const QString before = s.left(start - p.start);
            // Here after is the tail of this same piece, present just when the span ends inside
            // it. Replacing 4 characters at 5 in "Dear NAME," by "Li" joins "Dear ", "Li" and ",".
            const QString after = end < pEnd ? s.mid(end - p.start) : QString();
            pugi::xml_node run = p.node.parent();
            pugi::xml_node t = p.node;
            setT(t, before + lines.first() + (lines.size() == 1 ? after : QString()));
            const std::string prefix = xlsx::prefixOf(t);
            // Further lines become break and text pairs inside the same run, so they share its
            // format. The tail moves to the last line: "A\nB" put between x and y gives "xA", a
            // break, "By".
            for (qsizetype k = 1; k < lines.size(); ++k) {
                pugi::xml_node br = run.insert_child_after((prefix + "br").c_str(), t);
                t = run.insert_child_after((prefix + "t").c_str(), br);
                setT(t, lines[k] + (k + 1 == lines.size() ? after : QString()));
            }
            lastRun = run;
            continue;
        }
        // Pieces outside the span stay untouched; with length 0 this skips everything but the
        // chosen place.
        if (pEnd <= start || p.start >= end) continue;
        // The rest of the replaced span is cut out of the pieces it covers.
        if (p.isText) {
            const QString s = QString::fromUtf8(p.node.child_value());
            // Clips the span to this piece: for a span 6 to 11 and a piece 9 to 14, from is 0 and
            // to is 2, so its first two characters go. The run stays even if its text becomes
            // empty.
            const int from = std::max(start, p.start) - p.start, to = std::min(end, pEnd) - p.start;
            setT(p.node, s.left(from) + s.mid(to));
        } else if (p.start >= start && pEnd <= end) {
            p.node.parent().remove_child(p.node);
        }
    }
    return lastRun;
}

// Finds the run that shows the character at position, tabs and breaks included. The end is
// exclusive, so a position at or past the end of the text yields an empty node.
pugi::xml_node TWordDocument::runAt(pugi::xml_node paragraph, int position) {
    std::vector<Piece> pieces;
    QString text;
    collect(paragraph, pieces, text);
    for (const Piece& p : pieces)
        if (position >= p.start && position < p.start + p.length) return p.node.parent();
    return {};
}

// Moves run into the paragraph at a character position, splitting the run there: "abcd" at 2
// becomes "ab", the new run, "cd". The node is moved, not copied, and pugixml moves nodes only
// within one document, so run must already belong to this document's tree.
void TWordDocument::insertRun(pugi::xml_node paragraph, int position, pugi::xml_node run) {
    std::vector<Piece> pieces;
    QString text;
    collect(paragraph, pieces, text);
    for (const Piece& p : pieces) {
        // Both ends count as inside, so at a boundary between two text pieces the earlier one is
        // split, at its end.
        if (!p.isText || position < p.start || position > p.start + p.length) continue;
        pugi::xml_node r = p.node.parent();
        pugi::xml_node container = r.parent();
        const QString s = QString::fromUtf8(p.node.child_value());
        const int at = position - p.start;
        // The run is split at the text node: what follows goes into a copy after the new run.
        pugi::xml_node tail = container.insert_copy_after(r, r);
        // The copy's nodes are different handles, so the text node is located by its index, which
        // is the same in both halves as long as neither has been edited yet.
        int index = 0, tIndex = 0;
        for (pugi::xml_node k = r.first_child(); k; k = k.next_sibling(), ++index)
            if (k == p.node) tIndex = index;
        index = 0;
        // The first half keeps everything up to the text node. The successor is fetched before
        // removal because a removed node has no usable sibling.
        for (pugi::xml_node k = r.first_child(); k;) {
            pugi::xml_node next = k.next_sibling();
            if (index > tIndex) r.remove_child(k);
            k = next;
            ++index;
        }
        index = 0;
        // The second half drops what came before the text node but keeps rPr, so the text after
        // the insertion looks as before. Tabs and breaks behind the text node stay here.
        for (pugi::xml_node k = tail.first_child(); k; ++index) {
            pugi::xml_node next = k.next_sibling();
            if (index < tIndex && !isNamed(k, "rPr")) tail.remove_child(k);
            if (index == tIndex) setT(k, s.mid(at));
            k = next;
        }
        setT(p.node, s.left(at));
        container.insert_move_after(run, r);
        return;
    }
    // No text piece touches the position, as in an empty paragraph: the run goes at the end.
    paragraph.append_move(run);
}

// Replaces a cell's content while keeping the cell's properties and its first paragraph's
// properties, such as width and alignment. Further paragraphs and nested tables are removed. The
// old runs are destroyed before runFormat is copied, so it must not be a node from one of them.
void TWordDocument::setCellText(pugi::xml_node cell, const QString& text, pugi::xml_node runFormat) {
    pugi::xml_node first;
    for (pugi::xml_node n = cell.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (!isNamed(n, "tcPr")) {
            if (!first && isNamed(n, "p"))
                first = n;
            else
                cell.remove_child(n);
        }
        n = next;
    }
    // A table cell must contain a paragraph.
    if (!first) first = cell.append_child(tag("p").c_str());
    for (pugi::xml_node n = first.first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (!isNamed(n, "pPr")) first.remove_child(n);
        n = next;
    }
    pugi::xml_node run = first.append_child(tag("r").c_str());
    // Run properties have to precede the text in a run.
    if (runFormat) run.append_copy(runFormat);
    // The empty text node gives replaceText a piece at offset 0; it then handles line breaks and
    // unusable characters.
    setT(run.append_child(tag("t").c_str()), QString());
    replaceText(first, 0, 0, text);
}

// Stores the JPEG as a new part, links it to the main part and returns a run showing it, appended
// to scratchParent. For insertRun to move that run later, scratchParent must lie in this
// document's tree.
pugi::xml_node TWordDocument::makePictureRun(pugi::xml_node scratchParent, const QByteArray& jpeg,
                                             double maxWidthCm) {
    int w = 0, h = 0;
    if (!jpegSize(jpeg, w, h)) throw EOfficeError(u"图片不是有效的 JPEG 图片"_s);
    // 96 pixels an inch, 914400 units an inch.
    double cx = w * 9525.0, cy = h * 9525.0;
    const double maxCx = maxWidthCm * 360000.0;
    // Wide pictures shrink in proportion and narrow ones are never enlarged. At 1000 by 500 pixels
    // and 16 cm, cx falls from 9525000 to 5760000 and cy from 4762500 to 2880000.
    if (cx > maxCx) {
        cy = cy * maxCx / cx;
        cx = maxCx;
    }
    ++m_pictureCount;
    QString partName;
    // Skips names already in the package, for instance in a file filled and saved earlier, and
    // those of pictures added since. If the package holds image 1, the first picture here becomes
    // image 2.
    for (int k = m_pictureCount;; ++k) {
        partName = u"word/media/kvo_image%1.jpeg"_s.arg(k);
        bool used = m_package && m_package->contains(partName);
        for (const auto& np : m_newParts)
            used = used || np.first == partName;
        if (!used) break;
    }
    m_newParts.emplace_back(partName, jpeg);
    setDefaultType("jpeg", "image/jpeg");
    const QString rid = addRelationship(KRelImage, partName.mid(partName.indexOf(u'/') + 1));
    pugi::xml_node root = m_doc.document_element();
    if (!root.attribute("xmlns:wp"))
        root.append_attribute("xmlns:wp") =
            "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
    // The embed attribute must use a prefix bound to the relationships namespace, so one already
    // declared on the root is reused and "r" is declared otherwise.
    QString rPrefix = u"r"_s;
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::strncmp(a.name(), "xmlns:", 6) == 0 && std::strcmp(a.value(), xlsx::KNsRel) == 0)
            rPrefix = QString::fromUtf8(a.name() + 6);
    if (!root.attribute((u"xmlns:"_s + rPrefix).toUtf8().constData()))
        root.append_attribute("xmlns:r") = xlsx::KNsRel;
    const int id = 9000 + m_pictureCount;
    const QString xml =
        u"<%1r><%1drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"%2\" "
        "cy=\"%3\"/><wp:docPr id=\"%4\" name=\"图片 %4\"/><a:graphic "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr "
        "id=\"%4\" name=\"image%4.jpeg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
        "%5:embed=\"%6\"/>"
        "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
        "cx=\"%2\" cy=\"%3\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></%1drawing></%1r>"_s.arg(QString::fromStdString(m_prefix))
            .arg(qint64(cx))
            .arg(qint64(cy))
            .arg(id)
            .arg(rPrefix, rid);
    pugi::xml_document frag;
    const QByteArray utf8 = xml.toUtf8();
    // Parsed on its own, so the prefixes declared on the document root are not needed here.
    frag.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_fragment);
    // The fragment's nodes die with frag on return, so the run is copied into the document's tree.
    return scratchParent.append_copy(frag.first_child());
}

// Adds a relationship of the main part and returns its id, one above the highest "rId" number in
// use: with rId2 and rId7 the new one is rId8. Ids of another form are ignored, as they cannot
// clash.
QString TWordDocument::addRelationship(const char* type, const QString& target) {
    pugi::xml_node root = m_relsDoc.document_element();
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

// Declares the content type for a file extension unless one is declared already, in whatever
// letter case; a second entry for the same extension would make the package invalid.
void TWordDocument::setDefaultType(const char* extension, const char* contentType) {
    pugi::xml_node root = m_typesDoc.document_element();
    for (pugi::xml_node d = root.first_child(); d; d = d.next_sibling())
        if (isNamed(d, "Default") && QString::fromUtf8(d.attribute("Extension").value())
                                             .compare(QString::fromUtf8(extension), Qt::CaseInsensitive) == 0)
            return;
    pugi::xml_node d = root.prepend_child((xlsx::prefixOf(root) + "Default").c_str());
    d.append_attribute("Extension") = extension;
    d.append_attribute("ContentType") = contentType;
}

bool TWordDocument::hasMacros() const {
    for (pugi::xml_node r = m_relsDoc.document_element().first_child(); r; r = r.next_sibling())
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/vbaProject")) return true;
    return false;
}

// Unlinks the macro project from the main part and notes the parts that saveData must leave out;
// the loaded package itself is not changed. Content type overrides go too, so none names a part
// that is no longer written.
void TWordDocument::removeMacros() {
    pugi::xml_node root = m_relsDoc.document_element();
    pugi::xml_node types = m_typesDoc.document_element();
    auto removeOverride = [&](const QString& part) {
        for (pugi::xml_node o = types.first_child(); o; o = o.next_sibling())
            if (isNamed(o, "Override") && QString::fromUtf8(o.attribute("PartName").value())
                                                  .compare(u'/' + part, Qt::CaseInsensitive) == 0) {
                types.remove_child(o);
                return;
            }
    };
    for (pugi::xml_node r = root.first_child(); r;) {
        pugi::xml_node next = r.next_sibling();
        if (isNamed(r, "Relationship") && typeIs(r.attribute("Type").value(), "/vbaProject")) {
            const QString part =
                xlsx::resolvePartName(m_mainPart, QString::fromUtf8(r.attribute("Target").value()));
            // Names are stored in lower case because saveData looks them up that way.
            m_droppedParts << part.toLower() << relsPartOf(part).toLower();
            removeOverride(part);
            root.remove_child(r);
        }
        r = next;
    }
    // These parts belong to the macro project rather than to the main part's relationships, so
    // they are found by name.
    if (m_package)
        for (const QString& name : m_package->names())
            if (name.startsWith(u"word/vbaData", Qt::CaseInsensitive) ||
                name.startsWith(u"word/vbaProjectSignature", Qt::CaseInsensitive)) {
                m_droppedParts << name.toLower();
                removeOverride(name);
            }
    m_macrosRemoved = true;
}

// Builds the whole package from the trees, the loaded package and the new parts. Pending pictures
// are not cleared, so the document can be edited further and saved again.
QByteArray TWordDocument::saveData(bool asTemplate) {
    const bool macros = hasMacros() && !m_macrosRemoved;
    pugi::xml_node types = m_typesDoc.document_element();
    bool found = false;
    const char* mainType = macros ? (asTemplate ? KTypeMacroTemplate : KTypeMacroDocument)
                                  : (asTemplate ? KTypeTemplate : KTypeDocument);
    // The type is rewritten on each save, because the same document may be saved as a template or
    // lose its macros in between.
    for (pugi::xml_node o = types.first_child(); o; o = o.next_sibling())
        if (isNamed(o, "Override") && QString::fromUtf8(o.attribute("PartName").value())
                                              .compare(u'/' + m_mainPart, Qt::CaseInsensitive) == 0) {
            o.attribute("ContentType").set_value(mainType);
            found = true;
        }
    // A package may type its main part by extension alone; an explicit entry is then needed.
    if (!found) {
        pugi::xml_node o = types.append_child((xlsx::prefixOf(types) + "Override").c_str());
        o.append_attribute("PartName") = (u'/' + m_mainPart).toUtf8().constData();
        o.append_attribute("ContentType") = mainType;
    }
    const QString relsPart = relsPartOf(m_mainPart);
    TXlsxPackageWriter w(6);
    w.add(u"[Content_Types].xml"_s, xlsx::serialize(m_typesDoc));
    bool relsWritten = false;
    if (m_package) {
        for (const QString& name : m_package->names()) {
            const QString key = name.toLower();
            // The content types were written above from the edited tree, so the package's old copy
            // is skipped along with dropped parts.
            if (key == u"[content_types].xml" || name.isEmpty() || m_droppedParts.contains(key)) continue;
            if (key == m_mainPart.toLower())
                w.add(name, xlsx::serialize(m_doc));
            else if (key == relsPart.toLower()) {
                w.add(name, xlsx::serialize(m_relsDoc));
                relsWritten = true;
            } else
                w.copy(name, *m_package);
        }
    } else {
        w.add(u"_rels/.rels"_s, xlsx::serialize(m_rootRelsDoc));
        w.add(m_mainPart, xlsx::serialize(m_doc));
    }
    // Covers a new document, and a loaded one that had no relationships until a picture was added.
    if (!relsWritten && m_relsDoc.document_element().first_child())
        w.add(relsPart, xlsx::serialize(m_relsDoc));
    for (const auto& [name, data] : m_newParts)
        w.add(name, data.toStdString());
    return w.finish();
}

// Chooses the output by the file name's extension; an unknown one throws before anything is
// written. timeoutMs matters for PDF alone.
void TWordDocument::save(const QString& fileName, int timeoutMs) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QString shown = QDir::toNativeSeparators(fileName);
    auto writeFile = [&](const QString& path, const QByteArray& data) {
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
        // write leaves an existing file as it was.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            throw EOfficeError(u"无法保存文件“%1”：%2"_s.arg(shown, out.errorString()));
    };
    if (suffix == u"docx" || suffix == u"docm" || suffix == u"doc") {
        writeFile(fileName, saveData(false));
    } else if (suffix == u"dotx" || suffix == u"dotm" || suffix == u"dot") {
        writeFile(fileName, saveData(true));
    } else if (suffix == u"pdf") {
        QTemporaryDir tmp;
        if (!tmp.isValid()) throw EOfficeError(u"无法创建临时文件夹：%1"_s.arg(tmp.errorString()));
        // The converter reads a file, so the document is staged in a temporary folder that is
        // deleted when this block ends, also after an exception.
        const QString staged = tmp.filePath(u"document.docx"_s);
        writeFile(staged, saveData(false));
        ConvertOfficeToPdf(staged, fileName, timeoutMs);
    } else {
        throw EOfficeError(u"无法保存文件“%1”：不支持这种文件类型"_s.arg(shown));
    }
}

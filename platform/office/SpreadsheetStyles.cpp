/*
 * Keeps a workbook's style sheet as an XML tree and hands out cell format numbers, which are
 * positions in its cellXfs list. Loading parses the tree, fills in missing lists and first
 * entries, then indexes fonts, fills, borders and formats by position and by printed text.
 * Deriving a format copies an existing one into a scratch document, changes the copy and adds it
 * to the tree unless an identical entry is already there. Between loads entries are appended and
 * not removed or reordered, so numbers already stored in cells keep their meaning. The reading
 * side turns a number back into style fields, a format code or a kind of number format, and saving
 * corrects the list counts before writing the tree out.
 */
#include "platform/office/SpreadsheetStyles.h"

#include "platform/office/OfficeError.h"
#include "platform/office/XlsxXml.h"

#include <cstring>
#include <sstream>

using namespace Qt::StringLiterals;

using xlsx::child;
using xlsx::ensureChild;
using xlsx::isNamed;

namespace {

// The fills list starts with two entries because Excel reserves the first two for "none" and
// "gray125"; the first colour fill derived from this sheet therefore gets number 2.
const char* const KDefaultStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"3\"/><charset "
    "val=\"134\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
    "patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The order the file format's schema prescribes for the children of styleSheet. ensureChild gets
// it wherever a list may have to be created, as Excel may reject a sheet whose lists are out of
// order.
const std::initializer_list<const char*> KSheetOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                        "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                        "tableStyles",  "colors",  "extLst"};
// derive() puts the children of a font into this order, which also makes fonts with the same
// properties print alike however they were built.
const std::initializer_list<const char*> KFontOrder = {"b",       "i",      "strike", "condense",  "extend",
                                                       "outline", "shadow", "u",      "vertAlign", "sz",
                                                       "color",   "name",   "family", "charset",   "scheme"};

// Indexed by int(TBorderLine), so the order must follow the enum. Entry 0 is None and null: test
// for None before using a name, and start searches at 1.
const char* const KBorderNames[] = {nullptr, "thin", "medium", "thick", "dashed", "dotted", "double", "hair"};
// Indexed by int(THorizontalAlignment). A missing attribute means "general", so derive() leaves it
// out for that value.
const char* const KHAlignNames[] = {"general", "left",    "center",           "right",
                                    "fill",    "justify", "centerContinuous", "distributed"};
// Indexed by int(TVerticalAlignment); "bottom" comes first as the value a missing attribute stands
// for.
const char* const KVAlignNames[] = {"bottom", "top", "center", "justify", "distributed"};

// Raw output has no indentation, so the text can serve as the key by which equal entries are
// found. Attribute and child order are part of it: entries that differ just in order count as
// different.
QByteArray printNode(const pugi::xml_node& n) {
    std::ostringstream os;
    n.print(os, "", pugi::format_raw);
    return QByteArray::fromStdString(os.str());
}

// The alpha of the colour is dropped and written as FF, e.g. red 255, green 0, blue 128 gives
// "FFFF0080".
std::string argb(const QColor& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "FF%02X%02X%02X", c.red(), c.green(), c.blue());
    return buf;
}

// Reads explicit rgb values; a theme or indexed colour has no rgb attribute and gives nullopt. The
// last six digits count, so "FF1F4E79" is read from offset 2 as 31, 78, 121 and its alpha is
// ignored.
std::optional<QColor> readColor(const pugi::xml_node& n) {
    if (!n) return std::nullopt;
    const char* rgb = n.attribute("rgb").value();
    const size_t len = std::strlen(rgb);
    if (len == 8 || len == 6) {
        bool ok = false;
        const uint v = QByteArray(rgb + (len - 6)).toUInt(&ok, 16);
        if (ok) return QColor(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255));
    }
    return std::nullopt;
}

// An element without val means on: <b/> is on, <b val="0"/> is off, and so is a missing element.
bool flagOn(const pugi::xml_node& n) {
    if (!n) return false;
    const pugi::xml_attribute v = n.attribute("val");
    return !v || (std::strcmp(v.value(), "0") != 0 && std::strcmp(v.value(), "false") != 0);
}

// On is written as the bare element, so an old val="0" must go; for "u" this also turns a double
// underline into a single one. Off removes the element. A new element lands at the end of the
// font, and derive() sorts it into place later.
void setFlag(pugi::xml_node font, const char* local, bool on) {
    pugi::xml_node n = child(font, local);
    if (on && !n)
        font.append_child((xlsx::prefixOf(font) + local).c_str());
    else if (on)
        n.remove_attribute("val");
    else if (n)
        font.remove_child(n);
}

pugi::xml_node ensureValChild(pugi::xml_node parent, const char* local) {
    pugi::xml_node n = child(parent, local);
    if (!n) n = parent.append_child((xlsx::prefixOf(parent) + local).c_str());
    return n;
}

// An existing attribute is changed where it stands, which keeps the attribute order and with it
// the text addUnique() compares.
void setAttr(pugi::xml_node n, const char* name, const char* value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value);
}

void setAttr(pugi::xml_node n, const char* name, int value) {
    setAttr(n, name, std::to_string(value).c_str());
}

} // namespace

// Starting from the default sheet guarantees the first entry that xf() falls back to. load() marks
// the styles as modified, which is taken back here because nothing has been changed yet.
TSpreadsheetStyles::TSpreadsheetStyles() {
    load(KDefaultStyles);
    m_modified = false;
}

// Throws EOfficeError when the text does not parse or its root is not styleSheet. Format numbers
// obtained before a load refer to the previous sheet.
void TSpreadsheetStyles::load(const std::string& xml) {
    if (!xlsx::parse(m_doc, xml) || !isNamed(m_doc.document_element(), "styleSheet"))
        throw EOfficeError(u"样式部分格式错误"_s);
    m_numFmts.clear();
    // Both caches are keyed by format number and would give answers about the previous sheet.
    m_deriveCache.clear();
    m_kindCache.clear();
    pugi::xml_node root = m_doc.document_element();
    m_fontsNode = ensureChild(root, "fonts", KSheetOrder);
    m_fillsNode = ensureChild(root, "fills", KSheetOrder);
    m_bordersNode = ensureChild(root, "borders", KSheetOrder);
    m_xfsNode = ensureChild(root, "cellXfs", KSheetOrder);
    // The custom number formats are optional, so the list is not created here; numFmtIdFor() does
    // that when it first needs one.
    if (pugi::xml_node fmts = child(root, "numFmts"))
        for (pugi::xml_node f = fmts.first_child(); f; f = f.next_sibling())
            if (isNamed(f, "numFmt"))
                m_numFmts.insert(f.attribute("numFmtId").as_int(-1),
                                 QString::fromUtf8(f.attribute("formatCode").value()));
    // Every list needs its first entry: cells without a format use them.
    const std::string p = xlsx::prefixOf(root);
    if (!child(m_fontsNode, "font"))
        m_fontsNode.append_child((p + "font").c_str())
            .append_child((p + "sz").c_str())
            .append_attribute("val") = 11;
    if (!child(m_fillsNode, "fill"))
        m_fillsNode.append_child((p + "fill").c_str())
            .append_child((p + "patternFill").c_str())
            .append_attribute("patternType") = "none";
    if (!child(m_bordersNode, "border")) m_bordersNode.append_child((p + "border").c_str());
    // A format of zeros points at the first font, fill and border, which the lines above have made
    // sure exist.
    if (!child(m_xfsNode, "xf")) {
        pugi::xml_node x = m_xfsNode.append_child((p + "xf").c_str());
        for (const char* a : {"numFmtId", "fontId", "fillId", "borderId"})
            x.append_attribute(a) = 0;
    }
    // Must come after the missing entries are added, or the vectors and keys would lack them.
    index();
    m_modified = true;
}

// Positions count just the elements with the expected name, so comments or foreign elements in a
// list do not shift the numbers.
void TSpreadsheetStyles::index() {
    auto collect = [](pugi::xml_node list, const char* local, std::vector<pugi::xml_node>& nodes,
                      QHash<QByteArray, int>& seen) {
        nodes.clear();
        seen.clear();
        for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling())
            if (isNamed(n, local)) {
                // Of identical entries the last position wins: for fonts A, B, A the text of A
                // maps to 2. Position 0 still stays in the vector, because formats in the file may
                // refer to it.
                seen.insert(printNode(n), int(nodes.size()));
                nodes.push_back(n);
            }
    };
    collect(m_fontsNode, "font", m_fonts, m_fontSeen);
    collect(m_fillsNode, "fill", m_fills, m_fillSeen);
    collect(m_bordersNode, "border", m_borders, m_borderSeen);
    collect(m_xfsNode, "xf", m_xfs, m_xfSeen);
}

// Although const, this writes the count attributes into the document through the node handles.
std::string TSpreadsheetStyles::save() const {
    // Counts must match the lists for Excel.
    auto fix = [](pugi::xml_node list, size_t n) {
        if (list) setAttr(list, "count", int(n));
    };
    fix(m_fontsNode, m_fonts.size());
    fix(m_fillsNode, m_fills.size());
    fix(m_bordersNode, m_borders.size());
    fix(m_xfsNode, m_xfs.size());
    // Number formats have no node vector, so their count is taken from the children themselves.
    if (pugi::xml_node fmts = child(m_doc.document_element(), "numFmts"))
        fix(fmts, size_t(std::distance(fmts.children().begin(), fmts.children().end())));
    return xlsx::serialize(m_doc);
}

// A number outside the list gives the first format: with 12 formats, 50 and -1 both give format 0.
// This relies on load() never leaving the list empty.
pugi::xml_node TSpreadsheetStyles::xf(int index) const {
    if (index < 0 || index >= int(m_xfs.size())) return m_xfs.front();
    return m_xfs[size_t(index)];
}

// Returns the position of an entry printing the same as the candidate, or appends a copy: with two
// fills in the list, a new one gets number 2.
int TSpreadsheetStyles::addUnique(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                                  QHash<QByteArray, int>& seen, pugi::xml_node candidate) {
    const QByteArray key = printNode(candidate);
    if (auto it = seen.constFind(key); it != seen.constEnd()) return it.value();
    // The candidate lives in the scratch document, which the next derive() resets, so the handle
    // kept must be that of the copy.
    pugi::xml_node added = list.append_copy(candidate);
    nodes.push_back(added);
    seen.insert(key, int(nodes.size() - 1));
    m_modified = true;
    return int(nodes.size() - 1);
}

// Looks for an existing id first: 0 for General or an empty code, then the file's own formats,
// then the built-in ones. A new entry is the last resort.
int TSpreadsheetStyles::numFmtIdFor(const QString& code) {
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0) return 0;
    for (auto it = m_numFmts.cbegin(); it != m_numFmts.cend(); ++it)
        if (it.value() == code) return it.key();
    const int builtin = TSpreadsheetNumberFormat::builtinId(code);
    if (builtin >= 0) return builtin;
    // Ids below 164 are reserved for built-in formats. With 164 and 170 taken the new id is 171;
    // with no custom formats it is 164.
    int id = 164;
    for (auto it = m_numFmts.cbegin(); it != m_numFmts.cend(); ++it)
        id = std::max(id, it.key() + 1);
    pugi::xml_node root = m_doc.document_element();
    pugi::xml_node fmts = ensureChild(root, "numFmts", KSheetOrder);
    pugi::xml_node f = fmts.append_child((xlsx::prefixOf(root) + "numFmt").c_str());
    f.append_attribute("numFmtId") = id;
    f.append_attribute("formatCode") = code.toUtf8().constData();
    m_numFmts.insert(id, code);
    m_modified = true;
    return id;
}

// Fields set in the change replace those of the base format, unset ones keep what the base has.
// The base and the entries it points to are left untouched, since other cells may use them.
int TSpreadsheetStyles::derive(int base, const TSpreadsheetStyle& c) {
    if (base < 0 || base >= int(m_xfs.size())) base = 0;
    // Derivations repeat a lot (one per exported cell); remember them.
    QString key = QString::number(base);
    // The separator is added for unset fields too, which gives each field a fixed place: bold
    // alone on base 3 starts "3|||1|", italic alone "3||||1|".
    auto opt = [&key](const auto& o, auto fn) {
        key += u'|';
        if (o) key += fn(*o);
    };
    auto str = [](const QString& s) { return s; };
    auto num = [](double d) { return QString::number(d); };
    auto flag = [](bool b) { return b ? u"1"_s : u"0"_s; };
    // An invalid colour means "no colour". It needs its own word because QColor::name() would give
    // "#000000" for it, the same as black.
    auto color = [](const QColor& col) { return col.isValid() ? col.name() : u"none"_s; };
    auto en = [](auto e) { return QString::number(int(e)); };
    opt(c.fontName, str);
    opt(c.fontSize, num);
    opt(c.bold, flag);
    opt(c.italic, flag);
    opt(c.underline, flag);
    opt(c.fontColor, color);
    opt(c.fillColor, color);
    opt(c.border, en);
    opt(c.bottomBorder, en);
    opt(c.numberFormat, str);
    opt(c.horizontalAlignment, en);
    opt(c.verticalAlignment, en);
    opt(c.wrapText, flag);
    if (auto it = m_deriveCache.constFind(key); it != m_deriveCache.constEnd()) return it.value();

    // Handles into the scratch document from an earlier call end here; the entries in m_fonts and
    // the other vectors belong to m_doc and stay valid.
    m_scratch.reset();
    pugi::xml_node x = m_scratch.append_copy(xf(base));
    const std::string p = xlsx::prefixOf(m_doc.document_element());

    if (c.fontName || c.fontSize || c.bold || c.italic || c.underline || c.fontColor) {
        const int fontId = x.attribute("fontId").as_int(0);
        pugi::xml_node font =
            m_scratch.append_copy(m_fonts[size_t(fontId >= 0 && fontId < int(m_fonts.size()) ? fontId : 0)]);
        if (c.bold) setFlag(font, "b", *c.bold);
        if (c.italic) setFlag(font, "i", *c.italic);
        if (c.underline) setFlag(font, "u", *c.underline);
        if (c.fontSize)
            setAttr(ensureValChild(font, "sz"), "val", QString::number(*c.fontSize).toUtf8().constData());
        // The whole element is replaced so that a theme, index or tint of the old colour does not
        // remain beside the new rgb. An invalid colour leaves no element, which means the
        // automatic colour.
        if (c.fontColor) {
            pugi::xml_node col = child(font, "color");
            if (col) font.remove_child(col);
            if (c.fontColor->isValid())
                ensureValChild(font, "color").append_attribute("rgb") = argb(*c.fontColor).c_str();
        }
        if (c.fontName) setAttr(ensureValChild(font, "name"), "val", c.fontName->toUtf8().constData());
        // Moving each known child to the end in list order sorts them: sz, name, b becomes b, sz,
        // name. Children not in the list end up in front. This has to precede addUnique(), which
        // compares the printed text.
        for (const char* o : KFontOrder)
            if (pugi::xml_node n = child(font, o)) font.append_move(n);
        setAttr(x, "fontId", addUnique(m_fontsNode, m_fonts, m_fontSeen, font));
        setAttr(x, "applyFont", 1);
    }
    // Built from scratch, so no pattern of the base fill survives. In a solid fill fgColor is the
    // colour the cell shows, and style() reads that one back.
    if (c.fillColor) {
        pugi::xml_node fill = m_scratch.append_child((p + "fill").c_str());
        pugi::xml_node pf = fill.append_child((p + "patternFill").c_str());
        if (c.fillColor->isValid()) {
            pf.append_attribute("patternType") = "solid";
            pf.append_child((p + "fgColor").c_str()).append_attribute("rgb") = argb(*c.fillColor).c_str();
            pf.append_child((p + "bgColor").c_str()).append_attribute("indexed") = 64;
        } else {
            pf.append_attribute("patternType") = "none";
        }
        setAttr(x, "fillId", addUnique(m_fillsNode, m_fills, m_fillSeen, fill));
        setAttr(x, "applyFill", 1);
    }
    // Replaces all four edges and drops a diagonal line of the base. None leaves the edges as
    // empty elements; the name table has no text for it.
    if (c.border) {
        pugi::xml_node b = m_scratch.append_child((p + "border").c_str());
        for (const char* edge : {"left", "right", "top", "bottom"}) {
            pugi::xml_node e = b.append_child((p + edge).c_str());
            if (*c.border != TBorderLine::None) {
                e.append_attribute("style") = KBorderNames[int(*c.border)];
                e.append_child((p + "color").c_str()).append_attribute("indexed") = 64;
            }
        }
        b.append_child((p + "diagonal").c_str());
        setAttr(x, "borderId", addUnique(m_bordersNode, m_borders, m_borderSeen, b));
        setAttr(x, "applyBorder", 1);
    }
    // Must follow the block above, because it starts from the borderId that block may just have
    // set: Thin with a Medium bottom gives a thin box with a medium lower edge. The plain thin box
    // remains in the list as an entry of its own.
    if (c.bottomBorder) {
        const int borderId = x.attribute("borderId").as_int(0);
        pugi::xml_node b = m_scratch.append_copy(
            m_borders[size_t(borderId >= 0 && borderId < int(m_borders.size()) ? borderId : 0)]);
        pugi::xml_node old = child(b, "bottom");
        // The old edge marks the place for the new one and is therefore removed afterwards.
        // Without it the new edge goes before the diagonal; if that is missing too, the insertion
        // yields a null node and the edge is appended.
        pugi::xml_node e = old ? b.insert_child_before((p + "bottom").c_str(), old)
                               : b.insert_child_before((p + "bottom").c_str(), child(b, "diagonal"));
        if (!e) e = b.append_child((p + "bottom").c_str());
        if (old) b.remove_child(old);
        if (*c.bottomBorder != TBorderLine::None) {
            e.append_attribute("style") = KBorderNames[int(*c.bottomBorder)];
            e.append_child((p + "color").c_str()).append_attribute("indexed") = 64;
        }
        setAttr(x, "borderId", addUnique(m_bordersNode, m_borders, m_borderSeen, b));
        setAttr(x, "applyBorder", 1);
    }
    if (c.numberFormat) {
        setAttr(x, "numFmtId", numFmtIdFor(*c.numberFormat));
        setAttr(x, "applyNumberFormat", 1);
    }
    if (c.horizontalAlignment || c.verticalAlignment || c.wrapText) {
        pugi::xml_node a = child(x, "alignment");
        // The schema wants alignment before the other children of a format, such as protection,
        // hence prepend.
        if (!a) a = x.prepend_child((p + "alignment").c_str());
        if (c.horizontalAlignment) {
            // The default is expressed by leaving the attribute out, so setting General, Bottom or
            // no wrapping just removes it.
            a.remove_attribute("horizontal");
            if (*c.horizontalAlignment != THorizontalAlignment::General)
                a.append_attribute("horizontal") = KHAlignNames[int(*c.horizontalAlignment)];
        }
        if (c.verticalAlignment) {
            a.remove_attribute("vertical");
            if (*c.verticalAlignment != TVerticalAlignment::Bottom)
                a.append_attribute("vertical") = KVAlignNames[int(*c.verticalAlignment)];
        }
        if (c.wrapText) {
            a.remove_attribute("wrapText");
            if (*c.wrapText) a.append_attribute("wrapText") = 1;
        }
        setAttr(x, "applyAlignment", 1);
    }
    // Links the format to the first cell style when the base named none, as with the format load()
    // adds itself.
    if (!x.attribute("xfId")) x.append_attribute("xfId") = 0;
    const int result = addUnique(m_xfsNode, m_xfs, m_xfSeen, x);
    m_deriveCache.insert(key, result);
    return result;
}

// Fields of a font that are missing from the file stay unset, whereas fill, borders and alignment
// get a definite value. An invalid fillColor stands for no solid fill, or for one whose colour is
// not given as rgb.
TSpreadsheetStyle TSpreadsheetStyles::style(int index) const {
    TSpreadsheetStyle s;
    const pugi::xml_node x = xf(index);
    const int fontId = x.attribute("fontId").as_int(0);
    if (fontId >= 0 && fontId < int(m_fonts.size())) {
        const pugi::xml_node f = m_fonts[size_t(fontId)];
        s.bold = flagOn(child(f, "b"));
        s.italic = flagOn(child(f, "i"));
        // Underlining is not a plain flag: <u/> and val="double" both count as underlined, just
        // "none" does not.
        s.underline = bool(child(f, "u")) && std::strcmp(child(f, "u").attribute("val").value(), "none") != 0;
        if (pugi::xml_node sz = child(f, "sz")) s.fontSize = sz.attribute("val").as_double();
        if (pugi::xml_node n = child(f, "name")) s.fontName = QString::fromUtf8(n.attribute("val").value());
        s.fontColor = readColor(child(f, "color"));
    }
    const int fillId = x.attribute("fillId").as_int(0);
    s.fillColor = QColor();
    if (fillId >= 0 && fillId < int(m_fills.size())) {
        const pugi::xml_node pf = child(m_fills[size_t(fillId)], "patternFill");
        if (std::strcmp(pf.attribute("patternType").value(), "solid") == 0)
            if (auto col = readColor(child(pf, "fgColor"))) s.fillColor = *col;
    }
    const int borderId = x.attribute("borderId").as_int(0);
    s.border = TBorderLine::None;
    s.bottomBorder = TBorderLine::None;
    if (borderId >= 0 && borderId < int(m_borders.size())) {
        // The left edge stands for the whole box, so a cell with a left line alone reports a
        // border too. Line styles not in KBorderNames are reported as None.
        const char* style = child(m_borders[size_t(borderId)], "left").attribute("style").value();
        const char* bottom = child(m_borders[size_t(borderId)], "bottom").attribute("style").value();
        for (int i = 1; i < int(std::size(KBorderNames)); ++i) {
            if (std::strcmp(style, KBorderNames[i]) == 0) s.border = TBorderLine(i);
            if (std::strcmp(bottom, KBorderNames[i]) == 0) s.bottomBorder = TBorderLine(i);
        }
    }
    s.numberFormat = numberFormat(index);
    const pugi::xml_node a = child(x, "alignment");
    s.horizontalAlignment = THorizontalAlignment::General;
    for (int i = 0; i < int(std::size(KHAlignNames)); ++i)
        if (std::strcmp(a.attribute("horizontal").value(), KHAlignNames[i]) == 0)
            s.horizontalAlignment = THorizontalAlignment(i);
    s.verticalAlignment = TVerticalAlignment::Bottom;
    for (int i = 0; i < int(std::size(KVAlignNames)); ++i)
        if (std::strcmp(a.attribute("vertical").value(), KVAlignNames[i]) == 0)
            s.verticalAlignment = TVerticalAlignment(i);
    s.wrapText = a.attribute("wrapText").as_bool(false);
    return s;
}

// A format defined in the file takes precedence over a built-in one with the same id. An id known
// to neither reads as General.
QString TSpreadsheetStyles::numberFormat(int index) const {
    const int id = xf(index).attribute("numFmtId").as_int(0);
    if (auto it = m_numFmts.constFind(id); it != m_numFmts.constEnd()) return it.value();
    const QString code = TSpreadsheetNumberFormat::builtinCode(id);
    return code.isEmpty() ? u"General"_s : code;
}

// Classifies each format once. A cache entry of 0 means not yet classified, so kinds are stored
// plus one: kind 2 is kept as 3.
TNumberFormatKind TSpreadsheetStyles::numberFormatKind(int index) const {
    if (index < 0 || index >= int(m_xfs.size())) index = 0;
    // derive() may have appended formats since the last call; growing keeps the earlier results
    // and sets the new entries to 0. The reference below must be taken after this, as resizing can
    // move the storage.
    if (m_kindCache.size() < m_xfs.size()) m_kindCache.resize(m_xfs.size(), 0);
    int& k = m_kindCache[size_t(index)];
    if (k == 0) k = int(TSpreadsheetNumberFormat::classify(numberFormat(index))) + 1;
    return TNumberFormatKind(k - 1);
}

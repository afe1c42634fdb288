/*
 * Keeps a worksheet in two halves: the cells in m_rows, ordered by row and by column within a row,
 * and the rest of the part as an XML tree in m_doc. load moves the cells out of the tree, and save
 * writes them back where the emptied sheetData stands. Values are written through touch, which
 * creates the cell and marks the sheet modified. Widths, merges, panes and page setup are edited
 * in the tree. Inserting or copying rows first expands shared formulas, then rewrites references
 * with TransformSpreadsheetReferences.
 */
#include "platform/office/SpreadsheetSheet.h"

#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetReferences.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "platform/office/XlsxSharedStrings.h"
#include "platform/office/XlsxXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

using xlsx::child;
using xlsx::ensureChild;
using xlsx::isNamed;

namespace {

// The order in which the worksheet schema wants its children. ensureChild gets this list when an
// element such as cols or mergeCells may have to be added; spreadsheet programs can refuse a part
// whose children stand in another order.
const std::initializer_list<const char*> KWorksheetOrder = {"sheetPr",
                                                            "dimension",
                                                            "sheetViews",
                                                            "sheetFormatPr",
                                                            "cols",
                                                            "sheetData",
                                                            "sheetCalcPr",
                                                            "sheetProtection",
                                                            "protectedRanges",
                                                            "scenarios",
                                                            "autoFilter",
                                                            "sortState",
                                                            "dataConsolidate",
                                                            "customSheetViews",
                                                            "mergeCells",
                                                            "phoneticPr",
                                                            "conditionalFormatting",
                                                            "dataValidations",
                                                            "hyperlinks",
                                                            "printOptions",
                                                            "pageMargins",
                                                            "pageSetup",
                                                            "headerFooter",
                                                            "rowBreaks",
                                                            "colBreaks",
                                                            "customProperties",
                                                            "cellWatches",
                                                            "ignoredErrors",
                                                            "smartTags",
                                                            "drawing",
                                                            "legacyDrawing",
                                                            "legacyDrawingHF",
                                                            "picture",
                                                            "oleObjects",
                                                            "controls",
                                                            "webPublishItems",
                                                            "tableParts",
                                                            "extLst"};

// These are spreadsheet format codes, where mm means months after yyyy and minutes after hh. The
// Qt patterns further down write months as MM, so the two kinds of pattern cannot be exchanged.
const QString KDateFormat = u"yyyy-mm-dd"_s;
const QString KDateTimeFormat = u"yyyy-mm-dd hh:mm:ss"_s;
const QString KTimeFormat = u"hh:mm:ss"_s;

// The names are built once, on the first call, so save only looks them up for its cells. Entry 0
// is an unused empty string that keeps index and column number equal. The index is not checked:
// column must lie in 1..KSpreadsheetMaxColumns.
const std::string& columnLetters(int column) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v(size_t(KSpreadsheetMaxColumns) + 1);
        for (int c = 1; c <= KSpreadsheetMaxColumns; ++c)
            v[size_t(c)] = SpreadsheetColumnName(c).toStdString();
        return v;
    }();
    return names[size_t(column)];
}

// "AB12" -> column 28, row 12 (row 0 when the reference has no digits).
bool parseRef(const char* s, int& row, int& column) {
    int col = 0, r = 0;
    const char* p = s;
    while (*p == '$')
        ++p;
    const char* letters = p;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        // Base 26 without a zero digit, with A as 1; the OR with 0x20 folds upper case to lower.
        // "AB" gives 1, then 1 * 26 + 2 = 28.
        col = col * 26 + ((*p | 0x20) - 'a' + 1);
        // A fourth letter is refused here and an eighth digit below, so neither number can
        // overflow an int.
        if (p - letters >= 3) return false;
        ++p;
    }
    if (*p == '$') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + (*p - '0');
        if (p - digits >= 7) return false;
        ++p;
    }
    // The whole string must be used up, so "A1:B2" and "A1x" fail. The outputs are set only on
    // success.
    if (*p != 0 || col < 1 || col > KSpreadsheetMaxColumns || r > KSpreadsheetMaxRows) return false;
    row = r;
    column = col;
    return true;
}

// from_chars reads a decimal point whatever the locale, but accepts neither blanks nor a leading
// plus, so these are stripped first. What remains must be a finite number to its last character:
// "12 kg", "inf" and an empty text fail.
bool parseDouble(const char* s, double& out) {
    while (*s == ' ')
        ++s;
    if (*s == '+') ++s;
    const char* end = s + std::strlen(s);
    while (end > s && end[-1] == ' ')
        --end;
    if (s == end) return false;
    auto r = std::from_chars(s, end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// Drops this cell's hold on the formula. Copies of the cell may share the same object, which is
// why formulas are replaced and not edited in place.
void clearFormula(TSpreadsheetCell& c) {
    c.formula.reset();
}

// A cell stored as ISO 8601 text (t="d"): a date, a date and time, or a time of day alone. A
// moment before the date system's first day has no serial: it stays its text, as the sheet shows.
void readIsoDateCell(const QString& text, bool date1904, TSpreadsheetCell& cell) {
    if (text.isEmpty()) return;
    // A moment with fractions of a second is tried first, then one without, then a date alone,
    // which counts as midnight.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        if (const QDate d = QDate::fromString(text, Qt::ISODate); d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid()) {
        const double serial = TSpreadsheetNumberFormat::dateTimeToSerial(dt, date1904);
        if (!std::isnan(serial)) {
            cell.type = TSpreadsheetCellType::Number;
            cell.number = serial;
            return;
        }
        // In a 1904 workbook "1903-05-01" ends here and is kept as that text. The time is added
        // only when it is not midnight.
        cell.type = TSpreadsheetCellType::Text;
        cell.text = dt.time().msecsSinceStartOfDay() == 0
                        ? dt.date().toString(u"yyyy-MM-dd"_s)
                        : dt.date().toString(u"yyyy-MM-dd"_s) + u' ' + dt.time().toString(u"hh:mm:ss"_s);
        return;
    }
    // A time of day alone may be written with a leading T, as in T06:00:00, which is removed
    // before QTime parses it.
    QStringView time(text);
    if (time.startsWith(u'T')) time = time.mid(1);
    QTime t = QTime::fromString(time.toString(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QTime::fromString(time.toString(), Qt::ISODate);
    if (t.isValid()) {
        cell.type = TSpreadsheetCellType::Number;
        cell.number = TSpreadsheetNumberFormat::timeToSerial(t);
        return;
    }
    // Not a moment at all: kept as the text it is rather than lost.
    cell.type = TSpreadsheetCellType::Text;
    cell.text = text;
}

// Time counts as a date kind here, so a caller that needs a calendar day has to test for Time
// separately.
bool isDateKind(TNumberFormatKind k) {
    return k == TNumberFormatKind::Date || k == TNumberFormatKind::DateTime || k == TNumberFormatKind::Time;
}

// Width of the longest line, in units of one narrow character. Wide East Asian characters count 2
// and others 1, so "合计abc" gives 2 + 2 + 3 = 7. The ranges leave out surrogates, so a surrogate
// pair counts 1 + 1 = 2.
int displayUnits(const QString& s) {
    int best = 0, cur = 0;
    for (QChar ch : s) {
        if (ch == u'\n') {
            best = std::max(best, cur);
            cur = 0;
            continue;
        }
        const char16_t u = ch.unicode();
        cur +=
            (u >= 0x2E80 && u < 0xD800) || (u >= 0xF900 && u < 0xFB00) || (u >= 0xFF00 && u < 0xFF61) ? 2 : 1;
    }
    return std::max(best, cur);
}

} // namespace

// The workbook supplies the styles, the date system and the defined names, so it must outlive the
// sheet. The tree is empty until createEmpty or load has run.
TSpreadsheetSheet::TSpreadsheetSheet(TSpreadsheetWorkbook* book, const QString& name)
    : m_book(book), m_name(name) {}

// Builds a minimal tree for the other methods to extend. The sheet counts as modified at once,
// because it exists nowhere but in memory.
void TSpreadsheetSheet::createEmpty(bool selected) {
    const std::string xml =
        std::string("<worksheet xmlns=\"") + xlsx::KNsMain + "\" xmlns:r=\"" + xlsx::KNsRel +
        "\"><dimension ref=\"A1\"/><sheetViews><sheetView " + (selected ? "tabSelected=\"1\" " : "") +
        "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"13.5\"/>"
        "<sheetData/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
        "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    xlsx::parse(m_doc, xml);
    m_rows.clear();
    m_modified = true;
}

// Expects a sheet without cells, since m_rows is filled but not cleared here. The workbook's date
// system must already be known, because ISO dates become serials during the loop, and styleCount
// must be the size of the loaded style table. A wrong root element or a row or cell position off
// the sheet throws.
void TSpreadsheetSheet::load(const std::string& xml, const TXlsxSharedStrings& sst, int styleCount) {
    auto bad = [] { return EOfficeError(QString()); }; // the workbook names the part
    if (!xlsx::parse(m_doc, xml) || !isNamed(m_doc.document_element(), "worksheet")) throw bad();
    pugi::xml_node sheetData = ensureChild(m_doc.document_element(), "sheetData", KWorksheetOrder);
    int prevRow = 0;
    for (pugi::xml_node rowNode = sheetData.first_child(); rowNode; rowNode = rowNode.next_sibling()) {
        if (!isNamed(rowNode, "row")) continue;
        // A row without a number follows the one before it: after row 5 comes 6. A number that
        // cannot be read becomes 0 and is refused below.
        int r = prevRow + 1;
        if (pugi::xml_attribute ra = rowNode.attribute("r")) r = ra.as_int(0);
        if (r < 1 || r > KSpreadsheetMaxRows) throw bad();
        prevRow = r;
        // A row number that occurs twice leads to the same entry: the cells are merged and the
        // later attributes replace the earlier ones.
        TSpreadsheetRow& row = m_rows[r];
        xlsx::TXmlBuffer attrs;
        for (pugi::xml_attribute a = rowNode.first_attribute(); a; a = a.next_attribute()) {
            const char* n = a.name();
            // These are not carried along as text. save writes r and customHeight anew, and spans,
            // an optional hint about the columns in use, would go stale as soon as cells are
            // added.
            if (!std::strcmp(n, "r") || !std::strcmp(n, "spans") || !std::strcmp(n, "customHeight")) continue;
            if (!std::strcmp(n, "ht")) {
                row.height = std::max(0.0, a.as_double());
                continue;
            }
            // The other attributes are kept as ready XML text, with a blank before each, so that
            // save can append them to the row tag unchanged.
            attrs.ch(' ');
            attrs.raw(n);
            attrs.raw("=\"");
            attrs.text(QString::fromUtf8(a.value()));
            attrs.ch('"');
        }
        row.attributes = QByteArray::fromStdString(attrs.data);
        int prevCol = 0;
        for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
            if (!isNamed(c, "c")) continue;
            // A cell without a reference stands one column right of the one before it. From a
            // reference just the column is used; the row is that of the enclosing element.
            int col = prevCol + 1, refRow = r;
            if (pugi::xml_attribute ref = c.attribute("r"))
                if (!parseRef(ref.value(), refRow, col)) throw bad();
            if (col < 1 || col > KSpreadsheetMaxColumns) throw bad();
            prevCol = col;
            TSpreadsheetCell cell;
            cell.column = col;
            cell.style = c.attribute("s").as_int(0);
            // An index outside the style table falls back to style 0, so later lookups by this
            // cell's style stay in range.
            if (cell.style < 0 || cell.style >= styleCount) cell.style = 0;
            const char* t = c.attribute("t").value();
            pugi::xml_node v;
            pugi::xml_node f, is;
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
                if (isNamed(k, "v"))
                    v = k;
                else if (isNamed(k, "f"))
                    f = k;
                else if (isNamed(k, "is"))
                    is = k;
            }
            const char* vt = v.child_value();
            // The t attribute decides how v is read. A shared string index that does not parse or
            // is not in the table leaves the cell Empty. A good one is kept beside the text, so
            // save can write the same index again.
            if (!std::strcmp(t, "s")) {
                int idx = -1;
                const char* end = vt + std::strlen(vt);
                if (std::from_chars(vt, end, idx).ec == std::errc()) {
                    if (const QString* s = sst.at(idx)) {
                        cell.type = TSpreadsheetCellType::Text;
                        cell.text = *s;
                        cell.sharedString = idx;
                    }
                }
            } else if (!std::strcmp(t, "inlineStr")) {
                cell.type = TSpreadsheetCellType::Text;
                cell.text = is ? xlsx::richText(is) : xlsx::unescapeText(vt);
            } else if (!std::strcmp(t, "str")) {
                // A str cell holds the text result of a formula. Without v there is no result: the
                // cell stays Empty, but its formula is still read below.
                if (v) {
                    cell.type = TSpreadsheetCellType::Text;
                    cell.text = xlsx::unescapeText(vt);
                }
            } else if (!std::strcmp(t, "b")) {
                if (v) {
                    cell.type = TSpreadsheetCellType::Boolean;
                    cell.number = (!std::strcmp(vt, "1") || !std::strcmp(vt, "true")) ? 1 : 0;
                }
            } else if (!std::strcmp(t, "e")) {
                cell.type = TSpreadsheetCellType::Error;
                cell.text = QString::fromUtf8(vt);
            } else if (!std::strcmp(t, "d")) {
                readIsoDateCell(QString::fromUtf8(vt).trimmed(), m_book->date1904(), cell);
            } else if (v && parseDouble(vt, cell.number)) {
                // Cells without a type, or with one not handled above, are read as numbers. A
                // value that does not parse leaves the cell Empty.
                cell.type = TSpreadsheetCellType::Number;
            }
            if (f) {
                auto formula = std::make_shared<TSpreadsheetFormula>();
                formula->text = QString::fromUtf8(f.child_value());
                xlsx::TXmlBuffer fa;
                // Kept as text such as t="shared" ref="C2:C9" si="0", each attribute with a blank
                // in front. insertRows depends on that blank when it looks for ref.
                for (pugi::xml_attribute a = f.first_attribute(); a; a = a.next_attribute()) {
                    fa.ch(' ');
                    fa.raw(a.name());
                    fa.raw("=\"");
                    fa.text(QString::fromUtf8(a.value()));
                    fa.ch('"');
                }
                formula->attributes = QByteArray::fromStdString(fa.data);
                if (!std::strcmp(f.attribute("t").value(), "shared")) {
                    // The cells of a shared group have the same si. The defining cell is
                    // recognised by its ref attribute and holds the text the others are derived
                    // from.
                    formula->sharedIndex = f.attribute("si").as_int(-1);
                    formula->sharedMaster = bool(f.attribute("ref"));
                }
                cell.formula = std::move(formula);
            }
            auto& cells = row.cells;
            // Cells usually come in ascending order and are appended. One out of order is inserted
            // at its place, and one for a column already present replaces the earlier cell. find
            // and touch search by halves, so the row must stay sorted.
            if (cells.empty() || cells.back().column < col) {
                cells.push_back(std::move(cell));
            } else {
                auto pos = std::lower_bound(cells.begin(), cells.end(), col,
                                            [](const TSpreadsheetCell& x, int k) { return x.column < k; });
                if (pos != cells.end() && pos->column == col)
                    *pos = std::move(cell);
                else
                    cells.insert(pos, std::move(cell));
            }
        }
    }
    // From here on the cells live in m_rows alone. save also needs this element empty, because it
    // searches for it as a self-closing tag.
    sheetData.remove_children();
    m_modified = false;
}

// Returns the whole part as text. The cells are written straight into the text between the two
// halves of the serialised tree, without building nodes for them. New strings are added to sst on
// the way, so the string table is complete only after the sheets have been saved.
std::string TSpreadsheetSheet::save(TXlsxSharedStrings& sst) {
    pugi::xml_node root = m_doc.document_element();
    const std::string p = xlsx::prefixOf(root);
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    // Indices of the shared groups whose defining cell still exists. They are collected before
    // writing, because a dependent cell does not show by itself whether its definition is still
    // there.
    QList<int> masters;
    for (const auto& [r, row] : m_rows) {
        for (const TSpreadsheetCell& c : row.cells) {
            if (minRow == 0) minRow = r;
            maxRow = r;
            minCol = minCol == 0 ? c.column : std::min(minCol, c.column);
            maxCol = std::max(maxCol, c.column);
            if (c.formula && c.formula->sharedMaster) masters.append(c.formula->sharedIndex);
        }
    }
    // The bounds include cells that carry just a style, which usedRange leaves out. A sheet
    // without cells gets A1.
    pugi::xml_node dim = ensureChild(root, "dimension", KWorksheetOrder);
    dim.remove_attribute("ref");
    dim.append_attribute("ref") =
        minRow == 0 ? "A1" : TSpreadsheetRange{minRow, minCol, maxRow, maxCol}.name().toUtf8().constData();

    pugi::xml_node sheetData = ensureChild(root, "sheetData", KWorksheetOrder);
    // A temporary attribute makes the empty sheetData easy to find in the serialised text. It is
    // taken off again right after serialising, so the tree itself stays as it was.
    sheetData.append_attribute("kvoCells") = "1";
    const std::string outer = xlsx::serialize(m_doc);
    sheetData.remove_attribute("kvoCells");
    std::string marker = "<" + p + "sheetData kvoCells=\"1\"/>";
    size_t at = outer.find(marker);
    if (at == std::string::npos) {
        // The second spelling allows for a blank before the slash.
        marker = "<" + p + "sheetData kvoCells=\"1\" />";
        at = outer.find(marker);
    }
    if (at == std::string::npos) throw EOfficeError(u"无法写入工作表“%1”"_s.arg(m_name));

    xlsx::TXmlBuffer b;
    size_t cellCount = 0;
    for (const auto& [r, row] : m_rows)
        cellCount += row.cells.size();
    // A rough estimate, 48 bytes a cell and 32 a row, that saves regrowing the buffer. The result
    // does not depend on it.
    b.data.reserve(outer.size() + cellCount * 48 + m_rows.size() * 32);
    b.data.append(outer, 0, at);
    const std::string rowOpen = "<" + p + "row r=\"";
    const std::string rowClose = "</" + p + "row>";
    const std::string cOpen = "<" + p + "c r=\"";
    const std::string cClose = "</" + p + "c>";
    const std::string vOpen = "<" + p + "v>";
    const std::string vClose = "</" + p + "v>";
    const std::string fOpen = "<" + p + "f";
    const std::string fClose = "</" + p + "f>";
    b.raw("<" + p + "sheetData>");
    for (const auto& [r, row] : m_rows) {
        // A row left without cells, height and attributes is not written; a height or an attribute
        // alone is enough to keep it.
        if (row.cells.empty() && row.height <= 0 && row.attributes.isEmpty()) continue;
        b.raw(rowOpen);
        b.integer(r);
        b.ch('"');
        // A height of 0 means that none was set. customHeight tells the reader to use the given
        // height and not to compute its own.
        if (row.height > 0) {
            b.raw(" ht=\"");
            b.number(row.height);
            b.raw("\" customHeight=\"1\"");
        }
        if (!row.attributes.isEmpty())
            b.raw(std::string_view(row.attributes.constData(), size_t(row.attributes.size())));
        if (row.cells.empty()) {
            b.raw("/>");
            continue;
        }
        b.ch('>');
        for (const TSpreadsheetCell& c : row.cells) {
            b.raw(cOpen);
            b.raw(columnLetters(c.column));
            b.integer(r);
            b.ch('"');
            if (c.style > 0) {
                b.raw(" s=\"");
                b.integer(c.style);
                b.ch('"');
            }
            // A shared formula whose defining cell was overwritten cannot stay a formula.
            const TSpreadsheetFormula* f = c.formula.get();
            // A plain formula has a negative index. If the defining cell C2 of a group is
            // overwritten with a number, the dependents C3 to C9 fail this test and are written as
            // the values they last showed.
            const bool formula =
                f && (f->sharedIndex < 0 || f->sharedMaster || masters.contains(f->sharedIndex));
            switch (c.type) {
            case TSpreadsheetCellType::Text:
                // The text result of a formula is written in the cell itself (str), an ordinary
                // text as an index into the shared strings (s).
                b.raw(formula ? " t=\"str\"" : " t=\"s\"");
                break;
            case TSpreadsheetCellType::Boolean:
                b.raw(" t=\"b\"");
                break;
            case TSpreadsheetCellType::Error:
                b.raw(" t=\"e\"");
                break;
            default:
                break;
            }
            // An empty cell is still written, as it may carry a style. One with a formula but no
            // result goes on to the formula below.
            if (!formula && c.type == TSpreadsheetCellType::Empty) {
                b.raw("/>");
                continue;
            }
            b.ch('>');
            if (formula) {
                b.raw(fOpen);
                b.raw(std::string_view(f->attributes.constData(), size_t(f->attributes.size())));
                // Dependent cells of a shared formula may have no text of their own; the si in
                // their attributes says which definition applies.
                if (f->text.isEmpty()) {
                    b.raw("/>");
                } else {
                    b.ch('>');
                    b.text(f->text);
                    b.raw(fClose);
                }
            }
            switch (c.type) {
            case TSpreadsheetCellType::Number:
                b.raw(vOpen);
                b.number(c.number);
                b.raw(vClose);
                break;
            case TSpreadsheetCellType::Text:
                b.raw(vOpen);
                // An index kept from load is written again. The setters leave -1, and then the
                // text is added to the table now. The new index is not stored in the cell, so the
                // next save asks the table again.
                if (formula)
                    b.text(c.text);
                else
                    b.integer(c.sharedString >= 0 ? c.sharedString : sst.add(c.text));
                b.raw(vClose);
                break;
            case TSpreadsheetCellType::Boolean:
                b.raw(vOpen);
                b.ch(c.number != 0 ? '1' : '0');
                b.raw(vClose);
                break;
            case TSpreadsheetCellType::Error:
                b.raw(vOpen);
                b.text(c.text);
                b.raw(vClose);
                break;
            case TSpreadsheetCellType::Empty:
                break;
            }
            b.raw(cClose);
        }
        b.raw(rowClose);
    }
    b.raw("</" + p + "sheetData>");
    // Continues after the marker, so the temporary tag itself does not reach the output.
    b.data.append(outer, at + marker.size(), std::string::npos);
    return std::move(b.data);
}

// --- Reading

TSpreadsheetCell* TSpreadsheetSheet::find(int row, int column) {
    // Null when the row or the cell does not exist. The pointer is valid until cells are added to
    // the same row, since the vector may then move its contents.
    auto it = m_rows.find(row);
    if (it == m_rows.end()) return nullptr;
    auto& cells = it->second.cells;
    auto pos = std::lower_bound(cells.begin(), cells.end(), column,
                                [](const TSpreadsheetCell& x, int k) { return x.column < k; });
    return pos != cells.end() && pos->column == column ? &*pos : nullptr;
}

// find changes nothing itself, so casting away const lets both forms share one search.
const TSpreadsheetCell* TSpreadsheetSheet::cell(int row, int column) const {
    return const_cast<TSpreadsheetSheet*>(this)->find(row, column);
}

TSpreadsheetCellType TSpreadsheetSheet::cellType(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    return c ? c->type : TSpreadsheetCellType::Empty;
}

// Missing, empty and error cells all give an invalid QVariant; cellType tells them apart. For
// numbers the cell's format decides whether the caller gets a date, a time or a double.
QVariant TSpreadsheetSheet::value(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    if (!c) return QVariant();
    switch (c->type) {
    case TSpreadsheetCellType::Text:
        return c->text;
    case TSpreadsheetCellType::Boolean:
        return c->number != 0;
    case TSpreadsheetCellType::Empty:
    case TSpreadsheetCellType::Error:
        return QVariant();
    case TSpreadsheetCellType::Number:
        break;
    }
    const TNumberFormatKind kind = m_book->m_styles.numberFormatKind(c->style);
    // A duration is a number of days, no moment.
    if (isDateKind(kind) && TSpreadsheetNumberFormat::isDuration(m_book->m_styles.numberFormat(c->style)))
        return c->number;
    QDate d;
    QTime t;
    if (isDateKind(kind) && TSpreadsheetNumberFormat::serialToDate(c->number, m_book->date1904(), d, t)) {
        if (kind == TNumberFormatKind::Date) return d;
        // Under a time format 0.5 is 12:00. A serial such as 1.5 also has a day part, which a
        // QTime would lose, so it is returned as a QDateTime.
        if (kind == TNumberFormatKind::Time && c->number < 1) return t;
        return QDateTime(d, t);
    }
    // Reached by ordinary numbers and by serials that lie outside the calendar.
    return c->number;
}

// Gives what the cell shows, including error texts, by applying its number format. Style 0 skips
// the format lookup: numbers go to generalText and texts are returned as they are.
QString TSpreadsheetSheet::text(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    if (!c) return QString();
    switch (c->type) {
    case TSpreadsheetCellType::Empty:
        return QString();
    case TSpreadsheetCellType::Error:
        return c->text;
    case TSpreadsheetCellType::Boolean:
        return c->number != 0 ? u"TRUE"_s : u"FALSE"_s;
    case TSpreadsheetCellType::Text:
        if (c->style == 0) return c->text;
        return TSpreadsheetNumberFormat::formatText(c->text, m_book->m_styles.numberFormat(c->style));
    case TSpreadsheetCellType::Number:
        break;
    }
    if (c->style == 0) return TSpreadsheetNumberFormat::generalText(c->number);
    return TSpreadsheetNumberFormat::format(c->number, m_book->m_styles.numberFormat(c->style),
                                            m_book->date1904());
}

// Gives the content for reading as data, without grouping or rounding by the display format:
// 1234.5 under "#,##0.00" gives "1234.5", where text gives "1,234.50". Dates always read year
// first, and error cells read as empty.
QString TSpreadsheetSheet::plainText(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    if (!c || c->type == TSpreadsheetCellType::Error || c->type == TSpreadsheetCellType::Empty)
        return QString();
    switch (c->type) {
    case TSpreadsheetCellType::Text:
        return c->text;
    case TSpreadsheetCellType::Boolean:
        return c->number != 0 ? u"TRUE"_s : u"FALSE"_s;
    default:
        break;
    }
    const TNumberFormatKind kind =
        c->style == 0 ? TNumberFormatKind::General : m_book->m_styles.numberFormatKind(c->style);
    if (c->style != 0 && kind != TNumberFormatKind::General) {
        // A duration reads as it shows ("255:10:10"), not as a date; so does a format of fixed
        // texts (a Boolean written by LibreOffice shows TRUE or FALSE).
        const QString code = m_book->m_styles.numberFormat(c->style);
        if (TSpreadsheetNumberFormat::isDuration(code) || TSpreadsheetNumberFormat::isLiteralOnly(code))
            return TSpreadsheetNumberFormat::format(c->number, code, m_book->date1904());
    }
    QDate d;
    QTime t;
    if (isDateKind(kind) && TSpreadsheetNumberFormat::serialToDate(c->number, m_book->date1904(), d, t)) {
        if (kind == TNumberFormatKind::Time && c->number < 1) return t.toString(u"hh:mm:ss"_s);
        const QString date = d.toString(u"yyyy-MM-dd"_s);
        // The time is left out at midnight: in the 1900 system 45292 gives "2024-01-01" and
        // 45292.5 gives "2024-01-01 12:00:00".
        return t.msecsSinceStartOfDay() == 0 ? date : date + u' ' + t.toString(u"hh:mm:ss"_s);
    }
    return TSpreadsheetNumberFormat::generalText(c->number);
}

// The text has no leading "=". A dependent cell of a shared formula can return an empty string
// here until expandSharedFormulas has given it its own text.
QString TSpreadsheetSheet::formula(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    return c && c->formula ? c->formula->text : QString();
}

int TSpreadsheetSheet::style(int row, int column) const {
    const TSpreadsheetCell* c = cell(row, column);
    return c ? c->style : 0;
}

// Bounds of the cells that hold a value or a formula; those with nothing but a style are skipped.
// firstRow stays 0 when there are none.
TSpreadsheetRange TSpreadsheetSheet::usedRange() const {
    TSpreadsheetRange r;
    for (const auto& [rowNo, row] : m_rows) {
        for (const TSpreadsheetCell& c : row.cells) {
            if (c.type == TSpreadsheetCellType::Empty && !c.hasFormula()) continue;
            if (r.firstRow == 0) {
                r = {rowNo, c.column, rowNo, c.column};
                continue;
            }
            // The map runs through the rows in ascending order, so the current row is the last one
            // so far. Columns start anew in each row and need both comparisons.
            r.lastRow = rowNo;
            r.firstColumn = std::min(r.firstColumn, c.column);
            r.lastColumn = std::max(r.lastColumn, c.column);
        }
    }
    return r;
}

// The list is read from the tree again on every call, so loops over many cells should fetch it
// once, as autoFitColumns does. References that cannot be parsed are left out.
QList<TSpreadsheetRange> TSpreadsheetSheet::mergedRanges() const {
    QList<TSpreadsheetRange> out;
    for (pugi::xml_node m = child(child(m_doc.document_element(), "mergeCells"), "mergeCell"); m;
         m = m.next_sibling()) {
        if (!isNamed(m, "mergeCell")) continue;
        const TSpreadsheetRange r = TSpreadsheetRange::parse(QString::fromUtf8(m.attribute("ref").value()));
        if (!r.isEmpty()) out.append(r);
    }
    return out;
}

TSpreadsheetRange TSpreadsheetSheet::mergedRangeAt(int row, int column) const {
    for (const TSpreadsheetRange& r : mergedRanges())
        if (r.contains(row, column)) return r;
    return TSpreadsheetRange();
}

// One col element can cover a span of columns from min to max. The result is 0 when no element
// covers the column, which then has the default width.
double TSpreadsheetSheet::columnWidth(int column) const {
    for (pugi::xml_node c = child(child(m_doc.document_element(), "cols"), "col"); c; c = c.next_sibling())
        if (isNamed(c, "col") && c.attribute("min").as_int() <= column &&
            column <= c.attribute("max").as_int())
            return c.attribute("width").as_double(0);
    return 0;
}

double TSpreadsheetSheet::rowHeight(int row) const {
    auto it = m_rows.find(row);
    return it == m_rows.end() ? 0 : it->second.height;
}

// Creates the missing elements, so it is for writing; the const getters below walk the tree
// themselves and add nothing.
pugi::xml_node TSpreadsheetSheet::sheetView() {
    pugi::xml_node views = ensureChild(m_doc.document_element(), "sheetViews", KWorksheetOrder);
    pugi::xml_node view = child(views, "sheetView");
    if (!view) {
        view = views.append_child((xlsx::prefixOf(views) + "sheetView").c_str());
        view.append_attribute("workbookViewId") = 0;
    }
    return view;
}

int TSpreadsheetSheet::frozenRows() const {
    const pugi::xml_node pane =
        child(child(child(m_doc.document_element(), "sheetViews"), "sheetView"), "pane");
    // Comparing six characters accepts both "frozen" and "frozenSplit". In a pane that is merely
    // split, ySplit is a distance and not a number of rows, so 0 is returned.
    return std::strncmp(pane.attribute("state").value(), "frozen", 6) == 0
               ? pane.attribute("ySplit").as_int(0)
               : 0;
}

int TSpreadsheetSheet::frozenColumns() const {
    const pugi::xml_node pane =
        child(child(child(m_doc.document_element(), "sheetViews"), "sheetView"), "pane");
    return std::strncmp(pane.attribute("state").value(), "frozen", 6) == 0
               ? pane.attribute("xSplit").as_int(0)
               : 0;
}

int TSpreadsheetSheet::paperSize() const {
    return child(m_doc.document_element(), "pageSetup").attribute("paperSize").as_int(0);
}

// --- Writing

TSpreadsheetCell& TSpreadsheetSheet::touch(int row, int column) {
    if (row < 1 || row > KSpreadsheetMaxRows || column < 1 || column > KSpreadsheetMaxColumns)
        throw EOfficeError(u"单元格（第 %1 行，第 %2 列）超出了表格的范围"_s.arg(row).arg(column));
    m_modified = true;
    std::map<int, TSpreadsheetRow>::iterator it;
    // Filling a sheet from top to bottom hits the last row or appends one, and both are found
    // without searching the map. Other rows take the ordinary lookup at the end.
    if (!m_rows.empty() && m_rows.rbegin()->first == row)
        it = std::prev(m_rows.end());
    else if (m_rows.empty() || m_rows.rbegin()->first < row) {
        // Rows of a list are alike: room for as many cells as the row above saves regrowing.
        const size_t expect = m_rows.empty() ? 0 : m_rows.rbegin()->second.cells.size();
        it = m_rows.emplace_hint(m_rows.end(), row, TSpreadsheetRow());
        // With 12 cells in the row above, room for 12 is reserved. From column 65 on, or after a
        // row of more than 64 cells, it is 64, and for the first row 1.
        it->second.cells.reserve(std::max<size_t>(expect, size_t(column)) > 64 ? 64
                                                                               : std::max<size_t>(expect, 1));
    } else
        it = m_rows.try_emplace(row).first;
    auto& cells = it->second.cells;
    // Writing from left to right appends without a search. A column further left is looked up and,
    // if missing, inserted in order.
    if (cells.empty() || cells.back().column < column) {
        cells.emplace_back();
        cells.back().column = column;
        return cells.back();
    }
    auto pos = std::lower_bound(cells.begin(), cells.end(), column,
                                [](const TSpreadsheetCell& x, int k) { return x.column < k; });
    if (pos != cells.end() && pos->column == column) return *pos;
    pos = cells.insert(pos, TSpreadsheetCell());
    pos->column = column;
    return *pos;
}

// An empty text is no text cell: it clears the value and creates a cell only when a style is
// given. As in the other setters, a negative style keeps the one the cell has.
void TSpreadsheetSheet::setText(int row, int column, const QString& text, int style) {
    if (text.isEmpty()) {
        if (style >= 0) setStyle(row, column, style);
        clearValue(row, column);
        return;
    }
    TSpreadsheetCell& c = touch(row, column);
    c.type = TSpreadsheetCellType::Text;
    // Text beyond the limit of a cell is cut off without an error.
    c.text = text.size() > KSpreadsheetMaxTextLength ? text.left(KSpreadsheetMaxTextLength) : text;
    c.number = 0;
    // The old index belongs to the old text. If it stayed, save would write that string instead of
    // the new one.
    c.sharedString = -1;
    clearFormula(c);
    if (style >= 0) c.style = style;
}

// A cell cannot hold infinity or NaN, so these become the error #NUM!, which value returns as an
// invalid QVariant.
void TSpreadsheetSheet::setNumber(int row, int column, double value, int style) {
    TSpreadsheetCell& c = touch(row, column);
    if (std::isfinite(value)) {
        c.type = TSpreadsheetCellType::Number;
        c.number = value;
        c.text.clear();
    } else {
        c.type = TSpreadsheetCellType::Error;
        c.text = u"#NUM!"_s;
    }
    c.sharedString = -1;
    clearFormula(c);
    if (style >= 0) c.style = style;
}

void TSpreadsheetSheet::setBoolean(int row, int column, bool value, int style) {
    TSpreadsheetCell& c = touch(row, column);
    c.type = TSpreadsheetCellType::Boolean;
    c.number = value ? 1 : 0;
    c.text.clear();
    c.sharedString = -1;
    clearFormula(c);
    if (style >= 0) c.style = style;
}

// Picks a style under which a serial shows as a date or time. The requested style, or else the
// cell's own, is kept if its format fits; otherwise one is derived that differs in the number
// format alone. code is not part of the cache key, so each kind must always come with the same
// code.
int TSpreadsheetSheet::dateStyle(int current, int requested, TNumberFormatKind kind, const QString& code) {
    const int base = requested >= 0 ? requested : current;
    // The kinds run from 0 to 5 and fit in three bits. Style 12 with Date (3) gives 12 * 8 + 3 =
    // 99.
    const qint64 key = (qint64(base) << 3) | int(kind);
    if (auto it = m_dateStyles.constFind(key); it != m_dateStyles.constEnd()) return it.value();
    const TNumberFormatKind has = m_book->m_styles.numberFormatKind(base);
    // A time of day accepts any date or time format. A date needs one that shows the day, so a
    // pure time format is replaced. A date-only format is kept for a date with time, which then
    // shows without its time.
    const bool fits = kind == TNumberFormatKind::Time
                          ? isDateKind(has)
                          : (has == TNumberFormatKind::Date || has == TNumberFormatKind::DateTime);
    const int result = fits ? base : m_book->m_styles.derive(base, TSpreadsheetStyle{.numberFormat = code});
    m_dateStyles.insert(key, result);
    return result;
}

// A date before the first day of the workbook's date system has no serial and is written as ISO
// text, so it is not lost. setDateTime does the same.
void TSpreadsheetSheet::setDate(int row, int column, QDate value, int style) {
    const double serial = TSpreadsheetNumberFormat::dateToSerial(value, m_book->date1904());
    if (std::isnan(serial)) {
        setText(row, column, value.toString(Qt::ISODate), style);
        return;
    }
    // The parameter hides the method of the same name, hence this->. The current style is read
    // first, because setNumber overwrites it with the chosen one.
    const int s = dateStyle(this->style(row, column), style, TNumberFormatKind::Date, KDateFormat);
    setNumber(row, column, serial, s);
}

void TSpreadsheetSheet::setDateTime(int row, int column, const QDateTime& value, int style) {
    const double serial = TSpreadsheetNumberFormat::dateTimeToSerial(value, m_book->date1904());
    if (std::isnan(serial)) {
        setText(row, column, value.toString(Qt::ISODate), style);
        return;
    }
    const int s = dateStyle(this->style(row, column), style, TNumberFormatKind::DateTime, KDateTimeFormat);
    setNumber(row, column, serial, s);
}

// An invalid time clears the value, since there is no text that could stand for it.
void TSpreadsheetSheet::setTime(int row, int column, QTime value, int style) {
    if (!value.isValid()) {
        clearValue(row, column);
        return;
    }
    const int s = dateStyle(this->style(row, column), style, TNumberFormatKind::Time, KTimeFormat);
    setNumber(row, column, TSpreadsheetNumberFormat::timeToSerial(value), s);
}

// Chooses the setter by the type stored in the variant, so a string of digits stays text and does
// not turn into a number. A null value clears the cell but still applies a given style.
void TSpreadsheetSheet::setValue(int row, int column, const QVariant& value, int style) {
    if (!value.isValid() || value.isNull()) {
        if (style >= 0) setStyle(row, column, style);
        clearValue(row, column);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        setText(row, column, value.toString(), style);
        return;
    case QMetaType::QByteArray:
        setText(row, column, QString::fromUtf8(value.toByteArray()), style);
        return;
    case QMetaType::Bool:
        setBoolean(row, column, value.toBool(), style);
        return;
    case QMetaType::QDate:
        setDate(row, column, value.toDate(), style);
        return;
    case QMetaType::QDateTime:
        setDateTime(row, column, value.toDateTime(), style);
        return;
    case QMetaType::QTime:
        setTime(row, column, value.toTime(), style);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Whole numbers of every width are stored as double, which is exact up to 2^53.
        setNumber(row, column, value.toDouble(), style);
        return;
    // Types without a setter of their own are written as the text QVariant makes of them. If there
    // is none, the empty text clears the cell.
    default:
        setText(row, column, value.toString(), style);
        return;
    }
}

// The cached value is what a reader shows until it calculates the formula itself. It is not
// computed or checked here.
void TSpreadsheetSheet::setFormula(int row, int column, const QString& formula, const QVariant& cachedValue,
                                   int style) {
    QString f = formula.trimmed();
    // The file stores formulas without the equals sign, so both "=A1+B1" and "A1+B1" are accepted.
    if (f.startsWith(u'=')) f.remove(0, 1);
    // The value first (it resets any formula), then the formula on top.
    setValue(row, column, cachedValue, style);
    // setValue may not have created the cell, for example with a null value and no style, so it is
    // fetched again here.
    TSpreadsheetCell& c = touch(row, column);
    auto formulaData = std::make_shared<TSpreadsheetFormula>();
    formulaData->text = f;
    c.formula = std::move(formulaData);
    c.sharedString = -1;
}

// Writes a SUM over rows of the same column and stores the current total as its cached value. The
// cells to be added must be filled before the call, as later changes do not update that value.
double TSpreadsheetSheet::setSumFormula(int row, int column, int firstRow, int lastRow, int style) {
    // Without rows to add, a plain 0 is written. SUM(C2:C1) would be read as C1:C2 and count cells
    // outside the intended rows.
    if (lastRow < firstRow) {
        setNumber(row, column, 0, style);
        return 0;
    }
    double sum = 0;
    // Walks the rows that exist, so gaps cost nothing. Texts, booleans and errors are not added;
    // numeric results of other formulas are.
    for (auto it = m_rows.lower_bound(firstRow); it != m_rows.end() && it->first <= lastRow; ++it) {
        const auto& cells = it->second.cells;
        auto pos = std::lower_bound(cells.begin(), cells.end(), column,
                                    [](const TSpreadsheetCell& x, int k) { return x.column < k; });
        if (pos != cells.end() && pos->column == column && pos->type == TSpreadsheetCellType::Number)
            sum += pos->number;
    }
    // Column 3 with rows 2 to 10 gives SUM(C2:C10).
    const QString letters = SpreadsheetColumnName(column);
    setFormula(row, column, u"SUM(%1%2:%1%3)"_s.arg(letters).arg(firstRow).arg(lastRow), sum, style);
    return sum;
}

// The cell itself stays with its style. A position without a cell is left alone and does not mark
// the sheet modified.
void TSpreadsheetSheet::clearValue(int row, int column) {
    TSpreadsheetCell* c = find(row, column);
    if (!c) return;
    m_modified = true;
    c->type = TSpreadsheetCellType::Empty;
    c->number = 0;
    c->text.clear();
    c->sharedString = -1;
    clearFormula(*c);
}

// Removes the cached results but keeps the formulas, so save writes the latter without a value and
// the reading program has to calculate them. The sheet is marked modified only if there was a
// result to remove.
void TSpreadsheetSheet::dropFormulaResults() {
    for (auto& [r, row] : m_rows)
        for (TSpreadsheetCell& c : row.cells)
            if (c.formula && c.type != TSpreadsheetCellType::Empty) {
                c.type = TSpreadsheetCellType::Empty;
                c.number = 0;
                c.text.clear();
                c.sharedString = -1;
                m_modified = true;
            }
}

// The index is clamped to the style table, so a negative one gives style 0 and one past the end
// gives the last style. The cell is created if needed, since an empty cell can have a style too.
void TSpreadsheetSheet::setStyle(int row, int column, int style) {
    touch(row, column).style = std::clamp(style, 0, std::max(0, m_book->m_styles.count() - 1));
}

// Changes the given properties and leaves the rest of each cell's style as it was. Missing cells
// in the range are created, so a large range costs memory for each of its positions.
void TSpreadsheetSheet::applyStyle(const TSpreadsheetRange& range, const TSpreadsheetStyle& change) {
    if (range.isEmpty()) return;
    // Maps an old style to its derived one. A range of 500 cells in 3 styles calls derive 3 times.
    QHash<int, int> derived;
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        for (int col = range.firstColumn; col <= range.lastColumn; ++col) {
            TSpreadsheetCell& c = touch(r, col);
            auto it = derived.constFind(c.style);
            if (it == derived.constEnd())
                it = derived.insert(c.style, m_book->m_styles.derive(c.style, change));
            c.style = it.value();
        }
    }
}

// The col elements are expected in ascending order without overlaps, and the edits below keep them
// so. Widths are limited to 0..255, the largest a column can have.
void TSpreadsheetSheet::setColumnWidth(int column, double width) {
    if (column < 1 || column > KSpreadsheetMaxColumns)
        throw EOfficeError(u"第 %1 列超出了表格的范围"_s.arg(column));
    m_modified = true;
    width = std::clamp(width, 0.0, 255.0);
    pugi::xml_node cols = ensureChild(m_doc.document_element(), "cols", KWorksheetOrder);
    const std::string colName = xlsx::prefixOf(cols) + "col";
    auto setWidth = [width](pugi::xml_node c) {
        // Removed first, as append_attribute would otherwise add a second attribute of the same
        // name. Without bestFit the width no longer counts as fitted automatically.
        c.remove_attribute("width");
        c.remove_attribute("customWidth");
        c.remove_attribute("bestFit");
        c.append_attribute("width") = width;
        c.append_attribute("customWidth") = 1;
    };
    for (pugi::xml_node c = cols.first_child(); c; c = c.next_sibling()) {
        if (!isNamed(c, "col")) continue;
        const int lo = c.attribute("min").as_int(), hi = c.attribute("max").as_int();
        // The first span beyond the column shows that no element covers it, so a new one goes in
        // front of that span.
        if (column < lo) {
            pugi::xml_node n = cols.insert_child_before(colName.c_str(), c);
            n.append_attribute("min") = column;
            n.append_attribute("max") = column;
            setWidth(n);
            return;
        }
        if (column > hi) continue;
        // Split a span so only this column changes.
        if (lo < column) {
            // Setting column 4 in a span 2..6 leaves 2..3, 4..4 and 5..6. The outer parts are
            // copies, so they keep their width, style and other attributes.
            pugi::xml_node before = cols.insert_copy_before(c, c);
            before.attribute("max").set_value(column - 1);
        }
        if (column < hi) {
            pugi::xml_node after = cols.insert_copy_after(c, c);
            after.attribute("min").set_value(column + 1);
        }
        c.attribute("min").set_value(column);
        c.attribute("max").set_value(column);
        setWidth(c);
        return;
    }
    // No span covers the column or lies to its right, so the new element belongs at the end.
    pugi::xml_node n = cols.append_child(colName.c_str());
    n.append_attribute("min") = column;
    n.append_attribute("max") = column;
    setWidth(n);
}

// Estimates widths from the number of characters shown, not from real glyphs. Texts are measured
// one by one, numbers by their extremes after the loop. Columns without content keep the width
// they have.
void TSpreadsheetSheet::autoFitColumns(int firstColumn, int lastColumn) {
    firstColumn = std::max(firstColumn, 1);
    lastColumn = std::min(lastColumn, KSpreadsheetMaxColumns);
    const QList<TSpreadsheetRange> merged = mergedRanges();
    QHash<int, int> units;
    // A number's shown width grows with its size, so per column and format the smallest and the
    // largest value stand for all of them.
    struct Extremes {
        double low, high;
    };
    // The key holds the column in the upper 32 bits and the style in the lower 32. A column of
    // 10000 amounts in one format is thus formatted twice instead of 10000 times.
    QHash<qint64, Extremes> numbers;
    const TSpreadsheetStyles& styles = m_book->m_styles;
    // Per format: bold (wider glyphs) and whether a text shows through a "@" section.
    QHash<int, std::pair<bool, bool>> looks;
    // Remembers both properties per style, since looking them up again for each cell would be slow
    // on long lists.
    auto look = [&](int style) {
        auto it = looks.constFind(style);
        if (it == looks.constEnd())
            it = looks.insert(style, {style != 0 && styles.style(style).bold.value_or(false),
                                      style != 0 && styles.numberFormat(style).contains(u'@')});
        return it.value();
    };
    // Bold adds a tenth, rounded up: 10 units become 11, and 11 become 13.
    auto boldExtra = [&](int style, int u) { return look(style).first ? u + (u + 9) / 10 : u; };
    for (const auto& [r, row] : m_rows) {
        for (const TSpreadsheetCell& c : row.cells) {
            if (c.column < firstColumn || c.column > lastColumn || c.type == TSpreadsheetCellType::Empty)
                continue;
            bool wide = false;
            // Content merged across several columns has more room than its first column and would
            // make that one too wide. Merges within a single column still count.
            for (const TSpreadsheetRange& m : merged)
                wide = wide || (m.contains(r, c.column) && m.columnCount() > 1);
            if (wide) continue;
            if (c.type == TSpreadsheetCellType::Number) {
                const qint64 key = (qint64(c.column) << 32) | uint32_t(c.style);
                auto it = numbers.find(key);
                if (it == numbers.end())
                    numbers.insert(key, {c.number, c.number});
                else
                    *it = {std::min(it->low, c.number), std::max(it->high, c.number)};
                continue;
            }
            // Without "@" in its format a text shows as it is and can be measured directly. With
            // "@", literals may surround it, so the formatted text is measured, as are booleans
            // and errors.
            const int u = c.type == TSpreadsheetCellType::Text && !look(c.style).second
                              ? displayUnits(c.text)
                              : displayUnits(text(r, c.column));
            int& best = units[c.column];
            best = std::max(best, boldExtra(c.style, u));
        }
    }
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        const int column = int(it.key() >> 32), style = int(uint32_t(it.key()));
        const QString code = styles.numberFormat(style);
        int u = 0;
        // Both ends are tried, because a small negative number with its sign can be wider than a
        // large positive one.
        for (double v : {it->low, it->high})
            u = std::max(u, displayUnits(TSpreadsheetNumberFormat::format(v, code, m_book->date1904())));
        int& best = units[column];
        best = std::max(best, boldExtra(style, u));
    }
    // Two units are added as margin: a longest text of 10 gives a width of 12. The limits of 4 and
    // 100 keep short columns usable and stop one long text from filling the screen.
    for (auto it = units.cbegin(); it != units.cend(); ++it)
        setColumnWidth(it.key(), std::clamp(it.value() + 2.0, 4.0, 100.0));
}

// The row entry is created even if it has no cells, and save writes it for its height. A height of
// 0 takes the setting back.
void TSpreadsheetSheet::setRowHeight(int row, double height) {
    if (row < 1 || row > KSpreadsheetMaxRows) throw EOfficeError(u"第 %1 行超出了表格的范围"_s.arg(row));
    m_modified = true;
    m_rows[row].height = std::clamp(height, 0.0, 409.0);
}

// Keeps the given number of rows at the top and columns at the left in view while scrolling. Zero
// for both removes the freeze. At least one row and column must remain to scroll, hence the limits
// of one below the sheet's size.
void TSpreadsheetSheet::freezePanes(int rows, int columns) {
    rows = std::clamp(rows, 0, KSpreadsheetMaxRows - 1);
    columns = std::clamp(columns, 0, KSpreadsheetMaxColumns - 1);
    m_modified = true;
    pugi::xml_node view = sheetView();
    while (pugi::xml_node pane = child(view, "pane"))
        view.remove_child(pane);
    // Selections name the pane they belong to, so old ones could point to a pane that no longer
    // exists.
    while (pugi::xml_node sel = child(view, "selection"))
        view.remove_child(sel);
    if (rows == 0 && columns == 0) return;
    const std::string p = xlsx::prefixOf(view);
    // The active pane is the one that scrolls. One frozen row gives bottomLeft with A2 as its
    // first cell; one row and two columns give bottomRight with C2.
    const char* active = rows && columns ? "bottomRight" : (rows ? "bottomLeft" : "topRight");
    const QByteArray topLeft = SpreadsheetCellName(rows + 1, columns + 1).toUtf8();
    // The schema wants pane as the first child of the view and selection after it.
    pugi::xml_node pane = view.prepend_child((p + "pane").c_str());
    if (columns) pane.append_attribute("xSplit") = columns;
    if (rows) pane.append_attribute("ySplit") = rows;
    pane.append_attribute("topLeftCell") = topLeft.constData();
    pane.append_attribute("activePane") = active;
    pane.append_attribute("state") = "frozen";
    pugi::xml_node sel = view.insert_child_after((p + "selection").c_str(), pane);
    sel.append_attribute("pane") = active;
    sel.append_attribute("activeCell") = topLeft.constData();
    sel.append_attribute("sqref") = topLeft.constData();
}

// Fitting needs two places: the fitToPage flag in sheetPr turns it on, and pageSetup says to how
// many pages. Zero or less switches it off and removes the page counts.
void TSpreadsheetSheet::setFitToPagesWide(int pages) {
    m_modified = true;
    pugi::xml_node root = m_doc.document_element();
    pugi::xml_node pr = ensureChild(root, "sheetPr", KWorksheetOrder);
    pugi::xml_node fit = child(pr, "pageSetUpPr");
    if (!fit) fit = pr.append_child((xlsx::prefixOf(pr) + "pageSetUpPr").c_str());
    fit.remove_attribute("fitToPage");
    fit.append_attribute("fitToPage") = pages > 0 ? 1 : 0;
    // Must be asked before ensureChild creates the element, or a new page setup could not be told
    // from one with its own paper size.
    const bool had = bool(child(root, "pageSetup"));
    pugi::xml_node setup = ensureChild(root, "pageSetup", KWorksheetOrder);
    // A page setup names its paper: without one, programs print on Letter.
    if (!had) setup.append_attribute("paperSize") = KPaperA4;
    for (const char* a : {"fitToWidth", "fitToHeight"})
        setup.remove_attribute(a);
    if (pages > 0) {
        setup.append_attribute("fitToWidth") = pages;
        // A height of 0 lets the sheet run over as many pages as it needs, so only the width is
        // forced to fit.
        setup.append_attribute("fitToHeight") = 0;
    }
}

// A code of 0 or less removes the setting, and paperSize then returns 0.
void TSpreadsheetSheet::setPaperSize(int code) {
    m_modified = true;
    pugi::xml_node setup = ensureChild(m_doc.document_element(), "pageSetup", KWorksheetOrder);
    setup.remove_attribute("paperSize");
    if (code > 0) setup.prepend_attribute("paperSize") = code;
}

// Overlapping merges make a sheet that spreadsheet programs report as damaged, so they are refused
// before the tree is changed. Values in the covered cells are not removed.
void TSpreadsheetSheet::addMergedRange(const TSpreadsheetRange& range) {
    if (range.isEmpty() || range.lastRow > KSpreadsheetMaxRows || range.lastColumn > KSpreadsheetMaxColumns)
        throw EOfficeError(u"合并的单元格区域无效"_s);
    // Two ranges are apart when one ends before the other begins, in rows or in columns. A1:B2 and
    // B2:C3 share B2 and are refused; A1:B2 and C1:D2 are apart.
    for (const TSpreadsheetRange& m : mergedRanges())
        if (!(range.lastRow < m.firstRow || m.lastRow < range.firstRow || range.lastColumn < m.firstColumn ||
              m.lastColumn < range.firstColumn))
            throw EOfficeError(u"单元格区域 %1 与已合并的区域 %2 重叠"_s.arg(range.name(), m.name()));
    m_modified = true;
    pugi::xml_node list = ensureChild(m_doc.document_element(), "mergeCells", KWorksheetOrder);
    pugi::xml_node m = list.append_child((xlsx::prefixOf(list) + "mergeCell").c_str());
    m.append_attribute("ref") = range.name().toUtf8().constData();
    // The count is taken from the list after the addition, so it stays right even if the old
    // attribute was missing or wrong.
    list.remove_attribute("count");
    list.append_attribute("count") = int(std::distance(list.children().begin(), list.children().end()));
}

// --- Rows

namespace {

// Moves a reference as copying a formula does: parts marked with $ stay, the others shift. One row
// down, A5*$B$1 becomes A6*$B$1. Leaving the sheet returns false, which turns the reference into
// #REF!.
bool shiftRelative(TSpreadsheetReference& r, int dRow, int dCol) {
    if (r.hasRow && !r.rowAbsolute) {
        r.row += dRow;
        if (r.row < 1 || r.row > KSpreadsheetMaxRows) return false;
    }
    if (r.hasColumn && !r.columnAbsolute) {
        r.column += dCol;
        if (r.column < 1 || r.column > KSpreadsheetMaxColumns) return false;
    }
    return true;
}

// A space-separated list of ranges (sqref) with each range passed through `change`; ranges that
// fall off the sheet are dropped.
QString transformRangeList(const QString& list, const std::function<bool(TSpreadsheetReference&)>& change) {
    QStringList kept;
    for (const QString& piece : list.split(u' ', Qt::SkipEmptyParts)) {
        const QString t = TransformSpreadsheetReferences(piece, change);
        // A piece may hold a whole range, so one corner off the sheet drops the range. If nothing
        // is kept the result is empty, which insertRows uses to remove a merge.
        if (!t.contains(u"#REF!")) kept.append(t);
    }
    return kept.join(u' ');
}

} // namespace

// Gives each cell of a shared group its own formula text. Dependent cells are defined by their
// distance to the defining cell, so this must happen before rows move and distances change. The
// defining cells are gathered in a first pass, because a dependent can be reached before its
// definition.
void TSpreadsheetSheet::expandSharedFormulas() {
    struct Master {
        int row, column;
        QString text;
    };
    QHash<int, Master> masters;
    bool any = false;
    for (const auto& [r, row] : m_rows)
        for (const TSpreadsheetCell& c : row.cells)
            if (c.formula && c.formula->sharedIndex >= 0) {
                any = true;
                if (c.formula->sharedMaster)
                    masters.insert(c.formula->sharedIndex, {r, c.column, c.formula->text});
            }
    if (!any) return;
    m_modified = true;
    for (auto& [r, row] : m_rows) {
        for (TSpreadsheetCell& c : row.cells) {
            if (!c.formula || c.formula->sharedIndex < 0) continue;
            auto m = masters.constFind(c.formula->sharedIndex);
            if (m == masters.constEnd()) {
                c.formula.reset(); // nothing defines it: the value stays
                continue;
            }
            // A new object carries no shared index and no attributes, so the cell, the defining
            // one included, becomes an ordinary formula.
            auto f = std::make_shared<TSpreadsheetFormula>();
            // With A2*B2 defined in C2, the cell C5 is 3 rows away and gets A5*B5.
            const int dRow = r - m->row, dCol = c.column - m->column;
            f->text = TransformSpreadsheetReferences(
                m->text, [&](TSpreadsheetReference& ref) { return shiftRelative(ref, dRow, dCol); });
            c.formula = std::move(f);
        }
    }
}

// Opens empty rows before row at and moves that row and the ones below down. The checks come
// first, so a refused call leaves the sheet unchanged. Afterwards the references in formulas,
// merges, conditional formats, validations, links, the filter and the workbook's defined names are
// adapted to the new positions.
void TSpreadsheetSheet::insertRows(int at, int count) {
    if (count <= 0) return;
    if (at < 1 || at > KSpreadsheetMaxRows) throw EOfficeError(u"第 %1 行超出了表格的范围"_s.arg(at));
    // Rows above the insertion point do not move, so the limit matters only if the last row does.
    // The 64-bit sum keeps a huge count from overflowing.
    if (!m_rows.empty() && m_rows.rbegin()->first >= at &&
        m_rows.rbegin()->first + qint64(count) > KSpreadsheetMaxRows)
        throw EOfficeError(u"无法插入 %1 行：表格最后的单元格将超出表格的范围"_s.arg(count));
    expandSharedFormulas();
    m_modified = true;

    std::map<int, TSpreadsheetRow> moved;
    // Keys of a map cannot be changed, so the rows are moved into a new one. Shifting keeps their
    // order, which makes appending at the end the right place each time.
    for (auto& [r, row] : m_rows)
        moved.emplace_hint(moved.end(), r >= at ? r + count : r, std::move(row));
    m_rows.swap(moved);

    const QString own = m_name;
    // A reference without a sheet name means the sheet the formula is on. Names are compared
    // without regard to case, as spreadsheets treat them.
    auto onSheet = [&own](const TSpreadsheetReference& ref) {
        return ref.sheet.isEmpty() || ref.sheet.compare(own, Qt::CaseInsensitive) == 0;
    };
    // With 2 rows inserted at 5, A3:A10 grows to A3:A12 while A1:A4 stays. References with $ shift
    // as well, because here the cells themselves have moved. Whole columns have no row and are
    // unaffected.
    auto shift = [&](TSpreadsheetReference& ref) {
        if (onSheet(ref) && ref.hasRow && ref.row >= at) {
            ref.row += count;
            return ref.row <= KSpreadsheetMaxRows;
        }
        return true;
    };
    // False means that no range of the list is left on the sheet. A missing attribute counts as
    // unchanged.
    auto shiftAttr = [&](pugi::xml_node n, const char* name) {
        pugi::xml_attribute a = n.attribute(name);
        if (!a) return true;
        const QString t = transformRangeList(QString::fromUtf8(a.value()), shift);
        a.set_value(t.toUtf8().constData());
        return !t.isEmpty();
    };
    auto shiftText = [&](pugi::xml_node n) {
        if (n && n.first_child())
            n.first_child().set_value(
                TransformSpreadsheetReferences(QString::fromUtf8(n.child_value()), shift)
                    .toUtf8()
                    .constData());
    };

    for (auto& [r, row] : m_rows) {
        for (TSpreadsheetCell& c : row.cells) {
            if (!c.formula) continue;
            // A copy is changed and then put in place, since the old object may be shared with
            // another cell.
            auto f = std::make_shared<TSpreadsheetFormula>(*c.formula);
            f->text = TransformSpreadsheetReferences(f->text, shift);
            // An array formula names the cells it fills.
            const QString attrs = QString::fromUtf8(f->attributes);
            // The blank in front keeps the search from matching the end of a longer attribute
            // name. The searched text has 6 characters, so the range starts at refAt + 6 and runs
            // to the next quote.
            const qsizetype refAt = attrs.indexOf(u" ref=\""_s);
            if (refAt >= 0) {
                const qsizetype end = attrs.indexOf(u'"', refAt + 6);
                const QString moved = transformRangeList(attrs.mid(refAt + 6, end - refAt - 6), shift);
                f->attributes = (attrs.left(refAt + 6) + moved + attrs.mid(end)).toUtf8();
            }
            c.formula = std::move(f);
        }
    }

    pugi::xml_node root = m_doc.document_element();
    if (pugi::xml_node list = child(root, "mergeCells")) {
        for (pugi::xml_node m = list.first_child(); m;) {
            // The next sibling is fetched first, because the current node may be removed.
            pugi::xml_node next = m.next_sibling();
            if (isNamed(m, "mergeCell") && !shiftAttr(m, "ref")) list.remove_child(m);
            m = next;
        }
        list.remove_attribute("count");
        list.append_attribute("count") = int(std::distance(list.children().begin(), list.children().end()));
    }
    // conditionalFormatting can occur several times among the children of the worksheet, so the
    // loop visits them all instead of asking for the first.
    for (pugi::xml_node cf = root.first_child(); cf; cf = cf.next_sibling()) {
        if (isNamed(cf, "conditionalFormatting")) {
            shiftAttr(cf, "sqref");
            for (pugi::xml_node rule = child(cf, "cfRule"); rule; rule = rule.next_sibling())
                for (pugi::xml_node f = child(rule, "formula"); f; f = f.next_sibling())
                    if (isNamed(f, "formula")) shiftText(f);
        } else if (isNamed(cf, "dataValidations")) {
            for (pugi::xml_node v = child(cf, "dataValidation"); v; v = v.next_sibling()) {
                shiftAttr(v, "sqref");
                shiftText(child(v, "formula1"));
                shiftText(child(v, "formula2"));
            }
        } else if (isNamed(cf, "hyperlinks")) {
            for (pugi::xml_node h = child(cf, "hyperlink"); h; h = h.next_sibling())
                shiftAttr(h, "ref");
        } else if (isNamed(cf, "autoFilter")) {
            shiftAttr(cf, "ref");
        }
    }
    // Names of the workbook that point into this sheet (print area, print titles).
    pugi::xml_node names = child(m_book->m_workbookDoc.document_element(), "definedNames");
    for (pugi::xml_node d = child(names, "definedName"); d; d = d.next_sibling()) {
        if (!isNamed(d, "definedName") || !d.first_child()) continue;
        // A name belongs to the workbook, so a reference without a sheet does not say that it
        // means this one and is left alone. Five rows inserted at 10 turn Sheet1!$A$1:$D$20 into
        // Sheet1!$A$1:$D$25, as both corners are passed with the sheet name.
        d.first_child().set_value(TransformSpreadsheetReferences(QString::fromUtf8(d.child_value()),
                                                                 [&](TSpreadsheetReference& ref) {
                                                                     return ref.sheet.isEmpty() || shift(ref);
                                                                 })
                                      .toUtf8()
                                      .constData());
    }
}

// Replaces the target row completely, with its height and attributes; an absent source row leaves
// it empty. Relative references in the copied formulas move by the distance between the rows, as
// when a user copies a row.
void TSpreadsheetSheet::copyRow(int from, int to) {
    if (from < 1 || from > KSpreadsheetMaxRows || to < 1 || to > KSpreadsheetMaxRows)
        throw EOfficeError(u"第 %1 行超出了表格的范围"_s.arg(std::max(from, to)));
    if (from == to) return;
    // A dependent cell has no text that could be shifted, so shared formulas are expanded before
    // the row is read.
    expandSharedFormulas();
    m_modified = true;
    TSpreadsheetRow copy;
    if (auto it = m_rows.find(from); it != m_rows.end()) copy = it->second;
    const int dRow = to - from;
    for (TSpreadsheetCell& c : copy.cells) {
        // The copied text is the same, so its index in the shared strings stays valid. For other
        // types the index has no meaning.
        c.sharedString = c.type == TSpreadsheetCellType::Text ? c.sharedString : -1;
        if (!c.formula) continue;
        auto f = std::make_shared<TSpreadsheetFormula>();
        f->text = TransformSpreadsheetReferences(
            c.formula->text, [&](TSpreadsheetReference& ref) { return shiftRelative(ref, dRow, 0); });
        c.formula = std::move(f); // an array formula's copy is an ordinary one
    }
    m_rows[to] = std::move(copy);
    for (const TSpreadsheetRange& m : mergedRanges()) {
        // Only merges that lie entirely within the source row are repeated. The loop runs over a
        // list made beforehand, so adding merges does not disturb it.
        if (m.firstRow != from || m.lastRow != from) continue;
        const TSpreadsheetRange target{to, m.firstColumn, to, m.lastColumn};
        if (mergedRangeAt(to, m.firstColumn).isEmpty() && mergedRangeAt(to, m.lastColumn).isEmpty())
            addMergedRange(target);
    }
}

// Inserts the copies directly below the row, so nothing is overwritten. Cells, height and row
// attributes are taken over, along with the merges that lie within that single row.
void TSpreadsheetSheet::insertRowCopies(int row, int copies) {
    if (copies <= 0) return;
    if (row < 1 || row > KSpreadsheetMaxRows) throw EOfficeError(u"第 %1 行超出了表格的范围"_s.arg(row));
    insertRows(row + 1, copies); // also turns shared formulas into plain ones
    m_modified = true;
    // Done in one pass rather than row by row: a template row copied for a thousand records
    // must not read the merged cells a thousand times.
    TSpreadsheetRow source;
    // Read after the insertion, so that the source formulas already point to the shifted rows
    // below.
    if (auto it = m_rows.find(row); it != m_rows.end()) source = it->second;
    std::vector<size_t> formulaCells;
    for (size_t i = 0; i < source.cells.size(); ++i) {
        TSpreadsheetCell& c = source.cells[i];
        c.sharedString = c.type == TSpreadsheetCellType::Text ? c.sharedString : -1;
        if (c.formula) formulaCells.push_back(i);
    }
    // insertRows has freed the rows from row + 1 on, so this is the first row after the gap. It is
    // the right hint for each copy in turn, and inserting needs no search.
    auto hint = m_rows.lower_bound(row + 1);
    for (int k = 1; k <= copies; ++k) {
        TSpreadsheetRow copy = source;
        // The other cells are finished with the plain copy. A formula B5*C5 in row 5 becomes B6*C6
        // in the first copy and B7*C7 in the second.
        for (size_t i : formulaCells) {
            TSpreadsheetCell& c = copy.cells[i];
            auto f = std::make_shared<TSpreadsheetFormula>();
            f->text = TransformSpreadsheetReferences(
                c.formula->text, [&](TSpreadsheetReference& ref) { return shiftRelative(ref, k, 0); });
            c.formula = std::move(f); // an array formula's copy is an ordinary one
        }
        hint = std::next(m_rows.insert_or_assign(hint, row + k, std::move(copy)));
    }
    const QList<TSpreadsheetRange> merged = mergedRanges();
    // oneRow holds the merges to repeat, inBand those that already reach into the new rows, such
    // as one that began above and was stretched by the insertion.
    QList<TSpreadsheetRange> oneRow, inBand;
    for (const TSpreadsheetRange& m : merged) {
        if (m.firstRow == row && m.lastRow == row) oneRow.append(m);
        if (m.lastRow > row && m.firstRow <= row + copies) inBand.append(m);
    }
    // Returns before ensureChild, so that no empty mergeCells element is created.
    if (oneRow.isEmpty()) return;
    pugi::xml_node list = ensureChild(m_doc.document_element(), "mergeCells", KWorksheetOrder);
    const std::string name = xlsx::prefixOf(list) + "mergeCell";
    for (int k = 1; k <= copies; ++k) {
        for (const TSpreadsheetRange& m : oneRow) {
            const TSpreadsheetRange target{row + k, m.firstColumn, row + k, m.lastColumn};
            bool overlaps = false;
            // Comparing with the old merges is enough: the ones added here repeat ranges that do
            // not overlap, each in a row of its own copy.
            for (const TSpreadsheetRange& b : inBand)
                overlaps =
                    overlaps || !(target.lastRow < b.firstRow || b.lastRow < target.firstRow ||
                                  target.lastColumn < b.firstColumn || b.lastColumn < target.firstColumn);
            if (!overlaps)
                list.append_child(name.c_str()).append_attribute("ref") = target.name().toUtf8().constData();
        }
    }
    list.remove_attribute("count");
    list.append_attribute("count") = int(std::distance(list.children().begin(), list.children().end()));
}

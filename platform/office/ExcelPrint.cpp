#include "platform/office/ExcelPrint.h"

#include "platform/office/CellTextFit.h"
#include "platform/office/ExcelStyle.h"
#include "platform/office/OfficeError.h"
#include "platform/office/OfficeTemplate.h"
#include "platform/office/SpreadsheetNumberFormat.h"
#include "platform/office/SpreadsheetReferences.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString KDefinitionError = u"定义错误!"_s;

struct CellPos {
    int row, column;
};

qint64 key(int row, int column) {
    return (qint64(row) << 16) | column;
}

// Text cells whose whole text passes `matches`, in the order a find over the sheet meets them:
// by rows, starting after A1, so A1 comes last.
template <class Pred> std::vector<CellPos> findCells(const TSpreadsheetSheet& sheet, Pred matches) {
    std::vector<CellPos> found;
    bool a1 = false;
    for (const auto& [r, row] : sheet.rows())
        for (const TSpreadsheetCell& c : row.cells)
            if (c.type == TSpreadsheetCellType::Text && matches(c.text)) {
                if (r == 1 && c.column == 1)
                    a1 = true;
                else
                    found.push_back({r, c.column});
            }
    if (a1) found.push_back({1, 1});
    return found;
}

// The cell's format, or where the template left it General, the format that shows the value as
// the field's display format does on screen.
int shownStyle(TSpreadsheetSheet& sheet, int row, int column, const TField* f) {
    const int style = sheet.style(row, column);
    TSpreadsheetStyles& styles = sheet.workbook().styles();
    if (styles.numberFormatKind(style) != TNumberFormatKind::General) return style;
    const QString code = TExcelPrint::NumberFormatOf(f);
    return code.isEmpty() ? style : styles.derive(style, TSpreadsheetStyle{.numberFormat = code});
}

// A figure shown "*" for lack of a right.
bool masked(const TField* f) {
    return f->DisplayFormat().startsWith(u'*') || (f->OnGetText && f->DisplayText() == u"*");
}

void writeValue(TSpreadsheetSheet& sheet, int row, int column, const TField* f) {
    // A figure shown "*" for lack of a right prints "*" too.
    if (masked(f)) {
        sheet.setText(row, column, u"*"_s);
        return;
    }
    switch (f->DataType()) {
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
    case ftDataSet:
        sheet.clearValue(row, column);
        return;
    default:
        break;
    }
    if (f->IsNull()) {
        sheet.clearValue(row, column);
        return;
    }
    switch (f->DataType()) {
    case ftBoolean:
        sheet.setBoolean(row, column, f->AsBoolean());
        return;
    case ftDate:
        sheet.setDate(row, column, f->AsDate(), shownStyle(sheet, row, column, f));
        return;
    case ftTime:
        sheet.setTime(row, column, f->AsDateTime().time());
        return;
    case ftDateTime:
    case ftTimeStamp:
        sheet.setDateTime(row, column, f->AsDateTime(), shownStyle(sheet, row, column, f));
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        sheet.setNumber(row, column, double(f->AsLargeInt()), shownStyle(sheet, row, column, f));
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        sheet.setNumber(row, column, f->AsFloat(), shownStyle(sheet, row, column, f));
        return;
    default:
        // Texts stay texts: codes with leading zeros, IMEIs, and a value beginning with "=" never
        // turns into a formula.
        sheet.setText(row, column, f->AsString());
        return;
    }
}

// The height a filled row needs for the texts it shows, in points; 0 when a row of the default
// height holds them. A long text of a wrapping cell (a long product name) takes the lines the
// printing program breaks it into, and a line of CJK text the height of its font, more than the
// default row gives it: printed in a lower row its lower part would lie on the cell's underline.
// Every program then prints the row as tall as its text, whether or not it fits rows to their
// content itself.
// The formats of the filled cells, each read from the styles part once: a thousand rows share a
// handful of them.
class StyleMemo {
public:
    explicit StyleMemo(const TSpreadsheetStyles& Styles) : m_styles(Styles) {}
    const TSpreadsheetStyle& operator()(int Index) {
        auto it = m_known.find(Index);
        if (it == m_known.end()) it = m_known.emplace(Index, m_styles.style(Index)).first;
        return it->second;
    }

private:
    const TSpreadsheetStyles& m_styles;
    std::unordered_map<int, TSpreadsheetStyle> m_known;
};

double neededHeight(const TSpreadsheetSheet& sheet, int row, const TCellTextFit& fit, StyleMemo& styles) {
    const auto it = sheet.rows().find(row);
    if (it == sheet.rows().end()) return 0;
    double needed = 0;
    for (const TSpreadsheetCell& c : it->second.cells) {
        if (c.type != TSpreadsheetCellType::Text || c.text.isEmpty()) continue;
        const TSpreadsheetStyle& style = styles(c.style);
        const bool cjk =
            std::any_of(c.text.cbegin(), c.text.cend(), [](QChar ch) { return ch.unicode() >= 0x2E80; });
        int lines = 1;
        if (style.wrapText.value_or(false)) {
            // The room of the cell, or of the merged range it begins.
            double width = 0;
            const TSpreadsheetRange merged = sheet.mergedRangeAt(row, c.column);
            const int first = merged.isEmpty() ? c.column : merged.firstColumn;
            const int last = merged.isEmpty() ? c.column : merged.lastColumn;
            if (!merged.isEmpty() && (merged.firstRow != row || merged.rowCount() > 1)) continue;
            for (int col = first; col <= last; ++col) {
                const double w = sheet.columnWidth(col);
                width += w > 0 ? w : 8.43;
            }
            lines = fit.Lines(c.text, style, width);
        }
        if (lines < 2 && !cjk) continue;
        needed = std::max(needed, lines * TExcelStyle::LineHeight(style.fontSize.value_or(11.0)) + 2);
    }
    return needed;
}

} // namespace

TExcelPrint::TExcelPrint() = default;
TExcelPrint::~TExcelPrint() = default;

void TExcelPrint::AddDetailDataset(const QString& CNName, TClientDataSet* Dataset) {
    m_listDetailDataset.append({CNName, Dataset});
}

QString TExcelPrint::NumberFormatOf(const TField* Field) {
    if (!Field) return {};
    switch (Field->DataType()) {
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return TSpreadsheetNumberFormat::fromDisplayFormat(Field->DisplayFormat(), true);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftFloat:
    case ftExtended:
    case ftSingle:
        return TSpreadsheetNumberFormat::fromDisplayFormat(Field->DisplayFormat(), false);
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // Money reads with two decimals where the field says nothing else.
        return Field->DisplayFormat().isEmpty()
                   ? u"#,##0.00"_s
                   : TSpreadsheetNumberFormat::fromDisplayFormat(Field->DisplayFormat(), false);
    default:
        return {};
    }
}

TField* TExcelPrint::FindFieldByLabel(const TClientDataSet* Dataset, const QString& Label) {
    if (!Dataset) return nullptr;
    for (TField* f : *Dataset->Fields())
        if (f->DisplayLabel().compare(Label, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TSpreadsheetSheet& TExcelPrint::sheet() {
    if (!m_book) throw EOfficeError(u"还没有生成打印的表格"_s);
    return m_book->sheet(m_book->activeSheetIndex());
}

void TExcelPrint::Close() {
    m_book.reset();
}

void TExcelPrint::Generate() {
    Close();
    if (m_styleFileName.isEmpty()) throw EOfficeError(u"请先选择一个样式文件"_s);
    const QString file = NativeOfficeTemplate(m_styleFileName, TOfficeTemplateKind::Excel, KTimeoutMs);
    m_book = TSpreadsheetWorkbook::open(file, KTimeoutMs);
    // A macro template is filled as data only: its code is never run and not carried along.
    if (m_book->hasMacros()) m_book->removeMacros();
    // A sheet whose page setup names no paper would print on Letter.
    for (int i = 0; i < m_book->sheetCount(); ++i)
        if (m_book->sheet(i).paperSize() == 0) m_book->sheet(i).setPaperSize(TSpreadsheetSheet::KPaperA4);
    for (const auto& [name, dataset] : std::as_const(m_listDetailDataset))
        FillDetailRows(name, dataset);
    if (m_masterDataset) FillMasterCells();
    // The template's stored results (a total of 0 over its empty marker row) would be shown as
    // they are by programs that do not recalculate on opening.
    sheet().dropFormulaResults();
}

void TExcelPrint::FillDetailRows(const QString& Name, TClientDataSet* Dataset) {
    TSpreadsheetSheet& s = sheet();
    const QString prefix = u'<' + Name + u'.';
    auto isMarker = [&](const QString& t) {
        return t.size() > prefix.size() && t.startsWith(prefix, Qt::CaseInsensitive) && t.endsWith(u'>');
    };
    const std::vector<CellPos> first = findCells(s, isMarker);
    if (first.empty()) return;
    const int count = Dataset && Dataset->Active() ? Dataset->RecordCount() : 0;
    if (count > 1) s.insertRowCopies(first.front().row, count - 1);

    // The copies carry the markers too; a column's fill overwrites them, so each is met once.
    QSet<qint64> written;
    // Columns of figures the user may not see: (column, first row, last row).
    struct TMaskedColumn {
        int column, first, last;
    };
    std::vector<TMaskedColumn> maskedColumns;
    for (const CellPos& m : findCells(s, isMarker)) {
        if (written.contains(key(m.row, m.column))) continue;
        QString label = s.text(m.row, m.column);
        label.remove(prefix, Qt::CaseInsensitive);
        label.remove(u'>');
        const TField* field = FindFieldByLabel(Dataset, label);
        if (!field) {
            s.setText(m.row, m.column, KDefinitionError);
            continue;
        }
        if (masked(field)) maskedColumns.push_back({m.column, m.row, m.row + std::max(count, 1) - 1});
        if (count == 0) {
            s.clearValue(m.row, m.column);
            continue;
        }
        Dataset->DisableControls();
        try {
            int k = 0;
            for (Dataset->First(); !Dataset->Eof(); Dataset->Next(), ++k) {
                writeValue(s, m.row + k, m.column, field);
                written.insert(key(m.row + k, m.column));
            }
        } catch (...) {
            Dataset->EnableControls();
            throw;
        }
        Dataset->EnableControls();
    }
    // Each record's row as tall as its longest text needs; a row the template made taller stays so.
    const TCellTextFit fit(s.workbook().styles());
    StyleMemo styles(s.workbook().styles());
    for (int k = 0; k < count; ++k)
        if (const double needed = neededHeight(s, first.front().row + k, fit, styles);
            needed > s.rowHeight(first.front().row + k))
            s.setRowHeight(first.front().row + k, needed);
    // A total of figures shown "*" is a figure too: it prints "*", never the 0 of the texts.
    if (maskedColumns.empty()) return;
    std::vector<CellPos> derived;
    for (const auto& [r, row] : s.rows())
        for (const TSpreadsheetCell& c : row.cells) {
            if (!c.hasFormula()) continue;
            bool reads = false;
            TransformSpreadsheetReferences(c.formula->text, [&](TSpreadsheetReference& ref) {
                for (const TMaskedColumn& m : maskedColumns)
                    reads = reads || (ref.sheet.isEmpty() && ref.hasColumn && ref.hasRow &&
                                      ref.column == m.column && ref.row >= m.first && ref.row <= m.last + 1);
                return true;
            });
            if (reads) derived.push_back({r, c.column});
        }
    for (const CellPos& p : derived)
        s.setText(p.row, p.column, u"*"_s);
}

void TExcelPrint::FillMasterCells() {
    TSpreadsheetSheet& s = sheet();
    auto isMarker = [](const QString& t) { return t.size() >= 2 && t.startsWith(u'<') && t.endsWith(u'>'); };
    // Found once: a value that itself reads "<…>" is written and not taken up again.
    QSet<int> filled;
    for (const CellPos& m : findCells(s, isMarker)) {
        QString label = s.text(m.row, m.column);
        label.remove(u'<');
        label.remove(u'>');
        if (const TField* field = FindFieldByLabel(m_masterDataset, label)) {
            writeValue(s, m.row, m.column, field);
            filled.insert(m.row);
            continue;
        }
        const int base = s.style(m.row, m.column);
        const int red = m_book->styles().derive(base, TSpreadsheetStyle{.fontColor = QColor(255, 0, 0)});
        s.setText(m.row, m.column, KDefinitionError, red);
    }
    // A long text of the head (a note, an address) gets the lines it needs; a row the template
    // made taller stays so.
    const TCellTextFit fit(s.workbook().styles());
    StyleMemo styles(s.workbook().styles());
    for (const int row : std::as_const(filled))
        if (const double needed = neededHeight(s, row, fit, styles); needed > s.rowHeight(row))
            s.setRowHeight(row, needed);
}

void TExcelPrint::SaveAs(const QString& DestFileName) {
    if (!m_book) throw EOfficeError(u"还没有生成打印的表格"_s);
    m_book->save(DestFileName, KTimeoutMs);
}

void TExcelPrint::ExportPdf(const QString& PdfFileName) {
    if (!m_book) throw EOfficeError(u"还没有生成打印的表格"_s);
    QTemporaryDir tmp;
    if (!tmp.isValid()) throw EOfficeError(u"无法创建临时文件夹：%1"_s.arg(tmp.errorString()));
    const QString staged = tmp.filePath(u"print.xlsx"_s);
    m_book->save(staged, KTimeoutMs);
    ConvertOfficeToPdf(staged, PdfFileName, KTimeoutMs);
}

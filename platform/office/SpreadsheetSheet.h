#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetTypes.h"

class TSpreadsheetWorkbook;
class TXlsxSharedStrings;

// The formula of a cell, kept apart because few cells have one.
struct TSpreadsheetFormula {
    QString text;              // without "="; empty for a cell sharing another cell's formula
    QByteArray attributes;     // raw attributes of <f> as read (shared and array formulas)
    int sharedIndex = -1;      // si of a shared formula
    bool sharedMaster = false; // the cell that defines a shared formula
};

// One cell as stored. Dates are numbers whose format is a date format, as in the file.
struct TSpreadsheetCell {
    int column = 0;
    int style = 0;         // cell format number in the workbook's TSpreadsheetStyles
    int sharedString = -1; // index in the file's string table, kept while the text is unchanged
    TSpreadsheetCellType type = TSpreadsheetCellType::Empty;
    double number = 0;                                  // Number; Boolean as 0/1
    QString text;                                       // Text; Error ("#DIV/0!")
    std::shared_ptr<const TSpreadsheetFormula> formula; // null when none

    bool hasFormula() const { return bool(formula); }
};

struct TSpreadsheetRow {
    std::vector<TSpreadsheetCell> cells; // ascending by column
    double height = 0;                   // points; 0 = the sheet's default
    QByteArray attributes;               // other attributes as read (hidden, s, outlineLevel ...)
};

// A worksheet. Rows and columns are numbered from 1 (A1 is (1, 1)). What the sheet holds
// besides cells (views, column widths, merged cells, page setup, drawings, conditional formats)
// is kept as read and changed only through the methods here.
class TSpreadsheetSheet {
public:
    TSpreadsheetSheet(const TSpreadsheetSheet&) = delete;
    TSpreadsheetSheet& operator=(const TSpreadsheetSheet&) = delete;

    QString name() const { return m_name; }
    TSpreadsheetWorkbook& workbook() const { return *m_book; }

    // --- Reading
    // The stored cell, or nullptr when the cell was never written.
    const TSpreadsheetCell* cell(int row, int column) const;
    TSpreadsheetCellType cellType(int row, int column) const;
    // Typed value: QString, double, bool, QDate (date format), QDateTime (date and time format),
    // QTime (time format, under one day), or a null QVariant (empty or error cell).
    QVariant value(int row, int column) const;
    // The text as the sheet shows it: the number format applied, TRUE/FALSE, "#N/A".
    QString text(int row, int column) const;
    // The text an import takes: numbers as plain decimals ("1234.5"), dates as yyyy-MM-dd
    // (with " hh:mm:ss" when there is a time), TRUE/FALSE, errors as empty.
    QString plainText(int row, int column) const;
    // The formula without "=", empty when none.
    QString formula(int row, int column) const;
    int style(int row, int column) const;
    // Rows and columns holding a value or formula; empty when the sheet has none.
    TSpreadsheetRange usedRange() const;
    const std::map<int, TSpreadsheetRow>& rows() const { return m_rows; }
    QList<TSpreadsheetRange> mergedRanges() const;
    // The merged range covering the cell, or an empty range.
    TSpreadsheetRange mergedRangeAt(int row, int column) const;
    // Width in characters as the file stores it; 0 when the column has the default width.
    double columnWidth(int column) const;
    double rowHeight(int row) const;
    // Rows and columns frozen at the top and left.
    int frozenRows() const;
    int frozenColumns() const;
    // The paper the sheet prints on, by the file's code (KPaperA4, 1 for Letter); 0 when the
    // sheet names none. A page setup that names none is read as Letter.
    int paperSize() const;
    static constexpr int KPaperA4 = 9;

    // --- Writing. `style` is a cell format number; -1 keeps the cell's format.
    // Text is always stored as text: "=1+1" or "0012" stay exactly that. Texts longer than a
    // cell can hold are cut to 32767 characters. An empty text clears the value.
    void setText(int row, int column, const QString& text, int style = -1);
    void setNumber(int row, int column, double value, int style = -1);
    void setBoolean(int row, int column, bool value, int style = -1);
    // Dates get a date format (yyyy-mm-dd, with hh:mm:ss for times) unless `style` or the cell's
    // format already is one. Dates before 1900 cannot be serial numbers and are written as text.
    void setDate(int row, int column, QDate value, int style = -1);
    void setDateTime(int row, int column, const QDateTime& value, int style = -1);
    void setTime(int row, int column, QTime value, int style = -1);
    // By type: QString, numbers, bool, QDate, QDateTime, QTime; a null or invalid value clears.
    void setValue(int row, int column, const QVariant& value, int style = -1);
    // A formula ("SUM(B2:B11)", a leading "=" is dropped) with the value it computes, which
    // programs show until they recalculate.
    void setFormula(int row, int column, const QString& formula, const QVariant& cachedValue = QVariant(),
                    int style = -1);
    // "SUM(L<firstRow>:L<lastRow>)" for the column, with the sum of its numbers there as the
    // cached value, which is returned. Without rows (lastRow < firstRow) the cell gets 0.
    double setSumFormula(int row, int column, int firstRow, int lastRow, int style = -1);
    void clearValue(int row, int column); // keeps the format
    // Every formula of the sheet loses the result stored with it (the formula stays), so a program
    // opening the file computes it rather than showing what the file held before the cells changed.
    void dropFormulaResults();
    void setStyle(int row, int column, int style);
    // Changes the format of every cell in the range (creating empty cells where needed), e.g.
    // borders around a table: applyStyle(range, {.border = TBorderLine::Thin}).
    void applyStyle(const TSpreadsheetRange& range, const TSpreadsheetStyle& change);
    void setColumnWidth(int column, double width);
    // Sets the widths of the columns that hold values to fit their shown texts.
    void autoFitColumns(int firstColumn = 1, int lastColumn = KSpreadsheetMaxColumns);
    void setRowHeight(int row, double height);
    // Freezes the first `rows` rows and `columns` columns; (0, 0) unfreezes.
    void freezePanes(int rows, int columns = 0);
    // Printing scales the sheet to `pages` pages wide (as many pages high as it takes); 0 prints
    // at 100 %.
    void setFitToPagesWide(int pages);
    void setPaperSize(int code);
    // Throws EOfficeError when the range overlaps a merged range.
    void addMergedRange(const TSpreadsheetRange& range);

    // --- Rows, as a template filler moves them. References follow as in Excel: formulas of this
    // sheet, merged cells, conditional formats, validations, hyperlinks, the filter and the
    // workbook's names (print area) that point at or below `row` move down, so a range that
    // spans the insertion widens ("SUM(B5:B6)" becomes "SUM(B5:B9)" when 3 rows go in at row 6).
    // Not adjusted: references from other sheets and pictures anchored in drawings.
    // Throws EOfficeError when used cells would be pushed off the sheet.
    void insertRows(int row, int count);
    // Row `to` becomes a copy of row `from`: values, formats, height, one-row merges, and formulas
    // with their relative references moved by the distance (as Excel copies a row).
    void copyRow(int from, int to);
    // Inserts `copies` rows below `row`, each a copy of it.
    void insertRowCopies(int row, int copies);

private:
    friend class TSpreadsheetWorkbook;
    TSpreadsheetSheet(TSpreadsheetWorkbook* book, const QString& name);

    void createEmpty(bool selected);
    void load(const std::string& xml, const TXlsxSharedStrings& sst, int styleCount);
    std::string save(TXlsxSharedStrings& sst);
    TSpreadsheetCell& touch(int row, int column);
    TSpreadsheetCell* find(int row, int column);
    void setCellValue(TSpreadsheetCell& c, const QVariant& value, int style, bool keepFormula);
    int dateStyle(int current, int requested, TNumberFormatKind kind, const QString& code);
    pugi::xml_node sheetView();
    void expandSharedFormulas();

    TSpreadsheetWorkbook* m_book;
    QString m_name;
    pugi::xml_document m_doc; // the sheet without its cells
    std::map<int, TSpreadsheetRow> m_rows;
    QHash<qint64, int> m_dateStyles; // (format, kind) -> format showing that kind
    bool m_modified = false;
};

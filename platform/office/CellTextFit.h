#pragma once

// How many lines a text takes in a wrapping cell as the office program that prints the sheet
// lays it out: measured with the fonts the cell names, as this computer resolves them (CJK
// characters through its fallback fonts, as the office program finds them too), against the
// column's width in the sheet's unit, the width of a digit of the workbook's default font.
// Without a GUI application there are no fonts to measure with: a CJK character then counts two
// digits and any other character one, the widest a font makes them.
//
//   const TCellTextFit fit(book.styles());
//   const int lines = fit.Lines(text, book.styles().style(cell.style), sheet.columnWidth(column));

#include "platform/office/SpreadsheetStyles.h"

#include <QFont>
#include <QString>

class TCellTextFit {
public:
    explicit TCellTextFit(const TSpreadsheetStyles& Styles);

    // Lines of Text (a line feed starts a new one) in a cell Width characters wide.
    int Lines(const QString& Text, const TSpreadsheetStyle& Style, double Width) const;

private:
    QFont FontOf(const TSpreadsheetStyle& Style) const;

    TSpreadsheetStyle m_default;
    bool m_measured = false;
    double m_digit = 0; // the unit of column widths, in pixels
};

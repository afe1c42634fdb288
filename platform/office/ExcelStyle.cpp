/*
 * Lays a form's pages out as a spreadsheet template whose marker cells the print filler later
 * replaces with record values. Build runs WritePage for each page over one shared running row,
 * then sets the column widths and puts the title on top; CreateModule saves the result in a way
 * chosen by the file extension. WritePage notes in m_widths the room its columns want, so Build
 * can size them only after the last page.
 */
#include "platform/office/ExcelStyle.h"

#include "platform/data/ClientDataSet.h"
#include "platform/office/ExcelPrint.h"
#include "platform/office/OfficeError.h"
#include "platform/office/SpreadsheetStyles.h"
#include "platform/office/SpreadsheetWorkbook.h"

#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QColor KTitleFill(0xE1, 0xE1, 0xE1);

// Complements rightAligned, which leaves these two types out: WritePage asks both, so these
// amounts align right as well.
bool isMoney(TFieldType t) {
    return t == ftBCD || t == ftFMTBcd;
}

bool rightAligned(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftSingle:
        return true;
    default:
        return false;
    }
}

} // namespace

QString TExcelStyle::ColumnLetter(int Column) {
    return SpreadsheetColumnName(Column);
}

void TExcelStyle::CreateModule() {
    TSpreadsheetWorkbook book;
    Build(book);
    const QString ext = QFileInfo(m_fileName).suffix().toLower();
    if (ext == u"xlsx" || ext == u"xlsm" || ext == u"xltx" || ext == u"xltm") {
        book.save(m_fileName);
        return;
    }
    // A legacy name gets the same content: no office program is needed to make a template.
    const QByteArray data = book.saveXlsxData(true);
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // template as it was.
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw EOfficeError(u"无法保存文件“%1”：%2"_s.arg(m_fileName, out.errorString()));
}

void TExcelStyle::Build(TSpreadsheetWorkbook& Book) {
    TSpreadsheetSheet& s = Book.sheet(0);
    m_widths.clear();
    int r = 1;
    for (const TStylePage& page : std::as_const(m_pages)) {
        WritePage(s, page.Controls, r);
        r += 1;
    }
    // Six columns 14 wide, or (FitWidths) each column as wide as what it shows: dates and serial
    // numbers whole, long names wrapped.
    int columns = 6;
    if (m_fitWidths)
        for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
            columns = std::max(columns, it.key());
    // A column nobody widened gets 14; a noted width of 5 becomes 8 and one of 34 becomes 30.
    for (int c = 1; c <= columns; ++c)
        s.setColumnWidth(c, m_fitWidths ? std::clamp(m_widths.value(c, 14.0), 8.0, 30.0) : 14.0);
    // The pages were laid out from row 1, so this moves them down to row 3 and leaves row 2 blank.
    // The title must come after it, or it would be moved too.
    s.insertRows(1, 2);
    const int title = Book.styles().add(
        {.fontSize = 16, .bold = true, .horizontalAlignment = THorizontalAlignment::Center});
    s.setText(1, 1, m_moduleName, title);
    s.addMergedRange({1, 1, 1, columns});
    s.setRowHeight(1, 24); // room for the title's larger font
    // Every column prints on one page's width, whatever the fonts of the printing program.
    s.setFitToPagesWide(1);
}

// Counts UTF-16 units, so "明细A" gives 5 and a character stored as a surrogate pair gives 4.
double TExcelStyle::TextWidth(const QString& Text) {
    double w = 0;
    for (QChar ch : Text)
        w += ch.unicode() >= 0x2E80 ? 2.0 : 1.0;
    return w;
}

// Where there is a format code, its length stands for the length of the value: "yyyy-mm-dd" gives
// 10 + 2 = 12. Name fields give 9 to 25, so a display width of 50 ends as 25. Build still clamps
// the result.
double TExcelStyle::FieldWidth(const TField* Field) {
    if (!Field) return 14;
    const QString code = TExcelPrint::NumberFormatOf(Field);
    switch (Field->DataType()) {
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        return code.isEmpty() ? 20 : TextWidth(code) + 2;
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        // Codes and names up to their size; longer ones wrap.
        return std::clamp(double(Field->DisplayWidth()), 8.0, 24.0) + 1;
    case ftMemo:
    case ftWideMemo:
        return 24;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftShortint:
    case ftByte:
        return code.isEmpty() ? 8 : TextWidth(code) + 2;
    default:
        return 13;
    }
}

void TExcelStyle::Widen(int Column, double Width) {
    m_widths[Column] = std::max(m_widths.value(Column, 0.0), Width);
}

// R comes in as the first free row. It goes out as the last row used after an input, but one past
// the table after a list; Build adds 1 in both cases, so a page ending in a table is followed by a
// blank row.
void TExcelStyle::WritePage(TSpreadsheetSheet& s, const QList<TStyleControl>& Controls, int& R) {
    TSpreadsheetStyles& styles = s.workbook().styles();
    const int titleStyle = styles.add({.fillColor = KTitleFill,
                                       .border = TBorderLine::Thin,
                                       .horizontalAlignment = THorizontalAlignment::Center,
                                       .verticalAlignment = TVerticalAlignment::Center,
                                       .wrapText = true});
    const int markerRight = styles.add({.border = TBorderLine::Thin,
                                        .horizontalAlignment = THorizontalAlignment::Right,
                                        .verticalAlignment = TVerticalAlignment::Center});
    const int markerLeft = styles.add({.border = TBorderLine::Thin,
                                       .horizontalAlignment = THorizontalAlignment::Left,
                                       .verticalAlignment = TVerticalAlignment::Center,
                                       .wrapText = true});
    const int captionStyle = styles.add({.horizontalAlignment = THorizontalAlignment::Right,
                                         .verticalAlignment = TVerticalAlignment::Top,
                                         .wrapText = true});
    const int valueStyle = styles.add({.bottomBorder = TBorderLine::Thin,
                                       .horizontalAlignment = THorizontalAlignment::Left,
                                       .verticalAlignment = TVerticalAlignment::Top,
                                       .wrapText = true});
    const int mergedValueStyle = styles.add({.bottomBorder = TBorderLine::Thin,
                                             .horizontalAlignment = THorizontalAlignment::Left,
                                             .verticalAlignment = TVerticalAlignment::Top,
                                             .wrapText = true});
    const int lineStyle = styles.add({.bottomBorder = TBorderLine::Thin});
    // A marker's cell in the number format its field is shown in.
    auto formatted = [&](int base, const TField* f) {
        // The filler replaces only a General format with the field's own, so a format set here is
        // the one that prints.
        const QString code = TExcelPrint::NumberFormatOf(f);
        return code.isEmpty() ? base : styles.derive(base, TSpreadsheetStyle{.numberFormat = code});
    };

    int prevCol = -1;
    bool lastWasTable = false;
    for (qsizetype i = 0; i < Controls.size(); ++i) {
        const TStyleControl& ctl = Controls[i];
        // Controls share a row while Col rises: columns 0, 1, 2, 0 put the fourth control on a new
        // row.
        if (prevCol >= ctl.Col) R += 1;
        if (ctl.kind == TStyleControl::Kind::Related) {
            // After an input in row 5, a list at Col 0 has already moved to row 6; this moves it
            // to 7 and keeps row 6 blank.
            if (!lastWasTable && i > 0) R += 1;
            const QStringList sums = ctl.SumFields.split(u';', Qt::SkipEmptyParts);
            bool anySum = false;
            int col = 0;
            for (TField* f : ColumnFields(ctl)) {
                ++col;
                s.setText(R, col, f->DisplayLabel(), titleStyle);
                const int marker = formatted(
                    rightAligned(f->DataType()) || isMoney(f->DataType()) ? markerRight : markerLeft, f);
                // The filler finds this cell by the detail's name, so Caption must equal the name
                // given to AddDetailDataset.
                s.setText(R + 1, col, u"<%1.%2>"_s.arg(ctl.Caption, f->DisplayLabel()), marker);
                Widen(col, std::max(TextWidth(f->DisplayLabel()) + 2, FieldWidth(f)));
                bool summed = false;
                for (const QString& name : sums)
                    summed = summed || name.trimmed().compare(f->FieldName(), Qt::CaseInsensitive) == 0;
                if (summed) {
                    const QString l = ColumnLetter(col);
                    // With R = 5 and col = 3, the titles are in row 5, the marker in 6, the thin
                    // row in 7, and C8 holds Sum(C6:C7). Three records insert two rows, and the
                    // range grows to C6:C9.
                    s.setFormula(R + 3, col, u"Sum(%1%2:%1%3)"_s.arg(l).arg(R + 1).arg(R + 2), 0.0,
                                 formatted(0, f));
                    anySum = true;
                }
            }
            // Rows as tall as a line of CJK text: at the default height its lower part would lie
            // on the cell's border.
            s.setRowHeight(R, OneLineRowHeight());
            s.setRowHeight(R + 1, OneLineRowHeight());
            if (anySum) {
                // The thin row lies inside every total, so rows inserted for records are summed.
                s.setRowHeight(R + 2, 5);
                s.setRowHeight(R + 3, OneLineRowHeight());
                R += 4;
            } else {
                R += 2;
            }
            // Makes a following control at Col 0 to 2 step down once more: a table with totals in
            // rows 5 to 8 leaves R at 9, and the next control starts in row 10.
            prevCol = 2;
            lastWasTable = true;
        } else if (ctl.kind == TStyleControl::Kind::Input) {
            // Each form column takes two sheet columns, caption and value, and the span is cut to
            // stay within six. Col 1 with ColWidth 2 puts the caption in column 3 and the value in
            // 4 to 6.
            const int c = std::clamp(ctl.Col, 0, 2), w = std::clamp(ctl.ColWidth, 1, 3 - c);
            // A value of CJK text sits above its underline, not on it.
            s.setRowHeight(R, OneLineRowHeight());
            s.setText(R, 2 * c + 1, ctl.Caption + u"："_s, captionStyle);
            Widen(2 * c + 1, TextWidth(ctl.Caption) + 3);
            // The filler looks the caption up among the master's display labels; one that matches
            // none prints as "定义错误!".
            s.setText(R, 2 * c + 2, u'<' + ctl.Caption + u'>',
                      formatted(w > 1 ? mergedValueStyle : valueStyle, ctl.Field));
            if (w > 1) {
                s.addMergedRange({R, 2 * c + 2, R, 2 * c + 2 * w});
                // The cells covered by the merge need the bottom border too, so that the underline
                // runs the whole width.
                for (int k = 2 * c + 3; k <= 2 * c + 2 * w; ++k)
                    s.setStyle(R, k, lineStyle);
            } else {
                Widen(2 * c + 2, FieldWidth(ctl.Field));
            }
            prevCol = ctl.Col;
            lastWasTable = false;
        }
    }
}

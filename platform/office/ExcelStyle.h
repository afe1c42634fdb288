#pragma once

// Writes the default spreadsheet template of a record form: every input becomes a caption and a
// master marker, every list of related records a small table of titles over a detail marker row
// (with totals of the summed columns), so the Excel template filler fills it unchanged. Value cells
// carry their field's display format (dates, money with two decimals), long texts wrap, and with
// FitWidths every column is as wide as what it shows; the sheet prints one page wide.
//
//   TExcelStyle style;
//   style.setModuleName(u"合同"_s);
//   style.setFileName(cacheFolder + u"自定义OA合同.xlt"_s);
//   style.setPages(pages);
//   style.CreateModule();

#include "platform/office/StyleForm.h"

#include <QMap>
#include <QString>

class TField;
class TSpreadsheetSheet;
class TSpreadsheetWorkbook;

class TExcelStyle {
public:
    QString ModuleName() const { return m_moduleName; }
    void setModuleName(const QString& Name) { m_moduleName = Name; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& Name) { m_fileName = Name; }
    // Each column as wide as what it shows (a bill's default template), instead of six columns
    // 14 wide (a record form's).
    void setFitWidths(bool Fit) { m_fitWidths = Fit; }
    // In place of the form builder: the form's pages and controls.
    void setPages(const QList<TStylePage>& Pages) { m_pages = Pages; }

    // Writes the template to FileName: .xlsx/.xltx natively, and the Office Open XML template also
    // under a legacy name (.xlt), which every reader here and LibreOffice recognise by content.
    void CreateModule();
    // The workbook CreateModule writes, for tests and callers that save it themselves.
    void Build(TSpreadsheetWorkbook& Book);
    // 1 → "A" … 26 → "Z".
    static QString ColumnLetter(int Column);

    // How many character widths a text takes (CJK characters two).
    static double TextWidth(const QString& Text);
    // The height in points of a line of text in a font of that size: a CJK font's line takes
    // about one and a half times its size, more than a row of the default height (13.5) holds.
    static double LineHeight(double FontSize = 11) { return FontSize * 1.5; }
    // A row of one line of such text with room to spare for the underline below its value.
    static double OneLineRowHeight(double FontSize = 11) { return LineHeight(FontSize) + 2; }
    // The width a field's values take in its display format (long texts wrap beyond 24).
    static double FieldWidth(const TField* Field);

private:
    void WritePage(TSpreadsheetSheet& Sheet, const QList<TStyleControl>& Controls, int& R);
    void Widen(int Column, double Width);

    QString m_moduleName;
    QString m_fileName;
    QList<TStylePage> m_pages;
    QMap<int, double> m_widths; // sheet column → width its contents need
    bool m_fitWidths = false;
};

#pragma once

// Writes the default spreadsheet template of a record form: every input becomes a caption and a
// master marker, every list of related records a small table of titles over a detail marker row
// (with totals of the summed columns), so the Excel template filler fills it unchanged.
//
//   TExcelStyle style;
//   style.setModuleName(u"合同"_s);
//   style.setFileName(cacheFolder + u"自定义OA合同.xlt"_s);
//   style.setPages(pages);
//   style.CreateModule();

#include "platform/office/StyleForm.h"

#include <QString>

class TSpreadsheetSheet;
class TSpreadsheetWorkbook;

class TExcelStyle {
public:
    QString ModuleName() const { return m_moduleName; }
    void setModuleName(const QString& Name) { m_moduleName = Name; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& Name) { m_fileName = Name; }
    // In place of the form builder: the form's pages and controls.
    void setPages(const QList<TStylePage>& Pages) { m_pages = Pages; }

    // Writes the template to FileName: .xlsx/.xltx natively, and the Office Open XML template also
    // under a legacy name (.xlt), which every reader here and LibreOffice recognise by content.
    void CreateModule();
    // The workbook CreateModule writes, for tests and callers that save it themselves.
    void Build(TSpreadsheetWorkbook& Book);
    // 1 → "A" … 26 → "Z".
    static QString ColumnLetter(int Column);

private:
    void WritePage(TSpreadsheetSheet& Sheet, const QList<TStyleControl>& Controls, int& R);

    QString m_moduleName;
    QString m_fileName;
    QList<TStylePage> m_pages;
};

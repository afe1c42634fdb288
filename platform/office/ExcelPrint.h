#pragma once

// Fills a spreadsheet template with one master record and any number of detail data sets.
//
// The mark-up is plain cell text, so templates are made in any spreadsheet program: a cell whose
// whole text is "<" + a column's display label + ">" takes the master record's value; a cell
// "<" + detail name + "." + label + ">" takes the detail's values one record per row, and the row
// of a detail's first marker is repeated once per record (inserted rows widen the formulas,
// merges, validations and print areas that span them). A value goes into a cell the template left
// General in the format its field shows it on screen ("6,999.00", "2024-05-01"); a figure shown "*"
// for lack of a right prints "*". Details are filled before the master, so
// a marker of a detail that was never added ends as the red "定义错误!" of the master fill.
//
//   TExcelPrint print;
//   print.setStyleFileName(cacheFolder + u"采购入库单.xlt"_s);
//   print.setMasterDataset(CdsBill);
//   print.AddDetailDataset(u"明细"_s, CdsLines);
//   print.Generate();
//   print.SaveAs(fileName);   // or ExportPdf(pdf) for preview and printing

#include "platform/data/ClientDataSet.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TSpreadsheetWorkbook;
class TSpreadsheetSheet;

class TExcelPrint {
public:
    TExcelPrint();
    ~TExcelPrint();
    TExcelPrint(const TExcelPrint&) = delete;
    TExcelPrint& operator=(const TExcelPrint&) = delete;

    TClientDataSet* MasterDataset() const { return m_masterDataset; }
    void setMasterDataset(TClientDataSet* Dataset) { m_masterDataset = Dataset; }
    QString StyleFileName() const { return m_styleFileName; }
    void setStyleFileName(const QString& FileName) { m_styleFileName = FileName; }
    // Adding a name twice fills it twice.
    void AddDetailDataset(const QString& CNName, TClientDataSet* Dataset);
    void ClearDetailDatasets() { m_listDetailDataset.clear(); }

    // Builds the filled workbook from the template (a legacy .xlt/.xls is converted once by
    // LibreOffice and kept beside it). Throws EOfficeError when the template cannot be read.
    void Generate();
    // The filled workbook (null before Generate).
    TSpreadsheetWorkbook* Workbook() const { return m_book.get(); }
    // Saves the filled workbook by the name's extension (.xlsx natively, .xls through LibreOffice).
    void SaveAs(const QString& DestFileName);
    // The filled workbook as PDF, for preview and printing.
    void ExportPdf(const QString& PdfFileName);
    // Drops the filled workbook.
    void Close();

    // The cell format code that shows the field as its display format does (money without one
    // with two decimals); empty for texts and fields shown as they are.
    static QString NumberFormatOf(const TField* Field);
    static TField* FindFieldByLabel(const TClientDataSet* Dataset, const QString& Label);
    void FillDetailRows(const QString& Name, TClientDataSet* Dataset);
    void FillMasterCells();

    static constexpr int KTimeoutMs = 120000;

private:
    TSpreadsheetSheet& sheet();

    TClientDataSet* m_masterDataset = nullptr;
    QString m_styleFileName;
    QList<QPair<QString, TClientDataSet*>> m_listDetailDataset;
    std::unique_ptr<TSpreadsheetWorkbook> m_book;
};

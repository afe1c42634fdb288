#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetStyles.h"

class TXlsxPackageReader;
class TXlsxSharedStrings;

// A workbook read from or written to a spreadsheet file. .xlsx/.xlsm/.xltx/.xltm are read and
// written here; .xls, .xlt and .ods go through LibreOffice (TOfficeConvert). A workbook read from
// a file and saved again keeps every part it does not change (styles, themes, drawings, defined
// names, printer settings), so templates survive being filled.
class TSpreadsheetWorkbook {
public:
    // A new workbook with one empty sheet "Sheet1".
    TSpreadsheetWorkbook();
    ~TSpreadsheetWorkbook();
    TSpreadsheetWorkbook(const TSpreadsheetWorkbook&) = delete;
    TSpreadsheetWorkbook& operator=(const TSpreadsheetWorkbook&) = delete;

    // Opens a spreadsheet file by its content (an .xls named .xlsx opens too). Throws
    // EOfficeError with the user's message when the file is missing, not a spreadsheet, damaged,
    // or needs LibreOffice that is missing, fails or exceeds timeoutMs.
    // Content this reader does not recognise (Excel 2–5 files without a compound container,
    // text named .xls) is handed to LibreOffice first; only what it cannot read either is
    // refused. A set `cancelled` flag stops a conversion under way (EAbort).
    static std::unique_ptr<TSpreadsheetWorkbook> open(const QString& fileName, int timeoutMs = 120000,
                                                      const std::atomic<bool>* cancelled = nullptr);
    // An .xlsx held in memory (never starts another program).
    static std::unique_ptr<TSpreadsheetWorkbook> fromXlsxData(const QByteArray& data,
                                                              const QString& displayName = QString());

    QString fileName() const { return m_fileName; }
    bool date1904() const { return m_date1904; }

    // Worksheets in tab order; sheet(0) is the first. Chart sheets are not listed.
    int sheetCount() const { return int(m_sheets.size()); }
    QStringList sheetNames() const;
    TSpreadsheetSheet& sheet(int index); // throws EOfficeError for a bad index
    // The sheet of that name (letter case ignored), or nullptr.
    TSpreadsheetSheet* sheet(const QString& name);
    // The sheet shown when the file is opened.
    int activeSheetIndex() const;
    // Appends a sheet; throws EOfficeError for a name Excel does not allow or one in use.
    TSpreadsheetSheet& addSheet(const QString& name);

    TSpreadsheetStyles& styles() { return m_styles; }

    // Saves by the file name's extension: .xlsx/.xlsm/.xltx/.xltm here, .xls/.xlt/.ods through
    // LibreOffice. The file is replaced only when the whole new file is ready.
    void save(const QString& fileName, int timeoutMs = 120000);
    // The workbook as .xlsx bytes (or as a template for `asTemplate`).
    QByteArray saveXlsxData(bool asTemplate = false);

    // Leaves out the macro project (and its signature) on the next save and saves as a workbook
    // without macros: a filled template never carries code along.
    void removeMacros();
    bool hasMacros() const;

    // Deflate level of saved parts (1..9). The default, 1, still shrinks sheet XML about tenfold
    // and keeps large exports within a few times the cost of writing plain text.
    void setCompressionLevel(int level) { m_compressionLevel = level; }

private:
    friend class TSpreadsheetSheet;
    struct SheetEntry {
        QString name;
        QString partName;
        std::unique_ptr<TSpreadsheetSheet> sheet;
        bool loaded = false;
    };

    void createNew();
    void loadPackage(const QByteArray& data, const QString& displayName);
    void ensureLoaded(SheetEntry& e);
    QString damaged(const QString& part) const;
    QString addRelationship(const char* type, const QString& target);
    void setOverride(const QString& partName, const char* contentType);
    void removeOverride(const QString& partName);
    QString relationshipPrefix();

    QString m_fileName;
    QString m_displayName;
    bool m_date1904 = false;
    int m_compressionLevel = 1;
    std::unique_ptr<TXlsxPackageReader> m_package;
    std::unique_ptr<TXlsxSharedStrings> m_sst;
    TSpreadsheetStyles m_styles;
    std::vector<SheetEntry> m_sheets;
    pugi::xml_document m_workbookDoc, m_relsDoc, m_typesDoc, m_rootRelsDoc;
    QString m_workbookPart, m_stylesPart, m_sstPart, m_calcChainPart;
    bool m_hasStylesPart = false;
    QStringList m_droppedParts; // lower-case part names left out when saving
    bool m_macrosRemoved = false;
};

#pragma once

// Runs a page's or a bill dialog's Excel import on a sheet written from rows (titles first),
// answering the import dialog: the refusal it shows and the data row selected with it.

#include "erp/workspace/FormBillEditBase.h"
#include "platform/base/Errors.h"
#include "platform/office/SpreadsheetSheet.h"
#include "platform/office/SpreadsheetWorkbook.h"
#include "tests/support/Widgets.h"
#include "toolkit/FormImportData.h"
#include "toolkit/FrameBrowseBase.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTableWidget>

#include <functional>

namespace kvo::test {

struct TImportResult {
    QString Refusal;
    int Row = 0;
};

// Writes the rows as a workbook at Path and runs Start, answering the import dialog it shows
// with that file.
inline TImportResult ImportRows(const QList<QStringList>& Rows, const QString& Path,
                                std::function<int(QDialog&)>& Dialogs, const std::function<void()>& Start) {
    TSpreadsheetWorkbook book;
    for (int r = 0; r < Rows.size(); ++r)
        for (int c = 0; c < Rows[r].size(); ++c)
            book.sheet(0).setText(r + 1, c + 1, Rows[r][c]);
    book.save(Path);
    TImportResult out;
    Dialogs = [&](QDialog& d) {
        auto& import = dynamic_cast<TFormImportData&>(d);
        import.LoadFile(Path);
        try {
            import.ButtonOkClick();
        } catch (const EKvoError& e) {
            out.Refusal = e.message();
            out.Row = Child<QTableWidget>(&import, "StringGrid")->currentRow();
        }
        return import.result();
    };
    Start();
    Dialogs = nullptr;
    return out;
}

inline TImportResult ImportSheet(TFrameBrowseBase* Page, const QList<QStringList>& Rows, const QString& Path,
                                 std::function<int(QDialog&)>& Dialogs) {
    return ImportRows(Rows, Path, Dialogs, [Page] { Page->MenuImportXLSClick(); });
}

// A bill dialog's "导入Excel文件": a refusal before the dialog shows is the refusal too.
inline TImportResult ImportBillSheet(TFormBillEditBase* Bill, const QList<QStringList>& Rows,
                                     const QString& Path, std::function<int(QDialog&)>& Dialogs) {
    QString before;
    TImportResult out = ImportRows(Rows, Path, Dialogs, [&] {
        try {
            Bill->MenuImportClick();
        } catch (const EKvoError& e) {
            before = e.message();
        }
    });
    if (!before.isEmpty()) out.Refusal = before;
    return out;
}

} // namespace kvo::test

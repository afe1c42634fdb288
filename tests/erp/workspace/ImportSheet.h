#pragma once

// Runs a page's Excel import on a sheet written from rows (titles first), answering the import
// dialog: the refusal it shows and the data row selected with it.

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

inline TImportResult ImportSheet(TFrameBrowseBase* Page, const QList<QStringList>& Rows, const QString& Path,
                                 std::function<int(QDialog&)>& Dialogs) {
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
    Page->MenuImportXLSClick();
    Dialogs = nullptr;
    return out;
}

} // namespace kvo::test

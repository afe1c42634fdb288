/*
 * Loads a spreadsheet into a table widget in two stages: a cancellable read into a local table,
 * then the filling of the grid. The grid is not touched until the read has returned, so an
 * exception from it leaves the former contents in place. The grid is one row and one column larger
 * than the data, for titles and row numbers.
 */
#include "toolkit/ExcelToGrid.h"

#include "platform/base/Errors.h"
#include "platform/office/SpreadsheetImport.h"
#include "platform/ui/CancellableWork.h"

#include <QFileInfo>

#include <QHeaderView>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

QTableWidgetItem* FixedItem(const QString& Text) {
    auto* item = new QTableWidgetItem(Text);
    // Enabled alone leaves out the selectable and editable flags, so the user can neither select
    // nor change the cell.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(240, 240, 240));
    return item;
}

} // namespace

void TExcelToGrid::Execute() {
    if (!Grid) throw EKvoError(u"没有指定表格"_s);
    // Read on a worker thread: the window keeps painting and the user may cancel a slow
    // conversion.
    TSpreadsheetTable table;
    // The worker captures this copy, not the member, so a change to FileName while the window
    // stays alive cannot reach it.
    const QString fileName = FileName;
    RunCancellable(u"正在读取 Excel 表格“%1”……"_s.arg(QFileInfo(fileName).fileName()),
                   [&table, fileName](const std::atomic<bool>& cancelled) {
                       table = ReadSpreadsheetTableFromFile(fileName, &cancelled);
                   });
    const int cols = int(table.titles.size());
    const int rows = int(table.rows.size());
    // Deletes the old items, headers included, but keeps the dimensions, which are set next.
    Grid->clear();
    Grid->setColumnCount(cols + 1);
    Grid->setRowCount(rows + 1);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, 40);
    for (int c = 1; c <= cols; ++c)
        Grid->setColumnWidth(c, 100);
    // The title row and the number column act as fixed cells once there is data under them.
    const bool fixed = rows > 0 && cols > 0;
    // A sheet with titles but no data rows gets ordinary editable items instead of fixed ones.
    const auto titleItem = [&](const QString& text) {
        return fixed ? FixedItem(text) : new QTableWidgetItem(text);
    };
    Grid->setItem(0, 0, titleItem(QString()));
    for (int c = 1; c <= cols; ++c)
        Grid->setItem(0, c, titleItem(table.titles[c - 1]));
    for (int r = 1; r <= rows; ++r) {
        Grid->setItem(r, 0, titleItem(QString::number(r)));
        const QStringList& cells = table.rows[r - 1];
        // A row may be shorter than the titles: with 5 titles and 3 cells, columns 4 and 5 get
        // empty items. Cells beyond the last title are not shown.
        for (int c = 1; c <= cols; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(c - 1 < cells.size() ? cells[c - 1] : QString()));
    }
}

/*
 * Lets the user pick up to six sort columns, each with a direction, and exchanges them with a grid
 * as text. A column's submenu fills both cells of the row at once, and ReadText and WriteText
 * convert between rows and text.
 */
#include "toolkit/FormSetSort.h"

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

TFormSetSort::TFormSetSort(QWidget* parent)
    : TFormSetColumns(parent, u"FormSetSort"_s, u"设置排序条件"_s, {u"列"_s, u"方向"_s}) {}

void TFormSetSort::AddFieldEntries(const TQueryField& field) {
    if (!query_text::IsOfferedForSort(field)) return;
    const QString label = field.DisplayLabel;
    QMenu* sub = PopupMenu1()->addMenu(label);
    // The lambda holds its own copies of label and dir, because the list of directions is gone
    // after the loop.
    for (const QString& dir : {u"从小到大"_s, u"从大到小"_s})
        ConnectGuarded(sub->addAction(dir), &QAction::triggered, this, [this, label, dir] {
            if (m_row < 0 || m_row >= Rows) return;
            SetCell(ColColumn, m_row, label);
            SetCell(ColDirection, m_row, dir);
        });
}

void TFormSetSort::ReadText(const QString& text) {
    const auto rows = query_text::ParseSortText(m_fields, text);
    // Parsed rows past the sixth are not shown.
    for (int r = 0; r < int(rows.size()) && r < Rows; ++r) {
        SetCell(ColColumn, r, rows[r].Label);
        SetCell(ColDirection, r, rows[r].Direction);
    }
}

QString TFormSetSort::WriteText() const {
    std::vector<query_text::TSortRow> rows;
    // Row order is kept and blank rows are passed on as well.
    for (int r = 0; r < Rows; ++r)
        rows.push_back({Cell(ColColumn, r), Cell(ColDirection, r)});
    return query_text::BuildSortText(m_fields, rows);
}

bool TFormSetSort::Choose(QWidget* Parent, TClientDataSet* DataSet, TSumDBGrid* Grid) {
    TFormSetSort dialog(Parent);
    dialog.SetDataset(DataSet);
    // Must follow SetDataset, because ReadText parses against m_fields.
    dialog.SetSortFields(Grid->SortFields());
    // Without OK the grid keeps its order.
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    Grid->setSortFields(dialog.SortFields());
    return true;
}

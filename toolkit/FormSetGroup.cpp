/*
 * Lets the user pick up to six grouping columns, one in each row, and exchanges them with a tree
 * as text. ReadText turns that text into rows of labels and WriteText turns the rows back.
 */
#include "toolkit/FormSetGroup.h"

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

TFormSetGroup::TFormSetGroup(QWidget* parent)
    : TFormSetColumns(parent, u"FormSetGroup"_s, u"设置分组条件"_s, {QString()}) {}

void TFormSetGroup::AddFieldEntries(const TQueryField& field) {
    if (!query_text::IsOfferedForGroup(field)) return;
    const QString label = field.DisplayLabel;
    ConnectGuarded(PopupMenu1()->addAction(label), &QAction::triggered, this, [this, label] {
        // The row is tested when the entry is chosen, since m_row may name no valid row.
        if (m_row >= 0 && m_row < Rows) SetCell(0, m_row, label);
    });
}

void TFormSetGroup::ReadText(const QString& text) {
    const auto rows = query_text::ParseGroupText(m_fields, text);
    for (int r = 0; r < int(rows.size()) && r < Rows; ++r)
        SetCell(0, r, rows[r]);
}

QString TFormSetGroup::WriteText() const {
    std::vector<QString> labels;
    // Blank rows are passed on too, in grid order.
    for (int r = 0; r < Rows; ++r)
        labels.push_back(Cell(0, r));
    return query_text::BuildGroupText(m_fields, labels);
}

bool TFormSetGroup::Choose(QWidget* Parent, TClientDataSet* DataSet, TDBTreeView* Tree) {
    TFormSetGroup dialog(Parent);
    dialog.SetDataset(DataSet);
    // Must follow SetDataset, because ReadText parses against m_fields.
    dialog.SetGroupFields(Tree->GroupFields());
    // Without OK the tree keeps its grouping untouched.
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    Tree->setGroupFields(dialog.GroupFields());
    return true;
}

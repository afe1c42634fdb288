#include "toolkit/FormSetSort.h"

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/SumDBGrid.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

TFormSetSort::TFormSetSort(QWidget* parent)
    : TFormQueryGrid(parent, u"设置排序条件"_s, {u"列"_s, u"方向"_s}, Rows) {
    setObjectName(u"FormSetSort"_s);
    ButtonClear = MakeButton(u"ButtonClear"_s, u"清除"_s, [this] { ButtonClearClick(); });
    BitBtnOk = MakeButton(u"BitBtnOk"_s, u"确定"_s, [this] { BitBtnOkClick(); });
    BitBtnCancel = MakeButton(u"BitBtnCancel"_s, u"取消"_s, [this] { BitBtnCancelClick(); });
    AddButtons(ButtonClear, BitBtnOk, BitBtnCancel);

    ConnectGuarded(StringGrid1, &QTableWidget::cellClicked, this,
                   [this](int row, int col) { StringGrid1Click(col, row); });
    ConnectGuarded(MenuItemDeleteRow, &QAction::triggered, this, [this] { MenuItemDeleteRowClick(); });
}

void TFormSetSort::SetDataset(TClientDataSet* dataSet) {
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

void TFormSetSort::SetFields(TQueryFields fields) {
    SetFieldsInternal(std::move(fields));
}

void TFormSetSort::BuildMenu() {
    PopupMenu1->clear();
    PopupMenu1->addAction(MenuItemDeleteRow);
    MenuItemDeleteRow->setEnabled(m_row >= 0 && m_row < Rows && !Cell(ColColumn, m_row).isEmpty());
    PopupMenu1->addSeparator();
    for (const auto& f : m_fields) {
        if (!query_text::IsOfferedForSort(f)) continue;
        QMenu* sub = PopupMenu1->addMenu(f.DisplayLabel);
        const QString label = f.DisplayLabel;
        for (const QString& dir : {u"从小到大"_s, u"从大到小"_s}) {
            QAction* a = sub->addAction(dir);
            ConnectGuarded(a, &QAction::triggered, this, [this, label, dir] {
                if (m_row < 0 || m_row >= Rows) return;
                SetCell(ColColumn, m_row, label);
                SetCell(ColDirection, m_row, dir);
            });
        }
    }
}

void TFormSetSort::SetSortFields(const QString& text) {
    m_sortFields = text.trimmed();
    ClearRows();
    const auto rows = query_text::ParseSortText(m_fields, m_sortFields);
    for (int r = 0; r < int(rows.size()) && r < Rows; ++r) {
        SetCell(ColColumn, r, rows[r].Label);
        SetCell(ColDirection, r, rows[r].Direction);
    }
}

void TFormSetSort::StringGrid1Click(int col, int row) {
    if (row >= 0 && row < Rows) PopupAt(col, row);
}

void TFormSetSort::MenuItemDeleteRowClick() {
    if (m_row < 0 || m_row >= Rows) return;
    SetCell(ColColumn, m_row, QString());
    SetCell(ColDirection, m_row, QString());
}

void TFormSetSort::ButtonClearClick() {
    ClearRows();
}

void TFormSetSort::BitBtnOkClick() {
    CommitEdit();
    std::vector<query_text::TSortRow> rows;
    for (int r = 0; r < Rows; ++r)
        rows.push_back({Cell(ColColumn, r), Cell(ColDirection, r)});
    m_sortFields = query_text::BuildSortText(m_fields, rows);
    accept();
}

void TFormSetSort::BitBtnCancelClick() {
    reject();
}

bool TFormSetSort::Choose(QWidget* Parent, TClientDataSet* DataSet, TSumDBGrid* Grid) {
    TFormSetSort dialog(Parent);
    dialog.SetDataset(DataSet);
    dialog.SetSortFields(Grid->SortFields());
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    Grid->setSortFields(dialog.SortFields());
    return true;
}

#include "toolkit/FormSetGroup.h"

#include "platform/ui/ConnectGuarded.h"
#include "platform/ui/ModalSeam.h"
#include "toolkit/DBTreeView.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

TFormSetGroup::TFormSetGroup(QWidget* parent) : TFormQueryGrid(parent, u"设置分组条件"_s, {QString()}, Rows) {
    setObjectName(u"FormSetGroup"_s);
    ButtonClear = MakeButton(u"ButtonClear"_s, u"清除"_s, [this] { ButtonClearClick(); });
    BitBtnOk = MakeButton(u"BitBtnOk"_s, u"确定"_s, [this] { BitBtnOkClick(); });
    BitBtnCancel = MakeButton(u"BitBtnCancel"_s, u"取消"_s, [this] { BitBtnCancelClick(); });
    AddButtons(ButtonClear, BitBtnOk, BitBtnCancel);

    ConnectGuarded(StringGrid1, &QTableWidget::cellClicked, this,
                   [this](int row, int col) { StringGrid1Click(col, row); });
    ConnectGuarded(MenuItemDeleteRow, &QAction::triggered, this, [this] { MenuItemDeleteRowClick(); });
}

void TFormSetGroup::SetDataset(TClientDataSet* dataSet) {
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

void TFormSetGroup::SetFields(TQueryFields fields) {
    SetFieldsInternal(std::move(fields));
}

void TFormSetGroup::BuildMenu() {
    PopupMenu1->clear();
    PopupMenu1->addAction(MenuItemDeleteRow);
    MenuItemDeleteRow->setEnabled(m_row >= 0 && m_row < Rows && !Cell(0, m_row).isEmpty());
    PopupMenu1->addSeparator();
    for (const auto& f : m_fields) {
        if (!query_text::IsOfferedForGroup(f)) continue;
        const QString label = f.DisplayLabel;
        QAction* a = PopupMenu1->addAction(label);
        ConnectGuarded(a, &QAction::triggered, this, [this, label] {
            if (m_row >= 0 && m_row < Rows) SetCell(0, m_row, label);
        });
    }
}

void TFormSetGroup::SetGroupFields(const QString& text) {
    m_groupFields = text.trimmed();
    ClearRows();
    const auto rows = query_text::ParseGroupText(m_fields, m_groupFields);
    for (int r = 0; r < int(rows.size()) && r < Rows; ++r)
        SetCell(0, r, rows[r]);
}

void TFormSetGroup::StringGrid1Click(int col, int row) {
    if (row >= 0 && row < Rows) PopupAt(col, row);
}

void TFormSetGroup::MenuItemDeleteRowClick() {
    if (m_row >= 0 && m_row < Rows) SetCell(0, m_row, QString());
}

void TFormSetGroup::ButtonClearClick() {
    ClearRows();
}

void TFormSetGroup::BitBtnOkClick() {
    CommitEdit();
    std::vector<QString> labels;
    for (int r = 0; r < Rows; ++r)
        labels.push_back(Cell(0, r));
    m_groupFields = query_text::BuildGroupText(m_fields, labels);
    accept();
}

void TFormSetGroup::BitBtnCancelClick() {
    reject();
}

bool TFormSetGroup::Choose(QWidget* Parent, TClientDataSet* DataSet, TDBTreeView* Tree) {
    TFormSetGroup dialog(Parent);
    dialog.SetDataset(DataSet);
    dialog.SetGroupFields(Tree->GroupFields());
    if (ExecModal(dialog) != QDialog::Accepted) return false;
    Tree->setGroupFields(dialog.GroupFields());
    return true;
}

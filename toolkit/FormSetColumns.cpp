/*
 * Edits a column setting as rows of a grid, filled in from a menu of fields, and turns it back
 * into text. The caller supplies the fields and the text; SetText spreads the text over the rows
 * through ReadText, and 确定 gathers them again through WriteText. Until then edits live in the grid
 * alone, so 取消 leaves m_text as SetText stored it.
 */
#include "toolkit/FormSetColumns.h"

#include "platform/ui/ConnectGuarded.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

using namespace Qt::StringLiterals;

TFormSetColumns::TFormSetColumns(QWidget* parent, const QString& name, const QString& caption,
                                 const QStringList& titles)
    : TFormQueryGrid(parent, caption, titles, Rows) {
    setObjectName(name);
    AddButtons(MakeButton(u"ButtonClear"_s, u"清除"_s, [this] { ButtonClearClick(); }),
               MakeButton(u"BitBtnOk"_s, u"确定"_s, [this] { BitBtnOkClick(); }),
               MakeButton(u"BitBtnCancel"_s, u"取消"_s, [this] { BitBtnCancelClick(); }));
    ConnectGuarded(StringGrid1(), &QTableWidget::cellClicked, this,
                   [this](int row, int col) { StringGrid1Click(col, row); });
    ConnectGuarded(MenuItemDeleteRow(), &QAction::triggered, this, [this] { MenuItemDeleteRowClick(); });
}

// A null dataset gives an empty field list, so the menu offers no fields.
void TFormSetColumns::SetDataset(TClientDataSet* dataSet) {
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

void TFormSetColumns::SetFields(TQueryFields fields) {
    SetFieldsInternal(std::move(fields));
}

// The delete action is reused on each build, so it must not be owned by the menu: QMenu::clear
// deletes actions the menu owns. It is enabled only when m_row is in range and its first cell is
// filled.
void TFormSetColumns::BuildMenu() {
    PopupMenu1()->clear();
    PopupMenu1()->addAction(MenuItemDeleteRow());
    MenuItemDeleteRow()->setEnabled(m_row >= 0 && m_row < Rows && !Cell(0, m_row).isEmpty());
    PopupMenu1()->addSeparator();
    for (const TQueryField& f : m_fields)
        AddFieldEntries(f);
}

void TFormSetColumns::SetText(const QString& text) {
    m_text = text.trimmed();
    // Cleared first so no row of an earlier text is left behind.
    ClearRows();
    ReadText(m_text);
}

void TFormSetColumns::StringGrid1Click(int col, int row) {
    if (row >= 0 && row < Rows) PopupAt(col, row);
}

// Blanks the row's cells in place; the rows below do not move up.
void TFormSetColumns::MenuItemDeleteRowClick() {
    if (m_row < 0 || m_row >= Rows) return;
    for (int c = 0; c < StringGrid1()->columnCount(); ++c)
        SetCell(c, m_row, QString());
}

void TFormSetColumns::ButtonClearClick() {
    ClearRows();
}

void TFormSetColumns::BitBtnOkClick() {
    // Commits a cell still being edited, so that WriteText includes it.
    CommitEdit();
    m_text = WriteText();
    accept();
}

void TFormSetColumns::BitBtnCancelClick() {
    reject();
}

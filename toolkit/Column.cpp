/*
 * Answers from the grid and its data set at the time of the call: the field is found by name, the
 * position by searching the grid's columns, and title and font fall back to field and grid until
 * set here.
 */
#include "toolkit/Column.h"

#include "toolkit/SumDBGrid.h"

#include "platform/data/ClientDataSet.h"
#include "platform/dbctrls/DataSetModel.h"

TColumn::TColumn(TSumDBGrid* grid, const QString& fieldName) : m_grid(grid), m_fieldName(fieldName) {}

TField* TColumn::Field() const {
    const TClientDataSet* ds = m_grid->DataSet();
    return ds ? ds->FindField(m_fieldName) : nullptr;
}

int TColumn::Index() const {
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        if (m_grid->Columns(i) == this) return i;
    return -1;
}

void TColumn::setIndex(int index) {
    m_grid->MoveColumn(Index(), index);
}

QString TColumn::TitleCaption() const {
    if (!m_title.isEmpty()) return m_title;
    if (const TField* f = Field()) return f->DisplayLabel();
    return m_fieldName;
}

void TColumn::setTitleCaption(const QString& caption) {
    m_title = caption;
    m_grid->ColumnChanged(this);
}

QFont TColumn::TitleFont() const {
    return m_hasTitleFont ? m_titleFont : m_grid->font();
}

void TColumn::setTitleFont(const QFont& font) {
    m_titleFont = font;
    m_hasTitleFont = true;
    m_grid->ColumnChanged(this);
}

// Starts from TitleFont, so without a font of its own the column takes a copy of the grid's and
// stops following later changes to it.
void TColumn::setTitleBold(bool bold) {
    QFont f = TitleFont();
    f.setBold(bold);
    setTitleFont(f);
}

// A hidden column answers -1, while m_width keeps the width for when it is shown again.
int TColumn::Width() const {
    return m_visible ? m_width : -1;
}

void TColumn::setWidth(int width) {
    // A width of 0 or less becomes 1, so a stored width cannot be mistaken for the hidden column's
    // -1.
    m_width = qMax(1, width);
    m_widthChosen = true;
    m_grid->ColumnChanged(this);
}

void TColumn::setVisible(bool visible) {
    m_visible = visible;
    m_grid->ColumnChanged(this);
}

void TColumn::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_grid->ColumnChanged(this);
}

bool TColumn::IsReadOnly() const {
    const TField* f = Field();
    return m_readOnly || m_grid->ReadOnly() || !f || f->ReadOnly();
}

void TColumn::setColor(const QColor& color) {
    m_color = color;
    m_grid->viewport()->update();
}

/*
 * Edits up to six conditions as grid rows of column, operator and content, and turns them into one
 * condition text. The popup menu writes column and operator into the row m_row, while the content
 * is typed or, for a temporal field, picked from a small date picker laid over the cell. OK
 * commits the open edit, checks the rows and only then builds the filter. Fields must be set
 * before SetFilter, because its parser, like the menu and the picker, works from m_fields.
 */
#include "toolkit/FormSetFilter.h"

#include "toolkit/DateTimePicker.h"

#include "platform/base/Errors.h"
#include "platform/ui/ConnectGuarded.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using query_text::TConditionRow;

TFormSetFilter::TFormSetFilter(QWidget* parent)
    : TFormQueryGrid(parent, u"设置查询条件"_s, {u"列"_s, u"操作符"_s, u"内容"_s}, Rows) {
    setObjectName(u"FormSetFilter"_s);
    m_labelHint = new QLabel(
        u"提示：如果要查询某一日期范围的数据，可以设定两个查询条件，例如，第一个条件是：单据日期 大于或等于 2017-1-1。第二个条件是：单据日期小于或等于 2017-1-31。"_s,
        this);
    m_labelHint->setObjectName(u"LabelHint"_s);
    m_labelHint->setWordWrap(true);
    Body()->addWidget(m_labelHint);

    // The picker is a child of the viewport, so PlacePicker can use the coordinates visualRect
    // returns without converting them.
    m_dateTimePicker1 = new TDateTimePicker(StringGrid1()->viewport());
    m_dateTimePicker1->setObjectName(u"DateTimePicker1"_s);
    m_dateTimePicker1->setFixedSize(16, StringGrid1()->verticalHeader()->defaultSectionSize() - 4);
    m_dateTimePicker1->hide();
    m_keepOpen = m_dateTimePicker1;

    m_buttonClear = MakeButton(u"ButtonClear"_s, u"清除"_s, [this] { ButtonClearClick(); });
    m_buttonOk = MakeButton(u"ButtonOk"_s, u"确定"_s, [this] { ButtonOkClick(); });
    m_buttonCancel = MakeButton(u"ButtonCancel"_s, u"取消"_s, [this] { ButtonCancelClick(); });
    AddButtons(m_buttonClear, m_buttonOk, m_buttonCancel);

    // Qt reports the row first, while the handlers take the column first, so the lambdas swap the
    // two.
    ConnectGuarded(StringGrid1(), &QTableWidget::cellClicked, this,
                   [this](int row, int col) { StringGrid1Click(col, row); });
    ConnectGuarded(StringGrid1(), &QTableWidget::currentCellChanged, this,
                   [this](int row, int col) { StringGrid1SelectCell(col, row); });
    ConnectGuarded(m_dateTimePicker1, &TDateTimePicker::Change, this, &TFormSetFilter::DateTimePicker1Change);
    ConnectGuarded(MenuItemDeleteRow(), &QAction::triggered, this, [this] { MenuItemDeleteRowClick(); });
}

TFormSetFilter::~TFormSetFilter() = default;

// A null data set gives an empty field list, and the menu then offers no columns.
void TFormSetFilter::SetDataset(TClientDataSet* dataSet) {
    SetFields(dataSet ? query_text::FieldsOf(*dataSet) : TQueryFields());
}

void TFormSetFilter::SetFields(TQueryFields fields) {
    SetFieldsInternal(std::move(fields));
}

void TFormSetFilter::BuildMenu() {
    PopupMenu1()->clear();
    PopupMenu1()->addAction(MenuItemDeleteRow());
    const bool rowOk = m_row >= 0 && m_row < Rows;
    const QString label = rowOk ? Cell(ColColumn, m_row) : QString();
    const QString op = rowOk ? Cell(ColOperator, m_row) : QString();
    // An empty row, an invalid m_row and a required condition all leave the delete entry disabled.
    MenuItemDeleteRow()->setEnabled(rowOk && !op.isEmpty() && !IsRequired(label, op));
    PopupMenu1()->addSeparator();
    for (const auto& f : m_fields) {
        if (!query_text::IsOfferedForFilter(f)) continue;
        QMenu* sub = PopupMenu1()->addMenu(f.DisplayLabel);
        // The label is copied into the entry's lambda, which therefore doesn't depend on m_fields
        // staying as it is.
        const QString fieldLabel = f.DisplayLabel;
        for (const auto& o : query_text::FilterOperators(f)) {
            QAction* a = sub->addAction(o);
            ConnectGuarded(a, &QAction::triggered, this,
                           [this, fieldLabel, o] { ChooseOperator(fieldLabel, o); });
        }
    }
}

bool TFormSetFilter::IsRequired(const QString& label, const QString& op) const {
    const QString entry = label + u'.' + op;
    for (const auto& r : m_required)
        if (r.compare(entry, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Kept as one string, such as "单据日期.大于或等于", the form IsRequired compares without regard to case.
// The grid gets no row here; ButtonClearClick writes the required rows.
void TFormSetFilter::AddRequired(const QString& displayLabel, const QString& operation) {
    m_required.append(displayLabel + u'.' + operation);
}

// Content already in the row survives a change of column or operator; only blank content of a
// temporal field is filled, with today.
void TFormSetFilter::ChooseOperator(const QString& label, const QString& op) {
    if (m_row < 0 || m_row >= Rows) return;
    SetCell(ColColumn, m_row, label);
    SetCell(ColOperator, m_row, op);
    const TQueryField* f = query_text::FindByLabel(m_fields, label);
    if (f && f->IsTemporal() && Cell(ColContent, m_row).trimmed().isEmpty())
        SetCell(ColContent, m_row, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    // Has to follow the writing of the column cell, which decides whether the content may be
    // edited.
    UpdateContentEditable(m_row);
}

// Content can be typed only in a row that has a column, so this must run after every change to a
// row's column cell.
void TFormSetFilter::UpdateContentEditable(int row) {
    QTableWidgetItem* item = StringGrid1()->item(row, ColContent);
    if (!item) return;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!Cell(ColColumn, row).isEmpty()) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
}

void TFormSetFilter::StringGrid1Click(int col, int row) {
    if (row < 0 || row >= Rows) return;
    if (col == ColColumn || col == ColOperator) PopupAt(col, row);
}

void TFormSetFilter::PlacePicker(int row) {
    const QRect cell = StringGrid1()->visualRect(StringGrid1()->model()->index(row, ColContent));
    // A cell spanning x 200 to 299 puts the 16 pixel picker at 283. The 4 pixels added at the top
    // are those taken off its height in the constructor, so in a row of default height it ends at
    // the cell's bottom.
    m_dateTimePicker1->move(cell.right() - m_dateTimePicker1->width(), cell.top() + 4);
}

void TFormSetFilter::StringGrid1SelectCell(int col, int row) {
    // Hiding first means each early return below leaves no picker over a cell it doesn't belong
    // to.
    m_dateTimePicker1->hide();
    if (row < 0 || row >= Rows) return;
    UpdateContentEditable(row);
    if (col != ColContent) return;
    const TQueryField* f = query_text::FindByLabel(m_fields, Cell(ColColumn, row));
    if (!f || !f->IsTemporal()) return;
    // DateTimePicker1Change writes to this remembered row, not to m_row.
    m_pickerRow = row;
    // Content that doesn't read as a date starts the picker at today.
    const auto d = query_text::ReadDate(Cell(ColContent, row).trimmed());
    m_dateTimePicker1->SetDate(d ? d->date() : QDate::currentDate());
    PlacePicker(row);
    m_dateTimePicker1->show();
    m_dateTimePicker1->raise();
}

void TFormSetFilter::DateTimePicker1Change(const QDate& date) {
    if (m_pickerRow < 0 || m_pickerRow >= Rows) return;
    SetCell(ColContent, m_pickerRow, date.toString(u"yyyy-M-d"_s));
}

// The required test is repeated here because this method is public and can be called without the
// menu. The row is blanked in place: rows below it don't move up.
void TFormSetFilter::MenuItemDeleteRowClick() {
    if (m_row < 0 || m_row >= Rows) return;
    if (IsRequired(Cell(ColColumn, m_row), Cell(ColOperator, m_row))) return;
    for (int c = 0; c < 3; ++c)
        SetCell(c, m_row, QString());
    UpdateContentEditable(m_row);
}

// Required conditions return from the top row down, in the order they were added, and any past the
// sixth are dropped. The built filter stays as it was until OK.
void TFormSetFilter::ButtonClearClick() {
    ClearRows();
    int row = 0;
    for (const auto& entry : m_required) {
        if (row >= Rows) break;
        // The last dot separates the operator, so a label may itself contain dots: "A.B.等于" gives
        // "A.B" and "等于".
        const qsizetype dot = entry.lastIndexOf(u'.');
        const QString label = entry.left(dot);
        SetCell(ColColumn, row, label);
        SetCell(ColOperator, row, entry.mid(dot + 1));
        const TQueryField* f = query_text::FindByLabel(m_fields, label);
        if (f && f->IsTemporal()) SetCell(ColContent, row, QDate::currentDate().toString(u"yyyy-M-d"_s));
        ++row;
    }
    for (int r = 0; r < Rows; ++r)
        UpdateContentEditable(r);
}

// Blank rows are included, so an index here equals the grid row; ButtonOkClick relies on this to
// select the row of an error.
std::vector<TConditionRow> TFormSetFilter::ConditionRows() const {
    std::vector<TConditionRow> rows;
    for (int r = 0; r < Rows; ++r)
        rows.push_back(TConditionRow{Cell(ColColumn, r), Cell(ColOperator, r), Cell(ColContent, r)});
    return rows;
}

// Reads the cells as they stand, so it can differ from Filter() until OK is pressed.
QString TFormSetFilter::CNFilter() const {
    return query_text::BuildReadableFilter(ConditionRows());
}

void TFormSetFilter::ButtonOkClick() {
    // Text in an open cell editor isn't in the cell yet, so this must come before the rows are
    // read.
    CommitEdit();
    const auto rows = ConditionRows();
    if (const auto error = query_text::CheckConditions(m_fields, rows, m_required)) {
        // A negative Row names no grid row, and the selection then stays put. The throw leaves
        // m_filter unchanged and the dialog open.
        if (error->Row >= 0) {
            StringGrid1()->setCurrentCell(error->Row, ColContent);
            StringGrid1()->setFocus();
        }
        throw EKvoError(error->Message);
    }
    m_filter = query_text::BuildConditionFilter(m_fields, rows);
    accept();
}

void TFormSetFilter::ButtonCancelClick() {
    reject();
}

void TFormSetFilter::SetFilter(const QString& text) {
    // Parse first: an unknown field leaves the dialog as it was.
    const auto rows = query_text::ParseConditionFilter(m_fields, text);
    // Text such as "(a) or (b)" still fills the rows, but Filter() stays empty until OK builds it
    // anew. Other text is kept trimmed, so Filter() returns it even without OK.
    const bool keywordCondition = text.startsWith(u"(("_s) || text.contains(u") or ("_s);
    m_filter = keywordCondition ? QString() : text.trimmed();
    ClearRows();
    for (int r = 0; r < int(rows.size()) && r < Rows; ++r) {
        SetCell(ColColumn, r, rows[r].Label);
        SetCell(ColOperator, r, rows[r].Operator);
        SetCell(ColContent, r, rows[r].Content);
    }
    for (int r = 0; r < Rows; ++r)
        UpdateContentEditable(r);
}

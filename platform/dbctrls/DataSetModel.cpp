/*
 * Serves a view from a data set that has already changed by the time its signals arrive. Those
 * signals end either in Reset, which rebuilds columns, bound fields and row count, or in
 * dataChanged for the cells concerned. m_rows is the count the views were last told, so the
 * handlers compare it with the data set's live count. A write passes IsEditable, moves the cursor
 * to its row and gets edit state from the source before the field is set.
 */
#include "platform/dbctrls/DataSetModel.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBControlError.h"

using namespace Qt::StringLiterals;

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() = default;

TClientDataSet* TDataSetModel::DataSet() const {
    // A missing source and a closed one both give null, so callers need only one test.
    return (m_source && m_source->IsActive()) ? m_source->DataSet() : nullptr;
}

void TDataSetModel::setDataSource(TDataSource* source) {
    if (m_source == source) return;
    // Drops all connections from the old source; otherwise it would go on resetting a model that
    // no longer shows it.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::layoutChanged, this, &TDataSetModel::Reset);
        connect(m_source, &TDataSource::dataChanged, this, &TDataSetModel::OnDataChanged);
        connect(m_source, &TDataSource::rowChanged, this, &TDataSetModel::OnRowChanged);
        connect(m_source, &TDataSource::recordChanged, this, &TDataSetModel::OnRecordChanged);
        // Rows that came or went: the data set has already changed, so the model cannot say
        // beforehand which rows move; a reset keeps every view consistent and costs O(1) here.
        connect(m_source, &TDataSource::rowsInserted, this, &TDataSetModel::Reset);
        connect(m_source, &TDataSource::rowsRemoved, this, &TDataSetModel::Reset);
        connect(m_source, &TDataSource::stateChanged, this, &TDataSetModel::OnStateChanged);
        // A QPointer is already null when destroyed is emitted, so this Reset finds no data set
        // and leaves no rows.
        connect(m_source, &QObject::destroyed, this, &TDataSetModel::Reset);
    }
    Reset();
}

void TDataSetModel::setColumns(std::vector<TModelColumn> columns) {
    beginResetModel();
    // Must be set before Rebind, which throws the column list away and refills it from the visible
    // fields when the columns are not persistent.
    m_persistent = !columns.empty();
    m_columns = std::move(columns);
    Rebind();
    endResetModel();
}

// Changes the model's shape, so it runs only between beginResetModel and endResetModel.
void TDataSetModel::Rebind() {
    TClientDataSet* ds = DataSet();
    if (!m_persistent) {
        m_columns.clear();
        if (ds)
            for (TField* f : *ds->Fields())
                if (f->Visible()) m_columns.push_back(TModelColumn{f->FieldName(), QString(), false});
    }
    // m_bound runs parallel to m_columns. A name the data set lacks keeps its slot as null:
    // columns A, B, C without a field B give {A, null, C}, and C stays column 2.
    m_bound.assign(m_columns.size(), nullptr);
    if (ds)
        for (size_t i = 0; i < m_columns.size(); ++i)
            m_bound[i] = ds->FindField(m_columns[i].FieldName);
    m_rows = ds ? ds->DisplayRowCount() : 0;
    // Opening or closing an empty data set leaves the row count at 0, so OnStateChanged needs this
    // flag to notice it.
    m_activeAtBind = ds != nullptr;
}

void TDataSetModel::Reset() {
    beginResetModel();
    const size_t before = m_columns.size();
    Rebind();
    endResetModel();
    // Silent only when there were no default columns before and are none now. An equal count still
    // signals, since the fields behind it may be different ones.
    if (!m_persistent && (before != m_columns.size() || before > 0)) Q_EMIT defaultColumnsRebuilt();
}

void TDataSetModel::OnDataChanged() {
    TClientDataSet* ds = DataSet();
    const int rows = ds ? ds->DisplayRowCount() : 0;
    if (rows != m_rows) {
        Reset();
        return;
    }
    // An empty table has no valid corner cells to name. With 5 rows and 3 columns the range runs
    // from (0, 0) to (4, 2).
    if (m_rows > 0 && !m_columns.empty())
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

void TDataSetModel::OnRowChanged(int row) {
    if (row >= 0 && row < m_rows && !m_columns.empty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void TDataSetModel::OnRecordChanged(TField* field) {
    TClientDataSet* ds = DataSet();
    if (!ds) return;
    const int row = ds->CurrentDisplayRow();
    if (row < 0 || row >= m_rows || m_columns.empty()) return;
    // A null field must not reach ColumnOfField, where it would match the first column without a
    // bound field. Null, or a field without a column, refreshes the whole row instead.
    const int col = field ? ColumnOfField(field) : -1;
    if (col >= 0)
        Q_EMIT dataChanged(index(row, col), index(row, col));
    else
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void TDataSetModel::OnStateChanged() {
    TClientDataSet* ds = DataSet();
    const int rows = ds ? ds->DisplayRowCount() : 0;
    // Opening and closing change the fields; anything else only the row count, if at all.
    if (rows != m_rows || (ds != nullptr) != m_activeAtBind) Reset();
}

TField* TDataSetModel::FieldAt(int column) const {
    return (column >= 0 && column < int(m_bound.size())) ? m_bound[size_t(column)] : nullptr;
}

int TDataSetModel::ColumnOfField(const TField* field) const {
    for (size_t i = 0; i < m_bound.size(); ++i)
        if (m_bound[i] == field) return int(i);
    return -1;
}

void TDataSetModel::setColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= int(m_columns.size())) return;
    m_columns[size_t(column)].Title = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// Emits nothing: flags and setData read the mark the next time they are called.
void TDataSetModel::setColumnReadOnly(int column, bool readOnly) {
    if (column >= 0 && column < int(m_columns.size())) m_columns[size_t(column)].ReadOnly = readOnly;
}

void TDataSetModel::setReadOnly(bool on) {
    m_readOnly = on;
}

bool TDataSetModel::IsMasked(const TField* field) {
    return field && field->DisplayFormat().startsWith(u'*');
}

// The field must not be null: IsMasked accepts null, but the next line reads the field's type. The
// mask comes first, so a masked field's value is never read here.
QString TDataSetModel::CellText(const TField* field) {
    if (IsMasked(field)) return u"*"_s;
    // A long text shows what it says on one line, not the word for its kind ("(WIDEMEMO)").
    if (IsMemoType(field->DataType()) && !field->OnGetText) return field->AsString().simplified();
    return field->DisplayText();
}

int TDataSetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

namespace {

bool IsBooleanField(const TField* f) {
    return f->DataType() == ftBoolean;
}

struct CellRead {
    const TField* field;
    int role;
    QVariant result;
};

} // namespace

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows) return {};
    TClientDataSet* ds = DataSet();
    const TField* f = FieldAt(index.column());
    if (!ds || !f) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case FieldValueRole:
        break;
    case Qt::TextAlignmentRole:
        // Alignment belongs to the field, not to the record, so it is answered without reading a
        // row.
        if (f->Alignment() == taRightJustify)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (f->Alignment() == taCenter)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
    // The data set may already have fewer rows than m_rows while the reset is still to come; such
    // a row gives an empty value.
    if (index.row() >= ds->DisplayRowCount()) return {};
    const bool boolean = IsBooleanField(f);
    if (role == Qt::CheckStateRole && !boolean) return {};
    // A boolean is shown by its check box alone, so it gives no text; FieldValueRole still
    // delivers the value.
    if (boolean && (role == Qt::DisplayRole || role == Qt::EditRole)) return {};
    if (IsMasked(f) && role != Qt::CheckStateRole) return u"*"_s;

    CellRead read{f, role, {}};
    CellRead* r = &read;
    // A field gives the value of the row being read, so the result is made inside the call and
    // carried out through r.
    ds->WithDisplayRow(index.row(), [r] {
        switch (r->role) {
        case Qt::DisplayRole:
            r->result = CellText(r->field);
            break;
        case Qt::EditRole:
            r->result = r->field->Text();
            break;
        case Qt::CheckStateRole:
            // Null shows as unchecked; only a stored true is checked.
            r->result = int(!r->field->IsNull() && r->field->AsBoolean() ? Qt::Checked : Qt::Unchecked);
            break;
        default:
            r->result = r->field->IsNull() ? QVariant() : r->field->AsVariant();
            break;
        }
    });
    return read.result;
}

// The header text is the column's own title, else the field's display label, else the bare field
// name, which remains when the data set is closed or lacks the field.
QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole) return {};
    const TModelColumn& c = m_columns[size_t(section)];
    if (!c.Title.isEmpty()) return c.Title;
    if (const TField* f = FieldAt(section)) return f->DisplayLabel();
    return c.FieldName;
}

bool TDataSetModel::IsEditable(int column) const {
    if (m_readOnly || column < 0 || column >= int(m_columns.size()) || m_columns[size_t(column)].ReadOnly)
        return false;
    const TField* f = FieldAt(column);
    const TClientDataSet* ds = DataSet();
    if (!f || !ds || f->ReadOnly() || !ds->CanModify() || f->FieldKind() != fkData || IsMasked(f))
        return false;
    // With AutoEdit off, cells can be changed only once the data set is already editing or
    // inserting.
    return !m_source || m_source->AutoEdit() || ds->State() == dsEdit || ds->State() == dsInsert;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (IsEditable(index.column())) {
        const TField* f = FieldAt(index.column());
        // A boolean is toggled in place and never opens a text editor, matching the role setData
        // accepts for it.
        fl |= IsBooleanField(f) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    return fl;
}

void TDataSetModel::MoveToRow(int row) {
    TClientDataSet* ds = DataSet();
    if (!ds || row < 0 || row >= ds->DisplayRowCount() || ds->CurrentDisplayRow() == row) return;
    // Ends an edit on the old row before the cursor leaves it. That can move the cursor or change
    // the number of records, so both are tested again below.
    ds->CheckBrowseMode();
    // Display rows count from 0 and record numbers from 1: row 4 is record 5.
    if (ds->CurrentDisplayRow() != row && row < ds->RecordCount()) ds->setRecNo(row + 1);
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows || !IsEditable(index.column())) return false;
    // The editor of a grid whose owner goes writes nothing as it loses the focus.
    if (m_source && m_source->IsOwnerGoing()) return false;
    TField* f = FieldAt(index.column());
    const bool boolean = IsBooleanField(f);
    // Booleans take only the check state and other fields only the edit text; any other role is
    // refused before the cursor moves.
    if (boolean ? role != Qt::CheckStateRole : role != Qt::EditRole) return false;
    return RunDBControlAction([&] {
        // Edit and the field setters act on the current record, so the move comes first: with row
        // 3 current, a value for row 7 would otherwise land in row 3.
        MoveToRow(index.row());
        if (!m_source->Edit()) return;
        // The value is a Qt::CheckState: 2 (Checked) becomes true, while 0 and 1
        // (PartiallyChecked) become false.
        if (boolean)
            f->setAsBoolean(value.toInt() == Qt::Checked);
        else
            f->setText(value.toString());
    });
}

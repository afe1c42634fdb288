#pragma once

// A Qt table model over the rows a data source's client data set shows: one model row per
// display row (filter and order applied, the record being inserted included), one column per
// field of its column list. Cells are read on demand from the data set's column store through
// TClientDataSet::WithDisplayRow, so nothing is kept per cell and a view costs what it shows.
//
// Edits made through the model go through the data set: the cursor moves to the row (posting
// any edit in progress elsewhere), the record goes into edit state and the field is set, so the
// data set's and the field's events run. Posting the edited row is left to the one who moves
// on (the grid posts when the current row changes) or to the data set's owner.

#include "platform/data/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

#include <vector>

class TClientDataSet;
class TField;

struct TModelColumn {
    QString FieldName;
    QString Title;         // empty: the field's display label
    bool ReadOnly = false; // the column refuses edits whatever the field allows
};

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The field's value as a QVariant (null for null), for views that format themselves;
    // masked fields give "*".
    static constexpr int FieldValueRole = Qt::UserRole + 1;

    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const { return m_source; }
    void setDataSource(TDataSource* source);
    TClientDataSet* DataSet() const;

    // Persistent columns; an empty list shows every visible field in field order, rebuilt
    // whenever the data set's fields change.
    void setColumns(std::vector<TModelColumn> columns);
    bool HasPersistentColumns() const { return m_persistent; }
    const std::vector<TModelColumn>& Columns() const { return m_columns; }
    // The bound field of a column; null when the data set has no such field or is closed.
    TField* FieldAt(int column) const;
    int ColumnOfField(const TField* field) const;
    // Changes one column's title (shown as the header text).
    void setColumnTitle(int column, const QString& title);
    void setColumnReadOnly(int column, bool readOnly);

    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // A field shows "*" (its display format starts with "*").
    static bool IsMasked(const TField* field);
    // The display text of a field in the current read row, as the grid shows it.
    static QString CellText(const TField* field);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Moves the data set's cursor to a display row, posting an edit in progress on another row.
    void MoveToRow(int row);

Q_SIGNALS:
    // The column list was rebuilt from the data set's fields (default columns only).
    void defaultColumnsRebuilt();

private:
    void Reset();
    void Rebind();
    void OnDataChanged();
    void OnRowChanged(int row);
    void OnRecordChanged(TField* field);
    void OnStateChanged();
    bool IsEditable(int column) const;

    QPointer<TDataSource> m_source;
    std::vector<TModelColumn> m_columns;
    std::vector<TField*> m_bound;
    bool m_persistent = false;
    bool m_readOnly = false;
    int m_rows = 0;
    bool m_activeAtBind = false;
};

#pragma once

// Groups the rows a data set shows and sums columns into another data set: one result row per
// distinct combination of the group columns, in ascending order of them, with the sums. The
// source is read in place through its column store in one pass (a hash per group column), never
// re-indexed nor moved. Sums of currency, BCD and integer columns are exact; float columns are
// summed as doubles.

#include <QObject>
#include <QString>

using namespace Qt::StringLiterals;

class TClientDataSet;

class TSumDataSet : public QObject {
    Q_OBJECT
public:
    explicit TSumDataSet(QObject* Owner = nullptr);

    TClientDataSet* SourceDataSet() const { return m_cdsSource; }
    void setSourceDataSet(TClientDataSet* DataSet) { m_cdsSource = DataSet; }
    TClientDataSet* DestDataset() const { return m_cdsDest; }
    void setDestDataset(TClientDataSet* DataSet) { m_cdsDest = DataSet; }
    // Items separated by "," or ";": a field name (a group column) or "sum(" name ")" (a sum).
    const QString& FieldNames() const { return m_fieldNames; }
    void setFieldNames(const QString& Names) { m_fieldNames = Names; }

    // Rebuilds the destination's fields (lower-case names, the source's labels and formats, sums
    // labelled with "(合计)") and fills it. Raises "至少必须有一项没有合计的列" when no item
    // is a group column (the destination then has its fields and no rows).
    void Execute();

private:
    TClientDataSet* m_cdsSource = nullptr;
    TClientDataSet* m_cdsDest = nullptr;
    QString m_fieldNames;
};

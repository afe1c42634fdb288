#pragma once

// Which formula columns depend on which columns of a module, and in which order a new record's
// columns are filled. A formula column depends on every column whose label it names, directly
// or through other formula columns; PRIOR(…) and MAX(…) read other records and make no
// dependency. A circular definition is refused when the graph is built.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace kvo::script {

// The parts of a field-definition row the graph reads.
struct TriggerFieldRow {
    QString fieldName;
    QString displayLabel;
    QString dataType;
    QString defaultValue;
};

class TriggerRelation {
public:
    // Builds everything anew from the rows (in their order); raises EFormulaError
    // ("公式定义错误：列 … 被循环引用", or a malformed PRIOR or MAX call) and then holds nothing.
    void build(const std::vector<TriggerFieldRow>& rows);

    // The dependents of a column in evaluation order, comma-separated; empty when it has none.
    QString relationFields(QStringView fieldName) const;
    // Column ids in the order a new record's columns are filled, comma-separated.
    const QString& fieldsSequence() const { return m_sequence; }
    // One line per column with dependents: id, "=", its dependents.
    const QStringList& relationList() const { return m_relations; }

private:
    QStringList m_relations;
    QString m_sequence;
};

// Joins two comma lists and keeps of every id (compared without regard to case) only its last
// occurrence; empty items are dropped.
QString MergeFieldLists(QStringView a, QStringView b);

} // namespace kvo::script

#pragma once

// Which formula columns a change of a column recomputes, and in which order a new record's
// columns are filled, for the field-definition rows of one module (see
// platform/script/TriggerRelation.h for the rules).

#include "platform/script/TriggerRelation.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class TClientDataSet;

class TTriggerRelation : public QObject {
    Q_OBJECT
public:
    explicit TTriggerRelation(QObject* Owner);

    // From a data packet of field-definition rows; replaces what was built before. A circular
    // definition raises "公式定义错误：列 … 被循环引用" and leaves nothing.
    void SetTriggerRelation(const QByteArray& FieldsData);
    // From the rows of a data set (read through a cursor of its own).
    void SetTriggerRelation(TClientDataSet* Fields);
    // The dependents of a column in evaluation order, comma-separated; empty when none.
    QString GetRelationFields(const QString& FieldName) const { return m_relation.relationFields(FieldName); }
    // Column ids in the order a new record's columns are filled, comma-separated.
    QString FieldsSequence() const { return m_relation.fieldsSequence(); }

private:
    kvo::script::TriggerRelation m_relation;
};

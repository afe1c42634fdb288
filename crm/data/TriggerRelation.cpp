/*
 * Turns field-definition rows, from a packet or an open data set, into the list from which the
 * trigger relation is built; the packet form loads a temporary data set and hands it to the other
 * overload.
 */
#include "crm/data/TriggerRelation.h"

#include "platform/data/ClientDataSet.h"

using namespace Qt::StringLiterals;

TTriggerRelation::TTriggerRelation(QObject* Owner) : QObject(Owner) {
    setObjectName(u"TriggerRelation"_s);
}

void TTriggerRelation::SetTriggerRelation(const QByteArray& FieldsData) {
    TClientDataSet rows;
    rows.setData(FieldsData);
    SetTriggerRelation(&rows);
}

void TTriggerRelation::SetTriggerRelation(TClientDataSet* Fields) {
    std::vector<kvo::script::TriggerFieldRow> rows;
    // Cleared before building, so nothing of the previous module remains if build raises.
    m_relation = kvo::script::TriggerRelation();
    if (Fields->Active()) {
        // In the rows' own order (the packet's), whatever order the data set shows.
        TClientDataSet cursor;
        // The clone can be moved and reordered without disturbing the caller's data set.
        cursor.CloneCursor(Fields, true);
        cursor.setIndexFieldNames(QString());
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            rows.push_back({cursor.FieldByName(u"FieldName"_s)->AsString(),
                            cursor.FieldByName(u"DisplayLabel"_s)->AsString(),
                            cursor.FieldByName(u"DataType"_s)->AsString(),
                            cursor.FieldByName(u"DefaultValue"_s)->AsString()});
    }
    m_relation.build(rows);
}

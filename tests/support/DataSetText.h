#pragma once

// Reading and writing a data set's fields by name in tests: Text(ds, "Name"), Set(ds, "Name", v),
// Column(ds, "Name") (every row's text, walking the data set from its first row), Rows(ds) (every
// row as "value|value|…", a null shown as "<null>").

#include "platform/data/ClientDataSet.h"

#include <QString>
#include <QStringList>

namespace kvo::test {

inline QString Text(TClientDataSet* ds, const QString& field) {
    return ds->FieldByName(field)->AsString();
}
inline QString Text(TClientDataSet* ds, const char* field) {
    return Text(ds, QString::fromUtf8(field));
}

inline void Set(TClientDataSet* ds, const QString& field, const QString& value) {
    ds->FieldByName(field)->setAsString(value);
}
inline void Set(TClientDataSet* ds, const char* field, const QString& value) {
    Set(ds, QString::fromUtf8(field), value);
}

inline QStringList Column(TClientDataSet* ds, const char* field) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << Text(ds, field);
    return out;
}

inline QStringList Rows(TClientDataSet* ds) {
    QStringList out;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        for (TField* f : *ds->Fields())
            cells << (f->IsNull() ? QStringLiteral("<null>") : f->AsString());
        out << cells.join(u'|');
    }
    return out;
}

} // namespace kvo::test

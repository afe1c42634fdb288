#pragma once

// A local list of the distinct values (or combinations of values) met in a data module's rows,
// for the combo boxes of its edit dialog: created empty with change logging off the first time
// it is opened, never sent anywhere, only ever growing (a value no row uses any more stays until
// the module is freed). Values are compared exactly; a combination with an empty part is not
// listed.

#include "toolkit/FieldSpec.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <initializer_list>

class QObject;
class TClientDataSet;

class TDistinctList {
public:
    // The list's data set is named Name, owned by Owner, with one text field per part.
    TDistinctList(QObject* Owner, const QString& Name, std::initializer_list<TFieldSpec> Fields);

    TClientDataSet* DataSet() const { return m_dataSet; }
    // Creates the data set empty when it is not open yet.
    void EnsureOpen();
    // Appends the combination (one value per field) unless a part is empty or it is listed.
    bool Add(std::initializer_list<QStringView> Values);
    bool Contains(std::initializer_list<QStringView> Values) const;

private:
    static void KeyOf(std::initializer_list<QStringView> Values, QString& Key);

    TClientDataSet* m_dataSet;
    QSet<QString> m_keys;
    QString m_buffer;
};

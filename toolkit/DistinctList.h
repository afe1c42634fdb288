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
#include <vector>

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
    // The combination's key: a single value itself, else the values joined in Buffer.
    static QStringView KeyOf(std::initializer_list<QStringView> Values, std::vector<char16_t>& Buffer);

    TClientDataSet* m_dataSet;
    // The keys listed, and an index of them looked up by view: a value met before (nearly every
    // row's) costs neither a copy nor an allocation. The views point into the kept texts, whose
    // characters stay where they are when the vector grows.
    std::vector<QString> m_keys;
    QSet<QStringView> m_index;
    std::vector<char16_t> m_buffer;
};

#pragma once

// A local list of the distinct values (or combinations of values) met in a data module's rows,
// for the combo boxes of its edit dialog: created empty with change logging off the first time
// it is opened, never sent anywhere, only ever growing (a value no row uses any more stays until
// the module is freed). Values are compared exactly; a combination with an empty part is not
// listed.

#include "toolkit/FieldSpec.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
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
    static size_t HashOf(QStringView Key);
    // The place in m_slots of Key, or of the empty slot it would take.
    size_t SlotOf(QStringView Key, size_t Hash) const;

    TClientDataSet* m_dataSet;
    // The keys listed and an open-addressed index of them (a key's number + 1, 0 when empty),
    // looked up by view: a value met before (nearly every row's) costs neither a copy nor an
    // allocation.
    std::vector<QString> m_keys;
    std::vector<size_t> m_hashes;
    std::vector<uint32_t> m_slots;
    std::vector<char16_t> m_buffer;
};

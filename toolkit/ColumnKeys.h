#pragma once

// The distinct values of one column met while walking a data set, each with a dense id, so that
// grouping and cross tables work on small integers instead of values. A row's id costs one
// hash probe on the value as it sits in the column store (texts are copied only when new).
// Values are exact: texts differ by case, null is a value of its own, different from empty.

#include "toolkit/FieldValueReader.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

class TColumnKeys {
public:
    // The reader must outlive this object; it reads the row being visited.
    explicit TColumnKeys(TFieldValueReader* Reader);

    // The id of the value of the row being read (ids count from 0 in order of first sight).
    uint32_t IdOfRow();
    int Count() const { return int(m_count); }
    bool IsText() const { return m_text; }
    bool IsNullId(uint32_t Id) const { return Id == m_nullId; }
    // Text columns: the text of an id (empty for null).
    const QString& TextOf(uint32_t Id) const { return m_texts[Id]; }
    // The value of an id as a field of the column's type takes it (null for null).
    QVariant ValueOf(uint32_t Id) const;
    // The ids in the column's ascending order (nulls first; texts in the data set's text order,
    // letter case counting).
    std::vector<uint32_t> SortedIds() const;
    // Rank of each id in that order.
    std::vector<uint32_t> Ranks() const;

private:
    uint32_t NewId();
    void Grow();

    TFieldValueReader* m_reader;
    TFieldType m_type;
    bool m_text;
    bool m_viaText;         // a type read as its text (neither a stored text nor a number)
    bool m_inPlace = false; // a stored text read straight from the column store
    uint32_t m_count = 0;
    uint32_t m_nullId = 0xFFFFFFFFu;
    std::vector<QString> m_texts;     // text columns, per id
    std::vector<int64_t> m_ordinals;  // other columns, per id
    std::vector<QStringView> m_views; // text columns, per id: the text, compared without indirection
    std::vector<uint64_t> m_firsts;   // text columns, per id: the text's first eight bytes
    std::vector<uint32_t> m_hashes;   // per id
    std::vector<uint64_t> m_slots;    // open addressing: hash << 32 | id + 1, 0 = free
    uint32_t m_mask = 0;
    QString m_buffer;
};

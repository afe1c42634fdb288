#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

// The distinct values of one group level, compared ignoring case (the spelling met first is
// kept), sorted ascending ignoring case when read. Adding a value hashes it in place without
// allocating unless the value is new, so collecting over a large data set costs about one
// hash-table probe per row.
class TGroupValues {
public:
    // maxLimit > 0: Add refuses further values once more than maxLimit are held.
    explicit TGroupValues(int maxLimit = 0);

    // Adds a value (callers pass it trimmed; empty values are ignored). Returns the index of
    // the value among the held values, or -1 when it was empty or the limit stopped it.
    int Add(QStringView value);
    // Adds a value the caller already holds as a QString (shares its storage when new).
    int Add(const QString& value);
    // The index of a held value equal to value ignoring case; -1 when none.
    int Find(QStringView value) const;
    // True once more than maxLimit values are held (never without a limit).
    bool Full() const { return m_maxLimit > 0 && int(m_values.size()) > m_maxLimit; }
    int Count() const { return int(m_values.size()); }
    // Some value was met in more than one spelling (which one is kept depends on the order).
    bool HasSpellingVariants() const { return m_spellingVariants; }
    const QString& At(int index) const { return m_values[index]; }

    // The values in ascending order, ignoring case.
    QStringList Sorted() const;
    // The order of Sorted() as indexes into At().
    std::vector<int> SortedOrder() const;

    static uint32_t HashIgnoringCase(QStringView value);

private:
    int FindFolded(QStringView value, uint32_t hash) const;
    int Insert(QStringView value, const QString* shared, uint32_t hash);
    void Grow();
    // Spellings met so far, exactly as written, each with its value: repeats (nearly every
    // row) are settled by one plain hash and comparison, without folding case.
    int FindExact(QStringView value, uint32_t hash) const;
    void AddExact(QStringView value, uint32_t hash, int index);
    int AddView(QStringView value, const QString* shared);

    int m_maxLimit;
    std::vector<QString> m_values;
    std::vector<uint32_t> m_hashes; // per value
    std::vector<int32_t> m_slots;   // open addressing: value index + 1, 0 = free
    std::vector<QString> m_spellings;
    std::vector<uint32_t> m_spellingHashes;
    std::vector<int32_t> m_spellingValues;
    std::vector<int32_t> m_spellingSlots; // spelling index + 1, 0 = free
    bool m_spellingVariants = false;
};

/*
 * Keeps a data set of distinct value combinations, with a hash index beside it that decides
 * whether a combination is new. Add builds a key, probes the slots and appends a record only when
 * the key is not found. m_keys and m_hashes run in parallel and a slot holds a position in them
 * plus one, so the three have to change together.
 */
#include "toolkit/DistinctList.h"

#include "platform/data/ClientDataSet.h"

#include <algorithm>

TDistinctList::TDistinctList(QObject* Owner, const QString& Name, std::initializer_list<TFieldSpec> Fields)
    : m_dataSet(DeclareDataSet(Owner, Name, Fields)) {}

void TDistinctList::EnsureOpen() {
    if (m_dataSet->Active()) return;
    m_dataSet->CreateDataSet();
    m_dataSet->setLogChanges(false);
    // The new data set is empty, so the index must be too; keys left over would make Add refuse
    // values that are no longer listed.
    m_keys.clear();
    m_hashes.clear();
    m_slots.clear();
}

QStringView TDistinctList::KeyOf(std::initializer_list<QStringView> Values, std::vector<char16_t>& Buffer) {
    // Returned without a copy, so the view lives only as long as the caller's text.
    if (Values.size() == 1) return *Values.begin();
    // Room for one separator between neighbours: "ab" and "c" need 1 + 2 + 1 = 4 units. The
    // separator keeps them apart from "a" and "bc".
    size_t length = Values.size() - 1;
    for (QStringView v : Values)
        length += size_t(v.size());
    Buffer.resize(length);
    char16_t* at = Buffer.data();
    bool first = true;
    for (QStringView v : Values) {
        if (!first) *at++ = char16_t(0x1F);
        first = false;
        std::copy(v.utf16(), v.utf16() + v.size(), at);
        at += v.size();
    }
    return QStringView(Buffer.data(), qsizetype(length));
}

size_t TDistinctList::HashOf(QStringView Key) {
    // FNV-1a over the UTF-16 units: the keys are short.
    uint64_t h = 14695981039346656037ull;
    for (QChar c : Key) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    // Folds high bits into the low ones, as the slot mask looks only at the low end.
    return size_t(h ^ (h >> 29));
}

size_t TDistinctList::SlotOf(QStringView Key, size_t Hash) const {
    // The slot count is a power of two (16, 32, ...), so the mask works as a modulo. The table
    // must hold at least one empty slot, or the probe for an unlisted key would never end.
    const size_t mask = m_slots.size() - 1;
    for (size_t at = Hash & mask;; at = (at + 1) & mask) {
        const uint32_t k = m_slots[at];
        if (k == 0 || (m_hashes[k - 1] == Hash && m_keys[k - 1] == Key)) return at;
    }
}

bool TDistinctList::Contains(std::initializer_list<QStringView> Values) const {
    // With no slots yet, the mask in SlotOf would wrap around and index an empty vector.
    if (m_slots.empty()) return false;
    std::vector<char16_t> buffer;
    const QStringView key = KeyOf(Values, buffer);
    return m_slots[SlotOf(key, HashOf(key))] != 0;
}

bool TDistinctList::Add(std::initializer_list<QStringView> Values) {
    for (QStringView v : Values)
        if (v.isEmpty()) return false;
    EnsureOpen();
    const QStringView key = KeyOf(Values, m_buffer);
    const size_t hash = HashOf(key);
    // At most half full, so a probe ends soon.
    if (2 * (m_keys.size() + 1) > m_slots.size()) {
        // The first key gets 16 slots; the ninth needs 2 * 9 = 18, so the table doubles to 32.
        // Positions depend on the size, so the stored hashes place each key anew.
        m_slots.assign(std::max<size_t>(16, 2 * m_slots.size()), 0);
        for (uint32_t k = 0; k < m_keys.size(); ++k)
            m_slots[SlotOf(m_keys[k], m_hashes[k])] = k + 1;
    }
    // Probed after any growth, since a place found earlier would belong to the old table.
    const size_t at = SlotOf(key, hash);
    if (m_slots[at] != 0) return false;
    m_keys.push_back(key.toString());
    m_hashes.push_back(hash);
    m_slots[at] = uint32_t(m_keys.size());
    m_dataSet->Append();
    int i = 0;
    for (QStringView v : Values)
        m_dataSet->Fields()->Fields(i++)->setAsString(v.toString());
    m_dataSet->Post();
    return true;
}

/*
 * Packs two 32-bit ids into one 64-bit key and numbers the keys 0, 1, 2 in order of first meeting;
 * passing a returned id back as First adds another column.
 */
#include "toolkit/KeyPairs.h"

#include "toolkit/HashMix.h"

#include <cstddef>

TKeyPairs::TKeyPairs() : m_keys(256, 0), m_ids(256, 0), m_mask(255) {}

uint32_t TKeyPairs::IdOf(uint32_t First, uint32_t Second) {
    const uint64_t key = (uint64_t(First) << 32) | Second;
    uint64_t i = MixOrdinal(int64_t(key)) & m_mask;
    // The pair (0, 0) has key 0, so only m_ids can tell a free slot.
    while (const uint32_t s = m_ids[i]) {
        if (m_keys[i] == key) return s - 1;
        i = (i + 1) & m_mask;
    }
    const uint32_t id = uint32_t(m_first.size());
    m_first.push_back(First);
    m_second.push_back(Second);
    m_keys[i] = key;
    m_ids[i] = id + 1;
    // The 129th pair gives 258 > 256 and doubles the table, leaving free slots that end the next
    // probe.
    if (m_first.size() * 2 > m_ids.size()) Grow();
    return id;
}

void TKeyPairs::Grow() {
    const size_t size = m_ids.size() * 2;
    std::vector<uint64_t> keys(size, 0);
    std::vector<uint32_t> ids(size, 0);
    const uint64_t mask = size - 1;
    for (uint32_t id = 0; id < m_first.size(); ++id) {
        const uint64_t key = (uint64_t(m_first[id]) << 32) | m_second[id];
        uint64_t i = MixOrdinal(int64_t(key)) & mask;
        while (ids[i])
            i = (i + 1) & mask;
        keys[i] = key;
        ids[i] = id + 1;
    }
    m_keys.swap(keys);
    m_ids.swap(ids);
    m_mask = mask;
}

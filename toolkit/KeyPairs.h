#pragma once

#include <cstdint>
#include <vector>

// Dense ids of pairs of ids (two group columns, or a group so far and the next column), so that
// a key of any number of columns is one id reached by one probe per column.
class TKeyPairs {
public:
    TKeyPairs();
    uint32_t IdOf(uint32_t First, uint32_t Second);
    int Count() const { return int(m_first.size()); }
    uint32_t First(uint32_t Id) const { return m_first[Id]; }
    uint32_t Second(uint32_t Id) const { return m_second[Id]; }

private:
    void Grow();
    std::vector<uint32_t> m_first, m_second; // per id
    std::vector<uint64_t> m_keys;            // open addressing: key, with the id in m_ids
    std::vector<uint32_t> m_ids;             // id + 1, 0 = free
    uint64_t m_mask = 0;
};

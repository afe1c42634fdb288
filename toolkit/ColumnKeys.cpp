/*
 * Gives equal values of a column the same small id and finds ids again through a hash table with
 * linear probing. IdOfRow hashes the reader's current value as text or as a 64-bit ordinal, probes
 * the slots, and on a miss appends the value to the per-id vectors and takes a new id. Those
 * vectors are indexed by id, so each new id, null's included, must add one entry to all of them.
 * Null has no slot and is remembered in m_nullId. Sorting and ranking work on the stored values
 * afterwards, without the reader.
 */
#include "toolkit/ColumnKeys.h"

#include "platform/data/Field.h"
#include "platform/data/TextOrder.h"
#include "toolkit/HashMix.h"

#include <QHash>

#include <algorithm>
#include <cstring>

// Sorts the column into one of two ways of keying. Stored texts, and kinds that are neither text
// nor number, are keyed by text; the rest, booleans among them, by ordinal.
TColumnKeys::TColumnKeys(TFieldValueReader* Reader)
    : m_reader(Reader), m_type(Reader->Field()->DataType()),
      m_text(Reader->GroupKind() == TFieldValueReader::Kind::Text),
      m_viaText(Reader->GroupKind() == TFieldValueReader::Kind::Other && m_type != ftBoolean) {
    m_text = m_text || m_viaText;
    m_inPlace = m_text && Reader->TextInPlace();
    // The slot count stays a power of two, so that hash & m_mask picks a slot without a division.
    m_slots.assign(64, 0);
    m_mask = 63;
}

uint32_t TColumnKeys::NewId() {
    // Keeps the table at most half full, so a probe meets a free slot and ends. With 64 slots, the
    // 32nd id still fits (32 * 2 = 64), and the 33rd doubles the table to 128.
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    return m_count++;
}

void TColumnKeys::Grow() {
    std::vector<uint64_t> slots(m_slots.size() * 2, 0);
    const uint32_t mask = uint32_t(slots.size() - 1);
    for (uint32_t id = 0; id < m_count; ++id) {
        // Null was never put in a slot, and its hash entry of 0 is a filler.
        if (id == m_nullId) continue;
        uint32_t i = m_hashes[id] & mask;
        while (slots[i])
            i = (i + 1) & mask;
        slots[i] = (uint64_t(m_hashes[id]) << 32) | (id + 1);
    }
    m_slots.swap(slots);
    m_mask = mask;
}

namespace {

// Eight bytes (four UTF-16 units) a step: the texts grouped are short, and this stays inline.
// Also gives the first eight bytes (zero-padded): most group values fit in them, and comparing
// them needs no call.
inline uint32_t HashText(QStringView v, uint64_t& first) {
    const char* p = reinterpret_cast<const char*>(v.data());
    size_t n = size_t(v.size()) * sizeof(QChar);
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
    first = 0;
    if (n >= 8) std::memcpy(&first, p, 8);
    while (n >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = (h ^ chunk) * 0xff51afd7ed558ccdULL;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    if (n) {
        // Two, four or six bytes (whole UTF-16 units), read as such: a copy of a length the
        // compiler does not know is a loop over the bytes.
        uint64_t chunk = 0;
        if (n & 4) {
            uint32_t four;
            std::memcpy(&four, p, 4);
            chunk = four;
            if (n & 2) {
                uint16_t two;
                std::memcpy(&two, p + 4, 2);
                chunk |= uint64_t(two) << 32;
            }
        } else {
            uint16_t two;
            std::memcpy(&two, p, 2);
            chunk = two;
        }
        // A text of eight bytes or more already has its start in first, and chunk is then its
        // tail. For five letters (10 bytes) the loop takes 8 and the tail is 2.
        if (v.size() * qsizetype(sizeof(QChar)) < 8) first = chunk;
        h = (h ^ chunk) * 0xff51afd7ed558ccdULL;
    }
    h ^= h >> 32;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return uint32_t(h >> 32);
}

} // namespace

uint32_t TColumnKeys::IdOfRow() {
    QStringView inPlace;
    const bool direct = m_inPlace && !m_viaText;
    // For texts read in place, one call both tests for null and fetches the view; the others ask
    // IsNull first and read the value below.
    if (direct ? !m_reader->TextIfSet(inPlace) : m_reader->IsNull()) {
        if (m_nullId == 0xFFFFFFFFu) {
            m_nullId = NewId();
            m_texts.emplace_back();
            m_views.emplace_back();
            m_firsts.push_back(0);
            m_ordinals.push_back(0);
            m_hashes.push_back(0);
        }
        return m_nullId;
    }
    uint32_t h;
    if (m_text) {
        QStringView v;
        if (direct) {
            v = inPlace;
        } else if (m_viaText) {
            m_buffer = m_reader->AsString();
            v = m_buffer;
        } else {
            v = m_reader->Text(m_buffer);
        }
        uint64_t first;
        h = HashText(v, first);
        const qsizetype bytes = v.size() * qsizetype(sizeof(QChar));
        uint32_t i = h & m_mask;
        while (const uint64_t s = m_slots[i]) {
            // The hash kept in the slot's upper half rules out most other values before the per-id
            // vectors are touched.
            if (uint32_t(s >> 32) == h) {
                const uint32_t id = uint32_t(s) - 1;
                const QStringView held = m_views[id];
                // Equal length and equal first eight bytes settle texts of up to four letters; for
                // longer ones the comparison goes on from the fifth letter.
                if (held.size() == v.size() && m_firsts[id] == first &&
                    (bytes <= 8 || std::memcmp(held.data() + 4, v.data() + 4, size_t(bytes) - 8) == 0))
                    return id;
            }
            i = (i + 1) & m_mask;
        }
        m_texts.push_back(v.toString());
        // The view points at the characters the QString holds on the heap, which stay in place
        // when m_texts grows and moves its strings.
        m_views.push_back(m_texts.back());
        m_firsts.push_back(first);
        m_ordinals.push_back(0);
    } else {
        const int64_t v = m_reader->Ordinal();
        h = MixOrdinal(v);
        uint32_t i = h & m_mask;
        while (const uint64_t s = m_slots[i]) {
            if (uint32_t(s >> 32) == h && m_ordinals[uint32_t(s) - 1] == v) return uint32_t(s) - 1;
            i = (i + 1) & m_mask;
        }
        m_texts.emplace_back();
        m_views.emplace_back();
        m_firsts.push_back(0);
        m_ordinals.push_back(v);
    }
    m_hashes.push_back(h);
    const uint32_t id = NewId();
    // The probe starts afresh, because NewId may have grown the table and changed both m_mask and
    // the slots.
    uint32_t i = h & m_mask;
    while (m_slots[i])
        i = (i + 1) & m_mask;
    m_slots[i] = (uint64_t(h) << 32) | (id + 1);
    return id;
}

QVariant TColumnKeys::ValueOf(uint32_t Id) const {
    // Tested before the text, since null's entry in m_texts is an empty string and would come back
    // as an empty value.
    if (Id == m_nullId) return QVariant();
    if (m_text) return m_texts[Id];
    return TFieldValueReader::ValueOfOrdinal(m_type, m_ordinals[Id]);
}

std::vector<uint32_t> TColumnKeys::SortedIds() const {
    std::vector<uint32_t> ids(m_count);
    for (uint32_t i = 0; i < m_count; ++i)
        ids[i] = i;
    // Sets decided when either id is null, and the result then stands. Comparing null with itself
    // gives false, as std::sort requires.
    const auto nullFirst = [this](uint32_t a, uint32_t b, bool& decided) {
        decided = (a == m_nullId) || (b == m_nullId);
        return a == m_nullId && b != m_nullId;
    };
    if (m_text) {
        std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
            bool decided = false;
            const bool less = nullFirst(a, b, decided);
            if (decided) return less;
            const int c = kvo::data::compareText(m_texts[a], m_texts[b], false);
            // Different texts that compareText calls equal are ordered by their code units, so the
            // result does not depend on the order std::sort met them in.
            return c != 0 ? c < 0 : QStringView(m_texts[a]).compare(m_texts[b]) < 0;
        });
    } else {
        std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
            bool decided = false;
            const bool less = nullFirst(a, b, decided);
            if (decided) return less;
            return m_ordinals[a] < m_ordinals[b];
        });
    }
    return ids;
}

std::vector<uint32_t> TColumnKeys::Ranks() const {
    const std::vector<uint32_t> sorted = SortedIds();
    std::vector<uint32_t> ranks(m_count);
    // Inverts the sorted list: sorted ids 2, 0, 1 give the ranks 1, 2, 0 for ids 0, 1, 2.
    for (uint32_t r = 0; r < m_count; ++r)
        ranks[sorted[r]] = r;
    return ranks;
}

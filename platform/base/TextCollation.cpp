#include "platform/base/TextCollation.h"

#include <QCollator>
#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace kvo {

namespace {

constexpr char16_t FirstAscii = 0x20, LastAscii = 0x7E;

int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Pairs in the order of their numbers: a byte at a time from the lowest, skipping the bytes
// every number shares, for many pairs; a comparison sort for a few.
void sortByHead(std::pair<uint64_t, uint32_t>* items, size_t n,
                std::vector<std::pair<uint64_t, uint32_t>>& other) {
    if (n < 256) {
        std::sort(items, items + n, [](const auto& x, const auto& y) { return x.first < y.first; });
        return;
    }
    other.resize(n);
    std::pair<uint64_t, uint32_t>* from = items;
    std::pair<uint64_t, uint32_t>* to = other.data();
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<size_t, 257> count{};
        for (size_t i = 0; i < n; ++i)
            ++count[size_t((from[i].first >> shift) & 0xFF) + 1];
        if (std::find(count.begin() + 1, count.end(), n) != count.end()) continue; // all alike
        for (size_t b = 1; b < count.size(); ++b)
            count[b] += count[b - 1];
        for (size_t i = 0; i < n; ++i)
            to[count[size_t((from[i].first >> shift) & 0xFF)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + n, items);
}

class Engine {
public:
    Engine()
        : m_sensitive(QLocale(QLocale::Chinese, QLocale::China)),
          m_insensitive(QLocale(QLocale::Chinese, QLocale::China)) {
        m_sensitive.setCaseSensitivity(Qt::CaseSensitive);
        m_insensitive.setCaseSensitivity(Qt::CaseInsensitive);
        m_sensitive.setNumericMode(false);
        m_insensitive.setNumericMode(false);
        // The first compare opens the collator; after that both are only read.
        m_pinyin = m_sensitive.compare(u"阿", u"北") < 0 && m_sensitive.compare(u"北", u"中") < 0 &&
                   m_insensitive.compare(u"阿", u"中") < 0 && m_insensitive.compare(u"a", u"A") == 0;
        if (m_pinyin) buildAsciiWeights();
    }

    bool pinyin() const { return m_pinyin; }
    bool asciiPath() const { return m_ascii; }
    const QCollator& collator(bool ci) const { return ci ? m_insensitive : m_sensitive; }

    bool isCheap(QStringView s) const {
        if (!m_ascii) return false;
        for (QChar c : s) {
            if (c.unicode() < FirstAscii || c.unicode() > LastAscii) return false;
        }
        return true;
    }

    // Primary weights over the whole text, then (case-sensitive only) the case weights.
    int cheapCompare(QStringView a, QStringView b, bool ci) const {
        const qsizetype n = qMin(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const uint8_t x = m_primary[a[i].unicode()], y = m_primary[b[i].unicode()];
            if (x != y) return x < y ? -1 : 1;
        }
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        if (ci) return 0;
        for (qsizetype i = 0; i < n; ++i) {
            const uint8_t x = m_tertiary[a[i].unicode()], y = m_tertiary[b[i].unicode()];
            if (x != y) return x < y ? -1 : 1;
        }
        return 0;
    }

    // Code-point order (folded when case is ignored), as big-endian UTF-32.
    static QByteArray fallbackKey(QStringView s, bool ci) {
        QByteArray k;
        const QString folded = ci ? s.toString().toCaseFolded() : QString();
        const QStringView v = ci ? QStringView(folded) : s;
        const QList<uint> ucs = v.toUcs4();
        k.reserve(ucs.size() * 4);
        for (uint u : ucs) {
            k.append(char(u >> 24));
            k.append(char(u >> 16));
            k.append(char(u >> 8));
            k.append(char(u));
        }
        return k;
    }

    // Places by the characters' order: each text's characters as their places among the distinct
    // characters (by the case-insensitive collator, so that case and width alone tie), compared
    // lexicographically, with the collator deciding between texts that tie. Texts are ordered by
    // their characters' primary weights before anything else, so this is the collator's order
    // for nearly every text met (Han, digits, Latin letters, blanks, punctuation); each
    // neighbour in the result is checked against the collator, and a single pair out of order
    // (accents, contractions, expansions) gives up, so the answer is the collator's or none.
    bool places(const std::vector<QStringView>& texts, bool ci, std::vector<uint32_t>& out) const {
        const size_t n = texts.size();
        // A few texts cost fewer keys than the tables below.
        if (!m_pinyin || n < 64) return false;
        // The distinct characters; a surrogate pair is left to keys.
        std::vector<uint8_t> seen(0x10000, 0);
        bool surrogate = false;
        for (QStringView t : texts)
            for (QChar c : t) {
                seen[c.unicode()] = 1;
                surrogate |= QChar::isSurrogate(c.unicode());
            }
        if (surrogate) return false;
        std::vector<char16_t> chars;
        for (uint32_t u = 0; u < seen.size(); ++u)
            if (seen[u]) chars.push_back(char16_t(u));
        std::vector<uint16_t> weight(0x10000, 0);
        // Their places (from 1), ignorable ones 0 and left out of the texts.
        {
            const QCollator& col = collator(true);
            std::vector<QCollatorSortKey> keys;
            keys.reserve(chars.size());
            for (char16_t u : chars)
                keys.push_back(col.sortKey(QString(QChar(u))));
            const QCollatorSortKey none = col.sortKey(QString());
            std::vector<uint32_t> order(chars.size());
            for (uint32_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(),
                      [&](uint32_t a, uint32_t b) { return keys[a].compare(keys[b]) < 0; });
            uint16_t place = 0;
            for (size_t i = 0; i < order.size(); ++i) {
                const QCollatorSortKey& k = keys[order[i]];
                if (k.compare(none) == 0) {
                    weight[chars[order[i]]] = 0;
                    continue;
                }
                if (place == 0 || keys[order[i - 1]].compare(k) != 0) ++place;
                weight[chars[order[i]]] = place;
            }
        }
        // Each text as its characters' places, two bytes each, high byte first, so that comparing
        // the bytes compares the places.
        size_t total = 0;
        for (QStringView t : texts)
            total += size_t(t.size());
        std::vector<uint8_t> bytes(2 * total);
        std::vector<uint32_t> start(n + 1);
        uint8_t* at = bytes.data();
        for (size_t i = 0; i < n; ++i) {
            start[i] = uint32_t(at - bytes.data());
            for (QChar c : texts[i]) {
                const uint16_t w = weight[c.unicode()];
                at[0] = uint8_t(w >> 8);
                at[1] = uint8_t(w);
                at += w ? 2 : 0; // an ignorable character is left out
            }
        }
        start[n] = uint32_t(at - bytes.data());
        // Eight bytes of a text from a depth as one number, zeros past its end (no character's
        // place is zero, so a text that ends sorts before the texts it begins).
        const auto headAt = [&](uint32_t i, size_t depth) {
            const size_t from = start[i] + 8 * depth, end = start[i + 1];
            uint64_t head = 0;
            if (from + 8 <= end) {
                std::memcpy(&head, bytes.data() + from, 8);
                return qFromBigEndian(head);
            }
            for (size_t k = from; k < from + 8; ++k)
                head = head << 8 | (k < end ? bytes[k] : 0);
            return head;
        };
        // Sorted eight bytes at a time: each run that ties on them by the next eight, until the
        // texts of a run end; those have the same places, and the collator orders them.
        std::vector<std::pair<uint64_t, uint32_t>> order(n), scratch;
        for (uint32_t i = 0; i < n; ++i)
            order[i] = {0, i};
        struct Run {
            size_t from, to, depth;
        };
        std::vector<Run> runs{{0, n, 0}};
        while (!runs.empty()) {
            const Run r = runs.back();
            runs.pop_back();
            for (size_t k = r.from; k < r.to; ++k)
                order[k].first = headAt(order[k].second, r.depth);
            sortByHead(order.data() + r.from, r.to - r.from, scratch);
            for (size_t from = r.from; from < r.to;) {
                size_t to = from + 1;
                while (to < r.to && order[to].first == order[from].first)
                    ++to;
                if (to - from > 1) {
                    bool ended = true;
                    for (size_t k = from; k < to && ended; ++k) {
                        const uint32_t i = order[k].second;
                        ended = start[i + 1] - start[i] <= 8 * (r.depth + 1);
                    }
                    if (!ended)
                        runs.push_back({from, to, r.depth + 1});
                    else
                        std::sort(order.begin() + ptrdiff_t(from), order.begin() + ptrdiff_t(to),
                                  [&](const auto& x, const auto& y) {
                                      const QStringView a = texts[x.second], b = texts[y.second];
                                      return a != b && compareOf(a, b, ci) < 0;
                                  });
                }
                from = to;
            }
        }
        // Each neighbour against the collator, on a few threads for many texts.
        std::vector<int8_t> step(n, 0);
        std::atomic<bool> misled = false;
        const auto check = [&](size_t from, size_t to) {
            for (size_t i = std::max<size_t>(from, 1); i < to && !misled.load(std::memory_order_relaxed);
                 ++i) {
                const QStringView a = texts[order[i - 1].second], b = texts[order[i].second];
                const int c = a == b ? 0 : compareOf(a, b, ci);
                if (c > 0) misled = true;
                step[i] = int8_t(c);
            }
        };
        const size_t threads =
            std::min<size_t>({n / 16384, 4, std::max(1u, std::thread::hardware_concurrency())});
        if (threads < 2) {
            check(0, n);
        } else {
            std::vector<std::thread> workers;
            for (size_t t = 1; t < threads; ++t)
                workers.emplace_back(check, n * t / threads, n * (t + 1) / threads);
            check(0, n / threads);
            for (std::thread& w : workers)
                w.join();
        }
        if (misled) return false;
        std::vector<uint32_t> result(n, 0);
        uint32_t place = 0;
        for (size_t i = 1; i < n; ++i) {
            if (step[i] < 0) ++place;
            result[order[i].second] = place;
        }
        out = std::move(result);
        return true;
    }

    int compareOf(QStringView a, QStringView b, bool ci) const {
        if (isCheap(a) && isCheap(b)) return cheapCompare(a, b, ci);
        return sign(collator(ci).compare(a, b));
    }

private:
    void buildAsciiWeights() {
        std::vector<char16_t> chars;
        for (char16_t c = FirstAscii; c <= LastAscii; ++c)
            chars.push_back(c);
        auto cmp = [](const QCollator& col, char16_t a, char16_t b) {
            return col.compare(QStringView(&a, 1), QStringView(&b, 1));
        };
        std::stable_sort(chars.begin(), chars.end(),
                         [&](char16_t a, char16_t b) { return cmp(m_sensitive, a, b) < 0; });
        // Primary classes: neighbours equal when case is ignored; within a class the
        // case-sensitive order gives the case weight.
        uint8_t primary = 0, tertiary = 0;
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i == 0 || cmp(m_insensitive, chars[i - 1], chars[i]) != 0) {
                ++primary;
                tertiary = 1;
            } else if (cmp(m_sensitive, chars[i - 1], chars[i]) != 0) {
                ++tertiary;
            }
            m_primary[chars[i]] = primary;
            m_tertiary[chars[i]] = tertiary;
        }
        m_ascii = selfCheck();
    }

    // The weights stand in for the collator only if they agree with it on texts that mix
    // letters of both cases, digits, blanks and punctuation.
    bool selfCheck() const {
        static const char* const fixed[] = {
            "a",         "A",        "b",     "B",     "ab",    "aB",   "Ab",  "AB",  "a b",
            "a-b",       "a_b",      "a.b",   "a1",    "1a",    "10",   "9",   "",    " ",
            "-",         "ABC",      "abd",   "Abd",   "a'b",   "a\"b", "(a)", "[a]", "a,b",
            "a;b",       "x+y",      "x/y",   "$5",    "#1",    "~",    "zz",  "Z",   "iPhone 6s",
            "IPHONE 6S", "iphone6s", "A-001", "a-002", "co-op", "coop"};
        std::vector<QString> texts;
        for (const char* f : fixed)
            texts.push_back(QString::fromLatin1(f));
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int n = 0; n < 150; ++n) {
            QString s;
            const int len = int(next() % 6);
            for (int i = 0; i < len; ++i)
                s += QChar(char16_t(FirstAscii + next() % (LastAscii - FirstAscii + 1)));
            texts.push_back(s);
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            for (size_t j = 0; j < texts.size(); j += 1 + (i % 3)) {
                for (bool ci : {false, true}) {
                    const int expected = collator(ci).compare(texts[i], texts[j]);
                    const int got = cheapCompare(texts[i], texts[j], ci);
                    if ((expected < 0) != (got < 0) || (expected > 0) != (got > 0)) return false;
                }
            }
        }
        return true;
    }

    QCollator m_sensitive;
    QCollator m_insensitive;
    bool m_pinyin = false;
    bool m_ascii = false;
    std::array<uint8_t, 128> m_primary{};
    std::array<uint8_t, 128> m_tertiary{};
};

const Engine& engine() {
    static const Engine e;
    return e;
}

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = qMin(a.size(), b.size());
    const int c = n ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c != 0) return sign(c);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

int TextCollation::compare(QStringView a, QStringView b, bool caseInsensitive) {
    const Engine& e = engine();
    if (!e.pinyin())
        return compareBytes(Engine::fallbackKey(a, caseInsensitive), Engine::fallbackKey(b, caseInsensitive));
    return e.compareOf(a, b, caseInsensitive);
}

SortKey TextCollation::key(QStringView text, bool caseInsensitive) {
    const Engine& e = engine();
    SortKey k;
    if (e.pinyin())
        k.m_icu = e.collator(caseInsensitive).sortKey(text.toString());
    else
        k.m_bytes = Engine::fallbackKey(text, caseInsensitive);
    return k;
}

bool TextCollation::places(const std::vector<QStringView>& texts, bool caseInsensitive,
                           std::vector<uint32_t>& places) {
    return engine().places(texts, caseInsensitive, places);
}

bool TextCollation::isPinyin() {
    return engine().pinyin();
}
bool TextCollation::hasAsciiPath() {
    return engine().asciiPath();
}

int SortKey::compareBytes(const SortKey& other) const {
    if (m_icu || other.m_icu) // a default key against a made one
        return m_icu ? 1 : -1;
    return kvo::compareBytes(m_bytes, other.m_bytes);
}

} // namespace kvo

// The client data set: the view (ordering and filtering the records shown) and the cursor.

#include "platform/data/ClientDataSet.h"

#include "platform/base/Errors.h"
#include "platform/data/BinaryPacket.h"
#include "platform/data/ClientDataSetParts.h"
#include "platform/data/DateCodec.h"
#include "platform/data/PacketCompression.h"
#include "platform/data/RecordStore.h"
#include "platform/data/TextOrder.h"
#include "platform/data/XmlPacket.h"
#include "platform/expr/FilterExpression.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

using namespace kvo::data;
namespace expr = kvo::expr;

// ====================================================================== view

uint32_t TClientDataSet::viewGroup() const {
    if (!m_master) return 0;
    if (m_master->m_state == dsInsert) return m_master->m_editRec;
    return m_master->currentRec();
}

uint32_t TClientDataSet::currentRec() const {
    if (m_pos < 0 || m_pos >= int(m_view.size())) return NoRec;
    return m_view[size_t(m_pos)];
}

bool TClientDataSet::acceptSlot(uint32_t rec, uint32_t slot) const {
    if (!m_filtered) return true;
    if (m_filterExpr && !m_filterExpr->isEmpty()) {
        if (!m_filterExpr->matches(SlotRow(*m_level, slot), m_filterOptions.testFlag(foCaseInsensitive)))
            return false;
    }
    if (OnFilterRecord) {
        const ActiveRow saved = m_readOverride;
        const bool had = m_hasReadOverride;
        m_readOverride = {rec, slot};
        m_hasReadOverride = true;
        bool accept = true;
        try {
            OnFilterRecord(const_cast<TClientDataSet*>(this), accept);
        } catch (...) {
            m_readOverride = saved;
            m_hasReadOverride = had;
            throw;
        }
        m_readOverride = saved;
        m_hasReadOverride = had;
        return accept;
    }
    return true;
}

bool TClientDataSet::acceptRecord(uint32_t rec) const {
    return acceptSlot(rec, m_level->cur(rec));
}

int TClientDataSet::compareRecords(uint32_t a, uint32_t b) const {
    if (a == b) return 0;
    const RecInfo& ra = m_level->rec(a);
    const RecInfo& rb = m_level->rec(b);
    const uint32_t sa = m_level->cur(a), sb = m_level->cur(b);
    for (const IndexKey& k : m_keys) {
        const bool na = m_level->isNull(k.col, sa), nb = m_level->isNull(k.col, sb);
        int c;
        if (na || nb)
            c = na && nb ? 0 : (na ? -1 : 1);
        else
            c = compareCells(*m_level, k, sa, sb);
        if (c != 0) return k.desc ? -c : c;
    }
    if (ra.order != rb.order) return ra.order < rb.order ? -1 : 1;
    return a < b ? -1 : 1;
}

int TClientDataSet::insertPosition(uint32_t rec) const {
    if (m_view.empty()) return 0;
    if (compareRecords(m_view.back(), rec) < 0) return int(m_view.size());
    return int(m_view.partitionPoint([this, rec](uint32_t a) { return compareRecords(a, rec) < 0; }));
}

int TClientDataSet::findInView(uint32_t rec) const {
    // The current row is asked for most (posts and deletes through this cursor).
    if (m_pos >= 0 && size_t(m_pos) < m_view.size() && m_view[size_t(m_pos)] == rec) return m_pos;
    const size_t p = m_view.partitionPoint([this, rec](uint32_t a) { return compareRecords(a, rec) < 0; });
    if (p < m_view.size() && m_view[p] == rec) return int(p);
    return -1;
}

namespace {

// Sort codes of one index field over the rows being sorted: numbers as they compare, texts as
// the rank of their collation key among the distinct texts (so the keys live only while ranking).
struct SortColumn {
    IndexKey k;
    std::vector<int64_t> code;
    std::vector<TBcd> bcd;
    std::vector<double> dbl;
    std::vector<uint8_t> null;
    enum class Cmp : uint8_t { Code, Bcd, Double } cmp = Cmp::Code;
};

// The collation keys of the texts. Each key costs the collator about a microsecond, so the keys
// of many distinct texts (a list of 100,000 product names) are made on a few threads at once:
// the collator is only read, and each thread writes its own stretch of the result.
constexpr size_t KPerThread = 8192;

// Up to four threads for work over n items, at least KPerThread items each.
size_t threadsFor(size_t n) {
    return std::min<size_t>({n / KPerThread, 4, std::max(1u, std::thread::hardware_concurrency())});
}

// Sorts on a few threads at once when there are many items: stretches sorted apart, then merged.
template <class Less> void parallelSort(std::vector<uint32_t>& items, Less less) {
    const size_t threads = threadsFor(items.size());
    if (threads < 2) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bounds;
    for (size_t t = 0; t <= threads; ++t)
        bounds.push_back(items.size() * t / threads);
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::sort(items.begin() + long(bounds[t]), items.begin() + long(bounds[t + 1]), less);
        });
    std::sort(items.begin(), items.begin() + long(bounds[1]), less);
    for (std::thread& w : workers)
        w.join();
    for (size_t t = 2; t <= threads; ++t)
        std::inplace_merge(items.begin(), items.begin() + long(bounds[t - 1]),
                           items.begin() + long(bounds[t]), less);
}

std::vector<TextSortKey> textSortKeys(const std::vector<QStringView>& texts, bool caseInsensitive) {
    std::vector<TextSortKey> keys(texts.size());
    const auto make = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            keys[i] = textSortKey(texts[i], caseInsensitive);
    };
    const size_t threads = threadsFor(texts.size());
    if (threads < 2) {
        make(0, texts.size());
        return keys;
    }
    (void)textSortKey(QStringView(), caseInsensitive); // the collator is made before the threads start
    std::vector<std::thread> workers;
    const size_t share = (texts.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(make, t * share, std::min(texts.size(), (t + 1) * share));
    make(0, share);
    for (std::thread& w : workers)
        w.join();
    return keys;
}

void rankTexts(const RecordStore& st, SortColumn& c, const std::vector<uint32_t>& slots) {
    const size_t n = slots.size();
    // The texts' places by their characters where that can be vouched for: repeated texts tie
    // there at no cost.
    {
        std::vector<QStringView> all;
        std::vector<uint32_t> at; // the row of each text
        all.reserve(n);
        at.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            if (c.null[i]) continue;
            all.push_back(st.text(c.k.col, slots[i]));
            at.push_back(uint32_t(i));
        }
        std::vector<uint32_t> place;
        if (kvo::TextCollation::places(all, c.k.ci, place)) {
            for (size_t i = 0; i < at.size(); ++i)
                c.code[at[i]] = place[i];
            return;
        }
    }
    // Else a collation key for each distinct text: a column of brands or colours needs a handful.
    QHash<QStringView, uint32_t> distinct;
    std::vector<QStringView> texts;
    std::vector<uint32_t> idOf(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (c.null[i]) continue;
        const QStringView t = st.text(c.k.col, slots[i]);
        auto it = distinct.constFind(t);
        if (it == distinct.cend()) {
            it = distinct.insert(t, uint32_t(texts.size()));
            texts.push_back(t);
        }
        idOf[i] = *it;
    }
    const std::vector<TextSortKey> keys = textSortKeys(texts, c.k.ci);
    std::vector<uint32_t> byKey(texts.size());
    for (uint32_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    parallelSort(byKey, [&](uint32_t a, uint32_t b) { return compareSortKeys(keys[a], keys[b]) < 0; });
    // Equal keys share a rank.
    std::vector<int64_t> rank(texts.size());
    int64_t r = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && compareSortKeys(keys[byKey[i - 1]], keys[byKey[i]]) != 0) ++r;
        rank[byKey[i]] = r;
    }
    for (size_t i = 0; i < n; ++i)
        c.code[i] = c.null[i] ? 0 : rank[idOf[i]];
}

// Sort codes of one index field for the rows at `slots` (see SortColumn).
void fillSortColumn(const RecordStore& st, SortColumn& c, const std::vector<uint32_t>& slots) {
    const size_t n = slots.size();
    c.null.resize(n);
    for (size_t i = 0; i < n; ++i)
        c.null[i] = st.isNull(c.k.col, slots[i]) ? 1 : 0;
    const StoreKind kind = c.k.kind;
    if (kind == StoreKind::Bcd) {
        c.cmp = SortColumn::Cmp::Bcd;
        c.bcd.resize(n);
        for (size_t i = 0; i < n; ++i)
            if (!c.null[i]) c.bcd[i] = st.bcd(c.k.col, slots[i]);
        return;
    }
    if (kind == StoreKind::Double ||
        (kind == StoreKind::Currency && !st.column(c.k.col).moneyExact.empty())) {
        c.cmp = SortColumn::Cmp::Double;
        c.dbl.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (c.null[i]) continue;
            c.dbl[i] = kind == StoreKind::Double ? st.f64(c.k.col, slots[i]) : st.money(c.k.col, slots[i]);
        }
        return;
    }
    c.code.resize(n);
    if (kind == StoreKind::Text) {
        rankTexts(st, c, slots);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        if (c.null[i]) continue;
        const uint32_t s = slots[i];
        switch (kind) {
        case StoreKind::Int32:
        case StoreKind::Bool:
        case StoreKind::Date:
        case StoreKind::Time:
            c.code[i] = st.i32(c.k.col, s);
            break;
        case StoreKind::Currency:
            c.code[i] = st.moneyRaw(c.k.col, s);
            break;
        default:
            c.code[i] = st.i64(c.k.col, s);
            break;
        }
    }
}

// The order of two rows by one index field (its direction applied); a and b index the rows the
// column was filled for.
int compareSortCodes(const SortColumn& c, uint32_t a, uint32_t b) {
    const bool na = c.null[a], nb = c.null[b];
    int r;
    if (na || nb) {
        r = na && nb ? 0 : (na ? -1 : 1);
    } else {
        switch (c.cmp) {
        case SortColumn::Cmp::Code:
            r = cmp3(c.code[a], c.code[b]);
            break;
        case SortColumn::Cmp::Double:
            r = compareDouble(c.dbl[a], c.dbl[b]);
            break;
        default:
            r = c.bcd[a].compare(c.bcd[b]);
            break;
        }
    }
    return c.k.desc ? -r : r;
}

// Whether the codes of a column are small enough to count rows into place: text places are.
bool countingSortable(const SortColumn& c, size_t n) {
    if (c.k.kind != StoreKind::Text) return false;
    for (size_t i = 0; i < n; ++i)
        if (!c.null[i] && (c.code[i] < 0 || uint64_t(c.code[i]) >= n)) return false;
    return true;
}

// Positions in the order of one column's codes (its direction applied, nulls as compareSortCodes
// has them), keeping the given order among equal codes.
void countingSort(const SortColumn& c, std::vector<uint32_t>& idx) {
    const size_t n = idx.size();
    // Buckets: nulls, then the codes 0 … n-1; descending reverses both.
    const auto bucket = [&](uint32_t i) {
        const size_t b = c.null[i] ? 0 : size_t(c.code[i]) + 1;
        return c.k.desc ? n - b : b;
    };
    std::vector<uint32_t> count(n + 2, 0);
    for (uint32_t i : idx)
        ++count[bucket(i) + 1];
    for (size_t b = 1; b < count.size(); ++b)
        count[b] += count[b - 1];
    std::vector<uint32_t> sorted(n);
    for (uint32_t i : idx)
        sorted[count[bucket(i)]++] = i;
    idx.swap(sorted);
}

} // namespace

void TClientDataSet::sortView(std::vector<uint32_t>& rows) const {
    if (m_keys.empty()) {
        std::sort(rows.begin(), rows.end(), [this](uint32_t a, uint32_t b) {
            const auto& ra = m_level->rec(a);
            const auto& rb = m_level->rec(b);
            return ra.order != rb.order ? ra.order < rb.order : a < b;
        });
        return;
    }
    // Gather the keys into flat arrays, then sort positions: no lookups through the store
    // while comparing.
    const size_t n = rows.size();
    std::vector<uint32_t> slots(n);
    std::vector<int64_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        slots[i] = m_level->cur(rows[i]);
        order[i] = m_level->rec(rows[i]).order;
    }
    // The first field for every row; the later ones only for the rows it leaves tied (two text
    // fields of a large set: the second field's collation keys are made for a few rows, not all).
    std::vector<uint32_t> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = uint32_t(i);
    auto tail = [&](uint32_t a, uint32_t b) { // natural order
        if (order[a] != order[b]) return order[a] < order[b];
        return rows[a] < rows[b];
    };
    SortColumn first;
    first.k = m_keys[0];
    fillSortColumn(*m_level, first, slots);
    if (m_keys.size() == 1 && first.cmp == SortColumn::Cmp::Code && countingSortable(first, n) &&
        std::is_sorted(idx.begin(), idx.end(), tail)) {
        // Text places (dense, at most one a row) over rows already in their natural order: counted
        // into place, which keeps that order among equals.
        countingSort(first, idx);
    } else if (m_keys.size() == 1) {
        std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
            const int r = compareSortCodes(first, a, b);
            return r != 0 ? r < 0 : tail(a, b);
        });
    } else {
        std::sort(idx.begin(), idx.end(),
                  [&](uint32_t a, uint32_t b) { return compareSortCodes(first, a, b) < 0; });
        // Runs of rows the first field leaves tied, and those rows' slots.
        std::vector<std::pair<size_t, size_t>> runs;
        std::vector<uint32_t> tiedSlots;
        std::vector<uint32_t> sub(n, 0); // row -> its place among the tied rows
        for (size_t a = 0; a < n;) {
            size_t b = a + 1;
            while (b < n && compareSortCodes(first, idx[a], idx[b]) == 0)
                ++b;
            if (b - a > 1) {
                runs.push_back({a, b});
                for (size_t i = a; i < b; ++i) {
                    sub[idx[i]] = uint32_t(tiedSlots.size());
                    tiedSlots.push_back(slots[idx[i]]);
                }
            }
            a = b;
        }
        std::vector<SortColumn> rest(m_keys.size() - 1);
        for (size_t k = 0; k < rest.size() && !runs.empty(); ++k) {
            rest[k].k = m_keys[k + 1];
            fillSortColumn(*m_level, rest[k], tiedSlots);
        }
        for (const auto& [a, b] : runs) {
            std::sort(idx.begin() + ptrdiff_t(a), idx.begin() + ptrdiff_t(b), [&](uint32_t x, uint32_t y) {
                for (const SortColumn& c : rest) {
                    const int r = compareSortCodes(c, sub[x], sub[y]);
                    if (r != 0) return r < 0;
                }
                return tail(x, y);
            });
        }
    }
    std::vector<uint32_t> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = rows[idx[i]];
    rows.swap(sorted);
}

void TClientDataSet::rebuildView(bool keepPosition) {
    const uint32_t cur = keepPosition ? currentRec() : NoRec;
    dropLookupIndex();
    std::vector<uint32_t> rows;
    const uint32_t g = viewGroup();
    if (m_level && g != NoRec) {
        const RowList& natural = m_level->group(g);
        rows.reserve(natural.size());
        if (!m_filtered) {
            natural.forEach([&](uint32_t r) { rows.push_back(r); });
        } else {
            natural.forEach([&](uint32_t r) {
                if (acceptRecord(r)) rows.push_back(r);
            });
        }
        if (!m_keys.empty()) sortView(rows);
    }
    m_view.assign(rows);
    m_pos = -1;
    int pos = -1;
    if (cur != NoRec && m_level && cur < m_level->recordCount() && m_level->rec(cur).live)
        pos = findInView(cur);
    if (pos < 0) pos = m_view.empty() ? -1 : 0;
    m_pos = pos;
    m_bof = m_pos <= 0;
    m_eof = m_view.empty();
    m_calcSlot = NoSlot;
    notifyLayout();
    syncDetails();
}

void TClientDataSet::Refresh() {
    checkActive();
    CheckBrowseMode();
    rebuildView(true);
    notifyScrolled();
}

// ====================================================================== cursor

int TClientDataSet::RecordCount() const {
    return m_state == dsInactive ? 0 : int(m_view.size());
}

int TClientDataSet::RecNo() const {
    if (m_hasReadOverride) {
        // The fields read another row: its number.
        const uint32_t rec = m_readOverride.rec;
        if (m_state == dsInsert && rec == m_editRec) return -1;
        if (rec == m_readPosRec) return m_readPos < 0 ? -1 : m_readPos + 1;
        if (rec == currentRec()) return m_pos + 1;
        for (size_t i = 0; i < m_view.size(); ++i)
            if (m_view[i] == rec) return int(i) + 1;
        return -1;
    }
    // A record being inserted has no number yet (wherever it shows).
    if (m_state == dsInsert) return -1;
    return m_pos < 0 ? -1 : m_pos + 1;
}

void TClientDataSet::setRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    if (m_view.empty()) return;
    const int target = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    if (target == m_pos) return;
    doBeforeScroll();
    setCurrentPos(target);
    m_bof = m_eof = false;
    afterMove();
    doAfterScroll();
}

void TClientDataSet::setCurrentPos(int pos) {
    m_pos = m_view.empty() ? -1 : std::clamp(pos, 0, int(m_view.size()) - 1);
    m_calcSlot = NoSlot;
}

void TClientDataSet::afterMove() {
    syncDetails();
    notifyScrolled();
}

void TClientDataSet::doBeforeScroll() {
    if (BeforeScroll) BeforeScroll(this);
}

void TClientDataSet::doAfterScroll() {
    if (AfterScroll) AfterScroll(this);
}

void TClientDataSet::First() {
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    setCurrentPos(0);
    m_bof = true;
    m_eof = m_view.empty();
    afterMove();
    doAfterScroll();
}

void TClientDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    doBeforeScroll();
    setCurrentPos(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
    afterMove();
    doAfterScroll();
}

void TClientDataSet::Next() {
    MoveBy(1);
}
void TClientDataSet::Prior() {
    MoveBy(-1);
}

int TClientDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    if (distance == 0 && !m_view.empty()) return 0;
    doBeforeScroll();
    const int n = int(m_view.size());
    int moved = 0;
    if (n == 0) {
        m_bof = m_eof = true;
    } else {
        const int target = m_pos + distance;
        if (distance > 0) {
            if (target > n - 1) {
                moved = n - 1 - m_pos;
                m_eof = true;
                setCurrentPos(n - 1);
            } else {
                moved = distance;
                m_eof = false;
                setCurrentPos(target);
            }
            m_bof = false;
        } else {
            if (target < 0) {
                moved = -m_pos;
                m_bof = true;
                setCurrentPos(0);
            } else {
                moved = distance;
                m_bof = false;
                setCurrentPos(target);
            }
            m_eof = false;
        }
        if (moved == distance) prefetchAhead(distance);
    }
    afterMove();
    doAfterScroll();
    return moved;
}

void TClientDataSet::prefetchAhead(int distance) const {
    // A walk over a large set (an edit or a delete on every row, an export) moves by the same
    // distance again. In index order the rows it reaches are far apart in memory, and a miss
    // takes longer than the work on a row: the info of the rows of the next batches is read now,
    // several at a time so that their misses overlap, and (once at hand) the cells an edit of
    // those rows reads. Small sets are in the cache anyway.
    constexpr size_t Large = size_t(1) << 16;
    constexpr int64_t Batch = 16;
    if (m_view.size() < Large || distance == 0) return;
    const int64_t n = int64_t(m_view.size());
    // A walk that deletes the row it reaches finds the next one a row further on.
    const int64_t step = int64_t(distance) + (m_walkDeletes ? (distance > 0 ? 1 : 0) : 0);
    const int64_t pos = m_pos;
    const bool onTheWay = step == m_aheadStep && pos != m_aheadNext &&
                          (step > 0 ? pos > m_aheadNext - Batch * step && pos < m_aheadNext
                                    : pos < m_aheadNext - Batch * step && pos > m_aheadNext);
    if (onTheWay) return;
    const bool fresh = !(step == m_aheadStep && pos == m_aheadNext);
    auto inView = [n](int64_t p) { return p >= 0 && p < n; };
    // Rows [1, Batch] ahead: their info was read by the last batch (a fresh walk reads it now).
    // Rows (Batch, 2 Batch]: their info now.
    for (int64_t k = fresh ? 1 : Batch + 1; k <= 2 * Batch; ++k) {
        const int64_t p = pos + k * step;
        if (!inView(p)) break;
        m_level->touchRecord(m_view[size_t(p)]);
    }
    if (m_walkEdits) {
        for (int64_t k = 1; k <= Batch; ++k) {
            const int64_t p = pos + k * step;
            if (!inView(p)) break;
            m_level->touchEdit(m_level->curOf(m_view[size_t(p)]), m_lastEditSlot);
        }
    }
    m_aheadStep = step;
    m_aheadNext = pos + Batch * step;
}

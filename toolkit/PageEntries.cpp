/*
 * Holds one program-wide list of page entries, filled by registration and searched by home page
 * and caption.
 */
#include "toolkit/PageEntries.h"

#include <algorithm>

namespace {

// Built on first use, so an entry can be registered at any point of start-up.
std::vector<TPageEntry>& entries() {
    static std::vector<TPageEntry> s;
    return s;
}

} // namespace

void TPageEntries::Register(TPageEntry Entry) {
    auto& all = entries();
    for (TPageEntry& e : all)
        if (e.Home == Entry.Home && e.Caption == Entry.Caption) {
            // Replacing in place keeps the entry's position, which decides the order of groups and
            // of equal Order values.
            e = std::move(Entry);
            return;
        }
    all.push_back(std::move(Entry));
}

std::vector<TPageEntry> TPageEntries::Of(const QString& Home) {
    std::vector<QString> groups;
    for (const TPageEntry& e : entries())
        if (e.Home == Home && std::find(groups.begin(), groups.end(), e.Group) == groups.end())
            groups.push_back(e.Group);
    std::vector<TPageEntry> out;
    for (const QString& g : groups) {
        const size_t first = out.size();
        for (const TPageEntry& e : entries())
            if (e.Home == Home && e.Group == g) out.push_back(e);
        // Sorts only the part just appended, so groups stay in the order they were first met.
        std::stable_sort(out.begin() + long(first), out.end(),
                         [](const TPageEntry& a, const TPageEntry& b) { return a.Order < b.Order; });
    }
    return out;
}

// The pointer leads into the list itself: a later Register may move or overwrite the entry, so do
// not keep it.
const TPageEntry* TPageEntries::Find(const QString& Home, const QString& Caption) {
    for (const TPageEntry& e : entries())
        if (e.Home == Home && e.Caption == Caption) return &e;
    return nullptr;
}

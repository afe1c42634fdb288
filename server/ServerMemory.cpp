#include "server/ServerMemory.h"

#include <malloc.h>
#include <sqlite3.h>

#include <climits>
#include <mutex>

namespace kvo::server {

void TuneAllocator() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A few arenas serve the workers: each one's free pages are its own, so many keep much.
        mallopt(M_ARENA_MAX, 4);
        // Fixed, not raised to the largest block freed so far: a request's body, a packet or an
        // answer is mapped apart and unmapped when freed, never left behind in an arena.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

void ReleaseFreeMemory() {
    sqlite3_release_memory(INT_MAX);
    malloc_trim(0);
}

} // namespace kvo::server

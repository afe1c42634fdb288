#pragma once

// The server's memory as the allocator keeps it. Many threads each get an allocator arena of
// their own by default, and freed memory stays in the arenas; a server that worked all day would
// keep its busiest hour's memory for good. The arenas are bounded, large blocks go straight back
// to the system when freed, and an idle server gives back the free pages it still holds.

namespace kvo::server {

// Sets the allocator's bounds, once per process (the server's constructor calls it).
void TuneAllocator();

// Gives back the free memory SQLite's caches and the allocator's arenas hold.
void ReleaseFreeMemory();

} // namespace kvo::server

/*
 * Asks the kernel to populate the range and, if that is unavailable or fails, writes to each page
 * itself.
 */
#include "platform/pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace mrw::platform {

void prefaultForWriting(void* start, size_t size) {
    if (!start || size == 0) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise requires a page-aligned start.
    const auto from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const auto to = reinterpret_cast<uintptr_t>(start) + size;
#ifdef MADV_POPULATE_WRITE
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return;
#endif
    // Older systems: one write per page, of the byte already there.
    auto* bytes = static_cast<volatile unsigned char*>(start);
    // With 4096-byte pages, address 5000 is followed by 8192; no byte before start is written.
    for (uintptr_t at = reinterpret_cast<uintptr_t>(start); at < to; at = (at & ~(page - 1)) + page) {
        size_t i = at - reinterpret_cast<uintptr_t>(start);
        // volatile keeps this store from being optimised away.
        bytes[i] = bytes[i];
    }
}

}  // namespace mrw::platform

#include "platform/os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace zv::os {

namespace {

constexpr size_t kHugePage = 2u << 20;
// What the allocator adds to a large request before it maps it (its chunk header, rounded): a
// request this much under a whole number of huge pages is mapped as exactly that number, and
// the kernel places such a mapping on a huge-page boundary. Should the allocator add another
// amount, the room is merely placed elsewhere and its first and last stretch get small pages.
constexpr size_t kAllocatorOverhead = 32;
// Makes the pages of a range present, writable, without touching them (Linux 5.14).
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

}  // namespace

size_t ReservePresent(std::vector<uint8_t>& buffer, size_t capacity, size_t present) {
    ReserveLarge(buffer, capacity);
    return MakePresent(buffer, 0, present);
}

size_t MakePresent(std::vector<uint8_t>& buffer, size_t from, size_t to) {
    to = std::min(to, buffer.capacity());
    if (from >= to) return 0;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
    // Whole pages inside the room: the room's neighbours are the allocator's. Both ends are
    // rounded down, so the page a step ends in is the next step's first.
    const uintptr_t roomFirst = (begin + page - 1) & ~(page - 1);
    const uintptr_t first = std::max(roomFirst, (begin + from) & ~(page - 1));
    const uintptr_t end = (begin + to) & ~(page - 1);
    if (end <= first) return 0;
    if (madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite) != 0) return 0;
    return end - first;
}

void ReserveLarge(std::vector<uint8_t>& buffer, size_t capacity) {
    if (capacity <= buffer.capacity()) return;
    if (capacity < kHugePage) {
        buffer.reserve(capacity);
        return;
    }
    buffer.reserve((capacity + kAllocatorOverhead + kHugePage - 1) / kHugePage * kHugePage -
                   kAllocatorOverhead);
    // The pages the room touches, the first and the last included: advising part of a mapping
    // would split it, and the stretch at either end would lose its huge page. A hint on the
    // bytes next to the room (the allocator's own) changes nothing but how they are backed.
    // The first stretch, which the allocator's header touched before the advice, keeps its
    // small pages: collapsing it on the spot (MADV_COLLAPSE) drains every core's page lists and
    // may compact memory, which on a busy machine held the caller for seconds (a simulated
    // reader's answer to an activate among them); the kernel's own scan collapses it later.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t first = begin & ~(page - 1);
    const uintptr_t end = (begin + buffer.capacity() + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace zv::os

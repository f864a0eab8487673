#include "platform/os/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace zv::os {

namespace {
constexpr uintptr_t kHugePage = 2u << 20;
}  // namespace

void ReserveLarge(std::vector<uint8_t>& buffer, size_t capacity) {
    const uint8_t* before = buffer.data();
    buffer.reserve(capacity);
    if (buffer.data() == before || buffer.capacity() < kHugePage) return;  // no new room
    // The pages the room touches, the first and the last included: advising part of a mapping
    // would split it, and the stretch at either end would lose its huge page. A hint on the
    // bytes next to the room (the allocator's own) changes nothing but how they are backed.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t first = begin & ~(page - 1);
    const uintptr_t end = (begin + buffer.capacity() + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace zv::os

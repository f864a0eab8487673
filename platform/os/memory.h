#pragma once
// Room for large byte buffers that are filled front to back: images of many megabytes, the
// text of a firmware file, the upload a simulated reader collects.
//
// Every first touch of fresh memory is a page fault, one per 4 KiB; on a virtual machine a
// fault costs tens of microseconds, and filling a 16 MiB image takes longer in faults than in
// the work itself. The room is therefore offered to the kernel for huge pages, one fault per
// 2 MiB, where transparent huge pages are allowed on request. It is a hint: where they are off
// or none is free, the buffer works as before.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::os {

// buffer.reserve(capacity); room of a huge page or more is rounded up to whole huge pages (at
// most 2 MiB more) and offered for them. std::bad_alloc reaches the caller, as from reserve.
void ReserveLarge(std::vector<uint8_t>& buffer, size_t capacity);

// ReserveLarge(buffer, capacity), and the pages of the room's first `present` bytes made present
// now, as a write would make them, without writing: filling that much later takes no page fault.
// For room whose filling is timed (a simulated reader's flash during an upload): the faults, and
// the compaction the kernel may do on the spot to find a huge page (milliseconds), come here
// instead of one at a time as the room fills. Huge pages matter most on a virtual machine whose
// host maps the guest's memory by shadow page tables: there the first touch of every small page
// costs tens of microseconds even once the guest has made it present, a huge page's once.
// Returns the bytes made present: fewer at the ends of the room (whole pages only), 0 where the
// kernel cannot do it on request (before Linux 5.14; the pages then come as the room fills).
// std::bad_alloc reaches the caller, as from reserve.
size_t ReservePresent(std::vector<uint8_t>& buffer, size_t capacity, size_t present);

// The pages of the reserved room's bytes [from, to) made present as ReservePresent does, for
// room made present in steps: a step begins at the page the previous one ended on, so steps
// that follow each other leave no page out. Returns the bytes made present, 0 where the kernel
// cannot (the pages then come as the room fills).
size_t MakePresent(std::vector<uint8_t>& buffer, size_t from, size_t to);

}  // namespace zv::os

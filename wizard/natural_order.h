#pragma once
// The order in which the wizard lists file names: as a person reads them, the way file
// managers sort. Letters compare without case, a run of digits compares as the number it
// writes ("fw-9" before "fw-10"); of names that read the same, the one with fewer leading zeros
// comes first, then the one with the capital.
//
// The names' endings of letters after a point (".ulvo.fw.xml", ".xml") are left out of the
// first comparison: every file of a folder carries the same one, and taking it part would
// compare its letters with the numbers of a longer name ("fw-1.ulvo..." after "fw-1.9.ulvo...").
// So "fw-1" comes before "fw-1.9" and that before "fw-1.10", whatever ending they share; names
// that differ only in their endings are ordered by the whole name.
#include <string_view>

// Whether name a comes before name b. The names are bytes (what the file system holds); only
// ASCII letters fold, any other byte compares as it is. A strict weak ordering, total on
// distinct names, so a sort by it is the same whatever order the folder returns.
bool NaturalLess(std::string_view a, std::string_view b);

#pragma once
// The order in which the wizard lists file names: as a person reads them, the way file
// managers sort. Letters compare without case, a run of digits compares as the number it
// writes ("fw-9" before "fw-10"); of names that read the same, the one with fewer leading zeros
// comes first, then the one with the capital.
#include <string_view>

// Whether name a comes before name b. The names are bytes (what the file system holds); only
// ASCII letters fold, any other byte compares as it is. A strict weak ordering, total on
// distinct names, so a sort by it is the same whatever order the folder returns.
bool NaturalLess(std::string_view a, std::string_view b);

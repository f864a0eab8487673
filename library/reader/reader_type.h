#pragma once
// Reader type codes and what the reader object makes of them.
//
// A reader type code is 16 bits: the reader-assembly byte of reader-information mode 0x00
// shifted left by 8, OR the reader-type byte. The version answer (0x65) carries only the
// low byte, so codes above 255 need mode 0x00.
#include <string>

// One served reader type: model name, desktop family, CFG geometry of banks 3 and 4.
struct ZVDM_ReaderTypeEntry {
    unsigned type;
    const char* modelName;  // type 94 has two names, see ZVDM_RLXReader::ApplyReaderType
    bool desktop;
    int blocksBank3;
    int blocksBank4;
    int cfgBlockSize;
};

// The entry of a type ApplyReaderType serves, or null.
const ZVDM_ReaderTypeEntry* FindReaderTypeEntry(unsigned type);

// Display name of a reader type code ("RM-80"), "" for a code it does not list. A plain
// lookup without state; the check of a firmware file against the reader uses it.
std::string ReaderTypeName(unsigned type);

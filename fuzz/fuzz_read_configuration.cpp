// The records of a configuration read (0x8A) into the CFG banks through the reader's own
// unpacking, with the counts a reader may announce. Whatever the answer says ends in a
// result code: no crash, no read past the records (they lie in a heap block of exactly
// their length) and no write past a bank; a refused answer changes no bank.
//
// Input: transfer mode, location, record count, record size, reader type (low byte of a
// served type, choosing the CFG block size), then the records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/reader/rlx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static const unsigned kTypes[] = {84, 44, 91, 100, 130, 863};
    ZVDM_RLXReader reader;
    reader.ApplyReaderType(kTypes[data[4] % (sizeof kTypes / sizeof kTypes[0])]);
    const std::vector<uint8_t> records(data + 5, data + size);
    static const uint8_t kNothing = 0;

    std::vector<std::vector<uint8_t>> before;
    for (int bank : {3, 4, 5, 6}) before.push_back(*reader.Bank(bank));
    const int rc = reader.StoreConfigurationRecords(
        data[0], data[1], data[2], data[3], records.empty() ? &kNothing : records.data(), records.size());
    if (rc < 0) {
        int i = 0;
        for (int bank : {3, 4, 5, 6})
            if (*reader.Bank(bank) != before[static_cast<size_t>(i++)]) __builtin_trap();
    }
    return 0;
}

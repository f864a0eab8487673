// Writes the sample firmware update files: make_sample_firmware <folder>
// (data/firmware of the source tree).
#include <cstdio>

#include "library/base/errors.h"
#include "sample_firmware.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder to write the sample firmware files into>\n", argv[0]);
        return 2;
    }
    const int result = samples::WriteSampleFirmwareFiles(argv[1]);
    if (result != 0) {
        std::fprintf(stderr, "%s\n", ErrorCodeToString(result).c_str());
        return 1;
    }
    return 0;
}

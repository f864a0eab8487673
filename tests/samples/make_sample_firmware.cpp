// Writes the sample firmware update files: make_sample_firmware <folder>
// (data/firmware of the source tree).
#include <cstdio>
#include <cstring>

#include "library/base/errors.h"
#include "sample_firmware.h"

namespace {

void Usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s <folder>\n"
                 "Writes the sample firmware update files into the folder (which must exist);\n"
                 "the committed ones are refreshed with: %s data/firmware\n",
                 program, program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout, argv[0]);
        return 0;
    }
    // A folder is never named like an option: anything else that starts with '-' is a mistake.
    if (argc != 2 || argv[1][0] == '-') {
        Usage(stderr, argv[0]);
        return 2;
    }
    const int result = samples::WriteSampleFirmwareFiles(argv[1]);
    if (result != 0) {
        std::fprintf(stderr, "%s: cannot write the sample files into %s\n%s\n", argv[0], argv[1],
                     ErrorCodeToString(result).c_str());
        return 1;
    }
    return 0;
}

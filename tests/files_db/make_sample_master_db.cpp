// Writes the sample master database: make_sample_master_db <path>
// (data/xml-database/Pellock_ReaderMasterDatabase.xml of the source tree).
#include <cstdio>

#include "library/base/errors.h"
#include "sample_master_db.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <path of the database to write>\n", argv[0]);
        return 2;
    }
    const int result = WriteSampleMasterDatabase(argv[1]);
    if (result != 0) {
        std::fprintf(stderr, "%s\n", ErrorCodeToString(result).c_str());
        return 1;
    }
    return 0;
}

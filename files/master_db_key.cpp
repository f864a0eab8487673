#include "files/master_db_key.h"

namespace {

// The one place the default key lives.
constexpr MasterDbFileKey kDefaultMasterDbFileKey = {0xA7, 0x2E, 0x59, 0xD0, 0x3C, 0x84, 0x1B, 0xF6};

}  // namespace

MasterDbFileKey DefaultMasterDbFileKey() {
    return kDefaultMasterDbFileKey;
}

int GetMasterDbFileKey(MasterDbFileKey& key) {
    return ReadKeySetting(kMasterDbFileKeySetting, kDefaultMasterDbFileKey, key);
}

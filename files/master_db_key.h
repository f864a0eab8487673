#pragma once
// The key of the reader master database's keyed checksum.
//
// It is a setting, not a constant of the code: GetMasterDbFileKey reads the environment
// variable ZV_MASTER_DB_KEY (16 hexadecimal digits, the 8 key bytes in order) and falls back
// to the built-in default when it is not set. The database's writer and every reader must use
// the same key; a database made with another key fails with -146.
// The key is never written to a log, a trace or the screen.
#include <cstddef>

#include "files/key_setting.h"

constexpr size_t kMasterDbFileKeyLength = kKeySettingLength;
using MasterDbFileKey = KeySetting;

// Name of the environment variable that replaces the built-in key.
constexpr const char* kMasterDbFileKeySetting = "ZV_MASTER_DB_KEY";

// Fills key from the setting, or with the built-in default when the setting is absent.
// 0; -106 when the setting is present but not 16 hexadecimal digits (key left unchanged).
int GetMasterDbFileKey(MasterDbFileKey& key);
// The built-in default, whatever the setting says (the shipped sample database is made with it).
MasterDbFileKey DefaultMasterDbFileKey();

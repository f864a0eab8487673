#pragma once
// The key of the firmware update files' keyed header checksum.
//
// It is a setting, not a constant of the code: GetFirmwareFileKey reads the environment
// variable ZV_FIRMWARE_FILE_KEY (16 hexadecimal digits, the 8 key bytes in order) and falls
// back to the built-in default when it is not set. Readers and producers of firmware files
// must use the same key; files made with another key fail with -146. The key keeps nobody
// from making a file that passes (files/firmware_file_checksum.cpp): the checksum finds
// damage, a signature tells who made a file (files/file_signature.h).
// The key is never written to a log, a trace or the screen.
#include <cstddef>

#include "files/key_setting.h"

constexpr size_t kFirmwareFileKeyLength = kKeySettingLength;
using FirmwareFileKey = KeySetting;

// Name of the environment variable that replaces the built-in key.
constexpr const char* kFirmwareFileKeySetting = "ZV_FIRMWARE_FILE_KEY";

// Fills key from the setting, or with the built-in default when the setting is absent.
// 0; -106 when the setting is present but not 16 hexadecimal digits (key left unchanged).
int GetFirmwareFileKey(FirmwareFileKey& key);

// The built-in key, for producers of files that must read with the program's default (the
// shipped sample files).
FirmwareFileKey DefaultFirmwareFileKey();

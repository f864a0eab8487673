#pragma once
// Result codes of the update module and the controller update procedures (-400..-449).
// Their texts ("Error %d in Firmware Update Service: ...") come from
// GetUpdateServiceErrorText; codes of other families keep their own texts.
constexpr int UPD_ERR_CHECKSUM = -400;
constexpr int UPD_ERR_WRONG_CONTROLLER = -401;
constexpr int UPD_ERR_UNSUPPORTED_CONTROLLER = -402;
constexpr int UPD_ERR_FILE_CORRUPTION = -403;
constexpr int UPD_ERR_PACKAGE_TOO_LARGE = -404;
constexpr int UPD_ERR_THREAD_START = -405;
constexpr int UPD_ERR_READER_INFO_MISSING = -406;
constexpr int UPD_ERR_FIRMWARE_REQUIREMENTS = -407;
constexpr int UPD_ERR_DEVICE_INFO_REQUIREMENTS = -408;
constexpr int UPD_ERR_SILICON_REVISION = -409;
constexpr int UPD_ERR_ACTIVATION = -410;
constexpr int UPD_ERR_UPLOAD = -411;
constexpr int UPD_ERR_DELETE_FLASH = -412;
constexpr int UPD_ERR_FLASH = -413;
constexpr int UPD_ERR_WAIT_DELETE = -414;
constexpr int UPD_ERR_WAIT_FLASH = -415;
constexpr int UPD_ERR_RESET = -416;
constexpr int UPD_ERR_CANCELED = -417;
constexpr int UPD_ERR_PORT_TYPE = -418;
constexpr int UPD_ERR_RECONNECT = -419;
constexpr int UPD_ERR_ENUMERATION = -420;
constexpr int UPD_ERR_FILE_NOT_FOUND = -421;
constexpr int UPD_ERR_MISSING_PARTS = -422;
constexpr int UPD_ERR_MISSING_PARTITION = -423;
constexpr int UPD_ERR_DUPLICATE_PARTITION = -424;
constexpr int UPD_ERR_MULTIPLE_BANKS = -425;
constexpr int UPD_ERR_VERSION_CHANGE = -426;
constexpr int UPD_ERR_CRITERIA = -427;
constexpr int UPD_ERR_NEWER_TOOL = -428;
// A firmware file with more records or partitions than a reader takes (library/base/file_limits.h).
constexpr int UPD_ERR_TOO_MUCH_WORK = -429;
// A firmware file whose document holds no "controller": nothing it could update.
constexpr int UPD_ERR_NO_CONTROLLER = -430;
// A firmware file without a good signature by a key the site trusts (files/file_signature.h).
constexpr int UPD_ERR_NOT_SIGNED = -431;
// A firmware file none of whose controllers has an update for the reader's type: nothing to write.
constexpr int UPD_ERR_NOTHING_FOR_READER = -432;
// The history of installs could not record that a controller is about to be written, where only
// that history can later tell what it holds (update/install_history.h): nothing was sent to it.
constexpr int UPD_ERR_HISTORY_NOT_WRITTEN = -433;
constexpr int UPD_ERR_FIRST = -449;  // lowest code of the family
constexpr int UPD_ERR_LAST = -400;   // highest code of the family

/*
 * Turns result codes of the update module into readable text. The string overload does the work:
 * it sorts the code into success, described, undescribed or foreign, and picks a description by
 * its distance from the highest code. The buffer overload calls it and adds the checks a caller's
 * memory needs. The two are linked by a convention: an empty text with a non-zero result means the
 * code belongs to another family.
 */
#include "update/update_error_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "library/base/errors.h"
#include "update/update_errors.h"

namespace {

// Descriptions of -400 (index 0) to -433. The numbers of -429 are those of
// library/base/file_limits.h (a test holds them together).
constexpr std::array<const char*, 34> kDescriptions = {
    "Checksum error",
    "Wrong controller type",
    "Unsupported controller type",
    "File corruption",
    "Received package length is too large",
    "Start of background update thread failed",
    "Missing parts of reader info",
    "The reader firmware meets not the update requirements",
    "The readers device info meets not the update requirements",
    "The readers RFC Silicon revision meets not the update requirements",
    "Error in activation of update process",
    "Error while upload of firmware file",
    "Error while delete of flash",
    "Error while flash of target",
    "Error while waiting for end of delete flash process",
    "Error while waiting for end of flash process",
    "Reset of target failed",
    "User canceled update process",
    "Selected port type is not supported",
    "Reconnect of target failed",
    "New enumeration of target failed",
    "Firmware file not found",
    "Missing parts in firmware file",
    "Missing partition number",
    "Partition number is present twice",
    "Multiple firmware bank not supported",
    "Illegal change of firmware version",
    "firmware file is not supported. One or more required criteria checks failed",
    "Selected update file requires a newer Update Tool version",
    "Firmware file holds more than 64 controllers or 64 partitions",
    "Firmware file holds no controller",
    "Firmware file is not signed by a trusted key",
    "Firmware file holds no update for this reader type",
    "The history of installs cannot record the update of a controller only it can judge",
};
// Lowest code with a description. A new code needs its text at the end of the table, the array
// size raised and this constant moved, all together.
constexpr int kLastKnownCode = UPD_ERR_HISTORY_NOT_WRITTEN;
// Here -400 - (-433) + 1 = 34. This compares the declared size, not the number of texts written
// above.
static_assert(kDescriptions.size() == static_cast<size_t>(UPD_ERR_LAST - kLastKnownCode + 1));

}  // namespace

int GetUpdateServiceErrorText(std::string& text, int code) {
    // Cleared first, because the buffer overload reads an empty text as a sign that nothing was
    // produced.
    text.clear();
    if (code == 0) {
        text = "OK";
        return 0;
    }
    if (code < UPD_ERR_FIRST || code > UPD_ERR_LAST) return ZVDM_ERR_UNKNOWN_ERROR_CODE;
    char line[160];
    // -434 to -449 belong to the family but would index past the table's end. They get a text and
    // still return an error.
    if (code < kLastKnownCode) {
        std::snprintf(line, sizeof line,
                      "Error %d in Firmware Update Service: Unknown error code (%d | 0x%08X)", code, code,
                      static_cast<uint32_t>(code));
        text = line;
        return ZVDM_ERR_UNKNOWN_ERROR_CODE;
    }
    // Only the prefix goes through the fixed buffer; the description is appended to the string, so
    // its length is not bound by 160.
    std::snprintf(line, sizeof line, "Error %d in Firmware Update Service: ", code);
    text = line;
    // Codes descend while indexes ascend: -403 gives -400 + 403 = 3, "File corruption".
    text += kDescriptions[static_cast<size_t>(UPD_ERR_LAST - code)];
    return 0;
}

int GetUpdateServiceErrorText(char* buffer, size_t size, int code) {
    if (buffer == nullptr || size == 0) return ZVDM_ERR_NULL_POINTER;
    std::string text;
    const int result = GetUpdateServiceErrorText(text, code);
    if (text.empty() && result != 0) return result;  // another family: nothing written
    // The terminator needs a byte too: "OK" fits a size of 3, not 2. This result replaces the one
    // from the string overload.
    if (text.size() >= size) {
        buffer[0] = '\0';
        return ZVDM_ERR_BUFFER_LENGTH;
    }
    // std::string::copy writes no terminator, so the next line adds it.
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return result;
}

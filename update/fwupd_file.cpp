// Reading a firmware update file completely, with the proof that every image arrived intact.
#include <sys/stat.h>

#include <string>

#include "files/firmware_file_key.h"
#include "library/base/errors.h"
#include "update/fwupd_module.h"
#include "update/record_set_check.h"

namespace {

// The image's CRC-16 (preset 0xFFFF) against the stored value, taken as a full unsigned value
// so a stored value above 0xFFFF never matches.
bool ImageIntact(const std::vector<uint8_t>& data, int32_t size, uint32_t stored) {
    // The decoded size is what the CRC runs over; it can never claim more than the buffer holds.
    if (size < 0 || static_cast<size_t>(size) > data.size()) return false;
    const int crc = ZVDM_FwUpdBase::CalcCrc16(data.data(), size, 0xFFFF);
    return static_cast<uint32_t>(crc) == stored;
}

}  // namespace

std::string FirmwareFileKindText(const char* path) {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0 || S_ISREG(st.st_mode)) return {};
    const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                       : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "no file";
    std::string name(path);
    // A name from outside in a log line: control characters would start lines of their own.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return " (" + name + " is " + kind + ", not a regular file)";
}

int ZVDM_FwUpdModule::ReadFirmwareFile(const char* path) {
    if (path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (const int r = SelectFileParser(path); r != 0) return SetLastError(r);

    FirmwareFileKey key{};
    if (const int r = GetFirmwareFileKey(key); r != 0) return SetLastError(r);
    fileParser->SetLoadData(true);
    // The full read always proves the file is the maker's, whatever a quick read of the file
    // list (which may list every file) left the parser's switch at.
    fileParser->SetVerifyChecksum(true);
    const int read = fileParser->ReadFile(path, "", "", key.data(), static_cast<int>(key.size()));
    key.fill(0);
    if (read < 0) return SetLastError(read);

    // Every record is an update of its own and every partition a transfer with its wait for
    // the flash: a file asking for more than a reader takes is refused, not worked through for
    // hours.
    if (!WithinWorkBounds(SizeOfRecordSet(firmwareUpdateData.controllerRecords))) {
        ClearControllerMap();
        return SetLastError(UPD_ERR_TOO_MUCH_WORK);
    }

    for (const auto& [type, record] : firmwareUpdateData.controllerRecords) {
        (void)type;
        if (record->hasPartitions) {
            for (const auto& [number, stored] : record->partitionChecksum) {
                const auto data = record->partitionData.find(number);
                const auto size = record->partitionDataSize.find(number);
                if (data == record->partitionData.end() || size == record->partitionDataSize.end() ||
                    !ImageIntact(data->second, size->second, stored)) {
                    return SetLastError(UPD_ERR_CHECKSUM);
                }
            }
        } else if (!ImageIntact(record->data, record->dataSize, record->checksum)) {
            return SetLastError(UPD_ERR_CHECKSUM);
        }
    }
    return SetLastError(0);
}

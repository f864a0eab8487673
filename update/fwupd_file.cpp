// Reading a firmware update file completely, with the proof that every image arrived intact,
// and the judgement of its signature where the site trusts a key.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "files/judged_file.h"
#include "library/base/errors.h"
#include "platform/os/files.h"
#include "update/fwupd_module.h"
#include "update/image_convert.h"
#include "update/record_set_check.h"
#include "update/shared_firmware_file.h"

// The file classes name the codes they share with the module's family by number.
static_assert(FWFILE_ERR_NO_CONTROLLER == UPD_ERR_NO_CONTROLLER);
static_assert(FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY == UPD_ERR_NOT_SIGNED);

namespace {

// The description of -421, and what it says of a name that is there but cannot be read.
constexpr const char* kNotFound = "Firmware file not found";
constexpr const char* kCannotBeRead = "Firmware file cannot be read";

// The image's CRC-16 (preset 0xFFFF) against the stored value, taken as a full unsigned value
// so a stored value above 0xFFFF never matches.
bool ImageIntact(const std::vector<uint8_t>& data, int32_t size, uint32_t stored) {
    // The decoded size is what the CRC runs over; it can never claim more than the buffer holds.
    if (size < 0 || static_cast<size_t>(size) > data.size()) return false;
    const int crc = ZVDM_FwUpdBase::CalcCrc16(data.data(), size, 0xFFFF);
    return static_cast<uint32_t>(crc) == stored;
}

}  // namespace

std::string FirmwareFileNotReadText(const char* path, std::string codeText) {
    if (path == nullptr) return codeText;
    std::string name(path);
    // A name from outside in a log line: control characters would start lines of their own.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    std::string why;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        if (errno != ENOENT) why = name + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // Looked at by its name only: the open of a FIFO or a device may do something of its own.
        const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                           : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                           : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                        : "no file";
        why = name + " is " + kind + ", not a regular file";
    } else if (const int fd = zv::os::OpenRegularFileForReading(path); fd >= 0) {
        // It reads now: whatever kept it from being read has passed (it was replaced meanwhile).
        ::close(fd);
    } else {
        why = name + ": " + std::strerror(errno);
    }
    if (why.empty()) return codeText;
    // A name that is there is not "not found".
    if (const size_t at = codeText.rfind(kNotFound); at != std::string::npos)
        codeText.replace(at, std::strlen(kNotFound), kCannotBeRead);
    return codeText + " (" + why + ")";
}

void ZVDM_FwUpdModule::UseSharedFile(std::shared_ptr<const SharedFirmwareFile> file) {
    sharedFile = std::move(file);
}

// The shared file's records as this module's own: copies of the records, the images shared.
// The file was read, proven and judged once before it was shared.
int ZVDM_FwUpdModule::LoadSharedFile() {
    firmwareUpdateData.criteria.Clear();
    sharedFile->CopyTo(firmwareUpdateData);
    sharedConverted_.clear();
    // The file class of the file's format holds its header, as after a read.
    UseFileFormat(sharedFile->Format20(), sharedFile->Header());
    TakeSignatureVerdict(sharedFile->SignatureVerdict());
    // A file the site does not trust was never parsed: it holds no records, and is refused here
    // as where it was read.
    if (signatureVerdict.code != 0) return CheckFileSignature();
    return SetLastError(0);
}

void ZVDM_FwUpdModule::SetTrustedKeys(std::shared_ptr<const TrustedKeys> keys) {
    std::lock_guard<std::mutex> lock(trustedKeysMutex_);
    trustedKeys_ = std::move(keys);
}

std::shared_ptr<const TrustedKeys> ZVDM_FwUpdModule::TrustedKeySet() {
    std::lock_guard<std::mutex> lock(trustedKeysMutex_);
    if (!trustedKeys_) trustedKeys_ = TrustedKeysOfFolder();
    return trustedKeys_;
}

int ZVDM_FwUpdModule::ReadJudged(const char* path, const std::function<int()>& read) {
    const std::shared_ptr<const TrustedKeys> keys = TrustedKeySet();
    signatureVerdict = FileSignatureVerdict{};
    // Without a trusted key nothing is looked for and nothing hashed.
    if (!keys->Any() || path == nullptr) return read();
    // The signature first, over the file's bytes held whole: a file the site does not trust is
    // refused for that, and nothing of it is parsed, so nothing of an earlier file stands for it.
    HeldFileBytes held;
    signatureVerdict = JudgeHeldFile(*keys, path, held);
    // A file without a good signature is refused for that whatever else is wrong with it (too
    // large to be held among it); only a file that is not there to be read, or no regular file,
    // is told so.
    const bool refused =
        signatureVerdict.code != 0 &&
        (held.error == 0 || (signatureVerdict.refusedWithoutBytes && held.error != ZVDM_ERR_FILE_OPEN));
    if (refused) {
        ClearControllerMap();
        criteria().Clear();
        if (fileParser) fileParser->ClearFileHeader();
        return signatureVerdict.code;
    }
    // The reads parse the bytes judged, never the file again (it may have changed since).
    const auto parser = [this] { return dynamic_cast<FirmwareUpdateFileBase*>(fileParser.get()); };
    heldFile_ = &held;
    if (FirmwareUpdateFileBase* p = parser()) p->SetHeldFile(&held);
    const int result = read();
    if (FirmwareUpdateFileBase* p = parser()) p->SetHeldFile(nullptr);
    heldFile_ = nullptr;
    // A file that could not be held was read by nobody: its error, whatever read made of it.
    return result != 0 || held.error == 0 ? result : held.error;
}

int ZVDM_FwUpdModule::CheckFileSignature() {
    const int code = signatureVerdict.code;
    if (code == 0) return SetLastError(0);
    std::string text = signatureVerdict.text;
    SetLastErrorText(text, code);
    WriteLogLine(text, true);
    return SetLastError(code);
}

int ZVDM_FwUpdModule::ConvertSharedImage(ControllerType type, Conversion conversion,
                                         const FirmwareControllerRecord& current) {
    // The record the module's own converter takes: the first of the type, or of the current
    // record's bank.
    ControllerRecordMap& records = controllerMap();
    const bool byBank = conversion == Conversion::S3Banked && current.hasBankNumber != 0;
    auto target = records.end();
    for (auto it = records.lower_bound(type); it != records.end() && it->first == type; ++it) {
        if (it->second && (!byBank || it->second->bankNumber == current.bankNumber)) {
            target = it;
            break;
        }
    }
    if (target == records.end()) return UPD_ERR_FILE_CORRUPTION;
    const size_t index = static_cast<size_t>(std::distance(records.begin(), target));
    FirmwareControllerRecord& record = *target->second;
    // Converted once already in this run: the module's own converter would convert its result
    // again, so this one does too, in a buffer of this module's own.
    if (std::find(sharedConverted_.begin(), sharedConverted_.end(), index) != sharedConverted_.end()) {
        FirmwareControllerRecord work;
        work.controllerType = record.controllerType;
        work.data = record.Image();
        work.dataSize = record.dataSize;
        const int code = conversion == Conversion::S2         ? ::ConvertS2Records(work)
                         : conversion == Conversion::IntelHex ? ::ConvertIntelHex(work)
                                                              : ::ConvertS3Records(work);
        if (code != 0) return code;
        record.sharedData.reset();
        record.data = std::move(work.data);
        record.dataSize = work.dataSize;
        return 0;
    }
    std::shared_ptr<const std::vector<uint8_t>> image;
    int32_t size = 0;
    if (const int code = sharedFile->Converted(index, conversion, image, size); code != 0) return code;
    record.sharedData = std::move(image);
    record.dataSize = size;
    sharedConverted_.push_back(index);
    return 0;
}

int ZVDM_FwUpdModule::ReadFirmwareFile(const char* path) {
    if (path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (sharedFile && sharedFile->Path() == path) return LoadSharedFile();

    FirmwareFileKey key{};
    // The checksum tells a damaged file, not who made it: anyone with one good file can make
    // another pass. Who made it is the signature's to tell, over the file's bytes before any
    // of them is parsed, the head that chooses the parser included (ReadJudged).
    const int read = ReadJudged(path, [&] {
        if (const int r = SelectFileParser(path); r != 0) return r;
        if (const int r = GetFirmwareFileKey(key); r != 0) return r;
        fileParser->SetLoadData(true);
        // The full read always tests the keyed checksum, whatever a quick read of the file list
        // (which may list every file) left the parser's switch at.
        fileParser->SetVerifyChecksum(true);
        return fileParser->ReadFile(path, "", "", key.data(), static_cast<int>(key.size()));
    });
    key.fill(0);
    if (read == FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY && signatureVerdict.code != 0)
        return CheckFileSignature();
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
                const auto data = record->PartitionImages().find(number);
                const auto size = record->partitionDataSize.find(number);
                if (data == record->PartitionImages().end() || size == record->partitionDataSize.end() ||
                    !ImageIntact(data->second, size->second, stored)) {
                    return SetLastError(UPD_ERR_CHECKSUM);
                }
            }
        } else if (!ImageIntact(record->Image(), record->dataSize, record->checksum)) {
            return SetLastError(UPD_ERR_CHECKSUM);
        }
    }
    return SetLastError(0);
}

// One reader of a firmware update file: whatever the bytes, the file list's read (the images
// left undecoded) and the update's read (every image decoded) of both file classes end with
// the same result and, when they take the file, with the same records. A disagreement is a
// crash of the target, with both verdicts on stderr. Seeded with the sample files (their
// images cut short), read with the program's own key so that their checksums hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "fuzz/input_file.h"

namespace {

std::string Records(const FirmwareUpdateData& d) {
    std::string out = "type " + std::to_string(d.criteria.readerType);
    for (const auto& [type, record] : d.controllerRecords) {
        out += "; " + std::to_string(type) + "/" + std::to_string(record->controllerSubType) + " " +
               record->firmwareVersion + " length " + std::to_string(record->dataLength);
        if (record->hasBankNumber) out += " bank " + std::to_string(record->bankNumber);
        for (const auto& [no, length] : record->partitionDataLength)
            out += " p" + std::to_string(no) + ":" + std::to_string(length);
    }
    for (const ControllerType t : d.updateSequence) out += " " + std::to_string(t);
    return out;
}

struct Verdict {
    int code = 0;
    std::string records;
};

Verdict Read(const std::string& path, bool v2, bool verify, bool withData, const FirmwareFileKey& key) {
    FirmwareUpdateData data;
    std::unique_ptr<FirmwareUpdateFileBase> file;
    if (v2)
        file = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&data);
    else
        file = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&data);
    file->SetVerifyChecksum(verify);
    Verdict v;
    v.code = file->ReadFileInfo(path.c_str(), "", "", key.data(), static_cast<int>(key.size()), withData);
    if (v.code == 0) v.records = Records(data);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FirmwareFileKey key = DefaultFirmwareFileKey();
    static const std::string path = zv::fuzz::Folder() + "/input.xml";
    if (!zv::fuzz::WriteInput(path, data, size)) return 0;

    for (const bool v2 : {true, false}) {
        for (const bool verify : {true, false}) {
            const Verdict update = Read(path, v2, verify, true, key);
            const Verdict list = Read(path, v2, verify, false, key);
            if (update.code != list.code || update.records != list.records) {
                std::fprintf(stderr,
                             "the reads disagree (format %s, checksum %s):\n  update %d %s\n  list   %d %s\n",
                             v2 ? "2.0" : "1.3", verify ? "proven" : "not proven", update.code,
                             update.records.c_str(), list.code, list.records.c_str());
                std::abort();
            }
        }
    }
    return 0;
}

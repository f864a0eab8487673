// Firmware update files as they come from disk: the header probe, the quick scan and the full
// read of both formats, with and without the checksum test and the payloads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "fuzz/input_file.h"

namespace {

const unsigned char kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = zv::fuzz::Folder() + "/input.xml";
    if (!zv::fuzz::WriteInput(path, data, size)) return 0;

    ProbeXmlFileHeader(path.c_str(), "Zorv", kFirmwareDocumentType, 0x0200);
    ProbeXmlFileHeader(path.c_str(), "Ulvo", kFirmwareDocumentType, 0x0103);

    FirmwareUpdateData updateData;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 v2(&updateData);
    ZVDM_XmlParser_ReaderFirmwareUpdateFile v13(&updateData);
    for (FirmwareUpdateFileBase* file :
         {static_cast<FirmwareUpdateFileBase*>(&v2), static_cast<FirmwareUpdateFileBase*>(&v13)}) {
        file->SetVerifyChecksum(false);
        file->ReadFileInfo(path.c_str(), "", "", kKey, 8, false);
        file->SetVerifyChecksum(true);
        file->ReadFileInfo(path.c_str(), "", "", kKey, 8, true);
        file->SetVerifyChecksum(false);
        if (file->ReadFile(path.c_str(), "", "", kKey, 8) == 0) {
            // Whatever was read is written again or refused cleanly.
            file->WriteFile((path + ".out").c_str(), "", "", kKey, 8);
        }
    }
    return 0;
}

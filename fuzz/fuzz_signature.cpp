// What a site's files hold as they come from disk: a public key file and a signature file in
// minisign's forms, the firmware file they judge, and the text of a firmware file read as XML
// reads it.
//
// An input is the key file, the signature file and the signed file, in that order, parted by
// kPart (a missing part is an empty file). The three are written where a run finds them and
// judged as a run judges them: the key read as a trusted key, the file held whole and its
// signature checked over the held bytes, and a file that is taken read from them. The seeds
// (fuzz/corpus/signature/) are genuine: keys, signatures of both forms and the files they sign.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/codec.h"
#include "files/file_signature.h"
#include "files/firmware_data.h"
#include "files/firmware_file.h"
#include "files/judged_file.h"
#include "files/xml_content.h"
#include "fuzz/input_file.h"
#include "library/base/xml_document.h"

namespace {

constexpr std::string_view kPart = "\n--8<--\n";
const unsigned char kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The next part of the input: up to kPart, or all that is left.
std::string_view NextPart(std::string_view& rest) {
    const size_t end = rest.find(kPart);
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kPart.size());
    return part;
}

void Write(const std::string& path, std::string_view bytes) {
    if (!zv::fuzz::WriteInput(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SignaturePublicKey key;
    FileSignature signature;
    std::string why;
    ParsePublicKey(text, key, &why);
    ParseSignature(text, signature, &why);
    std::wstring document = XmlWiden(text);
    NormalizeXmlText(document);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        XmlReference reference;
        ReadXmlReference(text.substr(i), reference);
    }

    std::string_view rest = text;
    const std::string_view keyFile = NextPart(rest), signatureFile = NextPart(rest), signedFile = rest;
    const std::string folder = zv::fuzz::Folder();
    const std::string keyPath = folder + "/site.pub", path = folder + "/firmware.xml";
    Write(keyPath, keyFile);
    Write(path + kSignatureSuffix, signatureFile);
    Write(path, signedFile);
    TrustedKeys keys;
    AddTrustedKeyFile(keyPath, keys);
    HeldFileBytes held;
    const FileSignatureVerdict verdict = JudgeHeldFile(keys, path, held);
    // Only a file a trusted key signed is parsed, and only from the bytes judged.
    if (verdict.code == 0 && held.error == 0) {
        ProbeXmlFileHeader(path.c_str(), "Zorv", kFirmwareDocumentType, 0x0200, &held);
        ProbeXmlFileHeader(path.c_str(), "Ulvo", kFirmwareDocumentType, 0x0103, &held);
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 v2(&d);
        ZVDM_XmlParser_ReaderFirmwareUpdateFile v13(&d);
        for (FirmwareUpdateFileBase* file :
             {static_cast<FirmwareUpdateFileBase*>(&v2), static_cast<FirmwareUpdateFileBase*>(&v13)}) {
            file->SetHeldFile(&held);
            file->SetVerifyChecksum(false);
            file->ReadFile(path.c_str(), "", "", kKey, 8);
        }
    }
    return 0;
}

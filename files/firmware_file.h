#pragma once
// The two firmware update file classes: format 1.3 (root "Ulvo") and format 2.0 (root "Zorv").
//
// Both read a file into the FirmwareUpdateData they were given and write it back:
// - ReadFile parses the whole file, decodes the controller images (when loadData is on) and
//   tests the keyed header checksum (when verifyChecksum is on);
// - ReadFileInfo(..., withData false) is the same read without decoding the images: the file
//   list and the Summary use it to judge many files quickly;
// - both read the file through one tokenizer (files/xml_tokenizer.h) into the same text and
//   walk its elements alike, so a file is taken or refused alike by both, with the same
//   records; the lines up to the document version are judged by the header probe's rule
//   (XmlHeaderRule, files/codec.h);
// - WriteFile writes the data with a fresh keyed checksum.
// The key is passed by the caller (GetFirmwareFileKey, files/firmware_file_key.h).
//
// Elements are looked up in the order the writers produce them, each search moving forward
// from the element found before at the same level; an element placed before a sibling that
// precedes it is not found.
//
// Results: 0 or a negative code. Codes of the update module's family used here:
#include <cstdint>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "files/text_line_reader.h"
#include "files/xml_file_framework.h"

constexpr int FWFILE_ERR_NO_REVISIONS = -407;              // 2.0 write without reader revisions/assemblies
constexpr int FWFILE_ERR_PARTITION_NUMBER_MISSING = -423;  // "partition" whose attribute is not "no"
constexpr int FWFILE_ERR_PARTITION_NUMBER_TWICE = -424;    // a partition number given twice
constexpr int FWFILE_ERR_NEWER_TOOL_REQUIRED = -428;       // "min-tool-version" above this tool
constexpr int FWFILE_ERR_NO_CONTROLLER = -430;             // a document without "controller"

// 0, or ZVDM_XML_ERR_FILE_TOO_LARGE when the named file is larger than a firmware update file
// may be (library/base/file_limits.h); a file that cannot be looked at passes, the open decides.
int CheckFirmwareFileSize(const char* path);

// The version of this tool that "min-tool-version" is checked against (8.11).
constexpr int kToolVersion = 0x080B;

// Document type of both formats.
constexpr const char* kFirmwareDocumentType = "Reader Firmware Update File";

// What tells the two formats apart.
struct FirmwareFileFormat {
    int documentVersion;               // written, and expected by the header read
    int minimumReadVersion;            // lowest "document-version" ReadFile accepts
    bool exactVersion;                 // ReadFile accepts documentVersion only
    const char* defaultRootName;       // when the caller names none
    const wchar_t* minVersionElement;  // "min-firmware-version" / "firmware-version"
    bool withBarcodeEngine;            // "BC" is a controller name of the format
    bool hasMinToolVersion;
    bool hasRevisionsAndAssemblies;
    const wchar_t* headerComment;  // the comment block between declaration and root
};

extern const FirmwareFileFormat kFirmwareFormat13;
extern const FirmwareFileFormat kFirmwareFormat20;

// What both formats share; the classes below only choose the format.
class FirmwareUpdateFileBase : public ZVDM_XmlParser_Base {
  public:
    // Fixed initial value of the keyed header checksum (both formats).
    static constexpr uint32_t kChecksumSeed = 0x5A3C;

    FirmwareUpdateFileBase(const FirmwareFileFormat& format, FirmwareUpdateData* updateData);

    // path; vendor (empty = "Zorv Vantral"); rootName (empty = the format's root); key and
    // keyLength (0 = no key). An empty path gives -107, which is not stored in lastError.
    // A file over the limits of library/base/file_limits.h, or a data length beyond them, gives
    // -212; a document type declaration before the root gives -213 (both reads). The file is
    // read as XML reads it (files/xml_content.h) or refused: -204 for tags that do not match,
    // -214 a second root, -215 a reference that is none, -216 a zero byte or another control
    // character XML does not allow; -430 for a document without a controller.
    int ReadFile(const char* path, const char* vendor, const char* rootName, const unsigned char* key,
                 int keyLength) override;
    // withData true: ReadFile with payloads. false: ReadFile without decoding them (every
    // "data" element is still looked up and must hold text where an image is required), with
    // the same results; -121 null path, -129 an empty path.
    int ReadFileInfo(const char* path, const char* vendor, const char* rootName, const unsigned char* key,
                     int keyLength, bool withData) override;
    // Writes *updateData; the file is created only once the whole tree is built, so a failed
    // write leaves an existing file untouched. Sets each record's dataLength (and partition
    // data lengths) to the length of the Base64 text written.
    int WriteFile(const char* path, const char* vendor, const char* rootName, const unsigned char* key,
                  int keyLength) override;
    // The content checksum before the key.
    uint32_t CalcChecksum() override;

    const FirmwareFileFormat& format() const { return format_; }
    // Hands every byte the next reads take from their file to the sink (null: to nobody), in
    // the order of the file: what checks the file's bytes (its signature) judges what was
    // parsed. The caller keeps the sink alive while it is set.
    void SetByteSink(FileBytesSink* sink) { byteSink_ = sink; }
    // The next reads parse these held bytes of the file (whose signature was judged over them
    // before) instead of reading it again; a read of another path fails as one of a file that
    // cannot be opened. Null: the reads read their file. The caller keeps the bytes alive while
    // they are set.
    void SetHeldFile(const HeldFileBytes* held) { heldFile_ = held; }

    uint8_t textAlreadyLoaded = 0;  // ReadFileInfo placed the text; ReadFile skips the load
    FirmwareUpdateData* updateData = nullptr;

  private:
    int ReadDocument(const char* vendor, const char* rootName, const unsigned char* key, int keyLength);
    int ReadReader(ZVDM_XmlItem* root);
    int ReadController(ZVDM_XmlItem* root, ZVDM_XmlItem* controller);
    int DecodePayload(ZVDM_XmlItem* parent, int level, std::vector<uint8_t>& out, int32_t& size);
    // The text the element walk reads, the same for every read: the header lines judged by
    // XmlHeaderRule, each "data" element's content cut out and replaced by a reference; with
    // decodePayloads, each payload is decoded into payloads_ on the way.
    int ScanFile(const char* path, const char* rootName, std::wstring& text, bool decodePayloads);
    int BuildTree(const char* vendor, const char* rootName, ZVDM_XmlItem*& checksumItem);
    int WriteRecord(ZVDM_XmlItem* root, FirmwareControllerRecord& record, ControllerType key);

    const FirmwareFileFormat& format_;
    FileBytesSink* byteSink_ = nullptr;
    const HeldFileBytes* heldFile_ = nullptr;
    // Images of the payloads cut out by the scan, decoded as they were read, until their
    // records take them. The text in place of payload n is kPayloadReference followed by n in
    // decimal. The tokenizer cuts the text of every "data" element the walk can find, so a
    // file's own text stands in none of them.
    static constexpr const wchar_t* kPayloadReference = L"\x01";
    std::vector<std::vector<uint8_t>> payloads_;
};

// Format 1.3, root "Ulvo".
class ZVDM_XmlParser_ReaderFirmwareUpdateFile : public FirmwareUpdateFileBase {
  public:
    explicit ZVDM_XmlParser_ReaderFirmwareUpdateFile(FirmwareUpdateData* data)
        : FirmwareUpdateFileBase(kFirmwareFormat13, data) {}
};

// Format 2.0, root "Zorv".
class ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 : public FirmwareUpdateFileBase {
  public:
    explicit ZVDM_XmlParser_ReaderFirmwareUpdateFileV2(FirmwareUpdateData* data)
        : FirmwareUpdateFileBase(kFirmwareFormat20, data) {}
};

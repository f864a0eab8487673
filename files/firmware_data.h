#pragma once
// The records a firmware update file is read into and written from: the reader requirements,
// one record per controller image, the order of the updates, and the file header.
//
// The records are not owned by the file classes: the update module holds one
// FirmwareUpdateData and hands the file object a pointer to it; the file object fills it in
// place on every read and writes it on a write. Only the FirmwareFileHeader lives inside the
// file object.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A controller inside the reader. Files carry it as a decimal number; minimum versions name it
// by a short name in a "controller-type" attribute. Bank codes of multi-bank modules (0x60001
// and up) are stored unchanged; the update driver gives them their meaning.
using ControllerType = uint32_t;
enum : ControllerType {
    CONTROLLER_FPGA = 1,
    CONTROLLER_RFC = 2,  // RF communication controller
    CONTROLLER_ACC = 3,  // application communication controller
    CONTROLLER_BL = 4,   // bootloader
    CONTROLLER_KB = 5,   // keyboard controller
    CONTROLLER_GPC = 6,  // people counter controller (no name in files)
    CONTROLLER_SCR = 7,
    CONTROLLER_WLAN = 8,  // WLAN module
    CONTROLLER_LED = 9,   // LED controller (no name in files)
    CONTROLLER_UPC = 10,  // UHF people counter controller (no name in files)
    CONTROLLER_BC = 11,   // barcode engine (named in format 2.0 only)
};

// Name of a controller in a "controller-type" attribute, or nullptr when the type has none
// (in format 1.3 the barcode engine has none either).
const char* ControllerTypeName(ControllerType type, bool withBarcodeEngine);
// The type a "controller-type" attribute names, or 0 for a name outside the list.
ControllerType ControllerTypeFromName(std::string_view name, bool withBarcodeEngine);

// (major << 16) | (minor << 8) | patch, each part modulo 256; written as "%02d.%02d.%02d".
using PackedFirmwareVersion = uint32_t;
constexpr PackedFirmwareVersion PackFirmwareVersion(uint32_t major, uint32_t minor, uint32_t patch) {
    return ((major & 0xFFu) << 16) | ((minor & 0xFFu) << 8) | (patch & 0xFFu);
}
// "%02d.%02d.%02d" of the three parts ("01.02.03" for 1.2.3).
std::string FormatFirmwareVersion(PackedFirmwareVersion version);

// Port types a file allows; the same bits as the reader's hardware-information port byte.
using PortTypeFlags = uint32_t;
enum : PortTypeFlags {
    PORT_TYPE_SERIAL = 0x01,
    PORT_TYPE_SERIAL_RS4XX = 0x02,
    PORT_TYPE_TCP = 0x04,  // "TCP" or "LAN"
    PORT_TYPE_WLAN = 0x08,
    PORT_TYPE_USB = 0x10,
    PORT_TYPE_BLUETOOTH = 0x20,
};

// The header of a file; fields are zero and texts empty after Clear.
struct FirmwareFileHeader {
    // Capacities of the texts, terminating zero included: a text that does not fit is not taken.
    static constexpr size_t kTextSize = 64;
    static constexpr size_t kCommentSize = 512;

    int32_t minToolVersion = 0;      // "min-tool-version" (2.0): major * 256 + minor
    int32_t documentVersion = 0;     // major * 256 + minor: 0x0103, 0x0200
    int32_t zvdmCoreVersion = 0;     // ((major * 256 + minor) << 8) | patch
    int32_t zvdmServiceVersion = 0;  // same packing (2.0)
    uint32_t checksum = 0;           // keyed content checksum of the header "checksum" element
    std::string documentType;
    std::string vendor;  // the vendor the read was checked against
    std::string reserved1;
    std::string reserved2;
    std::string comment;

    void Clear() { *this = FirmwareFileHeader{}; }
};

// Index into FirmwareFileCriteria::hasMinVersion of a controller with a name, -1 for others.
int MinVersionFlagIndex(ControllerType type);

// The reader requirements of a file. A presence flag is 1 exactly when the file carried the
// element.
struct FirmwareFileCriteria {
    uint8_t hasDeviceId = 0;
    uint8_t hasCustomerId = 0;
    uint8_t hasReaderFunctions = 0;
    uint8_t hasTransponderDriver = 0;
    uint8_t hasRegion = 0;
    uint8_t hasPortTypes = 0;  // at least one "port-type", known text or not
    uint8_t hasFirmwareIdentifier = 0;
    // FPGA, RFC, ACC, BL, KB, (GPC, never set), SCR, WLAN, BC
    std::array<uint8_t, 9> hasMinVersion{};
    uint8_t hasOptional = 0;
    uint8_t hasReaderRevisions = 0;
    uint8_t hasReaderAssemblies = 0;
    uint32_t readerType = 0;
    uint32_t deviceId = 0;
    uint32_t customerId = 0;
    uint32_t readerFunctions = 0;
    uint32_t transponderDriver = 0;
    uint32_t region = 0;
    PortTypeFlags portTypes = 0;
    std::string firmwareIdentifier;
    std::string readerName;  // written by the writers; the readers never fill it
    // One entry per controller; a second one for a key already present is dropped.
    std::map<ControllerType, PackedFirmwareVersion> minFirmwareVersions;
    std::vector<std::string> optionalEntries;
    std::vector<uint8_t> readerRevisions;
    std::vector<uint8_t> readerAssemblies;

    void Clear() { *this = FirmwareFileCriteria{}; }
};

// One controller image ("controller" element).
struct FirmwareControllerRecord {
    static constexpr size_t kFirmwareVersionSize = 64;  // terminating zero included
    static constexpr size_t kFirmwareFileSize = 512;

    uint8_t hasPartitions = 0;  // the image is split into partitions (dataLength 0)
    uint8_t hasBankNumber = 0;
    uint8_t accReset = 0;
    uint8_t rfcReset = 0;
    uint8_t hasOptionalInfo = 0;
    uint8_t verifyRevisionCode = 0;
    uint8_t verifyFlashSize = 0;
    // The decoded "data" payload, as the file carries it (for example Intel HEX text).
    std::vector<uint8_t> data;
    int32_t dataSize = 0;     // decoded bytes in data
    uint32_t dataLength = 0;  // declared number of Base64 characters; 0 marks partitions
    ControllerType controllerType = 0;
    uint32_t controllerSubType = 0;
    uint32_t bankNumber = 0;
    uint32_t manufacturerId = 0;
    uint32_t chipTypeId = 0;
    uint32_t revisionCode = 0;
    uint32_t flashSize = 0;
    uint32_t checksum = 0;        // CRC-16 of the decoded image, tested by the update run
    std::string firmwareVersion;  // the version the update installs
    std::string firmwareFile;     // name of the image's source file
    // Partition number -> entry; the four maps iterate in ascending partition number.
    std::map<uint32_t, std::vector<uint8_t>> partitionData;
    std::map<uint32_t, int32_t> partitionDataSize;
    std::map<uint32_t, uint32_t> partitionDataLength;
    std::map<uint32_t, uint32_t> partitionChecksum;

    // A record copied from a file loaded once for many readers (SharedFirmwareFile of the
    // update module) does not hold its images: these point at the loaded file's, read-only,
    // and data and partitionData stay empty. Readers of the images go through Image() and
    // PartitionImages(), which give whichever the record has.
    std::shared_ptr<const std::vector<uint8_t>> sharedData;
    std::shared_ptr<const std::map<uint32_t, std::vector<uint8_t>>> sharedPartitionData;
    const std::vector<uint8_t>& Image() const { return sharedData ? *sharedData : data; }
    const std::map<uint32_t, std::vector<uint8_t>>& PartitionImages() const {
        return sharedPartitionData ? *sharedPartitionData : partitionData;
    }
};

// Records by controller type, ascending; records of one type keep the order they were added.
using ControllerRecordMap = std::multimap<ControllerType, std::unique_ptr<FirmwareControllerRecord>>;
// One controller type per "controller" element, in file order: the order of the updates.
using UpdateSequence = std::vector<ControllerType>;

// The loaded firmware file as the update module holds it.
struct FirmwareUpdateData {
    ControllerRecordMap controllerRecords;
    UpdateSequence updateSequence;
    FirmwareFileCriteria criteria;

    // Frees the record's image and partition buffers and zeroes every other field.
    static void ClearUpdateItem(FirmwareControllerRecord& record);
    // Frees every record; map and sequence are empty afterwards.
    void ClearControllerMap();
    // Adds a record after those of the same type and appends its type to the sequence.
    FirmwareControllerRecord& AddRecord(std::unique_ptr<FirmwareControllerRecord> record);
};

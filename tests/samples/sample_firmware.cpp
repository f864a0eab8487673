/*
 * Turns a fixed table of samples into update files on disk. For each table row,
 * BuildSampleFirmware fills the reader criteria and then has MakeRecord generate, encode and
 * checksum one record per controller; WriteSampleFirmwareFile hands the result to the writer for
 * the row's document version. Nothing here reads the clock or a random source: sizes, versions,
 * seeds and the timestamp all come from the table or from constants. SampleImage is the one place
 * where image bytes are made, so tests can call it to get the very bytes that went into a file.
 */
#include "sample_firmware.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "simulator/firmware/image_version.h"
#include "tests/common/record_text.h"

namespace samples {

namespace {

using zv::sim::TransportKind;
using zv::sim::Version;

constexpr PortTypeFlags kDesktopPorts = PORT_TYPE_SERIAL | PORT_TYPE_USB | PORT_TYPE_TCP;
constexpr PortTypeFlags kGatePorts =
    PORT_TYPE_SERIAL | PORT_TYPE_SERIAL_RS4XX | PORT_TYPE_TCP | PORT_TYPE_USB;

// Data bytes per record line, as the usual tools write them.
constexpr size_t kLineBytes = 32;
// Partitions of a partitioned image.
constexpr uint32_t kPartitions = 3;

// The reader's RF controller runs 2.5.0; every file asks for 2.0.0 at least.
constexpr PackedFirmwareVersion kMinRfc = PackFirmwareVersion(2, 0, 0);
// Set as a criterion only for files that carry an ACC. It must stay at or below
// kSampleReaderAccVersion (1.8.3), the version the sample's reader starts with.
constexpr PackedFirmwareVersion kMinAcc = PackFirmwareVersion(1, 0, 0);
constexpr PackedFirmwareVersion kMinFpga = PackFirmwareVersion(1, 0, 0);

// The CPU of the simulated readers' RF controller (reader information 0x12).
constexpr uint32_t kCpuManufacturer = 1;
constexpr uint32_t kCpuChipType = 0x1234;
constexpr uint32_t kCpuRevisionMask = 0x02;  // silicon revision 2
constexpr uint32_t kCpuFlashKb = 512;

const char* BaseName(ControllerType type) {
    switch (type) {
        case CONTROLLER_FPGA:
            return "fpga";
        case CONTROLLER_RFC:
            return "rfc";
        case CONTROLLER_ACC:
            return "acc";
        case CONTROLLER_BL:
            return "bl";
        case CONTROLLER_KB:
            return "kb";
        case CONTROLLER_LED:
            return "led";
        case CONTROLLER_WLAN:
            return "wlan";
        default:
            return "image";
    }
}

// The digits of the S-record extensions are the data and end record types: S2 lines end with S8,
// S3 lines with S7. Partitions share .bin with plain binary.
const char* Extension(ImageForm form) {
    switch (form) {
        case ImageForm::S2:
            return ".s28";
        case ImageForm::S3:
            return ".s37";
        case ImageForm::IntelHex:
            return ".hex";
        default:
            return ".bin";
    }
}

// A seed of its own for every image: the file name and the controller's place.
uint32_t Seed(const SampleFirmwareFile& file, const SampleController& controller) {
    // 32-bit FNV-1a over the name, wrapping modulo 2^32. Renaming a sample therefore changes its
    // image bytes, and the two files that carry ACC 1.9.0 still get different images.
    uint32_t h = 2166136261u;
    for (const char* p = file.name; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    // Mixes in the controller type, not its index in the list, so reordering the controllers of a
    // file leaves their images unchanged.
    h = (h ^ controller.type) * 16777619u;
    return h != 0 ? h : 1;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The image as the file carries it.
std::vector<uint8_t> FileForm(const std::vector<uint8_t>& image, const SampleController& c) {
    // The last SRecordText argument selects S3 with its 4-byte addresses over S2. Partitions never
    // get here, because MakeRecord returns before calling this; the default case serves plain
    // binary, which has no use for the address.
    switch (c.form) {
        case ImageForm::S2:
            return Bytes(record_text::SRecordText(image, kLineBytes, c.address, false));
        case ImageForm::S3:
            return Bytes(record_text::SRecordText(image, kLineBytes, c.address, true));
        case ImageForm::IntelHex:
            return Bytes(record_text::IntelHexText(image, kLineBytes, c.address));
        default:
            return image;
    }
}

// CRC-16 with start value 0xFFFF, taken over the bytes as the file carries them. For record forms
// that is the text, not the binary image behind it.
uint32_t Crc(const std::vector<uint8_t>& bytes) {
    return CalcCrc16(0xFFFF, bytes.data(), bytes.size());
}

// Builds the record in two ways: a partitioned image fills only the partition maps and returns
// early, any other form fills data, dataSize and checksum and may get the RF controller extras.
// imageBytes 0 means the size from the table.
std::unique_ptr<FirmwareControllerRecord> MakeRecord(const SampleFirmwareFile& file,
                                                     const SampleController& c, size_t imageBytes) {
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = c.type;
    // This text and the version inside the image both come from c.version; the sample test
    // compares the two.
    r->firmwareVersion =
        FormatFirmwareVersion(PackFirmwareVersion(c.version.major, c.version.minor, c.version.patch));
    r->firmwareFile = std::string(BaseName(c.type)) + "_" + std::to_string(file.readerType) + "_" +
                      zv::sim::FormatVersion(c.version) + Extension(c.form);
    // The ACC runs its new firmware only after its reset; a file says so for the readers whose
    // procedure asks (partitioned images).
    if (c.type == CONTROLLER_ACC) r->accReset = 1;
    const std::vector<uint8_t> image = SampleImage(file, c, imageBytes);
    if (c.form == ImageForm::Partitions) {
        // One image cut into consecutive partitions; the reader writes them one after the other.
        r->hasPartitions = 1;
        // Rounds up so that three parts always cover the image: 10 bytes give a part size of 4 and
        // pieces of 4, 4 and 2. The 48 KB sample splits evenly into 16384 each.
        const size_t part = (image.size() + kPartitions - 1) / kPartitions;
        for (uint32_t no = 1; no <= kPartitions; ++no) {
            // Both ends are clamped because rounding up can use up the image early. With 1 byte
            // the part size is 1, and partition 3 would start at 2, past the end; clamped, it is
            // empty.
            const size_t from = std::min(image.size(), (no - 1) * part);
            const size_t to = std::min(image.size(), from + part);
            std::vector<uint8_t> piece(image.begin() + static_cast<long>(from),
                                       image.begin() + static_cast<long>(to));
            // Checksum and size must be taken before the move below, which leaves piece without
            // its contents. Partition numbers start at 1.
            r->partitionChecksum[no] = Crc(piece);
            r->partitionDataSize[no] = static_cast<int32_t>(piece.size());
            r->partitionData[no] = std::move(piece);
        }
        return r;
    }
    r->data = FileForm(image, c);
    // The length of the encoded form. For S2, 32 image bytes become 76 characters plus the line
    // end, so this is more than twice the image size.
    r->dataSize = static_cast<int32_t>(r->data.size());
    r->checksum = Crc(r->data);
    if (c.type == CONTROLLER_RFC && (file.readerType == 84 || file.readerType == 100)) {
        // These readers take an RF controller firmware only for the CPU it was built for.
        r->hasOptionalInfo = 1;
        r->manufacturerId = kCpuManufacturer;
        r->chipTypeId = kCpuChipType;
        r->revisionCode = kCpuRevisionMask;
        r->verifyRevisionCode = 1;
        r->flashSize = kCpuFlashKb;
        r->verifyFlashSize = 1;
    }
    if (c.type == CONTROLLER_RFC && (file.readerType == 45 || file.readerType == 46)) {
        // These readers keep the RF controller firmware in banks; the file names the bank.
        r->hasBankNumber = 1;
        r->bankNumber = 1;
    }
    return r;
}

}  // namespace

// Built once on the first call, so the returned reference stays valid for later callers. Names
// must be unique, since each one is the output file name and part of the image seed.
const std::vector<SampleFirmwareFile>& SampleFirmwareFiles() {
    static const std::vector<SampleFirmwareFile> files = {
        // The demo's reader type: its ACC by USB or serial, and with the TCP/IP bootloader by TCP.
        {"rm84-acc-1.9.0.ulvo.fw.xml",
         84,
         true,
         TransportKind::Usb,
         kDesktopPorts,
         {{CONTROLLER_ACC, ImageForm::Binary, {1, 9, 0}, 96 * 1024, 0}}},
        {"rm84-acc-bl-1.9.0.ulvo.fw.xml",
         84,
         false,
         TransportKind::Tcp,
         kDesktopPorts,
         {{CONTROLLER_ACC, ImageForm::Binary, {1, 9, 0}, 96 * 1024, 0},
          {CONTROLLER_BL, ImageForm::S2, {1, 3, 0}, 16 * 1024, 0x000000}}},
        {"rm84-bl-1.3.0.ulvo.fw.xml",
         84,
         true,
         TransportKind::Tcp,
         kDesktopPorts,
         {{CONTROLLER_BL, ImageForm::S2, {1, 3, 0}, 16 * 1024, 0x000000}}},
        {"rm84-rfc-2.6.0.ulvo.fw.xml",
         84,
         false,
         TransportKind::Usb,
         kDesktopPorts,
         {{CONTROLLER_RFC, ImageForm::S2, {2, 6, 0}, 32 * 1024, 0x010000}}},
        {"rm84-kb-1.4.0.ulvo.fw.xml",
         84,
         true,
         TransportKind::Usb,
         kDesktopPorts,
         {{CONTROLLER_KB, ImageForm::IntelHex, {1, 4, 0}, 8 * 1024, 0x0000}}},
        // Other reader types, one controller kind each.
        {"rm44-acc-2.0.0.ulvo.fw.xml",
         44,
         true,
         TransportKind::Tcp,
         kGatePorts,
         {{CONTROLLER_ACC, ImageForm::Partitions, {2, 0, 0}, 48 * 1024, 0}}},
        {"rm44-fpga-2.6.0.ulvo.fw.xml",
         44,
         false,
         TransportKind::Tcp,
         kGatePorts,
         {{CONTROLLER_FPGA, ImageForm::Binary, {2, 6, 0}, 32 * 1024, 0}}},
        {"rm43-led-1.1.0.ulvo.fw.xml",
         43,
         true,
         TransportKind::Tcp,
         kGatePorts,
         {{CONTROLLER_LED, ImageForm::S3, {1, 1, 0}, 8 * 1024, 0x08000000}}},
        {"rm45-rfc-2.6.0.ulvo.fw.xml",
         45,
         false,
         TransportKind::Tcp,
         kGatePorts,
         {{CONTROLLER_RFC, ImageForm::S3, {2, 6, 0}, 32 * 1024, 0x00020000}}},
        {"rm89-rfc-2.6.0.ulvo.fw.xml",
         89,
         true,
         TransportKind::Usb,
         0,
         {{CONTROLLER_RFC, ImageForm::S3, {2, 6, 0}, 32 * 1024, 0x00400000}}},
        {"rm140-wlan-2.2.0.ulvo.fw.xml",
         140,
         true,
         TransportKind::Usb,
         PORT_TYPE_USB | PORT_TYPE_WLAN,
         {{CONTROLLER_WLAN, ImageForm::Binary, {2, 2, 0}, 32 * 1024, 0}}},
    };
    return files;
}

// Sets only the type and, where the file carries an ACC, its old version, which is lower than the
// version of every ACC sample so that an update shows. The port is not part of the options;
// callers take it from file.port.
zv::sim::ReaderOptions ReaderOptionsFor(const SampleFirmwareFile& file) {
    zv::sim::ReaderOptions o;
    o.type = file.readerType;
    const bool hasAcc = std::any_of(file.controllers.begin(), file.controllers.end(),
                                    [](const SampleController& c) { return c.type == CONTROLLER_ACC; });
    if (hasAcc) o.versions[zv::sim::Controller::Acc] = kSampleReaderAccVersion;
    return o;
}

std::vector<uint8_t> SampleImage(const SampleFirmwareFile& file, const SampleController& controller,
                                 size_t imageBytes) {
    return zv::sim::fw::MakeTestImage(imageBytes != 0 ? imageBytes : controller.imageBytes,
                                      controller.version, Seed(file, controller));
}

// Clears the records and criteria first, so one data object can be reused for several samples.
void BuildSampleFirmware(const SampleFirmwareFile& file, FirmwareUpdateData& data, double scale) {
    data.ClearControllerMap();
    data.criteria.Clear();
    FirmwareFileCriteria& c = data.criteria;
    c.readerType = file.readerType;
    c.readerName = "RM-" + std::to_string(file.readerType);
    c.minFirmwareVersions[CONTROLLER_RFC] = kMinRfc;
    // Value and flag are set in pairs, here and for the other controllers.
    c.hasMinVersion[MinVersionFlagIndex(CONTROLLER_RFC)] = 1;
    for (const SampleController& controller : file.controllers) {
        if (controller.type == CONTROLLER_ACC) {
            c.minFirmwareVersions[CONTROLLER_ACC] = kMinAcc;
            c.hasMinVersion[MinVersionFlagIndex(CONTROLLER_ACC)] = 1;
        } else if (controller.type == CONTROLLER_FPGA) {
            c.minFirmwareVersions[CONTROLLER_FPGA] = kMinFpga;
            c.hasMinVersion[MinVersionFlagIndex(CONTROLLER_FPGA)] = 1;
        }
    }
    if (file.portTypes != 0) {
        c.hasPortTypes = 1;
        c.portTypes = file.portTypes;
    }
    if (file.v2) {
        // The readers of these types are of the first revision and assembly.
        c.hasReaderRevisions = 1;
        c.readerRevisions = {0};
        c.hasReaderAssemblies = 1;
        c.readerAssemblies = {0};
    }
    for (const SampleController& controller : file.controllers) {
        // Half of 96 KB gives 49152 bytes. A scale of 0 or less passes 0, which SampleImage reads
        // as the table's size; so does a scale so small that the product rounds to 0.
        const size_t bytes =
            scale > 0 ? static_cast<size_t>(std::llround(static_cast<double>(controller.imageBytes) * scale))
                      : 0;
        data.AddRecord(MakeRecord(file, controller, bytes));
    }
}

int WriteSampleFirmwareFile(const SampleFirmwareFile& file, const std::string& path, double scale) {
    // Declared before the writer, which is given a pointer to it, so that it is destroyed after
    // the writer.
    FirmwareUpdateData data;
    BuildSampleFirmware(file, data, scale);
    std::unique_ptr<FirmwareUpdateFileBase> writer;
    if (file.v2) {
        writer = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&data);
    } else {
        writer = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&data);
    }
    // tm_year counts from 1900 and tm_mon from 0, but tm_mday from 1. With the current time
    // instead, two runs would give different bytes and the comparison with the committed files
    // would fail.
    std::tm fixed{};
    fixed.tm_year = 2025 - 1900;
    fixed.tm_mon = 0;
    fixed.tm_mday = 1;
    fixed.tm_hour = 12;
    writer->SetFixedTimestamp(&fixed);
    const FirmwareFileKey key = DefaultFirmwareFileKey();
    return writer->WriteFile(path.c_str(), "", "", key.data(), static_cast<int>(key.size()));
}

int WriteSampleFirmwareFiles(const std::string& dir) {
    for (const SampleFirmwareFile& file : SampleFirmwareFiles()) {
        // Stops at the first failure and leaves the files already written in place. The separator
        // is added here, so dir needs no trailing slash.
        if (const int r = WriteSampleFirmwareFile(file, dir + "/" + file.name); r != 0) return r;
    }
    return 0;
}

}  // namespace samples

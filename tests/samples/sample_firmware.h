#pragma once
// The sample firmware update files shipped in data/firmware: for the reader type the demo
// simulates (84) and a few others, one controller each of several kinds, with the images in
// the form the update driver expects for that reader type and controller (binary, Intel HEX,
// S2 or S3 records, partitions), in both document versions.
//
// Every image is a reproducible pseudo-random image that names its version inside
// ("ZVFW-VERSION=X.Y.Z"), so the simulated reader runs the new version after the update. The
// files are written by the project's own writer with the default file key and a fixed date,
// so the same program always writes the same bytes. The reader criteria agree with the
// simulated reader of the file's type on the file's port (ReaderOptionsFor).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "simulator/reader_profile.h"
#include "simulator/sim_types.h"
#include "simulator/simulated_reader.h"

namespace samples {

// How an image travels in the file.
enum class ImageForm : uint8_t {
    Binary,
    Partitions,  // binary, split into numbered partitions
    S2,          // S2 records (3-byte addresses), S8 end
    S3,          // S3 records (4-byte addresses), S7 end
    IntelHex,    // data records after an extended linear address record, end record
};

struct SampleController {
    ControllerType type;
    ImageForm form;
    zv::sim::Version version;  // the version the image installs
    size_t imageBytes;         // size of the binary image
    uint32_t address;          // load address of the records (text forms)
};

struct SampleFirmwareFile {
    const char* name;  // "*.ulvo.fw.xml"
    uint16_t readerType;
    bool v2;  // document version 2.0, else 1.3
    // The port the file is made for: a type-84 reader takes a file with its TCP/IP bootloader
    // over TCP only, and one without it over serial or USB only.
    zv::sim::TransportKind port;
    PortTypeFlags portTypes;  // 0: the file names no port types
    std::vector<SampleController> controllers;
};

// Every sample, in the order the generator writes them.
const std::vector<SampleFirmwareFile>& SampleFirmwareFiles();

// The version of the ACC that the simulated reader of a sample runs before the update (the
// ACC is an option of most reader types; the reader reports it only when it has one).
inline constexpr zv::sim::Version kSampleReaderAccVersion{1, 8, 3};

// The simulated reader a sample is made for.
zv::sim::ReaderOptions ReaderOptionsFor(const SampleFirmwareFile& file);

// The binary image of one controller of a sample; imageBytes 0 takes the sample's size.
std::vector<uint8_t> SampleImage(const SampleFirmwareFile& file, const SampleController& controller,
                                 size_t imageBytes = 0);

// Fills data with the sample (replacing what it held). scale > 0 multiplies every image size
// (the benchmark makes large files from the samples).
void BuildSampleFirmware(const SampleFirmwareFile& file, FirmwareUpdateData& data, double scale = 0);

// Writes one sample to path with the default file key and the fixed date. 0 or the writer's
// code.
int WriteSampleFirmwareFile(const SampleFirmwareFile& file, const std::string& path, double scale = 0);

// Writes every sample into dir under its name. 0 or the first error.
int WriteSampleFirmwareFiles(const std::string& dir);

}  // namespace samples

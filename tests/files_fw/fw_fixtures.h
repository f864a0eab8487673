/*
 * Builds repeatable firmware data for tests that write files and read them back. Image makes the
 * bytes, ImageRecord wraps them in a controller record, and FillSample fills the criteria and adds
 * records made with both helpers. Nothing is random, so two calls with the same arguments give the
 * same data.
 */
#pragma once
// Firmware update data sets and file helpers shared by the firmware file tests.
#include <memory>
#include <string>
#include <vector>

#include "files/firmware_file.h"

// The key the tests write and read with (not the program's default key).
inline const unsigned char kTestKey[8] = {'T', 'e', 's', 't', ' ', 'K', 'e', 'y'};
inline const unsigned char kOtherKey[8] = {'O', 't', 'h', 'e', 'r', 'K', 'e', 'y'};

// The shift term keeps the pattern from repeating every 256 bytes: with seed 1, byte 0 is 1, but
// byte 256 is 7937 ^ 1 = 7936, stored as 0.
inline std::vector<uint8_t> Image(size_t size, unsigned seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

inline std::unique_ptr<FirmwareControllerRecord> ImageRecord(ControllerType type, std::vector<uint8_t> image,
                                                             const std::string& version) {
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = type;
    r->controllerSubType = 1;
    // The size is taken before the move, which gives the bytes away.
    r->dataSize = static_cast<int32_t>(image.size());
    r->data = std::move(image);
    r->firmwareVersion = version;
    r->firmwareFile = "image_" + std::to_string(type) + ".hex";
    r->checksum = 0xBEEF;
    return r;
}

// A data set that uses every element of format 2.0 (1.3 leaves out what it does not have).
inline void FillSample(FirmwareUpdateData& d, bool v2) {
    // Fields set only for v2 are not reset below, so refilling with v2 false relies on these
    // clears.
    d.ClearControllerMap();
    d.criteria.Clear();
    FirmwareFileCriteria& c = d.criteria;
    c.readerName = "Test Reader";
    c.readerType = 84;
    c.minFirmwareVersions[CONTROLLER_RFC] = PackFirmwareVersion(1, 2, 3);
    c.hasMinVersion[1] = 1;
    c.minFirmwareVersions[CONTROLLER_ACC] = PackFirmwareVersion(2, 0, 0);
    c.hasMinVersion[2] = 1;
    if (v2) {
        c.minFirmwareVersions[CONTROLLER_BC] = PackFirmwareVersion(3, 1, 4);
        c.hasMinVersion[8] = 1;
    }
    c.hasDeviceId = 1;
    c.deviceId = 0x12345678;
    c.hasCustomerId = 1;
    c.customerId = 7;
    c.hasReaderFunctions = 1;
    c.readerFunctions = 3;
    c.hasTransponderDriver = 1;
    c.transponderDriver = 9;
    c.hasRegion = 1;
    c.region = 2;
    c.hasPortTypes = 1;
    c.portTypes = PORT_TYPE_SERIAL | PORT_TYPE_TCP | PORT_TYPE_USB;
    c.hasFirmwareIdentifier = 1;
    // The markup characters make the writer escape the text and the reader restore it.
    c.firmwareIdentifier = "ID <42> & more";
    c.hasOptional = 1;
    c.optionalEntries = {"opt-a", "opt-b"};
    if (v2) {
        c.hasReaderRevisions = 1;
        c.readerRevisions = {1, 2};
        c.hasReaderAssemblies = 1;
        c.readerAssemblies = {5};
    }

    // This image must stay first and 100 bytes long: the data length test edits the first length
    // in the file and expects 136 there.
    auto rfc = ImageRecord(CONTROLLER_RFC, Image(100, 1), "01.02.04");
    rfc->hasBankNumber = 1;
    rfc->bankNumber = 2;
    rfc->accReset = 1;
    rfc->hasOptionalInfo = 1;
    rfc->manufacturerId = 11;
    rfc->chipTypeId = 22;
    rfc->revisionCode = 33;
    rfc->verifyRevisionCode = 1;
    rfc->flashSize = 0;  // not verified: not written back either
    rfc->verifyFlashSize = 0;
    d.AddRecord(std::move(rfc));

    auto fpga = std::make_unique<FirmwareControllerRecord>();
    fpga->controllerType = CONTROLLER_FPGA;
    fpga->rfcReset = 1;
    fpga->firmwareVersion = "05.00.00";
    fpga->hasPartitions = 1;
    // Added as 3, then 1, so numbers are neither ascending nor contiguous; partition 3 gets 13
    // bytes and checksum 103.
    for (uint32_t no : {3u, 1u}) {
        fpga->partitionData[no] = Image(10 + no, no);
        fpga->partitionDataSize[no] = static_cast<int32_t>(10 + no);
        fpga->partitionChecksum[no] = 100 + no;
    }
    d.AddRecord(std::move(fpga));

    d.AddRecord(ImageRecord(CONTROLLER_RFC, Image(1, 9), "01.02.05"));  // second RFC, one-byte image
}

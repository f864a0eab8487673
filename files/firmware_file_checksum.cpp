// The keyed header checksum of firmware update files: a CRC-16 over the file's descriptive
// content (header versions, reader requirements, the description of each controller image),
// started from a fixed seed and, in ReadFile and WriteFile, continued over the caller's key.
// Images are not covered: each carries its own CRC-16, which the update run tests. Changing
// what is covered, or the order, makes every existing file fail.
//
// It is a check against damage, not a proof of origin, whatever the key: a CRC continued over
// a key is still linear, so the difference between two files' checksums does not depend on
// the key, and anyone holding one good file can give an edited one a checksum that passes.
// It has 16 bits, and leaves out the controllers' order (the order of the updates) and the
// partitions' numbers. Who made a file is told by its signature, where a site requires one
// (files/file_signature.h).
#include "files/codec.h"
#include "files/firmware_file.h"

namespace {

uint32_t AddText(uint32_t crc, const std::string& text) {
    // Up to the terminating zero, as the text would stand in a character field.
    return CalcCrc16(crc, std::string_view(text.c_str()));
}

// The port code older files (document version 1.2 and below) contribute instead of the bits.
uint32_t LegacyPortCode(PortTypeFlags ports) {
    if (ports & (PORT_TYPE_SERIAL | PORT_TYPE_SERIAL_RS4XX)) return 0;
    if (ports & (PORT_TYPE_TCP | PORT_TYPE_WLAN)) return 2;
    if (ports & PORT_TYPE_USB) return 1;
    if (ports & PORT_TYPE_BLUETOOTH) return 3;
    return 255;
}

}  // namespace

uint32_t FirmwareUpdateFileBase::CalcChecksum() {
    uint32_t crc = kChecksumSeed;
    if (updateData == nullptr) return crc;
    const FirmwareFileCriteria& c = updateData->criteria;
    const bool v2 = format_.hasRevisionsAndAssemblies;

    crc = AddText(crc, fileHeader.documentType);
    crc = CalcCrc16OfInt(crc, static_cast<uint32_t>(fileHeader.documentVersion));
    if (v2) crc = CalcCrc16OfInt(crc, static_cast<uint32_t>(fileHeader.minToolVersion));
    crc = CalcCrc16OfInt(crc, c.readerType);
    if (v2) {
        for (const uint8_t b : c.readerRevisions) crc = CalcCrc16OfInt(crc, b);
        for (const uint8_t b : c.readerAssemblies) crc = CalcCrc16OfInt(crc, b);
    }
    for (const auto& [type, version] : c.minFirmwareVersions) {
        (void)type;
        crc = AddText(crc, FormatFirmwareVersion(version));
    }
    if (c.hasDeviceId) crc = CalcCrc16OfInt(crc, c.deviceId);
    if (c.hasCustomerId) crc = CalcCrc16OfInt(crc, c.customerId);
    if (c.hasReaderFunctions) crc = CalcCrc16OfInt(crc, c.readerFunctions);
    if (c.hasTransponderDriver) crc = CalcCrc16OfInt(crc, c.transponderDriver);
    if (c.hasRegion) crc = CalcCrc16OfInt(crc, c.region);
    if (c.hasPortTypes) {
        const bool legacy = !v2 && fileHeader.documentVersion <= 0x0102;
        crc = CalcCrc16OfInt(crc, legacy ? LegacyPortCode(c.portTypes) : c.portTypes);
    }
    if (c.hasOptional) {
        for (const std::string& entry : c.optionalEntries) crc = AddText(crc, entry);
    }

    for (const auto& [type, record] : updateData->controllerRecords) {
        if (!record) continue;
        const FirmwareControllerRecord& r = *record;
        crc = CalcCrc16OfInt(crc, type);
        crc = CalcCrc16OfInt(crc, r.controllerSubType);
        if (r.hasBankNumber) crc = CalcCrc16OfInt(crc, r.bankNumber);
        crc = CalcCrc16OfInt(crc, r.accReset ? 1 : 0);  // a flag counts as 0 or 1
        crc = CalcCrc16OfInt(crc, r.rfcReset ? 1 : 0);
        crc = CalcCrc16OfInt(crc, r.dataLength);
        crc = AddText(crc, r.firmwareVersion);
        if (r.hasPartitions) {
            for (const auto& [number, length] : r.partitionDataLength) {
                (void)number;
                crc = CalcCrc16OfInt(crc, length);
            }
        }
        if (r.hasOptionalInfo) {
            crc = CalcCrc16OfInt(crc, r.manufacturerId);
            crc = CalcCrc16OfInt(crc, r.chipTypeId);
            if (r.verifyRevisionCode) crc = CalcCrc16OfInt(crc, r.revisionCode);
            if (r.verifyFlashSize) crc = CalcCrc16OfInt(crc, r.flashSize);
        }
    }
    return crc;
}

#pragma once
// The wizard tests' reader with an application controller (ACC) and the firmware files for it,
// written by the program's own writer.
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "simulator/firmware/image_version.h"
#include "simulator/reader_service.h"

namespace wiztest {

inline constexpr zv::sim::Version kRunning{1, 8, 3};
inline constexpr zv::sim::Version kNew{2, 1, 0};

// A type-45 reader with an ACC that runs 1.8.3 and takes packets of packetLength bytes (a
// type-84 reader on TCP/IP takes only files that carry its bootloader).
inline zv::sim::ReaderOptions AccReader(uint16_t packetLength = 4096) {
    zv::sim::ReaderOptions o;
    o.type = 45;
    o.versions[zv::sim::Controller::Acc] = kRunning;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.packetLength = packetLength;
    s.maxTimeoutMs = 65535;
    o.transfer[0x02] = s;
    return o;
}

// Writes a firmware file of format 2.0 with the program's key (or `key`): one ACC image for
// the reader type. edit may change the data before it is written.
inline void WriteFile(const std::string& path, unsigned readerType, const std::vector<uint8_t>& image,
                      const std::function<void(FirmwareUpdateData&)>& edit = nullptr,
                      const unsigned char* key = nullptr) {
    FirmwareUpdateData data;
    data.criteria.readerType = readerType;
    data.criteria.readerName = "Test";
    data.criteria.hasReaderRevisions = 1;
    data.criteria.readerRevisions = {0};
    data.criteria.hasReaderAssemblies = 1;
    data.criteria.readerAssemblies = {0};
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = CONTROLLER_ACC;
    r->controllerSubType = 1;
    r->checksum = CalcCrc16(0xFFFF, image.data(), image.size());
    r->dataSize = static_cast<int32_t>(image.size());
    r->data = image;
    r->firmwareVersion = "2.1.0";
    r->firmwareFile = "acc.bin";
    data.AddRecord(std::move(r));
    if (edit) edit(data);
    FirmwareFileKey programKey{};
    QCOMPARE(GetFirmwareFileKey(programKey), 0);
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&data);
    QCOMPARE(writer.WriteFile(path.c_str(), "", "", key != nullptr ? key : programKey.data(), 8), 0);
}

}  // namespace wiztest

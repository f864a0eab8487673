// The sample firmware update files shipped in data/firmware: the committed files are what the
// generator makes today; each reads through the update module with the program's default key,
// fits the simulated reader of its type on its port, and its images, converted as the driver
// converts them for that reader, are the images the generator made and name their version.
// Where every procedure of a file is built, the file really updates the simulated reader.
#include "sample_firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "files/firmware_file_key.h"
#include "simulator/firmware/dispatch.h"
#include "simulator/firmware/image_version.h"
#include "tests/common/temp_dir.h"
#include "tests/update/procedure_fixture.h"
#include "update/update_dispatch.h"

namespace samples {
// Test names and failures show the file's name.
void PrintTo(const SampleFirmwareFile& file, std::ostream* os) {
    *os << file.name;
}
}  // namespace samples

namespace {

using samples::SampleFirmwareFile;
using zv::sim::Controller;

std::string CommittedFolder() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/data/firmware";
}

std::string Refresh() {
    return "Refresh them with\n    build/bin/make_sample_firmware " + CommittedFolder() +
           "\nand commit the result.";
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(SampleFirmware, CommittedFilesAreWhatTheGeneratorMakes) {
    TempDir fresh;
    ASSERT_EQ(samples::WriteSampleFirmwareFiles(fresh.Path()), 0);
    std::set<std::string> expected;
    for (const SampleFirmwareFile& file : samples::SampleFirmwareFiles()) {
        expected.insert(file.name);
        const std::string committed = TempDir::Read(CommittedFolder() + "/" + file.name);
        EXPECT_FALSE(committed.empty()) << file.name << " is missing. " << Refresh();
        EXPECT_TRUE(committed == TempDir::Read(fresh.File(file.name)))
            << file.name << " is stale. " << Refresh();
    }
    // A file the generator no longer makes would still be offered to the user.
    std::set<std::string> present;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(CommittedFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (EndsWith(name, ".ulvo.fw.xml")) present.insert(name);
    }
    EXPECT_EQ(present, expected) << "Remove the sample files the generator does not make.";
}

TEST(SampleFirmware, WritingTwiceGivesTheSameBytes) {
    TempDir first, second;
    ASSERT_EQ(samples::WriteSampleFirmwareFiles(first.Path()), 0);
    ASSERT_EQ(samples::WriteSampleFirmwareFiles(second.Path()), 0);
    for (const SampleFirmwareFile& file : samples::SampleFirmwareFiles())
        EXPECT_TRUE(TempDir::Read(first.File(file.name)) == TempDir::Read(second.File(file.name)))
            << file.name;
}

// The controller of the simulated reader that keeps a controller type's image (none for the
// accessories on the peripheral bus).
std::optional<Controller> SimController(ControllerType type) {
    switch (type) {
        case CONTROLLER_FPGA:
            return Controller::Fpga;
        case CONTROLLER_RFC:
            return Controller::Rfc;
        case CONTROLLER_ACC:
            return Controller::Acc;
        case CONTROLLER_BL:
            return Controller::Bootloader;
        case CONTROLLER_KB:
            return Controller::Keyboard;
        case CONTROLLER_WLAN:
            return Controller::Wlan;
        default:
            return std::nullopt;
    }
}

// The simulated reader of a sample, on its port, set up as the procedure tests set it up: a
// boot of 2 s and the longest time-out the protocol announces, both in scaled time.
zv::sim::ReaderOptions RigOptions(const SampleFirmwareFile& file) {
    zv::sim::ReaderOptions o = samples::ReaderOptionsFor(file);
    const zv::sim::ReaderOptions acc = zvupd::AccReaderOptions(file.readerType);
    o.bootMs = acc.bootMs;
    o.transfer = acc.transfer;
    // Every target announces the longest time-out: the reset and flash answers wait for it, and
    // each must keep a second of real time on a loaded machine (the WLAN modules' uploads wait
    // half of it).
    for (const uint8_t target : {uint8_t{0x06}, uint8_t{0x08}}) o.transfer[target].maxTimeoutMs = 65535;
    for (const auto p : zv::sim::fw::DispatchRow(o.type, o.readerRevision)) {
        const uint8_t target = zv::sim::fw::InfoOf(p).target;
        if (target != 0) o.transfer[target].maxTimeoutMs = 65535;
    }
    return o;
}

const zv::sim::Version& ControllerVersion(const SampleFirmwareFile& file, ControllerType type) {
    for (const auto& c : file.controllers)
        if (c.type == type) return c.version;
    static const zv::sim::Version none{};
    return none;
}

std::vector<uint8_t> ExpectedImage(const SampleFirmwareFile& file, ControllerType type) {
    for (const auto& c : file.controllers)
        if (c.type == type) return samples::SampleImage(file, c);
    return {};
}

class SampleOnItsReader : public ::testing::TestWithParam<SampleFirmwareFile> {};

TEST_P(SampleOnItsReader, ReadsAndFitsAndItsImagesNameTheirVersion) {
    const SampleFirmwareFile& file = GetParam();
    ::unsetenv(kFirmwareFileKeySetting);
    zvupd::ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(file.port, RigOptions(file)));
    const std::string path = CommittedFolder() + "/" + file.name;

    ASSERT_EQ(rig.module.ReadFirmwareFile(path.c_str()), 0) << path;
    EXPECT_EQ(rig.module.FirmwareData().criteria.readerType, file.readerType);
    EXPECT_EQ(rig.module.CheckFileAgainstReader(), 0) << rig.module.LastErrorText();

    // Each image as the driver hands it to its procedure on this reader.
    DispatchFacts facts;
    facts.readerRevision = rig.module.ReaderInformation().RfcInfo[13];
    facts.hardwareType = rig.module.ReaderInformation().RfcInfo[3];
    ASSERT_EQ(rig.module.controllerMap().size(), file.controllers.size());
    for (auto& [type, record] : rig.module.controllerMap()) {
        SCOPED_TRACE(ControllerDisplayName(type));
        facts.hasPartitions = record->hasPartitions != 0;
        const DispatchRow* row = FindDispatchRow(type, file.readerType, facts);
        ASSERT_NE(row, nullptr);
        int converted = 0;
        switch (row->conversion) {
            case Conversion::None:
                break;
            case Conversion::S2:
                converted = rig.module.ConvertS2Records(type, false, 0);
                break;
            case Conversion::S3:
                converted = rig.module.ConvertS3Records(type, false, 0);
                break;
            case Conversion::S3Banked:
                converted = rig.module.ConvertS3Records(type, record->hasBankNumber != 0, record->bankNumber);
                break;
            case Conversion::IntelHex:
                converted = rig.module.ConvertIntelHex(type);
                break;
        }
        ASSERT_EQ(converted, 0);
        std::vector<uint8_t> image;
        if (record->hasPartitions) {
            for (const auto& [number, part] : record->partitionData)
                image.insert(image.end(), part.begin(), part.end());
        } else {
            image.assign(record->data.begin(), record->data.begin() + record->dataSize);
        }
        EXPECT_TRUE(image == ExpectedImage(file, type));
        const auto named = zv::sim::fw::FindImageVersion(image);
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(*named, ControllerVersion(file, type));
        unsigned major = 0, minor = 0, patch = 0;
        ASSERT_EQ(std::sscanf(record->firmwareVersion.c_str(), "%u.%u.%u", &major, &minor, &patch), 3);
        EXPECT_EQ((zv::sim::Version{static_cast<uint8_t>(major), static_cast<uint8_t>(minor),
                                    static_cast<uint8_t>(patch)}),
                  *named)
            << "the record names another version than its image";
    }
}

// The file run of the program on the sample's reader: the reader ends up with the images in
// its flash and runs their versions. Files whose procedures are not all built yet are skipped.
TEST_P(SampleOnItsReader, UpdatesTheSimulatedReaderWhereItsProceduresExist) {
    const SampleFirmwareFile& file = GetParam();
    for (const auto& c : file.controllers) {
        DispatchFacts facts;
        facts.hasPartitions = c.form == samples::ImageForm::Partitions;
        const DispatchRow* row = FindDispatchRow(c.type, file.readerType, facts);
        ASSERT_NE(row, nullptr);
        if (row->action == DispatchAction::Run && row->family == nullptr)
            GTEST_SKIP() << row->Name() << " is not built yet";
    }
    ::unsetenv(kFirmwareFileKeySetting);
    // A tenth of the clock: the first activate after a flash-loader start waits 10 s of program
    // time for the reader that comes back, a second of real time here.
    zvupd::ProcedureRig rig(0.1);
    ASSERT_NO_FATAL_FAILURE(rig.Start(file.port, RigOptions(file)));
    const std::string path = CommittedFolder() + "/" + file.name;
    rig.module.SetReconnectAlways(true);  // find the reader again after its last reboot, as Repeat does
    const int result = rig.module.Run(&rig.progress, path.c_str(), nullptr, rig.logs.Path().c_str(),
                                      RUN_FILE_CALLBACK | RUN_FLAG_NO_BAUD_SEARCH, zvupd::RecordProgress);
    ASSERT_EQ(result, 0) << rig.Progress();
    for (const auto& c : file.controllers) {
        const auto controller = SimController(c.type);
        if (!controller) continue;
        SCOPED_TRACE(ControllerDisplayName(c.type));
        EXPECT_TRUE(rig.Reader().FlashImage(*controller) == samples::SampleImage(file, c));
        EXPECT_EQ(rig.Reader().ControllerVersion(*controller), c.version);
    }
}

std::string SampleName(const ::testing::TestParamInfo<SampleFirmwareFile>& info) {
    std::string name = info.param.name;
    name = name.substr(0, name.find(".ulvo"));
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleOnItsReader, ::testing::ValuesIn(samples::SampleFirmwareFiles()),
                         SampleName);

}  // namespace

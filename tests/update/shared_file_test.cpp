// A firmware file read once for many readers (zv-update): every reader's module takes the
// records of the one read, the same as its own read would give, without a copy of the images;
// an image the driver converts is converted once for all of them, to what the module's own
// converter makes of it. The updates themselves run end to end through zv-update (test_cli).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/firmware_file_key.h"
#include "library/reader/rlx_reader_module.h"
#include "sample_firmware.h"
#include "update/image_convert.h"
#include "update/shared_firmware_file.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;

std::string Records(const FirmwareUpdateData& d) {
    std::string out =
        "type " + std::to_string(d.criteria.readerType) + " ports " + std::to_string(d.criteria.portTypes);
    for (const auto& [type, record] : d.controllerRecords) {
        out += "; " + std::to_string(type) + " " + record->firmwareVersion + " size " +
               std::to_string(record->dataSize) + " crc " + std::to_string(ImageCrc(record->Image()));
        for (const auto& [no, image] : record->PartitionImages())
            out += " p" + std::to_string(no) + " crc " + std::to_string(ImageCrc(image));
    }
    out += "; sequence";
    for (const ControllerType t : d.updateSequence) out += " " + std::to_string(t);
    return out;
}

Conversion ConversionOf(samples::ImageForm form) {
    switch (form) {
        case samples::ImageForm::S2:
            return Conversion::S2;
        case samples::ImageForm::S3:
            return Conversion::S3;
        case samples::ImageForm::IntelHex:
            return Conversion::IntelHex;
        default:
            return Conversion::None;
    }
}

TEST(SharedFirmwareFile, EveryModuleTakesTheRecordsOfTheOneReadWithTheImagesShared) {
    ::unsetenv(kFirmwareFileKeySetting);  // the samples carry the program's own key
    TempDir dir;
    for (const auto& sample : samples::SampleFirmwareFiles()) {
        SCOPED_TRACE(sample.name);
        const std::string path = dir.File(sample.name);
        ASSERT_EQ(samples::WriteSampleFirmwareFile(sample, path), 0);

        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule own(&nobody);
        ASSERT_EQ(own.ReadFirmwareFile(path.c_str()), 0);
        const std::string expected = Records(own.FirmwareData());
        const int documentVersion = own.FileParser()->fileHeader.documentVersion;

        ZVDM_FwUpdModule reading(&nobody);
        ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), 0);
        const auto shared = SharedFirmwareFile::TakeFrom(reading, path);
        EXPECT_TRUE(reading.FirmwareData().controllerRecords.empty());
        // Read once: the modules never open the file again.
        std::filesystem::remove(path);

        std::vector<std::unique_ptr<ZVDM_FwUpdModule>> modules;
        for (int i = 0; i < 3; ++i) {
            modules.push_back(std::make_unique<ZVDM_FwUpdModule>(&nobody));
            modules.back()->UseSharedFile(shared);
            // Twice, as zv-update reads it: the check before the update, then the run.
            for (int read = 0; read < 2; ++read) ASSERT_EQ(modules.back()->ReadFirmwareFile(path.c_str()), 0);
            EXPECT_EQ(Records(modules.back()->FirmwareData()), expected);
            EXPECT_EQ(modules.back()->FileParser()->fileHeader.documentVersion, documentVersion);
        }
        // No module holds an image of its own.
        for (const auto& m : modules) {
            for (const auto& [type, record] : m->FirmwareData().controllerRecords) {
                EXPECT_TRUE(record->data.empty());
                EXPECT_TRUE(record->partitionData.empty());
                EXPECT_EQ(record->sharedData,
                          modules[0]->FirmwareData().controllerRecords.find(type)->second->sharedData);
            }
        }

        // Each image the driver converts: once, from threads side by side, to what the module's own
        // converter makes of its own copy.
        size_t index = 0;
        for (auto& [type, record] : own.FirmwareData().controllerRecords) {
            const auto c = std::find_if(
                sample.controllers.begin(), sample.controllers.end(),
                [&wanted = type](const samples::SampleController& s) { return s.type == wanted; });
            const Conversion conversion =
                c == sample.controllers.end() ? Conversion::None : ConversionOf(c->form);
            if (conversion != Conversion::None) {
                std::vector<std::shared_ptr<const std::vector<uint8_t>>> images(4);
                std::vector<int32_t> sizes(4);
                std::vector<std::thread> threads;
                for (size_t t = 0; t < images.size(); ++t)
                    threads.emplace_back(
                        [&, t] { EXPECT_EQ(shared->Converted(index, conversion, images[t], sizes[t]), 0); });
                for (auto& t : threads) t.join();
                const int converted = conversion == Conversion::S2         ? ConvertS2Records(*record)
                                      : conversion == Conversion::IntelHex ? ConvertIntelHex(*record)
                                                                           : ConvertS3Records(*record);
                ASSERT_EQ(converted, 0);
                for (size_t t = 0; t < images.size(); ++t) {
                    ASSERT_NE(images[t], nullptr);
                    EXPECT_EQ(images[t], images[0]);  // made once
                    EXPECT_EQ(sizes[t], record->dataSize);
                    EXPECT_EQ(
                        std::vector<uint8_t>(images[t]->begin(), images[t]->begin() + sizes[t]),
                        std::vector<uint8_t>(record->data.begin(), record->data.begin() + record->dataSize));
                }
            }
            ++index;
        }
    }
}

// Each conversion of a record is one of its own: a record asked for as S2, S3 and Intel HEX gets
// what the module's own converter makes of its text in each form (the image of its form, and the
// converter's refusal of the others), each made once, and a banked S3 conversion is the S3 one.
TEST(SharedFirmwareFile, EachConversionOfARecordIsItsOwn) {
    ::unsetenv(kFirmwareFileKeySetting);
    TempDir dir;
    const Conversion conversions[] = {Conversion::S2, Conversion::S3, Conversion::IntelHex};
    for (const auto& sample : samples::SampleFirmwareFiles()) {
        const std::string path = dir.File(sample.name);
        ASSERT_EQ(samples::WriteSampleFirmwareFile(sample, path), 0);
        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule own(&nobody);
        ASSERT_EQ(own.ReadFirmwareFile(path.c_str()), 0);
        ZVDM_FwUpdModule reading(&nobody);
        ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), 0);
        const auto shared = SharedFirmwareFile::TakeFrom(reading, path);
        size_t index = 0;
        for (const auto& [type, record] : own.FirmwareData().controllerRecords) {
            const auto c = std::find_if(
                sample.controllers.begin(), sample.controllers.end(),
                [&wanted = type](const samples::SampleController& s) { return s.type == wanted; });
            const Conversion form = c == sample.controllers.end() ? Conversion::None : ConversionOf(c->form);
            if (form == Conversion::None) {
                ++index;
                continue;
            }
            // The record's own form first: a shared file that kept one result per record would
            // hand it out for every other form after it.
            std::vector<Conversion> order = {form};
            for (const Conversion other : conversions)
                if (other != form) order.push_back(other);
            for (const Conversion conversion : order) {
                SCOPED_TRACE(std::string(sample.name) + " record " + std::to_string(type) + " as " +
                             std::to_string(static_cast<int>(conversion)));
                FirmwareControllerRecord copy = *record;
                const int expected = conversion == Conversion::S2   ? ConvertS2Records(copy)
                                     : conversion == Conversion::S3 ? ConvertS3Records(copy)
                                                                    : ConvertIntelHex(copy);
                EXPECT_EQ(expected == 0, conversion == form);
                for (int ask = 0; ask < 2; ++ask) {
                    std::shared_ptr<const std::vector<uint8_t>> image;
                    int32_t size = -1;
                    ASSERT_EQ(shared->Converted(index, conversion, image, size), expected);
                    if (expected != 0) {
                        EXPECT_EQ(image, nullptr);
                        continue;
                    }
                    ASSERT_NE(image, nullptr);
                    ASSERT_EQ(size, copy.dataSize);
                    EXPECT_EQ(std::vector<uint8_t>(image->begin(), image->begin() + size),
                              std::vector<uint8_t>(copy.data.begin(), copy.data.begin() + copy.dataSize));
                    std::shared_ptr<const std::vector<uint8_t>> again;
                    int32_t againSize = 0;
                    const Conversion same = conversion == Conversion::S3 ? Conversion::S3Banked : conversion;
                    ASSERT_EQ(shared->Converted(index, same, again, againSize), 0);
                    EXPECT_EQ(again, image) << "made once";
                }
            }
            ++index;
        }
    }
}

// A text that does not convert is refused with the converter's code, for every reader alike.
TEST(SharedFirmwareFile, AConversionThatFailsFailsForEveryReader) {
    ::unsetenv(kFirmwareFileKeySetting);
    TempDir dir;
    const std::string path = WriteFirmwareFile(dir, "f.ulvo.fw.xml", true, 84);  // binary images
    ZVDM_RLXReaderModule nobody;
    ZVDM_FwUpdModule reading(&nobody);
    ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), 0);
    const auto shared = SharedFirmwareFile::TakeFrom(reading, path);
    for (int i = 0; i < 2; ++i) {
        std::shared_ptr<const std::vector<uint8_t>> image;
        int32_t size = 0;
        EXPECT_EQ(shared->Converted(0, Conversion::S3, image, size), UPD_ERR_FILE_CORRUPTION);
        EXPECT_EQ(image, nullptr);
    }
}

}  // namespace

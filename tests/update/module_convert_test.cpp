// The update module's image converters work on the records of the file it loaded: the chosen
// record's text becomes its image, the others stay as they were, and a corrupt text is refused
// with its text kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/common/record_text.h"
#include "update/fwupd_module.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;
using namespace record_text;
using Bytes = std::vector<uint8_t>;

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Records of 16 data bytes from address 0 in the S-record format of the given address width.
std::string SRecordText(char type, int addressBytes, const Bytes& image) {
    std::string text = SRecordLine('0', 2, 0, AsBytes("image"));
    for (size_t i = 0; i < image.size(); i += 16) {
        text += SRecordLine(type, addressBytes, static_cast<uint32_t>(0x1000 + i),
                            std::span(image).subspan(i, std::min<size_t>(16, image.size() - i)));
    }
    return text + SRecordLine(type == '3' ? '7' : '8', addressBytes, 0, {});
}

// Intel HEX as firmware files carry it: an extended linear address, then the data records.
std::string IntelHexText(const Bytes& image) {
    std::string text = HexExtendedLinear(0x0800);
    for (size_t i = 0; i < image.size(); i += 16) {
        text += HexData(static_cast<uint16_t>(i),
                        std::span(image).subspan(i, std::min<size_t>(16, image.size() - i)));
    }
    return text + HexEnd();
}

// The first `image.size()` bytes hold the image and dataSize says so.
void ExpectImage(const FirmwareControllerRecord& r, const Bytes& image) {
    ASSERT_EQ(r.dataSize, static_cast<int32_t>(image.size()));
    ASSERT_GE(r.data.size(), image.size());
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + r.dataSize), image);
}

FirmwareControllerRecord& RecordOf(ZVDM_FwUpdModule& m, ControllerType type, uint32_t bank = 0) {
    for (auto [it, end] = m.controllerMap().equal_range(type); it != end; ++it) {
        if (it->second->bankNumber == bank) return *it->second;
    }
    static FirmwareControllerRecord none;
    ADD_FAILURE() << "no record " << type << "/" << bank;
    return none;
}

TEST(ModuleConvert, TheLoadedFilesRecordsBecomeImagesAndACorruptTextIsKept) {
    unsetenv(kFirmwareFileKeySetting);
    const Bytes acc1 = Image(100, 1), acc2 = Image(70, 2), rfc = Image(64, 3), bl = Image(40, 4);
    std::string corrupt = SRecordText('3', 4, Image(32, 5));
    corrupt[corrupt.find("\nS3") + 12] ^= 0x01;  // a digit of the first data record: its checksum fails
    const std::string accText1 = SRecordText('3', 4, acc1);

    TempDir dir;
    const std::string path =
        WriteFirmwareFile(dir, "images.ulvo.fw.xml", true, 84, [&](FirmwareUpdateData& d) {
            d.ClearControllerMap();
            for (uint32_t bank : {1u, 2u}) {
                auto r = Record(CONTROLLER_ACC, AsBytes(SRecordText('3', 4, bank == 1 ? acc1 : acc2)));
                r->hasBankNumber = 1;
                r->bankNumber = bank;
                d.AddRecord(std::move(r));
            }
            d.AddRecord(Record(CONTROLLER_RFC, AsBytes(IntelHexText(rfc))));
            d.AddRecord(Record(CONTROLLER_BL, AsBytes(SRecordText('2', 3, bl))));
            d.AddRecord(Record(CONTROLLER_FPGA, AsBytes(corrupt)));
        });
    ZVDM_FwUpdModule module(nullptr);
    ASSERT_EQ(module.ReadFirmwareFile(path.c_str()), 0);

    // By bank: only that bank's record changes.
    EXPECT_EQ(module.ConvertS3Records(CONTROLLER_ACC, true, 2), 0);
    ExpectImage(RecordOf(module, CONTROLLER_ACC, 2), acc2);
    EXPECT_EQ(RecordOf(module, CONTROLLER_ACC, 1).data, AsBytes(accText1));
    // Without a bank: the first record of the type.
    EXPECT_EQ(module.ConvertS3Records(CONTROLLER_ACC, false, 0), 0);
    ExpectImage(RecordOf(module, CONTROLLER_ACC, 1), acc1);

    EXPECT_EQ(module.ConvertIntelHex(CONTROLLER_RFC), 0);
    ExpectImage(RecordOf(module, CONTROLLER_RFC), rfc);
    EXPECT_EQ(module.ConvertS2Records(CONTROLLER_BL, false, 0), 0);
    ExpectImage(RecordOf(module, CONTROLLER_BL), bl);

    EXPECT_EQ(module.ConvertS3Records(CONTROLLER_FPGA, false, 0), UPD_ERR_FILE_CORRUPTION);
    EXPECT_EQ(RecordOf(module, CONTROLLER_FPGA).data, AsBytes(corrupt));
    EXPECT_EQ(RecordOf(module, CONTROLLER_FPGA).dataSize, static_cast<int32_t>(corrupt.size()));
    // A controller the file does not have, and a bank it does not have.
    EXPECT_EQ(module.ConvertIntelHex(CONTROLLER_KB), UPD_ERR_FILE_CORRUPTION);
    EXPECT_EQ(module.ConvertS3Records(CONTROLLER_ACC, true, 3), UPD_ERR_FILE_CORRUPTION);
}

}  // namespace

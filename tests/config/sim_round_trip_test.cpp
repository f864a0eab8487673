// Configuration and profile files with a connected reader: the simulated reader over TCP
// loopback is read, saved, changed, loaded back and written again, and its configuration
// memory must come out as the file (or the profile's masked bits) says.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/reader_config_file.h"
#include "library/reader/reader_profile_file.h"
#include "library/reader/rlx_reader_module.h"
#include "simulator/reader_service.h"
#include "tests/common/temp_dir.h"
#include "text_replace.h"

namespace {

constexpr unsigned kType = 84;  // 64 EEPROM and 64 RAM blocks of 16 bytes
constexpr int kBlocks = 64;
constexpr int kBlockSize = 16;
constexpr int kDataSize = kBlockSize - 2;

class ConfigWithReader : public ::testing::Test {
  protected:
    void SetUp() override {
        zv::sim::ServiceOptions options;
        options.reader.type = kType;
        options.reader.versions[zv::sim::Controller::Rfc] = zv::sim::Version{3, 1, 4};
        options.tcpPort = 0;
        std::string error;
        service = zv::sim::ReaderService::Start(options, &error);
        ASSERT_TRUE(service) << error;
        Fill(true, 0x10);
        Fill(false, 0x80);
        original[0] = Sim().ConfigBank(true);
        original[1] = Sim().ConfigBank(false);
        ASSERT_EQ(module.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
        ASSERT_NE(module.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
        ASSERT_EQ(module.GetReaderType(), kType);
        ASSERT_EQ(module.GetCfgBlockSize(), kBlockSize);
    }
    void TearDown() override {
        if (module.GetPortType() != ZVDM_PORT_NONE) module.ClosePort();
    }

    zv::sim::SimulatedReader& Sim() { return service->Reader(); }
    // The reader's configuration memory, a pattern per location (no command runs meanwhile).
    void Fill(bool eeprom, uint8_t seed) {
        auto& bank = Sim().ConfigBank(eeprom);
        for (size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(seed + i * 5);
    }
    // Reads (0x80) or writes (0x81) every block of a location; false on the first failure.
    bool Transfer(uint8_t command, bool eeprom) {
        const char* address = command == 0x80 ? "03 10 01 02 01 00 00" : "03 10 01 03 01 00 00";
        for (int b = 0; b < kBlocks; ++b) {
            if (module.SetUInt8(address, static_cast<uint8_t>((eeprom ? 0x80 : 0x00) | b)) < 0) return false;
            if (module.SendCommand(command) != 0) return false;
        }
        return true;
    }
    bool ReadAll() { return Transfer(0x80, true) && Transfer(0x80, false); }
    // EEPROM first: the reader copies an EEPROM write into its RAM as well.
    bool WriteAll() { return Transfer(0x81, true) && Transfer(0x81, false); }
    std::vector<uint8_t>& Host(int bank) { return *module.Bank(bank); }

    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule module;
    std::vector<uint8_t> original[2];  // EEPROM, RAM as the test set them
    TempDir dir;
};

TEST_F(ConfigWithReader, ConfigurationFileRestoresTheReader) {
    ASSERT_TRUE(ReadAll());
    ReaderConfigDocument saved;
    saved.readerInfo = &module.GetReaderInfo();
    saved.programName = L"round trip";
    const std::string path = dir.File("reader.xml");
    ASSERT_EQ(saved.Save(&module, path.c_str()), 0);
    const std::string text = TempDir::Read(path);
    const std::string port = std::to_string(service->TcpPort());
    const std::vector<std::string> pieces = {
        "<reader-type>84</reader-type>",
        "<host-address>127.0.0.1</host-address>",
        "<port-number>" + port + "</port-number>",
        "<communication-mode>TCP</communication-mode>",
        "<controller type=\"RFC\">\n<firmware-version>3.1.4</firmware-version>",
        "<data-array name=\"Reader RAM-Parameter\" blocks=\"64\" size=\"16\">"};
    for (const std::string& piece : pieces)
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text.substr(0, 2000);

    // Change the reader and what the host holds of it.
    Fill(true, 0x33);
    Fill(false, 0x44);
    ASSERT_TRUE(ReadAll());
    ASSERT_NE(Sim().ConfigBank(true), original[0]);

    ReaderConfigDocument loaded;
    ASSERT_EQ(loaded.Load(&module, path.c_str()), 0);
    EXPECT_EQ(loaded.communicationMode, L"TCP");
    EXPECT_EQ(loaded.portNumber, XmlWiden(port));
    for (int bank : {3, 4}) {
        for (int b = 0; b < kBlocks; ++b) {
            for (int j = 0; j < kDataSize; ++j)
                ASSERT_EQ(Host(bank)[b * kBlockSize + j], original[bank - 3][b * kDataSize + j])
                    << "bank " << bank << " block " << b << " byte " << j;
            // Every block loaded is marked for the next transfer.
            ASSERT_EQ(Host(bank)[b * kBlockSize + kBlockSize - 1], 3);
        }
    }
    ASSERT_TRUE(WriteAll());
    EXPECT_EQ(Sim().ConfigBank(true), original[0]);
    EXPECT_EQ(Sim().ConfigBank(false), original[1]);
}

TEST_F(ConfigWithReader, TheReadersEntryThroughTheConnection) {
    ASSERT_TRUE(ReadAll());
    const std::string path = dir.File("reader.xml");
    ASSERT_EQ(LoadOrSaveConfiguration(module, false, path.c_str()), 0);
    EXPECT_EQ(module.GetLastError(), 0);
    // The reader's own entry has no reader information to write.
    EXPECT_EQ(TempDir::Read(path).find("<reader-info>"), std::string::npos);
    std::fill(Host(3).begin(), Host(3).end(), 0);
    ASSERT_EQ(LoadOrSaveConfiguration(module, true, path.c_str()), 0);
    EXPECT_EQ(module.GetLastError(), 0);
    EXPECT_EQ(module.GetReaderType(), kType);
    EXPECT_EQ(Host(3)[0], original[0][0]);
    // The connection is still the reader's: the loaded banks go back to it.
    ASSERT_TRUE(WriteAll());
    EXPECT_EQ(Sim().ConfigBank(true), original[0]);
}

TEST_F(ConfigWithReader, ProfileChangesOnlyTheMaskedBits) {
    ASSERT_TRUE(ReadAll());
    // Mask: block 2 bytes 0 and 1 whole, block 5 byte 3 low half, block 63 byte 13 whole.
    std::vector<uint8_t>& mask = Host(30);
    std::fill(mask.begin(), mask.end(), 0);
    mask[2 * kBlockSize + 0] = 0xFF;
    mask[2 * kBlockSize + 1] = 0xFF;
    mask[5 * kBlockSize + 3] = 0x0F;
    mask[63 * kBlockSize + 13] = 0xFF;
    const std::vector<uint8_t> savedMask = mask;

    ReaderProfileDocument profile;
    profile.hasRfcFirmware = 1;
    profile.firmwareVersions[2] = (3u << 16) + (1u << 8) + 4u;
    const std::string path = dir.File("profile.xml");
    ASSERT_EQ(LoadOrSaveProfileFile(module, profile, false, path.c_str()), 0);

    Fill(true, 0x5C);
    ASSERT_TRUE(ReadAll());
    const std::vector<uint8_t> changed = Sim().ConfigBank(true);
    std::fill(mask.begin(), mask.end(), 0xAA);

    ReaderProfileDocument loaded;
    ASSERT_EQ(LoadOrSaveProfileFile(module, loaded, true, path.c_str()), 0);
    EXPECT_EQ(loaded.firmwareVersions, profile.firmwareVersions);
    EXPECT_TRUE(std::equal(savedMask.begin(), savedMask.begin() + kBlocks * kBlockSize, mask.begin()));
    // Every block is written back; the reader then holds the profile's bits under the mask
    // and its own everywhere else.
    for (int b = 0; b < kBlocks; ++b) Host(3)[b * kBlockSize + kBlockSize - 1] = 3;
    ASSERT_TRUE(Transfer(0x81, true));
    const std::vector<uint8_t>& now = Sim().ConfigBank(true);
    for (int b = 0; b < kBlocks; ++b) {
        for (int j = 0; j < kDataSize; ++j) {
            const uint8_t k = savedMask[b * kBlockSize + j];
            const size_t at = static_cast<size_t>(b * kDataSize + j);
            ASSERT_EQ(now[at], static_cast<uint8_t>((original[0][at] & k) | (changed[at] & ~k)))
                << "block " << b << " byte " << j;
        }
    }
}

TEST_F(ConfigWithReader, ProfileOfAnotherTypeLeavesTheReaderAlone) {
    ASSERT_TRUE(ReadAll());
    const std::string path = dir.File("profile.xml");
    ReaderProfileDocument profile;
    std::fill(Host(30).begin(), Host(30).end(), 0xFF);
    ASSERT_EQ(profile.Save(&module, path.c_str()), 0);
    const std::string other =
        dir.Write("other.xml", Replace(TempDir::Read(path), "<reader-type>84", "<reader-type>86"));
    const std::vector<uint8_t> before = Host(3);
    EXPECT_EQ(profile.Load(&module, other.c_str()), ZVDM_ERR_WRONG_READER_TYPE);
    EXPECT_EQ(Host(3), before);
    // The profile's result is the document's; the reader's last result is its own.
    EXPECT_EQ(module.GetLastError(), 0);
}

}  // namespace

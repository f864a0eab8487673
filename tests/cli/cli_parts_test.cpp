// The pieces of zv-update under its runs: reader addresses and list files, the key's sources, and
// when a reader counts as up to date.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/reader_key.h"
#include "cli/reader_address.h"
#include "cli/results.h"
#include "library/reader/reader_info.h"
#include "tests/common/temp_dir.h"
#include "update/update_plan.h"

namespace {

using namespace zv::cli;

TEST(ReaderAddresses, KindsPortsAndRefusals) {
    struct Case {
        std::string text;
        bool ok;
        ReaderAddress::Kind kind;
        std::string host;
        int port;
        std::string device;
        int bus;
        uint32_t usb;
    };
    const Case cases[] = {
        {"tcp:192.168.10.20", true, ReaderAddress::Kind::Tcp, "192.168.10.20", 10001, "", 255, 0},
        {"tcp:reader-7.hall:4001", true, ReaderAddress::Kind::Tcp, "reader-7.hall", 4001, "", 255, 0},
        {"tcp:[::1]:10002", true, ReaderAddress::Kind::Tcp, "::1", 10002, "", 255, 0},
        {"tcp:::1", true, ReaderAddress::Kind::Tcp, "::1", 10001, "", 255, 0},
        {"serial:/dev/ttyUSB0", true, ReaderAddress::Kind::Serial, "", 10001, "/dev/ttyUSB0", 255, 0},
        {"serial:/dev/ttyUSB0@3", true, ReaderAddress::Kind::Serial, "", 10001, "/dev/ttyUSB0", 3, 0},
        {"serial:33@0", true, ReaderAddress::Kind::Serial, "", 10001, "33", 0, 0},
        {"usb:1A2B", true, ReaderAddress::Kind::Usb, "", 10001, "", 255, 0x1A2B},
        {"usb:0x00ff", true, ReaderAddress::Kind::Usb, "", 10001, "", 255, 0xFF},
        {"usb:", true, ReaderAddress::Kind::Usb, "", 10001, "", 255, 0},
        {"tcp:", false, {}, "", 0, "", 0, 0},
        {"tcp:host:0", false, {}, "", 0, "", 0, 0},
        {"tcp:host:65536", false, {}, "", 0, "", 0, 0},
        {"tcp:host:12ab", false, {}, "", 0, "", 0, 0},
        {"tcp:bad host", false, {}, "", 0, "", 0, 0},
        {"serial:", false, {}, "", 0, "", 0, 0},
        {"serial:/dev/ttyS0@256", false, {}, "", 0, "", 0, 0},
        {"usb:0", false, {}, "", 0, "", 0, 0},
        {"usb:xyz", false, {}, "", 0, "", 0, 0},
        {"usb:123456789", false, {}, "", 0, "", 0, 0},
        {"ftp:host", false, {}, "", 0, "", 0, 0},
        {"192.168.10.20", false, {}, "", 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto address = ParseReaderAddress(c.text, &error);
        ASSERT_EQ(c.ok, address.has_value()) << c.text << ": " << error;
        if (!address) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(c.text, address->text);  // a reader is named as it was given
        EXPECT_EQ(c.kind, address->kind) << c.text;
        EXPECT_EQ(c.host, address->host) << c.text;
        if (c.kind == ReaderAddress::Kind::Tcp) {
            EXPECT_EQ(c.port, address->tcpPort) << c.text;
        }
        EXPECT_EQ(c.device, address->device) << c.text;
        if (c.kind == ReaderAddress::Kind::Serial) {
            EXPECT_EQ(c.bus, address->busAddress) << c.text;
        }
        EXPECT_EQ(c.usb, address->usbId) << c.text;
    }
}

TEST(ReaderAddresses, ListFileLinesCommentsAndTheLineOfAnError) {
    std::vector<ReaderAddress> addresses;
    std::string error;
    EXPECT_TRUE(
        ParseReaderList("# hall 3\n\n  tcp:10.0.0.1  # door\r\ntcp:10.0.0.2:4001\nserial:/dev/ttyUSB0@2",
                        "hall.txt", addresses, &error))
        << error;
    ASSERT_EQ(3u, addresses.size());
    EXPECT_EQ("tcp:10.0.0.1", addresses[0].text);
    EXPECT_EQ(4001, addresses[1].tcpPort);
    EXPECT_EQ(2, addresses[2].busAddress);
    addresses.clear();
    EXPECT_FALSE(ParseReaderList("tcp:10.0.0.1\n# fine\ntcp:10.0.0.2:x\n", "hall.txt", addresses, &error));
    EXPECT_EQ(0u, error.find("hall.txt:3: ")) << error;
}

class KeySources : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("ZV_AUTHENTICATION_KEY"); }
    void TearDown() override { unsetenv("ZV_AUTHENTICATION_KEY"); }
    std::string KeyFile(const std::string& text, mode_t mode) {
        const std::string path = dir_.Write("key", text);
        chmod(path.c_str(), mode);
        return path;
    }
    TempDir dir_;
};

TEST_F(KeySources, APrivateFileTheEnvironmentOrNone) {
    ReaderKey key;
    std::string error;
    EXPECT_EQ(0, ReadReaderKey("", key, &error));
    EXPECT_FALSE(key.given);

    const std::string aes128(32, 'a'), aes256(64, '7');
    EXPECT_EQ(0, ReadReaderKey(KeyFile("  " + aes128 + "\n", 0600), key, &error)) << error;
    EXPECT_TRUE(key.given);
    EXPECT_EQ(std::string(32, 'A'), key.hex);
    EXPECT_EQ(0, key.type);
    EXPECT_EQ(0, ReadReaderKey(KeyFile(std::string(48, '1'), 0400), key, &error)) << error;
    EXPECT_EQ(1, key.type);

    setenv("ZV_AUTHENTICATION_KEY", aes256.c_str(), 1);
    EXPECT_EQ(0, ReadReaderKey("", key, &error));
    EXPECT_EQ(2, key.type);
    EXPECT_EQ(aes256, key.hex);
    setenv("ZV_AUTHENTICATION_KEY", "1234", 1);
    EXPECT_EQ(-1, ReadReaderKey("", key, &error));
    EXPECT_FALSE(key.given);
    EXPECT_EQ(std::string::npos, error.find("1234")) << error;
}

TEST_F(KeySources, FilesOthersCanReadOrThatHoldNoKeyAreRefused) {
    struct Case {
        std::string content;
        mode_t mode;
        const char* says;
    };
    const std::string key(64, 'C');
    const Case cases[] = {
        {key, 0644, "chmod 600"},          {key, 0640, "chmod 600"},
        {key, 0602, "chmod 600"},          {key.substr(0, 63), 0600, "holds no key"},
        {key + "Z", 0600, "holds no key"}, {std::string(70000, '0'), 0600, "holds no key"},
    };
    for (const Case& c : cases) {
        ReaderKey read;
        std::string error;
        EXPECT_EQ(-1, ReadReaderKey(KeyFile(c.content, c.mode), read, &error)) << c.says;
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
        EXPECT_EQ(std::string::npos, error.find(key)) << error;
        EXPECT_FALSE(read.given);
    }
    std::string error;
    ReaderKey read;
    const std::string link = dir_.File("link");
    std::filesystem::create_symlink(KeyFile(key, 0600), link);
    EXPECT_EQ(-1, ReadReaderKey(link, read, &error));
    EXPECT_NE(std::string::npos, error.find("symbolic link")) << error;
    EXPECT_EQ(-1, ReadReaderKey(dir_.Path(), read, &error));
    EXPECT_EQ(-1, ReadReaderKey(dir_.File("missing"), read, &error));
}

// A reader is up to date when it tells every running version and each is the file's.
TEST(UpToDate, EveryVersionToldAndTheSame) {
    const auto update = [](std::string from, std::string to, bool possible = true) {
        PlannedUpdate u;
        u.from = std::move(from);
        u.to = std::move(to);
        u.possible = possible;
        return u;
    };
    EXPECT_TRUE(RunsVersion(update("1.9.0", "01.09.00")));
    EXPECT_TRUE(RunsVersion(update("2.1", "2.1.0")));  // a bootloader tells two numbers
    EXPECT_FALSE(RunsVersion(update("2.1", "2.1.1")));  // the field it does not tell may differ
    EXPECT_FALSE(RunsVersion(update("1.8.3", "1.9.0")));
    EXPECT_FALSE(RunsVersion(update("2.0.0", "1.9.0")));  // a newer one is not the file's either
    EXPECT_FALSE(RunsVersion(update("", "1.3.0")));       // not told: a type-84 bootloader
    EXPECT_FALSE(RunsVersion(update("1.9.0", "new")));

    UpdatePlan plan;
    EXPECT_FALSE(PlanIsDone(plan));  // nothing to install is no update done
    plan.updates = {update("1.9.0", "1.9.0")};
    EXPECT_TRUE(PlanIsDone(plan));
    plan.updates.push_back(update("", "1.3.0"));
    EXPECT_FALSE(PlanIsDone(plan));
    plan.updates.back() = update("1.9.0", "1.9.0", false);
    EXPECT_FALSE(PlanIsDone(plan));
}

// A reader tells the version of its active ACC bank only: a file of ACC banks is never judged
// installed from it, though each bank carries the version the reader runs.
TEST(UpToDate, AnAccBankIsNeverJudgedByTheActiveBanksVersion) {
    ReaderInfo info;
    info.SetModeValid(0x00, true);
    info.AccInfo = {1, 9, 0, 0, 0, 0, 0};
    info.SetModeValid(0x01, true);
    const auto acc = [](int bank) {
        auto r = std::make_unique<FirmwareControllerRecord>();
        r->controllerType = CONTROLLER_ACC;
        r->firmwareVersion = "1.9.0";
        if (bank > 0) {
            r->hasBankNumber = 1;
            r->bankNumber = static_cast<uint32_t>(bank);
        }
        return r;
    };
    FirmwareUpdateData whole;
    whole.AddRecord(acc(0));
    EXPECT_TRUE(PlanIsDone(PlanUpdates(whole, info)));
    FirmwareUpdateData banks;
    banks.AddRecord(acc(1));
    banks.AddRecord(acc(2));
    const UpdatePlan plan = PlanUpdates(banks, info);
    ASSERT_EQ(2u, plan.updates.size()) << plan.text;
    EXPECT_EQ("", plan.updates[0].from);
    EXPECT_FALSE(PlanIsDone(plan));
}

TEST(ExitStatuses, WorstOutcomeWinsAndAnInterruptAboveAll) {
    const auto with = [](std::vector<Status> statuses) {
        std::vector<ReaderResult> results;
        for (Status s : statuses) {
            results.emplace_back();
            results.back().status = s;
        }
        return results;
    };
    EXPECT_EQ(0, ExitStatus(with({Status::Updated, Status::UpToDate}), false));
    EXPECT_EQ(0, ExitStatus(with({Status::Ready, Status::Read}), false));
    EXPECT_EQ(3, ExitStatus(with({Status::Updated, Status::Refused}), false));
    EXPECT_EQ(1, ExitStatus(with({Status::Refused, Status::Failed}), false));
    EXPECT_EQ(130, ExitStatus(with({Status::Updated, Status::Cancelled}), true));
}

}  // namespace

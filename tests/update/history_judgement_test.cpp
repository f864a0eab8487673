// The judgement by this host's history, apart from any reader: which plans it marks up to date,
// and every reason it leaves one as it was.
#include "update/history_judgement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/reader/reader_info.h"
#include "tests/common/temp_dir.h"
#include "update/install_history.h"
#include "update/update_plan.h"

namespace {

constexpr uint32_t kDevice = 0x84000001;
constexpr uint32_t kBlCrc = 0xB001;
constexpr const char* kAddress = "tcp:10.0.0.7:10001";  // where the rows below were written

PlannedUpdate Update(ControllerType type, const char* kind, const char* from, const char* to) {
    PlannedUpdate u;
    u.type = type;
    u.kind = kind;
    u.from = from;
    u.to = to;
    return u;
}

InstallRecord Installed(uint32_t device, ControllerType type, const char* outcome, uint32_t crc,
                        unsigned readerType = 84) {
    InstallRecord r;
    r.deviceId = device;
    r.readerType = readerType;
    r.address = kAddress;
    r.controllerType = type;
    r.controller = type == CONTROLLER_BL ? "BL" : "ACC";
    r.to = "1.9.0";
    r.outcome = outcome;
    r.imageCrc = crc;
    return r;
}

InstallRecord At(InstallRecord r, const char* address) {
    r.address = address;
    return r;
}

TEST(HistoryJudgement, AnUntoldControllerIsUpToDateOnlyWhereTheHistoryAndTheToldVersionsSaySo) {
    // A type-84 file: the ACC (told) and, not told, the bootloader (or an accessory), whose image
    // has the CRC kBlCrc.
    const auto file = [](ControllerType untold) {
        auto data = std::make_unique<FirmwareUpdateData>();
        for (const auto& [type, crc] : {std::pair<ControllerType, uint32_t>{CONTROLLER_ACC, 0xA001u},
                                        std::pair<ControllerType, uint32_t>{untold, kBlCrc}}) {
            auto record = std::make_unique<FirmwareControllerRecord>();
            record->controllerType = type;
            record->checksum = crc;
            record->dataLength = 8;
            data->AddRecord(std::move(record));
        }
        return data;
    };
    struct Case {
        const char* what;
        std::vector<InstallRecord> history;  // in the order written
        const char* accRuns;                 // the ACC's told version
        uint32_t device;                     // the reader's; 0: it tells none
        ControllerType untold;               // the untold update's controller
        bool judged;
    };
    const Case cases[] = {
        {"the file's image the last one installed",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         true},
        {"an up-to-date row after it changes nothing",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc),
          Installed(kDevice, CONTROLLER_BL, "up-to-date", 1)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         true},
        {"the told ACC runs another version",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc)},
         "1.8.3",
         kDevice,
         CONTROLLER_BL,
         false},
        {"another image installed last",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc),
          Installed(kDevice, CONTROLLER_BL, "updated", 0xB002)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"the last write left it not whole",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc),
          Installed(kDevice, CONTROLLER_BL, "erased", kBlCrc)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"the last write began and never ended (a kill)",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc),
          Installed(kDevice, CONTROLLER_BL, "started", kBlCrc)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"the file's image installed on a reader of another type with the device id",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc, 100)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        // Another reader that tells the same device id, or this one moved: the row may not be
        // the last word on what this reader holds.
        {"the file's image installed on the reader at another address",
         {At(Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc), "tcp:10.0.0.8:10001")},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"another address's install after this one's",
         {Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc),
          At(Installed(kDevice, CONTROLLER_BL, "updated", kBlCrc), "serial:/dev/ttyS0@0")},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"another device's history",
         {Installed(kDevice + 1, CONTROLLER_BL, "updated", kBlCrc)},
         "1.9.0",
         kDevice,
         CONTROLLER_BL,
         false},
        {"a reader that tells no device id",
         {Installed(0, CONTROLLER_BL, "updated", kBlCrc)},
         "1.9.0",
         0,
         CONTROLLER_BL,
         false},
        {"no history at all", {}, "1.9.0", kDevice, CONTROLLER_BL, false},
        // An accessory on the bus may be swapped under the same reader.
        {"an accessory",
         {Installed(kDevice, CONTROLLER_GPC, "updated", kBlCrc)},
         "1.9.0",
         kDevice,
         CONTROLLER_GPC,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("history.sqlite");
        std::string error;
        for (const InstallRecord& row : c.history)
            ASSERT_EQ(0, InstallHistory(path).Add({row}, &error)) << error;
        ReaderInfo info;
        if (c.device != 0) {
            info.SetModeValid(0x80, true);
            info.DeviceInfo = {static_cast<uint8_t>(c.device >> 24), static_cast<uint8_t>(c.device >> 16),
                               static_cast<uint8_t>(c.device >> 8), static_cast<uint8_t>(c.device)};
        }
        UpdatePlan plan;
        plan.updates = {Update(CONTROLLER_ACC, "ACC", c.accRuns, "1.9.0"), Update(c.untold, "BL", "", "1.3")};
        info.SetModeValid(0x00, true);
        info.RfcInfo[4] = 84;  // the reader type
        EXPECT_EQ("", JudgeByHistory(plan, *file(c.untold), info, {path, true}, kAddress));
        EXPECT_EQ(c.judged, plan.updates[1].byHistory);
        EXPECT_FALSE(plan.updates[0].byHistory);  // told: judged by its version, never the history
        EXPECT_EQ(c.judged, PlanIsDone(plan));
    }

    // A history that cannot be read is a warning, and every untold controller is written.
    TempDir dir;
    // Its folder is a plain file.
    const std::string unreadable = dir.Write("plain", "") + "/history.sqlite";
    ReaderInfo info;
    info.SetModeValid(0x80, true);
    info.DeviceInfo = {0x84, 0, 0, 1};
    UpdatePlan plan;
    plan.updates = {Update(CONTROLLER_ACC, "ACC", "1.9.0", "1.9.0"), Update(CONTROLLER_BL, "BL", "", "1.3")};
    const std::string warning =
        JudgeByHistory(plan, *file(CONTROLLER_BL), info, {unreadable, true}, kAddress);
    EXPECT_NE(std::string::npos, warning.find("cannot be read")) << warning;
    EXPECT_NE(std::string::npos, warning.find("are written")) << warning;
    EXPECT_FALSE(plan.updates[1].byHistory);
    EXPECT_FALSE(PlanIsDone(plan));
}

// A file that carries only the bootloader has no told version to stand guard: the reader must
// tell what it told at the end of the install the verdict rests on (rows of the earlier version
// kept none, so they judge nothing). A history that is not every writer's judges nothing and says
// so.
TEST(HistoryJudgement, ABootloaderAloneNeedsTheReaderAsItWasAtTheInstall) {
    auto data = std::make_unique<FirmwareUpdateData>();
    auto record = std::make_unique<FirmwareControllerRecord>();
    record->controllerType = CONTROLLER_BL;
    record->checksum = kBlCrc;
    record->dataLength = 8;
    data->AddRecord(std::move(record));
    ReaderInfo info;
    info.SetModeValid(0x00, true);
    info.RfcInfo = {};
    info.RfcInfo[0] = 2;
    info.RfcInfo[1] = 1;
    info.RfcInfo[4] = 84;
    info.SetModeValid(0x01, true);
    info.AccInfo = {};
    info.AccInfo[0] = 1;
    info.AccInfo[1] = 9;
    info.SetModeValid(0x80, true);
    info.DeviceInfo = {0x84, 0, 0, 1};
    const std::string now = ToldVersions(info);
    ASSERT_NE(std::string::npos, now.find("ACC=1.9.0")) << now;
    struct Case {
        const char* what;
        std::string versionsAtInstall;
        bool shared;
        bool judged;
    };
    const Case cases[] = {
        {"the reader tells what it told then", now, true, true},
        {"its ACC changed since", "RFC=2.1.0 ACC=1.8.3", true, false},
        {"a row of the earlier version, which kept none", "", true, false},
        {"the same history, a user's own", now, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("history.sqlite");
        InstallRecord row = Installed(0x84000001, CONTROLLER_BL, "updated", kBlCrc);
        row.readerVersions = c.versionsAtInstall;
        std::string error;
        ASSERT_EQ(0, InstallHistory(path).Add({row}, &error)) << error;
        UpdatePlan plan;
        plan.updates = {Update(CONTROLLER_BL, "BL", "", "1.3")};
        const std::string warning = JudgeByHistory(plan, *data, info, {path, c.shared}, kAddress);
        EXPECT_EQ(c.judged, plan.updates[0].byHistory);
        EXPECT_EQ(!c.shared, warning.find("every writer") != std::string::npos) << warning;
    }
}

// A type-45 file of one RF controller bank: the reader tells the version of its active bank
// only, so the bank is judged by the history, and its row cannot know what the reader tells of
// its RF controller once the bank is written ("RFC=?"). The bank is up to date after its install
// where the reader's other controllers tell what they told then; what it tells of the RF
// controller does not count against it.
TEST(HistoryJudgement, ABankedRfControllerIsUpToDateAfterItsInstall) {
    constexpr uint32_t kBankCrc = 0x760B;
    auto data = std::make_unique<FirmwareUpdateData>();
    auto record = std::make_unique<FirmwareControllerRecord>();
    record->controllerType = CONTROLLER_RFC;
    record->hasBankNumber = true;
    record->bankNumber = 1;
    record->checksum = kBankCrc;
    record->dataLength = 8;
    data->AddRecord(std::move(record));
    const auto reader = [](uint8_t rfcMajor, uint8_t blMinor) {
        ReaderInfo info;
        info.SetModeValid(0x00, true);
        info.RfcInfo = {};
        info.RfcInfo[0] = rfcMajor;
        info.RfcInfo[1] = 6;
        info.RfcInfo[4] = 45;
        info.SetModeValid(0x05, true);
        info.RfcBootloaderInfo = {};
        info.RfcBootloaderInfo[0] = 1;
        info.RfcBootloaderInfo[1] = blMinor;
        info.SetModeValid(0x80, true);
        info.DeviceInfo = {0x45, 0, 0, 1};
        return info;
    };
    ASSERT_EQ("RFC=2.6.0 BL=1.2", ToldVersions(reader(2, 2)));
    struct Case {
        const char* what;
        ReaderInfo info;
        uint32_t crc;
        bool judged;
    };
    const Case cases[] = {
        {"the bank's image installed last", reader(2, 2), kBankCrc, true},
        {"its RF controller tells another version", reader(3, 2), kBankCrc, true},
        {"another image installed last", reader(2, 2), 0x1234, false},
        {"its bootloader changed since", reader(2, 3), kBankCrc, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("history.sqlite");
        InstallRecord row = Installed(0x45000001, CONTROLLER_RFC, "updated", c.crc, 45);
        row.controller = "RFC";
        row.readerVersions = "RFC=? BL=1.2";  // as the run's end keeps it
        std::string error;
        ASSERT_EQ(0, InstallHistory(path).Add({row}, &error)) << error;
        UpdatePlan plan = PlanUpdates(*data, c.info);
        ASSERT_EQ(1u, plan.updates.size());
        ASSERT_EQ("", plan.updates[0].from);
        EXPECT_EQ("", JudgeByHistory(plan, *data, c.info, {path, true}, kAddress));
        EXPECT_EQ(c.judged, plan.updates[0].byHistory);
    }
}

}  // namespace

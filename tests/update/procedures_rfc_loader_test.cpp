// The RF-controller procedures that go through the reader's flash loader (reader types 43,
// 45/46/91/..., 50-52, 54/77, 62/63, 64) against the simulated reader: the image in the
// flash and the new version after the reboot on each port kind, the activate frames, bank
// items, packet limits, repeated tries, the CPU reset and the button wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "loader_procedure_helpers.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

constexpr const char* kPressToStart =
    "Please press the\n\nPower-On Button shortly\n\nto start the update process.";
constexpr const char* kPressToFinish =
    "Please press the\n\nPower-On Button shortly\n\nto finish the update process.";
// The reader must be reachable again within the 30 s of the reconnection after the loader
// start: at this scale that is over a second of real time.
constexpr double kLoaderScale = 0.04;
constexpr double kButtonReaderScale = kHalfTimeoutScale;
// The USB re-enumeration of types 50-52, 62 and 63 counts 20 tries a second apart: a slower
// clock keeps that window, in which the reader must come back, at a second of real time.
constexpr double kCountedWaitScale = 0.05;

zv::sim::ReaderOptions RfcReader(uint16_t type, std::optional<uint32_t> buttonAt = std::nullopt) {
    zv::sim::ReaderOptions o = LoaderReader(type, TARGET_RFC);
    o.transfer[TARGET_RFC].buttonPressedAtQuery = buttonAt;
    return o;
}

int CountOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

// The RFC version the reader reports once it is up again.
Bytes ReportedRfcVersion(ProcedureRig& rig) {
    const auto info = InfoOnceUp(rig);
    return info ? Bytes{info->RfcInfo[0], info->RfcInfo[1], info->RfcInfo[2]} : Bytes{};
}

struct SuccessRow {
    const char* name;
    uint16_t type;
    TransportKind port;
    UpdateProcedure procedure;
    Bytes activate;  // the activate frame's body
    size_t packet;   // data bytes of the first upload packet
    bool numbered;   // packet numbers in the parameter bytes
    std::optional<uint32_t> buttonAt = std::nullopt;
    double scale = kLoaderScale;
};

TEST(RfcLoaderProcedures, EachMemberUpdatesTheReaderOnItsPorts) {
    const Bytes plain{TARGET_RFC, FUNCTION_ACTIVATE, 0, 0, 0};
    for (const SuccessRow& row : {
             SuccessRow{"43 tcp",
                        43,
                        TransportKind::Tcp,
                        UpdateRfcType43,
                        {TARGET_RFC, FUNCTION_ACTIVATE, 0},
                        528,
                        false},
             SuccessRow{"43 usb",
                        43,
                        TransportKind::Usb,
                        UpdateRfcType43,
                        {TARGET_RFC, FUNCTION_ACTIVATE, 0},
                        528,
                        false},
             SuccessRow{"45 serial", 45, TransportKind::Serial, UpdateRfcBanks, plain, 4000, true},
             SuccessRow{"45 usb", 45, TransportKind::Usb, UpdateRfcBanks, plain, 4000, true},
             // Reader assembly 1: the revision frame, 01 03 RR AA.
             SuccessRow{"351 tcp",
                        351,
                        TransportKind::Tcp,
                        UpdateRfcBanks,
                        {TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x00, 0x01},
                        4000,
                        true},
             SuccessRow{"54 tcp", 54, TransportKind::Tcp, UpdateRfcType54, plain, 4000, false},
             SuccessRow{"50 serial", 50, TransportKind::Serial, UpdateRfcType50, plain, 256, true},
             SuccessRow{"50 usb", 50, TransportKind::Usb, UpdateRfcType50, plain, 4000, true, std::nullopt,
                        kCountedWaitScale},
             SuccessRow{"62 usb", 62, TransportKind::Usb, UpdateRfcType62, plain, 256, true, std::nullopt,
                        kCountedWaitScale},
             SuccessRow{"62 serial", 62, TransportKind::Serial, UpdateRfcType62, plain, 256, true, 1},
         }) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig(row.scale);
        zv::os::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, RfcReader(row.type, row.buttonAt)));
        const auto image = MakeTestImage(9000, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);

        EXPECT_EQ(RunProcedure(row.procedure, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(ReportedRfcVersion(rig), (Bytes{kNew.major, kNew.minor, kNew.patch}));
        EXPECT_TRUE(Has(rig.Progress(), "Firmware Update of RFC from V2.5.0 to V2.1.0\n"));
        EXPECT_TRUE(Has(rig.Progress(), "1. Step: Start the Flash Loader in the Reader...OK\n"));
        EXPECT_TRUE(Has(rig.Progress(), "5. Step: Reset Bootloader...OK\n"));
        EXPECT_TRUE(rig.Progress().ends_with("Ready\n"));

        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        EXPECT_EQ(activates[0].data, row.activate);
        const auto uploads = FramesOf(rig, FUNCTION_UPLOAD);
        ASSERT_FALSE(uploads.empty());
        EXPECT_EQ(uploads[0].data.size() - 5, row.packet);
        const auto numbers = UploadNumbers(rig);
        for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], row.numbered ? i + 1 : 0u);
        // The button of types 62 and 63 is asked for on a serial port only.
        EXPECT_EQ(CountOf(rig, 0x74) > 0, row.buttonAt.has_value());
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

// Reader type 77 with RFC firmware 2.9 takes its revision from fresh reader information:
// hardware type bit 3 clear gives revision 1, and with it the revision frame, which is the one
// that reader's loader takes.
TEST(RfcLoaderProcedures, Type77WithFirmware29SendsTheRevisionItReadsAnew) {
    ProcedureRig rig(kLoaderScale);
    zv::sim::ReaderOptions options = RfcReader(77);
    options.versions[Controller::Rfc] = zv::sim::Version{2, 9, 1};
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options));
    const auto image = MakeTestImage(5000, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);
    ASSERT_EQ(rig.reader.GetReaderType(), 77u);
    ASSERT_EQ(rig.module.ReaderInformation().RfcInfo[13], 0);

    RunProcedure(UpdateRfcType54, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_EQ(rig.module.ReaderInformation().RfcInfo[13], 1);
    const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
    ASSERT_EQ(activates.size(), 1u);
    EXPECT_EQ(activates[0].data, (Bytes{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x01, 0x00}));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
}

// Records of the RF controller are told apart by their bank numbers, and only when the driver
// hands over a bank: otherwise one record's image would be installed for another's.
TEST(RfcLoaderProcedures, ABankItemTakesTheRecordOfItsBankOrNone) {
    constexpr int kNone = -1;  // a record without a bank number
    struct Row {
        const char* what;
        std::vector<int> banks;  // one record each, in file order
        bool byBank;             // what the driver hands over
        int currentBank;
        int installed;  // index of the record whose image lands; kNone: refused (-425)
    };
    const Row rows[] = {
        {"bank 2 of banks 1 and 2", {1, 2}, true, 2, 1},
        {"a bank no record names", {1, 2}, true, 3, kNone},
        {"one record without a bank", {kNone}, false, 0, 0},
        {"one record of bank 2", {2}, true, 2, 0},
        {"two records without banks", {kNone, kNone}, false, 0, kNone},
        {"a bank and a record without one", {kNone, 0}, true, 0, kNone},
        {"one bank named twice", {2, 2}, true, 2, kNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kLoaderScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(45)));
        std::vector<Bytes> images;
        for (size_t i = 0; i < row.banks.size(); ++i) {
            images.push_back(MakeTestImage(3000, kNew, static_cast<uint32_t>(i + 1)));
            auto& record = rig.AddRecord(CONTROLLER_RFC, images.back(), "2." + std::to_string(i + 1) + ".0");
            record.hasBankNumber = row.banks[i] != kNone ? 1 : 0;
            record.bankNumber = row.banks[i] != kNone ? static_cast<uint32_t>(row.banks[i]) : 0;
        }
        rig.module.SetCurrentBank(row.byBank, row.currentBank);

        RunProcedure(UpdateRfcBanks, rig.module);
        if (row.installed == kNone) {
            EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_MULTIPLE_BANKS);
            EXPECT_EQ(rig.Progress(), "Multiple firmware banks not supported\n");
            EXPECT_TRUE(rig.Reader().CommandLog().empty());
            continue;
        }
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        const std::string version = "V2." + std::to_string(row.installed + 1) + ".0\n";
        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        if (row.byBank) {
            EXPECT_TRUE(rig.Progress().starts_with("Firmware Update of RFC (Bank " +
                                                   std::to_string(row.currentBank) + ") to " + version));
            EXPECT_EQ(activates[0].data, (Bytes{TARGET_RFC, FUNCTION_ACTIVATE}));
        } else {
            EXPECT_TRUE(Has(rig.Progress(), " to " + version)) << rig.Progress();
        }
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), images[static_cast<size_t>(row.installed)]);
    }
}

TEST(RfcLoaderProcedures, PacketLengthsAboveTheMembersLimitAreRefused) {
    struct Row {
        uint16_t type;
        TransportKind port;
        UpdateProcedure procedure;
        uint16_t offered;
        int error;
        int logged;  // the packet length the log names; 0: none
    };
    for (const Row& row : {
             Row{43, TransportKind::Tcp, UpdateRfcType43, 529, UPD_ERR_ACTIVATION, 0},
             Row{43, TransportKind::Serial, UpdateRfcType43, 528, 0, 528},
             Row{62, TransportKind::Usb, UpdateRfcType62, 257, UPD_ERR_ACTIVATION, 0},
             Row{50, TransportKind::Serial, UpdateRfcType50, 4000, 0, 256},
             Row{45, TransportKind::Tcp, UpdateRfcBanks, 4001, UPD_ERR_ACTIVATION, 0},
         }) {
        SCOPED_TRACE(testing::Message() << row.type << " offers " << row.offered);
        ProcedureRig rig(kLoaderScale);
        auto options = RfcReader(row.type);
        options.transfer[TARGET_RFC].packetLength = row.offered;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, options));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.error) << rig.Progress();
        if (row.error != 0) {
            EXPECT_TRUE(
                Has(rig.Progress(), "Packet length (" + std::to_string(row.offered) + ") is oversized\n"));
            EXPECT_TRUE(FramesOf(rig, FUNCTION_DELETE).empty());
        } else {
            EXPECT_TRUE(
                Has(rig.Log(), "Packet length responded from reader is: " + std::to_string(row.logged)));
        }
    }
}

TEST(RfcLoaderProcedures, FourFailedTriesGiveUpWithoutAReset) {
    ProcedureRig rig(kLoaderScale);
    zv::os::MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(45)));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(3000, kNew));
    rig.AddFault("0x0F/rfc/upload:status:0x81@1x0");

    RunProcedure(UpdateRfcBanks, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
    EXPECT_TRUE(rig.module.Failed());
    ExpectGaveUpAfterFourTries(rig, boxes);
}

// Type 50 sends a packet up to three times while no answer comes; the third failure ends
// the try, the next try from the activate succeeds.
TEST(RfcLoaderProcedures, Type50SendsAPacketThreeTimesBeforeTheTryFails) {
    ProcedureRig rig(kLoaderScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, RfcReader(50)));
    const auto image = MakeTestImage(600, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.AddFault("0x0F/rfc/upload:noanswer@1x3");

    RunProcedure(UpdateRfcType50, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    const std::string log = rig.Log();
    for (int n : {1, 2, 3}) EXPECT_TRUE(Has(log, "failed " + std::to_string(n) + ". time (error code = "));
    EXPECT_TRUE(Has(rig.Progress(), "Update will be repeated for 2. time\n"));
    EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE).size(), 2u);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
}

// The delete went out before the upload: a cancel during it waits until the image is written
// whole, the loader reset and the reader back; a cancel before the delete sends nothing more.
TEST(RfcLoaderProcedures, ACancelAfterTheDeleteWaitsForTheWholeImage) {
    struct Row {
        const char* what;
        const char* onText;  // the cancel comes with this text, or with the first packet's tick
        int code;
    };
    for (const Row& row : {Row{"before the delete", "3. Step: Delete Flash...", UPD_ERR_CANCELED},
                           Row{"during the upload", nullptr, 0}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kLoaderScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(45)));
        const auto before = rig.Reader().FlashImage(Controller::Rfc);
        const auto image = MakeTestImage(9000, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        rig.progress.onCall = [&](const std::string& text, int packet) {
            if (row.onText != nullptr ? text == row.onText : packet == 1) rig.module.RequestCancel();
        };
        RunProcedure(UpdateRfcBanks, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        if (row.code != 0) {
            EXPECT_TRUE(FramesOf(rig, FUNCTION_DELETE).empty());
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
            continue;
        }
        EXPECT_EQ(FramesOf(rig, FUNCTION_RESET).size(), 1u);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_TRUE(Has(rig.Progress(),
                        "The update was cancelled while the RF controller was being updated: it "
                        "was finished first"))
            << rig.Progress();
    }
}

// A failure once the image's frames began leaves the RF controller neither old nor new, and the
// log says so; once the reader took the reset after the whole image, a reader that does not
// come back has its image, and the log does not call its flash incomplete.
TEST(RfcLoaderProcedures, OnlyAFailureBeforeTheResetCallsTheFlashIncomplete) {
    struct Row {
        const char* fault;
        int result;
        bool incomplete;
    };
    for (const Row& row : {Row{"0x0F/rfc/upload#2:status:0x17@1x0", UPD_ERR_UPLOAD, true},
                           Row{"0x0F/rfc/reset:gone", UPD_ERR_RECONNECT, false}}) {
        SCOPED_TRACE(row.fault);
        ProcedureRig rig(kLoaderScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(45)));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(10000, kNew));  // three packets
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.result) << rig.Log();
        EXPECT_EQ(
            Has(rig.Log(), "Update of RFC failed: its flash may be incomplete, please run the update again"),
            row.incomplete)
            << rig.Log();
    }
}

// ---- reader type 64: CPU reset, the button, the reboot with its window

TEST(RfcType64, UpdatesOnEveryPortWithTheButtonPressedBeforeTheLoaderStarts) {
    for (TransportKind port : {TransportKind::Tcp, TransportKind::Usb, TransportKind::Serial}) {
        SCOPED_TRACE(static_cast<int>(port));
        ProcedureRig rig(kButtonReaderScale);
        zv::os::MessageBoxRecorder boxes;
        // The input query of the CPU-reset check is the first; the button is pressed at the
        // third, the first pass of the wait.
        ASSERT_NO_FATAL_FAILURE(rig.Start(port, RfcReader(64, 3)));
        const auto image = MakeTestImage(9000, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);

        RunProcedure(UpdateRfcType64, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(ReportedRfcVersion(rig), (Bytes{kNew.major, kNew.minor, kNew.patch}));
        EXPECT_TRUE(Has(rig.Progress(),
                        "Waiting for end of internal Update...OK\n"
                        "Waiting for reboot of Reader...reconnected successful\n"));
        EXPECT_EQ(
            boxes.InfoWindows(),
            (std::vector<std::string>{std::string("+") + kPressToStart, std::string("-") + kPressToStart,
                                      std::string("+") + kPressToFinish, std::string("-") + kPressToFinish}));
        // Early button: the input queries come before the loader starts.
        const auto order = rig.Reader().CommandSequence();
        const auto loader = std::find(order.begin(), order.end(), 0x55);
        ASSERT_NE(loader, order.end());
        EXPECT_EQ(std::count(order.begin(), loader, 0x74), 3);
        EXPECT_EQ(std::count(loader, order.end(), 0x74), 0);
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

// When the button is pressed: after the upload only with RFC firmware above 0.11.0, a
// bootloader of 2.4 or later and a flash of at least 1024 KB.
TEST(RfcType64, TheReaderInformationDecidesWhenTheButtonIsPressed) {
    struct Row {
        const char* name;
        uint8_t rfc[3];
        uint8_t bl[2];
        uint32_t flashKb;
        bool modeValid;
        bool late;
    };
    for (const Row& row : {
             Row{"0.11.0", {0, 11, 0}, {2, 4}, 1024, true, false},
             Row{"0.11.1", {0, 11, 1}, {2, 4}, 1024, true, true},
             Row{"bootloader 2.3", {0, 11, 1}, {2, 3}, 1024, true, false},
             Row{"1023 KB", {0, 11, 1}, {2, 4}, 1023, true, false},
             Row{"no mode 0x12", {1, 0, 0}, {3, 0}, 4096, false, false},
         }) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig(kButtonReaderScale);
        zv::os::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, RfcReader(64, 1)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
        ReaderInfo info = rig.module.ReaderInformation();
        std::copy(row.rfc, row.rfc + 3, info.RfcInfo.begin());
        std::copy(row.bl, row.bl + 2, info.RfcBootloaderInfo.begin());
        for (int i = 0; i < 4; ++i)
            info.RfcCpuInfo[4 + i] = static_cast<uint8_t>(row.flashKb >> (24 - 8 * i));
        info.SetModeValid(0x12, row.modeValid);
        rig.module.TakeReaderInfo(info);

        RunProcedure(UpdateRfcType64, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        const auto order = rig.Reader().CommandSequence();
        const auto loader = std::find(order.begin(), order.end(), 0x55);
        ASSERT_NE(loader, order.end());
        // The CPU-reset check asks once before the loader; the button wait asks before it or
        // after the upload.
        EXPECT_EQ(std::count(order.begin(), loader, 0x74), row.late ? 1 : 2);
        EXPECT_EQ(std::count(loader, order.end(), 0x74), row.late ? 1 : 0);
        // The button was down at once: no window for it.
        EXPECT_EQ(boxes.InfoWindows().size(), 2u);
    }
}

// A button never pressed: before the loader starts (early) nothing is started; after the
// upload (late) no reset is sent. Either way the port's "Timeout" is as it was.
TEST(RfcType64, AButtonNeverPressedEndsWith419) {
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "early");
        ProcedureRig rig(kButtonReaderScale);
        zv::os::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(64)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
        if (late) {
            ReaderInfo info = rig.module.ReaderInformation();
            info.RfcInfo[0] = 1;
            info.RfcBootloaderInfo = {2, 4};
            info.RfcCpuInfo[6] = 0x04;  // 1024 KB
            info.SetModeValid(0x12, true);
            rig.module.TakeReaderInfo(info);
        }

        RunProcedure(UpdateRfcType64, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
        EXPECT_TRUE(rig.module.Failed());
        // Late, the loader runs on with the image in its flash, which only its reset confirms.
        EXPECT_TRUE(rig.Progress().ends_with(std::string("Press Button by User failed after 30s elapsed.\n") +
                                             (late ? std::string(kLoaderRunsNotWhole) + "\n" : "")))
            << rig.Progress();
        EXPECT_EQ(CountOf(rig, 0x55), late ? 1 : 0);
        EXPECT_TRUE(FramesOf(rig, FUNCTION_RESET).empty());
        EXPECT_GE(CountOf(rig, 0x74), 3);  // the wait went on asking
        EXPECT_EQ(boxes.InfoWindows(), (std::vector<std::string>{std::string("+") + kPressToStart,
                                                                 std::string("-") + kPressToStart}));
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// The input query failing (here with the reader's status 0x84) ends the procedure with the
// query's code and its text.
TEST(RfcType62, AFailedInputQueryEndsWithItsCode) {
    ProcedureRig rig(kButtonReaderScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, RfcReader(62, 1)));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
    rig.AddFault("0x74:status:0x84@2");
    RunProcedure(UpdateRfcType62, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0x84);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_EQ(CountOf(rig, 0x55), 0);
}

TEST(RfcType64, AReaderThatAsksForACpuResetGetsOneFirst) {
    ProcedureRig rig(kButtonReaderScale);
    zv::os::MessageBoxRecorder boxes;
    auto options = RfcReader(64, 1);
    options.transfer[TARGET_RFC].cpuResetNeeded = true;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
    const auto image = MakeTestImage(2000, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);

    RunProcedure(UpdateRfcType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_TRUE(
        rig.Progress().starts_with("Firmware Update of RFC from V2.5.0 to V2.1.0\n"
                                   "Waiting for CPU Reset...OK\n"
                                   "1. Step: Start the Flash Loader in the Reader...OK\n"));
    const auto order = rig.Reader().CommandSequence();
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ((Bytes{order[0], order[1], order[2]}), (Bytes{0x74, 0x63, 0x65}));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
}

// A CPU reset whose answer does not come (the reader is gone): its wait begins at once, not after
// the port's time-out, and ends by its own deadline of 20 s after its first second.
TEST(RfcType64, ALostCpuResetGoesToItsWaitAtOnce) {
    ProcedureRig rig(kButtonReaderScale);
    auto options = RfcReader(64, 1);
    options.transfer[TARGET_RFC].cpuResetNeeded = true;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
    // A port time-out as a reader's announcement sets it: the reset's own wait must not take it.
    constexpr int kPortTimeoutMs = 14000;
    ASSERT_EQ(rig.reader.WritePortSetting("Timeout", kPortTimeoutMs), 0);
    rig.AddFault("0x63:never");
    int64_t waitAt = 0;
    rig.progress.onCall = [&](const std::string& text, int) {
        if (text == "Waiting for CPU Reset...") waitAt = zv::os::NowMs();
    };
    const int64_t start = zv::os::NowMs();
    RunProcedure(UpdateRfcType64, rig.module);
    const int64_t end = zv::os::NowMs();
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RESET) << rig.Progress();
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for CPU Reset...failed after 20s elapsed.\n")) << rig.Progress();
    ASSERT_GT(waitAt, 0);
    // The reset's answer is given a probe's window (3 s), not the port's 14 s.
    EXPECT_LE(waitAt - start, ZVRLX_GetProbeWindowMs() + 2000);
    // The wait: its first second, its 20 s, at most a poll more.
    EXPECT_LE(end - waitAt, 1000 + 20000 + 3000);
}

// The upload runs with half the reader's maximum time-out; the delete step with all of it.
TEST(RfcType64, TheUploadRunsWithHalfTheMaximumTimeout) {
    ProcedureRig rig(kButtonReaderScale);
    auto options = RfcReader(64, 1);
    options.transfer[TARGET_RFC].maxTimeoutMs = 65001;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(9000, kNew));
    std::vector<int> seen;
    rig.progress.onCall = [&](const std::string& text, int packet) {
        if (text == "3. Step: Delete Flash..." || packet == 1) seen.push_back(rig.PortTimeout());
    };
    RunProcedure(UpdateRfcType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_EQ(seen, (std::vector<int>{65001, 32500}));
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

// An activate without an answer is a failed try; on TCP the connection is made anew before
// the next. The fourth ends with -410 and no give-up message.
TEST(RfcType64, UnansweredActivatesReconnectAndEndWith410) {
    ProcedureRig rig(kButtonReaderScale);
    zv::os::MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(64, 1)));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(2000, kNew));
    rig.AddFault("0x0F/rfc/activate:noanswer@1x0");

    RunProcedure(UpdateRfcType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
    const std::string progress = rig.Progress();
    for (int n : {2, 3, 4})
        EXPECT_TRUE(Has(progress, "Update will be repeated for " + std::to_string(n) +
                                      ". time\nWaiting for reconnection to Reader...OK\n"));
    EXPECT_FALSE(Has(progress, "Update process must be cancelled."));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE).size(), 4u);
}

}  // namespace

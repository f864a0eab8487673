// The bootloader procedures against the simulated reader: the new bootloader in the flash
// and its version reported after the reboot on each port kind, the activate frames, packet
// sizes and numbers, a bootloader already running, and the repeated tries of type 64.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "loader_procedure_helpers.h"
#include "platform/os/message_box.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

constexpr double kType64Scale = kHalfTimeoutScale;
// Type 84 gives a TCP reader 20 s to come back: a slower clock keeps that at a second of
// real time.
constexpr double kType84Scale = 0.05;

zv::sim::ReaderOptions BlReader(uint16_t type, std::optional<uint16_t> packetLength = std::nullopt) {
    return LoaderReader(type, TARGET_BL, packetLength);
}

// The bootloader version (mode 0x05) the reader reports once it is up again.
Bytes ReportedBlVersion(ProcedureRig& rig) {
    const auto info = InfoOnceUp(rig);
    return info ? Bytes{info->RfcBootloaderInfo[0], info->RfcBootloaderInfo[1]} : Bytes{};
}

struct Row {
    const char* name;
    uint16_t type;
    TransportKind port;
    UpdateProcedure procedure;
    std::optional<uint16_t> offered;  // packet length of the activate answer
    Bytes activate;                   // the activate frame's body
    size_t packet;                    // data bytes of the first upload packet
    bool numbered;
    double scale = kProcedureTimeScale;
};

TEST(BootloaderProcedures, EachMemberInstallsTheBootloaderOnItsPorts) {
    const Bytes plain{TARGET_BL, FUNCTION_ACTIVATE, 0, 0, 0};
    for (const Row& row : {
             Row{"84 tcp", 84, TransportKind::Tcp, UpdateBlType84, std::nullopt, plain, 256, false,
                 kType84Scale},
             Row{"84 serial", 84, TransportKind::Serial, UpdateBlType84, std::nullopt, plain, 256, false},
             Row{"89 usb", 89, TransportKind::Usb, UpdateBlType89, std::nullopt, plain, 256, true},
             Row{"89 tcp", 89, TransportKind::Tcp, UpdateBlType89, std::nullopt, plain, 256, true},
             // A serial port takes at most 1024 bytes a packet; USB what the reader offers.
             Row{"43 serial", 43, TransportKind::Serial, UpdateBlType43, 4000, plain, 1024, false},
             Row{"43 usb", 43, TransportKind::Usb, UpdateBlType43, 4000, plain, 4000, false},
             Row{"45 tcp", 45, TransportKind::Tcp, UpdateBlType45, std::nullopt, plain, 4000, false},
             // Reader assembly 1: the revision frame.
             Row{"351 usb", 351, TransportKind::Usb, UpdateBlType45, std::nullopt,
                 Bytes{TARGET_BL, FUNCTION_ACTIVATE, 0x01, 0x03, 0x00, 0x01}, 4000, false},
             Row{"64 tcp", 64, TransportKind::Tcp, UpdateBlType64, std::nullopt, plain, 4000, true,
                 kType64Scale},
             Row{"64 usb", 64, TransportKind::Usb, UpdateBlType64, std::nullopt, plain, 4000, true,
                 kType64Scale},
         }) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig(row.scale);
        zv::os::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, BlReader(row.type, row.offered)));
        const auto image = MakeTestImage(9000, zv::sim::Version{3, 7, 0});
        rig.AddRecord(CONTROLLER_BL, image, "3.7.0");

        EXPECT_EQ(RunProcedure(row.procedure, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
        EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Bootloader), (zv::sim::Version{3, 7, 0}));
        // Type 84 reports no bootloader version in its reader information.
        if (row.type != 84) {
            EXPECT_EQ(ReportedBlVersion(rig), (Bytes{3, 7}));
        }
        const std::string title =
            row.type == 84 ? "Start Bootloader V3.7.0\n" : "Firmware Update of BL from V1.2 to V3.7\n";
        EXPECT_TRUE(rig.Progress().starts_with(title)) << rig.Progress();
        EXPECT_TRUE(
            Has(rig.Progress(),
                "4. Step: Reset Bootloader...OK\nWaiting for reboot of Reader...reconnected successful\n"));
        EXPECT_TRUE(rig.Progress().ends_with("Ready\n"));

        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        EXPECT_EQ(activates[0].data, row.activate);
        const auto uploads = FramesOf(rig, FUNCTION_UPLOAD);
        ASSERT_FALSE(uploads.empty());
        EXPECT_EQ(uploads[0].data.size() - 5, row.packet);
        const auto numbers = UploadNumbers(rig);
        for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], row.numbered ? i + 1 : 0u);
        EXPECT_EQ(boxes.InfoWindows().size(), row.type == 64 ? 2u : 0u);
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// Packet numbers are 16 bits, high byte first, past 255.
TEST(BootloaderProcedures, Type89NumbersItsPacketsBigEndian) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BlReader(89)));
    const auto image = MakeTestImage(300 * 256, kNew);
    rig.AddRecord(CONTROLLER_BL, image);
    RunProcedure(UpdateBlType89, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    const auto uploads = FramesOf(rig, FUNCTION_UPLOAD);
    ASSERT_EQ(uploads.size(), 300u);
    EXPECT_EQ((Bytes{uploads[299].data[2], uploads[299].data[3], uploads[299].data[4]}),
              (Bytes{0x00, 0x01, 0x2C}));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
}

// A type-84 reader that runs its bootloader (its configuration read answered 0x80): nothing is
// sent to it, and the procedure fails, so the run ends neither updated nor up to date.
TEST(BootloaderProcedures, Type84LeavesARunningBootloaderAlone) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BlReader(84)));
    rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew));
    rig.AddFault("0x80:status:0x80@1x0");
    rig.module.SetLastError(0);

    RunProcedure(UpdateBlType84, rig.module);
    EXPECT_EQ(rig.Progress(), "Start Bootloader V2.1.0\nBootloader is running.\n");
    EXPECT_TRUE(rig.TransferFrames().empty());
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_FIRMWARE_REQUIREMENTS);
    EXPECT_TRUE(rig.module.Failed());
}

TEST(BootloaderProcedures, Type43RefusesAPacketLengthAbove32000) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, BlReader(43, 32001)));
    rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew));
    RunProcedure(UpdateBlType43, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
    EXPECT_TRUE(Has(rig.Progress(), "Packet length (32001) is oversized\n"));
    EXPECT_TRUE(FramesOf(rig, FUNCTION_DELETE).empty());
}

// Type 64: a packet whose send gets no answer is sent again at once (the try goes on); a
// packet refused with a status fails the try, and the fourth failed try gives up.
TEST(BootloaderType64, ResendsAPacketAfterALostAnswerAndRepeatsATryAfterAStatus) {
    {
        SCOPED_TRACE("lost answer");
        ProcedureRig rig(kType64Scale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, BlReader(64)));
        const auto image = MakeTestImage(6000, kNew);
        rig.AddRecord(CONTROLLER_BL, image);
        rig.AddFault("0x0F/bl/upload#2:noanswer");
        RunProcedure(UpdateBlType64, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), "Upload Package 2...failed 1. time (error code = "));
        EXPECT_FALSE(Has(rig.Progress(), "Update will be repeated"));
        EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE).size(), 1u);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
    }
    {
        SCOPED_TRACE("status");
        ProcedureRig rig(kType64Scale);
        zv::os::MessageBoxRecorder boxes;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, BlReader(64)));
        rig.AddRecord(CONTROLLER_BL, MakeTestImage(6000, kNew));
        rig.AddFault("0x0F/bl/upload:status:0x18@1x0");
        RunProcedure(UpdateBlType64, rig.module);
        EXPECT_TRUE(Has(rig.Progress(), "failed (status byte = 0x18, bootloader error code = 0)\n"));
        ExpectGaveUpAfterFourTries(rig, boxes);
    }
}

// On TCP a try that lost its answers three times makes the connection anew before the next.
TEST(BootloaderType64, ReconnectsOverTcpBetweenTries) {
    ProcedureRig rig(kType64Scale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BlReader(64)));
    const auto image = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_BL, image);
    rig.AddFault("0x0F/bl/upload:noanswer@1x3");
    RunProcedure(UpdateBlType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_TRUE(Has(rig.Progress(),
                    "Update will be repeated for 2. time\nWaiting for reconnection to Reader...OK\n"
                    "1. Step: Activate File Upload...OK\n"));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
}

// What the log says where a failure may have left the reader without its bootloader.
constexpr const char* kMayBeErased =
    "The bootloader of the Reader may be erased. Please run the update again before the Reader is "
    "switched off: without its bootloader it may not start again.\n";

// The reader carries the delete out and its answer is lost (damaged on the way): the bootloader
// may be erased, so the delete is sent again once the line has settled, and the bootloader
// written. Where every delete loses its answer, or a later step fails once the bootloader may be
// erased, the log says so and what to do before the reader is switched off, and the rerun it asks
// for restores the bootloader. A delete the reader refuses leaves the bootloader as it was.
TEST(BootloaderProcedures, ADeleteWhoseAnswerIsLostIsSentAgain) {
    struct Row {
        const char* name;
        uint16_t type;
        TransportKind port;
        UpdateProcedure procedure;
        const char* fault;
        int code;
        size_t deletes;
        bool told;  // the log says that the bootloader may be erased
        double scale = kProcedureTimeScale;
    };
    constexpr const char* kFirstLost = "0x0F/bl/delete:badcheck";
    for (const Row& row : {
             Row{"45 tcp", 45, TransportKind::Tcp, UpdateBlType45, kFirstLost, 0, 2, false},
             Row{"45 usb", 45, TransportKind::Usb, UpdateBlType45, kFirstLost, 0, 2, false},
             Row{"45 serial", 45, TransportKind::Serial, UpdateBlType45, kFirstLost, 0, 2, false},
             Row{"54 tcp", 54, TransportKind::Tcp, UpdateBlType45, kFirstLost, 0, 2, false},
             Row{"54 usb", 54, TransportKind::Usb, UpdateBlType45, kFirstLost, 0, 2, false},
             Row{"89 tcp", 89, TransportKind::Tcp, UpdateBlType89, kFirstLost, 0, 2, false},
             Row{"89 usb", 89, TransportKind::Usb, UpdateBlType89, kFirstLost, 0, 2, false},
             Row{"84 tcp", 84, TransportKind::Tcp, UpdateBlType84, kFirstLost, 0, 2, false, kType84Scale},
             // The reader never answers a delete readably: two repeats, then the advice.
             Row{"45 tcp, every answer lost", 45, TransportKind::Tcp, UpdateBlType45,
                 "0x0F/bl/delete:badcheck@1x0", UPD_ERR_DELETE_FLASH, 3, true},
             Row{"89 usb, every answer lost", 89, TransportKind::Usb, UpdateBlType89,
                 "0x0F/bl/delete:badcheck@1x0", UPD_ERR_DELETE_FLASH, 3, true},
             // The delete was answered: a failed upload leaves the bootloader incomplete.
             Row{"45 tcp, upload refused", 45, TransportKind::Tcp, UpdateBlType45,
                 "0x0F/bl/upload#2:status:0x84", UPD_ERR_UPLOAD, 1, true},
             // A delete refused for its frame erased nothing; one that failed after it began may have.
             Row{"45 tcp, delete refused", 45, TransportKind::Tcp, UpdateBlType45,
                 "0x0F/bl/delete:status:0x81", UPD_ERR_DELETE_FLASH, 1, false},
             Row{"45 tcp, delete failed after the deed", 45, TransportKind::Tcp, UpdateBlType45,
                 "0x0F/bl/delete:done-status:0x84", UPD_ERR_DELETE_FLASH, 1, true},
         }) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig(row.scale);
        zv::sim::ReaderOptions options = BlReader(row.type);
        const Bytes before = MakeTestImage(3000, zv::sim::Version{1, 2, 0}, 5);
        options.flash[Controller::Bootloader] = before;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, options));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        const Bytes image = MakeTestImage(9000, kNew);
        rig.AddRecord(CONTROLLER_BL, image);
        rig.module.SetImagesPrepared(true);  // the record holds the binary image already

        // Through the driver, which reaches the row's procedure and says what the run's record
        // holds of the bootloader.
        const DispatchRow* dispatch = FindDispatchRow(CONTROLLER_BL, row.type, {});
        ASSERT_NE(dispatch, nullptr);
        EXPECT_EQ(dispatch->Steps(), row.procedure);
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.code) << rig.Progress();
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_EQ(FramesOf(rig, FUNCTION_DELETE).size(), row.deletes);
        EXPECT_EQ(Has(rig.Progress(), kMayBeErased), row.told) << rig.Progress();
        EXPECT_EQ(Has(rig.Log(), std::string(kMayBeErased) + "\r\n"), row.told) << rig.Log();
        if (row.deletes > 1) {
            EXPECT_TRUE(Has(rig.Progress(), "2. Step: Delete Flash...answer lost (error code = -4005 - "))
                << rig.Progress();
        }
        if (row.code == 0) {
            EXPECT_TRUE(Has(rig.Progress(), "), sent again...OK\n3. Step: Upload and flash Data...OK\n"))
                << rig.Progress();
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
            EXPECT_TRUE(Has(rig.Progress(), "Ready\n"));
            continue;
        }
        if (!row.told) {
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), before);
            continue;
        }
        // The reader still runs its firmware: the rerun the log asks for restores the bootloader.
        EXPECT_NE(rig.Reader().FlashImage(Controller::Bootloader), before);
        rig.Reader().ClearFaults();
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), image);
    }
}

}  // namespace

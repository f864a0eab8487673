// The rules of a frame hold on every road a run takes to the reader: reads answered whole in
// every family, the login after every reboot and whenever the reader asks for its key, a
// settling wait cut before its request went out taken for what it is, an answer an earlier run
// still owes never holding up the next one, and a cancel that reaches the run's very first
// query.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loader_procedure_helpers.h"
#include "procedure_fixture.h"
#include "tests/common/real_time.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string Late(int realMs) {
    return ":late:" + std::to_string(ProgramMsFor(realMs));
}

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

// Gives the reader the cancel `afterMs` of real time from now, from another thread.
class CancelLater {
  public:
    CancelLater(ZVDM_FwUpdModule& module, int afterMs)
        : thread_([&module, afterMs] {
              std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
              module.RequestCancel();
          }) {}
    ~CancelLater() { thread_.join(); }
    CancelLater(const CancelLater&) = delete;
    CancelLater& operator=(const CancelLater&) = delete;

  private:
    std::thread thread_;
};

// ---- reads that change nothing ---------------------------------------------------------------

// The FPGA family's configuration read after its reboot answers late that the reader fell back
// to its factory defaults, and a cancel comes meanwhile: the read is answered whole, and the
// note is told, as the flash-loader families tell it.
TEST(RoadRules, TheFpgaFamilysConfigurationReadIsAnsweredWhole) {
    ProcedureRig rig(0.05);
    zv::sim::ReaderOptions options = LoaderReader(44, TARGET_FPGA);
    options.transfer[TARGET_FPGA].flashBusyPolls = 1;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.Reader().SetCommandHandler(0x80, [&rig](zv::sim::CommandContext&) {
        rig.module.RequestCancel();
        return zv::sim::Status(0x10);
    });
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x80" + Late(300)));
    const Bytes image = MakeTestImage(600, kNew);
    rig.AddRecord(CONTROLLER_FPGA, image);
    rig.module.SetImagesPrepared(true);
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Fpga), image);
    EXPECT_TRUE(Has(rig.Progress(), "I M P O R T A N T   N O T E !!")) << rig.Progress();
    EXPECT_TRUE(Has(rig.Log(), "I M P O R T A N T   N O T E !!")) << rig.Log();
    EXPECT_EQ(CommandsOf(rig, 0x63), 0);
}

// ---- the login after a reboot, and when the reader asks ---------------------------------------------

// The barcode engine's reboot on USB: the device is opened again, the reader logged in again,
// and the engine's configuration reset is taken.
TEST(RoadRules, TheBarcodeEnginesUsbReconnectLogsInAgain) {
    ProcedureRig rig(0.2);
    zv::sim::ReaderOptions options;
    options.type = 396;
    options.bootMs = 2000;
    options.transfer[TARGET_BC].maxTimeoutMs = 65535;
    options.transfer[TARGET_BC].flashBusyPolls = 1;
    WithKey(rig, options);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options));
    // The engine's device is the reader's own USB device.
    ReaderInfo info = rig.module.ReaderInformation();
    auto& device = info.DeviceInfo;
    device[0] = kUsbId >> 24;
    device[1] = kUsbId >> 16 & 0xFF;
    device[2] = kUsbId >> 8 & 0xFF;
    device[3] = kUsbId & 0xFF;
    rig.module.TakeReaderInfo(info);
    const Bytes payload = MakeTestImage(450, kNew);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
    EXPECT_EQ(RunProcedure(UpdateBarcodeEngine, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Log();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
    EXPECT_TRUE(Has(rig.Log(), "Barcode engine configuration reset")) << rig.Log();
    EXPECT_FALSE(Has(rig.Log(), "on reset barcode engine configuration")) << rig.Log();
    EXPECT_TRUE(rig.Reader().Authenticated());
}

// A reader with a key, its RF controller through the flash loader: the loader asks for the key
// before its first frame, gets one login, and takes the image.
TEST(RoadRules, AFlashLoaderThatAsksForTheKeyIsLoggedInOnce) {
    struct Row {
        uint16_t type;
        UpdateProcedure procedure;
        TransportKind port;
    };
    for (const Row& row :
         {Row{54, UpdateRfcType54, TransportKind::Tcp}, Row{43, UpdateRfcType43, TransportKind::Usb},
          Row{82, UpdateRfcType82, TransportKind::Usb}}) {
        SCOPED_TRACE(row.type);
        ProcedureRig rig(0.05);
        zv::sim::ReaderOptions options = LoaderReader(row.type, TARGET_RFC, 256);
        WithKey(rig, options);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, options));
        const Bytes image = MakeTestImage(700, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Log();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_FALSE(Has(rig.Log(), "asks for its key")) << rig.Log();
    }
}

// Without a key the run has nothing to log in with: the reader's question is told, as before.
TEST(RoadRules, AReaderThatAsksForAKeyTheRunDoesNotHaveIsTold) {
    ProcedureRig rig(0.05);
    zv::sim::ReaderOptions options = LoaderReader(54, TARGET_RFC, 256);
    WithKey(rig, options);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    FwUpdSettings changed = rig.module.Settings();
    changed.authenticationUsed = 0;
    rig.module.SetSettings(changed);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(700, kNew));
    RunProcedure(UpdateRfcType54, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
    EXPECT_TRUE(Has(rig.Log(), "the Reader asks for its key; please detect it again and log in"))
        << rig.Log();
    EXPECT_EQ(CommandsOf(rig, 0xAE), 0);
}

// The type-84 bootloader's reboot leaves a serial line and a USB device to the login poll: the
// USB device is opened anew (its handle went with the reboot), and on a serial line one try
// is not allowed the run's whole time-out. A reader that boots through the first tries (6 s and
// 12 s of the 20 s deadline) is still reached: a try whose answer was lost is followed by probes
// within the poll's bound until the reader answers, not by one probe window that outlasts the
// deadline and ends the poll at once.
TEST(RoadRules, TheLoginPollAfterARebootReachesTheReaderOnEveryPort) {
    for (const TransportKind port : {TransportKind::Usb, TransportKind::Serial})
        for (const int bootMs : {4000, 6000, 12000}) {
            SCOPED_TRACE(zv::sim::TransportName(port) + (" boot " + std::to_string(bootMs)));
            ProcedureRig rig(0.05);
            zv::sim::ReaderOptions options = LoaderReader(84, TARGET_BL, 256);
            options.bootMs = bootMs;
            WithKey(rig, options);
            ASSERT_NO_FATAL_FAILURE(rig.Start(port, options));
            ASSERT_EQ(rig.reader.WritePortSetting("Timeout", 99999), 0);
            const Bytes bootloader = MakeTestImage(700, kNew, 7);
            rig.AddRecord(CONTROLLER_BL, bootloader);
            RunProcedure(UpdateBlType84, rig.module);
            EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Log();
            EXPECT_FALSE(rig.module.Failed());
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), bootloader);
            EXPECT_TRUE(rig.Reader().Authenticated());
            EXPECT_EQ(rig.PortTimeout(), 99999);
        }
}

// ---- a wait cut before its request went out -------------------------------------------------------

// An answer is owed on the serial line, and the cancel comes while the run waits for it before
// its first frame: the flash loader's start never went out, so nothing is said about a loader
// that may run, and the record is told as not started.
TEST(RoadRules, ACutSettleIsNoFrameThatWentOut) {
    ProcedureRig rig(0.05);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, LoaderReader(82, TARGET_RFC, 256)));
    // An earlier read whose wait a cancel cut: its answer comes two seconds late.
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x66" + Late(2000)));
    {
        const ZVDM_FwUpdModule::RunWaitCheck check(rig.module);
        const CancelLater cancel(rig.module, 200);
        EXPECT_EQ(rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    }
    ASSERT_GT(rig.module.AnswerOwedMs(), 0);
    rig.module.ClearCancel();
    rig.Reader().ClearCommandLog();

    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(700, kNew));
    rig.module.SetImagesPrepared(true);
    {
        const CancelLater cancel(rig.module, 300);
        EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_CANCELED) << rig.Log();
    }
    EXPECT_TRUE(
        Has(rig.Progress(), "s for an answer the Reader still owes to an update that was cancelled..."))
        << rig.Progress();
    EXPECT_FALSE(Has(rig.Log(), "may be running its flash loader")) << rig.Log();
    EXPECT_TRUE(Has(rig.Log(), "Update of RFC not started: the update was cancelled")) << rig.Log();
    EXPECT_EQ(CommandsOf(rig, 0x55), 0);
}

// ---- an answer an earlier run still owes -------------------------------------------------------------

// A packet's answer never comes, and the cancel cuts its wait of a minute: the next run at once
// on the same connection probes the line, which the reader answers at once, and goes on without
// waiting that minute out, on every port.
TEST(RoadRules, AnAnswerThatNeverComesDoesNotHoldTheNextRun) {
    for (const TransportKind port : {TransportKind::Tcp, TransportKind::Usb, TransportKind::Serial}) {
        SCOPED_TRACE(zv::sim::TransportName(port));
        ProcedureRig rig(0.1);  // the reader's time-out of 65 s is 6.5 s of real time
        zv::sim::ReaderOptions options = AccReaderOptions(45);
        options.transfer[TARGET_ACC].packetLength = 1024;
        ASSERT_NO_FATAL_FAILURE(rig.Start(port, options));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/acc/upload#2:noanswer"));
        const Bytes image = MakeTestImage(5000, kNew);
        rig.AddRecord(CONTROLLER_ACC, image);
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.RunCancelledAtPacket(2), UPD_ERR_CANCELED) << rig.Log();
        rig.module.ClearCancel();
        const auto started = Clock::now();
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        // A clean run takes well under a second here; the owed answer's time-out is 6.5 s.
        EXPECT_LT(MsSince(started), 3000);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Acc), image);
        EXPECT_EQ(rig.module.AnswerOwedMs(), 0);
        EXPECT_TRUE(rig.module.LineInStep());
        EXPECT_TRUE(
            Has(rig.Progress(), "s for an answer the Reader still owes to an update that was cancelled..."))
            << rig.Progress();
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

// ---- the run's first query ---------------------------------------------------------------------------

// The reader does not answer the run's first reader-information query, whose time-out is the
// port's longest: a cancel ends the run within about a second, as a cancel, on every port.
TEST(RoadRules, ACancelReachesTheRunsFirstQuery) {
    for (const TransportKind port : {TransportKind::Tcp, TransportKind::Usb, TransportKind::Serial}) {
        SCOPED_TRACE(zv::sim::TransportName(port));
        ProcedureRig rig(0.5);
        ASSERT_NO_FATAL_FAILURE(rig.Start(port, AccReaderOptions(45)));
        ASSERT_EQ(rig.reader.WritePortSetting("Timeout", 99999), 0);
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x66:noanswer"));
        rig.module.SetRunMode(RUN_FILE_CALLBACK | RUN_FLAG_NO_BAUD_SEARCH);
        const auto started = Clock::now();
        int result = 0;
        {
            const CancelLater cancel(rig.module, 300);
            result = rig.module.UpdateFromFile(rig.logs.File("missing.ulvo.fw.xml").c_str());
        }
        EXPECT_EQ(result, UPD_ERR_CANCELED);
        EXPECT_LT(MsSince(started), 1500);
    }
}

}  // namespace

// Waiting for the reader after the ACC reset, on each port kind: found again at the first
// poll, not found (USB under another id, TCP too late), the reboot of a 3.0.0 firmware, the
// authentication repeated after the reconnect, and the flash loader of type 50 asked nothing.
#include "update/procedures/reader_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/time.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "procedure_fixture.h"
#include "tests/common/hung_peer.h"
#include "tests/common/real_time.h"
#include "tests/update/family_steps.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::TransportKind;
using zv::sim::Version;
const std::vector<uint8_t> kKey(32, 0x5C);
constexpr const char* kKeyText = "5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C5C";

TEST(ReaderWait, ASerialReaderThatAnswersAtTheFirstPollIsBackAtOnce) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(
        rig.Start(TransportKind::Serial, AccReaderOptions()));  // boots in 2 s, polled after 5
    const auto image = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_ACC, image);
    rig.module.SetReconnectAfterReset(true);
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(rig.Progress(),
                    "4. Step: Reset ACC...OK\nWaiting for reboot of Reader...reconnected successful\n"
                    "Ready\n"))
        << rig.Progress();
    EXPECT_FALSE(Has(rig.Progress(), "failed after"));
    // The first probe after the reset found the reader.
    const auto log = rig.Reader().CommandLog();
    size_t reset = 0;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].command == 0x0F && log[i].data.size() > 1 && log[i].data[1] == 0x04) reset = i;
    ASSERT_LT(reset + 1, log.size());
    EXPECT_EQ(log[reset + 1].command, 0x52);
    EXPECT_EQ(log[reset + 1].status, 0);
    EXPECT_EQ(rig.ReportedAccVersion(), (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

TEST(ReaderWait, AUsbReaderIsClosedAndOpenedAgain) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, AccReaderOptions()));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    rig.module.SetReconnectAfterReset(true);
    const int before = rig.reader.GetPortHandle();
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...reconnected successful\n"));
    EXPECT_NE(rig.reader.GetPortHandle(), before) << "a new handle from the device opened again";
    EXPECT_EQ(rig.ReportedAccVersion(), (std::vector<uint8_t>{2, 1, 0}));
}

TEST(ReaderWait, AReaderThatIsNotFoundByTheDeadlineFailsTheUpdate) {
    struct Row {
        const char* what;
        TransportKind kind;
        uint32_t bootMs;
        bool otherUsbId;
        int result;
    };
    for (const Row& row : {
             // The device comes back, but under another id: the one saved is never there.
             Row{"USB under another id", TransportKind::Usb, 2000, true, UPD_ERR_ENUMERATION},
             // The reader comes back a minute after the 60 s deadline.
             Row{"TCP too late", TransportKind::Tcp, 120000, false, UPD_ERR_RECONNECT},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.bootMs = row.bootMs;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options, row.otherUsbId));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetReconnectAfterReset(true);
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.result);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed after 60s elapsed.\n"))
            << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "reconnected successful"));
        // "Ready" only for a reader that is back with its image.
        EXPECT_FALSE(Has(rig.Progress(), "Ready")) << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), "failed after 60s elapsed.\n\r\n"));
        if (row.otherUsbId) {
            // The reader is there all the same, under its new id.
            const int handle = ZVUSB_OpenDevice(kOtherUsbId);
            EXPECT_GT(handle, 0);
            if (handle > 0) ZVUSB_CloseDevice(handle);
        }
    }
}

TEST(ReaderWait, ARebootIntoVersion300IsGivenThreeMinutes) {
    struct Row {
        const char* version;
        int seconds;
        int result;
    };
    // The reader takes 100 s to boot: enough for 180 s, too long for 60 s.
    for (const Row& row :
         {Row{"3.0.0", 180, 0}, Row{"03.00.00", 180, 0}, Row{"3.0.1", 60, UPD_ERR_RECONNECT}}) {
        SCOPED_TRACE(row.version);
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions(94);
        options.bootMs = 100000;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        auto& record = rig.AddRecord(CONTROLLER_ACC, {}, row.version);
        record.hasPartitions = 1;
        record.accReset = 1;
        record.partitionDataSize[1] = 2000;
        record.partitionData[1] = MakeTestImage(2000, Version{3, 0, 0});
        rig.module.SetReconnectAfterReset(true);
        RunProcedure(UpdateAccPartitions, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.result);
        const std::string announced = "Waiting for reboot of Reader...\nReboot can take up to " +
                                      std::to_string(row.seconds) + " seconds\n";
        EXPECT_TRUE(Has(rig.Progress(), announced)) << rig.Progress();
        EXPECT_EQ(Has(rig.Progress(), "failed after 60s elapsed.\n"), row.result != 0);
        EXPECT_EQ(Has(rig.Progress(), "reconnected successful\n"), row.result == 0);
    }
}

// A reader found within the wait is back, whatever it took: its deadline counts from the
// end of the pause before the first poll (a reader back 61 s after the reset is in time for a
// wait of 60 s after a pause of 10 s), and the authentication after a serial search, which
// polls with a time-out of a second, is answered within the run's own time-out.
TEST(ReaderWait, AReaderFoundWithinTheWaitIsBack) {
    struct Row {
        const char* what;
        TransportKind kind;
        double scale;
        uint32_t bootMs;
        const char* fault;  // nullptr: none; with a fault the run authenticates
    };
    for (const Row& row : {
             // The 9 s in which the reader must be found are about a second of real time.
             Row{"back 61 s after the reset", TransportKind::Tcp, 0.1, 61000, nullptr},
             Row{"authenticated after the search's second", TransportKind::Serial, kProcedureTimeScale, 2000,
                 "0xAE:late:2000@1x1"},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(row.scale);
        zv::sim::ReaderOptions options = AccReaderOptions(94);
        options.bootMs = row.bootMs;
        if (row.fault != nullptr) {
            options.authKey = kKey;
            FwUpdSettings changed = rig.module.Settings();
            changed.authenticationUsed = 1;
            changed.authenticationKeyType = 2;
            changed.authenticationKey = kKeyText;
            rig.module.SetSettings(changed);
        }
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        if (row.fault != nullptr) rig.AddFault(row.fault);
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetReconnectAfterReset(true);
        RunProcedure(UpdateAccSingleImage, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...reconnected successful\nReady\n"))
            << rig.Progress();
    }
}

// A cancel ends the wait for the reader within about a second of real time, whatever the
// clock, at its pause or between two polls: -417, nothing more sent, the reader left to boot.
TEST(ReaderWait, ACancelEndsTheWaitWithinASecondOfRealTime) {
    for (const double scale : {1.0, 4.0}) {
        SCOPED_TRACE(scale);
        ProcedureRig rig(scale);
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.bootMs = 600000;  // not back while the test runs
        options.transfer[TARGET_ACC].flashBusyPolls = 0;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(1000, kNew));
        // The wait itself, with no controller held behind it: the run's record has no entry under
        // way (a reboot wait after an update of its own is held by the stop rule instead).
        rig.module.LeaveOutcome();
        rig.module.SetReconnectAfterReset(true);
        CancelAfterText cancel(rig, "Waiting for reboot of Reader...");
        RunProcedure(UpdateAcc, rig.module);
        const long long ms = cancel.MsSinceCancel();
        ASSERT_GE(ms, 0) << rig.Progress();
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED);
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed (error code = -417 - "))
            << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "Ready"));
    }
}

// How often `command` reached the reader after the ACC's reset.
int CommandsAfterTheReset(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    bool reset = false;
    for (const auto& c : rig.Reader().CommandLog()) {
        if (c.command == 0x0F && c.data.size() > 1 && c.data[1] == FUNCTION_RESET) {
            reset = true;
            n = 0;
        } else if (reset && c.command == command) {
            ++n;
        }
    }
    return n;
}

// A reader that takes the new connection (or whose USB device opens) but answers nothing is not
// back: the wait asks it until its deadline, each query within what is left of it, and fails.
TEST(ReaderWait, AReaderThatAnswersNothingOnTheNewConnectionIsNotBack) {
    struct Row {
        TransportKind kind;
        int code;
    };
    for (const Row& row :
         {Row{TransportKind::Tcp, UPD_ERR_RECONNECT}, Row{TransportKind::Usb, UPD_ERR_ENUMERATION}}) {
        SCOPED_TRACE(zv::sim::TransportName(row.kind));
        // The 70 s of the wait are three and a half seconds of real time.
        ProcedureRig rig(0.05);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, AccReaderOptions(94)));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetReconnectAfterReset(true);
        int64_t waitStart = -1;
        rig.progress.onCall = [&](const std::string& text, int) {
            if (!Has(text, "Waiting for reboot of Reader...")) return;
            waitStart = zv::os::NowMs();
            rig.AddFault("*:noanswer@1x0");
        };
        RunProcedure(UpdateAccSingleImage, rig.module);
        const int64_t elapsed = zv::os::NowMs() - waitStart;
        ASSERT_GE(waitStart, 0) << rig.Progress();
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed after 60s elapsed.\n"))
            << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "Ready")) << rig.Progress();
        EXPECT_GE(CommandsAfterTheReset(rig, 0x52), 2);
        // The pause of 10 s and the deadline of 60 s; the run's own time-out (50 s) never waited.
        EXPECT_GE(elapsed, 70000);
        EXPECT_LT(elapsed, 100000);
    }
}

// A reader that hangs while the wait makes its port anew (its process stopped, its queue of
// connections full: a connect is neither taken nor turned away) holds the wait no longer than
// the wait's bound, on every port: the run ends with the wait's code at its deadline, or at once
// on a cancel while nothing is held. A serial line is opened without waiting for the reader;
// there the reader never comes back.
TEST(ReaderWait, AReaderThatHangsHoldsTheWaitNoLongerThanItsBound) {
    struct Row {
        TransportKind kind;
        bool cancel;
        int code;
    };
    char connectTimeout[16] = {};
    ASSERT_EQ(0, ZVTCP_GetSocketPara(0, "ConnectTimeout", connectTimeout, sizeof connectTimeout));
    for (const Row& row : {
             Row{TransportKind::Tcp, false, UPD_ERR_RECONNECT},
             Row{TransportKind::Usb, false, UPD_ERR_ENUMERATION},
             Row{TransportKind::Serial, false, UPD_ERR_RECONNECT},
             Row{TransportKind::Tcp, true, UPD_ERR_CANCELED},
             Row{TransportKind::Usb, true, UPD_ERR_CANCELED},
             Row{TransportKind::Serial, true, UPD_ERR_CANCELED},
         }) {
        SCOPED_TRACE(std::string(zv::sim::TransportName(row.kind)) + (row.cancel ? ", cancelled" : ""));
        // The pause of 10 s and the deadline of 60 s are 1.4 s of real time; an open of the USB
        // device is given a second of real time by its library, a connect 2 s by the time-out set
        // below.
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions(94);
        options.bootMs = 600000;  // not back while the test runs
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        // The wait itself, with no controller held behind it: a cancel takes effect in it.
        rig.module.LeaveOutcome();
        rig.module.SetReconnectAfterReset(true);
        // A connect that nobody answers lasts as long as the library lets it: longer than the wait.
        ASSERT_EQ(0, ZVTCP_SetSocketPara(0, "ConnectTimeout", "99999"));
        std::unique_ptr<zvtest::HungPeer> hung;
        int64_t waitStart = -1;
        std::thread canceller;
        std::chrono::steady_clock::time_point cancelledAt{};
        rig.progress.onCall = [&](const std::string& text, int) {
            if (!Has(text, "Waiting for reboot of Reader...") || waitStart >= 0) return;
            waitStart = zv::os::NowMs();
            // The reader left with its reset: where it was reached, something now hangs.
            if (row.kind == TransportKind::Tcp) hung = zvtest::HungPeer::Tcp(rig.service->TcpPort());
            if (row.kind == TransportKind::Usb) {
                char name[32];
                std::snprintf(name, sizeof name, "/%08X.usbdev", kUsbId);
                hung = zvtest::HungPeer::Unix(rig.devices.Path() + name);
            }
            EXPECT_TRUE(hung || row.kind == TransportKind::Serial);
            // Once the pause is over, in the middle of a connect or open.
            if (row.cancel)
                canceller = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(zv::os::ToRealMs(10000) + 300));
                    cancelledAt = std::chrono::steady_clock::now();
                    rig.module.RequestCancel();
                });
        };
        std::atomic<bool> ended{false};
        int64_t endedAt = 0;
        std::chrono::steady_clock::time_point endedReal{};
        std::thread run([&] {
            RunProcedure(UpdateAccSingleImage, rig.module);
            endedAt = zv::os::NowMs();
            endedReal = std::chrono::steady_clock::now();
            ended = true;
        });
        const bool endedInTime = zvtest::WaitUntil([&] { return ended.load(); }, 30000);
        // A connect held past every bound is the fault; the peer let go, the run can end.
        if (!endedInTime) hung.reset();
        run.join();
        if (canceller.joinable()) canceller.join();
        rig.progress.onCall = nullptr;
        ASSERT_EQ(0, ZVTCP_SetSocketPara(0, "ConnectTimeout", connectTimeout));
        ASSERT_TRUE(endedInTime) << rig.Progress();
        ASSERT_GE(waitStart, 0) << rig.Progress();
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "Ready")) << rig.Progress();
        if (row.cancel) {
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(endedReal - cancelledAt).count(),
                      1000);
            EXPECT_FALSE(rig.module.Failed());
        } else {
            // The pause of 10 s and the deadline of 60 s, and not a second of real time more.
            EXPECT_GE(endedAt - waitStart, 70000);
            EXPECT_LT(endedAt - waitStart, 70000 + zvtest::ProgramMsFor(zvtest::kPeerRealMs));
            EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed after 60s elapsed.\n"))
                << rig.Progress();
        }
    }
}

class Reauthentication : public ::testing::TestWithParam<TransportKind> {};

TEST_P(Reauthentication, FollowsTheReconnectAndAWrongKeyStopsTheRun) {
    for (const bool rightKey : {true, false}) {
        SCOPED_TRACE(rightKey ? "right key" : "wrong key");
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions(94);
        options.authKey = kKey;
        FwUpdSettings changed = rig.module.Settings();
        changed.authenticationUsed = 1;
        changed.authenticationKeyType = 2;
        changed.authenticationKey = kKeyText;
        rig.module.SetSettings(changed);
        ASSERT_NO_FATAL_FAILURE(rig.Start(GetParam(), options));
        ASSERT_TRUE(rig.Reader().Authenticated());
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        if (!rightKey) {
            FwUpdSettings wrong = rig.module.Settings();
            wrong.authenticationKey = std::string(64, 'A');
            rig.module.SetSettings(wrong);
        }
        rig.module.SetReconnectAfterReset(true);
        RunProcedure(UpdateAccSingleImage, rig.module);
        // One login for the reboot, whatever the polls met: a wrong key is tried once.
        EXPECT_EQ(CommandsAfterTheReset(rig, 0xAE), 1) << rig.Progress();
        if (rightKey) {
            EXPECT_EQ(rig.module.GetLastError(), 0);
            EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...reconnected successful\nReady\n"))
                << rig.Progress();
            EXPECT_TRUE(rig.Reader().Authenticated());
            EXPECT_EQ(rig.ReportedAccVersion(), (std::vector<uint8_t>{2, 1, 0}));
        } else {
            // The run stops here rather than going on with a locked reader.
            EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
            EXPECT_TRUE(rig.module.Failed());
            EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed (error code = 25 - "))
                << rig.Progress();
            EXPECT_FALSE(Has(rig.Progress(), "Ready"));
            EXPECT_FALSE(rig.Reader().Authenticated());
        }
        // The key never reaches the log, and does not stay in the request fields.
        EXPECT_FALSE(Has(rig.Log(), "5C5C"));
        uint8_t field[32];
        ASSERT_EQ(rig.reader.GetBytes("03 10 50 03 32 00 00", field, 32), 0);
        EXPECT_EQ(std::vector<uint8_t>(field, field + 32), std::vector<uint8_t>(32, 0));
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, Reauthentication,
                         ::testing::Values(TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb),
                         [](const auto& info) { return std::string(zv::sim::TransportName(info.param)); });

// The flash loader of types 50 to 52 comes up as a USB device of its own and is only opened
// again: the authentication is the reader's, asked for again once the loader's reset has
// restarted it, and never sent to the loader.
TEST(ReaderWait, TheLoaderOfType50IsOpenedAgainAndAskedNothing) {
    ProcedureRig rig;
    zv::sim::ReaderOptions options;
    options.type = 50;
    options.bootMs = 2000;
    options.versions[zv::sim::Controller::Rfc] = Version{1, 8, 3};
    // Each answer of the transfer given a second of real time at this clock.
    options.transfer[TARGET_RFC].maxTimeoutMs = 65535;
    options.authKey = kKey;
    FwUpdSettings changed = rig.module.Settings();
    changed.authenticationUsed = 1;
    changed.authenticationKeyType = 2;
    changed.authenticationKey = kKeyText;
    rig.module.SetSettings(changed);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options));
    ASSERT_TRUE(rig.Reader().Authenticated());
    const auto image = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.Reader().ClearCommandLog();
    RunProcedure(UpdateRfcType50, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress() << rig.Log();
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Rfc), image);

    // The commands in order: the loader start, nothing but the transfer up to the loader's
    // reset, and the authentication after it.
    std::vector<uint8_t> commands;
    bool reset = false;
    for (const auto& c : rig.Reader().CommandLog()) {
        if (c.command == 0xAE) {
            EXPECT_TRUE(reset) << "an authentication before the loader's reset reached the flash loader";
        }
        if (c.command == 0x0F && c.data.size() > 1 && c.data[1] == FUNCTION_RESET) reset = true;
        commands.push_back(c.command);
    }
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), 0x55);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0xAE), 1) << "authenticated again after the reset";
    EXPECT_TRUE(rig.Reader().Authenticated());
}

}  // namespace

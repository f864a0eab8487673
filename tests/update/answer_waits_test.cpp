// A frame that went out may have taken effect, whatever became of its answer: cut short by a
// cancel, late, or lost. What the reader was asked to do is finished (a bootloader, the last
// XMODEM block, the barcode engine's install) or given back (a flash loader started without
// an answer), a read that changes nothing is answered whole, a cancel given to one run reaches
// no other run of the process, and a late answer is never taken for a later frame's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "loader_procedure_helpers.h"
#include "matrix_fixture.h"
#include "procedure_fixture.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "tests/common/real_time.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/procedures/transfer_session.h"
#include "update/procedures/xmodem.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using zv::sim::fw::TerminalOptions;
using zv::sim::fw::TerminalRecord;
using Bytes = std::vector<uint8_t>;

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

std::string Late(int realMs) {
    return ":late:" + std::to_string(ProgramMsFor(realMs));
}

// ---- the bootloader --------------------------------------------------------------------------------

// The delete's answer comes late and the cancel is given once the delete went out: the
// bootloader may be erased, so it is written whole and the reader waited for before the cancel
// takes effect (it is the run's last record: the run ends as it did).
TEST(AnswerWaits, ABootloaderWhoseDeleteWentOutIsWrittenWhole) {
    for (const TransportKind kind : {TransportKind::Tcp, TransportKind::Usb}) {
        SCOPED_TRACE(zv::sim::TransportName(kind));
        ProcedureRig rig(0.05);
        zv::sim::ReaderOptions options = AccReaderOptions(45);
        options.transfer[TARGET_BL].maxTimeoutMs = 65535;  // 3.3 s of real time
        ASSERT_NO_FATAL_FAILURE(rig.Start(kind, options));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/bl/delete" + Late(1000)));
        const Bytes acc = MakeTestImage(3000, kNew);
        const Bytes bootloader = MakeTestImage(2000, kNew, 7);
        rig.AddRecord(CONTROLLER_ACC, acc);
        rig.AddRecord(CONTROLLER_BL, bootloader);
        rig.module.SetImagesPrepared(true);
        {
            CancelAfterText cancel(rig, "2. Step: Delete Flash...");
            EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        }
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), bootloader);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Acc), acc);
        EXPECT_TRUE(
            Has(rig.Log(),
                "The update was cancelled while the bootloader was being updated: it was finished first"))
            << rig.Log();
        EXPECT_TRUE(Has(rig.Log(), "The update was cancelled after its last record had finished"));
        EXPECT_TRUE(ReachReaderAgain(rig));
    }
}

// A reader busy erasing or writing answers late: later than its time-out, within or past the
// time-out it announced after that. Answers carry no sequence number, so after the lost one the
// line is brought in step before the next frame: an answer that comes in time is its own
// frame's and judges it (the delete is not sent again, the run installs the image); one that
// does not come stops the run there, with the step's failure, what the reader may lack, and no
// frame after it. The reset is the exception: a reader silent after it may be restarting, so
// its reboot wait finds it (probing first) and the version read back decides. On every port.
struct LateRow {
    const char* step;
    const char* fault;
    uint8_t function;
    int nth;       // the function's frame the fault picks
    bool within;   // the late answer comes within the announced time-out after the loss
    int failCode;  // the run's result when it does not (0: the reboot wait and the read-back decide)
    bool mayBeErased;
};

std::string LateRowName(const LateRow& row) {
    return std::string(row.step) + (row.within ? ", within" : ", past");
}

class LateAnswer : public ::testing::TestWithParam<std::tuple<LateRow, TransportKind>> {};

TEST_P(LateAnswer, EachFrameIsJudgedByItsOwnAnswer) {
    const auto& [row, kind] = GetParam();
    SCOPED_TRACE(LateRowName(row));
    // The reader announces 10 s (a second of real time): the frame times out after it, and the
    // line is given that much again and a probe's window (a second of real time).
    ProcedureRig rig(0.1);
    zv::sim::ReaderOptions options = AccReaderOptions(45);
    options.bootMs = 5000;
    options.transfer[TARGET_BL].maxTimeoutMs = 10000;
    options.transfer[TARGET_BL].packetLength = 1000;
    options.flash[Controller::Bootloader] = MakeTestImage(2500, zv::sim::Version{1, 2, 0}, 5);
    ASSERT_NO_FATAL_FAILURE(rig.Start(kind, options));
    // 15 s (1.5 s real, inside the second window) or 40 s (4 s real, past it) after the frame.
    ASSERT_NO_FATAL_FAILURE(
        rig.AddFault(std::string(row.fault) + ":late:" + (row.within ? "15000" : "40000")));
    const Bytes bootloader = MakeTestImage(2500, kNew, 7);  // three packets
    rig.AddRecord(CONTROLLER_BL, bootloader);
    rig.module.SetImagesPrepared(true);
    const Bytes before = rig.Reader().FlashImage(Controller::Bootloader);
    const int result = rig.module.ExecuteUpdates();
    const std::string log = rig.Log();
    // What the run tells of the bootloader is what its flash holds.
    ExpectOutcomeOfFlash(rig, 0, before, bootloader, rig.Reader().FlashImage(Controller::Bootloader), log);
    // What went to the reader after the frame that was answered late: its function's nth frame.
    std::string after;
    int nth = 0;
    for (const auto& c : rig.Reader().CommandLog()) {
        if (nth >= row.nth) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", c.command);
            after += hex;
        } else if (c.command == 0x0F && c.data.size() > 1 && c.data[0] == TARGET_BL &&
                   c.data[1] == row.function) {
            ++nth;
        }
    }
    ASSERT_EQ(nth, row.nth) << log;
    if (row.within) {
        EXPECT_EQ(result, 0) << log;
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), bootloader);
        EXPECT_TRUE(Has(log, "answered late...OK")) << log;
        EXPECT_FALSE(Has(log, "may be erased")) << log;
        EXPECT_TRUE(ReachReaderAgain(rig));
    } else if (row.failCode == 0) {
        // The reset carried out, its answer far too late: the reader found again after its
        // restart tells the file's version.
        EXPECT_EQ(result, 0) << log;
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), bootloader);
        EXPECT_TRUE(Has(log, "4. Step: Reset Bootloader...failed")) << log;
        EXPECT_TRUE(Has(log, "Waiting for reboot of Reader...reconnected successful")) << log;
        EXPECT_FALSE(Has(log, "nothing more is sent")) << log;
        const ControllerOutcome c = rig.module.Outcomes().at(0);
        EXPECT_EQ(c.outcome, Outcome::Updated) << OutcomeLine(c);
        EXPECT_TRUE(RunsVersion(c.now, c.to)) << OutcomeLine(c);
        // Nothing that changes the reader after the reset: the wait's probes and the read-back.
        for (size_t at = 0; at + 2 < after.size(); at += 3) EXPECT_NE(after.substr(at, 2), "0F") << after;
        EXPECT_TRUE(ReachReaderAgain(rig));
    } else {
        EXPECT_EQ(result, row.failCode) << log;
        EXPECT_TRUE(rig.module.Failed());
        // The time it was given, and waited: the announced 10 s after the frame's own time-out.
        EXPECT_TRUE(Has(log, "; the Reader did not show within 10 s that it answers again")) << log;
        EXPECT_TRUE(Has(log, "nothing more is sent to it in this run...failed")) << log;
        EXPECT_EQ(Has(log, "The bootloader of the Reader may be erased."), row.mayBeErased) << log;
        // Nothing but probes after the frame whose answer did not come.
        for (size_t at = 0; at + 2 < after.size(); at += 3) EXPECT_EQ(after.substr(at, 2), "52") << after;
    }
    EXPECT_FALSE(Has(log, "sent again")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    StepsAndPorts, LateAnswer,
    ::testing::Combine(
        ::testing::Values(
            LateRow{"delete", "0x0F/bl/delete", FUNCTION_DELETE, 1, true, 0, false},
            LateRow{"delete", "0x0F/bl/delete", FUNCTION_DELETE, 1, false, UPD_ERR_DELETE_FLASH, true},
            LateRow{"upload packet", "0x0F/bl/upload#2", FUNCTION_UPLOAD, 2, true, 0, false},
            LateRow{"upload packet", "0x0F/bl/upload#2", FUNCTION_UPLOAD, 2, false, UPD_ERR_UPLOAD, true},
            LateRow{"reset", "0x0F/bl/reset", FUNCTION_RESET, 1, true, 0, false},
            LateRow{"reset", "0x0F/bl/reset", FUNCTION_RESET, 1, false, 0, false}),
        ::testing::Values(TransportKind::Tcp, TransportKind::Usb, TransportKind::Serial)),
    [](const auto& info) {
        std::string name =
            LateRowName(std::get<0>(info.param)) + "_" + zv::sim::TransportName(std::get<1>(info.param));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// ---- the bootloader terminal (XMODEM) ------------------------------------------------------------------

// The terminal's answer windows are the procedure's own (10 s on a serial port), each keeping its
// real time (up to a second) whatever the clock: the tests run at the clock of the terminal's
// readers.
constexpr double kTerminalScale = kTerminalTimeScale;

std::shared_ptr<TerminalRecord> UseTerminal(ProcedureRig& rig, TerminalOptions options = {}) {
    options.record = std::make_shared<TerminalRecord>();
    zv::sim::fw::SetBootloaderTerminal(rig.Reader(), options);
    return options.record;
}

zv::sim::ReaderOptions TerminalReader(const Bytes& flash) {
    zv::sim::ReaderOptions o;
    o.type = 80;  // its RF controller is updated through the bootloader terminal
    o.bootMs = 2000;
    o.flash[Controller::Rfc] = flash;
    return o;
}

// The terminal's record, read under its lock (the reader's lock is never taken meanwhile).
template <class Read>
auto Terminal(const std::shared_ptr<TerminalRecord>& record, Read read) {
    std::lock_guard lock(record->mutex);
    return read(*record);
}

bool Ran(const std::shared_ptr<TerminalRecord>& record, const std::string& line) {
    return Terminal(record, [&](const TerminalRecord& r) {
        return std::find(r.commands.begin(), r.commands.end(), line) != r.commands.end();
    });
}

// The answer to the loader start (0x55) comes after the run's time-out of a second: the
// terminal may run. With a cancel in its wait and without one, the reader is given back as
// before FLASHALL (RESET typed, the CPU reset), nothing is erased, and it answers again.
TEST(AnswerWaits, AnXmodemLoaderStartWithoutItsAnswerIsGivenBack) {
    struct Row {
        TransportKind kind;
        bool cancel;
        int code;
    };
    const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    for (const Row& row : {Row{TransportKind::Serial, true, UPD_ERR_CANCELED},
                           Row{TransportKind::Serial, false, UPD_ERR_ACTIVATION},
                           Row{TransportKind::Usb, true, UPD_ERR_CANCELED},
                           Row{TransportKind::Usb, false, UPD_ERR_ACTIVATION}}) {
        SCOPED_TRACE(std::string(zv::sim::TransportName(row.kind)) + (row.cancel ? ", cancelled" : ""));
        ProcedureRig rig(kTerminalScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, TerminalReader(before)));
        const auto record = UseTerminal(rig);
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x55" + Late(2000)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        rig.module.SetImagesPrepared(true);
        {
            std::optional<CancelAfterText> cancel;
            if (row.cancel) cancel.emplace(rig, "1. Step: Start the Flash Loader in the Reader...");
            EXPECT_EQ(rig.module.ExecuteUpdates(), row.code) << rig.Log();
        }
        EXPECT_EQ(rig.module.Failed(), !row.cancel);
        EXPECT_TRUE(Has(rig.Log(), "the Reader may be in its bootloader terminal")) << rig.Log();
        EXPECT_TRUE(zvtest::WaitUntil([&] { return Ran(record, "RESET"); }, 5000));
        EXPECT_FALSE(Terminal(record, [](const TerminalRecord& r) { return r.erased; }));
        // The CPU reset reaches the reader behind the late answer and RESET. Where a cancel cut
        // the wait for that answer, it may come while RESET is typed (each character given its
        // echo's window): the terminal it starts takes RESET, and the line, whose late answer
        // went to the terminal's reads, sends no CPU reset; the reader is back all the same.
        if (row.cancel) {
            EXPECT_LE(CommandsOf(rig, 0x63), 1);
        } else {
            EXPECT_TRUE(zvtest::WaitUntil([&] { return CommandsOf(rig, 0x63) == 1; }, 5000));
        }
        // Out of its terminal, restarted, and answering: the way back has asked it.
        EXPECT_TRUE(Has(rig.Log(), "The Reader answers: it was restarted with its firmware")) << rig.Log();
        EXPECT_TRUE(ReachReaderAgain(rig));
        EXPECT_FALSE(rig.Reader().InRawSession());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
        if (row.cancel) {
            EXPECT_TRUE(Has(rig.Log(), "Update of RFC cancelled before its flash was changed")) << rig.Log();
        }
    }
}

// The answer to the loader start comes 4 s of real time late, long after the host gave up on it
// (its time-out is a second of real time) (with a
// cancel in its wait, and without one), and the terminal starts only as that answer goes out:
// RESET and the CPU reset of the way back may have reached the reader before. On a serial line
// what was typed waits in the reader's input; on the USB raw channel it is lost. Once the
// reader has answered, either it is out of its terminal and answers in its firmware and the
// log says it was restarted, or the log says plainly that it may still be in its terminal and
// what brings it back; never that it was restarted while it is not.
TEST(AnswerWaits, AnXmodemLoaderStartAnsweredAfterTheWayBackIsToldAsItEnded) {
    struct Row {
        TransportKind kind;
        bool cancel;
        int code;
    };
    const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    for (const Row& row : {Row{TransportKind::Serial, true, UPD_ERR_CANCELED},
                           Row{TransportKind::Serial, false, UPD_ERR_ACTIVATION},
                           Row{TransportKind::Usb, true, UPD_ERR_CANCELED},
                           Row{TransportKind::Usb, false, UPD_ERR_ACTIVATION}}) {
        SCOPED_TRACE(std::string(zv::sim::TransportName(row.kind)) + (row.cancel ? ", cancelled" : ""));
        ProcedureRig rig(kTerminalScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, TerminalReader(before)));
        TerminalOptions options;
        options.startsWithItsAnswer = true;
        const auto record = UseTerminal(rig, options);
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x55" + Late(4000)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        rig.module.SetImagesPrepared(true);
        {
            std::optional<CancelAfterText> cancel;
            if (row.cancel) cancel.emplace(rig, "1. Step: Start the Flash Loader in the Reader...");
            EXPECT_EQ(rig.module.ExecuteUpdates(), row.code) << rig.Log();
        }
        // The late answer has gone out: the terminal runs, or RESET (waiting in the input) ended it.
        ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.Reader().InRawSession() || Ran(record, "RESET"); }));
        const std::string log = rig.Log();
        EXPECT_TRUE(Has(log, "the Reader may be in its bootloader terminal")) << log;
        const bool restarted = Has(log, "restarted with its firmware");
        const bool mayStillBe = Has(log,
                                    "The Reader does not answer: it may still be in its bootloader terminal. "
                                    "Switch the Reader off and on to start its firmware again.");
        EXPECT_NE(restarted, mayStillBe) << log;
        if (restarted) {
            EXPECT_FALSE(rig.Reader().InRawSession());
            EXPECT_TRUE(ReachReaderAgain(rig));
        }
        EXPECT_FALSE(Terminal(record, [](const TerminalRecord& r) { return r.erased; }));
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
    }
}

// The CPU reset that ends the way back from the terminal says "OK" only once the reader has
// answered it; one without its answer is told as a failure, with the library's text, and the
// reader is asked all the same (here RESET has ended its terminal: it answers).
TEST(AnswerWaits, TheWayBacksCpuResetIsToldAsItWasAnswered) {
    struct Row {
        TransportKind kind;
        const char* fault;  // of the CPU reset
        const char* told;   // in the progress
    };
    for (const Row& row :
         {Row{TransportKind::Serial, nullptr, "Executing a Reader Reset. Please wait....OK\n"},
          Row{TransportKind::Serial, "0x63:noanswer", "Executing a Reader Reset. Please wait....failed\n"},
          Row{TransportKind::Usb, "0x63:noanswer", "Executing a Reader Reset. Please wait....failed\n"}}) {
        SCOPED_TRACE(std::string(zv::sim::TransportName(row.kind)) + (row.fault ? ", unanswered" : ""));
        ProcedureRig rig(kTerminalScale);
        const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, TerminalReader(before)));
        UseTerminal(rig);
        if (row.fault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        }
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        rig.progress.onCall = [&](const std::string& text, int) {
            if (Has(text, "2. Step: Enter Bootloader Terminal...")) rig.module.RequestCancel();
        };
        RunProcedure(UpdateRfcXmodem, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED) << rig.Log();
        EXPECT_TRUE(Has(rig.Progress(), row.told)) << rig.Progress();
        const std::string log = rig.Log();
        EXPECT_EQ(Has(log, "Executing a Reader Reset.failed"), row.fault != nullptr) << log;
        EXPECT_EQ(Has(log, "Executing a Reader Reset.OK"), row.fault == nullptr) << log;
        if (row.fault != nullptr) {
            EXPECT_TRUE(Has(log, rig.module.GetErrorText(ZVRLX_ERR_TIMEOUT))) << log;
        }
        EXPECT_TRUE(Has(log, "The Reader answers: it was restarted with its firmware")) << log;
        EXPECT_EQ(CommandsOf(rig, 0x63), 1);
    }
}

// An answer is owed on the serial port (an earlier request whose wait a cancel cut), so the
// protocol library waits for it before it sends the loader start; a cancel cuts that settling
// wait. The loader start never went out: nothing is said about it, nothing is typed at a
// terminal and no CPU reset is sent; the procedure ends the cancel's way.
TEST(AnswerWaits, ACutSettleBeforeTheXmodemLoaderStartSendsNothing) {
    ProcedureRig rig(kTerminalScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReader({})));
    const auto record = UseTerminal(rig);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
    const ZVDM_FwUpdModule::RunWaitCheck waits(rig.module);
    {
        // The earlier request: answered after 3 s within a time-out of 1.5 s of real time, its
        // wait cut by a cancel after 0.3 s, so its answer is owed for the whole time-out.
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x52" + Late(3000)));
        ASSERT_EQ(rig.reader.WritePortSetting("Timeout", ProgramMsFor(1500)), 0);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rig.module.RequestCancel();
        });
        EXPECT_LT(rig.reader.SendCommand(0x52), 0);
        canceller.join();
        rig.module.ClearCancel();
        ASSERT_EQ(rig.reader.WritePortSetting("Timeout", ProcedureRig::RunTimeoutMs()), 0);
    }
    CancelAfterText cancel(rig, "1. Step: Start the Flash Loader in the Reader...");
    RunProcedure(UpdateRfcXmodem, rig.module);
    const long long ms = cancel.MsSinceCancel();
    ASSERT_GE(ms, 0) << rig.Progress();
    EXPECT_LT(ms, 2500);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED) << rig.Log();
    EXPECT_FALSE(rig.module.Failed());
    const std::string log = rig.Log();
    EXPECT_TRUE(Has(log, "failed (error code = -417 - ")) << log;
    EXPECT_FALSE(Has(log, "start of the flash loader")) << log;
    EXPECT_FALSE(Has(log, "Send RESET")) << log;
    EXPECT_FALSE(Has(log, "Executing a Reader Reset")) << log;
    EXPECT_EQ(CommandsOf(rig, 0x55), 0);
    EXPECT_EQ(CommandsOf(rig, 0x63), 0);
    EXPECT_FALSE(rig.Reader().InRawSession());
    EXPECT_TRUE(Terminal(record, [](const TerminalRecord& r) { return r.commands.empty(); }));
}

// A cancel given once the terminal has taken the last block, while the host waits for its
// acknowledgement: the image is whole in the bootloader, so EOT, the flash, RESET and the CPU
// reset follow, and the run ends as it would have.
TEST(AnswerWaits, ACancelOnceTheLastXmodemBlockIsOutFinishesTheImage) {
    ProcedureRig rig(kTerminalScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReader({})));
    const auto record = UseTerminal(rig);
    const Bytes image = MakeTestImage(1000, kNew);  // 8 blocks
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.module.SetImagesPrepared(true);
    std::thread canceller;
    rig.progress.onCall = [&](const std::string&, int packet) {
        if (packet != 8 || canceller.joinable()) return;
        canceller = std::thread([&] {
            zvtest::WaitUntil(
                [&] {
                    return Terminal(record, [](const TerminalRecord& r) { return r.acknowledged.size(); }) ==
                           8;
                },
                5000);
            rig.module.RequestCancel();
        });
    };
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    Bytes padded = image;
    padded.resize(XmodemBlockCount(image.size()) * kXmodemBlockSize, kXmodemFiller);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), padded);
    EXPECT_EQ(Terminal(record, [](const TerminalRecord& r) { return r.eots; }), 1u);
    EXPECT_EQ(Terminal(record, [](const TerminalRecord& r) { return r.hostCancels; }), 0u);
    EXPECT_TRUE(zvtest::WaitUntil([&] { return Ran(record, "RESET"); }, 5000));
    EXPECT_EQ(CommandsOf(rig, 0x63), 1);
    EXPECT_TRUE(
        Has(rig.Log(),
            "The update was cancelled while the RF controller was being updated: it was finished first"))
        << rig.Log();
    EXPECT_TRUE(ReachReaderAgain(rig));
}

// A terminal that drops the backspaces typed at it: the way back from a cancel after FLASHALL
// was typed, before its carriage return, never completes the command. The terminal sees a
// line it refuses, and nothing is erased.
TEST(AnswerWaits, ATerminalThatDropsBackspacesNeverRunsTheCommandBegun) {
    ProcedureRig rig(kTerminalScale);
    const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, TerminalReader(before)));
    TerminalOptions options;
    options.dropsBackspaces = true;
    const auto record = UseTerminal(rig, options);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
    rig.progress.onCall = [&](const std::string& text, int) {
        if (Has(text, "FLASHALL")) rig.module.RequestCancel();
    };
    RunProcedure(UpdateRfcXmodem, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED) << rig.Log();
    EXPECT_TRUE(zvtest::WaitUntil([&] { return Ran(record, "FLASHALLRESET"); }, 5000));
    EXPECT_FALSE(Ran(record, "FLASHALL"));
    EXPECT_FALSE(Terminal(record, [](const TerminalRecord& r) { return r.erased; }));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
    ASSERT_EQ(rig.module.Outcomes().size(), 1u);
    EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
}

// ---- the flash loaders of the RF controller ------------------------------------------------------

// A stop as the reader takes the start of its flash loader, whose answer comes a moment later: the
// wait for that answer is cut, and the loader may run. The way back finds the reader in its loader
// where the start cost the connection, resets the loader once the line is in step again, and
// waits for the reader, which runs its firmware again; nothing of the flash was touched.
TEST(AnswerWaits, ALoaderStartWhoseAnswerAStopCutIsGivenBack) {
    struct Row {
        uint16_t type;
        TransportKind kind;
    };
    const Bytes before = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    for (const Row& row : {Row{43, TransportKind::Tcp}, Row{86, TransportKind::Usb},
                           Row{50, TransportKind::Serial}, Row{13, TransportKind::Serial}}) {
        SCOPED_TRACE(std::to_string(row.type) + " on " + zv::sim::TransportName(row.kind));
        // The reconnection after the start pauses long enough for the late answer and the loader's boot.
        ProcedureRig rig(0.1);
        zv::sim::ReaderOptions options = LoaderReader(row.type, TARGET_RFC, 256);
        options.versions[Controller::Rfc] = zv::sim::Version{1, 8, 3};
        options.flash[Controller::Rfc] = before;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x55" + Late(300)));
        rig.Reader().SetCommandObserver([&](const zv::sim::LoggedCommand& c) {
            if (c.command == 0x55) rig.module.RequestCancel();
        });
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_CANCELED) << rig.Log();
        rig.Reader().SetCommandObserver(nullptr);
        const std::string progress = rig.Progress();
        EXPECT_TRUE(
            Has(progress, "1. Step: Start the Flash Loader in the Reader...failed (error code = -417"))
            << progress;
        EXPECT_TRUE(Has(progress, kGivenBack)) << progress;
        // The loader's reset went out after its start, and nothing that writes.
        bool started = false, reset = false;
        for (const auto& c : rig.Reader().CommandLog()) {
            started = started || c.command == 0x55;
            if (c.command == 0x0F && c.data.size() > 1) {
                EXPECT_TRUE(c.data[1] == FUNCTION_RESET) << "function " << int(c.data[1]);
                reset = reset || (started && c.data[1] == FUNCTION_RESET);
            }
        }
        EXPECT_TRUE(reset);
        EXPECT_FALSE(rig.Reader().LoaderRuns());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), before);
        ASSERT_EQ(rig.module.Outcomes().size(), 1u);
        EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
        EXPECT_TRUE(ReachReaderAgain(rig));
    }
}

// A stop that takes effect after the loader's start: where nothing of the flash was touched, the
// loader's reset goes out and the reader is given back; once the flash was touched (here the stop's
// hold let go, as the wizard's user may), no reset goes out over it, which only a whole image may
// follow, and the log says the loader may still run and what to do.
TEST(AnswerWaits, TheWayBackNeverGoesOutOverATouchedFlash) {
    for (const bool touched : {false, true}) {
        SCOPED_TRACE(touched ? "the flash deleted" : "the flash untouched");
        ProcedureRig rig;
        zv::sim::ReaderOptions options = LoaderReader(84, TARGET_RFC, 256);
        options.versions[Controller::Rfc] = zv::sim::Version{1, 8, 3};
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(1000, kNew));
        {
            TransferSession s(rig.module.AsRunHost());
            ASSERT_EQ(s.Command(0x55), 0);
            ASSERT_TRUE(rig.Reader().LoaderRuns());
            TransferRequest frame;
            frame.target = TARGET_RFC;
            frame.function = FUNCTION_ACTIVATE;
            ASSERT_FALSE(s.Exchange(frame, kLargeReply).Failed());
            if (touched) {
                frame.function = FUNCTION_DELETE;
                ASSERT_FALSE(s.Exchange(frame, kLargeReply).Failed());
                ASSERT_TRUE(s.ImageTouched());
            }
            rig.module.RequestCancel();
            s.AskBeforeCancel([] { return true; });
            ASSERT_TRUE(s.StopsOnCancel());
            LoaderWayBack way;
            way.started = true;
            way.port = s.Port();
            way.reboot = ReaderWait::RfcType82Reboot;
            s.GiveBackFromLoader(way);
        }
        const std::string progress = rig.Progress();
        EXPECT_EQ(FramesOf(rig, FUNCTION_RESET).empty(), touched) << progress;
        EXPECT_EQ(rig.Reader().LoaderRuns(), touched) << progress;
        EXPECT_EQ(Has(progress, kGivenBack), !touched) << progress;
        EXPECT_EQ(Has(progress, kLoaderRunsNotWhole), touched) << progress;
    }
}

// ---- the barcode engine -------------------------------------------------------------------------

// An RF controller and the barcode engine of a type-396 reader, a cancel while the reader
// reboots after the engine's install: the engine's configuration reset belongs to its record
// and is sent, and nothing follows it; the record and the run end as they would have.
TEST(AnswerWaits, TheBarcodeEnginesConfigurationResetBelongsToItsRecord) {
    ProcedureRig rig(0.05);
    zv::sim::ReaderOptions options;
    options.type = 396;
    options.bootMs = 2000;
    zv::sim::fw::TransferSettings transfer;
    transfer.maxTimeoutMs = 65535;
    transfer.packetLength = 256;
    options.transfer[TARGET_RFC] = transfer;
    transfer.packetLength.reset();
    options.transfer[TARGET_BC] = transfer;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    const Bytes rfc = MakeTestImage(600, kNew);
    const Bytes engine = MakeTestImage(450, kNew);
    rig.AddRecord(CONTROLLER_RFC, rfc);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(engine));
    rig.module.SetImagesPrepared(true);
    int reboots = 0;
    rig.progress.onCall = [&](const std::string& text, int) {
        // The RF controller's reboot comes first; the second is the engine's.
        if (Has(text, "Waiting for reboot of Reader...") && ++reboots == 2) rig.module.RequestCancel();
    };
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
    EXPECT_EQ(reboots, 2);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), rfc);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), engine);
    // After it, only the reads of the reader's word on the run (they change nothing).
    bool reset = false;
    for (const auto& c : rig.Reader().CommandLog()) {
        EXPECT_FALSE(reset && c.command != 0x66 && c.command != 0x52)
            << "after the configuration reset: 0x" << std::hex << static_cast<int>(c.command);
        if (c.command == 0x8C) reset = true;
    }
    EXPECT_TRUE(reset);
    EXPECT_TRUE(Has(rig.Log(), "The update was cancelled after its last record had finished")) << rig.Log();
    EXPECT_TRUE(Has(rig.Log(), "Reading the Reader's information after the update...OK")) << rig.Log();
    for (const ControllerOutcome& c : rig.module.Outcomes())
        EXPECT_EQ(c.outcome, Outcome::Updated) << OutcomeLine(c);
}

// ---- reads that change nothing ---------------------------------------------------------------------

// The configuration read after the RF controller's reboot answers that the reader fell back
// to its factory defaults, late, and a cancel comes while the host waits for it: the read is
// answered whole, and the note is told (the reader is not reset after the cancel).
TEST(AnswerWaits, ACancelledConfigurationReadKeepsTheFactoryDefaultsNote) {
    for (const uint16_t type : {82, 43}) {
        SCOPED_TRACE(type);
        ProcedureRig rig(0.05);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, LoaderReader(type, TARGET_RFC, 256)));
        rig.Reader().SetCommandHandler(0x80, [&rig](zv::sim::CommandContext&) {
            rig.module.RequestCancel();
            return zv::sim::Status(0x10);
        });
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x80" + Late(300)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), "I M P O R T A N T   N O T E !!")) << rig.Progress();
        EXPECT_TRUE(
            Has(rig.Log(),
                "The update was cancelled before the CPU-Reset:\nplease switch the Reader off and on.\n"))
            << rig.Log();
        EXPECT_EQ(CommandsOf(rig, 0x63), 0);
    }
}

// A cancel given while the ACC's title is shown: not even the RF field goes off.
TEST(AnswerWaits, NothingGoesOutAfterACancelBeforeTheFirstFrame) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
    rig.progress.onCall = [&](const std::string& text, int) {
        if (Has(text, "Firmware Update of ACC")) rig.module.RequestCancel();
    };
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED);
    EXPECT_TRUE(rig.Reader().CommandLog().empty());
}

// ---- one run's cancel and another run's waits ---------------------------------------------------------

// Two modules of one process update two readers; both wait for a late answer of an upload
// packet when only the second run is cancelled: the first waits its answer out and ends as it
// would have.
TEST(AnswerWaits, OneRunsCancelNeverReachesAnotherRun) {
    // The readers' time-out of 65 s is 3.3 s of real time, the answers come after one.
    ProcedureRig a(0.05);
    ProcedureRig b(0.05);
    const Bytes image = MakeTestImage(5000, kNew);
    for (ProcedureRig* rig : {&a, &b}) {
        zv::sim::ReaderOptions options = AccReaderOptions(45);
        options.transfer[TARGET_ACC].packetLength = 1024;
        ASSERT_NO_FATAL_FAILURE(rig->Start(TransportKind::Tcp, options));
        ASSERT_NO_FATAL_FAILURE(rig->AddFault("0x0F/acc/upload#2" + Late(1000)));
        rig->AddRecord(CONTROLLER_ACC, image);
        rig->module.SetImagesPrepared(true);
    }
    std::atomic<int> waiting{0};
    for (ProcedureRig* rig : {&a, &b}) {
        rig->progress.onCall = [&waiting, cancelled = rig == &b](const std::string& text, int packet) {
            if (packet == 2) ++waiting;
            // The cancelled run stays a while at its end, while the other still waits.
            if (cancelled && Has(text, "failed (error code = "))
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        };
    }
    int endA = 1, endB = 1;
    std::thread runA([&] { endA = a.module.ExecuteUpdates(); });
    // The second run starts last, as the one whose check a process-wide one would be.
    ASSERT_TRUE(zvtest::WaitUntil([&] { return waiting.load() >= 1; }, 5000));
    std::thread runB([&] { endB = b.module.ExecuteUpdates(); });
    ASSERT_TRUE(zvtest::WaitUntil([&] { return waiting.load() >= 2; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    b.module.RequestCancel();
    runA.join();
    runB.join();
    EXPECT_EQ(endA, 0) << a.Log();
    EXPECT_FALSE(a.module.Failed());
    EXPECT_EQ(a.Reader().FlashImage(Controller::Acc), image);
    EXPECT_EQ(endB, UPD_ERR_CANCELED) << b.Log();
}

// A cancel cuts the wait for an upload packet's answer (the ACC keeps its upload aside: the
// cancel takes effect at once); the answer comes seconds later, within the packet's time-out (the
// time-out the reader announced, counted from the packet). The next run on the same connection
// waits, saying so, until the reader (busy with that packet) has answered it and the probe after
// it, so its own frames get their own answers, and it installs the image, on every port.
TEST(AnswerWaits, ACutWaitsLateAnswerIsNotTakenByTheNextRun) {
    const struct {
        const char* name;
        int lateMs;  // program ms after the packet
    } rows[] = {{"well within the packet's time-out", 12000}, {"at the end of it", 19000}};
    for (const auto& row : rows) {
        for (const TransportKind port : {TransportKind::Tcp, TransportKind::Usb, TransportKind::Serial}) {
            SCOPED_TRACE(std::string(row.name) + ", " + zv::sim::TransportName(port));
            ProcedureRig rig(0.1);  // the reader's time-out of 20 s is 2 s of real time
            zv::sim::ReaderOptions options = AccReaderOptions(45);
            options.transfer[TARGET_ACC].packetLength = 1024;
            options.transfer[TARGET_ACC].maxTimeoutMs = 20000;
            ASSERT_NO_FATAL_FAILURE(rig.Start(port, options));
            ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/acc/upload#2:late:" + std::to_string(row.lateMs)));
            const Bytes image = MakeTestImage(5000, kNew);
            rig.AddRecord(CONTROLLER_ACC, image);
            rig.module.SetImagesPrepared(true);
            std::chrono::steady_clock::time_point cancelled;
            EXPECT_EQ(rig.RunCancelledAtPacket(2, &cancelled), UPD_ERR_CANCELED) << rig.Log();
            // Cut short: the run did not wait for the late answer, which comes 1.2 s or more after
            // the packet, so 0.9 s or more after the cancel. (Counted from the cancel: the run's
            // steps before it take seconds of their own on a busy machine.)
            EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(800));
            rig.module.ClearCancel();
            EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
            EXPECT_TRUE(Has(rig.Progress(),
                            "s for an answer the Reader still owes to an update that was cancelled..."))
                << rig.Progress();
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Acc), image);
        }
    }
}

// ---- the reader after a reboot -----------------------------------------------------------------------

// A type-84 reader that asks for its key, a file with its bootloader before its ACC: after the
// bootloader's reboot the reader is logged in again, and the ACC is installed too.
TEST(AnswerWaits, AReaderThatAsksForItsKeyIsLoggedInAgainAfterEveryReboot) {
    ProcedureRig rig;
    zv::sim::ReaderOptions options = AccReaderOptions(84);
    options.transfer[TARGET_BL].maxTimeoutMs = 65535;
    WithKey(rig, options);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    const Bytes bootloader = MakeTestImage(2000, kNew, 7);
    const Bytes acc = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_BL, bootloader);
    rig.AddRecord(CONTROLLER_ACC, acc);
    rig.module.SetImagesPrepared(true);
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Bootloader), bootloader);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Acc), acc);
}

}  // namespace

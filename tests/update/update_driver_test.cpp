// The update driver against the simulated reader: the order and counting of the updates,
// when a procedure waits for the reader, what is skipped and why, what ends a run, the result
// query, the factory-defaults note, and whole file runs that update the ACC on every port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/firmware_file_key.h"
#include "library/base/file_limits.h"
#include "matrix_fixture.h"
#include "platform/os/shell.h"
#include "procedure_fixture.h"
#include "tests/common/record_text.h"
#include "update/record_set_check.h"
#include "update/shared_firmware_file.h"
#include "update/update_dispatch.h"
#include "update/write_journal.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;
using zv::sim::TransportKind;
using zv::sim::Version;

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

TEST(UpdateDriver, CountsTheUpdatesAndNamesWhatItSkips) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
    const auto image = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_ACC, image);
    rig.AddRecord(CONTROLLER_SCR, {1, 2, 3});
    rig.AddRecord(CONTROLLER_KB, {1, 2, 3});
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_EQ(rig.module.Progress().updateCounter, 3);
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
    const std::string progress = rig.Progress();
    // Another update follows the ACC: it waits for the reader after the reset.
    EXPECT_TRUE(Has(progress, "Update 1:\nFirmware Update of ACC from V1.8.3 to V2.1.0\n"));
    EXPECT_TRUE(Has(progress,
                    "Waiting for reboot of Reader...reconnected successful\nReady\n"
                    "\nUpdate 2:\n"
                    "Update of SCR skipped: this program has no update for this controller\n"
                    "\nUpdate 3:\n"
                    "Update of KB skipped: no update of this controller for reader type 45\n"))
        << progress;
    EXPECT_TRUE(rig.Log().starts_with("\r\nUpdate 1:\n\r\n"));
    EXPECT_TRUE(Has(rig.Log(), "\r\n\n\r\nUpdate 2:\n\r\n"));
    // No FPGA or RF controller in the file: no result to ask for.
    EXPECT_EQ(CommandsOf(rig, 0x6E), 0);
}

// The three beeps of a run without error call the wizard's user back to its window; a run
// without one (zv-update and the site's tools over many readers, a caller's file run) gets no bell
// and no pause, and a failed run none either.
TEST(UpdateDriver, OnlyTheWizardBeepsAfterARunWithoutError) {
    struct Row {
        const char* what;
        int mode;
        const char* fault;  // nullptr: none
        size_t beeps;
    };
    for (const Row& row :
         {Row{"a file run", RUN_FILE, nullptr, 0},
          Row{"a file run with its callback (zv-update)", RUN_FILE_CALLBACK, nullptr, 0},
          Row{"the wizard", RUN_WIZARD, nullptr, 3},
          Row{"the wizard, the run failed", RUN_WIZARD, "0x0F/acc/upload:status:0x84@1x0", 0}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        if (row.fault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        }
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetImagesPrepared(true);
        rig.module.SetRunMode(row.mode);
        const zv::os::BeepRecorder beeps;
        const int result = rig.module.ExecuteUpdates();
        EXPECT_EQ(result == 0, row.fault == nullptr) << rig.Log();
        ASSERT_EQ(beeps.Beeps().size(), row.beeps);
        if (row.beeps != 0) {
            const std::vector<std::pair<uint32_t, uint32_t>> wizard{{220, 100}, {440, 100}, {880, 100}};
            EXPECT_EQ(beeps.Beeps(), wizard);
        }
    }
}

// A file is no update for the reader only where every record of it is passed over: one that holds
// an update beside records passed over (no update of their controller for this type, or in this
// program) is judged fit and runs; one of nothing but such records is refused with -432 before
// anything is sent.
TEST(UpdateDriver, OnlyAFileWhoseEveryRecordIsPassedOverHoldsNoUpdate) {
    struct Row {
        const char* what;
        std::vector<ControllerType> records;
        int code;
    };
    for (const Row& row :
         {Row{"an ACC beside a SCR and a keyboard", {CONTROLLER_ACC, CONTROLLER_SCR, CONTROLLER_KB}, 0},
          Row{"a SCR and a keyboard, then an ACC", {CONTROLLER_SCR, CONTROLLER_KB, CONTROLLER_ACC}, 0},
          Row{"a SCR and a keyboard", {CONTROLLER_SCR, CONTROLLER_KB}, UPD_ERR_NOTHING_FOR_READER}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        for (const ControllerType type : row.records) rig.AddRecord(type, {1, 2, 3});
        const RecordSetVerdict verdict = JudgeRecordSet(rig.module);
        EXPECT_EQ(verdict.code, row.code) << verdict.text;
        EXPECT_TRUE(rig.Reader().CommandLog().empty()) << "the judgement talks to nobody";
    }
}

// The run's journal hears of each controller's write before anything goes to it, once a run; a
// journal that refuses keeps everything from that controller (the run ends with its code and
// text), and one that only warns lets the write go on with the warning told once.
TEST(UpdateDriver, TheJournalHearsOfEachWriteBeforeItsFirstFrame) {
    // Answers as told, noting which entry it was asked for and how many frames had gone out.
    class Journal : public WriteJournal {
      public:
        Journal(ProcedureRig& rig, int answer) : rig_(rig), answer_(answer) {}
        int WriteBegins(size_t index, const std::vector<ControllerOutcome>& entries,
                        std::string& why) override {
            asked.push_back({index, entries.at(index).kind, CommandsOf(rig_, 0x0F)});
            why = answer_ == 0 ? "" : "the journal's word";
            return answer_;
        }
        struct Asked {
            size_t index;
            std::string kind;
            int framesBefore;
            bool operator==(const Asked&) const = default;
        };
        std::vector<Asked> asked;

      private:
        ProcedureRig& rig_;
        int answer_;
    };
    struct Row {
        const char* what;
        int answer;
        int result;
        bool written;
    };
    const Row rows[] = {{"recorded", 0, 0, true},
                        {"not recorded, the reader's word decides", 1, 0, true},
                        {"not recorded, only the history could judge", UPD_ERR_HISTORY_NOT_WRITTEN,
                         UPD_ERR_HISTORY_NOT_WRITTEN, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        const auto image = MakeTestImage(3000, kNew);
        rig.AddRecord(CONTROLLER_ACC, image);
        rig.AddRecord(CONTROLLER_SCR, {1, 2, 3});  // passed over: no write, nothing to record
        const auto journal = std::make_shared<Journal>(rig, row.answer);
        rig.module.SetJournal(journal);
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.result);
        EXPECT_EQ(journal->asked, (std::vector<Journal::Asked>{{0, "ACC", 0}}));
        EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc) == image, row.written);
        if (!row.written) {
            EXPECT_EQ(CommandsOf(rig, 0x0F), 0);
            EXPECT_EQ(rig.module.LastErrorText(), "the journal's word");
            EXPECT_TRUE(Has(rig.Log(), "the journal's word\r\n")) << rig.Log();
        }
        EXPECT_EQ(Has(rig.Progress(), "Warning: the journal's word\n"), row.answer == 1) << rig.Progress();
    }
}

// The ACC's reset restarts the reader: it is waited for wherever it stands in the file, so that
// the version read back after the run is the restarted reader's.
TEST(UpdateDriver, TheAccIsWaitedForAfterItsResetWhereverItStands) {
    struct Row {
        const char* what;
        uint16_t readerType;
        bool accFirst;
        bool repeat;
        bool waits;
    };
    for (const Row& row : {
             Row{"ACC before another update", 45, true, false, true},
             Row{"ACC as the last update", 45, false, false, true},
             Row{"ACC as the last update, repeated", 45, false, true, true},
             Row{"ACC of type 94 as the last update", 94, false, false, true},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(row.readerType)));
        if (!row.accFirst) rig.AddRecord(CONTROLLER_SCR, {1});
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        if (row.accFirst) rig.AddRecord(CONTROLLER_SCR, {1});
        rig.module.SetReconnectAlways(row.repeat);
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
        EXPECT_EQ(Has(rig.Progress(), "Waiting for reboot of Reader..."), row.waits) << rig.Progress();
        // Read back after the wait: the ACC runs the file's version.
        EXPECT_TRUE(Has(rig.Progress(), "Reading the Reader's information after the update...OK\n"))
            << rig.Progress();
        EXPECT_EQ(rig.module.Outcomes().at(1 - (row.accFirst ? 1 : 0)).now, "2.1.0") << rig.Progress();
    }
    // The ACC of type 94 alone in its run waits for the reader all the same.
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(94)));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...reconnected successful\n"));
    EXPECT_FALSE(Has(rig.Progress(), "Update 1:")) << "a run of one update is not numbered";
}

TEST(UpdateDriver, AFailureEndsTheRunBeforeTheNextRecord) {
    struct Row {
        const char* what;
        std::vector<ControllerType> types;  // before the ACC record, which must not run
        bool prepared;                      // images converted already (no conversion)
        int result;
        const char* text;
    };
    std::vector<Row> rows{
        Row{"two keyboard records", {CONTROLLER_KB, CONTROLLER_KB}, true, UPD_ERR_MULTIPLE_BANKS, ""},
        Row{"a controller type nobody knows", {0x70000}, true, UPD_ERR_UNSUPPORTED_CONTROLLER, ""},
        Row{"an RF controller image that does not convert",
            {CONTROLLER_RFC},
            false,
            UPD_ERR_FILE_CORRUPTION,
            ""},
    };
    // A controller of the reader whose procedure is not built yet, while there is one.
    std::string unbuiltText;
    for (ControllerType type : std::initializer_list<ControllerType>{CONTROLLER_FPGA, CONTROLLER_RFC,
                                                                     CONTROLLER_BL, CONTROLLER_KB, 0x60001}) {
        const DispatchRow* found = FindDispatchRow(type, 45, DispatchFacts{});
        if (found == nullptr || found->action != DispatchAction::Run || found->family != nullptr) continue;
        unbuiltText =
            "Update of " + ControllerDisplayName(type) + " is not supported yet by this program version\n";
        rows.push_back(Row{"a procedure this program does not have yet",
                           {type},
                           true,
                           UPD_ERR_UNSUPPORTED_CONTROLLER,
                           unbuiltText.c_str()});
        break;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        for (const ControllerType type : row.types) rig.AddRecord(type, {'n', 'o', 't', ' ', 'S', '3'});
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetImagesPrepared(row.prepared);
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.result);
        EXPECT_TRUE(Has(rig.Progress(), row.text)) << rig.Progress();
        EXPECT_EQ(CommandsOf(rig, 0x0F), 0) << "nothing of the ACC was sent";
    }
    // A procedure's failure ends the run with its code; the records after it stay untouched.
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
    rig.AddFault("0x0F/acc/reset:status:0x84");
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    rig.AddRecord(CONTROLLER_SCR, {1});
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_RESET);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_FALSE(Has(rig.Progress(), "Update 2:"));
}

// What the driver and the procedures refuse when they reach a record is judged for the whole
// file before its first frame: with an ACC record in front, nothing of it is sent. (These
// records never pass the check of a file against the reader; a caller of the driver can hand
// them over all the same.)
TEST(UpdateDriver, ARecordRefusedLaterInTheFileIsRefusedBeforeTheFirstFrame) {
    struct Row {
        const char* what;
        uint16_t readerType;
        uint8_t readerRevision;
        std::function<void(ProcedureRig&)> records;  // behind the ACC record
        int result;
        const char* text;
    };
    const Row rows[] = {
        {"an FPGA record naming a bank", 43, 0,
         [](ProcedureRig& rig) {
             auto& r = rig.AddRecord(CONTROLLER_FPGA, MakeTestImage(3000, kNew, 2));
             r.hasBankNumber = 1;
             r.bankNumber = 1;
         },
         UPD_ERR_MULTIPLE_BANKS,
         "record 2 (FPGA) names bank 1, and the update of FPGA on this reader takes no bank"},
        {"an RF controller of a reader revision no procedure knows", 86, 2,
         [](ProcedureRig& rig) { rig.AddRecord(CONTROLLER_RFC, MakeTestImage(3000, kNew, 2)); },
         UPD_ERR_DEVICE_INFO_REQUIREMENTS,
         "record 2 (RFC) is for reader revision 2, for which this program has no update of RFC"},
        {"more records than a reader takes", 45, 0,
         [](ProcedureRig& rig) {
             for (size_t i = 1; i < kMaxFirmwareRecords + 1; ++i) rig.AddRecord(CONTROLLER_FPGA, {1, 2, 3});
         },
         UPD_ERR_TOO_MUCH_WORK, "the file holds 65 records, and a reader takes at most 64"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions(row.readerType);
        options.readerRevision = row.readerRevision;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        row.records(rig);
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.result);
        EXPECT_EQ(rig.Progress(), std::string("Firmware file refused before the update: ") + row.text + "\n");
        EXPECT_TRUE(Has(rig.Log(), row.text));
        EXPECT_EQ(CommandsOf(rig, 0x0F), 0) << "something of the file was sent";
    }
}

// A cancel is a promise that nothing more is written to the reader but what finishes a
// controller whose flash was touched: the record in hand (here in the wait for the reboot after
// the ACC's reset) is finished first, no later record starts, neither the result query nor the
// note's CPU reset goes out, and the log says which records were left out.
TEST(UpdateDriver, ACancelStartsNoFurtherRecordAndTheLogNamesTheOnesLeftOut) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew, 7));
    rig.AddRecord(CONTROLLER_FPGA, {1, 2, 3});
    rig.module.SetImagesPrepared(true);
    rig.module.NoteFactoryDefaults(true);
    rig.progress.onCall = [&rig](const std::string& text, int) {
        if (Has(text, "Waiting for reboot of Reader...")) rig.module.RequestCancel();
    };
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_CANCELED);
    EXPECT_FALSE(rig.module.Failed()) << "a cancel is no failure";
    for (const auto& frame : rig.TransferFrames()) EXPECT_EQ(frame.data.at(0), TARGET_ACC);
    EXPECT_EQ(CommandsOf(rig, 0x6E), 0);
    EXPECT_EQ(CommandsOf(rig, 0x63), 0);
    const std::string told =
        "The update was cancelled while the ACC was being updated: it was finished first";
    const std::string left =
        "Update of BL not started: the update was cancelled\n\r\n"
        "Update of FPGA not started: the update was cancelled\n\r\n";
    EXPECT_TRUE(Has(rig.Progress(), told)) << rig.Progress();
    EXPECT_TRUE(Has(rig.Log(), told)) << rig.Log();
    EXPECT_TRUE(Has(rig.Log(), left)) << rig.Log();
    EXPECT_FALSE(Has(rig.Log(), "Ready"));

    // A cancel given before the run: nothing at all reaches the reader.
    rig.Reader().ClearCommandLog();
    rig.module.RequestCancel();
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_CANCELED);
    EXPECT_TRUE(rig.Reader().CommandLog().empty());
}

// After the records the reader's information is read again, a cancel or none: the read changes
// nothing, and only the reader's word after the run's last step says that a controller runs its
// new image. After a cancel while the reader flashes (the stop finishes the image and the reader's
// restart first), or once the last record has ended, the controller is updated by that word.
TEST(UpdateDriver, TheReadersInformationIsReadAfterTheLastStepCancelOrNone) {
    struct Row {
        const char* what;
        const char* cancelAt;  // the text on which the cancel is given; nullptr: none
        const char* told;      // the read's line
        int reads;             // of the reader's information, after the run
    };
    const Row rows[] = {
        {"no cancel", nullptr, "Reading the Reader's information after the update...OK\n", 1},
        {"while the reader flashes", "+", "Reading the Reader's information after the update...OK\n", 1},
        {"once the last record ended", "Ready", "Reading the Reader's information after the update...OK\n",
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions(45);
        options.transfer[TARGET_ACC].flashBusyPolls = 2;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetImagesPrepared(true);
        rig.module.SetReconnectAlways(true);  // the reader waited for after the ACC's reset: it answers then
        uint64_t asked = UINT64_MAX;          // the last command before the read's turn
        rig.progress.onCall = [&](const std::string& text, int) {
            const std::string shown = text.ends_with("\n") ? text.substr(0, text.size() - 1) : text;
            if (row.cancelAt != nullptr && shown == row.cancelAt) rig.module.RequestCancel();
            if (Has(text, "Reading the Reader's information after the update...")) {
                asked = 0;
                for (const auto& c : rig.Reader().CommandLog()) asked = std::max(asked, c.seq);
            }
        };
        rig.module.ExecuteUpdates();
        EXPECT_TRUE(Has(rig.Progress(), row.told)) << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), row.told)) << rig.Log();
        ASSERT_NE(asked, UINT64_MAX) << rig.Progress();
        int reads = 0;
        bool others = false;
        for (const auto& c : rig.Reader().CommandLog()) {
            if (c.seq > asked && c.command == 0x66) ++reads;
            others = others || (c.seq > asked && c.command != 0x66 && c.command != 0x52);
        }
        EXPECT_GE(reads, row.reads);
        EXPECT_FALSE(others) << "after the records only the read of the reader's information";
        ASSERT_EQ(rig.module.Outcomes().size(), 1u);
        EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Updated)
            << OutcomeLine(rig.module.Outcomes()[0]);
        EXPECT_EQ(rig.module.Outcomes()[0].now, "2.1.0");
    }
}

// The demo of the README (a type-84 reader over TCP/IP, its ACC and its bootloader from
// "rm84-acc-bl-1.9.0") closed while it waits for a reboot: the wizard's close cancels and
// waits for the worker. Each controller is finished with its reboot (the reader is waited for
// before the cancel takes effect), and the bootloader's flash is never left half written:
// untouched when the close came in the ACC's reboot (the run stops before the bootloader),
// holding its whole new image when it came in its own.
TEST(UpdateDriver, TheDemoClosedDuringEachRebootWaitLeavesTheBootloaderAsItWas) {
    ::unsetenv(kFirmwareFileKeySetting);  // the samples are written with the program's own key
    const char* source = std::getenv("ZV_SOURCE_DIR");
    const std::string path =
        std::string(source != nullptr ? source : ".") + "/data/firmware/rm84-acc-bl-1.9.0.ulvo.fw.xml";
    for (const int wait : {1, 2}) {
        SCOPED_TRACE(wait == 1 ? "the ACC's reboot" : "the bootloader's reboot");
        // The bootloader's wait gives the reader 20 s: at this clock a second of real time in
        // which the test closes the run; the reader is back within a quarter of it.
        ProcedureRig rig(0.05);
        zv::sim::ReaderOptions options = AccReaderOptions(84);
        options.bootMs = 5000;
        options.transfer[TARGET_BL].maxTimeoutMs = 65535;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        const auto bootloaderBefore = rig.Reader().FlashImage(zv::sim::Controller::Bootloader);

        zv::os::ManualResetEvent waiting;
        int waits = 0;
        rig.progress.onCall = [&](const std::string& text, int) {
            if (Has(text, "Waiting for reboot of Reader...") && ++waits == wait) waiting.Set();
        };
        RunWatch watch;
        watch.progress = &rig.progress;
        ASSERT_EQ(rig.module.Run(&watch, path.c_str(), nullptr, rig.logs.Path().c_str(),
                                 RUN_FILE_CALLBACK | RUN_FLAG_THREAD | RUN_FLAG_NO_BAUD_SEARCH, RecordRun),
                  0);
        ASSERT_TRUE(waiting.Wait(static_cast<uint32_t>(ProgramMsFor(20000)))) << rig.Progress();
        const auto closed = std::chrono::steady_clock::now();
        rig.module.RequestCancel();
        ASSERT_TRUE(rig.module.WaitForUpdateThread(static_cast<uint32_t>(ProgramMsFor(10000))));
        const auto ended = std::chrono::steady_clock::now();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - closed).count(), 2000);
        {
            // The bootloader is the run's last record: written whole and the reader back, the
            // run ends as it did.
            std::lock_guard<std::mutex> lock(watch.mutex);
            EXPECT_EQ(watch.end, wait == 1 ? UPD_ERR_CANCELED : 0) << rig.Progress();
        }
        const auto bootloader = rig.Reader().FlashImage(zv::sim::Controller::Bootloader);
        if (wait == 1) {
            EXPECT_EQ(bootloader, bootloaderBefore);
            for (const auto& frame : rig.TransferFrames()) EXPECT_NE(frame.data.at(0), TARGET_BL);
        } else {
            auto [first, last] = rig.module.controllerMap().equal_range(CONTROLLER_BL);
            ASSERT_NE(first, last);
            const FirmwareControllerRecord& record = *first->second;
            EXPECT_EQ(bootloader,
                      std::vector<uint8_t>(record.data.begin(), record.data.begin() + record.dataSize));
        }
        if (wait == 1) {
            EXPECT_EQ(KeptUpdateLogs(rig).size(), 1u) << "the cancelled run's log is kept";
            EXPECT_TRUE(Has(KeptLogText(rig), "Update of BL not started: the update was cancelled"))
                << KeptLogText(rig);
        } else {
            EXPECT_TRUE(Has(rig.Progress(),
                            "The update was cancelled while the bootloader was being updated: it was "
                            "finished first"))
                << rig.Progress();
        }
    }
}

// A cancel while the host waits for an answer that never comes (the packet's answer lost) ends
// that wait within about a second of real time, not after the reader's longest time-out (65 s
// here, in real time): nothing is sent after it.
TEST(UpdateDriver, ACancelEndsTheWaitForALostAnswer) {
    ProcedureRig rig(1.0);
    zv::sim::ReaderOptions options = AccReaderOptions(45);
    options.transfer[TARGET_ACC].maxTimeoutMs = 65535;
    options.transfer[TARGET_ACC].packetLength = 1024;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/acc/upload#2:noanswer@1x0"));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(5000, kNew));

    std::thread canceller;
    std::atomic<uint64_t> lastBefore{0};
    std::chrono::steady_clock::time_point cancelledAt;
    rig.progress.onCall = [&](const std::string&, int packet) {
        if (packet != 2 || canceller.joinable()) return;
        // Packet 2 goes out after this tick; its answer never comes.
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (const auto& c : rig.Reader().CommandLog())
                lastBefore = std::max<uint64_t>(lastBefore, c.seq);
            cancelledAt = std::chrono::steady_clock::now();
            rig.module.RequestCancel();
        });
    };
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_CANCELED) << rig.Progress();
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelledAt).count(), 2000);
    for (const auto& c : rig.Reader().CommandLog())
        EXPECT_LE(c.seq, lastBefore) << "a command after the cancel";
    // The ACC keeps its upload aside until the update-flash frame: its flash is as it was.
    EXPECT_TRUE(Has(rig.Log(), "Update of ACC cancelled before its flash was changed")) << rig.Log();
    EXPECT_FALSE(Has(rig.Log(), "may be incomplete")) << rig.Log();
    ASSERT_EQ(rig.module.Outcomes().size(), 1u);
    EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
    EXPECT_FALSE(rig.module.Failed()) << "a cancel is no failure";
}

// Once the ACC writes its flash, a cancel waits for its restart too: the reset's answer, and the
// reader's reboot. The run ends as its one record did, and says the image is whole.
TEST(UpdateDriver, ACancelAfterTheImageCheckWaitsForTheRestart) {
    struct Row {
        const char* what;
        const char* cancelAfter;
        bool lateReset;
    };
    for (const Row& row : {Row{"the reset's answer cut", "4. Step: Reset ACC...", true},
                           Row{"the reboot wait", "Waiting for reboot of Reader...", false}}) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(0.05);  // the reader's time-out of 65 s is 3.3 s of real time
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        if (row.lateReset) {
            ASSERT_NO_FATAL_FAILURE(
                rig.AddFault("0x0F/acc/reset:late:" + std::to_string(ProgramMsFor(1500))));
        }
        const auto image = MakeTestImage(3000, kNew);
        rig.AddRecord(CONTROLLER_ACC, image);
        rig.module.SetImagesPrepared(true);
        rig.module.SetReconnectAlways(true);
        if (row.lateReset) {
            // The cancel comes while the host waits for the reset's answer.
            CancelAfterText cancel(rig, row.cancelAfter);
            EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        } else {
            rig.progress.onCall = [&](const std::string& text, int) {
                if (Has(text, row.cancelAfter)) rig.module.RequestCancel();
            };
            EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        }
        EXPECT_TRUE(Has(rig.Log(), "ACC flash: image check OK")) << rig.Log();
        EXPECT_TRUE(Has(rig.Log(), "Waiting for reboot of Reader...reconnected successful")) << rig.Log();
        EXPECT_TRUE(
            Has(rig.Log(), "The update was cancelled while the ACC was being updated: it was finished first"))
            << rig.Log();
        EXPECT_TRUE(Has(rig.Log(), "The update was cancelled after its last record had finished"))
            << rig.Log();
        ASSERT_EQ(rig.module.Outcomes().size(), 1u);
        EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Updated);
        EXPECT_FALSE(Has(rig.Log(), "may be incomplete"));
        EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
        EXPECT_TRUE(ReachReaderAgain(rig));
    }
}

TEST(UpdateDriver, TheReaderIsAskedForTheResultWhereItReportsOne) {
    struct Row {
        uint16_t readerType;
        bool asked;
    };
    for (const Row& row : {Row{45, true}, Row{84, false}}) {
        SCOPED_TRACE(row.readerType);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(row.readerType)));
        rig.Reader().SetUpdateResultText("ACC 2.1.0 installed");
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.AddRecord(CONTROLLER_FPGA, {1, 2, 3});  // no FPGA update on these types: passed over
        rig.module.SetReconnectAlways(true);        // to find the reader again after the ACC
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
        EXPECT_EQ(CommandsOf(rig, 0x6E), row.asked ? 1 : 0);
        const std::string line = "\n>> Result of Firmware Update: ACC 2.1.0 installed\n";
        EXPECT_EQ(Has(rig.Progress(), line), row.asked) << rig.Progress();
        EXPECT_EQ(Has(rig.Log(), line + "\r\n"), row.asked);
    }
}

TEST(UpdateDriver, TheFactoryDefaultsNoteResetsTheReaderOnce) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(86)));
    // A bootloader this reader's revision does not take is only converted: the run sends nothing
    // of its own.
    const std::string text = record_text::SRecordText(MakeTestImage(600, kNew), 32, 0x1000, true);
    const auto onlyConverted = [&] {
        rig.ClearRecords();
        rig.AddRecord(CONTROLLER_BL, std::vector<uint8_t>(text.begin(), text.end()));
    };
    onlyConverted();
    // As a procedure leaves it when the reader fell back to its defaults (once, with the first
    // line of the run).
    bool noted = false;
    rig.progress.onCall = [&rig, &noted](const std::string&, int) {
        if (!std::exchange(noted, true)) rig.module.NoteFactoryDefaults(true);
    };
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
    EXPECT_EQ(CommandsOf(rig, 0x63), 1);
    EXPECT_TRUE(Has(rig.Progress(),
                    "              I M P O R T A N T   N O T E !!\n"
                    "Due to the significant Firmware Version step,\n"));
    EXPECT_FALSE(Has(rig.Log(), "I M P O R T A N T")) << "the note is for the user, not the log";
    EXPECT_FALSE(rig.module.FactoryDefaultsNoted());

    rig.progress.onCall = nullptr;
    rig.Reader().ClearCommandLog();
    onlyConverted();
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
    EXPECT_EQ(CommandsOf(rig, 0x63), 0);
}

// However a run ends, its record says how, and the update log ends with that: the summary of the
// controllers and the sentence the wizard's box begins with (the run's end read from the same
// record). A cancel after the last record is told as such, not as a run that ran to its end.
TEST(UpdateDriver, TheLogEndsAsTheRunsRecordTellsForEachWayItEnds) {
    struct Row {
        const char* way;
        bool furtherRecord;    // a bootloader record behind the ACC's
        const char* cancelAt;  // a progress text after which the run is cancelled; none
        const char* fault;     // a fault of the reader; none
        RunEndKind kind;
        std::string sentence;  // the log's last line, or its beginning (a failure's text follows)
    };
    const Row rows[] = {
        {"completed", false, nullptr, nullptr, RunEndKind::Completed, "The update ran to its end."},
        {"cancelled after its last record", false, "Ready", nullptr, RunEndKind::CancelledAfterLastRecord,
         "The update was cancelled after its last record had finished."},
        {"cancelled before its last record", true, "Ready", nullptr, RunEndKind::Cancelled,
         "The update was cancelled."},
        {"failed", false, nullptr, "0x0F/acc/activate:status:0x83", RunEndKind::Failed,
         "The update ended with an error: Error "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        if (row.furtherRecord) rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew, 7));
        rig.module.SetImagesPrepared(true);
        rig.module.SetReconnectAlways(true);
        if (row.fault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        }
        if (row.cancelAt != nullptr) {
            rig.progress.onCall = [&rig, &row](const std::string& text, int) {
                if (Has(text, row.cancelAt)) rig.module.RequestCancel();
            };
        }
        const int result = rig.module.ExecuteUpdates();
        EXPECT_EQ(rig.module.RunEnding().kind, row.kind) << rig.Log();
        EXPECT_EQ(rig.module.RunEnding().code, result);
        // The module's last word on the run, without the file run's end of its logs.
        rig.module.SetRunMode(0);
        rig.module.ReportResult(result);
        std::string log = rig.Log();
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(log.substr(at, end - at));
        const std::vector<std::string> expected =
            RunEndLines(rig.module.RunEnding(), rig.module.GetErrorText(result), rig.module.Outcomes());
        ASSERT_GE(lines.size(), expected.size() + 1) << log;
        EXPECT_EQ(
            std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(expected.size()), lines.end()),
            expected)
            << log;
        EXPECT_TRUE(lines.back().starts_with(row.sentence)) << lines.back();
        EXPECT_TRUE(lines[lines.size() - expected.size()].starts_with("Result: ")) << log;
    }
}

// A cancel that comes once the images are in changes nothing of them: the run ends as its
// records did, nothing more is sent to the reader (neither the result query nor the note's
// CPU reset), and the note is still told, in the log as well, with what the user must do. A
// cancel before the last record ends the run and tells the note all the same. Nothing of the
// run reaches the next one of the same module.
TEST(UpdateDriver, ACancelOnceTheImagesAreInSendsNothingMoreAndStillTellsTheNote) {
    struct Row {
        const char* when;
        bool furtherRecord;  // a bootloader record behind the ACC's
        int result;
        int queries;  // result queries that reached the reader
    };
    const std::string note =
        "The update was cancelled before the CPU-Reset:\nplease switch the Reader off and on.\n";
    for (const Row& row :
         {Row{"during the result query", false, 0, 1}, Row{"after the last record", false, 0, 0},
          Row{"before the last record", true, UPD_ERR_CANCELED, 0}}) {
        SCOPED_TRACE(row.when);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(45)));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        if (row.furtherRecord) rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew, 7));
        rig.AddRecord(CONTROLLER_FPGA, {1, 2, 3});  // passed over on this type; the result is asked for
        rig.module.SetImagesPrepared(true);
        rig.module.SetReconnectAlways(true);
        const bool duringQuery = std::string(row.when) == "during the result query";
        rig.progress.onCall = [&rig, duringQuery](const std::string& text, int) {
            if (Has(text, "4. Step: Reset ACC...")) rig.module.NoteFactoryDefaults(true);
            if (!duringQuery && Has(text, "Ready")) rig.module.RequestCancel();
        };
        if (duringQuery) {
            rig.Reader().SetCommandHandler(0x6E, [&rig](zv::sim::CommandContext&) {
                rig.module.RequestCancel();
                return zv::sim::Status(zv::sim::kStatusOk);
            });
        }
        EXPECT_EQ(rig.module.ExecuteUpdates(), row.result) << rig.Progress();
        EXPECT_EQ(CommandsOf(rig, 0x6E), row.queries);
        EXPECT_EQ(CommandsOf(rig, 0x63), 0) << "no CPU reset after the cancel";
        for (const auto& frame : rig.TransferFrames()) EXPECT_EQ(frame.data.at(0), TARGET_ACC);
        EXPECT_TRUE(Has(rig.Progress(), note)) << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), note)) << rig.Log();
        EXPECT_EQ(Has(rig.Log(), "The update was cancelled after its last record had finished"),
                  row.result == 0)
            << rig.Log();
        if (row.furtherRecord) {
            EXPECT_TRUE(Has(rig.Log(), "Update of BL not started: the update was cancelled")) << rig.Log();
        }

        // The next run of the same module knows nothing of an earlier one's note: not even of
        // one that a run which failed after its first record left untold.
        rig.module.ClearCancel();
        rig.progress.onCall = [&rig](const std::string& text, int) {
            if (Has(text, "4. Step: Reset ACC...")) rig.module.NoteFactoryDefaults(true);
        };
        const auto clearProgress = [&rig] {
            std::lock_guard<std::mutex> lock(rig.progress.mutex);
            rig.progress.text.clear();
        };
        clearProgress();
        rig.module.controllerMap().erase(CONTROLLER_BL);
        rig.AddRecord(CONTROLLER_BL, MakeTestImage(2000, kNew, 7));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/bl/activate:status:0x83"));
        ASSERT_TRUE(ReachReaderAgain(rig));
        EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_ACTIVATION) << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "I M P O R T A N T")) << "a failed run tells no note";

        {
            std::lock_guard<std::mutex> lock(rig.progress.mutex);
            rig.progress.onCall = nullptr;
        }
        clearProgress();
        rig.Reader().ClearCommandLog();
        rig.module.controllerMap().erase(CONTROLLER_BL);
        ASSERT_TRUE(ReachReaderAgain(rig));
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Log();
        EXPECT_EQ(CommandsOf(rig, 0x63), 0);
        EXPECT_FALSE(Has(rig.Progress(), "I M P O R T A N T")) << rig.Progress();
    }
}

TEST(UpdateDriver, ABootloaderOfType64ThatIsNotNewerIsPassedOver) {
    ProcedureRig rig;
    zv::sim::ReaderOptions options = AccReaderOptions(64);
    options.versions[zv::sim::Controller::Bootloader] = Version{2, 3, 0};
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddRecord(CONTROLLER_BL, {1, 2, 3}, "2.3.9");
    rig.module.SetImagesPrepared(true);
    EXPECT_EQ(rig.module.ExecuteUpdates(), 0);
    EXPECT_TRUE(Has(rig.Progress(), "Firmware Update of BL not nessesary\n"));
}

// A module given the file read once for many readers converts an image as its own read would:
// the bootloader record a type-86 reader of revision 0 only converts, run twice without a new
// read, is converted again the second time, as the module's own converter converts its result
// again (and refuses it: it is no text any more). Each run ends as it ends with the module's own
// read.
TEST(UpdateDriver, ASharedFilesImageIsConvertedAsTheModulesOwnRead) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(86)));
    ::unsetenv(kFirmwareFileKeySetting);  // the program's own key
    TempDir dir;
    const std::vector<uint8_t> image = MakeTestImage(600, kNew);
    const std::string text = record_text::SRecordText(image, 32, 0x1000, true);
    const std::string path = WriteFirmwareFile(dir, "bl.ulvo.fw.xml", true, 86, [&](FirmwareUpdateData& d) {
        d.ClearControllerMap();
        d.AddRecord(Record(CONTROLLER_BL, std::vector<uint8_t>(text.begin(), text.end())));
    });
    ZVDM_FwUpdModule reading(&rig.reader);
    ASSERT_EQ(reading.ReadFirmwareFile(path.c_str()), 0);
    const auto file = SharedFirmwareFile::TakeFrom(reading, path);

    std::vector<int> results[2];
    std::vector<uint8_t> converted[2];
    for (const bool shares : {false, true}) {
        SCOPED_TRACE(shares ? "the shared file" : "its own read");
        ZVDM_FwUpdModule m(&rig.reader);
        m.TakeReaderInfo(rig.module.ReaderInformation());
        if (shares) m.UseSharedFile(file);
        ASSERT_EQ(m.ReadFirmwareFile(path.c_str()), 0);
        for (int run = 0; run < 2; ++run) {
            results[shares].push_back(m.ExecuteUpdates());
            if (run == 0) {
                const FirmwareControllerRecord& bl = *m.controllerMap().find(CONTROLLER_BL)->second;
                converted[shares].assign(bl.Image().begin(), bl.Image().begin() + bl.dataSize);
            }
        }
    }
    EXPECT_EQ(results[0], (std::vector<int>{0, UPD_ERR_FILE_CORRUPTION}));
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(converted[0], image);
    EXPECT_EQ(converted[1], image);
    EXPECT_TRUE(rig.Reader().CommandLog().empty()) << "a record that is only converted sends nothing";
}

TEST(UpdateDriver, SeveralAccRecordsAreHandedOverByTheirPlace) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(94)));
    for (int i = 0; i < 2; ++i) {
        auto& record = rig.AddRecord(CONTROLLER_ACC, {}, "2.1.0");
        record.hasPartitions = 1;
        record.partitionDataSize[1] = 1000 + i;
        record.partitionData[1] = MakeTestImage(1000 + i, kNew, i + 1);
    }
    // Without the ACC's reset the reader runs the new image from its next restart: the run ends
    // as one whose controller does not run it yet.
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_RESET);
    ASSERT_EQ(rig.module.Outcomes().size(), 2u);
    EXPECT_EQ(rig.module.Outcomes()[1].outcome, Outcome::NotRunning) << OutcomeLine(rig.module.Outcomes()[1]);
    EXPECT_TRUE(Has(rig.Progress(), "still runs 1.8.3: restart the Reader")) << rig.Progress();
    std::vector<uint32_t> banks;
    for (const auto& [type, record] : rig.module.controllerMap()) banks.push_back(record->bankNumber);
    EXPECT_EQ(banks, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Count(rig.Progress(), "Activate File Upload for Partition 1\n"), 2);
    EXPECT_TRUE(Has(rig.Progress(), "ACC flash: 1001 bytes written"));
}

// A file that asks for far more work than a reader takes (an ACC image in 5,000 partitions,
// each an activate, an upload and a wait for the flash) is refused while it is read: nothing
// reaches the reader and no partition is begun.
TEST(UpdateDriver, AFileOfThousandsOfPartitionsIsRefusedBeforeAnythingIsSent) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(94)));
    TempDir files;
    const std::string file =
        WriteFirmwareFile(files, "parts.ulvo.fw.xml", true, 94, [](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            data.AddRecord(PartitionRecord(CONTROLLER_ACC, 5000));
        });
    // A bound far beyond a refusal; a run that works through the partitions is cancelled there.
    const RunOutcome outcome = RunFile(rig, file, 20000);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.result, UPD_ERR_TOO_MUCH_WORK) << rig.Progress();
    EXPECT_TRUE(rig.TransferFrames().empty());
    EXPECT_FALSE(Has(rig.Progress(), "Activate File Upload for Partition")) << rig.Progress();
}

// A whole file run of the program: the file read and checked, the driver, the ACC updated on
// each port kind and the reader found again, running the new firmware.
class FileRun : public ::testing::TestWithParam<TransportKind> {};

TEST_P(FileRun, UpdatesTheAccAndTheReaderRunsTheNewFirmware) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(GetParam(), AccReaderOptions(45)));
    TempDir files;
    const auto image = MakeTestImage(20000, kNew);
    const std::string file =
        WriteFirmwareFile(files, "acc.ulvo.fw.xml", true, 45, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            auto record = Record(CONTROLLER_ACC, image);
            record->firmwareVersion = "2.1.0";
            data.AddRecord(std::move(record));
        });
    rig.module.SetReconnectAlways(true);  // the wizard's Repeat: find the reader again after the reset
    const int result = rig.module.Run(&rig.progress, file.c_str(), nullptr, rig.logs.Path().c_str(),
                                      RUN_FILE_CALLBACK | RUN_FLAG_NO_BAUD_SEARCH, RecordProgress);
    EXPECT_EQ(result, 0) << rig.Progress();
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
    EXPECT_EQ(rig.Reader().ControllerVersion(zv::sim::Controller::Acc), kNew);
    EXPECT_EQ(rig.ReportedAccVersion(), (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_TRUE(Has(rig.Progress(), "reconnected successful\nReady\n"));
}

INSTANTIATE_TEST_SUITE_P(Ports, FileRun,
                         ::testing::Values(TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb),
                         [](const auto& info) { return std::string(zv::sim::TransportName(info.param)); });

}  // namespace

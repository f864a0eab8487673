// The record of each controller's outcome: what the requests of each family do to it as they
// go out and are answered (the families' rules as the dispatch table has them), how the answers
// and the versions the reader tells after the run judge it, and the lines every view renders.
// Then the answers that alone do not make a controller updated: the bootloader terminal's word
// on the flash at the end of an XMODEM transfer, and a CPU reset the reader refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "update/flash_record.h"
#include "update/procedures/transfer_session.h"
#include "update/stop_rule.h"
#include "update/update_dispatch.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;
using Answer = FlashRecord::Answer;
using R = FlashRoad;

// The rules of the procedure the dispatch table gives a controller type on a reader type.
const FlashRules* RulesOf(ControllerType controller, unsigned readerType) {
    const DispatchRow* row = FindDispatchRow(controller, readerType, {});
    return row != nullptr ? FlashRulesOf(*row) : nullptr;
}

ControllerOutcome Planned(const char* kind, const char* from, Outcome outcome = Outcome::Untouched) {
    ControllerOutcome c;
    c.kind = kind;
    c.from = from;
    c.to = "2.1.0";
    c.outcome = outcome;
    return c;
}

// The record of one entry under `rules`, entered.
void EnterUnder(FlashRecord& record, const FlashRules* rules, int parts = 1) {
    record.Begin({Planned("X", "1.8.3")}, {"2.1.0"});
    record.Enter(0, rules, parts);
}

Outcome Now(const FlashRecord& record) {
    return record.Outcomes().at(0).outcome;
}

// One request of a family and its answer, and what the entry is once it is answered.
struct Exchange {
    R road;
    uint8_t target;
    uint8_t code;
    bool last;
    Answer answer;
    Outcome after;
};

void Play(FlashRecord& record, const std::vector<Exchange>& exchanges) {
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& e = exchanges[i];
        SCOPED_TRACE("exchange " + std::to_string(i));
        record.Sent(e.road, e.target, e.code, e.last);
        record.Answered(e.road, e.target, e.code, e.last, e.answer);
        EXPECT_EQ(Now(record), e.after) << OutcomeName(Now(record));
    }
}

constexpr Answer kGood = Answer::Good;
constexpr Answer kRefused = Answer::Refused;
constexpr Answer kLost = Answer::Lost;
constexpr Outcome kUntouched = Outcome::Untouched;
constexpr Outcome kUpdated = Outcome::Updated;
constexpr Outcome kIncomplete = Outcome::Incomplete;
constexpr Outcome kErased = Outcome::Erased;

// Each family's frames as the reader writes them: a request that changes nothing of the flash
// leaves the controller untouched, one the reader refuses is taken back, one whose answer is
// lost counts as carried out, and only the answer that confirms the image makes it updated.
TEST(OutcomeRecord, EachFamilysFramesMoveItsControllerAsTheReaderWrites) {
    struct Row {
        const char* name;
        ControllerType controller;
        unsigned readerType;
        int parts;
        std::vector<Exchange> exchanges;
    };
    const Row rows[] = {
        // The ACC keeps the upload aside; the update-flash frame writes it, busy until done.
        {"ACC",
         CONTROLLER_ACC,
         45,
         1,
         {{R::Frame, TARGET_ACC, FUNCTION_ACTIVATE, false, kGood, kUntouched},
          {R::Frame, TARGET_ACC, FUNCTION_UPLOAD, false, kGood, kUntouched},
          {R::Frame, TARGET_ACC, FUNCTION_UPLOAD, true, kGood, kUntouched},
          {R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kLost, kIncomplete},
          {R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood, kUpdated},
          {R::Frame, TARGET_ACC, FUNCTION_RESET, false, kGood, kUpdated}}},
        // The update-flash frame refused at once: nothing was written.
        {"ACC flash refused",
         CONTROLLER_ACC,
         45,
         1,
         {{R::Frame, TARGET_ACC, FUNCTION_UPLOAD, true, kGood, kUntouched},
          {R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kRefused, kUntouched}}},
        // A refused reset leaves the image to the version read back.
        {"ACC reset refused",
         CONTROLLER_ACC,
         45,
         1,
         {{R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood, kUpdated},
          {R::Frame, TARGET_ACC, FUNCTION_RESET, false, kRefused, kIncomplete}}},
        // Two partitions: the first one flashed is half an image.
        {"ACC partitions",
         CONTROLLER_ACC,
         94,
         2,
         {{R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood, kIncomplete},
          {R::Frame, TARGET_ACC, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood, kUpdated}}},
        // The bootloader: deleted, written packet by packet, confirmed by its reset.
        {"bootloader",
         CONTROLLER_BL,
         45,
         1,
         {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kLost, kErased},
          {R::Frame, TARGET_BL, FUNCTION_UPLOAD, false, kGood, kErased},
          {R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kLost, kErased},
          {R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Frame, TARGET_BL, FUNCTION_RESET, false, kGood, kUpdated}}},
        {"bootloader delete refused",
         CONTROLLER_BL,
         45,
         1,
         {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kRefused, kUntouched}}},
        // The RF controller of type 86 through its loader; frames to another target are not its.
        {"RF controller",
         CONTROLLER_RFC,
         86,
         1,
         {{R::Frame, TARGET_ACC, FUNCTION_DELETE, false, kGood, kUntouched},
          {R::Frame, TARGET_RFC, FUNCTION_DELETE, false, kGood, kErased},
          {R::Frame, TARGET_RFC, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Frame, TARGET_RFC, FUNCTION_RESET, false, kLost, kIncomplete}}},
        // The FPGA of its own: its memory's reset confirms the image, the CPU reset restarts it.
        {"FPGA",
         CONTROLLER_FPGA,
         43,
         1,
         {{R::Frame, TARGET_FPGA, FUNCTION_DELETE, false, kGood, kErased},
          {R::Frame, TARGET_FPGA, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Frame, TARGET_FPGA, FUNCTION_RESET, false, kGood, kUpdated},
          {R::Command, 0, 0x63, false, kRefused, kIncomplete}}},
        // The barcode engine gets the whole image with the start of its install.
        {"barcode engine",
         CONTROLLER_BC,
         396,
         1,
         {{R::Frame, TARGET_BC, FUNCTION_DELETE, false, kGood, kErased},
          {R::Frame, TARGET_BC, FUNCTION_UPLOAD, true, kGood, kErased},
          {R::Frame, TARGET_BC, FUNCTION_RESET, false, kLost, kIncomplete},
          {R::Frame, TARGET_BC, FUNCTION_RESET, false, kGood, kUpdated}}},
        // A module bank takes its image with its last packet.
        {"module bank",
         0x60011,
         45,
         1,
         {{R::Frame, TARGET_RFC, FUNCTION_UPLOAD, false, kGood, kIncomplete},
          {R::Frame, TARGET_RFC, FUNCTION_UPLOAD, true, kGood, kUpdated}}},
        // Two accessories behind the reader: each takes the image, through the tunnel.
        {"accessories",
         CONTROLLER_LED,
         43,
         2,
         {{R::Frame, TARGET_LED, FUNCTION_ACTIVATE, false, kGood, kUntouched},
          {R::Tunnel, 0, FUNCTION_DELETE, false, kGood, kErased},
          {R::Tunnel, 0, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Tunnel, 0, FUNCTION_RESET, false, kGood, kIncomplete},
          {R::Tunnel, 0, FUNCTION_DELETE, false, kGood, kErased},
          {R::Tunnel, 0, FUNCTION_UPLOAD, true, kGood, kIncomplete},
          {R::Tunnel, 0, FUNCTION_RESET, false, kGood, kUpdated},
          {R::Frame, TARGET_LED, FUNCTION_RESET, false, kGood, kUpdated}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FlashRules* rules = RulesOf(row.controller, row.readerType);
        ASSERT_NE(rules, nullptr);
        FlashRecord record;
        EnterUnder(record, rules, row.parts);
        Play(record, row.exchanges);
    }
}

// A request noted as it goes out, that then does not go out (a line out of step, a settling wait
// a cancel cut): the controller is as it was. Requests outside a procedure's entry touch nothing.
TEST(OutcomeRecord, ARequestThatDidNotGoOutIsTakenBack) {
    FlashRecord record;
    EnterUnder(record, RulesOf(CONTROLLER_BL, 45));
    record.Sent(R::Frame, TARGET_BL, FUNCTION_DELETE, false);
    EXPECT_EQ(Now(record), kErased);
    EXPECT_TRUE(record.AnyTouched());
    record.Withdraw();
    EXPECT_EQ(Now(record), kUntouched);
    EXPECT_FALSE(record.AnyTouched());

    record.Leave();
    record.Sent(R::Frame, TARGET_BL, FUNCTION_DELETE, false);
    EXPECT_EQ(Now(record), kUntouched);
}

// The road notes each request in the record as it went and as the reader answered it: only a
// good answer confirms the ACC's flash, a busy one is "not yet" (the flash being written), one the
// reader refused before taking it up (its frame's length) is taken back, one that failed after it
// began (a status that does not say nothing was done) may have written, and one that never went
// out (a run that stopped sending) was never carried out.
TEST(OutcomeRecord, TheRoadNotesEachRequestAsItWentAndAsItWasAnswered) {
    struct Row {
        const char* name;
        const char* fault;  // of the update-flash frame; nullptr: none
        bool sendingStopped;
        Outcome after;
    };
    const Row rows[] = {
        {"answered OK", "0x0F/acc/flash:status:0x00", false, kUpdated},
        {"answered busy", "0x0F/acc/flash:busy", false, kIncomplete},
        {"refused", "0x0F/acc/flash:status:0x81", false, kUntouched},
        {"failed after the deed", "0x0F/acc/flash:done-status:0x84", false, kIncomplete},
        {"never sent: the run stopped sending", nullptr, true, kUntouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
        if (row.fault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        }
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(600, kNew));
        if (row.sendingStopped) rig.module.StopSending();
        {
            TransferSession s(rig.module.AsRunHost());
            TransferRequest updateFlash;
            updateFlash.target = TARGET_ACC;
            updateFlash.function = FUNCTION_UPDATE_FLASH;
            s.Exchange(updateFlash, kLargeReply);
        }
        EXPECT_EQ(rig.TransferFrames().size(), row.sendingStopped ? 0u : 1u);
        const ControllerOutcome c = rig.module.Outcomes().at(0);
        EXPECT_EQ(c.outcome, row.after) << OutcomeLine(c);
        EXPECT_EQ(rig.module.AnyFlashTouched(), row.after != kUntouched);
    }
}

// The bootloader terminal's bytes as the record tells them apart: FLASHALL typed one character
// at a time (a backspace taking one back) or in one packet, the blocks, EOT and its answer, and
// what the terminal says of the flash. Its word is judged over all it says up to the next command
// typed: a failure word before "done" or after it, in the same read or a later one, is a failure,
// so the verdict does not depend on how the reads cut the bytes. An EOT the bootloader refuses
// ends no image.
TEST(OutcomeRecord, TheTerminalsBytesMoveTheRfControllerByWhatItSays) {
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const Bytes block = [] {
        Bytes b(133, 0x1A);
        b[0] = 0x01;
        return b;
    }();
    const std::string ack(1, '\x06');
    const std::string nak(1, '\x15');
    struct Row {
        const char* name;
        std::string endAnswer;           // what the terminal answers EOT with
        std::vector<std::string> reads;  // what it says then, read by read
        bool typedOneByOne;
        Outcome afterEnd;
        Outcome after;
    };
    for (const Row& row : {
             Row{"done", ack, {"\r\nProgramming flash... done\r\n>"}, true, kIncomplete, kUpdated},
             Row{"done, in one packet",
                 ack,
                 {"\r\nProgramming flash... done\r\n>"},
                 false,
                 kIncomplete,
                 kUpdated},
             Row{"done, cut over two reads",
                 ack,
                 {"\r\nProgramming flash... do", "ne\r\n>"},
                 true,
                 kIncomplete,
                 kUpdated},
             Row{"done, with the end's ACK",
                 ack + "\r\nProgramming flash... done\r\n>",
                 {},
                 true,
                 kUpdated,
                 kUpdated},
             Row{"a failure text",
                 ack,
                 {"\r\nProgramming flash... FAILED: verify error\r\n>"},
                 true,
                 kIncomplete,
                 kIncomplete},
             Row{"done and FAILED in one read",
                 ack,
                 {"\r\nProgramming flash... done\r\nVerifying... FAILED\r\n>"},
                 true,
                 kIncomplete,
                 kIncomplete},
             Row{"done, then FAILED in the next read",
                 ack,
                 {"\r\nProgramming flash... done\r\n", "Verifying... FAILED\r\n>"},
                 true,
                 kIncomplete,
                 kIncomplete},
             Row{"done with the end's ACK, then FAILED",
                 ack + "\r\nProgramming flash... done\r\n",
                 {"Verifying... FAILED\r\n>"},
                 true,
                 kUpdated,
                 kIncomplete},
             Row{"done, then ERROR cut over two reads",
                 ack,
                 {"\r\nProgramming flash... done\r\nVerifying... ER", "ROR 3\r\n>"},
                 true,
                 kIncomplete,
                 kIncomplete},
             Row{"FAILED, then done",
                 ack,
                 {"\r\nVerifying... failed\r\n", "Programming flash... done\r\n>"},
                 true,
                 kIncomplete,
                 kIncomplete},
             Row{"no done", ack, {"\r\nProgramming flash...\r\n>"}, true, kIncomplete, kIncomplete},
             Row{"silence", ack, {}, true, kIncomplete, kIncomplete},
             // Refused: the blocks are no image, and nothing after it confirms one.
             Row{"a refused EOT", nak, {"\r\n>"}, true, kErased, kErased},
         }) {
        SCOPED_TRACE(row.name);
        FlashRecord record;
        EnterUnder(record, RulesOf(CONTROLLER_RFC, 80));
        record.TerminalSent(bytes("\r"));
        record.TerminalReceived(bytes("\r\n>"));
        EXPECT_EQ(Now(record), kUntouched);
        if (row.typedOneByOne) {
            for (const char c : std::string("FLASHALX")) record.TerminalSent(Bytes{static_cast<uint8_t>(c)});
            record.TerminalSent(Bytes{0x08});
            record.TerminalSent(bytes("L"));
            EXPECT_EQ(Now(record), kUntouched) << "not run before its carriage return";
            record.TerminalSent(bytes("\r"));
        } else {
            record.TerminalSent(bytes("FLASHALL"));
        }
        EXPECT_EQ(Now(record), kErased);
        EXPECT_TRUE(record.ReaderMayBeInTerminal());
        record.TerminalSent(block);
        record.TerminalReceived(Bytes{0x06});
        EXPECT_EQ(Now(record), kErased);
        record.TerminalSent(Bytes{0x04});
        record.TerminalReceived(bytes(row.endAnswer));
        EXPECT_EQ(Now(record), row.afterEnd) << "after the end's answer";
        record.TerminalSent(bytes("\r"));
        for (const std::string& read : row.reads) record.TerminalReceived(bytes(read));
        record.TerminalSent(bytes("RESET"));
        // What the terminal says after the next command is no word on the flash.
        record.TerminalReceived(bytes("RESET\r\n done"));
        EXPECT_EQ(Now(record), row.after);
        record.ReaderAnswered();
        EXPECT_FALSE(record.ReaderMayBeInTerminal());
    }
}

// The terminal's words on FLASHALL: an error text (in any case, in one read or cut over two)
// refuses the erase, and the flash stays as it was; its words without one leave it erased, and the
// first block begins the image.
TEST(OutcomeRecord, AnErrorTextOnTheEraseLeavesTheFlashAsItWas) {
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    struct Row {
        const char* name;
        std::vector<std::string> reads;
        Outcome after;
    };
    for (const Row& row : {
             Row{"FAILED", {"FLASHALL\r\nErasing flash... FAILED\r\n>"}, kUntouched},
             Row{"an error text", {"FLASHALL\r\nerror: flash is locked\r\n>"}, kUntouched},
             Row{"FAIL cut over two reads", {"FLASHALL\r\nErasing flash... FA", "IL\r\n>"}, kUntouched},
             Row{"done", {"FLASHALL\r\nErasing flash... done\r\nStart XMODEM-CRC upload now\r\nC"}, kErased},
         }) {
        SCOPED_TRACE(row.name);
        FlashRecord record;
        EnterUnder(record, RulesOf(CONTROLLER_RFC, 80));
        record.TerminalSent(bytes("FLASHALL\r"));
        EXPECT_EQ(Now(record), kErased) << "once it went out, it may have erased";
        for (const std::string& read : row.reads) record.TerminalReceived(bytes(read));
        EXPECT_EQ(Now(record), row.after);
        EXPECT_EQ(record.AnyTouched(), row.after != kUntouched);
    }
}

// After the run the last word is the reader's: an image that went in whole without its
// confirmation is updated only by the version the reader tells; a confirmed one is updated only
// where the reader, read after the run's last step, tells the file's version of it (a controller
// whose version it tells) or answered at all (one it does not tell). A confirmed one whose
// controller tells another version (restarted, or not restarted by the run) does not run it, and
// one of which nothing was read after the run is not known to run it: not-running either way.
TEST(OutcomeRecord, TheVersionReadBackHasTheLastWord) {
    const FlashRules* bootloader = RulesOf(CONTROLLER_BL, 45);
    const FlashRules* fpga = RulesOf(CONTROLLER_FPGA, 43);
    const auto written = [&](FlashRecord& r) {
        r.Sent(R::Frame, TARGET_BL, FUNCTION_UPLOAD, true);
        r.Answered(R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kGood);
    };
    const auto confirmedAndRestarted = [&](FlashRecord& r) {
        written(r);
        r.Sent(R::Frame, TARGET_BL, FUNCTION_RESET, false);
        r.Answered(R::Frame, TARGET_BL, FUNCTION_RESET, false, kGood);
    };
    const FlashRules* acc = RulesOf(CONTROLLER_ACC, 45);
    const auto accFlashed = [&](FlashRecord& r) {
        r.Sent(R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false);
        r.Answered(R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood);
    };
    const auto accResetLost = [&](FlashRecord& r) {
        accFlashed(r);
        r.Sent(R::Frame, TARGET_ACC, FUNCTION_RESET, false);
        r.Answered(R::Frame, TARGET_ACC, FUNCTION_RESET, false, FlashRecord::Answer::Lost);
    };
    const auto accResetGood = [&](FlashRecord& r) {
        accFlashed(r);
        r.Sent(R::Frame, TARGET_ACC, FUNCTION_RESET, false);
        r.Answered(R::Frame, TARGET_ACC, FUNCTION_RESET, false, kGood);
    };
    const auto confirmedNotRestarted = [&](FlashRecord& r) {
        r.Sent(R::Frame, TARGET_FPGA, FUNCTION_UPLOAD, true);
        r.Answered(R::Frame, TARGET_FPGA, FUNCTION_UPLOAD, true, kGood);
        r.Sent(R::Frame, TARGET_FPGA, FUNCTION_RESET, false);
        r.Answered(R::Frame, TARGET_FPGA, FUNCTION_RESET, false, kGood);
    };
    // The wait after the restart ended without the reader.
    const auto notBack = [](const std::function<void(FlashRecord&)>& before) {
        return [before](FlashRecord& r) {
            before(r);
            r.ReaderNotBack();
        };
    };
    const std::string notReadBack =
        std::string("Controller X: from 1.8.3 to 2.1.0, now (not told): not-running - ") + kNotReadBackAdvice;
    const char* kNotReadBack = notReadBack.c_str();
    constexpr const char* kNotToldAfterRestart =
        "Controller X: from 1.8.3 to 2.1.0, now (not told): not-running - the new image is in its flash but "
        "the Reader did not tell its version after its restart: restart the Reader and check its version";
    struct Row {
        const char* name;
        const FlashRules* rules;
        std::function<void(FlashRecord&)> run;
        const char* now;  // as the reader tells it; nullptr: not read
        Outcome judged;
        int owed;
        const char* line;
        const char* from = "1.8.3";  // as the reader told it before the run ("": it tells none)
    };
    const Row rows[] = {
        {"written, runs the file's version", bootloader, written, "2.1", kUpdated, 0,
         "Controller X: from 1.8.3 to 2.1.0, now 2.1: updated"},
        {"written, runs its old version", bootloader, written, "1.8", kIncomplete, UPD_ERR_WAIT_FLASH,
         "Controller X: from 1.8.3 to 2.1.0, now 1.8: incomplete - its flash may be incomplete, please run "
         "the "
         "update again"},
        {"written, not read", bootloader, written, nullptr, kIncomplete, UPD_ERR_WAIT_FLASH, nullptr},
        {"restarted, runs another version", bootloader, confirmedAndRestarted, "1.8", kIncomplete,
         UPD_ERR_RESET, nullptr},
        {"restarted, not read", bootloader, confirmedAndRestarted, nullptr, Outcome::NotRunning,
         UPD_ERR_RECONNECT, kNotReadBack},
        {"restarted, read, its version not told", bootloader, confirmedAndRestarted, "", Outcome::NotRunning,
         UPD_ERR_RECONNECT, kNotReadBack},
        {"restarted, read, a version the reader never tells", bootloader, confirmedAndRestarted, "", kUpdated,
         0, "Controller X: from (not told) to 2.1.0, now (not told): updated", ""},
        {"restarted, not read, a version the reader never tells", bootloader, confirmedAndRestarted, nullptr,
         Outcome::NotRunning, UPD_ERR_RECONNECT, nullptr, ""},
        {"not restarted, runs its old version", fpga, confirmedNotRestarted, "1.8.3", Outcome::NotRunning,
         UPD_ERR_RESET,
         "Controller X: from 1.8.3 to 2.1.0, now 1.8.3: not-running - the new image is in its flash but the "
         "Reader still runs 1.8.3: restart the Reader"},
        // The image confirmed apart from the restart (the ACC's flash poll): a reader that tells the
        // old version after its restart holds the image and does not run it.
        {"confirmed, restart lost, runs its old version", acc, accResetLost, "1.8.3", Outcome::NotRunning,
         UPD_ERR_RESET,
         "Controller X: from 1.8.3 to 2.1.0, now 1.8.3: not-running - the new image is in its flash but the "
         "Reader still runs 1.8.3: restart the Reader"},
        {"confirmed, restart lost, runs the file's version", acc, accResetLost, "2.1.0", kUpdated, 0,
         nullptr},
        {"confirmed, restarted, runs its old version", acc, accResetGood, "1.8.3", Outcome::NotRunning,
         UPD_ERR_RESET, nullptr},
        // Not read again: the reader confirmed the image, and nothing it said after the restart
        // tells what it runs.
        {"confirmed, restart lost, not read", acc, accResetLost, nullptr, Outcome::NotRunning, UPD_ERR_RESET,
         kNotToldAfterRestart},
        {"confirmed, restart lost, not read, version not told", acc, accResetLost, nullptr,
         Outcome::NotRunning, UPD_ERR_RESET,
         "Controller X: from (not told) to 2.1.0, now (not told): not-running - the new image is in its "
         "flash "
         "but the Reader did not tell its version after its restart: restart the Reader and check its "
         "version",
         ""},
        {"restarted, not back, not read", bootloader, notBack(confirmedAndRestarted), nullptr,
         Outcome::NotRunning, UPD_ERR_RESET, kNotToldAfterRestart},
        {"restarted, not back, runs the file's version", bootloader, notBack(confirmedAndRestarted), "2.1",
         kUpdated, 0, nullptr},
        {"confirmed, restart lost, not back, not read", acc, notBack(accResetLost), nullptr,
         Outcome::NotRunning, UPD_ERR_RESET, nullptr},
        // A wait that did not find the reader before any restart of the image is no word on it.
        {"confirmed, not restarted, not back", fpga, notBack(confirmedNotRestarted), nullptr,
         Outcome::NotRunning, UPD_ERR_RECONNECT, kNotReadBack},
        {"untouched", bootloader, [](FlashRecord&) {}, "1.8.3", kUntouched, 0,
         "Controller X: from 1.8.3 to 2.1.0, now 1.8.3: untouched"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlashRecord record;
        record.Begin({Planned("X", row.from)}, {"2.1.0"});
        record.Enter(0, row.rules, 1);
        row.run(record);
        const std::vector<std::string> now{row.now != nullptr ? row.now : ""};
        record.Judge(row.now != nullptr ? &now : nullptr);
        const ControllerOutcome c = record.Outcomes().at(0);
        EXPECT_EQ(c.outcome, row.judged) << OutcomeLine(c);
        EXPECT_EQ(record.OwedCode(), row.owed);
        if (row.line != nullptr) {
            EXPECT_EQ(OutcomeLine(c), row.line);
        }
    }
}

// A wait begun within another (a lost answer's wait while an engine installs its image) gives the
// outer one back at its end, to the views and to a stop's note, and the listener hears it again.
TEST(OutcomeRecord, AWaitWithinAnotherGivesTheOuterOneBack) {
    StopRule rule;
    std::vector<std::string> heard;
    rule.waitListener = [&](const WaitNotice* wait) { heard.push_back(wait != nullptr ? wait->what : "-"); };
    {
        const AnnouncedWait installing(rule, "Waiting for the engine to install its image", 60000);
        {
            const AnnouncedWait lost(rule, "Waiting for the Reader to answer again", 3000);
            ASSERT_TRUE(rule.Wait());
            EXPECT_EQ(WaitText(*rule.Wait()), "Waiting for the Reader to answer again (up to 3 s)");
        }
        ASSERT_TRUE(rule.Wait());
        EXPECT_EQ(WaitText(*rule.Wait()), "Waiting for the engine to install its image (up to 60 s)");
    }
    EXPECT_FALSE(rule.Wait());
    const std::vector<std::string> expected{"Waiting for the engine to install its image",
                                            "Waiting for the Reader to answer again",
                                            "Waiting for the engine to install its image", "-"};
    EXPECT_EQ(heard, expected);
}

TEST(OutcomeRecord, TheLastWordOnARunsControllers) {
    ControllerOutcome acc = Planned("ACC", "1.8.3", kUpdated);
    acc.now = "2.1.0";
    ControllerOutcome bl = Planned("BL", "", Outcome::UpToDate);
    EXPECT_EQ(OutcomeSummary({acc, bl}), "Result: every controller holds the firmware of the file.");
    bl.outcome = kUntouched;
    EXPECT_EQ(OutcomeSummary({acc, bl}),
              "Result: not every controller holds the firmware of the file, and none is left half-written.");
    bl.outcome = kErased;
    ControllerOutcome rfc = Planned("RFC", "1.8.3", kIncomplete);
    EXPECT_EQ(OutcomeSummary({acc, bl, rfc}),
              "Result: left neither old nor new: BL erased, RFC incomplete (see above what to do).");
    EXPECT_EQ(OutcomeSummary({}), "");
}

// Every row of the dispatch table that runs a procedure says what its frames do to a flash.
TEST(OutcomeRecord, EveryProcedureHasItsFlashRules) {
    for (const DispatchRow& row : DispatchTable()) {
        if (row.action != DispatchAction::Run) continue;
        SCOPED_TRACE(row.Name());
        const FlashRules* rules = FlashRulesOf(row);
        ASSERT_NE(rules, nullptr);
        EXPECT_FALSE(rules->steps.empty());
    }
}

// ---- answers that alone do not make a controller updated -------------------------------------

// What the end of an XMODEM transfer and a CPU reset leave: the run ends 0 only where the reader
// confirmed the image and tells its version after the run, "Update successfully finished." and
// "Ready" only for an image the reader confirmed, a refused CPU reset is told as refused, and
// the record of the controller agrees with its flash.
struct EndRow {
    const char* name;
    uint16_t readerType;
    TransportKind kind;
    double scale;
    const char* fault;                                        // a rule of the simulated reader; nullptr: none
    void (*terminal)(zv::sim::fw::TerminalOptions& options);  // nullptr: no terminal (the FPGA)
    int result;
    Outcome outcome;
    const char* told;  // in the log
    bool finished;     // "Update successfully finished.": the terminal said "done"
    bool ready;        // "Ready": the image confirmed and the controller restarted as the procedure ends
};

void FlashFailed(zv::sim::fw::TerminalOptions& o) {
    o.flashText = "\r\nProgramming flash... FAILED: verify error\r\n>";
    o.programsFlash = false;
}
void FlashFailedButProgrammed(zv::sim::fw::TerminalOptions& o) {
    o.flashText = "\r\nProgramming flash... FAILED: verify error\r\n>";
}
// "done", and a moment later, on its own, the failure.
void FlashFailedAfterDone(zv::sim::fw::TerminalOptions& o) {
    o.flashText = "\r\nProgramming flash... done\r\n";
    o.flashTextAfter = "Verify... FAILED\r\n>";
    o.flashTextAfterMs = 500;
    o.programsFlash = false;
}
void FlashNotDone(zv::sim::fw::TerminalOptions& o) {
    o.flashText = "\r\nProgramming flash...\r\n>";
}
void GoodTerminal(zv::sim::fw::TerminalOptions&) {}

constexpr const char* kNotDone =
    "The bootloader did not report the flash as done: the update is judged by the version the Reader "
    "reports after its restart.";

const EndRow kEndRows[] = {
    {"XmodemFailedText", 80, TransportKind::Usb, kTerminalTimeScale, nullptr, FlashFailed, UPD_ERR_WAIT_FLASH,
     kIncomplete, kNotDone, false, false},
    {"XmodemFailedTextSerial", 80, TransportKind::Serial, kTerminalTimeScale, nullptr, FlashFailed,
     UPD_ERR_WAIT_FLASH, kIncomplete, kNotDone, false, false},
    // On USB the failure comes in a read of its own behind the "done": the last words decide.
    {"XmodemFailedAfterDone", 80, TransportKind::Usb, kTerminalTimeScale, nullptr, FlashFailedAfterDone,
     UPD_ERR_WAIT_FLASH, kIncomplete, kNotDone, false, false},
    // The terminal's text says otherwise, the reader runs the image after its restart.
    {"XmodemFailedTextButRunsTheImage", 80, TransportKind::Usb, kTerminalTimeScale, nullptr,
     FlashFailedButProgrammed, 0, kUpdated, kNotDone, false, false},
    {"XmodemNoDone", 80, TransportKind::Usb, kTerminalTimeScale, nullptr, FlashNotDone, 0, kUpdated, kNotDone,
     false, false},
    {"XmodemDone", 80, TransportKind::Usb, kTerminalTimeScale, nullptr, GoodTerminal, 0, kUpdated,
     "Executing a Reader Reset.OK", true, true},
    {"XmodemCpuResetRefused", 80, TransportKind::Usb, kTerminalTimeScale, "0x63:status:0x18", GoodTerminal,
     UPD_ERR_RESET, kIncomplete, "Executing a Reader Reset.refused (status byte = 0x18", true, false},
    {"FpgaCpuResetRefused", 43, TransportKind::Tcp, 0.05, "0x63:status:0x18", nullptr, UPD_ERR_RESET,
     kIncomplete, "5. Step: Reset RFC...refused (status byte = 0x18", false, false},
    {"FpgaCpuResetTaken", 43, TransportKind::Tcp, 0.05, nullptr, nullptr, 0, kUpdated,
     "5. Step: Reset RFC...OK", false, true},
};

class EndOfTheImage : public ::testing::TestWithParam<EndRow> {};

TEST_P(EndOfTheImage, IsUpdatedOnlyByTheReadersWord) {
    const EndRow& row = GetParam();
    ProcedureRig rig(row.scale);
    zv::sim::ReaderOptions options;
    options.type = row.readerType;
    options.bootMs = 2000;
    const Controller flash = row.terminal != nullptr ? Controller::Rfc : Controller::Fpga;
    options.versions[flash] = zv::sim::Version{1, 8, 3};
    options.flash[flash] = MakeTestImage(384, zv::sim::Version{1, 8, 3}, 3);
    if (row.terminal == nullptr) {
        options.transfer[TARGET_FPGA].maxTimeoutMs = 65535;
        options.transfer[TARGET_FPGA].flashBusyPolls = 1;
    }
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
    if (row.terminal != nullptr) {
        zv::sim::fw::TerminalOptions terminal;
        row.terminal(terminal);
        zv::sim::fw::SetBootloaderTerminal(rig.Reader(), terminal);
    }
    if (row.fault != nullptr) {
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
    }
    const Bytes image = MakeTestImage(1000, kNew);
    FirmwareControllerRecord& record =
        rig.AddRecord(row.terminal != nullptr ? CONTROLLER_RFC : CONTROLLER_FPGA, image);
    record.rfcReset = 1;  // the FPGA runs its image once the RF controller restarts
    rig.module.SetImagesPrepared(true);
    const Bytes before = rig.Reader().FlashImage(flash);

    const int result = rig.module.ExecuteUpdates();
    const std::string log = rig.Log();
    EXPECT_EQ(result, row.result) << log;
    EXPECT_TRUE(Has(log, row.told)) << log;
    ASSERT_EQ(rig.module.Outcomes().size(), 1u);
    const ControllerOutcome c = rig.module.Outcomes()[0];
    EXPECT_EQ(c.outcome, row.outcome) << OutcomeLine(c);
    // A run that ends 0 has read back the file's version.
    if (result == 0) {
        EXPECT_EQ(c.now, "2.1.0") << OutcomeLine(c);
    }
    EXPECT_EQ(Has(log, "Update successfully finished."), row.finished) << log;
    EXPECT_EQ(Has(rig.Progress(), "Ready\n"), row.ready) << rig.Progress();
    Bytes landed = rig.Reader().FlashImage(flash);
    if (row.terminal != nullptr && landed.size() > image.size()) {
        landed.resize(image.size());  // the last block's filler
    }
    ExpectOutcomeOfFlash(rig, 0, before, image, landed, log);
}

INSTANTIATE_TEST_SUITE_P(Rows, EndOfTheImage, ::testing::ValuesIn(kEndRows),
                         [](const ::testing::TestParamInfo<EndRow>& info) { return info.param.name; });

}  // namespace

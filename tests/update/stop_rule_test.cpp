// The rules a stop and a run's last word go by, one case at a time: when the record of outcomes
// holds a stop (and what for), what a status byte of the reader says was done, what a held stop
// tells the views, and the summary of a run's controllers.
#include "update/stop_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/zvrlx.h"
#include "update/controller_outcome.h"
#include "update/flash_record.h"
#include "update/update_dispatch.h"

namespace {

using Answer = FlashRecord::Answer;
using R = FlashRoad;

const FlashRules* RulesOf(ControllerType controller, unsigned readerType) {
    const DispatchRow* row = FindDispatchRow(controller, readerType, {});
    return row != nullptr ? FlashRulesOf(*row) : nullptr;
}

// One request and its answer; `readerAnswered` in place of a request: the reader answered a host
// command (it is back after a restart).
struct Step {
    R road;
    uint8_t target;
    uint8_t code;
    bool last;
    Answer answer;
    bool readerAnswered = false;
};
constexpr Step kReaderBack{R::Frame, 0, 0, false, Answer::Good, true};

// What a family's rules are and how the record stands: the hold, if any, that a stop meets.
struct HoldRow {
    const char* name;
    ControllerType controller;
    unsigned readerType;
    int parts;
    std::vector<Step> steps;
    std::optional<HeldStep> held;
    bool left = false;                              // the procedure has ended (FlashRecord::Leave)
    std::optional<Outcome> outcome = std::nullopt;  // the entry as the record then tells it
};

constexpr Answer kGood = Answer::Good;
constexpr Answer kLost = Answer::Lost;
constexpr Answer kRefused = Answer::Refused;

// Each rule of the hold alone: nothing touched holds nothing; an erased or partly written flash
// holds until its image is whole; a whole image not confirmed holds; a part confirmed with the
// next still to go in holds as writing; a confirmed image holds until its restart is answered and
// the reader back (unless the restart leaves the reader up); a family usable only at its end
// holds until then.
const HoldRow kHoldRows[] = {
    {"NothingSent", CONTROLLER_BL, 45, 1, {}, std::nullopt},
    {"ARequestThatChangesNoFlash",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_ACTIVATE, false, kGood}},
     std::nullopt},
    {"ADeleteRefused",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kRefused}},
     std::nullopt},
    {"ErasedItsAnswerLost",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kLost}},
     HeldStep::Writing},
    {"PartlyWritten",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kGood},
      {R::Frame, TARGET_BL, FUNCTION_UPLOAD, false, kGood}},
     HeldStep::Writing},
    {"WholeNotConfirmed",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kGood},
      {R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kGood}},
     HeldStep::Finishing},
    {"ConfirmedByItsRestartTheReaderNotBack",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kGood},
      {R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kGood},
      {R::Frame, TARGET_BL, FUNCTION_RESET, false, kGood}},
     HeldStep::Restarting},
    {"ConfirmedRestartedAndBack",
     CONTROLLER_BL,
     45,
     1,
     {{R::Frame, TARGET_BL, FUNCTION_DELETE, false, kGood},
      {R::Frame, TARGET_BL, FUNCTION_UPLOAD, true, kGood},
      {R::Frame, TARGET_BL, FUNCTION_RESET, false, kGood},
      kReaderBack},
     std::nullopt},
    // The ACC confirms its image with the update-flash frame; its reset is still owed.
    {"ConfirmedItsRestartOwed",
     CONTROLLER_ACC,
     45,
     1,
     {{R::Frame, TARGET_ACC, FUNCTION_UPLOAD, true, kGood},
      {R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood}},
     HeldStep::Restarting},
    // One of two partitions confirmed: the image is not whole.
    {"APartConfirmedTheNextToGoIn",
     CONTROLLER_ACC,
     94,
     2,
     {{R::Frame, TARGET_ACC, FUNCTION_UPDATE_FLASH, false, kGood}},
     HeldStep::Writing},
    // A module bank restarts nothing: of two parts, the first confirmed leaves it not whole, and
    // nothing else would hold it.
    {"APartConfirmedOfAFamilyThatRestartsNothing",
     0x60011,
     45,
     2,
     {{R::Frame, TARGET_RFC, FUNCTION_UPLOAD, true, kGood}},
     HeldStep::Writing},
    {"WholeAndConfirmedRestartingNothing",
     0x60011,
     45,
     1,
     {{R::Frame, TARGET_RFC, FUNCTION_UPLOAD, true, kGood}},
     std::nullopt},
    // The keyboard controller restarts alone: the reader stays up.
    {"RestartedWithoutTheReader",
     CONTROLLER_KB,
     84,
     1,
     {{R::Frame, TARGET_KB, FUNCTION_DELETE, false, kGood},
      {R::Frame, TARGET_KB, FUNCTION_UPLOAD, true, kGood},
      {R::Frame, TARGET_KB, FUNCTION_RESET, false, kGood}},
     std::nullopt},
    // An accessory is usable once its procedure ends (the reader's bus given back).
    {"UsableOnlyAtItsEnd",
     CONTROLLER_LED,
     43,
     1,
     {{R::Tunnel, 0, FUNCTION_DELETE, false, kGood},
      {R::Tunnel, 0, FUNCTION_UPLOAD, true, kGood},
      {R::Tunnel, 0, FUNCTION_RESET, false, kGood},
      kReaderBack},
     HeldStep::Ending},
    {"UsableOnlyAtItsEndWhichCame",
     CONTROLLER_LED,
     43,
     1,
     {{R::Tunnel, 0, FUNCTION_DELETE, false, kGood},
      {R::Tunnel, 0, FUNCTION_UPLOAD, true, kGood},
      {R::Tunnel, 0, FUNCTION_RESET, false, kGood},
      kReaderBack},
     std::nullopt,
     true},
    // A loader's reset that wrote nothing (the way back after a stop) confirms nothing: the
    // controller stays as the plan found it, and nothing holds.
    {"ALoadersResetAfterNothingWasWritten",
     CONTROLLER_RFC,
     43,
     1,
     {{R::Command, 0, 0x55, false, kGood}, {R::Frame, TARGET_RFC, FUNCTION_RESET, false, kGood}, kReaderBack},
     std::nullopt,
     false,
     Outcome::Untouched},
};

class StopHold : public ::testing::TestWithParam<HoldRow> {};

TEST_P(StopHold, EachRuleAloneAndNeverOnAFailedLine) {
    const HoldRow& row = GetParam();
    const FlashRules* rules = RulesOf(row.controller, row.readerType);
    ASSERT_NE(rules, nullptr);
    ControllerOutcome planned;
    planned.kind = "X";
    planned.from = "1.8.3";
    planned.to = "2.1.0";
    FlashRecord record;
    record.Begin({planned}, {"2.1.0"});
    record.Enter(0, rules, row.parts);
    for (const Step& s : row.steps) {
        if (s.readerAnswered) {
            record.ReaderAnswered();
            continue;
        }
        record.Sent(s.road, s.target, s.code, s.last);
        record.Answered(s.road, s.target, s.code, s.last, s.answer);
    }
    if (row.left) record.Leave();

    if (row.outcome) {
        EXPECT_STREQ(OutcomeName(record.Outcomes().at(0).outcome), OutcomeName(*row.outcome));
    }
    const std::optional<HeldEntry> held = record.Holding();
    ASSERT_EQ(held.has_value(), row.held.has_value());
    if (held) {
        EXPECT_EQ(static_cast<int>(held->step), static_cast<int>(*row.held));
    }

    StopRule rule;
    rule.BeginRun();
    EXPECT_EQ(rule.RecordHolds(record, false), row.held.has_value());
    EXPECT_EQ(rule.Holds(record, false), row.held.has_value());
    // A line that failed sends nothing more: there is nothing left to finish.
    EXPECT_FALSE(rule.RecordHolds(record, true));
    EXPECT_FALSE(rule.Holds(record, true));
    EXPECT_FALSE(rule.Held(record, true, 0, 0).has_value());
    // The user chose to stop all the same.
    rule.Lift();
    EXPECT_FALSE(rule.RecordHolds(record, false));
    rule.BeginRecord();
    EXPECT_EQ(rule.RecordHolds(record, false), row.held.has_value());
    // A way back goes out whatever the record says, and holds the stop while it does.
    rule.EnterWayBack();
    EXPECT_TRUE(rule.Holds(record, false));
    EXPECT_TRUE(rule.Holds(record, true));
    EXPECT_EQ(rule.RecordHolds(record, false), row.held.has_value());
    rule.LeaveWayBack();
}

INSTANTIATE_TEST_SUITE_P(Rules, StopHold, ::testing::ValuesIn(kHoldRows),
                         [](const ::testing::TestParamInfo<HoldRow>& info) { return info.param.name; });

// What the views are told while a stop waits: the step, the packets or the wait under way, and
// what follows it; a way back that gives the reader back from its loader is told too, a read
// answered whole (a plain way back) is not.
TEST(StopHold, WhatAHeldStopTellsTheViews) {
    ControllerOutcome planned;
    planned.kind = "RFC";
    planned.from = "1.8.3";
    planned.to = "2.1.0";
    FlashRecord record;
    record.Begin({planned}, {"2.1.0"});
    record.Enter(0, RulesOf(CONTROLLER_RFC, 43), 1);
    StopRule rule;
    rule.BeginRun();

    EXPECT_FALSE(rule.Held(record, false, 0, 0));
    record.Sent(R::Frame, TARGET_RFC, FUNCTION_DELETE, false);
    record.Answered(R::Frame, TARGET_RFC, FUNCTION_DELETE, false, kGood);
    std::optional<HeldStop> held = rule.Held(record, false, 5, 12);
    ASSERT_TRUE(held);
    EXPECT_EQ(HeldStopNote(*held, "the update stops"),
              "The RF controller (RFC) is being written: packet 5 of 12, 7 to do.\n"
              "It is finished first: the update stops once it holds its whole image and runs it.");
    {
        const AnnouncedWait waiting(rule, "Waiting for the Reader to answer again", 4000);
        held = rule.Held(record, false, 5, 12);
        ASSERT_TRUE(held);
        EXPECT_EQ(
            HeldStopStep(*held),
            "the RF controller (RFC) is being written: Waiting for the Reader to answer again (up to 4 s)");
    }

    FlashRecord untouched;
    untouched.Begin({planned}, {"2.1.0"});
    untouched.Enter(0, RulesOf(CONTROLLER_RFC, 43), 1);
    rule.EnterWayBack();
    EXPECT_FALSE(rule.Held(untouched, false, 0, 0)) << "a read answered whole is no step to tell";
    rule.BeginGivingBack("its flash loader");
    {
        const AnnouncedWait waiting(rule, "Waiting for reboot of Reader...", 60000);
        held = rule.Held(untouched, false, 0, 0);
        ASSERT_TRUE(held);
        EXPECT_EQ(static_cast<int>(held->entry.step), static_cast<int>(HeldStep::GivingBack));
        EXPECT_EQ(HeldStopNote(*held, "the update stops"),
                  "The RF controller (RFC) is leaving its flash loader: Waiting for reboot of Reader (up to "
                  "60 s).\n"
                  "It is finished first: the update stops once it runs its firmware again.");
    }
    EXPECT_FALSE(rule.Held(untouched, true, 0, 0)) << "nothing goes out on a failed line";
    rule.EndGivingBack();
    rule.LeaveWayBack();
    EXPECT_FALSE(rule.Held(untouched, false, 0, 0));
}

// ---- what a status byte of the reader says was done ---------------------------------------------

struct StatusRow {
    int status;
    Answer answer;
};

// Every status the reader's texts name, and the ones the procedures meet beyond them: done; not
// yet (busy, a piece of a text, a module at work, no readable answer); refused before the request
// was taken up (nothing of a flash touched); or failed after it may have begun.
const StatusRow kStatusRows[] = {
    {-1, Answer::Lost},      {0x00, Answer::Good},    {0x01, Answer::Failed},  {0x02, Answer::Failed},
    {0x03, Answer::Failed},  {0x04, Answer::Failed},  {0x05, Answer::Failed},  {0x08, Answer::Failed},
    {0x0B, Answer::Failed},  {0x0E, Answer::Failed},  {0x0F, Answer::Lost},    {0x10, Answer::Failed},
    {0x11, Answer::Refused}, {0x13, Answer::Refused}, {0x14, Answer::Refused}, {0x15, Answer::Failed},
    {0x16, Answer::Refused}, {0x17, Answer::Refused}, {0x18, Answer::Failed},  {0x19, Answer::Refused},
    {0x31, Answer::Failed},  {0x80, Answer::Refused}, {0x81, Answer::Refused}, {0x82, Answer::Refused},
    {0x83, Answer::Failed},  {0x84, Answer::Failed},  {0x85, Answer::Failed},  {0x90, Answer::Failed},
    {0x91, Answer::Failed},  {0x92, Answer::Failed},  {0x93, Answer::Failed},  {0x94, Answer::Lost},
    {0x95, Answer::Failed},  {0x96, Answer::Failed},  {0x97, Answer::Failed},  {0xF1, Answer::Failed},
    {0xFF, Answer::Lost},
};

const char* AnswerName(Answer a) {
    switch (a) {
        case Answer::Good:
            return "good";
        case Answer::Refused:
            return "refused";
        case Answer::Failed:
            return "failed";
        case Answer::Lost:
            return "lost";
    }
    return "?";
}

TEST(AnswerOfStatus, EveryStatusTheReaderNames) {
    for (const StatusRow& row : kStatusRows) {
        SCOPED_TRACE(row.status);
        EXPECT_STREQ(AnswerName(FlashRecord::AnswerOfStatus(row.status)), AnswerName(row.answer));
    }
    // A status the reader's texts name without a row here is a decision not taken yet.
    for (int status = 0; status <= 0xFF; ++status) {
        char text[128] = {};
        ASSERT_EQ(ZVRLX_GetStatusText(status, text, sizeof text), 0);
        if (std::string(text).rfind("Unknown status byte", 0) == 0) continue;
        bool listed = false;
        for (const StatusRow& row : kStatusRows) listed = listed || row.status == status;
        EXPECT_TRUE(listed) << "status 0x" << std::hex << status << " (" << text << ") has no row";
    }
}

// ---- the last word on a run's controllers ------------------------------------------------------

ControllerOutcome Left(const char* kind, Outcome outcome) {
    ControllerOutcome c;
    c.kind = kind;
    c.from = "1.8.3";
    c.to = "2.1.0";
    c.outcome = outcome;
    return c;
}

TEST(OutcomeSummary, EachOutcomeAloneAndBesideAnUpdatedOne) {
    struct Row {
        Outcome outcome;
        const char* alone;
        const char* now = "";  // the version read back after the run
    };
    const char* kAllNew = "Result: every controller holds the firmware of the file.";
    const char* kNoneHalf =
        "Result: not every controller holds the firmware of the file, and none is left half-written.";
    const char* kRestart =
        "Result: every controller holds a whole image, and the Reader does not run every new one yet: "
        "restart "
        "the Reader.";
    const Row rows[] = {
        {Outcome::Updated, kAllNew},
        {Outcome::UpToDate, kAllNew},
        {Outcome::Untouched, kNoneHalf},
        // Its new image is in the flash, and the old one runs: it does not hold the file's firmware.
        {Outcome::NotRunning, kRestart, "1.8.3"},
        // Its new image is in the flash, and nothing was read after the run.
        {Outcome::NotRunning,
         "Result: every controller holds a whole image, and the Reader did not tell after the update that it "
         "runs every new one: check it once it answers again."},
        {Outcome::Incomplete, "Result: left neither old nor new: X incomplete (see above what to do)."},
        {Outcome::Erased, "Result: left neither old nor new: X erased (see above what to do)."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(OutcomeName(row.outcome));
        ControllerOutcome x = Left("X", row.outcome);
        x.now = row.now;
        EXPECT_EQ(OutcomeSummary({x}), row.alone);
        EXPECT_EQ(OutcomeSummary({Left("ACC", Outcome::Updated), x}), row.alone);
        // The reader that did not answer after its restart is told only where every image is the file's.
        const std::string lost = OutcomeSummary({x}, -419);
        EXPECT_EQ(lost.find("did not answer after its restart") != std::string::npos,
                  row.alone == std::string(kAllNew))
            << lost;
    }
    EXPECT_EQ(OutcomeSummary({}), "");
}

}  // namespace

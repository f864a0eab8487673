// The rule every request of a procedure follows on its way to the reader (SendOnTheRoad), the
// line brought in step after a lost answer, the login the reader asks for, and the cancel: its
// look before a request, the holds that make it wait, the pause, and a cut wait's end.
#include "update/procedures/session/reader_road.h"

#include <algorithm>
#include <string>
#include <utility>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "update/flash_record.h"
#include "update/procedures/session/run_host.h"
#include "update/stop_rule.h"

namespace {

// Room for a late answer: the longest frame of the host protocol.
constexpr size_t kLateAnswerRoom = 65535;
// Host command 0x52: its answer says nothing but "here".
constexpr uint8_t kCmdProbe = 0x52;

}  // namespace

bool AnswerLost(int result) {
    return result == ZVRLX_ERR_TIMEOUT || result == ZVRLX_ERR_CRC || result == ZVRLX_ERR_FRAME ||
           result == ZVRLX_ERR_WRONG_COMMAND;
}

bool NotSentOutOfStep(int result) {
    return result == ZVRLX_ERR_OUT_OF_STEP;
}

int StatusOfFrame(std::span<const uint8_t> frame) {
    const size_t at = !frame.empty() && frame[0] == 0x02 ? 5 : 3;
    return frame.size() > at + 2 ? frame[at] : static_cast<int>(ZVRLX_ERR_FRAME);
}

int RoadRequest::TakeLateAnswer(std::span<const uint8_t> late) {
    return StatusOfFrame(late);
}

ReaderRoad::ReaderRoad(RunHost& host, ProcedureTexts& texts)
    : host_(host), texts_(texts), reply_(kLargeReply) {
    if (Reader() == nullptr) texts_.Fail(ZVDM_ERR_NULL_POINTER);
}

ReaderRoad::~ReaderRoad() {
    // A cancel that waited for a controller's flash: it was finished, and the procedure ends here.
    if (!heldFor_.empty() && (!endedOnCancel_ || finishedFirst_) && !texts_.Failed() &&
        host_.CancelInEffect())
        texts_.Say("The update was cancelled while %s: it was finished first", heldFor_.c_str())
            .ToProgress()
            .ToLog();
    if (Reader() == nullptr) return;
    // What the reader announced holds for this session's requests only.
    if (announced_) ZVRLX_SetReaderPara(Reader()->GetReaderHandle(), "AnnouncedTimeout", "0");
    ProtocolLogBack();
    if (timeoutChanged_) RestoreTimeout();
}

bool ReaderRoad::HasReader() const {
    return Reader() != nullptr;
}

ZVDM_RLXReaderModule* ReaderRoad::Reader() const {
    return host_.ReaderObject();
}

void ReaderRoad::RecordTerminalSent(std::span<const uint8_t> bytes) {
    host_.RecordTerminalSent(bytes);
}

void ReaderRoad::RecordTerminalReceived(std::span<const uint8_t> bytes) {
    host_.RecordTerminalReceived(bytes);
}

// ---- the road ----------------------------------------------------------------------------------

int ReaderRoad::SendOnTheRoad(RoadRequest& request) {
    request.wentOut = false;
    // A run that stopped sending (a lost answer whose line did not come in step) sends nothing more.
    if (host_.SendingStopped()) return ZVRLX_ERR_OUT_OF_STEP;
    const bool wayBack = EndedOnCancel();  // a way back after a cancel sends all the same
    AnnounceTimeout(request.afterLoss);
    int result = SendOnce(request);
    result = SendAgainWhenNothingWentOut(request, result);
    if (!LogInWhenAsked(request, result, wayBack)) return UPD_ERR_CANCELED;
    result = InStepWhenLost(request, result);
    if (!wayBack && EndedOnCancel()) return UPD_ERR_CANCELED;
    // An answer of the host protocol: the reader's firmware (or its loader) runs, not its terminal.
    if (result >= 0 && !request.onTerminal) host_.RecordReaderAnswered();
    // A wait for the answer that a cancel cut: the request went out, and the procedure ends here.
    return CutByCancel(result) ? UPD_ERR_CANCELED : result;
}

int ReaderRoad::SendOnce(RoadRequest& request) {
    const int result = request.SendOnce();
    if (result != ZVRLX_ERR_NOT_SENT && result != ZVRLX_ERR_OUT_OF_STEP) request.wentOut = true;
    return result;
}

// The request's settling wait was cut before it went out: nothing went out. A cancel the user then
// declined (or that waits behind a hold) lets the request go now.
int ReaderRoad::SendAgainWhenNothingWentOut(RoadRequest& request, int result) {
    if (result == ZVRLX_ERR_NOT_SENT && !StopsOnCancel()) return SendOnce(request);
    return result;
}

// A reader that restarted (or started its flash loader) takes nothing before its key: the request
// was not carried out, so it goes out again once the reader is logged in. False when a cancel
// took effect before that.
bool ReaderRoad::LogInWhenAsked(RoadRequest& request, int& result, bool wayBack) {
    if (!LoggedInWhenAsked(request.StatusOf(result))) return true;
    request.wentOut = false;
    if (!wayBack && StopsOnCancel()) return false;
    result = SendOnce(request);
    return true;
}

// An answer lost: the line is brought in step before anything else goes out, and an answer that
// comes late is this request's, judged as its own. A read, which changes nothing, is asked once
// more whenever the line is in step again, also when its answer came damaged or not at all. A
// poll's next request is kept in step by the protocol library; a reader that restarts is found
// again by the reboot wait that follows.
int ReaderRoad::InStepWhenLost(RoadRequest& request, int result) {
    const AfterLoss afterLoss = request.afterLoss;
    if (afterLoss == AfterLoss::Poll || afterLoss == AfterLoss::Restarts || !AnswerLost(result))
        return result;
    std::span<const uint8_t> late;
    bool inStep = false;
    result = InStepAgain(result, afterLoss, late, inStep);
    if (!late.empty() || (inStep && afterLoss == AfterLoss::AskAgain)) result = request.TakeLateAnswer(late);
    return result;
}

// ---- the line -------------------------------------------------------------------------------------

int ReaderRoad::InStepAgain(int lost, AfterLoss afterLoss, std::span<const uint8_t>& late, bool& inStep) {
    late = {};
    inStep = false;
    if (Reader() == nullptr) return lost;
    // The reader announced how long it may take; a probe is given its window beyond that.
    const int bound = std::max(texts_.Run().maxTimeout, 0);
    const bool probe = afterLoss != AfterLoss::WaitItOut;
    if (!probe)
        texts_.Say("waiting up to %d s for the answer...", (bound + 999) / 1000)
            .ToProgressNoLineEnd()
            .ToLogNoLineEnd();
    // Seen while it lasts: a reader that died mid-upload is waited for up to its announced time.
    const Waiting waiting(
        *this, probe ? "Waiting for the Reader to answer again" : "Waiting for the answer of the Reader",
        bound + (probe ? ZVRLX_GetProbeWindowMs() : 0));
    late_.resize(kLateAnswerRoom);
    int length = 0;
    const int rc = ZVRLX_SyncLine(Reader()->GetReaderHandle(), probe ? ZVRLX_SYNC_PROBE : ZVRLX_SYNC_WAIT,
                                  bound, late_.data(), static_cast<int>(late_.size()), &length);
    inStep = rc == 0 || rc == ZVRLX_ERR_BUFFER_TOO_SMALL;
    if (rc == 0 && length > 0) {
        texts_.Say("answered late...").ToLogNoLineEnd();
        late = std::span<const uint8_t>(late_.data(), static_cast<size_t>(length));
        return lost;
    }
    // In step without its answer: the reader dropped the request, or its answer was damaged.
    if (inStep) return lost;
    // A cancel cut the wait: the cancel's end (CutByCancel), the request having gone out.
    if (rc == ZVRLX_ERR_CANCELLED) return rc;
    // The connection is gone (a reader that restarts): a new one starts in step.
    if (rc != ZVRLX_ERR_OUT_OF_STEP) return lost;
    // A reader silent after a reset that restarts it may be booting: its reboot wait finds it,
    // probing first, and nothing else goes to it meanwhile (the library sends nothing but a
    // probe while the answer is owed).
    if (afterLoss == AfterLoss::MayRestart) return lost;
    host_.StopSending();
    texts_
        .Say(
            "answer lost (error code = %d - %s); the Reader did not show within %d s that it answers again, "
            "so "
            "nothing more is sent to it in this run...",
            // The time the reader was given, not the time measured: a busy host oversleeps the bound,
            // and the log should not tell a site a longer time-out than the reader announced.
            lost, ResultText(lost), (bound + 999) / 1000)
        .ToProgressNoLineEnd()
        .ToLogNoLineEnd();
    return lost;
}

void ReaderRoad::AnnounceTimeout(AfterLoss afterLoss) {
    if (Reader() == nullptr) return;
    // The answer of a request whose loss is waited for may come as late as the reader announced,
    // and stays owed that long on the port should the wait be cut (a later run waits for it).
    // A poll's is owed its own time-out only: the next poll follows. So is a CPU reset's: the
    // reader answers it at once or restarts, and the reboot wait probes for it.
    const int ms =
        afterLoss == AfterLoss::Poll || afterLoss == AfterLoss::Restarts ? 0 : texts_.Run().maxTimeout;
    const int bound = std::clamp(ms, 0, 65535);
    if (ZVRLX_SetReaderPara(Reader()->GetReaderHandle(), "AnnouncedTimeout", std::to_string(bound).c_str()) ==
        0)
        announced_ = announced_ || bound > 0;
}

bool ReaderRoad::SendingStopped() const {
    return host_.SendingStopped();
}

int ReaderRoad::BringLineInStep() {
    if (Reader() == nullptr || Reader()->GetReaderHandle() <= 0) return 0;
    late_.resize(kLateAnswerRoom);
    int length = 0;
    const int rc = ZVRLX_SyncLine(Reader()->GetReaderHandle(), ZVRLX_SYNC_PROBE, 0, late_.data(),
                                  static_cast<int>(late_.size()), &length);
    if (rc == ZVRLX_ERR_CANCELLED) return UPD_ERR_CANCELED;
    // Another failure (a port that is gone) is the first request's to tell.
    return rc == ZVRLX_ERR_OUT_OF_STEP ? rc : 0;
}

int ReaderRoad::ProbeWithinTimeout() {
    if (Reader() == nullptr) return ZVDM_ERR_NULL_POINTER;
    return host_.LineInStep() ? 0 : Query(kCmdProbe, WhenLocked::Tell);
}

// ---- login on request ------------------------------------------------------------------------

bool ReaderRoad::LoggedInWhenAsked(int status) {
    if (status != ZVDM_STATUS_AUTH_REQUIRED || !host_.Settings().authenticationUsed || loggingIn_)
        return false;
    const int rc = Authenticate();
    // A login whose answer a cancel cut: the procedure ends there.
    return !CutByCancel(rc) && rc == 0;
}

// ---- the run's record of what the requests do --------------------------------------------------

void ReaderRoad::NoteSent(FlashRoad road, uint8_t target, uint8_t code, bool last) {
    // Noted before the request goes out, so that whoever looks while its answer is awaited finds
    // it as a request that may have taken effect.
    noted_ = Noted{true, road, target, code, last};
    host_.RecordSent(road, target, code, last);
}

void ReaderRoad::NoteAnswer(const RoadRequest& request, FlashAnswer answer) {
    if (!noted_.open) return;
    noted_.open = false;
    // A request that never went out (a line out of step, a settling wait a cancel cut, one the
    // reader refused for want of its key and not sent again) took no effect.
    if (!request.wentOut) {
        host_.RecordWithdrawn();
        return;
    }
    host_.RecordAnswered(noted_.road, noted_.target, noted_.code, noted_.last, answer);
}

// ---- the cancel ----------------------------------------------------------------------------------

bool ReaderRoad::CancelRequested() const {
    return host_.CancelTakesEffect();
}

bool ReaderRoad::CancelInEffect() const {
    return host_.CancelInEffect();
}

bool ReaderRoad::StopsOnCancel() {
    // The way back after a cancel, and a read answered whole, go on.
    if (host_.InWayBack()) return false;
    // Ended already: whatever looks again is told the same.
    if (endedOnCancel_) return true;
    if (!host_.CancelInEffect()) return false;
    // A controller whose flash was touched and is not whole again is finished first.
    if (host_.RecordHoldsStop()) {
        if (heldFor_.empty()) {
            if (const auto held = host_.HeldStopNow())
                heldFor_ = "the " + ControllerSpokenName(held->entry.kind) + " was being updated";
        }
        if (!ask_) return false;
        // A request made while the question is open is not declined with the ones before it.
        const uint32_t mark = host_.CancelRequestMark();
        if (!ask_()) {
            host_.DeclineCancel(mark);
            return false;
        }
        host_.LiftHold();
        heldFor_.clear();
    }
    // The controller holds its new image and runs it: nothing of it is left to stop. The procedure
    // ends as one that finished (its code untouched), and the driver starts no record after it.
    if (host_.CurrentUpdated()) {
        ProtocolLogBack();
        RestoreTimeout();
        endedOnCancel_ = true;
        finishedFirst_ = true;
        return true;
    }
    EndCancelled();
    return true;
}

void ReaderRoad::EndCancelled() {
    ProtocolLogBack();
    RestoreTimeout();
    host_.SetLastError(UPD_ERR_CANCELED);
    endedOnCancel_ = true;
    // The error that ended the last transfer, or the cancel itself: never a byte count.
    const int code = lastResult_ < 0 ? lastResult_ : UPD_ERR_CANCELED;
    texts_.Say("failed (error code = %d - %s)", code, host_.GetErrorText(code).c_str()).ToLog().ToProgress();
}

bool ReaderRoad::CutByCancel(int result) {
    // A settling wait cut before the request went out: the cancel's end, but nothing was sent.
    if (result == ZVRLX_ERR_NOT_SENT) return StopsOnCancel();
    // While the stop rule holds, the port libraries cut no wait; a wait cut otherwise is the
    // cancel's, and the frame before it went out.
    if (result != ZVRLX_ERR_CANCELLED || !StopsOnCancel()) return false;
    answerCut_ = true;
    return true;
}

bool ReaderRoad::Pause(uint32_t programMs) {
    // Slices of real time, not of program time: under a slow clock a program-time slice
    // could keep a cancel waiting for seconds.
    const int64_t slice = std::max<int64_t>(1, zv::os::ToProgramMs(kCancelLookRealMs));
    const zv::os::Deadline end(programMs);
    for (;;) {
        // A cancel the user declined lets the pause run on to its end.
        if (StopsOnCancel()) return false;
        const int64_t left = end.RemainingMs();
        if (left <= 0) return true;
        zv::os::SleepMs(static_cast<uint32_t>(std::min(left, slice)));
    }
}

int ReaderRoad::AnsweredWhole(const std::function<int()>& query) {
    const HoldCancel answered(*this);
    return query();
}

ReaderRoad::HoldCancel::HoldCancel(ReaderRoad& session) : s_(session) {
    s_.host_.EnterWayBack();
}

ReaderRoad::HoldCancel::~HoldCancel() {
    s_.host_.LeaveWayBack();
}

ReaderRoad::GivingBack::GivingBack(ReaderRoad& session, const char* from) : hold_(session), s_(session) {
    s_.host_.BeginGivingBack(from);
}

ReaderRoad::GivingBack::~GivingBack() {
    s_.host_.EndGivingBack();
}

ReaderRoad::Waiting::Waiting(ReaderRoad& session, const std::string& what, int64_t boundMs) : s_(session) {
    s_.host_.WaitBegins(what, boundMs);
}

ReaderRoad::Waiting::~Waiting() {
    s_.host_.WaitEnds();
}

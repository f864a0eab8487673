#include "update/procedures/transfer_session.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "library/base/errors.h"
#include "library/reader/reader_terms.h"
#include "platform/os/time.h"
#include "update/procedures/reader_wait.h"
#include "update/update_errors.h"

namespace {

// The first pause after a reset that restarts the reader, before it is looked for.
constexpr uint32_t kFirstPauseAfterResetMs = 1000;
// The sends of a flash loader's reset on the way back, where its answer does not come.
constexpr int kLoaderResetSends = 3;

}  // namespace

// ---- the common steps ---------------------------------------------------------------------------

ProcedureMessage TransferSession::Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ProcedureMessage message = SayV(format, args);
    va_end(args);
    return message;
}

bool TransferSession::CheckReply(const TransferReply& reply, const StepRules& rules) {
    return Judge(reply, rules, true);
}

bool TransferSession::Judge(const TransferReply& reply, const StepRules& rules, bool fails) {
    const auto fail = [&] {
        if (fails) Fail(rules.failCode);
        return false;
    };
    if (reply.Failed()) {
        if (rules.failedOnError) Say("failed").ToProgress().ToLog();
        Say("%s", ErrorText(reply.error).c_str()).ToLog();
        return fail();
    }
    // A reader that came back from a reboot locked answers with this status alone: that is
    // its key it wants, not a short answer.
    if (reply.Status() == ZVDM_STATUS_AUTH_REQUIRED) {
        auto message = Say(
            "failed (status byte = 0x19): the Reader asks for its key; please detect it again and log in");
        message.Both(rules.statusOrder);
        return fail();
    }
    if (reply.Count() < rules.minLength || !reply.HasStatus()) {
        Say(rules.shortText, reply.Count()).ToProgress().AppendDump(reply.frame).ToLog();
        return fail();
    }
    const uint8_t status = reply.Status();
    if (status == kTransferStatusBootloader && rules.targetError != TargetErrorCode::StatusByteOnly) {
        const char* who =
            rules.targetError == TargetErrorCode::KeyboardController ? "keyboard controller" : "bootloader";
        auto message =
            Say("failed (status byte = 0x%02X, %s error code = %d)", status, who, reply.DataByte(0));
        message.Both(rules.statusOrder);
        return fail();
    }
    if (status != kTransferStatusOk) {
        auto message = rules.statusText
                           ? Say("failed (status byte = 0x%02X - %s)", status, ResultText(status))
                           : Say("failed (status byte = 0x%02X)", status);
        message.Both(rules.statusOrder);
        return fail();
    }
    Say("OK").ToProgress().ToLog();
    return true;
}

bool TransferSession::Step(const TransferRequest& request, const StepRules& rules) {
    AfterLoss afterLoss = AfterLoss::Probe;
    if (rules.restarts) afterLoss = AfterLoss::MayRestart;
    if (rules.downAtOnce) afterLoss = AfterLoss::Restarts;
    const TransferReply reply = Exchange(request, rules.replySize, afterLoss);
    if (reply.Cancelled()) return false;
    const bool lost = reply.Failed() || reply.Count() < rules.minLength || !reply.HasStatus();
    // A status that does not say the reset was left undone (one the reader gives before it takes
    // a request up does): the reader may have restarted all the same.
    const bool mayHaveRestarted = !lost && MayHaveBeenCarriedOut(reply.Status());
    // A late answer is the reset's own (the line brought in step). A reader silent after the
    // reset may be booting: its reboot wait brings the line in step. A run that stopped sending
    // sends nothing more, a reboot wait included.
    if (!rules.restarts || !(lost || mayHaveRestarted) || AnswerCut() || SendingStopped())
        return CheckReply(reply, rules);
    // Told as every step tells it, without setting the failure: the reboot wait and the version
    // read back after it decide.
    Judge(reply, rules, false);
    return true;
}

bool TransferSession::Activate(const TransferRequest& request, const ActivateRules& rules) {
    const TransferReply reply = Exchange(request, kSmallReply);
    return !reply.Cancelled() && JudgeActivate(reply, rules);
}

bool TransferSession::JudgeActivate(const TransferReply& reply, const ActivateRules& rules) {
    StepRules replyRules;
    replyRules.failCode = UPD_ERR_ACTIVATION;
    replyRules.minLength = 12;
    replyRules.statusOrder = rules.statusOrder;
    replyRules.statusText = rules.statusText;
    if (!CheckReply(reply, replyRules)) return false;

    int length = reply.DataWord(0);
    SetPacketLength(length);
    SetMaxTimeout(reply.DataWord(2));
    // A reader that announces no packet length cannot be uploaded to (and would make the
    // packet count a division by zero).
    if (length == 0) {
        Say("%sPacket length (%d) is not valid", rules.indent, length).ToProgress().ToLog();
        Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    if (length > rules.packetLimit) {
        Say("%sPacket length (%d) is oversized", rules.indent, length).ToProgress().ToLog();
        Fail(UPD_ERR_ACTIVATION);
        return false;
    }
    if (rules.serialCap != 0 && Port() == PortKind::Serial && length > rules.serialCap)
        length = rules.serialCap;
    SetPacketLength(length);
    Say("%sPacket length responded from reader is: %d", rules.indent, length).ToLog();
    Say("%sMax. Timeout responded from reader is: %dms", rules.indent, Run().maxTimeout).ToLog();
    return true;
}

void TransferSession::BeginTransfer(size_t bytes) {
    const size_t length = static_cast<size_t>(std::max(Run().packetLength, 1));
    SetPacketTotal(static_cast<int>(bytes / length + (bytes % length != 0 ? 1 : 0)));
    SetTimeout(Run().maxTimeout);
    ProgressTotal();
}

TransferReply TransferSession::SendWrite(const RewriteRow& write, const TransferRequest& request,
                                         int replySize, AfterLoss afterLoss, const FailedSend& failedSend,
                                         const std::function<bool()>& giveUp) {
    const int sends = write.sends;
    const SendAgainWhen when = write.when;
    for (int send = 1;; ++send) {
        TransferReply reply = Exchange(request, replySize, afterLoss);
        if (reply.Cancelled() || !reply.Failed()) return reply;
        const bool counted = when == SendAgainWhen::Failed || AnswerLost(reply.error) ||
                             (when == SendAgainWhen::NoAnswer && NotSentOutOfStep(reply.error));
        if (!counted) return reply;
        const bool again =
            send < sends && !(when == SendAgainWhen::LostInStep && SendingStopped()) && !(giveUp && giveUp());
        if (failedSend) failedSend(send, reply, again);
        if (!again) return reply;
    }
}

UploadOutcome TransferSession::Upload(std::span<const uint8_t> image, const UploadRules& rules) {
    UploadOutcome outcome;
    const size_t packet = static_cast<size_t>(std::max(Run().packetLength, 1));
    size_t offset = 0;
    const RewriteRow& sentAgain =
        rules.numbers == PacketNumbers::CountedSentAgain ? kCountedPacketRewrite : kSentOnce;
    RestartPacketCount();
    while (offset < image.size()) {
        const size_t bytes = std::min(packet, image.size() - offset);
        PacketTick();
        const int number = Run().currentPacket;
        Say("%sUpload Package %d...", rules.indent, number).ToLogNoLineEnd();

        TransferRequest request;
        request.target = rules.target;
        request.function = FUNCTION_UPLOAD;
        request.flags = number < Run().totalPackets ? kTransferFlagMore : 0x00;
        request.parameter = rules.numbers != PacketNumbers::Zero ? static_cast<uint16_t>(number) : 0;
        request.data = image.subspan(offset, bytes);

        const TransferReply reply = SendWrite(
            sentAgain, request, rules.replySize, AfterLoss::Probe,
            [&](int send, const TransferReply& r, bool) {
                if (rules.sendFailureLog == SendFailureLog::PerSend)
                    Say("failed %d. time (error code = %d - %s)", send, r.error, ResultText(r.error)).ToLog();
            });
        if (reply.Cancelled()) {
            outcome.end = UploadOutcome::Cancelled;
            return outcome;
        }
        if (rules.cancelAfterSend && CancelRequested()) {
            outcome.end = UploadOutcome::Cancelled;
            return outcome;
        }
        if (reply.Failed() && rules.sendFailureLog == SendFailureLog::OneTry) {
            Say("failed %d. time (error code = %d)", 0, reply.error).ToLog();
        }
        if (reply.Failed() || reply.Count() == 0) {
            if (rules.transferFailureText) {
                const int result = reply.Result();
                auto message = Say("failed (error code = %d - %s)", result, ResultText(result));
                message.Both(rules.failureOrder);
            }
            outcome.end = UploadOutcome::TransferFailed;
            return outcome;
        }
        // A status is read only from a reply that holds one.
        if (!reply.HasStatus()) {
            auto message = Say("failed: too less chars received (%d)", reply.Count());
            message.Both(rules.failureOrder);
            outcome.end = UploadOutcome::StatusFailed;
            return outcome;
        }
        const uint8_t status = reply.Status();
        if (status != kTransferStatusOk) {
            auto message =
                status == kTransferStatusBootloader && rules.targetError != TargetErrorCode::StatusByteOnly
                    ? Say("failed (status byte = 0x%02X, %s error code = %d)", status,
                          rules.targetError == TargetErrorCode::KeyboardController ? "keyboard controller"
                                                                                   : "bootloader",
                          reply.DataByte(0))
                    : Say("failed (status byte = 0x%02X)", status);
            message.Both(rules.failureOrder);
            outcome.end = UploadOutcome::StatusFailed;
            return outcome;
        }
        Say("OK").ToLog();
        offset += bytes;
    }
    return outcome;
}

UploadOutcome TransferSession::UploadInOneTry(std::span<const uint8_t> image, const UploadRules& rules) {
    const UploadOutcome outcome = Upload(image, rules);
    if (outcome.end == UploadOutcome::TransferFailed || outcome.end == UploadOutcome::StatusFailed)
        Fail(UPD_ERR_UPLOAD);
    return outcome;
}

bool TransferSession::StopsOnCancelOrFailure() {
    ProtocolLogBack();
    if (StopsOnCancel()) return true;
    if (Failed()) {
        RestoreTimeout();
        return true;
    }
    return false;
}

bool TransferSession::PollUpdateFlash(uint8_t target, int failCode) {
    TransferRequest request;
    request.target = target;
    request.function = FUNCTION_UPDATE_FLASH;
    std::string collected;
    const auto collect = [&](const TransferReply& reply) {
        const auto data = reply.Data();
        if (collected.size() + data.size() < kFlashTextCollectorSize)
            collected.append(data.begin(), data.end());
    };
    int busy = 0;
    const zv::os::Deadline bound(kFlashBusyLimitMs);
    // The reader writing the image is a wait the user sees, from its first busy answer on.
    std::optional<Waiting> writing;
    for (;;) {
        const TransferReply reply =
            SendWrite(kUpdateFlashRewrite, request, kLargeReply, AfterLoss::Probe,
                      [&](int send, const TransferReply& r, bool) {
                          Say("failed %d. time (error code = %d)", send, r.error).ToLog();
                      });
        if (reply.Cancelled()) return false;
        if (reply.Failed() || reply.Count() == 0) {
            const int result = reply.Result();
            Fail(UPD_ERR_WAIT_FLASH);
            Say("failed (error code = %d - %s)", result, ResultText(result)).ToProgress();
            return false;
        }
        if (!reply.HasStatus()) {
            Say("...failed: too less chars received (%d)", reply.Count()).ToProgress().ToLog();
            Fail(failCode);
            return false;
        }
        const uint8_t status = reply.Status();
        if (status == kTransferStatusBusy) {
            if (busy == 0) {
                Say("\n\t").ToProgressNoLineEnd();
                writing.emplace(*this, "Waiting for the Reader to write the flash", bound.RemainingMs());
            }
            ++busy;
            Say("+").Busy();
            if (!Pause(kFlashBusyPauseMs)) return false;
            if (busy % kBusyMarksPerLine == 0) Say("\n\t").ToProgressNoLineEnd();
            if (bound.Expired()) {
                Say("...failed (still busy after %d seconds)", static_cast<int>(kFlashBusyLimitMs / 1000))
                    .ToProgress()
                    .ToLog();
                Fail(failCode);
                return false;
            }
            continue;
        }
        if (status == kTransferStatusMoreData) {
            collect(reply);
            continue;
        }
        if (status == kTransferStatusOk) {
            // The reader wrote and checked the image (the run's record has its answer).
            Say("...OK").ToProgress().ToLog();
            if (!collected.empty()) {
                collect(reply);
                // Only the pieces that end a line are the reader's report; the rest are
                // progress texts overwritten in place (ended by a carriage return).
                std::string lines;
                size_t start = 0;
                while (start <= collected.size()) {
                    size_t end = collected.find('\r', start);
                    if (end == std::string::npos) end = collected.size();
                    const std::string_view piece(collected.data() + start, end - start);
                    if (piece.find('\n') != std::string_view::npos) lines.append(piece);
                    start = end + 1;
                }
                Say("%s", lines.c_str()).ToProgress().ToLog();
            }
            return true;
        }
        Say("...failed (status byte = 0x%02X)", status).ToProgress().ToLog();
        Fail(failCode);
        return false;
    }
}

void TransferSession::TellLoaderMayRun(const char* device) {
    Say("The answer to the start of the flash loader did not come: the %s may be running its flash "
        "loader. Switch the Reader off and on to start its firmware again.",
        device)
        .ToProgress()
        .ToLog();
}

void TransferSession::TellLoaderMayStillRun(bool touched) {
    if (touched) {
        Say("The Reader may still be in its flash loader, the flash of its RF controller not whole: run the "
            "update again to write it.")
            .ToProgress()
            .ToLog();
        return;
    }
    Say("The Reader may still be in its flash loader. Switch the Reader off and on to start its firmware "
        "again.")
        .ToProgress()
        .ToLog();
}

void TransferSession::GiveBackFromLoader(const LoaderWayBack& way) {
    if (!way.started) return;
    const bool touched = ImageTouched();
    // A failed step leaves the reader as it left it (nothing is sent to undo it), a line out of
    // step takes nothing more, and a touched flash is the stop rule's to finish: the log says where
    // the reader may be.
    if (!EndedOnCancel() || SendingStopped() || touched) {
        TellLoaderMayStillRun(touched);
        return;
    }
    const GivingBack back(*this, "its flash loader");
    Say("The flash of the RF controller was not changed: the flash loader is reset; the Reader should "
        "restart with its firmware")
        .ToProgress()
        .ToLog();
    bool restarted = false;
    WaitOptions on;
    if (way.port != PortKind::None) on.port = way.port;
    if (!way.reach || WaitForReader(*way.reach, on) == WaitEnd::Back) {
        Pause(way.settleMs);
        // A reset whose answer did not come (none, a damaged one, busy) may not have been taken by
        // the loader: where the family's wait for the reader after it finds the loader answering
        // still, it is sent again (a few times at most).
        const ReaderWaitRow& reboot = WaitRow(way.reboot);
        for (int send = 1;; ++send) {
            Say("Reset of the Flash Loader...").ToProgressNoLineEnd().ToLogNoLineEnd();
            TransferRequest reset;
            reset.target = TARGET_RFC;
            reset.function = FUNCTION_RESET;
            StepRules rules;
            rules.failCode = UPD_ERR_RESET;
            rules.replySize = kLargeReply;
            rules.targetError = way.targetError;
            // The loader restarts the reader as it answers: a reader silent after it may be booting.
            const TransferReply reply = Exchange(reset, rules.replySize, AfterLoss::MayRestart);
            // Told as the step tells it; the stop's code stands.
            const bool good = Judge(reply, rules, false);
            const bool lost = reply.Failed() || reply.Count() < rules.minLength || !reply.HasStatus() ||
                              reply.Status() == kTransferStatusBusy;
            // A reset whose answer was lost, or that failed after it may have been carried out, may
            // have restarted the reader: it is waited for all the same.
            bool back = false;
            if (good || lost || MayHaveBeenCarriedOut(reply.Status())) {
                // The reader takes connections for a moment as it goes down: the wait begins a second
                // after the reset at the earliest.
                if (reboot.pauseMs < kFirstPauseAfterResetMs) Pause(kFirstPauseAfterResetMs - reboot.pauseMs);
                back = WaitForReader(way.reboot, on) == WaitEnd::Back;
                restarted = back && AnswersAsItsFirmware();
            }
            if (restarted || !lost || !back || send >= kLoaderResetSends || SendingStopped()) break;
            Say("The Reader does not answer as its firmware: the reset of its flash loader is sent once more")
                .ToProgress()
                .ToLog();
        }
    }
    if (restarted) {
        Say("The flash loader was reset, and the Reader answers as its firmware: it was restarted with its "
            "firmware")
            .ToProgress()
            .ToLog();
    } else {
        Say("The Reader does not answer in its firmware: it may still be in its flash loader. Switch the "
            "Reader off and on to start its firmware again.")
            .ToProgress()
            .ToLog();
    }
}

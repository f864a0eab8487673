// The wait for the reader after a reboot (or after a flash-loader start, or between two tries), as
// its row in the waiting family's description says: what is gone with the reboot closed, the pause,
// the port made anew and polled until the reader answers there or the deadline has passed, and
// the login again where the run uses one. It is the road's: it reaches the port, which no
// procedure does.
#include "update/procedures/reader_wait.h"

#include <algorithm>
#include <array>
#include <string>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "platform/zvusb.h"
#include "update/procedures/session/reader_road.h"
#include "update/procedures/session/run_host.h"
#include "update/reader_login.h"

namespace {

using P = PortPoll;

bool ClosesUsb(PortPoll poll) {
    return poll == P::Reopen || poll == P::ReopenAfterPause || poll == P::ReopenCounted ||
           poll == P::ReopenTries;
}

// Each try of the login poll on a port the wait leaves alone is answered within this (program
// ms), not within the run's time-out: a reader still booting would use up the deadline in one try.
constexpr int kLoginPollTimeoutMs = 2000;
// A poll's own time-out (program ms): a reader that is up answers at once.
constexpr int kPollTimeoutMs = 1000;
constexpr uint8_t kCmdReadBaudRate = 0x52;
constexpr uint8_t kCmdReaderInfo = 0x66;

// The wait's state: the deadline and what it ended in. Made once the pause before the first
// poll is over: the deadline counts from there.
class Waiter {
  public:
    // `paused`: the row's pause before the first poll is over (a counted re-open then tries at
    // once, and a second later for each further try). `asks`: the reader's own firmware is waited
    // for, so a port made anew is the reader only once it answered a query there.
    Waiter(ReaderRoad& session, RunHost& host, ZVDM_RLXReaderModule& reader, int deadlineS, bool paused,
           bool asks)
        : s_(session),
          host_(host),
          reader_(reader),
          settings_(host.Settings()),
          deadlineS_(deadlineS),
          deadline_(deadlineS * 1000LL),
          paused_(paused),
          asks_(asks) {}

    // Polls until `back` holds, once a second; false (with the code kept) past the deadline
    // or on a cancel.
    template <class Back>
    bool Until(Back back, int code) {
        while (!back()) {
            if (!PauseWithin()) return false;
            if (deadline_.Expired()) {
                code_ = code;
                return false;
            }
        }
        return true;
    }

    // The port "Timeout" for one poll: its own, cut to what is left of the deadline, so the wait
    // ends by its deadline whatever the poll meets: a cancel waiting behind a hold is carried out
    // by then, and the time the log names is the time waited.
    void PollTimeout(int ownMs) {
        const int64_t left = std::max<int64_t>(deadline_.RemainingMs(), 1);
        s_.SetTimeout(static_cast<int>(std::min<int64_t>(ownMs, left)));
    }

    bool Search() {
        return Until([&] { return Answered(Asked(PortKind::Serial, kCmdReadBaudRate)); }, UPD_ERR_RECONNECT);
    }

    bool ReopenSerial() {
        reader_.ClosePort();
        reader_.SetPortHandle(0);
        s_.SetTimeoutText("1000");
        const int port = settings_.comPort;
        if (!Until([&] { return Opened([&] { return reader_.OpenSerialPort(port) == 0; }, true); },
                   UPD_ERR_RECONNECT))
            return false;
        return Search();
    }

    bool Reopen(PortPoll poll, int tries = 0) {
        // The counted tries go by their number, not the clock: each open is bounded by its own
        // time, and by the stop.
        bounded_ = poll != P::ReopenTries && poll != P::ReopenCounted;
        if (poll == P::ReopenTries) {
            reader_.SetPortHandle(0);
            for (int n = 0; n < tries; ++n) {
                if (!Pause()) return false;
                if (Back(PortKind::Usb)) return true;
            }
            code_ = UPD_ERR_RECONNECT;
            return false;
        }
        if (poll == P::ReopenCounted) {
            for (int tries = 0; tries < deadlineS_; ++tries) {
                if ((tries > 0 || !paused_) && !Pause()) return false;
                if (Back(PortKind::Usb)) return true;
            }
            code_ = UPD_ERR_ENUMERATION;
            return false;
        }
        for (;;) {
            if (poll == P::ReopenAfterPause && !PauseWithin()) return false;
            if (Back(PortKind::Usb)) return true;
            if (deadline_.Expired()) {
                code_ = UPD_ERR_ENUMERATION;
                return false;
            }
            if (poll == P::Reopen && !PauseWithin()) return false;
        }
    }

    bool Reconnect() {
        return Until([&] { return Back(PortKind::Tcp); }, UPD_ERR_RECONNECT);
    }

    // The restart breaks a TCP connection and takes a USB device off the bus: those are made
    // anew (asking a dead connection would only run out the deadline), and the reader is asked
    // for its information on the port until it answers, with any status.
    bool PollInfo(PortKind kind) {
        if (kind == PortKind::Tcp) {
            reader_.ClosePort();
            reader_.SetPortHandle(0);
        }
        if (kind == PortKind::Usb) {
            if (const int handle = reader_.GetPortHandle(); handle > 0) ZVUSB_CloseDevice(handle);
            reader_.SetPortHandle(0);
        }
        reader_.SetUInt8(ZVDM_AID_READER_INFO_MODE, 0);
        const bool back =
            Until([&] { return Made(kind) && Asked(kind, kCmdReaderInfo) >= 0; }, UPD_ERR_RECONNECT);
        // A device that never came back is told as the enumeration that failed.
        if (!back && kind == PortKind::Usb && !made_) code_ = UPD_ERR_ENUMERATION;
        return back;
    }

    // A USB device that the reboot took off the bus, opened anew under the saved id.
    bool OpenUsbAgain() {
        if (const int handle = reader_.GetPortHandle(); handle > 0) ZVUSB_CloseDevice(handle);
        reader_.SetPortHandle(0);
        return Reopen(P::Reopen);
    }

    // A line that lost an answer gets nothing but a probe (0x52) until it is in step again; sent
    // here, within the poll's time-out, the probe waits no longer than the poll, not the protocol
    // library's window (which would outlast the deadline of a reader still booting). 0 when the
    // line is in step already; else the probe's result.
    int Probed() { return s_.ProbeWithinTimeout(); }

    int Code() const { return code_; }

  private:
    // The second between two polls; false when a cancel cut it short (the procedure ended).
    bool Pause() { return s_.Pause(1000); }
    // The same, within what is left of the deadline.
    bool PauseWithin() {
        const int64_t left = deadline_.RemainingMs();
        return left <= 0 || s_.Pause(static_cast<uint32_t>(std::min<int64_t>(1000, left)));
    }

    // Whether the reader is back on a port the wait makes anew: made (a TCP connection, a USB
    // device opened under the saved id) and, where its firmware is waited for, a query answered
    // there. A bare connect or open is not the reader: one that takes a connection for a moment as
    // it goes down drops it unanswered.
    bool Back(PortKind kind) { return Made(kind) && (!asks_ || Answered(Asked(kind, kCmdReadBaudRate))); }

    // The port of `kind` made anew, unless this wait made it already: true once it is open.
    bool Made(PortKind kind) {
        if (made_ || kind == PortKind::Serial) return true;
        made_ = Opened(
            [&] {
                if (kind == PortKind::Tcp)
                    return reader_.OpenTcpConnection(settings_.ipAddressText.c_str(), settings_.ipPort) == 0;
                const int handle = ZVUSB_OpenDevice(s_.SavedUsbDeviceId());
                if (handle > 0) reader_.SetPortHandle(handle);
                return handle > 0;
            },
            bounded_);
        return made_;
    }

    // A connect or open is a wait like any other: it looks at the stop and, where the wait goes
    // by the clock, ends by its deadline, whatever the peer does (a reader that hangs with its
    // queue of connections full would hold a connect for ever).
    template <class Open>
    bool Opened(Open open, bool byDeadline) {
        return host_.OpenWithinBound(byDeadline ? &deadline_ : nullptr, open);
    }

    // One query of the reader within the poll's time-out: its result. The status of a reader that
    // asks for its key is the wait's to act on (it logs in once, after the poll). A port the wait
    // made that failed otherwise than by a lost answer (the connection dropped, the device gone)
    // is closed, and the next poll makes it anew; after a lost answer the reader is asked again
    // on it (the protocol library brings the line in step).
    int Asked(PortKind kind, uint8_t command) {
        PollTimeout(kPollTimeoutMs);
        int rc = 0;
        if (command != kCmdReadBaudRate) rc = Probed();
        if (rc >= 0) rc = s_.Query(command, WhenLocked::Tell);
        if (made_ && rc < 0 && !AnswerLost(rc) && rc != UPD_ERR_CANCELED) Drop(kind);
        return rc;
    }

    // A reader that asks for its key has answered: it is there (logged in by the wait where the run
    // has a key; else the next request tells the user).
    static bool Answered(int rc) { return rc == 0 || rc == ZVDM_STATUS_AUTH_REQUIRED; }

    void Drop(PortKind kind) {
        if (kind == PortKind::Tcp) {
            reader_.ClosePort();
        } else if (const int handle = reader_.GetPortHandle(); handle > 0) {
            ZVUSB_CloseDevice(handle);
        }
        reader_.SetPortHandle(0);
        made_ = false;
    }

    ReaderRoad& s_;
    RunHost& host_;
    ZVDM_RLXReaderModule& reader_;
    const FwUpdSettings& settings_;
    int deadlineS_;
    zv::os::Deadline deadline_;
    bool paused_;
    bool asks_;
    bool made_ = false;
    bool bounded_ = true;  // the port's open ends by the deadline as well
    int code_ = 0;
};

}  // namespace

int AuthenticateAgain(RunHost& host) {
    ProcedureTexts texts(host);
    ReaderRoad s(host, texts);
    return s.HasReader() ? s.Authenticate() : ZVDM_ERR_NULL_POINTER;
}

WaitEnd ReaderRoad::WaitForReader(ReaderWait wait, const WaitOptions& options) {
    // A run whose line to the reader lost step sends nothing more: there is nothing to wait for,
    // and the lost request's failure stands.
    if (SendingStopped()) {
        if (!texts_.Failed()) texts_.Fail(UPD_ERR_RECONNECT);
        host_.RecordReaderNotBack();
        return WaitEnd::TimedOut;
    }
    const ReaderWaitRow& row = WaitRow(wait);
    ZVDM_RLXReaderModule& reader = *Reader();
    const int handle = PortHandle();
    const PortKind kind = options.port.value_or(PortKindOf(handle));
    const PortPoll poll = row.On(kind);
    const int deadlineS = options.deadlineS > 0 ? options.deadlineS : row.deadlineS;
    const bool reauthenticate = row.reauthenticate && host_.Settings().authenticationUsed;

    // What is gone with the reboot is closed first, judged by the port as it was.
    if (kind == PortKind::Tcp && poll == P::Reconnect && handle > 0) {
        reader.ClosePort();
        reader.SetPortHandle(0);
    }
    if (kind == PortKind::Usb && ClosesUsb(poll) && handle > 0) ZVUSB_CloseDevice(handle);

    const char* title = row.title;
    const char* doneText = row.doneText;
    if (title == nullptr) {
        if (ClosesUsb(poll)) title = "Waiting for new enumeration of Reader...";
        if (poll == P::Reconnect) title = "Waiting for reconnection to Reader...";
        doneText = title != nullptr ? kOkText : nullptr;
        if (poll == P::Search) {
            title = kRebootTitle;
            doneText = kBackText;
        }
    }
    if (title != nullptr) {
        if (row.announce) {
            texts_.Say("%s", title).ToProgress().ToLog();
            texts_.Say("Reboot can take up to %u seconds", static_cast<unsigned>(deadlineS))
                .ToProgress()
                .ToLog();
        } else {
            texts_.Say("%s", title).ToProgressNoLineEnd().ToLogNoLineEnd();
        }
    }
    if (options.shown) options.shown();
    // The wait as the user sees it while it lasts: what it waits for, and its bound (the pause,
    // the deadline or its tries a second apart, the settling after).
    int64_t boundS = deadlineS;
    if (poll == P::ReopenTries) boundS = row.usbTries;
    std::string what = title != nullptr ? title : "Waiting for the Reader";
    const Waiting waiting(*this, what, row.pauseMs + boundS * 1000 + row.settleMs);

    const auto cancelled = [&] {
        if (options.over) options.over();
        return WaitEnd::Cancelled;
    };
    if (!Pause(row.pauseMs)) return cancelled();
    // A wait that logs in again is one for the reader's own firmware after its restart.
    Waiter waiter(*this, host_, reader, deadlineS, row.pauseMs > 0, row.reauthenticate);
    if (row.timeout1000) SetTimeout(1000);
    bool back = true;
    switch (poll) {
        case P::Skip:
            // The login below meets a USB device that went off the bus with the reboot: its
            // handle is stale, and the device is opened anew first.
            if (reauthenticate && kind == PortKind::Usb) back = waiter.OpenUsbAgain();
            break;
        case P::Search:
            back = waiter.Search();
            break;
        case P::ReopenSerial:
            back = waiter.ReopenSerial();
            break;
        case P::Reopen:
        case P::ReopenAfterPause:
        case P::ReopenCounted:
        case P::ReopenTries:
            back = waiter.Reopen(poll, row.usbTries);
            break;
        case P::Reconnect:
            back = waiter.Reconnect();
            break;
        case P::PollInfo:
            back = waiter.PollInfo(kind);
            break;
    }

    // Within a way back after a stop the wait runs to its end: a reader not back by then is told,
    // and the stop's code stands (the way back says what brings the reader back).
    const bool wayBack = host_.InWayBack() && EndedOnCancel();
    if (!back && EndedOnCancel() && !wayBack) return cancelled();
    WaitEnd end = WaitEnd::Back;
    if (!back) {
        if (poll == P::ReopenTries && row.usbFailText != nullptr) {
            texts_.Say("%s", row.usbFailText).ToProgress().ToLog();
        } else if (row.failText != nullptr) {
            texts_.Say("%s", row.failText).ToProgress().ToLog();
        } else {
            texts_.Say("failed after %ds elapsed.", deadlineS).ToProgress().ToLog();
        }
        if (!wayBack) texts_.Fail(waiter.Code());
        // Not found after a restart: the record does not take the controller for updated.
        host_.RecordReaderNotBack();
        end = WaitEnd::TimedOut;
    } else {
        // The reader answered: the wait is finished as a whole (its settling pause, the login
        // again, its word), whatever a cancel says meanwhile, so the log tells the reader back.
        const HoldCancel settled(*this);
        if (!Pause(row.settleMs)) return cancelled();
        if (reauthenticate) {
            // The search's time-out of a second is for its polls; the authentication is answered
            // within the run's own.
            RestoreTimeout();
            int rc = 0;
            // The one login of the reboot: the polls left a reader that asks for its key to it.
            // Asked again and again on a port the wait leaves alone (a lost answer is "not yet"),
            // once otherwise; an answer that refuses the key ends it.
            const auto authenticate = [&] {
                rc = Authenticate(poll == P::Skip ? AfterLoss::Poll : AfterLoss::Probe);
                return !AnswerLost(rc);
            };
            // On a port the wait leaves alone nothing has shown that the reader is up: the
            // authentication is asked once a second while no answer comes, up to the deadline,
            // each try within a bound of its own.
            if (poll == P::Skip) {
                const bool answered = waiter.Until(
                    [&] {
                        waiter.PollTimeout(kLoginPollTimeoutMs);
                        // After a try whose answer was lost, the login waits for the probe's answer.
                        return waiter.Probed() >= 0 && authenticate();
                    },
                    UPD_ERR_RECONNECT);
                RestoreTimeout();
                if (!answered && EndedOnCancel() && !wayBack) return cancelled();
            } else {
                authenticate();
            }
            if (CutByCancel(rc)) return cancelled();
            if (rc != 0) {
                texts_.Say("failed (error code = %d - %s)", rc, ResultText(rc)).ToLog().ToProgress();
                if (!wayBack) texts_.Fail(UPD_ERR_RECONNECT);
                if (options.over) options.over();
                return WaitEnd::AuthenticationFailed;
            }
        }
        // A wait that said nothing on this port (a port it leaves alone) says nothing now.
        if (title != nullptr && doneText != nullptr) texts_.Say("%s", doneText).ToProgress().ToLog();
    }
    if (options.over) options.over();
    RestoreTimeout();
    return end;
}

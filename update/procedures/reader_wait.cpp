#include "update/procedures/reader_wait.h"

#include <algorithm>
#include <array>
#include <string>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"

// The reader wait's own hold on the reader object, which the session gives no procedure:
// closing its port and opening it anew.
class ReaderWaitPort {
  public:
    static ZVDM_RLXReaderModule& Of(TransferSession& session) { return *session.reader_; }
};

namespace {

using P = PortPoll;
using W = ReaderWait;

constexpr const char* kReboot = "Waiting for reboot of Reader...";
constexpr const char* kBack = "reconnected successful";
constexpr const char* kOk = "OK";
constexpr const char* kThreeMinutes = "failed after 3 min elapsed.";

// One row per wait of the procedures. A reset that restarts the reader is followed by a wait
// that reaches it again on every port kind it breaks (and authenticates again where the run
// does), after a first pause of at least a second: a reader may still take a connection in
// the moment before it goes down. A wait between two steps of one procedure (after a loader
// start) does nothing but what its procedure's steps need: no frame goes to a flash loader
// that it does not expect.
constexpr ReaderWaitRow kRows[] = {
    // UpdateAcc re-opens a USB device too, and authenticates again where the run does: the
    // next update of the run would otherwise meet a device that is gone or a locked reader.
    {.wait = W::AccReboot,
     .procedure = "UpdateAcc",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::AccSingleImageReboot,
     .procedure = "UpdateAccSingleImage",
     .title = kReboot,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::AccPartitionsReboot,
     .procedure = "UpdateAccPartitions",
     .title = kReboot,
     .announce = true,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::FpgaReboot,
     .procedure = "UpdateFpga",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 30,
     .serial = P::PollInfo,
     .usb = P::PollInfo,
     .tcp = P::PollInfo,
     .timeout1000 = true,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcFpgaReboot,
     .procedure = "UpdateRfcFpga",
     .title = kReboot,
     .announce = true,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},

    {.wait = W::RfcType82Enumeration,
     .procedure = "UpdateRfcType82",
     .deadlineS = 20,
     .usb = P::ReopenCounted,
     .doneText = kOk},
    {.wait = W::RfcType82Reboot,
     .procedure = "UpdateRfcType82",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .settleMs = 2000,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType86Enumeration,
     .procedure = "UpdateRfcType86",
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .timeout1000 = true,
     .doneText = kOk},
    // The loader's reset of types 86, 13 and 20 restarts the reader, which breaks a TCP
    // connection (and takes a USB device off the bus) as well: the reader is found again (and
    // authenticated again where the run uses it) for the next update of the run.
    {.wait = W::RfcType86Reboot,
     .procedure = "UpdateRfcType86",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType89Reconnection,
     .procedure = "UpdateRfcType89",
     .pauseMs = 2000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcType89Reboot,
     .procedure = "UpdateRfcType89",
     .title = kReboot,
     .pauseMs = 2000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType89RebootWlanTypes,
     .procedure = "UpdateRfcType89",
     .title = kReboot,
     .pauseMs = 8000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType13Reboot,
     .procedure = "UpdateRfcType13",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType20Enumeration,
     .procedure = "UpdateRfcType20",
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcType20Reboot,
     .procedure = "UpdateRfcType20",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::ReopenSerial,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},

    {.wait = W::RfcType43Reconnection,
     .procedure = "UpdateRfcType43",
     .pauseMs = 5000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcType43Reboot,
     .procedure = "UpdateRfcType43",
     .title = kReboot,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcBanksReconnection,
     .procedure = "UpdateRfcBanks",
     .pauseMs = 3000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcBanksReboot,
     .procedure = "UpdateRfcBanks",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType54Reconnection,
     .procedure = "UpdateRfcType54",
     .pauseMs = 1000,
     .deadlineS = 30,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcType54Reboot,
     .procedure = "UpdateRfcType54",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    // The loader start moves a USB reader to a device of the loader's; nothing else is asked
    // of the loader. The loader's reset restarts the reader: it is reached again on every port
    // (20 tries a second apart on USB), and authenticated again where the run uses it.
    {.wait = W::RfcType50LoaderEnumeration,
     .procedure = "UpdateRfcType50",
     .deadlineS = 20,
     .usb = P::ReopenCounted,
     .doneText = kOk},
    {.wait = W::RfcType50Reboot,
     .procedure = "UpdateRfcType50",
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::ReopenCounted,
     .tcp = P::Reconnect,
     .reauthenticate = true},
    {.wait = W::RfcType64Reconnection,
     .procedure = "UpdateRfcType64",
     .pauseMs = 10000,
     .deadlineS = 60,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::RfcType64RetryReconnection,
     .procedure = "UpdateRfcType64",
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    // After "Waiting for end of internal Update..." (ten seconds), the first poll at once.
    {.wait = W::RfcType64Reboot,
     .procedure = "UpdateRfcType64",
     .title = kReboot,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::RfcType62LoaderEnumeration,
     .procedure = "UpdateRfcType62",
     .deadlineS = 20,
     .usb = P::ReopenCounted,
     .doneText = kOk},
    {.wait = W::RfcType62Reboot,
     .procedure = "UpdateRfcType62",
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::ReopenCounted,
     .tcp = P::Reconnect,
     .reauthenticate = true},

    {.wait = W::BlType84Reboot,
     .procedure = "UpdateBlType84",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::BlType89Reboot,
     .procedure = "UpdateBlType89",
     .title = kReboot,
     .pauseMs = 2000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::BlType43Reboot,
     .procedure = "UpdateBlType43",
     .title = kReboot,
     .pauseMs = 10000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::BlType45Reboot,
     .procedure = "UpdateBlType45",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},
    {.wait = W::BlType64RetryReconnection,
     .procedure = "UpdateBlType64",
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::BlType64Reboot,
     .procedure = "UpdateBlType64",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack},

    {.wait = W::WlanKermitReboot,
     .procedure = "UpdateWlanKermit",
     .title = kReboot,
     .pauseMs = 5000,
     .deadlineS = 180,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack,
     .failText = kThreeMinutes},
    {.wait = W::WlanType64RetryReconnection,
     .procedure = "UpdateWlanType64",
     .pauseMs = 2000,
     .deadlineS = 30,
     .tcp = P::Reconnect,
     .timeout1000 = true,
     .doneText = kOk},
    {.wait = W::WlanType64Reboot,
     .procedure = "UpdateWlanType64",
     .title = "Waiting for end of internal Update and reboot of Reader...",
     .pauseMs = 5000,
     .deadlineS = 180,
     .serial = P::Search,
     .usb = P::Reopen,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack,
     .failText = kThreeMinutes},

    // The barcode engine's internal update restarts the reader. A USB device is opened again
    // in six tries a second apart (-419, "... timed out."); on a serial line or TCP the reader
    // is searched for, or connected to anew, on the port of the run. Logged in again on every
    // port: the engine's configuration reset follows.
    {.wait = W::BarcodeEngineReboot,
     .procedure = "UpdateBarcodeEngine",
     .title = kReboot,
     .pauseMs = 4000,
     .deadlineS = 60,
     .serial = P::Search,
     .usb = P::ReopenTries,
     .tcp = P::Reconnect,
     .reauthenticate = true,
     .doneText = kBack,
     .usbTries = 6,
     .usbFailText = "... timed out."},
    // No done text: the procedure's "Ready" ends the line of a reader that is back.
    {.wait = W::RfcXmodemType61Enumeration,
     .procedure = "UpdateRfcXmodem",
     .title = kReboot,
     .deadlineS = 20,
     .usb = P::ReopenAfterPause,
     .reauthenticate = true},
    // The CPU reset restarts every other reader as well: after the pause the reader is found
    // again without a word (a USB device opened anew), so a record behind this one reaches it.
    {.wait = W::RfcXmodemReboot,
     .procedure = "UpdateRfcXmodem",
     .title = kReboot,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = P::Search,
     .usb = P::ReopenAfterPause,
     .reauthenticate = true},
};

constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].wait) != i) return false;
    return std::size(kRows) == static_cast<size_t>(ReaderWait::Count);
}
static_assert(RowsInOrder(), "one row per wait, in the order of ReaderWait");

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
    Waiter(TransferSession& session, int deadlineS, bool paused, bool asks)
        : s_(session),
          reader_(ReaderWaitPort::Of(session)),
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
        const int port = s_.Module().settings.comPort;
        if (!Until([&] { return reader_.OpenSerialPort(port) == 0; }, UPD_ERR_RECONNECT)) return false;
        return Search();
    }

    bool Reopen(PortPoll poll, int tries = 0) {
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
            if (const int handle = s_.PortHandle(); handle > 0) ZVUSB_CloseDevice(handle);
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
        if (const int handle = s_.PortHandle(); handle > 0) ZVUSB_CloseDevice(handle);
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
        if (kind == PortKind::Tcp) {
            const FwUpdSettings& settings = s_.Module().settings;
            made_ = reader_.OpenTcpConnection(settings.ipAddressText.c_str(), settings.ipPort) == 0;
        } else {
            const int handle = ZVUSB_OpenDevice(s_.SavedUsbDeviceId());
            made_ = handle > 0;
            if (made_) reader_.SetPortHandle(handle);
        }
        return made_;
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
        if (rc >= 0) rc = s_.Query(command, TransferSession::WhenLocked::Tell);
        if (made_ && rc < 0 && !AnswerLost(rc) && rc != UPD_ERR_CANCELED) Drop(kind);
        return rc;
    }

    // A reader that asks for its key has answered: it is there (logged in by the wait where the run
    // has a key; else the next request tells the user).
    static bool Answered(int rc) { return rc == 0 || rc == ZVDM_STATUS_AUTH_REQUIRED; }

    void Drop(PortKind kind) {
        if (kind == PortKind::Tcp) {
            reader_.ClosePort();
        } else if (const int handle = s_.PortHandle(); handle > 0) {
            ZVUSB_CloseDevice(handle);
        }
        reader_.SetPortHandle(0);
        made_ = false;
    }

    TransferSession& s_;
    ZVDM_RLXReaderModule& reader_;
    int deadlineS_;
    zv::os::Deadline deadline_;
    bool paused_;
    bool asks_;
    bool made_ = false;
    int code_ = 0;
};

}  // namespace

const ReaderWaitRow& WaitRow(ReaderWait wait) {
    return kRows[static_cast<size_t>(wait)];
}

int AuthenticateAgain(ZVDM_FwUpdModule& module) {
    TransferSession s(module);
    return s.HasReader() ? s.Authenticate() : ZVDM_ERR_NULL_POINTER;
}

WaitEnd WaitForReader(TransferSession& s, ReaderWait wait, const WaitOptions& options) {
    // A run whose line to the reader lost step sends nothing more: there is nothing to wait for,
    // and the lost request's failure stands.
    if (s.SendingStopped()) {
        if (!s.Failed()) s.Fail(UPD_ERR_RECONNECT);
        return WaitEnd::TimedOut;
    }
    const ReaderWaitRow& row = WaitRow(wait);
    ZVDM_FwUpdModule& module = s.Module();
    ZVDM_RLXReaderModule& reader = ReaderWaitPort::Of(s);
    const int handle = s.PortHandle();
    const PortKind kind = options.port.value_or(PortKindOf(handle));
    PortPoll poll = P::Skip;
    if (kind == PortKind::Serial) poll = row.serial;
    if (kind == PortKind::Usb) poll = row.usb;
    if (kind == PortKind::Tcp) poll = row.tcp;
    const int deadlineS = options.deadlineS > 0 ? options.deadlineS : row.deadlineS;
    const bool reauthenticate = row.reauthenticate && module.settings.authenticationUsed;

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
        doneText = title != nullptr ? kOk : nullptr;
        if (poll == P::Search) {
            title = kReboot;
            doneText = kBack;
        }
    }
    if (title != nullptr) {
        if (row.announce) {
            s.Say("%s", title).P().L();
            s.Say("Reboot can take up to %u seconds", static_cast<unsigned>(deadlineS)).P().L();
        } else {
            s.Say("%s", title).Pn().Ln();
        }
    }
    if (options.shown) options.shown();

    const auto cancelled = [&] {
        if (options.over) options.over();
        return WaitEnd::Cancelled;
    };
    if (!s.Pause(row.pauseMs)) return cancelled();
    // A wait that logs in again is one for the reader's own firmware after its restart.
    Waiter waiter(s, deadlineS, row.pauseMs > 0, row.reauthenticate);
    if (row.timeout1000) s.SetTimeout(1000);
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

    if (!back && s.EndedOnCancel()) return cancelled();
    WaitEnd end = WaitEnd::Back;
    if (!back) {
        if (poll == P::ReopenTries && row.usbFailText != nullptr) {
            s.Say("%s", row.usbFailText).P().L();
        } else if (row.failText != nullptr) {
            s.Say("%s", row.failText).P().L();
        } else {
            s.Say("failed after %ds elapsed.", deadlineS).P().L();
        }
        s.Fail(waiter.Code());
        end = WaitEnd::TimedOut;
    } else {
        if (!s.Pause(row.settleMs)) return cancelled();
        if (reauthenticate) {
            // The search's time-out of a second is for its polls; the authentication is answered
            // within the run's own.
            s.RestoreTimeout();
            int rc = 0;
            // The one login of the reboot: the polls left a reader that asks for its key to it.
            // Asked again and again on a port the wait leaves alone (a lost answer is "not yet"),
            // once otherwise; an answer that refuses the key ends it.
            const auto authenticate = [&] {
                rc = s.Authenticate(poll == P::Skip ? TransferSession::AfterLoss::Poll
                                                    : TransferSession::AfterLoss::Probe);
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
                s.RestoreTimeout();
                if (!answered && s.EndedOnCancel()) return cancelled();
            } else {
                authenticate();
            }
            if (s.CutShort(rc)) return cancelled();
            if (rc != 0) {
                s.Say("failed (error code = %d - %s)", rc, s.ResultText(rc)).L().P();
                s.Fail(UPD_ERR_RECONNECT);
                if (options.over) options.over();
                return WaitEnd::AuthenticationFailed;
            }
        }
        // A wait that said nothing on this port (a port it leaves alone) says nothing now.
        if (title != nullptr && doneText != nullptr) s.Say("%s", doneText).P().L();
    }
    if (options.over) options.over();
    s.RestoreTimeout();
    return end;
}

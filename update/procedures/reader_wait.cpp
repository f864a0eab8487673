#include "update/procedures/reader_wait.h"

#include <array>
#include <string>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"

namespace {

using P = PortPoll;
using W = ReaderWait;

constexpr const char* kReboot = "Waiting for reboot of Reader...";
constexpr const char* kBack = "reconnected successful";
constexpr const char* kOk = "OK";
constexpr const char* kThreeMinutes = "failed after 3 min elapsed.";

// One row per wait. The rows of the ACC procedures are the ones built and tested with them;
// the rows of the other procedures are transcribed from their design and are confirmed by
// their procedures' tests when those are built.
//   wait, procedure, title, announce, pause, deadline (or tries), serial, USB, TCP,
//   "Timeout" 1000, settle, re-authenticate, done text, fail text
constexpr ReaderWaitRow kRows[] = {
    // UpdateAcc re-opens a USB device too, and authenticates again where the run does: the
    // next update of the run would otherwise meet a device that is gone or a locked reader.
    {W::AccReboot, "UpdateAcc", kReboot, false, 5000, 60, P::Search, P::Reopen, P::Reconnect, false, 0, true,
     kBack, nullptr},
    {W::AccSingleImageReboot, "UpdateAccSingleImage", kReboot, false, 10000, 60, P::Search, P::Reopen,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::AccPartitionsReboot, "UpdateAccPartitions", kReboot, true, 10000, 60, P::Search, P::Reopen,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::FpgaReboot, "UpdateFpga", kReboot, false, 1000, 30, P::PollInfo, P::PollInfo, P::PollInfo, true, 0,
     false, kBack, nullptr},
    {W::RfcFpgaReboot, "UpdateRfcFpga", kReboot, true, 5000, 60, P::Search, P::Reopen, P::Reconnect, false, 0,
     true, kBack, nullptr},

    {W::RfcType82Enumeration, "UpdateRfcType82", nullptr, false, 0, 20, P::Skip, P::ReopenCounted, P::Skip,
     false, 0, false, kOk, nullptr},
    {W::RfcType82Reboot, "UpdateRfcType82", kReboot, false, 1000, 20, P::Search, P::ReopenAfterPause,
     P::Reconnect, false, 2000, true, kBack, nullptr},
    {W::RfcType86Enumeration, "UpdateRfcType86", nullptr, false, 1000, 30, P::Skip, P::Reopen, P::Skip, true,
     0, false, kOk, nullptr},
    // The loader's reset of types 86, 13 and 20 restarts the reader, which breaks a TCP
    // connection (and takes a USB device off the bus) as well: the reader is found again (and
    // authenticated again where the run uses it) for the next update of the run.
    {W::RfcType86Reboot, "UpdateRfcType86", kReboot, false, 1000, 20, P::Search, P::ReopenAfterPause,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::RfcType89Reconnection, "UpdateRfcType89", nullptr, false, 2000, 30, P::Skip, P::Reopen, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::RfcType89Reboot, "UpdateRfcType89", kReboot, false, 2000, 60, P::Search, P::ReopenAfterPause,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::RfcType89RebootWlanTypes, "UpdateRfcType89", kReboot, false, 8000, 60, P::Search, P::ReopenAfterPause,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::RfcType13Reboot, "UpdateRfcType13", kReboot, false, 0, 20, P::Search, P::Reopen, P::Reconnect, false,
     0, true, kBack, nullptr},
    {W::RfcType20Enumeration, "UpdateRfcType20", nullptr, false, 1000, 30, P::Skip, P::Reopen, P::Skip, true,
     0, false, kOk, nullptr},
    {W::RfcType20Reboot, "UpdateRfcType20", kReboot, false, 1000, 20, P::ReopenSerial, P::ReopenAfterPause,
     P::Reconnect, false, 0, true, kBack, nullptr},

    {W::RfcType43Reconnection, "UpdateRfcType43", nullptr, false, 5000, 30, P::Skip, P::Reopen, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::RfcType43Reboot, "UpdateRfcType43", kReboot, false, 10000, 60, P::Search, P::Reopen, P::Reconnect,
     false, 0, false, kBack, nullptr},
    {W::RfcBanksReconnection, "UpdateRfcBanks", nullptr, false, 3000, 30, P::Skip, P::Reopen, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::RfcBanksReboot, "UpdateRfcBanks", kReboot, false, 5000, 60, P::Search, P::Reopen, P::Reconnect, false,
     0, false, kBack, nullptr},
    {W::RfcType54Reconnection, "UpdateRfcType54", nullptr, false, 1000, 30, P::Skip, P::Reopen, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::RfcType54Reboot, "UpdateRfcType54", kReboot, false, 5000, 60, P::Search, P::Reopen, P::Reconnect,
     false, 0, false, kBack, nullptr},
    // After the loader start only a USB device is looked for; after the loader's reset, which
    // restarts the reader, a TCP connection is made anew too.
    {W::RfcType50Enumeration, "UpdateRfcType50", nullptr, false, 0, 20, P::Skip, P::ReopenCounted,
     P::Reconnect, false, 0, true, kOk, nullptr},
    {W::RfcType64Reconnection, "UpdateRfcType64", nullptr, false, 10000, 60, P::Skip, P::Reopen, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::RfcType64RetryReconnection, "UpdateRfcType64", nullptr, false, 2000, 30, P::Skip, P::Skip,
     P::Reconnect, true, 0, false, kOk, nullptr},
    {W::RfcType64Reboot, "UpdateRfcType64", kReboot, false, 0, 60, P::Search, P::Reopen, P::Reconnect, false,
     0, false, kBack, nullptr},
    {W::RfcType62Enumeration, "UpdateRfcType62", nullptr, false, 0, 20, P::Skip, P::ReopenCounted, P::Skip,
     false, 0, false, kOk, nullptr},

    {W::BlType84Reboot, "UpdateBlType84", kReboot, false, 1000, 20, P::Skip, P::Skip, P::Reconnect, false, 0,
     false, kBack, nullptr},
    {W::BlType89Reboot, "UpdateBlType89", kReboot, false, 2000, 60, P::Search, P::ReopenAfterPause,
     P::Reconnect, false, 0, true, kBack, nullptr},
    {W::BlType43Reboot, "UpdateBlType43", kReboot, false, 10000, 60, P::Search, P::Reopen, P::Reconnect,
     false, 0, false, kBack, nullptr},
    {W::BlType45Reboot, "UpdateBlType45", kReboot, false, 5000, 60, P::Search, P::Reopen, P::Reconnect, false,
     0, false, kBack, nullptr},
    {W::BlType64RetryReconnection, "UpdateBlType64", nullptr, false, 2000, 30, P::Skip, P::Skip, P::Reconnect,
     true, 0, false, kOk, nullptr},
    {W::BlType64Reboot, "UpdateBlType64", kReboot, false, 5000, 60, P::Search, P::Reopen, P::Reconnect, false,
     0, false, kBack, nullptr},

    {W::WlanKermitReboot, "UpdateWlanKermit", kReboot, false, 5000, 180, P::Search, P::Reopen, P::Reconnect,
     false, 0, false, kBack, kThreeMinutes},
    {W::WlanType64RetryReconnection, "UpdateWlanType64", nullptr, false, 2000, 30, P::Skip, P::Skip,
     P::Reconnect, true, 0, false, kOk, nullptr},
    {W::WlanType64Reboot, "UpdateWlanType64", "Waiting for end of internal Update and reboot of Reader...",
     false, 5000, 180, P::Search, P::Reopen, P::Reconnect, false, 0, false, kBack, kThreeMinutes},

    // The barcode engine's internal update restarts the reader. On USB the procedure opens
    // the device again itself (six tries, -419); on a serial line or TCP the reader is
    // searched for, or connected to anew, on the port of the run.
    {W::BarcodeEngineReboot, "UpdateBarcodeEngine", kReboot, false, 4000, 60, P::Search, P::Skip,
     P::Reconnect, false, 0, true, kBack, nullptr},
    // No done text: the procedure's "Ready" ends the line of a reader that is back.
    {W::RfcXmodemType61Enumeration, "UpdateRfcXmodem", kReboot, false, 0, 20, P::Skip, P::ReopenAfterPause,
     P::Skip, false, 0, false, nullptr, nullptr},
    // The CPU reset restarts every other reader as well: after the pause the reader is found
    // again without a word (a USB device opened anew), so a record behind this one reaches it.
    {W::RfcXmodemReboot, "UpdateRfcXmodem", kReboot, false, 1000, 20, P::Search, P::ReopenAfterPause, P::Skip,
     false, 0, false, nullptr, nullptr},
};

constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (static_cast<size_t>(kRows[i].wait) != i) return false;
    return std::size(kRows) == static_cast<size_t>(ReaderWait::Count);
}
static_assert(RowsInOrder(), "one row per wait, in the order of ReaderWait");

bool ClosesUsb(PortPoll poll) {
    return poll == P::Reopen || poll == P::ReopenAfterPause || poll == P::ReopenCounted;
}

constexpr const char* kAuthKeyField = "03 10 50 03 32 00 00";
constexpr int kAuthKeyFieldBytes = 32;

// The wait's state: the deadline and what it ended in. Made once the pause before the first
// poll is over: the deadline counts from there.
class Waiter {
  public:
    Waiter(TransferSession& session, int deadlineS)
        : s_(session), reader_(session.Reader()), deadlineS_(deadlineS), deadline_(deadlineS * 1000LL) {}

    // Polls until `back` holds, once a second; false (with the code kept) past the deadline
    // or on a cancel.
    template <class Back>
    bool Until(Back back, int code) {
        while (!Cancelled() && !back()) {
            if (!Pause()) return false;
            if (deadline_.Expired()) {
                code_ = code;
                return false;
            }
        }
        return !Cancelled();
    }

    bool Search(bool lockedCounts) {
        s_.SetTimeoutText("1000");
        return Until(
            [&] {
                const int rc = reader_.SendCommand(0x52);
                // A reader that wants its authentication again answers with 0x19: it is there.
                return rc == 0 || (lockedCounts && rc == ZVDM_STATUS_AUTH_REQUIRED);
            },
            UPD_ERR_RECONNECT);
    }

    bool ReopenSerial(bool lockedCounts) {
        reader_.ClosePort();
        reader_.SetPortHandle(0);
        s_.SetTimeoutText("1000");
        const int port = s_.Module().settings.comPort;
        if (!Until([&] { return reader_.OpenSerialPort(port) == 0; }, UPD_ERR_RECONNECT)) return false;
        return Search(lockedCounts);
    }

    bool Reopen(PortPoll poll) {
        const uint32_t id = s_.SavedUsbDeviceId();
        const auto open = [&] {
            const int handle = ZVUSB_OpenDevice(id);
            if (handle <= 0) return false;
            reader_.SetPortHandle(handle);
            return true;
        };
        if (poll == P::ReopenCounted) {
            for (int tries = 0; tries < deadlineS_; ++tries) {
                if (!Pause()) return false;
                if (open()) return true;
            }
            code_ = UPD_ERR_ENUMERATION;
            return false;
        }
        for (;;) {
            if (poll == P::ReopenAfterPause && !Pause()) return false;
            if (Cancelled()) return false;
            if (open()) return true;
            if (deadline_.Expired()) {
                code_ = UPD_ERR_ENUMERATION;
                return false;
            }
            if (poll == P::Reopen && !Pause()) return false;
        }
    }

    bool Reconnect() {
        const FwUpdSettings& settings = s_.Module().settings;
        return Until(
            [&] { return reader_.OpenTcpConnection(settings.ipAddressText.c_str(), settings.ipPort) == 0; },
            UPD_ERR_RECONNECT);
    }

    // The restart breaks a TCP connection and takes a USB device off the bus: those are made
    // anew first (asking a dead connection would only run out the deadline), then the reader
    // is asked for its information until it answers, with any status.
    bool PollInfo(PortKind kind) {
        if (kind == PortKind::Tcp) {
            reader_.ClosePort();
            reader_.SetPortHandle(0);
            if (!Reconnect()) return false;
        }
        if (kind == PortKind::Usb) {
            if (const int handle = s_.PortHandle(); handle > 0) ZVUSB_CloseDevice(handle);
            if (!Reopen(P::Reopen)) return false;
        }
        s_.SetTimeoutText("1000");
        reader_.SetUInt8(ZVDM_AID_READER_INFO_MODE, 0);
        return Until([&] { return reader_.SendCommand(0x66) >= 0; }, UPD_ERR_RECONNECT);
    }

    int Code() const { return code_; }
    bool Cancelled() const { return s_.CancelRequested(); }

  private:
    // The second between two polls; false when a cancel cut it short.
    bool Pause() { return s_.PauseUnlessCancelled(1000); }

    TransferSession& s_;
    ZVDM_RLXReaderModule& reader_;
    int deadlineS_;
    zv::os::Deadline deadline_;
    int code_ = 0;
};

}  // namespace

const ReaderWaitRow& WaitRow(ReaderWait wait) {
    return kRows[static_cast<size_t>(wait)];
}

int AuthenticateAgain(ZVDM_FwUpdModule& module) {
    ZVDM_RLXReaderModule& reader = *module.readerModule;
    const std::string& key = module.settings.authenticationKey;
    reader.SetUInt8("03 10 50 00 01 00 00", 0);
    reader.SetUInt8("03 10 50 01 01 00 00", module.settings.authenticationKeyType);
    reader.SetUInt8("03 10 50 02 01 00 00", static_cast<uint8_t>(key.size() / 2));
    if (const int rc = reader.SetHexString(kAuthKeyField, key.c_str()); rc < 0) return rc;
    const int result = reader.SendCommand(0xAE);
    // The key has done its work; it does not stay in the request fields.
    const std::array<uint8_t, kAuthKeyFieldBytes> zeros{};
    reader.SetBytes(kAuthKeyField, zeros.data(), static_cast<int>(zeros.size()));
    return result;
}

WaitEnd WaitForReader(TransferSession& s, ReaderWait wait, const WaitOptions& options) {
    const ReaderWaitRow& row = WaitRow(wait);
    ZVDM_FwUpdModule& module = s.Module();
    ZVDM_RLXReaderModule& reader = s.Reader();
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
    if (title == nullptr && ClosesUsb(poll)) title = "Waiting for new enumeration of Reader...";
    if (title == nullptr && poll == P::Reconnect) title = "Waiting for reconnection to Reader...";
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
        s.StopsOnCancel();
        if (options.over) options.over();
        return WaitEnd::Cancelled;
    };
    if (!s.PauseUnlessCancelled(row.pauseMs)) return cancelled();
    Waiter waiter(s, deadlineS);
    if (row.timeout1000) s.SetTimeout(1000);
    bool back = true;
    switch (poll) {
        case P::Skip:
            break;
        case P::Search:
            back = waiter.Search(reauthenticate);
            break;
        case P::ReopenSerial:
            back = waiter.ReopenSerial(reauthenticate);
            break;
        case P::Reopen:
        case P::ReopenAfterPause:
        case P::ReopenCounted:
            back = waiter.Reopen(poll);
            break;
        case P::Reconnect:
            back = waiter.Reconnect();
            break;
        case P::PollInfo:
            back = waiter.PollInfo(kind);
            break;
    }

    if (waiter.Cancelled()) return cancelled();
    WaitEnd end = WaitEnd::Back;
    if (!back) {
        if (row.failText != nullptr) {
            s.Say("%s", row.failText).P().L();
        } else {
            s.Say("failed after %ds elapsed.", deadlineS).P().L();
        }
        s.Fail(waiter.Code());
        end = WaitEnd::TimedOut;
    } else {
        if (!s.PauseUnlessCancelled(row.settleMs)) return cancelled();
        if (reauthenticate) {
            // The search's time-out of a second is for its polls; the authentication is answered
            // within the run's own.
            s.RestoreTimeout();
            if (const int rc = AuthenticateAgain(module); rc != 0) {
                s.Say("failed (error code = %d - %s)", rc, s.ResultText(rc)).L().P();
                s.Fail(UPD_ERR_RECONNECT);
                if (options.over) options.over();
                return WaitEnd::AuthenticationFailed;
            }
        }
        // A wait that said nothing on this port (a port it leaves alone) says nothing now.
        if (title != nullptr && row.doneText != nullptr) s.Say("%s", row.doneText).P().L();
    }
    if (options.over) options.over();
    s.RestoreTimeout();
    return end;
}

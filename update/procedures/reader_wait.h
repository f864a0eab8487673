#pragma once
// Waiting for the reader after a reboot (or after a flash-loader start, or between two tries),
// on all three port kinds.
//
// When a procedure has reset a controller that restarts the reader, the host loses its
// connection: a USB device leaves the bus and enumerates anew, a TCP connection breaks, a
// serial reader is silent until it has booted. A wait closes what is gone, pauses, and polls
// until the reader can be reached again or its deadline has passed:
//   serial  host command 0x52 once a second
//   USB     the device opened again under the id saved at the procedure's start
//   TCP     a new connection to the peer of the run (settings.ipAddressText, ipPort)
// then, where the wait says so and the run uses it, authenticates again (host command 0xAE).
// A wait for the reader's own firmware after its restart (one that logs in again) takes the
// reader for back only once it answered a query (0x52, any status) on the port the wait made
// anew: a bare connect or open is not the reader, and one that takes a connection for a moment
// as it goes down drops it unanswered. A port made anew that fails otherwise than by a lost
// answer (the connection dropped, the device gone) is made anew at the next poll. The polls log
// nothing in: a reader that asks for its key has answered, and the wait logs it in once after
// them (one login per reboot; a key the reader refuses is one try, then the failure). A wait
// after a flash-loader start only makes the port anew: nothing goes to the loader.
// The deadline counts from the end of the pause, so a slow reader gets the whole of it. Every
// poll waits at most what is left of it (its own time-out of a second, or less), so the wait
// ends by its deadline and the time its failure names is the time waited.
// A deadline passed gives -419 (serial, TCP) or -420 (USB) and the `failed` flag; a failed
// authentication gives -419 as well, so the driver stops instead of going on with a locked
// reader. The saved port "Timeout" is written back at the end when a port is open.
//
// A cancel ends the wait within a few milliseconds of real time, in the pause or between
// two polls (the session's one pause): -417, nothing more sent, the reader left to finish its
// reboot by itself. While the stop rule holds a cancel (a controller not whole yet), or inside a
// TransferSession::HoldCancel, the wait runs to its end.
//
// What each wait does is data: one row per wait of each procedure, with what happens on
// each port kind (ReaderWaitRow), in its family's description. All times are program time
// (platform/os/time.h).
#include <cstdint>
#include <functional>
#include <optional>

#include "update/procedures/port_kind.h"

// Texts the table's rows and the wait share.
inline constexpr const char* kRebootTitle = "Waiting for reboot of Reader...";
inline constexpr const char* kBackText = "reconnected successful";
inline constexpr const char* kOkText = "OK";

// The waits of the procedures, one per place a procedure waits for its reader.
enum class ReaderWait : uint8_t {
    AccReboot,
    AccSingleImageReboot,
    AccPartitionsReboot,
    FpgaReboot,
    RfcFpgaReboot,
    RfcType82Enumeration,
    RfcType82Reboot,
    RfcType86Enumeration,
    RfcType86Reboot,
    RfcType89Reconnection,
    RfcType89Reboot,
    RfcType89RebootWlanTypes,  // reader types 140, 396, 398, 652, 654
    RfcType13Reboot,
    RfcType20Enumeration,
    RfcType20Reboot,
    RfcType43Reconnection,
    RfcType43Reboot,
    RfcBanksReconnection,
    RfcBanksReboot,
    RfcType54Reconnection,
    RfcType54Reboot,
    RfcType50LoaderEnumeration,  // after the flash-loader start: the USB device alone
    RfcType50Reboot,             // after the loader's reset, which restarts the reader
    RfcType64Reconnection,
    RfcType64RetryReconnection,
    RfcType64Reboot,
    RfcType62LoaderEnumeration,
    RfcType62Reboot,
    BlType84Reboot,
    BlType89Reboot,
    BlType43Reboot,
    BlType45Reboot,
    BlType64RetryReconnection,
    BlType64Reboot,
    WlanKermitReboot,
    WlanType64RetryReconnection,
    WlanType64Reboot,
    BarcodeEngineReboot,
    RfcXmodemType61Enumeration,  // reader type 61 on USB after the CPU reset
    RfcXmodemReboot,             // the other reader types after the CPU reset
    Count
};

// What a wait does on one kind of port.
enum class PortPoll : uint8_t {
    Skip,              // nothing closed or polled: the wait ends well after its pause
    Search,            // serial: host command 0x52 once a second until it answers (within a second)
    ReopenSerial,      // serial: close, open again by number once a second, then Search
    Reopen,            // USB: close; open by the saved id until it is there, 1000 ms between tries
    ReopenAfterPause,  // USB: close; 1000 ms before every try to open it
    ReopenCounted,     // USB: close; `tries` tries 1000 ms apart, without the clock
    ReopenTries,       // USB: close; `usbTries` tries, each after 1000 ms, without the clock;
                       // -419 when none opens it
    Reconnect,         // TCP: close; connect to the saved peer once a second
                       // (the four re-opens and the reconnect: for the reader's own firmware,
                       // until it answered 0x52 on the port made anew)
    PollInfo,          // any port: a TCP connection or a USB device made anew, and on it host
                       // command 0x66 once a second until it answers without an error
};

// One wait, written with the names of its fields, in the description of the family that waits
// (update/procedures/family.h).
struct ReaderWaitRow {
    ReaderWait wait;
    // Title; nullptr: by the port's poll ("Waiting for new enumeration of Reader..." for a USB
    // re-open, "Waiting for reconnection to Reader..." for a TCP reconnect, each ended with
    // "OK"; "Waiting for reboot of Reader..." for a serial search, ended with "reconnected
    // successful"), and nothing where the port is skipped.
    const char* title = nullptr;
    bool announce = false;  // the title with its line end, then "Reboot can take up to %u seconds"
    uint32_t pauseMs = 0;   // after the title, before the first poll
    int deadlineS = 0;      // the wait's deadline; for ReopenCounted the number of tries
    // What it does on each kind of port, looked up by the kind (On).
    PortPoll serial = PortPoll::Skip;
    PortPoll usb = PortPoll::Skip;
    PortPoll tcp = PortPoll::Skip;
    bool timeout1000 = false;           // "Timeout" := 1000 after the pause, on every port
    uint32_t settleMs = 0;              // pause once the reader is back, before the re-authentication
    bool reauthenticate = false;        // the reader's firmware after its restart (see above): back once
                                        // it answered 0x52; 0xAE again when the run uses authentication
    const char* doneText = nullptr;     // with a title of its own; nullptr: nothing is said when back
    const char* failText = nullptr;     // nullptr: "failed after %ds elapsed." with the deadline
    int usbTries = 0;                   // the tries of a ReopenTries
    const char* usbFailText = nullptr;  // a failed ReopenTries's text, in place of failText

    // What the wait does on a port of `kind`; a port of no kind above is skipped.
    constexpr PortPoll On(PortKind kind) const {
        switch (kind) {
            case PortKind::Serial:
                return serial;
            case PortKind::Usb:
                return usb;
            case PortKind::Tcp:
                return tcp;
            case PortKind::None:
            case PortKind::Other:
                break;
        }
        return PortPoll::Skip;
    }
};

// The row of `wait`, from the description of the family that waits so.
const ReaderWaitRow& WaitRow(ReaderWait wait);

enum class WaitEnd : uint8_t {
    Back,                  // reconnected (and authenticated again where asked)
    TimedOut,              // -419 or -420 set with `failed`
    AuthenticationFailed,  // -419 set with `failed`; the procedure ends at once
    Cancelled,             // the procedure has ended on a cancel (ReaderRoad::StopsOnCancel)
};

// Whether the procedure ends where its wait ended so.
inline bool EndsTheProcedure(WaitEnd end) {
    return end == WaitEnd::AuthenticationFailed || end == WaitEnd::Cancelled;
}

struct WaitOptions {
    // The deadline in place of the row's (a procedure that chooses it at run time).
    int deadlineS = 0;
    // The port kind to wait on, when the procedure closed the port itself before the wait.
    std::optional<PortKind> port;
    // Called after the title (a dialog shown during the wait) and when the wait is over.
    std::function<void()> shown;
    std::function<void()> over;
};

// The wait itself is the session's (ReaderRoad::WaitForReader, in the session's reader_wait.cpp): it
// reaches the port, which no procedure does.

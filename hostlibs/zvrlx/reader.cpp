// Reader instances, their parameters, the exchange over the transport libraries, the
// protocol trace and the texts of codes and status bytes.
#include "hostlibs/zvrlx/reader.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "hostlibs/common/handles.h"
#include "hostlibs/common/host_util.h"
#include "hostlibs/common/results.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"

namespace zv::rlx {
namespace {

using namespace zv::hostlib;

constexpr const char* kVersion = "07.09.01";
constexpr int kMaxReaders = 1024;
constexpr int kMaxTimeoutMs = 99999;
constexpr size_t kAnswerBuffer = zv::wire::kAdvancedMaxLength + 1;

struct Zvrlx {
    static constexpr const char* kName = "ZVRLX";
    static constexpr int kErrNullPointer = ZVRLX_ERR_NULL_POINTER;
    static constexpr int kErrBufferTooSmall = ZVRLX_ERR_BUFFER_TOO_SMALL;
};
using Api = Results<Zvrlx>;

HandleTable<Reader> g_readers(0, 0x7FFFFFFF);

// Trace lines go to the file named by "LogFilename"; it is opened for each entry, so the
// program may rename it (to keep it) while the instance lives.
void Trace(const Reader& r, const std::string& text) {
    if (!r.logProt || !r.logFile || r.logFilename.empty()) return;
    AppendLine(r.logFilename, TimeStamp() + "  " + text + "\r\n");
}

// Records err as the exchange's error, traces it and returns it.
int ExchangeError(Reader& r, int err) {
    r.lastError = err;
    Trace(r, "ERROR: " + std::to_string(err) + " " + ErrorText(err));
    return err;
}

int MapTransportError(int code) {
    switch (code) {
        case ZVCOM_ERR_TIMEOUT:
        case ZVUSB_ERR_TIMEOUT:
        case ZVTCP_ERR_TIMEOUT:
            return ZVRLX_ERR_TIMEOUT;
        case ZVCOM_ERR_INCOMPLETE_FRAME:
        case ZVUSB_ERR_INCOMPLETE_FRAME:
        case ZVTCP_ERR_INCOMPLETE_FRAME:
            return ZVRLX_ERR_TIMEOUT;  // the answer did not complete within the timeout
        case ZVCOM_ERR_BUFFER_TOO_SMALL:
        case ZVUSB_ERR_BUFFER_TOO_SMALL:
        case ZVTCP_ERR_BUFFER_TOO_SMALL:
            return ZVRLX_ERR_FRAME;  // longer than any frame
        case ZVCOM_ERR_CANCELLED:
        case ZVUSB_ERR_CANCELLED:
        case ZVTCP_ERR_CANCELLED:
            return ZVRLX_ERR_CANCELLED;
        default:
            return code;  // the port library's own code says most (closed, gone, ...)
    }
}

// The port's "Timeout" text, through the library of its kind. 0 or the library's error.
int GetPortTimeout(int port, char* text, size_t size) {
    if (port & ZV_PORT_HANDLE_USB_BIT) return ZVUSB_GetDevicePara(port, "Timeout", text, size);
    if (port & ZV_PORT_HANDLE_TCP_BIT) return ZVTCP_GetSocketPara(port, "Timeout", text, size);
    return ZVCOM_GetPortPara(port, "Timeout", text, size);
}
void SetPortTimeout(int port, const char* text) {
    if (port & ZV_PORT_HANDLE_USB_BIT) {
        ZVUSB_SetDevicePara(port, "Timeout", text);
    } else if (port & ZV_PORT_HANDLE_TCP_BIT) {
        ZVTCP_SetSocketPara(port, "Timeout", text);
    } else {
        ZVCOM_SetPortPara(port, "Timeout", text);
    }
}

// An instance timeout overrides the port's for one exchange.
class PortTimeoutOverride {
  public:
    // A timeout of 0 is taken as given only when `zeroIsATimeout` (a look without waiting);
    // otherwise it means "the port's own".
    PortTimeoutOverride(int port, int timeoutMs, bool zeroIsATimeout = false) : port_(port) {
        if (timeoutMs < 0 || (timeoutMs == 0 && !zeroIsATimeout)) return;
        char saved[32];
        if (GetPortTimeout(port_, saved, sizeof saved) == 0) {
            saved_ = saved;
            SetPortTimeout(port_, std::to_string(timeoutMs).c_str());
        }
    }
    ~PortTimeoutOverride() {
        if (!saved_.empty()) SetPortTimeout(port_, saved_.c_str());
    }

  private:
    int port_;
    std::string saved_;
};

// ---- late answers --------------------------------------------------------------------------
//
// A reader that answers after the timeout puts its answer on the line while the host already
// sends the next request, which would then take it for its own: in a firmware transfer every
// following reply would belong to the packet before. So after an exchange that ended without
// its answer, the next send on that port first waits until the line has been quiet for as long
// as the failed exchange waited (at most kLateAnswerSettleMs), and discards what came.
//
// A wait that the caller's check cut short (a cancel) is owed more: the reader got the request
// and may answer at any time within the exchange's own time-out, however long that is (a
// reader that writes its flash takes up to a minute). The next send of that kind waits until
// that answer has come, or until that time-out has run out since the request went out.
//
// A reader answers in the frame kind of the request, so the wait is owed only by the next
// request of the failed exchange's kind. A request of the other kind goes out at once; an
// answer in the failed kind that comes while it waits for its own is the late one and is
// discarded. The baud search lives on this: at each baud rate it probes in both kinds, and the
// second probe need not first wait out the first.
//
// A port's state lives while the port is open: its transport library tells the protocol
// library when it closes, and the state goes with it.

// Longest quiet time asked for before the next send, program ms.
constexpr int kLateAnswerSettleMs = 3000;
// A line that never goes quiet is given up on after this long; the send goes ahead.
constexpr int kSettleLimitMs = 4 * kLateAnswerSettleMs;

bool IsUsb(int port) {
    return (port & ZV_PORT_HANDLE_USB_BIT) != 0;
}
bool IsTcp(int port) {
    return !IsUsb(port) && (port & ZV_PORT_HANDLE_TCP_BIT) != 0;
}
bool IsSerial(int port) {
    return port > 0 && (port & ZV_PORT_HANDLE_KIND_MASK) == 0;
}

// The port's "Timeout" in program ms, or -1.
int PortTimeoutMs(int port) {
    char text[32] = {};
    long v = 0;
    return GetPortTimeout(port, text, sizeof text) == 0 && ParseLong(text, 0, INT32_MAX, &v)
               ? static_cast<int>(v)
               : -1;
}

// Baud rate and character frame of a serial port: the bytes of a late answer sent at other
// line settings than the port now has can no longer be taken for a frame.
std::string LineSettings(int port) {
    if (!IsSerial(port)) return {};
    char baud[32] = {}, frame[32] = {};
    ZVCOM_GetPortPara(port, "Baud", baud, sizeof baud);
    ZVCOM_GetPortPara(port, "Frame", frame, sizeof frame);
    return std::string(baud) + "/" + frame;
}

zv::wire::FrameKind KindOf(const uint8_t* frame, size_t length) {
    return length > 0 && frame[0] == zv::wire::kAdvancedStart ? zv::wire::FrameKind::Advanced
                                                              : zv::wire::FrameKind::Standard;
}

// The quiet time a request of one frame kind still owes a failed exchange of that kind.
struct QuietOwed {
    bool owed = false;
    int64_t quietSinceMs = 0;  // program time of the failure, or of the last late bytes seen
    int quietMs = 0;
    // A cut wait: its answer may come until this program time, and once it has come the debt
    // is paid. 0: no answer of a cut wait is owed.
    int64_t answerDueMs = 0;
};

struct Unsettled {
    std::string lineSettings;         // of the failures below
    std::array<QuietOwed, 2> byKind;  // standard, advanced
};

QuietOwed& OwedBy(Unsettled& u, zv::wire::FrameKind kind) {
    return u.byKind[kind == zv::wire::FrameKind::Advanced ? 1 : 0];
}

std::mutex g_unsettledMutex;
// By port handle: a late answer is the port's, not the instance's. An entry lives until its
// port closes.
std::map<int, Unsettled> g_unsettled;

static_assert(ZVCOM_EVENT_CLOSED == ZVTCP_EVENT_CLOSED && ZVCOM_EVENT_CLOSED == ZVUSB_EVENT_CLOSED);

void ForgetClosedPort(int port, int event, void* /*user*/) {
    if (event != ZVCOM_EVENT_CLOSED) return;
    std::lock_guard<std::mutex> lock(g_unsettledMutex);
    g_unsettled.erase(port);
}

// Asks the port's transport library to report its close; false when the port is not open.
bool WatchForClose(int port) {
    if (IsUsb(port)) return ZVUSB_AddEventHandler(port, &ForgetClosedPort, nullptr) == 0;
    if (IsTcp(port)) return ZVTCP_AddEventHandler(port, &ForgetClosedPort, nullptr) == 0;
    return ZVCOM_AddEventHandler(port, &ForgetClosedPort, nullptr) == 0;
}

int ReceiveAny(int port, uint8_t* buffer, int size) {
    if (IsUsb(port)) return ZVUSB_Receive(port, nullptr, buffer, size);
    if (IsTcp(port)) return ZVTCP_Receive(port, buffer, size);
    return ZVCOM_Receive(port, buffer, size);
}

int Transceive(int port, const std::vector<uint8_t>& frame, uint8_t* answer, int size) {
    if (port <= 0) return ZVRLX_ERR_NO_PORT;
    const int n = static_cast<int>(frame.size());
    if (port & ZV_PORT_HANDLE_PI_BIT) return ZVRLX_ERR_NOT_SUPPORTED;
    if (port & ZV_PORT_HANDLE_USB_BIT)
        return ZVUSB_Transceive(port, nullptr, 0, frame.data(), n, answer, size);
    if (port & ZV_PORT_HANDLE_TCP_BIT) return ZVTCP_Transceive(port, frame.data(), n, answer, size);
    if (port & ZV_PORT_HANDLE_KIND_MASK) return ZVRLX_ERR_NO_PORT;
    return ZVCOM_Transceive(port, frame.data(), n, answer, size);
}

// Remembers that the exchange of `kind` on the reader's port ended without its answer. A cut
// wait (`sentAtMs` >= 0) owes the answer until the exchange's whole time-out has run from its
// send; any other failure owes quiet for as long as the exchange waited (at most
// kLateAnswerSettleMs).
void MarkUnsettled(const Reader& r, zv::wire::FrameKind kind, int64_t sentAtMs = -1) {
    const int port = r.portHandle;
    if (port <= 0) return;
    int waited = r.timeoutMs > 0 ? r.timeoutMs : PortTimeoutMs(port);
    if (waited < 0) waited = kLateAnswerSettleMs;
    const std::string line = LineSettings(port);
    std::lock_guard<std::mutex> lock(g_unsettledMutex);
    auto it = g_unsettled.find(port);
    if (it == g_unsettled.end()) {
        // A port that is no longer open gets no answer any more.
        if (!WatchForClose(port)) return;
        it = g_unsettled.emplace(port, Unsettled{}).first;
    }
    Unsettled& u = it->second;
    if (u.lineSettings != line) u = Unsettled{line, {}};
    QuietOwed& owed = OwedBy(u, kind);
    const int64_t earlierDue = owed.owed ? owed.answerDueMs : 0;
    if (sentAtMs >= 0) {
        owed = {true, zv::os::NowMs(), 0, std::max(earlierDue, sentAtMs + waited)};
    } else {
        owed = {true, zv::os::NowMs(), std::min(waited, kLateAnswerSettleMs), earlierDue};
    }
}

// Whether a complete frame of the host protocol stands at the start of buffer[n].
bool HoldsFrame(const uint8_t* buffer, int n) {
    return n > 0 && zv::wire::ParseFrame(buffer, static_cast<size_t>(n), nullptr) > 0;
}

// Before a send of `kind`: waits out a late answer owed to an earlier exchange of that kind on
// the port and discards it. False when the caller's check cut this wait short: the request
// is not sent then, and the debt stays for the next send.
bool SettleLine(Reader& r, zv::wire::FrameKind kind) {
    const int port = r.portHandle;
    const std::string line = LineSettings(port);
    QuietOwed due;
    {
        std::lock_guard<std::mutex> lock(g_unsettledMutex);
        auto it = g_unsettled.find(port);
        if (it == g_unsettled.end()) return true;
        // The port now runs at other line settings (the baud search): what the reader sends at
        // the old ones is noise, and the serial library dropped what came with the change.
        if (it->second.lineSettings != line) {
            it->second = Unsettled{line, {}};
            return true;
        }
        due = std::exchange(OwedBy(it->second, kind), QuietOwed{});
    }
    if (!due.owed) return true;

    const int64_t dueIn = std::max<int64_t>(due.answerDueMs - zv::os::NowMs(), 0);
    const zv::os::Deadline limit(std::max<int64_t>(kSettleLimitMs, dueIn + kLateAnswerSettleMs));
    int64_t quietSince = due.quietSinceMs;
    std::vector<uint8_t> buffer(kAnswerBuffer);
    for (;;) {
        // At least one look at what came meanwhile, without waiting when the time is up.
        const int64_t end = std::max(quietSince + due.quietMs, due.answerDueMs);
        const int64_t remaining = std::max<int64_t>(end - zv::os::NowMs(), 0);
        int n;
        {
            PortTimeoutOverride timeout(port, static_cast<int>(std::min<int64_t>(remaining, INT32_MAX)),
                                        true);
            n = ReceiveAny(port, buffer.data(), static_cast<int>(buffer.size()));
        }
        if (MapTransportError(n) == ZVRLX_ERR_CANCELLED) {
            // The caller stops: what is still owed stays owed.
            std::lock_guard<std::mutex> lock(g_unsettledMutex);
            auto it = g_unsettled.find(port);
            if (it != g_unsettled.end()) {
                QuietOwed& owed = OwedBy(it->second, kind);
                if (!owed.owed) owed = due;
            }
            return false;
        }
        const bool came = n > 0 || n == ZVCOM_ERR_INCOMPLETE_FRAME || n == ZVUSB_ERR_INCOMPLETE_FRAME ||
                          n == ZVTCP_ERR_INCOMPLETE_FRAME || n == ZVCOM_ERR_BUFFER_TOO_SMALL ||
                          n == ZVUSB_ERR_BUFFER_TOO_SMALL || n == ZVTCP_ERR_BUFFER_TOO_SMALL;
        if (!came) break;  // quiet for the rest of the time, or the port failed: the send tells
        if (n > 0)
            Trace(r, "LATE: " + zv::wire::ToHex(buffer.data(), static_cast<size_t>(n)) + " (discarded)");
        if (n <= 0) Trace(r, "LATE: an incomplete answer (discarded)");
        // The answer of the cut wait is in: nothing more is owed to it.
        if (HoldsFrame(buffer.data(), n)) due.answerDueMs = 0;
        quietSince = zv::os::NowMs();
        if (limit.Expired()) {
            Trace(r, "LATE: the line did not go quiet");
            break;
        }
    }
    return true;
}

// How long a request on `port` may still wait for an answer owed to a cut wait (program ms;
// 0 when none is owed): the caller can tell the user, or open the connection anew.
int64_t AnswerOwedMs(int port) {
    const std::string line = LineSettings(port);
    std::lock_guard<std::mutex> lock(g_unsettledMutex);
    auto it = g_unsettled.find(port);
    if (it == g_unsettled.end() || it->second.lineSettings != line) return 0;
    int64_t owed = 0;
    for (const QuietOwed& q : it->second.byKind)
        if (q.owed && q.answerDueMs > 0) owed = std::max(owed, q.answerDueMs - zv::os::NowMs());
    return std::max<int64_t>(owed, 0);
}

// Whether a complete answer to a request of `kind` is the late answer still owed to a failed
// exchange of the other kind on the port; such an answer is traced as discarded.
bool IsOwedLateAnswer(Reader& r, zv::wire::FrameKind kind, const uint8_t* answer, size_t length) {
    const zv::wire::FrameKind answerKind = KindOf(answer, length);
    if (answerKind == kind || zv::wire::ParseFrame(answer, length, nullptr) <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(g_unsettledMutex);
        auto it = g_unsettled.find(r.portHandle);
        if (it == g_unsettled.end()) return false;
        QuietOwed& owed = OwedBy(it->second, answerKind);
        if (!owed.owed) return false;
        // The line was not quiet: a request of that kind still waits from here.
        owed.quietSinceMs = zv::os::NowMs();
    }
    Trace(r, "LATE: " + zv::wire::ToHex(answer, length) + " (discarded)");
    return true;
}

}  // namespace

std::shared_ptr<Reader> FindReader(int handle) {
    return g_readers.Find(handle);
}

int Exchange(Reader& r, const std::vector<uint8_t>& frame, int expectCommand, Answer* answer) {
    r.lastSend = frame;
    r.lastRec.clear();
    r.lastCommand = frame.size() > 4 ? frame[frame[0] == zv::wire::kAdvancedStart ? 4 : 2] : 0;
    r.lastStatus = -1;
    r.lastError = 0;

    const zv::wire::FrameKind kind = KindOf(frame.data(), frame.size());
    // A settling wait cut short sends nothing: the caller must not take that for a request
    // that went out (and may have taken effect), so it has a code of its own.
    if (!SettleLine(r, kind)) return ExchangeError(r, ZVRLX_ERR_NOT_SENT);
    if (r.logProt && r.logFile) Trace(r, "SEND: " + zv::wire::ToHexMasked(frame.data(), frame.size()));
    // The instance's own room for answers, kept between exchanges: a fresh one for every frame
    // was zero-filled each time, and freeing it gave memory back that the next frame took again.
    std::vector<uint8_t>& room = r.answerRoom;
    room.resize(kAnswerBuffer);
    int n;
    int64_t sentAtMs = 0;
    {
        PortTimeoutOverride timeout(r.portHandle, r.timeoutMs);
        sentAtMs = zv::os::NowMs();
        n = Transceive(r.portHandle, frame, room.data(), static_cast<int>(room.size()));
        // This request's own answer may still come behind a late one, within its own time.
        while (n > 0 && IsOwedLateAnswer(r, kind, room.data(), static_cast<size_t>(n))) {
            const int64_t left =
                std::max<int64_t>(PortTimeoutMs(r.portHandle) - (zv::os::NowMs() - sentAtMs), 0);
            PortTimeoutOverride rest(r.portHandle, static_cast<int>(left), true);
            n = ReceiveAny(r.portHandle, room.data(), static_cast<int>(room.size()));
        }
    }
    if (n < 0) {
        const int err = MapTransportError(n);
        // No answer, or not all of it: the rest may still come. A wait cut short owes the
        // answer for the whole of the exchange's time-out.
        if (err == ZVRLX_ERR_CANCELLED) MarkUnsettled(r, kind, sentAtMs);
        if (err == ZVRLX_ERR_TIMEOUT || err == ZVRLX_ERR_FRAME) MarkUnsettled(r, kind);
        return ExchangeError(r, err);
    }
    const std::span<const uint8_t> buffer(room.data(), static_cast<size_t>(n));
    r.lastRec.assign(buffer.begin(), buffer.end());
    if (r.logProt && r.logFile) Trace(r, "REC : " + zv::wire::ToHex(buffer.data(), buffer.size()));
    zv::wire::Frame parsed;
    int length = zv::wire::ParseFrame(buffer.data(), buffer.size(), &parsed);
    if (length <= 0 || !parsed.HasStatus()) {
        // Bytes that are no answer: the line is out of step, its own answer may follow.
        MarkUnsettled(r, kind);
        return ExchangeError(r, length < 0 ? length : ZVRLX_ERR_FRAME);
    }
    r.recBusAddress = parsed.busAddress;
    if (expectCommand >= 0 && parsed.command != expectCommand) {
        // An answer to another request came first: this request's own answer is still to come.
        MarkUnsettled(r, kind);
        return ExchangeError(r, ZVRLX_ERR_WRONG_COMMAND);
    }
    r.lastStatus = parsed.Status();
    if (answer) {
        answer->status = parsed.Status();
        answer->busAddress = parsed.busAddress;
        answer->data.assign(parsed.Data(), parsed.Data() + parsed.DataLength());
        answer->frame.assign(buffer.begin(), buffer.begin() + length);
    }
    return 0;
}

int Command(Reader& r, uint8_t busAddress, uint8_t command, const std::vector<uint8_t>& body,
            Answer* answer) {
    zv::wire::FrameKind kind = r.frame;
    if (kind == zv::wire::FrameKind::Standard &&
        zv::wire::FrameLength(kind, body.size()) > zv::wire::kStandardMaxLength) {
        kind = zv::wire::FrameKind::Advanced;  // the request only fits the advanced frame
    }
    std::vector<uint8_t> frame = zv::wire::BuildFrame(kind, busAddress, command, body);
    if (frame.empty()) return ZVRLX_ERR_FRAME_TOO_LONG;
    Answer local;
    Answer* out = answer ? answer : &local;
    int result = Exchange(r, frame, command, out);
    return result < 0 ? result : out->status;
}

std::string ErrorText(int code) {
    char text[256] = {};
    if (code <= -1000 && code >= -1099) {
        ZVCOM_GetErrorText(code, text, sizeof text);
        return text;
    }
    if (code <= -1100 && code >= -1199) {
        ZVUSB_GetErrorText(code, text, sizeof text);
        return text;
    }
    if (code <= -1200 && code >= -1299) {
        ZVTCP_GetErrorText(code, text, sizeof text);
        return text;
    }
    ZVRLX_GetErrorText(code, text, sizeof text);
    return text;
}

std::string StatusText(int status) {
    switch (status) {
        case 0x00:
            return "OK";
        case 0x01:
            return "No transponder in the reader field";
        case 0x02:
            return "Data false: transponder answer with CRC error";
        case 0x03:
            return "Write error on the transponder";
        case 0x04:
            return "Address error: address outside the transponder memory";
        case 0x05:
            return "Wrong transponder type for this command";
        case 0x08:
            return "Authentication error";
        case 0x0B:
            return "Collision error";
        case 0x0E:
            return "General transponder error";
        case 0x0F:
            return "Busy: the reader is still working on the last command";
        case 0x10:
            return "EEPROM failure";
        case 0x11:
            return "Parameter range error";
        case 0x13:
            return "Login request: the command needs a login";
        case 0x14:
            return "Login error";
        case 0x15:
            return "Read protected";
        case 0x16:
            return "Write protected";
        case 0x17:
            return "Firmware activation required";
        case 0x18:
            return "Bootloader error";
        case 0x19:
            return "Reader authentication required";
        case 0x31:
            return "No SAM detected";
        case 0x80:
            return "Unknown command or advanced protocol frame required";
        case 0x81:
            return "Length error in the protocol";
        case 0x82:
            return "Command not available";
        case 0x83:
            return "RF communication error";
        case 0x84:
            return "RF warning";
        case 0x85:
            return "EPC error";
        case 0x90:
            return "No valid data in the buffer";
        case 0x91:
            return "Data buffer overflow";
        case 0x92:
            return "More data in the buffer";
        case 0x93:
            return "Data buffer overflow, data lost";
        case 0x94:
            return "More data follow";
        case 0x95:
            return "Transponder error";
        case 0x96:
            return "SAM error";
        case 0x97:
            return "Cryptographic processing error";
        case 0xF1:
            return "Hardware warning";
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Unknown status byte 0x%02X",
                          static_cast<unsigned>(status) & 0xFF);
            return text;
        }
    }
}

}  // namespace zv::rlx

using namespace zv::rlx;
using namespace zv::hostlib;

extern "C" {

ZVHOST_API int ZVRLX_GetDLLVersion(char* version, size_t size) {
    return Api::Text(kVersion, version, size);
}

ZVHOST_API int ZVRLX_GetErrorText(int errorCode, char* text, size_t size) {
    const char* known = nullptr;
    switch (errorCode) {
        case ZVRLX_ERR_UNKNOWN_HANDLE:
            known = "Unknown reader handle";
            break;
        case ZVRLX_ERR_NO_PORT:
            known = "No port handle set for the reader";
            break;
        case ZVRLX_ERR_TIMEOUT:
            known = "Timeout: no complete answer from the reader";
            break;
        case ZVRLX_ERR_BUFFER_TOO_SMALL:
            known = "The answer does not fit the buffer";
            break;
        case ZVRLX_ERR_CRC:
            known = "CRC error in the answer protocol";
            break;
        case ZVRLX_ERR_FRAME:
            known = "Malformed answer protocol";
            break;
        case ZVRLX_ERR_WRONG_COMMAND:
            known = "The answer belongs to another command";
            break;
        case ZVRLX_ERR_UNKNOWN_PARAMETER:
            known = "Unknown reader parameter";
            break;
        case ZVRLX_ERR_PARAMETER_VALUE:
            known = "Reader parameter value out of range";
            break;
        case ZVRLX_ERR_NULL_POINTER:
            known = "The transferred pointer is NULL";
            break;
        case ZVRLX_ERR_FRAME_TOO_LONG:
            known = "The request is too long for a protocol frame";
            break;
        case ZVRLX_ERR_TRANSPORT:
            known = "Error in the port library";
            break;
        case ZVRLX_ERR_TOO_MANY_READERS:
            known = "No more reader instances available";
            break;
        case ZVRLX_ERR_NOT_SUPPORTED:
            known = "Function or option not supported";
            break;
        case ZVRLX_ERR_LOG_FILE:
            known = "The protocol log file cannot be opened";
            break;
        case ZVRLX_ERR_ANSWER_DATA:
            known = "The answer carries less data than expected";
            break;
        case ZVRLX_ERR_READ_ONLY:
            known = "The reader parameter can only be read";
            break;
        case ZVRLX_ERR_LENGTH:
            known = "A length argument is out of range";
            break;
        case ZVRLX_ERR_CANCELLED:
            known = "The wait for the answer was cancelled";
            break;
        case ZVRLX_ERR_NOT_SENT:
            known = "The request was not sent: the wait for the line to settle was cancelled";
            break;
        default:
            break;
    }
    return Api::ErrorText(errorCode, known, text, size);
}

ZVHOST_API int ZVRLX_GetStatusText(int status, char* text, size_t size) {
    return Api::Text(StatusText(status), text, size);
}

ZVHOST_API int ZVRLX_NewReader(int portHandle) {
    std::lock_guard<std::mutex> lock(g_readers.Mutex());
    if (g_readers.ItemsLocked().size() >= static_cast<size_t>(kMaxReaders))
        return Api::Fail(ZVRLX_ERR_TOO_MANY_READERS);
    auto r = std::make_shared<Reader>();
    r->portHandle = portHandle;
    return Api::Ok(g_readers.AddLocked(r));
}

ZVHOST_API int ZVRLX_DeleteReader(int readerHandle) {
    return g_readers.Remove(readerHandle) ? Api::Ok() : Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVRLX_GetReaderList(int previousHandle) {
    return Api::Ok(g_readers.After(previousHandle));
}

ZVHOST_API int ZVRLX_GetReaderPara(int readerHandle, const char* name, char* value, size_t size) {
    if (!name || !value) return Api::Fail(ZVRLX_ERR_NULL_POINTER);
    auto r = FindReader(readerHandle);
    if (!r) return Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(r->io);
    std::string text;
    if (EqualsNoCase(name, "PortHnd")) {
        text = std::to_string(r->portHandle);
    } else if (EqualsNoCase(name, "FrameSupport")) {
        text = r->frame == zv::wire::FrameKind::Advanced ? "ADVANCED" : "STANDARD";
    } else if (EqualsNoCase(name, "ReaderType")) {
        text = std::to_string(r->readerType);
    } else if (EqualsNoCase(name, "LOGPROT")) {
        text = r->logProt ? "1" : "0";
    } else if (EqualsNoCase(name, "LogFile")) {
        text = r->logFile ? "1" : "0";
    } else if (EqualsNoCase(name, "LogFilename")) {
        text = r->logFilename;
    } else if (EqualsNoCase(name, "SENDSTR")) {
        text = zv::wire::ToHexMasked(r->lastSend.data(), r->lastSend.size());
    } else if (EqualsNoCase(name, "RECSTR")) {
        text = zv::wire::ToHex(r->lastRec.data(), r->lastRec.size());
    } else if (EqualsNoCase(name, "RecBusAdr")) {
        text = std::to_string(r->recBusAddress < 0 ? 0 : r->recBusAddress);
    } else if (EqualsNoCase(name, "Timeout")) {
        text = std::to_string(r->timeoutMs);
    } else if (EqualsNoCase(name, "LastStatus")) {
        text = std::to_string(r->lastStatus < 0 ? 0 : r->lastStatus);
    } else if (EqualsNoCase(name, "LastError")) {
        text = std::to_string(r->lastError);
    } else if (EqualsNoCase(name, "AnswerOwedMs")) {
        text = std::to_string(AnswerOwedMs(r->portHandle));
    } else {
        return Api::Fail(ZVRLX_ERR_UNKNOWN_PARAMETER);
    }
    return Api::Text(text, value, size);
}

ZVHOST_API int ZVRLX_SetReaderPara(int readerHandle, const char* name, const char* value) {
    if (!name || !value) return Api::Fail(ZVRLX_ERR_NULL_POINTER);
    auto r = FindReader(readerHandle);
    if (!r) return Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(r->io);
    long v;
    if (EqualsNoCase(name, "PortHnd")) {
        if (!ParseLong(value, INT32_MIN, INT32_MAX, &v)) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        r->portHandle = static_cast<int>(v);
    } else if (EqualsNoCase(name, "FrameSupport")) {
        if (EqualsNoCase(value, "STANDARD")) {
            r->frame = zv::wire::FrameKind::Standard;
        } else if (EqualsNoCase(value, "ADVANCED")) {
            r->frame = zv::wire::FrameKind::Advanced;
        } else {
            return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        }
    } else if (EqualsNoCase(name, "ReaderType")) {
        if (!ParseLong(value, 0, 0xFFFF, &v)) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        r->readerType = static_cast<unsigned>(v);
    } else if (IsOneOf(name, {"LOGPROT", "LogFile"})) {
        if (!ParseLong(value, 0, 1, &v)) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        bool wasOn = r->logProt && r->logFile;
        (EqualsNoCase(name, "LOGPROT") ? r->logProt : r->logFile) = v == 1;
        if (!wasOn && r->logProt && r->logFile) Trace(*r, std::string("log started, ZVRLX V") + kVersion);
    } else if (EqualsNoCase(name, "LogFilename")) {
        if (!*value) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        r->logFilename = value;
    } else if (EqualsNoCase(name, "Timeout")) {
        if (!ParseLong(value, 0, kMaxTimeoutMs, &v)) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        r->timeoutMs = static_cast<int>(v);
    } else if (IsOneOf(name, {"SENDSTR", "RECSTR", "RecBusAdr", "LastStatus", "LastError"})) {
        return Api::Fail(ZVRLX_ERR_READ_ONLY);
    } else {
        return Api::Fail(ZVRLX_ERR_UNKNOWN_PARAMETER);
    }
    return Api::Ok();
}

ZVHOST_API int ZVRLX_PI_SetPortPara(int readerHandle, const char* name, const char* value) {
    if (!name || !value) return Api::Fail(ZVRLX_ERR_NULL_POINTER);
    auto r = FindReader(readerHandle);
    if (!r) return Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(r->io);
    r->peripheralPortParams[ToUpper(name)] = value;
    return Api::Ok();
}

static int LastProtText(int readerHandle, char* text, size_t size, int mode, bool send) {
    if (!text) return Api::Fail(ZVRLX_ERR_NULL_POINTER);
    auto r = FindReader(readerHandle);
    if (!r) return Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(r->io);
    const auto& bytes = send ? r->lastSend : r->lastRec;
    std::string hex = send ? zv::wire::ToHexMasked(bytes.data(), bytes.size(), mode != 0)
                           : zv::wire::ToHex(bytes.data(), bytes.size(), mode != 0);
    return Api::Text(hex, text, size);
}

ZVHOST_API int ZVRLX_GetLastSendProt(int readerHandle, char* text, size_t size, int mode) {
    return LastProtText(readerHandle, text, size, mode, true);
}

ZVHOST_API int ZVRLX_GetLastRecProt(int readerHandle, char* text, size_t size, int mode) {
    return LastProtText(readerHandle, text, size, mode, false);
}

ZVHOST_API int ZVRLX_GetLastState(int readerHandle, char* text, size_t size) {
    if (!text) return Api::Fail(ZVRLX_ERR_NULL_POINTER);
    auto r = FindReader(readerHandle);
    if (!r) return Api::Fail(ZVRLX_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(r->io);
    char head[64];
    std::snprintf(head, sizeof head, "Command 0x%02X: ", r->lastCommand);
    std::string state;
    if (r->lastSend.empty()) {
        state = "No command sent yet";
    } else if (r->lastError < 0) {
        state = head + std::string("error ") + std::to_string(r->lastError) + " (" + ErrorText(r->lastError) +
                ")";
    } else if (r->lastStatus >= 0) {
        char status[16];
        std::snprintf(status, sizeof status, "0x%02X", r->lastStatus);
        state = head + std::string("status ") + status + " (" + StatusText(r->lastStatus) + ")";
    } else {
        state = head + std::string("no answer");
    }
    return Api::Text(state, text, size);
}

}  // extern "C"

namespace zv::rlx {
// Shared with commands.cpp: the calling thread's last result.
int SetThreadResult(int result) {
    return Api::Pass(result);
}
}  // namespace zv::rlx

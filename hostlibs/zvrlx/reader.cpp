// Reader instances, their parameters, the exchange over the transport libraries, the
// protocol trace and the texts of codes and status bytes.
#include "hostlibs/zvrlx/reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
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
// The reader announces its time-out in 16 bits.
constexpr int kMaxAnnouncedTimeoutMs = 65535;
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

// ---- in step with the reader ---------------------------------------------------------------
//
// Frames carry no sequence number: an answer is tied to its request only by its frame kind and
// command byte, and a firmware-transfer answer does not even say which function it answers. A
// reader answers its requests one after another, in the order they came. So after an exchange
// whose answer was lost (none within the time-out, a damaged one, another command's, or a wait the
// caller's check cut short) the host no longer knows which request the next answer on the line
// belongs to: a reader still erasing its flash answers the lost request later, and that answer
// would pass for the next request's, and every answer after it for the one before.
//
// So until the line is known to be in step again, nothing goes to the reader but a probe: host
// command 0x52, which a reader running its firmware answers at once and whose answer says nothing
// but "here". An answer of the lost request's kind and command that comes before the probe's is
// the lost request's late answer: it is kept for the caller who sent that request
// (ZVRLX_SyncLine), never taken for another's. Once the late answer or the probe's own is in, the
// reader has answered or dropped every request before it: the line is in step. A 0x52 answer
// carries nothing, so one met later (a probe's, whose late answer came first) is dropped wherever
// another command's answer is awaited, and wherever a 0x52 answer is awaited it says the same.
// A 0x52 request sent while an answer is owed is a probe itself.
//
// The wait is bounded: by the lost request's own time-out counted from its send, or by the bound
// a caller of ZVRLX_SyncLine gives (the longest time-out the reader announced), and a probe is
// always given a window of its own. When the bound passes with neither answer, the request that
// was to go out is not sent (ZVRLX_ERR_OUT_OF_STEP) and the lost request stays owed: a later
// exchange tries again. A reader that answers no frame at the moment (its bootloader terminal, a
// loader that speaks another protocol) cannot be probed: ZVRLX_SyncLine in its waiting mode sends
// nothing and waits the lost request's whole time out.
//
// While an answer is owed, a probe (and a caller's 0x52) goes out without the transports dropping
// what came before it, so that a late answer already there, or half there, is read in order and
// told apart instead of being flushed unseen.
//
// The state is the port's, not the instance's: every instance on the port follows it (instances
// of the program share a port: a serial port or USB device already open is taken again, and a
// port stays open while another instance is on it). So the late answer is kept with the port's
// line, tagged with the instance that sent the lost request, whichever instance read it. It goes
// when the port closes (a TCP connection or a USB device opened anew starts in step), and when a
// serial port's baud rate or character frame changes (the baud search): bytes sent at the old
// settings cannot form a frame at the new ones, and the serial library drops what came with the
// change.
//
// One exchange at a time per port, whatever instance and thread it comes from: the look at what
// is owed, the probe, the send, the read and the mark of a loss are one turn under the port's
// lock. Were they not, a second instance could find nothing owed while the first still waits for
// an answer that then comes late, and take that answer for its own. The turn is waited for with
// the calling thread's wait check of the port's library, so a cancel ends that wait too; the lock
// is taken before the port library's own and never while the line's record is locked.
//
// The owed record keeps how long the lost answer may still come: the longer of the request's own
// time-out and the time-out the reader announced for its answers ("AnnouncedTimeout" of the
// instance that sent it), from its send. A later run, or another instance, waits for it as long
// as the sender would have.
//
// A reader that restarts (a CPU reset, the reset of a controller that restarts it) hears nothing
// while it boots, and drops what came meanwhile: a probe then gets no answer, though the reader
// answers the next one. So a probe without an answer is followed by another, each given its
// window, until the wait's bound: the line is found in step within the bound, never on one probe.

constexpr uint8_t kProbeCommand = 0x52;
// A probe's answer window: a reader that listens answers it at once. Program ms, but never less
// than kProbeWindowRealMs of real time, so a busy host does not take a reader that answers for one
// out of step.
constexpr int kProbeWindowMs = 3000;
constexpr int kProbeWindowRealMs = 1000;
// Probes of one sync: another goes out only after an answer too damaged to be read.
constexpr int kMaxProbes = 3;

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

uint8_t CommandOf(const std::vector<uint8_t>& frame) {
    const size_t at = !frame.empty() && frame[0] == zv::wire::kAdvancedStart ? 4 : 2;
    return frame.size() > at ? frame[at] : 0;
}

uint8_t BusAddressOf(const std::vector<uint8_t>& frame) {
    const size_t at = !frame.empty() && frame[0] == zv::wire::kAdvancedStart ? 3 : 1;
    return frame.size() > at ? frame[at] : 0xFF;
}

// A request whose answer was lost.
struct Lost {
    zv::wire::FrameKind kind = zv::wire::FrameKind::Standard;
    uint8_t command = 0;
    uint8_t busAddress = 0xFF;
    int64_t dueByMs = 0;  // its answer may come until then (program time)
    int owner = 0;        // the reader instance that sent it
};

// A lost request's late answer, kept until the instance that sent the request takes it
// (ZVRLX_SyncLine) or sends its next request.
struct Kept {
    int owner = 0;
    std::vector<uint8_t> frame;
};

struct Line {
    std::string lineSettings;  // of the loss below
    std::optional<Lost> lost;  // none: in step
    std::optional<Kept> late;
};

// What the library keeps of an open port: the lock of its exchanges and its line.
struct PortRecord {
    std::timed_mutex turn;  // held over one exchange or one sync on the port
    Line line;              // under g_linesMutex
};

std::mutex g_linesMutex;
// By port handle; an entry lives until its port closes.
std::map<int, std::shared_ptr<PortRecord>> g_lines;

static_assert(ZVCOM_EVENT_CLOSED == ZVTCP_EVENT_CLOSED && ZVCOM_EVENT_CLOSED == ZVUSB_EVENT_CLOSED);

void ForgetClosedPort(int port, int event, void* /*user*/) {
    if (event != ZVCOM_EVENT_CLOSED) return;
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.erase(port);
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

// Sends `frame` and receives the first answer bytes. The transports drop pending input before
// they send; with `keepInput` (an answer is owed on the port) nothing is dropped, so the bytes
// that came before the frame's answer are read first.
int Transceive(int port, const std::vector<uint8_t>& frame, uint8_t* answer, int size, bool keepInput) {
    if (port <= 0) return ZVRLX_ERR_NO_PORT;
    const int n = static_cast<int>(frame.size());
    if (port & ZV_PORT_HANDLE_PI_BIT) return ZVRLX_ERR_NOT_SUPPORTED;
    const bool usb = (port & ZV_PORT_HANDLE_USB_BIT) != 0;
    const bool tcp = !usb && (port & ZV_PORT_HANDLE_TCP_BIT) != 0;
    if (!usb && !tcp && (port & ZV_PORT_HANDLE_KIND_MASK)) return ZVRLX_ERR_NO_PORT;
    if (!keepInput) {
        if (usb) return ZVUSB_Transceive(port, nullptr, 0, frame.data(), n, answer, size);
        if (tcp) return ZVTCP_Transceive(port, frame.data(), n, answer, size);
        return ZVCOM_Transceive(port, frame.data(), n, answer, size);
    }
    const int sent = usb   ? ZVUSB_Transmit(port, nullptr, frame.data(), n)
                     : tcp ? ZVTCP_Transmit(port, frame.data(), n)
                           : ZVCOM_Transmit(port, frame.data(), n);
    if (sent < 0) return sent;
    return ReceiveAny(port, answer, size);
}

// The lost request of the port, as the port now is (none after a change of its line settings).
std::optional<Lost> LostOn(int port) {
    const std::string line = LineSettings(port);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    auto it = g_lines.find(port);
    if (it == g_lines.end()) return std::nullopt;
    Line& l = it->second->line;
    if (l.lineSettings != line) {
        l = Line{line, std::nullopt, std::nullopt};
        return std::nullopt;
    }
    return l.lost;
}

// The record of an open port, made (and its close watched for) at its first exchange; null for
// a port that is not open, which no answer can come on.
std::shared_ptr<PortRecord> RecordOf(int port) {
    if (port <= 0) return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        auto it = g_lines.find(port);
        if (it != g_lines.end()) return it->second;
    }
    // Asked outside the record's lock: the port library takes its own.
    if (!WatchForClose(port)) return nullptr;
    auto record = std::make_shared<PortRecord>();
    record->line.lineSettings = LineSettings(port);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines.emplace(port, std::move(record)).first->second;
}

// Whether the calling thread's wait check of the port's library says to end its waits.
bool WaitCut(int port) {
    if (IsUsb(port)) return ZVUSB_WaitCancelled() != 0;
    if (IsTcp(port)) return ZVTCP_WaitCancelled() != 0;
    return ZVCOM_WaitCancelled() != 0;
}

// How often (real ms) a thread waiting for the port's turn looks at its wait check.
constexpr int kTurnLookRealMs = 100;

// The port's turn for one exchange or sync, held until the end of the scope.
class PortTurn {
  public:
    explicit PortTurn(int port) : port_(port), record_(RecordOf(port)) {}
    ~PortTurn() {
        if (held_) record_->turn.unlock();
    }
    PortTurn(const PortTurn&) = delete;
    PortTurn& operator=(const PortTurn&) = delete;

    // Waits for the turn; false when the thread's wait check ended the wait (nothing was sent).
    // A port that is not open has no turn to wait for: what is sent on it fails.
    bool Take() {
        if (!record_) return true;
        while (!record_->turn.try_lock_for(std::chrono::milliseconds(kTurnLookRealMs))) {
            if (WaitCut(port_)) return false;
        }
        held_ = true;
        return true;
    }

  private:
    int port_;
    std::shared_ptr<PortRecord> record_;
    bool held_ = false;
};

// Remembers that the request `frame` on the reader's port, sent at `sentAtMs`, got no answer
// that could be read as its own. A request owed already stays the one owed: it went first.
void MarkLost(const Reader& r, const std::vector<uint8_t>& frame, int64_t sentAtMs) {
    const int port = r.portHandle;
    if (port <= 0) return;
    int waited = r.timeoutMs > 0 ? r.timeoutMs : PortTimeoutMs(port);
    if (waited < 0) waited = kProbeWindowMs;
    const std::string line = LineSettings(port);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    auto it = g_lines.find(port);
    // A port that is no longer open gets no answer any more.
    if (it == g_lines.end()) return;
    Line& l = it->second->line;
    if (l.lineSettings != line) l = Line{line, std::nullopt, std::nullopt};
    if (l.lost) return;
    // It may come within the request's own time-out, or within the time the reader announced for
    // its answers, both counted from the send: the longer of the two, never their sum.
    l.lost = Lost{KindOf(frame.data(), frame.size()), CommandOf(frame), BusAddressOf(frame),
                  sentAtMs + std::max<int64_t>(waited, r.announcedTimeoutMs), r.handle};
}

// The lost request `lost` on `port` answered (its late answer, when given, kept for the instance
// that sent it) or dropped by the reader (a later request answered): the line is in step.
void MarkInStep(int port, const Lost& lost, const uint8_t* late, size_t length) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    auto it = g_lines.find(port);
    if (it == g_lines.end()) return;
    Line& l = it->second->line;
    if (late != nullptr) l.late = Kept{lost.owner, std::vector<uint8_t>(late, late + length)};
    l.lost.reset();
}

// Takes the late answer kept for the instance into `late` (when given): it is handed over once,
// and one that its sender did not ask for before its next request is of no use any more.
void TakeLate(const Reader& r, std::vector<uint8_t>* late) {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    auto it = g_lines.find(r.portHandle);
    if (it == g_lines.end()) return;
    Line& l = it->second->line;
    if (!l.late || l.late->owner != r.handle) return;
    if (late != nullptr) *late = std::move(l.late->frame);
    l.late.reset();
}

// How long (program ms) the next request on `port` may still wait for the answer of a lost
// request: 0 when none is owed or its time has run.
int64_t AnswerOwedMs(int port) {
    const std::optional<Lost> lost = LostOn(port);
    return lost ? std::max<int64_t>(lost->dueByMs - zv::os::NowMs(), 0) : 0;
}

int ProbeWindowMs() {
    return static_cast<int>(std::max<int64_t>(kProbeWindowMs, zv::os::ToProgramMs(kProbeWindowRealMs)));
}

bool CameIncomplete(int n) {
    return n == ZVCOM_ERR_INCOMPLETE_FRAME || n == ZVUSB_ERR_INCOMPLETE_FRAME ||
           n == ZVTCP_ERR_INCOMPLETE_FRAME || n == ZVCOM_ERR_BUFFER_TOO_SMALL ||
           n == ZVUSB_ERR_BUFFER_TOO_SMALL || n == ZVTCP_ERR_BUFFER_TOO_SMALL;
}

// What an answer read from the line is to a request awaiting its own.
enum class Heard : uint8_t {
    Own,      // the awaited request's answer
    Late,     // the lost request's late answer
    Stray,    // an earlier probe's answer: dropped
    Damaged,  // no readable frame (a wrong check, a malformed or incomplete one)
    Other,    // an answer of another command: this request's own may still follow
};

Heard Classify(const uint8_t* bytes, int n, zv::wire::FrameKind kind, uint8_t command,
               const std::optional<Lost>& lost, zv::wire::Frame& parsed, int& length) {
    length = n > 0 ? zv::wire::ParseFrame(bytes, static_cast<size_t>(n), &parsed) : -1;
    if (length <= 0 || !parsed.HasStatus()) return Heard::Damaged;
    if (parsed.kind == kind && parsed.command == command) return Heard::Own;
    if (lost && parsed.kind == lost->kind && parsed.command == lost->command) return Heard::Late;
    if (parsed.command == kProbeCommand) return Heard::Stray;
    return Heard::Other;
}

// The damaged answer's error: the frame codec's (a wrong check, a malformed frame), or a frame
// without a status.
int DamagedError(int length) {
    return length < 0 ? length : ZVRLX_ERR_FRAME;
}

// Reads answers into room until the request of `kind`/`command` has its own, or until `untilMs`;
// the first read's result is `n` (the transport's exchange). Earlier answers are told apart on the
// way: the lost request's late answer is kept (the line is then in step; the own answer follows
// it at once, so the rest of the wait is at most a probe's window), an earlier probe's dropped;
// both traced. Returns the own answer's bytes, or a negative error: the port's (a time-out, a
// cancel, a closed port), a damaged answer, another command's answer (ZVRLX_ERR_WRONG_COMMAND).
int ReadOwn(Reader& r, int n, zv::wire::FrameKind kind, uint8_t command, int64_t untilMs,
            std::vector<uint8_t>& room) {
    const int port = r.portHandle;
    const int size = static_cast<int>(room.size());
    // Receives into room from `at` on, for the rest of the wait.
    const auto receive = [&](int at) {
        const int64_t left = std::max<int64_t>(untilMs - zv::os::NowMs(), 0);
        PortTimeoutOverride rest(port, static_cast<int>(std::min<int64_t>(left, INT32_MAX)), true);
        return ReceiveAny(port, room.data() + at, size - at);
    };
    for (;;) {
        if (n < 0) return CameIncomplete(n) ? ZVRLX_ERR_TIMEOUT : MapTransportError(n);
        zv::wire::Frame parsed;
        if (n < size && zv::wire::ParseFrame(room.data(), static_cast<size_t>(n), &parsed) == 0) {
            // A read that is not frame-wise ends at a pause: the rest of a frame begun follows.
            const int more = receive(n);
            n = more < 0 ? more : n + more;
            continue;
        }
        const std::optional<Lost> lost = LostOn(port);
        int length = 0;
        const Heard heard = Classify(room.data(), n, kind, command, lost, parsed, length);
        if (heard == Heard::Own) {
            // Every request before this one has been answered or dropped.
            if (lost) MarkInStep(port, *lost, nullptr, 0);
            return n;
        }
        if (heard == Heard::Damaged) return DamagedError(length);
        if (heard == Heard::Other) return ZVRLX_ERR_WRONG_COMMAND;
        Trace(r, "LATE: " + zv::wire::ToHex(room.data(), static_cast<size_t>(length)) +
                     (heard == Heard::Late ? " (the answer of the request that lost it)"
                                           : " (an earlier probe's answer, dropped)"));
        if (heard == Heard::Late) {
            MarkInStep(port, *lost, room.data(), static_cast<size_t>(length));
            untilMs = std::min(untilMs, zv::os::NowMs() + ProbeWindowMs());
        }
        if (length < n) {
            // A read that is not frame-wise may bring the next answer with this one: judged next.
            std::memmove(room.data(), room.data() + length, static_cast<size_t>(n - length));
            n -= length;
            continue;
        }
        n = receive(0);
    }
}

// Brings the port's line in step (see above): with a probe, or (`probe` false) by waiting the
// lost request's time out. `untilMs` bounds the wait (at least the lost request's own time, and a
// probe's window). 0 in step; ZVRLX_ERR_OUT_OF_STEP when the bound passed; ZVRLX_ERR_CANCELLED
// when the port's wait check cut the wait (the line may be in step by then: the late answer
// came); the port's other errors.
int BringInStep(Reader& r, bool probe, int64_t untilMs) {
    const int port = r.portHandle;
    std::vector<uint8_t>& room = r.answerRoom;
    room.resize(kAnswerBuffer);
    std::optional<Lost> lost = LostOn(port);
    if (!lost) return 0;
    untilMs = std::max(untilMs, lost->dueByMs);
    if (!probe) {
        Trace(r, "SYNC: waiting for the answer of the request that lost it");
        for (;;) {
            const int64_t left = std::max<int64_t>(untilMs - zv::os::NowMs(), 0);
            int n;
            {
                PortTimeoutOverride wait(port, static_cast<int>(std::min<int64_t>(left, INT32_MAX)), true);
                n = ReceiveAny(port, room.data(), static_cast<int>(room.size()));
            }
            // Nothing is awaited but the late answer: here it is the "own" answer.
            const int rc = ReadOwn(r, n, lost->kind, lost->command, untilMs, room);
            if (rc > 0) {
                zv::wire::Frame parsed;
                const int length = zv::wire::ParseFrame(room.data(), static_cast<size_t>(rc), &parsed);
                MarkInStep(port, *lost, room.data(), static_cast<size_t>(length));
                Trace(r, "SYNC: in step");
                return 0;
            }
            if (rc == ZVRLX_ERR_TIMEOUT) {
                // Its whole time waited out: whatever it may still send, the host can no longer tell.
                MarkInStep(port, *lost, nullptr, 0);
                Trace(r, "SYNC: in step, its time waited out");
                return 0;
            }
            // A damaged answer or another command's: the late answer may still follow it. A cut
            // wait or a port that failed ends the wait.
            if (rc != ZVRLX_ERR_CRC && rc != ZVRLX_ERR_FRAME && rc != ZVRLX_ERR_WRONG_COMMAND) return rc;
        }
    }
    // The wait ends at the bound, and not before the first probe has had its window.
    const int window = ProbeWindowMs();
    int64_t endMs = std::max(untilMs, zv::os::NowMs() + window);
    for (int damaged = 0;;) {
        const std::vector<uint8_t> frame =
            zv::wire::BuildFrame(lost->kind, lost->busAddress, kProbeCommand, {});
        Trace(r, "SYNC: " + zv::wire::ToHex(frame.data(), frame.size()));
        const int64_t sentAt = zv::os::NowMs();
        // A window each, and the rest of the wait for the last one: another probe goes out only
        // while a whole window is left after this one's.
        const int64_t probeUntil = endMs - sentAt < 2LL * window ? endMs : sentAt + window;
        int n;
        {
            PortTimeoutOverride timeout(
                port, static_cast<int>(std::min<int64_t>(probeUntil - sentAt, INT32_MAX)), true);
            n = Transceive(port, frame, room.data(), static_cast<int>(room.size()), true);
        }
        const int rc = ReadOwn(r, n, lost->kind, kProbeCommand, probeUntil, room);
        // A cut wait sends nothing more, even with the line in step by then.
        if (rc == ZVRLX_ERR_CANCELLED) return rc;
        if (rc > 0 || !LostOn(port)) {
            Trace(r, "SYNC: in step");
            return 0;
        }
        if (rc == ZVRLX_ERR_TIMEOUT) {
            // No answer to this probe (a reader that was booting dropped it): another one, while
            // the bound leaves it a window.
            if (probeUntil >= endMs) break;
            continue;
        }
        if (rc != ZVRLX_ERR_CRC && rc != ZVRLX_ERR_FRAME && rc != ZVRLX_ERR_WRONG_COMMAND) return rc;
        // An answer too damaged to be read may have been the probe's: another probe, with a
        // window of its own, tells.
        if (++damaged >= kMaxProbes) break;
        endMs = std::max(endMs, zv::os::NowMs() + window);
    }
    Trace(r, "SYNC: the line is not in step");
    return ZVRLX_ERR_OUT_OF_STEP;
}

}  // namespace

std::shared_ptr<Reader> FindReader(int handle) {
    return g_readers.Find(handle);
}

int SyncLine(Reader& r, bool probe, int boundMs, std::vector<uint8_t>* late) {
    if (late) late->clear();
    if (r.portHandle <= 0) return ZVRLX_ERR_NO_PORT;
    PortTurn turn(r.portHandle);
    if (!turn.Take()) return ZVRLX_ERR_CANCELLED;
    const int rc = BringInStep(r, probe, zv::os::NowMs() + std::max(boundMs, 0));
    // The late answer may have come before (read by another instance on the port, or by this
    // one's probe): it is kept for this instance until taken here.
    if (rc == 0) TakeLate(r, late);
    return rc;
}

bool InStep(const Reader& r) {
    return !LostOn(r.portHandle).has_value();
}

int64_t OwedMs(const Reader& r) {
    return AnswerOwedMs(r.portHandle);
}

int Exchange(Reader& r, const std::vector<uint8_t>& frame, int expectCommand, Answer* answer) {
    if (&frame != &r.lastSend) r.lastSend = frame;
    r.lastRec.clear();
    r.lastCommand = CommandOf(frame);
    r.lastStatus = -1;
    r.lastError = 0;

    const zv::wire::FrameKind kind = KindOf(frame.data(), frame.size());
    const uint8_t command = expectCommand >= 0 ? static_cast<uint8_t>(expectCommand) : r.lastCommand;
    // The port's turn, from the look at what is owed to the mark of a loss: no other instance's
    // request goes between.
    PortTurn turn(r.portHandle);
    if (!turn.Take()) return ExchangeError(r, ZVRLX_ERR_NOT_SENT);
    // Nothing but a probe goes to a reader that owes an answer: the line is brought in step
    // first. A 0x52 request is a probe itself.
    const bool owed = LostOn(r.portHandle).has_value();
    if (owed && command != kProbeCommand) {
        const int rc = BringInStep(r, true, 0);
        // A wait cut before the request went out sends nothing: the caller must not take that
        // for a request that went out (and may have taken effect), so it has a code of its own.
        if (rc == ZVRLX_ERR_CANCELLED) return ExchangeError(r, ZVRLX_ERR_NOT_SENT);
        if (rc < 0) return ExchangeError(r, rc);
    }
    // A late answer of this instance's that it did not ask for is of no use after this request.
    TakeLate(r, nullptr);
    if (r.logProt && r.logFile) Trace(r, "SEND: " + zv::wire::ToHexMasked(frame.data(), frame.size()));
    // The instance's own room for answers, kept between exchanges: a fresh one for every frame
    // was zero-filled each time, and freeing it gave memory back that the next frame took again.
    std::vector<uint8_t>& room = r.answerRoom;
    room.resize(kAnswerBuffer);
    int n;
    const int64_t sentAtMs = zv::os::NowMs();
    {
        PortTimeoutOverride timeout(r.portHandle, r.timeoutMs);
        const int waitMs = PortTimeoutMs(r.portHandle);
        // A 0x52 while an answer is owed is a probe: what came before its answer is read, not dropped.
        n = Transceive(r.portHandle, frame, room.data(), static_cast<int>(room.size()),
                       owed && command == kProbeCommand);
        n = ReadOwn(r, n, kind, command, sentAtMs + std::max(waitMs, 0), room);
    }
    if (n < 0) {
        // No answer of its own, or not a readable one: the reader may still answer it.
        if (n != ZVRLX_ERR_NO_PORT && n != ZVRLX_ERR_NOT_SUPPORTED) MarkLost(r, frame, sentAtMs);
        return ExchangeError(r, n);
    }
    const std::span<const uint8_t> buffer(room.data(), static_cast<size_t>(n));
    r.lastRec.assign(buffer.begin(), buffer.end());
    if (r.logProt && r.logFile) Trace(r, "REC : " + zv::wire::ToHex(buffer.data(), buffer.size()));
    zv::wire::Frame parsed;
    const int length = zv::wire::ParseFrame(buffer.data(), buffer.size(), &parsed);
    r.recBusAddress = parsed.busAddress;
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
        case ZVRLX_ERR_OUT_OF_STEP:
            known =
                "The request was not sent: the answer to an earlier request was lost and the reader did not "
                "show in time that it answers again";
            break;
        default:
            break;
    }
    return Api::ErrorText(errorCode, known, text, size);
}

ZVHOST_API int ZVRLX_GetStatusText(int status, char* text, size_t size) {
    return Api::Text(StatusText(status), text, size);
}

ZVHOST_API int ZVRLX_GetProbeWindowMs(void) {
    return ProbeWindowMs();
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
    } else if (EqualsNoCase(name, "AnnouncedTimeout")) {
        text = std::to_string(r->announcedTimeoutMs);
    } else if (EqualsNoCase(name, "LastStatus")) {
        text = std::to_string(r->lastStatus < 0 ? 0 : r->lastStatus);
    } else if (EqualsNoCase(name, "LastError")) {
        text = std::to_string(r->lastError);
    } else if (EqualsNoCase(name, "AnswerOwedMs")) {
        text = std::to_string(AnswerOwedMs(r->portHandle));
    } else if (EqualsNoCase(name, "LineInStep")) {
        text = InStep(*r) ? "1" : "0";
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
    } else if (EqualsNoCase(name, "AnnouncedTimeout")) {
        if (!ParseLong(value, 0, kMaxAnnouncedTimeoutMs, &v)) return Api::Fail(ZVRLX_ERR_PARAMETER_VALUE);
        r->announcedTimeoutMs = static_cast<int>(v);
    } else if (IsOneOf(name, {"SENDSTR", "RECSTR", "RecBusAdr", "LastStatus", "LastError", "AnswerOwedMs",
                              "LineInStep"})) {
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

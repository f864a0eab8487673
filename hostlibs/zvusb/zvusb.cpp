// USB library: readers published as Unix sockets in the device folder (see
// docs/host-protocol.md). A handle stays bound to its device id and finds the device again
// after it rebooted.
#include "platform/zvusb.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostlibs/common/handles.h"
#include "hostlibs/common/host_util.h"
#include "hostlibs/common/results.h"
#include "hostlibs/common/stream_io.h"
#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"

namespace {

using namespace zv::hostlib;
namespace usb = zv::wire::usb;

constexpr const char* kVersion = "06.00.03";
constexpr const char* kDriverVersion = "06.00.03";
// Upper end for the "Timeout" parameter; 0 is accepted as well, so ZVUSB_SetDevicePara takes 0 to
// 99999.
constexpr int kMaxTimeoutMs = 99999;
// The device announces itself right after it accepted; one that does not is busy with
// another host.
constexpr int kInfoWaitProgramMs = 2000;
// The wait for the info packet is the larger of the converted kInfoWaitProgramMs and this floor:
// if the conversion gave 200 ms, the open would still wait up to 1000 ms of real time.
constexpr int kInfoWaitMinRealMs = 1000;
// Between two connects to a device that turned one away for a full queue (real ms).
constexpr int kConnectRetryRealMs = 20;

struct Zvusb {
    static constexpr const char* kName = "ZVUSB";
    static constexpr int kErrNullPointer = ZVUSB_ERR_NULL_POINTER;
    static constexpr int kErrBufferTooSmall = ZVUSB_ERR_BUFFER_TOO_SMALL;
};
using Api = Results<Zvusb>;

// State behind one handle. It is shared by pointer, and the calls that exchange data hold `io`
// from the first send or poll to the last byte taken, so two threads on one handle take turns
// instead of stealing each other's answers.
struct Device {
    int handle = 0;
    uint32_t id = 0;
    int fd = -1;  // -1 while the device is away (rebooting)
    // Program time, not real time: ReceiveInto gives it to a Deadline, and SendPacket converts it
    // with ToRealMs.
    int timeoutMs = 3000;
    std::map<std::string, std::string> info;
    // The channel number itself is the index, so the protocol and raw channel constants must stay
    // 0 and 1; ZVUSB_OpenDevice also counts on [0] being the protocol channel.
    std::vector<uint8_t> pending[2];  // bytes received for a channel but not yet read
    // Room for the longest packet, kept: a packet costs no fresh (and zero-filled) memory.
    std::vector<uint8_t> packet = std::vector<uint8_t>(usb::kMaxPacket);
    EventHandlers handlers;
    std::mutex io;
};

struct ScanEntry {
    uint32_t id;
};

// The table has its own mutex, separate from each device's `io`; it is taken to look up or list
// handles and is not held while a connect or an exchange waits.
HandleTable<Device> g_devices(ZV_PORT_HANDLE_USB_BIT, 0x0FFFFFFF);
// Guards g_scanList only. DoScan reads the folder before taking it, so other callers are not held
// up by the file system.
std::mutex g_scanMutex;
// Result of the latest scan, ascending by id. An index given to ZVUSB_GetScanListPara is a
// position in this list and may mean another device after the next scan.
std::vector<ScanEntry> g_scanList;
// One switch for the whole process, not for a handle; atomic because it is read and set without a
// lock.
std::atomic<bool> g_exclusive{true};

// Eight upper-case hex digits with leading zeros: 0x1A2B becomes "00001A2B". With the terminator
// that is 9 bytes, well within the 16.
std::string IdText(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", id);
    return text;
}

// The shared pointer keeps the Device in memory for the caller even if another thread closes the
// handle meanwhile.
std::shared_ptr<Device> Find(int handle) {
    return g_devices.Find(handle);
}

// "PCSC-Name" or "Device-Name" as the device announced it; null until it did.
const std::string* Announced(const Device& d, const char* name) {
    // Whatever is not "PCSC-Name" is looked up as "Device-Name", so callers check the name first.
    // The pointer leads into d.info and is good only until that map is replaced.
    auto it = d.info.find(EqualsNoCase(name, "PCSC-Name") ? "PCSC-Name" : "Device-Name");
    return it == d.info.end() ? nullptr : &it->second;
}

// No name, or an empty one, means the protocol channel. The -1 for an unknown name must be caught
// before the result is used as an index or cast to the channel byte.
int ChannelOf(const char* name) {
    if (!name || !*name) return usb::kChannelProtocol;
    if (EqualsNoCase(name, usb::kRawChannelName)) return usb::kChannelRaw;
    return -1;
}

// Unread bytes go together with the connection, otherwise half a frame from before a reboot would
// be joined to the first bytes after it. Calling it again on a closed device does no harm, since
// fd is -1 by then.
void CloseFd(Device& d) {
    if (d.fd >= 0) ::close(d.fd);
    d.fd = -1;
    d.pending[0].clear();
    d.pending[1].clear();
}

// Connects to the device's socket and takes its info packet, within the open's bound and with
// the caller's wait check looked at. Returns the fd (non-blocking) or an error.
int ConnectDevice(uint32_t id, std::map<std::string, std::string>* info, std::vector<uint8_t>* early) {
    std::string path = usb::DeviceDir() + "/" + usb::SocketFileName(id);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The terminating zero needs room too, hence >=: where sun_path holds 108 bytes, a path of 107
    // characters fits and one of 108 is refused.
    if (path.size() >= sizeof addr.sun_path) return ZVUSB_ERR_DEVICE_DIR;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps packet borders, so one recv yields one packet whose first byte is the
    // channel. Non-blocking, so that waiting happens in poll, where it can be bounded.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return ZVUSB_ERR_OPEN;
    // A single end time covers both the connect retries and the wait for the info packet, so time
    // spent on a full queue shortens the second wait. The steady clock keeps it free of changes to
    // the system time.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(
                                               zv::os::ToRealMs(kInfoWaitProgramMs), kInfoWaitMinRealMs));
    // Cut off at 0 because poll reads a negative time-out as a wait without end.
    const auto leftMs = [&] {
        return static_cast<int>(std::max<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count(),
            0));
    };
    // A device whose queue of connections is full (one that hangs) turns a connect away at
    // once; it is asked again until the bound, never waited for without one.
    while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved at once, since close and the other calls below may overwrite errno.
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN) {
            ::close(fd);
            // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody
            // listens on it. Both count as no such device; other errors mean that it could not be
            // opened.
            return (error == ENOENT || error == ECONNREFUSED) ? ZVUSB_ERR_NOT_FOUND : ZVUSB_ERR_OPEN;
        }
        const int left = leftMs();
        // With no descriptors this is a pause that still looks at the caller's cancel check. It
        // never runs past the end: with 7 ms left it pauses 7, not 20.
        const int pause = left > 0 ? PollWaiting(nullptr, 0, std::min(left, kConnectRetryRealMs)) : -1;
        if (pause == kPollCancelled || left <= 0) {
            ::close(fd);
            return pause == kPollCancelled ? ZVUSB_ERR_CANCELLED : ZVUSB_ERR_OPEN;
        }
    }
    std::vector<uint8_t> packet(usb::kMaxPacket);
    struct pollfd pfd = {fd, POLLIN, 0};
    int ready;
    do {
        // leftMs is asked anew on each pass, so signals that interrupt the wait do not lengthen
        // it. Cancellation is told apart first, because errno says nothing about it.
        ready = PollWaiting(&pfd, 1, leftMs());
    } while (ready < 0 && ready != kPollCancelled && errno == EINTR);
    if (ready <= 0) {
        ::close(fd);
        // The device accepted but stayed silent to the end, so it exists and is reported as not
        // openable rather than not found.
        return ready == kPollCancelled ? ZVUSB_ERR_CANCELLED : ZVUSB_ERR_OPEN;
    }
    ssize_t n = ::recv(fd, packet.data(), packet.size(), 0);
    if (n <= 0) {
        ::close(fd);
        return ZVUSB_ERR_NOT_FOUND;  // the device went away while we connected
    }
    // n is at least 1 here, so the channel byte exists and the payload length n - 1 cannot go
    // below 0; a packet of the channel byte alone gives an empty payload.
    if (packet[0] == usb::kChannelInfo) {
        *info = usb::ParseInfo(packet.data() + 1, static_cast<size_t>(n - 1));
    } else if (packet[0] == usb::kChannelProtocol && early) {
        // A device may start with protocol data instead of its info. The payload is kept for the
        // first receive, the connect still succeeds, and `info` stays empty.
        early->assign(packet.begin() + 1, packet.begin() + n);
    }
    // The caller owns the descriptor from here on; the error paths above have closed it
    // themselves.
    return fd;
}

// Makes sure the handle has a live connection, reconnecting to a device that came back.
bool EnsureConnected(Device& d) {
    // Call with d.io held, as fd, info and pending may all change. The poll has a time-out of 0
    // and only looks, so a live connection costs no wait.
    if (d.fd >= 0) {
        struct pollfd pfd = {d.fd, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            // Data may still be queued before the hang-up; keep what is there.
            uint8_t peek;
            // MSG_PEEK leaves the packet in the queue. As long as one can be read the old
            // connection stays, and ReceiveInto closes it when it reaches the end.
            if (::recv(d.fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) CloseFd(d);
        }
    }
    if (d.fd >= 0) return true;
    std::map<std::string, std::string> info;
    // This may wait as long as an open does if the device accepts but stays silent; with no socket
    // there it fails at once.
    int fd = ConnectDevice(d.id, &info, nullptr);
    if (fd < 0) return false;
    d.fd = fd;
    // A connection that began without an info packet leaves the names learned earlier in place.
    if (!info.empty()) d.info = info;
    return true;
}

// `*nothingSent` (when given) tells whether a failure came before any byte went out.
int SendPacket(Device& d, uint8_t channel, const uint8_t* data, int length, bool* nothingSent = nullptr) {
    // Splits the data into packets of at most kMaxPacket - 1 bytes, as the channel byte takes one.
    // If kMaxPacket were 1025, 2500 bytes would go out as 1024, 1024 and 452. The result counts
    // the caller's bytes, without channel bytes.
    int sent = 0;
    // Set at the first full queue and not moved afterwards, so all waits for room within one call
    // share one limit, however many packets the data needs.
    std::optional<std::chrono::steady_clock::time_point> room;  // the end of a wait for room
    if (nothingSent) *nothingSent = true;
    do {
        int chunk = std::min<int>(length - sent, static_cast<int>(usb::kMaxPacket - 1));
        // The channel byte and the caller's bytes go out as one packet, gathered, not copied.
        iovec parts[2] = {{&channel, 1}, {const_cast<uint8_t*>(data + sent), static_cast<size_t>(chunk)}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        // A sequenced-packet send takes the whole packet or nothing, which is why `sent` grows by
        // the chunk and not by n. MSG_NOSIGNAL turns a vanished peer into EPIPE; without it
        // SIGPIPE could end the host process.
        ssize_t n = ::sendmsg(d.fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A device that takes nothing more (its queue full: a reader that hangs) is given
            // the time-out, at least a second of real time, and no more.
            if (!room)
                room.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(
                                                                    zv::os::ToRealMs(d.timeoutMs), 1000)));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *room - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ZVUSB_ERR_TRANSMIT;
            // Waits in slices of at most 100 ms, with the rest of the time worked out again before
            // each.
            struct pollfd pfd = {d.fd, POLLOUT, 0};
            ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
            continue;
        }
        if (n < 0) {
            if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
                // Closing here is what lets SendToDevice reconnect: EnsureConnected makes a new
                // connection only once fd is -1.
                CloseFd(d);
                return ZVUSB_ERR_DEVICE_GONE;
            }
            return ZVUSB_ERR_TRANSMIT;
        }
        // From here on the device has part of the data, and the caller must not send it again from
        // the start.
        if (nothingSent) *nothingSent = false;
        sent += chunk;
    } while (sent < length);
    return sent;
}

// Sends on the device's connection as it is, without a look for a hang-up first (a poll per
// request): a device that went away since refuses the first packet, and one that came back
// (after a reboot) then takes the request on a new connection, as it would have after the look.
int SendToDevice(Device& d, uint8_t channel, const uint8_t* data, int length) {
    if (d.fd < 0 && !EnsureConnected(d)) return ZVUSB_ERR_DEVICE_GONE;
    bool nothingSent = true;
    const int r = SendPacket(d, channel, data, length, &nothingSent);
    // Only a request of which nothing left is repeated. If the device vanished after the first of
    // three packets, that part is lost with it, and the error goes to the caller instead of a
    // blind second send.
    if (r != ZVUSB_ERR_DEVICE_GONE || !nothingSent) return r;
    if (!EnsureConnected(d)) return ZVUSB_ERR_DEVICE_GONE;
    // The second try is the last one; a device that goes away again is reported, not chased in a
    // loop.
    return SendPacket(d, channel, data, length);
}

// Protocol channel: one complete frame; raw channel: bytes until an idle gap.
int ReceiveInto(Device& d, int channel, uint8_t* buffer, int size) {
    // One deadline for the whole receive: packets that trickle in do not extend it.
    zv::os::Deadline deadline(d.timeoutMs);
    const int idleGap = IdleGapRealMs();
    const bool frames = channel == usb::kChannelProtocol;
    // Bytes left over from an earlier call are looked at before any wait, so a frame that is
    // already complete is returned without touching the socket.
    std::vector<uint8_t>& data = d.pending[channel];
    std::vector<uint8_t>& packet = d.packet;
    for (;;) {
        if (frames) {
            // A positive result is the length of the whole frame. With 0, with more than has
            // arrived, or with no data yet, the loop goes on to wait for another packet.
            int expected = zv::wire::ExpectedFrameLength(data.data(), data.size());
            if (expected < 0 && !data.empty()) break;  // not a frame: hand over what came
            if (expected > 0 && static_cast<size_t>(expected) <= data.size()) {
                if (expected > size) {
                    // The frame is dropped whole, so the next receive starts at a frame border. A
                    // 300-byte frame for a 256-byte buffer is removed completely and only the
                    // error is returned.
                    data.erase(data.begin(), data.begin() + expected);
                    return ZVUSB_ERR_BUFFER_TOO_SMALL;
                }
                std::memcpy(buffer, data.data(), static_cast<size_t>(expected));
                // Only this frame leaves the queue: with 20 bytes pending and a frame of 12, the
                // other 8 stay for the next receive.
                data.erase(data.begin(), data.begin() + expected);
                return expected;
            }
        } else if (static_cast<int>(data.size()) >= size) {
            break;
        }
        if (d.fd < 0) {
            if (data.empty()) return ZVUSB_ERR_DEVICE_GONE;
            if (frames) return ZVUSB_ERR_INCOMPLETE_FRAME;
            break;
        }
        // A frame tells its own end, raw bytes do not, so after the first raw byte a pause counts
        // as the end. With a gap of 50 ms and 2000 left it waits 50; with 30 left it waits 30.
        int waitMs = (!frames && !data.empty()) ? std::min(idleGap, deadline.RemainingRealMs())
                                                : deadline.RemainingRealMs();
        struct pollfd pfd = {d.fd, POLLIN, 0};
        int ready = PollWaiting(&pfd, 1, waitMs);
        if (ready == kPollCancelled) return ZVUSB_ERR_CANCELLED;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ZVUSB_ERR_RECEIVE;
        }
        if (ready == 0) {
            if (data.empty() && deadline.Expired()) return ZVUSB_ERR_TIMEOUT;
            // The poll can return a moment before the deadline counts as expired; go round again
            // rather than report a time-out early.
            if (data.empty()) continue;
            // Raw bytes followed by a quiet gap: the answer is taken as complete.
            if (!frames) break;
            if (deadline.Expired()) {
                // The unfinished frame is thrown away so that it does not end up in front of the
                // next answer.
                data.clear();
                return ZVUSB_ERR_INCOMPLETE_FRAME;
            }
            continue;
        }
        ssize_t n = ::recv(d.fd, packet.data(), packet.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            CloseFd(d);  // the device went away (reset)
            return ZVUSB_ERR_DEVICE_GONE;
        }
        uint8_t ch = packet[0];
        if (ch == usb::kChannelInfo) {
            // The info packet can also come in the middle of an exchange; it refreshes the names
            // and never reaches the caller as data.
            d.info = usb::ParseInfo(packet.data() + 1, static_cast<size_t>(n - 1));
        } else if (ch == usb::kChannelProtocol || ch == usb::kChannelRaw) {
            // Bytes for the other channel are stored for a later receive on it. When it is this
            // channel, `data` refers to the same vector, so the top of the loop sees them. The
            // test on ch also keeps the index within the two queues.
            d.pending[ch].insert(d.pending[ch].end(), packet.begin() + 1, packet.begin() + n);
        }
    }
    // Reached with raw bytes or with data that is no frame. What does not fit stays queued: of 10
    // bytes and a buffer of 4, 4 are returned and 6 wait for the next call.
    int count = std::min<int>(size, static_cast<int>(data.size()));
    std::memcpy(buffer, data.data(), static_cast<size_t>(count));
    data.erase(data.begin(), data.begin() + count);
    return count;
}

int DoScan(int flags) {
    (void)flags;  // every kind of reader is a socket here; a rescan rebuilds the list too
    std::string dir = usb::DeviceDir();
    DIR* d = ::opendir(dir.c_str());
    std::vector<ScanEntry> found;
    if (d) {
        while (struct dirent* e = ::readdir(d)) {
            uint32_t id;
            // Leaves out "." and ".." along with any file whose name is not that of a device
            // socket.
            if (!usb::ParseSocketFileName(e->d_name, &id)) continue;
            struct stat st;
            std::string path = dir + "/" + e->d_name;
            // The entry may have vanished since readdir, or be an ordinary file with a fitting
            // name. Nothing connects here, so being listed does not prove that a device answers.
            if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
            found.push_back({id});
        }
        ::closedir(d);
    } else if (errno != ENOENT) {
        // A missing folder just means that no device is there and gives an empty list. Any other
        // error returns before the list is replaced, so the previous scan stays.
        return ZVUSB_ERR_DEVICE_DIR;
    }
    // readdir promises no order. Sorting gives the same index for the same set of devices and
    // makes the front entry the lowest id.
    std::sort(found.begin(), found.end(), [](const ScanEntry& a, const ScanEntry& b) { return a.id < b.id; });
    std::lock_guard<std::mutex> lock(g_scanMutex);
    g_scanList = found;
    return static_cast<int>(g_scanList.size());
}

const char* ErrorText(int code) {
    switch (code) {
        case ZVUSB_ERR_UNKNOWN_HANDLE:
            return "Unknown device handle";
        case ZVUSB_ERR_NOT_FOUND:
            return "No USB device with this device id";
        case ZVUSB_ERR_OPEN:
            return "The USB device cannot be opened";
        case ZVUSB_ERR_ALREADY_OPEN:
            return "The USB device is already open";
        case ZVUSB_ERR_UNKNOWN_PARAMETER:
            return "Unknown device parameter";
        case ZVUSB_ERR_PARAMETER_VALUE:
            return "Device parameter value out of range";
        case ZVUSB_ERR_UNKNOWN_CHANNEL:
            return "Unknown channel";
        case ZVUSB_ERR_TRANSMIT:
            return "Error while transmitting data";
        case ZVUSB_ERR_RECEIVE:
            return "Error while receiving data";
        case ZVUSB_ERR_TIMEOUT:
            return "Timeout: no data received";
        case ZVUSB_ERR_DEVICE_GONE:
            return "The USB device is no longer present";
        case ZVUSB_ERR_NULL_POINTER:
            return "The transferred pointer is NULL";
        case ZVUSB_ERR_BUFFER_TOO_SMALL:
            return "The buffer is too small for the data";
        case ZVUSB_ERR_SCAN_INDEX:
            return "Scan-list index out of range";
        case ZVUSB_ERR_INCOMPLETE_FRAME:
            return "The received protocol frame is incomplete";
        case ZVUSB_ERR_DEVICE_DIR:
            return "The USB device folder cannot be read";
        case ZVUSB_ERR_CANCELLED:
            return "The wait for bytes was cancelled by the caller";
        case ZVUSB_ERR_READ_ONLY:
            return "The device parameter can only be read";
        default:
            // Null tells ZVUSB_GetErrorText that the code is not one of this library's own.
            return nullptr;
    }
}

}  // namespace

extern "C" {

ZVHOST_API int ZVUSB_GetDLLVersion(char* version, size_t size) {
    return Api::Text(kVersion, version, size);
}

ZVHOST_API int ZVUSB_GetDrvVersion(char* version, size_t size) {
    return Api::Text(kDriverVersion, version, size);
}

ZVHOST_API int ZVUSB_GetErrorText(int errorCode, char* text, size_t size) {
    const char* known = ErrorText(errorCode);
    // System codes arrive as negative ints and are compared unsigned: -536870911 is 0xE0000001,
    // the lower end of the range.
    uint32_t u = static_cast<uint32_t>(errorCode);
    // Declared outside the if because `known` may point into it until the text has been copied.
    char system[48];
    if (!known && u >= 0xE0000001u && u <= 0xE8001000u) {
        std::snprintf(system, sizeof system, "system error 0x%08X", u);
        known = system;
    }
    return Api::ErrorText(errorCode, known, text, size);
}

ZVHOST_API int ZVUSB_GetLastError(void) {
    return Api::Last();
}

ZVHOST_API int ZVUSB_Scan(int flags, int reserved) {
    (void)reserved;
    return Api::Pass(DoScan(flags));
}

ZVHOST_API int ZVUSB_ScanAndOpen(int flags, uint32_t deviceId) {
    int r = DoScan(flags);
    if (r < 0) return Api::Fail(r);
    // Id 0 asks for the first device of the fresh list, the one with the lowest id. Another id
    // need not be in the list; the open itself finds out whether it is there.
    if (deviceId == 0) {
        std::lock_guard<std::mutex> lock(g_scanMutex);
        if (g_scanList.empty()) return Api::Fail(ZVUSB_ERR_NOT_FOUND);
        deviceId = g_scanList.front().id;
    }
    // The scan lock is released by now, so a device that is slow to announce itself does not block
    // other users of the list.
    return ZVUSB_OpenDevice(deviceId);
}

ZVHOST_API int ZVUSB_GetScanListPara(int index, const char* name, char* value, size_t size) {
    if (!name || !value) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    // The id is copied out under the scan lock, which is released before the table lock is taken;
    // the two are not held together here.
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(g_scanMutex);
        if (index < 0 || index >= static_cast<int>(g_scanList.size())) return Api::Fail(ZVUSB_ERR_SCAN_INDEX);
        id = g_scanList[static_cast<size_t>(index)].id;
    }
    std::string text;
    if (EqualsNoCase(name, "Device-ID")) {
        text = IdText(id);
    } else if (IsOneOf(name, {"PCSC-Name", "Device-Name"})) {
        // Known once the device has been opened (it announces itself then).
        std::lock_guard<std::mutex> lock(g_devices.Mutex());
        for (const auto& [h, d] : g_devices.ItemsLocked()) {
            if (d->id != id) continue;
            // With shared access several handles can have the same id; the last one that knows the
            // name wins. If none does, the result is an empty text, not an error.
            if (const std::string* announced = Announced(*d, name)) text = *announced;
        }
    } else {
        return Api::Fail(ZVUSB_ERR_UNKNOWN_PARAMETER);
    }
    return Api::Text(text, value, size);
}

ZVHOST_API int ZVUSB_GetScanListSize(void) {
    std::lock_guard<std::mutex> lock(g_scanMutex);
    return Api::Ok(static_cast<int>(g_scanList.size()));
}

ZVHOST_API int ZVUSB_ClearScanList(void) {
    std::lock_guard<std::mutex> lock(g_scanMutex);
    // Open handles are not affected, as they keep their own copy of the id.
    g_scanList.clear();
    return Api::Ok();
}

ZVHOST_API int ZVUSB_AddEventHandler(int deviceHandle, ZvHostEventCallback callback, void* user) {
    if (!callback) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    return g_devices.AddHandler(deviceHandle, callback, user) ? Api::Ok()
                                                              : Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVUSB_DelEventHandler(int deviceHandle, ZvHostEventCallback callback) {
    return g_devices.RemoveHandler(deviceHandle, callback) ? Api::Ok() : Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVUSB_OpenDevice(uint32_t deviceId) {
    // Looks at the handles of this process only. Use by another host shows up later, as a device
    // that does not announce itself.
    if (g_exclusive && g_devices.FindHandle([&](const Device& d) { return d.id == deviceId; }))
        return Api::Fail(ZVUSB_ERR_ALREADY_OPEN);
    // The device enters the table only after it has connected, so a failed open leaves no handle
    // behind.
    auto d = std::make_shared<Device>();
    d->id = deviceId;
    int fd = ConnectDevice(deviceId, &d->info, &d->pending[0]);
    if (fd < 0) return Api::Fail(fd);
    d->fd = fd;
    // Taken after the connect, so that a slow device does not hold up calls on other handles.
    std::lock_guard<std::mutex> lock(g_devices.Mutex());
    return Api::Ok(g_devices.AddLocked(d));
}

ZVHOST_API int ZVUSB_CloseDevice(int deviceHandle) {
    bool known = g_devices.Close(deviceHandle, ZVUSB_EVENT_CLOSED, [](Device& d) { CloseFd(d); });
    return known ? Api::Ok() : Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVUSB_IsDevicePresent(int deviceHandle) {
    auto d = Find(deviceHandle);
    if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(d->io);
    // Asking can itself reconnect: after a reboot the handle is live again when this returns 1. An
    // absent device is the value 0, not an error.
    return Api::Ok(EnsureConnected(*d) ? 1 : 0);
}

ZVHOST_API int ZVUSB_GetDeviceList(int previousHandle) {
    return Api::Ok(g_devices.After(previousHandle));
}

ZVHOST_API int ZVUSB_GetDevicePara(int deviceHandle, const char* name, char* value, size_t size) {
    if (!name || !value) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    std::string text;
    // Answered before the handle is looked up, so it works with no device open.
    if (EqualsNoCase(name, "ExclusiveAccess")) {
        text = g_exclusive ? "1" : "0";
    } else {
        auto d = Find(deviceHandle);
        if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
        // Waits for an exchange in progress on this handle, since info and timeoutMs are guarded
        // by the same lock.
        std::lock_guard<std::mutex> io(d->io);
        if (EqualsNoCase(name, "Device-ID")) {
            text = IdText(d->id);
        } else if (EqualsNoCase(name, "Timeout")) {
            text = std::to_string(d->timeoutMs);
        } else if (IsOneOf(name, {"PCSC-Name", "Device-Name"})) {
            if (const std::string* announced = Announced(*d, name)) text = *announced;
        } else {
            return Api::Fail(ZVUSB_ERR_UNKNOWN_PARAMETER);
        }
    }
    return Api::Text(text, value, size);
}

ZVHOST_API int ZVUSB_SetDevicePara(int deviceHandle, const char* name, const char* value) {
    if (!name || !value) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    long v;
    if (EqualsNoCase(name, "ExclusiveAccess")) {
        if (!ParseLong(value, 0, 1, &v)) return Api::Fail(ZVUSB_ERR_PARAMETER_VALUE);
        // Switching it on affects later opens; handles that already share a device stay open.
        g_exclusive = v == 1;
        return Api::Ok();
    }
    auto d = Find(deviceHandle);
    if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(d->io);
    if (EqualsNoCase(name, "Timeout")) {
        if (!ParseLong(value, 0, kMaxTimeoutMs, &v)) return Api::Fail(ZVUSB_ERR_PARAMETER_VALUE);
        // Applies from the next exchange on, because a running one holds `io`.
        d->timeoutMs = static_cast<int>(v);
        return Api::Ok();
    }
    if (IsOneOf(name, {"Device-ID", "PCSC-Name", "Device-Name"})) {
        // A known name that cannot be set gets its own error, apart from a name that does not
        // exist.
        return Api::Fail(ZVUSB_ERR_READ_ONLY);
    }
    return Api::Fail(ZVUSB_ERR_UNKNOWN_PARAMETER);
}

ZVHOST_API int ZVUSB_GetDeviceHnd(uint32_t deviceId) {
    return Api::Ok(g_devices.FindHandle([&](const Device& d) { return d.id == deviceId; }));
}

ZVHOST_API int ZVUSB_Transceive(int deviceHandle, const char* channel, int flags, const uint8_t* send,
                                int length, uint8_t* receive, int receiveSize) {
    (void)flags;
    if (!send || !receive) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    if (length < 0 || receiveSize <= 0) return Api::Fail(ZVUSB_ERR_PARAMETER_VALUE);
    int ch = ChannelOf(channel);
    if (ch < 0) return Api::Fail(ZVUSB_ERR_UNKNOWN_CHANNEL);
    auto d = Find(deviceHandle);
    if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
    // Held over both send and receive, so no other thread can take the answer that belongs to this
    // request.
    std::lock_guard<std::mutex> io(d->io);
    // A late answer to an earlier request must not be taken for this one's.
    if (ch == usb::kChannelProtocol) d->pending[ch].clear();
    int r = SendToDevice(*d, static_cast<uint8_t>(ch), send, length);
    if (r < 0) return Api::Fail(r);
    r = ReceiveInto(*d, ch, receive, receiveSize);
    // Success means at least one byte; a count of 0 is reported as a time-out.
    return r <= 0 ? Api::Fail(r < 0 ? r : ZVUSB_ERR_TIMEOUT) : Api::Ok(r);
}

ZVHOST_API int ZVUSB_Transmit(int deviceHandle, const char* channel, const uint8_t* send, int length) {
    if (!send) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    if (length < 0) return Api::Fail(ZVUSB_ERR_PARAMETER_VALUE);
    int ch = ChannelOf(channel);
    if (ch < 0) return Api::Fail(ZVUSB_ERR_UNKNOWN_CHANNEL);
    auto d = Find(deviceHandle);
    if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(d->io);
    // Only sends, and leaves pending bytes alone; an answer is fetched with ZVUSB_Receive.
    return Api::Pass(SendToDevice(*d, static_cast<uint8_t>(ch), send, length));
}

ZVHOST_API int ZVUSB_SetWaitCancel(ZvHostWaitCancel check, void* user) {
    // The check is looked at by the waits that go through PollWaiting, in connecting and
    // receiving. SendPacket waits with plain poll and ends by its own time limit.
    zv::hostlib::SetWaitCancel(check, user);
    return 0;
}

ZVHOST_API int ZVUSB_WaitCancelled(void) {
    return zv::hostlib::WaitCancelled() ? 1 : 0;
}

ZVHOST_API int ZVUSB_Receive(int deviceHandle, const char* channel, uint8_t* receive, int receiveSize) {
    if (!receive) return Api::Fail(ZVUSB_ERR_NULL_POINTER);
    if (receiveSize <= 0) return Api::Fail(ZVUSB_ERR_PARAMETER_VALUE);
    int ch = ChannelOf(channel);
    if (ch < 0) return Api::Fail(ZVUSB_ERR_UNKNOWN_CHANNEL);
    auto d = Find(deviceHandle);
    if (!d) return Api::Fail(ZVUSB_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(d->io);
    // Unlike the send path, this looks for a hang-up first, because there is no refused packet
    // here that would reveal a rebooted device.
    if (!EnsureConnected(*d)) return Api::Fail(ZVUSB_ERR_DEVICE_GONE);
    int r = ReceiveInto(*d, ch, receive, receiveSize);
    return r <= 0 ? Api::Fail(r < 0 ? r : ZVUSB_ERR_TIMEOUT) : Api::Ok(r);
}

}  // extern "C"

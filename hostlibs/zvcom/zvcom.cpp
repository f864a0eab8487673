// Serial library: serial ports through POSIX termios, the port map, raw and frame-wise
// exchanges, and the port log.
#include "platform/zvcom.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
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

constexpr const char* kVersion = "03.04.01";
constexpr int kMaxPortNumber = 256;
constexpr int kMaxTimeoutMs = 99999;

struct Zvcom {
    static constexpr const char* kName = "ZVCOM";
    static constexpr int kErrNullPointer = ZVCOM_ERR_NULL_POINTER;
    static constexpr int kErrBufferTooSmall = ZVCOM_ERR_BUFFER_TOO_SMALL;
};
using Api = Results<Zvcom>;

struct BaudEntry {
    const char* text;
    speed_t speed;
    int bitsPerSecond;
};
const BaudEntry kBauds[] = {
    {"921600", B921600, 921600}, {"460800", B460800, 460800}, {"230400", B230400, 230400},
    {"115200", B115200, 115200}, {"57600", B57600, 57600},    {"38400", B38400, 38400},
    {"19200", B19200, 19200},    {"9600", B9600, 9600},       {"4800", B4800, 4800},
    {"2400", B2400, 2400},       {"1200", B1200, 1200},
};

const BaudEntry* FindBaud(const char* text) {
    long v;
    if (!ParseLong(text, 1, 10000000, &v)) return nullptr;
    for (const auto& b : kBauds)
        if (b.bitsPerSecond == v) return &b;
    return nullptr;
}

// "8E1": data bits 7/8, parity N/E/O, stop bits 1/2.
bool ParseFrame(const char* text, tcflag_t* flags, std::string* canonical) {
    if (!text || std::strlen(text) != 3) return false;
    tcflag_t f = 0;
    switch (text[0]) {
        case '7':
            f |= CS7;
            break;
        case '8':
            f |= CS8;
            break;
        default:
            return false;
    }
    char parity = text[1];
    if (parity >= 'a' && parity <= 'z') parity = static_cast<char>(parity - 'a' + 'A');
    switch (parity) {
        case 'N':
            break;
        case 'E':
            f |= PARENB;
            break;
        case 'O':
            f |= PARENB | PARODD;
            break;
        default:
            return false;
    }
    switch (text[2]) {
        case '1':
            break;
        case '2':
            f |= CSTOPB;
            break;
        default:
            return false;
    }
    *flags = f;
    *canonical = std::string() + text[0] + parity + text[2];
    return true;
}

struct Port {
    int handle = 0;
    int number = 0;
    std::string path;
    int fd = -1;
    std::string baud = "38400";
    std::string frame = "8E1";
    int timeoutMs = 3000;
    bool useFrames = true;
    bool txTimeControl = false;
    int txDelayMs = 0;
    int64_t lastReceiveEndMs = 0;
    bool rts = true;
    bool dtr = true;
    bool logOn = false;
    int logLevel = 1;
    std::string logFilename;  // "LogFilename"
    EventHandlers handlers;
    std::mutex io;  // one exchange at a time per port
};

HandleTable<Port> g_ports(0, 0x0FFFFFFF);

std::shared_ptr<Port> FindPort(int handle) {
    return g_ports.Find(handle);
}

bool ParsePortNumber(const char* text, int* number) {
    long v;
    if (!ParseLong(text, 1, kMaxPortNumber, &v)) return false;
    *number = static_cast<int>(v);
    return true;
}

// ---- The serial devices present ------------------------------------------------------------
//
// Port numbers: port N is /dev/ttyS<N-1> up to the last ttyS slot the kernel has (S slots, the
// highest ttyS index + 1, whether a UART is behind it or not), so settings that name a port by
// number keep their meaning. The adapters follow in blocks of their own, so that plugging one
// kind in never moves the other: /dev/ttyUSB<k> is port S+1+k and /dev/ttyACM<k> port
// S+1+32+k (k below 32; a number above 256 is not given). A ttyS slot counts as present when
// a UART is behind it (its sysfs "type" is not 0), an adapter when its device node exists.
// The port map ZVCOM_PORTS replaces the numbers it names; a device given by its path
// (ZVCOM_GetPortNumber) that has no number gets a free one from 256 down for the process.
// ZVCOM_DEV_DIR and ZVCOM_SYS_DIR replace /dev and /sys (a folder of made-up device names).

constexpr int kAdapterBlock = 32;

struct SerialDevice {
    int number = 0;
    std::string path;        // the kernel's name under the device folder
    std::string stableName;  // its name under serial/by-id, or ""
};

std::string RootFolder(const char* setting, const char* standard) {
    const char* value = std::getenv(setting);
    return value != nullptr && *value != '\0' ? value : standard;
}
std::string DevDir() {
    return RootFolder("ZVCOM_DEV_DIR", "/dev");
}
std::string SysDir() {
    return RootFolder("ZVCOM_SYS_DIR", "/sys");
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    return names;
}

// The index of "<prefix><digits>", or -1.
int KernelIndex(const std::string& name, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (name.compare(0, length, prefix) != 0 || name.size() == length || name.size() > length + 4) return -1;
    int index = 0;
    for (size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        index = index * 10 + (name[i] - '0');
    }
    return index;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Whether a UART is behind a ttyS slot: its sysfs port type, else (no sysfs entry, or none
// given) the driver's answer on the opened device, which a slot without hardware gives as
// PORT_UNKNOWN.
bool UartBehind(const std::string& sysEntry, const std::string& device) {
    if (FILE* f = sysEntry.empty() ? nullptr : std::fopen((sysEntry + "/type").c_str(), "r")) {
        int type = 0;
        const bool read = std::fscanf(f, "%d", &type) == 1;
        std::fclose(f);
        return read && type != 0;
    }
    struct stat st;
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool present = isatty(fd);
    struct serial_struct info;
    if (present && ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN) present = false;
    ::close(fd);
    return present;
}

std::vector<SerialDevice> PresentDevices() {
    const std::string dev = DevDir();
    const std::string ttyClass = SysDir() + "/class/tty";
    std::vector<std::string> names = FolderNames(ttyClass);
    const bool fromSys = !names.empty();
    if (!fromSys) names = FolderNames(dev);
    int slots = 0;
    for (const std::string& name : names) slots = std::max(slots, KernelIndex(name, "ttyS") + 1);
    if (fromSys) {
        for (const std::string& name : FolderNames(dev))
            slots = std::max(slots, KernelIndex(name, "ttyS") + 1);
    }
    std::map<std::string, std::string> stable;  // kernel name -> by-id path
    const std::string byId = dev + "/serial/by-id";
    for (const std::string& link : FolderNames(byId)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink((byId + "/" + link).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        const std::string kernel = slash != nullptr ? slash + 1 : target;
        auto& name = stable[kernel];
        // One name per device, the same on every run.
        if (name.empty() || byId + "/" + link < name) name = byId + "/" + link;
    }
    std::vector<SerialDevice> devices;
    for (const std::string& name : names) {
        const std::string path = dev + "/" + name;
        int number = 0;
        if (const int k = KernelIndex(name, "ttyS"); k >= 0) {
            if (Exists(path) && UartBehind(ttyClass + "/" + name, path)) number = k + 1;
        } else if (const int u = KernelIndex(name, "ttyUSB"); u >= 0 && u < kAdapterBlock) {
            if (Exists(path)) number = slots + 1 + u;
        } else if (const int a = KernelIndex(name, "ttyACM"); a >= 0 && a < kAdapterBlock) {
            if (Exists(path)) number = slots + 1 + kAdapterBlock + a;
        }
        if (number < 1 || number > kMaxPortNumber) continue;
        const auto known = stable.find(name);
        devices.push_back({number, path, known != stable.end() ? known->second : std::string()});
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.number < b.number; });
    return devices;
}

// The entries of ZVCOM_PORTS ("1=/dev/ttyUSB0,7=/tmp/reader-pty"); entries that do not parse
// are skipped.
std::map<int, std::string> PortMap() {
    std::map<int, std::string> entries;
    const char* map = std::getenv("ZVCOM_PORTS");
    if (map == nullptr || *map == '\0') return entries;
    const std::string text = map;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(pos, end - pos);
        const size_t eq = entry.find('=');
        long n;
        if (eq != std::string::npos && ParseLong(entry.substr(0, eq).c_str(), 1, kMaxPortNumber, &n) &&
            eq + 1 < entry.size() && entries.count(static_cast<int>(n)) == 0) {
            entries[static_cast<int>(n)] = entry.substr(eq + 1);
        }
        pos = end + 1;
    }
    return entries;
}

// Devices given by their path that had no number (ZVCOM_GetPortNumber), for this process.
std::mutex g_givenMutex;
std::map<int, std::string> g_given;

std::string GivenPath(int number) {
    std::lock_guard<std::mutex> lock(g_givenMutex);
    const auto it = g_given.find(number);
    return it != g_given.end() ? it->second : std::string();
}

// Port number -> device path: the port map, a device given by its path, the devices present,
// and /dev/ttyS<N-1> for any other number.
std::string DevicePath(int number) {
    const auto map = PortMap();
    if (const auto it = map.find(number); it != map.end()) return it->second;
    if (std::string given = GivenPath(number); !given.empty()) return given;
    for (const SerialDevice& d : PresentDevices()) {
        if (d.number == number) return d.path;
    }
    return DevDir() + "/ttyS" + std::to_string(number - 1);
}

// A terminal device behind a path the caller named (a map entry, a device given by path).
bool NamedTerminalPresent(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    return UartBehind(std::string(), path);
}

bool SameCharDevice(const std::string& path, dev_t device) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

// A pseudo-terminal's slave side lives as long as its master does, past the program that had it
// open: a mark of exclusive use set on it would outlive a process that was killed (no close
// clears it) and keep every later program but root's off the line.
bool PseudoTerminal(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned kind = ::major(st.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3;  // Unix 98 slaves; the old BSD ones
}

// Closes a device this library made exclusive. It is left as it was found: open to the next
// program (a pseudo-terminal whose other side stays open would keep refusing it), also when
// the open failed after the device was made exclusive.
void CloseDevice(int fd) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// ---- Who holds a device -------------------------------------------------------------------
//
// A device another program holds is refused, and the user is told which program to end: the
// process whose lock /proc/locks lists for the device's inode, else one that has the device
// open (its descriptors under /proc, readable for one's own processes and for root).

// The text of the calling thread's last refused open (ZVCOM_ERR_PORT_IN_USE).
thread_local std::string t_inUseText;

// The name of a process ("zv-update"), or "" when it cannot be read.
std::string ProcessName(long pid) {
    std::string name;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, f) != nullptr) name = text;
        std::fclose(f);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    // A name is what the process chose: only printable bytes are shown.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return name;
}

// The process with a flock lock on the inode of `st` (the device node), or 0.
long LockHolder(const struct stat& st) {
    FILE* f = std::fopen("/proc/locks", "r");
    if (f == nullptr) return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, f) != nullptr) {
        char kind[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 4711 00:19:5 0 EOF"; lines of waiters begin "1: ->".
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5)
            continue;
        if (std::strcmp(kind, "FLOCK") != 0 || pid <= 0) continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) holder = pid;
    }
    std::fclose(f);
    return holder;
}

// A process other than this one with the device `rdev` open, or 0.
long OpenerOf(dev_t rdev) {
    const long self = static_cast<long>(::getpid());
    for (const std::string& entry : FolderNames("/proc")) {
        char* end = nullptr;
        const long pid = std::strtol(entry.c_str(), &end, 10);
        if (end == entry.c_str() || *end != '\0' || pid <= 0 || pid == self) continue;
        const std::string fds = "/proc/" + entry + "/fd";
        for (const std::string& fd : FolderNames(fds)) {
            struct stat st;
            if (::stat((fds + "/" + fd).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev)
                return pid;
        }
    }
    return 0;
}

// Remembers, for this thread's next error text, that `path` is held by another program.
int PortInUse(const std::string& path, const struct stat* st) {
    long holder = 0;
    if (st != nullptr) {
        holder = LockHolder(*st);
        if (holder == 0) holder = OpenerOf(st->st_rdev);
    }
    // The text fits the reader library's room for an error text, whatever the device's name.
    std::string device = path.size() > 120 ? "..." + path.substr(path.size() - 117) : path;
    std::string text = "The serial port " + device + " is in use by ";
    if (holder > 0) {
        const std::string name = ProcessName(holder);
        text += (name.empty() ? std::string("process ") : name + " (process ") + std::to_string(holder) +
                (name.empty() ? "" : ")");
    } else {
        text += "another program";
    }
    t_inUseText = text + "; nothing was sent";
    return ZVCOM_ERR_PORT_IN_USE;
}

// ---- Port log ---------------------------------------------------------------------------

std::string LogFileName(int number) {
    return std::string("ZVCOM_LogFile_V") + kVersion + "_COM" + std::to_string(number) + ".txt";
}

void LogLine(const Port& port, int minLevel, const std::string& text) {
    if (!port.logOn || port.logLevel < minLevel) return;
    AppendLine(port.logFilename, TimeStamp() + " COM" + std::to_string(port.number) + " " + text + "\r\n");
}

void LogData(const Port& port, const char* direction, const uint8_t* data, size_t length) {
    if (!port.logOn || port.logLevel < 2) return;
    LogLine(
        port, 2,
        std::string(direction) + " (" + std::to_string(length) + "): " + zv::wire::ToHexMasked(data, length));
}

// ---- Line settings ----------------------------------------------------------------------

int ApplySettings(Port& port, const BaudEntry& baud, tcflag_t frameFlags) {
    struct termios tio;
    if (tcgetattr(port.fd, &tio) != 0) return ZVCOM_ERR_SETTINGS;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | frameFlags;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, baud.speed);
    cfsetospeed(&tio, baud.speed);
    if (tcsetattr(port.fd, TCSANOW, &tio) != 0) {
        // Some devices (pseudo-terminals among them) refuse parity or stop bits: keep the
        // requested frame as the port's setting and run the line without them.
        tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
        if (tcsetattr(port.fd, TCSANOW, &tio) != 0) return ZVCOM_ERR_SETTINGS;
        LogLine(port, 0, "note: the device does not take the character frame; kept as requested");
        return 0;
    }
    struct termios check;
    if (tcgetattr(port.fd, &check) == 0 &&
        (check.c_cflag & (PARENB | PARODD)) != (frameFlags & (PARENB | PARODD))) {
        LogLine(port, 1, "note: the device runs without parity; frame kept as requested");
    }
    return 0;
}

int ApplyModemLine(Port& port, int bit, bool on) {
    int bits = bit;
    if (ioctl(port.fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        // A pseudo-terminal has no modem lines: remember the state and carry on.
        if (errno != ENOTTY && errno != EINVAL && errno != ENOTSUP) return ZVCOM_ERR_SETTINGS;
    }
    return 0;
}

int RealIdleGapMs(const Port& port) {
    const BaudEntry* baud = FindBaud(port.baud.c_str());
    // At slow rates the gap must also cover about four characters.
    int fourChars = baud ? static_cast<int>(44000 / baud->bitsPerSecond) + 1 : 10;
    return std::max(IdleGapRealMs(), fourChars);
}

// ---- Exchanges --------------------------------------------------------------------------

int WriteAll(Port& port, const uint8_t* data, int length) {
    if (port.txTimeControl && port.txDelayMs > 0) {
        int64_t wait = port.lastReceiveEndMs + port.txDelayMs - zv::os::NowMs();
        if (wait > 0) zv::os::SleepMs(static_cast<uint32_t>(wait));
    }
    int sent = zv::hostlib::WriteAll(
        port.fd, data, length, port.timeoutMs, ZVCOM_ERR_TRANSMIT,
        [&](const uint8_t* d, size_t n) { return ::write(port.fd, d, n); },
        [](int) { return ZVCOM_ERR_TRANSMIT; });
    if (sent < 0) return sent;
    LogData(port, "TX", data, static_cast<size_t>(length));
    return sent;
}

// Frame mode: until a complete frame (read exactly, so a following frame stays queued).
// Raw mode: until an idle gap after the first byte or a full buffer.
int ReceiveInto(Port& port, uint8_t* buffer, int size) {
    StreamReceive s;
    s.fd = port.fd;
    s.frames = port.useFrames;
    s.timeoutMs = port.timeoutMs;
    s.idleGapRealMs = RealIdleGapMs(port);
    // EIO and hang-ups: the pseudo-terminal's master side is closed for now.
    s.waitOutHangup = true;
    s.errReceive = ZVCOM_ERR_RECEIVE;
    s.errTimeout = ZVCOM_ERR_TIMEOUT;
    s.errIncompleteFrame = ZVCOM_ERR_INCOMPLETE_FRAME;
    s.errBufferTooSmall = ZVCOM_ERR_BUFFER_TOO_SMALL;
    s.errCancelled = ZVCOM_ERR_CANCELLED;
    int got = ReceiveStream(
        s, buffer, size, [&](uint8_t* d, size_t n) { return ::read(port.fd, d, n); },
        [](ssize_t, int) { return ZVCOM_ERR_RECEIVE; }, &port.lastReceiveEndMs);
    if (got > 0) LogData(port, "RX", buffer, static_cast<size_t>(got));
    return got;
}

const char* ErrorText(int code) {
    switch (code) {
        case ZVCOM_ERR_UNKNOWN_HANDLE:
            return "Unknown port handle";
        case ZVCOM_ERR_PORT_NUMBER:
            return "Port number out of range (1..256)";
        case ZVCOM_ERR_OPEN:
            return "The serial port cannot be opened";
        case ZVCOM_ERR_ALREADY_OPEN:
            return "The serial port is already open";
        case ZVCOM_ERR_UNKNOWN_PARAMETER:
            return "Unknown port parameter";
        case ZVCOM_ERR_PARAMETER_VALUE:
            return "Port parameter value out of range";
        case ZVCOM_ERR_SETTINGS:
            return "The line settings cannot be applied to the port";
        case ZVCOM_ERR_TRANSMIT:
            return "Error while transmitting data";
        case ZVCOM_ERR_RECEIVE:
            return "Error while receiving data";
        case ZVCOM_ERR_TIMEOUT:
            return "Timeout: no data received";
        case ZVCOM_ERR_NULL_POINTER:
            return "The transferred pointer is NULL";
        case ZVCOM_ERR_BUFFER_TOO_SMALL:
            return "The buffer is too small for the data";
        case ZVCOM_ERR_INCOMPLETE_FRAME:
            return "The received protocol frame is incomplete";
        case ZVCOM_ERR_PORT_MAP:
            return "Invalid entry in the port map";
        case ZVCOM_ERR_UNKNOWN_COMMAND:
            return "Unknown port command or value";
        case ZVCOM_ERR_NOT_PRESENT:
            return "No serial port present under this number";
        case ZVCOM_ERR_CANCELLED:
            return "The wait for bytes was cancelled by the caller";
        case ZVCOM_ERR_READ_ONLY:
            return "The port parameter can only be read";
        case ZVCOM_ERR_PORT_IN_USE:
            return t_inUseText.empty() ? "The serial port is in use by another program" : t_inUseText.c_str();
        default:
            return nullptr;
    }
}

}  // namespace

extern "C" {

ZVHOST_API int ZVCOM_GetDLLVersion(char* version, size_t size) {
    return Api::Text(kVersion, version, size);
}

ZVHOST_API int ZVCOM_GetErrorText(int errorCode, char* text, size_t size) {
    return Api::ErrorText(errorCode, ErrorText(errorCode), text, size);
}

ZVHOST_API int ZVCOM_GetLastError(void) {
    return Api::Last();
}

ZVHOST_API int ZVCOM_DetectPort(int portNumber) {
    if (portNumber < 1 || portNumber > kMaxPortNumber) return Api::Fail(ZVCOM_ERR_PORT_NUMBER);
    if (g_ports.FindHandle([&](const Port& p) { return p.number == portNumber; })) return Api::Ok();
    const auto map = PortMap();
    std::string named;
    if (const auto it = map.find(portNumber); it != map.end()) named = it->second;
    if (named.empty()) named = GivenPath(portNumber);
    if (!named.empty()) return NamedTerminalPresent(named) ? Api::Ok() : Api::Fail(ZVCOM_ERR_NOT_PRESENT);
    for (const SerialDevice& d : PresentDevices()) {
        if (d.number == portNumber) return Api::Ok();
    }
    return Api::Fail(ZVCOM_ERR_NOT_PRESENT);
}

ZVHOST_API int ZVCOM_GetPortDevice(int portNumber, int stableName, char* device, size_t size) {
    if (!device) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    if (portNumber < 1 || portNumber > kMaxPortNumber) return Api::Fail(ZVCOM_ERR_PORT_NUMBER);
    const auto map = PortMap();
    std::string named;
    if (const auto it = map.find(portNumber); it != map.end()) named = it->second;
    if (named.empty()) named = GivenPath(portNumber);
    if (!named.empty()) return Api::Text(stableName ? std::string() : named, device, size);
    for (const SerialDevice& d : PresentDevices()) {
        if (d.number == portNumber) return Api::Text(stableName ? d.stableName : d.path, device, size);
    }
    return Api::Fail(ZVCOM_ERR_NOT_PRESENT);
}

ZVHOST_API int ZVCOM_GetPortNumber(const char* devicePath) {
    if (!devicePath) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    struct stat st;
    if (*devicePath == '\0' || ::stat(devicePath, &st) != 0 || !S_ISCHR(st.st_mode))
        return Api::Fail(ZVCOM_ERR_NOT_PRESENT);
    const dev_t device = st.st_rdev;
    const auto map = PortMap();
    for (const auto& [number, path] : map) {
        if (SameCharDevice(path, device)) return Api::Ok(number);
    }
    const auto present = PresentDevices();
    for (const SerialDevice& d : present) {
        if (map.count(d.number) == 0 && SameCharDevice(d.path, device)) return Api::Ok(d.number);
    }
    std::lock_guard<std::mutex> lock(g_givenMutex);
    for (const auto& [number, path] : g_given) {
        if (SameCharDevice(path, device)) return Api::Ok(number);
    }
    // A device without a number gets the highest one nothing else uses, for this process.
    for (int number = kMaxPortNumber; number >= 1; --number) {
        const bool used = map.count(number) != 0 || g_given.count(number) != 0 ||
                          std::any_of(present.begin(), present.end(),
                                      [&](const SerialDevice& d) { return d.number == number; });
        if (used) continue;
        g_given[number] = devicePath;
        return Api::Ok(number);
    }
    return Api::Fail(ZVCOM_ERR_PORT_NUMBER);
}

ZVHOST_API int ZVCOM_AddEventHandler(int portHandle, ZvHostEventCallback callback, void* user) {
    if (!callback) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    return g_ports.AddHandler(portHandle, callback, user) ? Api::Ok() : Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVCOM_DelEventHandler(int portHandle, ZvHostEventCallback callback) {
    return g_ports.RemoveHandler(portHandle, callback) ? Api::Ok() : Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVCOM_OpenPort(const char* portNumber) {
    if (!portNumber) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    int number;
    if (!ParsePortNumber(portNumber, &number)) return Api::Fail(ZVCOM_ERR_PORT_NUMBER);
    // The table stays locked until the port is in it: one open per port number.
    std::lock_guard<std::mutex> lock(g_ports.Mutex());
    if (g_ports.FindHandleLocked([&](const Port& p) { return p.number == number; }))
        return Api::Fail(ZVCOM_ERR_ALREADY_OPEN);
    auto port = std::make_shared<Port>();
    port->number = number;
    port->path = DevicePath(number);
    port->logFilename = LogFileName(number);
    port->fd = ::open(port->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->fd < 0) {
        // A device in exclusive use (TIOCEXCL) refuses every further open but root's.
        if (errno != EBUSY) return Api::Fail(ZVCOM_ERR_OPEN);
        struct stat st;
        return Api::Fail(PortInUse(port->path, ::stat(port->path.c_str(), &st) == 0 ? &st : nullptr));
    }
    if (!isatty(port->fd)) {
        ::close(port->fd);
        return Api::Fail(ZVCOM_ERR_OPEN);
    }
    // One program at a time on a line: two that send on it take each other's answers. The lock
    // is the device's (its inode), so it holds against a program that names the device by
    // another path, and against root, whom TIOCEXCL does not keep off. Nothing is set on the
    // line before the lock is held.
    if (::flock(port->fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        struct stat st;
        const bool known = ::fstat(port->fd, &st) == 0;
        ::close(port->fd);
        if (error == EWOULDBLOCK) return Api::Fail(PortInUse(port->path, known ? &st : nullptr));
        return Api::Fail(ZVCOM_ERR_OPEN);
    }
    // Other programs that open the device without locking it are kept off by the driver, where
    // it offers that and the mark ends with the last close. On a pseudo-terminal it would not
    // (see PseudoTerminal): there the lock alone, which ends with the process, holds the line.
    if (!PseudoTerminal(port->fd) && ioctl(port->fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL &&
        errno != ENOTSUP) {
        ::close(port->fd);
        return Api::Fail(ZVCOM_ERR_OPEN);
    }
    tcflag_t frameFlags;
    std::string canonical;
    ParseFrame(port->frame.c_str(), &frameFlags, &canonical);
    int r = ApplySettings(*port, *FindBaud(port->baud.c_str()), frameFlags);
    if (r == 0) r = ApplyModemLine(*port, TIOCM_RTS, port->rts);
    if (r == 0) r = ApplyModemLine(*port, TIOCM_DTR, port->dtr);
    if (r < 0) {
        CloseDevice(port->fd);
        return Api::Fail(r);
    }
    tcflush(port->fd, TCIOFLUSH);
    return Api::Ok(g_ports.AddLocked(port));
}

ZVHOST_API int ZVCOM_ClosePort(int portHandle) {
    bool known = g_ports.Close(portHandle, ZVCOM_EVENT_CLOSED, [](Port& port) {
        LogLine(port, 0, "port closed");
        if (port.fd >= 0) CloseDevice(port.fd);
        port.fd = -1;
    });
    return known ? Api::Ok() : Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
}

ZVHOST_API int ZVCOM_GetPortList(int previousHandle) {
    return Api::Ok(g_ports.After(previousHandle));
}

ZVHOST_API int ZVCOM_GetPortHnd(const char* portNumber) {
    if (!portNumber) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    int number;
    if (!ParsePortNumber(portNumber, &number)) return Api::Fail(ZVCOM_ERR_PORT_NUMBER);
    return Api::Ok(g_ports.FindHandle([&](const Port& p) { return p.number == number; }));
}

ZVHOST_API int ZVCOM_GetPortPara(int portHandle, const char* name, char* value, size_t size) {
    if (!name || !value) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    std::string text;
    if (EqualsNoCase(name, "Baud")) {
        text = port->baud;
    } else if (EqualsNoCase(name, "Frame")) {
        text = port->frame;
    } else if (EqualsNoCase(name, "Timeout")) {
        text = std::to_string(port->timeoutMs);
    } else if (EqualsNoCase(name, "PortNr")) {
        text = std::to_string(port->number);
    } else if (EqualsNoCase(name, "DeviceName")) {
        text = port->path;
    } else if (EqualsNoCase(name, "UseUlvo")) {
        text = port->useFrames ? "1" : "0";
    } else if (EqualsNoCase(name, "TxTimeControl")) {
        text = port->txTimeControl ? "1" : "0";
    } else if (EqualsNoCase(name, "TxDelayTime")) {
        text = std::to_string(port->txDelayMs);
    } else if (EqualsNoCase(name, "RTS")) {
        text = port->rts ? "ON" : "OFF";
    } else if (EqualsNoCase(name, "DTR")) {
        text = port->dtr ? "ON" : "OFF";
    } else if (EqualsNoCase(name, "LogFile")) {
        text = port->logOn ? "1" : "0";
    } else if (EqualsNoCase(name, "LogLevel")) {
        text = std::to_string(port->logLevel);
    } else if (EqualsNoCase(name, "LogFilename")) {
        text = port->logFilename;
    } else {
        return Api::Fail(ZVCOM_ERR_UNKNOWN_PARAMETER);
    }
    return Api::Text(text, value, size);
}

ZVHOST_API int ZVCOM_SetPortPara(int portHandle, const char* name, const char* value) {
    if (!name || !value) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    long v;
    if (EqualsNoCase(name, "Baud") || EqualsNoCase(name, "Frame")) {
        bool isBaud = EqualsNoCase(name, "Baud");
        const BaudEntry* baud = FindBaud(isBaud ? value : port->baud.c_str());
        tcflag_t frameFlags;
        std::string canonical;
        if (!baud || !ParseFrame(isBaud ? port->frame.c_str() : value, &frameFlags, &canonical)) {
            return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        }
        int r = ApplySettings(*port, *baud, frameFlags);
        if (r < 0) return Api::Fail(r);
        // What came at the old settings is noise at the new ones, a late answer included.
        tcflush(port->fd, TCIFLUSH);
        port->baud = baud->text;
        port->frame = canonical;
        LogLine(*port, 1,
                std::string("set ") + (isBaud ? "Baud " : "Frame ") + (isBaud ? port->baud : port->frame));
        return Api::Ok();
    }
    if (EqualsNoCase(name, "Timeout")) {
        if (!ParseLong(value, 0, kMaxTimeoutMs, &v)) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        port->timeoutMs = static_cast<int>(v);
        return Api::Ok();
    }
    if (IsOneOf(name, {"UseUlvo", "TxTimeControl", "LogFile"})) {
        if (!ParseLong(value, 0, 1, &v)) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        if (EqualsNoCase(name, "UseUlvo")) {
            port->useFrames = v == 1;
        } else if (EqualsNoCase(name, "TxTimeControl")) {
            port->txTimeControl = v == 1;
        } else {
            if (v == 1 && !port->logOn) {
                port->logOn = true;
                LogLine(*port, 0,
                        "log started: " + port->path + ", " + port->baud + " baud, " + port->frame +
                            ", timeout " + std::to_string(port->timeoutMs) + " ms");
            } else if (v == 0 && port->logOn) {
                LogLine(*port, 0, "log stopped");
                port->logOn = false;
            }
        }
        return Api::Ok();
    }
    if (EqualsNoCase(name, "TxDelayTime")) {
        if (!ParseLong(value, 0, 999, &v)) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        port->txDelayMs = static_cast<int>(v);
        return Api::Ok();
    }
    if (EqualsNoCase(name, "LogLevel")) {
        if (!ParseLong(value, 0, 9, &v)) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        port->logLevel = static_cast<int>(v);
        return Api::Ok();
    }
    if (EqualsNoCase(name, "LogFilename")) {
        // A caller that wants a log file of its own (created new, not whatever the default
        // name holds) creates it and names it here.
        if (!*value) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
        port->logFilename = value;
        return Api::Ok();
    }
    if (IsOneOf(name, {"PortNr", "DeviceName", "RTS", "DTR"})) {
        return Api::Fail(ZVCOM_ERR_READ_ONLY);
    }
    return Api::Fail(ZVCOM_ERR_UNKNOWN_PARAMETER);
}

ZVHOST_API int ZVCOM_DoPortCmd(int portHandle, const char* command, const char* value) {
    if (!command) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    if (EqualsNoCase(command, "Flush")) {
        tcflush(port->fd, TCIFLUSH);
        return Api::Ok();
    }
    bool rts = EqualsNoCase(command, "SetRTS");
    if (!rts && !EqualsNoCase(command, "SetDTR")) return Api::Fail(ZVCOM_ERR_UNKNOWN_COMMAND);
    bool on;
    if (EqualsNoCase(value, "ON") || EqualsNoCase(value, "1")) {
        on = true;
    } else if (EqualsNoCase(value, "OFF") || EqualsNoCase(value, "0")) {
        on = false;
    } else {
        return Api::Fail(ZVCOM_ERR_UNKNOWN_COMMAND);
    }
    int r = ApplyModemLine(*port, rts ? TIOCM_RTS : TIOCM_DTR, on);
    if (r < 0) return Api::Fail(r);
    (rts ? port->rts : port->dtr) = on;
    LogLine(*port, 1, std::string(rts ? "RTS " : "DTR ") + (on ? "ON" : "OFF"));
    return Api::Ok();
}

ZVHOST_API int ZVCOM_Transceive(int portHandle, const uint8_t* send, int length, uint8_t* receive,
                                int receiveSize) {
    if (!send || !receive) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    if (length < 0 || receiveSize <= 0) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    if (port->fd < 0) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    // A late answer to an earlier request must not be taken for this one's.
    if (port->useFrames) tcflush(port->fd, TCIFLUSH);
    int r = WriteAll(*port, send, length);
    if (r < 0) return Api::Fail(r);
    r = ReceiveInto(*port, receive, receiveSize);
    if (r < 0) {
        LogLine(*port, 2, std::string("RX error ") + std::to_string(r));
        return Api::Fail(r);
    }
    return Api::Ok(r);
}

ZVHOST_API int ZVCOM_Transmit(int portHandle, const uint8_t* send, int length) {
    if (!send) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    if (length < 0) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    return Api::Pass(WriteAll(*port, send, length));
}

ZVHOST_API int ZVCOM_SetWaitCancel(ZvHostWaitCancel check, void* user) {
    zv::hostlib::SetWaitCancel(check, user);
    return 0;
}

ZVHOST_API int ZVCOM_WaitCancelled(void) {
    return zv::hostlib::WaitCancelled() ? 1 : 0;
}

ZVHOST_API int ZVCOM_Receive(int portHandle, uint8_t* receive, int receiveSize) {
    if (!receive) return Api::Fail(ZVCOM_ERR_NULL_POINTER);
    if (receiveSize <= 0) return Api::Fail(ZVCOM_ERR_PARAMETER_VALUE);
    auto port = FindPort(portHandle);
    if (!port) return Api::Fail(ZVCOM_ERR_UNKNOWN_HANDLE);
    std::lock_guard<std::mutex> io(port->io);
    return Api::Pass(ReceiveInto(*port, receive, receiveSize));
}

}  // extern "C"

// Serial library over a pseudo-terminal pair: the library opens the slave side through the
// port map, the test plays the reader on the master side.
#include "platform/zvcom.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostlib_test_util.h"
#include "hostlibs/wire/wire.h"
#include "tests/common/fake_serial_devices.h"

namespace {

constexpr int kPort = 7;

class SerialPort : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(0, grantpt(master_));
        ASSERT_EQ(0, unlockpt(master_));
        slave_ = ptsname(master_);
        std::string map = "3=/nonexistent/tty," + std::to_string(kPort) + "=" + slave_;
        setenv("ZVCOM_PORTS", map.c_str(), 1);
        ASSERT_EQ(0, chdir(dir_.Path().c_str()));
    }
    void TearDown() override {
        for (int h = ZVCOM_GetPortList(0); h > 0; h = ZVCOM_GetPortList(0)) ZVCOM_ClosePort(h);
        if (master_ >= 0) close(master_);
    }

    int Open() {
        int h = ZVCOM_OpenPort(std::to_string(kPort).c_str());
        EXPECT_GT(h, 0);
        return h;
    }
    std::string Para(int h, const char* name) {
        char value[64];
        EXPECT_EQ(0, ZVCOM_GetPortPara(h, name, value, sizeof value)) << name;
        return value;
    }
    // Reads what the host sent, up to `want` bytes or 2 s.
    std::vector<uint8_t> MasterRead(size_t want) {
        std::vector<uint8_t> got;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            struct pollfd pfd = {master_, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) continue;
            uint8_t buf[512];
            ssize_t n = read(master_, buf, std::min(sizeof buf, want - got.size()));
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    void MasterWrite(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(ssize_t(bytes.size()), write(master_, bytes.data(), bytes.size()));
    }

    zv::hosttest::TempDir dir_;
    int master_ = -1;
    std::string slave_;
};

TEST_F(SerialPort, OpenSettingsAndBaudChangeSeenOnTheOtherSide) {
    int h = Open();
    EXPECT_EQ(ZVCOM_ERR_ALREADY_OPEN, ZVCOM_OpenPort("7"));
    EXPECT_EQ(h, ZVCOM_GetPortHnd("7"));
    EXPECT_EQ(0, ZVCOM_GetPortHnd("8"));
    EXPECT_EQ(ZVCOM_ERR_PORT_NUMBER, ZVCOM_GetPortHnd("257"));
    EXPECT_EQ("38400", Para(h, "BAUD"));
    EXPECT_EQ("8E1", Para(h, "frame"));
    EXPECT_EQ("3000", Para(h, "Timeout"));
    EXPECT_EQ("7", Para(h, "PortNr"));
    EXPECT_EQ(slave_, Para(h, "DeviceName"));

    struct termios tio;
    ASSERT_EQ(0, tcgetattr(master_, &tio));
    EXPECT_EQ(B38400, cfgetospeed(&tio));
    // Every rate of the baud search is taken and reaches the line.
    const std::pair<const char*, speed_t> rates[] = {
        {"921600", B921600}, {"460800", B460800}, {"230400", B230400}, {"115200", B115200}, {"57600", B57600},
        {"38400", B38400},   {"19200", B19200},   {"9600", B9600},     {"4800", B4800}};
    for (const auto& [text, speed] : rates) {
        ASSERT_EQ(0, ZVCOM_SetPortPara(h, "bAuD", text)) << text;
        ASSERT_EQ(0, tcgetattr(master_, &tio));
        EXPECT_EQ(speed, cfgetospeed(&tio)) << text;
        EXPECT_EQ(text, Para(h, "Baud"));
    }
    // A pseudo-terminal drops parity; the port keeps the frame it was asked for.
    for (const char* frame : {"8N1", "8O1", "8E1", "8e1"}) {
        EXPECT_EQ(0, ZVCOM_SetPortPara(h, "FRAME", frame)) << frame;
    }
    EXPECT_EQ("8E1", Para(h, "Frame"));

    struct {
        const char* name;
        const char* value;
        int expected;
    } refused[] = {
        {"Baud", "12345", ZVCOM_ERR_PARAMETER_VALUE}, {"Frame", "8X1", ZVCOM_ERR_PARAMETER_VALUE},
        {"Frame", "9N1", ZVCOM_ERR_PARAMETER_VALUE},  {"Timeout", "100000", ZVCOM_ERR_PARAMETER_VALUE},
        {"Timeout", "-1", ZVCOM_ERR_PARAMETER_VALUE}, {"Timeout", "12ab", ZVCOM_ERR_PARAMETER_VALUE},
        {"PortNr", "3", ZVCOM_ERR_READ_ONLY},         {"Parity", "E", ZVCOM_ERR_UNKNOWN_PARAMETER},
    };
    for (const auto& c : refused) EXPECT_EQ(c.expected, ZVCOM_SetPortPara(h, c.name, c.value)) << c.name;
    EXPECT_EQ("3000", Para(h, "Timeout"));

    char small[3];
    EXPECT_EQ(ZVCOM_ERR_BUFFER_TOO_SMALL, ZVCOM_GetPortPara(h, "Baud", small, sizeof small));
    EXPECT_EQ(ZVCOM_ERR_BUFFER_TOO_SMALL, ZVCOM_GetLastError());

    // Modem lines: a pseudo-terminal has none, the port remembers the state.
    EXPECT_EQ(0, ZVCOM_DoPortCmd(h, "SetRTS", "OFF"));
    EXPECT_EQ(0, ZVCOM_DoPortCmd(h, "setdtr", "ON"));
    EXPECT_EQ("OFF", Para(h, "RTS"));
    EXPECT_EQ("ON", Para(h, "DTR"));
    EXPECT_EQ(ZVCOM_ERR_UNKNOWN_COMMAND, ZVCOM_DoPortCmd(h, "SetRTS", "MAYBE"));

    EXPECT_EQ(0, ZVCOM_ClosePort(h));
    EXPECT_EQ(ZVCOM_ERR_UNKNOWN_HANDLE, ZVCOM_ClosePort(h));
    EXPECT_EQ(ZVCOM_ERR_UNKNOWN_HANDLE, ZVCOM_SetPortPara(h, "Baud", "9600"));
    EXPECT_EQ(0, ZVCOM_GetPortHnd("7"));
}

// A line is one program's at a time: a device another program holds (its lock on the device,
// under whichever name) is refused at once, naming the device and the holder, and nothing goes
// out on it; once it is let go, the port opens. The port's own lock keeps a second open of the
// same device under another number off as well.
TEST_F(SerialPort, ADeviceInUseIsRefusedNamingItsHolder) {
    const int held = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));
    EXPECT_EQ(ZVCOM_ERR_PORT_IN_USE, ZVCOM_OpenPort("7"));
    EXPECT_EQ(ZVCOM_ERR_PORT_IN_USE, ZVCOM_GetLastError());
    char text[256];
    ASSERT_EQ(0, ZVCOM_GetErrorText(ZVCOM_ERR_PORT_IN_USE, text, sizeof text));
    char self[64] = {};
    FILE* comm = fopen("/proc/self/comm", "r");
    ASSERT_NE(nullptr, comm);
    ASSERT_NE(nullptr, fgets(self, sizeof self, comm));
    fclose(comm);
    self[strcspn(self, "\n")] = '\0';
    EXPECT_EQ("ZVCOM: The serial port " + slave_ + " is in use by " + self + " (process " +
                  std::to_string(getpid()) + "); nothing was sent",
              std::string(text));
    EXPECT_EQ(0, ZVCOM_GetPortHnd("7"));
    // Nothing reached the line.
    struct pollfd pfd = {master_, POLLIN, 0};
    EXPECT_EQ(0, poll(&pfd, 1, 50));
    close(held);

    const int h = Open();
    ASSERT_GT(h, 0);
    // The same device under a second number, by its path: the lock is the device's.
    const std::string map = std::to_string(kPort) + "=" + slave_ + ",8=" + slave_;
    setenv("ZVCOM_PORTS", map.c_str(), 1);
    EXPECT_EQ(ZVCOM_ERR_PORT_IN_USE, ZVCOM_OpenPort("8"));
    EXPECT_EQ(0, ZVCOM_ClosePort(h));
    const int again = ZVCOM_OpenPort("8");
    EXPECT_GT(again, 0);
    // Once closed, another program may take the device.
    EXPECT_EQ(0, ZVCOM_ClosePort(again));
    const int other = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
    close(other);
}

// A program killed while it has the port (SIGKILL: nothing of it runs to let the port go)
// leaves it free for every user: for the next zv-update, and for a user other than root whom a
// mark of exclusive use on the pseudo-terminal, which outlives the process, would turn away.
TEST_F(SerialPort, AProgramKilledOnThePortLeavesItFreeForEveryUser) {
    int ready[2];
    ASSERT_EQ(0, pipe2(ready, O_CLOEXEC));
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char opened = ZVCOM_OpenPort(std::to_string(kPort).c_str()) > 0 ? 1 : 0;
        if (write(ready[1], &opened, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char opened = 0;
    ASSERT_EQ(1, read(ready[0], &opened, 1));
    close(ready[0]);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(1, opened);

    // Another user's open, turned away (EBUSY) only by a mark of exclusive use.
    ASSERT_EQ(0, chmod(slave_.c_str(), 0666));
    const pid_t user = fork();
    ASSERT_GE(user, 0);
    if (user == 0) {
        if (getuid() == 0 && setuid(65534) != 0) _exit(3);
        const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        _exit(fd >= 0 ? 0 : errno == EBUSY ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(user, waitpid(user, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the port was left in exclusive use";
    const int h = Open();
    EXPECT_GT(h, 0);
}

TEST_F(SerialPort, PortMapAndDetect) {
    EXPECT_EQ(0, ZVCOM_DetectPort(kPort));
    EXPECT_EQ(ZVCOM_ERR_NOT_PRESENT, ZVCOM_DetectPort(3));
    EXPECT_EQ(ZVCOM_ERR_PORT_NUMBER, ZVCOM_DetectPort(0));
    EXPECT_EQ(ZVCOM_ERR_PORT_NUMBER, ZVCOM_DetectPort(257));
    EXPECT_EQ(ZVCOM_ERR_OPEN, ZVCOM_OpenPort("3"));
    for (const char* bad : {"0", "257", "x", "", " 7x"})
        EXPECT_EQ(ZVCOM_ERR_PORT_NUMBER, ZVCOM_OpenPort(bad)) << bad;
    EXPECT_EQ(ZVCOM_ERR_NULL_POINTER, ZVCOM_OpenPort(nullptr));
}

TEST_F(SerialPort, FrameModeReadsExactlyOneFrame) {
    int h = Open();
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "2000"));
    auto request = zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0xFF, 0x66, {0x00});
    auto answer =
        zv::wire::BuildAnswer(zv::wire::FrameKind::Advanced, 0x00, 0x66, 0x00, std::vector<uint8_t>(30, 7));
    auto next = zv::wire::BuildAnswer(zv::wire::FrameKind::Standard, 0x00, 0x52, 0x00, {});
    std::thread reader([&] {
        auto got = MasterRead(request.size());
        EXPECT_EQ(request, got);
        // The answer comes in two pieces with a pause, followed at once by another frame.
        MasterWrite(std::vector<uint8_t>(answer.begin(), answer.begin() + 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        std::vector<uint8_t> rest(answer.begin() + 4, answer.end());
        rest.insert(rest.end(), next.begin(), next.end());
        MasterWrite(rest);
    });
    uint8_t buffer[256];
    int n = ZVCOM_Transceive(h, request.data(), int(request.size()), buffer, sizeof buffer);
    reader.join();
    ASSERT_EQ(int(answer.size()), n);
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), buffer));
    // The following frame stayed queued for the next receive.
    n = ZVCOM_Receive(h, buffer, sizeof buffer);
    ASSERT_EQ(int(next.size()), n);

    // A frame longer than the buffer is refused, nothing written past it.
    std::thread reader2([&] {
        MasterRead(request.size());
        MasterWrite(answer);
    });
    uint8_t tiny[16 + 4];
    std::memset(tiny, 0xEE, sizeof tiny);
    EXPECT_EQ(ZVCOM_ERR_BUFFER_TOO_SMALL, ZVCOM_Transceive(h, request.data(), int(request.size()), tiny, 16));
    reader2.join();
    for (int i = 16; i < 20; ++i) EXPECT_EQ(0xEE, tiny[i]);
}

TEST_F(SerialPort, TimeoutAndIncompleteFrame) {
    int h = Open();
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "60"));
    uint8_t buffer[64];
    uint8_t ping[] = {0x05, 0xFF, 0x52, 0x00, 0x00};
    EXPECT_EQ(ZVCOM_ERR_TIMEOUT, ZVCOM_Transceive(h, ping, sizeof ping, buffer, sizeof buffer));
    MasterRead(sizeof ping);
    MasterWrite({0x02, 0x00, 0x20, 0x00});  // an advanced header promising 32 bytes
    EXPECT_EQ(ZVCOM_ERR_INCOMPLETE_FRAME, ZVCOM_Receive(h, buffer, sizeof buffer));

    // The port timeout is program time: under a time scale of 0.01 a 5 s wait takes 50 ms.
    zv::os::SetTimeScale(0.01);
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "5000"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZVCOM_ERR_TIMEOUT, ZVCOM_Receive(h, buffer, sizeof buffer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    zv::os::SetTimeScale(1.0);
}

TEST_F(SerialPort, RawReceiveEndsOnIdleGap) {
    int h = Open();
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "UseUlvo", "0"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "4000"));
    // A terminal echoes one character: the exchange ends soon after it, not at the timeout.
    std::thread echo([&] {
        auto got = MasterRead(1);
        MasterWrite(got);
    });
    uint8_t in[] = {'F'};
    uint8_t buffer[256] = {};
    auto start = std::chrono::steady_clock::now();
    int n = ZVCOM_Transceive(h, in, 1, buffer, sizeof buffer);
    auto elapsed = std::chrono::steady_clock::now() - start;
    echo.join();
    EXPECT_EQ(1, n);
    EXPECT_EQ('F', buffer[0]);
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));

    // Bytes that keep coming within the gap are one receive.
    MasterWrite({'>', ' '});
    std::thread more([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        MasterWrite({'o', 'k'});
    });
    n = ZVCOM_Receive(h, buffer, sizeof buffer);
    more.join();
    if (n == 2) n += ZVCOM_Receive(h, buffer + 2, sizeof buffer - 2);  // a scheduler stall split it
    EXPECT_EQ(4, n);
    // Raw bytes that are no frame are handed over as they came.
    EXPECT_EQ(0, std::memcmp(buffer, "> ok", 4));
    // A raw receive never writes past the buffer it was given.
    MasterWrite(std::vector<uint8_t>(10, 'x'));
    uint8_t four[8] = {};
    EXPECT_EQ(4, ZVCOM_Receive(h, four, 4));
    EXPECT_EQ(0, four[4]);
}

// The caller's check cuts a wait for bytes. Raw bytes that came before the cut are handed
// over (they answer the request the caller goes on with when the cancel is declined); with
// nothing come, the receive ends cancelled.
TEST_F(SerialPort, ACutRawReceiveHandsOverWhatCame) {
    int h = Open();
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "UseUlvo", "0"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "4000"));
    // Lets the wait for the first byte through; every later look cuts (the wait for more).
    static int looks = 0;
    looks = 0;
    ASSERT_EQ(0, ZVCOM_SetWaitCancel([](void*) { return ++looks > 1 ? 1 : 0; }, nullptr));
    MasterWrite({0x06});
    uint8_t buffer[16] = {};
    EXPECT_EQ(1, ZVCOM_Receive(h, buffer, sizeof buffer));
    EXPECT_EQ(0x06, buffer[0]);
    EXPECT_GT(looks, 1);
    looks = 1;
    EXPECT_EQ(ZVCOM_ERR_CANCELLED, ZVCOM_Receive(h, buffer, sizeof buffer));
    ZVCOM_SetWaitCancel(nullptr, nullptr);
}

TEST_F(SerialPort, PortLogMasksKeysAndSurvivesRename) {
    int h = Open();
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogFile", "1"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogLevel", "2"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Timeout", "2000"));
    char version[16];
    ASSERT_EQ(0, ZVCOM_GetDLLVersion(version, sizeof version));
    const std::string logName = dir_.File(std::string("ZVCOM_LogFile_V") + version + "_COM7.txt");

    std::vector<uint8_t> key = {0x00, 0x02, 0x20};
    for (int i = 0; i < 32; ++i) key.push_back(uint8_t(0xC0 + i));
    auto auth = zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0x00, 0xAE, key);
    auto ok = zv::wire::BuildAnswer(zv::wire::FrameKind::Advanced, 0x00, 0xAE, 0x00, {});
    auto exchange = [&](const std::vector<uint8_t>& request) {
        std::thread reader([&] {
            MasterRead(request.size());
            MasterWrite(ok);
        });
        uint8_t buffer[64];
        EXPECT_EQ(int(ok.size()),
                  ZVCOM_Transceive(h, request.data(), int(request.size()), buffer, sizeof buffer));
        reader.join();
    };
    exchange(auth);
    std::string log = zv::hosttest::ReadFile(logName);
    EXPECT_NE(std::string::npos, log.find("TX"));
    EXPECT_NE(std::string::npos, log.find("00 AE **"));
    EXPECT_EQ(std::string::npos, log.find("C0 C1 C2"));

    // The program renames the log to keep it; logging goes on under the log's own name.
    ASSERT_EQ(0, std::rename(logName.c_str(), dir_.File("kept.txt").c_str()));
    exchange(zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0x00, 0xAE, {0, 0, 0}));
    EXPECT_NE(std::string::npos, zv::hosttest::ReadFile(logName).find("RX"));
    ASSERT_EQ(0, std::remove(logName.c_str()));
    exchange(zv::wire::BuildFrame(zv::wire::FrameKind::Advanced, 0x00, 0xAE, {0, 0, 0}));
    EXPECT_NE(std::string::npos, zv::hosttest::ReadFile(logName).find("RX"));

    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogFile", "0"));
    ASSERT_EQ(0, std::remove(logName.c_str()));
    exchange(auth);
    EXPECT_FALSE(std::filesystem::exists(logName));
}

// A caller that wants a port log of its own names the file: the log goes there and nowhere
// else, and what stands under the default name is not touched.
TEST_F(SerialPort, PortLogGoesToTheNameItIsGiven) {
    const std::string defaultName = dir_.File("ZVCOM_LogFile_V03.04.01_COM7.txt");
    const std::string own = dir_.File("own-trace.txt");
    std::ofstream(defaultName) << "someone else's\n";
    int h = Open();
    EXPECT_EQ("ZVCOM_LogFile_V03.04.01_COM7.txt", Para(h, "logfilename"));
    EXPECT_EQ(ZVCOM_ERR_PARAMETER_VALUE, ZVCOM_SetPortPara(h, "LogFilename", ""));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogFilename", own.c_str()));
    EXPECT_EQ(own, Para(h, "LogFilename"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogFile", "1"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "Baud", "115200"));
    ASSERT_EQ(0, ZVCOM_SetPortPara(h, "LogFile", "0"));
    const std::string log = zv::hosttest::ReadFile(own);
    EXPECT_NE(std::string::npos, log.find(" COM7 log started: ")) << log;
    EXPECT_NE(std::string::npos, log.find(" COM7 set Baud 115200")) << log;
    EXPECT_NE(std::string::npos, log.find(" COM7 log stopped")) << log;
    EXPECT_EQ("someone else's\n", zv::hosttest::ReadFile(defaultName));
    // The name belongs to the port as it is open: a port opened again logs under the default.
    ASSERT_EQ(0, ZVCOM_ClosePort(h));
    h = Open();
    EXPECT_EQ("ZVCOM_LogFile_V03.04.01_COM7.txt", Para(h, "LogFilename"));
}

TEST(SerialLibrary, VersionAndErrorTexts) {
    char text[128];
    ASSERT_EQ(0, ZVCOM_GetDLLVersion(text, sizeof text));
    EXPECT_STREQ("03.04.01", text);
    EXPECT_EQ(ZVCOM_ERR_BUFFER_TOO_SMALL, ZVCOM_GetDLLVersion(text, 8));
    for (int code = -1099; code <= -1000; ++code) {
        ASSERT_EQ(0, ZVCOM_GetErrorText(code, text, sizeof text)) << code;
        EXPECT_EQ(0, std::strncmp(text, "ZVCOM: ", 7));
    }
    ZVCOM_GetErrorText(ZVCOM_ERR_TIMEOUT, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, "Timeout"));
}

}  // namespace

// The port list of a computer, read from a folder of made-up device names: the UARTs keep
// their numbers (port N is ttyS<N-1>), the adapters follow after the last ttyS slot in blocks
// of their own, each with its stable name where it has one; the port map replaces what it
// names; a device named by its path gets a number of its own.
TEST(SerialDeviceList, FromAFolderOfDeviceNames) {
    unsetenv("ZVCOM_PORTS");
    const FakeSerialDevices devices;
    const auto device = [](int port, int stable) {
        char text[512] = {};
        const int rc = ZVCOM_GetPortDevice(port, stable, text, sizeof text);
        return rc == 0 ? std::string(text) : "error " + std::to_string(rc);
    };
    std::vector<int> present;
    for (int port = 1; port <= 256; ++port) {
        if (ZVCOM_DetectPort(port) == 0) present.push_back(port);
    }
    EXPECT_EQ((std::vector<int>{1, 3, 5, 8, 38}), present);
    struct Row {
        int port;
        std::string path;
        std::string stable;
    };
    const Row rows[] = {{1, devices.Dev("ttyS0"), ""},
                        {3, devices.Dev("ttyS2"), ""},
                        {5, devices.Dev("ttyUSB0"), devices.StablePath()},
                        {8, devices.Dev("ttyUSB3"), ""},
                        {38, devices.Dev("ttyACM1"), ""}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.path, device(row.port, 0)) << row.port;
        EXPECT_EQ(row.stable, device(row.port, 1)) << row.port;
    }
    EXPECT_EQ("error " + std::to_string(ZVCOM_ERR_NOT_PRESENT), device(2, 0));  // no UART behind ttyS1
    EXPECT_EQ("error " + std::to_string(ZVCOM_ERR_PORT_NUMBER), device(257, 0));

    // A device by its path: the adapter's stable name is its port; a terminal with no number
    // gets the highest free one, the same one again, and is reached under it.
    EXPECT_EQ(5, ZVCOM_GetPortNumber(devices.StablePath().c_str()));
    EXPECT_EQ(ZVCOM_ERR_NOT_PRESENT, ZVCOM_GetPortNumber(devices.Dev("ttyUSB3").c_str()));  // no device
    EXPECT_EQ(ZVCOM_ERR_NOT_PRESENT, ZVCOM_GetPortNumber("/nonexistent/tty"));
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string pty = ptsname(master);
    EXPECT_EQ(256, ZVCOM_GetPortNumber(pty.c_str()));
    EXPECT_EQ(256, ZVCOM_GetPortNumber(pty.c_str()));
    EXPECT_EQ(pty, device(256, 0));
    const int h = ZVCOM_OpenPort("256");
    ASSERT_GT(h, 0);
    char name[256] = {};
    EXPECT_EQ(0, ZVCOM_GetPortPara(h, "DeviceName", name, sizeof name));
    EXPECT_EQ(pty, name);
    EXPECT_EQ(0, ZVCOM_ClosePort(h));

    // The port map replaces the numbers it names, and only those.
    setenv("ZVCOM_PORTS", ("5=/nonexistent/tty,9=" + pty).c_str(), 1);
    EXPECT_EQ(ZVCOM_ERR_NOT_PRESENT, ZVCOM_DetectPort(5));
    EXPECT_EQ(0, ZVCOM_DetectPort(9));
    EXPECT_EQ(0, ZVCOM_DetectPort(1));
    EXPECT_EQ(9, ZVCOM_GetPortNumber(pty.c_str()));
    unsetenv("ZVCOM_PORTS");
    close(master);
}

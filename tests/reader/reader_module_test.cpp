// The connected reader against the simulated reader: the reader-information query of every
// reader type, opening, setting and closing ports on the three transports, and the serial
// baud-rate search on a pseudo-terminal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "sim_fixture.h"
#include "simulator/reader_profile.h"
#include "tests/common/real_time.h"

using zv::sim::FaultKind;
using zv::sim::FaultRule;
using zv::sim::FrameKind;
using zvtest::ReaderOfType;

namespace {

// ---- reader-information query of every reader type ---------------------------------------

enum class Answers {
    AllModes,     // knows mode 0xFF
    ModeByMode,   // knows mode 0x00 but not 0xFF
    VersionOnly,  // knows no mode; the version query 0x65 gives its type
};

// One row states what the query is expected to do for a type. For rows with AllModes, ownModes
// matters only in the test where mode 0xFF is refused; otherwise one answer brings all the blocks.
struct QueryRow {
    uint16_t type;
    const char* name;
    Answers answers;
    std::vector<uint8_t> ownModes;  // asked before the common modes
};

// The table is built on the first call and shared after that. The first test compares its size
// with the number of types the simulator serves, so a type added there needs a row here.
const std::vector<QueryRow>& QueryRows() {
    static const std::vector<QueryRow> rows = {
        {11, "RM-11", Answers::VersionOnly, {}},
        {12, "RM-12", Answers::VersionOnly, {}},
        {13, "RM-13", Answers::ModeByMode, {}},
        {14, "RM-14", Answers::ModeByMode, {}},
        {15, "RM-15", Answers::ModeByMode, {}},
        {20, "RM-20", Answers::ModeByMode, {0x04, 0x05}},
        {31, "RM-31", Answers::VersionOnly, {}},
        {32, "RM-32", Answers::VersionOnly, {}},
        {33, "RM-33", Answers::VersionOnly, {}},
        {43, "RM-43", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {44, "RM-44", Answers::AllModes, {0x01, 0x03, 0x04, 0x10}},
        {45, "RM-45", Answers::AllModes, {0x04, 0x05, 0x10}},
        {46, "RM-46", Answers::AllModes, {0x04}},
        {50, "RM-50", Answers::AllModes, {0x04, 0x10}},
        {51, "RM-51", Answers::AllModes, {}},
        {52, "RM-52", Answers::AllModes, {}},
        {54, "RM-54", Answers::AllModes, {0x10}},
        {60, "RM-60", Answers::ModeByMode, {}},
        {61, "RM-61", Answers::ModeByMode, {0x04}},
        {62, "RM-62", Answers::AllModes, {0x05, 0x0A, 0x10}},
        {63, "RM-63", Answers::AllModes, {0x05, 0x0A, 0x10}},
        {64, "RM-64", Answers::AllModes, {0x04, 0x05, 0x09, 0x10}},
        {76, "RM-76", Answers::ModeByMode, {}},
        {77, "RM-77", Answers::AllModes, {0x04, 0x05, 0x10}},
        {78, "RM-78", Answers::ModeByMode, {}},
        {80, "RM-80", Answers::ModeByMode, {0x04}},
        {81, "RM-81", Answers::ModeByMode, {0x04}},
        {82, "RM-82", Answers::AllModes, {0x03, 0x04, 0x05, 0x11}},
        {83, "RM-83", Answers::AllModes, {0x03, 0x04, 0x05, 0x11}},
        {84, "RM-84", Answers::AllModes, {0x04, 0x06, 0x07, 0x10}},
        {85, "RM-85", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x11}},
        {86, "RM-86", Answers::AllModes, {0x04, 0x05}},
        {89, "RM-89", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x11}},
        {91, "RM-91", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {94, "RM-94", Answers::AllModes, {0x01, 0x03, 0x04, 0x10}},
        {100, "RM-100", Answers::AllModes, {0x04, 0x05, 0x06, 0x07, 0x10}},
        {101, "RM-101", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {111, "RM-111", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x11}},
        {113, "RM-113", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x10, 0x11}},
        {114, "RM-114", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x11}},
        {115, "RM-115", Answers::AllModes, {0x03, 0x04, 0x05, 0x08}},
        {116, "RM-116", Answers::AllModes, {0x03, 0x04, 0x05, 0x08, 0x11}},
        {120, "RM-120", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {121, "RM-121", Answers::ModeByMode, {}},
        {130, "RM-130", Answers::AllModes, {0x10}},
        {131, "RM-131", Answers::AllModes, {0x10}},
        {140, "RM-140", Answers::AllModes, {0x03, 0x05, 0x09, 0x0B, 0x10}},
        {141, "RM-141", Answers::AllModes, {}},
        {303, "RM-303", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {351, "RM-351", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {396, "RM-396", Answers::AllModes, {0x05, 0x09, 0x0B, 0x10}},
        {398, "RM-398", Answers::AllModes, {0x03, 0x05, 0x10}},
        {607, "RM-607", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
        {652, "RM-652", Answers::AllModes, {0x05, 0x09, 0x0B, 0x10}},
        {654, "RM-654", Answers::AllModes, {0x03, 0x05, 0x0B, 0x10}},
        {863, "RM-863", Answers::AllModes, {0x03, 0x04, 0x05, 0x10}},
    };
    return rows;
}

// The modes asked one by one after the type is known.
std::vector<uint8_t> AskedModes(const QueryRow& row) {
    // The result is compared as a sequence, so the order of the steps below is part of the
    // expectation. For type 80 it gives 0x04, the 13 common modes, 0x60 and 0x80, 16 in all.
    const unsigned family = ZVDM_RLXReader::GetReaderTypeFamily(row.type);
    std::vector<uint8_t> modes = row.ownModes;
    for (uint8_t m : {0x12, 0x15, 0x16, 0x40, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57})
        modes.push_back(m);
    // Mode 0x58 belongs between 0x57 and 0x60, so it cannot simply be added at the end.
    if (family == 142) modes.push_back(0x58);
    modes.push_back(0x60);
    if (family == 43 || family == 44 || family == 47 || family == 91 || family == 130 || family == 131)
        modes.push_back(0x61);
    modes.push_back(0x80);
    return modes;
}

// For these types the query must end in the frame it started in. For the others in the table the
// same query is expected to leave the module in the advanced frame.
bool SpeaksOnlyStandard(uint16_t type) {
    return type == 11 || type == 12 || type == 31 || type == 32 || type == 33 || type == 80 || type == 81;
}

class ReaderQuery : public zvtest::SimReaderTest {
  protected:
    // The modes of the 0x66 requests in the log, and the other commands as 0x100 + byte.
    std::vector<int> Requests() {
        // Modes and other commands share one list of integers. The offset keeps them apart: mode
        // 0x65 would be 0x65, while the version command 0x65 appears as 0x165.
        std::vector<int> out;
        for (const auto& e : Sim().CommandLog())
            out.push_back(e.command == 0x66 && e.data.size() == 1 ? e.data[0] : 0x100 + e.command);
        return out;
    }
    // A set is used because validity has no order. Only modes listed in ReaderInfo::kModes are
    // looked at, so a block outside that list would go unnoticed here.
    std::set<uint8_t> ValidModes() {
        std::set<uint8_t> valid;
        for (uint8_t mode : ReaderInfo::kModes)
            if (module.GetReaderInfo().IsModeValid(mode)) valid.insert(mode);
        return valid;
    }
};

}  // namespace

TEST_F(ReaderQuery, EveryReaderTypeIsRecognisedAndItsModesRead) {
    // Without this check a type the simulator gained later would be left out of the loop silently.
    ASSERT_EQ(QueryRows().size(), zv::sim::ServedReaderTypes().size());
    for (const QueryRow& row : QueryRows()) {
        SCOPED_TRACE(row.type);
        module.ApplyReaderType(0);  // as a fresh reader: no type left from the row before
        StartTcp(ReaderOfType(row.type));
        // The query starts in the standard frame for each type, so the final frame shows whether
        // it switched where the reader allows it.
        ReaderInfo* info = module.QueryReaderInfo(ZVDM_FRAME_STANDARD);
        ASSERT_NE(info, nullptr) << module.GetLastError();
        EXPECT_EQ(module.GetLastError(), 0);
        EXPECT_EQ(module.GetLastStatus(), 0);
        EXPECT_EQ(module.GetReaderType(), row.type);
        EXPECT_STREQ(module.GetReaderName(), row.name);
        const auto& profile = Sim().Profile();

        // Each query opens with mode 0xFF, whatever the type. What follows depends on the answer
        // to it.
        std::vector<int> expected{0xFF};
        std::set<uint8_t> valid;
        if (row.answers == Answers::AllModes) {
            // A long answer makes the reader ask for the advanced frame once.
            const auto log = Sim().CommandLog();
            // Whether the answer is too long for the standard frame depends on the profile, so the
            // log decides if a second 0xFF is expected.
            if (!log.empty() && log[0].status == 0x80) expected.push_back(0xFF);
            valid.insert(profile.infoModes.begin(), profile.infoModes.end());
            EXPECT_EQ(info->GetReaderType(), row.type);
        } else {
            expected.push_back(0x00);
            // After mode 0x00 fails as well, the version query supplies the type, and the modes of
            // that type's family follow.
            if (row.answers == Answers::VersionOnly) expected.push_back(0x165);
            valid.insert(0x00);
            for (uint8_t mode : AskedModes(row)) {
                // A mode is asked even if this reader does not have it. The request therefore
                // always goes into the expected list, but only modes in the profile are expected
                // to become valid.
                expected.push_back(mode);
                if (profile.HasInfoMode(mode)) valid.insert(mode);
            }
            EXPECT_EQ(info->TypeSetMarker, 1);
        }
        // An empty peripheral list is no block.
        if (profile.peripherals.empty()) valid.erase(0x61);
        // Comparing the whole sequence catches a mode that is missing, repeated or asked in
        // another order.
        EXPECT_EQ(Requests(), expected);
        EXPECT_EQ(ValidModes(), valid);
        EXPECT_EQ(module.GetProtocolFrame(),
                  SpeaksOnlyStandard(row.type) ? ZVDM_FRAME_STANDARD : ZVDM_FRAME_ADVANCED);
        module.ClosePort();
    }
}

TEST_F(ReaderQuery, ReadersWithoutTheAllModesAnswerAreAskedTheirFamilysModes) {
    for (const QueryRow& row : QueryRows()) {
        if (row.answers != Answers::AllModes) continue;
        SCOPED_TRACE(row.type);
        // The reader refuses mode 0xFF once, as older firmware does.
        module.ApplyReaderType(0);
        // The rule hits only the first 0x66, which is the request for mode 0xFF. Mode 0x00 is then
        // answered, so unlike the readers with VersionOnly no 0x65 follows.
        StartTcp(ReaderOfType(row.type), {FaultRule{0x66, FaultKind::Status, 1, 1, 0x11}});
        // Beginning in the advanced frame avoids the retry after 0x80, so 0xFF is expected once
        // and the rule is not used up by another request.
        ReaderInfo* info = module.QueryReaderInfo(ZVDM_FRAME_ADVANCED);
        ASSERT_NE(info, nullptr) << module.GetLastError();
        std::vector<int> expected{0xFF, 0x00};
        std::set<uint8_t> valid{0x00};
        for (uint8_t mode : AskedModes(row)) {
            expected.push_back(mode);
            if (Sim().Profile().HasInfoMode(mode)) valid.insert(mode);
        }
        if (Sim().Profile().peripherals.empty()) valid.erase(0x61);
        EXPECT_EQ(Requests(), expected);
        EXPECT_EQ(ValidModes(), valid);
        EXPECT_EQ(module.GetReaderType(), row.type);
        module.ClosePort();
    }
}

TEST_F(ReaderQuery, Type80ReaderKeepsTheStandardFrame) {
    StartTcp(ReaderOfType(80));
    ASSERT_NE(module.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    // The sequence is written out in full here and not built with AskedModes(), so it also checks
    // that helper for one type.
    EXPECT_EQ(Requests(), (std::vector<int>{0xFF, 0x00, 0x04, 0x12, 0x15, 0x16, 0x40, 0x41, 0x50, 0x51, 0x52,
                                            0x53, 0x54, 0x55, 0x56, 0x57, 0x60, 0x80}));
    for (const auto& entry : Sim().CommandLog()) EXPECT_EQ(entry.frame, FrameKind::Standard);
    EXPECT_EQ(module.GetProtocolFrame(), ZVDM_FRAME_STANDARD);
}

TEST_F(ReaderQuery, ReaderThatWantsAuthenticationStopsTheQuery) {
    auto options = ReaderOfType(94);
    options.authKey.assign(16, 0x42);
    options.authKeyType = 0;
    StartTcp(options);
    // Status 0x19 ends the query at once, whereas 0x11 for the same mode leads on to mode 0x00.
    // The null result comes with no library error; the reason is in the last status.
    EXPECT_EQ(module.QueryReaderInfo(ZVDM_FRAME_ADVANCED), nullptr);
    EXPECT_EQ(module.GetLastStatus(), 0x19);
    EXPECT_EQ(module.GetLastError(), 0);
    EXPECT_EQ(Requests(), (std::vector<int>{0xFF}));
}

TEST_F(ReaderQuery, ReaderAnsweringNeitherMode00NorVersionStillGivesARecord) {
    // The first rule covers two requests, mode 0xFF and mode 0x00, and the second covers the
    // version query, so none of the three sources of the type is left.
    StartTcp(ReaderOfType(84), {FaultRule{0x66, FaultKind::Status, 1, 2, 0x11},
                                FaultRule{0x65, FaultKind::Status, 1, 1, 0x11}});
    ReaderInfo* info = module.QueryReaderInfo(ZVDM_FRAME_ADVANCED);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsModeValid(0x00));
    EXPECT_EQ(info->GetReaderType(), 0);
    EXPECT_EQ(module.GetLastError(), 0);
    // The refusals along the way must not remain as the result of a query that did return a
    // record.
    EXPECT_EQ(module.GetLastStatus(), 0);
    // Without a type only the common modes are asked.
    const std::vector<int> requests = Requests();
    ASSERT_GE(requests.size(), 3u);
    // 0x12 heads the list of common modes. Its place right after the version query shows that no
    // family modes were asked.
    EXPECT_EQ(std::vector<int>(requests.begin(), requests.begin() + 4),
              (std::vector<int>{0xFF, 0x00, 0x165, 0x12}));
}

TEST_F(ReaderQuery, LibraryFailureEndsTheQuery) {
    StartTcp(ReaderOfType(84),
             {FaultRule{0x66, FaultKind::Status, 1, 1, 0x11}, FaultRule{0x66, FaultKind::BadCheck, 4, 1}});
    // The first 0x66 is refused and the query goes on; the fourth gets a damaged answer and ends
    // it. For type 84 the requests are 0xFF, 0x00, 0x04 and 0x06, so the failure falls on 0x06 and
    // 0x07 is not asked.
    EXPECT_EQ(module.QueryReaderInfo(ZVDM_FRAME_ADVANCED), nullptr);
    EXPECT_LT(module.GetLastError(), -4000);
    EXPECT_EQ(Requests().size(), 4u);
}

// ---- ports -------------------------------------------------------------------------------

namespace {

// A failure is turned into text such as "error -138", so one string comparison covers both a value
// and an expected error.
std::string Setting(ZVDM_RLXReaderModule& module, const char* name) {
    char text[128] = {};
    const int rc = module.ReadPortSetting(name, text, sizeof text);
    return rc < 0 ? "error " + std::to_string(rc) : std::string(text);
}

// A TCP port on loopback with nothing listening.
int ClosedPort() {
    // The socket is bound to port 0, which lets the kernel pick a free one, and getsockname()
    // reads which it was. It is closed without a listen(), so a connection to that port is
    // refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A peer that does not answer: a listener whose accept queue is full, so the kernel drops
// further connection requests instead of refusing them.
class SilentPeer {
  public:
    SilentPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The smallest backlog, and nobody calls accept(), so a few connections are enough to fill
        // the queue for good.
        listen(listener_, 0);
        socklen_t len = sizeof a;
        // The address now carries the port the kernel chose, and the fillers below connect to it.
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 3; ++i) {
            // The fillers must not block: once the queue is full, a blocking connect() would wait
            // here for an answer that does not come.
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
        usleep(20000);  // let the handshakes of the fillers settle
    }
    // The fillers belong to this object and are closed together with the listener, so a SilentPeer
    // has to outlive the connection attempt it is meant for.
    ~SilentPeer() {
        for (int c : fillers_) close(c);
        close(listener_);
    }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class ReaderPorts : public zvtest::SimReaderTest {
  protected:
    // Starts the reader on a pseudo-terminal and maps a port number to it, for example "7="
    // followed by the terminal's path. The mapping has to be in the environment before the module
    // opens that port.
    void StartSerial(const zv::sim::ReaderOptions& options, int portNumber = 7) {
        zv::sim::ServiceOptions so;
        so.reader = options;
        so.pty = true;
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        const std::string map = std::to_string(portNumber) + "=" + service->PtyPath();
        // setenv() copies the string, so the local variable may go out of scope.
        setenv("ZVCOM_PORTS", map.c_str(), 1);
    }
    // The library finds the device through the environment and the service through its options.
    // Both have to name the same folder, or the simulated device would not be seen.
    void StartUsb(const zv::sim::ReaderOptions& options, uint32_t deviceId) {
        setenv("ZVUSB_DEVICE_DIR", devices.path().c_str(), 1);
        zv::sim::ServiceOptions so;
        so.reader = options;
        so.usbDeviceId = deviceId;
        so.usbDeviceDir = devices.path();
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
    }
    // A serial-library function of the one loaded copy.
    template <typename F>
    F Serial(unsigned id) {
        // The cast checks nothing: F has to be the type of exactly the function that id names. The
        // callers keep the two together by taking decltype of the function whose FN_ number they
        // pass.
        return reinterpret_cast<F>(binding.GetComLibFunction(id));
    }

    // Each test gets its own device folder, so a simulated USB device of one test is not found by
    // another.
    zvtest::TempFolder devices;
    ZVDM_Base binding;
};

}  // namespace

TEST_F(ReaderPorts, SerialPortOpensWithTheReaderDefaultsAndCloses) {
    StartSerial(ReaderOfType(84));
    // 0 and 257 lie just outside the accepted port numbers 1 to 256.
    EXPECT_EQ(module.OpenSerialPort(0), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(module.OpenSerialPort(257), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(module.GetLastError(), ZVDM_ERR_PARAMETER);
    EXPECT_FALSE(module.IsConnected());
    ASSERT_EQ(module.OpenSerialPort(7), 0);
    // The second open is refused and the first connection stays as it was, which the checks below
    // confirm.
    EXPECT_EQ(module.OpenSerialPort(7), ZVDM_ERR_ALREADY_CONNECTED);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_SERIAL);
    EXPECT_TRUE(module.IsConnected());
    EXPECT_EQ(Setting(module, "Baud"), "38400");
    EXPECT_EQ(Setting(module, "Frame"), "8E1");
    EXPECT_EQ(Setting(module, "Timeout"), "3000");
    int number = 0;
    // Settings can be read as text, as Setting() does, or straight into an integer as here.
    EXPECT_EQ(module.ReadPortSetting("PortNr", number), 0);
    EXPECT_EQ(number, 7);

    EXPECT_EQ(module.WritePortSetting("Timeout", 1200), 0);
    EXPECT_EQ(Setting(module, "Timeout"), "1200");
    // The names differ by direction: the line is switched with "SetRTS" and read back as "RTS".
    EXPECT_EQ(module.WritePortSetting("SetRTS", "ON"), 0);
    EXPECT_EQ(Setting(module, "RTS"), "ON");
    EXPECT_EQ(module.WritePortSetting("PortPrefix", "COM"), 0);
    EXPECT_LT(module.WritePortSetting("NoSuchSetting", "1"), 0);

    // The reader answers over the line.
    EXPECT_NE(module.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    EXPECT_EQ(module.GetReaderType(), 84u);

    EXPECT_EQ(module.ClosePort(), 0);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_FALSE(module.IsConnected());
    EXPECT_EQ(module.GetPortHandle(), 0);
    // The serial library is asked directly. A handle of 0 shows that the port was closed there too
    // and not merely forgotten by the module.
    EXPECT_EQ(Serial<decltype(&ZVCOM_GetPortHnd)>(FN_ZVCOM_GetPortHnd)("7"), 0);
    EXPECT_EQ(module.ClosePort(), ZVDM_ERR_NOT_CONNECTED);
    // After the close there is no port to ask, so the helper returns the error as text.
    EXPECT_EQ(Setting(module, "Baud"), "error -138");
}

TEST_F(ReaderPorts, SerialPortHeldByTheLibraryIsReusedWithTheDefaults) {
    StartSerial(ReaderOfType(84));
    // The port is opened past the module, through the serial library itself, so the module finds
    // it already open.
    const int handle = Serial<decltype(&ZVCOM_OpenPort)>(FN_ZVCOM_OpenPort)("7");
    ASSERT_GT(handle, 0);
    auto setPara = Serial<decltype(&ZVCOM_SetPortPara)>(FN_ZVCOM_SetPortPara);
    // Both values differ from the module's defaults. If 38400 and 8E1 are read afterwards,
    // OpenSerialPort() must have set them.
    ASSERT_EQ(setPara(handle, "Baud", "9600"), 0);
    ASSERT_EQ(setPara(handle, "Frame", "8N1"), 0);
    ASSERT_EQ(module.OpenSerialPort(7), 0);
    // The same handle shows that the open port was taken over and not opened a second time.
    EXPECT_EQ(module.GetPortHandle(), handle);
    EXPECT_EQ(Setting(module, "Baud"), "38400");
    EXPECT_EQ(Setting(module, "Frame"), "8E1");
}

TEST_F(ReaderPorts, PortSharedWithAnotherLibraryReaderStaysOpen) {
    StartSerial(ReaderOfType(84));
    ASSERT_EQ(module.OpenSerialPort(7), 0);
    const int port = module.GetPortHandle();
    // This attaches a second protocol-library reader to the module's port, which makes the port
    // shared.
    const int other = ZVRLX_NewReader(port);
    ASSERT_GT(other, 0);
    EXPECT_EQ(module.ClosePort(), 0);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    // ClosePort() succeeds and the module lets go of the port, but the serial library still lists
    // it under the same handle because the other reader needs it.
    EXPECT_EQ(Serial<decltype(&ZVCOM_GetPortHnd)>(FN_ZVCOM_GetPortHnd)("7"), port);
    // The other reader still talks over it.
    EXPECT_EQ(ZVRLX_0x52_GetBaud(other, 255), 0);
    // The module no longer owns the port, so the test has to clean up itself: first the reader
    // that uses the port, then the port.
    ZVRLX_DeleteReader(other);
    Serial<decltype(&ZVCOM_ClosePort)>(FN_ZVCOM_ClosePort)(port);
}

TEST_F(ReaderPorts, TcpConnectionOpensOnceAndCloses) {
    StartTcp(ReaderOfType(44));
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_TCP);
    EXPECT_TRUE(module.IsConnected());
    // A TCP handle carries a marker bit, which is how the module tells the kinds of port apart
    // from the number alone.
    EXPECT_EQ(module.GetPortHandle() & ZVDM_PORT_TCP_BIT, ZVDM_PORT_TCP_BIT);
    EXPECT_EQ(Setting(module, "HostAdr"), "127.0.0.1");
    EXPECT_EQ(Setting(module, "PortNr"), std::to_string(service->TcpPort()));
    EXPECT_EQ(module.WritePortSetting("Timeout", 1500), 0);
    EXPECT_EQ(Setting(module, "Timeout"), "1500");
    EXPECT_EQ(module.OpenTcpConnection("127.0.0.1", service->TcpPort()), ZVDM_ERR_ALREADY_CONNECTED);

    // A second reader object may not take over the same connection.
    ZVDM_RLXReaderModule second;
    // The refusal comes from the connection the first module holds. Once that is closed, the same
    // call by the same object succeeds at the end of the test.
    EXPECT_EQ(second.OpenTcpConnection("127.0.0.1", service->TcpPort()), ZVDM_ERR_PORT_IN_USE);
    EXPECT_EQ(second.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_EQ(second.OpenTcpConnection(nullptr, 10001), ZVDM_ERR_NULL_POINTER);
    // 0 and 65536 are the nearest values outside the valid TCP ports 1 to 65535.
    EXPECT_EQ(second.OpenTcpConnection("127.0.0.1", 0), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(second.OpenTcpConnection("127.0.0.1", 65536), ZVDM_ERR_PARAMETER);

    // The attempts of the second object must not have disturbed the first connection, so a full
    // query is run over it.
    EXPECT_NE(module.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    EXPECT_EQ(module.ClosePort(), 0);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_EQ(second.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
    second.ClosePort();
}

TEST_F(ReaderPorts, TcpConnectionThatCannotBeMadeLeavesTheModuleClosed) {
    const int port = ClosedPort();
    // Nothing listens on this port, so the attempt fails with a refusal and needs no timeout. That
    // is why it can run before time is scaled.
    EXPECT_LT(module.OpenTcpConnection("127.0.0.1", port), -1200);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_FALSE(module.IsConnected());
    // A peer that does not answer ends with the connect timeout (30 ms here).
    zvtest::ScopedTimeScale scale(0.01);
    SilentPeer silent;
    EXPECT_EQ(module.OpenTcpConnection("127.0.0.1", silent.port()), -1205);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_FALSE(module.IsConnected());
}

TEST_F(ReaderPorts, UsbDeviceOpensByIdOrAsTheFirstFound) {
    setenv("ZVUSB_DEVICE_DIR", devices.path().c_str(), 1);
    // Id 0 asks for the first device found, and an empty folder gives an error of its own. A
    // definite id that is not there gives one from the range below -1100 instead.
    EXPECT_EQ(module.OpenUsbDevice(0), ZVDM_ERR_NO_READER_FOUND);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_LT(module.OpenUsbDevice(0x1234), -1100);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);

    StartUsb(ReaderOfType(100), 0x0000A1B2);
    ASSERT_EQ(module.OpenUsbDevice(0), 0);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_USB);
    // The id is reported as eight hexadecimal digits in capitals with leading zeros, so 0xA1B2
    // reads "0000A1B2".
    EXPECT_EQ(Setting(module, "Device-ID"), "0000A1B2");
    EXPECT_EQ(module.WritePortSetting("Timeout", "2500"), 0);
    EXPECT_EQ(Setting(module, "Timeout"), "2500");
    EXPECT_EQ(Setting(module, "ExclusiveAccess"), "1");
    EXPECT_NE(module.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    EXPECT_EQ(module.GetReaderType(), 100u);
    EXPECT_EQ(module.ClosePort(), 0);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);

    // The device takes the next host as soon as the last one has closed it.
    ASSERT_EQ(module.OpenUsbDevice(0x0000A1B2), 0);
    EXPECT_EQ(Setting(module, "Device-ID"), "0000A1B2");
    EXPECT_EQ(module.ClosePort(), 0);
}

TEST_F(ReaderPorts, UsbReaderIsWaitedForAfterAReset) {
    // The reset's wait for the device (1.5 s, then up to 20 looks 0.5 s apart) runs ten times
    // faster and still leaves the reader a second of real time after its short boot; answers
    // get a second of real time.
    zvtest::ScopedTimeScale scale(0.1);
    auto options = ReaderOfType(100);
    // The whole wait of 1.5 s + 20 * 0.5 s = 11.5 s shrinks to 1.15 s at this scale, which limits
    // how long the boot may be made.
    options.bootMs = 500;
    StartUsb(options, 0x00000777);
    ASSERT_EQ(module.OpenUsbDevice(0x777), 0);
    // The timeout counts in scaled time as well. The default would leave the reader too little
    // real time to answer on a busy machine.
    ASSERT_EQ(module.WritePortSetting("Timeout", zvtest::AnswerTimeoutMs()), 0);
    ASSERT_GE(module.SetUInt8("03 10 03 10 01 00 00", 0), 0);
    EXPECT_EQ(module.SendCommand(0x64), 0);
    // The device came back under its id; the same handle reaches it.
    EXPECT_EQ(AskMode(0x00), 0);
    EXPECT_EQ(module.GetLastStatus(), 0);
}

TEST_F(ReaderPorts, FailedHandOverToTheProtocolLibraryClosesWhatWasOpened) {
    // The protocol library no longer knows the module's reader: it cannot take the port.
    StartTcp(ReaderOfType(84));
    ASSERT_EQ(module.ClosePort(), 0);
    // The reader is deleted behind the module's back, and the module keeps a handle that the
    // protocol library no longer knows. Closing the port first means only the next open runs into
    // it.
    ASSERT_EQ(ZVRLX_DeleteReader(module.GetReaderHandle()), 0);
    // The TCP connection itself succeeds; the step after it fails. The protocol library's error is
    // passed on unchanged.
    EXPECT_EQ(module.OpenTcpConnection("127.0.0.1", service->TcpPort()), ZVRLX_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(module.GetLastError(), ZVRLX_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    // The connection was given up again, so another reader object may make it.
    ZVDM_RLXReaderModule other;
    // Had the failed open kept its connection, this call would end with ZVDM_ERR_PORT_IN_USE.
    EXPECT_EQ(other.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
    other.ClosePort();

    StartUsb(ReaderOfType(100), 0x00000123);
    // The same failure on the USB path, which has to give back its device in the same way.
    EXPECT_EQ(module.OpenUsbDevice(0x123), ZVRLX_ERR_UNKNOWN_HANDLE);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_FALSE(module.IsConnected());
}

TEST_F(ReaderPorts, FailedRescanAfterClosingStillLeavesTheModuleClosed) {
    StartUsb(ReaderOfType(100), 0x00000456);
    ASSERT_EQ(module.OpenUsbDevice(0x456), 0);
    // The device folder cannot be read any more when the port closes.
    const std::string notAFolder = devices.path() + "/plain-file";
    FILE* f = std::fopen(notAFolder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    setenv("ZVUSB_DEVICE_DIR", notAFolder.c_str(), 1);
    // The error reports the failed scan only. The port is given up all the same, so a caller
    // should judge by the module's state and not take the error to mean that the port is still
    // open.
    EXPECT_LT(module.ClosePort(), -1100);
    EXPECT_EQ(module.GetPortType(), ZVDM_PORT_NONE);
    EXPECT_FALSE(module.IsConnected());
    EXPECT_EQ(module.GetPortHandle(), 0);
}

TEST_F(ReaderPorts, PortHandleTellsThePortType) {
    struct Case {
        int handle;
        int type;
    };
    // The high bits of a handle give the type: 0x20000000 for TCP, 0x10000000 for USB and
    // 0x40000000 for a peripheral. A positive number without them is a serial port; zero and
    // negative numbers mean no port.
    for (const Case& c : {Case{0x20000005, ZVDM_PORT_TCP}, Case{0x10000003, ZVDM_PORT_USB},
                          Case{0x40000001, ZVDM_PORT_PERIPHERAL}, Case{5, ZVDM_PORT_SERIAL},
                          Case{-3, ZVDM_PORT_NONE}, Case{0, ZVDM_PORT_NONE}}) {
        // Even -3 is accepted with result 0 and counts as no port. The handles are made up, so the
        // type is taken from the number and no port has to exist.
        EXPECT_EQ(module.SetPortHandle(c.handle), 0) << c.handle;
        EXPECT_EQ(module.GetPortType(), c.type) << c.handle;
    }
    EXPECT_EQ(module.SetPortHandle(0x40000001), 0);
    // On a peripheral port writing and reading a setting fail with different codes, so the two
    // cannot be checked with one constant.
    EXPECT_EQ(module.WritePortSetting("Timeout", 100), ZVDM_ERR_UNSUPPORTED);
    int timeout = 0;
    EXPECT_EQ(module.ReadPortSetting("Timeout", timeout), ZVDM_ERR_UNSUPPORTED_DRIVER);
    // The made-up handle is taken back, so that nothing later treats it as a real port.
    module.SetPortHandle(0);
}

// ---- baud-rate search ---------------------------------------------------------------------

namespace {

// The strings are copies, because the pointers handed to the callback need not stay valid after it
// returns.
struct Probe {
    std::string baud;
    std::string charFrame;
    int protocolFrame;
};

void RecordProbe(void* user, int, int, const char* baud, const char* charFrame, int protocolFrame) {
    // The user pointer has to be a vector of Probe; the cast cannot check that. Port and bus
    // address are not recorded.
    static_cast<std::vector<Probe>*>(user)->push_back(Probe{baud, charFrame, protocolFrame});
}

// The mode is handed to DetectBaudRate() as it stands. In the tests below, 1 tries the standard
// frame only, 2 starts in the advanced frame and 3 tries both at each baud rate.
struct SearchCase {
    uint32_t baud;
    int mode;
};

// Most probes of a search go to a line on which nobody listens: their 300-ms timeouts run at
// a hundredth of real time. Two kinds of probe need the reader to act, so the progress
// callback, called before each probe, gives them a second of real time (the search puts the
// port's timeout back at its end either way):
// - the probe at the reader's own baud rate and character frame, which it must answer;
// - a probe at the baud rate tried just before the reader's: the reader judges bytes by the
//   line it finds when it reads them, so it must read them, and drop them, before the search
//   moves the line to its own baud rate, or it would answer them there.
class BaudSearch : public ReaderPorts, public ::testing::WithParamInterface<SearchCase> {
  protected:
    // The short form for tests that need only a baud rate and character frame. Tests that also set
    // a key fill in the options and call Open() themselves.
    void OpenOn(uint32_t baud, const char* charFrame, uint16_t type = 84) {
        auto options = ReaderOfType(type);
        options.baud = baud;
        options.charFrame = charFrame;
        Open(options);
    }
    void Open(const zv::sim::ReaderOptions& options) {
        StartSerial(options);
        // The module opens with its own defaults, 38400 and 8E1, whatever the reader uses, so the
        // two generally do not understand each other until the search has run.
        ASSERT_EQ(module.OpenSerialPort(7), 0);
        // BeforeProbe() compares each probe with these two strings, so they have to be set before
        // a search starts.
        readerBaud = std::to_string(options.baud);
        readerFrame = options.charFrame;
        // Commands after the search are answered inside the restored timeout.
        ASSERT_EQ(module.WritePortSetting("Timeout", zvtest::AnswerTimeoutMs()), 0);
    }
    int Search(int searchMode, std::vector<Probe>* probes = nullptr,
               const std::atomic<uint8_t>* stop = nullptr) {
        // Stored on each call, so a search without a list does not write into the one given to an
        // earlier search.
        probes_ = probes;
        return module.DetectBaudRate(stop, 300, searchMode, &BaudSearch::BeforeProbe, this);
    }
    static void BeforeProbe(void* user, int port, int busAddress, const char* baud, const char* charFrame,
                            int protocolFrame) {
        // The pointer is the fixture itself, as Search() passes it. A search that hands over
        // something else as user data needs a callback of its own.
        auto* self = static_cast<BaudSearch*>(user);
        if (self->probes_) RecordProbe(self->probes_, port, busAddress, baud, charFrame, protocolFrame);
        const bool answered = self->readerBaud == baud && self->readerFrame == charFrame;
        // For a reader at 38400 this is the probe at 57600. For one at 921600 it is the probe at
        // 4800, the last of a pass, because the order wraps round.
        const bool beforeTheReader = NextBaudRate(baud) == self->readerBaud;
        // The timeout is set before every probe, since the value of the previous one would
        // otherwise remain. At this scale 300 ms last 3 ms of real time.
        self->module.WritePortSetting("Timeout",
                                      answered || beforeTheReader ? zvtest::AnswerTimeoutMs() : 300);
    }
    // The baud rate the search tries after `baud` (after the last, the first of the next pass).
    static std::string NextBaudRate(const std::string& baud) {
        // This has to be the order in which the search itself goes through the rates. If the two
        // differ, the longer timeout goes to the wrong probe.
        static const char* const kOrder[] = {"921600", "460800", "230400", "115200", "57600",
                                             "38400",  "19200",  "9600",   "4800"};
        constexpr size_t kCount = sizeof kOrder / sizeof kOrder[0];
        // The remainder closes the circle: 4800 has index 8, and (8 + 1) % 9 = 0 leads back to
        // 921600.
        for (size_t i = 0; i < kCount; ++i)
            if (baud == kOrder[i]) return kOrder[(i + 1) % kCount];
        return {};
    }

    // As a member the scale covers the whole test, including the opening of the port and the
    // commands sent after the search.
    zvtest::ScopedTimeScale scale_{0.01};
    std::string readerBaud;
    std::string readerFrame;
    std::vector<Probe>* probes_ = nullptr;
};

}  // namespace

TEST_P(BaudSearch, FindsTheReaderAtItsBaudRate) {
    const SearchCase c = GetParam();
    OpenOn(c.baud, "8E1");
    std::vector<Probe> probes;
    EXPECT_EQ(Search(c.mode, &probes), 0);
    EXPECT_EQ(Setting(module, "Baud"), std::to_string(c.baud));
    EXPECT_EQ(Setting(module, "Frame"), "8E1");
    EXPECT_EQ(Setting(module, "Timeout"), std::to_string(zvtest::AnswerTimeoutMs()));  // put back
    ASSERT_FALSE(probes.empty());
    // The search stops at the first probe that is answered, so the last one recorded is the hit.
    EXPECT_EQ(probes.back().baud, std::to_string(c.baud));
    // The search begins at the highest rate, although the port stands at 38400 when it starts.
    EXPECT_EQ(probes.front().baud, "921600");
    // Mode 2 probes in the advanced frame, the others start in the standard frame.
    EXPECT_EQ(probes.front().protocolFrame, c.mode == 2 ? ZVDM_FRAME_ADVANCED : ZVDM_FRAME_STANDARD);
    // The module keeps the protocol frame of the successful probe, which the command below then
    // uses.
    EXPECT_EQ(module.GetProtocolFrame(), probes.back().protocolFrame);
    // The reader answers once found.
    EXPECT_EQ(module.SendCommand(0x52), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachBaudRateAndMode, BaudSearch, ::testing::ValuesIn([] {
        std::vector<SearchCase> cases;
        // Nine baud rates with four modes each give 36 cases.
        for (uint32_t baud : {921600u, 460800u, 230400u, 115200u, 57600u, 38400u, 19200u, 9600u, 4800u})
            for (int mode : {0, 1, 2, 3}) cases.push_back({baud, mode});
        return cases;
    }()),
    [](const ::testing::TestParamInfo<SearchCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here and needs a different name
        // for each case, such as "38400_mode2".
        return std::to_string(info.param.baud) + "_mode" + std::to_string(info.param.mode);
    });

TEST_F(BaudSearch, BothFramesAreTriedAtEachBaudRateForAnAdvancedOnlyReader) {
    // Type 44 answers only in the advanced frame, so the probe in the standard frame at the right
    // baud rate must not end the search.
    OpenOn(38400, "8E1", 44);
    ASSERT_EQ(module.SetProtocolFrame(ZVDM_FRAME_STANDARD), 0);
    std::vector<Probe> probes;
    EXPECT_EQ(Search(3, &probes), 0);
    std::vector<std::pair<std::string, int>> seen;
    // The character frame is left out of the pairs. A probe in another one would still show up, as
    // an additional entry.
    for (const Probe& p : probes) seen.emplace_back(p.baud, p.protocolFrame);
    std::vector<std::pair<std::string, int>> expected;
    // Five rates above 38400 with two probes each, then two at 38400, make 12 probes within one
    // pass.
    for (const char* baud : {"921600", "460800", "230400", "115200", "57600"}) {
        expected.emplace_back(baud, 1);
        expected.emplace_back(baud, 2);
    }
    expected.emplace_back("38400", 1);
    expected.emplace_back("38400", 2);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(module.GetProtocolFrame(), ZVDM_FRAME_ADVANCED);
    // Standard-only search never finds it.
    EXPECT_EQ(module.DetectBaudRate(nullptr, 300, 1, nullptr, nullptr), ZVDM_ERR_NO_READER_FOUND);
}

TEST_F(BaudSearch, OddParityReaderIsFoundInItsCharacterFrame) {
    // The port opens with 8E1, so matching the baud rate is not enough: the search has to change
    // the parity too and leave it that way.
    OpenOn(19200, "8O1");
    EXPECT_EQ(Search(3), 0);
    EXPECT_EQ(Setting(module, "Frame"), "8O1");
    EXPECT_EQ(Setting(module, "Baud"), "19200");
}

TEST_F(BaudSearch, ReaderThatWantsAuthenticationCountsAsFound) {
    auto options = ReaderOfType(84);
    options.baud = 115200;
    options.authKey.assign(16, 1);
    options.authKeyType = 0;
    Open(options);
    // Status 0x19 is still an answer from a reader, so the search ends there. The status becomes
    // its result, and the baud rate it found stays set.
    EXPECT_EQ(Search(3), 0x19);
    EXPECT_EQ(Setting(module, "Baud"), "115200");
}

TEST_F(BaudSearch, StopFlagEndsTheSearchAndPutsTheSettingsBack) {
    OpenOn(4800, "8E1");
    // 19200 is neither the module's default nor the reader's rate. Reading it afterwards shows
    // that the earlier setting was put back, and not a default or a rate left over from the
    // search.
    ASSERT_EQ(module.WritePortSetting("Baud", 19200), 0);
    std::atomic<uint8_t> stop{1};
    std::vector<Probe> probes;
    // A flag that is already set ends the search before the first probe: the callback is not
    // called and nothing is sent. The result is the same as for a search that found nothing.
    EXPECT_EQ(module.DetectBaudRate(&stop, 300, 3, RecordProbe, &probes), ZVDM_ERR_NO_READER_FOUND);
    EXPECT_TRUE(probes.empty());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Setting(module, "Baud"), "19200");
    EXPECT_EQ(Setting(module, "Frame"), "8E1");
    EXPECT_EQ(Setting(module, "Timeout"), std::to_string(zvtest::AnswerTimeoutMs()));

    // Stopped during the search: no further probe after the flag.
    struct Stopper {
        // The callback has no captures, so it converts to a plain function pointer. Both the flag
        // and the counter therefore reach it through the user pointer.
        std::atomic<uint8_t>* flag;
        int probes = 0;
    } stopper{&stop};
    stop = 0;
    auto count = [](void* user, int, int, const char*, const char*, int) {
        auto* s = static_cast<Stopper*>(user);
        // The flag is raised inside the third call, and the count must stay at 3 afterwards. The
        // flag is thus looked at between probes and not just at the start.
        if (++s->probes == 3) s->flag->store(1);
    };
    EXPECT_EQ(module.DetectBaudRate(&stop, 300, 0, count, &stopper), ZVDM_ERR_NO_READER_FOUND);
    EXPECT_EQ(stopper.probes, 3);
    EXPECT_EQ(Setting(module, "Baud"), "19200");
}

TEST_F(BaudSearch, RefusesPortsAndTimeoutsItCannotSearch) {
    StartTcp(ReaderOfType(84));
    // Three refusals follow, each with its own code: a port that is not serial, no port at all,
    // and a serial port with a timeout out of range.
    EXPECT_EQ(module.DetectBaudRate(nullptr, 300, 3, nullptr, nullptr), ZVDM_ERR_UNSUPPORTED_DRIVER);
    EXPECT_EQ(module.GetLastError(), 0);  // the checks leave the last result alone
    EXPECT_EQ(module.ClosePort(), 0);
    EXPECT_EQ(module.DetectBaudRate(nullptr, 300, 3, nullptr, nullptr), ZVDM_ERR_NO_PORT_HANDLE);
    OpenOn(38400, "8E1");
    // The port itself could be searched this time, so only the timeout of 100000 ms can be the
    // reason.
    EXPECT_EQ(module.DetectBaudRate(nullptr, 100000, 3, nullptr, nullptr), ZVDM_ERR_PARAMETER);
    // A refused call must not have touched the port's own timeout, and the empty log below shows
    // that it sent no probe.
    EXPECT_EQ(Setting(module, "Timeout"), std::to_string(zvtest::AnswerTimeoutMs()));
    EXPECT_TRUE(Sent().empty());
}

// USB library against fake devices in a private device folder.
#include "platform/zvusb.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_usb_device.h"
#include "hostlib_test_util.h"
#include "hostlibs/wire/wire.h"
#include "tests/common/hung_peer.h"
#include "tests/common/real_time.h"

namespace {

using zv::hosttest::FakeUsbDevice;
using zv::wire::FrameKind;

// Every test gets a fixture of its own, and with it a fresh folder that the environment variable
// names as the place where the library looks for devices. Fakes created in a test body are
// therefore the devices its scans and opens find. Handles and the scan list live in the library,
// not in the fixture, so they are cleared after each test and none is carried into the next.
class UsbLibrary : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ZVUSB_DEVICE_DIR", dir_.Path().c_str(), 1); }
    void TearDown() override {
        // The first handle is asked for again after each close, since the one just closed can't
        // serve to step on from. The loop ends only because a close takes its handle off the list.
        for (int h = ZVUSB_GetDeviceList(0); h > 0; h = ZVUSB_GetDeviceList(0)) ZVUSB_CloseDevice(h);
        ZVUSB_ClearScanList();
    }
    std::string Para(int h, const char* name) {
        // A failed call is reported under the parameter's name and the test goes on; the zeroed
        // buffer keeps the returned text terminated.
        char value[64] = {};
        EXPECT_EQ(0, ZVUSB_GetDevicePara(h, name, value, sizeof value)) << name;
        return value;
    }
    // Destroyed after TearDown, while the fakes local to a test body are gone before it: handles
    // left open are closed with the folder still there but their devices no longer.
    zv::hosttest::TempDir dir_;
};

TEST_F(UsbLibrary, ScanListsDevicesByHexId) {
    EXPECT_EQ(0, ZVUSB_Scan(ZVUSB_SCAN_ALL, 0));
    FakeUsbDevice a(dir_.Path(), 0x0000A1B2);
    // Created second but with the lower id: it is expected at index 0 below, so the list does not
    // follow the order of creation.
    FakeUsbDevice b(dir_.Path(), 0x00000007);
    // Files that are no device sockets are not listed.
    std::ofstream(dir_.File("00000009.usbdev")) << "x";
    std::ofstream(dir_.File("notes.txt")) << "x";
    ASSERT_EQ(2, ZVUSB_Scan(ZVUSB_SCAN_ALL, 0));
    ASSERT_EQ(2, ZVUSB_GetScanListSize());
    char id[16];
    ASSERT_EQ(0, ZVUSB_GetScanListPara(0, "Device-ID", id, sizeof id));
    EXPECT_STREQ("00000007", id);
    ASSERT_EQ(0, ZVUSB_GetScanListPara(1, "device-id", id, sizeof id));
    EXPECT_STREQ("0000A1B2", id);
    EXPECT_EQ(0xA1B2ul, std::strtoul(id, nullptr, 16));
    EXPECT_EQ(ZVUSB_ERR_SCAN_INDEX, ZVUSB_GetScanListPara(2, "Device-ID", id, sizeof id));
    // The id is eight digits and needs a ninth byte for the terminator, so a size of 8 is one
    // short.
    EXPECT_EQ(ZVUSB_ERR_BUFFER_TOO_SMALL, ZVUSB_GetScanListPara(0, "Device-ID", id, 8));
    EXPECT_EQ(0, ZVUSB_ClearScanList());
    EXPECT_EQ(0, ZVUSB_GetScanListSize());

    int h = ZVUSB_ScanAndOpen(ZVUSB_SCAN_ALL, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ("00000007", Para(h, "Device-ID"));
    // The device that vanishes is the one just opened, which leaves only 0000A1B2 for the next
    // scan to count.
    b.Vanish();
    EXPECT_EQ(1, ZVUSB_Scan(ZVUSB_SCAN_NEW, 0));
}

TEST_F(UsbLibrary, OpenHandleParametersAndClose) {
    EXPECT_EQ(ZVUSB_ERR_NOT_FOUND, ZVUSB_OpenDevice(0x1234));
    FakeUsbDevice dev(dir_.Path(), 0x1234, "Reader basic");
    // A device that is there but not open has no handle: the look-up gives 0, not an error.
    EXPECT_EQ(0, ZVUSB_GetDeviceHnd(0x1234));
    int h = ZVUSB_OpenDevice(0x1234);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ZV_PORT_HANDLE_USB_BIT, h & ZV_PORT_HANDLE_KIND_MASK);
    EXPECT_EQ(h, ZVUSB_GetDeviceHnd(0x1234));
    EXPECT_EQ(ZVUSB_ERR_ALREADY_OPEN, ZVUSB_OpenDevice(0x1234));
    EXPECT_EQ("00001234", Para(h, "DEVICE-ID"));
    EXPECT_EQ("Reader basic", Para(h, "PCSC-Name"));
    EXPECT_EQ("3000", Para(h, "Timeout"));
    EXPECT_EQ(0, ZVUSB_SetDevicePara(h, "timeout", "3000"));
    EXPECT_EQ(ZVUSB_ERR_PARAMETER_VALUE, ZVUSB_SetDevicePara(h, "Timeout", "abc"));
    EXPECT_EQ(ZVUSB_ERR_READ_ONLY, ZVUSB_SetDevicePara(h, "Device-ID", "1"));
    // Handle 0 addresses the setting without a device. What is set through 0 is read back through
    // h, so it is not kept per handle.
    EXPECT_EQ("1", Para(0, "ExclusiveAccess"));
    EXPECT_EQ(0, ZVUSB_SetDevicePara(0, "ExclusiveAccess", "0"));
    EXPECT_EQ("0", Para(h, "exclusiveaccess"));
    // Put back to the value found above, as the setting belongs to no handle and closing the
    // device would not undo it.
    EXPECT_EQ(0, ZVUSB_SetDevicePara(0, "ExclusiveAccess", "1"));
    char colour[16];
    EXPECT_EQ(ZVUSB_ERR_UNKNOWN_PARAMETER, ZVUSB_GetDevicePara(h, "Colour", colour, sizeof colour));
    EXPECT_EQ(ZVUSB_ERR_NULL_POINTER, ZVUSB_GetDevicePara(h, "Timeout", nullptr, 0));
    EXPECT_EQ(0, ZVUSB_CloseDevice(h));
    EXPECT_EQ(0, ZVUSB_GetDeviceHnd(0x1234));
    EXPECT_EQ(ZVUSB_ERR_UNKNOWN_HANDLE, ZVUSB_CloseDevice(h));
    EXPECT_EQ(ZVUSB_ERR_UNKNOWN_HANDLE, ZVUSB_IsDevicePresent(h));
}

TEST_F(UsbLibrary, TransceiveOnBothChannels) {
    FakeUsbDevice dev(dir_.Path(), 0x42);
    int h = ZVUSB_OpenDevice(0x42);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> body(300, 0x5A);
    auto request = zv::wire::BuildFrame(FrameKind::Advanced, 0, 0xB0, body);
    uint8_t answer[512];
    int n = ZVUSB_Transceive(h, nullptr, 0, request.data(), int(request.size()), answer, sizeof answer);
    // The one byte more is the status: 300 bytes of body go out, and 301 come back behind the
    // frame's header.
    ASSERT_EQ(int(request.size()) + 1, n);  // the fake answers the body back behind a status
    zv::wire::Frame frame;
    ASSERT_EQ(n, zv::wire::ParseFrame(answer, size_t(n), &frame));
    EXPECT_EQ(0xB0, frame.command);
    EXPECT_EQ(300u, frame.DataLength());
    uint8_t small[64];
    // The same answer of more than 300 bytes can't fit in 64, and the call gives an error instead
    // of a shortened frame.
    EXPECT_EQ(ZVUSB_ERR_BUFFER_TOO_SMALL,
              ZVUSB_Transceive(h, "", 0, request.data(), int(request.size()), small, sizeof small));

    uint8_t cr[] = {'\r'};
    // This channel carries plain bytes: a lone carriage return is no frame, and it comes back
    // without a status, so the length stays 1.
    n = ZVUSB_Transceive(h, "Ulvo-RCI2", 0, cr, 1, answer, sizeof answer);
    EXPECT_EQ(1, n);
    EXPECT_EQ('\r', answer[0]);
    // Sent with no request before it, so a plain receive has to pick it up; the channel's name is
    // matched there in another case.
    dev.SendRaw("> ");
    EXPECT_EQ(2, ZVUSB_Receive(h, "ULVO-RCI2", answer, sizeof answer));
    EXPECT_EQ(ZVUSB_ERR_UNKNOWN_CHANNEL, ZVUSB_Transmit(h, "other", cr, 1));
    // Nothing more is on its way on this channel, so the receive below has to run into the
    // time-out; the short value keeps that wait brief.
    ASSERT_EQ(0, ZVUSB_SetDevicePara(h, "Timeout", "50"));
    EXPECT_EQ(ZVUSB_ERR_TIMEOUT, ZVUSB_Receive(h, "Ulvo-RCI2", answer, sizeof answer));
}

TEST_F(UsbLibrary, AbsentDuringResetAndPresentAgainUnderTheSameHandle) {
    auto dev = std::make_unique<FakeUsbDevice>(dir_.Path(), 0xA1B2);
    int h = ZVUSB_OpenDevice(0xA1B2);
    ASSERT_GT(h, 0);
    EXPECT_EQ(1, ZVUSB_IsDevicePresent(h));
    dev->Vanish();
    EXPECT_EQ(0, ZVUSB_IsDevicePresent(h));
    auto ping = zv::wire::BuildFrame(FrameKind::Standard, 0, 0x52, {});
    uint8_t answer[64];
    EXPECT_EQ(ZVUSB_ERR_DEVICE_GONE,
              ZVUSB_Transceive(h, nullptr, 0, ping.data(), int(ping.size()), answer, 64));
    // The presence check and the failed request leave the handle open: it serves again below once
    // the device is back, with no new open.
    EXPECT_EQ(ZVUSB_ERR_DEVICE_GONE, ZVUSB_GetLastError());
    EXPECT_EQ(0, ZVUSB_Scan(ZVUSB_SCAN_NEW, 0));
    EXPECT_EQ(ZVUSB_ERR_NOT_FOUND, ZVUSB_OpenDevice(0x9999));
    dev->Appear();
    EXPECT_EQ(1, ZVUSB_IsDevicePresent(h));
    EXPECT_EQ(int(ping.size()) + 1,
              ZVUSB_Transceive(h, nullptr, 0, ping.data(), int(ping.size()), answer, 64));

    // After a close the device is opened again by its id.
    EXPECT_EQ(0, ZVUSB_CloseDevice(h));
    dev->Vanish();
    EXPECT_EQ(ZVUSB_ERR_NOT_FOUND, ZVUSB_OpenDevice(0xA1B2));
    dev->Appear();
    // Left open on purpose of the test's end: TearDown closes it.
    int h2 = ZVUSB_OpenDevice(0xA1B2);
    EXPECT_GT(h2, 0);
}

// A request is sent without a look at the connection first: one to a device that restarted
// meanwhile (its old connection gone, its socket back) reaches it on a new connection, once.
TEST_F(UsbLibrary, ARequestAfterARestartReachesTheDeviceThatCameBack) {
    auto dev = std::make_unique<FakeUsbDevice>(dir_.Path(), 0xA1B2);
    int h = ZVUSB_OpenDevice(0xA1B2);
    ASSERT_GT(h, 0);
    auto ping = zv::wire::BuildFrame(FrameKind::Standard, 0, 0x52, {});
    uint8_t answer[64];
    ASSERT_EQ(int(ping.size()) + 1,
              ZVUSB_Transceive(h, nullptr, 0, ping.data(), int(ping.size()), answer, 64));
    dev->Vanish();
    // No library call comes between the two steps, so the handle still holds its old connection
    // when the next request starts, and that request alone has to find this out.
    dev->Appear();
    EXPECT_EQ(int(ping.size()) + 1,
              ZVUSB_Transceive(h, nullptr, 0, ping.data(), int(ping.size()), answer, 64));
    dev->Vanish();
    // A transmit waits for no answer, so the loss of the device has to show in the sending itself.
    EXPECT_EQ(ZVUSB_ERR_DEVICE_GONE, ZVUSB_Transmit(h, nullptr, ping.data(), int(ping.size())));
    EXPECT_EQ(0, ZVUSB_CloseDevice(h));
}

// Runs `call` on a thread of its own; false when it is still held after ten seconds of real
// time, and then `release` lets it go (the test fails, and ends).
bool EndsByItself(const std::function<void()>& call, const std::function<void()>& release) {
    std::atomic<bool> ended{false};
    std::thread thread([&] {
        call();
        ended = true;
    });
    // The outcome is fixed before `release` runs, so a call that ends only because it was let go
    // still counts as held.
    const bool byItself = zvtest::WaitUntil([&] { return ended.load(); }, 10000);
    if (!byItself) release();
    // The join is what lets callers read plain variables written by `call`. It also means
    // `release` must really make the call return, or the test would hang here.
    thread.join();
    return byItself;
}

// Says stop at the first time it is asked, whatever the context pointer.
int StopWaits(void*) {
    return 1;
}

// A device that hangs holds nothing past a bound: an open while its queue of connections is
// full (its process stopped) ends by the open's own time, at once when the caller's wait check
// says stop; a request to a device that took the connection and reads nothing more ends by the
// time-out once its queue is full.
TEST_F(UsbLibrary, AHungDeviceHoldsNothingPastItsBound) {
    // The open's own bound is a second of real time at this clock.
    const zvtest::ScopedTimeScale scale(0.25);
    // The socket has the file name the library derives from the id, so the open finds the device
    // and gets as far as connecting.
    auto hung = zvtest::HungPeer::Unix(dir_.File(zv::wire::usb::SocketFileName(0x5151)));
    ASSERT_TRUE(hung);
    int opened = 0;
    ASSERT_TRUE(EndsByItself([&] { opened = ZVUSB_OpenDevice(0x5151); }, [&] { hung.reset(); }));
    EXPECT_EQ(ZVUSB_ERR_OPEN, opened);
    // The check is the calling thread's.
    ASSERT_TRUE(EndsByItself(
        [&] {
            ZVUSB_SetWaitCancel(StopWaits, nullptr);
            opened = ZVUSB_OpenDevice(0x5151);
            ZVUSB_SetWaitCancel(nullptr, nullptr);
        },
        [&] { hung.reset(); }));
    // A check that was ignored would show here as ZVUSB_ERR_OPEN again, the result of the open
    // that ran out of time.
    EXPECT_EQ(ZVUSB_ERR_CANCELLED, opened);
    hung.reset();

    // A device that announces itself and then reads nothing.
    const std::string path = dir_.File(zv::wire::usb::SocketFileName(0x5152));
    // This socket type keeps packet boundaries, so the channel byte and the info text sent
    // together below arrive as one packet.
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, listen(listener, 1));
    std::atomic<int> taken{-1};
    // The open below runs on the test's own thread, so the device's side must accept and announce
    // itself from another. The thread then ends but leaves its connection open and unread.
    std::thread device([&] {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const std::string info = zv::wire::usb::BuildInfo({{"Device-ID", "00005152"}});
        std::vector<uint8_t> packet{zv::wire::usb::kChannelInfo};
        packet.insert(packet.end(), info.begin(), info.end());
        send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        taken = fd;
    });
    const int h = ZVUSB_OpenDevice(0x5152);
    device.join();
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ZVUSB_SetDevicePara(h, "Timeout", "100"));
    const auto ping = zv::wire::BuildFrame(FrameKind::Standard, 0, 0x52, {});
    int sent = 0;
    int last = 0;
    ASSERT_TRUE(EndsByItself(
        [&] {
            // `sent` grows only after a transmit that succeeded, and `last` keeps the result that
            // ended the loop. If the queue never filled, the cap of 100000 would end it with
            // `last` still positive, and the check below would fail.
            for (; sent < 100000 && (last = ZVUSB_Transmit(h, nullptr, ping.data(), int(ping.size()))) > 0;
                 ++sent) {
            }
        },
        [&] { shutdown(taken, SHUT_RDWR); }));
    EXPECT_EQ(ZVUSB_ERR_TRANSMIT, last) << "after " << sent << " requests";
    EXPECT_EQ(0, ZVUSB_CloseDevice(h));
    close(taken);
    close(listener);
}

TEST_F(UsbLibrary, VersionsAndErrorTexts) {
    char text[128];
    ASSERT_EQ(0, ZVUSB_GetDLLVersion(text, sizeof text));
    EXPECT_STREQ("06.00.03", text);
    ASSERT_EQ(0, ZVUSB_GetDrvVersion(text, sizeof text));
    // All hundred codes of the range must give a text, and the assertion stops at the first that
    // does not.
    for (int code = -1199; code <= -1100; ++code) ASSERT_EQ(0, ZVUSB_GetErrorText(code, text, sizeof text));
    // As an int this is -536870911, far outside the range above; its text must carry the code in
    // hexadecimal.
    ASSERT_EQ(0, ZVUSB_GetErrorText(int(0xE0000001u), text, sizeof text));
    EXPECT_NE(nullptr, std::strstr(text, "0xE0000001"));
    ZVUSB_GetErrorText(ZVUSB_ERR_DEVICE_GONE, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, "no longer present"));
}

}  // namespace

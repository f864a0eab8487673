// Peripheral devices behind a reader: the device map kept in step with the reader's list,
// and the devices' information and diagnostic data read through the piggyback command of
// a simulated reader over TCP.
#include "library/reader/peripheral_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader_module.h"
#include "simulator/simulated_reader.h"
#include "simulator/transport.h"
#include "simulator/wire_adapter.h"

namespace {

using zv::sim::PeripheralDevice;

// A simulated reader on an ephemeral TCP port, and the connected reader that reached it
// and read its information.
class PeripheralTest : public ::testing::Test {
  protected:
    // Builds simulator, transport and connection in that order, since each needs the one before.
    // It returns void because the ASSERT_ macros require that. The devices passed in are the ones
    // Device() can find as soon as it returns.
    void Start(uint16_t type, std::vector<PeripheralDevice> devices) {
        zv::sim::ReaderOptions options;
        options.type = type;
        options.peripherals = std::move(devices);
        std::string error;
        sim = std::shared_ptr<zv::sim::SimulatedReader>(zv::sim::SimulatedReader::Create(options, &error));
        ASSERT_TRUE(sim) << error;
        // Port 0 lets the system pick a free port, so the real number is known only after
        // Transport::Start and has to be read back from the endpoint.
        transport = zv::sim::MakeTcpTransport(sim, "127.0.0.1", 0);
        ASSERT_EQ(0, transport->Start(&error)) << error;
        const std::string endpoint = transport->Endpoint();
        // Takes the digits after the last colon: an endpoint ending in ":40213" gives port 40213,
        // whatever stands before it.
        const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
        ASSERT_EQ(0, module.OpenTcpConnection("127.0.0.1", port));
        ASSERT_NE(nullptr, module.QueryReaderInfo(ZVDM_FRAME_ADVANCED)) << module.GetLastError();
    }

    // The client side closes first, while the simulator can still be reached. Both checks matter
    // when Start stopped early: the port may not be open, and transport is still null if creating
    // the simulator failed.
    void TearDown() override {
        if (module.IsConnected()) module.ClosePort();
        if (transport) transport->Stop();
    }

    // Returns a borrowed pointer, or nullptr when no device is listed at that bus address. The
    // module's map owns the object, and decoding a new list may drop or replace it, so look the
    // device up again after such a query.
    ZvdmRlxPeripheralDevice* Device(uint8_t busAddress) {
        const auto& map = module.PeripheralDevices();
        auto it = map.find(busAddress);
        return it == map.end() ? nullptr : it->second.get();
    }

    // Piggyback requests the reader received: (channel, variant) of each.
    std::vector<std::pair<int, int>> PiggybackRequests() {
        std::vector<std::pair<int, int>> out;
        // Byte 0 of the request is skipped. The size check keeps the reads of bytes 1 and 2 in
        // range, and shorter requests are left out of the result.
        for (const auto& c : sim->CommandLog())
            if (c.command == 0x9F && c.data.size() >= 3) out.emplace_back(c.data[1], c.data[2]);
        return out;
    }

    // Members are destroyed in reverse order, so the module goes first, then the transport, then
    // this reference to the simulator the transport serves.
    std::shared_ptr<zv::sim::SimulatedReader> sim;
    std::unique_ptr<zv::sim::Transport> transport;
    ZVDM_RLXReaderModule module;
};

PeripheralDevice Io(uint8_t address) {
    PeripheralDevice d;
    d.type = zv::sim::kExternalIo;
    d.busAddress = address;
    d.firmware = {2, 5, 1};
    d.hardwareType = 0x21;
    // Three bits are set, 0, 8 and 11, and the diagnostic text is expected to show three error
    // lines.
    d.errorWord = 0x0901;
    // Inputs, outputs and relays, in this order. They differ from the simulated reader's own 2, 2
    // and 1, so a mix-up of the two shows in the texts.
    d.io = {8, 6, 2};
    return d;
}

PeripheralDevice Led(uint8_t address) {
    PeripheralDevice d;
    d.type = zv::sim::kLedController;
    d.busAddress = address;
    d.firmware = {1, 3, 0};
    // Binary 101: LED1 and LED3 on, LED2 off. The lowest bit is LED1.
    d.ledBits = 0x05;
    d.temperature = 31;
    d.rfDetectMv = 1200;
    return d;
}

// Serves both counter kinds. The LED bits are set for the second kind too, so their absence from
// its diagnostic text shows that they were not asked for.
PeripheralDevice Counter(uint8_t type, uint8_t address) {
    PeripheralDevice d;
    d.type = type;
    d.busAddress = address;
    d.ledBits = 0x02;
    return d;
}

TEST_F(PeripheralTest, ExternalIoBoardInformationAndErrors) {
    Start(91, {Io(2), Led(3)});
    ZvdmRlxPeripheralDevice* io = Device(2);
    ASSERT_NE(nullptr, dynamic_cast<ZvdmRlxExternalIO*>(io));
    ASSERT_NE(nullptr, dynamic_cast<ZvdmRlxLedController*>(Device(3)));
    // Drops what Start caused, so that the count of piggyback requests at the end covers only the
    // two reads below.
    sim->ClearCommandLog();

    ASSERT_NE(nullptr, io->ReadInformation()) << io->GetLastError() << " " << io->GetLastStatus();
    // The text passed in must be replaced, not appended to, so it starts with content that may not
    // survive.
    std::string text = "old text";
    EXPECT_EQ(
        "Firmware Version of Peripheral Device:\r\n"
        "\tSoftware Revision:.....02.05.01\r\n"
        "\tHardware Type:.........0x21\r\n"
        "\tDevice Type:...........13 (RM-13)\r\n"
        "\tMax. Rx buffer size:...00128\r\n"
        "\tMax. Tx buffer size:...00128\r\n"
        "\r\n"
        "Hardware Information:\r\n"
        "\t0x0001 - 0x0002 - 0x0003\r\n"
        "\tSupported Port Types:..RS4xx\r\n"
        "\r\n"
        "Input/Output capabilities\r\n"
        "\tNumber of Inputs:......8\r\n"
        "\tNumber of Outputs:.....6\r\n"
        "\tNumber of Relays:......2\r\n",
        io->GetInformationText(text));

    // text still holds the information report here, so the comparison below also shows that the
    // diagnostic text overwrites it.
    ASSERT_NE(nullptr, io->ReadDiagnostic());
    EXPECT_EQ(
        "Internal errors of peripheral device: \r\n"
        "\tEEPROM communication error\r\n"
        "\tI/O-Expander communication error\r\n"
        "\tLCD-Display communication error\r\n",
        io->GetDiagnosticText(text));

    // Three information modes and one diagnostic mode, all on channel 13 with variant 2.
    EXPECT_EQ((std::vector<std::pair<int, int>>(4, {13, 2})), PiggybackRequests());
}

// The information text ends after the port types, as this device has no input/output section.
// Led() sets no error word, which gives "None", and the LED, temperature and RF lines follow from
// the values it does set.
TEST_F(PeripheralTest, LedControllerStates) {
    Start(91, {Led(3)});
    ZvdmRlxPeripheralDevice* led = Device(3);
    ASSERT_NE(nullptr, led);
    ASSERT_NE(nullptr, led->ReadInformation());
    std::string text;
    EXPECT_EQ(
        "Firmware Version of Peripheral Device:\r\n"
        "\tSoftware Revision:.....01.03.00\r\n"
        "\tHardware Type:.........0x01\r\n"
        "\tDevice Type:...........14 (RM-14)\r\n"
        "\tMax. Rx buffer size:...00128\r\n"
        "\tMax. Tx buffer size:...00128\r\n"
        "\r\n"
        "Hardware Information:\r\n"
        "\t0x0001 - 0x0002 - 0x0003\r\n"
        "\tSupported Port Types:..RS4xx\r\n",
        led->GetInformationText(text));
    ASSERT_NE(nullptr, led->ReadDiagnostic());
    EXPECT_EQ(
        "Internal errors of peripheral device: None\r\n"
        "\r\nLED states:"
        "\r\n\tLED1 on"
        "\r\n\tLED2 off"
        "\r\n\tLED3 on"
        "\r\nTemperature:.. 31 degC"
        "\r\nRF-Detect:.... 1200 mV\r\n",
        led->GetDiagnosticText(text));
}

// Both kinds share one class and are told apart by the device type, which decides channel and
// variant: 13 and 2 for the first, 15 and 1 for the second.
TEST_F(PeripheralTest, PeopleCountersOfBothKinds) {
    Start(91, {Counter(zv::sim::kPeopleCounter, 1), Counter(zv::sim::kPeopleCounter2, 4)});
    ZvdmRlxPeripheralDevice* first = Device(1);
    ZvdmRlxPeripheralDevice* second = Device(4);
    ASSERT_NE(nullptr, dynamic_cast<ZvdmRlxPeopleCounter*>(first));
    ASSERT_NE(nullptr, dynamic_cast<ZvdmRlxPeopleCounter*>(second));
    EXPECT_EQ(13, first->GetPiggybackChannel());
    EXPECT_EQ(2, first->GetVariant());
    EXPECT_EQ(15, second->GetPiggybackChannel());
    EXPECT_EQ(1, second->GetVariant());
    EXPECT_EQ(ZVDM_PERIPHERAL_PEOPLE_COUNTER_2, second->GetDeviceType());

    sim->ClearCommandLog();
    ASSERT_NE(nullptr, first->ReadDiagnostic());
    ASSERT_NE(nullptr, second->ReadDiagnostic());
    // Only the counter of the first kind is asked for its LED states.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{13, 2}, {13, 2}, {15, 1}}), PiggybackRequests());
    std::string text;
    EXPECT_NE(std::string::npos, first->GetDiagnosticText(text).find("\tLED2 on"));
    EXPECT_EQ("Internal errors of peripheral device: None\r\n", second->GetDiagnosticText(text));
}

TEST_F(PeripheralTest, FullReportListsTheQueriedDevices) {
    Start(91, {Io(2), Led(3)});
    ZvdmRlxReport_ReaderInfo report(&module);
    std::string text;
    // No device is read beforehand: the list of devices comes from what the module learned in
    // Start.
    ASSERT_EQ(0, report.BuildReport(255, text));
    EXPECT_NE(std::string::npos, text.find("\n"
                                           "Peripheral Devices\r\n"
                                           "\tNumber of Devices:.....2\r\n"
                                           "\t1. Device:.............External I/O-Board\r\n"
                                           "\t   Bus-Address:........2\r\n"
                                           "\t2. Device:.............LED controller\r\n"
                                           "\t   Bus-Address:........3\r\n"))
        << text;
    // rfind with position 0 can match only at the very start, so this checks that the report
    // begins with the controller's firmware section.
    EXPECT_EQ(0u, text.rfind("Firmware Version of RF Communication Controller:\r\n", 0));
}

TEST_F(PeripheralTest, SingleModeReportAfterAQueryOfThatMode) {
    Start(91, {Io(2)});
    // The mode byte is written into the request first, then command 0x66 sends it. The report
    // below formats the data this query brought.
    ASSERT_GE(module.SetUInt8("03 10 20 00 01 00 00", 0x60), 0);
    ASSERT_EQ(0, module.SendCommand(0x66));
    ZvdmRlxReport_ReaderInfo report(&module);
    std::string text;
    ASSERT_EQ(0, report.BuildReport(0x60, text));
    // These are the reader's own counts. The board at address 2 has 8, 6 and 2, so its values must
    // not appear here.
    EXPECT_EQ(
        "Input/Output capabilities\r\n"
        "\tNumber of Inputs:......2\r\n"
        "\tNumber of Outputs:.....2\r\n"
        "\tNumber of Relays:......1\r\n",
        text);
}

TEST_F(PeripheralTest, DeviceThatDoesNotAnswerGivesNoInformation) {
    Start(91, {Io(2)});
    // The board is gone from the bus.
    sim->SetCommandHandler(
        0x9F, [](zv::sim::CommandContext&) { return zv::sim::Status(zv::sim::kStatusNoDeviceAnswer); });
    // The map follows the reader's list, not the device's presence, so the entry is still there
    // although the transfers now fail.
    ZvdmRlxPeripheralDevice* io = Device(2);
    ASSERT_NE(nullptr, io);
    EXPECT_EQ(nullptr, io->ReadInformation());
    EXPECT_EQ(zv::sim::kStatusNoDeviceAnswer, io->GetLastStatus());
    EXPECT_EQ(nullptr, io->ReadDiagnostic());
    // With nothing read, both texts must come back empty instead of keeping the caller's old
    // content.
    std::string text = "old text";
    EXPECT_EQ("", io->GetInformationText(text));
    EXPECT_EQ("", io->GetDiagnosticText(text));
}

TEST_F(PeripheralTest, DeviceStatusOtherThanOkFailsTheTransfer) {
    Start(91, {Led(3)});
    ZvdmRlxPeripheralDevice* led = Device(3);
    ASSERT_NE(nullptr, led);
    ASSERT_NE(nullptr, led->ReadInformation());
    // The LED controller knows no I/O mode: the device answers with an error status.
    EXPECT_FALSE(led->ReadInfoMode60(14));
    EXPECT_GT(led->GetLastStatus(), 0);
    // The flag byte inside the block records whether a mode was read. It must stay 0 after the
    // refused transfer, even though the other modes were read successfully before.
    EXPECT_EQ(0, led->GetInformationBlock()[ZvdmRlxPeripheralDevice::kInfoMode60Read]);
}

// The reader forwards whatever the device answers; the answers here are scripted.
class ScriptedAnswerTest : public PeripheralTest {
  protected:
    // Call it after Start, which creates sim. Each piggyback request takes the next answer from
    // the front, and once the list is used up, every further request gets a successful reply
    // without data.
    void Script(std::vector<std::vector<uint8_t>> answers) {
        // The handler outlives this call, so the queue is held by a shared pointer. Copies of the
        // handler then also use up the same list.
        auto queue = std::make_shared<std::vector<std::vector<uint8_t>>>(std::move(answers));
        sim->SetCommandHandler(0x9F, [queue](zv::sim::CommandContext& ctx) {
            zv::sim::HostRequest inner;
            const auto& req = ctx.request.data;
            // Three bytes come before the inner request, so at least four are needed for it to
            // have any content.
            if (req.size() < 4 || !zv::sim::DecodeInnerRequest({req.begin() + 3, req.end()}, inner))
                return zv::sim::Status(zv::sim::kStatusLengthError);
            std::vector<uint8_t> data;
            if (!queue->empty()) {
                data = queue->front();
                queue->erase(queue->begin());
            }
            // Both the reader's status and the inner one are 0, so only the data varies. Frame,
            // bus address and command are echoed from the request so that the answer fits it.
            return zv::sim::HostReply{
                0, zv::sim::EncodeInnerReply(inner.frame, inner.busAddress, inner.command, 0, data)};
        });
    }
};

// The first answer has 15 bytes, of which 13 are kept. The second has two, so bytes 0 and 1 become
// 7 and 8 while bytes 2 to 12 must be cleared. The mode still counts as read.
TEST_F(ScriptedAnswerTest, ShortAnswerLeavesNothingOfTheAnswerBefore) {
    Start(91, {Io(2)});
    ZvdmRlxPeripheralDevice* io = Device(2);
    ASSERT_NE(nullptr, io);
    Script({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {7, 8}});
    ASSERT_TRUE(io->ReadInfoMode00(13));
    EXPECT_EQ(13, io->GetInformationBlock()[12]);
    EXPECT_EQ(0, io->GetInformationBlock()[13]);  // bytes beyond the mode's 13 are not taken
    ASSERT_TRUE(io->ReadInfoMode00(13));
    const auto& block = io->GetInformationBlock();
    EXPECT_EQ(7, block[0]);
    EXPECT_EQ(8, block[1]);
    for (size_t i = 2; i < 13; ++i) EXPECT_EQ(0, block[i]) << "byte " << i;
    EXPECT_EQ(1, block[ZvdmRlxPeripheralDevice::kInfoMode00Read]);
}

TEST_F(ScriptedAnswerTest, AnswerWithoutDataSucceedsButLeavesItsSectionOut) {
    Start(91, {Io(2)});
    ZvdmRlxPeripheralDevice* io = Device(2);
    ASSERT_NE(nullptr, io);
    std::vector<uint8_t> mode00{1, 0, 0, 0x01, 13, 0, 0, 0, 0x40, 0, 0x40};
    // Used up in the order ReadInformation asks: firmware, hardware, then inputs and outputs. The
    // empty second answer drops only the hardware section, and the third still supplies 3 relays.
    Script({mode00, {}, {3, 3, 3}});
    ASSERT_NE(nullptr, io->ReadInformation());
    std::string text;
    io->GetInformationText(text);
    EXPECT_EQ(0u, text.find("Firmware Version of Peripheral Device:\r\n"));
    EXPECT_EQ(std::string::npos, text.find("Hardware Information:"));
    EXPECT_NE(std::string::npos, text.find("\tNumber of Relays:......3\r\n"));
}

// ---- device map -------------------------------------------------------------------------

// A mode-0x61 answer: count, then (type, bus address) pairs.
int DecodeList(ZVDM_RLXReader& reader, std::vector<uint8_t> list) {
    // Pads the list with zeros to a fixed 30 bytes. The count in the first byte, not the length,
    // tells how many pairs are valid.
    list.resize(30, 0);
    return reader.DecodeReaderInfo(0x61, list.data(), static_cast<int>(list.size()));
}

TEST(PeripheralMapTest, FollowsTheListedDevicesAndTheirTypes) {
    ZVDM_RLXReader reader;
    // Two devices: type 2 at address 5 and type 3 at address 7.
    ASSERT_EQ(0, DecodeList(reader, {2, 2, 5, 3, 7}));
    const auto& map = reader.PeripheralDevices();
    ASSERT_EQ(2u, map.size());
    EXPECT_NE(nullptr, dynamic_cast<ZvdmRlxExternalIO*>(map.at(5).get()));
    EXPECT_NE(nullptr, dynamic_cast<ZvdmRlxLedController*>(map.at(7).get()));

    // Address 7 is no longer listed and disappears. Address 5 stays but changes from type 2 to
    // type 1, so its object must be replaced by one of the other class.
    ASSERT_EQ(0, DecodeList(reader, {1, 1, 5}));
    ASSERT_EQ(1u, map.size());
    EXPECT_NE(nullptr, dynamic_cast<ZvdmRlxPeopleCounter*>(map.at(5).get()));
    EXPECT_EQ(ZVDM_PERIPHERAL_PEOPLE_COUNTER, map.at(5)->GetDeviceType());

    // An unknown type creates nothing; an empty list through the decoder changes nothing.
    ASSERT_EQ(0, DecodeList(reader, {2, 9, 6, 1, 5}));
    // Type 9 at address 6 is skipped without failing the decode, and the counter at address 5
    // remains.
    EXPECT_EQ(1u, map.size());
    ASSERT_EQ(0, DecodeList(reader, {0}));
    EXPECT_EQ(1u, map.size());
}

// This reader has no connection either, yet the error reported is the one for the unknown type.
TEST(PeripheralMapTest, DeviceOfUnknownTypeHasNoChannel) {
    ZVDM_RLXReader reader;
    ZvdmRlxPeopleCounter device(&reader, 9, 2, 9);
    EXPECT_EQ(0, device.GetPiggybackChannel());
    EXPECT_EQ(nullptr, device.ReadInformation());
    EXPECT_EQ(ZVDM_ERR_UNKNOWN_READER_TYPE, device.GetLastError());
    EXPECT_EQ(nullptr, device.ReadDiagnostic());
    EXPECT_GT(device.GetOwnReaderHandle(), 0);
}

TEST(PeripheralMapTest, TransferWithoutAConnectionFails) {
    ZVDM_RLXReader reader;
    ZvdmRlxExternalIO device(&reader, 2);
    EXPECT_EQ(nullptr, device.ReadInformation());
    // Library errors are negative, unlike the positive status a device answers with.
    EXPECT_LT(device.GetLastError(), 0);
    EXPECT_EQ(0, device.GetInformationBlock()[ZvdmRlxPeripheralDevice::kInfoMode00Read]);
}

}  // namespace

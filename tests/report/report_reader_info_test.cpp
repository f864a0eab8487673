// The reader-information report: full reports of three reader families checked against
// texts written out by hand, then the choices of single sections, the single-mode reports
// from the data store, and the handling of texts and counts that come from the reader.
#include "library/reader/report_reader_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Record = std::pair<uint8_t, Bytes>;

// Copies the characters alone, with no terminating zero. A text shorter than 30 characters gets
// its trailing zeros from the padding in Load, while one of exactly 30 fills the data field and
// has no zero behind it.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The mode-0x00 data bytes of a reader type: low byte in d4, assembly in d14.
Bytes Rfc(unsigned type, Bytes head = {}) {
    Bytes d = std::move(head);
    // Fixes the length at 20, the size StoreSingleAnswer copies for mode 0x00. A shorter head is
    // filled with zeros, which a report shows as revision 00 or size 00000; a longer one would be
    // cut.
    d.resize(20, 0);
    // The type is written after the head is in place, so it replaces whatever the head holds at
    // positions 4 and 14. Type 303 is 0x12F and gives d[4] = 0x2F (47) and d[14] = 0x01; type 91
    // fits in one byte and leaves d[14] at 0.
    d[4] = static_cast<uint8_t>(type & 0xFF);
    d[14] = static_cast<uint8_t>(type >> 8);
    return d;
}

// Holds one reader and a report bound to it. Tests first fill the reader through Load, which sets
// the reader type and the valid modes, and then ask for text through Full, Single or a section
// method. Single takes its data from the data store, so StoreSingleAnswer has to run between Load
// and Single. gtest builds a new fixture for each test, so no record or stored answer carries
// over.
class ReportTest : public ::testing::Test {
  protected:
    // Stores the records as one mode-0xFF answer, each record's data padded to 30 bytes.
    void Load(const std::vector<Record>& records) {
        // The answer opens with the record count in one byte, followed by 31 bytes per record: the
        // mode and its 30 data bytes. Eleven records therefore make 1 + 11 * 31 = 342 bytes. The
        // count has to match the records appended below.
        Bytes answer{static_cast<uint8_t>(records.size())};
        for (const auto& [mode, data] : records) {
            Bytes d = data;
            // The fixed width keeps the records aligned: the next mode byte is expected right
            // after 30 data bytes. Data longer than 30 would be cut here without a message, so
            // test data has to stay within that length.
            d.resize(30, 0);
            answer.push_back(mode);
            answer.insert(answer.end(), d.begin(), d.end());
        }
        // A fatal assertion in a helper leaves the helper, not the test that called it. If
        // decoding fails, the failure is recorded here and the test body still runs on, so later
        // mismatches in the same test may be mere consequences.
        ASSERT_EQ(0, reader.DecodeReaderInfo(0xFF, answer.data(), static_cast<int>(answer.size())));
    }

    // What the command dispatch leaves in bank 10 after a single-mode query.
    void StoreSingleAnswer(uint8_t mode, Bytes data) {
        // Padding guarantees that the 30 bytes read by the SetBytes call below exist. It also
        // overwrites the tail of an earlier, longer answer with zeros, so no old bytes are left
        // behind a short one.
        data.resize(30, 0);
        // Mode 0x00 has a second place in the store, 20 bytes long, and its single report reads
        // that one. Writing just the common place below would leave the report with old or empty
        // data.
        if (mode == 0x00) {
            ASSERT_GE(reader.SetBytes("03 10 05 00 20 00 00", data.data(), 20), 0);
        }
        // This place is shared by the modes, so a second call replaces the first answer. Store an
        // answer directly before the Single call that is to read it. A negative result from
        // SetBytes counts as failure.
        ASSERT_GE(reader.SetBytes("03 10 20 01 30 00 00", data.data(), 30), 0);
    }

    // Mode 255 asks for the report over the valid modes. EXPECT is used because gtest's ASSERT
    // macros return without a value and so do not compile in a function that returns a string; the
    // text comes back even when the status check fails.
    std::string Full() {
        std::string text;
        EXPECT_EQ(0, report.BuildReport(255, text));
        return text;
    }

    // Loading the mode beforehand is a precondition: for a mode that is not valid BuildReport
    // still returns 0 and writes no text, so a forgotten Load shows up as an empty string and not
    // as an error status.
    std::string Single(uint8_t mode) {
        std::string text;
        EXPECT_EQ(0, report.BuildReport(mode, text));
        return text;
    }

    // The reader has to be declared before the report. Members are constructed in this order and
    // destroyed in reverse, so the pointer handed to the report refers to a living reader for the
    // report's whole lifetime.
    ZVDM_RLXReader reader;
    ZvdmRlxReport_ReaderInfo report{&reader};
};

// ---- whole reports ----------------------------------------------------------------------

TEST_F(ReportTest, DesktopReaderFullReport) {
    // Four type codes, then 0xFF up to position 13. The 0xFF entries yield no line in the expected
    // text, and filling the 14 places keeps the zeros that Load appends from following directly
    // after the real codes. Code 0x40 is listed with an empty name.
    Bytes transponders{0x03, 0x04, 0x05, 0x40};
    transponders.resize(14, 0xFF);
    // The multi-byte numbers are high byte first. In mode 0x00, bytes 7 and 8 are 0x04 0x00,
    // giving an Rx size of 1024, and bytes 9 and 10 are 0x01 0x00, giving 256. The last four bytes
    // 2, 7, 1, 10 become layout 02, custom 07 and version 01.10. In mode 0x12 the bytes 0, 0, 1, 0
    // give a flash size of 256 KB.
    Load({
        {0x00, {3, 5, 1, 0x13, 82, 0x01, 0x2B, 0x04, 0x00, 0x01, 0x00, 0, 0, 2, 0, 0x03, 2, 7, 1, 10}},
        {0x03, {0x21, 0, 0, 0, 0, 1}},
        {0x04, {0x05, 0x05, 0x01, 0x01, 0, 0, 0, 0, 0, 0x12, 0x34}},
        {0x08, transponders},
        {0x10, {0, 1, 2, 3, 4, 5, 0, 0x11, 0, 0, 0}},
        {0x11, {2, 0x11, 0x00}},
        {0x12, {3, 0x12, 0x34, 1, 0, 0, 1, 0}},
        {0x15, {1, 2, 0, 5}},
        {0x40, {0x00, 0x14, 0xFF, 0x0F, 0xAA}},
        {0x80, {0, 0, 1, 0, 0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x00, 0x0F, 0x00, 0x01}},
        {0x81, Text("FRONT-DESK-1")},
    });
    // Line ends are part of the comparison. Text lines end in CR LF, but the blank line between
    // two sections is a bare LF. The blank line between the two stack versions is CR LF, because
    // both belong to the one section of mode 0x15.
    const std::string expected =
        "Firmware Version of RF Communication Controller:\r\n"
        "\tSoftware Revision:.......03.05.01\r\n"
        "\tHardware Type:...........0x13\r\n"
        "\t   - with SAM sockets\r\n"
        "\t   - SAM inserted in socket 1\r\n"
        "\t   - SAM inserted in socket 2\r\n"
        "\tReader Type:.............82 (RM-82)\r\n"
        "\tReader Revision:.........02\r\n"
        "\tReader Assembly:.........00\r\n"
        "\tProtocol Frame Support:..Standard, Advanced\r\n"
        "\tConfiguration ID\r\n"
        "\t\tLayout ID:........02\r\n"
        "\t\tCustom ID:........07\r\n"
        "\t\tVersion:..........01.10\r\n"
        "\tTransponder Types:.......0x01 0x2B\r\n"
        "\tMax. Rx buffer size:.....01024\r\n"
        "\tMax. Tx buffer size:.....00256\r\n"
        "\n"
        "RF-Decoder information:\r\n"
        "\tDecoder Information:...0x21\r\n"
        "\tSelf Test:.............OK\r\n"
        "\n"
        "Additional Firmware Functions:\r\n"
        "\tTemplate:..............0x05\r\n"
        "\tFunctions:.............0x05 0x01 0x01\r\n"
        "\t   - with support for T=CL\r\n"
        "\t   - with support for DESFire Crypto\r\n"
        "\t   - with support for EMVco\r\n"
        "\t   - with support for SAM Presence Polling\r\n"
        "\tFirmware-Identifier....0x12 0x34 \r\n"
        "\n"
        "Info about supported Transponder Types:\r\n"
        "\t0x03 - ISO 15693\r\n"
        "\t0x04 - ISO 14443-A\r\n"
        "\t0x05 - ISO 14443-B\r\n"
        "\t0x40 - \r\n"
        "\n"
        "Hardware Information:\r\n"
        "\t0x0001 - 0x0203 - 0x0405\r\n"
        "\tSupported Port Types:..Serial, USB\r\n"
        "\n"
        "SAM Information:\r\n"
        "\tNumber of SAM Slots:...2\r\n"
        "\t   - SAM inserted in socket 1\r\n"
        "\t\t Slot-Type: NXP SAM\r\n"
        "\t   - SAM socket 2 is not used\r\n"
        "\n"
        "CPU Information of RF Communication Controller:\r\n"
        "\tManufacturer:...3\r\n"
        "\tType:...........0x1234\r\n"
        "\tRevision:.......1\r\n"
        "\tFlash-Size:.....256 KB\r\n"
        "\n"
        "Firmware Version of RF-Stack:\r\n"
        "\tSoftware Revision:.....01.02\r\n"
        "\r\n"
        "Firmware Version of ISO 7816-Stack:\r\n"
        "\tSoftware Revision:.....00.05\r\n"
        "\n"
        "Configuration Information for read\r\n"
        "\tCFG Pages:.............20\r\n"
        "\tCFG read permission:...FF0F\r\n"
        "\n"
        "Serial Number and licensed options\r\n"
        "\tDevice-ID...............0x00000100 (256)\r\n"
        "\tCustomer ID.............0x12345678\r\n"
        "\tFirmware Version........0x0102\r\n"
        "\tTransponder-Driver......0x000F\r\n"
        "\tFirmware Functions......0x0001\r\n"
        "\n"
        "User configurable Identifier\r\n"
        "\tReader-ID...............FRONT-DESK-1\r\n";
    // Comparing the complete string also catches a section that is missing, doubled or out of
    // order, which a search for single lines would let through.
    EXPECT_EQ(expected, Full());
}

TEST_F(ReportTest, LongRangeReaderWithCombinedLanBlock) {
    // Byte 4 is 47 and byte 14 is 1, so the type is 256 + 47 = 303. In the network records the
    // flag byte 0x23 is followed by four IPv4 bytes and then sixteen IPv6 bytes. Compared with
    // 0x03 in the next test it adds bit 0x20, and the IPv4 lines here carry the DHCP mark.
    Load({
        {0x00, {2, 1, 0, 0x00, 47, 0x00, 0x03, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 1, 0x07}},
        {0x01, {1, 4, 2, 0x2A}},
        {0x03, {1, 2, 3, 4}},
        {0x05, {1, 3}},
        {0x10, {0xAB, 0xCD, 0x00, 0x01, 0x12, 0x34, 0, 0x05}},
        {0x50, {0x23, 0x00, 0x0E, 0x5A, 0x10, 0x20, 0x30, 0x00}},
        {0x51, {0x23, 192, 168,  10,   10,   0xFE, 0x80, 0,    0,    0,   0,
                0,    0,   0x02, 0x0E, 0x5A, 0xFF, 0xFE, 0x10, 0x20, 0x30}},
        {0x52, {0x23, 255, 255, 255, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x53, {0x23, 192, 168, 10, 1, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {0x60, {2, 2, 1}},
        {0x80, {0x00, 0x01, 0x23, 0x45, 0, 0, 0, 0, 0x02, 0x10, 0x00, 0x03, 0x00, 0x00}},
    });
    // Checks the combined type before the long comparison. If the two type bytes were joined
    // wrongly, the report would follow another reader type, and the large text difference would
    // hide that simple cause.
    ASSERT_EQ(303u, reader.GetReaderType());
    // For this type the LAN block is grouped by protocol: address, netmask and gateway of IPv4,
    // then the same three of IPv6. Type 91 in the next test interleaves the two protocols instead.
    // The revision and assembly lines appear because the assembly is 1, though the revision is 0.
    const std::string expected =
        "Firmware Version of RF Communication Controller:\r\n"
        "\tSoftware Revision:.......02.01.00\r\n"
        "\tHardware Type:...........0x00\r\n"
        "\tReader Type:.............303 (RM-303)\r\n"
        "\tReader Revision:.........00\r\n"
        "\tReader Assembly:.........01\r\n"
        "\tProtocol Frame Support:..Standard, Advanced, Enhanced\r\n"
        "\tTransponder Types:.......0x00 0x03\r\n"
        "\tMax. Rx buffer size:.....04096\r\n"
        "\tMax. Tx buffer size:.....04096\r\n"
        "\n"
        "Firmware Version of Application Communication Controller:\r\n"
        "\tSoftware Revision:.....01.04.02\r\n"
        "\tHardware Type:.........42 (0x2A)\r\n"
        "\n"
        "Firmware Version of FPGA-Controller:\r\n"
        "\tSoftware Revision:.....1.2.3\r\n"
        "\tFPGA-Type:.............4\r\n"
        "\n"
        "Firmware Version of RFC-Bootloader:\r\n"
        "\tSoftware Revision:.....01.03\r\n"
        "\n"
        "Hardware Information:\r\n"
        "\t0xABCD - 0x0001 - 0x1234\r\n"
        "\tSupported Port Types:..Serial, LAN\r\n"
        "\n"
        "LAN-Information\n"
        "\tMAC-Address:...........00:0E:5A:10:20:30\r\n"
        "\tIPv4-Address:..[DHCP]..192.168.10.10\r\n"
        "\tIPv4-Netmask:..[DHCP]..255.255.255.0\r\n"
        "\tIPv4-Gateway:..[DHCP]..192.168.10.1\r\n"
        "\tIPv6-Address:..........FE80:0000:0000:0000:020E:5AFF:FE10:2030\r\n"
        "\tIPv6-Netmask:..........FFFF:FFFF:FFFF:FFFF:0000:0000:0000:0000\r\n"
        "\tIPv6-Gateway:..........FE80:0000:0000:0000:0000:0000:0000:0001\r\n"
        "\n"
        "Input/Output capabilities\r\n"
        "\tNumber of Inputs:......2\r\n"
        "\tNumber of Outputs:.....2\r\n"
        "\tNumber of Relays:......1\r\n"
        "\n"
        "Serial Number and licensed options\r\n"
        "\tDevice-ID...............0x00012345 (74565)\r\n"
        "\tCustomer ID.............0x00000000\r\n"
        "\tFirmware Version........0x0210\r\n"
        "\tTransponder-Driver......0x0003\r\n"
        "\tFirmware Functions......0x0000\r\n";
    EXPECT_EQ(expected, Full());
}

TEST_F(ReportTest, UhfReaderWithNetworksAndPeripheralsFullReport) {
    // In mode 0x10, byte 6 is 0x05: 0x01 for EU plus 0x04 for locked. Byte 7 is 0x85: bit 0
    // Serial, bit 2 LAN, bit 7 Discovery. Mode 0x61 holds a count and then pairs of device kind
    // and bus address, so 2, 5 is an I/O board at address 5, and kind 9 falls into the unknown
    // text.
    Load({
        {0x00, {1, 2, 3, 0x00, 91, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x80, 0, 0, 0x02}},
        {0x03, {0x11, 0x22, 0x33, 0x44}},
        {0x04, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0x10, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x07, 0x05, 0x85}},
        {0x50, {0x03, 0x00, 0x0E, 0x5A, 0xAA, 0xBB, 0xCC, 0x07}},
        {0x51, {0x03, 10, 0, 0, 5, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05}},
        {0x52, {0x03, 255, 255, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x53, {0x03, 10, 0, 0, 1, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {0x54, {0x03, 0x00, 0x0E, 0x5A, 0x01, 0x02, 0x03}},
        {0x55, {0x03, 192, 168, 1, 50, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x32}},
        {0x60, {4, 4, 1}},
        {0x61, {3, 2, 5, 3, 7, 9, 9}},
        {0x81, Text("DOCK-GATE-3")},
    });
    // Revision and assembly lines are absent, since both bytes are 0. The link lines under the LAN
    // MAC address come from the last byte of mode 0x50, 0x07 here. The eleven bytes of mode 0x04
    // appear as a plain hexadecimal dump, whereas type 82 in the first test gets them interpreted.
    const std::string expected =
        "Firmware Version of RF Communication Controller:\r\n"
        "\tSoftware Revision:.......01.02.03\r\n"
        "\tHardware Type:...........0x00\r\n"
        "\tReader Type:.............91 (RM-91)\r\n"
        "\tProtocol Frame Support:..Advanced\r\n"
        "\tTransponder Types:.......0x00 0x00\r\n"
        "\tMax. Rx buffer size:.....01024\r\n"
        "\tMax. Tx buffer size:.....01024\r\n"
        "\n"
        "RF-Decoder information:\r\n"
        "\t0x11-0x22-0x33-0x44\r\n"
        "\n"
        "Additional Firmware Functions:\r\n"
        "\t0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0A 0x0B \r\n"
        "\n"
        "Hardware Information:\r\n"
        "\t0x005B - 0x0000 - 0x0007\r\n"
        "\tFrequency Information:.EU   locked\r\n"
        "\tSupported Port Types:..Serial, LAN, Discovery\r\n"
        "\n"
        "LAN-Information\n"
        "\tMAC-Address:...........00:0E:5A:AA:BB:CC\r\n"
        "\tAuto-Negotiation:......Off\r\n"
        "\tDuplexmode:............Full Duplex\r\n"
        "\tSpeed:.................100 Mbit\r\n"
        "\tIPv4-Address:..........10.0.0.5\r\n"
        "\tIPv6-Address:..........2001:0DB8:0000:0000:0000:0000:0000:0005\r\n"
        "\tIPv4-Netmask:..........255.255.0.0\r\n"
        "\tIPv6-Netmask:..........FFFF:FFFF:FFFF:FFFF:0000:0000:0000:0000\r\n"
        "\tIPv4-Gateway:..........10.0.0.1\r\n"
        "\tIPv6-Gateway:..........2001:0DB8:0000:0000:0000:0000:0000:0001\r\n"
        "\n"
        "WLAN-Information\n"
        "\tMAC-Address:...........00:0E:5A:01:02:03\r\n"
        "\tIPv4-Address:..........192.168.1.50\tIPv6-Address:..........FE80:0000:0000:0000:0000:0000:0000:"
        "0032\r\n"
        "\n"
        "Input/Output capabilities\r\n"
        "\tNumber of Inputs:......4\r\n"
        "\tNumber of Outputs:.....4\r\n"
        "\tNumber of Relays:......1\r\n"
        "\n"
        "Peripheral Devices\r\n"
        "\tNumber of Devices:.....3\r\n"
        "\t1. Device:.............External I/O-Board\r\n"
        "\t   Bus-Address:........5\r\n"
        "\t2. Device:.............LED controller\r\n"
        "\t   Bus-Address:........7\r\n"
        "\t3. Device:.............Unknown peripheral device\r\n"
        "\t   Bus-Address:........9\r\n"
        "\n"
        "User configurable Identifier\r\n"
        "\tReader-ID...............DOCK-GATE-3\r\n";
    EXPECT_EQ(expected, Full());
}

TEST_F(ReportTest, OnlyValidModesAppearSeparatedByBareLineFeeds) {
    Load({{0x00, Rfc(46, {1, 0, 0})}, {0x80, {0, 0, 0, 7}}});
    std::string rfc, device;
    // Both sections are produced by the report's own methods, so this test does not depend on
    // their wording. What it pins is the joining: one LF between two sections, none before the
    // first and none after the last, and no heading for modes that were not loaded.
    report.AddRfcFirmwareText(rfc, false);
    report.AddDeviceInfoText(device, false);
    EXPECT_EQ(rfc + "\n" + device, Full());
}

TEST_F(ReportTest, EmptyRecordGivesEmptyReport) {
    // No Load ran, so no mode is valid. Full also checks the status, which means an empty record
    // counts as success and not as an error.
    EXPECT_EQ("", Full());
}

// ---- entry point --------------------------------------------------------------------------

TEST_F(ReportTest, SingleModeReportNeedsTheModeValidAndAKnownMode) {
    // The string starts with content so that the checks notice both an unwanted clearing and an
    // unwanted addition. Nothing has been loaded, so even the known mode 0x00 is not valid; 0x13
    // gives the same result of status 0 and untouched text.
    std::string text = "kept";
    EXPECT_EQ(0, report.BuildReport(0x00, text));
    EXPECT_EQ(0, report.BuildReport(0x13, text));
    EXPECT_EQ("kept", text);

    ZvdmRlxReport_ReaderInfo orphan(nullptr);
    // The missing reader has to be reported in the full path and in the single-mode path alike,
    // before either one writes to the caller's string.
    EXPECT_EQ(ZVDM_ERR_NULL_POINTER, orphan.BuildReport(255, text));
    EXPECT_EQ(ZVDM_ERR_NULL_POINTER, orphan.BuildReport(0x00, text));
    EXPECT_EQ("kept", text);
}

TEST_F(ReportTest, SingleModeReportsReadTheLastAnswerInTheDataStore) {
    // The record makes the three modes valid and sets type 91. Its data differ on purpose from the
    // answers stored below: a revision of 09.09.09 in the first report would mean that the record
    // was read instead of the store.
    Load({{0x00, Rfc(91, {1, 0, 0})}, {0x01, {9, 9, 9, 9}}, {0x10, {0, 0, 0, 0, 0, 0, 0x04}}});

    // Byte 3 is shown in both bases, 0x10 as 16. Bytes 4 to 6 are 0, 0, 1 and produce the second
    // revision line.
    StoreSingleAnswer(0x01, {2, 3, 4, 0x10, 0, 0, 1});
    EXPECT_EQ(
        "Firmware Version of Application Communication Controller:\r\n"
        "\tSoftware Revision:.....02.03.04\r\n"
        "\tHardware Type:.........16 (0x10)\r\n"
        "\tSoftware Revision 2:...00.00.01\r\n",
        Single(0x01));

    // The locked bit is the record's, whatever the last answer held.
    StoreSingleAnswer(0x10, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x02});
    // The stored byte 6 is 0x02, which gives FCC but has no locked bit. The word "locked" comes
    // from the 0x04 that Load put into the record. Byte 7 of the answer is 0, so there is no line
    // of port types.
    EXPECT_EQ(
        "Hardware Information:\r\n"
        "\t0xAABB - 0xCCDD - 0xEEFF\r\n"
        "\tFrequency Information:.FCC   locked\r\n",
        Single(0x10));

    // Mode 0x00 reads its own mirror; the type and model come from the reader.
    StoreSingleAnswer(0x00, Rfc(91, {4, 5, 6, 0x01}));
    // The revision 04.05.06 and hardware 0x01 show that the stored bytes were used, since the
    // record holds 01.00.00. A zero in byte 15 drops the frame support line, while zero buffer
    // sizes are still printed, padded to five digits.
    EXPECT_EQ(
        "Firmware Version of RF Communication Controller:\r\n"
        "\tSoftware Revision:.......04.05.06\r\n"
        "\tHardware Type:...........0x01\r\n"
        "\tReader Type:.............91 (RM-91)\r\n"
        "\tTransponder Types:.......0x00 0x00\r\n"
        "\tMax. Rx buffer size:.....00000\r\n"
        "\tMax. Tx buffer size:.....00000\r\n",
        Single(0x00));
}

TEST_F(ReportTest, SingleModeNetworkSectionsCarryTheirGroupTitle) {
    // These records serve to make the modes valid and to set the type. The flag byte 0x02 stands
    // for an enabled IPv4 channel, so a "disabled" text below can only stem from the stored
    // answer.
    Load({{0x00, Rfc(91)}, {0x50, {0x02}}, {0x51, {0x02}}, {0x55, {0x02}}});

    StoreSingleAnswer(0x51, {0x0A, 10, 1, 2, 3});
    // A single-mode report has no MAC section before it to supply the title, so the address
    // section brings its own. In a full report the title is printed once for the group, and
    // AddLanAddressText called with false gives none.
    EXPECT_EQ("LAN-Information\n\tIPv4-Channel disabled", Single(0x51));

    StoreSingleAnswer(0x50, {0x02, 1, 2, 3, 4, 5, 6, 0x00});
    EXPECT_EQ("LAN-Information\n\tMAC-Address:...........01:02:03:04:05:06\r\n", Single(0x50));

    // 0x0F sets both protocol bits and both disabled bits, 0x01 with 0x04 for IPv6 and 0x02 with
    // 0x08 for IPv4, so both channels are named as disabled.
    StoreSingleAnswer(0x55, {0x0F, 10, 1, 2, 3});
    EXPECT_EQ("WLAN-Information\n\tIPv4-Channel disabled\tIPv6-Channel disabled\r\n", Single(0x55));
}

// ---- section choices ----------------------------------------------------------------------

struct SectionCase {
    // Becomes the last part of the gtest name through the lambda at the end of the table. gtest
    // requires it to be unique, not empty and free of spaces and punctuation.
    const char* name;
    // Values above 255 are allowed, since Rfc splits them over two bytes: 396 is 0x18C and is
    // stored as 0x8C (140) and 1.
    unsigned type;  // reader type set by mode 0x00
    // Matters beyond mode 0x00, because some sections depend on the firmware version in its first
    // two bytes. Type 140 with head 1, 1 uses a short barcode layout, while head 1, 0x63 uses a
    // longer one.
    Bytes rfc;      // head of the mode-0x00 bytes (type bytes are set from `type`)
    // Has to be one of the modes handled in the switch of the test body; a new mode needs a branch
    // there as well.
    uint8_t mode;
    Bytes data;  // the section's data bytes (mode 0x00: ignored)
    // The complete text of the section. An empty string states that this reader type has no such
    // section even though its mode was loaded.
    std::string expected;
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// SectionCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter support is added through
// WithParamInterface. Deriving from TestWithParam would bring in a second Test base.
class SectionTest : public ReportTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(SectionTest, PrintsTheSectionOfItsReaderType) {
    const SectionCase& c = GetParam();
    Bytes rfc = c.rfc;
    rfc.resize(20, 0);
    // Rfc runs last so that the type bytes win over the head. Table entries can therefore leave
    // positions 4 and 14 at zero, as the type 86 heads do when they reach up to the revision in
    // byte 13.
    rfc = Rfc(c.type, rfc);
    // For mode 0x00 the record with the type is itself the one under test. Adding the case's data
    // would put a second record of the same mode, made of zeros, into the answer. For other modes
    // the type record has to go along, because the type selects the layout.
    if (c.mode == 0x00)
        Load({{0x00, rfc}});
    else
        Load({{0x00, rfc}, {c.mode, c.data}});
    std::string text;
    // The section methods are called directly and not through BuildReport, so the expected texts
    // hold no separators. No single answer is stored in this test; the argument false makes the
    // sections work from what Load decoded.
    switch (c.mode) {
        // Covers choices made by type and revision. Type 86 with revision 1 is named RM-X3 but
        // with revision 2 keeps RM-86. Type 94 with firmware 1.9 gets "(unsupported)" after the
        // revision. Type 62 prints two pairs of transponder bytes, 5 and 6 for HF, 11 and 12 for
        // UHF.
        case 0x00:
            report.AddRfcFirmwareText(text, false);
            break;
        // Four layouts share this mode. Types 44 and 94 show the third byte as a character, so 3,
        // 1, 'B', 7 reads 3.1.B.7. Type 140 shows three numbers, type 84 two decoder bytes and a
        // self test, and type 351 prints nothing.
        case 0x03:
            report.AddFpgaText(text, false);
            break;
        // Type 94 dumps eleven bytes and adds lines for what they mean; 0x80 in the second byte
        // leads to "Special Firmware" in place of those lines. Type 77 prints a template and a
        // function byte, and type 46 has no section.
        case 0x04:
            report.AddFirmwareFunctionsText(text, false);
            break;
        // A first status byte of 0 means no keyboard, and the revision lines are then left out.
        // With a keyboard, the last four bytes join high byte first: 0xDE, 0xAD, 0xBE, 0xEF gives
        // 0xDEADBEEF.
        case 0x06:
            report.AddKeyboardText(text, false);
            break;
        // With 1, 2, 0x0C and then 4, 3, 2, 1 the section lists a revision, the hardware byte and
        // the counts of inputs, outputs, relays and signalers in that order. When no unit is
        // detected, a single line replaces these details.
        case 0x07:
            report.AddPlnioText(text, false);
            break;
        // Fourteen bytes of 0xFF leave the heading without entries, so an empty list still prints
        // its title.
        case 0x08:
            report.AddTransponderTypesText(text, false);
            break;
        // Type 64 prints fourteen raw bytes in hexadecimal, while type 140 reads the first three
        // as revision 01.02.03.
        case 0x09:
            report.AddWlanModuleText(text, false);
            break;
        // The short layout prints its fourth byte as a signed number, 0xFF as -1. The long one
        // holds a type, a two-byte buffer size (0x01, 0x00 is 256), a text length and the text. A
        // length of 21 gives "length error" and none of the text. With firmware 1, 0x63 on type
        // 140 the six bytes right behind the text follow as three hexadecimal words.
        case 0x0B:
            report.AddBarcodeModuleText(text, false);
            break;
        // Port names follow the bits of byte 7: 0x21 is bit 0 Serial and bit 5 Bluetooth, 0x03 is
        // Serial and RS4xx. Byte 6 at 0x03 joins EU and FCC, and without 0x04 the reader counts as
        // unlocked. Type 43 prints byte 8 as its function mode.
        case 0x10:
            report.AddHardwareInfoText(text, false);
            break;
        // The number line repeats the reader's own count of 6, but the list stops after four
        // sockets, so the 0xFF in the fifth place is not shown. The slot byte also carries the
        // kind: 0x21 is Infineon, 0x01 a card holder, and 0 an unused socket.
        case 0x11:
            report.AddSamText(text, false);
            break;
        // The bytes 0x01, 0x2C give 300 pages. The dump is still limited to 18 bytes, the values 1
        // to 18 of the case; a longer dump would show up as extra 00 pairs from the padding.
        case 0x41:
            report.AddCfgWritePermissionText(text, false);
            break;
        // The first byte tells whether a device is connected, and the next six are the address.
        case 0x58:
            report.AddBluetoothText(text, false);
            break;
        // Four bytes of 0xFF check that the device number is treated as unsigned, 4294967295 and
        // not -1. Type 62 has four words behind the version where others have two: driver and
        // functions for HF, then the same for UHF.
        case 0x80:
            report.AddDeviceInfoText(text, false);
            break;
        // The identifier of 30 characters has no zero behind it, so reading has to stop at the
        // field's length. Control characters and 0x7F are each replaced by one question mark,
        // which keeps the text at its original length.
        case 0x81:
            report.AddUserIdentifierText(text, false);
            break;
        default:
            // Without this branch a case with an unhandled mode would leave the text empty and
            // pass if it expected an empty section. The cast makes the mode print as a number,
            // since a uint8_t would be streamed as a character.
            FAIL() << "no section for mode " << int(c.mode);
    }
    EXPECT_EQ(c.expected, text);
}

// Shared by the mode-0x00 cases, so a change of the heading is made in one place.
const std::string kRfcHead = "Firmware Version of RF Communication Controller:\r\n";
// Fits the mode-0x00 cases because their heads leave bytes 7 to 10 at zero. A case that sets a
// buffer size has to spell out its own last lines.
const std::string kRfcTail =
    "\tMax. Rx buffer size:.....00000\r\n"
    "\tMax. Tx buffer size:.....00000\r\n";

// Each entry becomes a test of its own, so one failing section does not hide the others. The
// entries follow the order of the modes and concentrate on places where the layout changes with
// reader type, firmware version or a count. To add one, choose the type, give the firmware bytes
// if the section depends on them, and write the whole expected text including line ends.
INSTANTIATE_TEST_SUITE_P(
    Sections, SectionTest,
    ::testing::Values(
        SectionCase{"OldRfcOfType94IsUnsupported",
                    94,
                    {1, 9, 0},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......01.09.00 (unsupported)\r\n"
                        "\tHardware Type:...........0x00\r\n"
                        "\tReader Type:.............94 (RM-94)\r\n"
                        "\tTransponder Types:.......0x00 0x00\r\n" +
                        kRfcTail},
        SectionCase{"Type86Revision1IsX3",
                    86,
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......00.00.00\r\n"
                        "\tHardware Type:...........0x00\r\n"
                        "\tReader Type:.............86 (RM-X3)\r\n"
                        "\tReader Revision:.........01\r\n"
                        "\tReader Assembly:.........00\r\n"
                        "\tTransponder Types:.......0x00 0x00\r\n" +
                        kRfcTail},
        SectionCase{"Type86Revision2KeepsItsName",
                    86,
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......00.00.00\r\n"
                        "\tHardware Type:...........0x00\r\n"
                        "\tReader Type:.............86 (RM-86)\r\n"
                        "\tReader Revision:.........02\r\n"
                        "\tReader Assembly:.........00\r\n"
                        "\tTransponder Types:.......0x00 0x00\r\n" +
                        kRfcTail},
        SectionCase{"Type80SamAndModelLines",
                    80,
                    {0, 0, 0, 0x81},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......00.00.00\r\n"
                        "\tHardware Type:...........0x81\r\n"
                        "\t   - with SAM socket\r\n"
                        "\t   - SAM not inserted\r\n"
                        "\t   - Model is -C\r\n"
                        "\tReader Type:.............80 (RM-80)\r\n"
                        "\tTransponder Types:.......0x00 0x00\r\n" +
                        kRfcTail},
        SectionCase{"StandardAndEnhancedWithoutSeparator",
                    89,
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......00.00.00\r\n"
                        "\tHardware Type:...........0x00\r\n"
                        "\tReader Type:.............89 (RM-89)\r\n"
                        "\tProtocol Frame Support:..StandardEnhanced\r\n" +
                        kRfcTail},
        SectionCase{"Type62ListsHfAndUhfTransponders",
                    62,
                    {0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x03, 0x04},
                    0x00,
                    {},
                    kRfcHead +
                        "\tSoftware Revision:.......00.00.00\r\n"
                        "\tHardware Type:...........0x00\r\n"
                        "\tReader Type:.............62 (RM-62)\r\n"
                        "\tHF  Transponder Types:.0x01 0x02\r\n"
                        "\tUHF Transponder Types:.0x03 0x04\r\n" +
                        kRfcTail},
        // A character of the FPGA revision: a zero byte must not cut the line short.
        SectionCase{"FpgaRevisionLetterZero",
                    44,
                    {},
                    0x03,
                    {3, 1, 0, 7},
                    "Firmware Version of FPGA-Controller:\r\n\tSoftware Revision:.....3.1.?.7\r\n"},
        SectionCase{"FpgaRevisionLetter",
                    94,
                    {},
                    0x03,
                    {3, 1, 'B', 7},
                    "Firmware Version of FPGA-Controller:\r\n\tSoftware Revision:.....3.1.B.7\r\n"},
        SectionCase{"FpgaOfType140FromRecord",
                    140,
                    {},
                    0x03,
                    {2, 0, 9},
                    "RF-Decoder information:\r\n\tSoftware Revision:.....2.0.9\r\n"},
        SectionCase{"FpgaOfType84",
                    84,
                    {},
                    0x03,
                    {0xA1, 0xB2, 0},
                    "RF-Decoder information:\r\n\tDecoder Information:...0xA1-0xB2\r\n"
                    "\tSelf Test:.............Not OK\r\n"},
        SectionCase{"NoFpgaSectionForType351", 351, {}, 0x03, {1, 2, 3, 4}, ""},
        SectionCase{"NoFirmwareFunctionsForType46", 46, {}, 0x04, {1, 2, 3}, ""},
        SectionCase{"FirmwareFunctionsOfType94",
                    94,
                    {2},
                    0x04,
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                    "Additional Firmware Functions:\r\n"
                    "\t0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x01 \r\n"
                    "\t   - RFC Firmware for ST Freedom\r\n"
                    "\t   - ACC Standard Firmware\r\n"},
        SectionCase{"SpecialFirmwareOfType94",
                    94,
                    {2},
                    0x04,
                    {0, 0x80, 1},
                    "Additional Firmware Functions:\r\n"
                    "\t0x00 0x80 0x01 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 \r\n"
                    "\tSpecial Firmware\r\n"},
        SectionCase{"FirmwareFunctionsOfType77",
                    77,
                    {},
                    0x04,
                    {0x0C, 0x0D},
                    "Additional Firmware Functions:\r\n"
                    "\tTemplate:..............0x0C\r\n"
                    "\tFunctions:.............0x0D\r\n"},
        SectionCase{"KeyboardInUpdateMode",
                    84,
                    {},
                    0x06,
                    {0x01, 0x02, 1, 4, 0xDE, 0xAD, 0xBE, 0xEF},
                    "Info about Keyboard-Controller:\r\n"
                    "\tStatus:................0x01 0x02\r\n"
                    "\t  - The Reader is equipped with a Keyboard\r\n"
                    "\t  - The Keyboard-Controller is in update mode\r\n"
                    "\tSoftware Revision:.....01.04\r\n"
                    "\tHardware Revision:.....0xDEADBEEF\r\n"},
        SectionCase{"NoKeyboard",
                    84,
                    {},
                    0x06,
                    {0x00, 0x01},
                    "Info about Keyboard-Controller:\r\n"
                    "\tStatus:................0x00 0x01\r\n"
                    "\t- The Reader is not equipped with a Keyboard\r\n"},
        SectionCase{"NoPlnioUnit",
                    91,
                    {},
                    0x07,
                    {1, 2, 3},
                    "Info about PLNIO unit:\r\n\t  - no PLNIO unit detected\r\n"},
        SectionCase{"PlnioUnit",
                    91,
                    {},
                    0x07,
                    {1, 2, 0x0C, 4, 3, 2, 1},
                    "Info about PLNIO unit:\r\n"
                    "\tSoftware Revision:.....01.02\r\n"
                    "\tHardware Revision:.....0x0C\r\n"
                    "\t4 Inputs\r\n\t3 Outputs\r\n\t2 Relays\r\n\t1 Signalers\r\n"},
        SectionCase{"NoTransponderTypes",
                    91,
                    {},
                    0x08,
                    Bytes(14, 0xFF),
                    "Info about supported Transponder Types:\r\n"},
        SectionCase{
            "WifiModuleOfType64",
            64,
            {},
            0x09,
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
            "Info from Wifi Module:\r\n\t0x01 - 0x02 - 0x03 - 0x04 - 0x05 - 0x06 - 0x07 - 0x08 - 0x09 - "
            "0x0A - 0x0B - 0x0C - 0x0D - 0x0E\r\n"},
        SectionCase{"WifiModule",
                    140,
                    {},
                    0x09,
                    {1, 2, 3},
                    "Info from Wifi Module:\r\n\tSoftware Revision:.....01.02.03\r\n"},
        SectionCase{"BarcodeOfOldType140Firmware",
                    140,
                    {1, 1},
                    0x0B,
                    {1, 2, 3, 0xFF},
                    "Info from Barcode Module:\r\n\tSoftware Revision:.....01.02.03-1\r\n"},
        // The barcode type is a code: shown in hexadecimal, as its "0x" says.
        SectionCase{"BarcodeOfType140Firmware",
                    396,
                    {1, 0x50},
                    0x0B,
                    {0x1A, 0x01, 0x00, 4, 'V', '2', '.', '1'},
                    "Info from Barcode Module:\r\n"
                    "\tBarcode Type:..........0x1A\r\n"
                    "\tBuffer Size:...........256\r\n"
                    "\tSoftware Revision:.....V2.1\r\n"},
        SectionCase{"BarcodeWithVersionBytes",
                    140,
                    {1, 0x63},
                    0x0B,
                    {0x02, 0x00, 0x40, 3, 'R', '\r', '\n', 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
                    "Info from Barcode Module:\r\n"
                    "\tBarcode Type:..........0x02\r\n"
                    "\tBuffer Size:...........64\r\n"
                    "\tSoftware Revision:.....R?? - (0x1234.0x5678.0x9ABC)\r\n"},
        SectionCase{"BarcodeRevisionTooLong",
                    91,
                    {},
                    0x0B,
                    {0x02, 0x00, 0x40, 21, 'X'},
                    "Info from Barcode Module:\r\n"
                    "\tBarcode Type:..........0x02\r\n"
                    "\tBuffer Size:...........64\r\n"
                    "\tSoftware Revision:.....length error\r\n"},
        SectionCase{"PortTypesSerialAndBluetooth",
                    82,
                    {},
                    0x10,
                    {0, 0, 0, 0, 0, 0, 0, 0x21},
                    "Hardware Information:\r\n\t0x0000 - 0x0000 - 0x0000\r\n"
                    "\tSupported Port Types:..Serial, Bluetooth\r\n"},
        SectionCase{"PortTypesUpToTheHighestBit",
                    82,
                    {},
                    0x10,
                    {0, 0, 0, 0, 0, 0, 0, 0x03},
                    "Hardware Information:\r\n\t0x0000 - 0x0000 - 0x0000\r\n"
                    "\tSupported Port Types:..Serial, RS4xx\r\n"},
        SectionCase{"PortBitSixHasNoName",
                    82,
                    {},
                    0x10,
                    {0, 0, 0, 0, 0, 0, 0, 0x41},
                    "Hardware Information:\r\n\t0x0000 - 0x0000 - 0x0000\r\n"
                    "\tSupported Port Types:..Serial, \r\n"},
        SectionCase{"FunctionModeOfType43",
                    43,
                    {},
                    0x10,
                    {0, 0, 0, 0, 0, 0, 0, 0, 3},
                    "Hardware Information:\r\n\t0x0000 - 0x0000 - 0x0000\r\n"
                    "\tFunction Mode:.........3\r\n"},
        SectionCase{"UnlockedType863",
                    863,
                    {},
                    0x10,
                    {0, 0, 0, 0, 0, 0, 0x03},
                    "Hardware Information:\r\n\t0x0000 - 0x0000 - 0x0000\r\n"
                    "\tFrequency Information:.EU and FCC   unlocked\r\n"},
        SectionCase{"SamSlotsAtMostFour",
                    82,
                    {},
                    0x11,
                    {6, 0x21, 0x01, 0x31, 0x00, 0xFF},
                    "SAM Information:\r\n"
                    "\tNumber of SAM Slots:...6\r\n"
                    "\t   - SAM inserted in socket 1\r\n"
                    "\t\t Slot-Type: Infineon SAM\r\n"
                    "\t   - SAM inserted in socket 2\r\n"
                    "\t\t Slot-Type: smartcard holder slot\r\n"
                    "\t   - SAM inserted in socket 3\r\n"
                    "\t\t Slot-Type: "
                    "\t   - SAM socket 4 is not used\r\n"},
        SectionCase{"WritePermissionsAtMost18Bytes",
                    303,
                    {},
                    0x41,
                    {0x01, 0x2C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                    "Configuration Information for write\r\n"
                    "\tCFG Pages:.............300\r\n"
                    "\tCFG write permission:..0102030405060708090A0B0C0D0E0F101112\r\n"},
        SectionCase{"Bluetooth",
                    140,
                    {},
                    0x58,
                    {0x01, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5},
                    "Bluetooth-Information\r\n"
                    "\tConnected:.............yes\r\n"
                    "\tMAC-Address:...........A0:B1:C2:D3:E4:F5\r\n"},
        SectionCase{
            "DeviceInfoOfType62",
            62,
            {},
            0x80,
            {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
            "Serial Number and licensed options\r\n"
            "\tDevice-ID...............0xFFFFFFFF (4294967295)\r\n"
            "\tCustomer ID.............0x00000001\r\n"
            "\tFirmware Version........0x0002\r\n"
            "\tHF-Transponder-Driver...0x1122\r\n"
            "\tHF Firmware Functions...0x3344\r\n"
            "\tUHF-Transponder-Driver..0x5566\r\n"
            "\tUHF Firmware Functions..0x7788\r\n"},
        SectionCase{"DeviceInfoOfType94WithUhfSupport",
                    94,
                    {2},
                    0x80,
                    {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
                    "Serial Number and licensed options\r\n"
                    "\tDevice-ID...............0x00000001 (1)\r\n"
                    "\tCustomer ID.............0x00000000\r\n"
                    "\tFirmware Version........0x0000\r\n"
                    "\tTransponder-Driver......0x0000\r\n"
                    "\tFirmware Functions......0x0001 (with ISO 18000-6-C support)\r\n"},
        SectionCase{"IdentifierOfThirtyCharacters",
                    91,
                    {},
                    0x81,
                    Text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"),
                    "User configurable Identifier\r\n"
                    "\tReader-ID...............ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n"},
        // A reader cannot add lines to the update log through its identifier.
        SectionCase{"IdentifierCannotBreakTheLine",
                    91,
                    {},
                    0x81,
                    Text("GATE\r\nFAKE LINE\t\x7F"),
                    "User configurable Identifier\r\n"
                    "\tReader-ID...............GATE??FAKE LINE??\r\n"}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.name); });

// ---- network blocks -----------------------------------------------------------------------

TEST_F(ReportTest, DisabledLanShowsOnlyTheMacSection) {
    // 0x0A marks IPv4 as present but disabled. The address and gateway records are valid and hold
    // real values, so the test shows that the flags suppress their sections, not a lack of data.
    Load({{0x00, Rfc(91)},
          {0x50, {0x0A, 1, 2, 3, 4, 5, 6, 0x00}},
          {0x51, {0x0A, 10, 0, 0, 5}},
          {0x53, {0x0A, 10, 0, 0, 1}}});
    std::string rfc;
    report.AddRfcFirmwareText(rfc, false);
    // The LAN part ends the report with its own CR LF. A skipped address section must not leave
    // behind the LF that would have separated it.
    EXPECT_EQ(rfc + "\nLAN-Information\n\tLAN disabled\r\n", Full());
}

TEST_F(ReportTest, LanAddressWithoutMacAndLinkLinesByFlags) {
    // The address record stands before the MAC record here. The two sections are then requested
    // separately, so neither can rely on the other having been written first.
    Load({{0x00, Rfc(91)}, {0x51, {0x02, 10, 0, 0, 5}}, {0x50, {0x02, 1, 2, 3, 4, 5, 6, 0x02}}});
    std::string text;
    // With the flag byte 0x02 the address line for IPv4 appears alone, without a line for IPv6 and
    // without the group title.
    report.AddLanAddressText(text, false);
    EXPECT_EQ("\tIPv4-Address:..........10.0.0.5\r\n", text);
    // Empties the string so that the next comparison covers the MAC section alone.
    text.clear();
    report.AddLanMacText(text, false);
    EXPECT_EQ("\tMAC-Address:...........01:02:03:04:05:06\r\n", text);  // link bit 0 clear: no link lines
}

TEST_F(ReportTest, CombinedLanBlockNamesDisabledProtocols) {
    // 0x0F sets the bits for both protocols and both disabled bits. No address records are loaded,
    // so the combined block has to manage with mode 0x50 alone.
    Load({{0x00, Rfc(303)}, {0x50, {0x0F, 1, 2, 3, 4, 5, 6}}});
    EXPECT_EQ(std::string::npos, Full().find("IPv4-Address"));
    std::string text;
    // This method takes no flag for the source. The expected text puts the two notices before the
    // MAC address, whereas in the full report of the same reader type the MAC address comes first
    // and the enabled addresses follow it.
    report.AddLanCombinedText(text);
    EXPECT_EQ(
        "LAN-Information\n"
        "\tIPv4 supported, but disabled\n"
        "\tIPv6 supported, but disabled\n"
        "\tMAC-Address:...........01:02:03:04:05:06\r\n",
        text);
}

// ---- counts from the reader -------------------------------------------------------------------

TEST_F(ReportTest, PeripheralCountAboveTenListsTenDevices) {
    Load({{0x00, Rfc(91)}, {0x61, {1, 1, 1}}});
    // One count byte and 14 pairs make 29 bytes, which still fits the 30-byte field. The test
    // therefore exercises the limit on the number of devices and not the end of the data.
    Bytes answer{14};
    for (uint8_t i = 1; i <= 14; ++i) {
        // Every device has kind 2, the I/O board, and its own position as bus address. Device 10
        // must then show address 10, which would expose a shift in reading the pairs.
        answer.push_back(2);
        answer.push_back(i);
    }
    StoreSingleAnswer(0x61, answer);
    const std::string text = Single(0x61);
    // The printed number is limited as well: 10 and not the 14 sent by the reader, so the number
    // agrees with the list. The SAM section differs here, as it prints the reader's own count.
    EXPECT_NE(std::string::npos, text.find("\tNumber of Devices:.....10\r\n"));
    EXPECT_NE(std::string::npos,
              text.find("\t10. Device:.............External I/O-Board\r\n\t   Bus-Address:........10\r\n"));
    EXPECT_EQ(std::string::npos, text.find("11. Device"));

    // A count of zero leaves the heading and the number line. StoreSingleAnswer fills the rest
    // with zeros, so the pairs of the previous answer are gone from the store.
    StoreSingleAnswer(0x61, {0});
    EXPECT_EQ("Peripheral Devices\r\n\tNumber of Devices:.....0\r\n", Single(0x61));
}

}  // namespace

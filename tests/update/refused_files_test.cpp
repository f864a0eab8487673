// Firmware files that cannot go through, as a caller runs them: the file is refused before the
// first frame of the run, whichever of its records is at fault, on every port the reader type
// offers. Nothing of it reaches the reader (no transfer frame, nothing for an accessory, no
// flash loader or reset), every flash stays as it was, the run ends with the code the
// record's procedure would give, and the update log names the record and the cause.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "library/base/file_limits.h"
#include "matrix_fixture.h"
#include "simulator/firmware/dispatch.h"
#include "simulator/reader_profile.h"
#include "update/update_dispatch.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;

constexpr int kNoBank = -1;

// One record of a file: its controller, the bank it names, whether it comes in partitions.
struct Rec {
    ControllerType type;
    int bank = kNoBank;
    bool partitions = false;
};

struct RefusedRow {
    const char* name;
    uint16_t readerType;
    std::vector<Rec> records;  // in file order
    int code;
    std::string record;                     // how the log names the record at fault
    std::string cause;                      // and what it says of it
    std::vector<TransportKind> ports = {};  // empty: every port the reader type offers
    void (*criteria)(FirmwareFileCriteria& criteria) = nullptr;
    void (*tweak)(FirmwareControllerRecord& record) = nullptr;  // what every record names besides
    std::vector<zv::sim::PeripheralDevice> peripherals = {};
};

// The file check of the RF controllers of type 351 asks the file to name the CPU.
void CpuNamed(FirmwareControllerRecord& r) {
    if (r.controllerType != CONTROLLER_RFC) return;
    r.hasOptionalInfo = 1;
    r.manufacturerId = 1;
    r.verifyFlashSize = 1;
    r.flashSize = 512;
}

// The bootloader terminal's reader names the ports its file serves.
void EveryPortNamed(FirmwareFileCriteria& c) {
    c.hasPortTypes = 1;
    c.portTypes = PORT_TYPE_SERIAL | PORT_TYPE_SERIAL_RS4XX | PORT_TYPE_TCP | PORT_TYPE_WLAN | PORT_TYPE_USB;
}

std::vector<Rec> AccAnd(std::initializer_list<Rec> rest) {
    std::vector<Rec> records{{CONTROLLER_ACC}};
    records.insert(records.end(), rest);
    return records;
}

// The most records a file may hold: an ACC and then every other a record of a controller that
// takes one.
std::vector<Rec> SixtyFourRecords() {
    std::vector<Rec> records{{CONTROLLER_ACC}};
    while (records.size() < kMaxFirmwareRecords) records.push_back({CONTROLLER_BL});
    return records;
}

const std::vector<RefusedRow>& Rows() {
    static const std::vector<RefusedRow> rows = {
        {"TwoBootloaders", 45, AccAnd({{CONTROLLER_BL}, {CONTROLLER_BL}}), UPD_ERR_MULTIPLE_BANKS,
         "record 2 (BL)",
         "is one of 2 BL records in the file (records 2 and 3), and the update of BL takes one"},
        // Type 84 takes a file without a bootloader over its serial port and USB only.
        {"TwoKeyboards",
         84,
         AccAnd({{CONTROLLER_KB}, {CONTROLLER_KB}}),
         UPD_ERR_MULTIPLE_BANKS,
         "record 2 (KB)",
         "is one of 2 KB records in the file (records 2 and 3), and the update of KB takes one",
         {TransportKind::Serial, TransportKind::Usb}},
        {"TwoScr", 45, AccAnd({{CONTROLLER_SCR}, {CONTROLLER_SCR}}), UPD_ERR_MULTIPLE_BANKS, "record 2 (SCR)",
         "is one of 2 SCR records in the file (records 2 and 3), and the update of SCR takes one"},
        {"TwoRfControllers", 86, AccAnd({{CONTROLLER_RFC}, {CONTROLLER_RFC}}), UPD_ERR_MULTIPLE_BANKS,
         "record 2 (RFC)",
         "is one of 2 RFC records in the file (records 2 and 3), and the update of RFC takes one"},
        {"ABankNamedTwice", 45, AccAnd({{CONTROLLER_RFC, 1}, {CONTROLLER_RFC, 1}}), UPD_ERR_MULTIPLE_BANKS,
         "records 2 and 3 (RFC)",
         "each name bank 1, and the update tells the RFC records apart by their bank numbers alone"},
        {"TwoRfControllersWithoutBanks",
         351,
         AccAnd({{CONTROLLER_RFC}, {CONTROLLER_RFC}}),
         UPD_ERR_MULTIPLE_BANKS,
         "record 2 (RFC)",
         "has no bank number, and the file holds 2 RFC records (records 2 and 3), which the update tells "
         "apart by their bank numbers alone",
         {},
         nullptr,
         CpuNamed},
        {"PartitionedAccAndTwoRfControllers", 94,
         std::vector<Rec>{{CONTROLLER_ACC, kNoBank, true}, {CONTROLLER_RFC}, {CONTROLLER_RFC}},
         UPD_ERR_MULTIPLE_BANKS, "record 2 (RFC)",
         "is one of 2 RFC records in the file (records 2 and 3), and the update of RFC takes one"},
        {"SixtyFourRecords", 45, SixtyFourRecords(), UPD_ERR_MULTIPLE_BANKS, "record 2 (BL)",
         "is one of 63 BL records in the file (records 2, 3, 4,"},
        {"AControllerNobodyKnows", 45, AccAnd({{0x70000}}), UPD_ERR_UNSUPPORTED_CONTROLLER,
         "record 2 (controller type 0x70000)", "is for a controller this program does not know"},
        {"TheTerminalOverTcp",
         61,
         AccAnd({{CONTROLLER_RFC}}),
         UPD_ERR_PORT_TYPE,
         "record 2 (RFC)",
         "goes through the reader's bootloader terminal, which the serial port and USB reach and TCP/IP "
         "does not",
         {TransportKind::Tcp},
         EveryPortNamed},
        {"ThePartitionedAccAndTheTerminalOverTcp",
         94,
         std::vector<Rec>{{CONTROLLER_ACC, kNoBank, true}, {CONTROLLER_RFC}},
         UPD_ERR_PORT_TYPE,
         "record 2 (RFC)",
         "goes through the reader's bootloader terminal, which the serial port and USB reach and TCP/IP "
         "does not",
         {TransportKind::Tcp}},
        {"ALedControllerTheReaderLacks",
         43,
         {{CONTROLLER_LED}},
         UPD_ERR_FIRMWARE_REQUIREMENTS,
         "record 1 (LED)",
         "is for a device the reader lacks:\nA Reader without LED-Controller is detected.\nPlease connect "
         "your LED-Controller and try again."},
        {"AnAccAndALedControllerTheReaderLacks",
         43,
         AccAnd({{CONTROLLER_LED}}),
         UPD_ERR_FIRMWARE_REQUIREMENTS,
         "record 2 (LED)",
         "is for a device the reader lacks:\nA Reader without LED-Controller is detected.\nPlease connect "
         "your LED-Controller and try again.",
         {},
         nullptr,
         nullptr,
         {AccessoryDevice(zv::sim::kPeopleCounter, 3)}},
        {"AUpcControllerTheReaderLacks",
         130,
         {{CONTROLLER_UPC}},
         UPD_ERR_FIRMWARE_REQUIREMENTS,
         "record 1 (UPC)",
         "is for a device the reader lacks:\nA Reader without UPC-Controller is detected.\nPlease connect "
         "your UPC-Controller and try again."},
        {"AnAccAndAUpcControllerTheReaderLacks",
         130,
         AccAnd({{CONTROLLER_UPC}}),
         UPD_ERR_FIRMWARE_REQUIREMENTS,
         "record 2 (UPC)",
         "is for a device the reader lacks:\nA Reader without UPC-Controller is detected.\nPlease connect "
         "your UPC-Controller and try again.",
         {},
         nullptr,
         nullptr,
         {AccessoryDevice(zv::sim::kLedController, 3)}},
    };
    return rows;
}

// The port kinds the reader type offers (LAN or WLAN: TCP).
std::vector<TransportKind> PortsOf(uint16_t readerType) {
    const auto profile = zv::sim::MakeReaderProfile(readerType);
    std::vector<TransportKind> ports;
    if (!profile) return ports;
    if (profile->portTypes & (zv::sim::kPortLan | zv::sim::kPortWlan)) ports.push_back(TransportKind::Tcp);
    if (profile->portTypes & (zv::sim::kPortSerial | zv::sim::kPortRs4xx))
        ports.push_back(TransportKind::Serial);
    if (profile->portTypes & zv::sim::kPortUsb) ports.push_back(TransportKind::Usb);
    return ports;
}

struct RefusedCase {
    size_t row;
    TransportKind kind;
};

std::vector<RefusedCase> AllCases() {
    std::vector<RefusedCase> cases;
    for (size_t i = 0; i < Rows().size(); ++i) {
        const RefusedRow& row = Rows()[i];
        for (const TransportKind kind : row.ports.empty() ? PortsOf(row.readerType) : row.ports)
            cases.push_back({i, kind});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<RefusedCase>& info) {
    return std::string(Rows()[info.param.row].name) + "_" + zv::sim::TransportName(info.param.kind);
}

// The reader of the row: every controller holding an image of its own and running kOld, the
// peripheral bus as the row has it; a run that sends anything has the windows to do it in.
zv::sim::ReaderOptions ReaderOf(const RefusedRow& row) {
    zv::sim::ReaderOptions o;
    o.type = row.readerType;
    o.bootMs = 2000;
    for (const Controller c : kEveryController) o.versions[c] = kOld;
    HoldAnImageInEveryController(o);
    for (const auto p : zv::sim::fw::DispatchRow(row.readerType, 0)) {
        const uint8_t target = zv::sim::fw::InfoOf(p).target;
        if (target != 0) o.transfer[target].maxTimeoutMs = 65535;
    }
    o.peripherals = row.peripherals;
    return o;
}

// The file of the row. The program's writer refuses to write two records of a controller that
// takes one, as the update must refuse to install them: FPGA records stand in for them, and
// the file is then put right (each controller's type, and the header's keyed checksum made
// anew over the file as it now reads).
std::string WriteRowFile(const TempDir& files, const RefusedRow& row) {
    std::map<ControllerType, int> count;
    for (const Rec& rec : row.records) ++count[rec.type];
    const auto standsIn = [&](ControllerType type) {
        return count[type] > 1 && type != CONTROLLER_FPGA && type != CONTROLLER_RFC && type != CONTROLLER_ACC;
    };
    bool standIns = false;
    const std::string path =
        WriteFirmwareFile(files, "refused.xml", true, row.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            data.criteria.readerAssemblies = {static_cast<uint8_t>(row.readerType >> 8)};
            if (row.criteria) row.criteria(data.criteria);
            uint32_t seed = 1;
            for (const Rec& rec : row.records) {
                std::unique_ptr<FirmwareControllerRecord> record;
                if (rec.partitions) {
                    record = PartitionRecord(rec.type, 3);
                } else {
                    const DispatchRow* dispatch = FindDispatchRow(rec.type, row.readerType, DispatchFacts{});
                    const auto image = MakeTestImage(3000, kNew, seed++);
                    record = Record(rec.type,
                                    dispatch != nullptr ? AsFileText(image, dispatch->conversion) : image);
                }
                record->firmwareVersion = "2.1.0";
                if (rec.bank != kNoBank) {
                    record->hasBankNumber = 1;
                    record->bankNumber = static_cast<uint32_t>(rec.bank);
                }
                if (row.tweak) row.tweak(*record);
                if (standsIn(rec.type)) {
                    record->controllerType = CONTROLLER_FPGA;
                    standIns = true;
                }
                data.AddRecord(std::move(record));
            }
        });
    if (!standIns) return path;

    // The controllers are written in file order.
    std::string text = TempDir::Read(path);
    const std::string open = "<controller-type>", close = "</controller-type>";
    size_t at = 0;
    for (const Rec& rec : row.records) {
        at = text.find(open, at);
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return path;
        at += open.size();
        const size_t end = text.find(close, at);
        text.replace(at, end - at, std::to_string(rec.type));
    }
    files.Write("refused.xml", text);
    FirmwareUpdateData read;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 parser(&read);
    parser.SetVerifyChecksum(false);
    EXPECT_EQ(parser.ReadFile(path.c_str(), "", "", nullptr, 0), 0);
    FirmwareFileKey key{};
    EXPECT_EQ(GetFirmwareFileKey(key), 0);
    const uint32_t checksum = CalcCrc16(parser.CalcChecksum(), key.data(), key.size());
    // The header's checksum comes before every controller's.
    const size_t value = text.find("<checksum>") + std::string("<checksum>").size();
    text.replace(value, text.find("</checksum>", value) - value,
                 std::to_string(static_cast<int32_t>(checksum)));
    files.Write("refused.xml", text);
    return path;
}

// What the reader holds that a run could change: the flash of every controller and of every
// accessory.
struct Held {
    std::map<Controller, std::vector<uint8_t>> flash;
    std::vector<std::vector<uint8_t>> accessories;
    bool operator==(const Held&) const = default;
};

Held HeldBy(ProcedureRig& rig) {
    Held held;
    for (const Controller c : kEveryController) held.flash[c] = rig.Reader().FlashImage(c);
    for (const auto& d : rig.Reader().Peripherals()) held.accessories.push_back(d.flash);
    return held;
}

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, IsRefusedBeforeTheFirstFrameNamingTheRecord) {
    const RefusedRow& row = Rows()[GetParam().row];
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(GetParam().kind, ReaderOf(row)));
    TempDir files;
    const std::string file = WriteRowFile(files, row);
    const Held before = HeldBy(rig);

    const RunOutcome outcome = RunFile(rig, file, 30000);
    ASSERT_TRUE(outcome.ended) << rig.Progress();
    EXPECT_EQ(outcome.result, row.code) << rig.Progress();
    // Nothing that changes a reader went to it: no transfer frame, no frame for an accessory,
    // no flash loader start, no CPU reset.
    for (const auto& c : rig.Reader().CommandLog()) {
        EXPECT_TRUE(c.command != 0x0F && c.command != 0x9F && c.command != 0x55 && c.command != 0x63)
            << "command 0x" << std::hex << static_cast<int>(c.command) << " reached the reader\n"
            << rig.Progress();
    }
    EXPECT_TRUE(HeldBy(rig) == before) << "a flash changed";
    const std::string refusal = "Firmware file refused before the update: " + row.record + " " + row.cause;
    EXPECT_TRUE(Has(rig.Progress(), refusal)) << rig.Progress();
    const std::string log = KeptLogText(rig);
    EXPECT_TRUE(Has(log, refusal)) << log;
    EXPECT_FALSE(Has(log, "Update 1:")) << "a record was started:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedFile, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace

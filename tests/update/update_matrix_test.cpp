// Every row of the update driver's dispatch table, end to end: a firmware file for a reader of
// a matching type is read, checked and installed by the update module on each port kind the
// reader offers; afterwards the controller's flash holds the file's image and the reader
// reports the new version. One table, one test body; a dispatch row without a row here fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "loader_procedure_helpers.h"
#include "matrix_fixture.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "simulator/firmware/dispatch.h"
#include "simulator/firmware/transfer.h"
#include "simulator/reader_profile.h"
#include "tests/common/record_text.h"
#include "update/update_dispatch.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using zv::sim::Version;

enum PortBit : uint8_t { kSerial = 1, kUsb = 2, kTcp = 4, kAnyPort = 7 };

// What a procedure needs beyond the common reader: the time scale its answer windows ask
// for, what is installed on the reader once it runs, and the image as the file carries it
// with what then lands in the flash.
struct RowKit {
    double timeScale = kProcedureTimeScale;
    void (*started)(ProcedureRig& rig) = nullptr;
    std::vector<uint8_t> (*fileImage)(const std::vector<uint8_t>& image) = nullptr;  // default: the image
    std::vector<uint8_t> (*inFlash)(const std::vector<uint8_t>& image) = nullptr;    // default: the image
    void (*criteria)(FirmwareFileCriteria& criteria) = nullptr;  // what the reader type asks of a file
    void (*options)(zv::sim::ReaderOptions& options) = nullptr;  // what the reader holds beyond the row's
    void (*record)(FirmwareControllerRecord& record) = nullptr;  // what the record names beyond the image
    // Where the image lands and the version the updated part runs, when not the row's
    // controller flash and the version the reader reports.
    std::vector<uint8_t> (*landed)(ProcedureRig& rig) = nullptr;
    Version (*runs)(ProcedureRig& rig) = nullptr;
    // The port kinds the row runs on where the file asks for one the reader's profile lacks.
    uint8_t ports = 0;
};

// The RF controller's bootloader terminal: the windows in which it must answer keep a second
// of real time whatever the clock; the last XMODEM block is filled up with 0x1A.
const RowKit kTerminal{
    kTerminalTimeScale,
    [](ProcedureRig& rig) { zv::sim::fw::SetBootloaderTerminal(rig.Reader(), {}); },
    nullptr,
    [](const std::vector<uint8_t>& image) {
        std::vector<uint8_t> padded = image;
        padded.resize((image.size() + 127) / 128 * 128, 0x1A);
        return padded;
    },
    // A file for reader type 80 names the model it is made for.
    [](FirmwareFileCriteria& c) {
        c.hasOptional = 1;
        c.optionalEntries = {"MODEL=C"};
    },
};

// The barcode engine: the image travels as records of at most 200 bytes behind an 8-byte
// header, and the engine keeps their payload; after the reconnect the procedure's own
// "Timeout" of 5 s must be a second of real time.
const RowKit kBarcodeEngine{
    0.2,
    nullptr,
    [](const std::vector<uint8_t>& payload) { return BarcodeEngineImage(payload); },
    nullptr,
};

// The combined RF controller and FPGA image of types 44 and 94: the reader tells its version as
// the RF controller's software revision, which runs the old version before the update and the
// image's after it.
const RowKit kCombinedImage{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](zv::sim::ReaderOptions& o) { o.versions[Controller::Rfc] = kOld; },
    nullptr,
    nullptr,
    [](ProcedureRig& rig) { return ReportedVersion(rig, Controller::Rfc); },
};

// Readers whose file must name the RF controller's CPU: the simulated reader's (maker 1,
// 512 kB flash).
const RowKit kCpuNamed{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareControllerRecord& r) {
        r.hasOptionalInfo = 1;
        r.manufacturerId = 1;
        r.verifyFlashSize = 1;
        r.flashSize = 512;
    },
};

// Readers whose file must name the port kinds it serves: all of them.
const RowKit kPortsNamed{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareFileCriteria& c) {
        c.hasPortTypes = 1;
        c.portTypes =
            PORT_TYPE_SERIAL | PORT_TYPE_SERIAL_RS4XX | PORT_TYPE_TCP | PORT_TYPE_WLAN | PORT_TYPE_USB;
    },
};

// Readers whose first activate after the flash-loader start waits 10 s of program time for the
// reader to come back: a tenth of the clock keeps that window at a second of real time.
const RowKit kFirstActivateWindow{0.1};

// Readers whose loader waits for the user's button: it is pressed at the third input query
// (after the CPU-reset check); the button windows keep their answer time.
const RowKit kButton{
    kHalfTimeoutScale, nullptr,
    nullptr,           nullptr,
    nullptr,           [](zv::sim::ReaderOptions& o) { o.transfer[TARGET_RFC].buttonPressedAtQuery = 3; },
};

const RowKit kButtonPortsNamed{
    kButton.timeScale, nullptr, nullptr, nullptr, kPortsNamed.criteria, kButton.options,
};

// Type 84 takes a bootloader only over TCP/IP (and gives the reader 20 s to come back: a
// slower clock keeps that at a second of real time); its file names the CPU.
const RowKit kTcpBootloader{
    0.05, nullptr, nullptr, nullptr, nullptr, nullptr, kCpuNamed.record, nullptr, nullptr, kTcp,
};

// Type 20 comes in variants the file must name (with USB or without).
const RowKit kVariantsNamed{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareFileCriteria& c) {
        c.hasOptional = 1;
        c.optionalEntries = {"TB", "TBU"};
    },
};

// A reader with several RF controller banks takes a file whose record names its bank.
const RowKit kBankNamed{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareControllerRecord& r) {
        r.hasBankNumber = 1;
        r.bankNumber = 2;
    },
};

// An FPGA runs its new image once the RF controller restarts: the record asks for that
// restart (without it the new version shows only from the reader's next power-up).
const RowKit kRfcRestart{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareControllerRecord& r) { r.rfcReset = 1; },
};

// A module bank: the record's subtype names the bank, its version the bank's version.
constexpr uint16_t kBank = 2;
const RowKit kModuleBank{
    kProcedureTimeScale,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](FirmwareControllerRecord& r) { r.controllerSubType = kBank; },
    [](ProcedureRig& rig) {
        const auto bank = rig.Reader().ModuleBank(kBank);
        return bank.complete ? bank.image : std::vector<uint8_t>{};
    },
    [](ProcedureRig& rig) { return rig.Reader().ModuleBank(kBank).version; },
};

// Accessories on the reader's peripheral bus: one of the procedure's kind (and one of
// another kind, left alone) at bus addresses the procedure looks for; their restart window
// of 20 s keeps a second of real time.
constexpr uint8_t kAccessoryAddress = 3;
template <uint8_t kType>
const RowKit kAccessory{
    0.05,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](zv::sim::ReaderOptions& o) {
        o.peripherals = {
            AccessoryDevice(kType, kAccessoryAddress),
            AccessoryDevice(kType == zv::sim::kExternalIo ? zv::sim::kLedController : zv::sim::kExternalIo,
                            7)};
    },
    nullptr,
    [](ProcedureRig& rig) { return AccessoryFlash(rig, kAccessoryAddress); },
    [](ProcedureRig& rig) { return AccessoryVersion(rig, kAccessoryAddress); },
};

// One case: a record of `controller` on a reader of `readerType` (with the facts the row's
// condition looks at). It runs on every port kind the reader type offers, narrowed by `ports`
// where the procedure serves fewer. `pending` names why a row does not run end to end yet
// (its reader or file is not set up here yet): it is skipped with that reason.
struct MatrixRow {
    ControllerType controller;
    uint16_t readerType;
    Controller flash;  // the simulated reader's controller that receives the image
    uint8_t ports = kAnyPort;
    uint8_t readerRevision = 0;
    uint8_t hardwareType = 0;
    bool partitions = false;
    const char* pending = nullptr;
    const RowKit* kit = nullptr;
};

// Grouped as the dispatch table is; the comment names the procedure the row reaches.
const MatrixRow kMatrix[] = {
    // ACC
    {CONTROLLER_ACC, 94, Controller::Acc, kAnyPort, 0, 0, true},  // UpdateAccPartitions
    {CONTROLLER_ACC, 44, Controller::Acc},                        // UpdateAccSingleImage
    {CONTROLLER_ACC, 45, Controller::Acc},                        // UpdateAcc

    // FPGA, keyboard controller, RF controllers with the flash loader, module banks
    {CONTROLLER_FPGA, 43, Controller::Fpga, kAnyPort, 0, 0, false, nullptr, &kRfcRestart},  // UpdateFpga
    {CONTROLLER_FPGA, 94, Controller::Fpga, kAnyPort, 0, 0, false, nullptr,
     &kCombinedImage},                                                                     // UpdateRfcFpga
    {CONTROLLER_FPGA, 44, Controller::Fpga, kTcp, 0, 0, false, nullptr, &kCombinedImage},  // UpdateRfcFpga
    {CONTROLLER_KB, 84, Controller::Keyboard, kAnyPort, 0, 0, false},  // UpdateKeyboardController
    {CONTROLLER_RFC, 84, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kCpuNamed},  // UpdateRfcType82
    {CONTROLLER_RFC, 86, Controller::Rfc, kAnyPort, 0, 0, false},                       // UpdateRfcType86
    {CONTROLLER_RFC, 86, Controller::Rfc, kAnyPort, 1, 0, false, nullptr,
     &kFirstActivateWindow},  // UpdateRfcType89
    {CONTROLLER_RFC, 89, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kFirstActivateWindow},                                       // UpdateRfcType89
    {CONTROLLER_RFC, 13, Controller::Rfc, kAnyPort, 0, 0, false},  // UpdateRfcType13
    {CONTROLLER_RFC, 20, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kVariantsNamed},                                                             // UpdateRfcType20
    {0x60001, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60011, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60020, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60031, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60041, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60061, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank
    {0x60071, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kModuleBank},  // UpdateModuleBank

    // RF controllers of the mid-range, long-range and UHF readers, bootloaders
    {CONTROLLER_RFC, 43, Controller::Rfc, kAnyPort, 0, 0, false},  // UpdateRfcType43
    {CONTROLLER_RFC, 45, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kBankNamed},  // UpdateRfcBanks (S3 banks)
    {CONTROLLER_RFC, 91, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kCpuNamed},  // UpdateRfcBanks, bit 0x80 clear
    {CONTROLLER_RFC, 91, Controller::Rfc, kAnyPort, 0, 0x80, false, nullptr,
     &kCpuNamed},  // UpdateRfcBanks, bit 0x80 set
    {CONTROLLER_RFC, 351, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kCpuNamed},                                                  // UpdateRfcBanks (binary)
    {CONTROLLER_RFC, 54, Controller::Rfc, kAnyPort, 0, 0, false},  // UpdateRfcType54
    {CONTROLLER_RFC, 50, Controller::Rfc, kAnyPort, 0, 0, false},  // UpdateRfcType50
    {CONTROLLER_RFC, 64, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kButton},  // UpdateRfcType64
    {CONTROLLER_RFC, 62, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kButtonPortsNamed},  // UpdateRfcType62
    {CONTROLLER_BL, 84, Controller::Bootloader, kAnyPort, 0, 0, false, nullptr,
     &kTcpBootloader},                                                   // UpdateBlType84
    {CONTROLLER_BL, 86, Controller::Bootloader, kAnyPort, 1, 0, false},  // UpdateBlType89
    {CONTROLLER_BL, 89, Controller::Bootloader, kAnyPort, 0, 0, false},  // UpdateBlType89
    {CONTROLLER_BL, 43, Controller::Bootloader, kAnyPort, 0, 0, false},  // UpdateBlType43
    {CONTROLLER_BL, 45, Controller::Bootloader, kAnyPort, 0, 0, false},  // UpdateBlType45
    // (type 351 has a ReaderAssembly of 1: the activate names the reader)
    {CONTROLLER_BL, 351, Controller::Bootloader, kAnyPort, 0, 0, false},  // UpdateBlType45
    {CONTROLLER_BL, 64, Controller::Bootloader, kAnyPort, 0, 0, false},   // UpdateBlType64

    // accessories on the peripheral bus, WLAN modules
    {CONTROLLER_GPC, 44, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kAccessory<zv::sim::kPeopleCounter>},  // UpdateGpcType44
    {CONTROLLER_GPC, 43, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kAccessory<zv::sim::kPeopleCounter>},  // UpdateGpcType43
    {CONTROLLER_LED, 43, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kAccessory<zv::sim::kLedController>},  // UpdateLedController
    {CONTROLLER_UPC, 130, Controller::Rfc, kAnyPort, 0, 0, false, nullptr,
     &kAccessory<zv::sim::kPeopleCounter2>},  // UpdateUpcController
    // (type 140 over its own WLAN: the WLAN module is not updated through itself, -118)
    {CONTROLLER_WLAN, 140, Controller::Wlan, kUsb},                  // UpdateWlanKermit
    {CONTROLLER_WLAN, 64, Controller::Wlan, kAnyPort, 0, 0, false},  // UpdateWlanType64

    // barcode engine, XMODEM through the bootloader terminal
    // (USB: the engine is opened again by the reader's device id, which the simulated reader
    // does not share with its USB device)
    {CONTROLLER_BC, 396, Controller::Barcode, kTcp, 0, 0, false, nullptr,
     &kBarcodeEngine},                                                                  // UpdateBarcodeEngine
    {CONTROLLER_RFC, 80, Controller::Rfc, kAnyPort, 0, 0, false, nullptr, &kTerminal},  // UpdateRfcXmodem

    // Rows without a procedure: refused, converted only, skipped.
    {CONTROLLER_RFC, 86, Controller::Rfc, kAnyPort, 2},        // a reader revision no procedure knows
    {CONTROLLER_BL, 86, Controller::Bootloader},               // converted, nothing for revision 0
    {CONTROLLER_BL, 86, Controller::Bootloader, kAnyPort, 2},  // a reader revision no procedure knows
    {CONTROLLER_SCR, 45, Controller::Rfc},                     // no update for this controller
};

DispatchFacts FactsOf(const MatrixRow& row) {
    DispatchFacts facts;
    facts.hasPartitions = row.partitions;
    facts.readerRevision = row.readerRevision;
    facts.hardwareType = row.hardwareType;
    return facts;
}

const DispatchRow* DispatchRowOf(const MatrixRow& row) {
    return FindDispatchRow(row.controller, row.readerType, FactsOf(row));
}

// The port kinds the reader type offers (LAN or WLAN: TCP).
uint8_t PortsOf(uint16_t readerType) {
    const auto profile = zv::sim::MakeReaderProfile(readerType);
    if (!profile) return 0;
    uint8_t ports = 0;
    if (profile->portTypes & (zv::sim::kPortSerial | zv::sim::kPortRs4xx)) ports |= kSerial;
    if (profile->portTypes & zv::sim::kPortUsb) ports |= kUsb;
    if (profile->portTypes & (zv::sim::kPortLan | zv::sim::kPortWlan)) ports |= kTcp;
    return ports;
}

std::string DescribeDispatchRow(const DispatchRow& row) {
    std::string text = ControllerDisplayName(row.firstType);
    if (row.lastType != row.firstType) text += ".." + ControllerDisplayName(row.lastType);
    text += " on reader types {";
    for (size_t i = 0; i < row.readerTypes.count; ++i)
        text += (i ? "," : "") + std::to_string(row.readerTypes.types[i]);
    text += row.readerTypes.Empty() ? "any other}" : "}";
    text += std::string(" condition ") + std::to_string(static_cast<int>(row.condition));
    if (row.Name()[0] != '\0') text += std::string(" (") + row.Name() + ")";
    return text;
}

// The reader of the row, at the old versions, with an image in every controller, answering
// every transfer with the longest maximum time-out (so each answer has a second of real time)
// and the row's own transfer in packets of at most kMatrixPacketLength.
zv::sim::ReaderOptions ReaderOf(const MatrixRow& row) {
    zv::sim::ReaderOptions o;
    o.type = row.readerType;
    o.bootMs = 2000;
    o.versions[row.flash] = kOld;
    if (row.controller == CONTROLLER_ACC) o.versions[Controller::Acc] = kOld;
    o.readerRevision = row.readerRevision;
    o.hardwareType = row.hardwareType;
    HoldAnImageInEveryController(o);
    for (const auto p : zv::sim::fw::DispatchRow(row.readerType, row.readerRevision)) {
        const uint8_t target = zv::sim::fw::InfoOf(p).target;
        if (target != 0) o.transfer[target].maxTimeoutMs = 65535;
    }
    const DispatchRow* dispatch = DispatchRowOf(row);
    const auto* own = dispatch != nullptr ? SimulatedProcedure(dispatch->Name()) : nullptr;
    if (own != nullptr && own->target != 0 && own->packetLimit > kMatrixPacketLength)
        o.transfer[own->target].packetLength = kMatrixPacketLength;
    return o;
}

struct MatrixCase {
    size_t row;
    TransportKind kind;
};

// The port kinds a row runs on.
uint8_t RowPorts(const MatrixRow& row) {
    if (row.kit != nullptr && row.kit->ports != 0) return row.kit->ports;
    return PortsOf(row.readerType) & row.ports;
}

std::vector<MatrixCase> AllCases() {
    std::vector<MatrixCase> cases;
    for (size_t i = 0; i < std::size(kMatrix); ++i) {
        const uint8_t ports = RowPorts(kMatrix[i]);
        if (ports & kTcp) cases.push_back({i, TransportKind::Tcp});
        if (ports & kSerial) cases.push_back({i, TransportKind::Serial});
        if (ports & kUsb) cases.push_back({i, TransportKind::Usb});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<MatrixCase>& info) {
    const MatrixRow& row = kMatrix[info.param.row];
    const DispatchRow* dispatch = DispatchRowOf(row);
    std::string name = dispatch != nullptr && dispatch->Name()[0] != '\0' ? dispatch->Name() : "NoProcedure";
    name += "_" + ControllerDisplayName(row.controller) + "_T" + std::to_string(row.readerType);
    if (row.readerRevision) name += "_Rev" + std::to_string(row.readerRevision);
    if (row.hardwareType) name += "_Hw" + std::to_string(row.hardwareType);
    if (row.partitions) name += "_Partitions";
    name += std::string("_") + zv::sim::TransportName(info.param.kind);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Every dispatch row has a matrix row that reaches it, on a reader type the simulated reader
// serves and on at least one port kind; and every matrix row reaches a dispatch row.
TEST(UpdateMatrix, EveryDispatchRowHasARow) {
    const auto table = DispatchTable();
    std::set<const DispatchRow*> reached;
    for (const MatrixRow& row : kMatrix) {
        SCOPED_TRACE(ControllerDisplayName(row.controller) + " on type " + std::to_string(row.readerType));
        const DispatchRow* dispatch = DispatchRowOf(row);
        EXPECT_NE(dispatch, nullptr) << "the row reaches no dispatch row";
        EXPECT_TRUE(zv::sim::MakeReaderProfile(row.readerType).has_value())
            << "a type the simulated reader lacks";
        EXPECT_NE(RowPorts(row), 0) << "no port kind to run on";
        if (dispatch != nullptr) reached.insert(dispatch);
    }
    for (const DispatchRow& row : table)
        EXPECT_TRUE(reached.count(&row)) << "dispatch row without a matrix row: " << DescribeDispatchRow(row);
}

RowKit KitOf(const MatrixRow& row) {
    return row.kit != nullptr ? *row.kit : RowKit{};
}

// The reader of the row on `kind`, with what its kit installs.
void StartRow(ProcedureRig& rig, const MatrixRow& row, TransportKind kind) {
    const RowKit kit = KitOf(row);
    zv::sim::ReaderOptions options = ReaderOf(row);
    if (kit.options) kit.options(options);
    ASSERT_NO_FATAL_FAILURE(rig.Start(kind, options));
    if (kit.started) kit.started(rig);
}

// The file of the row: one record of the row's controller, its image in the form the row
// converts from; format 2.0 on TCP and 1.3 elsewhere, so both readers of files are on the
// road. (Format 1.3 knows no reader revision or assembly: a reader with either gets 2.0.)
// `expected` gets what lands in the flash.
std::string WriteRowFile(const TempDir& files, const MatrixRow& row, TransportKind kind,
                         std::vector<uint8_t>& expected) {
    const RowKit kit = KitOf(row);
    const DispatchRow* dispatch = DispatchRowOf(row);
    const Conversion conversion = dispatch != nullptr ? dispatch->conversion : Conversion::None;
    const bool v2 = kind == TransportKind::Tcp || row.readerRevision != 0 || row.readerType > 0xFF;
    return WriteFirmwareFile(files, "matrix.xml", v2, row.readerType, [&](FirmwareUpdateData& data) {
        data.ClearControllerMap();
        data.criteria.readerRevisions = {row.readerRevision};
        data.criteria.readerAssemblies = {static_cast<uint8_t>(row.readerType >> 8)};
        if (kit.criteria) kit.criteria(data.criteria);
        std::unique_ptr<FirmwareControllerRecord> record;
        if (row.partitions) {
            record = PartitionRecord(row.controller, 3);
            record->partitionData[3] = MakeTestImage(4096, kNew, 3);
            record->partitionDataSize[3] = 4096;
            record->partitionChecksum[3] = ImageCrc(record->partitionData[3]);
            record->accReset = 1;
            for (const auto& [number, image] : record->partitionData)
                expected.insert(expected.end(), image.begin(), image.end());
        } else {
            const auto image = MakeTestImage(5000, kNew);
            expected = kit.inFlash ? kit.inFlash(image) : image;
            const auto carried = kit.fileImage ? kit.fileImage(image) : image;
            record = Record(row.controller, AsFileText(carried, conversion));
        }
        record->firmwareVersion = "2.1.0";
        if (kit.record) kit.record(*record);
        data.AddRecord(std::move(record));
    });
}

class UpdateMatrixRun : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(UpdateMatrixRun, InstallsTheImageAndTheReaderReportsTheNewVersion) {
    const MatrixRow& row = kMatrix[GetParam().row];
    const DispatchRow* dispatch = DispatchRowOf(row);
    ASSERT_NE(dispatch, nullptr);
    const bool runs = dispatch->action == DispatchAction::Run;
    if (row.pending != nullptr) GTEST_SKIP() << dispatch->Name() << ": " << row.pending;
    ASSERT_TRUE(!runs || dispatch->family != nullptr)
        << dispatch->Name() << " has no procedure in the dispatch table";

    const RowKit kit = KitOf(row);
    ProcedureRig rig(kit.timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, row, GetParam().kind));
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, row, GetParam().kind, expected);

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end in time:\n" << rig.Progress();
    const std::string progress = rig.Progress();

    switch (dispatch->action) {
        case DispatchAction::Run: {
            ASSERT_EQ(outcome.result, 0) << progress << KeptLogText(rig);
            EXPECT_GE(MostPacketsAnnounced(rig.progress), kLeastPackets) << "the image went in fewer packets";
            EXPECT_EQ(kit.landed ? kit.landed(rig) : rig.Reader().FlashImage(row.flash), expected);
            {
                // The run tells the controller updated, by the version read back where the reader
                // tells one.
                const std::vector<ControllerOutcome> outcomes = rig.module.Outcomes();
                ASSERT_EQ(outcomes.size(), 1u);
                EXPECT_EQ(outcomes[0].outcome, Outcome::Updated) << OutcomeLine(outcomes[0]) << "\n"
                                                                 << progress;
                // (A bootloader and a keyboard controller tell two numbers.)
                const std::string& now = outcomes[0].now;
                EXPECT_TRUE(now.empty() || now == "2.1.0" || now == "2.1") << OutcomeLine(outcomes[0]);
                if (!now.empty()) {
                    EXPECT_TRUE(Has(progress, "Reading the Reader's information after the update...OK\n"))
                        << progress;
                }
                EXPECT_TRUE(Has(progress, OutcomeLine(outcomes[0]) + "\n")) << progress;
            }
            ASSERT_TRUE(ReachReaderAgain(rig));
            EXPECT_EQ(kit.runs ? kit.runs(rig) : ReportedVersion(rig, row.flash), kNew);
            // Where the reader tells the version, a check of the same file now finds nothing to do.
            if (!rig.module.Outcomes()[0].now.empty()) {
                const UpdatePlan again = PlanUpdates(rig.module.FirmwareData(), rig.reader.GetReaderInfo());
                EXPECT_TRUE(PlanIsDone(again)) << again.text;
            }
            break;
        }
        // (No procedure runs: RunFile has seen every controller's flash left as it was.)
        case DispatchAction::Refuse:
            EXPECT_EQ(outcome.result, UPD_ERR_DEVICE_INFO_REQUIREMENTS) << progress;
            break;
        case DispatchAction::ConvertOnly:
        case DispatchAction::Skip: {
            // A file of nothing but such a record holds no update for the reader: refused before
            // anything is sent. One whose record is converted runs, and writes nothing.
            const bool refused = dispatch->action == DispatchAction::Skip;
            EXPECT_EQ(outcome.result, refused ? UPD_ERR_NOTHING_FOR_READER : 0) << progress;
            ASSERT_EQ(rig.module.Outcomes().size(), 1u);
            EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
            EXPECT_TRUE(
                Has(progress, refused ? "the file holds no update for this Reader"
                                      : "Update of " + ControllerDisplayName(row.controller) + " skipped: "))
                << progress;
            EXPECT_EQ(rig.Reader().ControllerVersion(row.flash), kOld);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateMatrixRun, ::testing::ValuesIn(AllCases()), CaseName);

// ---- the answer to the restart damaged on a serial line -------------------------------------

// The reset that restarts the reader answered with a damaged frame on a serial line: the reader
// is booting and answers no probe, so its reboot wait brings the line in step (its search
// probes), and the version read back makes the controller updated, as over TCP/IP and USB.
struct DamagedRestartRow {
    ControllerType controller;
    uint16_t readerType;
    const char* fault;
};

const DamagedRestartRow kDamagedRestartRows[] = {
    {CONTROLLER_BL, 64, "0x0F/bl/reset:badcheck@1x0"},      // UpdateBlType64
    {CONTROLLER_BL, 89, "0x0F/bl/reset:badcheck@1x0"},      // UpdateBlType89
    {CONTROLLER_RFC, 43, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType43
    {CONTROLLER_RFC, 54, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType54
    {CONTROLLER_RFC, 84, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType82
    {CONTROLLER_RFC, 89, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType89
    {CONTROLLER_RFC, 62, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType62, after the button
    {CONTROLLER_RFC, 64, "0x0F/rfc/reset:badcheck@1x0"},    // UpdateRfcType64, after the button
    {CONTROLLER_FPGA, 44, "0x0F/fpga/reset:badcheck@1x0"},  // UpdateRfcFpga
};

class DamagedRestartOnASerialLine : public ::testing::TestWithParam<DamagedRestartRow> {};

TEST_P(DamagedRestartOnASerialLine, IsReadBackAfterTheRebootWait) {
    const DamagedRestartRow& damaged = GetParam();
    const MatrixRow* found = nullptr;
    for (const MatrixRow& row : kMatrix)
        if (found == nullptr && row.controller == damaged.controller && row.readerType == damaged.readerType)
            found = &row;
    ASSERT_NE(found, nullptr);
    const MatrixRow& row = *found;
    ASSERT_TRUE(PortsOf(row.readerType) & kSerial);
    const RowKit kit = KitOf(row);
    ProcedureRig rig(kit.timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, row, TransportKind::Serial));
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, row, TransportKind::Serial, expected);
    ASSERT_NO_FATAL_FAILURE(rig.AddFault(damaged.fault));

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end in time:\n" << rig.Progress();
    const std::string progress = rig.Progress();
    EXPECT_EQ(outcome.result, 0) << progress << KeptLogText(rig);
    EXPECT_EQ(kit.landed ? kit.landed(rig) : rig.Reader().FlashImage(row.flash), expected);
    EXPECT_FALSE(Has(progress, "nothing more is sent")) << progress;
    const std::vector<ControllerOutcome> outcomes = rig.module.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::Updated) << OutcomeLine(outcomes[0]) << "\n" << progress;
    EXPECT_FALSE(outcomes[0].now.empty()) << OutcomeLine(outcomes[0]);
    EXPECT_TRUE(RunsVersion(outcomes[0].now, outcomes[0].to)) << OutcomeLine(outcomes[0]);
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(kit.runs ? kit.runs(rig) : ReportedVersion(rig, row.flash), kNew);
}

INSTANTIATE_TEST_SUITE_P(Families, DamagedRestartOnASerialLine, ::testing::ValuesIn(kDamagedRestartRows),
                         [](const auto& info) {
                             return ControllerDisplayName(info.param.controller) + "_T" +
                                    std::to_string(info.param.readerType);
                         });

// ---- several records of the RF controller --------------------------------------------------

// Files with several RF controller records for the readers of UpdateRfcBanks: records are
// told apart by the banks they name (a file for type 45 names them), each bank gets its own
// image; records without bank numbers (type 351 over TCP/IP) cannot be told apart and are
// refused before the first frame, rather than one image being installed twice and the run
// reported a success.
constexpr int kNoBank = -1;
struct BankRecordsRow {
    const char* name;
    uint16_t readerType;
    std::vector<int> banks;  // one record per entry, in file order; kNoBank: without a number
    int result;
    const RowKit* kit = nullptr;  // what the reader type asks of a record
};

const BankRecordsRow kBankRecordsRows[] = {
    {"TwoWithoutBankNumbers", 351, {kNoBank, kNoBank}, UPD_ERR_MULTIPLE_BANKS, &kCpuNamed},
    {"OneWithoutBankNumber", 351, {kNoBank}, 0, &kCpuNamed},
    {"TwoByBank", 45, {1, 2}, 0},
};

// The image of each upload: the data of the upload frames after each activate.
std::vector<std::vector<uint8_t>> UploadedImages(ProcedureRig& rig) {
    std::vector<std::vector<uint8_t>> images;
    for (const auto& frame : rig.TransferFrames()) {
        if (frame.data.size() < 2) continue;
        if (frame.data[1] == FUNCTION_ACTIVATE) images.emplace_back();
        if (frame.data[1] == FUNCTION_UPLOAD && !images.empty() && frame.data.size() > 5)
            images.back().insert(images.back().end(), frame.data.begin() + 5, frame.data.end());
    }
    return images;
}

class BankRecordsRun : public ::testing::TestWithParam<BankRecordsRow> {};

TEST_P(BankRecordsRun, EachBankGetsItsOwnImageOrNothingIsSent) {
    const BankRecordsRow& row = GetParam();
    const MatrixRow reader{CONTROLLER_RFC, row.readerType, Controller::Rfc};
    const DispatchRow* dispatch = DispatchRowOf(reader);
    ASSERT_NE(dispatch, nullptr);
    ProcedureRig rig(kProcedureTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, ReaderOf(reader)));

    std::vector<std::vector<uint8_t>> images;
    std::vector<std::string> versions;
    TempDir files;
    const std::string file =
        WriteFirmwareFile(files, "banks.xml", true, row.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            data.criteria.readerAssemblies = {static_cast<uint8_t>(row.readerType >> 8)};
            for (size_t i = 0; i < row.banks.size(); ++i) {
                const Version version{2, static_cast<uint8_t>(i + 1), 0};
                images.push_back(MakeTestImage(5000, version, static_cast<uint32_t>(i + 1)));
                versions.push_back("2." + std::to_string(i + 1) + ".0");
                auto record = Record(CONTROLLER_RFC, AsFileText(images.back(), dispatch->conversion));
                record->firmwareVersion = versions.back();
                if (row.kit != nullptr) row.kit->record(*record);
                if (row.banks[i] != kNoBank) {
                    record->hasBankNumber = 1;
                    record->bankNumber = static_cast<uint32_t>(row.banks[i]);
                }
                data.AddRecord(std::move(record));
            }
        });

    const auto held = rig.Reader().FlashImage(Controller::Rfc);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end in time:\n" << rig.Progress();
    const std::string progress = rig.Progress();
    ASSERT_EQ(outcome.result, row.result) << progress << KeptLogText(rig);
    if (row.result != 0) {
        // Refused before the first frame, by the record at fault and why.
        EXPECT_TRUE(
            Has(progress, "Firmware file refused before the update: record 1 (RFC) has no bank number"))
            << progress;
        EXPECT_TRUE(rig.TransferFrames().empty()) << "a 0x0F frame reached the reader";
        for (const auto& c : rig.Reader().CommandLog())
            EXPECT_NE(c.command, 0x55) << "the flash loader started";
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), held);
        return;
    }
    EXPECT_EQ(UploadedImages(rig), images);
    for (size_t i = 0; i < row.banks.size(); ++i) {
        if (row.banks[i] == kNoBank) continue;
        EXPECT_TRUE(Has(progress, "Firmware Update of RFC (Bank " + std::to_string(row.banks[i]) + ") to V" +
                                      versions[i] + "\n"))
            << progress;
    }
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), images.back());
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(ReportedVersion(rig, Controller::Rfc), (Version{2, static_cast<uint8_t>(images.size()), 0}));
}

INSTANTIATE_TEST_SUITE_P(Rows, BankRecordsRun, ::testing::ValuesIn(kBankRecordsRows),
                         [](const ::testing::TestParamInfo<BankRecordsRow>& info) {
                             return info.param.name;
                         });

// ---- the protocol trace ------------------------------------------------------------------------

// With protocol logging on, the kept trace of a failed update holds the run's exchanges in
// order up to the upload, the one that failed where the run failed before it; the upload
// packets (and, in the procedures that try again, what they send until their tries end) are
// kept out of it. One failed run per family of procedures.
struct TraceRow {
    const char* procedure;
    uint16_t readerType;
    TransportKind kind;
    const char* fault;  // what makes the run fail
};

const TraceRow kTraceRows[] = {
    {"UpdateAccSingleImage", 44, TransportKind::Usb, "0x0F/acc/upload:status:0x84@1x0"},
    {"UpdateAccPartitions", 94, TransportKind::Serial, "0x0F/acc/upload:status:0x84@1x0"},
    {"UpdateFpga", 43, TransportKind::Tcp, "0x0F/fpga/upload:status:0x84@1x0"},
    {"UpdateRfcType82", 84, TransportKind::Usb, "0x0F/rfc/upload:status:0x84@1x0"},
    {"UpdateRfcBanks", 45, TransportKind::Tcp, "0x0F/rfc/upload:status:0x84@1x0"},
    {"UpdateModuleBank", 45, TransportKind::Serial, "0x0F/rfc/upload:status:0x84@1x0"},
    {"UpdateBlType45", 45, TransportKind::Tcp, "0x0F/bl/upload:status:0x84@1x0"},
    // The accessory's upload travels inside 0x9F: its fourth one (after the flash loader, the
    // activate and the delete) is the first packet.
    {"UpdateGpcType44", 44, TransportKind::Tcp, "0x9F:status:0x84@4x0"},
    {"UpdateWlanKermit", 140, TransportKind::Usb, "0x0F/wlan-kermit/upload:status:0x84@1x0"},
    {"UpdateWlanType64", 64, TransportKind::Tcp, "0x0F/wlan/upload:status:0x84@1x0"},
    {"UpdateBarcodeEngine", 396, TransportKind::Tcp, "0x0F/bc/upload:status:0x84@1x0"},
    {"UpdateRfcXmodem", 80, TransportKind::Serial, "0x55:status:0x01"},
};

// "CC DD DD ...": the command byte and the request data as the trace writes them.
std::string TraceHex(const zv::sim::LoggedCommand& c) {
    std::string text;
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X", c.command);
    text += byte;
    for (const uint8_t b : c.data) {
        std::snprintf(byte, sizeof byte, " %02X", b);
        text += byte;
    }
    return text;
}

// An upload packet: to the reader's own controllers, or to an accessory inside 0x9F (behind
// the tunnel's mode, channel and variant, the accessory's frame: 02, length, address, 0x0F,
// target, function).
bool IsUpload(const zv::sim::LoggedCommand& c) {
    if (c.command == kFirmwareTransferCommand) return c.data.size() > 1 && c.data[1] == FUNCTION_UPLOAD;
    return c.command == 0x9F && c.data.size() > 9 && c.data[7] == kFirmwareTransferCommand &&
           c.data[9] == FUNCTION_UPLOAD;
}

class TraceRun : public ::testing::TestWithParam<TraceRow> {};

TEST_P(TraceRun, TheKeptTraceHoldsTheExchangesUpToTheUpload) {
    const TraceRow& trace = GetParam();
    const MatrixRow* row = nullptr;
    for (const MatrixRow& r : kMatrix) {
        const DispatchRow* dispatch = DispatchRowOf(r);
        if (row == nullptr && r.readerType == trace.readerType && dispatch != nullptr &&
            std::string(dispatch->Name()) == trace.procedure)
            row = &r;
    }
    ASSERT_NE(row, nullptr) << "no matrix row of " << trace.procedure;
    ProcedureRig rig(KitOf(*row).timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, *row, trace.kind));
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, *row, trace.kind, expected);
    rig.AddFault(trace.fault);
    FwUpdSettings changed = rig.module.Settings();
    changed.protocolLogWanted = 1;
    rig.module.SetSettings(changed);

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << rig.Progress();
    ASSERT_LT(outcome.result, 0) << rig.Progress();
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(rig.logs.Path())) {
        if (entry.path().filename().string().starts_with("ZVRLX_LogFile_"))
            text = TempDir::Read(entry.path().string());
    }
    ASSERT_FALSE(text.empty()) << "no trace kept";
    std::vector<std::string> sends;
    for (size_t at = text.find("SEND: "); at != std::string::npos; at = text.find("SEND: ", at + 1))
        sends.push_back(" " + text.substr(at + 6, text.find('\n', at) - at - 6));

    size_t next = 0;  // the trace's lines are matched in the order of the exchanges
    bool uploading = false;
    for (const auto& command : rig.Reader().CommandLog()) {
        const std::string hex = " " + TraceHex(command) + " ";
        if (IsUpload(command)) {
            uploading = true;
            for (const std::string& send : sends)
                EXPECT_EQ(send.find(hex), std::string::npos) << "traced:" << hex;
            continue;
        }
        if (uploading) continue;
        while (next < sends.size() && sends[next].find(hex) == std::string::npos) ++next;
        ASSERT_LT(next, sends.size()) << "not in the trace, or out of order:" << hex << "\n" << text;
        ++next;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, TraceRun, ::testing::ValuesIn(kTraceRows),
                         [](const ::testing::TestParamInfo<TraceRow>& info) { return info.param.procedure; });

// ---- image texts as they come from outside ---------------------------------------------------

// An image's text as a tool or an editor may leave it: what lands in the flash is the image its
// records describe at their addresses, or the file is refused before any transfer frame.
struct ImageTextRow {
    const char* name;
    ControllerType controller;
    unsigned readerType;
    TransportKind kind;
    // The text of the image, and what the controller's flash then holds.
    std::string (*text)(const std::vector<uint8_t>& image, std::vector<uint8_t>& inFlash);
    int result;
};

// The S3 text of the image, 32 bytes a record, its tenth line break lost.
std::string S3TwoRecordsOnOneLine(const std::vector<uint8_t>& image, std::vector<uint8_t>& inFlash) {
    inFlash = image;
    std::string text = record_text::SRecordText(image, 32, 0x1000, true);
    size_t at = std::string::npos;
    for (int i = 0; i < 10; ++i) at = text.find('\n', at + 1);
    return text.erase(at, 1);
}

// The same text with a character after one checksum.
std::string S3CharacterAfterAChecksum(const std::vector<uint8_t>& image, std::vector<uint8_t>& inFlash) {
    std::string text = S3TwoRecordsOnOneLine(image, inFlash);
    return text.insert(text.find('\n'), "x");
}

// Intel HEX as the keyboard controller's files carry it (an extended linear address record,
// data from offset 0), 32 bytes a record, without the records of 256 bytes in the middle: the
// flash holds erased bytes there.
std::string IntelHexWithAGap(const std::vector<uint8_t>& image, std::vector<uint8_t>& inFlash) {
    constexpr size_t kGapStart = 2048, kGapEnd = 2048 + 256;
    inFlash = image;
    std::fill(inFlash.begin() + kGapStart, inFlash.begin() + kGapEnd, 0xFF);
    std::string text = record_text::HexExtendedLinear(0x0000);
    for (size_t at = 0; at < image.size(); at += 32) {
        if (at >= kGapStart && at < kGapEnd) continue;
        text += record_text::HexData(static_cast<uint16_t>(at),
                                     std::span(image).subspan(at, std::min<size_t>(32, image.size() - at)));
    }
    return text + record_text::HexEnd();
}

void PrintTo(const ImageTextRow& row, std::ostream* os) {
    *os << row.name;
}

const ImageTextRow kImageTextRows[] = {
    {"BootloaderTwoRecordsOnOneLine", CONTROLLER_BL, 45, TransportKind::Tcp, S3TwoRecordsOnOneLine, 0},
    {"BootloaderCharacterAfterAChecksum", CONTROLLER_BL, 45, TransportKind::Tcp, S3CharacterAfterAChecksum,
     UPD_ERR_FILE_CORRUPTION},
    {"KeyboardControllerGapAfterTheAddressRecord", CONTROLLER_KB, 84, TransportKind::Serial, IntelHexWithAGap,
     0},
};

class ImageTextRun : public ::testing::TestWithParam<ImageTextRow> {};

TEST_P(ImageTextRun, TheFlashHoldsTheRecordsAtTheirAddressesOrNothingIsSent) {
    const ImageTextRow& c = GetParam();
    const MatrixRow* row = nullptr;
    for (const MatrixRow& m : kMatrix)
        if (m.controller == c.controller && m.readerType == c.readerType && row == nullptr) row = &m;
    ASSERT_NE(row, nullptr);
    ProcedureRig rig(KitOf(*row).timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, *row, c.kind));
    const std::vector<uint8_t> flashBefore = rig.Reader().FlashImage(row->flash);
    uint64_t lastCommand = 0;
    for (const auto& command : rig.Reader().CommandLog()) lastCommand = std::max(lastCommand, command.seq);

    std::vector<uint8_t> inFlash;
    TempDir files;
    const std::string file = WriteFirmwareFile(
        files, "text.xml", c.kind == TransportKind::Tcp, c.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            data.criteria.readerRevisions = {0};
            data.criteria.readerAssemblies = {static_cast<uint8_t>(c.readerType >> 8)};
            const std::string text = c.text(MakeTestImage(5000, kNew), inFlash);
            auto record = Record(c.controller, std::vector<uint8_t>(text.begin(), text.end()));
            record->firmwareVersion = "2.1.0";
            data.AddRecord(std::move(record));
        });

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end in time:\n" << rig.Progress();
    ASSERT_EQ(outcome.result, c.result) << rig.Progress() << KeptLogText(rig);
    if (c.result == 0) {
        EXPECT_EQ(rig.Reader().FlashImage(row->flash), inFlash);
        ASSERT_TRUE(ReachReaderAgain(rig));
        EXPECT_EQ(ReportedVersion(rig, row->flash), kNew);
        return;
    }
    EXPECT_EQ(rig.Reader().FlashImage(row->flash), flashBefore);
    for (const auto& command : rig.Reader().CommandLog())
        EXPECT_FALSE(command.seq > lastCommand && command.command == 0x0F) << "a transfer frame went out";
}

INSTANTIATE_TEST_SUITE_P(Texts, ImageTextRun, ::testing::ValuesIn(kImageTextRows),
                         [](const ::testing::TestParamInfo<ImageTextRow>& info) { return info.param.name; });

// ---- a stop at any moment ----------------------------------------------------------------------

// Where the stop (the module's cancel, as the wizard's close and zv-update's signals give it)
// comes in a run: at the first, a middle and the last packet of the upload (its tick, just
// before the packet goes), at the first text after the upload (the next step's title, before its
// frame goes out), as the first wait after the upload begins (a flash, a restart, a reboot), and
// as the reader takes the start of a flash loader (or of the bootloader terminal, or of a device's
// loader behind it), where the family has one.
enum class StopAt : uint8_t { FirstPacket, MiddlePacket, LastPacket, NextStep, Wait, LoaderStart };
constexpr const char* kStopAtNames[] = {"FirstPacket", "MiddlePacket", "LastPacket",
                                        "NextStep",    "Wait",         "LoaderStart"};

// The procedures that hand the reader, or a device behind it, to a flash loader or to the
// bootloader terminal (host command 0x55) before they touch its flash.
bool StartsALoader(const DispatchRow& row) {
    static const std::set<std::string> kLoaders{
        "UpdateRfcType82", "UpdateRfcType86",     "UpdateRfcType89",     "UpdateRfcType13",
        "UpdateRfcType20", "UpdateRfcType43",     "UpdateRfcBanks",      "UpdateRfcType54",
        "UpdateRfcType50", "UpdateRfcType64",     "UpdateRfcType62",     "UpdateGpcType44",
        "UpdateGpcType43", "UpdateLedController", "UpdateUpcController", "UpdateRfcXmodem"};
    return kLoaders.count(row.Name()) != 0;
}

// The start of a loader as the reader receives it: 0x55 itself, or inside 0x9F for a device
// behind the reader (after the tunnel's mode, channel, variant and the device frame's start,
// length and address).
bool IsLoaderStart(const zv::sim::LoggedCommand& c) {
    return c.command == 0x55 || (c.command == 0x9F && c.data.size() > 7 && c.data[7] == 0x55);
}

struct StopCase {
    size_t row;
    TransportKind kind;
    StopAt at;
};

#if defined(ZV_SANITIZER_BUILD)
// The sanitizer build runs several times slower: there, one moment per family and port (the
// middle of the upload) covers the same code; the plain build takes every moment.
constexpr StopAt kMoments[] = {StopAt::MiddlePacket};
#else
constexpr StopAt kMoments[] = {StopAt::FirstPacket, StopAt::MiddlePacket, StopAt::LastPacket,
                               StopAt::NextStep,    StopAt::Wait,         StopAt::LoaderStart};
#endif

// One row per procedure (every family), on every port kind it is updated on, at every moment.
std::vector<StopCase> StopCases() {
    std::vector<StopCase> cases;
    std::set<std::string> procedures;
    for (const MatrixCase& c : AllCases()) {
        const MatrixRow& row = kMatrix[c.row];
        const DispatchRow* dispatch = DispatchRowOf(row);
        if (dispatch == nullptr || dispatch->action != DispatchAction::Run || row.pending != nullptr)
            continue;
        const std::string key = std::string(dispatch->Name()) + "/" + zv::sim::TransportName(c.kind);
        if (!procedures.insert(key).second) continue;
        for (const StopAt at : kMoments)
            if (at != StopAt::LoaderStart || StartsALoader(*dispatch)) cases.push_back({c.row, c.kind, at});
    }
    return cases;
}

std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& info) {
    const MatrixCase run{info.param.row, info.param.kind};
    return CaseName(::testing::TestParamInfo<MatrixCase>(run, info.index)) + "_" +
           kStopAtNames[static_cast<int>(info.param.at)];
}

// Gives the stop once, at its moment: on the update thread, from the progress and the engine's
// announcement of a wait.
class StopGiver {
  public:
    StopGiver(ProcedureRig& rig, StopAt at) : rig_(rig), at_(at) {
        rig.progress.onCall = [this](const std::string& text, int packet) { OnProgress(text, packet); };
        rig.module.SetWaitListener([this](const WaitNotice* wait) {
            if (wait != nullptr && at_ == StopAt::Wait && uploaded_) Give("the wait: " + wait->what);
            // What the views are told while a way back waits.
            if (wait != nullptr && given_) {
                if (const auto held = rig_.module.HeldStopNow())
                    notes_.push_back(HeldStopNote(*held, "it stops"));
            }
        });
        // As the reader has taken the loader's start and before its answer goes out (the reader is
        // locked here: the stop is only asked for).
        if (at_ == StopAt::LoaderStart)
            rig.Reader().SetCommandObserver([this](const zv::sim::LoggedCommand& c) {
                if (!given_ && IsLoaderStart(c)) Give("the loader's start");
            });
    }
    ~StopGiver() {
        if (at_ == StopAt::LoaderStart) rig_.Reader().SetCommandObserver(nullptr);
    }
    bool Given() const { return given_.load(); }
    std::string Where() const { return where_; }
    // The notes of a held stop at each wait that began after the stop (read once the run ended).
    const std::vector<std::string>& Notes() const { return notes_; }

  private:
    void OnProgress(const std::string& text, int packet) {
        if (given_) return;
        if (packet > 0) {
            const int total = rig_.module.Progress().totalPackets;
            const int middle = std::max(1, (total + 1) / 2);
            if ((at_ == StopAt::FirstPacket && packet == 1) ||
                (at_ == StopAt::MiddlePacket && packet == middle) ||
                (at_ == StopAt::LastPacket && packet == total))
                Give("packet " + std::to_string(packet) + " of " + std::to_string(total));
            if (total > 0 && packet >= total) uploaded_ = true;
            return;
        }
        // The next step after the upload: its title, not the upload's own "OK".
        if (at_ == StopAt::NextStep && uploaded_ && text.find_first_not_of("OK\r\n\t .") != std::string::npos)
            Give("the text " + text);
    }
    void Give(const std::string& where) {
        where_ = where;
        given_ = true;
        rig_.module.RequestCancel();
    }

    ProcedureRig& rig_;
    const StopAt at_;
    std::atomic<bool> uploaded_{false};
    std::atomic<bool> given_{false};
    std::string where_;
    std::vector<std::string> notes_;
};

class StopMatrixRun : public ::testing::TestWithParam<StopCase> {};

// Whenever the stop comes, the controller holds a whole image afterwards, the old one or the new
// one and never a part of one; the run ends stopped or as its one record ended, and its record of
// outcomes says which image the controller holds.
TEST_P(StopMatrixRun, EveryControllerHoldsAWholeImage) {
    const StopCase& c = GetParam();
    const MatrixRow& row = kMatrix[c.row];
    const RowKit kit = KitOf(row);
    ProcedureRig rig(kit.timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, row, c.kind));
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, row, c.kind, expected);
    const auto landed = [&] { return kit.landed ? kit.landed(rig) : rig.Reader().FlashImage(row.flash); };
    const std::vector<uint8_t> before = landed();

    StopGiver stop(rig, c.at);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the stopped run did not end in time:\n" << rig.Progress();
    const std::string progress = rig.Progress();
    SCOPED_TRACE(stop.Given() ? "stopped at " + stop.Where() : std::string("no such moment in this run"));
    // Stopped, or finished what it had started and ended as its one record did.
    EXPECT_TRUE(outcome.result == UPD_ERR_CANCELED || outcome.result == 0) << outcome.result << "\n"
                                                                           << progress << KeptLogText(rig);
    if (!stop.Given()) {
        EXPECT_EQ(outcome.result, 0) << progress;
    }

    const std::vector<uint8_t> now = landed();
    EXPECT_TRUE(now == before || now == expected)
        << "the controller holds part of an image (" << now.size() << " bytes)\n"
        << progress;
    ExpectOutcomeOfFlash(rig, 0, before, expected, now);
    const std::vector<ControllerOutcome> outcomes = rig.module.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(IsWhole(outcomes[0].outcome)) << OutcomeLine(outcomes[0]) << "\n" << progress;
    // No stop leaves the reader in a loader: the one a family started was left again, and the
    // reader answers in its firmware.
    EXPECT_FALSE(rig.Reader().LoaderRuns()) << progress << KeptLogText(rig);
    const DispatchRow* dispatch = DispatchRowOf(row);
    ASSERT_NE(dispatch, nullptr);
    if (Has(progress, "Start the Flash Loader")) {
        EXPECT_TRUE(StartsALoader(*dispatch))
            << dispatch->Name() << " starts a loader: a row of StartsALoader";
    }
    if (c.at != StopAt::LoaderStart) return;
    // Stopped as the loader started, before anything of the flash was touched: the family's way out
    // of its loader went out, the reader (or the device) runs the firmware it ran, and the run
    // ends stopped and says so.
    ASSERT_TRUE(stop.Given()) << progress;
    EXPECT_EQ(outcome.result, UPD_ERR_CANCELED) << progress << KeptLogText(rig);
    EXPECT_EQ(outcomes[0].outcome, Outcome::Untouched) << OutcomeLine(outcomes[0]);
    EXPECT_EQ(now, before);
    EXPECT_TRUE(Has(progress, "it was restarted with its firmware")) << progress;
    // While it went back, a view was told what the stop waited for.
    bool told = false;
    for (const std::string& note : stop.Notes())
        told = told || (Has(note, " is leaving its ") && Has(note, "once it runs its firmware again"));
    EXPECT_TRUE(told) << ::testing::PrintToString(stop.Notes());
    EXPECT_TRUE(Has(progress, "Update of " + ControllerDisplayName(row.controller) +
                                  " cancelled before its flash was changed"))
        << progress;
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_FALSE(rig.Reader().LoaderRuns());
    EXPECT_EQ(kit.runs ? kit.runs(rig) : ReportedVersion(rig, row.flash), kOld);
}

INSTANTIATE_TEST_SUITE_P(Families, StopMatrixRun, ::testing::ValuesIn(StopCases()), StopCaseName);

// ---- the reader's word after the run's last step -------------------------------------------------

// What becomes of the reader after the run's last step: its answers to the read-back lost (no
// answer to anything from then on), the same after it came back running its old versions, or it
// came back telling another reader type.
enum class AfterLastStep : uint8_t { ReadBackLost, OldVersionsReadBackLost, AnotherType };
constexpr const char* kAfterLastStepNames[] = {"ReadBackLost", "OldVersionsReadBackLost", "AnotherType"};

struct LastWordCase {
    size_t row;
    TransportKind kind;
    AfterLastStep after;
};

// The procedures for which a reader back on its old version was found `updated` with its
// read-back lost, and a few for a reader back as another type.
bool AmongProcedures(const DispatchRow& row, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::string(row.Name()) == name) return true;
    return false;
}

// Every procedure on the first port it is updated on, with the read-back lost (each family's
// last word is the same rule: what is told apart is where its last step leaves the reader); every
// port for the RF controller of type 84; the procedures the old versions and another type caught.
std::vector<LastWordCase> LastWordCases() {
    std::vector<LastWordCase> cases;
    std::set<std::string> procedures;
    for (const MatrixCase& c : AllCases()) {
        const MatrixRow& row = kMatrix[c.row];
        const DispatchRow* dispatch = DispatchRowOf(row);
        if (dispatch == nullptr || dispatch->action != DispatchAction::Run || row.pending != nullptr)
            continue;
#if defined(ZV_SANITIZER_BUILD)
        // The sanitizer build runs several times slower: the one judgement every family takes is
        // there on every port of one family and for each thing that befalls the reader.
        if (!AmongProcedures(*dispatch, {"UpdateRfcType82", "UpdateAcc"})) continue;
#endif
        const bool first = procedures.insert(dispatch->Name()).second;
        const bool everyPort = std::string(dispatch->Name()) == "UpdateRfcType82";
        if (first || everyPort) cases.push_back({c.row, c.kind, AfterLastStep::ReadBackLost});
        if (first && AmongProcedures(*dispatch, {"UpdateAccSingleImage", "UpdateAcc", "UpdateBlType43",
                                                 "UpdateBlType64", "UpdateRfcType62", "UpdateRfcType50",
                                                 "UpdateRfcType86", "UpdateRfcFpga"}))
            cases.push_back({c.row, c.kind, AfterLastStep::OldVersionsReadBackLost});
        if (first && AmongProcedures(*dispatch, {"UpdateAcc", "UpdateRfcType82", "UpdateBlType89"}))
            cases.push_back({c.row, c.kind, AfterLastStep::AnotherType});
    }
    return cases;
}

std::string LastWordCaseName(const ::testing::TestParamInfo<LastWordCase>& info) {
    const MatrixCase run{info.param.row, info.param.kind};
    return CaseName(::testing::TestParamInfo<MatrixCase>(run, info.index)) + "_" +
           kAfterLastStepNames[static_cast<int>(info.param.after)];
}

class LastWordRun : public ::testing::TestWithParam<LastWordCase> {};

// Whatever the family and the port, a reader that said nothing after the run's last step (or said
// it as another reader) leaves no controller `updated` and the run not ended 0: the image is in
// the flash, the controller is not-running, and its line says what to do.
TEST_P(LastWordRun, NoControllerIsUpdatedWithoutTheReadersWord) {
    const LastWordCase& c = GetParam();
    const MatrixRow& row = kMatrix[c.row];
    const RowKit kit = KitOf(row);
    ProcedureRig rig(kit.timeScale);
    const uint16_t otherType = row.readerType == 43 ? 45 : 43;
    {
        zv::sim::ReaderOptions options = ReaderOf(row);
        if (kit.options) kit.options(options);
        if (c.after == AfterLastStep::OldVersionsReadBackLost) options.runsOldVersionsAfterReset = true;
        if (c.after == AfterLastStep::AnotherType) options.typeAfterReset = otherType;
        ASSERT_NO_FATAL_FAILURE(rig.Start(c.kind, options));
        if (kit.started) kit.started(rig);
    }
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, row, c.kind, expected);
    if (c.after != AfterLastStep::AnotherType) {
        // From the read-back on, the reader answers no question of its information (nor of its
        // version, where it knows no mode of it).
        rig.progress.onCall = [&rig](const std::string& text, int) {
            if (!Has(text, "Reading the Reader's information after the update...")) return;
            for (const int command : {0x66, 0x65}) {
                zv::sim::FaultRule lost;
                lost.command = command;
                lost.kind = zv::sim::FaultKind::NoAnswer;
                lost.times = 0;
                rig.Reader().AddFault(lost);
            }
        };
    }

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end in time:\n" << rig.Progress();
    rig.Reader().ClearFaults();
    const std::string progress = rig.Progress();
    EXPECT_NE(outcome.result, 0) << progress << KeptLogText(rig);
    EXPECT_EQ(kit.landed ? kit.landed(rig) : rig.Reader().FlashImage(row.flash), expected);
    const std::vector<ControllerOutcome> outcomes = rig.module.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::NotRunning) << OutcomeLine(outcomes[0]) << "\n" << progress;
    EXPECT_EQ(outcomes[0].now, "") << OutcomeLine(outcomes[0]);
    EXPECT_TRUE(Has(progress, OutcomeLine(outcomes[0]) + "\n")) << progress;
    EXPECT_TRUE(Has(progress, c.after == AfterLastStep::AnotherType
                                  ? "not read: the Reader answers as reader type " + std::to_string(otherType)
                                  : std::string("not read: the Reader did not answer with its information")))
        << progress;
}

INSTANTIATE_TEST_SUITE_P(Families, LastWordRun, ::testing::ValuesIn(LastWordCases()), LastWordCaseName);

// ---- the way back from a flash loader ------------------------------------------------------------

// What befalls the loader's reset on the way back after a stop during the loader's start: its answer
// lost (the reset not carried out), busy, or status 0x18 (the loader refused it).
enum class LoaderReset : uint8_t { Lost, Busy, Status18 };
constexpr const char* kLoaderResetNames[] = {"ResetLost", "ResetBusy", "Reset0x18"};
constexpr const char* kLoaderResetFaults[] = {"0x0F/rfc/reset:noanswer@1", "0x0F/rfc/reset:busy@1",
                                              "0x0F/rfc/reset:status:0x18@1"};

struct WayBackCase {
    size_t row;
    TransportKind kind;
    LoaderReset reset;
};

// The RF controllers' loader families (the stop matrix takes each on every port without a fault),
// each on the first port it is updated on, and every port for type 84's.
std::vector<WayBackCase> WayBackCases() {
    std::vector<WayBackCase> cases;
    std::set<std::string> procedures;
    for (const MatrixCase& c : AllCases()) {
        const MatrixRow& row = kMatrix[c.row];
        const DispatchRow* dispatch = DispatchRowOf(row);
        if (dispatch == nullptr || dispatch->action != DispatchAction::Run || row.pending != nullptr ||
            row.controller != CONTROLLER_RFC || !StartsALoader(*dispatch) ||
            std::string(dispatch->Name()) == "UpdateRfcXmodem")
            continue;
#if defined(ZV_SANITIZER_BUILD)
        // The sanitizer build: the engine's one way back, on every port of type 84's family.
        if (std::string(dispatch->Name()) != "UpdateRfcType82") continue;
#endif
        const bool first = procedures.insert(dispatch->Name()).second;
        if (!first && std::string(dispatch->Name()) != "UpdateRfcType82") continue;
        for (const LoaderReset reset : {LoaderReset::Lost, LoaderReset::Busy, LoaderReset::Status18})
            cases.push_back({c.row, c.kind, reset});
    }
    return cases;
}

std::string WayBackCaseName(const ::testing::TestParamInfo<WayBackCase>& info) {
    const MatrixCase run{info.param.row, info.param.kind};
    return CaseName(::testing::TestParamInfo<MatrixCase>(run, info.index)) + "_" +
           kLoaderResetNames[static_cast<int>(info.param.reset)];
}

class LoaderWayBackRun : public ::testing::TestWithParam<WayBackCase> {};

// A stop as the loader starts, then a reset of the loader that the loader did not take (its answer
// lost, or busy) or refused (0x18). The run says the reader was restarted with its firmware only
// where the simulated reader runs its firmware again, and otherwise names the loader and what to do;
// a reset without an answer is sent again, so the reader is given back; nothing of the flash is
// touched.
TEST_P(LoaderWayBackRun, TheRestartIsToldOnlyWhereTheReaderRunsItsFirmware) {
    const WayBackCase& c = GetParam();
    const MatrixRow& row = kMatrix[c.row];
    const RowKit kit = KitOf(row);
    ProcedureRig rig(kit.timeScale);
    ASSERT_NO_FATAL_FAILURE(StartRow(rig, row, c.kind));
    ASSERT_NO_FATAL_FAILURE(rig.AddFault(kLoaderResetFaults[static_cast<int>(c.reset)]));
    std::vector<uint8_t> expected;
    TempDir files;
    const std::string file = WriteRowFile(files, row, c.kind, expected);
    const std::vector<uint8_t> before = rig.Reader().FlashImage(row.flash);

    StopGiver stop(rig, StopAt::LoaderStart);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the stopped run did not end in time:\n" << rig.Progress();
    const std::string progress = rig.Progress();
    ASSERT_TRUE(stop.Given()) << progress;
    EXPECT_EQ(outcome.result, UPD_ERR_CANCELED) << progress << KeptLogText(rig);
    EXPECT_EQ(rig.Reader().FlashImage(row.flash), before);
    ASSERT_EQ(rig.module.Outcomes().size(), 1u);
    EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
    EXPECT_TRUE(Has(progress, "the flash loader is reset; the Reader should restart with its firmware\n"))
        << progress;
    // The claim of a restart where, and only where, the reader runs its firmware.
    const bool inLoader = rig.Reader().LoaderRuns();
    EXPECT_EQ(Has(progress, "it was restarted with its firmware"), !inLoader) << progress;
    EXPECT_EQ(Has(progress, kNotGivenBack), inLoader) << progress;
    // A reset the loader did not take is sent again: the reader runs its firmware; one it refused
    // leaves it in the loader.
    EXPECT_EQ(inLoader, c.reset == LoaderReset::Status18) << progress;
    EXPECT_EQ(Has(progress, "the reset of its flash loader is sent once more"),
              c.reset != LoaderReset::Status18)
        << progress;
    for (const auto& command : rig.TransferFrames())
        EXPECT_TRUE(command.data.size() > 1 && command.data[1] == FUNCTION_RESET)
            << "function " << static_cast<int>(command.data.size() > 1 ? command.data[1] : 0);
    if (!inLoader) {
        ASSERT_TRUE(ReachReaderAgain(rig));
        EXPECT_EQ(kit.runs ? kit.runs(rig) : ReportedVersion(rig, row.flash), kOld);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LoaderWayBackRun, ::testing::ValuesIn(WayBackCases()), WayBackCaseName);

}  // namespace

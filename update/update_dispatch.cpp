#include "update/update_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "update/procedures/barcode.h"
#include "update/procedures/transfer_frame.h"
#include "update/update_errors.h"
#include "update/update_plan.h"

namespace {

using C = DispatchCondition;
using V = Conversion;
using A = DispatchAction;

constexpr ReaderTypeList kFamily89{89, 111, 113, 114, 115, 116, 140, 396, 398, 652, 654};
constexpr ReaderTypeList kAny{};

// One row per case. Reader-type lists of one controller never overlap, so the order of the
// rows does not matter; rows without a list are taken only when no list names the type.
// The groups follow the procedure families. Only the rows that refuse, convert without an
// update, or skip a record have no procedure.
constexpr DispatchRow kRows[] = {
    // ACC
    {CONTROLLER_ACC,
     CONTROLLER_ACC,
     {44, 94},
     C::Partitions,
     V::None,
     A::Run,
     UpdateAccPartitions,
     "UpdateAccPartitions"},
    {CONTROLLER_ACC,
     CONTROLLER_ACC,
     {44, 94},
     C::OneImage,
     V::None,
     A::Run,
     UpdateAccSingleImage,
     "UpdateAccSingleImage"},
    {CONTROLLER_ACC, CONTROLLER_ACC, kAny, C::Always, V::None, A::Run, UpdateAcc, "UpdateAcc"},

    // FPGA, keyboard controller, RF controllers with the flash loader, module banks
    {CONTROLLER_FPGA,
     CONTROLLER_FPGA,
     {43, 91, 101, 351, 607, 863},
     C::Always,
     V::None,
     A::Run,
     UpdateFpga,
     "UpdateFpga"},
    {CONTROLLER_FPGA, CONTROLLER_FPGA, {44, 94}, C::Always, V::None, A::Run, UpdateRfcFpga, "UpdateRfcFpga"},
    {CONTROLLER_KB,
     CONTROLLER_KB,
     {84, 100},
     C::Always,
     V::IntelHex,
     A::Run,
     UpdateKeyboardController,
     "UpdateKeyboardController"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {82, 83, 84, 85, 100, 120},
     C::Always,
     V::S2,
     A::Run,
     UpdateRfcType82,
     "UpdateRfcType82"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::Revision0, V::S3, A::Run, UpdateRfcType86, "UpdateRfcType86"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::Revision1, V::S3, A::Run, UpdateRfcType89, "UpdateRfcType89"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::OtherRevision, V::None, A::Refuse, nullptr, ""},
    {CONTROLLER_RFC, CONTROLLER_RFC, kFamily89, C::Always, V::S3, A::Run, UpdateRfcType89, "UpdateRfcType89"},
    // clang-format off
    {CONTROLLER_RFC, CONTROLLER_RFC, {13, 14, 15}, C::Always, V::S3, A::Run, UpdateRfcType13, "UpdateRfcType13"},
    // clang-format on
    {CONTROLLER_RFC, CONTROLLER_RFC, {20}, C::Always, V::S2, A::Run, UpdateRfcType20, "UpdateRfcType20"},
    {0x60001, 0x60003, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60011, 0x60011, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60020, 0x60021, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60031, 0x60033, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60041, 0x60043, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60061, 0x60063, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},
    {0x60071, 0x60073, kAny, C::Always, V::S3, A::Run, UpdateModuleBank, "UpdateModuleBank"},

    // RF controllers of the mid-range, long-range and UHF readers, CPU reset and button, bootloaders
    {CONTROLLER_RFC, CONTROLLER_RFC, {43}, C::Always, V::S2, A::Run, UpdateRfcType43, "UpdateRfcType43"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {45, 46},
     C::Always,
     V::S3Banked,
     A::Run,
     UpdateRfcBanks,
     "UpdateRfcBanks"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {91, 101, 130, 131},
     C::NoHardwareBit80,
     V::S3Banked,
     A::Run,
     UpdateRfcBanks,
     "UpdateRfcBanks"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {91, 101, 130, 131},
     C::HardwareBit80,
     V::None,
     A::Run,
     UpdateRfcBanks,
     "UpdateRfcBanks"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {351, 607, 863},
     C::Always,
     V::None,
     A::Run,
     UpdateRfcBanks,
     "UpdateRfcBanks"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {54, 77}, C::Always, V::S3, A::Run, UpdateRfcType54, "UpdateRfcType54"},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {50, 51, 52},
     C::Always,
     V::S2,
     A::Run,
     UpdateRfcType50,
     "UpdateRfcType50"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {64}, C::Always, V::S3, A::Run, UpdateRfcType64, "UpdateRfcType64"},
    {CONTROLLER_RFC, CONTROLLER_RFC, {62, 63}, C::Always, V::S2, A::Run, UpdateRfcType62, "UpdateRfcType62"},
    {CONTROLLER_BL, CONTROLLER_BL, {84, 100}, C::Always, V::S2, A::Run, UpdateBlType84, "UpdateBlType84"},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::Revision0, V::S3, A::ConvertOnly, nullptr, ""},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::Revision1, V::S3, A::Run, UpdateBlType89, "UpdateBlType89"},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::OtherRevision, V::None, A::Refuse, nullptr, ""},
    {CONTROLLER_BL, CONTROLLER_BL, kFamily89, C::Always, V::S3, A::Run, UpdateBlType89, "UpdateBlType89"},
    {CONTROLLER_BL, CONTROLLER_BL, {43}, C::Always, V::S2, A::Run, UpdateBlType43, "UpdateBlType43"},
    {CONTROLLER_BL,
     CONTROLLER_BL,
     {45, 46, 54, 77, 91, 101, 351, 607, 863},
     C::Always,
     V::S3,
     A::Run,
     UpdateBlType45,
     "UpdateBlType45"},
    {CONTROLLER_BL, CONTROLLER_BL, {64}, C::Always, V::S3, A::Run, UpdateBlType64, "UpdateBlType64"},

    // accessories on the peripheral bus, WLAN modules
    {CONTROLLER_GPC, CONTROLLER_GPC, {44}, C::Always, V::S3, A::Run, UpdateGpcType44, "UpdateGpcType44"},
    {CONTROLLER_GPC, CONTROLLER_GPC, {43}, C::Always, V::S3, A::Run, UpdateGpcType43, "UpdateGpcType43"},
    {CONTROLLER_LED,
     CONTROLLER_LED,
     {43},
     C::Always,
     V::S3,
     A::Run,
     UpdateLedController,
     "UpdateLedController"},
    {CONTROLLER_UPC,
     CONTROLLER_UPC,
     {130, 131},
     C::Always,
     V::S3,
     A::Run,
     UpdateUpcController,
     "UpdateUpcController"},
    {CONTROLLER_WLAN,
     CONTROLLER_WLAN,
     {140, 396, 652},
     C::Always,
     V::None,
     A::Run,
     UpdateWlanKermit,
     "UpdateWlanKermit"},
    {CONTROLLER_WLAN,
     CONTROLLER_WLAN,
     {64},
     C::Always,
     V::None,
     A::Run,
     UpdateWlanType64,
     "UpdateWlanType64"},

    // barcode engine, XMODEM through the bootloader terminal
    {CONTROLLER_BC,
     CONTROLLER_BC,
     {396},
     C::Always,
     V::None,
     A::Run,
     UpdateBarcodeEngine,
     "UpdateBarcodeEngine"},
    {CONTROLLER_RFC, CONTROLLER_RFC, kAny, C::Always, V::None, A::Run, UpdateRfcXmodem, "UpdateRfcXmodem"},

    // no procedure
    {CONTROLLER_SCR, CONTROLLER_SCR, kAny, C::Always, V::None, A::Skip, nullptr, ""},
};

// ---- what each family's requests do to its controller's flash --------------------------------
//
// Where each reader writes the image: the ACC takes its upload aside and writes it on the
// update-flash frame, whose last answer says it is written and checked; the controllers whose
// loader deletes the flash write each packet as it comes, and the reset of the target that writes
// confirms the whole image; a module bank takes its image with the last packet; the WLAN module
// fed with Kermit packets and the barcode engine install the image they were handed when their
// internal update starts, and say so when it is done; the bootloader terminal erases the RF
// controller with FLASHALL, writes the XMODEM blocks and says "done" once it has programmed the
// flash. A restart (the reset of the target, the CPU reset) that the reader refuses leaves the
// image to be judged by the version it tells after the run.

using R = FlashRoad;

constexpr FlashStep kAccSteps[] = {
    {R::Frame, FUNCTION_UPDATE_FLASH, kFlashWrites | kFlashConfirms, kFlashWrites | kFlashConfirms,
     UPD_ERR_WAIT_FLASH},
    {R::Frame, FUNCTION_RESET, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
// Delete, packets written as they come, and the reset of the target that confirms the image and
// restarts it (RF controllers through their loader, the keyboard controller, the bootloaders).
constexpr FlashStep kLastPacketSteps[] = {
    {R::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {R::Frame, FUNCTION_RESET, kFlashConfirms | kFlashRestarts, kFlashConfirms | kFlashRestarts,
     UPD_ERR_RESET},
};
// The FPGA of its own: the reset of its memory loads the image, the CPU reset restarts it.
constexpr FlashStep kFpgaSteps[] = {
    {R::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {R::Frame, FUNCTION_RESET, kFlashConfirms, kFlashConfirms, UPD_ERR_RESET},
    {R::Command, 0x63, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
// The RF controller and FPGA of types 44 and 94: the upload is buffered, the update-flash frame
// writes it, the reset of the target memory restarts the reader.
constexpr FlashStep kRfcFpgaSteps[] = {
    {R::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Frame, FUNCTION_UPDATE_FLASH, kFlashWrites | kFlashConfirms, kFlashWrites | kFlashConfirms,
     UPD_ERR_WAIT_FLASH},
    {R::Frame, FUNCTION_RESET, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
constexpr FlashStep kModuleBankSteps[] = {
    {R::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashConfirms, UPD_ERR_UPLOAD},
};
constexpr FlashStep kAccessorySteps[] = {
    {R::Tunnel, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Tunnel, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {R::Tunnel, FUNCTION_RESET, kFlashConfirms | kFlashRestarts, kFlashConfirms | kFlashRestarts,
     UPD_ERR_RESET},
};
// The image is handed over whole with the start of the internal update, which installs it.
constexpr FlashStep kInstallerSteps[] = {
    {R::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Frame, FUNCTION_RESET, kFlashHandsOver | kFlashConfirms | kFlashRestarts,
     kFlashHandsOver | kFlashConfirms | kFlashRestarts, UPD_ERR_RESET},
};
constexpr FlashStep kWlanType64Steps[] = {
    {R::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {R::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {R::Frame, FUNCTION_START_UPDATE, kFlashConfirms | kFlashRestarts, kFlashConfirms | kFlashRestarts,
     UPD_ERR_RESET},
};
constexpr FlashStep kTerminalSteps[] = {
    {R::Terminal, kTerminalLine, kFlashErases, kFlashErases, 0, "FLASHALL"},
    {R::Terminal, kTerminalBlock, kFlashWrites, kFlashWrites},
    {R::Terminal, kTerminalEnd, kFlashEndsImage, kFlashEndsImage},
    {R::Terminal, kTerminalFlashAnswer, kFlashConfirms, kFlashConfirms, UPD_ERR_WAIT_FLASH, "done"},
    {R::Command, 0x63, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};

constexpr const char* kBootloaderErased =
    "The bootloader of the Reader may be erased. Please run the update again before the Reader is switched "
    "off: without its bootloader it may not start again.";
constexpr const char* kTerminalErased =
    "its flash is erased and the Reader stays in its bootloader, the update can't be repeated";

const FlashRules kAccFlash{.target = TARGET_ACC, .steps = kAccSteps};
const FlashRules kFpgaFlash{
    .target = TARGET_FPGA, .steps = kFpgaSteps, .restartWait = ReaderWait::FpgaReboot};
// The combined image of the RF controller and the FPGA is told by the RF controller's software
// revision, read before and after its update as the plan reads it.
const FlashRules kRfcFpgaFlash{.target = TARGET_FPGA, .steps = kRfcFpgaSteps};
const FlashRules kKeyboardFlash{.target = TARGET_KB, .steps = kLastPacketSteps, .restartKeepsReader = true};
const FlashRules kRfcLoaderFlash{.target = TARGET_RFC, .steps = kLastPacketSteps};
const FlashRules kModuleBankFlash{.target = TARGET_RFC, .steps = kModuleBankSteps};
const FlashRules kBootloaderFlash{
    .target = TARGET_BL, .steps = kLastPacketSteps, .erasedAdvice = kBootloaderErased};
// An accessory restarts after its reset until it answers again, and its reader gets its bus back
// with the procedure's closing frame: a stop waits for both once its flash was touched.
const FlashRules kGpcFlash{
    .steps = kAccessorySteps, .accessoryType = kDeviceGatePeopleCounter, .holdsToEnd = true};
const FlashRules kLedFlash{.steps = kAccessorySteps, .accessoryType = kDeviceGateLed, .holdsToEnd = true};
const FlashRules kUpcFlash{
    .steps = kAccessorySteps, .accessoryType = kDeviceUhfPeopleCounter, .holdsToEnd = true};
const FlashRules kWlanKermitFlash{.target = TARGET_WLAN_KERMIT, .steps = kInstallerSteps};
const FlashRules kWlanType64Flash{.target = TARGET_WLAN, .steps = kWlanType64Steps};
// The engine is usable only with its configuration reset after its install and reboot: a stop
// waits for that too (a rerun would find the new version and never reset the configuration).
const FlashRules kBarcodeFlash{.target = TARGET_BC, .steps = kInstallerSteps, .holdsToEnd = true};
const FlashRules kTerminalFlash{
    .steps = kTerminalSteps, .erasedAdvice = kTerminalErased, .restartWait = ReaderWait::RfcXmodemReboot};

struct ProcedureFlash {
    UpdateProcedure procedure;
    const FlashRules* rules;
};

const ProcedureFlash kFlashOfProcedures[] = {
    {UpdateAcc, &kAccFlash},
    {UpdateAccSingleImage, &kAccFlash},
    {UpdateAccPartitions, &kAccFlash},
    {UpdateFpga, &kFpgaFlash},
    {UpdateRfcFpga, &kRfcFpgaFlash},
    {UpdateKeyboardController, &kKeyboardFlash},
    {UpdateRfcType82, &kRfcLoaderFlash},
    {UpdateRfcType86, &kRfcLoaderFlash},
    {UpdateRfcType89, &kRfcLoaderFlash},
    {UpdateRfcType13, &kRfcLoaderFlash},
    {UpdateRfcType20, &kRfcLoaderFlash},
    {UpdateModuleBank, &kModuleBankFlash},
    {UpdateRfcType43, &kRfcLoaderFlash},
    {UpdateRfcBanks, &kRfcLoaderFlash},
    {UpdateRfcType54, &kRfcLoaderFlash},
    {UpdateRfcType50, &kRfcLoaderFlash},
    {UpdateRfcType64, &kRfcLoaderFlash},
    {UpdateRfcType62, &kRfcLoaderFlash},
    {UpdateBlType84, &kBootloaderFlash},
    {UpdateBlType89, &kBootloaderFlash},
    {UpdateBlType43, &kBootloaderFlash},
    {UpdateBlType45, &kBootloaderFlash},
    {UpdateBlType64, &kBootloaderFlash},
    {UpdateGpcType44, &kGpcFlash},
    {UpdateGpcType43, &kGpcFlash},
    {UpdateLedController, &kLedFlash},
    {UpdateUpcController, &kUpcFlash},
    {UpdateWlanKermit, &kWlanKermitFlash},
    {UpdateWlanType64, &kWlanType64Flash},
    {UpdateBarcodeEngine, &kBarcodeFlash},
    {UpdateRfcXmodem, &kTerminalFlash},
};

bool Holds(DispatchCondition condition, const DispatchFacts& facts) {
    switch (condition) {
        case C::Always:
            return true;
        case C::Partitions:
            return facts.hasPartitions;
        case C::OneImage:
            return !facts.hasPartitions;
        case C::Revision0:
            return facts.readerRevision == 0;
        case C::Revision1:
            return facts.readerRevision == 1;
        case C::OtherRevision:
            return facts.readerRevision > 1;
        case C::HardwareBit80:
            return (facts.hardwareType & 0x80) != 0;
        case C::NoHardwareBit80:
            return (facts.hardwareType & 0x80) == 0;
    }
    return false;
}

bool Serves(const DispatchRow& row, ControllerType type) {
    return type >= row.firstType && type <= row.lastType;
}

}  // namespace

std::span<const DispatchRow> DispatchTable() {
    return kRows;
}

const DispatchRow* FindDispatchRow(ControllerType type, unsigned readerType, const DispatchFacts& facts) {
    bool listed = false;
    for (const DispatchRow& row : kRows) {
        if (!Serves(row, type) || !row.readerTypes.Contains(readerType)) continue;
        listed = true;
        if (Holds(row.condition, facts)) return &row;
    }
    if (listed) return nullptr;
    for (const DispatchRow& row : kRows) {
        if (Serves(row, type) && row.readerTypes.Empty() && Holds(row.condition, facts)) return &row;
    }
    return nullptr;
}

DispatchFacts FactsOf(const FirmwareControllerRecord& record, const ReaderInfo& readerOwn,
                      const ReaderInfo& moduleCopy) {
    DispatchFacts facts;
    facts.hasPartitions = record.hasPartitions != 0;
    facts.readerRevision = readerOwn.RfcInfo[13];
    facts.hardwareType = moduleCopy.RfcInfo[3];
    return facts;
}

const FlashRules* FlashRulesOf(const DispatchRow& row) {
    if (row.action != DispatchAction::Run || row.procedure == nullptr) return nullptr;
    for (const ProcedureFlash& p : kFlashOfProcedures)
        if (p.procedure == row.procedure) return p.rules;
    return nullptr;
}

int ConfirmationsNeeded(const FirmwareControllerRecord& record, const FlashRules& rules,
                        const ReaderInfo& info) {
    if (rules.accessoryType != 0) return std::max(CountDevices(info, rules.accessoryType), 1);
    if (record.hasPartitions) return std::max(static_cast<int>(record.PartitionImages().size()), 1);
    return 1;
}

bool PickedOneAtATime(ControllerType type) {
    return type == CONTROLLER_FPGA || type == CONTROLLER_RFC || type == CONTROLLER_ACC;
}

bool IsModuleBankCode(ControllerType type) {
    for (const DispatchRow& row : kRows)
        if (row.firstType > CONTROLLER_BC && Serves(row, type)) return true;
    return false;
}

bool IsKnownControllerType(ControllerType type) {
    return (type >= CONTROLLER_FPGA && type <= CONTROLLER_BC) || IsModuleBankCode(type);
}

std::string ControllerDisplayName(ControllerType type) {
    static constexpr const char* kNames[] = {"FPGA", "RFC",  "ACC", "BL",  "KB", "GPC",
                                             "SCR",  "WLAN", "LED", "UPC", "BC"};
    if (type >= CONTROLLER_FPGA && type <= CONTROLLER_BC) return kNames[type - 1];
    char text[32];
    std::snprintf(text, sizeof text, "Bank 0x%05X", type);
    return text;
}

bool BootloaderUpdateWanted(const FirmwareControllerRecord& record, const ReaderInfo& info,
                            bool extendedWizard) {
    if (extendedWizard) return true;
    int major = 0, minor = 0, patch = 0;
    const int numbers = std::sscanf(record.firmwareVersion.c_str(), "%d.%d.%d", &major, &minor, &patch);
    const int blMajor = info.RfcBootloaderInfo[0];
    const int blMinor = info.RfcBootloaderInfo[1];
    if (numbers >= 1 && major > blMajor) return true;
    if (numbers >= 2 && major == blMajor && minor > blMinor) return true;
    const auto& rfc = info.RfcInfo;
    return rfc[0] == 0 || (rfc[0] == 1 && rfc[1] == 0);
}

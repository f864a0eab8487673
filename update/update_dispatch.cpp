#include "update/update_dispatch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/procedures/family.h"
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
    {CONTROLLER_ACC, CONTROLLER_ACC, {44, 94}, C::Partitions, V::None, A::Run, AccPartitionsFamily},
    {CONTROLLER_ACC, CONTROLLER_ACC, {44, 94}, C::OneImage, V::None, A::Run, AccSingleImageFamily},
    {CONTROLLER_ACC, CONTROLLER_ACC, kAny, C::Always, V::None, A::Run, AccFamily},

    // FPGA, keyboard controller, RF controllers with the flash loader, module banks
    {CONTROLLER_FPGA, CONTROLLER_FPGA, {43, 91, 101, 351, 607, 863}, C::Always, V::None, A::Run, FpgaFamily},
    {CONTROLLER_FPGA, CONTROLLER_FPGA, {44, 94}, C::Always, V::None, A::Run, RfcFpgaFamily},
    {CONTROLLER_KB, CONTROLLER_KB, {84, 100}, C::Always, V::IntelHex, A::Run, KeyboardControllerFamily},
    {CONTROLLER_RFC, CONTROLLER_RFC, {82, 83, 84, 85, 100, 120}, C::Always, V::S2, A::Run, RfcType82Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::Revision0, V::S3, A::Run, RfcType86Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::Revision1, V::S3, A::Run, RfcType89Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::OtherRevision, V::None, A::Refuse, nullptr},
    {CONTROLLER_RFC, CONTROLLER_RFC, kFamily89, C::Always, V::S3, A::Run, RfcType89Family},
    // clang-format off
    {CONTROLLER_RFC, CONTROLLER_RFC, {13, 14, 15}, C::Always, V::S3, A::Run, RfcType13Family},
    // clang-format on
    {CONTROLLER_RFC, CONTROLLER_RFC, {20}, C::Always, V::S2, A::Run, RfcType20Family},
    {0x60001, 0x60003, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60011, 0x60011, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60020, 0x60021, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60031, 0x60033, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60041, 0x60043, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60061, 0x60063, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},
    {0x60071, 0x60073, kAny, C::Always, V::S3, A::Run, ModuleBankFamily},

    // RF controllers of the mid-range, long-range and UHF readers, CPU reset and button, bootloaders
    {CONTROLLER_RFC, CONTROLLER_RFC, {43}, C::Always, V::S2, A::Run, RfcType43Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {45, 46}, C::Always, V::S3Banked, A::Run, RfcBanksFamily},
    {CONTROLLER_RFC,
     CONTROLLER_RFC,
     {91, 101, 130, 131},
     C::NoHardwareBit80,
     V::S3Banked,
     A::Run,
     RfcBanksFamily},
    {CONTROLLER_RFC, CONTROLLER_RFC, {91, 101, 130, 131}, C::HardwareBit80, V::None, A::Run, RfcBanksFamily},
    {CONTROLLER_RFC, CONTROLLER_RFC, {351, 607, 863}, C::Always, V::None, A::Run, RfcBanksFamily},
    {CONTROLLER_RFC, CONTROLLER_RFC, {54, 77}, C::Always, V::S3, A::Run, RfcType54Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {50, 51, 52}, C::Always, V::S2, A::Run, RfcType50Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {64}, C::Always, V::S3, A::Run, RfcType64Family},
    {CONTROLLER_RFC, CONTROLLER_RFC, {62, 63}, C::Always, V::S2, A::Run, RfcType62Family},
    {CONTROLLER_BL, CONTROLLER_BL, {84, 100}, C::Always, V::S2, A::Run, BlType84Family},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::Revision0, V::S3, A::ConvertOnly, nullptr},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::Revision1, V::S3, A::Run, BlType89Family},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::OtherRevision, V::None, A::Refuse, nullptr},
    {CONTROLLER_BL, CONTROLLER_BL, kFamily89, C::Always, V::S3, A::Run, BlType89Family},
    {CONTROLLER_BL, CONTROLLER_BL, {43}, C::Always, V::S2, A::Run, BlType43Family},
    {CONTROLLER_BL,
     CONTROLLER_BL,
     {45, 46, 54, 77, 91, 101, 351, 607, 863},
     C::Always,
     V::S3,
     A::Run,
     BlType45Family},
    {CONTROLLER_BL, CONTROLLER_BL, {64}, C::Always, V::S3, A::Run, BlType64Family},

    // accessories on the peripheral bus, WLAN modules
    {CONTROLLER_GPC, CONTROLLER_GPC, {44}, C::Always, V::S3, A::Run, GpcType44Family},
    {CONTROLLER_GPC, CONTROLLER_GPC, {43}, C::Always, V::S3, A::Run, GpcType43Family},
    {CONTROLLER_LED, CONTROLLER_LED, {43}, C::Always, V::S3, A::Run, LedControllerFamily},
    {CONTROLLER_UPC, CONTROLLER_UPC, {130, 131}, C::Always, V::S3, A::Run, UpcControllerFamily},
    {CONTROLLER_WLAN, CONTROLLER_WLAN, {140, 396, 652}, C::Always, V::None, A::Run, WlanKermitFamily},
    {CONTROLLER_WLAN, CONTROLLER_WLAN, {64}, C::Always, V::None, A::Run, WlanType64Family},

    // barcode engine, XMODEM through the bootloader terminal
    {CONTROLLER_BC, CONTROLLER_BC, {396}, C::Always, V::None, A::Run, BarcodeEngineFamily},
    {CONTROLLER_RFC, CONTROLLER_RFC, kAny, C::Always, V::None, A::Run, RfcXmodemFamily},

    // no procedure
    {CONTROLLER_SCR, CONTROLLER_SCR, kAny, C::Always, V::None, A::Skip, nullptr},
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

int64_t LongestReaderWaitMs(const ControllerRecordMap& records, unsigned readerType) {
    int64_t longest = 0;
    const auto take = [&](const DispatchRow& row) {
        if (row.family == nullptr) return;
        const Family& family = row.family();
        const int runTimeS = family.runTimeDeadlineS != nullptr ? family.runTimeDeadlineS(records) : 0;
        for (const ReaderWaitRow& wait : family.waits) {
            // A counted re-open's deadline is its number of tries, a second apart.
            const int deadlineS = std::max({wait.deadlineS, wait.usbTries, runTimeS});
            longest =
                std::max(longest, int64_t{wait.pauseMs} + int64_t{wait.settleMs} + int64_t{deadlineS} * 1000);
        }
    };
    for (auto it = records.begin(); it != records.end(); it = records.upper_bound(it->first)) {
        const ControllerType type = it->first;
        // Every row that may serve the record, whatever the reader's revision or hardware: the
        // rows that list the type, else those for every type.
        bool listed = false;
        for (const DispatchRow& row : kRows) {
            if (!Serves(row, type) || (readerType != 0 && !row.readerTypes.Contains(readerType))) continue;
            listed = listed || !row.readerTypes.Empty();
            take(row);
        }
        if (listed || readerType == 0) continue;
        for (const DispatchRow& row : kRows) {
            if (Serves(row, type) && row.readerTypes.Empty()) take(row);
        }
    }
    return longest;
}

const FlashRules* FlashRulesOf(const DispatchRow& row) {
    if (row.action != DispatchAction::Run || row.family == nullptr) return nullptr;
    return row.family().flash;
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

// ---- what the engine reads of the families' descriptions ---------------------------------------

namespace {

// Every wait's row, found in the description of the family that waits so (the families are the
// ones the table names). Built once, on the first wait of the process.
struct WaitIndex {
    std::array<const ReaderWaitRow*, static_cast<size_t>(ReaderWait::Count)> rows{};
    WaitIndex() {
        for (const DispatchRow& row : kRows) {
            if (row.family == nullptr) continue;
            for (const ReaderWaitRow& wait : row.family().waits) {
                const auto at = static_cast<size_t>(wait.wait);
                if (at < rows.size()) rows[at] = &wait;
            }
        }
    }
};

}  // namespace

const ReaderWaitRow& WaitRow(ReaderWait wait) {
    static const WaitIndex index;
    const auto at = static_cast<size_t>(wait);
    const ReaderWaitRow* row = at < index.rows.size() ? index.rows[at] : nullptr;
    if (row == nullptr) {
        // A wait no family describes is a fault of this program, never of the reader or the file.
        std::fprintf(stderr, "no family describes the reader wait %zu\n", at);
        std::abort();
    }
    return *row;
}

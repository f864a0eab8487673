#include "update/update_dispatch.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "update/procedures/family.h"
#include "update/update_errors.h"
#include "update/update_plan.h"

namespace {

using C = DispatchCondition;
using V = Conversion;
using A = DispatchAction;

constexpr ReaderTypeList kAny{};

// The rows no family serves: a reader revision no procedure knows, a record converted without an
// update, a controller with no procedure at all.
constexpr DispatchRow kOwnRows[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {86}, C::OtherRevision, V::None, A::Refuse, nullptr},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::Revision0, V::S3, A::ConvertOnly, nullptr},
    {CONTROLLER_BL, CONTROLLER_BL, {86}, C::OtherRevision, V::None, A::Refuse, nullptr},
    {CONTROLLER_SCR, CONTROLLER_SCR, kAny, C::Always, V::None, A::Skip, nullptr},
};

// The table: every case of every family (family_list.h), then the rows of its own. Reader-type
// lists of one controller never overlap, and where one reader type has several rows their
// conditions exclude each other, so the order of the rows does not matter; rows without a list
// are taken only when no list names the type. Made once, at the first look.
std::span<const DispatchRow> Rows() {
    static const std::vector<DispatchRow> rows = [] {
        std::vector<DispatchRow> made;
        for (const Family* family : Families()) {
            for (const FamilyCase& served : family->serves)
                made.push_back({served.firstType, served.lastType, served.readerTypes, served.condition,
                                served.conversion, A::Run, family});
        }
        made.insert(made.end(), std::begin(kOwnRows), std::end(kOwnRows));
        return made;
    }();
    return rows;
}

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
    return Rows();
}

const DispatchRow* FindDispatchRow(ControllerType type, unsigned readerType, const DispatchFacts& facts) {
    bool listed = false;
    for (const DispatchRow& row : Rows()) {
        if (!Serves(row, type) || !row.readerTypes.Contains(readerType)) continue;
        listed = true;
        if (Holds(row.condition, facts)) return &row;
    }
    if (listed) return nullptr;
    for (const DispatchRow& row : Rows()) {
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
        const Family& family = *row.family;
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
        for (const DispatchRow& row : Rows()) {
            if (!Serves(row, type) || (readerType != 0 && !row.readerTypes.Contains(readerType))) continue;
            listed = listed || !row.readerTypes.Empty();
            take(row);
        }
        if (listed || readerType == 0) continue;
        for (const DispatchRow& row : Rows()) {
            if (Serves(row, type) && row.readerTypes.Empty()) take(row);
        }
    }
    return longest;
}

const FlashRules* FlashRulesOf(const DispatchRow& row) {
    if (row.action != DispatchAction::Run || row.family == nullptr) return nullptr;
    return row.family->flash;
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
    for (const DispatchRow& row : Rows())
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

// Every wait's row, found in the description of the family that waits so. Built once, on the
// first wait of the process.
struct WaitIndex {
    std::array<const ReaderWaitRow*, static_cast<size_t>(ReaderWait::Count)> rows{};
    WaitIndex() {
        for (const Family* family : Families()) {
            for (const ReaderWaitRow& wait : family->waits) {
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

// The plan of a firmware file against a reader: the Summary page's lines, the labels of the
// Process Update page, and the running and new version of every update.
#include "update/update_plan.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "library/reader/reader_info.h"
#include "update/controller_outcome.h"
#include "update/procedures/barcode.h"
#include "update/update_dispatch.h"

namespace {

// Ends the walk in PlanUpdates; the lines gathered before it stay in the text.
constexpr const char* kMultipleBanks = "Error: Update Firmware for multiple banks not possible!\n";

// Reader information modes the lines read.
constexpr uint8_t kModeRfc = 0x00;
constexpr uint8_t kModeAcc = 0x01;
constexpr uint8_t kModeFpga = 0x03;
constexpr uint8_t kModeBootloader = 0x05;
constexpr uint8_t kModeKeyboard = 0x06;
constexpr uint8_t kModeWlan = 0x09;
constexpr uint8_t kModePeripherals = 0x61;

// The first two numbers of a "%d.%d.%d" version; 0 for a number that cannot be read.
std::pair<int, int> MajorMinor(const std::string& version) {
    int major = 0, minor = 0, patch = 0;
    // The third number is read but dropped, for lines that show two numbers only. "1.3.2" gives
    // {1, 3}; "1" gives {1, 0}.
    std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch);
    return {major, minor};
}

// Reader types whose FPGA record is shown and judged by the RF controller's version instead of the
// FPGA's own.
bool IsRfcFpgaReader(unsigned readerType) {
    return readerType == 44 || readerType == 94;
}

// "(Bank n) " for a record of one bank, else the RF controller's running version.
std::string BankOrVersion(const FirmwareControllerRecord& record, const ReaderInfo& info) {
    std::string text;
    if (record.hasBankNumber) {
        AppendSummaryText(text, "(Bank %u) ", record.bankNumber);
    } else {
        // Reads RfcInfo without a check of its own; both callers in LineOf test the RFC mode
        // first.
        AppendSummaryText(text, "from version %d.%d.%d ", info.RfcInfo[0], info.RfcInfo[1], info.RfcInfo[2]);
    }
    return text;
}

std::string VersionText(int major, int minor, int patch) {
    std::string text;
    AppendSummaryText(text, "%d.%d.%d", major, minor, patch);
    return text;
}

// The line of one update, its label, the versions, and whether the reader told what the line
// needs.
PlannedUpdate LineOf(const FirmwareControllerRecord& record, const ReaderInfo& info) {
    const unsigned readerType = info.GetReaderType();
    const char* to = record.firmwareVersion.c_str();
    PlannedUpdate line;
    line.type = record.controllerType;
    line.kind = ControllerDisplayName(record.controllerType);
    line.to = record.firmwareVersion;
    // Leaves label and from empty, so PlanUpdates keeps the caller's earlier label for this update
    // and RunsVersion cannot match it.
    auto refuse = [&line](const char* error) {
        line.text = error;
        line.possible = false;
    };
    switch (record.controllerType) {
        case CONTROLLER_FPGA:
            if (IsRfcFpgaReader(readerType)) {
                if (!info.IsModeValid(kModeRfc)) {
                    refuse("Error: Update RFC-Firmware and FPGA-Firmware not possible!\n");
                    break;
                }
                line.label = "RFC/FPGA";
                line.text = "Firmware Update of RFC/FPGA " + BankOrVersion(record, info);
                // A bank record leaves from empty, because the version told is not tied to that
                // bank. RunsVersion is then false, so only byHistory can count the update as done.
                if (!record.hasBankNumber) line.from = RunningVersion(info, CONTROLLER_RFC);
            } else {
                if (!info.IsModeValid(kModeFpga)) {
                    refuse("Error: Update FPGA-Firmware not possible!\n");
                    break;
                }
                line.label = "FPGA";
                line.text = "Firmware Update of FPGA ";
                if (record.hasBankNumber) {
                    AppendSummaryText(line.text, "(Bank %u) ", record.bankNumber);
                } else {
                    AppendSummaryText(line.text, "from version %d.%d.%d ", info.FpgaInfo[0], info.FpgaInfo[1],
                                      info.FpgaInfo[2]);
                    line.from = RunningVersion(info, CONTROLLER_FPGA);
                }
            }
            // Common ending of both branches above; a refusal breaks out before it, so no version
            // is added to an error line.
            AppendSummaryText(line.text, "to version %s\n", to);
            break;
        case CONTROLLER_RFC:
            if (!info.IsModeValid(kModeRfc)) {
                refuse("Error: Update RFC-Firmware not possible!\n");
                break;
            }
            line.label = "RFC";
            line.text = "Firmware Update of RFC " + BankOrVersion(record, info);
            if (!record.hasBankNumber) line.from = RunningVersion(info, CONTROLLER_RFC);
            AppendSummaryText(line.text, "to version %s", to);
            if (readerType == 11) {
                // This reader cannot change its RF controller's major version.
                const char first = record.firmwareVersion.empty() ? '\0' : record.firmwareVersion[0];
                // Only the first character is read, as a hex digit: "2.4.0" gives 2 and is
                // possible where RfcInfo[0] is 2. An empty or non-hex version gives -1, which also
                // keeps std::stoi from throwing. The cast matters because std::isxdigit is
                // undefined for negative char values.
                const int digit = std::isxdigit(static_cast<unsigned char>(first))
                                      ? std::stoi(std::string(1, first), nullptr, 16)
                                      : -1;
                if (digit != info.RfcInfo[0]) {
                    // Unlike refuse, this keeps the label, the running version and the line, so
                    // the user still sees which change was turned down.
                    line.text += " not possible!";
                    line.possible = false;
                }
            }
            // The newline waits until here so that " not possible!" can still join the same line.
            line.text += "\n";
            break;
        case CONTROLLER_ACC:
            if (!info.IsModeValid(kModeAcc)) {
                refuse("Error: Update ACC-Firmware not possible!\n");
                break;
            }
            line.label = "ACC";
            // The reader tells the version of its active bank only.
            if (!record.hasBankNumber) line.from = RunningVersion(info, CONTROLLER_ACC);
            AppendSummaryText(line.text, "Firmware Update of ACC from version %d.%d.%d to version %s\n",
                              info.AccInfo[0], info.AccInfo[1], info.AccInfo[2], to);
            // Bytes 4 to 6 hold the embedded application's version. All three at 0 leaves the
            // second line out; one non-zero byte is enough to show it.
            if (info.AccInfo[4] != 0 || info.AccInfo[5] != 0 || info.AccInfo[6] != 0) {
                AppendSummaryText(line.text, "ACC Embedded Application is version %d.%d.%d\n",
                                  info.AccInfo[4], info.AccInfo[5], info.AccInfo[6]);
            }
            break;
        case CONTROLLER_BL:
            // These two types need no valid bootloader mode, and their running version stays
            // untold. The line therefore names only the new version, and RunsVersion is false for
            // it.
            if (readerType == 84 || readerType == 100) {
                line.label = "BL";
                AppendSummaryText(line.text, "Start Bootloader version %s\n", to);
                break;
            }
            if (!info.IsModeValid(kModeBootloader)) {
                refuse("Error: Update BL-Firmware not possible!\n");
                break;
            }
            line.label = "BL";
            {
                // The line shows two numbers on both sides, while line.to keeps the full text for
                // the comparison. A file with "1.3.2" is shown as 1.3, yet does not count as
                // running on a reader that tells "1.3".
                const auto [major, minor] = MajorMinor(record.firmwareVersion);
                AppendSummaryText(line.text, "Firmware Update of BL from version %d.%d to version %d.%d\n",
                                  info.RfcBootloaderInfo[0], info.RfcBootloaderInfo[1], major, minor);
                line.from = RunningVersion(info, CONTROLLER_BL);
            }
            break;
        case CONTROLLER_KB:
            if (!info.IsModeValid(kModeKeyboard)) {
                refuse("Error: Update Firmware of Keyboard Controller not possible!\n");
                break;
            }
            line.label = "KB";
            {
                const auto [major, minor] = MajorMinor(record.firmwareVersion);
                // The keyboard controller's version is in bytes 2 and 3 of its block, not at the
                // start; RunningVersion reads the same two.
                AppendSummaryText(
                    line.text, "Firmware Update of Keyboard Controller from version %d.%d to version %d.%d\n",
                    info.KeyboardInfo[2], info.KeyboardInfo[3], major, minor);
                line.from = RunningVersion(info, CONTROLLER_KB);
            }
            break;
        case CONTROLLER_GPC:
            if (!info.IsModeValid(kModePeripherals)) {
                refuse("Error: Update Firmware of Gate People Counter Controller not possible!\n");
                break;
            }
            line.label = "GPC";
            // One record covers all devices of this kind on the bus, so the line gives their
            // number instead of a running version. from stays empty here, as it does for the LED
            // and UPC cases below. A count of 0 does not refuse the update.
            AppendSummaryText(line.text,
                              "Firmware Update of %d Gate People Counter Controller to version %s\n",
                              CountDevices(info, kDeviceGatePeopleCounter), to);
            break;
        case CONTROLLER_WLAN:
            if (!info.IsModeValid(kModeWlan)) {
                refuse("Error: Update WLAN-Module not possible!\n");
                break;
            }
            line.label = "WLAN";
            // Type 64 spreads each number over two bytes: 1 and 4 give 1 * 256 + 4 = 260.
            // RunningVersion decodes them the same way, so a change to one belongs in the other as
            // well, or the line and from would disagree.
            if (readerType == 64) {
                const auto& w = info.WlanModuleInfo;
                AppendSummaryText(line.text,
                                  "Firmware Update of WLAN-Module from version %d.%d.%d to version %s",
                                  w[0] << 8 | w[1], w[2] << 8 | w[3], w[4] << 8 | w[5], to);
                line.from = RunningVersion(info, CONTROLLER_WLAN);
            } else {
                AppendSummaryText(line.text,
                                  "Firmware Update of WLAN-Module from version %u.%u.%u to version %s",
                                  info.WlanModuleInfo[0], info.WlanModuleInfo[1], info.WlanModuleInfo[2], to);
                line.from = RunningVersion(info, CONTROLLER_WLAN);
            }
            line.text += "\n";
            break;
        case CONTROLLER_LED:
            if (!info.IsModeValid(kModePeripherals)) {
                refuse("Error: Update Firmware of Gate LED-Controller not possible!\n");
                break;
            }
            line.label = "LEDC";
            AppendSummaryText(line.text, "Firmware Update of %d Gate LED-Controller to version %s\n",
                              CountDevices(info, kDeviceGateLed), to);
            break;
        case CONTROLLER_UPC:
            if (!info.IsModeValid(kModePeripherals)) {
                refuse("Error: Update Firmware of UHF People Counter Controller not possible!\n");
                break;
            }
            line.label = "UPC";
            AppendSummaryText(line.text,
                              "Firmware Update of %d UHF People Counter Controller to version %s\n",
                              CountDevices(info, kDeviceUhfPeopleCounter), to);
            break;
        case CONTROLLER_BC:
            // No line of its own, but the Process Update page shows a box for it, which says
            // what it is.
            line.label = "BC";
            line.from = RunningVersion(info, CONTROLLER_BC);
            break;
        default:
            // Module banks are recognised by a range of codes rather than one constant, hence the
            // test in the default case. The bank shown is the record's subtype, and from stays
            // empty. Other types reach the end with empty text and label but still possible, so
            // they count as planned updates.
            if (IsModuleBankCode(record.controllerType)) {
                line.label = "DRAV";
                AppendSummaryText(line.text, "Firmware Update of RM-121 (Bank %d) to version %s\n",
                                  static_cast<int>(record.controllerSubType), to);
            }
            // Other controllers (SCR) have no line of their own.
            break;
    }
    return line;
}

}  // namespace

// Builds the plan in one pass over the update sequence: pick the record for each entry, let LineOf
// judge it, then merge its text, label and verdict into the plan. The result feeds PlanIsDone.
UpdatePlan PlanUpdates(const FirmwareUpdateData& data, const ReaderInfo& info,
                       const std::array<std::string, 6>& labels) {
    UpdatePlan plan;
    plan.labels = labels;
    // Counts the whole sequence, including types skipped below for want of a record. A sequence of
    // two with one record therefore still starts its line with "Update 1: ".
    const size_t entries = data.updateSequence.size();
    // The n-th appearance of a type in the sequence takes the n-th record of that type.
    std::map<ControllerType, size_t> seen;
    for (const ControllerType type : data.updateSequence) {
        const size_t records = data.controllerRecords.count(type);
        // A type without a record takes no number, so the updates that follow stay numbered
        // without gaps.
        if (records == 0) continue;
        // The old value is used, so the first appearance gives 0, the offset of the first record.
        const size_t occurrence = seen[type]++;
        const bool multiBankType =
            type == CONTROLLER_FPGA || type == CONTROLLER_RFC || type == CONTROLLER_ACC;
        // Several records are accepted for these three types only, and each appearance uses one
        // up. With two FPGA records, a third FPGA entry has occurrence 2 and stops the walk. For
        // another type, two records stop it at the first appearance.
        if (records > 1 && (!multiBankType || occurrence >= records)) {
            plan.text += kMultipleBanks;
            // Needed because the updates listed so far may all be possible; without it a cut-off
            // plan could pass PlanIsDone.
            plan.possible = false;
            return plan;
        }
        auto record = data.controllerRecords.lower_bound(type);
        // A single record serves every appearance of its type, so the offset stays 0 however often
        // the type returns. Advancing by the occurrence there would leave the type's records.
        std::advance(record, records > 1 ? occurrence : 0);

        // Raised before use, so numbers start at 1 and match the label indexes.
        ++plan.plannedUpdates;
        if (entries >= 2) AppendSummaryText(plan.text, "Update %d: ", plan.plannedUpdates);
        PlannedUpdate line = LineOf(*record->second, info);
        plan.text += line.text;
        // Set to false but not back to true: one refused update marks the whole plan, while the
        // walk goes on so that the user sees the remaining lines too.
        if (!line.possible) plan.possible = false;
        // Index 0 is not written here, and updates from the sixth on have no label slot. They are
        // still listed in plan.updates.
        if (!line.label.empty() && plan.plannedUpdates < static_cast<int>(plan.labels.size()))
            plan.labels[static_cast<size_t>(plan.plannedUpdates)] = line.label;
        // Moved last, since the statements above still read the line.
        plan.updates.push_back(std::move(line));
    }
    return plan;
}

void AppendSummaryText(std::string& text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it wrote. For 600 bytes
    // the buffer holds 511 and a terminator, so the count is cut to 511 to keep the append inside
    // the buffer. A negative return is a formatting error and appends nothing.
    if (n > 0) text.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

// Each block of reader information is read only if its mode is valid. A missing mode and a type
// without a case both give "", which RunsVersion treats as not told.
std::string RunningVersion(const ReaderInfo& info, ControllerType type) {
    std::string text;
    switch (type) {
        case CONTROLLER_RFC:
            if (info.IsModeValid(kModeRfc))
                text = VersionText(info.RfcInfo[0], info.RfcInfo[1], info.RfcInfo[2]);
            break;
        case CONTROLLER_ACC:
            if (info.IsModeValid(kModeAcc))
                text = VersionText(info.AccInfo[0], info.AccInfo[1], info.AccInfo[2]);
            break;
        case CONTROLLER_FPGA:
            if (info.IsModeValid(kModeFpga))
                text = VersionText(info.FpgaInfo[0], info.FpgaInfo[1], info.FpgaInfo[2]);
            break;
        // Kept to two numbers on purpose of the comparison: RunsVersion wants at least as many
        // fields from the file as from the reader, so an added ".0" would make a file's "1.3"
        // count as a different version.
        case CONTROLLER_BL:
            if (info.IsModeValid(kModeBootloader))
                AppendSummaryText(text, "%d.%d", info.RfcBootloaderInfo[0], info.RfcBootloaderInfo[1]);
            break;
        case CONTROLLER_KB:
            if (info.IsModeValid(kModeKeyboard))
                AppendSummaryText(text, "%d.%d", info.KeyboardInfo[2], info.KeyboardInfo[3]);
            break;
        case CONTROLLER_WLAN:
            if (info.IsModeValid(kModeWlan)) {
                const auto& w = info.WlanModuleInfo;
                // Type 64 tells each number in two bytes, high byte first.
                text = info.GetReaderType() == 64
                           ? VersionText(w[0] << 8 | w[1], w[2] << 8 | w[3], w[4] << 8 | w[5])
                           : VersionText(w[0], w[1], w[2]);
            }
            break;
        case CONTROLLER_BC:
            // Told in the engine's block of the reader's information, where the reader has one.
            text = BarcodeEngineVersionText(info);
            break;
        default:
            break;
    }
    return text;
}

int CountDevices(const ReaderInfo& info, uint8_t deviceType) {
    int count = 0;
    const int devices = info.GetPeripheralDeviceCount();
    for (int i = 0; i < devices; ++i) {
        // Each device takes two entries and the list starts with one other entry, so the types are
        // at indexes 1, 3, 5 and so on.
        if (info.PeripheralDeviceList[1 + 2 * i] == deviceType) ++count;
    }
    return count;
}

bool RunsVersion(const PlannedUpdate& update) {
    // Looks at versions only; byHistory is weighed separately in PlanIsDone.
    return RunsVersion(update.from, update.to);
}

bool RunsVersion(const std::string& from, const std::string& to) {
    unsigned running[3] = {}, wanted[3] = {};
    // The return values tell how many fields each text has: "2.1" gives 2, "2.1.0" gives 3, and
    // text that does not start with a number gives less than 1.
    const int runningFields = std::sscanf(from.c_str(), "%u.%u.%u", &running[0], &running[1], &running[2]);
    const int carried = std::sscanf(to.c_str(), "%u.%u.%u", &wanted[0], &wanted[1], &wanted[2]);
    // A file's version with more than numbers (a tagged image) is never the one that runs.
    if (from.empty() || runningFields < 1 || carried < runningFields || PlainVersion(to).empty())
        return false;
    // A field the reader does not tell ("2.1" against "2.1.1") may differ: only a file version
    // whose further fields are 0 can be the running one.
    return std::equal(running, running + runningFields, wanted) &&
           std::all_of(wanted + runningFields, wanted + carried, [](unsigned f) { return f == 0; });
}

bool OlderVersion(const std::string& file, const std::string& running) {
    // An empty result from PlainVersion means there is no version to compare. False therefore
    // covers "not older" as well as "cannot tell", and a caller must not read it as proof of a
    // newer file.
    const std::string a = PlainVersion(file), b = PlainVersion(running);
    unsigned carried[3] = {}, runs[3] = {};
    if (a.empty() || b.empty() ||
        std::sscanf(a.c_str(), "%u.%u.%u", &carried[0], &carried[1], &carried[2]) < 1 ||
        std::sscanf(b.c_str(), "%u.%u.%u", &runs[0], &runs[1], &runs[2]) < 1)
        return false;
    // The first differing field decides, by number: 1.9.0 is older than 1.10.0 because 9 is less
    // than 10, where a comparison as text would say the opposite. Fields not read keep their
    // initial 0.
    return std::lexicographical_compare(carried, carried + 3, runs, runs + 3);
}

bool PlanIsDone(const UpdatePlan& plan) {
    // std::all_of is true for an empty range, so a plan without updates has to be ruled out first.
    // plan.possible covers a walk that stopped early, whose list holds only the updates before the
    // stop.
    return plan.possible && !plan.updates.empty() &&
           std::all_of(plan.updates.begin(), plan.updates.end(),
                       [](const PlannedUpdate& u) { return u.possible && (RunsVersion(u) || u.byHistory); });
}

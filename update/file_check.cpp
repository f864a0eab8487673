// The check of a loaded firmware file against the connected reader, before any byte of it
// goes to the reader.
//
// The checks run in a fixed order and the first one that fails ends the check with its own
// text and code: the order decides which message the user reads, so it stays as it is.
//
// What the check reads: the module's copy of the reader information (readerInfo), the loaded
// file's criteria and controller records, and of the reader object its type (T), model name
// and port. I is the reader type the information record itself carries (mode 0x00). The
// check talks to the reader only for readers of information type 60 (a read and a write of
// configuration block 48 in RAM, which tells a Bluetooth reader from a serial one), and not at
// all when asked nothing (FileCheckInput::askNothing). It
// changes two things for good, and the driver and the wizard see the changes afterwards:
// for T 44 and 94 the criteria lose reader-function bit 0x2000, and for I 77 with LAN the
// module's copy of the reader's port byte loses its RS232 bit.
#include "update/file_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "library/base/errors.h"
#include "library/base/hex_conversions.h"
#include "library/reader/reader_type.h"
#include "update/procedures/session/session_parts.h"
#include "update/procedures/transfer_session.h"

namespace {

constexpr const char* kNotPossible = "The firmware update is not possible.";
constexpr const char* kNotProperForVariant =
    "You have selected a firmware file which is not proper for this variant.\n";

// Access ids of the CFG address of host commands 0x80 (read) and 0x81 (write).
// Configuration block 48 in RAM (bit 7 clear): present on the readers of type 60 that have
// Bluetooth.
constexpr uint8_t kBluetoothCfgBlock = 0x30;
// The reader's answer to a configuration block it does not have.
constexpr int kStatusParameterRange = 0x11;

// Reader information modes the check reads.
constexpr uint8_t kModeRfc = 0x00;
constexpr uint8_t kModeAcc = 0x01;
constexpr uint8_t kModeFpga = 0x03;
constexpr uint8_t kModeFunctions = 0x04;
constexpr uint8_t kModeKeyboard = 0x06;
constexpr uint8_t kModeHardware = 0x10;
constexpr uint8_t kModeRfcCpu = 0x12;
constexpr uint8_t kModePeripherals = 0x61;
constexpr uint8_t kModeDevice = 0x80;

// Byte positions in the mode blocks.
constexpr size_t kHardwareTypeByte = 3;     // mode 0x00
constexpr size_t kReaderRevisionByte = 13;  // mode 0x00
constexpr size_t kReaderAssemblyByte = 14;  // mode 0x00
constexpr size_t kPortTypesByte = 7;        // mode 0x10
constexpr size_t kFlashInfoByte = 9;        // mode 0x10: bit 0 = 512 kB flash

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

uint32_t Be16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t Be32(const uint8_t* p) {
    return Be16(p) << 16 | Be16(p + 2);
}
// A version of three bytes (major, minor, patch) packed as (major << 16) | (minor << 8) | patch.
PackedFirmwareVersion PackedVersion(const uint8_t* p) {
    return PackFirmwareVersion(p[0], p[1], p[2]);
}

bool IsOneOf(unsigned value, std::initializer_list<unsigned> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool Contains(const std::vector<std::string>& entries, std::string_view entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

using Verdict = FileVerdict;

// One run of the check. RevisionMatched lives here: it belongs to one run.
class FileCheck {
  public:
    // `parts`: the session's own, for what no procedure asks.
    FileCheck(TransferSession& session, SessionParts& parts, const FileCheckInput& input)
        : s_(session),
          parts_(parts),
          input_(input),
          info_(session.Run().readerInfo),
          criteria_(input.criteria),
          objectType_(session.ReaderType()),
          infoType_(info_.GetReaderType()) {}

    Verdict Run() {
        using Step = Verdict (FileCheck::*)();
        using M = FileMisfit;
        static constexpr std::pair<Step, FileMisfit> kSteps[] = {
            {&FileCheck::ReaderInfoPresent, M::Requirement},
            {&FileCheck::ReaderType, M::ReaderType},
            {&FileCheck::RevisionAndAssembly, M::Requirement},
            {&FileCheck::MinimumVersions, M::Requirement},
            {&FileCheck::DeviceInformation, M::Requirement},
            {&FileCheck::FpgaInformation, M::Requirement},
            {&FileCheck::AccVersionStep, M::Requirement},
            {&FileCheck::PortTypes, M::Port},
            {&FileCheck::CpuInformation, M::Requirement},
            {&FileCheck::CustomizedFirmware, M::Requirement},
            {&FileCheck::Variants, M::Requirement},
            {&FileCheck::Keyboard, M::Requirement},
            {&FileCheck::BootloaderAndPort, M::Port},
            {&FileCheck::Banks, M::Requirement},
            {&FileCheck::GatePeopleCounter, M::Requirement},
            {&FileCheck::Edition, M::Requirement},
            {&FileCheck::WlanOverTcp, M::Port},
        };
        for (const auto& [step, misfit] : kSteps) {
            Verdict verdict = (this->*step)();
            if (verdict.code == 0) continue;
            // A port step that could not judge (information missing, the type-60 reader not
            // answering) tells nothing about the port.
            const bool ruled = verdict.code == UPD_ERR_DEVICE_INFO_REQUIREMENTS ||
                               verdict.code == UPD_ERR_FIRMWARE_REQUIREMENTS ||
                               verdict.code == ZVDM_ERR_UNSUPPORTED;
            verdict.misfit = misfit == M::Port && !ruled ? M::Requirement : misfit;
            return verdict;
        }
        return {};
    }

  private:
    // ---- verdicts ------------------------------------------------------------------------
    static Verdict Pass() { return {}; }
    static Verdict Fail(int code, std::string text) { return {code, std::move(text)}; }
    // The code with its own text.
    Verdict FailWithCodeText(int code) { return {code, s_.ErrorText(code)}; }
    Verdict MissingMode() { return FailWithCodeText(UPD_ERR_READER_INFO_MISSING); }
    bool Has(uint8_t mode) const { return info_.IsModeValid(mode); }

    // ---- what the file holds ---------------------------------------------------------------
    const FirmwareControllerRecord* FirstRecord(ControllerType type) const {
        const auto it = s_.Records().find(type);
        return it == s_.Records().end() ? nullptr : it->second.get();
    }
    bool FileHas(ControllerType type) const { return FirstRecord(type) != nullptr; }
    bool IsFormat13() const { return input_.documentVersion < 0x0200; }

    // ---- what the reader holds -------------------------------------------------------------
    PackedFirmwareVersion RfcVersion() const { return PackedVersion(info_.RfcInfo.data()); }
    uint8_t HardwareType() const { return info_.RfcInfo[kHardwareTypeByte]; }
    uint8_t PortByte() const { return info_.HardwareInfo[kPortTypesByte]; }
    bool PortIs(PortKind kind) const { return s_.Port() == kind; }
    // The run's copy of the port byte corrected, and the check's own with it.
    void CorrectPortTypes(uint8_t ports) {
        parts_.texts.CorrectPortTypes(ports);
        info_.HardwareInfo[kPortTypesByte] = ports;
    }
    std::string ModelName() const { return parts_.road.ReaderName(); }

    // ---- 1. the reader information is there ------------------------------------------------
    Verdict ReaderInfoPresent() { return Has(kModeRfc) ? Pass() : MissingMode(); }

    // ---- 2. the file is for this reader type -----------------------------------------------
    Verdict ReaderType() {
        if (objectType_ == criteria_.readerType) return Pass();
        return Fail(
            ZVDM_ERR_WRONG_READER_TYPE,
            Format("The firmware file is not specified for the detected Reader (%s)", ModelName().c_str()));
    }

    // ---- 3. reader revision and assembly ---------------------------------------------------
    Verdict RevisionAndAssembly() {
        const uint8_t revision = info_.RfcInfo[kReaderRevisionByte];
        const uint8_t assembly = info_.RfcInfo[kReaderAssemblyByte];
        if (IsFormat13()) {
            // Format 1.3 knows neither: it fits only the first revision and assembly.
            if (revision > 0 || assembly > 0) return FailWithCodeText(UPD_ERR_FIRMWARE_REQUIREMENTS);
            return Pass();
        }
        auto listed = [&](uint8_t value, uint8_t hasList, const std::vector<uint8_t>& list) {
            if (value == 0 && !hasList) return true;
            if (std::find(list.begin(), list.end(), value) == list.end()) return false;
            revisionMatched_ = true;
            return true;
        };
        if (!listed(revision, criteria_.hasReaderRevisions, criteria_.readerRevisions) ||
            !listed(assembly, criteria_.hasReaderAssemblies, criteria_.readerAssemblies)) {
            return FailWithCodeText(UPD_ERR_FIRMWARE_REQUIREMENTS);
        }
        return Pass();
    }

    // ---- 4. minimum versions of the reader's controllers -----------------------------------
    Verdict MinimumVersions() {
        for (const auto& [type, required] : criteria_.minFirmwareVersions) {
            const char* name = nullptr;
            const uint8_t* version = nullptr;
            uint8_t mode = 0;
            switch (type) {
                case CONTROLLER_FPGA:
                    name = "FPGA", version = info_.FpgaInfo.data(), mode = kModeFpga;
                    break;
                case CONTROLLER_RFC:
                    name = "RFC", version = info_.RfcInfo.data(), mode = kModeRfc;
                    break;
                case CONTROLLER_ACC:
                    name = "ACC", version = info_.AccInfo.data(), mode = kModeAcc;
                    break;
                default:
                    continue;  // the reader reports no version of the others
            }
            if (!Has(mode)) return MissingMode();
            if (PackedVersion(version) >= required) continue;
            return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                        Format("%s-Firmware (%d.%d.%d) meets not required version (%d.%d.%d)", name,
                               version[0], version[1], version[2], static_cast<int>((required >> 16) & 0xFF),
                               static_cast<int>((required >> 8) & 0xFF), static_cast<int>(required & 0xFF)));
        }
        return Pass();
    }

    // ---- 5. device information (mode 0x80) -------------------------------------------------
    Verdict DeviceInformation() {
        const uint8_t* d = info_.DeviceInfo.data();
        if (criteria_.hasDeviceId) {
            if (!Has(kModeDevice)) return MissingMode();
            const uint32_t id = Be32(d);
            if (id != criteria_.deviceId) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("Device-ID (%08X / %u) of Reader meets not required Device-ID (%08X / %u)",
                                   id, id, criteria_.deviceId, criteria_.deviceId));
            }
        }
        if (criteria_.hasCustomerId) {
            if (!Has(kModeDevice)) return MissingMode();
            const uint32_t id = Be32(d + 4);
            if (id != criteria_.customerId) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("Customer-ID (%08X) of Reader meets not required Customer-ID (%08X)", id,
                                   criteria_.customerId));
            }
        }
        if (criteria_.hasReaderFunctions) {
            if (!Has(kModeDevice)) return MissingMode();
            // Bit 0x2000 is not asked of these readers; the criteria keep the change.
            if (objectType_ == 44 || objectType_ == 94) criteria_.readerFunctions &= ~0x2000u;
            const uint32_t functions = Be16(d + 12);
            if (criteria_.readerFunctions != 0 && criteria_.readerFunctions != functions) {
                return Fail(
                    UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                    Format("Reader-Function (%04X) of Reader meets not required Reader-Function (%04X)",
                           functions, criteria_.readerFunctions));
            }
        }
        if (criteria_.hasTransponderDriver) {
            if (!Has(kModeDevice)) return MissingMode();
            const uint32_t drivers = Be16(d + 10);
            if (drivers != criteria_.transponderDriver) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("Support of Transponder-Driver (%04X) of Reader meets not required "
                                   "Transponder-Driver (%04X)",
                                   drivers, criteria_.transponderDriver));
            }
        }
        return Pass();
    }

    // ---- 6. an FPGA image needs the reader's FPGA information ------------------------------
    Verdict FpgaInformation() {
        if (FileHas(CONTROLLER_FPGA) && !Has(kModeFpga)) return MissingMode();
        return Pass();
    }

    // ---- 7. the ACC version step of T 44 and 94 --------------------------------------------
    Verdict AccVersionStep() {
        const FirmwareControllerRecord* acc = FirstRecord(CONTROLLER_ACC);
        if (acc == nullptr || (objectType_ != 44 && objectType_ != 94)) return Pass();
        if (AccVersionStepAllowed(*acc, info_)) return Pass();
        return FailWithCodeText(UPD_ERR_VERSION_CHANGE);
    }

    // ---- 8. port types, by I ----------------------------------------------------------------
    Verdict MissingPortSpecification() {
        return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                    "Firmware file has no port specification, which is required for " + ModelName());
    }
    static Verdict PortNotSupported(const char* port) {
        return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                    std::string("A reader with support for ") + port + " is detected.\n" +
                        "The selected firmware has no support for " + port + ".\n" + kNotPossible);
    }
    Verdict SerialTest() const {
        return (criteria_.portTypes & PORT_TYPE_SERIAL) ? Pass() : PortNotSupported("serial port (RS232)");
    }
    Verdict BluetoothTest() const {
        return (criteria_.portTypes & PORT_TYPE_BLUETOOTH) ? Pass() : PortNotSupported("Bluetooth");
    }
    // The file fits a type-60 reader of either kind; else the Bluetooth kind's refusal.
    Verdict EitherKind() const {
        const Verdict bluetooth = BluetoothTest();
        return bluetooth.code == 0 ? bluetooth : SerialTest().code == 0 ? Pass() : bluetooth;
    }
    Verdict UsbTest() const {
        return (criteria_.portTypes & PORT_TYPE_USB) ? Pass() : PortNotSupported("USB");
    }
    // Passes when the reader has one port the file allows; else lists the reader's ports.
    Verdict GeneralPortTest() {
        const uint8_t ports = PortByte();
        if ((ports & criteria_.portTypes) != 0) return Pass();
        static constexpr std::pair<uint8_t, const char*> kPieces[] = {
            {PORT_TYPE_SERIAL, " serial port (RS232)"},
            {PORT_TYPE_SERIAL_RS4XX, " serial port (RS4xx)"},
            {PORT_TYPE_TCP, " LAN"},
            {PORT_TYPE_WLAN, " WLAN"},
            {PORT_TYPE_USB, " USB"},
            {PORT_TYPE_BLUETOOTH, " Bluetooth"},
        };
        std::string text = "A reader with support for";
        bool first = true;
        for (const auto& [bit, piece] : kPieces) {
            if ((ports & bit) == 0) continue;
            if (!first) text += ",";
            text += piece;
            first = false;
        }
        text += " is detected.\n";
        text += "The selected firmware has no support for one of these port types.\n";
        text += kNotPossible;
        return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS, std::move(text));
    }

    // A reader of information type 60 is told by configuration block 48 in RAM: a reader that
    // refuses it (status 0x11) on the read or on the write back is a serial one, any other
    // is a Bluetooth one. Both go the road of every request of a run (a reader that asks for its
    // key is logged in, a lost answer brings the line in step); the read is answered whole, and
    // the write back, which changes the reader, goes out only while no cancel of the run is in
    // effect (between runs, as when the wizard lists files, there is no cancel to look at).
    Verdict PortTypesOfType60() {
        if (!criteria_.hasPortTypes) return MissingPortSpecification();
        // The check before the run told the reader's kind already: the block is not asked again.
        if (input_.type60Serial) return *input_.type60Serial ? SerialTest() : BluetoothTest();
        // Asked nothing: the file fits when it fits either kind.
        if (input_.askNothing) return EitherKind();
        const auto judgedAs = [this](bool serial) {
            if (input_.type60Told != nullptr) *input_.type60Told = serial;
            return serial ? SerialTest() : BluetoothTest();
        };
        TransferSession& s = s_;
        int status = s.ReadConfigBlock(kBluetoothCfgBlock);
        // No answer is no answer (a cancel's among them): the reader's ports stay unknown and the
        // user learns why.
        if (status < 0) return FailWithCodeText(status);
        if (status == kStatusParameterRange) return judgedAs(true);
        // A reader that let the block be read is a Bluetooth one unless it refuses it back, and a
        // check that sends nothing that changes the reader cannot ask: the file fits when it fits
        // either kind. The update tells them apart by the write back before anything changes, so
        // it refuses a file that fits the other kind only, with nothing sent that writes a flash.
        if (input_.withoutWrites) return EitherKind();
        if (input_.inARun && s.StopsOnCancel()) return FailWithCodeText(UPD_ERR_CANCELED);
        // The block is written back as it was read, so the reader keeps its settings.
        status = parts_.road.WriteConfigBlock(kBluetoothCfgBlock);
        if (status == ZVDM_ERR_CFG_BLOCK_NOT_READ) {
            // The read was answered without the block and the host holds no copy of it: the
            // reader object writes nothing it never read, and the reader counts as one that
            // did not refuse the block.
            return judgedAs(false);
        }
        if (status < 0) return FailWithCodeText(status);
        return judgedAs(status == kStatusParameterRange);
    }

    Verdict PortTypes() {
        if (IsOneOf(infoType_, {50, 51, 52})) return Pass();
        if (infoType_ == 60) return PortTypesOfType60();
        if (IsOneOf(infoType_, {61, 78}))
            return criteria_.hasPortTypes ? UsbTest() : MissingPortSpecification();
        if (infoType_ == 76) return criteria_.hasPortTypes ? SerialTest() : MissingPortSpecification();
        if (IsOneOf(infoType_, {62, 77})) {
            if (!criteria_.hasPortTypes) return MissingPortSpecification();
            if (!Has(kModeHardware)) return MissingMode();
            // A type-77 reader with LAN is judged by its ports other than RS232; the
            // module's copy of the port byte keeps the change.
            if (infoType_ == 77 && (PortByte() & PORT_TYPE_TCP))
                CorrectPortTypes(static_cast<uint8_t>(PortByte() & ~PORT_TYPE_SERIAL));
            return GeneralPortTest();
        }
        if (!criteria_.hasPortTypes) return Pass();
        if (!Has(kModeHardware)) return MissingMode();
        return GeneralPortTest();
    }

    // ---- 9. the RF controller's CPU (only with an RFC image) -------------------------------
    // adjusted: older RFC firmware reports manufacturer and chip type one below their ids.
    // alwaysFlash: the flash size is compared whatever the record's verify flag says.
    Verdict CompareCpu(const FirmwareControllerRecord& rfc, bool adjusted, bool alwaysFlash) {
        if (!Has(kModeRfcCpu)) return MissingMode();
        const uint8_t* cpu = info_.RfcCpuInfo.data();
        const int step = adjusted ? 1 : 0;
        const int manufacturer = cpu[0] + step;
        if (static_cast<uint32_t>(manufacturer) != rfc.manufacturerId) {
            return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                        Format("CPU Manufacturer (%d) from Reader meets not required Manufacturer (%d)",
                               manufacturer, static_cast<int>(rfc.manufacturerId)));
        }
        if (manufacturer == 3 || manufacturer == 4) {
            const int chip = static_cast<int>(Be16(cpu + 1)) + step;
            if (static_cast<uint32_t>(chip) != rfc.chipTypeId) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("CPU Chip-Type (%d) from Reader meets not required Chip-Type (%d)", chip,
                                   static_cast<int>(rfc.chipTypeId)));
            }
        }
        if (rfc.verifyRevisionCode) {
            // Bit n of the revision code allows silicon revision n + 1.
            const int revision = cpu[3];
            if (revision < 1 || ((rfc.revisionCode >> ((revision - 1) % 32)) & 1u) == 0) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("CPU Revision (%d) from Reader meets not required Revisions", revision));
            }
        }
        if (rfc.verifyFlashSize || alwaysFlash) {
            const uint32_t flash = Be32(cpu + 4);
            if (flash != rfc.flashSize) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            Format("CPU Flashsize (%d kB) from Reader meets not required Flashsize (%d kB)",
                                   static_cast<int>(flash), static_cast<int>(rfc.flashSize)));
            }
        }
        return Pass();
    }

    Verdict NoCpuInfo(const std::string& readerName) {
        return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                    "Firmware file has no cpu info, which is required for " + readerName);
    }

    Verdict CpuInformation() {
        const FirmwareControllerRecord* rfc = FirstRecord(CONTROLLER_RFC);
        if (rfc == nullptr) return Pass();
        const PackedFirmwareVersion version = RfcVersion();
        if (IsOneOf(infoType_, {82, 83})) {
            if (version < 0x010A00 || !rfc->hasOptionalInfo) return Pass();
            return CompareCpu(*rfc, version <= 0x010C00, false);
        }
        if (infoType_ == 85) {
            if (version < 0x010200) return Pass();
            if (version >= 0x010300 && (!rfc->hasOptionalInfo || !rfc->verifyFlashSize)) {
                return NoCpuInfo("RM-85 ");
            }
            if (!rfc->hasOptionalInfo) return Pass();
            return CompareCpu(*rfc, version < 0x010300, false);
        }
        if (infoType_ == 84 || infoType_ == 100) {
            if (!rfc->hasOptionalInfo || !rfc->verifyFlashSize) return NoCpuInfo("RM-84 or RM-100 ");
            if (Has(kModeRfcCpu)) return CompareCpu(*rfc, false, true);
            // Without CPU information the hardware information tells the flash size.
            if (!Has(kModeHardware)) return MissingMode();
            const bool large = (info_.HardwareInfo[kFlashInfoByte] & 0x01) != 0;
            const uint32_t flash = large ? 512 : 256;
            if (rfc->flashSize == flash) return Pass();
            return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                        Format("CPU Flashsize (%u kB) from Reader meets not required Flashsize (%d kB)",
                               flash, static_cast<int>(rfc->flashSize)));
        }
        if (IsOneOf(infoType_, {91, 101, 351, 607, 863})) {
            if (!rfc->hasOptionalInfo) return NoCpuInfo(ReaderTypeName(infoType_));
            return CompareCpu(*rfc, false, false);
        }
        if (!rfc->hasOptionalInfo) return Pass();
        return CompareCpu(*rfc, false, false);
    }

    // ---- 10. customized firmware -----------------------------------------------------------
    Verdict CustomizedFirmware() {
        if (!criteria_.hasFirmwareIdentifier) return Pass();
        const Verdict notPermitted = Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                                          "Customized Firmware is not permitted for this Reader.\n"
                                          "The firmware update is not possible.");
        if (!IsOneOf(objectType_, {45, 46, 84, 86, 100, 111})) return notPermitted;
        if (!Has(kModeFunctions)) return MissingMode();
        const uint8_t* functions = info_.FirmwareFunctions.data();
        if (objectType_ == 45) {
            if (HardwareType() & 0x02) return notPermitted;
            const std::string identifier = BytesToHexString(functions + 1, 10);
            if (identifier == criteria_.firmwareIdentifier) return Pass();
            return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                        Format("Firmware Identifier (%s) meets not required Firmware Identifier (%s) for "
                               "Customized Firmware",
                               identifier.c_str(), criteria_.firmwareIdentifier.c_str()));
        }
        if (objectType_ == 46) return Pass();
        // 84, 86, 100, 111: the identifier's last two bytes name the customer's firmware.
        uint8_t bytes[16] = {};
        const int n = HexStringToBytes(criteria_.firmwareIdentifier.c_str(), bytes, sizeof bytes);
        if (n < 2) {
            return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                        Format("Firmware Identifier (%02X%02X) meets not required Firmware Identifier for "
                               "Customized Firmware",
                               functions[9], functions[10]));
        }
        if (bytes[n - 2] == functions[9] && bytes[n - 1] == functions[10]) return Pass();
        return Fail(
            UPD_ERR_DEVICE_INFO_REQUIREMENTS,
            Format("Firmware Identifier (%02X%02X) meets not required Firmware Identifier (%02X%02X) for "
                   "Customized Firmware",
                   functions[9], functions[10], bytes[n - 2], bytes[n - 1]));
    }

    // ---- 11. variants of one reader type ---------------------------------------------------
    // A file made for this reader revision fits the variant whatever its optional entries say.
    Verdict WrongVariant(const char* detected) {
        if (revisionMatched_) return Pass();
        return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                    std::string(detected) + kNotProperForVariant + kNotPossible);
    }

    Verdict Variants() {
        const auto& entries = criteria_.optionalEntries;
        if (objectType_ == 20) {
            if (!criteria_.hasOptional) return FailWithCodeText(UPD_ERR_FIRMWARE_REQUIREMENTS);
            if (!Has(kModeFunctions)) return MissingMode();
            const uint8_t functions = info_.FirmwareFunctions[1];
            if (functions & 0x01) {
                return Contains(entries, "TBA") ? Pass() : WrongVariant("An RM-X1 is detected.\n");
            }
            const bool usb = (functions & 0x02) != 0;
            if ((!usb && Contains(entries, "TB")) || (usb && Contains(entries, "TBU"))) return Pass();
            return WrongVariant("An RM-20-U is detected.\n");
        }
        if (objectType_ == 80) {
            if (!criteria_.hasOptional) return FailWithCodeText(UPD_ERR_FIRMWARE_REQUIREMENTS);
            if (!Has(kModeRfc)) return MissingMode();
            if (HardwareType() & 0x40) {
                return Contains(entries, "MODEL=B") ? Pass() : WrongVariant("An RM-80-B is detected.\n");
            }
            return Contains(entries, "MODEL=C") ? Pass() : WrongVariant("An RM-80-C is detected.\n");
        }
        if (objectType_ == 82 || objectType_ == 83) {
            const bool samFirmware = (criteria_.hasOptional && Contains(entries, "SAM")) || revisionMatched_;
            if (!Has(kModeRfc)) return MissingMode();
            const bool samReader = (HardwareType() & 0x01) != 0;
            if (samFirmware && !samReader) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            std::string("A Plinto reader without SAM is detected.\n") +
                                "You have selected a firmware with SAM support.\n" + kNotPossible);
            }
            if (!samFirmware && samReader) {
                return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                            std::string("A Plinto reader with SAM is detected.\n") +
                                "You have selected a firmware without SAM support.\n" + kNotPossible);
            }
        }
        return Pass();
    }

    // ---- 12. keyboard firmware needs a keyboard --------------------------------------------
    Verdict Keyboard() {
        if ((objectType_ != 84 && objectType_ != 100) || !FileHas(CONTROLLER_KB)) return Pass();
        if (Has(kModeKeyboard) && (info_.KeyboardInfo[0] & 0x01)) return Pass();
        return Fail(UPD_ERR_DEVICE_INFO_REQUIREMENTS,
                    std::string("A Plinto reader without keyboard is detected.\n") +
                        "You have selected a firmware with keyboard support.\n" + kNotPossible);
    }

    // ---- 13. bootloader images and the port they need --------------------------------------
    Verdict BootloaderAndPort() {
        if (input_.portWaived) return Pass();
        const bool bootloader = FileHas(CONTROLLER_BL);
        if (objectType_ == 43 && bootloader && PortIs(PortKind::Usb) && RfcVersion() <= 0x010400) {
            const uint8_t* v = info_.RfcInfo.data();
            return Fail(
                UPD_ERR_FIRMWARE_REQUIREMENTS,
                Format("RFC-Firmware (%d.%d.%d) supports update of Bootloader-Firmware via serial port or "
                       "LAN only.\n Please connect your reader via serial port or LAN and try again.",
                       v[0], v[1], v[2]));
        }
        if (!PortTakesFile(objectType_, bootloader, s_.Port())) {
            if (bootloader) {
                return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                            "A firmware with TCP/IP bootloader is detected.\n"
                            "Please connect your reader via TCP/IP and try again.");
            }
            return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                        "A firmware without TCP/IP bootloader is detected.\n"
                        "Please connect your reader via serial port or USB and try again.");
        }
        return Pass();
    }

    // ---- 14. bank definitions --------------------------------------------------------------
    Verdict Banks() {
        const Verdict refusal = Fail(UPD_ERR_MULTIPLE_BANKS,
                                     std::string("A firmware for multiple banks is detected but\n") +
                                         "the reader has no support for multiple banks.\n" + kNotPossible);
        if (objectType_ == 45 || objectType_ == 46) {
            if (!Has(kModeRfc)) return MissingMode();
            // Hardware-type bit 0x02 marks the reader without multiple banks.
            const bool singleBank = (HardwareType() & 0x02) != 0;
            for (const auto& [type, record] : s_.Records()) {
                if (type == CONTROLLER_RFC) {
                    if (record->hasBankNumber && singleBank) return refusal;
                    if (!record->hasBankNumber && !singleBank) {
                        return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                                    std::string("A firmware without bank definition is detected\n") +
                                        "but bank definition is nessesary for the talmeno reader.\n" +
                                        kNotPossible);
                    }
                } else if (record->hasBankNumber) {
                    return refusal;
                }
            }
            return Pass();
        }
        for (const auto& entry : s_.Records()) {
            if (entry.second->hasBankNumber) return refusal;
        }
        return Pass();
    }

    // ---- 15. people-counter firmware needs the gate's people counter -----------------------
    Verdict GatePeopleCounter() {
        if (!FileHas(CONTROLLER_GPC)) return Pass();
        bool counterPresent = false;
        if (Has(kModePeripherals)) {
            const int count = info_.GetPeripheralDeviceCount();
            for (int i = 0; i < count; ++i) {
                const uint8_t type = info_.PeripheralDeviceList[1 + 2 * static_cast<size_t>(i)];
                if (type == 1 || type == 2) counterPresent = true;  // people counter, external I/O unit
            }
        }
        if (infoType_ == 43 || infoType_ == 44) {
            if (counterPresent) return Pass();
            return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                        "A Reader without RM-13 is detected.\nPlease connect your RM-13 and try again.");
        }
        return Fail(UPD_ERR_FIRMWARE_REQUIREMENTS,
                    std::string("A Reader without support for RM-13 is detected.\n") + kNotPossible);
    }

    // ---- 16. an edition this program does not update ---------------------------------------
    Verdict Edition() {
        if (infoType_ != 82 || RfcVersion() < 0x020100 || !PortIs(PortKind::Usb)) return Pass();
        std::string name;
        if (!parts_.road.UsbDeviceName(name)) return Pass();
        if (name != "Ulvo Hallvex basic") return Pass();
        return Fail(ZVDM_ERR_UNSUPPORTED,
                    "A Reader of type 'Ulvo Hallvex basic' is detected.\n"
                    "Firmware update is not supported with this program version.");
    }

    // ---- 17. WLAN firmware cannot come over the WLAN it replaces ---------------------------
    Verdict WlanOverTcp() {
        if (input_.portWaived) return Pass();
        if ((infoType_ != 140 && infoType_ != 396) || !FileHas(CONTROLLER_WLAN) || !PortIs(PortKind::Tcp))
            return Pass();
        return Fail(ZVDM_ERR_UNSUPPORTED,
                    "The update package contains a new Wifi firmware,\n"
                    "but the Wifi firmware update over Wifi is not supported.\n"
                    "Please connect the scanner at USB and repeat the update process again.");
    }

    TransferSession& s_;
    SessionParts& parts_;
    const FileCheckInput& input_;
    ReaderInfo info_;  // the run's copy of the reader's information as the check began
    FirmwareFileCriteria& criteria_;
    const unsigned objectType_;  // reader type of the reader object
    const unsigned infoType_;    // reader type of the information record
    bool revisionMatched_ = false;
};

// Three decimal numbers separated by points at the start of text ("3.0.0", "03.00.01");
// false unless all three are there and fit.
bool ParseVersionText(std::string_view text, unsigned (&parts)[3]) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return false;
            ++p;
        }
        while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const auto [next, error] = std::from_chars(p, end, parts[i]);
        if (error != std::errc{}) return false;
        p = next;
    }
    return true;
}

}  // namespace

FileVerdict JudgeFileAgainstReader(TransferSession& session, const FileCheckInput& input) {
    return FileCheck(session, *session.parts_, input).Run();
}

bool PortTakesFile(unsigned readerType, bool fileHasBootloader, PortKind port) {
    if (readerType != 84 && readerType != 100) return true;
    if (fileHasBootloader) return port != PortKind::Serial && port != PortKind::Usb;
    return port != PortKind::Tcp;
}

bool AccVersionStepAllowed(const FirmwareControllerRecord& accRecord, const ReaderInfo& info) {
    unsigned target[3] = {};
    if (!ParseVersionText(accRecord.firmwareVersion, target)) return false;
    // An update may not take the ACC firmware across major version 3 in either direction;
    // a target of exactly 3.0.0 counts with the versions below, a reader at 3.0.0 above.
    const bool targetLow = target[0] < 3 || (target[0] == 3 && target[1] == 0 && target[2] == 0);
    const bool readerLow = info.AccInfo[0] < 3;
    return targetLow == readerLow;
}

/*
 * Renders the information a reader has given about itself as text, one section per information
 * mode. BuildReport is the entry: it checks the reader pointer and the validity of the mode, then
 * runs one section method, or BuildFullReport for mode 0xFF. A section usually gets its answer as
 * a 30-byte array from Bytes, which takes it from bank 10 for a single-mode report and from the
 * ReaderInfo record for the full one, and then formats fixed offsets of it. The bank 10 answer
 * area serves many modes, so a single-mode report has to follow the query for that same mode. Text
 * is appended to the caller's string, which is not cleared first.
 */
#include "library/reader/report_reader_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "library/base/errors.h"
#include "library/reader/reader_info.h"
#include "library/reader/rlx_reader.h"

namespace {

// Bank-10 places the single-mode sections read: the mirror of the last mode-0x00 answer
// (block 5) and the answer area of the last single-mode query (block 20, after its mode
// byte).
constexpr const char* kMode00Mirror = "03 10 05 00 20 00 00";
// Covers offsets 0 to 19; byte 19 is the last one AddRfcFirmwareText prints, as part of the
// configuration version.
constexpr int kMode00MirrorLength = 20;
constexpr const char* kAnswerArea = "03 10 20 01 30 00 00";

// The attribute lets the compiler check the arguments against the format string; 2 and 3 are the
// positions of the format and of the first variable argument. It sits on a separate declaration
// because GCC does not accept it in this place on a definition.
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats one piece of at most 255 characters and appends it. Longer or unbounded text should be
// added with += instead, as the sections do for names.
void Appendf(std::string& out, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what fitted, so the count is
    // limited to the buffer without its terminator: a result of 300 appends 255 characters. A
    // negative result, which reports an error, appends nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// A character the reader sent, made harmless for a line of the log: control characters
// (zero included) become '?', so they can neither break nor end a line.
char Printable(uint8_t c) {
    // Bytes from 0x80 up pass unchanged, so only the ASCII control range is replaced.
    return (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
}

// A text the reader sent: up to its first zero byte, at most `length` characters.
void AppendReaderText(std::string& out, const uint8_t* text, size_t length) {
    // The length is tested before the byte is read, so a text that fills its field without a
    // closing zero is not read past its end.
    for (size_t i = 0; i < length && text[i] != 0; ++i) out += Printable(text[i]);
}

// Goes through the byte version, so an embedded zero ends this text too, even though the string
// knows its full size.
void AppendReaderText(std::string& out, const std::string& text) {
    AppendReaderText(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Two uppercase digits per byte and no separator: 0A 1F becomes "0A1F". The caller writes any "0x"
// itself.
void AppendHex(std::string& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Appendf(out, "%02X", bytes[i]);
}

// Joins two bytes with the high byte first: 01 63 becomes 0x0163.
unsigned Word(const uint8_t* p) {
    return static_cast<unsigned>(p[0] << 8 | p[1]);
}

// Reads six bytes from the pointer; the caller passes the first MAC byte, behind any flags byte.
void AppendMac(std::string& out, const uint8_t* m) {
    Appendf(out, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void AppendIpv4(std::string& out, const uint8_t* a) {
    Appendf(out, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

// Writes all eight groups in full, without shortening runs of zeros. The format changes after the
// first pair so that colons stand only between groups.
void AppendIpv6(std::string& out, const uint8_t* a) {
    for (int i = 0; i < 16; i += 2) Appendf(out, i == 0 ? "%02X%02X" : ":%02X%02X", a[i], a[i + 1]);
}

// Interface flags shared by the four LAN (or WLAN) modes.
constexpr uint8_t kIpv6Supported = 0x01;
constexpr uint8_t kIpv4Supported = 0x02;
// The disabled bits are separate from the supported bits: 0x02 means IPv4 is supported and not
// disabled, 0x0A means it is supported but switched off.
constexpr uint8_t kIpv6Disabled = 0x04;
constexpr uint8_t kIpv4Disabled = 0x08;
constexpr uint8_t kIpv6Dhcp = 0x10;
constexpr uint8_t kIpv4Dhcp = 0x20;

// A disabled bit counts only together with the supported bit of the same protocol: 0x0A gives
// true, 0x08 alone gives false. One such protocol is enough.
bool SupportedButDisabled(uint8_t f) {
    return ((f & kIpv4Supported) && (f & kIpv4Disabled)) || ((f & kIpv6Supported) && (f & kIpv6Disabled));
}

// "\tIPv4-Address:..[DHCP].." or "\tIPv4-Address:..........", likewise for the others.
void AppendAddressLabel(std::string& out, int ipVersion, const char* word, bool dhcp) {
    // Both fillers are ten characters wide, so the value starts in the same column with and
    // without DHCP.
    Appendf(out, "\tIPv%d-%s:%s", ipVersion, word, dhcp ? "..[DHCP].." : "..........");
}

// LAN modes 0x51 to 0x53 and WLAN modes 0x55 to 0x57 agree in their low two bits, so one switch
// serves both: 0x52 and 0x56 both give 2, "Netmask". The MAC modes 0x50 and 0x54 are not meant to
// come here, since they would fall into the default.
const char* AddressWord(uint8_t mode) {
    switch (mode & 0x03) {
        case 1:
            return "Address";
        case 2:
            return "Netmask";
        default:
            return "Gateway";
    }
}

// The port-type names of a hardware-information byte: after the name of bit k comes ", "
// whenever the byte holds a higher bit (bit 6 has no name of its own).
void AppendPortTypes(std::string& out, uint8_t ports) {
    static const char* const kNames[8] = {"Serial", "RS4xx",     "LAN",   "WLAN",
                                          "USB",    "Bluetooth", nullptr, "Discovery"};
    for (int k = 0; k < 8; ++k) {
        if (!(ports & (1u << k)) || !kNames[k]) continue;
        out += kNames[k];
        // The right side is the mask of bits 0 to k, so a larger value means a higher bit is set.
        // For 0x05, "Serial" is followed by a comma because 5 > 1, and "LAN" is not because 5 is
        // not above 7.
        if (ports > (1u << (k + 1)) - 1) out += ", ";
    }
}

bool In(unsigned value, std::initializer_list<unsigned> list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The record's blocks differ in length, and the compiler takes N from each array. Nothing is
// checked at run time, so at + N must stay within the 30 bytes of the target.
template <size_t N>
void Put(std::array<uint8_t, 30>& b, size_t at, const std::array<uint8_t, N>& block) {
    std::copy(block.begin(), block.end(), b.begin() + at);
}

}  // namespace

// Makes the file-local port list available to other code, so that both print the same names.
void ZvdmRlxAppendPortTypeNames(std::string& out, uint8_t ports) {
    AppendPortTypes(out, ports);
}

// Only stores the pointer. A null reader is accepted here and turned into an error by BuildReport;
// the other methods use the pointer without testing it.
ZvdmRlxReport_ReaderInfo::ZvdmRlxReport_ReaderInfo(ZVDM_RLXReader* reader_) : reader(reader_) {}

// ---- sources --------------------------------------------------------------------------

const ReaderInfo& ZvdmRlxReport_ReaderInfo::Info() const {
    return reader->GetReaderInfo();
}

// The type exists in two forms, this one and StoredType, which come from different getters of the
// reader. Each section picks one of them, so exchanging them can change the text whenever the two
// disagree.
unsigned ZvdmRlxReport_ReaderInfo::InfoType() const {
    return reader->GetReaderInfoType();
}

unsigned ZvdmRlxReport_ReaderInfo::StoredType() const {
    return reader->GetReaderType();
}

// Lets related types share a layout; AddFpgaText branches on this value instead of on the type
// itself.
unsigned ZvdmRlxReport_ReaderInfo::StoredFamily() const {
    return reader->GetReaderTypeFamily(StoredType());
}

std::string ZvdmRlxReport_ReaderInfo::ModelName() const {
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    const char* name = reader->GetReaderName();
    return name ? name : "";
}

// Brings both sources into one layout, so that a section can use the same offsets whichever source
// it was asked to read. Bytes a source does not provide are zero, and so is the whole array for a
// record mode without a case.
ZvdmRlxReport_ReaderInfo::ModeBytes ZvdmRlxReport_ReaderInfo::Bytes(uint8_t mode, bool fromDataStore) const {
    ModeBytes b{};
    // Apart from 0x00, the mode does not influence what is read from bank 10: the answer area
    // simply holds the latest single-mode answer.
    if (fromDataStore) {
        // A failing read leaves zeros: a section prints what it has, it never fails.
        if (mode == 0x00)
            reader->GetBytes(kMode00Mirror, b.data(), kMode00MirrorLength);
        else
            reader->GetBytes(kAnswerArea, b.data(), static_cast<int>(b.size()));
        return b;
    }
    const ReaderInfo& r = Info();
    switch (mode) {
        case 0x00:
            Put(b, 0, r.RfcInfo);
            break;
        case 0x01:
            Put(b, 0, r.AccInfo);
            break;
        case 0x02:
            Put(b, 0, r.UsbControllerInfo);
            break;
        case 0x03:
            Put(b, 0, r.FpgaInfo);
            break;
        case 0x04:
            Put(b, 0, r.FirmwareFunctions);
            break;
        case 0x05:
            Put(b, 0, r.RfcBootloaderInfo);
            break;
        case 0x06:
            Put(b, 0, r.KeyboardInfo);
            break;
        case 0x07:
            Put(b, 0, r.PlnioInfo);
            break;
        case 0x08:
            Put(b, 0, r.TransponderTypeBits);
            break;
        case 0x09:
            Put(b, 0, r.WlanModuleInfo);
            break;
        case 0x0A:
            Put(b, 0, r.BluetoothModuleInfo);
            break;
        case 0x0B:
            Put(b, 0, r.BarcodeModuleInfo);
            break;
        case 0x10:
            Put(b, 0, r.HardwareInfo);
            break;
        case 0x11:
            Put(b, 0, r.SamInfo);
            break;
        case 0x12:
            Put(b, 0, r.RfcCpuInfo);
            break;
        case 0x15:
            Put(b, 0, r.RfStackInfo);
            break;
        case 0x16:
            Put(b, 0, r.IdtStackInfo);
            break;
        // The record keeps the page count once for both permission modes. It goes to bytes 0 and
        // 1, and the bitmap follows from byte 2, as AppendCfgPermission expects.
        case 0x40:
            Put(b, 0, r.CfgPageCount);
            Put(b, 2, r.CfgReadPermission);
            break;
        case 0x41:
            Put(b, 0, r.CfgPageCount);
            Put(b, 2, r.CfgWritePermission);
            break;
        // The record keeps one flags byte for the four LAN modes and the rest of each answer
        // without it. Putting the flags back at byte 0 moves the block to byte 1, which is the
        // layout the network sections read.
        case 0x50:
            b[0] = r.LanFlags;
            Put(b, 1, r.LanMacAndLink);
            break;
        case 0x51:
            b[0] = r.LanFlags;
            Put(b, 1, r.LanAddress);
            break;
        case 0x52:
            b[0] = r.LanFlags;
            Put(b, 1, r.LanNetmask);
            break;
        case 0x53:
            b[0] = r.LanFlags;
            Put(b, 1, r.LanGateway);
            break;
        // The WLAN modes are put together the same way, with a flags byte of their own.
        case 0x54:
            b[0] = r.WlanFlags;
            Put(b, 1, r.WlanMac);
            break;
        case 0x55:
            b[0] = r.WlanFlags;
            Put(b, 1, r.WlanAddress);
            break;
        case 0x56:
            b[0] = r.WlanFlags;
            Put(b, 1, r.WlanNetmask);
            break;
        case 0x57:
            b[0] = r.WlanFlags;
            Put(b, 1, r.WlanGateway);
            break;
        case 0x58:
            Put(b, 0, r.BluetoothInfo);
            break;
        case 0x60:
            Put(b, 0, r.IoCapabilities);
            break;
        case 0x61:
            Put(b, 0, r.PeripheralDeviceList);
            break;
        case 0x80:
            Put(b, 0, r.DeviceInfo);
            break;
        case 0x81:
            Put(b, 0, r.UserIdentifier);
            break;
        default:
            break;
    }
    return b;
}

// ---- entry points ---------------------------------------------------------------------

int ZvdmRlxReport_ReaderInfo::BuildReport(uint8_t mode, std::string& out) {
    // Checked first, because everything below reaches the record through this pointer.
    if (!reader) return ZVDM_ERR_NULL_POINTER;
    // 0xFF selects the full report and is handled before the validity test, since BuildFullReport
    // tests each mode on its own.
    if (mode == 0xFF) {
        BuildFullReport(out);
        return ZVDM_OK;
    }
    // A mode the record does not mark as valid is no error: the text stays as it was and the
    // result is still OK, so the caller cannot tell this case from the return value.
    if (!Info().IsModeValid(mode)) return ZVDM_OK;
    // The cases pass true, so the sections take their answer from bank 10 as far as they honour
    // the flag. A new mode needs a case here, a case in Bytes and a place in BuildFullReport.
    switch (mode) {
        case 0x00:
            AddRfcFirmwareText(out, true);
            break;
        case 0x01:
            AddAccFirmwareText(out, true);
            break;
        case 0x02:
            AddUsbControllerText(out, true);
            break;
        case 0x03:
            AddFpgaText(out, true);
            break;
        case 0x04:
            AddFirmwareFunctionsText(out, true);
            break;
        case 0x05:
            AddRfcBootloaderText(out, true);
            break;
        case 0x06:
            AddKeyboardText(out, true);
            break;
        case 0x07:
            AddPlnioText(out, true);
            break;
        case 0x08:
            AddTransponderTypesText(out, true);
            break;
        case 0x09:
            AddWlanModuleText(out, true);
            break;
        case 0x0A:
            AddBluetoothModuleText(out, true);
            break;
        case 0x0B:
            AddBarcodeModuleText(out, true);
            break;
        case 0x10:
            AddHardwareInfoText(out, true);
            break;
        case 0x11:
            AddSamText(out, true);
            break;
        case 0x12:
            AddRfcCpuText(out, true);
            break;
        case 0x15:
            AddRfStackText(out, true);
            break;
        case 0x16:
            AddIdtStackText(out, true);
            break;
        case 0x40:
            AddCfgReadPermissionText(out, true);
            break;
        case 0x41:
            AddCfgWritePermissionText(out, true);
            break;
        case 0x50:
            AddLanMacText(out, true);
            break;
        case 0x51:
            AddLanAddressText(out, true);
            break;
        case 0x52:
            AddLanNetmaskText(out, true);
            break;
        case 0x53:
            AddLanGatewayText(out, true);
            break;
        case 0x54:
            AddWlanMacText(out, true);
            break;
        case 0x55:
            AddWlanAddressText(out, true);
            break;
        case 0x56:
            AddWlanNetmaskText(out, true);
            break;
        case 0x57:
            AddWlanGatewayText(out, true);
            break;
        case 0x58:
            AddBluetoothText(out, true);
            break;
        case 0x60:
            AddIoCapabilitiesText(out, true);
            break;
        case 0x61:
            AddPeripheralDevicesText(out, true);
            break;
        case 0x80:
            AddDeviceInfoText(out, true);
            break;
        case 0x81:
            AddUserIdentifierText(out, true);
            break;
        default:
            break;
    }
    return ZVDM_OK;
}

// Goes through the modes in ascending order and reads the record only, so no query has to precede
// it. Modes that are not valid are left out together with their separating blank line.
void ZvdmRlxReport_ReaderInfo::BuildFullReport(std::string& out) {
    const ReaderInfo& r = Info();
    if (r.IsModeValid(0x00)) AddRfcFirmwareText(out, false);

    using Section = void (ZvdmRlxReport_ReaderInfo::*)(std::string&, bool);
    // Pairs a mode with its section method. The order of the rows is the order in the report; the
    // network modes are kept out because they share a heading and depend on flags.
    static const struct {
        uint8_t mode;
        Section add;
    } kFirst[] = {
        {0x01, &ZvdmRlxReport_ReaderInfo::AddAccFirmwareText},
        {0x02, &ZvdmRlxReport_ReaderInfo::AddUsbControllerText},
        {0x03, &ZvdmRlxReport_ReaderInfo::AddFpgaText},
        {0x04, &ZvdmRlxReport_ReaderInfo::AddFirmwareFunctionsText},
        {0x05, &ZvdmRlxReport_ReaderInfo::AddRfcBootloaderText},
        {0x06, &ZvdmRlxReport_ReaderInfo::AddKeyboardText},
        {0x07, &ZvdmRlxReport_ReaderInfo::AddPlnioText},
        {0x08, &ZvdmRlxReport_ReaderInfo::AddTransponderTypesText},
        {0x09, &ZvdmRlxReport_ReaderInfo::AddWlanModuleText},
        {0x0A, &ZvdmRlxReport_ReaderInfo::AddBluetoothModuleText},
        {0x0B, &ZvdmRlxReport_ReaderInfo::AddBarcodeModuleText},
        {0x10, &ZvdmRlxReport_ReaderInfo::AddHardwareInfoText},
        {0x11, &ZvdmRlxReport_ReaderInfo::AddSamText},
        {0x12, &ZvdmRlxReport_ReaderInfo::AddRfcCpuText},
        {0x15, &ZvdmRlxReport_ReaderInfo::AddRfStackText},
        {0x16, &ZvdmRlxReport_ReaderInfo::AddIdtStackText},
        {0x40, &ZvdmRlxReport_ReaderInfo::AddCfgReadPermissionText},
        {0x41, &ZvdmRlxReport_ReaderInfo::AddCfgWritePermissionText},
    };
    for (const auto& s : kFirst) {
        if (!r.IsModeValid(s.mode)) continue;
        // Each section ends its own last line, so this newline shows up as an empty line between
        // two sections.
        out += "\n";
        (this->*s.add)(out, false);
    }

    // One valid mode out of the four is enough for the LAN heading.
    const bool anyLan =
        r.IsModeValid(0x50) || r.IsModeValid(0x51) || r.IsModeValid(0x52) || r.IsModeValid(0x53);
    // Type 303 gets one combined block in place of separate sections. A single valid LAN mode is
    // enough to print all of it.
    if (StoredType() == 303) {
        if (anyLan) {
            out += "\n";
            AddLanCombinedText(out);
        }
    } else if (anyLan) {
        out += "\n";
        // The sections write this heading themselves only for a single-mode report. Here they are
        // called with false, so the heading is written once for the group.
        out += "LAN-Information\n";
        if (r.IsModeValid(0x50)) AddLanMacText(out, false);
        // For a protocol that is supported but disabled, AddLanMacText reports the LAN as
        // disabled, and the address lines are left out.
        if (!SupportedButDisabled(r.LanFlags)) {
            if (r.IsModeValid(0x51)) AddLanAddressText(out, false);
            if (r.IsModeValid(0x52)) AddLanNetmaskText(out, false);
            if (r.IsModeValid(0x53)) AddLanGatewayText(out, false);
        }
    }

    // Same pattern as for LAN, controlled by the WLAN flags. There is no special layout for type
    // 303 here.
    if (r.IsModeValid(0x54) || r.IsModeValid(0x55) || r.IsModeValid(0x56) || r.IsModeValid(0x57)) {
        out += "\n";
        out += "WLAN-Information\n";
        if (r.IsModeValid(0x54)) AddWlanMacText(out, false);
        if (!SupportedButDisabled(r.WlanFlags)) {
            if (r.IsModeValid(0x55)) AddWlanAddressText(out, false);
            if (r.IsModeValid(0x56)) AddWlanNetmaskText(out, false);
            if (r.IsModeValid(0x57)) AddWlanGatewayText(out, false);
        }
    }

    // A second table, so that these modes come after the network sections and the ascending order
    // is kept.
    static const struct {
        uint8_t mode;
        Section add;
    } kLast[] = {
        {0x58, &ZvdmRlxReport_ReaderInfo::AddBluetoothText},
        {0x60, &ZvdmRlxReport_ReaderInfo::AddIoCapabilitiesText},
        {0x61, &ZvdmRlxReport_ReaderInfo::AddPeripheralDevicesText},
        {0x80, &ZvdmRlxReport_ReaderInfo::AddDeviceInfoText},
        {0x81, &ZvdmRlxReport_ReaderInfo::AddUserIdentifierText},
    };
    for (const auto& s : kLast) {
        if (!r.IsModeValid(s.mode)) continue;
        out += "\n";
        (this->*s.add)(out, false);
    }
}

// ---- modes 0x00 to 0x07 ---------------------------------------------------------------

void ZvdmRlxReport_ReaderInfo::AddRfcFirmwareText(std::string& out, bool fromDataStore) {
    // Offsets used below: 0 to 2 version, 3 hardware type, 5 and 6 transponder types, 7 and 8
    // receive buffer, 9 and 10 send buffer, 11 and 12 UHF types, 13 revision, 14 assembly, 15
    // protocol frames, 16 to 19 configuration ID.
    const ModeBytes b = Bytes(0x00, fromDataStore);
    const unsigned type = InfoType();

    out += "Firmware Version of RF Communication Controller:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.......%02d.%02d.%02d", b[0], b[1], b[2]);
    // For type 94 a major version below 2 is marked, so 01.09.00 carries the note and 02.00.00
    // does not.
    if (type == 94 && b[0] < 2) out += " (unsupported)";
    out += "\r\n";
    Appendf(out, "\tHardware Type:...........0x%02X", b[3]);
    out += "\r\n";

    const uint8_t hw = b[3];
    // The meaning of the hardware byte depends on the type. Here bit 0 stands for the socket and
    // bit 1 for an inserted SAM; bit 1 counts only when bit 0 is set too.
    if (type == 80 || type == 81) {
        out += (hw & 0x01) ? "\t   - with SAM socket\r\n" : "\t   - without SAM socket\r\n";
        if ((hw & 0x03) == 0x03)
            out += "\t   - SAM inserted\r\n";
        else if (hw & 0x01)
            out += "\t   - SAM not inserted\r\n";
        if (type == 80) {
            static const char* const kModel[4] = {"\t   - Model is -CA\r\n", "\t   - Model is -BA\r\n",
                                                  "\t   - Model is -C\r\n", "\t   - Model is -B\r\n"};
            // The top two bits of the byte choose the text, so the index cannot leave 0 to 3: 0x80
            // >> 6 is 2, "-C".
            out += kModel[hw >> 6];
        }
    } else if (type == 82 || type == 83) {
        // These two types have a second socket: bit 1 belongs to socket 1 and bit 4 to socket 2,
        // and both are looked at only when bit 0 reports sockets.
        out += (hw & 0x01) ? "\t   - with SAM sockets\r\n" : "\t   - without SAM sockets\r\n";
        if (hw & 0x01) {
            out +=
                (hw & 0x02) ? "\t   - SAM inserted in socket 1\r\n" : "\t   - SAM socket 1 is not used\r\n";
            out +=
                (hw & 0x10) ? "\t   - SAM inserted in socket 2\r\n" : "\t   - SAM socket 2 is not used\r\n";
        }
    }

    Appendf(out, "\tReader Type:.............%u (", type);
    // Revision 1 of type 86 has a fixed name that replaces the reader's model name.
    if (type == 86 && b[13] == 1)
        out += "RM-X3";
    else
        AppendReaderText(out, ModelName());
    out += ")";
    out += "\r\n";

    // The two lines belong together: one nonzero byte is enough to print both, so a revision of 0
    // can appear beside a nonzero assembly.
    if (b[13] != 0 || b[14] != 0) {
        Appendf(out, "\tReader Revision:.........%02d", b[13]);
        out += "\r\n";
        Appendf(out, "\tReader Assembly:.........%02d", b[14]);
        out += "\r\n";
    }

    const uint8_t frames = b[15];
    // Bits 0, 1 and 2 each add a name, and a comma follows when the next bit up is set as well:
    // 0x03 gives "Standard, Advanced". With 0 the whole line is dropped.
    if (frames != 0) {
        out += "\tProtocol Frame Support:..";
        if (frames & 0x01) out += "Standard";
        if ((frames & 0x03) == 0x03) out += ", ";
        if (frames & 0x02) out += "Advanced";
        if ((frames & 0x06) == 0x06) out += ", ";
        if (frames & 0x04) out += "Enhanced";
        out += "\r\n";
    }

    // Printed as soon as one of the four bytes is not zero; all four zero means there is no
    // configuration ID to show.
    if (b[16] || b[17] || b[18] || b[19]) {
        out += "\tConfiguration ID\r\n";
        Appendf(out, "\t\tLayout ID:........%02u\r\n", b[16]);
        Appendf(out, "\t\tCustom ID:........%02u\r\n", b[17]);
        Appendf(out, "\t\tVersion:..........%02u.%02u\r\n", b[18], b[19]);
    }

    // Type 62 has separate HF and UHF masks, the latter in bytes 11 and 12. Types 89 and 111 get
    // no line, and the remaining types show bytes 5 and 6 alone.
    if (type == 62) {
        Appendf(out, "\tHF  Transponder Types:.0x%02X 0x%02X", b[5], b[6]);
        out += "\r\n";
        Appendf(out, "\tUHF Transponder Types:.0x%02X 0x%02X", b[11], b[12]);
        out += "\r\n";
    } else if (type != 89 && type != 111) {
        Appendf(out, "\tTransponder Types:.......0x%02X 0x%02X", b[5], b[6]);
        out += "\r\n";
    }

    // The size is sent high byte first: 02 00 is 512 and prints as 00512. The cast to int matches
    // the %d, which the format check looks at.
    Appendf(out, "\tMax. Rx buffer size:.....%05d", static_cast<int>(Word(&b[7])));
    out += "\r\n";
    Appendf(out, "\tMax. Tx buffer size:.....%05d", static_cast<int>(Word(&b[9])));
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddAccFirmwareText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x01, fromDataStore);
    out += "Firmware Version of Application Communication Controller:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02d.%02d.%02d", b[0], b[1], b[2]);
    // Same limit as for the RF controller: major versions below 2 are marked for type 94.
    if (InfoType() == 94 && b[0] < 2) out += " (unsupported)";
    out += "\r\n";
    Appendf(out, "\tHardware Type:.........%02d (0x%02X)", b[3], b[3]);
    out += "\r\n";
    // The second revision is optional and appears when at least one of its bytes is not zero.
    if (b[4] || b[5] || b[6]) {
        Appendf(out, "\tSoftware Revision 2:...%02d.%02d.%02d", b[4], b[5], b[6]);
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddUsbControllerText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x02, fromDataStore);
    out += "Firmware Version of USB-Controller:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02d.%02d.%02d", b[0], b[1], b[2]);
    out += "\r\n";
    Appendf(out, "\tHardware Type:.........%02d", b[3]);
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddFpgaText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x03, fromDataStore);
    // The meaning of the answer changes with the reader family, so each branch has its own layout.
    // A family not listed adds no text.
    const unsigned family = StoredFamily();
    if (In(family, {43, 47})) {
        out += "Firmware Version of FPGA-Controller:";
        out += "\r\n";
        Appendf(out, "\tSoftware Revision:.....%d.%d.%d", b[0], b[1], b[2]);
        out += "\r\n";
        Appendf(out, "\tFPGA-Type:.............%d", b[3]);
        out += "\r\n";
    } else if (In(family, {44, 94})) {
        out += "Firmware Version of FPGA-Controller:";
        out += "\r\n";
        // The third field is a letter; a zero or control byte must not end the line early.
        Appendf(out, "\tSoftware Revision:.....%d.%d.%c.%d", b[0], b[1], Printable(b[2]), b[3]);
        out += "\r\n";
    } else if (In(family, {80, 81})) {
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\t0x%02X-0x%02X-0x%02X-0x%02X-0x%02X", b[0], b[1], b[2], b[3], b[4]);
        out += "\r\n";
    } else if (In(family, {82, 83})) {
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\tDecoder Information:...0x%02X", b[0]);
        out += "\r\n";
        // In this family the result of the self test is in byte 5, and a nonzero value means
        // passed.
        out += "\tSelf Test:.............";
        out += b[5] ? "OK" : "Not OK";
        out += "\r\n";
    } else if (In(family, {84, 85, 89, 100, 111})) {
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\tDecoder Information:...0x%02X-0x%02X", b[0], b[1]);
        out += "\r\n";
        // Here the self test is in byte 2 instead, behind two bytes of decoder information.
        out += "\tSelf Test:.............";
        out += b[2] ? "OK" : "Not OK";
        out += "\r\n";
    } else if (In(family, {86, 113, 114, 115, 116})) {
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\tDecoder Information:...0x%02X", b[0]);
        out += "\r\n";
    } else if (In(family, {91, 101, 130, 131})) {
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\t0x%02X-0x%02X-0x%02X-0x%02X", b[0], b[1], b[2], b[3]);
        out += "\r\n";
    } else if (In(family, {140, 142})) {
        const auto& f = Info().FpgaInfo;  // from the record in both cases
        out += "RF-Decoder information:";
        out += "\r\n";
        Appendf(out, "\tSoftware Revision:.....%d.%d.%d", f[0], f[1], f[2]);
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddFirmwareFunctionsText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x04, fromDataStore);
    const unsigned type = StoredType();
    // Raw dump shared by several branches: bytes 0 to 10, eleven values including the last. It
    // captures the output string by reference and closes its line, so the text after it starts on
    // a new one.
    auto hexLine = [&] {
        out += "Additional Firmware Functions:";
        out += "\r\n\t";
        for (int i = 0; i <= 10; ++i) Appendf(out, "0x%02X ", b[i]);
        out += "\r\n";
    };
    if (In(type, {45, 91, 101, 130, 131})) {
        hexLine();
    } else if (type == 50) {
        hexLine();
        if (b[10] == 0) out += "\t   - RFC Standard Firmware\r\n";
    } else if (type == 94) {
        hexLine();
        // Order matters: 0x80 in byte 1 takes precedence over whatever byte 10 says. A byte 10
        // above 2 adds no line of its own and shows only in the dump.
        if (b[1] == 0x80) {
            out += "\tSpecial Firmware\r\n";
        } else if (b[10] == 0) {
            out += "\t   - RFC Standard Firmware\r\n";
        } else if (b[10] == 1) {
            out += "\t   - RFC Firmware for ST Freedom\r\n";
        } else if (b[10] == 2) {
            out += "\t   - RFC Firmware for NXP\r\n";
        }
        // Independent of the RFC choice above, so both an RFC and an ACC line can appear.
        if (b[2] == 0) out += "\t   - ACC Standard Firmware\r\n";
    } else if (In(type, {61, 77, 80, 81})) {
        out += "Additional Firmware Functions:";
        out += "\r\n";
        Appendf(out, "\tTemplate:..............0x%02X", b[0]);
        out += "\r\n";
        Appendf(out, "\tFunctions:.............0x%02X", b[1]);
        out += "\r\n";
    } else if (In(type, {82, 83, 84, 85, 86, 89, 100, 111, 113, 114, 115, 116})) {
        out += "Additional Firmware Functions:";
        out += "\r\n";
        Appendf(out, "\tTemplate:..............0x%02X", b[0]);
        out += "\r\n";
        Appendf(out, "\tFunctions:.............0x%02X 0x%02X 0x%02X", b[1], b[2], b[3]);
        // Each row names a byte of the answer, a bit in it and the text for that bit. Bits without
        // a row, such as 0x20 of byte 1, can be seen only in the hexadecimal values printed
        // before.
        static const struct {
            int byte;
            uint8_t bit;
            const char* text;
        } kFeatures[] = {
            {1, 0x01, "\t   - with support for T=CL"},
            {1, 0x02, "\t   - with support for MAD"},
            {1, 0x04, "\t   - with support for DESFire Crypto"},
            {1, 0x08, "\t   - with support for MIFARE Plus Crypto"},
            {1, 0x10, "\t   - with support for Kovio"},
            {1, 0x40, "\t   - with support for T=CL with APDU-Length and EXT-MODE"},
            {1, 0x80, "\t   - with support for Tessvan (Access Control)"},
            {2, 0x01, "\t   - with support for EMVco"},
            {2, 0x02, "\t   - with support for EMV Slot1"},
            {2, 0x04, "\t   - with support for EMV Slot2"},
            {2, 0x08, "\t   - with support for EMV Slot3"},
            {2, 0x10, "\t   - with support for EMV Slot4"},
            {3, 0x01, "\t   - with support for SAM Presence Polling"},
        };
        // The line with the function bytes is still open, so each feature begins with a line break
        // and the break after the loop ends whichever line came last. With no feature set, that
        // same break closes the function line.
        for (const auto& f : kFeatures) {
            if (!(b[f.byte] & f.bit)) continue;
            out += "\r\n";
            out += f.text;
        }
        out += "\r\n";
        Appendf(out, "\tFirmware-Identifier....0x%02X 0x%02X ", b[9], b[10]);
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddRfcBootloaderText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x05, fromDataStore);
    out += "Firmware Version of RFC-Bootloader:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[0], b[1]);
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddKeyboardText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x06, fromDataStore);
    out += "Info about Keyboard-Controller:";
    out += "\r\n";
    Appendf(out, "\tStatus:................0x%02X 0x%02X", b[0], b[1]);
    out += "\r\n";
    // Bit 0 of the first status byte tells whether a keyboard is there. Without it, the error and
    // update bits and the version bytes are not shown.
    if (b[0] & 0x01) {
        out += "\t  - The Reader is equipped with a Keyboard\r\n";
        if (b[1] & 0x01) out += "\t  - The Keyboard-Controller signals an error\r\n";
        if (b[1] & 0x02) out += "\t  - The Keyboard-Controller is in update mode\r\n";
        Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[2], b[3]);
        out += "\r\n";
        // Four bytes printed as one number, high byte first. The line stays open here because the
        // break behind the branches ends both variants.
        Appendf(out, "\tHardware Revision:.....0x%02X%02X%02X%02X", b[4], b[5], b[6], b[7]);
    } else {
        out += "\t- The Reader is not equipped with a Keyboard";
    }
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddPlnioText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x07, fromDataStore);
    out += "Info about PLNIO unit:";
    out += "\r\n";
    // The unit counts as present when at least one of its four counts is nonzero. If all are zero,
    // the version bytes are ignored, whatever they hold.
    if (!(b[3] || b[4] || b[5] || b[6])) {
        out += "\t  - no PLNIO unit detected\r\n";
        return;
    }
    Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[0], b[1]);
    out += "\r\n";
    Appendf(out, "\tHardware Revision:.....0x%02X", b[2]);
    out += "\r\n";
    Appendf(out, "\t%d Inputs\r\n", b[3]);
    Appendf(out, "\t%d Outputs\r\n", b[4]);
    Appendf(out, "\t%d Relays\r\n", b[5]);
    Appendf(out, "\t%d Signalers\r\n", b[6]);
}

// ---- modes 0x08 to 0x0B ---------------------------------------------------------------

const char* ZvdmRlxReport_ReaderInfo::TransponderTypeName(uint8_t code) {
    // Returns a constant text, so the caller has nothing to free. A code without a case gives an
    // empty string and not null, which keeps the result usable with %s.
    switch (code) {
        case 0:
            return "NXP I-Code1";
        case 1:
            return "Texas Instruments Tag-it HF";
        case 3:
            return "ISO 15693";
        case 4:
            return "ISO 14443-A";
        case 5:
            return "ISO 14443-B";
        case 8:
            return "Jewel";
        case 9:
            return "ISO 18000-3M3";
        case 10:
            return "STMicroelectronics SR176";
        case 11:
            return "STMicroelectronics SRIxx";
        case 12:
            return "Microchip MCRFxxx";
        case 13:
            return "Sony FeliCa";
        case 16:
            return "Innovatron (ISO 14443B')";
        case 17:
            return "ASK CTx";
        case 127:
            return "Generic Tag";
        case 131:
            return "EM4222";
        case 132:
            return "UHF / RAIN RFID";
        case 194:
            return "Barcode";
        default:
            return "";
    }
}

void ZvdmRlxReport_ReaderInfo::AddTransponderTypesText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x08, fromDataStore);
    out += "Info about supported Transponder Types:";
    out += "\r\n";
    // The answer has 14 places. 0xFF marks an unused one, which is skipped without ending the
    // list: 03 FF 04 prints ISO 15693 and ISO 14443-A. Zero is no filler, since it is the code of
    // I-Code1.
    for (int i = 0; i < 14; ++i) {
        if (b[i] == 0xFF) continue;
        Appendf(out, "\t0x%02X - %s\r\n", b[i], TransponderTypeName(b[i]));
    }
}

void ZvdmRlxReport_ReaderInfo::AddWlanModuleText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x09, fromDataStore);
    out += "Info from Wifi Module:";
    out += "\r\n";
    // Type 64 gets its 14 bytes as a raw dump; the other types show a three-part version. The
    // separator is part of the format from the second byte on.
    if (StoredType() == 64) {
        out += "\t";
        for (int i = 0; i < 14; ++i) Appendf(out, i == 0 ? "0x%02X" : " - 0x%02X", b[i]);
    } else {
        Appendf(out, "\tSoftware Revision:.....%02u.%02u.%02u", b[0], b[1], b[2]);
    }
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddBluetoothModuleText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x0A, fromDataStore);
    out += "Info from Bluetooth Module:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02u.%02u.%02u\r\n", b[0], b[1], b[2]);
}

void ZvdmRlxReport_ReaderInfo::AddBarcodeModuleText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x0B, fromDataStore);
    // The layout of the answer changed with the RF controller firmware of the readers
    // whose type code ends in 140; both come from the record in either case.
    const ReaderInfo& r = Info();
    // Only the low byte of the type code is compared, so 140, 396 (0x018C) and 652 (0x028C) all
    // belong to this group.
    const bool lowByte140 = (InfoType() & 0xFF) == 140;
    // Major and minor version as one number, so that a plain comparison orders them: 1.1 is 0x0101
    // and 1.99 is 0x0163.
    const unsigned rfcRevision = Word(&r.RfcInfo[0]);

    out += "Info from Barcode Module:";
    out += "\r\n";
    // Up to RF firmware 1.1 these readers answer with four version bytes only. Later firmware, and
    // readers of other types, use the longer layout with type, buffer size and text.
    if (lowByte140 && rfcRevision <= 0x0101) {
        Appendf(out, "\tSoftware Revision:.....%02d.%02d.%02d%02d", static_cast<int8_t>(b[0]),
                static_cast<int8_t>(b[1]), static_cast<int8_t>(b[2]), static_cast<int8_t>(b[3]));
    } else {
        // The barcode type is a code; shown in hexadecimal as its "0x" says.
        Appendf(out, "\tBarcode Type:..........0x%02X\r\n", b[0]);
        Appendf(out, "\tBuffer Size:...........%u\r\n", Word(&b[1]));
        out += "\tSoftware Revision:.....";
        const unsigned n = b[3];
        // With n = 20 the text fills bytes 4 to 23 and the version bytes 24 to 29, which is
        // exactly the end of the 30-byte array.
        if (n > 20) {
            // The text and the six version bytes after it would lie beyond the answer.
            out += "length error";
        } else {
            AppendReaderText(out, &b[4], n);
            // In the 140 group the six version bytes are shown from RF firmware 1.99 on; for other
            // types they are shown without that condition.
            if (!(lowByte140 && rfcRevision < 0x0163)) {
                const uint8_t* v = &b[4 + n];
                Appendf(out, " - (0x%02X%02X.0x%02X%02X.0x%02X%02X)", v[0], v[1], v[2], v[3], v[4], v[5]);
            }
        }
    }
    out += "\r\n";
}

// ---- modes 0x10 to 0x41 ---------------------------------------------------------------

void ZvdmRlxReport_ReaderInfo::AddHardwareInfoText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x10, fromDataStore);
    const unsigned type = StoredType();
    out += "Hardware Information:";
    out += "\r\n";
    Appendf(out, "\t0x%02X%02X - 0x%02X%02X - 0x%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    // Only these types show a frequency region. The mask keeps the index within the four names:
    // 0x06 & 0x03 is 2, "FCC".
    if (In(type, {50, 54, 62, 91, 94, 101, 130, 131, 140, 351, 607, 863})) {
        static const char* const kFrequency[4] = {"unknown", "EU", "FCC", "EU and FCC"};
        out += "\r\n";
        out += "\tFrequency Information:.";
        out += kFrequency[b[6] & 0x03];
    }
    // This list is a subset of the one above, so the lock text continues the frequency line, which
    // is still open. Types 50, 54, 62, 130 and 131 show a region but no lock state.
    if (In(type, {91, 94, 101, 140, 351, 607, 863}))
        out += (Info().HardwareInfo[6] & 0x04) ? "   locked" : "   unlocked";  // always from the record
    // From here on each optional part starts with a line break and leaves its own line open; the
    // last break of the method closes whichever came last.
    if (b[7] != 0) {
        out += "\r\n";
        out += "\tSupported Port Types:..";
        AppendPortTypes(out, b[7]);
    }
    // One extra value for two types, taken from different places: byte 8 for type 43 and byte 10
    // for type 120.
    if (type == 43) {
        out += "\r\n";
        Appendf(out, "\tFunction Mode:.........%d", b[8]);
    } else if (type == 120) {
        out += "\r\n";
        Appendf(out, "\tBattery Status:........%d", b[10]);
    }
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddSamText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x11, fromDataStore);
    out += "SAM Information:";
    out += "\r\n";
    Appendf(out, "\tNumber of SAM Slots:...%u", b[0]);
    out += "\r\n";
    // The count is printed as received, but at most four sockets are listed: a count of 6 prints 6
    // and then sockets 1 to 4. Socket s is described by byte s.
    const int sockets = std::min<int>(b[0], 4);
    for (int s = 1; s <= sockets; ++s) {
        const uint8_t slot = b[s];
        if (slot & 0x01) {
            Appendf(out, "\t   - SAM inserted in socket %d\r\n", s);
            out += "\t\t Slot-Type: ";
            // The upper half of the slot byte is the kind of slot, the lowest bit the presence:
            // 0x11 is an inserted NXP SAM.
            switch (slot >> 4) {
                case 0:
                    out += "smartcard holder slot\r\n";
                    break;
                case 1:
                    out += "NXP SAM\r\n";
                    break;
                case 2:
                    out += "Infineon SAM\r\n";
                    break;
                default:
                    break;
            }
        } else {
            Appendf(out, "\t   - SAM socket %d is not used\r\n", s);
        }
    }
}

void ZvdmRlxReport_ReaderInfo::AddRfcCpuText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x12, fromDataStore);
    // A 32-bit size in KB, high byte first: 00 00 02 00 gives 512. The bytes are widened to
    // unsigned before shifting, because a byte of 0x80 or more shifted by 24 would not fit an int.
    const unsigned flashKb = static_cast<unsigned>(b[4]) << 24 | static_cast<unsigned>(b[5]) << 16 |
                             static_cast<unsigned>(b[6]) << 8 | b[7];
    out += "CPU Information of RF Communication Controller:";
    out += "\r\n";
    Appendf(out, "\tManufacturer:...%d\r\n", b[0]);
    Appendf(out, "\tType:...........0x%02X%02X\r\n", b[1], b[2]);
    Appendf(out, "\tRevision:.......%d\r\n", b[3]);
    Appendf(out, "\tFlash-Size:.....%u KB\r\n", flashKb);
}

void ZvdmRlxReport_ReaderInfo::AddRfStackText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x15, fromDataStore);
    out += "Firmware Version of RF-Stack:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[0], b[1]);
    out += "\r\n";
    // The answer can carry a second version, in bytes 2 and 3. It gets its own heading after an
    // empty line, and only when it is not 00.00.
    if (b[2] || b[3]) {
        out += "\r\n";
        out += "Firmware Version of ISO 7816-Stack:";
        out += "\r\n";
        Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[2], b[3]);
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddIdtStackText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x16, fromDataStore);
    out += "Firmware Version of IDT-Stack:";
    out += "\r\n";
    Appendf(out, "\tSoftware Revision:.....%02d.%02d", b[0], b[1]);
    out += "\r\n";
}

namespace {
// Bytes 0-1 the CFG page count, 2-19 the permission bitmap, one bit per page.
void AppendCfgPermission(std::string& out, const std::array<uint8_t, 30>& b, const char* title,
                         const char* label) {
    // Shared by the read and write sections, which differ only in the mode they fetch and in the
    // two texts they pass.
    const unsigned pages = Word(&b[0]);
    // One bit per page makes pages / 8 bytes, limited to the 18 bytes the bitmap has: 64 pages
    // print 8 bytes, 200 pages print 18 instead of 25. The limit keeps a large page count from
    // reading past the array.
    const unsigned bitmapBytes = std::min(pages / 8, 18u);
    out += title;
    out += "\r\n";
    Appendf(out, "\tCFG Pages:.............%u", pages);
    out += "\r\n";
    out += label;
    AppendHex(out, &b[2], bitmapBytes);
    out += "\r\n";
}
}  // namespace

void ZvdmRlxReport_ReaderInfo::AddCfgReadPermissionText(std::string& out, bool fromDataStore) {
    AppendCfgPermission(out, Bytes(0x40, fromDataStore), "Configuration Information for read",
                        "\tCFG read permission:...");
}

void ZvdmRlxReport_ReaderInfo::AddCfgWritePermissionText(std::string& out, bool fromDataStore) {
    AppendCfgPermission(out, Bytes(0x41, fromDataStore), "Configuration Information for write",
                        "\tCFG write permission:..");
}

// ---- modes 0x50 to 0x58: network and Bluetooth ----------------------------------------

void ZvdmRlxReport_ReaderInfo::AddMacSection(std::string& out, bool fromDataStore, uint8_t mode, bool wlan) {
    // Common part of the LAN and WLAN MAC modes. Byte 0 holds the interface flags and bytes 1 to 6
    // the address; for LAN, byte 7 describes the link.
    const ModeBytes b = Bytes(mode, fromDataStore);
    const uint8_t flags = b[0];
    // Only a single-mode report needs the heading from here, as BuildFullReport has already
    // written one for the whole group.
    if (fromDataStore) out += wlan ? "WLAN-Information\n" : "LAN-Information\n";
    // If neither protocol is supported there is no address to show, and just the line break below
    // is written.
    if (flags & (kIpv6Supported | kIpv4Supported)) {
        if (SupportedButDisabled(flags)) {
            out += wlan ? "\tWLAN disabled" : "\tLAN disabled";
        } else {
            out += "\tMAC-Address:...........";
            AppendMac(out, &b[1]);
        }
    }
    out += "\r\n";
    // The link settings are evaluated for LAN alone.
    if (wlan) return;
    const uint8_t link = b[7];
    // Bit 0 set means auto-negotiation is off. Only then are duplex mode and speed printed: 0x07
    // gives Off, Full Duplex and 100 Mbit, while 0x06 prints nothing.
    if (link & 0x01) {
        out += "\tAuto-Negotiation:......Off";
        out += "\r\n";
        out +=
            (link & 0x02) ? "\tDuplexmode:............Full Duplex" : "\tDuplexmode:............Half Duplex";
        out += "\r\n";
        out += (link & 0x04) ? "\tSpeed:.................100 Mbit" : "\tSpeed:.................10 Mbit";
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddAddressSection(std::string& out, bool fromDataStore, uint8_t mode,
                                                 bool wlan) {
    // Common part of the address, netmask and gateway modes, which share one layout: flags in byte
    // 0, the IPv4 value in bytes 1 to 4 and the IPv6 value in bytes 5 to 20.
    const ModeBytes b = Bytes(mode, fromDataStore);
    const uint8_t flags = b[0];
    const char* word = AddressWord(mode);
    if (fromDataStore) out += wlan ? "WLAN-Information\n" : "LAN-Information\n";
    if (flags & kIpv4Supported) {
        if (flags & kIpv4Disabled) {
            out += "\tIPv4-Channel disabled";
        } else {
            // The DHCP bit becomes a bool in the call, so any nonzero result of the mask selects
            // the DHCP label. Each protocol has its own bit.
            AppendAddressLabel(out, 4, word, flags & kIpv4Dhcp);
            AppendIpv4(out, &b[1]);
            if (!wlan) out += "\r\n";
        }
    }
    if (flags & kIpv6Supported) {
        if (flags & kIpv6Disabled) {
            out += "\tIPv6-Channel disabled";
            if (!wlan) return;
        } else {
            AppendAddressLabel(out, 6, word, flags & kIpv6Dhcp);
            AppendIpv6(out, &b[5]);
            if (!wlan) out += "\r\n";
        }
    }
    // The WLAN sections put both protocols on one line.
    if (wlan) out += "\r\n";
}

// This wrapper and the ones after it only fix the mode number and the network kind, which gives
// the network sections the same signature as the others. The mode also decides the word in the
// label, through AddressWord.
void ZvdmRlxReport_ReaderInfo::AddLanMacText(std::string& out, bool fromDataStore) {
    AddMacSection(out, fromDataStore, 0x50, false);
}
void ZvdmRlxReport_ReaderInfo::AddLanAddressText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x51, false);
}
void ZvdmRlxReport_ReaderInfo::AddLanNetmaskText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x52, false);
}
void ZvdmRlxReport_ReaderInfo::AddLanGatewayText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x53, false);
}
void ZvdmRlxReport_ReaderInfo::AddWlanMacText(std::string& out, bool fromDataStore) {
    AddMacSection(out, fromDataStore, 0x54, true);
}
void ZvdmRlxReport_ReaderInfo::AddWlanAddressText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x55, true);
}
void ZvdmRlxReport_ReaderInfo::AddWlanNetmaskText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x56, true);
}
void ZvdmRlxReport_ReaderInfo::AddWlanGatewayText(std::string& out, bool fromDataStore) {
    AddAddressSection(out, fromDataStore, 0x57, true);
}

// Puts the LAN data of all four modes into one block. BuildFullReport uses it for type 303, and it
// takes its data straight from the record instead of through Bytes.
void ZvdmRlxReport_ReaderInfo::AddLanCombinedText(std::string& out) {
    const ReaderInfo& r = Info();
    const uint8_t flags = r.LanFlags;
    out += "LAN-Information\n";
    // These lines only announce a disabled protocol. The MAC address is printed in either case,
    // unlike in AddMacSection.
    if ((flags & kIpv4Supported) && (flags & kIpv4Disabled)) out += "\tIPv4 supported, but disabled\n";
    if ((flags & kIpv6Supported) && (flags & kIpv6Disabled)) out += "\tIPv6 supported, but disabled\n";
    out += "\tMAC-Address:...........";
    // The record's block has no flags byte in front, so the address starts at offset 0 here and
    // not at 1.
    AppendMac(out, r.LanMacAndLink.data());
    out += "\r\n";
    // Pointers to the three record arrays, in the same order as the words below, so that one index
    // picks both the value and its label.
    const std::array<const std::array<uint8_t, 20>*, 3> values = {&r.LanAddress, &r.LanNetmask,
                                                                  &r.LanGateway};
    const char* const words[3] = {"Address", "Netmask", "Gateway"};
    // Only the disabled bit is tested, not the supported bit, so a protocol with neither bit set
    // is still listed here. AddAddressSection asks for the supported bit first.
    if (!(flags & kIpv4Disabled)) {
        for (int i = 0; i < 3; ++i) {
            AppendAddressLabel(out, 4, words[i], flags & kIpv4Dhcp);
            AppendIpv4(out, values[i]->data());
            out += "\r\n";
        }
    }
    if (!(flags & kIpv6Disabled)) {
        for (int i = 0; i < 3; ++i) {
            AppendAddressLabel(out, 6, words[i], flags & kIpv6Dhcp);
            // In the record the IPv4 value takes the first four bytes and the IPv6 value follows,
            // so this is offset 4, against offset 5 in the array from Bytes.
            AppendIpv6(out, values[i]->data() + 4);
            out += "\r\n";
        }
    }
}

void ZvdmRlxReport_ReaderInfo::AddBluetoothText(std::string& out, bool fromDataStore) {
    // Byte 0 holds the connection state in its lowest bit, and bytes 1 to 6 hold the address.
    const ModeBytes b = Bytes(0x58, fromDataStore);
    out += "Bluetooth-Information";
    out += "\r\n";
    out += "\tConnected:.............";
    out += (b[0] & 0x01) ? "yes" : "no";
    out += "\r\n";
    out += "\tMAC-Address:...........";
    AppendMac(out, &b[1]);
    out += "\r\n";
}

// ---- modes 0x60 to 0x81 ---------------------------------------------------------------

void ZvdmRlxReport_ReaderInfo::AddIoCapabilitiesText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x60, fromDataStore);
    out += "Input/Output capabilities";
    out += "\r\n";
    Appendf(out, "\tNumber of Inputs:......%d", b[0]);
    out += "\r\n";
    Appendf(out, "\tNumber of Outputs:.....%d", b[1]);
    out += "\r\n";
    Appendf(out, "\tNumber of Relays:......%d", b[2]);
    out += "\r\n";
}

void ZvdmRlxReport_ReaderInfo::AddPeripheralDevicesText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x61, fromDataStore);
    // The record holds ten pairs; a larger count from the reader is not believed.
    const int count = std::min<int>(b[0], ReaderInfo::kMaxPeripheralDevices);
    out += "Peripheral Devices";
    out += "\r\n";
    Appendf(out, "\tNumber of Devices:.....%d", count);
    out += "\r\n";
    for (int i = 1; i <= count; ++i) {
        // Behind the count come pairs of type and bus address: device 1 is in bytes 1 and 2,
        // device 10 in bytes 19 and 20. This is why the loop counts from 1, which also gives the
        // number printed.
        const uint8_t type = b[2 * i - 1];
        const uint8_t address = b[2 * i];
        // Stays in place for a type without a case, so an unfamiliar device is still listed with
        // its bus address.
        const char* name = "Unknown peripheral device";
        switch (type) {
            case 1:
            case 4:
                name = "People Counter";
                break;
            case 2:
                name = "External I/O-Board";
                break;
            case 3:
                name = "LED controller";
                break;
            default:
                break;
        }
        Appendf(out, "\t%d. Device:.............%s", i, name);
        out += "\r\n";
        Appendf(out, "\t   Bus-Address:........%d", address);
        out += "\r\n";
    }
}

void ZvdmRlxReport_ReaderInfo::AddDeviceInfoText(std::string& out, bool fromDataStore) {
    const ModeBytes b = Bytes(0x80, fromDataStore);
    const unsigned type = StoredType();
    // The ID is sent high byte first and printed twice, in hexadecimal and in decimal: 00 00 01 00
    // appears as 0x00000100 (256).
    const uint32_t deviceId = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                              static_cast<uint32_t>(b[2]) << 8 | b[3];
    out += "Serial Number and licensed options";
    out += "\r\n\tDevice-ID...............0x";
    AppendHex(out, &b[0], 4);
    // uint32_t has no fixed printf letter of its own; the cast gives the type %lu expects on every
    // platform.
    Appendf(out, " (%lu)", static_cast<unsigned long>(deviceId));
    out += "\r\n\tCustomer ID.............0x";
    AppendHex(out, &b[4], 4);
    out += "\r\n\tFirmware Version........0x";
    AppendHex(out, &b[8], 2);
    out += "\r\n";
    // Type 62 has driver and function masks for both HF and UHF, in bytes 10 to 17. The other
    // types have one pair, in bytes 10 to 13.
    if (type == 62) {
        out += "\tHF-Transponder-Driver...0x";
        AppendHex(out, &b[10], 2);
        out += "\r\n\tHF Firmware Functions...0x";
        AppendHex(out, &b[12], 2);
        out += "\r\n\tUHF-Transponder-Driver..0x";
        AppendHex(out, &b[14], 2);
        out += "\r\n\tUHF Firmware Functions..0x";
        AppendHex(out, &b[16], 2);
    } else {
        out += "\tTransponder-Driver......0x";
        AppendHex(out, &b[10], 2);
        out += "\r\n\tFirmware Functions......0x";
        AppendHex(out, &b[12], 2);
        // For type 94, bit 0 of the second function byte marks ISO 18000-6-C support; the note
        // continues the line that is still open.
        if (type == 94 && (b[13] & 0x01)) out += " (with ISO 18000-6-C support)";
    }
    out += "\r\n";
}

// Has the flag parameter only to share the signature the mode tables need; the name is commented
// out because the value is not used. The text comes from the reader, so it passes through
// AppendReaderText, which replaces control characters.
void ZvdmRlxReport_ReaderInfo::AddUserIdentifierText(std::string& out, bool /*fromDataStore*/) {
    out += "User configurable Identifier";
    out += "\r\n";
    out += "\tReader-ID...............";
    AppendReaderText(out, Info().GetUserIdentifier());  // from the record in both cases
    out += "\r\n";
}

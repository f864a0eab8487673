/*
 * Turns a reader type number into a ReaderProfile and turns that profile into the fixed-size
 * answer blocks a simulated reader sends. MakeReaderProfile looks the type up in a constant table,
 * then derives ports, frame support, mode lists, controller versions and peripherals from type and
 * family rules. The block builders take the finished profile read-only and first check its mode
 * lists, so a mode has to be listed in the profile and also have a layout in the builder to be
 * answered. Multi-byte numbers in the blocks go out high byte first. The remaining functions
 * convert versions and controllers to and from text.
 */
#include "simulator/reader_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zv::sim {

namespace {

// One row per reader type. The block size is in bytes and has to fit 8 bits; the largest here is
// 64. A count of 0 is a valid row, not a missing one: type 11 has no blocks at all, and type 140
// has 144 EEPROM blocks but no RAM blocks.
struct TypeRow {
    uint16_t type;
    uint8_t blockSize;
    uint16_t eepromBlocks;
    uint16_t ramBlocks;
};

// Reader types the update program serves, with their configuration geometry.
constexpr TypeRow kTypes[] = {
    {11, 16, 0, 0},    {12, 16, 0, 0},    {13, 16, 2, 2},    {14, 16, 2, 2},    {15, 16, 4, 4},
    {20, 16, 0, 0},    {31, 16, 16, 16},  {32, 16, 0, 0},    {33, 16, 8, 8},    {43, 32, 91, 91},
    {44, 32, 87, 87},  {45, 16, 64, 64},  {46, 16, 64, 64},  {50, 16, 64, 64},  {51, 16, 64, 64},
    {52, 16, 64, 64},  {54, 16, 64, 64},  {60, 16, 64, 64},  {61, 16, 64, 64},  {62, 16, 64, 64},
    {63, 16, 64, 64},  {64, 16, 64, 64},  {76, 16, 64, 64},  {77, 16, 64, 64},  {78, 16, 64, 64},
    {80, 16, 16, 16},  {81, 16, 16, 16},  {82, 16, 16, 16},  {83, 16, 16, 16},  {84, 16, 64, 64},
    {85, 16, 16, 16},  {86, 16, 64, 64},  {89, 16, 16, 16},  {91, 16, 64, 64},  {94, 32, 88, 88},
    {100, 16, 64, 64}, {101, 16, 64, 64}, {111, 16, 16, 16}, {113, 16, 16, 16}, {114, 16, 64, 64},
    {115, 16, 64, 64}, {116, 16, 64, 64}, {120, 16, 8, 8},   {121, 16, 0, 0},   {130, 16, 64, 64},
    {131, 16, 64, 64}, {140, 64, 144, 0}, {141, 16, 0, 0},   {303, 64, 144, 0}, {351, 16, 64, 64},
    {396, 64, 64, 0},  {398, 64, 64, 0},  {607, 16, 64, 64}, {652, 64, 64, 0},  {654, 64, 144, 0},
    {863, 16, 64, 64},
};

// Callers pass either the type or its family, and the choice matters: a list holding 47 matches
// type 303 only when the family is tested.
bool In(uint16_t v, std::initializer_list<uint16_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The reader-information modes of a type beyond mode 0x00 and the common modes.
std::vector<uint8_t> OwnModes(uint16_t type) {
    // The tests below mix type and family on purpose. Types 398 and 654 share family 142 but
    // differ in mode 0x0B, so they are told apart by type. No served type matches two tests, so
    // their order is free; a new entry has to keep that or be placed with care. A type that
    // matches none, such as 101, gets an empty list and is left with the common modes.
    const uint16_t family = ReaderTypeFamily(type);
    if (type == 44 || type == 94) return {0x01, 0x03, 0x04, 0x10};
    if (family == 47 || family == 95 || type == 43 || type == 91 || type == 120)
        return {0x03, 0x04, 0x05, 0x10};
    if (In(type, {82, 83})) return {0x03, 0x04, 0x05, 0x11};
    if (In(type, {85, 89, 111, 114, 116})) return {0x03, 0x04, 0x05, 0x08, 0x11};
    if (type == 113) return {0x03, 0x04, 0x05, 0x08, 0x10, 0x11};
    if (type == 115) return {0x03, 0x04, 0x05, 0x08};
    if (type == 140) return {0x03, 0x05, 0x09, 0x0B, 0x10};
    if (type == 398) return {0x03, 0x05, 0x10};
    if (type == 654) return {0x03, 0x05, 0x0B, 0x10};
    if (In(type, {396, 652})) return {0x05, 0x09, 0x0B, 0x10};
    if (In(type, {20, 86})) return {0x04, 0x05};
    if (In(type, {45, 77})) return {0x04, 0x05, 0x10};
    if (In(type, {46, 61, 80, 81})) return {0x04};
    if (type == 50) return {0x04, 0x10};
    if (type == 54) return {0x10};
    if (In(type, {62, 63})) return {0x05, 0x0A, 0x10};
    if (type == 64) return {0x04, 0x05, 0x09, 0x10};
    if (type == 84) return {0x04, 0x06, 0x07, 0x10};
    if (type == 100) return {0x04, 0x05, 0x06, 0x07, 0x10};
    if (In(type, {130, 131})) return {0x10};
    return {};
}

// The first range takes in 80 to 86 whole, so a type number added inside it becomes a desktop
// reader without an edit here.
bool IsDesktop(uint16_t type) {
    return (type >= 80 && type <= 86) || type == 89 || type == 100 || type == 111 ||
           (type >= 113 && type <= 116);
}

// The first match wins, and the result does more than fill one byte of mode 0x10:
// MakeReaderProfile also reads the LAN and WLAN bits to decide which network modes the reader
// answers.
uint8_t PortTypesOf(uint16_t type) {
    const uint16_t family = ReaderTypeFamily(type);
    if (IsDesktop(type)) return kPortSerial | kPortUsb;
    if (In(type, {140, 396, 652})) return kPortUsb | kPortWlan;
    if (family == 142) return kPortUsb | kPortBluetooth;
    if (In(type, {62, 63})) return kPortSerial | kPortBluetooth;
    if (type == 64) return kPortSerial | kPortLan | kPortWlan | kPortUsb;
    // Testing the family brings in the derived types: 303 counts as 47, and 351, 607 and 863 count
    // as 95. A type in none of the lists, such as 60, falls through to serial and RS4xx.
    if (In(family, {43, 44, 45, 46, 47, 50, 51, 52, 54, 77, 91, 94, 95, 101, 120, 130, 131}))
        return kPortSerial | kPortRs4xx | kPortLan | kPortUsb;
    return kPortSerial | kPortRs4xx;
}

// The high byte goes first: 0x1234 is stored as 0x12, 0x34. The caller has to leave two writable
// bytes at p.
void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// Writes four bytes, upper half first: 512 becomes 00 00 02 00.
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, static_cast<uint16_t>(v >> 16));
    PutBe16(p + 2, static_cast<uint16_t>(v));
}

}  // namespace

// These strings are also the input ControllerFromName accepts, so changing one changes what can be
// parsed.
const char* ControllerName(Controller c) {
    switch (c) {
        case Controller::Rfc:
            return "rfc";
        case Controller::Acc:
            return "acc";
        case Controller::Bootloader:
            return "bl";
        case Controller::Fpga:
            return "fpga";
        case Controller::Keyboard:
            return "kb";
        case Controller::Wlan:
            return "wlan";
        case Controller::Bluetooth:
            return "bt";
        case Controller::Barcode:
            return "bc";
        case Controller::UsbController:
            return "usb";
    }
    return "?";
}

// Inverse of ControllerName, found by trying each value in turn, so there is no second table to
// keep in step. The match is exact and case-sensitive. The loop ends at UsbController: an
// enumerator placed after it would not be found until the bound is moved.
std::optional<Controller> ControllerFromName(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(Controller::UsbController); ++i) {
        const auto c = static_cast<Controller>(i);
        if (name == ControllerName(c)) return c;
    }
    return std::nullopt;
}

// Accepts two or three numbers; "2.5" gives 2.5.0. The trailing %c catches text after a third
// number: "1.2.3x" makes four conversions and is refused. Empty text converts nothing and is
// refused too.
std::optional<Version> ParseVersion(const std::string& text) {
    unsigned a = 0, b = 0, c = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%u.%u.%u%c", &a, &b, &c, &tail);
    if (n == 2) c = 0;
    // The range check has to come before the casts below, which would otherwise turn 256 into 0.
    if ((n != 2 && n != 3) || a > 255 || b > 255 || c > 255) return std::nullopt;
    return Version{static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
}

// Three 8-bit fields give at most "255.255.255", 11 characters and the terminator, so 16 bytes
// suffice. The barcode block relies on the same limit for its room.
std::string FormatVersion(const Version& v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u", v.major, v.minor, v.patch);
    return buf;
}

// Two device types share channel 13, so a channel alone does not identify the device type. Any
// type not listed gives 0.
uint8_t PeripheralChannel(uint8_t deviceType) {
    switch (deviceType) {
        case kPeopleCounter:
        case kExternalIo:
            return 13;
        case kLedController:
            return 14;
        case kPeopleCounter2:
            return 15;
        default:
            return 0;
    }
}

bool ReaderProfile::HasInfoMode(uint8_t mode) const {
    return std::find(infoModes.begin(), infoModes.end(), mode) != infoModes.end();
}

bool ReaderProfile::HasDiagMode(uint8_t mode) const {
    return std::find(diagModes.begin(), diagModes.end(), mode) != diagModes.end();
}

// Looks up with find because operator[] would insert a missing entry and cannot be used on a const
// map. A controller the reader lacks yields a default Version, not an error.
Version ReaderProfile::VersionOf(Controller c) const {
    auto it = versions.find(c);
    return it == versions.end() ? Version{} : it->second;
}

// The families assigned here equal the low byte of the type number: 303 is 0x012F and 0x2F is 47;
// 863 is 0x035F and 0x5F is 95; 654 is 0x028E and 0x8E is 142. It is not a general rule, though:
// 396 and 652 also share a low byte, 140, yet stay families of their own.
uint16_t ReaderTypeFamily(uint16_t type) {
    switch (type) {
        case 303:
            return 47;
        case 351:
        case 607:
        case 863:
            return 95;
        case 398:
        case 654:
            return 142;
        default:
            return type;
    }
}

// Built once, on the first call, in table order. The returned reference stays valid until the
// program's static objects are destroyed.
const std::vector<uint16_t>& ServedReaderTypes() {
    static const std::vector<uint16_t> types = [] {
        std::vector<uint16_t> t;
        for (const auto& row : kTypes) t.push_back(row.type);
        return t;
    }();
    return types;
}

// The steps depend on each other: ports and answersAllModes have to be set before the mode list,
// and the mode list before the versions, which are chosen by asking HasInfoMode. A type without a
// table row gives nullopt.
std::optional<ReaderProfile> MakeReaderProfile(uint16_t type) {
    const TypeRow* row = nullptr;
    for (const auto& r : kTypes)
        if (r.type == type) row = &r;
    if (!row) return std::nullopt;

    ReaderProfile p;
    p.type = type;
    p.family = ReaderTypeFamily(type);
    p.modelName = "RM-" + std::to_string(type);
    p.cfgBlockSize = row->blockSize;
    p.eepromBlocks = row->eepromBlocks;
    p.ramBlocks = row->ramBlocks;
    p.portTypes = PortTypesOf(type);

    // The oldest readers answer only the version query; readers without mode 0xFF are
    // asked mode by mode; the readers that the program always talks to in the advanced
    // frame speak nothing else, and a few old ones speak only the standard frame.
    const bool versionOnly = In(type, {11, 12, 31, 32, 33});
    // Includes the version-only types, so answersAllModes can never be true for a reader that does
    // not answer reader information.
    const bool noAllModes = versionOnly || In(type, {13, 14, 15, 20, 60, 61, 76, 78, 80, 81, 121});
    p.answersReaderInfo = !versionOnly;
    p.answersAllModes = !noAllModes;
    if (In(type, {11, 12, 31, 32, 33, 80, 81})) {
        p.frameSupport = kFrameStandardBit;
    } else if (In(p.family, {44, 94, 140, 141, 142, 396, 652})) {
        p.frameSupport = kFrameAdvancedBit;
    } else {
        p.frameSupport = kFrameStandardBit | kFrameAdvancedBit;
    }

    if (p.answersReaderInfo) {
        std::vector<uint8_t> modes{0x00};
        for (uint8_t m : OwnModes(type)) modes.push_back(m);
        // Type 64 has LAN and WLAN ports and so gets 0x50 to 0x57; type 140 has WLAN only and gets
        // 0x54 to 0x57. Type 60 skips this block, has no modes of its own, and ends up with just
        // 0x00 and 0x80.
        if (p.answersAllModes) {
            for (uint8_t m : {0x12, 0x15, 0x16, 0x40, 0x41}) modes.push_back(m);
            if (p.portTypes & kPortLan)
                for (uint8_t m : {0x50, 0x51, 0x52, 0x53}) modes.push_back(m);
            if (p.portTypes & kPortWlan)
                for (uint8_t m : {0x54, 0x55, 0x56, 0x57}) modes.push_back(m);
            if (p.family == 142) modes.push_back(0x58);
            modes.push_back(0x60);
            if (In(p.family, {43, 44, 47, 91, 130, 131})) modes.push_back(0x61);
            modes.push_back(0x81);
        }
        modes.push_back(0x80);
        // 0x80 was added after 0x81, so the list is not in order yet. unique drops only
        // neighbouring duplicates and therefore needs the sort first.
        std::sort(modes.begin(), modes.end());
        modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
        p.infoModes = std::move(modes);
        if (p.answersAllModes) {
            p.diagModes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x20, 0x21};
        } else {
            p.diagModes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        }
    }

    p.versions[Controller::Rfc] = Version{2, 5, 0};
    p.versions[Controller::UsbController] = Version{1, 0, 0};
    if (p.HasInfoMode(0x01)) p.versions[Controller::Acc] = Version{1, 8, 3};
    if (p.HasInfoMode(0x03)) p.versions[Controller::Fpga] = Version{1, 1, 0};
    // A reader may have a bootloader version without mode 0x05: type 44 lacks that mode but
    // answers all modes.
    if (p.HasInfoMode(0x05) || p.answersAllModes) p.versions[Controller::Bootloader] = Version{1, 2, 0};
    if (p.HasInfoMode(0x06)) p.versions[Controller::Keyboard] = Version{1, 3, 0};
    if (p.HasInfoMode(0x09)) p.versions[Controller::Wlan] = Version{2, 1, 4};
    if (p.HasInfoMode(0x0A) || p.HasInfoMode(0x58)) p.versions[Controller::Bluetooth] = Version{1, 0, 5};
    if (p.HasInfoMode(0x0B)) p.versions[Controller::Barcode] = Version{3, 4, 0};

    // Gate readers carry accessories on their peripheral bus.
    if (p.family == 43 || p.family == 47) {
        // Families 43, 47 and 44 are also in the list for mode 0x61 above, which is the mode that
        // reports these devices. A family given peripherals here needs that mode as well, or they
        // stay invisible in the information blocks.
        p.peripherals.push_back(PeripheralDevice{kExternalIo, 2});
        p.peripherals.push_back(PeripheralDevice{kLedController, 3});
    } else if (p.family == 44) {
        p.peripherals.push_back(PeripheralDevice{kPeopleCounter, 1});
    }
    // Gives each type its own fixed identifier: type 303 gets 0x0001012F, which mode 0x80 sends as
    // 00 01 01 2F.
    p.deviceId = 0x00010000u + type;
    return p;
}

// Clears the block before checking, so a refused mode leaves 30 zero bytes and not an earlier
// answer. Bytes a layout does not set are therefore 0. False means the reader does not answer this
// mode.
bool BuildReaderInfoBlock(const ReaderProfile& p, uint8_t mode, std::array<uint8_t, 30>& out) {
    out.fill(0);
    if (!p.answersReaderInfo || !p.HasInfoMode(mode)) return false;
    uint8_t* d = out.data();
    // The field count limits how much is written: with 2, as for the bootloader, the patch byte
    // stays 0.
    auto putVersion = [&](uint8_t* at, Controller c, int fields) {
        const Version v = p.VersionOf(c);
        at[0] = v.major;
        if (fields > 1) at[1] = v.minor;
        if (fields > 2) at[2] = v.patch;
    };
    switch (mode) {
        case 0x00:
            putVersion(d, Controller::Rfc, 3);
            d[3] = p.hardwareType;
            // Only the low byte fits here, so type 303 reports 47 and type 351 reports 95, the
            // same number as its family.
            d[4] = static_cast<uint8_t>(p.type & 0xFF);
            d[5] = 0x01;  // transponder types
            d[6] = 0x3F;
            PutBe16(d + 7, p.SpeaksAdvanced() ? 0x2000 : 0x0100);  // receive buffer
            PutBe16(d + 9, p.SpeaksAdvanced() ? 0x2000 : 0x0100);  // transmit buffer
            d[13] = p.readerRevision;
            d[14] = p.ReaderAssembly();
            d[15] = p.frameSupport;
            break;
        case 0x01:
            putVersion(d, Controller::Acc, 3);
            d[3] = 0x01;
            break;
        case 0x02:
            putVersion(d, Controller::UsbController, 3);
            d[3] = 0x01;
            break;
        case 0x03:
            // The same mode has two layouts. Type 120, for instance, sends the decoder layout,
            // while type 43 sends its FPGA version.
            if (In(p.family, {82, 83, 84, 85, 89, 100, 111, 113, 114, 115, 116, 120})) {
                // RF decoder information and self test
                d[0] = 0x12;
                d[1] = 0x34;
                d[2] = 0x01;
                d[5] = 0x01;
            } else {
                putVersion(d, Controller::Fpga, 3);
                d[3] = 0x01;
            }
            break;
        case 0x04:
            d[0] = 0x01;
            break;
        case 0x05:
            putVersion(d, Controller::Bootloader, 2);
            break;
        case 0x06: {
            d[0] = 0x01;  // equipped with a keyboard
            const Version v = p.VersionOf(Controller::Keyboard);
            // The keyboard version starts at byte 2 and has no patch field: 1.3.0 sends 01 03.
            d[2] = v.major;
            d[3] = v.minor;
            PutBe32(d + 4, 0x00010203);
            break;
        }
        case 0x07:
            d[0] = 1;
            d[2] = 0x01;
            d[3] = 4;
            d[4] = 4;
            d[5] = 1;
            d[6] = 2;
            break;
        case 0x08:
            // Bytes 3 to 13 keep 0xFF; the first three are overwritten next, and bytes 14 onward
            // stay 0.
            std::memset(d, 0xFF, 14);
            d[0] = 0x03;
            d[1] = 0x04;
            d[2] = 0x05;
            break;
        case 0x09:
            if (p.type == 64) {
                // The WLAN module of this type counts each field in 16 bits.
                const Version v = p.VersionOf(Controller::Wlan);
                // Version 2.1.4 becomes 00 02 00 01 00 04 here, against 02 01 04 for the other
                // types.
                PutBe16(d, v.major);
                PutBe16(d + 2, v.minor);
                PutBe16(d + 4, v.patch);
            } else {
                putVersion(d, Controller::Wlan, 3);
            }
            break;
        case 0x0A:
            putVersion(d, Controller::Bluetooth, 3);
            break;
        case 0x0B: {
            // type, buffer size, length-prefixed revision text, then the version as
            // three 16-bit numbers (its first zero byte also ends the text)
            const Version v = p.VersionOf(Controller::Barcode);
            const std::string text = FormatVersion(v);
            d[0] = 0x01;
            PutBe16(d + 1, 0x0100);
            d[3] = static_cast<uint8_t>(text.size());
            std::memcpy(d + 4, text.data(), text.size());
            // The tail position moves with the text length. For 3.4.0 the text fills bytes 4 to 8
            // and the numbers bytes 9 to 14. The longest text, 11 characters, puts the last number
            // at bytes 19 and 20, still inside the block.
            uint8_t* tail = d + 4 + text.size();
            PutBe16(tail, v.major);
            PutBe16(tail + 2, v.minor);
            PutBe16(tail + 4, v.patch);
            break;
        }
        case 0x10:
            PutBe16(d, 0x0001);
            PutBe16(d + 2, 0x0002);
            PutBe16(d + 4, 0x0003);
            d[6] = 0x01;  // EU
            d[7] = p.portTypes;
            d[9] = 0x01;  // 512 kB flash
            d[10] = 100;
            break;
        case 0x11:
            d[0] = 2;
            d[1] = 0x11;  // NXP SAM inserted
            break;
        case 0x12:
            d[0] = 1;
            PutBe16(d + 1, 0x1234);
            d[3] = 2;
            PutBe32(d + 4, 512);
            break;
        case 0x15:
            d[0] = 1;
            d[1] = 2;
            break;
        case 0x16:
            d[0] = 1;
            break;
        case 0x40:
        case 0x41: {
            PutBe16(d, p.eepromBlocks);
            // One bit per block, rounded up to whole bytes: 64 blocks set 8 bytes and 144, the
            // largest count in the table, sets 18, which is also the cap. With no blocks nothing
            // is set.
            const unsigned bytes = std::min<unsigned>(18, (p.eepromBlocks + 7u) / 8u);
            for (unsigned i = 0; i < bytes; ++i) d[2 + i] = 0xFF;
            break;
        }
        case 0x50:
            d[0] = 0x02;  // IPv4 supported and enabled
            std::memcpy(d + 1, p.lanMac.data(), 6);
            d[7] = 0x06;
            break;
        case 0x51:
        case 0x52:
        case 0x53: {
            d[0] = 0x02;
            const auto& v = mode == 0x51 ? p.lanAddress : mode == 0x52 ? p.lanNetmask : p.lanGateway;
            std::memcpy(d + 1, v.data(), 4);
            break;
        }
        case 0x54:
            d[0] = 0x02;
            std::memcpy(d + 1, p.lanMac.data(), 6);
            // Byte 6 is the last byte of the MAC address. Adding 1 here and 2 for Bluetooth in
            // mode 0x58 gives each interface its own address from the one stored. The sum wraps
            // from 255 to 0 without a carry.
            d[6] = static_cast<uint8_t>(d[6] + 1);
            break;
        case 0x55:
        case 0x56:
        case 0x57: {
            d[0] = 0x02;
            const auto& v = mode == 0x55 ? p.lanAddress : mode == 0x56 ? p.lanNetmask : p.lanGateway;
            std::memcpy(d + 1, v.data(), 4);
            // Byte 3 is the third octet, so an address with 1 there reports 11, and the gateway
            // moves along with it to stay in the same network. The netmask is not an address and
            // is left as it is.
            if (mode != 0x56) d[3] = static_cast<uint8_t>(d[3] + 10);
            break;
        }
        case 0x58:
            std::memcpy(d + 1, p.lanMac.data(), 6);
            d[6] = static_cast<uint8_t>(d[6] + 2);
            break;
        case 0x60:
            std::memcpy(d, p.io.data(), 3);
            break;
        case 0x61: {
            // A count byte and 14 pairs take 29 of the 30 bytes; a fifteenth pair would run past
            // the end. Devices beyond that are left out, and the count says how many were written.
            const size_t n = std::min<size_t>(p.peripherals.size(), 14);
            d[0] = static_cast<uint8_t>(n);
            for (size_t i = 0; i < n; ++i) {
                d[1 + 2 * i] = p.peripherals[i].type;
                d[2 + 2 * i] = p.peripherals[i].busAddress;
            }
            break;
        }
        case 0x80: {
            PutBe32(d, p.deviceId);
            PutBe32(d + 4, p.customerId);
            const Version v = p.VersionOf(Controller::Rfc);
            d[8] = v.major;
            d[9] = v.minor;
            PutBe16(d + 10, 0x0001);
            PutBe16(d + 12, 0x0000);
            break;
        }
        case 0x81: {
            // A longer identifier is cut at 30 bytes and then has no terminating zero; a shorter
            // one is followed by zeros.
            const size_t n = std::min<size_t>(p.userIdentifier.size(), 30);
            std::memcpy(d, p.userIdentifier.data(), n);
            break;
        }
        default:
            return false;
    }
    return true;
}

// Only modes 0x04 and 0x20 carry data. Any other listed mode still returns true with an all-zero
// block, so the caller has to use the return value, not the content, to tell an answer from a
// refusal. The update text is cut at 30 bytes, without a terminator at that length.
bool BuildDiagnosticBlock(const ReaderProfile& p, uint8_t mode, const std::string& updateResult,
                          std::array<uint8_t, 30>& out) {
    out.fill(0);
    if (!p.HasDiagMode(mode)) return false;
    if (mode == 0x04) PutBe16(out.data(), p.errorFlags);
    if (mode == 0x20) {
        const size_t n = std::min<size_t>(updateResult.size(), 30);
        std::memcpy(out.data(), updateResult.data(), n);
    }
    return true;
}

// Works on a copy so that the caller's profile keeps its own mode list.
std::array<uint8_t, 16> BuildSoftVersionAnswer(const ReaderProfile& p) {
    // The version answer has the layout of the first 16 bytes of reader-information mode 0x00.
    ReaderProfile copy = p;
    // A version-only reader such as type 11 would be refused by BuildReaderInfoBlock and answer
    // with zeros. Setting the flag and listing mode 0x00 in the copy lets it through both checks,
    // so the result of the call below needs no test.
    copy.answersReaderInfo = true;
    if (!copy.HasInfoMode(0x00)) copy.infoModes.insert(copy.infoModes.begin(), 0x00);
    std::array<uint8_t, 30> block{};
    BuildReaderInfoBlock(copy, 0x00, block);
    std::array<uint8_t, 16> out{};
    std::copy(block.begin(), block.begin() + 16, out.begin());
    return out;
}

}  // namespace zv::sim

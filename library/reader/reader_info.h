#pragma once
// The reader-information record (host command 0x66) and the diagnostic record (host
// command 0x6E).
//
// A reader describes itself mode by mode: each mode byte selects a block of 30 data bytes
// (d0..d29); mode 0xFF asks for every block the reader has in one answer, a record count
// followed by records of a mode byte and that mode's 30 data bytes. The reader object
// decodes the answers into these records (ZVDM_RLXReader::DecodeReaderInfo and
// DecodeDiagnostic); one valid flag per mode tells which blocks hold data.
//
// Blocks keep the reader's byte order: numbers are big-endian as they came. Callers read
// bytes by block and position, e.g. RfcInfo[0..2] is the RF controller's software revision.
#include <array>
#include <cstdint>
#include <string>

// Size of the data of one mode in an answer, and of one record of a mode-0xFF answer.
inline constexpr int ZVDM_INFO_MODE_DATA_SIZE = 30;
inline constexpr int ZVDM_INFO_RECORD_SIZE = 31;

struct ReaderInfo {
    // ---- blocks, in record order --------------------------------------------------------
    // 0x00: software revision (3), hardware type (1), reader type low byte (1), transponder
    // types (2), receive buffer size (2), transmit buffer size (2), UHF transponder types
    // (2), reader revision (1), reader assembly (1, the high byte of the reader type), frame
    // support bits (1: 1 standard, 2 advanced, 4 enhanced), configuration id (4).
    std::array<uint8_t, 20> RfcInfo{};
    std::array<uint8_t, 7> AccInfo{};               // 0x01 application communication controller
    std::array<uint8_t, 4> UsbControllerInfo{};     // 0x02
    std::array<uint8_t, 6> FpgaInfo{};              // 0x03 (4 or 6 bytes, by reader family)
    std::array<uint8_t, 11> FirmwareFunctions{};    // 0x04
    std::array<uint8_t, 2> RfcBootloaderInfo{};     // 0x05 major, minor
    std::array<uint8_t, 8> KeyboardInfo{};          // 0x06
    std::array<uint8_t, 7> PlnioInfo{};             // 0x07
    std::array<uint8_t, 14> TransponderTypeBits{};  // 0x08; all 0xFF while unread
    std::array<uint8_t, 14> WlanModuleInfo{};       // 0x09
    std::array<uint8_t, 3> BluetoothModuleInfo{};   // 0x0A
    std::array<uint8_t, 30> BarcodeModuleInfo{};    // 0x0B
    std::array<uint8_t, 11> HardwareInfo{};         // 0x10
    std::array<uint8_t, 5> SamInfo{};               // 0x11
    std::array<uint8_t, 8> RfcCpuInfo{};            // 0x12 (bytes 4-7: flash size in KB)
    std::array<uint8_t, 4> RfStackInfo{};           // 0x15
    std::array<uint8_t, 2> IdtStackInfo{};          // 0x16
    std::array<uint8_t, 2> CfgPageCount{};          // d0-d1 of 0x40 or 0x41, whichever came last
    std::array<uint8_t, 18> CfgReadPermission{};    // 0x40 d2-d19
    std::array<uint8_t, 18> CfgWritePermission{};   // 0x41 d2-d19
    uint8_t LanFlags = 0;                           // d0 of 0x50..0x53, whichever came last
    std::array<uint8_t, 7> LanMacAndLink{};         // 0x50 d1-d7
    std::array<uint8_t, 20> LanAddress{};           // 0x51 d1-d20 (IPv4 4 bytes, IPv6 16)
    std::array<uint8_t, 20> LanNetmask{};           // 0x52
    std::array<uint8_t, 20> LanGateway{};           // 0x53
    uint8_t WlanFlags = 0;                          // d0 of 0x54..0x57, whichever came last
    std::array<uint8_t, 6> WlanMac{};               // 0x54 d1-d6
    std::array<uint8_t, 20> WlanAddress{};          // 0x55
    std::array<uint8_t, 20> WlanNetmask{};          // 0x56
    std::array<uint8_t, 20> WlanGateway{};          // 0x57
    std::array<uint8_t, 7> BluetoothInfo{};         // 0x58 connected flag, MAC address
    std::array<uint8_t, 5> Spare{};
    std::array<uint8_t, 3> IoCapabilities{};  // 0x60 inputs, outputs, relays
    // 0x61: device count c (at most kMaxPeripheralDevices), then c pairs (type, bus address).
    std::array<uint8_t, 21> PeripheralDeviceList{};
    std::array<uint8_t, 18> DeviceInfo{};      // 0x80 device id (d0-d3), customer id, ...
    std::array<uint8_t, 30> UserIdentifier{};  // 0x81 reader id text
    uint8_t TypeSetMarker = 0;                 // 1 once the reader type was set
    // One byte per mode, 1 = block valid, in the order of kModes.
    std::array<uint8_t, 32> ModeValidFlags{};
    // Set with the 0x10 flag, except for the reader types whose hardware block differs.
    uint8_t SecondMode10Flag = 0;

    // The modes that have a block, in the order of ModeValidFlags.
    static constexpr std::array<uint8_t, 32> kModes = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x10, 0x11, 0x12, 0x15,
        0x16, 0x40, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x60, 0x61, 0x80, 0x81};
    static constexpr int kMaxPeripheralDevices = 10;

    // Zero-fills the record; the transponder-type block becomes 0xFF (no types known).
    void Clear();
    // Index of a mode in ModeValidFlags, -1 for a mode without a block.
    static int ModeIndex(uint8_t mode);
    bool IsModeValid(uint8_t mode) const;
    void SetModeValid(uint8_t mode, bool valid);
    // Reader type from the mode-0x00 block: assembly x 256 + low byte; 0 while mode 0x00
    // has not been read.
    uint16_t GetReaderType() const;
    // Device id of the 0x80 block (d0-d3, big-endian); 0 when mode 0x80 was not read.
    uint32_t GetDeviceId() const;
    // The 0x81 text up to its first zero byte (at most 30 characters); "" while unread.
    std::string GetUserIdentifier() const;
    // Number of devices in the 0x61 list, never above kMaxPeripheralDevices.
    int GetPeripheralDeviceCount() const;
};

struct DiagnosticInfo {
    std::array<uint8_t, 2> Mode01{};
    std::array<uint8_t, 3> Mode02{};
    uint8_t Spare1 = 0;
    std::array<uint8_t, 8> Mode03{};
    std::array<uint8_t, 2> Mode04{};
    std::array<uint8_t, 12> Mode05{};  // 12 bytes for reader type 94, else 3
    std::array<uint8_t, 6> Mode06{};
    std::array<uint8_t, 30> Mode07{};
    std::array<uint8_t, 15> Mode08{};
    std::array<uint8_t, 16> Mode09{};
    std::array<uint8_t, 2> Mode10{};
    std::array<uint8_t, 30> Mode20{};
    std::array<uint8_t, 2> Spare2{};
    std::array<uint8_t, 1> Mode21{};
    uint8_t AnyModeValid = 0;
    // One byte per mode, in the order of kModes.
    std::array<uint8_t, 12> ModeValidFlags{};
    std::array<uint8_t, 5> Spare3{};

    static constexpr std::array<uint8_t, 12> kModes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                       0x07, 0x08, 0x09, 0x10, 0x20, 0x21};

    void Clear() { *this = DiagnosticInfo{}; }
    static int ModeIndex(uint8_t mode);
    bool IsModeValid(uint8_t mode) const;
};

// Family of a reader type code: 303 -> 47; 351, 607, 863 -> 95; 398, 654 -> 142; every
// other code is its own family.
unsigned ReaderTypeFamily(unsigned type);

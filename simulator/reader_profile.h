#pragma once
// What a simulated reader of one reader type looks like from the host: its identity,
// the reader-information and diagnostic modes it answers, its configuration geometry,
// its controllers' firmware versions and the devices on its peripheral bus.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::sim {

// Controllers whose firmware version the reader reports.
enum class Controller : uint8_t {
    Rfc,
    Acc,
    Bootloader,
    Fpga,
    Keyboard,
    Wlan,
    Bluetooth,
    Barcode,
    UsbController
};

// "rfc", "acc", "bl", "fpga", "kb", "wlan", "bt", "bc", "usb".
const char* ControllerName(Controller c);
std::optional<Controller> ControllerFromName(const std::string& name);

struct Version {
    uint8_t major = 0, minor = 0, patch = 0;
    bool operator==(const Version&) const = default;
};
// "3.2.1" or "03.02.01"; two fields give patch 0.
std::optional<Version> ParseVersion(const std::string& text);
std::string FormatVersion(const Version& v);

// Device types on the peripheral bus, as reader-information mode 0x61 lists them.
enum PeripheralType : uint8_t {
    kPeopleCounter = 1,
    kExternalIo = 2,
    kLedController = 3,
    kPeopleCounter2 = 4,
};

struct PeripheralDevice {
    uint8_t type = kExternalIo;
    uint8_t busAddress = 0;
    Version firmware{1, 0, 0};
    uint8_t hardwareType = 0x01;
    uint16_t errorWord = 0;    // diagnostic mode 0x04
    uint8_t ledBits = 0;       // diagnostic mode 0xE0
    uint8_t temperature = 25;  // degrees Celsius
    uint16_t rfDetectMv = 0;
    std::array<uint8_t, 3> io{4, 4, 1};  // inputs, outputs, relays

    // Its own controller's firmware, as an update through the reader leaves it: the image
    // written (empty until then); how it restarts after the update's reset.
    std::vector<uint8_t> flash{};
    uint32_t bootMs = 0;   // program milliseconds until it answers again
    bool restarts = true;  // false: it never answers again after the reset
    uint16_t updatePacketLength = 256;
    std::vector<uint8_t> activateAnswer{};  // in place of packet length and time-out (non-empty)
    // The update in progress (kept by the simulated reader's firmware side).
    struct Update {
        bool loader = false;  // flash loader started
        bool active = false;
        bool deleted = false;
        bool complete = false;  // the packet without the more-flag came
        size_t firstPacket = 0;
        std::vector<uint8_t> image{};
        int64_t upAtMs = 0;  // answers from this program time on
        bool gone = false;   // never answers again
    } update{};
};

// The piggyback channel on which a device of this type is reached (0: none).
uint8_t PeripheralChannel(uint8_t deviceType);

// Bits of the hardware-information port byte (mode 0x10 byte 7).
enum PortBits : uint8_t {
    kPortSerial = 0x01,
    kPortRs4xx = 0x02,
    kPortLan = 0x04,
    kPortWlan = 0x08,
    kPortUsb = 0x10,
    kPortBluetooth = 0x20,
};

// Frame-support bits of mode 0x00 byte 15.
inline constexpr uint8_t kFrameStandardBit = 0x01;
inline constexpr uint8_t kFrameAdvancedBit = 0x02;

struct ReaderProfile {
    uint16_t type = 0;
    uint16_t family = 0;
    std::string modelName;
    uint8_t frameSupport = kFrameStandardBit | kFrameAdvancedBit;
    bool answersReaderInfo = true;   // host command 0x66 at all (older readers know only 0x65)
    bool answersAllModes = true;     // mode 0xFF
    std::vector<uint8_t> infoModes;  // ascending
    std::vector<uint8_t> diagModes;  // ascending
    uint8_t cfgBlockSize = 16;       // B: a block carries B-2 data bytes on the wire
    uint16_t eepromBlocks = 0;
    uint16_t ramBlocks = 0;
    uint8_t portTypes = kPortSerial;
    uint8_t hardwareType = 0x00;
    uint8_t readerRevision = 0;
    std::map<Controller, Version> versions;
    std::vector<PeripheralDevice> peripherals;
    std::array<uint8_t, 6> lanMac{0x00, 0x0E, 0x5A, 0x10, 0x20, 0x30};
    std::array<uint8_t, 4> lanAddress{192, 168, 10, 10};
    std::array<uint8_t, 4> lanNetmask{255, 255, 255, 0};
    std::array<uint8_t, 4> lanGateway{192, 168, 10, 1};
    uint32_t deviceId = 0x00012345;
    uint32_t customerId = 0;
    std::string userIdentifier = "SIMULATED-READER";
    std::array<uint8_t, 3> io{2, 2, 1};  // inputs, outputs, relays (mode 0x60)
    // Error bits of diagnostic mode 0x04 (first byte bit 3: the WLAN module reports an error).
    uint16_t errorFlags = 0;

    bool HasInfoMode(uint8_t mode) const;
    bool HasDiagMode(uint8_t mode) const;
    bool SpeaksStandard() const { return (frameSupport & kFrameStandardBit) != 0; }
    bool SpeaksAdvanced() const { return (frameSupport & kFrameAdvancedBit) != 0; }
    // ReaderAssembly byte of mode 0x00 (byte 14; ReaderRevision is byte 13).
    uint8_t ReaderAssembly() const { return static_cast<uint8_t>(type >> 8); }
    Version VersionOf(Controller c) const;
};

// Family of a reader type: 303 -> 47; 351, 607, 863 -> 95; 398, 654 -> 142; others their own.
uint16_t ReaderTypeFamily(uint16_t type);

// Every reader type code the update program serves, ascending.
const std::vector<uint16_t>& ServedReaderTypes();

// The profile of a served type, or nothing for a code the program does not serve.
std::optional<ReaderProfile> MakeReaderProfile(uint16_t type);

// The 30 data bytes of one reader-information mode, built from the profile.
// False for a mode the profile does not answer.
bool BuildReaderInfoBlock(const ReaderProfile& p, uint8_t mode, std::array<uint8_t, 30>& out);

// The 30 data bytes of one diagnostic mode (host command 0x6E). `updateResult` is the
// text that mode 0x20 reports (the outcome of the last firmware update).
bool BuildDiagnosticBlock(const ReaderProfile& p, uint8_t mode, const std::string& updateResult,
                          std::array<uint8_t, 30>& out);

// The 16 answer bytes of host command 0x65 (version query of older readers).
std::array<uint8_t, 16> BuildSoftVersionAnswer(const ReaderProfile& p);

}  // namespace zv::sim

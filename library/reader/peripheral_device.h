#pragma once
// Devices on a reader's internal peripheral bus (people counters, external I/O board, LED
// controller), as reader-information mode 0x61 lists them: (device type, bus address).
//
// The reader keeps one device object per listed bus address
// (ZVDM_RLXReader::UpdatePeripheralDevices). A device object reads the device's own
// information and diagnostic data by tunnelling host commands 0x66 and 0x6E through the
// reader (host command 0x9F, the piggyback command) and turns them into text.
//
// Every transfer starts from cleared buffers and stores only the bytes the device's answer
// carries, so no value of an earlier answer can show up as a value of this one.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class ZVDM_RLXReader;

// Device type byte of the mode-0x61 list.
enum PeripheralDeviceType : uint8_t {
    ZVDM_PERIPHERAL_PEOPLE_COUNTER = 1,
    ZVDM_PERIPHERAL_EXTERNAL_IO = 2,
    ZVDM_PERIPHERAL_LED_CONTROLLER = 3,
    ZVDM_PERIPHERAL_PEOPLE_COUNTER_2 = 4,
};

class ZvdmRlxPeripheralDevice {
  public:
    static constexpr size_t kBufferSize = 128;
    static constexpr size_t kInformationSize = 64;
    static constexpr size_t kDiagnosticSize = 8;

    // informationBlock: bytes 0-12 mode 0x00 (0-2 software revision, 3 hardware type,
    // 4 device type code, 7-8 receive and 9-10 transmit buffer size), bytes 11-21 mode
    // 0x10 (11-16 hardware information, 18 port types; written after mode 0x00), bytes
    // 56-58 mode 0x60 (inputs, outputs, relays), and one read flag per mode.
    static constexpr size_t kInfoMode10At = 11;
    static constexpr size_t kInfoMode60At = 56;
    static constexpr size_t kInfoMode00Read = 59;
    static constexpr size_t kInfoMode10Read = 60;
    static constexpr size_t kInfoMode60Read = 63;
    // diagnosticBlock: bytes 0-1 mode 0x04 (internal error word), bytes 2-5 mode 0xE0
    // (LED bits, temperature in degrees Celsius, RF-detect level in mV), read flags.
    static constexpr size_t kDiagModeE0At = 2;
    static constexpr size_t kDiagMode04Read = 6;
    static constexpr size_t kDiagModeE0Read = 7;

    // Creates the device's own protocol-library reader ("FrameSupport" "Advanced"); the
    // transfers go through `reader`, which is not owned.
    ZvdmRlxPeripheralDevice(ZVDM_RLXReader* reader, uint8_t busAddress, uint8_t variant, uint8_t deviceType);
    virtual ~ZvdmRlxPeripheralDevice();
    ZvdmRlxPeripheralDevice(const ZvdmRlxPeripheralDevice&) = delete;
    ZvdmRlxPeripheralDevice& operator=(const ZvdmRlxPeripheralDevice&) = delete;

    // Reads the device information: null when the device type has no channel (-122) or
    // the mode-0x00 transfer fails; the further modes of the class are read when they
    // can be, their failures ignored. Points to kInformationSize bytes.
    virtual const uint8_t* ReadInformation() = 0;
    // Empties `text`, appends the sections of the information read so far, returns it.
    virtual std::string& GetInformationText(std::string& text) = 0;
    // Reads the diagnostic data; null as ReadInformation, for the mode-0x04 transfer.
    // Points to kDiagnosticSize bytes.
    virtual const uint8_t* ReadDiagnostic() = 0;
    virtual std::string& GetDiagnosticText(std::string& text) = 0;

    // 13 for device types 1 and 2, 14 for 3, 15 for 4, 0 for any other.
    uint8_t GetPiggybackChannel() const;
    uint8_t GetDeviceBusAddress() const { return busAddress; }
    uint8_t GetDeviceType() const { return deviceType; }
    uint8_t GetVariant() const { return variant; }
    int GetOwnReaderHandle() const { return ownReaderHandle; }
    // A negative code goes to the last error, anything else to the last status.
    void SetLastResult(int code);
    int GetLastError() const { return lastError; }
    int GetLastStatus() const { return lastStatus; }
    const std::array<uint8_t, kInformationSize>& GetInformationBlock() const { return informationBlock; }
    const std::array<uint8_t, kDiagnosticSize>& GetDiagnosticBlock() const { return diagnosticBlock; }

    // The transfers: one mode of host command 0x66 or 0x6E on a piggyback channel. True
    // when the device answered with status 0 (also without data); the answer's bytes
    // are stored and the mode's read flag set only when it carried data.
    bool ReadInfoMode00(uint8_t channel);
    bool ReadInfoMode10(uint8_t channel);
    bool ReadInfoMode60(uint8_t channel);
    bool ReadDiagnosticMode04(uint8_t channel);
    bool ReadDiagnosticModeE0(uint8_t channel);

  protected:
    // Common first steps of ReadInformation / ReadDiagnostic: the channel (0 with -122
    // stored when the type has none), the block cleared, the first transfer.
    bool BeginInformation(uint8_t& channel);
    bool BeginDiagnostic(uint8_t& channel);

    // Text sections, each only when its mode was read.
    void AppendFirmwareText(std::string& text) const;
    void AppendHardwareText(std::string& text) const;
    void AppendIoText(std::string& text) const;
    void AppendInternalErrorsText(std::string& text) const;
    void AppendLedStatesText(std::string& text) const;

    ZVDM_RLXReader* reader;
    int ownReaderHandle = 0;
    uint8_t busAddress;
    uint8_t variant;
    int lastError = 0;
    int lastStatus = 0;
    uint8_t deviceType;
    std::array<uint8_t, kBufferSize> requestData{};
    int requestDataLength = 0;
    std::array<uint8_t, kBufferSize> requestFrame{};
    int requestFrameLength = 0;
    std::array<uint8_t, kBufferSize> answerFrame{};
    int answerFrameLength = 0;
    std::array<uint8_t, kBufferSize> answerData{};
    int answerDataLength = 0;
    std::array<uint8_t, kInformationSize> informationBlock{};
    std::array<uint8_t, kDiagnosticSize> diagnosticBlock{};

  private:
    // One transfer: `count` answer bytes of (command, mode) to `target`, read flag at
    // `readFlag`.
    bool Transfer(uint8_t channel, uint8_t command, uint8_t mode, uint8_t* target, size_t count,
                  uint8_t* readFlag);
};

// External I/O board: information modes 0x00, 0x10, 0x60; diagnostic mode 0x04.
class ZvdmRlxExternalIO : public ZvdmRlxPeripheralDevice {
  public:
    ZvdmRlxExternalIO(ZVDM_RLXReader* reader, uint8_t busAddress);
    const uint8_t* ReadInformation() override;
    std::string& GetInformationText(std::string& text) override;
    const uint8_t* ReadDiagnostic() override;
    std::string& GetDiagnosticText(std::string& text) override;
};

// LED controller: information modes 0x00, 0x10; diagnostic modes 0x04, 0xE0.
class ZvdmRlxLedController : public ZvdmRlxPeripheralDevice {
  public:
    ZvdmRlxLedController(ZVDM_RLXReader* reader, uint8_t busAddress);
    const uint8_t* ReadInformation() override;
    std::string& GetInformationText(std::string& text) override;
    const uint8_t* ReadDiagnostic() override;
    std::string& GetDiagnosticText(std::string& text) override;
};

// People counter (device type 1, variant 2; or type 4, variant 1): information modes 0x00,
// 0x10, 0x60; diagnostic mode 0x04, and 0xE0 on channel 13 only.
class ZvdmRlxPeopleCounter : public ZvdmRlxPeripheralDevice {
  public:
    ZvdmRlxPeopleCounter(ZVDM_RLXReader* reader, uint8_t busAddress);
    ZvdmRlxPeopleCounter(ZVDM_RLXReader* reader, uint8_t busAddress, uint8_t variant, uint8_t deviceType);
    const uint8_t* ReadInformation() override;
    std::string& GetInformationText(std::string& text) override;
    const uint8_t* ReadDiagnostic() override;
    std::string& GetDiagnosticText(std::string& text) override;
};

// The device object for a listed device, or null for a type that has none. The reader's
// default CreatePeripheralDevice calls it.
std::unique_ptr<ZvdmRlxPeripheralDevice> ZvdmCreatePeripheralDevice(ZVDM_RLXReader& reader, uint8_t type,
                                                                    uint8_t busAddress);

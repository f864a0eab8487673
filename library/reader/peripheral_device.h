#pragma once
// Devices on a reader's internal peripheral bus (people counters, external I/O board, LED
// controller), as reader-information mode 0x61 lists them: (device type, bus address).
//
// The reader keeps one device object per listed bus address
// (ZVDM_RLXReader::UpdatePeripheralDevices). This header holds what the reader needs of a
// device to keep that map in step; the device classes with their piggyback transfers
// derive from ZvdmRlxPeripheralDevice.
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
    virtual ~ZvdmRlxPeripheralDevice() = default;
    ZvdmRlxPeripheralDevice(const ZvdmRlxPeripheralDevice&) = delete;
    ZvdmRlxPeripheralDevice& operator=(const ZvdmRlxPeripheralDevice&) = delete;

    uint8_t GetDeviceBusAddress() const { return busAddress; }
    uint8_t GetDeviceType() const { return deviceType; }

  protected:
    ZvdmRlxPeripheralDevice(uint8_t busAddress_, uint8_t deviceType_)
        : busAddress(busAddress_), deviceType(deviceType_) {}

    uint8_t busAddress;
    uint8_t deviceType;
};

// The device object for a listed device, or null for a type that has none. The reader's
// default CreatePeripheralDevice calls it.
std::unique_ptr<ZvdmRlxPeripheralDevice> ZvdmCreatePeripheralDevice(ZVDM_RLXReader& reader, uint8_t type,
                                                                    uint8_t busAddress);

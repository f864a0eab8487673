#include "library/reader/peripheral_device.h"

namespace {

// A listed device of a known type. It records where the device sits so that the reader's
// map follows the reader's list; reading the device's own information goes through the
// piggyback command and belongs to the device classes of each type.
class ZvdmRlxBusDevice : public ZvdmRlxPeripheralDevice {
  public:
    ZvdmRlxBusDevice(uint8_t busAddress, uint8_t type) : ZvdmRlxPeripheralDevice(busAddress, type) {}
};

}  // namespace

std::unique_ptr<ZvdmRlxPeripheralDevice> ZvdmCreatePeripheralDevice(ZVDM_RLXReader&, uint8_t type,
                                                                    uint8_t busAddress) {
    switch (type) {
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER:
        case ZVDM_PERIPHERAL_EXTERNAL_IO:
        case ZVDM_PERIPHERAL_LED_CONTROLLER:
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER_2:
            return std::make_unique<ZvdmRlxBusDevice>(busAddress, type);
        default:
            return nullptr;
    }
}

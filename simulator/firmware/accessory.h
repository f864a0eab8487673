#pragma once
// The accessories on a reader's peripheral bus (people counters, LED controllers) take a
// firmware update of their own controller, carried to them inside host command 0x9F: the
// flash loader is started (0x55), the image goes in 0x0F frames for their controller 0x03
// (activate, delete, upload; the last packet is written to the flash), a reset restarts
// them, and 0x77 asks whether they run again. The reader itself sees only the frames that
// open and close the update (its targets 0x0D, 0x0E, 0x0F).
#include "simulator/reader_profile.h"
#include "simulator/sim_types.h"

namespace zv::sim::fw {

enum class AccessoryOutcome : uint8_t {
    NotMine,   // not an update command: the device answers it as usual
    Silent,    // the device does not answer (it restarts, or never came back)
    Answered,  // `answer` is the device's answer
};

// One inner request for `device` (the reader is locked).
AccessoryOutcome AccessoryFirmwareAnswer(PeripheralDevice& device, const HostRequest& inner,
                                         HostReply& answer);

}  // namespace zv::sim::fw

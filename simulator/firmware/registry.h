#pragma once
// The transfer targets a simulated reader can have, by target byte.
#include <cstdint>
#include <memory>
#include <span>

#include "simulator/firmware/target.h"

namespace zv::sim::fw {

struct TargetEntry {
    uint8_t target;
    TargetFactory make;
};

// Every registered target, ascending by byte.
std::span<const TargetEntry> RegisteredTargets();

// Host commands besides 0x0F that belong to a controller's update (a configuration reset of
// the barcode engine, the start of the bootloader terminal): each installer looks at the
// reader's dispatch row and sets its handlers on a new reader, or leaves the reader alone.
using CommandInstaller = void (*)(SimulatedReader& reader, const std::vector<Procedure>& row);
std::span<const CommandInstaller> RegisteredCommands();

}  // namespace zv::sim::fw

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

}  // namespace zv::sim::fw

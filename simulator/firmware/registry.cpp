#include "simulator/firmware/registry.h"

namespace zv::sim::fw {

// The factories, each in the file of its target.
std::unique_ptr<Target> MakeAccTarget(const TargetSetup& setup);

namespace {

// One line per target; its factory decides from the reader's profile and dispatch row
// whether this reader has the controller.
constexpr TargetEntry kRegistry[] = {
    {kTargetAcc, MakeAccTarget},
};

}  // namespace

std::span<const TargetEntry> RegisteredTargets() {
    return kRegistry;
}

}  // namespace zv::sim::fw

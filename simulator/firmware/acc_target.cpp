// The application communication controller (target 0x02). All three ACC procedures speak
// the plain transfer: activate, upload with parameter bytes 00 00, update flash, reset; a
// partitioned image is one activate, upload and update flash per partition before the
// one reset. The reset restarts the whole reader, which then runs the new image.
#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

std::unique_ptr<Target> MakeAccTarget(const TargetSetup& setup) {
    // A reader has an ACC when its profile reports one (reader-information mode 0x01).
    if (!setup.profile.versions.count(Controller::Acc)) return nullptr;
    const Procedure* procedure = nullptr;
    for (const Procedure& p : setup.row)
        if (InfoOf(p).target == kTargetAcc) procedure = &p;
    if (!procedure) return nullptr;
    TransferRules rules;
    rules.controller = Controller::Acc;
    rules.name = "ACC";
    rules.packetLimit = InfoOf(*procedure).packetLimit;
    rules.flashStep = true;
    rules.numbering = PacketNumbering::Zero;
    rules.resetReboots = true;
    return std::make_unique<TransferTarget>(std::move(rules), setup.settings);
}

}  // namespace zv::sim::fw

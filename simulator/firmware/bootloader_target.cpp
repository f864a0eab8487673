// The bootloader (target 0x04): activate, delete, upload (the last packet writes the
// flash), and the reset that restarts the reader with the new bootloader, which then
// reports its version. On types 45, 46, 54, 77, 91, 101, 351, 607, 863 and 64 the activate
// names the reader's revision and assembly (the revision form, or the plain frame where both
// are 0), and a bootloader for another reader is refused.
#include <algorithm>

#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

namespace {

class BootloaderTarget : public TransferTarget {
  public:
    BootloaderTarget(bool revisionForm, TransferRules rules, const TransferSettings* settings)
        : TransferTarget(std::move(rules), settings), revisionForm_(revisionForm) {}

  protected:
    uint8_t CheckActivate(const TransferRequest& r, const ReaderProfile& profile) const override {
        if (revisionForm_) return CheckRevisionActivate(r, profile.readerRevision, profile.ReaderAssembly());
        return TransferTarget::CheckActivate(r, profile);
    }

  private:
    bool revisionForm_;
};

}  // namespace

std::unique_ptr<Target> MakeBootloaderTarget(const TargetSetup& setup) {
    for (const Procedure& p : setup.row) {
        if (InfoOf(p).target != kTargetBootloader) continue;
        TransferRules rules;
        rules.controller = Controller::Bootloader;
        rules.name = "BL";
        rules.packetLimit = InfoOf(p).packetLimit;
        rules.deleteFirst = true;
        rules.flashStep = false;
        rules.numbering = p == Procedure::BlType89 || p == Procedure::BlType64 ? PacketNumbering::Counted
                                                                               : PacketNumbering::Zero;
        rules.resetReboots = true;
        const bool revisionForm = p == Procedure::BlType45 || p == Procedure::BlType64;
        return std::make_unique<BootloaderTarget>(revisionForm, std::move(rules), setup.settings);
    }
    return nullptr;
}

}  // namespace zv::sim::fw

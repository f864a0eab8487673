// The keyboard controller (target 0x05) of reader types 84 and 100: activate, delete, packets
// written into its flash as they come, and a reset that restarts the keyboard controller
// alone. The reader stays up and reports the new version at once.
#include "simulator/firmware/image_version.h"
#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

namespace {

class KeyboardTarget : public TransferTarget {
  public:
    using TransferTarget::TransferTarget;

  protected:
    HostReply Reset(const TransferRequest& request, TargetContext& ctx) override {
        const bool written = session_.complete;
        HostReply reply = TransferTarget::Reset(request, ctx);
        if (reply.status != kStatusOk || !written) return reply;
        if (auto v = FindImageVersion(ctx.Reader().FlashImages()[Controller::Keyboard]))
            ctx.Profile().versions[Controller::Keyboard] = *v;
        return reply;
    }
};

}  // namespace

std::unique_ptr<Target> MakeKeyboardTarget(const TargetSetup& setup) {
    const Procedure* procedure = nullptr;
    for (const Procedure& p : setup.row)
        if (p == Procedure::KeyboardController) procedure = &p;
    if (!procedure) return nullptr;
    TransferRules rules;
    rules.controller = Controller::Keyboard;
    rules.name = "KB";
    rules.packetLimit = InfoOf(*procedure).packetLimit;
    rules.deleteFirst = true;
    rules.flashStep = false;
    rules.resetReboots = false;
    return std::make_unique<KeyboardTarget>(std::move(rules), setup.settings);
}

}  // namespace zv::sim::fw

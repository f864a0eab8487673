// The RF controller of the readers that update it through their flash loader (reader types
// 13-15, 20, 82-86, 89, 100, 111-116, 120, 140, 396, 398, 652, 654).
//
// Host command 0x55 hands the reader over to its loader. Where the host keeps its connection
// (types 13, 20, 82 and 86 on a serial line or TCP) the loader takes over in place; a USB
// device leaves the bus and enumerates anew; the 89 family restarts into the loader on every
// port, so a TCP host connects again. Only the loader takes transfer frames: activate (the
// revision form where the reader names its revision and assembly), delete, packets that are
// written into the flash as they come, and a reset that restarts the reader into the new
// firmware.
#include "simulator/firmware/rfc_slot.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kCmdStartFlashLoader = 0x55;
// The loader is up again quickly after a restart into it.
constexpr uint32_t kLoaderBootMs = 500;

bool IsWlanType(uint16_t type) {
    return type == 140 || type == 396 || type == 398 || type == 652 || type == 654;
}

class FlashLoaderRfc : public TransferTarget {
  public:
    FlashLoaderRfc(TransferRules rules, const TransferSettings* settings, bool restartsIntoLoader,
                   bool revisionForm)
        : TransferTarget(std::move(rules), settings),
          restartsIntoLoader_(restartsIntoLoader),
          revisionForm_(revisionForm) {}

    HostReply Handle(const TransferRequest& request, TargetContext& ctx) override {
        // The running firmware knows nothing of the transfer: the loader must be started.
        if (!loaderRunning_) return Status(kStatusTransferError);
        return TransferTarget::Handle(request, ctx);
    }

    void OnReset() override {
        TransferTarget::OnReset();
        loaderRunning_ = loaderAfterBoot_;
        loaderAfterBoot_ = false;
    }

    bool LoaderRuns() const override { return loaderRunning_ || loaderAfterBoot_; }

    void AddCommands(std::map<uint8_t, CommandHandler>& handlers) override {
        handlers[kCmdStartFlashLoader] = [this](CommandContext& ctx) {
            const uint8_t status = Settings().loaderStartStatus;
            if (restartsIntoLoader_ || ctx.request.transport == TransportKind::Usb) {
                loaderAfterBoot_ = true;
                ctx.resetAfterReply = true;
                ctx.bootMs = kLoaderBootMs;
            } else {
                loaderRunning_ = true;
            }
            return Status(status);
        };
    }

  protected:
    uint8_t CheckActivate(const TransferRequest& r, const ReaderProfile& profile) const override {
        if (revisionForm_) return CheckRevisionActivate(r, profile.readerRevision, profile.ReaderAssembly());
        return TransferTarget::CheckActivate(r, profile);
    }

  private:
    bool restartsIntoLoader_;
    bool revisionForm_;
    bool loaderRunning_ = false;
    bool loaderAfterBoot_ = false;
};

}  // namespace

std::unique_ptr<Target> MakeFlashLoaderRfc(const TargetSetup& setup) {
    const Procedure* procedure = nullptr;
    for (const Procedure& p : setup.row) {
        if (p == Procedure::RfcType82 || p == Procedure::RfcType86 || p == Procedure::RfcType89 ||
            p == Procedure::RfcType13 || p == Procedure::RfcType20)
            procedure = &p;
    }
    if (!procedure) return nullptr;
    const bool family89 = *procedure == Procedure::RfcType89;
    TransferRules rules;
    rules.controller = Controller::Rfc;
    rules.name = "RFC";
    rules.packetLimit = InfoOf(*procedure).packetLimit;
    rules.deleteFirst = true;
    rules.flashStep = false;  // the loader writes each upload as it comes
    rules.numbering =
        family89 && IsWlanType(setup.profile.type) ? PacketNumbering::Counted : PacketNumbering::Zero;
    rules.resetReboots = true;
    const bool revisionForm = *procedure == Procedure::RfcType86 || family89;
    return std::make_unique<FlashLoaderRfc>(std::move(rules), setup.settings, family89, revisionForm);
}

}  // namespace zv::sim::fw

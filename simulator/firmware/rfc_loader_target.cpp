// The RF controller (target 0x03) of the mid-range, long-range and UHF readers, reached
// through its flash loader: host command 0x55 starts the loader, then activate, delete,
// upload (the last packet writes the flash) and the reset of the loader, which restarts the
// reader into the new image.
//
// The loader of types 43, 45, 46, 54, 77, 91, 101, 130, 131, 351, 607 and 863 starts with a
// short reboot (USB leaves the bus, TCP connections close); that of types 50-52, 62, 63 and
// 64 starts in place. Types 62, 63 and 64 also wait for the user's button (input bit 0 of
// 0x74) and may want a CPU reset first (0x74 answering 0x10 until 0x63 comes).
#include <algorithm>

#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kCmdReadInput = 0x74;
constexpr uint8_t kCmdCpuReset = 0x63;
constexpr uint8_t kStatusCpuResetNeeded = 0x10;
// Program milliseconds the reader takes to come up in its flash loader.
constexpr uint32_t kLoaderBootMs = 500;

bool Among(Procedure p, std::initializer_list<Procedure> list) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

// The revision the loader of a type 77 goes by. Its RF controller firmware 2.9 reports a
// ReaderRevision byte that is not the reader's: the hardware type tells it (bit 3 clear:
// revision 1).
uint8_t Type77Revision(const ReaderProfile& profile) {
    const Version rfc = profile.VersionOf(Controller::Rfc);
    if (rfc.major != 2 || rfc.minor != 9) return profile.readerRevision;
    return (profile.hardwareType & 0x08) != 0 ? 0 : 1;
}

class RfcLoaderTarget : public TransferTarget {
  public:
    RfcLoaderTarget(Procedure procedure, TransferRules rules, const TransferSettings* settings)
        : TransferTarget(std::move(rules), settings), procedure_(procedure) {
        cpuResetNeeded_ = Settings().cpuResetNeeded;
    }

    void OnReset() override {
        TransferTarget::OnReset();
        loaderRunning_ = loaderStarting_;
        loaderStarting_ = false;
        inputQueries_ = 0;
    }

    bool LoaderRuns() const override { return loaderRunning_ || loaderStarting_; }

    void AddCommands(std::map<uint8_t, CommandHandler>& handlers) override {
        handlers[kCmdStartFlashLoader] = [this](CommandContext& ctx) { return StartLoader(ctx); };
        if (!WaitsForButton()) return;
        handlers[kCmdReadInput] = [this](CommandContext& ctx) { return ReadInput(ctx); };
        // The CPU reset these readers ask for restarts their RF controller's CPU; the host's
        // connection stays, and the reader answers again at once.
        handlers[kCmdCpuReset] = [this](CommandContext& ctx) {
            if (!ctx.request.data.empty()) return Status(kStatusLengthError);
            cpuResetNeeded_ = false;
            inputQueries_ = 0;
            return Status(kStatusOk);
        };
    }

  protected:
    uint8_t CheckActivate(const TransferRequest& r, const ReaderProfile& profile) const override {
        const uint8_t assembly = profile.ReaderAssembly();
        switch (procedure_) {
            case Procedure::RfcType43:  // ends after the flags byte
                return r.headerBytes == 3 && r.flags == 0 ? kStatusOk : kStatusParameterRange;
            case Procedure::RfcBanks:  // a bank item's frame ends after the function byte
                if (r.headerBytes == 2) return kStatusOk;
                return CheckRevisionActivate(r, profile.readerRevision, assembly);
            case Procedure::RfcType64:
                return CheckRevisionActivate(r, profile.readerRevision, assembly);
            case Procedure::RfcType54:
                if (profile.type == 77) return CheckRevisionActivate(r, Type77Revision(profile), assembly);
                return TransferTarget::CheckActivate(r, profile);
            default:
                return TransferTarget::CheckActivate(r, profile);
        }
    }

    HostReply Activate(const TransferRequest& request, TargetContext& ctx) override {
        // The application does not take a transfer: only the loader does.
        if (!loaderRunning_) return Status(kStatusTransferError);
        return TransferTarget::Activate(request, ctx);
    }

    HostReply Reset(const TransferRequest& request, TargetContext& ctx) override {
        if (!loaderRunning_) return Status(kStatusTransferError);
        return TransferTarget::Reset(request, ctx);
    }

  private:
    bool WaitsForButton() const { return Among(procedure_, {Procedure::RfcType64, Procedure::RfcType62}); }
    bool RebootsIntoLoader() const {
        return Among(procedure_, {Procedure::RfcType43, Procedure::RfcBanks, Procedure::RfcType54});
    }

    HostReply StartLoader(CommandContext& ctx) {
        if (!ctx.request.data.empty()) return Status(kStatusLengthError);
        if (RebootsIntoLoader()) {
            loaderStarting_ = true;
            ctx.resetAfterReply = true;
            ctx.bootMs = kLoaderBootMs;
        } else {
            loaderRunning_ = true;
        }
        return Status(kStatusOk);
    }

    HostReply ReadInput(CommandContext& ctx) {
        if (!ctx.request.data.empty()) return Status(kStatusLengthError);
        if (cpuResetNeeded_) return Status(kStatusCpuResetNeeded);
        ++inputQueries_;
        const auto& at = Settings().buttonPressedAtQuery;
        const bool pressed = at.has_value() && inputQueries_ >= *at;
        const uint8_t inputs = static_cast<uint8_t>((ctx.reader.InputState() & ~1u) | (pressed ? 1u : 0u));
        return HostReply{kStatusOk, {inputs}};
    }

    Procedure procedure_;
    bool loaderRunning_ = false;
    bool loaderStarting_ = false;
    bool cpuResetNeeded_ = false;
    uint32_t inputQueries_ = 0;
};

}  // namespace

std::unique_ptr<Target> MakeRfcLoaderTarget(const TargetSetup& setup) {
    for (const Procedure& p : setup.row) {
        if (!Among(p, {Procedure::RfcType43, Procedure::RfcBanks, Procedure::RfcType54, Procedure::RfcType50,
                       Procedure::RfcType64, Procedure::RfcType62}))
            continue;
        TransferRules rules;
        rules.controller = Controller::Rfc;
        rules.name = "RFC";
        rules.packetLimit = InfoOf(p).packetLimit;
        rules.deleteFirst = true;
        rules.flashStep = false;
        rules.numbering = Among(p, {Procedure::RfcType43, Procedure::RfcType54}) ? PacketNumbering::Zero
                                                                                 : PacketNumbering::Counted;
        rules.resetReboots = true;
        return std::make_unique<RfcLoaderTarget>(p, std::move(rules), setup.settings);
    }
    return nullptr;
}

}  // namespace zv::sim::fw

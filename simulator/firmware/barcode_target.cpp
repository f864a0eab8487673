// The barcode engine (target 0x0B) of reader type 396. The host sends the records of the
// engine's update image one per upload frame (L, then L payload bytes), numbered from 1,
// after an activate and a delete. Function 0x04 starts the engine's internal update and is
// polled: busy (0xFF) `flashBusyPolls` times, then 0x00, when the payloads are in the
// engine's flash and the reader restarts. Host command 0x8C resets the engine's
// configuration (mode 0x0B).
#include <algorithm>

#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"
#include "simulator/standard_commands.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kEngineBusy = 0xFF;
constexpr uint8_t kCmdResetConfiguration = 0x8C;
constexpr uint8_t kEngineConfigurationMode = 0x0B;

class BarcodeTarget : public TransferTarget {
  public:
    using TransferTarget::TransferTarget;

  protected:
    HostReply Upload(const TransferRequest& r, TargetContext& ctx) override {
        // A record: its length byte, then exactly that many payload bytes.
        if (r.dataSize < 2 || r.data[0] != r.dataSize - 1) return Status(kStatusLengthError);
        return TransferTarget::Upload(r, ctx);
    }

    // Start and poll the internal update.
    HostReply Reset(const TransferRequest& r, TargetContext& ctx) override {
        if (r.dataSize != 0) return Status(kStatusLengthError);
        Session& s = session_;
        if (!s.complete) return Status(kStatusTransferError);
        if (s.flashPolls++ < Settings().flashBusyPolls) return Status(kEngineBusy);
        // The engine keeps the payloads; the length bytes were only the records' framing.
        std::vector<uint8_t> payload;
        for (size_t at = 0; at < s.image.size(); at += 1u + s.image[at])
            payload.insert(
                payload.end(), s.image.begin() + static_cast<long>(at) + 1,
                s.image.begin() + static_cast<long>(std::min(s.image.size(), at + 1u + s.image[at])));
        ctx.EraseFlash(Controller::Barcode);
        if (!ctx.WriteFlash(Controller::Barcode, payload.data(), payload.size()))
            return Status(kStatusTransferError);
        session_ = Session{};
        ctx.RebootAfterReply();
        return Status(kStatusOk);
    }
};

}  // namespace

std::unique_ptr<Target> MakeBarcodeTarget(const TargetSetup& setup) {
    if (std::find(setup.row.begin(), setup.row.end(), Procedure::BarcodeEngine) == setup.row.end())
        return nullptr;
    TransferRules rules;
    rules.controller = Controller::Barcode;
    rules.name = "BC";
    rules.packetLimit = InfoOf(Procedure::BarcodeEngine).packetLimit;
    rules.deleteFirst = true;
    rules.flashStep = true;  // nothing is written before the internal update
    rules.numbering = PacketNumbering::Counted;
    rules.uniformPackets = false;
    rules.resetReboots = false;
    return std::make_unique<BarcodeTarget>(std::move(rules), setup.settings);
}

void InstallBarcodeCommands(SimulatedReader& reader, const std::vector<Procedure>& row) {
    if (std::find(row.begin(), row.end(), Procedure::BarcodeEngine) == row.end()) return;
    reader.SetCommandHandler(kCmdResetConfiguration, [](CommandContext& ctx) -> HostReply {
        const auto& d = ctx.request.data;
        if (d.size() != 6) return Status(kStatusLengthError);
        if (d[0] != kEngineConfigurationMode) return Status(kStatusParameterRange);
        return Status(kStatusOk);
    });
}

}  // namespace zv::sim::fw

#pragma once
// The simulated reader's firmware side: host command 0x0F, dispatched by target byte to the
// targets this reader has, and what a reboot does to the flash a transfer wrote.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "simulator/firmware/target.h"

namespace zv::sim::fw {

class FirmwareSide {
  public:
    // The targets of the registry whose factories accept this reader; `settings` by target
    // byte replace a target's defaults.
    FirmwareSide(const ReaderProfile& profile, const std::map<uint8_t, TransferSettings>& settings);
    ~FirmwareSide();
    FirmwareSide(const FirmwareSide&) = delete;
    FirmwareSide& operator=(const FirmwareSide&) = delete;

    // Host command 0x0F (the reader is locked).
    HostReply Handle(CommandContext& ctx);
    // Target, function and packet number of a 0x0F request, for the fault rules; -1 and 0
    // where the request does not say.
    void Describe(const HostRequest& request, int& target, int& function, uint32_t& packet) const;
    // The reader goes down: transfers end, and every controller whose flash was written
    // since the last boot runs the new image, with the version the image names.
    void OnReset(ReaderProfile& profile, const std::map<Controller, std::vector<uint8_t>>& flash);

    // A controller's flash was written outside 0x0F (see SimulatedReader::WriteFlashLocked).
    void MarkWritten(Controller c) { written_[c].clear(); }
    // The targets' own host commands besides 0x0F (Target::AddCommands).
    void AddCommands(std::map<uint8_t, CommandHandler>& handlers);

    std::vector<uint8_t> Targets() const;
    // Whether a target's flash loader runs (Target::LoaderRuns).
    bool LoaderRuns() const;
    Target* Find(uint8_t target) const;

  private:
    std::map<uint8_t, std::unique_ptr<Target>> targets_;
    FlashWrittenSinceBoot written_;
    // Types 44 and 94: the FPGA's image is the RF controller's too, and the reader tells its
    // version as the RF controller's software revision.
    bool combinedRfcFpga_ = false;
};

}  // namespace zv::sim::fw

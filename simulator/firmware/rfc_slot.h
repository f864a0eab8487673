#pragma once
// Target byte 0x03 reaches two things on a reader: its RF controller, and the banks of a
// multi-bank module that any reader may carry. The activate frame tells them apart (a bank's
// activate names the bank and its version); every frame up to the next activate goes where
// the last activate went. The RF controller's transfer differs by reader family and is
// given to the slot by the family's factory.
#include <memory>

#include "simulator/firmware/target.h"

namespace zv::sim::fw {

// The banks of a multi-bank module: activate (flags 01, parameter = bank, data 01 and the
// three version bytes), then packets with parameter 00 00 that the module writes into the
// bank as they come. The last packet makes the bank report the activate's version.
class ModuleBankTarget : public Target {
  public:
    explicit ModuleBankTarget(const TransferSettings* settings);

    static bool IsBankActivate(const TransferRequest& request);
    HostReply Handle(const TransferRequest& request, TargetContext& ctx) override;
    uint32_t NextPacketNumber() const override { return packets_ + 1; }
    void OnReset() override { active_ = false; }

  private:
    TransferSettings settings_;
    bool active_ = false;
    bool complete_ = false;
    uint16_t bank_ = 0;
    Version version_;
    uint32_t packets_ = 0;
    size_t firstPacketSize_ = 0;
};

class RfcSlot : public Target {
  public:
    // `rfc` may be nullptr: a reader whose RF controller is not updated by 0x0F.
    RfcSlot(std::unique_ptr<Target> rfc, const TransferSettings* settings);

    HostReply Handle(const TransferRequest& request, TargetContext& ctx) override;
    uint32_t NextPacketNumber() const override;
    void OnReset() override;
    // The RF controller's flash loader (the banks have none).
    bool LoaderRuns() const override;
    // The RF controller's commands; and while its loader runs, the reader's information is the
    // loader's: it tells no firmware version of the RF controller (0.0.0), so a host tells the
    // loader from the firmware by the version the firmware reports.
    void AddCommands(std::map<uint8_t, CommandHandler>& handlers) override;

  private:
    std::unique_ptr<Target> rfc_;
    ModuleBankTarget banks_;
    Target* active_ = nullptr;
};

// The RF controller of the readers that update it through their flash loader, or nullptr
// when the reader's row names none of those procedures.
std::unique_ptr<Target> MakeFlashLoaderRfc(const TargetSetup& setup);

}  // namespace zv::sim::fw

#pragma once
// A transfer target: one controller of the simulated reader that host command 0x0F reaches
// by its target byte. Each kind of target lives in a file of its own and is made by a
// factory named in the registry (registry.cpp), so adding one touches that file and one
// line of the registry.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "simulator/firmware/dispatch.h"
#include "simulator/firmware/transfer.h"
#include "simulator/simulated_reader.h"

namespace zv::sim::fw {

// A stretch of a controller's flash that one write filled.
struct FlashPart {
    size_t offset = 0;
    size_t size = 0;
};
// The controllers whose flash was written or erased since the reader's last boot, with the
// parts each write filled, in order.
using FlashWrittenSinceBoot = std::map<Controller, std::vector<FlashPart>>;

// The reader as a target sees it while it handles one frame; the reader is locked.
class TargetContext {
  public:
    TargetContext(CommandContext& command, FlashWrittenSinceBoot& written)
        : command_(command), written_(written) {}

    SimulatedReader& Reader() { return command_.reader; }
    ReaderProfile& Profile() { return command_.reader.Profile(); }
    // Writes an image into a controller's flash. The first write after a boot replaces what
    // the flash held; further ones before the next boot follow it (the partitions of one
    // image arrive one activate, upload and flash at a time). The controller runs the new
    // image from its next boot on. False, with the flash unchanged, for a part the flash
    // took already since the boot: the same partition twice is not an image.
    [[nodiscard]] bool WriteFlash(Controller c, const uint8_t* image, size_t size);
    void EraseFlash(Controller c);
    // The reader restarts once this answer has gone out (the reader's own boot time, or
    // `bootMs` program milliseconds).
    void RebootAfterReply(std::optional<uint32_t> bootMs = std::nullopt);

  private:
    CommandContext& command_;
    FlashWrittenSinceBoot& written_;
};

class Target {
  public:
    virtual ~Target() = default;
    // One 0x0F frame for this target.
    virtual HostReply Handle(const TransferRequest& request, TargetContext& ctx) = 0;
    // The number an upload frame arriving now would get, counted from 1 since the last
    // activate; lets a fault pick one packet of an upload.
    virtual uint32_t NextPacketNumber() const { return 0; }
    // The reader goes down (any reset): a transfer in progress ends.
    virtual void OnReset() {}
    // Whether this controller's flash loader runs, or starts with the reader's next boot: the
    // reader does not run its firmware until the loader is reset (or it is switched off and on).
    virtual bool LoaderRuns() const { return false; }
    // Host commands besides 0x0F that belong to this controller (the start of a flash
    // loader, the inputs of a reader that waits for its button); added to the reader's
    // commands when it is made. The handlers run with the reader locked.
    virtual void AddCommands(std::map<uint8_t, CommandHandler>& handlers) { (void)handlers; }
};

// What a factory gets: the reader's profile, its dispatch row, and the settings the
// options give for this target byte (nullptr: the target's defaults).
struct TargetSetup {
    const ReaderProfile& profile;
    const std::vector<Procedure>& row;
    const TransferSettings* settings;
};

// Makes the target of one byte for a reader, or nullptr when the reader has no such
// controller.
using TargetFactory = std::unique_ptr<Target> (*)(const TargetSetup& setup);

}  // namespace zv::sim::fw

#include "simulator/firmware/firmware_side.h"

#include <algorithm>

#include "simulator/firmware/image_version.h"
#include "simulator/firmware/registry.h"

namespace zv::sim::fw {

bool TargetContext::WriteFlash(Controller c, const uint8_t* image, size_t size) {
    auto& flash = command_.reader.FlashImages()[c];
    const auto [entry, first] = written_.try_emplace(c);
    std::vector<FlashPart>& parts = entry->second;
    // The first write after a boot replaces the flash and later ones follow it (the partitions
    // of one image), unless a later one begins the flash over again: the host restarted its
    // update without a reboot in between (after a failed reset), and the image replaces
    // what the last try left.
    const bool startsOver =
        size > 0 && flash.size() >= size && std::equal(image, image + size, flash.begin());
    if (first || startsOver) {
        flash.clear();
        parts.clear();
    }
    // Partitions carry no number of their own: one is told by its bytes, and a part the
    // flash holds already would be in the image twice.
    const bool again = std::any_of(parts.begin(), parts.end(), [&](const FlashPart& p) {
        const auto at = flash.begin() + static_cast<long>(p.offset);
        return p.size == size && std::equal(image, image + size, at);
    });
    if (again) return false;
    parts.push_back(FlashPart{flash.size(), size});
    flash.insert(flash.end(), image, image + size);
    return true;
}

void TargetContext::EraseFlash(Controller c) {
    command_.reader.FlashImages()[c].clear();
    written_[c].clear();
}

void TargetContext::RebootAfterReply(std::optional<uint32_t> bootMs) {
    command_.resetAfterReply = true;
    command_.bootMs = bootMs;
}

FirmwareSide::FirmwareSide(const ReaderProfile& profile,
                           const std::map<uint8_t, TransferSettings>& settings) {
    const std::vector<Procedure> row = DispatchRow(profile.type, profile.readerRevision);
    combinedRfcFpga_ = std::find(row.begin(), row.end(), Procedure::RfcFpga) != row.end();
    for (const TargetEntry& entry : RegisteredTargets()) {
        const auto s = settings.find(entry.target);
        const TargetSetup setup{profile, row, s == settings.end() ? nullptr : &s->second};
        if (auto target = entry.make(setup)) targets_[entry.target] = std::move(target);
    }
}

FirmwareSide::~FirmwareSide() = default;

HostReply FirmwareSide::Handle(CommandContext& ctx) {
    TransferRequest request;
    if (!ParseTransferRequest(ctx.request.data, request)) return Status(kStatusLengthError);
    Target* target = Find(request.target);
    if (!target) return Status(kStatusParameterRange);
    TargetContext tctx(ctx, written_);
    return target->Handle(request, tctx);
}

void FirmwareSide::Describe(const HostRequest& request, int& target, int& function, uint32_t& packet) const {
    const auto& d = request.data;
    target = d.size() >= 1 ? d[0] : -1;
    function = d.size() >= 2 ? d[1] : -1;
    packet = 0;
    if (function == kFnUpload)
        if (const Target* t = Find(static_cast<uint8_t>(target))) packet = t->NextPacketNumber();
}

void FirmwareSide::OnReset(ReaderProfile& profile, const std::map<Controller, std::vector<uint8_t>>& flash) {
    for (auto& [byte, target] : targets_) target->OnReset();
    for (const auto& [c, parts] : written_) {
        const auto image = flash.find(c);
        if (image == flash.end()) continue;
        const auto v = FindImageVersion(image->second);
        if (!v) continue;
        profile.versions[c] = *v;
        if (combinedRfcFpga_ && c == Controller::Fpga) profile.versions[Controller::Rfc] = *v;
    }
    written_.clear();
}

void FirmwareSide::AddCommands(std::map<uint8_t, CommandHandler>& handlers) {
    for (auto& [byte, target] : targets_) target->AddCommands(handlers);
}

std::vector<uint8_t> FirmwareSide::Targets() const {
    std::vector<uint8_t> out;
    for (const auto& [byte, target] : targets_) out.push_back(byte);
    return out;
}

bool FirmwareSide::LoaderRuns() const {
    for (const auto& [byte, target] : targets_)
        if (target->LoaderRuns()) return true;
    return false;
}

Target* FirmwareSide::Find(uint8_t target) const {
    const auto it = targets_.find(target);
    return it == targets_.end() ? nullptr : it->second.get();
}

}  // namespace zv::sim::fw

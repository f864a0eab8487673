#include "simulator/firmware/rfc_slot.h"

#include <algorithm>

#include "simulator/firmware/registry.h"
#include "simulator/standard_commands.h"

namespace zv::sim::fw {

namespace {

constexpr uint16_t kBankPacketLimit = 4000;
constexpr uint8_t kBankVersionTag = 0x01;
constexpr size_t kInfoBlock = 30;

// The RF controller's software revision (bytes 0-2 of reader-information mode 0x00) cleared in an
// answer to mode `mode`: of mode 0x00 itself, or of its block among all modes (0xFF: a count, then
// each mode's byte and block).
void BlankFirmwareVersion(uint8_t mode, std::vector<uint8_t>& data) {
    if (mode == 0x00 && data.size() >= 3) {
        std::fill(data.begin(), data.begin() + 3, 0);
        return;
    }
    if (mode != 0xFF || data.empty()) return;
    for (size_t at = 1; at + 1 + kInfoBlock <= data.size(); at += 1 + kInfoBlock) {
        if (data[at] != 0x00) continue;
        std::fill(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  data.begin() + static_cast<std::ptrdiff_t>(at + 4), 0);
    }
}

}  // namespace

ModuleBankTarget::ModuleBankTarget(const TransferSettings* settings)
    : settings_(settings ? *settings : TransferSettings{}) {}

bool ModuleBankTarget::IsBankActivate(const TransferRequest& r) {
    return r.function == kFnActivate && r.FullHeader() && r.flags == 0x01 && r.dataSize == 4 &&
           r.data[0] == kBankVersionTag;
}

HostReply ModuleBankTarget::Handle(const TransferRequest& r, TargetContext& ctx) {
    if (r.function == kFnActivate) {
        if (!IsBankActivate(r)) return Status(kStatusParameterRange);
        active_ = true;
        complete_ = false;
        bank_ = r.parameter;
        version_ = Version{r.data[1], r.data[2], r.data[3]};
        packets_ = 0;
        firstPacketSize_ = 0;
        if (settings_.activateAnswer) return HostReply{kStatusOk, *settings_.activateAnswer};
        const uint16_t length = settings_.packetLength.value_or(kBankPacketLimit);
        const uint16_t timeout = settings_.maxTimeoutMs;
        return HostReply{kStatusOk,
                         {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                          static_cast<uint8_t>(timeout >> 8), static_cast<uint8_t>(timeout)}};
    }
    if (r.function != kFnUpload || !r.FullHeader()) return Status(kStatusParameterRange);
    if (!active_ || complete_) return Status(kStatusTransferError);
    if ((r.flags != kFlagMorePackets && r.flags != 0) || r.parameter != 0)
        return Status(kStatusTransferError);
    const uint16_t length = settings_.packetLength.value_or(kBankPacketLimit);
    if (r.dataSize == 0 || r.dataSize > length) return Status(kStatusLengthError);
    if (packets_ > 0 &&
        (r.dataSize > firstPacketSize_ || (r.flags == kFlagMorePackets && r.dataSize != firstPacketSize_)))
        return Status(kStatusLengthError);
    ModuleBankImage& bank = ctx.Reader().ModuleBanks()[bank_];
    // The module writes each packet as it comes; the first one starts the bank afresh.
    if (packets_ == 0) bank = ModuleBankImage{};
    if (packets_ == 0) firstPacketSize_ = r.dataSize;
    bank.image.insert(bank.image.end(), r.data, r.data + r.dataSize);
    ++packets_;
    if (r.flags == 0) {
        complete_ = true;
        bank.complete = true;
        bank.version = version_;
    }
    return Status(kStatusOk);
}

RfcSlot::RfcSlot(std::unique_ptr<Target> rfc, const TransferSettings* settings)
    : rfc_(std::move(rfc)), banks_(settings) {}

HostReply RfcSlot::Handle(const TransferRequest& r, TargetContext& ctx) {
    if (r.function == kFnActivate) {
        active_ = ModuleBankTarget::IsBankActivate(r) ? static_cast<Target*>(&banks_) : rfc_.get();
    }
    Target* target = active_ ? active_ : rfc_.get();
    if (!target) return Status(kStatusParameterRange);
    return target->Handle(r, ctx);
}

uint32_t RfcSlot::NextPacketNumber() const {
    const Target* target = active_ ? active_ : rfc_.get();
    return target ? target->NextPacketNumber() : 0;
}

void RfcSlot::OnReset() {
    banks_.OnReset();
    if (rfc_) rfc_->OnReset();
    active_ = nullptr;
}

bool RfcSlot::LoaderRuns() const {
    return rfc_ && rfc_->LoaderRuns();
}

void RfcSlot::AddCommands(std::map<uint8_t, CommandHandler>& handlers) {
    if (!rfc_) return;
    rfc_->AddCommands(handlers);
    const auto firmware = handlers.find(kCmdReaderInfo);
    if (firmware == handlers.end()) return;
    handlers[kCmdReaderInfo] = [this, answer = firmware->second](CommandContext& ctx) {
        HostReply reply = answer(ctx);
        if (reply.status == kStatusOk && !ctx.request.data.empty() && rfc_->LoaderRuns())
            BlankFirmwareVersion(ctx.request.data[0], reply.data);
        return reply;
    };
}

// Every reader may carry a multi-bank module; its RF controller is a target of 0x03 only in
// the families whose factories give one.
// The RF controller families that update through a flash loader of their own: each factory
// takes only the readers whose dispatch row names its procedures, so at most one answers.
std::unique_ptr<Target> MakeRfcLoaderTarget(const TargetSetup& setup);

std::unique_ptr<Target> MakeRfcTarget(const TargetSetup& setup) {
    std::unique_ptr<Target> rfc = MakeFlashLoaderRfc(setup);
    if (!rfc) rfc = MakeRfcLoaderTarget(setup);
    return std::make_unique<RfcSlot>(std::move(rfc), setup.settings);
}

}  // namespace zv::sim::fw

// The accessories behind the peripheral bus: their own update (see accessory.h) and the
// reader's side of it, the targets 0x0D (people counter), 0x0E (LED controller) and 0x0F
// (people counter of the UHF gates), which open the update ("activate") and close it
// ("reset") without restarting the reader.
#include <algorithm>

#include "platform/os/time.h"
#include "simulator/firmware/accessory.h"
#include "simulator/firmware/image_version.h"
#include "simulator/firmware/registry.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kCmdStartLoader = 0x55;
constexpr uint8_t kCmdRestartPoll = 0x77;
// The accessory's own controller in its transfer frames.
constexpr uint8_t kOwnController = 0x03;
// The longest time-out the protocol has: the accessory answers through the reader.
constexpr uint16_t kAccessoryTimeoutMs = 65535;

HostReply Transfer(PeripheralDevice& d, const HostRequest& inner) {
    PeripheralDevice::Update& u = d.update;
    const auto& b = inner.data;
    if (b.size() < 5 || b[0] != kOwnController) return Status(kStatusParameterRange);
    const uint8_t function = b[1], flags = b[2];
    const uint16_t parameter = static_cast<uint16_t>(b[3] << 8 | b[4]);
    const size_t size = b.size() - 5;
    if (!u.loader) return Status(kStatusTransferError);
    if (!FlagsFitFunction(function, flags, parameter)) return Status(kStatusParameterRange);
    switch (function) {
        case kFnActivate: {
            if (flags != 0 || parameter != 0 || size != 0) return Status(kStatusParameterRange);
            u.active = true;
            u.deleted = u.complete = false;
            u.image.clear();
            if (!d.activateAnswer.empty()) return HostReply{kStatusOk, d.activateAnswer};
            const uint16_t length = d.updatePacketLength;
            return HostReply{
                kStatusOk,
                {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                 static_cast<uint8_t>(kAccessoryTimeoutMs >> 8), static_cast<uint8_t>(kAccessoryTimeoutMs)}};
        }
        case kFnDelete:
            if (!u.active || !u.image.empty() || size != 0) return Status(kStatusTransferError);
            u.deleted = true;
            d.flash.clear();
            return Status(kStatusOk);
        case kFnUpload: {
            if (!u.deleted || u.complete) return Status(kStatusTransferError);
            if ((flags != kFlagMorePackets && flags != 0) || parameter != 0)
                return Status(kStatusTransferError);
            if (size == 0 || size > d.updatePacketLength) return Status(kStatusLengthError);
            // Every packet but the last as long as the first, none longer.
            if (!u.image.empty() && (size > u.firstPacket || (flags != 0 && size != u.firstPacket)))
                return Status(kStatusLengthError);
            if (u.image.empty()) u.firstPacket = size;
            u.image.insert(u.image.end(), b.begin() + 5, b.end());
            if (flags == 0) {
                u.complete = true;
                d.flash = u.image;
            }
            return Status(kStatusOk);
        }
        case kFnReset: {
            if (size != 0) return Status(kStatusLengthError);
            // It restarts once the answer is out, into the image its flash holds.
            if (u.complete)
                if (auto v = FindImageVersion(d.flash)) d.firmware = *v;
            const bool restarts = d.restarts;
            u = PeripheralDevice::Update{};
            u.upAtMs = os::NowMs() + d.bootMs;
            u.gone = !restarts;
            return Status(kStatusOk);
        }
        default:
            return Status(kStatusParameterRange);
    }
}

}  // namespace

AccessoryOutcome AccessoryFirmwareAnswer(PeripheralDevice& d, const HostRequest& inner, HostReply& answer) {
    if (d.update.gone || os::NowMs() < d.update.upAtMs) return AccessoryOutcome::Silent;
    switch (inner.command) {
        case kCmdStartLoader:
            d.update.loader = true;
            answer = Status(kStatusOk);
            return AccessoryOutcome::Answered;
        case kCmdFirmwareTransfer:
            answer = Transfer(d, inner);
            return AccessoryOutcome::Answered;
        case kCmdRestartPoll:
            answer = Status(kStatusOk);
            return AccessoryOutcome::Answered;
        default:
            return AccessoryOutcome::NotMine;
    }
}

namespace {

// The reader's side: opens the update of its accessories and closes it.
class AccessoryGateway : public Target {
  public:
    HostReply Handle(const TransferRequest& r, TargetContext&) override {
        if (!r.FullHeader() || r.flags != 0 || r.parameter != 0 || r.dataSize != 0)
            return Status(kStatusParameterRange);
        switch (r.function) {
            case kFnActivate:
                // Packet length and time-out of the reader's own side (the accessories
                // announce theirs).
                return HostReply{kStatusOk, {0x01, 0x00, 0x0B, 0xB8}};
            case kFnReset:
                return Status(kStatusOk);
            default:
                return Status(kStatusParameterRange);
        }
    }
};

std::unique_ptr<Target> MakeGateway(const TargetSetup& setup, uint8_t target) {
    const bool served = std::any_of(setup.row.begin(), setup.row.end(),
                                    [&](Procedure p) { return InfoOf(p).target == target; });
    if (!served) return nullptr;
    return std::make_unique<AccessoryGateway>();
}

}  // namespace

std::unique_ptr<Target> MakeGpcGatewayTarget(const TargetSetup& setup) {
    return MakeGateway(setup, kTargetGpc);
}

std::unique_ptr<Target> MakeLedGatewayTarget(const TargetSetup& setup) {
    return MakeGateway(setup, kTargetLed);
}

std::unique_ptr<Target> MakeUpcGatewayTarget(const TargetSetup& setup) {
    return MakeGateway(setup, kTargetUpc);
}

}  // namespace zv::sim::fw

// The WLAN modules: the Kermit-fed module of reader types 140, 396 and 652 (target 0x08) and
// the module of reader type 64 (target 0x06).
//
// The Kermit module takes each upload frame's data as one Kermit sender packet and answers
// with its own Kermit packet (Y, N or E) behind the status byte; the file it receives is
// installed by "start internal update" (function 0x04), which answers busy (0xFF) a few
// times, then OK, and restarts the reader. The type-64 module takes the image itself in
// numbered packets after a delete, and function 0x06 installs it and restarts the reader.
#include <algorithm>

#include "simulator/firmware/kermit_receiver.h"
#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kMark = 0x01;
constexpr uint8_t kEol = 0x0D;
constexpr uint8_t kPrefix = 0x23;
// The module answers "start internal update" with this while it installs the file.
constexpr uint8_t kStatusModuleBusy = 0xFF;

uint8_t ToChar(unsigned x) {
    return static_cast<uint8_t>(x + 32);
}
int UnChar(uint8_t c) {
    return static_cast<int>(c) - 32;
}
uint8_t Check(const uint8_t* bytes, size_t count) {
    unsigned s = 0;
    for (size_t i = 0; i < count; ++i) s += bytes[i];
    s &= 0xFF;
    return ToChar((s + (s >> 6)) & 63);
}

bool HasProcedure(const TargetSetup& setup, Procedure procedure) {
    return std::find(setup.row.begin(), setup.row.end(), procedure) != setup.row.end();
}

}  // namespace

std::optional<std::vector<uint8_t>> KermitDecode(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != kPrefix) {
            out.push_back(data[i]);
            continue;
        }
        if (++i == size) return std::nullopt;
        out.push_back(data[i] == kPrefix ? kPrefix : static_cast<uint8_t>(data[i] ^ 0x40));
    }
    return out;
}

std::vector<uint8_t> KermitReceiver::Answer(uint8_t sequence, uint8_t type, const std::string& text) {
    std::vector<uint8_t> p;
    p.reserve(text.size() + 6);
    p.push_back(kMark);
    p.push_back(ToChar(static_cast<unsigned>(text.size() + 3)));
    p.push_back(ToChar(sequence % 64u));
    p.push_back(type);
    for (const char c : text) p.push_back(static_cast<uint8_t>(c));
    p.push_back(Check(p.data() + 1, p.size() - 1));
    p.push_back(kEol);
    return p;
}

std::vector<uint8_t> KermitReceiver::Error(uint8_t sequence, const std::string& text) {
    state_ = State::Failed;
    return Answer(sequence, 'E', text);
}

std::vector<uint8_t> KermitReceiver::Take(const uint8_t* p, size_t size) {
    // Framing: MARK, LEN, SEQ, TYPE, ..., EOL. A packet that is not even that is not
    // acknowledged: the sender is asked for it again.
    if (size < 6 || p[0] != kMark || p[size - 1] != kEol) return Answer(expected_, 'N');
    const uint8_t sequence = static_cast<uint8_t>(UnChar(p[2]) & 63);
    const uint8_t type = p[3];
    const uint8_t* data = nullptr;
    size_t n = 0;
    if (p[1] == ToChar(0)) {
        // Extended length: LENX1, LENX2, HCHECK, data, CHECK.
        if (size < 9 || Check(p + 1, 5) != p[6]) return Answer(expected_, 'N');
        const int m = UnChar(p[4]) * 95 + UnChar(p[5]);
        if (m < 1 || size != static_cast<size_t>(m) + 8) return Answer(expected_, 'N');
        n = static_cast<size_t>(m) - 1;
        data = p + 7;
        if (Check(p + 1, 6 + n) != p[7 + n]) return Answer(expected_, 'N');
    } else {
        const int len = UnChar(p[1]);
        if (len < 3 || size != static_cast<size_t>(len) + 3) return Answer(expected_, 'N');
        n = static_cast<size_t>(len) - 3;
        data = p + 4;
        if (Check(p + 1, 3 + n) != p[4 + n]) return Answer(expected_, 'N');
    }
    if (state_ == State::Failed) return Answer(sequence, 'E', "transfer ended");
    // The last packet again (its answer was lost): acknowledged again, taken once.
    if (state_ != State::WaitInit && sequence == (expected_ + 63) % 64) return Answer(sequence, 'Y');
    if (sequence != expected_) return Error(sequence, "out of sequence");

    switch (state_) {
        case State::WaitInit:
            if (type != 'S' || n < 8) return Error(sequence, "send-init expected");
            // Only the single-character check and the control prefix '#' are spoken here.
            if (data[5] != kPrefix || data[7] != '1') return Error(sequence, "parameters not supported");
            state_ = State::WaitFile;
            fileName_.clear();
            file_.clear();
            break;
        case State::WaitFile:
            if (type != 'F' || n == 0) return Error(sequence, "file header expected");
            fileName_.assign(data, data + n);
            state_ = State::Data;
            break;
        case State::Data:
            if (type == 'D') {
                const auto bytes = KermitDecode(data, n);
                if (!bytes) return Error(sequence, "bad encoding");
                file_.insert(file_.end(), bytes->begin(), bytes->end());
            } else if (type == 'Z') {
                state_ = State::WaitBreak;
            } else {
                return Error(sequence, "data expected");
            }
            break;
        case State::WaitBreak:
            if (type != 'B') return Error(sequence, "break expected");
            state_ = State::Done;
            break;
        case State::Done:
        case State::Failed:
            return Error(sequence, "transfer ended");
    }
    expected_ = static_cast<uint8_t>((expected_ + 1) % 64);
    return Answer(sequence, 'Y');
}

namespace {

// Target 0x08: activate, delete, upload of Kermit packets, start internal update.
class WlanKermitTarget : public Target {
  public:
    explicit WlanKermitTarget(const TransferSettings* settings)
        : settings_(settings ? *settings : TransferSettings{}) {}

    HostReply Handle(const TransferRequest& r, TargetContext& ctx) override {
        if (!r.FullHeader()) return Status(kStatusLengthError);
        if (!FlagsFitFunction(r.function, r.flags, r.parameter)) return Status(kStatusParameterRange);
        switch (r.function) {
            case kFnActivate: {
                if (r.flags != 0 || r.parameter != 0 || r.dataSize != 0) return Status(kStatusParameterRange);
                session_ = Session{};
                session_.active = true;
                if (settings_.activateAnswer) return HostReply{kStatusOk, *settings_.activateAnswer};
                const uint16_t length = settings_.packetLength.value_or(4000);
                const uint16_t timeout = settings_.maxTimeoutMs;
                return HostReply{kStatusOk,
                                 {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                                  static_cast<uint8_t>(timeout >> 8), static_cast<uint8_t>(timeout)}};
            }
            case kFnDelete:
                if (!session_.active || session_.packets > 0) return Status(kStatusTransferError);
                ctx.EraseFlash(Controller::Wlan);
                session_.deleted = true;
                return Status(kStatusOk);
            case kFnUpload:
                return Upload(r);
            case kFnReset:
                return StartUpdate(ctx);
            default:
                return Status(kStatusParameterRange);
        }
    }
    uint32_t NextPacketNumber() const override { return session_.packets + 1; }
    void OnReset() override { session_ = Session{}; }

  private:
    HostReply Upload(const TransferRequest& r) {
        Session& s = session_;
        if (!s.deleted || s.last) return Status(kStatusTransferError);
        if (r.flags != kFlagMorePackets && r.flags != 0) return Status(kStatusTransferError);
        // The frame carries the low 16 bits of the packet number; the module itself counts
        // the Kermit packets by their own sequence, so a file of more than 65,535 packets
        // goes on past the wrap. A packet sent again because its answer was lost: the
        // receiver answers it again.
        const bool again = s.packets > 0 && r.parameter == static_cast<uint16_t>(s.packets);
        if (!again && r.parameter != static_cast<uint16_t>(s.packets + 1))
            return Status(kStatusTransferError);
        if (r.dataSize == 0 || r.dataSize > settings_.packetLength.value_or(4000))
            return Status(kStatusLengthError);
        if (!again) {
            ++s.packets;
            s.last = r.flags == 0;
        }
        std::vector<uint8_t> answer = s.receiver.Take(r.data, r.dataSize);
        if (const auto scripted = settings_.uploadAnswers.find(s.packets);
            scripted != settings_.uploadAnswers.end())
            answer = scripted->second;
        return HostReply{kStatusOk, std::move(answer)};
    }

    HostReply StartUpdate(TargetContext& ctx) {
        Session& s = session_;
        if (!s.receiver.Complete()) return Status(kStatusTransferError);
        if (s.busyAnswers++ < settings_.flashBusyPolls) return Status(kStatusModuleBusy);
        const auto& file = s.receiver.File();
        if (!ctx.WriteFlash(Controller::Wlan, file.data(), file.size())) return Status(kStatusTransferError);
        ctx.RebootAfterReply();
        return Status(kStatusOk);
    }

    struct Session {
        bool active = false;
        bool deleted = false;
        bool last = false;  // the packet without the more-flag came
        uint32_t packets = 0;
        uint32_t busyAnswers = 0;
        KermitReceiver receiver;
    };
    TransferSettings settings_;
    Session session_;
};

// Target 0x06: the image in numbered packets after a delete; function 0x06 installs it and
// restarts the reader. The activate frame carries the reader's revision and assembly bytes
// (flags 0x01, parameter 03 RR, data AA) unless both are 0.
class WlanType64Target : public TransferTarget {
  public:
    using TransferTarget::TransferTarget;

  protected:
    uint8_t CheckActivate(const TransferRequest& r, const ReaderProfile& profile) const override {
        return CheckRevisionActivate(r, profile.readerRevision, profile.ReaderAssembly());
    }
    HostReply Other(const TransferRequest& r, TargetContext& ctx) override {
        if (r.function != kFnStartUpdate) return Status(kStatusParameterRange);
        if (!session_.flashed) return Status(kStatusTransferError);
        session_ = Session{};
        ctx.RebootAfterReply();
        return Status(kStatusOk);
    }
};

}  // namespace

std::unique_ptr<Target> MakeWlanKermitTarget(const TargetSetup& setup) {
    if (!HasProcedure(setup, Procedure::WlanKermit)) return nullptr;
    return std::make_unique<WlanKermitTarget>(setup.settings);
}

std::unique_ptr<Target> MakeWlanType64Target(const TargetSetup& setup) {
    if (!HasProcedure(setup, Procedure::WlanType64)) return nullptr;
    TransferRules rules;
    rules.controller = Controller::Wlan;
    rules.name = "WLAN";
    rules.packetLimit = InfoOf(Procedure::WlanType64).packetLimit;
    rules.deleteFirst = true;
    rules.flashStep = false;
    rules.numbering = PacketNumbering::Counted;
    rules.resetReboots = false;
    return std::make_unique<WlanType64Target>(std::move(rules), setup.settings);
}

}  // namespace zv::sim::fw

/*
 * Runs the activate, delete, upload, flash and reset sequence of a firmware transfer as a state
 * machine whose rules and settings vary by target. Activate opens a fresh session, packets collect
 * in its image, and the image reaches the controller's flash either with the last packet or
 * through later update-flash polls. Frames out of order are refused by the session's flags and
 * counters. Upload memory is made present in steps ahead of the packets, and all sessions of the
 * process draw those steps from one shared atomic budget.
 */
#include "simulator/firmware/transfer_target.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/os/memory.h"

namespace zv::sim::fw {

namespace {

HostReply Answer(std::vector<uint8_t> data) {
    return HostReply{kStatusOk, std::move(data)};
}

HostReply Text(uint8_t status, const std::string& text) {
    return HostReply{status, std::vector<uint8_t>(text.begin(), text.end())};
}

constexpr uint8_t kFlagRevisionForm = 0x01;

// Present upload room of all readers of the process together: eight whole default capacities.
constexpr size_t kPresentBudget = 256u * 1024 * 1024;
// Sum of what the rooms hold in present_. Each room must give its share back exactly once, or the
// budget shrinks for the whole process.
std::atomic<size_t> g_present{0};
constexpr uint16_t kRevisionMark = 0x0300;  // the high parameter byte of the revision form

}  // namespace

// Gives back this room's own share first, then takes over the other's and zeroes it there, so the
// same bytes are never returned to the budget twice.
UploadRoom& UploadRoom::operator=(UploadRoom&& other) noexcept {
    if (this != &other) {
        Release();
        present_ = std::exchange(other.present_, 0);
        reached_ = std::exchange(other.reached_, 0);
        ahead_ = std::exchange(other.ahead_, 0);
    }
    return *this;
}

void UploadRoom::Take(std::vector<uint8_t>& image, size_t capacity, size_t ahead) {
    Release();
    try {
        zv::os::ReserveLarge(image, capacity);
    } catch (const std::bad_alloc&) {
        // ahead_ is still 0 from Release, which is how KeepAhead knows that nothing was reserved.
        return;  // the image grows as the packets come
    }
    // At least 1, because 0 means a refused reservation; a setting of 0 therefore still takes
    // steps as packets come.
    ahead_ = std::max<size_t>(ahead, 1);
    Extend(image, ahead_);
}

void UploadRoom::KeepAhead(std::vector<uint8_t>& image, size_t size) {
    // No room reserved (its memory was refused): the image grows as it goes, without steps.
    if (ahead_ == 0) return;
    // With 4 MiB ahead and 4 MiB reached, nothing happens until a packet would end beyond 4 MiB;
    // then the room extends to 8 MiB. The max covers a packet larger than a whole step.
    if (size > reached_ && reached_ < image.capacity()) Extend(image, std::max(size, reached_ + ahead_));
}

void UploadRoom::Extend(std::vector<uint8_t>& image, size_t to) {
    to = std::min(to, image.capacity());
    if (to <= reached_) return;
    // Drawn before the pages are made present, so that readers taking steps at once cannot
    // together overdraw it; what is not made present goes back.
    size_t drawn = 0;
    // A failed exchange reloads `left`, so the draw is worked out again from the current total.
    // With 254 MiB drawn and a step of 4 MiB, only 2 MiB are granted; the inner min keeps the
    // subtraction from wrapping.
    size_t left = g_present.load();
    do {
        drawn = std::min(to - reached_, kPresentBudget - std::min(left, kPresentBudget));
    } while (!g_present.compare_exchange_weak(left, left + drawn));
    // Clamped to the draw so that the amount handed back below cannot wrap.
    const size_t made = std::min(zv::os::MakePresent(image, reached_, reached_ + drawn), drawn);
    g_present -= drawn - made;
    present_ += made;
    // Room the budget left out gets its pages as the packets come; it is not asked for again.
    reached_ = to;
}

size_t UploadRoom::PresentInProcess() {
    return g_present.load();
}

void UploadRoom::Release() {
    g_present -= present_;
    present_ = 0;
    reached_ = 0;
    ahead_ = 0;
}

bool IsPlainActivate(const TransferRequest& r) {
    return r.FullHeader() && r.flags == 0 && r.parameter == 0 && r.dataSize == 0;
}

// Revision and assembly both 0 ask for the plain activate; otherwise the revision form is
// required. Revision 0x02 with assembly 0x05 needs flags 01, parameter 0x0302 and the single data
// byte 05.
uint8_t CheckRevisionActivate(const TransferRequest& r, uint8_t revision, uint8_t assembly) {
    bool ok = false;
    if (revision == 0 && assembly == 0) {
        ok = IsPlainActivate(r);
    } else {
        ok = r.FullHeader() && r.flags == kFlagRevisionForm && r.parameter == (kRevisionMark | revision) &&
             r.dataSize == 1 && r.data[0] == assembly;
    }
    return ok ? kStatusOk : kStatusParameterRange;
}

TransferTarget::TransferTarget(TransferRules rules, const TransferSettings* settings)
    : rules_(std::move(rules)), settings_(settings ? *settings : TransferSettings{}) {}

// Both announced by Activate and enforced by Upload. A configured length of 0 thus lets no packet
// through the size check.
uint16_t TransferTarget::PacketLength() const {
    return settings_.packetLength.value_or(rules_.packetLimit);
}

HostReply TransferTarget::Handle(const TransferRequest& request, TargetContext& ctx) {
    // Only an activate may come with a short header; whether its form fits is left to
    // CheckActivate.
    if (request.function != kFnActivate && !request.FullHeader()) return Status(kStatusLengthError);
    if (!FlagsFitFunction(request.function, request.flags, request.parameter))
        return Status(kStatusParameterRange);
    switch (request.function) {
        case kFnActivate:
            return Activate(request, ctx);
        case kFnDelete:
            return Delete(request, ctx);
        case kFnUpload:
            return Upload(request, ctx);
        case kFnUpdateFlash:
            return UpdateFlash(request, ctx);
        case kFnReset:
            return Reset(request, ctx);
        default:
            return Other(request, ctx);
    }
}

uint8_t TransferTarget::CheckActivate(const TransferRequest& r, const ReaderProfile&) const {
    return IsPlainActivate(r) ? kStatusOk : kStatusParameterRange;
}

HostReply TransferTarget::Activate(const TransferRequest& request, TargetContext& ctx) {
    // A refused activate returns before the session is touched, so a transfer in progress carries
    // on.
    if (const uint8_t status = CheckActivate(request, ctx.Profile())) return Status(status);
    session_ = Session{};
    session_.active = true;
    // The activate names no image size: room for the most one upload may hold, so that taking
    // a packet never moves the bytes taken before it, nor waits for its pages.
    session_.room.Take(session_.image, settings_.flashCapacity, settings_.presentAhead);
    // Replaces only the answer's bytes; Upload still goes by PacketLength().
    if (settings_.activateAnswer) return Answer(*settings_.activateAnswer);
    const uint16_t length = PacketLength();
    const uint16_t timeout = settings_.maxTimeoutMs;
    return Answer({static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                   static_cast<uint8_t>(timeout >> 8), static_cast<uint8_t>(timeout)});
}

HostReply TransferTarget::Delete(const TransferRequest& request, TargetContext& ctx) {
    if (request.dataSize != 0) return Status(kStatusLengthError);
    // Accepted only between the activate and the first packet. The flash is erased at once, not
    // when the new image is written.
    if (!session_.active || session_.packets > 0) return Status(kStatusTransferError);
    ctx.EraseFlash(rules_.controller);
    session_.deleted = true;
    return Status(kStatusOk);
}

HostReply TransferTarget::Upload(const TransferRequest& r, TargetContext& ctx) {
    Session& s = session_;
    // Stands before the checks for a complete session and the expected number, since a repeated
    // last packet would fail both. Number, size and bytes must all match the tail of the image.
    if (rules_.numbering == PacketNumbering::Counted && s.packets > 0 && r.parameter == s.lastNumber &&
        r.dataSize == s.lastPacketSize &&
        std::equal(r.data, r.data + r.dataSize, s.image.end() - static_cast<long>(s.lastPacketSize))) {
        // The same packet again, sent because its answer was lost: taken once.
        return Status(kStatusOk);
    }
    if (!s.active || s.complete) return Status(kStatusTransferError);
    if (rules_.deleteFirst && !s.deleted) return Status(kStatusTransferError);
    if (r.flags != kFlagMorePackets && r.flags != 0) return Status(kStatusTransferError);
    const uint32_t number = s.packets + 1;
    // Counted numbers start at 1 and wrap with the 16-bit field: packet 65535 is followed by 0.
    // Without counting, the parameter must stay 0.
    const uint16_t expected =
        rules_.numbering == PacketNumbering::Counted ? static_cast<uint16_t>(number) : 0;
    if (r.parameter != expected) return Status(kStatusTransferError);
    if (r.dataSize == 0 || r.dataSize > PacketLength()) return Status(kStatusLengthError);
    if (rules_.uniformPackets && s.packets > 0) {
        // Only the last packet may be shorter than the first, and none longer.
        if (r.dataSize > s.firstPacketSize) return Status(kStatusLengthError);
        if (r.flags == kFlagMorePackets && r.dataSize != s.firstPacketSize) return Status(kStatusLengthError);
    }
    // Every accepted packet passed this check, so the image never exceeds the capacity and the
    // subtraction cannot wrap. With 10 bytes left, a packet of 10 fits and one of 11 is refused.
    if (r.dataSize > settings_.flashCapacity - s.image.size()) return Status(kStatusLengthError);
    // Must precede the insert, so that the pages are there before the bytes are copied in.
    s.room.KeepAhead(s.image, s.image.size() + r.dataSize);
    s.image.insert(s.image.end(), r.data, r.data + r.dataSize);
    const bool last = r.flags == 0;
    // Without a flash step the last packet itself triggers the write. The counters below change
    // only after it succeeds, so a refused write leaves the session as it was before this packet.
    if (last && !rules_.flashStep && !ctx.WriteFlash(rules_.controller, s.image.data(), s.image.size())) {
        s.image.resize(s.image.size() - r.dataSize);  // not taken
        return Status(kStatusTransferError);
    }
    if (s.packets == 0) s.firstPacketSize = r.dataSize;
    s.packets = number;
    s.lastNumber = r.parameter;
    s.lastPacketSize = r.dataSize;
    s.complete = last;
    s.flashed = last && !rules_.flashStep;
    return Status(kStatusOk);
}

HostReply TransferTarget::UpdateFlash(const TransferRequest& r, TargetContext& ctx) {
    if (!rules_.flashStep) return Status(kStatusParameterRange);
    if (r.dataSize != 0) return Status(kStatusLengthError);
    Session& s = session_;
    if (!s.complete) return Status(kStatusTransferError);
    // Done already: a poll repeated because its answer was lost gets the same end.
    if (s.flashed) return Status(kStatusOk);
    // Counts the polls of this session from 0. With 3 busy polls and two texts, polls 0 to 2
    // answer busy, 3 and 4 give the texts, and poll 5 writes the flash and ends.
    const uint32_t poll = s.flashPolls++;
    if (poll < settings_.flashBusyPolls) return Status(kStatusBusy);
    const auto texts = FlashTexts();
    const size_t piece = poll - settings_.flashBusyPolls;
    if (piece < texts.size()) return Text(kStatusMoreData, texts[piece]);
    // On failure `flashed` stays false and the poll count is already past the texts, so a further
    // poll tries the write again.
    if (!ctx.WriteFlash(rules_.controller, s.image.data(), s.image.size()))
        return Status(kStatusTransferError);
    s.flashed = true;
    return Text(kStatusOk, settings_.flashDoneText);
}

HostReply TransferTarget::Reset(const TransferRequest& r, TargetContext& ctx) {
    if (r.dataSize != 0) return Status(kStatusLengthError);
    // Drops the image and all progress whether or not a transfer was active; a new activate is
    // needed before the next packet.
    session_ = Session{};
    if (rules_.resetReboots) ctx.RebootAfterReply();
    return Status(kStatusOk);
}

// Reached for function bytes the switch does not name, kFnStartUpdate among them.
HostReply TransferTarget::Other(const TransferRequest&, TargetContext&) {
    return Status(kStatusParameterRange);
}

std::vector<std::string> TransferTarget::FlashTexts() const {
    // A configured list is used as it is; an empty one makes the first poll after the busy ones
    // write the flash.
    if (settings_.flashTexts) return *settings_.flashTexts;
    return {"\n" + rules_.name + " flash: " + std::to_string(session_.image.size()) + " bytes written\r",
            "\n" + rules_.name + " flash: image check OK\r"};
}

}  // namespace zv::sim::fw

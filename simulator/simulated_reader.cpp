/*
 * Models the reader behind the transports: it decodes host frames, runs the handler registered for
 * the command, and encodes the answer. A frame passes line, address and fault checks before it
 * reaches a handler, and is logged with the status it got. Handlers do not reset the reader or
 * take over the line themselves; they leave the wish in the CommandContext, and it is acted on
 * after the answer is built. Time is read on demand: being up, booting or going down is worked out
 * whenever somebody asks. All this state is shared under mutex_, and methods ending in Locked
 * expect it to be held.
 */
#include "simulator/simulated_reader.h"

#include <algorithm>

#include "hostlibs/wire/wire.h"
#include "platform/os/time.h"
#include "simulator/firmware/firmware_side.h"
#include "simulator/firmware/registry.h"
#include "simulator/standard_commands.h"
#include "simulator/wire_adapter.h"

namespace zv::sim {

const char* TransportName(TransportKind kind) {
    switch (kind) {
        case TransportKind::Direct:
            return "direct";
        case TransportKind::Serial:
            return "serial";
        case TransportKind::Usb:
            return "usb";
        case TransportKind::Tcp:
            return "tcp";
    }
    return "?";
}

namespace {

constexpr uint8_t kCmdReaderAuthent = 0xAE;

// Character frames as a serial line shows them: "8E1"; a '?' in the parity place stands
// for a line that cannot tell even parity from none (a pseudo-terminal keeps no parity).
bool SameCharFrame(const std::string& seen, const std::string& own) {
    // Anything not in the three-character form has to match as a whole.
    if (seen.size() != 3 || own.size() != 3) return seen == own;
    if (seen[0] != own[0] || seen[2] != own[2]) return false;
    // Seen as "8?1", the line fits a reader set to "8E1" or "8N1", but not one set to "8O1".
    if (seen[1] == '?') return own[1] == 'E' || own[1] == 'N';
    return seen[1] == own[1];
}

// Gathers the differences of all n bytes instead of stopping at the first, so the run time does
// not tell how much of a key matched. Both buffers must hold n bytes.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// Turns options into a profile and refuses combinations that cannot work, with the reason in
// *error if the caller gave one. Options left unset keep the values the profile has for its reader
// type.
std::unique_ptr<SimulatedReader> SimulatedReader::Create(const ReaderOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SimulatedReader> {
        if (error) *error = why;
        return nullptr;
    };
    auto profile = MakeReaderProfile(options.type);
    if (!profile) return fail("reader type " + std::to_string(options.type) + " is not served");
    if (!options.authKey.empty() && options.authKey.size() != 16 && options.authKey.size() != 24 &&
        options.authKey.size() != 32)
        return fail("the authentication key must have 16, 24 or 32 bytes");
    if (options.authKeyType > 2) return fail("the key type must be 0, 1 or 2");
    // Key type 0 goes with 16 bytes, 1 with 24 and 2 with 32. An empty key means no
    // authentication, so its length is not compared.
    if (!options.authKey.empty() && options.authKey.size() != 16u + 8u * options.authKeyType)
        return fail("the key length does not fit the key type");
    if (options.frameSupport) {
        // Bits other than the two frame bits are dropped first, so a value such as 0x04 counts as
        // no frame at all and is refused.
        const uint8_t f = *options.frameSupport & (kFrameStandardBit | kFrameAdvancedBit);
        if (f == 0) return fail("the reader must speak at least one protocol frame");
        profile->frameSupport = f;
    }
    for (const auto& [c, v] : options.versions) profile->versions[c] = v;
    profile->readerRevision = options.readerRevision;
    // A reader equipped with an ACC reports its version in mode 0x01.
    if (options.versions.count(Controller::Acc) && profile->answersReaderInfo &&
        !profile->HasInfoMode(0x01)) {
        auto& modes = profile->infoModes;
        // Inserting at the upper bound keeps infoModes ascending: 0x00, 0x10 becomes 0x00, 0x01,
        // 0x10.
        modes.insert(std::upper_bound(modes.begin(), modes.end(), 0x01), 0x01);
    }
    if (options.peripherals) {
        if (options.peripherals->size() > 14)
            return fail("at most 14 peripheral devices fit the device list");
        profile->peripherals = *options.peripherals;
    }
    if (options.hardwareType) profile->hardwareType = *options.hardwareType;
    if (options.deviceId) profile->deviceId = *options.deviceId;
    return std::unique_ptr<SimulatedReader>(new SimulatedReader(options, std::move(*profile)));
}

SimulatedReader::SimulatedReader(const ReaderOptions& options, ReaderProfile profile)
    : options_(options), profile_(std::move(profile)), flash_(options.flash) {
    // Two bytes of each block are not data, so a block size of 16 gives 14 data bytes per block,
    // and both memories are sized in those.
    const size_t dataSize = profile_.cfgBlockSize - 2u;
    eeprom_.resize(dataSize * profile_.eepromBlocks);
    ram_.resize(dataSize * profile_.ramBlocks);
    // A recognisable, block-dependent content, so a read of the wrong block shows.
    for (size_t i = 0; i < eeprom_.size(); ++i)
        eeprom_[i] = static_cast<uint8_t>((i / dataSize) * 7 + i % dataSize);
    // RAM starts as a copy of the EEPROM; whatever reaches beyond the EEPROM's size is zero.
    for (size_t i = 0; i < ram_.size(); ++i) ram_[i] = i < eeprom_.size() ? eeprom_[i] : 0;
    InstallStandardHandlers();
    firmware_ = std::make_unique<fw::FirmwareSide>(profile_, options_.transfer);
    handlers_[fw::kCmdFirmwareTransfer] = [](CommandContext& ctx) {
        return ctx.reader.firmware_->Handle(ctx);
    };
    // The row is chosen once, from the type and revision at construction. A type changed later by
    // ResetLocked does not install other commands.
    const auto row = fw::DispatchRow(profile_.type, profile_.readerRevision);
    for (const fw::CommandInstaller install : fw::RegisteredCommands()) install(*this, row);
    firmware_->AddCommands(handlers_);
}

SimulatedReader::~SimulatedReader() = default;

void SimulatedReader::InstallStandardHandlers() {
    InstallStandardCommands(handlers_);
    // The authentication gate lives here because it opens the reader for every other command.
    handlers_[kCmdReaderAuthent] = [](CommandContext& ctx) -> HostReply {
        // Request data: byte 1 is the key type, byte 2 the key length, and the key starts at byte
        // 3; byte 0 is not looked at. A 16-byte key therefore needs at least 19 bytes, and further
        // bytes are ignored.
        SimulatedReader& r = ctx.reader;
        const auto& d = ctx.request.data;
        if (d.size() < 3) return Status(kStatusLengthError);
        const uint8_t keyType = d[1];
        const size_t keyLen = d[2];
        if (d.size() < 3 + keyLen) return Status(kStatusLengthError);
        // Without a configured key, any request of sufficient length succeeds, whatever key it
        // carries.
        if (r.options_.authKey.empty()) {
            r.authenticated_ = true;
            return Status(kStatusOk);
        }
        const auto& key = r.options_.authKey;
        // The length is compared before the bytes: together with the size check above, this
        // ensures that the request holds as many key bytes as the comparison reads.
        if (keyType != r.options_.authKeyType || keyLen != key.size() ||
            !ConstantTimeEqual(d.data() + 3, key.data(), key.size())) {
            // A wrong key also ends an authentication that succeeded earlier.
            r.authenticated_ = false;
            return Status(kStatusAuthRequired);
        }
        r.authenticated_ = true;
        return Status(kStatusOk);
    };
}

// Carries out a delayed reset that has come due, then tells whether the reader listens. Asking can
// therefore change state: sessions end, authentication is lost and the versions may change.
bool SimulatedReader::IsUpLocked() {
    if (downAtMs_ && os::NowMs() >= *downAtMs_) {
        const int64_t downAt = *downAtMs_;
        downAtMs_.reset();
        ResetLocked(downBootMs_);
        // ResetLocked counts the boot from now, which may be well after the reader went down. Down
        // at 1000 with a boot of 500 and first looked at 1200, it would be up at 1700; this sets
        // it back to 1500.
        upAtMs_ = downAt + downBootMs_;  // the boot began when the reader went down
    }
    return !dead_ && os::NowMs() >= upAtMs_;
}

bool SimulatedReader::IsUp() {
    std::lock_guard lock(mutex_);
    return IsUpLocked();
}

// Restarts the reader: the firmware side gets the flash images, the boot time begins, and
// authentication and raw sessions are lost. A dead reader stays dead, since dead_ is not touched
// here.
void SimulatedReader::ResetLocked(uint32_t bootMs) {
    // Saved before OnReset, which may change the versions, so that runsOldVersionsAfterReset can
    // put back those that ran before.
    const std::map<Controller, Version> ran = profile_.versions;
    firmware_->OnReset(profile_, flash_);
    if (options_.runsOldVersionsAfterReset) profile_.versions = ran;
    if (options_.typeAfterReset) profile_.type = *options_.typeAfterReset;
    upAtMs_ = os::NowMs() + bootMs;
    authenticated_ = false;
    raw_.reset();
    heldRaw_.reset();
    bootCount_.fetch_add(1);
}

void SimulatedReader::Reset(std::optional<uint32_t> bootMs) {
    std::lock_guard lock(mutex_);
    ResetLocked(bootMs.value_or(options_.bootMs));
}

// Unlike a reset, this does not call the firmware side's OnReset, so images written before are not
// taken up until a later reset.
void SimulatedReader::Kill() {
    std::lock_guard lock(mutex_);
    dead_ = true;
    raw_.reset();
    heldRaw_.reset();
    bootCount_.fetch_add(1);
}

// Clears dead_ before resetting, so this also brings back a reader that Kill or a fault took down.
void SimulatedReader::PowerCycle() {
    std::lock_guard lock(mutex_);
    dead_ = false;
    ResetLocked(options_.bootMs);
}

void SimulatedReader::AddFault(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    // A rule starts with no calls counted, so commands received before it was added do not bring
    // it closer to firing.
    faults_.push_back(ActiveFault{rule, {}});
}

void SimulatedReader::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Replaces the handler of a command. An empty handler removes it, and the command is then answered
// with kStatusUnknownCommand.
void SimulatedReader::SetCommandHandler(uint8_t command, CommandHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[command] = std::move(handler);
    } else {
        handlers_.erase(command);
    }
}

void SimulatedReader::StartRawSession(std::unique_ptr<RawSession> session) {
    std::lock_guard lock(mutex_);
    raw_ = std::move(session);
}

bool SimulatedReader::InRawSession() {
    std::lock_guard lock(mutex_);
    if (raw_ && raw_->Finished()) raw_.reset();
    return raw_ != nullptr && IsUpLocked();
}

// True while any loader is at work: a raw session that is running or held for a late answer, the
// reader's own, or that of a peripheral device. A device that is gone for good no longer counts.
bool SimulatedReader::LoaderRuns() {
    std::lock_guard lock(mutex_);
    if (raw_ && raw_->Finished()) raw_.reset();
    if (raw_ || heldRaw_ || firmware_->LoaderRuns()) return true;
    for (const PeripheralDevice& d : profile_.peripherals)
        if (d.update.loader && !d.update.gone) return true;
    return false;
}

std::vector<uint8_t> SimulatedReader::HandleRawBytes(const uint8_t* data, size_t size, size_t* taken) {
    std::lock_guard lock(mutex_);
    // With no session to read them, all bytes count as taken, so the caller does not offer them
    // again.
    if (taken != nullptr) *taken = size;
    if (!raw_ || !IsUpLocked()) return {};
    auto out = raw_->OnBytes(data, size);
    // Asked before a finished session is dropped below, and capped so the caller never skips more
    // bytes than it passed in.
    if (taken != nullptr) *taken = std::min(raw_->Taken(), size);
    if (raw_->Finished()) raw_.reset();
    return out;
}

std::vector<uint8_t> SimulatedReader::TakeRawFollowing(uint32_t& delayMs) {
    std::lock_guard lock(mutex_);
    delayMs = 0;
    if (!raw_ || !IsUpLocked()) return {};
    return raw_->TakeFollowing(delayMs);
}

// Puts a held raw session in charge of the line. HandleFrame holds one back when its answer is
// late, and marks the outcome with takesLine.
void SimulatedReader::TakeLine() {
    std::lock_guard lock(mutex_);
    // A reader that went down meanwhile started nothing.
    if (heldRaw_ && IsUpLocked()) raw_ = std::move(heldRaw_);
    heldRaw_.reset();
}

void SimulatedReader::SetUpdateResultText(const std::string& text) {
    std::lock_guard lock(mutex_);
    updateResult_ = text;
}

void SimulatedReader::SetCommandObserver(std::function<void(const LoggedCommand&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<LoggedCommand> SimulatedReader::CommandLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<uint8_t> SimulatedReader::CommandSequence() const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> seq;
    seq.reserve(log_.size());
    for (const auto& c : log_) seq.push_back(c.command);
    return seq;
}

void SimulatedReader::ClearCommandLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    // The rules stay, but their call counts start again, so a rule tied to a certain call can fire
    // anew. Sequence numbers are not reset and go on rising across a clear.
    for (auto& f : faults_) f.calls.clear();
}

bool SimulatedReader::Authenticated() const {
    std::lock_guard lock(mutex_);
    return authenticated_;
}

std::vector<uint8_t> SimulatedReader::FlashImage(Controller c) const {
    std::lock_guard lock(mutex_);
    const auto it = flash_.find(c);
    return it == flash_.end() ? std::vector<uint8_t>{} : it->second;
}

ModuleBankImage SimulatedReader::ModuleBank(uint16_t bank) const {
    std::lock_guard lock(mutex_);
    const auto it = banks_.find(bank);
    return it == banks_.end() ? ModuleBankImage{} : it->second;
}

Version SimulatedReader::ControllerVersion(Controller c) const {
    std::lock_guard lock(mutex_);
    return profile_.VersionOf(c);
}

std::vector<PeripheralDevice> SimulatedReader::Peripherals() const {
    std::lock_guard lock(mutex_);
    return profile_.peripherals;
}

std::vector<uint8_t> SimulatedReader::TransferTargets() const {
    std::lock_guard lock(mutex_);
    return firmware_->Targets();
}

// The request data as the log keeps it. With a limit of 64, a 256-byte request leaves 64 bytes
// here, while the entry's dataSize still says 256. Data of key commands becomes zeros of the same
// length, so keys do not reach the log or the observer.
std::vector<uint8_t> SimulatedReader::MaskedData(const HostRequest& request) const {
    const size_t kept = std::min(request.data.size(), options_.commandLogDataLimit);
    std::vector<uint8_t> data(request.data.begin(), request.data.begin() + static_cast<long>(kept));
    if (wire::IsKeyCommand(request.command)) std::fill(data.begin(), data.end(), 0);
    return data;
}

HostReply SimulatedReader::DispatchLocked(const HostRequest& request, CommandContext& ctx) {
    // The gate comes before the lookup, so an unauthenticated host gets kStatusAuthRequired even
    // for a command the reader does not know.
    if (!options_.authKey.empty() && !authenticated_ && request.command != kCmdReaderAuthent)
        return Status(kStatusAuthRequired);
    auto it = handlers_.find(request.command);
    if (it == handlers_.end()) return Status(kStatusUnknownCommand);
    return it->second(ctx);
}

// Runs a command without a frame: no line or address check, no fault and no log entry. A reset
// asked for by the handler happens at once, without the goesDownAfterMs delay.
HostReply SimulatedReader::Execute(const HostRequest& request) {
    std::lock_guard lock(mutex_);
    CommandContext ctx{*this, request, false, std::nullopt, nullptr};
    HostReply reply = DispatchLocked(request, ctx);
    if (ctx.resetAfterReply) {
        ResetLocked(ctx.bootMs.value_or(options_.bootMs));
    } else if (ctx.rawSession) {
        raw_ = std::move(ctx.rawSession);
    }
    return reply;
}

// Takes one received frame through to its answer. An outcome with an empty reply means the reader
// stays silent; the other fields tell the transport what to do besides sending.
FrameOutcome SimulatedReader::HandleFrame(std::span<const uint8_t> frame, TransportKind transport,
                                          const LineSettings* line) {
    std::unique_lock lock(mutex_);
    FrameOutcome out;
    if (!IsUpLocked()) return out;  // booting or dead: nobody listens
    // While the bootloader terminal runs, the firmware does not: no frame is read or answered.
    if (raw_ && !raw_->Finished()) return out;

    // A serial reader hears only noise at a baud rate or character frame it does not use.
    if (transport == TransportKind::Serial && line) {
        // A baud rate of 0 or an empty character frame means it is not known, and that check is
        // left out.
        if (line->baud != 0 && line->baud != options_.baud) return out;
        if (!line->charFrame.empty() && !options_.charFrame.empty() &&
            !SameCharFrame(line->charFrame, options_.charFrame))
            return out;
    }

    HostRequest request;
    if (!DecodeRequestFrame(frame, request)) return out;  // bad check or malformed: ignored
    request.transport = transport;

    // A standard-only reader cannot read an advanced frame: to it that is noise.
    if (request.frame == FrameKind::Advanced && !profile_.SpeaksAdvanced()) return out;

    // On a serial bus only the addressed reader answers.
    if (transport == TransportKind::Serial && request.busAddress != options_.busAddress &&
        !(options_.acceptBroadcast && request.busAddress == 0xFF))
        return out;

    LoggedCommand entry;
    // Numbered only from here on, so frames ignored above leave no gap in the log and do not count
    // towards a fault.
    entry.seq = nextSeq_++;
    entry.transport = transport;
    entry.frame = request.frame;
    entry.busAddress = request.busAddress;
    entry.command = request.command;
    entry.data = MaskedData(request);
    entry.dataSize = request.data.size();
    FaultSubject subject{request.command};
    if (request.command == fw::kCmdFirmwareTransfer)
        firmware_->Describe(request, subject.target, subject.function, subject.packet);
    const FaultRule* fault = nullptr;
    // Every rule that selects the command counts the call, even when an earlier rule already fires
    // on it. If several fire on the same call, the one added first wins and the others have still
    // used up that call.
    for (auto& f : faults_) {
        if (!f.rule.Selects(subject)) continue;
        const uint32_t call = ++f.calls[request.command];
        if (!fault && f.rule.FiresOn(call)) fault = &f.rule;
    }
    const FaultRule faultCopy = fault ? *fault : FaultRule{};

    // Closes the log entry, with -1 standing for no answer. The entry is moved into the log, so
    // this may run only once per frame. The observer is called first, with mutex_ still held.
    auto finish = [&](std::optional<uint8_t> status) {
        entry.status = status ? *status : -1;
        if (observer_) observer_(entry);
        log_.push_back(std::move(entry));
    };

    if (fault) {
        // The three kinds handled here end the frame before any handler runs, so the command has
        // no effect on the reader. The remaining kinds take hold further down.
        switch (faultCopy.kind) {
            case FaultKind::NoAnswer:
                finish(std::nullopt);
                return out;
            case FaultKind::DropConnection:
                finish(std::nullopt);
                out.dropConnection = true;
                return out;
            case FaultKind::NeverComeBack:
                finish(std::nullopt);
                dead_ = true;
                raw_.reset();
                heldRaw_.reset();
                bootCount_.fetch_add(1);
                return out;
            default:
                break;
        }
    }

    HostReply reply;
    CommandContext ctx{*this, request, false, std::nullopt, nullptr};
    if (request.frame == FrameKind::Standard && !profile_.SpeaksStandard()) {
        reply = Status(kStatusWantsAdvancedFrame);
    } else if (fault && (faultCopy.kind == FaultKind::Status || faultCopy.kind == FaultKind::Busy)) {
        // The handler is not called, so a command refused this way changes nothing.
        reply = Status(faultCopy.status);
    } else {
        reply = DispatchLocked(request, ctx);
        // An answer too long for the standard frame: the reader asks for the advanced one.
        if (request.frame == FrameKind::Standard && reply.data.size() > MaxReplyData(FrameKind::Standard))
            reply = Status(kStatusWantsAdvancedFrame);
        if (reply.data.size() > MaxReplyData(request.frame)) reply = Status(kStatusLengthError);
        // Carried out as any command is, and answered as though it had failed.
        if (fault && faultCopy.kind == FaultKind::DoneStatus) reply = Status(faultCopy.status);
    }

    // Answers carry the reader's own bus address, also to a broadcast (255).
    out.reply =
        EncodeReplyFrame(request.frame, options_.busAddress, request.command, reply.status, reply.data);
    // XOR with a nonzero value always changes the byte, so the spoiled answer never equals the
    // good one.
    if (fault && faultCopy.kind == FaultKind::BadCheck && !out.reply.empty()) out.reply.back() ^= 0xA5;
    // The command is already carried out; the delay only tells the transport when to send.
    if (fault && faultCopy.kind == FaultKind::LateAnswer) out.delayMs = faultCopy.delayMs;
    finish(reply.status);
    // Tested before the reset cases, so a reader that is gone does not take up newly written
    // firmware even if the command asked for a reset.
    if (fault && faultCopy.kind == FaultKind::Gone) {
        // Down for good once the answer is out: no boot, so nothing new starts running.
        dead_ = true;
        raw_.reset();
        heldRaw_.reset();
        bootCount_.fetch_add(1);
        out.reset = true;
    } else if (ctx.resetAfterReply && options_.goesDownAfterMs > 0) {
        // The reader runs on for a moment; the first look at it after that takes it down.
        downAtMs_ = os::NowMs() + options_.goesDownAfterMs;
        downBootMs_ = ctx.bootMs.value_or(options_.bootMs);
    } else if (ctx.resetAfterReply && out.delayMs > 0) {
        // The reader is not reset yet, because its answer is still to come; the boot time travels
        // with the outcome for use after the delay.
        out.resetAfterDelayBootMs = ctx.bootMs.value_or(options_.bootMs);
        out.reset = true;
    } else if (ctx.resetAfterReply) {
        // The reply is already encoded, so resetting now does not alter what the host receives.
        ResetLocked(ctx.bootMs.value_or(options_.bootMs));
        out.reset = true;
    } else if (ctx.rawSession && out.delayMs > 0 && ctx.rawSession->StartsWithItsAnswer()) {
        // It starts as its late answer goes out: the transport hands it the line then.
        heldRaw_ = std::move(ctx.rawSession);
        out.takesLine = true;
    } else if (ctx.rawSession) {
        // Installed before the answer goes out, so no byte the host sends after it is missed.
        raw_ = std::move(ctx.rawSession);
    }
    return out;
}

// Stores the image, replacing an earlier one for the same controller, and marks it as written. The
// reported version is not changed here; the image goes to the firmware side at the next reset.
void SimulatedReader::WriteFlashLocked(Controller c, std::vector<uint8_t> image) {
    flash_[c] = std::move(image);
    firmware_->MarkWritten(c);
}

}  // namespace zv::sim

#pragma once
// One simulated reader: the model behind every transport.
//
// The reader keeps its profile (type, information modes, configuration geometry, firmware
// versions, peripheral devices), its configuration banks, the authentication gate, its
// boot state, the log of every command it received and the faults it was told to make.
// Transports hand it whole frames (`HandleFrame`) and send back what it returns; tests
// may also drive it a command at a time (`Execute`). Command handling is a table keyed by
// the command byte, so further commands (the firmware transfer 0x0F, the flash loader)
// are added with `SetCommandHandler` without touching the dispatch.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simulator/faults.h"
#include "simulator/firmware/transfer.h"
#include "simulator/reader_profile.h"
#include "simulator/sim_types.h"

namespace zv::sim {

namespace fw {
class FirmwareSide;
}

// Baud rate and character frame a host set on a serial line, as the reader sees them.
struct LineSettings {
    uint32_t baud = 0;      // 0: unknown, not checked
    std::string charFrame;  // "8E1", "8N1", "8O1"; empty: not checked
};

// Data bytes of each command that the command log keeps unless a reader is told otherwise.
inline constexpr size_t kCommandLogDataDefault = 64;

struct ReaderOptions {
    uint16_t type = 84;
    uint8_t busAddress = 0;
    bool acceptBroadcast = true;  // bus address 0xFF reaches every reader
    uint32_t baud = 38400;
    std::string charFrame = "8E1";
    std::optional<uint8_t> frameSupport;  // kFrame*Bit; default: the type's own
    std::optional<uint8_t> hardwareType;  // HardwareType byte of mode 0x00; default: the type's own
    std::vector<uint8_t> authKey;         // empty: no authentication gate
    uint8_t authKeyType = 2;              // 0 AES-128, 1 AES-192, 2 AES-256
    uint32_t bootMs = 3000;               // program milliseconds from reset to answering again
    // Program milliseconds from the answer that resets the reader to the reader going down:
    // a real reader may still take a connection (and answer on it) in that moment, and drops
    // it when it goes. 0: at once.
    uint32_t goesDownAfterMs = 0;
    // Controller versions; an ACC given here also makes the reader answer mode 0x01.
    std::map<Controller, Version> versions;
    // What the controllers' flash holds when the reader is made (default: nothing); the
    // versions above are what the controllers run.
    std::map<Controller, std::vector<uint8_t>> flash;
    // Firmware transfer (0x0F) settings by target byte, in place of the target's defaults.
    std::map<uint8_t, fw::TransferSettings> transfer;
    std::optional<std::vector<PeripheralDevice>> peripherals;
    std::string pcscName;  // "PCSC-Name" the USB device announces (most readers: none)
    // ReaderRevision byte of reader-information mode 0x00 (type 86 is updated by revision).
    uint8_t readerRevision = 0;
    // The reader's device id (its serial number: reader-information mode 0x80, the report's
    // "Device-ID"); default: the type's own, so every in-process reader of a type is alike.
    std::optional<uint32_t> deviceId;
    // A reader that comes back from a reset as another one: from its first reset on it tells this
    // reader type (a host that finds it there has found another reader).
    std::optional<uint16_t> typeAfterReset;
    // A reader whose new images do not start: after a reset its controllers run the versions they
    // ran before it, whatever their flash took.
    bool runsOldVersionsAfterReset = false;
    // The most data bytes the command log keeps of each command (SIZE_MAX: all of them). Every
    // byte kept is memory the reader takes fresh and a copy on the way to the answer: whole
    // upload packets in the log cost a megabyte upload more than the host's own work does. The
    // first bytes name what a command asked (a 0x0F body's target, function, flags and
    // parameter; a tunnelled frame's header); a test that reads whole data asks for it.
    size_t commandLogDataLimit = kCommandLogDataDefault;
};

// One bank of a multi-bank module as the firmware transfer left it.
struct ModuleBankImage {
    std::vector<uint8_t> image;
    Version version;        // the version the bank's activate named, once its last packet came
    bool complete = false;  // the packet without the more-flag came
};

// A command as the log keeps it. The data of authentication and key commands are
// replaced by 0x00 bytes of the same length: no key reaches a log.
struct LoggedCommand {
    uint64_t seq = 0;
    TransportKind transport = TransportKind::Direct;
    FrameKind frame = FrameKind::Advanced;
    uint8_t busAddress = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;  // the first ReaderOptions::commandLogDataLimit bytes of the data
    size_t dataSize = 0;        // the bytes of data the command carried, kept or not
    int status = -1;            // status byte of the answer; -1 when no answer went out
};

// What a transport does with one received frame.
struct FrameOutcome {
    std::vector<uint8_t> reply;   // bytes to send; empty: stay silent
    uint32_t delayMs = 0;         // program milliseconds to wait before sending
    bool dropConnection = false;  // close the connection (after sending the reply, if any)
    bool reset = false;           // the reader goes down with this answer
    // A late answer whose command restarts the reader: the restart comes as the answer goes
    // out (SimulatedReader::Reset with this boot time, once the delay is over), as on a reader
    // that answers before it restarts.
    std::optional<uint32_t> resetAfterDelayBootMs;
    // A raw session waits for this (late) answer: the transport hands it the line
    // (SimulatedReader::TakeLine) once the delay is over, before the answer goes out.
    bool takesLine = false;
};

// A byte stream that bypasses the frame layer (a bootloader terminal, XMODEM). While a
// raw session is installed, serial and USB transports hand it every received byte.
class RawSession {
  public:
    virtual ~RawSession() = default;
    virtual std::vector<uint8_t> OnBytes(const uint8_t* data, size_t size) = 0;
    virtual bool Finished() const = 0;
    // How many bytes of the last OnBytes it took. A session that ended on one of them (RESET's
    // carriage return) leaves those behind it to the firmware, which runs from that byte on.
    virtual size_t Taken() const { return SIZE_MAX; }
    // Whether it takes the line only once the answer that started it goes out, when that
    // answer is held back (a late answer): until then nothing reads the line for it.
    virtual bool StartsWithItsAnswer() const { return false; }
    // What it says on its own after its last answer, once `delayMs` (program ms) of quiet have
    // passed; taken once. Nothing by default.
    virtual std::vector<uint8_t> TakeFollowing(uint32_t& delayMs) {
        delayMs = 0;
        return {};
    }
};

class SimulatedReader;

// What a command handler sees: the reader (its state is locked while the handler runs)
// and the request; it may ask for a reset after the answer has gone out.
struct CommandContext {
    SimulatedReader& reader;
    const HostRequest& request;
    bool resetAfterReply = false;
    std::optional<uint32_t> bootMs;  // boot time of that reset, if not the reader's own
    // A raw session (a text terminal) that takes over the line once the answer is out.
    std::unique_ptr<RawSession> rawSession;
};
using CommandHandler = std::function<HostReply(CommandContext&)>;

class SimulatedReader {
  public:
    // Fails (nullptr with a text in *error) for a reader type the program does not serve
    // or an inconsistent option.
    static std::unique_ptr<SimulatedReader> Create(const ReaderOptions& options, std::string* error);

    ~SimulatedReader();
    SimulatedReader(const SimulatedReader&) = delete;
    SimulatedReader& operator=(const SimulatedReader&) = delete;

    // ---- transports
    // One received frame (start byte through check bytes). `line` is the serial line the
    // frame came over (nullptr for TCP, USB and direct calls).
    FrameOutcome HandleFrame(std::span<const uint8_t> frame, TransportKind transport,
                             const LineSettings* line = nullptr);
    // The reader answers (false while it boots or after it died).
    bool IsUp();
    // Changes each time the reader goes down, so a transport can tell that it missed a reset.
    uint64_t BootCount() const { return bootCount_.load(); }
    // What the raw session says on its own after its last answer (RawSession::TakeFollowing).
    std::vector<uint8_t> TakeRawFollowing(uint32_t& delayMs);
    bool InRawSession();
    // Whether the reader runs something else than its firmware, or will from its next boot: a
    // controller's flash loader, the bootloader terminal, or the flash loader of a device on its
    // peripheral bus. It stays there until the host gives it back (or it is switched off and on).
    bool LoaderRuns();
    // `taken`, when given: the bytes the session took (fewer than `size` when it ended on one).
    std::vector<uint8_t> HandleRawBytes(const uint8_t* data, size_t size, size_t* taken = nullptr);
    // The raw session a held-back answer started takes the line (FrameOutcome::takesLine).
    void TakeLine();

    // ---- model, without frames, faults or line checks (the gate still applies)
    HostReply Execute(const HostRequest& request);

    // ---- control
    void Reset(std::optional<uint32_t> bootMs = std::nullopt);  // as after a reset command
    void Kill();                                                // down for good
    // Switched off and on: a reader that went down for good boots again (its flash kept).
    void PowerCycle();
    void AddFault(const FaultRule& rule);
    void ClearFaults();
    void SetCommandHandler(uint8_t command, CommandHandler handler);
    void StartRawSession(std::unique_ptr<RawSession> session);
    void SetUpdateResultText(const std::string& text);
    // Called (with the reader locked) for every command that enters the log.
    void SetCommandObserver(std::function<void(const LoggedCommand&)> observer);

    // ---- inspection
    std::vector<LoggedCommand> CommandLog() const;
    std::vector<uint8_t> CommandSequence() const;  // command bytes in order
    void ClearCommandLog();                        // also restarts the per-command call counts
    bool Authenticated() const;
    // Copies, safe while transports run: a controller's flash image (empty until a transfer
    // wrote it) and the version it reports.
    std::vector<uint8_t> FlashImage(Controller c) const;
    Version ControllerVersion(Controller c) const;
    // A copy of one bank of the reader's multi-bank module (empty until a transfer wrote it).
    ModuleBankImage ModuleBank(uint16_t bank) const;
    // The devices on the peripheral bus as they are now (firmware, flash).
    std::vector<PeripheralDevice> Peripherals() const;
    // Target bytes of the firmware transfer this reader answers, ascending.
    std::vector<uint8_t> TransferTargets() const;

    // ---- state for handlers (call only from a handler or while no transport runs)
    ReaderProfile& Profile() { return profile_; }
    const ReaderOptions& Options() const { return options_; }
    // Configuration bank of a location (true EEPROM, false RAM): blocks of B-2 bytes.
    std::vector<uint8_t>& ConfigBank(bool eeprom) { return eeprom ? eeprom_ : ram_; }
    unsigned ConfigDataSize() const { return profile_.cfgBlockSize - 2u; }
    unsigned ConfigBlocks(bool eeprom) const { return eeprom ? profile_.eepromBlocks : profile_.ramBlocks; }
    uint8_t InputState() const { return inputs_; }
    void SetInputState(uint8_t v) { inputs_ = v; }
    bool RfOn() const { return rfOn_; }
    void SetRfOn(bool on) { rfOn_ = on; }
    const std::string& UpdateResultText() const { return updateResult_; }
    // Flash images of the controllers, as a firmware transfer leaves them.
    std::map<Controller, std::vector<uint8_t>>& FlashImages() { return flash_; }
    // A transfer outside host command 0x0F (a bootloader terminal) has written a controller's
    // flash: the controller runs the image, with the version it names, from its next boot on.
    void WriteFlashLocked(Controller c, std::vector<uint8_t> image);
    std::map<uint16_t, ModuleBankImage>& ModuleBanks() { return banks_; }

  private:
    explicit SimulatedReader(const ReaderOptions& options, ReaderProfile profile);
    void InstallStandardHandlers();
    bool IsUpLocked();
    void ResetLocked(uint32_t bootMs);
    HostReply DispatchLocked(const HostRequest& request, CommandContext& ctx);
    std::vector<uint8_t> MaskedData(const HostRequest& request) const;

    mutable std::mutex mutex_;
    ReaderOptions options_;
    ReaderProfile profile_;
    std::vector<uint8_t> eeprom_;
    std::vector<uint8_t> ram_;
    std::map<uint8_t, CommandHandler> handlers_;
    struct ActiveFault {
        FaultRule rule;
        std::map<uint8_t, uint32_t> calls;  // selected calls per command byte
    };
    std::vector<ActiveFault> faults_;
    std::vector<LoggedCommand> log_;
    std::function<void(const LoggedCommand&)> observer_;
    uint64_t nextSeq_ = 1;
    bool authenticated_ = false;
    bool dead_ = false;
    int64_t upAtMs_ = 0;  // program time from which the reader answers
    // A reset answered but not yet taken effect (goesDownAfterMs): when, and its boot time.
    std::optional<int64_t> downAtMs_;
    uint32_t downBootMs_ = 0;
    std::atomic<uint64_t> bootCount_{0};
    std::unique_ptr<RawSession> raw_;
    std::unique_ptr<RawSession> heldRaw_;  // waits for its held-back answer to go out
    uint8_t inputs_ = 0;
    bool rfOn_ = true;
    std::string updateResult_;
    std::map<Controller, std::vector<uint8_t>> flash_;
    std::map<uint16_t, ModuleBankImage> banks_;
    std::unique_ptr<fw::FirmwareSide> firmware_;
};

}  // namespace zv::sim

// The RF controller of every reader type no other RFC procedure serves (controller 2): the
// flash loader started with host command 0x55, then the bootloader's text terminal on the
// same port (serial port in raw mode, or the USB raw channel): the prompt, FLASHALL, the
// receiver's 'C', the image in XMODEM-CRC blocks, EOT, the flash wait, RESET, and the CPU
// reset with host command 0x63. TCP/IP has no terminal and is refused before anything starts.
#include "update/procedures/xmodem.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "update/procedures/family.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/record_rules.h"
#include "update/procedures/transfer_session.h"

// ---- blocks and terminal texts -------------------------------------------------------------------

size_t XmodemBlockCount(size_t size) {
    return size / kXmodemBlockSize + (size % kXmodemBlockSize != 0 ? 1 : 0);
}

XmodemFrame BuildXmodemBlock(std::span<const uint8_t> image, size_t number) {
    XmodemFrame frame;
    frame.fill(kXmodemFiller);
    frame[0] = kXmodemSoh;
    frame[1] = static_cast<uint8_t>(number & 0xFF);
    frame[2] = static_cast<uint8_t>(0xFF - frame[1]);
    // Block n carries bytes (n - 1) * 128 on; past the image's end only the filler.
    if (number >= 1 && number - 1 < XmodemBlockCount(image.size())) {
        const size_t start = (number - 1) * kXmodemBlockSize;
        const size_t n = std::min(kXmodemBlockSize, image.size() - start);
        std::copy_n(image.begin() + static_cast<long>(start), n, frame.begin() + 3);
    }
    const int crc =
        CalcXmodemCrc16(std::span<const uint8_t, kXmodemBlockSize>(frame.data() + 3, kXmodemBlockSize));
    frame[3 + kXmodemBlockSize] = static_cast<uint8_t>(crc >> 8);
    frame[4 + kXmodemBlockSize] = static_cast<uint8_t>(crc & 0xFF);
    return frame;
}

void TerminalBuffer::Clear() {
    bytes_.fill(0);
    count_ = 0;
}

void TerminalBuffer::Took(int result) {
    if (result <= 0) return;
    count_ += std::min(static_cast<size_t>(result), kCapacity - count_);
    bytes_[count_] = 0;
}

void TerminalBuffer::Assign(std::span<const uint8_t> bytes) {
    Clear();
    const size_t n = std::min(bytes.size(), kCapacity);
    std::copy_n(bytes.begin(), n, bytes_.begin());
    count_ = n;
}

std::string TerminalBuffer::Text(size_t from) const {
    const char* text = reinterpret_cast<const char*>(bytes_.data());
    const size_t length = strnlen(text, count_);
    return from < length ? std::string(text + from, length - from) : std::string();
}

bool HasPrompt(const TerminalBuffer& received) {
    const auto bytes = received.Bytes();
    return std::find(bytes.begin(), bytes.end(), static_cast<uint8_t>(kTerminalPrompt)) != bytes.end();
}

CrcRequest JudgeCrcRequestRead(const TerminalBuffer& received) {
    if (received.Count() == 0) return CrcRequest::None;
    if (received.Count() == 1)
        return received.First() == kXmodemCrcRequest ? CrcRequest::Start : CrcRequest::None;
    std::string text = received.Text();
    const bool endsWithC = !text.empty() && static_cast<uint8_t>(text.back()) == kXmodemCrcRequest;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    if (text.find("ERROR") != std::string::npos) return CrcRequest::Error;
    // Only the receiver's request starts the transfer: a 'C' inside a line of text (a
    // "Checking..." of the bootloader) does not.
    return endsWithC ? CrcRequest::Start : CrcRequest::None;
}

std::string CancelText(const TerminalBuffer& received) {
    const std::string text = received.Text();
    const size_t cans =
        static_cast<size_t>(std::count(text.begin(), text.end(), static_cast<char>(kXmodemCan)));
    return cans < text.size() ? text.substr(cans) : std::string();
}

// ---- the procedure ---------------------------------------------------------------------------------

namespace {

constexpr uint8_t kCmdStartFlashLoader = 0x55;
constexpr uint8_t kCmdCpuReset = 0x63;
constexpr int kEepromError = 0x10;
constexpr uint8_t kCr = 0x0D;
// Takes back a character typed at the terminal (one that keeps it in the line makes the
// line no command either).
constexpr uint8_t kBackspace = 0x08;
constexpr char kFlashAll[] = "FLASHALL";
constexpr char kReset[] = "RESET";
constexpr uint16_t kReaderType61 = 61;

// A block the receiver keeps refusing is not sent for ever.
constexpr int kXmodemNakLimit = 10;
// Restarts of the transfer the user may choose in one run; then the run gives up.
constexpr int kRestartLimit = 5;
// The longest the procedure listens to the terminal at one go (real milliseconds): a cancel
// is seen between two such reads, however long the terminal is given to answer.
constexpr int kListenSliceRealMs = 500;
// A window in which the terminal or the reader must answer keeps its own length in real time up
// to this long, whatever the program clock: a clock run faster (a rehearsal against the
// simulated reader) shortens the waits in which nothing has to happen, never the time an answer
// takes on a busy host. At the clock's own pace nothing changes.
constexpr int64_t kAnswerFloorRealMs = 1000;
// The longest "Timeout" the port libraries take (program ms).
constexpr int64_t kLongestPortTimeoutMs = 99999;
// The terminal's answer windows (program ms; in real time never shorter than their own length or
// kAnswerFloorRealMs): a serial line gets 10 s for the prompt, the 'C' and each block; the USB
// raw channel 1 s, except 10 s for the 'C'.
constexpr int kSerialAnswerMs = 10000;
constexpr int kUsbAnswerMs = 1000;
constexpr int kCrcRequestMs = 10000;
constexpr int kEotAnswerMs = 1000;
constexpr int kResetEchoMs = 500;
constexpr int kCanAnswerMs = 1000;
// The wait for the receiver's 'C': empty reads, and reads of any kind.
constexpr int kCrcWaitEmptyReads = 5;
constexpr int kCrcWaitReads = 20;
constexpr int kPromptTries = 5;
// Reads of what else the bootloader has to say after an answer that was no ACK.
constexpr int kFurtherReads = 10;
// The XMODEM cancel: CAN bytes that end a transfer on the receiver's side.
constexpr int kTransferCancelBytes = 3;
constexpr int kRestartFromCrcWaitCancels = 3;
constexpr int kRestartFromBlockCancels = 21;

constexpr uint32_t kRawPauseMs = 20;
constexpr uint32_t kAckPauseMs = 20;
constexpr uint32_t kNakPauseMs = 100;
constexpr uint32_t kLoaderStartPauseMs = 2000;
constexpr uint32_t kPromptPauseMs = 500;
constexpr uint32_t kCancelPauseMs = 200;
constexpr uint32_t kRestartPauseMs = 100;
constexpr uint32_t kPauseAfterEotMs = 200;
constexpr int64_t kFlashWaitMs = 30 * 1000;
constexpr int kResetDots = 4;
constexpr uint32_t kResetDotMs = 1000;
// A reader read-out that changes nothing (its baud rate), answered by the firmware alone: the
// bootloader terminal takes it for typed text.
constexpr uint8_t kCmdReadBaudRate = 0x52;
// The way back asks it once a second, within this "Timeout" (program ms): an ask that meets the
// reader still booting is lost, and the next one follows.
constexpr const char* kAskTimeout = "1000";
constexpr uint32_t kAskPauseMs = 1000;
// RESET and the CPU reset of one way back, the first included: again only once the terminal
// has been found again.
constexpr int kWayBackRounds = 3;

// Once the flash is erased the reader has no RF controller firmware to start, and an update
// cannot reach it again (its terminal answers no host command, so a new run does not even find
// it): what the user is told agrees with the question asked before.
constexpr const char* kErasedAndCancelled =
    "The update was cancelled after the flash of the RF controller was erased.\n"
    "The Reader stays in its bootloader: it is damaged and the update can't be repeated.\n"
    "Please get in contact with your distributor.";
constexpr const char* kErasedAndAborted =
    "Transfer aborted. The Reader stays in its bootloader: it is damaged and the update can't be "
    "repeated.\n"
    "Please get in contact with your distributor.";

// `programMs`, but never less real time than the window's own length or kAnswerFloorRealMs,
// whichever is shorter.
int64_t AnswerWindow(int64_t programMs) {
    return std::max<int64_t>(programMs, zv::os::ToProgramMs(std::min(programMs, kAnswerFloorRealMs)));
}

// The same as a port "Timeout".
std::string AnswerTimeoutText(int64_t programMs) {
    return std::to_string(std::min(AnswerWindow(programMs), kLongestPortTimeoutMs));
}

enum XmodemResult {
    XMODEM_ACK = 0,
    XMODEM_GIVE_UP = -1,
    XMODEM_RESTART = -2,
    XMODEM_RESTART_AFTER_CAN = -3,
    XMODEM_CANCELLED = -4,  // a cancel took effect
};

// One way of the run through its loop.
enum class Next : uint8_t { Go, Restart, End };

// The run of one record. Where a cancel takes effect decides what gives the reader back:
//   loader start unanswered   the loader may have started (its answer lost, or its wait cut
//                             by the cancel): the reader is given back as before FLASHALL;
//   before FLASHALL went out  nothing is erased: the bootloader is ended with RESET and the
//                             CPU reset, and the reader is asked until it answers in its
//                             firmware (the terminal looked for and ended again while the
//                             loader start's answer may still come); the log says which;
//   FLASHALL out              the flash is erased: the stop rule holds the cancel until every
//                             block is in, flashed, and the reader restarted (the run's record
//                             has the flash erased from FLASHALL on). Only the wizard's user may
//                             stop it all the same, asked first (the reader is left without RF
//                             controller firmware): the transfer is then ended with the XMODEM
//                             cancel (never EOT, which would flash a part of an image), the
//                             reader stays in its bootloader, and the user is told so.
// Every write to the terminal goes through one look at the cancel (Type, Listen).
class XmodemRun {
  public:
    XmodemRun(TransferSession& s, std::span<const uint8_t> image) : s_(s), image_(image) {}

    ~XmodemRun() { RestoreLine(); }

    void Run(const FirmwareControllerRecord& record);

  private:
    bool Serial() { return kind_ == PortKind::Serial; }
    // Run mode 1: the texts that stand in for the message boxes.
    bool Unattended() const { return s_.Run().runMode == RUN_FILE; }
    // Only the wizard has a window to ask the user in; the file runs answer as nobody would.
    bool Windowed() const { return s_.Run().runMode == RUN_WIZARD; }
    int AnswerMs() { return Serial() ? kSerialAnswerMs : kUsbAnswerMs; }

    // ---- the port as a terminal (the session's)
    int Receive(TerminalBuffer& b) {
        const int result = s_.TerminalReceive(b.Tail(), b.Room());
        b.Took(result);
        return result;
    }
    int Exchange(const uint8_t* bytes, int count, TerminalBuffer& b) {
        const int result = s_.TerminalTransceive(bytes, count, b.Tail(), b.Room());
        b.Took(result);
        return result;
    }
    // Sends `count` bytes (none: only listens) and waits up to `waitMs` for the terminal's
    // answer, in reads of at most kListenSliceRealMs. Bytes go out only when no cancel has
    // taken effect, and a cancel ends the listening between two reads; the caller learns it
    // from s_.EndedOnCancel(). The result of the last read.
    int Listen(TerminalBuffer& b, int64_t waitMs, const uint8_t* bytes = nullptr, int count = 0);
    // One raw exchange, answered within `serialMs` on a serial port (USB: its own window).
    void TransceiveRaw(const uint8_t* bytes, int count, TerminalBuffer& b, int serialMs) {
        Listen(b, Serial() ? serialMs : kUsbAnswerMs, bytes, count);
        zv::os::SleepMs(kRawPauseMs);
    }
    // Bytes without an answer, once the cancel was looked at (the session's look). False when
    // it took effect. The ways back after a cancel run inside a HoldCancel, and the steps that
    // finish the flash under the stop rule's hold: both always go out.
    bool Type(const uint8_t* bytes, int count) { return s_.TerminalSend(bytes, count); }
    bool Type(uint8_t byte) { return Type(&byte, 1); }
    // `times` bytes, `pauseMs` apart (CAN bytes that end a transfer before a restart).
    bool TypeRepeated(uint8_t byte, int times, uint32_t pauseMs) {
        for (int i = 0; i < times; ++i)
            if (!Type(byte) || !s_.Pause(pauseMs)) return false;
        return true;
    }
    std::string Timeout() { return s_.TimeoutText(); }
    // Up to kFurtherReads reads of up to `waitMs` each, appended while bytes come and the
    // buffer has room.
    void ReadFurther(TerminalBuffer& b, int waitMs) {
        for (int i = 0; i < kFurtherReads && !b.Full(); ++i)
            if (Listen(b, waitMs) <= 0) break;
    }
    // Serial line settings of the bootloader, and the ones found put back.
    void KeepLine();
    void SetLine(const char* baud, const char* frame);
    void TerminalLine();
    void RestoreLine();

    // ---- messages and questions
    // A text in the update log, and in a run without a user also in the progress.
    void SayR(bool lineEnd, const std::string& text) {
        auto message = s_.Say("%s", text.c_str());
        if (Unattended()) lineEnd ? message.ToProgress() : message.ToProgressNoLineEnd();
        lineEnd ? message.ToLog() : message.ToLogNoLineEnd();
    }
    // Whether the user wants the transfer started again: only asked in the wizard, and no
    // more often than kRestartLimit times in a run; every other run answers no.
    bool AskRestart(const std::string& text) {
        if (!Windowed() || restarts_ >= kRestartLimit) return false;
        return zv::os::MessageBox(text, "Info", zv::os::kMbYesNo | zv::os::kMbIconQuestion) == zv::os::kIdYes;
    }
    void Tell(const std::string& text) {
        if (!Unattended()) zv::os::MessageBox(text, "Info", zv::os::kMbOk | zv::os::kMbIconWarning);
    }
    // Once the flash is erased, the wizard's user may stop the update all the same: asked, as a
    // cancel meets the hold. True when the user stops it (the reader is left in its bootloader).
    bool ConfirmCancel();
    // A block answer the procedure cannot go on from: the text in the log (and the progress
    // without a user), then the user chooses between a restart and giving up.
    XmodemResult GiveUpOrRestart(const char* text, const char* question, XmodemResult restart) {
        auto message = s_.Say("%s", text);
        message.ToLog();
        if (Unattended()) {
            message.ToProgress();
            return XMODEM_GIVE_UP;
        }
        return AskRestart(question) ? restart : XMODEM_GIVE_UP;
    }
    void ProgressTotalText(const char* text) { s_.ProgressTotal(text); }

    // ---- steps
    bool StartFlashLoader();
    // From the loader start to the last block acknowledged, restarts included. False when
    // the procedure ends before its end (a cancel, or its outcome set).
    bool Transfer();
    bool EnterTerminal();
    bool StartFlashCommand();
    Next WaitForCrcRequest();
    XmodemResult SendXmodemBlock();
    Next TransferBlocks();
    // EOT, the flash wait and RESET of a whole image.
    void EndTransfer();
    // RESET typed at the terminal ("4. Step"); the bootloader ends.
    void TypeReset();
    // The line back, the dots, and the CPU reset: "OK" once it was answered, else "failed" and
    // the error (a way back asks the reader either way).
    void ResetReader();
    // The ways back after a cancel (or a transfer given up): before FLASHALL, and after it.
    void GiveBack();
    void Abandon(bool cancelled);
    // The loader start went out and its answer did not come: the bootloader terminal may run.
    void GiveBackFromLoaderStart();
    // RESET and the CPU reset until the reader answers in its firmware (bounded), and what
    // became of it told.
    void RestartFromTerminal();
    // After a CPU reset: the reader asked once a second, for as long as its reboot is given,
    // until it answers in its firmware. True when it did.
    bool AnswersInFirmware();
    // Whether the bootloader terminal answers a carriage return with its prompt.
    bool TerminalAnswers();

    TransferSession& s_;
    std::span<const uint8_t> image_;
    PortKind kind_ = PortKind::None;
    bool lineKept_ = false;
    bool terminalLine_ = false;  // the serial line is set for the terminal, not the firmware
    // The loader start's own time-out, from when it went out: its answer, and the terminal that
    // starts with it, may come until then.
    zv::os::Deadline loaderDue_{0};
    char baud_[32] = {};
    char frame_[32] = {};
    int restarts_ = 0;
    bool erased_ = false;  // FLASHALL went out: the RF controller's flash is erased
    int typed_ = 0;        // characters of a command typed, its carriage return not yet
};

int XmodemRun::Listen(TerminalBuffer& b, int64_t waitMs, const uint8_t* bytes, int count) {
    if (bytes != nullptr && s_.StopsOnCancel()) return 0;
    const std::string before = Timeout();
    const zv::os::Deadline deadline(AnswerWindow(waitMs));
    const int64_t slice = std::clamp<int64_t>(zv::os::ToProgramMs(kListenSliceRealMs), 1, 99999);
    int result = 0;
    bool send = bytes != nullptr;
    for (;;) {
        const int64_t ms = std::clamp<int64_t>(deadline.RemainingMs(), 1, slice);
        s_.SetTimeoutText(std::to_string(ms).c_str());
        result = send ? Exchange(bytes, count, b) : Receive(b);
        send = false;
        // A cancel the user declined lets the terminal be listened to on.
        if (result > 0 || deadline.Expired() || s_.StopsOnCancel()) break;
    }
    s_.SetTimeoutText(before.c_str());
    return result;
}

bool XmodemRun::ConfirmCancel() {
    if (zv::os::MessageBox("Do you really want to cancel the update process?\n"
                           "If you cancel the update process, then the reader is damaged and "
                           "the update can't be repeated.\n"
                           "In this case you must get in contact with your distributor\n",
                           "Info", zv::os::kMbYesNo | zv::os::kMbIconQuestion) != zv::os::kIdYes)
        return false;
    s_.Say("The user has canceled the update process").ToLog();
    return true;
}

void XmodemRun::KeepLine() {
    if (!Serial()) return;
    s_.ReadLine(baud_, sizeof baud_, frame_, sizeof frame_);
    lineKept_ = true;
}

void XmodemRun::SetLine(const char* baud, const char* frame) {
    s_.SetLine(baud, frame);
}

void XmodemRun::TerminalLine() {
    if (!Serial()) return;
    SetLine("38400", "8N1");
    terminalLine_ = true;
}

void XmodemRun::RestoreLine() {
    if (!lineKept_ || !terminalLine_ || s_.Port() == PortKind::None) return;
    SetLine(baud_, frame_);
    terminalLine_ = false;
}

bool XmodemRun::StartFlashLoader() {
    s_.Say("1. Step: Start the Flash Loader in the Reader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    loaderDue_ = zv::os::Deadline(s_.SavedTimeout());
    const int result = s_.Command(kCmdStartFlashLoader);
    if (s_.AnswerCut()) {
        // The start went out and the cancel cut the wait for its answer.
        GiveBackFromLoaderStart();
        return false;
    }
    if (result == UPD_ERR_CANCELED) return false;  // nothing went out
    if (result == 0) {
        s_.Say("OK").ToProgress().ToLog();
        return true;
    }
    if (result == kEepromError) {
        s_.Say(Unattended() ? "failed. The Reader signals EEPROM-Error.\n"
                              "Please power-up the Reader and repeat the update again"
                            : "failed")
            .ToProgress()
            .ToLog();
        Tell(
            "The Reader signals EEPROM-Error\n"
            "Please finish this application, power-up the Reader and repeat the update again");
    } else {
        s_.Say("failed").ToProgress().ToLog();
    }
    s_.Say("%s", s_.ErrorText(result).c_str()).ToLog();
    // No answer: the start may have reached the reader all the same.
    if (AnswerLost(result)) GiveBackFromLoaderStart();
    s_.Fail(UPD_ERR_ACTIVATION);
    return false;
}

bool XmodemRun::EnterTerminal() {
    TerminalBuffer b;
    b.Clear();
    s_.Say("2. Step: Enter Bootloader Terminal...").ToProgress().ToLog();
    // The prompt may take the terminal's answer window, and each carriage return after it as long.
    const int64_t window = AnswerWindow(AnswerMs());
    const TransferSession::Waiting waiting(s_, "Waiting for the prompt of the bootloader terminal",
                                           window + kPromptTries * (window + kRawPauseMs + kPromptPauseMs));
    Listen(b, AnswerMs());
    if (s_.EndedOnCancel()) return false;
    if (b.Count() > 0) {
        if (HasPrompt(b)) {
            s_.Say("%s", b.Text(Serial() ? 2 : 0).c_str()).ToProgress().ToLog();
            return true;
        }
        s_.Say("%s", b.Text().c_str()).ToProgress().ToLog();
    }
    for (int attempt = 0; attempt < kPromptTries; ++attempt) {
        b.Clear();
        TransceiveRaw(&kCr, 1, b, kSerialAnswerMs);
        if (s_.EndedOnCancel()) return false;
        if (HasPrompt(b)) {
            s_.Say("%s", b.Text(2).c_str()).ToProgress().ToLog();
            return true;
        }
        if (b.Count() > 0) s_.Say("%s", b.Text().c_str()).ToProgress().ToLog();
        if (!s_.Pause(kPromptPauseMs)) return false;
    }
    s_.Say(Unattended() ? "Get no response from Bootloader Terminal. Prompt '>' doesn't come\n"
                          "Please power-up the Reader and repeat the update again"
                        : "Get no response from Bootloader Terminal. Prompt '>' doesn't come")
        .ToLog();
    Tell(
        "Get no response from Bootloader Terminal\nPrompt '>' doesn't come\n"
        "Please finish this application, power-up the Reader and repeat the update again");
    s_.Fail(UPD_ERR_ACTIVATION);
    return false;
}

bool XmodemRun::StartFlashCommand() {
    const auto* command = reinterpret_cast<const uint8_t*>(kFlashAll);
    const int length = static_cast<int>(std::strlen(kFlashAll));
    if (Serial()) {
        // Typed one character at a time, as the terminal echoes them; the carriage return
        // runs the command, and the cancel is looked at before it too. A character is counted
        // as typed once the look let it go (a cancel in its echo's wait ends after it went).
        for (int i = 0; i < length; ++i) {
            if (s_.StopsOnCancel()) return false;
            ++typed_;
            TerminalBuffer echo;
            echo.Clear();
            TransceiveRaw(command + i, 1, echo, kSerialAnswerMs);
            if (s_.EndedOnCancel()) return false;
        }
        s_.Say("%s", kFlashAll).ToProgressNoLineEnd().ToLogNoLineEnd();
        if (!Type(kCr)) return false;
    } else {
        // The raw channel takes the command in one packet, which the bootloader runs as it is.
        if (!Type(command, length)) return false;
        s_.Say("%s", kFlashAll).ToProgress().ToLogNoLineEnd();
    }
    typed_ = 0;
    erased_ = true;
    // Only a user at the window may choose to leave the reader in its bootloader.
    if (Windowed()) s_.AskBeforeCancel([this] { return ConfirmCancel(); });
    return true;
}

Next XmodemRun::WaitForCrcRequest() {
    int emptyReads = 0;
    bool started = false;
    for (int reads = 0; reads < kCrcWaitReads && emptyReads < kCrcWaitEmptyReads && !started; ++reads) {
        TerminalBuffer b;
        b.Clear();
        const int result = Listen(b, kCrcRequestMs);
        if (s_.EndedOnCancel()) return Next::End;
        if (result <= 0 || b.Count() == 0) {
            ++emptyReads;
            s_.Say(" Failed %d. time with Communication Error: %d", emptyReads, result).ToLog();
            continue;
        }
        if (b.Count() > 1)
            s_.Say(Serial() ? "%s" : "%s\n", b.Text().c_str()).ToProgressNoLineEnd().ToLogNoLineEnd();
        const CrcRequest request = JudgeCrcRequestRead(b);
        if (request == CrcRequest::Error) break;
        started = request == CrcRequest::Start;
    }
    if (started) return Next::Go;

    SayR(true, "Get no response from the Bootloader Terminal. The NCG-Byte ('C') doesn't come");
    if (!AskRestart("Get no response from the Bootloader Terminal\nThe NCG-Byte ('C') doesn't come\n\n"
                    "Do you want to restart the update process?")) {
        s_.Fail(UPD_ERR_DELETE_FLASH);
        return Next::End;
    }
    s_.Say("User selects restart of update").ToLog();
    if (!TypeRepeated(kXmodemCan, kRestartFromCrcWaitCancels, kCancelPauseMs) || !Type(kCr)) return Next::End;
    ProgressTotalText("\n\nRestart of Update:");
    return Next::Restart;
}

XmodemResult XmodemRun::SendXmodemBlock() {
    const int number = s_.Run().currentPacket;
    const XmodemFrame block = BuildXmodemBlock(image_, static_cast<size_t>(number));
    SayR(false, FormatMessage("%d. Package...", number));
    int naks = 0;
    for (;;) {
        TerminalBuffer answer;
        answer.Clear();
        const int result = Listen(answer, AnswerMs(), block.data(), static_cast<int>(block.size()));
        if (s_.EndedOnCancel()) return XMODEM_CANCELLED;
        if (result < 0) {
            SayR(true, FormatMessage("Error in Reader communication. Error Code: %d", result));
            return AskRestart(FormatMessage("Error in Reader communication\nError Code: %d\n\n"
                                            "Do you want to restart the update process?",
                                            result))
                       ? XMODEM_RESTART
                       : XMODEM_GIVE_UP;
        }
        const uint8_t first = answer.Count() > 0 ? answer.First() : 0;
        if (first == kXmodemAck) {
            SayR(true, "ACK");
            zv::os::SleepMs(kAckPauseMs);
            return XMODEM_ACK;
        }
        if (first == kXmodemNak) {
            SayR(true, "NAK");
            if (++naks >= kXmodemNakLimit) {
                SayR(true, FormatMessage("The Reader refused block %d %d times", number, naks));
                return AskRestart(FormatMessage("The Reader refused block %d %d times.\n"
                                                "Do you want to restart the update process?",
                                                number, naks))
                           ? XMODEM_RESTART
                           : XMODEM_GIVE_UP;
            }
            if (!s_.Pause(kNakPauseMs)) return XMODEM_CANCELLED;
            continue;
        }
        if (first == kXmodemCan) {
            SayR(true, "CAN");
            s_.Say("CAN: %s", CancelText(answer).c_str()).ToProgressNoLineEnd();
            answer.Clear();
            ReadFurther(answer, kCanAnswerMs);
            s_.Say("%s", answer.Text().c_str()).ToLog().ToProgressNoLineEnd();
            return GiveUpOrRestart("The Reader has canceled the update process",
                                   "The Reader has cancled the update process\n"
                                   "Do you want to restart the update process?",
                                   XMODEM_RESTART_AFTER_CAN);
        }
        s_.Say("%s", answer.Text().c_str()).ToLog().ToProgressNoLineEnd();
        ReadFurther(answer, AnswerMs());
        s_.Say("%s", answer.Text().c_str()).ToLog().ToProgressNoLineEnd();
        return GiveUpOrRestart("ACK, NAK or CAN requested, but not received",
                               "ACK, NAK or CAN requested, but not received.\n"
                               "Do you want to restart the update process?",
                               XMODEM_RESTART);
    }
}

Next XmodemRun::TransferBlocks() {
    zv::os::SleepMs(kRawPauseMs);
    s_.RestartPacketCount();
    while (s_.Run().currentPacket < s_.Run().totalPackets) {
        s_.PacketTick();
        const XmodemResult sent = SendXmodemBlock();
        switch (sent) {
            case XMODEM_ACK:
                continue;
            case XMODEM_CANCELLED:
                return Next::End;
            case XMODEM_GIVE_UP:
                // The reader refused the image: its transfer is ended without EOT.
                Abandon(false);
                return Next::End;
            case XMODEM_RESTART:
                s_.Say("User selects restart of update").ToLog();
                if (!TypeRepeated(kXmodemCan, kRestartFromBlockCancels, kCancelPauseMs)) return Next::End;
                break;
            case XMODEM_RESTART_AFTER_CAN:
                s_.Say("User selects restart of update").ToLog();
                break;
        }
        if (!Type(kCr)) return Next::End;
        ProgressTotalText("\n\nRestart of Update");
        zv::os::SleepMs(kRestartPauseMs);
        return Next::Restart;
    }
    return Next::Go;
}

bool XmodemRun::Transfer() {
    if (Serial()) {
        TerminalLine();
        s_.SetTimeoutText(AnswerTimeoutText(kSerialAnswerMs).c_str());
    } else {
        s_.SetTimeoutText(AnswerTimeoutText(kUsbAnswerMs).c_str());
    }
    if (!s_.Pause(kLoaderStartPauseMs)) return false;
    for (;; ++restarts_) {
        if (!EnterTerminal() || !StartFlashCommand()) return false;
        const Next wait = WaitForCrcRequest();
        if (wait == Next::End) return false;
        if (wait == Next::Restart) continue;
        const Next transfer = TransferBlocks();
        if (transfer == Next::End) return false;
        if (transfer == Next::Go) return true;
    }
}

// The XMODEM cancel ends the transfer, never EOT: EOT would tell the bootloader that the
// image is complete and have it flash and start a part of one. The reader stays in its
// bootloader terminal with its flash erased: it has no RF controller firmware to start, and a
// later run cannot reach it (the terminal answers no host command), so the update can't be
// repeated, whether the user cancelled or the transfer was given up.
void XmodemRun::Abandon(bool cancelled) {
    // The XMODEM cancel is the way back: it goes out whatever a cancel says.
    const TransferSession::HoldCancel wayBack(s_);
    for (int i = 0; i < kTransferCancelBytes; ++i) Type(kXmodemCan);
    s_.Say("\n").ToProgressNoLineEnd();
    if (!cancelled) {
        s_.Say("%s", kErasedAndAborted).ToProgress().ToLog();
        s_.Fail(UPD_ERR_UPLOAD);
        return;
    }
    s_.Say("%s", kErasedAndCancelled).ToProgress().ToLog();
    Tell(kErasedAndCancelled);
}

// Nothing was erased: the command begun is taken back, the bootloader ended, and the reader
// restarted into its firmware. No carriage return follows the backspaces: a terminal that
// dropped them would run the command begun on it. RESET is typed behind them, so such a
// terminal sees a line it refuses (the command and RESET in one word), and erases nothing.
void XmodemRun::GiveBack() {
    const TransferSession::GivingBack wayBack(s_, "its bootloader terminal");
    s_.Say(
          "The flash of the RF controller was not erased: the bootloader terminal is ended and the "
          "Reader reset")
        .ToProgress()
        .ToLog();
    if (Serial() && typed_ > 0) {
        for (; typed_ > 0; --typed_) Type(kBackspace);
        zv::os::SleepMs(kPromptPauseMs);
    }
    RestartFromTerminal();
}

// The reader may run its bootloader terminal, or still its firmware: the terminal gets its
// time to start and RESET, and the CPU reset restarts the reader either way. Nothing was
// erased.
void XmodemRun::GiveBackFromLoaderStart() {
    const TransferSession::GivingBack wayBack(s_, "its bootloader terminal");
    s_.Say(
          "The answer to the start of the flash loader did not come: the Reader may be in its "
          "bootloader terminal. Its flash was not erased: the terminal is ended and the Reader reset")
        .ToProgress()
        .ToLog();
    TerminalLine();
    s_.Pause(kLoaderStartPauseMs);
    RestartFromTerminal();
}

// A reader that starts its terminal when it answers the loader start, after RESET was typed
// (a late answer), stays there: nothing has ended it. So the way back ends only with the
// reader answering in its firmware, whatever became of the CPU reset (one without its answer
// may have been taken, or gone to a terminal). While it does not, and the loader start's answer
// may still come, the terminal is looked for and ended again; then the user is told what brings
// the reader back. Runs inside the way back's HoldCancel: every step goes out.
void XmodemRun::RestartFromTerminal() {
    for (int round = 1;; ++round) {
        TypeReset();
        ResetReader();
        if (AnswersInFirmware()) {
            s_.Say("The Reader answers: it was restarted with its firmware").ToProgress().ToLog();
            return;
        }
        if (round >= kWayBackRounds || loaderDue_.Expired() || !TerminalAnswers()) break;
    }
    s_.Say(
          "The Reader does not answer: it may still be in its bootloader terminal. Switch the Reader "
          "off and on to start its firmware again.")
        .ToProgress()
        .ToLog();
}

bool XmodemRun::AnswersInFirmware() {
    // As long as the reader is given to come back after the CPU reset of a whole image.
    const ReaderWaitRow& reboot = WaitRow(ReaderWait::RfcXmodemReboot);
    s_.Pause(reboot.pauseMs);
    s_.SetTimeoutText(kAskTimeout);
    // The reader must be back within it: a second of real time at least.
    const zv::os::Deadline deadline(AnswerWindow(reboot.deadlineS * 1000LL));
    bool answered = false;
    for (;;) {
        // Any answer is the firmware's (a reader that wants its key is logged in by the session).
        answered = s_.Query(kCmdReadBaudRate) >= 0;
        if (answered || deadline.Expired()) break;
        s_.Pause(kAskPauseMs);
    }
    s_.RestoreTimeout();
    return answered;
}

bool XmodemRun::TerminalAnswers() {
    TerminalLine();
    for (int attempt = 0; attempt < kPromptTries; ++attempt) {
        TerminalBuffer b;
        b.Clear();
        TransceiveRaw(&kCr, 1, b, kSerialAnswerMs);
        if (HasPrompt(b)) return true;
        if (attempt + 1 < kPromptTries) s_.Pause(kPromptPauseMs);
    }
    return false;
}

void XmodemRun::EndTransfer() {
    s_.Say("\n").ToProgressNoLineEnd();
    s_.Say("3. Step: Send EOT to Reader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    TerminalBuffer b;
    b.Clear();
    TransceiveRaw(&kXmodemEot, 1, b, kEotAnswerMs);
    s_.Say("OK").ToProgress().ToLog();
    zv::os::SleepMs(kPauseAfterEotMs);
    Type(kCr);

    s_.Say("Flash of memory... Please wait (max. 30 seconds)...").ToProgressNoLineEnd().ToLogNoLineEnd();
    b.Clear();
    {
        const TransferSession::Waiting flashing(s_, "Waiting for the flash of the RF controller",
                                                kFlashWaitMs);
        Listen(b, kFlashWaitMs);
        // On USB the terminal's words come as packets, and RESET goes out without a read: a
        // failure word in a packet behind the one that said "done" would be left unread. Once the
        // flash is said to be done, the terminal is heard out; its last words decide.
        if (!Serial() && s_.ImageUpdated()) ReadFurther(b, kUsbAnswerMs);
    }
    if (b.Count() > 0) s_.Say("%s", b.Text(Serial() && HasPrompt(b) ? 2 : 0).c_str()).ToProgress().ToLog();

    TypeReset();
    // Success is what the terminal said of the flash: its "done" (the run's record has it). A
    // failure text, or silence, leaves the image to be judged by the version the reader tells
    // after its restart.
    if (s_.ImageUpdated()) {
        s_.Say("Update successfully finished.").ToProgress().ToLog();
    } else if (!s_.Failed()) {
        s_.Say(
              "The bootloader did not report the flash as done: the update is judged by the version the "
              "Reader reports after its restart.")
            .ToProgress()
            .ToLog();
    }
}

void XmodemRun::TypeReset() {
    s_.Say("4. Step: Send RESET to Reader...").ToProgressNoLineEnd().ToLogNoLineEnd();
    const auto* reset = reinterpret_cast<const uint8_t*>(kReset);
    const int length = static_cast<int>(std::strlen(kReset));
    if (Serial()) {
        // Typed a character at a time, each given the window of its echo.
        const TransferSession::Waiting waiting(s_, "Waiting for the bootloader terminal to take RESET",
                                               length * (AnswerWindow(kResetEchoMs) + kRawPauseMs));
        for (int i = 0; i < length; ++i) {
            TerminalBuffer b;
            b.Clear();
            TransceiveRaw(reset + i, 1, b, kResetEchoMs);
        }
    } else {
        Type(reset, length);
    }
    s_.Say("OK").ToProgress().ToLog();
    if (Serial()) Type(kCr);
}

void XmodemRun::ResetReader() {
    RestoreLine();
    s_.Say("Executing a Reader Reset. Please wait").ToProgressNoLineEnd();
    s_.Say("Executing a Reader Reset.").ToLogNoLineEnd();
    // The dots, then the CPU reset's answer within the terminal's window.
    const TransferSession::Waiting waiting(s_, "Waiting for the reset of the Reader",
                                           kResetDots * int64_t{kResetDotMs} + AnswerWindow(AnswerMs()));
    for (int i = 0; i < kResetDots; ++i) {
        s_.Pause(kResetDotMs);
        s_.Say(".").ToProgressNoLineEnd();
    }
    const int result = s_.Command(kCmdCpuReset);
    if (result == 0) {
        s_.Say("OK").ToProgress().ToLog();
    } else if (result > 0) {
        // The reader answered and did not reset: it still runs what it ran.
        s_.Say("refused (status byte = 0x%02X - %s)", result, s_.ResultText(result)).ToProgress().ToLog();
    } else {
        s_.Say("failed").ToProgress().ToLog();
        s_.Say("%s", s_.ErrorText(result).c_str()).ToLog();
    }
}

void XmodemRun::Run(const FirmwareControllerRecord& record) {
    kind_ = s_.Port();
    s_.SaveUsbDeviceId();
    s_.ProgressReset();
    s_.SetPacketTotal(static_cast<int>(XmodemBlockCount(image_.size())));
    s_.SetPacketLength(static_cast<int>(kXmodemBlockSize));
    s_.ProgressTotal();
    s_.SaveTimeout();
    KeepLine();
    const auto rfc = s_.Run().readerInfo.RfcInfo;
    s_.Say("Firmware Update of RFC from V%d.%d.%d to V%s", rfc[0], rfc[1], rfc[2],
           record.firmwareVersion.c_str())
        .ToProgress()
        .ToLog();
    // Refused before the flash loader starts: a reader left in its flash loader on a port
    // without a terminal could not be updated or restarted from here.
    if (!BootloaderTerminalReaches(kind_)) {
        s_.Say("\r\nPort type TCP/IP is not supported for XModem based firmware update.")
            .ToProgress()
            .ToLog();
        s_.Fail(UPD_ERR_PORT_TYPE);
        return;
    }
    if (!StartFlashLoader()) return;
    if (!Transfer()) {
        if (!s_.EndedOnCancel()) return;  // a failure, told where it happened
        if (erased_) {
            Abandon(true);
        } else {
            GiveBack();
        }
        return;
    }

    // Every block is in the bootloader: it is flashed, and the reader restarted and found
    // again, whatever a cancel says meanwhile (the stop rule holds it since FLASHALL); the run
    // stops after. The user is asked no more: the image is whole, and stopping now would only
    // leave the reader in its bootloader.
    {
        s_.AskBeforeCancel(nullptr);
        EndTransfer();
        ResetReader();
        if (s_.Run().readerInfo.GetReaderType() == kReaderType61 && kind_ == PortKind::Usb) {
            // A device that is not back has failed the run (-420); the record then says what the
            // RF controller holds.
            s_.WaitForReader(ReaderWait::RfcXmodemType61Enumeration);
        } else {
            s_.WaitForReader(ReaderWait::RfcXmodemReboot);
        }
        s_.Finish();
    }
}

}  // namespace

static int UpdateRfcXmodem(TransferSession& s) {
    FirmwareControllerRecord* record = s.SingleRecord(CONTROLLER_RFC);
    if (record == nullptr) return 0;
    std::span<const uint8_t> image;
    if (!s.ImageOf(record->Image(), record->dataSize, image)) return 0;
    XmodemRun run(s, image);
    run.Run(*record);
    return 0;
}

// ---- the family's description ---------------------------------------------------------------
// What its bytes do to the flash: the bootloader terminal erases the RF controller with FLASHALL,
// writes the XMODEM blocks and says "done" once it has programmed the flash; the CPU reset
// restarts the reader (and is sent once more by the driver where the reader kept its old version).
namespace {

constexpr FlashStep kTerminalSteps[] = {
    {FlashRoad::Terminal, kTerminalLine, kFlashErases, kFlashErases, 0, "FLASHALL"},
    {FlashRoad::Terminal, kTerminalBlock, kFlashWrites, kFlashWrites},
    {FlashRoad::Terminal, kTerminalEnd, kFlashEndsImage, kFlashEndsImage},
    {FlashRoad::Terminal, kTerminalFlashAnswer, kFlashConfirms, kFlashConfirms, UPD_ERR_WAIT_FLASH, "done"},
    {FlashRoad::Command, 0x63, kFlashRestarts, kFlashRestarts, UPD_ERR_RESET},
};
constexpr const char* kTerminalErased =
    "its flash is erased and the Reader stays in its bootloader, the update can't be repeated";
constexpr FlashRules kTerminalFlash{
    .steps = kTerminalSteps, .erasedAdvice = kTerminalErased, .restartWait = ReaderWait::RfcXmodemReboot};

// Its waits for the reader (ReaderWaitRow, update/procedures/reader_wait.h).
constexpr ReaderWaitRow kRfcXmodemWaits[] = {
    // No done text: the procedure's "Ready" ends the line of a reader that is back.
    {.wait = ReaderWait::RfcXmodemType61Enumeration,
     .title = kRebootTitle,
     .deadlineS = 20,
     .usb = PortPoll::ReopenAfterPause,
     .reauthenticate = true},
    // The CPU reset restarts every other reader as well: after the pause the reader is found
    // again without a word (a USB device opened anew), so a record behind this one reaches it.
    {.wait = ReaderWait::RfcXmodemReboot,
     .title = kRebootTitle,
     .pauseMs = 1000,
     .deadlineS = 20,
     .serial = PortPoll::Search,
     .usb = PortPoll::ReopenAfterPause,
     .reauthenticate = true},
};

// The reader types and records it serves.
constexpr FamilyCase kRfcXmodemServes[] = {
    {CONTROLLER_RFC, CONTROLLER_RFC, {}, DispatchCondition::Always, Conversion::None},
};

}  // namespace

constexpr Family kRfcXmodemFamily{.name = "UpdateRfcXmodem",
                                  .steps = UpdateRfcXmodem,
                                  .flash = &kTerminalFlash,
                                  .waits = kRfcXmodemWaits,
                                  .serves = kRfcXmodemServes,
                                  .throughBootloaderTerminal = true};

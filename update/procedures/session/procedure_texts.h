#pragma once
// What a procedure tells, and how it ends: its messages to the progress and the update log, the
// progress counters, its result, and the state of the run it reads and writes.
//
// A text is formatted once and handed, in the order of the calls, to the progress (ToProgress with
// a line end, ToProgressNoLineEnd without, Busy as a busy mark) and to the update log (ToLog,
// ToLogNoLineEnd). The module appends each
// line end to the text in place, so a text reported with a line end and then logged carries "\n"
// before the log's "\r\n", as the design has it.
//
// Results follow the procedures' contract: a procedure returns 0 and leaves its outcome in the
// module's last error and `failed` flag. Fail() sets both; Finish() clears the last error when
// nothing failed.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "files/firmware_data.h"
#include "library/reader/reader_info.h"

class ZVDM_FwUpdModule;

// Every message is formatted into one buffer of this size (terminating zero and the line
// ends the module appends included); a longer text is cut.
inline constexpr size_t kMessageBufferSize = 16384;
// The give-up text of the procedures with repeated tries ends with this contact.
inline constexpr const char* kSupportContact = "your reader's supplier.";

// The text of a printf format, cut to the message buffer.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatMessageV(const char* format, va_list args);

// Which of a failure message's two destinations comes first (the log's line end then
// precedes the progress's, or the other way round).
enum class Order : uint8_t { ProgressFirst, LogFirst };

// One message of a procedure, handed in the order of the calls to the progress and the log.
class ProcedureMessage {
  public:
    ProcedureMessage(ZVDM_FwUpdModule& module, std::string text);

    // The text to the progress, ended by a line end; or left open, so that what follows (an "OK",
    // the busy marks) continues its line.
    ProcedureMessage& ToProgress();
    ProcedureMessage& ToProgressNoLineEnd();
    // The text to the update log, ended by a line end, or left open as above.
    ProcedureMessage& ToLog();
    ProcedureMessage& ToLogNoLineEnd();
    ProcedureMessage& Busy();  // progress without line end, as a busy mark
    // Both, with their line ends, in `order`.
    ProcedureMessage& Both(Order order);
    ProcedureMessage& Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // " - << " and one "%02X " per byte.
    ProcedureMessage& AppendDump(std::span<const uint8_t> bytes);
    const std::string& Text() const { return text_; }

  private:
    ZVDM_FwUpdModule& module_;
    std::string text_;
};

// The state of the run a procedure reads: fields of the update module, read-only. What a
// procedure changes of the run goes through a named operation of its session (NoteFactoryDefaults,
// SetPacketTotal, ...; the activate's maximum time-out and packet length are the engine's to set), so no
// procedure writes a field of the module. Nothing here reaches the reader.
struct RunFields {
    const ReaderInfo& readerInfo;                     // the module's copy of the reader's information
    const ControllerRecordMap& records;               // the loaded file's records
    const std::atomic<uint8_t>& reconnectAfterReset;  // the driver wants the reader back after the reset
    const std::atomic<uint8_t>& bankDefined;          // the record handed over is a bank item ...
    const int& currentBank;                           // ... of this bank
    const int& bankCode;                              // the bank code of a multi-bank module's record
    const int& maxTimeout;                            // the reader's maximum time-out (activate answer, ms)
    const int& packetLength;                          // of the upload under way
    const std::atomic<int>& currentPacket;            // the packet just sent
    const std::atomic<int>& totalPackets;             // the packets of the upload
    const std::atomic<int>& runMode;                  // RunMode: only the wizard has a window
};

// The engine's part that tells: it owns the message buffer, the order of progress and log, the
// packet counters' progress and the procedure's result (last error, `failed`). It must not send
// anything to the reader nor choose a record: those are the road's and the record selection's.
class ProcedureTexts {
  public:
    explicit ProcedureTexts(ZVDM_FwUpdModule& module);
    ProcedureTexts(const ProcedureTexts&) = delete;
    ProcedureTexts& operator=(const ProcedureTexts&) = delete;

    // The state of the run the procedure reads.
    const RunFields& Run() const { return run_; }

    // ---- what a procedure changes of the run
    // Whether the driver tells the user after the run that the reader's configuration is back at
    // its factory defaults (the reader said so, or a later step showed it is not).
    void NoteFactoryDefaults(bool note);
    // The packets of the upload under way (the progress counts them), and its packet length.
    void SetPacketTotal(int total);
    void SetPacketLength(int length);
    // The reader's maximum time-out as its activate answer gave it (ms).
    void SetMaxTimeout(int ms);
    // The RF controller's revision in the module's copy of the reader's information, where a
    // reader reports it wrongly and a fresh read told the right one.
    void CorrectReaderRevision(uint8_t revision);
    // The port kinds the reader offers (its hardware information, PORT_TYPE_* bits), where a reader
    // reports one it does not have.
    void CorrectPortTypes(uint8_t ports);
    // The upload starts from its first packet: the packet just sent is 0.
    void RestartPacketCount();

    // ---- messages and results
    ProcedureMessage Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ProcedureMessage SayV(const char* format, va_list args);
    // last error := code, failed := 1.
    void Fail(int code);
    // The end of a procedure: the last error becomes 0 unless it failed, then "Ready" to the progress when
    // the run's record holds the procedure's controller updated (the reader confirmed its image).
    void Finish();
    bool Failed() const;
    int LastError() const;
    // The last error back to 0 (a procedure that found nothing to do, or ended well without
    // Finish's "Ready").
    void ClearLastError();
    // The module's text of any code (the update's own texts, else the reader library's).
    std::string ErrorText(int code);
    // Whether the run's record holds the procedure's controller updated, as far as the answers
    // tell (the version read back after the run has the last word).
    bool ImageUpdated() const;
    // Whether a request that changes the flash of the procedure's controller went out (and was
    // not taken back): from then on the stop rule, not a way back, decides what follows a stop.
    bool ImageTouched() const;

    // ---- progress
    void ProgressReset();                  // PROGRESS_RESET
    void ProgressTotal();                  // PROGRESS_TOTAL (totalPackets set)
    void ProgressTotal(const char* text);  // the same with a text (a restart of the transfer)
    void PacketTick();                     // currentPacket + 1, then a packet tick

    // ---- repeated tries
    // "Update will be repeated for %d. time" to the progress, then the log.
    void AnnounceRetry(int tryNumber);
    // "Update process must be cancelled.\nThe <device> may not work after power-up.\n
    // Please get in contact with <kSupportContact>" to the progress and the log; -411; the same text in a
    // message box (OK), which holds the procedure until it is closed.
    void GiveUp(const char* device = "Reader");

  private:
    // The loaded file's records, whose record a procedure installs: the record selection's to pick.
    friend class RecordSelection;
    ControllerRecordMap& Records();

    ZVDM_FwUpdModule& module_;
    RunFields run_;
};

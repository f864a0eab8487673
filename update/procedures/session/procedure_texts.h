#pragma once
// What a procedure tells, and how it ends: its messages to the progress and the update log, the
// progress counters, its result, and the state of the run it reads and writes.
//
// A text is formatted once and handed, in the order of the calls, to the progress (ToProgress with
// a line end, ToProgressNoLineEnd without, Busy as a busy mark) and to the update log (ToLog,
// ToLogNoLineEnd). The run (session/run_host.h) appends each line end to the text in place, so a
// text reported with a line end and then logged carries "\n" before the log's "\r\n", as the
// design has it.
//
// Results follow the procedures' contract: a procedure returns 0 and leaves its outcome in the
// run's last error and `failed` flag. Fail() sets both; Finish() clears the last error when
// nothing failed.
#include <cstdarg>
#include <cstdint>
#include <string>

#include "files/firmware_data.h"
#include "update/procedures/session_terms.h"

class RunHost;

// The engine's part that tells: it owns the message buffer, the order of progress and log, the
// packet counters' progress and the procedure's result (last error, `failed`). It must not send
// anything to the reader nor choose a record: those are the road's and the record selection's.
class ProcedureTexts {
  public:
    explicit ProcedureTexts(RunHost& host);
    ProcedureTexts(const ProcedureTexts&) = delete;
    ProcedureTexts& operator=(const ProcedureTexts&) = delete;

    // The state of the run the procedure reads, as it is now.
    RunFields Run() const;
    // The loaded file's records (the record selection picks a procedure's record from them).
    const ControllerRecordMap& Records() const;

    // ---- what a procedure changes of the run
    // Whether the driver tells the user after the run that the reader's configuration is back at
    // its factory defaults (the reader said so, or a later step showed it is not).
    void NoteFactoryDefaults(bool note);
    // The packets of the upload under way (the progress counts them), and its packet length.
    void SetPacketTotal(int total);
    void SetPacketLength(int length);
    // The reader's maximum time-out as its activate answer gave it (ms).
    void SetMaxTimeout(int ms);
    // The RF controller's revision in the run's copy of the reader's information, where a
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
    // The run's text of any code (the update's own texts, else the reader library's).
    std::string ErrorText(int code);
    // Whether the run's record holds the procedure's controller updated, as far as the answers
    // tell (the version read back after the run has the last word).
    bool ImageUpdated() const;
    // Whether a request that changes the flash of the procedure's controller went out (and was
    // not taken back): from then on the stop rule, not a way back, decides what follows a stop.
    bool ImageTouched() const;
    // The procedure leaves its controller alone for a reason of the reader's: the run's record
    // keeps `why` for the controller's line (the procedure sets the failure).
    void NotWritten(const char* why);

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
    // The run's progress and update log, as a message sees them: the run stays the part's.
    class RunSink final : public MessageSink {
      public:
        explicit RunSink(RunHost& host) : host_(host) {}
        void Progress(std::string& text, bool lineEnd, int kind) override;
        void Log(std::string& text, bool lineEnd) override;

      private:
        RunHost& host_;
    };

    RunHost& host_;
    RunSink sink_;
};

#pragma once
// ZVDM_FwUpdModule: runs the firmware update of one connected reader.
//
// It owns the firmware data read from an update file, a copy of the reader's information
// record, the settings, the log switches and the progress channel. Its one entry is Run, in
// four run modes: an update from a file without (1) or with (2) a progress callback, a
// reserved mode (4, refused), and the wizard (8). Its state is its own: the wizard pages,
// zv-update and the helpers over a module read it through named operations (a snapshot of the
// upload's progress, the logs of a run, the reader information, the settings, the run's end)
// and set what a caller decides before or during a run the same way (its options, the
// progress callback, the Repeat box, the acknowledgement of a report). The controller update
// procedures never see the module, only what their session offers them (a copy of the run's
// fields they use: RunFields, update/procedures/session_terms.h); the session's parts reach the
// run through the interface they own, RunHost (update/procedures/session/run_host.h), which the
// module implements privately and hands over as AsRunHost(): an operation both a session and the
// module's callers use is one public operation of the module, under the one name.
//
// Where things live:
//   fwupd_module.cpp     construction, Run, UpdateFromFile, the worker thread, settings
//   fwupd_base.cpp       the file parser choice and the module's CRC-16
//   fwupd_file.cpp       ReadFirmwareFile (full read and image checksums)
//   fwupd_progress.cpp   ReportProgress, SetLastErrorText, ReportResult, ShowProgress
//   fwupd_logs.cpp       the update log, its header, and the library trace logs
//   fwupd_run_host.cpp   the operations of the run only its sessions use (RunHost)
//   file_check.cpp       the check of a file against the reader, through a session (the
//                        module's CheckFileAgainstReader hands it one, in fwupd_module.cpp)
//   update_driver.cpp    ExecuteUpdates (the update driver)
//   read_back.cpp        the reader's word on the run's controllers: the read-back between records
//                        and after the run's last step, which judges the run's record
//   record_set_check.cpp the whole file judged before the driver's first frame
//   update_dispatch.cpp  the driver's table: which conversion and procedure serve a record,
//                        and what each family's requests do to a flash
//   flash_record.cpp     the record of what the run does to each controller (Outcomes())
//   controller_outcome.cpp  the outcomes' names, versions and the lines every view renders
//   procedures/          the controller update procedures and their transfer engine
//   module_convert.cpp   the three image converters of the module
//
// Results: 0 success, negative error codes (update_errors.h, library/base/errors.h and the
// host libraries' ranges). The module's last error is the one of its ZVDM_XMLBase part
// (SetLastError stores a code and returns it).
//
// Threads: the caller's (UI) thread, at most one update worker (UpdateThreadProc) and the
// wizard's file-scan thread. The flags and counters they share are atomics, and their
// operations load and store them as such. While the worker hands a progress datum to the
// wizard page it waits for the page (ExpectAcknowledgement, WaitForAcknowledgement; the page
// calls AcknowledgeReport), so the page reads a consistent picture of the counters
// (Progress). Texts of the update never carry a key.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "files/file_signature.h"
#include "files/firmware_data.h"
#include "files/xml_file_framework.h"
#include "library/base/xml_document.h"
#include "library/reader/reader_info.h"
#include "platform/os/event.h"
#include "platform/os/time.h"
#include "update/controller_outcome.h"
#include "update/flash_record.h"
#include "update/fwupd_main_dialog.h"
#include "update/fwupd_settings.h"
#include "update/fwupd_types.h"
#include "update/preflight.h"
#include "update/procedures/session/run_host.h"
#include "update/run_end.h"
#include "update/stop_rule.h"
#include "update/update_errors.h"
#include "update/write_journal.h"

class ZVDM_RLXReaderModule;
class SharedFirmwareFile;
struct HeldFileBytes;
enum class Conversion : uint8_t;
struct DispatchRow;

// What the head of a file the site does not trust says of it (ZVDM_FwUpdModule::ReadUntrustedHead).
struct UntrustedFileHead {
    int read = 0;             // 0, or why the head does not read
    FileVerdict fit;          // whether this reader could take it at all, where asked
    unsigned readerType = 0;  // the reader type the file is for
};

// Name of the settings file the wizard looks for in its run directory.
constexpr const char* kSettingsFileName = "ZorvFirmwareUpdateTool.ini";
// Version of the tool written into the update-log header.
constexpr const char* kUpdateToolVersionText = "08.11.00";
// The same version as the program tells it everywhere else (its --version, the wizard's
// caption, the packages, the Ansible collection): the numbers without leading zeros, 8.11.0.
std::string UpdateToolVersion();

// A piece of a log file name from outside (reader name, port number, device id, host
// address) reduced to letters, digits, '.', '-' and '_'; every other byte becomes '_'.
std::string SafeLogNamePart(std::string_view text);

// The text of -421 (the firmware file could not be opened) for `path`, from the code's own
// text `codeText`, saying why: for a name that does not exist, `codeText` ("... Firmware file
// not found"); for one that is there, "... Firmware file cannot be read (<path> is a folder,
// not a regular file)" (a FIFO, a device, a socket), or with the system's reason, "...
// Firmware file cannot be read (<path>: Permission denied)" (a path through something that is
// no folder: "Not a directory").
std::string FirmwareFileNotReadText(const char* path, std::string codeText);

// ---- port handles ------------------------------------------------------------------------
inline bool IsSerialPortHandle(int handle) {
    return handle >= 1 && handle <= 0x0FFFFFFF;
}
inline bool IsUsbPortHandle(int handle) {
    return handle > 0 && (handle & 0x10000000) != 0;
}
inline bool IsTcpPortHandle(int handle) {
    return handle > 0 && (handle & 0x20000000) != 0;
}

// ---- the part that holds the loaded firmware file ----------------------------------------
class ZVDM_FwUpdBase : public ZVDM_XMLBase {
  public:
    explicit ZVDM_FwUpdBase(ZVDM_RLXReaderModule* readerModule);
    // Frees every update item and the parser; deletes a wizard frame still held.
    virtual ~ZVDM_FwUpdBase();

    // Chooses the parser class for the file by its header: format 1.3 (root "Ulvo") or 2.0
    // (root "Zorv"). A parser of the chosen class already held is kept, else it is replaced.
    // 0; -427 neither format (the parser is left as it was); -421 the file cannot be opened;
    // -213 a document type declaration; -215 an "&" that is no reference in the header's type
    // or version; -200 no XML document at all (no declaration where it must stand, or a zero
    // byte before it).
    int SelectFileParser(const char* path);

    // CRC-16 over the reflected polynomial 0x8408 from the caller's initial value, no final
    // XOR (with 0xFFFF: CRC-16/MCRF4XX). A length of 0 or less, or no bytes, returns initial.
    static int CalcCrc16(const unsigned char* bytes, int length, int initial);

    // Frees every record; map and sequence are empty afterwards.
    void ClearControllerMap() { firmwareUpdateData.ClearControllerMap(); }
    // Frees the record's buffers and partition maps and zeroes its fields.
    static void ClearUpdateItem(FirmwareControllerRecord& record) {
        FirmwareUpdateData::ClearUpdateItem(record);
    }

    // The loaded file's records by ControllerType, and the controller types in file order.
    ControllerRecordMap& controllerMap() { return firmwareUpdateData.controllerRecords; }
    UpdateSequence& updateSequence() { return firmwareUpdateData.updateSequence; }
    FirmwareFileCriteria& criteria() { return firmwareUpdateData.criteria; }

    // The loaded file's data as its parser left it (the plan, the history and the journal read it).
    const FirmwareUpdateData& FirmwareData() const { return firmwareUpdateData; }
    // Adds a record after those of its type, its type to the sequence (a file made in place).
    FirmwareControllerRecord& AddUpdateItem(std::unique_ptr<FirmwareControllerRecord> record) {
        return firmwareUpdateData.AddRecord(std::move(record));
    }
    // A file's data read or made elsewhere in place of the loaded file's.
    void ReplaceFirmwareData(FirmwareUpdateData data) { firmwareUpdateData = std::move(data); }
    // Takes the loaded file's records, sequence and criteria out; the module holds none after.
    FirmwareUpdateData ReleaseFirmwareData();
    // The parser of the current update file; null until the first file is chosen.
    ZVDM_XmlParser_Base* FileParser() const { return fileParser.get(); }
    // The parser of the format (2.0 when format20, else 1.3) holding `header`, as a read of such
    // a file leaves it; a parser of that format already held is kept.
    void UseFileFormat(bool format20, const FirmwareFileHeader& header);

    // The wizard frame the reports of run mode 8 go to: the one Run made for the wizard, or
    // one the caller made and keeps (UseWizardFrame); null: none.
    ZVDM_FwUpdMainDialogBase* WizardFrame() const { return mainDialog ? mainDialog.get() : lentFrame_; }
    // A frame the caller owns, for a wizard it runs itself; null lets go of it.
    void UseWizardFrame(ZVDM_FwUpdMainDialogBase* frame) { lentFrame_ = frame; }

    // The connected reader; not owned. The module's own code asks the reader through it, and
    // the procedures' session is their one road to it (update/procedures/session/reader_road.h): no
    // procedure reaches the reader object, so it is no public field. Defined out of line: the
    // build refuses a procedure or file check whose object calls it (cmake/ZvOneRoadCheck.cmake).
    ZVDM_RLXReaderModule* ReaderObject() const;

  protected:
    // While a read judged by the file's signature runs (ZVDM_FwUpdModule::ReadJudged): the
    // file's bytes the signature was checked over, which the parser choice and the parser read
    // in place of the file.
    const HeldFileBytes* heldFile_ = nullptr;

    // The firmware data of the loaded file (the parsers fill it in place).
    FirmwareUpdateData firmwareUpdateData;
    // Parser of the current update file; null until the first file is chosen.
    std::unique_ptr<ZVDM_XmlParser_Base> fileParser;
    // The wizard frame Run made for run mode 8, while it runs, else null.
    std::unique_ptr<ZVDM_FwUpdMainDialogBase> mainDialog;

  private:
    ZVDM_RLXReaderModule* readerModule_ = nullptr;
    ZVDM_FwUpdMainDialogBase* lentFrame_ = nullptr;  // the caller's (UseWizardFrame); not deleted
};

// ---- the module ------------------------------------------------------------------------------
class ZVDM_FwUpdModule : public ZVDM_FwUpdBase, private RunHost {
  public:
    // Capacities, terminating zero included. A text that does not fit is refused, never cut.
    static constexpr size_t kPathSize = 512;
    static constexpr size_t kLogDirectorySize = 256;
    static constexpr size_t kMaxFirmwarePathLength = 255;
    static constexpr size_t kRunDirectorySize = 1024;

    explicit ZVDM_FwUpdModule(ZVDM_RLXReaderModule* readerModule);
    // Cancels and waits for a worker still running; deletes a wizard frame still held.
    ~ZVDM_FwUpdModule() override;

    // ---- the run as its sessions see it (update/procedures/session/run_host.h) ---------------
    // The module itself, as whoever makes a session over it hands it over. The operations the
    // session shares with the module's callers are the module's own below (each marked
    // `override`); those only a session uses are private, in fwupd_run_host.cpp.
    RunHost& AsRunHost() { return *this; }

    // ---- image converters (replaced text -> binary image, in place) ------------------------
    // 0 or -403. The first record of controllerType (with byBank: the one whose bankNumber is
    // bankIndex) is converted.
    virtual int ConvertS2Records(ControllerType controllerType, bool byBank, uint32_t bankIndex);
    virtual int ConvertS3Records(ControllerType controllerType, bool byBank, uint32_t bankIndex);
    virtual int ConvertIntelHex(ControllerType controllerType);

    // ---- the update ---------------------------------------------------------------------------
    // The update driver: runs the procedures of the loaded file's controllers in file order.
    // 0, or the first failure (also the last error).
    virtual int ExecuteUpdates();
    // Whether the loaded file may be installed on the connected reader, judged from readerInfo
    // (fill it first), the file's criteria and records, and the reader object's type, name and
    // port. 0, or the code of the first failing check: -145, -406, -407, -408, -425, -426,
    // -118, or a reader error of the type-60 probe; its text goes to SetLastErrorText and the
    // update log. Talks to the reader only for information type 60 (a read and a write back of
    // RAM configuration block 48; with checkWithoutWrites the read alone). Changes for good: for
    // T 44/94 the criteria's reader-function bit 0x2000, for I 77 with LAN the RS232 bit of
    // readerInfo's port byte. Also the last error.
    virtual int CheckFileAgainstReader();
    // The loaded file against the reader as far as its information and the port tell, with
    // nothing sent to it (where a type-60 reader's kind is not known from a check before, the
    // file fits when it fits either kind). For the file list: whether a file the site does not
    // trust could be taken by this reader at all, so it is not sent to be signed in vain. The
    // verdict with what a refusal is about; nothing is logged, and the last error stays.
    FileVerdict FitWithoutAsking();
    // A file the site does not trust, read from its head by `readHead` only to tell why it could
    // not be taken (it does not read, or this reader could never take it: FitWithoutAsking when
    // `judgeFit`); the verdict on the file stays its signature's, and nothing read stays in the
    // module.
    UntrustedFileHead ReadUntrustedHead(const std::function<int()>& readHead, bool judgeFit);
    // Whether the loaded file may be installed at all: where the site trusts a key, only a file
    // signed by one of them (files/file_signature.h), as the read of the file found it. 0, or
    // -431 with the reason as SetLastErrorText (and in the update log when one is open). Talks
    // to nobody; one call wherever a file is judged before anything is sent.
    int CheckFileSignature();
    // The one verdict before a run (update/preflight.h): the signature (and, where a key is
    // trusted, no version older than the reader runs unless allowOlder), the file against the
    // reader, then (wholeFile) the records and the plan, in that order; the first refusal ends
    // it with its code and text (also the last error and its text). A verdict asked with
    // writes leaves what the reader's block 48 told (type 60) for the run on the same reader,
    // whose driver takes it instead of asking the reader again.
    PreflightVerdict Preflight(const PreflightAsk& ask);
    // The verdict the caller asked for the run that follows (Run in mode 1 or 2, on the same
    // reader and the shared file the verdict judged): the run takes it rather than asking the
    // signature, the file against the reader and (when the verdict judged them) the records
    // again. A refusal, a check's verdict without writes, or a verdict on another reader or file
    // is not taken: the run asks for its own. The next Run forgets it, taken or not.
    void GivePreflight(const PreflightVerdict& verdict);
    // How often this module judged a file's records as the driver hands them out (the
    // pre-flight's and the driver's judgement): one per run.
    int RecordSetJudgements() const { return recordSetJudgements_; }
    void NoteRecordSetJudged() { ++recordSetJudgements_; }
    // Whether the ACC firmware may go from the reader's version to the record's: both must lie
    // on the same side of major version 3 (a target of exactly 3.0.0 counts below). False when
    // the record's version is not three numbers.
    bool CheckVersionStep(const FirmwareControllerRecord& accRecord, const ReaderInfo& info);

    // The entry. mode: RunMode in the low byte, RunFlags above. Results: -121 no reader module,
    // no file path, or mode 2 without a callback; -107 file path empty or longer than 255
    // characters, or log directory longer than 255; -151 a run is under way; -118 mode 4, or
    // mode 8 without a wizard frame factory; -106 any other mode; else the result of the
    // file run (mode 8: 0 once the wizard has closed).
    int Run(void* userData, const char* filePath, const char* logFileName, const char* logDirectory, int mode,
            ProgressCallback callback);
    // The file run of modes 1 and 2: reader information, update-log header, file read, check
    // against the reader, then the driver (or the worker thread with RUN_FLAG_THREAD).
    int UpdateFromFile(const char* filePath);
    // Thread function of a background run. Normally started through StartUpdateThread, which
    // sets the running flags on the caller's thread first. Returns 0.
    static int UpdateThreadProc(ZVDM_FwUpdModule* module);
    // Starts UpdateThreadProc on a new thread held in threadHandle: clears cancelRequested and
    // failed, records the port in use (RecordConnectionSettings) and sets runActive and
    // threadActive before the thread exists, so a cancel given from then on is kept.
    // 0; -151 a worker is still running; -405 no thread could be started.
    int StartUpdateThread();
    // Waits up to timeoutMs (program time) for the worker to end and joins it. True when no
    // worker is left.
    bool WaitForUpdateThread(uint32_t timeoutMs);
    // Ends what belongs to one run: the update-log path and the reconnect-always flag are
    // cleared, so nothing later appends to that run's log or reconnects because of it. Run
    // calls it at the end of modes 1 and 2; the wizard calls it when it leaves the Process
    // Update page (after it has kept or deleted the logs).
    void FinishRun();
    // ---- stopping ------------------------------------------------------------------------------
    // Asks the update under way to stop (the window's close box, a caller of the module). Only
    // whoever asks writes the request; the worker keeps its own record of a cancel the user
    // declined, so a request made while the worker asks the user is never lost.
    void RequestCancel();
    // A cancel was asked for and the user has not declined it. The procedures look at it
    // through their session (update/procedures/transfer_session.h), which also holds it off
    // while a flash the reader needs whole is finished.
    bool CancelInEffect() const override;
    // The requests made so far, as the worker notes them before it asks the user.
    uint32_t CancelRequestMark() const override { return cancelRequests_.load(); }
    // The worker's side: the user was asked and does not want the update cancelled. The
    // requests made up to `mark` (taken before the question) no longer count; one made while
    // the question was open, or later, does.
    void DeclineCancel(uint32_t mark) override;
    // Whether a cancel takes effect now: it is in effect and nothing under way holds it off
    // (the stop rule: a controller whose flash was touched and is not whole again, a way back).
    // The procedures' session and, while a run waits for an answer, the port libraries look at
    // it (the driver gives it to them for the run).
    bool CancelTakesEffect() const override;
    // What a stop waits for now (the controller, its step, the packets and the wait under way),
    // for the views; none while nothing holds it. Safe from any thread.
    std::optional<HeldStop> HeldStopNow() const override;
    // Every field that belongs to one run back to its start; the driver calls it first, so
    // nothing of an earlier run (a note owed to the user, a bank, a counter) reaches this one.
    void ResetRunState();
    // What the run under way (or the last run) did to each controller of its file: a copy, safe
    // to take from any thread while the run goes.
    std::vector<ControllerOutcome> Outcomes() const;
    // A run of the loaded file begins: one entry per update of its sequence, as the plan finds
    // them against readerInfo (untouched, or up-to-date), nothing sent yet.
    void BeginOutcomes();
    // Before the driver hands entry `index` of the run to its procedure: the journal of installs
    // records that the controller is being written (once per entry and run), so that a write whose
    // end nobody sees is known as begun. 0; or UPD_ERR_HISTORY_NOT_WRITTEN where it could not and
    // only the history could judge that controller later (nothing may go to it: the text says
    // why, as lastErrorText and in the log). A journal that could not record a controller the
    // reader tells is a warning in the progress and the log, once a run.
    int JournalWriteBegins(size_t index);
    // The driver hands `record`, entry `index` of the run, to the procedure of `row`.
    void EnterOutcome(size_t index, const FirmwareControllerRecord& record, const DispatchRow* row);
    // The requests of a run, or of a file check outside one, begin: they may go out, whatever an
    // earlier one decided (StopSending), and the reader has announced no time-out yet (maxTimeout
    // back to its default until an activate answer tells one). The line's own state, the answers
    // owed on the port, is the protocol library's alone: it probes before the next request where
    // one is owed, whatever run or check sends it.
    void BeginRequests();
    // The run's own decision to send nothing more to the reader: one of its answers was lost and
    // the reader did not show in time that the line to it is in step again (the transfer session
    // decides it, in one place; BeginRequests alone takes it back). Until then every request of
    // the run is refused before it goes out, whatever the protocol library would let through
    // once the lost answer's time has run: a reader whose line lost step is not written to again
    // in the same run.
    bool SendingStopped() const override { return sendingStopped_.load() != 0; }
    void StopSending() override { sendingStopped_ = 1; }

    // Writes the port in use into `settings` (portType; serial: comPort and busAddress; TCP:
    // ipAddressText, ipAddress and ipPort), so the procedures can reconnect to it after a
    // reboot. 0, or -138 without an open port.
    int RecordConnectionSettings();

    // How long (program ms) the next request on the reader's port may first wait for an answer
    // that an earlier request still owes (a cancelled run's cut wait); 0 when none is owed.
    int64_t AnswerOwedMs();
    // Whether no answer is owed on the reader's port (the protocol library's "LineInStep").
    bool LineInStep() override;
    // Before the first request of a run (or of the wizard's read of the reader): where an
    // earlier request's answer is still owed on the port, the line is brought in step by the
    // rule of every request (a probe; the owed answer told apart), on every port; `tell` says in
    // the progress how long that may take. 0; -417 when a cancel cut the wait; -4021 when the
    // reader did not show in time that it answers again.
    int SettleConnection(bool tell);
    // What a run says while it waits for such an answer.
    static std::string OwedAnswerText(int64_t owedMs);

    // While one lives, a wait of the port libraries for the reader's answer on this thread ends
    // once a cancel of `module` takes effect (what is being finished first excepted), instead
    // of running out the reader's longest time-out. The libraries keep the check per thread: it
    // reaches the waits of that run alone, and only that thread removes it. A second one for
    // the same module on the same thread (the driver inside a file run) leaves the first as it is.
    class RunWaitCheck {
      public:
        explicit RunWaitCheck(ZVDM_FwUpdModule& module);
        ~RunWaitCheck();
        RunWaitCheck(const RunWaitCheck&) = delete;
        RunWaitCheck& operator=(const RunWaitCheck&) = delete;

      private:
        bool set_ = false;
    };
    // While one lives, the port libraries' waits on this thread end once a cancel of `module`
    // takes effect and, given a deadline, once it has passed: a connect or open that the reader
    // wait makes looks at the stop and ends by the wait's own bound, whatever the peer does (a
    // reader that hangs, its queue of connections full). The check before it is back after.
    class BoundedWaitCheck {
      public:
        BoundedWaitCheck(ZVDM_FwUpdModule& module, const zv::os::Deadline* deadline);
        ~BoundedWaitCheck();
        BoundedWaitCheck(const BoundedWaitCheck&) = delete;
        BoundedWaitCheck& operator=(const BoundedWaitCheck&) = delete;

      private:
        static int Ends(void* check);
        ZVDM_FwUpdModule& module_;
        const zv::os::Deadline* deadline_;
    };

    // ---- settings -------------------------------------------------------------------------------
    void SetSettings(const FwUpdSettings& record) { settings = record; }
    void GetSettings(FwUpdSettings& record) const { record = settings; }
    const FwUpdSettings& Settings() const override { return settings; }
    // Whether the protocol library's and the serial library's logs are on now (the wizard
    // switches them on and off between runs).
    void SetProtocolLogActive(bool active) { settings.protocolLogActive = active ? 1 : 0; }
    void SetPortLogActive(bool active) { settings.portLogActive = active ? 1 : 0; }

    // ---- the reader ----------------------------------------------------------------------------
    // The connected reader (ZVDM_FwUpdBase::ReaderObject). Final, so that a call on the module is
    // a call of the base's function defined out of line, which the build's check of the
    // procedures' objects looks for.
    ZVDM_RLXReaderModule* ReaderObject() const final { return ZVDM_FwUpdBase::ReaderObject(); }
    // The reader's information the run works from: taken at the start of a file run; the
    // wizard and a caller that read the reader themselves hand it over.
    const ReaderInfo& ReaderInformation() const { return readerInfo; }
    void TakeReaderInfo(const ReaderInfo& info) { readerInfo = info; }

    // ---- how a run reports -----------------------------------------------------------------------
    // Run sets both; a caller that drives the run's parts itself (the driver or a procedure
    // called by itself, a wizard frame of its own) sets them here. mode: RunMode in the low
    // byte, RunFlags above; 0: idle.
    void SetRunMode(int mode) {
        runFlags = mode & 0xFF00;
        runMode = mode & 0xFF;
    }
    int RunModeNow() const { return runMode.load(); }
    // Mode 2's callback and its first argument.
    void SetProgressCallback(ProgressCallback callback, void* data) {
        progressCallback = callback;
        userData = data;
    }

    // ---- the run's options, set before it -------------------------------------------------------
    // Where the run's installs are recorded (update/write_journal.h): the caller's (zv-update's
    // reader run, the wizard's worker); none: nothing is recorded.
    void SetJournal(std::shared_ptr<WriteJournal> to) { journal = std::move(to); }
    const std::shared_ptr<WriteJournal>& Journal() const { return journal; }
    // The file check sends nothing that changes the reader (a check that only looks).
    void SetCheckWithoutWrites(bool on) { checkWithoutWrites = on; }
    bool ChecksWithoutWrites() const { return checkWithoutWrites; }
    // Where a key is trusted, a file older than the reader runs is taken all the same.
    void SetAllowOlder(bool on) { allowOlder = on; }
    bool AllowsOlder() const { return allowOlder; }
    // The wizard's Repeat box: the reader is waited for after every reset of the run.
    void SetReconnectAlways(bool on) { reconnectAlways = on ? 1 : 0; }
    bool ReconnectsAlways() const { return reconnectAlways.load() != 0; }
    // RUN_FLAG_NO_LOG was given once: no log is written for the rest of the module's life.
    bool LoggingOff() const { return noLogging.load() != 0; }
    // The images of the loaded file are converted already (a repetition): no conversion.
    void SetImagesPrepared(bool prepared) { imagesPrepared = prepared ? 1 : 0; }
    // The procedure waits for the reader after its reset (the driver sets it for a further item).
    void SetReconnectAfterReset(bool on) { reconnectAfterReset = on ? 1 : 0; }
    bool ReconnectsAfterReset() const { return reconnectAfterReset.load() != 0; }
    // The item being written: its bank number where it has one, and the ModuleBankCode of a
    // multi-bank item.
    void SetCurrentBank(bool defined, int bank) {
        bankDefined = defined ? 1 : 0;
        currentBank = bank;
    }
    void SetBankCode(int code) { bankCode = code; }
    // The firmware file of the run (the wizard's Summary chooses it).
    void SetFirmwareFilePath(std::string path) { firmwareFilePath = std::move(path); }
    const std::string& FirmwareFilePath() const { return firmwareFilePath; }
    // The wizard's views of a wait the run is under (update/stop_rule.h); called on the run's
    // thread.
    void SetWaitListener(std::function<void(const WaitNotice* notice)> listener) {
        stopRule.waitListener = std::move(listener);
    }

    // ---- the run under way, as the views see it ------------------------------------------------
    // The last run ended with an error (or the run under way has met one); the session notes it.
    bool Failed() const override { return failed.load() != 0; }
    void NoteFailed() override { failed = 1; }
    // The reader fell back to its factory defaults during the run (a note owed to the user), or a
    // later step showed it did not after all.
    bool FactoryDefaultsNoted() const { return factoryDefaultsNote.load() != 0; }
    void NoteFactoryDefaults(bool note) override { factoryDefaultsNote = note ? 1 : 0; }
    // An update worker is running (UpdateThreadProc), and one not yet joined is left.
    bool WorkerRunning() const { return threadActive.load() != 0; }
    bool WorkerHeld() const { return threadHandle.joinable(); }
    // A run is under way: a file run, or the wizard for as long as it is open.
    bool RunUnderWay() const { return runActive.load() != 0; }
    // Whether a cancel was asked for, whatever the user answered when asked about it.
    bool CancelRequested() const { return cancelRequested.load() != 0; }
    // A run begins without the requests of an earlier one.
    void ClearCancel() {
        cancelRequested = 0;
        declinedRequest_ = 0;
    }
    // The stop rule holds a way back now (what may still go out after a cancel).
    bool InWayBack() const override { return stopRule.InWayBack(); }
    // Whether the run has touched any controller's flash.
    bool AnyFlashTouched() const { return flashRecord.AnyTouched(); }
    // The procedure of the current entry has ended (as the driver tells the record).
    void LeaveOutcome() { flashRecord.Leave(); }
    // Where the upload stands, for the wizard's page: each counter read as it is now (atomics
    // all, so a view may ask while the worker writes them).
    struct RunProgress {
        int packetLength = 0;   // packet length of the running upload
        int currentPacket = 0;  // number of the packet just sent
        int totalPackets = 0;   // packets of the running upload
        int updateCounter = 0;  // items started in this run, from 1
        int repeatCounter = 0;  // repetitions done by the wizard's Repeat
        int currentBank = 0;    // bank number of the current item
    };
    RunProgress Progress() const;
    // The upload's packets, as the upload tells them: the one just sent and how many there are.
    void SetPacketProgress(int current, int total) {
        totalPackets = total;
        currentPacket = current;
    }
    // The upload starts again from its first packet (and the page's bar from none).
    void ResetCurrentPacket() override { currentPacket = 0; }
    // The items of the run started so far (the Summary: 1 once the plan has one), and the
    // repetitions the wizard's Repeat has done.
    void SetUpdateCounter(int count) { updateCounter = count; }
    void SetRepeatCounter(int count) { repeatCounter = count; }
    // When the run under way (or the last run) began, for the history of installs.
    std::chrono::system_clock::time_point RunStartedAt() const { return runStartedAt; }
    // How the run under way (or the last run) came to its end (update/run_end.h).
    const RunEnd& RunEnding() const { return runEnd; }
    // The wizard's side of a report in run mode 8: the worker waits for the page to have read
    // the counters. Expect one before the report goes out, wait for it after; the page
    // acknowledges each report it has shown.
    void ExpectAcknowledgement() { acknowledgeEvent.Reset(); }
    void WaitForAcknowledgement(uint32_t timeoutMs) {
        acknowledgeEvent.Wait(timeoutMs);
        acknowledgeEvent.Reset();
    }
    void AcknowledgeReport() { acknowledgeEvent.Set(); }
    bool ReportAcknowledged() const { return acknowledgeEvent.IsSet(); }
    // Text of the last failure ("" when none).
    const std::string& LastErrorText() const { return lastErrorText; }
    // The next failure's text is the run's own again.
    void ClearLastErrorText() {
        lastErrorText.clear();
        errorTextSet_ = false;
    }

    // ---- the logs of a run ------------------------------------------------------------------------
    struct RunLogs {
        std::string updateLog;         // the open or last update log; empty: none
        std::string keptUpdateLog;     // the update log the last run kept; empty: none
        std::string updateLogProblem;  // why the last update log was not created
        std::string traceLogProblem;   // why traces of the last run were not kept, or were
                                       // written under another name
        std::string protocolLog;       // the protocol log, under its kept name once kept
        std::string portLog;           // the serial-port log, likewise
        std::string nameSuffix;        // "_<reader>_D<MMDDYY>_T<HHMMSS>_<port>.txt"
        std::string directory;         // empty: the current directory
    };
    RunLogs Logs() const;
    // The port log is no longer the run's (deleted, or its port is gone).
    void ForgetPortLog() { portLogPath.clear(); }
    // The run's logs are kept or deleted: the next run names its own.
    void ClearLogNameSuffix() { logNameSuffix.clear(); }
    // The folder of the run's logs ("": the current directory), as Run takes it. 0, or -107
    // when it does not fit (the folder stays as it was).
    int SetLogDirectory(const std::string& folder);
    // The name the kept logs are named with, for a caller that names them itself.
    void SetLogNameSuffix(std::string suffix) { logNameSuffix = std::move(suffix); }

    // ---- firmware file --------------------------------------------------------------------------
    // Chooses the parser, reads the whole file with its images (with the firmware-file key)
    // and proves every image and partition by its CRC-16. 0; -431 a file the site does not
    // trust, before anything of it is parsed (CheckFileSignature's text and log line; also
    // from a shared file refused so); -427; -421; a code of the parser's read; -106 the key
    // setting is malformed; -400 an image or partition checksum differs. Also the last error.
    int ReadFirmwareFile(const char* path);
    // One read of the file at `path` by `read`, which chooses the parser for it
    // (SelectFileParser) and reads it through that parser: when a key is trusted, the file's
    // bytes are read whole first and judged by the signature beside it, into signatureVerdict
    // (files/judged_file.h). A file the site does not trust ends it with -431 before anything
    // of it is parsed (read is not called; no records, criteria or header of it are left);
    // one it trusts is read from the bytes judged, never from the file again. The file list,
    // the Summary and ReadFirmwareFile read this way. read's result, or -431.
    int ReadJudged(const char* path, const std::function<int()>& read);
    // The keys the files must be signed by; until set, those of the folder of trusted keys
    // (files/file_signature.h), read at the first read that needs them.
    void SetTrustedKeys(std::shared_ptr<const TrustedKeys> keys);
    std::shared_ptr<const TrustedKeys> TrustedKeySet();
    // The verdict on the last file read (or taken from the shared file).
    const FileSignatureVerdict& SignatureVerdict() const { return signatureVerdict; }
    // A verdict reached elsewhere on the loaded file (a file read once for many readers).
    void TakeSignatureVerdict(const FileSignatureVerdict& verdict) { signatureVerdict = verdict; }
    // From now on a read of file->Path() takes the records of that file, read once for many
    // readers, instead of reading it again: copies whose images are shared, read-only (their
    // conversions too). Null goes back to reading. zv-update gives every reader's module the
    // one file it read.
    void UseSharedFile(std::shared_ptr<const SharedFirmwareFile> file);

    // ---- progress and results -------------------------------------------------------------------
    // The run's last error, the one of its ZVDM_XMLBase part: a code stored is returned.
    int SetLastError(int code) override { return ZVDM_XMLBase::SetLastError(code); }
    int GetLastError() const override { return ZVDM_XMLBase::GetLastError(); }
    // One report, by run mode. text may be null; with lineEnd a "\n" is appended to *text in
    // place before it goes out. Mode 2: to the callback; mode 8: to the wizard page (not after
    // a cancel); mode 1: nowhere.
    void ReportProgress(std::string* text, bool lineEnd, int kind) override;
    void ReportProgress(std::string& text, bool lineEnd, int kind) { ReportProgress(&text, lineEnd, kind); }
    // Keeps the text as lastErrorText; in mode 2 appends "\n" to text in place and sends it to
    // the callback as CALLBACK_TEXT with code.
    void SetLastErrorText(std::string& text, int code);
    // End of a worker run: the error text to the log and to the caller, the running flags
    // cleared, then (mode 8) the end posted to the wizard. After a cancel the error text goes
    // to the log only, and nothing is posted.
    void ReportResult(int result);
    // Text of any code into buffer[size]: 0 "OK"; -449..-400 the update texts; others the
    // reader module's texts. The text's result (-116 for a code without a text); -121 no
    // buffer (or no reader module for a library code); -105 the text does not fit.
    int GetErrorText(char* buffer, size_t size, int code);
    // The same text as a string ("" when there is none).
    std::string GetErrorText(int code) override;

    // ---- logs -----------------------------------------------------------------------------------
    // Builds logNameSuffix and, unless noLogging, creates the update log with its header and
    // keeps it open for the run's lines. 0; -129 the log cannot be created (its path does not
    // fit, no free numbered name is left, or no file can be made in its folder), with the
    // reason in updateLogProblem.
    int WriteUpdateLogHeader();
    // Appends one text to the update log, in one write, so that a line once reported is in
    // the file whatever happens next; also after a cancel, so that the log of a cancelled run
    // says how far it got. Nothing with noLogging, or without an open log. With lineEnd
    // "\r\n" is appended to text in place first.
    void WriteLogLine(std::string& text, bool lineEnd) override;
    // Creates the update log at `path` by the rule for the files the program writes, as a new
    // file: when anything has the name (an earlier run's log, another user's file, a symbolic
    // link, a second name, a FIFO, a folder), it is left as it is and the next free name with
    // a number before the extension ("..._2.txt") is taken, as the traces do, so no run
    // writes into, empties or deletes what it did not make; the log then says where it went.
    // Keeps it open as the run's log, its name in updateLogPath; the header is
    // WriteUpdateLogHeader's. 0, or -129 with the reason in updateLogProblem.
    int OpenUpdateLog(const std::string& path);
    // Closes the update log (before it is kept, renamed or deleted); its path stays.
    void CloseUpdateLog();
    // Closes the update log and deletes it when its name still holds the very file this run
    // created (told by device and inode, as the traces are): a log moved away meanwhile, and
    // whatever then stands under its name, are left alone. updateLogPath is cleared.
    void DeleteUpdateLog();
    // Names the protocol log (ClaimProtocolLog) and switches it on in the protocol library. 0,
    // the library's error, or -129 when no trace file could be created; the log is not marked
    // active then.
    int EnableProtocolLog();
    // The file the protocol library is to write this run's trace into, created new under
    // ProtocolLogName() so that no run appends to a trace it did not start: when that name is
    // taken (by another run's trace, going on or left over, or by anything else), what stands
    // there is left as it is and the next free numbered name ("zvrlx_log_2.txt", ...) is
    // taken, and the next update log says so. The module's own trace, still there from an
    // earlier call, is used on. Sets protocolLogPath; "" when no file could be created (the
    // reason goes to the next update log as well).
    std::string ClaimProtocolLog();
    // Serial port only: names the port log (ClaimPortLog) in the serial library's "LogFilename"
    // and switches the log on at portLogLevel. 0, the library's error, or -129 when no trace
    // file could be created; the log is not marked active then.
    int EnablePortLog();
    // The file the serial library is to write this run's port log into, claimed as
    // ClaimProtocolLog claims the protocol log's: created new under PortLogName(), or under
    // the next free numbered name ("..._COM7_2.txt", ...) when that name is taken, which is
    // left as it is and named in the next update log. "" when no file could be created.
    std::string ClaimPortLog();
    // Switch the library's log off, then rename the log to its kept name, or to the next free
    // numbered one when that is taken (protocolLogPath / portLogPath become that name, so
    // "Show Logfile" finds it). Only a file of the user's own with no other name is renamed:
    // a name the library could not write to is left alone, the path is cleared, and the
    // reason goes to traceLogProblem and the open update log. 0, or -107 when the kept name
    // does not fit. The caller clears the active flag. A trace is kept only when it is the
    // very file ClaimProtocolLog / ClaimPortLog created.
    int KeepProtocolLog();
    int KeepPortLog();
    // Switch the library's log off, then delete the file, when it is the very file
    // ClaimProtocolLog / ClaimPortLog created (anything else under the name is left alone).
    // Failures are ignored.
    int DeleteProtocolLog();
    int DeletePortLog();

    // Names the wizard and the procedures share.
    // The protocol log's name while it is written: [logDirectory/]zvrlx_log.txt, unless that
    // is taken when the trace starts (ClaimProtocolLog).
    std::string ProtocolLogName() const;
    // The serial-port log's name while it is written, in the current folder
    // ("ZVCOM_LogFile_V<version>_COM<port>.txt"), unless that is taken when the trace starts
    // (ClaimPortLog).
    std::string PortLogName();

    static constexpr int kDefaultMaxTimeoutMs = 3000;

  protected:
    // Local date and time for the log header and names (tests replace it).
    virtual std::tm LocalDateTime();

  private:
    // ---- the run as only its sessions see it (RunHost, fwupd_run_host.cpp) -----------------------
    RunFields RunState() const override;
    const ControllerRecordMap& FileRecords() const override;
    void SetMaxTimeout(int ms) override;
    void SetPacketTotal(int total) override;
    void SetPacketLength(int length) override;
    void CountPacket() override;
    void CorrectReaderRevision(uint8_t revision) override;
    void CorrectPortTypes(uint8_t ports) override;
    bool RecordHoldsStop() const override;
    void LiftHold() override;
    void EnterWayBack() override;
    void LeaveWayBack() override;
    void BeginGivingBack(std::string from) override;
    void EndGivingBack() override;
    void WaitBegins(const std::string& what, int64_t boundMs) override;
    void WaitEnds() override;
    // With cancelRequested as the search's stop flag.
    int DetectBaudRate(int timeoutMs, int searchMode) override;
    // With a BoundedWaitCheck over this module for the time of `open`.
    bool OpenWithinBound(const zv::os::Deadline* deadline, const std::function<bool()>& open) override;
    void RecordSent(FlashRoad road, uint8_t target, uint8_t code, bool last) override;
    void RecordAnswered(FlashRoad road, uint8_t target, uint8_t code, bool last, FlashAnswer answer) override;
    void RecordWithdrawn() override;
    void RecordTerminalSent(std::span<const uint8_t> bytes) override;
    void RecordTerminalReceived(std::span<const uint8_t> bytes) override;
    void RecordReaderAnswered() override;
    void RecordReaderNotBack() override;
    void RecordNotWritten(const std::string& why) override;
    bool CurrentUpdated() const override;
    bool CurrentTouched() const override;

    // ---- the run's own state: the operations above and the session's interface (RunHost) read
    // and set it ---------------------------------------------------------------------------------
    FwUpdSettings settings;
    ReaderInfo readerInfo;                    // taken at the start of a file run; the wizard hands it over
    std::atomic<int> runMode{0};              // RunMode of the run under way, 0 when idle
    std::atomic<uint8_t> cancelRequested{0};  // set from outside, polled by the procedures
    std::atomic<uint8_t> failed{0};           // the last run ended with an error
    std::atomic<uint8_t> reconnectAfterReset{0};  // the procedure waits for the reader after its reset
    std::atomic<uint8_t> factoryDefaultsNote{0};  // the reader fell back to factory defaults
    // When a stop takes effect (update/stop_rule.h), and the wait under way.
    StopRule stopRule;
    // What the run does to each controller of its file, as frames go out and answers come; the
    // transfer session feeds it, every view renders it (Outcomes()).
    FlashRecord flashRecord;
    std::atomic<uint8_t> bankDefined{0};    // the current item's hasBankNumber
    int maxTimeout = kDefaultMaxTimeoutMs;  // ms; the reader's maximum timeout
    std::atomic<int> currentBank{0};        // bank number of the current item
    int bankCode = 0;                       // ModuleBankCode of the current multi-bank item
    std::atomic<int> packetLength{0};       // packet length of the running upload
    std::atomic<int> currentPacket{0};      // number of the packet just sent
    std::atomic<int> totalPackets{0};       // packets of the running upload

    // ---- the run's state (the operations above read and set it) ---------------------------------
    std::atomic<int> runFlags{0};                 // RunFlags of the run (mode AND 0xFF00)
    ProgressCallback progressCallback = nullptr;  // mode 2 only
    void* userData = nullptr;                     // first argument of the callback
    std::atomic<uint8_t> runActive{0};            // a run is under way (see the note below)
    std::atomic<uint8_t> threadActive{0};         // UpdateThreadProc is running
    std::atomic<uint8_t> severalItems{0};         // the map holds more than one item
    std::atomic<uint8_t> imagesPrepared{0};       // images already converted: no conversion
    std::atomic<uint8_t> reconnectAlways{0};      // the wizard's Repeat box
    std::atomic<uint8_t> noLogging{0};            // RUN_FLAG_NO_LOG was given once
    std::shared_ptr<WriteJournal> journal;        // SetJournal
    bool checkWithoutWrites = false;              // SetCheckWithoutWrites
    // Where a key is trusted, a file with an older version of a controller than the reader runs
    // is refused (Preflight) unless this is set: a signature proves who made a file, not that
    // this reader is to go back to it.
    bool allowOlder = false;
    std::string firmwareFilePath;       // file of the run (at most 255 characters)
    std::atomic<int> updateCounter{0};  // items started in this run, from 1
    std::atomic<int> repeatCounter{0};  // repetitions done by the wizard's Repeat
    // When the run under way (or the last run) began, for the history of installs; set with
    // the run's state (ResetRunState), read once the run has ended.
    std::chrono::system_clock::time_point runStartedAt{};
    std::thread threadHandle;                   // the worker (StartUpdateThread)
    zv::os::ManualResetEvent acknowledgeEvent;  // set by the page after each report
    std::string lastErrorText;                  // text of the last failure
    std::string updateLogPath;                  // empty: no update log
    std::string keptUpdateLogPath;              // the update log the last run kept; empty: none
    std::string updateLogProblem;               // why the last update log was not created
    std::string traceLogProblem;                // why traces of the last run were not kept, or
                                                // were written under another name
    std::string protocolLogPath;
    std::string portLogPath;    // kept name of the serial-port log
    std::string logNameSuffix;  // "_<reader>_D<MMDDYY>_T<HHMMSS>_<port>.txt"
    std::string logDirectory;   // empty: the current directory
    // Note for the wizard: Run mode 8 sets runActive for the whole wizard; whether an update
    // worker runs is threadActive.
    // How the run under way (or the last run) came to its end, as the driver recorded it (None
    // until it has, and for a run that ended before its records began): the update log's last
    // lines and the wizard's end of a run both tell it (update/run_end.h).
    RunEnd runEnd;
    // The verdict on the last file read (or taken from the shared file).
    FileSignatureVerdict signatureVerdict;
    std::shared_ptr<const SharedFirmwareFile> sharedFile;  // UseSharedFile

    // What a type-60 reader's configuration block 48 told a check made before a run (read and
    // written back: true for a serial reader), and the reader that told it. The run's own check
    // takes it rather than reading and writing the block again; every run ends forgetting it.
    struct KeptPortProbe {
        ReaderInfo reader;
        bool serial = false;
    };
    std::optional<KeptPortProbe> keptPortProbe_;
    // A verdict given for the next run (GivePreflight), with the reader and the file it judged.
    struct GivenPreflight {
        PreflightVerdict verdict;
        ReaderInfo judged;  // the reader's information after the check (its port kinds corrected)
        const SharedFirmwareFile* file = nullptr;
    };
    std::optional<GivenPreflight> givenPreflight_;
    // The one given to the run under way, until its UpdateFromFile takes or refuses it.
    std::optional<GivenPreflight> runPreflight_;
    // The run under way was given a verdict that judged its records (the driver judges none).
    bool recordSetJudgedForRun_ = false;
    int recordSetJudgements_ = 0;
    // The file check with the ask of the pre-flight (CheckFileAgainstReader: the module's own).
    // misfit (may be null): what a refusal is about.
    int CheckFileAgainstReaderAs(bool withoutWrites, bool portWaived, FileMisfit* misfit);
    // The driver's conversion of a record of the shared file: the record the module's own
    // converter would take gets the shared file's converted image. 0 or -403.
    int ConvertSharedImage(ControllerType type, Conversion conversion,
                           const FirmwareControllerRecord& current);
    int LoadSharedFile();
    std::vector<size_t> sharedConverted_;  // records of the shared file converted in this module
    // ---- the reader's word on the run's controllers (read_back.cpp) -----------------------------
    // After the run's last step: the reader's information read back where the reader answers in
    // its firmware, and every entry of the record judged by it (FlashRecord::Judge). Every family
    // and every caller of the driver takes the verdict from here.
    void JudgeByReadBack();
    // Between two records, once the controller of `entry` was restarted (or awaits the reader's
    // word): what the reader tells now, kept in the record for that entry. False when the run ends
    // here (the controller not shown whole); `followed`: a record of the run comes after it.
    bool ToldAfterRestart(size_t entry, bool followed);
    // The reader's information read once more (answered whole), from a reader of the run's type;
    // nullptr where it was not, `why` then says so ("not read: ...").
    const ReaderInfo* ReadBackInfo(std::string& why);
    // The version of every update of the file, as the plan reads it from `info`.
    std::vector<std::string> VersionsOf(const ReaderInfo& info);
    std::shared_ptr<const TrustedKeys> trustedKeys_;
    std::mutex trustedKeysMutex_;  // the wizard's scan thread and its UI thread both read files
    int RunFileMode(int mode, const char* filePath, ProgressCallback callback, void* data);
    int RunWizard(void* data, const char* logDirectoryArgument, int mode);
    // Starts the worker without touching cancelRequested (the run's start cleared it).
    int LaunchWorker();
    // A trace file a run created itself for a library to write into, told apart from any
    // other file under its name by its device and inode.
    struct OwnTrace {
        bool owned = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        std::string note;  // what the next update log says of its name
    };
    // A file created new for this run under a name or its first free numbered name.
    struct CreatedFile {
        int fd = -1;        // open for writing; -1 when none was created
        int error = 0;      // why not: ENAMETOOLONG (a name did not fit), EEXIST (every
                            // numbered name taken), or the refusal of `path`
        std::string path;   // the name created, or the one refused
        std::string taken;  // what stood under the name itself, when another one was taken
    };
    // Creates a file of the user's own (OpenOwnFileForWriting) under `name`, or under the
    // first numbered name that is free when anything stands there, and notes its device and
    // inode in `file`.
    static CreatedFile CreateOwnFile(const std::string& name, OwnTrace& file);
    // Creates the trace `what` ("protocol log", "port log") new under `name` or its first free
    // numbered name, as `trace`, its path in `path`; the path, or "" (the reason in its note).
    std::string ClaimTraceLog(const char* what, const std::string& name, OwnTrace& trace, std::string& path);
    // Whether `path` still holds the file `trace` created: 0, ENOENT when nothing is there (or
    // nothing was created), ESTALE when another file is.
    static int CheckOwnTrace(const OwnTrace& trace, const std::string& path);
    // Renames the file `trace` created at `path` (its library switched off) to `kept` or its
    // next free numbered name, and lets go of it; the name it got, or "" when it was not kept
    // (why: traceLogProblem and the update log).
    std::string KeepOwnTrace(const char* what, OwnTrace& trace, std::string& path, const std::string& kept);
    // Deletes the file `trace` created at `path`, nothing else, and lets go of it.
    static void DeleteOwnTrace(OwnTrace& trace, std::string& path);
    // Renames the trace at `current` (the "protocol log" or "port log", as `what` says) to
    // `kept` or its next free numbered name; the name it got, or "" when it was not kept.
    std::string KeepTraceLog(const char* what, const std::string& current, const std::string& kept);
    // Keeps or deletes the logs at the end of a mode-2 run (and the update log of a successful
    // file run) as the result says.
    void FinishFileRunLogs(int result);
    // Stores text as the run's error text unless the run set one already.
    void EnsureErrorText(int code);
    // Sets the protocol library's "LogFile" / the serial library's "LogFile" to "0".
    void SwitchProtocolLogOff();
    void SwitchPortLogOff();
    // A port setting as text: "" when it cannot be read.
    std::string ReadPortText(const char* name);
    // A parameter of the protocol library's reader instance as text: "" when it cannot be read.
    std::string ReaderPara(const char* name);
    // The serial library's version text.
    std::string SerialLibraryVersion();

    // Cancel requests counted, and the count plus one at the last one the user declined (0:
    // none declined). Counting lets a request that comes after a decline count again.
    std::atomic<uint32_t> cancelRequests_{0};
    std::atomic<uint32_t> declinedRequest_{0};
    std::atomic<uint8_t> sendingStopped_{0};  // SendingStopped()
    std::string logFileName_;                 // the log file name given to Run
    int updateLogFd_ = -1;  // the open update log (written by one thread at a time: the run's)
    // The trace files ClaimProtocolLog (under protocolLogPath) and ClaimPortLog (under
    // portLogFile_, while the serial library writes it) created.
    OwnTrace protocolTrace_;
    OwnTrace portTrace_;
    OwnTrace updateLog_;  // the update log OpenUpdateLog created (under updateLogPath)
    std::string portLogFile_;
    bool errorTextSet_ = false;  // SetLastErrorText was called during this run
    // Set when the worker of the last launch has returned (one event per launch, so a worker
    // that finishes late never signals for its successor).
    std::shared_ptr<zv::os::ManualResetEvent> threadDone_;
};

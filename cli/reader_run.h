#pragma once
// One reader's run of zv-update, on a thread of its own: its own reader object, port and
// update module, so that runs side by side share nothing but the process.
//
//   1. connect: the TCP connection, the serial device (its baud rate searched as the wizard
//      searches it) or the USB device;
//   2. identify: the reader information, with a login where the reader asks for its key;
//   3. --info: the reader information report, and done;
//   4. the file against the reader: the file for its type and port among those given
//      (ChooseFile; none is `refused`), then the checks of the update module (the file's
//      signature where a key is trusted, what the file needs of the reader, the whole record
//      set) and the plan of updates, from which version to which.
//      Nothing that changes the reader is sent up to here. A file that does not fit is
//      `refused`; a reader that runs every version of the file is `up-to-date` (unless
//      --force), a controller whose version it does not tell judged by this host's history of
//      installs (JudgeByHistory; not with --force, nor for a reader whose device id another
//      reader of the call tells too); --check ends here (`ready`);
//   5. the update: the module's run mode 2 with a progress callback, its update log named for
//      the reader, its journal of installs (each controller's row begun before anything goes to
//      it); the module's record of each controller's outcome is the result's, and completes the
//      rows of the history of installs.
// A reader that could not be connected, or that did not answer the first query, is
// `unreachable`: it never answered, and nothing that changes it went out. Every wait from the
// first connect on looks at the stop (a connect, a host name's resolution, the baud-rate search,
// a query): one the stop cut short ends the run at once, `cancelled`. With a wait for the
// readers (--wait-for-readers: a reader an earlier run left restarting), steps 1 and 2 are
// tried again once a second until the reader answers or the wait's bound has passed; one that
// never answered in it is `unreachable`, its text naming the bound.
// A cancel (RequestCancel, from the thread that takes the interrupts) stops the run at its
// next safe point, as the wizard's close does; a step before the update that has not started
// is not started.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_ids.h"
#include "cli/file_choice.h"
#include "cli/output.h"
#include "cli/reader_address.h"
#include "cli/reader_key.h"
#include "cli/results.h"
#include "update/install_history.h"
#include "update/stop_rule.h"

struct TrustedKeys;
class ZVDM_FwUpdModule;
class ZVDM_RLXReaderModule;

namespace zv::cli {

struct RunOptions {
    enum class Action { Update, Check, Info };
    Action action = Action::Update;
    // The files to install (Update, Check), each read once for every reader of the run; each
    // reader takes the one that fits it (ChooseFile).
    std::vector<FirmwareChoice> files;
    bool force = false;  // update a reader that is up to date
    // The history of installs, which records every run's installs and judges the controllers whose
    // version a reader does not tell (where every writer on the host uses it).
    HistoryPlace history;
    // The device ids the readers of the call tell (none: a run judges alone).
    DeviceIdsOfRun* deviceIds = nullptr;
    bool keepLogs = false;     // keep the update log (and traces) of successful runs too
    bool trace = false;        // write the protocol and serial-port traces
    std::string logDirectory;  // the update logs and protocol traces go here
    // How long to wait for a reader to answer before its run, in program milliseconds (0: no
    // wait, a reader that does not answer at once is unreachable).
    int64_t waitForReaderMs = 0;
    // Where keys are trusted, take a file with an older version than the reader runs.
    bool allowOlder = false;
    ReaderKey key;
    // The keys a file must be signed by (--trusted-key and the folder of trusted keys).
    std::shared_ptr<const TrustedKeys> trustedKeys;
};

// The name of a signal that stops runs: "SIGINT", "SIGTERM", "SIGHUP"; "" for another number.
std::string SignalName(int signal);

class ReaderRun {
  public:
    ReaderRun(size_t job, const ReaderAddress& address, const RunOptions& options, Output& output);
    ReaderRun(const ReaderRun&) = delete;
    ReaderRun& operator=(const ReaderRun&) = delete;

    // Runs the reader's steps on the calling thread; the result. A result `deferred` is no result:
    // the run sent nothing and is to be run again once every reader of the call has started
    // (DeviceIdsOfRun); the second run is never deferred.
    ReaderResult Execute();

    // From another thread: asks the run to stop at its next safe point (again and again is
    // fine: a request made while the module starts its run is not lost). `signal`: the signal
    // that stops it (its result says so), 0 for none.
    void Cancel(int signal = 0);
    // Whether the run is under way (between Execute's start and end).
    bool Running() const { return running_.load(); }
    // Whether the run has ended (Execute returned).
    bool Ended() const { return ended_.load(); }
    // What the run finishes before it stops, while a stop waits for it (the module's stop rule).
    std::optional<HeldStop> Held();
    // What the run has done to each controller: while the update goes, its module's record so
    // far; once the run has ended, its result's. Empty before the update starts, when nothing
    // that changes the reader has gone out.
    std::vector<ControllerOutcome> Outcomes();
    size_t Job() const { return job_; }
    const ReaderAddress& Address() const { return address_; }

  private:
    static int Progress(void* user, int code, int type, int n, int total, const char* text);
    void Say(const std::string& line);
    bool Stopped() const { return cancelled_.load(); }
    // What stopped the run, for its result's text: "Stopped by SIGTERM", or `user` (the
    // module's text, or one of zv-update's) where no signal did.
    std::string StoppedText(const std::string& user, const std::string& when = "") const;
    // A run stopped before anything that changes the reader went out: `cancelled`, its text
    // "Stopped by SIGINT <when>." (or "Cancelled <when>." without a signal); UPD_ERR_CANCELED.
    int CancelledBefore(ReaderResult& result, const std::string& when) const;
    // Steps 1 and 2; 0 or the failure's code with result filled.
    int Connect(ZVDM_RLXReaderModule& reader, ReaderResult& result);
    int Identify(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result);
    // Steps 1 and 2, tried again while the reader is unreachable and the wait for it lasts.
    int Reach(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result);
    void UpdateOrCheck(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result);
    std::string LogFileName() const;

    const size_t job_;
    const ReaderAddress address_;
    const RunOptions& options_;
    Output& output_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<int> signal_{0};          // the signal that stopped the run (the first one)
    std::atomic<uint8_t> stopSearch_{0};  // the baud-rate search's stop flag
    std::mutex moduleMutex_;              // the module lives while it is set
    // Set and cleared by the run's own thread under moduleMutex_; other threads read it under
    // the lock, the run's own progress callback without it.
    ZVDM_FwUpdModule* module_ = nullptr;
    std::vector<ControllerOutcome> endedWith_;  // the result's controllers, once module_ is gone
    std::string currentKind_;
    std::vector<std::string> planKinds_;  // the controller of each planned update, in order
    int executions_ = 0;                  // Execute's calls so far
    ReaderResult::Time startedAt_{};      // when the run under way began
};

}  // namespace zv::cli

namespace zv::cli {
// Message boxes and information windows of the update have nobody to show them to: their
// texts go to the output of the reader whose run (on the calling thread) raised them, and a
// box answers with its default button. Installed once, before the first run.
void RouteMessageBoxesToRuns();
}  // namespace zv::cli

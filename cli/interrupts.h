#pragma once
// The interrupts of zv-update, taken by a thread of their own (sigtimedwait) from the first
// instruction on: SIGINT, SIGTERM and SIGHUP are blocked in every thread, so no handler runs
// inside a library. While zv-update reads its input (the reader list, the key file, the firmware
// file: a read of any of them may block, on a hung mount or a device), a signal ends the process
// at once with 130: nothing was sent to any reader. Once the runs are handed over, the thread
// asks each run to stop, tells which controllers of which readers are finished first (and their
// step) and which stop at once, and repeats the request until every run has ended, so that a
// run whose module starts just then is stopped as well. A second interrupt lists what is still
// being finished, with its packets done and to do. Once every run has ended and the output's end
// is written (OutputEnds), a signal ends that wait instead (Output::GiveUp). The thread ends as
// soon as Stop asks it to.
#include <signal.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/output.h"
#include "cli/reader_run.h"

namespace zv::cli {

class Interrupts {
  public:
    // `tickMs`: how often the thread looks at the runs while no signal comes.
    explicit Interrupts(int tickMs = 100) : tickMs_(tickMs) {}
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    static sigset_t Signals();
    // Blocks the three signals in the calling thread (and the threads it makes from then on).
    static void Block();
    // Starts the thread; false when the system gives none (the signals then stay blocked and
    // pending).
    bool Start();
    void Stop();
    // The input is read: a signal from now on stops the runs (none may have started yet)
    // instead of ending the process, so that what the run writes (the rerun list) is whole.
    void InputRead() { exitAtOnce_ = false; }
    // The runs and the output: a signal taken before is told and acted on now.
    void Attach(std::vector<std::unique_ptr<ReaderRun>>& runs, Output& output);
    // Every run has ended, and the output's end is being written: a signal from now on ends the
    // wait for `output` (whatever it is still to take is lost) rather than stopping runs.
    void OutputEnds(Output& output);
    bool Interrupted() const { return count_.load() > 0; }

  private:
    void Loop();
    // The next signal taken, or 0 after a tick of about 100 ms or when Stop wakes the thread.
    int NextSignal();
    void Take(int signal);
    void FirstInterrupt(int signal);
    void StillFinishing();

    std::mutex mutex_;
    std::vector<std::unique_ptr<ReaderRun>>* runs_ = nullptr;
    Output* output_ = nullptr;
    std::vector<std::string> told_;
    const int tickMs_;
    std::thread thread_;
    int signalFd_ = -1;  // the three signals, read by the thread
    int wakeFd_ = -1;    // Stop's word to the thread
    std::atomic<bool> done_{false};
    std::atomic<bool> exitAtOnce_{true};
    bool outputEnds_ = false;  // under mutex_
    std::atomic<int> count_{0};
    int first_ = 0;  // the first signal taken
};

}  // namespace zv::cli

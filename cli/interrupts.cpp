#include "cli/interrupts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

#include "cli/results.h"
#include "update/controller_outcome.h"
#include "update/stop_rule.h"

namespace zv::cli {
namespace {

// A step without its packets or its wait's start: the note is told again when the step changes,
// not each packet.
HeldStop WithoutPackets(HeldStop held) {
    held.packet = held.packets = 0;
    if (held.wait) held.wait->startedMs = 0;
    return held;
}

}  // namespace

sigset_t Interrupts::Signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void Interrupts::Block() {
    const sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool Interrupts::Start() {
    // The signals (blocked in every thread) and Stop's word come to one poll, so the thread
    // ends the moment it is told, not at its next look at the runs (the notes of what they
    // finish, a run that starts after the stop was asked for, the terminal's seconds). Without the
    // descriptors (none left to the process) it waits for the signals a tick at a time.
    const sigset_t set = Signals();
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Interrupts::Stop() {
    done_ = true;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
}

Interrupts::~Interrupts() {
    Stop();
    if (signalFd_ >= 0) ::close(signalFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

int Interrupts::NextSignal() {
    if (signalFd_ < 0 || wakeFd_ < 0) {
        const sigset_t set = Signals();
        const timespec tick{tickMs_ / 1000, (tickMs_ % 1000) * 1000L * 1000L};
        return sigtimedwait(&set, nullptr, &tick);
    }
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, tickMs_) <= 0 || (fds[0].revents & POLLIN) == 0) return 0;
    signalfd_siginfo info{};
    if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

void Interrupts::Attach(std::vector<std::unique_ptr<ReaderRun>>& runs, Output& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_ = &runs;
    output_ = &output;
    told_.assign(runs.size(), std::string());
    if (count_ > 0) FirstInterrupt(first_);
}

void Interrupts::OutputEnds(Output& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    output_ = &output;
    outputEnds_ = true;
}

void Interrupts::Loop() {
    while (!done_) {
        const int signal = NextSignal();
        if (done_) break;
        std::lock_guard<std::mutex> lock(mutex_);
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) Take(signal);
        if (runs_ == nullptr) continue;
        output_->Tick();
        if (count_ == 0) continue;
        for (auto& run : *runs_) {
            run->Cancel(first_);  // not started yet: it never starts
            if (!run->Running()) continue;
            // What the run finishes, told again when its step changes.
            const auto held = run->Held();
            const std::string key = held ? HeldStopStep(WithoutPackets(*held)) : std::string();
            if (held && key != told_[run->Job()])
                output_->Note(run->Job(), "held", HeldStopNote(*held, "the update stops"));
            told_[run->Job()] = key;
        }
    }
}

void Interrupts::Take(int signal) {
    // Nothing runs any more: the signal ends the wait for the output.
    if (outputEnds_) return output_->GiveUp(SignalName(signal));
    const int count = ++count_;
    if (count == 1) first_ = signal;
    if (runs_ == nullptr) {
        if (!exitAtOnce_) return;  // told once the runs are there
        // The input is still being read (a read may block for ever): nothing was sent. The
        // line is told where the error output takes it now; one that nobody reads does not
        // hold the end.
        const std::string text = "zv-update: " + SignalName(signal) +
                                 " while the input was read: nothing was sent to any reader\n";
        pollfd err{STDERR_FILENO, POLLOUT, 0};
        if (::poll(&err, 1, 0) == 1 && (err.revents & POLLOUT) != 0) {
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        }
        ::_exit(kExitInterrupted);
    }
    if (count == 1) {
        FirstInterrupt(signal);
    } else {
        StillFinishing();
    }
}

void Interrupts::FirstInterrupt(int signal) {
    std::string finishing, stopping;
    size_t waiting = 0;
    for (auto& run : *runs_) {
        run->Cancel(signal);
        if (!run->Running()) {
            // Not started (it never starts), or ended already.
            waiting += run->Ended() ? 0 : 1;
            continue;
        }
        const std::string reader = run->Address().text;
        if (const auto held = run->Held()) {
            finishing += "\n  " + reader + ": " + HeldStopStep(*held);
        } else {
            stopping += (stopping.empty() ? "" : ", ") + reader;
        }
    }
    std::string text = "Interrupted by " + SignalName(signal) + ":";
    if (finishing.empty() && stopping.empty() && waiting == 0) text += " nothing is running.";
    if (!finishing.empty())
        text +=
            " finishing first what a Reader needs whole (it may take as long as its step's bound),"
            " then stopping:" +
            finishing;
    if (!stopping.empty())
        text += std::string(finishing.empty() ? " " : "\n  ") + "stopping at once: " + stopping + ".";
    if (waiting > 0)
        text += std::string(finishing.empty() && stopping.empty() ? " " : "\n  ") + std::to_string(waiting) +
                " reader" + (waiting == 1 ? "" : "s") + " not started: none starts.";
    output_->Message("interrupt", text);
}

void Interrupts::StillFinishing() {
    bool any = false;
    bool whole = true;
    for (auto& run : *runs_) {
        // A run that has ended counts as well: what it left is left.
        whole = whole && AllWhole(run->Outcomes());
        if (!run->Running()) continue;
        any = true;
        const auto held = run->Held();
        output_->Note(run->Job(), "finishing",
                      held ? "Still finishing: " + HeldStopStep(*held)
                           : std::string("Still stopping: the update stops at its next safe point (an answer "
                                         "of the Reader it waits for, at most its time-out)."));
    }
    // Whether anything is half-written is what the runs' records say now, not a promise.
    if (any)
        output_->Message("interrupt",
                         whole ? "Nothing is left half-written: zv-update ends once these are done."
                               : "zv-update ends once these are done.");
}

}  // namespace zv::cli

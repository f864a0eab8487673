/*
 * Carries termination signals out of the handler to a callback on the UI thread. OnSignal writes
 * the number into a pipe, the notifier wakes the event loop, and Drain passes each byte on, so the
 * callback waits until that loop runs. Install from the UI thread, as the notifier belongs to the
 * thread that creates it.
 */
#include "wizard/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <memory>

#include "wizard/main_dialog.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes the signal's number into a pipe (what a handler may do); the UI
// thread reads it from its event loop.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_first{0};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void(int)> g_onSignal;

void OnSignal(int signo) {
    int expected = 0;
    // Succeeds only while the value is 0: SIGINT (2) followed by SIGTERM (15) leaves 2.
    g_first.compare_exchange_strong(expected, signo);
    // write may change errno, which the interrupted code may be about to check.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    // A full pipe holds enough signals already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Drain() {
    unsigned char bytes[16];
    ssize_t n;
    // The read end is non-blocking, so an empty pipe ends the loop instead of stalling the UI
    // thread.
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            if (g_onSignal) g_onSignal(bytes[i]);
        }
    }
}

}  // namespace

bool InstallTerminationHandler(std::function<void(int)> onSignal) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_onSignal = std::move(onSignal);
    if (!g_notifier) {
        g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] { Drain(); });
    }
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : kSignals) {
        if (::sigaction(signo, &action, nullptr) != 0) return false;
    }
    return true;
}

void RemoveTerminationHandler() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signo : kSignals) ::sigaction(signo, &action, nullptr);
    // The pipe stays open, so a later install reuses it.
    g_notifier.reset();
    g_onSignal = nullptr;
    g_first = 0;
}

void CloseWizardOnSignal(int signo) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<ZVDM_FwUpdMainDialog*>(widget);
        if (frame != nullptr && frame->isVisible()) {
            frame->CloseOnSignal(signo);
            return;
        }
    }
    ::_exit(128 + signo);
}

int TerminationSignal() {
    return g_first.load();
}

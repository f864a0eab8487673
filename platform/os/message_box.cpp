/*
 * Passes message boxes and information windows to the installed handler, or to stderr when there
 * is none. Both handlers are process-wide and share one mutex, held only while they are swapped or
 * copied. MessageBoxRecorder installs itself as both, collects what arrives under a mutex of its
 * own, and puts the previous handlers back when destroyed, so nested recorders must go in reverse
 * order of creation.
 */
#include "platform/os/message_box.h"

#include <cstdio>

namespace zv::os {
namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}
MessageBoxHandler& Handler() {
    static MessageBoxHandler h;
    return h;
}
InfoWindowHandler& InfoHandler() {
    static InfoWindowHandler h;
    return h;
}

void ShowInfo(const std::string& text, bool shown) {
    // The handler is copied under the lock and called after its release, so it may open a box or
    // install another handler without deadlocking on the non-recursive mutex.
    InfoWindowHandler handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = InfoHandler();
    }
    if (handler) {
        handler(text, shown);
    } else if (shown) {
        std::fprintf(stderr, "[Info Message] %s\n", text.c_str());
    }
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int DefaultAnswer(uint32_t flags) {
    // The icon bits (0xF0) play no part. For 0x124 (yes/no, question icon, second button), 0x124 &
    // 0xF00 is 0x100 and 0x124 & 0xF is 4, which gives kIdNo.
    const bool second = (flags & 0xF00) == kMbDefButton2;
    switch (flags & 0xF) {
        case kMbOkCancel: return second ? kIdCancel : kIdOk;
        case kMbAbortRetryIgnore: return second ? kIdRetry : kIdAbort;
        case kMbYesNoCancel:
        case kMbYesNo: return second ? kIdNo : kIdYes;
        case kMbRetryCancel: return second ? kIdCancel : kIdRetry;
        default: return kIdOk;
    }
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) return handler(text, caption, flags);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(flags);
}

InfoWindowHandler SetInfoWindowHandler(InfoWindowHandler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    InfoWindowHandler previous = std::move(InfoHandler());
    InfoHandler() = std::move(handler);
    return previous;
}

InfoWindow::InfoWindow(std::string text) : text_(std::move(text)) {
    // Uses the member because the parameter has already been moved from.
    ShowInfo(text_, true);
}

InfoWindow::~InfoWindow() {
    // The handler is looked up again here, so one installed while the window was up gets the
    // removal without having seen the showing.
    ShowInfo(text_, false);
}

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = SetMessageBoxHandler(
        [this](const std::string& t, const std::string& c, uint32_t f) { return Handle(t, c, f); });
    previousInfo_ = SetInfoWindowHandler([this](const std::string& text, bool shown) {
        std::lock_guard<std::mutex> lock(mutex_);
        infoWindows_.push_back((shown ? "+" : "-") + text);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(std::move(previous_));
    SetInfoWindowHandler(std::move(previousInfo_));
}

std::vector<std::string> MessageBoxRecorder::InfoWindows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return infoWindows_;
}

void MessageBoxRecorder::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

std::vector<MessageBoxRecorder::Box> MessageBoxRecorder::Boxes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

void MessageBoxRecorder::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.clear();
    answers_.clear();
    infoWindows_.clear();
}

int MessageBoxRecorder::Handle(const std::string& text, const std::string& caption, uint32_t flags) {
    // Boxes may come from several threads; one lock keeps each recorded box paired with the answer
    // it takes. A queued answer is returned unchecked, even when the box has no such button.
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back({text, caption, flags});
    if (answers_.empty()) return DefaultAnswer(flags);
    int a = answers_.front();
    answers_.pop_front();
    return a;
}

}  // namespace zv::os

#pragma once
// Message boxes. The wizard installs a handler that shows a dialog on the UI thread; tests
// install a MessageBoxRecorder; without a handler the text goes to stderr and the box
// answers with its default button.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zv::os {

// Button sets and icons, with the values of the classic message-box flags.
enum : uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbDefButton2 = 0x100,
};
// Answers.
enum : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// text and caption are the program's own bytes (Windows-1252 where they hold umlauts).
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>;

// Installs a handler (an empty one restores the default); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
int MessageBox(const std::string& text, const std::string& caption, uint32_t flags = kMbOk);

// The answer a box gives without anybody to ask: the default button of its button set.
int DefaultAnswer(uint32_t flags);

// Information windows: a text shown without buttons while the caller goes on working (a
// procedure waiting for the user to press a button on the device), taken away when that
// is over. `shown` is true when the window appears and false when it goes; a handler may be
// called from any thread. Without a handler the text goes to stderr.
using InfoWindowHandler = std::function<void(const std::string& text, bool shown)>;
InfoWindowHandler SetInfoWindowHandler(InfoWindowHandler handler);

// Shows its text while it lives.
class InfoWindow {
public:
    explicit InfoWindow(std::string text);
    ~InfoWindow();
    InfoWindow(const InfoWindow&) = delete;
    InfoWindow& operator=(const InfoWindow&) = delete;

private:
    std::string text_;
};

// Records every box and answers from a queue (or with the default answer when empty), and
// every information window shown and taken away. Installs itself while it lives.
class MessageBoxRecorder {
public:
    struct Box {
        std::string text;
        std::string caption;
        uint32_t flags;
    };
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void QueueAnswer(int answer);
    std::vector<Box> Boxes() const;
    // "+text" when a window was shown, "-text" when it went, in order.
    std::vector<std::string> InfoWindows() const;
    void Clear();

private:
    int Handle(const std::string& text, const std::string& caption, uint32_t flags);
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    std::deque<int> answers_;
    std::vector<std::string> infoWindows_;
    MessageBoxHandler previous_;
    InfoWindowHandler previousInfo_;
};

}  // namespace zv::os

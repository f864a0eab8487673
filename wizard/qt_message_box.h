#pragma once
// The message-box service of platform/os shown with Qt.
//
// Installed by the application at start-up. A box asked for on the UI thread is shown
// modally at once; a box asked for by a worker thread is opened on the UI thread, modal to
// the active window, and the worker waits for the answer while the UI goes on. Texts are the
// program's bytes (Windows-1252 where they hold umlauts) and are converted for display.
#include <cstdint>
#include <string>

// Installs the handler (replacing any other) and returns nothing; uninstall with
// zv::os::SetMessageBoxHandler({}).
void InstallQtMessageBoxHandler();

// The handler itself, for tests that call it directly.
int ShowQtMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

// Closes the boxes that worker threads are waiting on, each with the answer of its Escape
// key (the close road of the wizard uses it so that no worker waits on a box of a window
// that is going away).
void DismissWorkerMessageBoxes();

// Whether a box that a worker thread waits on is open (UI thread only). A wait of the UI
// thread shows its application-modal dialog only while none is: the worker's question would
// take no click or key behind it, and the worker, which the wait waits for, would never end.
bool WorkerMessageBoxOpen();

// The caption of boxes that come without one.
inline constexpr const char* kMessageBoxCaption = "Zorv Firmware Update Wizard";
// Room a box keeps beside its caption for the title bar's icon and buttons, pixels.
inline constexpr int kTitleBarButtonsWidth = 160;

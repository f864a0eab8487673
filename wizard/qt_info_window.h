#pragma once
// The information windows of platform/os shown with Qt: a small window titled "Info
// Message" with one centred text and no buttons, which an update procedure shows from its
// worker thread while it waits for the user to press a button on the reader, and takes
// away when the wait is over. The worker does not wait for the user: it only waits until
// the window is up (or gone).
#include <QDialog>
#include <string>

// Installs the handler (replacing any other); installed with the message-box handler.
void InstallQtInfoWindowHandler();

// The handler itself: shows a window for `text`, or closes the one shown for it.
void ShowQtInfoWindow(const std::string& text, bool shown);

// The window for a text, not shown yet (for tests that look at it).
QDialog* MakeInfoWindow(const std::string& text);

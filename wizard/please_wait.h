#pragma once
// The "Please wait..." dialog: a small box without buttons shown while the program waits for
// something it cannot hurry (a worker that is being stopped, a file being read).
#include <QDialog>
#include <QString>
#include <functional>

class ZVDM_FwUpdPleaseWait : public QDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdPleaseWait(QWidget* parent, const QString& text);

  protected:
    // The user cannot close it: it goes when the wait is over.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
};

// Runs a local event loop (the UI goes on) until done() returns true; the dialog with text
// shows when the wait lasts longer than a moment and no box a worker waits on is open.
void WaitWithPleaseWait(QWidget* parent, const QString& text, const std::function<bool()>& done);
// The same with a text that follows what is waited for (asked at every look).
void WaitWithPleaseWait(QWidget* parent, const std::function<QString()>& text,
                        const std::function<bool()>& done);

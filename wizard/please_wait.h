#pragma once
// The "Please wait..." dialog: a small box without buttons shown while the program waits for
// something it cannot hurry (a worker that is being stopped, a file being read).
//
// The box is modeless, as the design has it: a window a modal box blocks would drop the
// user's close without a word. While a box lives, the window it waits in (its parent's
// window) takes no input but a close: its close box, Escape and the widgets marked with
// kTakesCloseWhileWaiting (the frame's Cancel button, also by its key given in the box) still
// reach it, and the frame remembers
// such a close and carries it out once no wait is under way (AfterTheWaits). Boxes of their
// own, such as a question a worker asks, take input as ever.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>

// The name of a widget property: a widget of a waiting window with it set to true still
// takes clicks and its shortcut (a button that closes the window).
inline constexpr const char* kTakesCloseWhileWaiting = "takesCloseWhileWaiting";

class ZVDM_FwUpdPleaseWait : public QDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdPleaseWait(QWidget* parent, const QString& text);
    ~ZVDM_FwUpdPleaseWait() override;

  protected:
    // The box itself cannot be closed: it goes when the wait is over. Escape is the waiting
    // window's, as it would be without the box: a close there is remembered.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    // The box is the active window while it shows, so the key of a button of the waiting
    // window that closes it (Alt with the button's letter) reaches the box: it is taken as
    // that button's click, as the button's click and the close box are.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> waitingWindow_;
};

// Runs a local event loop (the UI goes on) until done() returns true; the dialog with text
// shows when the wait lasts longer than a moment and no box a worker waits on is open.
void WaitWithPleaseWait(QWidget* parent, const QString& text, const std::function<bool()>& done);
// The same with a text that follows what is waited for (asked at every look).
void WaitWithPleaseWait(QWidget* parent, const std::function<QString()>& text,
                        const std::function<bool()>& done);

// True while a "Please wait..." box lives (UI thread).
bool WaitUnderWay();
// Runs fn on context's thread, posted, once no "Please wait..." box lives any more (at once,
// posted, when none does). Nothing when context has gone by then.
void AfterTheWaits(QObject* context, std::function<void()> fn);

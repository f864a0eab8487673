/*
 * Holds the UI thread in a local event loop while a timer looks every 20 ms whether the awaited
 * thing is done. The dialog object exists for the whole of that loop, even while it is not
 * visible, and through an application-wide event filter it keeps user input away from the window
 * it waits in. A counter of living dialogs is shared by nested waits. Work handed to AfterTheWaits
 * is queued while the counter is above zero, and the last dialog's destructor posts it. All of
 * this state is unguarded, so it belongs to the UI thread.
 */
#include "wizard/please_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "wizard/qt_message_box.h"

namespace {

// Boxes alive, and what waits for the last of them to go (UI thread only).
int g_waits = 0;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_afterWaits;

// The zero timer runs fn from the event loop, not inside the caller. With context as receiver, Qt
// drops the call if context is destroyed before the timer fires.
void Post(const QPointer<QObject>& context, std::function<void()> fn) {
    if (context.isNull()) return;
    QTimer::singleShot(0, context.data(), std::move(fn));
}

// What a user does to a window: these reach a waiting window only where it closes.
bool IsUserInput(QEvent::Type type) {
    // Types not listed fall to the default and pass the filter, among them Close, Paint and
    // MouseMove, so the waiting window goes on drawing and its close box works.
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The window is the top-level one that holds parent, not parent itself. The QPointer turns null if
// that window is destroyed during the wait, and the filter then blocks nothing.
ZVDM_FwUpdPleaseWait::ZVDM_FwUpdPleaseWait(QWidget* parent, const QString& text)
    : QDialog(parent), waitingWindow_(parent != nullptr ? parent->window() : nullptr) {
    setWindowTitle("Please wait...");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName("pleaseWaitText");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    // An empty range makes the bar a busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    layout->setContentsMargins(24, 18, 24, 18);
    // Counted from construction, not from showing: a wait too short to show its box still holds
    // back the queued work.
    ++g_waits;
    // A filter on the application object sees an event before the widget it is meant for, so no
    // widget needs a filter of its own.
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr) app->installEventFilter(this);
}

ZVDM_FwUpdPleaseWait::~ZVDM_FwUpdPleaseWait() {
    if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr) app->removeEventFilter(this);
    // With two nested waits the first destructor takes the count from 2 to 1 and leaves the queue
    // alone; the second reaches 0 and posts it.
    if (--g_waits > 0) return;
    auto waiting = std::move(g_afterWaits);
    g_afterWaits.clear();
    for (auto& [context, fn] : waiting) Post(context, std::move(fn));
}

// QDialog's own reject() is not called, so the box stays up; the request goes to the waiting
// window if that is a dialog and is dropped otherwise.
void ZVDM_FwUpdPleaseWait::reject() {
    if (auto* dialog = qobject_cast<QDialog*>(waitingWindow_.data()); dialog != nullptr) dialog->reject();
}

void ZVDM_FwUpdPleaseWait::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void ZVDM_FwUpdPleaseWait::keyPressEvent(QKeyEvent* event) {
    // Shift and the keypad flag are ignored, so Alt+Shift+C still matches a button labelled
    // "&Cancel", whose mnemonic is Alt+C. Ctrl+Alt+C does not match.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (!waitingWindow_.isNull() && modifiers == Qt::AltModifier) {
        const QKeySequence pressed(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(event->key())));
        for (QAbstractButton* button : waitingWindow_->findChildren<QAbstractButton*>()) {
            if (!button->property(kTakesCloseWhileWaiting).toBool() || !button->isEnabled() ||
                !button->isVisible() || QKeySequence::mnemonic(button->text()) != pressed)
                continue;
            button->click();
            return;
        }
    }
    // Other keys take QDialog's usual way, where Escape ends in reject() above.
    QDialog::keyPressEvent(event);
}

bool ZVDM_FwUpdPleaseWait::eventFilter(QObject* watched, QEvent* event) {
    // A click or a key in the waiting window would start what the wait is there to end (a
    // page left, the wizard closed), so only a close gets through.
    if (!waitingWindow_.isNull() && IsUserInput(event->type()) && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const auto* key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                              ? static_cast<QKeyEvent*>(event)
                              : nullptr;
        // Only a bare Escape is let through, both its press and its release; with a modifier it is
        // swallowed like other keys.
        const bool escape =
            key != nullptr && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        // The comparison is by top-level window: a message box opened over the waiting window is a
        // window of its own, so its buttons keep working. Returning true ends the event here.
        if (widget->window() == waitingWindow_ && !widget->property(kTakesCloseWhileWaiting).toBool() &&
            !escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void WaitWithPleaseWait(QWidget* parent, const QString& text, const std::function<bool()>& done) {
    WaitWithPleaseWait(
        parent, [text] { return text; }, done);
}

void WaitWithPleaseWait(QWidget* parent, const std::function<QString()>& text,
                        const std::function<bool()>& done) {
    // When nothing is left to wait for, no dialog is made, so no input is blocked and no event
    // loop runs.
    if (done()) return;
    ZVDM_FwUpdPleaseWait dialog(parent, text());
    auto* label = dialog.findChild<QLabel*>("pleaseWaitText");
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        // The label is touched only when the text differs, which spares a new layout at every
        // tick.
        if (const QString now = text(); label != nullptr && label->text() != now) {
            label->setText(now);
            dialog.adjustSize();
        }
        // A question a worker asked before the dialog showed stays answerable: the dialog
        // waits until it is answered. One asked while the dialog shows is the dialog's child.
        if (!dialog.isVisible() && clock.elapsed() > 300 && !WorkerMessageBoxOpen()) dialog.show();
    });
    // Both done() and text() run on the UI thread at each tick, so they must return quickly. A
    // wait of 200 ms ends without a visible box; one of a second shows it at the first tick past
    // 300 ms, unless a worker's box is open.
    poll.start(20);
    loop.exec();
    dialog.hide();
}

bool WaitUnderWay() {
    return g_waits > 0;
}

// Even with no wait under way fn is posted, so a caller can rely on it not running before
// AfterTheWaits returns.
void AfterTheWaits(QObject* context, std::function<void()> fn) {
    if (g_waits == 0) {
        Post(context, std::move(fn));
        return;
    }
    g_afterWaits.emplace_back(context, std::move(fn));
}

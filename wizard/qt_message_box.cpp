/*
 * Turns the flag word of a platform message box into a QMessageBox and the button pressed back
 * into an answer code. On the UI thread the box runs its own loop and the answer is returned
 * directly. For another thread the box is opened on the UI thread and its finished signal delivers
 * the answer to the waiting worker. Those boxes are also kept in a list, by which they can be
 * dismissed together or checked for being open. The list has no lock and must be used on the UI
 * thread.
 */
#include "wizard/qt_message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <mutex>
#include <vector>

#include "platform/os/message_box.h"
#include "wizard/qt_info_window.h"
#include "wizard/text_codec.h"
#include "wizard/ui_thread.h"

namespace {

using namespace zv::os;

// The boxes opened for worker threads; UI thread only.
std::vector<QPointer<QMessageBox>>& WorkerBoxes() {
    // These boxes delete themselves, which turns their QPointer null; such entries stay in the
    // list until the next box is opened or all are dismissed.
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}

QMessageBox::StandardButtons ButtonsOf(uint32_t flags) {
    // The lowest four bits choose the button set. A plain OK box, and a value not listed, gets the
    // single Ok button.
    switch (flags & 0xF) {
        case kMbOkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case kMbAbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case kMbYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case kMbYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case kMbRetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(uint32_t flags) {
    // The next four bits hold the icon, independent of the buttons.
    switch (flags & 0xF0) {
        case kMbIconError:
            return QMessageBox::Critical;
        case kMbIconQuestion:
            return QMessageBox::Question;
        case kMbIconWarning:
            return QMessageBox::Warning;
        case kMbIconInformation:
            return QMessageBox::Information;
        default:
            // A box that does not say its kind asks a question when it offers yes and no, and
            // otherwise tells something.
            return (flags & 0xF) == kMbYesNo || (flags & 0xF) == kMbYesNoCancel ? QMessageBox::Question
                                                                                : QMessageBox::Information;
    }
}

// The window manager cuts a caption that does not fit beside the title bar's icon and buttons
// (QMessageBox allows 50 pixels for them): the box is made wide enough for the whole caption.
void KeepCaptionWhole(QMessageBox* box) {
    // If the box's layout is not a grid, its width is left as it is.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr) return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    // A caption measuring 300 pixels in the bold title font gives a spacer of 300 + 160 = 460
    // pixels.
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + kTitleBarButtonsWidth;
    // The spacer has no height and spans all columns in a new last row, so it widens the box
    // without moving text or buttons. The layout takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int AnswerOf(QMessageBox::StandardButton button, uint32_t flags) {
    switch (button) {
        case QMessageBox::Ok:
            return kIdOk;
        case QMessageBox::Cancel:
            return kIdCancel;
        case QMessageBox::Abort:
            return kIdAbort;
        case QMessageBox::Retry:
            return kIdRetry;
        case QMessageBox::Ignore:
            return kIdIgnore;
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        default:
            return DefaultAnswer(flags);
    }
}

// The answer of a box closed without a button (Escape where no button takes it).
int EscapeAnswer(uint32_t flags) {
    // Where the set has no Cancel button the answer is named here; the sets with one share the
    // default.
    switch (flags & 0xF) {
        case kMbOk:
            return kIdOk;
        case kMbYesNo:
            return kIdNo;
        case kMbAbortRetryIgnore:
            return kIdAbort;
        default:
            return kIdCancel;
    }
}

QMessageBox* MakeBox(const std::string& text, const std::string& caption, uint32_t flags) {
    // An open modal dialog is preferred as parent, since a box belonging to a window behind it
    // could be blocked by that dialog.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) parent = QApplication::activeWindow();
    auto* box =
        new QMessageBox(IconOf(flags), caption.empty() ? QString(kMessageBoxCaption) : DisplayText(caption),
                        DisplayText(text), ButtonsOf(flags), parent);
    // Texts of the program carry their own line breaks.
    box->setTextFormat(Qt::PlainText);
    KeepCaptionWhole(box);
    if ((flags & 0xF00) == kMbDefButton2) {
        const auto buttons = box->buttons();
        // The size check matters for a box with a single button, where index 1 does not exist.
        if (buttons.size() > 1) box->setDefaultButton(qobject_cast<QPushButton*>(buttons.at(1)));
    }
    return box;
}

int ButtonAnswer(QMessageBox* box, uint32_t flags) {
    // No clicked button means the box was ended by code or closed without one, so the answer comes
    // from the flags.
    QAbstractButton* clicked = box->clickedButton();
    if (clicked == nullptr) return EscapeAnswer(flags);
    return AnswerOf(box->standardButton(clicked), flags);
}

}  // namespace

int ShowQtMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object no widget can be made, so the caller gets the default answer
    // at once.
    if (app == nullptr) return DefaultAnswer(flags);
    if (OnUiThread()) {
        QMessageBox* box = MakeBox(text, caption, flags);
        box->exec();
        // The answer is read before the delete, because the clicked button belongs to the box.
        const int answer = ButtonAnswer(box, flags);
        delete box;
        return answer;
    }
    return AwaitOnUiThread(
        app,
        [text, caption, flags](std::function<void(int)> done) {
            QMessageBox* box = MakeBox(text, caption, flags);
            // open() returns at once and nobody is left to delete the box, so it deletes itself
            // after closing.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(box->parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
            // The signal comes while the box still exists, so its clicked button can be read here.
            // It is connected before open() so that no end of the box goes unnoticed.
            QObject::connect(box, &QMessageBox::finished, box,
                             [box, flags, done = std::move(done)](int) { done(ButtonAnswer(box, flags)); });
            auto& boxes = WorkerBoxes();
            // Dropping the entries of deleted boxes keeps the list from growing with every
            // question asked.
            std::erase_if(boxes, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
            boxes.emplace_back(box);
            box->open();
        },
        EscapeAnswer(flags));
}

void InstallQtMessageBoxHandler() {
    SetMessageBoxHandler(&ShowQtMessageBox);
    // The information windows that update procedures show while they wait for the user.
    InstallQtInfoWindowHandler();
}

void DismissWorkerMessageBoxes() {
    auto& boxes = WorkerBoxes();
    for (auto& box : boxes) {
        // reject() finishes the box with no button clicked, so the worker gets EscapeAnswer: kIdNo
        // for a Yes/No box, kIdCancel for Ok/Cancel.
        if (box) box->reject();
    }
    boxes.clear();
}

bool WorkerMessageBoxOpen() {
    for (const auto& box : WorkerBoxes()) {
        // A closed box can remain in the list until Qt deletes it, so a live pointer alone does
        // not count as open.
        if (box && box->isVisible()) return true;
    }
    return false;
}

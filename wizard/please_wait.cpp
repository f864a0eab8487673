#include "wizard/please_wait.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "wizard/qt_message_box.h"

ZVDM_FwUpdPleaseWait::ZVDM_FwUpdPleaseWait(QWidget* parent, const QString& text) : QDialog(parent) {
    setWindowTitle("Please wait...");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName("pleaseWaitText");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    layout->setContentsMargins(24, 18, 24, 18);
}

void ZVDM_FwUpdPleaseWait::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void WaitWithPleaseWait(QWidget* parent, const QString& text, const std::function<bool()>& done) {
    WaitWithPleaseWait(
        parent, [text] { return text; }, done);
}

void WaitWithPleaseWait(QWidget* parent, const std::function<QString()>& text,
                        const std::function<bool()>& done) {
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
        if (const QString now = text(); label != nullptr && label->text() != now) {
            label->setText(now);
            dialog.adjustSize();
        }
        // A question a worker asked before the dialog showed stays answerable: the dialog
        // waits until it is answered. One asked while the dialog shows is the dialog's child.
        if (!dialog.isVisible() && clock.elapsed() > 300 && !WorkerMessageBoxOpen()) dialog.show();
    });
    poll.start(20);
    loop.exec();
    dialog.hide();
}

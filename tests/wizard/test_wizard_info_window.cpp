// The information window that an update procedure shows from its worker thread while it
// waits for the user to press a button on the reader: up with its text while the wait
// lasts, gone when it ends, without a button that could end the wait early.
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/os/message_box.h"
#include "tests/wizard/wizard_fixture.h"
#include "wizard/qt_info_window.h"
#include "wizard/qt_message_box.h"

using wiztest::FindVisible;

class InfoWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void aWorkersWindowStaysUpUntilItsWaitEnds() {
        InstallQtMessageBoxHandler();
        const std::string text = "Please press the\n\nPower-On Button shortly\n\nto start the update process.";
        std::atomic<int> step{0};
        std::thread worker([&] {
            std::optional<zv::os::InfoWindow> window;
            window.emplace(text);
            step = 1;
            while (step.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            window.reset();
            step = 3;
        });
        QDialog* window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = FindVisible<QDialog>()) != nullptr, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(step.load(), 1, 20000);
        QCOMPARE(window->windowTitle(), QString("Info Message"));
        const auto* label = window->findChild<QLabel*>();
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QString::fromStdString(text));
        QVERIFY(window->findChildren<QAbstractButton*>().isEmpty());
        wiztest::Screenshot(window, "info_window_button");

        step = 2;
        QTRY_COMPARE_WITH_TIMEOUT(step.load(), 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(FindVisible<QDialog>() == nullptr, 20000);
        worker.join();
        zv::os::SetMessageBoxHandler({});
        zv::os::SetInfoWindowHandler({});
    }
};

QTEST_MAIN(InfoWindowTest)
#include "test_wizard_info_window.moc"

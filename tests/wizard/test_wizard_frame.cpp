// The wizard frame: the Next/Back table, captions, settings handed to the module, the log
// options, the progress hand-over, and the close road (Cancel, Escape and the close box all
// cancel a running update, wait for it without blocking the UI, and only then free things).
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/os/time.h"
#include "wizard/dlg_log_options.h"
#include "wizard/page_process_update.h"
#include "wizard_fixture.h"

using namespace wiztest;

namespace {

// An update module whose driver reports progress until it is cancelled.
class ReportingModule : public ZVDM_FwUpdModule {
  public:
    using ZVDM_FwUpdModule::ZVDM_FwUpdModule;
    int ExecuteUpdates() override {
        while (!cancelRequested) {
            std::string text = "packet";
            ReportProgress(text, true, PROGRESS_TEXT);
            ++reports;
            zv::os::SleepMs(2);
        }
        return -1;
    }
    std::atomic<int> reports{0};
};

QString Plain(const QPushButton* button) {
    return button->text();
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

  private slots:
    void captionShowsTheVersionWithoutLeadingZeros() {
        Wizard wizard;
        wizard.Start();
        QCOMPARE(wizard.frame->windowTitle(), QString("Zorv Firmware Update Wizard  -  Version 8.11.0"));
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_WELCOME);
        QCOMPARE(Plain(wizard.frame->nextButton), QString("&Next  >"));
        QCOMPARE(Plain(wizard.frame->backButton), QString("<  &Back"));
        QCOMPARE(Plain(wizard.frame->cancelButton), QString("&Cancel"));
        QVERIFY(wizard.frame->nextButton->isDefault());
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QVERIFY(!wizard.frame->backButton->isEnabled());
        QVERIFY(wizard.frame->logOptionsButton->isHidden());
        QVERIFY(wizard.frame->showLogfileButton->isHidden());
        Screenshot(wizard.frame.get(), "welcome");
    }

    // Every step of the table: the page it reaches, Next's caption, Back and Log Options.
    void nextAndBackFollowTheTable() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.Start();
        struct Step {
            const char* action;
            WizardPageId page;
            const char* next;
            bool back;
            bool logOptions;
        };
        const Step steps[] = {
            {"next", PAGE_DETECT, "&Next >", true, true},
            {"next", PAGE_SELFILE, "&Next >", true, true},
            {"next", PAGE_SUMMARY, "&Next >", true, true},
            {"next", PAGE_PROCESSUPD, "&Next Reader", true, true},
            {"back", PAGE_SUMMARY, "&Next >", true, true},
            {"next", PAGE_PROCESSUPD, "&Next Reader", true, true},
            {"finish", PAGE_PROCESSUPD, "&Next Reader", true, true},
            {"next", PAGE_DETECT, "&Next >", true, true},
            {"back", PAGE_WELCOME, "&Next >", false, false},
            {"next", PAGE_DETECT, "&Next >", true, true},
            {"next", PAGE_SELFILE, "&Next >", true, true},
            {"back", PAGE_DETECT, "&Next >", true, true},
        };
        for (const Step& step : steps) {
            const std::string action = step.action;
            if (action == "next") wizard.frame->OnNext();
            if (action == "back") wizard.frame->OnBack();
            // What the Process Update page shows after a run.
            if (action == "finish") wizard.frame->SetCancelCaption("&Finish");
            const QByteArray where = QByteArray(step.action) + " to " + QByteArray::number(step.page);
            QVERIFY2(wizard.frame->CurrentPageId() == step.page, where);
            QVERIFY2(wizard.frame->CurrentPage()->isVisible(), where);
            QVERIFY2(Plain(wizard.frame->nextButton) == step.next, where);
            QVERIFY2(wizard.frame->backButton->isEnabled() == step.back || wizard.frame->IsNavigationLocked(),
                     where);
            QVERIFY2(wizard.frame->logOptionsButton->isVisible() == step.logOptions, where);
            QVERIFY2(wizard.frame->showLogfileButton->isHidden(), where);
            if (action == "finish") {
                QCOMPARE(Plain(wizard.frame->cancelButton), QString("&Finish"));
            } else {
                QVERIFY2(Plain(wizard.frame->cancelButton) == "&Cancel", where);
            }
            // Let the Detect page's own start run out before the next step.
            QTRY_VERIFY_WITH_TIMEOUT(!wizard.Detect()->IsBusy(), 20000);
        }
    }

    // Next hands the wizard's settings to the module; Back does not.
    void settingsGoToTheModuleOnNext() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.Start();
        wizard.frame->Settings().keepLogs = 1;
        wizard.frame->OnNext();
        QCOMPARE(int(wizard.module->settings.keepLogs), 1);
        wizard.frame->Settings().keepLogs = 0;
        wizard.frame->OnBack();
        QCOMPARE(int(wizard.module->settings.keepLogs), 1);
    }

    // The log options dialog's values reach the settings record and the Detect page's copies.
    void logOptionsAreApplied() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.module->settings.protocolLogWanted = 1;
        wizard.module->settings.portLogWanted = 1;
        wizard.Start();
        wizard.frame->OnNext();
        QVERIFY(wizard.frame->logOptionsButton->isVisible());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = FindVisible<ZVDM_FwUpdDlgLogOptions>();
            if (dialog == nullptr) return;
            seen = true;
            QVERIFY(dialog->protocolLogBox->isChecked());
            QVERIFY(dialog->keepLogsBox->isHidden());
            QTest::mouseClick(dialog->protocolLogBox, Qt::LeftButton);
            QTest::mouseClick(dialog->levelButtons[2], Qt::LeftButton);
            dialog->accept();
        });
        QTest::mouseClick(wizard.frame->logOptionsButton, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(int(wizard.frame->Settings().protocolLogWanted), 0);
        QCOMPARE(int(wizard.frame->Settings().portLogWanted), 1);
        QCOMPARE(wizard.frame->Settings().portLogLevel, 2u);
        QCOMPARE(int(wizard.Detect()->protocolLogWanted), 0);
        QCOMPARE(int(wizard.Detect()->portLogWanted), 1);
    }

    // Done and error kinds never reach the page; a datum from a worker reaches it and is
    // acknowledged.
    void progressHandOver() {
        Wizard wizard;
        wizard.Start();
        wizard.module->acknowledgeEvent.Reset();
        QCOMPARE(wizard.frame->ShowProgress(nullptr, PROGRESS_DONE), 0);
        QCOMPARE(wizard.frame->ShowProgress(nullptr, PROGRESS_ERROR), 0);
        QVERIFY(!wizard.module->acknowledgeEvent.IsSet());
        std::atomic<int> result{-1};
        std::thread worker([&] { result = wizard.frame->ShowProgress("text\n", PROGRESS_TEXT); });
        QTRY_COMPARE_WITH_TIMEOUT(result.load(), 1, 20000);
        worker.join();
    }

    // Cancel, Escape and the close box, while an update worker reports: the worker is
    // cancelled and waited for, the port is closed, the protocol log of the unfinished run is
    // deleted, and the wizard's run returns 0.
    void closingWhileAnUpdateRuns_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close box") << "close";
    }
    void closingWhileAnUpdateRuns() {
        QFETCH(QString, road);
        zv::os::MessageBoxRecorder boxes;
        TempDir work;
        zv::sim::ServiceOptions so;
        so.tcpPort = 0;
        auto service = StartReader(so);
        QVERIFY(service);
        ZVDM_RLXReaderModule reader;
        QCOMPARE(reader.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
        ReportingModule module(&reader);
        FwUpdSettings settings;
        settings.SetDefaults();
        settings.protocolLogWanted = 1;
        settings.databaseDirectory = SourceDir() + "/data/xml-database";
        module.SetSettings(settings);

        ZVDM_FwUpdMainDialog* frame = nullptr;
        bool logWritten = false;
        bool started = false;
        const WizardFrameFactory previous =
            SetWizardFrameFactory([&](ZVDM_FwUpdModule& m, ZVDM_RLXReaderModule& r, bool extended) {
                auto made = std::make_unique<ZVDM_FwUpdMainDialog>(&m, &r, extended);
                frame = made.get();
                return std::unique_ptr<ZVDM_FwUpdMainDialogBase>(std::move(made));
            });
        // Inside the wizard's loop: start an update, let some progress through, then close.
        QTimer::singleShot(0, [&] {
            frame->OnNext();
            frame->OnNext();
            frame->OnNext();
            frame->OnNext();  // Process Update
            // One exchange, so the protocol log exists.
            logWritten = reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) != nullptr &&
                         std::filesystem::exists(work.File("zvrlx_log.txt"));
            started = module.StartUpdateThread() == 0;
            auto* poll = new QTimer(frame);
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                if (module.reports < 5) return;
                poll->stop();
                if (road == "cancel") {
                    frame->OnCancelWizard();
                } else if (road == "escape") {
                    QTest::keyClick(frame, Qt::Key_Escape);
                } else {
                    frame->close();
                }
            });
            poll->start(10);
        });
        const int result = module.Run(nullptr, "", nullptr, work.Path().c_str(), RUN_WIZARD, nullptr);
        SetWizardFrameFactory(previous);
        QCOMPARE(result, 0);
        QVERIFY(started);
        QVERIFY(logWritten);
        QVERIFY(module.reports >= 5);
        QCOMPARE(int(module.threadActive), 0);
        QVERIFY(!module.threadHandle.joinable());
        QVERIFY(!reader.IsConnected());
        QVERIFY(!std::filesystem::exists(work.File("zvrlx_log.txt")));
        // The pages were walked without a file: Process Update says so on entry, and nothing else
        // is said, not even by the cancelled run.
        QCOMPARE(Texts(boxes), std::vector<std::string>{"The opening of the firmware file failed"});
    }

    // Closing while the Detect page searches: the search is stopped and waited for.
    void closingWhileDetecting() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        // A TCP address where connects hang until their time-out.
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "10.255.255.1");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QTest::mouseClick(wizard.Detect()->detectButton, Qt::LeftButton);
        QVERIFY(wizard.Detect()->IsBusy());
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        QVERIFY(!wizard.frame->backButton->isEnabled());
        Screenshot(wizard.frame.get(), "detect_busy");
        wizard.frame->OnCancelWizard();
        QVERIFY(!wizard.Detect()->IsBusy());
        QVERIFY(!wizard.frame->isVisible());
    }
};

QTEST_MAIN(FrameTest)
#include "test_wizard_frame.moc"

// The wizard frame: the Next/Back table, captions, settings handed to the module, the log
// options, Show Logfile, the settings file and key setting at the start, and the close road
// (Cancel, Escape while Cancel is enabled, and the close box all cancel a running update, wait
// for it without blocking the UI, and only then free things).
#include <sys/inotify.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/time.h"
#include "wizard/dlg_log_options.h"
#include "wizard/page_process_update.h"
#include "wizard/termination.h"
#include "wizard_fixture.h"

using namespace wiztest;

namespace {

// An update module whose driver reports progress until it is cancelled.
class ReportingModule : public ZVDM_FwUpdModule {
  public:
    using ZVDM_FwUpdModule::ZVDM_FwUpdModule;
    int ExecuteUpdates() override {
        while (!CancelRequested()) {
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

// The lines of a file, sorted: processes started together append in any order.
std::vector<std::string> SortedLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The process runs (a process that has ended but is not yet reaped does not).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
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
        QCOMPARE(int(wizard.module->Settings().keepLogs), 1);
        wizard.frame->Settings().keepLogs = 0;
        wizard.frame->OnBack();
        QCOMPARE(int(wizard.module->Settings().keepLogs), 1);
    }

    // The log options dialog's values reach the settings record and the Detect page's copies;
    // the protocol trace switched off is deleted, with no reader connected too.
    void logOptionsAreApplied() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        FwUpdSettings changed = wizard.module->Settings();
        changed.protocolLogWanted = 1;
        changed.portLogWanted = 1;
        wizard.module->SetSettings(changed);
        wizard.Start();
        wizard.frame->OnNext();
        QVERIFY(wizard.frame->logOptionsButton->isVisible());
        QVERIFY(!wizard.reader.IsConnected());
        wizard.frame->EnableProtocolLog();
        const std::string trace = wizard.module->Logs().protocolLog;
        QVERIFY(!trace.empty() && std::filesystem::exists(trace));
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
        QVERIFY(!std::filesystem::exists(trace));
        QCOMPARE(int(wizard.frame->Settings().protocolLogActive), 0);
    }

    // Done and error kinds never reach the page; a datum from a worker reaches it and is
    // acknowledged.
    void progressHandOver() {
        Wizard wizard;
        wizard.Start();
        wizard.module->ExpectAcknowledgement();
        QCOMPARE(wizard.frame->ShowProgress(nullptr, PROGRESS_DONE), 0);
        QCOMPARE(wizard.frame->ShowProgress(nullptr, PROGRESS_ERROR), 0);
        QVERIFY(!wizard.module->ReportAcknowledged());
        std::atomic<int> result{-1};
        std::thread worker([&] { result = wizard.frame->ShowProgress("text\n", PROGRESS_TEXT); });
        QTRY_COMPARE_WITH_TIMEOUT(result.load(), 1, 20000);
        worker.join();
    }

    // Cancel, Escape, the close box and SIGTERM, while an update worker reports (started here
    // without Start Update, so Cancel stays enabled): the worker is cancelled and waited for,
    // the port is closed, the protocol log of the unfinished run is deleted, and the wizard's
    // run returns 0. No trace file is made before the first exchange.
    void closingWhileAnUpdateRuns_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close box") << "close";
        QTest::newRow("SIGTERM") << "signal";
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
        bool traceBefore = true;
        bool started = false;
        if (road == "signal") QVERIFY(InstallTerminationHandler(&CloseWizardOnSignal));
        const auto handlers = qScopeGuard([] { RemoveTerminationHandler(); });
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
            // Nothing was traced yet: no trace file. One exchange with the trace on, as the
            // Detect page has it, so the protocol log exists.
            traceBefore = std::filesystem::exists(work.File("zvrlx_log.txt"));
            frame->EnableProtocolLog();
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
                } else if (road == "signal") {
                    ::raise(SIGTERM);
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
        QVERIFY(!traceBefore);
        QVERIFY(logWritten);
        QCOMPARE(TerminationSignal(), road == "signal" ? SIGTERM : 0);
        QVERIFY(module.reports >= 5);
        QCOMPARE(int(module.WorkerRunning()), 0);
        QVERIFY(!module.WorkerHeld());
        QVERIFY(!reader.IsConnected());
        QVERIFY(!std::filesystem::exists(work.File("zvrlx_log.txt")));
        // The pages were walked without a file: Process Update says so on entry, and nothing else
        // is said, not even by the cancelled run.
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(texts[0].rfind("The opening of the firmware file failed\n", 0) == 0, texts[0].c_str());
    }

    // Show Logfile starts the desktop's viewer for each kept log without waiting for it; when
    // the viewer cannot be started, or fails, one box names the full path of each such file.
    void showLogfileNamesWhatItCannotOpen_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("box");
        QTest::newRow("no viewer") << "missing" << true;
        QTest::newRow("viewer fails") << "exit 4" << true;
        // It stays open (a viewer that waits for its window), and the path is one argument.
        QTest::newRow("viewer opens the files") << "record" << false;
    }
    void showLogfileNamesWhatItCannotOpen() {
        QFETCH(QString, opener);
        QFETCH(bool, box);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        const std::string script = wizard.work.File("opener.sh");
        const std::string recorded = wizard.work.File("opened.txt");
        const std::string viewers = wizard.work.File("viewers.pid");
        if (opener == "missing") {
            setenv("ZV_OPEN_COMMAND", wizard.work.File("no-such-viewer").c_str(), 1);
        } else {
            std::ofstream(script) << "#!/bin/sh\n"
                                  << (opener == "record"
                                          ? "echo $$ >> '" + viewers + "'\nprintf '%s\\n' \"$1\" >> '" +
                                                recorded + "'\nexec sleep 30\n"
                                          : opener.toStdString() + "\n");
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            setenv("ZV_OPEN_COMMAND", script.c_str(), 1);
        }
        wizard.Start();
        wizard.frame->Settings().protocolLogWanted = 1;
        // The logs of a run, one under a name a shell would take for two commands.
        QVERIFY(!wizard.module->ClaimProtocolLog().empty());
        QCOMPARE(wizard.module->OpenUpdateLog("FwUpdLogFile_RM-45; touch injected.txt"), 0);
        const std::string protocolLog = wizard.work.File(wizard.module->Logs().protocolLog);
        const std::string updateLog = wizard.work.File(wizard.module->Logs().updateLog);
        wizard.frame->ShowLogfileButton(true);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(wizard.frame->showLogfileButton, Qt::LeftButton);
        // The window goes on while a viewer runs (this one for 30 s).
        QVERIFY(clock.elapsed() < 10000);
        if (box) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes().size(), size_t(1), 20000);
            QCOMPARE(boxes.Boxes()[0].text,
                     "The log files could not be opened with the desktop's viewer. You find "
                     "them here:\n\n" +
                         protocolLog + "\n" + updateLog);
            QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
        } else {
            // Each file goes to a viewer of its own; the viewers run side by side.
            std::vector<std::string> both{protocolLog, updateLog};
            std::sort(both.begin(), both.end());
            QTRY_COMPARE_WITH_TIMEOUT(SortedLines(recorded), both, 20000);
            QTest::qWait(100);
            QCOMPARE(Texts(boxes), std::vector<std::string>{});
            // The viewers outlive the window; the test ends its own.
            for (const std::string& pid : SortedLines(viewers)) kill(std::stoi(pid), SIGTERM);
        }
        QVERIFY(!std::filesystem::exists(wizard.work.File("injected.txt")));
        unsetenv("ZV_OPEN_COMMAND");
    }

    // A viewer outlives the window: Finish while it runs neither kills it nor shows a box, the
    // window goes without a crash, and the viewer's later end passes unnoticed.
    void finishLeavesARunningViewerAlone() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        const std::string pidFile = wizard.work.File("viewer.pid");
        const std::string script = wizard.work.File("viewer.sh");
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile << ".part'\nmv '" << pidFile
                              << ".part' '" << pidFile << "'\nexec sleep 30\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        setenv("ZV_OPEN_COMMAND", script.c_str(), 1);
        wizard.Start();
        QCOMPARE(wizard.module->OpenUpdateLog("FwUpdLogFile_RM-45.txt"), 0);
        wizard.frame->ShowLogfileButton(true);
        QTest::mouseClick(wizard.frame->showLogfileButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(pidFile), 20000);
        const pid_t viewer = std::stoi(SortedLines(pidFile).at(0));
        unsetenv("ZV_OPEN_COMMAND");

        wizard.frame->SetCancelCaption("&Finish");
        QTest::mouseClick(wizard.frame->cancelButton, Qt::LeftButton);
        QVERIFY(!wizard.frame->isVisible());
        wizard.frame.reset();
        QTest::qWait(200);
        QVERIFY(Running(viewer));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});

        kill(viewer, SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!Running(viewer), 20000);
        QTest::qWait(200);
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // The pages exist before the frame knows its settings file: nothing is written until then,
    // not even under an empty name in the working folder.
    void nothingIsWrittenBeforeTheSettingsFileIsKnown() {
        zv::os::MessageBoxRecorder boxes;
        TempDir work;
        const std::string previous = QDir::currentPath().toStdString();
        QCOMPARE(chdir(work.Path().c_str()), 0);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, work.Path().c_str(), IN_CREATE | IN_MOVED_TO) >= 0);
        {
            ZVDM_RLXReaderModule reader;
            ZVDM_FwUpdModule module(&reader);
            ZVDM_FwUpdMainDialog frame(&module, &reader, false);
            frame.OnInitDialog();
        }
        char events[4096];
        const ssize_t n = read(watch, events, sizeof events);
        close(watch);
        QCOMPARE(chdir(previous.c_str()), 0);
        QVERIFY2(n<0, n> 0 ? reinterpret_cast<inotify_event*>(events)->name : "");
    }

    // An authentication-key setting the login cannot use is said once, at the start, with what
    // it must hold; a good one, or none, says nothing.
    void malformedKeySettingIsSaidOnce_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("warned");
        QTest::newRow("not set") << "" << false;
        QTest::newRow("64 digits") << QString(64, 'a') << false;
        QTest::newRow("63 digits") << QString(63, 'A') << true;
        QTest::newRow("not hexadecimal") << "not a key" << true;
    }
    void malformedKeySettingIsSaidOnce() {
        QFETCH(QString, value);
        QFETCH(bool, warned);
        if (value.isEmpty()) {
            unsetenv(kAuthenticationKeySetting);
        } else {
            setenv(kAuthenticationKeySetting, value.toStdString().c_str(), 1);
        }
        zv::os::MessageBoxRecorder boxes;
        {
            Wizard wizard;
            wizard.Start();
            wizard.frame->OnNext();
            wizard.frame->OnBack();
        }
        unsetenv(kAuthenticationKeySetting);
        const std::string warning =
            "The environment variable ZV_AUTHENTICATION_KEY must hold 64 hexadecimal digits, the 32 bytes of "
            "the reader's AES key.\n\nIts value is not used: the login proposes the built-in key.";
        std::vector<std::string> said;
        for (const std::string& text : Texts(boxes)) {
            if (text.find(kAuthenticationKeySetting) != std::string::npos) said.push_back(text);
        }
        QCOMPARE(said, warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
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

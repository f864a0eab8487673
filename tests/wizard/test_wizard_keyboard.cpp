// The wizard worked from the keyboard alone, on the real pages against the simulated reader:
// the demo from Welcome to Finish by keys over TCP/IP and a serial port, with the Tab order of
// every page on the way (the lists left by Tab with their choice kept); the Alt letters of
// each page; Escape, Cancel and the close box during an update (the run stops by its rule and
// the window says how it ended before it goes); and the port field at two window sizes.
// Screenshots of every page at the smallest window (828x334) and at 1600x1000.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "firmware_files.h"
#include "tests/common/real_time.h"
#include "wizard/dlg_log_options.h"
#include "wizard/dlg_reader_authent.h"
#include "wizard/page_process_update.h"
#include "wizard/page_select_file.h"
#include "wizard/page_summary.h"
#include "wizard/port_combo_box.h"
#include "wizard_fixture.h"

using namespace wiztest;
using zv::sim::fw::MakeTestImage;

namespace {

// The smallest window the wizard has, and a large one.
const QSize kSmallest(828, 334);
const QSize kLarge(1600, 1000);

QWidget* Focused() {
    return QApplication::focusWidget();
}

QString FocusName() {
    return Focused() != nullptr ? Focused()->objectName() : QString("<none>");
}

// A key pressed as the keyboard gives it: to the widget with the focus (shortcuts first).
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = Focused();
    QVERIFY2(target != nullptr, "no widget has the focus");
    QTest::keyClick(target, key, modifiers);
}

// Types text into the field with the focus, over what it holds.
void TypeOver(const QString& text) {
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Focused(), text);
}

// The names of the controls Tab (or Shift+Tab) visits from the focus until it is back there.
QStringList TabCycle(bool backwards = false) {
    QStringList names;
    QWidget* start = Focused();
    for (int i = 0; i < 40 && start != nullptr; ++i) {
        names << FocusName();
        QTest::keyClick(Focused(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (Focused() == start) return names;
    }
    return names << "<not back where it started>";
}

// Tab's cycle is `expected`, and Shift+Tab goes it backwards.
void CheckTabCycle(const QStringList& expected, const char* page) {
    const QStringList forward = TabCycle();
    QVERIFY2(forward == expected, qPrintable(QString("%1: Tab goes %2").arg(page, forward.join(", "))));
    QStringList back{expected.first()};
    for (qsizetype i = expected.size() - 1; i > 0; --i) back << expected[i];
    const QStringList backward = TabCycle(true);
    QVERIFY2(backward == back, qPrintable(QString("%1: Shift+Tab goes %2").arg(page, backward.join(", "))));
}

// Pictures of the window at the smallest size and at a large one; it is left at the smallest.
void Shots(QWidget* frame, const QString& name) {
    for (const QSize& size : {kLarge, kSmallest}) {
        frame->resize(size);
        QTest::qWait(30);
        Screenshot(frame, QString("keys_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }
}

// The row of the list that is selected, as its first column reads ("" when none).
QString Chosen(const QTableWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? QString() : list->item(selected.first()->row(), 0)->text();
}

// Whether the whole of the last block of the view that starts with `text` shows.
bool InView(QPlainTextEdit* view, const QString& text) {
    for (QTextBlock block = view->document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (!block.text().startsWith(text)) continue;
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        const QRect area = view->viewport()->rect();
        return area.contains(view->cursorRect(QTextCursor(block))) && area.contains(view->cursorRect(end));
    }
    return false;
}

// The Alt letters of the visible controls of the window: the letter and the control it
// reaches (a label's field). A letter twice is listed twice.
std::multimap<QChar, QString> AltLetters(QWidget* window) {
    std::multimap<QChar, QString> letters;
    const auto letterOf = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '&') continue;
            if (text[i + 1] != '&') return text[i + 1].toUpper();
            ++i;
        }
        return QChar();
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        if (const QChar letter = letterOf(button->text()); !letter.isNull())
            letters.emplace(letter, button->objectName());
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->buddy() == nullptr) continue;
        if (const QChar letter = letterOf(label->text()); !letter.isNull())
            letters.emplace(letter, label->buddy()->objectName());
    }
    return letters;
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<zv::sim::ReaderService> service_;
    std::unique_ptr<TempDir> files_;

    // The reader (by default the one of the ACC files) on TCP/IP and, when asked, on a
    // pseudo-terminal known as serial port 7 (under `device`, a name of its own for it, when
    // one is given).
    bool StartReader(bool serial, uint16_t packetLength = 4096, const std::string& device = "",
                     std::optional<zv::sim::ReaderOptions> reader = std::nullopt) {
        zv::sim::ServiceOptions so;
        so.reader = reader ? *reader : AccReader(packetLength);
        so.reader.baud = 921600;  // the first rate the search tries
        so.tcpPort = 0;
        so.pty = serial;
        service_ = wiztest::StartReader(so);
        if (!service_) return false;
        if (serial) {
            std::string name = service_->PtyPath();
            if (!device.empty()) {
                std::filesystem::create_directories(std::filesystem::path(device).parent_path());
                std::filesystem::create_symlink(name, device);
                name = device;
            }
            setenv("ZVCOM_PORTS", ("7=" + name).c_str(), 1);
        }
        return true;
    }

    // The wizard started and shown at the smallest size, its window active (keys reach it).
    static bool Start(Wizard& wizard) {
        wizard.RunAsWizard();
        wizard.Start();
        wizard.frame->resize(kSmallest);
        wizard.frame->activateWindow();
        return QTest::qWaitForWindowActive(wizard.frame.get()) && wizard.frame->size() == kSmallest;
    }

    // On the Process Update page by the frame's buttons, the file chosen: Start Update pressed
    // by Enter and the run under way (a few packets through).
    ZVDM_FwUpdDlgProcessUpd* RunUnderWay(Wizard& wizard, bool untilTheEnd) {
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", std::to_string(service_->TcpPort()));
        wizard.WriteIni("LastPath", "Path", files_->Path());
        if (!Start(wizard) || !wizard.EnterDetect() || !wizard.PressDetect()) return nullptr;
        QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnNext();
        if (!scanned.wait(30000)) return nullptr;
        wizard.frame->selectFilePage->fileList->selectRow(0);
        wizard.frame->OnNext();
        wizard.frame->OnNext();
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        if (wizard.frame->CurrentPage() != page ||
            !QTest::qWaitFor([] { return FocusName() == "startButton"; }))
            return nullptr;
        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        Press(Qt::Key_Return);
        if (untilTheEnd) return finished.wait(120000) ? page : nullptr;
        return QTest::qWaitFor([&] { return wizard.module->Progress().currentPacket >= 3; }, 60000) ? page
                                                                                                    : nullptr;
    }

  private slots:
    void init() { files_ = std::make_unique<TempDir>(); }
    void cleanup() {
        if (service_) service_->Stop();
        service_.reset();
        files_.reset();
        unsetenv("ZVCOM_PORTS");
    }

    // The README's demo by keys alone, over TCP/IP and over a serial port: the demo's type-84
    // reader whose ACC runs 1.8.3 and the sample firmware files; the Detect page as entered,
    // TCP/IP stored, Tabs to the stored port type before any Alt letter; the serial port chosen
    // by its Alt letters, the address and port typed into the fields their letters reach,
    // Detect by Enter; Space on the chosen port type changes nothing; Next by Enter, every sample
    // file listed and the file chosen with the arrow keys (three Tabs to Next do not change it),
    // Enter to the Summary, which names the port as the Detect page did, Enter to Process Update
    // and Enter on Start Update at the smallest window: the finished page shows the controllers'
    // lines and the result; Alt+F finishes. On every page Tab goes in reading order and
    // Shift+Tab back.
    void fromWelcomeToFinishByKeys_data() {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("controllers");
        // A type-84 reader takes the files with its bootloader on TCP/IP, the others on a
        // serial port.
        QTest::newRow("TCP/IP") << false << "rm84-acc-bl-1.9.0.ulvo.fw.xml"
                                << QStringList{"rm84-acc-bl-1.9.0.ulvo.fw.xml", "rm84-bl-1.3.0.ulvo.fw.xml"}
                                << QStringList{"Controller ACC: from 1.8.3 to 1.9.0", "Controller BL: from "};
        QTest::newRow("serial port") << true << "rm84-acc-1.9.0.ulvo.fw.xml"
                                     << QStringList{"rm84-acc-1.9.0.ulvo.fw.xml", "rm84-kb-1.4.0.ulvo.fw.xml",
                                                    "rm84-rfc-2.6.0.ulvo.fw.xml"}
                                     << QStringList{"Controller ACC: from 1.8.3 to 1.9.0"};
    }
    void fromWelcomeToFinishByKeys() {
        QFETCH(bool, serial);
        QFETCH(QString, file);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, controllers);
        const zvtest::ScopedTimeScale scale(0.35);
        for (const auto& sample : std::filesystem::directory_iterator(SourceDir() + "/data/firmware"))
            std::filesystem::copy_file(sample.path(), files_->File(sample.path().filename().string()));
        zv::sim::ReaderOptions demo;
        demo.type = 84;
        demo.versions[zv::sim::Controller::Acc] = kRunning;
        QVERIFY(StartReader(serial, 0, "", demo));
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        // TCP/IP stored, at another port: the keys correct it, or choose the serial port.
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", "1");
        wizard.WriteIni("Port", "COM", "0");
        wizard.WriteIni("LastPath", "Path", files_->Path());
        ZVDM_FwUpdMainDialog* frame = wizard.frame.get();
        QVERIFY(Start(wizard));
        const bool shots = !serial;

        // Welcome.
        QCOMPARE(FocusName(), QString("nextButton"));
        CheckTabCycle({"nextButton", "cancelButton"}, "Welcome");
        if (shots) Shots(frame, "welcome");
        {
            QSignalSpy started(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
            Press(Qt::Key_Return);
            QCOMPARE(frame->CurrentPageId(), PAGE_DETECT);
            QVERIFY(started.wait(30000));
        }

        // Detect: nothing listed from the stored port; the focus on Detect. Of the port types
        // the stored one is the Tab stop, before any key has chosen it.
        ZVDM_FwUpdDlgDetect* detect = wizard.Detect();
        QCOMPARE(FocusName(), QString("detectButton"));
        QVERIFY(detect->detectButton->isDefault());
        CheckTabCycle({"detectButton", "logOptionsButton", "backButton", "cancelButton", "readerList",
                       "radioTcp", "ipAddressEdit", "ipPortEdit"},
                      "Detect as entered");
        QCOMPARE(FocusName(), QString("detectButton"));
        if (serial) {
            Press(Qt::Key_O, Qt::AltModifier);
            QTRY_VERIFY(detect->radioCom->isChecked());
            Press(Qt::Key_R, Qt::AltModifier);
            QCOMPARE(FocusName(), QString("comPortList"));
            for (int i = 0; i < 10 && detect->comPortList->currentData().toString() != "7"; ++i)
                Press(Qt::Key_Down);
            QCOMPARE(detect->comPortList->currentData().toString(), QString("7"));
            Press(Qt::Key_A, Qt::AltModifier);
            QCOMPARE(FocusName(), QString("busAddressEdit"));
            TypeOver("255");
        } else {
            QVERIFY(detect->radioTcp->isChecked());
            Press(Qt::Key_I, Qt::AltModifier);
            QCOMPARE(FocusName(), QString("ipAddressEdit"));
            TypeOver("127.0.0.1");
            Press(Qt::Key_P, Qt::AltModifier);
            QCOMPARE(FocusName(), QString("ipPortEdit"));
            TypeOver(QString::number(service_->TcpPort()));
        }
        {
            QSignalSpy detected(detect, &ZVDM_FwUpdDlgDetect::workFinished);
            Press(Qt::Key_Return);  // the default button: Detect
            QVERIFY(detected.wait(60000));
        }
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(wizard.Rows().size(), size_t(1));
        // The next step is Next: Enter and the focus are there.
        QCOMPARE(FocusName(), QString("nextButton"));
        QVERIFY(frame->nextButton->isDefault());
        const QStringList portControls =
            serial ? QStringList{"radioCom", "comPortList", "busAddressEdit", "moreButton"}
                   : QStringList{"radioTcp", "ipAddressEdit", "ipPortEdit"};
        CheckTabCycle(QStringList{"nextButton", "cancelButton", "readerList"} + portControls +
                          QStringList{"detectButton", "logOptionsButton", "backButton"},
                      "Detect");
        if (shots) Shots(frame, "detect");
        if (serial) Screenshot(frame, "keys_detect_serial_828x334");
        // Space on the chosen port type (three Tabs from Next) changes nothing: the reader stays
        // listed and Next leads on.
        for (int i = 0; i < 3; ++i) Press(Qt::Key_Tab);
        QCOMPARE(FocusName(), portControls.first());
        Press(Qt::Key_Space);
        QTest::qWait(20);
        QVERIFY((serial ? detect->radioCom : detect->radioTcp)->isChecked());
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QVERIFY(frame->nextButton->isEnabled());
        for (int i = 0; i < 3; ++i) Press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), QString("nextButton"));

        // Select File: the focus in the list; the arrows choose, Tab leaves the list with its
        // choice, and three Tabs lead to Next.
        {
            QSignalSpy scanned(frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
            Press(Qt::Key_Return);
            QCOMPARE(frame->CurrentPageId(), PAGE_SELFILE);
            QVERIFY(scanned.wait(30000));
        }
        QTableWidget* files = frame->selectFilePage->fileList;
        QCOMPARE(FocusName(), QString("fileList"));
        // Every sample is listed; those the reader takes have no note beside them.
        QCOMPARE(files->rowCount(), int(std::distance(std::filesystem::directory_iterator(files_->Path()),
                                                      std::filesystem::directory_iterator())));
        QStringList rows;
        for (int r = 0; r < files->rowCount(); ++r) {
            if (files->item(r, 3)->text().isEmpty()) rows << files->item(r, 0)->text();
        }
        QCOMPARE(rows, listed);
        for (int i = 0; i < files->rowCount() && Chosen(files) != file; ++i) Press(Qt::Key_Down);
        QCOMPARE(Chosen(files), file);
        // A letter is no jump to a row.
        Press(Qt::Key_R);
        QCOMPARE(Chosen(files), file);
        CheckTabCycle({"fileList", "logOptionsButton", "backButton", "nextButton", "cancelButton", "pathEdit",
                       "selectPathButton"},
                      "Select File");
        QCOMPARE(Chosen(files), file);
        if (shots) Shots(frame, "select_file");
        for (int i = 0; i < 3; ++i) Press(Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("nextButton"));
        QCOMPARE(Chosen(files), file);
        Press(Qt::Key_Return);

        // Summary: the chosen file, the port as Detect named it; the focus on the text.
        QCOMPARE(frame->CurrentPageId(), PAGE_SUMMARY);
        QCOMPARE(FocusName(), QString("summaryText"));
        const QString summary = frame->summaryPage->textView->toPlainText();
        QVERIFY2(summary.contains("selected File:\t" + file), qPrintable(summary));
        const QString port =
            serial ? QString::fromStdString("detected at Port:\t7 - " + service_->PtyPath() +
                                            " with busaddress ")
                   : QString("detected at Port:\tTCP/IP with host address 127.0.0.1 and host port %1")
                         .arg(service_->TcpPort());
        QVERIFY2(summary.contains(port), qPrintable(summary));
        CheckTabCycle({"summaryText", "logOptionsButton", "backButton", "nextButton", "cancelButton"},
                      "Summary");
        if (shots) Shots(frame, "summary");
        if (serial) Screenshot(frame, "keys_summary_serial_828x334");
        Press(Qt::Key_Return);

        // Process Update: Enter on the focused Start Update starts the run; the page says how
        // to stop it, and Cancel stays for that.
        ZVDM_FwUpdDlgProcessUpd* page = frame->processUpdatePage;
        QCOMPARE(frame->CurrentPageId(), PAGE_PROCESSUPD);
        // (The window is active again once the box that showed while the file was read is gone.)
        QTRY_COMPARE(FocusName(), QString("startButton"));
        CheckTabCycle({"startButton", "logView", "logOptionsButton", "backButton", "cancelButton"},
                      "Process Update");
        if (shots) Shots(frame, "process_update");
        QCOMPARE(frame->size(), kSmallest);
        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        if (!serial) {
            // A large font, as a desktop may set it: the run's tail (two controllers and the
            // result) is then taller than what the view shows from its end.
            QFont large = page->logView->font();
            large.setPointSize(16);
            page->logView->setFont(large);
        }
        Press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(page->stopHint->isVisible() || finished.count() > 0, 30000);
        if (finished.count() == 0) {
            QVERIFY(page->stopHint->text().contains("Cancel or Esc"));
            QVERIFY(frame->cancelButton->isEnabled());
            if (shots) Screenshot(frame, "keys_process_update_running_828x334");
        }
        if (shots) {
            // A wait of the run (the flash written, the reader's reboot): the page says for what,
            // its bound and how long so far.
            QTRY_VERIFY_WITH_TIMEOUT(page->waitLine->isVisible(), 60000);
            QVERIFY2(QRegularExpression(R"(^Waiting for .+ \(up to \d+ s\): \d+ s$)")
                         .match(page->waitLine->text())
                         .hasMatch(),
                     qPrintable(page->waitLine->text()));
            Screenshot(frame, "keys_process_update_waiting_828x334");
        }
        QVERIFY(finished.count() > 0 || finished.wait(120000));
        QVERIFY(!page->waitLine->isVisible());
        QVERIFY(!wizard.module->Failed());
        QCOMPARE(service_->Reader().ControllerVersion(zv::sim::Controller::Acc), (zv::sim::Version{1, 9, 0}));

        // Finished, at the smallest window: the controllers' lines and the result in view; the
        // focus on Next Reader.
        QTest::qWait(30);
        for (const QString& line : controllers) QVERIFY2(InView(page->logView, line), qPrintable(line));
        QVERIFY(InView(page->logView, "Result: every controller holds the firmware of the file."));
        QVERIFY(!page->stopHint->isVisible());
        QCOMPARE(FocusName(), QString("nextButton"));
        QVERIFY(frame->nextButton->isDefault());
        Screenshot(frame, serial ? "keys_finished_serial_828x334" : "keys_finished_828x334");
        if (shots) {
            frame->resize(kLarge);
            QTest::qWait(30);
            Screenshot(frame, "keys_finished_1600x1000");
            frame->resize(kSmallest);
        }
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        Press(Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(!frame->isVisible());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // Every visible control that is no Tab stop of its own has an Alt letter, and no letter
    // stands twice on a page: here the Detect page's, with each port kind's controls, and the
    // other pages' with their frame.
    void altLettersOfEveryPage() {
        QVERIFY(StartReader(false));
        const auto image = MakeTestImage(300, kNew);
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard(true);  // the extended wizard shows every control
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", std::to_string(service_->TcpPort()));
        wizard.WriteIni("LastPath", "Path", files_->Path());
        QVERIFY(Start(wizard));
        ZVDM_FwUpdMainDialog* frame = wizard.frame.get();
        using Letters = std::multimap<QChar, QString>;
        const Letters frameLetters = {
            {'L', "logOptionsButton"}, {'B', "backButton"}, {'N', "nextButton"}, {'C', "cancelButton"}};
        const auto with = [&](Letters page) {
            page.insert(frameLetters.begin(), frameLetters.end());
            return page;
        };
        QCOMPARE(AltLetters(frame),
                 (Letters{{'N', "nextButton"}, {'C', "cancelButton"}, {'B', "backButton"}}));
        QVERIFY(wizard.EnterDetect());
        QVERIFY(wizard.PressDetect());
        QCOMPARE(AltLetters(frame), with({{'O', "radioCom"},
                                          {'U', "radioUsb"},
                                          {'T', "radioTcp"},
                                          {'R', "comPortList"},
                                          {'A', "busAddressEdit"},
                                          {'M', "moreButton"},
                                          {'I', "ipAddressEdit"},
                                          {'P', "ipPortEdit"},
                                          {'D', "detectButton"}}));
        QSignalSpy scanned(frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
        frame->OnNext();
        QVERIFY(scanned.wait(30000));
        QCOMPARE(AltLetters(frame), with({{'S', "selectPathButton"}, {'A', "showAllBox"}}));
        frame->selectFilePage->fileList->selectRow(0);
        frame->OnNext();
        QCOMPARE(AltLetters(frame), with({}));
        frame->OnNext();
        QCOMPARE(AltLetters(frame), with({{'U', "startButton"}, {'R', "repeatBox"}}));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // A box or a dialog over the window gives the keyboard back to the window when it closes,
    // also where no window manager does it: the focus is where it was.
    void theKeyboardComesBackAfterABox() {
        zv::os::MessageBoxRecorder recorder;
        Wizard wizard;
        QVERIFY(Start(wizard));
        QVERIFY(wizard.EnterDetect());
        QCOMPARE(FocusName(), QString("detectButton"));
        // A box the program shows, answered with Enter.
        const auto previous = zv::os::SetMessageBoxHandler(&ShowQtMessageBox);
        QTimer::singleShot(200, [] {
            if (auto* box = FindVisible<QMessageBox>()) QTest::keyClick(box, Qt::Key_Return);
        });
        zv::os::MessageBox("A box over the wizard", "", zv::os::kMbOk | zv::os::kMbIconInformation);
        zv::os::SetMessageBoxHandler(previous);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(wizard.frame.get()));
        QCOMPARE(FocusName(), QString("detectButton"));
        // The log options, opened by their letter and closed with Escape.
        QTimer::singleShot(200, [] {
            if (auto* dialog = FindVisible<ZVDM_FwUpdDlgLogOptions>())
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        Press(Qt::Key_L, Qt::AltModifier);
        QTRY_VERIFY(FindVisible<ZVDM_FwUpdDlgLogOptions>() == nullptr);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(wizard.frame.get()));
        QCOMPARE(FocusName(), QString("detectButton"));
    }

    // The login dialog by keys: the focus in the key field, Alt+T and Alt+K reach the fields,
    // Tab goes as the dialog reads, Enter presses the focused button (Cancel here).
    void authenticationDialogByKeys() {
        zv::os::MessageBoxRecorder boxes;
        ZVDM_RLXReaderModule reader;
        ZVDM_FwUpdDlgReaderAuthent dialog;
        dialog.reader = &reader;
        dialog.open();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(FocusName(), QString("keyField"));
        QCOMPARE(AltLetters(&dialog),
                 (std::multimap<QChar, QString>{
                     {'T', "keyTypeList"}, {'K', "keyField"}, {'L', "loginButton"}, {'C', "cancelButton"}}));
        Press(Qt::Key_T, Qt::AltModifier);
        QCOMPARE(FocusName(), QString("keyTypeList"));
        CheckTabCycle({"keyTypeList", "keyLengthField", "keyField", "loginButton", "cancelButton"}, "Login");
        Press(Qt::Key_K, Qt::AltModifier);
        QCOMPARE(FocusName(), QString("keyField"));
        QVERIFY(dialog.loginButton->isDefault());
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        QCOMPARE(FocusName(), QString("cancelButton"));
        Press(Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // Escape, Cancel (Alt+C) and the close box during an update stop it by the stop rule, and
    // the window says how the run ended, from the run's record, before it goes: each
    // controller's line, the result, what to do and the kept log. After the run, Escape
    // closes the window as Finish does, without that message.
    void stopDuringAnUpdateSaysHowItEnded_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Escape after the run") << "Escape after the run";
    }
    void stopDuringAnUpdateSaysHowItEnded() {
        QFETCH(QString, how);
        const bool afterTheRun = how == "Escape after the run";
        const zvtest::ScopedTimeScale scale(0.35);
        const auto image = MakeTestImage(afterTheRun ? 3000 : 40000, kNew);
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        QVERIFY(StartReader(false, 512));
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        ZVDM_FwUpdDlgProcessUpd* page = RunUnderWay(wizard, afterTheRun);
        QVERIFY(page != nullptr);
        QVERIFY(wizard.frame->cancelButton->isEnabled());
        if (afterTheRun) {
            QCOMPARE(wizard.frame->cancelButton->text(), QString("&Finish"));
        } else {
            QVERIFY(page->stopHint->isVisible());
            QCOMPARE(wizard.frame->cancelButton->text(), QString("&Cancel"));
        }
        const std::string log = wizard.module->Logs().updateLog;
        if (how == "close box") {
            wizard.frame->close();
        } else if (how == "Cancel") {
            Press(Qt::Key_C, Qt::AltModifier);
        } else {
            Press(Qt::Key_Escape);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.frame->isVisible(), 60000);
        QVERIFY(!wizard.module->WorkerRunning());
        const std::vector<std::string> texts = Texts(boxes);
        if (afterTheRun) {
            QCOMPARE(texts, std::vector<std::string>{});
            return;
        }
        QCOMPARE(wizard.module->GetLastError(), UPD_ERR_CANCELED);
        // The ACC keeps its old image: the reader keeps the upload aside until it is told to
        // write it, which a stopped run never does.
        QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Acc) != image);
        QCOMPARE(texts.size(), size_t(1));
        const std::string& told = texts[0];
        const std::string absoluteLog = std::filesystem::absolute(log).lexically_normal().string();
        QVERIFY2(told.rfind("The update was cancelled.\n\nController ACC: from 1.8.3 to 2.1.0, now ", 0) == 0,
                 told.c_str());
        for (const std::string& part :
             {std::string(": untouched\n"),
              std::string("\nResult: not every controller holds the firmware of the file, and none is left "
                          "half-written."),
              std::string("run the update again."), "\n\nThe update log is kept:\n" + absoluteLog}) {
            QVERIFY2(told.find(part) != std::string::npos, told.c_str());
        }
        QVERIFY(std::filesystem::exists(absoluteLog));
        // The log ends as the box tells, from the same record: its last line is the box's first,
        // and the box's result line is the log's line before it.
        const std::string logText = TempDir::Read(absoluteLog);
        QVERIFY2(logText.ends_with("\r\n" + told.substr(0, told.find('\n')) + "\r\n"), logText.c_str());
        const size_t result = told.find("\nResult: ");
        QVERIFY(result != std::string::npos);
        const std::string resultLine = told.substr(result + 1, told.find('\n', result + 1) - result - 1);
        QVERIFY2(logText.find("\r\n" + resultLine + "\r\nThe update was cancelled.\r\n") != std::string::npos,
                 logText.c_str());
        if (how == "Escape")
            ScreenshotBox(told, zv::os::kMbOk | zv::os::kMbIconInformation, "stopped_run_told");
    }

    // The serial port's field grows with the window: a long device name shows whole in a large
    // window and shortened in the middle at the smallest, the whole name as its tooltip; its
    // drop-down list ends at the window's edge there and shows the name whole when there is
    // room.
    void portFieldGrowsWithTheWindow() {
        const std::string device =
            files_->Path() + "/serial/by-id/usb-Zorv_Reader_Interface_RM84_0123456789ABCDEF0123-if00-port0";
        QVERIFY(StartReader(true, 4096, device));
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "COM", "7");
        QVERIFY(Start(wizard));
        QVERIFY(wizard.EnterDetect());
        auto* field = qobject_cast<PortComboBox*>(wizard.Detect()->comPortList);
        QVERIFY(field != nullptr);
        const QString whole = QString::fromStdString("7 - " + device);
        QCOMPARE(field->currentText(), whole);
        QCOMPARE(field->toolTip(), whole);
        int widthAt[2] = {};
        int index = 0;
        for (const QSize& size : {kSmallest, kLarge}) {
            wizard.frame->resize(size);
            QTest::qWait(30);
            widthAt[index++] = field->width();
            const QString shown = field->ShownText();
            const bool large = size == kLarge;
            const QString where = QString("at %1x%2: %3").arg(size.width()).arg(size.height()).arg(shown);
            if (large) {
                QVERIFY2(shown == whole, qPrintable(where));
            } else {
                // The number and the device's end stay, the middle goes.
                QVERIFY2(shown != whole && shown.startsWith("7 - /") && shown.endsWith("-if00-port0") &&
                             shown.contains(QChar(0x2026)),
                         qPrintable(where));
            }
            // The drop-down list: inside the window, and the whole name where it fits.
            field->showPopup();
            QTest::qWait(30);
            QWidget* popup = field->view()->window();
            const QRect window(wizard.frame->mapToGlobal(QPoint(0, 0)), wizard.frame->size());
            QVERIFY2(popup->geometry().right() <= window.right() + 1, qPrintable(where));
            // Wider than the field where the window has room for more of the name.
            if (!large) QVERIFY2(popup->width() > field->width() + 100, qPrintable(where));
            if (large)
                QVERIFY(field->view()->visualRect(field->model()->index(field->currentIndex(), 0)).width() >=
                        field->fontMetrics().horizontalAdvance(whole));
            Screenshot(wizard.frame.get(),
                       QString("keys_port_field_%1x%2").arg(size.width()).arg(size.height()));
            Screenshot(popup, QString("keys_port_list_%1x%2").arg(size.width()).arg(size.height()));
            field->hidePopup();
        }
        QVERIFY2(widthAt[1] > widthAt[0] + 300,
                 qPrintable(QString("%1 -> %2").arg(widthAt[0]).arg(widthAt[1])));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }
};

QTEST_MAIN(KeyboardTest)
#include "test_wizard_keyboard.moc"

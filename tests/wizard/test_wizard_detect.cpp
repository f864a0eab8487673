// The Detect page against the simulated reader on TCP, a pseudo-terminal and simulated USB:
// the rows it lists, naming from the master database, which readers it accepts, the serial
// refusals, and the login of a reader that wants its key.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>
#include <cstring>
#include <filesystem>

#include "files/master_db.h"
#include "tests/common/fake_serial_devices.h"
#include "tests/common/real_time.h"
#include "tests/common/stopped_lock_holder.h"
#include "wizard/dlg_reader_authent.h"
#include "wizard_fixture.h"

using namespace wiztest;

namespace {

// A key that the simulated reader is given (AES-256, 32 bytes).
std::vector<uint8_t> ReaderKey() {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
    return key;
}
std::string HexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

class DetectTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<zv::sim::ReaderService> StartTcp(zv::sim::ReaderOptions reader, Wizard& wizard) {
        zv::sim::ServiceOptions so;
        so.reader = reader;
        so.tcpPort = 0;
        auto service = StartReader(so);
        if (service) {
            wizard.WriteIni("Port", "Type", "TCP");
            wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
            wizard.WriteIni("Port", "IPPort", std::to_string(service->TcpPort()));
        }
        return service;
    }

    // A reader that wants its key, on TCP: Detect pressed, and the login dialog that opened.
    ZVDM_FwUpdDlgReaderAuthent* DetectLockedReader(Wizard& wizard,
                                                   std::unique_ptr<zv::sim::ReaderService>& service) {
        zv::sim::ReaderOptions options;
        options.authKey = ReaderKey();
        service = StartTcp(options, wizard);
        if (!service) return nullptr;
        wizard.Start();
        if (!wizard.EnterDetect()) return nullptr;
        QTest::mouseClick(wizard.Detect()->detectButton, Qt::LeftButton);
        ZVDM_FwUpdDlgReaderAuthent* dialog = nullptr;
        QElapsedTimer clock;
        clock.start();
        while ((dialog = FindVisible<ZVDM_FwUpdDlgReaderAuthent>()) == nullptr && clock.elapsed() < 20000) {
            QTest::qWait(20);
        }
        return dialog;
    }

  private slots:
    void init() { unsetenv(kAuthenticationKeySetting); }

    // TCP: the row's texts, the name and family from the sample database, Next, and what the
    // settings record and the frame learn.
    void tcpReaderIsListedAndNamed() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        auto service = StartTcp(zv::sim::ReaderOptions{}, wizard);  // type 84
        QVERIFY(service);
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QVERIFY(wizard.Detect()->portKind == PortKind::Tcp);
        QCOMPARE(wizard.Detect()->ipAddressEdit->text(), QString("127.0.0.1"));
        QVERIFY(!wizard.frame->nextButton->isEnabled());

        QVERIFY(wizard.PressDetect());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        const auto rows = wizard.Rows();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0], (std::vector<std::string>{"RM-84", "Ulvo HF-Desktop", "65620", "2.5.0"}));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->readerName, std::string("RM-84"));
        QCOMPARE(wizard.frame->readerFamily, std::string("Ulvo HF-Desktop"));
        QCOMPARE(wizard.frame->portText, std::string("TCP/IP"));
        QCOMPARE(wizard.frame->Settings().portType, 2);
        QCOMPARE(wizard.frame->Settings().ipAddressText, std::string("127.0.0.1"));
        QCOMPARE(wizard.module->ReaderInformation().GetReaderType(), uint16_t(84));
        QCOMPARE(wizard.ReadIni("Port", "IPPort"), std::to_string(service->TcpPort()));
        Screenshot(wizard.frame.get(), "detect_tcp");

        // Next hands the settings to the module and keeps the reader connected; Back and Next
        // again list it anew without asking the reader.
        wizard.frame->OnNext();
        QCOMPARE(wizard.module->Settings().ipPort, int(service->TcpPort()));
        QVERIFY(wizard.reader.IsConnected());
        service->Reader().ClearCommandLog();
        wizard.frame->OnBack();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.Rows().size(), size_t(1), 20000);
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QVERIFY(service->Reader().CommandSequence().empty());
    }

    // A reader type that neither the database nor the built-in list names is listed but not
    // accepted; so is a reader of a known type behind a database that lacks it.
    void unknownReaderIsNotAccepted() {
        TempDir database;
        {
            ZVRD_XmlParser_ReaderMasterDatabase db;
            QCOMPARE(db.ReadFile(SourceDir() + "/data/xml-database/" + kMasterDbFileName, "", "",
                                 DefaultMasterDbFileKey()),
                     0);
            db.ReaderEntryMap.erase(84);
            QCOMPARE(db.WriteFile(database.File(kMasterDbFileName), "", "", DefaultMasterDbFileKey()), 0);
        }
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard(false, database.Path());
        auto service = StartTcp(zv::sim::ReaderOptions{}, wizard);
        QVERIFY(service);
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QVERIFY(wizard.PressDetect());
        const auto rows = wizard.Rows();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0][0], std::string("Unknown Reader"));
        QCOMPARE(rows[0][1], std::string("Ulvo ?"));
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        // A click on the row does not lead on either.
        QTest::mouseClick(
            wizard.Detect()->readerList->viewport(), Qt::LeftButton, {},
            wizard.Detect()->readerList->visualItemRect(wizard.Detect()->readerList->item(0, 0)).center());
        QTest::qWait(50);
        QVERIFY(!wizard.frame->nextButton->isEnabled());
    }

    void databaseThatCannotBeReadIsReported() {
        TempDir empty;
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard(false, empty.Path());
        wizard.Start();
        wizard.frame->OnNext();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes().size(), size_t(1), 20000);
        const std::string text = boxes.Boxes()[0].text;
        QVERIFY2(text.rfind("Database file " + empty.File(kMasterDbFileName) + " cannot be read.\n", 0) == 0,
                 text.c_str());
        QVERIFY(!wizard.frame->nextButton->isEnabled());
    }

    // A serial reader on a pseudo-terminal: the baud-rate search finds it, the bus address
    // it answered on becomes the page's, and the settings file learns it.
    void serialReaderOnPseudoTerminal() {
        zv::os::MessageBoxRecorder boxes;
        zv::sim::ServiceOptions so;
        so.reader.type = 84;
        so.reader.busAddress = 3;
        so.reader.baud = 921600;  // the first rate the search tries
        so.pty = true;
        auto service = StartReader(so);
        QVERIFY(service);
        setenv("ZVCOM_PORTS", ("7=" + service->PtyPath()).c_str(), 1);
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "COM", "7");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        // The entry names the device behind the number; the page keeps the number.
        QCOMPARE(wizard.Detect()->comPortList->currentData().toString(), QString("7"));
        QCOMPARE(wizard.Detect()->comPortList->currentText(),
                 QString::fromStdString("7 - " + service->PtyPath()));
        QCOMPARE(wizard.Detect()->busAddressEdit->text(), QString("255"));
        QVERIFY(wizard.PressDetect());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(wizard.Rows()[0][0], std::string("RM-84"));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->portText, std::string("COM7"));
        QCOMPARE(wizard.Detect()->busAddressEdit->text(), QString("3"));
        QCOMPARE(wizard.ReadIni("Port", "BusAdr"), std::string("3"));
        Screenshot(wizard.frame.get(), "detect_serial");
        unsetenv("ZVCOM_PORTS");
    }

    // The COM-port list shows the serial devices this computer has, each number with its
    // device (and an adapter's own name), without a port map; a reader behind a USB adapter
    // is found under the adapter's number.
    void serialAdaptersInThePortList() {
        zv::os::MessageBoxRecorder boxes;
        zv::sim::ServiceOptions so;
        so.reader.type = 84;
        so.pty = true;
        auto service = StartReader(so);
        QVERIFY(service);
        unsetenv("ZVCOM_PORTS");
        const FakeSerialDevices devices(service->PtyPath());
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "COM", "5");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QComboBox* list = wizard.Detect()->comPortList;
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
        const QString dev = QString::fromStdString(devices.Dev(""));
        QCOMPARE(entries, QStringList({"-", "1 - " + dev + "ttyS0", "3 - " + dev + "ttyS2",
                                       "5 - " + dev + "ttyUSB0 (" + FakeSerialDevices::kStableName + ")",
                                       "8 - " + dev + "ttyUSB3", "38 - " + dev + "ttyACM1"}));
        QCOMPARE(list->currentData().toString(), QString("5"));
        QVERIFY(wizard.PressDetect());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(wizard.frame->portText, std::string("COM5"));
        QCOMPARE(wizard.ReadIni("Port", "COM"), std::string("5"));
        list->showPopup();
        Screenshot(wizard.frame.get(), "detect_serial_devices");
        list->hidePopup();
    }

    // The serial port log the wizard switches on is a file of its own: a file of the user's
    // own under the log's name (the log of a run that was killed, say) keeps its bytes, mode
    // and inode while the wizard logs under the next numbered name, and the close deletes
    // only that one.
    void serialPortLogIsTheWizardsOwn() {
        zv::os::MessageBoxRecorder boxes;
        zv::sim::ServiceOptions so;
        so.reader.type = 84;
        so.reader.baud = 921600;  // the first rate the search tries
        so.pty = true;
        auto service = StartReader(so);
        QVERIFY(service);
        setenv("ZVCOM_PORTS", ("7=" + service->PtyPath()).c_str(), 1);
        const auto unset = qScopeGuard([] { unsetenv("ZVCOM_PORTS"); });
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "COM", "7");
        FwUpdSettings changed = wizard.module->Settings();
        changed.portLogWanted = 1;
        changed.portLogLevel = 2;
        wizard.module->SetSettings(changed);
        const std::string earlier = wizard.work.Write("ZVCOM_LogFile_V03.04.01_COM7.txt", "killed run\r\n");
        QCOMPARE(::chmod(earlier.c_str(), 0644), 0);
        struct stat before {};
        QCOMPARE(::lstat(earlier.c_str(), &before), 0);
        const auto unchanged = [&] {
            struct stat now {};
            return ::lstat(earlier.c_str(), &now) == 0 && now.st_ino == before.st_ino &&
                   (now.st_mode & 07777) == 0644 && TempDir::Read(earlier) == "killed run\r\n";
        };
        const std::string own = wizard.work.File("ZVCOM_LogFile_V03.04.01_COM7_2.txt");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        for (int detect = 0; detect < 2; ++detect) {  // the second one starts the log anew
            QVERIFY(wizard.PressDetect());
            QCOMPARE(wizard.Rows().size(), size_t(1));
            QVERIFY(unchanged());
            QVERIFY2(TempDir::Read(own).find(" COM7 log started: ") != std::string::npos,
                     TempDir::Read(own).c_str());
        }
        wizard.Close();
        QVERIFY(unchanged());
        QVERIFY(!std::filesystem::exists(own));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // Readers that cannot be updated over a serial (Bluetooth) port are listed with the reason
    // and Next stays disabled.
    void serialRefusals_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("device");
        QTest::newRow("94") << 94 << "RM-94 Reader";
        QTest::newRow("140") << 140 << "RM-140 Scanner";
        QTest::newRow("396") << 396 << "RM-396 Scanner";
        QTest::newRow("652") << 652 << "RM-652 Scanner";
    }
    void serialRefusals() {
        QFETCH(int, type);
        QFETCH(QString, device);
        zv::os::MessageBoxRecorder boxes;
        zv::sim::ServiceOptions so;
        so.reader.type = static_cast<uint16_t>(type);
        so.reader.baud = 921600;
        so.pty = true;
        auto service = StartReader(so);
        QVERIFY(service);
        setenv("ZVCOM_PORTS", ("9=" + service->PtyPath()).c_str(), 1);
        Wizard wizard;
        wizard.WriteIni("Port", "COM", "9");
        FwUpdSettings changed = wizard.module->Settings();
        changed.protocolLogWanted = 1;
        wizard.module->SetSettings(changed);
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QVERIFY(wizard.PressDetect());
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(texts[0].rfind("The update of the " + device.toStdString() + " cannot   \r\nbe done via ",
                                0) == 0,
                 texts[0].c_str());
        QVERIFY(texts[0].find("and start the update process again.   \r\n") != std::string::npos);
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(wizard.Rows()[0][0], "RM-" + std::to_string(type));
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        if (type == 94) {
            // Its logs are switched off; the firmware column shows both controllers.
            QCOMPARE(int(wizard.frame->Settings().protocolLogWanted), 0);
        } else {
            QCOMPARE(int(wizard.frame->Settings().protocolLogWanted), 1);
        }
        if (type == 94) {
            QVERIFY(wizard.Rows()[0][3].rfind("RFC:", 0) == 0);
            QVERIFY(wizard.Rows()[0][3].find("; ACC:") != std::string::npos);
            Screenshot(wizard.frame.get(), "detect_serial_refused");
        }
        unsetenv("ZVCOM_PORTS");
    }

    // No serial port to open (none on this computer, or none chosen), and no reader at a TCP port.
    void failuresAreReported() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "COM", "-");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QComboBox* list = wizard.Detect()->comPortList;
        QCOMPARE(list->currentText(), QString("-"));
        struct Row {
            QStringList ports;  // the list's entries after "-"
            std::string box;
            const char* screenshot;
        };
        const Row rows[] = {
            {{},
             "No serial port was found on this computer.\n\nPlease connect the Reader via USB or TCP/IP, or "
             "connect a serial port and start the program again.",
             "detect_no_serial_port"},
            {{"7"},
             "No serial port is chosen.\n\nPlease choose the serial port of the Reader in the list 'Nr.'.",
             nullptr},
        };
        for (const Row& row : rows) {
            boxes.Clear();
            {
                const QSignalBlocker quiet(list);
                list->clear();
                list->addItem("-", QString("-"));
                for (const QString& port : row.ports) list->addItem(port, port);
                list->setCurrentIndex(0);
            }
            QVERIFY(wizard.PressDetect());
            QCOMPARE(Texts(boxes), std::vector<std::string>{row.box});
            QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconError));
            QVERIFY(!wizard.frame->nextButton->isEnabled());
            QVERIFY(!wizard.reader.IsConnected());
            if (row.screenshot != nullptr)
                QVERIFY(ScreenshotBox(row.box, boxes.Boxes()[0].flags, row.screenshot));
        }

        // A TCP port where nobody listens.
        boxes.Clear();
        QTest::mouseClick(wizard.Detect()->radioTcp, Qt::LeftButton);
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("TCP"));
        wizard.Detect()->ipAddressEdit->setText("127.0.0.1");
        wizard.Detect()->ipPortEdit->setText("1");
        QVERIFY(wizard.PressDetect());
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        QVERIFY(boxes.Boxes()[0].text.rfind("The connection to the Reader failed.\nError in Modul ", 0) == 0);
    }

    // Status 0x19: the login dialog opens with the proposed key; a wrong key shows the
    // reader's status and the last state without the key, the right one lets the query
    // through and goes into the settings record.
    void loginOfAReaderThatWantsItsKey() {
        const std::string rightKey = HexOf(ReaderKey());
        const std::string wrongKey(64, '7');
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        std::unique_ptr<zv::sim::ReaderService> service;
        QSignalSpy finished(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        ZVDM_FwUpdDlgReaderAuthent* dialog = DetectLockedReader(wizard, service);
        QVERIFY(dialog != nullptr);
        finished.clear();
        std::string proposed;
        DefaultAuthenticationKey(proposed);
        QCOMPARE(dialog->keyField->text(), QString::fromStdString(proposed));
        QCOMPARE(dialog->keyTypeList->currentIndex(), 2);
        Screenshot(dialog, "reader_authent");

        // The wrong key.
        dialog->keyField->setText(QString::fromStdString(wrongKey));
        QSignalSpy login(dialog, &ZVDM_FwUpdDlgReaderAuthent::loginFinished);
        QTest::mouseClick(dialog->loginButton, Qt::LeftButton);
        QVERIFY(login.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes().size(), size_t(1), 20000);
        const std::string error = boxes.Boxes()[0].text;
        QCOMPARE(error,
                 std::string("The Reader did not accept the key.\n\nPlease check the Key-Type and the Key "
                             "and log in again.\n\nStatusbyte:...0x19"));
        QVERIFY(error.find(wrongKey) == std::string::npos);
        QVERIFY(dialog->isVisible());
        // The key is what the user corrects next.
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->keyField));
        QVERIFY(ScreenshotBox(error, boxes.Boxes()[0].flags, "reader_authent_key_not_accepted"));

        // The right key.
        dialog->keyField->setText(QString::fromStdString(rightKey));
        QTest::mouseClick(dialog->loginButton, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QCOMPARE(boxes.Boxes().size(), size_t(1));
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(int(wizard.frame->Settings().authenticationUsed), 1);
        QCOMPARE(wizard.frame->Settings().authenticationKey, rightKey);
        // The key does not stay in the reader object's command data.
        std::string held;
        wizard.reader.GetHexString(kAuthentKeyId, held);
        QCOMPARE(held, std::string(64, '0'));
        // Nor does the settings file get it.
        QVERIFY(TempDir::Read(wizard.IniPath()).find(rightKey) == std::string::npos);
    }

    // A reader that stops answering during Detect is told below the "No Reader detected" of
    // old: what failed on the port (its error, or the status the reader answered with), after
    // how long, and what to try.
    void aReaderThatStopsAnsweringSaysWhatFailed() {
        const zvtest::ScopedTimeScale scale(0.35);
        struct Row {
            const char* fault;
            std::vector<std::string> parts;  // in the box, in this order
            const char* shot;
        };
        const Row rows[] = {
            {"0x66:noanswer@1x0",
             {"No Reader detected\n\nNo answer from 127.0.0.1, port ", " within ", " s:\n",
              "\n\nPlease check that the Reader is switched on and reachable at this address and port, then "
              "press 'Detect' again."},
             "detect_no_answer"},
            {"0x66:status:0x84@1x0",
             {"No Reader detected\n\nThe exchange with 127.0.0.1, port ", " failed after ", " s:\n",
              "\n\nPlease check that the Reader"},
             nullptr},
        };
        for (const Row& row : rows) {
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard;
            auto service = StartTcp(zv::sim::ReaderOptions{}, wizard);
            QVERIFY(service);
            std::string error;
            const auto fault = zv::sim::ParseFaultRule(row.fault, &error);
            QVERIFY2(fault, error.c_str());
            service->Reader().AddFault(*fault);
            wizard.Start();
            QVERIFY(wizard.EnterDetect());
            boxes.Clear();
            QVERIFY(wizard.PressDetect());
            const auto texts = Texts(boxes);
            QCOMPARE(texts.size(), size_t(1));
            size_t at = 0;
            for (const std::string& part : row.parts) {
                at = texts[0].find(part, at);
                QVERIFY2(at != std::string::npos, (row.fault + std::string(": ") + texts[0]).c_str());
                at += part.size();
            }
            QVERIFY(!wizard.frame->nextButton->isEnabled());
            if (row.shot != nullptr)
                QVERIFY(ScreenshotBox(texts[0], zv::os::kMbOk | zv::os::kMbIconWarning, row.shot));
        }
    }

    // Cancelling the login leaves the reader unidentified.
    void cancelledLoginDetectsNoReader() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        std::unique_ptr<zv::sim::ReaderService> service;
        QSignalSpy finished(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        ZVDM_FwUpdDlgReaderAuthent* dialog = DetectLockedReader(wizard, service);
        QVERIFY(dialog != nullptr);
        finished.clear();
        QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QCOMPARE(
            Texts(boxes),
            std::vector<std::string>{
                "No Reader detected\n\nThe Reader at 127.0.0.1, port " + std::to_string(service->TcpPort()) +
                " asks for its key, and no login was made.\n\nPlease press 'Detect' again and "
                "log in with the Reader's key."});
        QCOMPARE(wizard.Rows().size(), size_t(0));
        QVERIFY(!wizard.frame->nextButton->isEnabled());
    }

    // One USB reader: listed and accepted. Two: both listed, Next waits for a row click, and
    // the clicked row's device is the one opened.
    void usbReaders() {
        TempDir devices;
        setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
        auto usbReader = [&](uint16_t type, uint32_t id) {
            zv::sim::ServiceOptions so;
            so.reader.type = type;
            so.usbDeviceId = id;
            so.usbDeviceDir = devices.Path();
            return StartReader(so);
        };
        zv::os::MessageBoxRecorder boxes;
        auto first = usbReader(84, 0x0000A1B2);
        QVERIFY(first);
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "USB");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QVERIFY(!wizard.Detect()->comPortList->isEnabled());
        QVERIFY(wizard.PressDetect());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(wizard.Rows()[0][0], std::string("RM-84"));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->portText, std::string("USB"));
        Screenshot(wizard.frame.get(), "detect_usb");

        // Detect pressed as the page is entered, before the page's own start has come (its
        // timer, then a queued call): that start, coming once Detect has ended, lists the reader
        // no second time (over USB the rows of several devices are added one by one).
        wizard.frame->OnNext();
        wizard.frame->OnBack();
        QVERIFY(wizard.PressDetect());
        wizard.Detect()->OnPageStart();
        QTest::qWait(300);
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QVERIFY(wizard.frame->nextButton->isEnabled());

        auto second = usbReader(101, 0xF00DBEEF);  // an id above 2^31
        QVERIFY(second);
        QVERIFY(wizard.PressDetect());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        const auto rows = wizard.Rows();
        QCOMPARE(rows.size(), size_t(2));
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        QVERIFY(!wizard.reader.IsConnected());
        Screenshot(wizard.frame.get(), "detect_usb_two");

        const int row = rows[0][0] == "RM-101" ? 0 : 1;
        QSignalSpy finished(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        QTableWidget* list = wizard.Detect()->readerList;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row, 0)).center());
        QVERIFY(finished.wait(30000));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->readerName, std::string("RM-101"));
        char id[32] = {};
        QCOMPARE(wizard.reader.ReadPortSetting("Device-ID", id, sizeof id), 0);
        uint32_t opened = 0;
        QVERIFY(ZVDM_FwUpdDlgDetect::ParseUsbDeviceId(id, opened));
        QCOMPARE(opened, 0xF00DBEEFu);
        QCOMPARE(wizard.module->ReaderInformation().GetReaderType(), uint16_t(101));

        // The arrow keys choose the other row as a click does; the focus stays in the list.
        wizard.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard.frame.get()));
        list->setFocus();
        finished.clear();
        QTest::keyClick(list, row == 0 ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(finished.wait(30000));
        QCOMPARE(wizard.frame->readerName, std::string("RM-84"));
        QCOMPARE(wizard.reader.ReadPortSetting("Device-ID", id, sizeof id), 0);
        QVERIFY(ZVDM_FwUpdDlgDetect::ParseUsbDeviceId(id, opened));
        QCOMPARE(opened, 0x0000A1B2u);
        QCOMPARE(wizard.module->ReaderInformation().GetReaderType(), uint16_t(84));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        unsetenv("ZVUSB_DEVICE_DIR");
    }

    // Enter presses the Detect page's Detect button; on the other pages it is Next's again.
    void enterDetectsOnTheDetectPage() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        auto service = StartTcp(zv::sim::ReaderOptions{}, wizard);
        QVERIFY(service);
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        QVERIFY(wizard.Detect()->detectButton->isDefault());
        QVERIFY(!wizard.frame->nextButton->isDefault());
        QSignalSpy finished(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        QTest::keyClick(wizard.frame.get(), Qt::Key_Return);
        QVERIFY(finished.wait(30000));
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});

        for (const bool forward : {true, false, false}) {
            forward ? wizard.frame->OnNext() : wizard.frame->OnBack();
            QTRY_VERIFY_WITH_TIMEOUT(!wizard.Detect()->IsBusy(), 20000);
            const bool detect = wizard.frame->CurrentPageId() == PAGE_DETECT;
            QCOMPARE(wizard.Detect()->detectButton->isDefault(), detect);
            QCOMPARE(wizard.frame->nextButton->isDefault(), !detect);
        }
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_WELCOME);
        QTest::keyClick(wizard.frame.get(), Qt::Key_Return);
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
    }

    // At the window's smallest size every field shows its longest value whole, also with a
    // large font, and the page keeps its layout when the busy indicator shows.
    void smallestWindowAndBusyIndicator() {
        const QFont font = QApplication::font();
        QFont large = font;
        large.setPointSizeF(font.pointSizeF() * 2);
        QApplication::setFont(large);
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(font); });
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        // A peer that takes the connection and never answers: the page stays busy for the
        // query's time-out.
        const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
        QCOMPARE(listen(silent, 1), 0);
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", std::to_string(ntohs(address.sin_port)));
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        wizard.frame->resize(wizard.frame->minimumSizeHint());
        QTest::qWait(50);
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        struct Field {
            QLineEdit* edit;
            const char* longest;
        };
        for (const Field& field : {Field{page->ipPortEdit, "65535"}, Field{page->busAddressEdit, "255"},
                                   Field{page->ipAddressEdit, "255.255.255.255"}}) {
            const QString shown = field.edit->text();
            field.edit->setText(field.longest);
            field.edit->clearFocus();
            // A field too narrow scrolls its text to keep the cursor in view.
            field.edit->setCursorPosition(0);
            const QImage fromStart = field.edit->grab().toImage();
            field.edit->setCursorPosition(field.edit->text().size());
            QVERIFY2(field.edit->grab().toImage() == fromStart, field.longest);
            field.edit->setText(shown);
        }
        QCOMPARE(page->ipPortEdit->text(), QString::number(ntohs(address.sin_port)));
        for (int column = 0; column < page->readerList->columnCount(); ++column) {
            const QHeaderView* header = page->readerList->horizontalHeader();
            QVERIFY(header->sectionSize(column) >= header->sectionSizeHint(column));
        }
        Screenshot(wizard.frame.get(), "detect_smallest_window");
        // The note over an empty list after a reader was let go: whole, below the header.
        page->ShowReaderNote(true);
        wizard.frame->resize(wizard.frame->minimumSizeHint());
        QTest::qWait(50);
        const QRect text = page->readerNote->contentsRect();
        QVERIFY(text.height() >= page->readerNote->fontMetrics().lineSpacing() * 2);
        QVERIFY(page->readerNote->height() >= page->readerNote->heightForWidth(page->readerNote->width()));
        QVERIFY(page->readerNote->mapTo(page, text.topLeft()).y() >=
                page->readerList->mapTo(page, QPoint(0, page->readerList->horizontalHeader()->height())).y());
        Screenshot(wizard.frame.get(), "detect_smallest_window_reader_let_go");
        page->ShowReaderNote(false);
        wizard.frame->resize(wizard.frame->minimumSizeHint());
        QTest::qWait(50);

        std::vector<QRect> before;
        const QList<QWidget*> widgets = page->findChildren<QWidget*>();
        for (const QWidget* w : widgets) before.push_back(w->geometry());
        QTest::mouseClick(page->detectButton, Qt::LeftButton);
        QVERIFY(page->IsBusy() && page->busyBar->isVisible());
        QTest::qWait(50);
        for (int i = 0; i < widgets.size(); ++i)
            QVERIFY2(widgets[i]->geometry() == before[size_t(i)], qPrintable(widgets[i]->objectName()));
        Screenshot(wizard.frame.get(), "detect_smallest_window_busy");
        wizard.frame->OnCancelWizard();
        close(silent);
    }

    // The address and the port keep every character typed, and Detect takes them only as they
    // are typed, whole and valid: four numbers of 0 to 255 and a port from 1 to 65535. Anything
    // else is refused in a box that names the field; nothing is clamped, filled in, connected
    // to or saved.
    void addressAndPortAreTakenAsTyped() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", "1");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        const std::string enterAddress =
            "\n\nPlease enter the Reader's IP address,\nfour numbers, each from 0 to 255,\nfor example "
            "192.168.0.10.";
        const std::string enterPort =
            "\n\nPlease enter the Reader's port,\na number from 1 to 65535, for example 10001.";
        const auto notValid = [](const char* field, const char* typed) {
            return std::string("The ") + field + " \"" + typed + "\" is not valid.";
        };
        struct Row {
            const char* address;
            const char* port;
            std::string box;  // empty: taken
            const char* screenshot = nullptr;
        };
        const std::vector<Row> rows = {
            // Taken as typed: connected to (nobody answers there) and saved.
            {"127.0.0.1", "65535", ""},
            {"127.0.0.1", "10001", ""},
            {"127.0.0.1", "70000", notValid("port", "70000") + enterPort, "detect_port_not_valid"},
            {"127.0.0.1", "0", notValid("port", "0") + enterPort},
            {"127.0.0.1", "", "No port is entered." + enterPort},
            {"127.0.0.1", "1O001", notValid("port", "1O001") + enterPort},
            {"127.0.0.1", "100010", notValid("port", "100010") + enterPort},
            // A character that does not fit stays in the field: the address is not another one.
            {"127.0.0.1.5", "10001", notValid("IP address", "127.0.0.1.5") + enterAddress},
            {"300.1.1.1", "10001", notValid("IP address", "300.1.1.1") + enterAddress,
             "detect_ip_address_not_valid"},
            {"127.0.0.300", "10001", notValid("IP address", "127.0.0.300") + enterAddress},
            {"127.0.0", "10001", "The IP address \"127.0.0\" is not complete." + enterAddress,
             "detect_ip_address_not_complete"},
            {"127.0.0.", "10001", "The IP address \"127.0.0.\" is not complete." + enterAddress},
            {"127..0.1", "10001", "The IP address \"127..0.1\" is not complete." + enterAddress},
            {"", "10001", "No IP address is entered." + enterAddress},
            // The first field that is wrong is named.
            {"300.1.1.1", "70000", notValid("IP address", "300.1.1.1") + enterAddress},
        };
        for (const Row& row : rows) {
            const std::string what = std::string(row.address) + " : " + row.port;
            boxes.Clear();
            page->ipAddressEdit->clear();
            QTest::keyClicks(page->ipAddressEdit, row.address);
            page->ipPortEdit->clear();
            QTest::keyClicks(page->ipPortEdit, row.port);
            QCOMPARE(page->ipAddressEdit->text(), QString(row.address));
            QCOMPARE(page->ipPortEdit->text(), QString(row.port));
            const std::string savedAddress = wizard.ReadIni("Port", "IPAdr");
            const std::string savedPort = wizard.ReadIni("Port", "IPPort");
            if (row.box.empty()) {
                QVERIFY(wizard.PressDetect());
                QCOMPARE(wizard.ReadIni("Port", "IPAdr"), std::string(row.address));
                QCOMPARE(wizard.ReadIni("Port", "IPPort"), std::string(row.port));
                for (const std::string& text : Texts(boxes)) {
                    QVERIFY2(text.rfind("The connection to the Reader failed.", 0) == 0 ||
                                 text.rfind("No Reader detected\n\n", 0) == 0,
                             (what + ": " + text).c_str());
                }
            } else {
                QSignalSpy worked(page, &ZVDM_FwUpdDlgDetect::workFinished);
                QTest::mouseClick(page->detectButton, Qt::LeftButton);
                QCOMPARE(Texts(boxes), std::vector<std::string>{row.box});
                QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
                QVERIFY(!page->IsBusy());
                QTest::qWait(20);
                QVERIFY2(worked.isEmpty(), what.c_str());
                QCOMPARE(wizard.ReadIni("Port", "IPAdr"), savedAddress);
                QCOMPARE(wizard.ReadIni("Port", "IPPort"), savedPort);
                if (row.screenshot != nullptr)
                    QVERIFY(ScreenshotBox(row.box, boxes.Boxes()[0].flags, row.screenshot));
            }
            // What the fields show is what was typed, whatever Detect made of it.
            QCOMPARE(page->ipAddressEdit->text(), QString(row.address));
            QCOMPARE(page->ipPortEdit->text(), QString(row.port));
        }
    }

    // The bus address keeps every character typed; one that is not a number from 0 to 255 is
    // neither saved nor used: Detect refuses it in a box that names the field. Nothing is saved
    // while typing ("999" passes "99" on the way): the settings file gets the address Detect
    // takes.
    void busAddressIsTakenAsTyped() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        wizard.WriteIni("Port", "BusAdr", "255");
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        const std::string enter =
            "\n\nPlease enter the Reader's bus address,\na number from 0 to 255, for example 255.";
        struct Row {
            const char* typed;
            std::string box;  // empty: taken
            const char* screenshot = nullptr;
        };
        const std::vector<Row> rows = {
            {"999", "The bus address \"999\" is not valid." + enter, "detect_bus_address_not_valid"},
            {"256", "The bus address \"256\" is not valid." + enter},
            {"1000", "The bus address \"1000\" is not valid." + enter},
            {"", "No bus address is entered." + enter},
            {"2x", "The bus address \"2x\" is not valid." + enter},
            {"0", ""},
            {"254", ""},
        };
        for (const Row& row : rows) {
            boxes.Clear();
            const std::string saved = wizard.ReadIni("Port", "BusAdr");
            page->busAddressEdit->clear();
            QTest::keyClicks(page->busAddressEdit, row.typed);
            QCOMPARE(page->busAddressEdit->text(), QString(row.typed));
            QCOMPARE(wizard.ReadIni("Port", "BusAdr"), saved);
            if (row.box.empty()) {
                QVERIFY(wizard.PressDetect());
                QCOMPARE(wizard.ReadIni("Port", "BusAdr"), std::string(row.typed));
                continue;
            }
            QSignalSpy worked(page, &ZVDM_FwUpdDlgDetect::workFinished);
            QTest::mouseClick(page->detectButton, Qt::LeftButton);
            QCOMPARE(Texts(boxes), std::vector<std::string>{row.box});
            QVERIFY(!page->IsBusy());
            QTest::qWait(20);
            QVERIFY(worked.isEmpty());
            QCOMPARE(wizard.ReadIni("Port", "BusAdr"), saved);
            QCOMPARE(page->busAddressEdit->text(), QString(row.typed));
            if (row.screenshot != nullptr)
                QVERIFY(ScreenshotBox(row.box, boxes.Boxes()[0].flags, row.screenshot));
        }
    }

    // Changing the port type, the COM port, the bus address, the IP address or the port
    // empties the list and disables Next until Detect; a Detect that refuses a field lists
    // nothing and leaves Next off.
    // The port type and the COM port are written to the settings file at once; an address or a
    // port only once Detect takes it.
    void portChangesEmptyTheList() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        auto service = StartTcp(zv::sim::ReaderOptions{}, wizard);
        QVERIFY(service);
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        const std::string port = page->ipPortEdit->text().toStdString();
        struct Change {
            const char* what;
            std::function<void()> act;
            const char* key;
            std::string value;
        };
        const std::vector<Change> changes = {
            {"COM-Port", [&] { QTest::mouseClick(page->radioCom, Qt::LeftButton); }, "Type", "SERIAL"},
            {"USB", [&] { QTest::mouseClick(page->radioUsb, Qt::LeftButton); }, "Type", "USB"},
            {"COM list",
             [&] {
                 page->comPortList->setCurrentIndex(0);
                 page->OnComPortChange(0);
             },
             "COM", "-"},
            {"bus address", [&] { page->busAddressEdit->setText("12"); }, "BusAdr", "255"},
            {"bus address handler", [&] { page->OnBusAddressChange(); }, "BusAdr", "255"},
            {"IP address, one character",
             [&] {
                 QTest::keyClick(page->ipAddressEdit, Qt::Key_End);
                 QTest::keyClick(page->ipAddressEdit, Qt::Key_Backspace);
             },
             "IPAdr", "127.0.0.1"},
            {"IP address, another one", [&] { page->ipAddressEdit->setText("127.0.0.2"); }, "IPAdr",
             "127.0.0.1"},
            {"port", [&] { QTest::keyClicks(page->ipPortEdit, "1"); }, "IPPort", port},
        };
        for (const Change& change : changes) {
            QTest::mouseClick(page->radioTcp, Qt::LeftButton);
            page->ipAddressEdit->setText("127.0.0.1");
            page->ipPortEdit->setText(QString::fromStdString(port));
            QVERIFY(wizard.PressDetect());
            QCOMPARE(wizard.Rows().size(), size_t(1));
            QVERIFY(wizard.frame->nextButton->isEnabled());
            change.act();
            QVERIFY2(wizard.Rows().empty(), change.what);
            QVERIFY2(!wizard.frame->nextButton->isEnabled(), change.what);
            QCOMPARE(wizard.ReadIni("Port", change.key), change.value);
            if (std::string(change.what) == "port") Screenshot(wizard.frame.get(), "detect_tcp_port_edited");
        }
        QCOMPARE(Texts(boxes), std::vector<std::string>{});

        // A field edited after Detect (which empties the list) and then refused by Detect: a box
        // says why, no reader is listed, Next stays off, nothing is saved; the port typed back
        // and taken by Detect lists the reader again.
        page->ipAddressEdit->setText("127.0.0.1");
        page->ipPortEdit->setText(QString::fromStdString(port));
        QVERIFY(wizard.PressDetect());
        QCOMPARE(wizard.Rows().size(), size_t(1));
        for (const char* typed : {"0", "70000", ""}) {
            page->ipPortEdit->setText(typed);
            QTest::mouseClick(page->detectButton, Qt::LeftButton);
            QCOMPARE(Texts(boxes).size(), size_t(1));
            boxes.Clear();
            QVERIFY2(wizard.Rows().empty(), typed);
            QVERIFY2(!wizard.frame->nextButton->isEnabled(), typed);
            QCOMPARE(wizard.ReadIni("Port", "IPPort"), port);
            QCOMPARE(page->ipPortEdit->text(), QString(typed));
        }
        page->ipPortEdit->setText(QString::fromStdString(port));
        QVERIFY(wizard.Rows().empty());
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        QVERIFY(wizard.PressDetect());
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
    }

    // A settings file that cannot be written (here a folder stands under its name) is told
    // once, not at every key the page writes, and the choices hold for the run all the same;
    // once the file can be written again, a later refusal is told again.
    void aSettingsFileThatCannotBeWrittenIsTold() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        std::filesystem::create_directory(wizard.IniPath());
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        const std::string told = "The settings cannot be saved in the file\n" + wizard.IniPath() +
                                 ":\nthe name is taken by something other than a regular file.\n\nNothing in "
                                 "the file was changed: the settings it holds are kept.\nWhat you choose "
                                 "now holds until the program ends,\nbut the next start will not know it.";
        QCOMPARE(Texts(boxes), std::vector<std::string>{told});
        QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
        QTest::mouseClick(page->radioUsb, Qt::LeftButton);
        QCOMPARE(wizard.frame->Settings().portType, 1);
        QCOMPARE(Texts(boxes), std::vector<std::string>{told});
        QVERIFY(ScreenshotBox(told, boxes.Boxes()[0].flags, "settings_not_saved"));

        std::filesystem::remove(wizard.IniPath());
        QTest::mouseClick(page->radioTcp, Qt::LeftButton);
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("TCP"));
        std::filesystem::remove(wizard.IniPath());
        std::filesystem::create_directory(wizard.IniPath());
        QTest::mouseClick(page->radioCom, Qt::LeftButton);
        QCOMPARE(Texts(boxes), (std::vector<std::string>{told, told}));
        std::filesystem::remove(wizard.IniPath());
    }

    // Whether a refusal was told is each wizard's own: a later wizard in the same process on
    // the same refusing file tells its user too.
    void aRefusalToldByOneWizardIsToldByTheNextToo() {
        zv::os::MessageBoxRecorder boxes;
        TempDir shared;
        const std::string ini = shared.File("ZorvFirmwareUpdateTool.ini");
        std::filesystem::create_directory(ini);
        const std::string told = "The settings cannot be saved in the file\n" + ini +
                                 ":\nthe name is taken by something other than a regular file.\n\nNothing in "
                                 "the file was changed: the settings it holds are kept.\nWhat you choose "
                                 "now holds until the program ends,\nbut the next start will not know it.";
        for (const int run : {1, 2}) {
            Wizard wizard;
            wizard.frame->SetSettingsFilePath(ini);
            wizard.Start();
            QVERIFY(wizard.EnterDetect());
            QCOMPARE(Texts(boxes), std::vector<std::string>(static_cast<size_t>(run), told));
        }
    }

    // A program stopped while it saved the settings holds the file's lock for good: the page
    // waits for it a bounded time, then reads and saves the settings without it, and the
    // user is told once, not at every key. Once the lock is free again, a later holder is
    // told again.
    void aSettingsFileLockedForTooLongIsToldOnce() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPPort", "4711");
        StoppedLockHolder holder(wizard.IniPath());
        QVERIFY(holder.Holding());
        wizard.Start();
        {
            // Nothing can happen in the wait: the holder is stopped.
            const zvtest::ScopedTimeScale scale(0.01);
            QVERIFY(wizard.EnterDetect());
        }
        ZVDM_FwUpdDlgDetect* page = wizard.Detect();
        const std::string told = "The settings file\n" + wizard.IniPath() +
                                 "\nhas been locked by another program for too long.\n\n"
                                 "The settings are read and saved without waiting for it.\n"
                                 "Should that program save them later,\nit may undo what you choose.";
        QCOMPARE(Texts(boxes), std::vector<std::string>{told});
        QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
        QCOMPARE(wizard.frame->Settings().portType, 2);
        QCOMPARE(page->ipPortEdit->text(), QString("4711"));
        QCOMPARE(wizard.ReadIni("Port", "BusAdr"), std::string("255"));
        QTest::mouseClick(page->radioUsb, Qt::LeftButton);
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("USB"));
        QCOMPARE(Texts(boxes), std::vector<std::string>{told});
        QVERIFY(ScreenshotBox(told, boxes.Boxes()[0].flags, "settings_lock_held"));

        holder.Release();
        QTest::mouseClick(page->radioCom, Qt::LeftButton);
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("SERIAL"));
        StoppedLockHolder later(wizard.IniPath());
        QVERIFY(later.Holding());
        {
            const zvtest::ScopedTimeScale scale(0.01);
            QTest::mouseClick(page->radioTcp, Qt::LeftButton);
        }
        QCOMPARE(Texts(boxes), (std::vector<std::string>{told, told}));
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("TCP"));
    }
};

QTEST_MAIN(DetectTest)
#include "test_wizard_detect.moc"

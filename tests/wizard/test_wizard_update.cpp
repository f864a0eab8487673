// Select File, Summary and Process Update against the simulated reader: which files are
// listed, what a restarted or left scan leaves, the summary's lines per controller, the
// progress hand-over, the end of a run with its logs, and whole updates through the widgets
// with the reader's flash and version checked afterwards.
#include <sys/stat.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "firmware_files.h"
#include "platform/os/time.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "simulator/firmware/image_version.h"
#include "tests/common/real_time.h"
#include "tests/common/record_text.h"
#include "update/install_history.h"
#include "wizard/dlg_reader_authent.h"
#include "wizard/page_process_update.h"
#include "wizard/page_select_file.h"
#include "wizard/page_summary.h"
#include "wizard/please_wait.h"
#include "wizard_fixture.h"

using namespace wiztest;
using zv::sim::Version;
using zv::sim::fw::MakeTestImage;

namespace {

// A file of format 2.0 for a type-80 reader (model C) with one RF controller image of
// version 2.1.0.
void WriteRfcFile(const std::string& path, const std::vector<uint8_t>& image) {
    WriteFile(path, 80, image, [&](FirmwareUpdateData& data) {
        data.criteria.hasOptional = 1;
        data.criteria.optionalEntries = {"MODEL=C"};
        data.ClearControllerMap();
        auto r = std::make_unique<FirmwareControllerRecord>();
        r->controllerType = CONTROLLER_RFC;
        r->controllerSubType = 1;
        r->checksum = CalcCrc16(0xFFFF, image.data(), image.size());
        r->dataSize = static_cast<int32_t>(image.size());
        r->data = image;
        r->firmwareVersion = "2.1.0";
        r->firmwareFile = "rfc.bin";
        data.AddRecord(std::move(r));
    });
}

// The key of a reader that asks for one (AES-256), and its text as the login takes it.
std::vector<uint8_t> ReaderKey() {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
    return key;
}
std::string ReaderKeyText() {
    std::string text;
    for (const uint8_t b : ReaderKey()) record_text::AppendHexByte(text, b);
    return text;
}

// Changes one Base64 character of the image data: the file's head still reads, its image no
// longer matches its checksum.
void DamageImage(const std::string& path) {
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t data = text.find("<data>");
    QVERIFY(data != std::string::npos);
    char& c = text[data + 6 + 10];
    c = c == 'A' ? 'B' : 'A';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file list's names as the rows show them, top to bottom.
std::vector<std::string> RowsInOrder(const ZVDM_FwUpdDlgSelFile* page) {
    std::vector<std::string> names;
    for (int r = 0; r < page->fileList->rowCount(); ++r)
        names.push_back(page->fileList->item(r, 0)->text().toStdString());
    return names;
}

std::vector<std::string> ListedFiles(const ZVDM_FwUpdDlgSelFile* page) {
    std::vector<std::string> names;
    for (int r = 0; r < page->fileList->rowCount(); ++r)
        names.push_back(page->fileList->item(r, 0)->text().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Keeps the program clock scaled while it lives.
class TimeScale {
  public:
    explicit TimeScale(double scale) : previous_(zv::os::TimeScale()) { zv::os::SetTimeScale(scale); }
    ~TimeScale() { zv::os::SetTimeScale(previous_); }

  private:
    double previous_;
};

// Clicks the button as the window system hands a click on: a window that a modal one blocks
// does not get it (a click sent to the widget itself would pass any modal window).
void ClickAsTheWindowSystem(QAbstractButton* button) {
    QWindow* window = button->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {},
                      window->mapFromGlobal(button->mapToGlobal(button->rect().center())));
}

// Waits while the UI goes on until pred holds or ms of real time have passed.
bool WaitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace

class UpdatePagesTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<zv::sim::ReaderService> service_;
    std::unique_ptr<TempDir> files_;

    // The reader on TCP, detected; the wizard on the Select File page with the folder typed
    // in and its first scan over.
    bool ToSelectFile(Wizard& wizard, const zv::sim::ReaderOptions& options, const std::string& folder) {
        return wiztest::ToSelectFile(wizard, options, folder, service_);
    }

    // Selects the listed file of that name.
    static bool Choose(Wizard& wizard, const std::string& name) {
        QTableWidget* list = wizard.frame->selectFilePage->fileList;
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->item(r, 0)->text().toStdString() == name) {
                list->selectRow(r);
                return wizard.frame->fileName == name;
            }
        }
        return false;
    }

    // Start Update clicked on the Process Update page, and the run waited for to its end.
    static bool StartAndFinish(ZVDM_FwUpdDlgProcessUpd* page) {
        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        return finished.wait(120000);
    }

    // Does `act`, looking every 20 ms for the "Please wait..." box meanwhile: the text the box
    // first showed ("" when none showed), its picture saved as <shot>.png.
    static QString PleaseWaitTextWhile(const char* shot, const std::function<void()>& act) {
        QString told;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* wait = FindVisible<ZVDM_FwUpdPleaseWait>();
            if (wait == nullptr || !told.isEmpty()) return;
            told = wait->findChild<QLabel*>("pleaseWaitText")->text();
            Screenshot(wait, shot);
        });
        look.start(20);
        act();
        look.stop();
        return told;
    }

    // As ToSelectFile, then the file chosen and Next twice: the Process Update page, entered.
    ZVDM_FwUpdDlgProcessUpd* ToProcessUpdate(Wizard& wizard, const zv::sim::ReaderOptions& options,
                                             const std::string& name) {
        if (!ToSelectFile(wizard, options, files_->Path()) || !Choose(wizard, name)) return nullptr;
        wizard.frame->OnNext();
        wizard.frame->OnNext();
        return wizard.frame->CurrentPageId() == PAGE_PROCESSUPD ? wizard.frame->processUpdatePage : nullptr;
    }

    // As ToProcessUpdate for a file with `image`, then Start Update and a few packets through.
    ZVDM_FwUpdDlgProcessUpd* RunUnderWay(Wizard& wizard, const std::vector<uint8_t>& image,
                                         uint16_t packetLength) {
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, AccReader(packetLength), "acc.ulvo.fw.xml");
        if (page == nullptr) return nullptr;
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        const bool underWay = WaitFor([&] { return page->currentPacketEdit->text().toInt() >= 3; }, 60000);
        return underWay ? page : nullptr;
    }

    // A file for the type-45 reader with an ACC image and a bootloader (as S3 records).
    void WriteAccAndBootloaderFile(const std::vector<uint8_t>& acc, const std::vector<uint8_t>& bootloader,
                                   const std::string& name = "acc-bl.ulvo.fw.xml",
                                   const std::string& accVersion = "2.1.0",
                                   const std::string& bootloaderVersion = "3.7.0") {
        WriteFile(files_->File(name), 45, acc, [&](FirmwareUpdateData& data) {
            data.controllerRecords.begin()->second->firmwareVersion = accVersion;
            const std::string text = record_text::SRecordText(bootloader, 32, 0x1000, true);
            auto r = std::make_unique<FirmwareControllerRecord>();
            r->controllerType = CONTROLLER_BL;
            r->controllerSubType = 1;
            r->data.assign(text.begin(), text.end());
            r->dataSize = static_cast<int32_t>(r->data.size());
            r->checksum = CalcCrc16(0xFFFF, r->data.data(), r->data.size());
            r->firmwareVersion = bootloaderVersion;
            r->firmwareFile = "bl.s19";
            data.AddRecord(std::move(r));
        });
    }

    // The type-45 reader with its ACC and bootloader targets, asking for its key, on TCP.
    bool StartReaderWithKey() {
        zv::sim::ReaderOptions options = AccReader();
        options.authKey = ReaderKey();
        zv::sim::fw::TransferSettings bootloader;
        bootloader.maxTimeoutMs = 65535;
        options.transfer[0x04] = bootloader;
        zv::sim::ServiceOptions so;
        so.reader = options;
        so.tcpPort = 0;
        service_ = StartReader(so);
        return service_ != nullptr;
    }

    // The wizard on the Detect page for the reader on TCP, with the files' folder stored.
    bool EnterDetectOnTcp(Wizard& wizard) {
        wizard.RunAsWizard();
        wizard.WriteIni("Port", "Type", "TCP");
        wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
        wizard.WriteIni("Port", "IPPort", std::to_string(service_->TcpPort()));
        wizard.WriteIni("LastPath", "Path", files_->Path());
        wizard.Start();
        return wizard.EnterDetect();
    }

    // Detect, and the login with the reader's key.
    static bool DetectWithLogin(Wizard& wizard) {
        QSignalSpy detected(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        QTest::mouseClick(wizard.Detect()->detectButton, Qt::LeftButton);
        ZVDM_FwUpdDlgReaderAuthent* dialog = nullptr;
        if (!WaitFor([&] { return (dialog = FindVisible<ZVDM_FwUpdDlgReaderAuthent>()) != nullptr; }, 20000))
            return false;
        dialog->keyField->setText(QString::fromStdString(ReaderKeyText()));
        QTest::mouseClick(dialog->loginButton, Qt::LeftButton);
        return detected.wait(30000) && wizard.Rows().size() == 1;
    }

    // From Detect with the reader listed: the ACC and bootloader file chosen and run; the page
    // once the run has ended, or null.
    static ZVDM_FwUpdDlgProcessUpd* RunAccAndBootloader(Wizard& wizard) {
        QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnNext();
        if (!scanned.wait(30000) || !Choose(wizard, "acc-bl.ulvo.fw.xml")) return nullptr;
        wizard.frame->OnNext();
        wizard.frame->OnNext();
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        if (wizard.frame->CurrentPageId() != PAGE_PROCESSUPD || wizard.frame->plannedUpdates != 2)
            return nullptr;
        return StartAndFinish(page) ? page : nullptr;
    }

  private slots:
    void init() { files_ = std::make_unique<TempDir>(); }
    void cleanup() {
        if (service_) service_->Stop();
        service_.reset();
        files_.reset();
    }

    // Every file is listed, only those that read, verify and fit the reader to be chosen; with
    // show-all a right click tells why one does not fit or does not verify.
    void selectFileListsWhatFits() {
        const auto image = MakeTestImage(3000, kNew);
        WriteFile(files_->File("fits.ulvo.fw.xml"), 45, image);
        WriteFile(files_->File("UPPER.ULVO.FW.XML"), 45, image);
        WriteFile(files_->File("other-type.ulvo.fw.xml"), 84, image);
        const unsigned char otherKey[8] = {'O', 't', 'h', 'e', 'r', 'K', 'e', 'y'};
        WriteFile(files_->File("foreign-key.ulvo.fw.xml"), 45, image, nullptr, otherKey);
        std::ofstream(files_->File("garbage.ulvo.fw.xml")) << "<not a firmware file";
        WriteFile(files_->File("fits-but-wrong-name.xml"), 45, image);

        for (const bool extended : {false, true}) {
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard(extended);
            QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
            ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
            QCOMPARE(page->showAllBox->isVisible(), extended);
            QCOMPARE(
                ListedFiles(page),
                (std::vector<std::string>{"UPPER.ULVO.FW.XML", "fits.ulvo.fw.xml", "foreign-key.ulvo.fw.xml",
                                          "garbage.ulvo.fw.xml", "other-type.ulvo.fw.xml"}));
            QVERIFY(!wizard.frame->nextButton->isEnabled());
            QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$")
                        .match(page->fileList->item(0, 1)->text())
                        .hasMatch());
            QVERIFY(!page->fileList->item(0, 2)->text().isEmpty());
            QCOMPARE(Texts(boxes), std::vector<std::string>{});
            QVERIFY(Choose(wizard, "fits.ulvo.fw.xml"));
            QVERIFY(wizard.frame->nextButton->isEnabled());
            QCOMPARE(wizard.frame->fileDirectory, files_->Path());
            if (!extended) {
                Screenshot(wizard.frame.get(), "select_file");
                continue;
            }

            QSignalSpy scanned(page, &ZVDM_FwUpdDlgSelFile::scanFinished);
            QTest::mouseClick(page->showAllBox, Qt::LeftButton);
            QVERIFY(scanned.wait(30000));
            QCOMPARE(
                ListedFiles(page),
                (std::vector<std::string>{"UPPER.ULVO.FW.XML", "fits.ulvo.fw.xml", "foreign-key.ulvo.fw.xml",
                                          "garbage.ulvo.fw.xml", "other-type.ulvo.fw.xml"}));
            Screenshot(wizard.frame.get(), "select_file_show_all");
            QVERIFY(Choose(wizard, "other-type.ulvo.fw.xml"));
            page->OnVerifyFile();
            QVERIFY(Choose(wizard, "foreign-key.ulvo.fw.xml"));
            page->OnVerifyFile();
            QVERIFY(Choose(wizard, "fits.ulvo.fw.xml"));
            page->OnVerifyFile();
            const auto texts = Texts(boxes);
            QCOMPARE(texts.size(), size_t(2));
            QVERIFY2(texts[0].find("not specified for the detected Reader") != std::string::npos,
                     texts[0].c_str());
            QVERIFY2(texts[1].find("Error") != std::string::npos, texts[1].c_str());
            QVERIFY(wizard.frame->nextButton->isEnabled());
        }
    }

    // Typing restarts the scan; only the last folder's rows remain. The page acknowledges every
    // row it is handed, also one of a scan it has given up, and leaving the page mid-scan
    // ends the scan before the next page shows.
    void restartedAndLeftScans() {
        TempDir many;
        const auto image = MakeTestImage(20000, kNew);
        for (int i = 0; i < 40; ++i)
            WriteFile(many.File("many" + std::to_string(i) + ".ulvo.fw.xml"), 45, image);
        WriteFile(files_->File("one.ulvo.fw.xml"), 45, MakeTestImage(300, kNew));

        Wizard wizard;
        QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QCOMPARE(ListedFiles(page), std::vector<std::string>{"one.ulvo.fw.xml"});

        // Many restarts while the big folder is read, ending on the small one.
        QSignalSpy scanned(page, &ZVDM_FwUpdDlgSelFile::scanFinished);
        for (int i = 0; i < 5; ++i) {
            page->pathEdit->setText(QString::fromStdString(many.Path()));
            emit page->pathEdit->textEdited(page->pathEdit->text());
            QTest::qWait(20);
        }
        page->pathEdit->setText(QString::fromStdString(files_->Path()));
        emit page->pathEdit->textEdited(page->pathEdit->text());
        QVERIFY(WaitFor([&] { return !page->IsBusy() && scanned.count() > 0; }, 60000));
        QCOMPARE(ListedFiles(page), std::vector<std::string>{"one.ulvo.fw.xml"});
        QCOMPARE(wizard.ReadIni("LastPath", "Path"), files_->Path());

        // A row of a scan that was given up is dropped, and acknowledged all the same.
        ZVDM_FwUpdDlgSelFile::FoundFile stray{"stray.ulvo.fw.xml", 0, "", ""};
        page->acknowledgeEvent.Reset();
        page->OnFileFound(stray, 0, 12345);
        QVERIFY(page->acknowledgeEvent.IsSet());
        QCOMPARE(page->fileList->rowCount(), 1);

        // The big folder again; Back while it is read waits for the scan's end.
        page->pathEdit->setText(QString::fromStdString(many.Path()));
        emit page->pathEdit->textEdited(page->pathEdit->text());
        QVERIFY(WaitFor([&] { return page->IsBusy(); }, 10000));
        wizard.frame->OnBack();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
        QVERIFY(!page->IsBusy());

        // Next mid-scan with a row chosen: the Summary reads the file only after the scan.
        QSignalSpy again(page, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnNext();
        QVERIFY(WaitFor([&] { return page->fileList->rowCount() > 0; }, 30000));
        page->fileList->selectRow(0);
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        QVERIFY(!page->IsBusy());
        QVERIFY(wizard.frame->nextButton->isEnabled());
    }

    // The list shows the files in the order a person reads their names (numbers as numbers,
    // capitals as small letters; of two names that differ only in capitals, the one with the
    // capital first), whatever order the folder holds them in (here: made in no order).
    void fileListIsInTheOrderOfTheNames() {
        const auto image = MakeTestImage(300, kNew);
        const std::vector<std::string> names = {"bl-2354", "bl-0888", "bl-2618", "Bl-1000", "bl-10",
                                                "bl-0101", "bl-9",    "bl-3000", "bl-0889", "a",
                                                "bl-2355", "bl-1",    "Bl-1"};
        for (const std::string& name : names) WriteFile(files_->File(name + ".ulvo.fw.xml"), 45, image);
        std::vector<std::string> sorted;
        for (const char* name : {"a", "Bl-1", "bl-1", "bl-9", "bl-10", "bl-0101", "bl-0888", "bl-0889",
                                 "Bl-1000", "bl-2354", "bl-2355", "bl-2618", "bl-3000"})
            sorted.push_back(std::string(name) + ".ulvo.fw.xml");
        Wizard wizard;
        QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QCOMPARE(RowsInOrder(page), sorted);
        Screenshot(wizard.frame.get(), "select_file_sorted");
    }

    // A selection kept from an earlier visit comes back only when its file is listed again.
    void keptSelectionOnlyWhenListed() {
        const auto image = MakeTestImage(300, kNew);
        WriteFile(files_->File("a.ulvo.fw.xml"), 45, image);
        WriteFile(files_->File("b.ulvo.fw.xml"), 45, image);
        Wizard wizard;
        QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QVERIFY(Choose(wizard, "b.ulvo.fw.xml"));
        wizard.frame->OnNext();

        QSignalSpy scanned(page, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnBack();
        QVERIFY(scanned.wait(30000));
        QCOMPARE(page->fileList->selectedItems().value(0)->text(), QString("b.ulvo.fw.xml"));
        QVERIFY(wizard.frame->nextButton->isEnabled());

        std::remove(files_->File("b.ulvo.fw.xml").c_str());
        wizard.frame->OnNext();
        wizard.frame->OnBack();
        QVERIFY(scanned.wait(30000));
        QCOMPARE(ListedFiles(page), std::vector<std::string>{"a.ulvo.fw.xml"});
        QVERIFY(page->fileList->selectedItems().isEmpty());
        QCOMPARE(wizard.frame->selectedRow, -1);
        QVERIFY(!wizard.frame->nextButton->isEnabled());
    }

    // Where the reader runs a controller's version already, or this host's history holds the
    // file's image of a controller whose version it does not tell, the Summary says so per
    // controller, and Next asks before such a controller is written again: No stays, Yes goes on.
    // The wizard's run then records in that history, its rows begun before its frames.
    void summaryTellsWhatTheReaderHoldsAndAsksBeforeWritingAgain() {
        constexpr const char* kName = "rm84-acc-bl-1.9.0.ulvo.fw.xml";
        constexpr uint32_t kDevice = 0x84000041;
        std::filesystem::copy_file(SourceDir() + "/data/firmware/" + kName, files_->File(kName));
        const std::string db = files_->File("history.sqlite");
        setenv("ZV_HISTORY_DB", db.c_str(), 1);
        const auto restore = qScopeGuard([] { unsetenv("ZV_HISTORY_DB"); });
        zv::sim::ReaderOptions options;
        options.type = 84;
        options.deviceId = kDevice;
        options.bootMs = 2000;
        options.versions[zv::sim::Controller::Acc] = {1, 9, 0};
        Wizard wizard;
        wizard.RunAsWizard();
        QVERIFY(ToSelectFile(wizard, options, files_->Path()));
        // This host installed the file's bootloader on the reader last, at the address the
        // wizard reaches it on.
        {
            ZVDM_RLXReaderModule nobody;
            ZVDM_FwUpdModule reading(&nobody);
            QCOMPARE(reading.ReadFirmwareFile(files_->File(kName).c_str()), 0);
            InstallRecord row;
            row.deviceId = kDevice;
            row.readerType = 84;
            row.address = HistoryTcpAddress("127.0.0.1", service_->TcpPort());
            row.controllerType = CONTROLLER_BL;
            row.controller = "BL";
            row.outcome = "updated";
            row.imageCrc = UpdateImageCrcs(reading.FirmwareData(), {CONTROLLER_ACC, CONTROLLER_BL})[1];
            row.file = kName;
            std::string error;
            QVERIFY2(InstallHistory(db).Add({row}, &error) == 0, error.c_str());
        }
        QVERIFY(Choose(wizard, kName));
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        const std::string summary = wizard.frame->summaryPage->textView->toPlainText().toStdString();
        const std::string already =
            "\nAlready on the Reader (Next asks whether to write them again):\n"
            "ACC:\t\tthe Reader runs version 1.9.0 already\n"
            "BL:\t\tthis host's history holds the file's image as the last one installed\n";
        QVERIFY2(summary.find(already) != std::string::npos, summary.c_str());
        Screenshot(wizard.frame.get(), "summary_already_on_the_reader");
        QVERIFY(ScreenshotBox(
            "The Reader already holds what the file carries for ACC and BL (see the "
            "summary).\n\nThe update writes every controller of the file. Write them again?",
            zv::os::kMbYesNo | zv::os::kMbIconQuestion | zv::os::kMbDefButton2, "summary_write_again"));

        zv::os::MessageBoxRecorder boxes;
        boxes.QueueAnswer(zv::os::kIdNo);
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        QCOMPARE(boxes.Boxes().size(), size_t{1});
        QVERIFY2(boxes.Boxes()[0].text.find("for ACC and BL") != std::string::npos,
                 boxes.Boxes()[0].text.c_str());
        QCOMPARE(boxes.Boxes()[0].flags & 0xF, uint32_t{zv::os::kMbYesNo});
        QCOMPARE(zv::os::DefaultAnswer(boxes.Boxes()[0].flags), zv::os::kIdNo);  // Enter keeps it
        boxes.QueueAnswer(zv::os::kIdYes);
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_PROCESSUPD);

        // The run's rows: the bootloader's begun before its frames and completed by its end.
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        service_->Reader().AddFault(*zv::sim::ParseFaultRule("0x0F/bl/upload#2:late:1500", nullptr));
        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        std::vector<InstallRecord> rows;
        std::string error;
        bool begun = false;
        WaitFor(
            [&] {
                begun = begun || (InstallHistory(db).List(rows, &error) == 0 && !rows.empty() &&
                                  rows.front().outcome == kStartedOutcome && rows.front().controller == "BL");
                return begun || !finished.isEmpty();
            },
            120000);
        QVERIFY(!finished.isEmpty() || finished.wait(120000));
        QVERIFY(begun);
        QCOMPARE(InstallHistory(db).List(rows, &error), 0);
        QCOMPARE(rows.size(), size_t{3});
        QCOMPARE(rows[0].controller, std::string("BL"));
        QCOMPARE(rows[0].outcome, std::string("updated"));
        QCOMPARE(rows[0].deviceId, kDevice);
        QCOMPARE(rows[1].controller, std::string("ACC"));
        QCOMPARE(rows[1].outcome, std::string("updated"));
    }

    // The summary's line and label per controller, the numbered prefixes, the multi-bank
    // error, a controller without a line that still counts.
    void summaryLinesPerController() {
        ReaderInfo info;
        info.Clear();
        info.RfcInfo = {};
        info.RfcInfo[0] = 3, info.RfcInfo[1] = 4, info.RfcInfo[2] = 5;
        info.SetModeValid(0x00, true);
        info.AccInfo = {1, 8, 3, 0, 0, 0, 0};
        info.SetModeValid(0x01, true);
        info.KeyboardInfo[2] = 1, info.KeyboardInfo[3] = 2;
        info.SetModeValid(0x06, true);
        info.PeripheralDeviceList = {3, 1, 10, 3, 11, 1, 12};
        info.SetModeValid(0x61, true);

        auto record = [](ControllerType type, const char* version, int bank = -1) {
            auto r = std::make_unique<FirmwareControllerRecord>();
            r->controllerType = type;
            r->firmwareVersion = version;
            r->controllerSubType = 2;
            if (bank >= 0) {
                r->hasBankNumber = 1;
                r->bankNumber = static_cast<uint32_t>(bank);
            }
            return r;
        };
        struct Row {
            const char* name;
            std::function<void(FirmwareUpdateData&)> fill;
            std::string text;
            std::vector<std::string> labels;  // 1..
            int planned;
            bool possible;
        };
        const std::vector<Row> rows = {
            {"one RFC: no prefix",
             [&](FirmwareUpdateData& d) { d.AddRecord(record(CONTROLLER_RFC, "3.5.0")); },
             "Firmware Update of RFC from version 3.4.5 to version 3.5.0\n",
             {"RFC"},
             1,
             true},
            {"two RFC banks: numbered, each its own record",
             [&](FirmwareUpdateData& d) {
                 d.AddRecord(record(CONTROLLER_RFC, "3.5.0", 1));
                 d.AddRecord(record(CONTROLLER_RFC, "3.5.1", 2));
             },
             "Update 1: Firmware Update of RFC (Bank 1) to version 3.5.0\n"
             "Update 2: Firmware Update of RFC (Bank 2) to version 3.5.1\n",
             {"RFC", "RFC"},
             2,
             true},
            {"ACC, keyboard, people counters, an unreported bootloader",
             [&](FirmwareUpdateData& d) {
                 d.AddRecord(record(CONTROLLER_ACC, "2.1.0"));
                 d.AddRecord(record(CONTROLLER_KB, "1.3.9"));
                 d.AddRecord(record(CONTROLLER_GPC, "4.0.0"));
                 d.AddRecord(record(CONTROLLER_BL, "2.0.0"));
             },
             "Update 1: Firmware Update of ACC from version 1.8.3 to version 2.1.0\n"
             "Update 2: Firmware Update of Keyboard Controller from version 1.2 to version 1.3\n"
             "Update 3: Firmware Update of 2 Gate People Counter Controller to version 4.0.0\n"
             "Update 4: Error: Update BL-Firmware not possible!\n",
             {"ACC", "KB", "GPC", "old"},
             4,
             false},
            {"a barcode engine has no line but counts, with its label",
             [&](FirmwareUpdateData& d) {
                 d.AddRecord(record(CONTROLLER_BC, "1.0.0"));
                 d.AddRecord(record(0x60011, "1.2.3"));
             },
             "Update 1: Update 2: Firmware Update of RM-121 (Bank 2) to version 1.2.3\n",
             {"BC", "DRAV"},
             2,
             true},
            {"two keyboard records: no banks for that controller",
             [&](FirmwareUpdateData& d) {
                 d.AddRecord(record(CONTROLLER_ACC, "2.1.0"));
                 d.AddRecord(record(CONTROLLER_KB, "1.3.9"));
                 d.AddRecord(record(CONTROLLER_KB, "1.4.0"));
             },
             "Update 1: Firmware Update of ACC from version 1.8.3 to version 2.1.0\n"
             "Error: Update Firmware for multiple banks not possible!\n",
             {"ACC"},
             1,
             false},
        };
        for (const Row& row : rows) {
            FirmwareUpdateData data;
            row.fill(data);
            std::array<std::string, 6> labels;
            labels.fill("old");
            const auto plan = ZVDM_FwUpdDlgSummary::PlanUpdates(data, info, labels);
            QVERIFY2(plan.text == row.text, (std::string(row.name) + ": " + plan.text).c_str());
            QCOMPARE(plan.plannedUpdates, row.planned);
            QCOMPARE(plan.possible, row.possible);
            for (size_t i = 0; i < row.labels.size(); ++i) QCOMPARE(plan.labels[i + 1], row.labels[i]);
        }
    }

    // The Process Update page's counters and bar per progress kind; every kind is acknowledged.
    void progressKinds() {
        Wizard wizard;
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        ZVDM_FwUpdModule& m = *wizard.module;
        for (int i = 0; i < 4; ++i) page->updateBoxes[i]->setChecked(false);
        struct Row {
            int kind;
            int total, packet, update;  // the module's counters at the report
            const char* text;
            QString currentField, totalField;
            int barMax, barValue;
            int checkedBox;  // 0: none
        };
        const Row rows[] = {
            {PROGRESS_TOTAL, 12, 5, 1, nullptr, "0", "12", 12, 0, 0},
            {PROGRESS_TEXT, 12, 3, 2, nullptr, "3", "12", 12, 3, 2},
            {PROGRESS_BUSY, 12, 9, 2, "+", "3", "12", 12, 3, 0},
            {PROGRESS_TEXT, 12, 12, 7, "Ready\n", "12", "12", 12, 12, 0},
            {PROGRESS_RESET, 12, 12, 2, nullptr, "0", "0", 12, 0, 0},
        };
        for (const Row& row : rows) {
            for (int i = 0; i < 4; ++i) page->updateBoxes[i]->setChecked(false);
            m.SetPacketProgress(row.packet, row.total);
            m.SetUpdateCounter(row.update);
            m.ExpectAcknowledgement();
            page->OnThreadReport(row.text, row.kind);
            QVERIFY(m.ReportAcknowledged());
            QCOMPARE(page->currentPacketEdit->text(), row.currentField);
            QCOMPARE(page->totalPacketsEdit->text(), row.totalField);
            QCOMPARE(page->progressBar->maximum(), row.barMax);
            QCOMPARE(page->progressBar->value(), row.barValue);
            for (int i = 0; i < 4; ++i) QCOMPARE(page->updateBoxes[i]->isChecked(), row.checkedBox == i + 1);
        }
        QCOMPARE(page->logView->toPlainText(), QString("+Ready\n"));
        page->logView->OnClear(0, -1);
        QCOMPARE(page->logView->toPlainText(), QString());
    }

    // The end of a run: failed keeps the logs and never repeats; success keeps them only when
    // asked to and deletes them otherwise.
    void endOfRunKeepsOrDeletesLogs() {
        struct Row {
            const char* name;
            bool failed, repeat, keepLogs;
            bool updateLogLeft, protocolLogKept, showLogfile;
        };
        const Row rows[] = {
            {"failed", true, true, false, true, true, true},
            {"kept", false, false, true, true, true, true},
            {"deleted", false, false, false, false, false, false},
        };
        for (const Row& row : rows) {
            Wizard wizard(true);
            wizard.Start();
            ZVDM_FwUpdModule& m = *wizard.module;
            ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
            QCOMPARE(m.OpenUpdateLog(wizard.work.File("update.log")), 0);
            std::ofstream(m.Logs().updateLog) << "log";
            // The trace the run started (a file under the trace's name that it did not start
            // is no trace of its own: it is neither kept nor deleted).
            std::ofstream(m.ClaimProtocolLog(), std::ios::app) << "trace";
            m.SetLogNameSuffix("_RM-45_D061524_T093015_TCP.txt");
            wizard.frame->Settings().protocolLogActive = 1;
            wizard.frame->Settings().keepLogs = row.keepLogs;
            if (row.failed) m.NoteFailed();
            page->repeatBox->setChecked(row.repeat);
            page->OnUpdateDone(row.failed ? -417 : 0);

            const std::string kept = wizard.work.File("ZVRLX_LogFile_RM-45_D061524_T093015_TCP.txt");
            QVERIFY2(Exists(m.Logs().updateLog) == row.updateLogLeft || m.Logs().updateLog.empty(), row.name);
            QCOMPARE(m.Logs().updateLog.empty(), !row.updateLogLeft);
            QCOMPARE(Exists(kept), row.protocolLogKept);
            QVERIFY(!Exists(m.ProtocolLogName()));
            QCOMPARE(wizard.frame->Settings().protocolLogActive, uint8_t(0));
            QCOMPARE(wizard.frame->showLogfileButton->isVisible(), row.showLogfile);
            QCOMPARE(wizard.frame->cancelButton->text(), QString("&Finish"));
            QVERIFY(wizard.frame->cancelButton->isEnabled());
            QVERIFY(m.Logs().nameSuffix.empty());
            QCOMPARE(page->repeatCounterEdit->text(), QString("0"));
            if (row.protocolLogKept)
                QCOMPARE(m.Logs().protocolLog, std::string("ZVRLX_LogFile_RM-45_D061524_T093015_TCP.txt"));
        }
    }

    // A trace name taken when the run starts (here by a FIFO someone put there) is left as it
    // is: the run's trace takes the next numbered name and is kept with the run's logs, and
    // the update log and the log view say why.
    void aTakenTraceNameIsLeftAloneAndSaysWhy() {
        TimeScale scale(0.35);
        const auto image = MakeTestImage(3000, kNew);
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, AccReader(), "acc.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        ZVDM_FwUpdModule& m = *wizard.module;
        wizard.frame->Settings().protocolLogWanted = 1;  // switched on at Start
        const std::string trace = m.ProtocolLogName();
        std::filesystem::remove(trace);
        QCOMPARE(::mkfifo(trace.c_str(), 0600), 0);
        wizard.frame->Settings().keepLogs = 1;

        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        QVERIFY(finished.count() > 0 || finished.wait(120000));
        QVERIFY(!m.Failed());
        const std::string second = trace.substr(0, trace.size() - 4) + "_2.txt";
        const std::string reason =
            "The protocol log is written to " + second + ": " + trace +
            " is left as it is (the name is taken by something other than a regular file).";
        QVERIFY2(page->logView->toPlainText().endsWith(QString::fromStdString(reason + "\n")),
                 qPrintable(page->logView->toPlainText().right(200)));
        QVERIFY(std::filesystem::is_fifo(trace));
        QVERIFY(!std::filesystem::exists(second));
        QVERIFY(m.Logs().protocolLog.find("ZVRLX_LogFile_") != std::string::npos);
        QVERIFY(TempDir::Read(m.Logs().protocolLog).find("log started") != std::string::npos);
        QVERIFY(!m.Logs().updateLog.empty());
        QVERIFY(TempDir::Read(m.Logs().updateLog).find(reason + "\r\n") != std::string::npos);
        QVERIFY(wizard.frame->showLogfileButton->isVisible());
        Screenshot(wizard.frame.get(), "process_update_trace_name_taken");
        std::filesystem::remove(m.Logs().updateLog);
        std::filesystem::remove(m.Logs().protocolLog);
        std::filesystem::remove(trace);
    }

    // Files the page refuses on entry: one that is no XML document, one of neither format, one
    // with five updates.
    void refusedOnEntry() {
        const auto image = MakeTestImage(300, kNew);
        WriteFile(files_->File("ok.ulvo.fw.xml"), 45, image);
        std::ofstream(files_->File("bad.ulvo.fw.xml")) << "<Zorv>";
        std::ofstream(files_->File("other.ulvo.fw.xml")) << "<?xml version=\"1.0\"?>\n<Other>\n</Other>\n";
        struct Row {
            const char* file;
            int planned;
            std::string box;
        };
        const Row rows[] = {
            // No XML declaration where it must stand: no XML document at all.
            {"bad.ulvo.fw.xml", 1,
             "The opening of the firmware file failed\nError in Module ZVDM_XML: File is not a XML document"},
            {"other.ulvo.fw.xml", 1,
             "The opening of the firmware file failed\nError -427 in Firmware Update Service: firmware file "
             "is "
             "not supported. One or more required criteria checks failed"},
            {"ok.ulvo.fw.xml", 5, "No Controller info in map"},
            {"ok.ulvo.fw.xml", 0, "No Controller info in map"},
        };
        for (const Row& row : rows) {
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard;
            wizard.Start();
            wizard.module->SetFirmwareFilePath(files_->File(row.file));
            wizard.frame->plannedUpdates = row.planned;
            wizard.frame->processUpdatePage->OnPageActivated();
            QCOMPARE(Texts(boxes), std::vector<std::string>{row.box});
            QVERIFY(!wizard.frame->processUpdatePage->startButton->isEnabled());
        }
    }

    // Each planned update's box on the Process Update page is labelled by the Summary, the
    // barcode engine's as well (it has no line of its own there).
    void everyBoxIsLabelled() {
        WriteFile(files_->File("ok.ulvo.fw.xml"), 45, MakeTestImage(300, kNew));
        FirmwareUpdateData data;
        for (const ControllerType type : {CONTROLLER_ACC, CONTROLLER_BC}) {
            auto r = std::make_unique<FirmwareControllerRecord>();
            r->controllerType = type;
            r->firmwareVersion = "2.1.0";
            data.AddRecord(std::move(r));
        }
        ReaderInfo info;
        info.Clear();
        info.SetModeValid(0x00, true);
        info.SetModeValid(0x01, true);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.Start();
        // Another file's labels before: none of them is left on the page.
        wizard.frame->controllerLabels = {"", "RFC", "RFC", "RFC", "RFC", ""};
        const auto plan = ZVDM_FwUpdDlgSummary::PlanUpdates(data, info, wizard.frame->controllerLabels);
        wizard.frame->controllerLabels = plan.labels;
        wizard.frame->plannedUpdates = plan.plannedUpdates;
        wizard.module->SetFirmwareFilePath(files_->File("ok.ulvo.fw.xml"));
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        page->OnPageActivated();
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(page->updateLabels[0]->text(), QString("ACC"));
        QCOMPARE(page->updateLabels[1]->text(), QString("BC"));
        QVERIFY(!page->updateBoxes[1]->isHidden() && !page->updateLabels[1]->isHidden());
        QVERIFY(page->updateLabels[2]->isHidden());
        page->resize(wizard.frame->findChild<QWidget*>("pageArea")->contentsRect().size());
        Screenshot(page, "process_update_barcode_engine_box");
    }

    // A file whose image was damaged after it was made reads at Select File and Summary, which
    // read the head only; Process Update, which reads it all, says why it cannot be used, plans
    // nothing and starts nothing, and Back and Next Reader lead on.
    void damagedImageIsRefusedWithItsReason() {
        WriteFile(files_->File("damaged.ulvo.fw.xml"), 45, MakeTestImage(3000, kNew));
        DamageImage(files_->File("damaged.ulvo.fw.xml"));
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, AccReader(), "damaged.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        const std::string reason =
            "The opening of the firmware file failed\nError -400 in Firmware Update Service: Checksum error";
        QCOMPARE(Texts(boxes), std::vector<std::string>{reason});
        QCOMPARE(boxes.Boxes()[0].flags & 0xF0, uint32_t(zv::os::kMbIconError));
        QCOMPARE(page->logView->toPlainText().toStdString(), reason + "\n");
        for (int i = 0; i < ZVDM_FwUpdDlgProcessUpd::kMaxUpdates; ++i) {
            QVERIFY(page->updateBoxes[i]->isHidden() && !page->updateBoxes[i]->isChecked());
            QVERIFY(page->updateLabels[i]->isHidden());
        }
        QVERIFY(!page->startButton->isEnabled());
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->nextButton->text(), QString("&Next Reader"));
        QVERIFY(wizard.frame->backButton->isEnabled());
        Screenshot(wizard.frame.get(), "process_update_damaged_file");

        wizard.frame->OnBack();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        wizard.frame->OnNext();
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
    }

    // The whole road through the widgets: Detect, Select File, Summary, Start Update, Finish;
    // the reader holds the file's image and reports its version after the reboot.
    void updateThroughTheWizard() {
        TimeScale scale(0.35);
        const auto image = MakeTestImage(60000, kNew);
        WriteFile(files_->File("acc-2.1.0.ulvo.fw.xml"), 45, image);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        QVERIFY(ToSelectFile(wizard, AccReader(1024), files_->Path()));
        QVERIFY(Choose(wizard, "acc-2.1.0.ulvo.fw.xml"));

        wizard.frame->OnNext();
        ZVDM_FwUpdDlgSummary* summary = wizard.frame->summaryPage;
        const QString text = summary->textView->toPlainText();
        QVERIFY2(text.contains("Reader:\t\tRM-45"), qPrintable(text));
        QVERIFY(text.contains("detected at Port:\tTCP/IP with host address 127.0.0.1 and host port " +
                              QString::number(service_->TcpPort())));
        QVERIFY(text.contains("selected File:\tacc-2.1.0.ulvo.fw.xml"));
        QVERIFY(
            text.endsWith("The following Updates will be performed:\n"
                          "Firmware Update of ACC from version 1.8.3 to version 2.1.0\n"));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        Screenshot(wizard.frame.get(), "summary");

        wizard.frame->OnNext();
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        QVERIFY(page->startButton->isEnabled());
        QCOMPARE(page->updateLabels[0]->text(), QString("ACC"));
        QVERIFY(page->updateLabels[0]->isVisible() && !page->updateLabels[1]->isVisible());
        QVERIFY(!wizard.frame->nextButton->isEnabled());

        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        // Start Update has a key of its own (Alt+U); a key two buttons shared would start nothing.
        wizard.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard.frame.get()));
        QCOMPARE(page->startButton->text(), QString("Start &Update"));
        QTest::keyClick(wizard.frame.get(), Qt::Key_U, Qt::AltModifier);
        // Back goes; Cancel stays, to stop the run.
        QTRY_VERIFY_WITH_TIMEOUT(
            !wizard.frame->backButton->isEnabled() && wizard.frame->cancelButton->isEnabled(), 5000);
        // A picture of the run under way, once some packets are through.
        if (WaitFor([&] { return page->currentPacketEdit->text().toInt() >= 10 || finished.count() > 0; },
                    60000) &&
            finished.count() == 0) {
            Screenshot(wizard.frame.get(), "process_update_running");
        }
        QVERIFY(finished.count() > 0 || finished.wait(120000));
        QVERIFY(!wizard.module->Failed());
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(wizard.frame->cancelButton->text(), QString("&Finish"));
        QVERIFY(wizard.frame->nextButton->isEnabled());
        QCOMPARE(wizard.frame->nextButton->text(), QString("&Next Reader"));
        QCOMPARE(page->totalPacketsEdit->text(), QString("59"));
        QCOMPARE(page->currentPacketEdit->text(), QString("59"));
        QVERIFY(page->updateBoxes[0]->isChecked());
        QVERIFY(page->logView->toPlainText().contains("4. Step: Reset ACC...OK"));
        // The page ends with what the run did to each controller, as the module's record has it:
        // the reader waited for after the ACC's reset, and its version read back.
        const QString shown = page->logView->toPlainText();
        QVERIFY2(shown.endsWith("Controller ACC: from 1.8.3 to 2.1.0, now 2.1.0: updated\n"
                                "\nResult: every controller holds the firmware of the file.\n"),
                 qPrintable(shown));
        Screenshot(wizard.frame.get(), "process_update_finished");

        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), image);
        // Finish closes the wizard.
        QTest::mouseClick(wizard.frame->cancelButton, Qt::LeftButton);
        QVERIFY(!wizard.frame->isVisible());
        // The reader reports the new version once it has booted.
        QVERIFY(!wizard.reader.IsConnected());
        const ReaderInfo* info = nullptr;
        QVERIFY(WaitFor(
            [&] {
                if (!wizard.reader.IsConnected() &&
                    wizard.reader.OpenTcpConnection("127.0.0.1", service_->TcpPort()) != 0)
                    return false;
                return (info = wizard.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD)) != nullptr;
            },
            30000));
        QCOMPARE((std::vector<int>{info->AccInfo[0], info->AccInfo[1], info->AccInfo[2]}),
                 (std::vector<int>{2, 1, 0}));
    }

    // A file that stopped fitting after the scan (rewritten for another reader type) is
    // refused at Start with the check's text; nothing is sent to the reader.
    void unfitFileIsRefusedAtStart() {
        const auto image = MakeTestImage(5000, kNew);
        const std::string file = files_->File("acc.ulvo.fw.xml");
        WriteFile(file, 45, image);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
        QVERIFY(Choose(wizard, "acc.ulvo.fw.xml"));
        WriteFile(file, 84, image);
        wizard.frame->OnNext();
        wizard.frame->OnNext();
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        QVERIFY(page->startButton->isEnabled());
        service_->Reader().ClearCommandLog();

        QTest::mouseClick(page->startButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.Boxes().size(), size_t(1), 20000);
        const auto texts = Texts(boxes);
        QVERIFY2(texts[0].find("not specified for the detected Reader") != std::string::npos,
                 texts[0].c_str());
        QVERIFY(page->logView->toPlainText().contains("not specified for the detected Reader"));
        QVERIFY(!page->startButton->isEnabled());
        QVERIFY(!wizard.module->WorkerRunning());
        QVERIFY(wizard.frame->backButton->isEnabled() && wizard.frame->cancelButton->isEnabled());
        QTest::qWait(200);
        for (const auto& c : service_->Reader().CommandLog()) QVERIFY(c.command != 0x0F);
        QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Acc).empty());
    }

    // Next Reader lists the last reader as it answered when the page was left; Start asks the
    // port once more. A reader of another type, or with other versions, put on the same port
    // meanwhile is refused before anything but that question reaches it, and the wizard is
    // back on Detect.
    void nextReaderOnAnotherReaderIsRefusedAtStart() {
        TimeScale scale(0.35);
        TempDir devices;
        setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
        const auto restore = qScopeGuard([] { unsetenv("ZVUSB_DEVICE_DIR"); });
        const auto image = MakeTestImage(3000, kNew);
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        auto onUsb = [&](const zv::sim::ReaderOptions& options) {
            zv::sim::ServiceOptions so;
            so.reader = options;
            so.usbDeviceId = 0x0000A1B2;
            so.usbDeviceDir = devices.Path();
            return StartReader(so);
        };
        zv::sim::ReaderOptions otherVersions = AccReader();
        otherVersions.versions[zv::sim::Controller::Acc] = Version{1, 9, 0};
        struct Row {
            const char* name;
            zv::sim::ReaderOptions reader;
            std::string reason;
        };
        const Row rows[] = {
            {"another type", zv::sim::ReaderOptions{}, "it is of type 84, the Summary showed type 45."},
            {"other versions", otherVersions, "its firmware versions are not those the Summary showed."},
        };
        for (const Row& row : rows) {
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard;
            wizard.RunAsWizard();
            wizard.WriteIni("Port", "Type", "USB");
            wizard.WriteIni("LastPath", "Path", files_->Path());
            service_.reset();
            service_ = onUsb(AccReader());
            QVERIFY(service_);
            wizard.Start();
            QVERIFY(wizard.EnterDetect() && wizard.PressDetect());
            auto toProcessUpdate = [&] {
                QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
                wizard.frame->OnNext();
                if (!scanned.wait(30000) || !Choose(wizard, "acc.ulvo.fw.xml")) return false;
                wizard.frame->OnNext();
                wizard.frame->OnNext();
                return wizard.frame->CurrentPageId() == PAGE_PROCESSUPD &&
                       wizard.frame->processUpdatePage->startButton->isEnabled();
            };
            QVERIFY(toProcessUpdate());
            ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
            QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
            const uint64_t boots = service_->Reader().BootCount();
            QTest::mouseClick(page->startButton, Qt::LeftButton);
            QVERIFY(finished.wait(120000));
            QVERIFY(!wizard.module->Failed());

            // Next Reader once the reader has started again after its ACC's reset and is back on
            // the bus (one still starting does not answer, and Detect would start from a closed
            // port), and then another reader on the same USB device id.
            const auto onTheBus = [&] {
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(devices.Path(), error))
                    if (entry.path().extension() == ".usbdev") return true;
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(
                service_->Reader().BootCount() > boots && service_->Reader().IsUp() && onTheBus(), 20000);
            wizard.frame->OnNext();
            QTRY_COMPARE_WITH_TIMEOUT(wizard.Rows().size(), size_t(1), 20000);
            QVERIFY(wizard.frame->nextButton->isEnabled());
            service_.reset();
            service_ = onUsb(row.reader);
            QVERIFY(service_);
            // The Summary still shows the first reader, which runs the file's ACC now: writing it
            // again is asked first.
            boxes.QueueAnswer(zv::os::kIdYes);
            QVERIFY(toProcessUpdate());
            page->startButton->click();
            QTRY_COMPARE_WITH_TIMEOUT(wizard.frame->CurrentPageId(), PAGE_DETECT, 30000);

            const std::string text = "The Reader at the port is not the Reader the Summary showed:\n" +
                                     row.reason +
                                     "\n\nNothing has been sent to the Reader.\nPlease press 'Detect' to "
                                     "identify the Reader at the port, then choose its file.";
            const std::vector<std::string> told = Texts(boxes);
            QCOMPARE(told.size(), size_t(2));
            QVERIFY2(told[0].starts_with("The Reader already holds what the file carries for ACC"),
                     told[0].c_str());
            QCOMPARE(told[1], text);
            QCOMPARE(boxes.Boxes()[1].flags & 0xF0, uint32_t(zv::os::kMbIconWarning));
            const auto commands = service_->Reader().CommandSequence();
            QVERIFY(!commands.empty());
            for (const uint8_t command : commands) QCOMPARE(int(command), 0x66);
            QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Acc).empty());
            QVERIFY(!wizard.module->WorkerRunning());
            // Detect starts anew: nothing listed until Detect identifies the reader now there.
            QTRY_VERIFY_WITH_TIMEOUT(!wizard.Detect()->IsBusy(), 20000);
            QVERIFY(wizard.Rows().empty());
            QVERIFY(!wizard.frame->nextButton->isEnabled());
            QVERIFY(wizard.frame->backButton->isEnabled() && wizard.frame->cancelButton->isEnabled());
            QVERIFY(wizard.PressDetect());
            QCOMPARE(wizard.Rows().size(), size_t(1));
            QCOMPARE(unsigned(wizard.module->ReaderInformation().GetReaderType()), unsigned(row.reader.type));
            QVERIFY(ScreenshotBox(text, boxes.Boxes()[0].flags,
                                  QString("start_refused_") + QString(row.name).replace(' ', '_')));
        }
    }

    // A reader that asks for its key stays open after the login until it reboots, also when
    // Detect closes and opens the port again: a second detection finds it open and asks for no
    // key, and the run still logs in after the ACC's reboot, so the bootloader that follows is
    // written as well.
    void secondDetectionKeepsTheLogin() {
        TimeScale scale(0.35);
        const auto acc = MakeTestImage(3000, kNew);
        const auto bootloader = MakeTestImage(2048, Version{3, 7, 0});
        WriteAccAndBootloaderFile(acc, bootloader);
        QVERIFY(StartReaderWithKey());
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        QVERIFY(EnterDetectOnTcp(wizard));
        QVERIFY(DetectWithLogin(wizard));
        QCOMPARE(int(wizard.frame->Settings().authenticationUsed), 1);

        // The second finds the reader open.
        QVERIFY(wizard.PressDetect());
        QVERIFY(FindVisible<ZVDM_FwUpdDlgReaderAuthent>() == nullptr);
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(int(wizard.frame->Settings().authenticationUsed), 1);

        ZVDM_FwUpdDlgProcessUpd* page = RunAccAndBootloader(wizard);
        QVERIFY(page != nullptr);
        QVERIFY2(wizard.module->Failed() == 0, qPrintable(page->logView->toPlainText()));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), acc);
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Bootloader), bootloader);
    }

    // A reader that an earlier session logged in to answers at once: this session knows no
    // login, and after the ACC's reboot the reader is locked. The run stops before the
    // bootloader's first frame and says that the reader asks for its key.
    void readerLockedAfterARebootAsksForItsKey() {
        TimeScale scale(0.35);
        const auto acc = MakeTestImage(3000, kNew);
        const auto bootloader = MakeTestImage(2048, Version{3, 7, 0});
        WriteAccAndBootloaderFile(acc, bootloader);
        QVERIFY(StartReaderWithKey());
        zv::os::MessageBoxRecorder boxes;
        {
            Wizard earlier;
            QVERIFY(EnterDetectOnTcp(earlier));
            QVERIFY(DetectWithLogin(earlier));
        }
        Wizard wizard;
        QVERIFY(EnterDetectOnTcp(wizard));
        QVERIFY(wizard.PressDetect());
        QCOMPARE(wizard.Rows().size(), size_t(1));
        QCOMPARE(int(wizard.frame->Settings().authenticationUsed), 0);

        ZVDM_FwUpdDlgProcessUpd* page = RunAccAndBootloader(wizard);
        QVERIFY(page != nullptr);
        const QString log = page->logView->toPlainText();
        QVERIFY(wizard.module->Failed());
        QVERIFY2(log.contains("asks for its key"), qPrintable(log));
        // The last text: the ACC's image in its flash, and not known to run (the locked reader told
        // nothing after the run), the bootloader untouched (its reader took no frame of it), the
        // run's result and its last word.
        QVERIFY2(
            log.endsWith(QString("\nController ACC: from 1.8.3 to 2.1.0, now (not told): not-running - ") +
                         kNotReadBackAdvice +
                         "\nController BL: from 1.2 to 3.7.0, now (not told): untouched\n"
                         "Error -410 in Firmware Update Service: Error in activation of update process\n"
                         "\nResult: every controller holds a whole image, and the Reader did not tell "
                         "after the update that it runs every new one: check it once it answers again.\n"),
            qPrintable(log));
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), acc);
        QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Bootloader) != bootloader);
        Screenshot(wizard.frame.get(), "process_update_reader_asks_for_key");
    }

    // A bootloader whose upload the reader refuses after its delete is left erased: the page ends
    // with what became of each controller, what to do about the bootloader, and the run's last
    // word; nothing calls the bootloader whole.
    void aBootloaderLeftErasedIsToldSoOnThePage() {
        TimeScale scale(0.35);
        const auto acc = MakeTestImage(3000, kNew);
        const auto bootloader = MakeTestImage(16384, Version{3, 7, 0});
        WriteAccAndBootloaderFile(acc, bootloader);
        zv::sim::ReaderOptions options = AccReader();
        zv::sim::fw::TransferSettings slow;  // several packets, each given a second of real time
        slow.packetLength = 2048;
        slow.maxTimeoutMs = 65535;
        options.transfer[0x04] = slow;
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, options, "acc-bl.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        zv::sim::FaultRule refused;
        refused.command = 0x0F;
        refused.target = 0x04;
        refused.function = 0x03;
        refused.packet = 2;
        refused.kind = zv::sim::FaultKind::Status;
        refused.status = 0x84;
        refused.times = 0;
        service_->Reader().AddFault(refused);
        QVERIFY(StartAndFinish(page));
        QVERIFY(wizard.module->Failed());
        const QString log = page->logView->toPlainText();
        const QString erased =
            "The bootloader of the Reader may be erased. Please run the update again before the Reader is "
            "switched off: without its bootloader it may not start again.\n";
        QVERIFY2(log.contains("Update of BL failed: " + erased), qPrintable(log));
        QVERIFY2(log.contains("\nController ACC: from 1.8.3 to 2.1.0, now 2.1.0: updated\n"
                              "Controller BL: from 1.2 to 3.7.0, now 1.2: erased - " +
                              erased),
                 qPrintable(log));
        QVERIFY2(log.endsWith("\nResult: left neither old nor new: BL erased (see above what to do).\n"),
                 qPrintable(log));
        QVERIFY2(!log.mid(log.indexOf("Update 2:")).contains("Ready\n"), qPrintable(log));
        QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Bootloader) != bootloader);
        Screenshot(wizard.frame.get(), "process_update_bootloader_left_erased");
    }

    // Alt with a letter is a button's key: while that button is disabled the letter is not
    // typed into the field with the focus (which would rescan and save the path).
    void altLetterNeverTypesIntoAField() {
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, MakeTestImage(300, kNew));
        Wizard wizard;
        QVERIFY(ToSelectFile(wizard, AccReader(), files_->Path()));
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        // A button's key acts in the active window only.
        wizard.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard.frame.get()));
        page->pathEdit->setFocus();
        page->pathEdit->setCursorPosition(page->pathEdit->text().size());
        for (const Qt::Key key : {Qt::Key_N, Qt::Key_X})
            QTest::keyClick(page->pathEdit, key, Qt::AltModifier);
        QTest::qWait(100);
        QCOMPARE(page->pathEdit->text().toStdString(), files_->Path());
        QCOMPARE(wizard.ReadIni("LastPath", "Path"), files_->Path());
        QVERIFY(!page->IsBusy());
        // An enabled button's key still acts.
        QVERIFY(Choose(wizard, "acc.ulvo.fw.xml"));
        QTest::keyClick(page->pathEdit, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(wizard.frame->CurrentPageId(), PAGE_SUMMARY, 5000);
    }

    // Repeat (extended wizard): each repetition clears the log view, starts with the hint and
    // counts up; unchecked, the run after ends the page's work.
    void repeatCountsUp() {
        TimeScale scale(0.35);
        const auto image = MakeTestImage(3000, kNew);
        WriteFile(files_->File("acc.ulvo.fw.xml"), 45, image);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard(true);
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, AccReader(), "acc.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        QVERIFY(page->repeatBox->isVisible());
        QTest::mouseClick(page->repeatBox, Qt::LeftButton);
        QVERIFY(wizard.module->ReconnectsAlways());

        QSignalSpy finished(page, &ZVDM_FwUpdDlgProcessUpd::updateFinished);
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        QVERIFY(WaitFor([&] { return page->repeatCounterEdit->text() == "2"; }, 120000));
        QVERIFY(page->logView->toPlainText().startsWith("If you want to cancel, uncheck 'Repeat'.\n"));
        // Cancel stops the repetitions as it stops a run, and reads so.
        QVERIFY(wizard.frame->cancelButton->isEnabled());
        QCOMPARE(wizard.frame->cancelButton->text(), QString("&Cancel"));
        QVERIFY(!wizard.frame->nextButton->isEnabled() && !wizard.frame->backButton->isEnabled());
        QTest::mouseClick(page->repeatBox, Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        QCOMPARE(page->repeatCounterEdit->text(), QString("2"));
        QVERIFY(!wizard.module->Failed());
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), image);
        QCOMPARE(Texts(boxes), std::vector<std::string>{});

        // The next entry of the page starts with Repeat off; leaving it ends the run's flags. (The
        // reader runs the file's version now: the Summary asks before it is written again.)
        wizard.frame->OnBack();
        QVERIFY(!wizard.module->ReconnectsAlways());
        boxes.QueueAnswer(zv::os::kIdYes);
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_PROCESSUPD);
        QVERIFY(!page->repeatBox->isChecked());
        QCOMPARE(page->repeatCounterEdit->text(), QString("0"));
    }

    // Closing the wizard during an upload cancels it (-417), keeps the update log and leaves
    // the reader's flash alone.
    void closeDuringUpload() {
        TimeScale scale(0.35);
        const auto image = MakeTestImage(200000, kNew);
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        QVERIFY(RunUnderWay(wizard, image, 256) != nullptr);
        const std::string updateLog = wizard.module->Logs().updateLog;
        QVERIFY(!updateLog.empty());

        wizard.frame->close();
        QVERIFY(!wizard.frame->isVisible());
        QVERIFY(!wizard.module->WorkerRunning());
        QCOMPARE(wizard.module->GetLastError(), UPD_ERR_CANCELED);
        QVERIFY(Exists(updateLog));
        QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Acc) != image);
    }

    // Closing the wizard while the bootloader is written (its delete went out) does not cut
    // it: the window says why it waits, the bootloader is written to its end, the reader comes
    // back, and then the window closes.
    void closeDuringTheBootloadersUploadFinishesItFirst() {
        TimeScale scale(0.35);
        const auto acc = MakeTestImage(3000, kNew);
        const auto bootloader = MakeTestImage(16384, Version{3, 7, 0});
        WriteAccAndBootloaderFile(acc, bootloader);
        zv::sim::ReaderOptions options = AccReader();
        zv::sim::fw::TransferSettings slow;  // 64 packets, each allowed far more than it takes
        slow.packetLength = 256;
        slow.maxTimeoutMs = 65535;
        options.transfer[0x04] = slow;
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, options, "acc-bl.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        QVERIFY(WaitFor(
            [&] {
                return wizard.module->Progress().updateCounter == 2 &&
                       wizard.module->Progress().currentPacket >= 10;
            },
            120000));
        const auto heldNow = wizard.module->HeldStopNow();
        QVERIFY(heldNow && heldNow->entry.kind == "BL" && heldNow->entry.step == HeldStep::Writing);

        // What the window says while it waits.
        QString told;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* wait = FindVisible<ZVDM_FwUpdPleaseWait>();
            if (wait == nullptr || !told.isEmpty()) return;
            told = wait->findChild<QLabel*>("pleaseWaitText")->text();
            Screenshot(wait, "close_waits_for_the_bootloader");
        });
        look.start(50);
        const qsizetype loggedAtClose = page->logView->toPlainText().size();
        wizard.frame->close();
        look.stop();
        QVERIFY(!wizard.frame->isVisible());
        QVERIFY(!wizard.module->WorkerRunning());
        // The step it names is the one under way when the window showed: its packets, the
        // flash written after them, or the reader's reboot (the packets are quick, and a busy
        // machine shows the window late, so any of them may be the one).
        const QStringList bootloaderSteps = {
            "Please wait...\n\nThe bootloader (BL) is being written: packet ",
            "Please wait...\n\nThe bootloader (BL) has its whole image and is writing it",
            "Please wait...\n\nThe bootloader (BL) is being restarted with its new image",
        };
        QVERIFY2(std::any_of(bootloaderSteps.begin(), bootloaderSteps.end(),
                             [&](const QString& step) { return told.startsWith(step); }),
                 qPrintable(told));
        QVERIFY2(told.contains("It is finished first: the window closes once it holds its whole image"),
                 qPrintable(told));
        // The page went on showing what was finished: every packet, and the log view grew.
        QCOMPARE(page->totalPacketsEdit->text(), QString("64"));
        QCOMPARE(page->currentPacketEdit->text(), QString("64"));
        QCOMPARE(page->progressBar->value(), 64);
        QVERIFY(page->logView->toPlainText().size() > loggedAtClose);
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Bootloader), bootloader);
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), acc);
        // The reader was back before the window closed.
        QVERIFY(service_->Reader().IsUp());
        QCOMPARE(wizard.module->GetLastError(), 0);
    }

    // Closing the window during the XMODEM blocks, once the RF controller's flash is erased:
    // the update asks whether to cancel, and the question takes a click while the window waits
    // for the update, also when the user answers later than the window starts to wait. No: the
    // update runs to its end, the page showing it, and the window closes after it. Yes: the
    // update says that the reader stays in its bootloader, and the window closes. A question
    // nobody could answer would hold the window for ever: after a bound the test answers it
    // with Escape, and fails.
    void closeDuringTheXmodemBlocksAsksTheUser() {
        // The update's words once a cancel in the erased phase stands (only here).
        const QString erasedTold =
            "The update was cancelled after the flash of the RF controller was erased.";
        const QString question = "Do you really want to cancel the update process?";
        const auto image = MakeTestImage(128 * 128, kNew);  // 128 blocks, none filled up
        WriteRfcFile(files_->File("rfc.ulvo.fw.xml"), image);
        struct Row {
            const char* name;
            QMessageBox::StandardButton answer;
        };
        for (const Row& row : {Row{"declined", QMessageBox::No}, Row{"confirmed", QMessageBox::Yes}}) {
            // A type-80 reader on the pseudo-terminal: its RF controller is updated through the
            // bootloader terminal.
            zv::sim::ServiceOptions so;
            so.reader.type = 80;
            so.reader.bootMs = 2000;
            so.pty = true;
            service_.reset();
            service_ = StartReader(so);
            QVERIFY(service_);
            zv::sim::fw::TerminalOptions terminal;
            const auto record = terminal.record = std::make_shared<zv::sim::fw::TerminalRecord>();
            zv::sim::fw::SetBootloaderTerminal(service_->Reader(), terminal);
            setenv("ZVCOM_PORTS", ("7=" + service_->PtyPath()).c_str(), 1);
            const auto unset = qScopeGuard([] { unsetenv("ZVCOM_PORTS"); });
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard;
            wizard.RunAsWizard();
            wizard.WriteIni("Port", "Type", "SERIAL");
            wizard.WriteIni("Port", "COM", "7");
            wizard.WriteIni("LastPath", "Path", files_->Path());
            wizard.Start();
            // Detected in real time: each rate of the baud-rate search is a short window.
            QVERIFY(wizard.EnterDetect() && wizard.PressDetect());
            QCOMPARE(wizard.Rows().size(), size_t(1));
            TimeScale scale(0.35);
            QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
            wizard.frame->OnNext();
            QVERIFY(scanned.wait(30000));
            QVERIFY(Choose(wizard, "rfc.ulvo.fw.xml"));
            wizard.frame->OnNext();
            wizard.frame->OnNext();
            ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
            QVERIFY(page->startButton->isEnabled());
            QTest::mouseClick(page->startButton, Qt::LeftButton);
            QVERIFY2(WaitFor(
                         [&] {
                             std::lock_guard lock(record->mutex);
                             return record->acknowledged.size() >= 5;
                         },
                         120000),
                     qPrintable(page->logView->toPlainText()));

            // The boxes of the update as the program shows them; the user answers a box a
            // second after it showed, as a person reads it first.
            const auto recorder = zv::os::SetMessageBoxHandler(&ShowQtMessageBox);
            bool asked = false;
            bool hung = false;
            QString told;
            QStringList others;
            QString waited;
            QString ended;  // how the run ended, said as the window closes
            QElapsedTimer shown;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                QMessageBox* box = FindVisible<QMessageBox>();
                if (box == nullptr) {
                    shown.invalidate();
                    auto* wait = FindVisible<ZVDM_FwUpdPleaseWait>();
                    if (asked && wait != nullptr && waited.isEmpty() && row.answer == QMessageBox::No) {
                        const QString now = wait->findChild<QLabel*>("pleaseWaitText")->text();
                        if (now.contains("The update is not cancelled")) {
                            waited = now;
                            Screenshot(wait, "close_during_xmodem_declined_waits");
                        }
                    }
                    return;
                }
                if (!shown.isValid()) shown.start();
                if (shown.elapsed() < 1000) return;
                shown.invalidate();
                if (box->text().startsWith(question)) {
                    asked = true;
                    if (row.answer == QMessageBox::No) Screenshot(box, "close_during_xmodem_asks");
                    ClickAsTheWindowSystem(box->button(row.answer));
                } else if (box->text().startsWith(erasedTold)) {
                    told = box->text();
                    Screenshot(box, "close_during_xmodem_cancelled_after_the_erase");
                    ClickAsTheWindowSystem(box->button(QMessageBox::Ok));
                } else if (box->text().startsWith("The update ")) {
                    ended = box->text();
                    Screenshot(box, row.answer == QMessageBox::No ? "close_during_xmodem_declined_ended"
                                                                  : "close_during_xmodem_stopped_ended");
                    ClickAsTheWindowSystem(box->button(QMessageBox::Ok));
                } else {
                    others << box->text();
                    box->reject();
                }
            });
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, [&] {
                hung = true;
                DismissWorkerMessageBoxes();
                bound.start(2000);
            });
            user.start(20);
            bound.start(60000);
            wizard.frame->close();
            user.stop();
            bound.stop();
            zv::os::SetMessageBoxHandler(recorder);

            QVERIFY2(!hung, row.name);
            QVERIFY(asked);
            QVERIFY2(others.isEmpty(), qPrintable(others.join("\n---\n")));
            QVERIFY(!wizard.frame->isVisible());
            QVERIFY(!wizard.module->WorkerRunning());
            std::lock_guard lock(record->mutex);
            if (row.answer == QMessageBox::No) {
                QVERIFY2(told.isEmpty(), qPrintable(told));
                QVERIFY2(wizard.module->Failed() == 0 && wizard.module->GetLastError() == 0,
                         qPrintable(page->logView->toPlainText()));
                QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Rfc), image);
                QCOMPARE(record->eots, 1u);
                QCOMPARE(record->hostCancels, 0u);
                // The page showed the run to its end; the window said why it waited.
                QCOMPARE(page->currentPacketEdit->text(), QString("128"));
                QVERIFY(page->logView->toPlainText().contains("Update successfully finished."));
                QVERIFY(!waited.isEmpty());
                QVERIFY2(ended.startsWith("The update ran to its end.\n\n"
                                          "Controller RFC: from ") &&
                             ended.contains("\nResult: every controller holds the firmware of the file."),
                         qPrintable(ended));
            } else {
                QVERIFY2(told.startsWith(erasedTold), qPrintable(told));
                QCOMPARE(wizard.module->GetLastError(), UPD_ERR_CANCELED);
                QCOMPARE(record->hostCancels, 1u);
                QCOMPARE(record->eots, 0u);
                QVERIFY(service_->Reader().FlashImage(zv::sim::Controller::Rfc) != image);
                QVERIFY(service_->Reader().InRawSession());
                // The window's last word names the RF controller left without its firmware.
                QVERIFY2(ended.startsWith("The update was cancelled.\n\nController RFC: from ") &&
                             ended.contains(
                                 "\nResult: left neither old nor new: RFC erased (see above what to do)."),
                         qPrintable(ended));
            }
        }
    }

    // After a run the reader is asked for its information again as the page is left, so Next
    // Reader lists it, and the file list and the Summary judge it, as the run left it; another
    // file for the same reader then starts. So does Back. A reader that no longer answers is
    // let go, and Detect starts from a closed port.
    void nextReaderStartsFromTheReaderAsItIsNow() {
        TimeScale scale(0.35);
        const auto bootloader = MakeTestImage(2048, Version{3, 7, 0});
        const auto acc = MakeTestImage(3000, kNew);
        const auto newerBootloader = MakeTestImage(2048, Version{3, 8, 0});
        const auto newerAcc = MakeTestImage(3000, Version{2, 2, 0});
        WriteAccAndBootloaderFile(acc, bootloader);
        WriteAccAndBootloaderFile(newerAcc, newerBootloader, "acc-bl-newer.ulvo.fw.xml", "2.2.0", "3.8.0");
        zv::sim::ReaderOptions options = AccReader();
        zv::sim::fw::TransferSettings bootloaderTarget;
        bootloaderTarget.maxTimeoutMs = 65535;
        options.transfer[0x04] = bootloaderTarget;
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        QVERIFY(ToSelectFile(wizard, options, files_->Path()));
        ZVDM_FwUpdDlgSummary* summary = wizard.frame->summaryPage;
        ZVDM_FwUpdDlgProcessUpd* page = wizard.frame->processUpdatePage;
        // The Summary's lines of the two updates, from the reader's versions to the file's.
        const auto lines = [](const char* accFrom, const char* accTo, const char* blFrom, const char* blTo) {
            return QString(
                       "Update 1: Firmware Update of ACC from version %1 to version %2\n"
                       "Update 2: Firmware Update of BL from version %3 to version %4\n")
                .arg(accFrom, accTo, blFrom, blTo);
        };
        const auto start = [&] { return StartAndFinish(page) && wizard.module->Failed() == 0; };
        const auto run = [&](const char* file, const QString& summaryLines) {
            if (!Choose(wizard, file)) return false;
            wizard.frame->OnNext();
            const QString text = summary->textView->toPlainText();
            if (!text.endsWith(summaryLines)) {
                qWarning("%s", qPrintable(text));
                return false;
            }
            wizard.frame->OnNext();
            return start();
        };
        const QString fromTheStart = lines("1.8.3", "2.1.0", "1.2", "3.7");
        QVERIFY(run("acc-bl.ulvo.fw.xml", fromTheStart));

        // Next Reader, no Detect: the reader as the run left it.
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
        QTRY_COMPARE_WITH_TIMEOUT(wizard.Rows().size(), size_t(1), 20000);
        QVERIFY(wizard.Detect()->readerNote->isHidden());
        QVERIFY(wizard.frame->nextButton->isEnabled());
        const uint8_t* accInfo = wizard.module->ReaderInformation().AccInfo.data();
        QCOMPARE((std::vector<int>{accInfo[0], accInfo[1], accInfo[2]}), (std::vector<int>{2, 1, 0}));
        QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnNext();
        QVERIFY(scanned.wait(30000));
        QVERIFY(run("acc-bl-newer.ulvo.fw.xml", lines("2.1.0", "2.2.0", "3.7", "3.8")));
        QCOMPARE(Texts(boxes), std::vector<std::string>{});
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Acc), newerAcc);
        QCOMPARE(service_->Reader().FlashImage(zv::sim::Controller::Bootloader), newerBootloader);

        // Back: the Summary of the same file names the versions now running, and that the reader
        // runs them; Start goes on once the user chose to write them again.
        wizard.frame->OnBack();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        QVERIFY2(summary->textView->toPlainText().endsWith(
                     lines("2.2.0", "2.2.0", "3.8", "3.8") +
                     "\nAlready on the Reader (Next asks whether to write them again):\n"
                     "ACC:\t\tthe Reader runs version 2.2.0 already\nBL:\t\tthe Reader runs version 3.8.0 "
                     "already\n"),
                 qPrintable(summary->textView->toPlainText()));
        boxes.QueueAnswer(zv::os::kIdYes);
        wizard.frame->OnNext();
        QVERIFY(start());
        QCOMPARE(Texts(boxes).size(), size_t(1));

        // The reader gone before Next Reader: the port is let go, and nothing is listed.
        service_->Stop();
        QSignalSpy tried(wizard.Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
        QVERIFY(!wizard.reader.IsConnected());
        QVERIFY(tried.count() > 0 || tried.wait(20000));
        QVERIFY(wizard.Rows().empty());
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        // Where the list was, the page says why it is empty, until Detect is pressed.
        QLabel* note = wizard.Detect()->readerNote;
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("The Reader did not answer after the update and was let go.\n"
                                       "Press 'Detect' to find it again."));
        QVERIFY(note->geometry().intersects(wizard.Detect()->readerList->geometry()));
        Screenshot(wizard.frame.get(), "detect_reader_let_go");
        QVERIFY(wizard.PressDetect());
        QVERIFY(note->isHidden());
        // A later entry of the page does not say it again.
        wizard.frame->OnBack();
        wizard.frame->OnNext();
        QVERIFY(note->isHidden());
    }

    // A close given while the page waits for the reader's information after a run (Next
    // Reader) is remembered: the wait goes on to its end, the wizard does not move on to
    // Detect, and then it closes. The close comes as a user gives it: Finish clicked as the
    // window system hands the click on (twice), Escape in the wait box, the close box.
    void closeDuringTheRereadIsCarriedOutAfterIt() {
        WriteAccAndBootloaderFile(MakeTestImage(3000, kNew), MakeTestImage(2048, Version{3, 7, 0}));
        zv::sim::ReaderOptions options = AccReader();
        zv::sim::fw::TransferSettings bootloaderTarget;
        bootloaderTarget.maxTimeoutMs = 65535;
        options.transfer[0x04] = bootloaderTarget;
        struct Row {
            const char* name;
            std::function<void(Wizard&, ZVDM_FwUpdPleaseWait*)> close;
        };
        const std::vector<Row> rows = {
            {"Finish clicked",
             [](Wizard& wizard, ZVDM_FwUpdPleaseWait*) {
                 ClickAsTheWindowSystem(wizard.frame->cancelButton);
                 ClickAsTheWindowSystem(wizard.frame->cancelButton);
             }},
            {"Escape", [](Wizard&, ZVDM_FwUpdPleaseWait* wait) { QTest::keyClick(wait, Qt::Key_Escape); }},
            // The key of Finish, given in the wait box, which is the active window meanwhile.
            {"Alt+F",
             [](Wizard&, ZVDM_FwUpdPleaseWait* wait) { QTest::keyClick(wait, Qt::Key_F, Qt::AltModifier); }},
            {"the close box", [](Wizard& wizard, ZVDM_FwUpdPleaseWait*) { wizard.frame->close(); }},
        };
        for (const Row& row : rows) {
            zv::os::MessageBoxRecorder boxes;
            Wizard wizard;
            wizard.RunAsWizard();
            TimeScale scale(0.35);
            ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, options, "acc-bl.ulvo.fw.xml");
            QVERIFY(page != nullptr);
            QVERIFY(StartAndFinish(page));
            QVERIFY(!wizard.module->Failed());
            // The reader answers the next query of its information four seconds late (real time,
            // so the window shows and the close is given meanwhile), within the port's time-out.
            // The box shows after 300 ms, once the page's loop looks again: on a busy machine that
            // loop may come seconds late, and an answer that came first would leave no box to close.
            QCOMPARE(wizard.reader.WritePortSetting(
                         "Timeout", static_cast<int>(zvtest::ProgramMsFor(6 * zvtest::kPeerRealMs))),
                     0);
            zv::sim::FaultRule late;
            late.command = 0x66;
            late.kind = zv::sim::FaultKind::LateAnswer;
            late.delayMs = static_cast<uint32_t>(zvtest::ProgramMsFor(4 * zvtest::kPeerRealMs));
            service_->Reader().AddFault(late);

            QString told;
            bool closed = false;
            bool openAfterTheClose = false;
            QTimer user;
            QObject::connect(&user, &QTimer::timeout, [&] {
                auto* wait = FindVisible<ZVDM_FwUpdPleaseWait>();
                if (wait == nullptr || closed) return;
                told = wait->findChild<QLabel*>("pleaseWaitText")->text();
                if (std::string(row.name) == "Finish clicked") Screenshot(wait, "next_reader_reads_again");
                row.close(wizard, wait);
                closed = true;
                QCoreApplication::processEvents();
                openAfterTheClose =
                    wizard.frame->isVisible() && FindVisible<ZVDM_FwUpdPleaseWait>() != nullptr;
            });
            const std::vector<zv::sim::LoggedCommand> before = service_->Reader().CommandLog();
            const uint64_t lastBefore = before.empty() ? 0 : before.back().seq;
            QElapsedTimer next;
            next.start();
            user.start(20);
            wizard.frame->OnNext();
            user.stop();
            // Where no box was there to close, what went on instead: how long Next took, and what
            // the reader was asked meanwhile.
            QString asked;
            for (const zv::sim::LoggedCommand& command : service_->Reader().CommandLog())
                if (command.seq > lastBefore)
                    asked += QString(" 0x%1/%2").arg(command.command, 2, 16, QChar('0')).arg(command.status);
            QVERIFY2(closed, qPrintable(QString("%1: Next took %2 ms, the reader %3, asked:%4")
                                            .arg(row.name)
                                            .arg(next.elapsed())
                                            .arg(wizard.reader.IsConnected() ? "connected" : "let go")
                                            .arg(asked)));
            QCOMPARE(told, QString("Please wait...\n\nwhile the Reader's information is read again."));
            QVERIFY2(openAfterTheClose, row.name);
            // The reader answered (the wait was not cut short), and the wizard did not move on.
            QVERIFY(wizard.reader.IsConnected());
            QCOMPARE(wizard.frame->CurrentPageId(), PAGE_PROCESSUPD);
            QTRY_VERIFY_WITH_TIMEOUT(!wizard.frame->isVisible(), 10000);
            QVERIFY(!wizard.reader.IsConnected());
            QVERIFY(!wizard.module->WorkerRunning());
            QCOMPARE(Texts(boxes), std::vector<std::string>{});
        }
    }

    // After a run, an answer is still owed on the port (a query whose wait a cancel cut, and the
    // reader answers it a second later): Next Reader's box says what it waits for, and the read
    // that follows gets the reader's own answer.
    void nextReaderSaysWhatItWaitsFor() {
        // The bootloader's reboot is waited for: the connection is the reader's after the run.
        WriteAccAndBootloaderFile(MakeTestImage(3000, kNew), MakeTestImage(2048, Version{3, 7, 0}));
        zv::sim::ReaderOptions options = AccReader();
        zv::sim::fw::TransferSettings bootloaderTarget;
        bootloaderTarget.maxTimeoutMs = 65535;
        options.transfer[0x04] = bootloaderTarget;
        Wizard wizard;
        wizard.RunAsWizard();
        TimeScale scale(0.35);
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, options, "acc-bl.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        QVERIFY(StartAndFinish(page));
        QVERIFY(!wizard.module->Failed());

        QCOMPARE(wizard.reader.WritePortSetting("Timeout", static_cast<int>(zvtest::ProgramMsFor(5000))), 0);
        zv::sim::FaultRule late;
        late.command = 0x66;
        late.kind = zv::sim::FaultKind::LateAnswer;
        late.delayMs = static_cast<uint32_t>(zvtest::ProgramMsFor(2 * zvtest::kPeerRealMs));
        late.times = 1;
        service_->Reader().AddFault(late);
        {
            const ZVDM_FwUpdModule::RunWaitCheck check(*wizard.module);
            std::thread cancel([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                wizard.module->RequestCancel();
            });
            const ReaderInfo* info = wizard.reader.QueryReaderInfo(wizard.reader.GetProtocolFrame());
            cancel.join();
            QVERIFY(info == nullptr);
        }
        wizard.module->ClearCancel();
        QVERIFY(wizard.module->AnswerOwedMs() > 0);

        const QString told =
            PleaseWaitTextWhile("next_reader_waits_for_an_owed_answer", [&] { wizard.frame->OnNext(); });
        QVERIFY2(told.startsWith("Please wait...\n\nWaiting up to "), qPrintable(told));
        QVERIFY2(told.contains(" s for an answer the Reader still owes to an update that was cancelled...\n"
                               "Then the Reader's information is read again."),
                 qPrintable(told));
        // In step: the reader was kept and the list shows it again.
        QVERIFY(wizard.reader.IsConnected());
        QVERIFY(wizard.module->LineInStep());
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_DETECT);
    }

    // Closing the window while an accessory restarts after its reset waits until it has
    // started, and the window names the device it waits for.
    void closeDuringTheLedRestartNamesIt() {
        const auto image = MakeTestImage(600, kNew);
        WriteFile(files_->File("led.ulvo.fw.xml"), 43, image, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            const std::string text = record_text::SRecordText(image, 32, 0x1000, true);
            auto r = std::make_unique<FirmwareControllerRecord>();
            r->controllerType = CONTROLLER_LED;
            r->controllerSubType = 1;
            r->data.assign(text.begin(), text.end());
            r->dataSize = static_cast<int32_t>(r->data.size());
            r->checksum = CalcCrc16(0xFFFF, r->data.data(), r->data.size());
            r->firmwareVersion = "2.1.0";
            r->firmwareFile = "led.bin";
            data.AddRecord(std::move(r));
        });
        zv::sim::ReaderOptions options;
        options.type = 43;
        zv::sim::PeripheralDevice led;
        led.type = 3;  // a gate LED controller
        led.busAddress = 3;
        // It restarts for three seconds of real time: the close and the window's text come meanwhile.
        led.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(3 * zvtest::kPeerRealMs));
        options.peripherals = {led};
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.RunAsWizard();
        ZVDM_FwUpdDlgProcessUpd* page = ToProcessUpdate(wizard, options, "led.ulvo.fw.xml");
        QVERIFY(page != nullptr);
        QCOMPARE(page->updateLabels[0]->text(), QString("LEDC"));
        QTest::mouseClick(page->startButton, Qt::LeftButton);
        QVERIFY2(WaitFor(
                     [&] {
                         const auto held = wizard.module->HeldStopNow();
                         return held && held->entry.kind == "LED" && held->wait;
                     },
                     60000),
                 qPrintable(page->logView->toPlainText()));

        const QString told =
            PleaseWaitTextWhile("close_waits_for_the_led_controller", [&] { wizard.frame->close(); });
        QVERIFY(!wizard.frame->isVisible());
        QVERIFY(!wizard.module->WorkerRunning());
        QVERIFY2(told.startsWith("Please wait...\n\nThe LED controller (LED) ") &&
                     told.contains(": Waiting for reboot of LED-Controller (up to "),
                 qPrintable(told));
        QCOMPARE(wizard.module->GetLastError(), 0);
        QVERIFY2(page->logView->toPlainText().contains(
                     "Waiting for reboot of LED-Controller...reconnected successful"),
                 qPrintable(page->logView->toPlainText()));
        bool updated = false;
        for (const auto& device : service_->Reader().Peripherals())
            updated = updated || (device.busAddress == 3 && device.flash == image && device.firmware == kNew);
        QVERIFY(updated);
        // The window's last word: the run was finished and the cancel came after it, as its
        // record tells and its log ends.
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(texts[0].rfind("The update was cancelled after its last record had finished.\n\nController ",
                                0) == 0 &&
                     texts[0].find("\nResult: every controller holds the firmware of the file.") !=
                         std::string::npos,
                 texts[0].c_str());
    }
};

QTEST_MAIN(UpdatePagesTest)
#include "test_wizard_update.moc"

// The files a site trusts, and the user's own, in the wizard: where the site trusts a key (the
// folder of trusted keys), the Select File page refuses every file without a good signature by
// it, with the reason, and the Summary names the key that signed the chosen one; a file
// replaced after the Summary is refused by the read the update installs from; nothing is sent
// to the reader that changes it. A settings save that fails leaves the file as it was, and the
// wizard says so.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <set>

#include "firmware_files.h"
#include "simulator/firmware/image_version.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/minisign_signer.h"
#include "wizard/page_detect.h"
#include "wizard/page_process_update.h"
#include "wizard/page_select_file.h"
#include "wizard/page_summary.h"
#include "wizard_fixture.h"

using namespace wiztest;

namespace {

// A firmware file for the reader of AccReader, as text: one ACC image of version 2.1.0.
std::string FirmwareText(const TempDir& dir) {
    const std::string path = dir.File("made.xml");
    WriteFile(path, 45, zv::sim::fw::MakeTestImage(2000, kNew));
    const std::string text = TempDir::Read(path);
    std::filesystem::remove(path);
    return text;
}

// Only commands that read (reader information, versions, the baud rate) went to the reader.
bool OnlyReads(const std::vector<zv::sim::LoggedCommand>& log) {
    static const std::set<uint8_t> kReading = {0x52, 0x65, 0x66, 0x6E, 0x80, 0xAE};
    for (const auto& c : log) {
        if (kReading.count(c.command) == 0) return false;
    }
    return true;
}

}  // namespace

class FilesTrustedTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<zv::sim::ReaderService> service_;
    std::unique_ptr<TempDir> files_;
    std::unique_ptr<TempDir> keys_;

    // The reader on TCP, detected; the wizard on the Select File page, its first scan over.
    bool ToSelectFile(Wizard& wizard) {
        return wiztest::ToSelectFile(wizard, AccReader(), files_->Path(), service_);
    }

    // Selects the row of the file; false when it is not listed.
    static bool Select(Wizard& wizard, const std::string& name) {
        QTableWidget* list = wizard.frame->selectFilePage->fileList;
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->item(r, 0)->text().toStdString() == name) {
                list->selectRow(r);
                return true;
            }
        }
        return false;
    }

  private slots:
    void init() {
        files_ = std::make_unique<TempDir>();
        keys_ = std::make_unique<TempDir>();
        qputenv(kTrustedKeyFolderSetting, QByteArray::fromStdString(keys_->Path()));
    }
    void cleanup() {
        qunsetenv(kTrustedKeyFolderSetting);
        if (service_) service_->Stop();
        service_.reset();
        files_.reset();
        keys_.reset();
    }

    // Every file is listed, but only one signed by the trusted key can be chosen; each other
    // one says why when its row is selected (the same texts as zv-update's), and Next stays
    // off. The Summary names the key and the trusted comment, and warns of a trusted comment
    // that names no file (the file is taken under any name). A file replaced after the Summary
    // is refused by the read the update would install from. Nothing but reads reached the
    // reader.
    void onlyFilesSignedByATrustedKeyCanBeChosen() {
        using namespace minisign_test;
        const KeyPair site = MakeKeyPair(1), stranger = MakeKeyPair(3);
        const std::string keyFile = keys_->Write("site.pub", PublicKeyFile(site));
        const std::string text = FirmwareText(*files_);
        const std::string comment = "file:signed.ulvo.fw.xml approved for hall 3";
        const std::string noName = "approved for hall 3";
        const auto put = [&](const std::string& name, const std::string& bytes,
                             const std::string& signature) {
            files_->Write(name, bytes);
            if (!signature.empty()) files_->Write(name + ".minisig", signature);
        };
        put("signed.ulvo.fw.xml", text, SignatureFile(site, text, true, comment));
        put("signed-legacy.ulvo.fw.xml", text, SignatureFile(site, text, false, noName));
        put("unsigned.ulvo.fw.xml", text, "");
        put("other-key.ulvo.fw.xml", text, SignatureFile(stranger, text));
        put("changed.ulvo.fw.xml", text + "\n", SignatureFile(site, text));
        // Changed so that its checksums fail too: refused for its signature all the same, and
        // listed as such rather than left out as a damaged file.
        std::string broken = text;
        broken[broken.find("<data>") + 16] ^= 0x01;
        put("broken.ulvo.fw.xml", broken, SignatureFile(site, text));
        put("garbled.ulvo.fw.xml", text, "untrusted comment: x\n");
        const std::string id = KeyIdText(site);
        const std::string folder = files_->Path();
        struct Row {
            const char* name;
            std::string told;  // "" may be chosen
        };
        const Row rows[] = {
            {"signed.ulvo.fw.xml", ""},
            {"signed-legacy.ulvo.fw.xml", ""},
            {"unsigned.ulvo.fw.xml", "The firmware file is not signed: " + folder +
                                         "/unsigned.ulvo.fw.xml.minisig is missing, and only files signed "
                                         "by a trusted key are taken here."},
            {"other-key.ulvo.fw.xml",
             "The firmware file is signed by key " + KeyIdText(stranger) + ", which is not trusted here."},
            {"changed.ulvo.fw.xml", "The firmware file was changed after it was signed by key " + id +
                                        ": its signature does not match it."},
            {"broken.ulvo.fw.xml", "The firmware file was changed after it was signed by key " + id +
                                       ": its signature does not match it."},
            {"garbled.ulvo.fw.xml", "The signature " + folder +
                                        "/garbled.ulvo.fw.xml.minisig is not a minisign signature: it has "
                                        "fewer than the four lines of a signature."},
        };

        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        QVERIFY(ToSelectFile(wizard));
        service_->Reader().ClearCommandLog();
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QCOMPARE(page->fileList->rowCount(), 7);
        for (const Row& row : rows) {
            QVERIFY2(Select(wizard, row.name), row.name);
            QCOMPARE(page->refusalLabel->isVisible(), !row.told.empty());
            QCOMPARE(wizard.frame->nextButton->isEnabled(), row.told.empty());
            if (!row.told.empty()) {
                QCOMPARE(page->refusalLabel->text().toStdString(), row.told);
                QCOMPARE(wizard.frame->selectedRow, -1);
            }
            if (std::string(row.name) == "changed.ulvo.fw.xml")
                Screenshot(wizard.frame.get(), "select_file_refused");
        }
        QVERIFY(Texts(boxes).empty());

        // Signed under no name: taken, with a warning on the Summary.
        QVERIFY(Select(wizard, "signed-legacy.ulvo.fw.xml"));
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        const std::string unnamed = wizard.frame->summaryPage->textView->toPlainText().toStdString();
        const std::string warned = "\ntrusted comment:\t" + noName + "\n\nWarning: The trusted comment of " +
                                   folder + "/signed-legacy.ulvo.fw.xml.minisig names no file";
        QVERIFY2(unnamed.find(warned) != std::string::npos, unnamed.c_str());
        QVERIFY(wizard.frame->nextButton->isEnabled());
        Screenshot(wizard.frame.get(), "summary_signed_under_no_name");
        // Back on the Select File page, whose list is read anew.
        QSignalSpy rescanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
        wizard.frame->OnBack();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SELFILE);
        QVERIFY(rescanned.count() > 0 || rescanned.wait(30000));

        QVERIFY(Select(wizard, "signed.ulvo.fw.xml"));
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_SUMMARY);
        const std::string summary = wizard.frame->summaryPage->textView->toPlainText().toStdString();
        const std::string signedBy =
            "\nsigned by:\tkey " + id + " (" + keyFile + ")\ntrusted comment:\t" + comment;
        QVERIFY2(summary.find(signedBy) != std::string::npos, summary.c_str());
        QVERIFY2(summary.find("Warning:") == std::string::npos, summary.c_str());
        QVERIFY(wizard.frame->nextButton->isEnabled());
        Screenshot(wizard.frame.get(), "summary_signed");

        // Replaced after the Summary read it: the update's own read refuses it.
        files_->Write("signed.ulvo.fw.xml", text + "<!-- more -->\n");
        wizard.frame->OnNext();
        QCOMPARE(wizard.frame->CurrentPageId(), PAGE_PROCESSUPD);
        QVERIFY(!wizard.frame->processUpdatePage->startButton->isEnabled());
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(texts[0].find("was changed after it was signed by key " + id) != std::string::npos,
                 texts[0].c_str());
        QVERIFY(OnlyReads(service_->Reader().CommandLog()));
    }

    // Every file of the folder is listed; one the reader cannot take is in grey with a short
    // note beside the file's own columns and, when its row is selected, the whole reason below
    // the list, Next off: a file for another reader type, one for another port, a damaged one
    // (the file reader's text), one that is no firmware file, one not signed by the trusted key.
    // A file this reader could never take says that, signed or not, rather than "not signed":
    // signing it would not help. Nothing but reads reached the reader; an empty folder says so.
    void everyFileIsListedWithWhyItCannotBeChosen() {
        using namespace minisign_test;
        const KeyPair site = MakeKeyPair(1);
        keys_->Write("site.pub", PublicKeyFile(site));
        const std::string samples = SourceDir() + "/data/firmware/";
        const std::string fits = TempDir::Read(samples + "rm84-acc-bl-1.9.0.ulvo.fw.xml");
        const std::string serialOnly = TempDir::Read(samples + "rm84-acc-1.9.0.ulvo.fw.xml");
        const std::string otherType = TempDir::Read(samples + "rm45-rfc-2.6.0.ulvo.fw.xml");
        const auto put = [&](const std::string& name, const std::string& bytes, bool sign) {
            files_->Write(name, bytes);
            if (sign) files_->Write(name + ".minisig", SignatureFile(site, bytes));
        };
        put("fw-1.ulvo.fw.xml", fits, true);
        put("fw-2.ulvo.fw.xml", fits, false);
        put("fw-3.ulvo.fw.xml", serialOnly, false);
        put("fw-4.ulvo.fw.xml", serialOnly, true);
        put("fw-5.ulvo.fw.xml", otherType, false);
        put("fw-6.ulvo.fw.xml", otherType, true);
        put("fw-7.ulvo.fw.xml", fits.substr(0, fits.size() / 2), false);
        put("fw-8.ulvo.fw.xml", "<?xml version=\"1.0\"?>\n<other/>\n", false);
        const std::string portText =
            "A firmware without TCP/IP bootloader is detected.\nPlease connect your reader via serial port "
            "or USB "
            "and try again.";
        struct Row {
            const char* name;
            std::string note;  // "": may be chosen
            std::string told;  // the beginning of the reason below the list
        };
        const Row rows[] = {
            {"fw-1.ulvo.fw.xml", "", ""},
            {"fw-2.ulvo.fw.xml", "not signed by a trusted key", "The firmware file is not signed: "},
            {"fw-3.ulvo.fw.xml", "not for this port", portText},
            {"fw-4.ulvo.fw.xml", "not for this port", portText},
            {"fw-5.ulvo.fw.xml", "for another reader (RM-45)",
             "The firmware file is not specified for the detected Reader (RM-84)"},
            {"fw-6.ulvo.fw.xml", "for another reader (RM-45)",
             "The firmware file is not specified for the detected Reader (RM-84)"},
            {"fw-7.ulvo.fw.xml", "damaged", "Error in Module ZVDM_XML: "},
            {"fw-8.ulvo.fw.xml", "not a firmware file", "Error -427 in Firmware Update Service: "},
        };

        zv::sim::ReaderOptions demo;
        demo.type = 84;
        demo.versions[zv::sim::Controller::Acc] = kRunning;
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        QVERIFY(wiztest::ToSelectFile(wizard, demo, files_->Path(), service_));
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QCOMPARE(page->fileList->rowCount(), int(std::size(rows)));
        QVERIFY(page->listNote->isVisible());
        QCOMPARE(page->listNote->text(), QString("Files in grey cannot be chosen: select one to read why."));
        wizard.frame->resize(828, 334);
        QTest::qWait(30);
        Screenshot(wizard.frame.get(), "select_file_reasons_828x334");
        service_->Reader().ClearCommandLog();
        for (int r = 0; r < int(std::size(rows)); ++r) {
            const Row& row = rows[r];
            QCOMPARE(page->fileList->item(r, 0)->text(), QString(row.name));
            QCOMPARE(page->fileList->item(r, 3)->text().toStdString(), row.note);
            QVERIFY(Select(wizard, row.name));
            QCOMPARE(wizard.frame->nextButton->isEnabled(), row.note.empty());
            QCOMPARE(page->refusalLabel->isVisible(), !row.note.empty());
            QCOMPARE(page->listNote->isVisible(), row.note.empty());
            const std::string told = page->refusalLabel->text().toStdString();
            QVERIFY2(told.rfind(row.told, 0) == 0, (std::string(row.name) + ": " + told).c_str());
            if (r == 2) {
                for (const QSize size : {QSize(1600, 1000), QSize(828, 334)}) {
                    wizard.frame->resize(size);
                    QTest::qWait(30);
                    Screenshot(
                        wizard.frame.get(),
                        QString("select_file_refused_port_%1x%2").arg(size.width()).arg(size.height()));
                }
            }
        }
        QVERIFY(Texts(boxes).empty());
        QVERIFY(OnlyReads(service_->Reader().CommandLog()));

        // A folder without a firmware file says so.
        const TempDir empty;
        QSignalSpy scanned(page, &ZVDM_FwUpdDlgSelFile::scanFinished);
        page->pathEdit->setText(QString::fromStdString(empty.Path()));
        page->OnPathChange();
        QVERIFY(scanned.wait(30000));
        QCOMPARE(page->fileList->rowCount(), 0);
        QVERIFY(page->listNote->isVisible());
        QCOMPARE(page->listNote->text(), QString("No firmware file (*.ulvo.fw.xml) is in this folder."));
    }

    // A trusted key file that is no key refuses every file, naming itself: the site meant to
    // require signatures, and a good signature by another key of it proves nothing now.
    // A key put there under a name that is no key's ("site.PUB") is trusted by nobody: the user
    // is told so, once.
    void aBrokenTrustedKeyFileRefusesEveryFile() {
        using namespace minisign_test;
        const KeyPair site = MakeKeyPair(1);
        keys_->Write("site.pub", PublicKeyFile(site));
        keys_->Write("site.PUB", PublicKeyFile(site));
        const std::string broken = keys_->Write("typo.pub", "untrusted comment: minisign public key\nRWQ\n");
        const std::string text = FirmwareText(*files_);
        files_->Write("signed.ulvo.fw.xml", text);
        files_->Write("signed.ulvo.fw.xml.minisig", SignatureFile(site, text));
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        QVERIFY(ToSelectFile(wizard));
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(
            texts[0] == "The folder of trusted keys " + keys_->Path() +
                            " holds site.PUB, which is not read as a key: only the files whose names end "
                            "in \".pub\" (and do not begin with \".\") are.",
            texts[0].c_str());
        ZVDM_FwUpdDlgSelFile* page = wizard.frame->selectFilePage;
        QVERIFY(Select(wizard, "signed.ulvo.fw.xml"));
        QVERIFY(!wizard.frame->nextButton->isEnabled());
        QVERIFY2(page->refusalLabel->text().startsWith(QString::fromStdString(
                     "The trusted key file " + broken + " is not a minisign public key")),
                 qPrintable(page->refusalLabel->text()));
    }

    // A save that cannot be made whole (the file system's size limit, as on a full disk) leaves
    // the settings file as it was, every other section with it, and the wizard says so.
    void aSettingsSaveThatFailsLeavesTheFileAsItWas() {
        zv::os::MessageBoxRecorder boxes;
        Wizard wizard;
        wizard.WriteIni("Port", "Type", "SERIAL");
        for (const char* key : {"COM", "RTS", "DTR", "BusAdr", "IPAdr", "IPPort"})
            wizard.WriteIni("Port", key, "1");
        wizard.WriteIni("LastPath", "Path", "/srv/firmware/" + std::string(3000, 'p'));
        wizard.WriteIni("Zeta", "Kept", "yes");
        const std::string before = TempDir::Read(wizard.IniPath());
        wizard.Start();
        QVERIFY(wizard.EnterDetect());
        {
            FileSizeLimit limit(before.size() / 2);
            QTest::mouseClick(wizard.Detect()->radioUsb, Qt::LeftButton);
        }
        QCOMPARE(wizard.frame->Settings().portType, 1);  // holds for the run
        QCOMPARE(TempDir::Read(wizard.IniPath()), before);
        const auto texts = Texts(boxes);
        QCOMPARE(texts.size(), size_t(1));
        QVERIFY2(texts[0].find(
                     "File too large.\n\nNothing in the file was changed: the settings it holds are kept.") !=
                     std::string::npos,
                 texts[0].c_str());
        QTest::mouseClick(wizard.Detect()->radioTcp, Qt::LeftButton);
        QCOMPARE(wizard.ReadIni("Port", "Type"), std::string("TCP"));
        QCOMPARE(wizard.ReadIni("Zeta", "Kept"), std::string("yes"));
    }
};

QTEST_MAIN(FilesTrustedTest)
#include "test_wizard_files.moc"

#pragma once
// What the wizard's tests share: a private working folder, a connected-reader object with its
// update module, the wizard frame on them, simulated readers on TCP, a pseudo-terminal and
// simulated USB, and screenshots.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "platform/os/ini.h"
#include "platform/os/message_box.h"
#include "simulator/reader_service.h"
#include "tests/common/temp_dir.h"
#include "update/fwupd_module.h"
#include "wizard/main_dialog.h"
#include "wizard/page_detect.h"
#include "wizard/page_select_file.h"
#include "wizard/qt_message_box.h"

namespace wiztest {

inline std::string SourceDir() {
    const char* dir = std::getenv("ZV_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// Saves a picture of the widget as <name>.png in the screenshot folder.
inline void Screenshot(QWidget* widget, const QString& name) {
    const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
    const QString folder = dir != nullptr ? QString(dir) : QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    widget->grab().save(folder + "/" + name + ".png");
}

// The first visible top-level widget of type T, or null.
template <typename T>
T* FindVisible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) return t;
    }
    return nullptr;
}

// Shows a box as the program shows it (tests record boxes, which shows none) and saves its
// picture as <name>.png; false when no box appeared.
inline bool ScreenshotBox(const std::string& text, uint32_t flags, const QString& name) {
    const auto previous = zv::os::SetMessageBoxHandler(&ShowQtMessageBox);
    std::thread worker([&] { zv::os::MessageBox(text, "", flags); });
    QMessageBox* box = nullptr;
    for (int waited = 0; (box = FindVisible<QMessageBox>()) == nullptr && waited < 20000; waited += 20)
        QTest::qWait(20);
    if (box != nullptr) {
        QTest::qWait(50);
        Screenshot(box, name);
    }
    DismissWorkerMessageBoxes();
    worker.join();
    zv::os::SetMessageBoxHandler(previous);
    return box != nullptr;
}

// A simulated reader with the transports a test asks for.
inline std::unique_ptr<zv::sim::ReaderService> StartReader(zv::sim::ServiceOptions options) {
    std::string error;
    auto service = zv::sim::ReaderService::Start(options, &error);
    if (!service) qWarning("simulated reader: %s", error.c_str());
    return service;
}

// The wizard on a reader object and an update module, in a working folder of its own (the
// current directory while it lives, where the library logs go).
class Wizard {
  public:
    explicit Wizard(bool extended = false, const std::string& databaseDirectory = "") {
        previousDir_ = QDir::currentPath().toStdString();
        [[maybe_unused]] int rc = chdir(work.Path().c_str());
        module = std::make_unique<ZVDM_FwUpdModule>(&reader);
        FwUpdSettings settings;
        settings.SetDefaults();
        settings.databaseDirectory =
            databaseDirectory.empty() ? SourceDir() + "/data/xml-database" : databaseDirectory;
        module->SetSettings(settings);
        frame = std::make_unique<ZVDM_FwUpdMainDialog>(module.get(), &reader, extended);
        frame->SetRunDirectory(work.Path());
        frame->SetSettingsFilePath(IniPath());
    }
    ~Wizard() {
        Close();
        // The module only borrows the frame in a test (see RunAsWizard).
        if (module) {
            module->UseWizardFrame(nullptr);
            module->SetRunMode(0);
        }
        frame.reset();
        module.reset();
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        [[maybe_unused]] int rc = chdir(previousDir_.c_str());
    }

    std::string IniPath() const { return work.File(kSettingsFileName); }
    void WriteIni(const char* section, const char* key, const std::string& value) const {
        zv::os::WritePrivateProfileString(section, key, value.c_str(), IniPath());
    }
    std::string ReadIni(const char* section, const char* key) const {
        return zv::os::ReadProfileValue(section, key, IniPath()).value_or("<missing>");
    }

    // Makes the module run for this frame as run mode 8 does, so an update's progress reaches
    // the Process Update page; the frame stays the test's.
    void RunAsWizard() {
        module->SetRunMode(RUN_WIZARD);
        module->UseWizardFrame(frame.get());
    }

    void Start() {
        frame->OnInitDialog();
        frame->show();
    }
    // The close road, once.
    void Close() {
        if (frame && frame->isVisible()) frame->OnCancelWizard();
    }

    ZVDM_FwUpdDlgDetect* Detect() const { return frame->detectPage; }

    // Next from Welcome to Detect, and the page's own start (settings file, database, a try
    // on the stored port) finished.
    bool EnterDetect() {
        QSignalSpy finished(Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        frame->OnNext();
        return finished.wait(30000);
    }
    // Presses Detect and waits until the detection has ended.
    bool PressDetect() {
        QSignalSpy finished(Detect(), &ZVDM_FwUpdDlgDetect::workFinished);
        QTest::mouseClick(Detect()->detectButton, Qt::LeftButton);
        return finished.wait(60000);
    }

    // The reader list as texts, row by row.
    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        const QTableWidget* list = Detect()->readerList;
        for (int r = 0; r < list->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < list->columnCount(); ++c)
                row.push_back(list->item(r, c) ? list->item(r, c)->text().toStdString() : "");
            rows.push_back(row);
        }
        return rows;
    }

    TempDir work;
    ZVDM_RLXReaderModule reader;
    std::unique_ptr<ZVDM_FwUpdModule> module;
    std::unique_ptr<ZVDM_FwUpdMainDialog> frame;

  private:
    std::string previousDir_;
};

// The texts of the recorded boxes.
inline std::vector<std::string> Texts(const zv::os::MessageBoxRecorder& boxes) {
    std::vector<std::string> texts;
    for (const auto& box : boxes.Boxes()) texts.push_back(box.text);
    return texts;
}

// The reader of `options` on TCP/IP (its service kept in `service`), detected; the wizard on
// the Select File page with `folder` as its last path and its first scan over.
inline bool ToSelectFile(Wizard& wizard, const zv::sim::ReaderOptions& options, const std::string& folder,
                         std::unique_ptr<zv::sim::ReaderService>& service) {
    zv::sim::ServiceOptions so;
    so.reader = options;
    so.tcpPort = 0;
    service = StartReader(so);
    if (!service) return false;
    wizard.WriteIni("Port", "Type", "TCP");
    wizard.WriteIni("Port", "IPAdr", "127.0.0.1");
    wizard.WriteIni("Port", "IPPort", std::to_string(service->TcpPort()));
    wizard.WriteIni("LastPath", "Path", folder);
    wizard.Start();
    if (!wizard.EnterDetect() || !wizard.PressDetect()) return false;
    if (!wizard.frame->nextButton->isEnabled()) return false;
    QSignalSpy scanned(wizard.frame->selectFilePage, &ZVDM_FwUpdDlgSelFile::scanFinished);
    wizard.frame->OnNext();
    return scanned.wait(30000);
}

}  // namespace wiztest

// The wizard frame: page slots, navigation, the close road, log buttons, progress hand-over.
#include "wizard/main_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/shell.h"
#include "platform/zvrlx.h"
#include "update/fwupd_module.h"
#include "wizard/artwork.h"
#include "wizard/dlg_log_options.h"
#include "wizard/keyboard.h"
#include "wizard/page_detect.h"
#include "wizard/page_process_update.h"
#include "wizard/page_select_file.h"
#include "wizard/page_summary.h"
#include "wizard/page_welcome.h"
#include "wizard/please_wait.h"
#include "wizard/qt_message_box.h"
#include "wizard/ui_thread.h"

namespace {

// Visible texts as the wizard shows them; the '&' marks the key of the accelerator.
constexpr const char* kNextInitial = "&Next  >";
constexpr const char* kNext = "&Next >";
constexpr const char* kNextReader = "&Next Reader";
constexpr const char* kCancel = "&Cancel";

QPushButton* MakeButton(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter presses the button with the focus (as Space does), else the default one.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

ZVDM_FwUpdMainDialog::ZVDM_FwUpdMainDialog(ZVDM_FwUpdModule* owner, ZVDM_RLXReaderModule* reader,
                                           bool extendedWizard, QWidget* parent)
    : QDialog(parent), ZVDM_FwUpdMainDialogBase(owner, extendedWizard), readerModule_(reader) {
    setObjectName("wizardFrame");
    setWindowTitle(kWizardCaption);
    setWindowIcon(ProgramIcon());
    settings_.SetDefaults();

    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("pageArea");
    pages_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pages_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout;
    logOptionsButton = MakeButton("&Log Options", "logOptionsButton", this);
    showLogfileButton = MakeButton("&Show Logfile", "showLogfileButton", this);
    backButton = MakeButton("<  &Back", "backButton", this);
    nextButton = MakeButton(kNextInitial, "nextButton", this);
    cancelButton = MakeButton(kCancel, "cancelButton", this);
    // Enter means Next wherever the focus is not on another button.
    nextButton->setDefault(true);
    // While a "Please wait..." box shows, Cancel is the one button of the window that is
    // still taken: the close is carried out once the wait is over.
    cancelButton->setProperty(kTakesCloseWhileWaiting, true);
    buttons->addWidget(logOptionsButton);
    buttons->addWidget(showLogfileButton);
    buttons->addStretch(1);
    buttons->addWidget(backButton);
    buttons->addWidget(nextButton);
    buttons->addSpacing(24);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(nextButton, &QPushButton::clicked, this, &ZVDM_FwUpdMainDialog::OnNext);
    connect(backButton, &QPushButton::clicked, this, &ZVDM_FwUpdMainDialog::OnBack);
    connect(cancelButton, &QPushButton::clicked, this, &ZVDM_FwUpdMainDialog::OnCancelWizard);
    connect(showLogfileButton, &QPushButton::clicked, this, &ZVDM_FwUpdMainDialog::OnShowLogfile);
    connect(logOptionsButton, &QPushButton::clicked, this, &ZVDM_FwUpdMainDialog::OnLogOptions);

    welcomePage = new ZVDM_FwUpdDlgWelcome(this, pages_);
    detectPage = new ZVDM_FwUpdDlgDetect(this, pages_);
    selectFilePage = new ZVDM_FwUpdDlgSelFile(this, pages_);
    summaryPage = new ZVDM_FwUpdDlgSummary(this, pages_);
    processUpdatePage = new ZVDM_FwUpdDlgProcessUpd(this, pages_);
    for (QWidget* page : std::initializer_list<QWidget*>{welcomePage, detectPage, selectFilePage, summaryPage,
                                                         processUpdatePage}) {
        pages_->addWidget(page);
    }
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
    KeepTheKeyboardInTheWindow(this);
    resize(800, 540);
}

bool ZVDM_FwUpdMainDialog::eventFilter(QObject* watched, QEvent* event) {
    // Alt with a letter is a button's key; when that button is disabled the key reaches the
    // field with the focus, which must not take the letter as typed text.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (modifiers == Qt::AltModifier && !key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

ZVDM_FwUpdMainDialog::~ZVDM_FwUpdMainDialog() = default;

int ZVDM_FwUpdMainDialog::RunModal() {
    OnInitDialog();
    return exec();
}

void ZVDM_FwUpdMainDialog::OnInitDialog() {
    backWanted_ = false;
    ApplyNavigationState();
    showLogfileButton->hide();
    logOptionsButton->hide();
    setWindowTitle(QString(kWizardCaption) + "  -  Version " + QString::fromStdString(UpdateToolVersion()));

    if (module != nullptr) module->GetSettings(settings_);
    WarnOfAMalformedKeySetting();

    welcomePage->noBackFlag = 1;
    processUpdatePage->lastPageFlag = 1;
    detectPage->protocolLogWanted = settings_.protocolLogWanted;
    detectPage->portLogWanted = settings_.portLogWanted;
    pages_->setCurrentWidget(welcomePage);
    currentPage_ = welcomePage;
    currentPageId_ = PAGE_WELCOME;
    EnableNext(true);
    nextButton->setFocus();
}

void ZVDM_FwUpdMainDialog::WarnOfAMalformedKeySetting() {
    std::string proposed;
    const bool malformed = DefaultAuthenticationKey(proposed) != 0;
    volatile char* p = proposed.data();
    for (size_t i = 0; i < proposed.size(); ++i) p[i] = 0;
    if (!malformed) return;
    zv::os::MessageBox(std::string("The environment variable ") + kAuthenticationKeySetting +
                           " must hold 64 hexadecimal digits, the 32 bytes of the reader's AES key.\n\n"
                           "Its value is not used: the login proposes the built-in key.",
                       "", zv::os::kMbOk | zv::os::kMbIconWarning);
}

// ---- navigation ----------------------------------------------------------------------------------

ZVDM_FwUpdBaseDialog* ZVDM_FwUpdMainDialog::PageById(WizardPageId id) const {
    switch (id) {
        case PAGE_WELCOME:
            return welcomePage;
        case PAGE_DETECT:
            return detectPage;
        case PAGE_SELFILE:
            return selectFilePage;
        case PAGE_SUMMARY:
            return summaryPage;
        case PAGE_PROCESSUPD:
            return processUpdatePage;
        default:
            return nullptr;
    }
}

void ZVDM_FwUpdMainDialog::ShowPage(WizardPageId id) {
    ZVDM_FwUpdBaseDialog* page = PageById(id);
    if (page == nullptr) return;
    pages_->setCurrentWidget(page);
    currentPage_ = page;
    currentPageId_ = id;
}

bool ZVDM_FwUpdMainDialog::LeaveCurrentPage() {
    if (leaving_) return false;
    leaving_ = true;
    currentPage_->OnPageLeaving();
    leaving_ = false;
    // A close given while the page waited is carried out next: the wizard does not move on.
    return !closing_ && !closeWanted_;
}

void ZVDM_FwUpdMainDialog::OnNext() {
    if (currentPage_ == nullptr || closing_ || leaving_ || closeWanted_) return;
    WizardPageId next = currentPageId_;
    switch (currentPageId_) {
        case PAGE_WELCOME:
        case PAGE_PROCESSUPD:
            next = PAGE_DETECT;
            break;
        case PAGE_DETECT:
            next = PAGE_SELFILE;
            break;
        case PAGE_SELFILE:
            next = PAGE_SUMMARY;
            break;
        case PAGE_SUMMARY:
            next = PAGE_PROCESSUPD;
            break;
        default:
            break;
    }
    if (next != currentPageId_ && !currentPage_->ConfirmNext()) return;
    if (next != currentPageId_ && !LeaveCurrentPage()) return;
    ShowPage(next);
    nextButton->setDefault(true);
    currentPage_->OnPageActivated();
    readerLetGo = false;
    ShowLogfileButton(false);
    if (!currentPage_->noBackFlag) EnableBack(true);
    logOptionsButton->setVisible(!currentPage_->noBackFlag);
    if (currentPage_->lastPageFlag) {
        nextButton->setText(kNextReader);
    } else {
        nextButton->setText(kNext);
        cancelButton->setText(kCancel);
    }
    if (module != nullptr) module->SetSettings(settings_);
}

void ZVDM_FwUpdMainDialog::OnBack() {
    if (currentPage_ == nullptr || closing_ || leaving_ || closeWanted_) return;
    WizardPageId previous = currentPageId_;
    switch (currentPageId_) {
        case PAGE_DETECT:
            previous = PAGE_WELCOME;
            break;
        case PAGE_SELFILE:
            previous = PAGE_DETECT;
            break;
        case PAGE_SUMMARY:
            previous = PAGE_SELFILE;
            break;
        case PAGE_PROCESSUPD:
            previous = PAGE_SUMMARY;
            break;
        default:
            break;
    }
    if (previous != currentPageId_ && !LeaveCurrentPage()) return;
    ShowPage(previous);
    nextButton->setDefault(true);
    currentPage_->OnPageActivated();
    readerLetGo = false;
    ShowLogfileButton(false);
    if (currentPage_->noBackFlag) EnableBack(false);
    logOptionsButton->setVisible(!currentPage_->noBackFlag);
    if (!currentPage_->lastPageFlag) {
        nextButton->setText(kNext);
        cancelButton->setText(kCancel);
    }
}

// ---- button states -------------------------------------------------------------------------------

void ZVDM_FwUpdMainDialog::ApplyNavigationState() {
    nextButton->setEnabled(nextWanted_ && !navigationLocked_);
    backButton->setEnabled(backWanted_ && !navigationLocked_);
    logOptionsButton->setEnabled(logOptionsWanted_ && !navigationLocked_);
}

void ZVDM_FwUpdMainDialog::EnableNext(bool enable) {
    nextWanted_ = enable;
    ApplyNavigationState();
}

void ZVDM_FwUpdMainDialog::EnableBack(bool enable) {
    backWanted_ = enable;
    ApplyNavigationState();
}

void ZVDM_FwUpdMainDialog::EnableLogOptions(bool enable) {
    logOptionsWanted_ = enable;
    ApplyNavigationState();
}

void ZVDM_FwUpdMainDialog::EnableCancel(bool enable) {
    cancelButton->setEnabled(enable && !closing_ && !closeWanted_);
}

void ZVDM_FwUpdMainDialog::ShowLogfileButton(bool show) {
    showLogfileButton->setVisible(show);
}

void ZVDM_FwUpdMainDialog::SetCancelCaption(const QString& caption) {
    cancelButton->setText(caption);
}

void ZVDM_FwUpdMainDialog::LockNavigation(bool locked) {
    navigationLocked_ = locked;
    ApplyNavigationState();
}

// ---- closing -------------------------------------------------------------------------------------

void ZVDM_FwUpdMainDialog::reject() {
    // Escape is the Cancel button's key: while an update runs both stop it, as the close box
    // does; where the button is disabled (the wizard closes already), Escape does nothing.
    if (cancelButton->isEnabled()) OnCancelWizard();
}

void ZVDM_FwUpdMainDialog::closeEvent(QCloseEvent* event) {
    // The close box takes the road of Cancel; the dialog ends there, not here.
    event->ignore();
    OnCancelWizard();
}

bool ZVDM_FwUpdMainDialog::AnyWorkerRunning() {
    for (WizardPageId id : {PAGE_WELCOME, PAGE_DETECT, PAGE_SELFILE, PAGE_SUMMARY, PAGE_PROCESSUPD}) {
        if (PageById(id)->IsBusy()) return true;
    }
    return module != nullptr && (module->WorkerRunning() || !module->WaitForUpdateThread(0));
}

void ZVDM_FwUpdMainDialog::WaitForWorkers() {
    // What the update finishes before it stops, the user learns while the window waits: a
    // reader left without its bootloader, or with half an image in its RF controller's
    // bootloader, may not start again.
    const auto text = [this] {
        // The user declined the cancel the update asked about: it runs to its end.
        if (module != nullptr && module->WorkerRunning() && module->CancelRequested() &&
            !module->CancelInEffect())
            return QString(
                "Please wait...\n\nThe update is not cancelled, as you chose: it runs to its end,\n"
                "and the window closes once it is finished.");
        // What the stop finishes first (the run's record says which controller, and its step).
        if (const auto held = module != nullptr ? module->HeldStopNow() : std::nullopt)
            return QString::fromStdString("Please wait...\n\n" + HeldStopNote(*held, "the window closes"));
        return QString("Please wait...\n\nwhile the running work is stopped.");
    };
    WaitWithPleaseWait(this, text, [this] { return !AnyWorkerRunning(); });
}

void ZVDM_FwUpdMainDialog::CloseOnSignal(int signo) {
    if (closing_ || closingSignal_ != 0) return;
    closingSignal_ = signo;
    // What waits for an answer on the UI thread gets Cancel's, so the close can go on; a
    // "Please wait..." box takes it as the close it remembers.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != this && dialog->isVisible()) dialog->reject();
    }
    OnCancelWizard();
}

void ZVDM_FwUpdMainDialog::OnCancelWizard() {
    if (closing_) return;
    // A close given while a "Please wait..." box shows is remembered: the work the box waits
    // for ends first (a page left, a reader asked), and then the wizard closes.
    if (WaitUnderWay()) {
        if (closeWanted_) return;
        closeWanted_ = true;
        cancelButton->setEnabled(false);
        AfterTheWaits(this, [this] {
            closeWanted_ = false;
            OnCancelWizard();
        });
        return;
    }
    closing_ = true;
    LockNavigation(true);
    cancelButton->setEnabled(false);
    // A run this close stops says how it ended before the window goes.
    const bool stopsARun = processUpdatePage->RunUnderWay();

    // 1. Nothing may run on when the module and the port go: cancel the update, stop the
    // pages' work, answer the boxes workers wait on, and wait for all of it to end.
    if (module != nullptr && (module->WorkerRunning() || module->WorkerHeld())) module->RequestCancel();
    for (WizardPageId id : {PAGE_WELCOME, PAGE_DETECT, PAGE_SELFILE, PAGE_SUMMARY, PAGE_PROCESSUPD}) {
        PageById(id)->RequestStop();
    }
    DismissWorkerMessageBoxes();
    WaitForWorkers();
    if (stopsARun) processUpdatePage->TellStoppedRun(closingSignal_ != 0);

    // 2. The protocol log of an unfinished run is not kept.
    if (settings_.protocolLogActive) DeleteProtocolLogFile();
    // 3. The serial-port log: switched off now, deleted once the port is closed.
    bool deletePortLog = false;
    if (readerModule_ != nullptr && IsSerialPortHandle(readerModule_->GetPortHandle()) &&
        settings_.portLogActive && module != nullptr) {
        readerModule_->WritePortSetting("LogFile", "0");
        deletePortLog = true;
    }
    // 4.
    if (module != nullptr) module->SetSettings(settings_);
    // 5.
    if (readerModule_ != nullptr && readerModule_->IsConnected() &&
        (module == nullptr || !module->Settings().keepConnection)) {
        readerModule_->ClosePort();
    }
    // 6.
    if (deletePortLog) {
        module->DeletePortLog();  // the trace file this run started, and nothing else
        settings_.portLogActive = 0;
        if (module != nullptr) {
            module->SetPortLogActive(false);
            module->ForgetPortLog();
        }
    }
    QDialog::done(QDialog::Rejected);
}

// ---- logs ----------------------------------------------------------------------------------------

void ZVDM_FwUpdMainDialog::EnableProtocolLog() {
    if (module == nullptr || readerModule_ == nullptr) return;
    const int reader = readerModule_->GetReaderHandle();
    if (reader == 0) return;
    // A trace file of this run's own: a name taken by another run's trace is left to it.
    const std::string name = module->ClaimProtocolLog();
    if (name.empty()) return;
    if (ZVRLX_SetReaderPara(reader, "LogFilename", name.c_str()) < 0) return;
    if (ZVRLX_SetReaderPara(reader, "LogFile", "1") < 0) return;
    settings_.protocolLogActive = 1;
}

void ZVDM_FwUpdMainDialog::EnablePortLog() {
    if (module == nullptr || readerModule_ == nullptr || !IsSerialPortHandle(readerModule_->GetPortHandle()))
        return;
    // A trace file of this run's own, as the protocol log's.
    const std::string name = module->ClaimPortLog();
    if (name.empty()) return;
    if (readerModule_->WritePortSetting("LogFilename", name.c_str()) < 0) return;
    if (readerModule_->WritePortSetting("LogFile", "1") < 0) return;
    char level[16];
    std::snprintf(level, sizeof level, "%u", settings_.portLogLevel);
    readerModule_->WritePortSetting("LogLevel", level);
    settings_.portLogActive = 1;
}

void ZVDM_FwUpdMainDialog::DeleteProtocolLogFile() {
    if (module == nullptr) return;
    module->DeleteProtocolLog();  // the trace file this run started, and nothing else
    settings_.protocolLogActive = 0;
}

void ZVDM_FwUpdMainDialog::DeletePortLogFile() {
    if (module == nullptr) return;
    module->DeletePortLog();  // switched off; the trace file this run started, and nothing else
    settings_.portLogActive = 0;
    module->ForgetPortLog();
}

void ZVDM_FwUpdMainDialog::OnShowLogfile() {
    if (module == nullptr) return;
    std::vector<std::string> paths;
    const ZVDM_FwUpdModule::RunLogs logs = module->Logs();
    if (settings_.portLogWanted && !logs.portLog.empty()) paths.push_back(logs.portLog);
    if (settings_.protocolLogWanted && !logs.protocolLog.empty()) paths.push_back(logs.protocolLog);
    if (!logs.updateLog.empty()) paths.push_back(logs.updateLog);
    OpenLogFiles(paths);
}

void ZVDM_FwUpdMainDialog::OpenLogFiles(const std::vector<std::string>& paths) {
    // One box for the files of one click, in their order, once each opener has ended.
    struct Openers {
        size_t running = 0;
        std::vector<std::string> files;
        std::vector<bool> unopened;
    };
    auto openers = std::make_shared<Openers>();
    openers->running = paths.size();
    for (const std::string& path : paths) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        openers->files.push_back(error ? path : absolute.lexically_normal().string());
    }
    openers->unopened.assign(paths.size(), false);
    QPointer<ZVDM_FwUpdMainDialog> window = this;
    for (size_t i = 0; i < openers->files.size(); ++i) {
        // A viewer the user still reads outlives the window: the opener belongs to no widget,
        // so closing the wizard never kills it, and it cleans itself up when the viewer ends.
        // Its output goes nowhere, so a viewer that writes after the program has ended goes on.
        auto* opener = new QProcess;
        opener->setStandardInputFile(QProcess::nullDevice());
        opener->setStandardOutputFile(QProcess::nullDevice());
        opener->setStandardErrorFile(QProcess::nullDevice());
        auto ended = [openers, window, i](bool opened) {
            openers->unopened[i] = !opened;
            if (--openers->running > 0) return;
            // Once the window closes, nobody is left to read the box.
            if (window.isNull() || window->closing_ || !window->isVisible()) return;
            std::string names;
            for (size_t f = 0; f < openers->files.size(); ++f) {
                if (openers->unopened[f]) names += "\n" + openers->files[f];
            }
            if (names.empty()) return;
            const bool one = std::count(openers->unopened.begin(), openers->unopened.end(), true) == 1;
            zv::os::MessageBox(
                std::string(one ? "The log file could not be opened with the desktop's viewer. "
                                  "You find it here:\n"
                                : "The log files could not be opened with the desktop's viewer. "
                                  "You find them here:\n") +
                    names,
                "", zv::os::kMbOk | zv::os::kMbIconWarning);
        };
        connect(opener, &QProcess::errorOccurred, opener, [opener, ended](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            opener->deleteLater();
            ended(false);
        });
        connect(opener, &QProcess::finished, opener, [opener, ended](int code, QProcess::ExitStatus status) {
            opener->deleteLater();
            ended(status == QProcess::NormalExit && code == 0);
        });
        // The path is one argument of the opener, never a shell's text.
        opener->start(QString::fromStdString(zv::os::ShellOpenCommand()),
                      {QString::fromStdString(openers->files[i])});
    }
}

void ZVDM_FwUpdMainDialog::OnLogOptions() {
    ZVDM_FwUpdDlgLogOptions dialog(this);
    dialog.protocolLog = settings_.protocolLogWanted;
    dialog.portLog = settings_.portLogWanted;
    dialog.keepLogs = settings_.keepLogs;
    dialog.portLogLevel = static_cast<int>(settings_.portLogLevel);
    dialog.extended = IsExtended() ? 1 : 0;
    if (dialog.exec() != QDialog::Accepted) return;

    const bool serial = readerModule_ != nullptr && IsSerialPortHandle(readerModule_->GetPortHandle());
    // A trace switched off is not kept, whether a reader is connected now or not: no trace file
    // stands where the user asked for none.
    if (settings_.protocolLogWanted && !dialog.protocolLog && settings_.protocolLogActive)
        DeleteProtocolLogFile();
    if (settings_.portLogWanted && !dialog.portLog && settings_.portLogActive && serial) DeletePortLogFile();

    settings_.protocolLogWanted = dialog.protocolLog ? 1 : 0;
    settings_.portLogWanted = dialog.portLog ? 1 : 0;
    settings_.keepLogs = dialog.keepLogs ? 1 : 0;
    settings_.portLogLevel = static_cast<uint32_t>(dialog.portLogLevel);
    detectPage->protocolLogWanted = settings_.protocolLogWanted;
    detectPage->portLogWanted = settings_.portLogWanted;

    if (settings_.protocolLogWanted) {
        EnableProtocolLog();
    } else if (readerModule_ != nullptr && readerModule_->GetReaderHandle() != 0) {
        ZVRLX_SetReaderPara(readerModule_->GetReaderHandle(), "LogFile", "0");
    }
    if (serial) {
        if (settings_.portLogWanted) {
            EnablePortLog();
        } else {
            readerModule_->WritePortSetting("LogFile", "0");
        }
    }
}

// ---- the update worker's hand-over -----------------------------------------------------------------

bool ZVDM_FwUpdMainDialog::SendThreadReport(const char* text, int kind) {
    QPointer<ZVDM_FwUpdDlgProcessUpd> page = processUpdatePage;
    if (page.isNull()) return false;
    return RunOnUiThread(page, [&] {
        if (page) page->OnThreadReport(text, kind);
    });
}

void ZVDM_FwUpdMainDialog::PostUpdateDone(int result) {
    ZVDM_FwUpdDlgProcessUpd* page = processUpdatePage;
    if (page == nullptr) return;
    QMetaObject::invokeMethod(
        page, [page, result] { page->OnUpdateDone(result); }, Qt::QueuedConnection);
}

ZVDM_XmlParser_Base* ZVDM_FwUpdMainDialog::GetFileParser(const char* path) {
    if (module == nullptr || path == nullptr) return nullptr;
    if (module->SelectFileParser(path) != 0) return nullptr;
    return module->FileParser();
}

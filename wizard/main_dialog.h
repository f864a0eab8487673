#pragma once
// ZVDM_FwUpdMainDialog: the wizard frame, a dialog with five page slots and the buttons
// "&Log Options", "&Show Logfile", "<  &Back", "&Next  >" and "&Cancel".
//
// How a page plugs in
// -------------------
// - A page derives from ZVDM_FwUpdBaseDialog (base_dialog.h). The frame builds the five pages
//   in its constructor (Welcome, Detect, Select File, Summary, Process Update: files
//   page_*.h), owns them and shows one at a time in its stacked area.
// - Next and Back move between the pages by the table of OnNext / OnBack (Process Update's
//   Next, "Next Reader", leads back to Detect). Each time a page is shown by them, the frame
//   calls its OnPageActivated(): the page re-reads its state there and decides Next with
//   EnableNext(). Before it leaves a page by them it calls the page's OnPageLeaving().
// - The page drives the frame's buttons with EnableNext, EnableBack, EnableCancel,
//   EnableLogOptions, ShowLogfileButton, SetCancelCaption (the Process Update page sets
//   "Finish"), and LockNavigation while it works: a locked frame keeps Next, Back and Log
//   Options disabled and applies what the page asked for when it is unlocked.
// - The pages share the wizard's settings record (Settings(): taken from the module at start,
//   handed back to it on Next and Cancel), the texts the pages hand on (readerName ...
//   controllerLabels), the master database, the update module (Module()) and the connected
//   reader (Reader()).
// - Work off the UI thread: a page runs it on a BackgroundTask (ui_thread.h) and reaches its
//   widgets only through RunOnUiThread / AwaitOnUiThread or the message-box service. It
//   overrides IsBusy() and RequestStop(): closing the wizard (Cancel or Escape while Cancel is
//   enabled, the close box at any time) cancels a running update, asks every page to stop,
//   and waits in a local event loop behind a "Please wait..." dialog until no page is busy and
//   no update worker runs; only then are the logs cleaned up, the port closed and the dialog
//   ended. A close given while a page waits behind a "Please wait..." box of its own (the
//   window takes no other input then) is remembered and carried out once that wait is over.
// - Progress of an update run: the module calls ShowProgress on its worker, which reaches the
//   Process Update page's OnThreadReport by a blocking queued call (the page must set the
//   module's acknowledgeEvent before it returns); the end of a run reaches its OnUpdateDone
//   posted. Call Module()->FinishRun() when leaving the Process Update page.
#include <QDialog>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "files/master_db.h"
#include "update/fwupd_main_dialog.h"
#include "update/fwupd_settings.h"
#include "wizard/base_dialog.h"
#include "wizard/settings_file.h"

class QPushButton;
class QStackedWidget;
class ZVDM_FwUpdModule;
class ZVDM_RLXReaderModule;
class ZVDM_FwUpdDlgWelcome;
class ZVDM_FwUpdDlgDetect;
class ZVDM_FwUpdDlgSelFile;
class ZVDM_FwUpdDlgSummary;
class ZVDM_FwUpdDlgProcessUpd;
class ZVDM_XmlParser_Base;

// Caption of the frame and version of the tool.
inline constexpr const char* kWizardCaption = "Zorv Firmware Update Wizard";

class ZVDM_FwUpdMainDialog : public QDialog, public ZVDM_FwUpdMainDialogBase {
    Q_OBJECT
  public:
    ZVDM_FwUpdMainDialog(ZVDM_FwUpdModule* module, ZVDM_RLXReaderModule* readerModule, bool extended,
                         QWidget* parent = nullptr);
    ~ZVDM_FwUpdMainDialog() override;

    // ---- ZVDM_FwUpdMainDialogBase -------------------------------------------------------
    // Starts the wizard (OnInitDialog) and runs its loop until it closes.
    int RunModal() override;
    void PostUpdateDone(int result) override;

    // Copies the module's settings, shows the Welcome page (called by RunModal; tests call it
    // before show()).
    void OnInitDialog();

    // ---- the buttons --------------------------------------------------------------------------
    void OnNext();
    void OnBack();
    // Cancel, Escape while Cancel is enabled, and the close box: the close road described
    // above.
    void OnCancelWizard();
    // A signal that ends the program (wizard/termination.h): the close road, with the boxes
    // and dialogs over the window answered as Cancel does (nobody may be there to answer), and
    // the end of a stopped run told on standard error rather than in a box.
    void CloseOnSignal(int signo);
    // Opens the kept logs with the desktop's viewer without waiting for it; a box names the
    // full path of each file the viewer could not be started for (or that it failed to open).
    void OnShowLogfile();
    void OnLogOptions();

    // ---- for the pages ---------------------------------------------------------------------------
    ZVDM_FwUpdModule* Module() const { return module; }
    ZVDM_RLXReaderModule* Reader() const { return readerModule_; }
    FwUpdSettings& Settings() { return settings_; }
    ZVDM_FwUpdSettingsFile SettingsFile() {
        return ZVDM_FwUpdSettingsFile(GetSettingsFilePath(), &settingsNotes_);
    }
    ZVRD_XmlParser_ReaderMasterDatabase& MasterDatabase() { return masterDatabase_; }
    WizardPageId CurrentPageId() const { return currentPageId_; }
    ZVDM_FwUpdBaseDialog* CurrentPage() const { return currentPage_; }

    void EnableNext(bool enable);
    void EnableBack(bool enable);
    void EnableCancel(bool enable);
    void EnableLogOptions(bool enable);
    void ShowLogfileButton(bool show);
    void SetCancelCaption(const QString& caption);
    // While locked, Next, Back and Log Options stay disabled; unlocking applies what was
    // asked for meanwhile.
    void LockNavigation(bool locked);
    bool IsNavigationLocked() const { return navigationLocked_; }

    // The module's parser for the file (chosen by the file's header), or null.
    ZVDM_XmlParser_Base* GetFileParser(const char* path);

    // Switches the protocol log on for the wizard's reader (named in the log directory) and
    // marks it active; and the serial-port log at the record's level (serial ports only).
    void EnableProtocolLog();
    void EnablePortLog();
    // Deletes the protocol log / the serial-port log file (failure ignored), clears its
    // active flag and the module's path; the port log is switched off first.
    void DeleteProtocolLogFile();
    void DeletePortLogFile();

    // ---- what the pages hand on ---------------------------------------------------------------
    std::string readerName;    // model name of the reader chosen on the Detect page
    std::string readerFamily;  // its family text
    std::string portText;      // "COM<n>", "USB" or "TCP/IP"
    // A serial port as the Detect page names it ("5 - /dev/ttyUSB0 (...)"), for the Summary.
    std::string portName;
    int selectedRow = -1;  // row of the chosen file on the Select File page
    std::string fileDirectory;
    std::string fileName;
    std::array<std::string, 6> controllerLabels;  // index 1-5: labels of the planned updates
    int plannedUpdates = 0;                       // updates the Summary page found in the file
    std::string expectedVendor;                   // empty: the maker's own files
    std::string expectedRootName;                 // empty: the default root name
    // The Process Update page let the reader go as it was left (it did not answer): the page
    // shown next says so (only Detect does). Cleared once that page is shown.
    bool readerLetGo = false;

    // ---- the buttons and pages (tests and pages look at them) -------------------------------
    QPushButton* nextButton = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* showLogfileButton = nullptr;
    QPushButton* logOptionsButton = nullptr;
    ZVDM_FwUpdDlgWelcome* welcomePage = nullptr;
    ZVDM_FwUpdDlgDetect* detectPage = nullptr;
    ZVDM_FwUpdDlgSelFile* selectFilePage = nullptr;
    ZVDM_FwUpdDlgSummary* summaryPage = nullptr;
    ZVDM_FwUpdDlgProcessUpd* processUpdatePage = nullptr;

  public slots:
    void reject() override;

  protected:
    bool SendThreadReport(const char* text, int kind) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenLogFiles(const std::vector<std::string>& paths);
    // An authentication-key setting the login cannot use is said once, when the wizard starts.
    void WarnOfAMalformedKeySetting();
    ZVDM_FwUpdBaseDialog* PageById(WizardPageId id) const;
    void ShowPage(WizardPageId id);
    // Waits, without blocking the UI thread, until no page is busy and no update worker runs.
    void WaitForWorkers();
    bool AnyWorkerRunning();
    void ApplyNavigationState();
    // Lets the current page end its work before Next or Back; false when the wizard closed
    // meanwhile (or a leave is under way already), so the caller must not move on.
    bool LeaveCurrentPage();

    ZVDM_RLXReaderModule* readerModule_;
    FwUpdSettings settings_;
    ZVRD_XmlParser_ReaderMasterDatabase masterDatabase_;
    // What this wizard told its user about the settings file (see ZVDM_FwUpdSettingsFile):
    // its own, so another wizard in the process tells its user too.
    SettingsFileNotes settingsNotes_;
    QStackedWidget* pages_ = nullptr;
    ZVDM_FwUpdBaseDialog* currentPage_ = nullptr;
    WizardPageId currentPageId_ = PAGE_NONE;
    bool navigationLocked_ = false;
    bool nextWanted_ = false;
    bool backWanted_ = false;
    bool logOptionsWanted_ = true;
    bool closing_ = false;
    int closingSignal_ = 0;  // the signal the window closes for (0: none)
    bool leaving_ = false;
    // A close came while a "Please wait..." box showed; it is carried out once no wait is on.
    bool closeWanted_ = false;
};

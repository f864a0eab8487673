#pragma once
// What the update module needs of the wizard frame, without knowing the wizard.
//
// The wizard (folder wizard/, Qt) derives its frame ZVDM_FwUpdMainDialog from
// ZVDM_FwUpdMainDialogBase and installs a factory at start-up (SetWizardFrameFactory). Run
// mode 8 asks the factory for a frame, holds it in the module's `mainDialog`, runs it modally
// and deletes it; the module never includes a wizard header, so `update` stays free of Qt.
// Tests install a factory of their own, or set a recording frame as `mainDialog` directly.
//
// Progress hand-over (worker thread -> Process Update page):
// - ShowProgress drops PROGRESS_DONE and PROGRESS_ERROR, then hands the datum to the page
//   with SendThreadReport, a blocking call (in the wizard: a blocking queued call into the UI
//   thread). When the page, or its window, does not exist, SendThreadReport returns false at
//   once and ShowProgress does not wait.
// - After the hand-over the worker yields, waits up to 3000 ms for the module's
//   acknowledgeEvent, which the page sets when it has shown the datum, and resets it. After
//   3000 ms the worker goes on regardless.
// - The end of a run arrives with PostUpdateDone, which only posts (the worker never waits
//   for it). The page then reads the module's `failed` flag.
// The module calls neither after a cancel.
#include <functional>
#include <memory>
#include <string>

class ZVDM_FwUpdModule;
class ZVDM_RLXReaderModule;

class ZVDM_FwUpdMainDialogBase {
  public:
    // module: the module that runs the wizard (not owned); extended: the run flags asked for
    // the extended wizard (any bit of RUN_FLAG_EXTENDED_WIZARD).
    ZVDM_FwUpdMainDialogBase(ZVDM_FwUpdModule* module, bool extended);
    virtual ~ZVDM_FwUpdMainDialogBase();
    ZVDM_FwUpdMainDialogBase(const ZVDM_FwUpdMainDialogBase&) = delete;
    ZVDM_FwUpdMainDialogBase& operator=(const ZVDM_FwUpdMainDialogBase&) = delete;

    // ---- set by the module before RunModal -------------------------------------------------
    // The folder given to Run (else the current directory), and the settings file in it.
    void SetRunDirectory(const std::string& directory) { runDirectory = directory; }
    void SetSettingsFilePath(const std::string& path) { settingsFilePath = path; }
    const std::string& GetRunDirectory() const { return runDirectory; }
    const std::string& GetSettingsFilePath() const { return settingsFilePath; }
    bool IsExtended() const { return extended; }

    // Shows the wizard and returns when it closes (the modal loop). Its result is not used.
    virtual int RunModal() = 0;

    // ---- progress, called on the update worker thread ---------------------------------------
    // The hand-over contract above; returns 1 when the page took the datum, else 0.
    int ShowProgress(const char* text, int kind);
    // Posts the end of a run (result: 0 or an error code) to the Process Update page when the
    // page and its window exist; else nothing.
    virtual void PostUpdateDone(int result) = 0;

  protected:
    // Hands one datum to the Process Update page and returns when the page has handled it:
    // true; false at once when the page or its window does not exist. text is valid during
    // the call only and may be null; kind is a ProgressKind.
    virtual bool SendThreadReport(const char* text, int kind) = 0;

    ZVDM_FwUpdModule* module;
    bool extended;
    std::string runDirectory;
    std::string settingsFilePath;
};

// Builds the wizard frame for run mode 8. The application installs one at start-up; without
// one, run mode 8 fails with -118.
using WizardFrameFactory = std::function<std::unique_ptr<ZVDM_FwUpdMainDialogBase>(
    ZVDM_FwUpdModule& module, ZVDM_RLXReaderModule& readerModule, bool extended)>;

// Installs the factory (an empty one removes it); returns the previous one. Meant to be called
// once, at start-up, before any module runs.
WizardFrameFactory SetWizardFrameFactory(WizardFrameFactory factory);
// A copy of the installed factory (empty when none).
WizardFrameFactory GetWizardFrameFactory();

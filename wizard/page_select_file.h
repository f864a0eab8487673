#pragma once
// ZVDM_FwUpdDlgSelFile: the Select File page. Lists the firmware update files
// ("*.ulvo.fw.xml") of one folder, those that fit the identified reader to be chosen, lets the user choose
// the folder by typing it or with "&Select Path...", and hands the chosen file's folder and name to the frame
// for the Summary page. Next is enabled only while a row is selected.
//
// The file scan runs on a BackgroundTask (ScanFilesThreadProc): it reads the head of each
// file through the module's parser and checks it against the connected reader
// (CheckFileAgainstReader), then hands the row to the UI thread with a blocking queued call
// (OnFileFound) and waits for the page's acknowledge event. In the extended wizard the switch
// "Show all files ..." lists every readable file without verification and reader check, and
// a right click checks one file on demand (OnVerifyFile).
//
// Every file of the folder that matches is listed. One that cannot be chosen is in grey with a
// short note beside the file's own columns: it does not read (damaged), it is for another reader
// type or port, it does not fit the reader otherwise, or the site does not trust it. When its
// row is selected the page says why in full (refusalLabel) and Next stays disabled. Where the
// site trusts a key (files/file_signature.h), a file without a good signature by one of them is
// such a file; but one that this reader could never take says that first, so nobody signs it in
// vain. That holds with "Show all files" too: a site's signature is no verification to switch
// off.
//
// Threads: while a scan runs, the scan owns the module's parser, file data, last error and
// the reader; the UI thread leaves them alone. A new scan (page entry, typed path, chosen
// folder, show-all) first stops the old one and starts once it has ended, so only the last
// scan's rows are listed. Leaving the page stops the scan and waits for it.
#include <QPointer>
#include <atomic>
#include <ctime>
#include <string>

#include "platform/os/event.h"
#include "wizard/base_dialog.h"
#include "wizard/ui_thread.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class ZVDM_FwUpdDlgSelFile : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    // Longest path of a folder or file the page takes.
    static constexpr size_t kMaxPathLength = 511;
    // The file pattern (compared without case, as the files come from Windows machines too).
    static constexpr const char* kFilePattern = "*.ulvo.fw.xml";

    ZVDM_FwUpdDlgSelFile(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    ~ZVDM_FwUpdDlgSelFile() override;

    void OnPageActivated() override;
    void OnPageLeaving() override;
    bool IsBusy() const override { return scanTask_.IsRunning(); }
    void RequestStop() override;

    // A file the scan lists: its name (the file system's bytes), last-write time, and why it
    // cannot be chosen: a short note for its row and the whole reason (both empty when it may
    // be chosen).
    struct FoundFile {
        std::string name;
        std::time_t lastWrite = 0;
        std::string note;
        std::string refusal;
    };

    // ---- handlers (UI thread) ------------------------------------------------------------
    void OnFileSelected();
    void OnSelectPath();
    void OnPathChange();
    void OnShowAll();
    // Starts a scan of the path, or stops the running one and starts once it has ended.
    void OnPageStart();
    // A row of scan `generation`; sets the acknowledge event on every path.
    void OnFileFound(const FoundFile& file, int row, unsigned generation);
    void OnScanDone();
    void OnVerifyFile();
    // save: controls -> members; else members -> controls.
    void UpdateData(bool save);

    // The folder browser: result and 1 when a folder was chosen, else 0 (result empty).
    static int BrowseForFolder(std::string& result, const QString& title, QWidget* owner,
                               const std::string& initial);
    // Whether a file name matches kFilePattern.
    static bool MatchesPattern(const std::string& name);
    // The row's date ("%Y-%m-%d") and time ("%X") texts of a last-write time, local time.
    static std::string DateText(std::time_t time);
    static std::string TimeText(std::time_t time);

    // ---- the page's values -----------------------------------------------------------------------
    std::string path;  // the folder shown and scanned
    int showAll = 0;   // 1: list every readable file without verification and reader check

    // Set by the page when it has handled a row of the scan (also one it drops).
    zv::os::ManualResetEvent acknowledgeEvent;

    // ---- controls (tests look at them) -----------------------------------------------------------
    QLineEdit* pathEdit = nullptr;
    QPushButton* selectPathButton = nullptr;
    QCheckBox* showAllBox = nullptr;
    QTableWidget* fileList = nullptr;
    // Why the selected file is refused; hidden while no refused file is selected.
    QLabel* refusalLabel = nullptr;
    // Below the list while no refused file is selected: why the list is empty, or that the
    // files in grey can be asked why.
    QLabel* listNote = nullptr;

  signals:
    // A scan has ended and the page has handled its end (tests wait for it).
    void scanFinished();

  protected:
    // The chosen row stays in view when the window is made smaller.
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The scan, on its own thread; only the arguments, the module and the page's flags.
    void ScanFilesThreadProc(const std::string& directory, bool listAll, unsigned generation);
    // Reads a file's head through the module's parser; the read's result (the parser choice's
    // code where there is none).
    int ReadHead(const std::string& file, bool verify);
    // The same read without the signature's judgement: for a file the site does not trust, only
    // to say why it could not be chosen (ZVDM_FwUpdModule::ReadUntrustedHead).
    int ReadHeadOnly(const std::string& file, bool verify);
    // Reads the file and says why it cannot be chosen, if so (the scan's thread): does not read,
    // is for another reader type or port, does not fit the reader otherwise, or (only a file
    // that would fit) is not signed by a key the site trusts.
    void JudgeFile(const std::string& file, bool listAll, FoundFile& found);
    // "for another reader (RM-84)": the type's name from the master database, where known.
    std::string ReaderTypeNote(unsigned readerType) const;
    // The line below the list (listNote).
    void ShowListNote();
    void ClearList();
    // Selects the row of the frame's chosen file when this list holds it.
    void RestoreSelection();
    // The file name of a row as the program's bytes.
    std::string RowFileName(int row) const;
    // Why the row's file is refused ("" when it may be chosen).
    std::string RowRefusal(int row) const;
    // Shows why a file is refused below the list, or hides the line ("").
    void ShowRefusal(const std::string& text);
    void PostPageStart();
    void StartScan();

    BackgroundTask scanTask_;
    std::atomic<uint8_t> stop_{0};
    std::atomic<uint8_t> scanning_{0};
    std::atomic<unsigned> generation_{0};
    // The files of the folder of trusted keys that are no key were told (once per page).
    std::atomic<bool> keyFolderTold_{false};
    bool active_ = false;          // the page shows and may scan
    bool restartPending_ = false;  // a scan waits for the old one to end
    bool clearing_ = false;        // the list is emptied: no selection change counts
    bool scanned_ = false;         // the list holds a whole scan
    int noteWidth_ = 0;            // the note column's width for its fixed words
};

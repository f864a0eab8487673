#pragma once
// ZVDM_FwUpdDlgProcessUpd: the Process Update page. On entry it reads the whole chosen file
// with its images and checksums and shows one box per planned update (at most four). "Start
// Update" asks the reader on the port for its information once (off the UI thread), refuses a
// reader other than the one the Summary showed, checks the file against the reader's answer,
// writes the update log's header and starts the update worker through the module. Each
// progress datum of the worker reaches OnThreadReport on the UI thread while the worker waits
// (the page sets the module's acknowledgeEvent on every path); the end of a run reaches
// OnUpdateDone posted. Then the page keeps or deletes the logs and, in the extended wizard
// with "Repeat" checked, runs the same update again with a counter.
//
// ZVDM_FwUpdRichEditCtrl is the page's log view: it appends at the end and scrolls, so a long
// run's output stays fast.
#include <QPlainTextEdit>
#include <QTimer>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "library/reader/reader_info.h"
#include "update/controller_outcome.h"
#include "update/run_end.h"
#include "update/stop_rule.h"
#include "wizard/base_dialog.h"
#include "wizard/ui_thread.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class ZVDM_FwUpdRichEditCtrl : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ZVDM_FwUpdRichEditCtrl(QWidget* parent);
    // Appends text (the program's bytes; null appends nothing) at the end; scrollDown: keep the
    // end in view.
    void OnAppend(const char* text, bool scrollDown = true);
    // Deletes the characters first .. last (last -1: to the end).
    void OnClear(int first, int last);
    // Scrolls so that the text from the block (paragraph) on is in view as far as it fits, the
    // block itself on the top line when not all of it does.
    void ShowFrom(int blockNumber);
};

class ZVDM_FwUpdDlgProcessUpd : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    // The page shows a box for at most this many planned updates.
    static constexpr int kMaxUpdates = 4;

    ZVDM_FwUpdDlgProcessUpd(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    void OnPageActivated() override;
    // Ends what belonged to this page's runs (the module's FinishRun). After a run the
    // reader's information is read again (off the UI thread, the page waiting behind "Please
    // wait..."), so the pages before this one list and compare the reader as it is now.
    void OnPageLeaving() override;
    // The queries of Start Update and of leaving the page run off the UI thread; a close
    // waits for them and then starts nothing.
    bool IsBusy() const override { return query_.IsRunning() || reread_.IsRunning(); }
    void RequestStop() override { stopRequested_ = true; }
    // An update was started on the page and its end has not been shown yet.
    bool RunUnderWay() const { return runUnderWay_; }
    // After a close that stopped the run under way: how the run ended, from its record of
    // outcomes (each controller's line, what it holds and what to do), in a box the window
    // waits for, or on standard error where a signal closes the window.
    void TellStoppedRun(bool onStandardError = false);
    // The box's text: how the run ended (its record, with the result's text), its outcomes, the
    // kept update log ("" if none).
    static std::string StoppedRunText(const RunEnd& end, const std::string& errorText,
                                      const std::vector<ControllerOutcome>& outcomes,
                                      const std::string& updateLog);
    // ---- handlers (UI thread) -------------------------------------------------------------------
    void OnStartUpdate();
    void OnRepeat();
    // A progress datum of the update worker while the worker waits (text may be null; kind is
    // a ProgressKind). Sets the module's acknowledgeEvent on every path.
    virtual void OnThreadReport(const char* text, int kind);
    // The end of a run (posted); the module's failed flag tells how it went.
    virtual void OnUpdateDone(int result);
    void OnRepeatUpdate();
    // The engine's wait under way (none: the wait ended), shown in waitLine while a run goes.
    void ShowWait(const std::optional<WaitNotice>& wait);

    // ---- the page's values ------------------------------------------------------------------------
    int totalPackets = 0;
    int currentPacket = 0;
    int repeatCounter = 0;
    int repeat = 0;
    std::array<std::string, kMaxUpdates> labels{};

    // ---- controls (tests look at them) -----------------------------------------------------------
    QLineEdit* currentPacketEdit = nullptr;
    QLineEdit* totalPacketsEdit = nullptr;
    QLineEdit* repeatCounterEdit = nullptr;
    QProgressBar* progressBar = nullptr;
    ZVDM_FwUpdRichEditCtrl* logView = nullptr;
    QPushButton* startButton = nullptr;
    QLabel* stopHint = nullptr;  // how to stop the run, shown while it runs
    // The wait under way, with its bound and the seconds waited ("Waiting for reboot of Reader
    // (up to 65 s): 12 s"); hidden while nothing is waited for.
    QLabel* waitLine = nullptr;
    QCheckBox* repeatBox = nullptr;
    std::array<QCheckBox*, kMaxUpdates> updateBoxes{};
    std::array<QLabel*, kMaxUpdates> updateLabels{};

  signals:
    // A run has ended and the page has handled its end (tests wait for it).
    void updateFinished();

  private:
    // save: controls -> members; else members -> controls.
    void UpdateData(bool save);
    void ShowReaderNotice();
    // Keeps (renames) or deletes the run's logs; the libraries' logs are switched off first.
    void EndLogs(bool keep);
    // Starts the worker; false (and the text in the log view) when it could not start.
    bool StartWorker();
    // Start Update once the reader has answered: compares, checks the file, starts the run.
    void OnReaderQueried();
    // Says why the run does not start, closes the port and goes back to Detect.
    void RefuseReader(const std::string& text);
    // Asks the reader for its information once a run has changed it; a reader that does not
    // answer is let go (the port closed), so Detect identifies it anew.
    void ReadReaderAgain();
    void ClosePort();

    BackgroundTask query_;
    BackgroundTask reread_;
    // A run was started on this entry of the page.
    bool ran_ = false;
    // A run was started and its end has not reached the page.
    bool runUnderWay_ = false;
    bool stopRequested_ = false;
    // Written by the query's thread, read once it has been joined.
    std::optional<ReaderInfo> queried_;
    int queryError_ = 0;
    int queryStatus_ = 0;
    // The wait waitLine shows, and the clock that counts its seconds.
    std::optional<WaitNotice> wait_;
    QTimer waitTimer_;
};

#pragma once
// ZVDM_FwUpdBaseDialog: the base of the five wizard pages. See main_dialog.h for how a page
// plugs into the frame.
#include <QWidget>
#include <cstdint>

class ZVDM_FwUpdMainDialog;

// The numbers under which the frame knows its pages.
enum WizardPageId : int {
    PAGE_NONE = 0,
    PAGE_WELCOME = 1,
    PAGE_DETECT = 3,
    PAGE_SELFILE = 102,
    PAGE_SUMMARY = 103,
    PAGE_PROCESSUPD = 104,
};

class ZVDM_FwUpdBaseDialog : public QWidget {
    Q_OBJECT
  public:
    ZVDM_FwUpdBaseDialog(WizardPageId pageId, ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    ~ZVDM_FwUpdBaseDialog() override;

    WizardPageId PageId() const { return pageId_; }

    // Called by the frame each time it has shown the page (Next, Back): the page re-reads its
    // state. Not called for the Welcome page at start.
    virtual void OnPageActivated() {}
    // Called by the frame before Next or Back leaves the page. Work that must not outlive
    // the page (a scan that uses the module's parser) ends here; the page may wait for it in a
    // local event loop. The frame does not move on when the wizard was closed meanwhile.
    virtual void OnPageLeaving() {}
    // Asked by the frame before Next leaves the page: false keeps the wizard on it (the user
    // declined what Next would do).
    virtual bool ConfirmNext() { return true; }

    // Work of the page off the UI thread. While IsBusy() is true the frame does not close;
    // RequestStop() asks that work to end soon (the wizard is closing). Both on the UI thread.
    virtual bool IsBusy() const { return false; }
    virtual void RequestStop() {}

    uint8_t noBackFlag = 0;         // Welcome only: Back disabled and Log Options hidden here
    uint8_t lastPageFlag = 0;       // Process Update only: Next reads "Next Reader" there
    uint8_t protocolLogWanted = 0;  // Detect only: its copy of the protocol-log switch
    uint8_t portLogWanted = 0;      // Detect only: its copy of the port-log switch

  protected:
    ZVDM_FwUpdMainDialog* owner;

  private:
    WizardPageId pageId_;
};

// The page picture: the wizard's artwork at the top left of pages 2 to 5.
class QLabel;
QLabel* MakePagePicture(QWidget* parent);

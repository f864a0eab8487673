#pragma once
// ZVDM_FwUpdDlgDetect: chooses the port (serial port with bus address, USB, or TCP/IP with
// address and port), opens it, identifies the reader (asking for its key when it wants one),
// names it from the reader master database and lists it. Next is enabled only while exactly
// one accepted reader is listed and connected.
//
// Threads: detection, the baud-rate search, the login and the row click's reopening run on a
// BackgroundTask, with a busy indicator and the frame's navigation locked. The worker reaches
// the widgets only through RunOnUiThread and the message-box service; while it runs, the UI
// thread leaves the reader object, the settings record and the frame's texts to it (every
// control that could touch them is disabled).
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/reader/reader_info.h"
#include "update/procedures/port_kind.h"
#include "wizard/base_dialog.h"
#include "wizard/ui_thread.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class ZVDM_FwUpdDlgReaderAuthent;
class ZVDM_RLXReaderModule;
class ZVRD_XmlParser_ReaderMasterDatabase;
struct FwUpdSettings;

class ZVDM_FwUpdDlgDetect : public ZVDM_FwUpdBaseDialog {
    Q_OBJECT
  public:
    ZVDM_FwUpdDlgDetect(ZVDM_FwUpdMainDialog* owner, QWidget* parent);
    ~ZVDM_FwUpdDlgDetect() override;

    void OnPageActivated() override;
    bool IsBusy() const override { return worker_.IsRunning(); }
    void RequestStop() override;

    // ---- handlers (UI thread) ----------------------------------------------------------------
    void OnDetectTimer();
    void OnPageStart();
    void OnDetect();
    void OnPortTypeSerial();
    void OnPortTypeUsb();
    void OnPortTypeTcp();
    void OnComPortChange(int index);
    // The bus address field's text changed, typed or set by the page: the listed reader goes
    // and Next waits for Detect (DropListedReader, which an edit of the IP address or the port
    // runs too).
    void OnBusAddressChange();
    void OnMore();
    void OnReaderListClick(int row);
    // save: controls -> members; else members -> controls.
    void UpdateData(bool save);
    // Shows or hides the note over the list that the reader was let go.
    void ShowReaderNote(bool show);

    // ---- the page's values -------------------------------------------------------------------
    PortKind portKind = PortKind::Serial;  // Serial, Usb or Tcp
    uint8_t busAddress = 0;                // serial bus address
    uint32_t ipPort = 0;                   // TCP port
    uint32_t ipAddress = 0;                // first number in the high byte
    std::string comText;                   // text of the chosen COM-port list entry

    // ---- controls (tests look at them) ---------------------------------------------------------
    QTableWidget* readerList = nullptr;
    QRadioButton* radioCom = nullptr;
    QRadioButton* radioUsb = nullptr;
    QRadioButton* radioTcp = nullptr;
    QComboBox* comPortList = nullptr;
    QLineEdit* busAddressEdit = nullptr;
    QPushButton* moreButton = nullptr;
    QLineEdit* ipAddressEdit = nullptr;
    QLineEdit* ipPortEdit = nullptr;
    QPushButton* detectButton = nullptr;
    QProgressBar* busyBar = nullptr;
    QLabel* busyText = nullptr;
    // Over the empty list: the reader did not answer after an update and was let go. Shown
    // on the entry after that, until the user detects, changes the port or a reader is listed.
    QLabel* readerNote = nullptr;

    // Longest hexadecimal Device-ID text of the USB library, and its reading: 1 to 8 digits,
    // or 16 of which the first 8 count, as an unsigned 32-bit value. false for anything else.
    static bool ParseUsbDeviceId(const std::string& text, uint32_t& id);

  signals:
    // A detection, page start or row click has ended (its worker is gone).
    void workFinished();

  private:
    // What the program knows of a reader type.
    struct Naming {
        std::string name;
        std::string family;
        bool known = false;
    };
    struct RowData {
        uint32_t usbDeviceId = 0;
        bool accepted = false;
    };

    // ---- worker side -------------------------------------------------------------------------------
    void DetectWork();
    void DetectUsb();
    void DetectTcp();
    void DetectSerial();
    bool IdentifyReader();
    bool QueryReaderWithLogin();
    // Lists the reader the reader object identified (either thread). usbDeviceId: the device
    // of the row; severalDevices: more rows follow, so Next waits for a row click.
    void ShowReaderRow(uint32_t usbDeviceId, bool severalDevices);
    Naming NameReader(const ReaderInfo& info) const;
    // The reader may be updated over this port: known and not one of the serial refusals.
    bool Acceptable(const ReaderInfo& info, bool serialPort) const;
    // "No Reader detected", and below it what failed on the port, after how long, and what to
    // try (from the last identification's failure).
    std::string NoReaderText() const;
    // Of the three port types, the chosen one is the Tab stop (the arrows choose another).
    void KeepChosenPortTypeTheTabStop();

    void StartWork(std::function<void()> job);
    void OnWorkFinished();
    void SetBusy(bool busy);
    void Ui(const std::function<void()>& fn);
    void SetNext(bool enable);
    // A box with OK and the icon of its kind (zv::os::kMbIcon...).
    void Message(const std::string& text, uint32_t icon);
    void ClearList();
    // An address field edited: the listed reader goes and Next waits for Detect.
    void DropListedReader();
    // Next is the default button while it is enabled, else Detect.
    void ChooseDefaultButton();
    // The row selected in the list (-1: none), and the row a click or the keys chose last.
    int SelectedRow() const;
    void FollowSelection();
    // A port-type button: its controls, the record, the settings file; the list emptied.
    void SelectPortType(PortKind kind);
    // Enables the controls of the port kind and disables the others.
    void EnablePortControls(PortKind kind);
    void SelectComEntry(const std::string& text);
    // The bus address Detect took (or the reader answered on): record and settings file.
    void SaveBusAddress();
    std::string ErrorText(int code);
    void WipeAuthentKey();

    ZVDM_RLXReaderModule* reader() const;
    FwUpdSettings& settings() const;

    QGroupBox* portGroup_ = nullptr;
    QTimer detectTimer_;
    // The page's own start (OnPageStart) is still due on this entry: a Detect pressed before it
    // came takes its place, so that a start coming late lists no reader a second time.
    bool pageStartDue_ = false;
    ZVRD_XmlParser_ReaderMasterDatabase* masterDatabase_ = nullptr;
    std::vector<RowData> rows_;
    uint32_t connectedUsbDeviceId_ = 0;
    BackgroundTask worker_;
    std::atomic<uint8_t> stop_{0};
    QPointer<ZVDM_FwUpdDlgReaderAuthent> authDialog_;
    // The reader this wizard last logged in to (type, device id).
    struct ReaderIdentity {
        unsigned type = 0;
        uint32_t deviceId = 0;
        bool operator==(const ReaderIdentity&) const = default;
    };
    std::optional<ReaderIdentity> loggedInReader_;
    // Why the last identification found no reader (the worker writes it, the worker reads it).
    struct IdentifyFailure {
        int error = 0;               // the port's or the library's error; 0: none
        int status = 0;              // the status the reader answered with; 0: none
        bool withoutInfo = false;    // it answered, without its information
        bool loginDeclined = false;  // it asked for its key, and no login was made
        int64_t waitedMs = 0;        // program time the identification took
    };
    IdentifyFailure identifyFailure_;
    bool loadingControls_ = false;
    int chosenRow_ = -1;
    // The control that had the focus when the page's work began.
    QPointer<QWidget> focusBeforeWork_;
};

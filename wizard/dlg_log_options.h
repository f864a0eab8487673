#pragma once
// ZVDM_FwUpdDlgLogOptions: switches the protocol log and the serial-port log, the amount of
// port log data and (extended wizard only) whether logs are kept after a successful update.
// The caller sets the members, runs the dialog and, after OK, applies them.
#include <QDialog>

class QCheckBox;
class QRadioButton;

class ZVDM_FwUpdDlgLogOptions : public QDialog {
    Q_OBJECT
  public:
    explicit ZVDM_FwUpdDlgLogOptions(QWidget* parent = nullptr);

    int protocolLog = 0;   // "Logging of Reader Protocols"
    int portLog = 0;       // "Logging of serial port events"
    int keepLogs = 0;      // "Do not delete Log Files"
    int portLogLevel = 0;  // 0 low, 1 high, 2 very high amount of log data
    int extended = 0;      // 1 shows "Do not delete Log Files"

    // Loads the controls from the members (exec and open call it).
    void OnInitDialog();
    // save: controls -> members; else members -> controls. Then the amount buttons follow the
    // port log box and "Do not delete Log Files" the extended member.
    void UpdateData(bool save);
    void OnPortLogClicked();

    int exec() override;
    void open() override;
    void accept() override;

    QCheckBox* protocolLogBox = nullptr;
    QCheckBox* portLogBox = nullptr;
    QCheckBox* keepLogsBox = nullptr;
    QRadioButton* levelButtons[3] = {};
};

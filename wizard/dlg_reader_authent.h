#pragma once
// ZVDM_FwUpdDlgReaderAuthent: asks for the reader's AES key and logs in (host command 0xAE).
//
// The dialog works on the request fields of 0xAE in the reader object's temporary protocol
// data (bank 10): key address, key type, key length and the 32 key bytes. The caller puts the
// proposed key there, sets `reader` and runs the dialog; "Login" sends the command off the UI
// thread and closes the dialog with OK when the reader accepts the key. Afterwards the caller
// reads keyType and key (hexadecimal text) and wipes the key bytes in bank 10.
//
// The key is typed and shown here, and nowhere else: no message, log or file gets it.
#include <QDialog>
#include <string>

#include "wizard/ui_thread.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ZVDM_RLXReaderModule;

// Request fields of host command 0xAE in bank 10.
inline constexpr const char* kAuthentKeyAddressId = "03 10 50 00 01 00 00";
inline constexpr const char* kAuthentKeyTypeId = "03 10 50 01 01 00 00";
inline constexpr const char* kAuthentKeyLengthId = "03 10 50 02 01 00 00";
inline constexpr const char* kAuthentKeyId = "03 10 50 03 32 00 00";

class ZVDM_FwUpdDlgReaderAuthent : public QDialog {
    Q_OBJECT
  public:
    explicit ZVDM_FwUpdDlgReaderAuthent(QWidget* parent = nullptr);
    ~ZVDM_FwUpdDlgReaderAuthent() override;

    int keyType = 2;                         // 0 AES 128, 1 AES 192, 2 AES 256
    std::string key;                         // hexadecimal text; secret
    ZVDM_RLXReaderModule* reader = nullptr;  // set by the caller
    int keyCharacters = 64;                  // 32, 48 or 64

    void OnInitDialog();
    // load (save false): key type and key from bank 10, cut to the key type; save: the
    // controls into the members and bank 10.
    void UpdateData(bool save);
    void OnKeyTypeChange(int index);
    // A change typed into the key field.
    void OnKeyChange(const QString& text);
    void OnKeyKillFocus();
    void OnLogin();
    void ShowLoginError(int result);
    bool IsLoginRunning() const { return login_.IsRunning(); }

    int exec() override;
    void open() override;
    // Not while the login command runs: the dialog goes once it has ended.
    void reject() override;

    QComboBox* keyTypeList = nullptr;
    QLineEdit* keyLengthField = nullptr;
    QLineEdit* keyField = nullptr;
    QPushButton* loginButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QProgressBar* busyBar = nullptr;

  signals:
    // The login command has ended with result (0: the dialog is accepted).
    void loginFinished(int result);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetBusy(bool busy);
    void OnLoginDone();

    BackgroundTask login_;
    int loginResult_ = 0;
    bool rejectWhenIdle_ = false;
};

// The text with every appearance of the key (hexadecimal, in either case, with or without a
// blank between the bytes) replaced by '*'.
std::string MaskKeyText(std::string text, const std::string& keyHex);

/*
 * Asks for the reader's authentication key and logs in with it. The reader object holds the key
 * type, length and bytes; UpdateData carries them to and from the fields, and the event handlers
 * call it in pairs so that both sides agree. OnLogin checks the key's length and sends the command
 * on a background task, and OnLoginDone then closes the dialog or explains the failure. While the
 * task runs the controls are disabled and a request to close is only remembered. The reader
 * pointer must be set before exec or open.
 */
#include "wizard/dlg_reader_authent.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "library/base/errors.h"
#include "library/base/hex_conversions.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/zvrlx.h"

namespace {

// Indexed by key type, in the order of the entries in keyTypeList.
constexpr int kKeyBytesByType[3] = {16, 24, 32};

int KeyCharactersOf(int keyType) {
    // Two hexadecimal characters stand for one byte, so type 1 gives 48. An index outside the
    // table is moved to its nearest end, for example -1 to 0.
    return 2 * kKeyBytesByType[std::clamp(keyType, 0, 2)];
}

// Turns typed characters to upper case, as the key field's style asks; every text passes, the
// hexadecimal test is the dialog's.
class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& /*pos*/) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

void Wipe(std::string& text) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as stores
    // nobody reads; clear alone would leave the characters in the buffer.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Spaced(const std::string& hex) {
    std::string spaced;
    // Written as i + 1 < size, the test also holds for an empty text, where size - 1 would wrap
    // around. "A1B2C3" becomes "A1 B2 C3", and a last single digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!spaced.empty()) spaced += ' ';
        spaced += hex.substr(i, 2);
    }
    return spaced;
}

}  // namespace

std::string MaskKeyText(std::string text, const std::string& keyHex) {
    // Shorter runs than a few bytes would mask ordinary numbers without protecting anything.
    if (keyHex.size() < 8) return text;
    // The key is looked for in upper and lower case, unbroken and with a space between bytes. For
    // the key "0A1B2C3D" the text "0A 1B 2C 3D" turns into 11 asterisks, since the spaces are
    // covered too; the length of the text does not change.
    for (const std::string& form :
         {Upper(keyHex), Lower(keyHex), Spaced(Upper(keyHex)), Spaced(Lower(keyHex))}) {
        for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + form.size())) {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(at),
                      text.begin() + static_cast<std::ptrdiff_t>(at + form.size()), '*');
        }
    }
    return text;
}

ZVDM_FwUpdDlgReaderAuthent::ZVDM_FwUpdDlgReaderAuthent(QWidget* parent) : QDialog(parent), login_(this) {
    setObjectName("readerAuthentDialog");
    setWindowTitle("Reader Authent");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    keyTypeList = new QComboBox(this);
    keyTypeList->setObjectName("keyTypeList");
    keyTypeList->addItems({"AES 128 Bit", "AES 192 Bit", "AES 256 Bit"});
    keyLengthField = new QLineEdit(this);
    keyLengthField->setObjectName("keyLengthField");
    keyLengthField->setReadOnly(true);
    keyLengthField->setMaximumWidth(60);
    keyField = new QLineEdit(this);
    keyField->setObjectName("keyField");
    keyField->setValidator(new UpperCaseValidator(keyField));
    keyField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wide enough for the 64 characters of the longest key, with two to spare.
    keyField->setMinimumWidth(keyField->fontMetrics().horizontalAdvance(QString(66, 'D')));
    // The key opens the reader to anyone who reads it off the screen: the field shows one
    // mask character per key character, so the length stays visible while the key does not.
    keyField->setEchoMode(QLineEdit::Password);
    // Alt+T and Alt+K reach the fields (the length only shows), Alt+L and Alt+C the buttons.
    form->addRow("Key-&Type", keyTypeList);
    form->addRow("Key-Length", keyLengthField);
    form->addRow("&Key", keyField);
    layout->addLayout(form);

    auto* bottom = new QHBoxLayout;
    busyBar = new QProgressBar(this);
    // An empty range makes the bar show activity without a percentage, as the login reports no
    // progress.
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setMaximumWidth(160);
    busyBar->hide();
    bottom->addWidget(busyBar);
    bottom->addStretch(1);
    loginButton = new QPushButton("&Login", this);
    loginButton->setObjectName("loginButton");
    loginButton->setDefault(true);
    cancelButton = new QPushButton("&Cancel", this);
    cancelButton->setObjectName("cancelButton");
    bottom->addWidget(loginButton);
    bottom->addWidget(cancelButton);
    layout->addLayout(bottom);

    connect(loginButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgReaderAuthent::OnLogin);
    connect(cancelButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgReaderAuthent::reject);
    // textEdited and activated report only what the user does. The setText and setCurrentIndex
    // calls in UpdateData therefore do not set off these handlers.
    connect(keyField, &QLineEdit::textEdited, this, &ZVDM_FwUpdDlgReaderAuthent::OnKeyChange);
    connect(keyTypeList, &QComboBox::activated, this, &ZVDM_FwUpdDlgReaderAuthent::OnKeyTypeChange);
    connect(&login_, &BackgroundTask::finished, this, &ZVDM_FwUpdDlgReaderAuthent::OnLoginDone);
    keyField->installEventFilter(this);
}

ZVDM_FwUpdDlgReaderAuthent::~ZVDM_FwUpdDlgReaderAuthent() {
    // The string's own destructor would free the memory without erasing the key.
    Wipe(key);
}

void ZVDM_FwUpdDlgReaderAuthent::UpdateData(bool save) {
    // Without a reader neither direction does anything, and the members keep their values.
    if (reader == nullptr) return;
    if (save) {
        keyType = std::clamp(keyTypeList->currentIndex(), 0, 2);
        std::string typed = keyField->text().toStdString();
        // The old key is wiped before the assignment, which may otherwise release its buffer with
        // the characters still in it. The local copy is wiped right after.
        Wipe(key);
        key = typed;
        Wipe(typed);
        reader->SetUInt8(kAuthentKeyAddressId, 0);
        reader->SetUInt8(kAuthentKeyTypeId, static_cast<uint8_t>(keyType));
        // A text that is not hexadecimal, or of odd length, leaves the key bytes as they are.
        if (!key.empty() && IsHexString(key.c_str())) reader->SetHexString(kAuthentKeyId, key.c_str());
        return;
    }
    // The preset makes the longest key type apply if the call leaves the variable untouched.
    uint8_t type = 2;
    reader->GetUInt8(kAuthentKeyTypeId, &type);
    keyType = std::min<int>(type, 2);
    std::string held;
    reader->GetHexString(kAuthentKeyId, held);
    keyCharacters = KeyCharactersOf(keyType);
    reader->SetUInt8(kAuthentKeyLengthId, static_cast<uint8_t>(keyCharacters / 2));
    Wipe(key);
    // A held key longer than the type allows is cut: after a change from type 2 to type 0, at most
    // 32 of 64 characters remain.
    key = held.substr(0, static_cast<size_t>(keyCharacters));
    Wipe(held);
    keyTypeList->setCurrentIndex(keyType);
    // The limit is set before the text, because the field would cut a longer key to its old limit
    // when going from 32 to 64 characters.
    keyField->setMaxLength(keyCharacters);
    keyField->setText(QString::fromStdString(key));
}

void ZVDM_FwUpdDlgReaderAuthent::OnInitDialog() {
    // Each opening starts with the 32-byte type, whichever type was used before. The load then
    // fills the fields from the reader, and the save writes the matching values back.
    keyLengthField->setText("32");
    if (reader != nullptr) {
        reader->SetUInt8(kAuthentKeyLengthId, 32);
        reader->SetUInt8(kAuthentKeyTypeId, 2);
    }
    UpdateData(false);
    UpdateData(true);
    keyField->setFocus();
}

int ZVDM_FwUpdDlgReaderAuthent::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void ZVDM_FwUpdDlgReaderAuthent::open() {
    OnInitDialog();
    QDialog::open();
}

void ZVDM_FwUpdDlgReaderAuthent::OnKeyTypeChange(int index) {
    // The typed key is stored first, since the load further down replaces the field's text with
    // the reader's value. Type and length are set in between, so that load already cuts to the new
    // size; choosing index 0 shows 16 and allows 32 characters. The last save hands the cut key
    // back to the reader.
    UpdateData(true);
    const int type = std::clamp(index, 0, 2);
    keyLengthField->setText(QString::number(kKeyBytesByType[type]));
    if (reader != nullptr) {
        reader->SetUInt8(kAuthentKeyTypeId, static_cast<uint8_t>(type));
        reader->SetUInt8(kAuthentKeyLengthId, static_cast<uint8_t>(kKeyBytesByType[type]));
    }
    keyCharacters = KeyCharactersOf(type);
    UpdateData(false);
    UpdateData(true);
}

void ZVDM_FwUpdDlgReaderAuthent::OnKeyChange(const QString& text) {
    const std::string typed = text.toStdString();
    if (IsHexString(typed.c_str())) return;
    QApplication::beep();
    zv::os::MessageBox("No Hex String", "", zv::os::kMbOk | zv::os::kMbIconWarning);
    // The text is left in the field but selected, so the next key pressed replaces it.
    keyField->selectAll();
}

bool ZVDM_FwUpdDlgReaderAuthent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyField && event->type() == QEvent::FocusOut) OnKeyKillFocus();
    // The base class result is passed on, so the field still handles the event itself.
    return QDialog::eventFilter(watched, event);
}

void ZVDM_FwUpdDlgReaderAuthent::OnKeyKillFocus() {
    // The background task is using the reader object during a login, so its values must not be
    // changed now.
    if (IsLoginRunning()) return;
    // A text that the save does not accept is replaced by the key the reader object holds.
    UpdateData(true);
    UpdateData(false);
}

void ZVDM_FwUpdDlgReaderAuthent::OnLogin() {
    if (IsLoginRunning() || reader == nullptr) return;
    // What the field shows is what logs in, also when Enter was pressed in it.
    UpdateData(true);
    const int length = static_cast<int>(key.size());
    // An odd length gets its own message before the length is compared: for type 2, 63 characters
    // end here, while 62 reach the next check, which asks for 64.
    if (length % 2 != 0) {
        zv::os::MessageBox("Key length must be even number of chars", "",
                           zv::os::kMbOk | zv::os::kMbIconWarning);
        return;
    }
    if (length != keyCharacters) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Key has not enough chars.\n%d chars expected to build a valid authent key",
                      keyCharacters);
        zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconWarning);
        return;
    }
    // The fields are locked before the task starts, so key keeps the value that was checked.
    SetBusy(true);
    ZVDM_RLXReaderModule* target = reader;
    // The task writes loginResult_ from its own thread; the dialog reads it only after the
    // finished signal.
    login_.Start([this, target] { loginResult_ = target->SendCommand(0xAE); });
}

void ZVDM_FwUpdDlgReaderAuthent::OnLoginDone() {
    // The controls are enabled first, because a disabled field cannot take the focus that is set
    // at the end.
    SetBusy(false);
    const int result = loginResult_;
    emit loginFinished(result);
    // A close request made during the login wins, even over a successful result. The receivers of
    // loginFinished have been told the result by then.
    if (rejectWhenIdle_) {
        QDialog::reject();
        return;
    }
    if (result == 0) {
        UpdateData(true);
        QDialog::accept();
        return;
    }
    ShowLoginError(result);
    // The key is what the user corrects next (the busy state moved the focus away from it).
    keyField->setFocus();
    keyField->selectAll();
}

void ZVDM_FwUpdDlgReaderAuthent::SetBusy(bool busy) {
    keyTypeList->setEnabled(!busy);
    keyField->setEnabled(!busy);
    loginButton->setEnabled(!busy);
    // Cancel is disabled as well, but Escape and the window's close box still arrive at reject.
    cancelButton->setEnabled(!busy);
    busyBar->setVisible(busy);
}

void ZVDM_FwUpdDlgReaderAuthent::reject() {
    // Closing now could let the dialog be destroyed while the task still writes its result into
    // it. The request is kept, and OnLoginDone carries it out.
    if (IsLoginRunning()) {
        rejectWhenIdle_ = true;
        return;
    }
    QDialog::reject();
}

void ZVDM_FwUpdDlgReaderAuthent::ShowLoginError(int result) {
    std::string text;
    // The cases run from the general to the particular: no reader handle, a negative library
    // error, the status of a refused key, then the remaining status values. A login without a
    // handle is thus reported as such, whatever its result.
    if (reader == nullptr || reader->GetReaderHandle() <= 0) {
        text = "Internal Error:\n\nNo Reader-Handle found";
    } else if (result < 0) {
        text = "Errorcode:..." + std::to_string(result) + reader->GetErrorText(result);
        // Only this error gets a hint on what to connect, chosen by the port type.
        if (result == ZVDM_ERR_NO_PORT_HANDLE) {
            text += "\n\n";
            switch (reader->GetPortType()) {
                case ZVDM_PORT_SERIAL:
                    text += "Please select a serial Port";
                    break;
                case ZVDM_PORT_USB:
                    text += "Please select a USB-Reader";
                    break;
                case ZVDM_PORT_TCP:
                    text += reader->GetPortHandle() > 0 ? "Please connect a TCP/IP Reader-Server"
                                                        : "Undefined Communication Mode";
                    break;
                default:
                    text += "Undefined Communication Mode";
                    break;
            }
        }
    } else if (result == ZVDM_STATUS_AUTH_REQUIRED) {
        // The login's own answer: the reader is still locked, so the key was wrong. The
        // reader's text for the status ("authentication required") would say the opposite.
        text =
            "The Reader did not accept the key.\n\nPlease check the Key-Type and the Key and log in "
            "again.\n\nStatusbyte:...0x19";
    } else {
        char status[16];
        // Only the low byte is shown, with two digits: a result of 1 reads "0x01".
        std::snprintf(status, sizeof status, "0x%02X", result & 0xFF);
        // Zeroed beforehand, so the text is empty if the call writes nothing.
        char state[512] = {};
        ZVRLX_GetLastState(reader->GetReaderHandle(), state, sizeof state);
        // The last exchange may show the request's data bytes: never the key.
        text = std::string("Statusbyte:...") + status + "\n\n" + MaskKeyText(state, key);
    }
    zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconError);
}

// The Detect page: port choice, identification of the reader (with its login), naming from the
// master database, and the rules that decide whether the reader may be updated.
#include "wizard/page_detect.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>

#include "files/master_db.h"
#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/paths.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"
#include "wizard/dlg_reader_authent.h"
#include "wizard/dlg_serial_options.h"
#include "wizard/keyboard.h"
#include "wizard/main_dialog.h"
#include "wizard/port_combo_box.h"
#include "wizard/settings_file.h"
#include "wizard/text_codec.h"

namespace {

constexpr const char* kNoReader = "No Reader detected";
constexpr const char* kRefusal94 =
    "The update of the RM-94 Reader cannot   \r\nbe done via serial port.   \r\n\nPlease connect the Reader "
    "via "
    "USB or TCP/IP   \r\nand start the update process again.   \r\n";
constexpr const char* kRefusal140 =
    "The update of the RM-140 Scanner cannot   \r\nbe done via Bluetooth.   \r\n\nPlease connect the Reader "
    "via "
    "USB or Wifi   \r\nand start the update process again.   \r\n";
constexpr const char* kRefusal652 =
    "The update of the RM-652 Scanner cannot   \r\nbe done via Bluetooth.   \r\n\nPlease connect the Reader "
    "via "
    "USB   \r\nand start the update process again.   \r\n";
constexpr const char* kRefusal396 =
    "The update of the RM-396 Scanner cannot   \r\nbe done via Bluetooth.   \r\n\nPlease connect the Reader "
    "via "
    "USB or Wifi   \r\nand start the update process again.   \r\n";
constexpr const char* kNoSerialPort =
    "No serial port was found on this computer.\n\nPlease connect the Reader via USB or TCP/IP, or "
    "connect a serial port and start the program again.";
constexpr const char* kNoSerialPortChosen =
    "No serial port is chosen.\n\nPlease choose the serial port of the Reader in the list 'Nr.'.";
constexpr const char* kHallvexBasic = "Ulvo Hallvex basic";
constexpr const char* kHallvexRefusal =
    "A Reader of type 'Ulvo Hallvex basic' is detected.\n\nFirmware update is not supported with this "
    "program "
    "version.";

// Reader types that cannot be updated over a serial (or Bluetooth serial) port.
bool RefusedOnSerial(unsigned type) {
    return type == 94 || type == 140 || type == 396 || type == 652;
}

std::string IpText(uint32_t address) {
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>((address >> 24) & 0xFF),
                  static_cast<int>((address >> 16) & 0xFF), static_cast<int>((address >> 8) & 0xFF),
                  static_cast<int>(address & 0xFF));
    return text;
}

// One number of an IP address, 0 to 255.
constexpr const char* kIpNumber = R"((25[0-5]|2[0-4]\d|[01]?\d?\d))";

// Four numbers with a point between each two.
bool IsCompleteIpAddress(const QString& text) {
    static const QRegularExpression whole(QString("^(%1\\.){3}%1$").arg(kIpNumber));
    return whole.match(text).hasMatch();
}

// The beginning of an address: up to four numbers of 0 to 255, each of them may be missing.
bool IsPartOfIpAddress(const QString& text) {
    static const QRegularExpression part(QString("^%1?(\\.%1?){0,3}$").arg(kIpNumber));
    return part.match(text).hasMatch();
}

// A TCP port as typed: digits only, 1 to 65535.
std::optional<uint32_t> PortOf(const QString& text) {
    static const QRegularExpression digits("^[0-9]{1,5}$");
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const uint32_t port = text.toUInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// A serial bus address as typed: digits only, 0 to 255.
std::optional<uint8_t> BusAddressOf(const QString& text) {
    static const QRegularExpression digits("^[0-9]{1,3}$");
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const uint32_t address = text.toUInt();
    if (address > 255) return std::nullopt;
    return static_cast<uint8_t>(address);
}

// Broken into lines between whole phrases, each short enough that a box never breaks one
// ("each from 0 / to 255") to fit its width.
constexpr const char* kEnterBusAddress =
    "\n\nPlease enter the Reader's bus address,\na number from 0 to 255, for example 255.";
constexpr const char* kEnterIpAddress =
    "\n\nPlease enter the Reader's IP address,\nfour numbers, each from 0 to 255,\nfor example 192.168.0.10.";
constexpr const char* kEnterPort =
    "\n\nPlease enter the Reader's port,\na number from 1 to 65535, for example 10001.";
constexpr const char* kReaderLetGo =
    "The Reader did not answer after the update and was let go.\nPress 'Detect' to find it again.";

std::string VersionText(const uint8_t* v) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", v[0], v[1], v[2]);
    return text;
}

// A field's label; its Alt letter moves the focus to the field.
QLabel* FieldLabel(const char* text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    return label;
}

// The width an edit field needs to show its longest value whole, frame and margins included.
int WidthFor(QLineEdit* edit, const QString& longest) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // The edit's own text margin of 2 pixels a side and the cursor.
    const int text = edit->fontMetrics().horizontalAdvance(longest) + edit->textMargins().left() +
                     edit->textMargins().right() + 2 * 2 + 1;
    return edit->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, edit->fontMetrics().height()), edit)
        .width();
}

}  // namespace

bool ZVDM_FwUpdDlgDetect::ParseUsbDeviceId(const std::string& text, uint32_t& id) {
    std::string digits = text;
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.pop_back();
    size_t first = 0;
    while (first < digits.size() && std::isspace(static_cast<unsigned char>(digits[first]))) ++first;
    digits.erase(0, first);
    if (digits.size() == 16) digits.resize(8);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t value = 0;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        value = (value << 4) | static_cast<uint32_t>(nibble);
    }
    id = value;
    return true;
}

// ---- construction ---------------------------------------------------------------------------------

ZVDM_FwUpdDlgDetect::ZVDM_FwUpdDlgDetect(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_DETECT, frame, parent), worker_(this) {
    setObjectName("detectPage");
    auto* root = new QHBoxLayout(this);
    root->addWidget(MakePagePicture(this));
    auto* content = new QVBoxLayout;
    root->addLayout(content, 1);

    auto* intro = new QLabel("Please detect and select the Reader and press the 'Next' button.", this);
    intro->setWordWrap(true);
    content->addWidget(intro);

    readerList = new QTableWidget(0, 4, this);
    readerList->setObjectName("readerList");
    readerList->setHorizontalHeaderLabels({"Reader", "Reader-Family", "Device-ID", "FW-Version"});
    readerList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A header wider than its column (a large font) widens the column rather than being cut.
    const int widths[4] = {143, 120, 70, 120};
    for (int i = 0; i < 4; ++i)
        readerList->setColumnWidth(i,
                                   std::max(widths[i], readerList->horizontalHeader()->sectionSizeHint(i)));
    readerList->horizontalHeader()->setStretchLastSection(true);
    readerList->horizontalHeader()->setSectionsClickable(false);
    readerList->verticalHeader()->hide();
    readerList->setSelectionBehavior(QAbstractItemView::SelectRows);
    readerList->setSelectionMode(QAbstractItemView::SingleSelection);
    readerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readerList->setShowGrid(true);
    readerList->setWordWrap(false);
    readerList->setMinimumHeight(90);
    KeepListChoiceToArrows(readerList);
    // Where the list is, a note says why it is empty when the reader was let go after an
    // update; it lies over the list, which shows through.
    readerNote = new QLabel(kReaderLetGo, this);
    readerNote->setObjectName("readerNote");
    readerNote->setAlignment(Qt::AlignCenter);
    readerNote->setWordWrap(true);
    readerNote->setMargin(8);
    readerNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShowReaderNote(false);
    auto* listArea = new QGridLayout;
    listArea->addWidget(readerList, 0, 0);
    listArea->addWidget(readerNote, 0, 0);
    content->addLayout(listArea, 1);

    auto* bottom = new QHBoxLayout;
    content->addLayout(bottom);
    portGroup_ = new QGroupBox("Port Settings", this);
    auto* grid = new QGridLayout(portGroup_);
    // Each control has its Alt letter, none of them one of the frame's (L, S, B, N, C) or
    // Detect's.
    radioCom = new QRadioButton("C&OM-Port", portGroup_);
    radioUsb = new QRadioButton("&USB", portGroup_);
    radioTcp = new QRadioButton("&TCP/IP", portGroup_);
    radioCom->setObjectName("radioCom");
    radioUsb->setObjectName("radioUsb");
    radioTcp->setObjectName("radioTcp");
    // An entry names its device ("3 - /dev/ttyUSB0"): the field grows with the window and
    // shows as much of the chosen entry as there is room for.
    comPortList = new PortComboBox(portGroup_);
    comPortList->setObjectName("comPortList");
    busAddressEdit = new QLineEdit(portGroup_);
    busAddressEdit->setObjectName("busAddressEdit");
    // Keeps every character typed, as the address and the port below do: Detect refuses a bus
    // address that is not one, rather than a validator making 255 of "999" without a word.
    // Each field as wide as its longest value, whatever size the window has.
    busAddressEdit->setFixedWidth(WidthFor(busAddressEdit, "255"));
    moreButton = new QPushButton("&More...", portGroup_);
    moreButton->setObjectName("moreButton");
    // The address and the port keep what is typed, every character of it: a character left
    // out would make another address or port without a word. Detect takes them only whole
    // and valid, and says which field is wrong otherwise.
    ipAddressEdit = new QLineEdit(portGroup_);
    ipAddressEdit->setObjectName("ipAddressEdit");
    ipAddressEdit->setFixedWidth(WidthFor(ipAddressEdit, "000.000.000.000"));
    ipPortEdit = new QLineEdit(portGroup_);
    ipPortEdit->setObjectName("ipPortEdit");
    ipPortEdit->setFixedWidth(WidthFor(ipPortEdit, "65535"));
    // Row by row: the serial port's field takes the width the window gives; the TCP/IP row
    // keeps its fields together on the left.
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(comPortList, 1);
    serialRow->addWidget(FieldLabel("Bus&Adr.", busAddressEdit, portGroup_));
    serialRow->addWidget(busAddressEdit);
    serialRow->addWidget(moreButton);
    auto* tcpRow = new QHBoxLayout;
    tcpRow->addWidget(ipAddressEdit);
    tcpRow->addWidget(FieldLabel("&Port", ipPortEdit, portGroup_));
    tcpRow->addWidget(ipPortEdit);
    tcpRow->addStretch(1);
    grid->addWidget(radioCom, 0, 0);
    grid->addWidget(FieldLabel("N&r.", comPortList, portGroup_), 0, 1);
    grid->addLayout(serialRow, 0, 2);
    grid->addWidget(radioUsb, 1, 0);
    grid->addWidget(radioTcp, 2, 0);
    grid->addWidget(FieldLabel("&IP-Adr.", ipAddressEdit, portGroup_), 2, 1);
    grid->addLayout(tcpRow, 2, 2);
    grid->setColumnStretch(2, 1);
    bottom->addWidget(portGroup_, 1);

    auto* side = new QVBoxLayout;
    side->addStretch(1);
    busyText = new QLabel("Detecting the Reader...", this);
    busyBar = new QProgressBar(this);
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    // The busy indicator keeps its room while hidden, so nothing moves when it shows.
    for (QWidget* busy : std::initializer_list<QWidget*>{busyText, busyBar}) {
        QSizePolicy policy = busy->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        busy->setSizePolicy(policy);
        busy->hide();
        side->addWidget(busy);
    }
    detectButton = new QPushButton("&Detect", this);
    detectButton->setObjectName("detectButton");
    detectButton->setMinimumWidth(110);
    side->addWidget(detectButton);
    bottom->addLayout(side);

    // The IP address control starts at 192.168.0.0; the COM-port list offers "-" and the ports
    // present.
    ipAddress = 0xC0A80000;
    // Each entry carries its port number as its data: the number is what the page keeps.
    auto* ports = static_cast<PortComboBox*>(comPortList);
    ports->AddPort("-", QString("-"));
    for (int port = 1; port <= 256; ++port) {
        if (ZVCOM_DetectPort(port) != 0) continue;
        char device[512] = {}, stable[512] = {};
        QString text = QString::number(port);
        if (ZVCOM_GetPortDevice(port, 0, device, sizeof device) == 0 && device[0] != '\0') {
            text += " - " + QString::fromLocal8Bit(device);
            // The adapter's own name tells it from the others; its kernel name may change.
            if (ZVCOM_GetPortDevice(port, 1, stable, sizeof stable) == 0 && stable[0] != '\0')
                text += " (" + QFileInfo(QString::fromLocal8Bit(stable)).fileName() + ")";
        }
        ports->AddPort(text, QString::number(port));
    }
    masterDatabase_ = &owner->MasterDatabase();
    UpdateData(false);
    UpdateData(true);

    detectTimer_.setSingleShot(true);
    detectTimer_.setInterval(200);
    connect(&detectTimer_, &QTimer::timeout, this, &ZVDM_FwUpdDlgDetect::OnDetectTimer);
    connect(detectButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgDetect::OnDetect);
    connect(radioCom, &QRadioButton::clicked, this, &ZVDM_FwUpdDlgDetect::OnPortTypeSerial);
    connect(radioUsb, &QRadioButton::clicked, this, &ZVDM_FwUpdDlgDetect::OnPortTypeUsb);
    connect(radioTcp, &QRadioButton::clicked, this, &ZVDM_FwUpdDlgDetect::OnPortTypeTcp);
    connect(comPortList, &QComboBox::activated, this, &ZVDM_FwUpdDlgDetect::OnComPortChange);
    connect(busAddressEdit, &QLineEdit::textChanged, this, [this] {
        if (!loadingControls_) OnBusAddressChange();
    });
    for (QLineEdit* field : {ipAddressEdit, ipPortEdit}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!loadingControls_) DropListedReader();
        });
    }
    connect(moreButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgDetect::OnMore);
    connect(readerList, &QTableWidget::cellClicked, this, [this](int row, int) { OnReaderListClick(row); });
    connect(readerList, &QTableWidget::itemSelectionChanged, this, &ZVDM_FwUpdDlgDetect::FollowSelection);
    connect(&worker_, &BackgroundTask::finished, this, &ZVDM_FwUpdDlgDetect::OnWorkFinished);

    // Tab goes as the page reads: the list, the port settings row by row, Detect. Of the three
    // port types, the chosen one is the Tab stop; the arrow keys choose another.
    QWidget* order[] = {readerList, radioCom, comPortList,   busAddressEdit, moreButton,
                        radioUsb,   radioTcp, ipAddressEdit, ipPortEdit,     detectButton};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    for (QRadioButton* radio : {radioCom, radioUsb, radioTcp})
        connect(radio, &QRadioButton::toggled, this, &ZVDM_FwUpdDlgDetect::KeepChosenPortTypeTheTabStop);
    KeepChosenPortTypeTheTabStop();
}

void ZVDM_FwUpdDlgDetect::KeepChosenPortTypeTheTabStop() {
    // Qt moves the stop to a button of the group only when the focus enters it; a choice the
    // page sets (the stored port type) would leave Tab on the first button of the group.
    QRadioButton* const radios[] = {radioCom, radioUsb, radioTcp};
    QRadioButton* chosen = radioCom;
    for (QRadioButton* radio : radios) {
        if (radio->isChecked()) chosen = radio;
    }
    for (QRadioButton* radio : radios)
        radio->setFocusPolicy(radio == chosen ? Qt::StrongFocus : Qt::ClickFocus);
}

ZVDM_FwUpdDlgDetect::~ZVDM_FwUpdDlgDetect() {
    detectTimer_.stop();
    stop_ = 1;
}

ZVDM_RLXReaderModule* ZVDM_FwUpdDlgDetect::reader() const {
    return owner->Reader();
}

FwUpdSettings& ZVDM_FwUpdDlgDetect::settings() const {
    return owner->Settings();
}

// ---- controls -------------------------------------------------------------------------------------

void ZVDM_FwUpdDlgDetect::UpdateData(bool save) {
    if (save) {
        if (radioCom->isChecked()) portKind = PortKind::Serial;
        if (radioUsb->isChecked()) portKind = PortKind::Usb;
        if (radioTcp->isChecked()) portKind = PortKind::Tcp;
        // An address or a port that is not one keeps the value it had: nothing is made of it.
        if (const auto bus = BusAddressOf(busAddressEdit->text())) busAddress = *bus;
        if (const auto port = PortOf(ipPortEdit->text())) ipPort = *port;
        if (IsCompleteIpAddress(ipAddressEdit->text()))
            ipAddress = ZVDM_FwUpdSettingsFile::ParseIpAddress(ipAddressEdit->text().toStdString());
        comText = comPortList->currentData().toString().toStdString();
        return;
    }
    // The fields' change handlers run once the whole page shows the members, so they never
    // read back a control that is still to be set.
    const QString oldBus = busAddressEdit->text();
    const QString oldAddress = ipAddressEdit->text(), oldPort = ipPortEdit->text();
    loadingControls_ = true;
    radioCom->setChecked(portKind == PortKind::Serial);
    radioUsb->setChecked(portKind == PortKind::Usb);
    radioTcp->setChecked(portKind == PortKind::Tcp);
    busAddressEdit->setText(QString::number(busAddress));
    ipPortEdit->setText(QString::number(ipPort));
    ipAddressEdit->setText(QString::fromStdString(IpText(ipAddress)));
    if (!comText.empty()) SelectComEntry(comText);
    loadingControls_ = false;
    if (busAddressEdit->text() != oldBus) OnBusAddressChange();
    if (ipAddressEdit->text() != oldAddress || ipPortEdit->text() != oldPort) DropListedReader();
}

void ZVDM_FwUpdDlgDetect::SelectComEntry(const std::string& text) {
    const int index = comPortList->findData(QString::fromStdString(text));
    comPortList->setCurrentIndex(index >= 0 ? index : 0);
}

void ZVDM_FwUpdDlgDetect::EnablePortControls(PortKind kind) {
    comPortList->setEnabled(kind == PortKind::Serial);
    busAddressEdit->setEnabled(kind == PortKind::Serial);
    moreButton->setEnabled(kind == PortKind::Serial);
    ipAddressEdit->setEnabled(kind == PortKind::Tcp);
    ipPortEdit->setEnabled(kind == PortKind::Tcp);
}

void ZVDM_FwUpdDlgDetect::ShowReaderNote(bool show) {
    if (show) {
        // Below the list's header, which stays readable: the area grows to hold both.
        const QHeaderView* header = readerList->horizontalHeader();
        readerNote->setContentsMargins(0, std::max(header->height(), header->sizeHint().height()), 0, 0);
    }
    readerNote->setVisible(show);
}

void ZVDM_FwUpdDlgDetect::ClearList() {
    readerList->setRowCount(0);
    rows_.clear();
    chosenRow_ = -1;
}

int ZVDM_FwUpdDlgDetect::SelectedRow() const {
    const QList<QTableWidgetItem*> selected = readerList->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}

void ZVDM_FwUpdDlgDetect::FollowSelection() {
    // A row chosen with the arrow keys (or Space) counts as a click on it; while the device of
    // another row is being opened, the last row chosen is taken once that has ended.
    const int row = SelectedRow();
    if (row >= 0 && row != chosenRow_ && !worker_.IsRunning()) OnReaderListClick(row);
}

// ---- entering the page ------------------------------------------------------------------------------

void ZVDM_FwUpdDlgDetect::OnPageActivated() {
    // Until a reader is identified on this entry nothing may lead on, and Enter detects.
    owner->EnableNext(false);
    ChooseDefaultButton();
    detectButton->setFocus();
    ClearList();
    ShowReaderNote(owner->readerLetGo);
    pageStartDue_ = true;
    detectTimer_.start();
}

void ZVDM_FwUpdDlgDetect::OnDetectTimer() {
    detectTimer_.stop();
    PortSectionValues values{busAddress, ipAddress, false, ipPort};
    owner->SettingsFile().ReadPortSection(settings(), values);
    busAddress = values.busAddress;
    ipPort = values.ipPort;
    if (values.ipAddressRead) ipAddress = values.ipAddress;

    const std::string path = zv::os::JoinPath(settings().databaseDirectory, kMasterDbFileName);
    MasterDbFileKey key{};
    int result = GetMasterDbFileKey(key);
    if (result == 0)
        result = masterDatabase_->ReadFile(path, owner->expectedVendor, owner->expectedRootName, key);
    if (result != 0) {
        UpdateData(false);
        Message("Database file " + path + " cannot be read.\n" + ErrorText(result), zv::os::kMbIconError);
        return;
    }
    QMetaObject::invokeMethod(this, &ZVDM_FwUpdDlgDetect::OnPageStart, Qt::QueuedConnection);
}

void ZVDM_FwUpdDlgDetect::OnPageStart() {
    if (!pageStartDue_ || worker_.IsRunning() || owner->CurrentPage() != this) return;
    pageStartDue_ = false;
    ZVDM_RLXReaderModule* r = reader();
    if (r->IsConnected()) {
        const int handle = r->GetPortHandle();
        if (IsSerialPortHandle(handle)) {
            int number = 0;
            const bool known = r->ReadPortSetting("PortNr", number) == 0;
            const int index = known ? comPortList->findData(QString::number(number)) : -1;
            comPortList->setCurrentIndex(index >= 0 ? index : 0);
            if (index >= 0) comText = comPortList->currentData().toString().toStdString();
            portKind = PortKind::Serial;
            settings().SetPort(portKind);
            busAddress = r->GetBusAddress();
            owner->portText = "COM" + std::to_string(number);
        } else if (IsUsbPortHandle(handle)) {
            portKind = PortKind::Usb;
            settings().SetPort(portKind);
            owner->portText = "USB";
        } else {
            portKind = PortKind::Tcp;
            settings().SetPort(portKind);
            char host[64] = {};
            if (r->ReadPortSetting("HostAdr", host, sizeof host) == 0)
                ipAddress = ZVDM_FwUpdSettingsFile::ParseIpAddress(host);
            int port = 0;
            if (r->ReadPortSetting("PortNr", port) == 0 && port >= 0 && port < 65535)
                ipPort = static_cast<uint32_t>(port);
            owner->portText = "TCP/IP";
        }
        EnablePortControls(portKind);
        UpdateData(false);
        if (IsSerialPortHandle(handle)) owner->portName = ToProgramText(comPortList->currentText());
        // The reader holds its information already: it is listed again without a query.
        ShowReaderRow(connectedUsbDeviceId_, false);
        ChooseDefaultButton();
        if (owner->nextButton->isEnabled()) owner->nextButton->setFocus();
        return;
    }

    SelectComEntry(std::to_string(settings().comPort));
    comText = comPortList->currentData().toString().toStdString();
    busAddress = settings().busAddress;
    ipPort = static_cast<uint32_t>(settings().ipPort);
    if (settings().Port() == PortKind::None) {
        UpdateData(false);
        return;
    }
    portKind = settings().Port();
    EnablePortControls(portKind);
    UpdateData(false);
    // Without an open port this only confirms that no reader is there.
    StartWork([this] {
        if (IdentifyReader()) {
            ShowReaderRow(connectedUsbDeviceId_, false);
        } else {
            SetNext(false);
        }
    });
}

// ---- port settings ------------------------------------------------------------------------------------

void ZVDM_FwUpdDlgDetect::OnPortTypeSerial() {
    SelectPortType(PortKind::Serial);
}

void ZVDM_FwUpdDlgDetect::OnPortTypeUsb() {
    SelectPortType(PortKind::Usb);
}

void ZVDM_FwUpdDlgDetect::OnPortTypeTcp() {
    SelectPortType(PortKind::Tcp);
}

void ZVDM_FwUpdDlgDetect::SelectPortType(PortKind kind) {
    // The chosen type pressed again (Space on it, a click) changes nothing: the reader listed
    // on it stays.
    if (kind == portKind && settings().Port() == kind) return;
    ShowReaderNote(false);
    EnablePortControls(kind);
    portKind = kind;
    settings().SetPort(kind);
    owner->SettingsFile().WritePortType(kind);
    ClearList();
    owner->EnableNext(false);
    ChooseDefaultButton();
}

void ZVDM_FwUpdDlgDetect::OnComPortChange(int /*index*/) {
    ShowReaderNote(false);
    UpdateData(true);
    comText = comPortList->currentData().toString().toStdString();
    int number = 0;
    if (comText != "-" && std::sscanf(comText.c_str(), "%d", &number) == 1) settings().comPort = number;
    owner->SettingsFile().WriteCom(comText);
    ClearList();
    owner->EnableNext(false);
    ChooseDefaultButton();
}

void ZVDM_FwUpdDlgDetect::OnBusAddressChange() {
    DropListedReader();
}

void ZVDM_FwUpdDlgDetect::DropListedReader() {
    // The reader listed was found at the bus address, or the IP address and port, before:
    // nothing leads on until Detect has tried what is typed. Nothing is saved while typing
    // ("256" would leave "25" behind): Detect saves what it takes.
    ClearList();
    owner->EnableNext(false);
    ChooseDefaultButton();
}

void ZVDM_FwUpdDlgDetect::ChooseDefaultButton() {
    // Enter does the page's next step: Next once a reader is listed that may be updated,
    // Detect until then.
    if (owner->nextButton->isEnabled()) {
        owner->nextButton->setDefault(true);
    } else {
        detectButton->setDefault(true);
    }
}

void ZVDM_FwUpdDlgDetect::SaveBusAddress() {
    settings().busAddress = busAddress;
    owner->SettingsFile().WriteBusAddress(busAddress);
}

void ZVDM_FwUpdDlgDetect::OnMore() {
    ZVDM_FwUpdDlgSerialOptions dialog(this);
    dialog.dtr = settings().dtrOn;
    dialog.rts = settings().rtsOn;
    if (dialog.exec() != QDialog::Accepted) return;
    settings().dtrOn = dialog.dtr ? 1 : 0;
    settings().rtsOn = dialog.rts ? 1 : 0;
    owner->SettingsFile().WriteDtrRts(settings().dtrOn != 0, settings().rtsOn != 0);
}

// ---- work off the UI thread ------------------------------------------------------------------------------

void ZVDM_FwUpdDlgDetect::StartWork(std::function<void()> job) {
    if (worker_.IsRunning()) return;
    stop_ = 0;
    SetBusy(true);
    worker_.Start(std::move(job));
}

void ZVDM_FwUpdDlgDetect::OnWorkFinished() {
    SetBusy(false);
    ChooseDefaultButton();
    // The focus goes on where the work left it: back to the list when a row was chosen in
    // it, else to Next when a reader is listed, else back to Detect; a focus the user moved
    // meanwhile stays.
    if (owner->CurrentPage() == this && FocusParked(this)) {
        if (focusBeforeWork_ == readerList && readerList->rowCount() > 0) {
            readerList->setFocus();
        } else {
            (owner->nextButton->isEnabled() ? owner->nextButton : detectButton)->setFocus();
        }
    }
    emit workFinished();
    FollowSelection();
}

void ZVDM_FwUpdDlgDetect::SetBusy(bool busy) {
    if (busy) focusBeforeWork_ = ParkFocus(this);
    portGroup_->setEnabled(!busy);
    detectButton->setEnabled(!busy);
    readerList->setEnabled(!busy);
    busyBar->setVisible(busy);
    busyText->setVisible(busy);
    owner->LockNavigation(busy);
}

void ZVDM_FwUpdDlgDetect::RequestStop() {
    detectTimer_.stop();
    stop_ = 1;
    if (authDialog_) authDialog_->reject();
}

void ZVDM_FwUpdDlgDetect::Ui(const std::function<void()>& fn) {
    RunOnUiThread(this, fn);
}

void ZVDM_FwUpdDlgDetect::SetNext(bool enable) {
    Ui([&] { owner->EnableNext(enable); });
}

void ZVDM_FwUpdDlgDetect::Message(const std::string& text, uint32_t icon) {
    // Nobody is left to read it while the wizard closes.
    if (stop_) return;
    zv::os::MessageBox(text, "", zv::os::kMbOk | icon);
}

std::string ZVDM_FwUpdDlgDetect::ErrorText(int code) {
    char text[512] = {};
    reader()->GetErrorText(text, sizeof text, code);
    return text;
}

void ZVDM_FwUpdDlgDetect::OnDetect() {
    if (worker_.IsRunning()) return;
    ShowReaderNote(false);
    // Detect takes the address and the port only as they are typed, whole and valid, or it
    // would connect to and save what the fields do not show. No reader is listed beside a
    // field it refuses: the edit that put the text there emptied the list already.
    auto refuse = [this](const std::string& text, QLineEdit* field) {
        Message(text, zv::os::kMbIconWarning);
        field->setFocus();
    };
    if (radioCom->isChecked() && !BusAddressOf(busAddressEdit->text())) {
        const QString typed = busAddressEdit->text();
        refuse((typed.isEmpty() ? std::string("No bus address is entered.")
                                : "The bus address \"" + ToProgramText(typed) + "\" is not valid.") +
                   kEnterBusAddress,
               busAddressEdit);
        return;
    }
    if (radioTcp->isChecked() && !IsCompleteIpAddress(ipAddressEdit->text())) {
        const QString typed = ipAddressEdit->text();
        const std::string quoted = "\"" + ToProgramText(typed) + "\"";
        refuse((typed.isEmpty()            ? std::string("No IP address is entered.")
                : IsPartOfIpAddress(typed) ? "The IP address " + quoted + " is not complete."
                                           : "The IP address " + quoted + " is not valid.") +
                   kEnterIpAddress,
               ipAddressEdit);
        return;
    }
    if (radioTcp->isChecked() && !PortOf(ipPortEdit->text())) {
        const QString typed = ipPortEdit->text();
        refuse((typed.isEmpty() ? std::string("No port is entered.")
                                : "The port \"" + ToProgramText(typed) + "\" is not valid.") +
                   kEnterPort,
               ipPortEdit);
        return;
    }
    UpdateData(true);
    // Saved once Detect has taken them, before it connects.
    if (portKind == PortKind::Serial) SaveBusAddress();
    if (portKind == PortKind::Tcp) owner->SettingsFile().WriteIp(IpText(ipAddress), ipPort);
    owner->EnableNext(false);
    pageStartDue_ = false;
    StartWork([this] { DetectWork(); });
}

void ZVDM_FwUpdDlgDetect::DetectWork() {
    ZVDM_RLXReaderModule* r = reader();
    if (r->IsConnected()) {
        if (IsSerialPortHandle(r->GetPortHandle()) && settings().portLogActive) owner->DeletePortLogFile();
        r->ClosePort();
        zv::os::SleepMs(500);
    }
    connectedUsbDeviceId_ = 0;
    settings().protocolLogWanted = protocolLogWanted;
    settings().portLogWanted = portLogWanted;
    Ui([this] { ClearList(); });
    switch (portKind) {
        case PortKind::Usb:
            DetectUsb();
            break;
        case PortKind::Tcp:
            DetectTcp();
            break;
        default:
            DetectSerial();
            break;
    }
}

void ZVDM_FwUpdDlgDetect::DetectUsb() {
    ZVDM_RLXReaderModule* r = reader();
    int count = ZVUSB_Scan(15, 0);
    if (count >= 0) count = ZVUSB_GetScanListSize();
    if (count < 0) {
        Message("The detecting of USB devices failed.\nError in Modul " + ErrorText(count),
                zv::os::kMbIconError);
        SetNext(false);
        return;
    }
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        uint32_t id = 0;
        if (ZVUSB_GetScanListPara(i, "Device-ID", text, sizeof text) < 0 || !ParseUsbDeviceId(text, id))
            continue;
        ids.push_back(id);
    }
    if (ids.empty()) {
        Message(std::string(kNoReader) +
                    "\n\nNo USB Reader was found.\n\nPlease check that the Reader is connected by USB "
                    "and switched on, then press 'Detect' again.",
                zv::os::kMbIconWarning);
        SetNext(false);
        return;
    }
    const bool several = ids.size() > 1;
    for (const uint32_t id : ids) {
        if (stop_) return;
        uint32_t rowId = id;
        const int opened = r->OpenUsbDevice(id);
        if (opened < 0) {
            if (several) continue;
            Message("The opening of a USB device failed.\nError in Modul " + ErrorText(opened),
                    zv::os::kMbIconError);
            SetNext(false);
            return;
        }
        if (!several) {
            char text[64] = {};
            uint32_t read = 0;
            if (r->ReadPortSetting("Device-ID", text, sizeof text) == 0 && ParseUsbDeviceId(text, read))
                rowId = read;
        }
        r->WritePortSetting("Timeout", "3000");
        r->SetBusAddress(0);
        if (!IdentifyReader()) {
            Message(NoReaderText(), zv::os::kMbIconWarning);
            SetNext(false);
            return;
        }
        if (several) {
            ShowReaderRow(rowId, true);
            // The user chooses one row; that device is opened then.
            r->ClosePort();
        } else {
            connectedUsbDeviceId_ = rowId;
            ShowReaderRow(rowId, false);
        }
    }
}

void ZVDM_FwUpdDlgDetect::DetectTcp() {
    ZVDM_RLXReaderModule* r = reader();
    const std::string address = IpText(ipAddress);
    const int opened = r->OpenTcpConnection(address.c_str(), static_cast<int>(ipPort));
    if (opened < 0) {
        Message("The connection to the Reader failed.\nError in Modul " + ErrorText(opened),
                zv::os::kMbIconError);
        SetNext(false);
        return;
    }
    settings().ipAddressText = address;
    settings().ipAddress = {static_cast<uint8_t>(ipAddress >> 24), static_cast<uint8_t>(ipAddress >> 16),
                            static_cast<uint8_t>(ipAddress >> 8), static_cast<uint8_t>(ipAddress)};
    settings().ipPort = static_cast<int>(ipPort);
    r->SetBusAddress(0);
    if (IdentifyReader()) {
        ShowReaderRow(0, false);
    } else {
        Message(NoReaderText(), zv::os::kMbIconWarning);
        SetNext(false);
    }
}

void ZVDM_FwUpdDlgDetect::DetectSerial() {
    ZVDM_RLXReaderModule* r = reader();
    int number = 0;
    if (comText != "-") std::sscanf(comText.c_str(), "%d", &number);
    if (number == 0) {
        // The list holds "-" alone when this computer has no serial port.
        bool none = false;
        Ui([&] { none = comPortList->count() <= 1; });
        Message(none ? kNoSerialPort : kNoSerialPortChosen, zv::os::kMbIconError);
        SetNext(false);
        return;
    }
    const int opened = r->OpenSerialPort(number);
    if (opened < 0) {
        Message("The opening of the serial port failed.\nError in Modul " + ErrorText(opened),
                zv::os::kMbIconError);
        SetNext(false);
        return;
    }
    r->WritePortSetting("SetDTR", settings().dtrOn ? "ON" : "OFF");
    r->WritePortSetting("SetRTS", settings().rtsOn ? "ON" : "OFF");
    r->WritePortSetting("TxTimeControl", "1");
    r->WritePortSetting("TxDelayTime", "12");
    r->SetBusAddress(busAddress);
    if (IdentifyReader()) {
        ShowReaderRow(0, false);
    } else {
        Message(NoReaderText(), zv::os::kMbIconWarning);
        SetNext(false);
    }
}

bool ZVDM_FwUpdDlgDetect::IdentifyReader() {
    ZVDM_RLXReaderModule* r = reader();
    if (settings().protocolLogWanted) owner->EnableProtocolLog();
    settings().authenticationUsed = 0;
    identifyFailure_ = {};
    const int64_t started = zv::os::NowMs();
    const auto failed = [&] {
        identifyFailure_.waitedMs = zv::os::NowMs() - started;
        return false;
    };
    switch (portKind) {
        case PortKind::Usb:
        case PortKind::Tcp:
            if (!QueryReaderWithLogin()) return failed();
            settings().SetPort(portKind);
            owner->portText = portKind == PortKind::Usb ? "USB" : "TCP/IP";
            return true;
        default: {
            if (settings().portLogWanted) owner->EnablePortLog();
            // A reader that wants its key first has answered all the same.
            const int found = r->DetectBaudRate(&stop_, 300, 3, nullptr, nullptr);
            if (found != ZVDM_STATUS_OK && found != ZVDM_STATUS_AUTH_REQUIRED) {
                (found < 0 ? identifyFailure_.error : identifyFailure_.status) = found;
                return failed();
            }
            if (!QueryReaderWithLogin()) return failed();
            settings().SetPort(PortKind::Serial);
            owner->portText = "COM" + comText;
            Ui([this] { owner->portName = ToProgramText(comPortList->currentText()); });
            return true;
        }
    }
}

std::string ZVDM_FwUpdDlgDetect::NoReaderText() const {
    const IdentifyFailure& f = identifyFailure_;
    ZVDM_RLXReaderModule* r = reader();
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f s", static_cast<double>(f.waitedMs) / 1000.0);
    std::string port;
    if (portKind == PortKind::Tcp) {
        port = IpText(ipAddress) + ", port " + std::to_string(ipPort);
    } else if (portKind == PortKind::Usb) {
        port = "USB";
    } else {
        port = "serial port " + comText + " with bus address " + std::to_string(busAddress);
    }
    std::string cause;
    if (f.loginDeclined) {
        cause = "The Reader at " + port + " asks for its key, and no login was made.";
    } else if (f.withoutInfo) {
        cause = "The Reader at " + port + " answered without its reader information.";
    } else if (f.status > 0) {
        char status[8];
        std::snprintf(status, sizeof status, "0x%02X", f.status & 0xFF);
        cause = "The Reader at " + port + " answered with status " + status + ": " +
                r->GetStatusText(f.status) + " (after " + waited + ").";
    } else if (f.error < 0) {
        char text[512] = {};
        r->GetErrorText(text, sizeof text, f.error);
        // No answer at all, or one the library could not take.
        const bool silent = f.error == ZVRLX_ERR_TIMEOUT || f.error == ZVDM_ERR_NO_READER_FOUND;
        cause = (silent ? "No answer from " + port + " within "
                        : "The exchange with " + port + " failed after ") +
                waited + ":\n" + text;
    } else {
        cause = "No answer from " + port + " within " + waited + ".";
    }
    std::string hint;
    if (f.loginDeclined) {
        hint = "Please press 'Detect' again and log in with the Reader's key.";
    } else if (portKind == PortKind::Tcp) {
        hint =
            "Please check that the Reader is switched on and reachable at this address and port, "
            "then press 'Detect' again.";
    } else if (portKind == PortKind::Usb) {
        hint = "Please check that the Reader is connected by USB and switched on, then press 'Detect' again.";
    } else {
        hint =
            "Please check that the Reader is switched on and connected to this port, that its bus "
            "address is the one entered, and the port's lines under 'More...', then press 'Detect' "
            "again.";
    }
    return std::string(kNoReader) + "\n\n" + cause + "\n\n" + hint;
}

void ZVDM_FwUpdDlgDetect::WipeAuthentKey() {
    reader()->SetHexString(kAuthentKeyId, std::string(64, '0').c_str());
}

bool ZVDM_FwUpdDlgDetect::QueryReaderWithLogin() {
    ZVDM_RLXReaderModule* r = reader();
    const ReaderInfo* info = r->QueryReaderInfo(r->GetProtocolFrame());
    if (info == nullptr && r->GetLastStatus() == ZVDM_STATUS_AUTH_REQUIRED && !stop_) {
        // The dialog proposes the key of the settings record.
        r->SetUInt8(kAuthentKeyTypeId, settings().authenticationKeyType);
        if (!settings().authenticationKey.empty())
            r->SetHexString(kAuthentKeyId, settings().authenticationKey.c_str());
        int keyType = 0;
        std::string key;
        const int answer = AwaitOnUiThread(
            this,
            [this, r, &keyType, &key](std::function<void(int)> done) {
                auto* dialog = new ZVDM_FwUpdDlgReaderAuthent(window());
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::WindowModal);
                dialog->reader = r;
                authDialog_ = dialog;
                connect(dialog, &QDialog::finished, dialog,
                        [dialog, &keyType, &key, done = std::move(done)](int result) {
                            if (result == QDialog::Accepted) {
                                keyType = dialog->keyType;
                                key = dialog->key;
                            }
                            done(result);
                        });
                dialog->open();
            },
            QDialog::Rejected);
        WipeAuthentKey();
        if (answer == QDialog::Accepted && !stop_) {
            info = r->QueryReaderInfo(ZVDM_FRAME_STANDARD);
            if (info != nullptr) {
                settings().authenticationUsed = 1;
                settings().authenticationKeyType = static_cast<uint8_t>(keyType);
                settings().authenticationKey = key;
                loggedInReader_ = ReaderIdentity{info->GetReaderType(), info->GetDeviceId()};
            }
        }
        volatile char* p = key.data();
        for (size_t i = 0; i < key.size(); ++i) p[i] = 0;
    } else if (info != nullptr) {
        // A reader stays open after a login until it reboots, also across a closed port: when
        // the reader logged in to answers at once, the run must still log in after each of its
        // reboots.
        const ReaderIdentity identity{info->GetReaderType(), info->GetDeviceId()};
        settings().authenticationUsed = loggedInReader_ == identity ? 1 : 0;
    }
    if (info == nullptr || !info->IsModeValid(0x00)) {
        if (info != nullptr) {
            identifyFailure_.withoutInfo = true;
        } else if (r->GetLastStatus() == ZVDM_STATUS_AUTH_REQUIRED) {
            identifyFailure_.loginDeclined = true;
        } else if (r->GetLastError() < 0) {
            identifyFailure_.error = r->GetLastError();
        } else {
            identifyFailure_.status = r->GetLastStatus();
        }
        return false;
    }
    if (owner->Module() != nullptr) owner->Module()->TakeReaderInfo(*info);
    return true;
}

// ---- naming and listing ------------------------------------------------------------------------------

ZVDM_FwUpdDlgDetect::Naming ZVDM_FwUpdDlgDetect::NameReader(const ReaderInfo& info) const {
    const unsigned type = info.IsModeValid(0x00) ? info.GetReaderType() : 0;
    Naming naming;
    if (const auto it = masterDatabase_->ReaderEntryMap.find(static_cast<int>(type));
        it != masterDatabase_->ReaderEntryMap.end() && it->second) {
        naming.name = it->second->name;
        naming.family = "Ulvo " + it->second->member;
        naming.known = true;
        return naming;
    }
    naming.known = true;
    switch (type) {
        case 11:
            naming = {"RM-11", "Ulvo HF Function Unit", true};
            break;
        case 12:
            naming = {"RM-12", "Ulvo UHF Function Unit", true};
            break;
        case 32:
            naming = {"RM-32", "Ulvo Vexa", true};
            break;
        case 20:
            if (info.IsModeValid(0x04) && info.FirmwareFunctions[0] == 2) {
                naming = {(info.FirmwareFunctions[1] & 0x01) != 0 ? "RM-X1" : "RM-20-U", "Ulvo Brissa", true};
                break;
            }
            [[fallthrough]];
        default:
            naming = {"Unknown Reader", "Ulvo ?", false};
            break;
    }
    return naming;
}

bool ZVDM_FwUpdDlgDetect::Acceptable(const ReaderInfo& info, bool serialPort) const {
    if (!info.IsModeValid(0x00) || !NameReader(info).known) return false;
    return !(serialPort && RefusedOnSerial(info.GetReaderType()));
}

void ZVDM_FwUpdDlgDetect::ShowReaderRow(uint32_t usbDeviceId, bool severalDevices) {
    ZVDM_RLXReaderModule* r = reader();
    const ReaderInfo info = r->GetReaderInfo();
    const unsigned type = info.IsModeValid(0x00) ? info.GetReaderType() : 0;
    const int handle = r->GetPortHandle();
    const bool serial = IsSerialPortHandle(handle);
    bool refused = false;
    bool logSwitch = true;

    if (serial) {
        // The reader answered on its own bus address: that is the address from now on.
        char text[32] = {};
        unsigned answered = 0;
        if (ZVRLX_GetReaderPara(r->GetReaderHandle(), "RecBusAdr", text, sizeof text) >= 0 &&
            std::sscanf(text, "%u", &answered) == 1) {
            busAddress = static_cast<uint8_t>(answered & 0xFF);
            settings().busAddress = busAddress;
            r->SetBusAddress(busAddress);
        }
        Ui([this] {
            UpdateData(false);
            SaveBusAddress();
        });
        const char* refusal = nullptr;
        switch (type) {
            case 94:
                refusal = kRefusal94;
                break;
            case 140:
                refusal = kRefusal140;
                logSwitch = false;
                break;
            case 396:
                refusal = kRefusal396;
                logSwitch = false;
                break;
            case 652:
                refusal = kRefusal652;
                logSwitch = false;
                break;
            default:
                break;
        }
        if (refusal != nullptr) {
            Message(refusal, zv::os::kMbIconWarning);
            SetNext(false);
            refused = true;
        }
    }
    if (logSwitch) {
        if (type == 44 || type == 94) {
            settings().protocolLogWanted = 0;
            if (r->GetReaderHandle() != 0) ZVRLX_SetReaderPara(r->GetReaderHandle(), "LogFile", "0");
            settings().portLogWanted = 0;
            if (serial) r->WritePortSetting("LogFile", "0");
        } else if (type == 82 && IsUsbPortHandle(handle)) {
            const uint8_t* v = info.RfcInfo.data();
            const bool atLeast210 = v[0] > 2 || (v[0] == 2 && v[1] >= 1);
            char name[128] = {};
            if (atLeast210 && ZVUSB_GetDevicePara(handle, "PCSC-Name", name, sizeof name) >= 0 &&
                std::string(name) == kHallvexBasic) {
                Message(kHallvexRefusal, zv::os::kMbIconWarning);
                SetNext(false);
                return;
            }
        }
    }

    const Naming naming = NameReader(info);
    owner->readerName = naming.name;
    owner->readerFamily = naming.family;
    char deviceId[16];
    std::snprintf(deviceId, sizeof deviceId, "%u", info.GetDeviceId());
    std::string firmware;
    if (type == 44 || type == 94) {
        firmware = "RFC:" + VersionText(info.RfcInfo.data()) + "; ACC:" + VersionText(info.AccInfo.data());
    } else {
        firmware = VersionText(info.RfcInfo.data());
    }
    const bool accepted = info.IsModeValid(0x00) && naming.known && !refused;
    const bool usb = IsUsbPortHandle(handle);

    Ui([&] {
        if (!usb) ClearList();
        ShowReaderNote(false);
        const int row = readerList->rowCount();
        readerList->insertRow(row);
        const std::string texts[4] = {naming.name, naming.family, deviceId, firmware};
        for (int column = 0; column < 4; ++column) {
            readerList->setItem(row, column, new QTableWidgetItem(DisplayText(texts[column])));
        }
        rows_.push_back({usbDeviceId, accepted});
        // Long names widen their column rather than wrap.
        const int minimum[3] = {143, 120, 70};
        for (int column = 0; column < 3; ++column) {
            readerList->resizeColumnToContents(column);
            readerList->setColumnWidth(column,
                                       std::max(minimum[column], readerList->columnWidth(column) + 8));
        }
        const bool next = accepted && !severalDevices && readerList->rowCount() == 1;
        if (next && owner->Module() != nullptr) owner->Module()->TakeReaderInfo(info);
        owner->EnableNext(next);
    });
}

void ZVDM_FwUpdDlgDetect::OnReaderListClick(int row) {
    if (worker_.IsRunning() || row < 0 || row >= readerList->rowCount()) return;
    chosenRow_ = row;
    auto text = [&](int column) {
        const QTableWidgetItem* item = readerList->item(row, column);
        return item != nullptr ? ToProgramText(item->text()) : std::string();
    };
    owner->readerName = text(0);
    owner->readerFamily = text(1);
    if (portKind != PortKind::Usb || row >= static_cast<int>(rows_.size())) return;

    // The device of the row is the one opened, and it must pass the same checks as on Detect.
    const uint32_t id = rows_[static_cast<size_t>(row)].usbDeviceId;
    StartWork([this, id] {
        ZVDM_RLXReaderModule* r = reader();
        if (r->IsConnected()) r->ClosePort();
        connectedUsbDeviceId_ = 0;
        const int opened = r->OpenUsbDevice(id);
        if (opened < 0) {
            Message("The opening of the USB device failed.\nError in Modul " + ErrorText(opened),
                    zv::os::kMbIconError);
            SetNext(false);
            return;
        }
        r->WritePortSetting("Timeout", "3000");
        r->SetBusAddress(0);
        const bool identified = QueryReaderWithLogin();
        const bool accepted = identified && Acceptable(r->GetReaderInfo(), false);
        if (accepted) {
            connectedUsbDeviceId_ = id;
            settings().SetPort(PortKind::Usb);
            owner->portText = "USB";
            if (owner->Module() != nullptr) owner->Module()->TakeReaderInfo(r->GetReaderInfo());
        }
        SetNext(accepted);
    });
}

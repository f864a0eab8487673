#include "wizard/page_process_update.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "update/controller_outcome.h"
#include "update/fwupd_module.h"
#include "update/procedures/transfer_session.h"
#include "wizard/keyboard.h"
#include "wizard/main_dialog.h"
#include "wizard/please_wait.h"
#include "wizard/text_codec.h"

namespace {

constexpr const char* kRepeatHint = "If you want to cancel, uncheck 'Repeat'.\n";
constexpr const char* kStopHint =
    "To stop the update, press Cancel or Esc: a controller that is being written is finished first.";
// Byte of the hardware information (mode 0x10) with the port types the reader has.
constexpr size_t kPortTypesByte = 7;
constexpr uint8_t kPortBluetooth = 0x20;

// The versions a summary names, block by block: a reader that differs in one of them, or in
// its type, is not the reader the file was chosen for.
bool SameReader(const ReaderInfo& shown, const ReaderInfo& now) {
    if (!shown.IsModeValid(0x00) || !now.IsModeValid(0x00)) return false;
    if (shown.GetReaderType() != now.GetReaderType()) return false;
    if (!std::equal(shown.RfcInfo.begin(), shown.RfcInfo.begin() + 3, now.RfcInfo.begin())) return false;
    const auto same = [&](uint8_t mode, const auto& a, const auto& b) {
        if (shown.IsModeValid(mode) != now.IsModeValid(mode)) return false;
        return !shown.IsModeValid(mode) || a == b;
    };
    return same(0x01, shown.AccInfo, now.AccInfo) &&
           same(0x02, shown.UsbControllerInfo, now.UsbControllerInfo) &&
           same(0x03, shown.FpgaInfo, now.FpgaInfo) &&
           same(0x05, shown.RfcBootloaderInfo, now.RfcBootloaderInfo) &&
           same(0x06, shown.KeyboardInfo, now.KeyboardInfo) &&
           same(0x09, shown.WlanModuleInfo, now.WlanModuleInfo) &&
           same(0x0A, shown.BluetoothModuleInfo, now.BluetoothModuleInfo) &&
           same(0x0B, shown.BarcodeModuleInfo, now.BarcodeModuleInfo);
}

constexpr const char* kNothingSent =
    "\n\nNothing has been sent to the Reader.\n"
    "Please press 'Detect' to identify the Reader at the port, then choose its file.";

QLineEdit* MakeCounter(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit("0", parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(80);
    // They only show numbers, as the boxes do: Tab passes them by.
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

}  // namespace

// ---- the log view --------------------------------------------------------------------------------

ZVDM_FwUpdRichEditCtrl::ZVDM_FwUpdRichEditCtrl(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void ZVDM_FwUpdRichEditCtrl::OnAppend(const char* text, bool scrollDown) {
    if (text == nullptr) return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(DisplayText(text));
    if (scrollDown) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ZVDM_FwUpdRichEditCtrl::ShowFrom(int blockNumber) {
    // The end first, then the block: when both do not fit, the block is the top line and the
    // rest follows below it.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    if (!block.isValid()) return;
    setTextCursor(QTextCursor(block));
    ensureCursorVisible();
}

void ZVDM_FwUpdRichEditCtrl::OnClear(int first, int last) {
    QTextCursor range(document());
    const int end = document()->characterCount() - 1;
    range.setPosition(std::clamp(first, 0, end));
    range.setPosition(last < 0 ? end : std::clamp(last, 0, end), QTextCursor::KeepAnchor);
    range.removeSelectedText();
}

// ---- the page ------------------------------------------------------------------------------------------

ZVDM_FwUpdDlgProcessUpd::ZVDM_FwUpdDlgProcessUpd(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_PROCESSUPD, frame, parent), query_(this), reread_(this) {
    setObjectName("processUpdatePage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* content = new QVBoxLayout;
    layout->addLayout(content, 1);

    auto* top = new QHBoxLayout;
    content->addLayout(top);
    auto* updateGroup = new QGroupBox("Update", this);
    auto* updateGrid = new QGridLayout(updateGroup);
    for (int i = 0; i < kMaxUpdates; ++i) {
        updateBoxes[i] = new QCheckBox(updateGroup);
        updateBoxes[i]->setObjectName(QString("updateBox%1").arg(i + 1));
        updateBoxes[i]->setEnabled(false);  // they only show what is done
        updateLabels[i] = new QLabel(QString("Controller%1").arg(i + 1), updateGroup);
        updateLabels[i]->setObjectName(QString("updateLabel%1").arg(i + 1));
        updateGrid->addWidget(updateBoxes[i], i / 2, (i % 2) * 2);
        updateGrid->addWidget(updateLabels[i], i / 2, (i % 2) * 2 + 1);
    }
    updateGrid->setColumnStretch(1, 1);
    updateGrid->setColumnStretch(3, 1);
    // The package side is the wider: it tells the waits too.
    top->addWidget(updateGroup, 2);

    auto* packageGroup = new QGroupBox("Package", this);
    auto* packageLayout = new QVBoxLayout(packageGroup);
    auto* counters = new QHBoxLayout;
    currentPacketEdit = MakeCounter("currentPacketEdit", packageGroup);
    totalPacketsEdit = MakeCounter("totalPacketsEdit", packageGroup);
    counters->addWidget(currentPacketEdit);
    counters->addWidget(new QLabel("of", packageGroup));
    counters->addWidget(totalPacketsEdit);
    counters->addStretch(1);
    packageLayout->addLayout(counters);
    progressBar = new QProgressBar(packageGroup);
    progressBar->setObjectName("progressBar");
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    packageLayout->addWidget(progressBar);
    // The wait under way with its bound and the seconds it has lasted: the log view's texts of
    // the waits are the procedures' own and say neither. Its room stays when it is hidden.
    waitLine = new QLabel(packageGroup);
    waitLine->setObjectName("waitLine");
    QSizePolicy waitPolicy = waitLine->sizePolicy();
    waitPolicy.setRetainSizeWhenHidden(true);
    waitPolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    waitLine->setSizePolicy(waitPolicy);
    waitLine->hide();
    packageLayout->addWidget(waitLine);
    top->addWidget(packageGroup, 3);
    waitTimer_.setInterval(1000);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { ShowWait(wait_); });

    auto* controls = new QHBoxLayout;
    // Alt+U: the frame's buttons have N, B, C (F), L and S. Enter presses it where it has
    // the focus, and it is the page's default while an update may start.
    startButton = new QPushButton("Start &Update", this);
    startButton->setObjectName("startButton");
    // How a run is stopped, said while it runs; the room stays when it is hidden, so nothing
    // moves when it shows.
    stopHint = new QLabel(kStopHint, this);
    stopHint->setObjectName("stopHint");
    stopHint->setWordWrap(true);
    QSizePolicy hintPolicy = stopHint->sizePolicy();
    hintPolicy.setRetainSizeWhenHidden(true);
    hintPolicy.setHorizontalPolicy(QSizePolicy::Expanding);
    stopHint->setSizePolicy(hintPolicy);
    stopHint->hide();
    repeatBox = new QCheckBox("&Repeat", this);
    repeatBox->setObjectName("repeatBox");
    repeatCounterEdit = MakeCounter("repeatCounterEdit", this);
    controls->addWidget(startButton);
    controls->addWidget(stopHint, 1);
    controls->addWidget(repeatBox);
    controls->addWidget(repeatCounterEdit);
    content->addLayout(controls);
    // Repeating the same update is a tool of the extended wizard.
    repeatBox->setVisible(owner->IsExtended());
    repeatCounterEdit->setVisible(owner->IsExtended());

    logView = new ZVDM_FwUpdRichEditCtrl(this);
    logView->setObjectName("logView");
    content->addWidget(logView, 1);

    connect(startButton, &QPushButton::clicked, this, &ZVDM_FwUpdDlgProcessUpd::OnStartUpdate);
    connect(repeatBox, &QCheckBox::clicked, this, &ZVDM_FwUpdDlgProcessUpd::OnRepeat);
    connect(&query_, &BackgroundTask::finished, this, &ZVDM_FwUpdDlgProcessUpd::OnReaderQueried);
}

void ZVDM_FwUpdDlgProcessUpd::UpdateData(bool save) {
    if (save) {
        repeat = repeatBox->isChecked() ? 1 : 0;
        return;
    }
    currentPacketEdit->setText(QString::number(currentPacket));
    totalPacketsEdit->setText(QString::number(totalPackets));
    repeatCounterEdit->setText(QString::number(repeatCounter));
    repeatBox->setChecked(repeat != 0);
    for (int i = 0; i < kMaxUpdates; ++i) updateLabels[i]->setText(DisplayText(labels[i]));
}

void ZVDM_FwUpdDlgProcessUpd::OnPageActivated() {
    ZVDM_FwUpdModule* module = owner->Module();
    for (int i = 0; i < kMaxUpdates; ++i) {
        updateBoxes[i]->setChecked(false);
        updateBoxes[i]->hide();
        updateLabels[i]->hide();
        labels[i].clear();
    }
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    ran_ = false;
    currentPacket = 0;
    totalPackets = 0;
    repeatCounter = 0;
    repeat = 0;
    logView->clear();
    UpdateData(false);
    startButton->setEnabled(false);
    stopHint->hide();
    runUnderWay_ = false;
    ShowWait(std::nullopt);
    // Where the page is refused, the log view says why and Enter goes on with Next Reader.
    logView->setFocus();
    if (module == nullptr) return;
    // Repeat starts unchecked, so nothing of an earlier run's Repeat lives on.
    module->SetReconnectAlways(false);
    module->SetRepeatCounter(0);

    int read = 0;
    {
        ZVDM_FwUpdPleaseWait wait(this, "Please wait...\n\nwhile the firmware file is read.");
        wait.show();
        QCoreApplication::processEvents();
        read = module->ReadFirmwareFile(module->FirmwareFilePath().c_str());
        wait.hide();
    }
    // The records the run will write come from this read: their file is judged by what this
    // read took, not by what the Summary read (the file may have been replaced since); one the
    // site does not trust is refused with the signature's text (CheckFileSignature's).
    if (read == UPD_ERR_NOT_SIGNED) {
        const std::string text = module->LastErrorText();
        logView->OnAppend((text + "\n").c_str());
        zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconError);
        return;
    }
    if (read != 0) {
        // The file list and the summary read the file's head only: what is wrong with the rest
        // shows here first, so the user learns it, in the box and in the log view.
        const std::string text = "The opening of the firmware file failed\n" + module->GetErrorText(read);
        logView->OnAppend((text + "\n").c_str());
        zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconError);
        return;
    }
    const int planned = owner->plannedUpdates;
    if (planned < 1 || planned > kMaxUpdates) {
        zv::os::MessageBox("No Controller info in map", "", zv::os::kMbOk | zv::os::kMbIconError);
        return;
    }
    for (int n = 1; n <= planned; ++n) {
        labels[n - 1] = owner->controllerLabels[n];
        updateLabels[n - 1]->show();
        updateBoxes[n - 1]->show();
    }
    UpdateData(false);
    owner->EnableNext(false);
    startButton->setEnabled(true);
    startButton->setDefault(true);
    startButton->setFocus();
    ShowReaderNotice();
}

void ZVDM_FwUpdDlgProcessUpd::ShowReaderNotice() {
    ZVDM_RLXReaderModule* reader = owner->Reader();
    ZVDM_FwUpdModule* module = owner->Module();
    if (reader == nullptr || module == nullptr) return;
    bool rfc = false;
    bool bootloader = false;
    for (int n = 1; n <= owner->plannedUpdates && n < static_cast<int>(owner->controllerLabels.size()); ++n) {
        if (owner->controllerLabels[n] == "RFC") rfc = true;
        if (owner->controllerLabels[n] == "BL") bootloader = true;
    }
    const uint32_t type = reader->GetReaderType();
    const ReaderInfo& info = module->ReaderInformation();
    std::string notice;
    if ((type == 62 || type == 63) && rfc && info.IsModeValid(0x10) &&
        (info.HardwareInfo[kPortTypesByte] & kPortBluetooth) != 0) {
        notice = std::string("-B with Bluetooth interface\n") +
                 "needs a special action to start the update process:\n\n" +
                 "You have to press the button at the Reader and hold it until\n" +
                 "you have started the update process by klick on 'Start Update'.\n" +
                 "After this you can loose the button.";
    } else if (type == 64 && rfc) {
        notice = std::string(" needs\n") + "a special action to finish the update process:\n\n" +
                 "When all data packets have been transfered to the Reader\n" +
                 "you have to press the Power-On button at the Reader\n" +
                 "and hold it until the internal Update has started.\n\n" +
                 "After the internal Update is finished you have to press\n" +
                 "the Power-On button at the Reader again.";
    } else if (type == 64 && bootloader) {
        notice = std::string(" needs\n") + "a special action to finish the update process:\n\n" +
                 "After the update is finished you have to press the\n" + "Power-On button at the Reader.";
    }
    if (notice.empty()) return;
    zv::os::MessageBox(
        std::string("For your Information:\n\n") + "The Handheld-Reader " + reader->GetReaderName() + notice,
        "", zv::os::kMbOk | zv::os::kMbIconInformation);
}

void ZVDM_FwUpdDlgProcessUpd::OnPageLeaving() {
    if (owner->Module() != nullptr) owner->Module()->FinishRun();
    if (ran_) ReadReaderAgain();
}

void ZVDM_FwUpdDlgProcessUpd::ReadReaderAgain() {
    // The versions the reader reported before the run are gone with it: Next Reader would list
    // them, the file list and the Summary would judge by them, and Start Update would refuse
    // the very reader the run has just updated.
    ran_ = false;
    ZVDM_RLXReaderModule* reader = owner->Reader();
    ZVDM_FwUpdModule* module = owner->Module();
    if (reader == nullptr || module == nullptr || !reader->IsConnected()) return;
    stopRequested_ = false;
    std::optional<ReaderInfo> fresh;
    reread_.Start([reader, module, &fresh] {
        // An answer a cancelled run still owes comes first: the line is brought in step by the
        // rule of every request, then the reader is asked.
        if (module->SettleConnection(false) < 0) return;
        const ReaderInfo* info = reader->QueryReaderInfo(reader->GetProtocolFrame());
        if (info != nullptr && info->IsModeValid(0x00)) fresh = *info;
    });
    // Where that answer may take long (a reader still writing its flash), the box says so.
    std::string waiting = "Please wait...\n\nwhile the Reader's information is read again.";
    if (const int64_t owedMs = module->AnswerOwedMs(); owedMs > 0)
        waiting = "Please wait...\n\n" + ZVDM_FwUpdModule::OwedAnswerText(owedMs + ZVRLX_GetProbeWindowMs()) +
                  "\nThen the Reader's information is read again.";
    WaitWithPleaseWait(this, QString::fromUtf8(waiting.c_str()), [this] { return !reread_.IsRunning(); });
    // The wizard closes: the close road has the port.
    if (stopRequested_) return;
    if (fresh) {
        module->TakeReaderInfo(*fresh);
    } else {
        ClosePort();
        // The Detect page's list is empty then: it says why.
        owner->readerLetGo = true;
    }
}

void ZVDM_FwUpdDlgProcessUpd::ClosePort() {
    ZVDM_RLXReaderModule* reader = owner->Reader();
    if (reader == nullptr || !reader->IsConnected()) return;
    if (IsSerialPortHandle(reader->GetPortHandle()) && owner->Settings().portLogActive)
        owner->DeletePortLogFile();
    reader->ClosePort();
}

// ---- a run
// -------------------------------------------------------------------------------------------------

bool ZVDM_FwUpdDlgProcessUpd::StartWorker() {
    ZVDM_FwUpdModule* module = owner->Module();
    // The engine tells each wait on the run's thread; the page shows it when the UI thread is
    // free, and the run never waits for that (a page gone meanwhile shows nothing).
    QPointer<ZVDM_FwUpdDlgProcessUpd> page(this);
    module->SetWaitListener([page](const WaitNotice* notice) {
        std::optional<WaitNotice> wait;
        if (notice != nullptr) wait = *notice;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [page, wait] {
                if (page) page->ShowWait(wait);
            },
            Qt::QueuedConnection);
    });
    const int started = module->StartUpdateThread();
    if (started == 0) {
        ran_ = true;
        runUnderWay_ = true;
        stopHint->show();
        return true;
    }
    logView->OnAppend((module->GetErrorText(started) + "\n").c_str());
    return false;
}

void ZVDM_FwUpdDlgProcessUpd::OnStartUpdate() {
    ZVDM_FwUpdModule* module = owner->Module();
    ZVDM_RLXReaderModule* reader = owner->Reader();
    if (module == nullptr || reader == nullptr || module->WorkerRunning() || query_.IsRunning()) return;
    // The reader on the port may not be the one the Summary showed: Next Reader lists the last
    // reader from what the reader object holds, without asking the port. So the reader is
    // asked once now, and nothing else is sent before its answer has been compared.
    owner->EnableLogOptions(false);
    owner->EnableNext(false);
    owner->EnableBack(false);
    // Cancel (and Escape) stay: they stop the run as the close box does, by the stop rule.
    // The focus waits on the log view, which the run fills, not on the next button of the
    // Tab chain.
    logView->setFocus();
    startButton->setEnabled(false);
    stopRequested_ = false;
    queried_.reset();
    // The query waits for an answer a cancelled run still owes: the log view says so.
    if (const int64_t owedMs = module->AnswerOwedMs(); owedMs > 0)
        logView->OnAppend(
            (ZVDM_FwUpdModule::OwedAnswerText(owedMs + ZVRLX_GetProbeWindowMs()) + "\n").c_str());
    query_.Start([this, reader, module] {
        module->SettleConnection(false);
        const ReaderInfo* info = reader->QueryReaderInfo(reader->GetProtocolFrame());
        if (info != nullptr) queried_ = *info;
        queryError_ = reader->GetLastError();
        queryStatus_ = reader->GetLastStatus();
    });
}

void ZVDM_FwUpdDlgProcessUpd::OnReaderQueried() {
    // The wizard closes: nothing more starts.
    if (stopRequested_) return;
    ZVDM_FwUpdModule* module = owner->Module();
    if (!queried_ || !queried_->IsModeValid(0x00)) {
        std::string reason;
        if (queryStatus_ == ZVDM_STATUS_AUTH_REQUIRED) {
            reason = "The Reader asks for its key.";
        } else if (queryError_ < 0) {
            char text[512] = {};
            owner->Reader()->GetErrorText(text, sizeof text, queryError_);
            reason = text;
        } else {
            reason = "The Reader did not report its type.";
        }
        RefuseReader("The Reader at the port could not be identified before the update:\n" + reason +
                     kNothingSent);
        return;
    }
    if (!SameReader(module->ReaderInformation(), *queried_)) {
        const unsigned shownType = module->ReaderInformation().GetReaderType();
        const unsigned type = queried_->GetReaderType();
        RefuseReader("The Reader at the port is not the Reader the Summary showed:\n" +
                     (type != shownType
                          ? "it is of type " + std::to_string(type) + ", the Summary showed type " +
                                std::to_string(shownType) + "."
                          : std::string("its firmware versions are not those the Summary showed.")) +
                     kNothingSent);
        return;
    }
    // The file must fit the reader as it answered now, or nothing is sent to it: the module's one
    // verdict (its signature passed above already; the run judges the records at its start).
    module->TakeReaderInfo(*queried_);
    if (module->Preflight({.wholeFile = false, .judgePlan = nullptr}).kind == PreflightKind::Refused) {
        owner->EnableBack(true);
        owner->EnableCancel(true);
        owner->EnableLogOptions(true);
        logView->OnAppend((module->LastErrorText() + "\n").c_str());
        zv::os::MessageBox(module->LastErrorText(), "", zv::os::kMbOk | zv::os::kMbIconWarning);
        return;
    }

    // The protocol and port logs of an earlier run on this page were kept or deleted, which
    // switched them off: a new run logs again when the user wants it.
    FwUpdSettings& settings = owner->Settings();
    if (settings.protocolLogWanted && !settings.protocolLogActive) owner->EnableProtocolLog();
    if (settings.portLogWanted && !settings.portLogActive) owner->EnablePortLog();
    module->SetProtocolLogActive(settings.protocolLogActive != 0);
    module->SetPortLogActive(settings.portLogActive != 0);

    module->SetImagesPrepared(false);
    // The update runs without a log as well; the user learns why there is none.
    if (module->WriteUpdateLogHeader() < 0)
        logView->OnAppend((module->Logs().updateLogProblem + "\n").c_str());
    if (!StartWorker()) {
        owner->EnableBack(true);
        owner->EnableCancel(true);
        owner->EnableLogOptions(true);
    }
}

void ZVDM_FwUpdDlgProcessUpd::RefuseReader(const std::string& text) {
    logView->OnAppend((text + "\n").c_str());
    zv::os::MessageBox(text, "", zv::os::kMbOk | zv::os::kMbIconWarning);
    if (stopRequested_) return;
    // Detect starts from a closed port, so it identifies (and logs in to) the reader anew
    // rather than listing what the reader object holds.
    ClosePort();
    owner->EnableCancel(true);
    owner->EnableLogOptions(true);
    owner->OnNext();
}

void ZVDM_FwUpdDlgProcessUpd::OnRepeat() {
    UpdateData(true);
    if (owner->Module() != nullptr) owner->Module()->SetReconnectAlways(true);
}

void ZVDM_FwUpdDlgProcessUpd::OnThreadReport(const char* text, int kind) {
    ZVDM_FwUpdModule* module = owner->Module();
    if (module == nullptr) return;
    switch (kind) {
        case PROGRESS_RESET:
            progressBar->setValue(0);
            module->ResetCurrentPacket();
            currentPacket = 0;
            totalPackets = 0;
            currentPacketEdit->setText("0");
            totalPacketsEdit->setText("0");
            break;
        case PROGRESS_TOTAL: {
            const int total = module->Progress().totalPackets;
            progressBar->setRange(0, std::max(total, 0));
            progressBar->setValue(0);
            module->ResetCurrentPacket();
            currentPacket = 0;
            currentPacketEdit->setText("0");
            totalPackets = total;
            totalPacketsEdit->setText(QString::number(totalPackets));
            break;
        }
        case PROGRESS_TEXT: {
            const ZVDM_FwUpdModule::RunProgress now = module->Progress();
            const int update = now.updateCounter;
            if (update >= 1 && update <= kMaxUpdates) updateBoxes[update - 1]->setChecked(true);
            currentPacket = now.currentPacket;
            currentPacketEdit->setText(QString::number(currentPacket));
            if (currentPacket <= progressBar->maximum()) progressBar->setValue(std::max(currentPacket, 0));
            break;
        }
        default:  // busy marks change no counter
            break;
    }
    logView->OnAppend(text);
    module->AcknowledgeReport();
}

void ZVDM_FwUpdDlgProcessUpd::OnUpdateDone(int /*result*/) {
    ZVDM_FwUpdModule* module = owner->Module();
    if (module == nullptr) return;
    runUnderWay_ = false;
    stopHint->hide();
    ShowWait(std::nullopt);
    owner->EnableLogOptions(true);
    owner->SetCancelCaption("&Finish");
    owner->EnableCancel(true);
    owner->EnableNext(true);
    owner->EnableBack(true);
    UpdateData(true);
    // The run's last word on its controllers, from the module's record (the lines of each
    // controller came as the run's last texts): a user who reads only the end learns whether
    // something is left half-written. The view shows those lines and the result, from the
    // first controller's line on.
    const std::vector<ControllerOutcome> outcomes = module->Outcomes();
    int firstLine = -1;
    if (!outcomes.empty()) {
        const QString first = DisplayText(OutcomeLine(outcomes.front()));
        for (QTextBlock block = logView->document()->lastBlock(); block.isValid(); block = block.previous()) {
            if (block.text() == first) {
                firstLine = block.blockNumber();
                break;
            }
        }
    }
    const std::string summary = OutcomeSummary(outcomes, module->Failed() ? module->GetLastError() : 0);
    if (!summary.empty()) {
        if (firstLine < 0) firstLine = logView->document()->blockCount();
        logView->OnAppend(("\n" + summary + "\n").c_str());
    }
    if (firstLine >= 0) logView->ShowFrom(firstLine);
    if (module->Failed()) {
        // A failed run keeps its logs for inspection, whatever the setting; it never repeats.
        EndLogs(true);
        module->ClearLogNameSuffix();
        owner->ShowLogfileButton(!module->LoggingOff());
    } else if (repeat && !stopRequested_) {
        // A run the user chose not to cancel when closing the window is the last one. Cancel
        // stops the repetitions as it stops a run.
        owner->EnableLogOptions(false);
        owner->EnableNext(false);
        owner->EnableBack(false);
        owner->SetCancelCaption("&Cancel");
        QTimer::singleShot(0, this, &ZVDM_FwUpdDlgProcessUpd::OnRepeatUpdate);
        return;
    } else if (owner->Settings().keepLogs) {
        EndLogs(true);
        module->ClearLogNameSuffix();
        owner->ShowLogfileButton(!module->LoggingOff());
    } else {
        EndLogs(false);
        module->ClearLogNameSuffix();
        owner->ShowLogfileButton(false);
    }
    // Enter goes on with Next Reader; the focus goes there unless the user moved it.
    owner->nextButton->setDefault(true);
    if (owner->CurrentPage() == this && (FocusParked(this) || logView->hasFocus()))
        owner->nextButton->setFocus();
    emit updateFinished();
}

void ZVDM_FwUpdDlgProcessUpd::ShowWait(const std::optional<WaitNotice>& wait) {
    wait_ = runUnderWay_ ? wait : std::nullopt;
    if (!wait_) {
        waitTimer_.stop();
        waitLine->hide();
        return;
    }
    const int64_t waited = std::max<int64_t>(0, zv::os::NowMs() - wait_->startedMs) / 1000;
    waitLine->setText(QString::fromStdString(WaitText(*wait_) + ": " + std::to_string(waited) + " s"));
    waitLine->setToolTip(waitLine->text());
    waitLine->show();
    if (!waitTimer_.isActive()) waitTimer_.start();
}

void ZVDM_FwUpdDlgProcessUpd::OnRepeatUpdate() {
    ZVDM_FwUpdModule* module = owner->Module();
    logView->OnClear(0, -1);
    logView->OnAppend(kRepeatHint);
    module->SetImagesPrepared(true);
    ++repeatCounter;
    module->SetRepeatCounter(repeatCounter);
    repeatCounterEdit->setText(QString::number(repeatCounter));
    if (!StartWorker()) {
        owner->EnableLogOptions(true);
        owner->EnableBack(true);
        owner->EnableCancel(true);
        owner->SetCancelCaption("&Finish");
        emit updateFinished();
    }
}

// ---- a run stopped by a close ------------------------------------------------------------------------

std::string ZVDM_FwUpdDlgProcessUpd::StoppedRunText(const RunEnd& end, const std::string& errorText,
                                                    const std::vector<ControllerOutcome>& outcomes,
                                                    const std::string& updateLog) {
    // The end as the update log's last line tells it, from the same record.
    std::string text = RunEndSentence(end, errorText);
    if (!outcomes.empty()) {
        // The lines the update log and the page end with: each controller's versions, what it
        // holds now and, for one left neither old nor new, what to do.
        text += "\n\n";
        for (const ControllerOutcome& c : outcomes) text += OutcomeLine(c) + "\n";
        text += "\n" + OutcomeSummary(outcomes, end.kind == RunEndKind::Failed ? end.code : 0);
        const bool untouched = std::any_of(outcomes.begin(), outcomes.end(), [](const ControllerOutcome& c) {
            return c.outcome == Outcome::Untouched;
        });
        // A controller left neither old nor new has its line say what to do (the result points
        // there); one that keeps its old firmware needs the update run again.
        if (AllWhole(outcomes) && untouched) {
            text +=
                "\n\nAn untouched controller keeps the firmware it had. To bring it to the firmware of "
                "the file, run the update again.";
        }
    }
    if (!updateLog.empty()) text += "\n\nThe update log is kept:\n" + updateLog;
    return text;
}

void ZVDM_FwUpdDlgProcessUpd::TellStoppedRun(bool onStandardError) {
    ZVDM_FwUpdModule* module = owner->Module();
    runUnderWay_ = false;
    stopHint->hide();
    ShowWait(std::nullopt);
    if (module == nullptr) return;
    const int result = module->GetLastError();
    const RunEnd end = RunEndOf(module->RunEnding(), result);
    const std::vector<ControllerOutcome> outcomes =
        module->RunEnding().kind != RunEndKind::None ? module->Outcomes() : std::vector<ControllerOutcome>{};
    std::string log;
    if (const std::string updateLog = module->Logs().updateLog; !updateLog.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(updateLog, error);
        log = error ? updateLog : absolute.lexically_normal().string();
        if (!std::filesystem::exists(log, error)) log.clear();
    }
    const std::string text = StoppedRunText(end, module->GetErrorText(result), outcomes, log);
    if (onStandardError) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    zv::os::MessageBox(
        text, "", zv::os::kMbOk | (AllWhole(outcomes) ? zv::os::kMbIconInformation : zv::os::kMbIconWarning));
}

// ---- logs
// --------------------------------------------------------------------------------------------------

void ZVDM_FwUpdDlgProcessUpd::EndLogs(bool keep) {
    ZVDM_FwUpdModule* module = owner->Module();
    FwUpdSettings& settings = owner->Settings();
    // A kept update log stays where it is; the traces get their kept names, and a trace that
    // is not kept says why in it, so it closes after them.
    // Only the very file the run created is deleted: not what took its name meanwhile.
    if (!keep) module->DeleteUpdateLog();
    if (settings.protocolLogActive) {
        if (keep) {
            module->KeepProtocolLog();
        } else {
            module->DeleteProtocolLog();
        }
        settings.protocolLogActive = 0;
        module->SetProtocolLogActive(false);
    }
    // The port log this run created, also when a failed reconnect left no serial port.
    if (settings.portLogActive) {
        if (keep) {
            module->KeepPortLog();
        } else {
            module->DeletePortLog();
            module->ForgetPortLog();
        }
        settings.portLogActive = 0;
        module->SetPortLogActive(false);
    }
    module->CloseUpdateLog();
    if (const std::string problem = module->Logs().traceLogProblem; keep && !problem.empty())
        logView->OnAppend((problem + "\n").c_str());
}

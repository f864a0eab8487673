#include "wizard/page_summary.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "files/firmware_data.h"
#include "files/firmware_file_key.h"
#include "files/xml_file_framework.h"
#include "library/reader/reader_info.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "update/fwupd_module.h"
#include "update/history_judgement.h"
#include "update/install_history.h"
#include "update/module_history.h"
#include "update/update_dispatch.h"
#include "update/update_plan.h"
#include "wizard/main_dialog.h"
#include "wizard/text_codec.h"

namespace {

constexpr const char* kLowerCaption = "Please press the 'Next' button.";
constexpr const char* kUpperCaption = "The Assistant has collected the following informations:";

// A text from outside (the signature's trusted comment, a key's file name) on one line: its
// tabs as blanks, other control characters as '?'.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\t')
            c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}

}  // namespace

ZVDM_FwUpdDlgSummary::UpdatePlan ZVDM_FwUpdDlgSummary::PlanUpdates(const FirmwareUpdateData& data,
                                                                   const ReaderInfo& info,
                                                                   const std::array<std::string, 6>& labels) {
    return ::PlanUpdates(data, info, labels);
}

ZVDM_FwUpdDlgSummary::ZVDM_FwUpdDlgSummary(ZVDM_FwUpdMainDialog* frame, QWidget* parent)
    : ZVDM_FwUpdBaseDialog(PAGE_SUMMARY, frame, parent),
      lowerCaption(kLowerCaption),
      upperCaption(kUpperCaption) {
    setObjectName("summaryPage");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(MakePagePicture(this));
    auto* content = new QVBoxLayout;
    layout->addLayout(content, 1);
    upperCaptionLabel = new QLabel(this);
    upperCaptionLabel->setObjectName("upperCaption");
    lowerCaptionLabel = new QLabel(this);
    lowerCaptionLabel->setObjectName("lowerCaption");
    content->addWidget(upperCaptionLabel);
    content->addWidget(lowerCaptionLabel);
    textView = new QPlainTextEdit(this);
    textView->setObjectName("summaryText");
    textView->setReadOnly(true);
    textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A Tab stop of its own, read with the arrow keys; Tab goes on to the frame's buttons.
    textView->setTabChangesFocus(true);
    // The head's labels end in one or two tabs ("Reader:\t\t", "Device-ID:\t"); a tab stop
    // just under the width of "Device-ID:" lines all their values up on the second stop.
    const QFontMetrics metrics(textView->font());
    int tab = 0;
    for (const char* label :
         {"detected at Port:", "selected Path:", "selected File:", "signed by:", "trusted comment:"})
        tab = std::max(tab, metrics.horizontalAdvance(label) / 2 + 8);
    tab = std::max(tab, metrics.horizontalAdvance("Reader:") + 8);
    tab = std::min(tab, metrics.horizontalAdvance("Device-ID:") - 1);
    textView->setTabStopDistance(tab);
    content->addWidget(textView, 1);
    UpdateData();
}

void ZVDM_FwUpdDlgSummary::UpdateData() {
    upperCaptionLabel->setText(QString::fromLatin1(upperCaption.c_str()));
    lowerCaptionLabel->setText(QString::fromLatin1(lowerCaption.c_str()));
    textView->setPlainText(DisplayText(summaryText));
}

void ZVDM_FwUpdDlgSummary::OnPageActivated() {
    owner->EnableNext(true);
    // The page's work is reading the summary; Enter goes on with Next.
    textView->setFocus();
    ZVDM_FwUpdModule* module = owner->Module();
    ZVDM_RLXReaderModule* reader = owner->Reader();
    if (module == nullptr) return;
    const ReaderInfo& info = module->ReaderInformation();
    const FwUpdSettings& settings = owner->Settings();

    std::string text = "\nReader:\t\t" + owner->readerName;
    AppendSummaryText(text, "\nDevice-ID:\t%u", info.GetDeviceId());
    text += "\ndetected at Port:\t";
    switch (settings.Port()) {
        case PortKind::Serial:
            // The port as the Detect page names it, whole (a device's name may be long).
            text += owner->portName;
            AppendSummaryText(text, " with busaddress %d",
                              reader != nullptr ? static_cast<int>(reader->GetBusAddress()) : 0);
            break;
        case PortKind::Usb:
            text += "USB";
            break;
        case PortKind::Tcp:
            AppendSummaryText(text, "TCP/IP with host address %s and host port %u",
                              settings.ipAddressText.c_str(), static_cast<unsigned>(settings.ipPort));
            break;
        default:
            break;
    }
    text += "\nselected Path:\t" + owner->fileDirectory;
    text += "\nselected File:\t" + owner->fileName;

    // Process Update reads the file from here.
    module->SetFirmwareFilePath(owner->fileDirectory + "/" + owner->fileName);
    module->SetUpdateCounter(0);
    alreadyThere.clear();
    owner->plannedUpdates = 0;
    // The file's keyed checksum is tested here too, also when the list showed every file: the
    // user reads the summary of an undamaged file, or an error. Its signature (where the site
    // trusts a key) is judged first, over the file's bytes, and the parser chosen and the file
    // read from the bytes judged.
    const std::string& path = module->FirmwareFilePath();
    FirmwareFileKey key{};
    const int read = module->ReadJudged(path.c_str(), [&] {
        ZVDM_XmlParser_Base* parser = owner->GetFileParser(path.c_str());
        if (parser == nullptr) return UPD_ERR_CRITERIA;
        if (const int r = GetFirmwareFileKey(key); r != 0) return r;
        parser->SetVerifyChecksum(true);
        return parser->ReadFileInfo(path.c_str(), owner->expectedVendor.c_str(),
                                    owner->expectedRootName.c_str(), key.data(), static_cast<int>(key.size()),
                                    false);
    });
    key.fill(0);
    const FileSignatureVerdict& signature = module->SignatureVerdict();
    if (read == 0 && signature.judged && signature.code == 0) {
        text += "\nsigned by:\tkey " + signature.keyId + " (" + OneLine(signature.keyFile) + ")";
        text += "\ntrusted comment:\t" + OneLine(signature.trustedComment);
        // Signed under no name: the user reads it before the update starts.
        if (!signature.warning.empty()) text += "\n\nWarning: " + signature.warning;
    }
    if (read == FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY && signature.code != 0) {
        // The same text as the Select File page's for a file the site does not trust.
        text += "\n\n" + signature.text;
        owner->EnableNext(false);
    } else if (read != 0) {
        text += "\n\nError in loading the selected File!";
        owner->EnableNext(false);
    } else {
        text += "\n\nThe following Updates will be performed:\n";
        UpdatePlan plan = PlanUpdates(module->FirmwareData(), info, owner->controllerLabels);
        text += plan.text;
        owner->controllerLabels = plan.labels;
        owner->plannedUpdates = plan.plannedUpdates;
        if (plan.plannedUpdates > 0) module->SetUpdateCounter(1);
        if (!plan.possible) owner->EnableNext(false);
        // What the reader holds already: the version it runs, or for a controller whose version
        // it does not tell, this host's history (the one zv-update judges by).
        if (plan.possible) {
            UpdatePlan judged = plan;
            JudgeByHistory(judged, module->FirmwareData(), info, DefaultHistoryPlace(),
                           ModuleHistoryAddress(*module));
            std::string lines;
            for (const PlannedUpdate& u : judged.updates) {
                if (RunsVersion(u)) {
                    lines +=
                        "\n" + u.kind + ":\t\tthe Reader runs version " + PlainVersion(u.to) + " already";
                } else if (u.byHistory) {
                    lines += "\n" + u.kind +
                             ":\t\tthis host's history holds the file's image as the last one installed";
                } else {
                    continue;
                }
                alreadyThere.push_back(u.kind);
            }
            if (!lines.empty())
                text += "\nAlready on the Reader (Next asks whether to write them again):" + lines + "\n";
        }
    }
    summaryText = text;
    lowerCaption = kLowerCaption;
    upperCaption = kUpperCaption;
    UpdateData();
}

bool ZVDM_FwUpdDlgSummary::ConfirmNext() {
    if (alreadyThere.empty()) return true;
    std::string which;
    for (size_t i = 0; i < alreadyThere.size(); ++i)
        which += (i == 0 ? "" : i + 1 == alreadyThere.size() ? " and " : ", ") + alreadyThere[i];
    const std::string text = "The Reader already holds what the file carries for " + which +
                             " (see the summary).\n\nThe update writes every controller of the file. Write " +
                             (alreadyThere.size() == 1 ? "it" : "them") + " again?";
    // Writing it again is the user's deliberate choice: Enter keeps it as it is.
    return zv::os::MessageBox(text, "Firmware Update",
                              zv::os::kMbYesNo | zv::os::kMbIconQuestion | zv::os::kMbDefButton2) ==
           zv::os::kIdYes;
}

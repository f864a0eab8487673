// The progress channel: reports by run mode, the last error text, the end of a worker run,
// and the hand-over to the wizard page.
#include <algorithm>
#include <mutex>
#include <thread>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "update/fwupd_module.h"
#include "update/update_error_text.h"

// ---- the wizard frame's side --------------------------------------------------------------

ZVDM_FwUpdMainDialogBase::ZVDM_FwUpdMainDialogBase(ZVDM_FwUpdModule* owner, bool extendedWizard)
    : module(owner), extended(extendedWizard) {}

ZVDM_FwUpdMainDialogBase::~ZVDM_FwUpdMainDialogBase() = default;

int ZVDM_FwUpdMainDialogBase::ShowProgress(const char* text, int kind) {
    if (kind == PROGRESS_DONE || kind == PROGRESS_ERROR) return 0;
    if (module == nullptr) return 0;
    // A late acknowledgement of an earlier datum must not let this one pass unseen.
    module->ExpectAcknowledgement();
    if (!SendThreadReport(text, kind)) return 0;
    std::this_thread::yield();
    // The page has to answer here: the bound keeps a second of real time whatever the scale.
    const int64_t bound = std::max<int64_t>(kProgressAcknowledgeTimeoutMs, zv::os::ToProgramMs(1000));
    module->WaitForAcknowledgement(static_cast<uint32_t>(std::min<int64_t>(bound, zv::os::kInfinite - 1)));
    return 1;
}

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

WizardFrameFactory& Factory() {
    static WizardFrameFactory factory;
    return factory;
}

}  // namespace

WizardFrameFactory SetWizardFrameFactory(WizardFrameFactory factory) {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    WizardFrameFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

WizardFrameFactory GetWizardFrameFactory() {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    return Factory();
}

// ---- the module's side ----------------------------------------------------------------------

void ZVDM_FwUpdModule::ReportProgress(std::string* text, bool lineEnd, int kind) {
    const int mode = runMode;
    if (mode == RUN_FILE_CALLBACK) {
        if (progressCallback == nullptr) return;
        if (text == nullptr) {
            switch (kind) {
                case PROGRESS_TEXT:
                    progressCallback(userData, 0, CALLBACK_PACKET, currentPacket, totalPackets, nullptr);
                    break;
                case PROGRESS_TOTAL:
                    progressCallback(userData, 0, CALLBACK_TOTAL, 0, totalPackets, nullptr);
                    break;
                case PROGRESS_DONE:
                    progressCallback(userData, 0, CALLBACK_DONE, 0, 0, nullptr);
                    break;
                case PROGRESS_ERROR: {
                    const int code = GetLastError();
                    const std::string message = GetErrorText(code);
                    progressCallback(userData, code, CALLBACK_ERROR, 0, 0, message.c_str());
                    break;
                }
                default:  // counter resets and busy marks mean nothing to the caller
                    break;
            }
            return;
        }
        if (lineEnd) *text += "\n";
        progressCallback(userData, 0, CALLBACK_TEXT, 0, 0, text->c_str());
        return;
    }
    // What a cancel waits for (a bootloader written to its end, the way back) goes on, and
    // the page shows it while the window waits; once the cancel takes effect it hears nothing.
    if (mode == RUN_WIZARD && !CancelTakesEffect() && WizardFrame() != nullptr) {
        if (text != nullptr && lineEnd) *text += "\n";
        WizardFrame()->ShowProgress(text != nullptr ? text->c_str() : nullptr, kind);
    }
}

void ZVDM_FwUpdModule::SetLastErrorText(std::string& text, int code) {
    lastErrorText = text;
    errorTextSet_ = true;
    if (runMode == RUN_FILE_CALLBACK && progressCallback != nullptr) {
        text += "\n";
        progressCallback(userData, code, CALLBACK_TEXT, 0, 0, text.c_str());
    }
}

void ZVDM_FwUpdModule::EnsureErrorText(int code) {
    if (errorTextSet_ || code >= 0) return;
    lastErrorText = GetErrorText(code);
    errorTextSet_ = true;
}

void ZVDM_FwUpdModule::ReportResult(int result) {
    const int mode = runMode;
    if (result < 0) {
        // Also after a cancel: the log that is kept must say how the run ended, or it reads
        // like one that broke off. The caller hears nothing more after a cancel.
        std::string text = GetErrorText(result);
        std::string pageText = text;
        WriteLogLine(text, true);
        if (!CancelInEffect() && mode == RUN_FILE_CALLBACK && progressCallback != nullptr) {
            text += "\n";
            progressCallback(userData, 0, CALLBACK_TEXT, 0, 0, text.c_str());
        }
        // The page shows texts only; the result itself never reaches it as text otherwise.
        if (mode == RUN_WIZARD) ReportProgress(&pageText, true, PROGRESS_TEXT);
    }
    // The log's last lines: how the run ended, from its record, as the wizard tells it too.
    // Only a run whose driver recorded its end has outcomes of its own to sum up.
    const RunEnd end = RunEndOf(runEnd, result);
    std::string blank;
    WriteLogLine(blank, true);
    for (std::string line :
         RunEndLines(end, GetErrorText(result),
                     runEnd.kind != RunEndKind::None ? Outcomes() : std::vector<ControllerOutcome>{}))
        WriteLogLine(line, true);
    if (mode == RUN_FILE_CALLBACK) {
        // The background file run ends here: its logs and everything that belonged to it.
        FinishFileRunLogs(result);
        progressCallback = nullptr;
        userData = nullptr;
        runMode = 0;
        FinishRun();
    }
    // The flags go before the end is posted: a repetition started from the post must find
    // them free and must not see them cleared behind its back.
    runActive = 0;
    threadActive = 0;
    if (mode == RUN_WIZARD && !CancelInEffect() && WizardFrame() != nullptr)
        WizardFrame()->PostUpdateDone(result);
}

int ZVDM_FwUpdModule::GetErrorText(char* buffer, size_t size, int code) {
    if (buffer == nullptr || size == 0) return ZVDM_ERR_NULL_POINTER;
    buffer[0] = '\0';
    if (code == 0 || (code >= UPD_ERR_FIRST && code <= UPD_ERR_LAST)) {
        return GetUpdateServiceErrorText(buffer, size, code);
    }
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    return ReaderObject()->GetErrorText(buffer, size, code);
}

std::string ZVDM_FwUpdModule::GetErrorText(int code) {
    char buffer[ZVDM_ERROR_TEXT_SIZE * 2] = {};
    GetErrorText(buffer, sizeof buffer, code);
    return buffer;
}

// Construction, the entry Run with its run modes, the file run and the worker thread.
#include "update/fwupd_module.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/paths.h"
#include "platform/zvrlx.h"
#include "update/file_check.h"
#include "update/install_history.h"
#include "update/module_history.h"
#include "update/procedures/session/session_parts.h"
#include "update/procedures/transfer_session.h"
#include "update/shared_firmware_file.h"
#include "update/update_dispatch.h"
#include "update/update_plan.h"

namespace {

// The reader a check before the run asked answers as it did then: its type and the information
// the file check reads (versions, hardware and ports).
bool SameReaderAnswers(const ReaderInfo& then, const ReaderInfo& now) {
    return then.IsModeValid(0x00) && now.IsModeValid(0x00) && then.GetReaderType() == now.GetReaderType() &&
           then.RfcInfo == now.RfcInfo && then.HardwareInfo == now.HardwareInfo;
}

}  // namespace

ZVDM_FwUpdModule::ZVDM_FwUpdModule(ZVDM_RLXReaderModule* reader) : ZVDM_FwUpdBase(reader) {
    settings.SetDefaults();
    readerInfo.Clear();
}

ZVDM_FwUpdModule::~ZVDM_FwUpdModule() {
    if (threadHandle.joinable()) {
        RequestCancel();
        if (threadHandle.get_id() == std::this_thread::get_id()) {
            threadHandle.detach();
        } else {
            threadHandle.join();
        }
    }
    mainDialog.reset();
    CloseUpdateLog();
}

int ZVDM_FwUpdModule::Run(void* data, const char* filePath, const char* logFileName,
                          const char* logDirectoryArg, int mode, ProgressCallback callback) {
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    // One run at a time: a second one would pull the flags and the logs from under the first.
    if (runActive || threadActive) return SetLastError(ZVDM_ERR_TASK_RUNNING);
    // A verdict given for a run is this run's, or no run's.
    runPreflight_ = std::exchange(givenPreflight_, std::nullopt);
    recordSetJudgedForRun_ = false;

    CloseUpdateLog();
    updateLogPath.clear();
    keptUpdateLogPath.clear();
    updateLogProblem.clear();
    traceLogProblem.clear();
    portLogPath.clear();
    logNameSuffix.clear();
    logFileName_.clear();
    // A folder or name that does not fit is refused rather than silently replaced.
    if (logDirectoryArg != nullptr && std::strlen(logDirectoryArg) >= kLogDirectorySize) {
        return SetLastError(ZVDM_ERR_STRING_TOO_LONG);
    }
    if (logFileName != nullptr && std::strlen(logFileName) >= kPathSize)
        return SetLastError(ZVDM_ERR_STRING_TOO_LONG);
    logDirectory = logDirectoryArg != nullptr ? logDirectoryArg : "";

    if ((mode & RUN_FLAG_NO_LOG) != 0) noLogging = 1;  // for the rest of the module's life
    if (!noLogging) {
        if (logFileName != nullptr) logFileName_ = logFileName;
        // The wizard's trace begins with its first exchange, which its Detect page switches the
        // trace on for: before that there is nothing to trace, and no file is made for it.
        if (settings.protocolLogWanted && (mode & 0xFF) != RUN_WIZARD) {
            EnableProtocolLog();
        } else {
            SwitchProtocolLogOff();
        }
        if (settings.portLogWanted) {
            EnablePortLog();
        } else {
            SwitchPortLogOff();
        }
    }

    ClearCancel();
    failed = 0;
    runEnd = {};
    // The baud search and the first requests of a file run come before the driver's own reset.
    BeginRequests();
    reconnectAfterReset = 0;
    severalItems = 0;
    imagesPrepared = 0;
    ClearLastErrorText();

    switch (mode & 0xFF) {
        case RUN_FILE:
        case RUN_FILE_CALLBACK:
            return RunFileMode(mode, filePath, callback, data);
        case RUN_RESERVED:
            return SetLastError(ZVDM_ERR_UNSUPPORTED);
        case RUN_WIZARD:
            return RunWizard(data, logDirectoryArg, mode);
        default:
            return SetLastError(ZVDM_ERR_PARAMETER);
    }
}

int ZVDM_FwUpdModule::RunFileMode(int mode, const char* filePath, ProgressCallback callback, void* data) {
    const int low = mode & 0xFF;
    if (filePath == nullptr) return ZVDM_ERR_NULL_POINTER;
    const size_t length = std::strlen(filePath);
    if (length == 0 || length > kMaxFirmwarePathLength) {
        if (low == RUN_FILE_CALLBACK) {
            std::string text = GetErrorText(ZVDM_ERR_STRING_TOO_LONG);
            SetLastErrorText(text, ZVDM_ERR_STRING_TOO_LONG);
        }
        return SetLastError(ZVDM_ERR_STRING_TOO_LONG);
    }
    if (low == RUN_FILE_CALLBACK && callback == nullptr) return ZVDM_ERR_NULL_POINTER;

    int flags = mode & 0xFF00;
    // Without a callback nobody would learn how a background run ended.
    if (low == RUN_FILE) flags &= ~RUN_FLAG_THREAD;
    const bool background = (flags & RUN_FLAG_THREAD) != 0;
    if (low == RUN_FILE_CALLBACK) {
        progressCallback = callback;
        userData = data;
    }
    firmwareFilePath = filePath;
    runFlags = flags;
    runMode = low;
    if (!background) runActive = 1;

    const int result = UpdateFromFile(filePath);
    // A started worker owns the rest of the run from here on.
    if (background && result == 0) return 0;

    if (result < 0) {
        NoteFailed();
        EnsureErrorText(result);
    }
    FinishFileRunLogs(result);
    runActive = 0;
    runMode = 0;
    progressCallback = nullptr;
    userData = nullptr;
    FinishRun();
    return SetLastError(result);
}

int ZVDM_FwUpdModule::RunWizard(void* data, const char* logDirectoryArg, int mode) {
    const WizardFrameFactory factory = GetWizardFrameFactory();
    if (!factory) {
        std::string text = "The wizard is not available in this program.";
        SetLastErrorText(text, ZVDM_ERR_UNSUPPORTED);
        return SetLastError(ZVDM_ERR_UNSUPPORTED);
    }
    const std::string baseDirectory =
        logDirectoryArg != nullptr && logDirectoryArg[0] != '\0' ? logDirectoryArg : zv::os::CurrentDir();
    if (baseDirectory.size() >= kRunDirectorySize) return SetLastError(ZVDM_ERR_STRING_TOO_LONG);

    userData = data;
    runActive = 1;
    runMode = RUN_WIZARD;
    runFlags = mode & 0xFF00;
    const bool extended = (mode & 0xFFFFFF) > 0xFFFF;
    mainDialog = factory(*this, *ReaderObject(), extended);
    if (mainDialog) {
        mainDialog->SetRunDirectory(baseDirectory);
        mainDialog->SetSettingsFilePath(zv::os::JoinPath(baseDirectory, kSettingsFileName));
        mainDialog->RunModal();
        // A worker the wizard left behind must be gone before its frame is.
        if (threadHandle.joinable()) {
            RequestCancel();
            threadHandle.join();
        }
        mainDialog.reset();
    }
    userData = nullptr;
    runMode = 0;
    runActive = 0;
    FinishRun();
    return SetLastError(0);
}

int ZVDM_FwUpdModule::UpdateFromFile(const char* filePath) {
    readerInfo.Clear();
    if (ReaderObject() == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);

    const int handle = ReaderObject()->GetPortHandle();
    if (handle < 1) {
        const int code = handle < 0 ? handle : ZVDM_ERR_NOT_CONNECTED;
        std::string text = GetErrorText(code);
        SetLastErrorText(text, code);
        return SetLastError(ZVDM_ERR_NOT_CONNECTED);
    }
    if (IsSerialPortHandle(handle) && (runFlags & RUN_FLAG_NO_BAUD_SEARCH) == 0) {
        // Cancelling stops the search as well.
        SessionParts s(*this);
        if (s.road.SearchBaudRate() != 0) {
            std::string text = GetErrorText(ZVDM_ERR_NOT_CONNECTED);
            SetLastErrorText(text, ZVDM_ERR_NOT_CONNECTED);
            return SetLastError(ZVDM_ERR_NOT_CONNECTED);
        }
    }
    RecordConnectionSettings();

    // From the first request on, a cancel ends the run's waits for the reader's answers.
    const RunWaitCheck waits(*this);
    if (const int r = SettleConnection(true); r < 0) {
        std::string text = GetErrorText(r);
        SetLastErrorText(text, r);
        return SetLastError(r);
    }
    // The first request of the run goes the road of every request; a cancel may cut its wait.
    TransferSession first(*this);
    const ReaderInfo* info = first.ReadReaderInfo(ZVDM_FRAME_STANDARD, false);
    if (info == nullptr) {
        int code = ReaderObject()->GetLastError();
        // No record without an error (the reader wants authentication first) is still no
        // record: never a success.
        if (code >= 0) code = UPD_ERR_READER_INFO_MISSING;
        // A cancel that cut the wait for the answer ends the run as a cancel does.
        if (CancelInEffect()) code = UPD_ERR_CANCELED;
        std::string text = GetErrorText(code);
        SetLastErrorText(text, code);
        return SetLastError(code);
    }
    readerInfo = *info;

    if (!noLogging) {
        if (const int r = WriteUpdateLogHeader(); r < 0) {
            std::string text = GetErrorText(r) + "\n" + updateLogProblem;
            SetLastErrorText(text, r);
            return SetLastError(r);
        }
    }
    if (!readerInfo.IsModeValid(0x00)) {
        std::string text = GetErrorText(UPD_ERR_READER_INFO_MISSING);
        SetLastErrorText(text, UPD_ERR_READER_INFO_MISSING);
        WriteLogLine(text, true);
        return SetLastError(UPD_ERR_READER_INFO_MISSING);
    }
    if (const int r = ReadFirmwareFile(filePath); r != 0) {
        // A file the site does not trust was refused with the signature's own text and line.
        if (r == UPD_ERR_NOT_SIGNED) return SetLastError(r);
        std::string text = GetErrorText(r);
        // The code stays that of a file that could not be opened; the text says why.
        if (r == UPD_ERR_FILE_NOT_FOUND) text = FirmwareFileNotReadText(filePath, text);
        SetLastErrorText(text, r);
        WriteLogLine(text, true);
        return SetLastError(r);
    }
    // The verdict the caller asked before the run, where it judged this reader and the file
    // this run loaded: it is taken, and nothing of it is asked again. Else the run asks for its
    // own (a caller that asked none, modes 1 and 2 called directly), and judges its records at
    // its start (ExecuteUpdates), where a refusal is told with a line per controller.
    const std::optional<GivenPreflight> given = std::exchange(runPreflight_, std::nullopt);
    const bool taken = given && given->verdict.kind == PreflightKind::Ready &&
                       given->verdict.withoutWrites == (checkWithoutWrites != 0) && sharedFile &&
                       given->file == sharedFile.get() && sharedFile->Path() == filePath &&
                       SameReaderAnswers(given->verdict.asked, readerInfo);
    if (taken) {
        // What the check corrected of the reader's port kinds holds for the run, as after its own.
        readerInfo.HardwareInfo = given->judged.HardwareInfo;
        recordSetJudgedForRun_ = given->verdict.recordSetJudged;
    } else if (const PreflightVerdict verdict =
                   Preflight({.withoutWrites = checkWithoutWrites, .wholeFile = false, .judgePlan = nullptr});
               verdict.kind == PreflightKind::Refused) {
        return SetLastError(verdict.code);
    }

    if ((runFlags & RUN_FLAG_THREAD) != 0) {
        if (LaunchWorker() != 0) {
            std::string text = GetErrorText(UPD_ERR_THREAD_START);
            SetLastErrorText(text, UPD_ERR_THREAD_START);
            return SetLastError(UPD_ERR_THREAD_START);
        }
        return 0;
    }

    const int result = ExecuteUpdates();
    if (result < 0) {
        // The driver may leave its last error behind its result: the result is what counts.
        SetLastError(result);
        NoteFailed();
        EnsureErrorText(result);
        std::string text = GetErrorText(result);
        std::string logText = text;
        WriteLogLine(logText, true);  // after a cancel too: the kept log says how the run ended
        if (runMode == RUN_FILE_CALLBACK && progressCallback != nullptr) {
            progressCallback(userData, result, CALLBACK_ERROR, 0, 0, text.c_str());
        }
        return result;
    }
    if (runMode == RUN_FILE_CALLBACK && progressCallback != nullptr) {
        progressCallback(userData, 0, CALLBACK_DONE, 0, 0, nullptr);
    }
    return SetLastError(0);
}

int ZVDM_FwUpdModule::UpdateThreadProc(ZVDM_FwUpdModule* module) {
    if (module == nullptr) return 0;
    ZVDM_FwUpdModule& m = *module;
    // cancelRequested stays as it is: a cancel given after the start was asked for counts.
    m.failed = 0;
    m.runActive = 1;
    m.threadActive = 1;
    m.severalItems = 0;
    m.runEnd = {};

    // The wizard's runs record in the host's history as zv-update's do: each controller's row
    // begun before anything goes to it.
    if (m.runMode == RUN_WIZARD) BeginModuleJournal(m);
    const int result = m.ExecuteUpdates();
    const int mode = m.runMode;
    if (result < 0) {
        m.NoteFailed();
        m.SetLastError(result);
        m.EnsureErrorText(result);
        if (mode == RUN_FILE_CALLBACK && m.progressCallback != nullptr) {
            const std::string text = m.GetErrorText(result);
            m.progressCallback(m.userData, result, CALLBACK_ERROR, 0, 0, text.c_str());
        } else if (mode == RUN_WIZARD && !m.CancelInEffect() && m.WizardFrame() != nullptr) {
            m.WizardFrame()->ShowProgress(nullptr, PROGRESS_ERROR);
        }
    } else {
        if (mode == RUN_FILE_CALLBACK && m.progressCallback != nullptr) {
            m.progressCallback(m.userData, 0, CALLBACK_DONE, 0, 0, nullptr);
        } else if (mode == RUN_WIZARD && !m.CancelInEffect() && m.WizardFrame() != nullptr) {
            m.WizardFrame()->ShowProgress(nullptr, PROGRESS_DONE);
        }
    }
    // Each run of the wizard goes into the history of installs, however it ended (a close or
    // Cancel included); a history that cannot be written is the user's warning, never the
    // run's failure.
    if (mode == RUN_WIZARD) {
        if (std::string warning; RecordModuleRun(m, &warning) != 0) {
            std::string line = "Warning: " + warning;
            std::string shown = line;
            m.ReportProgress(shown, true, PROGRESS_TEXT);
            m.WriteLogLine(line, true);
        }
    }
    m.ReportResult(result);
    return 0;
}

int ZVDM_FwUpdModule::StartUpdateThread() {
    if (threadActive) return ZVDM_ERR_TASK_RUNNING;
    ClearCancel();
    failed = 0;
    // The procedures reconnect to the port in use after a reboot.
    RecordConnectionSettings();
    return LaunchWorker();
}

int ZVDM_FwUpdModule::LaunchWorker() {
    if (threadActive) return ZVDM_ERR_TASK_RUNNING;
    // The previous worker has posted its end already; it only has to return.
    if (threadHandle.joinable()) {
        if (threadHandle.get_id() == std::this_thread::get_id()) {
            threadHandle.detach();
        } else {
            threadHandle.join();
        }
    }
    runActive = 1;
    threadActive = 1;
    auto done = std::make_shared<zv::os::ManualResetEvent>(false);
    threadDone_ = done;
    try {
        threadHandle = std::thread([this, done] {
            UpdateThreadProc(this);
            done->Set();
        });
    } catch (const std::system_error&) {
        runActive = 0;
        threadActive = 0;
        done->Set();
        return UPD_ERR_THREAD_START;
    }
    return 0;
}

bool ZVDM_FwUpdModule::WaitForUpdateThread(uint32_t timeoutMs) {
    if (!threadHandle.joinable()) return true;
    if (threadHandle.get_id() == std::this_thread::get_id()) return false;
    if (threadDone_ && !threadDone_->Wait(timeoutMs)) return false;
    threadHandle.join();
    return true;
}

void ZVDM_FwUpdModule::RequestCancel() {
    // Counted before the flag is set: a worker that sees the flag sees the new count with it.
    cancelRequests_.fetch_add(1);
    cancelRequested = 1;
}

bool ZVDM_FwUpdModule::CancelInEffect() const {
    return cancelRequested.load() != 0 && declinedRequest_.load() != cancelRequests_.load() + 1;
}

void ZVDM_FwUpdModule::DeclineCancel(uint32_t mark) {
    declinedRequest_ = mark + 1;
}

ZVDM_FwUpdModule::RunProgress ZVDM_FwUpdModule::Progress() const {
    RunProgress now;
    now.packetLength = packetLength.load();
    now.currentPacket = currentPacket.load();
    now.totalPackets = totalPackets.load();
    now.updateCounter = updateCounter.load();
    now.repeatCounter = repeatCounter.load();
    now.currentBank = currentBank.load();
    return now;
}

int ZVDM_FwUpdModule::SetLogDirectory(const std::string& folder) {
    if (folder.size() >= kLogDirectorySize) return ZVDM_ERR_STRING_TOO_LONG;
    logDirectory = folder;
    return 0;
}

ZVDM_FwUpdModule::RunLogs ZVDM_FwUpdModule::Logs() const {
    RunLogs logs;
    logs.updateLog = updateLogPath;
    logs.keptUpdateLog = keptUpdateLogPath;
    logs.updateLogProblem = updateLogProblem;
    logs.traceLogProblem = traceLogProblem;
    logs.protocolLog = protocolLogPath;
    logs.portLog = portLogPath;
    logs.nameSuffix = logNameSuffix;
    logs.directory = logDirectory;
    return logs;
}

void ZVDM_FwUpdModule::ResetRunState() {
    runStartedAt = std::chrono::system_clock::now();
    runEnd = {};
    failed = 0;
    factoryDefaultsNote = 0;
    stopRule.BeginRun();
    BeginRequests();
    reconnectAfterReset = 0;
    severalItems = 0;
    bankDefined = 0;
    currentBank = 0;
    bankCode = 0;
    packetLength = 0;
    currentPacket = 0;
    totalPackets = 0;
    updateCounter = 0;
}

std::vector<ControllerOutcome> ZVDM_FwUpdModule::Outcomes() const {
    return flashRecord.Outcomes();
}

void ZVDM_FwUpdModule::BeginOutcomes() {
    const UpdatePlan plan = PlanUpdates(firmwareUpdateData, readerInfo);
    std::vector<ControllerOutcome> entries = OutcomesOfPlan(plan);
    std::vector<std::string> to;
    to.reserve(plan.updates.size());
    for (const PlannedUpdate& update : plan.updates) to.push_back(update.to);
    flashRecord.Begin(std::move(entries), std::move(to));
}

int ZVDM_FwUpdModule::JournalWriteBegins(size_t index) {
    if (!journal) return 0;
    std::string why;
    const int rc = journal->WriteBegins(index, flashRecord.Outcomes(), why);
    if (rc == 0) return 0;
    if (rc > 0) {
        if (!why.empty()) {
            std::string line = "Warning: " + why;
            std::string shown = line;
            ReportProgress(shown, true, PROGRESS_TEXT);
            WriteLogLine(line, true);
        }
        return 0;
    }
    std::string logged = why;
    WriteLogLine(logged, true);
    // The callback hears it with the error; the wizard's page shows it as a line of the run.
    if (runMode != RUN_FILE_CALLBACK) {
        std::string shown = why;
        ReportProgress(shown, true, PROGRESS_TEXT);
    }
    SetLastErrorText(why, rc);
    NoteFailed();
    return SetLastError(rc);
}

void ZVDM_FwUpdModule::EnterOutcome(size_t index, const FirmwareControllerRecord& record,
                                    const DispatchRow* row) {
    const FlashRules* rules = row != nullptr ? FlashRulesOf(*row) : nullptr;
    const int parts = rules != nullptr ? ConfirmationsNeeded(record, *rules, readerInfo) : 1;
    flashRecord.Enter(index, rules, parts);
    stopRule.BeginRecord();
}

bool ZVDM_FwUpdModule::CancelTakesEffect() const {
    return CancelInEffect() && !stopRule.Holds(flashRecord, SendingStopped());
}

std::optional<HeldStop> ZVDM_FwUpdModule::HeldStopNow() const {
    return stopRule.Held(flashRecord, SendingStopped(), currentPacket.load(), totalPackets.load());
}

int ZVDM_FwUpdModule::CheckFileAgainstReader() {
    return CheckFileAgainstReaderAs(checkWithoutWrites, false, nullptr);
}

int ZVDM_FwUpdModule::CheckFileAgainstReaderAs(bool withoutWrites, bool portWaived, FileMisfit* misfit) {
    if (misfit != nullptr) *misfit = FileMisfit::None;
    if (ReaderObject() == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    FileCheckInput input{.criteria = criteria(),
                         .documentVersion = fileParser ? fileParser->fileHeader.documentVersion : 0,
                         .withoutWrites = withoutWrites,
                         .askNothing = false,
                         .inARun = threadActive || runMode == RUN_FILE || runMode == RUN_FILE_CALLBACK,
                         .portWaived = portWaived,
                         .type60Serial = std::nullopt,
                         .type60Told = nullptr};
    // A run's check takes what the check before it learnt of the same reader; a check outside a
    // run keeps what it learns for the run that follows.
    if (input.inARun && keptPortProbe_ && SameReaderAnswers(keptPortProbe_->reader, readerInfo))
        input.type60Serial = keptPortProbe_->serial;
    std::optional<bool> type60Serial;
    if (!input.inARun) {
        keptPortProbe_.reset();
        input.type60Told = &type60Serial;
    }
    const ReaderInfo asked = readerInfo;
    // Outside a run (the wizard's file list and its Start) the check's requests begin a line of
    // their own: what an earlier run or check met does not refuse them before they are asked.
    if (!input.inARun) BeginRequests();
    // The check reaches the reader through a session, as the procedures do.
    TransferSession s(*this);
    const FileVerdict verdict = JudgeFileAgainstReader(s, input);
    if (type60Serial) keptPortProbe_ = KeptPortProbe{asked, *type60Serial};
    if (verdict.code == 0) return SetLastError(0);
    if (misfit != nullptr) *misfit = verdict.misfit;
    std::string text = verdict.text;
    SetLastErrorText(text, verdict.code);
    WriteLogLine(text, true);
    return SetLastError(verdict.code);
}

FileVerdict ZVDM_FwUpdModule::FitWithoutAsking() {
    if (ReaderObject() == nullptr) return {ZVDM_ERR_NULL_POINTER, GetErrorText(ZVDM_ERR_NULL_POINTER)};
    FileCheckInput input{.criteria = criteria(),
                         .documentVersion = fileParser ? fileParser->fileHeader.documentVersion : 0,
                         .withoutWrites = true,
                         .askNothing = true,
                         .inARun = false,
                         .portWaived = false,
                         .type60Serial = std::nullopt,
                         .type60Told = nullptr};
    // What a check before told of the same reader's kind holds here too; nothing is kept.
    if (keptPortProbe_ && SameReaderAnswers(keptPortProbe_->reader, readerInfo))
        input.type60Serial = keptPortProbe_->serial;
    TransferSession s(*this);
    return JudgeFileAgainstReader(s, input);
}

UntrustedFileHead ZVDM_FwUpdModule::ReadUntrustedHead(const std::function<int()>& readHead, bool judgeFit) {
    UntrustedFileHead head;
    head.read = readHead();
    head.readerType = criteria().readerType;
    if (head.read == 0 && judgeFit) head.fit = FitWithoutAsking();
    // Nothing of a file that was not judged stands for a file later on.
    ClearControllerMap();
    criteria().Clear();
    if (fileParser) fileParser->ClearFileHeader();
    return head;
}

bool ZVDM_FwUpdModule::CheckVersionStep(const FirmwareControllerRecord& accRecord, const ReaderInfo& info) {
    return AccVersionStepAllowed(accRecord, info);
}

void ZVDM_FwUpdModule::BeginRequests() {
    sendingStopped_ = 0;
    maxTimeout = kDefaultMaxTimeoutMs;
}

void ZVDM_FwUpdModule::FinishRun() {
    CloseUpdateLog();
    // What a check before this run learnt of the reader is this run's: a later one asks again.
    keptPortProbe_.reset();
    // What the run left is still told after it (a deleted log left no path).
    keptUpdateLogPath = updateLogPath;
    updateLogPath.clear();
    logFileName_.clear();
    reconnectAlways = 0;
}

int ZVDM_FwUpdModule::RecordConnectionSettings() {
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    const int handle = ReaderObject()->GetPortHandle();
    if (handle < 1) return ZVDM_ERR_NOT_CONNECTED;
    const PortKind kind = PortKindOf(handle);
    settings.SetPort(kind);
    if (kind == PortKind::Serial) {
        int port = 0;
        if (ReaderObject()->ReadPortSetting("PortNr", port) == 0) settings.comPort = port;
        settings.busAddress = ReaderObject()->GetBusAddress();
    } else if (kind == PortKind::Tcp) {
        const std::string host = ReadPortText("HostAdr");
        if (!host.empty()) {
            settings.ipAddressText = host;
            in_addr address{};
            if (inet_pton(AF_INET, host.c_str(), &address) == 1) {
                std::memcpy(settings.ipAddress.data(), &address.s_addr,
                            4);  // network order: first byte first
            }
        }
        int port = 0;
        if (ReaderObject()->ReadPortSetting("PortNr", port) == 0) settings.ipPort = port;
    }
    return 0;
}

std::string ZVDM_FwUpdModule::ReaderPara(const char* name) {
    if (ReaderObject() == nullptr || ReaderObject()->GetReaderHandle() < 1) return {};
    char text[32] = {};
    if (ZVRLX_GetReaderPara(ReaderObject()->GetReaderHandle(), name, text, sizeof text) != 0) return {};
    return text;
}

int64_t ZVDM_FwUpdModule::AnswerOwedMs() {
    const std::string text = ReaderPara("AnswerOwedMs");
    char* end = nullptr;
    const long long ms = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && ms > 0 ? ms : 0;
}

bool ZVDM_FwUpdModule::LineInStep() {
    return ReaderPara("LineInStep") != "0";
}

int ZVDM_FwUpdModule::SettleConnection(bool tell) {
    if (ReaderObject() == nullptr || ReaderObject()->GetPortHandle() < 1 || LineInStep()) return 0;
    // An earlier run lost an answer on this port (a wait its cancel cut): the rule of every
    // request holds before this run's first one too, on every port. A probe goes out; what the
    // reader still owes comes first, then the probe's answer, and the run begins in step. A
    // reader that still carries the old request out (a flash it writes) answers once it is done,
    // which may take the old request's whole time-out: the progress says so.
    const int64_t owedMs = AnswerOwedMs();
    if (tell && owedMs > 0) {
        std::string text = OwedAnswerText(owedMs + ZVRLX_GetProbeWindowMs());
        ReportProgress(text, true, PROGRESS_TEXT);
    }
    SessionParts s(*this);
    const ReaderRoad::Waiting waiting(s.road, "Waiting for an answer the Reader still owes",
                                      owedMs + ZVRLX_GetProbeWindowMs());
    return s.road.BringLineInStep();
}

void ZVDM_FwUpdModule::GivePreflight(const PreflightVerdict& verdict) {
    givenPreflight_ = GivenPreflight{verdict, readerInfo, sharedFile.get()};
}

std::string ZVDM_FwUpdModule::OwedAnswerText(int64_t owedMs) {
    return "Waiting up to " + std::to_string((owedMs + 999) / 1000) +
           " s for an answer the Reader still owes to an update that was cancelled...";
}

#include "cli/reader_run.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>

#include "library/base/errors.h"
#include "library/reader/reader_info.h"
#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "update/controller_outcome.h"
#include "update/fwupd_module.h"
#include "update/history_judgement.h"
#include "update/install_history.h"
#include "update/procedures/port_kind.h"
#include "update/reader_login.h"
#include "update/update_plan.h"

namespace zv::cli {
namespace {

// The baud-rate search as the wizard makes it: each probe waits this long for an answer (program
// ms), at each of 9 rates and 3 character frames, in both protocol frames (search mode 3).
constexpr int kBaudProbeTimeoutMs = 300;
constexpr int kBaudProbes = 9 * 3 * 2;
// What a probe takes beside its wait, at most: the pause before each request the line is set up
// with (TxDelayTime 12 ms) and the request and a short answer on the line at 4800 baud.
constexpr int kBaudProbeLineMs = 12 + 20;

// The longest the search of a reader that never answers takes, in whole seconds.
int BaudSearchBoundS() {
    return (kBaudProbes * (kBaudProbeTimeoutMs + kBaudProbeLineMs) + 999) / 1000;
}

// The run on this thread, for the message boxes of its update.
thread_local ReaderRun* t_run = nullptr;
thread_local Output* t_output = nullptr;

std::string Lf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Whether the reader gave no answer to the first query of the run: the query of all reader
// information (mode 0xFF) is the last request that went out, and nothing came back to it.
bool FirstQueryUnanswered(ZVDM_RLXReaderModule& reader) {
    // Asked of the protocol library itself: the reader object would keep a text that does not
    // fit as its last error.
    const int handle = reader.GetReaderHandle();
    char sent[128] = {}, received[16] = {};
    if (ZVRLX_GetReaderPara(handle, "SENDSTR", sent, sizeof sent) != 0) return false;
    // An answer, whole or too long for the room here, is an answer.
    if (ZVRLX_GetReaderPara(handle, "RECSTR", received, sizeof received) != 0 || received[0] != '\0')
        return false;
    std::vector<unsigned> bytes;
    for (const char* p = sent; *p != '\0';) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 16);
        if (end == p) break;
        bytes.push_back(static_cast<unsigned>(value));
        p = end;
    }
    // LEN ADR CMD MODE ... or 0x02 LEN LEN ADR CMD MODE ...
    const size_t command = !bytes.empty() && bytes[0] == 0x02 ? 4 : 2;
    return bytes.size() > command + 1 && bytes[command] == 0x66 && bytes[command + 1] == 0xFF;
}

// The running version of each controller the reader tells, as its information record holds it.
ReaderFacts FactsOf(const ReaderInfo& info, const std::string& name) {
    ReaderFacts facts;
    facts.type = info.GetReaderType();
    facts.name = name;
    const std::pair<const char*, ControllerType> kinds[] = {
        {"RFC", CONTROLLER_RFC}, {"ACC", CONTROLLER_ACC}, {"FPGA", CONTROLLER_FPGA},
        {"BL", CONTROLLER_BL},   {"KB", CONTROLLER_KB},   {"WLAN", CONTROLLER_WLAN},
    };
    for (const auto& [kind, type] : kinds) {
        const std::string version = PlainVersion(RunningVersion(info, type));
        if (!version.empty()) facts.versions.emplace_back(kind, version);
    }
    return facts;
}

// The controllers on the reader's peripheral bus: the reader tells no version of theirs.
bool IsAccessory(ControllerType type) {
    return type == CONTROLLER_GPC || type == CONTROLLER_LED || type == CONTROLLER_UPC;
}

// Why the run writes the controller of `update` on a reader found `ready`: the run installs the
// whole file, so a controller that runs the file's version is written again with the others.
std::string WriteReason(const PlannedUpdate& update, bool force) {
    const std::string again = force ? "written again (--force)" : "written again with the rest of the file";
    if (IsAccessory(update.type))
        return "an accessory, whose version the Reader never tells: written on every run (a change each "
               "time)";
    if (update.byHistory) return "this host's history holds the file's image; " + again;
    // A forced run asks nothing of the history: what it holds is not told as though it were known.
    if (update.from.empty() && force)
        return "its version is not told by the Reader; written (--force), whatever this host's history "
               "holds";
    if (update.from.empty())
        return "its version is not told by the Reader, and this host's history does not hold the file's "
               "image";
    if (!RunsVersion(update))
        return "runs " + PlainVersion(update.from) + ", the file carries " + PlainVersion(update.to);
    return "runs the file's version; " + again;
}

}  // namespace

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return {};
    }
}

void RouteMessageBoxesToRuns() {
    zv::os::SetMessageBoxHandler([](const std::string& text, const std::string&, uint32_t flags) {
        if (t_run != nullptr && t_output != nullptr) t_output->Text(t_run->Job(), Lf(text) + "\n");
        return zv::os::DefaultAnswer(flags);
    });
    zv::os::SetInfoWindowHandler([](const std::string& text, bool shown) {
        if (shown && t_run != nullptr && t_output != nullptr) t_output->Text(t_run->Job(), Lf(text) + "\n");
    });
}

ReaderRun::ReaderRun(size_t job, const ReaderAddress& address, const RunOptions& options, Output& output)
    : job_(job), address_(address), options_(options), output_(output) {}

void ReaderRun::Cancel(int signal) {
    int none = 0;
    if (signal != 0) signal_.compare_exchange_strong(none, signal);
    cancelled_ = true;
    stopSearch_ = 1;
    std::lock_guard<std::mutex> lock(moduleMutex_);
    if (module_ != nullptr) module_->RequestCancel();
}

std::optional<HeldStop> ReaderRun::Held() {
    std::lock_guard<std::mutex> lock(moduleMutex_);
    if (module_ == nullptr) return std::nullopt;
    return module_->HeldStopNow();
}

std::string ReaderRun::StoppedText(const std::string& user, const std::string& when) const {
    const std::string name = SignalName(signal_.load());
    if (name.empty()) return user;
    return "Stopped by " + name + (when.empty() ? "" : " " + when) + ".";
}

int ReaderRun::CancelledBefore(ReaderResult& result, const std::string& when) const {
    // Nothing that changes the reader went out: every controller is as it was.
    result.status = Status::Cancelled;
    result.result = UPD_ERR_CANCELED;
    result.text = StoppedText("Cancelled " + when + ".", when);
    return UPD_ERR_CANCELED;
}

void ReaderRun::Say(const std::string& line) {
    output_.Text(job_, line + "\n");
}

int ReaderRun::Progress(void* user, int /*code*/, int type, int n, int total, const char* text) {
    auto* run = static_cast<ReaderRun*>(user);
    if (run == nullptr) return 0;
    // Called inside the module's Run, while the module lives: its pointer is read without the
    // run's lock, which the module may not be asked for from here (the interrupts' thread holds
    // it while it asks the module for its record).
    ZVDM_FwUpdModule* module = run->module_;
    // A cancel asked for while the module started its run is asked again here.
    if (run->Stopped() && module != nullptr) module->RequestCancel();
    switch (type) {
        case CALLBACK_TEXT:
            if (text != nullptr) run->output_.Text(run->job_, Lf(text));
            break;
        case CALLBACK_TOTAL:
        case CALLBACK_PACKET: {
            std::string kind = run->currentKind_;
            if (module != nullptr) {
                const int update = module->Progress().updateCounter;
                if (update >= 1 && static_cast<size_t>(update) <= run->planKinds_.size())
                    kind = run->planKinds_[static_cast<size_t>(update) - 1];
            }
            run->currentKind_ = kind;
            run->output_.Packets(run->job_, kind, type == CALLBACK_TOTAL ? 0 : n, total);
            break;
        }
        default:  // the end comes with Run's result
            break;
    }
    return 0;
}

std::string ReaderRun::LogFileName() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "_D%m%d%y_T%H%M%S", &local);
    return "FwUpdLogFile_" + SafeLogNamePart(address_.text) + stamp + ".txt";
}

int ReaderRun::Connect(ZVDM_RLXReaderModule& reader, ReaderResult& result) {
    // Nothing that reaches the reader went out: the reader is unreachable, or where the stop cut
    // the connect short, cancelled.
    const auto fail = [&](int code, const std::string& text) {
        if (Stopped()) return CancelledBefore(result, "while connecting to the Reader");
        result.status = Status::Unreachable;
        result.result = code;
        result.text = text;
        return code < 0 ? code : -1;
    };
    int rc = 0;
    switch (address_.kind) {
        case PortKind::Tcp:
            rc = reader.OpenTcpConnection(address_.host.c_str(), address_.tcpPort);
            if (rc < 0)
                return fail(rc,
                            "The connection to the Reader failed.\n" + std::string(reader.GetErrorText(rc)));
            return 0;
        case PortKind::Usb:
            rc = reader.OpenUsbDevice(address_.usbId);
            if (rc < 0)
                return fail(rc,
                            "The opening of the USB device failed.\n" + std::string(reader.GetErrorText(rc)));
            return 0;
        case PortKind::Serial: {
            const int number = SerialPortNumber(address_);
            if (number < 1) return fail(number, address_.device + " is no serial device.");
            rc = reader.OpenSerialPort(number);
            if (rc < 0)
                return fail(
                    rc, "The opening of the serial port failed.\n" + std::string(reader.GetErrorText(rc)));
            // The line as the wizard sets it up: modem lines off, a pause before each request
            // for a reader that turns its bus around.
            reader.WritePortSetting("SetDTR", "OFF");
            reader.WritePortSetting("SetRTS", "OFF");
            reader.WritePortSetting("TxTimeControl", "1");
            reader.WritePortSetting("TxDelayTime", "12");
            reader.SetBusAddress(static_cast<uint8_t>(address_.busAddress));
            // Shown as every wait is, with its bound: a reader that does not answer is asked at
            // every rate and frame before the run calls it unreachable.
            output_.Wait(job_, "Searching the baud rate of the Reader", BaudSearchBoundS());
            const int found = reader.DetectBaudRate(&stopSearch_, kBaudProbeTimeoutMs, 3, nullptr, nullptr);
            output_.Wait(job_, "", 0);
            if (Stopped()) return CancelledBefore(result, "before the Reader was found");
            if (found != ZVDM_STATUS_OK && found != ZVDM_STATUS_AUTH_REQUIRED)
                return fail(ZVDM_ERR_NO_READER_FOUND, "No Reader answers on " + address_.device +
                                                          " at any baud rate (bus address " +
                                                          std::to_string(address_.busAddress) + ").");
            return 0;
        }
        case PortKind::None:
        case PortKind::Other:
            break;  // no address names a port of these kinds
    }
    return 0;
}

int ReaderRun::Identify(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result) {
    const auto fail = [&](int code, const std::string& text, Status status = Status::Failed) {
        result.status = status;
        result.result = code;
        result.text = text;
        return code < 0 ? code : -1;
    };
    // A cancel during the connect sends nothing more.
    if (Stopped())
        return fail(UPD_ERR_CANCELED,
                    StoppedText("Cancelled before the Reader was asked.", "before the Reader was asked"),
                    Status::Cancelled);
    const ReaderInfo* info = reader.QueryReaderInfo(reader.GetProtocolFrame());
    // A query the stop cut short is no reader that does not answer.
    if (info == nullptr && Stopped()) return CancelledBefore(result, "before the Reader answered");
    if (info == nullptr && FirstQueryUnanswered(reader)) {
        int code = reader.GetLastError();
        if (code >= 0) code = UPD_ERR_READER_INFO_MISSING;
        return fail(code, "The Reader does not answer.\n" + std::string(reader.GetErrorText(code)),
                    Status::Unreachable);
    }
    if (info == nullptr && reader.GetLastStatus() == ZVDM_STATUS_AUTH_REQUIRED && !Stopped()) {
        if (!options_.key.given)
            return fail(
                UPD_ERR_READER_INFO_MISSING,
                "The Reader asks for its key: give it with --key-file FILE or in ZV_AUTHENTICATION_KEY.");
        // The run logs in again with the same key wherever the reader asks after a reboot.
        FwUpdSettings keyed = module.Settings();
        keyed.authenticationUsed = 1;
        keyed.authenticationKeyType = options_.key.type;
        keyed.authenticationKey = options_.key.hex;
        module.SetSettings(keyed);
        const int login = AuthenticateAgain(module.AsRunHost());
        if (login != 0 && Stopped()) return CancelledBefore(result, "while the Reader was logged in");
        if (login != 0) {
            return fail(login < 0 ? login : UPD_ERR_READER_INFO_MISSING,
                        login == ZVDM_STATUS_AUTH_REQUIRED
                            ? std::string("The Reader did not accept the key.")
                            : "The login failed.\n" + std::string(reader.GetErrorText(login)));
        }
        info = reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
    }
    if (Stopped())
        return fail(UPD_ERR_CANCELED, StoppedText("Cancelled before the update.", "before the update"),
                    Status::Cancelled);
    if (info == nullptr || !info->IsModeValid(0x00)) {
        int code = reader.GetLastError();
        if (code >= 0) code = UPD_ERR_READER_INFO_MISSING;
        return fail(code, "No Reader detected.\n" + std::string(reader.GetErrorText(code)));
    }
    if (address_.kind == PortKind::Serial) {
        // The reader is asked on the address it answered on from here on.
        char text[16] = {};
        if (ZVRLX_GetReaderPara(reader.GetReaderHandle(), "RecBusAdr", text, sizeof text) == 0)
            reader.SetBusAddress(static_cast<uint8_t>(std::atoi(text)));
    }
    return 0;
}

int ReaderRun::Reach(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result) {
    const int64_t boundMs = options_.waitForReaderMs;
    const int64_t begun = zv::os::NowMs();
    const auto tryOnce = [&] {
        const int rc = Connect(reader, result);
        return rc != 0 ? rc : Identify(reader, module, result);
    };
    int rc = tryOnce();
    if (boundMs <= 0) return rc;
    // A reader an earlier run left restarting answers once it has booted: it is asked again
    // once a second, up to the longest the files' controllers take to come back (it tells its
    // type only once it answers).
    const zv::os::Deadline deadline(boundMs);
    const int boundS = static_cast<int>((boundMs + 999) / 1000);
    bool shown = false;
    while (rc != 0 && result.status == Status::Unreachable && !deadline.Expired() && !Stopped()) {
        if (!shown) {
            output_.Wait(job_, "Waiting for the Reader to answer", boundS);
            shown = true;
        }
        if (reader.IsConnected()) reader.ClosePort();
        for (const zv::os::Deadline pause(1000); !pause.Expired() && !deadline.Expired() && !Stopped();)
            zv::os::SleepMs(100);
        if (Stopped() || deadline.Expired()) break;
        rc = tryOnce();
    }
    if (shown) output_.Wait(job_, "", 0);
    const double seconds = static_cast<double>(zv::os::NowMs() - begun) / 1000.0;
    result.waited = std::round(seconds * 10) / 10;
    if (rc == 0) {
        if (shown)
            Say("The Reader answered after " + std::to_string(static_cast<int>(seconds + 0.5)) + " s.");
        return 0;
    }
    if (result.status != Status::Unreachable) return rc;
    if (Stopped()) {
        // Nothing went out to it: stopped before it was reached.
        result.status = Status::Cancelled;
        result.result = UPD_ERR_CANCELED;
        result.text = StoppedText("Cancelled while waiting for the Reader to answer.",
                                  "while waiting for the Reader to answer");
        return UPD_ERR_CANCELED;
    }
    result.text = "The Reader did not answer within " + std::to_string(boundS) +
                  " s, the longest the firmware files' controllers take to restart: it is not back (still "
                  "restarting, switched off or out of reach).\n" +
                  result.text;
    return rc;
}

void ReaderRun::UpdateOrCheck(ZVDM_RLXReaderModule& reader, ZVDM_FwUpdModule& module, ReaderResult& result) {
    const auto end = [&](Status status, int code, std::string text) {
        result.status = status;
        result.result = code;
        result.text = std::move(text);
    };
    module.TakeReaderInfo(reader.GetReaderInfo());
    module.RecordConnectionSettings();
    module.SetAllowOlder(options_.allowOlder);
    // The file for the reader's type and port, among those given; nothing is sent to a reader
    // none is for.
    const int chosen = ChooseFile(options_.files, reader.GetReaderType(), PortKindOf(reader.GetPortHandle()));
    const std::string readerName = reader.GetReaderName() != nullptr ? reader.GetReaderName() : "";
    if (chosen == kNoFileFits)
        return end(Status::Refused, ZVDM_ERR_WRONG_READER_TYPE, NoFileFitsText(options_.files, readerName));
    if (chosen == kSeveralFilesFit)
        return end(Status::Refused, ZVDM_ERR_WRONG_READER_TYPE,
                   "More than one of the firmware files fits the detected Reader (" + readerName + ").");
    const FirmwareChoice& file = options_.files[static_cast<size_t>(chosen)];
    result.file = file.named;
    module.UseSharedFile(file.shared);
    if (const int rc = module.ReadFirmwareFile(file.path.c_str()); rc != 0) {
        // A file the site does not trust was never parsed: refused before anything is asked of
        // the reader, with the signature's reason and no controllers of it to tell.
        if (rc == UPD_ERR_NOT_SIGNED) return end(Status::Refused, rc, module.LastErrorText());
        return end(Status::Failed, rc, module.GetErrorText(rc));
    }
    // Up to the update nothing that changes the reader is sent: each controller is as the plan
    // finds it, a refused file included. The module's one verdict judges the file (signature
    // first, then against the reader; --check writes nothing), after this host's history of
    // installs has judged the plan. A forced run writes every controller, so nothing is judged by
    // the history then, and a check says what the forced run does: a reader up to date is written
    // all the same.
    bool historyJudges = !options_.force;
    const uint32_t deviceId =
        module.ReaderInformation().IsModeValid(0x80) ? module.ReaderInformation().GetDeviceId() : 0;
    if (historyJudges && options_.deviceIds != nullptr &&
        HistoryMayJudge(PlanUpdates(module.FirmwareData(), module.ReaderInformation()),
                        module.ReaderInformation())) {
        const DeviceIdsOfRun::Verdict ids =
            options_.deviceIds->Judge(job_, deviceId, [this] { return Stopped(); });
        if (ids.kind == DeviceIdsOfRun::Verdict::Kind::NotYet && executions_ == 1 && !Stopped()) {
            // Judged once every reader of the call has told its device id.
            Say("Another Reader of this call is not reached yet: this Reader is judged once every one has "
                "told its device id, and its run goes on after the others.");
            result.deferred = true;
            return;
        }
        historyJudges = ids.kind == DeviceIdsOfRun::Verdict::Kind::Alone;
        if (ids.kind == DeviceIdsOfRun::Verdict::Kind::Shared) {
            std::string others;
            for (size_t i = 0; i < ids.others.size(); ++i)
                others += (i == 0 ? "" : i + 1 == ids.others.size() ? " and " : ", ") + ids.others[i];
            char id[16];
            std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(deviceId));
            Say("Warning: " + address_.text + " and " + others + " tell the same device id (" + id +
                "): this host's history of installs cannot tell them apart and judges neither; the "
                "controllers whose version the Reader does not tell are written.");
        }
    }
    const auto byHistory = [&](UpdatePlan& planned) {
        if (!historyJudges) return;
        if (const std::string w =
                JudgeByHistory(planned, module.FirmwareData(), module.ReaderInformation(), options_.history,
                               HistoryAddress(address_, module.Settings().busAddress));
            !w.empty())
            Say("Warning: " + w + ".");
    };
    const PreflightVerdict verdict =
        module.Preflight({.withoutWrites = options_.action == RunOptions::Action::Check,
                          .upToDateEnds = !options_.force,
                          .judgePlan = byHistory});
    // The run takes this verdict: nothing of it is asked of the reader or judged again.
    module.GivePreflight(verdict);
    const UpdatePlan& plan = verdict.plan;
    result.controllers = OutcomesOfPlan(plan);
    if (verdict.kind == PreflightKind::Refused && !verdict.planReached)
        return end(Status::Refused, verdict.code, verdict.text);
    for (const PlannedUpdate& u : plan.updates) planKinds_.push_back(u.kind);
    output_.Text(job_, plan.text);
    if (verdict.kind == PreflightKind::Refused) return end(Status::Refused, verdict.code, Lf(verdict.text));
    if (verdict.kind == PreflightKind::UpToDate)
        return end(
            Status::UpToDate, 0,
            std::any_of(plan.updates.begin(), plan.updates.end(),
                        [](const PlannedUpdate& u) { return u.byHistory; })
                ? "The Reader runs every version the file carries, and this host's history holds the "
                  "file's image of each controller whose version it does not tell: nothing was written."
                : "The Reader runs every version the file carries: nothing was written.");
    if (options_.action == RunOptions::Action::Check) {
        for (const PlannedUpdate& u : plan.updates)
            result.writeReasons.push_back(WriteReason(u, options_.force));
        return end(Status::Ready, 0,
                   options_.force
                       ? "The file fits the Reader; nothing that changes it was sent. With --force the "
                         "update writes every controller of the file, those the Reader runs already "
                         "too."
                       : "The file fits the Reader; nothing that changes it was sent.");
    }
    if (Stopped())
        return end(Status::Cancelled, UPD_ERR_CANCELED,
                   StoppedText("Cancelled before the update started.", "before the update started"));

    int mode = RUN_FILE_CALLBACK;
    if (address_.kind == PortKind::Serial) mode |= RUN_FLAG_NO_BAUD_SEARCH;  // found above
    if (options_.keepLogs) mode |= RUN_FLAG_KEEP_LOGS;
    FwUpdSettings logs = module.Settings();
    logs.keepLogs = options_.keepLogs ? 1 : 0;
    logs.protocolLogWanted = options_.trace ? 1 : 0;
    logs.portLogWanted = options_.trace ? 1 : 0;
    logs.portLogLevel = 2;
    module.SetSettings(logs);
    const std::string logName = LogFileName();
    // The journal of installs: each controller's row is begun before anything goes to it, and the
    // run's end completes it (the rows go to the history as the result comes).
    InstallRecord run;
    run.deviceId = deviceId;
    run.readerType = module.ReaderInformation().GetReaderType();
    run.address = HistoryAddress(address_, module.Settings().busAddress);
    run.file = std::filesystem::path(file.path).filename().string();
    run.started = IsoUtc(startedAt_);
    run.user = CurrentUserName();
    run.readerVersions = ToldVersions(module.ReaderInformation());
    const auto journal = std::make_shared<InstallJournal>(options_.history, run, module.FirmwareData());
    if (!options_.history.path.empty()) module.SetJournal(journal);
    // Every wait of the engine is shown while it lasts.
    module.SetWaitListener([this](const WaitNotice* wait) {
        if (wait == nullptr) {
            output_.Wait(job_, "", 0);
        } else {
            output_.Wait(job_, wait->what, static_cast<int>((wait->boundMs + 999) / 1000));
        }
    });
    const int rc = module.Run(this, file.path.c_str(), logName.c_str(), options_.logDirectory.c_str(), mode,
                              &ReaderRun::Progress);
    result.log = module.Logs().keptUpdateLog;
    module.SetJournal(nullptr);
    // From here on the module's record tells what the run did to each controller; a run that
    // ended before its records began (no record: nothing was written) keeps the plan's, and
    // leaves nothing to the history of installs. The times come when the run has ended.
    if (std::vector<ControllerOutcome> recorded = module.Outcomes(); !recorded.empty()) {
        result.installs = journal->Rows(recorded, "");
        result.controllers = std::move(recorded);
    }
    // The module ends 0 only where its record calls every controller whole; a reader of which no
    // controller was written (each ran the file's version already, or was passed over) was not
    // updated.
    const bool noneWritten =
        !result.controllers.empty() &&
        std::none_of(result.controllers.begin(), result.controllers.end(),
                     [](const ControllerOutcome& c) { return c.outcome == Outcome::Updated; });
    if (rc == 0 && noneWritten)
        return end(Status::UpToDate, 0,
                   std::all_of(result.controllers.begin(), result.controllers.end(),
                               [](const ControllerOutcome& c) { return c.outcome == Outcome::UpToDate; })
                       ? "No update required"
                       : "Nothing was written: no controller of the file needed an update on this Reader.");
    if (rc == 0) return end(Status::Updated, 0, "The update is finished.");
    std::string text = module.LastErrorText().empty() ? module.GetErrorText(rc) : module.LastErrorText();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // A signal is no user: the result names what stopped the run.
    if (rc == UPD_ERR_CANCELED) text = StoppedText(text);
    // Stopped on request, or failed after one: cancelled only where every controller is whole.
    end(rc == UPD_ERR_CANCELED || Stopped() ? StoppedStatus(result.controllers) : Status::Failed, rc,
        Lf(text));
}

ReaderResult ReaderRun::Execute() {
    running_ = true;
    ended_ = false;
    ++executions_;
    planKinds_.clear();
    currentKind_.clear();
    if (options_.deviceIds != nullptr) options_.deviceIds->Started(job_);
    ReaderResult result;
    result.reader = address_.text;
    result.started = std::chrono::system_clock::now();
    startedAt_ = result.started;
    const auto begun = std::chrono::steady_clock::now();
    t_run = this;
    t_output = &output_;
    output_.Begin(job_);
    if (Stopped()) {
        result.status = Status::Cancelled;
        result.result = UPD_ERR_CANCELED;
        result.text =
            StoppedText("Cancelled before the Reader was reached.", "before the Reader was reached");
    } else {
        ZVDM_RLXReaderModule reader;
        auto module = std::make_unique<ZVDM_FwUpdModule>(&reader);
        module->SetTrustedKeys(options_.trustedKeys);
        {
            std::lock_guard<std::mutex> lock(moduleMutex_);
            module_ = module.get();
            if (cancelled_) module_->RequestCancel();
        }
        // From the first connect on, every wait of the port libraries on this thread (a connect,
        // a host name's resolution, a query, each probe of the baud-rate search) ends once the
        // run is stopped: a reader that hangs holds no stop until its time-out. The module's
        // run keeps this check (its own is the same), and the rule that finishes a flash being
        // written is in it.
        std::optional<ZVDM_FwUpdModule::RunWaitCheck> waits;
        waits.emplace(*module);
        if (Reach(reader, *module, result) == 0) {
            if (options_.deviceIds != nullptr) {
                const ReaderInfo& told = reader.GetReaderInfo();
                options_.deviceIds->Told(job_, told.IsModeValid(0x80) ? told.GetDeviceId() : 0);
            }
            if (options_.action == RunOptions::Action::Info) {
                std::string report;
                ZvdmRlxReport_ReaderInfo(&reader).BuildReport(255, report);
                result.report = Lf(report);
                result.status = Status::Read;
                result.text = std::string(reader.GetReaderName() != nullptr ? reader.GetReaderName() : "");
                result.info = FactsOf(reader.GetReaderInfo(), result.text);
            } else {
                UpdateOrCheck(reader, *module, result);
            }
        }
        waits.reset();
        {
            std::lock_guard<std::mutex> lock(moduleMutex_);
            module_ = nullptr;
            endedWith_ = result.controllers;
        }
        module.reset();
        if (reader.IsConnected()) reader.ClosePort();
    }
    result.ended = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)
            .count();
    result.seconds = static_cast<double>(ms) / 1000.0;
    for (InstallRecord& install : result.installs) {
        install.started = IsoUtc(result.started);
        install.ended = IsoUtc(result.ended);
    }
    if (options_.deviceIds != nullptr) options_.deviceIds->Ended(job_);
    if (!result.deferred) output_.Result(job_, result);
    t_run = nullptr;
    t_output = nullptr;
    ended_ = !result.deferred;
    running_ = false;
    return result;
}

std::vector<ControllerOutcome> ReaderRun::Outcomes() {
    std::lock_guard<std::mutex> lock(moduleMutex_);
    return module_ != nullptr ? module_->Outcomes() : endedWith_;
}

}  // namespace zv::cli

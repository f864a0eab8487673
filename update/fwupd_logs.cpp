// The update log (header and lines) and the protocol and serial-port trace logs of the host
// libraries, switched through their public "LogFile" parameters.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "library/base/errors.h"
#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "update/fwupd_module.h"

namespace {

constexpr const char* kProtocolLogName = "zvrlx_log.txt";
constexpr const char* kKeptProtocolLogPrefix = "ZVRLX_LogFile";
constexpr const char* kPortLogPrefix = "ZVCOM_LogFile_V";
constexpr const char* kUpdateLogPrefix = "FwUpdLogFile";
constexpr const char* kNameTooLong = "The update log is not written: its name is too long.";
// Numbered names tried after a log's own name (..._2.txt up to ..._999.txt): far more runs than
// can start within the one second the names tell apart.
constexpr int kLastNameNumber = 999;

// A text from outside in a header line: control characters would start lines of their own.
std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

std::string NotWritten(const std::string& path, int error) {
    return "The update log " + Printable(path) + " is not written: " + zv::os::WriteRefusalText(error) + ".";
}

// Writes all of text to fd; false when the file took less.
bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The name with "_<number>" before its extension (after the name when it has none); the
// name itself for number 1.
std::string NumberedName(const std::string& path, int number) {
    if (number <= 1) return path;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a folder's name, or the one that starts a hidden file's name, begins no extension.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(number) + path.substr(dot);
}

// Whether OpenOwnFileForWriting refused a new file because something stands under the name
// (a file, a link, a FIFO, a second name), rather than because no file can be made there.
bool NameIsTaken(int error) {
    return error == EEXIST || error == ELOOP || error == EMLINK || error == EINVAL || error == EISDIR ||
           error == ENXIO || error == EPERM;
}

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

}  // namespace

std::string UpdateToolVersion() {
    int major = 0, minor = 0, patch = 0;
    std::sscanf(kUpdateToolVersionText, "%d.%d.%d", &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::string SafeLogNamePart(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == '_';
        if (!safe) c = '_';
    }
    return out;
}

std::tm ZVDM_FwUpdModule::LocalDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string ZVDM_FwUpdModule::ReadPortText(const char* name) {
    if (ReaderObject() == nullptr) return {};
    char value[256] = {};
    if (ReaderObject()->ReadPortSetting(name, value, sizeof value) != 0) return {};
    value[sizeof value - 1] = '\0';
    return value;
}

std::string ZVDM_FwUpdModule::SerialLibraryVersion() {
    if (ReaderObject() == nullptr) return {};
    auto getVersion = reinterpret_cast<decltype(&ZVCOM_GetDLLVersion)>(
        ReaderObject()->GetComLibFunction(FN_ZVCOM_GetDLLVersion));
    char version[64] = {};
    if (getVersion == nullptr || getVersion(version, sizeof version) != 0) return {};
    version[sizeof version - 1] = '\0';
    return version;
}

int ZVDM_FwUpdModule::WriteUpdateLogHeader() {
    if (ReaderObject() == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    std::string report;
    ZvdmRlxReport_ReaderInfo(ReaderObject()).BuildReport(255, report);

    const std::tm now = LocalDateTime();
    const std::string month = TwoDigits(now.tm_mon + 1), day = TwoDigits(now.tm_mday),
                      year = TwoDigits(now.tm_year % 100);
    const std::string hours = TwoDigits(now.tm_hour), minutes = TwoDigits(now.tm_min),
                      seconds = TwoDigits(now.tm_sec);

    const int handle = ReaderObject()->GetPortHandle();
    std::string portPiece;
    std::string portText;
    if (IsSerialPortHandle(handle)) {
        std::string number = ReadPortText("PortNr");
        if (number.empty()) number = "XX";
        portPiece = "_SERIAL" + SafeLogNamePart(number);
        portText = "COM " + Printable(number) + " with busaddress " +
                   std::to_string(ReaderObject()->GetBusAddress());
    } else if (IsUsbPortHandle(handle)) {
        const std::string deviceId = ReadPortText("Device-ID");
        portPiece = "_USB" + SafeLogNamePart(deviceId);
        portText = "USB with serial number " + Printable(deviceId) + " (" +
                   std::to_string(std::strtoul(deviceId.c_str(), nullptr, 16)) + ")";
    } else if (IsTcpPortHandle(handle)) {
        const std::string host = ReadPortText("HostAdr");
        portPiece = "_TCP" + SafeLogNamePart(host);
        portText = "TCP/IP with host address " + Printable(host) + " and port number " +
                   Printable(ReadPortText("PortNr"));
    }
    const char* readerName = ReaderObject()->GetReaderName();
    const std::string name = readerName != nullptr ? readerName : "";
    const std::string suffix = "_" + SafeLogNamePart(name) + "_D" + month + day + year + "_T" + hours +
                               minutes + seconds + portPiece + ".txt";
    CloseUpdateLog();
    updateLogPath.clear();
    updateLogProblem.clear();
    // What became of the traces' names when they started is told in this run's log, after
    // the header, and in the wizard's view.
    std::string traceNotes[] = {std::exchange(protocolTrace_.note, {}), std::exchange(portTrace_.note, {})};
    traceLogProblem.clear();
    for (const std::string& note : traceNotes) {
        if (!note.empty()) traceLogProblem += (traceLogProblem.empty() ? "" : "\n") + note;
    }
    if (suffix.size() >= kPathSize) {
        updateLogProblem = kNameTooLong;
        return SetLastError(ZVDM_ERR_FILE_OPEN);
    }
    logNameSuffix = suffix;
    if (noLogging) return 0;

    std::string path;
    const int mode = runMode;
    if ((mode == RUN_FILE || mode == RUN_FILE_CALLBACK) && !logFileName_.empty()) {
        path = logDirectory.empty() ? logFileName_ + suffix : zv::os::JoinPath(logDirectory, logFileName_);
    } else {
        path = zv::os::JoinPath(logDirectory, kUpdateLogPrefix + suffix);
    }
    // A path that does not fit is no log, never a shortened name.
    if (path.size() >= kPathSize) {
        updateLogProblem = kNameTooLong;
        return SetLastError(ZVDM_ERR_FILE_OPEN);
    }
    if (const int r = OpenUpdateLog(path); r < 0) return SetLastError(r);

    const std::string rule(40, '#');
    const unsigned type = ReaderObject()->GetReaderType();
    std::string readerLine = "#### Reader\t:\t";
    if (type == 11 || type == 12 || type == 32) {
        readerLine += "RM-" + std::to_string(type);
    } else {
        readerLine += Printable(name);
    }
    std::string header;
    header += rule + "\r\n";
    header += std::string("#### FirmwareUpdateTool Ver. ") + kUpdateToolVersionText + "\r\n";
    header += rule + "\r\n";
    header += "#### Date\t:\t" + month + "/" + day + "/" + year + "\r\n";
    header += "#### Time\t:\t" + hours + ":" + minutes + ":" + seconds + "\r\n";
    header += readerLine + "\r\n";
    // The port line ends like every other line, also for a port of no known kind.
    header += "#### Port\t:\t" + portText + "\r\n";
    header += "#### File\t:\t" + Printable(firmwareFilePath) + "\r\n";
    header += rule + "\r\n";
    header += "#### Reader Info\r\n";
    header += report;
    header += rule + "\r\n\r\n";
    if (!WriteAll(updateLogFd_, header)) {
        updateLogProblem = NotWritten(path, errno);
        // No log without its header: the file this run created is not left behind empty.
        DeleteUpdateLog();
        return SetLastError(ZVDM_ERR_FILE_OPEN);
    }
    if (std::string note = updateLog_.note; !note.empty()) WriteLogLine(note, true);
    for (std::string& note : traceNotes) {
        if (!note.empty()) WriteLogLine(note, true);
    }
    // A file signed under no name: the log of every run that takes it says so.
    if (std::string warning = signatureVerdict.warning; !warning.empty()) WriteLogLine(warning, true);
    return 0;
}

void ZVDM_FwUpdModule::WriteLogLine(std::string& text, bool lineEnd) {
    // A cancel does not close the log: the log of a cancelled run must say how far it got.
    if (noLogging || updateLogFd_ < 0) return;
    if (lineEnd) text += "\r\n";
    WriteAll(updateLogFd_, text);
}

int ZVDM_FwUpdModule::OpenUpdateLog(const std::string& path) {
    CloseUpdateLog();
    updateLogPath.clear();
    updateLog_ = {};
    // A run's log is a file of its own, created new: names go by the second, so a run that
    // starts within the second of an earlier one finds that run's log under its name, and
    // anything else may stand there too (a file, a link or a FIFO of another user's). What
    // stands there is left as it is and the next free numbered name is taken, as the traces
    // do.
    CreatedFile made = CreateOwnFile(path, updateLog_);
    if (made.fd < 0) {
        switch (made.error) {
            case ENAMETOOLONG:
                updateLogProblem = kNameTooLong;
                break;
            case EEXIST:
                updateLogProblem = "The update log " + Printable(path) +
                                   " is not written: it and its numbered names up to _" +
                                   std::to_string(kLastNameNumber) + " are taken.";
                break;
            default:
                updateLogProblem = NotWritten(made.path, made.error);
                break;
        }
        return ZVDM_ERR_FILE_OPEN;
    }
    updateLogFd_ = made.fd;
    updateLogPath = made.path;
    updateLogProblem.clear();
    updateLog_.note = made.taken.empty() ? std::string()
                                         : "The update log is written to " + Printable(made.path) + ": " +
                                               Printable(path) + " is left as it is (" + made.taken + ").";
    return 0;
}

void ZVDM_FwUpdModule::CloseUpdateLog() {
    if (updateLogFd_ < 0) return;
    ::close(updateLogFd_);
    updateLogFd_ = -1;
}

void ZVDM_FwUpdModule::DeleteUpdateLog() {
    CloseUpdateLog();
    DeleteOwnTrace(updateLog_, updateLogPath);
}

std::string ZVDM_FwUpdModule::ProtocolLogName() const {
    return zv::os::JoinPath(logDirectory, kProtocolLogName);
}

std::string ZVDM_FwUpdModule::PortLogName() {
    std::string number = ReadPortText("PortNr");
    if (number.empty()) number = "XX";
    return kPortLogPrefix + SafeLogNamePart(SerialLibraryVersion()) + "_COM" + SafeLogNamePart(number) +
           ".txt";
}

int ZVDM_FwUpdModule::CheckOwnTrace(const OwnTrace& trace, const std::string& path) {
    if (!trace.owned || path.empty()) return ENOENT;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (st.st_dev != trace.device || st.st_ino != trace.inode) return ESTALE;
    return zv::os::CheckOwnFile(path);
}

ZVDM_FwUpdModule::CreatedFile ZVDM_FwUpdModule::CreateOwnFile(const std::string& name, OwnTrace& file) {
    file = {};
    CreatedFile made;
    for (int number = 1; number <= kLastNameNumber; ++number) {
        made.path = NumberedName(name, number);
        if (made.path.size() >= kPathSize) {
            made.error = ENAMETOOLONG;
            return made;
        }
        const int fd = zv::os::OpenOwnFileForWriting(made.path, zv::os::WriteMode::CreateNew);
        if (fd >= 0) {
            // The file is told apart from whatever takes its name later by what it is.
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                made.error = errno;
                ::close(fd);
                zv::os::RemoveOwnFile(made.path);
                return made;
            }
            file.owned = true;
            file.device = st.st_dev;
            file.inode = st.st_ino;
            made.fd = fd;
            return made;
        }
        made.error = errno;
        if (!NameIsTaken(made.error)) return made;
        if (number == 1)
            made.taken =
                made.error == EEXIST ? "a file from before this run" : zv::os::WriteRefusalText(made.error);
    }
    made.error = EEXIST;
    return made;
}

std::string ZVDM_FwUpdModule::ClaimTraceLog(const char* what, const std::string& name, OwnTrace& trace,
                                            std::string& path) {
    if (CheckOwnTrace(trace, path) == 0) return path;
    trace.owned = false;
    path.clear();
    // The libraries append to whatever their trace's name holds, and every run in the folder
    // names the same file: a trace is created new, so it holds this run's lines alone, and
    // what stands under the name (an earlier run's trace, the trace of a run going on, or any
    // other file) is neither written to nor moved.
    const std::string the = std::string("The ") + what;
    CreatedFile made = CreateOwnFile(name, trace);
    if (made.fd < 0) {
        switch (made.error) {
            case ENAMETOOLONG:
                trace.note = the + " " + Printable(name) + " is not written: its name is too long.";
                break;
            case EEXIST:
                trace.note = the + " " + Printable(name) +
                             " is not written: it and its numbered names up to _" +
                             std::to_string(kLastNameNumber) + " are taken.";
                break;
            default:
                trace.note = the + " " + Printable(made.path) +
                             " is not written: " + zv::os::WriteRefusalText(made.error) + ".";
                break;
        }
        return {};
    }
    ::close(made.fd);
    path = made.path;
    trace.note = made.taken.empty() ? std::string()
                                    : the + " is written to " + Printable(made.path) + ": " +
                                          Printable(name) + " is left as it is (" + made.taken + ").";
    return made.path;
}

std::string ZVDM_FwUpdModule::ClaimProtocolLog() {
    return ClaimTraceLog("protocol log", ProtocolLogName(), protocolTrace_, protocolLogPath);
}

std::string ZVDM_FwUpdModule::ClaimPortLog() {
    return ClaimTraceLog("port log", PortLogName(), portTrace_, portLogFile_);
}

int ZVDM_FwUpdModule::EnableProtocolLog() {
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    const int reader = ReaderObject()->GetReaderHandle();
    if (reader == 0) return ZVDM_ERR_NO_READER_HANDLE;
    if (ClaimProtocolLog().empty()) return ZVDM_ERR_FILE_OPEN;
    if (const int r = ZVRLX_SetReaderPara(reader, "LogFilename", protocolLogPath.c_str()); r < 0) return r;
    if (const int r = ZVRLX_SetReaderPara(reader, "LogFile", "1"); r < 0) return r;
    settings.protocolLogActive = 1;
    return 0;
}

int ZVDM_FwUpdModule::EnablePortLog() {
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (!IsSerialPortHandle(ReaderObject()->GetPortHandle())) return 0;
    // The serial library writes under the name it is given: the run's own file.
    if (ClaimPortLog().empty()) return ZVDM_ERR_FILE_OPEN;
    if (const int r = ReaderObject()->WritePortSetting("LogFilename", portLogFile_.c_str()); r < 0) return r;
    if (const int r = ReaderObject()->WritePortSetting("LogFile", "1"); r < 0) return r;
    char level[16];
    std::snprintf(level, sizeof level, "%u", settings.portLogLevel);
    if (const int r = ReaderObject()->WritePortSetting("LogLevel", level); r < 0) return r;
    settings.portLogActive = 1;
    return 0;
}

void ZVDM_FwUpdModule::SwitchProtocolLogOff() {
    if (ReaderObject() == nullptr) return;
    if (const int reader = ReaderObject()->GetReaderHandle(); reader != 0)
        ZVRLX_SetReaderPara(reader, "LogFile", "0");
}

void ZVDM_FwUpdModule::SwitchPortLogOff() {
    if (ReaderObject() == nullptr) return;
    if (IsSerialPortHandle(ReaderObject()->GetPortHandle())) ReaderObject()->WritePortSetting("LogFile", "0");
}

std::string ZVDM_FwUpdModule::KeepTraceLog(const char* what, const std::string& current,
                                           const std::string& kept) {
    // Only a file this run could have written is renamed: what the rule refused to write into
    // (a link, a second name, a FIFO, another user's file) is left as it is, and so is its
    // name. The kept name is never taken over: when it is taken, by an earlier run's trace or
    // by anything else, the next free numbered name is used.
    int error = zv::os::CheckOwnFile(current);
    if (error == ENOENT) return {};  // nothing was written
    for (int number = 1; error == 0 && number <= kLastNameNumber; ++number) {
        const std::string name = NumberedName(kept, number);
        if (name.size() >= kPathSize) break;
        error = zv::os::RenameOwnFile(current, name);
        if (error == 0) return name;
        if (error == EEXIST) error = 0;
    }
    std::string text = std::string("The ") + what + " " + Printable(current) + " is not kept";
    text += ": " + (error != 0 ? zv::os::WriteRefusalText(error) : std::string("no free kept name")) + ".";
    traceLogProblem += (traceLogProblem.empty() ? "" : "\n") + text;
    WriteLogLine(text, true);
    return {};
}

std::string ZVDM_FwUpdModule::KeepOwnTrace(const char* what, OwnTrace& trace, std::string& path,
                                           const std::string& kept) {
    trace.note.clear();
    // Only the file this run's trace was started in is its to keep.
    const int own = CheckOwnTrace(trace, path);
    const std::string current = path;
    trace.owned = false;
    path.clear();
    if (own == ESTALE) {
        std::string text = std::string("The ") + what + " " + Printable(current) +
                           " is not kept: the file under its name is not the one this run wrote.";
        traceLogProblem += (traceLogProblem.empty() ? "" : "\n") + text;
        WriteLogLine(text, true);
    }
    if (own == ESTALE || current.empty() || own == ENOENT) return {};
    return KeepTraceLog(what, current, kept);
}

void ZVDM_FwUpdModule::DeleteOwnTrace(OwnTrace& trace, std::string& path) {
    // What the run did not write is not its to delete.
    if (CheckOwnTrace(trace, path) == 0) zv::os::RemoveOwnFile(path);
    trace.owned = false;
    trace.note.clear();
    path.clear();
}

int ZVDM_FwUpdModule::KeepProtocolLog() {
    // Without a suffix (no header was written) the log keeps the name it has.
    if (logNameSuffix.empty()) return 0;
    const std::string kept = zv::os::JoinPath(logDirectory, kKeptProtocolLogPrefix + logNameSuffix);
    if (kept.size() >= kPathSize) return ZVDM_ERR_STRING_TOO_LONG;
    // The library writes by name: switched off first, or a renamed file would go on growing.
    SwitchProtocolLogOff();
    protocolLogPath = KeepOwnTrace("protocol log", protocolTrace_, protocolLogPath, kept);
    return 0;
}

int ZVDM_FwUpdModule::KeepPortLog() {
    // The trace is the file this run created, wherever the port went meanwhile (a serial
    // reconnect that failed leaves no serial port): kept by what it is, not by the port.
    if (ReaderObject() == nullptr || logNameSuffix.empty()) return 0;
    const std::string kept = kPortLogPrefix + SafeLogNamePart(SerialLibraryVersion()) + logNameSuffix;
    if (kept.size() >= kPathSize) return ZVDM_ERR_STRING_TOO_LONG;
    SwitchPortLogOff();
    portLogPath = KeepOwnTrace("port log", portTrace_, portLogFile_, kept);
    return 0;
}

int ZVDM_FwUpdModule::DeleteProtocolLog() {
    SwitchProtocolLogOff();
    DeleteOwnTrace(protocolTrace_, protocolLogPath);
    return 0;
}

int ZVDM_FwUpdModule::DeletePortLog() {
    SwitchPortLogOff();
    DeleteOwnTrace(portTrace_, portLogFile_);
    return 0;
}

void ZVDM_FwUpdModule::FinishFileRunLogs(int result) {
    if (noLogging) {
        CloseUpdateLog();
        return;
    }
    // The traces first, while the update log is open: a trace that is not kept says why there.
    if (runMode == RUN_FILE_CALLBACK) {
        // Every failure keeps the library logs, also one before the driver started.
        const bool keep = result < 0 || failed || (runFlags & RUN_FLAG_KEEP_LOGS) != 0;
        if (keep) {
            if (settings.protocolLogActive) {
                KeepProtocolLog();
                settings.protocolLogActive = 0;
            }
            if (settings.portLogActive) {
                KeepPortLog();
                settings.portLogActive = 0;
            }
        } else {
            if (settings.protocolLogActive) DeleteProtocolLog();
            settings.protocolLogActive = 0;
            if (settings.portLogActive) {
                DeletePortLog();
                settings.portLogActive = 0;
            }
        }
    }
    CloseUpdateLog();
    // The update log of a successful run goes unless the user keeps logs: the file this run
    // created, never an earlier run's, nor what took its name while the run went on.
    if (result == 0 && !updateLogPath.empty() && !settings.keepLogs) DeleteUpdateLog();
}

// zv-update: updates the firmware of one reader or of many at once from the command line, over
// the update module of the wizard (its run mode with a progress callback), without a window.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/device_ids.h"
#include "cli/file_choice.h"
#include "cli/history_view.h"
#include "cli/input_file.h"
#include "cli/interrupts.h"
#include "cli/output.h"
#include "cli/reader_address.h"
#include "cli/reader_identity.h"
#include "cli/reader_key.h"
#include "cli/reader_run.h"
#include "cli/rerun_list.h"
#include "cli/results.h"
#include "files/file_signature.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/paths.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"
#include "update/install_history.h"
#include "update/shared_firmware_file.h"
#include "update/update_dispatch.h"
#include "update/update_plan.h"

namespace {

using namespace zv::cli;

constexpr const char* kDescription =
    "Updates the firmware of RFID readers with firmware update files (*.ulvo.fw.xml), one reader\n"
    "or many at once, over TCP/IP, a serial line or USB; or prints their reader information, or\n"
    "the history of what was installed on them.";

constexpr const char* kFooter =
    "Readers in a list file (--readers) and with --reader: tcp:HOST[:PORT], serial:DEVICE[@BUS] or\n"
    "usb:[ID], one a line, '#' starts a comment; a list is a regular file of at most 1 MiB.\n"
    "\n"
    "Several FILEs: each reader takes the one for its reader type (and for its port, where a file\n"
    "says which ports it takes); a reader no file is for is refused, and two files that fit one\n"
    "reader are a usage error.\n"
    "\n"
    "Where a key is trusted (--trusted-key, or a *.pub in /etc/zorv/trusted-keys/), a firmware\n"
    "file is taken only with a good minisign signature by one of those keys beside it\n"
    "(FILE.minisig), under the name it was signed as; any other file is refused before anything\n"
    "that changes a reader is sent, and so is a file older than what a reader runs, unless\n"
    "--allow-older.\n"
    "\n"
    "The readers' key (when a reader asks for it) comes from --key-file FILE, a file of yours that\n"
    "no one else can read, or from the environment variable ZV_AUTHENTICATION_KEY; never from an\n"
    "argument. It is never printed or logged.\n"
    "\n"
    "Each install is recorded in this host's history (--history lists it), begun before anything\n"
    "goes to a controller: /var/lib/zv-update/history.sqlite (the package's folder, for root and\n"
    "the group zv-update; --history-db or ZV_HISTORY_DB names another). It is trusted only for a\n"
    "controller whose version the reader does not tell (a type-84 bootloader): up to date where\n"
    "its last whole write was the file's image; written again after a write never seen to end,\n"
    "for two readers of one call with one device id, with --force, or where the history is a\n"
    "user's own (a host without that folder). Where its row cannot be written, nothing is sent\n"
    "to such a controller (failed, code -433).\n"
    "\n"
    "Each reader's result: updated, up-to-date, ready (--check), refused, failed, unreachable\n"
    "(it never answered: nothing that changes it was sent), cancelled (stopped with every\n"
    "controller whole) or read (--info), with what became of each controller: untouched,\n"
    "up-to-date, updated, incomplete, erased or not-running (its new image is in its flash and\n"
    "the reader still runs the old one: restart the reader).\n"
    "\n"
    "Exit status: 0 every reader updated or up to date (with --check: the file fits every\n"
    "reader; with --info: every reader read; a rerun list given back without a reader: nothing\n"
    "to do), 1 a reader failed or was unreachable, or the output could not be written, 2 usage\n"
    "or an unreadable file, 3 the file does not fit a reader (nothing was written to it, or the\n"
    "file holds no update for its type; the others were still done), 130 interrupted (SIGINT,\n"
    "SIGTERM or SIGHUP): a cancelled reader always ends so.\n"
    "\n"
    "A stop (SIGINT, SIGTERM, SIGHUP) takes effect at once where no controller's flash has been\n"
    "touched. A controller whose flash was erased or partly written is finished first: its\n"
    "upload, the steps that make the reader run it (update flash, reset, the reboot wait), so\n"
    "every controller holds a whole image, old or new. That can take as long as the upload's\n"
    "rest and the longest wait of its family (up to 3 min, for a WLAN module's reboot); the\n"
    "output says what is finished and every wait with its bound. While the input is read, a\n"
    "signal ends zv-update at once (nothing was sent).\n"
    "\n"
    "See zv-update(1).";

constexpr int kMaxJobs = 1024;

// The process that started zv-update, as early as it can be known: --stop-with-parent stops the
// run when it ends, and one that ended before the option was read is told apart by it. A parent
// that ended before this first look is seen by it no more (the process is init's or a
// subreaper's by then): only the caller can say which process it is (--stop-with-parent=PID).
pid_t g_firstParent = 0;

// Before anything else of the program runs (static objects, main): a signal in the first moments
// of the process is taken by the thread of the interrupts, never its default action.
__attribute__((constructor(101))) void BlockInterruptsFirst() {
    Interrupts::Block();
    g_firstParent = ::getppid();
}

// --stop-with-parent: the end of the parent stops the run as SIGTERM does (the thread of the
// interrupts takes it). False when the parent has ended already: its SIGTERM would never come.
// `named`: the parent's process id as its caller gives it (0: none given). With it the parent
// is known whatever happened before zv-update's first instruction; without it, as the first
// look found it.
bool StopWithParent(pid_t named) {
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    // The parent from now on is the one whose end the kernel tells: reparented since (to init,
    // or to a subreaper), the process that started zv-update is gone.
    return ::getppid() == (named > 0 ? named : g_firstParent);
}

// The PID of --stop-with-parent=PID: a process id above 1, or nullopt.
std::optional<pid_t> ParentPid(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long value = std::stoll(text);
    if (value <= 1 || value > INT_MAX) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

int Usage(const std::string& text) {
    std::fprintf(stderr, "zv-update: %s\n", text.c_str());
    return kExitUsage;
}

int Usage(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) std::fprintf(stderr, "zv-update: %s\n", text.c_str());
    return kExitUsage;
}

// An option's file: a regular file of at most `maxBytes` (a look at the name, which opens
// nothing: a FIFO or a device is refused before anything could block on it).
CLI::Validator RegularFile(size_t maxBytes) {
    return CLI::Validator(
        [maxBytes](std::string& path) {
            const std::string problem = InputFileProblem(path, maxBytes);
            return problem.empty() ? std::string() : path + " " + problem;
        },
        "", "REGULAR FILE");
}

// A folder whose absolute path fits the module's room for it.
CLI::Validator ShortPath(size_t most) {
    return CLI::Validator(
        [most](std::string& path) {
            return Absolute(path).size() < most ? std::string()
                                                : "the folder's path is too long (at most " +
                                                      std::to_string(most - 1) + " characters)";
        },
        "", "SHORT PATH");
}

// "--usb" without an id takes none: a bare "--usb" followed by anything but a device id (the
// firmware file, another option) stands for the only reader found ("--usb=*").
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--usb") continue;
        const bool idFollows = i + 1 < args.size() && !args[i + 1].empty() &&
                               args[i + 1].find_first_not_of("0123456789abcdefABCDEFxX") == std::string::npos;
        if (!idFollows) args[i] = "--usb=*";
    }
    return args;
}

// The device id of the only USB reader found; 0 with the reason in *error.
uint32_t OnlyUsbReader(std::string* error) {
    if (ZVUSB_Scan(ZVUSB_SCAN_ALL, 0) < 0 || ZVUSB_GetScanListSize() < 1) {
        *error = "no USB reader was found";
        return 0;
    }
    std::string ids;
    uint32_t id = 0;
    const int count = ZVUSB_GetScanListSize();
    for (int i = 0; i < count; ++i) {
        char text[32] = {};
        if (ZVUSB_GetScanListPara(i, "Device-ID", text, sizeof text) != 0) continue;
        ids += std::string(ids.empty() ? "" : ", ") + text;
        id = static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
    }
    if (count > 1) {
        *error = "several USB readers were found (" + ids + "): name one with --usb ID";
        return 0;
    }
    if (id == 0) *error = "no USB reader was found";
    return id;
}

// The line a serial reader is reached by ("" for the others): readers on one line (a bus of
// several) are updated one after the other, as the line takes one request at a time.
std::string SerialLine(const ReaderAddress& address) {
    if (address.kind != PortKind::Serial) return {};
    const int number = SerialPortNumber(address);
    if (number >= 1) return "serial " + std::to_string(number);
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(address.device, ec);
    return "serial " + (ec ? address.device : canonical.string());
}

// What a serial reader is reached at: its line and bus address, whichever name the port was
// given by; a USB reader: its device id.
std::vector<std::string> ReaderKeysOf(const ReaderAddress& address,
                                      const std::map<std::string, std::vector<std::string>>& hosts) {
    switch (address.kind) {
        case PortKind::Tcp:
            return TcpReaderKeys(address, hosts);
        case PortKind::Serial:
            return {SerialLine(address) + " " + std::to_string(address.busAddress)};
        case PortKind::Usb:
            return {"usb " + std::to_string(address.usbId)};
        case PortKind::None:  // no address names a port of these kinds
        case PortKind::Other:
            break;
    }
    return {address.text};
}

// The runs in the order they are taken: each entry the runs one worker does one after the
// other (the readers of one serial line), the others a run each.
std::vector<std::vector<size_t>> Queues(const std::vector<ReaderAddress>& addresses) {
    std::vector<std::vector<size_t>> queues;
    std::map<std::string, size_t> lines;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string line = SerialLine(addresses[i]);
        if (line.empty()) {
            queues.push_back({i});
            continue;
        }
        const auto [at, added] = lines.emplace(line, queues.size());
        if (added) queues.emplace_back();
        queues[at->second].push_back(i);
    }
    return queues;
}

// The first failed write of the output (its errno), for the end of the program.
int g_lostOutput = 0;
// Why the end gave the output up (Output::LostText), told in place of the errno's text.
std::string g_lostOutputText;

// Writes text to the standard output and flushes it, noting the error of a write that failed.
void WriteOutput(const std::string& text) {
    if (text.empty()) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const int writeError = written ? 0 : errno;
    const int flushError = std::fflush(stdout) != 0 ? errno : 0;
    const int error = writeError != 0 ? writeError : flushError;
    if (error != 0 && g_lostOutput == 0) g_lostOutput = error;
}

// An output path (the rerun list, the history) never names a file the run reads: it would be
// emptied or replaced under the run. The first input it names, or "".
std::string InputNamedBy(const std::string& output,
                         const std::vector<std::pair<std::string, std::string>>& inputs) {
    for (const auto& [what, path] : inputs) {
        std::error_code same;
        if (!path.empty() && std::filesystem::equivalent(output, path, same)) return what;
    }
    return {};
}

// Tells installs the history could not take, once: the first reason, and at the end how many
// more. In turn with the rest of the output: a reader's thread never waits for it.
class HistoryWarnings {
  public:
    explicit HistoryWarnings(Output& output) : output_(output) {}
    void Failed(const std::string& reader, const std::string& why) {
        if (count_++ == 0)
            output_.Warning("warning: " + why + "; the installs of " + reader + " are not recorded there");
    }
    void End() {
        if (const int more = count_.load() - 1; more > 0)
            output_.Warning("warning: the installs of " + std::to_string(more) +
                            " more readers are not recorded in the history");
    }

  private:
    Output& output_;
    std::atomic<int> count_{0};
};

int Run(int argc, char** argv);

// Standard output is flushed and judged last of all, as the coreutils do: output that could
// not be written (a full disk, a closed pipe) is an error of the run, unless a worse one ended it.
// Judged once, told once; the status the process ends with.
int WithOutputJudged(int status) {
    static bool judged = false;
    if (!judged) {
        judged = true;
        int lost = g_lostOutput;
        if (!g_lostOutputText.empty()) {
            // The output takes nothing (its cut write dropped): only the error output is told,
            // where it takes the line now, as an error output nobody reads holds no end either.
            const std::string text = "zv-update: write error: " + g_lostOutputText + "\n";
            pollfd err{STDERR_FILENO, POLLOUT, 0};
            if (::poll(&err, 1, 0) == 1 && (err.revents & POLLOUT) != 0) {
                [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
            }
        } else {
            const bool earlier = std::ferror(stdout) != 0;
            if (std::fflush(stdout) != 0 && lost == 0) lost = errno;
            if (lost == 0 && earlier) lost = EIO;
            if (lost != 0) std::fprintf(stderr, "zv-update: write error: %s\n", std::strerror(lost));
        }
        g_lostOutput = lost;
    }
    if (g_lostOutput != 0 && (status == kExitOk || status == kExitRefused)) status = kExitFailed;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return WithOutputJudged(Run(argc, argv));
}

namespace {

int Run(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask (blocked before main
    // already), and the thread that takes them runs before any input is read.
    Interrupts::Block();
    Interrupts interrupts;
    interrupts.Start();
    // A reader of the output that went away (a pipe closed early) must not end the process in
    // the middle of an update: the writes fail, and the runs go on to their end.
    signal(SIGPIPE, SIG_IGN);
    // Each reader at work holds a connection and its update log open: many readers at once
    // take more descriptors than the usual soft limit of 1024 allows, and the hard limit is
    // the user's to use.
    struct rlimit limits {};
    if (getrlimit(RLIMIT_NOFILE, &limits) == 0 && limits.rlim_cur < limits.rlim_max) {
        limits.rlim_cur = limits.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limits);
    }

    CLI::App app{kDescription, "zv-update"};
    app.footer(kFooter);
    // Every complaint of the parser says whose it is, as zv-update's own do.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("zv-update: ") + e.what() + "\nRun with --help for more information.\n";
    });
    std::vector<std::string> files;
    std::string tcp, serial, usb, readersFile, keyFile, logDir, rerunFile, historyDb;
    std::vector<std::string> readerAddresses, trustedKeyFiles;
    int busAddress = kAnyBusAddress;
    int jobs = 8;
    uint64_t historyLimit = 0;
    std::string historySince;
    // --stop-with-parent alone comes from the parser as "true" (the parent as zv-update first
    // sees it), with "=PID" as that PID.
    std::string stopWithParentPid;
    bool check = false, force = false, info = false, json = false, keepLogs = false, trace = false,
         quiet = false, history = false, waitForReaders = false, allowOlder = false;
    auto* fileOption =
        app.add_option("FILE", files,
                       "the firmware update files (*.ulvo.fw.xml): each reader takes the one for its type")
            ->type_name("");
    app.add_option("--tcp", tcp, "a reader on TCP/IP (port 10001 when left out)")->type_name("HOST[:PORT]");
    auto* serialOption =
        app.add_option("--serial", serial,
                       "a reader on a serial device (a path such as /dev/ttyUSB0, or a port number)")
            ->type_name("DEVICE");
    auto* busOption = app.add_option("--bus-address", busAddress,
                                     "the --serial reader's bus address (default 255: any reader)")
                          ->type_name("N")
                          ->check(CLI::Range(0, 255))
                          ->needs(serialOption);
    app.add_option("--usb", usb, "a USB reader by its hexadecimal device id; without: the only one found")
        ->type_name("[ID]");
    app.add_option("--reader", readerAddresses,
                   "a reader: tcp:HOST[:PORT], serial:DEVICE[@BUS] or usb:[ID] (repeatable)")
        ->type_name("ADDRESS")
        ->allow_extra_args(false);
    app.add_option("--readers", readersFile,
                   "a file of readers, one ADDRESS a line, '#' comments (at most 1 MiB)")
        ->type_name("LISTFILE")
        ->check(RegularFile(kMaxReaderListBytes));
    app.add_option("--jobs", jobs, "update at most N readers at once (default 8)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxJobs));
    auto* checkFlag = app.add_flag(
        "--check", check,
        "check the file against each reader and tell what would change; send nothing that changes a reader");
    app.add_flag("--force", force,
                 "write every controller of the file, also where the reader runs its version or this "
                 "host's history of installs would judge it up to date");
    app.add_flag("--allow-older", allowOlder,
                 "where keys are trusted, install a file older than what a reader runs (refused otherwise)");
    auto* waitFlag = app.add_flag(
        "--wait-for-readers", waitForReaders,
        "wait for each reader to answer before its run, at most the longest the files' controllers take to "
        "restart (a reader an earlier run left restarting)");
    auto* stopWithParentFlag =
        app.add_flag("--stop-with-parent", stopWithParentPid,
                     "stop as on SIGTERM when the process that started zv-update ends (a tool's job); "
                     "=PID: that process's id, so that one that ended before zv-update started is "
                     "known (nothing is sent then)")
            ->type_name("[=PID]");
    app.add_flag("--info", info, "print the reader information of the reader(s) instead of updating")
        ->excludes(checkFlag)
        ->excludes(fileOption)
        ->excludes(waitFlag);
    app.add_flag("--history", history,
                 "list what was installed on the readers (of those named with --reader), newest first");
    auto* limitOption = app.add_option("--limit", historyLimit, "--history: only the newest N installs")
                            ->type_name("N")
                            ->check(CLI::Range(uint64_t{1}, uint64_t{INT64_MAX}));
    auto* sinceOption =
        app.add_option("--since", historySince,
                       "--history: only the installs of runs started from DATE on (UTC, as listed: "
                       "YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]])")
            ->type_name("DATE");
    app.add_option("--history-db", historyDb,
                   "the history of installs (default: this host's, /var/lib/zv-update/history.sqlite, "
                   "or ZV_HISTORY_DB; a user's own where the host has none)")
        ->type_name("PATH");
    app.add_option("--key-file", keyFile, "the readers' key (hexadecimal) in a file that only you can read")
        ->type_name("FILE")
        ->check(RegularFile(kMaxKeyFileBytes));
    app.add_option("--trusted-key", trustedKeyFiles,
                   "a minisign public key: files must be signed by it or another trusted key (repeatable)")
        ->type_name("KEY.pub")
        ->allow_extra_args(false)
        ->check(RegularFile(kMaxPublicKeyFileBytes));
    app.add_flag("--json", json, "one JSON object a line on standard output: progress, results, a summary");
    app.add_flag("-q,--quiet", quiet,
                 "no progress: only the results and the table (--json: results, summary)");
    app.add_option("--rerun-list", rerunFile,
                   "keep in FILE the readers not known to be whole, from the start to the end of the run "
                   "(a list for --readers)")
        ->type_name("FILE");
    app.add_option("--log-dir", logDir,
                   "the folder of the update logs and traces (default: the current folder)")
        ->type_name("DIR")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
        ->check(ShortPath(ZVDM_FwUpdModule::kLogDirectorySize));
    app.add_flag("--keep-logs", keepLogs,
                 "keep the update log of a successful run too (a failed run's is always kept)");
    app.add_flag("--trace", trace, "write the protocol trace (and the serial line's) of each run");
    app.set_version_flag("--version", "zv-update " + UpdateToolVersion());

    std::vector<std::string> args = Arguments(argc, argv);
    std::reverse(args.begin(), args.end());  // CLI11 takes them last first
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // --help and --version go to the output as one piece, whose failure is told.
        std::ostringstream out, err;
        const int exit = app.exit(e, out, err);
        WriteOutput(out.str());
        std::fputs(err.str().c_str(), stderr);
        return exit == 0 ? kExitOk : kExitUsage;
    }

    // Before anything is read: a parent that ended meanwhile has stopped the run already.
    if (stopWithParentFlag->count() > 0) {
        // "--stop-with-parent=" comes from the parser as the flag alone: a PID left out is no PID.
        const bool emptyPid = std::any_of(argv + 1, argv + argc, [](const char* arg) {
            return std::strcmp(arg, "--stop-with-parent=") == 0;
        });
        if (emptyPid) stopWithParentPid.clear();
        const std::optional<pid_t> named =
            stopWithParentPid == "true" ? std::optional<pid_t>(0) : ParentPid(stopWithParentPid);
        if (!named)
            return Usage("--stop-with-parent=" + stopWithParentPid +
                         ": give the process id of the process that starts zv-update (a number above 1)");
        if (!StopWithParent(*named)) {
            const std::string which = *named > 0 ? " (process " + stopWithParentPid + ")" : "";
            std::fprintf(
                stderr,
                "zv-update: the process that started it%s has ended (--stop-with-parent): nothing was "
                "sent to any reader\n",
                which.c_str());
            return kExitInterrupted;
        }
    }
    // A history the caller names is the one every writer of the site names (the host's otherwise).
    const HistoryPlace historyPlace =
        historyDb.empty() ? DefaultHistoryPlace() : HistoryPlace{historyDb, true};
    historyDb = historyPlace.path;
    // --history reads the history and reaches no reader: any option but the few it takes would be
    // left unused without a word (a --rerun-list never written, a --key-file never read).
    if (history) {
        for (const CLI::Option* other : app.get_options()) {
            const std::string name = other->get_name();
            if (other->count() == 0 || name == "--history" || name == "--reader" || name == "--json" ||
                name == "--history-db" || name == "--limit" || name == "--since")
                continue;
            return Usage(
                "--history lists the history of installs and reaches no reader: it takes --reader, "
                "--limit, --since, --json and --history-db, not " +
                name);
        }
    }
    for (const CLI::Option* listing : {limitOption, sinceOption}) {
        if (!history && listing->count() > 0)
            return Usage(listing->get_name() + " chooses the rows of --history: give it with --history");
    }

    // ---- the readers: every address that is wrong is told, then every reader named twice
    std::vector<ReaderAddress> addresses;
    std::vector<std::string> errors;
    const auto add = [&](const std::string& text, const std::string& origin) {
        std::string error;
        auto address = ParseReaderAddress(text, &error);
        if (!address) {
            errors.push_back(origin + ": " + error);
            return;
        }
        address->origin = origin;
        addresses.push_back(std::move(*address));
    };
    if (!tcp.empty()) add("tcp:" + tcp, "--tcp");
    if (!serial.empty())
        add("serial:" + serial + (busOption->count() > 0 ? "@" + std::to_string(busAddress) : std::string()),
            "--serial");
    if (app.count("--usb") > 0) add("usb:" + (usb == "*" ? std::string() : usb), "--usb");
    for (const std::string& text : readerAddresses) add(text, "--reader");
    if (history) {
        HistoryFilter filter = HistoryFilterOf(addresses);
        if (sinceOption->count() > 0) {
            const auto since = HistorySince(historySince);
            if (!since)
                errors.push_back("--since: " + Quoted(historySince) +
                                 " is no date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC)");
            filter.since = since.value_or("");
        }
        if (!errors.empty()) return Usage(errors);
        filter.limit = historyLimit;
        // The rows go out as they are read; a listing whose output is lost ends there.
        return ShowHistory(
            historyDb, filter, json,
            [](const std::string& text) {
                WriteOutput(text);
                return g_lostOutput == 0;
            },
            stderr);
    }
    // A rerun list of an earlier run given back: without a reader on it, there is nothing to do.
    ListOrigin listOrigin;
    if (!readersFile.empty()) {
        std::string text, error;
        if (ReadInputFile("the list of readers", readersFile, kMaxReaderListBytes, text, &error) != 0)
            return Usage(error);
        ParseReaderList(text, readersFile, addresses, &errors);
        listOrigin = OriginOfList(text);
    }
    if (!errors.empty()) return Usage(errors);
    if (listOrigin.rerunList && !listOrigin.ended)
        std::fprintf(stderr,
                     "zv-update: warning: the rerun list %s was cut short: the run that wrote it did not end "
                     "(it was killed, crashed or lost its power); every reader on it is run again\n",
                     readersFile.c_str());
    const bool nothingToDo = addresses.empty() && listOrigin.rerunList;
    if (addresses.empty() && !nothingToDo)
        return Usage(
            "no reader given: name one with --tcp, --serial, --usb, --reader or --readers (see --help)");
    for (ReaderAddress& address : addresses) {
        if (address.kind != PortKind::Usb || address.usbId != 0) continue;
        std::string error;
        address.usbId = OnlyUsbReader(&error);
        if (address.usbId == 0) return Usage(error);
    }
    // A TCP reader is one reader under every name of its address: the names are resolved before
    // any run starts.
    const auto hosts = ResolveTcpHosts(addresses, ResolveHost);
    errors = ReadersNamedTwice(addresses, [&](const ReaderAddress& a) { return ReaderKeysOf(a, hosts); });
    if (!errors.empty()) return Usage(errors);

    // ---- what to do
    RunOptions options;
    options.action = info    ? RunOptions::Action::Info
                     : check ? RunOptions::Action::Check
                             : RunOptions::Action::Update;
    options.force = force;
    options.allowOlder = allowOlder;
    options.history = historyPlace;
    options.keepLogs = keepLogs;
    options.trace = trace;
    if (!info && files.empty()) return Usage("the firmware update file is missing (see --help)");
    options.logDirectory = Absolute(logDir.empty() ? "." : logDir);
    std::string error;
    if (ReadReaderKey(keyFile, options.key, &error) != 0) return Usage(error);

    // The keys the files must be signed by: those given and those of the site's folder. A key
    // file that does not read as a key refuses every file, naming itself, at each reader.
    auto keys = std::make_shared<TrustedKeys>();
    // What the user hears of before the runs: on the error output at once, and in JSON also as
    // `warning` events once the output is made.
    std::vector<std::string> warnings;
    const auto warn = [&warnings](const std::string& text) {
        std::fprintf(stderr, "zv-update: warning: %s\n", text.c_str());
        warnings.push_back(text);
    };
    if (!info) {
        for (const std::string& key : trustedKeyFiles) AddTrustedKeyFile(key, *keys);
        AddTrustedKeyFolder(TrustedKeyFolder(), *keys);
        for (const std::string& warning : keys->warnings) warn(warning);
    }
    options.trustedKeys = keys;
    // Each file is read once, before any reader is reached (an unreadable one is told then), and
    // serves every reader that takes it.
    for (const std::string& file : files) {
        FirmwareChoice choice;
        choice.named = file;
        choice.path = Absolute(file);
        if (choice.path.size() > ZVDM_FwUpdModule::kMaxFirmwarePathLength)
            return Usage(file + ": the firmware file's path is too long (at most 255 characters)");
        ZVDM_RLXReaderModule nobody;
        ZVDM_FwUpdModule reading(&nobody);
        // The verdict on its signature goes with the file to every reader that takes it. A file
        // the site does not trust is refused at each reader (exit 3) for that, whatever else is
        // wrong with it: it was not parsed, so it names no reader type either.
        reading.SetTrustedKeys(keys);
        const int rc = reading.ReadFirmwareFile(choice.path.c_str());
        if (rc != 0 && rc != UPD_ERR_NOT_SIGNED) {
            std::string text = reading.GetErrorText(rc);
            if (rc == UPD_ERR_FILE_NOT_FOUND) text = FirmwareFileNotReadText(choice.path.c_str(), text);
            return Usage(file + ": " + text);
        }
        choice.untrusted = rc == UPD_ERR_NOT_SIGNED;
        // Signed under no name: taken, and told.
        if (const std::string& w = reading.SignatureVerdict().warning; rc == 0 && !w.empty())
            warn(file + ": " + w);
        choice.readerType = reading.criteria().readerType;
        choice.hasBootloader = reading.controllerMap().count(CONTROLLER_BL) != 0;
        // A reader is waited for as long as the slowest restart of any file's controllers.
        if (waitForReaders)
            options.waitForReaderMs = std::max(
                options.waitForReaderMs, LongestReaderWaitMs(reading.controllerMap(), choice.readerType));
        choice.shared = SharedFirmwareFile::TakeFrom(reading, choice.path);
        options.files.push_back(std::move(choice));
    }
    if (errors = FilesThatFitOneReader(options.files); !errors.empty()) return Usage(errors);

    // Last of the checks: a usage error leaves an earlier list where it is. No output names a
    // file the run reads: the rerun list replaces its file as the run starts, and a kill before
    // every result came would lose what the run was to read. A rerun list given back as the
    // --readers of the run that keeps it is the one exception: it was read whole, and every
    // reader on it is on the new list before the first one starts.
    std::vector<std::pair<std::string, std::string>> inputs{{"the list of --readers", readersFile},
                                                            {"the --key-file", keyFile}};
    for (const FirmwareChoice& f : options.files) inputs.emplace_back("the firmware file " + f.named, f.path);
    for (const std::string& key : trustedKeyFiles) inputs.emplace_back("the --trusted-key " + key, key);
    if (const std::string what = rerunFile.empty() ? "" : InputNamedBy(rerunFile, inputs);
        !what.empty() && !(what == inputs.front().first && listOrigin.rerunList))
        return Usage("--rerun-list: " + rerunFile + " is " + what +
                     ", which the list would replace as the run starts: name another file");
    if (const std::string what = InputNamedBy(historyDb, inputs); !what.empty())
        return Usage("--history-db: " + historyDb + " is " + what + ": name another file");
    std::vector<std::string> names;
    for (const ReaderAddress& address : addresses) names.push_back(address.text);
    // From here on a signal stops the runs (before any has started, none starts): what the run
    // writes is written whole.
    interrupts.InputRead();
    RerunList rerun;
    if (!rerunFile.empty() && rerun.Open(rerunFile, names, &error) != 0) return Usage(error);
    if (nothingToDo) {
        std::fprintf(stderr, "zv-update: no reader to run again (%s holds none)\n", readersFile.c_str());
        if (json) {
            Output::Options form;
            form.form = Output::Form::Json;
            const auto output = Output::Make(form, {});
            // A signal ends the wait for the output, as at the end of a run.
            interrupts.OutputEnds(*output);
            output->Summary({}, kExitOk);
            if (!output->Finish()) g_lostOutputText = output->LostText();
            interrupts.Stop();
            g_lostOutput = output->WriteError();
        }
        // The list tells the status the process ends with: with the summary's output lost, 1.
        const int exit = WithOutputJudged(kExitOk);
        rerun.Close(exit);
        return exit;
    }

    // ---- the runs
    Output::Options form;
    form.form = json                      ? Output::Form::Json
                : ::isatty(STDOUT_FILENO) ? Output::Form::Terminal
                                          : Output::Form::Plain;
    form.quiet = quiet;
    const auto output = Output::Make(form, names);
    if (json && !quiet) {
        for (const std::string& warning : warnings) output->Message("warning", warning);
    }
    rerun.TellFailuresTo([&output](const std::string& text) { output->Warning(text); });
    RouteMessageBoxesToRuns();
    DeviceIdsOfRun deviceIds(names);
    options.deviceIds = &deviceIds;
    std::vector<std::unique_ptr<ReaderRun>> runs;
    for (size_t i = 0; i < addresses.size(); ++i)
        runs.push_back(std::make_unique<ReaderRun>(i, addresses[i], options, *output));
    std::vector<ReaderResult> results(addresses.size());
    // Each reader's installs go into the history as its result comes.
    const InstallHistory store(historyDb);
    HistoryWarnings historyWarnings(*output);
    interrupts.Attach(runs, *output);
    // The runs, by as many workers as --jobs allows; a run put back (a reader the history is to
    // judge before every reader of the call has told its device id) runs again once all have
    // started, its line's order kept.
    std::mutex deferredMutex;
    std::vector<size_t> deferred;
    const auto runAll = [&](const std::vector<std::vector<size_t>>& queues) {
        std::atomic<size_t> next{0};
        const size_t workers = std::min(queues.size(), static_cast<size_t>(jobs));
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w) {
            // A thread the system refuses (its limit of tasks) leaves the readers to those made.
            try {
                threads.emplace_back([&] {
                    for (size_t q; (q = next++) < queues.size();) {
                        for (const size_t i : queues[q]) {
                            ReaderResult result = runs[i]->Execute();
                            if (result.deferred) {
                                std::lock_guard<std::mutex> lock(deferredMutex);
                                deferred.push_back(i);
                                continue;
                            }
                            results[i] = std::move(result);
                            rerun.Ended(i, results[i]);
                            if (std::string why; store.Add(results[i].installs, &why) != 0)
                                historyWarnings.Failed(results[i].reader, why);
                        }
                    }
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        for (std::thread& t : threads) t.join();
        return !threads.empty();
    };
    if (!runAll(Queues(addresses))) {
        interrupts.Stop();
        rerun.Close(kExitFailed);
        std::fprintf(stderr, "zv-update: no thread could be started for the readers; nothing was sent\n");
        return kExitFailed;
    }
    if (!deferred.empty()) {
        std::sort(deferred.begin(), deferred.end());
        std::vector<ReaderAddress> again;
        for (const size_t i : deferred) again.push_back(addresses[i]);
        std::vector<std::vector<size_t>> queues = Queues(again);
        for (auto& queue : queues)
            for (size_t& i : queue) i = deferred[i];
        deferred.clear();
        if (!runAll(queues)) {
            // No thread for them: they end as not run (on the rerun list).
            for (const auto& queue : queues) {
                for (const size_t i : queue) {
                    results[i].reader = addresses[i].text;
                    results[i].status = Status::Failed;
                    results[i].text = "The Reader was not run again: no thread could be started for it.";
                    rerun.Ended(i, results[i]);
                }
            }
        }
    }
    historyWarnings.End();
    int exit = ExitStatus(results, interrupts.Interrupted());
    // The results and the summary go out before the end, the progress still queued given up: an
    // output nobody reads (or reads slowly) holds the exit at most kOutputEndBound, and a signal
    // ends that wait at once; what it did not take is lost, and the run ends 1 for it. The rerun
    // list's last line then tells the status the process ends with, the lost output's included.
    interrupts.OutputEnds(*output);
    output->Summary(results, exit);
    if (!output->Finish()) g_lostOutputText = output->LostText();
    interrupts.Stop();
    g_lostOutput = output->WriteError();
    exit = WithOutputJudged(exit);
    rerun.Close(exit);
    return exit;
}

}  // namespace

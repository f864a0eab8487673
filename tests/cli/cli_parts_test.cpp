// The pieces of zv-update under its runs: reader addresses, list files and the names of one
// reader, the files a user names, the key's sources, when a reader counts as up to date, and the
// statuses a run ends with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/file_choice.h"
#include "cli/input_file.h"
#include "cli/interrupts.h"
#include "cli/reader_address.h"
#include "cli/reader_identity.h"
#include "cli/reader_key.h"
#include "cli/rerun_list.h"
#include "cli/results.h"
#include "library/reader/reader_info.h"
#include "tests/common/real_time.h"
#include "tests/common/temp_dir.h"
#include "update/update_plan.h"

namespace {

using namespace zv::cli;

TEST(ReaderAddresses, KindsPortsAndRefusals) {
    struct Case {
        std::string text;
        bool ok;
        PortKind kind;
        std::string host;
        int port;
        std::string device;
        int bus;
        uint32_t usb;
    };
    const Case cases[] = {
        {"tcp:192.168.10.20", true, PortKind::Tcp, "192.168.10.20", 10001, "", 255, 0},
        {"tcp:reader-7.hall:4001", true, PortKind::Tcp, "reader-7.hall", 4001, "", 255, 0},
        {"tcp:[::1]:10002", true, PortKind::Tcp, "::1", 10002, "", 255, 0},
        {"tcp:::1", true, PortKind::Tcp, "::1", 10001, "", 255, 0},
        {"serial:/dev/ttyUSB0", true, PortKind::Serial, "", 10001, "/dev/ttyUSB0", 255, 0},
        {"serial:/dev/ttyUSB0@3", true, PortKind::Serial, "", 10001, "/dev/ttyUSB0", 3, 0},
        {"serial:33@0", true, PortKind::Serial, "", 10001, "33", 0, 0},
        {"usb:1A2B", true, PortKind::Usb, "", 10001, "", 255, 0x1A2B},
        {"usb:0x00ff", true, PortKind::Usb, "", 10001, "", 255, 0xFF},
        {"usb:", true, PortKind::Usb, "", 10001, "", 255, 0},
        {"tcp:", false, {}, "", 0, "", 0, 0},
        {"tcp:host:0", false, {}, "", 0, "", 0, 0},
        {"tcp:host:65536", false, {}, "", 0, "", 0, 0},
        {"tcp:host:12ab", false, {}, "", 0, "", 0, 0},
        {"tcp:bad host", false, {}, "", 0, "", 0, 0},
        {"serial:", false, {}, "", 0, "", 0, 0},
        {"serial:/dev/ttyS0@256", false, {}, "", 0, "", 0, 0},
        {"serial:/dev/a#b", false, {}, "", 0, "", 0, 0},  // a list read again would cut it at '#'
        {"usb:0", false, {}, "", 0, "", 0, 0},
        {"usb:xyz", false, {}, "", 0, "", 0, 0},
        {"usb:123456789", false, {}, "", 0, "", 0, 0},
        {"ftp:host", false, {}, "", 0, "", 0, 0},
        {"192.168.10.20", false, {}, "", 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto address = ParseReaderAddress(c.text, &error);
        ASSERT_EQ(c.ok, address.has_value()) << c.text << ": " << error;
        if (!address) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(c.text, address->text);  // a reader is named as it was given
        EXPECT_EQ(c.kind, address->kind) << c.text;
        EXPECT_EQ(c.host, address->host) << c.text;
        if (c.kind == PortKind::Tcp) {
            EXPECT_EQ(c.port, address->tcpPort) << c.text;
        }
        EXPECT_EQ(c.device, address->device) << c.text;
        if (c.kind == PortKind::Serial) {
            EXPECT_EQ(c.bus, address->busAddress) << c.text;
        }
        EXPECT_EQ(c.usb, address->usbId) << c.text;
    }
}

TEST(ReaderAddresses, ListFileLinesCommentsAndEveryBadLine) {
    std::vector<ReaderAddress> addresses;
    std::vector<std::string> errors;
    // A byte-order mark before the first address, CRLF line ends, comments after addresses.
    EXPECT_TRUE(ParseReaderList(
        "\xEF\xBB\xBFtcp:10.0.0.1  # door\r\n\n# hall 3\ntcp:10.0.0.2:4001\nserial:/dev/ttyUSB0@2",
        "hall.txt", addresses, &errors))
        << errors.front();
    ASSERT_EQ(3u, addresses.size());
    EXPECT_EQ("tcp:10.0.0.1", addresses[0].text);
    EXPECT_EQ("10.0.0.1", addresses[0].host);
    EXPECT_EQ("hall.txt:1", addresses[0].origin);
    EXPECT_EQ(4001, addresses[1].tcpPort);
    EXPECT_EQ("hall.txt:4", addresses[1].origin);
    EXPECT_EQ(2, addresses[2].busAddress);

    // Every bad line is told with its number; the good ones are taken all the same.
    addresses.clear();
    EXPECT_FALSE(ParseReaderList("tcp:10.0.0.1\nbogus\n# fine\ntcp:10.0.0.2:x\n\nusb:zz\ntcp:10.0.0.3\n",
                                 "hall.txt", addresses, &errors));
    ASSERT_EQ(3u, errors.size());
    EXPECT_EQ(0u, errors[0].find("hall.txt:2: \"bogus\": ")) << errors[0];
    EXPECT_EQ(0u, errors[1].find("hall.txt:4: ")) << errors[1];
    EXPECT_EQ(0u, errors[2].find("hall.txt:6: ")) << errors[2];
    EXPECT_EQ(2u, addresses.size());

    // A byte-order mark anywhere but at the start, or a control character, is shown, never
    // passed on invisibly to a host or device name.
    errors.clear();
    addresses.clear();
    EXPECT_FALSE(ParseReaderList("tcp:10.0.0.1\n\xEF\xBB\xBFtcp:10.0.0.2\nserial:/dev/tty\x01S0\n", "l",
                                 addresses, &errors));
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ(0u, errors[0].find("l:2: \"\\xEF\\xBB\\xBFtcp:10.0.0.2\"")) << errors[0];
    EXPECT_NE(std::string::npos, errors[1].find("\\x01")) << errors[1];
    // A long line is cut in the message.
    errors.clear();
    EXPECT_FALSE(ParseReaderList(std::string(100000, 'x'), "l", addresses, &errors));
    ASSERT_EQ(1u, errors.size());
    EXPECT_LT(errors[0].size(), 300u) << errors[0].size();
}

// Names of one reader: a TCP reader under every name of its address, a serial reader under its
// line and bus address. Resolved by a stand-in for the system's resolver, so the table does
// not depend on the machine's hosts file.
TEST(ReaderIdentity, OneReaderUnderEveryNameOfItsAddress) {
    const HostResolver resolve = [](const std::string& host) -> std::vector<std::string> {
        if (host == "localhost") return {"::1", "127.0.0.1"};
        if (host == "reader-7.hall") return {"10.0.0.7"};
        return NumericHost(host);
    };
    struct Case {
        std::vector<std::string> readers;
        std::vector<std::string> told;  // the start of each message
    };
    const Case cases[] = {
        {{"tcp:127.0.0.1:5000", "tcp:localhost:5000", "tcp:127.1:5000", "tcp:LOCALHOST:5000"},
         {"l:2: \"tcp:localhost:5000\" is named twice: also on l:1 (\"tcp:127.0.0.1:5000\")",
          "l:3: \"tcp:127.1:5000\" is named twice: also on l:1",
          "l:4: \"tcp:LOCALHOST:5000\" is named twice"}},
        {{"tcp:127.0.0.1:5000", "tcp:127.0.0.1:5001", "tcp:[::1]:5000", "tcp:127.0.0.2:5000"}, {}},
        {{"tcp:[::1]:5000", "tcp:localhost:5000"}, {"l:2: "}},
        {{"tcp:10.0.0.7", "tcp:reader-7.hall:10001"}, {"l:2: "}},
        {{"tcp:nowhere.invalid", "tcp:NOWHERE.invalid:10001", "tcp:elsewhere.invalid"}, {"l:2: "}},
        {{"usb:1A", "usb:0x001a", "usb:1B"}, {"l:2: "}},
        {{"serial:7@3", "serial:7@4", "serial:7@3"}, {"l:3: \"serial:7@3\" is named twice: also on l:1"}},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& r : c.readers) list += r + "\n";
        std::vector<ReaderAddress> addresses;
        std::vector<std::string> errors;
        ASSERT_TRUE(ParseReaderList(list, "l", addresses, &errors)) << list;
        const auto hosts = ResolveTcpHosts(addresses, resolve);
        const auto told =
            ReadersNamedTwice(addresses, [&](const ReaderAddress& a) -> std::vector<std::string> {
                if (a.kind == PortKind::Tcp) return TcpReaderKeys(a, hosts);
                if (a.kind == PortKind::Usb) return {"usb " + std::to_string(a.usbId)};
                return {a.device + "@" + std::to_string(a.busAddress)};
            });
        ASSERT_EQ(c.told.size(), told.size()) << list << (told.empty() ? "" : told.front());
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(0u, told[i].find(c.told[i])) << told[i];
    }
}

// The system's resolver: the names of the loop-back address are one reader.
TEST(ReaderIdentity, TheSystemResolvesTheLoopbackNames) {
    const auto numeric = ResolveHost("127.1");
    ASSERT_EQ(1u, numeric.size());
    EXPECT_EQ("127.0.0.1", numeric[0]);
    const auto local = ResolveHost("LocalHost");
    EXPECT_FALSE(local.empty());
    EXPECT_TRUE(NumericHost("localhost").empty());  // a name is no numeric address
    EXPECT_TRUE(ResolveHost("").empty());
}

// The files a user names: regular files within their bound only, told at once, a FIFO never
// opened (its open would wait for a writer for good).
TEST(InputFiles, RegularFilesWithinTheirBoundOnly) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string big = dir.Write("big", std::string(kMaxReaderListBytes + 1, '#'));
    const std::string fits = dir.Write("fits", std::string(kMaxReaderListBytes, '#'));
    struct Case {
        std::string path;
        std::string says;  // "" read
    };
    const Case cases[] = {
        {fifo, "is a FIFO, not a regular file"},
        {dir.Path(), "is a folder, not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
        {"/dev/null", "is a device, not a regular file"},
        {big, "is larger than 1048576 bytes"},
        {dir.File("missing"), "does not exist"},
        {fits, ""},
    };
    for (const Case& c : cases) {
        std::string text, error;
        const int rc = ReadInputFile("the list of readers", c.path, kMaxReaderListBytes, text, &error);
        EXPECT_EQ(c.says.empty() ? 0 : -1, rc) << c.path << ": " << error;
        EXPECT_EQ(c.says, InputFileProblem(c.path, kMaxReaderListBytes)) << c.path;
        if (c.says.empty()) {
            EXPECT_EQ(kMaxReaderListBytes, text.size());
        } else {
            EXPECT_EQ("the list of readers " + c.path + " " + c.says, error);
        }
    }
}

class KeySources : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv("ZV_AUTHENTICATION_KEY"); }
    void TearDown() override { unsetenv("ZV_AUTHENTICATION_KEY"); }
    std::string KeyFile(const std::string& text, mode_t mode) {
        const std::string path = dir_.Write("key", text);
        chmod(path.c_str(), mode);
        return path;
    }
    TempDir dir_;
};

TEST_F(KeySources, APrivateFileTheEnvironmentOrNone) {
    ReaderKey key;
    std::string error;
    EXPECT_EQ(0, ReadReaderKey("", key, &error));
    EXPECT_FALSE(key.given);

    const std::string aes128(32, 'a'), aes256(64, '7');
    EXPECT_EQ(0, ReadReaderKey(KeyFile("  " + aes128 + "\n", 0600), key, &error)) << error;
    EXPECT_TRUE(key.given);
    EXPECT_EQ(std::string(32, 'A'), key.hex);
    EXPECT_EQ(0, key.type);
    EXPECT_EQ(0, ReadReaderKey(KeyFile(std::string(48, '1'), 0400), key, &error)) << error;
    EXPECT_EQ(1, key.type);

    setenv("ZV_AUTHENTICATION_KEY", aes256.c_str(), 1);
    EXPECT_EQ(0, ReadReaderKey("", key, &error));
    EXPECT_EQ(2, key.type);
    EXPECT_EQ(aes256, key.hex);
    setenv("ZV_AUTHENTICATION_KEY", "1234", 1);
    EXPECT_EQ(-1, ReadReaderKey("", key, &error));
    EXPECT_FALSE(key.given);
    EXPECT_EQ(std::string::npos, error.find("1234")) << error;
}

TEST_F(KeySources, FilesOthersCanReadOrThatHoldNoKeyAreRefused) {
    struct Case {
        std::string content;
        mode_t mode;
        const char* says;
    };
    const std::string key(64, 'C');
    const Case cases[] = {
        {key, 0644, "chmod 600"},
        {key, 0640, "chmod 600"},
        {key, 0602, "chmod 600"},
        {key.substr(0, 63), 0600, "holds no key"},
        {key + "Z", 0600, "holds no key"},
        {std::string(70000, '0'), 0600, "is larger than 4096 bytes"},
        {"\xEF\xBB" + key, 0600, "holds no key"},
    };
    for (const Case& c : cases) {
        ReaderKey read;
        std::string error;
        EXPECT_EQ(-1, ReadReaderKey(KeyFile(c.content, c.mode), read, &error)) << c.says;
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
        EXPECT_EQ(std::string::npos, error.find(key)) << error;
        EXPECT_FALSE(read.given);
    }
    std::string error;
    ReaderKey read;
    const std::string link = dir_.File("link");
    std::filesystem::create_symlink(KeyFile(key, 0600), link);
    EXPECT_EQ(-1, ReadReaderKey(link, read, &error));
    EXPECT_NE(std::string::npos, error.find("symbolic link")) << error;
    EXPECT_EQ(-1, ReadReaderKey(dir_.Path(), read, &error));
    EXPECT_NE(std::string::npos, error.find("is a folder, not a regular file")) << error;
    EXPECT_EQ(-1, ReadReaderKey(dir_.File("missing"), read, &error));
    // A FIFO is told at once: its open would wait for a writer.
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(-1, ReadReaderKey(fifo, read, &error));
    EXPECT_NE(std::string::npos, error.find("is a FIFO, not a regular file")) << error;
    EXPECT_EQ(-1, ReadReaderKey("/dev/zero", read, &error));
    EXPECT_NE(std::string::npos, error.find("is a device")) << error;
}

// An editor's byte-order mark before the digits is passed over.
TEST_F(KeySources, AByteOrderMarkIsPassedOver) {
    ReaderKey key;
    std::string error;
    EXPECT_EQ(0, ReadReaderKey(KeyFile("\xEF\xBB\xBF" + std::string(32, 'b') + "\r\n", 0600), key, &error))
        << error;
    EXPECT_EQ(std::string(32, 'B'), key.hex);
}

// A reader is up to date when it tells every running version and each is the file's.
TEST(UpToDate, EveryVersionToldAndTheSame) {
    const auto update = [](std::string from, std::string to, bool possible = true) {
        PlannedUpdate u;
        u.from = std::move(from);
        u.to = std::move(to);
        u.possible = possible;
        return u;
    };
    EXPECT_TRUE(RunsVersion(update("1.9.0", "01.09.00")));
    EXPECT_TRUE(RunsVersion(update("2.1", "2.1.0")));   // a bootloader tells two numbers
    EXPECT_FALSE(RunsVersion(update("2.1", "2.1.1")));  // the field it does not tell may differ
    EXPECT_FALSE(RunsVersion(update("1.8.3", "1.9.0")));
    EXPECT_FALSE(RunsVersion(update("2.0.0", "1.9.0")));  // a newer one is not the file's either
    EXPECT_FALSE(RunsVersion(update("", "1.3.0")));       // not told: a type-84 bootloader
    EXPECT_FALSE(RunsVersion(update("1.9.0", "new")));

    UpdatePlan plan;
    EXPECT_FALSE(PlanIsDone(plan));  // nothing to install is no update done
    plan.updates = {update("1.9.0", "1.9.0")};
    EXPECT_TRUE(PlanIsDone(plan));
    plan.updates.push_back(update("", "1.3.0"));
    EXPECT_FALSE(PlanIsDone(plan));
    plan.updates.back() = update("1.9.0", "1.9.0", false);
    EXPECT_FALSE(PlanIsDone(plan));
}

// A reader tells the version of its active ACC bank only: a file of ACC banks is never judged
// installed from it, though each bank carries the version the reader runs.
TEST(UpToDate, AnAccBankIsNeverJudgedByTheActiveBanksVersion) {
    ReaderInfo info;
    info.SetModeValid(0x00, true);
    info.AccInfo = {1, 9, 0, 0, 0, 0, 0};
    info.SetModeValid(0x01, true);
    const auto acc = [](int bank) {
        auto r = std::make_unique<FirmwareControllerRecord>();
        r->controllerType = CONTROLLER_ACC;
        r->firmwareVersion = "1.9.0";
        if (bank > 0) {
            r->hasBankNumber = 1;
            r->bankNumber = static_cast<uint32_t>(bank);
        }
        return r;
    };
    FirmwareUpdateData whole;
    whole.AddRecord(acc(0));
    EXPECT_TRUE(PlanIsDone(PlanUpdates(whole, info)));
    FirmwareUpdateData banks;
    banks.AddRecord(acc(1));
    banks.AddRecord(acc(2));
    const UpdatePlan plan = PlanUpdates(banks, info);
    ASSERT_EQ(2u, plan.updates.size()) << plan.text;
    EXPECT_EQ("", plan.updates[0].from);
    EXPECT_FALSE(PlanIsDone(plan));
}

TEST(ExitStatuses, WorstOutcomeWinsAndAnInterruptAboveAll) {
    const auto with = [](std::vector<Status> statuses) {
        std::vector<ReaderResult> results;
        for (Status s : statuses) {
            results.emplace_back();
            results.back().status = s;
        }
        return results;
    };
    EXPECT_EQ(0, ExitStatus(with({Status::Updated, Status::UpToDate}), false));
    EXPECT_EQ(0, ExitStatus(with({Status::Ready, Status::Read}), false));
    EXPECT_EQ(3, ExitStatus(with({Status::Updated, Status::Refused}), false));
    EXPECT_EQ(1, ExitStatus(with({Status::Refused, Status::Failed}), false));
    EXPECT_EQ(1, ExitStatus(with({Status::Refused, Status::Unreachable}), false));
    // A cancelled reader ends 130 whatever else was noted of the interrupt.
    EXPECT_EQ(130, ExitStatus(with({Status::Updated, Status::Cancelled}), false));
    EXPECT_EQ(130, ExitStatus(with({Status::Failed, Status::Cancelled}), false));
    EXPECT_EQ(130, ExitStatus(with({Status::Updated, Status::Cancelled}), true));
}

ControllerOutcome Entry(const std::string& kind, Outcome outcome) {
    ControllerOutcome c;
    c.kind = kind;
    c.outcome = outcome;
    return c;
}

// A run that stopped is cancelled only where every controller is whole; a reader is run again
// when it failed, was unreachable or cancelled, or a controller is not whole.
TEST(Statuses, CancelledOnlyWhenWholeAndWhoIsRunAgain) {
    const std::vector<ControllerOutcome> whole{
        Entry("ACC", Outcome::Updated), Entry("BL", Outcome::Untouched), Entry("RFC", Outcome::UpToDate)};
    EXPECT_EQ(Status::Cancelled, StoppedStatus(whole));
    EXPECT_EQ(Status::Cancelled, StoppedStatus({}));  // nothing of the file was started
    for (const Outcome broken : {Outcome::Incomplete, Outcome::Erased}) {
        auto left = whole;
        left.push_back(Entry("BL", broken));
        EXPECT_EQ(Status::Failed, StoppedStatus(left)) << OutcomeName(broken);
        ReaderResult updated;
        updated.status = Status::Updated;
        updated.controllers = left;
        EXPECT_TRUE(NeedsRerun(updated));
    }
    const std::pair<Status, bool> rerun[] = {
        {Status::Updated, false},    {Status::UpToDate, false}, {Status::Ready, false},
        {Status::Refused, false},    {Status::Read, false},     {Status::Failed, true},
        {Status::Unreachable, true}, {Status::Cancelled, true},
    };
    for (const auto& [status, again] : rerun) {
        ReaderResult r;
        r.status = status;
        r.controllers = whole;
        EXPECT_EQ(again, NeedsRerun(r)) << StatusName(status);
    }
}

// A rerun list says what it is on its first line and that its run ended on its last; only then
// is it whole.
TEST(RerunLists, WhatAListSaysOfItself) {
    const std::string head = kRerunListHead;
    const struct {
        std::string text;
        bool rerun, ended;
    } cases[] = {
        {head + "\ntcp:10.0.0.1\n# the run ended 2026-12-16T05:56:12.345Z with exit status 1\n", true, true},
        {head + "\n# the run ended 2026-12-16T05:56:12.345Z with exit status 0\n", true, true},
        {head + "\r\ntcp:10.0.0.1\r\n# the run ended x\r\n\r\n  \n", true, true},  // CRLF, blank lines after
        {"\xEF\xBB\xBF" + head + "\ntcp:10.0.0.1\n# the run ended x", true, true},
        {head + "\ntcp:10.0.0.1\ntcp:10.0.0.2\n", true, false},  // cut short
        {head + "\n", true, false},
        {head + "\n# the run ended x\ntcp:10.0.0.1\n", true, false},  // not the last line
        {"# hall 3\ntcp:10.0.0.1\n# the run ended x\n", false, false},
        {"tcp:10.0.0.1\n" + head + "\n", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        const ListOrigin origin = OriginOfList(c.text);
        EXPECT_EQ(c.rerun, origin.rerunList) << c.text;
        EXPECT_EQ(c.ended, origin.ended) << c.text;
    }
}

// The journal: every reader from the start, each taken off when it ends whole, the last line at
// the end; each state a whole file of the user's own, nothing left beside it; a name that is no
// file of the user's own is refused before anything is written.
TEST(RerunLists, AJournalReplacedWholeAtEachChange) {
    TempDir dir;
    const std::string path = dir.File("again.txt");
    // What a run killed in a write left beside the list goes; a running process's stays.
    const std::string gone = dir.Write(".again.txt.4194305.tmp", "tcp:a\n");
    const std::string running = dir.Write(".again.txt." + std::to_string(::getppid()) + ".tmp", "tcp:a\n");
    RerunList list;
    std::string error;
    ASSERT_EQ(0, list.Open(path, {"tcp:a", "tcp:b", "tcp:c"}, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(running));
    std::filesystem::remove(running);
    const auto text = [&] { return TempDir::Read(path); };
    const std::string head = std::string(kRerunListHead) + "\n";
    EXPECT_EQ(head + "tcp:a\ntcp:b\ntcp:c\n", text());
    ReaderResult whole;
    whole.status = Status::Updated;
    ReaderResult failed;
    failed.status = Status::Failed;
    list.Ended(1, whole);
    EXPECT_EQ(head + "tcp:a\ntcp:c\n", text());
    list.Ended(0, failed);
    EXPECT_EQ(head + "tcp:a\ntcp:c\n", text());
    list.Close(1);
    const std::string last = text().substr((head + "tcp:a\ntcp:c\n").size());
    EXPECT_EQ(0u, last.find("# the run ended ")) << last;
    const std::string tail = "Z with exit status 1\n";
    EXPECT_EQ(last.size() - tail.size(), last.find(tail)) << last;
    struct stat st {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()),
                               std::filesystem::directory_iterator()));

    // Readers ending at once on many threads: each change is in the file when its call returns.
    // The readers of the run before on the list, which this one does not run, stay after its own.
    RerunList many;
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back("tcp:10.0.0." + std::to_string(i));
    ASSERT_EQ(0, many.Open(path, names, &error)) << error;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); ++i) {
        threads.emplace_back([&, i] {
            const bool ended = i % 2 == 0;
            many.Ended(i, ended ? whole : failed);
            const bool listed = TempDir::Read(path).find("\n" + names[i] + "\n") != std::string::npos;
            EXPECT_NE(ended, listed) << names[i];
        });
    }
    for (auto& t : threads) t.join();
    std::vector<ReaderAddress> left;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseReaderList(TempDir::Read(path), "again.txt", left, &errors));
    ASSERT_EQ(34u, left.size());
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(names[2 * i + 1], left[i].text);
    EXPECT_EQ("tcp:a", left[32].text);
    EXPECT_EQ("tcp:c", left[33].text);

    const std::string target = dir.Write("target", "keep\n");
    std::filesystem::create_symlink(target, dir.File("link.txt"));
    std::filesystem::create_directory(dir.File("folder"));
    for (const std::string& refused : {dir.File("link.txt"), dir.File("folder")}) {
        RerunList other;
        EXPECT_EQ(-1, other.Open(refused, {"tcp:a"}, &error)) << refused;
        EXPECT_EQ(0u, error.find("the rerun list " + refused + " cannot be written: ")) << error;
    }
    EXPECT_EQ("keep\n", TempDir::Read(target));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
}

// Which file a reader takes among several: the one for its type, and among those the one whose
// ports take the reader's; files that one reader could both take are named before any run.
TEST(FileChoice, EachReaderTakesTheFileForItsTypeAndPort) {
    const std::vector<FirmwareChoice> files{
        {"acc-bl.xml", "/f/acc-bl.xml", nullptr, 84, true},
        {"acc.xml", "/f/acc.xml", nullptr, 84, false},
        {"fpga.xml", "/f/fpga.xml", nullptr, 44, false},
    };
    const struct {
        unsigned type;
        PortKind port;
        int file;
    } cases[] = {
        {84, PortKind::Tcp, 0},
        {84, PortKind::Serial, 1},
        {84, PortKind::Usb, 1},
        {44, PortKind::Tcp, 2},
        {44, PortKind::Usb, 2},
        {45, PortKind::Tcp, kNoFileFits},
        {100, PortKind::Tcp, kNoFileFits},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.file, ChooseFile(files, c.type, c.port)) << c.type << " " << static_cast<int>(c.port);
    EXPECT_TRUE(FilesThatFitOneReader(files).empty());
    // One file is every reader's: the check against the reader says why it does not fit.
    EXPECT_EQ(0, ChooseFile({files[1]}, 45, PortKind::Tcp));
    // The only file for a type is the reader's whatever its port: the check names the port it needs.
    EXPECT_EQ(1, ChooseFile({files[2], files[1]}, 84, PortKind::Tcp));
    EXPECT_EQ(
        0u,
        NoFileFitsText(files, "RM-45")
            .find(
                "None of the firmware files is specified for the detected Reader (RM-45): acc-bl.xml is for "
                "readers of type 84, acc.xml for type 84, fpga.xml for type 44."));

    const std::vector<FirmwareChoice> twice{files[0],
                                            files[1],
                                            {"bl.xml", "/f/bl.xml", nullptr, 84, true},
                                            {"fpga-2.xml", "/f/fpga-2.xml", nullptr, 44, false}};
    EXPECT_EQ((std::vector<std::string>{
                  "acc-bl.xml and bl.xml both fit a reader of type 84 over TCP/IP: give one of them",
                  "fpga.xml and fpga-2.xml both fit a reader of type 44 over TCP/IP: give one of them"}),
              FilesThatFitOneReader({twice[0], twice[1], twice[2], files[2], twice[3]}));
    EXPECT_EQ(kSeveralFilesFit, ChooseFile(twice, 84, PortKind::Tcp));

    // A file refused by its signature was never read, so its reader type is nobody's: a reader
    // that another file is for takes that one, any other reader the refused file, to be told
    // why it is refused; it fits no reader twice.
    FirmwareChoice untrusted{"unsigned.xml", "/f/unsigned.xml", nullptr, 0, false};
    untrusted.untrusted = true;
    const std::vector<FirmwareChoice> withUntrusted{files[0], untrusted, files[2], untrusted};
    EXPECT_EQ(0, ChooseFile(withUntrusted, 84, PortKind::Tcp));
    EXPECT_EQ(2, ChooseFile(withUntrusted, 44, PortKind::Tcp));
    EXPECT_EQ(1, ChooseFile(withUntrusted, 45, PortKind::Tcp));
    EXPECT_EQ(1, ChooseFile(withUntrusted, 0, PortKind::Serial));
    EXPECT_TRUE(FilesThatFitOneReader(withUntrusted).empty());
}

// A reader's rows in the history, by any name of its address.
TEST(HistoryAddresses, TheRowsOfAReaderUnderItsNames) {
    const struct {
        std::string recorded;
        std::string named;
        bool of;
    } cases[] = {
        {"tcp:10.0.0.7:10001", "tcp:10.0.0.7", true},
        {"tcp:10.0.0.7:10001", "tcp:10.0.0.7:10001", true},
        {"tcp:10.0.0.7:4001", "tcp:10.0.0.7", false},
        {"tcp:[::1]:10002", "tcp:[::1]:10002", true},
        {"usb:1A2B", "usb:0x1a2b", true},
        {"usb:1A2B", "usb:1A2C", false},
        {"serial:/dev/nowhere0@3", "serial:/dev/nowhere0@3", true},
        {"serial:/dev/nowhere0@3", "serial:/dev/nowhere0",
         true},  // any bus address: every reader on the line
        {"serial:/dev/nowhere0@3", "serial:/dev/nowhere0@4", false},
        {"serial:/dev/nowhere01@3", "serial:/dev/nowhere0", false},
    };
    for (const auto& c : cases) {
        const auto address = ParseReaderAddress(c.named, nullptr);
        ASSERT_TRUE(address) << c.named;
        EXPECT_EQ(c.of, IsHistoryOf(c.recorded, *address)) << c.recorded << " / " << c.named;
    }
}

TEST(Statuses, TimesInIso8601Utc) {
    using namespace std::chrono;
    const ReaderResult::Time t = system_clock::time_point(seconds(1797400572)) + milliseconds(45);
    EXPECT_EQ("2026-12-16T05:56:12.045Z", IsoUtc(t));
    EXPECT_EQ("1970-01-01T00:00:00.000Z", IsoUtc(ReaderResult::Time{}));
}

}  // namespace

namespace {

// While zv-update reads its input, a read that blocks (a hung mount, a file such as a kernel's
// message queue) ends on SIGINT, SIGTERM or SIGHUP: the thread of the interrupts ends the process
// with 130 and says so; nothing was sent. Here the main thread of a child process blocks in a
// read that never returns, as zv-update's would.
TEST(Interrupts, ASignalEndsABlockedReadOfTheInput) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int err[2], never[2], ready[2];
        ASSERT_EQ(0, pipe(err));
        ASSERT_EQ(0, pipe(never));
        ASSERT_EQ(0, pipe(ready));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            Interrupts::Block();
            Interrupts interrupts;
            if (!interrupts.Start()) _exit(3);
            char byte = 1;
            [[maybe_unused]] const ssize_t told = write(ready[1], &byte, 1);
            // Nobody ever writes to it: the read blocks, as a read of the input may.
            [[maybe_unused]] const ssize_t n = read(never[0], &byte, 1);
            _exit(4);
        }
        close(err[1]);
        close(ready[1]);
        // The thread of the interrupts runs (however loaded the machine): the signal is its.
        char byte = 0;
        ASSERT_EQ(1, read(ready[0], &byte, 1));
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto sent = std::chrono::steady_clock::now();
        kill(child, signal);
        int status = 0;
        // A process that keeps blocking is the fault: it is ended after a few seconds.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(5)) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                .count();
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(err[0]);
        close(never[0]);
        close(never[1]);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(kExitInterrupted, WEXITSTATUS(status));
        EXPECT_LT(took, 2000);
        EXPECT_EQ("zv-update: " + SignalName(signal) +
                      " while the input was read: nothing was sent to any reader\n",
                  text);
    }
}

// The thread of the interrupts ends as soon as it is told, not at its next look at the runs:
// the end of zv-update waits for no tick.
TEST(Interrupts, TheThreadEndsWhenToldNotAtItsNextTick) {
    Interrupts interrupts(60000);  // a look far beyond the test's patience
    ASSERT_TRUE(interrupts.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // in its wait
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        interrupts.Stop();
        stopped = true;
    });
    EXPECT_TRUE(zvtest::WaitUntil([&] { return stopped.load(); }));
    stop.join();
}

}  // namespace

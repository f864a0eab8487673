// zv-update end to end: the real program against simulated readers on TCP, a pseudo-terminal
// and the simulated USB, as a user or an orchestration tool runs it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/output.h"
#include "cli/reader_address.h"
#include "cli/reader_run.h"
#include "cli/rerun_list.h"
#include "cli_fixture.h"
#include "hostlibs/wire/wire.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/zvcom.h"
#include "simulator/reader_service.h"
#include "tests/common/fake_serial_devices.h"
#include "tests/common/hung_peer.h"
#include "tests/common/minisign_signer.h"
#include "tests/common/temp_dir.h"
#include "tests/samples/sample_firmware.h"
#include "update/controller_outcome.h"
#include "update/fwupd_module.h"
#include "update/install_history.h"

namespace {

using clitest::Firmware;
using clitest::Outcome;
using clitest::Program;
using clitest::RunUpdate;
using nlohmann::json;
using zv::sim::Controller;
using zv::sim::ReaderService;
using zv::sim::ServiceOptions;

constexpr const char* kAccBl = "rm84-acc-bl-1.9.0.ulvo.fw.xml";  // type 84 over TCP
constexpr const char* kAcc = "rm84-acc-1.9.0.ulvo.fw.xml";       // type 84 over serial or USB

const samples::SampleFirmwareFile& Sample(const std::string& name) {
    for (const auto& file : samples::SampleFirmwareFiles()) {
        if (name == file.name) return file;
    }
    throw std::runtime_error("no sample " + name);
}

// The reader the sample is made for, on the port the test wants.
ServiceOptions ReaderFor(const std::string& sample) {
    ServiceOptions so;
    so.reader = samples::ReaderOptionsFor(Sample(sample));
    so.reader.bootMs = 2000;
    return so;
}

std::unique_ptr<ReaderService> Start(const ServiceOptions& so) {
    std::string error;
    auto service = ReaderService::Start(so, &error);
    EXPECT_TRUE(service) << error;
    return service;
}

std::unique_ptr<ReaderService> StartTcp(ServiceOptions so) {
    so.tcpPort = 0;
    return Start(so);
}

std::string TcpAddress(ReaderService& service) {
    return "tcp:127.0.0.1:" + std::to_string(service.TcpPort());
}

// The flash of every controller of the sample holds the sample's image.
void ExpectInstalled(ReaderService& service, const std::string& sample) {
    const auto& file = Sample(sample);
    for (const auto& controller : file.controllers) {
        const Controller c = controller.type == CONTROLLER_BL ? Controller::Bootloader : Controller::Acc;
        EXPECT_EQ(service.Reader().FlashImage(c), samples::SampleImage(file, controller))
            << sample << " controller " << controller.type;
    }
}

// Commands that only read (the baud rate, versions, reader information, diagnostics, a
// configuration block) or log in.
bool OnlyReads(const std::vector<zv::sim::LoggedCommand>& log, std::string* first) {
    static const std::set<uint8_t> kReading = {0x52, 0x65, 0x66, 0x6E, 0x80, 0xAE};
    for (const auto& c : log) {
        if (kReading.count(c.command) == 0) {
            *first = std::to_string(c.command);
            return false;
        }
    }
    return true;
}

// A result's times: ISO 8601 in UTC to the millisecond, the end not before the start, and the
// seconds between them.
void ExpectTimes(const json& r) {
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    const std::string started = r.value("started", ""), ended = r.value("ended", "");
    EXPECT_TRUE(std::regex_match(started, iso)) << r.dump();
    EXPECT_TRUE(std::regex_match(ended, iso)) << r.dump();
    EXPECT_LE(started, ended);
    ASSERT_TRUE(r["seconds"].is_number()) << r.dump();
    EXPECT_GE(r.value("seconds", -1.0), 0.0);
    EXPECT_LT(r.value("seconds", -1.0), 600.0);
}

// The lines of a file.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A rerun list as zv-update writes it: its first line says what it is, its readers, and whether
// its last line says the run ended.
struct RerunFile {
    bool head = false;
    bool ended = false;
    std::vector<std::string> readers;
};
RerunFile ReadRerunList(const std::string& path) {
    const std::string text = TempDir::Read(path);
    RerunFile file;
    const zv::cli::ListOrigin origin = zv::cli::OriginOfList(text);
    file.head = origin.rerunList;
    file.ended = origin.ended;
    std::vector<zv::cli::ReaderAddress> addresses;
    std::vector<std::string> errors;
    EXPECT_TRUE(zv::cli::ParseReaderList(text, path, addresses, &errors)) << text;
    for (const auto& a : addresses) file.readers.push_back(a.text);
    return file;
}

// A TCP port nobody listens on.
int FreePort() {
    auto service = StartTcp(ServiceOptions{});
    return service ? service->TcpPort() : 9;
}

class Cli : public ::testing::Test {
  protected:
    // Each test's runs keep a history of installs of their own: the in-process readers of a type
    // share one device id, and another test's installs would judge them.
    Cli() { setenv("ZV_HISTORY_DB", dir_.File("installs.sqlite").c_str(), 1); }

    zvtest::ScopedTimeScale scale_{clitest::kTimeScale};
    TempDir dir_;
};

// One reader on each port, from the start to `updated`, with the flash holding the file's
// images; a second run finds it up to date and writes nothing.
TEST_F(Cli, TcpReaderUpdated) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const Outcome o =
        RunUpdate({"--json", "--tcp", "127.0.0.1:" + std::to_string(service->TcpPort()), Firmware(kAccBl)},
                  {}, dir_.Path());
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_TRUE(o.allLinesParse) << o.out;
    const json r = o.ResultOf("tcp:127.0.0.1:" + std::to_string(service->TcpPort()));
    EXPECT_EQ("updated", r.value("status", "")) << r.dump();
    EXPECT_EQ(0, r.value("result", -1));
    EXPECT_TRUE(r["log"].is_null());  // a successful run's log is not kept
    ExpectTimes(r);
    // Each controller as the run's record has it, the versions in one form; the type 84 does
    // not tell its bootloader's version.
    EXPECT_EQ(
        json::parse(
            R"([{"kind":"ACC","from":"1.8.3","to":"1.9.0","now":"1.9.0","outcome":"updated","judged":null},
                               {"kind":"BL","from":null,"to":"1.3.0","now":null,"outcome":"updated","judged":null}])"),
        r["controllers"]);
    ExpectInstalled(*service, kAccBl);
    // The reader's start opens its lines, and the uploads are told by packets.
    EXPECT_EQ("start", o.lines.front().value("event", "")) << o.out;
    EXPECT_EQ(r.value("reader", ""), o.lines.front().value("reader", ""));
    bool lastPacket = false;
    for (const json& line : o.lines) {
        lastPacket |= line.value("event", "") == "progress" && line.value("controller", "") == "BL" &&
                      line.value("packets", 0) > 0 && line.value("packet", 0) == line.value("packets", 0);
    }
    EXPECT_TRUE(lastPacket) << o.out;
    EXPECT_EQ("1.9.0", zv::sim::FormatVersion(service->Reader().ControllerVersion(Controller::Acc)));
    // The summary closes the output.
    EXPECT_EQ("summary", o.lines.back().value("event", ""));
    EXPECT_EQ(0, o.lines.back().value("exit", -1));
    EXPECT_EQ(zv::cli::kJsonSchema, o.lines.back().value("schema", 0));
}

TEST_F(Cli, SerialReaderByItsPathUpdatedThenUpToDate) {
    ServiceOptions so = ReaderFor(kAcc);
    so.pty = true;
    so.reader.baud = 921600;  // the first rate the search tries: the image crosses the line fast
    auto service = Start(so);
    ASSERT_TRUE(service);
    unsetenv("ZVCOM_PORTS");
    const Outcome first =
        RunUpdate({"--json", "--serial", service->PtyPath(), Firmware(kAcc)}, {}, dir_.Path());
    ASSERT_EQ(0, first.exit) << first.out << first.err;
    EXPECT_EQ("updated", first.ResultOf("serial:" + service->PtyPath()).value("status", ""));
    ExpectInstalled(*service, kAcc);

    // The same device under an adapter's stable name: nothing is written to a reader that runs
    // the file's version.
    const FakeSerialDevices devices(service->PtyPath());
    service->Reader().ClearCommandLog();
    const Outcome second =
        RunUpdate({"--json", "--reader", "serial:" + devices.StablePath(), Firmware(kAcc)}, {}, dir_.Path());
    ASSERT_EQ(0, second.exit) << second.out << second.err;
    const json r = second.ResultOf("serial:" + devices.StablePath());
    EXPECT_EQ("up-to-date", r.value("status", "")) << r.dump();
    EXPECT_EQ(
        json::parse(
            R"([{"kind":"ACC","from":"1.9.0","to":"1.9.0","now":null,"outcome":"up-to-date","judged":null}])"),
        r["controllers"]);
    std::string first_;
    EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &first_)) << "command " << first_;
}

TEST_F(Cli, UsbReaderUpdatedAndTheOnlyOneFoundWithoutAnId) {
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    setenv("ZVUSB_DEVICE_DIR", devicesDir.c_str(), 1);
    ServiceOptions so = ReaderFor(kAcc);
    so.usbDeviceId = 0x1A2B3C;
    so.usbDeviceDir = devicesDir;
    auto service = Start(so);
    ASSERT_TRUE(service);
    const Outcome o = RunUpdate({"--json", "--usb", Firmware(kAcc)}, {}, dir_.Path());
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_EQ("updated", o.ResultOf("usb:").value("status", ""));
    ExpectInstalled(*service, kAcc);
    // By its id; a second device makes "the only one" a question the user answers.
    ServiceOptions other = ReaderFor(kAcc);
    other.usbDeviceId = 0x77;
    other.usbDeviceDir = devicesDir;
    auto second = Start(other);
    ASSERT_TRUE(second);
    // The device shows in the folder once the simulated reader has published it.
    ASSERT_TRUE(zvtest::WaitUntil([&] {
        return std::distance(std::filesystem::directory_iterator(devicesDir),
                             std::filesystem::directory_iterator()) == 2;
    }));
    const Outcome both = RunUpdate({"--usb", Firmware(kAcc)}, {}, dir_.Path());
    EXPECT_EQ(2, both.exit);
    EXPECT_NE(std::string::npos, both.err.find("several USB readers were found")) << both.err;
    const Outcome byId = RunUpdate({"--json", "--check", "--usb", "77", Firmware(kAcc)}, {}, dir_.Path());
    EXPECT_EQ(0, byId.exit) << byId.out << byId.err;
    EXPECT_EQ("ready", byId.ResultOf("usb:77").value("status", ""));
    unsetenv("ZVUSB_DEVICE_DIR");
}

// --check reads the file and the reader and tells what would change; the reader hears nothing
// that changes it.
TEST_F(Cli, CheckSendsNothingThatChangesTheReader) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    service->Reader().ClearCommandLog();
    const Outcome o =
        RunUpdate({"--check", "--json", "--reader", TcpAddress(*service), Firmware(kAccBl)}, {}, dir_.Path());
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    const json r = o.ResultOf(TcpAddress(*service));
    EXPECT_EQ("ready", r.value("status", ""));
    // Each controller as the plan finds it, the versions in one form.
    EXPECT_EQ(
        json::parse(
            R"([{"kind":"ACC","from":"1.8.3","to":"1.9.0","now":null,"outcome":"untouched","judged":null,
                                 "why":"runs 1.8.3, the file carries 1.9.0"},
                               {"kind":"BL","from":null,"to":"1.3.0","now":null,"outcome":"untouched","judged":null,
                                 "why":"its version is not told by the Reader, and this host's history does not hold the file's image"}])"),
        r["controllers"]);
    ExpectTimes(r);
    const auto log = service->Reader().CommandLog();
    EXPECT_FALSE(log.empty());
    std::string first;
    EXPECT_TRUE(OnlyReads(log, &first)) << "command " << first;
    EXPECT_TRUE(service->Reader().FlashImage(Controller::Acc).empty());
    EXPECT_EQ("1.8.3", zv::sim::FormatVersion(service->Reader().ControllerVersion(Controller::Acc)));
    // The texts say which controllers change from which version to which.
    bool told = false;
    for (const json& line : o.lines)
        told |= line.value("text", "") ==
                "Update 1: Firmware Update of ACC from version 1.8.3 to version 01.09.00";
    EXPECT_TRUE(told) << o.out;
}

// --check tells why the run writes each controller of a reader it finds `ready`: the run installs
// the whole file, so a controller that runs the file's version is written with the others (or by
// --force); an accessory, whose version the reader never tells, is written on every run.
TEST_F(Cli, ACheckTellsWhyEachControllerIsWritten) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.versions[Controller::Acc] = *zv::sim::ParseVersion("1.9.0");
    auto type84 = StartTcp(so);
    ASSERT_TRUE(type84);
    const std::string led = "rm43-led-1.1.0.ulvo.fw.xml";
    auto type43 = StartTcp(ReaderFor(led));
    ASSERT_TRUE(type43);
    const auto reasons = [&](ReaderService& service, const std::string& file, std::vector<std::string> more) {
        std::vector<std::string> args{"--check", "--json", "--reader", TcpAddress(service)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(Firmware(file));
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(0, o.exit) << o.out << o.err;
        const json r = o.ResultOf(TcpAddress(service));
        EXPECT_EQ("ready", r.value("status", "")) << r.dump();
        std::vector<std::string> whys;
        for (const json& c : r["controllers"])
            whys.push_back(c.value("kind", "") + ": " + c.value("why", ""));
        return whys;
    };
    EXPECT_EQ(
        std::vector<std::string>({"ACC: runs the file's version; written again with the rest of the file",
                                  "BL: its version is not told by the Reader, and this host's history does "
                                  "not hold the file's image"}),
        reasons(*type84, kAccBl, {}));
    ASSERT_EQ(0, RunUpdate({"--reader", TcpAddress(*type84), Firmware(kAccBl)}, {}, dir_.Path()).exit);
    EXPECT_EQ(
        std::vector<std::string>({"ACC: runs the file's version; written again (--force)",
                                  "BL: its version is not told by the Reader; written (--force), whatever "
                                  "this host's history holds"}),
        reasons(*type84, kAccBl, {"--force"}));
    EXPECT_EQ(
        std::vector<std::string>({"LED: an accessory, whose version the Reader never tells: written on every "
                                  "run (a change each time)"}),
        reasons(*type43, led, {}));
}

// The last word on a reader is what it said after the run's last step. A keyboard controller or
// an LED controller whose reader goes for good after the run's last reset, a reader that answers
// its configuration read as its bootloader does: nothing the reader said after the run makes any
// controller updated, so the reader is `failed`, exit 1, on the rerun list, and its lines say what
// to do.
TEST_F(Cli, NoReaderIsUpdatedWithoutItsWordAfterTheLastStep) {
    struct Row {
        const char* name;
        const char* file;
        bool usb;  // else TCP
        const char* fault;
        const char* kind;     // the controller
        const char* outcome;  // its outcome
        const char* told;     // in the output
    };
    const Row rows[] = {
        {"the keyboard's reader gone after its reset", "rm84-kb-1.4.0.ulvo.fw.xml", true,
         "0x0F/kb/reset:gone@1", "KB", "not-running", "zv-update --check"},
        {"the LED controller's reader gone after the closing reset", "rm43-led-1.1.0.ulvo.fw.xml", false,
         "0x0F/led/reset:gone@1", "LED", "not-running", "zv-update --check"},
        {"a reader that runs its bootloader", "rm84-bl-1.3.0.ulvo.fw.xml", false, "0x80:status:0x80@1x0",
         "BL", "untouched", "not written: the Reader runs its bootloader"},
    };
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    setenv("ZVUSB_DEVICE_DIR", devicesDir.c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServiceOptions so = ReaderFor(row.file);
        so.faults.push_back(*zv::sim::ParseFaultRule(row.fault, nullptr));
        if (row.usb) {
            so.usbDeviceId = 0x4B42;
            so.usbDeviceDir = devicesDir;
        }
        auto service = row.usb ? Start(so) : StartTcp(so);
        ASSERT_TRUE(service);
        const std::string reader = row.usb ? "usb:4B42" : TcpAddress(*service);
        const std::string rerun = dir_.File(std::string("again-") + row.kind + ".txt");
        const Outcome o = RunUpdate({"--json", "--rerun-list", rerun, "--reader", reader, Firmware(row.file)},
                                    {}, dir_.Path());
        EXPECT_EQ(1, o.exit) << o.out << o.err;
        const json r = o.ResultOf(reader);
        EXPECT_EQ("failed", r.value("status", "")) << r.dump();
        EXPECT_TRUE(r.value("rerun", false)) << r.dump();
        ASSERT_EQ(1u, r["controllers"].size()) << r.dump();
        EXPECT_EQ(row.kind, r["controllers"][0].value("kind", "")) << r.dump();
        EXPECT_EQ(row.outcome, r["controllers"][0].value("outcome", "")) << r.dump();
        EXPECT_NE(std::string::npos, o.out.find(row.told)) << o.out;
        EXPECT_EQ(std::vector<std::string>{reader}, ReadRerunList(rerun).readers);
    }
    unsetenv("ZVUSB_DEVICE_DIR");
}

// A reader of type 60 on USB with its file: the reader tells its ports by its configuration
// block 48 only.
class CliType60 : public Cli {
  protected:
    void SetUp() override {
        const samples::SampleFirmwareFile file{
            "rm60-rfc-2.6.0.ulvo.fw.xml",
            60,
            true,
            zv::sim::TransportKind::Usb,
            PORT_TYPE_SERIAL | PORT_TYPE_BLUETOOTH,
            {{CONTROLLER_RFC, samples::ImageForm::Binary, {2, 6, 0}, 4096, 0}}};
        path_ = dir_.File(file.name);
        ASSERT_EQ(0, samples::WriteSampleFirmwareFile(file, path_));
        devicesDir_ = dir_.File("usb");
        std::filesystem::create_directory(devicesDir_);
        ServiceOptions so;
        so.reader = samples::ReaderOptionsFor(file);
        so.usbDeviceId = 0x60;
        so.usbDeviceDir = devicesDir_;
        service_ = Start(so);
        ASSERT_TRUE(service_);
        service_->Reader().ClearCommandLog();
    }
    // zv-update with `options` on the reader and its file, with --json.
    Outcome Run(std::vector<std::string> options) const {
        options.insert(options.end(), {"--json", "--reader", "usb:60", path_});
        return RunUpdate(options, {"ZVUSB_DEVICE_DIR=" + devicesDir_}, dir_.Path());
    }

    std::string path_, devicesDir_;
    std::unique_ptr<ReaderService> service_;
};

// --check: the block is read and nothing is written back (an update writes it back as it was
// read).
TEST_F(CliType60, CheckWritesNoConfigurationBack) {
    const Outcome o = Run({"--check"});
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_EQ("ready", o.ResultOf("usb:60").value("status", ""));
    const auto log = service_->Reader().CommandLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& c) { return c.command == 0x80; }));
    std::string first;
    EXPECT_TRUE(OnlyReads(log, &first)) << "command " << first;
}

// An update asks the block once: the check before the run reads it and writes it back as it was
// read, and the run takes what it told.
TEST_F(CliType60, UpdateAsksItsConfigurationBlockOnce) {
    const Outcome o = Run({});
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_EQ("updated", o.ResultOf("usb:60").value("status", "")) << o.out;
    std::map<uint8_t, int> block48;  // command -> how often it named RAM block 48
    for (const auto& c : service_->Reader().CommandLog()) {
        if ((c.command == 0x80 || c.command == 0x81) && !c.data.empty() && c.data[0] == 0x30)
            ++block48[c.command];
    }
    EXPECT_EQ(1, block48[0x80]);
    EXPECT_EQ(1, block48[0x81]);
}

// A reader that runs every version of the file is up to date whatever its port could install
// (a type 84 over TCP takes no file without its bootloader); a forced run would write, so the
// port's rule refuses it.
TEST_F(Cli, ReaderUpToDateWhateverItsPortCouldInstall) {
    struct Case {
        std::vector<std::string> flags;
        int exit;
        const char* status;
        int result;
    };
    for (const Case& c : {Case{{}, 0, "up-to-date", 0}, Case{{"--force"}, 3, "refused", -407}}) {
        ServiceOptions so = ReaderFor(kAcc);
        so.reader.versions[Controller::Acc] = {1, 9, 0};
        auto tcp = StartTcp(so);
        ASSERT_TRUE(tcp);
        tcp->Reader().ClearCommandLog();
        std::vector<std::string> args = {"--json", "--reader", TcpAddress(*tcp)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back(Firmware(kAcc));
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(c.exit, o.exit) << o.out << o.err;
        const json r = o.ResultOf(TcpAddress(*tcp));
        EXPECT_EQ(c.status, r.value("status", "")) << r.dump();
        EXPECT_EQ(c.result, r.value("result", 1)) << r.dump();
        std::string first;
        EXPECT_TRUE(OnlyReads(tcp->Reader().CommandLog(), &first)) << "command " << first;
    }
}

// A file that does not fit a reader: `refused`, exit 3, nothing written to it; the other
// reader of the run is updated all the same.
TEST_F(Cli, FileThatDoesNotFitIsRefusedAndTheOthersAreDone) {
    auto tcp = StartTcp(ReaderFor(kAcc));  // a type 84 over TCP takes no file without its bootloader
    ASSERT_TRUE(tcp);
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    ServiceOptions so = ReaderFor(kAcc);
    so.usbDeviceId = 0x51;
    so.usbDeviceDir = devicesDir;
    auto usb = Start(so);
    ASSERT_TRUE(usb);
    tcp->Reader().ClearCommandLog();
    const Outcome o =
        RunUpdate({"--json", "--reader", TcpAddress(*tcp), "--reader", "usb:51", Firmware(kAcc)},
                  {"ZVUSB_DEVICE_DIR=" + devicesDir}, dir_.Path());
    EXPECT_EQ(3, o.exit) << o.out << o.err;
    const json refused = o.ResultOf(TcpAddress(*tcp));
    EXPECT_EQ("refused", refused.value("status", ""));
    EXPECT_EQ(-407, refused.value("result", 0));
    EXPECT_NE(std::string::npos,
              refused.value("text", "").find("A firmware without TCP/IP bootloader is detected."));
    EXPECT_EQ(
        json::parse(
            R"([{"kind":"ACC","from":"1.8.3","to":"1.9.0","now":null,"outcome":"untouched","judged":null}])"),
        refused["controllers"]);
    std::string first;
    EXPECT_TRUE(OnlyReads(tcp->Reader().CommandLog(), &first)) << "command " << first;
    EXPECT_EQ("updated", o.ResultOf("usb:51").value("status", ""));
    ExpectInstalled(*usb, kAcc);
}

// Eight readers at once, one of which stops answering in its upload: exit 1, a result line for
// each, the seven others updated.
TEST_F(Cli, EightReadersOneFails) {
    std::vector<std::unique_ptr<ReaderService>> readers;
    std::vector<std::string> args{"--json", "--jobs", "8"};
    for (int i = 0; i < 8; ++i) {
        ServiceOptions so = ReaderFor(kAccBl);
        if (i == 5) so.faults.push_back(*zv::sim::ParseFaultRule("0x0F/acc/upload#2:noanswer@1x0", nullptr));
        readers.push_back(StartTcp(so));
        ASSERT_TRUE(readers.back());
        args.insert(args.end(), {"--reader", TcpAddress(*readers.back())});
    }
    args.push_back(Firmware(kAccBl));
    const Outcome o = RunUpdate(args, {}, dir_.Path());
    EXPECT_EQ(1, o.exit) << o.out << o.err;
    EXPECT_TRUE(o.allLinesParse) << o.out;
    ASSERT_EQ(8u, o.Results().size()) << o.out;
    for (int i = 0; i < 8; ++i) {
        const json r = o.ResultOf(TcpAddress(*readers[static_cast<size_t>(i)]));
        if (i == 5) {
            EXPECT_EQ("failed", r.value("status", "")) << r.dump();
            EXPECT_LT(r.value("result", 0), 0);
            // The failed run's update log is kept, named for its reader.
            const std::string log = r.value("log", "");
            const std::string name = std::filesystem::path(log).filename().string();
            EXPECT_TRUE(
                std::regex_match(name, std::regex(R"(FwUpdLogFile_tcp_127\.0\.0\.1_\d+_D\d{6}_T\d{6}\.txt)")))
                << r.dump();
            EXPECT_TRUE(std::filesystem::exists(log)) << log;
        } else {
            EXPECT_EQ("updated", r.value("status", "")) << r.dump();
            ExpectInstalled(*readers[static_cast<size_t>(i)], kAccBl);
        }
    }
    const json summary = o.lines.back();
    EXPECT_EQ(8, summary.value("readers", 0));
    EXPECT_EQ(7, summary["statuses"].value("updated", 0));
    EXPECT_EQ(1, summary["statuses"].value("failed", 0));
}

bool ProgressOf(const json& line, const std::string& controller) {
    return line.value("event", "") == "progress" && line.value("controller", "") == controller &&
           line.value("packet", 0) >= 1;
}

// SIGINT, SIGTERM or SIGHUP in the ACC's upload (kept aside until its update-flash frame: no
// flash touched): the run stops at its next frame, the output says so and names the signal, exit
// 130; the reader answers and a later run updates it.
TEST_F(Cli, InterruptDuringAnUpload) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.transfer[0x02].packetLength = 256;  // the ACC's: many packets, the upload lasts
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, told] : signals) {
        SCOPED_TRACE(told);
        Program program({"--json", "--reader", TcpAddress(*service), Firmware(kAccBl)}, {}, dir_.Path());
        ASSERT_TRUE(program.WaitForJson([](const json& l) { return ProgressOf(l, "ACC"); }))
            << program.Wait().out;
        program.Signal(signal);
        const Outcome o = program.Wait();
        EXPECT_EQ(130, o.exit) << o.out << o.err;
        EXPECT_TRUE(o.allLinesParse);
        EXPECT_EQ("cancelled", o.ResultOf(TcpAddress(*service)).value("status", "")) << o.out;
        EXPECT_EQ(-417, o.ResultOf(TcpAddress(*service)).value("result", 0));
        // Cancelled says every controller is whole: the ACC's upload changed no flash yet.
        const json r = o.ResultOf(TcpAddress(*service));
        for (const json& c : r["controllers"]) EXPECT_EQ("untouched", c.value("outcome", "")) << o.out;
        // The first signal's line says the reader stops at once, and the result names the signal.
        bool interrupt = false;
        for (const json& line : o.lines)
            interrupt |= line.value("event", "") == "interrupt" &&
                         line.value("text", "") == "Interrupted by " + std::string(told) +
                                                       ": stopping at once: " + TcpAddress(*service) + ".";
        EXPECT_TRUE(interrupt) << o.out;
        EXPECT_EQ("Stopped by " + std::string(told) + ".", r.value("text", "")) << o.out;
        EXPECT_TRUE(zvtest::WaitUntil([&] { return service->Reader().IsUp(); }));
    }
    const Outcome again =
        RunUpdate({"--json", "--reader", TcpAddress(*service), Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, again.exit) << again.out << again.err;
    ExpectInstalled(*service, kAccBl);
}

// Nobody reads the output (a pipe closed early, as `| head` does): the update goes on to its
// end all the same, the reader whole; the lost output is told, and the run does not end 0.
TEST_F(Cli, OutputThatGoesAwayStopsNothing) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    Program program({"--json", "--reader", TcpAddress(*service), Firmware(kAccBl)}, {}, dir_.Path(), false);
    const Outcome o = program.Wait();
    EXPECT_EQ(1, o.exit) << o.err;
    EXPECT_EQ("zv-update: write error: Broken pipe\n", o.err);
    ExpectInstalled(*service, kAccBl);
}

// Whether the command is a frame to the bootloader (target 0x04) of the function (0x03 a packet of
// its upload, 0x04 its reset).
bool BootloaderFrame(const zv::sim::LoggedCommand& c, uint8_t function) {
    return c.command == 0x0F && c.data.size() > 1 && c.data[0] == 0x04 && c.data[1] == function;
}

// How many packets of its bootloader's upload the reader received.
int BootloaderPackets(ReaderService& service) {
    int packets = 0;
    for (const auto& c : service.Reader().CommandLog()) packets += BootloaderFrame(c, 0x03) ? 1 : 0;
    return packets;
}

// Nobody reads the output (a pipe whose reader stopped, a terminal held with Ctrl-S) while 16
// readers take their bootloaders: every upload goes on at the reader's pace, SIGTERM finishes
// what is held (each bootloader written to its end and the reader back) with the pipe still
// unread, and once it is read (within the end's bound) every result is there, whole, and the run
// ends 130.
TEST_F(Cli, AnOutputNobodyReadsHoldsNoReader) {
    constexpr size_t kReaders = 16;
    // When each reader took its bootloader's reset and when SIGTERM went, in ms from the start,
    // for the message of a reader that failed.
    const auto start = std::chrono::steady_clock::now();
    const auto sinceStart = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    std::array<std::atomic<int64_t>, kReaders> resetAt;
    for (auto& at : resetAt) at = -1;
    std::vector<std::unique_ptr<ReaderService>> readers;
    std::vector<std::string> args{"--json", "--jobs", std::to_string(kReaders)};
    for (size_t i = 0; i < kReaders; ++i) {
        ServiceOptions so = ReaderFor(kAccBl);
        // 64 packets, each answered a little late: the upload lasts a few seconds.
        so.reader.transfer[0x04].packetLength = 256;
        so.faults.push_back(*zv::sim::ParseFaultRule("0x0F/bl/upload:late:100@1x0", nullptr));
        readers.push_back(StartTcp(so));
        ASSERT_TRUE(readers.back());
        readers.back()->Reader().SetCommandObserver(
            [&at = resetAt[i], sinceStart](const zv::sim::LoggedCommand& c) {
                if (BootloaderFrame(c, 0x04)) at = sinceStart();
            });
        args.insert(args.end(), {"--reader", TcpAddress(*readers.back())});
    }
    args.push_back(Firmware(kAccBl));
    Program program(args, {}, dir_.Path(), true, {}, true);
    // Far more than a page of output has been told by the time every upload is this far.
    const auto uploading = [&] {
        return std::all_of(readers.begin(), readers.end(),
                           [](const auto& r) { return BootloaderPackets(*r) >= 16; });
    };
    ASSERT_TRUE(zvtest::WaitUntil(uploading, 120000)) << "the uploads stopped with the output";
    const int64_t signalledAt = sinceStart();
    program.Signal(SIGTERM);
    const auto& bootloader = Sample(kAccBl).controllers.at(1);
    ASSERT_EQ(CONTROLLER_BL, bootloader.type);
    const std::vector<uint8_t> image = samples::SampleImage(Sample(kAccBl), bootloader);
    const auto whole = [&] {
        return std::all_of(readers.begin(), readers.end(), [&](const auto& r) {
            return r->Reader().IsUp() && r->Reader().FlashImage(Controller::Bootloader) == image;
        });
    };
    ASSERT_TRUE(zvtest::WaitUntil(whole, 60000)) << "what was held was not finished with the output unread";
    // It waits for its results to be written (at most its bound for the output, of which this is
    // well within).
    EXPECT_FALSE(program.Ended());
    program.ReleaseOutput();
    const Outcome o = program.Wait();
    EXPECT_EQ(130, o.exit) << o.err;
    EXPECT_TRUE(o.allLinesParse) << o.out;
    ASSERT_EQ(kReaders, o.Results().size()) << o.out;
    // The bootloader is the file's last controller: finished, it leaves each reader updated.
    for (size_t i = 0; i < kReaders; ++i) {
        const auto& r = readers[i];
        const json result = o.ResultOf(TcpAddress(*r));
        // A reader that failed: its update log (kept for a failed run) tells which answer the run
        // missed, read while the test's folder is still there.
        EXPECT_EQ("updated", result.value("status", ""))
            << result.dump() << "\nSIGTERM at " << signalledAt << " ms, the bootloader's reset taken at "
            << resetAt[i] << " ms from the start\n"
            << (result["log"].is_string() ? TempDir::Read(result["log"].get<std::string>()) : std::string());
        for (const json& c : result["controllers"])
            EXPECT_EQ("updated", c.value("outcome", "")) << result.dump();
        ExpectInstalled(*r, kAccBl);
    }
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ("summary", o.lines.back().value("event", ""));
    EXPECT_EQ(130, o.lines.back().value("exit", 0));
    // What the pipe could not take in time was given up as progress, and said so.
    size_t notShown = 0;
    for (const json& line : o.lines)
        if (line.value("event", "") == "skipped") notShown += line.value("lines", size_t{0});
    EXPECT_GT(notShown, 0u);
}

// Simulated readers alike but for their device ids, `count` of them in one zv-reader-sim
// process (its waits at the test's time scale): their addresses, "tcp:127.0.0.1:PORT".
class SimulatedSite {
  public:
    explicit SimulatedSite(int count) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args{
            (std::filesystem::path(clitest::ProgramPath()).parent_path() / "zv-reader-sim").string(),
            "--tcp",
            "0",
            "--count",
            std::to_string(count),
            "--type",
            "84",
            "--version",
            "acc=1.8.3"};
        std::vector<std::string> env{"ZV_TIME_SCALE=" + std::to_string(zv::os::TimeScale())};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("ZV_TIME_SCALE=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> a, e;
        for (auto& arg : args) a.push_back(arg.data());
        a.push_back(nullptr);
        for (auto& entry : env) e.push_back(entry.data());
        e.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::FILE* in = fdopen(out[0], "r");
        char line[256];
        while (pid_ > 0 && readers_.size() < static_cast<size_t>(count) &&
               std::fgets(line, sizeof line, in)) {
            std::string text = line;
            if (text.rfind("tcp ", 0) != 0) continue;
            while (!text.empty() && text.back() == '\n') text.pop_back();
            readers_.push_back("tcp:" + text.substr(4));
        }
        // It writes nothing more until it stops.
        std::fclose(in);
    }
    ~SimulatedSite() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SimulatedSite(const SimulatedSite&) = delete;
    SimulatedSite& operator=(const SimulatedSite&) = delete;
    const std::vector<std::string>& Readers() const { return readers_; }

  private:
    pid_t pid_ = -1;
    std::vector<std::string> readers_;
};

// The end of a run is bounded by the run, not by the reader of its output. Three runs side by
// side, 64 readers each, their output to a pipe nobody reads, to one read at 1 KiB/s, and to one
// nobody reads again: the first two end within the output's bound (10 s) of their last reader's
// end (the last one taken off their rerun list), the third at once on SIGTERM in that wait; each
// ends 1, its output said lost (the progress still queued given up, the results and summary not
// all taken), and its rerun list's last line tells that status.
TEST_F(Cli, TheEndOfARunIsBoundedByTheRunNotByItsOutput) {
    constexpr size_t kReaders = 64;
    const SimulatedSite site(3 * kReaders);
    ASSERT_EQ(3 * kReaders, site.Readers().size());
    enum { kUnread, kSlow, kSignalled };
    std::vector<std::unique_ptr<Program>> programs;
    std::vector<std::string> lists;
    for (size_t run = 0; run < 3; ++run) {
        lists.push_back(dir_.File("rerun-" + std::to_string(run) + ".txt"));
        std::vector<std::string> args{"--check",      "--json",    "--jobs", std::to_string(kReaders),
                                      "--rerun-list", lists.back()};
        for (size_t i = 0; i < kReaders; ++i)
            args.insert(args.end(), {"--reader", site.Readers()[run * kReaders + i]});
        args.push_back(Firmware(kAccBl));
        programs.push_back(std::make_unique<Program>(args, std::vector<std::string>{}, dir_.Path(), true,
                                                     std::string(), true));
        ASSERT_TRUE(programs.back()->Started());
    }
    programs[kSlow]->ReadOutputAt(1024);
    // When each run's last reader ended (its list holds none), and when the run ended.
    using Time = std::chrono::steady_clock::time_point;
    std::vector<std::optional<Time>> lastReader(3), ended(3);
    const auto listEmpty = [&](size_t run) {
        const std::string text = TempDir::Read(lists[run]);
        if (text.rfind("# rerun list", 0) != 0) return false;
        for (const std::string& line : LinesOf(text))
            if (!line.empty() && line[0] != '#') return false;
        return true;
    };
    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           std::any_of(ended.begin(), ended.end(), [](const auto& t) { return !t; })) {
        const Time now = std::chrono::steady_clock::now();
        for (size_t run = 0; run < 3; ++run) {
            if (!lastReader[run] && listEmpty(run)) lastReader[run] = now;
            if (!ended[run] && programs[run]->Ended()) ended[run] = now;
        }
        if (!signalled && lastReader[kSignalled] &&
            now - *lastReader[kSignalled] > std::chrono::milliseconds(500)) {
            programs[kSignalled]->Signal(SIGTERM);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string lost[] = {
        "zv-update: write error: the output did not take all of the results and the summary within 10 s; the "
        "rest of them is lost\n",
        "zv-update: write error: the output did not take all of the results and the summary within 10 s; the "
        "rest of them is lost\n",
        "zv-update: write error: SIGTERM ended the wait for the output; the rest of the results and the "
        "summary "
        "is lost\n"};
    // The bound and the time a process takes to end (a sanitizer's build on a busy machine takes
    // seconds: 5 s were seen); the signal's end, half a second in, before the bound's, which a run
    // that waited for its output could not reach.
    const double within[] = {10.0 + 8.0, 10.0 + 8.0, 10.0};
    for (size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run == kUnread ? "a pipe nobody reads"
                     : run == kSlow ? "a pipe read at 1 KiB/s"
                                    : "SIGTERM");
        ASSERT_TRUE(lastReader[run]) << TempDir::Read(lists[run]);
        ASSERT_TRUE(ended[run]);
        EXPECT_LT(std::chrono::duration<double>(*ended[run] - *lastReader[run]).count(), within[run]);
        const Outcome o = programs[run]->Wait();
        EXPECT_EQ(1, o.exit) << o.err;
        EXPECT_TRUE(o.err.ends_with(lost[run])) << o.err;
        const std::vector<std::string> lines = LinesOf(TempDir::Read(lists[run]));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(# the run ended \S+Z with exit status 1)")))
            << lines.back();
    }
}

// Output that cannot be written (a full disk) is an error, told as the coreutils tell it, in
// every form; a worse status stays.
TEST_F(Cli, LostOutputIsAnError) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const std::string nobody = "tcp:127.0.0.1:" + std::to_string(FreePort());
    const std::string db = dir_.File("history.sqlite");
    const std::vector<std::string> cases[] = {
        {"--check", "--reader", TcpAddress(*service), Firmware(kAccBl)},
        {"--check", "--json", "--reader", TcpAddress(*service), Firmware(kAccBl)},
        {"--check", "--json", "-q", "--reader", TcpAddress(*service), Firmware(kAccBl)},
        {"--check", "--reader", nobody, Firmware(kAccBl)},  // failed already: 1 all the same
        {"--help"},
        {"--history", "--json", "--history-db", db},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Program program(args, {}, dir_.Path(), true, "/dev/full");
        const Outcome o = program.Wait();
        EXPECT_EQ(1, o.exit) << o.err;
        EXPECT_EQ("zv-update: write error: No space left on device\n", o.err);
    }
    // The rerun list's last line tells the status the process ends with, the lost output's.
    const std::string list = dir_.File("again.txt");
    Program program({"--check", "--rerun-list", list, "--reader", TcpAddress(*service), Firmware(kAccBl)}, {},
                    dir_.Path(), true, "/dev/full");
    EXPECT_EQ(1, program.Wait().exit);
    const std::vector<std::string> lines = LinesOf(TempDir::Read(list));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(# the run ended \S+Z with exit status 1)")))
        << lines.back();
}

// Readers from a list file (a serial one on its bus address); a second run finds both up to
// date and writes nothing; --force writes a reader up to date all the same.
TEST_F(Cli, AListOfReadersThenUpToDateThenForced) {
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    ServiceOptions usbOptions = ReaderFor(kAcc);
    usbOptions.usbDeviceId = 0x5A;
    usbOptions.usbDeviceDir = devicesDir;
    auto usb = Start(usbOptions);
    ASSERT_TRUE(usb);
    ServiceOptions serialOptions = ReaderFor(kAcc);
    serialOptions.pty = true;
    serialOptions.reader.baud = 921600;
    serialOptions.reader.busAddress = 3;
    auto serial = Start(serialOptions);
    ASSERT_TRUE(serial);
    unsetenv("ZVCOM_PORTS");
    const std::string serialAddress = "serial:" + serial->PtyPath() + "@3";
    const std::string list =
        dir_.Write("hall.txt", "# hall 3\nusb:5A\n\n  " + serialAddress + "   # on the bus, address 3\n");
    const std::vector<std::string> env{"ZVUSB_DEVICE_DIR=" + devicesDir};

    const Outcome first = RunUpdate({"--json", "--readers", list, Firmware(kAcc)}, env, dir_.Path());
    ASSERT_EQ(0, first.exit) << first.out << first.err;
    EXPECT_EQ("updated", first.ResultOf("usb:5A").value("status", "")) << first.out;
    EXPECT_EQ("updated", first.ResultOf(serialAddress).value("status", "")) << first.out;
    ExpectInstalled(*usb, kAcc);
    ExpectInstalled(*serial, kAcc);

    usb->Reader().ClearCommandLog();
    serial->Reader().ClearCommandLog();
    const Outcome second = RunUpdate({"--json", "--readers", list, Firmware(kAcc)}, env, dir_.Path());
    ASSERT_EQ(0, second.exit) << second.out << second.err;
    EXPECT_EQ("up-to-date", second.ResultOf("usb:5A").value("status", ""));
    EXPECT_EQ("up-to-date", second.ResultOf(serialAddress).value("status", ""));
    std::string command;
    EXPECT_TRUE(OnlyReads(usb->Reader().CommandLog(), &command)) << "command " << command;
    EXPECT_TRUE(OnlyReads(serial->Reader().CommandLog(), &command)) << "command " << command;

    // A check with --force says what the forced run does, and still writes nothing.
    const Outcome forcedCheck =
        RunUpdate({"--json", "--check", "--force", "--reader", "usb:5A", Firmware(kAcc)}, env, dir_.Path());
    ASSERT_EQ(0, forcedCheck.exit) << forcedCheck.out << forcedCheck.err;
    EXPECT_EQ("ready", forcedCheck.ResultOf("usb:5A").value("status", ""));
    EXPECT_TRUE(OnlyReads(usb->Reader().CommandLog(), &command)) << "command " << command;

    const Outcome forced =
        RunUpdate({"--json", "--force", "--reader", "usb:5A", Firmware(kAcc)}, env, dir_.Path());
    ASSERT_EQ(0, forced.exit) << forced.out << forced.err;
    EXPECT_EQ("updated", forced.ResultOf("usb:5A").value("status", ""));
    EXPECT_FALSE(OnlyReads(usb->Reader().CommandLog(), &command));
    ExpectInstalled(*usb, kAcc);
}

// The simulated reader's controller of a sample's record.
Controller FlashOfSample(ControllerType type) {
    switch (type) {
        case CONTROLLER_BL:
            return Controller::Bootloader;
        case CONTROLLER_RFC:
            return Controller::Rfc;
        default:
            return Controller::Acc;
    }
}

// A signal stops zv-update by one rule for every kind of controller: a controller whose flash was
// touched (a bootloader's or an RF controller's delete went out) is written to its end and the
// reader waited for first, and the first signal's line and the hold note say which controller of
// which reader and the step that runs (its packets, or the reboot wait with its bound). Exit 130;
// every controller holds a whole image, and a second run updates the reader. (A signal before
// any flash was touched: InterruptDuringAnUpload.)
TEST_F(Cli, ASignalFinishesWhatItStarted) {
    struct Row {
        const char* what;
        const char* sample;
        int signal;
        const char* controller;  // the signal comes at this controller's packet,
        int packet;              // or (0) as its reboot wait begins
        const char* step;        // what the hold note says of it
    };
    const Row rows[] = {
        {"SIGINT in the bootloader's upload", kAccBl, SIGINT, "BL", 3,
         "the bootloader (BL) is being written: packet "},
        {"SIGHUP in the bootloader's reboot", kAccBl, SIGHUP, "BL", 0,
         "the bootloader (BL) is being restarted with its new image: Waiting for reboot of Reader (up to "},
        {"SIGTERM in an RF controller's upload", "rm45-rfc-2.6.0.ulvo.fw.xml", SIGTERM, "RFC", 2,
         "the RF controller (RFC) is being written: packet "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ServiceOptions so = ReaderFor(row.sample);
        for (const uint8_t target : {0x02, 0x03, 0x04}) so.reader.transfer[target].packetLength = 256;
        // The step stays while the signal is taken: two packets after the signal's one are
        // answered a second and a half late (within their time-out), and the reboot lasts.
        so.reader.bootMs = static_cast<uint32_t>(zvtest::ProgramMsFor(1500));
        if (row.packet > 0) {
            const std::string late =
                std::string("0x0F/") + (row.controller == std::string("BL") ? "bl" : "rfc") + "/upload#" +
                std::to_string(row.packet + 2) + ":late:" + std::to_string(zvtest::ProgramMsFor(1500));
            so.faults.push_back(*zv::sim::ParseFaultRule(late, nullptr));
        }
        auto service = StartTcp(so);
        ASSERT_TRUE(service);
        const std::string reader = TcpAddress(*service);
        const auto& sample = Sample(row.sample);
        std::map<Controller, std::vector<uint8_t>> before;
        for (const auto& c : sample.controllers)
            before[FlashOfSample(c.type)] = service->Reader().FlashImage(FlashOfSample(c.type));
        {
            Program program({"--json", "--reader", reader, Firmware(row.sample)}, {}, dir_.Path());
            bool uploaded = false;
            ASSERT_TRUE(program.WaitForJson([&](const json& l) {
                if (row.packet > 0)
                    return ProgressOf(l, row.controller) && l.value("packet", 0) >= row.packet;
                // Each look goes over the lines from the first: the wait after the controller's
                // upload, not an earlier one.
                if (l.value("event", "") == "start") uploaded = false;
                uploaded = uploaded ||
                           (ProgressOf(l, row.controller) && l.value("packet", 0) == l.value("packets", -1));
                return uploaded && l.value("event", "") == "wait" &&
                       l.value("text", "").rfind("Waiting for reboot of Reader", 0) == 0;
            })) << program.Wait().out;
            program.Signal(row.signal);
            ASSERT_TRUE(program.WaitForJson([](const json& l) { return l.value("event", "") == "held"; }))
                << program.Wait().out;
            program.Signal(SIGINT);
            const Outcome o = program.Wait();
            EXPECT_EQ(130, o.exit) << o.out << o.err;
            std::string first, held, finishing;
            for (const json& line : o.lines) {
                const std::string event = line.value("event", "");
                if (event == "interrupt" && first.empty()) first = line.value("text", "");
                if (event == "held" && held.empty()) held = line.value("text", "");
                if (event == "finishing") finishing = line.value("text", "");
            }
            // Which controller of which reader is finished, and its step.
            EXPECT_EQ(0u,
                      first.find("Interrupted by " + zv::cli::SignalName(row.signal) + ": finishing first"))
                << first;
            EXPECT_NE(std::string::npos, first.find(reader + ": " + row.step)) << first;
            std::string note = row.step;
            note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
            EXPECT_EQ(0u, held.find(note)) << held;
            EXPECT_NE(std::string::npos,
                      finishing.find("Still finishing: " + std::string(row.step).substr(0, 12)))
                << o.out;
            const json r = o.ResultOf(reader);
            for (const json& c : r["controllers"]) {
                const std::string outcome = c.value("outcome", "");
                EXPECT_TRUE(outcome == "updated" || outcome == "untouched") << r.dump();
            }
            // Every controller holds a whole image, the old or the new one.
            for (const auto& c : sample.controllers) {
                const auto now = service->Reader().FlashImage(FlashOfSample(c.type));
                EXPECT_TRUE(now == before[FlashOfSample(c.type)] || now == samples::SampleImage(sample, c))
                    << "controller " << c.type << " holds part of an image";
            }
        }
        EXPECT_TRUE(zvtest::WaitUntil([&] { return service->Reader().IsUp(); }));
        const Outcome again =
            RunUpdate({"--json", "--reader", reader, Firmware(row.sample)}, {}, dir_.Path());
        EXPECT_EQ(0, again.exit) << again.out << again.err;
        for (const auto& c : sample.controllers)
            EXPECT_EQ(service->Reader().FlashImage(FlashOfSample(c.type)), samples::SampleImage(sample, c));
    }
}

std::string Hex(const std::vector<uint8_t>& bytes, bool upper) {
    std::string text;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", v);
        text += b;
    }
    return text;
}

// --stop-with-parent: the process that started zv-update (a tool's job, an Ansible module) killed
// outright in the bootloader's upload stops the run as SIGTERM does: the bootloader is written to
// its end and the reader waited for, the run ends 130 and its rerun list says so. zv-update's own
// parent is a shell here, which the test kills; the test takes zv-update over as its subreaper.
TEST_F(Cli, TheEndOfItsParentStopsARunAsSigtermDoes) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.transfer[0x04].packetLength = 256;  // the bootloader's upload lasts
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    struct NoSubreaper {
        ~NoSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } noSubreaper;
    const std::string out = dir_.File("out.jsonl"), pidFile = dir_.File("zv-update.pid"),
                      list = dir_.File("rerun.txt");
    std::vector<std::string> argv{"/bin/sh",
                                  "-c",
                                  R"("$0" "$@" >"$OUT" 2>&1 & echo $! >"$PIDFILE"; wait)",
                                  clitest::ProgramPath(),
                                  "--json",
                                  "--stop-with-parent",
                                  "--rerun-list",
                                  list,
                                  "--reader",
                                  TcpAddress(*service),
                                  Firmware(kAccBl)};
    // The test's own settings first: the first entry of a name is the one a program reads.
    std::vector<std::string> envv{"OUT=" + out, "PIDFILE=" + pidFile,
                                  "ZV_TIME_SCALE=" + std::to_string(zv::os::TimeScale())};
    for (char** entry = environ; *entry != nullptr; ++entry) envv.emplace_back(*entry);
    std::vector<char*> a, e;
    for (auto& arg : argv) a.push_back(arg.data());
    a.push_back(nullptr);
    for (auto& env : envv) e.push_back(env.data());
    e.push_back(nullptr);
    pid_t shell = -1;
    ASSERT_EQ(0, posix_spawn(&shell, a[0], nullptr, nullptr, a.data(), e.data()));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return BootloaderPackets(*service) >= 3; }, 60000));
    ::kill(shell, SIGKILL);
    ASSERT_EQ(shell, ::waitpid(shell, nullptr, 0));
    const pid_t zv = static_cast<pid_t>(std::stol(TempDir::Read(pidFile)));
    int status = 0;
    ASSERT_EQ(zv, ::waitpid(zv, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(130, WEXITSTATUS(status)) << TempDir::Read(out);
    EXPECT_NE(std::string::npos, TempDir::Read(out).find("Interrupted by SIGTERM")) << TempDir::Read(out);
    ExpectInstalled(*service, kAccBl);
    const RerunFile left = ReadRerunList(list);
    EXPECT_TRUE(left.ended) << TempDir::Read(list);
}

// A parent that ended before zv-update started: the process it names with
// --stop-with-parent=PID is not its parent by then (it is the subreaper's, this test's), so
// nothing is sent and it ends 130.
TEST_F(Cli, AParentGoneBeforeTheStartIsKnownByTheProcessIdItNames) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    struct NoSubreaper {
        ~NoSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } noSubreaper;
    // The shell starts a child and ends; the child waits until the shell is gone (and reaped),
    // then becomes zv-update, naming the shell.
    const std::string script = dir_.Write("start.sh", R"(parent=$$
(
    while kill -0 "$parent" 2>/dev/null; do sleep 0.01; done
    exec /bin/sh -c 'echo $$ >"$PIDFILE"; exec "$@" >"$OUT" 2>&1' sh "$@" "--stop-with-parent=$parent"
) &
exit 0
)");
    const std::string out = dir_.File("out.jsonl"), pidFile = dir_.File("zv-update.pid");
    std::vector<std::string> argv{"/bin/sh",       script,     clitest::ProgramPath(),
                                  "--json",        "--reader", TcpAddress(*service),
                                  Firmware(kAccBl)};
    std::vector<std::string> envv{"OUT=" + out, "PIDFILE=" + pidFile,
                                  "ZV_TIME_SCALE=" + std::to_string(zv::os::TimeScale())};
    for (char** entry = environ; *entry != nullptr; ++entry) envv.emplace_back(*entry);
    std::vector<char*> a, e;
    for (auto& arg : argv) a.push_back(arg.data());
    a.push_back(nullptr);
    for (auto& env : envv) e.push_back(env.data());
    e.push_back(nullptr);
    pid_t shell = -1;
    ASSERT_EQ(0, posix_spawn(&shell, a[0], nullptr, nullptr, a.data(), e.data()));
    ASSERT_EQ(shell, ::waitpid(shell, nullptr, 0));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !TempDir::Read(pidFile).empty(); }, 30000));
    const pid_t zv = static_cast<pid_t>(std::stol(TempDir::Read(pidFile)));
    int status = 0;
    ASSERT_EQ(zv, ::waitpid(zv, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(130, WEXITSTATUS(status)) << TempDir::Read(out);
    EXPECT_EQ("zv-update: the process that started it (process " + std::to_string(shell) +
                  ") has ended (--stop-with-parent): nothing was sent to any reader\n",
              TempDir::Read(out));
    EXPECT_TRUE(service->Reader().CommandLog().empty());

    // A PID that is no process id is a usage error.
    for (const std::string wrong :
         {"--stop-with-parent=", "--stop-with-parent=1", "--stop-with-parent=12ab"}) {
        const Outcome o = RunUpdate({wrong, "--reader", TcpAddress(*service), Firmware(kAccBl)});
        EXPECT_EQ(2, o.exit) << wrong << ": " << o.err;
        EXPECT_NE(std::string::npos, o.err.find("give the process id of the process that starts zv-update"))
            << o.err;
    }
    EXPECT_TRUE(service->Reader().CommandLog().empty());
}

// Every byte the run wrote: its output and every file in its folders.
std::string Written(const Outcome& o, const std::vector<std::string>& folders) {
    std::string all = o.out + o.err;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) all += TempDir::Read(entry.path().string());
        }
    }
    return all;
}

// A reader that asks for its key: the key comes from a file of the user's own, the reader is
// logged in (again after its reboots), and the key is in no output, log or trace.
TEST_F(Cli, ReaderThatAsksForItsKey) {
    ServiceOptions so = ReaderFor(kAccBl);
    for (int i = 0; i < 32; ++i) so.reader.authKey.push_back(static_cast<uint8_t>(0xA0 + i * 3));
    so.reader.authKeyType = 2;
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const std::string key = Hex(so.reader.authKey, true);
    const std::string keyFile = dir_.Write("reader.key", key + "\n");
    const std::string logs = dir_.File("logs");
    const std::string work = dir_.File("work");
    std::filesystem::create_directory(logs);
    std::filesystem::create_directory(work);

    // Without the key the reader is not updated, and the output says how to give it.
    const Outcome without = RunUpdate({"--reader", TcpAddress(*service), Firmware(kAccBl)}, {}, work);
    EXPECT_EQ(1, without.exit) << without.out << without.err;
    EXPECT_NE(std::string::npos, without.out.find("--key-file")) << without.out;

    // A key file others can read is refused before anything is sent.
    chmod(keyFile.c_str(), 0644);
    const Outcome open =
        RunUpdate({"--reader", TcpAddress(*service), "--key-file", keyFile, Firmware(kAccBl)}, {}, work);
    EXPECT_EQ(2, open.exit);
    EXPECT_NE(std::string::npos, open.err.find("chmod 600")) << open.err;

    chmod(keyFile.c_str(), 0600);
    const Outcome o = RunUpdate({"--json", "--trace", "--keep-logs", "--log-dir", logs, "--reader",
                                 TcpAddress(*service), "--key-file", keyFile, Firmware(kAccBl)},
                                {}, work);
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    const json r = o.ResultOf(TcpAddress(*service));
    EXPECT_EQ("updated", r.value("status", ""));
    const std::string log = r.value("log", "");
    EXPECT_EQ(0u, log.find(logs + "/FwUpdLogFile_tcp_127.0.0.1_")) << log;
    ExpectInstalled(*service, kAccBl);
    const std::string written = Written(o, {logs, work});
    EXPECT_NE(std::string::npos, written.find("SEND")) << "no protocol trace was written";
    EXPECT_EQ(std::string::npos, written.find(key));
    EXPECT_EQ(std::string::npos, written.find(Hex(so.reader.authKey, false)));
    const std::string raw(so.reader.authKey.begin(), so.reader.authKey.end());
    EXPECT_EQ(std::string::npos, written.find(raw));
    // The spaced form a trace writes bytes in.
    std::string spaced;
    for (size_t i = 0; i < 8; ++i) spaced += (i ? " " : "") + key.substr(2 * i, 2);
    EXPECT_EQ(std::string::npos, written.find(spaced));
}

// Two readers named on one serial line (a bus of several) take turns on it: the one on the bus
// is read, the other is told that nobody answers, and neither finds the line taken.
TEST_F(Cli, ReadersOnOneSerialLineTakeTurns) {
    ServiceOptions so = ReaderFor(kAcc);
    so.pty = true;
    so.reader.baud = 921600;
    so.reader.busAddress = 3;
    auto service = Start(so);
    ASSERT_TRUE(service);
    unsetenv("ZVCOM_PORTS");
    const std::string onTheBus = "serial:" + service->PtyPath() + "@3";
    const std::string nobody = "serial:" + service->PtyPath() + "@4";
    const Outcome o = RunUpdate(
        {"--json", "--check", "--jobs", "2", "--reader", nobody, "--reader", onTheBus, Firmware(kAcc)}, {},
        dir_.Path());
    EXPECT_EQ(1, o.exit) << o.out << o.err;
    EXPECT_EQ("ready", o.ResultOf(onTheBus).value("status", "")) << o.out;
    const json other = o.ResultOf(nobody);
    // Nobody answered: nothing that changes it was sent.
    EXPECT_EQ("unreachable", other.value("status", "")) << o.out;
    EXPECT_EQ(0u, other.value("text", "").find("No Reader answers on ")) << other.dump();
}

// Usage and unreadable files end with 2 before any reader is reached, every complaint (the
// option parser's too) beginning with the program's name; --help and the exit statuses.
TEST_F(Cli, UsageAndUnreadableFiles) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::string list = dir_.Write("readers.txt", "# hall 3\ntcp:127.0.0.1:9\nbogus:1\n");
    const std::string again = dir_.Write("again.txt", "tcp:127.0.0.1:9\n");
    const std::string deep =
        dir_.File(std::string(100, 'd') + "/" + std::string(100, 'd') + "/" + std::string(100, 'd'));
    std::filesystem::create_directories(deep);
    const Case cases[] = {
        {{Firmware(kAccBl)}, "no reader given"},
        {{"--tcp", "127.0.0.1"}, "the firmware update file is missing"},
        {{"--tcp", "127.0.0.1", dir_.File("missing.ulvo.fw.xml")}, "missing.ulvo.fw.xml"},
        {{"--tcp", "127.0.0.1", dir_.Path()}, "is a folder, not a regular file"},
        {{"--tcp", "127.0.0.1:99999", Firmware(kAccBl)},
         "--tcp: \"127.0.0.1:99999\": the port must be a number"},
        {{"--readers", list, Firmware(kAccBl)}, "readers.txt:3: \"bogus:1\""},
        {{"--tcp", "127.0.0.1", "--reader", "tcp:127.0.0.1:10001", Firmware(kAccBl)},
         "--reader: \"tcp:127.0.0.1:10001\" is named twice: also on --tcp (\"tcp:127.0.0.1\")"},
        {{"--bus-address", "3", "--tcp", "127.0.0.1", Firmware(kAccBl)}, "--bus-address requires --serial"},
        {{"--jobs", "0", "--tcp", "127.0.0.1", Firmware(kAccBl)}, "--jobs: Value 0 not in range 1 to 1024"},
        {{"--jobs", "abc", "--tcp", "127.0.0.1", Firmware(kAccBl)}, "--jobs: Value abc not in range"},
        {{"--bus-address", "256", "--serial", "/dev/ttyS0", Firmware(kAccBl)}, "--bus-address: Value 256"},
        {{"--info", "--tcp", "127.0.0.1", Firmware(kAccBl)}, "FILE excludes --info"},
        {{"--info", "--check", "--tcp", "127.0.0.1"}, "--check excludes --info"},
        {{"--log-dir", dir_.File("nowhere"), "--tcp", "127.0.0.1", Firmware(kAccBl)},
         "--log-dir: Directory does not exist"},
        {{"--log-dir", deep, "--tcp", "127.0.0.1", Firmware(kAccBl)},
         "--log-dir: the folder's path is too long"},
        {{"--rerun-list", dir_.Path(), "--tcp", "127.0.0.1", Firmware(kAccBl)}, "the rerun list"},
        // The list a run reads is not the one it empties as it starts: a kill would lose it.
        {{"--readers", again, "--rerun-list", dir_.Path() + "/./again.txt", Firmware(kAccBl)},
         "is the list of --readers"},
        {{"--key", "00", "--tcp", "127.0.0.1", Firmware(kAccBl)}, "--key"},
        // Nor a firmware file (the list is replaced as the run starts).
        {{"--tcp", "127.0.0.1", "--rerun-list", Firmware(kAccBl), Firmware(kAccBl)},
         "is the firmware file " + Firmware(kAccBl)},
        // Two files one reader could take: both named.
        {{"--tcp", "127.0.0.1", Firmware(kAccBl), Firmware("rm84-bl-1.3.0.ulvo.fw.xml")},
         Firmware(kAccBl) + " and " + Firmware("rm84-bl-1.3.0.ulvo.fw.xml") +
             " both fit a reader of type 84 over TCP/IP: give one of them"},
        {{"--tcp", "127.0.0.1", Firmware(kAcc), Firmware(kAcc)},
         "both fit a reader of type 84 over a serial port"},
        {{"--history", Firmware(kAccBl)},
         "--history lists the history of installs and reaches no reader: it "
         "takes --reader, --limit, --since, --json and --history-db, not FILE"},
        {{"--history", "--tcp", "127.0.0.1"},
         "reaches no reader: it takes --reader, --limit, --since, --json and --history-db, not --tcp"},
        // An output or an input it would leave unused is told, not passed over.
        {{"--history", "--rerun-list", dir_.File("again-history.txt")}, "--history-db, not --rerun-list"},
        {{"--history", "--reader", "tcp:127.0.0.1", "--key-file", again}, "--history-db, not --key-file"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunUpdate(c.args, {}, dir_.Path());
        EXPECT_EQ(2, o.exit) << c.says;
        EXPECT_EQ(0u, o.err.find("zv-update: ")) << o.err;
        EXPECT_NE(std::string::npos, o.err.find(c.says)) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    EXPECT_EQ("tcp:127.0.0.1:9\n", TempDir::Read(again));
    const Outcome help = RunUpdate({"--help"});
    EXPECT_EQ(0, help.exit);
    EXPECT_NE(std::string::npos, help.out.find("Exit status: 0")) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("--rerun-list")) << help.out;
    const Outcome version = RunUpdate({"--version"});
    EXPECT_EQ(0, version.exit);
    // The version as the wizard and the packages tell it, without the log header's zeros.
    EXPECT_EQ("zv-update " + UpdateToolVersion() + "\n", version.out);
    EXPECT_EQ("8.11.0", UpdateToolVersion());
}

// A firmware file that cannot be read says why, with the system's reason, and is "not found"
// only where the name does not exist: a usage error (2) before any reader is reached. A file
// the user may not read is run as a user other than root where the test runs as root (root
// reads every file).
TEST_F(Cli, AFirmwareFileThatCannotBeReadSaysWhy) {
    const std::string underAFile = Firmware(kAccBl) + "/inner.ulvo.fw.xml";
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {dir_.File("missing.ulvo.fw.xml"),
         "Error -421 in Firmware Update Service: Firmware file not found\n"},
        {dir_.Path(), "Error -421 in Firmware Update Service: Firmware file cannot be read (" + dir_.Path() +
                          " is a folder, not a regular file)\n"},
        {underAFile, "Error -421 in Firmware Update Service: Firmware file cannot be read (" + underAFile +
                         ": Not a directory)\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = RunUpdate({"--tcp", "127.0.0.1:9", c.file}, {}, dir_.Path());
        EXPECT_EQ(2, o.exit) << o.err;
        EXPECT_EQ("zv-update: " + c.file + ": ", o.err.substr(0, c.file.size() + 13)) << o.err;
        EXPECT_TRUE(o.err.ends_with(c.says)) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }

    // A file of root's own that only root may read, in a folder everyone may pass through.
    const std::string folder = dir_.File("open");
    std::filesystem::create_directory(folder);
    ::chmod(dir_.Path().c_str(), 0711);
    ::chmod(folder.c_str(), 0711);
    const std::string secret = folder + "/secret.ulvo.fw.xml";
    std::filesystem::copy_file(Firmware(kAccBl), secret);
    ::chmod(secret.c_str(), 0600);
    std::string command = clitest::ProgramPath() + " --tcp 127.0.0.1:9 " + secret + " 2>&1";
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "runs as root, and /usr/bin/setpriv is missing to run it as another user (root "
                            "reads every file)";
        command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
    }
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string said;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(2, WEXITSTATUS(status)) << said;
    EXPECT_EQ("zv-update: " + secret +
                  ": Error -421 in Firmware Update Service: Firmware file cannot be read (" + secret +
                  ": Permission denied)\n",
              said);
}

// A serial line is one program's at a time: a run on a line another program holds is told at
// once which program holds it, and sends nothing; once the line is let go, the run has it.
TEST_F(Cli, ASerialPortInUseIsToldAndNothingIsSent) {
    ServiceOptions so = ReaderFor(kAcc);
    so.pty = true;
    so.reader.baud = 921600;
    auto service = Start(so);
    ASSERT_TRUE(service);
    unsetenv("ZVCOM_PORTS");
    const std::string address = "serial:" + service->PtyPath();
    // This process holds the line, as another zv-update or the wizard does while it runs.
    const int number = ZVCOM_GetPortNumber(service->PtyPath().c_str());
    ASSERT_GT(number, 0);
    const int held = ZVCOM_OpenPort(std::to_string(number).c_str());
    ASSERT_GT(held, 0);
    service->Reader().ClearCommandLog();
    const Outcome o = RunUpdate({"--json", "--serial", service->PtyPath(), Firmware(kAcc)}, {}, dir_.Path());
    EXPECT_EQ(1, o.exit) << o.out << o.err;
    const json r = o.ResultOf(address);
    EXPECT_EQ("unreachable", r.value("status", "")) << r.dump();
    EXPECT_EQ(ZVCOM_ERR_PORT_IN_USE, r.value("result", 0));
    const std::string text = r.value("text", "");
    EXPECT_NE(std::string::npos, text.find("The serial port " + service->PtyPath() + " is in use by "))
        << text;
    EXPECT_NE(std::string::npos, text.find("(process " + std::to_string(::getpid()) + ")")) << text;
    // Told at once: no baud rate was searched, no frame reached the reader.
    EXPECT_EQ(std::string::npos, o.out.find("Searching the baud rate")) << o.out;
    EXPECT_TRUE(service->Reader().CommandLog().empty());
    EXPECT_EQ(0, ZVCOM_ClosePort(held));
    const Outcome after =
        RunUpdate({"--json", "--check", "--serial", service->PtyPath(), Firmware(kAcc)}, {}, dir_.Path());
    EXPECT_EQ(0, after.exit) << after.out << after.err;
    EXPECT_EQ("ready", after.ResultOf(address).value("status", ""));
}

// The CRC of each controller's image as the file carries it, by controller type.
std::map<ControllerType, uint32_t> FileCrcs(const std::string& path) {
    ZVDM_RLXReaderModule nobody;
    ZVDM_FwUpdModule module(&nobody);
    EXPECT_EQ(0, module.ReadFirmwareFile(path.c_str())) << path;
    std::map<ControllerType, uint32_t> crcs;
    for (const auto& [type, record] : module.controllerMap()) crcs[type] = ImageCrc(*record);
    return crcs;
}

// Readers of several types (and one type over two ports) from one call: each takes the file that
// fits it, a reader no file is for is refused untouched; the results, the line and the table name
// the file. Each controller's install goes into the history, which --history lists newest first,
// of every reader or of those named; a history that cannot be written is a warning.
TEST_F(Cli, ReadersOfEveryTypeFromOneCallAndTheHistoryOfTheirInstalls) {
    constexpr const char* kFpga44 = "rm44-fpga-2.6.0.ulvo.fw.xml";
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    const std::vector<std::string> env{"ZVUSB_DEVICE_DIR=" + devicesDir};
    auto tcp84 = StartTcp(ReaderFor(kAccBl));
    ServiceOptions usbOptions = ReaderFor(kAcc);
    usbOptions.usbDeviceId = 0x84;
    usbOptions.usbDeviceDir = devicesDir;
    auto usb84 = Start(usbOptions);
    auto tcp44 = StartTcp(ReaderFor(kFpga44));
    auto tcp45 = StartTcp(ReaderFor("rm45-rfc-2.6.0.ulvo.fw.xml"));  // no file is for it
    ASSERT_TRUE(tcp84 && usb84 && tcp44 && tcp45);
    tcp45->Reader().ClearCommandLog();
    const std::string db = dir_.File("state/installs.sqlite");
    const Outcome o = RunUpdate({"--json", "--history-db", db, "--reader", TcpAddress(*tcp84), "--reader",
                                 "usb:84", "--reader", TcpAddress(*tcp44), "--reader", TcpAddress(*tcp45),
                                 Firmware(kAccBl), Firmware(kAcc), Firmware(kFpga44)},
                                env, dir_.Path());
    EXPECT_EQ(3, o.exit) << o.out << o.err;
    EXPECT_TRUE(o.err.empty()) << o.err;
    const std::pair<std::string, std::string> took[] = {
        {TcpAddress(*tcp84), kAccBl}, {"usb:84", kAcc}, {TcpAddress(*tcp44), kFpga44}};
    for (const auto& [reader, file] : took) {
        const json r = o.ResultOf(reader);
        EXPECT_EQ("updated", r.value("status", "")) << r.dump();
        EXPECT_EQ(Firmware(file), r.value("file", "")) << r.dump();
        EXPECT_FALSE(r.value("rerun", true));
    }
    ExpectInstalled(*tcp84, kAccBl);
    ExpectInstalled(*usb84, kAcc);
    // The combined image is told by the RF controller's revision: a check now finds it done.
    const Outcome check = RunUpdate({"--check", "--json", "--reader", TcpAddress(*tcp44), Firmware(kFpga44)});
    EXPECT_EQ(0, check.exit) << check.out << check.err;
    EXPECT_EQ("up-to-date", check.ResultOf(TcpAddress(*tcp44)).value("status", "")) << check.out;
    const json refused = o.ResultOf(TcpAddress(*tcp45));
    EXPECT_EQ("refused", refused.value("status", "")) << refused.dump();
    EXPECT_EQ(-145, refused.value("result", 0));
    EXPECT_EQ(
        0u,
        refused.value("text", "").find("None of the firmware files is specified for the detected Reader ("))
        << refused.dump();
    EXPECT_TRUE(refused["file"].is_null());
    EXPECT_FALSE(refused.value("rerun", true));
    std::string command;
    EXPECT_TRUE(OnlyReads(tcp45->Reader().CommandLog(), &command)) << "command " << command;
    EXPECT_EQ(zv::cli::kJsonSchema, o.lines.back().value("schema", 0));

    // The history: a row per controller of each reader that was updated, newest first.
    const Outcome all = RunUpdate({"--history", "--json", "--history-db", db});
    ASSERT_EQ(0, all.exit) << all.err;
    std::vector<json> rows;
    for (const json& line : all.lines) {
        if (line.value("event", "") == "history") rows.push_back(line);
    }
    ASSERT_EQ(4u, rows.size()) << all.out;  // ACC and BL, ACC, FPGA
    EXPECT_EQ(4, all.lines.back().value("installs", 0));
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i - 1].value("id", 0), rows[i].value("id", 0));
    const auto crcs84 = FileCrcs(Firmware(kAccBl));
    std::set<std::string> controllers84;
    uint32_t device84 = 0;
    for (const json& row : rows) {
        EXPECT_EQ("updated", row.value("outcome", "")) << row.dump();
        EXPECT_EQ(CurrentUserName(), row.value("user", "")) << row.dump();
        EXPECT_TRUE(row["device"].is_number()) << row.dump();
        EXPECT_LE(row.value("started", ""), row.value("ended", ""));
        if (row.value("reader", "") != HistoryTcpAddress("127.0.0.1", tcp84->TcpPort())) continue;
        EXPECT_EQ(84, row.value("type", 0));
        EXPECT_EQ(kAccBl, row.value("file", ""));
        const ControllerType type = row.value("controller", "") == "BL" ? CONTROLLER_BL : CONTROLLER_ACC;
        EXPECT_EQ(crcs84.at(type), row.value("crc", 0u)) << row.dump();
        controllers84.insert(row.value("controller", ""));
        device84 = row.value("device", 0u);
    }
    EXPECT_EQ((std::set<std::string>{"ACC", "BL"}), controllers84);
    // The image the history holds as the last one on that device's bootloader is the file's.
    LastInstall lastBl;
    std::string error;
    ASSERT_EQ(0, InstallHistory(db).LastInstalledImage(device84, 84, CONTROLLER_BL, lastBl, &error)) << error;
    EXPECT_EQ(std::optional<uint32_t>(crcs84.at(CONTROLLER_BL)), lastBl.crc);

    // Of the readers named, under any name of their address; as a table.
    const Outcome one = RunUpdate({"--history", "--json", "--history-db", db, "--reader", "usb:0084"});
    ASSERT_EQ(0, one.exit) << one.err;
    ASSERT_EQ(2u, one.lines.size()) << one.out;
    EXPECT_EQ("usb:84", one.lines[0].value("reader", ""));
    EXPECT_EQ("ACC", one.lines[0].value("controller", ""));
    const Outcome table = RunUpdate({"--history", "--history-db", db, "--reader", TcpAddress(*tcp84)});
    ASSERT_EQ(0, table.exit) << table.err;
    const std::vector<std::string> lines = LinesOf(table.out);
    ASSERT_EQ(3u, lines.size()) << table.out;
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(
            "STARTED +ENDED +DEVICE +TYPE +READER +CONTROLLER +FROM +TO +NOW +OUTCOME +CRC +FILE +USER")))
        << lines[0];
    EXPECT_TRUE(std::regex_search(lines[1],
                                  std::regex(R"(BL +\? +1\.3\.0 +\? +updated +0x[0-9A-F]{4} +rm84-acc-bl)")))
        << lines[1];

    // The plain form names the file on the reader's line and in the table.
    const Outcome plain = RunUpdate({"--check", "--reader", TcpAddress(*tcp84), "--reader",
                                     TcpAddress(*tcp45), Firmware(kAccBl), Firmware(kAcc)},
                                    {}, dir_.Path());
    EXPECT_EQ(3, plain.exit) << plain.out << plain.err;
    EXPECT_NE(std::string::npos, plain.out.find("; file: " + Firmware(kAccBl))) << plain.out;
    const std::vector<std::string> rowsOfTable = LinesOf(plain.out);
    const auto head = std::find_if(rowsOfTable.begin(), rowsOfTable.end(),
                                   [](const std::string& l) { return l.rfind("READER ", 0) == 0; });
    ASSERT_NE(rowsOfTable.end(), head) << plain.out;
    EXPECT_TRUE(std::regex_search(*head, std::regex("RESULT +FILE +CONTROLLER"))) << *head;
    EXPECT_TRUE(
        std::regex_search(plain.out, std::regex("ready +0 +rm84-acc-bl-1\\.9\\.0\\.ulvo\\.fw\\.xml +ACC")))
        << plain.out;

    // A history that cannot be written does not fail the update.
    const std::string notAFolder = dir_.Write("plain", "");
    const Outcome unrecorded = RunUpdate(
        {"--json", "--force", "--reader", "usb:84", Firmware(kAcc)},
        {"ZVUSB_DEVICE_DIR=" + devicesDir, "ZV_HISTORY_DB=" + notAFolder + "/h.sqlite"}, dir_.Path());
    EXPECT_EQ(0, unrecorded.exit) << unrecorded.out << unrecorded.err;
    EXPECT_EQ("updated", unrecorded.ResultOf("usb:84").value("status", ""));
    EXPECT_EQ(
        "zv-update: warning: the history of installs " + notAFolder +
            "/h.sqlite cannot be written: Not a directory; the installs of usb:84 are not recorded there\n",
        unrecorded.err);
}

// A type-84 reader does not tell its bootloader's version: the bootloader is up to date only by
// this host's history, where the last image installed on that device is the file's and the ACC
// runs the file's version. Each step is checked first, and the check says what the run then
// does: a run judged up to date sends nothing but reads (not one frame to the bootloader) and
// adds no row to the history; another image of the same version, --force, and a device the
// history does not know (another device id, holding the file's images already) are written.
TEST_F(Cli, ABootloaderIsJudgedByThisHostsHistory) {
    const std::string db = dir_.File("history.sqlite");
    ServiceOptions first = ReaderFor(kAccBl);
    first.reader.deviceId = 0x84000001;
    auto a = StartTcp(first);
    // Another device that already holds and runs the file's images, updated from another host.
    ServiceOptions second = ReaderFor(kAccBl);
    second.reader.deviceId = 0x84000002;
    const auto& sample = Sample(kAccBl);
    for (const auto& controller : sample.controllers) {
        const Controller c = controller.type == CONTROLLER_BL ? Controller::Bootloader : Controller::Acc;
        second.reader.flash[c] = samples::SampleImage(sample, controller);
        if (c == Controller::Acc) second.reader.versions[c] = controller.version;
    }
    auto b = StartTcp(second);
    ASSERT_TRUE(a && b);
    // The same version of each controller in an image of another size: another CRC.
    const std::string rebuilt = dir_.File("rm84-acc-bl-1.9.0-rebuilt.ulvo.fw.xml");
    ASSERT_EQ(0, samples::WriteSampleFirmwareFile(sample, rebuilt, 0.5));
    ASSERT_NE(FileCrcs(rebuilt).at(CONTROLLER_BL), FileCrcs(Firmware(kAccBl)).at(CONTROLLER_BL));

    struct Step {
        const char* what;
        ReaderService* reader;
        std::string file;
        bool force;
        const char* status;  // of the run; its check says "ready" where the run writes
        bool current;        // the history holds the file's bootloader as the last one installed
    };
    const Step steps[] = {
        {"the first install", a.get(), Firmware(kAccBl), false, "updated", false},
        {"the same file again", a.get(), Firmware(kAccBl), false, "up-to-date", true},
        {"another image of the same version", a.get(), rebuilt, false, "updated", false},
        {"the first image, no longer the last installed", a.get(), Firmware(kAccBl), false, "updated", false},
        {"the first image again", a.get(), Firmware(kAccBl), false, "up-to-date", true},
        {"forced", a.get(), Firmware(kAccBl), true, "updated", true},
        {"a device this host never updated", b.get(), Firmware(kAccBl), false, "updated", false},
    };
    size_t rows = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::string address = TcpAddress(*step.reader);
        std::vector<std::string> args{"--json", "--history-db", db, "--reader", address, step.file};
        if (step.force) args.push_back("--force");
        const bool writes = std::string(step.status) == "updated";
        std::string command;

        step.reader->Reader().ClearCommandLog();
        std::vector<std::string> checkArgs = args;
        checkArgs.push_back("--check");
        const Outcome check = RunUpdate(checkArgs, {}, dir_.Path());
        ASSERT_EQ(0, check.exit) << check.out << check.err;
        const json checked = check.ResultOf(address);
        EXPECT_EQ(writes ? "ready" : "up-to-date", checked.value("status", "")) << checked.dump();
        EXPECT_TRUE(OnlyReads(step.reader->Reader().CommandLog(), &command)) << "command " << command;

        const Outcome run = RunUpdate(args, {}, dir_.Path());
        ASSERT_EQ(0, run.exit) << run.out << run.err;
        const json result = run.ResultOf(address);
        EXPECT_EQ(step.status, result.value("status", "")) << result.dump();
        // The ACC's version is told; the bootloader is judged by the history, or written (a
        // forced run writes it all the same).
        struct Verdict {
            const json* result;
            bool byHistory;
            const char* outcome;
        };
        // A forced check judges nothing by the history: the forced run writes the bootloader.
        const bool checkedByHistory = step.current && !step.force;
        const Verdict verdicts[] = {
            {&checked, checkedByHistory, checkedByHistory ? "up-to-date" : "untouched"},
            {&result, !writes, writes ? "updated" : "up-to-date"}};
        for (const Verdict& v : verdicts) {
            for (const json& c : (*v.result)["controllers"]) {
                const bool bl = c.value("kind", "") == "BL";
                EXPECT_EQ(bl && v.byHistory ? json("history") : json(), c["judged"]) << v.result->dump();
                if (bl) {
                    EXPECT_EQ(v.outcome, c.value("outcome", "")) << v.result->dump();
                }
            }
        }
        if (writes) {
            EXPECT_FALSE(OnlyReads(step.reader->Reader().CommandLog(), &command));
            rows += 2;
        } else {
            EXPECT_TRUE(OnlyReads(step.reader->Reader().CommandLog(), &command)) << "command " << command;
        }
        // The reader holds the images of the step's file, written or left as they were.
        const double scale = step.file == rebuilt ? 0.5 : 1.0;
        for (const auto& controller : sample.controllers) {
            const Controller c = controller.type == CONTROLLER_BL ? Controller::Bootloader : Controller::Acc;
            const auto bytes =
                static_cast<size_t>(std::llround(static_cast<double>(controller.imageBytes) * scale));
            EXPECT_EQ(samples::SampleImage(sample, controller, bytes), step.reader->Reader().FlashImage(c))
                << controller.type;
        }
        const Outcome history = RunUpdate({"--history", "--json", "--history-db", db});
        EXPECT_EQ(static_cast<int>(rows), history.lines.back().value("installs", -1)) << history.out;
    }

    // The plain output and the update's text say where the verdict came from.
    const Outcome plain =
        RunUpdate({"--history-db", db, "--reader", TcpAddress(*a), Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, plain.exit) << plain.out << plain.err;
    EXPECT_NE(std::string::npos, plain.out.find("BL ? -> 1.3.0 (now ?): up-to-date by this host's history"))
        << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("this host's history holds the file's image")) << plain.out;
}

// The bootloader's flash holds the image of `file` (a sample, or one of its images `scale`d).
bool BootloaderHolds(ReaderService& service, const std::string& sample, double scale = 1.0) {
    const auto& file = Sample(sample);
    for (const auto& controller : file.controllers) {
        if (controller.type != CONTROLLER_BL) continue;
        const auto bytes =
            static_cast<size_t>(std::llround(static_cast<double>(controller.imageBytes) * scale));
        return service.Reader().FlashImage(Controller::Bootloader) ==
               samples::SampleImage(file, controller, bytes);
    }
    return false;
}

// The outcome and the judge of a controller in a result.
std::pair<std::string, json> ControllerOf(const json& result, const std::string& kind) {
    for (const json& c : result["controllers"]) {
        if (c.value("kind", "") == kind) return {c.value("outcome", ""), c["judged"]};
    }
    return {"", json()};
}

// A type-84 bootloader written again (forced) over an earlier install of the same image, and the
// run killed (SIGKILL) in the middle of its upload: the history's row of that write never ends,
// so nothing judges the bootloader up to date by the older install. A check says it would write
// it, a plain run and the rerun list given back write it, and each ends with it whole.
TEST_F(Cli, ABootloaderWhoseWriteWasKilledIsWrittenAgain) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.deviceId = 0x84000011;
    so.reader.transfer[0x04].packetLength = 256;
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const std::string address = TcpAddress(*service);
    const Outcome first = RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    ASSERT_EQ(0, first.exit) << first.out << first.err;
    ASSERT_TRUE(BootloaderHolds(*service, kAccBl));

    const auto killedInTheBootloader = [&](const std::string& rerunList) {
        // Its tenth packet is not answered: the run is in the middle of the upload when it dies.
        service->Reader().AddFault(*zv::sim::ParseFaultRule("0x0F/bl/upload#10:noanswer", nullptr));
        Program program(
            {"--json", "--force", "--rerun-list", rerunList, "--reader", address, Firmware(kAccBl)}, {},
            dir_.Path());
        const bool inTheUpload = program.WaitForJson([](const json& l) {
            return l.value("event", "") == "progress" && l.value("controller", "") == "BL" &&
                   l.value("packet", 0) >= 9;
        });
        program.Signal(SIGKILL);
        program.Wait();
        service->Reader().ClearFaults();
        EXPECT_TRUE(inTheUpload);
        EXPECT_FALSE(BootloaderHolds(*service, kAccBl));
    };
    const auto writesTheBootloader = [&](const Outcome& o) {
        EXPECT_EQ(0, o.exit) << o.out << o.err;
        const json r = o.ResultOf(address);
        EXPECT_EQ("updated", r.value("status", "")) << r.dump();
        EXPECT_EQ(std::make_pair(std::string("updated"), json()), ControllerOf(r, "BL")) << r.dump();
        EXPECT_TRUE(BootloaderHolds(*service, kAccBl));
    };

    killedInTheBootloader(dir_.File("again-1.txt"));
    // The history shows the write that began and never ended.
    const Outcome history = RunUpdate({"--history", "--json"});
    ASSERT_FALSE(history.lines.empty()) << history.out;
    EXPECT_EQ("started", history.lines[0].value("outcome", "")) << history.out;
    EXPECT_EQ("BL", history.lines[0].value("controller", "")) << history.out;
    EXPECT_TRUE(history.lines[0]["ended"].is_null()) << history.out;

    service->Reader().ClearCommandLog();
    const Outcome check =
        RunUpdate({"--check", "--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, check.exit) << check.out << check.err;
    const json checked = check.ResultOf(address);
    EXPECT_EQ("ready", checked.value("status", "")) << checked.dump();
    EXPECT_EQ(std::make_pair(std::string("untouched"), json()), ControllerOf(checked, "BL"))
        << checked.dump();
    std::string command;
    EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &command)) << "command " << command;
    writesTheBootloader(RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path()));

    killedInTheBootloader(dir_.File("again-2.txt"));
    EXPECT_EQ(std::vector<std::string>{address}, ReadRerunList(dir_.File("again-2.txt")).readers);
    writesTheBootloader(
        RunUpdate({"--json", "--readers", dir_.File("again-2.txt"), Firmware(kAccBl)}, {}, dir_.Path()));
    // Whole again and recorded so: the next run finds it up to date.
    const Outcome after = RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ("up-to-date", after.ResultOf(address).value("status", "")) << after.out;
}

// A history that cannot record that the bootloader is being written (locked by another writer
// past its wait, or read-only): the bootloader is not written, as a later judgement could not
// stand behind what it holds. Nothing but reads reaches the reader, which ends failed (exit 1,
// on the rerun list) with a text naming the history and what to do, and still holds the image
// the history names, so a check of that file finds it up to date, rightly.
TEST_F(Cli, AHistoryThatCannotRecordTheWriteKeepsTheBootloaderAsItWas) {
    // Another image of the bootloader alone.
    samples::SampleFirmwareFile blOnly = Sample(kAccBl);
    blOnly.name = "rm84-bl-1.3.0-rebuilt.ulvo.fw.xml";
    std::erase_if(blOnly.controllers, [](const auto& c) { return c.type != CONTROLLER_BL; });
    const std::string rebuilt = dir_.File(blOnly.name);
    ASSERT_EQ(0, samples::WriteSampleFirmwareFile(blOnly, rebuilt, 0.5));
    struct Case {
        const char* what;
        const char* says;
    };
    const Case cases[] = {{"locked", "locked"}, {"read-only", "readonly"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string db = dir_.File(std::string(c.what) + ".sqlite");
        const std::string list = dir_.File(std::string(c.what) + "-again.txt");
        ServiceOptions so = ReaderFor(kAccBl);
        so.reader.deviceId = 0x84000021;
        auto service = StartTcp(so);
        ASSERT_TRUE(service);
        const std::string address = TcpAddress(*service);
        const std::vector<std::string> env{"ZV_HISTORY_DB=" + db};
        ASSERT_EQ(0, RunUpdate({"--reader", address, Firmware(kAccBl)}, env, dir_.Path()).exit);

        // Another writer holds the history's lock and does not let go; or the database is one
        // SQLite may read and not write (a file format it writes no more).
        int ready[2], release[2];
        ASSERT_EQ(0, ::pipe(ready));
        ASSERT_EQ(0, ::pipe(release));
        pid_t holder = -1;
        if (std::string(c.what) == "locked") {
            holder = ::fork();
            ASSERT_GE(holder, 0);
            if (holder == 0) {
                sqlite3* handle = nullptr;
                char byte = 0;
                if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK ||
                    sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                    ::_exit(1);
                (void)!::write(ready[1], "x", 1);
                (void)!::read(release[0], &byte, 1);
                ::_exit(0);
            }
            char byte = 0;
            ASSERT_EQ(1, ::read(ready[0], &byte, 1));
        } else {
            std::fstream file(db, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(18);
            file.put(static_cast<char>(3));
        }
        service->Reader().ClearCommandLog();
        const Outcome o =
            RunUpdate({"--json", "--rerun-list", list, "--reader", address, rebuilt}, env, dir_.Path());
        if (holder > 0) {
            (void)!::write(release[1], "x", 1);
            ::waitpid(holder, nullptr, 0);
        }
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
        EXPECT_EQ(1, o.exit) << o.out << o.err;
        const json r = o.ResultOf(address);
        EXPECT_EQ("failed", r.value("status", "")) << r.dump();
        EXPECT_EQ(-433, r.value("result", 0)) << r.dump();
        const std::string text = r.value("text", "");
        EXPECT_NE(std::string::npos, text.find(db)) << text;
        EXPECT_NE(std::string::npos, text.find(c.says)) << text;
        EXPECT_NE(std::string::npos, text.find("Nothing was sent to the bootloader (BL)")) << text;
        EXPECT_NE(std::string::npos, text.find("then run the update again")) << text;
        EXPECT_TRUE(r.value("rerun", false)) << r.dump();
        EXPECT_EQ(std::vector<std::string>{address}, ReadRerunList(list).readers);
        std::string command;
        EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &command)) << "command " << command;
        EXPECT_TRUE(BootloaderHolds(*service, kAccBl));
        const Outcome check = RunUpdate({"--check", "--json", "--reader", address, Firmware(kAccBl)}, env);
        EXPECT_EQ("up-to-date", check.ResultOf(address).value("status", "")) << check.out;
    }
}

// Two readers of one call that tell the same device id cannot be told apart by the history: a
// warning names them, and neither is judged by it, whichever runs first or whether they run side
// by side. The one that holds another bootloader than the history's last install of that device
// id gets the file's, and so does the other.
TEST_F(Cli, TwoReadersWithOneDeviceIdAreNeverJudgedByTheHistory) {
    const auto& sample = Sample(kAccBl);
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::string db = dir_.File(std::string("twins-") + jobs + ".sqlite");
        const std::vector<std::string> env{"ZV_HISTORY_DB=" + db};
        ServiceOptions so = ReaderFor(kAccBl);
        so.reader.deviceId = 0x84000031;
        auto first = StartTcp(so);
        ASSERT_TRUE(first);
        const Outcome installed =
            RunUpdate({"--reader", TcpAddress(*first), Firmware(kAccBl)}, env, dir_.Path());
        ASSERT_EQ(0, installed.exit) << installed.out << installed.err;
        // The twin runs the file's ACC and holds a bootloader of its own.
        for (const auto& controller : sample.controllers)
            if (controller.type == CONTROLLER_ACC) so.reader.versions[Controller::Acc] = controller.version;
        auto twin = StartTcp(so);
        ASSERT_TRUE(twin);
        ASSERT_FALSE(BootloaderHolds(*twin, kAccBl));
        const Outcome o = RunUpdate({"--json", "--jobs", jobs, "--reader", TcpAddress(*first), "--reader",
                                     TcpAddress(*twin), Firmware(kAccBl)},
                                    env, dir_.Path());
        EXPECT_EQ(0, o.exit) << o.out << o.err;
        for (ReaderService* reader : {first.get(), twin.get()}) {
            const json r = o.ResultOf(TcpAddress(*reader));
            EXPECT_EQ("updated", r.value("status", "")) << r.dump();
            EXPECT_EQ(std::make_pair(std::string("updated"), json()), ControllerOf(r, "BL")) << r.dump();
            EXPECT_TRUE(BootloaderHolds(*reader, kAccBl)) << TcpAddress(*reader);
        }
        bool named = false;
        for (const json& line : o.lines) {
            const std::string text = line.value("text", "");
            named |= text.find("tell the same device id (84000031)") != std::string::npos &&
                     text.find(TcpAddress(*first)) != std::string::npos &&
                     text.find(TcpAddress(*twin)) != std::string::npos;
        }
        EXPECT_TRUE(named) << o.out;
        EXPECT_EQ(1u, std::count_if(o.lines.begin(), o.lines.end(),
                                    [&](const json& l) {
                                        return l.value("event", "") == "result" &&
                                               l.value("reader", "") == TcpAddress(*first);
                                    }))
            << o.out;
    }
}

// The history deleted while a run writes a reader's bootloader (a purge of the package, a backup
// put back): a second run, on another reader, makes it anew and is killed in its bootloader's
// upload, its rows under the numbers of the first run's. The first run's end completes none of
// them: the second reader's bootloader, not whole, is written by its next run.
TEST_F(Cli, ARunsEndCompletesOnlyItsOwnRows) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.transfer[0x04].packetLength = 256;
    so.reader.deviceId = 0x84000041;
    auto first = StartTcp(so);
    so.reader.deviceId = 0x84000042;
    auto second = StartTcp(so);
    ASSERT_TRUE(first && second);
    const auto inTheBootloader = [](int packet) {
        return [packet](const json& l) {
            return l.value("event", "") == "progress" && l.value("controller", "") == "BL" &&
                   l.value("packet", 0) >= packet;
        };
    };
    // The first run, held (stopped) in its bootloader's upload while the history goes and the
    // second run begins and dies.
    Program held({"--json", "--reader", TcpAddress(*first), Firmware(kAccBl)}, {}, dir_.Path());
    ASSERT_TRUE(held.WaitForJson(inTheBootloader(2)));
    held.Signal(SIGSTOP);
    EXPECT_TRUE(std::filesystem::remove(dir_.File("installs.sqlite")));
    second->Reader().AddFault(*zv::sim::ParseFaultRule("0x0F/bl/upload#10:noanswer", nullptr));
    {
        Program killed({"--json", "--reader", TcpAddress(*second), Firmware(kAccBl)}, {}, dir_.Path());
        EXPECT_TRUE(killed.WaitForJson(inTheBootloader(9)));
        killed.Signal(SIGKILL);
        killed.Wait();
    }
    second->Reader().ClearFaults();
    held.Signal(SIGCONT);
    const Outcome ended = held.Wait();
    EXPECT_EQ(0, ended.exit) << ended.out << ended.err;
    EXPECT_TRUE(BootloaderHolds(*first, kAccBl));
    ASSERT_FALSE(BootloaderHolds(*second, kAccBl));

    const Outcome next =
        RunUpdate({"--json", "--reader", TcpAddress(*second), Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, next.exit) << next.out << next.err;
    const json r = next.ResultOf(TcpAddress(*second));
    EXPECT_EQ("updated", r.value("status", "")) << r.dump();
    EXPECT_EQ(std::make_pair(std::string("updated"), json()), ControllerOf(r, "BL")) << r.dump();
    EXPECT_TRUE(BootloaderHolds(*second, kAccBl));
}

// A history of the version before the journal (no journal, schema version 0) whose newest row of
// a reader's bootloader is a whole install of the file's image: that version wrote with no row
// first, so a run of it killed in the bootloader left no trace, and the row is no word on what the
// bootloader holds. The reader, its ACC on the file's version and its bootloader erased, is found
// ready by a check and written by the update; this version's row then judges it up to date.
TEST_F(Cli, RowsFromBeforeTheJournalJudgeNothing) {
    const auto& sample = Sample(kAccBl);
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.deviceId = 0x84000051;
    for (const auto& controller : sample.controllers)
        if (controller.type == CONTROLLER_ACC) so.reader.versions[Controller::Acc] = controller.version;
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    ASSERT_FALSE(BootloaderHolds(*service, kAccBl));
    const std::string address = TcpAddress(*service);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(dir_.File("installs.sqlite").c_str(), &db));
        ASSERT_EQ(
            SQLITE_OK,
            sqlite3_exec(db,
                         "CREATE TABLE installs (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id INTEGER "
                         "NOT NULL, reader_type INTEGER NOT NULL, address TEXT NOT NULL, controller_type "
                         "INTEGER NOT NULL, controller TEXT NOT NULL, version_from TEXT, version_to TEXT, "
                         "version_now TEXT, outcome TEXT NOT NULL, image_crc INTEGER, file TEXT NOT NULL, "
                         "started TEXT NOT NULL, ended TEXT NOT NULL, user TEXT NOT NULL)",
                         nullptr, nullptr, nullptr));
        // The install's rows, as that version wrote them.
        for (const auto& [type, crc] : FileCrcs(Firmware(kAccBl))) {
            const std::string row =
                "INSERT INTO installs (device_id, reader_type, address, controller_type, controller, "
                "version_to, outcome, image_crc, file, started, ended, user) VALUES (" +
                std::to_string(0x84000051) + ", 84, '" + address + "', " + std::to_string(type) + ", '" +
                (type == CONTROLLER_BL ? "BL" : "ACC") + "', '1.9.0', 'updated', " + std::to_string(crc) +
                ", '" + kAccBl + "', '2025-01-01T00:00:00.000Z', '2025-01-01T00:01:00.000Z', 'ops')";
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, row.c_str(), nullptr, nullptr, nullptr)) << row;
        }
        sqlite3_close(db);
    }
    const Outcome check =
        RunUpdate({"--check", "--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ("ready", check.ResultOf(address).value("status", "")) << check.out;
    const Outcome run = RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, run.exit) << run.out << run.err;
    const json r = run.ResultOf(address);
    EXPECT_EQ("updated", r.value("status", "")) << r.dump();
    EXPECT_EQ(std::make_pair(std::string("updated"), json()), ControllerOf(r, "BL")) << r.dump();
    EXPECT_TRUE(BootloaderHolds(*service, kAccBl));
    const Outcome again = RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(std::make_pair(std::string("up-to-date"), json("history")),
              ControllerOf(again.ResultOf(address), "BL"))
        << again.out;
}

// Two readers that tell one device id, updated in separate calls: the history's rows of the one
// judge the other at no address but its own, so the second, its ACC on the file's version and its
// bootloader another, is found ready and written.
TEST_F(Cli, AReaderIsJudgedOnlyByTheRowsOfItsAddress) {
    const auto& sample = Sample(kAccBl);
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.deviceId = 0x84000061;
    auto first = StartTcp(so);
    ASSERT_TRUE(first);
    ASSERT_EQ(0, RunUpdate({"--reader", TcpAddress(*first), Firmware(kAccBl)}, {}, dir_.Path()).exit);
    for (const auto& controller : sample.controllers)
        if (controller.type == CONTROLLER_ACC) so.reader.versions[Controller::Acc] = controller.version;
    auto twin = StartTcp(so);
    ASSERT_TRUE(twin);
    const std::string address = TcpAddress(*twin);
    const Outcome check =
        RunUpdate({"--check", "--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ("ready", check.ResultOf(address).value("status", "")) << check.out;
    const Outcome run = RunUpdate({"--json", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, run.exit) << run.out << run.err;
    EXPECT_EQ(std::make_pair(std::string("updated"), json()), ControllerOf(run.ResultOf(address), "BL"))
        << run.out;
    EXPECT_TRUE(BootloaderHolds(*twin, kAccBl));
}

// A user outside the group of the host's history (root's folder of the group, which others cannot
// enter) updates a reader whose bootloader only the history judges: the history cannot record
// the run's first write, so nothing of the reader is written, the ACC included (not a new ACC
// beside the old bootloader, unrecorded), and the run says why and what to do (-433).
TEST_F(Cli, AUserOutsideTheHistorysGroupWritesNothingOfTheReader) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run zv-update as another user";
    // The host's history folder: root's, of root's group, set-group-id, closed to others.
    const std::string host = dir_.File("host");
    ASSERT_EQ(0, ::mkdir(host.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(host.c_str(), 02770));
    // What the user may read and write: the file and a folder for the logs.
    ASSERT_EQ(0, ::chmod(dir_.Path().c_str(), 0711));
    const std::string own = dir_.File("own");
    ASSERT_EQ(0, ::mkdir(own.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(own.c_str(), 0777));
    const std::string file = own + "/" + kAccBl;
    std::filesystem::copy_file(Firmware(kAccBl), file);
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.deviceId = 0x84000071;
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const std::string address = TcpAddress(*service);
    const std::vector<uint8_t> acc = service->Reader().FlashImage(Controller::Acc);

    // zv-update as the unprivileged user "nobody", its output in a file.
    std::vector<std::string> args{
        clitest::ProgramPath(), "--json", "--log-dir", own, "--reader", address, file};
    std::vector<std::string> env{"ZV_TIME_SCALE=" + std::to_string(zv::os::TimeScale()),
                                 "ZV_HISTORY_DB=" + host + "/history.sqlite", "HOME=/", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string output = dir_.File("nobody.json");
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::dup2(out, 1) < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
            ::setuid(65534) != 0 || ::chdir(own.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << TempDir::Read(output);
    json r;
    for (const std::string& line : LinesOf(TempDir::Read(output))) {
        const json l = json::parse(line, nullptr, false);
        if (!l.is_discarded() && l.value("event", "") == "result") r = l;
    }
    EXPECT_EQ("failed", r.value("status", "")) << r.dump();
    EXPECT_EQ(-433, r.value("result", 0)) << r.dump();
    const std::string text = r.value("text", "");
    EXPECT_NE(std::string::npos, text.find("Permission denied")) << text;
    EXPECT_NE(std::string::npos, text.find("Nothing was sent to the Reader")) << text;
    EXPECT_NE(std::string::npos, text.find("then run the update again")) << text;
    for (const json& c : r["controllers"]) EXPECT_EQ("untouched", c.value("outcome", "")) << r.dump();
    std::string command;
    EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &command)) << "command " << command;
    EXPECT_EQ(acc, service->Reader().FlashImage(Controller::Acc));
    EXPECT_FALSE(BootloaderHolds(*service, kAccBl));
}

// A type-45 reader's RF controller bank: the reader tells the version of its active bank only, so
// the bank is judged by this host's history. Once installed, a check and the next run find it up
// to date by the history, and nothing but reads goes to the reader.
TEST_F(Cli, ATypeFortyFiveBankIsUpToDateAfterItsInstall) {
    constexpr const char* kBank = "rm45-rfc-2.6.0.ulvo.fw.xml";
    ServiceOptions so = ReaderFor(kBank);
    so.reader.deviceId = 0x45000001;
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const std::string address = TcpAddress(*service);
    const Outcome first = RunUpdate({"--json", "--reader", address, Firmware(kBank)}, {}, dir_.Path());
    ASSERT_EQ(0, first.exit) << first.out << first.err;
    ASSERT_EQ("updated", first.ResultOf(address).value("status", "")) << first.out;
    service->Reader().ClearCommandLog();
    for (const bool check : {true, false}) {
        SCOPED_TRACE(check ? "--check" : "the update");
        std::vector<std::string> args{"--json", "--reader", address, Firmware(kBank)};
        if (check) args.push_back("--check");
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(0, o.exit) << o.out << o.err;
        const json r = o.ResultOf(address);
        EXPECT_EQ("up-to-date", r.value("status", "")) << r.dump();
        EXPECT_EQ(std::make_pair(std::string("up-to-date"), json("history")), ControllerOf(r, "RFC"))
            << r.dump();
    }
    std::string command;
    EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &command)) << "command " << command;
}

// A file none of whose controllers has an update for the reader's type writes nothing: it is
// refused before any frame (exit 3, code -432, naming what it passes over), and --check says
// the same.
TEST_F(Cli, AFileWithNothingForTheReaderIsRefused) {
    // The type-44 file whose controller was changed to one the type does not take.
    samples::SampleFirmwareFile nothing = Sample("rm44-fpga-2.6.0.ulvo.fw.xml");
    nothing.name = "rm44-led.ulvo.fw.xml";
    for (auto& controller : nothing.controllers) controller.type = CONTROLLER_LED;
    const std::string path = dir_.File(nothing.name);
    ASSERT_EQ(0, samples::WriteSampleFirmwareFile(nothing, path));
    auto service = StartTcp(ReaderFor("rm44-fpga-2.6.0.ulvo.fw.xml"));
    ASSERT_TRUE(service);
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "the update");
        service->Reader().ClearCommandLog();
        std::vector<std::string> args{"--json", "--reader", TcpAddress(*service), path};
        if (check) args.push_back("--check");
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(3, o.exit) << o.out << o.err;
        const json r = o.ResultOf(TcpAddress(*service));
        EXPECT_EQ("refused", r.value("status", "")) << r.dump();
        EXPECT_EQ(-432, r.value("result", 0)) << r.dump();
        const std::string text = r.value("text", "");
        EXPECT_NE(std::string::npos, text.find("holds no update for this Reader (reader type 44)")) << text;
        EXPECT_NE(std::string::npos,
                  text.find("record 1, LED: no update of this controller for reader type 44"))
            << text;
        std::string command;
        EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &command)) << "command " << command;
    }
}

// --history over a history of 100,000 runs (two controllers each, of 1,000 readers; the rows made
// directly in the test's own history): one reader's newest rows, newest first, at most --limit of
// them and only those of runs since --since, in both forms; a wrong --since or --limit is a usage
// error.
TEST_F(Cli, TheHistoryOfAHundredThousandRunsListsOneReadersNewestRows) {
    constexpr int kRuns = 100000, kReaders = 1000;
    const auto addressOf = [](int reader) {
        return "10.0." + std::to_string(reader / 250) + "." + std::to_string(reader % 250 + 1);
    };
    // Run n starts n minutes after the start of 2026 and ends a minute later.
    const auto minute = [](int n) {
        return IsoUtcTime(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600 + 60LL * n)));
    };
    std::vector<InstallRecord> rows;
    rows.reserve(2 * kRuns);
    for (int run = 0; run < kRuns; ++run) {
        InstallRecord r;
        r.deviceId = 0x5E000000u + static_cast<uint32_t>(run % kReaders);
        r.readerType = 84;
        r.address = HistoryTcpAddress(addressOf(run % kReaders), 10001);
        r.file = kAccBl;
        r.started = minute(run);
        r.ended = minute(run + 1);
        r.user = "ops";
        for (const auto& [type, kind] : {std::pair{CONTROLLER_ACC, "ACC"}, std::pair{CONTROLLER_BL, "BL"}}) {
            r.controllerType = type;
            r.controller = kind;
            r.to = type == CONTROLLER_ACC ? "1.9.0" : "1.3.0";
            r.outcome = "updated";
            r.imageCrc = static_cast<uint32_t>(run) & 0xFFFF;
            rows.push_back(r);
        }
    }
    const std::string db = dir_.File("big.sqlite");
    std::string error;
    ASSERT_EQ(0, InstallHistory(db).Add(rows, &error)) << error;
    const std::string reader = "tcp:" + addressOf(7), recorded = HistoryTcpAddress(addressOf(7), 10001);

    const Outcome o =
        RunUpdate({"--history", "--json", "--history-db", db, "--reader", reader, "--limit", "10"});
    ASSERT_EQ(0, o.exit) << o.err;
    ASSERT_EQ(11u, o.lines.size()) << o.out;
    // The reader's ten newest rows: runs 99007 (its BL, then its ACC) down to 95007.
    int64_t last = INT64_MAX;
    for (size_t i = 0; i < 10; ++i) {
        const json& row = o.lines[i];
        EXPECT_EQ("history", row.value("event", ""));
        EXPECT_EQ(recorded, row.value("reader", "")) << row.dump();
        EXPECT_EQ(i % 2 == 0 ? "BL" : "ACC", row.value("controller", "")) << row.dump();
        EXPECT_EQ(minute(99007 - 1000 * static_cast<int>(i / 2)), row.value("started", "")) << row.dump();
        EXPECT_LT(row.value("id", INT64_MAX), last);
        last = row.value("id", INT64_MAX);
    }
    EXPECT_EQ(10, o.lines.back().value("installs", -1)) << o.lines.back().dump();

    // The table: its head and the same rows, in columns.
    const Outcome table = RunUpdate({"--history", "--history-db", db, "--reader", reader, "--limit", "10"});
    ASSERT_EQ(0, table.exit) << table.err;
    const std::vector<std::string> lines = LinesOf(table.out);
    ASSERT_EQ(11u, lines.size()) << table.out;
    EXPECT_EQ(0u, lines[0].find("STARTED  ")) << lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[0].find("READER"), lines[i].find(recorded)) << table.out;
        // The run's start, which --since chooses by, beside its end.
        const int run = 99007 - 1000 * static_cast<int>((i - 1) / 2);
        EXPECT_EQ(0u, lines[i].find(minute(run))) << lines[i];
        EXPECT_EQ(lines[0].find("ENDED"), lines[i].find(minute(run + 1))) << lines[i];
    }

    // Since the start of run 98007: its rows and those of 99007; every reader's rows since the
    // last run started.
    const struct {
        std::vector<std::string> options;
        size_t rows;
    } since[] = {
        {{"--reader", reader, "--since", minute(98007)}, 4},
        {{"--reader", reader, "--since", minute(98007).substr(0, 16)}, 4},  // to the minute
        {{"--since", minute(kRuns - 1)}, 2},
        {{"--since", "2027-01-01"}, 0},
    };
    for (const auto& c : since) {
        std::vector<std::string> args{"--history", "--json", "--history-db", db};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome listed = RunUpdate(args);
        EXPECT_EQ(0, listed.exit) << listed.err;
        EXPECT_EQ(static_cast<int>(c.rows), listed.lines.back().value("installs", -1)) << listed.out;
    }
    for (const auto& [args, told] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--history", "--history-db", db, "--since", "yesterday"}, "--since: \"yesterday\" is no date"},
             {{"--history", "--history-db", db, "--since", "2026-13-01"}, "is no date"},
             {{"--history", "--history-db", db, "--limit", "0"}, "--limit"},
             {{"--limit", "10", "--tcp", "127.0.0.1", Firmware(kAccBl)},
              "--limit chooses the rows of --history"},
         }) {
        const Outcome wrong = RunUpdate(args);
        EXPECT_EQ(2, wrong.exit) << wrong.err;
        EXPECT_NE(std::string::npos, wrong.err.find(told)) << wrong.err;
    }
}

// A list of readers (and a key file) must be a regular file of bounded size: a FIFO, a folder or
// a device is told at once; every bad line is told with its number; a reader named twice is
// told with both lines, whichever name of its address each uses; a byte-order mark is passed
// over.
TEST_F(Cli, ListFilesAreReadSafelyAndEveryFaultIsTold) {
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const int port = FreePort();
    const std::string p = std::to_string(port);
    struct Case {
        std::string name;
        std::string list;  // the path, or the file's text
        bool isPath;
        std::vector<std::string> says;  // stderr lines, in order
    };
    const Case cases[] = {
        {"fifo", fifo, true, {"zv-update: --readers: " + fifo + " is a FIFO, not a regular file"}},
        {"folder",
         dir_.Path(),
         true,
         {"zv-update: --readers: " + dir_.Path() + " is a folder, not a regular file"}},
        {"device", "/dev/zero", true, {"zv-update: --readers: /dev/zero is a device, not a regular file"}},
        {"key fifo", fifo, false, {}},
        {"bad lines",
         "tcp:127.0.0.1:" + p + "\nfoo\n# fine\n\ntcp:127.0.0.1:0\nusb:xyz\n",
         false,
         {"zv-update: l.txt:2: \"foo\": ", "zv-update: l.txt:5: \"127.0.0.1:0\": ",
          "zv-update: l.txt:6: \"xyz\""}},
        {"named twice",
         "tcp:127.0.0.1:" + p + "\ntcp:localhost:" + p + "\ntcp:127.1:" + p + "\n\ntcp:LOCALHOST:" + p + "\n",
         false,
         {"zv-update: l.txt:2: \"tcp:localhost:" + p +
              "\" is named twice: also on l.txt:1 (\"tcp:127.0.0.1:" + p + "\")",
          "zv-update: l.txt:3: \"tcp:127.1:" + p + "\" is named twice: also on l.txt:1",
          "zv-update: l.txt:5: \"tcp:LOCALHOST:" + p + "\" is named twice: also on l.txt:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--check", "--json"};
        if (c.name == "key fifo") {
            args.insert(args.end(), {"--tcp", "127.0.0.1:" + p, "--key-file", fifo});
        } else {
            // Named as the user named it: the messages name it so.
            if (!c.isPath) dir_.Write("l.txt", c.list);
            args.insert(args.end(), {"--readers", c.isPath ? c.list : "l.txt"});
        }
        args.push_back(Firmware(kAccBl));
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(2, o.exit) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
        if (c.name == "key fifo") {
            EXPECT_NE(std::string::npos, o.err.find("is a FIFO, not a regular file")) << o.err;
            continue;
        }
        const std::vector<std::string> lines = LinesOf(o.err);
        std::vector<std::string> told;
        for (const std::string& line : lines) {
            if (line.rfind("Run with --help", 0) != 0) told.push_back(line);
        }
        ASSERT_EQ(c.says.size(), told.size()) << o.err;
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(0u, told[i].find(c.says[i])) << told[i];
    }
    // A byte-order mark before the first address is no part of it.
    const Outcome bom =
        RunUpdate({"--check", "--json", "--readers",
                   dir_.Write("bom.txt", "\xEF\xBB\xBFtcp:127.0.0.1:" + p + "\r\n"), Firmware(kAccBl)},
                  {}, dir_.Path());
    EXPECT_EQ(1, bom.exit) << bom.out << bom.err;
    EXPECT_EQ("unreachable", bom.ResultOf("tcp:127.0.0.1:" + p).value("status", "")) << bom.out;
}

// --info prints the reader information report; plain lines name the reader.
TEST_F(Cli, InfoPrintsTheReport) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const Outcome o = RunUpdate({"--info", "--reader", TcpAddress(*service)}, {}, dir_.Path());
    ASSERT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_NE(std::string::npos, o.out.find("Reader Type:.............84 (RM-84)")) << o.out;
    EXPECT_NE(std::string::npos, o.out.find(TcpAddress(*service) + ": read")) << o.out;
    EXPECT_EQ(std::string::npos, o.out.find('\r'));
    // With --json the report is the result's, and what the reader tells of itself as facts.
    const Outcome json = RunUpdate({"--info", "--json", "--reader", TcpAddress(*service)}, {}, dir_.Path());
    ASSERT_EQ(0, json.exit) << json.out << json.err;
    const auto r = json.ResultOf(TcpAddress(*service));
    EXPECT_EQ("read", r.value("status", ""));
    EXPECT_NE(std::string::npos, r.value("report", "").find("Reader Type:.............84 (RM-84)"))
        << r.dump();
    const auto& info = r["info"];
    EXPECT_EQ(84, info.value("type", 0)) << r.dump();
    EXPECT_EQ("RM-84", info.value("name", "")) << r.dump();
    EXPECT_EQ("1.8.3", info["versions"].value("ACC", "")) << r.dump();
    EXPECT_FALSE(info["versions"].contains("BL")) << r.dump();  // a type 84 does not tell it
    for (const auto& [kind, version] : info["versions"].items())
        EXPECT_TRUE(std::regex_match(version.get<std::string>(), std::regex(R"(\d+(\.\d+)+)"))) << kind;
    ExpectTimes(r);
}

// Unreachable: no connection (a port nobody listens on), or no answer to the first query;
// nothing that changes such a reader was sent, and it is told apart from one that failed.
TEST_F(Cli, UnreachableReadersAreToldApartFromFailedOnes) {
    ServiceOptions silent = ReaderFor(kAccBl);
    silent.faults.push_back(*zv::sim::ParseFaultRule("0x66:noanswer@1x0", nullptr));
    auto mute = StartTcp(silent);
    ASSERT_TRUE(mute);
    auto fine = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(fine);
    const std::string nobody = "tcp:127.0.0.1:" + std::to_string(FreePort());
    const Outcome o = RunUpdate({"--check", "--json", "--reader", nobody, "--reader", TcpAddress(*mute),
                                 "--reader", TcpAddress(*fine), Firmware(kAccBl)},
                                {}, dir_.Path());
    EXPECT_EQ(1, o.exit) << o.out << o.err;
    const json none = o.ResultOf(nobody), silentResult = o.ResultOf(TcpAddress(*mute));
    EXPECT_EQ("unreachable", none.value("status", "")) << none.dump();
    EXPECT_EQ(-1204, none.value("result", 0)) << none.dump();
    EXPECT_EQ("unreachable", silentResult.value("status", "")) << silentResult.dump();
    EXPECT_EQ(0u, silentResult.value("text", "").find("The Reader does not answer.")) << silentResult.dump();
    EXPECT_EQ(json::array(), silentResult["controllers"]);
    ExpectTimes(silentResult);
    for (const auto& c : mute->Reader().CommandLog()) EXPECT_EQ(0x66, c.command);
    EXPECT_EQ("ready", o.ResultOf(TcpAddress(*fine)).value("status", ""));
    EXPECT_EQ(2, o.lines.back()["statuses"].value("unreachable", 0)) << o.lines.back().dump();
}

// Ctrl-C while the first connect, the first query or the baud-rate search of a reader that hangs
// is under way: the wait ends at once, and the reader is `cancelled` (it never answered, and a
// stop is no unreachable reader), exit 130. The program runs in real time here, so each wait's
// own bound (3 s for a TCP connect and a query, 2 s for a USB device's open, 18 s for the search)
// lies well past the second it is given to end.
TEST_F(Cli, ASignalDuringTheFirstConnectQueryOrBaudSearchIsAStopAtOnce) {
    const zvtest::ScopedTimeScale realTime(1.0);
    auto hungTcp = zvtest::HungPeer::Tcp();
    ASSERT_TRUE(hungTcp);
    const std::string devicesDir = dir_.File("usb");
    std::filesystem::create_directory(devicesDir);
    auto hungUsb = zvtest::HungPeer::Unix(devicesDir + "/" + zv::wire::usb::SocketFileName(0x5151));
    ASSERT_TRUE(hungUsb);
    ServiceOptions mute = ReaderFor(kAccBl);
    mute.faults.push_back(*zv::sim::ParseFaultRule("*:noanswer@1x0", nullptr));
    auto silentTcp = StartTcp(mute);
    ASSERT_TRUE(silentTcp);
    ServiceOptions muteSerial = ReaderFor(kAcc);
    muteSerial.pty = true;
    muteSerial.faults.push_back(*zv::sim::ParseFaultRule("*:noanswer@1x0", nullptr));
    auto silentSerial = Start(muteSerial);
    ASSERT_TRUE(silentSerial);
    unsetenv("ZVCOM_PORTS");
    const auto asked = [&](ReaderService& service) {
        const auto log = service.Reader().CommandLog();
        return std::any_of(log.begin(), log.end(), [](const auto& c) { return c.command == 0x66; });
    };
    struct Case {
        const char* what;
        std::string reader;
        // Whether the wait to cut is under way.
        std::function<bool(Program&)> waiting;
    };
    const auto started = [](Program& p) {
        // The connect begins as the reader's run starts: it is well into it a moment later.
        if (!p.WaitForJson([](const json& l) { return l.value("event", "") == "start"; })) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    };
    const Case cases[] = {
        {"a TCP connect that hangs", "tcp:127.0.0.1:" + std::to_string(hungTcp->Port()), started},
        {"a USB device's open that hangs", "usb:5151", started},
        {"the first query, unanswered", TcpAddress(*silentTcp),
         [&](Program&) { return zvtest::WaitUntil([&] { return asked(*silentTcp); }, 30000); }},
        {"the baud-rate search of a reader that never answers", "serial:" + silentSerial->PtyPath(),
         [](Program& p) {
             return p.WaitForJson([](const json& l) {
                 return l.value("event", "") == "wait" &&
                        l.value("text", "") == "Searching the baud rate of the Reader (up to 18 s)" &&
                        l.value("bound", 0) == 18 && !l.value("ended", true);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        silentTcp->Reader().ClearCommandLog();
        Program program(
            {"--json", "--reader", c.reader, Firmware(c.reader.rfind("serial:", 0) == 0 ? kAcc : kAccBl)},
            {"ZVUSB_DEVICE_DIR=" + devicesDir}, dir_.Path());
        ASSERT_TRUE(c.waiting(program));
        ASSERT_FALSE(program.Ended()) << "ended before the signal";
        const auto signalled = std::chrono::steady_clock::now();
        program.Signal(SIGINT);
        // The reader's result comes at once (the process's own end aside, which a sanitizer's
        // build makes slow).
        EXPECT_TRUE(program.WaitForJson([](const json& l) { return l.value("event", "") == "result"; }));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        const Outcome o = program.Wait();
        EXPECT_LT(seconds, 1.5) << o.out;
        EXPECT_EQ(130, o.exit) << o.out << o.err;
        const json r = o.ResultOf(c.reader);
        EXPECT_EQ("cancelled", r.value("status", "")) << r.dump();
        EXPECT_EQ(-417, r.value("result", 0)) << r.dump();
        EXPECT_EQ(0u, r.value("text", "").find("Stopped by SIGINT ")) << r.dump();
        EXPECT_TRUE(r.value("rerun", false)) << r.dump();
        EXPECT_EQ(json::array(), r["controllers"]) << r.dump();
    }
    // Nothing but the questions went out.
    std::string first;
    EXPECT_TRUE(OnlyReads(silentTcp->Reader().CommandLog(), &first)) << "command " << first;
    EXPECT_TRUE(OnlyReads(silentSerial->Reader().CommandLog(), &first)) << "command " << first;
}

// --wait-for-readers (a rerun right after a run that was stopped, whose readers may still be
// restarting): a reader that answers only after a while is asked again until it does, the wait
// shown with its bound (the longest its file's controllers take to restart: the type 84's ACC
// reboot, a pause of 5 s and 60 s), then updated; one that never answers is `unreachable` once
// the bound has passed, its text saying it is not back; a stop during the wait ends it at once
// with nothing sent.
TEST_F(Cli, AReaderIsWaitedForUntilItAnswersWithinTheLongestRestartOfItsFile) {
    const int port = FreePort();
    const std::string address = "tcp:127.0.0.1:" + std::to_string(port);
    const auto waitBegins = [](const json& l) {
        return l.value("event", "") == "wait" && !l.value("ended", true);
    };
    {
        Program program({"--json", "--wait-for-readers", "--reader", address, Firmware(kAccBl)}, {},
                        dir_.Path());
        ASSERT_TRUE(program.WaitForJson(waitBegins)) << program.Wait().out;
        ServiceOptions so = ReaderFor(kAccBl);
        so.tcpPort = port;
        auto service = Start(so);
        ASSERT_TRUE(service);
        const Outcome o = program.Wait();
        EXPECT_EQ(0, o.exit) << o.out << o.err;
        const json r = o.ResultOf(address);
        EXPECT_EQ("updated", r.value("status", "")) << r.dump();
        EXPECT_GT(r.value("waited", 0.0), 0.0) << r.dump();
        ExpectInstalled(*service, kAccBl);
        bool shown = false;
        for (const json& line : o.lines)
            shown |=
                waitBegins(line) && line.value("text", "") == "Waiting for the Reader to answer (up to 65 s)";
        EXPECT_TRUE(shown) << o.out;
    }
    // Nobody comes: nothing has to happen in the wait, which may pass quickly.
    Outcome gone;
    {
        const zvtest::ScopedTimeScale quick{0.005};
        gone = RunUpdate({"--json", "--wait-for-readers", "--reader", address, Firmware(kAccBl)}, {},
                         dir_.Path());
    }
    EXPECT_EQ(1, gone.exit) << gone.out << gone.err;
    const json r = gone.ResultOf(address);
    EXPECT_EQ("unreachable", r.value("status", "")) << r.dump();
    EXPECT_TRUE(r.value("rerun", false));
    EXPECT_EQ(0u, r.value("text", "").find("The Reader did not answer within 65 s")) << r.dump();
    EXPECT_GE(r.value("waited", 0.0), 65.0) << r.dump();
    // A stop while it waits.
    Program stopped({"--json", "--wait-for-readers", "--reader", address, Firmware(kAccBl)}, {}, dir_.Path());
    ASSERT_TRUE(stopped.WaitForJson(waitBegins)) << stopped.Wait().out;
    const auto signalled = std::chrono::steady_clock::now();
    stopped.Signal(SIGTERM);
    const Outcome o = stopped.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(10));  // the bound is 23 s
    EXPECT_EQ(130, o.exit) << o.out << o.err;
    EXPECT_EQ("cancelled", o.ResultOf(address).value("status", "")) << o.out;
    EXPECT_EQ("Stopped by SIGTERM while waiting for the Reader to answer.",
              o.ResultOf(address).value("text", ""));
}

// --rerun-list: the readers not known to be whole, from the start of the run. A hang-up in the
// middle of the uploads, with nobody reading the output: the list holds every reader, one line
// each, in the list format, and says that the run ended.
TEST_F(Cli, RerunListAfterAHangUpWithTheOutputGone) {
    std::vector<std::unique_ptr<ReaderService>> uploading;
    const std::string nobody = "tcp:127.0.0.1:" + std::to_string(FreePort());
    std::vector<std::string> args{"--json", "--rerun-list", dir_.File("rerun.txt"), "--reader", nobody};
    for (int i = 0; i < 2; ++i) {
        ServiceOptions so = ReaderFor(kAccBl);
        so.reader.transfer[0x03].packetLength = 256;  // many packets: the upload lasts
        uploading.push_back(StartTcp(so));
        ASSERT_TRUE(uploading.back());
        args.insert(args.end(), {"--reader", TcpAddress(*uploading.back())});
    }
    args.push_back(Firmware(kAccBl));
    Program program(args, {}, dir_.Path(), false);
    const auto uploads = [&] {
        for (const auto& service : uploading) {
            int packets = 0;
            for (const auto& c : service->Reader().CommandLog()) packets += c.command == 0x0F ? 1 : 0;
            if (packets < 5) return false;
        }
        return true;
    };
    ASSERT_TRUE(zvtest::WaitUntil(uploads, 60000));
    // While the run goes, every reader is on the list, and nothing says the run ended.
    const std::vector<std::string> all{nobody, TcpAddress(*uploading[0]), TcpAddress(*uploading[1])};
    RerunFile during = ReadRerunList(dir_.File("rerun.txt"));
    EXPECT_TRUE(during.head);
    EXPECT_FALSE(during.ended);
    EXPECT_EQ(all, during.readers);
    program.Signal(SIGHUP);
    const Outcome o = program.Wait();
    EXPECT_EQ(130, o.exit) << o.err;
    const RerunFile after = ReadRerunList(dir_.File("rerun.txt"));
    EXPECT_TRUE(after.head);
    EXPECT_TRUE(after.ended) << TempDir::Read(dir_.File("rerun.txt"));
    EXPECT_EQ(all, after.readers);
    const std::vector<std::string> lines = LinesOf(TempDir::Read(dir_.File("rerun.txt")));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(# the run ended \S+Z with exit status 130)")))
        << lines.back();
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir_.File("rerun.txt").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// After a SIGKILL in the middle of a fleet's uploads, the rerun list holds every reader not
// known to be whole (those uploading and those not started), and no reader that ended whole;
// it is told as cut short when it is given back, and that run brings every reader to the new
// version; its own list, given back, is nothing to do.
TEST_F(Cli, SigkillDuringAFleetsUploadsLeavesEveryReaderNotWholeOnTheList) {
    std::vector<std::unique_ptr<ReaderService>> readers;
    std::vector<std::string> addresses;
    for (int i = 0; i < 4; ++i) {
        ServiceOptions so = ReaderFor(kAccBl);
        // The first reader is quick; the others answer each packet late: their uploads last.
        if (i > 0) so.faults.push_back(*zv::sim::ParseFaultRule("0x0F/acc/upload:late:1000@1x0", nullptr));
        readers.push_back(StartTcp(so));
        ASSERT_TRUE(readers.back());
        addresses.push_back(TcpAddress(*readers.back()));
    }
    const std::string list = dir_.File("again.txt");
    std::vector<std::string> args{"--json", "--jobs", "3", "--rerun-list", list};
    for (const std::string& a : addresses) args.insert(args.end(), {"--reader", a});
    args.push_back(Firmware(kAccBl));
    Program program(args, {}, dir_.Path());
    const auto uploading = [&](size_t i) {
        int packets = 0;
        for (const auto& c : readers[i]->Reader().CommandLog()) packets += c.command == 0x0F ? 1 : 0;
        return packets >= 3;
    };
    // The first reader ends whole and is taken off the list; the next two are in their uploads.
    ASSERT_TRUE(zvtest::WaitUntil(
        [&] {
            const std::vector<std::string> on = ReadRerunList(list).readers;
            return !on.empty() && std::find(on.begin(), on.end(), addresses[0]) == on.end();
        },
        60000))
        << TempDir::Read(list);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return uploading(1) && uploading(2); }, 60000));
    program.Signal(SIGKILL);
    const Outcome killed = program.Wait();
    EXPECT_EQ("updated", killed.ResultOf(addresses[0]).value("status", "")) << killed.out;
    EXPECT_FALSE(killed.ResultOf(addresses[0]).value("rerun", true));
    const RerunFile left = ReadRerunList(list);
    EXPECT_TRUE(left.head);
    EXPECT_FALSE(left.ended);
    EXPECT_EQ(std::vector<std::string>(addresses.begin() + 1, addresses.end()), left.readers);
    // Nothing half-written stands beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
        files += e.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
    EXPECT_EQ(0u, files);

    for (size_t i = 1; i < readers.size(); ++i) {
        readers[i]->Reader().ClearFaults();
        EXPECT_TRUE(zvtest::WaitUntil([&] { return readers[i]->Reader().IsUp(); }, 60000));
    }
    const std::string again = dir_.File("again-2.txt");
    const Outcome rerun =
        RunUpdate({"--json", "--jobs", "3", "--readers", list, "--rerun-list", again, Firmware(kAccBl)}, {},
                  dir_.Path());
    EXPECT_EQ(0, rerun.exit) << rerun.out << rerun.err;
    EXPECT_NE(std::string::npos,
              rerun.err.find("zv-update: warning: the rerun list " + list + " was cut short"))
        << rerun.err;
    for (size_t i = 1; i < readers.size(); ++i) {
        const json r = rerun.ResultOf(addresses[i]);
        EXPECT_EQ("updated", r.value("status", "")) << r.dump();
        EXPECT_FALSE(r.value("rerun", true)) << r.dump();
        ExpectInstalled(*readers[i], kAccBl);
    }
    const RerunFile none = ReadRerunList(again);
    EXPECT_TRUE(none.head && none.ended);
    EXPECT_TRUE(none.readers.empty());
    // Given back, a list without a reader is nothing to do (a plain empty list stays an error).
    const Outcome nothing = RunUpdate({"--json", "--readers", again, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, nothing.exit) << nothing.err;
    EXPECT_EQ("zv-update: no reader to run again (" + again + " holds none)\n", nothing.err);
    ASSERT_EQ(1u, nothing.lines.size()) << nothing.out;
    EXPECT_EQ("summary", nothing.lines[0].value("event", ""));
    EXPECT_EQ(0, nothing.lines[0].value("readers", -1));
    const Outcome empty =
        RunUpdate({"--readers", dir_.Write("empty.txt", "# no reader\n"), Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(2, empty.exit);
    EXPECT_NE(std::string::npos, empty.err.find("no reader given")) << empty.err;
}

// A host's rerun list outlives a run over another set of its readers: the readers on it that the
// run does not run stay on it (after the run's own), and those the run ends whole leave it. Given
// back as the --readers of the run that keeps it, a rerun list is read whole first and kept by
// that run; a plain list of readers is never replaced by a rerun list.
TEST_F(Cli, ARerunListKeepsTheReadersOfOtherRuns) {
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const std::string mine = TcpAddress(*service);
    const std::string nobody = "tcp:127.0.0.1:" + std::to_string(FreePort());
    const std::string list = dir_.Write("rerun.txt", std::string(zv::cli::kRerunListHead) + "\n" + nobody +
                                                         "\n" + mine + "\n" + nobody + "\n# the run ended\n");
    const Outcome one =
        RunUpdate({"--json", "--rerun-list", list, "--reader", mine, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(0, one.exit) << one.out << one.err;
    RerunFile after = ReadRerunList(list);
    EXPECT_TRUE(after.head && after.ended) << TempDir::Read(list);
    EXPECT_EQ(std::vector<std::string>{nobody}, after.readers) << TempDir::Read(list);

    // Given back to the run that keeps it: its reader is run (unreachable, so it stays).
    const Outcome back =
        RunUpdate({"--json", "--readers", list, "--rerun-list", list, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(1, back.exit) << back.out << back.err;
    EXPECT_EQ("unreachable", back.ResultOf(nobody).value("status", "")) << back.out;
    after = ReadRerunList(list);
    EXPECT_TRUE(after.ended);
    EXPECT_EQ(std::vector<std::string>{nobody}, after.readers) << TempDir::Read(list);

    const std::string plain = dir_.Write("hall.txt", mine + "\n");
    const Outcome refused =
        RunUpdate({"--readers", plain, "--rerun-list", plain, Firmware(kAccBl)}, {}, dir_.Path());
    EXPECT_EQ(2, refused.exit) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("is the list of --readers")) << refused.err;
    EXPECT_EQ(mine + "\n", TempDir::Read(plain));
}

// Plain output (a pipe, a log) ends with the table, failures first, with from, to and now;
// --quiet leaves out the steps' texts; the rerun list holds only the readers to run again.
TEST_F(Cli, PlainOutputEndsWithTheTableFailuresFirstAndQuietLeavesOutTheSteps) {
    auto fine = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(fine);
    const std::string nobody = "tcp:127.0.0.1:" + std::to_string(FreePort());
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "plain");
        std::vector<std::string> args{"--check",  "--rerun-list",    dir_.File("again.txt"),
                                      "--reader", TcpAddress(*fine), "--reader",
                                      nobody};
        if (quiet) args.push_back("-q");
        args.push_back(Firmware(kAccBl));
        const Outcome o = RunUpdate(args, {}, dir_.Path());
        EXPECT_EQ(1, o.exit) << o.out << o.err;
        EXPECT_EQ(quiet, o.out.find("Update 1: Firmware Update of ACC") == std::string::npos) << o.out;
        const std::vector<std::string> lines = LinesOf(o.out);
        const auto head = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("READER ", 0) == 0; });
        ASSERT_NE(lines.end(), head) << o.out;
        EXPECT_TRUE(std::regex_search(*head, std::regex("FROM +TO +NOW +OUTCOME +TEXT$"))) << *head;
        ASSERT_GE(lines.end() - head, 5) << o.out;
        EXPECT_EQ(0u, head[1].find(nobody + "  unreachable")) << head[1];
        EXPECT_EQ(0u, head[2].find(TcpAddress(*fine) + "  ready")) << head[2];
        EXPECT_TRUE(std::regex_search(head[2], std::regex(R"(ACC +1\.8\.3 +1\.9\.0 +\? +untouched)")))
            << head[2];
        EXPECT_TRUE(std::regex_search(head[3], std::regex(R"(^ +BL +\? +1\.3\.0 +\? +untouched$)")))
            << head[3];
        EXPECT_EQ("2 readers: 1 ready, 1 unreachable; exit status 1", lines.back());
        const RerunFile again = ReadRerunList(dir_.File("again.txt"));
        EXPECT_TRUE(again.ended);
        EXPECT_EQ(std::vector<std::string>{nobody}, again.readers);
    }
}

// The bootloader's upload stops being answered; an interrupt comes just before, and again while
// the run waits for the answer: the reader is failed (not cancelled), the bootloader not whole,
// nothing says that nothing is left half-written, and the reader is on the rerun list.
TEST_F(Cli, ABootloaderLeftHalfWrittenIsNeverCalledWhole) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.transfer[0x04].packetLength = 256;
    so.faults.push_back(*zv::sim::ParseFaultRule("0x0F/bl/upload#20:noanswer@1x0", nullptr));
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    Program program({"--json", "--rerun-list", dir_.File("again.txt"), "--reader", TcpAddress(*service),
                     Firmware(kAccBl)},
                    {}, dir_.Path());
    ASSERT_TRUE(program.WaitForJson([](const json& l) {
        return l.value("event", "") == "progress" && l.value("controller", "") == "BL" &&
               l.value("packet", 0) >= 19;
    })) << program.Wait().out;
    program.Signal(SIGINT);
    // Again while the run still waits for the bootloader's answer: what it finishes is told,
    // without a claim the record does not bear out.
    ASSERT_TRUE(program.WaitForJson([](const json& l) { return l.value("event", "") == "held"; }))
        << program.Wait().out;
    program.Signal(SIGINT);
    const Outcome o = program.Wait();
    EXPECT_EQ(130, o.exit) << o.out << o.err;
    const json r = o.ResultOf(TcpAddress(*service));
    EXPECT_EQ("failed", r.value("status", "")) << r.dump();
    bool blWhole = true;
    for (const json& c : r["controllers"]) {
        if (c.value("kind", "") == "BL")
            blWhole = c.value("outcome", "") != "incomplete" && c.value("outcome", "") != "erased";
    }
    EXPECT_FALSE(blWhole) << r.dump();
    EXPECT_EQ(std::string::npos, o.out.find("Nothing is left half-written")) << o.out;
    bool finishing = false, ends = false;
    for (const json& line : o.lines) {
        finishing |= line.value("event", "") == "finishing";
        ends |= line.value("event", "") == "interrupt" &&
                line.value("text", "") == "zv-update ends once these are done.";
    }
    EXPECT_TRUE(finishing) << o.out;
    EXPECT_TRUE(ends) << o.out;
    EXPECT_TRUE(r.value("rerun", false)) << r.dump();
    EXPECT_EQ(std::vector<std::string>{TcpAddress(*service)}, ReadRerunList(dir_.File("again.txt")).readers);
}

// A second interrupt weighs what every run left, those that have ended too: a run whose reader
// went away in the middle of its bootloader still tells its record once it has ended.
TEST_F(Cli, AnEndedRunStillTellsWhatItLeft) {
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.transfer[0x04].packetLength = 256;
    so.faults.push_back(*zv::sim::ParseFaultRule("0x0F/bl/upload#20:gone", nullptr));
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const auto address = zv::cli::ParseReaderAddress(TcpAddress(*service), nullptr);
    ASSERT_TRUE(address);
    zv::cli::RunOptions options;
    options.files = {{kAccBl, Firmware(kAccBl), nullptr, 84, true}};
    options.logDirectory = dir_.Path();
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(nullptr, quiet);
    zv::cli::Output::Options form;
    form.form = zv::cli::Output::Form::Json;
    form.out = form.err = quiet;
    auto output = zv::cli::Output::Make(form, {address->text});
    zv::cli::ReaderRun run(0, *address, options, *output);
    const zv::cli::ReaderResult result = run.Execute();
    // The output's writer has written all it took before its file is closed.
    output.reset();
    std::fclose(quiet);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(zv::cli::Status::Failed, result.status);
    ASSERT_FALSE(AllWhole(result.controllers));
    const std::vector<ControllerOutcome> told = run.Outcomes();
    ASSERT_EQ(result.controllers.size(), told.size());
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(result.controllers[i].kind, told[i].kind);
        EXPECT_EQ(result.controllers[i].outcome, told[i].outcome) << told[i].kind;
    }
}

// Where a key is trusted (--trusted-key, or the folder of trusted keys), a file is taken only
// with a good signature by one of them: every other case is `refused` with exit status 3 and
// the reason, before any frame that changes the reader. Without a trusted key nothing changes.
TEST_F(Cli, FilesNotSignedByATrustedKeyAreRefusedBeforeAnyChange) {
    using namespace minisign_test;
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const KeyPair site = MakeKeyPair(1), stranger = MakeKeyPair(3);
    const std::string sitePub = dir_.Write("site.pub", PublicKeyFile(site));
    const std::string folder = dir_.File("trusted-keys");
    std::filesystem::create_directory(folder);
    const std::string genuine = TempDir::Read(Firmware(kAccBl));
    const std::string file = dir_.File(kAccBl);
    // One character of an image changed: the image's and the file's checksums fail as well.
    std::string brokenChecksums = genuine;
    brokenChecksums[brokenChecksums.find("<data>") + 16] ^= 0x01;
    struct Case {
        const char* what;
        std::string file;       // the firmware file's bytes
        std::string signature;  // beside it ("" none)
        std::vector<std::string> options;
        bool siteInFolder;
        int exit;
        std::string status;
        std::string told;  // a part of the result's text
    };
    const std::vector<Case> cases = {
        {"no key trusted, unsigned", genuine, "", {"--check"}, false, 0, "ready", ""},
        {"signed (Ed) by the key in the folder",
         genuine,
         SignatureFile(site, genuine, false),
         {"--check"},
         true,
         0,
         "ready",
         ""},
        {"unsigned",
         genuine,
         "",
         {"--trusted-key", sitePub},
         false,
         3,
         "refused",
         "The firmware file is not signed: " + file + ".minisig is missing"},
        {"signed by another key",
         genuine,
         SignatureFile(stranger, genuine),
         {},
         true,
         3,
         "refused",
         "signed by key " + KeyIdText(stranger) + ", which is not trusted here."},
        {"changed after it was signed",
         genuine + "\n",
         SignatureFile(site, genuine),
         {"--trusted-key", sitePub},
         false,
         3,
         "refused",
         "was changed after it was signed by key " + KeyIdText(site)},
        {"changed after it was signed, its checksums broken too",
         brokenChecksums,
         SignatureFile(site, genuine),
         {"--trusted-key", sitePub},
         false,
         3,
         "refused",
         "The firmware file was changed after it was signed by key " + KeyIdText(site)},
        {"no firmware file at all, unsigned",
         "not XML\n",
         "",
         {},
         true,
         3,
         "refused",
         "The firmware file is not signed: "},
        {"a garbled signature",
         genuine,
         "untrusted comment: x\n\n\n\n",
         {},
         true,
         3,
         "refused",
         "is not a minisign signature"},
        {"an unreadable signature (a folder under its name)",
         genuine,
         "folder",
         {},
         true,
         3,
         "refused",
         ".minisig cannot be read: "},
        {"a garbled trusted key",
         genuine,
         SignatureFile(site, genuine),
         {"--trusted-key", sitePub, "--trusted-key", dir_.Write("typo.pub", "RWQ\n")},
         false,
         3,
         "refused",
         "The trusted key file " + dir_.File("typo.pub") + " is not a minisign public key"},
        {"signed (ED) by a key given",
         genuine,
         SignatureFile(site, genuine),
         {"--trusted-key", sitePub},
         false,
         0,
         "updated",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write(kAccBl, c.file);
        std::filesystem::remove_all(file + ".minisig");
        if (c.signature == "folder")
            std::filesystem::create_directory(file + ".minisig");
        else if (!c.signature.empty())
            dir_.Write(std::string(kAccBl) + ".minisig", c.signature);
        std::filesystem::remove(folder + "/site.pub");
        if (c.siteInFolder) std::filesystem::copy_file(sitePub, folder + "/site.pub");
        service->Reader().ClearCommandLog();
        std::vector<std::string> args = {"--json", "--reader", TcpAddress(*service)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        const Outcome o = RunUpdate(args, {"ZV_TRUSTED_KEY_DIR=" + folder}, dir_.Path());
        EXPECT_EQ(c.exit, o.exit) << o.out << o.err;
        const json r = o.ResultOf(TcpAddress(*service));
        EXPECT_EQ(c.status, r.value("status", "")) << r.dump();
        EXPECT_NE(std::string::npos, r.value("text", "").find(c.told)) << r.dump();
        std::string first;
        if (c.status != "updated") {
            EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &first)) << "command " << first;
        }
        if (c.exit == 3) {
            EXPECT_EQ(-431, r.value("result", 0));
            // Nothing of a file the site does not trust is read, its controllers neither.
            EXPECT_TRUE(r.value("controllers", json::array()).empty()) << r.dump();
        }
    }
    ExpectInstalled(*service, kAccBl);

    // A key in the folder under a name that is no key's is trusted by nobody: zv-update says so.
    dir_.Write("trusted-keys/site.PUB", PublicKeyFile(site));
    const Outcome o = RunUpdate({"--check", "--reader", TcpAddress(*service), file},
                                {"ZV_TRUSTED_KEY_DIR=" + folder}, dir_.Path());
    EXPECT_NE(std::string::npos, o.err.find("zv-update: warning: The folder of trusted keys " + folder +
                                            " holds site.PUB, which is not read as a key"))
        << o.err;
}

// A signature proves who made a file, not that a reader is to take it: where a key is trusted, a
// signed file older than what the reader runs is refused (exit 3, nothing that changes the reader
// sent) unless --allow-older, and a signed file is taken only under the name its trusted comment
// gives it (or through a link to the file of that name). Without a trusted key an older file is
// taken as before.
TEST_F(Cli, ASignedFileNeitherTakesAReaderBackNorStandsInForAnother) {
    using namespace minisign_test;
    ServiceOptions so = ReaderFor(kAccBl);
    so.reader.versions[Controller::Acc] = *zv::sim::ParseVersion("2.0.0");
    auto service = StartTcp(so);
    ASSERT_TRUE(service);
    const KeyPair site = MakeKeyPair(1);
    const std::string sitePub = dir_.Write("site.pub", PublicKeyFile(site));
    const std::string genuine = TempDir::Read(Firmware(kAccBl));
    const std::string file = dir_.Write(kAccBl, genuine);
    const auto signedAs = [&](const std::string& name) {
        dir_.Write(std::string(kAccBl) + ".minisig",
                   SignatureFile(site, genuine, true, "timestamp:1797400000\tfile:" + name + "\thashed"));
    };
    std::filesystem::create_symlink(file, dir_.File("current.ulvo.fw.xml"));
    std::filesystem::create_symlink(file + ".minisig", dir_.File("current.ulvo.fw.xml.minisig"));
    struct Case {
        const char* what;
        std::string signedName;  // "" unsigned
        std::vector<std::string> options;
        std::string path;
        int exit;
        int result;
        std::string told;
    };
    const std::string older =
        "The firmware file is older than what the Reader runs (ACC: the file carries 1.9.0, "
        "the Reader runs 2.0.0): a signed file goes back to an older version only when asked "
        "(zv-update --allow-older).";
    const std::vector<Case> cases = {
        {"no key trusted: an older file is taken", "", {}, file, 0, 0, ""},
        {"signed, older", kAccBl, {"--trusted-key", sitePub}, file, 3, -426, older},
        {"signed under another file's name",
         "rm84-rfc-2.6.0.ulvo.fw.xml",
         {"--trusted-key", sitePub, "--allow-older"},
         file,
         3,
         -431,
         std::string("The firmware file ") + kAccBl + " was signed by key " + KeyIdText(site) +
             " as rm84-rfc-2.6.0.ulvo.fw.xml (its trusted comment): a signed file is taken only under its "
             "own "
             "name."},
        {"signed, older, through a link",
         kAccBl,
         {"--trusted-key", sitePub},
         dir_.File("current.ulvo.fw.xml"),
         3,
         -426,
         older},
        {"signed, older, allowed", kAccBl, {"--trusted-key", sitePub, "--allow-older"}, file, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file + ".minisig");
        if (!c.signedName.empty()) signedAs(c.signedName);
        service->Reader().ClearCommandLog();
        std::vector<std::string> args = {"--json", "--check", "--reader", TcpAddress(*service)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.path);
        const Outcome o = RunUpdate(args, {"ZV_TRUSTED_KEY_DIR=" + dir_.File("no-keys")}, dir_.Path());
        EXPECT_EQ(c.exit, o.exit) << o.out << o.err;
        const json r = o.ResultOf(TcpAddress(*service));
        EXPECT_EQ(c.exit == 0 ? "ready" : "refused", r.value("status", "")) << r.dump();
        EXPECT_EQ(c.result, r.value("result", 1)) << r.dump();
        EXPECT_EQ(c.told, c.told.empty() ? "" : r.value("text", "")) << r.dump();
        std::string first;
        EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &first)) << "command " << first;
    }
    // Allowed, the older file is installed.
    signedAs(kAccBl);
    const Outcome o = RunUpdate(
        {"--json", "--reader", TcpAddress(*service), "--trusted-key", sitePub, "--allow-older", file},
        {"ZV_TRUSTED_KEY_DIR=" + dir_.File("no-keys")}, dir_.Path());
    EXPECT_EQ(0, o.exit) << o.out << o.err;
    EXPECT_EQ("updated", o.ResultOf(TcpAddress(*service)).value("status", "")) << o.out;
    ExpectInstalled(*service, kAccBl);
    EXPECT_EQ("1.9.0", zv::sim::FormatVersion(service->Reader().ControllerVersion(Controller::Acc)));
}

// A site signs as its docs say: a trusted comment of its own keeps "file:NAME" (-t "file:NAME
// approved for hall 3"), in any case and after a blank as well, and the file is taken under that
// name only: another file signed so and put under this name is refused. A comment that names no
// file takes the file, and zv-update says so on its error output and, in JSON, as a `warning`
// event. A file without a signature is refused for that (exit 3, -431), a file larger than any
// firmware file may be among them.
TEST_F(Cli, ASiteSignsAsItsDocsSayAndHearsOfASignatureThatNamesNoFile) {
    using namespace minisign_test;
    auto service = StartTcp(ReaderFor(kAccBl));
    ASSERT_TRUE(service);
    const KeyPair site = MakeKeyPair(1);
    const std::string sitePub = dir_.Write("site.pub", PublicKeyFile(site));
    const std::string genuine = TempDir::Read(Firmware(kAccBl));
    const std::string rfc = TempDir::Read(Firmware("rm84-rfc-2.6.0.ulvo.fw.xml"));
    const std::string file = dir_.File(kAccBl);
    const std::string noName =
        "The trusted comment of " + file +
        ".minisig names no file (\"file:NAME\"), so the file is taken under any name: sign it "
        "again with a comment that names it (minisign's own, or -t \"file:NAME ...\").";
    struct Case {
        const char* what;
        std::string bytes;    // the file under the name kAccBl
        std::string comment;  // its signature's trusted comment
        int exit;
        bool warned;
    };
    const std::string name = kAccBl;
    const Case cases[] = {
        {"the site's example", genuine, "file:" + name + " approved for hall 3, change 4711", 0, false},
        {"FILE: in capitals", genuine, "FILE:" + name + " approved", 0, false},
        {"the name after a blank", genuine, "approved for hall 3 file:" + name, 0, false},
        {"another file signed as itself, under this name", rfc,
         "file:rm84-rfc-2.6.0.ulvo.fw.xml approved for hall 3", 3, false},
        {"a comment that names no file", genuine, "approved for hall 3, change 4711", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write(kAccBl, c.bytes);
        dir_.Write(name + ".minisig", SignatureFile(site, c.bytes, true, c.comment));
        service->Reader().ClearCommandLog();
        for (const bool asJson : {true, false}) {
            std::vector<std::string> args = {"--check",       "--reader", TcpAddress(*service),
                                             "--trusted-key", sitePub,    file};
            if (asJson) args.insert(args.begin(), "--json");
            const Outcome o = RunUpdate(args, {"ZV_TRUSTED_KEY_DIR=" + dir_.File("no-keys")}, dir_.Path());
            EXPECT_EQ(c.exit, o.exit) << o.out << o.err;
            const std::string warning = "zv-update: warning: " + file + ": " + noName + "\n";
            EXPECT_EQ(c.warned, o.err.find(warning) != std::string::npos) << o.err;
            if (!asJson) continue;
            const json r = o.ResultOf(TcpAddress(*service));
            EXPECT_EQ(c.exit == 0 ? "ready" : "refused", r.value("status", "")) << r.dump();
            if (c.exit == 3) {
                EXPECT_EQ(-431, r.value("result", 0)) << r.dump();
                EXPECT_NE(std::string::npos, r.value("text", "")
                                                 .find(" as rm84-rfc-2.6.0.ulvo.fw.xml (its trusted "
                                                       "comment)"))
                    << r.dump();
            }
            size_t events = 0;
            for (const json& line : o.lines) {
                if (line.value("event", "") != "warning") continue;
                ++events;
                EXPECT_EQ(file + ": " + noName, line.value("text", "")) << line.dump();
            }
            EXPECT_EQ(c.warned ? 1u : 0u, events) << o.out;
        }
        std::string first;
        EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &first)) << "command " << first;
    }

    // Unsigned and larger than a firmware file may be (sparse: it takes no room): refused for
    // its signature, with nothing sent that changes the reader.
    const std::string huge = dir_.Write("huge.ulvo.fw.xml", "<?xml version=\"1.0\"?>\n");
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(uint64_t{257} << 20)), 0);
    service->Reader().ClearCommandLog();
    const Outcome o = RunUpdate({"--json", "--reader", TcpAddress(*service), "--trusted-key", sitePub, huge},
                                {"ZV_TRUSTED_KEY_DIR=" + dir_.File("no-keys")}, dir_.Path());
    EXPECT_EQ(3, o.exit) << o.out << o.err;
    const json r = o.ResultOf(TcpAddress(*service));
    EXPECT_EQ("refused", r.value("status", "")) << r.dump();
    EXPECT_EQ(-431, r.value("result", 0)) << r.dump();
    EXPECT_EQ(0u, r.value("text", "").rfind("The firmware file is not signed: ", 0)) << r.dump();
    std::string first;
    EXPECT_TRUE(OnlyReads(service->Reader().CommandLog(), &first)) << "command " << first;
}

}  // namespace

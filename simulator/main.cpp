// zv-reader-sim: a simulated reader on TCP, a pseudo-terminal and/or a simulated USB device.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hostlibs/wire/wire.h"
#include "simulator/firmware/transfer.h"
#include "simulator/reader_service.h"

namespace {

using namespace zv::sim;

// One string literal that --help sends through std::fputs, not printf, so a percent sign in it
// needs no doubling. The defaults and ranges it names are typed by hand; a change to a limit in
// main or to a default elsewhere has to be repeated here.
const char kUsage[] =
    "Usage: zv-reader-sim [options]\n"
    "A simulated RFID reader for tests and demonstrations of the firmware update program.\n"
    "\n"
    "Transports (at least one):\n"
    "  --tcp PORT             serve TCP on PORT (0: a free port)\n"
    "  --count N              N readers alike but for their device ids, on TCP ports PORT to\n"
    "                         PORT+N-1 (with --tcp 0: free ports), one endpoint line each; TCP\n"
    "                         only (default 1)\n"
    "  --bind ADDRESS         IPv4 address for --tcp (default 127.0.0.1)\n"
    "  --pty                  serve a pseudo-terminal; its slave path is printed\n"
    "  --usb DEVICE-ID        publish a simulated USB device (hexadecimal id)\n"
    "  --usb-dir DIR          device folder (default: $ZVUSB_DEVICE_DIR or /tmp/zvusb-devices)\n"
    "  --usb-id-after-reset ID  after a reset the USB device comes back under this id\n"
    "                         (hexadecimal), as a reader that enumerates anew\n"
    "\n"
    "Reader:\n"
    "  --type N               reader type code (default 84)\n"
    "  --device-id N          the reader's device id (its serial number, reader-information\n"
    "                         mode 0x80), decimal or 0x-hexadecimal, 1 to 0xFFFFFFFF; with\n"
    "                         --count the readers take N, N+1, ... (default: the --usb id, or\n"
    "                         drawn at random at start, as no two real readers share one)\n"
    "  --bus-address N        serial bus address 0-254 (default 0; 255 always reaches it)\n"
    "  --baud N               serial baud rate (default 38400)\n"
    "  --char-frame F         serial character frame 8E1, 8N1 or 8O1 (default 8E1)\n"
    "  --frame KIND           protocol frames: standard, advanced or both (default: the type's)\n"
    "  --auth-key-file FILE   demand authentication with the AES key written in FILE as\n"
    "                         hexadecimal text (32, 48 or 64 digits); the environment variable\n"
    "                         ZV_SIM_AUTH_KEY is read when no file is given\n"
    "  --boot-ms N            boot time after a reset in program milliseconds (default 3000;\n"
    "                         scaled by ZV_TIME_SCALE)\n"
    "  --type-after-reset N   from its first reset on the reader tells type N (a host that\n"
    "                         finds it then has found another reader)\n"
    "  --old-versions-after-reset  after a reset the controllers run the versions they ran\n"
    "                         before it, whatever their flash took (new images that do not start)\n"
    "  --version CTRL=X.Y.Z   firmware version of a controller: rfc, acc, bl, fpga, kb, wlan,\n"
    "                         bt, bc, usb (repeatable)\n"
    "  --peripheral TYPE@ADR  a device on the peripheral bus: TYPE 1 people counter, 2 I/O\n"
    "                         board, 3 LED controller, 4 people counter (repeatable)\n"
    "  --fault RULE           CMD[/TARGET[/FUNCTION]][#PACKET]:KIND[:ARG][@FIRST[xTIMES]] with\n"
    "                         KIND noanswer, late, badcheck, status, done-status (carried\n"
    "                         out, then answered with the status), busy, drop, never (down\n"
    "                         without answering), gone (answers, then down for good); the\n"
    "                         selected calls FIRST to FIRST+TIMES-1 fire (TIMES 0: all from\n"
    "                         FIRST on); e.g. 0x66:noanswer, 0x52:busy@3x5, 0x52:late:2000,\n"
    "                         0x65:status:0x84, *:drop@2 (repeatable). TARGET, FUNCTION and\n"
    "                         PACKET select firmware-transfer frames (0x0F): TARGET a byte or\n"
    "                         acc, rfc, fpga, bl, kb, wlan, wlan-kermit, bc, gpc, led, upc;\n"
    "                         FUNCTION a byte or activate, delete, upload, flash, reset, start;\n"
    "                         PACKET the packet's number in its upload; e.g.\n"
    "                         0x0F/acc/upload#3:noanswer, 0x0F/acc/flash:busy@1x0 (busy for\n"
    "                         ever), 0x0F/acc/reset:gone (never back after the reset)\n"
    "\n"
    "Firmware transfer:\n"
    "  --transfer T:K=V[,K=V] settings of target T (as for --fault): packet (the packet length\n"
    "                         its activate answer announces; default the largest the update\n"
    "                         procedure takes), timeout (maximum time-out in ms, default 5000),\n"
    "                         busy (update-flash polls answered busy, default 3), capacity\n"
    "                         (the most bytes one upload may hold); e.g. acc:packet=4096,busy=5\n"
    "  --no-line-pacing       answer on the pseudo-terminal at once, not at the line rate of\n"
    "                         the host's baud rate (10 bits a byte both ways, plus turnaround)\n"
    "  --turnaround-us N      the reader's turnaround on the line in program microseconds\n"
    "                         (default 1000)\n"
    "  --dump-flash DIR       on exit, write each controller's flash image to DIR/<ctrl>.bin\n"
    "  --log                  print every command received (key data masked) and, on exit,\n"
    "                         the flash images and versions of the controllers\n"
    "  --log-data N|all       data bytes of each command that --log prints, the whole data\n"
    "                         with all (default: the first 32, and the data's length)\n"
    "  --help                 this text\n"
    "\n"
    "Ends on SIGINT or SIGTERM.\n";

// Takes null so that callers can pass on a missing option value unchecked. A leading minus is
// refused before strtoul sees it, because strtoul would turn "-1" into the largest unsigned long
// instead of failing. `out` may be overwritten even when the result is false, so callers use it
// only after true.
bool ParseUnsigned(const char* text, unsigned long max, unsigned long& out, int base = 10) {
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow and never clears it, so a stale value would fail a good
    // number. Its overflow result, ULONG_MAX, cannot be told apart by `out <= max` when the limit
    // is as large, as with --log-data.
    errno = 0;
    out = std::strtoul(text, &end, base);
    // The end test refuses trailing characters: "80x" stops at the x. It also catches text without
    // a digit, where strtoul leaves `end` at the start of a text known not to be empty.
    return errno == 0 && *end == '\0' && out <= max;
}

// Reads the digits in pairs, so 32 digits give 16 bytes. The text comes by value because its end
// is trimmed here. On failure `key` may hold the bytes read so far; main then exits without using
// it.
bool ParseHexKey(std::string text, std::vector<uint8_t>& key) {
    // A key file written by an editor or by echo ends in a newline, which would otherwise count as
    // a digit and make the length odd.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() % 2 != 0) return false;
    key.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned long v = 0;
        if (!ParseUnsigned(text.substr(i, 2).c_str(), 0xFF, v, 16)) return false;
        key.push_back(static_cast<uint8_t>(v));
    }
    // The three AES key lengths. main derives the key type from the size by arithmetic and relies
    // on no other length getting through.
    return key.size() == 16 || key.size() == 24 || key.size() == 32;
}

// "305419896" or "0x12345678": a leading 0 alone does not make it octal, as people write ids.
bool ParseDeviceId(const char* text, unsigned long& out) {
    // ParseUnsigned refuses null too, but text[0] is read before it is called.
    if (!text) return false;
    // Reading text[1] is within bounds: it happens only when text[0] is '0', and then text[1] is
    // at worst the terminator.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The prefix is skipped and the base given outright, so "010" is ten and "0x10" is sixteen. A
    // bare "0x" leaves an empty text, which ParseUnsigned refuses. Zero is refused here because
    // the parser itself allows it.
    return ParseUnsigned(hex ? text + 2 : text, 0xFFFFFFFFul, out, hex ? 16 : 10) && out != 0;
}

// The first of `count` consecutive device ids, none of them 0 and none past 0xFFFFFFFF.
uint32_t RandomDeviceId(unsigned long count) {
    std::random_device source;
    // The upper bound leaves room for the ids after the first: with 4096 readers it is 0xFFFFF000,
    // and 4095 further on is exactly 0xFFFFFFFF. `count` must be at least 1, which the check of
    // --count ensures.
    std::uniform_int_distribution<uint32_t> pick(1, static_cast<uint32_t>(0xFFFFFFFFul - (count - 1)));
    return pick(source);
}

// Returns the exit status so that main can write `return Fail(...)`. Status 2 means the simulator
// did not get started; ReportFlash uses 1 for an image it could not write.
int Fail(const std::string& text) {
    std::fprintf(stderr, "zv-reader-sim: %s\n", text.c_str());
    return 2;
}

// Hex of at most the first `shown` data bytes of a command (32 unless asked): an upload packet
// would fill the screen.
std::string Hex(const LoggedCommand& c, size_t shown) {
    std::string s;
    // Room for the widest piece: a space, two digits and the terminator. The first byte is printed
    // without the space.
    char b[4];
    for (size_t i = 0; i < c.data.size() && i < shown; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", c.data[i]);
        s += b;
    }
    // The log may hold fewer bytes than the command carried, so the real length is compared with
    // what was printed. With 32 shown, a command of 4000 bytes ends in " ... (4000 bytes)", while
    // one of 20 bytes, printed whole, gets no suffix.
    if (c.dataSize > std::min(shown, c.data.size())) s += " ... (" + std::to_string(c.dataSize) + " bytes)";
    return s;
}

// "acc:packet=4096,busy=5"
bool ParseTransfer(const std::string& text, uint8_t& target, zv::sim::fw::TransferSettings& settings,
                   std::string& error) {
    // Splits at the first colon; the target stands before it and the settings after. `target` and
    // `settings` may be partly filled when this returns false, so the caller must drop them then.
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--transfer needs TARGET:KEY=VALUE[,KEY=VALUE]";
        return false;
    }
    const std::string t = text.substr(0, colon);
    unsigned long n = 0;
    // Names are tried before numbers. Base 0 lets the number be written as 8 or 0x08, but a
    // leading 0 alone makes it octal here, unlike in ParseDeviceId.
    if (auto byName = zv::sim::fw::TargetFromName(t)) {
        target = *byName;
    } else if (ParseUnsigned(t.c_str(), 0xFF, n, 0)) {
        target = static_cast<uint8_t>(n);
    } else {
        error = "--transfer: unknown target " + t;
        return false;
    }
    std::stringstream items(text.substr(colon + 1));
    std::string item;
    // Items are applied from left to right, so a key given twice keeps its last value. Keys not
    // named leave their field in `settings` as it came in.
    while (std::getline(items, item, ',')) {
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // An item without '=' is all key, since substr takes npos as "to the end", and gets a null
        // value that ParseUnsigned refuses. The pointer leads into `item` and is good only until
        // the next getline.
        const char* value = eq == std::string::npos ? nullptr : item.c_str() + eq + 1;
        // Key and value are tested together, so a known key with a bad value falls through to the
        // same error as an unknown key: "packet=70000" passes the limit 0xFFFF, matches no other
        // key and is reported as a bad setting.
        if (key == "packet" && ParseUnsigned(value, 0xFFFF, n)) {
            settings.packetLength = static_cast<uint16_t>(n);
        } else if (key == "timeout" && ParseUnsigned(value, 0xFFFF, n)) {
            settings.maxTimeoutMs = static_cast<uint16_t>(n);
        } else if (key == "busy" && ParseUnsigned(value, 1000000, n)) {
            settings.flashBusyPolls = static_cast<uint32_t>(n);
        } else if (key == "capacity" && ParseUnsigned(value, 1ul << 30, n)) {
            settings.flashCapacity = n;
        } else {
            error = "--transfer: bad setting \"" + item + "\" (packet, timeout, busy or capacity)";
            return false;
        }
    }
    return true;
}

// What the controllers' flash holds, and (with a folder) the images as files.
int ReportFlash(SimulatedReader& reader, const std::string& dumpDir) {
    int rc = 0;
    // Walks the controllers by number, which needs the enumerators to run without gaps from 0 and
    // UsbController to be the last. One added behind it would be missing from the report and the
    // dump.
    for (int i = 0; i <= static_cast<int>(Controller::UsbController); ++i) {
        const auto c = static_cast<Controller>(i);
        const auto image = reader.FlashImage(c);
        // A controller without an image gets neither a line nor a file, so a file from an earlier
        // run in the same folder stays as it was.
        if (image.empty()) continue;
        std::printf("flash %s: %zu bytes, crc 0x%04X, running %s\n", ControllerName(c), image.size(),
                    zv::wire::Crc16(image.data(), image.size()),
                    FormatVersion(reader.ControllerVersion(c)).c_str());
        if (dumpDir.empty()) continue;
        const std::string path = dumpDir + "/" + ControllerName(c) + ".bin";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // A folder that does not exist shows up here as well: the open fails, the stream stays in
        // its failed state and the write does nothing. The loop goes on, so one bad file does not
        // cost the others, and the 1 is kept for the exit status.
        if (!out) {
            std::fprintf(stderr, "zv-reader-sim: cannot write %s\n", path.c_str());
            rc = 1;
        }
    }
    std::fflush(stdout);
    return rc;
}

}  // namespace

// Reads all options first and checks their combinations afterwards, so their order on the command
// line does not matter for those checks. Nothing is started until the options and the key have
// passed. Then the signals are blocked, the services started and their endpoints printed, and the
// main thread sleeps until a signal ends the run.
int main(int argc, char** argv) {
    ServiceOptions opt;
    bool log = false;
    std::optional<size_t> logData;  // --log-data; SIZE_MAX: all
    std::string keyFile;
    std::vector<PeripheralDevice> peripherals;
    // Lets opt.reader.peripherals keep its initial value when no --peripheral was given; the
    // collected list replaces it as a whole otherwise.
    bool peripheralsGiven = false;
    std::string dumpDir;
    unsigned long count = 1;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves `i` on to the option's value, so a branch may call it only once. It takes the next
        // argument whatever it looks like, even another option, and gives null at the end of the
        // line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        unsigned long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--tcp") {
            if (!ParseUnsigned(value(), 65535, n)) return Fail("--tcp needs a port number");
            opt.tcpPort = static_cast<uint16_t>(n);
        } else if (a == "--count") {
            // Parsed straight into `count`. The lower bound matters later: `count - 1` is computed
            // unsigned in the range checks and in RandomDeviceId, and would wrap at 0.
            if (!ParseUnsigned(value(), 4096, count) || count == 0) return Fail("--count needs 1 to 4096");
        } else if (a == "--bind") {
            const char* v = value();
            if (!v) return Fail("--bind needs an address");
            opt.tcpBind = v;
        } else if (a == "--pty") {
            opt.pty = true;
        } else if (a == "--usb") {
            if (!ParseUnsigned(value(), 0xFFFFFFFFul, n, 16) || n == 0)
                return Fail("--usb needs a hexadecimal device id");
            opt.usbDeviceId = static_cast<uint32_t>(n);
        } else if (a == "--usb-id-after-reset") {
            if (!ParseUnsigned(value(), 0xFFFFFFFFul, n, 16) || n == 0)
                return Fail("--usb-id-after-reset needs a hexadecimal device id");
            opt.usbDeviceIdAfterReset = static_cast<uint32_t>(n);
        } else if (a == "--usb-dir") {
            const char* v = value();
            if (!v) return Fail("--usb-dir needs a folder");
            opt.usbDeviceDir = v;
        } else if (a == "--type") {
            if (!ParseUnsigned(value(), 0xFFFF, n)) return Fail("--type needs a reader type code");
            opt.reader.type = static_cast<uint16_t>(n);
        } else if (a == "--device-id") {
            if (!ParseDeviceId(value(), n)) return Fail("--device-id needs 1 to 0xFFFFFFFF");
            opt.reader.deviceId = static_cast<uint32_t>(n);
        } else if (a == "--bus-address") {
            if (!ParseUnsigned(value(), 254, n)) return Fail("--bus-address needs 0-254");
            opt.reader.busAddress = static_cast<uint8_t>(n);
        } else if (a == "--baud") {
            if (!ParseUnsigned(value(), 921600, n) || n == 0) return Fail("--baud needs a baud rate");
            opt.reader.baud = static_cast<uint32_t>(n);
        } else if (a == "--char-frame") {
            const char* v = value();
            const std::string f = v ? v : "";
            if (f != "8E1" && f != "8N1" && f != "8O1") return Fail("--char-frame needs 8E1, 8N1 or 8O1");
            opt.reader.charFrame = f;
        } else if (a == "--frame") {
            const char* v = value();
            const std::string f = v ? v : "";
            if (f == "standard") {
                opt.reader.frameSupport = kFrameStandardBit;
            } else if (f == "advanced") {
                opt.reader.frameSupport = kFrameAdvancedBit;
            } else if (f == "both") {
                opt.reader.frameSupport = kFrameStandardBit | kFrameAdvancedBit;
            } else {
                return Fail("--frame needs standard, advanced or both");
            }
        } else if (a == "--auth-key-file") {
            const char* v = value();
            if (!v) return Fail("--auth-key-file needs a file");
            keyFile = v;
        } else if (a == "--boot-ms") {
            if (!ParseUnsigned(value(), 3600000, n)) return Fail("--boot-ms needs milliseconds");
            opt.reader.bootMs = static_cast<uint32_t>(n);
        } else if (a == "--type-after-reset") {
            if (!ParseUnsigned(value(), 0xFFFF, n))
                return Fail("--type-after-reset needs a reader type code");
            opt.reader.typeAfterReset = static_cast<uint16_t>(n);
        } else if (a == "--old-versions-after-reset") {
            opt.reader.runsOldVersionsAfterReset = true;
        } else if (a == "--version") {
            const char* v = value();
            const std::string s = v ? v : "";
            const auto eq = s.find('=');
            // "acc=1.2.3" splits into "acc" and "1.2.3". Without '=' both results stay empty and
            // share the one message below. A controller named twice keeps the later version.
            const auto c = eq == std::string::npos ? std::nullopt : ControllerFromName(s.substr(0, eq));
            const auto ver = eq == std::string::npos ? std::nullopt : ParseVersion(s.substr(eq + 1));
            if (!c || !ver) return Fail("--version needs CTRL=X.Y.Z");
            opt.reader.versions[*c] = *ver;
        } else if (a == "--peripheral") {
            const char* v = value();
            const std::string s = v ? v : "";
            const auto at = s.find('@');
            unsigned long type = 0, adr = 0;
            if (at == std::string::npos || !ParseUnsigned(s.substr(0, at).c_str(), 255, type) ||
                !ParseUnsigned(s.substr(at + 1).c_str(), 255, adr))
                return Fail("--peripheral needs TYPE@ADDRESS");
            PeripheralDevice d;
            d.type = static_cast<uint8_t>(type);
            d.busAddress = static_cast<uint8_t>(adr);
            peripherals.push_back(d);
            peripheralsGiven = true;
        } else if (a == "--fault") {
            std::string err;
            const char* v = value();
            auto rule = ParseFaultRule(v ? v : "", &err);
            if (!rule) return Fail(err);
            opt.faults.push_back(*rule);
        } else if (a == "--transfer") {
            const char* v = value();
            uint8_t target = 0;
            zv::sim::fw::TransferSettings settings;
            std::string err;
            if (!ParseTransfer(v ? v : "", target, settings, err)) return Fail(err);
            // Replaces the whole entry of this target. A second --transfer for the same target
            // therefore drops the keys of the first; settings that belong together go into one
            // option, as in acc:packet=4096,busy=5.
            opt.reader.transfer[target] = settings;
        } else if (a == "--no-line-pacing") {
            opt.linePacing.enabled = false;
        } else if (a == "--turnaround-us") {
            if (!ParseUnsigned(value(), 10000000, n)) return Fail("--turnaround-us needs microseconds");
            opt.linePacing.turnaroundUs = static_cast<uint32_t>(n);
        } else if (a == "--dump-flash") {
            const char* v = value();
            if (!v || !*v) return Fail("--dump-flash needs a folder");
            dumpDir = v;
        } else if (a == "--log") {
            log = true;
        } else if (a == "--log-data") {
            const char* v = value();
            // Wrapped in a string_view to compare the characters, not the pointers. A missing
            // value skips this test and is refused by ParseUnsigned in the next branch.
            if (v && std::string_view(v) == "all") {
                logData = SIZE_MAX;
            } else if (ParseUnsigned(v, SIZE_MAX, n)) {
                logData = n;
            } else {
                return Fail("--log-data needs a number of bytes or all");
            }
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
    }
    // Tests whether a port was given, not its value, so --tcp 0 counts as a transport.
    if (!opt.tcpPort && !opt.pty && !opt.usbDeviceId) return Fail("no transport: give --tcp, --pty or --usb");
    // The command observer and ReportFlash are tied to the first service only, so with several
    // readers they would cover just one of them.
    if (count > 1 && (!opt.tcpPort || opt.pty || opt.usbDeviceId || log || !dumpDir.empty()))
        return Fail("--count serves TCP alone, without --log and --dump-flash");
    // The last port is PORT + count - 1: from 65000 on, 536 readers end at 65535 and pass, while
    // 537 are refused. Port 0 is left out because each reader then gets a free port of its own.
    if (count > 1 && *opt.tcpPort != 0 && *opt.tcpPort + count - 1 > 65535)
        return Fail("--count: the ports run past 65535");
    if (opt.reader.deviceId && *opt.reader.deviceId + (count - 1) > 0xFFFFFFFFul)
        return Fail("--count: the device ids run past 0xFFFFFFFF");
    // A USB reader enumerates under its own device id.
    if (!opt.reader.deviceId)
        opt.reader.deviceId = opt.usbDeviceId ? *opt.usbDeviceId : RandomDeviceId(count);
    if (peripheralsGiven) opt.reader.peripherals = peripherals;
    // The log keeps what --log prints: the whole data of every command only when asked, since
    // keeping a megabyte upload's packets costs the reader more than answering them.
    const size_t shown = logData.value_or(32);
    // A small --log-data shortens only what is printed; the log itself never keeps less than its
    // default. A larger one raises the limit, or Hex would have no bytes to show beyond it.
    opt.reader.commandLogDataLimit = std::max(shown, kCommandLogDataDefault);

    std::string keyText;
    if (!keyFile.empty()) {
        std::ifstream in(keyFile);
        if (!in) return Fail("cannot read " + keyFile);
        std::stringstream ss;
        ss << in.rdbuf();
        keyText = ss.str();
    } else if (const char* env = std::getenv("ZV_SIM_AUTH_KEY")) {
        keyText = env;
    }
    if (!keyText.empty()) {
        if (!ParseHexKey(keyText, opt.reader.authKey))
            return Fail("the key must be 32, 48 or 64 hexadecimal digits");
        // 16, 24 and 32 bytes give the types 0, 1 and 2. The division leaves no remainder because
        // ParseHexKey lets only these lengths pass.
        opt.reader.authKeyType = static_cast<uint8_t>((opt.reader.authKey.size() - 16) / 8);
    }

    // Signals are taken by sigwait below; the transport threads inherit the mask.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // Must come before the first ReaderService::Start, because a thread takes over the mask at its
    // creation. A thread with these signals open could receive one, and the default action would
    // end the process without the flash report.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    std::string error;
    auto service = ReaderService::Start(opt, &error);
    if (!service) return Fail(error);
    // More readers alike, each a service of its own (a site for the command line's benchmark).
    std::vector<std::unique_ptr<ReaderService>> more;
    // Starts at 1 because `service` is already reader 0. Each further reader gets a copy of all
    // options, with only port and device id moved on: port 10001 and a count of 3 give 10001,
    // 10002 and 10003.
    for (unsigned long n = 1; n < count; ++n) {
        ServiceOptions next = opt;
        // A port of 0 is copied unchanged; adding `n` would turn "a free port" into the fixed
        // ports 1, 2 and so on.
        if (*opt.tcpPort != 0) next.tcpPort = static_cast<uint16_t>(*opt.tcpPort + n);
        next.reader.deviceId = static_cast<uint32_t>(*opt.reader.deviceId + n);
        more.push_back(ReaderService::Start(next, &error));
        // A failure here gives up on the whole set: returning destroys the services already
        // started through their unique_ptr.
        if (!more.back()) return Fail(error);
    }
    if (log) {
        // Only the first service is observed, which is enough since --log is refused with more
        // than one reader. The flush after each line keeps the log current when stdout is a pipe
        // or a file.
        service->Reader().SetCommandObserver([shown](const LoggedCommand& c) {
            char status[32] = "no answer";
            // The status is a signed number wider than a byte, so a negative one can stand for a
            // command that got no answer, and the preset text stays.
            if (c.status >= 0)
                std::snprintf(status, sizeof status, "status 0x%02X", static_cast<unsigned>(c.status));
            std::printf("#%llu %s %s adr %u cmd 0x%02X [%s] -> %s\n", static_cast<unsigned long long>(c.seq),
                        TransportName(c.transport), c.frame == FrameKind::Standard ? "std" : "adv",
                        c.busAddress, c.command, Hex(c, shown).c_str(), status);
            std::fflush(stdout);
        });
    }
    const auto& p = service->Reader().Profile();
    std::printf("zv-reader-sim: %s (type %u), bus address %u, %u baud %s\n", p.modelName.c_str(), p.type,
                opt.reader.busAddress, opt.reader.baud, opt.reader.charFrame.c_str());
    // The ids in the order of the endpoint lines below, so a rehearsal can tell its readers apart.
    if (more.empty())
        std::printf("device id %lu (0x%08lX)\n", static_cast<unsigned long>(p.deviceId),
                    static_cast<unsigned long>(p.deviceId));
    else
        std::printf(
            "device ids %lu to %lu (0x%08lX to 0x%08lX), one per endpoint in order\n",
            static_cast<unsigned long>(p.deviceId), static_cast<unsigned long>(p.deviceId + more.size()),
            static_cast<unsigned long>(p.deviceId), static_cast<unsigned long>(p.deviceId + more.size()));
    std::string targets;
    for (uint8_t t : service->Reader().TransferTargets()) {
        // The name may be null for a target without one; the "?" keeps a null pointer out of the
        // std::string.
        const char* name = zv::sim::fw::TargetName(t);
        targets += std::string(targets.empty() ? "" : ", ") + (name ? name : "?");
    }
    if (!targets.empty()) std::printf("firmware transfer targets: %s\n", targets.c_str());
    if (opt.pty)
        std::printf("serial line pacing: %s\n", opt.linePacing.enabled ? "at the host's baud rate" : "off");
    // The first service comes before the others, matching the ascending device ids printed above.
    for (const auto& e : service->Endpoints()) std::printf("%s\n", e.c_str());
    for (const auto& other : more) {
        for (const auto& e : other->Endpoints()) std::printf("%s\n", e.c_str());
    }
    // Stdout is buffered in full when it is not a terminal, so without this a script waiting for
    // the endpoint lines would see nothing while the program sits in sigwait.
    std::fflush(stdout);

    int sig = 0;
    // A signal that came during the start is still pending, since it was blocked, and is taken
    // here at once.
    sigwait(&sigs, &sig);
    for (const auto& other : more) other->Stop();
    // Stopped before the report, so that the images are read after the service has ended its work;
    // the object itself lives on until main returns, as ReportFlash still needs its reader.
    service->Stop();
    std::printf("zv-reader-sim: stopped (%s)\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    // With --log alone `dumpDir` is empty and ReportFlash only prints. Its result becomes the exit
    // status, so a failed dump shows to the calling script.
    if (log || !dumpDir.empty()) return ReportFlash(service->Reader(), dumpDir);
    return 0;
}

// zv-reader-sim: a simulated reader on TCP, a pseudo-terminal and/or a simulated USB device.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "simulator/reader_service.h"

namespace {

using namespace zv::sim;

const char kUsage[] =
    "Usage: zv-reader-sim [options]\n"
    "A simulated RFID reader for tests and demonstrations of the firmware update program.\n"
    "\n"
    "Transports (at least one):\n"
    "  --tcp PORT             serve TCP on PORT (0: a free port)\n"
    "  --bind ADDRESS         IPv4 address for --tcp (default 127.0.0.1)\n"
    "  --pty                  serve a pseudo-terminal; its slave path is printed\n"
    "  --usb DEVICE-ID        publish a simulated USB device (hexadecimal id)\n"
    "  --usb-dir DIR          device folder (default: $ZVUSB_DEVICE_DIR or /tmp/zvusb-devices)\n"
    "\n"
    "Reader:\n"
    "  --type N               reader type code (default 84)\n"
    "  --bus-address N        serial bus address 0-254 (default 0; 255 always reaches it)\n"
    "  --baud N               serial baud rate (default 38400)\n"
    "  --char-frame F         serial character frame 8E1, 8N1 or 8O1 (default 8E1)\n"
    "  --frame KIND           protocol frames: standard, advanced or both (default: the type's)\n"
    "  --auth-key-file FILE   demand authentication with the AES key written in FILE as\n"
    "                         hexadecimal text (32, 48 or 64 digits); the environment variable\n"
    "                         ZV_SIM_AUTH_KEY is read when no file is given\n"
    "  --boot-ms N            boot time after a reset in program milliseconds (default 3000;\n"
    "                         scaled by ZV_TIME_SCALE)\n"
    "  --version CTRL=X.Y.Z   firmware version of a controller: rfc, acc, bl, fpga, kb, wlan,\n"
    "                         bt, bc, usb (repeatable)\n"
    "  --peripheral TYPE@ADR  a device on the peripheral bus: TYPE 1 people counter, 2 I/O\n"
    "                         board, 3 LED controller, 4 people counter (repeatable)\n"
    "  --fault RULE           CMD:KIND[:ARG][@FIRST[xTIMES]] with KIND noanswer, late, badcheck,\n"
    "                         status, busy, drop, never; e.g. 0x66:noanswer, 0x0F:busy@3x5,\n"
    "                         0x52:late:2000, 0x65:status:0x84, *:drop@2 (repeatable)\n"
    "  --log                  print every command received (key data masked)\n"
    "  --help                 this text\n"
    "\n"
    "Ends on SIGINT or SIGTERM.\n";

bool ParseUnsigned(const char* text, unsigned long max, unsigned long& out, int base = 10) {
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(text, &end, base);
    return errno == 0 && *end == '\0' && out <= max;
}

bool ParseHexKey(std::string text, std::vector<uint8_t>& key) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() % 2 != 0) return false;
    key.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned long v = 0;
        if (!ParseUnsigned(text.substr(i, 2).c_str(), 0xFF, v, 16)) return false;
        key.push_back(static_cast<uint8_t>(v));
    }
    return key.size() == 16 || key.size() == 24 || key.size() == 32;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "zv-reader-sim: %s\n", text.c_str());
    return 2;
}

std::string Hex(const std::vector<uint8_t>& d) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < d.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", d[i]);
        s += b;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    ServiceOptions opt;
    bool log = false;
    std::string keyFile;
    std::vector<PeripheralDevice> peripherals;
    bool peripheralsGiven = false;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        unsigned long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--tcp") {
            if (!ParseUnsigned(value(), 65535, n)) return Fail("--tcp needs a port number");
            opt.tcpPort = static_cast<uint16_t>(n);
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
        } else if (a == "--usb-dir") {
            const char* v = value();
            if (!v) return Fail("--usb-dir needs a folder");
            opt.usbDeviceDir = v;
        } else if (a == "--type") {
            if (!ParseUnsigned(value(), 0xFFFF, n)) return Fail("--type needs a reader type code");
            opt.reader.type = static_cast<uint16_t>(n);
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
        } else if (a == "--version") {
            const char* v = value();
            const std::string s = v ? v : "";
            const auto eq = s.find('=');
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
        } else if (a == "--log") {
            log = true;
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
    }
    if (!opt.tcpPort && !opt.pty && !opt.usbDeviceId) return Fail("no transport: give --tcp, --pty or --usb");
    if (peripheralsGiven) opt.reader.peripherals = peripherals;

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
        opt.reader.authKeyType = static_cast<uint8_t>((opt.reader.authKey.size() - 16) / 8);
    }

    // Signals are taken by sigwait below; the transport threads inherit the mask.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    std::string error;
    auto service = ReaderService::Start(opt, &error);
    if (!service) return Fail(error);
    if (log) {
        service->Reader().SetCommandObserver([](const LoggedCommand& c) {
            char status[32] = "no answer";
            if (c.status >= 0)
                std::snprintf(status, sizeof status, "status 0x%02X", static_cast<unsigned>(c.status));
            std::printf("#%llu %s %s adr %u cmd 0x%02X [%s] -> %s\n", static_cast<unsigned long long>(c.seq),
                        TransportName(c.transport), c.frame == FrameKind::Standard ? "std" : "adv",
                        c.busAddress, c.command, Hex(c.data).c_str(), status);
            std::fflush(stdout);
        });
    }
    const auto& p = service->Reader().Profile();
    std::printf("zv-reader-sim: %s (type %u), bus address %u, %u baud %s\n", p.modelName.c_str(), p.type,
                opt.reader.busAddress, opt.reader.baud, opt.reader.charFrame.c_str());
    for (const auto& e : service->Endpoints()) std::printf("%s\n", e.c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&sigs, &sig);
    service->Stop();
    std::printf("zv-reader-sim: stopped (%s)\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}

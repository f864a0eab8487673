// What a user hands zv-update as text: a list of readers (--readers), a key file's text and the
// addresses in them, with the readers named twice found among them. Whatever the text, the
// reading ends: every bad line is told with its line's number, every address taken reads back
// as itself, a message quotes at most a bounded piece of a line, and a key is either 32, 48 or
// 64 hexadecimal digits or none. The names of one reader are compared by numeric addresses only:
// a fuzz run asks no resolver.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli/reader_address.h"
#include "cli/reader_identity.h"
#include "cli/reader_key.h"

using namespace zv::cli;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

size_t Lines(const std::string& text) {
    size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

// "list:N: ..." with 1 <= N <= lines.
void CheckLineNumber(const std::string& message, size_t lines) {
    Check(message.rfind("list:", 0) == 0);
    char* end = nullptr;
    const unsigned long line = std::strtoul(message.c_str() + 5, &end, 10);
    Check(end != nullptr && *end == ':' && line >= 1 && line <= lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t lines = Lines(text);

    std::vector<ReaderAddress> addresses;
    std::vector<std::string> errors;
    const bool good = ParseReaderList(text, "list", addresses, &errors);
    Check(good == errors.empty());
    Check(addresses.size() + errors.size() <= lines);
    for (const std::string& error : errors) {
        CheckLineNumber(error, lines);
        // A line is quoted in part: a message never grows with the line.
        Check(error.size() < 400);
    }
    for (const ReaderAddress& a : addresses) {
        CheckLineNumber(a.origin + ":", lines);
        Check(!a.text.empty());
        for (const char c : a.text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        std::string error;
        const auto again = ParseReaderAddress(a.text, &error);
        Check(again.has_value());
        Check(again->kind == a.kind && again->host == a.host && again->tcpPort == a.tcpPort &&
              again->device == a.device && again->busAddress == a.busAddress && again->usbId == a.usbId);
        if (a.kind == PortKind::Tcp) Check(!a.host.empty() && a.tcpPort >= 1 && a.tcpPort <= 65535);
    }

    std::map<std::string, std::vector<std::string>> hosts;
    for (const ReaderAddress& a : addresses) {
        if (a.kind == PortKind::Tcp) hosts.emplace(LowerHost(a.host), NumericHost(a.host));
    }
    const auto twice = ReadersNamedTwice(addresses, [&](const ReaderAddress& a) -> std::vector<std::string> {
        if (a.kind == PortKind::Tcp) return TcpReaderKeys(a, hosts);
        if (a.kind == PortKind::Usb) return {"usb " + std::to_string(a.usbId)};
        return {"serial " + a.device + " " + std::to_string(a.busAddress)};
    });
    // The first reader of each is never one named again.
    Check(twice.size() < addresses.size() || addresses.empty());
    for (const std::string& message : twice) CheckLineNumber(message, lines);

    ReaderKey key;
    if (TakeReaderKey(text, key)) {
        Check(key.given);
        Check(key.hex.size() == 32 || key.hex.size() == 48 || key.hex.size() == 64);
        Check(key.type == (key.hex.size() / 2 - 16) / 8);
        for (const char c : key.hex) Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    } else {
        Check(!key.given && key.hex.empty());
    }
    Check(Quoted(text).size() <= 4 * 80 + 5);
    return 0;
}

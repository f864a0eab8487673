/*
 * Turns address text into ReaderAddress values, and those into the form the install history
 * records. ParseReaderList cuts a list into lines and hands each to ParseReaderAddress, which
 * checks the characters, splits off the kind and passes the rest to the builder for TCP, serial or
 * USB. A refusal comes back as an empty optional with its reason in the error text, where what the
 * user typed goes through Quoted. HistoryAddress and IsHistoryOf start from a parsed address
 * instead and compare it with recorded text.
 */
#include "cli/reader_address.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/zvcom.h"
#include "update/install_history.h"

namespace zv::cli {
namespace {

// Checks each character before strtoul sees it, because strtoul itself would take leading blanks,
// a sign or a "0x" prefix. More than 10 characters are refused, leading zeros included. `value`
// may already be overwritten when the result is false, so callers use it only after true.
bool ParseNumber(const std::string& text, unsigned long max, int base, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        const bool digit =
            base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!digit) return false;
    }
    // strtoul sets errno on overflow but does not clear it on success. Where unsigned long has 32
    // bits, hexadecimal 1FFFFFFFF comes back as FFFFFFFF, which would pass a `max` of that size;
    // only errno tells the two apart.
    errno = 0;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && value <= max;
}

// The "\r" is stripped too, so a list with CRLF line ends gives the same addresses as one with LF.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Always false, and `error` may be null. Callers returning an optional write `Fail(...),
// std::nullopt`: the comma runs Fail for its message and returns the nullopt.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

int SerialPortNumber(const ReaderAddress& address) {
    unsigned long number = 0;
    // Digits up to 999 are the port number itself; other text, "1000" included, is looked up as a
    // device name.
    if (ParseNumber(address.device, 999, 10, number)) return static_cast<int>(number);
    return ZVCOM_GetPortNumber(address.device.c_str());
}

std::string HistoryAddress(const ReaderAddress& address, int busAddress) {
    switch (address.kind) {
        case PortKind::Tcp:
            return HistoryTcpAddress(address.host, address.tcpPort);
        case PortKind::Usb:
            return HistoryUsbAddress(address.usbId);
        case PortKind::Serial:
        case PortKind::None:  // no address names a port of these kinds
        case PortKind::Other:
            break;
    }
    // The device stays as it was given when it is no number up to 256, or when the lookup fails or
    // yields an empty path.
    std::string device = address.device;
    unsigned long number = 0;
    char path[512] = {};
    if (ParseNumber(device, 256, 10, number) &&
        ZVCOM_GetPortDevice(static_cast<int>(number), 0, path, sizeof path) == 0 && path[0] != '\0')
        device = path;
    return HistorySerialAddress(device, busAddress);
}

bool IsHistoryOf(const std::string& recorded, const ReaderAddress& address) {
    const std::string wanted = HistoryAddress(address, address.busAddress);
    if (recorded == wanted) return true;
    // An explicit "@255" equals the default, so it also matches every bus address on the line.
    if (address.kind != PortKind::Serial || address.busAddress != kAnyBusAddress) return false;
    // Keeps the '@' in the prefix, so that /dev/ttyUSB1 does not match a record of /dev/ttyUSB10.
    // A second '@' after the prefix means the recorded device name itself holds one:
    // "serial:/dev/tty@1@3" is bus address 3 on /dev/tty@1, not a reader on /dev/tty.
    const std::string line = wanted.substr(0, wanted.rfind('@') + 1);  // "serial:/dev/ttyUSB0@"
    return recorded.compare(0, line.size(), line) == 0 &&
           recorded.find('@', line.size()) == std::string::npos;
}

std::optional<ReaderAddress> TcpAddress(const std::string& hostPort, std::string* error) {
    ReaderAddress address;
    address.kind = PortKind::Tcp;
    std::string host = hostPort;
    // "[::1]:10001" or "::1" for an IPv6 address; a single colon separates the port.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return Fail(error, Quoted(hostPort) + ": ']' missing"), std::nullopt;
        // For "[::1]:10001" the host becomes "::1" and `rest` is ":10001"; for "[::1]" `rest` is
        // empty and the default port stays.
        const std::string rest = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!rest.empty()) {
            unsigned long port = 0;
            if (rest[0] != ':' || !ParseNumber(rest.substr(1), 65535, 10, port) || port == 0)
                return Fail(error, Quoted(hostPort) + ": the port must be a number from 1 to 65535"),
                       std::nullopt;
            address.tcpPort = static_cast<int>(port);
        }
    } else if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(':') == colon) {
        // Reached only when the first colon is also the last. "::1" has several, so it stays whole
        // as the host with the default port. A colon with nothing after it is refused, not read as
        // the default.
        unsigned long port = 0;
        if (!ParseNumber(host.substr(colon + 1), 65535, 10, port) || port == 0)
            return Fail(error, Quoted(hostPort) + ": the port must be a number from 1 to 65535"),
                   std::nullopt;
        address.tcpPort = static_cast<int>(port);
        host = host.substr(0, colon);
    }
    if (host.empty()) return Fail(error, Quoted(hostPort) + ": the host is missing"), std::nullopt;
    for (char c : host) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '#')
            return Fail(error, Quoted(hostPort) + " is no host name or address"), std::nullopt;
    }
    address.host = host;
    address.text = "tcp:" + hostPort;
    return address;
}

std::optional<ReaderAddress> SerialAddress(const std::string& device, int busAddress, std::string* error) {
    if (device.empty()) return Fail(error, "the serial device is missing"), std::nullopt;
    if (busAddress < 0 || busAddress > 255)
        return Fail(error, "the bus address must be a number from 0 to 255"), std::nullopt;
    ReaderAddress address;
    address.kind = PortKind::Serial;
    address.device = device;
    address.busAddress = busAddress;
    address.text = "serial:" + device;
    return address;
}

std::optional<ReaderAddress> UsbAddress(const std::string& id, std::string* error) {
    ReaderAddress address;
    address.kind = PortKind::Usb;
    std::string digits = id;
    // ParseNumber refuses the 'x', so the prefix goes first. A bare "0x" is left as it is and
    // refused there.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // An empty id leaves usbId at 0, which stands for the only reader found. A written 0 is
    // refused below, since it would otherwise mean the same.
    if (!digits.empty()) {
        unsigned long value = 0;
        if (!ParseNumber(digits, 0xFFFFFFFFul, 16, value) || value == 0)
            return Fail(error, Quoted(id) + " is no USB device id (hexadecimal, not 0)"), std::nullopt;
        address.usbId = static_cast<uint32_t>(value);
    }
    address.text = "usb:" + id;
    return address;
}

std::optional<ReaderAddress> ParseReaderAddress(const std::string& text, std::string* error) {
    // A control character (a NUL above all) would end or change the name a device or host is
    // opened by: what is opened would not be what the message shows.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return Fail(error, Quoted(text) + ": a reader's address holds no control characters"),
                   std::nullopt;
        // In a list of readers (--readers, --rerun-list) a '#' begins a comment: an address that
        // held one would be another reader when the list is read again.
        if (c == '#')
            return Fail(error,
                        Quoted(text) + ": a reader's address holds no '#' (it begins a comment in a list)"),
                   std::nullopt;
    }
    const size_t colon = text.find(':');
    const std::string kind = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (colon == std::string::npos)
        return Fail(error, Quoted(text) + ": a reader is tcp:HOST[:PORT], serial:DEVICE[@BUS] or usb:[ID]"),
               std::nullopt;
    std::optional<ReaderAddress> address;
    if (kind == "tcp") address = TcpAddress(rest, error);
    if (kind == "usb") address = UsbAddress(rest, error);
    if (kind == "serial") {
        std::string device = rest;
        int bus = kAnyBusAddress;
        // The last '@' begins the bus address, so a device whose name holds one needs its bus
        // address written out: "/dev/a@b@7" is device "/dev/a@b" on bus 7, while "/dev/a@b" is
        // refused because "b" is no number.
        if (const size_t at = rest.rfind('@'); at != std::string::npos) {
            unsigned long value = 0;
            if (!ParseNumber(rest.substr(at + 1), 255, 10, value))
                return Fail(error, Quoted(text) + ": the bus address must be a number from 0 to 255"),
                       std::nullopt;
            bus = static_cast<int>(value);
            device = rest.substr(0, at);
        }
        address = SerialAddress(device, bus, error);
    } else if (kind != "tcp" && kind != "usb") {
        return Fail(error, Quoted(text) + ": a reader is tcp:HOST[:PORT], serial:DEVICE[@BUS] or usb:[ID]"),
               std::nullopt;
    }
    // A reader is named as it was given.
    if (address) address->text = text;
    return address;
}

// Good addresses are appended to what `addresses` already holds, in list order and with repeats
// kept.
bool ParseReaderList(const std::string& text, const std::string& name, std::vector<ReaderAddress>& addresses,
                     std::vector<std::string>* errors) {
    // An editor may begin the file with a byte-order mark: it is no part of the first address.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    size_t start =
        std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    bool good = true;
    int line = 0;
    // `<=` lets the position after a final newline count as one more, empty line, which is
    // skipped. Without a final newline, `start` ends at size + 1 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Counted before blank and comment lines are skipped, so the origin gives the line's real
        // place in the list.
        ++line;
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        // The comment is cut before trimming, so the blanks between an address and its '#' go as
        // well.
        if (const size_t hash = entry.find('#'); hash != std::string::npos) entry.resize(hash);
        entry = Trim(entry);
        if (entry.empty()) continue;
        const std::string origin = name + ":" + std::to_string(line);
        std::string why;
        auto address = ParseReaderAddress(entry, &why);
        if (!address) {
            good = false;
            if (errors != nullptr) errors->push_back(origin + ": " + why);
            continue;
        }
        address->origin = origin;
        addresses.push_back(std::move(*address));
    }
    return good;
}

// `most` counts bytes of `text`, not of the result, where an escaped byte takes four characters. A
// text of exactly `most` bytes gets no "...".
std::string Quoted(const std::string& text, size_t most) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == most) {
            quoted += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        // The quote and backslash are escaped too, as \x22 and \x5C, so a typed "\x41" cannot be
        // mistaken for an escaped byte. Bytes from 0x7F up, UTF-8 letters included, are shown one
        // by one.
        if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            quoted += hex;
        } else {
            quoted += text[i];
        }
    }
    return quoted + "\"";
}

}  // namespace zv::cli

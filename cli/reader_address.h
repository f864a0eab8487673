#pragma once
// Which readers a run of zv-update reaches: one address per reader, as given on the command line
// (--tcp, --serial, --usb, --reader) or in a list file (--readers), one a line.
//
//   tcp:HOST[:PORT]       TCP/IP, port 10001 when left out
//   serial:DEVICE[@BUS]   a serial device by its path (or a port number), bus address 0-255
//   usb:[ID]              a USB reader by its hexadecimal device id; without one, the only
//                         reader found (refused when there are several)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/procedures/port_kind.h"

namespace zv::cli {

constexpr int kDefaultTcpPort = 10001;
// The bus address every reader on a line of its own answers on.
constexpr int kAnyBusAddress = 255;

struct ReaderAddress {
    PortKind kind = PortKind::Tcp;  // Tcp, Serial or Usb
    std::string text;    // the address as it was given ("tcp:127.0.0.1:10001"), which names the reader
    std::string origin;  // where it was given: "hall.txt:3", "--reader", "--tcp"
    std::string host;
    int tcpPort = kDefaultTcpPort;
    std::string device;  // serial: a path, or a port number
    int busAddress = kAnyBusAddress;
    uint32_t usbId = 0;  // 0: the only USB reader found
};

// Parses one address ("tcp:...", "serial:...", "usb:..."); nullopt with the reason in *error.
std::optional<ReaderAddress> ParseReaderAddress(const std::string& text, std::string* error);
// The parts of an address after its kind: HOST[:PORT], DEVICE with its bus address, [ID].
std::optional<ReaderAddress> TcpAddress(const std::string& hostPort, std::string* error);
std::optional<ReaderAddress> SerialAddress(const std::string& device, int busAddress, std::string* error);
std::optional<ReaderAddress> UsbAddress(const std::string& id, std::string* error);

// The serial port number of a serial address: the number given ("serial:3"), or its device's
// number (a device without one gets one for the process); < 1 when it is no serial device.
int SerialPortNumber(const ReaderAddress& address);

// The addresses of a list file's text: one a line, blanks around it ignored, "#" starts a comment
// (also after an address), empty lines skipped, a byte-order mark at the start passed over. Each
// address's origin is "NAME:LINE". Every bad line is told, one message each in *errors, naming
// its line: "NAME:3: ...". False when a line was bad (the good ones are added all the same).
bool ParseReaderList(const std::string& text, const std::string& name, std::vector<ReaderAddress>& addresses,
                     std::vector<std::string>* errors);

// The reader's address as the history of installs keeps it (update/install_history.h): a serial
// device named by its port number goes by its path, with `busAddress`, the bus address the
// reader answered on.
std::string HistoryAddress(const ReaderAddress& address, int busAddress);
// Whether a row of the history kept at `recorded` is of the reader at `address`: the same
// address in the history's form; a serial reader named without a bus address (255) stands for
// every reader on its line.
bool IsHistoryOf(const std::string& recorded, const ReaderAddress& address);

// Text given by a user, for a message: quoted, bytes that do not print as themselves shown as
// \xNN, and cut after `most` bytes ("...").
std::string Quoted(const std::string& text, size_t most = 80);

}  // namespace zv::cli

#pragma once
// A simulated reader together with the transports that serve it: what the program
// zv-reader-sim runs, and what tests start in-process.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulator/simulated_reader.h"
#include "simulator/transport.h"

namespace zv::sim {

struct ServiceOptions {
    ReaderOptions reader;
    std::optional<uint16_t> tcpPort;  // 0: a free port
    std::string tcpBind = "127.0.0.1";
    bool pty = false;
    LinePacing linePacing;  // the pseudo-terminal's answers at the host's line rate
    std::optional<uint32_t> usbDeviceId;
    std::string usbDeviceDir;  // empty: the USB library's device folder
    // The USB device comes back from a reset under this id (a host that re-opens the old
    // id does not find it).
    std::optional<uint32_t> usbDeviceIdAfterReset;
    std::vector<FaultRule> faults;
};

class ReaderService {
  public:
    // Creates the reader and starts every transport asked for; nullptr with a text in
    // *error when the reader or a transport cannot start.
    static std::unique_ptr<ReaderService> Start(const ServiceOptions& options, std::string* error);
    ~ReaderService();
    void Stop();

    SimulatedReader& Reader() { return *reader_; }
    std::shared_ptr<SimulatedReader> SharedReader() { return reader_; }
    std::vector<std::string> Endpoints() const;
    uint16_t TcpPort() const;
    std::string PtyPath() const;

  private:
    ReaderService() = default;
    std::shared_ptr<SimulatedReader> reader_;
    std::vector<std::unique_ptr<Transport>> transports_;
};

}  // namespace zv::sim

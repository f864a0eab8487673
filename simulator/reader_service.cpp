/*
 * Builds one simulated reader and the transports that carry host traffic to it, all sharing the
 * same reader object. Start sets up everything before any transport runs; stopping, which the
 * destructor also does, ends the transports, and the lookup methods ask each transport in turn for
 * its address.
 */
#include "simulator/reader_service.h"

namespace zv::sim {

std::unique_ptr<ReaderService> ReaderService::Start(const ServiceOptions& options, std::string* error) {
    std::unique_ptr<ReaderService> s(new ReaderService());
    auto reader = SimulatedReader::Create(options.reader, error);
    if (!reader) return nullptr;
    s->reader_ = std::move(reader);
    // Faults go in before the first transport starts, so even the first command a host sends meets
    // them.
    for (const auto& f : options.faults) s->reader_->AddFault(f);
    if (options.tcpPort)
        s->transports_.push_back(MakeTcpTransport(s->reader_, options.tcpBind, *options.tcpPort));
    if (options.pty) s->transports_.push_back(MakePtyTransport(s->reader_, options.linePacing));
    if (options.usbDeviceId)
        s->transports_.push_back(MakeUsbTransport(s->reader_, *options.usbDeviceId, options.usbDeviceDir,
                                                  options.usbDeviceIdAfterReset));
    for (auto& t : s->transports_) {
        if (t->Start(error) != 0) {
            // One failed start gives up the whole service, including transports already running.
            s->Stop();
            return nullptr;
        }
    }
    return s;
}

ReaderService::~ReaderService() {
    Stop();
}

void ReaderService::Stop() {
    for (auto& t : transports_) t->Stop();
}

std::vector<std::string> ReaderService::Endpoints() const {
    std::vector<std::string> out;
    for (const auto& t : transports_) out.push_back(t->Endpoint());
    return out;
}

uint16_t ReaderService::TcpPort() const {
    for (const auto& t : transports_)
        if (uint16_t p = zv::sim::TcpPort(*t)) return p;
    return 0;
}

std::string ReaderService::PtyPath() const {
    for (const auto& t : transports_) {
        std::string p = zv::sim::PtyPath(*t);
        if (!p.empty()) return p;
    }
    return {};
}

}  // namespace zv::sim

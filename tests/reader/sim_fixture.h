#pragma once
// A simulated reader started in-process for one test, reached by the connected-reader
// object over TCP loopback (an ephemeral port), a pseudo-terminal or a simulated USB device
// in a folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "simulator/reader_service.h"

namespace zvtest {

inline zv::sim::ReaderOptions ReaderOfType(uint16_t type) {
    zv::sim::ReaderOptions options;
    options.type = type;
    return options;
}

// A folder of its own, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zvrd-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

class SimReaderTest : public ::testing::Test {
  protected:
    // Starts the reader with a TCP listener and opens the module on it; the command log
    // starts empty afterwards.
    void StartTcp(const zv::sim::ReaderOptions& options, std::vector<zv::sim::FaultRule> faults = {}) {
        zv::sim::ServiceOptions so;
        so.reader = options;
        so.tcpPort = 0;
        so.faults = std::move(faults);
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        ASSERT_EQ(module.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
        Sim().ClearCommandLog();
    }

    void TearDown() override {
        if (module.GetPortType() != ZVDM_PORT_NONE) module.ClosePort();
    }

    zv::sim::SimulatedReader& Sim() { return service->Reader(); }
    std::vector<uint8_t> Sent() { return Sim().CommandSequence(); }

    // Asks one reader-information mode.
    int AskMode(uint8_t mode) {
        EXPECT_GE(module.SetUInt8("03 10 20 00 01 00 00", mode), 0);
        return module.SendCommand(0x66);
    }

    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule module;
};

}  // namespace zvtest

#pragma once
// Helpers of the simulated-reader tests: frames built and taken apart with the shared codec.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "hostlibs/wire/wire.h"
#include "simulator/simulated_reader.h"

namespace zv::sim::test {

inline std::vector<uint8_t> Request(uint8_t command, std::vector<uint8_t> data = {},
                                    wire::FrameKind kind = wire::FrameKind::Advanced,
                                    uint8_t busAddress = 0xFF) {
    return wire::BuildFrame(kind, busAddress, command, data);
}

struct Answer {
    uint8_t status = 0;
    uint8_t command = 0;
    wire::FrameKind kind = wire::FrameKind::Advanced;
    std::vector<uint8_t> data;
};

// Parses one whole answer frame; nothing when the bytes are not a valid frame.
inline std::optional<Answer> ParseAnswer(const std::vector<uint8_t>& bytes) {
    wire::Frame f;
    const int n = wire::ParseFrame(bytes.data(), bytes.size(), &f);
    if (n <= 0 || static_cast<size_t>(n) != bytes.size() || !f.HasStatus()) return std::nullopt;
    return Answer{f.Status(), f.command, f.kind, std::vector<uint8_t>(f.Data(), f.Data() + f.DataLength())};
}

// Sends one frame straight into the reader (no transport) and parses its answer.
inline std::optional<Answer> Exchange(SimulatedReader& r, uint8_t command, std::vector<uint8_t> data = {},
                                      wire::FrameKind kind = wire::FrameKind::Advanced,
                                      TransportKind transport = TransportKind::Tcp,
                                      const LineSettings* line = nullptr, uint8_t busAddress = 0xFF) {
    const FrameOutcome out =
        r.HandleFrame(Request(command, std::move(data), kind, busAddress), transport, line);
    if (out.reply.empty()) return std::nullopt;
    return ParseAnswer(out.reply);
}

inline ReaderOptions Opts(uint16_t type, void (*adjust)(ReaderOptions&) = nullptr) {
    ReaderOptions o;
    o.type = type;
    if (adjust) adjust(o);
    return o;
}

inline std::unique_ptr<SimulatedReader> MakeReader(ReaderOptions o = {}) {
    std::string error;
    auto r = SimulatedReader::Create(o, &error);
    EXPECT_TRUE(r) << error;
    return r;
}

}  // namespace zv::sim::test

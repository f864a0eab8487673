#pragma once
// Faults the simulated reader can be told to make, chosen per command and per call count.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::sim {

enum class FaultKind : uint8_t {
    NoAnswer,        // the command is received and logged, nothing is sent back
    LateAnswer,      // the answer goes out after `delayMs` program milliseconds
    BadCheck,        // the answer's check bytes are wrong
    Status,          // the answer carries `status` and no data
    Busy,            // the answer carries the busy status (`status`, 0x0F by default) and no data
    DropConnection,  // the connection is closed instead of answering (TCP, USB)
    NeverComeBack,   // the reader goes down without answering and never boots again
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(const std::string& name);

// A rule matches the calls `firstCall` .. `firstCall + times - 1` of `command` (calls
// counted from 1 per command byte since the reader was made or its counters were reset);
// `times` 0 matches every call from `firstCall` on. "Busy three times" is
// {cmd, Busy, firstCall 1, times 3}.
struct FaultRule {
    int command = -1;  // -1: every command
    FaultKind kind = FaultKind::NoAnswer;
    uint32_t firstCall = 1;
    uint32_t times = 1;
    uint8_t status = 0x0F;
    uint32_t delayMs = 0;

    bool Matches(uint8_t cmd, uint32_t callIndex) const;
};

// "CMD:KIND[:ARG][@FIRST[xTIMES]]", for example "0x66:noanswer", "0x0F:busy@3x5",
// "0x52:late:2000", "0x65:status:0x84", "*:drop@2", "0x80:badcheck@1x0" (every call).
// ARG is the status of `status` and `busy`, the delay of `late` in program milliseconds.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

}  // namespace zv::sim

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
    Status,          // the answer carries `status` and no data; the command is not carried out
    DoneStatus,      // the command is carried out, then answered with `status` and no data
    Busy,            // the answer carries the busy status (`status`, 0x0F by default) and no data
    DropConnection,  // the connection is closed instead of answering (TCP, USB)
    NeverComeBack,   // the reader goes down without answering and never boots again
    Gone,            // the command is carried out and answered, then the reader goes down for good
};

const char* FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(const std::string& name);

// What a rule looks at in a received command. For the firmware transfer (0x0F) also its
// target and function byte and, for an upload frame, the number the packet has in its
// upload (1 for the first packet after the activate).
struct FaultSubject {
    uint8_t command = 0;
    int target = -1;
    int function = -1;
    uint32_t packet = 0;
};

// A rule selects commands (`command`, and for 0x0F optionally `target`, `function` and
// `packet`) and fires on the selected calls `firstCall` .. `firstCall + times - 1`,
// counted from 1 per command byte since the rule was added or the command log cleared;
// `times` 0 fires on every selected call from `firstCall` on. "Busy three times" is
// {cmd, Busy, firstCall 1, times 3}.
struct FaultRule {
    int command = -1;  // -1: every command
    FaultKind kind = FaultKind::NoAnswer;
    uint32_t firstCall = 1;
    uint32_t times = 1;
    uint8_t status = 0x0F;
    uint32_t delayMs = 0;
    int target = -1;      // -1: any target
    int function = -1;    // -1: any function
    uint32_t packet = 0;  // 0: any packet

    bool Selects(const FaultSubject& subject) const;
    bool FiresOn(uint32_t callIndex) const;
};

// "CMD[/TARGET[/FUNCTION]][#PACKET]:KIND[:ARG][@FIRST[xTIMES]]", for example
// "0x66:noanswer", "0x52:busy@3x5", "0x52:late:2000", "0x65:status:0x84", "*:drop@2",
// "0x80:badcheck@1x0" (every call), "0x0F/acc/flash:busy@1x0" (busy for ever),
// "0x0F/acc/upload#3:noanswer" (the third packet of the first upload),
// "0x0F/acc/reset:gone", "0x0F/rfc/delete:done-status:0x18" (the flash deleted, then the
// status). TARGET and FUNCTION are bytes or names (acc, rfc, fpga, bl, kb,
// wlan, wlan-kermit, bc, gpc, led, upc; activate, delete, upload, reset, flash, start) or
// "*"; they and PACKET apply to command 0x0F only. ARG is the status of `status`,
// `done-status` and `busy`, the delay of `late` in program milliseconds.
std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error);

}  // namespace zv::sim

/*
 * Turns the text of a fault rule into a FaultRule and decides when that rule applies.
 * ParseFaultRule strips the text from its end inwards: first the @FIRST[xTIMES] suffix, then
 * packet and selectors from the command part, then the argument from the kind. The resulting rule
 * is asked two separate questions: Selects compares it with a subject, and FiresOn compares a call
 * number with its window. Neither keeps a count, so the caller has to supply the call number.
 */
#include "simulator/faults.h"

#include <cerrno>
#include <cstdlib>

#include "simulator/firmware/transfer.h"

namespace zv::sim {

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};
// Serves both directions of the name lookup; a kind without an entry here prints as "?" and cannot
// be written in a rule.
constexpr KindName kKinds[] = {
    {FaultKind::NoAnswer, "noanswer"},
    {FaultKind::LateAnswer, "late"},
    {FaultKind::BadCheck, "badcheck"},
    {FaultKind::Status, "status"},
    {FaultKind::Busy, "busy"},
    {FaultKind::DropConnection, "drop"},
    {FaultKind::NeverComeBack, "never"},
    {FaultKind::Gone, "gone"},
    {FaultKind::DoneStatus, "done-status"},
};

// Base 0 lets strtoul take decimal, 0x hex and leading-zero octal, so "010" is 8. The whole text
// must be consumed. A leading '-' is refused because strtoul would wrap it to a large value
// instead of failing. `out` may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && out <= max && text[0] != '-';
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

std::optional<FaultKind> FaultKindFromName(const std::string& name) {
    for (const auto& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

// A negative command, target or function matches anything, as does packet 0.
bool FaultRule::Selects(const FaultSubject& s) const {
    if (command >= 0 && command != s.command) return false;
    if (target >= 0 && target != s.target) return false;
    if (function >= 0 && function != s.function) return false;
    return packet == 0 || packet == s.packet;
}

bool FaultRule::FiresOn(uint32_t callIndex) const {
    if (callIndex < firstCall) return false;
    // Zero times means no end. Subtracting after the check above cannot underflow, and it avoids
    // the overflow firstCall + times could have. With firstCall 3 and times 2, calls 3 and 4 fire
    // and 5 does not.
    return times == 0 || callIndex - firstCall < times;
}

std::optional<FaultRule> ParseFaultRule(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<FaultRule> {
        if (error) *error = "fault \"" + text + "\": " + why;
        return std::nullopt;
    };
    FaultRule rule;
    // "0x0F:busy@3x2" loses "x2" here, then "@3", which leaves "0x0F:busy" for the split at the
    // colon.
    std::string body = text;
    // @FIRST[xTIMES] at the end; an 'x' counts only behind the '@' (command bytes are hex)
    if (auto at = body.find('@'), x = body.rfind('x');
        at != std::string::npos && x != std::string::npos && x > at) {
        unsigned long n = 0;
        if (!ParseNumber(body.substr(x + 1), 1000000, n)) return fail("bad repeat count");
        rule.times = static_cast<uint32_t>(n);
        body.resize(x);
    }
    if (auto at = body.find('@'); at != std::string::npos) {
        unsigned long n = 0;
        // Call numbers start at 1, so 0 is refused, whereas a repeat count of 0 is accepted as
        // unlimited.
        if (!ParseNumber(body.substr(at + 1), 1000000000, n) || n == 0) return fail("bad call number");
        rule.firstCall = static_cast<uint32_t>(n);
        body.resize(at);
    }
    const auto c1 = body.find(':');
    if (c1 == std::string::npos) return fail("expected CMD:KIND");
    std::string cmd = body.substr(0, c1);
    std::string rest = body.substr(c1 + 1);
    // CMD[/TARGET[/FUNCTION]][#PACKET]
    if (auto hash = cmd.find('#'); hash != std::string::npos) {
        unsigned long n = 0;
        if (!ParseNumber(cmd.substr(hash + 1), 0xFFFF, n) || n == 0) return fail("bad packet number");
        rule.packet = static_cast<uint32_t>(n);
        cmd.resize(hash);
    }
    std::vector<std::string> parts;
    // Empty pieces are kept, so parts always holds at least the command, even when that is empty.
    for (size_t from = 0;;) {
        const auto slash = cmd.find('/', from);
        parts.push_back(cmd.substr(from, slash == std::string::npos ? slash : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (parts.size() > 3) return fail("too many selectors");
    cmd = parts[0];
    const size_t selectorCount = parts.size() - 1;
    // "*" leaves the field at its initial value; otherwise a number up to 0xFF is tried before the
    // name lookup.
    auto selector = [&](const std::string& text, auto fromName, int& out) {
        if (text == "*") return true;
        unsigned long n = 0;
        if (ParseNumber(text, 0xFF, n)) {
            out = static_cast<int>(n);
            return true;
        }
        const auto v = fromName(text);
        if (v) out = *v;
        return v.has_value();
    };
    if (selectorCount > 0 && !selector(parts[1], fw::TargetFromName, rule.target))
        return fail("unknown target");
    if (selectorCount > 1 && !selector(parts[2], fw::FunctionFromName, rule.function))
        return fail("unknown function");
    std::string arg;
    if (auto c2 = rest.find(':'); c2 != std::string::npos) {
        arg = rest.substr(c2 + 1);
        rest.resize(c2);
    }
    if (cmd == "*") {
        rule.command = -1;
    } else {
        unsigned long n = 0;
        if (!ParseNumber(cmd, 0xFF, n)) return fail("bad command byte");
        rule.command = static_cast<int>(n);
    }
    // Even a "*" selector counts here, and so does a wildcard command, which is not the transfer
    // command.
    if ((selectorCount > 0 || rule.packet) && rule.command != fw::kCmdFirmwareTransfer)
        return fail("targets, functions and packets belong to command 0x0F");
    const auto kind = FaultKindFromName(rest);
    if (!kind) return fail("unknown fault kind");
    rule.kind = *kind;
    // Overrides any xTIMES given in the text.
    if (rule.kind == FaultKind::NeverComeBack || rule.kind == FaultKind::Gone) rule.times = 1;
    // An empty argument counts as none: "late:" gets the 5000 ms default, and "status:" is
    // refused.
    if (!arg.empty()) {
        unsigned long n = 0;
        if (rule.kind == FaultKind::Status || rule.kind == FaultKind::DoneStatus ||
            rule.kind == FaultKind::Busy) {
            if (!ParseNumber(arg, 0xFF, n)) return fail("bad status byte");
            rule.status = static_cast<uint8_t>(n);
        } else if (rule.kind == FaultKind::LateAnswer) {
            if (!ParseNumber(arg, 86400000, n)) return fail("bad delay");
            rule.delayMs = static_cast<uint32_t>(n);
        } else {
            return fail("this fault takes no argument");
        }
    } else if (rule.kind == FaultKind::Status || rule.kind == FaultKind::DoneStatus) {
        return fail("status needs a status byte");
    } else if (rule.kind == FaultKind::LateAnswer) {
        rule.delayMs = 5000;
    }
    return rule;
}

}  // namespace zv::sim

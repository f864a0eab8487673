/*
 * Maps target and function bytes to names and back through two constant tables, searched linearly,
 * and splits the body of a 0x0F request into its fields. The parsed request borrows its data from
 * the body instead of copying it.
 */
#include "simulator/firmware/transfer.h"

namespace zv::sim::fw {

namespace {

struct Name {
    uint8_t value;
    const char* name;
};

constexpr Name kTargets[] = {
    {kTargetFpga, "fpga"},
    {kTargetAcc, "acc"},
    {kTargetRfc, "rfc"},
    {kTargetBootloader, "bl"},
    {kTargetKeyboard, "kb"},
    {kTargetWlan, "wlan"},
    {kTargetWlanKermit, "wlan-kermit"},
    {kTargetBarcode, "bc"},
    {kTargetGpc, "gpc"},
    {kTargetLed, "led"},
    {kTargetUpc, "upc"},
};

constexpr Name kFunctions[] = {
    {kFnActivate, "activate"}, {kFnDelete, "delete"},     {kFnUpload, "upload"},
    {kFnReset, "reset"},       {kFnUpdateFlash, "flash"}, {kFnStartUpdate, "start"},
};

// Compares by value, so table order does not matter; a byte without an entry gives nullptr, which
// callers must check before using it as a string.
template <size_t N>
const char* NameOf(const Name (&table)[N], uint8_t value) {
    for (const auto& n : table)
        if (n.value == value) return n.name;
    return nullptr;
}

template <size_t N>
std::optional<uint8_t> ValueOf(const Name (&table)[N], const std::string& name) {
    for (const auto& n : table)
        if (name == n.name) return n.value;
    return std::nullopt;
}

}  // namespace

const char* TargetName(uint8_t target) {
    return NameOf(kTargets, target);
}

std::optional<uint8_t> TargetFromName(const std::string& name) {
    return ValueOf(kTargets, name);
}

const char* FunctionName(uint8_t function) {
    return NameOf(kFunctions, function);
}

std::optional<uint8_t> FunctionFromName(const std::string& name) {
    return ValueOf(kFunctions, name);
}

bool FlagsFitFunction(uint8_t function, uint8_t flags, uint16_t parameter) {
    return function == kFnActivate || function == kFnUpload || (flags == 0 && parameter == 0);
}

bool ParseTransferRequest(const std::vector<uint8_t>& body, TransferRequest& out) {
    if (body.size() < 2) return false;
    // Clears what an earlier parse left, so header fields that did not come read as 0. A
    // three-byte body gives headerBytes 3, parameter 0 and null data.
    out = TransferRequest{};
    out.target = body[0];
    out.function = body[1];
    out.headerBytes = body.size() < 5 ? body.size() : 5;
    if (out.headerBytes >= 3) out.flags = body[2];
    if (out.headerBytes == 4) return false;  // half a parameter
    if (out.headerBytes == 5) {
        out.parameter = static_cast<uint16_t>(body[3] << 8 | body[4]);
        // Points into `body`, which must outlive the request unchanged. With exactly five bytes
        // dataSize is 0 and the pointer must not be read.
        out.data = body.data() + 5;
        out.dataSize = body.size() - 5;
    }
    return true;
}

}  // namespace zv::sim::fw

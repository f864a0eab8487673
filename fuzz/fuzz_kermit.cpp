// The Kermit answer parser on any bytes: never a read past the input, and what it accepts is
// a packet whose fields agree with its bytes. The builder on any name and image: every
// packet fits its slot and parses back where it is a normal packet.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/procedures/kermit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t sequence = 0, type = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if (KermitParsePacket(data, size, &sequence, &type, &payload, &length)) {
        if (size != length + 5 || sequence != static_cast<uint8_t>(data[2] - 32) || type != data[3])
            std::abort();
        if (length > 0 && payload != data + 4) std::abort();
        if (length == 0 && payload != nullptr) std::abort();
    }

    // The first byte splits the input into a file name and an image.
    if (size == 0) return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    // One session for all runs: a build replaces its list and keeps the room reserved.
    static KermitSession session;
    const bool built = KermitBuildPackets(session, name, data + 1 + nameLength, size - 1 - nameLength);
    if (built != (nameLength <= kKermitMaxFileName)) std::abort();
    for (const KermitPacket& p : session.packets) {
        if (p.length < 6 || p.length > kKermitPacketSize || p.bytes[p.length - 1] != kKermitEol) std::abort();
        if (p.bytes[1] != 0x20 &&
            !KermitParsePacket(p.bytes.data(), p.length - 1, nullptr, nullptr, nullptr, nullptr))
            std::abort();
    }
    return 0;
}

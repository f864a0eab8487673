// The program's one CRC-16 against its bitwise definition.
#include "platform/os/crc16.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

// The definition, one bit at a time: what every faster form must equal.
uint32_t BitwiseCrc16(uint32_t crc, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
    }
    return crc;
}

const uint8_t* Bytes(std::string_view text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(Crc16, CheckValueAndContinuation) {
    const std::string_view check = "123456789";
    EXPECT_EQ(zv::os::Crc16(0xFFFF, Bytes(check), check.size()), 0x6F91u);  // CRC-16/MCRF4XX
    for (size_t split = 0; split <= check.size(); ++split) {
        const uint32_t first = zv::os::Crc16(0xFFFF, Bytes(check), split);
        EXPECT_EQ(zv::os::Crc16(first, Bytes(check) + split, check.size() - split), 0x6F91u) << split;
    }
    EXPECT_EQ(zv::os::Crc16(0x1234, nullptr, 5), 0x1234u);
    EXPECT_EQ(zv::os::Crc16(0x1234, Bytes(check), 0), 0x1234u);
}

TEST(Crc16, EqualsTheBitwiseDefinitionForEveryLengthAlignmentAndPreset) {
    // Lengths around the eight-byte steps, from every start within eight bytes; presets of
    // 16 bits and one wider (its upper bits shift down as the definition shifts them).
    std::vector<uint8_t> data(64);
    uint32_t x = 7;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    for (const uint32_t preset : {0x0000u, 0xFFFFu, 0x8408u, 0xBEEFu, 0x12345678u}) {
        for (size_t start = 0; start < 8; ++start) {
            for (size_t length = 0; start + length <= 48; ++length) {
                ASSERT_EQ(zv::os::Crc16(preset, data.data() + start, length),
                          BitwiseCrc16(preset, data.data() + start, length))
                    << "preset " << preset << " start " << start << " length " << length;
            }
        }
    }
}

}  // namespace

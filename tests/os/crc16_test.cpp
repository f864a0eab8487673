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

std::vector<uint8_t> Noise(size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = 7;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return data;
}

using Form = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// Each form the program may run: the table on every processor, the folded forms where the
// processor has what they need (else they run the form before them), and what Crc16 chooses.
struct FormCase {
    const char* name;
    Form crc;
};
const FormCase kForms[] = {{"table", zv::os::Crc16Table},
                           {"folded", zv::os::Crc16Folded},
                           {"folded wide", zv::os::Crc16FoldedWide},
                           {"chosen", zv::os::Crc16}};

TEST(Crc16, EachFormEqualsTheBitwiseDefinitionForEveryLengthAlignmentAndPreset) {
    // Lengths around the eight-byte steps of the table and the 16-byte lanes and 128-byte rounds
    // of the folding, from every start within 16 bytes; presets of 16 bits and one wider (its
    // upper bits shift down as the definition shifts them).
    const std::vector<uint8_t> data = Noise(320);
    for (const FormCase& form : kForms) {
        for (const uint32_t preset : {0x0000u, 0xFFFFu, 0x8408u, 0xBEEFu, 0x12345678u}) {
            for (size_t start = 0; start < 16; ++start) {
                for (size_t length = 0; start + length <= 300; ++length) {
                    ASSERT_EQ(form.crc(preset, data.data() + start, length),
                              BitwiseCrc16(preset, data.data() + start, length))
                        << form.name << " preset " << preset << " start " << start << " length " << length;
                }
            }
        }
    }
}

TEST(Crc16, EachFormEqualsTheBitwiseDefinitionAroundTheWideRounds) {
    // The wide folding takes 256 bytes a round from 512 bytes on: every length from just under
    // two rounds to past three (every remainder of a round, in lanes and in bytes), from starts
    // on and off the 16-byte lanes.
    const std::vector<uint8_t> data = Noise(840);
    for (const uint32_t preset : {0xFFFFu, 0x12345678u}) {
        for (const size_t start : {0u, 1u, 7u, 15u}) {
            for (size_t length = 2 * 256 - 16; length <= 3 * 256 + 48; ++length) {
                const uint32_t expected = BitwiseCrc16(preset, data.data() + start, length);
                for (const FormCase& form : kForms) {
                    ASSERT_EQ(form.crc(preset, data.data() + start, length), expected)
                        << form.name << " preset " << preset << " start " << start << " length " << length;
                }
            }
        }
    }
}

TEST(Crc16, EachFormChecksAWholeFrameAndContinuesAcrossAnySplit) {
    // A TCP/IP upload frame of 32,012 bytes, and the same taken in two calls.
    const std::vector<uint8_t> frame = Noise(32012);
    const uint32_t expected = BitwiseCrc16(0xFFFF, frame.data(), frame.size());
    for (const FormCase& form : kForms) {
        EXPECT_EQ(form.crc(0xFFFF, frame.data(), frame.size()), expected) << form.name;
        for (const size_t split : {1u, 127u, 128u, 129u, 4097u, 32000u}) {
            const uint32_t first = form.crc(0xFFFF, frame.data(), split);
            EXPECT_EQ(form.crc(first, frame.data() + split, frame.size() - split), expected)
                << form.name << " split " << split;
        }
    }
}

}  // namespace

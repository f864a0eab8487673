#pragma once
// A reader object with an allocated ISO table and helpers that fill it the way the reader's
// own answers do.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"

namespace zvtest {

using Bytes = std::vector<uint8_t>;

// A plain ISO 15693 inventory record: type 0x03, DSFID, 8 UID bytes.
inline Bytes Iso15693Record(uint8_t last, uint8_t dsfid = 0x00) {
    return {0x03, dsfid, 0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, last};
}

class IsoTableTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(reader.AllocateTable(2, 4), 0); }

    void Field8(const char* aid, uint8_t v) { ASSERT_GE(reader.SetUInt8(aid, v), 0) << aid; }
    void Mode(uint8_t mode) { Field8("03 10 08 01 01 00 00", mode); }
    void Uid(const Bytes& uid) {
        Bytes field(96, 0);
        std::copy(uid.begin(), uid.end(), field.begin());
        ASSERT_GE(reader.SetBytes("03 10 110 00 96 00 00", field.data(), 96), 0);
    }
    // Parses an answer of sub-command `sub` as the reader's command handling does.
    int Parse(uint8_t sub, const Bytes& answer, int status = 0) {
        reader.SetUInt8("03 10 08 00 01 00 00", sub);
        static const uint8_t kNothing = 0;  // the reader's buffer is there even when empty
        const uint8_t* data = answer.empty() ? &kNothing : answer.data();
        return reader.ParseIsoCmdResponse(data, static_cast<int>(answer.size()), status);
    }
    // Inventory answer (plain layout) of the given records.
    void Inventory(const std::vector<Bytes>& records) {
        Mode(0x00);
        Bytes answer{static_cast<uint8_t>(records.size())};
        for (const Bytes& r : records) answer.insert(answer.end(), r.begin(), r.end());
        ASSERT_EQ(Parse(0x01, answer), 0);
    }
    // Request of sub-command `sub` into a buffer of `size` bytes; length or error.
    int Build(uint8_t sub, Bytes& request, int size = 256) {
        request.assign(static_cast<size_t>(size), 0xEE);
        const int n = reader.BuildIsoCmdRequest(sub, request.data(), size);
        if (n >= 0) request.resize(static_cast<size_t>(n));
        return n;
    }
    ZVDM_IsoTableItem& Item(size_t i) { return *reader.IsoTable()[i]; }
    uint8_t Bank10(const char* aid) {
        uint8_t v = 0;
        EXPECT_GE(reader.GetUInt8(aid, &v), 0);
        return v;
    }

    ZVDM_RLXReader reader;
};

}  // namespace zvtest

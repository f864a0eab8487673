/*
 * Pins down the byte layout of the host protocol: the check, building and parsing of frames, the
 * masked trace text, and the names and info text of USB devices. A standard frame is length,
 * address, command, body and a two-byte check, so body plus 5; an advanced one is 0x02, a two-byte
 * length, address, command, body and check, so body plus 7. An answer puts a status byte at the
 * start of the body. The tests share no state, and most build a frame and then parse or print it.
 */
#include "hostlibs/wire/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zv::wire;

namespace {

// Takes ints so that test data can be written as plain literals; values are cut to their low eight
// bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(WireCheck, KnownValues) {
    const char* digits = "123456789";
    // The check of the host protocol is CRC-16/MCRF4XX: 0x6F91 over "123456789".
    EXPECT_EQ(0x6F91, Crc16(reinterpret_cast<const uint8_t*>(digits), 9));
    // With no bytes the result is the start value, and a null pointer is accepted.
    EXPECT_EQ(0xFFFF, Crc16(nullptr, 0));
    // A frame with its check appended (low byte first) checks to zero residue.
    auto frame = BuildFrame(FrameKind::Standard, 0xFF, 0x52, {});
    ASSERT_EQ(5u, frame.size());
    EXPECT_EQ(0u, Crc16(frame.data(), frame.size()));
}

TEST(WireFrame, RoundTripsBothKinds) {
    struct Case {
        FrameKind kind;
        uint8_t adr;
        uint8_t cmd;
        size_t bodyLength;
    };
    // The longest bodies sit right at the limits: 250 + 5 = 255 fills the one-byte length, and
    // 65528 + 7 = 65535 fills the two-byte one.
    const Case cases[] = {
        {FrameKind::Standard, 0xFF, 0x52, 0},     {FrameKind::Standard, 0x00, 0x66, 1},
        {FrameKind::Standard, 0x12, 0x81, 250},   {FrameKind::Advanced, 0x01, 0x0F, 0},
        {FrameKind::Advanced, 0xFF, 0x0F, 10},    {FrameKind::Advanced, 0x00, 0xB0, 32010},
        {FrameKind::Advanced, 0x07, 0x9F, 65528},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> body(c.bodyLength);
        // Neighbouring bytes differ (3, 10, 17 and so on), so a shifted or swapped body would not
        // compare equal.
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + 3);
        auto frame = BuildFrame(c.kind, c.adr, c.cmd, body);
        ASSERT_EQ(FrameLength(c.kind, body.size()), frame.size()) << c.bodyLength;
        if (c.kind == FrameKind::Advanced) {
            EXPECT_EQ(0x02, frame[0]);
            // The length goes high byte first, unlike the check: a 32010-byte body gives 32017,
            // sent as 7D 11.
            EXPECT_EQ(frame.size(), size_t(frame[1]) << 8 | frame[2]);
        } else {
            EXPECT_EQ(frame.size(), frame[0]);
        }
        // Three bytes are enough to know the length of either kind. A leading 0x02 is unambiguous
        // because no standard frame is shorter than 5.
        EXPECT_EQ(int(frame.size()), ExpectedFrameLength(frame.data(), 3));
        Frame parsed;
        ASSERT_EQ(int(frame.size()), ParseFrame(frame.data(), frame.size(), &parsed));
        EXPECT_EQ(c.kind, parsed.kind);
        EXPECT_EQ(c.adr, parsed.busAddress);
        EXPECT_EQ(c.cmd, parsed.command);
        // Must stop the test on a mismatch, since the comparison below reads body.size() bytes
        // from parsed.body.
        ASSERT_EQ(body.size(), parsed.bodyLength);
        EXPECT_TRUE(std::equal(body.begin(), body.end(), parsed.body));
    }
}

TEST(WireFrame, AnswerCarriesStatusBeforeData) {
    auto frame = BuildAnswer(FrameKind::Advanced, 0x05, 0x0F, 0x00, Bytes({0x01, 0x00, 0x0B, 0xB8}));
    // The layout the firmware transfer reads: status at 5, data from 6, check at the end.
    ASSERT_EQ(12u, frame.size());
    EXPECT_EQ(0x00, frame[5]);
    EXPECT_EQ(0x01, frame[6]);
    EXPECT_EQ(0xB8, frame[9]);
    Frame parsed;
    ASSERT_GT(ParseFrame(frame.data(), frame.size(), &parsed), 0);
    EXPECT_EQ(0x00, parsed.Status());
    // The parsed body holds 5 bytes; the status takes the first and leaves 4 of data.
    EXPECT_EQ(4u, parsed.DataLength());
    EXPECT_EQ(0x0B, parsed.Data()[2]);
}

TEST(WireFrame, BuildRefusesWhatDoesNotFit) {
    std::vector<uint8_t> body(251);  // 3 + 251 + 2 = 256 > 255
    // Larger than the 256 bytes asked for, so the refusal comes from the frame kind's limit and
    // not from the buffer.
    uint8_t out[300];
    EXPECT_EQ(kErrFrameTooLong,
              BuildFrame(FrameKind::Standard, 0, 0x81, body.data(), body.size(), out, sizeof out));
    EXPECT_TRUE(BuildFrame(FrameKind::Standard, 0, 0x81, body).empty());
    body.resize(250);
    EXPECT_EQ(255, BuildFrame(FrameKind::Standard, 0, 0x81, body.data(), body.size(), out, sizeof out));
    // The frame itself is legal at 255 bytes; the buffer is one byte short.
    EXPECT_EQ(kErrBufferTooSmall,
              BuildFrame(FrameKind::Standard, 0, 0x81, body.data(), body.size(), out, 254));
    // 65530 body bytes plus 7 make 65537, more than a two-byte length can express.
    std::vector<uint8_t> big(65536 - 7 + 1);
    EXPECT_TRUE(BuildFrame(FrameKind::Advanced, 0, 0xB0, big).empty());
}

TEST(WireFrame, BuildInPlaceOverTheBody) {
    // The protocol library may build a frame in the caller's buffer that holds the body.
    uint8_t buffer[32] = {0xAA, 0xBB, 0xCC};
    // The body has to move from offset 0 to offset 5 before the header is written; otherwise 02 00
    // 0A would replace AA BB CC.
    int n = BuildFrame(FrameKind::Advanced, 1, 0xB0, buffer, 3, buffer, sizeof buffer);
    ASSERT_EQ(10, n);
    Frame parsed;
    ASSERT_EQ(10, ParseFrame(buffer, 10, &parsed));
    EXPECT_EQ(0xAA, parsed.body[0]);
    EXPECT_EQ(0xCC, parsed.body[2]);
}

// ParseFrame has three outcomes: the frame's length, 0 while bytes are still lacking, or an error
// code.
TEST(WireFrame, CheckAndLengthFailures) {
    auto good = BuildAnswer(FrameKind::Standard, 0x00, 0x66, 0x00, Bytes({1, 2, 3, 4}));
    auto goodAdv = BuildAnswer(FrameKind::Advanced, 0x00, 0x66, 0x00, Bytes({1, 2, 3, 4}));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    };
    // Works on a copy, so the good frames stay intact. The length byte is not among the flipped
    // ones: 10 would become 11 and the frame would count as incomplete, not damaged.
    auto flip = [](std::vector<uint8_t> v, size_t at) {
        v[at] ^= 0x01;
        return v;
    };
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // The frames with a bad length hold at least as many bytes as they claim, so they fail for
    // being below the minimum of 5 or 7 and not for being cut off.
    std::vector<Case> cases = {
        {"intact standard", good, int(good.size())},
        {"intact advanced", goodAdv, int(goodAdv.size())},
        {"data byte flipped", flip(good, 5), kErrCrc},
        {"check low byte flipped", flip(good, good.size() - 2), kErrCrc},
        {"check high byte flipped", flip(good, good.size() - 1), kErrCrc},
        {"address flipped", flip(good, 1), kErrCrc},
        {"advanced status flipped", flip(goodAdv, 5), kErrCrc},
        {"standard length 4", Bytes({4, 0, 0x52, 0}), kErrFrame},
        {"standard length 0", Bytes({0, 0, 0, 0, 0}), kErrFrame},
        {"advanced length 6", Bytes({2, 0, 6, 0, 0x52, 0}), kErrFrame},
        {"incomplete standard", cut(good, good.size() - 1), 0},
        {"incomplete advanced header", cut(goodAdv, 2), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        Frame parsed;
        EXPECT_EQ(c.expected, ParseFrame(c.bytes.data(), c.bytes.size(), &parsed)) << c.what;
    }
    // Bytes after a complete frame are not part of it.
    auto longer = good;
    longer.push_back(0x99);
    // A null frame pointer is allowed when only the length is wanted.
    EXPECT_EQ(int(good.size()), ParseFrame(longer.data(), longer.size(), nullptr));
}

TEST(WireTrace, KeyCommandBodiesAreMasked) {
    auto key = Bytes({0x00, 0x02, 0x20, 0x11, 0x22, 0x33, 0x44});
    // 7 body bytes plus 7 make 14, the 0E in the text below; the 5 header bytes stay readable and
    // the other 9 are masked.
    auto frame = BuildFrame(FrameKind::Advanced, 0x00, 0xAE, key);
    std::string text = ToHexMasked(frame.data(), frame.size());
    EXPECT_EQ(std::string::npos, text.find("11 22 33 44"));
    // The check is masked with the body: it would tell the key apart from others.
    EXPECT_EQ(text, "02 00 0E 00 AE ** ** ** ** ** ** ** ** **");
    // Other commands stay readable.
    auto info = BuildFrame(FrameKind::Standard, 0xFF, 0x66, Bytes({0x11, 0x22}));
    EXPECT_NE(std::string::npos, ToHexMasked(info.data(), info.size()).find("11 22"));
    // A truncated key frame is masked after its header as well.
    std::string cutText = ToHexMasked(frame.data(), 9);
    EXPECT_EQ(std::string::npos, cutText.find("11 22"));
    // A login frame with a 4-byte password shows nothing of the password or its check, in
    // either frame kind; bytes after the whole frame are not part of it.
    const auto password = Bytes({0x12, 0x34, 0x56, 0x78});
    for (const FrameKind kind : {FrameKind::Standard, FrameKind::Advanced}) {
        auto login = BuildFrame(kind, 0xFF, 0xA0, password);
        const size_t header = kind == FrameKind::Advanced ? 5 : 3;
        // One stray byte after the frame: the standard text must be 09 FF A0, six masked bytes
        // (password and check), then 5A in plain.
        login.push_back(0x5A);
        std::string expected = ToHex(login.data(), header);
        for (size_t i = header; i + 1 < login.size(); ++i) expected += " **";
        expected += " 5A";
        EXPECT_EQ(ToHexMasked(login.data(), login.size()), expected);
    }
    for (uint8_t cmd : {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xAD, 0xAE}) EXPECT_TRUE(IsKeyCommand(cmd));
    EXPECT_FALSE(IsKeyCommand(0x66));
    // The last argument turns off the spaces between bytes.
    EXPECT_EQ("0A0B", ToHex(Bytes({10, 11}).data(), 2, false));
}

TEST(WireUsb, SocketNamesAndInfo) {
    EXPECT_EQ("0000A1B2.usbdev", usb::SocketFileName(0xA1B2));
    uint32_t id = 0;
    // Names are written in upper case, but lower-case digits are read as well.
    EXPECT_TRUE(usb::ParseSocketFileName("0000a1b2.usbdev", &id));
    EXPECT_EQ(0xA1B2u, id);
    // In turn: too few digits, another suffix, a digit that is not hex, a trailing character, and
    // an empty name.
    for (const char* bad : {"A1B2.usbdev", "0000A1B2.sock", "0000G1B2.usbdev", "0000A1B2.usbdevx", ""}) {
        EXPECT_FALSE(usb::ParseSocketFileName(bad, &id)) << bad;
    }
    // The fake USB reader announces itself with these same two keys.
    std::string info = usb::BuildInfo({{"Device-ID", "0000A1B2"}, {"PCSC-Name", "Reader X"}});
    auto values = usb::ParseInfo(reinterpret_cast<const uint8_t*>(info.data()), info.size());
    EXPECT_EQ("0000A1B2", values["Device-ID"]);
    EXPECT_EQ("Reader X", values["PCSC-Name"]);
}

}  // namespace

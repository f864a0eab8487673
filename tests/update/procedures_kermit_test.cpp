// The Kermit sender: packets byte for byte, the encoding (checked against the simulated
// module's decoder over every byte value), file names, the list of one transfer, the log and
// the answer parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/firmware/kermit_receiver.h"
#include "tests/common/temp_dir.h"
#include "update/procedures/kermit.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const KermitPacket& p) {
    return Bytes(p.bytes.begin(), p.bytes.begin() + p.length);
}

void Build(KermitSession& session, const std::string& name, const Bytes& image) {
    EXPECT_TRUE(KermitBuildPackets(session, name, image.data(), image.size()));
}

TEST(Kermit, NormalPacketsAreByteExact) {
    KermitSession session;
    KermitPacket p;
    KermitMakeSendInitPacket(0, session, p);
    EXPECT_EQ(Of(p),
              (Bytes{0x01, 0x39, 0x20, 0x53, 0x7E, 0x2F, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x31, 0x20, 0x5E,
                     0x3E, 0x25, 0x3D, 0x30, 0x5F, 0x5F, 0x5F, 0x46, 0x22, 0x55, 0x31, 0x40, 0x4C, 0x0D}));
    KermitMakeEofPacket(2, p);
    EXPECT_EQ(Of(p), (Bytes{0x01, 0x23, 0x22, 0x5A, 0x41, 0x0D}));
    KermitMakeEotPacket(3, p);
    EXPECT_EQ(Of(p), (Bytes{0x01, 0x23, 0x23, 0x42, 0x2A, 0x0D}));
    ASSERT_TRUE(KermitMakeFilePacket(1, "WLAN.BIN", p));
    EXPECT_EQ(Of(p),
              (Bytes{0x01, 0x2B, 0x21, 0x46, 0x57, 0x4C, 0x41, 0x4E, 0x2E, 0x42, 0x49, 0x4E, 0x2E, 0x0D}));
    // Bytes behind a shorter packet are zero, also after a longer one was built in the slot.
    EXPECT_EQ(p.bytes[p.length], 0);
    EXPECT_EQ(p.bytes[27], 0);

    // The timeout is the TIME field.
    session.SetTimeout(20);
    KermitMakeSendInitPacket(0, session, p);
    EXPECT_EQ(p.bytes[5], 0x20 + 20);
}

TEST(Kermit, DataPacketsUseTheExtendedLength) {
    // 502 bytes 'A' fill one packet of 511 bytes: m = 503, LENX1 tochar(5), LENX2 tochar(28).
    const Bytes image(502, 0x41);
    const uint8_t* cursor = image.data();
    size_t left = image.size();
    KermitPacket p;
    KermitMakeDataPacket(cursor, left, 2, 'D', p);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(p.length, 511u);
    EXPECT_EQ(Bytes(p.bytes.begin(), p.bytes.begin() + 7), (Bytes{0x01, 0x20, 0x22, 0x44, 0x25, 0x3C, 0x4A}));
    EXPECT_EQ(Bytes(p.bytes.begin() + 7, p.bytes.begin() + 509), Bytes(502, 0x41));
    EXPECT_EQ(p.bytes[509], 0x49);
    EXPECT_EQ(p.bytes[510], 0x0D);

    struct Row {
        Bytes image;
        std::vector<size_t> dataSizes;  // encoded bytes per D packet
    };
    for (const Row& row : {
             Row{Bytes(503, 0x41), {502, 1}},
             Row{Bytes(251, 0x0D), {502}},     // each byte prefixed: exactly full
             Row{Bytes(252, 0x0D), {502, 2}},  // one more
             Row{Bytes(253, 0x41), {253}},
         }) {
        SCOPED_TRACE(row.image.size());
        KermitSession session;
        Build(session, "F", row.image);
        ASSERT_EQ(session.PacketCount(), row.dataSizes.size() + 4);
        for (size_t i = 0; i < row.dataSizes.size(); ++i) {
            const KermitPacket& d = *session.Packet(2 + i);
            EXPECT_EQ(d.bytes[3], 'D');
            EXPECT_EQ(d.length, row.dataSizes[i] + 9);
            const size_t m = row.dataSizes[i] + 1;
            EXPECT_EQ(d.bytes[4], 0x20 + m / 95);
            EXPECT_EQ(d.bytes[5], 0x20 + m % 95);
            EXPECT_EQ(d.bytes[6], KermitBlockCheck(d.bytes.data() + 1, 5));
            EXPECT_EQ(d.bytes[d.length - 2], KermitBlockCheck(d.bytes.data() + 1, d.length - 3));
        }
    }
}

TEST(Kermit, EncodingPrefixesControlBytesAndTheHash) {
    struct Row {
        uint8_t in;
        Bytes out;
    };
    for (const Row& row :
         {Row{0x23, {0x23, 0x23}}, Row{0x0D, {0x23, 0x4D}}, Row{0x00, {0x23, 0x40}}, Row{0x7F, {0x23, 0x3F}},
          Row{0x80, {0x23, 0xC0}}, Row{0x9F, {0x23, 0xDF}}, Row{0xFF, {0x23, 0xBF}}, Row{0xA3, {0xA3}},
          Row{0xA0, {0xA0}}, Row{0x41, {0x41}}, Row{0x7E, {0x7E}}}) {
        const uint8_t* cursor = &row.in;
        size_t left = 1;
        uint8_t out[8] = {};
        const size_t n = KermitEncodeData(cursor, left, out, 504);
        EXPECT_EQ(Bytes(out, out + n), row.out) << static_cast<int>(row.in);
        EXPECT_EQ(left, 0u);
    }

    // Every byte value, in a file of several packets, arrives unchanged at the module.
    Bytes image;
    for (int round = 0; round < 5; ++round)
        for (int b = 0; b < 256; ++b) image.push_back(static_cast<uint8_t>(b ^ round));
    KermitSession session;
    Build(session, "all.bin", image);
    zv::sim::fw::KermitReceiver receiver;
    for (const KermitPacket& p : session.packets) {
        const Bytes answer = receiver.Take(p.bytes.data(), p.length);
        ASSERT_GE(answer.size(), 4u);
        EXPECT_EQ(answer[3], 'Y');
    }
    EXPECT_TRUE(receiver.Complete());
    EXPECT_EQ(receiver.File(), image);
    EXPECT_EQ(receiver.FileName(), "ALL.BIN");
}

TEST(Kermit, FileNamesAreNormalised) {
    struct Row {
        const char* in;
        const char* out;
    };
    for (const Row& row : {Row{"wlan.fw.bin", "WLAN_FW.BIN"}, Row{".hidden", "_HIDDEN"},
                           Row{"name.", "NAME_"}, Row{"a-b c.hex", "A_B_C.HEX"}, Row{"a.b.", "A.B_"},
                           Row{"\xE4rger.bin", "_RGER.BIN"}, Row{"", ""}}) {
        std::string name = row.in;
        KermitNormalizeFileName(name);
        EXPECT_EQ(name, row.out) << row.in;
    }
}

TEST(Kermit, ATransferIsInitFileDataEofBreak) {
    // An empty image: S, F, Z, B with sequences 0 to 3.
    KermitSession session;
    Build(session, "WLAN.BIN", {});
    ASSERT_EQ(session.PacketCount(), 4u);
    const char types[] = {'S', 'F', 'Z', 'B'};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(session.Packet(i)->bytes[3], types[i]);
        EXPECT_EQ(session.Packet(i)->bytes[2], 0x20 + i);
    }
    EXPECT_EQ(session.Packet(4), nullptr);

    // The sequence wraps at 64: the 63rd D packet has sequence 64, SEQ 0x20.
    const Bytes image(63 * 502, 0x41);
    Build(session, "F", image);
    ASSERT_EQ(session.PacketCount(), 63u + 4);
    EXPECT_EQ(session.Packet(2 + 62)->bytes[2], 0x20);
    EXPECT_EQ(session.Packet(2 + 63)->bytes[3], 'Z');
    EXPECT_EQ(session.Packet(2 + 63)->bytes[2], 0x21);  // Z has sequence 65

    // A second build replaces the list.
    Build(session, "F", {});
    EXPECT_EQ(session.PacketCount(), 4u);
}

// The packets of one transfer as the protocol has them, made here without the program's
// encoder: the single-character check, the control prefix '#', Data packets of the extended
// length form filled up to 502 encoded bytes (one more where the last byte needs a prefix).
class ProtocolPackets {
  public:
    static uint8_t Check(const Bytes& bytes, size_t from, size_t to) {
        unsigned sum = 0;
        for (size_t i = from; i < to; ++i) sum += bytes[i];
        return static_cast<uint8_t>(((sum + ((sum & 192) >> 6)) & 63) + 32);
    }
    static Bytes Encoded(uint8_t b) {
        const uint8_t low = b & 0x7F;
        if (low < 32 || low == 127) return {0x23, static_cast<uint8_t>(b ^ 0x40)};
        if (b == 0x23) return {0x23, b};
        return {b};
    }
    static Bytes Data(uint8_t sequence, const Bytes& data) {
        const size_t m = data.size() + 1;
        Bytes p{0x01,
                0x20,
                static_cast<uint8_t>(32 + sequence % 64),
                'D',
                static_cast<uint8_t>(32 + m / 95),
                static_cast<uint8_t>(32 + m % 95)};
        p.push_back(Check(p, 1, 6));
        p.insert(p.end(), data.begin(), data.end());
        p.push_back(Check(p, 1, p.size()));
        p.push_back(0x0D);
        return p;
    }
    // The Data packets of `image`, each holding whole encodings of image bytes.
    static std::vector<Bytes> DataPackets(const Bytes& image) {
        std::vector<Bytes> fields;
        Bytes field;
        for (const uint8_t b : image) {
            const Bytes e = Encoded(b);
            field.insert(field.end(), e.begin(), e.end());
            if (field.size() >= 502) {
                fields.push_back(field);
                field.clear();
            }
        }
        if (!field.empty()) fields.push_back(field);
        return fields;
    }
};

// The sender makes the packets one at a time and knows their number before the first: the
// protocol's packets, byte for byte (the Send-Init and the File-Header as the examples give
// them, the Data packets as above, End-of-File and Break), whatever the image holds.
TEST(Kermit, TheSenderMakesTheProtocolsPackets) {
    const Bytes sendInit{0x01, 0x39, 0x20, 0x53, 0x7E, 0x2F, 0x20, 0x40, 0x2D, 0x23, 0x59, 0x31, 0x20, 0x5E,
                         0x3E, 0x25, 0x3D, 0x30, 0x5F, 0x5F, 0x5F, 0x46, 0x22, 0x55, 0x31, 0x40, 0x4C, 0x0D};
    const Bytes fileHeader{0x01, 0x2B, 0x21, 0x46, 0x57, 0x4C, 0x41,
                           0x4E, 0x2E, 0x42, 0x49, 0x4E, 0x2E, 0x0D};
    Bytes everyByte;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<uint8_t>(b ^ (round * 37)));
    for (const Bytes& image : {Bytes{}, Bytes(251, 0x0D), Bytes(252, 0x0D), Bytes(502, 0x41),
                               Bytes(503, 0x41), Bytes(5000, 0x23), everyByte, Bytes(64 * 502, 0x41)}) {
        SCOPED_TRACE(image.size());
        std::vector<Bytes> expected{sendInit, fileHeader};
        uint8_t sequence = 2;
        for (const Bytes& field : ProtocolPackets::DataPackets(image))
            expected.push_back(ProtocolPackets::Data(sequence++, field));
        for (const uint8_t type : {uint8_t{'Z'}, uint8_t{'B'}}) {
            Bytes p{0x01, 0x23, static_cast<uint8_t>(32 + sequence++ % 64), type};
            p.push_back(ProtocolPackets::Check(p, 1, 4));
            p.push_back(0x0D);
            expected.push_back(p);
        }

        KermitSession session;
        KermitSender sender(session, "WLAN.BIN", image.data(), image.size());
        ASSERT_TRUE(sender.NameFits());
        ASSERT_EQ(sender.PacketCount(), expected.size());
        KermitPacket packet;
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(sender.Next(packet));
            ASSERT_EQ(Of(packet), expected[i]) << "packet " << i;
        }
        EXPECT_FALSE(sender.Next(packet));
    }
    // A name that does not fit: the Send-Init alone.
    KermitSession session;
    KermitSender sender(session, std::string(92, 'A'), nullptr, 0);
    EXPECT_FALSE(sender.NameFits());
    EXPECT_EQ(sender.PacketCount(), 1u);
}

TEST(Kermit, FileNamesLongerThan91CharactersAreRefused) {
    KermitSession session;
    EXPECT_TRUE(KermitBuildPackets(session, std::string(91, 'A'), nullptr, 0));
    EXPECT_EQ(session.Packet(1)->bytes[1], 0x20 + 94);
    EXPECT_FALSE(KermitBuildPackets(session, std::string(92, 'A'), nullptr, 0));
    ASSERT_EQ(session.PacketCount(), 1u);
    EXPECT_EQ(session.Packet(0)->bytes[3], 'S');
}

TEST(Kermit, ThePacketLogHasOneLinePerPacket) {
    TempDir dir;
    const std::string path = dir.File("kermit.log");
    KermitSession session;
    ASSERT_TRUE(KermitBuildPackets(session, "A", nullptr, 0, path.c_str()));
    const std::string log = TempDir::Read(path);
    EXPECT_EQ(log.substr(0, 21), ">> 01 39 20 53 7E 2F ");
    EXPECT_NE(log.find("\n>> 01 23 23 42 2A 0D \n"), std::string::npos);
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, 4u);
    // A log that cannot be opened leaves the transfer without one.
    EXPECT_TRUE(KermitBuildPackets(session, "A", nullptr, 0, (path + "/no/such/dir").c_str()));
    EXPECT_EQ(session.PacketCount(), 4u);
}

TEST(Kermit, AnswersAreParsedAndChecked) {
    const Bytes y{0x01, 0x23, 0x20, 0x59, 0x3E};
    uint8_t sequence = 99, type = 0;
    const uint8_t* data = y.data();
    size_t length = 99;
    ASSERT_TRUE(KermitParsePacket(y.data(), y.size(), &sequence, &type, &data, &length));
    EXPECT_EQ(sequence, 0);
    EXPECT_EQ(type, 'Y');
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);

    // An E packet with a text.
    Bytes e{0x01, 0x25, 0x21, 0x45, 'n', 'o', 0};
    e[6] = KermitBlockCheck(e.data() + 1, 5);
    ASSERT_TRUE(KermitParsePacket(e.data(), e.size(), &sequence, &type, &data, &length));
    EXPECT_EQ(type, 'E');
    EXPECT_EQ(sequence, 1);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(data, e.data() + 4);

    struct Row {
        const char* what;
        Bytes bytes;
    };
    for (const Row& row : {
             Row{"check", {0x01, 0x23, 0x20, 0x59, 0x3F}},
             Row{"length", {0x01, 0x24, 0x20, 0x59, 0x3E}},
             Row{"mark", {0x02, 0x23, 0x20, 0x59, 0x3E}},
             Row{"short", {0x01, 0x22, 0x20, 0x59}},
             Row{"extended", {0x01, 0x20, 0x20, 0x59, 0x3E}},
             Row{"len below 3", {0x01, 0x1F, 0x20, 0x59, 0x3E}},
         }) {
        EXPECT_FALSE(KermitParsePacket(row.bytes.data(), row.bytes.size(), &sequence, &type, &data, &length))
            << row.what;
    }
}

}  // namespace

#pragma once
// The sender side of a Kermit file transfer, as pure functions: the WLAN modules of some
// readers take their firmware as one Kermit file of sender packets (Send-Init, File-Header,
// Data..., End-of-File, Break). KermitSender makes them one at a time as they are sent, so
// the time and memory of a transfer grow with the image alone and a cancel can end it
// between two packets; KermitBuildPackets makes the whole list at once. The procedure looks
// only at the type of each answer.
//
// Packets use the single-character block check, the control prefix '#' (0x23) and no
// 8th-bit prefix or repeat counts. Data packets use the extended length form and carry at
// most 503 encoded bytes; every other packet is a normal one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The longest packet the builder makes: an extended Data packet of 7 header bytes, 503 data
// bytes, its check and EOL.
inline constexpr size_t kKermitPacketSize = 512;
// Data packets: the limit handed to the encoder is this minus the 7 header bytes.
inline constexpr size_t kKermitDataPacketLimit = 511;
// The longest file name a File-Header packet carries (LEN = tochar(94), the longest normal
// packet the Send-Init announces).
inline constexpr size_t kKermitMaxFileName = 91;

inline constexpr uint8_t kKermitMark = 0x01;     // SOH
inline constexpr uint8_t kKermitEol = 0x0D;      // CR
inline constexpr uint8_t kKermitPrefix = 0x23;   // '#', the control prefix
inline constexpr uint8_t kKermitSendInit = 'S';  // packet types
inline constexpr uint8_t kKermitFile = 'F';
inline constexpr uint8_t kKermitData = 'D';
inline constexpr uint8_t kKermitEof = 'Z';
inline constexpr uint8_t kKermitBreak = 'B';
inline constexpr uint8_t kKermitAck = 'Y';
inline constexpr uint8_t kKermitNak = 'N';
inline constexpr uint8_t kKermitError = 'E';

constexpr uint8_t KermitToChar(unsigned x) {
    return static_cast<uint8_t>(x + 32);
}
constexpr int KermitUnChar(uint8_t c) {
    return static_cast<int>(c) - 32;
}
constexpr uint8_t KermitCtl(uint8_t c) {
    return static_cast<uint8_t>(c ^ 0x40);
}

// One packet, MARK through EOL; the bytes behind it are 0.
struct KermitPacket {
    uint32_t length = 0;
    std::array<uint8_t, kKermitPacketSize> bytes{};
};

// The values a transfer's Send-Init announces, and the packets of KermitBuildPackets.
class KermitSession {
  public:
    // TIME of the Send-Init: the receiver times the sender out after this many seconds.
    void SetTimeout(uint8_t seconds) { timeoutSeconds = seconds; }

    size_t PacketCount() const { return packets.size(); }
    // The packet at `index`; nullptr at or beyond the count.
    const KermitPacket* Packet(size_t index) const {
        return index < packets.size() ? &packets[index] : nullptr;
    }

    uint8_t timeoutSeconds = 15;
    // The longest extended packet announced: maxLengthX1 * 95 + maxLengthX2 = 504.
    uint8_t maxLengthX1 = 5;
    uint8_t maxLengthX2 = 29;
    std::vector<KermitPacket> packets;
};

// The packets of one transfer of `image` under `fileName`, made one at a time. Their number
// is known before the first (the Data packets are counted from the image). The session and
// the image must outlive the sender.
class KermitSender {
  public:
    KermitSender(const KermitSession& session, std::string fileName, const uint8_t* image, size_t imageSize);

    // False when the name is longer than kKermitMaxFileName: the Send-Init is the only packet.
    bool NameFits() const { return nameFits_; }
    size_t PacketCount() const { return count_; }
    // The next packet into `out` (its sequence number is its place in the transfer); false
    // once every packet was made.
    bool Next(KermitPacket& out);

  private:
    const KermitSession& session_;
    std::string fileName_;
    const uint8_t* image_;
    size_t left_;
    bool nameFits_;
    size_t count_;
    size_t made_ = 0;
};

// Data packets an image of `size` bytes takes (each holds 502 or 503 encoded bytes, the last
// one what is left).
size_t KermitDataPacketCount(const uint8_t* image, size_t size);

// Replaces the session's packets with those of one transfer of `image` under `fileName`.
// With `logPath`, every packet is also written to that file (">> " and its bytes in hex).
// False only when the name is longer than kKermitMaxFileName: the list then holds the
// Send-Init packet alone.
bool KermitBuildPackets(KermitSession& session, const std::string& fileName, const uint8_t* image,
                        size_t imageSize, const char* logPath = nullptr);

// Checks and splits one answer packet (without its EOL). False for anything but a normal
// packet with a good check; `data` is nullptr when the packet carries none.
bool KermitParsePacket(const uint8_t* bytes, size_t length, uint8_t* sequence, uint8_t* type,
                       const uint8_t** data, size_t* dataLength);

// ---- building blocks --------------------------------------------------------------------------

// The single-character block check over `count` bytes.
uint8_t KermitBlockCheck(const uint8_t* bytes, size_t count);

// Encodes image bytes into out[] until the image ends or `limit` - 2 or more bytes are
// written (so out needs room for `limit` - 1 bytes). Advances `image` and `left` past the
// bytes taken; returns the number of bytes written.
size_t KermitEncodeData(const uint8_t*& image, size_t& left, uint8_t* out, size_t limit);

// Upper-case letters and digits stay, lower-case letters become upper-case, the last period
// that is neither the first nor the last character stays; everything else becomes '_'.
void KermitNormalizeFileName(std::string& name);

void KermitMakeSendInitPacket(uint8_t sequence, const KermitSession& session, KermitPacket& out);
// False for a name longer than kKermitMaxFileName (`out` untouched).
bool KermitMakeFilePacket(uint8_t sequence, const std::string& fileName, KermitPacket& out);
// An extended-length packet of `type` holding the next encoded image bytes; advances `image`
// and `left` past the bytes taken.
void KermitMakeDataPacket(const uint8_t*& image, size_t& left, uint8_t sequence, uint8_t type,
                          KermitPacket& out, size_t limit = kKermitDataPacketLimit);
void KermitMakeEofPacket(uint8_t sequence, KermitPacket& out);
void KermitMakeEotPacket(uint8_t sequence, KermitPacket& out);

// One line of the packet log: `prefix`, "%02X " per byte, a line feed; flushed.
void KermitLogPacket(const uint8_t* bytes, size_t count, const char* prefix, std::FILE* log);

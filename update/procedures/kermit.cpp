#include "update/procedures/kermit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Bytes the encoder writes with the control prefix before them: the control characters of
// both halves of the code table, DEL, 0xFF, and the prefix itself.
bool Prefixed(uint8_t b) {
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F) || b == 0xFF || b == kKermitPrefix;
}

// A Data packet ends once its encoded bytes reach this (the encoder's limit of 504 less 2).
constexpr size_t kDataPacketStop = kKermitDataPacketLimit - 7 - 2;

// A packet being written: bytes appended at a cursor.
class Writer {
  public:
    explicit Writer(KermitPacket& packet) : p_(packet) {
        p_.bytes.fill(0);
        p_.length = 0;
    }
    void Put(uint8_t b) { p_.bytes[p_.length++] = b; }
    uint8_t* At(size_t index) { return p_.bytes.data() + index; }
    size_t Size() const { return p_.length; }
    void Grow(size_t n) { p_.length += static_cast<uint32_t>(n); }

  private:
    KermitPacket& p_;
};

// A normal packet: MARK, LEN, SEQ, TYPE, data, CHECK, EOL.
void MakeNormal(uint8_t sequence, uint8_t type, const uint8_t* data, size_t n, KermitPacket& out) {
    Writer w(out);
    w.Put(kKermitMark);
    w.Put(KermitToChar(static_cast<unsigned>(n + 3)));
    w.Put(KermitToChar(sequence % 64u));
    w.Put(type);
    for (size_t i = 0; i < n; ++i) w.Put(data[i]);
    w.Put(KermitBlockCheck(w.At(1), 3 + n));
    w.Put(kKermitEol);
}

struct LogFile {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

}  // namespace

uint8_t KermitBlockCheck(const uint8_t* bytes, size_t count) {
    unsigned s = 0;
    for (size_t i = 0; i < count; ++i) s = (s + bytes[i]) & 0xFF;
    return KermitToChar((s + (s >> 6)) & 63);
}

size_t KermitEncodeData(const uint8_t*& image, size_t& left, uint8_t* out, size_t limit) {
    size_t written = 0;
    const size_t stop = limit >= 2 ? limit - 2 : 0;
    while (left > 0 && written < stop) {
        const uint8_t b = *image++;
        --left;
        if (Prefixed(b)) {
            out[written++] = kKermitPrefix;
            out[written++] = b == kKermitPrefix ? kKermitPrefix : KermitCtl(b);
        } else {
            out[written++] = b;
        }
    }
    return written;
}

size_t KermitDataPacketCount(const uint8_t* image, size_t size) {
    if (image == nullptr) return 0;
    size_t packets = 0;
    size_t written = 0;
    for (size_t i = 0; i < size; ++i) {
        written += Prefixed(image[i]) ? 2 : 1;
        if (written >= kDataPacketStop) {
            ++packets;
            written = 0;
        }
    }
    return packets + (written > 0 ? 1 : 0);
}

void KermitNormalizeFileName(std::string& name) {
    const size_t n = name.size();
    bool periodKept = false;
    for (size_t i = n; i-- > 0;) {
        char& c = name[i];
        if (c == '.') {
            if (!periodKept && i != 0 && i != n - 1) {
                periodKept = true;
            } else {
                c = '_';
            }
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else {
            c = '_';
        }
    }
}

void KermitMakeSendInitPacket(uint8_t sequence, const KermitSession& session, KermitPacket& out) {
    const uint8_t init[] = {
        KermitToChar(94),                      // MAXL
        KermitToChar(session.timeoutSeconds),  // TIME
        KermitToChar(0),                       // NPAD
        KermitCtl(0x00),                       // PADC
        KermitToChar(kKermitEol),              // EOL
        kKermitPrefix,                         // QCTL
        'Y',                                   // QBIN: only if the receiver asks
        '1',                                   // CHKT: single-character check
        ' ',                                   // REPT: none
        KermitToChar(62),                      // CAPAS: long packets, windows, attributes, resend, shifts
        KermitToChar(30),                      // WINDO
        KermitToChar(session.maxLengthX1),     // MAXLX1
        KermitToChar(session.maxLengthX2),     // MAXLX2
        '0',                                   // CHKPNT: none
        '_',
        '_',
        '_',               // CHKINT: not given
        KermitToChar(38),  // WHATAMI
        KermitToChar(2),
        'U',
        '1',               // system id
        KermitToChar(32),  // WHATAMI2
    };
    MakeNormal(sequence, kKermitSendInit, init, sizeof init, out);
}

bool KermitMakeFilePacket(uint8_t sequence, const std::string& fileName, KermitPacket& out) {
    if (fileName.size() > kKermitMaxFileName) return false;
    std::string name = fileName;
    KermitNormalizeFileName(name);
    MakeNormal(sequence, kKermitFile, reinterpret_cast<const uint8_t*>(name.data()), name.size(), out);
    return true;
}

void KermitMakeDataPacket(const uint8_t*& image, size_t& left, uint8_t sequence, uint8_t type,
                          KermitPacket& out, size_t limit) {
    Writer w(out);
    w.Put(kKermitMark);
    w.Put(KermitToChar(0));  // extended length follows
    w.Put(KermitToChar(sequence % 64u));
    w.Put(type);
    w.Put(0);  // LENX1, LENX2, HCHECK below
    w.Put(0);
    w.Put(0);
    // Never more than the packet holds, whatever limit is asked for.
    const size_t room = kKermitPacketSize - w.Size() - 2;
    const size_t encodeLimit = std::min(limit > 7 ? limit - 7 : 0, room + 1);
    const size_t n = KermitEncodeData(image, left, w.At(7), encodeLimit);
    w.Grow(n);
    const size_t m = n + 1;
    *w.At(4) = KermitToChar(static_cast<unsigned>(m / 95));
    *w.At(5) = KermitToChar(static_cast<unsigned>(m % 95));
    *w.At(6) = KermitBlockCheck(w.At(1), 5);
    w.Put(KermitBlockCheck(w.At(1), 6 + n));
    w.Put(kKermitEol);
}

void KermitMakeEofPacket(uint8_t sequence, KermitPacket& out) {
    MakeNormal(sequence, kKermitEof, nullptr, 0, out);
}

void KermitMakeEotPacket(uint8_t sequence, KermitPacket& out) {
    MakeNormal(sequence, kKermitBreak, nullptr, 0, out);
}

void KermitLogPacket(const uint8_t* bytes, size_t count, const char* prefix, std::FILE* log) {
    if (log == nullptr) return;
    std::fputs(prefix, log);
    for (size_t i = 0; i < count; ++i) std::fprintf(log, "%02X ", bytes[i]);
    std::fputc('\n', log);
    std::fflush(log);
}

KermitSender::KermitSender(const KermitSession& session, std::string fileName, const uint8_t* image,
                           size_t imageSize)
    : session_(session),
      fileName_(std::move(fileName)),
      image_(image),
      left_(image != nullptr ? imageSize : 0),
      nameFits_(fileName_.size() <= kKermitMaxFileName),
      // Send-Init, File-Header, the Data packets, End-of-File and Break.
      count_(nameFits_ ? KermitDataPacketCount(image_, left_) + 4 : 1) {}

bool KermitSender::Next(KermitPacket& out) {
    if (made_ >= count_) return false;
    // The 8-bit sequence counter runs with the packets: S 0, F 1, D from 2, then Z and B.
    const auto sequence = static_cast<uint8_t>(made_);
    if (made_ == 0) {
        KermitMakeSendInitPacket(sequence, session_, out);
    } else if (made_ == 1) {
        KermitMakeFilePacket(sequence, fileName_, out);
    } else if (made_ + 2 < count_) {
        KermitMakeDataPacket(image_, left_, sequence, kKermitData, out);
    } else if (made_ + 2 == count_) {
        KermitMakeEofPacket(sequence, out);
    } else {
        KermitMakeEotPacket(sequence, out);
    }
    ++made_;
    return true;
}

bool KermitBuildPackets(KermitSession& session, const std::string& fileName, const uint8_t* image,
                        size_t imageSize, const char* logPath) {
    KermitSender sender(session, fileName, image, imageSize);
    auto& list = session.packets;
    list.clear();
    // Room for exactly the packets of the transfer: one allocation, whatever the image.
    list.reserve(sender.PacketCount());
    // A log that cannot be opened leaves the transfer without one.
    std::unique_ptr<std::FILE, LogFile> log(logPath != nullptr ? std::fopen(logPath, "w+") : nullptr);
    KermitPacket packet;
    while (sender.Next(packet)) {
        list.push_back(packet);
        KermitLogPacket(packet.bytes.data(), packet.length, ">> ", log.get());
    }
    return sender.NameFits();
}

bool KermitParsePacket(const uint8_t* bytes, size_t length, uint8_t* sequence, uint8_t* type,
                       const uint8_t** data, size_t* dataLength) {
    if (bytes == nullptr || length < 5) return false;
    if (bytes[0] != kKermitMark) return false;
    const int len = KermitUnChar(bytes[1]);
    if (len < 3 || length != static_cast<size_t>(len) + 2) return false;
    const size_t n = static_cast<size_t>(len) - 3;
    if (KermitBlockCheck(bytes + 1, 3 + n) != bytes[4 + n]) return false;
    if (sequence != nullptr) *sequence = static_cast<uint8_t>(KermitUnChar(bytes[2]));
    if (type != nullptr) *type = bytes[3];
    if (data != nullptr) *data = n > 0 ? bytes + 4 : nullptr;
    if (dataLength != nullptr) *dataLength = n;
    return true;
}

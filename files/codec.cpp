#include "files/codec.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/text_line_reader.h"
#include "library/base/errors.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNoValue = 0xFF;

// Value of every byte; kNoValue for bytes outside the alphabet. Indexed by unsigned char, so
// no input can read outside it.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kNoValue;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
        t[b] = static_cast<uint16_t>(crc);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Lines the probe reads before it gives up on a file that never decides.
constexpr int kProbeMaxLines = 150;

// True when needle lies wholly within the first `limit` characters of line.
bool ContainsWithin(const std::string& line, const char* needle, size_t limit) {
    const size_t pos = line.find(needle);
    return pos != std::string::npos && pos + std::strlen(needle) <= limit;
}

}  // namespace

int Base64Decode(const char* text, unsigned char* out, int textLength, int outSize) {
    if (text == nullptr || out == nullptr) return ZVDM_ERR_NULL_POINTER;
    if (textLength < 0 || outSize < 0) return ZVDM_ERR_PARAMETER;
    if (outSize < 4 || textLength == 0) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    // Check the whole text first: a rejected text leaves the output untouched.
    for (int i = 0; i < textLength; ++i) {
        if (kDecode[in[i]] == kNoValue) return ZVDM_ERR_PARAMETER;
    }
    int count = 0;
    int pos = 0;
    while (textLength - pos >= 4) {
        const uint32_t c0 = kDecode[in[pos]], c1 = kDecode[in[pos + 1]], c2 = kDecode[in[pos + 2]],
                       c3 = kDecode[in[pos + 3]];
        pos += 4;
        out[count] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
        out[count + 1] = static_cast<unsigned char>((c1 << 4) | (c2 >> 2));
        out[count + 2] = static_cast<unsigned char>((c2 << 6) | c3);
        count += 3;
        // No room for one more whole group: the rest of the text is ignored.
        if (count + 3 > outSize) return count;
    }
    const int rest = textLength - pos;
    if (rest >= 2) {
        const uint32_t c0 = kDecode[in[pos]], c1 = kDecode[in[pos + 1]];
        const uint32_t c2 = rest == 3 ? kDecode[in[pos + 2]] : 0;
        out[count++] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
        if (rest == 3) out[count++] = static_cast<unsigned char>((c1 << 4) | (c2 >> 2));
    }
    return count;
}

int Base64Encode(const unsigned char* data, char* out, int byteCount, int outSize) {
    if (out == nullptr || (data == nullptr && byteCount > 0)) return ZVDM_ERR_NULL_POINTER;
    if (byteCount < 0 || outSize < 0) return ZVDM_ERR_PARAMETER;
    if (outSize == 0) return 0;
    const int limit = outSize - 1;  // room for the terminating zero
    int written = 0;
    auto put = [&](char c) {
        if (written < limit) out[written++] = c;
    };
    for (int i = 0; i < byteCount && written < limit; i += 3) {
        const int missing = byteCount - i >= 3 ? 0 : 3 - (byteCount - i);
        const uint32_t b0 = data[i];
        const uint32_t b1 = missing < 2 ? data[i + 1] : 0;
        const uint32_t b2 = missing < 1 ? data[i + 2] : 0;
        const char chars[4] = {kAlphabet[b0 >> 2], kAlphabet[((b0 & 3) << 4) | (b1 >> 4)],
                               kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)], kAlphabet[b2 & 0x3F]};
        for (int k = 0; k < 4; ++k) put(k < 4 - missing ? chars[k] : '=');
    }
    out[written] = '\0';
    return written;
}

uint32_t CalcCrc16(uint32_t initial, const unsigned char* data, size_t length) {
    uint32_t crc = initial;
    if (data == nullptr) return crc;
    // The table step equals eight shifts of the bitwise form for the low 16 bits; an initial
    // value wider than 16 bits shifts its upper bits down as the bitwise form does.
    for (size_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu];
    }
    return crc;
}

uint32_t CalcCrc16(uint32_t initial, std::string_view bytes) {
    return CalcCrc16(initial, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint32_t CalcCrc16OfInt(uint32_t crc, uint32_t value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return CalcCrc16(crc, bytes, sizeof bytes);
}

int ProbeXmlFileHeader(const char* path, const char* rootName, const char* documentType,
                       int documentVersion) {
    if (path == nullptr || rootName == nullptr || documentType == nullptr) return ZVDM_ERR_NULL_POINTER;
    TextLineReader reader;
    if (!reader.Open(path)) return ZVDM_ERR_FILE_OPEN;

    enum class Stage { Declaration, Root, DocumentType, Version } stage = Stage::Declaration;
    std::string line;
    for (int linesRead = 1;; ++linesRead) {
        const int r = reader.ReadPiece(line);
        if (r == 0) return 0;  // the full read of the file class judges the rest
        if (r < 0) return ZVDM_XML_ERR_NOT_XML;
        if (!IsEmptyLinePiece(line)) {
            const bool comment = line.compare(0, 4, "<!--") == 0;
            switch (stage) {
                case Stage::Declaration:
                    if (!ContainsWithin(line, "<?xml", 16)) return ZVDM_XML_ERR_NOT_XML;
                    stage = Stage::Root;
                    break;
                case Stage::Root:
                    if (comment) break;
                    if (!ContainsWithin(line, rootName, 16)) return ZVDM_XML_ERR_NO_ROOT_ELEMENT;
                    stage = Stage::DocumentType;
                    break;
                case Stage::DocumentType: {
                    const size_t tag = comment ? std::string::npos : line.find("<document-type>");
                    if (tag == std::string::npos) break;
                    if (line.find(documentType, tag + std::strlen("<document-type>")) == std::string::npos) {
                        return ZVDM_XML_ERR_FILE_TYPE;
                    }
                    stage = Stage::Version;
                    break;
                }
                case Stage::Version: {
                    const size_t tag = comment ? std::string::npos : line.find("<document-version>");
                    if (tag == std::string::npos) break;
                    int major = 0, minor = 0;
                    if (std::sscanf(line.c_str() + tag + std::strlen("<document-version>"), "%d.%d<", &major,
                                    &minor) != 2) {
                        return ZVDM_XML_ERR_DOCUMENT_VERSION;
                    }
                    const int version = (major & 0xFF) * 256 + (minor & 0xFF);
                    return version == documentVersion ? 0 : ZVDM_XML_ERR_DOCUMENT_VERSION;
                }
            }
        }
        if (linesRead >= kProbeMaxLines) return ZVDM_XML_ERR_NOT_XML;
    }
}

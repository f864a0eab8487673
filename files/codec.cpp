#include "files/codec.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/text_line_reader.h"
#include "library/base/errors.h"
#include "platform/os/crc16.h"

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

// The three bytes of one group of four character values.
inline void PutGroup(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, unsigned char* out) {
    out[0] = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
    out[1] = static_cast<unsigned char>((c1 << 4) | (c2 >> 2));
    out[2] = static_cast<unsigned char>((c2 << 6) | c3);
}

// The bytes of a last group of `count` (1 to 3) character values: none for one character, one
// for two, two for three. Returns the number of bytes.
inline int PutLastGroup(const uint8_t* values, int count, unsigned char* out) {
    if (count < 2) return 0;
    out[0] = static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4));
    if (count == 2) return 1;
    out[1] = static_cast<unsigned char>((values[1] << 4) | (values[2] >> 2));
    return 2;
}

// True when needle lies wholly within the first `limit` characters of line.
bool ContainsWithin(std::string_view line, std::string_view needle, size_t limit) {
    const size_t pos = line.find(needle);
    return pos != std::string_view::npos && pos + needle.size() <= limit;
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
        PutGroup(c0, c1, c2, c3, out + count);
        count += 3;
        // No room for one more whole group: the rest of the text is ignored.
        if (count + 3 > outSize) return count;
    }
    uint8_t rest[3] = {};
    const int restCount = textLength - pos;
    for (int i = 0; i < restCount; ++i) rest[i] = kDecode[in[pos + i]];
    return count + PutLastGroup(rest, restCount, out + count);
}

void Base64StreamDecoder::Feed(const char* text, size_t length) {
    // The bytes gather in a small buffer that stays in the cache and go onto the image in
    // blocks: the image is never grown by zero-filled memory that is overwritten at once.
    unsigned char block[12 * 1024];
    size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + length;
    while (p != end) {
        if (n + 3 > sizeof block) {
            image_.insert(image_.end(), block, block + n);
            n = 0;
        }
        if (heldCount_ == 0) {
            // The common case: whole groups of four alphabet characters in a row. A value of
            // kNoValue has the top bits set that no alphabet value has.
            while (end - p >= 4 && n + 3 <= sizeof block) {
                const uint32_t c0 = kDecode[p[0]], c1 = kDecode[p[1]], c2 = kDecode[p[2]], c3 = kDecode[p[3]];
                if (((c0 | c1 | c2 | c3) & 0xC0u) != 0) break;
                PutGroup(c0, c1, c2, c3, block + n);
                n += 3;
                p += 4;
            }
            if (p == end || n + 3 > sizeof block) continue;
        }
        const uint8_t v = kDecode[*p++];
        if (v == kNoValue) continue;
        held_[heldCount_++] = v;
        if (heldCount_ == 4) {
            PutGroup(held_[0], held_[1], held_[2], held_[3], block + n);
            n += 3;
            heldCount_ = 0;
        }
    }
    image_.insert(image_.end(), block, block + n);
}

void Base64StreamDecoder::Finish() {
    unsigned char last[2];
    const int n = PutLastGroup(held_, heldCount_, last);
    heldCount_ = 0;
    image_.insert(image_.end(), last, last + n);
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
    return zv::os::Crc16(initial, data, length);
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

int XmlPrologWatch::Feed(std::string_view piece) {
    static constexpr std::string_view kDocType = "DOCTYPE";
    static constexpr std::string_view kXml = "xml";
    using State = XmlTokenizer::State;
    rootStart_ = std::string_view::npos;
    if (error_ != 0) return error_;
    openedInMarkup_ = !done_ && (tokens_.state() != State::Text || (piece.size() >= 2 && piece[0] == '<' &&
                                                                    (piece[1] == '!' || piece[1] == '?')));
    for (size_t i = 0; i < piece.size(); ++i) {
        if (done_) return 0;
        const char c = piece[i];
        // A zero byte before the XML declaration: no text of these kinds, whatever follows.
        if (c == '\0' && !xmlDeclaration_) return error_ = ZVDM_XML_ERR_NOT_XML;
        const State before = tokens_.state();
        tokens_.Step(c);
        const State after = tokens_.state();
        if (before == State::Open) {
            matched_ = 0;
            spaced_ = false;
            matchingXml_ = after == State::Instruction;
            matchingDocType_ = after == State::Bang;
            if (!matchingXml_ && !matchingDocType_) {
                // The first markup that is neither "<!" nor "<?": the root's start tag.
                done_ = true;
                rootStart_ = i == 0 ? 0 : i - 1;
                return 0;
            }
            continue;
        }
        if (matchingXml_) {
            if (after != State::Instruction || c != kXml[matched_]) {
                matchingXml_ = false;
            } else if (++matched_ == kXml.size()) {
                xmlDeclaration_ = true;
                matchingXml_ = false;
            }
        } else if (matchingDocType_) {
            const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            if (after != State::Declaration && after != State::Bang) {
                matchingDocType_ = false;  // a comment, a CDATA section, or the markup's end
            } else if (matched_ == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                // "<! DOCTYPE" is no well-formed declaration, but one all the same to a
                // reader that looks past the blank: refused as one.
                spaced_ = true;
            } else if (upper == kDocType[matched_]) {
                if (++matched_ == kDocType.size()) {
                    // Before any XML declaration the text is no document of ours at all.
                    if (!xmlDeclaration_) {
                        done_ = true;
                        return 0;
                    }
                    return error_ = ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION;
                }
            } else {
                matchingDocType_ = false;
            }
        }
    }
    return 0;
}

std::string XmlHeaderRule::VisibleText(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    for (const char c : piece) {
        const bool wasOpaque = tokens_.InOpaque();
        tokens_.Step(c);
        if (tokens_.InOpaque() || wasOpaque) {
            // Inside, or the closing character: none of it is seen, nor its opening.
            held_.clear();
            continue;
        }
        if (tokens_.Undecided()) {
            // A "<" that opens markup anew: what was held before it is text.
            if (c == '<') {
                out += held_;
                held_.clear();
            }
            held_ += c;
            continue;
        }
        out += held_;
        held_.clear();
        out += c;
    }
    return out;
}

int XmlHeaderRule::Feed(const std::string& piece) {
    if (error_ != 0) return error_;
    if (stage_ == Stage::Decided) return 0;
    std::string_view line(piece);
    const bool inProlog = !prolog_.Done();
    if (inProlog) {
        if (const int d = prolog_.Feed(piece); d != 0) return error_ = d;
    }
    // Comments and processing instructions between the declaration and the root that begin a
    // line (in its first column), however long and over however many lines, are the prolog's:
    // passed over, and not counted against the lines the header must show within; the root
    // is judged from its tag on.
    if (inProlog && stage_ == Stage::Root && prolog_.OpenedInMarkup()) {
        if (prolog_.RootStart() == std::string::npos) return 0;
        line.remove_prefix(prolog_.RootStart());
    }
    ++lines_;
    if (!IsEmptyLinePiece(line)) {
        switch (stage_) {
            case Stage::Declaration:
                if (!ContainsWithin(line, "<?xml", 16)) return error_ = ZVDM_XML_ERR_NOT_XML;
                stage_ = Stage::Root;
                break;
            case Stage::Root:
                if (!ContainsWithin(line, rootName_, 16)) return error_ = ZVDM_XML_ERR_NO_ROOT_ELEMENT;
                stage_ = Stage::DocumentType;
                // The header may begin on the root's line.
                if (const int r =
                        JudgeHeaderText(VisibleText(line.substr(line.find(rootName_) + rootName_.size())));
                    r != 0 || Decided())
                    return r;
                break;
            case Stage::DocumentType:
            case Stage::Version:
                if (const int r = JudgeHeaderText(VisibleText(line)); r != 0 || Decided()) return r;
                break;
            case Stage::Decided:
                break;
        }
    }
    if (lines_ >= kMaxLines) return error_ = ZVDM_XML_ERR_NOT_XML;
    return 0;
}

int XmlHeaderRule::JudgeHeaderText(const std::string& text) {
    static constexpr std::string_view kTypeTag = "<document-type>";
    static constexpr std::string_view kVersionTag = "<document-version>";
    size_t from = 0;
    if (stage_ == Stage::DocumentType) {
        const size_t tag = text.find(kTypeTag);
        if (tag == std::string::npos) return 0;
        if (text.find(documentType_, tag + kTypeTag.size()) == std::string::npos)
            return error_ = ZVDM_XML_ERR_FILE_TYPE;
        stage_ = Stage::Version;
        from = tag + kTypeTag.size();
    }
    const size_t tag = text.find(kVersionTag, from);
    if (tag == std::string::npos) return 0;
    int major = 0, minor = 0;
    if (std::sscanf(text.c_str() + tag + kVersionTag.size(), "%d.%d<", &major, &minor) != 2)
        return error_ = ZVDM_XML_ERR_DOCUMENT_VERSION;
    documentVersion_ = (major & 0xFF) * 256 + (minor & 0xFF);
    stage_ = Stage::Decided;
    return 0;
}

int ProbeXmlFileHeader(const char* path, const char* rootName, const char* documentType, int documentVersion,
                       const HeldFileBytes* held) {
    if (path == nullptr || rootName == nullptr || documentType == nullptr) return ZVDM_ERR_NULL_POINTER;
    TextLineReader reader;
    if (held != nullptr) {
        if (const int r = reader.Open(*held, path); r != 0) return r;
    } else if (!reader.Open(path)) {
        return ZVDM_ERR_FILE_OPEN;
    }
    XmlHeaderRule rule(rootName, documentType);
    std::string line;
    while (!rule.Decided()) {
        const int r = reader.ReadPiece(line);
        if (r == 0) return 0;  // the full read of the file class judges the rest
        if (r < 0) return ZVDM_XML_ERR_NOT_XML;
        if (const int d = rule.Feed(line); d != 0) return d;
    }
    return rule.DocumentVersion() == documentVersion ? 0 : ZVDM_XML_ERR_DOCUMENT_VERSION;
}

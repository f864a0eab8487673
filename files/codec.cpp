#include "files/codec.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/text_line_reader.h"
#include "files/xml_content.h"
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
            case Stage::Root: {
                if (!ContainsWithin(line, rootName_, 16)) return error_ = ZVDM_XML_ERR_NO_ROOT_ELEMENT;
                stage_ = Stage::DocumentType;
                // The header may begin on the root's line; the root's start tag is read whole
                // (its attributes' values may hold a ">").
                const std::string root = "<" + rootName_;
                if (const int r = ReadHeaderText(root); r != 0) return r;
                if (const int r = ReadHeaderText(line.substr(line.find(rootName_) + rootName_.size()));
                    r != 0 || Decided())
                    return r;
                break;
            }
            case Stage::DocumentType:
            case Stage::Version:
                if (const int r = ReadHeaderText(line); r != 0 || Decided()) return r;
                break;
            case Stage::Decided:
                break;
        }
    }
    if (lines_ >= kMaxLines) return error_ = ZVDM_XML_ERR_NOT_XML;
    return 0;
}

int XmlHeaderRule::ReadHeaderText(std::string_view text) {
    using State = XmlTokenizer::State;
    using Tag = XmlTokenizer::Tag;
    // A value longer than this holds no header of these kinds; what follows is not kept.
    constexpr size_t kMaxValue = 4096;
    for (const char c : text) {
        if (!reference_.empty()) {
            reference_ += c;
            XmlReference reference;
            const XmlReference::Read read = ReadXmlReference(std::string_view(reference_), reference);
            if (read == XmlReference::Read::Incomplete) continue;
            if (read == XmlReference::Read::Invalid) return error_ = ZVDM_XML_ERR_REFERENCE;
            // The character itself matters only where it is ASCII (a digit, a point, a letter of
            // the type); any other stands as a character that is none of those.
            if (value_.size() < kMaxValue)
                value_ += reference.character < 0x80 ? static_cast<char>(reference.character) : '\x80';
            reference_.clear();
            continue;
        }
        const State before = tokens_.state();
        const Tag tag = tokens_.Step(c);
        const State after = tokens_.state();
        const std::string_view wanted = stage_ == Stage::DocumentType ? "document-type" : "document-version";
        if (!inValue_) {
            if ((tag == Tag::Start || tag == Tag::Empty) && tokens_.NameIs(wanted)) {
                value_.clear();
                brackets_ = 0;
                inValue_ = tag == Tag::Start;
                if (tag == Tag::Empty) {
                    if (const int r = JudgeValue(); r != 0 || Decided()) return r;
                }
            }
            continue;
        }
        if (before == State::Text) {
            if (c == '&') {
                reference_.push_back('&');  // empty until now
            } else if (c != '<' && value_.size() < kMaxValue) {
                value_ += c;
            }
        } else if (before == State::CData) {
            // The characters of a CDATA section are text; the "]]" of its closing are not.
            if (c == ']') {
                ++brackets_;
            } else {
                const size_t closing = after == State::Text ? 2 : 0;
                if (brackets_ > closing && value_.size() < kMaxValue) value_.append(brackets_ - closing, ']');
                if (after == State::CData && value_.size() < kMaxValue) value_ += c;
                brackets_ = 0;
            }
        }
        // Its end tag, or an element inside it: what was read is the value.
        if (tag != Tag::None) {
            inValue_ = false;
            if (const int r = JudgeValue(); r != 0 || Decided()) return r;
        }
    }
    return 0;
}

int XmlHeaderRule::JudgeValue() {
    if (stage_ == Stage::DocumentType) {
        if (value_.find(documentType_) == std::string::npos) return error_ = ZVDM_XML_ERR_FILE_TYPE;
        stage_ = Stage::Version;
        return 0;
    }
    int major = 0, minor = 0;
    if (std::sscanf(value_.c_str(), "%d.%d", &major, &minor) != 2)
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

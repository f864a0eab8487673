// The scan that hands the element walk its text, for every read of a firmware update file.
//
// One pass over the file with the one tokenizer (files/xml_tokenizer.h), in the same pieces for
// the file list's quick read, the Summary's read and the update's read:
// - the lines up to the document version are judged by the header probe's rule
//   (XmlHeaderRule), so every read takes or refuses a file's head alike;
// - the content of every "data" element the tokenizer finds (a start tag outside comments,
//   processing instructions and CDATA sections, wherever it stands on its line) is cut out of
//   the text and read through to its own end tag; the text keeps a reference in its place, the
//   same in every read. The update's read decodes the payload as it reads it, straight into
//   the image it keeps aside; the quick read only passes over it. Images of many megabytes
//   thus never pass through the document text, its searches and its copies.
// - the text is then read as XML reads it (files/xml_content.h): references decoded, comments
//   taken out, tags matched, one root; or the file is refused.
// The element walk then reads the same text in every read, so what one read takes, refuses
// or finds in a file, every other does too; only the images differ, which the quick read
// never decodes. Every byte of the file is read, once and in order, so a sink given to the
// file class takes what was parsed; bytes held for the file (judged by its signature before
// the scan) are scanned in its place.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/text_line_reader.h"
#include "files/xml_content.h"
#include "files/xml_tokenizer.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "platform/os/memory.h"

namespace {

// The decimal number at the start of text up to the next "<" (at most 64 characters). A number
// beyond 64 bits saturates; it only tells how much room an image will want, and is trusted no
// further than the file's size.
uint64_t ReadDataLength(std::string_view text) {
    text = text.substr(0, 64);
    if (const size_t lt = text.find('<'); lt != std::string_view::npos) text = text.substr(0, lt);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t d = static_cast<uint64_t>(text[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - d) / 10)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + d;
    }
    return value;
}

// Appends bytes to the text one character per byte, as XmlWiden makes them, without a
// string in between.
void AppendWidened(std::wstring& text, std::string_view bytes) {
    const size_t at = text.size();
    text.resize(at + bytes.size());
    wchar_t* out = text.data() + at;
    for (const char c : bytes) *out++ = static_cast<wchar_t>(static_cast<unsigned char>(c));
}

void AppendDecimal(std::wstring& text, size_t value) {
    wchar_t digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) text.push_back(digits[--n]);
}

}  // namespace

int FirmwareUpdateFileBase::ScanFile(const char* path, const char* rootName, std::wstring& text,
                                     bool decodePayloads) {
    TextLineReader in;
    if (heldFile_ != nullptr) {
        if (const int r = in.Open(*heldFile_, path); r != 0) return r;
    } else if (!in.Open(path, byteSink_)) {
        return ZVDM_ERR_FILE_OPEN;
    }
    if (static_cast<uint64_t>(in.Size()) > kMaxFirmwareFileBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;

    const std::string root =
        (rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName;
    // What the rule does not decide (the tool version, a document version above the
    // format's) is the element walk's.
    XmlHeaderRule header(root, kFirmwareDocumentType);
    XmlTokenizer tokens;
    // The last "data-length" met: the room the next image will want.
    uint64_t declaredLength = 0;
    size_t references = 0;
    std::string headerLine;

    try {
        // Room for the text once, as much as the file could hold of it, rather than growing it
        // by copies: room that the text never reaches is never touched and costs no memory.
        if (in.Size() > 0)
            text.reserve(static_cast<size_t>(
                std::min<uint64_t>(static_cast<uint64_t>(in.Size()), kMaxFirmwareTextBytes + 1)));
    } catch (const std::bad_alloc&) {
        return ZVDM_ERR_NO_MEMORY;
    }

    for (;;) {
        // The piece is looked at where it stands in the read buffer; only the text outside the
        // payloads is copied, once, into the document text.
        std::string_view piece;
        const int got = in.ReadPieceView(piece);
        if (got == 0) break;
        if (got < 0) return ZVDM_ERR_FILE_READ;
        // A line's last "\r\n" is read as "\n", as every read of these files takes it. The
        // tokenizer reads "\r" as the blank it is, so only the text and the rule need it gone.
        const bool crlf =
            piece.size() >= 2 && piece[piece.size() - 1] == '\n' && piece[piece.size() - 2] == '\r';
        if (!header.Decided()) {
            headerLine.assign(piece);
            if (crlf) headerLine.erase(headerLine.size() - 2, 1);
            if (const int r = header.Feed(headerLine); r != 0) return r;
            if (header.Decided() && header.DocumentVersion() < format_.minimumReadVersion)
                return ZVDM_XML_ERR_DOCUMENT_VERSION;
        }
        // Up to the start tag of a "data" element, if the piece holds one.
        size_t used = 0;
        bool payload = false;
        while (used < piece.size() && !payload) {
            XmlTokenizer::Tag tag = XmlTokenizer::Tag::None;
            used += tokens.Scan(piece.substr(used), tag);
            if (tag != XmlTokenizer::Tag::Start) continue;
            if (tokens.NameIs("data-length")) {
                declaredLength = ReadDataLength(piece.substr(used));
            } else if (tokens.NameIs("data")) {
                payload = true;
            }
        }
        // The text outside the images is held as a document: bounded, whatever the file's size.
        // A piece that would take it over the bound is refused before it is added, so the text
        // never outgrows the room taken for it.
        const bool dropCr = crlf && used == piece.size();
        if (text.size() + used - (dropCr ? 1 : 0) > kMaxFirmwareTextBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;
        try {
            if (dropCr) {
                AppendWidened(text, piece.substr(0, used - 2));
                text.push_back(L'\n');
            } else {
                AppendWidened(text, piece.substr(0, used));
            }
        } catch (const std::bad_alloc&) {
            return ZVDM_ERR_NO_MEMORY;
        }
        if (!payload) continue;

        // The payload, from its first character (the rest of the piece, still in the read
        // buffer) through its end tag.
        if (!in.Seek(in.Tell() - static_cast<int64_t>(piece.size() - used))) return ZVDM_ERR_FILE_READ;
        // A line break or markup right after the start tag gives the element no text, as the
        // XML layer reads it.
        const std::string_view first = in.Peek(2);
        const bool noText = first.empty() || first[0] == '\n' || first[0] == '<' ||
                            (first[0] == '\r' && first.size() > 1 && first[1] == '\n');
        const bool keep = decodePayloads && !noText;
        std::vector<uint8_t> image;
        int r = 0;
        try {
            // The declared length sizes the image once, when the file can hold it.
            if (keep && in.Size() >= 0 && declaredLength <= static_cast<uint64_t>(in.Size()))
                zv::os::ReserveLarge(image, static_cast<size_t>(declaredLength / 4 * 3 + 3));
            Base64StreamDecoder decoder(image);
            r = in.ReadPayload(tokens, keep ? &decoder : nullptr);
            if (r == 1 && keep) decoder.Finish();
        } catch (const std::bad_alloc&) {
            return ZVDM_ERR_NO_MEMORY;
        }
        if (r == -1) return ZVDM_ERR_FILE_READ;
        if (r < 0) return r;                      // what stands in the payload is no XML
        if (r == 0) return ZVDM_XML_ERR_NOT_XML;  // end of file inside a payload
        // (a file that grew while it was read is held to the same limit)
        if (static_cast<uint64_t>(in.Tell()) > kMaxFirmwareFileBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;
        try {
            if (!noText) {
                // The same reference in every read, whether or not its image was kept.
                text += kPayloadReference;
                AppendDecimal(text, references++);
                if (keep) {
                    // The room a declared length above the real one reserved is given back rather
                    // than held to the end of the read.
                    if (image.capacity() > image.size() + image.size() / 8 + 64) image.shrink_to_fit();
                    payloads_.push_back(std::move(image));
                }
            }
            text += L"</data>";
        } catch (const std::bad_alloc&) {
            return ZVDM_ERR_NO_MEMORY;
        }
    }
    // A zero byte would end a value for every use of it as a C text (the keyed checksum
    // among them), so what follows it would be read but not checked.
    if (in.ReadAForbiddenByte()) return ZVDM_XML_ERR_FORBIDDEN_CHARACTER;
    try {
        return NormalizeXmlText(text);
    } catch (const std::bad_alloc&) {
        return ZVDM_ERR_NO_MEMORY;
    }
}

int CheckFirmwareFileSize(const char* path) {
    struct stat st {};
    if (path != nullptr && ::stat(path, &st) == 0 &&
        static_cast<uint64_t>(st.st_size) > kMaxFirmwareFileBytes)
        return ZVDM_XML_ERR_FILE_TOO_LARGE;
    return 0;
}

int FirmwareUpdateFileBase::ReadFileInfo(const char* path, const char* vendor, const char* rootName,
                                         const unsigned char* key, int keyLength, bool withData) {
    loadData = withData ? 1 : 0;
    textAlreadyLoaded = 0;
    if (withData) return ReadFile(path, vendor, rootName, key, keyLength);
    if (path == nullptr || updateData == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    if (path[0] == '\0') return SetLastError(ZVDM_ERR_FILE_OPEN);
    // The quick read is the update's read without decoding the images: the same scan, the
    // same text and the same element walk.
    return SetLastError(ReadFile(path, vendor, rootName, key, keyLength));
}

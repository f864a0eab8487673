// Plain-text scans of firmware update files, beside the XML layer.
//
// - The quick read of ReadFileInfo scans the file as text, checks the header lines on the way
//   and leaves the image payloads out of the text that is then parsed, so the file list can
//   judge many large files without decoding an image.
// - The full read of ReadFile cuts each payload out of the text in the same way and decodes it
//   as it reads, straight into the image it keeps aside; the parsed text carries a reference
//   in its place. Images of many megabytes thus never pass through the document text, its
//   searches and its copies, nor are they held as text beside the image; the structure of the
//   file is read by the XML layer as before.
// - Both judge the header lines by the one rule of the header probe (XmlHeaderRule) and keep
//   every other line, so the file list, the Summary and the update take or refuse a file
//   alike and read the same document from it.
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
#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "platform/os/memory.h"

namespace {

// A payload longer than this is skipped with one seek instead of being read.
constexpr uint64_t kSeekPayloadAbove = 65548;

constexpr std::string_view kDataStart = "<data>";
constexpr std::string_view kDataEnd = "</data>";
constexpr std::string_view kDataLengthStart = "<data-length>";

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The decimal number after "<data-length>" up to the next "<" (at most 64 characters). A
// number beyond 64 bits saturates; nothing is trusted from it before it is checked against
// the file.
uint64_t ReadDataLength(const std::string& line) {
    std::string digits = line.substr(kDataLengthStart.size(), 64);
    if (const size_t lt = digits.find('<'); lt != std::string::npos) digits.resize(lt);
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) ++i;
    uint64_t value = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        const uint64_t d = static_cast<uint64_t>(digits[i] - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - d) / 10)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + d;
    }
    return value;
}

// Tries to skip a long payload with one seek to just past its "</data>"; true when the file
// really has "</data>" there. The declared length is the file's word, not a fact.
bool SkipByLength(TextLineReader& in, int64_t contentStart, uint64_t dataLength) {
    const int64_t size = in.Size();
    if (size < 0 || contentStart < 0 || contentStart > size) return false;
    const uint64_t room = static_cast<uint64_t>(size - contentStart);
    if (dataLength > room || dataLength + kDataEnd.size() > room) return false;
    const int64_t endTag = contentStart + static_cast<int64_t>(dataLength);
    std::string end;
    if (!in.Seek(endTag) || in.ReadPiece(end, kDataEnd.size()) != 1 || end != kDataEnd) return false;
    return true;
}

}  // namespace

int FirmwareUpdateFileBase::ScanFile(const char* path, const char* rootName, std::wstring& text,
                                     ScanMode mode) {
    TextLineReader in;
    if (!in.Open(path)) return ZVDM_ERR_FILE_OPEN;
    if (static_cast<uint64_t>(in.Size()) > kMaxFirmwareFileBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;

    const bool full = mode == ScanMode::Full;
    const std::string root =
        (rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName;
    // Both reads judge the lines before and in the header by the rule the header probe judges
    // them by, over the same pieces, and keep every line but the payloads: the file list and
    // the update take or refuse a file alike, and the element walk reads the same document
    // from the same bytes (comments and processing instructions included, which the XML layer
    // passes over wherever they stand). What the rule does not decide (the tool version, a
    // document version above the format's) is the element walk's, as in the full read.
    XmlHeaderRule header(root, kFirmwareDocumentType);
    uint64_t dataLength = 0;
    std::string piece;

    for (;;) {
        const int64_t pieceStart = in.Tell();
        const int got = in.ReadPiece(piece);
        if (got == 0) break;
        if (got < 0) return full ? ZVDM_ERR_FILE_READ : ZVDM_XML_ERR_NOT_XML;
        if (!header.Decided()) {
            if (const int r = header.Feed(piece); r != 0) return r;
            if (header.Decided() && header.DocumentVersion() < format_.minimumReadVersion)
                return ZVDM_XML_ERR_DOCUMENT_VERSION;
        }
        if (StartsWith(piece, kDataLengthStart)) {
            dataLength = ReadDataLength(piece);
        } else if (StartsWith(piece, kDataStart)) {
            const int64_t contentStart = pieceStart + static_cast<int64_t>(kDataStart.size());
            if (!full && dataLength > kSeekPayloadAbove && SkipByLength(in, contentStart, dataLength)) {
                continue;
            }
            // Read the payload from its first character, through "</data>", which may
            // lie anywhere after it; the rest of its line is read as a line of its own.
            if (!in.Seek(contentStart)) return full ? ZVDM_ERR_FILE_READ : ZVDM_XML_ERR_NOT_XML;
            // A line break or markup right after the start tag gives the element no
            // text, as the XML layer would read it.
            const int first = in.PeekChar();
            const bool noText = first == '\n' || first == '\r' || first == '<';
            const bool keep = full && loadData && !noText;
            // The payload is decoded as it is read, straight into its image.
            std::vector<uint8_t> image;
            int r = 0;
            try {
                // The declared length sizes the image once, when the file can hold it.
                if (keep && in.Size() >= 0 && dataLength <= static_cast<uint64_t>(in.Size()))
                    zv::os::ReserveLarge(image, static_cast<size_t>(dataLength / 4 * 3 + 3));
                Base64StreamDecoder decoder(image);
                r = in.ReadPayload(keep ? &decoder : nullptr);
                if (r == 1 && keep) decoder.Finish();
            } catch (const std::bad_alloc&) {
                return ZVDM_ERR_NO_MEMORY;
            }
            if (r < 0) return full ? ZVDM_ERR_FILE_READ : ZVDM_XML_ERR_NOT_XML;
            if (r == 0) return ZVDM_XML_ERR_NOT_XML;  // end of file inside a payload
            // (a file that grew while it was read is held to the same limit)
            if (static_cast<uint64_t>(in.Tell()) > kMaxFirmwareFileBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;
            // The room a declared length above the real one reserved is given back
            // rather than held to the end of the read.
            if (image.capacity() > image.size() + image.size() / 8 + 64) image.shrink_to_fit();
            if (full) {
                text += L"<data>";
                if (keep) {
                    text += kPayloadReference;
                    text += std::to_wstring(payloads_.size());
                    payloads_.push_back(std::move(image));
                } else if (!noText) {
                    text += L"-";  // not empty, never decoded: images are not loaded
                }
                text += L"</data>\n";
            }
            continue;
        }
        text += XmlWiden(piece);
        // The text outside the images is held as a document: bounded, whatever the file's size.
        if (text.size() > kMaxFirmwareTextBytes) return ZVDM_XML_ERR_FILE_TOO_LARGE;
    }
    return 0;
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
    if (withData) {
        textAlreadyLoaded = 0;
        return ReadFile(path, vendor, rootName, key, keyLength);
    }
    if (path == nullptr || updateData == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);

    std::wstring text;
    if (const int r = ScanFile(path, rootName, text, ScanMode::Info); r != 0) return SetLastError(r);
    if (const int r = TakeDocumentText(std::move(text)); r != 0) {
        DeleteRoots();
        return SetLastError(r);
    }
    textAlreadyLoaded = 1;
    const int result = ReadFile(path, vendor, rootName, key, keyLength);
    textAlreadyLoaded = 0;
    return SetLastError(result);
}

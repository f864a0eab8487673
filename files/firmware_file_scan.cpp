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

// Header lines the quick scan reads before it gives up on a file: a file whose header is not
// found within them is not a firmware file. Lines after the header are not counted.
constexpr int kScanMaxHeaderLines = 149;

// A payload longer than this is skipped with one seek instead of being read.
constexpr uint64_t kSeekPayloadAbove = 65548;

constexpr std::string_view kDataStart = "<data>";
constexpr std::string_view kDataEnd = "</data>";
constexpr std::string_view kDataLengthStart = "<data-length>";

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "%d.%d<" after a tag: major * 256 + minor, 0 when it does not read.
int ReadVersionAfter(const std::string& line, size_t tagEnd) {
    int major = 0, minor = 0;
    if (std::sscanf(line.c_str() + tagEnd, "%d.%d<", &major, &minor) != 2) return 0;
    return major * 256 + minor;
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
    const std::string rootTag =
        std::string("<") +
        ((rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName) + ">";
    enum class Stage { Declaration, Root, DocumentType, DocumentVersion, MinToolVersion, Body };
    // The full read keeps every line and leaves the header checks to the element walk.
    Stage stage = full ? Stage::Body : Stage::Declaration;
    int headerLines = 0;
    uint64_t dataLength = 0;
    std::string piece;
    // Between the XML declaration and the root's start tag: both reads refuse a document type
    // declaration alike, which the XML layer would read past. A text without a declaration is
    // judged as before.
    XmlPrologWatch prolog;

    for (;;) {
        const int64_t pieceStart = in.Tell();
        const int got = in.ReadPiece(piece);
        if (got == 0) break;
        if (got < 0) return full ? ZVDM_ERR_FILE_READ : ZVDM_XML_ERR_NOT_XML;
        bool prologMarkup = false;
        if (!prolog.Done()) {
            if (const int r = prolog.Feed(piece); r != 0) return r;
            prologMarkup = stage == Stage::Root && prolog.OpenedInMarkup();
        }

        if (stage != Stage::Body) {
            // Comments and processing instructions between the declaration and the root, however
            // long and over however many lines, are the prolog's, as the header probe reads
            // them: passed over, and not counted against the header's lines; the root is looked
            // for from its tag on.
            if (prologMarkup) {
                if (prolog.RootStart() == std::string::npos) continue;
                piece.erase(0, prolog.RootStart());
            }
            // Only the search for the header is limited: a valid file with many controllers
            // or partitions has as many lines as it needs.
            if (++headerLines > kScanMaxHeaderLines) return ZVDM_XML_ERR_NOT_XML;
            if (IsEmptyLinePiece(piece)) continue;
            if (stage == Stage::Declaration) {
                if (piece.find("<?xml") == std::string::npos) return ZVDM_XML_ERR_NOT_XML;
                stage = Stage::Root;
                continue;
            }
            if (StartsWith(piece, "<!--")) continue;
        }

        switch (stage) {
            case Stage::Declaration:
                break;
            case Stage::Root:
                if (piece.find(rootTag) == std::string::npos) return ZVDM_XML_ERR_NO_ROOT_ELEMENT;
                stage = Stage::DocumentType;
                break;
            case Stage::DocumentType:
                if (const size_t tag = piece.find("<document-type>"); tag != std::string::npos) {
                    if (piece.find(kFirmwareDocumentType, tag + std::strlen("<document-type>")) ==
                        std::string::npos) {
                        return ZVDM_XML_ERR_FILE_TYPE;
                    }
                    stage = Stage::DocumentVersion;
                }
                break;
            case Stage::DocumentVersion:
                if (const size_t tag = piece.find("<document-version>"); tag != std::string::npos) {
                    if (ReadVersionAfter(piece, tag + std::strlen("<document-version>")) <
                        format_.minimumReadVersion) {
                        return ZVDM_XML_ERR_DOCUMENT_VERSION;
                    }
                    stage = format_.hasMinToolVersion ? Stage::MinToolVersion : Stage::Body;
                }
                break;
            case Stage::MinToolVersion:
                if (const size_t tag = piece.find("<min-tool-version>"); tag != std::string::npos) {
                    if (kToolVersion < ReadVersionAfter(piece, tag + std::strlen("<min-tool-version>"))) {
                        return FWFILE_ERR_NEWER_TOOL_REQUIRED;
                    }
                    stage = Stage::Body;
                }
                break;
            case Stage::Body:
                if (StartsWith(piece, kDataLengthStart)) {
                    dataLength = ReadDataLength(piece);
                } else if (StartsWith(piece, kDataStart)) {
                    const int64_t contentStart = pieceStart + static_cast<int64_t>(kDataStart.size());
                    if (!full && dataLength > kSeekPayloadAbove &&
                        SkipByLength(in, contentStart, dataLength)) {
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
                    if (static_cast<uint64_t>(in.Tell()) > kMaxFirmwareFileBytes)
                        return ZVDM_XML_ERR_FILE_TOO_LARGE;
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
                break;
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

// The quick read of a firmware update file for the file list: the file is scanned as plain
// text, the header lines are checked on the way, and the image payloads are left out of the
// text that is then parsed, so many large files can be judged without decoding an image.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "files/firmware_file.h"
#include "files/text_line_reader.h"
#include "library/base/errors.h"

namespace {

// Header lines the scan reads before it gives up on a file: a file whose header is not found
// within them is not a firmware file. Payload and body lines are not counted.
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

}  // namespace

int FirmwareUpdateFileBase::ReadFileInfo(const char* path, const char* vendor, const char* rootName,
                                         const unsigned char* key, int keyLength, bool withData) {
    loadData = withData ? 1 : 0;
    if (withData) {
        textAlreadyLoaded = 0;
        return ReadFile(path, vendor, rootName, key, keyLength);
    }
    if (path == nullptr || updateData == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);

    std::wstring text;
    if (const int r = ScanFile(path, rootName, text); r != 0) return SetLastError(r);
    if (const int r = SetDocumentText(text); r != 0) {
        DeleteRoots();
        return SetLastError(r);
    }
    std::wstring().swap(text);
    textAlreadyLoaded = 1;
    const int result = ReadFile(path, vendor, rootName, key, keyLength);
    textAlreadyLoaded = 0;
    return SetLastError(result);
}

// Collects the document text without payloads into text. 0 or the scan's code.
int FirmwareUpdateFileBase::ScanFile(const char* path, const char* rootName, std::wstring& text) {
    TextLineReader in;
    if (!in.Open(path)) return ZVDM_ERR_FILE_OPEN;

    const std::string rootTag =
        std::string("<") +
        ((rootName != nullptr && rootName[0] != '\0') ? rootName : format_.defaultRootName) + ">";
    enum class Stage { Declaration, Root, DocumentType, DocumentVersion, MinToolVersion, Body };
    Stage stage = Stage::Declaration;
    int headerLines = 0;
    uint64_t dataLength = 0;
    std::string piece;

    for (;;) {
        const int64_t pieceStart = in.Tell();
        const int got = in.ReadPiece(piece);
        if (got == 0) break;
        if (got < 0) return ZVDM_XML_ERR_NOT_XML;

        if (stage != Stage::Body) {
            // Only the search for the header is limited: a valid file with many controllers
            // or partitions has as many lines as it needs.
            if (++headerLines > kScanMaxHeaderLines) return ZVDM_XML_ERR_NOT_XML;
        }
        if (IsEmptyLinePiece(piece)) continue;
        if (stage == Stage::Declaration) {
            if (piece.find("<?xml") == std::string::npos) return ZVDM_XML_ERR_NOT_XML;
            stage = Stage::Root;
            continue;
        }
        if (StartsWith(piece, "<!--")) continue;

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
                    // The payload line is dropped. A long one is skipped with one seek to just
                    // past its "</data>", but only when the file really has "</data>" there:
                    // the declared length is the file's word, not a fact.
                    bool skipped = false;
                    const int64_t afterPiece = in.Tell();
                    const int64_t size = in.Size();
                    if (dataLength > kSeekPayloadAbove && pieceStart >= 0 && afterPiece >= 0 && size >= 0) {
                        const uint64_t room = static_cast<uint64_t>(size - pieceStart);
                        const uint64_t span = kDataStart.size() + dataLength + kDataEnd.size();
                        if (dataLength < room && span <= room) {
                            const int64_t target = pieceStart + static_cast<int64_t>(span);
                            std::string end;
                            if (in.Seek(target - static_cast<int64_t>(kDataEnd.size())) &&
                                in.ReadPiece(end, kDataEnd.size()) == 1 && end == kDataEnd) {
                                skipped = true;
                            } else if (!in.Seek(afterPiece)) {
                                return ZVDM_XML_ERR_NOT_XML;
                            }
                        }
                    }
                    if (skipped) continue;
                    // Read on to "</data>", which may straddle two reads.
                    std::string window = piece;
                    for (;;) {
                        if (const size_t end = window.find(kDataEnd); end != std::string::npos) {
                            // Markup after "</data>" on the same line still belongs to the
                            // document.
                            const std::string rest = window.substr(end + kDataEnd.size());
                            if (rest.find('<') != std::string::npos) text += XmlWiden(rest);
                            break;
                        }
                        if (window.size() > kDataEnd.size())
                            window.erase(0, window.size() - (kDataEnd.size() - 1));
                        const int more = in.ReadPiece(piece);
                        if (more <= 0) return ZVDM_XML_ERR_NOT_XML;  // end of file inside a payload
                        window += piece;
                    }
                    continue;
                }
                break;
        }
        text += XmlWiden(piece);
    }
    return 0;
}

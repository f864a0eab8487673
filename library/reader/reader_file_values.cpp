/*
 * Converts between the text of XML files and numbers, versions and local time, and wraps the XML
 * document in helpers that create, find, load and write items. The parsers share ParseDigits, skip
 * leading blanks, ignore whatever follows the number, and change their output only on success. The
 * item helpers all go through Attach, which puts an item into the document's tree or deletes it,
 * so callers never free an item themselves.
 */
#include "library/reader/reader_file_values.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "library/base/errors.h"
#include "library/base/xml_document.h"

namespace reader_file_values {

namespace {

size_t SkipBlanks(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n'))
        ++i;
    return i;
}

int DigitValue(wchar_t c, int base) {
    int d = -1;
    if (c >= L'0' && c <= L'9')
        d = c - L'0';
    else if (c >= L'A' && c <= L'F')
        d = c - L'A' + 10;
    else if (c >= L'a' && c <= L'f')
        d = c - L'a' + 10;
    // The letters are decoded for every base and rejected here: 'A' is 10, valid for base 16 but
    // -1 for base 10.
    return d < base ? d : -1;
}

// Digits of `base` from text[i] on; at least one, the value within `limit`. i ends after them.
bool ParseDigits(std::wstring_view text, size_t& i, int base, uint64_t limit, uint64_t& value) {
    const size_t start = i;
    value = 0;
    for (int d; i < text.size() && (d = DigitValue(text[i], base)) >= 0; ++i) {
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checking after each digit also prevents overflow: the callers' limits fit in 32 bits, so
        // one more digit always fits in the 64-bit value.
        if (value > limit) return false;
    }
    return i > start;
}

}  // namespace

bool ParseUnsigned(std::wstring_view text, uint32_t& value) {
    size_t i = SkipBlanks(text);
    uint64_t v = 0;
    // "82 x" gives 82, while "-1" fails because a sign is not a digit.
    if (!ParseDigits(text, i, 10, UINT32_MAX, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ParseSigned(std::wstring_view text, int32_t& value) {
    size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    uint64_t v = 0;
    // The negative range reaches one further, so "-2147483648" is accepted and "2147483648" is
    // not. The negation below is done in 64 bits because 2147483648 does not fit in int32_t.
    if (!ParseDigits(text, i, 10, negative ? uint64_t{1} << 31 : INT32_MAX, v)) return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

bool ParseHex(std::wstring_view text, uint32_t& value) {
    size_t i = SkipBlanks(text);
    // The prefix is optional. "0x" alone fails, since no digit follows it, and a single "0" is
    // read as a digit.
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) i += 2;
    uint64_t v = 0;
    if (!ParseDigits(text, i, 16, UINT32_MAX, v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool ParseFirmwareVersion(std::wstring_view text, PackedFirmwareVersion& version) {
    size_t i = SkipBlanks(text);
    uint64_t parts[3] = {};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != L'.') return false;
            ++i;
        }
        // The limit of 255 keeps each part within its byte of the packed value: "2.5.10" becomes
        // 0x02050A.
        if (!ParseDigits(text, i, 10, 255, parts[k])) return false;
    }
    version = static_cast<PackedFirmwareVersion>((parts[0] << 16) + (parts[1] << 8) + parts[2]);
    return true;
}

std::wstring FormatFirmwareVersionText(PackedFirmwareVersion version) {
    return Format("%d.%d.%d", static_cast<int>((version >> 16) & 0xFF),
                  static_cast<int>((version >> 8) & 0xFF), static_cast<int>(version & 0xFF));
}

std::wstring Format(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::wstring();
    // vsnprintf returns the length the full text would have had, so a longer result is cut to the
    // 127 characters the buffer holds.
    return XmlWiden(std::string_view(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1));
}

namespace {

std::wstring LocalNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return std::wstring();
    char buffer[64];
    // A result that does not fit gives n = 0 and so an empty text. The "%x" and "%X" used below
    // follow the C locale, so the layout of date and time can differ between systems.
    const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return XmlWiden(std::string_view(buffer, n));
}

}  // namespace

std::wstring LocalDateText() {
    return LocalNow("%x");
}

std::wstring LocalTimeText() {
    return LocalNow("%X");
}

}  // namespace reader_file_values

namespace reader_file_values {

namespace {

// Passes null through, so callers can hand over a failed NewItem or FindItem directly. The error
// is stored after DeleteItem so that AddChild's code is the one that remains.
ZVDM_XmlItem* Attach(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    if (item == nullptr) return nullptr;
    if (const int rc = doc.AddChild(parent, item); rc != 0) {
        doc.DeleteItem(item);
        doc.SetLastError(rc);
        return nullptr;
    }
    return item;
}

}  // namespace

ZVDM_XmlItem* AddLeaf(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name,
                      std::wstring_view value) {
    ZVDM_XmlItem* item = doc.NewItem(name, false, false);
    if (item != nullptr) doc.SetItemValue(item, value);
    return Attach(doc, parent, item);
}

ZVDM_XmlItem* AddNode(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name) {
    return Attach(doc, parent, doc.NewItem(name, true, false));
}

ZVDM_XmlItem* FindAndAttach(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name) {
    // Once attached, the found item is freed with the tree; its pointer is valid until
    // DeleteRoots.
    return Attach(doc, parent, doc.FindItem(name, false, false, false));
}

int LoadWholeFile(ZVDM_XMLBase& doc, const char* path) {
    if (const int rc = doc.OpenFile(path, "r", false); rc != 0) return rc;
    int rc = doc.CheckXmlDeclaration();
    if (rc == 0) rc = doc.CheckRootTag();
    if (rc == 0) rc = doc.LoadDocument();
    // Once opened, the file is closed whether or not a check failed, and the first error is what
    // gets reported.
    doc.CloseFile();
    return doc.SetLastError(rc);
}

int LoadFileHeader(ZVDM_XMLBase& doc, const char* path, std::wstring_view documentType,
                   std::wstring_view documentVersion, ZVDM_XmlItem*& root, ZVDM_XmlItem*& header) {
    root = header = nullptr;
    if (const int rc = LoadWholeFile(doc, path); rc != 0) return rc;
    const auto fail = [&doc](int code) {
        doc.DeleteRoots();
        return doc.SetLastError(code);
    };
    ZVDM_XmlItem* foundRoot = FindAndAttach(doc, nullptr, L"Ulvo");
    if (foundRoot == nullptr) return doc.GetLastError();
    ZVDM_XmlItem* found = FindAndAttach(doc, foundRoot, L"file-header");
    if (found == nullptr) return fail(doc.GetLastError());
    const ZVDM_XmlItem* item = FindAndAttach(doc, found, L"document-type");
    if (item == nullptr) return fail(doc.GetLastError());
    if (item->value != documentType) return fail(ZVDM_XML_ERR_FILE_TYPE);
    item = FindAndAttach(doc, found, L"document-version");
    if (item == nullptr) return fail(doc.GetLastError());
    if (item->value != documentVersion) return fail(ZVDM_XML_ERR_DOCUMENT_VERSION);
    // The outputs are set only after every check has passed; on any error both stay null.
    root = foundRoot;
    header = found;
    return 0;
}

int WriteWholeFile(ZVDM_XMLBase& doc, const char* path) {
    if (const int rc = doc.OpenFile(path, "w", false); rc != 0) {
        doc.DeleteRoots();
        return rc;
    }
    // A file that did not reach the disk completely must not pass for saved.
    const int written = doc.WriteDocument();
    // The file is closed even after a failed write, and closing can itself fail when buffered data
    // is flushed. The write error takes precedence.
    const int closed = doc.CloseFile();
    return doc.SetLastError(written != 0 ? written : closed);
}

}  // namespace reader_file_values

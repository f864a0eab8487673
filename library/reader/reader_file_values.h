#pragma once
// Value texts of the reader configuration and reader profile files: how the numbers and
// versions that stand in their leaves are read and written.
//
// Readers take what a hand-edited file may hold: leading blanks, then the number; whatever
// follows the number is ignored (so "82 " and "82;" read as 82). A value that does not begin
// with a number, or whose number does not fit, is refused (false) and the caller leaves its
// field alone, so a damaged leaf never turns into a plausible-looking value.
#include <cstdint>
#include <string>
#include <string_view>

#include "library/base/xml_document.h"

// The controller types and packed versions the firmware files use as well.
using ControllerType = uint32_t;
using PackedFirmwareVersion = uint32_t;

namespace reader_file_values {

// Unsigned decimal ("%u"): digits only, no sign; refused beyond 32 bits.
bool ParseUnsigned(std::wstring_view text, uint32_t& value);
// Signed decimal ("%d"): an optional sign, then digits; refused outside int32.
bool ParseSigned(std::wstring_view text, int32_t& value);
// Hexadecimal ("%X", digits in either case, an "0x"/"0X" prefix allowed); refused beyond
// 32 bits.
bool ParseHex(std::wstring_view text, uint32_t& value);
// "major.minor.patch", three unsigned decimal numbers of at most 255, packed as
// (major << 16) + (minor << 8) + patch. Anything else is refused.
bool ParseFirmwareVersion(std::wstring_view text, PackedFirmwareVersion& version);
// "%d.%d.%d" of bits 16-23, 8-15 and 0-7.
std::wstring FormatFirmwareVersionText(PackedFirmwareVersion version);

// printf into a wide text (the leaves are wide text; every format here is ASCII).
std::wstring Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Local date ("%x") and time ("%X") now, as the files stamp them.
std::wstring LocalDateText();
std::wstring LocalTimeText();

// ---- tree building and finding ---------------------------------------------------------------
// A new element under `parent` (the root when parent is null), owned by the tree from then on.
// A leaf carries `value` (an empty value makes it an empty element); a node is written with a
// line feed after its start tag, for children. nullptr with the document's last error set.
ZVDM_XmlItem* AddLeaf(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name,
                      std::wstring_view value);
ZVDM_XmlItem* AddNode(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name);
// The first element of that name anywhere in the loaded text, attached under `parent` (as
// root when parent is null) so the document's DeleteRoots frees it. nullptr with the find's
// error as the document's last error.
ZVDM_XmlItem* FindAndAttach(ZVDM_XMLBase& doc, ZVDM_XmlItem* parent, std::wstring_view name);
// Opens `path` for reading and loads the whole text after checking the XML declaration and
// the root tag "<Ulvo>"; the file is closed again either way. 0 or the first failure.
int LoadWholeFile(ZVDM_XMLBase& doc, const char* path);
// Loads `path` and checks the start every reader file shares: root "Ulvo", its "file-header",
// and "document-type" and "document-version" equal to the expected texts (-207 and the
// version error otherwise). On success `root` and `header` are attached to the tree for the
// caller to read on. On failure the tree is freed and the error is returned.
int LoadFileHeader(ZVDM_XMLBase& doc, const char* path, std::wstring_view documentType,
                   std::wstring_view documentVersion, ZVDM_XmlItem*& root, ZVDM_XmlItem*& header);
// Writes the document's tree to `path` (which is created or truncated) and closes it.
// The tree is freed either way. 0; -129 cannot be created; -133 not written completely.
int WriteWholeFile(ZVDM_XMLBase& doc, const char* path);

}  // namespace reader_file_values

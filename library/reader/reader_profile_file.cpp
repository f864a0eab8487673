/*
 * Saves a reader's profile to an XML file and loads it back, checking that it fits the reader.
 * Saving builds a complete tree from the profile fields and the reader, then writes it out.
 * Loading checks the file header and the reader type before it replaces any profile values, reads
 * the optional leaves and finally hands the configuration part to ReadMaskedCfgArray. Each
 * optional value has a "has" flag that decides whether it is written and tells after a load
 * whether it was read. The tree is only a working copy, freed at the end of both directions.
 */
#include "library/reader/reader_profile_file.h"

#include "library/base/errors.h"
#include "library/reader/data_array.h"

using namespace reader_file_values;

namespace {

// Type and version are written on saving and must match on loading, so changing either one makes
// existing files unreadable. The library version below is only written.
constexpr wchar_t kDocumentType[] = L"Reader Profile File";
constexpr wchar_t kDocumentVersion[] = L"1.0";
constexpr wchar_t kLibraryVersion[] = L"05.06.03";
// Values of at least this many characters are not read (a profile's values are short).
constexpr size_t kMaxValueLength = 64;

// Accepts null, so the result of a failed find can be passed straight in. A value of 63 characters
// passes, one of 64 does not.
bool UsableValue(const ZVDM_XmlItem* item) {
    return item != nullptr && !item->value.empty() && item->value.size() < kMaxValueLength;
}

}  // namespace

ReaderProfileDocument::ReaderProfileDocument() {
    ResetReaderData();
}

void ReaderProfileDocument::ResetReaderData() {
    // Assigns through the base class reference, so just the ProfileReaderData part is reset and
    // the XML tree and the other members stay.
    static_cast<ProfileReaderData&>(*this) = ProfileReaderData{};
}

// Frees the tree first and sets the code last, so the code is what remains as the last error.
int ReaderProfileDocument::Fail(int code) {
    DeleteRoots();
    return SetLastError(code);
}

// Builds the tree that Save writes. Once ok turns false no further element is added, so the last
// error still belongs to the step that failed when it is read at the end.
int ReaderProfileDocument::BuildTree(ZVDM_DataBase& reader) {
    ZVDM_XmlItem* root = AddNode(*this, nullptr, L"Ulvo");
    if (root == nullptr) return GetLastError();

    ZVDM_XmlItem* header = AddNode(*this, root, L"file-header");
    bool ok = header != nullptr;
    ok = ok && AddLeaf(*this, header, L"document-type", kDocumentType);
    ok = ok && AddLeaf(*this, header, L"document-version", kDocumentVersion);
    ok = ok && AddLeaf(*this, header, L"zvdm-version", kLibraryVersion);
    ok = ok && AddLeaf(*this, header, L"date", LocalDateText());
    ok = ok && AddLeaf(*this, header, L"time", LocalTimeText());
    // Skipped when empty, as AddLeaf would otherwise write an empty element.
    if (ok && !comment.empty()) ok = AddLeaf(*this, header, L"comment", comment);

    ZVDM_XmlItem* readerItem = ok ? AddNode(*this, root, L"reader") : nullptr;
    ok = readerItem != nullptr;
    ok = ok && AddLeaf(*this, readerItem, L"reader-name", XmlWiden(reader.GetReaderName()));
    ok = ok && AddLeaf(*this, readerItem, L"reader-type", Format("%u", reader.GetReaderType()));
    if (ok && cfgReset) ok = AddLeaf(*this, readerItem, L"cfg-reset", L"1");
    const struct {
        uint8_t has;
        ControllerType key;
        const wchar_t* name;
    } versions[] = {{hasRfcFirmware, kRfcController, L"RFC"}, {hasAccFirmware, kAccController, L"ACC"}};
    for (const auto& v : versions) {
        const auto it = firmwareVersions.find(v.key);
        // A version needs both its flag and an entry in the map. Packed 0x010203 is written as
        // "1.2.3", with the controller named in an attribute.
        if (!ok || !v.has || it == firmwareVersions.end()) continue;
        ZVDM_XmlItem* item =
            AddLeaf(*this, readerItem, L"firmware-version", FormatFirmwareVersionText(it->second));
        ok = item != nullptr && AddAttribute(item, L"controller-type", v.name) == 0;
    }
    if (ok && hasCustomerId) ok = AddLeaf(*this, readerItem, L"customer-id", Format("0x%08X", customerId));
    if (ok && hasReaderFunctions)
        ok = AddLeaf(*this, readerItem, L"reader-functions", Format("0x%08X", readerFunctions));
    if (ok && hasTransponderDriver)
        ok = AddLeaf(*this, readerItem, L"transponder-driver", Format("0x%08X", transponderDriver));
    if (ok && hasFrequency) ok = AddLeaf(*this, readerItem, L"frequency", Format("%d", frequency));
    if (!ok) return Fail(GetLastError());

    if (const int rc = WriteMaskedCfgArray(reader, *this, root); rc != 0) return Fail(rc);
    return 0;
}

int ReaderProfileDocument::Save(ZVDM_DataBase* reader, const char* path) {
    if (reader == nullptr || path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    // Drops any tree left from earlier use, so the file gets only the one built here.
    DeleteRoots();
    if (const int rc = BuildTree(*reader); rc != 0) return rc;
    return WriteWholeFile(*this, path);
}

int ReaderProfileDocument::Load(ZVDM_DataBase* reader, const char* path) {
    if (reader == nullptr || path == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    DeleteRoots();
    ZVDM_XmlItem* root = nullptr;
    ZVDM_XmlItem* header = nullptr;
    if (const int rc = LoadFileHeader(*this, path, kDocumentType, kDocumentVersion, root, header); rc != 0)
        return rc;
    documentType = kDocumentType;
    documentVersion = kDocumentVersion;
    const ZVDM_XmlItem* item = nullptr;

    if ((item = FindAndAttach(*this, header, L"comment")) != nullptr) comment = item->value;
    ZVDM_XmlItem* readerItem = FindAndAttach(*this, root, L"reader");
    if (readerItem == nullptr) return Fail(GetLastError());

    // A profile made for another reader type must not touch this reader's configuration.
    if ((item = FindAndAttach(*this, readerItem, L"reader-type")) != nullptr) {
        // A leaf that is present must hold a usable number equal to the reader's type; without the
        // leaf there is no type check.
        if (!UsableValue(item)) return Fail(ZVDM_XML_ERR_NO_CONTENT);
        uint32_t type = 0;
        if (!ParseUnsigned(item->value, type) || type != reader->GetReaderType())
            return Fail(ZVDM_ERR_WRONG_READER_TYPE);
    }

    // Comes after the type check, so a refused profile leaves the earlier values in place.
    ResetReaderData();
    // Compared as exact text: "1 " does not count, although the number parsers would accept it.
    if ((item = FindAndAttach(*this, readerItem, L"cfg-reset")) != nullptr && UsableValue(item) &&
        item->value == L"1")
        cfgReset = 1;
    const struct {
        uint8_t* has;
        ControllerType key;
        const wchar_t* name;
    } versions[] = {{&hasRfcFirmware, kRfcController, L"RFC"}, {&hasAccFirmware, kAccController, L"ACC"}};
    for (const auto& v : versions) {
        // Both versions use the same element name, so they are told apart by their controller-type
        // attribute.
        ZVDM_XmlItem* found =
            FindItemByAttributeValue(L"firmware-version", L"controller-type", v.name, false, true);
        if (found == nullptr) continue;
        // Hangs the element into the tree, so that DeleteRoots frees it with the rest.
        AddChild(readerItem, found);
        PackedFirmwareVersion version = 0;
        if (UsableValue(found) && ParseFirmwareVersion(found->value, version)) {
            firmwareVersions[v.key] = version;
            *v.has = 1;
        }
    }
    const struct {
        const wchar_t* name;
        uint8_t* has;
        uint32_t* value;
    } hexValues[] = {{L"customer-id", &hasCustomerId, &customerId},
                     {L"reader-functions", &hasReaderFunctions, &readerFunctions},
                     {L"transponder-driver", &hasTransponderDriver, &transponderDriver}};
    for (const auto& h : hexValues) {
        item = FindAndAttach(*this, readerItem, h.name);
        uint32_t value = 0;
        // Value and flag are set together or not at all; a missing or damaged leaf leaves both at
        // their reset state. "0x0000002A", the form BuildTree writes, reads as 42.
        if (UsableValue(item) && ParseHex(item->value, value)) {
            *h.value = value;
            *h.has = 1;
        }
    }
    item = FindAndAttach(*this, readerItem, L"frequency");
    if (int32_t value = 0; UsableValue(item) && ParseSigned(item->value, value)) {
        frequency = value;
        hasFrequency = 1;
    }

    const int rc = ReadMaskedCfgArray(*reader, *this, root);
    DeleteRoots();
    // Sets the result explicitly, because each optional leaf that was not found has left its find
    // error as the last error. If the configuration part fails, the profile values read above stay
    // set.
    return SetLastError(rc);
}

int LoadOrSaveProfileFile(ZVDM_DataBase& reader, ReaderProfileDocument& document, bool read,
                          const char* path) {
    return read ? document.Load(&reader, path) : document.Save(&reader, path);
}

/*
 * Moves the XML of firmware update files between text and items, and the header's elements between
 * items and the owner's fileHeader. ZVDM_XmlParser_Base hands calls on to a reader chosen at
 * construction, over the own XML layer or tinyxml2, or to its writer; both reach it through owner
 * and leave result codes in its lastError. Reading opens, loads, then searches; a search with next
 * set goes on from the element found before, so the order of finds matters. Writing builds items
 * under a root before WriteDocument. A found item belongs to the caller until AddChild or
 * DiscardItem takes it.
 */
#include "files/xml_file_framework.h"

#include <tinyxml2.h>

#include <cstdio>
#include <ctime>

#include "files/codec.h"
#include "files/tiny_xml_file.h"
#include "files/xml_content.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"

namespace {

// Longest attribute name or value GetAttribute hands out, and longest text the tinyxml2
// reader copies into an item.
constexpr size_t kMaxAttributeLength = 255;

std::wstring Widen(std::string_view s) {
    return XmlWiden(s);
}

// "%u.%u": major * 256 + minor, each part modulo 256; parts that do not read count as 0.
int32_t ParseVersionPair(const std::string& text) {
    // The zeros matter: sscanf leaves a part it does not reach untouched. "1.3" gives 1 * 256 + 3
    // = 259, and "2" alone gives 512.
    unsigned major = 0, minor = 0;
    std::sscanf(text.c_str(), "%u.%u", &major, &minor);
    return static_cast<int32_t>((major & 0xFFu) * 256u + (minor & 0xFFu));
}

// "%02u.%02u.%02u": ((a * 256 + b) << 8) | c, each part modulo 256.
int32_t ParseVersionTriple(const std::string& text) {
    unsigned a = 0, b = 0, c = 0;
    // The 2 is a width when scanning, so a part takes at most two digits. "02.10.03" gives
    // 0x020A03; in "2.123.4" the second part reads 12, the "3" is not the expected ".", and the
    // third part stays 0.
    std::sscanf(text.c_str(), "%02u.%02u.%02u", &a, &b, &c);
    return static_cast<int32_t>((((a & 0xFFu) * 256u + (b & 0xFFu)) << 8) | (c & 0xFFu));
}

// The reverse of ParseVersionPair for the low 16 bits; higher bits are dropped. The minor part is
// not padded: 0x0103 gives "1.3" and 0x010A gives "1.10".
std::string FormatVersionPair(int32_t version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", (version >> 8) & 0xFF, version & 0xFF);
    return text;
}

// The moment as the header shows it: the fixed one when given, else now in local time.
std::string LocalTimeText(const char* format, const std::optional<std::tm>& fixed) {
    std::tm local{};
    if (fixed) {
        // Taken as it stands, with no conversion between time zones.
        local = *fixed;
    } else {
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
    }
    char text[128];
    // strftime returns 0 when the result does not fit, and the contents of the buffer are then
    // undefined; building the string from n makes that an empty text.
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

// The line feed that begins a value, which the text of a firmware file holds as a stand-in
// (files/xml_content.h): the value is the file's again.
ZVDM_XmlItem* WithValueLineFeed(ZVDM_XmlItem* item) {
    // Looking at the first character is enough: NormalizeXmlText puts kXmlValueLineFeed nowhere
    // but at the beginning of a value.
    if (item != nullptr && !item->value.empty() && item->value[0] == kXmlValueLineFeed)
        item->value[0] = L'\n';
    return item;
}

// Null counts as empty text. max is in bytes without a closing NUL, which is why the vendor below
// is cut to kTextSize - 1, the same longest length the other header texts may have.
std::string CutText(const char* text, size_t max) {
    std::string s = text != nullptr ? text : "";
    if (s.size() > max) s.resize(max);
    return s;
}

}  // namespace

std::string ItemValueNarrow(const ZVDM_XmlItem* item) {
    return item != nullptr ? XmlNarrow(item->value) : "";
}

// ---------------------------------------------------------------------------------------------
// Reader base

int ZVDM_XmlParser_Reader::SetOwnerError(int code) {
    // Returns the code it records, so a caller can note and return it in one statement. Without an
    // owner the code is still returned, but kept nowhere.
    if (owner != nullptr) owner->lastError = code;
    return code;
}

// name and value are written only once both have passed the checks, so a failure leaves them as
// they were. A caller can count index up from 0 until ZVDM_XML_ERR_NO_ATTRIBUTE.
int ZVDM_XmlParser_Reader::GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name,
                                        std::string& value) {
    if (item == nullptr) return SetOwnerError(ZVDM_ERR_NULL_POINTER);
    if (index < 0 || static_cast<size_t>(index) >= item->attributes.size()) {
        return SetOwnerError(ZVDM_XML_ERR_NO_ATTRIBUTE);
    }
    const ZVDM_XmlAttribute& a = item->attributes[static_cast<size_t>(index)];
    if (a.name.size() > kMaxAttributeLength || a.value.size() > kMaxAttributeLength) {
        return SetOwnerError(ZVDM_ERR_STRING_TOO_LONG);
    }
    name = XmlNarrow(a.name);
    value = XmlNarrow(a.value);
    return SetOwnerError(0);
}

int ZVDM_XmlParser_Reader::ReadFileHeader(ZVDM_XmlItem* root, const char* vendor) {
    return ReadHeaderElements(root, vendor, false);
}

int ZVDM_XmlParser_Reader::ReadFileHeaderV2(ZVDM_XmlItem* root, const char* vendor) {
    return ReadHeaderElements(root, vendor, true);
}

// A missing element or another vendor ends the reading and drops the whole tree, so the caller
// must not use root after such a failure. Fields read up to that point keep their new values in
// fileHeader.
int ZVDM_XmlParser_Reader::ReadHeaderElements(ZVDM_XmlItem* root, const char* vendor, bool v2) {
    if (root == nullptr || owner == nullptr) return SetOwnerError(ZVDM_ERR_NULL_POINTER);
    FirmwareFileHeader& h = owner->fileHeader;

    // Level 0 is the root, 1 its children, 2 the elements inside file-header. With next false the
    // search begins at the first child.
    ZVDM_XmlItem* header = FindNestedItem(L"file-header", 1, false);
    if (header == nullptr) {
        // The code is saved before the clean-up, so that nothing DeleteRoots does can replace the
        // reason of the failure.
        const int code = owner->lastError;
        DeleteRoots();
        return code;
    }
    AddChild(root, header);

    // The children are looked up in the order the writers produce them, each search moving
    // on from the one before. Returns the value, or nothing when the element is missing.
    bool first = true;
    // The first call starts at the header's first child, the later ones after the element found
    // last. An element standing before that place is therefore not found, even if the header holds
    // it.
    auto next = [&](const wchar_t* name, std::string& value) -> bool {
        ZVDM_XmlItem* item = FindNestedItem(name, 2, !first);
        first = false;
        if (item == nullptr) return false;
        // The value must be copied before AddChild: the tinyxml2 reader frees the item there.
        value = ItemValueNarrow(item);
        AddChild(header, item);
        return true;
    };
    auto fail = [&]() {
        const int code = owner->lastError;
        DeleteRoots();
        return code;
    };

    std::string value;
    if (!next(L"document-type", value)) return fail();
    // An empty text, or one of kTextSize characters or more, leaves the field as it was; it is not
    // shortened to fit.
    if (!value.empty() && value.size() < FirmwareFileHeader::kTextSize) h.documentType = value;

    if (!next(L"document-version", value)) return fail();
    // Stored without a comparison here. The layout to read was already chosen from
    // expectedDocumentVersion, in ReadFileHeader of the base.
    h.documentVersion = ParseVersionPair(value);

    if (v2) {
        if (!next(L"min-tool-version", value)) return fail();
        h.minToolVersion = ParseVersionPair(value);
    }

    // The vendor is compared before it is attached, so a mismatch can drop it on its own.
    const std::string expectedVendor = (vendor != nullptr && vendor[0] != '\0') ? vendor : kDefaultVendor;
    // next is true because document-type and document-version have moved the search on already.
    ZVDM_XmlItem* vendorItem = FindNestedItem(L"vendor", 2, true);
    if (vendorItem == nullptr) return fail();
    if (ItemValueNarrow(vendorItem) != expectedVendor) {
        // The item hangs in no tree yet, so DeleteRoots would not reach it.
        FreeItem(vendorItem);
        DeleteRoots();
        return SetOwnerError(ZVDM_XML_ERR_FILE_TYPE);
    }
    AddChild(header, vendorItem);
    // The file's vendor equals the expected one at this point, so either text could be stored.
    h.vendor = CutText(expectedVendor.c_str(), FirmwareFileHeader::kTextSize - 1);

    // The same version stands under another name in each layout; the service version exists in the
    // v2 layout alone.
    if (!next(v2 ? L"zvdm-core-version" : L"zvdm-version", value)) return fail();
    h.zvdmCoreVersion = ParseVersionTriple(value);
    if (v2) {
        if (!next(L"zvdm-service-version", value)) return fail();
        h.zvdmServiceVersion = ParseVersionTriple(value);
    }

    // The writer puts date and time before the comment. The search by name passes over them, so
    // neither is read.
    if (!next(L"comment", value)) return fail();
    if (!value.empty() && value.size() < FirmwareFileHeader::kCommentSize) h.comment = value;

    if (!next(L"checksum", value)) return fail();
    unsigned checksum = 0;
    // The writer prints the checksum as a signed number, and %u takes a minus sign as well: "-1"
    // reads back as 4294967295. Text that is no number leaves 0.
    std::sscanf(value.c_str(), "%u", &checksum);
    h.checksum = checksum;

    return SetOwnerError(0);
}

// ---------------------------------------------------------------------------------------------
// Writer base

int ZVDM_XmlParser_Writer::SetOwnerError(int code) {
    if (owner != nullptr) owner->lastError = code;
    return code;
}

int ZVDM_XmlParser_Writer::WriteFileHeader(ZVDM_XmlItem* root, const char* vendor) {
    return WriteHeaderElements(root, vendor, false);
}

int ZVDM_XmlParser_Writer::WriteFileHeaderV2(ZVDM_XmlItem* root, const char* vendor) {
    return WriteHeaderElements(root, vendor, true);
}

// Builds file-header under root from the owner's fileHeader, the program's own versions and the
// time. Any failure it returns after the null check has dropped the whole tree, root included.
int ZVDM_XmlParser_Writer::WriteHeaderElements(ZVDM_XmlItem* root, const char* vendor, bool v2) {
    if (root == nullptr || owner == nullptr) return SetOwnerError(ZVDM_ERR_NULL_POINTER);
    const FirmwareFileHeader& h = owner->fileHeader;

    // Asks for a line feed after the start tag, which the own layer reads as the mark of an
    // element that holds elements.
    ZVDM_XmlItem* header = NewItem(L"file-header", true, false);
    if (header == nullptr) {
        const int code = owner->lastError;
        DeleteRoots();
        return code;
    }
    // A refused header was already freed by AddChild, so the tree is what remains to drop.
    if (const int r = AddChild(root, header); r != 0) {
        DeleteRoots();
        return SetOwnerError(r);
    }

    // Makes one child of the header. The item ends up either attached or freed by AddChild, so the
    // lambda has nothing to release.
    auto add = [&](const wchar_t* name, const std::string& value) -> int {
        ZVDM_XmlItem* item = NewItem(name, false, false);
        if (item == nullptr) return owner->lastError;
        SetItemValue(item, Widen(value));
        return AddChild(header, item);
    };

    // Null and "" both mean kDefaultVendor, as they do when reading, so a file written without a
    // vendor is also accepted without one.
    const std::string vendorText = (vendor != nullptr && vendor[0] != '\0') ? vendor : kDefaultVendor;
    char checksum[32];
    // A checksum with its top bit set comes out negative: 0xFFFF0000 is written as "-65536", which
    // ReadHeaderElements turns back into the same 32 bits.
    std::snprintf(checksum, sizeof checksum, "%d", static_cast<int32_t>(h.checksum));

    // The order here is the order in the file. ReadHeaderElements searches forward in it, so an
    // element moved here must move there too.
    std::vector<std::pair<const wchar_t*, std::string>> elements;
    elements.emplace_back(L"document-type", h.documentType);
    elements.emplace_back(L"document-version", FormatVersionPair(h.documentVersion));
    if (v2) elements.emplace_back(L"min-tool-version", FormatVersionPair(h.minToolVersion));
    elements.emplace_back(L"vendor", vendorText);
    // The versions written are those of the running program, not the ones an earlier read left in
    // fileHeader.
    elements.emplace_back(v2 ? L"zvdm-core-version" : L"zvdm-version", kLibraryVersionText);
    if (v2) elements.emplace_back(L"zvdm-service-version", kToolVersionText);
    elements.emplace_back(L"date", LocalTimeText("%Y-%m-%d", owner->fixedTimestamp));
    // %X is the time format of the current locale, "13:05:09" in the C locale. With fixedTimestamp
    // set, date and time do not depend on the clock.
    elements.emplace_back(L"time", LocalTimeText("%X", owner->fixedTimestamp));
    elements.emplace_back(L"comment", h.comment);
    elements.emplace_back(L"checksum", checksum);

    for (const auto& [name, value] : elements) {
        if (const int r = add(name, value); r != 0) {
            DeleteRoots();
            return SetOwnerError(r);
        }
    }
    return SetOwnerError(0);
}

// ---------------------------------------------------------------------------------------------
// Reader over the own XML layer

int ZVDM_XmlParser_ZvdmReader::OpenFile(const char* path) {
    // Lets go of a file still open from an earlier call before the document takes a new one.
    CloseFile();
    return SetOwnerError(document.OpenFile(path, "r", false));
}

int ZVDM_XmlParser_ZvdmReader::CloseFile() {
    document.CloseFile();
    // Leaves lastError alone, unlike the tinyxml2 reader's CloseFile, so closing does not wipe the
    // code of a failed load.
    return 0;
}

int ZVDM_XmlParser_ZvdmReader::LoadDocument(const char* rootName) {
    // The steps run in this order and the first failure skips the rest: the declaration, then the
    // root tag, then the content.
    int r = document.CheckXmlDeclaration();
    if (r == 0)
        r = (rootName != nullptr && rootName[0] != '\0') ? document.CheckRootTag(rootName)
                                                         : document.CheckRootTag();
    if (r == 0) r = document.LoadDocument();
    // Reached after a failed check as well, so no outcome of the load leaves the file open.
    document.CloseFile();
    return SetOwnerError(r);
}

int ZVDM_XmlParser_ZvdmReader::LoadDocument() {
    return LoadDocument(nullptr);
}

int ZVDM_XmlParser_ZvdmReader::SetDocumentText(std::wstring_view text) {
    return SetOwnerError(document.SetDocumentText(text));
}

int ZVDM_XmlParser_ZvdmReader::TakeDocumentText(std::wstring&& text) {
    return SetOwnerError(document.TakeDocumentText(std::move(text)));
}

void ZVDM_XmlParser_ZvdmReader::DeleteRoots() {
    document.DeleteRoots();
}

int ZVDM_XmlParser_ZvdmReader::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    const int r = document.AddChild(parent, item);
    // A refused item is freed here, so the caller gives it up whatever the result and must not
    // touch it after a failure.
    if (r != 0 && item != nullptr) document.DeleteItem(item);
    return r;
}

void ZVDM_XmlParser_ZvdmReader::FreeItem(ZVDM_XmlItem* item) {
    if (item != nullptr) document.DeleteItem(item);
}

ZVDM_XmlItem* ZVDM_XmlParser_ZvdmReader::FindItemByAttributeName(std::wstring_view name,
                                                                 std::wstring_view attributeName, int level,
                                                                 bool next) {
    ZVDM_XmlItem* item = document.FindItemByAttributeName(name, attributeName, level, next);
    // A hit sets lastError to 0, so a code left by an earlier miss is not taken for this search's.
    SetOwnerError(item != nullptr ? 0 : document.GetLastError());
    return WithValueLineFeed(item);
}

ZVDM_XmlItem* ZVDM_XmlParser_ZvdmReader::FindNestedItem(std::wstring_view name, int level, bool next) {
    ZVDM_XmlItem* item = document.FindNestedItem(name, level, next);
    SetOwnerError(item != nullptr ? 0 : document.GetLastError());
    return WithValueLineFeed(item);
}

// ---------------------------------------------------------------------------------------------
// Reader over tinyxml2

ZVDM_XmlParser_TinyReader::ZVDM_XmlParser_TinyReader() = default;
// Defined where tinyxml2.h is included, because destroying the XMLDocument needs its full type.
ZVDM_XmlParser_TinyReader::~ZVDM_XmlParser_TinyReader() = default;

// Forgets the search position. Its pointers lead into the document, so this must go with every
// replacement of it; a null currentParent means that no search has gone below the root yet.
void ZVDM_XmlParser_TinyReader::Reset() {
    currentParent = nullptr;
    currentLevel = 0;
    for (auto& e : lastFoundByLevel) e = nullptr;
}

int ZVDM_XmlParser_TinyReader::OpenFile(const char* p) {
    document.reset();
    Reset();
    if (p == nullptr) return SetOwnerError(ZVDM_ERR_NULL_POINTER);
    // Just the path is kept. The file is opened in LoadDocument, so a missing file is reported
    // there and not here.
    path = p;
    document = std::make_unique<tinyxml2::XMLDocument>();
    return SetOwnerError(0);
}

int ZVDM_XmlParser_TinyReader::CloseFile() {
    document.reset();
    Reset();
    return SetOwnerError(0);
}

int ZVDM_XmlParser_TinyReader::LoadDocument(const char* rootName) {
    SetOwnerError(0);
    // There is no document until OpenFile or SetDocumentText has made one.
    if (!document) return SetOwnerError(ZVDM_ERR_NULL_POINTER);
    const int loaded = LoadTinyXmlFile(*document, path, kMaxFirmwareFileBytes, ZVDM_ERR_FILE_READ);
    if (loaded != 0 || document->RootElement() == nullptr) {
        CloseFile();
        // Set after CloseFile, which resets lastError to 0. A file that parses but has no root
        // element counts as unreadable too.
        return SetOwnerError(loaded != 0 ? loaded : ZVDM_ERR_FILE_READ);
    }
    // Without a name the root must be "Ulvo"; the comparison is exact, case included.
    const char* expected = (rootName != nullptr && rootName[0] != '\0') ? rootName : "Ulvo";
    if (std::string_view(document->RootElement()->Name()) != expected) {
        CloseFile();
        return SetOwnerError(ZVDM_XML_ERR_NO_ROOT_ELEMENT);
    }
    Reset();
    return 0;
}

int ZVDM_XmlParser_TinyReader::LoadDocument() {
    return LoadDocument(nullptr);
}

int ZVDM_XmlParser_TinyReader::SetDocumentText(std::wstring_view text) {
    document = std::make_unique<tinyxml2::XMLDocument>();
    // The old positions pointed into the document just replaced.
    Reset();
    const std::string narrow = XmlNarrow(text);
    document->Parse(narrow.data(), narrow.size());
    // Success means that a root element exists; unlike LoadDocument, its name is not compared.
    return SetOwnerError(document->RootElement() != nullptr ? 0 : ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

// The parent is not looked at, so it may be an item freed before, as file-header is while
// ReadHeaderElements hands back its children.
int ZVDM_XmlParser_TinyReader::AddChild(ZVDM_XmlItem*, ZVDM_XmlItem* item) {
    // Items are independent copies of the document's elements: handing one back frees it.
    delete item;
    return SetOwnerError(0);
}

ZVDM_XmlItem* ZVDM_XmlParser_TinyReader::FindItemByAttributeName(std::wstring_view name,
                                                                 std::wstring_view attributeName, int level,
                                                                 bool next) {
    // Tests the one element this search finds and does not go on to later siblings. The position
    // moves to it even when the attribute is missing, so calling again with next true tries the
    // following element.
    ZVDM_XmlItem* item = FindNestedItem(name, level, next);
    if (item == nullptr) return nullptr;
    for (const auto& a : item->attributes) {
        if (a.name == attributeName) {
            SetOwnerError(0);
            return item;
        }
    }
    delete item;
    // Needed after the delete because the successful search had set lastError to 0.
    SetOwnerError(ZVDM_XML_ERR_NO_ATTRIBUTE);
    return nullptr;
}

ZVDM_XmlItem* ZVDM_XmlParser_TinyReader::FindNestedItem(std::wstring_view wideName, int level, bool next) {
    if (!document || document->RootElement() == nullptr) {
        SetOwnerError(ZVDM_ERR_NULL_POINTER);
        return nullptr;
    }
    // level indexes lastFoundByLevel, so it must stay within 0 to kLevels - 1.
    if (level < 0 || static_cast<unsigned>(level) >= kLevels) {
        SetOwnerError(ZVDM_ERR_ARRAY_BOUNDARY);
        return nullptr;
    }
    // The search keeps a place between calls: currentParent is the element whose children are
    // searched, and lastFoundByLevel holds the last hit of each level. For "file-header" at 1 and
    // then "document-type" at 2, the root is the parent first; going to level 2 makes the header
    // found the parent.
    const unsigned L = static_cast<unsigned>(level);
    // The name's first blank-free token.
    std::string name = XmlNarrow(wideName);
    if (const size_t b = name.find_first_of(" \t\r\n"); b != std::string::npos) name.resize(b);
    if (name.size() > kMaxAttributeLength) name.resize(kMaxAttributeLength);

    const tinyxml2::XMLElement* root = document->RootElement();
    auto notFound = [&]() -> ZVDM_XmlItem* {
        SetOwnerError(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
        return nullptr;
    };
    // Copies name, text and attributes into a new item that the caller owns. It keeps no pointer
    // into the document and can outlive it.
    auto makeItem = [&](const tinyxml2::XMLElement* e) -> ZVDM_XmlItem* {
        auto* item = new ZVDM_XmlItem;
        item->name = XmlWiden(name);
        const char* text = e->GetText();
        // GetText gives null for an element that does not begin with text. The literal text
        // "(null)" is treated the same way, and the value stays empty.
        if (text != nullptr && std::string_view(text) != "(null)") {
            item->value = XmlWiden(CutText(text, kMaxAttributeLength));
        }
        // Attributes keep the order of the document, which is the order GetAttribute's index
        // counts in.
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
            item->attributes.push_back({XmlWiden(CutText(a->Name(), kMaxAttributeLength)),
                                        XmlWiden(CutText(a->Value(), kMaxAttributeLength))});
        }
        SetOwnerError(0);
        return item;
    };

    if (currentParent == nullptr) {
        if (L == 0) {
            // currentParent stays null here, so the root can be asked for again until a search
            // goes to level 1.
            lastFoundByLevel[0] = root;
            currentLevel = 0;
            if (name != root->Name()) return notFound();
            return makeItem(root);
        }
        // From the start position the root's children are the deepest that can be searched; going
        // further needs an element found at level 1.
        if (L != 1) return notFound();
        currentParent = root;
    } else if (L < currentLevel) {
        // Climbs one parent per level and forgets the hits of the levels it leaves. Going from 2
        // back to 1 clears entry 2 but keeps entry 1, so next can move on to the following sibling
        // there, and level 2 begins anew under it.
        for (unsigned lv = currentLevel; lv > L; --lv) {
            lastFoundByLevel[lv] = nullptr;
            const tinyxml2::XMLNode* up = currentParent->Parent();
            currentParent = up != nullptr ? up->ToElement() : nullptr;
            // The root's parent is the document, which is no element. Climbing past the root ends
            // here, with currentParent null again as after Reset.
            if (currentParent == nullptr) {
                currentLevel = L;
                return notFound();
            }
        }
    } else if (L > currentLevel) {
        // The last hit of the current level becomes the parent; without one there is nothing to go
        // down into.
        const tinyxml2::XMLElement* down = lastFoundByLevel[currentLevel];
        if (down == nullptr) return notFound();
        currentParent = down;
    }

    const tinyxml2::XMLElement* found = nullptr;
    // With next set but no hit at this level yet, the search starts at the first child, as it does
    // without next.
    if (next && lastFoundByLevel[L] != nullptr) {
        found = lastFoundByLevel[L]->NextSiblingElement(name.c_str());
    } else {
        found = currentParent->FirstChildElement(name.c_str());
    }
    currentLevel = L;
    // A miss leaves the level's last hit in place, so a later search with next still goes on from
    // that element.
    if (found == nullptr) return notFound();
    lastFoundByLevel[L] = found;
    return makeItem(found);
}

// ---------------------------------------------------------------------------------------------
// Writer over the own XML layer

void ZVDM_XmlParser_ZvdmWriter::SetHeaderComment(std::wstring_view text) {
    document.headerComment = text;
}

int ZVDM_XmlParser_ZvdmWriter::OpenFile(const char* path) {
    document.OpenFile(path, "w", true);
    return SetOwnerError(document.GetLastError());
}

int ZVDM_XmlParser_ZvdmWriter::CloseFile() {
    const int r = document.CloseFile();
    return SetOwnerError(r);
}

int ZVDM_XmlParser_ZvdmWriter::WriteDocument() {
    document.WriteDocument();
    return SetOwnerError(document.GetLastError());
}

std::wstring ZVDM_XmlParser_ZvdmWriter::BuildDocumentText() {
    SetOwnerError(0);
    return document.BuildDocumentText();
}

void ZVDM_XmlParser_ZvdmWriter::DeleteRoots() {
    document.DeleteRoots();
}

ZVDM_XmlItem* ZVDM_XmlParser_ZvdmWriter::NewItem(std::wstring_view name, bool newLineAfterStartTag,
                                                 bool isEmpty) {
    ZVDM_XmlItem* item = document.NewItem(name, newLineAfterStartTag, isEmpty);
    SetOwnerError(item != nullptr ? 0 : document.GetLastError());
    return item;
}

int ZVDM_XmlParser_ZvdmWriter::SetItemValue(ZVDM_XmlItem* item, std::wstring_view value) {
    // Returns the layer's code without recording it in lastError, as AddAttribute and AddChild
    // below do; WriteHeaderElements records AddChild's code itself.
    return document.SetItemValue(item, value);
}

int ZVDM_XmlParser_ZvdmWriter::AddAttribute(ZVDM_XmlItem* item, std::wstring_view name,
                                            std::wstring_view value) {
    return document.AddAttribute(item, name, value);
}

int ZVDM_XmlParser_ZvdmWriter::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    const int r = document.AddChild(parent, item);
    // As in the reader, a refused item is freed here and the caller must not use it again.
    if (r != 0 && item != nullptr) document.DeleteItem(item);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Base

void ZVDM_XmlParser_Base::SetFixedTimestamp(const std::tm* timestamp) {
    // The time is copied, so the caller's struct need not stay alive. Null goes back to the clock.
    if (timestamp != nullptr)
        fixedTimestamp = *timestamp;
    else
        fixedTimestamp.reset();
}

ZVDM_XmlParser_Base::ZVDM_XmlParser_Base(int expectedVersion, int readerKind, int /*reserved*/)
    : expectedDocumentVersion(expectedVersion) {
    // ReadHeaderElements skips texts that are empty or too long, so the fields need a defined
    // content from the start.
    fileHeader.Clear();
    // Any other readerKind leaves reader null. That is why the reading calls below test it and
    // answer ZVDM_ERR_NULL_POINTER, while the writer is there for every kind.
    if (readerKind == XML_READER_TINY) {
        reader = std::make_unique<ZVDM_XmlParser_TinyReader>();
    } else if (readerKind == XML_READER_ZVDM) {
        reader = std::make_unique<ZVDM_XmlParser_ZvdmReader>();
    }
    writer = std::make_unique<ZVDM_XmlParser_ZvdmWriter>();
    // Both keep the address of this object, through which they reach lastError and fileHeader, so
    // it must stay where it was built.
    if (reader) reader->owner = this;
    writer->owner = this;
}

ZVDM_XmlParser_Base::~ZVDM_XmlParser_Base() = default;

int ZVDM_XmlParser_Base::OpenFile(const char* path, const char* mode) {
    // The mode must be exactly "w" or "r": "rb" and null end in ZVDM_ERR_UNSUPPORTED.
    if (mode != nullptr && std::string_view(mode) == "w") return writer->OpenFile(path);
    if (mode != nullptr && std::string_view(mode) == "r") {
        if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
        return reader->OpenFile(path);
    }
    return SetLastError(ZVDM_ERR_UNSUPPORTED);
}

int ZVDM_XmlParser_Base::CloseFile() {
    // Closes the writer's file. The reader over the own layer has closed its file by the end of
    // LoadDocument.
    return writer->CloseFile();
}

int ZVDM_XmlParser_Base::LoadDocument(const char* rootName) {
    if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
    return reader->LoadDocument(rootName);
}

int ZVDM_XmlParser_Base::SetDocumentText(std::wstring_view text) {
    if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
    return reader->SetDocumentText(text);
}

int ZVDM_XmlParser_Base::TakeDocumentText(std::wstring&& text) {
    if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
    return reader->TakeDocumentText(std::move(text));
}

ZVDM_XmlItem* ZVDM_XmlParser_Base::FindNestedItem(std::wstring_view name, int level, bool next) {
    if (!reader) {
        SetLastError(ZVDM_ERR_NULL_POINTER);
        return nullptr;
    }
    return reader->FindNestedItem(name, level, next);
}

int ZVDM_XmlParser_Base::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    // isWriting decides whose tree takes the item, here and in DeleteRoots. OpenFile does not set
    // it, so it must be right before items are added.
    if (isWriting) return writer->AddChild(parent, item);
    if (!reader) {
        // Freed even though there is no reader, so that the caller gives the item up on this path
        // too.
        delete item;
        return SetLastError(ZVDM_ERR_NULL_POINTER);
    }
    return reader->AddChild(parent, item);
}

void ZVDM_XmlParser_Base::DiscardItem(ZVDM_XmlItem* item) {
    // For an item that was found but not attached; one passed to AddChild is no longer the
    // caller's to discard.
    if (reader) {
        reader->FreeItem(item);
    } else {
        delete item;
    }
}

void ZVDM_XmlParser_Base::DeleteRoots() {
    if (isWriting) {
        writer->DeleteRoots();
    } else if (reader) {
        reader->DeleteRoots();
    }
}

int ZVDM_XmlParser_Base::GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name,
                                      std::string& value) {
    if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
    return reader->GetAttribute(item, index, name, value);
}

ZVDM_XmlItem* ZVDM_XmlParser_Base::NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty) {
    return writer->NewItem(name, newLineAfterStartTag, isEmpty);
}

int ZVDM_XmlParser_Base::SetItemValue(ZVDM_XmlItem* item, std::wstring_view value) {
    return writer->SetItemValue(item, value);
}

int ZVDM_XmlParser_Base::AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value) {
    return writer->AddAttribute(item, name, value);
}

void ZVDM_XmlParser_Base::SetHeaderComment(std::wstring_view text) {
    writer->SetHeaderComment(text);
}

int ZVDM_XmlParser_Base::WriteDocument() {
    return writer->WriteDocument();
}

int ZVDM_XmlParser_Base::ReadFileHeader(ZVDM_XmlItem* root, const char* vendor) {
    if (!reader) return SetLastError(ZVDM_ERR_NULL_POINTER);
    // The expected version picks the layout before the file's own document-version has been read.
    if (expectedDocumentVersion == kDocumentVersion13) return reader->ReadFileHeader(root, vendor);
    if (expectedDocumentVersion == kDocumentVersion20) return reader->ReadFileHeaderV2(root, vendor);
    // For any other version nothing is read and the tree stays, unlike after a failure inside the
    // header.
    return SetLastError(ZVDM_XML_ERR_DOCUMENT_VERSION);
}

int ZVDM_XmlParser_Base::WriteFileHeader(ZVDM_XmlItem* root, const char* vendor) {
    if (expectedDocumentVersion == kDocumentVersion13)
        return SetLastError(writer->WriteFileHeader(root, vendor));
    if (expectedDocumentVersion == kDocumentVersion20)
        return SetLastError(writer->WriteFileHeaderV2(root, vendor));
    return SetLastError(ZVDM_XML_ERR_DOCUMENT_VERSION);
}

uint32_t ZVDM_XmlParser_Base::CalcCrc16(uint32_t initial, const unsigned char* data, size_t length) {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::CalcCrc16(initial, data, length);
}

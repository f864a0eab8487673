// Parser framework of the reader master database: the TinyXML walker, the own-layer writer
// and the base that joins them.
#include "files/master_db_parser.h"

#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <new>

#include "files/codec.h"
#include "files/tiny_xml_file.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"

namespace mdb {

// Reads like scanf's %d: leading blanks, one sign, then digits. pos and value change only on
// success, so a caller may preset a fallback. The width counts the sign but not the blanks: "-12"
// with width 2 gives -1 and leaves pos on the "2"; width 0 means no limit.
bool ScanInt(std::string_view text, size_t& pos, int& value, size_t width) {
    size_t p = pos;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r'))) ++p;
    size_t limit = width == 0 ? text.size() : std::min(text.size(), p + width);
    bool negative = false;
    if (p < limit && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    long long magnitude = 0;
    size_t digits = 0;
    while (p < limit && text[p] >= '0' && text[p] <= '9') {
        // Growth stops once the magnitude passes 2147483648, so it cannot overflow the long long,
        // while the remaining digits are still consumed. "99999999999" stops growing at 9999999999
        // and is then clamped to 2147483647.
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (text[p] - '0');
        ++p;
        ++digits;
    }
    if (digits == 0) return false;
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) signedValue = INT_MAX;
    if (signedValue < INT_MIN) signedValue = INT_MIN;
    value = static_cast<int>(signedValue);
    pos = p;
    return true;
}

// Text after the digits is ignored: "12ab" gives 12, while "ab" fails and leaves value alone.
bool ParseNumber(std::string_view text, int& value) {
    size_t pos = 0;
    return ScanInt(text, pos, value);
}

std::string NumberText(long long value) {
    return std::to_string(value);
}

// Tells whether a text would come back unchanged from a reader that collapses whitespace, so
// blanks at the ends, two blanks in a row and control characters are refused.
bool SurvivesCondensedText(std::string_view text) {
    if (text.empty()) return true;
    if (text.front() == ' ' || text.back() == ' ') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fail as
        // control characters.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == ' ' && i + 1 < text.size() && text[i + 1] == ' ') return false;
    }
    return true;
}

}  // namespace mdb

namespace {

// One byte per character, each cut to its low 8 bits.
std::string LowBytes(const std::wstring& text) {
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(text[i] & 0xFF));
    return bytes;
}

// The first blank-delimited word of an element name.
std::string NameWord(const std::wstring& name) {
    std::string narrow = LowBytes(name);
    size_t start = narrow.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return {};
    size_t end = narrow.find_first_of(" \t\r\n\v\f", start);
    return narrow.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Classic TinyXML matches a child "by name" against the value of any node (an element's name,
// a text's content, a comment's text); the node found must then be an element.
const tinyxml2::XMLNode* FirstNamed(const tinyxml2::XMLNode* node, const std::string& name) {
    for (; node != nullptr; node = node->NextSibling()) {
        const char* value = node->Value();
        if (value != nullptr && name == value) return node;
    }
    return nullptr;
}

}  // namespace

// ---- reader ---------------------------------------------------------------------------------

int ZVRD_XmlParser_Reader::Store(int code) {
    // Success is stored as well, so lastError speaks only of the latest call.
    owner->lastError = code;
    return code;
}

int ZVRD_XmlParser_Reader::GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name,
                                        std::string& value) {
    if (item == nullptr) return Store(ZVDM_ERR_NULL_POINTER);
    if (index < 0 || static_cast<size_t>(index) >= item->attributes.size())
        return Store(ZVDM_XML_ERR_NO_ATTRIBUTE);
    const ZVDM_XmlAttribute& attribute = item->attributes[static_cast<size_t>(index)];
    if (attribute.name.size() >= 256 || attribute.value.size() >= 256) return Store(ZVDM_ERR_STRING_TOO_LONG);
    name = XmlNarrow(attribute.name);
    value = XmlNarrow(attribute.value);
    return Store(ZVDM_OK);
}

ZVRD_XmlParser_TinyReader::ZVRD_XmlParser_TinyReader(ZVRD_XmlParser_Base* owner)
    : ZVRD_XmlParser_Reader(owner) {}

ZVRD_XmlParser_TinyReader::~ZVRD_XmlParser_TinyReader() = default;

void ZVRD_XmlParser_TinyReader::ClearLevels() {
    for (auto& element : lastFoundByLevel) element = nullptr;
}

// Touches no file yet: it makes an empty document and notes the path, and LoadDocument does the
// reading. A missing file therefore shows up there.
int ZVRD_XmlParser_TinyReader::OpenFile(const std::string& path) {
    CloseFile();
    currentParent = nullptr;
    document.reset(new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::COLLAPSE_WHITESPACE));
    if (!document) return Store(ZVDM_ERR_FILE_OPEN);
    documentPath = path;
    return Store(ZVDM_OK);
}

int ZVRD_XmlParser_TinyReader::CloseFile() {
    // The walk points into the document: forget it with the document.
    currentParent = nullptr;
    currentLevel = 0;
    ClearLevels();
    document.reset();
    return Store(ZVDM_OK);
}

// Needs an OpenFile before it. On a failed load or a wrong root the document is closed, so later
// lookups end with an error instead of walking the wrong tree.
int ZVRD_XmlParser_TinyReader::LoadDocument(const std::string& rootName) {
    Store(ZVDM_OK);
    if (!document) return Store(ZVDM_ERR_NULL_POINTER);
    // A reload replaces every node: no pointer of an earlier walk may survive it.
    currentParent = nullptr;
    currentLevel = 0;
    ClearLevels();
    const int loaded = LoadTinyXmlFile(*document, documentPath, kMaxMasterDbFileBytes, ZVDM_ERR_FILE_READ);
    if (loaded != 0 || document->RootElement() == nullptr) {
        CloseFile();
        // CloseFile has just stored success, so the error must be stored after it.
        return Store(loaded != 0 ? loaded : ZVDM_ERR_FILE_READ);
    }
    const std::string expected = rootName.empty() ? std::string("Ulvo") : rootName;
    if (expected != document->RootElement()->Name()) {
        CloseFile();
        return Store(ZVDM_XML_ERR_NO_ROOT_ELEMENT);
    }
    return Store(ZVDM_OK);
}

// The in-memory counterpart of OpenFile and LoadDocument together, without a check of the root's
// name. Success means that a root element was found.
int ZVRD_XmlParser_TinyReader::SetDocumentText(const std::wstring& text) {
    CloseFile();
    document.reset(new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::COLLAPSE_WHITESPACE));
    if (!document) return Store(ZVDM_ERR_FILE_OPEN);
    documentPath.clear();
    const std::string bytes = LowBytes(text);
    document->Parse(bytes.data(), bytes.size());
    return Store(document->RootElement() != nullptr ? ZVDM_OK : ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

// While reading, items are detached copies, and handing one back here frees it. The caller must
// not use the item afterwards.
int ZVRD_XmlParser_TinyReader::AddChild(ZVDM_XmlItem* /*parent*/, ZVDM_XmlItem* item) {
    Store(ZVDM_OK);
    delete item;
    return ZVDM_OK;
}

// Copies the element into an item of its own, which the caller owns until it passes it to
// AddChild. Attributes keep document order, on which GetAttribute's index relies.
ZVDM_XmlItem* ZVRD_XmlParser_TinyReader::NewItemFor(const std::wstring& name,
                                                    const tinyxml2::XMLElement* element) {
    auto* item = new (std::nothrow) ZVDM_XmlItem;
    if (item == nullptr) {
        Store(ZVDM_ERR_NO_MEMORY);
        return nullptr;
    }
    item->name = name;
    // A missing text reads as "(null)" in the classic reader; both mean "no value".
    const char* text = element->GetText();
    if (text != nullptr && std::strcmp(text, "(null)") != 0) item->value = XmlWiden(text);
    for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        item->attributes.push_back({XmlWiden(a->Name()), XmlWiden(a->Value())});
    Store(ZVDM_OK);
    return item;
}

// Walks the tree through three fields: currentParent is the element whose children were last
// searched, currentLevel their depth, and lastFoundByLevel the element last found at each depth.
// The wanted level decides whether to climb, stay or descend, then the children are searched by
// name. A lookup below the root that finds nothing leaves parent, level and the mark of the wanted
// level as they were, so the next one can try another name from the same place. The caller owns
// the item returned.
ZVDM_XmlItem* ZVRD_XmlParser_TinyReader::FindNestedItem(const std::wstring& name, unsigned level, bool next) {
    if (!document) {
        Store(ZVDM_ERR_NULL_POINTER);
        return nullptr;
    }
    if (level >= kTinyReaderLevels) {
        Store(ZVDM_ERR_ARRAY_BOUNDARY);
        return nullptr;
    }
    if (name.size() > kTinyReaderNameMax) {
        Store(ZVDM_ERR_STRING_TOO_LONG);
        return nullptr;
    }
    const std::string word = NameWord(name);
    auto notFound = [this]() -> ZVDM_XmlItem* {
        Store(ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
        return nullptr;
    };

    const tinyxml2::XMLElement* parent = nullptr;
    // No element below the root has been found yet. The root may be asked for at level 0,
    // repeatedly if need be, as this does not set currentParent; besides that only its children at
    // level 1 can be reached.
    if (currentParent == nullptr) {
        const tinyxml2::XMLElement* root = document->RootElement();
        if (root == nullptr) return notFound();
        if (level == 0) {
            currentLevel = 0;
            lastFoundByLevel[0] = root;
            if (word != root->Name()) return notFound();
            return NewItemFor(name, root);
        }
        if (level != 1) return notFound();
        parent = root;
    } else {
        parent = currentParent;
        if (level < currentLevel) {
            // Climbs one parent for each level and drops the marks on the way, since they belong
            // to a branch being left. From level 5 to 3 it clears marks 5 and 4 and goes up twice.
            // Climbing past the root gives "not found".
            for (unsigned l = currentLevel; l > level; --l) {
                lastFoundByLevel[l] = nullptr;
                const tinyxml2::XMLNode* up = parent->Parent();
                parent = up != nullptr ? up->ToElement() : nullptr;
                if (parent == nullptr) return notFound();
            }
        } else if (level > currentLevel) {
            // Going down searches the children of the element last found, so a caller must descend
            // one level at a time.
            parent = lastFoundByLevel[currentLevel];
            if (parent == nullptr) return notFound();
        }
    }

    const tinyxml2::XMLNode* node = nullptr;
    // Without a mark at this level, next has nothing to continue from and the search starts at the
    // first child.
    if (next && lastFoundByLevel[level] != nullptr)
        node = FirstNamed(lastFoundByLevel[level]->NextSibling(), word);
    else
        node = FirstNamed(parent->FirstChild(), word);
    const tinyxml2::XMLElement* element = node != nullptr ? node->ToElement() : nullptr;
    if (element == nullptr) return notFound();

    // Made before the position moves, so a failed allocation leaves the walk where it was.
    ZVDM_XmlItem* item = NewItemFor(name, element);
    if (item == nullptr) return nullptr;
    currentParent = parent;
    currentLevel = level;
    lastFoundByLevel[level] = element;
    return item;
}

// Tests only the one element that FindNestedItem gives and does not go on to the next sibling. The
// walk has moved to it even when the attribute is missing, so a repeated call with next continues
// behind it.
ZVDM_XmlItem* ZVRD_XmlParser_TinyReader::FindItemByAttributeName(const std::wstring& name,
                                                                 const std::wstring& attributeName,
                                                                 unsigned level, bool next) {
    ZVDM_XmlItem* item = FindNestedItem(name, level, next);
    if (item == nullptr) return nullptr;
    for (const ZVDM_XmlAttribute& attribute : item->attributes) {
        if (attribute.name == attributeName) {
            Store(ZVDM_OK);
            return item;
        }
    }
    AddChild(nullptr, item);
    Store(ZVDM_XML_ERR_NO_ATTRIBUTE);
    return nullptr;
}

// ---- writer ---------------------------------------------------------------------------------

int ZVRD_XmlParser_Writer::Store(int code) {
    owner->lastError = code;
    return code;
}

void ZVRD_XmlParser_Writer::SetFixedTimestamp(const std::tm* timestamp) {
    // The time is copied; null drops the fixed time and brings the clock back.
    if (timestamp != nullptr)
        fixedTimestamp = *timestamp;
    else
        fixedTimestamp.reset();
}

std::tm ZVRD_XmlParser_Writer::Timestamp() const {
    if (fixedTimestamp) return *fixedTimestamp;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

int ZVRD_XmlParser_ZvdmWriter::OpenFile(const std::string& path) {
    return Store(document.OpenFile(path.c_str(), "w", true));
}

int ZVRD_XmlParser_ZvdmWriter::CloseFile() {
    return Store(document.CloseFile());
}

int ZVRD_XmlParser_ZvdmWriter::WriteDocument() {
    return Store(document.WriteDocument());
}

std::wstring ZVRD_XmlParser_ZvdmWriter::BuildDocumentText() {
    std::wstring text = document.BuildDocumentText();
    Store(ZVDM_OK);
    return text;
}

ZVDM_XmlItem* ZVRD_XmlParser_ZvdmWriter::NewItem(const std::wstring& name, bool newLineAfterStartTag,
                                                 bool isEmpty) {
    ZVDM_XmlItem* item = document.NewItem(name, newLineAfterStartTag, isEmpty);
    Store(item != nullptr ? ZVDM_OK : document.GetLastError());
    return item;
}

int ZVRD_XmlParser_ZvdmWriter::SetItemValue(ZVDM_XmlItem* item, const std::wstring& value) {
    return Store(document.SetItemValue(item, value));
}

int ZVRD_XmlParser_ZvdmWriter::AddAttribute(ZVDM_XmlItem* item, const std::wstring& name,
                                            const std::wstring& value) {
    return Store(document.AddAttribute(item, name, value));
}

int ZVRD_XmlParser_ZvdmWriter::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    int result = document.AddChild(parent, item);
    // A refused item is deleted here, so the caller has given it away in either case and must not
    // touch it after a failure.
    if (result != ZVDM_OK && item != nullptr) document.DeleteItem(item);
    return Store(result);
}

// ---- base -----------------------------------------------------------------------------------

ZVRD_XmlParser_Base::ZVRD_XmlParser_Base()
    : reader(std::make_unique<ZVRD_XmlParser_TinyReader>(this)),
      writer(std::make_unique<ZVRD_XmlParser_ZvdmWriter>(this)) {}

ZVRD_XmlParser_Base::~ZVRD_XmlParser_Base() = default;

int ZVRD_XmlParser_Base::OpenFile(const std::string& path, const std::string& mode) {
    // Picks the side but does not set isWriting; that is up to the caller, as in ReadFile.
    if (mode == "w") return writer->OpenFile(path);
    if (mode == "r") return reader->OpenFile(path);
    lastError = ZVDM_ERR_UNSUPPORTED;
    return lastError;
}

int ZVRD_XmlParser_Base::LoadDocument(const std::string& rootName) {
    return reader->LoadDocument(rootName);
}

int ZVRD_XmlParser_Base::ReadFileHeader(ZVDM_XmlItem* root, const std::string& vendor) {
    return reader->ReadFileHeader(root, vendor);
}

int ZVRD_XmlParser_Base::WriteFileHeader(ZVDM_XmlItem* root, const std::string& vendor) {
    int result = writer->WriteFileHeader(root, vendor);
    if (result != ZVDM_OK) lastError = result;
    return result;
}

void ZVRD_XmlParser_Base::SetHeaderComment(const std::wstring& text) {
    writer->SetHeaderComment(text);
}

ZVDM_XmlItem* ZVRD_XmlParser_Base::FindNestedItem(const std::wstring& name, unsigned level, bool next) {
    return reader->FindNestedItem(name, level, next);
}

ZVDM_XmlItem* ZVRD_XmlParser_Base::FindItemByAttributeName(const std::wstring& name,
                                                           const std::wstring& attributeName, unsigned level,
                                                           bool next) {
    return reader->FindItemByAttributeName(name, attributeName, level, next);
}

int ZVRD_XmlParser_Base::GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name,
                                      std::string& value) {
    return reader->GetAttribute(item, index, name, value);
}

int ZVRD_XmlParser_Base::AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) {
    // The same call hands an item to the document when writing and deletes it when reading, so
    // isWriting must match the side in use.
    return isWriting ? writer->AddChild(parent, item) : reader->AddChild(parent, item);
}

void ZVRD_XmlParser_Base::DeleteRoots() {
    if (isWriting)
        writer->DeleteRoots();
    else
        reader->DeleteRoots();
}

ZVDM_XmlItem* ZVRD_XmlParser_Base::NewItem(const std::wstring& name, bool newLineAfterStartTag,
                                           bool isEmpty) {
    return writer->NewItem(name, newLineAfterStartTag, isEmpty);
}

int ZVRD_XmlParser_Base::SetItemValue(ZVDM_XmlItem* item, const std::wstring& value) {
    return writer->SetItemValue(item, value);
}

int ZVRD_XmlParser_Base::AddAttribute(ZVDM_XmlItem* item, const std::wstring& name,
                                      const std::wstring& value) {
    return writer->AddAttribute(item, name, value);
}

int ZVRD_XmlParser_Base::WriteDocument() {
    return writer->WriteDocument();
}

int ZVRD_XmlParser_Base::CloseFile() {
    return writer->CloseFile();
}

uint32_t ZVRD_XmlParser_Base::CalcCrc16OfInt(uint32_t crc, int32_t value) {
    // The "::" is needed: without it the member would call itself without end. A negative value
    // wraps, so -1 goes in as 0xFFFFFFFF.
    return ::CalcCrc16OfInt(crc, static_cast<uint32_t>(value));
}

// Gives true for an element that is present but empty, with an empty text; on false, text is
// untouched. The value is copied before AddChild, which frees the item while isWriting is 0.
bool ZVRD_XmlParser_Base::TakeText(const wchar_t* name, unsigned level, bool next, std::string& text) {
    ZVDM_XmlItem* item = FindNestedItem(name, level, next);
    if (item == nullptr) return false;
    text = XmlNarrow(item->value);
    AddChild(nullptr, item);
    return true;
}

// Moves the position onto an element without reading it, so that lookups one level deeper search
// its children.
bool ZVRD_XmlParser_Base::TakeElement(const wchar_t* name, unsigned level, bool next) {
    ZVDM_XmlItem* item = FindNestedItem(name, level, next);
    if (item == nullptr) return false;
    AddChild(nullptr, item);
    return true;
}

// Builds an element and hands it to parent. The pointer returned is for further use only, not for
// deleting; null means that nothing was added.
ZVDM_XmlItem* ZVRD_XmlParser_Base::AddTextElement(ZVDM_XmlItem* parent, const wchar_t* name,
                                                  std::string_view text, bool newLineAfterStartTag) {
    ZVDM_XmlItem* item = NewItem(name, newLineAfterStartTag, false);
    if (item == nullptr) return nullptr;
    // An empty text makes the element an empty-element tag.
    SetItemValue(item, XmlWiden(text));
    // Needs isWriting set: the reader's AddChild would delete the item and still give success.
    if (AddChild(parent, item) != ZVDM_OK) return nullptr;
    return item;
}

ZVDM_XmlItem* ZVRD_XmlParser_Base::AddNumberElement(ZVDM_XmlItem* parent, const wchar_t* name,
                                                    long long value) {
    return AddTextElement(parent, name, mdb::NumberText(value));
}

// The item returned serves as parent for the elements inside; like AddTextElement, this needs
// isWriting set.
ZVDM_XmlItem* ZVRD_XmlParser_Base::AddContainer(ZVDM_XmlItem* parent, const wchar_t* name) {
    ZVDM_XmlItem* item = NewItem(name, true, false);
    if (item == nullptr) return nullptr;
    if (AddChild(parent, item) != ZVDM_OK) return nullptr;
    return item;
}

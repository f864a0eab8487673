#pragma once
// Parser framework of the reader master database.
//
// ZVRD_XmlParser_Base owns the header record, the last error, a reading/writing switch and two
// back ends: ZVRD_XmlParser_TinyReader reads through a TinyXML-style document (tinyxml2),
// ZVRD_XmlParser_ZvdmWriter builds and writes through the library's own XML layer. File
// classes see only the base's element operations, so reading and writing code have the same
// shape: find or create an item, take or set its value, hand it to AddChild with its parent.
//
// Reading walks the document level by level (the root element is level 0): FindNestedItem
// looks for an element among the children of the element last found one level up, or, with
// `next`, among the siblings that follow the element last found at the same level. Items the
// reader hands out are detached copies without children (name, text, attributes); handing
// one back through AddChild frees it.
//
// Texts of the document are read the way the classic TinyXML default reads them: leading and
// trailing white space of an element's text is dropped and every run of white space inside it
// becomes one blank. Attribute values stay as they stand.
//
// Results are 0 or a negative error code (library/base/errors.h), also stored in lastError.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/master_db_records.h"
#include "files/parameter_description.h"
#include "library/base/xml_document.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

class ZVRD_XmlParser_Base;

// Longest vendor text and root-element name the file classes accept (-107 beyond).
constexpr size_t kMasterDbVendorMax = 100;
constexpr size_t kMasterDbRootNameMax = 63;
// Nesting levels the reader can walk (0 .. kTinyReaderLevels - 1; deeper finds give -104).
constexpr unsigned kTinyReaderLevels = 20;
// Longest element name a find accepts (-107 beyond).
constexpr size_t kTinyReaderNameMax = 1023;

// ---- value conversions shared by the file classes -------------------------------------------

namespace mdb {

// Reads a signed decimal integer the way "%d" (or "%<width>d" with width > 0) does: leading
// white space skipped, an optional sign, then digits; at most `width` characters of sign and
// digits. Advances pos past what was read. False when no digit follows; value unchanged then.
// Values beyond the int range are clamped.
bool ScanInt(std::string_view text, size_t& pos, int& value, size_t width = 0);
// The first word of text read as a decimal integer; false (value unchanged) when it is none.
bool ParseNumber(std::string_view text, int& value);
// "%d" text of a number.
std::string NumberText(long long value);
// True when text reads back unchanged through an element of a document read with white space
// condensed: no leading or trailing white space, no run of two white-space characters, no
// white space other than the blank, no control character.
bool SurvivesCondensedText(std::string_view text);

}  // namespace mdb

// ---- reader back end ------------------------------------------------------------------------

class ZVRD_XmlParser_Reader {
  public:
    explicit ZVRD_XmlParser_Reader(ZVRD_XmlParser_Base* owner) : owner(owner) {}
    virtual ~ZVRD_XmlParser_Reader() = default;
    ZVRD_XmlParser_Reader(const ZVRD_XmlParser_Reader&) = delete;
    ZVRD_XmlParser_Reader& operator=(const ZVRD_XmlParser_Reader&) = delete;

    // Reads "file-header" under the root into the owner's fileHeader. The vendor names the
    // file variant: empty for the maker's own database ("Zorv Vantral").
    virtual int ReadFileHeader(ZVDM_XmlItem* root, const std::string& vendor);
    // A parameter description from the children of `parent` at `level`.
    virtual int ReadParameter(ParameterDescription& parameter, ZVDM_XmlItem* parent, unsigned level);
    // The children of "gui" at `level` into parameter.gui.
    virtual int ReadGuiControl(ParameterDescription& parameter, ZVDM_XmlItem* guiItem, unsigned level);
    // The "dependency" children of "dependency-list" at `level`.
    virtual int ReadDependencyList(GuiControlDescription& gui, ZVDM_XmlItem* listItem, unsigned level);

    // Forgets any document and prepares one for the file at path (nothing is read yet).
    virtual int OpenFile(const std::string& path) = 0;
    // Drops the document.
    virtual int CloseFile() = 0;
    // Loads the file named at OpenFile; its root element must be rootName ("Ulvo" when empty).
    // 0; -121 no document; -132 not loadable or no root element; -201 another root.
    virtual int LoadDocument(const std::string& rootName) = 0;
    // Parses a text held in memory in place of OpenFile and LoadDocument (each character cut
    // to its low 8 bits). 0; -203 no root element.
    virtual int SetDocumentText(const std::wstring& text) = 0;
    // Nothing to free when reading.
    virtual void DeleteRoots() = 0;
    // Hands an item back: frees it. The parent is not used.
    virtual int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) = 0;
    // FindNestedItem, and the item must have an attribute of that name (else freed, -206).
    virtual ZVDM_XmlItem* FindItemByAttributeName(const std::wstring& name, const std::wstring& attributeName,
                                                  unsigned level, bool next) = 0;
    // The element `name` at `level` (see the file comment). New item or nullptr with -203
    // (not found), -104 (level too deep), -107 (name too long), -121 (no document).
    virtual ZVDM_XmlItem* FindNestedItem(const std::wstring& name, unsigned level, bool next) = 0;

    // The attribute at index as narrow texts. 0; -121 no item; -206 index out of range;
    // -107 name or value of 256 or more characters.
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value);

  protected:
    int Store(int code);
    ZVRD_XmlParser_Base* owner;
};

class ZVRD_XmlParser_TinyReader : public ZVRD_XmlParser_Reader {
  public:
    explicit ZVRD_XmlParser_TinyReader(ZVRD_XmlParser_Base* owner);
    ~ZVRD_XmlParser_TinyReader() override;

    int OpenFile(const std::string& path) override;
    int CloseFile() override;
    int LoadDocument(const std::string& rootName) override;
    int SetDocumentText(const std::wstring& text) override;
    void DeleteRoots() override {}
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) override;
    ZVDM_XmlItem* FindItemByAttributeName(const std::wstring& name, const std::wstring& attributeName,
                                          unsigned level, bool next) override;
    ZVDM_XmlItem* FindNestedItem(const std::wstring& name, unsigned level, bool next) override;

    bool HasDocument() const { return document != nullptr; }

  private:
    ZVDM_XmlItem* NewItemFor(const std::wstring& name, const tinyxml2::XMLElement* element);
    void ClearLevels();

    unsigned currentLevel = 0;
    std::unique_ptr<tinyxml2::XMLDocument> document;
    std::string documentPath;
    const tinyxml2::XMLElement* currentParent = nullptr;
    const tinyxml2::XMLElement* lastFoundByLevel[kTinyReaderLevels] = {};
};

// ---- writer back end ------------------------------------------------------------------------

class ZVRD_XmlParser_Writer {
  public:
    explicit ZVRD_XmlParser_Writer(ZVRD_XmlParser_Base* owner) : owner(owner) {}
    virtual ~ZVRD_XmlParser_Writer() = default;
    ZVRD_XmlParser_Writer(const ZVRD_XmlParser_Writer&) = delete;
    ZVRD_XmlParser_Writer& operator=(const ZVRD_XmlParser_Writer&) = delete;

    virtual void SetHeaderComment(const std::wstring& text) = 0;
    // Writes "file-header" under the root from the owner's fileHeader.
    virtual int WriteFileHeader(ZVDM_XmlItem* root, const std::string& vendor);
    // The elements of a parameter description, appended to `parent`.
    virtual int WriteParameter(const ParameterDescription& parameter, ZVDM_XmlItem* parent);
    // The children of "gui" from parameter.gui.
    virtual int WriteGuiControl(const ParameterDescription& parameter, ZVDM_XmlItem* guiItem);
    // One "dependency" per rule under "dependency-list".
    virtual int WriteDependencyList(const GuiControlDescription& gui, ZVDM_XmlItem* listItem);

    // Opens the file for writing (the declaration and the header comment start the text).
    virtual int OpenFile(const std::string& path) = 0;
    virtual int CloseFile() = 0;
    // Writes the tree built so far and frees it.
    virtual int WriteDocument() = 0;
    // The tree built so far as text (no declaration); the tree is freed.
    virtual std::wstring BuildDocumentText() = 0;
    virtual void DeleteRoots() = 0;
    virtual ZVDM_XmlItem* NewItem(const std::wstring& name, bool newLineAfterStartTag, bool isEmpty) = 0;
    virtual int SetItemValue(ZVDM_XmlItem* item, const std::wstring& value) = 0;
    virtual int AddAttribute(ZVDM_XmlItem* item, const std::wstring& name, const std::wstring& value) = 0;
    // Attaches the item to parent (or makes it the root). On failure the item is freed, so a
    // caller never keeps an item it cannot place.
    virtual int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) = 0;

    // Date and time that WriteFileHeader writes; the current local time unless fixed here
    // (the generator of the shipped sample database fixes it so its output is reproducible).
    void SetFixedTimestamp(const std::tm* timestamp);

  protected:
    int Store(int code);
    std::tm Timestamp() const;
    ZVRD_XmlParser_Base* owner;
    std::optional<std::tm> fixedTimestamp;
};

class ZVRD_XmlParser_ZvdmWriter : public ZVRD_XmlParser_Writer {
  public:
    explicit ZVRD_XmlParser_ZvdmWriter(ZVRD_XmlParser_Base* owner) : ZVRD_XmlParser_Writer(owner) {}

    void SetHeaderComment(const std::wstring& text) override { document.headerComment = text; }
    int OpenFile(const std::string& path) override;
    int CloseFile() override;
    int WriteDocument() override;
    std::wstring BuildDocumentText() override;
    void DeleteRoots() override { document.DeleteRoots(); }
    ZVDM_XmlItem* NewItem(const std::wstring& name, bool newLineAfterStartTag, bool isEmpty) override;
    int SetItemValue(ZVDM_XmlItem* item, const std::wstring& value) override;
    int AddAttribute(ZVDM_XmlItem* item, const std::wstring& name, const std::wstring& value) override;
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) override;

  private:
    ZVRD_XMLBase document;
};

// ---- base -----------------------------------------------------------------------------------

class ZVRD_XmlParser_Base {
  public:
    ZVRD_XmlParser_Base();
    virtual ~ZVRD_XmlParser_Base();
    ZVRD_XmlParser_Base(const ZVRD_XmlParser_Base&) = delete;
    ZVRD_XmlParser_Base& operator=(const ZVRD_XmlParser_Base&) = delete;

    virtual int ReadFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                         const uint8_t* key, size_t keyLength) = 0;
    virtual int WriteFile(const std::string& path, const std::string& vendor, const std::string& rootName,
                          const uint8_t* key, size_t keyLength) = 0;

    // Mode "w": the writer's file; "r": the reader's document; other modes -118.
    int OpenFile(const std::string& path, const std::string& mode);
    int LoadDocument(const std::string& rootName);
    int ReadFileHeader(ZVDM_XmlItem* root, const std::string& vendor);
    int WriteFileHeader(ZVDM_XmlItem* root, const std::string& vendor);
    void SetHeaderComment(const std::wstring& text);
    ZVDM_XmlItem* FindNestedItem(const std::wstring& name, unsigned level, bool next);
    ZVDM_XmlItem* FindItemByAttributeName(const std::wstring& name, const std::wstring& attributeName,
                                          unsigned level, bool next);
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value);
    // Writing: attaches the item. Reading: hands it back (frees it).
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item);
    void DeleteRoots();
    ZVDM_XmlItem* NewItem(const std::wstring& name, bool newLineAfterStartTag, bool isEmpty);
    int SetItemValue(ZVDM_XmlItem* item, const std::wstring& value);
    int AddAttribute(ZVDM_XmlItem* item, const std::wstring& name, const std::wstring& value);
    int WriteDocument();
    int CloseFile();
    void ClearFileHeader() { fileHeader.Clear(); }
    static uint32_t CalcCrc16OfInt(uint32_t crc, int32_t value);

    // ---- helpers of the file classes (reading) ----
    // Finds an element, takes its text (low 8 bits of each character) and hands the item
    // back. False when not found (lastError holds the reason).
    bool TakeText(const wchar_t* name, unsigned level, bool next, std::string& text);
    // Finds an element and hands it back at once: the walk now stands on it.
    bool TakeElement(const wchar_t* name, unsigned level, bool next);

    // ---- helpers of the file classes (writing) ----
    // A new element under parent with the given text (nothing written for an empty text:
    // the element is written empty). nullptr on failure, the reason in lastError.
    ZVDM_XmlItem* AddTextElement(ZVDM_XmlItem* parent, const wchar_t* name, std::string_view text,
                                 bool newLineAfterStartTag = false);
    ZVDM_XmlItem* AddNumberElement(ZVDM_XmlItem* parent, const wchar_t* name, long long value);
    ZVDM_XmlItem* AddContainer(ZVDM_XmlItem* parent, const wchar_t* name);

    ZVRD_XmlParser_Reader& Reader() { return *reader; }
    ZVRD_XmlParser_Writer& Writer() { return *writer; }

    MasterDbFileHeader fileHeader;
    int lastError = 0;
    uint8_t isWriting = 0;

  protected:
    std::unique_ptr<ZVRD_XmlParser_TinyReader> reader;
    std::unique_ptr<ZVRD_XmlParser_ZvdmWriter> writer;
};

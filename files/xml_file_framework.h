#pragma once
// The framework under the firmware update file classes. The file classes never talk to an XML
// library directly: they derive from ZVDM_XmlParser_Base, which owns one reader and one
// writer behind two abstract interfaces and forwards a small set of element operations to the
// side that is active. The base also reads and writes the "file-header" element both formats
// share, and holds the switches and the last error of a read.
//
// Readers: ZVDM_XmlParser_ZvdmReader over the library's own XML layer (what both firmware
// file classes use) and ZVDM_XmlParser_TinyReader over tinyxml2 (selectable by kind, used by
// no file class). Writer: ZVDM_XmlParser_ZvdmWriter over the own layer.
//
// Items: finds hand out new ZVDM_XmlItem records that belong to the caller until they are
// given to AddChild. With the own layer, AddChild attaches them to the document's tree so
// that one DeleteRoots frees everything; the tinyxml2 reader's items are independent copies,
// which its AddChild frees at once. Either way a found item must not be used after AddChild.
// DiscardItem frees a found item, with what was given to it, without waiting for DeleteRoots.
//
// Concurrency: one file object is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/firmware_data.h"
#include "library/base/xml_document.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

class ZVDM_XmlParser_Base;

// Which reader the base creates.
enum XmlReaderKind : int {
    XML_READER_NONE = 0,
    XML_READER_ZVDM = 1,  // the library's own XML layer
    XML_READER_TINY = 2,  // tinyxml2
};

// Document versions, major * 256 + minor.
constexpr int kDocumentVersion13 = 0x0103;
constexpr int kDocumentVersion20 = 0x0200;

// Texts the header carries.
constexpr const char* kDefaultVendor = "Zorv Vantral";
constexpr const char* kLibraryVersionText = "05.06.03";  // "zvdm-version" / "zvdm-core-version"
constexpr const char* kToolVersionText = "08.11.00";     // "zvdm-service-version"

// Longest element value the file classes take, in characters.
constexpr size_t kMaxElementValueLength = 511;

// Element text as narrow bytes (each character's low byte).
std::string ItemValueNarrow(const ZVDM_XmlItem* item);

class ZVDM_XmlParser_Reader {
  public:
    virtual ~ZVDM_XmlParser_Reader() = default;

    // Reads the 1.x "file-header" below root into the owner's fileHeader; the vendor element
    // must equal the expected vendor (empty = "Zorv Vantral"). 0 or an ErrorCode; on failure
    // the fields read so far stay and DeleteRoots has been called.
    virtual int ReadFileHeader(ZVDM_XmlItem* root, const char* vendor);
    virtual int OpenFile(const char* path) = 0;
    virtual int CloseFile() = 0;
    virtual int LoadDocument(const char* rootName) = 0;
    virtual int LoadDocument() = 0;
    virtual int SetDocumentText(std::wstring_view text) = 0;
    // The same, taking the text over where the reader can (the text is left unspecified).
    virtual int TakeDocumentText(std::wstring&& text) { return SetDocumentText(text); }
    virtual void DeleteRoots() = 0;
    // Takes the item over (see the note on items above). On failure the item is freed.
    virtual int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) = 0;
    virtual ZVDM_XmlItem* FindItemByAttributeName(std::wstring_view name, std::wstring_view attributeName,
                                                  int level, bool next) = 0;
    virtual ZVDM_XmlItem* FindNestedItem(std::wstring_view name, int level, bool next) = 0;

    // The 2.0 header: as ReadFileHeader with "min-tool-version", "zvdm-core-version" and
    // "zvdm-service-version".
    int ReadFileHeaderV2(ZVDM_XmlItem* root, const char* vendor);
    // The attribute at index as narrow texts. 0; -121 no item; -206 no such attribute;
    // -107 name or value longer than 255 characters.
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value);

    // Frees an item the reader handed out (with the items given to it by AddChild) instead of
    // keeping it until DeleteRoots.
    virtual void FreeItem(ZVDM_XmlItem* item) = 0;

    ZVDM_XmlParser_Base* owner = nullptr;

  protected:
    int SetOwnerError(int code);

  private:
    int ReadHeaderElements(ZVDM_XmlItem* root, const char* vendor, bool v2);
};

class ZVDM_XmlParser_Writer {
  public:
    virtual ~ZVDM_XmlParser_Writer() = default;

    virtual void SetHeaderComment(std::wstring_view text) = 0;
    // Builds the 1.x "file-header" below root from the owner's fileHeader.
    virtual int WriteFileHeader(ZVDM_XmlItem* root, const char* vendor);
    virtual int OpenFile(const char* path) = 0;
    virtual int CloseFile() = 0;
    virtual int WriteDocument() = 0;
    virtual std::wstring BuildDocumentText() = 0;
    virtual void DeleteRoots() = 0;
    virtual ZVDM_XmlItem* NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty) = 0;
    virtual int SetItemValue(ZVDM_XmlItem* item, std::wstring_view value) = 0;
    virtual int AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value) = 0;
    // Takes the item over; on failure the item is freed.
    virtual int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) = 0;

    // The 2.0 header: with "min-tool-version", "zvdm-core-version" and "zvdm-service-version".
    int WriteFileHeaderV2(ZVDM_XmlItem* root, const char* vendor);

    ZVDM_XmlParser_Base* owner = nullptr;

  protected:
    int SetOwnerError(int code);

  private:
    int WriteHeaderElements(ZVDM_XmlItem* root, const char* vendor, bool v2);
};

class ZVDM_XmlParser_ZvdmReader : public ZVDM_XmlParser_Reader {
  public:
    // A firmware file's elements are taken where the format places them: the finds at a level
    // take the elements at that depth only, never one of that name deeper down.
    ZVDM_XmlParser_ZvdmReader() { document.SetFindsByDepth(true); }

    int OpenFile(const char* path) override;
    int CloseFile() override;
    int LoadDocument(const char* rootName) override;
    int LoadDocument() override;
    int SetDocumentText(std::wstring_view text) override;
    int TakeDocumentText(std::wstring&& text) override;
    void DeleteRoots() override;
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) override;
    ZVDM_XmlItem* FindItemByAttributeName(std::wstring_view name, std::wstring_view attributeName, int level,
                                          bool next) override;
    ZVDM_XmlItem* FindNestedItem(std::wstring_view name, int level, bool next) override;
    void FreeItem(ZVDM_XmlItem* item) override;

    ZVDM_XMLBase document;
};

class ZVDM_XmlParser_TinyReader : public ZVDM_XmlParser_Reader {
  public:
    // Levels below the root element the reader keeps track of.
    static constexpr unsigned kLevels = 20;

    ZVDM_XmlParser_TinyReader();
    ~ZVDM_XmlParser_TinyReader() override;

    int OpenFile(const char* path) override;
    int CloseFile() override;
    int LoadDocument(const char* rootName) override;
    int LoadDocument() override;
    int SetDocumentText(std::wstring_view text) override;
    void DeleteRoots() override {}
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) override;
    ZVDM_XmlItem* FindItemByAttributeName(std::wstring_view name, std::wstring_view attributeName, int level,
                                          bool next) override;
    // Levels count from the root element (0); a level of kLevels or more gives -104.
    ZVDM_XmlItem* FindNestedItem(std::wstring_view name, int level, bool next) override;
    void FreeItem(ZVDM_XmlItem* item) override { delete item; }

  private:
    void Reset();

    unsigned currentLevel = 0;
    std::unique_ptr<tinyxml2::XMLDocument> document;
    std::string path;
    const tinyxml2::XMLElement* currentParent = nullptr;
    const tinyxml2::XMLElement* lastFoundByLevel[kLevels] = {};
};

class ZVDM_XmlParser_ZvdmWriter : public ZVDM_XmlParser_Writer {
  public:
    void SetHeaderComment(std::wstring_view text) override;
    int OpenFile(const char* path) override;
    int CloseFile() override;
    int WriteDocument() override;
    std::wstring BuildDocumentText() override;
    void DeleteRoots() override;
    ZVDM_XmlItem* NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty) override;
    int SetItemValue(ZVDM_XmlItem* item, std::wstring_view value) override;
    int AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value) override;
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item) override;

    ZVDM_XMLBase document;
};

// Base of the firmware update file classes.
class ZVDM_XmlParser_Base {
  public:
    // expectedDocumentVersion: 0x0103 or 0x0200; readerKind: XmlReaderKind; the third
    // argument is kept for the callers that pass it and not used.
    ZVDM_XmlParser_Base(int expectedDocumentVersion, int readerKind, int reserved);
    virtual ~ZVDM_XmlParser_Base();
    ZVDM_XmlParser_Base(const ZVDM_XmlParser_Base&) = delete;
    ZVDM_XmlParser_Base& operator=(const ZVDM_XmlParser_Base&) = delete;

    // ---- the file classes' operations ----
    // key / keyLength: the key of the keyed header checksum (keyLength 0: no key).
    virtual int ReadFileInfo(const char* path, const char* vendor, const char* rootName,
                             const unsigned char* key, int keyLength, bool withData) = 0;
    virtual int ReadFile(const char* path, const char* vendor, const char* rootName, const unsigned char* key,
                         int keyLength) = 0;
    virtual int WriteFile(const char* path, const char* vendor, const char* rootName,
                          const unsigned char* key, int keyLength) = 0;
    // The keyed checksum over the content, before the key.
    virtual uint32_t CalcChecksum() = 0;

    // ---- element operations, forwarded to the reader or writer ----
    // mode "w": the writer opens; "r": the reader opens; other modes -118.
    int OpenFile(const char* path, const char* mode);
    int CloseFile();
    int LoadDocument(const char* rootName);
    int SetDocumentText(std::wstring_view text);
    // SetDocumentText taking the text over (see the reader).
    int TakeDocumentText(std::wstring&& text);
    ZVDM_XmlItem* FindNestedItem(std::wstring_view name, int level, bool next);
    // To the writer while isWriting, else to the reader. Takes the item over.
    int AddChild(ZVDM_XmlItem* parent, ZVDM_XmlItem* item);
    // Frees a found item that was not given to AddChild, with its children, at once.
    void DiscardItem(ZVDM_XmlItem* item);
    void DeleteRoots();
    int GetAttribute(const ZVDM_XmlItem* item, int index, std::string& name, std::string& value);
    ZVDM_XmlItem* NewItem(std::wstring_view name, bool newLineAfterStartTag, bool isEmpty);
    int SetItemValue(ZVDM_XmlItem* item, std::wstring_view value);
    int AddAttribute(ZVDM_XmlItem* item, std::wstring_view name, std::wstring_view value);
    void SetHeaderComment(std::wstring_view text);
    int WriteDocument();
    // The 1.x or 2.0 header, by expectedDocumentVersion; other versions -207.
    int ReadFileHeader(ZVDM_XmlItem* root, const char* vendor);
    int WriteFileHeader(ZVDM_XmlItem* root, const char* vendor);
    void ClearFileHeader() { fileHeader.Clear(); }

    void SetVerifyChecksum(bool on) { verifyChecksum = on ? 1 : 0; }
    void SetLoadData(bool on) { loadData = on ? 1 : 0; }
    // "min-tool-version" a 2.0 writer puts into the files it makes (major * 256 + minor).
    void SetMinToolVersion(int version) { minToolVersionSetting = version; }
    // The "date" and "time" the writer puts into the header: this moment (nullptr, the
    // default) or a fixed one, so a sample file is written with the same bytes every time.
    void SetFixedTimestamp(const std::tm* timestamp);
    int SetLastError(int code) { return lastError = code; }
    int GetLastError() const { return lastError; }

    static uint32_t CalcCrc16(uint32_t initial, const unsigned char* data, size_t length);

    // ---- state ----
    FirmwareFileHeader fileHeader;
    int32_t isLoaded = 0;  // 1 once a read has walked the whole document
    int32_t lastError = 0;
    uint8_t isWriting = 0;       // AddChild / DeleteRoots go to the writer
    uint8_t verifyChecksum = 1;  // ReadFile tests the keyed header checksum
    uint8_t loadData = 1;        // ReadFile decodes the "data" payloads
    int32_t expectedDocumentVersion = 0;
    int32_t minToolVersionSetting = 0;
    std::optional<std::tm> fixedTimestamp;
    std::unique_ptr<ZVDM_XmlParser_Reader> reader;  // may be null
    std::unique_ptr<ZVDM_XmlParser_ZvdmWriter> writer;
};

// The XML file framework under the firmware file classes: header read and write, attribute
// access, reader choice, the tinyxml2 reader, and the key setting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "files/firmware_file_key.h"
#include "files/xml_file_framework.h"
#include "library/base/errors.h"
#include "tests/common/temp_dir.h"

namespace {

// A base with the file operations stubbed, to reach the framework on its own.
class Parser : public ZVDM_XmlParser_Base {
  public:
    Parser(int version, int kind) : ZVDM_XmlParser_Base(version, kind, 1) {}
    int ReadFileInfo(const char*, const char*, const char*, const unsigned char*, int, bool) override {
        return 0;
    }
    int ReadFile(const char*, const char*, const char*, const unsigned char*, int) override { return 0; }
    int WriteFile(const char*, const char*, const char*, const unsigned char*, int) override { return 0; }
    uint32_t CalcChecksum() override { return 0; }
};

// The checksum stands last in the header, so leaving it out lets a test see that the fields before
// it are still read. Both versions are spliced in as given, which allows malformed ones such as
// "x".
std::wstring Header13(const std::wstring& version, const std::wstring& zvdm, bool withChecksum = true) {
    return L"<Ulvo>\n<file-header>\n<document-type>Reader Firmware Update File</document-type>\n"
           L"<document-version>" +
           version + L"</document-version>\n<vendor>Zorv Vantral</vendor>\n<zvdm-version>" + zvdm +
           L"</zvdm-version>\n<date>x</date>\n<time>y</time>\n<comment>c</comment>\n" +
           (withChecksum ? L"<checksum>77</checksum>\n" : L"") + L"</file-header>\n</Ulvo>\n";
}

// Runs one header read from text alone, with no file: the text is set, the root is looked up at
// level 0 and attached without a parent, and ReadFileHeader then works from that root. DeleteRoots
// clears the tree so that the same parser can take the next text.
int ReadHeader(Parser& p, const std::wstring& text, const char* vendor = "") {
    // The parser is reused from case to case; without this, a field left over from the last header
    // could satisfy a check.
    p.ClearFileHeader();
    EXPECT_EQ(p.SetDocumentText(text), 0);
    ZVDM_XmlItem* root = p.FindNestedItem(L"Ulvo", 0, false);
    // Nothing has been attached yet, so there is no tree to delete; the caller gets the code the
    // lookup stored.
    if (root == nullptr) return p.GetLastError();
    p.AddChild(nullptr, root);
    const int r = p.ReadFileHeader(root, vendor);
    p.DeleteRoots();
    return r;
}

TEST(XmlFileFramework, HeaderVersionsAndVendor) {
    for (int kind : {XML_READER_ZVDM, XML_READER_TINY}) {
        SCOPED_TRACE(kind);
        Parser p(0x0103, kind);
        struct Case {
            const wchar_t* version;
            int32_t expected;
        };
        // The major number goes into the high byte and the minor into the low byte, both read as
        // decimal: "1.10" gives 0x010A, not 0x0110. A missing minor counts as 0, text without a
        // number gives 0, and a part is taken modulo 256, so 257 becomes 1.
        const Case cases[] = {
            {L"1.3", 0x0103}, {L"1.10", 0x010A}, {L"2", 0x0200}, {L"x", 0}, {L"257.1", 0x0101}};
        for (const auto& c : cases) {
            ASSERT_EQ(ReadHeader(p, Header13(c.version, L"05.06.03")), 0);
            EXPECT_EQ(p.fileHeader.documentVersion, c.expected);
            EXPECT_EQ(p.fileHeader.zvdmCoreVersion, 0x050603);
            EXPECT_EQ(p.fileHeader.documentType, "Reader Firmware Update File");
            EXPECT_EQ(p.fileHeader.vendor, "Zorv Vantral");
            EXPECT_EQ(p.fileHeader.comment, "c");
            EXPECT_EQ(p.fileHeader.checksum, 77u);
        }
        // The vendor is compared exactly, and one trailing blank is enough to refuse the file. The
        // empty vendor passed in the loop above accepts the same header.
        EXPECT_EQ(ReadHeader(p, Header13(L"1.3", L"05.06.03"), "Zorv Vantral "), ZVDM_XML_ERR_FILE_TYPE);
        EXPECT_EQ(ReadHeader(p, Header13(L"1.3", L"05.06.03"), "Zorv Vantral"), 0);
        // No checksum: the lookup's code; the fields before it are filled.
        EXPECT_EQ(ReadHeader(p, Header13(L"1.3", L"05.06.03", false)), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
        EXPECT_EQ(p.fileHeader.comment, "c");
        EXPECT_EQ(p.fileHeader.documentVersion, 0x0103);
    }
    Parser other(0x0300, XML_READER_ZVDM);
    EXPECT_EQ(ReadHeader(other, Header13(L"1.3", L"05.06.03")), ZVDM_XML_ERR_DOCUMENT_VERSION);
}

TEST(XmlFileFramework, GetAttributeLimits) {
    Parser p(0x0200, XML_READER_ZVDM);
    ZVDM_XmlItem item;
    item.attributes.push_back({L"verify", L"1"});
    std::string name, value;
    EXPECT_EQ(p.GetAttribute(&item, 0, name, value), 0);
    EXPECT_EQ(name, "verify");
    EXPECT_EQ(value, "1");
    // The item has one attribute, so index 0 is the only valid one; the index equal to the count
    // and a negative one are refused alike.
    EXPECT_EQ(p.GetAttribute(&item, 1, name, value), ZVDM_XML_ERR_NO_ATTRIBUTE);
    EXPECT_EQ(p.GetAttribute(&item, -1, name, value), ZVDM_XML_ERR_NO_ATTRIBUTE);
    EXPECT_EQ(p.GetAttribute(nullptr, 0, name, value), ZVDM_ERR_NULL_POINTER);
    // 255 characters is the longest value that is handed out; 256 is refused with an error, not
    // cut short.
    item.attributes[0].value = std::wstring(255, L'a');
    EXPECT_EQ(p.GetAttribute(&item, 0, name, value), 0);
    item.attributes[0].value = std::wstring(256, L'a');
    EXPECT_EQ(p.GetAttribute(&item, 0, name, value), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(p.GetLastError(), ZVDM_ERR_STRING_TOO_LONG);
}

TEST(XmlFileFramework, ReaderChoiceAndOpenModes) {
    TempDir dir;
    Parser none(0x0200, 3);
    EXPECT_EQ(none.reader, nullptr);
    EXPECT_NE(none.writer, nullptr);
    // Only the sign is checked here: opening for reading has to fail when there is no reader.
    EXPECT_LT(none.OpenFile(dir.File("a.xml").c_str(), "r"), 0);
    EXPECT_EQ(none.FindNestedItem(L"x", 0, false), nullptr);
    // Append mode is refused before the file system is touched, so no empty file may be left
    // behind.
    EXPECT_EQ(none.OpenFile(dir.File("a.xml").c_str(), "a"), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(none.GetLastError(), ZVDM_ERR_UNSUPPORTED);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.xml")));
    // The writer side works without a reader.
    none.isWriting = 1;
    ZVDM_XmlItem* root = none.NewItem(L"Zorv", true, false);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(none.AddChild(nullptr, root), 0);
    // Packed as major and minor bytes: 0x080B is written as "8.11" and 0x0200 as "2.0".
    none.fileHeader.minToolVersion = 0x080B;
    none.fileHeader.documentVersion = 0x0200;
    // The header goes into the item tree before a file is open; WriteDocument puts it out later.
    // The empty vendor comes out as "Zorv Vantral" in the text checked below.
    EXPECT_EQ(none.WriteFileHeader(root, ""), 0);
    EXPECT_EQ(none.OpenFile(dir.File("w.xml").c_str(), "w"), 0);
    EXPECT_EQ(none.WriteDocument(), 0);
    EXPECT_EQ(none.CloseFile(), 0);
    const std::string text = TempDir::Read(dir.File("w.xml"));
    // One unbroken string checks the order of the elements as well as their values. It stops at
    // the date, whose value is not fixed.
    EXPECT_NE(
        text.find("<document-version>2.0</document-version>\n<min-tool-version>8.11</min-tool-version>\n"
                  "<vendor>Zorv Vantral</vendor>\n<zvdm-core-version>05.06.03</zvdm-core-version>\n"
                  "<zvdm-service-version>08.11.00</zvdm-service-version>\n<date>"),
        std::string::npos);

    Parser tiny(0x0103, XML_READER_TINY);
    EXPECT_NE(dynamic_cast<ZVDM_XmlParser_TinyReader*>(tiny.reader.get()), nullptr);
    Parser own(0x0103, XML_READER_ZVDM);
    EXPECT_NE(dynamic_cast<ZVDM_XmlParser_ZvdmReader*>(own.reader.get()), nullptr);
}

TEST(XmlFileFramework, TinyReaderNavigatesByLevel) {
    TempDir dir;
    Parser p(0x0103, XML_READER_TINY);
    const std::string path =
        dir.Write("t.xml",
                  "<?xml version=\"1.0\"?>\n<Ulvo><a>1</a><b x=\"y\">(null)</b><c><d>4</d><d>5</d></c>"
                  "<e>6</e></Ulvo>");
    ASSERT_EQ(p.OpenFile(path.c_str(), "r"), 0);
    ASSERT_EQ(p.LoadDocument(""), 0);
    // Gives "-" for a missing item, to tell it from an item with an empty value, and appends each
    // attribute as "|name=value". The text is built before the item is handed to AddChild.
    auto find = [&](const wchar_t* name, int level, bool next) -> std::wstring {
        ZVDM_XmlItem* item = p.FindNestedItem(name, level, next);
        if (item == nullptr) return L"-";
        std::wstring v = item->value;
        for (const auto& a : item->attributes) v += L"|" + a.name + L"=" + a.value;
        p.AddChild(nullptr, item);
        return v;
    };
    // The order of these calls matters, since each search with next set goes on from where the
    // last one at that level stopped. Level 0 is the root, level 1 its children and level 2 the
    // children of "c".
    EXPECT_EQ(find(L"Ulvo", 0, false), L"");
    EXPECT_EQ(find(L"a", 1, false), L"1");
    EXPECT_EQ(find(L"b", 1, true), L"|x=y");  // "(null)" counts as no text
    EXPECT_EQ(find(L"c", 1, true), L"");
    EXPECT_EQ(find(L"d", 2, false), L"4");
    EXPECT_EQ(find(L"d", 2, true), L"5");
    EXPECT_EQ(find(L"d", 2, true), L"-");
    EXPECT_EQ(p.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    // The failed search at level 2 has not moved the position at level 1, so the walk goes on from
    // "c" to "e".
    EXPECT_EQ(find(L"e", 1, true), L"6");
    // A level out of range has its own code, distinct from that of a name not found.
    EXPECT_EQ(find(L"a", 20, false), L"-");
    EXPECT_EQ(p.GetLastError(), ZVDM_ERR_ARRAY_BOUNDARY);
    ZVDM_XmlParser_Reader& reader = *p.reader;
    ZVDM_XmlItem* item = reader.FindItemByAttributeName(L"b", L"x", 1, false);
    ASSERT_NE(item, nullptr);
    p.AddChild(nullptr, item);
    // "a" exists but has no attribute "x", so the code names the attribute, not the element.
    EXPECT_EQ(reader.FindItemByAttributeName(L"a", L"x", 1, false), nullptr);
    EXPECT_EQ(p.GetLastError(), ZVDM_XML_ERR_NO_ATTRIBUTE);

    ASSERT_EQ(p.OpenFile(path.c_str(), "r"), 0);
    EXPECT_EQ(p.LoadDocument("Zorv"), ZVDM_XML_ERR_NO_ROOT_ELEMENT);
    ASSERT_EQ(p.OpenFile(dir.Write("bad.xml", "not xml").c_str(), "r"), 0);
    EXPECT_EQ(p.LoadDocument(""), ZVDM_ERR_FILE_READ);
    EXPECT_EQ(p.SetDocumentText(L"no root"), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

TEST(FirmwareFileKeySetting, DefaultOrSetting) {
    // The setting may come from the environment the tests run in, so it is removed before the
    // default is read.
    unsetenv(kFirmwareFileKeySetting);
    FirmwareFileKey def{};
    ASSERT_EQ(GetFirmwareFileKey(def), 0);
    EXPECT_NE(def, FirmwareFileKey{});

    // Sixteen hex digits in either case make eight bytes, the first pair first: "01" gives 0x01
    // and the closing "EF" gives 0xEF.
    setenv(kFirmwareFileKeySetting, "0123456789abcdEF", 1);
    FirmwareFileKey key{};
    ASSERT_EQ(GetFirmwareFileKey(key), 0);
    EXPECT_EQ(key, (FirmwareFileKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));

    // Too few digits, a last character that is no hex digit, and two digits too many: the length
    // must match exactly.
    for (const char* bad : {"0123", "0123456789abcdEG", "0123456789abcdEF00"}) {
        setenv(kFirmwareFileKeySetting, bad, 1);
        // Starts from a known key to show that a refused setting leaves the caller's key as it
        // was.
        FirmwareFileKey kept = def;
        EXPECT_EQ(GetFirmwareFileKey(kept), ZVDM_ERR_PARAMETER) << bad;
        EXPECT_EQ(kept, def);
    }
    // The environment belongs to the whole process; left set, the last bad value would make later
    // key lookups in it fail.
    unsetenv(kFirmwareFileKeySetting);
}

}  // namespace

// XML document layer: reading a firmware-update-shaped document through nested and windowed
// finds, the start-tag and content rules, entities, the writer's shapes, file checks and
// loads (CRLF, bytes above 0x7F, pieces), and documents read on two threads at once.
#include "library/base/xml_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/base/errors.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/folder_names.h"
#include "tests/common/temp_dir.h"

namespace {

// The caller owns found items; these tests hold them here.
XmlItemPtr Take(ZVDM_XmlItem* item) {
    // A null result gives an empty pointer, so a failed find can be compared with nullptr or
    // tested with ASSERT_TRUE. When the result of Take is not kept, the item is released at the
    // end of that statement.
    return XmlItemPtr(item);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text, such as "\n" to "\r\n", is not replaced again. `from` must not be empty: it would
    // match at each new position and the loop would not end.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// Laid out as firmware update files are: optional elements left out ("min-tool-version",
// "date", "bank-number"), an empty element ("comment") before filled ones, "data" after
// "data-length", a partitioned controller, and an element name that is the prefix of others
// ("data" against "data-length").
const char* const kFirmwareFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<Zorv>\n"
    "<file-header>\n"
    "<document-type>Reader Firmware Update File</document-type>\n"
    "<document-version>2.0</document-version>\n"
    "<vendor>Zorv Vantral</vendor>\n"
    "<comment/>\n"
    "<checksum>4711</checksum>\n"
    "</file-header>\n"
    "<reader>\n"
    "<reader-type>77</reader-type>\n"
    "<port-type>TCP</port-type>\n"
    "<port-type>USB</port-type>\n"
    "<reader-revision>1</reader-revision>\n"
    "</reader>\n"
    "<controller>\n"
    "<controller-type>2</controller-type>\n"
    "<firmware-version>01.02.03</firmware-version>\n"
    "<checksum>9</checksum>\n"
    "<data-length>4</data-length>\n"
    "<data>QUJD</data>\n"
    "</controller>\n"
    "<controller>\n"
    "<controller-type>3</controller-type>\n"
    "<firmware-version>04.05.06</firmware-version>\n"
    "<checksum>10</checksum>\n"
    "<data-length>0</data-length>\n"
    "<data/>\n"
    "<partition no=\"1\">\n"
    "<checksum>11</checksum>\n"
    "<data-length>4</data-length>\n"
    "<data>REVG</data>\n"
    "</partition>\n"
    "<partition no=\"2\">\n"
    "<checksum>12</checksum>\n"
    "<data-length>4</data-length>\n"
    "<data>R0hJ</data>\n"
    "</partition>\n"
    "</controller>\n"
    "</Zorv>\n";

// What a reader of that file collects: one line per lookup, "name=value", "name/" for an
// empty element, "name!code" for a failed one. Every lookup below the root continues after
// the element found before at its level, as the firmware file reader does.
std::vector<std::string> ReadFirmwareShape(ZVDM_XMLBase& doc) {
    std::vector<std::string> got;
    auto look = [&](const wchar_t* name, int level) -> XmlItemPtr {
        // `next` is false for the root alone, so a second call on the same document starts again
        // at the top. The thread test relies on this when it reads one document 300 times.
        XmlItemPtr item = Take(doc.FindNestedItem(name, level, level > 0));
        const std::string n = XmlNarrow(name);
        // The error code is read before another call on the document can replace it.
        if (!item)
            got.push_back(n + "!" + std::to_string(doc.GetLastError()));
        else
            got.push_back(item->isEmpty ? n + "/" : n + "=" + XmlNarrow(item->value));
        return item;
    };
    XmlItemPtr root = look(L"Zorv", 0);
    if (!root) return got;
    // A find opens the window that the finds one level deeper search, so "file-header" has to be
    // found before its children, and "reader" before "reader-type".
    look(L"file-header", 1);
    // The names are asked for in file order. A missing one must not cost the lookups behind it:
    // after "min-tool-version" fails, "vendor" is still found, and after "date" fails, "comment"
    // is.
    for (const wchar_t* name : {L"document-type", L"document-version", L"min-tool-version", L"vendor",
                                L"date", L"comment", L"checksum"})
        look(name, 2);
    look(L"reader", 1);
    look(L"reader-type", 2);
    // The last pass fails on purpose and records "port-type!-203" after TCP and USB. The miss ends
    // the loop but not the section, since "reader-revision" is found next.
    while (look(L"port-type", 2)) {
    }
    look(L"reader-revision", 2);
    // Moving on to the next controller moves the level 1 window, and the level 2 lookups start
    // over inside it. This keeps the elements of one name apart: "checksum" reads 4711 in the
    // header, 9 and 10 in the controllers, 11 and 12 in the partitions.
    while (look(L"controller", 1)) {
        // In the second controller "data" is empty while its partitions hold filled ones. The
        // expected "data/" shows that the lookup takes the controller's own element and not "REVG"
        // from the first partition.
        for (const wchar_t* name :
             {L"controller-type", L"bank-number", L"firmware-version", L"checksum", L"data-length", L"data"})
            look(name, 2);
        // The first controller has no partition, so the loop ends at once with "partition!-203".
        // In the second it runs twice before the same miss.
        while (look(L"partition", 2)) {
            for (const wchar_t* name : {L"checksum", L"data-length", L"data"}) look(name, 3);
        }
    }
    return got;
}

// -203 is the code GetLastError gives for an element that is not found. A line that ends in "="
// stands for a parent: a line feed follows its start tag, so it has no value, yet it is not an
// empty element, which would end in "/".
const std::vector<std::string> kFirmwareShapeExpected = {
    "Zorv=",
    "file-header=",
    "document-type=Reader Firmware Update File",
    "document-version=2.0",
    "min-tool-version!-203",
    "vendor=Zorv Vantral",
    "date!-203",
    "comment/",
    "checksum=4711",
    "reader=",
    "reader-type=77",
    "port-type=TCP",
    "port-type=USB",
    "port-type!-203",
    "reader-revision=1",
    "controller=",
    "controller-type=2",
    "bank-number!-203",
    "firmware-version=01.02.03",
    "checksum=9",
    "data-length=4",
    "data=QUJD",
    "partition!-203",
    "controller=",
    "controller-type=3",
    "bank-number!-203",
    "firmware-version=04.05.06",
    "checksum=10",
    "data-length=0",
    "data/",
    "partition=",
    "checksum=11",
    "data-length=4",
    "data=REVG",
    "partition=",
    "checksum=12",
    "data-length=4",
    "data=R0hJ",
    "partition!-203",
    "controller!-203",
};

TEST(XmlFirmwareShape, NestedLookupsInFileOrderFromMemory) {
    ZVDM_XMLBase doc;
    // SetDocumentText feeds the finds without a file, so a failure here points at the finds and
    // not at opening or loading.
    doc.SetDocumentText(XmlWiden(kFirmwareFile));
    EXPECT_EQ(ReadFirmwareShape(doc), kFirmwareShapeExpected);
}

// The file is read the way every reader opens one; CRLF line ends read exactly like LF, in
// both document classes.
TEST(XmlFirmwareShape, ReadFromFileWithLfAndCrLf) {
    TempDir dir;
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        const std::string text = crlf ? ReplaceAll(kFirmwareFile, "\n", "\r\n") : std::string(kFirmwareFile);
        const std::string path = dir.Write("fw.ulvo.fw.xml", text);
        ZVDM_XMLBase doc;
        ZVRD_XMLBase other;
        // The cast gives both entries of the braced list one pointer type, which the loop needs to
        // deduce its range, and one body then checks both classes.
        for (ZVDM_XMLBase* d : {&doc, static_cast<ZVDM_XMLBase*>(&other)}) {
            ASSERT_EQ(d->OpenFile(path.c_str(), "r", false), 0);
            // The checks and the load share one open file. Whatever a check has read, LoadDocument
            // must still deliver the whole text, which the comparison of documentText proves.
            EXPECT_EQ(d->CheckXmlDeclaration(), 0);
            EXPECT_EQ(d->CheckRootTag("Zorv"), 0);
            // Without an argument the check expects a root of its own: "<Zorv>" fails here, while
            // "<Ulvo>" passes in the piece-boundary test below. The two forms also report a miss
            // with different codes.
            EXPECT_EQ(d->CheckRootTag(), ZVDM_XML_ERR_NO_ROOT_ELEMENT);
            EXPECT_EQ(d->CheckRootTag("Ulvo"), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
            ASSERT_EQ(d->LoadDocument(), 0);
            EXPECT_EQ(d->CloseFile(), 0);
            // Both passes compare with the LF text, so in the CRLF pass the load has to drop the
            // CR of each pair.
            EXPECT_EQ(d->documentText, XmlWiden(kFirmwareFile));
            EXPECT_EQ(d->xmlVersion, L"1.0");
            EXPECT_EQ(d->xmlEncoding, L"utf-8");
            EXPECT_EQ(d->xmlStandalone, L"yes");
            EXPECT_EQ(ReadFirmwareShape(*d), kFirmwareShapeExpected);
        }
    }
}

// Found items hang under their parents, so one DeleteRoots frees the lot (ASan checks that
// nothing leaks).
TEST(XmlFirmwareShape, FoundItemsAttachedUnderTheirParents) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(XmlWiden(kFirmwareFile));
    // The pointers stay raw because AddChild hands each item over to the tree. An XmlItemPtr
    // beside it would be a second owner and free the item again.
    ZVDM_XmlItem* root = doc.FindNestedItem(L"Zorv", 0, false);
    ASSERT_NE(root, nullptr);
    // A null parent makes the item the root of the document.
    ASSERT_EQ(doc.AddChild(nullptr, root), 0);
    // `next` is allowed before anything was found at this level: the search then begins with the
    // first child in the parent's window.
    ZVDM_XmlItem* header = doc.FindNestedItem(L"file-header", 1, true);
    ASSERT_EQ(doc.AddChild(root, header), 0);
    ZVDM_XmlItem* type = doc.FindNestedItem(L"document-type", 2, true);
    ASSERT_EQ(doc.AddChild(header, type), 0);
    EXPECT_EQ(doc.GetRoot(), root);
    EXPECT_EQ(root->children.at(0)->children.at(0)->value, L"Reader Firmware Update File");
    // From here on root, header and type point to freed items and must not be used.
    doc.DeleteRoots();
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

// ---- FindItem and its window ------------------------------------------------------------------

TEST(XmlFindItem, WindowOverAnElementFindsItsChildren) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(
        L"<?xml version=\"1.0\"?>\n<cfg>\n<a>outside</a>\n<block id=\"1\">\n<a>one</a>\n</block>\n"
        L"<block id=\"2\">\n<c>two</c>\n</block>\n</cfg>\n");
    // The three flags say, in order, whether to search inside the window, whether the found
    // element becomes the window, and whether to continue after the element found before.
    XmlItemPtr block = Take(doc.FindItem(L"block", false, true, false));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->newLineAfterStartTag, 1);
    ASSERT_EQ(block->attributes.size(), 1u);
    EXPECT_EQ(block->attributes[0].value, L"1");

    // A search of the whole document would meet "outside" first. Getting "one" shows that the find
    // stayed inside the first block.
    XmlItemPtr a = Take(doc.FindItem(L"a", true, false, false));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, L"one");
    // "c" stands in the second block, so a window that ran past the first "</block>" would find
    // it. The miss leaves the position alone: the `next` search below still continues behind this
    // block.
    EXPECT_EQ(Take(doc.FindItem(L"c", true, false, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);

    // `next` in whole-document mode: the next "block" after the one that set the window.
    XmlItemPtr second = Take(doc.FindItem(L"block", false, true, true));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->attributes.at(0).value, L"2");
    XmlItemPtr c = Take(doc.FindItem(L"c", true, false, false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->value, L"two");
    // After the second block the search ends with a miss and does not wrap round to the first.
    EXPECT_EQ(Take(doc.FindItem(L"block", false, true, true)), nullptr);
}

TEST(XmlFindItem, EmptyElementOfTheNameIsReturnedFirst) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(L"<r>\n<v>filled</v>\n<v/>\n<w>\n<v>inner</v>\n<v/>\n</w>\n</r>\n");
    // The first "v" in the text is filled, yet the empty one behind it is returned: this find
    // prefers an empty element to the order in the text.
    XmlItemPtr v = Take(doc.FindItem(L"v", false, false, false));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->isEmpty, 1);
    EXPECT_EQ(v->value, L"");

    XmlItemPtr w = Take(doc.FindItem(L"w", false, true, false));
    ASSERT_TRUE(w);
    // The same preference holds inside a window: "inner" comes first in "w" and is passed over.
    XmlItemPtr inner = Take(doc.FindItem(L"v", true, false, false));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->isEmpty, 1);
}

TEST(XmlFindItem, ElementWhoseNameOnlyBeginsWithTheSearchedNameStopsTheSearch) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(L"<r>\n<data-array name=\"x\">\n</data-array>\n<data>AB</data>\n</r>\n");
    // "<data-array" begins with "<data", and the search ends there without reaching the exact
    // element behind it. The code differs from a plain miss, so a caller can tell the two cases
    // apart.
    EXPECT_EQ(Take(doc.FindItem(L"data", false, false, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_NOT_WELL_FORMED);
}

TEST(XmlFindItem, EmptyDocumentAndUnknownElement) {
    ZVDM_XMLBase doc;
    // Without any text both finds report missing data. Only once a text is set does an unknown
    // name count as an element that was not found.
    EXPECT_EQ(Take(doc.FindItem(L"a", false, false, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_NO_PROTOCOL_DATA);
    EXPECT_EQ(Take(doc.FindNestedItem(L"a", 0, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_NO_PROTOCOL_DATA);
    doc.SetDocumentText(L"<r>\n<a>1</a>\n</r>\n");
    EXPECT_EQ(Take(doc.FindItem(L"b", false, false, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

// ---- start tag, attributes and content -------------------------------------------------------

struct ContentCase {
    // Holds an element named "e"; the test puts a short declaration and a line feed in front of
    // it.
    const wchar_t* text;
    const wchar_t* value;
    // 1 when a line feed, or CR and line feed, directly follows the start tag.
    uint8_t newLine;
    // 1 for the "/>" form alone: "<e></e>" has no value either but is expected to give 0.
    uint8_t isEmpty;
    // The number of attributes read before reading ended, which can be less than the tag shows:
    // `a="1" b=2` gives 1.
    size_t attributes;
};

class XmlContentRule : public ::testing::TestWithParam<ContentCase> {};

TEST_P(XmlContentRule, ValueFlagsAndAttributes) {
    const ContentCase& c = GetParam();
    ZVDM_XMLBase doc;
    doc.SetDocumentText(std::wstring(L"<?xml?>\n") + c.text);
    XmlItemPtr item = Take(doc.FindItem(L"e", false, false, false));
    ASSERT_TRUE(item) << doc.GetLastError();
    EXPECT_EQ(item->value, c.value);
    EXPECT_EQ(item->newLineAfterStartTag, c.newLine);
    EXPECT_EQ(item->isEmpty, c.isEmpty);
    EXPECT_EQ(item->attributes.size(), c.attributes);
}

// googletest finds this overload through the argument's namespace and prints the markup of a
// failing case in place of the raw bytes of the struct.
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << XmlNarrow(c.text);
}

// The last argument names the cases by position, Case0, Case1 and so on, so a case inserted in the
// middle renames those behind it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, XmlContentRule,
    ::testing::Values(ContentCase{L"<e>text</e>", L"text", 0, 0, 0},
                      // A line feed after the start tag marks a parent: no value, whatever follows.
                      ContentCase{L"<e>\ntext</e>", L"", 1, 0, 0},
                      ContentCase{L"<e>\r\ntext</e>", L"", 1, 0, 0},
                      ContentCase{L"<e><c>1</c></e>", L"", 0, 0, 0},
                      // Text first: the value runs to the end tag, child markup included.
                      ContentCase{L"<e>x<c>1</c></e>", L"x<c>1</c>", 0, 0, 0},
                      ContentCase{L"<e a=\"1\" b=\"2\">v</e>", L"v", 0, 0, 2},
                      ContentCase{L"<e a=\"1\" b=\"2\" >v</e>", L"v", 0, 0, 2},
                      ContentCase{L"<e a=\"1\" b=\"2\" />", L"", 0, 1, 2},
                      ContentCase{L"<e a=\"1\"/>", L"", 0, 1, 1}, ContentCase{L"<e/>", L"", 0, 1, 0},
                      ContentCase{L"<e></e>", L"", 0, 0, 0},
                      // Unquoted value: reading stops, the attributes before it stay, no error.
                      ContentCase{L"<e a=\"1\" b=2>v</e>", L"v", 0, 0, 1}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return "Case" + std::to_string(info.index); });

TEST(XmlAttributes, NamesAndValuesAsWritten) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(L"<?xml?>\n<e  two=\"2\"  one=\"&lt;1&gt;\"/>\n");
    XmlItemPtr item = Take(doc.FindItem(L"e", false, false, false));
    ASSERT_TRUE(item);
    std::wstring name, value;
    ASSERT_EQ(doc.GetAttribute(item.get(), 0, name, value), 0);
    EXPECT_EQ(name, L"two");  // the blank after the element name and one more are skipped
    EXPECT_EQ(value, L"2");
    std::string narrowName, narrowValue;
    // The narrow form delivers the decoded value as well: "&lt;1&gt;" in the text comes back as
    // "<1>".
    ASSERT_EQ(doc.GetAttribute(item.get(), 1, narrowName, narrowValue), 0);
    EXPECT_EQ(narrowName, " one");  // of two blanks between attributes one stays
    EXPECT_EQ(narrowValue, "<1>");
    // The element has two attributes, so 2 is the first index past the end. A negative index gets
    // the same code, a null item a different one.
    EXPECT_EQ(doc.GetAttribute(item.get(), 2, name, value), ZVDM_XML_ERR_NO_ATTRIBUTE);
    EXPECT_EQ(doc.GetAttribute(item.get(), -1, narrowName, narrowValue), ZVDM_XML_ERR_NO_ATTRIBUTE);
    EXPECT_EQ(doc.GetAttribute(nullptr, 0, name, value), ZVDM_ERR_NULL_POINTER);
}

TEST(XmlAttributes, NarrowFormRefusesTextsLongerThan256) {
    ZVDM_XMLBase doc;
    // The attributes are added by hand to set the lengths exactly: index 0 has a value of 256
    // characters, just at the limit, index 1 a value of 257, and index 2 a name of 257.
    XmlItemPtr item = Take(doc.NewItem(L"e", false, true));
    doc.AddAttribute(item.get(), L"ok", std::wstring(256, L'a'));
    doc.AddAttribute(item.get(), L"long", std::wstring(257, L'b'));
    doc.AddAttribute(item.get(), std::wstring(257, L'n'), L"v");
    std::string name = "keep", value = "keep";
    EXPECT_EQ(doc.GetAttribute(item.get(), 0, name, value), 0);
    EXPECT_EQ(value.size(), 256u);
    // The successful call above overwrote both strings, so they are set again. After the two
    // refusals `value` must still hold "keep", which shows that a refused call does not touch it.
    name = value = "keep";
    EXPECT_EQ(doc.GetAttribute(item.get(), 1, name, value), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(doc.GetAttribute(item.get(), 2, name, value), ZVDM_ERR_STRING_TOO_LONG);
    EXPECT_EQ(value, "keep");
    std::wstring wname, wvalue;
    // The wide form does not share the limit of 256: the value refused at index 1 comes back
    // whole.
    EXPECT_EQ(doc.GetAttribute(item.get(), 1, wname, wvalue), 0);
    EXPECT_EQ(wvalue.size(), 257u);
}

// ---- entities --------------------------------------------------------------------------------

TEST(XmlEntities, EachEntityReadsAsItsCharacter) {
    ZVDM_XMLBase doc;
    // Numeric references and a bare "&" are left as they stand: "&#65;" does not become "A", and
    // "&x" keeps its ampersand.
    doc.SetDocumentText(L"<?xml?>\n<e>&lt;a&gt; &quot;b&quot; &apos;c&apos; d&amp;e &amp;lt; &#65; &x</e>\n");
    XmlItemPtr item = Take(doc.FindItem(L"e", false, false, false));
    ASSERT_TRUE(item);
    // "&amp;lt;" is the written form of the text "&lt;" and reads back as that text.
    EXPECT_EQ(item->value, L"<a> \"b\" 'c' d&e &lt; &#65; &x");
}

// Whatever a value or an attribute value holds comes back unchanged after writing and
// reading: quotes, markup characters, entity-like texts, bytes 0x80..0xFF.
TEST(XmlEntities, ValuesAndAttributeValuesRoundTrip) {
    // Each text would break something if it were written bare. "</e><e x=\"1\">" would close the
    // element early and open another, the quotes would end an attribute value too soon, and "&lt;
    // stays text" would read back as "< stays text".
    const std::vector<std::wstring> values = {
        L"plain",
        L"a<b>c",
        L"x & y",
        L"\"quoted\" and 'single'",
        L"&lt; stays text",
        L"&amp;amp;",
        L"</e><e x=\"1\">",
        XmlWiden("Gr\xF6\xDF"
                 "e \x80\xFF"),
    };
    for (const std::wstring& v : values) {
        SCOPED_TRACE(XmlNarrow(v));
        ZVDM_XMLBase writer;
        ZVDM_XmlItem* root = writer.NewItem(L"root", true, false);
        ZVDM_XmlItem* e = writer.NewItem(L"e", false, false);
        ASSERT_EQ(writer.AddAttribute(e, L"a", v), 0);
        // A second attribute follows so that the test notices when the first value does not end at
        // its own closing quote: "after" would then be lost or changed.
        ASSERT_EQ(writer.AddAttribute(e, L"z", L"after"), 0);
        ASSERT_EQ(writer.SetItemValue(e, v), 0);
        ASSERT_EQ(writer.AddChild(root, e), 0);
        ASSERT_EQ(writer.AddChild(nullptr, root), 0);
        // Building the text empties the document, so root and e must not be used after this call.
        const std::wstring text = writer.BuildDocumentText();

        ZVDM_XMLBase reader;
        // BuildDocumentText gives the tree without a declaration, so a short one is put in front.
        reader.SetDocumentText(L"<?xml?>\n" + text);
        XmlItemPtr r = Take(reader.FindNestedItem(L"root", 0, false));
        ASSERT_TRUE(r);
        XmlItemPtr got = Take(reader.FindNestedItem(L"e", 1, false));
        ASSERT_TRUE(got) << XmlNarrow(text);
        EXPECT_EQ(got->value, v);
        ASSERT_EQ(got->attributes.size(), 2u) << XmlNarrow(text);
        EXPECT_EQ(got->attributes[0].value, v);
        EXPECT_EQ(got->attributes[1].value, L"after");
    }
}

// ---- writing ---------------------------------------------------------------------------------

TEST(XmlWriter, ShapesOfTheWrittenElements) {
    ZVDM_XMLBase doc;
    // The first flag puts a line feed after the start tag, as parents have it, and the second
    // makes the element empty.
    ZVDM_XmlItem* root = doc.NewItem(L"root", true, false);
    ZVDM_XmlItem* leaf = doc.NewItem(L"leaf", false, false);
    doc.SetItemValue(leaf, L"v");
    ZVDM_XmlItem* empty = doc.NewItem(L"empty", false, true);
    doc.AddAttribute(empty, L"a", L"1");
    ZVDM_XmlItem* bare = doc.NewItem(L"bare", false, false);
    // A value that was set and then cleared turns the item into an empty element, "<cleared/>".
    // "bare", whose value was never set, is written as a start and an end tag.
    ZVDM_XmlItem* cleared = doc.NewItem(L"cleared", false, false);
    doc.SetItemValue(cleared, L"old");
    doc.SetItemValue(cleared, L"");
    for (ZVDM_XmlItem* child : {leaf, empty, bare, cleared}) ASSERT_EQ(doc.AddChild(root, child), 0);
    ASSERT_EQ(doc.AddChild(nullptr, root), 0);

    // A document takes one root. The refused item does not pass to the document and stays with the
    // caller, who therefore deletes it below.
    ZVDM_XmlItem* second = doc.NewItem(L"second", false, false);
    EXPECT_EQ(doc.AddChild(nullptr, second), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(doc.GetRoot(), root);
    EXPECT_EQ(root->children.size(), 4u);
    EXPECT_EQ(doc.DeleteItem(second), 0);

    // Each element ends with a line feed, while only "root", made with the first flag, has one
    // behind its start tag. The order is that of the AddChild calls.
    EXPECT_EQ(doc.BuildDocumentText(),
              L"<root>\n<leaf>v</leaf>\n<empty a=\"1\"/>\n<bare></bare>\n<cleared/>\n</root>\n");
    EXPECT_EQ(doc.GetRoot(), nullptr);
}

TEST(XmlWriter, ArgumentChecks) {
    ZVDM_XMLBase doc;
    EXPECT_EQ(doc.NewItem(L"", false, false), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(doc.SetItemValue(nullptr, L"x"), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.AddAttribute(nullptr, L"a", L"x"), ZVDM_ERR_NULL_POINTER);
    XmlItemPtr item = Take(doc.NewItem(L"e", false, false));
    EXPECT_EQ(doc.AddAttribute(item.get(), L"", L"x"), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(doc.AddChild(item.get(), nullptr), ZVDM_ERR_NULL_POINTER);
    // An item that is its own child would turn the tree into a loop. Because both AddChild calls
    // are refused, `item` remains the sole owner.
    EXPECT_EQ(doc.AddChild(item.get(), item.get()), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(doc.DeleteItem(nullptr), ZVDM_ERR_NULL_POINTER);
    // With no file open, writing, both checks and loading all report the null pointer code.
    // CloseFile is the exception: it has nothing to close and succeeds.
    EXPECT_EQ(doc.WriteDocument(), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.OpenFile(nullptr, "r", false), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.OpenFile("x", nullptr, false), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.CheckXmlDeclaration(), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.CheckRootTag(), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.LoadDocument(), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.CloseFile(), 0);
}

TEST(XmlWriter, WritesDeclarationHeaderCommentAndTreeWithLineFeeds) {
    TempDir dir;
    const std::string path = dir.File("out.xml");
    ZVDM_XMLBase doc;
    // The header comment is written as it stands, so the string has to bring its own comment marks
    // and line feed.
    doc.headerComment = L"<!-- made by a test -->\n";
    ZVDM_XmlItem* root = doc.NewItem(L"Zorv", true, false);
    ZVDM_XmlItem* name = doc.NewItem(L"name", false, false);
    // The literal is split because a hex escape takes in all the hex digits behind it: joined,
    // "\xFCf" would be read as a single escape.
    doc.SetItemValue(name, XmlWiden("Pr\xFC"
                                    "fger\xE4t"));
    doc.AddChild(root, name);
    doc.AddChild(nullptr, root);
    // With true as the third argument the header comment goes into the file; the second write
    // below passes false and has none.
    ASSERT_EQ(doc.OpenFile(path.c_str(), "w", true), 0);
    ASSERT_EQ(doc.WriteDocument(), 0);
    // Writing uses up the tree, which is why the second write below finds no root and leaves the
    // declaration alone in the file.
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // The file is read only after the close, because CloseFile is the step that puts the written
    // text at the path, as the unfinished saves below show.
    ASSERT_EQ(doc.CloseFile(), 0);
    EXPECT_EQ(TempDir::Read(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
              "<!-- made by a test -->\n"
              "<Zorv>\n<name>Pr\xFC"
              "fger\xE4t</name>\n</Zorv>\n");

    // No roots, no header comment: the declaration alone.
    ASSERT_EQ(doc.OpenFile(path.c_str(), "w", false), 0);
    EXPECT_EQ(doc.WriteDocument(), 0);
    ASSERT_EQ(doc.CloseFile(), 0);
    EXPECT_EQ(TempDir::Read(path), "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n");
}

TEST(XmlWriter, FailedWriteIsReported) {
    ZVDM_XMLBase doc;
    // On Linux this device can be opened but refuses data as if the disk were full, so the failure
    // falls into the write and not into the open.
    if (doc.OpenFile("/dev/full", "w", false) != 0) GTEST_SKIP() << "no /dev/full";
    doc.AddChild(nullptr, doc.NewItem(L"Zorv", true, false));
    EXPECT_EQ(doc.WriteDocument(), ZVDM_ERR_FILE_WRITE);
    EXPECT_EQ(doc.GetRoot(), nullptr);  // freed all the same
    doc.CloseFile();
}

// A save that does not finish must leave the file that stood at the path as it was, and
// nothing beside it.
struct UnfinishedSave {
    const char* what;
    // Runs on a document that is destroyed right afterwards, so the destructor is part of each
    // scenario. It returns void because the ASSERT macros leave the function with a plain return.
    std::function<void(ZVDM_XMLBase& doc, const std::string& path)> save;
};

void AddLargeRoot(ZVDM_XMLBase& doc) {
    ZVDM_XmlItem* root = doc.NewItem(L"Zorv", true, false);
    ZVDM_XmlItem* data = doc.NewItem(L"data", false, false);
    // 4096 characters are far more than the 100 bytes that the callers allow, so the write has to
    // break off partway.
    doc.SetItemValue(data, std::wstring(4096, L'A'));
    doc.AddChild(root, data);
    doc.AddChild(nullptr, root);
}

TEST(XmlWriter, UnfinishedSaveKeepsTheFileThatStoodThere) {
    const UnfinishedSave cases[] = {
        {"the write breaks off midway",
         [](ZVDM_XMLBase& doc, const std::string& path) {
             AddLargeRoot(doc);
             ASSERT_EQ(doc.OpenFile(path.c_str(), "w", false), 0);
             // The limit is set after the open, so that WriteDocument is the call that fails.
             FileSizeLimit limit(100);
             EXPECT_EQ(doc.WriteDocument(), ZVDM_ERR_FILE_WRITE);
             // The close repeats the write error, so a caller that looks at CloseFile alone still
             // learns that nothing was saved.
             EXPECT_EQ(doc.CloseFile(), ZVDM_ERR_FILE_WRITE);
         }},
        {"the write fails, the close is left to the destructor",
         [](ZVDM_XMLBase& doc, const std::string& path) {
             AddLargeRoot(doc);
             ASSERT_EQ(doc.OpenFile(path.c_str(), "w", false), 0);
             FileSizeLimit limit(100);
             // No close follows. The destructor has to discard the partial text and must not put
             // it at the path.
             EXPECT_EQ(doc.WriteDocument(), ZVDM_ERR_FILE_WRITE);
         }},
        {"opened for writing, never closed",
         [](ZVDM_XMLBase& doc, const std::string& path) {
             AddLargeRoot(doc);
             ASSERT_EQ(doc.OpenFile(path.c_str(), "w", false), 0);
             // Even a complete write does not count until CloseFile is called, so the old file
             // must survive this case too.
             EXPECT_EQ(doc.WriteDocument(), 0);
         }},
        {"another file opened before the close",
         [](ZVDM_XMLBase& doc, const std::string& path) {
             ASSERT_EQ(doc.OpenFile(path.c_str(), "w", false), 0);
             // Opening again gives up the pending write. The same path is then read, and it must
             // still hold the old text.
             ASSERT_EQ(doc.OpenFile(path.c_str(), "r", false), 0);
             ASSERT_EQ(doc.LoadDocument(), 0);
             EXPECT_EQ(doc.documentText, L"<Zorv>good</Zorv>\n");
             EXPECT_EQ(doc.CloseFile(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Write("good.xml", "<Zorv>good</Zorv>\n");
        {
            // The inner block ends the document's life before the folder is examined. Two of the
            // cases leave the cleanup to the destructor, so a later check inside the block would
            // come too early.
            ZVDM_XMLBase doc;
            // A failed ASSERT in the lambda leaves just the lambda, so the checks on the file and
            // the folder still run for that case.
            c.save(doc, path);
        }
        EXPECT_EQ(TempDir::Read(path), "<Zorv>good</Zorv>\n");
        // The listing reveals any working file that was left beside the target, which the
        // comparison of the contents would miss.
        EXPECT_EQ(FolderNames(dir.File("")), std::vector<std::string>{"good.xml"});
    }
}

TEST(XmlWriter, TheTargetCannotBeReplaced) {
    // A folder stands where the file should go: the written file is dropped, the folder stays.
    TempDir dir;
    std::filesystem::create_directories(dir.File("target/inside"));
    ZVDM_XMLBase doc;
    // The open and the write succeed although a folder holds the name. The conflict shows only at
    // CloseFile, when the written text is to take its place.
    ASSERT_EQ(doc.OpenFile(dir.File("target").c_str(), "w", false), 0);
    EXPECT_EQ(doc.WriteDocument(), 0);
    EXPECT_EQ(doc.CloseFile(), ZVDM_ERR_FILE_WRITE);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_FILE_WRITE);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("target/inside")));
    EXPECT_EQ(FolderNames(dir.File("")), std::vector<std::string>{"target"});
}

TEST(XmlWriter, ReplacedFileKeepsPermissionsAndLinks) {
    TempDir dir;
    const std::string path = dir.Write("good.xml", "old");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a file
    // created anew without copying the mode would be noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string link = dir.File("link.xml");
    // The link holds a relative name, which resolves against the folder the link stands in.
    ASSERT_EQ(::symlink("good.xml", link.c_str()), 0);

    ZVDM_XMLBase doc;
    doc.AddChild(nullptr, doc.NewItem(L"Zorv", false, true));
    // The save is addressed to the link. The new text must arrive in good.xml with link.xml still
    // a link; replacing the given path itself would turn the link into a plain file and leave
    // good.xml at "old".
    ASSERT_EQ(doc.OpenFile(link.c_str(), "w", false), 0);
    ASSERT_EQ(doc.WriteDocument(), 0);
    ASSERT_EQ(doc.CloseFile(), 0);

    const std::string written = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<Zorv/>\n";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::Read(path), written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and cuts off the file type, which
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderNames(dir.File("")), (std::vector<std::string>{"good.xml", "link.xml"}));

    // A file its user may not write stays refused.
    if (::geteuid() != 0) {
        // Root may write whatever the mode bits say, hence the condition. Replacing a file by
        // another takes rights on the folder and not on the file, so it needs a check of its own
        // that a read-only target is refused at the open.
        ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
        EXPECT_EQ(doc.OpenFile(path.c_str(), "w", false), ZVDM_ERR_FILE_OPEN);
        EXPECT_EQ(TempDir::Read(path), written);
    }
}

TEST(XmlWriter, CharactersAboveOneByteAreWrittenAsQuestionMarks) {
    // U+00FF is the last character that fits into one byte and U+0100 the first that does not.
    // Four characters give four bytes: "a", 0xFF and two question marks.
    EXPECT_EQ(XmlNarrow(L"a\u00FF\u0100\u20AC"), "a\xFF??");
}

// ---- file checks and loading -----------------------------------------------------------------

TEST(XmlFile, DeclarationNeedsSixteenBytes) {
    TempDir dir;
    struct Case {
        std::string bytes;
        int expected;
    };
    // "<?xml version=1?" is exactly 16 bytes long and passes; without its last character it has 15
    // and fails. Blanks ahead of the declaration are accepted, and an empty file counts as not
    // being XML.
    for (const Case& c :
         {Case{"<?xml version=1?", 0}, Case{"<?xml version=1", ZVDM_XML_ERR_NOT_XML},
          Case{"  <?xml version=\"1.0\"?>", 0}, Case{"<root>no declaration</root>", ZVDM_XML_ERR_NOT_XML},
          Case{"", ZVDM_XML_ERR_NOT_XML}}) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.Write("d.xml", c.bytes);
        ZVDM_XMLBase doc;
        ASSERT_EQ(doc.OpenFile(path.c_str(), "r", false), 0);
        EXPECT_EQ(doc.CheckXmlDeclaration(), c.expected);
        // The stored code follows the result of the check, 0 included.
        EXPECT_EQ(doc.GetLastError(), c.expected);
    }
}

// The root-tag scan reads 128-byte pieces; a tag across a piece boundary is found as well.
TEST(XmlFile, RootTagFoundAtEveryOffsetAroundPieceBoundaries) {
    TempDir dir;
    // "<Ulvo>" takes 6 bytes. At offset 122 it fills bytes 122 to 127 and just fits ahead of the
    // boundary at 128; from 123 to 127 it is split, and at 128 it lies wholly behind. 250, 251 and
    // 256 repeat this around the next boundary at 256.
    for (size_t offset : {0, 100, 122, 123, 124, 125, 126, 127, 128, 129, 250, 251, 252, 256}) {
        SCOPED_TRACE(offset);
        const std::string path = dir.Write("r.xml", std::string(offset, ' ') + "<Ulvo>\n</Ulvo>\n");
        ZVDM_XMLBase doc;
        ASSERT_EQ(doc.OpenFile(path.c_str(), "r", false), 0);
        // Three checks run in a row on one open file, so each has to look from the start again and
        // not from where the one before stopped.
        EXPECT_EQ(doc.CheckRootTag(), 0);
        EXPECT_EQ(doc.CheckRootTag("Ulvo"), 0);
        EXPECT_EQ(doc.CheckRootTag("Zorv"), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    }
}

TEST(XmlFile, MissingFileAndReopen) {
    TempDir dir;
    ZVDM_XMLBase doc;
    EXPECT_EQ(doc.OpenFile(dir.File("none.xml").c_str(), "r", false), ZVDM_ERR_FILE_OPEN);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_FILE_OPEN);
    // a.xml declares an encoding and b.xml does not, so a value carried over from the first file
    // would show in xmlEncoding.
    const std::string a =
        dir.Write("a.xml", "<?xml version=\"1.0\" encoding=\"x\" standalone=\"no\"?>\n<a>1</a>\n");
    const std::string b = dir.Write("b.xml", "<?xml version=\"1.0\"?>\n<b>2</b>\n");
    ASSERT_EQ(doc.OpenFile(a.c_str(), "r", false), 0);
    ASSERT_EQ(doc.OpenFile(b.c_str(), "r", false), 0);  // the first file is closed
    ASSERT_EQ(doc.LoadDocument(), 0);
    EXPECT_EQ(doc.xmlEncoding, L"");  // nothing of an earlier declaration remains
    XmlItemPtr item = Take(doc.FindItem(L"b", false, false, false));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, L"2");
}

// Every byte value but zero passes through load and write unchanged; a long file crosses
// many 100-byte pieces; a lone CR stays, CR LF becomes LF.
TEST(XmlFile, BytesPassThroughLoadAndWrite) {
    TempDir dir;
    std::string content;
    // Seven of the 255 values are left out: the five characters that have named entities, and CR
    // and LF, which the load treats specially. That leaves 248 per round and 744 bytes in all.
    for (int rep = 0; rep < 3; ++rep)
        for (int b = 1; b < 256; ++b)
            if (b != '<' && b != '>' && b != '&' && b != '"' && b != '\'' && b != '\r' && b != '\n')
                content.push_back(static_cast<char>(b));
    // The tail holds a lone CR before "a" and a CR LF pair before "b", so "\ra\r\nb" in the file
    // must load as "\ra\nb".
    const std::string file = "<?xml version=\"1.0\"?>\n<v>" + content + "\ra\r\nb</v>\n";
    const std::string path = dir.Write("bytes.xml", file);
    ZVDM_XMLBase doc;
    ASSERT_EQ(doc.OpenFile(path.c_str(), "r", false), 0);
    ASSERT_EQ(doc.LoadDocument(), 0);
    doc.CloseFile();
    XmlItemPtr v = Take(doc.FindItem(L"v", false, false, false));
    ASSERT_TRUE(v);
    EXPECT_EQ(XmlNarrow(v->value), content + "\ra\nb");

    ZVDM_XMLBase out;
    ZVDM_XmlItem* root = out.NewItem(L"v", false, false);
    out.SetItemValue(root, v->value);
    out.AddChild(nullptr, root);
    const std::string written = dir.File("written.xml");
    ASSERT_EQ(out.OpenFile(written.c_str(), "w", false), 0);
    ASSERT_EQ(out.WriteDocument(), 0);
    ASSERT_EQ(out.CloseFile(), 0);
    const std::string bytes = TempDir::Read(written);
    // The declaration stands ahead of the element, so the text is searched for and not compared as
    // a whole. Writing must leave the line feed a line feed and the lone CR in place.
    EXPECT_NE(bytes.find("<v>" + content + "\ra\nb</v>\n"), std::string::npos);
}

// ---- nested finds ----------------------------------------------------------------------------

TEST(XmlNested, SameNameElementsEndAtTheirOwnEndTags) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(L"<?xml?>\n<a>\n<a>\n<a>deep</a>\n</a>\n<b>in</b>\n</a>\n<b>out</b>\n");
    XmlItemPtr outer = Take(doc.FindNestedItem(L"a", 0, false));
    ASSERT_TRUE(outer);
    // "b" inside the outer "a" is found, so its window reaches past the inner end tags ...
    XmlItemPtr b = Take(doc.FindNestedItem(L"b", 1, true));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->value, L"in");
    // ... and ends before the "b" that follows it.
    EXPECT_EQ(Take(doc.FindNestedItem(L"b", 1, true)), nullptr);

    // The result is dropped, as the find is repeated for its effect: it sets the level 0 window
    // anew and forgets the position at level 1. Otherwise the next search for "a" would continue
    // behind "<b>in</b>" and miss the middle element.
    Take(doc.FindNestedItem(L"a", 0, false));
    XmlItemPtr middle = Take(doc.FindNestedItem(L"a", 1, true));
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->newLineAfterStartTag, 1);
    XmlItemPtr deep = Take(doc.FindNestedItem(L"a", 2, true));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->value, L"deep");
    // The middle window closes before "<b>in</b>".
    EXPECT_EQ(Take(doc.FindNestedItem(L"b", 2, true)), nullptr);
}

TEST(XmlNested, MissingParentLeavesNoWindowForChildren) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(L"<?xml?>\n<r>\n<c>1</c>\n</r>\n<x>\n<c>2</c>\n</x>\n");
    Take(doc.FindNestedItem(L"r", 0, false));
    EXPECT_EQ(Take(doc.FindNestedItem(L"p", 1, true)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    // The failed find for "p" leaves level 1 without a window, so "c" is not found although the
    // text has two of them. Falling back to the window of "r" would return "1" as the child of a
    // parent that does not exist.
    EXPECT_EQ(Take(doc.FindNestedItem(L"c", 2, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

// Repeated lookups of one name at one level, where some of the elements are empty, visit
// each element once and then stop.
TEST(XmlNested, NextPassesEmptyElements) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(
        L"<?xml?>\n<r>\n<opt/>\n<opt a=\"1\"/>\n<opt a=\"2\"/>\n<opt>x</opt>\n</r>\n<opt>after</opt>\n");
    ASSERT_TRUE(Take(doc.FindNestedItem(L"r", 0, false)));
    std::vector<std::wstring> seen;
    // Four elements are expected. The bound of 10 ends the loop should a find return the same
    // element over and over, and the repeats would then show up in `seen`.
    for (int i = 0; i < 10; ++i) {
        XmlItemPtr opt = Take(doc.FindNestedItem(L"opt", 1, true));
        if (!opt) break;
        // An empty element is recorded as "/" with the value of its first attribute, a filled one
        // as its text, so the entries tell the four apart. "after" stands behind "</r>" and must
        // not appear.
        seen.push_back(opt->isEmpty
                           ? L"/" + std::wstring(opt->attributes.empty() ? L"" : opt->attributes[0].value)
                           : opt->value);
    }
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"/", L"/1", L"/2", L"x"}));
}

// Names of any length are looked up alike, whether the find holds its search texts on the
// stack or, for a long name, on the heap: nested same-name elements, empty ones, "next".
TEST(XmlNested, NamesOfEveryLengthAreFoundAlike) {
    // 63, 64 and 65 step across 64 one by one, 300 lies far above, and 1 is the shortest name
    // possible.
    for (const size_t length : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{300}}) {
        SCOPED_TRACE(length);
        const std::wstring a(length, L'a');
        // Ending in "-" keeps this name different from `a` at each length. At length 1 it is "-"
        // alone, at length 63 it is 62 times "b" and then "-".
        const std::wstring b = std::wstring(length - 1, L'b') + L"-";
        ZVDM_XMLBase doc;
        doc.SetDocumentText(L"<?xml?>\n<" + a + L">\n<" + a + L">\n<" + b + L"/>\n<" + b + L" x=\"1\"/>\n<" +
                            b + L">in</" + b + L">\n</" + a + L">\n</" + a + L">\n<" + b + L">out</" + b +
                            L">\n");
        ASSERT_TRUE(Take(doc.FindNestedItem(a, 0, false)));
        XmlItemPtr inner = Take(doc.FindNestedItem(a, 1, true));
        ASSERT_TRUE(inner);
        std::vector<std::wstring> seen;
        for (int i = 0; i < 10; ++i) {
            XmlItemPtr item = Take(doc.FindNestedItem(b, 2, true));
            if (!item) break;
            seen.push_back(item->isEmpty ? L"/" + std::wstring(item->attributes.empty() ? L"" : L"1")
                                         : item->value);
        }
        EXPECT_EQ(seen, (std::vector<std::wstring>{L"/", L"/1", L"in"}));
        // FindItem ignores the level 2 window and searches the whole text. It returns an empty
        // element although filled ones of that name exist.
        XmlItemPtr out = Take(doc.FindItem(b, false, false, false));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->isEmpty, 1);
    }
}

// Comments, processing instructions and CDATA sections are text to the finds wherever they
// stand: an element, a start tag, an empty-element tag or an end tag inside one is passed
// over, by both kinds of find. "<?" inside a comment opens nothing; markup that is never
// closed runs to the end of the text.
TEST(XmlNested, CommentsInstructionsAndCdataAreTheirText) {
    struct Case {
        const char* what;
        const wchar_t* text;
        const wchar_t* value;  // of "v" under the root "r", nullptr: not found
    };
    // If the "<?" in a comment did open an instruction, it would run to the "?>" of "<?y ?>" and
    // swallow "<v>yes</v>". In the end-tag case the "</v>" inside the comment is passed over when
    // the end is searched, but the comment itself stays in the value.
    const Case cases[] = {
        {"a root in a comment before the root",
         L"<?xml?>\n<!-- <r>\n<v>no</v>\n</r> -->\n<r>\n<v>yes</v>\n</r>\n", L"yes"},
        {"a root's tag in a processing instruction", L"<?xml?>\n<?x <r> ?>\n<r>\n<v>yes</v>\n</r>\n", L"yes"},
        {"an element in CDATA", L"<r>\n<![CDATA[<v>no</v>]]>\n<v>yes</v>\n</r>\n", L"yes"},
        {"an empty element in a comment", L"<r>\n<!-- <v/> -->\n<v>yes</v>\n</r>\n", L"yes"},
        {"an end tag in a comment", L"<r>\n<v>yes<!-- </v> --></v>\n</r>\n", L"yes<!-- </v> -->"},
        {"the root's end tag in CDATA", L"<r>\n<![CDATA[</r>]]>\n<v>yes</v>\n</r>\n", L"yes"},
        {"\"<?\" in a comment opens nothing", L"<r>\n<!-- <? -->\n<v>yes</v>\n<?y ?>\n</r>\n", L"yes"},
        {"a comment that is never closed", L"<r>\n<!-- <v>no</v>\n</r>\n", nullptr},
        {"only in a comment", L"<r>\n<!--<v>no</v>-->\n</r>\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVDM_XMLBase doc;
        doc.SetDocumentText(c.text);
        // The root is asserted only after the not-found cases. In the comment that is never
        // closed, "</r>" is swallowed as well, so what this find returns there is left open.
        XmlItemPtr root = Take(doc.FindNestedItem(L"r", 0, false));
        XmlItemPtr nested = Take(doc.FindNestedItem(L"v", 1, true));
        XmlItemPtr found = Take(doc.FindItem(L"v", false, false, false));
        if (c.value == nullptr) {
            EXPECT_EQ(nested, nullptr);
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_TRUE(root);
        ASSERT_TRUE(nested);
        ASSERT_TRUE(found);
        EXPECT_EQ(nested->value, c.value);
        EXPECT_EQ(found->value, c.value);
    }
}

TEST(XmlNested, FifteenLevelsAtMost) {
    std::wstring text = L"<?xml?>\n";
    // The open elements l0 to l14 take up the fifteen levels, and l15 inside them would be the
    // sixteenth.
    for (int i = 0; i <= 14; ++i) text += L"<l" + std::to_wstring(i) + L">\n";
    text += L"<l15>leaf</l15>\n";
    for (int i = 14; i >= 0; --i) text += L"</l" + std::to_wstring(i) + L">\n";
    ZVDM_XMLBase doc;
    doc.SetDocumentText(text);
    for (int level = 0; level <= 14; ++level) {
        XmlItemPtr item = Take(doc.FindNestedItem(L"l" + std::to_wstring(level), level, false));
        ASSERT_TRUE(item) << level;
    }
    // l15 does exist in the text, so the boundary code comes from the check of the level and not
    // from a miss. Level -1 is refused in the same way.
    EXPECT_EQ(Take(doc.FindNestedItem(L"l15", 15, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(Take(doc.FindNestedItem(L"l15", 15, true)), nullptr);
    EXPECT_EQ(Take(doc.FindNestedItem(L"l0", -1, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_ARRAY_BOUNDARY);
    // A `next` search at level 14 continues past the element found there.
    EXPECT_EQ(Take(doc.FindNestedItem(L"l14", 14, true)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
}

// ---- finds by attribute ----------------------------------------------------------------------

TEST(XmlByAttribute, ValueSearchWalksSameNameElements) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(
        L"<?xml?>\n<cfg>\n<data-array name=\"A\" blocks=\"1\">\n<x>a</x>\n</data-array>\n"
        L"<data-array name=\"B\" blocks=\"2\">\n<x>b</x>\n</data-array>\n</cfg>\n");
    // The last argument makes the found element the window. This lets the search step from "A" on
    // to "B", and it leaves the window on "B", where the find for "x" then gets "b" and not "a".
    XmlItemPtr b = Take(doc.FindItemByAttributeValue(L"data-array", L"name", L"B", false, true));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->attributes.at(1).value, L"2");
    XmlItemPtr x = Take(doc.FindItem(L"x", true, false, false));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->value, L"b");

    // When the elements run out, the code speaks of the missing attribute and not of a missing
    // element.
    EXPECT_EQ(Take(doc.FindItemByAttributeValue(L"data-array", L"name", L"C", false, true)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_NO_ATTRIBUTE);
    // Without moving the window nothing after the first element can be reached; the search
    // ends instead of finding the first one forever.
    ZVDM_XMLBase fresh;
    // A new document is used because `doc` still holds a window from the searches above.
    fresh.SetDocumentText(doc.documentText);
    EXPECT_EQ(Take(fresh.FindItemByAttributeValue(L"data-array", L"name", L"B", false, false)), nullptr);
    EXPECT_EQ(fresh.GetLastError(), ZVDM_XML_ERR_NO_ATTRIBUTE);
}

TEST(XmlByAttribute, NameSearchAtALevel) {
    ZVDM_XMLBase doc;
    doc.SetDocumentText(
        L"<?xml?>\n<r>\n<p no=\"1\">\n</p>\n<p>\n</p>\n<p verify=\"1\" no=\"3\">\n</p>\n</r>\n");
    ASSERT_TRUE(Take(doc.FindNestedItem(L"r", 0, false)));
    // Although `next` is false, the search goes on from one "p" to the following one until
    // "verify" turns up: the first has only "no", the second has no attributes, the third matches.
    // Its "no" is the second attribute, hence at(1).
    XmlItemPtr p = Take(doc.FindItemByAttributeName(L"p", L"verify", 1, false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->attributes.at(1).value, L"3");
    EXPECT_EQ(Take(doc.FindItemByAttributeName(L"p", L"verify", 1, true)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_NO_ATTRIBUTE);
    // Level 0 always finds the first element: without the attribute the search ends.
    EXPECT_EQ(Take(doc.FindItemByAttributeName(L"r", L"verify", 0, false)), nullptr);
    EXPECT_EQ(doc.GetLastError(), ZVDM_XML_ERR_NO_ATTRIBUTE);
}

// ---- threads ---------------------------------------------------------------------------------

// The file-scan thread reads firmware files while the wizard reads another: each document
// keeps its own search windows, so interleaved reads on two threads give the same result as
// one read alone.
TEST(XmlThreads, TwoDocumentsReadOnTwoThreads) {
    // The second text differs in two places and is shorter, so positions that leaked from one
    // document into the other would yield wrong lines.
    const std::string other =
        ReplaceAll(ReplaceAll(kFirmwareFile, "QUJD", "WFla"), "<port-type>USB</port-type>\n", "");
    // The expected list gets the same two changes. "port-type!-203" stays in it, because the loop
    // over the ports still ends with a miss. The line searched for has to be present, as erasing
    // the end iterator is undefined.
    std::vector<std::string> otherExpected = kFirmwareShapeExpected;
    for (auto& line : otherExpected)
        if (line == "data=QUJD") line = "data=WFla";
    otherExpected.erase(std::find(otherExpected.begin(), otherExpected.end(), "port-type=USB"));

    // Text and expectation come in by value, so each thread works on its own copies. Mismatches
    // are counted and asserted later in the test's own thread.
    auto reader = [](std::string text, std::vector<std::string> expected, int* failures) {
        ZVDM_XMLBase doc;
        doc.SetDocumentText(XmlWiden(text));
        for (int i = 0; i < 300; ++i)
            if (ReadFirmwareShape(doc) != expected) ++*failures;
    };
    // Each thread has its own counter, and both are read only after the joins, so plain integers
    // need no lock.
    int failuresA = 0, failuresB = 0;
    std::thread a(reader, std::string(kFirmwareFile), kFirmwareShapeExpected, &failuresA);
    std::thread b(reader, other, otherExpected, &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
}

}  // namespace

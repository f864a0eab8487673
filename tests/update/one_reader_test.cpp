// One reader of a firmware file: the file list's read (the probe that picks the file class,
// then the quick read with the file's checksum proven, as the Select File and Summary pages
// read it) and the update's read (the full read with every image and its CRC) agree on every
// file: the same result and, when they take it, the same records with the same versions.
//
// - Crafted files: a "data-length" or a "data" element inside a comment, a processing
//   instruction or a CDATA section, "data" elements without text, empty and nested elements.
// - The XML cases: another spelling of the same document is the same file; what is no XML
//   (tags that do not match, a second root, an "&" that is no reference, a zero byte) or holds
//   no controller is refused by both.
// - Generated files: thousands of variants of the sample files (small images), each made from
//   a deterministic seed by inserting elements, comments, instructions and CDATA sections
//   holding tags, references, end tags with blanks, in another case or with a prefix, second
//   roots and zero bytes, splitting and joining lines, nesting elements, characters written as
//   references, a byte-order mark and CRLF line ends, attributes in either quotes, holding a
//   ">", given twice or left open, a second declaration, bytes that are no UTF-8. Both reads
//   must agree on each; the variants must take in files that are taken, refused, and read with
//   other records than the sample holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/firmware_file_key.h"
#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "sample_firmware.h"
#include "update/update_errors.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;

// The records as a read found them: what the list shows and the update plans.
std::string Records(const FirmwareUpdateData& d) {
    std::string out = "type " + std::to_string(d.criteria.readerType);
    for (const auto& [type, record] : d.controllerRecords) {
        out += "; " + std::to_string(type) + "/" + std::to_string(record->controllerSubType) + " " +
               record->firmwareVersion;
        if (record->hasBankNumber) out += " bank " + std::to_string(record->bankNumber);
        out += " length " + std::to_string(record->dataLength);
        for (const auto& [no, length] : record->partitionDataLength)
            out += " p" + std::to_string(no) + ":" + std::to_string(length);
    }
    out += "; sequence";
    for (const ControllerType t : d.updateSequence) out += " " + std::to_string(t);
    return out;
}

struct Verdict {
    int code = 0;
    std::string records;
};

class OneReader : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv(kFirmwareFileKeySetting);  // the samples carry the program's own key
        ASSERT_EQ(GetFirmwareFileKey(key), 0);
    }

    // As the Select File and Summary pages read a file.
    Verdict ListRead(const std::string& path) {
        Verdict v;
        v.code = module.SelectFileParser(path.c_str());
        if (v.code != 0) return v;
        module.FileParser()->SetVerifyChecksum(true);
        v.code = module.FileParser()->ReadFileInfo(path.c_str(), "", "", key.data(),
                                                   static_cast<int>(key.size()), false);
        if (v.code == 0) v.records = Records(module.FirmwareData());
        return v;
    }
    // As a run reads it before its first frame.
    Verdict UpdateRead(const std::string& path) {
        Verdict v;
        v.code = module.ReadFirmwareFile(path.c_str());
        if (v.code == 0) v.records = Records(module.FirmwareData());
        return v;
    }
    static std::unique_ptr<FirmwareUpdateFileBase> FileClass(bool v2, FirmwareUpdateData& data) {
        if (v2) return std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&data);
        return std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&data);
    }
    // The two reads of one file class by themselves, whatever the probe says of the file;
    // verify off compares what the element walks found even where the checksum would refuse.
    std::pair<Verdict, Verdict> ClassReads(const std::string& path, bool v2, bool verify = true) {
        std::pair<Verdict, Verdict> out;
        for (const bool withData : {true, false}) {
            FirmwareUpdateData data;
            auto file = FileClass(v2, data);
            file->SetVerifyChecksum(verify);
            Verdict& v = withData ? out.first : out.second;
            v.code =
                file->ReadFileInfo(path.c_str(), "", "", key.data(), static_cast<int>(key.size()), withData);
            if (v.code == 0) v.records = Records(data);
        }
        return out;
    }
    // The text with the keyed checksum of what the update's read finds in it, as anyone with
    // the program's key can make it; unchanged when that read fails.
    std::string Resigned(const std::string& text, bool v2) {
        const std::string path = files.Write("resign.xml", text);
        FirmwareUpdateData data;
        auto file = FileClass(v2, data);
        file->SetVerifyChecksum(false);
        if (file->ReadFile(path.c_str(), "", "", key.data(), static_cast<int>(key.size())) != 0) return text;
        const uint32_t value = CalcCrc16(file->CalcChecksum(), key.data(), key.size());
        const size_t start = text.find("<checksum>");
        const size_t end = text.find("</checksum>", start);
        if (start == std::string::npos || end == std::string::npos) return text;
        return text.substr(0, start + 10) + std::to_string(value) + text.substr(end);
    }

    TempDir files;
    FirmwareFileKey key{};
    ZVDM_RLXReaderModule reader;
    TestModule module{&reader};
};

std::string SourceFile(const std::string& name) {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/data/firmware/" + name;
}

// text with `what` put before the n-th occurrence (0 = first) of `at`.
std::string InsertBefore(const std::string& text, const std::string& at, const std::string& what, int n = 0) {
    size_t p = text.find(at);
    for (int i = 0; i < n && p != std::string::npos; ++i) p = text.find(at, p + 1);
    EXPECT_NE(p, std::string::npos) << at;
    return p == std::string::npos ? text : text.substr(0, p) + what + text.substr(p);
}

std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
    const size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    return p == std::string::npos ? text : text.substr(0, p) + to + text.substr(p + from.size());
}

// The shipped ACC and bootloader file of the demo, with a "data-length" that reaches from the
// ACC's payload to the bootloader's "</data>" hidden before the ACC's "<data>": a read that
// took the hidden length for the payload's would see one controller where there are two.
TEST_F(OneReader, HiddenDataLengthsAndPayloadsAreNoElementsToAnyRead) {
    const std::string genuine = TempDir::Read(SourceFile("rm84-acc-bl-1.9.0.ulvo.fw.xml"));
    ASSERT_FALSE(genuine.empty());
    const std::string path = files.Write("genuine.ulvo.fw.xml", genuine);
    const Verdict expected = UpdateRead(path);
    ASSERT_EQ(expected.code, 0);
    ASSERT_EQ(module.FirmwareData().controllerRecords.size(), 2u);

    const size_t accContent = genuine.find("<data>") + 6;
    const size_t blEnd = genuine.find("</data>", genuine.find("<data>", accContent));
    const std::string reach = std::to_string(blEnd - accContent);
    const std::string hidden = "<data-length>" + reach + "</data-length>";
    const std::string secondPayload = "<data>" + std::string(70000, 'A') + "</data>";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a data-length in a comment before the ACC's data",
         InsertBefore(genuine, "<data>", "<!--\n" + hidden + "\n-->\n")},
        {"a data-length in a comment on the line of the ACC's data",
         InsertBefore(genuine, "<data>", "<!-- " + hidden + " -->")},
        {"a data-length in a comment behind a \">\" of its text",
         InsertBefore(genuine, "<data>", "<!-- a > " + hidden + " -->\n")},
        {"a data start tag in a comment behind a \">\" of its text",
         InsertBefore(genuine, "<data>", "<!-- a > <data> -->\n")},
        {"a data-length in a processing instruction",
         InsertBefore(genuine, "<data>", "<?note\n" + hidden + "\n?>\n")},
        {"a data-length in a CDATA section",
         InsertBefore(genuine, "<data>", "<![CDATA[\n" + hidden + "\n]]>\n")},
        {"a second payload in a comment before the ACC's data",
         InsertBefore(genuine, "<data>", "<!--\n" + secondPayload + "\n-->\n")},
        {"a second payload in a CDATA section",
         InsertBefore(genuine, "<data>", "<![CDATA[" + secondPayload + "]]>\n")},
        {"the bootloader's end tag in a comment inside the ACC's payload",
         InsertBefore(genuine, "</data>", "<!--</data></controller>-->")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = files.Write("case.ulvo.fw.xml", c.text);
        const auto [full, quick] = ClassReads(file, false);
        EXPECT_EQ(full.code, 0);
        EXPECT_EQ(quick.code, 0);
        EXPECT_EQ(full.records, quick.records);
        const Verdict list = ListRead(file);
        const Verdict update = UpdateRead(file);
        EXPECT_EQ(list.code, 0);
        EXPECT_EQ(list.records, expected.records);
        // A comment is no text, inside a payload too: the image stays whole.
        EXPECT_EQ(update.code, 0);
        EXPECT_EQ(update.records, expected.records);
    }
}

// Files the list used to take and the update refused, and the other way round: "data"
// without text, an empty "data" element before the real one, empty and nested controllers.
TEST_F(OneReader, DataWithoutTextAndEmptyOrNestedElementsAreJudgedAlike) {
    constexpr int kRefused = 1;  // by either code
    for (const bool v2 : {true, false}) {
        const std::string genuine = TempDir::Read(WriteFirmwareFile(files, "g.ulvo.fw.xml", v2, 84));
        struct Case {
            const char* what;
            std::string text;
            int code;
        };
        const Case cases[] = {
            // The text is the image wherever it begins.
            {"<data> followed by a line break", ReplaceFirst(genuine, "<data>", "<data>\n"), 0},
            {"<data> followed by CR LF", ReplaceFirst(genuine, "<data>", "<data>\r\n"), 0},
            {"<data> followed by a comment", ReplaceFirst(genuine, "<data>", "<data><!-- c -->"), 0},
            {"<data> followed by an empty CDATA section",
             ReplaceFirst(genuine, "<data>", "<data><![CDATA[]]>"), 0},
            {"<data> holding blanks alone",
             genuine.substr(0, genuine.find("<data>") + 6) + " \n " +
                 genuine.substr(genuine.find("</data>", genuine.find("<data>"))),
             ZVDM_XML_ERR_NO_CONTENT},
            {"<data/> before <data>", InsertBefore(genuine, "<data>", "<data/>\n"), ZVDM_XML_ERR_NO_CONTENT},
            {"an empty controller before <data>",
             InsertBefore(genuine, "<data>", "<controller></controller>\n"), kRefused},
            {"a nested controller before <data>",
             InsertBefore(genuine, "<data>",
                          "<controller>\n<controller-type>2</controller-type>\n</controller>\n"),
             kRefused},
            {"a partition's data followed by a line break",
             genuine.substr(0, genuine.find("<data>", genuine.find("<partition"))) + "<data>\n" +
                 genuine.substr(genuine.find("<data>", genuine.find("<partition")) + 6),
             0},
            {"the start tag of data split after its name", ReplaceFirst(genuine, "<data>", "<data\n>"), 0},
            {"a blank inside data's start tag", ReplaceFirst(genuine, "<data>", "<data >"), 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(v2 ? "2.0: " : "1.3: ") + c.what);
            const std::string file = files.Write("case.ulvo.fw.xml", c.text);
            const Verdict list = ListRead(file);
            const Verdict update = UpdateRead(file);
            EXPECT_EQ(list.code, update.code);
            EXPECT_EQ(list.records, update.records);
            if (c.code == kRefused)
                EXPECT_LT(update.code, 0);
            else
                EXPECT_EQ(update.code, c.code);
        }
    }
}

// The XML of a file as XML reads it, by both reads alike. Another spelling of the same document
// (character references, a comment, an instruction or CDATA inside a value, blanks before an
// end tag's ">", a reference in an attribute; a comment, a reference or CDATA inside an image's
// text) is the same file: the same records, the keyed checksum passes, the images are intact.
// What is no XML, or holds no controller, both reads refuse with one code.
TEST_F(OneReader, XmlIsReadAsXmlIsOrRefusedByBothReads) {
    for (const bool v2 : {true, false}) {
        const std::string path = WriteFirmwareFile(files, "g.ulvo.fw.xml", v2, 84);
        const std::string genuine = TempDir::Read(path);
        const Verdict expected = UpdateRead(path);
        ASSERT_EQ(expected.code, 0);
        const std::string root = v2 ? "Zorv" : "Ulvo";
        // The first version and the first image as the writer spells them.
        const size_t at = genuine.find("<firmware-version>") + 18;
        const std::string version = genuine.substr(at, genuine.find('<', at) - at);
        ASSERT_GE(version.size(), 4u);
        const size_t image = genuine.find("<data>") + 6;
        ASSERT_NE(genuine.substr(image, 8).find_first_of("<\n"), 0u);
        const auto withVersion = [&](const std::string& spelt) {
            return genuine.substr(0, at) + spelt + genuine.substr(at + version.size());
        };
        const auto withImageAt = [&](size_t n, const std::string& what, size_t replaced = 0) {
            return genuine.substr(0, image + n) + what + genuine.substr(image + n + replaced);
        };
        const auto reference = [](char c) {
            return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        };
        char hex[16];
        std::snprintf(hex, sizeof hex, "&#x%X;", static_cast<unsigned char>(version[0]));
        const std::string controllers = genuine.substr(0, genuine.find("<controller>")) +
                                        genuine.substr(genuine.rfind("</controller>") + 14);
        struct Case {
            const char* what;
            std::string text;
            int code;  // 0: the genuine file's records
        };
        const Case cases[] = {
            {"a decimal character reference in a value",
             withVersion(reference(version[0]) + version.substr(1)), 0},
            {"a hexadecimal character reference in a value", withVersion(hex + version.substr(1)), 0},
            {"a reference in the vendor", ReplaceFirst(genuine, "Zorv Vantral", "Zorv&#32;Vantral"), 0},
            {"a comment inside a value", withVersion(version.substr(0, 2) + "<!-- a -->" + version.substr(2)),
             0},
            {"an instruction inside a value",
             withVersion(version.substr(0, 2) + "<?pi a?>" + version.substr(2)), 0},
            {"CDATA inside a value",
             withVersion(version.substr(0, 2) + "<![CDATA[" + version.substr(2) + "]]>"), 0},
            {"blanks before an end tag's >", ReplaceFirst(genuine, "</controller>", "</controller >"), 0},
            {"a line break before an end tag's >",
             ReplaceFirst(genuine, "</firmware-version>", "</firmware-version\n\t>"), 0},
            {"a reference in an attribute",
             ReplaceFirst(genuine, "<partition no=\"1\">", "<partition no=\"&#49;\">"), 0},
            {"a comment inside an image", withImageAt(4, "<!-- </data> -->"), 0},
            {"an instruction inside an image", withImageAt(4, "<?pi?>"), 0},
            {"a reference inside an image", withImageAt(4, reference(genuine[image + 4]), 1), 0},
            {"CDATA inside an image", withImageAt(4, "<![CDATA[" + genuine.substr(image + 4, 4) + "]]>", 4),
             0},
            {"an end tag in upper case", ReplaceFirst(genuine, "</controller>", "</CONTROLLER>"),
             ZVDM_XML_ERR_NOT_WELL_FORMED},
            {"an end tag with a prefix", ReplaceFirst(genuine, "</controller>", "</x:controller>"),
             ZVDM_XML_ERR_NOT_WELL_FORMED},
            {"an unknown entity", withVersion("&v;" + version), ZVDM_XML_ERR_REFERENCE},
            {"a bare ampersand", withVersion("1 & " + version), ZVDM_XML_ERR_REFERENCE},
            {"a bare ampersand in an image", withImageAt(4, "&"), ZVDM_XML_ERR_REFERENCE},
            {"a zero byte in a value",
             withVersion(version.substr(0, 2) + std::string(1, '\0') + version.substr(2)),
             ZVDM_XML_ERR_FORBIDDEN_CHARACTER},
            {"a zero byte in an image", withImageAt(4, std::string(1, '\0')),
             ZVDM_XML_ERR_FORBIDDEN_CHARACTER},
            {"a control character in a comment", InsertBefore(genuine, "<" + root + ">", "<!-- \x01 -->\n"),
             ZVDM_XML_ERR_FORBIDDEN_CHARACTER},
            {"a second root element", genuine + "<" + root + "></" + root + ">\n", ZVDM_XML_ERR_SECOND_ROOT},
            {"text after the root", genuine + "more\n", ZVDM_XML_ERR_NOT_WELL_FORMED},
            {"the root left open", genuine.substr(0, genuine.rfind("</")), ZVDM_XML_ERR_NOT_WELL_FORMED},
            {"an element inside an image", withImageAt(4, "<b/>"), ZVDM_XML_ERR_ELEMENT_IN_VALUE},
            {"no controller", controllers, UPD_ERR_NO_CONTROLLER},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(v2 ? "2.0: " : "1.3: ") + c.what);
            const std::string file = files.Write("case.ulvo.fw.xml", c.text);
            const Verdict list = ListRead(file);
            const Verdict update = UpdateRead(file);
            EXPECT_EQ(list.code, c.code);
            EXPECT_EQ(update.code, c.code);
            if (c.code == 0) {
                EXPECT_EQ(list.records, expected.records);
                EXPECT_EQ(update.records, expected.records);
            }
        }
    }
}

// Every shipped sample read with each construct XML allows or forbids in a tag, the declaration,
// the bytes, the header's values, a value or an image: what XML allows is the same file to both
// reads (the same records, the keyed checksum passing, the images whole), what it forbids is
// refused by both with its own code, and so is a version that is not numbers and points.
TEST_F(OneReader, SampleFilesReadAsXmlSaysByBothReads) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SourceFile("")))
        if (entry.path().string().ends_with(".fw.xml")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        const std::string genuine = TempDir::Read(SourceFile(name));
        const bool v2 = genuine.find("<Zorv>") != std::string::npos;
        const std::string root = v2 ? "Zorv" : "Ulvo";
        const Verdict expected = UpdateRead(files.Write("genuine.ulvo.fw.xml", genuine));
        ASSERT_EQ(expected.code, 0) << name;

        // What the constructs are put around: a minimum version's attribute, the header's values,
        // the first image, the reader type and the first controller's version.
        const size_t attrAt = genuine.find("controller-type=\"");
        const std::string attr = genuine.substr(attrAt, genuine.find('"', attrAt + 17) + 1 - attrAt);
        const std::string kind = attr.substr(17, attr.size() - 18);
        const std::string declaration = genuine.substr(0, genuine.find('\n'));
        const std::string body = genuine.substr(declaration.size());
        const size_t checksumAt = genuine.find("<checksum>") + 10;
        const std::string checksum = genuine.substr(checksumAt, genuine.find('<', checksumAt) - checksumAt);
        const std::string typeElement = "<document-type>Reader Firmware Update File</document-type>";
        const std::string versionElement =
            std::string("<document-version>") + (v2 ? "2.0" : "1.3") + "</document-version>";
        const std::string major = v2 ? "2" : "1", minor = v2 ? "0" : "3";
        const size_t imageAt = genuine.find("<data>") + 6;
        const size_t imageEnd = genuine.find("</data>", imageAt);
        const size_t typeAt = genuine.find("<reader-type>") + 13;
        const size_t versionAt = genuine.find("<firmware-version>") + 18;
        const std::string version = genuine.substr(versionAt, genuine.find('<', versionAt) - versionAt);
        const auto around = [&](size_t at, const std::string& before, size_t length,
                                const std::string& after) {
            return genuine.substr(0, at) + before + genuine.substr(at, length) + after +
                   genuine.substr(at + length);
        };
        const auto withAttr = [&](const std::string& to) { return ReplaceFirst(genuine, attr, to); };
        std::string deep;
        for (int i = 0; i < 300; ++i) deep += "<x>";
        for (int i = 0; i < 300; ++i) deep += "</x>";
        const std::string nbsp = "\xC2\xA0";

        struct Case {
            const char* what;
            std::string text;
            int code;  // 0: the genuine file's records
        };
        const Case cases[] = {
            // Attributes.
            {"single quotes", withAttr("controller-type='" + kind + "'"), 0},
            {"a > in a second attribute's value", withAttr(attr + " note=\"a>b\""), 0},
            {"blanks around = and a line break before",
             ReplaceFirst(genuine, " " + attr, "\n\t" + ReplaceFirst(attr, "=", " = ")), 0},
            {"a reference in the value",
             withAttr("controller-type=\"&#" + std::to_string(kind[0]) + ";" + kind.substr(1) + "\""), 0},
            {"an attribute given twice", withAttr(attr + " " + attr), ZVDM_XML_ERR_DUPLICATE_ATTRIBUTE},
            {"an attribute given twice in other quotes", withAttr(attr + " controller-type='ACC'"),
             ZVDM_XML_ERR_DUPLICATE_ATTRIBUTE},
            {"a quote left open", withAttr(attr.substr(0, attr.size() - 1)), ZVDM_XML_ERR_ATTRIBUTE_FORM},
            {"no quotes", withAttr("controller-type=" + kind), ZVDM_XML_ERR_ATTRIBUTE_FORM},
            {"a < in the value", withAttr("controller-type=\"" + kind + "<\""), ZVDM_XML_ERR_ATTRIBUTE_FORM},
            {"no blank between attributes", withAttr(attr + "note=\"1\""), ZVDM_XML_ERR_ATTRIBUTE_FORM},
            {"the root's attribute holding a >",
             ReplaceFirst(genuine, "<" + root + ">", "<" + root + " a='>'>"), 0},
            // End tags and the header's values, over lines.
            {"a blank before > of the checksum's end tag",
             ReplaceFirst(genuine, "</checksum>", "</checksum >"), 0},
            {"a line break before > of the checksum's end tag",
             ReplaceFirst(genuine, "</checksum>", "</checksum\n>"), 0},
            {"a blank before > of the last image checksum's end tag",
             genuine.substr(0, genuine.rfind("</checksum>")) + "</checksum >" +
                 genuine.substr(genuine.rfind("</checksum>") + 11),
             0},
            {"a comment holding </checksum> in the last image checksum",
             genuine.substr(0, genuine.rfind("</checksum>")) + "<!-- </checksum> --></checksum>" +
                 genuine.substr(genuine.rfind("</checksum>") + 11),
             0},
            {"a comment holding </checksum> in the checksum",
             ReplaceFirst(genuine, checksum + "</checksum>", checksum + "<!-- </checksum> --></checksum>"),
             0},
            {"the type in CDATA",
             ReplaceFirst(genuine, typeElement,
                          "<document-type><![CDATA[Reader Firmware Update File]]></document-type>"),
             0},
            {"a reference in the type",
             ReplaceFirst(genuine, typeElement,
                          "<document-type>Reader Firmware &#85;pdate File</document-type>"),
             0},
            {"a comment over two lines in the type",
             ReplaceFirst(genuine, typeElement,
                          "<document-type>Reader Firmware<!--\n--> Update File</document-type>"),
             0},
            {"the version in CDATA, then a line break",
             ReplaceFirst(genuine, versionElement,
                          "<document-version><![CDATA[" + major + "." + minor + "]]>\n</document-version>"),
             0},
            {"the version as a reference, then a line break",
             ReplaceFirst(
                 genuine, versionElement,
                 "<document-version>&#" + std::to_string(major[0]) + ";." + minor + "\n</document-version>"),
             0},
            {"a comment over two lines in the version",
             ReplaceFirst(genuine, versionElement,
                          "<document-version>" + major + "<!-- a\nb -->." + minor + "</document-version>"),
             0},
            {"an unknown entity in the type",
             ReplaceFirst(genuine, typeElement,
                          "<document-type>Reader &v; Firmware Update File</document-type>"),
             ZVDM_XML_ERR_REFERENCE},
            // Values and images.
            {"a line break before the reader type", around(typeAt, "\n", 0, ""), 0},
            {"an element after the reader type",
             around(typeAt, "", genuine.find('<', typeAt) - typeAt, "<b/>"), ZVDM_XML_ERR_ELEMENT_IN_VALUE},
            {"an image wholly in CDATA", around(imageAt, "<![CDATA[", imageEnd - imageAt, "]]>"), 0},
            {"an image after a line break", around(imageAt, "\n", 0, ""), 0},
            {"an image after a comment", around(imageAt, "<!-- c -->", 0, ""), 0},
            {"an element inside an image", around(imageAt, "<b/>", 0, ""), ZVDM_XML_ERR_ELEMENT_IN_VALUE},
            {"nested deeper than 256", InsertBefore(genuine, "</reader>", deep), ZVDM_XML_ERR_TOO_DEEP},
            // The declaration.
            {"the declaration in single quotes",
             "<?xml version='1.0' encoding='utf-8' standalone='yes'?>" + body, 0},
            {"the declaration without encoding", "<?xml version=\"1.0\"?>" + body, 0},
            {"a byte-order mark", "\xEF\xBB\xBF" + genuine, 0},
            {"a line before the declaration", "\n" + genuine, ZVDM_XML_ERR_DECLARATION},
            {"a comment before the declaration", "<!-- c -->" + genuine, ZVDM_XML_ERR_DECLARATION},
            {"the declaration twice", declaration + "\n" + genuine, ZVDM_XML_ERR_DECLARATION},
            {"a declaration inside the root",
             ReplaceFirst(genuine, "<" + root + ">", "<" + root + "><?xml version=\"1.0\"?>"),
             ZVDM_XML_ERR_DECLARATION},
            {"version 2.0 of XML", "<?xml version=\"2.0\"?>" + body, ZVDM_XML_ERR_DECLARATION},
            {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, ZVDM_XML_ERR_ENCODING},
            {"EBCDIC declared", "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + body, ZVDM_XML_ERR_ENCODING},
            {"an unknown encoding declared", "<?xml version=\"1.0\" encoding=\"x-zv\"?>" + body,
             ZVDM_XML_ERR_ENCODING},
            // Bytes that are no UTF-8, and one character that is.
            {"a raw 0x85 in a comment", InsertBefore(genuine, "<" + root + ">", "<!-- \x85 -->\n"),
             ZVDM_XML_ERR_NOT_UTF8},
            {"a raw 0x85 in an image", around(imageAt + 4, "\x85", 0, ""), ZVDM_XML_ERR_NOT_UTF8},
            {"a character cut short", InsertBefore(genuine, "<" + root + ">", "<!-- \xC3 -->\n"),
             ZVDM_XML_ERR_NOT_UTF8},
            {"an overlong form", InsertBefore(genuine, "<" + root + ">", "<!-- \xC0\xAF -->\n"),
             ZVDM_XML_ERR_NOT_UTF8},
            {"a surrogate", InsertBefore(genuine, "<" + root + ">", "<!-- \xED\xA0\x80 -->\n"),
             ZVDM_XML_ERR_NOT_UTF8},
            {"a character of UTF-8",
             InsertBefore(genuine, "<" + root + ">", "<!-- \xC3\xA9\xE2\x82\xAC -->\n"), 0},
            // Versions.
            {"the image's version after an attribute holding a >",
             ReplaceFirst(genuine, "<firmware-version>" + version,
                          "<firmware-version a=\">99.99.99\">" + version),
             0},
            {"the image's version with a trailing no-break space",
             around(versionAt, "", version.size(), nbsp), ZVDM_XML_ERR_VERSION_TEXT},
            {"the image's version with a blank before", around(versionAt, " ", 0, ""),
             ZVDM_XML_ERR_VERSION_TEXT},
            {"a minimum version with a blank after", around(genuine.find('>', attrAt) + 1, "", 8, " "),
             ZVDM_XML_ERR_VERSION_TEXT},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            const std::string file = files.Write("case.ulvo.fw.xml", c.text);
            const Verdict list = ListRead(file);
            const Verdict update = UpdateRead(file);
            EXPECT_EQ(list.code, c.code);
            EXPECT_EQ(update.code, c.code);
            if (c.code == 0) {
                EXPECT_EQ(list.records, expected.records);
                EXPECT_EQ(update.records, expected.records);
            }
        }
    }
}

// ---- the generator ------------------------------------------------------------------------

// Text inserted somewhere: elements (whole, start or end tags alone, empty), each bare or in a
// comment, a processing instruction or a CDATA section, on one line or over several.
class Variants {
  public:
    Variants(const std::string& text, const std::string& otherController, uint32_t seed)
        : text_(text), otherController_(otherController), random_(seed) {}

    // One variant; touchesImages is set when an image's text may have changed.
    std::string Next(std::string& what) {
        std::string t = text_;
        what.clear();
        const int edits = Pick(1, 3);
        for (int i = 0; i < edits; ++i) Edit(t, what);
        if (Chance(15)) {
            std::string crlf;
            for (const char c : t) {
                if (c == '\n') crlf += '\r';
                crlf += c;
            }
            t = crlf;
            what += " | CRLF";
        }
        if (Chance(10)) {
            t = "\xEF\xBB\xBF" + t;
            what += " | BOM";
        }
        return t;
    }

  private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }
    template <typename T>
    const T& OneOf(const std::vector<T>& v) {
        return v[static_cast<size_t>(Pick(0, static_cast<int>(v.size()) - 1))];
    }

    std::string Number() {
        switch (Pick(0, 3)) {
            case 0:
                return "0";
            case 1:
                return std::to_string(Pick(1, 64));
            case 2:
                return std::to_string(Pick(65000, 70000));
            default:
                return std::to_string(Pick(100, static_cast<int>(text_.size())));
        }
    }

    std::string Element() {
        const std::vector<std::string> elements = {
            "<data-length>" + Number() + "</data-length>",
            "<data>QUJD</data>",
            "<data>",
            "</data>",
            "<data/>",
            "<data></data>",
            "<controller>",
            "</controller>",
            "<controller/>",
            "<controller></controller>",
            "<partition no=\"7\">",
            "</partition>",
            "<firmware-version>09.09.09</firmware-version>",
            "<controller-type>2</controller-type>",
            "<document-version>1.0</document-version>",
            "<reader-type>99</reader-type>",
            "<firmware-version>&#48;9.09.09</firmware-version>",
            "<firmware-version>09<!-- c -->.09.09</firmware-version>",
            "</controller >",
            "</CONTROLLER>",
            "</x:controller>",
            "&#48;",
            "&amp;",
            "&bogus;",
            "<Zorv></Zorv>",
            "<Ulvo/>",
            std::string(1, '\0'),
            otherController_,
            "<partition no='7'>",
            "<data x=\">\">QUJD</data>",
            "<data>\n<![CDATA[QUJD]]></data>",
            "<firmware-version a=\">\">09.09.09</firmware-version>",
            "<firmware-version>09.09.09\xC2\xA0</firmware-version>",
            "<x a=\"1\" a='2'/>",
            "<x a=\"1>",
            "<?xml version=\"1.0\"?>",
            "\x85",
        };
        std::string e = OneOf(elements);
        // Split over lines: a line break between two tags or inside the text.
        if (Chance(25) && e.size() > 2)
            e.insert(static_cast<size_t>(Pick(1, static_cast<int>(e.size()) - 1)), "\n");
        return e;
    }

    std::string Snippet() {
        const std::string e = Element();
        switch (Pick(0, 5)) {
            case 0:
                return "<!--" + e + "-->";
            case 1:
                return "<!--\n" + e + "\n-->\n";
            case 2:
                return "<?note " + e + "?>";
            case 3:
                return "<![CDATA[" + e + "]]>";
            default:
                return e;
        }
    }

    // A position at a tag's start, a line's end, right after a start tag, or anywhere.
    size_t Position(const std::string& t) {
        const size_t at = static_cast<size_t>(Pick(0, static_cast<int>(t.size()) - 1));
        switch (Pick(0, 3)) {
            case 0: {
                const size_t lt = t.find('<', at);
                return lt == std::string::npos ? t.size() : lt;
            }
            case 1: {
                const size_t nl = t.find('\n', at);
                return nl == std::string::npos ? t.size() : nl;
            }
            case 2: {
                const size_t gt = t.find('>', at);
                return gt == std::string::npos ? t.size() : gt + 1;
            }
            default:
                return at;
        }
    }

    void Edit(std::string& t, std::string& what) {
        switch (Pick(0, 11)) {
            case 11: {  // a digit changed: once signed anew, a file of other records
                const size_t at = t.find_first_of("0123456789", Position(t));
                if (at == std::string::npos) return;
                t[at] = static_cast<char>('0' + (t[at] - '0' + Pick(1, 9)) % 10);
                what += " | digit";
                return;
            }
            case 10: {  // a letter or digit as its character reference
                const size_t at = Position(t);
                if (at >= t.size() || !std::isalnum(static_cast<unsigned char>(t[at]))) return;
                t.replace(at, 1, "&#" + std::to_string(static_cast<unsigned char>(t[at])) + ";");
                what += " | reference";
                return;
            }
            case 0: {  // join two lines
                const size_t nl = t.find('\n', Position(t));
                if (nl != std::string::npos) t.erase(nl, 1);
                what += " | joined";
                return;
            }
            case 1: {  // split a line anywhere
                t.insert(Position(t), "\n");
                what += " | split";
                return;
            }
            case 2: {  // an element nested around a line
                const size_t start = t.find('<', Position(t));
                if (start == std::string::npos) return;
                const size_t end = t.find('\n', start);
                const std::string name = Chance(50) ? "controller" : "data";
                t.insert(end == std::string::npos ? t.size() : end, "</" + name + ">");
                t.insert(start, "<" + name + ">");
                what += " | nested " + name;
                return;
            }
            default: {
                const std::string s = Snippet();
                t.insert(Position(t), s);
                what += " | " + s.substr(0, 60);
                return;
            }
        }
    }

    const std::string& text_;
    const std::string& otherController_;
    std::mt19937 random_;
};

// The first controller element of a text, or "".
std::string FirstController(const std::string& text) {
    const size_t start = text.find("<controller>");
    const size_t end = text.find("</controller>", start);
    return start == std::string::npos || end == std::string::npos ? "" : text.substr(start, end + 13 - start);
}

TEST_F(OneReader, BothReadsAgreeOnThousandsOfVariantsOfTheSampleFiles) {
    constexpr int kVariantsPerSample = 250;
    const auto& samples = samples::SampleFirmwareFiles();
    // Small images: the variants are about the markup around them.
    std::vector<std::string> texts;
    for (const auto& sample : samples) {
        const std::string path = files.File(std::string("sample-") + sample.name);
        ASSERT_EQ(samples::WriteSampleFirmwareFile(sample, path, 0.004), 0);
        texts.push_back(TempDir::Read(path));
    }
    int variants = 0, taken = 0, refused = 0, otherRecords = 0, imagesSpoilt = 0;
    std::map<int, int> codes;
    for (size_t s = 0; s < samples.size(); ++s) {
        const std::string original =
            ClassReads(files.File(std::string("sample-") + samples[s].name), samples[s].v2).first.records;
        const std::string other = FirstController(texts[(s + 1) % texts.size()]);
        Variants generator(texts[s], other, 1000u + static_cast<uint32_t>(s));
        for (int i = 0; i < kVariantsPerSample; ++i) {
            std::string what;
            std::string text = generator.Next(what);
            // Half of them signed anew, as a forger with the key would: the element walks and
            // not the checksum then tell what each read takes.
            if (i % 2 == 1) {
                text = Resigned(text, samples[s].v2);
                what += " | signed";
            }
            const std::string path = files.Write("variant.ulvo.fw.xml", text);
            SCOPED_TRACE(std::string(samples[s].name) + " #" + std::to_string(i) + what);
            ++variants;

            // The file class's two reads: the same code and the same records, with the
            // checksum proven and without.
            for (const bool verify : {true, false}) {
                const auto [full, quick] = ClassReads(path, samples[s].v2, verify);
                EXPECT_EQ(full.code, quick.code) << "verify " << verify;
                EXPECT_EQ(full.records, quick.records) << "verify " << verify;
            }

            // The list and the update, the file class chosen by the probe: the same, but for
            // the images' CRCs, which only the update decodes to prove.
            const Verdict list = ListRead(path);
            const Verdict update = UpdateRead(path);
            if (list.code == 0 && update.code == UPD_ERR_CHECKSUM) {
                ++imagesSpoilt;
            } else {
                EXPECT_EQ(list.code, update.code);
                EXPECT_EQ(list.records, update.records);
            }
            ++codes[list.code];
            if (list.code == 0) {
                ++taken;
                if (list.records != original) ++otherRecords;
            } else {
                ++refused;
            }
            if (HasFailure()) return;  // one variant's story is enough to read
        }
    }
    std::string spread;
    for (const auto& [code, n] : codes) spread += " " + std::to_string(code) + ":" + std::to_string(n);
    std::printf(
        "%d variants: %d taken (%d with other records than the sample's, %d of them refused by the "
        "update for an image's CRC), %d refused; results:%s\n",
        variants, taken, otherRecords, imagesSpoilt, refused, spread.c_str());
    // The generator reaches every kind of outcome, not only refusals.
    EXPECT_GT(taken, variants / 5);
    EXPECT_GT(refused, variants / 5);
    EXPECT_GT(otherRecords, 0);
}

}  // namespace

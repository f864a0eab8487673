// A firmware file is one document for the file list and for the update: the list's read (the
// probe that chooses the file class, then the quick read with the file's checksum proven, as
// the Select File and Summary pages read it) and the update's read (the full read with every
// image) take or refuse each file alike and, when they take it, find the same records, so no
// file lists one version and installs another. Comments, processing instructions and CDATA
// sections are their text wherever they stand: a tag, or a whole second document, inside one
// is no element.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/firmware_file_key.h"
#include "files/text_line_reader.h"
#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "update/update_errors.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;

// The records as the walk found them: type, version, and the image's CRC when images were
// read. What the list shows is the first part; what the update installs, all of it.
std::string Versions(const FirmwareUpdateData& d) {
    std::string out = "reader type " + std::to_string(d.criteria.readerType);
    for (const auto& [type, record] : d.controllerRecords)
        out += "; " + std::to_string(type) + " " + record->firmwareVersion;
    return out;
}

std::string Images(const FirmwareUpdateData& d) {
    std::string out;
    for (const auto& [type, record] : d.controllerRecords) {
        out += std::to_string(type) + ":";
        if (record->hasPartitions) {
            for (const auto& [no, image] : record->partitionData)
                out += " " + std::to_string(ImageCrc(image));
        } else {
            out += " " + std::to_string(ImageCrc(record->data));
        }
        out += "; ";
    }
    return out;
}

// Every record gets the version and, where it carries one image, an image of its own.
void Mark(FirmwareUpdateData& d, const std::string& version, unsigned seed) {
    for (auto& [type, record] : d.controllerRecords) {
        record->firmwareVersion = version;
        if (record->hasPartitions) continue;
        record->data = Image(300, seed + static_cast<unsigned>(type));
        record->dataSize = static_cast<int32_t>(record->data.size());
        record->checksum = ImageCrc(record->data);
    }
}

// Text after the first occurrence of `at` gets `what` before it.
std::string InsertBefore(const std::string& text, const std::string& at, const std::string& what) {
    const size_t p = text.find(at);
    EXPECT_NE(p, std::string::npos) << at;
    return p == std::string::npos ? text : text.substr(0, p) + what + text.substr(p);
}

// The text without its comment lines (the writers' comment block), so that it can stand in a
// comment of its own.
std::string WithoutCommentLines(const std::string& text) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(from, 4, "<!--") != 0) out += text.substr(from, end - from);
        from = end;
    }
    return out;
}

std::string Repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

class OneDocument : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { unsetenv(kFirmwareFileKeySetting); }

    struct Verdict {
        int code = 0;
        std::string versions;
        std::string images;
    };
    // As the Select File and Summary pages read a file.
    Verdict ListRead(const std::string& path) {
        Verdict v;
        v.code = module.SelectFileParser(path.c_str());
        if (v.code != 0) return v;
        FirmwareFileKey key{};
        EXPECT_EQ(GetFirmwareFileKey(key), 0);
        module.FileParser()->SetVerifyChecksum(true);
        v.code = module.FileParser()->ReadFileInfo(path.c_str(), "", "", key.data(),
                                                   static_cast<int>(key.size()), false);
        if (v.code == 0) v.versions = Versions(module.FirmwareData());
        return v;
    }
    // As a run reads it before its first frame.
    Verdict UpdateRead(const std::string& path) {
        Verdict v;
        v.code = module.ReadFirmwareFile(path.c_str());
        if (v.code == 0) {
            v.versions = Versions(module.FirmwareData());
            v.images = Images(module.FirmwareData());
        }
        return v;
    }

    // A refusal whose code depends on where the rule gives up (-427 or -200).
    static constexpr int kRefused = 1;
    struct Case {
        std::string what;
        std::string text;
        int code;  // of both reads: 0 taken, kRefused, or the code
    };
    // Both reads and the list take or refuse each case alike; a case taken shows the genuine
    // file's versions in the list, and the update installs its images.
    void ExpectEveryReadAlike(const std::vector<Case>& cases, const Verdict& expected) {
        const std::string which = GetParam() ? "Zorv" : "Ulvo";
        for (const Case& c : cases) {
            SCOPED_TRACE(which + ": " + c.what);
            const std::string path = files.Write("case.ulvo.fw.xml", c.text);
            const Verdict list = ListRead(path);
            const Verdict update = UpdateRead(path);
            EXPECT_EQ(list.code, update.code);
            if (c.code == kRefused) {
                EXPECT_LT(update.code, 0);
                continue;
            }
            EXPECT_EQ(update.code, c.code);
            if (c.code != 0) continue;
            EXPECT_EQ(list.versions, expected.versions);
            EXPECT_EQ(update.versions, expected.versions);
            EXPECT_EQ(update.images, expected.images);
        }
    }

    TempDir files;
    ZVDM_RLXReaderModule reader;
    TestModule module{&reader};
};

TEST_P(OneDocument, TheListAndTheUpdateTakeOrRefuseEachFileAlikeAndReadTheSameRecords) {
    const bool v2 = GetParam();
    const std::string root = v2 ? "<Zorv>" : "<Ulvo>";
    // The genuine file, and a second genuine document with other versions and images.
    const std::string genuine = WriteFirmwareFile(files, "genuine.ulvo.fw.xml", v2, 84,
                                                  [](FirmwareUpdateData& d) { Mark(d, "01.09.00", 10); });
    const std::string second = WriteFirmwareFile(files, "second.ulvo.fw.xml", v2, 84,
                                                 [](FirmwareUpdateData& d) { Mark(d, "01.09.01", 50); });
    const std::string text = TempDir::Read(genuine);
    const std::string secondText = WithoutCommentLines(TempDir::Read(second));
    const size_t declarationEnd = text.find("?>\n") + 3;
    const std::string head = text.substr(0, declarationEnd), rest = text.substr(declarationEnd);
    const size_t controllerStart = secondText.find("<controller>");
    const std::string secondController =
        secondText.substr(controllerStart, secondText.find("</controller>\n") + 14 - controllerStart);

    const Verdict expected = UpdateRead(genuine);
    ASSERT_EQ(expected.code, 0);
    ASSERT_NE(expected.versions, UpdateRead(second).versions);
    ASSERT_NE(expected.images, UpdateRead(second).images);

    std::vector<Case> cases = {
        {"the file as written", text, 0},
        {"a second whole document in a comment before the root",
         head + "<!--\n" + secondText + "-->\n" + rest, 0},
        {"a second whole document in a comment on the declaration's line",
         text.substr(0, declarationEnd - 1) + "<!--" + secondText + "-->" + rest, 0},
        {"the root's tag alone in a comment", head + "<!-- " + root + " -->\n" + rest, 0},
        {"the root's tag in a processing instruction", head + "<?note " + root + " ?>\n" + rest, 0},
        {"<document-type> in a comment in the header",
         InsertBefore(text, "<document-type>", "<!-- <document-type>Other</document-type> -->\n"), 0},
        {"<document-type> in a comment over three lines in the header",
         InsertBefore(text, "<document-type>", "<!--\n<document-type>Other</document-type>\n-->\n"), 0},
        {"<document-version> in a comment after <document-type> on its line",
         InsertBefore(text, "\n<document-version>", "<!-- <document-version>1.0</document-version> -->"), 0},
        {"<document-version> in a CDATA section in the header",
         InsertBefore(text, "<document-version>", "<![CDATA[<document-version>1.0</document-version>]]>\n"),
         0},
        {"<min-tool-version> of a later tool in a comment",
         InsertBefore(text, v2 ? "<min-tool-version>" : "<vendor>",
                      "<!-- <min-tool-version>9.0</min-tool-version> -->\n"),
         0},
        {"a controller of the second document in a CDATA section",
         InsertBefore(text, "<controller>", "<![CDATA[" + secondController + "]]>\n"), 0},
        {"a controller of the second document in a comment",
         InsertBefore(text, "<controller>", "<!--\n" + secondController + "-->\n"), 0},
        {"a controller of the second document in a processing instruction",
         InsertBefore(text, "<controller>", "<?note\n" + secondController + "?>\n"), 0},
        {"a comment longer than three of the reader's pieces in the header",
         InsertBefore(text, "<document-type>",
                      "<!--" + std::string(3 * TextLineReader::kMaxPiece, 'c') + "-->\n"),
         0},
        {"a comment longer than three pieces in the body",
         InsertBefore(text, "<controller>",
                      "<!--" + std::string(3 * TextLineReader::kMaxPiece, 'c') + "-->\n"),
         0},
        {"151 comment lines before the root", head + Repeat("<!-- c -->\n", 151) + rest, 0},
        {"a zero byte before the XML declaration", std::string(1, '\0') + text, ZVDM_XML_ERR_NOT_XML},
        {"junk before the XML declaration", "junk\n" + text, ZVDM_XML_ERR_NOT_XML},
        // Only a comment that begins its line is passed over before the root.
        {"a comment after blanks before the root", head + "  <!-- c -->\n" + rest, kRefused},
    };
    // The header's lines are counted up to "<document-version>", the 9th counted line of a file
    // as the writers make it (declaration, four empty lines around the comment block, which is
    // not counted, root, "<file-header>", "<document-type>"): it must stand within 150.
    for (const int n : {138, 140, 141, 142, 144, 145, 146, 147, 151}) {
        const int code = n <= 141 ? 0 : kRefused;
        cases.push_back({std::to_string(n) + " empty lines before the root",
                         head + std::string(static_cast<size_t>(n), '\n') + rest, code});
        cases.push_back({std::to_string(n) + " comment lines before <document-type>",
                         InsertBefore(text, "<document-type>", Repeat("<!-- c -->\n", n)), code});
        cases.push_back({std::to_string(n) + " empty lines before <document-type>",
                         InsertBefore(text, "<document-type>", std::string(static_cast<size_t>(n), '\n')),
                         code});
    }

    ExpectEveryReadAlike(cases, expected);
}

// Text with the first occurrence of `what` replaced by `by`.
std::string Replace(const std::string& text, const std::string& what, const std::string& by) {
    const size_t p = text.find(what);
    EXPECT_NE(p, std::string::npos) << what;
    return p == std::string::npos ? text : text.substr(0, p) + by + text.substr(p + what.size());
}

// An element is the one the format places where XML reads it: the root's own "reader", a
// reader's own "reader-type" and minimum versions, a controller's own "controller-type",
// "firmware-version" and "data", the root's own controllers. One of the same name inside an
// element the format does not know, before or after the file's own, is no field: both reads
// and the list pass it over and read the file's own, or refuse the file that has none of its
// own. (The keyed checksum covers these fields, so a look-alike taken for the file's own
// fails the reads here; a producer of such a file could give it a checksum that passes.)
TEST_P(OneDocument, AnElementOfTheFormatIsTakenWhereItStandsNeverALookAlikeDeeperDown) {
    const bool v2 = GetParam();
    const std::string genuine = WriteFirmwareFile(files, "genuine.ulvo.fw.xml", v2, 84,
                                                  [](FirmwareUpdateData& d) { Mark(d, "01.09.00", 10); });
    const std::string second = WriteFirmwareFile(files, "second.ulvo.fw.xml", v2, 84,
                                                 [](FirmwareUpdateData& d) { Mark(d, "01.09.01", 50); });
    const std::string text = TempDir::Read(genuine);
    const std::string secondText = TempDir::Read(second);
    const size_t controllerStart = secondText.find("<controller>");
    const std::string secondController =
        secondText.substr(controllerStart, secondText.find("</controller>\n") + 14 - controllerStart);
    const std::string minimum = v2 ? "min-firmware-version" : "firmware-version";
    const Verdict expected = UpdateRead(genuine);
    ASSERT_EQ(expected.code, 0);

    const std::vector<Case> cases = {
        {"a reader inside an element before the file's reader",
         InsertBefore(text, "<reader>", "<x><reader><reader-type>44</reader-type></reader></x>\n"), 0},
        {"a reader inside an element after the file's reader",
         InsertBefore(text, "<controller>", "<x><reader><reader-type>44</reader-type></reader></x>\n"), 0},
        {"a reader inside two elements",
         InsertBefore(text, "<reader>", "<x><y><reader><reader-type>44</reader-type></reader></y></x>\n"), 0},
        {"a reader-type inside an element of the reader before its own",
         InsertBefore(text, "<reader-type>", "<x><reader-type>44</reader-type></x>\n"), 0},
        {"a reader-type inside an element of the reader after its own",
         InsertBefore(text, "</reader>", "<x><reader-type>44</reader-type></x>\n"), 0},
        {"a minimum version inside an element of the reader",
         InsertBefore(text, "</reader>",
                      "<x><" + minimum + " controller-type=\"ACC\">09.09.09</" + minimum + "></x>\n"),
         0},
        {"a controller-type inside an element of a controller",
         InsertBefore(text, "<controller-type>", "<x><controller-type>1</controller-type></x>\n"), 0},
        {"a firmware-version inside an element of a controller",
         InsertBefore(text, "<firmware-version>", "<x><firmware-version>09.09.09</firmware-version></x>\n"),
         0},
        {"a data inside an element of a controller",
         InsertBefore(text, "<data>", "<x><data>QUJD</data></x>\n"), 0},
        {"a data inside an element of a partition",
         InsertBefore(text, "<partition", "<x><data>QUJD</data></x>\n"), 0},
        {"a controller inside an element of the root",
         InsertBefore(text, "<controller>", "<x>\n" + secondController + "</x>\n"), 0},
        {"a controller inside an element after the last",
         InsertBefore(text, v2 ? "</Zorv>" : "</Ulvo>", "<x>\n" + secondController + "</x>\n"), 0},
        // No element of the file's own where the format places it: none is taken.
        {"the file's reader only inside an element",
         Replace(Replace(text, "<reader>", "<x><reader>"), "</reader>", "</reader></x>"), kRefused},
        {"the reader's type only inside an element",
         Replace(Replace(text, "<reader-type>", "<x><reader-type>"), "</reader-type>", "</reader-type></x>"),
         kRefused},
        {"a controller's type only inside an element",
         Replace(Replace(text, "<controller-type>", "<x><controller-type>"), "</controller-type>",
                 "</controller-type></x>"),
         kRefused},
        {"a partitioned controller's data only in its partitions", Replace(text, "<data/>\n", ""), kRefused},
    };
    ExpectEveryReadAlike(cases, expected);
}

// Markup XML refuses is refused by both reads and the list alike, wherever it stands: in the
// header, between elements, inside a value or an image.
TEST_P(OneDocument, MarkupXmlRefusesIsRefusedByEveryRead) {
    const bool v2 = GetParam();
    const std::string genuine = WriteFirmwareFile(files, "genuine.ulvo.fw.xml", v2, 84);
    const std::string text = TempDir::Read(genuine);
    ASSERT_EQ(UpdateRead(genuine).code, 0);
    const std::string nonCharacters[] = {"\xEF\xBF\xBE", "\xEF\xBF\xBF"};
    std::vector<Case> cases = {
        {"a comment holding --", InsertBefore(text, "<controller>", "<!-- a -- b -->\n"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"a comment ending --->", InsertBefore(text, "<controller>", "<!-- a --->\n"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"a comment holding -- in the header", InsertBefore(text, "<document-type>", "<!-- a -- b -->\n"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"a comment holding -- before the root",
         InsertBefore(text, v2 ? "<Zorv>" : "<Ulvo>", "<!-- a -- b -->\n"), ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"a comment holding -- in an image", InsertBefore(text, "</data>", "<!-- a -- b -->"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"an instruction without a target", InsertBefore(text, "<controller>", "<? x?>\n"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"an instruction without a target in an image", InsertBefore(text, "</data>", "<? x?>"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"an instruction whose target begins with a digit", InsertBefore(text, "</reader-type>", "<?1a?>"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"an element name beginning with a digit", InsertBefore(text, "<controller>", "<1x>y</1x>\n"),
         ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"an attribute name beginning with a digit",
         Replace(text, "<partition no=", "<partition 1no=\"1\" no="), ZVDM_XML_ERR_ATTRIBUTE_FORM},
    };
    for (const std::string& c : nonCharacters) {
        cases.push_back({"U+FFF" + std::string(c[2] == '\xBE' ? "E" : "F") + " in a value",
                         InsertBefore(text, "</firmware-file>", c), ZVDM_XML_ERR_FORBIDDEN_CHARACTER});
        cases.push_back({"U+FFF" + std::string(c[2] == '\xBE' ? "E" : "F") + " in an image",
                         InsertBefore(text, "</data>", c), ZVDM_XML_ERR_FORBIDDEN_CHARACTER});
        cases.push_back({"U+FFF" + std::string(c[2] == '\xBE' ? "E" : "F") + " in a comment",
                         InsertBefore(text, "<controller>", "<!-- " + c + " -->\n"),
                         ZVDM_XML_ERR_FORBIDDEN_CHARACTER});
    }
    // Their neighbours that XML takes are taken.
    const std::string taken[] = {
        InsertBefore(text, "<controller>", "<!-- a - b --><!----><?a-b.c d?>\n"),
        InsertBefore(text, "</firmware-file>", "\xEF\xBF\xBD"),
        InsertBefore(text, "<controller>", "<x1.-y>z</x1.-y>\n"),
    };
    const std::string which = v2 ? "Zorv" : "Ulvo";
    for (const Case& c : cases) {
        SCOPED_TRACE(which + ": " + c.what);
        const std::string path = files.Write("case.ulvo.fw.xml", c.text);
        EXPECT_EQ(ListRead(path).code, c.code);
        EXPECT_EQ(UpdateRead(path).code, c.code);
    }
    for (size_t i = 0; i < std::size(taken); ++i) {
        SCOPED_TRACE(which + ": taken " + std::to_string(i));
        const std::string path = files.Write("case.ulvo.fw.xml", taken[i]);
        EXPECT_EQ(ListRead(path).code, 0);
        EXPECT_EQ(UpdateRead(path).code, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, OneDocument, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Format20" : "Format13"; });

}  // namespace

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

    // A refusal whose code depends on where the rule gives up (-427 or -200).
    constexpr int kRefused = 1;
    struct Case {
        std::string what;
        std::string text;
        int code;  // of both reads: 0 taken, kRefused, or the code
    };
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
    const std::string which = v2 ? "Zorv" : "Ulvo";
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
        // The list shows the genuine file's versions, and the update installs its images.
        EXPECT_EQ(list.versions, expected.versions);
        EXPECT_EQ(update.versions, expected.versions);
        EXPECT_EQ(update.images, expected.images);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, OneDocument, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Format20" : "Format13"; });

}  // namespace

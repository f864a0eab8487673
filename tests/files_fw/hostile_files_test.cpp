// Files made to hurt the readers: thousands of controllers (the work of a read must grow with
// the file, not with its square), FIFOs and other non-regular files under a file's name (refused
// at once, never waited on), and files over the size limits (refused before they are read).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "files/firmware_file.h"
#include "files/master_db.h"
#include "fw_fixtures.h"
#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "library/base/xml_document.h"
#include "platform/os/ini.h"
#include "tests/common/temp_dir.h"

namespace {

// A 2.0 file of `count` copies of one small controller, as a producer could write it.
std::string WriteManyControllers(const TempDir& dir, int count) {
    FirmwareUpdateData d;
    d.criteria.readerType = 84;
    d.criteria.hasReaderRevisions = 1;
    d.criteria.readerRevisions = {1};
    d.criteria.hasReaderAssemblies = 1;
    d.criteria.readerAssemblies = {1};
    for (int i = 0; i < count; ++i) d.AddRecord(ImageRecord(CONTROLLER_ACC, Image(200, 3), "01.00.00"));
    const std::string path = dir.File("controllers_" + std::to_string(count) + ".xml");
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&d);
    EXPECT_EQ(writer.WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    return path;
}

struct ReadWork {
    int code = 0;
    size_t controllers = 0;
    uint64_t searched = 0;  // characters the XML layer's finds read
    size_t text = 0;        // characters of the document they searched
};

ReadWork ReadAndMeasure(const std::string& path, bool info) {
    FirmwareUpdateData d;
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
    ReadWork w;
    w.code = info ? file.ReadFileInfo(path.c_str(), "", "", kTestKey, 8, false)
                  : file.ReadFile(path.c_str(), "", "", kTestKey, 8);
    w.controllers = d.controllerRecords.size();
    const auto* reader = dynamic_cast<const ZVDM_XmlParser_ZvdmReader*>(file.reader.get());
    if (reader != nullptr) {
        w.searched = reader->document.SearchedCharacters();
        w.text = reader->document.documentText.size();
    }
    return w;
}

// Every lookup once searched to the end of the document: a file of N controllers cost N times
// its size, so four times the controllers cost sixteen times the work. The test counts the
// characters searched, not time, so small files show it: larger ones only made it slow under
// the sanitizers on a loaded machine.
TEST(ManyControllers, WorkOfAReadGrowsWithTheFileNotWithItsSquare) {
    TempDir dir;
    const std::string small = WriteManyControllers(dir, 200);
    const std::string large = WriteManyControllers(dir, 800);
    for (const bool info : {false, true}) {
        const ReadWork a = ReadAndMeasure(small, info);
        const ReadWork b = ReadAndMeasure(large, info);
        ASSERT_EQ(a.code, 0) << "info " << info;
        ASSERT_EQ(b.code, 0) << "info " << info;
        EXPECT_EQ(a.controllers, 200u);
        EXPECT_EQ(b.controllers, 800u);
        ASSERT_GT(a.searched, 0u);
        EXPECT_LT(static_cast<double>(b.searched) / static_cast<double>(a.searched), 5.0)
            << "info " << info << ": " << a.searched << " then " << b.searched;
        // Each character of the document is read a bounded number of times.
        EXPECT_LT(b.searched, 64 * static_cast<uint64_t>(b.text)) << "info " << info;
    }
}

// ---- files that are not regular files ---------------------------------------------------------

// Runs read in a thread; when it has not returned after 10 s it is blocked on the FIFO, which
// is then opened for writing so that the read can end, and the test fails.
template <class Read>
auto WithoutBlocking(const std::string& fifo, Read read) -> decltype(read()) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read blocked on " << fifo;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return result.get();
}

TEST(NamedFiles, EveryReaderRefusesAFifoOrAFolderAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Path();

    struct Reader {
        const char* what;
        int refused;  // the reader's code for a file it cannot open
        std::function<int(const std::string&)> read;
    };
    const Reader readers[] = {
        {"XML layer", ZVDM_ERR_FILE_OPEN,
         [](const std::string& p) { return ZVDM_XMLBase().OpenFile(p.c_str(), "r", false); }},
        {"firmware file", ZVDM_ERR_FILE_OPEN,
         [](const std::string& p) {
             FirmwareUpdateData d;
             return ZVDM_XmlParser_ReaderFirmwareUpdateFileV2(&d).ReadFile(p.c_str(), "", "", kTestKey, 8);
         }},
        {"firmware file list", ZVDM_ERR_FILE_OPEN,
         [](const std::string& p) {
             FirmwareUpdateData d;
             return ZVDM_XmlParser_ReaderFirmwareUpdateFileV2(&d).ReadFileInfo(p.c_str(), "", "", kTestKey, 8,
                                                                               false);
         }},
        {"master database", ZVDM_ERR_FILE_READ,
         [](const std::string& p) {
             return ZVRD_XmlParser_ReaderMasterDatabase().ReadFile(p, "", "", DefaultMasterDbFileKey());
         }},
        // The settings file gives the default for a file it cannot read.
        {"settings file", 7,
         [](const std::string& p) {
             char value[16] = {};
             zv::os::GetPrivateProfileString("Port", "Number", "default", value, sizeof value, p);
             return std::string(value) == "default" ? 7 : 0;
         }},
    };
    for (const Reader& r : readers) {
        EXPECT_EQ(WithoutBlocking(fifo, [&] { return r.read(fifo); }), r.refused) << r.what << ", FIFO";
        EXPECT_EQ(r.read(folder), r.refused) << r.what << ", folder";
    }
}

// ---- size limits ------------------------------------------------------------------------------

// A file of `bytes` that takes no room on the disk: the readers must refuse it on its size alone.
std::string SparseFile(const TempDir& dir, const std::string& name, uint64_t bytes) {
    const std::string path =
        dir.Write(name, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n");
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    return path;
}

TEST(SizeLimits, FilesOverTheirLimitAreRefusedBeforeTheyAreRead) {
    TempDir dir;
    const std::string firmware = SparseFile(dir, "huge.xml", kMaxFirmwareFileBytes + 1);
    const std::string database = SparseFile(dir, "huge_db.xml", kMaxMasterDbFileBytes + 1);
    for (const bool info : {false, true}) {
        FirmwareUpdateData d;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&d);
        EXPECT_EQ(info ? file.ReadFileInfo(firmware.c_str(), "", "", kTestKey, 8, false)
                       : file.ReadFile(firmware.c_str(), "", "", kTestKey, 8),
                  ZVDM_XML_ERR_FILE_TOO_LARGE)
            << "info " << info;
    }
    EXPECT_EQ(ZVRD_XmlParser_ReaderMasterDatabase().ReadFile(database, "", "", DefaultMasterDbFileKey()),
              ZVDM_XML_ERR_FILE_TOO_LARGE);
    // The limit is the database's, not the firmware file's.
    const std::string smallDatabase = SparseFile(dir, "db.xml", kMaxMasterDbFileBytes);
    EXPECT_NE(ZVRD_XmlParser_ReaderMasterDatabase().ReadFile(smallDatabase, "", "", DefaultMasterDbFileKey()),
              ZVDM_XML_ERR_FILE_TOO_LARGE);
}

// A data length no file can hold is told as too large, in the file list's read and in the
// update's alike: 4294967296 was cut to 0 ("%u"), the mark of a partitioned image, and the
// read then missed a partition (-203, "Element not in the document"); 4294967297 read as 1.
TEST(SizeLimits, DataLengthsBeyondTheLimitsAreTooLarge) {
    TempDir dir;
    FirmwareUpdateData d;
    FillSample(d, true);
    const std::string path = dir.File("sample.xml");
    ASSERT_EQ(ZVDM_XmlParser_ReaderFirmwareUpdateFileV2(&d).WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    const std::string text = TempDir::Read(path);
    // The first data-length is the RF controller's image, the first after a "<partition" one
    // of the FPGA's partitions.
    const size_t image = text.find("<data-length>");
    const size_t partition = text.find("<data-length>", text.find("<partition"));
    ASSERT_NE(image, std::string::npos);
    ASSERT_NE(partition, std::string::npos);
    const auto withLength = [&](size_t at, const std::string& length) {
        std::string edited = text;
        const size_t start = at + std::string("<data-length>").size();
        edited.replace(start, edited.find('<', start) - start, length);
        return dir.Write("edited.xml", edited);
    };
    struct Case {
        const char* what;
        size_t at;
        std::string length;
        int expected;
    };
    const Case cases[] = {
        {"2^32", image, "4294967296", ZVDM_XML_ERR_FILE_TOO_LARGE},
        {"2^32 + 1", image, "4294967297", ZVDM_XML_ERR_FILE_TOO_LARGE},
        {"beyond 64 bits", image, "99999999999999999999999", ZVDM_XML_ERR_FILE_TOO_LARGE},
        {"one past a firmware file", image, std::to_string(kMaxFirmwareFileBytes + 1),
         ZVDM_XML_ERR_FILE_TOO_LARGE},
        {"negative", image, "-5", ZVDM_XML_ERR_FILE_TOO_LARGE},
        {"a partition's, 2^32", partition, "4294967296", ZVDM_XML_ERR_FILE_TOO_LARGE},
        // Within the limits the number is the file's word, held by its checksum.
        {"as large as a firmware file", image, std::to_string(kMaxFirmwareFileBytes), ZVDM_ERR_FILE_CHECKSUM},
        {"its own value with a blank and a plus", image, " +136", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string edited = withLength(c.at, c.length);
        for (const bool info : {false, true}) {
            FirmwareUpdateData read;
            ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&read);
            EXPECT_EQ(info ? file.ReadFileInfo(edited.c_str(), "", "", kTestKey, 8, false)
                           : file.ReadFile(edited.c_str(), "", "", kTestKey, 8),
                      c.expected)
                << "info " << info;
        }
    }
}

// A line of text without a line break, outside any image, was held four bytes a character, and
// twice while it grew: 100 MB took 823 MB. The text besides the images has its own limit.
TEST(SizeLimits, TextBesidesTheImagesIsBounded) {
    TempDir dir;
    FirmwareUpdateData d;
    d.criteria.readerType = 84;
    d.criteria.hasReaderRevisions = 1;
    d.criteria.readerRevisions = {1};
    d.criteria.hasReaderAssemblies = 1;
    d.criteria.readerAssemblies = {1};
    d.AddRecord(ImageRecord(CONTROLLER_ACC, Image(64, 1), "01.00.00"));
    const std::string path = dir.File("long_line.xml");
    ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 writer(&d);
    ASSERT_EQ(writer.WriteFile(path.c_str(), "", "", kTestKey, 8), 0);
    std::string text = TempDir::Read(path);
    const std::string good = text;
    text.insert(text.rfind("</Zorv>"), std::string(kMaxFirmwareTextBytes + 1, 'x'));
    dir.Write("long_line.xml", text);
    for (const bool info : {false, true}) {
        FirmwareUpdateData read;
        ZVDM_XmlParser_ReaderFirmwareUpdateFileV2 file(&read);
        EXPECT_EQ(info ? file.ReadFileInfo(path.c_str(), "", "", kTestKey, 8, false)
                       : file.ReadFile(path.c_str(), "", "", kTestKey, 8),
                  ZVDM_XML_ERR_FILE_TOO_LARGE)
            << "info " << info;
        EXPECT_TRUE(read.controllerRecords.empty());
    }
    // The same file without the line reads.
    dir.Write("long_line.xml", good);
    FirmwareUpdateData read;
    EXPECT_EQ(ZVDM_XmlParser_ReaderFirmwareUpdateFileV2(&read).ReadFile(path.c_str(), "", "", kTestKey, 8),
              0);
    EXPECT_EQ(read.controllerRecords.size(), 1u);
}

}  // namespace

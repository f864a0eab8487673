// Reader configuration files: the checks a file must pass before it changes the reader, the
// values the header feeds into the reader, the port elements a save writes for each kind of
// port, the reader-information tree by reader type, and the last result of the reader's
// own entry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/reader_config_file.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/folder_names.h"
#include "tests/common/temp_dir.h"
#include "text_replace.h"

namespace {

// ---- transport libraries that answer what the test tells them -----------------------------

struct PortAnswers {
    std::map<std::string, std::string> values;  // parameter -> text; others fail
    // Filled before the lookup, so a request for a parameter that is missing from values is
    // recorded too. The port test uses it to check which handle each query carried.
    std::vector<std::pair<int, std::string>> asked;
};
// Globals, because the fakes below are handed out as plain function pointers and their parameters
// leave no room for a test object. The fixture's SetUp empties them, as they outlive a single
// test.
PortAnswers g_com, g_usb, g_tcp;

// Shared body of the three fakes: records the query, then copies the prepared text into the
// caller's buffer. A name without an answer gives -1 and leaves the buffer alone. snprintf cuts a
// text that is too long and still ends it with a zero, as long as size is not 0.
int Answer(PortAnswers& answers, int handle, const char* name, char* value, size_t size) {
    answers.asked.emplace_back(handle, name);
    const auto it = answers.values.find(name);
    if (it == answers.values.end()) return -1;
    std::snprintf(value, size, "%s", it->second.c_str());
    return 0;
}
int FakeComGetPortPara(int h, const char* n, char* v, size_t s) {
    return Answer(g_com, h, n, v, s);
}
int FakeUsbGetDevicePara(int h, const char* n, char* v, size_t s) {
    return Answer(g_usb, h, n, v, s);
}
int FakeTcpGetSocketPara(int h, const char* n, char* v, size_t s) {
    return Answer(g_tcp, h, n, v, s);
}

// Gives the reader port functions without loading a real library. It keeps no state per library,
// so one object can serve several readers in turn.
class FakePortLibraries : public ZVDM_HostServices {
  public:
    // Set to false to act out a system on which no port library can be loaded.
    bool loadable = true;
    // The object's own address serves as a library handle that is not null. It is the same for
    // every library name, so LookupFunction can tell the libraries apart only by the function
    // name.
    void* LoadLibrary(const std::string&) override { return loadable ? this : nullptr; }
    // The pointers lose their type here, so the caller has to cast them back to exactly the
    // signature of the fakes: handle, name, buffer, buffer size. A change to that signature must
    // be made on both sides, since the compiler cannot check it.
    void* LookupFunction(void*, const char* name) override {
        if (std::strcmp(name, "ZVCOM_GetPortPara") == 0) return reinterpret_cast<void*>(&FakeComGetPortPara);
        if (std::strcmp(name, "ZVUSB_GetDevicePara") == 0)
            return reinterpret_cast<void*>(&FakeUsbGetDevicePara);
        if (std::strcmp(name, "ZVTCP_GetSocketPara") == 0)
            return reinterpret_cast<void*>(&FakeTcpGetSocketPara);
        return nullptr;
    }
    void ReleaseLibrary(void*) override {}
    bool QueryOsVersion(ZVDM_OsVersionRecord&) override { return false; }
};

// A reader object without a protocol-library reader: the port handle and the protocol frame
// are the test's.
class TestReader : public ZVDM_RLXReader {
  public:
    explicit TestReader(ZVDM_HostServices* host = nullptr) : ZVDM_RLXReader(host) {}
    int GetPortHandle() override { return portHandle; }
    int GetProtocolFrame() override { return frame; }
    // Records the call as well as the value, so a test can tell a load that set the standard frame
    // from one that never touched the frame, although frame reads the same after both.
    int SetProtocolFrame(int f) override {
        framesSet.push_back(f);
        frame = f;
        return 0;
    }
    // Direct access to a bank's bytes, to plant values before a load and check them after it. The
    // id must name a bank that exists, because the pointer is followed without a check.
    std::vector<uint8_t>& B(int id) { return *Bank(id); }

    // Handle 0 is treated as a serial port by a save, which is why tests that leave it alone
    // prepare their answers in g_com.
    int portHandle = 0;
    int frame = ZVDM_FRAME_STANDARD;
    std::vector<int> framesSet;
};

class ConfigFileTest : public ::testing::Test {
  protected:
    // Without this reset, answers and recorded queries of one test would still be there for the
    // next one in the same process.
    void SetUp() override {
        g_com = {};
        g_usb = {};
        g_tcp = {};
    }
    // A member of the fixture, so it outlives the readers that the test bodies create with a
    // pointer to it.
    FakePortLibraries host;
    TempDir dir;
};

// ---- a hand-written file of reader type 82 --------------------------------------------------

// One block element of 16 bytes, byte j = first + j.
std::string Block(int n, int first) {
    // Block(0, 0xA1) gives a CFG0 element running from b0="A1" to b15="B0". Values past 0xFF wrap
    // to 00 through the mask.
    std::string text = "<CFG" + std::to_string(n);
    // The longest piece, a space followed by b15="FF", takes 9 characters and the closing zero, so
    // 16 are enough.
    char byte[16];
    for (int j = 0; j < 16; ++j) {
        std::snprintf(byte, sizeof byte, " b%d=\"%02X\"", j, (first + j) & 0xFF);
        text += byte;
    }
    return text + "/>\n";
}

// The valid file from which the tests derive their broken variants by replacing text. The
// replacements look for exact pieces such as ">RLX<" or whole lines with their line feed, so a
// change of wording or layout here must be followed in the case tables. The first bytes A1, 31 and
// B1 differ, so a block that lands in the wrong place shows.
const std::string kConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<Ulvo>\n"
    "<file-header>\n"
    "<document-type>Reader Configuration File</document-type>\n"
    "<document-version>1.0</document-version>\n"
    "<reader-family>RLX</reader-family>\n"
    "<reader-name>RM-82</reader-name>\n"
    "<reader-type>82</reader-type>\n"
    "<host-address>10.1.2.3</host-address>\n"
    "<port-number>10001</port-number>\n"
    "<communication-mode>TCP</communication-mode>\n"
    "<bus-address>7</bus-address>\n"
    "<protocol-frame-support>advanced</protocol-frame-support>\n"
    "<comment>dock 3</comment>\n"
    "<program-name/>\n"
    "<program-version/>\n"
    "<zvdm-version>05.06.03</zvdm-version>\n"
    "</file-header>\n"
    "<data-array name=\"Reader EEPROM-Parameter\" blocks=\"2\" size=\"16\">\n" +
    Block(0, 0xA1) + Block(1, 0x31) +
    "</data-array>\n"
    "<data-array name=\"Reader RAM-Parameter\" blocks=\"1\" size=\"16\">\n" +
    Block(0, 0xB1) +
    "</data-array>\n"
    "</Ulvo>\n";

// One variant of kConfig and what loading it must give, both as a result and as an effect on the
// reader.
struct LoadCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;  // of kConfig, in order
    int expected;
    bool banksRead;  // bank 3 holds the file's bytes afterwards
};

TEST_F(ConfigFileTest, LoadChecks) {
    // Must match the array in kConfig character for character, because two cases cut it out by
    // searching for this text.
    const std::string ramArray = "<data-array name=\"Reader RAM-Parameter\" blocks=\"1\" size=\"16\">\n" +
                                 Block(0, 0xB1) + "</data-array>\n";
    // The type beyond 32 bits is 4294967378, which is 4294967296 + 82: a parser that dropped the
    // upper bits would take it for the valid type 82. The two cases without the RAM array differ
    // only in the type: type 82 has a bank 4 and reports the missing array, with bank 3 already
    // filled by then, while type 140 has none and loads without error.
    const LoadCase cases[] = {
        {"file as written", {}, 0, true},
        {"family of four letters", {{">RLX<", ">RLXA<"}}, ZVDM_XML_ERR_OTHER_READER_FAMILY, false},
        {"family of five letters", {{">RLX<", ">RLXRL<"}}, ZVDM_XML_ERR_OTHER_READER_FAMILY, false},
        {"other family of three letters", {{">RLX<", ">ABC<"}}, ZVDM_XML_ERR_OTHER_READER_FAMILY, false},
        {"family in lower case", {{">RLX<", ">rlx<"}}, ZVDM_XML_ERR_OTHER_READER_FAMILY, false},
        {"no family", {{"<reader-family>RLX</reader-family>\n", ""}}, ZVDM_XML_ERR_ELEMENT_NOT_FOUND, false},
        {"profile, not configuration",
         {{"Reader Configuration File", "Reader Profile File"}},
         ZVDM_XML_ERR_FILE_TYPE,
         false},
        {"no document type",
         {{"<document-type>Reader Configuration File</document-type>\n", ""}},
         ZVDM_XML_ERR_ELEMENT_NOT_FOUND,
         false},
        {"version 2.0",
         {{"<document-version>1.0", "<document-version>2.0"}},
         ZVDM_XML_ERR_DOCUMENT_VERSION,
         false},
        {"no file-header", {{"<file-header>", "<header>"}}, ZVDM_XML_ERR_ELEMENT_NOT_FOUND, false},
        {"not XML", {{"<?xml", "<?XML"}}, ZVDM_XML_ERR_NOT_XML, false},
        {"no root", {{"<Ulvo>", "<Root>"}}, ZVDM_XML_ERR_NO_ROOT_ELEMENT, false},
        // The reader type decides the bank geometry: a type the library refuses reads no bank.
        {"no reader-type", {{"<reader-type>82</reader-type>\n", ""}}, ZVDM_ERR_UNKNOWN_READER_TYPE, false},
        {"reader type not served",
         {{"<reader-type>82", "<reader-type>142"}},
         ZVDM_ERR_UNKNOWN_READER_TYPE,
         false},
        {"reader type not a number",
         {{"<reader-type>82", "<reader-type>RM-82"}},
         ZVDM_ERR_UNKNOWN_READER_TYPE,
         false},
        {"reader type beyond 32 bits",
         {{"<reader-type>82", "<reader-type>4294967378"}},
         ZVDM_ERR_UNKNOWN_READER_TYPE,
         false},
        {"bank-4 array missing", {{ramArray, ""}}, ZVDM_XML_ERR_NO_ATTRIBUTE, true},
        {"reader type without bank 4", {{"<reader-type>82", "<reader-type>140"}, {ramArray, ""}}, 0, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = kConfig;
        // Each replacement works on the result of the one before, so a case can change the type
        // and drop an array in the same text.
        for (const auto& [from, to] : c.changes) text = Replace(text, from, to);
        const std::string path = dir.Write("config.xml", text);
        TestReader reader(&host);
        // A marker that differs from the file's first byte, 0xA1, so the check below can tell an
        // untouched bank from a loaded one.
        reader.B(3)[0] = 0x5A;
        ReaderConfigDocument doc;
        EXPECT_EQ(doc.Load(&reader, path.c_str()), c.expected);
        EXPECT_EQ(doc.GetLastError(), c.expected);
        // The parsed tree is gone after a load, whether the file was accepted or refused.
        EXPECT_EQ(doc.GetRoot(), nullptr);
        EXPECT_EQ(reader.B(3)[0], c.banksRead ? 0xA1 : 0x5A);
        // A file refused before its banks are read must leave the protocol frame alone as well.
        // The other cases have applied the header by then, so they are left out here.
        if (!c.banksRead) {
            EXPECT_TRUE(reader.framesSet.empty()) << "frame changed by a refused file";
        }
    }
}

TEST_F(ConfigFileTest, LoadAppliesTheHeader) {
    TestReader reader(&host);
    ReaderConfigDocument doc;
    // The temporary path string lives until the end of the whole statement, so the pointer from
    // c_str stays valid during the load.
    ASSERT_EQ(doc.Load(&reader, dir.Write("c.xml", kConfig).c_str()), 0);
    EXPECT_EQ(reader.GetReaderType(), 82u);
    EXPECT_STREQ(reader.GetReaderName(), "RM-82");
    EXPECT_EQ(reader.GetBusAddress(), 7);
    // Comparing the list of calls, not just the final frame, also proves that the load sets the
    // frame exactly once.
    EXPECT_EQ(reader.framesSet, std::vector<int>{ZVDM_FRAME_ADVANCED});
    EXPECT_EQ(doc.documentType, L"Reader Configuration File");
    EXPECT_EQ(doc.documentVersion, L"1.0");
    EXPECT_EQ(doc.hostAddress, L"10.1.2.3");
    EXPECT_EQ(doc.portNumber, L"10001");
    EXPECT_EQ(doc.communicationMode, L"TCP");
    EXPECT_EQ(doc.comment, L"dock 3");
    // Bank 3: two blocks of data; each state byte marks the block read and modified.
    for (int j = 0; j < 14; ++j) EXPECT_EQ(reader.B(3)[j], 0xA1 + j) << j;
    // The file gives 0xB0 for this byte (0xA1 + 15), but the last byte of a block holds its state
    // in memory, so the flags take the place of the file's value.
    EXPECT_EQ(reader.B(3)[15], ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag);
    // A block has 16 bytes, so index 16 is the first byte of CFG1 and index 32 below would be the
    // first of a third block.
    EXPECT_EQ(reader.B(3)[16], 0x31);
    EXPECT_EQ(reader.B(3)[32], 0x00);  // not in the file
    EXPECT_EQ(reader.B(4)[0], 0xB1);
}

TEST_F(ConfigFileTest, FrameAndBusAddressForms) {
    // Only the exact lower-case word selects the advanced frame, and other text or an empty
    // element selects the standard one. A missing element is different: the frame is not set at
    // all, hence the empty list. For the bus address, 0 to 255 are taken.
    const struct {
        const char* what;
        std::string from, to;
        std::vector<int> frames;
        int busAddress;
    } cases[] = {
        {"advanced", "", "", {ZVDM_FRAME_ADVANCED}, 7},
        {"capital first letter", ">advanced<", ">Advanced<", {ZVDM_FRAME_STANDARD}, 7},
        {"standard", ">advanced<", ">standard<", {ZVDM_FRAME_STANDARD}, 7},
        {"anything else", ">advanced<", ">enhanced<", {ZVDM_FRAME_STANDARD}, 7},
        {"empty",
         "<protocol-frame-support>advanced</protocol-frame-support>",
         "<protocol-frame-support/>",
         {ZVDM_FRAME_STANDARD},
         7},
        {"no frame element", "<protocol-frame-support>advanced</protocol-frame-support>\n", "", {}, 7},
        {"bus address 0", "<bus-address>7", "<bus-address>0", {ZVDM_FRAME_ADVANCED}, 0},
        {"bus address 255", "<bus-address>7", "<bus-address>255", {ZVDM_FRAME_ADVANCED}, 255},
        // Not an address: the reader keeps its own (3 before the load).
        {"bus address 256", "<bus-address>7", "<bus-address>256", {ZVDM_FRAME_ADVANCED}, 3},
        {"bus address negative", "<bus-address>7", "<bus-address>-1", {ZVDM_FRAME_ADVANCED}, 3},
        {"bus address text", "<bus-address>7", "<bus-address>seven", {ZVDM_FRAME_ADVANCED}, 3},
        {"no bus address", "<bus-address>7</bus-address>\n", "", {ZVDM_FRAME_ADVANCED}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestReader reader(&host);
        // Set before the load and different from the file's 7, so an address that is ignored shows
        // up as 3.
        reader.SetBusAddress(3);
        ReaderConfigDocument doc;
        const std::string text = c.from.empty() ? kConfig : Replace(kConfig, c.from, c.to);
        // Odd frame words and unusable bus addresses are no errors: the load still succeeds in
        // every case.
        ASSERT_EQ(doc.Load(&reader, dir.Write("c.xml", text).c_str()), 0);
        EXPECT_EQ(reader.framesSet, c.frames);
        EXPECT_EQ(reader.GetBusAddress(), c.busAddress);
    }
}

// ---- saving ----------------------------------------------------------------------------------

bool Has(const std::string& text, const std::string& piece) {
    // A plain search for the exact text. A piece that spans several lines therefore also checks
    // that the elements follow each other directly and in that order.
    return text.find(piece) != std::string::npos;
}

TEST_F(ConfigFileTest, SavePortElementsByPortKind) {
    // The handle's value decides which library is asked: 0x10000005 stands for USB, 0x20000003 for
    // TCP, and 0, 4 and -5 for serial. The negative case matters because -5 is 0xFFFFFFFB in 32
    // bits and so has both the USB and the TCP bit set; a bare bit test would misread it. A
    // parameter that a library refuses leaves its element out and does not fail the save.
    const struct {
        const char* what;
        int portHandle;
        std::map<std::string, std::string> com, usb, tcp;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"USB device",
         0x10000005,
         {{"PortNr", "1"}},
         {{"Device-ID", "0000A1B2"}},
         {},
         {"<device-id>0000A1B2</device-id>", "<communication-mode>USB</communication-mode>"},
         {"<bus-address>", "<com-port>", "<protocol-frame-support>", "<host-address>"}},
        {"USB device id unreadable",
         0x10000005,
         {},
         {},
         {},
         {"<reader-type>82</reader-type>\n<program-name/>"},
         {"<device-id>", "<communication-mode>", "<protocol-frame-support>"}},
        {"TCP without port number",
         0x20000003,
         {},
         {},
         {{"HostAdr", "192.168.10.10"}},
         {"<host-address>192.168.10.10</host-address>\n<communication-mode>TCP</communication-mode>\n"
          "<protocol-frame-support>advanced</protocol-frame-support>"},
         {"<port-number>", "<bus-address>", "<com-port>"}},
        {"TCP",
         0x20000003,
         {},
         {},
         {{"HostAdr", "h"}, {"PortNr", "10001"}},
         {"<host-address>h</host-address>\n<port-number>10001</port-number>\n<communication-mode>TCP"},
         {"<bus-address>"}},
        {"serial port",
         4,
         {{"PortNr", "2"}},
         {},
         {},
         {"<bus-address>9</bus-address>\n<com-port>2</com-port>\n<communication-mode>Serial</"
          "communication-mode>\n"
          "<protocol-frame-support>advanced</protocol-frame-support>"},
         {"<device-id>", "<host-address>"}},
        {"no port, serial library refuses PortNr",
         0,
         {},
         {},
         {},
         {"<bus-address>9</bus-address>\n<protocol-frame-support>"},
         {"<com-port>", "<communication-mode>"}},
        {"negative handle counts as serial", -5, {{"PortNr", "1"}}, {}, {}, {"<com-port>1</com-port>"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the answers and also empties the list of queries, so the handle check at the
        // end of the loop sees this case only.
        g_com = {c.com, {}};
        g_usb = {c.usb, {}};
        g_tcp = {c.tcp, {}};
        TestReader reader(&host);
        ASSERT_EQ(reader.ApplyReaderType(82), 0);
        reader.SetBusAddress(9);
        reader.portHandle = c.portHandle;
        // Written directly, not through SetProtocolFrame, as the save only has to read it.
        reader.frame = ZVDM_FRAME_ADVANCED;
        ReaderConfigDocument doc;
        const std::string path = dir.File("c.xml");
        ASSERT_EQ(doc.Save(&reader, path.c_str()), 0);
        EXPECT_EQ(doc.GetLastError(), 0);
        const std::string text = TempDir::Read(path);
        for (const std::string& p : c.present) EXPECT_TRUE(Has(text, p)) << p << "\n" << text;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(text, a)) << a << "\n" << text;
        // Whichever libraries were asked, each query must have carried the reader's own handle.
        for (const auto* answers : {&g_com, &g_usb, &g_tcp})
            for (const auto& [handle, name] : answers->asked) EXPECT_EQ(handle, c.portHandle) << name;
    }
}

TEST_F(ConfigFileTest, SaveWritesTheHeaderInOrder) {
    g_com.values["PortNr"] = "1";
    TestReader reader(&host);
    ASSERT_EQ(reader.ApplyReaderType(140), 0);  // no bank 4
    reader.SetBusAddress(255);
    ReaderConfigDocument doc;
    // The ampersand must come out as &amp;amp; in the file, while the program version is left
    // empty to show that it is written as an element without content.
    doc.comment = L"x&y";
    doc.programName = L"Tool";
    const std::string path = dir.File("c.xml");
    ASSERT_EQ(LoadOrSaveConfigFile(reader, doc, false, path.c_str()), 0);
    std::string text = TempDir::Read(path);
    // Date and time differ from run to run, so this stretch is cut out before the text is
    // compared.
    const size_t date = text.find("<date>"), end = text.find("</time>\n");
    ASSERT_NE(date, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The 8 is the length of "</time>" with its line feed, so the cut ends exactly where the next
    // line starts.
    text.erase(date, end + 8 - date);
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
        "<Ulvo>\n"
        "<file-header>\n"
        "<document-type>Reader Configuration File</document-type>\n"
        "<document-version>1.0</document-version>\n"
        "<reader-family>RLX</reader-family>\n"
        "<reader-name>RM-140</reader-name>\n"
        "<reader-type>140</reader-type>\n"
        "<bus-address>255</bus-address>\n"
        "<com-port>1</com-port>\n"
        "<communication-mode>Serial</communication-mode>\n"
        "<protocol-frame-support>standard</protocol-frame-support>\n"
        "<comment>x&amp;y</comment>\n"
        "<program-name>Tool</program-name>\n"
        "<program-version/>\n"
        "<zvdm-version>05.06.03</zvdm-version>\n"
        "</file-header>\n"
        "<data-array name=\"Reader EEPROM-Parameter\" blocks=\"144\" size=\"64\">\n";
    // Only the start is compared, since the 144 blocks of the bank follow it.
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_FALSE(Has(text, "Reader RAM-Parameter"));
    // No reader information was given to the document, so the whole group is left out.
    EXPECT_FALSE(Has(text, "<reader-info>"));
}

TEST_F(ConfigFileTest, SaveFailures) {
    TestReader reader(&host);
    ReaderConfigDocument doc;
    EXPECT_EQ(doc.Save(nullptr, dir.File("c.xml").c_str()), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.Save(&reader, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.Load(&reader, nullptr), ZVDM_ERR_NULL_POINTER);
    // The document's last error follows refused arguments too, not just failures of the file
    // itself.
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_NULL_POINTER);
    // The save does not create missing folders; it reports that the file cannot be opened.
    EXPECT_EQ(doc.Save(&reader, dir.File("no/such/c.xml").c_str()), ZVDM_ERR_FILE_OPEN);
    EXPECT_EQ(doc.Load(&reader, dir.File("absent.xml").c_str()), ZVDM_ERR_FILE_OPEN);
    // A device that takes no data: the save must not pass for done.
    if (FILE* full = std::fopen("/dev/full", "w")) {
        // Opening it only showed that this system has the device. On Linux, writes to it fail for
        // lack of space, and buffered output may report that only when it is flushed or closed, so
        // a save has to check those steps too.
        std::fclose(full);
        EXPECT_EQ(doc.Save(&reader, "/dev/full"), ZVDM_ERR_FILE_WRITE);
        EXPECT_EQ(doc.GetRoot(), nullptr);
    }
    // A save that breaks off midway keeps the file saved before, with nothing beside it.
    const std::string kept = dir.Write("kept.xml", kConfig);
    {
        // A saved header alone is longer than 100 bytes, so the save must break off. The braces
        // end the limit's life before the results are looked at.
        FileSizeLimit limit(100);
        EXPECT_EQ(doc.Save(&reader, kept.c_str()), ZVDM_ERR_FILE_WRITE);
    }
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_FILE_WRITE);
    EXPECT_EQ(TempDir::Read(kept), kConfig);
    // Covers the earlier failed saves as well: none of them may have left a file in the folder,
    // not even a temporary one.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"kept.xml"});
    // The port library of the reader's port cannot be loaded: nothing is written.
    for (int handle : {0, 0x10000001, 0x20000001}) {
        SCOPED_TRACE(handle);
        FakePortLibraries missing;
        // Set before the reader is made, so loading fails whenever the reader first asks for a
        // library.
        missing.loadable = false;
        TestReader unbound(&missing);
        // One handle per kind of port: serial, USB and TCP.
        unbound.portHandle = handle;
        const std::string path = dir.File("unbound.xml");
        // A library that cannot be loaded stops the save, unlike one that is loaded but refuses a
        // parameter, which merely costs an element.
        EXPECT_EQ(doc.Save(&unbound, path.c_str()), ZVDM_ERR_NULL_POINTER);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(doc.GetRoot(), nullptr);
    }
}

// ---- reader information ------------------------------------------------------------------------

ReaderInfo SampleInfo() {
    ReaderInfo info;
    // Clears the arrays and flags first, so that whatever is not set below has a known state.
    info.Clear();
    // The tests below rely on these positions: 1, 2, 3 become version 1.2.3, and pairs are read
    // with the high byte first, so 0x01 0x00 is a receive buffer of 256 and 0x00 0x80 a send
    // buffer of 128. The last pair appears only for type 62, as the UHF driver 0xAABB.
    info.RfcInfo = {1, 2, 3, 0x44, 82, 0x00, 0x15, 0x01, 0x00, 0x00, 0x80, 0xAA, 0xBB};
    info.AccInfo = {2, 0, 7};
    info.UsbControllerInfo = {1, 1, 0};
    // Read in two ways: type 82 prints the first five bytes in hex as decoder information and the
    // sixth as self-test, while type 43 prints the first three as the decimal version 16.32.48.
    info.FpgaInfo = {0x10, 0x20, 0x30, 0x40, 0x50, 0x01};
    info.RfcBootloaderInfo = {3, 4};
    info.FirmwareFunctions = {0x0A, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B};
    // Three pairs and the frequency byte. For type 62 they appear as hw-info 0x1234, dhw-info
    // 0x5678 and ahw-info 0x9ABC, although the file lists ahw-info before dhw-info.
    info.HardwareInfo = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x02};
    // Two values of four bytes, then pairs, high byte first. The device id 00 00 01 02 is printed
    // in decimal as 258, while the customer id stays in hex as 0x0000ABCD.
    info.DeviceInfo = {0,    0,    0x01, 0x02, 0,    0,    0xAB, 0xCD, 0x01,
                       0x23, 0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44};
    for (uint8_t mode : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x80}) info.SetModeValid(mode, true);
    return info;
}

// Saves a document for the given type and cuts out the reader-info group, since the file header
// has elements of the same names. Failures come back as short texts, so the caller's comparison
// prints the reason.
std::string ReaderInfoText(ZVDM_HostServices& host, const TempDir& dir, unsigned type,
                           const ReaderInfo& info) {
    TestReader reader(&host);
    reader.ApplyReaderType(type);
    ReaderConfigDocument doc;
    // The document keeps only a pointer, so info must stay alive until the save is over. A
    // temporary passed by the caller does, as it lives until the calling statement ends.
    doc.readerInfo = &info;
    const std::string path = dir.File("info.xml");
    if (doc.Save(&reader, path.c_str()) != 0) return "save failed";
    const std::string text = TempDir::Read(path);
    const size_t from = text.find("<reader-info>"), to = text.find("</reader-info>\n");
    if (from == std::string::npos || to == std::string::npos) return "no reader-info";
    // The 15 is the length of the closing tag with its line feed.
    return text.substr(from, to + 15 - from);
}

TEST_F(ConfigFileTest, ReaderInfoOfADesktopReader) {
    g_com.values["PortNr"] = "1";
    // The whole group is compared, so order and number formats count. The hardware group stays
    // empty for type 82 although the sample holds hardware bytes.
    EXPECT_EQ(ReaderInfoText(host, dir, 82, SampleInfo()),
              "<reader-info>\n"
              "<reader-name>RM-82</reader-name>\n"
              "<reader-type>82</reader-type>\n"
              "<controller type=\"RFC\">\n"
              "<firmware-version>1.2.3</firmware-version>\n"
              "<hardware-type>0x44</hardware-type>\n"
              "<transponder-driver>0x0015</transponder-driver>\n"
              "<rx-buffer-size>256</rx-buffer-size>\n"
              "<tx-buffer-size>128</tx-buffer-size>\n"
              "</controller>\n"
              "<controller type=\"ACC\">\n"
              "<firmware-version>2.0.7</firmware-version>\n"
              "</controller>\n"
              "<controller type=\"USBC\">\n"
              "<firmware-version>1.1.0</firmware-version>\n"
              "</controller>\n"
              "<controller type=\"RFD\">\n"
              "<decoder-info>0x10 0x20 0x30 0x40 0x50</decoder-info>\n"
              "<self-test>0x01</self-test>\n"
              "</controller>\n"
              "<controller type=\"BOOT\">\n"
              "<firmware-version>3.4</firmware-version>\n"
              "</controller>\n"
              "<additional-firmware-info>\n"
              "<template>0x0A</template>\n"
              "<function-list>0x01 0x02 0x03</function-list>\n"
              "<identifier>0x09 0x0B</identifier>\n"
              "</additional-firmware-info>\n"
              "<additional-hardware-info>\n"
              "</additional-hardware-info>\n"
              "<device-info>\n"
              "<device-id>258</device-id>\n"
              "<customer-id>0x0000ABCD</customer-id>\n"
              "<firmware-version>0x0123</firmware-version>\n"
              "<transponder-driver>0x0011</transponder-driver>\n"
              "<reader-functions>0x0022</reader-functions>\n"
              "</device-info>\n"
              "</reader-info>\n");
}

TEST_F(ConfigFileTest, ReaderInfoGroupsByReaderType) {
    g_com.values["PortNr"] = "1";
    const std::string identifier43 =
        "<identifier>0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0B 0x03</identifier>";
    // The same sample data goes in each time, so the differences come from the reader type alone.
    // For type 62, the absent "<transponder-driver>" does not clash with the hf- and uhf-
    // elements, because the search text starts at the angle bracket.
    const struct {
        unsigned type;
        std::vector<std::string> present, absent;
    } cases[] = {
        {62,
         {"<hf-transponder-driver>0x0015</hf-transponder-driver>\n"
          "<uhf-transponder-driver>0xAABB</uhf-transponder-driver>",
          "<hf-transponder-driver>0x0011</hf-transponder-driver>\n<hf-reader-functions>0x0022</"
          "hf-reader-functions>\n"
          "<uhf-transponder-driver>0x0033</uhf-transponder-driver>\n"
          "<uhf-reader-functions>0x0044</uhf-reader-functions>",
          "<hw-info>0x1234</hw-info>\n<ahw-info>0x9ABC</ahw-info>\n<dhw-info>0x5678</dhw-info>\n"
          "<frequency>FCC</frequency>",
          "<additional-firmware-info>\n</additional-firmware-info>"},
         {"<controller type=\"RFD\">", "<controller type=\"FPGA\">", "<transponder-driver>"}},
        {43,
         {"<controller type=\"FPGA\">\n<firmware-version>16.32.48</firmware-version>", identifier43,
          "<frequency>FCC</frequency>"},
         {"<controller type=\"RFD\">", "<template>"}},
        {80,
         {"<template>0x0A</template>\n<function-list>0x01</function-list>\n</additional-firmware-info>"},
         {"<identifier>", "<controller type=\"RFD\">", "<controller type=\"FPGA\">"}},
        {84,
         {"<identifier>0x09 0x0B</identifier>"},
         {"<controller type=\"RFD\">", "<controller type=\"FPGA\">"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string text = ReaderInfoText(host, dir, c.type, SampleInfo());
        for (const std::string& p : c.present) EXPECT_TRUE(Has(text, p)) << p << "\n" << text;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(text, a)) << a << "\n" << text;
    }

    // Frequency byte: EU, FCC, or an element without a value; none when the byte is 0.
    const struct {
        uint8_t band;
        const char* expected;  // null: no "frequency" element
    } bands[] = {{0x01, "<frequency>EU</frequency>"},
                 {0x06, "<frequency>FCC</frequency>"},
                 {0x03, "<frequency/>"},
                 {0x00, nullptr}};
    for (const auto& b : bands) {
        SCOPED_TRACE(static_cast<int>(b.band));
        ReaderInfo info = SampleInfo();
        // The seventh hardware byte is the one that selects the frequency; the rest of the sample
        // stays as it is.
        info.HardwareInfo[6] = b.band;
        const std::string text = ReaderInfoText(host, dir, 94, info);
        // The search for absence leaves off the closing bracket, so it catches both an element
        // with a value and the empty form.
        if (b.expected)
            EXPECT_TRUE(Has(text, b.expected)) << text;
        else
            EXPECT_FALSE(Has(text, "<frequency")) << text;
    }

    // Only the modes marked valid are written.
    ReaderInfo sparse = SampleInfo();
    // Clears the flags but keeps the data, which proves that the flags and not the bytes decide
    // what is written. With just mode 0x01 set, the ACC controller remains.
    sparse.ModeValidFlags.fill(0);
    sparse.SetModeValid(0x01, true);
    EXPECT_EQ(ReaderInfoText(host, dir, 84, sparse),
              "<reader-info>\n<reader-name>RM-84</reader-name>\n<reader-type>84</reader-type>\n"
              "<controller type=\"ACC\">\n<firmware-version>2.0.7</firmware-version>\n</controller>\n"
              "</reader-info>\n");
}

// ---- round trip and the reader's entry ------------------------------------------------------

TEST_F(ConfigFileTest, SaveAndLoadRestoreTheBanks) {
    g_com.values["PortNr"] = "1";
    TestReader source(&host);
    ASSERT_EQ(source.ApplyReaderType(82), 0);
    source.SetBusAddress(12);
    source.frame = ZVDM_FRAME_ADVANCED;
    for (size_t i = 0; i < 16 * 16; ++i) {
        // The factors 7 and 11 are odd, so the 256 bytes of a bank all differ after the cut to 8
        // bits, and swapped blocks would be noticed. For i = 40 the sum is 283, which is stored as
        // 27.
        source.B(3)[i] = static_cast<uint8_t>(i * 7 + 3);
        source.B(4)[i] = static_cast<uint8_t>(i * 11 + 5);
    }
    const std::string path = dir.File("c.xml");
    ASSERT_EQ(LoadOrSaveConfiguration(source, false, path.c_str()), 0);

    TestReader target(&host);
    // Starts as another type on purpose: the load has to switch the reader to the type in the
    // file.
    ASSERT_EQ(target.ApplyReaderType(84), 0);
    // Fills the bank before the load, so that bytes the load does not write can be recognised
    // afterwards.
    std::fill(target.B(3).begin(), target.B(3).end(), 0xEE);
    ASSERT_EQ(LoadOrSaveConfiguration(target, true, path.c_str()), 0);
    EXPECT_EQ(target.GetReaderType(), 82u);
    EXPECT_EQ(target.GetBusAddress(), 12);
    EXPECT_EQ(target.frame, ZVDM_FRAME_ADVANCED);
    for (int bank : {3, 4}) {
        for (size_t i = 0; i < 16 * 16; ++i) {
            // Each block's last byte carries state, not data: byte 15 is saved from a source value
            // of 108, yet must come back as the two flags.
            const uint8_t expected = i % 16 == 15
                                         ? ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag
                                         : source.B(bank)[i];
            // Stops at the first difference; otherwise a shifted bank could print hundreds of
            // messages.
            ASSERT_EQ(target.B(bank)[i], expected) << "bank " << bank << " byte " << i;
        }
    }
    // Also shows that changing the type during a load does not wipe the rest of the bank.
    EXPECT_EQ(target.B(3)[16 * 16], 0xEE);  // beyond the type's 16 blocks: not in the file
}

TEST_F(ConfigFileTest, TheReadersEntryKeepsItsResult) {
    g_com.values["PortNr"] = "1";
    TestReader reader(&host);
    ASSERT_EQ(reader.ApplyReaderType(82), 0);
    const std::string path = dir.File("c.xml");
    ASSERT_EQ(LoadOrSaveConfiguration(reader, false, path.c_str()), 0);
    EXPECT_EQ(reader.GetLastError(), 0);
    EXPECT_EQ(reader.GetLastStatus(), 0);

    const std::string wrong =
        dir.Write("wrong.xml", Replace(kConfig, "Reader Configuration File", "Reader File"));
    // The same result must be returned and kept in the reader, where callers can ask for it later.
    EXPECT_EQ(LoadOrSaveConfiguration(reader, true, wrong.c_str()), ZVDM_XML_ERR_FILE_TYPE);
    EXPECT_EQ(reader.GetLastError(), ZVDM_XML_ERR_FILE_TYPE);
    // The status is kept apart from the error: a refused file leaves it at 0.
    EXPECT_EQ(reader.GetLastStatus(), 0);
    EXPECT_EQ(LoadOrSaveConfiguration(reader, true, path.c_str()), 0);
    // A later success replaces the error of the refused file, so an old failure does not linger.
    EXPECT_EQ(reader.GetLastError(), 0);
}

}  // namespace

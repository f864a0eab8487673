// The reader object without a reader: last result, error and status texts, the reader-type
// table, the decoding of reader-information and diagnostic answers, the peripheral-device map.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "library/base/errors.h"
#include "library/namespace/builders_hf.h"
#include "library/namespace/builders_lr_uhf.h"
#include "library/reader/rlx_reader.h"

namespace {

// ---- a host whose transport libraries are stand-ins that name themselves ---------------

int SerialText(int code, char* text, size_t size) {
    // The text repeats the code in decimal, so a check sees both which library was asked and that
    // the code arrived unchanged.
    std::snprintf(text, size, "serial %d", code);
    return 11;
}
int UsbText(int code, char* text, size_t size) {
    std::snprintf(text, size, "usb %d", code);
    return 12;
}
int TcpText(int code, char* text, size_t size) {
    std::snprintf(text, size, "tcp %d", code);
    return 13;
}

// Host services that answer without loading anything from disk. The handles carry no state, and
// the choice between the three text functions is made by symbol name alone in LookupFunction. The
// host is passed to the reader by pointer, so the tests declare it before the reader and it
// outlives it.
class NamingHost : public ZVDM_HostServices {
  public:
    // Cleared by a test before the reader is built, so that whenever the reader asks for the
    // serial library the load fails.
    bool serialPresent = true;
    void* LoadLibrary(const std::string& fileName) override {
        if (fileName == "libzvcom.so" && !serialPresent) return nullptr;
        // The handle is just a non-null pointer to a string literal; the const_cast serves the
        // void* return type, and nothing may write through it or free it. A file name other than
        // the first two gets the TCP handle.
        return const_cast<char*>(fileName == "libzvcom.so"   ? "com"
                                 : fileName == "libzvusb.so" ? "usb"
                                                             : "tcp");
    }
    // The handle is ignored. A symbol other than the three text functions yields null, so a caller
    // has to cope with functions that are not there.
    void* LookupFunction(void*, const char* name) override {
        if (std::strcmp(name, "ZVCOM_GetErrorText") == 0) return reinterpret_cast<void*>(&SerialText);
        if (std::strcmp(name, "ZVUSB_GetErrorText") == 0) return reinterpret_cast<void*>(&UsbText);
        if (std::strcmp(name, "ZVTCP_GetErrorText") == 0) return reinterpret_cast<void*>(&TcpText);
        return nullptr;
    }
    // Nothing to release: the handles point to literals with static storage.
    void ReleaseLibrary(void*) override {}
    // Reports failure and leaves the record as the caller passed it.
    bool QueryOsVersion(ZVDM_OsVersionRecord&) override { return false; }
};

// Makes the protected parts reachable for checks.
class TestReader : public ZVDM_RLXReader {
  public:
    using ZVDM_RLXReader::Info;
    using ZVDM_RLXReader::ZVDM_RLXReader;
    std::vector<std::pair<uint8_t, uint8_t>> created;  // (type, address) of every new device

  protected:
    // Logs the request before the base class handles it, so the log counts creation requests,
    // whatever the base class returns for them. UpdatePeripheralDevices reaches this override
    // through the virtual call.
    std::unique_ptr<ZvdmRlxPeripheralDevice> CreatePeripheralDevice(uint8_t type, uint8_t address) override {
        created.emplace_back(type, address);
        return ZVDM_RLXReader::CreatePeripheralDevice(type, address);
    }
};

int LastErrorOf(ZVDM_RLXReader& r) {
    return r.GetLastError();
}

// One single-mode answer: 30 data bytes, d[i] = base + i.
std::vector<uint8_t> ModeAnswer(uint8_t base) {
    std::vector<uint8_t> a(30);
    // Neighbouring bytes differ, so a block copied from the wrong offset fails its comparison. The
    // cast wraps past 255, which the bases used here do not reach.
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(base + i);
    return a;
}

// A mode-0x00 block for a type code.
std::vector<uint8_t> Mode00(unsigned type, uint8_t hardwareType = 0) {
    // The type code is split over two bytes that are not adjacent: the low byte at 4 and the high
    // byte at 14. For 303 (0x12F) that gives a[4] = 0x2F and a[14] = 0x01; codes below 256 leave
    // a[14] at zero.
    std::vector<uint8_t> a(30, 0);
    a[0] = 2, a[1] = 5, a[2] = 1;
    a[3] = hardwareType;
    a[4] = static_cast<uint8_t>(type & 0xFF);
    a[14] = static_cast<uint8_t>(type >> 8);
    return a;
}

// A mode-0xFF answer from (mode, data) records.
std::vector<uint8_t> AllModes(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& records) {
    // The layout is one count byte, then a mode byte and its data for each record. With 30-byte
    // blocks a record takes 31 bytes, so three records make 1 + 3 * 31 = 94 bytes.
    std::vector<uint8_t> a{static_cast<uint8_t>(records.size())};
    for (const auto& [mode, data] : records) {
        a.push_back(mode);
        a.insert(a.end(), data.begin(), data.end());
    }
    return a;
}

}  // namespace

// ---- construction and last result ------------------------------------------------------------

TEST(ReaderObject, StartsEmptyWithItsBanksSized) {
    ZVDM_RLXReader reader;
    EXPECT_EQ(reader.GetLastError(), 0);
    EXPECT_EQ(reader.GetLastStatus(), 0);
    EXPECT_STREQ(reader.GetReaderName(), "");
    EXPECT_STREQ(reader.GetReaderFamily(), "RLX");
    EXPECT_EQ(reader.GetReaderHandle(), 0);
    EXPECT_EQ(reader.GetReaderInfoType(), 0);
    for (uint8_t mode : ReaderInfo::kModes)
        EXPECT_FALSE(reader.GetReaderInfo().IsModeValid(mode)) << int(mode);
    // These bits start at 0xFF, not zero, so the mode's valid flag has to be asked before the bits
    // are trusted as an answer.
    for (uint8_t b : reader.GetReaderInfo().TransponderTypeBits) EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(reader.GetDiagnosticInfo().AnyModeValid, 0);
    // Bank 3 has to hold the largest geometry in the type table: 144 blocks of 64 bytes are
    // exactly 9216 bytes.
    const std::map<int, size_t> sizes{{3, 9216}, {4, 9216}, {30, 9216}, {5, 8192}, {6, 8192}, {10, 6144}};
    for (const auto& [id, size] : sizes) EXPECT_EQ(reader.Bank(id)->size(), size) << id;
    const std::map<int, int> counts{{3, 64}, {4, 64}, {5, 128}, {6, 128}, {10, 128}};
    for (const auto& [id, count] : counts) EXPECT_EQ(reader.GetBlockCount(id), count) << id;
    EXPECT_FALSE(reader.IsDesktopReader());
}

// One result code feeds two values: a negative code becomes the error with status 0, and a
// non-negative one becomes the status with error 0. Only the low byte of a status survives, so
// 0x1FF reads back as 0xFF.
TEST(ReaderObject, LastResultSplitsIntoErrorAndStatus) {
    struct Case {
        int code;
        int error;
        int status;
    };
    const Case cases[] = {{0x1FF, 0, 0xFF}, {0x19, 0, 0x19}, {-4001, -4001, 0}, {-122, -122, 0}, {0, 0, 0}};
    ZVDM_RLXReader reader;
    for (const Case& c : cases) {
        // Without this earlier status, a negative code that failed to clear the status would go
        // unnoticed.
        reader.SetLastResult(0x84);  // a status left from before
        reader.SetLastResult(c.code);
        EXPECT_EQ(reader.GetLastError(), c.error) << c.code;
        EXPECT_EQ(reader.GetLastStatus(), c.status) << c.code;
        EXPECT_EQ(reader.GetStoredLastError(), c.error) << c.code;
        // The error is also readable as a parameter. It is fetched as an unsigned word, so the
        // cast back to int32_t restores the sign: 0xFFFFF05F becomes -4001.
        uint32_t raw = 0;
        reader.GetUInt32("03 10 00 01 04 00 00", &raw);
        EXPECT_EQ(static_cast<int32_t>(raw), c.error);
    }
}

TEST(ReaderObject, OperationsWithoutReaderOrArgumentFailWithTheirCodes) {
    ZVDM_RLXReader reader;
    // A failing operation both returns its code and stores it as the last error; the paired checks
    // here hold the two together.
    EXPECT_EQ(reader.ReservedOperation(0), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(LastErrorOf(reader), ZVDM_ERR_UNSUPPORTED);
    EXPECT_EQ(reader.SendCommand(0x66), ZVDM_ERR_NO_READER_HANDLE);
    EXPECT_EQ(LastErrorOf(reader), ZVDM_ERR_NO_READER_HANDLE);
    EXPECT_EQ(reader.SetPortHandle(5), ZVDM_ERR_NO_READER_HANDLE);
    EXPECT_EQ(reader.GetPortHandle(), ZVDM_ERR_NO_READER_HANDLE);
    char text[64];
    // The null protocol id is reported although there is no reader either, so the argument error
    // wins over the missing handle. The next call, with a valid id, gets as far as the handle.
    EXPECT_EQ(reader.GetLastProtocolText(nullptr, text, sizeof text), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(reader.GetLastProtocolText("SEND", text, sizeof text), ZVDM_ERR_NO_READER_HANDLE);
    // Again the bad argument is what gets reported, not the missing reader.
    EXPECT_EQ(reader.SetProtocolFrame(3), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(LastErrorOf(reader), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.DetectBaudRate(nullptr, 300, 3, nullptr, nullptr), ZVDM_ERR_NO_READER_HANDLE);
}

TEST(ReaderObject, ParameterSlotsCopyAtMostEightWordsIntoTheCallersRoom) {
    ZVDM_RLXReader reader;
    // The access id is turned into a byte offset within the bank for 32-byte blocks. The assertion
    // below matters because the offset is used for a raw write: a negative error code here would
    // write in front of the bank.
    const int address = AccessIdToAddress("03 10 34 02 01 05 03", 32);
    ASSERT_GT(address, 0);
    const uint32_t stored[3] = {0x11223344u, 0x55667788u, 0x99AABBCCu};
    // Writes straight into the bank, past the parameter setters, so the test depends only on the
    // reading side.
    std::memcpy(reader.Bank(10)->data() + address, stored, sizeof stored);

    uint32_t words[9] = {};
    // Three words are asked for with room for nine. The count decides how much is copied, so
    // words[3] keeps its zero.
    EXPECT_EQ(reader.GetParameterSlots(3, words, 9), 0);
    EXPECT_EQ(words[0], stored[0]);
    EXPECT_EQ(words[2], stored[2]);
    EXPECT_EQ(words[3], 0u);

    // Filled with ones, so a refused call that had already copied something would show.
    uint32_t untouched[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Nine words are refused even though the caller has room for nine: the limit of eight is on
    // the count itself.
    EXPECT_EQ(reader.GetParameterSlots(9, untouched, 9), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(untouched[0], 1u);
    // Here the count is allowed but the room is one word short. The call fails as a whole instead
    // of copying the two words that would fit.
    EXPECT_EQ(reader.GetParameterSlots(3, untouched, 2), ZVDM_ERR_BUFFER_LENGTH);
    EXPECT_EQ(untouched[0], 1u);
}

// ---- texts -------------------------------------------------------------------------------------

TEST(ReaderTexts, ErrorTextsGoToTheLibraryOfTheirRange) {
    // GetErrorText picks the text source by the range of the code. The expected result is 11, 12
    // or 13 where a port library answers, 0 where the reader's own text is found, and an error
    // code where no range matches.
    struct Case {
        int code;
        const char* text;  // prefix of the text
        int result;
    };
    // The rows sit on both ends of each range, so a bound moved by one fails. The USB library has
    // a second range, 0xE0000001 to 0xE8001000, given in hex and cast because the values do not
    // fit a positive int; the codes just outside it are unknown. -4000 and -4100 likewise frame
    // the protocol library's range from outside.
    const Case cases[] = {
        {0, "OK", 0},
        {-122, "Error in Module ZVDM: ", 0},
        {-1000, "serial -1000", 11},
        {-1099, "serial -1099", 11},
        {-1100, "usb -1100", 12},
        {-1199, "usb -1199", 12},
        {-1200, "tcp -1200", 13},
        {-1299, "tcp -1299", 13},
        {static_cast<int>(0xE0000001u), "usb ", 12},
        {static_cast<int>(0xE8001000u), "usb ", 12},
        {static_cast<int>(0xE0000000u), "Error in Module ZVDM: unknown error code",
         ZVDM_ERR_UNKNOWN_ERROR_CODE},
        {static_cast<int>(0xE8001001u), "Error in Module ZVDM: unknown error code",
         ZVDM_ERR_UNKNOWN_ERROR_CODE},
        {-4000, "Error in Module ZVDM: unknown error code (-4000 | 0xFFFFF060)", ZVDM_ERR_UNKNOWN_ERROR_CODE},
        {-4100, "Error in Module ZVDM: unknown error code (-4100 | 0xFFFFEFFC)", ZVDM_ERR_UNKNOWN_ERROR_CODE},
        {-99, "Error in Module ZVDM: unknown error code", ZVDM_ERR_UNKNOWN_ERROR_CODE},
    };
    NamingHost host;
    ZVDM_RLXReader reader(&host);
    // A known status, checked again at the end, to prove that the text calls leave the last result
    // alone.
    reader.SetLastResult(0x17);
    for (const Case& c : cases) {
        char text[256] = {};
        EXPECT_EQ(reader.GetErrorText(text, sizeof text, c.code), c.result) << c.code;
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        EXPECT_EQ(std::string(text).rfind(c.text, 0), 0u) << c.code << ": " << text;
    }
    // The protocol library's own range.
    for (int code : {-4001, -4099}) {
        char text[256] = {};
        EXPECT_EQ(reader.GetErrorText(text, sizeof text, code), 0) << code;
        EXPECT_GT(std::strlen(text), 0u);
        // These texts come from the protocol library, so they must not carry the prefix that the
        // reader puts on its own.
        EXPECT_EQ(std::string(text).find("Module ZVDM"), std::string::npos) << text;
    }
    // Asking for texts never changes the last result.
    EXPECT_EQ(reader.GetLastStatus(), 0x17);
    EXPECT_EQ(reader.GetLastError(), 0);
}

TEST(ReaderTexts, MissingPortLibraryGivesNullPointerAndNoText) {
    NamingHost host;
    host.serialPresent = false;
    ZVDM_RLXReader reader(&host);
    // Filled in advance: on failure the caller's buffer must keep its content, not become empty or
    // half written.
    char text[64] = "untouched";
    EXPECT_EQ(reader.GetErrorText(text, sizeof text, -1005), ZVDM_ERR_NULL_POINTER);
    EXPECT_STREQ(text, "untouched");
    // The null buffer is refused although -122 has a text of its own and needs no port library.
    EXPECT_EQ(reader.GetErrorText(nullptr, 10, -122), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(reader.GetStatusText(nullptr, 10, 0), ZVDM_ERR_NULL_POINTER);
}

TEST(ReaderTexts, CodeFormsKeepOneTextPerThread) {
    NamingHost host;
    ZVDM_RLXReader reader(&host);
    // The libraries are bound once, before the threads share the object (the wizard has
    // used the reader before the update worker starts).
    reader.GetErrorText(-1000);
    // Both libraries used by the threads are bound here, one call each; a code added to the
    // threads from another range needs its own call first.
    reader.GetErrorText(-1200);
    // The update worker and the wizard ask at the same time; each keeps its own text.
    auto ask = [&reader](int code, const std::string& expected, bool* ok) {
        *ok = true;
        // Many rounds give the two threads a chance to overlap; a buffer shared between them would
        // show the other thread's text sooner or later.
        for (int i = 0; i < 2000; ++i) {
            const char* text = reader.GetErrorText(code);
            // The left side is a std::string, so this compares characters, not pointers.
            if (expected != text) *ok = false;
            const char* status = reader.GetStatusText(0);
            if (std::strlen(status) == 0) *ok = false;
        }
    };
    // Each thread writes its own flag, and the flags are read only after both joins, so they need
    // no lock.
    bool ok1 = false, ok2 = false;
    std::thread t1(ask, -1000, "serial -1000", &ok1);
    std::thread t2(ask, -1200, "tcp -1200", &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    // Within one thread a second call overwrites the first.
    const char* first = reader.GetErrorText(-1000);
    // The pointer form returns the thread's buffer itself, so this call changes what `first`
    // points to. A caller that needs a text for longer must copy it.
    reader.GetErrorText(-1200);
    EXPECT_STREQ(first, "tcp -1200");
}

// ---- reader type ---------------------------------------------------------------------------------

namespace {

// One served reader type and what ApplyReaderType must set for it: the name, the block counts of
// banks 3 and 4, the block size in bytes and the function that fills the parameter map.
struct TypeRow {
    unsigned type;
    const char* name;
    bool desktop;
    int blocks3;
    // Zero for the types with 64-byte blocks, which have blocks in bank 3 alone.
    int blocks4;
    int blockSize;
    ZvdmNamespaceBuilder builder;  // null: the map stays as it was
};

// Several types share one builder, for example 50, 51 and 52. Adding a served type means a row
// here and, if it has a display name, a new total in
// DisplayNamesListTheServedTypesWithTheirOwnExceptions.
const TypeRow kTypeRows[] = {
    {11, "RM-11", false, 0, 0, 16, nullptr},
    {12, "RM-12", false, 0, 0, 16, nullptr},
    {13, "RM-13", false, 2, 2, 16, nullptr},
    {14, "RM-14", false, 2, 2, 16, nullptr},
    {15, "RM-15", false, 4, 4, 16, nullptr},
    {20, "RM-20", false, 0, 0, 16, nullptr},
    {31, "RM-31", false, 16, 16, 16, ZvdmBuildParameterNamespace_31},
    {32, "RM-32", false, 0, 0, 16, nullptr},
    {33, "RM-33", false, 8, 8, 16, ZvdmBuildParameterNamespace_31},
    {43, "RM-43", false, 91, 91, 32, ZvdmBuildParameterNamespace_43},
    {44, "RM-44", false, 87, 87, 32, ZvdmBuildParameterNamespace_44},
    {45, "RM-45", false, 64, 64, 16, ZvdmBuildParameterNamespace_45},
    {46, "RM-46", false, 64, 64, 16, ZvdmBuildParameterNamespace_46},
    {50, "RM-50", false, 64, 64, 16, ZvdmBuildParameterNamespace_50},
    {51, "RM-51", false, 64, 64, 16, ZvdmBuildParameterNamespace_50},
    {52, "RM-52", false, 64, 64, 16, ZvdmBuildParameterNamespace_50},
    {54, "RM-54", false, 64, 64, 16, ZvdmBuildParameterNamespace_54},
    {60, "RM-60", false, 64, 64, 16, ZvdmBuildParameterNamespace_60},
    {61, "RM-61", false, 64, 64, 16, ZvdmBuildParameterNamespace_60},
    {62, "RM-62", false, 64, 64, 16, ZvdmBuildParameterNamespace_62},
    {63, "RM-63", false, 64, 64, 16, ZvdmBuildParameterNamespace_63},
    {64, "RM-64", false, 64, 64, 16, ZvdmBuildParameterNamespace_64},
    {76, "RM-76", false, 64, 64, 16, ZvdmBuildParameterNamespace_60},
    {77, "RM-77", false, 64, 64, 16, ZvdmBuildParameterNamespace_77},
    {78, "RM-78", false, 64, 64, 16, ZvdmBuildParameterNamespace_60},
    {80, "RM-80", true, 16, 16, 16, ZvdmBuildParameterNamespace_80},
    {81, "RM-81", true, 16, 16, 16, ZvdmBuildParameterNamespace_80},
    {82, "RM-82", true, 16, 16, 16, ZvdmBuildParameterNamespace_82},
    {83, "RM-83", true, 16, 16, 16, ZvdmBuildParameterNamespace_82},
    {84, "RM-84", true, 64, 64, 16, ZvdmBuildParameterNamespace_84},
    {85, "RM-85", true, 16, 16, 16, ZvdmBuildParameterNamespace_85},
    {86, "RM-86", true, 64, 64, 16, ZvdmBuildParameterNamespace_86},
    {89, "RM-89", true, 16, 16, 16, ZvdmBuildParameterNamespace_89},
    {91, "RM-91", false, 64, 64, 16, ZvdmBuildParameterNamespace_91},
    {94, "RM-94", false, 88, 88, 32, ZvdmBuildParameterNamespace_94},
    {100, "RM-100", true, 64, 64, 16, ZvdmBuildParameterNamespace_100},
    {101, "RM-101", false, 64, 64, 16, ZvdmBuildParameterNamespace_101},
    {111, "RM-111", true, 16, 16, 16, ZvdmBuildParameterNamespace_111},
    {113, "RM-113", true, 16, 16, 16, ZvdmBuildParameterNamespace_113},
    {114, "RM-114", true, 64, 64, 16, ZvdmBuildParameterNamespace_114},
    {115, "RM-115", true, 64, 64, 16, ZvdmBuildParameterNamespace_115},
    {116, "RM-116", true, 64, 64, 16, ZvdmBuildParameterNamespace_116},
    {120, "RM-120", false, 8, 8, 16, ZvdmBuildParameterNamespace_80},
    {121, "RM-121", false, 0, 0, 16, nullptr},
    {130, "RM-130", false, 64, 64, 16, ZvdmBuildParameterNamespace_130},
    {131, "RM-131", false, 64, 64, 16, ZvdmBuildParameterNamespace_131},
    {140, "RM-140", false, 144, 0, 64, ZvdmBuildParameterNamespace_140},
    {141, "RM-141", false, 0, 0, 16, nullptr},
    {303, "RM-303", false, 144, 0, 64, ZvdmBuildParameterNamespace_303},
    {351, "RM-351", false, 64, 64, 16, ZvdmBuildParameterNamespace_351},
    {396, "RM-396", false, 64, 0, 64, ZvdmBuildParameterNamespace_396},
    {398, "RM-398", false, 64, 0, 64, ZvdmBuildParameterNamespace_398},
    {607, "RM-607", false, 64, 64, 16, ZvdmBuildParameterNamespace_607},
    {652, "RM-652", false, 64, 0, 64, ZvdmBuildParameterNamespace_140},
    {654, "RM-654", false, 144, 0, 64, ZvdmBuildParameterNamespace_654},
    {863, "RM-863", false, 64, 64, 16, ZvdmBuildParameterNamespace_863},
};

}  // namespace

TEST(ReaderType, EveryServedTypeSetsNameGeometryDesktopFlagAndNamespace) {
    for (const TypeRow& row : kTypeRows) {
        SCOPED_TRACE(row.type);
        // A fresh reader for each row, so no geometry, name or stored byte carries over from the
        // row before.
        ZVDM_RLXReader reader;
        // A map left by an earlier type shows whether this one rebuilds or keeps it.
        reader.ParameterNamespaceMap = {{"Earlier.Parameter", "03 03 00 00 01 00 00"}};
        // An earlier error, to show that a successful call resets the last result instead of
        // leaving it.
        reader.SetLastResult(-4003);
        ASSERT_EQ(reader.ApplyReaderType(row.type), 0);
        EXPECT_EQ(reader.GetLastError(), 0);
        EXPECT_EQ(reader.GetLastStatus(), 0);
        EXPECT_EQ(reader.GetReaderType(), row.type);
        EXPECT_STREQ(reader.GetReaderName(), row.name);
        EXPECT_EQ(reader.IsDesktopReader(), row.desktop);
        EXPECT_EQ(reader.GetBlockCount(3), row.blocks3);
        EXPECT_EQ(reader.GetBlockCount(4), row.blocks4);
        EXPECT_EQ(reader.GetCfgBlockSize(), row.blockSize);
        if (row.builder) {
            // The expected map is built from empty. Equality therefore also proves that
            // ApplyReaderType replaces the map: a leftover "Earlier.Parameter" would make the two
            // differ.
            ZVDM_ParameterNamespace expected;
            row.builder(expected);
            // Guards the comparison below, which two empty maps would pass without proving
            // anything.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(reader.ParameterNamespaceMap, expected);
        } else if (row.type == 121) {
            // Type 121 has no builder, yet its map is emptied. The other rows without a builder
            // keep the earlier entry, so a null builder alone does not tell what happens to the
            // map.
            EXPECT_TRUE(reader.ParameterNamespaceMap.empty());
        } else {
            EXPECT_EQ(reader.ParameterNamespaceMap.size(), 1u);
            EXPECT_EQ(reader.ParameterNamespaceMap.count("Earlier.Parameter"), 1u);
        }
    }
}

TEST(ReaderType, Type94IsNamedByItsHardwareVariant) {
    ZVDM_RLXReader reader;
    // This stored byte decides the name of type 94: with 0x01 or 0x03 it is the variant, with 0xFE
    // the plain model. It has to be in place before ApplyReaderType, which reads it to choose the
    // name.
    ASSERT_EQ(reader.SetUInt8("03 10 05 03 01 00 00", 0x01), 1);
    EXPECT_EQ(reader.ApplyReaderType(94), 0);
    EXPECT_STREQ(reader.GetReaderName(), "RM-X2");
    // The variant changes the name only; block size and count are those of the plain type 94.
    EXPECT_EQ(reader.GetCfgBlockSize(), 32);
    EXPECT_EQ(reader.GetBlockCount(3), 88);

    reader.SetUInt8("03 10 05 03 01 00 00", 0xFE);
    EXPECT_EQ(reader.ApplyReaderType(94), 0);
    EXPECT_STREQ(reader.GetReaderName(), "RM-94");

    // Overrides: the variant map for the variant, the model map otherwise.
    reader.ModelNameOverrides[94] = "Custom 94";
    reader.VariantNameOverrides[94] = "Custom X2";
    // The byte is still 0xFE, so the model override applies and the variant override, though set,
    // is passed over.
    EXPECT_EQ(reader.ApplyReaderType(94), 0);
    EXPECT_STREQ(reader.GetReaderName(), "Custom 94");
    // Both overrides exist for 94 now; the variant byte alone decides which of them is used.
    reader.SetUInt8("03 10 05 03 01 00 00", 0x03);
    EXPECT_EQ(reader.ApplyReaderType(94), 0);
    EXPECT_STREQ(reader.GetReaderName(), "Custom X2");
    reader.ModelNameOverrides[80] = "Desk";
    EXPECT_EQ(reader.ApplyReaderType(80), 0);
    EXPECT_STREQ(reader.GetReaderName(), "Desk");
}

TEST(ReaderType, UnservedCodeIsRejectedAndLeavesAFallbackGeometry) {
    for (unsigned type : {0u, 142u, 999u, 0xFFFFu}) {
        SCOPED_TRACE(type);
        ZVDM_RLXReader reader;
        // Type 140 has 64-byte blocks and 144 and 0 blocks, all different from the fallback. The
        // values checked below must therefore have been set by the rejected call and cannot be
        // leftovers.
        ASSERT_EQ(reader.ApplyReaderType(140), 0);
        const ZVDM_ParameterNamespace before = reader.ParameterNamespaceMap;
        EXPECT_EQ(reader.ApplyReaderType(type), ZVDM_ERR_UNKNOWN_READER_TYPE);
        EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_UNKNOWN_READER_TYPE);
        // The rejected code is still stored as the reader type, so GetReaderType does not tell
        // whether a type was accepted; the return value does.
        EXPECT_EQ(reader.GetReaderType(), type);
        EXPECT_STREQ(reader.GetReaderName(), "");
        EXPECT_FALSE(reader.IsDesktopReader());
        EXPECT_EQ(reader.GetCfgBlockSize(), 16);
        EXPECT_EQ(reader.GetBlockCount(3), 64);
        EXPECT_EQ(reader.GetBlockCount(4), 64);
        // Name and geometry are reset, but the parameter map stays that of the type applied
        // before.
        EXPECT_EQ(reader.ParameterNamespaceMap, before);
    }
}

// The display names are a list of their own beside the names that ApplyReaderType sets: 20 reads
// differently, 51 and 52 have no entry, and 142 has one although ApplyReaderType rejects it.
TEST(ReaderType, DisplayNamesListTheServedTypesWithTheirOwnExceptions) {
    EXPECT_EQ(ReaderTypeName(20), "RM-20-U");
    EXPECT_EQ(ReaderTypeName(94), "RM-94");
    EXPECT_EQ(ReaderTypeName(142), "RM-142");
    EXPECT_EQ(ReaderTypeName(51), "");
    EXPECT_EQ(ReaderTypeName(52), "");
    EXPECT_EQ(ReaderTypeName(0), "");
    EXPECT_EQ(ReaderTypeName(999), "");
    int listed = 0;
    for (unsigned type = 0; type < 1024; ++type)
        if (!ReaderTypeName(type).empty()) ++listed;
    // The type table has 56 rows. Without 51 and 52, and with 142 added, that makes 55.
    EXPECT_EQ(listed, 55);
    for (const TypeRow& row : kTypeRows) {
        // These three are the exceptions checked one by one above; every other row must have the
        // same name in both lists.
        if (row.type == 20 || row.type == 51 || row.type == 52) continue;
        EXPECT_EQ(ReaderTypeName(row.type), row.name) << row.type;
    }
}

TEST(ReaderType, FamiliesGroupTheLongCodes) {
    // A code without a family of its own is returned unchanged, as 44 and 0 show. A long code is
    // no exception to that: 652 maps to itself, while 654 belongs to 142.
    const std::map<unsigned, unsigned> families{{303, 47},  {351, 95}, {607, 95}, {863, 95}, {398, 142},
                                                {654, 142}, {44, 44},  {0, 0},    {652, 652}};
    for (const auto& [type, family] : families)
        EXPECT_EQ(ZVDM_RLXReader::GetReaderTypeFamily(type), family) << type;
}

// ---- reader-information decoding -------------------------------------------------------------------

namespace {

// Where one mode's data land: block bytes [0, length) from d[first].
struct ModeCase {
    uint8_t mode;
    // Points into the Info of the reader under test, so a case is usable only while that reader
    // lives.
    const uint8_t* block;
    // Above zero where the answer opens with bytes that are stored elsewhere: the page count for
    // 0x40 and 0x41, a flags byte for 0x50 to 0x57.
    size_t first;
    size_t length;
};

}  // namespace

TEST(ReaderInfoDecoding, EachModeFillsItsBlockAndFlag) {
    TestReader reader;
    ReaderInfo& info = reader.Info;
    // A type has to be set first because some blocks depend on it: type 44 stores the mode 0x03
    // block, while type 86, for example, ignores it.
    ASSERT_EQ(reader.ApplyReaderType(44), 0);
    const ModeCase cases[] = {
        {0x01, info.AccInfo.data(), 0, 7},
        {0x02, info.UsbControllerInfo.data(), 0, 4},
        {0x03, info.FpgaInfo.data(), 0, 4},
        {0x04, info.FirmwareFunctions.data(), 0, 11},
        {0x05, info.RfcBootloaderInfo.data(), 0, 2},
        {0x06, info.KeyboardInfo.data(), 0, 8},
        {0x07, info.PlnioInfo.data(), 0, 7},
        {0x08, info.TransponderTypeBits.data(), 0, 14},
        {0x09, info.WlanModuleInfo.data(), 0, 14},
        {0x0A, info.BluetoothModuleInfo.data(), 0, 3},
        {0x0B, info.BarcodeModuleInfo.data(), 0, 30},
        {0x10, info.HardwareInfo.data(), 0, 11},
        {0x11, info.SamInfo.data(), 0, 5},
        {0x12, info.RfcCpuInfo.data(), 0, 8},
        {0x15, info.RfStackInfo.data(), 0, 4},
        {0x16, info.IdtStackInfo.data(), 0, 2},
        {0x40, info.CfgReadPermission.data(), 2, 18},
        {0x41, info.CfgWritePermission.data(), 2, 18},
        {0x50, info.LanMacAndLink.data(), 1, 7},
        {0x51, info.LanAddress.data(), 1, 20},
        {0x52, info.LanNetmask.data(), 1, 20},
        {0x53, info.LanGateway.data(), 1, 20},
        {0x54, info.WlanMac.data(), 1, 6},
        {0x55, info.WlanAddress.data(), 1, 20},
        {0x56, info.WlanNetmask.data(), 1, 20},
        {0x57, info.WlanGateway.data(), 1, 20},
        {0x58, info.BluetoothInfo.data(), 0, 7},
        {0x60, info.IoCapabilities.data(), 0, 3},
        {0x80, info.DeviceInfo.data(), 0, 18},
        {0x81, info.UserIdentifier.data(), 0, 30},
    };
    // The base moves on by three for each mode, so data left by a neighbouring mode cannot pass
    // the comparison.
    uint8_t base = 0x10;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const std::vector<uint8_t> answer = ModeAnswer(base);
        ASSERT_EQ(reader.DecodeReaderInfo(c.mode, answer.data(), static_cast<int>(answer.size())), 0);
        EXPECT_TRUE(info.IsModeValid(c.mode));
        EXPECT_EQ(std::memcmp(c.block, answer.data() + c.first, c.length), 0);
        if (c.mode == 0x40 || c.mode == 0x41) {
            EXPECT_EQ(info.CfgPageCount[0], base);
        }
        // The four LAN modes share one flags byte and the four WLAN modes another, so each answer
        // overwrites the flags of the one before.
        if (c.mode >= 0x50 && c.mode <= 0x53) {
            EXPECT_EQ(info.LanFlags, base);
        }
        if (c.mode >= 0x54 && c.mode <= 0x57) {
            EXPECT_EQ(info.WlanFlags, base);
        }
        base = static_cast<uint8_t>(base + 3);
    }
    // Modes without a block are skipped without error.
    const std::vector<uint8_t> answer = ModeAnswer(0);
    // The last argument is the full 30 bytes: an unknown mode is ignored for its number, not for
    // its length.
    EXPECT_EQ(reader.DecodeReaderInfo(0x70, answer.data(), 30), 0);
}

TEST(ReaderInfoDecoding, Mode00SetsTheTypeAndMirrorsTheAnswer) {
    struct Case {
        unsigned type;
        const char* name;
    };
    for (const Case& c : {Case{86, "RM-86"}, Case{654, "RM-654"}, Case{303, "RM-303"}}) {
        SCOPED_TRACE(c.type);
        ZVDM_RLXReader reader;
        std::vector<uint8_t> answer = Mode00(c.type);
        // Bytes 15 to 29 get the values 0xAF to 0xBD. The fill starts after byte 14, which holds
        // the high half of the type code.
        for (size_t i = 15; i < 30; ++i) answer[i] = static_cast<uint8_t>(0xA0 + i);
        ASSERT_EQ(reader.DecodeReaderInfo(0x00, answer.data(), 30), 0);
        EXPECT_EQ(reader.GetReaderInfoType(), c.type);
        EXPECT_EQ(reader.GetReaderType(), c.type);
        EXPECT_STREQ(reader.GetReaderName(), c.name);
        // Set once the type has been accepted; with a rejected type it stays 0 although the block
        // itself is marked valid.
        EXPECT_EQ(reader.GetReaderInfo().TypeSetMarker, 1);
        EXPECT_EQ(std::memcmp(reader.GetReaderInfo().RfcInfo.data(), answer.data(), 20), 0);
        // 22 bytes of the answer in bank 10 from block 5 on.
        uint8_t mirror[23] = {};
        // Reads one byte more than is mirrored. answer[22] is 0xB6, so the zero expected in
        // mirror[22] proves that the copy ends after 22 bytes.
        ASSERT_EQ(reader.GetBytesAt(5 * 32, mirror, 23, 10), 0);
        EXPECT_EQ(std::memcmp(mirror, answer.data(), 22), 0);
        EXPECT_EQ(mirror[22], 0);
    }
}

TEST(ReaderInfoDecoding, AllModesAnswerRebuildsTheRecord) {
    TestReader reader;
    // Left from an earlier query: gone after a mode-0xFF answer.
    const std::vector<uint8_t> old = ModeAnswer(1);
    reader.DecodeReaderInfo(0x01, old.data(), 30);
    ASSERT_TRUE(reader.Info.IsModeValid(0x01));

    // The zero padding after the six characters is what ends the identifier; without a zero, all
    // 30 bytes count as text.
    std::vector<uint8_t> user(30, 0);
    std::memcpy(user.data(), "GATE-7", 6);
    // 0x81 before 0x00, then 0x03, which is stored only because 0x00 set type 44 first.
    const std::vector<uint8_t> answer =
        AllModes({{0x81, user}, {0x00, Mode00(44)}, {0x03, ModeAnswer(0x40)}});
    ASSERT_EQ(reader.DecodeReaderInfo(0xFF, answer.data(), static_cast<int>(answer.size())), 0);
    const ReaderInfo& info = reader.Info;
    // The earlier flag is gone, so a mode-0xFF answer replaces the whole record, while a
    // single-mode answer adds to it.
    EXPECT_FALSE(info.IsModeValid(0x01));
    EXPECT_EQ(info.GetUserIdentifier(), "GATE-7");
    EXPECT_EQ(info.GetReaderType(), 44);
    EXPECT_TRUE(info.IsModeValid(0x03));
    // The last byte kept: 0x40 + 3. The next byte of the answer, 0x44, must not be stored.
    EXPECT_EQ(info.FpgaInfo[3], 0x43);
    EXPECT_EQ(info.FpgaInfo[4], 0);  // four bytes for this family

    // A count of zero is a valid answer. It clears all flags and puts the transponder bits back to
    // 0xFF.
    const std::vector<uint8_t> empty{0};
    ASSERT_EQ(reader.DecodeReaderInfo(0xFF, empty.data(), 1), 0);
    for (uint8_t mode : ReaderInfo::kModes) EXPECT_FALSE(info.IsModeValid(mode));
    for (uint8_t b : info.TransponderTypeBits) EXPECT_EQ(b, 0xFF);
}

TEST(ReaderInfoDecoding, AnswerShorterThanItsRecordsIsRejectedUntouched) {
    TestReader reader;
    ASSERT_EQ(reader.ApplyReaderType(44), 0);
    const std::vector<uint8_t> acc = ModeAnswer(7);
    reader.DecodeReaderInfo(0x01, acc.data(), 30);

    // Count 3, but only two records came.
    std::vector<uint8_t> answer = AllModes({{0x00, Mode00(80)}, {0x05, ModeAnswer(9)}});
    // Two records fill 63 bytes, while a count of three needs 94.
    answer[0] = 3;
    EXPECT_EQ(reader.DecodeReaderInfo(0xFF, answer.data(), static_cast<int>(answer.size())),
              ZVDM_ERR_RESPONSE_LENGTH);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_RESPONSE_LENGTH);
    // The answer began with a complete mode-0x00 record for type 80. The type is still 44, so the
    // length is checked against the count before the first record is decoded, and the old record
    // is not cleared either.
    EXPECT_EQ(reader.GetReaderType(), 44u);
    EXPECT_TRUE(reader.Info.IsModeValid(0x01));
    EXPECT_FALSE(reader.Info.IsModeValid(0x05));

    const std::vector<uint8_t> shortMode = ModeAnswer(1);
    // One byte short of the 30 that a single mode needs.
    EXPECT_EQ(reader.DecodeReaderInfo(0x00, shortMode.data(), 29), ZVDM_ERR_RESPONSE_LENGTH);
    EXPECT_EQ(reader.GetReaderType(), 44u);
    // With a length of 0 there is not even a count byte to read, so this has to fail before the
    // count is looked at.
    EXPECT_EQ(reader.DecodeReaderInfo(0xFF, answer.data(), 0), ZVDM_ERR_RESPONSE_LENGTH);
    EXPECT_EQ(reader.DecodeReaderInfo(0x01, nullptr, 30), ZVDM_ERR_NULL_POINTER);
}

// Unlike a wrong length, a rejected type is found only during decoding. What came before it stays
// in the record, so after this error the reader information is partly filled.
TEST(ReaderInfoDecoding, RejectedTypeEndsTheAnswerAtItsRecord) {
    TestReader reader;
    const std::vector<uint8_t> answer =
        AllModes({{0x01, ModeAnswer(1)}, {0x00, Mode00(142)}, {0x05, ModeAnswer(5)}});
    EXPECT_EQ(reader.DecodeReaderInfo(0xFF, answer.data(), static_cast<int>(answer.size())),
              ZVDM_ERR_UNKNOWN_READER_TYPE);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_UNKNOWN_READER_TYPE);
    EXPECT_TRUE(reader.Info.IsModeValid(0x01));
    // The block is stored and flagged before its type is tried. The marker below tells a stored
    // type from an accepted one.
    EXPECT_TRUE(reader.Info.IsModeValid(0x00));
    EXPECT_EQ(reader.Info.TypeSetMarker, 0);
    EXPECT_FALSE(reader.Info.IsModeValid(0x05));
}

TEST(ReaderInfoDecoding, FpgaBlockDependsOnTheFamily) {
    struct Case {
        unsigned type;
        bool stored;
        size_t bytes;
    };
    // Type 351 belongs to family 95 and 43 to its own, and both take four bytes; 84 takes six. For
    // 86 the answer is accepted with result 0 but nothing is stored and the flag stays off.
    for (const Case& c : {Case{351, true, 4}, Case{43, true, 4}, Case{84, true, 6}, Case{86, false, 0}}) {
        SCOPED_TRACE(c.type);
        TestReader reader;
        ASSERT_EQ(reader.ApplyReaderType(c.type), 0);
        const std::vector<uint8_t> answer = ModeAnswer(0x21);
        ASSERT_EQ(reader.DecodeReaderInfo(0x03, answer.data(), 30), 0);
        EXPECT_EQ(reader.Info.IsModeValid(0x03), c.stored);
        // Checks six bytes for every type, so a block copied too long shows up as a byte that
        // should be zero.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(reader.Info.FpgaInfo[i], i < c.bytes ? answer[i] : 0) << i;
    }
}

TEST(ReaderInfoDecoding, HardwareBlockSetsTheSecondFlagExceptForSomeTypes) {
    for (unsigned type : {303u, 44u, 77u, 101u, 84u}) {
        SCOPED_TRACE(type);
        TestReader reader;
        ASSERT_EQ(reader.ApplyReaderType(type), 0);
        const std::vector<uint8_t> answer = ModeAnswer(3);
        ASSERT_EQ(reader.DecodeReaderInfo(0x10, answer.data(), 30), 0);
        EXPECT_TRUE(reader.Info.IsModeValid(0x10));
        // The flag of mode 0x10 is set for each of the five types; the second flag is set for 101
        // and 84 and left off for 303, 44 and 77.
        const bool second = type == 101 || type == 84;
        EXPECT_EQ(reader.Info.SecondMode10Flag, second ? 1 : 0);
    }
}

TEST(ReaderInfoDecoding, PeripheralListKeepsTenDevicesAndIgnoresAnEmptyList) {
    TestReader reader;
    std::vector<uint8_t> answer(30, 0);
    // Byte 0 is the count, followed by one (type, address) pair per device.
    answer[0] = 2;
    answer[1] = 2, answer[2] = 5;  // external I/O at 5
    answer[3] = 3, answer[4] = 7;  // LED controller at 7
    ASSERT_EQ(reader.DecodeReaderInfo(0x61, answer.data(), 30), 0);
    EXPECT_EQ(reader.Info.GetPeripheralDeviceCount(), 2);
    EXPECT_EQ(reader.PeripheralDevices().size(), 2u);

    std::vector<uint8_t> none(30, 0);
    // An empty list is accepted but changes nothing: the earlier count and both device objects
    // remain.
    ASSERT_EQ(reader.DecodeReaderInfo(0x61, none.data(), 30), 0);
    EXPECT_EQ(reader.Info.PeripheralDeviceList[0], 2);
    EXPECT_EQ(reader.PeripheralDevices().size(), 2u);

    std::vector<uint8_t> many(30, 0);
    many[0] = 14;
    // Device i lies at bytes 1 + 2i and 2 + 2i, so 14 devices end at byte 28 and still fit the
    // 30-byte answer. Their addresses run from 20 to 33.
    for (int i = 0; i < 14; ++i) many[1 + 2 * i] = 2, many[2 + 2 * i] = static_cast<uint8_t>(20 + i);
    ASSERT_EQ(reader.DecodeReaderInfo(0x61, many.data(), 30), 0);
    // The stored count is cut to the limit as well, so code that walks the list by its count stays
    // within the stored pairs.
    EXPECT_EQ(reader.Info.PeripheralDeviceList[0], ReaderInfo::kMaxPeripheralDevices);
    // The address of the tenth and last device kept: byte 2 + 2 * 9 = 20 holds 20 + 9 = 29.
    EXPECT_EQ(reader.Info.PeripheralDeviceList[20], 29);
    EXPECT_EQ(reader.PeripheralDevices().size(), 10u);
    // A list that is not empty replaces the earlier one, so the device at address 5 is gone.
    EXPECT_EQ(reader.PeripheralDevices().count(5), 0u);
}

TEST(ReaderInfoDecoding, InfoTypeNeedsTheMode00Block) {
    TestReader reader;
    // The bytes are written without their flag. Until the flag is set, GetReaderInfoType returns 0
    // whatever the block holds.
    reader.Info.RfcInfo[4] = 80;
    reader.Info.RfcInfo[14] = 1;
    EXPECT_EQ(reader.GetReaderInfoType(), 0);
    reader.Info.SetModeValid(0x00, true);
    // Low byte 80 plus high byte 1 * 256 gives 336. The code is only put together here; whether
    // such a type is served plays no part.
    EXPECT_EQ(reader.GetReaderInfoType(), 336);
    EXPECT_EQ(reader.Info.GetDeviceId(), 0u);
    reader.Info.DeviceInfo = {0x01, 0x02, 0x03, 0x04};
    reader.Info.SetModeValid(0x80, true);
    // The first four bytes are read with the most significant one first, and only once mode 0x80
    // is marked valid; before that the id was 0.
    EXPECT_EQ(reader.Info.GetDeviceId(), 0x01020304u);
    reader.Info.UserIdentifier.fill('A');  // no terminator: 30 characters
    reader.Info.SetModeValid(0x81, true);
    EXPECT_EQ(reader.Info.GetUserIdentifier(), std::string(30, 'A'));
}

TEST(DiagnosticDecoding, ModesFillTheirBlocksAndFlags) {
    TestReader reader;
    // Diagnostic answers are decoded into a record that the caller owns and passes in, which
    // allows one record to gather several answers.
    DiagnosticInfo record;
    // Mode 0x33 has no block. Mode 0x21 stands behind it on purpose: it is found only if the
    // unknown record is stepped over at its full length.
    const std::vector<uint8_t> answer = AllModes(
        {{0x01, ModeAnswer(1)}, {0x05, ModeAnswer(5)}, {0x33, ModeAnswer(9)}, {0x21, ModeAnswer(0x21)}});
    ASSERT_EQ(reader.DecodeDiagnostic(0xFF, answer.data(), static_cast<int>(answer.size()), record), 0);
    EXPECT_EQ(record.AnyModeValid, 1);
    EXPECT_TRUE(record.IsModeValid(0x01));
    EXPECT_TRUE(record.IsModeValid(0x05));
    EXPECT_TRUE(record.IsModeValid(0x21));
    EXPECT_FALSE(record.IsModeValid(0x02));
    EXPECT_EQ(record.Mode01[1], 2);
    EXPECT_EQ(record.Mode21[0], 0x21);
    // Third byte of an answer that starts at 5, so 5 + 2 = 7.
    EXPECT_EQ(record.Mode05[2], 7);
    EXPECT_EQ(record.Mode05[3], 0);  // three bytes unless the reader is of type 94

    ASSERT_EQ(reader.ApplyReaderType(94), 0);
    // The temporary vector lives until the end of the full expression, so the pointer from data()
    // stays valid during the call.
    ASSERT_EQ(reader.DecodeDiagnostic(0x05, ModeAnswer(5).data(), 30, record), 0);
    // Type 94 keeps more of the same mode: byte 11 now holds 5 + 11 = 16. The type must therefore
    // be applied before the answer is decoded.
    EXPECT_EQ(record.Mode05[11], 16);
    EXPECT_TRUE(record.IsModeValid(0x01));  // a single mode adds to the record

    std::vector<uint8_t> truncated = answer;
    // Four records need 1 + 4 * 31 = 125 bytes. At 40 the first record is complete and the second
    // is cut.
    truncated.resize(40);
    EXPECT_EQ(reader.DecodeDiagnostic(0xFF, truncated.data(), 40, record), ZVDM_ERR_RESPONSE_LENGTH);
    EXPECT_TRUE(record.IsModeValid(0x05));
}

// ---- peripheral devices -----------------------------------------------------------------------------

TEST(PeripheralDevices, MapFollowsTheListedTypesAndAddresses) {
    TestReader reader;
    // Writes the list directly into Info and then runs the update, which leaves out the decoder
    // with its limit and its special case for an empty list.
    auto list = [&reader](std::vector<std::pair<uint8_t, uint8_t>> devices) {
        reader.Info.PeripheralDeviceList.fill(0);
        reader.Info.PeripheralDeviceList[0] = static_cast<uint8_t>(devices.size());
        for (size_t i = 0; i < devices.size(); ++i) {
            reader.Info.PeripheralDeviceList[1 + 2 * i] = devices[i].first;
            reader.Info.PeripheralDeviceList[2 + 2 * i] = devices[i].second;
        }
        // Cleared right before the update, so the log holds just the devices requested by this one
        // call.
        reader.created.clear();
        reader.UpdatePeripheralDevices();
    };
    list({{2, 5}, {3, 7}, {9, 8}});
    ASSERT_EQ(reader.PeripheralDevices().size(), 2u);  // type 9 has no device object
    EXPECT_EQ(reader.PeripheralDevices().at(5)->GetDeviceType(), 2);
    EXPECT_EQ(reader.PeripheralDevices().at(7)->GetDeviceType(), 3);
    // A borrowed pointer; the map owns the object. It is compared later to prove that the object
    // was kept and not built again.
    const ZvdmRlxPeripheralDevice* led = reader.PeripheralDevices().at(7).get();

    // Address 5 changes its type from 2 to 1 while address 7 stays as it is. The address is the
    // key, but a changed type needs a new object.
    list({{1, 5}, {3, 7}});
    ASSERT_EQ(reader.PeripheralDevices().size(), 2u);
    EXPECT_EQ(reader.PeripheralDevices().at(5)->GetDeviceType(), 1);
    EXPECT_EQ(reader.PeripheralDevices().at(7).get(), led);  // same type: kept
    // A single creation: the unchanged device was not even requested again.
    EXPECT_EQ(reader.created, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 5}}));

    // An empty list removes all devices here, whereas DecodeReaderInfo ignores an empty mode-0x61
    // answer. The protection lies in the decoder, not in this update.
    list({});
    EXPECT_TRUE(reader.PeripheralDevices().empty());
}

// ---- transponder tables ---------------------------------------------------------------------------------

TEST(TransponderTables, ClearAndLocateServeTheIsoTable) {
    ZVDM_RLXReader reader;
    // A table that was never allocated and one that is allocated but empty give different errors;
    // the second case follows after AllocateTable.
    EXPECT_EQ(reader.LocateTableItem(0, 2, ZVDM_ISO_FIELD_SELECTED, true), ZVDM_ERR_TABLE_SIZE_ZERO);
    EXPECT_EQ(reader.GetLastError(), ZVDM_ERR_TABLE_SIZE_ZERO);
    ASSERT_EQ(reader.AllocateTable(2, 3), 0);
    EXPECT_EQ(reader.LocateTableItem(0, 2, ZVDM_ISO_FIELD_SELECTED, true), ZVDM_ERR_NO_TABLE_DATA);
    // Three transponders of a plain inventory answer.
    ASSERT_GE(reader.SetUInt8("03 10 08 00 01 00 00", 0x01), 0);
    ASSERT_GE(reader.SetUInt8("03 10 08 01 01 00 00", 0x00), 0);
    std::vector<uint8_t> answer{3};
    // Ten bytes per transponder that differ in the last one, so the answer has 1 + 3 * 10 = 31
    // bytes and fills the three allocated items.
    for (uint8_t n = 1; n <= 3; ++n) answer.insert(answer.end(), {0x03, 0x00, 0xE0, 0, 0, 0, 0, 0, 0, n});
    ASSERT_EQ(reader.ParseIsoCmdResponse(answer.data(), static_cast<int>(answer.size()), 0), 0);
    // The two flags are set by hand on different items, so a search that looked at the wrong field
    // would return the wrong index.
    reader.IsoTable()[1]->IsDataRead = true;
    reader.IsoTable()[2]->IsSelected = true;
    EXPECT_EQ(reader.LocateTableItem(0, 2, ZVDM_ISO_FIELD_SELECTED, true), 2);
    EXPECT_EQ(reader.LocateTableItem(0, 2, ZVDM_ISO_FIELD_DATA_READ, true), 1);
    // Three items have the indexes 0 to 2, so a search starting at 3 is refused instead of being
    // reported as not found.
    EXPECT_EQ(reader.LocateTableItem(3, 2, ZVDM_ISO_FIELD_DATA_READ, true), ZVDM_ERR_ARRAY_BOUNDARY);
    EXPECT_EQ(reader.LocateTableItem(0, 2, 0x80000008u, true), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(reader.LocateTableItem(0, 7, ZVDM_ISO_FIELD_DATA_READ, true), ZVDM_ERR_UNKNOWN_TABLE);
    EXPECT_EQ(reader.ClearTable(2, 0), 0);
    // No data any more, but not "size zero": clearing empties the items and keeps the allocation,
    // which is why item 2 can still be read below.
    EXPECT_EQ(reader.LocateTableItem(0, 2, ZVDM_ISO_FIELD_SELECTED, true), ZVDM_ERR_NO_TABLE_DATA);
    EXPECT_FALSE(reader.IsoTable()[2]->IsSelected);
    EXPECT_EQ(reader.ClearTable(4, 0), ZVDM_ERR_UNKNOWN_TABLE);
}

TEST(ReadConfiguration, RecordsGoToTheirBanksOnlyWhenAllFit) {
    ZVDM_RLXReader reader;
    ASSERT_EQ(reader.ApplyReaderType(84), 0);
    // 16 for type 84, so each record brings 14 data bytes. The addresses and values below follow
    // from this.
    const size_t block = static_cast<size_t>(reader.GetCfgBlockSize());
    // Two mode-2 records (2-byte block address, block size - 2 data bytes) from the EEPROM.
    std::vector<uint8_t> records;
    for (uint8_t address : {1, 3}) {
        // The block address comes high byte first. The data start at address * 16, so block 1
        // holds 16 to 29 and block 3 holds 48 to 61.
        records.insert(records.end(), {0x00, address});
        for (size_t i = 0; i < block - 2; ++i) records.push_back(static_cast<uint8_t>(address * 16 + i));
    }
    const auto size = static_cast<uint8_t>(block - 2);
    // A copy, not a reference, taken before the first call; each refused answer is compared with
    // it over the whole bank.
    const std::vector<uint8_t> empty3 = *reader.Bank(3);
    struct Case {
        const char* what;
        uint8_t mode, count;
        size_t length;
        int result;
    };
    // Three records would need 48 bytes and only 32 are there; the second case is one byte short
    // of two records. Mode 1 reports success but must leave the bank alone.
    for (const Case& c : {Case{"more records than bytes", 2, 3, records.size(), ZVDM_ERR_RESPONSE_LENGTH},
                          Case{"a record cut short", 2, 2, records.size() - 1, ZVDM_ERR_RESPONSE_LENGTH},
                          Case{"a mode that stores nothing", 1, 2, records.size(), 0}}) {
        EXPECT_EQ(reader.StoreConfigurationRecords(c.mode, 0x01, c.count, size, records.data(), c.length),
                  c.result)
            << c.what;
        EXPECT_EQ(*reader.Bank(3), empty3) << c.what;
    }
    // A block beyond the bank refuses the whole answer, the good record included.
    std::vector<uint8_t> beyond = records;
    // The second record starts at `block`, with its address in the first two bytes. Together these
    // lines make it 0x7FFF, and 0x7FFF * 16 lies far beyond the 9216 bytes of the bank.
    beyond[block + 1] = 0xFF;
    beyond[block] = 0x7F;
    EXPECT_EQ(reader.StoreConfigurationRecords(2, 0x01, 2, size, beyond.data(), beyond.size()),
              ZVDM_ERR_ARRAY_BOUNDARY);
    // The first record was good and is still not stored, so all addresses must be checked before
    // anything is written.
    EXPECT_EQ(*reader.Bank(3), empty3);

    ASSERT_EQ(reader.StoreConfigurationRecords(2, 0x01, 2, size, records.data(), records.size()), 0);
    const std::vector<uint8_t>& bank = *reader.Bank(3);
    // A record lands at its address times the block size: block 1 starts at byte 16 and its first
    // data byte is 16.
    EXPECT_EQ(bank[1 * block], 16);
    EXPECT_EQ(bank[3 * block + 1], 49);
    // The last byte of a block is no data but marks the block as read. The 14 data bytes of a
    // record end before it.
    EXPECT_EQ(bank[3 * block + block - 1], ZVDM_DataBase::BlockReadFlag);
    // Block 2 lies between the two stored blocks and was not in the answer, so it must not be
    // marked as read.
    EXPECT_EQ(bank[2 * block + block - 1], 0);
}

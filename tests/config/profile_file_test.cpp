// Reader profile files: the checks a profile must pass before it touches bank 3, the values
// of the "reader" element as read and written, masked bank 3 in both directions, and a save
// that cannot reach the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/reader_profile_file.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/folder_names.h"
#include "tests/common/temp_dir.h"
#include "text_replace.h"

namespace {

// A data store shaped as the reader class shapes it for a reader with 64 blocks of 16 bytes.
class ProfileStore : public ZVDM_DataBase {
  public:
    // The default type equals the reader-type in kProfile, so that profile loads into a default
    // store unless a test changes one of the two.
    explicit ProfileStore(uint32_t type = 82) {
        // Banks 3 and 30 get the same size of 1024 bytes because byte i of bank 30 is the mask for
        // byte i of bank 3.
        for (int id : {3, 4, 30}) Bank(id)->assign(64 * 16, 0);
        SetBlockCount(3, 64);
        SetBlockCount(4, 64);
        SetReaderFamily("RLX");
        SetReaderName("RM-82");
        SetReaderType(type);
    }
    // Returns a reference, so tests can both prepare and inspect the store's own bytes through it.
    std::vector<uint8_t>& B(int id) { return *Bank(id); }
};

// A hand-written profile for reader type 82: two bank-3 blocks, block 0 masked in part.
const std::string kProfile =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
    "<Ulvo>\n"
    "<file-header>\n"
    "<document-type>Reader Profile File</document-type>\n"
    "<document-version>1.0</document-version>\n"
    "<zvdm-version>05.06.03</zvdm-version>\n"
    "<comment>gate 4 &amp; 5</comment>\n"
    "</file-header>\n"
    "<reader>\n"
    "<reader-name>RM-82</reader-name>\n"
    "<reader-type>82</reader-type>\n"
    "<cfg-reset>1</cfg-reset>\n"
    "<firmware-version controller-type=\"ACC\">2.10.255</firmware-version>\n"
    "<firmware-version controller-type=\"RFC\">1.2.3</firmware-version>\n"
    "<customer-id>0x0000ABCD</customer-id>\n"
    "<reader-functions>0x12345678</reader-functions>\n"
    "<transponder-driver>0x00000011</transponder-driver>\n"
    "<frequency>-20</frequency>\n"
    "</reader>\n"
    "<data-array name=\"Reader EEPROM-Parameter\" blocks=\"2\" size=\"16\">\n"
    "<CFG0 mask=\"FF0F0000000000000000000000000000\" b0=\"AB\" b1=\"CD\" b2=\"EF\" b3=\"00\" b4=\"00\" "
    "b5=\"00\" b6=\"00\" b7=\"00\" b8=\"00\" b9=\"00\" b10=\"00\" b11=\"00\" b12=\"00\" b13=\"00\" "
    "b14=\"00\" "
    "b15=\"00\"/>\n"
    "<CFG1 mask=\"00000000000000000000000000000000\" b0=\"11\" b1=\"22\" b2=\"33\" b3=\"44\" b4=\"55\" "
    "b5=\"66\" b6=\"77\" b7=\"88\" b8=\"99\" b9=\"AA\" b10=\"BB\" b11=\"CC\" b12=\"DD\" b13=\"EE\" "
    "b14=\"FF\" "
    "b15=\"01\"/>\n"
    "</data-array>\n"
    "</Ulvo>\n";

// Each case makes one textual change to a valid profile, so the expected result can be put down to
// that change alone.
struct LoadCheck {
    const char* what;
    std::string from, to;  // change of kProfile; from empty: the profile as it is
    int expected;
};

TEST(ProfileLoad, ChecksDecideBeforeBankThreeIsTouched) {
    // Sets up the length limit of a leaf: 61 zeros and "82" make 63 characters, which still read
    // as 82. One more zero makes 64, and the leaf then counts as having no content instead of
    // being cut short.
    const std::string zeros61(61, '0');
    const LoadCheck cases[] = {
        {"profile as written", "", "", 0},
        {"no reader-type loads into any reader", "<reader-type>82</reader-type>\n", "", 0},
        {"reader-type of 63 characters", "<reader-type>82", "<reader-type>" + zeros61 + "82", 0},
        {"another reader type", "<reader-type>82", "<reader-type>83", ZVDM_ERR_WRONG_READER_TYPE},
        {"reader-type not a number", "<reader-type>82", "<reader-type>RM-82", ZVDM_ERR_WRONG_READER_TYPE},
        {"reader-type empty", "<reader-type>82</reader-type>", "<reader-type/>", ZVDM_XML_ERR_NO_CONTENT},
        {"reader-type of 64 characters", "<reader-type>82", "<reader-type>0" + zeros61 + "82",
         ZVDM_XML_ERR_NO_CONTENT},
        {"another document type", "Reader Profile File", "Reader Configuration File", ZVDM_XML_ERR_FILE_TYPE},
        {"another document version", "<document-version>1.0", "<document-version>1.1",
         ZVDM_XML_ERR_DOCUMENT_VERSION},
        {"no document-type", "<document-type>Reader Profile File</document-type>\n", "",
         ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"no document-version", "<document-version>1.0</document-version>\n", "",
         ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        {"no file-header", "<file-header>", "<file-head>", ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
        // Without "<reader>" the first "<reader" is "<reader-name>": the find's error is -204.
        {"no reader element", "<reader>\n", "<unit>\n", ZVDM_XML_ERR_NOT_WELL_FORMED},
        {"no XML declaration", "<?xml", "<!--x", ZVDM_XML_ERR_NOT_XML},
        {"no root tag", "<Ulvo>", "<Root>", ZVDM_XML_ERR_NO_ROOT_ELEMENT},
        {"a block element missing", "<CFG1 ", "<CFGX ", ZVDM_XML_ERR_ELEMENT_NOT_FOUND},
    };
    for (const LoadCheck& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder, store and document are new for each case, so neither bytes nor an error code can
        // carry over from the case before.
        TempDir dir;
        const std::string text = c.from.empty() ? kProfile : Replace(kProfile, c.from, c.to);
        const std::string path = dir.Write("profile.xml", text);
        ProfileStore store;
        // Marker for bank 3. A load that succeeds replaces it with AB, because the first mask byte
        // of CFG0 is FF; a refused load must leave 5A.
        store.B(3)[0] = 0x5A;
        // Marker for the masks. CFG0 has mask 00 at byte 5, so a successful load turns 77 into 00
        // even though that mask selects no bits.
        store.B(30)[5] = 0x77;
        ReaderProfileDocument doc;
        const int expected = c.expected;
        EXPECT_EQ(doc.Load(&store, path.c_str()), expected);
        EXPECT_EQ(doc.GetLastError(), expected);
        EXPECT_EQ(doc.GetRoot(), nullptr);  // the tree is freed whatever the outcome
        if (expected == 0) {
            EXPECT_EQ(store.B(3)[0], 0xAB);
            EXPECT_EQ(store.B(30)[5], 0x00);
        } else if (expected != ZVDM_XML_ERR_ELEMENT_NOT_FOUND || c.from != "<CFG1 ") {
            EXPECT_EQ(store.B(3)[0], 0x5A) << "bank 3 changed by a refused profile";
            EXPECT_EQ(store.B(30)[5], 0x77);
        }
    }
}

TEST(ProfileLoad, NullArgumentsAndMissingFile) {
    TempDir dir;
    ProfileStore store;
    ReaderProfileDocument doc;
    // The path names no existing file, so getting the null pointer error and not the file open
    // error shows that the pointer is checked first.
    EXPECT_EQ(doc.Load(nullptr, dir.File("p.xml").c_str()), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.Load(&store, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.Save(&store, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(doc.Load(&store, dir.File("absent.xml").c_str()), ZVDM_ERR_FILE_OPEN);
}

TEST(ProfileLoad, ReadsTheReaderValues) {
    TempDir dir;
    ProfileStore store;
    ReaderProfileDocument doc;
    // The string returned by Write lives until the end of the whole expression, so its c_str()
    // stays valid during the load.
    ASSERT_EQ(doc.Load(&store, dir.Write("p.xml", kProfile).c_str()), 0);
    EXPECT_EQ(doc.documentType, L"Reader Profile File");
    EXPECT_EQ(doc.documentVersion, L"1.0");
    // The file holds the entity &amp;amp; here, and the field must hold the decoded character.
    EXPECT_EQ(doc.comment, L"gate 4 & 5");
    EXPECT_EQ(doc.cfgReset, 1);
    EXPECT_EQ(doc.hasRfcFirmware, 1);
    EXPECT_EQ(doc.hasAccFirmware, 1);
    // Key 2 is the RFC controller and key 3 the ACC one. The packed values are 0x010203 and
    // 0x020AFF; at() throws if a key is missing, which also fails the test.
    EXPECT_EQ(doc.firmwareVersions.at(2), (1u << 16) + (2u << 8) + 3u);
    EXPECT_EQ(doc.firmwareVersions.at(3), (2u << 16) + (10u << 8) + 255u);
    EXPECT_EQ(doc.hasCustomerId, 1);
    EXPECT_EQ(doc.customerId, 0xABCDu);
    EXPECT_EQ(doc.readerFunctions, 0x12345678u);
    EXPECT_EQ(doc.transponderDriver, 0x11u);
    EXPECT_EQ(doc.hasFrequency, 1);
    EXPECT_EQ(doc.frequency, -20);
}

// Each case replaces one leaf of kProfile; the check reads the field that leaf feeds.
struct ValueCase {
    const char* what;
    std::string from, to;
    bool has;        // the flag of the value after the load
    uint32_t value;  // the value when `has` (cfg-reset: 1 or 0)
};

TEST(ProfileLoad, ValueForms) {
    // With "0x" and the eight digits, 53 zeros make a leaf of 63 characters, the longest that is
    // read. The next case adds one zero and the value counts as absent.
    const std::string zeros53(53, '0');
    // A malformed value in these leaves does not fail the load: it returns 0 and the value is
    // reported as absent. This differs from reader-type, where a bad number refuses the profile.
    // The field name selects which members of the document are checked below.
    const struct {
        const char* field;
        std::vector<ValueCase> cases;
    } groups[] = {
        {"cfg-reset",
         {{"1", "<cfg-reset>1<", "<cfg-reset>1<", true, 1},
          {"01 is not one character", "<cfg-reset>1<", "<cfg-reset>01<", false, 0},
          {"2", "<cfg-reset>1<", "<cfg-reset>2<", false, 0},
          {"0", "<cfg-reset>1<", "<cfg-reset>0<", false, 0},
          {"empty", "<cfg-reset>1</cfg-reset>", "<cfg-reset/>", false, 0},
          {"missing", "<cfg-reset>1</cfg-reset>\n", "", false, 0}}},
        {"rfc",
         {{"0.0.0", ">1.2.3<", ">0.0.0<", true, 0},
          {"255.255.255", ">1.2.3<", ">255.255.255<", true, 0xFFFFFF},
          {"two numbers", ">1.2.3<", ">1.2<", false, 0},
          {"a part above 255", ">1.2.3<", ">1.256.3<", false, 0},
          {"letters", ">1.2.3<", ">v1.2.3<", false, 0},
          {"missing", "controller-type=\"RFC\"", "controller-type=\"rfc\"", false, 0}}},
        {"customer-id",
         {{"lower-case digits without prefix", ">0x0000ABCD<", ">abcd<", true, 0xABCD},
          {"capital prefix", ">0x0000ABCD<", ">0XFFFFFFFF<", true, 0xFFFFFFFF},
          {"nine digits", ">0x0000ABCD<", ">0x100000000<", false, 0},
          {"not hexadecimal", ">0x0000ABCD<", ">none<", false, 0},
          {"63 characters", ">0x0000ABCD<", ">0x" + zeros53 + "0000ABCD<", true, 0xABCD},
          {"64 characters", ">0x0000ABCD<", ">0x0" + zeros53 + "0000ABCD<", false, 0},
          {"missing", "<customer-id>0x0000ABCD</customer-id>\n", "", false, 0}}},
        {"frequency",
         {{"positive", ">-20<", ">869<", true, 869},
          {"lowest int", ">-20<", ">-2147483648<", true, 0x80000000},
          {"beyond int", ">-20<", ">2147483648<", false, 0},
          {"text", ">-20<", ">EU<", false, 0}}},
    };
    for (const auto& group : groups) {
        for (const ValueCase& c : group.cases) {
            SCOPED_TRACE(std::string(group.field) + ": " + c.what);
            TempDir dir;
            ProfileStore store;
            ReaderProfileDocument doc;
            // Values left from an earlier load must not survive the next one.
            doc.hasCustomerId = 1;
            // The 7 differs from the 0 expected when customer-id is missing or refused, so a load
            // that does not clear old values is caught.
            doc.customerId = 7;
            doc.cfgReset = 1;
            ASSERT_EQ(doc.Load(&store, dir.Write("p.xml", Replace(kProfile, c.from, c.to)).c_str()), 0);
            const std::string field = group.field;
            if (field == "cfg-reset") {
                // There is no separate flag for this value, so the refused forms are compared too
                // and must give 0, despite the 1 set before the load.
                EXPECT_EQ(doc.cfgReset, c.value);
            } else if (field == "rfc") {
                EXPECT_EQ(doc.hasRfcFirmware, c.has ? 1 : 0);
                // Flag and map must agree: a refused version leaves no entry under key 2, not an
                // entry of 0. That keeps it apart from the valid version 0.0.0.
                EXPECT_EQ(doc.firmwareVersions.count(2), c.has ? 1u : 0u);
                if (c.has) {
                    EXPECT_EQ(doc.firmwareVersions.at(2), c.value);
                }
                // The ACC element is unchanged in these cases, so a bad or missing RFC version
                // must not take it along.
                EXPECT_EQ(doc.hasAccFirmware, 1);
            } else if (field == "customer-id") {
                EXPECT_EQ(doc.hasCustomerId, c.has ? 1 : 0);
                EXPECT_EQ(doc.customerId, c.has ? c.value : 0u);
            } else {
                EXPECT_EQ(doc.hasFrequency, c.has ? 1 : 0);
                // Compared as bits, so the lowest int matches 0x80000000. A refused frequency
                // reads as 0.
                EXPECT_EQ(static_cast<uint32_t>(doc.frequency), c.has ? c.value : 0u);
            }
        }
    }
}

TEST(ProfileLoad, MaskedBitsOnlyAndMasksReplaced) {
    TempDir dir;
    ProfileStore store;
    // A nonzero start value makes kept bits visible; with zeros, a byte left alone could not be
    // told from one overwritten by a zero.
    for (size_t i = 0; i < 32; ++i) store.B(3)[i] = 0x5A;
    // EE occurs in none of the file's masks, so each mask byte still holding it was not written by
    // the load.
    for (size_t i = 0; i < 64 * 16; ++i) store.B(30)[i] = 0xEE;
    ReaderProfileDocument doc;
    ASSERT_EQ(doc.Load(&store, dir.Write("p.xml", kProfile).c_str()), 0);
    // Block 0: mask FF takes AB whole, mask 0F takes the low half of CD; the rest stays.
    EXPECT_EQ(store.B(3)[0], 0xAB);
    // The low half comes from the file and the high half from the store: (CD & 0F) | (5A & F0) =
    // 0D | 50 = 5D.
    EXPECT_EQ(store.B(3)[1], 0x5D);
    // The file has EF here, but its mask is 00, so the store's byte stays.
    EXPECT_EQ(store.B(3)[2], 0x5A);
    // Block 1 is masked with zeros throughout: no byte changes, but its masks are stored.
    for (size_t i = 16; i < 32; ++i) EXPECT_EQ(store.B(3)[i], 0x5A) << i;
    EXPECT_EQ(store.B(30)[0], 0xFF);
    EXPECT_EQ(store.B(30)[1], 0x0F);
    // Zero masks are stored like others and replace the EE; they are not skipped as empty.
    for (size_t i = 2; i < 32; ++i) EXPECT_EQ(store.B(30)[i], 0x00) << i;
    EXPECT_EQ(store.B(30)[32], 0xEE);  // blocks the file does not hold keep their masks
}

TEST(ProfileSave, WritesTheLayoutInOrder) {
    TempDir dir;
    ProfileStore store;
    store.B(3)[0] = 0x12;
    // With mask F0, only the high half of the 12 above would be applied by a load. The expected
    // text still has b0 as 12: saving writes the whole byte and leaves the masking to the load.
    store.B(30)[0] = 0xF0;
    ReaderProfileDocument doc;
    doc.comment = L"a<b";
    doc.cfgReset = 1;
    doc.hasAccFirmware = 1;
    // The version is written only if its flag and its map entry are both there; this pair gives
    // the ACC element 4.5.6.
    doc.firmwareVersions[3] = (4u << 16) + (5u << 8) + 6u;
    doc.hasRfcFirmware = 1;  // without key 2: no RFC element
    doc.hasTransponderDriver = 1;
    doc.transponderDriver = 0xAB;
    doc.hasFrequency = 1;
    doc.frequency = -1;
    const std::string path = dir.File("out.xml");
    ASSERT_EQ(doc.Save(&store, path.c_str()), 0);
    EXPECT_EQ(doc.GetLastError(), 0);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    std::string text = TempDir::Read(path);
    // Date and time are the platform's; cut them out before comparing.
    const size_t date = text.find("<date>"), end = text.find("</time>\n");
    // Both marks must be found before the cut, because erase throws when it starts at npos.
    ASSERT_NE(date, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // The 8 is the length of the closing time tag with its line break, so the cut ends exactly
    // where the next element begins.
    text.erase(date, end + 8 - date);
    // Customer id and reader functions have no flag set, so their elements must be absent between
    // firmware-version and transponder-driver. The text stops inside block 0; the end of the file
    // is checked separately.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
        "<Ulvo>\n"
        "<file-header>\n"
        "<document-type>Reader Profile File</document-type>\n"
        "<document-version>1.0</document-version>\n"
        "<zvdm-version>05.06.03</zvdm-version>\n"
        "<comment>a&lt;b</comment>\n"
        "</file-header>\n"
        "<reader>\n"
        "<reader-name>RM-82</reader-name>\n"
        "<reader-type>82</reader-type>\n"
        "<cfg-reset>1</cfg-reset>\n"
        "<firmware-version controller-type=\"ACC\">4.5.6</firmware-version>\n"
        "<transponder-driver>0x000000AB</transponder-driver>\n"
        "<frequency>-1</frequency>\n"
        "</reader>\n"
        "<data-array name=\"Reader EEPROM-Parameter\" blocks=\"64\" size=\"16\">\n"
        "<CFG0 mask=\"F0000000000000000000000000000000\" b0=\"12\" b1=\"00\"";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Blocks are numbered from 0, so the last of the 64 is CFG63.
    EXPECT_NE(text.find("<CFG63 "), std::string::npos);
    // The two closing lines are 14 and 8 characters long with their line breaks, 22 together.
    EXPECT_EQ(text.substr(text.size() - 22), "</data-array>\n</Ulvo>\n");
}

TEST(ProfileSave, RoundTripThroughAFile) {
    TempDir dir;
    ProfileStore source;
    // The masks repeat in threes: whole byte, middle four bits, nothing. The data steps by 13, so
    // neighbouring bytes differ and a shifted byte or block would show.
    for (size_t i = 0; i < source.B(3).size(); ++i) {
        source.B(3)[i] = static_cast<uint8_t>(i * 13 + 1);
        source.B(30)[i] = static_cast<uint8_t>(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0x3C : 0x00);
    }
    ReaderProfileDocument out;
    out.hasRfcFirmware = 1;
    out.firmwareVersions[2] = (1u << 16) + (2u << 8) + 3u;
    out.hasCustomerId = 1;
    out.customerId = 0xDEADBEEF;
    out.hasReaderFunctions = 1;
    // Zero with its flag set is a real value. It must be written and come back with the flag,
    // unlike a value that was not given.
    out.readerFunctions = 0;
    const std::string path = dir.File("p.xml");
    // The third argument gives the direction: false saves the store to the file, true loads the
    // file into the store.
    ASSERT_EQ(LoadOrSaveProfileFile(source, out, false, path.c_str()), 0);

    ProfileStore target;
    // The target starts with bits other than the source's, and its masks start at zero, so both
    // the merged data and the masks can only come from the file.
    std::fill(target.B(3).begin(), target.B(3).end(), 0xA5);
    ReaderProfileDocument in;
    ASSERT_EQ(LoadOrSaveProfileFile(target, in, true, path.c_str()), 0);
    EXPECT_EQ(target.B(30), source.B(30));
    for (size_t i = 0; i < target.B(3).size(); ++i) {
        const uint8_t k = source.B(30)[i];
        // For byte 1 the source is 0E and the mask 3C: (0E & 3C) | (A5 & C3) = 0C | 81 = 8D.
        ASSERT_EQ(target.B(3)[i], static_cast<uint8_t>((source.B(3)[i] & k) | (0xA5 & ~k))) << i;
    }
    // Comparing the whole maps also shows that no entry for the other controller was added.
    EXPECT_EQ(in.firmwareVersions, out.firmwareVersions);
    EXPECT_EQ(in.hasRfcFirmware, 1);
    EXPECT_EQ(in.hasAccFirmware, 0);
    EXPECT_EQ(in.customerId, 0xDEADBEEF);
    EXPECT_EQ(in.hasReaderFunctions, 1);
    // Values without a flag are left out of the file, so they must come back as absent and not as
    // zeros that were read.
    EXPECT_EQ(in.hasTransponderDriver, 0);
    EXPECT_EQ(in.cfgReset, 0);
    EXPECT_TRUE(in.comment.empty());
}

TEST(ProfileSave, AFailedWriteIsNotSuccess) {
    TempDir dir;
    ProfileStore store;
    ReaderProfileDocument doc;
    // The folder does not exist: the file cannot be created.
    EXPECT_EQ(doc.Save(&store, dir.File("no/such/p.xml").c_str()), ZVDM_ERR_FILE_OPEN);
    EXPECT_EQ(doc.GetRoot(), nullptr);
    // A device that takes no data: opening works, writing does not.
    if (FILE* full = std::fopen("/dev/full", "w")) {
        // The device is opened only to see whether this platform has it; where it cannot be
        // opened, the check is skipped.
        std::fclose(full);
        EXPECT_EQ(doc.Save(&store, "/dev/full"), ZVDM_ERR_FILE_WRITE);
        EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_FILE_WRITE);
    }
    // A save that breaks off midway keeps the file saved before, with nothing beside it.
    const std::string kept = dir.Write("kept.xml", kProfile);
    {
        // A profile of 64 blocks is far longer than 100 bytes, so the save must break off. The
        // inner scope ends the limit before the file is read back and compared.
        FileSizeLimit limit(100);
        EXPECT_EQ(doc.Save(&store, kept.c_str()), ZVDM_ERR_FILE_WRITE);
    }
    EXPECT_EQ(doc.GetLastError(), ZVDM_ERR_FILE_WRITE);
    EXPECT_EQ(TempDir::Read(kept), kProfile);
    // The whole folder listing is compared, so a partial or temporary file left by the broken save
    // would fail here, as would a folder made by the first failed save.
    EXPECT_EQ(FolderNames(dir.File("")), std::vector<std::string>{"kept.xml"});
}

}  // namespace

// Memory banks as "data-array" XML: plain and masked forms written and read back, sparse
// and disordered block elements, banks 5 and 6 from block 64 on, the state-byte rules, the
// shape checks, and the configuration-bank pair with its reader-type exception.
#include "library/reader/data_array.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "tests/common/temp_dir.h"

namespace {

// A data store with banks sized as the reader class sizes them for a reader with 64
// configuration blocks.
class Store : public ZVDM_DataBase {
  public:
    // Banks 3, 4 and 30 take 4096 bytes each whatever the configuration block size, which is 64
    // blocks of the largest size used here, 64 bytes. With the default 16-byte blocks the 64
    // counted blocks fill only the first 1024 bytes, and the round-trip test relies on that slack
    // to see that nothing past the last block is written.
    explicit Store(int cfgBlockSize = 16) {
        SetCfgBlockSize(cfgBlockSize);
        for (int id : {3, 4, 30}) Bank(id)->assign(64 * 64, 0);
        for (int id : {5, 6}) Bank(id)->assign(128 * 32, 0);
        Bank(10)->assign(8 * 32, 0);
        Bank(11)->assign(8 * 16, 0);
        for (int id : {20, 21, 22, 23, 24, 25, 26}) Bank(id)->assign(32 * 16, 0);
        // The writers take their number of blocks from these counts, so tests lower them to
        // shorten the output or raise them to provoke a refusal. The readers go by the "blocks"
        // attribute of the file instead.
        SetBlockCount(3, 64);
        SetBlockCount(4, 64);
        SetBlockCount(5, 128);
        SetBlockCount(6, 128);
        SetBlockCount(10, 8);
        SetBlockCount(11, 8);
        for (int id : {20, 21, 22, 24, 25, 26}) SetBlockCount(id, 32);
        // 128 blocks of 4 bytes fill the same 512 bytes as 32 blocks of 16 in the neighbouring
        // banks.
        SetBlockCount(23, 128);  // 4-byte blocks
    }
    using ZVDM_DataBase::SetReaderType;

    // Gives the bank itself, not a copy, so a test can set single bytes or assign a vector of
    // another length to make the bank smaller.
    std::vector<uint8_t>& B(int id) { return *Bank(id); }
    // Fills the whole bank with values that step by 7 and wrap at 256. As 7 is odd, a value comes
    // back only after 256 bytes, so a block stored at the wrong place shows up. Seed 0x35 gives
    // 0x35, 0x3C, 0x43 and so on.
    void Pattern(int id, uint8_t seed) {
        auto& bank = B(id);
        for (size_t i = 0; i < bank.size(); ++i) bank[i] = static_cast<uint8_t>(seed + i * 7);
    }
};

// A document under construction with a root element to hang arrays under.
struct Writer {
    ZVDM_XMLBase doc;
    ZVDM_XmlItem* root = nullptr;
    Writer() {
        // The root is made by the document and then added with a null parent, which puts it at the
        // top. Arrays can be written under it only after that.
        root = doc.NewItem(L"cfg", true, false);
        doc.AddChild(nullptr, root);
    }
    // The built text starts at the root element, so the XML declaration is put in front before the
    // text is given to a Reader.
    std::wstring Text() { return L"<?xml version=\"1.0\"?>\n" + doc.BuildDocumentText(); }
};

// A document loaded from text, with its root found and attached.
struct Reader {
    ZVDM_XMLBase doc;
    ZVDM_XmlItem* root = nullptr;
    // Finding the element does not attach it; the AddChild call does. The text must hold a "cfg"
    // element, since the tests use root without a null check.
    explicit Reader(const std::wstring& text) {
        doc.SetDocumentText(text);
        root = doc.FindNestedItem(L"cfg", 0, false);
        doc.AddChild(nullptr, root);
    }
    explicit Reader(const std::string& text) : Reader(XmlWiden(text)) {}
};

// The block count and the size are passed as text so that a test can give values no int would hold
// or allow, such as "99999999999" or "-3". Name, blocks and size stand in the order the writer
// uses.
std::string Array(const std::string& name, const std::string& blocks, const std::string& size,
                  const std::string& children) {
    return "<?xml version=\"1.0\"?>\n<cfg>\n<data-array name=\"" + name + "\" blocks=\"" + blocks +
           "\" size=\"" + size + "\">\n" + children + "</data-array>\n</cfg>\n";
}

// Builds one block element, with the mask in front of the bytes as the masked writer places it.
// Block("CFG0", {"11", "22"}, "FF00") gives <CFG0 mask="FF00" b0="11" b1="22"/>; an empty mask
// leaves the attribute out and gives the plain form. The number of bytes is not tied to the
// array's "size", so short blocks can be built too.
std::string Block(const std::string& name, const std::vector<std::string>& bytes,
                  const std::string& mask = "") {
    std::string out = "<" + name;
    if (!mask.empty()) out += " mask=\"" + mask + "\"";
    for (size_t j = 0; j < bytes.size(); ++j) out += " b" + std::to_string(j) + "=\"" + bytes[j] + "\"";
    return out + "/>\n";
}

std::vector<std::string> Bytes(int count, const std::string& value) {
    return std::vector<std::string>(count, value);
}

// ---- plain form ------------------------------------------------------------------------------

// The attributes of one written block: b0.. with the given bytes.
std::wstring WrittenBytes(const std::vector<uint8_t>& bytes) {
    std::wstring out;
    // Two hex digits and the terminator; a byte never needs more with %02X.
    wchar_t hex[3];
    for (size_t j = 0; j < bytes.size(); ++j) {
        std::swprintf(hex, 3, L"%02X", bytes[j]);
        out += L" b" + std::to_wstring(j) + L"=\"" + hex + L"\"";
    }
    return out;
}

TEST(DataArrayWrite, ExactTextWithStateBytes) {
    Store store;
    // Cuts the output to two blocks, so the expected text can be spelled out in full. The last
    // byte of each block, here 15 and 31, is its state byte.
    store.SetBlockCount(3, 2);
    store.B(3)[0] = 0x1a;
    store.B(3)[15] = 0x00;  // never read: written as read and modified
    store.B(3)[16] = 0xFF;
    store.B(3)[31] = 0x01;
    Writer w;
    ASSERT_EQ(WriteDataArray(store, 3, w.doc, w.root), 0);
    std::vector<uint8_t> block0(16, 0), block1(16, 0);
    block0[0] = 0x1A;
    // A state byte of 0 goes out as 03, while the 01 in block 1 is written unchanged.
    block0[15] = 0x03;
    block1[0] = 0xFF;
    block1[15] = 0x01;
    EXPECT_EQ(w.doc.BuildDocumentText(),
              L"<cfg>\n"
              L"<data-array name=\"Reader EEPROM-Parameter\" blocks=\"2\" size=\"16\">\n"
              L"<CFG0" +
                  WrittenBytes(block0) +
                  L"/>\n"
                  L"<CFG1" +
                  WrittenBytes(block1) +
                  L"/>\n"
                  L"</data-array>\n"
                  L"</cfg>\n");
}

// firstChild is the element name expected right after the array's opening tag. size is both the
// expected attribute text and, parsed as a number, the block size for the comparison.
struct BankCase {
    int memoryId;
    const char* firstChild;
    const char* size;
};

class DataArrayRoundTrip : public ::testing::TestWithParam<BankCase> {};

// Each bank written by one store reads back into another: every byte written comes back,
// state bytes of banks 3 to 6 as 3, blocks 0 to 63 of banks 5 and 6 untouched.
TEST_P(DataArrayRoundTrip, BytesComeBackThroughAFile) {
    const BankCase& c = GetParam();
    Store source;
    source.Pattern(c.memoryId, 0x35);
    Writer w;
    ASSERT_EQ(WriteDataArray(source, c.memoryId, w.doc, w.root), 0);
    TempDir dir;
    const std::string path = dir.File("bank.xml");
    ASSERT_EQ(w.doc.OpenFile(path.c_str(), "w", false), 0);
    ASSERT_EQ(w.doc.WriteDocument(), 0);
    ASSERT_EQ(w.doc.CloseFile(), 0);
    const std::string text = TempDir::Read(path);
    // The match runs from the size attribute straight into the first block, so it proves three
    // things at once: the block size, the number at which the blocks start (64 for banks 5 and 6),
    // and that no mask stands before b0.
    EXPECT_NE(text.find(std::string("size=\"") + c.size + "\">\n<" + c.firstChild + " b0="),
              std::string::npos);

    // A second document loads the file, so the result depends on the file alone and not on the
    // tree that was written.
    ZVDM_XMLBase doc;
    ASSERT_EQ(doc.OpenFile(path.c_str(), "r", false), 0);
    ASSERT_EQ(doc.LoadDocument(), 0);
    doc.CloseFile();
    ZVDM_XmlItem* root = doc.FindNestedItem(L"cfg", 0, false);
    ASSERT_NE(root, nullptr);
    doc.AddChild(nullptr, root);
    Store target;
    // Seeds 0x99 and 0x35 differ by 0x64 at every index, so a byte that was not read can never
    // pass for the source's value.
    target.Pattern(c.memoryId, 0x99);
    const std::vector<uint8_t> before = target.B(c.memoryId);
    ASSERT_EQ(ReadDataArray(target, c.memoryId, doc, root), 0);
    ASSERT_EQ(root->children.size(), 1u);

    const auto& got = target.B(c.memoryId);
    const auto& want = source.B(c.memoryId);
    const size_t blockSize = std::stoul(c.size);
    // For banks 5 and 6 this is 64 * 32 = 2048, half of the bank.
    const size_t first = (c.memoryId == 5 || c.memoryId == 6) ? 64 * blockSize : 0;
    const bool stateBytes = c.memoryId >= 3 && c.memoryId <= 6;
    // End of the written range in bytes: 64 * 16 = 1024 for bank 3, and 128 * 32 = 4096, the whole
    // bank, for bank 5.
    const size_t written = static_cast<size_t>(source.GetBlockCount(c.memoryId)) * blockSize;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // The range check has to come first. The state bytes of blocks 0 to 63 in banks 5 and 6
        // are not read and must keep their old value, not become 3.
        if (i < first || i >= written)
            ASSERT_EQ(got[i], before[i]);
        else if (stateBytes && i % blockSize == blockSize - 1)
            ASSERT_EQ(got[i], 3);
        else
            ASSERT_EQ(got[i], want[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Banks, DataArrayRoundTrip,
                         ::testing::Values(BankCase{3, "CFG0", "16"}, BankCase{4, "CFG0", "16"},
                                           BankCase{5, "CFG64", "32"}, BankCase{6, "CFG64", "32"},
                                           BankCase{10, "data0", "32"}, BankCase{11, "data0", "16"},
                                           BankCase{20, "data0", "16"}, BankCase{23, "data0", "4"},
                                           BankCase{24, "data0", "16"}, BankCase{26, "data0", "16"}),
                         [](const ::testing::TestParamInfo<BankCase>& info) {
                             // GoogleTest needs a unique name of letters, digits and underscores
                             // for each case; the memory id gives one as long as no bank is listed
                             // twice.
                             return "Bank" + std::to_string(info.param.memoryId);
                         });

TEST(DataArrayRead, SparseBlocksChangeOnlyTheirBytes) {
    Store store;
    store.Pattern(3, 0x10);
    const std::vector<uint8_t> before = store.B(3);
    std::vector<std::string> five = Bytes(16, "AB");
    five[15] = "01";  // the state byte read from a file is always 3
    // The array announces 64 blocks but holds two. The plain read passes over the absent ones
    // without an error.
    Reader r(
        Array("Reader EEPROM-Parameter", "64", "16", Block("CFG0", Bytes(16, "5A")) + Block("CFG5", five)));
    ASSERT_EQ(ReadDataArray(store, 3, r.doc, r.root), 0);
    for (size_t i = 0; i < before.size(); ++i) {
        // Byte 85, for example, is block 5, position 5, and must be 0xAB; byte 95 is position 15
        // of that block, its state byte, and must be 3.
        const size_t block = i / 16, j = i % 16;
        uint8_t want = before[i];
        if (block == 0) want = j == 15 ? 3 : 0x5A;
        if (block == 5) want = j == 15 ? 3 : 0xAB;
        ASSERT_EQ(store.B(3)[i], want) << i;
    }
    // Found elements hang under the root: the "data-array" with its two blocks.
    ASSERT_EQ(r.root->children.size(), 1u);
    EXPECT_EQ(r.root->children[0]->children.size(), 2u);
}

// A "b<j>" attribute counts only at position j and only as exactly one byte of hex digits.
TEST(DataArrayRead, MisplacedOrMalformedBytesKeepTheirValue) {
    Store store;
    // Shrinks the bank to 64 blocks of 4 bytes, filled with a value that is not in the file, so
    // each kept byte can be recognised.
    store.B(4) = std::vector<uint8_t>(64 * 4, 0x77);
    Reader r(Array("Reader RAM-Parameter", "3", "4",
                   "<CFG0 b0=\"01\" b1=\"02\" b3=\"03\" b2=\"04\"/>\n"
                   "<CFG1 b0=\"1\" b1=\"\" b2=\"ABC\" b3=\"zz\"/>\n"
                   "<CFG2 b0=\"0x\" b1=\" 4f\" b9=\"11\"/>\n"));
    ASSERT_EQ(ReadDataArray(store, 4, r.doc, r.root), 0);
    // In CFG0, b3 and b2 have changed places, so neither counts and bytes 2 and 3 stay 0x77. In
    // CFG1 the three data bytes are refused, but b3 is in place and is the state byte, so it
    // becomes 3 although "zz" is no number. In CFG2 the leading space of " 4f" is accepted, "0x"
    // is not, and b9 does not belong at position 2.
    EXPECT_EQ(std::vector<uint8_t>(store.B(4).begin(), store.B(4).begin() + 12),
              (std::vector<uint8_t>{0x01, 0x02, 0x77, 0x77, 0x77, 0x77, 0x77, 0x03, 0x77, 0x4F, 0x77, 0x77}));
}

// "CFG10" standing before "CFG1" is met first by the search for "CFG1", which then fails:
// the plain read skips block 1, the masked read stops there.
TEST(DataArrayRead, LongerBlockNameBeforeItsPrefix) {
    {
        Store store;
        Reader r(Array(
            "Reader EEPROM-Parameter", "11", "4",
            Block("CFG0", Bytes(4, "11")) + Block("CFG10", Bytes(4, "22")) + Block("CFG1", Bytes(4, "33"))));
        ASSERT_EQ(ReadDataArray(store, 3, r.doc, r.root), 0);
        EXPECT_EQ(store.B(3)[0], 0x11);
        EXPECT_EQ(store.B(3)[4], 0x00);   // block 1 skipped
        EXPECT_EQ(store.B(3)[40], 0x22);  // block 10
    }
    {
        Store store;
        Reader r(Array("Reader EEPROM-Parameter", "11", "4",
                       Block("CFG0", Bytes(4, "11"), "FFFFFFFF") +
                           Block("CFG10", Bytes(4, "22"), "FFFFFFFF") +
                           Block("CFG1", Bytes(4, "33"), "FFFFFFFF")));
        // The search did meet an element, only one with a longer name, so the error differs from
        // the one for a block that is not there at all (see
        // MissingBlockStopsAfterTheBlocksBefore).
        EXPECT_EQ(ReadMaskedCfgArray(store, r.doc, r.root), ZVDM_XML_ERR_NOT_WELL_FORMED);
        EXPECT_EQ(store.B(3)[0], 0x11);  // the block before stays applied
        EXPECT_EQ(store.B(3)[4], 0x00);
    }
}

// ---- shape checks ----------------------------------------------------------------------------

struct ShapeCase {
    const char* name;
    std::string text;
    int memoryId;
    int expected;
    // True when the refusal is also kept as the store's last error; false when the code only comes
    // back as the return value.
    bool storedInStore;
};

class DataArrayShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DataArrayShape, RefusedWithoutChangingTheBank) {
    const ShapeCase& c = GetParam();
    Store store;
    // Id 7 has no bank to fill, so bank 3 stands in. All the other cases use bank 3 themselves,
    // which is why the comparison below looks at bank 3 alone.
    store.Pattern(c.memoryId == 7 ? 3 : c.memoryId, 0x42);
    const std::vector<uint8_t> before = store.B(3);
    Reader r(c.text);
    // Clears the stored error first, so a zero after the read means the read stored nothing.
    store.StoreLastError(0);
    EXPECT_EQ(ReadDataArray(store, c.memoryId, r.doc, r.root), c.expected);
    EXPECT_EQ(store.GetStoredLastError(), c.storedInStore ? c.expected : 0);
    EXPECT_EQ(store.B(3), before);
    EXPECT_TRUE(r.root->children.empty());  // a refused element is freed, not attached
}

// A well-formed block whose data would change the bank if a refused array were applied after all.
const std::string kBlock0 = Block("CFG0", Bytes(16, "EE"));

// With 4096 bytes in bank 3, 257 blocks of 16 need 4112 and overrun it by one block. The huge
// count does not fit in 32 bits and must still be refused as too large. A count of zero or below
// is reported as a missing attribute, a bad size as a bad parameter. When only another bank's
// array is present, the error is returned but not stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataArrayShape,
    ::testing::Values(
        ShapeCase{"Size8", Array("Reader EEPROM-Parameter", "64", "8", kBlock0), 3, ZVDM_ERR_PARAMETER, true},
        ShapeCase{"Size0", Array("Reader EEPROM-Parameter", "64", "0", kBlock0), 3, ZVDM_ERR_PARAMETER, true},
        ShapeCase{"BlocksZero", Array("Reader EEPROM-Parameter", "0", "16", kBlock0), 3,
                  ZVDM_XML_ERR_NO_ATTRIBUTE, true},
        ShapeCase{"BlocksNegative", Array("Reader EEPROM-Parameter", "-3", "16", kBlock0), 3,
                  ZVDM_XML_ERR_NO_ATTRIBUTE, true},
        ShapeCase{"BeyondTheBank", Array("Reader EEPROM-Parameter", "257", "16", kBlock0), 3,
                  ZVDM_ERR_PARAMETER, true},
        ShapeCase{"HugeCount", Array("Reader EEPROM-Parameter", "99999999999", "64", kBlock0), 3,
                  ZVDM_ERR_PARAMETER, true},
        ShapeCase{"OtherBankOnly", Array("Reader RAM-Parameter", "64", "16", kBlock0), 3,
                  ZVDM_XML_ERR_NO_ATTRIBUTE, false},
        ShapeCase{"UnknownMemoryId", Array("Reader EEPROM-Parameter", "64", "16", kBlock0), 7,
                  ZVDM_ERR_PARAMETER, true}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// Without a "size" attribute in its place there is nothing to read, however many blocks.
TEST(DataArrayRead, ShapeAttributesUnderOtherNames) {
    Store store;
    Reader r(
        "<?xml?>\n<cfg>\n<data-array name=\"Reader EEPROM-Parameter\" blocks=\"2000000000\" bytes=\"16\">\n" +
        kBlock0 + "</data-array>\n</cfg>\n");
    // The read reports success here, so the return code alone does not tell a caller that any data
    // arrived.
    EXPECT_EQ(ReadDataArray(store, 3, r.doc, r.root), 0);
    EXPECT_EQ(store.B(3)[0], 0);
}

TEST(DataArrayWrite, Refusals) {
    Store store;
    Writer w;
    // A null parent is refused by all four functions without touching the store's last error,
    // unlike the parameter errors further down.
    EXPECT_EQ(WriteDataArray(store, 3, w.doc, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(ReadDataArray(store, 3, w.doc, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(WriteMaskedCfgArray(store, w.doc, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(ReadMaskedCfgArray(store, w.doc, nullptr), ZVDM_ERR_NULL_POINTER);
    EXPECT_EQ(store.GetStoredLastError(), 0);

    // Bank 30 holds the masks, which go out as "mask" attributes of the masked form; it is refused
    // as an array of its own.
    EXPECT_EQ(WriteDataArray(store, 30, w.doc, w.root), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(store.GetStoredLastError(), ZVDM_ERR_PARAMETER);
    store.SetBlockCount(10, 0);
    EXPECT_EQ(WriteDataArray(store, 10, w.doc, w.root), ZVDM_ERR_PARAMETER);
    // 9 * 16 = 144 bytes against the 128 the bank has.
    store.SetBlockCount(11, 9);  // one block more than the bank holds
    EXPECT_EQ(WriteDataArray(store, 11, w.doc, w.root), ZVDM_ERR_PARAMETER);
    store.SetBlockCount(3, 0);
    EXPECT_EQ(WriteMaskedCfgArray(store, w.doc, w.root), ZVDM_ERR_PARAMETER);
    // The refused elements were freed (the leak checker sees to that) and not attached.
    EXPECT_TRUE(w.root->children.empty());
}

// ---- configuration banks ---------------------------------------------------------------------

TEST(DataArrayCfg, BankFourWithoutBlocksIsLeftOut) {
    Store store;
    store.SetBlockCount(4, 0);
    Writer w;
    ASSERT_EQ(WriteCfgDataArrays(store, w.doc, w.root), 0);
    ASSERT_EQ(w.root->children.size(), 1u);
    EXPECT_EQ(w.root->children[0]->attributes[0].value, L"Reader EEPROM-Parameter");
}

TEST(DataArrayCfg, ReaderTypesWithoutBankFourReadBankThreeOnly) {
    Store source;
    source.Pattern(3, 1);
    source.Pattern(4, 2);
    Writer w;
    ASSERT_EQ(WriteCfgDataArrays(source, w.doc, w.root), 0);
    const std::wstring text = w.Text();

    // Types 396 and 140 read bank 3 only; 77 stands for the types that need both banks.
    for (uint32_t type : {396u, 140u, 77u}) {
        SCOPED_TRACE(type);
        Store target;
        target.SetReaderType(type);
        Reader r(text);
        ASSERT_EQ(ReadCfgDataArrays(target, r.doc, r.root), 0);
        EXPECT_EQ(target.B(3)[0], source.B(3)[0]);
        const bool readsFour = type == 77u;
        EXPECT_EQ(target.B(4)[1], readsFour ? source.B(4)[1] : 0);
        // For the types without bank 4 its element is not even attached to the root, although the
        // file has it.
        EXPECT_EQ(r.root->children.size(), readsFour ? 2u : 1u);
    }
    // A file without the bank-4 element is refused for the other types.
    Store only3;
    only3.SetBlockCount(4, 0);
    Writer w3;
    ASSERT_EQ(WriteCfgDataArrays(only3, w3.doc, w3.root), 0);
    Store target;
    target.SetReaderType(77);
    Reader r(w3.Text());
    // The array for bank 4 is looked up by its name, so its absence gives the same error as a file
    // that holds only another bank's array.
    EXPECT_EQ(ReadCfgDataArrays(target, r.doc, r.root), ZVDM_XML_ERR_NO_ATTRIBUTE);
}

// ---- masked form -----------------------------------------------------------------------------

TEST(DataArrayMasked, WrittenWithMaskFirstAndStateBytesAsTheyStand) {
    Store store;
    store.SetBlockCount(3, 1);
    store.B(3)[0] = 0xC0;
    // Bank 30 runs parallel to bank 3, one mask byte for each data byte. Two hex digits per byte
    // make a 32-digit mask for a 16-byte block, so these two values become its first and last
    // pair.
    store.B(30)[0] = 0xF0;
    store.B(30)[15] = 0x0F;
    Writer w;
    ASSERT_EQ(WriteMaskedCfgArray(store, w.doc, w.root), 0);
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = 0xC0;  // state byte 0 stays "00"
    EXPECT_EQ(w.doc.BuildDocumentText(),
              L"<cfg>\n<data-array name=\"Reader EEPROM-Parameter\" blocks=\"1\" size=\"16\">\n"
              L"<CFG0 mask=\"F000000000000000000000000000000F\"" +
                  WrittenBytes(bytes) + L"/>\n</data-array>\n</cfg>\n");
}

// Only the masked bits of bank 3 take the file's value; every mask lands in CfgMask.
TEST(DataArrayMasked, OnlyMaskedBitsChange) {
    Store store;
    store.B(3) = std::vector<uint8_t>(64 * 4, 0x5A);
    store.B(30) = std::vector<uint8_t>(64 * 4, 0xEE);
    // Each result is (old & ~mask) | (file & mask). In CFG0, 0x5A with FF under mask F0 gives FA,
    // and under 0F gives 5F. In CFG2, F0 under mask 0F gives 50. The short mask FF0F counts as
    // zero for the last two bytes, so they keep 0x5A and their mask bytes become 0. Byte 12
    // belongs to block 3, which the file does not have, so there both the data and the old mask
    // 0xEE stay.
    Reader r(Array("Reader EEPROM-Parameter", "3", "4",
                   Block("CFG0", {"FF", "FF", "FF", "FF"}, "F00FFF00") +
                       Block("CFG1", {"FF", "00", "FF", "00"}, "00000000") +
                       Block("CFG2", {"0F", "F0", "FF", "33"}, "FF0F")));  // mask shorter than the block
    ASSERT_EQ(ReadMaskedCfgArray(store, r.doc, r.root), 0);
    EXPECT_EQ(
        std::vector<uint8_t>(store.B(3).begin(), store.B(3).begin() + 13),
        (std::vector<uint8_t>{0xFA, 0x5F, 0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x0F, 0x50, 0x5A, 0x5A, 0x5A}));
    EXPECT_EQ(std::vector<uint8_t>(store.B(30).begin(), store.B(30).begin() + 13),
              (std::vector<uint8_t>{0xF0, 0x0F, 0xFF, 0x00, 0, 0, 0, 0, 0xFF, 0x0F, 0, 0, 0xEE}));
}

TEST(DataArrayMasked, RoundTripKeepsUnmaskedBytes) {
    Store source(32);
    source.SetBlockCount(3, 16);
    source.Pattern(3, 0x21);
    // Every third byte is masked. As 32 is not a multiple of 3, the pattern shifts from block to
    // block, so a mask applied to the wrong block would be noticed.
    for (size_t i = 0; i < source.B(30).size(); ++i) source.B(30)[i] = (i % 3 == 0) ? 0xFF : 0x00;
    Writer w;
    ASSERT_EQ(WriteMaskedCfgArray(source, w.doc, w.root), 0);

    Store target(32);
    target.B(3) = std::vector<uint8_t>(target.B(3).size(), 0xCC);
    Reader r(w.Text());
    ASSERT_EQ(ReadMaskedCfgArray(target, r.doc, r.root), 0);
    // Covers the 16 blocks of 32 bytes that were written. State bytes get no special treatment in
    // the masked read: byte 63 ends block 1 and is masked, and it takes the source's value rather
    // than 3.
    for (size_t i = 0; i < 16 * 32; ++i) {
        ASSERT_EQ(target.B(3)[i], i % 3 == 0 ? source.B(3)[i] : 0xCC) << i;
        ASSERT_EQ(target.B(30)[i], source.B(30)[i]) << i;
    }
}

TEST(DataArrayMasked, SixtyFourByteBlocksAreWrittenButNotRead) {
    Store store(64);
    store.SetBlockCount(3, 2);
    Writer w;
    ASSERT_EQ(WriteMaskedCfgArray(store, w.doc, w.root), 0);
    Store target(64);
    Reader r(w.Text());
    // The writer accepts 64-byte blocks but the masked reader refuses them, so output written with
    // this block size cannot be loaded back through ReadMaskedCfgArray.
    EXPECT_EQ(ReadMaskedCfgArray(target, r.doc, r.root), ZVDM_ERR_PARAMETER);
    EXPECT_EQ(target.GetStoredLastError(), ZVDM_ERR_PARAMETER);
}

TEST(DataArrayMasked, MissingBlockStopsAfterTheBlocksBefore) {
    Store store;
    Reader r(Array("Reader EEPROM-Parameter", "3", "4",
                   Block("CFG0", {"12", "34", "56", "78"}, "FFFFFFFF") +
                       Block("CFG2", {"12", "34", "56", "78"}, "FFFFFFFF")));
    // The plain read would skip the absent CFG1 and go on. The masked read ends there: CFG0 stays
    // applied, and CFG2, though present, never reaches byte 8. A caller that gets this error is
    // left with a partly changed bank.
    EXPECT_EQ(ReadMaskedCfgArray(store, r.doc, r.root), ZVDM_XML_ERR_ELEMENT_NOT_FOUND);
    EXPECT_EQ(store.B(3)[0], 0x12);
    EXPECT_EQ(store.B(3)[8], 0x00);
}

}  // namespace

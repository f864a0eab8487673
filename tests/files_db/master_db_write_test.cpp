// Writing the reader master database: round trips through the reader, the vendor variant,
// entries the reader would refuse, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "db_fixture.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/folder_names.h"

namespace {

// Builds an entry that can be written without being refused, so a test has to spoil only the
// detail it is about. The number goes into classNumber or typeNumber depending on the kind:
// MakeEntry(50, false) gives name "RM-50", classNumber 2, typeNumber 50 and manual "M-RM-50",
// while MakeEntry(4, true) gives "Class 4", classNumber 4 and typeNumber 0. Callers must file the
// entry under that same number, because a mismatch is refused with -106.
std::unique_ptr<MasterDbEntry> MakeEntry(int number, bool isClass) {
    auto e = std::make_unique<MasterDbEntry>();
    const std::string n = (isClass ? "Class " : "RM-") + std::to_string(number);
    e->name = n;
    e->shortName = n;
    e->classNumber = isClass ? number : 2;
    e->typeNumber = isClass ? 0 : number;
    e->family = "UHF";
    e->member = "UHF Long Range";
    e->subMember = "Gate";
    e->manual = "M-" + n;
    e->hasSerial = 1;
    e->hasTcp = isClass ? 0 : 1;
    e->frameSupport = 2;
    // Neither this value nor the status below is what a reader falls back to (0 and 1), so a value
    // lost on the way through the file shows up in the round trip.
    e->prefCommInterface = 2;
    e->status = 2;
    e->supportQsw = 1;
    auto rfc = std::make_unique<MasterDbControllerBlock>();
    rfc->controllerType = 2;
    auto bank = std::make_unique<MasterDbBankRecord>();
    bank->bank = 1;
    bank->lastCfgBlock = 63;
    bank->cfgBlockSize = 16;
    // The map key repeats the bank code held in the record. firstCfgBlock keeps its initial value
    // here, whereas the second bank sets it to 100, so both forms go through the file.
    rfc->memoryBanks.emplace(1, std::move(bank));
    auto hw = std::make_unique<MasterDbBankRecord>();
    hw->bank = 32;
    hw->firstCfgBlock = 100;
    hw->lastCfgBlock = 103;
    hw->cfgBlockSize = 64;
    rfc->memoryBanks.emplace(32, std::move(hw));
    e->controllers.emplace(2, std::move(rfc));
    // This controller has no memory banks, which keeps the case of an empty bank list in each
    // round trip.
    auto acc = std::make_unique<MasterDbControllerBlock>();
    acc->controllerType = 3;
    e->controllers.emplace(3, std::move(acc));
    return e;
}

// Compares two entries field by field, then walks the controllers and banks of a and looks up each
// one in b by its key. Pass false for withFamily when b comes from a vendor file, where the three
// family texts are left empty. status and prefCommInterface are not compared here, so a test that
// cares about them must check them itself.
void ExpectSameEntry(const MasterDbEntry& a, const MasterDbEntry& b, bool withFamily) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.shortName, b.shortName);
    EXPECT_EQ(a.classNumber, b.classNumber);
    EXPECT_EQ(a.typeNumber, b.typeNumber);
    if (withFamily) {
        EXPECT_EQ(a.family, b.family);
        EXPECT_EQ(a.member, b.member);
        EXPECT_EQ(a.subMember, b.subMember);
    }
    EXPECT_EQ(a.manual, b.manual);
    EXPECT_EQ(a.hasSerial, b.hasSerial);
    EXPECT_EQ(a.hasUsb, b.hasUsb);
    EXPECT_EQ(a.hasTcp, b.hasTcp);
    EXPECT_EQ(a.frameSupport, b.frameSupport);
    EXPECT_EQ(a.supportQsw, b.supportQsw);
    // Equal sizes plus a successful lookup of each key of a prove that both maps hold the same
    // keys. The ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(a.controllers.size(), b.controllers.size());
    for (const auto& [type, block] : a.controllers) {
        const MasterDbControllerBlock& other = *b.controllers.at(type);
        ASSERT_EQ(block->memoryBanks.size(), other.memoryBanks.size());
        for (const auto& [code, bank] : block->memoryBanks) {
            EXPECT_EQ(bank->firstCfgBlock, other.memoryBanks.at(code)->firstCfgBlock);
            EXPECT_EQ(bank->lastCfgBlock, other.memoryBanks.at(code)->lastCfgBlock);
            EXPECT_EQ(bank->cfgBlockSize, other.memoryBanks.at(code)->cfgBlockSize);
        }
    }
}

// Each test gets a new fixture with a filled db to write from and an empty back to read into, so
// what is found in back can only have come from the file.
class MasterDbWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        db.ClassEntryMap.emplace(1, MakeEntry(1, true));
        db.ClassEntryMap.emplace(4, MakeEntry(4, true));
        db.ReaderEntryMap.emplace(50, MakeEntry(50, false));
        db.ReaderEntryMap.emplace(863, MakeEntry(863, false));
        db.fileHeader.comment = "written by a test";
        // tm_year counts from 1900 and tm_mon from 0, so these values mean 2024-03-09 08:07:06,
        // the texts the round trip test searches for. With the real clock, two writes of the same
        // data could differ.
        std::tm fixed{};
        fixed.tm_year = 124;
        fixed.tm_mon = 2;
        fixed.tm_mday = 9;
        fixed.tm_hour = 8;
        fixed.tm_min = 7;
        fixed.tm_sec = 6;
        db.Writer().SetFixedTimestamp(&fixed);
    }

    TempDir dir;
    ZVRD_XmlParser_ReaderMasterDatabase db;
    ZVRD_XmlParser_ReaderMasterDatabase back;
};

TEST_F(MasterDbWrite, MakersDatabaseRoundTrips) {
    db.ClassEntryMap.at(1)->hasUsb = 1;  // interface flags of a class are covered by the checksum
    const std::string path = dir.File("db.xml");
    ASSERT_EQ(db.WriteFile(path, "", "", kTestKey), 0);
    EXPECT_EQ(db.lastError, 0);
    ASSERT_EQ(back.ReadFile(path, "", "", kTestKey), 0);

    EXPECT_EQ(back.fileHeader.documentType, "Reader Master Database File");
    EXPECT_EQ(back.fileHeader.documentVersion, 0x0100);
    EXPECT_EQ(back.fileHeader.zvdmVersion, 0x050603);
    EXPECT_EQ(back.fileHeader.comment, "written by a test");
    // The checksum read from the file is compared with the one db holds after writing.
    EXPECT_EQ(back.fileHeader.checksum, db.fileHeader.checksum);
    ASSERT_EQ(back.ClassEntryMap.size(), 2u);
    ASSERT_EQ(back.ReaderEntryMap.size(), 2u);
    for (const auto& [number, entry] : db.ClassEntryMap)
        ExpectSameEntry(*entry, *back.ClassEntryMap.at(number), true);
    for (const auto& [number, entry] : db.ReaderEntryMap) {
        const MasterDbEntry& read = *back.ReaderEntryMap.at(number);
        ExpectSameEntry(*entry, read, true);
        EXPECT_EQ(read.status, 2);
        EXPECT_EQ(read.prefCommInterface, 2);
    }

    const std::string text = TempDir::Read(path);
    // rfind with position 0 can match only at the very start, so this is a "starts with" check: it
    // returns 0 on a match and npos otherwise.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n\n<!--", 0), 0u);
    EXPECT_NE(text.find("<date>2024-03-09</date>"), std::string::npos);
    EXPECT_NE(text.find("<time>08:07:06</time>"), std::string::npos);
    EXPECT_NE(text.find("<controller type=\"RFC\">\n<memory-bank type=\"Main Configuration\">\n"),
              std::string::npos);
    EXPECT_NE(text.find("<memory-bank type=\"HW-Settings\">"), std::string::npos);
    // The database must be the only file left in the folder, so a helper file used while writing
    // may not stay behind.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"db.xml"});
}

TEST_F(MasterDbWrite, WritingChangesNoEntry) {
    ASSERT_EQ(db.WriteFile(dir.File("db.xml"), "", "", kTestKey), 0);
    EXPECT_EQ(db.ClassEntryMap.size(), 2u);
    EXPECT_EQ(db.ReaderEntryMap.size(), 2u);
    EXPECT_EQ(db.ReaderEntryMap.at(50)->name, "RM-50");
    // And again, into another file: the tree of the first write is gone.
    ASSERT_EQ(db.WriteFile(dir.File("db2.xml"), "", "", kTestKey), 0);
    // Comparing whole files works only because SetUp fixed the timestamp. It would also reveal
    // nodes of the first write that were carried into the second.
    EXPECT_EQ(TempDir::Read(dir.File("db.xml")), TempDir::Read(dir.File("db2.xml")));
}

TEST_F(MasterDbWrite, VendorDatabase) {
    const std::string path = dir.File("vendor.xml");
    ASSERT_EQ(db.WriteFile(path, "Acme", "", kTestKey), 0);
    const std::string text = TempDir::Read(path);
    EXPECT_NE(text.find("<vendor>Acme</vendor>"), std::string::npos);
    // db still holds two classes, but a vendor file gets an empty class list, and reading it back
    // therefore leaves ClassEntryMap empty.
    EXPECT_NE(text.find("<class-type-list>\n</class-type-list>"), std::string::npos);
    EXPECT_NE(text.find("<reader>\n<vendor>\n<name>RM-50</name>"), std::string::npos);
    EXPECT_NE(text.find("<family/>\n<member/>\n<sub-member/>"), std::string::npos);
    EXPECT_EQ(text.find("<zorv>"), std::string::npos);

    ASSERT_EQ(back.ReadFile(path, "Acme", "", kTestKey), 0);
    EXPECT_TRUE(back.ClassEntryMap.empty());
    ASSERT_EQ(back.ReaderEntryMap.size(), 2u);
    ExpectSameEntry(*db.ReaderEntryMap.at(50), *back.ReaderEntryMap.at(50), false);
    EXPECT_EQ(back.ReaderEntryMap.at(50)->family, "");
    // A vendor file opens only under the vendor name it was written for: no name and a different
    // name both end in -209.
    EXPECT_EQ(back.ReadFile(path, "", "", kTestKey), -209);
    EXPECT_EQ(back.ReadFile(path, "Other", "", kTestKey), -209);
}

TEST_F(MasterDbWrite, CustomRootAndNoKey) {
    const std::string path = dir.File("db.xml");
    // A null key together with 0 means writing without a key; null with 8 is refused with -121.
    // The reader has to be called the same way: giving a key for this file yields -146, and
    // leaving out the root name "Zorv" yields -201.
    ASSERT_EQ(db.WriteFile(path, "", "Zorv", nullptr, 0), 0);
    EXPECT_EQ(back.ReadFile(path, "", "Zorv", nullptr, 0), 0);
    EXPECT_EQ(back.ReadFile(path, "", "Zorv", kTestKey), -146);
    EXPECT_EQ(back.ReadFile(path, "", "", nullptr, 0), -201);
}

// Unlike the refusal cases below, these values do not stop the write. It returns 0 and the
// original number is lost: status 0 comes back as 1, and prefCommInterface 255 comes back as 0.
TEST_F(MasterDbWrite, ValuesOutsideTheTextTablesReadBackAsTheirDefaults) {
    db.ReaderEntryMap.at(50)->status = 0;
    db.ReaderEntryMap.at(50)->prefCommInterface = 255;
    const std::string path = dir.File("db.xml");
    ASSERT_EQ(db.WriteFile(path, "", "", kTestKey), 0);
    const std::string text = TempDir::Read(path);
    EXPECT_NE(text.find("<status>confidential</status>"), std::string::npos);
    ASSERT_EQ(back.ReadFile(path, "", "", kTestKey), 0);
    EXPECT_EQ(back.ReaderEntryMap.at(50)->status, 1);
    EXPECT_EQ(back.ReaderEntryMap.at(50)->prefCommInterface, 0);
}

// Entries the reader would refuse are refused when writing, and nothing is written then.
struct RefusalCase {
    const char* what;
    // Runs on the valid database from SetUp just before the write and should break one rule only,
    // so that the expected code can be traced to it.
    std::function<void(ZVRD_XmlParser_ReaderMasterDatabase&)> change;
    int expected;
    // The default lets cases for the maker's database leave this out; only a case about the vendor
    // name sets it.
    const char* vendor = "";
};
// GoogleTest finds this function through the namespace of RefusalCase, so it must stay beside the
// struct. Without it, a parameter would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class MasterDbWriteRefusal : public MasterDbWrite, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MasterDbWriteRefusal, RefusedBeforeWriting) {
    const RefusalCase& c = GetParam();
    // An existing file is put at the target first, so the test can tell a refusal before writing
    // from one that has already emptied or replaced the file.
    const std::string path = dir.Write("db.xml", "previous content");
    c.change(db);
    EXPECT_EQ(db.WriteFile(path, c.vendor, "", kTestKey), c.expected) << c.what;
    EXPECT_EQ(db.lastError, c.expected);
    EXPECT_EQ(TempDir::Read(path), "previous content") << c.what;
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"db.xml"});
}

using Db = ZVRD_XmlParser_ReaderMasterDatabase;
// Too many characters give -107, as with class number 1000 or block size 128; unsuitable content
// or a number that differs from the map key gives -106. A missing controller gives -203, an
// unknown controller type -210 and an unknown bank code -211. The zero byte case passes the length
// 3 explicitly, since a std::string built from the bare literal would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Table, MasterDbWriteRefusal,
    ::testing::Values(
        RefusalCase{"bank code 2",
                    [](Db& d) {
                        d.ReaderEntryMap.at(50)->controllers.at(2)->memoryBanks.emplace(
                            2, std::make_unique<MasterDbBankRecord>(MasterDbBankRecord{2}));
                    },
                    -211},
        RefusalCase{"controller type 4",
                    [](Db& d) {
                        // The key and controllerType are both 4, so the type itself is refused and
                        // not a disagreement between the two.
                        auto block = std::make_unique<MasterDbControllerBlock>();
                        block->controllerType = 4;
                        d.ClassEntryMap.at(1)->controllers.emplace(4, std::move(block));
                    },
                    -210},
        RefusalCase{"reader without controller", [](Db& d) { d.ReaderEntryMap.at(863)->controllers.clear(); },
                    -203},
        RefusalCase{"class without controller", [](Db& d) { d.ClassEntryMap.at(4)->controllers.clear(); },
                    -203},
        RefusalCase{"name of 100 characters",
                    [](Db& d) { d.ReaderEntryMap.at(50)->name = std::string(100, 'n'); }, -107},
        RefusalCase{"family of 100 characters in a class",
                    [](Db& d) { d.ClassEntryMap.at(1)->family = std::string(100, 'f'); }, -107},
        RefusalCase{"text with a double blank", [](Db& d) { d.ReaderEntryMap.at(50)->manual = "a  b"; },
                    -106},
        RefusalCase{"text with a leading blank", [](Db& d) { d.ReaderEntryMap.at(50)->shortName = " RM"; },
                    -106},
        RefusalCase{"text with a line break", [](Db& d) { d.ClassEntryMap.at(1)->subMember = "a\nb"; }, -106},
        RefusalCase{"type number of 6 characters",
                    [](Db& d) {
                        // MakeEntry sets typeNumber to the same 123456 that serves as the key, so
                        // the -106 for a misfiled entry cannot hide the length error.
                        auto e = MakeEntry(123456, false);
                        d.ReaderEntryMap.emplace(123456, std::move(e));
                    },
                    -107},
        RefusalCase{"class number of 4 characters",
                    [](Db& d) { d.ReaderEntryMap.at(50)->classNumber = 1000; }, -107},
        RefusalCase{
            "block size of 3 characters",
            [](Db& d) { d.ReaderEntryMap.at(50)->controllers.at(2)->memoryBanks.at(1)->cfgBlockSize = 128; },
            -107},
        RefusalCase{"entry filed under another number",
                    [](Db& d) { d.ReaderEntryMap.at(50)->typeNumber = 51; }, -106},
        RefusalCase{"vendor with a trailing blank", [](Db&) {}, -106, "Acme "},
        RefusalCase{"comment with a zero byte", [](Db& d) { d.fileHeader.comment = std::string("a\0b", 3); },
                    -106}));

TEST_F(MasterDbWrite, TextsOnlyOfTheVendorFileAreChecked) {
    // Family texts are not written into a vendor database, so they cannot spoil it.
    db.ReaderEntryMap.at(50)->family = "a  b";
    // Far too long for a class name, yet harmless in a vendor file because classes are not written
    // there.
    db.ClassEntryMap.at(1)->name = std::string(200, 'x');
    const std::string path = dir.File("vendor.xml");
    ASSERT_EQ(db.WriteFile(path, "Acme", "", kTestKey), 0);
    EXPECT_EQ(back.ReadFile(path, "Acme", "", kTestKey), 0);
    // Both spoiled texts now count. The result is -107 for the class name, not the -106 that the
    // double blank in the reader's family would give.
    EXPECT_EQ(db.WriteFile(path, "", "", kTestKey), -107);  // the class name
}

TEST_F(MasterDbWrite, ArgumentFailures) {
    // The 5 is a marker: a call refused for its empty path must return its code without touching
    // lastError.
    db.lastError = 5;
    EXPECT_EQ(db.WriteFile("", "", "", kTestKey), -107);
    EXPECT_EQ(db.lastError, 5);
    EXPECT_EQ(db.WriteFile(dir.File("a.xml"), std::string(101, 'v'), "", kTestKey), -107);
    EXPECT_EQ(db.WriteFile(dir.File("a.xml"), "", std::string(64, 'r'), kTestKey), -107);
    EXPECT_EQ(db.WriteFile(dir.File("a.xml"), "", "bad root", kTestKey), -106);
    EXPECT_EQ(db.WriteFile(dir.File("a.xml"), "", "", nullptr, 8), -121);
    EXPECT_EQ(db.WriteControllerBlocks(*db.ReaderEntryMap.at(50), 3, nullptr), -121);
}

TEST_F(MasterDbWrite, FailedWritesAreReported) {
    // A missing parent folder gives -129, while the later failures in this test, with the folder
    // present, give -133.
    EXPECT_EQ(db.WriteFile(dir.File("no/such/folder/db.xml"), "", "", kTestKey), -129);
    EXPECT_EQ(db.lastError, -129);

    // The target is a folder: the complete file cannot take its place.
    const std::string folder = dir.File("folder");
    // This creates "folder" as well as "inside", and the inner folder lets the test see that the
    // contents survived the failed replacement.
    std::filesystem::create_directories(folder + "/inside");
    EXPECT_EQ(db.WriteFile(folder, "", "", kTestKey), -133);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"folder"});

    // A good database is replaced only by a complete one.
    const std::string path = dir.File("db.xml");
    ASSERT_EQ(db.WriteFile(path, "", "", kTestKey), 0);
    const std::string good = TempDir::Read(path);
    {
        // The inner block ends the life of the limit right after this one write, before the checks
        // that follow.
        FileSizeLimit limit(100);  // the write breaks off midway
        EXPECT_EQ(db.WriteFile(path, "", "", kTestKey), -133);
    }
    EXPECT_EQ(db.lastError, -133);
    EXPECT_EQ(TempDir::Read(path), good);
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"db.xml", "folder"}));
    // A refused entry must spare the good file just as the broken write did.
    db.ReaderEntryMap.at(50)->controllers.clear();
    EXPECT_EQ(db.WriteFile(path, "", "", kTestKey), -203);
    EXPECT_EQ(TempDir::Read(path), good);
}

TEST(MasterDbHeaderComment, FirstLineStaysAndTheRestCanBeReplaced) {
    const std::wstring standard = ZVRD_XmlParser_ReaderMasterDatabase::BuildHeaderComment();
    const std::wstring custom = ZVRD_XmlParser_ReaderMasterDatabase::BuildHeaderComment(L"  Made for a test");
    EXPECT_EQ(standard.rfind(L"\n\n<!--\n", 0), 0u);
    EXPECT_EQ(standard.substr(standard.size() - 5), L"-->\n\n");
    // The opening "\n\n<!--\n" is 7 characters long, so the search starts at the first line of the
    // comment text and finds the newline that ends it.
    const size_t firstLineEnd = standard.find(L'\n', 7);
    EXPECT_EQ(custom.substr(0, firstLineEnd), standard.substr(0, firstLineEnd));
    EXPECT_EQ(custom.substr(firstLineEnd), L"\n  Made for a test\n-->\n\n");
    // A comment must not hold "--" before its end.
    EXPECT_EQ(standard.find(L"--", 7), standard.size() - 5);
}

}  // namespace

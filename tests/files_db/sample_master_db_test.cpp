// The shipped sample master database: the committed file is what the writer makes today, it
// reads with the program's default key, and it names every reader type the program serves.
#include "sample_master_db.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "db_fixture.h"
#include "files/firmware_file_key.h"

namespace {

// Compares the committed sample database byte for byte with a fresh one from the writer, then
// reads it with the default key and looks up reader types in the resulting maps. The remaining
// tests drive the key lookup through environment variables, which they set and unset around the
// calls. The path of the committed file starts at ZV_SOURCE_DIR, or at the working directory when
// that is unset, so without the variable the tests must run from the source root.
std::string CommittedPath() {
    const char* source = std::getenv("ZV_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/data/xml-database/" + kMasterDbFileName;
}

TEST(SampleMasterDb, CommittedFileIsWhatTheWriterMakes) {
    TempDir dir;
    const std::string fresh = dir.File(kMasterDbFileName);
    ASSERT_EQ(WriteSampleMasterDatabase(fresh), 0);
    const std::string committed = TempDir::Read(CommittedPath());
    // Checked before the comparison, so that a missing file is reported as missing and not as
    // stale.
    ASSERT_FALSE(committed.empty()) << CommittedPath() << " is missing";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both whole files on a mismatch.
    EXPECT_TRUE(TempDir::Read(fresh) == committed)
        << CommittedPath() << " is stale. Refresh it with\n    build/bin/make_sample_master_db "
        << CommittedPath() << "\nand commit the result.";
}

TEST(SampleMasterDb, ReadsWithTheDefaultKeyAndNamesEveryReaderType) {
    ZVRD_XmlParser_ReaderMasterDatabase db;
    ASSERT_EQ(db.ReadFile(CommittedPath(), "", "", DefaultMasterDbFileKey()), 0);
    MasterDbFileKey other = DefaultMasterDbFileKey();
    other[0] ^= 0x80;
    // A key one bit off must fail the read. It goes to a temporary object, so the maps in db stay
    // as the good read filled them for the checks below.
    EXPECT_EQ(ZVRD_XmlParser_ReaderMasterDatabase().ReadFile(CommittedPath(), "", "", other), -146);

    EXPECT_EQ(db.ClassEntryMap.size(), 5u);
    EXPECT_EQ(db.ReaderEntryMap.size(), 56u);
    for (int type : {11, 20, 43, 80, 94, 121, 140, 141, 303, 351, 396, 398, 607, 652, 654, 863}) {
        auto it = db.ReaderEntryMap.find(type);
        // Must be an ASSERT: the next lines dereference the iterator.
        ASSERT_NE(it, db.ReaderEntryMap.end()) << type;
        EXPECT_EQ(it->second->name, "RM-" + std::to_string(type));
        EXPECT_FALSE(it->second->member.empty());
        EXPECT_FALSE(it->second->controllers.empty());
    }
    // Types the program does not serve have no entry.
    for (int type : {0, 142, 999}) EXPECT_EQ(db.ReaderEntryMap.count(type), 0u) << type;
    const MasterDbEntry& r303 = *db.ReaderEntryMap.at(303);
    const MasterDbBankRecord& bank = *r303.controllers.at(kMasterDbControllerRfc)->memoryBanks.at(1);
    EXPECT_EQ(bank.lastCfgBlock, 143);
    EXPECT_EQ(bank.cfgBlockSize, 64);
}

}  // namespace

namespace {

// Each test runs in a process of its own, so the environment is the test's.
TEST(MasterDbFileKeySetting, DefaultOrSetting) {
    ::unsetenv(kMasterDbFileKeySetting);
    MasterDbFileKey key{};
    ASSERT_EQ(GetMasterDbFileKey(key), 0);
    EXPECT_EQ(key, DefaultMasterDbFileKey());

    ::setenv(kMasterDbFileKeySetting, "0011aAbBCcdDeEFf", 1);
    ASSERT_EQ(GetMasterDbFileKey(key), 0);
    EXPECT_EQ(key, (MasterDbFileKey{0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));

    for (const char* bad : {"0011", "0011aabbccddeeff00", "0011aabbccddeeXX"}) {
        ::setenv(kMasterDbFileKeySetting, bad, 1);
        EXPECT_EQ(GetMasterDbFileKey(key), -106) << bad;
        // A refused setting leaves the output alone, so key still holds the bytes of the last good
        // parse.
        EXPECT_EQ(key, (MasterDbFileKey{0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})) << "unchanged";
    }
    ::setenv(kMasterDbFileKeySetting, "", 1);
    ASSERT_EQ(GetMasterDbFileKey(key), 0);
    // Before this call key held the bytes parsed earlier, so equality shows that the default was
    // really written.
    EXPECT_EQ(key, DefaultMasterDbFileKey());
    ::unsetenv(kMasterDbFileKeySetting);
}

// The database and the firmware files may keep different keys: each reads its own setting.
TEST(MasterDbFileKeySetting, IndependentOfTheFirmwareFileKey) {
    ::unsetenv(kMasterDbFileKeySetting);
    ::unsetenv(kFirmwareFileKeySetting);
    MasterDbFileKey database{};
    FirmwareFileKey firmware{};
    ASSERT_EQ(GetMasterDbFileKey(database), 0);
    ASSERT_EQ(GetFirmwareFileKey(firmware), 0);
    EXPECT_NE(database, firmware);
    // Taken while both settings are unset, as the reference for the reverse check at the end.
    const FirmwareFileKey firmwareDefault = firmware;

    ::setenv(kFirmwareFileKeySetting, "0123456789abcdef", 1);
    ASSERT_EQ(GetMasterDbFileKey(database), 0);
    EXPECT_EQ(database, DefaultMasterDbFileKey());
    ::unsetenv(kFirmwareFileKeySetting);

    ::setenv(kMasterDbFileKeySetting, "0123456789abcdef", 1);
    ASSERT_EQ(GetFirmwareFileKey(firmware), 0);
    EXPECT_EQ(firmware, firmwareDefault);
    ::unsetenv(kMasterDbFileKeySetting);
}

}  // namespace

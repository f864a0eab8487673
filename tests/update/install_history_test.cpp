// The history of installs: rows of a run from its record and file, stored and read back newest
// first, the last image of a device's controller, the place and rights of the database, and
// writers that meet (threads, another process, a lock held for good).
#include "update/install_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/temp_dir.h"
#include "update/fwupd_module.h"
#include "update/update_errors.h"

namespace {

InstallRecord Row(uint32_t device, ControllerType type, const std::string& kind, const std::string& outcome,
                  std::optional<uint32_t> crc, const std::string& address = "tcp:10.0.0.7:10001") {
    InstallRecord r;
    r.deviceId = device;
    r.readerType = 84;
    r.address = address;
    r.controllerType = type;
    r.controller = kind;
    r.from = "1.8.3";
    r.to = "1.9.0";
    r.outcome = outcome;
    r.imageCrc = crc;
    r.file = "rm84-acc-bl-1.9.0.ulvo.fw.xml";
    r.started = "2026-12-16T05:56:12.345Z";
    r.ended = "2026-12-16T05:57:00.000Z";
    r.user = "ops";
    return r;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(InstallHistory, RowsComeBackNewestFirstWithEveryValueAsStored) {
    TempDir dir;
    // The folders are made where missing, the user's alone; so is the database.
    const std::string path = dir.File("state/zv-update/history.sqlite");
    const InstallHistory history(path);
    std::vector<InstallRecord> rows;
    std::string error;
    ASSERT_EQ(0, history.List(rows, &error)) << error;  // no database yet: no row
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    InstallRecord odd = Row(0x12AB34CD, CONTROLLER_BL, "BL", "erased", std::nullopt);
    // Values are data, never part of a statement.
    odd.address = "tcp:x'); DROP TABLE installs; --:1";
    odd.from.clear();  // not told
    odd.now.clear();
    odd.user = "o'neil";
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 0xBEEF)}, &error)) << error;
    ASSERT_EQ(0, history.Add({odd, Row(7, CONTROLLER_ACC, "ACC", "up-to-date", 0xBEEF)}, &error)) << error;
    EXPECT_EQ(0600, ModeOf(path));
    EXPECT_EQ(0700, ModeOf(dir.File("state/zv-update")));
    EXPECT_EQ(0700, ModeOf(dir.File("state")));

    ASSERT_EQ(0, history.List(rows, &error)) << error;
    ASSERT_EQ(3u, rows.size());
    EXPECT_GT(rows[0].id, rows[1].id);
    EXPECT_GT(rows[1].id, rows[2].id);
    EXPECT_EQ("up-to-date", rows[0].outcome);
    const InstallRecord& back = rows[1];
    EXPECT_EQ(odd.address, back.address);
    EXPECT_EQ(0x12AB34CDu, back.deviceId);
    EXPECT_EQ(84u, back.readerType);
    EXPECT_EQ(CONTROLLER_BL, back.controllerType);
    EXPECT_EQ("BL", back.controller);
    EXPECT_EQ("", back.from);
    EXPECT_EQ("1.9.0", back.to);
    EXPECT_EQ("", back.now);
    EXPECT_EQ("erased", back.outcome);
    EXPECT_FALSE(back.imageCrc.has_value());
    EXPECT_EQ("rm84-acc-bl-1.9.0.ulvo.fw.xml", back.file);
    EXPECT_EQ("2026-12-16T05:56:12.345Z", back.started);
    EXPECT_EQ("2026-12-16T05:57:00.000Z", back.ended);
    EXPECT_EQ("o'neil", back.user);
    ASSERT_TRUE(rows[2].imageCrc.has_value());
    EXPECT_EQ(0xBEEFu, *rows[2].imageCrc);
}

// The image last installed on a device's controller: the newest row in which something was
// written to it, when that row left it whole; a write whose end was never recorded leaves none.
TEST(InstallHistory, LastInstalledImageOfADevicesController) {
    TempDir dir;
    const InstallHistory history(dir.File("history.sqlite"));
    std::string error;
    LastInstall last;
    last.crc = 1;
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
    EXPECT_FALSE(last.crc);  // no database yet
    InstallRecord otherType = Row(7, CONTROLLER_BL, "BL", "updated", 0xAAAA);
    otherType.readerType = 100;
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 0x1111),
                              Row(7, CONTROLLER_BL, "BL", "updated", 0x2222),
                              Row(8, CONTROLLER_BL, "BL", "updated", 0x5555),
                              Row(0, CONTROLLER_BL, "BL", "updated", 0x6666)},
                             &error))
        << error;
    // Later runs: the ACC's write stopped half-way; the bootloader was left alone; a reader of
    // another type that tells the same device id wrote its own.
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_ACC, "ACC", "incomplete", 0x3333),
                              Row(7, CONTROLLER_BL, "BL", "untouched", 0x4444),
                              Row(8, CONTROLLER_BL, "BL", "up-to-date", 0x7777), otherType},
                             &error))
        << error;
    const struct {
        uint32_t device;
        unsigned readerType;
        ControllerType type;
        std::optional<uint32_t> crc;
    } cases[] = {
        {7, 84, CONTROLLER_BL, 0x2222},
        {7, 84, CONTROLLER_ACC, std::nullopt},
        {8, 84, CONTROLLER_BL, 0x5555},
        {7, 100, CONTROLLER_BL, 0xAAAA},       // a device id and type together name a reader
        {9, 84, CONTROLLER_BL, std::nullopt},  // a device the history does not know
        {0, 84, CONTROLLER_BL, std::nullopt},  // a device that does not tell its id is no one device
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, history.LastInstalledImage(c.device, c.readerType, c.type, last, &error)) << error;
        EXPECT_EQ(c.crc, last.crc) << "device " << c.device << " type " << c.readerType << " controller "
                                   << c.type;
    }
    // A whole write after the broken one counts again.
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 0x8888)}, &error)) << error;
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_ACC, last, &error)) << error;
    EXPECT_EQ(std::optional<uint32_t>(0x8888), last.crc);
    // A new image in the flash that the controller does not run yet: the flash no longer holds
    // the image of the last whole write, and the controller is not whole.
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_BL, "BL", "not-running", 0x9999)}, &error)) << error;
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
    EXPECT_FALSE(last.crc);
}

// The journal: a row begun before a controller is written stands as "started" until the run's
// end completes it; while it stands, the controller holds nothing the history can name, whatever
// older rows say. The rows a run's end adds complete those begun and add the others.
TEST(InstallHistory, AWriteBegunAndNeverEndedLeavesTheControllerUnknown) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    const InstallHistory history(path);
    std::string error;
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_BL, "BL", "updated", 0x2222)}, &error)) << error;

    FirmwareUpdateData data;
    for (const auto& [type, crc] : {std::pair<ControllerType, uint32_t>{CONTROLLER_ACC, 0xA001},
                                    std::pair<ControllerType, uint32_t>{CONTROLLER_BL, 0x2222}}) {
        auto record = std::make_unique<FirmwareControllerRecord>();
        record->controllerType = type;
        record->checksum = crc;
        record->dataLength = 8;
        data.AddRecord(std::move(record));
    }
    const auto entry = [](ControllerType type, const char* kind, const char* from, Outcome o,
                          const char* now = "") {
        ControllerOutcome c;
        c.type = type;
        c.kind = kind;
        c.from = from;
        c.to = type == CONTROLLER_BL ? "1.3.0" : "1.9.0";
        c.now = now;
        c.outcome = o;
        return c;
    };
    InstallRecord run = Row(7, 0, "", "", std::nullopt);
    run.readerVersions = "RFC=2.1.0 ACC=1.8.3";
    std::vector<ControllerOutcome> entries{entry(CONTROLLER_ACC, "ACC", "1.8.3", Outcome::Untouched),
                                           entry(CONTROLLER_BL, "BL", "", Outcome::Untouched)};
    InstallJournal journal({path, true}, run, data);
    std::string why;
    ASSERT_EQ(0, journal.WriteBegins(1, entries, why)) << why;
    ASSERT_EQ(0, journal.WriteBegins(1, entries, why)) << why;  // once per controller and run

    // Killed here: the bootloader's newest write has no end.
    LastInstall last;
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
    EXPECT_FALSE(last.crc);
    std::vector<InstallRecord> rows;
    ASSERT_EQ(0, history.List(rows, &error)) << error;
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(kStartedOutcome, rows[0].outcome);
    EXPECT_EQ("", rows[0].ended);
    EXPECT_EQ(std::optional<uint32_t>(0x2222), rows[0].imageCrc);
    EXPECT_EQ("BL", rows[0].controller);
    EXPECT_EQ(run.readerVersions, rows[0].readerVersions);

    // The run's end: the bootloader's row is completed, the ACC's added.
    entries[0] = entry(CONTROLLER_ACC, "ACC", "1.8.3", Outcome::Updated, "1.9.0");
    entries[1] = entry(CONTROLLER_BL, "BL", "", Outcome::Updated);
    ASSERT_EQ(0, history.Add(journal.Rows(entries, "2026-12-16T06:00:00.000Z"), &error)) << error;
    ASSERT_EQ(0, history.List(rows, &error)) << error;
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("ACC", rows[0].controller);
    EXPECT_EQ("BL", rows[1].controller);
    EXPECT_EQ("updated", rows[1].outcome);
    EXPECT_EQ("2026-12-16T06:00:00.000Z", rows[1].ended);
    EXPECT_EQ(rows[1].started, run.started);
    // What the reader tells at the end: the ACC as read back.
    EXPECT_EQ("RFC=2.1.0 ACC=1.9.0", rows[1].readerVersions);
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
    EXPECT_EQ(std::optional<uint32_t>(0x2222), last.crc);
    EXPECT_EQ("RFC=2.1.0 ACC=1.9.0", last.readerVersions);
    // A controller changed and not read back: its version is not known.
    EXPECT_EQ("RFC=? ACC=1.8.3",
              ToldVersionsAfter("RFC=2.1.0 ACC=1.8.3",
                                {entry(CONTROLLER_RFC, "RFC", "2.1.0", Outcome::Incomplete)}));
}

// A run's end completes only the rows it began. The history deleted while a run writes (a purge
// of the package, a backup put back) is made anew by the next writer, whose rows take the same
// numbers: another run's "started" row under the number of the first run's stays as it is, and
// the first run's outcome goes into a row of its own.
TEST(InstallHistory, ARunsEndCompletesOnlyTheRowsItBegan) {
    FirmwareUpdateData data;
    auto record = std::make_unique<FirmwareControllerRecord>();
    record->controllerType = CONTROLLER_BL;
    record->checksum = 0x2222;
    record->dataLength = 8;
    data.AddRecord(std::move(record));
    const auto bootloader = [](Outcome o) {
        ControllerOutcome c;
        c.type = CONTROLLER_BL;
        c.kind = "BL";
        c.to = "1.3.0";
        c.outcome = o;
        return c;
    };
    struct Case {
        const char* what;
        std::function<void(InstallRecord&)> other;  // the second run, made from the first's
    };
    const Case cases[] = {
        {"another reader", [](InstallRecord& r) { r.deviceId = 8; }},
        {"the same device id at another address", [](InstallRecord& r) { r.address = "tcp:10.0.0.8:10001"; }},
        {"another run of the same reader", [](InstallRecord& r) { r.started = "2026-12-16T05:58:00.000Z"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("history.sqlite");
        const InstallHistory history(path);
        const InstallRecord first = Row(7, 0, "", "", std::nullopt);
        InstallRecord second = first;
        c.other(second);
        InstallJournal a({path, true}, first, data);
        std::string why, error;
        ASSERT_EQ(0, a.WriteBegins(0, {bootloader(Outcome::Untouched)}, why)) << why;
        // Deleted while the first run writes; the second run begins its write and is killed.
        ASSERT_TRUE(std::filesystem::remove(path));
        InstallJournal b({path, true}, second, data);
        ASSERT_EQ(0, b.WriteBegins(0, {bootloader(Outcome::Untouched)}, why)) << why;
        ASSERT_EQ(0, history.Add(a.Rows({bootloader(Outcome::Updated)}, "2026-12-16T06:00:00.000Z"), &error))
            << error;
        std::vector<InstallRecord> rows;
        ASSERT_EQ(0, history.List(rows, &error)) << error;
        ASSERT_EQ(2u, rows.size());
        EXPECT_EQ("updated", rows[0].outcome);
        EXPECT_EQ(first.started, rows[0].started);
        EXPECT_EQ(first.address, rows[0].address);
        EXPECT_EQ(kStartedOutcome, rows[1].outcome);
        EXPECT_EQ(second.started, rows[1].started);
        EXPECT_EQ(second.address, rows[1].address);
        EXPECT_EQ("", rows[1].ended);
        LastInstall last;
        ASSERT_EQ(0, history.LastInstalledImage(second.deviceId, 84, CONTROLLER_BL, last, &error)) << error;
        if (second.deviceId != first.deviceId) {
            EXPECT_FALSE(last.crc);
        }
        // The second run's own end completes its row, once.
        ASSERT_EQ(0, history.Add(b.Rows({bootloader(Outcome::Erased)}, "2026-12-16T06:01:00.000Z"), &error))
            << error;
        ASSERT_EQ(0, history.List(rows, &error)) << error;
        ASSERT_EQ(2u, rows.size());
        EXPECT_EQ("erased", rows[1].outcome);
    }
}

// Where the row cannot be begun, a controller only this history can judge is not written (a
// shared history, a reader with a device id, a version it does not tell); any other is, with a
// warning given once.
TEST(InstallHistory, AJournalThatCannotBeginRefusesOnlyWhatTheHistoryAloneJudges) {
    TempDir dir;
    FirmwareUpdateData data;
    const std::string unwritable = dir.Write("plain", "") + "/history.sqlite";
    const auto entries = [](const char* blFrom) {
        std::vector<ControllerOutcome> e(3);
        e[0].type = CONTROLLER_ACC;
        e[0].kind = "ACC";
        e[0].from = "1.8.3";
        e[1].type = CONTROLLER_BL;
        e[1].kind = "BL";
        e[1].from = blFrom;
        e[2].type = CONTROLLER_LED;
        e[2].kind = "LEDC";
        return e;
    };
    struct Case {
        const char* what;
        bool shared;
        uint32_t device;
        const char* blFrom;
        size_t index;
        int result;
        const char* says;  // where refused
    };
    const char* const bootloader = "Nothing was sent to the bootloader (BL)";
    // Refused before the run's first write: nothing of the reader is written, so that it is not
    // left with a new ACC and its old bootloader, the ACC's write unrecorded.
    const char* const reader =
        "Nothing was sent to the Reader: it does not tell the version of its bootloader (BL)";
    const Case cases[] = {
        {"the untold bootloader of a known device", true, 7, "", 1, UPD_ERR_HISTORY_NOT_WRITTEN, bootloader},
        {"the ACC, before the untold bootloader", true, 7, "", 0, UPD_ERR_HISTORY_NOT_WRITTEN, reader},
        {"the ACC of a run with nothing the history alone judges", true, 7, "2.1", 0, 1, ""},
        {"an accessory, never judged by the history", true, 7, "", 2, 1, ""},
        {"a bootloader whose version the reader tells", true, 7, "2.1", 1, 1, ""},
        {"a reader without a device id", true, 0, "", 1, 1, ""},
        {"a user's own history, which judges nothing", false, 7, "", 1, 1, ""},
        {"the ACC of a reader without a device id", true, 0, "", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallJournal journal({unwritable, c.shared}, Row(c.device, 0, "", "", std::nullopt), data);
        std::string why;
        EXPECT_EQ(c.result, journal.WriteBegins(c.index, entries(c.blFrom), why));
        EXPECT_NE(std::string::npos, why.find(unwritable)) << why;
        if (c.result < 0) {
            EXPECT_NE(std::string::npos, why.find(c.says)) << why;
            EXPECT_NE(std::string::npos, why.find("then run the update again")) << why;
        } else {
            // Told once a run.
            EXPECT_EQ(1, journal.WriteBegins(c.index == 0 ? 2 : 0, entries(c.blFrom), why));
            EXPECT_EQ("", why);
        }
    }
}

// A database of the earliest version (no column of the reader's versions, no schema version, no
// journal) is listed as it is, and given the columns when it is first written; its rows stay. They
// judge nothing, before and after: that version wrote a controller with no row first, so a write
// of it that was killed left no trace after its last row.
TEST(InstallHistory, ADatabaseOfTheEarlierVersionIsReadAndMigrated) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        const char* old =
            "CREATE TABLE installs (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id INTEGER NOT NULL,"
            " reader_type INTEGER NOT NULL, address TEXT NOT NULL, controller_type INTEGER NOT NULL,"
            " controller TEXT NOT NULL, version_from TEXT, version_to TEXT, version_now TEXT,"
            " outcome TEXT NOT NULL, image_crc INTEGER, file TEXT NOT NULL, started TEXT NOT NULL,"
            " ended TEXT NOT NULL, user TEXT NOT NULL);"
            "CREATE INDEX installs_by_device ON installs (device_id, controller_type, id);"
            "CREATE INDEX installs_by_address ON installs (address, id);"
            "INSERT INTO installs (device_id, reader_type, address, controller_type, controller, version_to,"
            " outcome, image_crc, file, started, ended, user) VALUES (7, 84, 'tcp:10.0.0.7:10001', 4, 'BL',"
            " '1.3.0', 'updated', 8738, 'f.ulvo.fw.xml', '2025-01-01T00:00:00.000Z',"
            " '2025-01-01T00:01:00.000Z', 'ops');";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, old, nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    ::chmod(path.c_str(), 0600);
    const InstallHistory history(path);
    std::vector<InstallRecord> rows;
    std::string error;
    LastInstall last;
    for (int written = 0; written < 2; ++written) {
        SCOPED_TRACE(written == 0 ? "as the earlier version left it" : "once written by this one");
        ASSERT_EQ(0, history.List(rows, &error)) << error;
        ASSERT_EQ(static_cast<size_t>(1 + written), rows.size());
        const InstallRecord& old = rows.back();
        EXPECT_EQ("updated", old.outcome);
        EXPECT_EQ(std::optional<uint32_t>(0x2222), old.imageCrc);
        EXPECT_EQ("", old.readerVersions);
        ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
        EXPECT_FALSE(last.crc);
        EXPECT_EQ("", last.readerVersions);  // not kept then
        if (written == 0) {
            InstallRecord acc = Row(7, CONTROLLER_ACC, "ACC", "updated", 1);
            acc.readerVersions = "ACC=1.9.0";
            ASSERT_EQ(0, history.Add({acc}, &error)) << error;
        }
    }
    EXPECT_EQ("ACC=1.9.0", rows.front().readerVersions);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_stmt* version = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(version));
    EXPECT_EQ(3, sqlite3_column_int(version, 0));
    sqlite3_finalize(version);
    sqlite3_close(db);
    // The first row this version writes for the bootloader judges again.
    ASSERT_EQ(0, history.Add({Row(7, CONTROLLER_BL, "BL", "updated", 0x2222)}, &error)) << error;
    ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
    EXPECT_EQ(std::optional<uint32_t>(0x2222), last.crc);
}

// A database of the journal's first version (schema version 2: every row begun before its write)
// keeps its rows' word, as it is and once this version has migrated it.
TEST(InstallHistory, ADatabaseOfTheJournalsFirstVersionKeepsItsWord) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
        const char* v2 =
            "CREATE TABLE installs (id INTEGER PRIMARY KEY AUTOINCREMENT, device_id INTEGER NOT NULL,"
            " reader_type INTEGER NOT NULL, address TEXT NOT NULL, controller_type INTEGER NOT NULL,"
            " controller TEXT NOT NULL, version_from TEXT, version_to TEXT, version_now TEXT,"
            " outcome TEXT NOT NULL, image_crc INTEGER, file TEXT NOT NULL, started TEXT NOT NULL,"
            " ended TEXT NOT NULL, user TEXT NOT NULL, reader_versions TEXT);"
            "INSERT INTO installs (device_id, reader_type, address, controller_type, controller, version_to,"
            " outcome, image_crc, file, started, ended, user, reader_versions) VALUES (7, 84,"
            " 'tcp:10.0.0.7:10001', 4, 'BL', '1.3.0', 'updated', 8738, 'f.ulvo.fw.xml',"
            " '2025-01-01T00:00:00.000Z', '2025-01-01T00:01:00.000Z', 'ops', 'ACC=1.9.0');"
            "PRAGMA user_version = 2;";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, v2, nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    ::chmod(path.c_str(), 0600);
    const InstallHistory history(path);
    std::string error;
    for (int written = 0; written < 2; ++written) {
        SCOPED_TRACE(written == 0 ? "as that version left it" : "once written by this one");
        LastInstall last;
        ASSERT_EQ(0, history.LastInstalledImage(7, 84, CONTROLLER_BL, last, &error)) << error;
        EXPECT_EQ(std::optional<uint32_t>(0x2222), last.crc);
        EXPECT_EQ("tcp:10.0.0.7:10001", last.address);
        if (written == 0) {
            ASSERT_EQ(0, history.Add({Row(8, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;
        }
    }
}

// A run's rows: one per update of its record, with the CRC of the record each update took (the
// n-th update of a type the n-th record of that type; an image in partitions by all of them).
TEST(InstallHistory, RowsOfARunTakeEachUpdatesRecord) {
    FirmwareUpdateData data;
    const auto add = [&](ControllerType type, uint32_t checksum) -> FirmwareControllerRecord& {
        auto record = std::make_unique<FirmwareControllerRecord>();
        record->controllerType = type;
        record->checksum = checksum;
        record->dataLength = 8;
        return data.AddRecord(std::move(record));
    };
    add(CONTROLLER_ACC, 0xA001);
    add(CONTROLLER_BL, 0xB001);
    add(CONTROLLER_ACC, 0xA002);
    FirmwareControllerRecord& parts = add(CONTROLLER_FPGA, 0);
    parts.dataLength = 0;
    parts.hasPartitions = 1;
    parts.partitionData[1] = {1, 2, 3};
    parts.partitionData[2] = {4, 5};
    const auto outcome = [](ControllerType type, const char* kind, Outcome o) {
        ControllerOutcome c;
        c.type = type;
        c.kind = kind;
        c.to = "1.9.0";
        c.outcome = o;
        return c;
    };
    InstallRecord run;
    run.deviceId = 42;
    run.address = "usb:2A";
    run.file = "f.ulvo.fw.xml";
    const std::vector<InstallRecord> rows = InstallRecordsOf(
        data,
        {outcome(CONTROLLER_ACC, "ACC", Outcome::Updated), outcome(CONTROLLER_BL, "BL", Outcome::Erased),
         outcome(CONTROLLER_ACC, "ACC", Outcome::Untouched),
         outcome(CONTROLLER_FPGA, "FPGA", Outcome::Updated)},
        run);
    ASSERT_EQ(4u, rows.size());
    const uint8_t whole[] = {1, 2, 3, 4, 5};
    const uint32_t expected[] = {0xA001, 0xB001, 0xA002,
                                 static_cast<uint32_t>(ZVDM_FwUpdBase::CalcCrc16(whole, 5, 0xFFFF))};
    const char* outcomes[] = {"updated", "erased", "untouched", "updated"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::optional<uint32_t>(expected[i]), rows[i].imageCrc) << i;
        EXPECT_EQ(outcomes[i], rows[i].outcome) << i;
        EXPECT_EQ(42u, rows[i].deviceId);
        EXPECT_EQ("usb:2A", rows[i].address);
        EXPECT_EQ("f.ulvo.fw.xml", rows[i].file);
    }
}

// One history per host: the one named, else the host's (where the package made its folder, or
// for root, who makes it), which every writer uses and which judges; a user's own only on a host
// without one, and it judges nothing.
TEST(InstallHistory, PlacePerHostAndTheFormsOfAnAddress) {
    const std::string host = "/var/lib/zv-update/history.sqlite";
    const struct {
        const char *chosen, *xdg, *home;
        bool hostFolder, root;
        std::string path;
        bool shared;
    } cases[] = {
        {"/srv/h.sqlite", "/x", "/home/a", false, true, "/srv/h.sqlite", true},
        {"/srv/h.sqlite", nullptr, "/home/a", true, false, "/srv/h.sqlite", true},
        {"", nullptr, "/home/a", false, true, host, true},
        {nullptr, "/run/state", "/home/a", true, false, host, true},
        {nullptr, "/run/state", "/home/a", false, false, "/run/state/zv-update/history.sqlite", false},
        {nullptr, nullptr, "/home/a", false, false, "/home/a/.local/state/zv-update/history.sqlite", false},
        {nullptr, "relative", "/home/a", false, false, "/home/a/.local/state/zv-update/history.sqlite",
         false},
    };
    for (const auto& c : cases) {
        const HistoryPlace place = HistoryPlaceFrom(c.chosen, c.hostFolder, c.root, c.xdg, c.home);
        EXPECT_EQ(c.path, place.path);
        EXPECT_EQ(c.shared, place.shared) << c.path;
    }

    EXPECT_EQ("tcp:10.0.0.7:10001", HistoryTcpAddress("10.0.0.7", 10001));
    EXPECT_EQ("tcp:[fe80::1]:4001", HistoryTcpAddress("fe80::1", 4001));
    EXPECT_EQ("usb:1A2B3C", HistoryUsbAddress(0x1A2B3C));
    // A line under a name of links is the line itself.
    TempDir dir;
    const std::string device = dir.Write("ttyUSB9", "");
    std::filesystem::create_symlink(device, dir.File("by-id"));
    EXPECT_EQ("serial:" + device + "@3", HistorySerialAddress(dir.File("by-id"), 3));
    EXPECT_EQ("serial:/dev/nowhere@255", HistorySerialAddress("/dev/nowhere", 255));
}

// The database is a file the program writes: a link, a file that is no database, or a folder
// that cannot be made is refused with the reason, and nothing is written elsewhere.
TEST(InstallHistory, WhatIsNoHistoryIsRefusedWithItsReason) {
    TempDir dir;
    const std::string target = dir.Write("target", "");
    std::filesystem::create_symlink(target, dir.File("link.sqlite"));
    dir.Write("text.sqlite", "not a database, but the user's text\n");
    dir.Write("plain", "");
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {dir.File("link.sqlite"), "link"},
        {dir.File("text.sqlite"), "not a database"},
        {dir.File("plain/history.sqlite"), "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(-1, InstallHistory(c.path).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error))
            << c.path;
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
        EXPECT_NE(std::string::npos, error.find(c.path)) << error;
    }
    EXPECT_EQ("", TempDir::Read(target));
    EXPECT_EQ("not a database, but the user's text\n", TempDir::Read(dir.File("text.sqlite")));
}

// The host's history lives in root's folder that a group shares (set-group-id): its database is
// the group's, written whoever of the group made it, and made 0660 for the group; a file of
// another group, or one anybody may write, is refused.
TEST(InstallHistory, TheHostsHistoryIsTheGroupsFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users are made by root";
    constexpr gid_t kGroup = 4242;
    constexpr uid_t kMember = 4343;
    TempDir dir;
    const std::string folder = dir.File("zv-update");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::chown(folder.c_str(), 0, kGroup));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 02770));
    const std::string made = folder + "/history.sqlite";
    std::string error;
    ASSERT_EQ(0, InstallHistory(made).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;
    struct stat st {};
    ASSERT_EQ(0, ::stat(made.c_str(), &st));
    EXPECT_EQ(0660u, st.st_mode & 0777);
    EXPECT_EQ(kGroup, st.st_gid);
    // Made by a member: written all the same.
    ASSERT_EQ(0, ::chown(made.c_str(), kMember, kGroup));
    EXPECT_EQ(0, InstallHistory(made).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;
    const struct {
        gid_t group;
        mode_t mode;
    } refused[] = {{kGroup + 1, 0660}, {kGroup, 0662}};
    for (const auto& r : refused) {
        ASSERT_EQ(0, ::chown(made.c_str(), kMember, r.group));
        ASSERT_EQ(0, ::chmod(made.c_str(), r.mode));
        EXPECT_EQ(-1, InstallHistory(made).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error));
        EXPECT_NE(std::string::npos, error.find("cannot be written")) << error;
    }
    // Outside such a folder the user's own rule holds: another user's file is refused.
    const std::string own = dir.File("own.sqlite");
    ASSERT_EQ(0, InstallHistory(own).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;
    ASSERT_EQ(0, ::chown(own.c_str(), kMember, kGroup));
    EXPECT_EQ(-1, InstallHistory(own).Add({Row(7, CONTROLLER_ACC, "ACC", "updated", 1)}, &error));
}

// Writers that meet: threads of one process and another process write at once, and every row
// arrives; a lock another process holds for good costs a writer its wait, then it gives up with
// the reason.
TEST(InstallHistory, WritersThatMeet) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    const InstallHistory history(path);
    std::string error;
    ASSERT_EQ(0, history.Add({Row(1, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;

    constexpr int kRows = 25;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int failed = 0;
        for (int i = 0; i < kRows; ++i)
            failed += InstallHistory(path).Add({Row(1000, 3, "ACC", "updated", 1)}, nullptr) != 0 ? 1 : 0;
        ::_exit(failed == 0 ? 0 : 1);
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                std::string why;
                if (InstallHistory(path).Add({Row(static_cast<uint32_t>(10 + t), 3, "ACC", "updated", 1),
                                              Row(static_cast<uint32_t>(10 + t), 4, "BL", "updated", 2)},
                                             &why) != 0)
                    ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    int status = 0;
    ASSERT_EQ(other, ::waitpid(other, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(0, failures.load());
    std::vector<InstallRecord> rows;
    ASSERT_EQ(0, history.List(rows, &error)) << error;
    EXPECT_EQ(static_cast<size_t>(1 + kRows + 6 * kRows * 2), rows.size());

    // Rows begun by threads at once, committed together where they meet: each begin has its own
    // row, there as it was begun when the begin returns.
    std::vector<std::vector<int64_t>> begun(6);
    threads.clear();
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRows; ++i) {
                int64_t id = 0;
                if (InstallHistory(path).Begin(Row(static_cast<uint32_t>(100 + t), 4, "BL", "", 2), id,
                                               nullptr) != 0)
                    ++failures;
                begun[static_cast<size_t>(t)].push_back(id);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, failures.load());
    ASSERT_EQ(0, history.List(rows, &error)) << error;
    std::map<int64_t, InstallRecord> byId;
    for (const InstallRecord& row : rows) byId[row.id] = row;
    std::set<int64_t> ids;
    for (int t = 0; t < 6; ++t) {
        for (const int64_t id : begun[static_cast<size_t>(t)]) {
            EXPECT_TRUE(ids.insert(id).second) << id;
            ASSERT_EQ(1u, byId.count(id)) << id;
            EXPECT_EQ(static_cast<uint32_t>(100 + t), byId[id].deviceId);
            EXPECT_EQ(kStartedOutcome, byId[id].outcome);
        }
    }

    // Another process holds the database's lock and does not let go.
    int ready[2], release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sqlite3* db = nullptr;
        char byte = 0;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    EXPECT_EQ(-1, InstallHistory(path, 300).Add({Row(2, CONTROLLER_ACC, "ACC", "updated", 1)}, &error));
    EXPECT_NE(std::string::npos, error.find("locked")) << error;
    (void)!::write(release[1], "x", 1);
    ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    // Once it is free again, a writer gets in.
    EXPECT_EQ(0, history.Add({Row(2, CONTROLLER_ACC, "ACC", "updated", 1)}, &error)) << error;
}

// A listing takes the rows its filter names, newest first, by any number of pages: the readers'
// addresses, every bus address of a serial line (not another line whose name begins alike), runs
// since a time, at most a number of rows, rows below a number. While a row is handed out no lock
// is held, so a writer of another process gets in at once (a listing into a slow pipe never keeps
// an update from recording); what it adds is not listed.
TEST(InstallHistory, AListingTakesItsRowsAPageAtATimeAndLetsWritersIn) {
    TempDir dir;
    const std::string path = dir.File("history.sqlite");
    const InstallHistory history(path);
    const char* const addresses[] = {"tcp:10.0.0.7:10001", "serial:/dev/ttyUSB0@3", "serial:/dev/ttyUSB0@4",
                                     "serial:/dev/ttyUSB01@3", "usb:84"};
    std::vector<InstallRecord> rows;
    for (int i = 0; i < 1500; ++i) {
        InstallRecord r =
            Row(7, CONTROLLER_ACC, "ACC", "updated", static_cast<uint32_t>(i), addresses[i % 5]);
        r.started = i < 1000 ? "2026-12-15T23:00:00.000Z" : "2026-12-16T05:56:12.345Z";
        rows.push_back(r);
    }
    std::string error;
    ASSERT_EQ(0, history.Add(rows, &error)) << error;
    // Numbered 1 to 1500 in the order added.
    const auto listed = [&](const HistoryFilter& filter) {
        std::vector<int64_t> ids;
        EXPECT_EQ(0, history.ListEach(
                         filter,
                         [&](const InstallRecord& r) {
                             ids.push_back(r.id);
                             return true;
                         },
                         &error))
            << error;
        return ids;
    };
    const auto expected = [&](const std::function<bool(int)>& takes, size_t most, int64_t below = 1501) {
        std::vector<int64_t> ids;
        for (int64_t id = below - 1; id >= 1 && ids.size() < most; --id)
            if (takes(static_cast<int>(id - 1))) ids.push_back(id);
        return ids;
    };
    const size_t all = SIZE_MAX;
    EXPECT_EQ(expected([](int) { return true; }, all), listed({}));
    EXPECT_EQ(expected([](int i) { return i % 5 == 0 || i % 5 == 4; }, all),
              listed({.addresses = {"tcp:10.0.0.7:10001", "usb:84"}}));
    EXPECT_EQ(expected([](int i) { return i % 5 == 1 || i % 5 == 2; }, all),
              listed({.lines = {"serial:/dev/ttyUSB0@"}}));
    EXPECT_EQ(expected([](int i) { return i % 5 == 3 || i % 5 == 0; }, all),
              listed({.addresses = {"tcp:10.0.0.7:10001"}, .lines = {"serial:/dev/ttyUSB01@"}}));
    EXPECT_EQ(expected([](int i) { return i >= 1000; }, all), listed({.since = "2026-12-16"}));
    EXPECT_EQ(expected([](int i) { return i >= 1000 && i % 5 == 1; }, 30),
              listed({.addresses = {"serial:/dev/ttyUSB0@3"}, .since = "2026-12-16T05:56", .limit = 30}));
    EXPECT_EQ(expected([](int i) { return i % 5 == 4; }, 600, 700),
              listed({.addresses = {"usb:84"}, .below = 700}));
    EXPECT_TRUE(listed({.addresses = {"tcp:10.0.0.8:10001"}}).empty());
    EXPECT_EQ(expected([](int) { return true; }, 3), listed({.limit = 3}));

    // A writer of another process while the listing hands out its 600th row.
    size_t seen = 0;
    int written = -1;
    ASSERT_EQ(0, history.ListEach(
                     {},
                     [&](const InstallRecord&) {
                         if (++seen == 600) {
                             const pid_t writer = ::fork();
                             if (writer == 0)
                                 ::_exit(InstallHistory(path, 500).Add(
                                             {Row(9, CONTROLLER_BL, "BL", "updated", 1)}, nullptr) == 0
                                             ? 0
                                             : 1);
                             int status = -1;
                             ::waitpid(writer, &status, 0);
                             written = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                         }
                         return true;
                     },
                     &error))
        << error;
    EXPECT_EQ(0, written);
    EXPECT_EQ(1500u, seen);
    // Ended early by its taker.
    seen = 0;
    ASSERT_EQ(0, history.ListEach(
                     {}, [&](const InstallRecord&) { return ++seen < 10; }, &error));
    EXPECT_EQ(10u, seen);
}

}  // namespace

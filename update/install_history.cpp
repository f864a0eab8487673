#include "update/install_history.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "files/codec.h"
#include "platform/os/files.h"
#include "update/stop_rule.h"
#include "update/update_errors.h"
#include "update/update_plan.h"

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS installs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " device_id INTEGER NOT NULL,"
    " reader_type INTEGER NOT NULL,"
    " address TEXT NOT NULL,"
    " controller_type INTEGER NOT NULL,"
    " controller TEXT NOT NULL,"
    " version_from TEXT,"
    " version_to TEXT,"
    " version_now TEXT,"
    " outcome TEXT NOT NULL,"
    " image_crc INTEGER,"
    " file TEXT NOT NULL,"
    " started TEXT NOT NULL,"
    " ended TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " reader_versions TEXT,"
    " journaled INTEGER);"
    "CREATE INDEX IF NOT EXISTS installs_by_device ON installs (device_id, controller_type, id);"
    "CREATE INDEX IF NOT EXISTS installs_by_address ON installs (address, id);";

// The schema's version: 2 has `reader_versions` and began the journal (a row committed before
// anything goes to a controller); 3 has `journaled`, which marks the rows written since the journal
// began. An earlier database gets what it lacks when first written.
constexpr int kSchemaVersion = 3;
// The first version that wrote every row through the journal.
constexpr int kJournalVersion = 2;

// The columns of a row, in RowOf's order; a database of the earliest version, not written since,
// has no `reader_versions` and is read with none.
std::string Columns(bool readerVersions) {
    return std::string(
               "id, device_id, reader_type, address, controller_type, controller, version_from, version_to,"
               " version_now, outcome, image_crc, file, started, ended, user, ") +
           (readerVersions ? "reader_versions" : "NULL");
}

// SQLite's locks are POSIX record locks, which a process loses on a file as soon as any of its
// descriptors of that file closes. SQLite's own connections of one process know of each other
// and keep a descriptor open while another holds a lock; the program's own look at the file
// before a write (OpenForWriting) does not. So that look takes this turn alone, and whatever may
// hold a lock of the history (a statement, a transaction, a commit and its sync) shares it: the
// connections of one process go on side by side, and no descriptor of the file is opened or
// closed by the program while one of them holds a lock. Between processes, SQLite's locks do the
// work.
std::shared_mutex& HistoryFileTurns() {
    static std::shared_mutex turns;
    return turns;
}

class Connection {
  public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db_ != nullptr) sqlite3_close_v2(db_);
    }
    sqlite3*& Handle() { return db_; }
    operator sqlite3*() const { return db_; }
    std::string Error() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory"; }

  private:
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }
    bool Ok() const { return rc_ == SQLITE_OK && statement_ != nullptr; }
    sqlite3_stmt* operator*() const { return statement_; }

    void Text(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // "" (not told) is stored as NULL.
    void TextOrNull(int index, const std::string& text) {
        if (text.empty()) {
            sqlite3_bind_null(statement_, index);
        } else {
            Text(index, text);
        }
    }
    void Int(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

    std::string ColumnText(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                             static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                               : std::string();
    }
    int64_t ColumnInt(int column) const { return sqlite3_column_int64(statement_, column); }
    bool ColumnNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

  private:
    sqlite3_stmt* statement_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

int Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return -1;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the missing folders of `folder`, each with mode 0700 (the history is the user's own).
// 0, or the errno of the first that cannot be made.
int MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = Folder(folder);
    if (parent != folder) {
        if (const int error = MakeFolders(parent); error != 0) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The host's history as the package makes it lives in a folder of root's that a group shares
// (set-group-id, nobody outside the group may write in it): its database is the group's, written
// by every member, whoever made it. `group` the folder's group.
bool GroupFolder(const std::string& folder, gid_t& group) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != 0 || (st.st_mode & S_ISGID) == 0 || (st.st_mode & S_IWOTH) != 0) return false;
    group = st.st_gid;
    return true;
}

// The database in such a folder, opened for writing by the rule of the files the program writes,
// as a group's file: no link, no second name, a regular file of the folder's group that nobody
// outside it may write; created 0660 (its group the folder's). A descriptor, or -1 with errno.
int OpenGroupFileForWriting(const std::string& path, gid_t group) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0660);
    if (fd < 0) return -1;
    struct stat st {};
    int refusal = 0;
    if (::fstat(fd, &st) != 0) {
        refusal = errno;
    } else if (!S_ISREG(st.st_mode)) {
        refusal = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (st.st_nlink != 1) {
        refusal = EMLINK;
    } else if (st.st_gid != group || (st.st_mode & S_IWOTH) != 0) {
        refusal = EPERM;
    } else if (st.st_size == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0660) {
        // Made just now (the umask took the group's bits): every member writes it.
        ::fchmod(fd, 0660);
    }
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

// Whether the database's table has the column.
bool HasColumn(sqlite3* db, const char* column) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT ") + column + " FROM installs LIMIT 0";
    const bool has = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    return has;
}

// The schema version a database was last written with (0: none, the earliest).
int UserVersion(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

// A database of an earlier version gets what this one writes: the column of the reader's
// versions (its rows keep none) and the column that marks a row of the journal. The rows of a
// version before the journal stay unmarked: such a version wrote a controller with no row first,
// so a write it began and never ended (a kill) left no trace, and its last row cannot say what a
// controller holds. The rows of the journal's first version are marked. One writer at a time
// migrates; another finds it done.
int Migrate(sqlite3* db) {
    if (UserVersion(db) >= kSchemaVersion) return SQLITE_OK;
    if (const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return rc;
    // Read again under the lock: another writer may have migrated meanwhile.
    const int version = UserVersion(db);
    int rc = SQLITE_OK;
    if (version < kSchemaVersion) {
        if (!HasColumn(db, "reader_versions"))
            rc = sqlite3_exec(db, "ALTER TABLE installs ADD COLUMN reader_versions TEXT", nullptr, nullptr,
                              nullptr);
        if (rc == SQLITE_OK && !HasColumn(db, "journaled"))
            rc = sqlite3_exec(db, "ALTER TABLE installs ADD COLUMN journaled INTEGER", nullptr, nullptr,
                              nullptr);
        if (rc == SQLITE_OK && version >= kJournalVersion)
            rc = sqlite3_exec(db, "UPDATE installs SET journaled = 1", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            const std::string pragma = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
            rc = sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// A connection for writing, the database created where there is none: the file passes the rule
// of the files the program writes (created 0600; no link, no second name, the user's own; in a
// group's folder, the group's file, above), and the one SQLite opens is that very file. Call with
// no turn of HistoryFileTurns held; the connection holds no lock when this returns.
int OpenForWriting(const std::string& path, int lockWaitMs, Connection& db, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        return Fail(error, "the history of installs " + path + " cannot be written: " + why);
    };
    if (const int made = MakeFolders(Folder(path)); made != 0) return refuse(std::strerror(made));
    struct stat checked {};
    bool known = false;
    int rc = SQLITE_OK;
    {
        const std::unique_lock<std::shared_mutex> alone(HistoryFileTurns());
        gid_t group = 0;
        const int fd = GroupFolder(Folder(path), group)
                           ? OpenGroupFileForWriting(path, group)
                           : zv::os::OpenOwnFileForWriting(path, zv::os::WriteMode::Append);
        if (fd < 0) return refuse(zv::os::WriteRefusalText(errno));
        known = ::fstat(fd, &checked) == 0;
        rc = sqlite3_open_v2(path.c_str(), &db.Handle(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
        ::close(fd);
    }
    if (rc != SQLITE_OK) return refuse(db.Error());
    const std::shared_lock<std::shared_mutex> turn(HistoryFileTurns());
    struct stat opened {};
    if (!known || ::lstat(path.c_str(), &opened) != 0 || !SameFile(checked, opened))
        return refuse("it was replaced while it was opened");
    sqlite3_busy_timeout(db, lockWaitMs);
    // A commit is the removal of the rollback journal: with the full sync alone that removal may
    // not outlive a power cut, and the journal found again would roll the rows back (a "started"
    // row among them, with its controller half written). The journal's folder is synced after it.
    char* message = nullptr;
    if (sqlite3_exec(db, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message != nullptr ? message : db.Error();
        sqlite3_free(message);
        return refuse(why);
    }
    if (Migrate(db) != SQLITE_OK) return refuse(db.Error());
    return 0;
}

// A connection for reading; no database is no connection (0 with the handle null).
int OpenForReading(const std::string& path, int lockWaitMs, Connection& db, std::string* error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return 0;
    if (sqlite3_open_v2(path.c_str(), &db.Handle(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK)
        return Fail(error, "the history of installs " + path + " cannot be read: " + db.Error());
    sqlite3_busy_timeout(db, lockWaitMs);
    return 0;
}

// Whether the database has its table yet (a file made by a writer that failed before it).
bool HasTable(sqlite3* db) {
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'installs'");
    return s.Ok() && sqlite3_step(*s) == SQLITE_ROW;
}

InstallRecord RowOf(const Statement& s) {
    InstallRecord r;
    r.id = s.ColumnInt(0);
    r.deviceId = static_cast<uint32_t>(s.ColumnInt(1));
    r.readerType = static_cast<unsigned>(s.ColumnInt(2));
    r.address = s.ColumnText(3);
    r.controllerType = static_cast<ControllerType>(s.ColumnInt(4));
    r.controller = s.ColumnText(5);
    r.from = s.ColumnText(6);
    r.to = s.ColumnText(7);
    r.now = s.ColumnText(8);
    r.outcome = s.ColumnText(9);
    if (!s.ColumnNull(10)) r.imageCrc = static_cast<uint32_t>(s.ColumnInt(10));
    r.file = s.ColumnText(11);
    r.started = s.ColumnText(12);
    r.ended = s.ColumnText(13);
    r.user = s.ColumnText(14);
    r.readerVersions = s.ColumnText(15);
    return r;
}

// The login name and home folder of a user id as the system's accounts tell them ("" where
// they tell none).
struct Account {
    std::string name;
    std::string home;
};
Account AccountOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    Account account;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return account;
    if (found->pw_name != nullptr) account.name = found->pw_name;
    if (found->pw_dir != nullptr) account.home = found->pw_dir;
    return account;
}

}  // namespace

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    const int millis = static_cast<int>(ms % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];  // room for any year the formats can print
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string HistoryTcpAddress(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string HistorySerialAddress(const std::string& device, int busAddress) {
    // A line is one line under every name of it (a stable by-id name, the kernel's name).
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(device, ec);
    return "serial:" + (ec ? device : canonical.string()) + "@" + std::to_string(busAddress);
}

std::string HistoryUsbAddress(uint32_t deviceId) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(deviceId));
    return std::string("usb:") + text;
}

uint32_t ImageCrc(const FirmwareControllerRecord& record) {
    const auto crc = [](const std::vector<uint8_t>& bytes, int initial) {
        if (bytes.empty()) return initial;
        return static_cast<int>(CalcCrc16(static_cast<uint32_t>(initial), bytes.data(), bytes.size()));
    };
    if (record.dataLength != 0 || record.PartitionImages().empty()) return record.checksum & 0xFFFFu;
    int value = 0xFFFF;
    for (const auto& [number, image] : record.PartitionImages()) value = crc(image, value);
    return static_cast<uint32_t>(value) & 0xFFFFu;
}

std::vector<std::optional<uint32_t>> UpdateImageCrcs(const FirmwareUpdateData& data,
                                                     const std::vector<ControllerType>& types) {
    std::vector<std::optional<uint32_t>> crcs;
    crcs.reserve(types.size());
    std::map<ControllerType, size_t> seen;  // updates of each type so far
    for (const ControllerType type : types) {
        const size_t nth = seen[type]++;
        auto [first, last] = data.controllerRecords.equal_range(type);
        for (size_t i = 0; first != last && i < nth; ++i) ++first;
        crcs.push_back(first != last && first->second ? std::optional<uint32_t>(ImageCrc(*first->second))
                                                      : std::nullopt);
    }
    return crcs;
}

std::string CurrentUserName() {
    const uid_t uid = ::getuid();
    std::string name = AccountOf(uid).name;
    return name.empty() ? std::to_string(uid) : name;
}

std::vector<InstallRecord> InstallRecordsOf(const FirmwareUpdateData& data,
                                            const std::vector<ControllerOutcome>& outcomes,
                                            const InstallRecord& run) {
    std::vector<ControllerType> types;
    for (const ControllerOutcome& c : outcomes) types.push_back(c.type);
    const std::vector<std::optional<uint32_t>> crcs = UpdateImageCrcs(data, types);
    std::vector<InstallRecord> records;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const ControllerOutcome& c = outcomes[i];
        InstallRecord r = run;
        r.controllerType = c.type;
        r.controller = c.kind;
        r.from = c.from;
        r.to = c.to;
        r.now = c.now;
        r.outcome = OutcomeName(c.outcome);
        r.imageCrc = crcs[i];
        records.push_back(std::move(r));
    }
    return records;
}

std::string ToldVersions(const ReaderInfo& info) {
    static constexpr std::pair<const char*, ControllerType> kKinds[] = {
        {"RFC", CONTROLLER_RFC}, {"ACC", CONTROLLER_ACC}, {"FPGA", CONTROLLER_FPGA},
        {"BL", CONTROLLER_BL},   {"KB", CONTROLLER_KB},   {"WLAN", CONTROLLER_WLAN},
    };
    std::string text;
    for (const auto& [kind, type] : kKinds) {
        const std::string version = PlainVersion(RunningVersion(info, type));
        if (version.empty()) continue;
        if (!text.empty()) text += ' ';
        text += std::string(kind) + "=" + version;
    }
    return text;
}

std::string ToldVersionsAfter(const std::string& before, const std::vector<ControllerOutcome>& outcomes) {
    std::vector<std::pair<std::string, std::string>> versions;
    for (size_t at = 0; at < before.size();) {
        size_t end = before.find(' ', at);
        if (end == std::string::npos) end = before.size();
        const std::string item = before.substr(at, end - at);
        if (const size_t equals = item.find('='); equals != std::string::npos)
            versions.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        at = end + 1;
    }
    for (const ControllerOutcome& c : outcomes) {
        if (c.outcome == Outcome::Untouched || c.outcome == Outcome::UpToDate) continue;
        for (auto& [kind, version] : versions)
            if (kind == c.kind) version = c.now.empty() ? "?" : c.now;
    }
    std::string text;
    for (const auto& [kind, version] : versions) text += (text.empty() ? "" : " ") + kind + "=" + version;
    return text;
}

HistoryPlace HistoryPlaceFrom(const char* chosen, bool hostFolder, bool root, const char* xdgStateHome,
                              const char* home) {
    if (chosen != nullptr && *chosen != '\0') return {chosen, true};
    // Root makes the host's folder where the package did not (for itself alone, then).
    if (hostFolder || root) return {std::string(kHostHistoryFolder) + "/history.sqlite", true};
    std::string state;
    // A relative XDG_STATE_HOME is no valid setting and is passed over, as the XDG rules ask.
    if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
        state = xdgStateHome;
    } else {
        std::string folder = home != nullptr ? home : "";
        if (folder.empty()) folder = AccountOf(::getuid()).home;
        state = folder + "/.local/state";
    }
    return {state + "/zv-update/history.sqlite", false};
}

HistoryPlace DefaultHistoryPlace() {
    struct stat st {};
    const bool hostFolder = ::stat(kHostHistoryFolder, &st) == 0 && S_ISDIR(st.st_mode);
    return HistoryPlaceFrom(std::getenv("ZV_HISTORY_DB"), hostFolder, ::geteuid() == 0,
                            std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string DefaultHistoryPath() {
    return DefaultHistoryPlace().path;
}

std::string HistoryAdvice(const std::string& path) {
    const std::string host = std::string(kHostHistoryFolder) + "/";
    if (path.rfind(host, 0) == 0)
        return "Wait until the program that holds it lets go, or have it made writable for you (root and the "
               "members of the group zv-update write the host's history)";
    return "Wait until the program that holds it lets go, or make it writable for you";
}

bool JudgedByHistoryAlone(ControllerType type, const std::string& from) {
    if (!from.empty()) return false;
    switch (type) {
        case CONTROLLER_RFC:
        case CONTROLLER_ACC:
        case CONTROLLER_FPGA:
        case CONTROLLER_BL:
        case CONTROLLER_KB:
        case CONTROLLER_WLAN:
            return true;
        default:
            return false;
    }
}

namespace {

// Every value of a row, bound as ?1 to ?15 in the statements below (the columns' order).
void BindRow(Statement& s, const InstallRecord& r) {
    s.Int(1, r.deviceId);
    s.Int(2, r.readerType);
    s.Text(3, r.address);
    s.Int(4, r.controllerType);
    s.Text(5, r.controller);
    s.TextOrNull(6, r.from);
    s.TextOrNull(7, r.to);
    s.TextOrNull(8, r.now);
    s.Text(9, r.outcome);
    if (r.imageCrc) {
        s.Int(10, *r.imageCrc);
    } else {
        sqlite3_bind_null(*s, 10);
    }
    s.Text(11, r.file);
    s.Text(12, r.started);
    s.Text(13, r.ended);
    s.Text(14, r.user);
    s.TextOrNull(15, r.readerVersions);
}

// Every row this version writes is one of the journal's.
constexpr const char* kInsert =
    "INSERT INTO installs (device_id, reader_type, address, controller_type, controller, version_from,"
    " version_to, version_now, outcome, image_crc, file, started, ended, user, reader_versions, journaled)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1)";
// A "started" row completed: what the run's end knows, the row's own identity kept. Only the row
// the run began: its number, and what the run wrote into it (the reader, its address, the
// controller, the file, the run's start and user) with its end still open. A history deleted or
// replaced while the run wrote has other rows under the same numbers, another run's among them.
constexpr const char* kComplete =
    "UPDATE installs SET version_from = ?6, version_to = ?7, version_now = ?8, outcome = ?9,"
    " image_crc = ?10, ended = ?13, reader_versions = ?15, journaled = 1"
    " WHERE id = ?16 AND outcome = ?17 AND device_id = ?1 AND reader_type = ?2 AND address = ?3"
    " AND controller_type = ?4 AND controller = ?5 AND file = ?11 AND started = ?12 AND user = ?14";

bool Insert(Statement& insert, const InstallRecord& r) {
    sqlite3_reset(*insert);
    BindRow(insert, r);
    return sqlite3_step(*insert) == SQLITE_DONE;
}

// One write of the history: what it does inside the transaction; false where that failed.
using WriteBody = std::function<bool(Connection&)>;

// A write waiting for its commit, on the stack of the thread that asked for it.
struct PendingWrite {
    const WriteBody* body = nullptr;
    bool done = false;  // committed or failed, as `rc` says
    int rc = 0;
    std::string error;
};

// The writes of this process to one history take turns by commits, not by writes: the first that
// finds no commit under way leads, and commits every write waiting by then in one transaction
// (BEGIN IMMEDIATE, then COMMIT with the database's full sync), each in a savepoint of its own so
// that one that fails leaves the others as they are; the others wait for that commit and are
// durable when it returns, as if each had committed alone. The writes that come while a commit
// syncs go into the next one, together: a fleet's readers that begin their controllers at once
// cost the history a few commits, not one commit after another each.
class WriteTurns {
  public:
    int Write(const std::string& path, int lockWaitMs, const WriteBody& body, std::string* error) {
        PendingWrite mine;
        mine.body = &body;
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_.push_back(&mine);
        while (!mine.done) {
            if (leading_) {
                committed_.wait(lock);
                continue;
            }
            leading_ = true;
            std::vector<PendingWrite*> batch;
            batch.swap(waiting_);
            lock.unlock();
            try {
                CommitTogether(path, lockWaitMs, batch);
            } catch (const std::exception&) {
                for (PendingWrite* w : batch) {
                    w->rc = -1;
                    w->error = "the history of installs " + path + " cannot be written: out of memory";
                }
            }
            lock.lock();
            for (PendingWrite* w : batch) w->done = true;
            leading_ = false;
            committed_.notify_all();
        }
        if (mine.rc != 0 && error != nullptr) *error = mine.error;
        return mine.rc;
    }

  private:
    // The writes of `batch` in one transaction. Call with no lock of the turns held.
    static void CommitTogether(const std::string& path, int lockWaitMs,
                               const std::vector<PendingWrite*>& batch) {
        const auto failAll = [&](const std::string& why) {
            for (PendingWrite* w : batch) {
                w->rc = -1;
                w->error = why;
            }
        };
        Connection db;
        std::string error;
        if (OpenForWriting(path, lockWaitMs, db, &error) != 0) return failAll(error);
        const std::shared_lock<std::shared_mutex> turn(HistoryFileTurns());
        const auto why = [&] {
            return "the history of installs " + path + " cannot be written: " + db.Error();
        };
        const auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
        if (exec("BEGIN IMMEDIATE") != SQLITE_OK) {
            const std::string text = why();
            exec("ROLLBACK");
            return failAll(text);
        }
        for (PendingWrite* w : batch) {
            if (exec("SAVEPOINT write") == SQLITE_OK && (*w->body)(db) && exec("RELEASE write") == SQLITE_OK)
                continue;
            const std::string text = why();
            // An error that ended the transaction itself (a full disk, an I/O error) took the
            // writes before this one with it: none of the batch is recorded.
            if (sqlite3_get_autocommit(db) != 0) return failAll(text);
            w->rc = -1;
            w->error = text;
            exec("ROLLBACK TO write");
            exec("RELEASE write");
        }
        if (exec("COMMIT") != SQLITE_OK) {
            const std::string text = why();
            exec("ROLLBACK");
            failAll(text);
        }
    }

    std::mutex mutex_;
    std::condition_variable committed_;
    std::vector<PendingWrite*> waiting_;
    bool leading_ = false;
};

// One write of the history, committed (durable) when this returns 0; -1 with the reason in
// *error where it was not recorded.
int WriteInTransaction(const std::string& path, int lockWaitMs, std::string* error, const WriteBody& body) {
    static std::mutex mutex;
    // Never destroyed: a writer may still be at work while the process exits.
    static auto* turns = new std::map<std::pair<std::string, int>, std::unique_ptr<WriteTurns>>();
    WriteTurns* mine = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::unique_ptr<WriteTurns>& t = (*turns)[{path, lockWaitMs}];
        if (!t) t = std::make_unique<WriteTurns>();
        mine = t.get();
    }
    return mine->Write(path, lockWaitMs, body, error);
}

}  // namespace

int InstallHistory::Add(const std::vector<InstallRecord>& records, std::string* error) const {
    if (records.empty()) return 0;
    return WriteInTransaction(path_, lockWaitMs_, error, [&](Connection& db) {
        Statement insert(db, kInsert);
        Statement complete(db, kComplete);
        if (!insert.Ok() || !complete.Ok()) return false;
        for (const InstallRecord& r : records) {
            if (r.id != 0) {
                sqlite3_reset(*complete);
                BindRow(complete, r);
                complete.Int(16, r.id);
                complete.Text(17, kStartedOutcome);
                if (sqlite3_step(*complete) != SQLITE_DONE) return false;
                // Its row is there unless someone took it out (or the history was made anew
                // meanwhile): the outcome is kept all the same, in a row of its own.
                if (sqlite3_changes(db) == 1) continue;
            }
            if (!Insert(insert, r)) return false;
        }
        return true;
    });
}

int InstallHistory::Begin(const InstallRecord& record, int64_t& id, std::string* error) const {
    id = 0;
    int64_t row = 0;
    InstallRecord started = record;
    started.now.clear();
    started.outcome = kStartedOutcome;
    started.ended.clear();
    // Committed before the first frame goes to the controller.
    const int rc = WriteInTransaction(path_, lockWaitMs_, error, [&](Connection& db) {
        Statement insert(db, kInsert);
        if (!insert.Ok() || !Insert(insert, started)) return false;
        row = sqlite3_last_insert_rowid(db);
        return true;
    });
    if (rc == 0) id = row;
    return rc;
}

int InstallHistory::List(std::vector<InstallRecord>& rows, std::string* error) const {
    rows.clear();
    const int rc = ListEach(
        {},
        [&](const InstallRecord& row) {
            rows.push_back(row);
            return true;
        },
        error);
    if (rc != 0) rows.clear();
    return rc;
}

namespace {

// Rows read at one go while the database is locked for reading; the lock is let go between pages.
constexpr int kListPage = 512;

// The statement of one page of a listing: the filter's conditions with a placeholder for each
// value (bound in the same order by BindListPage), the newest rows below the last one listed.
std::string ListPageSql(const HistoryFilter& filter, const std::string& columns) {
    std::string sql = "SELECT " + columns + " FROM installs WHERE id < ?";
    if (!filter.since.empty()) sql += " AND started >= ?";
    if (!filter.addresses.empty() || !filter.lines.empty()) {
        std::string readers;
        if (!filter.addresses.empty()) {
            readers += "address IN (?";
            for (size_t i = 1; i < filter.addresses.size(); ++i) readers += ", ?";
            readers += ")";
        }
        // A line's every bus address: the addresses that begin with it and have no '@' after it,
        // as a range the index of addresses serves.
        for (size_t i = 0; i < filter.lines.size(); ++i) {
            if (!readers.empty()) readers += " OR ";
            readers += "(address >= ? AND address < ? AND instr(substr(address, ?), '@') = 0)";
        }
        sql += " AND (" + readers + ")";
    }
    return sql + " ORDER BY id DESC LIMIT ?";
}

void BindListPage(Statement& s, const HistoryFilter& filter, int64_t below, int64_t rows) {
    int n = 0;
    s.Int(++n, below);
    if (!filter.since.empty()) s.Text(++n, filter.since);
    for (const std::string& address : filter.addresses) s.Text(++n, address);
    for (const std::string& line : filter.lines) {
        // Every text that begins with the line sorts from the line itself to before the line
        // with its last byte one higher.
        std::string end = line;
        while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) end.pop_back();
        if (!end.empty()) end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
        s.Text(++n, line);
        if (end.empty()) {
            sqlite3_bind_zeroblob(*s, ++n, 0);  // a blob sorts after every text
        } else {
            s.Text(++n, end);
        }
        s.Int(++n, static_cast<int64_t>(line.size()) + 1);
    }
    s.Int(++n, rows);
}

}  // namespace

int InstallHistory::ListEach(const HistoryFilter& filter,
                             const std::function<bool(const InstallRecord&)>& take,
                             std::string* error) const {
    Connection db;
    std::string columns;
    {
        const std::shared_lock<std::shared_mutex> turn(HistoryFileTurns());
        if (OpenForReading(path_, lockWaitMs_, db, error) != 0) return -1;
        if (db.Handle() == nullptr || !HasTable(db)) return 0;
        // A history of the earlier version has no versions of the reader's other controllers.
        columns = Columns(HasColumn(db, "reader_versions"));
    }
    const auto failed = [&] {
        return Fail(error, "the history of installs " + path_ + " cannot be read: " + db.Error());
    };
    const std::string sql = ListPageSql(filter, columns);
    int64_t below = filter.below > 0 ? filter.below : INT64_MAX;
    uint64_t listed = 0;
    std::vector<InstallRecord> page;
    page.reserve(kListPage);
    for (;;) {
        const uint64_t left = filter.limit == 0 ? kListPage : filter.limit - listed;
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(left, kListPage));
        if (want == 0) return 0;
        page.clear();
        {
            // The page is read under the lock of the database and the process's turn at it; the
            // statement ends (and its lock with it) before any row is handed out.
            const std::shared_lock<std::shared_mutex> turn(HistoryFileTurns());
            Statement select(db, sql.c_str());
            if (!select.Ok()) return failed();
            BindListPage(select, filter, below, want);
            int rc;
            while ((rc = sqlite3_step(*select)) == SQLITE_ROW) page.push_back(RowOf(select));
            if (rc != SQLITE_DONE) return failed();
        }
        for (const InstallRecord& row : page) {
            if (!take(row)) return 0;
        }
        listed += page.size();
        if (page.size() < static_cast<size_t>(want)) return 0;
        below = page.back().id;
    }
}

int InstallHistory::LastInstalledImage(uint32_t deviceId, unsigned readerType, ControllerType controller,
                                       LastInstall& last, std::string* error) const {
    last = LastInstall{};
    if (deviceId == 0) return 0;
    const std::shared_lock<std::shared_mutex> turn(HistoryFileTurns());
    Connection db;
    if (OpenForReading(path_, lockWaitMs_, db, error) != 0) return -1;
    if (db.Handle() == nullptr || !HasTable(db)) return 0;
    // The rows in which something went to the controller's flash: every outcome but the two
    // that change nothing it holds (a new image it does not run yet is in its flash too; a write
    // whose end was never recorded left it unknown). A database not written since an earlier
    // version has no mark of the journal's rows: all of them are the journal's where that version
    // had it, none where it did not.
    const std::string journaled = HasColumn(db, "journaled")           ? "journaled"
                                  : UserVersion(db) >= kJournalVersion ? "1"
                                                                       : "NULL";
    const std::string sql =
        std::string("SELECT outcome, image_crc, ") +
        (HasColumn(db, "reader_versions") ? "reader_versions" : "NULL") + ", address, " + journaled +
        " FROM installs WHERE device_id = ?1 AND controller_type = ?2 AND reader_type = ?3"
        " AND outcome NOT IN (?4, ?5) ORDER BY id DESC LIMIT 1";
    Statement select(db, sql.c_str());
    if (!select.Ok())
        return Fail(error, "the history of installs " + path_ + " cannot be read: " + db.Error());
    select.Int(1, deviceId);
    select.Int(2, controller);
    select.Int(3, readerType);
    select.Text(4, OutcomeName(Outcome::Untouched));
    select.Text(5, OutcomeName(Outcome::UpToDate));
    const int rc = sqlite3_step(*select);
    if (rc == SQLITE_ROW) {
        // A row of before the journal names no image: that version wrote with no row first, so a
        // later write of it may have been killed without a trace.
        const bool ofTheJournal = select.ColumnInt(4) == 1;
        if (ofTheJournal && select.ColumnText(0) == OutcomeName(Outcome::Updated) && !select.ColumnNull(1))
            last.crc = static_cast<uint32_t>(select.ColumnInt(1));
        last.readerVersions = select.ColumnText(2);
        last.address = select.ColumnText(3);
        return 0;
    }
    if (rc == SQLITE_DONE) return 0;
    return Fail(error, "the history of installs " + path_ + " cannot be read: " + db.Error());
}

InstallJournal::InstallJournal(HistoryPlace place, InstallRecord run, const FirmwareUpdateData& data)
    : place_(std::move(place)), run_(std::move(run)), data_(data) {}

int InstallJournal::WriteBegins(size_t index, const std::vector<ControllerOutcome>& entries,
                                std::string& why) {
    why.clear();
    if (index >= entries.size()) return 0;
    if (begun_.size() < entries.size()) begun_.resize(entries.size(), 0);
    if (begun_[index] != 0) return 0;
    std::vector<ControllerType> types;
    for (const ControllerOutcome& c : entries) types.push_back(c.type);
    const ControllerOutcome& entry = entries[index];
    InstallRecord row = run_;
    row.controllerType = entry.type;
    row.controller = entry.kind;
    row.from = entry.from;
    row.to = entry.to;
    row.imageCrc = UpdateImageCrcs(data_, types)[index];
    std::string error;
    int64_t id = 0;
    if (InstallHistory(place_.path).Begin(row, id, &error) == 0) {
        begun_[index] = id;
        writing_ = true;
        return 0;
    }
    // Where only this history could later say what the controller holds, a write it does not
    // know of would leave a verdict it cannot stand behind: nothing goes to the controller.
    const bool judges = place_.shared && run_.deviceId != 0;
    if (judges && JudgedByHistoryAlone(entry.type, entry.from)) {
        why = error + ". Nothing was sent to the " + ControllerSpokenName(entry.kind) + " (" + entry.kind +
              "): the Reader does not tell its version, so only this host's history can tell a later run "
              "what it holds. " +
              HistoryAdvice(place_.path) + ", then run the update again.";
        return UPD_ERR_HISTORY_NOT_WRITTEN;
    }
    // Before the run's first write: where the history cannot record this controller, it would not
    // record a later one it alone judges either, and the run would end with the Reader half
    // updated. Nothing of the Reader is written then.
    if (judges && !writing_) {
        for (size_t later = index + 1; later < entries.size(); ++later) {
            const ControllerOutcome& c = entries[later];
            if (c.outcome != Outcome::Untouched || !JudgedByHistoryAlone(c.type, c.from)) continue;
            why = error + ". Nothing was sent to the Reader: it does not tell the version of its " +
                  ControllerSpokenName(c.kind) + " (" + c.kind +
                  "), so only this host's history can tell a later run what that holds, and the history "
                  "cannot record this run. " +
                  HistoryAdvice(place_.path) + ", then run the update again.";
            return UPD_ERR_HISTORY_NOT_WRITTEN;
        }
    }
    writing_ = true;
    if (!warned_) why = error + "; the installs of this run may not be recorded there";
    warned_ = true;
    return 1;
}

std::vector<InstallRecord> InstallJournal::Rows(const std::vector<ControllerOutcome>& outcomes,
                                                const std::string& ended) const {
    InstallRecord run = run_;
    run.ended = ended;
    run.readerVersions = ToldVersionsAfter(run_.readerVersions, outcomes);
    std::vector<InstallRecord> rows = InstallRecordsOf(data_, outcomes, run);
    for (size_t i = 0; i < rows.size() && i < begun_.size(); ++i) rows[i].id = begun_[i];
    return rows;
}

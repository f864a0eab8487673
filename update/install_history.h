#pragma once
// The history of installs: what each run of an update did to each controller of each reader,
// kept on the host in a SQLite database, one row per controller per run. It is a journal: before
// anything goes to a controller, a row says that this controller of this device is being written
// with this image ("started"), committed before the first frame; the run's end completes it with
// the outcome the reader's answers gave. A row still "started" is a write whose end nobody saw (a
// kill, a crash, a power cut): that controller's content is unknown. A run's end completes only
// the rows it began (a history made anew meanwhile holds another run's rows under the same
// numbers). zv-update and the wizard write it the same way (InstallJournal); `zv-update --history`
// lists it, newest first. A reader is known by its device id (the serial number its information
// tells, mode 0x80) and its type, so a reader that moves to another address keeps its history
// (but is judged by it only at the address of its last install).
//
// One history per host: /var/lib/zv-update/history.sqlite, the folder the package makes for
// root and a group of its own, so that every writer on the host (zv-update, the wizard, any user
// of the group) records where every judgement reads. ZV_HISTORY_DB, or the caller, names another
// (a site that names one names it for all its writers). Only where the host has no such folder
// (a build not installed from the package) does a user keep a history of their own, in
// $XDG_STATE_HOME/zv-update/history.sqlite ($HOME/.local/state when unset); it records the
// user's installs but judges nothing, as the wizard or another user may write elsewhere.
//
// What the history is trusted for: a controller whose version the reader does not tell (the
// bootloader of type 84) is judged up to date by it (update/history_judgement.h). Such a
// controller is never written without its "started" row: where that row cannot be written
// (locked past the wait, read-only, full, not the user's to write), nothing goes to it, nor to any
// controller of the reader where that is the run's first write. Any other controller is judged by
// what the reader tells, and a history that cannot be written is the caller's warning. Rows of a
// version before the journal judge nothing. What no history knows: the writes of another host or
// of a tool that is not one of this host's writers.
//
// Many threads and processes may write at once: each write waits for a lock held by another
// writer (SQLite's busy wait), and the writes of one process that meet are committed together, in
// one transaction and one sync, each durable when its call returns. Every value goes to SQLite as
// a bound parameter, never as text of a statement.
//
// The database: table `installs`, one row per controller per run; `reader_versions` keeps what
// the reader told of its controllers at the end of the run, so that a judgement can tell the
// reader has not changed since; `journaled` is 1 in a row written since the journal began (a
// database of an earlier version is given the columns it lacks when it is first written, its rows
// from before the journal unmarked, and is read as it is until then). PRAGMA user_version is 3.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "update/controller_outcome.h"
#include "update/write_journal.h"

struct ReaderInfo;

// The outcome of a row whose write began and whose end was never recorded (yet).
inline constexpr const char* kStartedOutcome = "started";

// One controller of one run.
struct InstallRecord {
    int64_t id = 0;           // the row's number once stored: a later row has a higher one
    uint32_t deviceId = 0;    // the reader's device id; 0: the reader did not tell it
    unsigned readerType = 0;  // the reader type code (84)
    std::string address;      // HistoryTcpAddress, HistorySerialAddress or HistoryUsbAddress
    ControllerType controllerType = 0;
    std::string controller;            // "ACC", "BL", ... (ControllerOutcome::kind)
    std::string from;                  // version before the run (plain form); "": not told
    std::string to;                    // the file's version
    std::string now;                   // version read back after the run; "": not told
    std::string outcome;               // OutcomeName: "updated", "incomplete", ...; or "started"
    std::optional<uint32_t> imageCrc;  // the CRC-16 of the image the file carries for it
    std::string file;                  // the firmware file's name, without its folder
    std::string started;               // ISO 8601 in UTC, to the millisecond
    std::string ended;                 // "": the write's end was never recorded
    std::string user;                  // the user who ran the update
    // What the reader told of its controllers' versions at the end of the run (at its start in a
    // "started" row): ToldVersions' form. "": not kept (a row of an earlier version).
    std::string readerVersions;
};

// "2026-12-16T05:56:12.345Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);

// A reader's address as the history keeps it, the same form whoever ran the update:
// "tcp:10.0.0.7:10001" ("tcp:[fe80::1]:10001"), "serial:/dev/ttyUSB0@3" (the device by its
// name without links, the bus address the reader answered on), "usb:1A2B3C".
std::string HistoryTcpAddress(const std::string& host, int port);
std::string HistorySerialAddress(const std::string& device, int busAddress);
std::string HistoryUsbAddress(uint32_t deviceId);

// The CRC-16 of a record's image as the file proves it (0xFFFF preset, the module's CRC); for
// an image in partitions, over the partitions in their order.
uint32_t ImageCrc(const FirmwareControllerRecord& record);
// The ImageCrc of the record each update of `types` takes, in their order: the n-th update of a
// controller type takes the n-th record of that type, as the driver does. None where the file has
// no such record.
std::vector<std::optional<uint32_t>> UpdateImageCrcs(const FirmwareUpdateData& data,
                                                     const std::vector<ControllerType>& types);

// The versions a reader's information tells of its own controllers, in one text:
// "RFC=2.1.0 ACC=1.9.0" (in the order RFC, ACC, FPGA, BL, KB, WLAN; those it tells only).
std::string ToldVersions(const ReaderInfo& info);
// The same after a run that began with `before`: each controller the run changed takes the
// version read back after it, or "?" where none was (its version is then not known).
std::string ToldVersionsAfter(const std::string& before, const std::vector<ControllerOutcome>& outcomes);

// The name of the user running the program (the login name of the real user id; its number
// where it has no name).
std::string CurrentUserName();

// The rows of one run: one per entry of `outcomes` (in update order), each a copy of `run`
// (device, type, address, file, times, user, versions) with the controller's versions and outcome
// and the CRC of the file's record for that update (the n-th update of a controller type takes
// the n-th record of that type, as the driver does).
std::vector<InstallRecord> InstallRecordsOf(const FirmwareUpdateData& data,
                                            const std::vector<ControllerOutcome>& outcomes,
                                            const InstallRecord& run);

// Where the history is, and whether it may judge.
struct HistoryPlace {
    std::string path;
    // Every writer on this host records there: the host's history, or one the site names. Only
    // such a history judges a controller (a user's own may miss what the wizard or another user
    // wrote).
    bool shared = false;
};
// The folder of the host's history, which the package makes.
inline constexpr const char* kHostHistoryFolder = "/var/lib/zv-update";
// The history to use: ZV_HISTORY_DB when set, else the host's, else the user's own (above).
HistoryPlace DefaultHistoryPlace();
std::string DefaultHistoryPath();
// The same from its parts: the chosen path (ZV_HISTORY_DB; null or "": none), whether the host's
// folder is there, whether the user is root (who makes it where the package did not), then
// XDG_STATE_HOME and HOME (null: not set; a relative XDG_STATE_HOME counts as unset).
HistoryPlace HistoryPlaceFrom(const char* chosen, bool hostFolder, bool root, const char* xdgStateHome,
                              const char* home);
// What a user whose history cannot be written does about it, for the texts that refuse a write.
std::string HistoryAdvice(const std::string& path);

// The newest row of a device's controller in which something went to its flash.
struct LastInstall {
    // The image it holds: the row's CRC where that write ended with the image whole (`updated`);
    // none where there is no such row, where the newest write left it not whole or never
    // recorded its end ("started"), or where that row is from before the journal (a version that
    // wrote a controller with no row first, whose killed writes left no trace).
    std::optional<uint32_t> crc;
    std::string readerVersions;  // that row's InstallRecord::readerVersions
    std::string address;         // that row's InstallRecord::address: where that reader was
};

// Which rows a listing takes. Every value is bound to the statement, never part of its text.
struct HistoryFilter {
    // The readers whose rows are taken, by the address the history keeps (HistoryTcpAddress,
    // HistorySerialAddress, HistoryUsbAddress); with `lines` empty too: every reader.
    std::vector<std::string> addresses = {};
    // Serial lines whose every bus address is taken: "serial:/dev/ttyUSB0@", the address
    // without its bus address.
    std::vector<std::string> lines = {};
    // Only rows of runs that started at or after this time, in the form the rows keep (ISO 8601
    // in UTC; a leading part of it, "2026-12-16" or "2026-12-16T05:56", stands for its start);
    // "": any time.
    std::string since = {};
    uint64_t limit = 0;  // at most this many rows, the newest; 0: all
    int64_t below = 0;   // only rows numbered below this one (InstallRecord::id); 0: any
};

class InstallHistory {
  public:
    // How long a call waits for a lock another writer holds, in real milliseconds: a window in
    // which another writer has to finish, which the program clock's scale does not shorten.
    static constexpr int kLockWaitMs = 5000;

    explicit InstallHistory(std::string path, int lockWaitMs = kLockWaitMs)
        : path_(std::move(path)), lockWaitMs_(lockWaitMs) {}
    const std::string& Path() const { return path_; }

    // Adds the rows in one transaction, creating the database (and its missing folders) first
    // where there is none; a row with the id of a "started" row completes that row instead. 0, or
    // -1 with the reason in *error.
    int Add(const std::vector<InstallRecord>& records, std::string* error) const;
    // Adds a "started" row (its outcome and end are set here), committed before it returns; its
    // id in `id`. 0, or -1 with the reason in *error.
    int Begin(const InstallRecord& record, int64_t& id, std::string* error) const;
    // Every row, newest first. No database yet is no row. 0, or -1 with the reason in *error.
    int List(std::vector<InstallRecord>& rows, std::string* error) const;
    // The rows `filter` takes, newest first, each handed to `take` as it is read; `take` returns
    // false to end the listing there. The rows are read a page at a time, and no lock on the
    // database is held while `take` works (a listing into a slow pipe never keeps a writer
    // waiting); a row added meanwhile is not listed. No database yet is no row. 0, or -1 with
    // the reason in *error (rows handed out before it stay handed out).
    int ListEach(const HistoryFilter& filter, const std::function<bool(const InstallRecord&)>& take,
                 std::string* error) const;
    // The newest row of the reader (`deviceId`, `readerType`) and its controller in which something
    // went to the controller's flash (every outcome but untouched and up-to-date; a "started"
    // row too), as LastInstall tells it (with the address it was written for); nothing for device
    // id 0 (a reader that does not tell it cannot be told from another). 0, or -1 with the reason
    // in *error.
    int LastInstalledImage(uint32_t deviceId, unsigned readerType, ControllerType controller,
                           LastInstall& last, std::string* error) const;

  private:
    std::string path_;
    int lockWaitMs_;
};

// The journal of one run (WriteJournal): the rows of its controllers, begun before the first
// frame to each and completed once the run has ended. Shared by zv-update and the wizard.
class InstallJournal : public WriteJournal {
  public:
    // `run`: the run's device, type, address, file, start, user and the versions the reader told
    // at its start; `data`: the file's records (alive as long as the journal).
    InstallJournal(HistoryPlace place, InstallRecord run, const FirmwareUpdateData& data);

    int WriteBegins(size_t index, const std::vector<ControllerOutcome>& entries, std::string& why) override;

    // The run's rows at its end (`ended` its time), for InstallHistory::Add: those begun complete
    // their "started" rows.
    std::vector<InstallRecord> Rows(const std::vector<ControllerOutcome>& outcomes,
                                    const std::string& ended) const;
    const HistoryPlace& Place() const { return place_; }

  private:
    HistoryPlace place_;
    InstallRecord run_;
    const FirmwareUpdateData& data_;
    std::vector<int64_t> begun_;  // the "started" row of each entry; 0: none
    bool writing_ = false;        // a controller of the run was let be written
    bool warned_ = false;
};

// Whether the history may be the only word on a controller's content: a reader's own controller
// (not an accessory on its bus nor a module in a bank, which may be swapped under the same
// device id) whose version the reader does not tell.
bool JudgedByHistoryAlone(ControllerType type, const std::string& from);

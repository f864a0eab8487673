#pragma once
// The history of installs: what each run of an update did to each controller of each reader,
// kept on the host in a SQLite database, one row per controller per run. zv-update writes a
// reader's rows as its result comes, the wizard at the end of each run; `zv-update --history`
// lists them, newest first. A reader is known by its device id (the serial number its
// information tells, mode 0x80), so a reader that moves to another address keeps its history.
//
// The database lives in /var/lib/zv-update/history.sqlite for root, else in
// $XDG_STATE_HOME/zv-update/history.sqlite ($HOME/.local/state when unset); ZV_HISTORY_DB, or
// the caller, names another. It is created with mode 0600 in a folder of mode 0700, by the rule
// of the files the program writes (no symbolic link, no second name, the user's own file).
//
// The history never decides an update: a database that is locked past its wait or cannot be
// written is the caller's warning, and the run goes on. Many threads and processes may write at
// once: each call opens a connection of its own, waits for a lock held by another writer
// (SQLite's busy wait) and writes its rows in one transaction. Every value goes to SQLite as a
// bound parameter, never as text of a statement.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/firmware_data.h"
#include "update/controller_outcome.h"

class ZVDM_FwUpdModule;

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
    std::string outcome;               // OutcomeName: "updated", "incomplete", ...
    std::optional<uint32_t> imageCrc;  // the CRC-16 of the image the file carries for it
    std::string file;                  // the firmware file's name, without its folder
    std::string started;               // ISO 8601 in UTC, to the millisecond
    std::string ended;
    std::string user;  // the user who ran the update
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

// The name of the user running the program (the login name of the real user id; its number
// where it has no name).
std::string CurrentUserName();

// The rows of one run: one per entry of `outcomes` (in update order), each a copy of `run`
// (device, type, address, file, times, user) with the controller's versions and outcome and
// the CRC of the file's record for that update (the n-th update of a controller type takes the
// n-th record of that type, as the driver does).
std::vector<InstallRecord> InstallRecordsOf(const FirmwareUpdateData& data,
                                            const std::vector<ControllerOutcome>& outcomes,
                                            const InstallRecord& run);

// The database to use: ZV_HISTORY_DB when set, else the place for the user (above).
std::string DefaultHistoryPath();
// The same from its parts: the chosen path (ZV_HISTORY_DB; null or "": none), whether the user
// is root, XDG_STATE_HOME and HOME (null: not set; a relative XDG_STATE_HOME counts as unset).
std::string HistoryPathFrom(const char* chosen, bool root, const char* xdgStateHome, const char* home);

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
    // where there is none. 0, or -1 with the reason in *error.
    int Add(const std::vector<InstallRecord>& records, std::string* error) const;
    // Every row, newest first. No database yet is no row. 0, or -1 with the reason in *error.
    int List(std::vector<InstallRecord>& rows, std::string* error) const;
    // The rows `filter` takes, newest first, each handed to `take` as it is read; `take` returns
    // false to end the listing there. The rows are read a page at a time, and no lock on the
    // database is held while `take` works (a listing into a slow pipe never keeps a writer
    // waiting); a row added meanwhile is not listed. No database yet is no row. 0, or -1 with
    // the reason in *error (rows handed out before it stay handed out).
    int ListEach(const HistoryFilter& filter, const std::function<bool(const InstallRecord&)>& take,
                 std::string* error) const;
    // The image last installed on the controller of the reader with `deviceId`: the CRC of the
    // newest row of that device and controller in which something was written to it, when that
    // run ended with the image whole (`updated`); nullopt when no such row exists, when the
    // newest write left the controller not whole, or for device id 0 (a reader that does not
    // tell it cannot be told from another). 0, or -1 with the reason in *error.
    int LastInstalledImage(uint32_t deviceId, ControllerType controller, std::optional<uint32_t>& crc,
                           std::string* error) const;

  private:
    std::string path_;
    int lockWaitMs_;
};

// The wizard's end of a run: the rows of the run the module just ended (its reader as the
// module's settings name the port, the outcome record, the file), added to the history at
// DefaultHistoryPath(). Nothing where no update ran. 0, or -1 with a warning for the user in
// *warning.
int RecordModuleRun(ZVDM_FwUpdModule& module, std::string* warning);

#pragma once
// zv-update --history: the history of installs (update/install_history.h), newest first, of
// every reader or of the readers named with --reader; a table, or with --json one line per
// row and a closing summary.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/reader_address.h"
#include "update/install_history.h"

namespace zv::cli {

// A row as a JSON object (without "event"): id, device, type, reader, controller, from, to, now,
// outcome, crc, file, started, ended, user; what is not told is null.
nlohmann::ordered_json HistoryJson(const InstallRecord& row);
// The table: a head line and a row per install.
std::vector<std::string> HistoryTable(const std::vector<InstallRecord>& rows);

// The history of `database` (of the readers at `readers` only, unless that is empty) as the
// text of the output, in `out`. The exit status: 0, or 1 when the history cannot be read (told
// on `err`).
int ShowHistory(const std::string& database, const std::vector<ReaderAddress>& readers, bool json,
                std::string& out, std::FILE* err);

}  // namespace zv::cli

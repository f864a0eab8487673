#pragma once
// zv-update --history: the history of installs (update/install_history.h), newest first, of
// every reader or of the readers named with --reader, the newest --limit rows of runs since
// --since; a table, or with --json one line per row and a closing summary. The rows are read
// and written a page at a time, so a history of any length is listed in little memory.
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/reader_address.h"
#include "update/install_history.h"

namespace zv::cli {

// A row as a JSON object (without "event"): id, device, type, reader, controller, from, to, now,
// outcome, crc, file, started, ended, user; what is not told is null.
nlohmann::ordered_json HistoryJson(const InstallRecord& row);

// The rows of the readers at `readers` (each by every name of its address, IsHistoryOf); every
// reader's where it is empty.
HistoryFilter HistoryFilterOf(const std::vector<ReaderAddress>& readers);

// A --since DATE in the form the history keeps its times (ISO 8601 in UTC): "2026-12-16",
// "2026-12-16T05:56", "2026-12-16T05:56:12" or "2026-12-16T05:56:12.345", with or without a
// "Z"; nullopt for anything else.
std::optional<std::string> HistorySince(const std::string& date);

// Lists the history of `database` as `filter` takes it, each piece of the output handed to
// `write` as it is made (false: the output is lost, and the listing ends). The exit status: 0,
// or 1 when the history cannot be read (told on `err`).
int ShowHistory(const std::string& database, const HistoryFilter& filter, bool json,
                const std::function<bool(const std::string&)>& write, std::FILE* err);

}  // namespace zv::cli

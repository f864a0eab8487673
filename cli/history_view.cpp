#include "cli/history_view.h"

#include <algorithm>

#include "cli/output.h"
#include "cli/results.h"

namespace zv::cli {
namespace {

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

nlohmann::ordered_json HistoryJson(const InstallRecord& row) {
    return {{"id", row.id},
            {"device", row.deviceId != 0 ? nlohmann::ordered_json(row.deviceId) : nlohmann::ordered_json()},
            {"type", row.readerType},
            {"reader", row.address},
            {"controller", row.controller},
            {"from", TextOrNull(row.from)},
            {"to", TextOrNull(row.to)},
            {"now", TextOrNull(row.now)},
            {"outcome", row.outcome},
            {"crc", row.imageCrc ? nlohmann::ordered_json(*row.imageCrc) : nlohmann::ordered_json()},
            {"file", row.file},
            {"started", row.started},
            {"ended", TextOrNull(row.ended)},  // null: a write whose end was never recorded
            {"user", row.user}};
}

std::vector<std::string> HistoryTable(const std::vector<InstallRecord>& rows) {
    using Row = std::vector<std::string>;
    std::vector<Row> table{{"ENDED", "DEVICE", "TYPE", "READER", "CONTROLLER", "FROM", "TO", "NOW", "OUTCOME",
                            "CRC", "FILE", "USER"}};
    for (const InstallRecord& r : rows) {
        table.push_back({r.ended.empty() ? "?" : r.ended, r.deviceId != 0 ? Hex(r.deviceId, 8) : "?",
                         std::to_string(r.readerType), r.address, r.controller, ShownVersion(r.from),
                         ShownVersion(r.to), ShownVersion(r.now), r.outcome,
                         r.imageCrc ? Hex(*r.imageCrc, 4) : "?", r.file, r.user});
    }
    std::vector<std::string> lines = AlignedColumns(table);
    // A value of the database is shown as text, never as a control of the terminal.
    for (std::string& line : lines) {
        for (char& ch : line) {
            if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
        }
    }
    return lines;
}

int ShowHistory(const std::string& database, const std::vector<ReaderAddress>& readers, bool json,
                std::string& out, std::FILE* err) {
    out.clear();
    std::vector<InstallRecord> rows;
    std::string error;
    if (InstallHistory(database).List(rows, &error) != 0) {
        std::fprintf(err, "zv-update: %s\n", error.c_str());
        return kExitFailed;
    }
    if (!readers.empty()) {
        std::erase_if(rows, [&](const InstallRecord& row) {
            return std::none_of(readers.begin(), readers.end(),
                                [&](const ReaderAddress& a) { return IsHistoryOf(row.address, a); });
        });
    }
    if (json) {
        for (const InstallRecord& row : rows) {
            nlohmann::ordered_json line = {{"event", "history"}};
            line.update(HistoryJson(row));
            out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        }
        const nlohmann::ordered_json summary = {
            {"event", "summary"}, {"schema", kJsonSchema}, {"installs", rows.size()}, {"exit", kExitOk}};
        out += summary.dump() + "\n";
        return kExitOk;
    }
    if (rows.empty()) {
        out = "No install is recorded in " + database + (readers.empty() ? "" : " for these readers") + ".\n";
        return kExitOk;
    }
    for (const std::string& line : HistoryTable(rows)) out += line + "\n";
    return kExitOk;
}

}  // namespace zv::cli

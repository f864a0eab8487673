/*
 * Turns rows of the install history into a table or JSON lines, and turns reader addresses and a
 * start date into the filter that picks the rows. The caller builds the filter first; the listing
 * then takes one row at a time from InstallHistory, formats it and hands the text to the caller's
 * write function. JSON needs one reading, the table two, since no line can be padded before every
 * row is measured. Between the two readings just the column widths, a count and the highest id are
 * kept.
 */
#include "cli/history_view.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cli/output.h"
#include "cli/results.h"

namespace zv::cli {
namespace {

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// digits is the least width, filled with zeros: 0x2F with 4 digits gives 0x002F.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

using Cells = std::vector<std::string>;

const Cells& TableHead() {
    // A run's start beside its end: --since chooses runs by their start.
    static const Cells head{"STARTED", "ENDED", "DEVICE",  "TYPE", "READER", "CONTROLLER", "FROM",
                            "TO",      "NOW",   "OUTCOME", "CRC",  "FILE",   "USER"};
    return head;
}

// The cells must stand in the order of TableHead and be as many, since Widen and TableLine match
// them to widths by index alone, without a check.
Cells TableCells(const InstallRecord& r) {
    return {r.started,
            r.ended.empty() ? "?" : r.ended,  // a write whose end was never recorded
            r.deviceId != 0 ? Hex(r.deviceId, 8) : "?",
            std::to_string(r.readerType),
            r.address,
            r.controller,
            ShownVersion(r.from),
            ShownVersion(r.to),
            ShownVersion(r.now),
            r.outcome,
            r.imageCrc ? Hex(*r.imageCrc, 4) : "?",
            r.file,
            r.user};
}

void Widen(std::vector<size_t>& widths, const Cells& cells) {
    for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].size());
}

// A line of the table: the cells two spaces apart, each padded to its column's width but the
// last. A value of the database is shown as text, never as a control of the terminal.
std::string TableLine(const Cells& cells, const std::vector<size_t>& widths) {
    std::string line;
    for (size_t c = 0; c < cells.size(); ++c) {
        if (c > 0) line += "  ";
        line += cells[c];
        // A row completed since the widths were taken may be wider: it is not cut.
        if (c + 1 < cells.size() && cells[c].size() < widths[c])
            line.append(widths[c] - cells[c].size(), ' ');
    }
    // Done after the padding: each control byte gives way to one space, so the columns keep their
    // place. The unsigned cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as
    // negative and being blanked.
    for (char& ch : line) {
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    }
    return line + "\n";
}

// The length is tested first, so a short text is refused rather than read past its end. Just the
// upper bound is checked: 00 passes, which suits hours, minutes and seconds, while HistorySince
// itself refuses it for month and day.
bool TwoDigits(const std::string& text, size_t at, int most) {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    return std::atoi(text.substr(at, 2).c_str()) <= most;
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

HistoryFilter HistoryFilterOf(const std::vector<ReaderAddress>& readers) {
    HistoryFilter filter;
    for (const ReaderAddress& a : readers) {
        const std::string wanted = HistoryAddress(a, a.busAddress);
        if (a.kind == PortKind::Serial && a.busAddress == kAnyBusAddress) {
            // No bus address was named, so the text is cut after its last @ and stands for the
            // whole line.
            filter.lines.push_back(wanted.substr(0, wanted.rfind('@') + 1));  // "serial:/dev/ttyUSB0@"
        } else {
            filter.addresses.push_back(wanted);
        }
    }
    return filter;
}

std::optional<std::string> HistorySince(const std::string& date) {
    std::string text = date;
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
    // YYYY-MM-DD
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (text.size() < 10 || !std::all_of(text.begin(), text.begin() + 4, digit) || text[4] != '-' ||
        !TwoDigits(text, 5, 12) || text[7] != '-' || !TwoDigits(text, 8, 31) ||
        text.compare(5, 2, "00") == 0 || text.compare(8, 2, "00") == 0)
        return std::nullopt;
    // A date alone takes no Z: 2026-12-16Z has lost its Z by now, but date still has 11 characters
    // and is refused.
    if (text.size() == 10) return date.size() == 10 ? std::optional<std::string>(text) : std::nullopt;
    // THH:MM[:SS]
    if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !TwoDigits(text, 11, 23) ||
        text.size() < 16 || text[13] != ':' || !TwoDigits(text, 14, 59))
        return std::nullopt;
    if (text.size() == 16) return text.substr(0, 10) + "T" + text.substr(11);
    // Lengths 17 and 18 end inside the seconds and are refused. A fraction needs a point and one
    // to nine digits, as 19 + 1 + 9 gives the longest length, 29.
    if (text.size() < 19 || text[16] != ':' || !TwoDigits(text, 17, 59)) return std::nullopt;
    // A fraction of a second, as the listing shows the times.
    if (text.size() > 19 && (text[19] != '.' || text.size() == 20 || text.size() > 29 ||
                             !std::all_of(text.begin() + 20, text.end(), digit)))
        return std::nullopt;
    // The separator becomes a capital T, whichever was typed: 2026-12-16 05:56:12.5z gives
    // 2026-12-16T05:56:12.5.
    return text.substr(0, 10) + "T" + text.substr(11);
}

int ShowHistory(const std::string& database, const HistoryFilter& filter, bool json,
                const std::function<bool(const std::string&)>& write, std::FILE* err) {
    const InstallHistory history(database);
    std::string error;
    const auto unreadable = [&] {
        std::fprintf(err, "zv-update: %s\n", error.c_str());
        return kExitFailed;
    };
    bool written = true;
    if (json) {
        uint64_t count = 0;
        const int rc = history.ListEach(
            filter,
            [&](const InstallRecord& row) {
                nlohmann::ordered_json line = {{"event", "history"}};
                line.update(HistoryJson(row));
                ++count;
                // Bytes that are not valid UTF-8 are replaced, as dump would otherwise throw in
                // the middle of the listing.
                return written =
                           write(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
            },
            &error);
        if (rc != 0) return unreadable();
        // Lost output is not a failed reading, so the status stays ok here and no summary follows;
        // main's write function has noted the loss, and WithOutputJudged turns the status into
        // kExitFailed.
        if (!written) return kExitOk;
        const nlohmann::ordered_json summary = {
            {"event", "summary"}, {"schema", kJsonSchema}, {"installs", count}, {"exit", kExitOk}};
        write(summary.dump() + "\n");
        return kExitOk;
    }
    // The table's columns are as wide as their widest cell: a first reading takes the widths,
    // the second writes the rows.
    std::vector<size_t> widths(TableHead().size(), 0);
    Widen(widths, TableHead());
    uint64_t count = 0;
    int64_t newest = 0;
    if (history.ListEach(
            filter,
            [&](const InstallRecord& row) {
                Widen(widths, TableCells(row));
                newest = std::max(newest, row.id);
                ++count;
                return true;
            },
            &error) != 0)
        return unreadable();
    if (count == 0) {
        const bool readers = !filter.addresses.empty() || !filter.lines.empty();
        write("No install is recorded in " + database + (readers ? " for these readers" : "") +
              (filter.since.empty() ? "" : " since " + filter.since) + ".\n");
        return kExitOk;
    }
    if (!write(TableLine(TableHead(), widths))) return kExitOk;
    // The rows the widths were taken of, not one added since.
    HistoryFilter upTo = filter;
    // With 7 rows read and 41 the highest id, the second reading asks for below 42 and at most 7
    // rows, in place of the caller's own limit.
    upTo.below = newest + 1;
    upTo.limit = count;
    if (history.ListEach(
            upTo, [&](const InstallRecord& row) { return write(TableLine(TableCells(row), widths)); },
            &error) != 0)
        return unreadable();
    return kExitOk;
}

}  // namespace zv::cli

// Buffered-read records (host commands 0x21 and 0x22, input event 0x74) into the BRM table,
// and the channel-analysis answer (0x68) into the channel-analyze table.
#include <algorithm>
#include <cstring>
#include <new>

#include "library/base/errors.h"
#include "library/transponder/transponder_tables.h"

// Takes the record count and the flag bytes from the table fields, then lets one BRM item after
// another parse its record out of the answer. The answer length is not tested here but handed on
// to ParseRecord, and errors go back without passing through Fail.
int ZVDM_TransponderTables::ParseBufferedReadRecords(uint8_t command, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (BrmItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    if (command != 0x21 && command != 0x22 && command != 0x74) return ZVDM_ERR_UNKNOWN_COMMAND;
    // Command 0x21 fills only the first flag, so the second stays 0 for it. Its count is a single
    // byte and cannot exceed 255.
    uint8_t flags[2] = {};
    uint32_t count = 0;
    if (command == 0x21) {
        uint8_t n = 0;
        if (int rc = GetUInt8("03 10 02 01 01 00 00", &flags[0]); rc < 0) return rc;
        if (int rc = GetUInt8("03 10 02 02 01 00 00", &n); rc < 0) return rc;
        count = n;
    } else {
        if (int rc = GetUInt8("03 10 18 02 01 00 00", &flags[0]); rc < 0) return rc;
        if (int rc = GetUInt8("03 10 18 03 01 00 00", &flags[1]); rc < 0) return rc;
        if (int rc = GetUInt32("03 10 18 05 02 00 00", &count); rc < 0) return rc;
    }
    // Reset only once the fields above were read, so an error up to here keeps the previous count.
    BrmItemCount = 0;
    // Set once for the whole answer and handed to each record in turn, not restarted per item.
    int position = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // More records than items: the ones that fit stay, the count tells how many.
        if (i >= BrmItems.size() || !BrmItems[i]) return ZVDM_ERR_ARRAY_BOUNDARY;
        ZVDM_BrmTableItem& item = *BrmItems[i];
        item.ResetDataDefault();
        if (int rc = item.ParseRecord(command, answer, length, flags, position); rc < 0) return rc;
        // Counted only after a complete parse: with 3 items and a count of 5, three records are
        // stored, BrmItemCount is 3 and the boundary error is returned.
        ++BrmItemCount;
    }
    return 0;
}

// The bits are tested in the order 0x01, 0x04, 0x08 and the first one set decides, so mode 0x05 is
// stored as mode 1. The branches check entryCount before touching the table, so a short answer
// leaves the former contents in place.
int ZVDM_TransponderTables::StoreChannelAnalyzeResponse(uint8_t mode, const uint32_t* entries,
                                                        int entryCount) {
    if (!entries) return Fail(ZVDM_ERR_NULL_POINTER);
    auto entry = [&](int i) -> uint32_t { return i < entryCount ? entries[i] : 0; };
    if (mode & 0x01) {
        if (entryCount < 4) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        ClearChannelAnalyzeTable(ChannelAnalyze);
        ChannelAnalyze.IsValid = true;
        ChannelAnalyze.Mode = 1;
        for (int i = 0; i < 4; ++i) ChannelAnalyze.Values[static_cast<size_t>(i)] = entry(i);
    } else if (mode & 0x04) {
        if (entryCount < 2) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        // High byte first: entries 0x01 and 0x02 give 258 records, which need 2 + 4 * 258 = 1034
        // entries.
        const int n = static_cast<int>((entry(0) & 0xFF) << 8 | (entry(1) & 0xFF));
        // Each record takes four entries behind the count: a count the answer area cannot
        // hold is refused rather than read beyond it.
        if (n > 516 || 2 + 4 * n > entryCount) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        // Records of successive mode 4 answers add up; only a change from another mode empties the
        // table.
        if (ChannelAnalyze.Mode != 4) ClearChannelAnalyzeTable(ChannelAnalyze);
        ChannelAnalyze.Mode = 4;
        for (int k = 0; k < n; ++k) {
            const int base = 2 + 4 * k;
            try {
                auto record = std::make_unique<ZVDM_ChannelAnalyzeRecord>();
                record->Value = static_cast<int>((entry(base) & 0xFF) << 8 | (entry(base + 1) & 0xFF));
                record->Byte1 = static_cast<uint8_t>(entry(base + 2));
                record->Byte2 = static_cast<uint8_t>(entry(base + 3));
                ChannelAnalyze.Records.push_back(std::move(record));
            } catch (const std::bad_alloc&) {
                // Records appended before the failure stay in the table, but IsValid is not set by
                // this call.
                return Fail(ZVDM_ERR_NO_MEMORY);
            }
        }
        ChannelAnalyze.IsValid = true;
    } else if (mode & 0x08) {
        if (entryCount < 30) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        ClearChannelAnalyzeTable(ChannelAnalyze);
        ChannelAnalyze.IsValid = true;
        ChannelAnalyze.Mode = 8;
        for (size_t i = 0; i < 15; ++i) {
            // Entries 0 to 14 go to ListB and 15 to 29 to ListA, each cut to its low byte.
            ChannelAnalyze.ListB[i] = static_cast<uint8_t>(entry(static_cast<int>(i)));
            ChannelAnalyze.ListA[i] = static_cast<uint8_t>(entry(static_cast<int>(i + 15)));
        }
    } else {
        return Fail(ZVDM_ERR_PARAMETER);
    }
    SetLastResult(0);
    return 0;
}

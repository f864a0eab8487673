// Host commands 0xB2 (a second set of ISO commands) and 0xB5 (custom commands of
// manufacturer 0x04 without mode byte or UID): requests from fields of bank 10, answers into
// bank 10 and the ISO table.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

// ---- 0xB2 -------------------------------------------------------------------------------------

int ZVDM_TransponderTables::BuildIsoCmdB2Request(uint8_t subCommand, uint8_t* request, int size) {
    // Returns the request length or a negative error. Here the writer keeps the position itself,
    // so the length comes from Length().
    if (!request) return ZVDM_ERR_NULL_POINTER;
    ZVDM_RequestWriter out(Store, request, size);
    ZV_TRY(out.Put(subCommand));
    // This request is the single sub-command byte. It leaves before the mode is read, so it does
    // not depend on that field.
    if (subCommand == 0x2B) return out.Length();
    uint8_t mode = 0;
    ZV_TRY(GetUInt8("03 10 14 01 01 00 00", &mode));
    switch (subCommand) {
        case 0x30:
            ZV_TRY(out.Put(mode));
            ZV_TRY(out.Raw({{"03 10 15 14 01 00 00", 1},
                            {"03 10 15 10 01 00 00", 1},
                            {"03 10 15 15 04 00 00", 4},
                            {"03 10 15 13 01 00 00", 1}}));
            break;
        case 0xB0:
            ZV_TRY(out.Put(mode));
            ZV_TRY(out.Raw({{"03 10 15 10 01 00 00", 1}, {"03 10 15 12 01 00 00", 1}}));
            // Bit 0x08 of the mode swaps the last one-byte field for a six-byte one: the request
            // is 10 bytes long with the bit set and 5 without it.
            if (mode & 0x08) {
                if (int rc = out.Raw({{"03 10 06 02 06 00 00", 6}}); rc < 0) return Fail(rc);
            } else {
                ZV_TRY(out.Raw({{"03 10 15 11 01 00 00", 1}}));
            }
            break;
        case 0xB1: {
            ZV_TRY(out.Put(mode));
            // The eight-byte field is sent only when the low mode bits are 1, which makes the
            // request 20 bytes long instead of 12.
            if ((mode & 0x07) == 1) ZV_TRY(out.Raw({{"03 10 15 02 08 00 00", 8}}));
            // The order of this list is the order in the request. It does not follow the field
            // numbers, so it must not be sorted.
            ZV_TRY(out.Raw({{"03 10 16 00 01 00 00", 1},
                            {"03 10 16 02 01 00 00", 1},
                            {"03 10 16 03 01 00 00", 1},
                            {"03 10 16 01 01 00 00", 1}}));
            const uint8_t zeros[6] = {};
            ZV_TRY(out.Put(zeros, 6));
            break;
        }
        case 0xB2:
            ZV_TRY(out.Put(mode));
            ZV_TRY(out.Raw({{"03 10 15 19 01 00 00", 1}}));
            break;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
    return out.Length();
}

int ZVDM_TransponderTables::ParseIsoCmdB2Response(const uint8_t* answer, int length, int) {
    // The sub-command comes from the bank and not from an argument, so its field must still hold
    // the value of the request being answered.
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    uint8_t subCommand = 0;
    ZV_TRY(GetUInt8(ZVDM_AID_B2_SUBCOMMAND, &subCommand));
    switch (subCommand) {
        case 0x2B:
            return ParseIsoCmdB2SystemInfo(answer, length);
        // 0xB1 is a request this class builds: its successful answer is no error.
        case 0x30:
        case 0xB0:
        case 0xB1:
        case 0xB2:
            return 0;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
}

int ZVDM_TransponderTables::ParseIsoCmdB2SystemInfo(const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    // The lookup runs before the full length check, so a short but non-empty answer without a
    // matching item returns the lookup's error.
    const int index = FindAddressedIsoItem(0x02, false, true, false);
    if (index < 0) return index;
    // The six information bytes must all be in the answer.
    if (length < 6) return ZVDM_ERR_NO_PROTOCOL_DATA;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    std::memcpy(item.B2SysInfo.data(), answer, 6);
    // Set after the copy, so the flag is raised only when all six bytes are in the item. Later
    // bytes of the answer are ignored.
    item.IsB2SysInfo = true;
    return 0;
}

// ---- 0xB5 -------------------------------------------------------------------------------------

int ZVDM_TransponderTables::BuildIsoCustCmdB5Request(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t manufacturer = 0;
    ZV_TRY(GetUInt8(ZVDM_AID_B5_MANUFACTURER, &manufacturer));
    // Checked before anything is written, so another manufacturer leaves the request buffer
    // untouched.
    if (manufacturer != 0x04) return Fail(ZVDM_ERR_UNSUPPORTED);
    ZVDM_RequestWriter out(Store, request, size);
    ZV_TRY(out.Put(subCommand));
    switch (subCommand) {
        case 0x1B:
            ZV_TRY(out.Raw({{"03 10 86 02 04 00 00", 4}}));
            break;
        case 0x39:
            ZV_TRY(out.Raw({{"03 10 86 06 01 00 00", 1}}));
            break;
        case 0x3A:
            ZV_TRY(out.Raw({{"03 10 86 07 01 00 00", 1}, {"03 10 86 08 01 00 00", 1}}));
            break;
        // These two requests consist of the sub-command byte alone.
        case 0x3C:
        case 0x60:
            break;
        case 0x3E:
            ZV_TRY(out.Raw({{"03 10 86 09 01 00 00", 1}}));
            break;
        case 0x4B:
            ZV_TRY(out.Raw({{"03 10 86 10 16 00 00", 16}, {"03 10 86 26 04 00 00", 4}}));
            break;
        case 0xA5:
            ZV_TRY(out.Raw({{"03 10 89 00 01 00 00", 1}, {"03 10 89 01 03 00 00", 3}}));
            break;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
    return out.Length();
}

int ZVDM_TransponderTables::ParseIsoCustCmdB5Response(uint8_t subCommand, const uint8_t* answer, int length) {
    // The manufacturer is checked before the pointer, so an unsupported one is reported even when
    // answer is null.
    uint8_t manufacturer = 0;
    ZV_TRY(GetUInt8(ZVDM_AID_B5_MANUFACTURER, &manufacturer));
    if (manufacturer != 0x04) return ZVDM_ERR_UNSUPPORTED;
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    // Applies to every sub-command, although 0x3A is the only one here that writes to the table.
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    // Every store takes bytes that must be in the answer.
    auto store = [&](const char* aid, int n) -> int {
        if (length < n) return ZVDM_ERR_NO_PROTOCOL_DATA;
        const int rc = SetBytes(aid, answer, n);
        return rc < 0 ? rc : 0;
    };
    switch (subCommand) {
        case 0x1B:
            return store("03 10 87 02 02 00 00", 2);
        case 0x39:
            return store("03 10 87 04 03 00 00", 3);
        case 0x3A: {
            if (length < 2) return ZVDM_ERR_NO_PROTOCOL_DATA;
            // Count and block size stay in the bank even if the item lookup or the length check
            // below fails.
            ZV_TRY(SetUInt8("03 10 87 08 01 00 00", answer[0]));
            ZV_TRY(SetUInt8("03 10 87 09 01 00 00", answer[1]));
            const int count = answer[0];
            const int blockSize = answer[1];
            // The request carries no UID, so the blocks go to the item marked as selected.
            const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
            if (index < 0) return Fail(ZVDM_ERR_UNSUPPORTED);
            // The whole answer is measured before the item changes, so a short one leaves the
            // table as it was. Two blocks of 4 bytes need 2 + 8 = 10 bytes; the largest case, 255
            // * 255 + 2, fits an int.
            if (2 + count * blockSize > length) return ZVDM_ERR_NO_PROTOCOL_DATA;
            ZV_TRY(SetTableUInt32(index, ZVDM_TABLE_ISO, FIELD_BLOCK_SIZE, static_cast<uint32_t>(blockSize)));
            // Blocks follow each other without status bytes and are stored from block 0 on. With
            // size 4, block 1 is read from answer bytes 6 to 9. A count of 0 changes just the
            // block size.
            for (int i = 0; i < count; ++i)
                ZV_TRY(SetTableBlockBytes(index, ZVDM_TABLE_ISO, FIELD_RX_DB, static_cast<unsigned>(i),
                                          answer + 2 + i * blockSize, blockSize));
            return 0;
        }
        case 0x3C:
            return store("03 10 88 00 32 00 00", 32);
        case 0x3E:
            return store("03 10 87 10 01 00 00", 1);
        case 0x4B:
            return store("03 10 87 11 01 00 00", 1);
        case 0x60:
            return store("03 10 87 12 08 00 00", 8);
        case 0xA5:
            // Nothing is stored for this sub-command, so an answer of length 0 is accepted.
            return 0;
        default:
            return ZVDM_ERR_UNSUPPORTED;
    }
}

// Host command 0xB0 (ISO 15693 transponder commands): request data built from the fields
// in bank 10 and the ISO table, answers taken apart into bank 10 and the ISO table.
//
// The mode byte's bits 0-2 say whom a request concerns: 0 the first item of the table
// (non-addressed), 1 the transponder whose UID stands in bank 10 (addressed), 2 the
// selected transponder. Every byte written into a request and every byte read from an
// answer is checked against the buffer's size and the answer's length.
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

namespace {

// Requests of command 0xB0 are built here and their answers filed, with BuildIsoCmdRequest and
// ParseIsoCmdResponse branching by sub-command. Both directions use FindAddressedIsoItem to get
// from the mode byte to a table item. The parsers take mode, UID and block numbers from the store
// again, so these fields must stay unchanged until the answer is parsed. IsoItemCount is the
// number of table slots in use, counted from the front. The Append helpers take their fields from
// a table of field names, which lets 0xB3 and 0xB4 share them.
constexpr const char* kSubCommand = ZVDM_AID_B0_SUBCOMMAND;
constexpr const char* kMode = ZVDM_AID_B0_MODE;
constexpr const char* kModeExtendedAddress = "03 10 08 01 01 05 01";
constexpr const char* kUid = "03 10 110 00 96 00 00";
constexpr const char* kUidLength = "03 10 09 00 01 00 00";
constexpr const char* kBankByte = "03 10 09 01 01 00 00";
constexpr const char* kBankNumber = "03 10 09 01 01 00 02";
constexpr const char* kBankAccessFlag = "03 10 09 01 01 07 01";
constexpr const char* kAccessLength = "03 10 24 00 01 00 00";
constexpr const char* kAccessData = "03 10 24 01 31 00 00";
constexpr const char* kFirstBlockExtended = "03 10 09 02 02 00 00";
constexpr const char* kFirstBlock = "03 10 09 03 01 00 00";
constexpr const char* kBlockCount = "03 10 09 04 01 00 00";
constexpr const char* kWriteBlockSize = "03 10 09 05 01 00 00";
constexpr const char* kConfigBlock = "03 10 09 06 01 00 00";
constexpr const char* kRecordCount = "03 10 10 01 01 00 00";
constexpr const char* kAnswerBlockCount = "03 10 10 02 01 00 00";
constexpr const char* kAnswerBlockSize = "03 10 10 03 01 00 00";
constexpr const char* kSelectFormat = "03 10 10 06 01 00 00";
constexpr int kSelectDataAddress = 2048;              // block 64 of bank 10
constexpr int kInventoryExtraAddress = 10 * 32 + 12;  // "03 10 10 12 ..", bank 10
constexpr int kMaxRequest = 65536;

const ZVDM_IsoRequestFields kB0Fields{
    kMode,         kUid,        kUidLength,          kBankByte,   kBankNumber, kBankAccessFlag,
    kAccessLength, kAccessData, kFirstBlockExtended, kFirstBlock, kBlockCount, kWriteBlockSize};

constexpr int kNonAddressed = 0;
constexpr int kAddressed = 1;
constexpr int kSelected = 2;

// For these types the UID field can hold an EPC, with or without a TID behind it, which is what
// AppendUid has to tell apart.
bool IsUhfLike(uint8_t trType) {
    return trType == 0x84 || trType == 0x09;
}

}  // namespace

// ---- finding the item ------------------------------------------------------------------------

int ZVDM_TransponderTables::AppendIsoItem() {
    // The count is also the index of the next free slot: with 3 items in use, slot 3 is returned
    // and the count becomes 4. A slot without an object is treated like a full table.
    if (IsoItemCount >= IsoItems.size() || !IsoItems[IsoItemCount]) return ZVDM_ERR_ARRAY_BOUNDARY;
    return static_cast<int>(IsoItemCount++);
}

// Index of the item that a request or answer concerns, or an error. lengthForm: the UID has
// the length of "03 10 09 00" when mode bit 4 is set (else 8 bytes). singleFallback: with
// nothing selected, a lone ISO 14443 item stands in. appendUnknown: an unknown UID gets a
// new item keyed by it.
int ZVDM_TransponderTables::FindAddressedIsoItem(uint8_t mode, bool lengthForm, bool singleFallback,
                                                 bool appendUnknown, const ZVDM_IsoRequestFields* fields) {
    const ZVDM_IsoRequestFields& f = fields ? *fields : kB0Fields;
    // This tests whether the table has slots, not whether they are in use. Non-addressed mode can
    // therefore return slot 0 while IsoItemCount is still 0.
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    switch (mode & 0x07) {
        case kNonAddressed:
            return 0;
        case kAddressed: {
            uint8_t uidLength = 8;
            if (lengthForm && (mode & 0x10)) ZV_TRY(GetUInt8(f.uidLength, &uidLength));
            if (uidLength > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
            uint8_t uid[ZVDM_SNR_MAX] = {};
            ZV_TRY(GetBytes(f.uid, uid, static_cast<int>(ZVDM_SNR_MAX)));
            // The search compares serial numbers as upper-case hex text, two digits a byte, so a
            // UID starting with the bytes E0 04 becomes "E004...". Only the first uidLength bytes
            // of the field count; what lies behind them does not affect the match.
            static const char digits[] = "0123456789ABCDEF";
            std::string text;
            for (size_t i = 0; i < uidLength; ++i) {
                text.push_back(digits[uid[i] >> 4]);
                text.push_back(digits[uid[i] & 0x0F]);
            }
            const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_SNR, text);
            if (index >= 0 || !appendUnknown) return index;
            const int added = AppendIsoItem();
            if (added < 0) return added;
            // Only the key is stored. The type, block size and flags of the new item are left for
            // the parser that asked for it.
            std::memcpy(IsoItems[static_cast<size_t>(added)]->Snr.data(), uid, uidLength);
            return added;
        }
        case kSelected: {
            const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
            if (index >= 0 || !singleFallback) return index;
            if (IsoItemCount == 1 && IsoItems[0] &&
                (IsoItems[0]->TrType == 0x04 || IsoItems[0]->TrType == 0x05))
                return 0;
            return index;
        }
        default:
            return ZVDM_ERR_UNKNOWN_ADDRESS_MODE;
    }
}

// ---- request parts ---------------------------------------------------------------------------

// The UID of an addressed block request; for an EPC followed by its TID only the TID part.
int ZVDM_TransponderTables::AppendUid(const ZVDM_IsoRequestFields& f, uint8_t mode, ZVDM_IsoTableItem& item,
                                      bool epcTidRule, uint8_t* request, int size, int& pos) {
    ZVDM_RequestWriter out(Store, request, size, pos);
    const bool lengthByte = (mode & 0x10) != 0;
    uint8_t uidLength = 8;
    if (lengthByte) ZV_TRY(GetUInt8(f.uidLength, &uidLength));
    if (uidLength > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
    uint8_t uid[ZVDM_SNR_MAX] = {};
    ZV_TRY(GetBytes(f.uid, uid, static_cast<int>(ZVDM_SNR_MAX)));
    if (epcTidRule && IsUhfLike(item.TrType)) {
        if (item.InfoByte == 2) {
            // The upper five bits of the first PC byte give the EPC length in 16-bit words. For
            // 0x30 that is 6 words, so k = 12, and a 20-byte UID leaves an 8-byte TID starting at
            // byte 12.
            uint8_t k = static_cast<uint8_t>((item.EpcPc[0] >> 3) * 2);
            // This bit says that an extra PC word is included in the length, so its two bytes are
            // taken off again: 0x3A gives 7 words or 14 bytes, and k = 12.
            if (item.EpcPc[0] & 0x02) k = static_cast<uint8_t>(k - 2);
            // If the EPC fills the whole UID there is no TID to send, and the request fails
            // instead of carrying an empty address.
            if (k >= uidLength) return ZVDM_ERR_TID_MISSING;
            const uint8_t tidLength = static_cast<uint8_t>(uidLength - k);
            // The length byte may be left out only for a TID of exactly 8 bytes with mode bit 4
            // clear.
            if (lengthByte || tidLength != 8) ZV_TRY(out.Put(tidLength));
            return out.Put(uid + k, tidLength);
        }
        if (lengthByte || uidLength != 8) ZV_TRY(out.Put(uidLength));
        return out.Put(uid, uidLength);
    }
    if (lengthByte) ZV_TRY(out.Put(uidLength));
    // Other transponder types get the UID as it stands: its length and that many bytes with mode
    // bit 4, or a bare 8 bytes without it.
    return out.Put(uid, lengthByte ? uidLength : 8);
}

// The bank byte and, when its bit 7 says so and accessData is asked for, the access data:
// their length and that many bytes of the 31-byte field.
int ZVDM_TransponderTables::AppendBankPart(const ZVDM_IsoRequestFields& f, bool accessData, uint8_t* request,
                                           int size, int& pos) {
    ZVDM_RequestWriter out(Store, request, size, pos);
    ZV_TRY(out.Byte(f.bankByte));
    bool withAccess = false;
    ZV_TRY(GetBool(f.bankAccessFlag, &withAccess));
    // Sub-commands 0x22 and 0x2C ask for no access data, so for them the bank byte goes out alone
    // whatever its bit 7 says.
    if (!accessData || !withAccess) return 0;
    uint8_t length = 0;
    ZV_TRY(out.Byte(f.accessLength, &length));
    uint8_t data[31] = {};
    if (length > sizeof data) return ZVDM_ERR_ARRAY_BOUNDARY;
    ZV_TRY(GetBytes(f.accessData, data, static_cast<int>(sizeof data)));
    return out.Put(data, length);
}

// Mode bit 5 chooses the long form, a bank part and a two-byte block number; otherwise one byte
// holds the block number, which ends at 255. The block count follows in both forms, so the short
// form always adds two bytes.
int ZVDM_TransponderTables::AppendBlockAddress(const ZVDM_IsoRequestFields& f, uint8_t mode, bool accessData,
                                               uint8_t* request, int size, int& pos) {
    ZVDM_RequestWriter out(Store, request, size, pos);
    if (mode & 0x20) {
        ZV_TRY(AppendBankPart(f, accessData, request, size, pos));
        uint8_t first[2] = {};
        ZV_TRY(GetBytes(f.firstBlockExtended, first, 2));
        ZV_TRY(out.Put(first, 2));
    } else {
        uint8_t first = 0;
        ZV_TRY(GetUInt8(f.firstBlock, &first));
        ZV_TRY(out.Put(first));
    }
    uint8_t count = 0;
    ZV_TRY(GetUInt8(f.blockCount, &count));
    return out.Put(count);
}

// Steps of a block write after the UID part: block address (with access data), the item's
// block size, then the blocks from the item's blocks-to-write area of the bank.
int ZVDM_TransponderTables::AppendBlockWrite(const ZVDM_IsoRequestFields& f, uint8_t mode,
                                             ZVDM_IsoTableItem& item, uint8_t* request, int size, int& pos) {
    ZV_TRY(AppendBlockAddress(f, mode, true, request, size, pos));
    uint32_t first = 0;
    // Without mode bit 5 the request names no bank, and the blocks are then taken from bank 3.
    // ParseIsoReadBlocksResponse uses the same default, so short-form reads and writes concern the
    // same bank.
    uint8_t bank = 3;
    if (mode & 0x20) {
        ZV_TRY(GetUInt32(f.firstBlockExtended, &first));
        ZV_TRY(GetUInt8(f.bankNumber, &bank));
    } else {
        ZV_TRY(GetUInt32(f.firstBlock, &first));
    }
    uint8_t count = 0;
    ZV_TRY(GetUInt8(f.blockCount, &count));
    // The block size comes from the item, not from the field. The field is overwritten so that the
    // bank shows what was really sent.
    ZV_TRY(SetUInt8(f.writeBlockSize, item.BlockSize));
    ZVDM_RequestWriter out(Store, request, size, pos);
    ZV_TRY(out.Put(item.BlockSize));
    // This is a fixed ceiling and does not depend on the caller's buffer, whose size is passed on
    // to GetBlockForRequest. Ten blocks of 4 bytes at position 12 count as 40 + 12 + 5 = 57.
    if (static_cast<long>(item.BlockSize) * count + pos + 5 > kMaxRequest) return ZVDM_ERR_SEND_BUFFER_FULL;
    // Each call appends one block and moves pos on. The first failing block ends the write, and a
    // count of 0 adds nothing after the block size.
    for (uint32_t i = 0; i < count; ++i)
        ZV_TRY(item.GetBlockForRequest(0x24, request, size, pos, bank, static_cast<int>(first + i)));
    return 0;
}

// ---- builders --------------------------------------------------------------------------------

int ZVDM_TransponderTables::BuildIsoCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    // The first four build their whole request themselves, including sub-command and mode, so they
    // must branch off before anything is written here.
    switch (subCommand) {
        case 0x24:
            return BuildIsoWriteBlocksRequest(request, size);
        case 0x27:
            return BuildIsoWriteAfiRequest(request, size);
        case 0x29:
            return BuildIsoWriteDsfidRequest(request, size);
        case 0xA1:
            return BuildIsoCmdA1Request(request, size);
        case 0x01:
        case 0x02:
        case 0x22:
        case 0x23:
        case 0x25:
        case 0x26:
        case 0x28:
        case 0x2A:
        case 0x2B:
        case 0x2C:
        case 0xA0:
        case 0xC0:
            break;
        default:
            return 0;  // not a request this reader class builds
    }
    // A desktop reader answers a select with its format byte and data.
    if (subCommand == 0x25 && IsDesktopReader()) ZV_TRY(SetBool(kModeExtendedAddress, true));
    // The mode is read only now because the step above may have changed it. The byte sent and the
    // one ParseIsoSelectResponse later reads must both carry the flag, or the format byte would
    // not be looked for.
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    const bool addressed = (mode & 0x07) == kAddressed;
    int pos = 0;
    ZVDM_RequestWriter out(Store, request, size, pos);
    ZV_TRY(out.Put(subCommand));
    ZV_TRY(out.Put(mode));
    uint8_t uid[ZVDM_SNR_MAX] = {};
    // The UID field is read for every sub-command, even if the request turns out to need no UID;
    // the cases below decide whether it is sent.
    ZV_TRY(GetBytes(kUid, uid, static_cast<int>(ZVDM_SNR_MAX)));

    switch (subCommand) {
        case 0x01: {
            uint8_t byte = 0;
            // The mode bits mean something else in an inventory: bits 6, 4 and 3 each add an
            // optional part. The parts go out in exactly this order.
            if (mode & 0x40) {
                ZV_TRY(GetUInt8("03 10 08 16 01 00 00", &byte));
                ZV_TRY(out.Put(byte));
            }
            if (mode & 0x10) {
                ZV_TRY(GetUInt8("03 10 09 07 01 00 00", &byte));
                ZV_TRY(out.Put(byte));
            }
            if (mode & 0x08) {
                uint8_t n = 0;
                ZV_TRY(GetUInt8("03 10 10 11 01 00 00", &n));
                ZV_TRY(out.Put(n));
                // The count byte is sent whatever its value, but extra bytes follow only for a
                // count of 1 or 2.
                if (n == 1 || n == 2) {
                    uint8_t extra[2] = {};
                    ZV_TRY(GetBytesAt(kInventoryExtraAddress, extra, n, 10));
                    ZV_TRY(out.Put(extra, n));
                }
            }
            break;
        }
        case 0x02:  // stay quiet always names its transponder
            ZV_TRY(out.Put(uid, 8));
            break;
        case 0x22:
        case 0x2C:
            // These sub-commands send a plain 8-byte UID with no length byte, whatever mode bit 4
            // says, and need no table item.
            if (addressed) ZV_TRY(out.Put(uid, 8));
            ZV_TRY(AppendBlockAddress(kB0Fields, mode, false, request, size, pos));
            break;
        case 0x23:
            if (addressed) {
                // An addressed read needs the item for the EPC-plus-TID rule, so the transponder
                // must already be in the table. A non-addressed or selected read is built without
                // a lookup.
                const int index = FindAddressedIsoItem(mode, true, false, false);
                if (index < 0) return index;
                ZV_TRY(AppendUid(kB0Fields, mode, *IsoItems[static_cast<size_t>(index)], true, request, size,
                                 pos));
            }
            ZV_TRY(AppendBlockAddress(kB0Fields, mode, true, request, size, pos));
            break;
        case 0x25:
            if (mode & 0x40) {
                uint8_t byte = 0;
                ZV_TRY(GetUInt8("03 10 09 08 01 00 00", &byte));
                ZV_TRY(out.Put(byte));
            }
            if (addressed) {
                // A select sends the UID whole, with no EPC cut off as in a block read, so it can
                // also be built for a transponder that is not in the table.
                if (mode & 0x10) {
                    uint8_t uidLength = 0;
                    ZV_TRY(GetUInt8(kUidLength, &uidLength));
                    if (uidLength > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
                    ZV_TRY(out.Put(uidLength));
                    ZV_TRY(out.Put(uid, uidLength));
                } else {
                    ZV_TRY(out.Put(uid, 8));
                }
            }
            break;
        case 0x26:
        case 0x28:
        case 0x2A:
        case 0x2B:
            if (addressed) ZV_TRY(out.Put(uid, 8));
            break;
        case 0xA0: {
            if (addressed) ZV_TRY(out.Put(uid, 8));
            uint8_t block = 0;
            ZV_TRY(GetUInt8(kConfigBlock, &block));
            ZV_TRY(out.Put(block));
            break;
        }
        default:  // 0xC0: sub-command and mode byte only
            break;
    }
    return pos;
}

int ZVDM_TransponderTables::BuildIsoWriteBlocksRequest(uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    int pos = 0;
    ZVDM_RequestWriter out(Store, request, size, pos);
    ZV_TRY(out.Put(0x24));
    ZV_TRY(out.Put(mode));
    // A write needs an item in every address mode, because the block size and the data come from
    // it. In selected mode a lone ISO 14443 item will do even if it is not marked as selected.
    const int index = FindAddressedIsoItem(mode, true, true, false);
    if (index < 0) return index;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    if ((mode & 0x07) == kAddressed) ZV_TRY(AppendUid(kB0Fields, mode, item, true, request, size, pos));
    ZV_TRY(AppendBlockWrite(kB0Fields, mode, item, request, size, pos));
    return pos;
}

int ZVDM_TransponderTables::BuildIsoWriteAfiRequest(uint8_t* request, int size) {
    return BuildIsoWriteByteRequest(0x27, &ZVDM_IsoTableItem::Afi, request, size);
}

int ZVDM_TransponderTables::BuildIsoWriteDsfidRequest(uint8_t* request, int size) {
    // The item keeps its DSFID in InfoByte, where ParseIsoSystemInfoResponse also puts it. For the
    // UHF types AppendUid reads the same member as the sign that a TID follows the EPC, so its
    // meaning depends on TrType.
    return BuildIsoWriteByteRequest(0x29, &ZVDM_IsoTableItem::InfoByte, request, size);
}

// Write AFI and write DSFID: sub-command, mode, the UID when addressed, and the item's byte.
int ZVDM_TransponderTables::BuildIsoWriteByteRequest(uint8_t subCommand, uint8_t ZVDM_IsoTableItem::*byte,
                                                     uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    // The lookup comes before the first write, so a missing item leaves the request buffer
    // untouched. The UID is compared in its 8-byte form, matching the 8 bytes sent below.
    const int index = FindAddressedIsoItem(mode, false, true, false);
    if (index < 0) return index;
    // This writer is given no outside position and counts for itself, which is why the result is
    // taken from Length().
    ZVDM_RequestWriter out(Store, request, size);
    ZV_TRY(out.Put(subCommand));
    ZV_TRY(out.Put(mode));
    if ((mode & 0x07) == kAddressed) ZV_TRY(out.Raw(kUid, 8));
    ZV_TRY(out.Put((*IsoItems[static_cast<size_t>(index)]).*byte));
    return out.Length();
}

int ZVDM_TransponderTables::BuildIsoCmdA1Request(uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    // Only the addressed form is supported, since the request always carries an 8-byte UID.
    if ((mode & 0x07) != kAddressed) return Fail(ZVDM_ERR_UNSUPPORTED);
    uint8_t block = 0;
    ZV_TRY(GetUInt8(kConfigBlock, &block));
    const int index = FindAddressedIsoItem(mode, false, false, false);
    if (index < 0) return index;
    int pos = 0;
    ZVDM_RequestWriter out(Store, request, size, pos);
    uint8_t uid[8] = {};
    ZV_TRY(GetBytes(kUid, uid, 8));
    ZV_TRY(out.Put(0xA1));
    ZV_TRY(out.Put(mode));
    ZV_TRY(out.Put(uid, 8));
    ZV_TRY(out.Put(block));
    // The block data start at byte 11, after sub-command, mode, 8 UID bytes and block number. They
    // come from bank 3 of the item, and pos is moved on behind them.
    ZV_TRY(IsoItems[static_cast<size_t>(index)]->GetBlockForRequest(0xA1, request, size, pos, 3, block));
    return pos;
}

// ---- answers -----------------------------------------------------------------------------------

int ZVDM_TransponderTables::ParseIsoCmdResponse(const uint8_t* answer, int length, int status) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    if (length < 0) return ZVDM_ERR_RESPONSE_LENGTH;
    uint8_t subCommand = 0;
    ZV_TRY(GetUInt8(kSubCommand, &subCommand));
    switch (subCommand) {
        case 0x01: {
            if (length < 1) {
                // An empty inventory answer resets the record count, so that the count of an
                // earlier inventory is not taken for this one. The status values 0x83 and 0x84 are
                // handed through to the caller; with others the missing data are the error.
                ZV_TRY(SetUInt8(kRecordCount, 0));
                return (status == 0x83 || status == 0x84) ? status : ZVDM_ERR_NO_PROTOCOL_DATA;
            }
            ZV_TRY(SetUInt8(kRecordCount, answer[0]));
            int pos = 1;
            int rc = 0;
            for (int r = 0; r < answer[0] && rc == 0; ++r) {
                // A full table stops the parse; what was read stays.
                if (IsoItemCount >= IsoItems.size() || !IsoItems[IsoItemCount]) {
                    rc = ZVDM_ERR_ARRAY_BOUNDARY;
                    break;
                }
                // StoreAnswerData moves pos to the next record. A slot counts as used only after
                // its record was stored completely, so a record that fails leaves the slot free
                // for the next inventory, and the items before it remain.
                rc = IsoItems[IsoItemCount]->StoreAnswerData(0x01, answer, length, pos, 0, 0);
                if (rc == 0) ++IsoItemCount;
            }
            // A fresh inventory leaves no transponder selected.
            for (size_t i = 0; i < std::min<size_t>(IsoItemCount, IsoItems.size()); ++i)
                if (IsoItems[i]) IsoItems[i]->IsSelected = false;
            return rc;
        }
        case 0x02: {
            uint8_t mode = 0;
            ZV_TRY(GetUInt8(kMode, &mode));
            // Stay quiet names its transponder whatever the addressing bits say.
            const int index =
                FindAddressedIsoItem(static_cast<uint8_t>((mode & ~0x07) | kAddressed), false, false, false);
            // The addressing bits are replaced by 1, so mode 0x12 is looked up as 0x11. A UID that
            // is not in the table is no error, as there is then no selection to clear.
            if (index >= 0) IsoItems[static_cast<size_t>(index)]->IsSelected = false;
            return 0;
        }
        case 0x22:
        case 0x24:
        case 0x27:
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0xA1:
        case 0xC0:
            return 0;
        case 0x23:
            return ParseIsoReadBlocksResponse(answer, length);
        case 0x25:
            return ParseIsoSelectResponse(answer, length);
        case 0x26:
            return ParseIsoResetToReadyResponse(answer, length);
        case 0x2B:
            return ParseIsoSystemInfoResponse(answer, length, status);
        case 0x2C:
            // With no data the reader's status is the result. This must come before the call,
            // which would report missing data instead.
            if (length < 1) return status;
            return ParseIsoSecurityStatusResponse(answer, length);
        case 0xA0:
            return ParseIsoCmdA0Response(answer, length);
        default:
            return ZVDM_ERR_UNSUPPORTED;
    }
}

// The answer is a block count, a block size and then one record for each block. It holds neither
// bank nor block numbers, so these come from the request's fields.
int ZVDM_TransponderTables::ParseIsoReadBlocksResponse(const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    ZV_TRY(SetUInt8(kAnswerBlockCount, answer[0]));
    const int count = answer[0];
    // An answer without blocks ends before the lookup, so it neither adds an item nor changes a
    // block size.
    if (count == 0) return 0;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    uint32_t first = 0;
    uint8_t bank = 3;
    if (mode & 0x20) {
        ZV_TRY(GetUInt32(kFirstBlockExtended, &first));
        ZV_TRY(GetUInt8(kBankNumber, &bank));
    } else {
        ZV_TRY(GetUInt32(kFirstBlock, &first));
    }
    // The rules are those of the block write, except that an unknown UID gets a new item to hold
    // the data.
    const int index = FindAddressedIsoItem(mode, true, true, true);
    if (index < 0) return index;
    if (length < 2) return ZVDM_ERR_NO_PROTOCOL_DATA;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    ZV_TRY(SetUInt8(kAnswerBlockSize, answer[1]));
    // The size is kept on the item because a later block write takes it from there.
    item.BlockSize = answer[1];
    item.IsDataRead = true;
    int pos = 2;
    // With first = 4 and a count of 3, the records go to blocks 4, 5 and 6. If one fails, the
    // blocks stored before it stay.
    for (int i = 0; i < count; ++i)
        ZV_TRY(item.StoreAnswerData(0x23, answer, length, pos, bank, static_cast<int>(first) + i));
    return 0;
}

int ZVDM_TransponderTables::ParseIsoSelectResponse(const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    if ((mode & 0x07) != kAddressed) return Fail(ZVDM_ERR_UNSUPPORTED);
    // The format is cleared first so that a select without a format byte does not leave the one of
    // an earlier select in the bank.
    ZV_TRY(SetUInt8(kSelectFormat, 0));
    if (mode & 0x20) {
        if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
        const uint8_t format = answer[0];
        ZV_TRY(SetUInt8(kSelectFormat, format));
        // Bytes [from, from + n) of the answer to bank 10 at the select data address + at.
        auto copy = [&](int from, int n, int at) -> int {
            if (from + n > length) return ZVDM_ERR_NO_PROTOCOL_DATA;
            return SetBytesAt(kSelectDataAddress + at, answer + from, n, 10);
        };
        switch (format) {
            case 1:
                ZV_TRY(copy(1, 4, 0));
                // The first copy also proves that the answer has at least 5 bytes, so answer[4]
                // may be read as a length only after it. With answer[4] = 6 the answer needs 11
                // bytes, and the six bytes land at 2052 to 2057.
                ZV_TRY(copy(5, answer[4], 4));
                break;
            case 2:
                ZV_TRY(copy(1, 4, 0));
                break;
            case 3:
                ZV_TRY(copy(1, 2, 0));
                ZV_TRY(copy(3, 1, 2));
                break;
            case 4:
                ZV_TRY(copy(1, 1, 0));
                break;
            default:
                break;
        }
    }
    // All items in use are deselected before the new one is marked, so at most one of them is
    // selected afterwards. If the UID is then not found, none is.
    for (size_t i = 0; i < std::min<size_t>(IsoItemCount, IsoItems.size()); ++i)
        if (IsoItems[i]) IsoItems[i]->IsSelected = false;
    const int index = FindAddressedIsoItem(mode, true, false, false);
    if (index < 0) return index;
    IsoItems[static_cast<size_t>(index)]->IsSelected = true;
    return 0;
}

// The item is found by its selected flag, not by the mode or the answer. Having no selected item
// is not an error.
int ZVDM_TransponderTables::ParseIsoResetToReadyResponse(const uint8_t* answer, int) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
    if (index >= 0) IsoItems[static_cast<size_t>(index)]->IsSelected = false;
    return 0;
}

int ZVDM_TransponderTables::ParseIsoSystemInfoResponse(const uint8_t* answer, int length, int status) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    const int index = FindAddressedIsoItem(mode, false, false, true);
    if (index < 0) return index;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    // Without data the reader's status is returned, and in selected mode the item also loses its
    // selection.
    if (length < 1) {
        if ((mode & 0x07) == kSelected) item.IsSelected = false;
        return status;
    }
    // DSFID, 8 UID bytes, AFI, memory size (2 or 3 bytes), IC reference.
    if (length < 13) return ZVDM_ERR_NO_PROTOCOL_DATA;
    // A non-addressed request learns the UID only from this answer. In the other modes the item
    // was found by its UID or its selected flag and keeps the number it has.
    if ((mode & 0x07) == kNonAddressed) std::memcpy(item.Snr.data(), answer + 1, 8);
    item.InfoByte = answer[0];
    item.Afi = answer[9];
    // One byte of DSFID, 8 of UID, 1 of AFI, 2 of memory size and 1 of IC reference make 13. A
    // length of 14 means a three-byte memory size, which moves the IC reference from byte 12 to
    // byte 13.
    if (length == 14) {
        std::memcpy(item.MemSize.data(), answer + 10, 3);
        item.IcRef = answer[13];
        item.MemSizeLen = 3;
    } else {
        std::memcpy(item.MemSize.data(), answer + 10, 2);
        item.IcRef = answer[12];
        item.MemSizeLen = 2;
    }
    // The low five bits hold the block size less one: 0x03 gives 4 bytes and 0x1F gives 32. If the
    // byte is zero, the item keeps its block size.
    if (answer[10] != 0) item.BlockSize = static_cast<uint8_t>((answer[10] & 0x1F) + 1);
    item.IsSnr = item.IsAfi = item.IsMemSize = item.IsDataRead = true;
    return 0;
}

int ZVDM_TransponderTables::ParseIsoSecurityStatusResponse(const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    ZV_TRY(SetUInt8(kAnswerBlockCount, answer[0]));
    const int count = answer[0];
    if (count == 0) return 0;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    uint32_t first = 0;
    ZV_TRY(GetUInt32((mode & 0x20) ? kFirstBlockExtended : kFirstBlock, &first));
    // The lookup does not say whether it found an item or added one, so the count before it is
    // kept and compared afterwards.
    const uint32_t before = IsoItemCount;
    const int index = FindAddressedIsoItem(mode, false, false, true);
    if (index < 0) return index;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    if (IsoItemCount != before) item.IsSnr = true;  // a new item keyed by the UID
    if (static_cast<size_t>(first) + count >= item.SecurityStatus.size()) return ZVDM_ERR_BUFFER_LENGTH;
    // One status byte follows for each block, so a count of 5 needs 6 bytes. Both range checks
    // must pass before the copy, which writes from the index of the first block on.
    if (length < 1 + count) return ZVDM_ERR_NO_PROTOCOL_DATA;
    std::memcpy(item.SecurityStatus.data() + first, answer + 1, static_cast<size_t>(count));
    return 0;
}

int ZVDM_TransponderTables::ParseIsoCmdA0Response(const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kMode, &mode));
    if ((mode & 0x07) != kAddressed) return Fail(ZVDM_ERR_UNSUPPORTED);
    uint8_t block = 0;
    ZV_TRY(GetUInt8(kConfigBlock, &block));
    const int index = FindAddressedIsoItem(mode, false, false, true);
    if (index < 0) return index;
    int pos = 0;
    // This answer has no count or size in front, so reading starts at byte 0. The block number is
    // the one the request sent, and the data go to bank 3, from which BuildIsoCmdA1Request takes
    // its block.
    return IsoItems[static_cast<size_t>(index)]->StoreAnswerData(0xA0, answer, length, pos, 3, block);
}

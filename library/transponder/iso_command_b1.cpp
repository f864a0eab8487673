// Host command 0xB1: custom and proprietary ISO 15693 commands of six IC manufacturers.
// The request is chosen by the manufacturer code and the sub-command in bank 10; most
// requests are the sub-command, the mode byte, the UID when addressed and a few fields of
// bank 10, so they are described by a table; the two that carry item blocks are built apart.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

namespace {

// Builder and parser both read this mode byte. Its low three bits choose the item: 0 is item 0, 1
// the item with the UID in kCustUid, 2 the selected item.
constexpr const char* kCustMode = "03 10 11 01 01 00 00";
constexpr const char* kManufacturer = ZVDM_AID_B1_MANUFACTURER;
constexpr const char* kCustUid = "03 10 11 06 08 00 00";

// How a row treats the UID of an addressed request: Uid copies it without looking in the ISO
// table, KnownUid first requires an item with that UID, None leaves it out.
enum class UidPart { None, Uid, KnownUid };

// The initializer_list does not own its elements. They live as long as the row because the rows
// are initialised in place in a static array; a row copied from a temporary would point at dead
// storage.
struct CustRequest {
    uint8_t manufacturer;
    uint8_t first, last;  // sub-command range
    UidPart uid;
    std::initializer_list<ZVDM_RequestWriter::Field> fields;
};

// Requests of the form: sub-command, mode, [UID], fields.
const CustRequest kRequests[] = {
    {0x02, 0xA0, 0xA0, UidPart::KnownUid, {}},
    {0x02, 0xA3, 0xA3, UidPart::KnownUid, {}},
    {0x02, 0xA1, 0xA2, UidPart::KnownUid, {{"03 10 13 28 01 00 00", 1}}},
    {0x02, 0xA4, 0xA4, UidPart::KnownUid, {{"03 10 13 28 01 00 00", 1}}},
    {0x02, 0xA6, 0xA6, UidPart::KnownUid, {{"03 10 12 15 04 00 00", 4}}},
    {0x02, 0xB1, 0xB1, UidPart::KnownUid, {{"03 10 12 14 01 00 00", 1}, {"03 10 12 15 04 00 00", 4}}},
    {0x02, 0xB3, 0xB3, UidPart::KnownUid, {{"03 10 12 14 01 00 00", 1}, {"03 10 12 15 04 00 00", 4}}},
    {0x02,
     0xB2,
     0xB2,
     UidPart::KnownUid,
     {{"03 10 12 19 01 00 00", 1}, {"03 10 12 20 01 00 00", 1}, {"03 10 12 21 01 00 00", 1}}},
    {0x04, 0xA0, 0xA1, UidPart::None, {{"03 10 12 26 01 00 00", 1}, {"03 10 12 27 01 00 00", 1}}},
    {0x04, 0xB0, 0xB1, UidPart::None, {{"03 10 12 26 01 00 00", 1}, {"03 10 12 27 01 00 00", 1}}},
    {0x04, 0xA2, 0xA6, UidPart::Uid, {}},
    {0x04, 0xB9, 0xBA, UidPart::Uid, {}},
    {0x04, 0xA7, 0xA7, UidPart::Uid, {{"03 10 12 07 02 00 00", 2}}},
    {0x04, 0xA8, 0xA8, UidPart::Uid, {}},
    {0x04, 0xB2, 0xB2, UidPart::Uid, {}},
    {0x04, 0xB3, 0xB4, UidPart::Uid, {{"03 10 12 09 01 00 00", 1}, {"03 10 12 10 04 00 00", 4}}},
    {0x04, 0xB5, 0xB5, UidPart::Uid, {{"03 10 12 09 01 00 00", 1}}},
    {0x04, 0xB6, 0xB6, UidPart::Uid, {{"03 10 12 04 01 00 00", 1}, {"03 10 12 05 01 00 00", 1}}},
    {0x04, 0xB7, 0xB7, UidPart::Uid, {{"03 10 12 04 01 00 00", 1}}},
    {0x04, 0xB8, 0xB8, UidPart::Uid, {{"03 10 11 04 01 00 00", 1}, {"03 10 11 05 01 00 00", 1}}},
    {0x04, 0xBB, 0xBB, UidPart::Uid, {{"03 10 12 06 01 00 00", 1}}},
    {0x05, 0x10, 0x10, UidPart::KnownUid, {{"03 10 12 28 01 00 00", 1}, {"03 10 12 29 01 00 00", 1}}},
    {0x05, 0x90, 0x90, UidPart::KnownUid, {{"03 10 12 28 01 00 00", 1}, {"03 10 12 29 01 00 00", 1}}},
    {0x05, 0xAB, 0xAB, UidPart::KnownUid, {{"03 10 13 01 01 00 00", 1}}},
    {0x07,
     0xA2,
     0xA2,
     UidPart::KnownUid,
     {{"03 10 11 14 01 00 00", 1},
      {"03 10 13 02 01 00 00", 1},
      {"03 10 13 03 04 00 00", 4},
      {"03 10 13 07 04 00 00", 4}}},
    {0x07, 0xA3, 0xA3, UidPart::KnownUid, {{"03 10 11 14 01 00 00", 1}}},
    {0x07, 0xA4, 0xA4, UidPart::Uid, {{"03 10 12 00 04 00 00", 4}}},
    {0x08, 0xA0, 0xA0, UidPart::None, {}},
    {0x08, 0xA1, 0xA1, UidPart::KnownUid, {{"03 10 13 11 01 00 00", 1}}},
    {0x08, 0xA2, 0xA2, UidPart::KnownUid, {}},
    {0x08, 0xA6, 0xA6, UidPart::KnownUid, {}},
    {0x16, 0xA0, 0xA0, UidPart::None, {{"03 10 12 22 04 00 00", 4}}},
    {0x16, 0xE4, 0xE4, UidPart::KnownUid, {{"03 10 12 22 04 00 00", 4}}},
};

}  // namespace

// The parser refuses other codes before its switch, whose default branch then stands for 0x16. A
// code added here also needs its own case there, or its answers are handled as those of 0x16.
bool ZVDM_TransponderTables::IsCustManufacturer(uint8_t code) {
    return code == 0x02 || code == 0x04 || code == 0x05 || code == 0x07 || code == 0x08 || code == 0x16;
}

// The item of the transponder in "03 10 11 06": by its UID when addressed, item 0 when not.
int ZVDM_TransponderTables::FindCustItem(uint8_t mode, bool appendUnknown) {
    // Has to come first, as mode 0 returns index 0 without looking at the table again.
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    switch (mode & 0x07) {
        case 0:
            return 0;
        case 1: {
            uint8_t uid[8] = {};
            ZV_TRY(GetBytes(kCustUid, uid, 8));
            // The lookup takes the UID as upper-case hex text, two digits per byte in stored
            // order: the bytes 0xE0 0x07 become "E007".
            static const char digits[] = "0123456789ABCDEF";
            std::string text;
            for (uint8_t b : uid) {
                text.push_back(digits[b >> 4]);
                text.push_back(digits[b & 0x0F]);
            }
            const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_SNR, text);
            // The builder passes false, so an unknown UID stops the request. The parser passes
            // true and gets a new item for it.
            if (index >= 0 || !appendUnknown) return index;
            const int added = AppendIsoItem();
            if (added < 0) return added;
            std::memcpy(IsoItems[static_cast<size_t>(added)]->Snr.data(), uid, 8);
            return added;
        }
        case 2:
            return LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
        default:
            return ZVDM_ERR_UNKNOWN_ADDRESS_MODE;
    }
}

// Returns the request length or a negative error; after an error the buffer may already be partly
// written. The two sub-commands that need item data are handled before the table is searched.
int ZVDM_TransponderTables::BuildIsoCustCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t manufacturer = 0, mode = 0;
    ZV_TRY(GetUInt8(kManufacturer, &manufacturer));
    ZV_TRY(GetUInt8(kCustMode, &mode));
    const bool addressed = (mode & 0x07) == 1;
    int pos = 0;
    // The writer advances pos itself, so the returned length, the reset for rows without a UID and
    // GetBlockForRequest all share one write position.
    ZVDM_RequestWriter out(Store, request, size, pos);
    // Writes the common start: two bytes, or ten with the UID when the low mode bits are 1. With
    // known set, the UID must already belong to an item; the lookup adds nothing to the table.
    auto head = [&](bool known) -> int {
        ZV_TRY(out.Put(subCommand));
        ZV_TRY(out.Put(mode));
        if (!addressed) return 0;
        if (known) {
            const int index = FindCustItem(mode, false);
            if (index < 0) return index;
        }
        return out.Raw(kCustUid, 8);
    };

    // Infineon 0x30: blocks of the item's TxData as the item holds them.
    if (manufacturer == 0x05 && subCommand == 0x30) {
        ZV_TRY(head(true));
        uint8_t first = 0, count = 0, blockSize = 0;
        ZV_TRY(GetUInt8("03 10 12 28 01 00 00", &first));
        ZV_TRY(GetUInt8("03 10 12 29 01 00 00", &count));
        ZV_TRY(GetUInt8("03 10 13 00 01 00 00", &blockSize));
        // Narrows the addressing to two cases. Mode 0x21 stays as it is and finds the item by UID,
        // while 0x22 becomes 0x20 and takes item 0, not the selected one.
        const int index = FindCustItem(static_cast<uint8_t>((mode & ~0x07) | (addressed ? 1 : 0)), false);
        if (index < 0) return index;
        const ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
        const uint8_t three[3] = {first, count, blockSize};
        ZV_TRY(out.Put(three, 3));
        // With first 4, count 2 and blockSize 4, from is 16 and n is 8, so TxData must hold at
        // least 24 bytes.
        const size_t from = static_cast<size_t>(first) * blockSize;
        const size_t n = static_cast<size_t>(count) * blockSize;
        if (from + n > item.TxData.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
        ZV_TRY(out.Put(item.TxData.data() + from, n));
        return pos;
    }
    // Texas Instruments 0xA5: one block of the item's bank-3 blocks, as a 0xB0 write sends it.
    if (manufacturer == 0x07 && subCommand == 0xA5) {
        ZV_TRY(head(true));
        ZV_TRY(out.Raw("03 10 12 00 04 00 00", 4));
        uint8_t block = 0;
        ZV_TRY(GetUInt8("03 10 11 04 01 00 00", &block));
        ZV_TRY(out.Put(block));
        const int index = FindCustItem(static_cast<uint8_t>((mode & ~0x07) | (addressed ? 1 : 0)), false);
        if (index < 0) return index;
        // Writes into request directly, not through the writer. In an addressed request pos is 15
        // here: ten bytes of head, four field bytes and the block number.
        ZV_TRY(IsoItems[static_cast<size_t>(index)]->GetBlockForRequest(0x24, request, size, pos, 3, block));
        return pos;
    }
    for (const CustRequest& r : kRequests) {
        if (r.manufacturer != manufacturer || subCommand < r.first || subCommand > r.last) continue;
        // For a None row head still writes the UID when addressed, and the reset below drops it.
        // Manufacturer 0x04, sub-command 0xA0 and mode 0x01 take pos to 10, back to 2, then to 4
        // after two one-byte fields.
        ZV_TRY(head(r.uid == UidPart::KnownUid));
        // Requests without a UID part ignore the addressing bits.
        if (r.uid == UidPart::None) pos = 2;
        ZV_TRY(out.Raw(r.fields));
        return pos;
    }
    return Fail(ZVDM_ERR_UNSUPPORTED);
}

// Returns 0 or a negative error. The manufacturer is read from the bank again, so that field must
// still hold the code the request was built with.
int ZVDM_TransponderTables::ParseIsoCustCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    uint8_t manufacturer = 0;
    ZV_TRY(GetUInt8(kManufacturer, &manufacturer));
    if (!IsCustManufacturer(manufacturer)) return ZVDM_ERR_UNSUPPORTED;
    if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
    // Sub-commands that store nothing do not look at the length again, so without this check a
    // negative one would be accepted.
    if (length < 0) return ZVDM_ERR_RESPONSE_LENGTH;
    // Single bytes of an answer; only the STMicroelectronics answers must not be empty.
    auto storeByte = [&](const char* aid) -> int {
        if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
        const int rc = SetUInt8(aid, answer[0]);
        return rc < 0 ? rc : 0;
    };
    auto storeBytes = [&](const char* aid, int n) -> int {
        if (length < n) return ZVDM_ERR_NO_PROTOCOL_DATA;
        if (int rc = SetBytes(aid, answer, n); rc < 0) return rc;
        return 0;
    };
    switch (manufacturer) {
        case 0x02:
            if (subCommand == 0xA0 || subCommand == 0xA3) return storeByte("03 10 13 29 01 00 00");
            if ((subCommand >= 0xA1 && subCommand <= 0xA4) || subCommand == 0xA6 ||
                (subCommand >= 0xB1 && subCommand <= 0xB3))
                return 0;
            return ZVDM_ERR_UNSUPPORTED;
        case 0x04: {
            // The accepted values, 0xA0 to 0xA8 and 0xB0 to 0xBB, are those kRequests has for this
            // manufacturer. A new row in the gap needs a change here too.
            if (subCommand < 0xA0 || subCommand > 0xBB || (subCommand >= 0xA9 && subCommand <= 0xAF))
                return ZVDM_ERR_UNSUPPORTED;
            if (subCommand == 0xA8) return storeBytes("03 10 17 03 12 00 00", 12);
            if (subCommand == 0xB2) return storeBytes("03 10 17 01 02 00 00", 2);
            if (subCommand != 0xB8) return 0;
            ZV_TRY(storeByte("03 10 17 00 01 00 00"));
            // A nonzero byte also makes sure the transponder has an item: an unknown UID is
            // appended in addressed mode, while selected mode fails if no item is selected. Mode 0
            // needs no item.
            if (answer[0] == 0) return 0;
            uint8_t mode = 0;
            ZV_TRY(GetUInt8(kCustMode, &mode));
            if ((mode & 0x07) == 0) return 0;
            const int index = FindCustItem(mode, true);
            return index < 0 ? index : 0;
        }
        case 0x05: {
            if (subCommand == 0x90) return 0;
            if (subCommand != 0x10) return ZVDM_ERR_UNSUPPORTED;
            if (length < 2) return ZVDM_ERR_NO_PROTOCOL_DATA;
            // Both header bytes reach the bank before the blocks are checked, so they stay there
            // if a later step fails.
            ZV_TRY(SetUInt8("03 10 17 28 01 00 00", answer[0]));
            ZV_TRY(SetUInt8("03 10 17 29 01 00 00", answer[1]));
            uint8_t first = 0, mode = 0;
            // The start block is taken from the request field, not from the answer, so the field
            // must not change between the two.
            ZV_TRY(GetUInt8("03 10 12 28 01 00 00", &first));
            ZV_TRY(GetUInt8(kCustMode, &mode));
            const int index = FindCustItem(mode, true);
            if (index < 0) return index;
            ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
            const int count = answer[0];
            const size_t blockSize = answer[1];
            item.BlockSize = answer[1];
            int pos = 2;
            // Each round takes one status byte and one block. With first 3, count 2 and block size
            // 4, the answer needs 2 + 2 * 5 = 12 bytes and fills RxData from 12 to 19. Blocks
            // stored before a failing round are kept.
            for (int i = 0; i < count; ++i) {
                const size_t block = static_cast<size_t>(first) + static_cast<size_t>(i);
                if (block >= item.SecurityStatus.size() || (block + 1) * blockSize > item.RxData.size())
                    return ZVDM_ERR_ARRAY_BOUNDARY;
                if (pos + 1 + static_cast<int>(blockSize) > length) return ZVDM_ERR_NO_PROTOCOL_DATA;
                item.SecurityStatus[block] = answer[pos++];
                // In the order received: this read does not reverse its blocks.
                std::memcpy(item.RxData.data() + block * blockSize, answer + pos, blockSize);
                pos += static_cast<int>(blockSize);
            }
            return 0;
        }
        case 0x07:
            if (subCommand == 0xA2 || subCommand == 0xA3) return storeByte("03 10 17 16 01 00 00");
            // Write requests: a successful answer carries nothing to store.
            if (subCommand == 0xA4 || subCommand == 0xA5) return 0;
            return ZVDM_ERR_UNSUPPORTED;
        case 0x08:
            return 0;
        default:  // 0x16
            if (subCommand == 0xA0) return storeByte("03 10 17 15 01 00 00");
            if (subCommand == 0xE4) return 0;
            return ZVDM_ERR_UNSUPPORTED;
    }
}

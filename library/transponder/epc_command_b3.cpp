// Host command 0xB3: EPC transponder commands. Addressing, the EPC-plus-TID rule and the
// block write are those of 0xB0, laid out from the 0xB3 fields of bank 10 (block 27 on).
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

namespace {

// Requests of command 0xB3 are put together here, and what their answers carry is stored. The
// builder writes the sub-command and mode, then a UID part when the mode's low three bits are 1,
// then the fields that belong to the sub-command. The writer and the Append helpers share one
// running position, so the order of the calls is the order of the bytes. The parser reads
// sub-command, mode and flags from the store again, so these fields must still hold the request's
// values when its answer arrives. Only 0x26 and 0x31 store answer data.
constexpr const char* kEpcSubCommand = ZVDM_AID_B3_SUBCOMMAND;
constexpr const char* kEpcMode = "03 10 27 01 01 00 00";

// The entries are positional and must keep the order that kB0Fields shows: mode, UID, UID length,
// bank byte, bank number, access flag, access length, access data, extended first block, first
// block, block count, write block size. A swapped pair would still compile, and the shared helpers
// would then read the wrong field.
const ZVDM_IsoRequestFields kB3Fields{kEpcMode,
                                      "03 10 113 00 96 00 00",
                                      "03 10 28 00 01 00 00",
                                      "03 10 28 01 01 00 00",
                                      "03 10 28 01 01 00 02",
                                      "03 10 28 01 01 07 01",
                                      "03 10 32 00 01 00 00",
                                      "03 10 32 01 31 00 00",
                                      "03 10 28 02 02 00 00",
                                      "03 10 28 03 01 00 00",
                                      "03 10 28 04 01 00 00",
                                      "03 10 28 05 01 00 00"};

// A block of the bank has 32 bytes, so this is 28 * 32 + 18 = 914.
constexpr int kAnswerWordsAddress = 28 * 32 + 18;  // "03 10 28 18 08 ..", bank 10

}  // namespace

int ZVDM_TransponderTables::BuildEpcCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kEpcMode, &mode));
    int pos = 0;
    ZVDM_RequestWriter out(Store, request, size, pos);
    // A count byte and that many bytes of a 31-byte field.
    auto counted = [&](const char* countAid, const char* dataAid) -> int {
        uint8_t n = 0;
        ZV_TRY(out.Byte(countAid, &n));
        uint8_t data[31] = {};
        // The count byte is already in the buffer when this check fails. Callers must therefore
        // rely on the buffer only when the builder returns a length, not an error.
        if (n > sizeof data) return ZVDM_ERR_ARRAY_BOUNDARY;
        ZV_TRY(GetBytes(dataAid, data, static_cast<int>(sizeof data)));
        return out.Put(data, n);
    };
    auto bankPart = [&]() { return AppendBankPart(kB3Fields, true, request, size, pos); };

    ZV_TRY(out.Put(subCommand));
    ZV_TRY(out.Put(mode));
    // Unknown sub-commands leave here, which is why the default branch of the later switch can
    // only be 0x31.
    switch (subCommand) {
        case 0x18:
        case 0x22:
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x30:
        case 0x31:
            break;
        default:
            return ZVDM_ERR_PARAMETER;
    }
    int index = -1;
    switch (mode & 0x07) {
        case 0:
            // Without an address only the block write needs an item, for its block size and data;
            // it takes the first one. For the other sub-commands index stays -1 and must not be
            // used.
            if (subCommand == 0x24) {
                index = FindAddressedIsoItem(0, false, false, false, &kB3Fields);
                if (index < 0) return index;
            }
            break;
        case 1:
            // The item is needed because AppendUid decides by its type and EPC data how much of
            // the UID is sent. An unknown UID ends the build, as no item is added for a request.
            index = FindAddressedIsoItem(mode, true, false, false, &kB3Fields);
            if (index < 0) return index;
            ZV_TRY(
                AppendUid(kB3Fields, mode, *IsoItems[static_cast<size_t>(index)], true, request, size, pos));
            break;
        default:
            return ZVDM_ERR_UNKNOWN_ADDRESS_MODE;
    }
    switch (subCommand) {
        case 0x18:
            ZV_TRY(counted("03 10 30 00 01 00 00", "03 10 30 01 31 00 00"));
            if (mode & 0x08) ZV_TRY(out.Raw("03 10 28 26 01 00 00", 1));
            break;
        case 0x22: {
            uint8_t t = 0, n = 0;
            ZV_TRY(out.Byte("03 10 28 06 01 00 00", &t));
            ZV_TRY(out.Byte("03 10 31 00 01 00 00", &n));
            // Both t and n go out in any case. Only with t equal to 0x84 do n data bytes and a
            // second counted field follow; otherwise the request ends after n.
            if (t == 0x84) {
                uint8_t data[31] = {};
                if (n > sizeof data) return ZVDM_ERR_ARRAY_BOUNDARY;
                ZV_TRY(GetBytes("03 10 31 01 31 00 00", data, static_cast<int>(sizeof data)));
                ZV_TRY(out.Put(data, n));
                ZV_TRY(counted("03 10 32 00 01 00 00", "03 10 32 01 31 00 00"));
            }
            break;
        }
        case 0x24: {
            // The index is valid here, since address modes 0 and 1 both set it for 0x24 and other
            // modes have returned. The result is the total length including the bytes before pos,
            // so it replaces pos and is not added to it.
            const int length =
                BuildEpcCmdRequestVariant2(pos, *IsoItems[static_cast<size_t>(index)], request, size);
            if (length < 0) return length;
            pos = length;
            break;
        }
        case 0x25:
        case 0x26: {
            // These two need the bank part, so mode bit 5 must be set; 0x30 and 0x31 merely leave
            // the part out when it is clear.
            if (!(mode & 0x20)) return ZVDM_ERR_PARAMETER;
            ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 28 07 02 00 00", 2));
            uint8_t n = 0;
            ZV_TRY(GetUInt8("03 10 28 09 01 00 00", &n));
            // The count is in two-byte units and the data field has 8 bytes, hence at most 4. With
            // n = 3, sub-command 0x25 sends the count and 6 bytes, while 0x26 sends the count
            // alone.
            if (n > 4) return ZVDM_ERR_BUFFER_LENGTH;
            ZV_TRY(out.Put(n));
            if (subCommand == 0x25) ZV_TRY(out.Raw("03 10 28 10 08 00 00", 2 * n));
            break;
        }
        case 0x30:
            if (mode & 0x20) ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 29 00 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 29 01 02 00 00", 2));
            ZV_TRY(out.Raw("03 10 29 03 01 00 00", 1));
            break;
        default:  // 0x31
            if (mode & 0x20) ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 29 04 01 00 00", 1));
            ZV_TRY(out.Put(0));
            ZV_TRY(out.Raw("03 10 29 05 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 29 06 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 29 07 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 29 08 02 00 00", 2));
            ZV_TRY(out.Raw("03 10 29 10 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 29 11 01 00 00", 1));
            break;
    }
    return pos;
}

// The block write of 0xB3: the steps of the 0xB0 write, from the 0xB3 fields.
int ZVDM_TransponderTables::BuildEpcCmdRequestVariant2(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                                       int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    // The length is the number of bytes already in the request. The block write is appended behind
    // them, and the total is returned.
    if (length < 0 || length > size) return ZVDM_ERR_SEND_BUFFER_FULL;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kEpcMode, &mode));
    int pos = length;
    ZV_TRY(AppendBlockWrite(kB3Fields, mode, item, request, size, pos));
    return pos;
}

// The other two variants build the same block write.
int ZVDM_TransponderTables::BuildEpcCmdRequestVariant3(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                                       int size) {
    return BuildEpcCmdRequestVariant2(length, item, request, size);
}

int ZVDM_TransponderTables::BuildEpcCmdRequestVariant4(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                                       int size) {
    return BuildEpcCmdRequestVariant2(length, item, request, size);
}

int ZVDM_TransponderTables::ParseEpcCmdResponse(const uint8_t* answer, int length, int) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 0) return ZVDM_ERR_RESPONSE_LENGTH;
    uint8_t subCommand = 0;
    ZV_TRY(GetUInt8(kEpcSubCommand, &subCommand));
    switch (subCommand) {
        case 0x18:
        case 0x22:
        case 0x24:
        case 0x25:
        case 0x30:
            return 0;
        case 0x26: {
            if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
            uint8_t n = 0;
            // The answer has no count of its own, so the one from the request is used: n = 4 needs
            // 8 bytes. Bytes beyond 2 * n are ignored.
            ZV_TRY(GetUInt8("03 10 28 09 01 00 00", &n));
            if (2 * n > 8) return ZVDM_ERR_BUFFER_LENGTH;
            if (length < 2 * n) return ZVDM_ERR_NO_PROTOCOL_DATA;
            const int rc = SetBytesAt(kAnswerWordsAddress, answer, 2 * n, 10);
            return rc < 0 ? rc : 0;
        }
        case 0x31:
            break;
        default:
            return ZVDM_ERR_UNSUPPORTED;
    }
    uint8_t mode = 0, selector = 0, d = 0;
    uint32_t w = 0;
    bool f = false;
    ZV_TRY(GetUInt8(kEpcMode, &mode));
    ZV_TRY(GetUInt8("03 10 29 07 01 00 00", &selector));
    ZV_TRY(GetUInt32("03 10 29 08 02 00 00", &w));
    ZV_TRY(GetBool("03 10 29 06 01 07 01", &f));
    int index = 0;
    switch (mode & 0x07) {
        case 0:
            if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
            break;
        case 1:
            // Unlike the builder, the parser adds an item for an unknown UID, so that the answer
            // has a place to go.
            index = FindAddressedIsoItem(mode, true, false, true, &kB3Fields);
            if (index < 0) return index;
            break;
        case 2:
            return ZVDM_ERR_UNSUPPORTED;
        default:
            return ZVDM_ERR_UNKNOWN_ADDRESS_MODE;
    }
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    ZV_TRY(GetUInt8("03 10 29 05 01 00 00", &d));
    if (d == 0 && length == 0) return 0;
    if (length < 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    const int n = answer[0];
    ZV_TRY(SetUInt8("03 10 28 27 01 00 00", answer[0]));
    // The first byte counts the data after it, so n = 26 needs an answer of at least 27 bytes. The
    // count is stored even if this check then fails.
    if (length < n + 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    if (d == 0 && f) {
        if (n < 26) return ZVDM_ERR_NO_PROTOCOL_DATA;
        item.ExtAnswerData.fill(0);
        std::memcpy(item.ExtAnswerData.data(), answer + 1, 26);
    } else if (d == 1 && f) {
        if (n < 42) return ZVDM_ERR_NO_PROTOCOL_DATA;
        std::memcpy(item.ExtAnswerData.data(), answer + 1, 42);
    } else if (d == 1) {
        std::vector<uint8_t>* area = selector == 0   ? &item.RxBank1
                                     : selector == 1 ? &item.RxBank2
                                     : selector == 2 ? &item.RxData
                                                     : nullptr;
        if (!area) return ZVDM_ERR_UNSUPPORTED;
        // w counts units of 8 bytes, and the first 8 bytes of the area are skipped. With w = 2 the
        // data start at 24, and n = 16 needs an area of at least 40 bytes.
        const size_t offset = 8 * static_cast<size_t>(w) + 8;
        if (offset + static_cast<size_t>(n) > area->size()) return ZVDM_ERR_ARRAY_BOUNDARY;
        std::memcpy(area->data() + offset, answer + 1, static_cast<size_t>(n));
    }
    return 0;
}

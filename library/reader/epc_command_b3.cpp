// Host command 0xB3: EPC transponder commands. Addressing, the EPC-plus-TID rule and the
// block write are those of 0xB0, laid out from the 0xB3 fields of bank 10 (block 27 on).
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"
#include "platform/zvrlx.h"

namespace {

// Parsing reads these two bytes again from the data store, so they must not change between request
// and answer.
constexpr const char* kEpcSubCommand = "03 10 27 00 01 00 00";
constexpr const char* kEpcMode = "03 10 27 01 01 00 00";

// Filled by position, so the strings must keep the member order of ZVDM_IsoRequestFields.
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

// Bank 10 has 32-byte blocks, so block 28, byte 18 is byte 914. At most eight bytes are written
// there; byte 26 of the block is a field of sub-command 0x18.
constexpr int kAnswerWordsAddress = 28 * 32 + 18;  // "03 10 28 18 08 ..", bank 10

// Leaves the enclosing function on a negative result. Inside a lambda it leaves just the lambda,
// so calls of the lambdas below are wrapped again.
#define ZV_TRY(expr)                               \
    do {                                           \
        if (int rc_ = (expr); rc_ < 0) return rc_; \
    } while (0)

}  // namespace

// Lays out sub-command, mode, an address part if the mode asks for one, then the sub-command's
// data, and returns the byte count. Sub-command 0x18 with mode 0 and two data bytes gives 18 00 02
// d0 d1 and returns 5. On a negative result the buffer may hold the start of a request.
int ZVDM_RLXReader::BuildEpcCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t mode = 0;
    ZV_TRY(GetUInt8(kEpcMode, &mode));
    int pos = 0;
    auto put = [&](const uint8_t* bytes, int n) -> int {
        if (n < 0 || pos > size - n) return ZVDM_ERR_SEND_BUFFER_FULL;
        if (n) std::memcpy(request + pos, bytes, static_cast<size_t>(n));
        pos += n;
        return 0;
    };
    auto putByte = [&](uint8_t b) { return put(&b, 1); };
    // A count byte and that many bytes of a 31-byte field.
    auto counted = [&](uint8_t n, const char* dataAid) -> int {
        // Appends the data alone; callers put the count byte first. The whole 31-byte field is
        // read and its first n bytes sent, so n = 0 adds nothing.
        uint8_t data[31] = {};
        if (n > sizeof data) return ZVDM_ERR_ARRAY_BOUNDARY;
        ZV_TRY(GetBytes(dataAid, data, static_cast<int>(sizeof data)));
        return put(data, n);
    };
    auto field = [&](const char* aid, int width) -> int {
        uint8_t bytes[8] = {};
        ZV_TRY(GetBytes(aid, bytes, width));
        return put(bytes, width);
    };
    // Bank byte and, with its bit 7, the access data.
    auto bankPart = [&]() -> int {
        uint8_t bankByte = 0;
        bool access = false;
        ZV_TRY(GetUInt8(kB3Fields.bankByte, &bankByte));
        ZV_TRY(GetBool(kB3Fields.bankAccessFlag, &access));
        ZV_TRY(putByte(bankByte));
        if (!access) return 0;
        uint8_t n = 0;
        ZV_TRY(GetUInt8(kB3Fields.accessLength, &n));
        ZV_TRY(putByte(n));
        return counted(n, kB3Fields.accessData);
    };

    ZV_TRY(putByte(subCommand));
    ZV_TRY(putByte(mode));
    switch (subCommand) {
        // Unknown codes stop here, before the table is searched, so the default branch of the last
        // switch stands for 0x31 alone.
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
            // An unaddressed request carries no UID, but AppendBlockWrite still needs a table
            // item. The other sub-commands leave index at -1 and do not use it.
            if (subCommand == 0x24) {
                index = FindAddressedIsoItem(0, false, false, false, &kB3Fields);
                if (index < 0) return index;
            }
            break;
        case 1:
            index = FindAddressedIsoItem(mode, true, false, false, &kB3Fields);
            if (index < 0) return index;
            ZV_TRY(
                AppendUid(kB3Fields, mode, *IsoItems[static_cast<size_t>(index)], true, request, size, pos));
            break;
        default:
            return ZVDM_ERR_UNKNOWN_ADDRESS_MODE;
    }
    switch (subCommand) {
        case 0x18: {
            uint8_t n = 0;
            ZV_TRY(GetUInt8("03 10 30 00 01 00 00", &n));
            ZV_TRY(putByte(n));
            ZV_TRY(counted(n, "03 10 30 01 31 00 00"));
            if (mode & 0x08) ZV_TRY(field("03 10 28 26 01 00 00", 1));
            break;
        }
        case 0x22: {
            uint8_t t = 0, n = 0;
            ZV_TRY(GetUInt8("03 10 28 06 01 00 00", &t));
            ZV_TRY(GetUInt8("03 10 31 00 01 00 00", &n));
            ZV_TRY(putByte(t));
            ZV_TRY(putByte(n));
            // Only t = 0x84 carries data: n = 4 and m = 2 give 84 04, four bytes, 02, two bytes,
            // nine in all. Any other t sends just t and n.
            if (t == 0x84) {
                ZV_TRY(counted(n, "03 10 31 01 31 00 00"));
                uint8_t m = 0;
                ZV_TRY(GetUInt8("03 10 32 00 01 00 00", &m));
                ZV_TRY(putByte(m));
                ZV_TRY(counted(m, "03 10 32 01 31 00 00"));
            }
            break;
        }
        case 0x24:
            ZV_TRY(
                AppendBlockWrite(kB3Fields, mode, *IsoItems[static_cast<size_t>(index)], request, size, pos));
            break;
        case 0x25:
        case 0x26: {
            if (!(mode & 0x20)) return ZVDM_ERR_PARAMETER;
            ZV_TRY(bankPart());
            ZV_TRY(field("03 10 28 07 02 00 00", 2));
            uint8_t n = 0;
            ZV_TRY(GetUInt8("03 10 28 09 01 00 00", &n));
            // The count is in two-byte units, so 4 fills the 8-byte field. With n = 3, 0x25
            // appends six bytes, while 0x26 sends the count alone and expects six bytes back.
            if (n > 4) return ZVDM_ERR_BUFFER_LENGTH;
            ZV_TRY(putByte(n));
            if (subCommand == 0x25) ZV_TRY(field("03 10 28 10 08 00 00", 2 * n));
            break;
        }
        case 0x30:
            if (mode & 0x20) ZV_TRY(bankPart());
            ZV_TRY(field("03 10 29 00 01 00 00", 1));
            ZV_TRY(field("03 10 29 01 02 00 00", 2));
            ZV_TRY(field("03 10 29 03 01 00 00", 1));
            break;
        default:  // 0x31
            if (mode & 0x20) ZV_TRY(bankPart());
            ZV_TRY(field("03 10 29 04 01 00 00", 1));
            // A constant zero, not a stored field. ParseEpcCmdResponse reads bytes 5 to 9 of block
            // 29 again to interpret the answer.
            ZV_TRY(putByte(0));
            ZV_TRY(field("03 10 29 05 01 00 00", 1));
            ZV_TRY(field("03 10 29 06 01 00 00", 1));
            ZV_TRY(field("03 10 29 07 01 00 00", 1));
            ZV_TRY(field("03 10 29 08 02 00 00", 2));
            ZV_TRY(field("03 10 29 10 01 00 00", 1));
            ZV_TRY(field("03 10 29 11 01 00 00", 1));
            break;
    }
    return pos;
}

// Answer data goes to the data store (0x26) or to a table item (0x31); the other accepted
// sub-commands return 0 without looking at it.
int ZVDM_RLXReader::ParseEpcCmdResponse(const uint8_t* answer, int length, int) {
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
    // In mode 0 the first table item receives the data, so an empty table is an error even if the
    // answer is empty.
    int index = 0;
    switch (mode & 0x07) {
        case 0:
            if (IsoItems.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
            break;
        case 1:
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
    // Stored before the length check, so the count stays in the store even when too few bytes
    // follow it.
    ZV_TRY(SetUInt8("03 10 28 27 01 00 00", answer[0]));
    if (length < n + 1) return ZVDM_ERR_NO_PROTOCOL_DATA;
    // With f set, 26 (d = 0) or 42 (d = 1) bytes go to ExtAnswerData and further ones are ignored;
    // d = 1 without f fills the area picked by selector. Other combinations keep just the count
    // byte and return 0.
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
        // Data starts 8 bytes into the area, 8 more per step of w: w = 2 and n = 16 fill bytes 24
        // to 39, so the area needs at least 40. A range that does not fit is refused with nothing
        // copied.
        const size_t offset = 8 * static_cast<size_t>(w) + 8;
        if (offset + static_cast<size_t>(n) > area->size()) return ZVDM_ERR_ARRAY_BOUNDARY;
        std::memcpy(area->data() + offset, answer + 1, static_cast<size_t>(n));
    }
    return 0;
}

// Request and answer share ReceiveBuffer, so the request may be overwritten by the time of
// parsing, which relies on the stored fields instead. Returns the reader status; errors go through
// Fail.
int ZVDM_RLXReader::SendEpcCommand() {
    uint8_t subCommand = 0;
    if (int rc = GetUInt8(kEpcSubCommand, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildEpcCmdRequest(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB3_EPCCmd(GetReaderHandle(), GetBusAddress(), buffer, requestLength, buffer,
                                         size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    // Just these statuses have their answer parsed; any other non-negative one is recorded and
    // returned with the answer left unread.
    switch (status) {
        case 0x00:
        case 0x83:
        case 0x84:
        case 0x90:
        case 0x93:
        case 0x94:
            if (int rc = ParseEpcCmdResponse(buffer, answerLength, status); rc < 0) return Fail(rc);
            break;
        default:
            break;
    }
    SetLastResult(status);
    return status;
}

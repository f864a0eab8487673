// Host command 0xB4: UHF custom commands of manufacturers 0x04 and 0x16. The UID part follows
// the EPC-plus-TID rule of 0xB0, from the 0xB4 fields of bank 10 (block 37 on).
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

namespace {

// Requests of command 0xB4 are built here and their answers stored in bank 10; the item table is
// only read. The manufacturer field decides in both directions what a sub-command number means, so
// it must not change between request and answer. A request is the sub-command, the mode, an
// optional UID part and the fields of the sub-command, in that order. Bank parts occur only for
// manufacturer 0x04, and identifier pieces only in answers of 0x16.
constexpr const char* kUhfManufacturer = ZVDM_AID_B4_MANUFACTURER;
constexpr const char* kUhfMode = "03 10 37 02 01 00 00";

// The null entries are the bank number, both first-block fields, the block count and the write
// block size. This table therefore suits FindAddressedIsoItem, AppendUid and AppendBankPart, but
// not AppendBlockAddress or AppendBlockWrite, which read those entries.
const ZVDM_IsoRequestFields kB4Fields{kUhfMode,
                                      "03 10 116 00 96 00 00",
                                      "03 10 37 03 01 00 00",
                                      "03 10 37 04 01 00 00",
                                      nullptr,
                                      "03 10 37 04 01 07 01",
                                      "03 10 39 00 01 00 00",
                                      "03 10 39 01 31 00 00",
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};

// Length of the identifier piece that a 0x16 answer starts with, by its first byte.
int IdentifierLength(uint8_t first) {
    // The longest result, 12, is also the size of the buffer in storeIdentifier; a longer kind of
    // identifier would need both changed.
    if ((first >= 0x44 && first <= 0x47) || first == 0xE0) return 8;
    if (first == 0xE2) return 12;
    if (first == 0xE3) return 10;
    return ZVDM_ERR_UNSUPPORTED;
}

}  // namespace

int ZVDM_TransponderTables::BuildEpcUhfCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    uint8_t manufacturer = 0, mode = 0;
    ZV_TRY(GetUInt8(kUhfManufacturer, &manufacturer));
    if (manufacturer != 0x04 && manufacturer != 0x16) return ZVDM_ERR_UNSUPPORTED;
    ZV_TRY(GetUInt8(kUhfMode, &mode));
    int pos = 0;
    ZVDM_RequestWriter out(Store, request, size, pos);
    // Without mode bit 5 this adds nothing and reports success, so the cases below can call it
    // unconditionally.
    auto bankPart = [&]() { return (mode & 0x20) ? AppendBankPart(kB4Fields, true, request, size, pos) : 0; };

    const bool known16 = subCommand == 0x00 || subCommand == 0x01 || subCommand == 0x02 ||
                         subCommand == 0x04 || subCommand == 0xD1;
    // The two sets overlap but differ: 0x02 exists only for manufacturer 0x16, 0x12 only for 0x04.
    // Checking before the first write lets the default branches below stand for known numbers.
    const bool known04 = subCommand <= 0x08 ? subCommand != 0x02 : subCommand == 0x12;
    if (manufacturer == 0x16 ? !known16 : !known04) return ZVDM_ERR_PARAMETER;
    ZV_TRY(out.Put(subCommand));
    ZV_TRY(out.Put(mode));
    // This sub-command consists of its number and the mode byte, even if the mode asks for an
    // address.
    const bool noUid = manufacturer == 0x04 && subCommand == 0x04;
    if ((mode & 0x07) == 1 && !noUid) {
        const int index = FindAddressedIsoItem(mode, true, false, false, &kB4Fields);
        if (index < 0) return index;
        ZV_TRY(AppendUid(kB4Fields, mode, *IsoItems[static_cast<size_t>(index)], true, request, size, pos));
    }
    if (manufacturer == 0x16) {
        switch (subCommand) {
            case 0x01:
                ZV_TRY(out.Raw("03 10 46 00 01 00 00", 1));
                break;
            case 0x02: {
                uint8_t k = 0;
                ZV_TRY(GetUInt8("03 10 46 01 01 00 00", &k));
                // The request ends k bytes into the 8-byte field; more than 8 cannot be meant.
                if (k > 8) return ZVDM_ERR_PARAMETER;
                ZV_TRY(out.Put(k));
                ZV_TRY(out.Raw("03 10 46 02 01 00 00", 1));
                ZV_TRY(out.Raw("03 10 46 03 01 00 00", 1));
                ZV_TRY(out.Raw("03 10 46 04 01 00 00", 1));
                uint8_t bytes[8] = {};
                ZV_TRY(GetBytes("03 10 46 05 08 00 00", bytes, 8));
                // A count of 0 stands for the whole field: k = 3 sends three bytes, k = 0 sends
                // all eight, though the count byte in the request stays 0.
                ZV_TRY(out.Put(bytes, k ? k : 8));
                break;
            }
            case 0xD1:
                ZV_TRY(out.Raw("03 10 46 13 04 00 00", 4));
                break;
            default:  // 0x00, 0x04
                break;
        }
        return pos;
    }
    switch (subCommand) {
        case 0x00:
            if (mode & 0x20) {
                ZV_TRY(bankPart());
                // The two-byte field covers bytes 5 and 6 of the block; the branch without a bank
                // sends byte 6 alone.
                ZV_TRY(out.Raw("03 10 37 05 02 00 00", 2));
            } else {
                ZV_TRY(out.Raw("03 10 37 06 01 00 00", 1));
            }
            ZV_TRY(out.Raw("03 10 37 07 01 00 00", 1));
            break;
        case 0x01:
            ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 37 09 01 00 00", 1));
            break;
        case 0x03:
            ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 37 08 01 00 00", 1));
            break;
        case 0x04:
            break;
        case 0x06:
            ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 37 10 02 00 00", 2));
            break;
        case 0x12:
            ZV_TRY(bankPart());
            ZV_TRY(out.Raw("03 10 37 12 01 00 00", 1));
            ZV_TRY(out.Raw("03 10 35 02 16 00 00", 16));
            break;
        default:  // 0x05, 0x07, 0x08
            ZV_TRY(bankPart());
            break;
    }
    return pos;
}

// The sub-command comes from the caller, but the manufacturer and the request's flags are read
// from the store. Sub-commands whose answers carry nothing to keep return 0 without looking at the
// data.
int ZVDM_TransponderTables::ParseEpcUhfCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if (length < 0) return ZVDM_ERR_RESPONSE_LENGTH;
    uint8_t manufacturer = 0;
    ZV_TRY(GetUInt8(kUhfManufacturer, &manufacturer));
    if (manufacturer == 0x04) {
        switch (subCommand) {
            case 0x06: {
                if (length < 2) return ZVDM_ERR_NO_PROTOCOL_DATA;
                const int rc = SetBytes("03 10 40 02 02 00 00", answer, 2);
                return rc < 0 ? rc : 0;
            }
            case 0x00:
            case 0x01:
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x07:
            case 0x08:
            case 0x12:
                return 0;
            default:
                return ZVDM_ERR_UNSUPPORTED;
        }
    }
    if (manufacturer != 0x16) return ZVDM_ERR_UNSUPPORTED;
    // The identifier piece, zero-filled to 12 bytes.
    auto storeIdentifier = [&](int& pieceLength) -> int {
        // The first byte is read without a length check here, so callers must first make sure that
        // the answer is not empty; both require 8 bytes. The piece length is handed back because
        // further data start behind the piece.
        pieceLength = IdentifierLength(answer[0]);
        if (pieceLength < 0) return pieceLength;
        if (length < pieceLength) return ZVDM_ERR_NO_PROTOCOL_DATA;
        uint8_t piece[12] = {};
        std::memcpy(piece, answer, static_cast<size_t>(pieceLength));
        // All 12 bytes are written each time, so an 8-byte identifier leaves four zeros and no
        // remains of a longer one stored earlier.
        const int rc = SetBytes("03 10 40 19 12 00 00", piece, 12);
        return rc < 0 ? rc : 0;
    };
    switch (subCommand) {
        case 0x00: {
            if (length < 8) return ZVDM_ERR_NO_PROTOCOL_DATA;
            int pieceLength = 0;
            return storeIdentifier(pieceLength);
        }
        case 0x01: {
            if (length < 8) return ZVDM_ERR_NO_PROTOCOL_DATA;
            bool withIdentifier = false;
            // The flag is a bit of the byte that the 0x01 request sent, as the answer itself does
            // not say whether an identifier leads it.
            ZV_TRY(GetBool("03 10 46 00 01 01 01", &withIdentifier));
            int pieceLength = 0;
            if (withIdentifier) ZV_TRY(storeIdentifier(pieceLength));
            // Two 4-byte values follow the piece. With a first byte of 0xE2 the piece has 12
            // bytes, the values start at 12 and 16, and the answer needs 20 bytes; without an
            // identifier they start at 0 and 4.
            if (length < pieceLength + 8) return ZVDM_ERR_NO_PROTOCOL_DATA;
            ZV_TRY(SetBytes("03 10 40 04 04 00 00", answer + pieceLength, 4));
            ZV_TRY(SetBytes("03 10 40 08 04 00 00", answer + pieceLength + 4, 4));
            return 0;
        }
        case 0x02: {
            if (length == 0) return 0;
            uint8_t expected = 0;
            ZV_TRY(GetUInt8("03 10 46 02 01 00 00", &expected));
            // The expected length is the byte the request sent right after its count k. An empty
            // answer has already been accepted above and leaves the stored bytes as they were.
            if (length != expected) return ZVDM_ERR_BUFFER_LENGTH;
            uint8_t bytes[7] = {};
            // At most 7 bytes are kept, and a shorter answer is filled up with zeros.
            std::memcpy(bytes, answer, static_cast<size_t>(std::min(length, 7)));
            const int rc = SetBytes("03 10 40 12 07 00 00", bytes, 7);
            return rc < 0 ? rc : 0;
        }
        case 0x04:
        case 0xD1:
            return 0;
        default:
            return ZVDM_ERR_UNSUPPORTED;
    }
}

// Host commands 0xC1 and 0xC3 (DESFire) and 0xC2 (MIFARE Plus): request data from bank 10 and
// the selected ISO item, answers into that item or bank 10. Numbers leave least significant
// byte first; item areas are copied in their order, never reversed.
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/transponder/request_writer.h"
#include "library/transponder/transponder_tables.h"

namespace {

constexpr size_t kItemArea = 8192;
// An access id's third and fourth numbers give the address as page * 32 + byte, in decimal, so
// this is 4130. The two bytes before it, at 4128, hold the answer length.
constexpr int kWholeAnswerAddress = 129 * 32 + 2;  // "03 10 129 02 ..", bank 10
// 6144 - 4130 leaves 2014 bytes for a whole answer.
constexpr int kWholeAnswerRoom = 6144 - kWholeAnswerAddress;

// Offset/count bytes of an item area: -104 past its 8192 bytes.
int AreaRange(size_t offset, size_t count) {
    return offset + count > kItemArea ? ZVDM_ERR_ARRAY_BOUNDARY : 0;
}

}  // namespace

// Gives the index into IsoItems; callers take a negative result as the error code and pass it on.
int ZVDM_TransponderTables::SelectedIsoItem() {
    return LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
}

// Lead bytes, offset/count and area data shared by the DESFire builders; first is the
// access id of the first lead byte.
int ZVDM_TransponderTables::BuildDesfireCommon(uint8_t subCommand, const char* first, uint8_t* request,
                                               int size, bool& handled) {
    // Set before anything can fail, so that an error inside a known sub-command also counts as
    // handled and the caller returns it instead of trying its own switch.
    handled = true;
    ZVDM_RequestWriter out(Store, request, size);
    auto lead = [&]() -> int {
        ZV_TRY(out.Byte(first));
        ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
        return out.Byte("03 10 41 08 01 00 00");
    };
    switch (subCommand) {
        case 0x0C:
        case 0x1C:
            ZV_TRY(lead());
            ZV_TRY(out.LittleEndian("03 10 41 24 04 00 00", 4));
            break;
        case 0xDC:
            ZV_TRY(lead());
            ZV_TRY(out.LittleEndian("03 10 41 28 04 00 00", 4));
            break;
        case 0x3B:
        case 0x3D: {
            // The item is looked up before the first byte is written, so a missing selection ends
            // the call with the request still untouched.
            const int index = SelectedIsoItem();
            if (index < 0) return index;
            ZV_TRY(lead());
            uint32_t offset = 0, count = 0;
            // The stored offset and count are both sent and used to pick the data. Offset 16 and
            // count 4 send 10 00 00 04 00 00 in hex, followed by TxData bytes 16 to 19.
            ZV_TRY(out.LittleEndian("03 10 41 09 03 00 00", 3, &offset));
            ZV_TRY(out.LittleEndian("03 10 41 12 03 00 00", 3, &count));
            ZV_TRY(AreaRange(offset, count));
            const std::vector<uint8_t>& area = IsoItems[static_cast<size_t>(index)]->TxData;
            // The vector may be shorter than the nominal area, and the copy below must not run
            // past its end.
            if (offset + count > area.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
            ZV_TRY(out.Put(area.data() + offset, count));
            break;
        }
        case 0x6C:
        case 0xEB:
            ZV_TRY(lead());
            break;
        case 0xBB:
            ZV_TRY(lead());
            // ParseDesfireRead multiplies the second and third of these fields to get the expected
            // answer size, so they must keep their values until the answer is parsed.
            ZV_TRY(out.LittleEndian("03 10 41 15 03 00 00", 3));
            ZV_TRY(out.LittleEndian("03 10 41 18 03 00 00", 3));
            ZV_TRY(out.LittleEndian("03 10 41 21 03 00 00", 3));
            break;
        case 0xBD:
            ZV_TRY(lead());
            // ParseDesfireRead reads this offset and count again to place the answer in RxData, so
            // they must not change between request and answer.
            ZV_TRY(out.LittleEndian("03 10 41 09 03 00 00", 3));
            ZV_TRY(out.LittleEndian("03 10 41 12 03 00 00", 3));
            break;
        case 0x54:
            ZV_TRY(out.Byte("03 10 42 02 01 00 00"));
            break;
        default:
            // Nothing has been written at this point, so the caller can start its own writer at
            // the same position.
            handled = false;
            return 0;
    }
    return out.Length();
}

// Tries the shared builder first and handles only what that one leaves over. The result is the
// request length or a negative error; after an error the buffer may hold a partly built request.
int ZVDM_TransponderTables::BuildDesfireCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    bool handled = false;
    const int common = BuildDesfireCommon(subCommand, "03 10 41 06 01 00 00", request, size, handled);
    if (handled) return common;
    ZVDM_RequestWriter out(Store, request, size);
    switch (subCommand) {
        case 0x5F:
            ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 08 01 00 00"));
            ZV_TRY(out.Raw("03 10 42 00 02 00 00", 2));
            break;
        case 0xC4: {
            ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
            ZV_TRY(out.Byte("03 10 42 03 01 00 00"));
            uint8_t keyLength = 0;
            ZV_TRY(out.Byte("03 10 42 05 01 00 00", &keyLength));
            // The length byte only has to be in range; it does not shorten the request. Both
            // 24-byte fields go out in full, so a length of 16 still gives 1 + 1 + 1 + 24 + 24 + 1
            // = 52 bytes.
            if (keyLength > 24) return ZVDM_ERR_ARRAY_BOUNDARY;
            ZV_TRY(out.Raw("03 10 42 06 24 00 00", 24));
            ZV_TRY(out.Raw("03 10 43 00 24 00 00", 24));
            ZV_TRY(out.Byte("03 10 42 04 01 00 00"));
            break;
        }
        case 0xFA:
            ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
            break;
        default:
            break;  // sent with an empty request
    }
    return out.Length();
}

// Picks the request layout by sub-command range and returns the length written. Unlike the DESFire
// builders, it refuses an unknown sub-command instead of sending an empty request.
int ZVDM_TransponderTables::BuildMifarePlusCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    ZVDM_RequestWriter out(Store, request, size);
    // Blocks of the selected item's data to write.
    auto blocks = [&](size_t firstBlock, size_t count) -> int {
        const int index = SelectedIsoItem();
        if (index < 0) return index;
        ZV_TRY(AreaRange(firstBlock * 16, count * 16));
        const std::vector<uint8_t>& area = IsoItems[static_cast<size_t>(index)]->TxData;
        if ((firstBlock + count) * 16 > area.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
        return out.Put(area.data() + firstBlock * 16, count * 16);
    };
    if (subCommand >= 0x30 && subCommand <= 0x37) {
        ZV_TRY(out.LittleEndian("03 10 45 12 02 00 00", 2));
        ZV_TRY(out.Byte("03 10 45 14 01 00 00"));
    } else if (subCommand == 0x38) {
        // Only one byte of the two-byte field is sent here, whereas 0xB0 to 0xB3 send both bytes
        // of the same field.
        ZV_TRY(out.LittleEndian("03 10 45 15 02 00 00", 1));
        ZV_TRY(out.Byte("03 10 45 14 01 00 00"));
    } else if (subCommand == 0x70) {
        ZV_TRY(out.LittleEndian("03 10 45 03 02 00 00", 2));
        uint8_t n = 0;
        ZV_TRY(out.Byte("03 10 45 05 01 00 00", &n));
        // The data field holds 6 bytes, so a larger count is refused before it is used as a
        // length. A count of 0 is valid and sends the count byte without data.
        if (n > 6) return ZVDM_ERR_PARAMETER;
        if (n) ZV_TRY(out.Raw("03 10 45 06 06 00 00", n));
        ZV_TRY(out.Byte("03 10 45 02 01 00 00"));
    } else if (subCommand == 0x75) {
        ZV_TRY(out.Byte("03 10 45 19 01 00 00"));
        ZV_TRY(out.Byte("03 10 45 20 01 00 00"));
        ZV_TRY(out.Byte("03 10 45 21 01 00 00"));
        ZV_TRY(out.Byte("03 10 45 02 01 00 00"));
    } else if (subCommand == 0x76) {
        ZV_TRY(out.LittleEndian("03 10 45 03 02 00 00", 2));
        ZV_TRY(out.Byte("03 10 45 02 01 00 00"));
    } else if (subCommand == 0x77) {
        ZV_TRY(out.Byte("03 10 45 02 01 00 00"));
    } else if (subCommand == 0x78) {
    } else if (subCommand >= 0xA0 && subCommand <= 0xA3) {
        // Makes a missing selection fail before anything is written; the blocks helper then looks
        // the item up again for the copy.
        const int index = SelectedIsoItem();
        if (index < 0) return index;
        uint32_t b = 0;
        uint8_t c = 0;
        ZV_TRY(out.LittleEndian("03 10 45 12 02 00 00", 2, &b));
        ZV_TRY(out.Byte("03 10 45 14 01 00 00", &c));
        // The request carries the two-byte block number, but the data comes from the position
        // given by its low byte: block 260 reads TxData from 4 * 16 = 64. Even 255 + 255 blocks
        // end at 8160, inside the 8192-byte area.
        ZV_TRY(blocks(b % 256, c));
    } else if (subCommand == 0xA8) {
        const int index = SelectedIsoItem();
        if (index < 0) return index;
        uint32_t b = 0;
        uint8_t c = 0;
        ZV_TRY(out.LittleEndian("03 10 45 12 02 00 00", 1, &b));
        ZV_TRY(out.Byte("03 10 45 14 01 00 00", &c));
        // Here the block number is not wrapped at 256: block 260 reads TxData from 260 * 16 =
        // 4160. Ranges ending beyond block 512 are refused by the area check.
        ZV_TRY(blocks(b & 0xFFFF, c));
    } else if (subCommand >= 0xB0 && subCommand <= 0xB3) {
        ZV_TRY(out.LittleEndian("03 10 45 15 02 00 00", 2));
        ZV_TRY(out.Raw("03 10 45 22 04 00 00", 4));
    } else if (subCommand == 0xB4 || subCommand == 0xB5) {
        ZV_TRY(out.LittleEndian("03 10 45 17 02 00 00", 2));
    } else if (subCommand >= 0xB6 && subCommand <= 0xB9) {
        ZV_TRY(out.LittleEndian("03 10 45 15 02 00 00", 2));
        ZV_TRY(out.LittleEndian("03 10 45 17 02 00 00", 2));
        ZV_TRY(out.Raw("03 10 45 22 04 00 00", 4));
    } else if (subCommand == 0xC2 || subCommand == 0xC3) {
        ZV_TRY(out.LittleEndian("03 10 45 15 02 00 00", 2));
    } else {
        return ZVDM_ERR_UNSUPPORTED;
    }
    return out.Length();
}

// Builds an optional two-byte prefix, then the sub-command's body right behind it, and returns the
// length of both together. A selected ISO item is required for every sub-command, even for those
// that take nothing from it.
int ZVDM_TransponderTables::BuildDesfireCmdC3Request(uint8_t subCommand, uint8_t mode, uint8_t* request,
                                                     int size) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    const int selected = SelectedIsoItem();
    if (selected < 0) return selected;
    ZVDM_RequestWriter prefix(Store, request, size);
    if (mode & 0x01) {
        ZV_TRY(prefix.Byte("03 10 75 02 01 00 00"));
        ZV_TRY(prefix.Byte("03 10 75 03 01 00 00"));
    }
    // 2 with the prefix and 0 without. The body writers start at request + p with size - p, so
    // they can neither overwrite the prefix nor count its room twice.
    const int p = prefix.Length();
    bool handled = false;
    // The first lead byte comes from another field than in BuildDesfireCmdRequest; the rest of the
    // shared layout is the same.
    const int common = BuildDesfireCommon(subCommand, "03 10 76 02 01 00 00", request + p, size - p, handled);
    // The shared builder counts from the body's start, so p is added to a length but not to an
    // error code.
    if (handled) return common < 0 ? common : p + common;
    ZVDM_RequestWriter out(Store, request + p, size - p);
    // Up to limit bytes of a field, counted by a byte field.
    auto counted = [&](const char* countAid, const char* dataAid, int limit) -> int {
        uint8_t n = 0;
        ZV_TRY(out.Byte(countAid, &n));
        if (n > limit) return ZVDM_ERR_PARAMETER;
        uint8_t bytes[32] = {};
        ZV_TRY(GetBytes(dataAid, bytes, limit));
        return out.Put(bytes, n);
    };
    // Bit 0 of the sub-command's flag byte decides whether two more bytes follow; without it
    // nothing is written. The flag byte comes from a different field for 0xCA than for the 0xC0
    // group.
    auto keyFlags = [&](uint8_t flags) -> int {
        return (flags & 0x01) ? out.Raw("03 10 76 05 02 00 00", 2) : 0;
    };
    switch (subCommand) {
        case 0x51:
        case 0x60:
        case 0x6A:
        case 0x6D:
        case 0x6E:
        case 0xFC:
            ZV_TRY(out.Byte("03 10 76 00 01 00 00"));
            break;
        case 0x5A:
        case 0xDA:
            ZV_TRY(out.Byte("03 10 76 00 01 00 00"));
            ZV_TRY(out.Raw("03 10 41 02 03 00 00", 3));
            break;
        case 0x5C: {
            ZV_TRY(out.Byte("03 10 76 00 01 00 00"));
            uint8_t option = 0;
            ZV_TRY(out.Byte("03 10 76 24 01 00 00", &option));
            // The option byte is already written and selects what follows: one byte for 0, one
            // byte and 24 more for 1, a field with its own length for 2. Other values are refused.
            if (option == 0) {
                ZV_TRY(out.Byte("03 10 76 25 01 00 00"));
            } else if (option == 1) {
                ZV_TRY(out.Byte("03 10 76 26 01 00 00"));
                ZV_TRY(out.Raw("03 10 77 03 24 00 00", 24));
            } else if (option == 2) {
                uint8_t field[20] = {};
                ZV_TRY(GetBytes("03 10 78 00 20 00 00", field, 20));
                // The first byte gives the number of bytes to send, itself included: 5 sends
                // field[0] to field[4]. More than 20 would read past the local buffer.
                if (field[0] > 20) return ZVDM_ERR_PARAMETER;
                ZV_TRY(out.Put(field, field[0]));
            } else {
                return ZVDM_ERR_PARAMETER;
            }
            break;
        }
        case 0x5F:
            ZV_TRY(out.Byte("03 10 76 01 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 08 01 00 00"));
            ZV_TRY(out.Raw("03 10 42 00 02 00 00", 2));
            break;
        case 0x61:
        case 0x6F:
            ZV_TRY(out.Byte("03 10 76 01 01 00 00"));
            break;
        case 0x64:
            ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
            break;
        case 0xA7:
        case 0xC7:
            ZV_TRY(out.Byte("03 10 76 02 01 00 00"));
            break;
        case 0xC0:
        case 0xC1:
        case 0xCB:
        case 0xCD: {
            uint8_t flags = 0;
            ZV_TRY(out.Byte("03 10 76 01 01 00 00", &flags));
            ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
            // The optional two bytes belong between these two single bytes, so the order of the
            // calls is part of the request layout. With bit 0 set, 0xC1 gives 1 + 1 + 2 + 1 + 2 +
            // 3 + 3 = 13 bytes behind the prefix.
            ZV_TRY(keyFlags(flags));
            ZV_TRY(out.Byte("03 10 41 08 01 00 00"));
            ZV_TRY(out.Raw("03 10 42 00 02 00 00", 2));
            if (subCommand == 0xC0 || subCommand == 0xC1) {
                ZV_TRY(out.Raw("03 10 41 21 03 00 00", 3));
                ZV_TRY(out.Raw("03 10 41 18 03 00 00", 3));
            } else {
                ZV_TRY(out.Raw("03 10 77 00 03 00 00", 3));
            }
            break;
        }
        case 0xC4:
            // The same mode bit that adds the prefix also switches the body: six single bytes and
            // a counted field instead of the fixed key layout.
            if (mode & 0x01) {
                for (const char* aid :
                     {"03 10 75 25 01 00 00", "03 10 75 26 01 00 00", "03 10 75 27 01 00 00",
                      "03 10 75 28 01 00 00", "03 10 75 29 01 00 00", "03 10 75 30 01 00 00"})
                    ZV_TRY(out.Byte(aid));
                ZV_TRY(counted("03 10 75 08 01 00 00", "03 10 75 09 16 00 00", 16));
            } else {
                ZV_TRY(out.Byte("03 10 42 03 01 00 00"));
                uint8_t keyLength = 0;
                ZV_TRY(out.Byte("03 10 42 05 01 00 00", &keyLength));
                // As in the 0xC1 builder, the length is only range-checked and both 24-byte fields
                // are sent whole. Without the lead byte the body is 51 bytes.
                if (keyLength > 24) return ZVDM_ERR_ARRAY_BOUNDARY;
                ZV_TRY(out.Raw("03 10 42 06 24 00 00", 24));
                ZV_TRY(out.Raw("03 10 43 00 24 00 00", 24));
                ZV_TRY(out.Byte("03 10 42 04 01 00 00"));
            }
            break;
        case 0xCA: {
            uint8_t flags = 0;
            ZV_TRY(out.Byte("03 10 76 00 01 00 00", &flags));
            ZV_TRY(out.Raw("03 10 41 02 03 00 00", 3));
            ZV_TRY(out.Byte("03 10 76 03 01 00 00"));
            ZV_TRY(out.Byte("03 10 76 04 01 00 00"));
            ZV_TRY(keyFlags(flags));
            // Flags 0x03 send both optional parts, first the two bytes and then the counted field;
            // flags 0x02 send only the counted field.
            if (flags & 0x02) ZV_TRY(counted("03 10 76 07 01 00 00", "03 10 76 08 16 00 00", 16));
            break;
        }
        case 0xCC:
            ZV_TRY(out.Byte("03 10 76 01 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 08 01 00 00"));
            ZV_TRY(out.Raw("03 10 42 00 02 00 00", 2));
            ZV_TRY(out.Raw("03 10 78 20 04 00 00", 4));
            ZV_TRY(out.Raw("03 10 78 24 04 00 00", 4));
            ZV_TRY(out.Raw("03 10 78 28 04 00 00", 4));
            ZV_TRY(out.Byte("03 10 76 27 01 00 00"));
            break;
        case 0xDF:
        case 0xF5:
            ZV_TRY(out.Byte("03 10 76 01 01 00 00"));
            ZV_TRY(out.Byte("03 10 41 07 01 00 00"));
            break;
        case 0xFA:
            // With the mode bit set, the body is five single bytes and a counted field; otherwise
            // it is just two bytes.
            if (mode & 0x01) {
                ZV_TRY(out.Byte("03 10 75 04 01 00 00"));
                ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
                ZV_TRY(out.Byte("03 10 75 05 01 00 00"));
                ZV_TRY(out.Byte("03 10 75 06 01 00 00"));
                ZV_TRY(out.Byte("03 10 75 07 01 00 00"));
                ZV_TRY(counted("03 10 75 08 01 00 00", "03 10 75 09 16 00 00", 16));
            } else {
                ZV_TRY(out.Byte("03 10 41 05 01 00 00"));
                ZV_TRY(out.Byte("03 10 41 06 01 00 00"));
            }
            break;
        default:
            break;  // only the prefix goes out
    }
    return p + out.Length();
}

// ---- answers ----------------------------------------------------------------------------------

// The DESFire reads shared by 0xC1 and 0xC3; handled false for other sub-commands.
int ZVDM_TransponderTables::ParseDesfireRead(uint8_t subCommand, const uint8_t* answer, int length,
                                             bool& handled) {
    handled = true;
    if (subCommand != 0xBD && subCommand != 0x6C && subCommand != 0xBB) {
        handled = false;
        return 0;
    }
    const int index = SelectedIsoItem();
    if (index < 0) return index;
    ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
    size_t offset = 0, count = 0;
    if (subCommand == 0x6C) {
        if (length < 4) return ZVDM_ERR_NO_PROTOCOL_DATA;
        // Least significant byte first: 01 02 00 80 gives 0x80000201. The top byte is widened to
        // unsigned before the shift, since as a plain int it could run into the sign bit.
        item.Value32 = static_cast<uint32_t>(answer[0] | answer[1] << 8 | answer[2] << 16) |
                       static_cast<uint32_t>(answer[3]) << 24;
        return 0;
    }
    uint32_t a = 0, b = 0;
    if (subCommand == 0xBD) {
        ZV_TRY(GetUInt32("03 10 41 09 03 00 00", &a));
        ZV_TRY(GetUInt32("03 10 41 12 03 00 00", &b));
        offset = a;
        count = b;
    } else {
        ZV_TRY(GetUInt32("03 10 41 18 03 00 00", &a));
        ZV_TRY(GetUInt32("03 10 41 21 03 00 00", &b));
        // The offset stays 0 here, so the data lands at the start of RxData: 4 times 16 expects 64
        // bytes. The cast comes before the multiplication so that the product is formed in size_t
        // and not cut to 32 bits where size_t is wider.
        count = static_cast<size_t>(a) * b;
    }
    ZV_TRY(AreaRange(offset, count));
    if (offset + count > item.RxData.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
    // The bytes must have come: what lies behind the answer belongs to an earlier one.
    if (count > static_cast<size_t>(length)) return ZVDM_ERR_NO_PROTOCOL_DATA;
    // A count of 0 passes the checks and copies nothing; bytes of RxData outside the range keep
    // their former contents.
    std::memcpy(item.RxData.data() + offset, answer, count);
    return 0;
}

int ZVDM_TransponderTables::ParseDesfireCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    bool handled = false;
    // Reads are finished by the shared parser, whose result is returned as it is. The sub-commands
    // listed below succeed without storing anything, and any other one ends in Fail.
    const int rc = ParseDesfireRead(subCommand, answer, length, handled);
    if (handled) return rc;
    switch (subCommand) {
        case 0x0C:
        case 0x1C:
        case 0x3B:
        case 0x3D:
        case 0x54:
        case 0x5F:
        case 0xC4:
        case 0xDC:
        case 0xEB:
        case 0xFA:
            return 0;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
}

// Sorts sub-commands into three groups: reads into the selected item, answers kept whole in bank
// 10, and those that only report success.
int ZVDM_TransponderTables::ParseDesfireCmdC3Response(uint8_t subCommand, const uint8_t* answer, int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    bool handled = false;
    const int rc = ParseDesfireRead(subCommand, answer, length, handled);
    if (handled) return rc;
    switch (subCommand) {
        case 0x45:
        case 0x51:
        case 0x60:
        case 0x61:
        case 0x64:
        case 0x6A:
        case 0x6D:
        case 0x6E:
        case 0x6F:
        case 0xF5: {
            // The whole answer must fit the rest of bank 10.
            if (length < 0 || length > kWholeAnswerRoom) return ZVDM_ERR_ARRAY_BOUNDARY;
            // The data is written before its length, so if this write fails the stored length is
            // not updated. An empty answer skips the write but still sets the length to 0, so that
            // an older answer is not taken for the new one.
            if (length) ZV_TRY(SetBytesAt(kWholeAnswerAddress, answer, length, 10));
            const int set = SetUInt32("03 10 129 00 02 00 00", static_cast<uint32_t>(length));
            // Any non-negative result of the setter becomes 0, so the caller sees just success or
            // an error.
            return set < 0 ? set : 0;
        }
        case 0x0C:
        case 0x1C:
        case 0x3B:
        case 0x3D:
        case 0x54:
        case 0x5A:
        case 0x5C:
        case 0x5F:
        case 0xA7:
        case 0xC0:
        case 0xC1:
        case 0xC4:
        case 0xC7:
        case 0xCA:
        case 0xCB:
        case 0xCC:
        case 0xCD:
        case 0xDA:
        case 0xDC:
        case 0xDF:
        case 0xEB:
        case 0xFA:
        case 0xFC:
            return 0;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
}

// Stores data for 0x30 to 0x38 only; the other known sub-commands return 0 without looking at the
// answer, though it must still not be null.
int ZVDM_TransponderTables::ParseMifarePlusCmdResponse(uint8_t subCommand, const uint8_t* answer,
                                                       int length) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    if ((subCommand >= 0x30 && subCommand <= 0x38)) {
        const int index = SelectedIsoItem();
        if (index < 0) return index;
        uint32_t b = 0;
        uint8_t c = 0;
        // The first block comes from the field the request was built from, which is a different
        // one for 0x38 than for 0x30 to 0x37.
        ZV_TRY(GetUInt32(subCommand == 0x38 ? "03 10 45 15 02 00 00" : "03 10 45 12 02 00 00", &b));
        ZV_TRY(GetUInt8("03 10 45 14 01 00 00", &c));
        // Blocks are 16 bytes: first block 4 with count 3 puts 48 bytes at RxData offset 64.
        const size_t offset = static_cast<size_t>(b) * 16;
        const size_t count = static_cast<size_t>(c) * 16;
        ZVDM_IsoTableItem& item = *IsoItems[static_cast<size_t>(index)];
        ZV_TRY(AreaRange(offset, count));
        if (offset + count > item.RxData.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
        if (count > static_cast<size_t>(length)) return ZVDM_ERR_NO_PROTOCOL_DATA;
        // The item is changed only after all range and length checks, so a refused answer leaves
        // its data and its read mark as they were.
        item.BlockSize = 16;
        item.IsDataRead = true;
        std::memcpy(item.RxData.data() + offset, answer, count);
        return 0;
    }
    const bool known = subCommand == 0x70 || (subCommand >= 0x75 && subCommand <= 0x78) ||
                       (subCommand >= 0xA0 && subCommand <= 0xA3) || subCommand == 0xA8 ||
                       (subCommand >= 0xB0 && subCommand <= 0xB9) || subCommand == 0xC2 || subCommand == 0xC3;
    return known ? 0 : Fail(ZVDM_ERR_UNSUPPORTED);
}

// Item operations of the transponder tables: defaults, EPC views, block copies between
// answers/requests and the ISO item's areas, and the inventory records of the ISO table.
#include "library/transponder/table_items.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "library/base/data_base.h"
#include "library/base/errors.h"

// ---- EPC views ----------------------------------------------------------------------------

namespace {

// Bits [first, first + count) of the serial number, bit 0 = most significant bit of s0.
uint64_t SnrBits(const uint8_t* snr, int first, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Bits are counted from the left, so the shift within a byte is 7 minus the remainder.
        // With first = 8 and count = 28 the walk starts at the top bit of snr[1] and ends at bit
        // 35, the upper half of snr[4].
        const int bit = first + i;
        value = (value << 1) | ((snr[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

// Field widths in bits, in the order the fields stand in the serial number. Each row of the table
// below adds up to the full tag length: 8 + 28 + 24 + 36 = 96 and 2 + 21 + 17 + 24 = 64.
struct EpcLayout {
    int headerBits, managerBits, objectBits, serialBits;
};

// 96-bit type 0 with an 8-bit header; 64-bit types 1-3 with a 2-bit header.
constexpr EpcLayout kEpcLayouts[4] = {{8, 28, 24, 36}, {2, 21, 17, 24}, {2, 15, 13, 34}, {2, 26, 13, 23}};

// Returns one field (part 0 to 3) or a negative error code. No field is wider than 36 bits, so a
// valid value is never negative and callers can tell the two apart by sign. The check must come
// first because epcType indexes a table of four rows.
int64_t EpcPart(bool isEpc, uint8_t epcType, const uint8_t* snr, int part) {
    if (int rc = ZVDM_EpcView::Check(isEpc, epcType); rc < 0) return rc;
    const EpcLayout& l = kEpcLayouts[epcType];
    const int widths[4] = {l.headerBits, l.managerBits, l.objectBits, l.serialBits};
    int first = 0;
    // A field starts where the widths before it end. For type 0 the object class (part 2) starts
    // at bit 8 + 28 = 36.
    for (int i = 0; i < part; ++i) first += widths[i];
    return static_cast<int64_t>(SnrBits(snr, first, widths[part]));
}

}  // namespace

// Shared gate for the field getters, Text and GetEpcBytes. Passing it guarantees a type from 0 to
// 3, which those methods rely on for their table lookups.
int ZVDM_EpcView::Check(bool isEpc, uint8_t epcType) {
    if (!isEpc) return ZVDM_ERR_IDD_NOT_EPC;
    if (epcType > 3) return ZVDM_ERR_UNKNOWN_EPC_TYPE;
    return 0;
}
int64_t ZVDM_EpcView::Header(bool isEpc, uint8_t epcType, const uint8_t* snr) {
    return EpcPart(isEpc, epcType, snr, 0);
}
int64_t ZVDM_EpcView::Manager(bool isEpc, uint8_t epcType, const uint8_t* snr) {
    return EpcPart(isEpc, epcType, snr, 1);
}
int64_t ZVDM_EpcView::ObjectClass(bool isEpc, uint8_t epcType, const uint8_t* snr) {
    return EpcPart(isEpc, epcType, snr, 2);
}
int64_t ZVDM_EpcView::Serial(bool isEpc, uint8_t epcType, const uint8_t* snr) {
    return EpcPart(isEpc, epcType, snr, 3);
}

// Writes the four fields as zero-padded hex groups joined by dots. The caller's buffer must hold
// the whole text with its terminator, otherwise nothing is written.
int ZVDM_EpcView::Text(bool isEpc, uint8_t epcType, const uint8_t* snr, char* out, size_t size) {
    if (int rc = Check(isEpc, epcType); rc < 0) return rc;
    if (!out) return ZVDM_ERR_NULL_POINTER;
    // Sizes include the terminating zero. Type 0 prints 2 + 7 + 6 + 9 digits and 3 dots, 27
    // characters, so it needs 28. These numbers must change together with the format strings
    // below.
    static constexpr size_t kNeeded[4] = {28, 23, 23, 25};
    if (size < kNeeded[epcType]) return ZVDM_ERR_BUFFER_LENGTH;
    // The casts match the printf length modifiers. The getters cannot return an error here, since
    // Check has already accepted the same arguments.
    const auto h = static_cast<unsigned>(Header(isEpc, epcType, snr));
    const auto m = static_cast<unsigned long>(Manager(isEpc, epcType, snr));
    const auto o = static_cast<unsigned long>(ObjectClass(isEpc, epcType, snr));
    const auto s = static_cast<unsigned long long>(Serial(isEpc, epcType, snr));
    switch (epcType) {
        case 0:
            std::snprintf(out, size, "%02X.%07lX.%06lX.%09llX", h, m, o, s);
            break;
        case 1:
            std::snprintf(out, size, "%02X.%06lX.%05lX.%06lX", h, m, o, static_cast<unsigned long>(s));
            break;
        case 2:
            // The 34-bit serial number needs nine hex digits and may not fit a 32-bit unsigned
            // long, hence the long long format. The 24-bit and 23-bit serial numbers of types 1
            // and 3 fit in unsigned long.
            std::snprintf(out, size, "%02X.%04lX.%04lX.%09llX", h, m, o, s);
            break;
        default:
            std::snprintf(out, size, "%02X.%07lX.%04lX.%08lX", h, m, o, static_cast<unsigned long>(s));
            break;
    }
    return 0;
}

namespace {
// Reads exactly eight bytes, snr[0] becoming the most significant, whatever length the serial
// number has. The parsers clear Snr before filling it, so bytes after a shorter number count as
// zeros, and a longer number is cut to its first eight bytes.
uint64_t FirstEightBigEndian(const uint8_t* snr) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | snr[i];
    return value;
}
}  // namespace

// ---- BRM item -------------------------------------------------------------------------------

void ZVDM_BrmTableItem::Init(int index, ZVDM_DataBase* owner) {
    // Sets the table link and the default geometry only; BlockData gets its storage in Reset.
    Index = index;
    Owner = owner;
    AreaBlockCount = 256;
    AreaBlockSize = 4;
}

// Puts every member back to its default except the table link (Owner, Index), then applies the new
// geometry with a zeroed data area. Parsing only ever sets the Is... flags, so this is what clears
// them between records.
void ZVDM_BrmTableItem::Reset(unsigned blockCount, unsigned blockSize) {
    ZVDM_DataBase* owner = Owner;
    const int index = Index;
    // Moved out before the whole-object assignment, which would otherwise drop the buffer. The
    // later assign can then reuse its capacity instead of allocating for each reset.
    std::vector<uint8_t> area = std::move(BlockData);
    *this = ZVDM_BrmTableItem{};
    Owner = owner;
    Index = index;
    AreaBlockCount = blockCount;
    AreaBlockSize = blockSize;
    // Widened to size_t before multiplying, so the product is not computed in unsigned. 256 blocks
    // of 4 bytes give a 1024-byte area.
    area.assign(static_cast<size_t>(blockCount) * blockSize, 0);
    BlockData = std::move(area);
}

uint64_t ZVDM_BrmTableItem::GetSnrUInt64() const {
    return FirstEightBigEndian(Snr.data());
}

// ---- ISO item -------------------------------------------------------------------------------

void ZVDM_IsoTableItem::Init(int index, ZVDM_DataBase* owner) {
    Index = index;
    Owner = owner;
    // Only the geometry is recorded here. The areas themselves are sized by Resize, and block
    // transfers check against the real vector sizes rather than these numbers.
    RxBlockCount = TxBlockCount = 256;
    RxBlockSize = TxBlockSize = 32;
    MemSizeLen = 0;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
// Afterwards block transfers fail with a boundary error until Resize allocates the areas again.
void ZVDM_IsoTableItem::ReleaseBuffers() {
    for (auto* area :
         {&SecurityStatus, &TxData, &RxData, &TxBank1, &RxBank1, &TxBank2, &RxBank2, &TxBank0, &RxBank0})
        std::vector<uint8_t>().swap(*area);
}

void ZVDM_IsoTableItem::Resize(int rxBlockCount, int rxBlockSize, int txBlockCount, int txBlockSize) {
    // Negative values become 0 before the casts to size_t below, where they would turn into huge
    // sizes.
    rxBlockCount = std::max(rxBlockCount, 0);
    rxBlockSize = std::max(rxBlockSize, 0);
    txBlockCount = std::max(txBlockCount, 0);
    txBlockSize = std::max(txBlockSize, 0);
    // The item is reset by assigning a fresh one, and whatever must survive is then copied back
    // from old. A new member that should outlive a resize has to be added to the lines below; all
    // others fall back to their defaults.
    ZVDM_IsoTableItem old = std::move(*this);
    *this = ZVDM_IsoTableItem{};
    Owner = old.Owner;
    Index = old.Index;
    AntValue = old.AntValue;
    MemSizeLen = old.MemSizeLen;
    // The old storage is reused where it can be.
    SecurityStatus = std::move(old.SecurityStatus);
    RxData = std::move(old.RxData);
    TxData = std::move(old.TxData);
    // assign overwrites the reused storage with zeros, so no earlier tag data remains. There is
    // one status byte per receive block.
    SecurityStatus.assign(static_cast<size_t>(rxBlockCount), 0);
    RxData.assign(static_cast<size_t>(rxBlockCount) * static_cast<size_t>(rxBlockSize), 0);
    TxData.assign(static_cast<size_t>(txBlockCount) * static_cast<size_t>(txBlockSize), 0);
    // The banks have a fixed 256 bytes and do not follow the requested geometry, which applies to
    // RxData and TxData alone.
    for (auto* area : {&TxBank1, &RxBank1, &TxBank2, &RxBank2, &TxBank0, &RxBank0}) area->assign(256, 0);
    RxBlockCount = rxBlockCount;
    RxBlockSize = rxBlockSize;
    TxBlockCount = txBlockCount;
    TxBlockSize = txBlockSize;
    // The transfer block size is capped at 4 even when the table's blocks are larger: a receive
    // size of 32 gives 4, a size of 2 stays 2.
    BlockSize = static_cast<uint8_t>(rxBlockSize < 4 ? rxBlockSize : 4);
}

// Maps a bank number to its receive area. The pointer refers to a member of this item, and null
// means an unknown bank, which callers report as a parameter error.
std::vector<uint8_t>* ZVDM_IsoTableItem::RxArea(int bank) {
    switch (bank) {
        case 0:
            return &RxBank0;
        case 1:
            return &RxBank1;
        case 2:
            return &RxBank2;
        case 3:
            return &RxData;
        default:
            return nullptr;
    }
}

std::vector<uint8_t>* ZVDM_IsoTableItem::TxArea(int bank) {
    switch (bank) {
        case 0:
            return &TxBank0;
        case 1:
            return &TxBank1;
        case 2:
            return &TxBank2;
        case 3:
            return &TxData;
        default:
            return nullptr;
    }
}

// Takes one piece of an answer into the item, starting at position and moving it past the bytes
// used, so a caller can walk through an answer with repeated calls. Command 0x01 reads an
// inventory record, 0x23 one block with its status byte, 0xA0 one of four 4-byte blocks.
int ZVDM_IsoTableItem::StoreAnswerData(uint8_t command, const uint8_t* answer, int answerLength,
                                       int& position, int bank, int block) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    // Comparing position with answerLength - n avoids computing position + n, which could
    // overflow.
    auto available = [&](int n) { return position >= 0 && n >= 0 && position <= answerLength - n; };
    switch (command) {
        case 0x01: {
            if (int rc = ParseSnrRecord(answer, answerLength, position); rc < 0) return rc;
            bool advanced = false;
            if (Owner) {
                // ParseSnrRecord reads the same setting but does not hand it back, so it is
                // fetched again. Without an owner the plain record format applies.
                if (int rc = Owner->GetBool("03 10 08 01 01 04 01", &advanced); rc < 0) return rc;
            }
            // In the advanced format bit 0 of the flag byte tells whether the record had a serial
            // number part at all; a record with antenna data alone must not set IsSnr.
            if (!advanced || (RecordFlags & 0x01)) IsSnr = true;
            return 0;
        }
        case 0x23: {
            if (block < 0 || static_cast<size_t>(block) >= SecurityStatus.size())
                return ZVDM_ERR_ARRAY_BOUNDARY;
            if (!available(1)) return ZVDM_ERR_NO_PROTOCOL_DATA;
            SecurityStatus[static_cast<size_t>(block)] = answer[position++];
            // Only the low byte of bank selects the area, so 0x0103 addresses bank 3.
            std::vector<uint8_t>* area = RxArea(bank & 0xFF);
            if (!area) return ZVDM_ERR_PARAMETER;
            const size_t size = BlockSize;
            // Tests the end of the block, not its start. With 4-byte blocks in a 256-byte bank,
            // block 63 ends at 256 and fits, while block 64 is refused.
            if ((static_cast<size_t>(block) + 1) * size > area->size()) return ZVDM_ERR_ARRAY_BOUNDARY;
            if (!available(static_cast<int>(size))) return ZVDM_ERR_NO_PROTOCOL_DATA;
            // The first byte on the air is the last byte of the stored block.
            uint8_t* dst = area->data() + static_cast<size_t>(block) * size;
            // Bytes 11 22 33 44 in the answer are stored as 44 33 22 11. GetBlockForRequest
            // reverses again, so both directions must keep the same rule.
            for (size_t i = 0; i < size; ++i) dst[size - 1 - i] = answer[position++];
            return 0;
        }
        case 0xA0: {
            if (block < 0 || block > 3) return ZVDM_ERR_ARRAY_BOUNDARY;
            if (!available(4)) return ZVDM_ERR_NO_PROTOCOL_DATA;
            // These blocks are copied in answer order, without the reversal used for 0x23.
            std::memcpy(RxA0Blocks[static_cast<size_t>(block)].data(), answer + position, 4);
            position += 4;
            return 0;
        }
        default:
            return ZVDM_ERR_UNKNOWN_COMMAND;
    }
}

// Counterpart of StoreAnswerData for outgoing data: appends one block at position and advances it.
// All checks come before the first write, so a failed call leaves the request and position as they
// were.
int ZVDM_IsoTableItem::GetBlockForRequest(uint8_t command, uint8_t* request, int requestSize, int& position,
                                          int bank, int block) {
    if (!request) return ZVDM_ERR_NULL_POINTER;
    auto room = [&](int n) { return position >= 0 && position <= requestSize - n; };
    switch (command) {
        case 0x24: {
            std::vector<uint8_t>* area = TxArea(bank & 0xFF);
            if (!area) return ZVDM_ERR_PARAMETER;
            const size_t size = BlockSize;
            if (block < 0 || (static_cast<size_t>(block) + 1) * size > area->size())
                return ZVDM_ERR_ARRAY_BOUNDARY;
            if (!room(static_cast<int>(size))) return ZVDM_ERR_SEND_BUFFER_FULL;
            const uint8_t* src = area->data() + static_cast<size_t>(block) * size;
            // Sends the stored block from its last byte to its first, undoing the storage order of
            // the transmit area.
            for (size_t i = 0; i < size; ++i) request[position++] = src[size - 1 - i];
            return 0;
        }
        case 0xA1: {
            if (block < 0 || block > 3) return ZVDM_ERR_ARRAY_BOUNDARY;
            if (!room(4)) return ZVDM_ERR_SEND_BUFFER_FULL;
            std::memcpy(request + position, TxA1Blocks[static_cast<size_t>(block)].data(), 4);
            position += 4;
            return 0;
        }
        default:
            return ZVDM_ERR_UNKNOWN_COMMAND;
    }
}

int ZVDM_IsoTableItem::GetEpcBytes(uint8_t* out, size_t size) const {
    if (int rc = ZVDM_EpcView::Check(IsEpc, EpcType); rc < 0) return rc;
    if (!out) return ZVDM_ERR_NULL_POINTER;
    // 96 bits for type 0 and 64 bits for the others, matching the sums of the field widths in
    // kEpcLayouts.
    const size_t n = EpcType == 0 ? 12 : 8;
    if (size < n) return ZVDM_ERR_BUFFER_LENGTH;
    std::memcpy(out, Snr.data(), n);
    return 0;
}

uint64_t ZVDM_IsoTableItem::GetSnrUInt64() const {
    return FirstEightBigEndian(Snr.data());
}

// ---- inventory records ----------------------------------------------------------------------

namespace {

// Reads an inventory record with every read checked against the answer's end.
class RecordReader {
  public:
    // position is held by reference, so every successful read moves the caller's position too.
    // Several readers on the same position can therefore be used in turn, as ParseRecord and its
    // serial number helpers do.
    RecordReader(const uint8_t* data, int length, int& position)
        : Data(data), Length(length), Pos(position) {}
    bool Byte(uint8_t& out) {
        if (Pos < 0 || Pos >= Length) return false;
        out = Data[Pos++];
        return true;
    }
    // Checks the source only: the caller must make sure that out has room for n bytes. A failed
    // read copies nothing and leaves the position unchanged.
    bool Bytes(uint8_t* out, int n) {
        if (n < 0 || Pos < 0 || Pos > Length - n) return false;
        if (n > 0) std::memcpy(out, Data + Pos, static_cast<size_t>(n));
        Pos += n;
        return true;
    }
    bool Skip(int n) {
        if (n < 0 || Pos < 0 || Pos > Length - n) return false;
        Pos += n;
        return true;
    }

  private:
    const uint8_t* Data;
    int Length;
    int& Pos;
};

constexpr int kShortRecord = ZVDM_ERR_NO_PROTOCOL_DATA;

}  // namespace

// Reads one inventory record at position: an optional flag byte, the serial number part whose
// layout depends on TrType, then optional antenna records. Fields of an earlier record are cleared
// first, and an error part way leaves the item partly filled.
int ZVDM_IsoTableItem::ParseSnrRecord(const uint8_t* answer, int answerLength, int& position) {
    if (!answer) return ZVDM_ERR_NULL_POINTER;
    bool advanced = false;
    if (Owner) {
        if (int rc = Owner->GetBool("03 10 08 01 01 04 01", &advanced); rc < 0) return rc;
    }
    RecordReader in(answer, answerLength, position);
    IsEpc = false;
    Snr.fill(0);
    AntCount = 0;
    AntRecordNo.fill(0);
    AntAux.fill(0);
    AntRssi.fill(0);
    RecordFlags = 0;
    bool hasSnrPart = true;
    if (advanced) {
        if (!in.Byte(RecordFlags)) return kShortRecord;
        // Without the advanced setting there is no flag byte and the serial number part is always
        // expected.
        hasSnrPart = (RecordFlags & 0x01) != 0;
    }

    // L bytes of serial number after a length byte.
    auto lengthAndSnr = [&]() -> int {
        uint8_t l = 0;
        if (!in.Byte(l)) return kShortRecord;
        // The limit protects Snr, because the reader checks only the answer's end.
        if (l > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
        SnrLen = l;
        return in.Bytes(Snr.data(), l) ? 0 : kShortRecord;
    };
    auto infoLengthAndSnr = [&]() -> int {
        if (!in.Byte(InfoByte)) return kShortRecord;
        return lengthAndSnr();
    };
    // Layout with no length byte: the serial number is always 8 bytes.
    auto infoAndEight = [&]() -> int {
        if (!in.Byte(InfoByte)) return kShortRecord;
        SnrLen = 8;
        return in.Bytes(Snr.data(), 8) ? 0 : kShortRecord;
    };

    if (hasSnrPart) {
        if (!in.Byte(TrType)) return kShortRecord;
        int rc = 0;
        const uint8_t t = TrType;
        switch (t) {
            case 0x00:
            case 0x01:
            case 0x03:
                // The advanced format carries an explicit length for these types, the plain one a
                // fixed 8 bytes.
                rc = advanced ? infoLengthAndSnr() : infoAndEight();
                break;
            case 0x05:
            case 0x0A:
            case 0x0B:
                rc = infoAndEight();
                break;
            case 0x04: {
                if (!in.Byte(InfoByte) || !in.Byte(OptInfo)) return kShortRecord;
                // Bit 2 of the info byte selects a 10-byte serial number. Otherwise 7 bytes are
                // stored from index 1, so Snr[0] stays 0 and the number is right-aligned in 8
                // bytes.
                if (InfoByte & 0x04) {
                    SnrLen = 10;
                    rc = in.Bytes(Snr.data(), 10) ? 0 : kShortRecord;
                } else {
                    SnrLen = 8;
                    rc = in.Bytes(Snr.data() + 1, 7) ? 0 : kShortRecord;
                }
                break;
            }
            case 0x08:
                SnrLen = 8;
                // Two filler bytes are passed over and the 6 real ones stored from index 2, again
                // right-aligned behind zeros.
                rc = (in.Skip(2) && in.Bytes(Snr.data() + 2, 6)) ? 0 : kShortRecord;
                break;
            case 0x09:
            case 0x84: {
                uint8_t l = 0;
                if (!in.Byte(InfoByte) || !in.Byte(l)) return kShortRecord;
                if (!in.Bytes(EpcPc.data(), 2)) return kShortRecord;
                // The length byte also counts the 2-byte PC word and, if present, the 2-byte XPC
                // word. A length of 14 leaves 12 bytes of number, or 10 when bit 1 of the first PC
                // byte announces an XPC word.
                int snrLen = l - 2;
                if (EpcPc[0] & 0x02) {
                    if (!in.Bytes(EpcXpc.data(), 2)) return kShortRecord;
                    snrLen -= 2;
                }
                // A length byte too small for the words it announces is a corrupt record.
                if (snrLen < 0 || snrLen > static_cast<int>(ZVDM_SNR_MAX)) return ZVDM_ERR_ARRAY_BOUNDARY;
                SnrLen = static_cast<uint8_t>(snrLen);
                if (!in.Bytes(Snr.data(), snrLen)) return kShortRecord;
                if (InfoByte == 1) {
                    // The top two bits of the first byte give the type: a first byte of 0x30 gives
                    // 0, one of 0x80 gives 2.
                    EpcType = static_cast<uint8_t>(Snr[0] >> 6);
                    IsEpc = true;
                } else if (InfoByte == 2) {
                    // Here the EPC is followed by further data. The top five PC bits count the EPC
                    // in 16-bit words, so 0x30 gives 6 words and the extra data starts at index
                    // 12.
                    uint8_t e = static_cast<uint8_t>((EpcPc[0] >> 3) * 2);
                    // The word count includes the XPC word, which is not stored in Snr. A count of
                    // zero wraps to 254, beyond the largest possible SnrLen of 251, and the copy
                    // is skipped.
                    if (EpcPc[0] & 0x02) e = static_cast<uint8_t>(e - 2);
                    if (e < SnrLen && SnrLen - e >= 4 && RxBank2.size() >= 4) {
                        // The bytes of each 16-bit word are swapped, the order StoreAnswerData
                        // gives 2-byte blocks: E2 00 34 12 becomes 00 E2 12 34. The size test
                        // matters because the bank is empty until Resize has run.
                        RxBank2[0] = Snr[e + 1];
                        RxBank2[1] = Snr[e];
                        RxBank2[2] = Snr[e + 3];
                        RxBank2[3] = Snr[e + 2];
                    }
                }
                break;
            }
            case 0x0C:
                rc = advanced ? infoLengthAndSnr() : lengthAndSnr();
                break;
            case 0x0D: {
                if (advanced) break;
                uint8_t marker = 0;
                if (!in.Byte(marker)) return kShortRecord;
                // Any other marker ends the serial number part without a number and without an
                // error.
                if (marker != 0x10) break;
                SnrLen = 8;
                rc = in.Bytes(Snr.data(), 16) ? 0 : kShortRecord;
                break;
            }
            case 0x0E:
                if (!advanced) rc = lengthAndSnr();
                break;
            case 0x10: {
                // For this type the serial number stands before the info bytes; for 0x11 it
                // follows them.
                if (!advanced) {
                    SnrLen = 8;
                    if (!in.Bytes(Snr.data(), 8)) return kShortRecord;
                }
                if (!in.Byte(InfoByte) || !in.Byte(InfoByte2) || !in.Byte(ListCount)) return kShortRecord;
                if (ListCount >= (advanced ? 0 : 1) && ListCount <= 33)
                    rc = in.Bytes(List.data(), ListCount) ? 0 : kShortRecord;
                break;
            }
            case 0x11:
                if (!in.Byte(InfoByte) || !in.Byte(InfoByte2) || !in.Byte(ListCount) || !in.Byte(List[0]))
                    return kShortRecord;
                if (!advanced) {
                    SnrLen = 8;
                    rc = in.Bytes(Snr.data(), 8) ? 0 : kShortRecord;
                }
                break;
            case 0x7F:
                if (!advanced) {
                    if (!in.Byte(GenericInfo)) return kShortRecord;
                    rc = lengthAndSnr();
                }
                break;
            default:
                if (t >= 0x80 && t <= 0xBF) {
                    rc = infoLengthAndSnr();
                } else if (t >= 0xC0) {
                    if (advanced) {
                        rc = infoLengthAndSnr();
                    } else if (t & 0x02) {
                        uint8_t hi = 0, lo = 0;
                        if (!in.Byte(hi) || !in.Byte(lo)) return kShortRecord;
                        // The 16-bit length is kept split across two members, high byte in
                        // InfoByte and low byte in SnrLen. A length of 300 is stored as 1 and 44,
                        // and the data itself goes to RxData.
                        InfoByte = hi;
                        SnrLen = lo;
                        const int n = hi * 256 + lo;
                        if (n > 8192 || static_cast<size_t>(n) > RxData.size())
                            return ZVDM_ERR_ARRAY_BOUNDARY;
                        rc = in.Bytes(RxData.data(), n) ? 0 : kShortRecord;
                    }
                }
                break;
        }
        if (rc < 0) return rc;
    }

    if (advanced && (RecordFlags & 0x10)) {
        uint8_t count = 1;
        // The count byte is present only after a serial number part; a record with antenna data
        // alone holds exactly one entry.
        if (hasSnrPart) {
            if (!in.Byte(count)) return kShortRecord;
            if (count > 8) return ZVDM_ERR_ARRAY_BOUNDARY;
        }
        AntCount = count;
        for (size_t i = 0; i < count; ++i) {
            uint8_t value[2] = {};
            // Each entry takes 8 bytes: number, auxiliary byte, RSSI, a 16-bit value with the high
            // byte first, and 3 bytes passed over.
            if (!in.Byte(AntRecordNo[i]) || !in.Byte(AntAux[i]) || !in.Byte(AntRssi[i]) ||
                !in.Bytes(value, 2) || !in.Skip(3))
                return kShortRecord;
            AntValue[i] = static_cast<uint16_t>(value[0] << 8 | value[1]);
        }
        IsAntRecords = true;
    }
    return 0;
}

// ---- buffered-read records -------------------------------------------------------------------

int ZVDM_BrmTableItem::ParseSnr21(const uint8_t* answer, int answerLength, int& position) {
    // This form has neither info nor length byte: one type byte, then always 8 bytes of serial
    // number.
    RecordReader in(answer, answerLength, position);
    Snr.fill(0);
    if (!in.Byte(TrType) || !in.Bytes(Snr.data(), 8)) return kShortRecord;
    SnrLen = 8;
    IsSnr = true;
    return 0;
}

// Serial number part of a 0x22 record. Each type branch sets SnrLen, and the shared code at the
// end reads that many bytes; the EPC branch reads its own and returns early.
int ZVDM_BrmTableItem::ParseSnr22(const uint8_t flags[2], const uint8_t* answer, int answerLength,
                                  int& position) {
    RecordReader in(answer, answerLength, position);
    Snr.fill(0);
    if (!in.Byte(TrType)) return kShortRecord;
    const uint8_t t = TrType;
    uint8_t l = 0;
    if (t == 0x03) {
        if (!in.Byte(IddType) || !in.Byte(l)) return kShortRecord;
        if (flags[1] & 0x04) {
            // Additional bytes (AFI, DSFID...) precede an 8-byte serial number.
            const int extra = l == 10 ? 2 : l == 12 ? 4 : 0;
            // A length of 10 means 2 extra bytes and 12 means 4, leaving 8 for the serial number.
            // IsIddExtra also tells ParseRecord that the flag bit has been used up, so it does not
            // read an optional data part for it.
            if (extra) {
                if (!in.Bytes(IddExtra.data(), extra)) return kShortRecord;
                IsIddExtra = true;
            }
            SnrLen = 8;
        } else {
            if (l > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
            SnrLen = l;
        }
    } else if (t == 0x09 || t == 0x84) {
        if (!in.Byte(IddType) || !in.Byte(l)) return kShortRecord;
        // The cast keeps the result non-negative: a length below 2 wraps to 254 or 255 and is left
        // to the limit check. Only the XPC subtraction further down can go below zero.
        int snrLen = static_cast<uint8_t>(l - 2);
        if (snrLen > static_cast<int>(ZVDM_SNR_MAX)) return ZVDM_ERR_ARRAY_BOUNDARY;
        if (!in.Bytes(EpcPc.data(), 2)) return kShortRecord;
        if (EpcPc[0] & 0x02) {
            if (!in.Bytes(EpcXpc.data(), 2)) return kShortRecord;
            snrLen -= 2;
            if (snrLen < 0) return ZVDM_ERR_ARRAY_BOUNDARY;
        }
        SnrLen = static_cast<uint8_t>(snrLen);
        if (!in.Bytes(Snr.data(), SnrLen)) return kShortRecord;
        if (SnrLen) IsSnr = true;
        if (IddType == 1) {
            EpcType = static_cast<uint8_t>(Snr[0] >> 6);
            IsEpc = true;
        } else if (IddType == 2) {
            const int e = (EpcPc[0] >> 3) * 2;
            // Both 16-bit words must lie completely inside the serial number. They are kept as
            // numbers with the high byte first, not byte-swapped as in the ISO item's bank.
            if (e < SnrLen && SnrLen - e >= 4) {
                TidWord1 = static_cast<uint16_t>(Snr[e] << 8 | Snr[e + 1]);
                TidWord2 = static_cast<uint16_t>(Snr[e + 2] << 8 | Snr[e + 3]);
            }
        }
        return 0;
    } else if (t == 0x0E) {
        if (!in.Byte(l)) return kShortRecord;
        if (l > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
        SnrLen = l;
    } else if (t == 0xC2 || t == 0x83 || t < 0x80) {
        if (!in.Byte(IddType) || !in.Byte(l)) return kShortRecord;
        if (l > ZVDM_SNR_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
        SnrLen = l;
    } else {
        return 0;  // no serial-number layout for this type
    }
    if (!in.Bytes(Snr.data(), SnrLen)) return kShortRecord;
    if (SnrLen) IsSnr = true;
    return 0;
}

// Reads one buffered record, with flags telling which parts it has. Parts carry no tags of their
// own, so the order of the blocks below is the order in the answer and cannot be changed. Each
// part sets its Is... flag once read.
int ZVDM_BrmTableItem::ParseRecord(uint8_t command, const uint8_t* answer, int answerLength,
                                   const uint8_t flags[2], int& position) {
    if (!answer || !flags) return ZVDM_ERR_NULL_POINTER;
    if (command != 0x21 && command != 0x22 && command != 0x74) return ZVDM_ERR_UNKNOWN_COMMAND;
    const uint8_t f1 = flags[0];
    // A 0x21 answer has no second flag byte in use, so flags[1] is not read and every part
    // depending on it is switched off.
    const uint8_t f2 = command == 0x21 ? 0 : flags[1];
    const uint8_t both[2] = {f1, f2};
    const bool second = (f1 & 0x80) != 0;
    // Taken before the length bytes are read, so the record length counts those two as well. A
    // record at 100 with length 30 puts the next one at 130.
    const int start = position;
    RecordReader in(answer, answerLength, position);

    if (command == 0x74 && second && (f2 & 0x01)) {
        if (!in.Byte(Input[0])) return kShortRecord;
        IsInput = true;
        return 0;
    }
    int recordLength = 0;
    if (command == 0x22) {
        uint8_t l[2] = {};
        if (!in.Bytes(l, 2)) return kShortRecord;
        recordLength = l[0] << 8 | l[1];
    }
    if ((f1 & 0x01) && command != 0x74) {
        const int rc = command == 0x21 ? ParseSnr21(answer, answerLength, position)
                                       : ParseSnr22(both, answer, answerLength, position);
        if (rc < 0) return rc;
    }
    if (f1 & 0x02) {
        if (command != 0x74) {
            // A 0x21 record gives address and count in one byte each and uses the item's present
            // BlockSize. A 0x22 record gives a 16-bit count and its own block size, and always
            // starts at block 0.
            if (command == 0x21) {
                uint8_t count = 0;
                if (!in.Byte(DbAddress) || !in.Byte(count)) return kShortRecord;
                DbCount = count;
            } else {
                uint8_t count[2] = {};
                if (!in.Bytes(count, 2) || !in.Byte(BlockSize)) return kShortRecord;
                DbCount = static_cast<uint32_t>(count[0] << 8 | count[1]);
                DbAddress = 0;
            }
            // Address 2, count 3 and 4-byte blocks end at byte 20. This check guards the target
            // buffer, which Bytes cannot do, and also keeps n within the buffer size.
            const size_t end = (static_cast<size_t>(DbAddress) + DbCount) * BlockSize;
            if (end > BlockData.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
            const int n = static_cast<int>(static_cast<size_t>(DbCount) * BlockSize);
            if (!in.Bytes(BlockData.data() + static_cast<size_t>(DbAddress) * BlockSize, n))
                return kShortRecord;
        }
        IsDb = true;
    }
    if (f1 & 0x20) {
        if (!in.Bytes(Timer.data(), 4)) return kShortRecord;
        IsTimer = true;
    }
    if (f1 & 0x40) {
        if (!in.Bytes(Date.data(), 5)) return kShortRecord;
        IsDate = true;
    }
    if (f1 & 0x10) {
        if (!in.Byte(AntNo)) return kShortRecord;
        IsAntNo = true;
        // The statistic part follows the antenna number directly and exists only with it: a 16-bit
        // word, two single bytes and 5 bytes passed over.
        if (second && (f2 & 0x08)) {
            uint8_t word[2] = {};
            if (!in.Bytes(word, 2) || !in.Byte(StatByte1) || !in.Byte(StatByte2) || !in.Skip(5))
                return kShortRecord;
            StatWord = static_cast<uint16_t>(word[0] << 8 | word[1]);
            IsStatistic = true;
        }
    }
    if (command == 0x22 && second) {
        if (f2 & 0x01) {
            if (!in.Bytes(Input.data(), 2)) return kShortRecord;
            IsInput = true;
        }
        if (f2 & 0x02) {
            if (!in.Bytes(MacAddress.data(), 6)) return kShortRecord;
            IsMac = true;
        }
        if ((f2 & 0x04) && !IsIddExtra) {
            uint8_t length = 0;
            if (!in.Byte(OptType) || !in.Byte(length)) return kShortRecord;
            // Data longer than OptData is cut, but the rest is still skipped so that the following
            // parts are read from the right place. OptLen holds the kept length, not the one in
            // the answer.
            const int kept = std::min<int>(length, static_cast<int>(OptData.size()));
            if (!in.Bytes(OptData.data(), kept) || !in.Skip(length - kept)) return kShortRecord;
            OptLen = static_cast<uint8_t>(kept);
            IsOpt = true;
        }
        if (f2 & 0x10) {
            if (!in.Byte(AntCount)) return kShortRecord;
            // Checked before the loop because the count indexes fixed-size arrays. Unlike in
            // ParseSnrRecord, the count byte is always present here.
            if (AntCount > AntRecordNo.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
            for (size_t i = 0; i < AntCount; ++i) {
                uint8_t value[2] = {};
                // Entries are 7 bytes long, without the auxiliary byte of the ISO inventory
                // record.
                if (!in.Byte(AntRecordNo[i]) || !in.Byte(AntRssi[i]) || !in.Bytes(value, 2) || !in.Skip(3))
                    return kShortRecord;
                AntValue[i] = static_cast<uint16_t>(value[0] << 8 | value[1]);
            }
            IsAntRecords = true;
        }
        if (f2 & 0x20) {
            if (!in.Byte(Direction)) return kShortRecord;
            IsDirection = true;
        }
    }
    // The record length covers parts this reader class does not know: skip them.
    if (command == 0x22 && position - start < recordLength) position = start + recordLength;
    return 0;
}

// ---- channel-analyze table ------------------------------------------------------------------

void ClearChannelAnalyzeTable(ZVDM_ChannelAnalyzeTable& table) {
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory to be released. The
    // fixed arrays are zeroed in place.
    table.Records.clear();
    table.Records.shrink_to_fit();
    table.ListA.fill(0);
    table.ListB.fill(0);
    table.Values.fill(0);
    table.IsValid = false;
    table.Mode = 0;
}

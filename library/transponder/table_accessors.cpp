// The transponder tables: allocation, counts, clearing, the accessor family (getters and
// setters by value type, the search and the block comparison).
//
// Every accessor follows one skeleton: null pointer -121 (not recorded); a negative index
// is handed back as the result (recorded), so a failed LocateTableItem can be passed on;
// zero length ends at once; then table, list, index and field id are checked. A field id
// that the table knows but the member does not serve is -118, any other id -106.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "library/base/errors.h"
#include "library/transponder/transponder_tables.h"

namespace {

// An area of an item may be empty (a geometry of zero blocks): copying none of its bytes
// must not hand memcpy its null data pointer.
void CopyBytes(void* to, const void* from, size_t n) {
    if (n) std::memcpy(to, from, n);
}

// An inclusive run of field ids. The one-argument constructor is deliberately implicit, so a
// refused list can mix bare ids with {first, last} pairs. A pair covers whatever lies between its
// ends by number, so its reach depends on the order of the FIELD_ values: renumbering an id can
// move it in or out of a refusal.
struct IdRange {
    uint32_t lo, hi;
    constexpr IdRange(uint32_t id) : lo(id), hi(id) {}  // NOLINT: a single id is a range of one
    constexpr IdRange(uint32_t a, uint32_t b) : lo(a), hi(b) {}
};

// A single numeric run, so an id given a value between these two ends is refused wherever kBankIds
// is listed.
constexpr IdRange kBankIds{FIELD_RX_DB_BANK1, FIELD_TX_DB_BANK0};

// -118 for an id of the refused list, -106 for any other id.
int Refuse(uint32_t id, std::initializer_list<IdRange> refused) {
    // Both ends of a range count as inside. Callers come here after ruling out the ids they serve,
    // so a range may span a served id without refusing it.
    for (const IdRange& r : refused)
        if (id >= r.lo && id <= r.hi) return ZVDM_ERR_UNSUPPORTED;
    return ZVDM_ERR_PARAMETER;
}

// SnrLen is one byte and may claim up to 255, while the item stores ZVDM_SNR_MAX bytes. Every
// reader of Snr in these tables that goes by SnrLen takes its count from here: a length of 8 gives
// 8, a length of 200 gives 96.
size_t SnrCount(uint8_t snrLen) {
    return std::min<size_t>(snrLen, ZVDM_SNR_MAX);
}

// Two digits a byte, high half first: 0A F3 becomes "0AF3", and no bytes give an empty text. The
// digits are upper case, which the string search relies on when it compares this text with its
// upper-cased value.
std::string Hex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

// The format must hold exactly one conversion for an unsigned long long, such as %08llX; the
// parameter type widens smaller values to match it. The longest result is the 16 digits of a full
// 64-bit value, which fits the 32 characters with its terminating zero.
std::string Format(const char* format, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Hex digits of text as bytes, other characters skipped. -107 without digits, -108 for an
// odd number of digits.
int ParseHex(const std::string& text, std::vector<uint8_t>& out) {
    // The digits are collected first and paired afterwards, so separators may fall anywhere:
    // "E0-04" and "E004" give the same two bytes. A "0x" prefix is not understood as one: its zero
    // counts as a digit, so "0xE004" has five digits and ends with -108.
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    if (digits.empty()) return ZVDM_ERR_STRING_TOO_LONG;
    if (digits.size() % 2) return ZVDM_ERR_ODD_STRING_LENGTH;
    // The old content of out goes only once the text has passed both checks, so a refused text
    // leaves it as it was.
    out.clear();
    // Each pair holds two hex digits by now, so stoul has something to convert and its result is
    // at most 255.
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return 0;
}

// ---- one-byte fields ----------------------------------------------------------------------

bool BrmByte(const ZVDM_BrmTableItem& it, uint32_t id, uint8_t& v) {
    switch (id) {
        case FIELD_DB_ADDRESS:
            v = it.DbAddress;
            return true;
        case FIELD_ANT_NO:
            v = it.AntNo;
            return true;
        case FIELD_INPUT_1:
            v = it.Input[0];
            return true;
        case FIELD_INPUT_2:
            v = it.Input[1];
            return true;
        case FIELD_BLOCK_SIZE:
            v = it.BlockSize;
            return true;
        case FIELD_ANT_COUNT:
            v = it.AntCount;
            return true;
        case FIELD_TR_TYPE:
            v = it.TrType;
            return true;
        case FIELD_SNR_LEN:
            v = it.SnrLen;
            return true;
        case FIELD_EPC_TYPE:
            v = it.EpcType;
            return true;
        case FIELD_AFI:
            v = it.IddExtra[0];
            return true;
        case FIELD_DSFID:
            v = it.IddExtra[1];
            return true;
        case FIELD_IDD_TYPE:
            v = it.IddType;
            return true;
        default:
            return false;
    }
}

// The one-byte fields of the ISO item: which the byte getters read (text, uint8, uint32,
// bytes) and which the byte setters write (uint8, uint32, string). The six B2 system
// information bytes are both, by their own id range.
struct IsoByteField {
    uint32_t id;
    uint8_t ZVDM_IsoTableItem::*member;
    // Reading and writing are marked separately because a few ids are served in one direction
    // only; IsoByteOf looks at the mark for the direction it was asked for.
    bool read, write;
};
// Four ids (DSFID, IDD_TYPE, TR_INFO and INFO_BYTE) name the same member, InfoByte, so a write
// through one of them changes what the other three read. The antenna count can be read but not
// written. The block size is marked for writing only: the number and bytes getters serve it in
// branches of their own, and GetTableString refuses it.
constexpr IsoByteField kIsoBytes[] = {
    {FIELD_ANT_COUNT, &ZVDM_IsoTableItem::AntCount, true, false},
    {FIELD_BLOCK_SIZE, &ZVDM_IsoTableItem::BlockSize, false, true},
    {FIELD_TR_TYPE, &ZVDM_IsoTableItem::TrType, true, true},
    {FIELD_SNR_LEN, &ZVDM_IsoTableItem::SnrLen, true, true},
    {FIELD_EPC_TYPE, &ZVDM_IsoTableItem::EpcType, true, true},
    {FIELD_AFI, &ZVDM_IsoTableItem::Afi, true, true},
    {FIELD_DSFID, &ZVDM_IsoTableItem::InfoByte, true, true},
    {FIELD_IDD_TYPE, &ZVDM_IsoTableItem::InfoByte, true, true},
    {FIELD_TR_INFO, &ZVDM_IsoTableItem::InfoByte, true, true},
    {FIELD_INFO_BYTE, &ZVDM_IsoTableItem::InfoByte, true, true},
    {FIELD_IC_REF, &ZVDM_IsoTableItem::IcRef, true, true},
    {FIELD_OPT_INFO, &ZVDM_IsoTableItem::OptInfo, true, true},
};

// The byte that field id names for a read (write false) or a write; null for none.
uint8_t* IsoByteOf(ZVDM_IsoTableItem& it, uint32_t id, bool write) {
    // The six ids must stay consecutive, because the distance from the first one is the array
    // index: FIELD_B2_SYSINFO_3 gives index 2 when they are. This test ignores the write argument.
    if (id >= FIELD_B2_SYSINFO_1 && id <= FIELD_B2_SYSINFO_6) return &it.B2SysInfo[id - FIELD_B2_SYSINFO_1];
    for (const IsoByteField& f : kIsoBytes)
        if (f.id == id && (write ? f.write : f.read)) return &(it.*f.member);
    return nullptr;
}

// The const_cast lets reads share the lookup with the setters; nothing is written through the
// pointer here. When the id is not a readable byte, v keeps its value, so a caller may pass its
// output directly and go on to other branches.
bool IsoByte(const ZVDM_IsoTableItem& it, uint32_t id, uint8_t& v) {
    const uint8_t* byte = IsoByteOf(const_cast<ZVDM_IsoTableItem&>(it), id, false);
    if (byte) v = *byte;
    return byte != nullptr;
}

// The flags of the ISO item: which read and write as a number (0 or 1) and which the bool
// getter and setter serve. The information byte's id reads the serial-number flag in the
// bool form.
struct IsoFlagField {
    uint32_t id;
    bool ZVDM_IsoTableItem::*member;
    // number covers the uint8, uint32 and bytes forms, where the flag travels as 0 or 1; boolGet
    // and boolSet cover the two bool members.
    bool number, boolGet, boolSet;
};
// IsSnr can be read through four ids, but only FIELD_IS_SNR has boolSet, so the aliases cannot
// change it. FIELD_INFO_BYTE also appears in kIsoBytes: the number getters find the byte there,
// and the bool getter finds this flag.
constexpr IsoFlagField kIsoFlags[] = {
    {FIELD_IS_DATA_READ, &ZVDM_IsoTableItem::IsDataRead, true, true, true},
    {FIELD_IS_SELECTED, &ZVDM_IsoTableItem::IsSelected, true, true, true},
    {FIELD_IS_EPC, &ZVDM_IsoTableItem::IsEpc, true, true, true},
    {FIELD_IS_B2_SYSINFO, &ZVDM_IsoTableItem::IsB2SysInfo, true, true, true},
    {FIELD_IS_SNR, &ZVDM_IsoTableItem::IsSnr, false, true, true},
    {FIELD_IS_AFI, &ZVDM_IsoTableItem::IsAfi, false, true, true},
    {FIELD_IS_MEM_SIZE, &ZVDM_IsoTableItem::IsMemSize, false, true, true},
    {FIELD_IS_SNR_B, &ZVDM_IsoTableItem::IsSnr, false, true, false},
    {FIELD_IS_SNR_C, &ZVDM_IsoTableItem::IsSnr, false, true, false},
    {FIELD_INFO_BYTE, &ZVDM_IsoTableItem::IsSnr, false, true, false},
    {FIELD_IS_ANT_RECORDS, &ZVDM_IsoTableItem::IsAntRecords, false, true, false},
};

// Which accessor is asking, and therefore which column of kIsoFlags decides whether the id is
// served.
enum class FlagForm { Number, BoolGet, BoolSet };

// Returns a pointer into the item, so one lookup serves getters and setters alike, or null when
// this form does not serve the id. Callers treat null as a sign to try their next branch or to
// refuse the id.
bool* IsoFlag(ZVDM_IsoTableItem& it, uint32_t id, FlagForm form = FlagForm::Number) {
    for (const IsoFlagField& f : kIsoFlags) {
        const bool serves = form == FlagForm::Number    ? f.number
                            : form == FlagForm::BoolGet ? f.boolGet
                                                        : f.boolSet;
        if (f.id == id && serves) return &(it.*f.member);
    }
    return nullptr;
}

// The flags of the BRM item that the bool getter reads (the AFI id reads whether the record
// carried the bytes before its serial number).
struct BrmFlagField {
    uint32_t id;
    bool ZVDM_BrmTableItem::*member;
};
// These flags are reached through the bool getter alone; the setters refuse the BRM table as a
// whole.
constexpr BrmFlagField kBrmFlags[] = {
    {FIELD_IS_SNR, &ZVDM_BrmTableItem::IsSnr},
    {FIELD_IS_EPC, &ZVDM_BrmTableItem::IsEpc},
    {FIELD_IS_AFI, &ZVDM_BrmTableItem::IsIddExtra},
    {FIELD_IS_DB, &ZVDM_BrmTableItem::IsDb},
    {FIELD_IS_TIMER, &ZVDM_BrmTableItem::IsTimer},
    {FIELD_IS_ANT_NO, &ZVDM_BrmTableItem::IsAntNo},
    {FIELD_IS_DATE, &ZVDM_BrmTableItem::IsDate},
    {FIELD_IS_INPUT, &ZVDM_BrmTableItem::IsInput},
    {FIELD_IS_ANT_RECORDS, &ZVDM_BrmTableItem::IsAntRecords},
    {FIELD_IS_MAC, &ZVDM_BrmTableItem::IsMac},
};

const bool* BrmFlag(const ZVDM_BrmTableItem& it, uint32_t id) {
    for (const BrmFlagField& f : kBrmFlags)
        if (f.id == id) return &(it.*f.member);
    return nullptr;
}

// The bytes are stored most significant first, and MemSizeLen tells whether there are three of
// them; any other length is read as two. 01 00 gives 256, while 01 00 00 with a length of 3 gives
// 65536. StoreMemSize is the inverse and must keep the same order.
uint32_t MemSizeValue(const ZVDM_IsoTableItem& it) {
    if (it.MemSizeLen == 3)
        return static_cast<uint32_t>(it.MemSize[0] << 16 | it.MemSize[1] << 8 | it.MemSize[2]);
    return static_cast<uint32_t>(it.MemSize[0] << 8 | it.MemSize[1]);
}

// Whole areas of the ISO item by field id.
std::vector<uint8_t>* IsoArea(ZVDM_IsoTableItem& it, uint32_t id) {
    // The pointer leads to the item's own vector, so a write through it changes the table. The
    // security status is listed here as well, although it holds one byte per block; the block
    // accessors must therefore test for its id before they come here, or it would be cut into
    // pieces of BlockSize bytes.
    switch (id) {
        case FIELD_RX_DB:
            return &it.RxData;
        case FIELD_TX_DB:
            return &it.TxData;
        case FIELD_RX_DB_SECURITY:
            return &it.SecurityStatus;
        case FIELD_RX_DB_BANK1:
            return &it.RxBank1;
        case FIELD_TX_DB_BANK1:
            return &it.TxBank1;
        case FIELD_RX_DB_BANK2:
            return &it.RxBank2;
        case FIELD_TX_DB_BANK2:
            return &it.TxBank2;
        case FIELD_RX_DB_BANK0:
            return &it.RxBank0;
        case FIELD_TX_DB_BANK0:
            return &it.TxBank0;
        default:
            return nullptr;
    }
}

// These two areas are a fixed four blocks of four bytes and do not follow the item's BlockSize,
// which is why the accessors handle them apart from the areas of IsoArea.
std::array<std::array<uint8_t, 4>, 4>* IsoA0A1(ZVDM_IsoTableItem& it, uint32_t id) {
    if (id == FIELD_RX_A0_BLOCKS) return &it.RxA0Blocks;
    if (id == FIELD_TX_A1_BLOCKS) return &it.TxA1Blocks;
    return nullptr;
}

// Block b of an area: -104 outside it (bit 31 set included).
int BlockSpan(const std::vector<uint8_t>& area, unsigned block, size_t blockSize, size_t& offset) {
    // A negative block number passed as unsigned has bit 31 set. Refusing it here also keeps the
    // multiplication below from starting at such a value.
    if (block & 0x80000000u) return ZVDM_ERR_ARRAY_BOUNDARY;
    const size_t start = static_cast<size_t>(block) * blockSize;
    // The whole block must lie inside the area. With 128 bytes and a block size of 4, block 31
    // starts at 124 and ends at 128, which fits; block 32 would end at 132 and gives -104. A block
    // size of 0 passes for every block with offset 0, and the callers then copy nothing.
    if (start + blockSize > area.size()) return ZVDM_ERR_ARRAY_BOUNDARY;
    offset = start;
    return 0;
}

// A byte range of RxData/TxData from a byte address; it may end on the area's last byte.
int ByteSpan(const std::vector<uint8_t>& area, unsigned address, int length) {
    // The length must already be positive: the callers refuse a negative one, which the cast below
    // would turn into a huge number. With 128 bytes, address 126 and length 2 is accepted, and
    // length 3 is not.
    if (address & 0x80000000u) return ZVDM_ERR_ARRAY_BOUNDARY;
    if (static_cast<size_t>(address) + static_cast<size_t>(length) > area.size())
        return ZVDM_ERR_ARRAY_BOUNDARY;
    return 0;
}

int EpcPartText(const ZVDM_IsoTableItem& it, uint32_t id, std::string& out) {
    // The width of the text depends on EpcType, not on the value: a manager of 0x12 is written as
    // 0000012 for type 0 and as 000012 for the others. The widths are minimums, so a larger value
    // is not cut.
    const bool type0 = it.EpcType == 0;
    int64_t v = 0;
    const char* format = nullptr;
    switch (id) {
        case FIELD_EPC_HEADER:
            v = it.GetEpcHeader();
            format = "%02llX";
            break;
        case FIELD_EPC_MANAGER:
            v = it.GetEpcManager();
            format = type0 ? "%07llX" : "%06llX";
            break;
        case FIELD_EPC_OBJECT_CLASS:
            v = it.GetEpcObjectClass();
            format = type0 ? "%06llX" : "%05llX";
            break;
        // FIELD_EPC_SERIAL arrives here. The caller has limited id to the range from
        // FIELD_EPC_HEADER to FIELD_EPC_SERIAL, so this branch must not be read as a fallback for
        // unknown ids.
        default:
            v = it.GetEpcSerial();
            format = type0 ? "%09llX" : "%06llX";
            break;
    }
    // The part getters return the value itself or a negative error code in the same 64-bit number,
    // so the sign has to be tested before formatting; out stays unchanged on an error.
    if (v < 0) return static_cast<int>(v);
    out = Format(format, static_cast<unsigned long long>(v));
    return 0;
}

}  // namespace

// ---- skeleton ---------------------------------------------------------------------------------

namespace {

// After ResolveItem succeeds exactly one pointer is set. The accessors therefore test brm alone
// and take iso for granted once the BRM branch has returned. The pointers do not own the item and
// are valid only until the table is allocated again.
struct ItemRef {
    ZVDM_BrmTableItem* brm = nullptr;
    ZVDM_IsoTableItem* iso = nullptr;
};

// Table, list and index checks of the accessor skeleton for tables 1 and 2.
int ResolveItem(ZVDM_TransponderTables& tables, int index, int tableId, bool servesBrm, ItemRef& ref) {
    if (tableId == ZVDM_TABLE_BRM) {
        // Decided before the list is looked at, so a setter gets -118 for the BRM table even when
        // that table is empty or the index is out of range.
        if (!servesBrm) return ZVDM_ERR_UNSUPPORTED;
        auto& list = tables.BrmTable();
        if (list.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
        // The caller has already turned away negative indexes, so the cast keeps the value. The
        // index is held against the capacity and not against the item count, so an allocated slot
        // behind the last counted item can be reached too. A slot without an item counts as out of
        // bounds.
        if (static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)])
            return ZVDM_ERR_ARRAY_BOUNDARY;
        ref.brm = list[static_cast<size_t>(index)].get();
        return 0;
    }
    if (tableId == ZVDM_TABLE_ISO) {
        auto& list = tables.IsoTable();
        if (list.empty()) return ZVDM_ERR_TABLE_SIZE_ZERO;
        if (static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)])
            return ZVDM_ERR_ARRAY_BOUNDARY;
        ref.iso = list[static_cast<size_t>(index)].get();
        return 0;
    }
    // The channel-analyze table has no items of this kind. The members that do serve it handle it
    // before they call this function.
    if (tableId == ZVDM_TABLE_CHANNEL_ANALYZE) return ZVDM_ERR_UNSUPPORTED;
    return ZVDM_ERR_UNKNOWN_TABLE;
}

// Channel-analyze fields by position (uint8 and uint32 getters).
int CadValue(const ZVDM_ChannelAnalyzeTable& t, int position, uint32_t id, bool wide, uint32_t& v) {
    const size_t pos = static_cast<size_t>(position);
    switch (id) {
        case CAD_FIELD_LIST_A:
        case CAD_FIELD_LIST_B: {
            // A position outside the list is a parameter error (-106) in this table, unlike the
            // -104 that an index outside the BRM or ISO list gives.
            if (pos >= t.ListA.size()) return ZVDM_ERR_PARAMETER;
            v = (id == CAD_FIELD_LIST_A ? t.ListA : t.ListB)[pos];
            return 0;
        }
        case CAD_FIELD_RECORD_BYTE_1:
        case CAD_FIELD_RECORD_BYTE_2:
        case CAD_FIELD_RECORD_VALUE: {
            // The record value is offered to the 32-bit getter only; the uint8 getter passes wide
            // as false and gets -118 instead of a cut number.
            if (id == CAD_FIELD_RECORD_VALUE && !wide) return ZVDM_ERR_UNSUPPORTED;
            // A record slot may be empty, so its pointer is tested before it is followed.
            if (pos >= t.Records.size() || !t.Records[pos]) return ZVDM_ERR_PARAMETER;
            const ZVDM_ChannelAnalyzeRecord& r = *t.Records[pos];
            v = id == CAD_FIELD_RECORD_VALUE ? static_cast<uint32_t>(r.Value)
                                             : (id == CAD_FIELD_RECORD_BYTE_1 ? r.Byte1 : r.Byte2);
            return 0;
        }
        default:
            return ZVDM_ERR_PARAMETER;
    }
}

}  // namespace

// Expands to several statements and leaves ref declared in the member, so it belongs at the top of
// a member body and not behind an unbraced if. It relies on parameters called index and tableId.
// The null pointer is tested first and returns without Fail, which is why it does not change the
// last result. The missing semicolon at the end is supplied by the caller.
#define ZVDM_TABLE_PROLOGUE(pointer, servesBrm)   \
    if (!(pointer)) return ZVDM_ERR_NULL_POINTER; \
    if (index < 0) return Fail(index);            \
    ItemRef ref;                                  \
    if (int rc_ = ResolveItem(*this, index, tableId, servesBrm, ref); rc_ < 0) return Fail(rc_)

// Records the result and leaves the member, so nothing after it on that path runs. Because it
// overwrites the last result, it also wipes out a code that an inner search recorded on the way.
// The argument is evaluated once.
#define ZVDM_TABLE_DONE(rc)     \
    do {                        \
        const int done_ = (rc); \
        SetLastResult(done_);   \
        return done_;           \
    } while (0)

// ---- getters ----------------------------------------------------------------------------------

int ZVDM_TransponderTables::GetTableString(int index, int tableId, uint32_t fieldId, std::string* out) {
    ZVDM_TABLE_PROLOGUE(out, true);
    uint8_t byte = 0;
    if (ref.brm) {
        const ZVDM_BrmTableItem& it = *ref.brm;
        if (BrmByte(it, fieldId, byte)) {
            *out = Hex(&byte, 1);
        } else if (fieldId == FIELD_DB_COUNT) {
            *out = Format("%08llX", it.DbCount);
        } else if (fieldId == FIELD_MAC_ADDRESS) {
            // A colon goes in front of every byte but the first, giving the form 00:1A:2B.
            std::string text;
            for (size_t i = 0; i < it.MacAddress.size(); ++i)
                text += (i ? ":" : "") + Hex(&it.MacAddress[i], 1);
            *out = text;
        } else if (fieldId == FIELD_SNR) {
            *out = Hex(it.Snr.data(), SnrCount(it.SnrLen));
        } else if (fieldId == FIELD_EPC) {
            // The text is built in a local buffer, so a failed conversion leaves *out as it was.
            char text[32];
            if (int rc = it.GetEpcText(text, sizeof text); rc < 0) return Fail(rc);
            *out = text;
        } else if (fieldId == FIELD_EPC_PC) {
            *out = Hex(it.EpcPc.data(), 2);
        } else {
            // Here and in the other refusals the list names the ids that exist for this table but
            // have no text form; leaving a known id out of it turns its answer from -118 into
            // -106.
            return Fail(Refuse(fieldId, {FIELD_TIMER, FIELD_DATE, FIELD_RX_DB, FIELD_ANT_AUX, FIELD_RSSI}));
        }
        ZVDM_TABLE_DONE(0);
    }
    const ZVDM_IsoTableItem& it = *ref.iso;
    // The single bytes are tried first and come out as two digits. The fields below need a width
    // of their own: the memory size, for example, has six digits when MemSizeLen is 3 and four
    // otherwise.
    if (IsoByte(it, fieldId, byte)) {
        *out = Hex(&byte, 1);
    } else if (fieldId == FIELD_VALUE32) {
        *out = Format("%08llX", it.Value32);
    } else if (fieldId == FIELD_SNR) {
        *out = Hex(it.Snr.data(), SnrCount(it.SnrLen));
    } else if (fieldId == FIELD_EPC_PC) {
        *out = Hex(it.EpcPc.data(), 2);
    } else if (fieldId == FIELD_MEM_SIZE) {
        *out = Hex(it.MemSize.data(), it.MemSizeLen == 3 ? 3 : 2);
    } else if (fieldId == FIELD_EPC) {
        char text[32];
        if (int rc = it.GetEpcText(text, sizeof text); rc < 0) return Fail(rc);
        *out = text;
    } else if (fieldId >= FIELD_EPC_HEADER && fieldId <= FIELD_EPC_SERIAL) {
        // The range test needs the four EPC part ids to lie next to each other, with the header
        // first and the serial last.
        if (int rc = EpcPartText(it, fieldId, *out); rc < 0) return Fail(rc);
    } else {
        return Fail(
            Refuse(fieldId, {FIELD_ANT_NO, FIELD_RX_A0_BLOCKS, FIELD_TX_A1_BLOCKS, FIELD_RX_DB, FIELD_TX_DB,
                             FIELD_RX_DB_SECURITY, FIELD_BLOCK_SIZE, FIELD_ANT_AUX, FIELD_RSSI, kBankIds,
                             FIELD_IS_DATA_READ, FIELD_IS_SELECTED, FIELD_IS_EPC, FIELD_IS_B2_SYSINFO}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t* out) {
    // Has to come before the prologue, whose ResolveItem answers -118 for this table. A null
    // pointer or a negative index does not enter this block and gets its usual answer from the
    // prologue. The index is used as a position within the list that the field names.
    if (out && index >= 0 && tableId == ZVDM_TABLE_CHANNEL_ANALYZE) {
        uint32_t v = 0;
        if (int rc = CadValue(ChannelAnalyze, index, fieldId, false, v); rc < 0) return Fail(rc);
        *out = static_cast<uint8_t>(v);
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_TABLE_PROLOGUE(out, true);
    if (ref.brm) {
        // BrmByte writes *out only when it knows the id, so a refused call leaves the caller's
        // byte alone.
        if (!BrmByte(*ref.brm, fieldId, *out))
            return Fail(
                Refuse(fieldId, {FIELD_TIMER, FIELD_DB_COUNT, FIELD_DATE, FIELD_MAC_ADDRESS, FIELD_RX_DB,
                                 FIELD_ANT_AUX, FIELD_RSSI, FIELD_SNR, FIELD_EPC, FIELD_EPC_PC}));
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_IsoTableItem& it = *ref.iso;
    if (IsoByte(it, fieldId, *out)) ZVDM_TABLE_DONE(0);
    // The block size needs its own branch because its row in kIsoBytes is not marked for reading.
    // The flags come last and are delivered as 0 or 1.
    if (fieldId == FIELD_BLOCK_SIZE) {
        *out = it.BlockSize;
    } else if (fieldId == FIELD_MEM_SIZE_LEN) {
        *out = it.MemSizeLen;
    } else if (bool* flag = IsoFlag(it, fieldId)) {
        *out = *flag ? 1 : 0;
    } else {
        return Fail(Refuse(fieldId, {FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     FIELD_RX_DB,
                                     FIELD_TX_DB,
                                     FIELD_RX_DB_SECURITY,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     FIELD_SNR,
                                     {FIELD_EPC, FIELD_EPC_SERIAL},
                                     FIELD_MEM_SIZE,
                                     FIELD_EPC_PC}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t* out) {
    if (out && index >= 0 && tableId == ZVDM_TABLE_CHANNEL_ANALYZE) {
        // CadValue sets its output only on success, so *out can be passed straight in.
        if (int rc = CadValue(ChannelAnalyze, index, fieldId, true, *out); rc < 0) return Fail(rc);
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_TABLE_PROLOGUE(out, true);
    uint8_t byte = 0;
    if (ref.brm) {
        const ZVDM_BrmTableItem& it = *ref.brm;
        // The multi-byte timer is put together with its first byte as the most significant: 00 01
        // 00 02 gives 65538. That first byte is widened to uint32_t before the shift by 24, since
        // a byte of 0x80 or more would not fit a signed int there.
        if (BrmByte(it, fieldId, byte)) {
            *out = byte;
        } else if (fieldId == FIELD_TIMER) {
            *out =
                static_cast<uint32_t>(it.Timer[0]) << 24 | it.Timer[1] << 16 | it.Timer[2] << 8 | it.Timer[3];
        } else if (fieldId == FIELD_DB_COUNT) {
            *out = it.DbCount;
        } else {
            return Fail(Refuse(fieldId, {FIELD_DATE, FIELD_MAC_ADDRESS, FIELD_RX_DB, FIELD_ANT_AUX,
                                         FIELD_RSSI, FIELD_SNR, FIELD_EPC, FIELD_EPC_PC}));
        }
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_IsoTableItem& it = *ref.iso;
    // A byte is read into a local and widened, so the upper 24 bits of *out are zero and not left
    // over from the caller.
    if (IsoByte(it, fieldId, byte)) {
        *out = byte;
    } else if (fieldId == FIELD_BLOCK_SIZE) {
        *out = it.BlockSize;
    } else if (bool* flag = IsoFlag(it, fieldId)) {
        *out = *flag ? 1 : 0;
    } else if (fieldId == FIELD_VALUE32) {
        *out = it.Value32;
    } else if (fieldId == FIELD_EPC_HEADER) {
        // The getter returns the header or a negative code; the code must be caught before the
        // cast, which would make it look like a large valid value.
        const int64_t v = it.GetEpcHeader();
        if (v < 0) return Fail(static_cast<int>(v));
        *out = static_cast<uint32_t>(v);
    } else if (fieldId == FIELD_MEM_SIZE) {
        *out = MemSizeValue(it);
    } else {
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     FIELD_RX_DB,
                                     FIELD_TX_DB,
                                     FIELD_RX_DB_SECURITY,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     FIELD_SNR,
                                     FIELD_EPC,
                                     {FIELD_EPC_MANAGER, FIELD_EPC_SERIAL},
                                     FIELD_EPC_PC}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t* out) {
    ZVDM_TABLE_PROLOGUE(out, true);
    if (ref.brm) {
        // The serial number is the one BRM field with a 64-bit form. The EPC is refused with -118,
        // since only the text and bytes getters deliver it for this table.
        if (fieldId != FIELD_SNR)
            return Fail(Refuse(fieldId, {{FIELD_TIMER, FIELD_MAC_ADDRESS},
                                         FIELD_RX_DB,
                                         FIELD_BLOCK_SIZE,
                                         FIELD_VALUE32,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         FIELD_TR_TYPE,
                                         FIELD_SNR_LEN,
                                         FIELD_EPC,
                                         FIELD_EPC_TYPE,
                                         FIELD_AFI,
                                         FIELD_DSFID,
                                         FIELD_EPC_PC}));
        *out = ref.brm->GetSnrUInt64();
        ZVDM_TABLE_DONE(0);
    }
    const ZVDM_IsoTableItem& it = *ref.iso;
    // The serial number and Value32 return from inside the switch because they cannot carry an
    // error. The three EPC parts leave through v, so that one sign test after the switch covers
    // them.
    int64_t v = 0;
    switch (fieldId) {
        case FIELD_SNR:
            *out = it.GetSnrUInt64();
            ZVDM_TABLE_DONE(0);
        case FIELD_VALUE32:
            *out = it.Value32;
            ZVDM_TABLE_DONE(0);
        case FIELD_EPC_MANAGER:
            v = it.GetEpcManager();
            break;
        case FIELD_EPC_OBJECT_CLASS:
            v = it.GetEpcObjectClass();
            break;
        case FIELD_EPC_SERIAL:
            v = it.GetEpcSerial();
            break;
        default:
            return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                         FIELD_RX_A0_BLOCKS,
                                         FIELD_TX_A1_BLOCKS,
                                         {FIELD_RX_DB, FIELD_BLOCK_SIZE},
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         kBankIds,
                                         FIELD_TR_TYPE,
                                         {FIELD_SNR_LEN, FIELD_EPC_HEADER},
                                         {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                         FIELD_INFO_BYTE,
                                         FIELD_IS_DATA_READ,
                                         FIELD_IS_SELECTED,
                                         FIELD_IS_EPC,
                                         FIELD_IS_B2_SYSINFO}));
    }
    if (v < 0) return Fail(static_cast<int>(v));
    *out = static_cast<uint64_t>(v);
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableBytes(int index, int tableId, uint32_t fieldId, uint8_t* buffer,
                                          int length) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    if (index < 0) return Fail(index);
    // A zero length is a finished request with nothing to copy: it returns before the table and
    // field are checked and leaves the last result alone, so a 0 here says nothing about whether
    // the table exists.
    if (length == 0) return 0;
    if (length < 0) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    ItemRef ref;
    if (int rc = ResolveItem(*this, index, tableId, true, ref); rc < 0) return Fail(rc);
    const size_t size = static_cast<size_t>(length);
    // A fixed group of n bytes: the buffer must hold it.
    auto group = [&](const uint8_t* bytes, size_t n) {
        // The buffer may be larger than the field; the bytes behind the field are left untouched
        // and the result is 0, not the number of bytes copied. The caller has to know the field's
        // size. Nothing is copied when the buffer is too small.
        if (size < n) return ZVDM_ERR_BUFFER_LENGTH;
        CopyBytes(buffer, bytes, n);
        return 0;
    };
    uint8_t byte = 0;
    if (ref.brm) {
        const ZVDM_BrmTableItem& it = *ref.brm;
        int rc = 0;
        if (fieldId == FIELD_TIMER) {
            rc = group(it.Timer.data(), 4);
        } else if (fieldId == FIELD_DATE) {
            rc = group(it.Date.data(), 5);
        } else if (fieldId == FIELD_MAC_ADDRESS) {
            rc = group(it.MacAddress.data(), 6);
        } else if (fieldId == FIELD_DB_COUNT) {
            // Delivers the low 16 bits, high byte first: 0x1234 becomes 12 34. The text form of
            // the same count shows at least eight digits instead.
            const uint8_t v[2] = {static_cast<uint8_t>(it.DbCount >> 8), static_cast<uint8_t>(it.DbCount)};
            rc = group(v, 2);
        } else if (fieldId == FIELD_EPC_PC) {
            rc = group(it.EpcPc.data(), 2);
        } else if (fieldId != FIELD_ANT_NO && BrmByte(it, fieldId, byte)) {
            rc = group(&byte, 1);
        } else if (fieldId == FIELD_ANT_NO) {
            rc = group(&it.AntNo, 1);
        } else if (fieldId == FIELD_SNR || fieldId == FIELD_EPC) {
            // Both ids give the stored serial bytes in this table, as many as SnrCount allows; the
            // EPC text form goes through GetEpcText instead.
            rc = group(it.Snr.data(), SnrCount(it.SnrLen));
        } else if (fieldId == FIELD_RX_DB) {
            rc = group(it.BlockData.data(), it.BlockData.size());
        } else if (fieldId == FIELD_RX_DB_BANK2) {
            // Low byte first, the opposite of the count above: a TidWord1 of 0x1234 becomes 34 12,
            // followed by the two bytes of TidWord2.
            const uint8_t v[4] = {static_cast<uint8_t>(it.TidWord1), static_cast<uint8_t>(it.TidWord1 >> 8),
                                  static_cast<uint8_t>(it.TidWord2), static_cast<uint8_t>(it.TidWord2 >> 8)};
            rc = group(v, 4);
        } else if (fieldId == FIELD_RSSI) {
            // AntCount controls the loop below, so it must be bounded before it is used as an
            // index limit; 32 is the same limit that the block getter applies to these records.
            if (it.AntCount > 32) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
            // One count byte and four bytes per record: two records need 9 bytes, the second one
            // starting at buffer[5].
            if (size < 4u * it.AntCount + 1) return Fail(ZVDM_ERR_BUFFER_LENGTH);
            buffer[0] = it.AntCount;
            // Record layout: number, RSSI, then the 16-bit value with its high byte first.
            for (size_t i = 0; i < it.AntCount; ++i) {
                buffer[1 + 4 * i] = it.AntRecordNo[i];
                buffer[2 + 4 * i] = it.AntRssi[i];
                buffer[3 + 4 * i] = static_cast<uint8_t>(it.AntValue[i] >> 8);
                buffer[4 + 4 * i] = static_cast<uint8_t>(it.AntValue[i]);
            }
        } else {
            return Fail(Refuse(fieldId, {FIELD_ANT_AUX}));
        }
        if (rc < 0) return Fail(rc);
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_IsoTableItem& it = *ref.iso;
    int rc = 0;
    if (auto* blocks = IsoA0A1(it, fieldId)) {
        // The four blocks are copied one behind the other into 16 bytes, block b starting at 4 *
        // b. A shorter buffer is refused before anything is written.
        if (size < 16) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        for (size_t b = 0; b < 4; ++b) CopyBytes(buffer + 4 * b, (*blocks)[b].data(), 4);
    } else if (std::vector<uint8_t>* area = IsoArea(it, fieldId)) {
        // Delivers the whole area, so the buffer must be as large as the area itself. Parts of it
        // are read with GetTableBlockBytes. An empty area succeeds and copies nothing.
        rc = group(area->data(), area->size());
    } else if (fieldId == FIELD_SNR) {
        rc = group(it.Snr.data(), SnrCount(it.SnrLen));
    } else if (fieldId == FIELD_EPC) {
        rc = it.GetEpcBytes(buffer, size);
    } else if (fieldId == FIELD_MEM_SIZE) {
        if (size < 2) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        // A two-byte buffer gets the first two stored bytes even when the size has three; a larger
        // buffer gets three unless MemSizeLen is 2.
        rc = group(it.MemSize.data(), (size == 2 || it.MemSizeLen == 2) ? 2 : 3);
    } else if (fieldId == FIELD_EPC_PC) {
        rc = group(it.EpcPc.data(), 2);
    } else if (fieldId == FIELD_BLOCK_SIZE) {
        rc = group(&it.BlockSize, 1);
    } else if (IsoByte(it, fieldId, byte) && fieldId != FIELD_ANT_COUNT) {
        rc = group(&byte, 1);
    } else if (bool* flag = IsoFlag(it, fieldId)) {
        byte = *flag ? 1 : 0;
        rc = group(&byte, 1);
    } else if (fieldId == FIELD_RSSI) {
        // The limit is lower than in the BRM branch: ISO items are read up to 8 records, the same
        // bound that the block getter uses for them.
        if (it.AntCount > 8) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        // A record is one byte longer than in the BRM form because AntAux follows the number.
        // Three records need 16 bytes, and the second one starts at buffer[6].
        if (size < 5u * it.AntCount + 1) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        buffer[0] = it.AntCount;
        for (size_t i = 0; i < it.AntCount; ++i) {
            buffer[1 + 5 * i] = it.AntRecordNo[i];
            buffer[2 + 5 * i] = it.AntAux[i];
            buffer[3 + 5 * i] = it.AntRssi[i];
            buffer[4 + 5 * i] = static_cast<uint8_t>(it.AntValue[i] >> 8);
            buffer[5 + 5 * i] = static_cast<uint8_t>(it.AntValue[i]);
        }
    } else {
        return Fail(Refuse(fieldId, {FIELD_ANT_AUX, {FIELD_EPC_HEADER, FIELD_EPC_SERIAL}}));
    }
    // The branches that only set rc are recorded here; those that return through Fail have
    // recorded their code already.
    if (rc < 0) return Fail(rc);
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableBool(int index, int tableId, uint32_t fieldId, bool* out) {
    ZVDM_TABLE_PROLOGUE(out, true);
    if (ref.brm) {
        const bool* flag = BrmFlag(*ref.brm, fieldId);
        if (!flag)
            return Fail(Refuse(fieldId, {{FIELD_TIMER, FIELD_ANT_NO},
                                         FIELD_INPUT_1,
                                         FIELD_INPUT_2,
                                         FIELD_RX_DB,
                                         FIELD_BLOCK_SIZE,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         {FIELD_TR_TYPE, FIELD_EPC},
                                         FIELD_EPC_TYPE,
                                         FIELD_EPC_PC}));
        *out = *flag;
        ZVDM_TABLE_DONE(0);
    }
    // The BoolGet form also accepts the ids that only read IsSnr, which the bool setter refuses.
    const bool* flag = IsoFlag(*ref.iso, fieldId, FlagForm::BoolGet);
    if (!flag)
        return Fail(Refuse(fieldId, {FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     {FIELD_RX_DB, FIELD_BLOCK_SIZE},
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     {FIELD_TR_TYPE, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_OPT_INFO},
                                     FIELD_TR_INFO,
                                     FIELD_EPC_PC}));
    *out = *flag;
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::GetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block,
                                               uint8_t* buffer, int length) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    // What block means depends on the field: a block number for the data areas, a record number
    // for the antenna fields and a byte address for the two DATA_BYTES ids. The length has to
    // cover one such unit; for the byte-address ids it is the exact number of bytes to copy.
    if (index < 0) return Fail(index);
    if (length == 0) return 0;
    if (length < 0) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    ItemRef ref;
    if (int rc = ResolveItem(*this, index, tableId, true, ref); rc < 0) return Fail(rc);
    const size_t size = static_cast<size_t>(length);
    if (ref.brm) {
        const ZVDM_BrmTableItem& it = *ref.brm;
        if (fieldId == FIELD_ANT_NO || fieldId == FIELD_RSSI) {
            // Compared with a fixed 32 and not with AntCount, so a record behind the last counted
            // one can be read as well. One byte is delivered, whatever the buffer length.
            if (block >= 32) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
            buffer[0] = (fieldId == FIELD_ANT_NO ? it.AntRecordNo : it.AntRssi)[block];
            ZVDM_TABLE_DONE(0);
        }
        if (fieldId != FIELD_RX_DB)
            return Fail(Refuse(fieldId, {{FIELD_TIMER, FIELD_DB_COUNT},
                                         FIELD_DATE,
                                         FIELD_MAC_ADDRESS,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         {FIELD_TR_TYPE, FIELD_SNR_LEN},
                                         FIELD_EPC_PC}));
        size_t offset = 0;
        // The span check comes before the length check, so a block outside the area is reported as
        // -104 even when the buffer is also too small.
        if (int rc = BlockSpan(it.BlockData, block, it.BlockSize, offset); rc < 0) return Fail(rc);
        if (size < it.BlockSize) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(buffer, it.BlockData.data() + offset, it.BlockSize);
        ZVDM_TABLE_DONE(0);
    }
    ZVDM_IsoTableItem& it = *ref.iso;
    if (auto* blocks = IsoA0A1(it, fieldId)) {
        if (block > 3) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        if (size < 4) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(buffer, (*blocks)[block].data(), 4);
    } else if (fieldId == FIELD_RX_DB_SECURITY) {
        // One status byte per block, so block is used as the index directly, without BlockSize.
        // This test has to stay ahead of the IsoArea branch, which would also accept the id.
        if (block >= it.SecurityStatus.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        buffer[0] = it.SecurityStatus[block];
    } else if (std::vector<uint8_t>* area = IsoArea(it, fieldId)) {
        size_t offset = 0;
        if (int rc = BlockSpan(*area, block, it.BlockSize, offset); rc < 0) return Fail(rc);
        // The buffer may be longer than a block, but one block is all that is copied.
        if (size < it.BlockSize) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(buffer, area->data() + offset, it.BlockSize);
    } else if (fieldId == FIELD_ANT_NO || fieldId == FIELD_ANT_AUX || fieldId == FIELD_RSSI) {
        if (block >= 8) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        buffer[0] = (fieldId == FIELD_ANT_NO    ? it.AntRecordNo
                     : fieldId == FIELD_ANT_AUX ? it.AntAux
                                                : it.AntRssi)[block];
    } else if (fieldId == FIELD_RX_DATA_BYTES || fieldId == FIELD_TX_DATA_BYTES) {
        const std::vector<uint8_t>& area = fieldId == FIELD_RX_DATA_BYTES ? it.RxData : it.TxData;
        // Here the length is the amount to copy and not just room: ten bytes asked for at address
        // 4 are bytes 4 to 13, and the call fails as a whole if the last of them lies outside the
        // area.
        if (int rc = ByteSpan(area, block, length); rc < 0) return Fail(rc);
        CopyBytes(buffer, area.data() + block, size);
    } else {
        return Fail(Refuse(fieldId, {FIELD_BLOCK_SIZE,
                                     FIELD_ANT_COUNT,
                                     {FIELD_TR_TYPE, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE,
                                     FIELD_IS_DATA_READ,
                                     FIELD_IS_SELECTED,
                                     FIELD_IS_EPC}));
    }
    ZVDM_TABLE_DONE(0);
}

// ---- setters (ISO table only) ---------------------------------------------------------------

namespace {

// Byte fields that the uint8, uint32 and string setters write.
bool SetIsoByte(ZVDM_IsoTableItem& it, uint32_t id, uint8_t v) {
    // The true asks for the write column, so read-only bytes such as the antenna count come back
    // as null and are left to the caller to refuse.
    uint8_t* byte = IsoByteOf(it, id, true);
    if (byte) *byte = v;
    return byte != nullptr;
}

// The serial number holds 96 bytes; a longer length would make every reader of it overrun.
int CheckSnrLen(uint32_t id, uint32_t v) {
    // Answers 0 for every other id, so callers can pass any field through it. The value comes as
    // 32 bits so that it can be tested before it is narrowed.
    return (id == FIELD_SNR_LEN && v > ZVDM_SNR_MAX) ? ZVDM_ERR_PARAMETER : 0;
}

// Splits the number in the order that MemSizeValue reads it, most significant byte first. 0x012345
// is stored as 01 23 45 when MemSizeLen is 3; for any other length only the low 16 bits are kept,
// as 23 45. MemSizeLen itself is not changed, so it must be right before the call.
void StoreMemSize(ZVDM_IsoTableItem& it, uint32_t v) {
    if (it.MemSizeLen == 3) {
        it.MemSize = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    } else {
        it.MemSize[0] = static_cast<uint8_t>(v >> 8);
        it.MemSize[1] = static_cast<uint8_t>(v);
    }
}

}  // namespace

// Like the getter prologue, but without a pointer test and with the BRM table refused. It leaves
// it bound to the ISO item for the rest of the member, which is why it may stand only once in a
// scope.
#define ZVDM_ISO_SETTER_PROLOGUE()                                                           \
    if (index < 0) return Fail(index);                                                       \
    ItemRef ref;                                                                             \
    if (int rc_ = ResolveItem(*this, index, tableId, false, ref); rc_ < 0) return Fail(rc_); \
    ZVDM_IsoTableItem& it = *ref.iso

int ZVDM_TransponderTables::SetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t value) {
    ZVDM_ISO_SETTER_PROLOGUE();
    if (IsoFlag(it, fieldId) || fieldId == FIELD_SNR_LEN) {
        if (int rc = CheckSnrLen(fieldId, value); rc < 0) return Fail(rc);
    }
    // Any nonzero value sets a flag, so 2 is stored as true and reads back as 1. An id that is no
    // flag is tried as a writable byte, and what neither lookup knows is refused.
    if (bool* flag = IsoFlag(it, fieldId)) {
        *flag = value != 0;  // the selected flag is set here without clearing it elsewhere
    } else if (!SetIsoByte(it, fieldId, value)) {
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     FIELD_RX_DB,
                                     FIELD_TX_DB,
                                     FIELD_RX_DB_SECURITY,
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     FIELD_SNR,
                                     {FIELD_EPC, FIELD_EPC_SERIAL},
                                     FIELD_MEM_SIZE,
                                     FIELD_EPC_PC}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t value) {
    ZVDM_ISO_SETTER_PROLOGUE();
    switch (fieldId) {
        case FIELD_SNR_LEN:
            // Tested on the full 32 bits: after narrowing, a length of 256 would have become 0 and
            // passed.
            if (int rc = CheckSnrLen(fieldId, value); rc < 0) return Fail(rc);
            [[fallthrough]];
        case FIELD_BLOCK_SIZE:
        case FIELD_AFI:
        case FIELD_DSFID:
        case FIELD_INFO_BYTE:
            // These fields are one byte wide, and the low eight bits of value are what is stored.
            SetIsoByte(it, fieldId, static_cast<uint8_t>(value));
            break;
        case FIELD_MEM_SIZE:
            StoreMemSize(it, value);
            break;
        default:
            // A switch cannot list the flags, as they live in kIsoFlags, so they are looked up
            // here before the id is refused.
            if (bool* flag = IsoFlag(it, fieldId)) {
                *flag = value != 0;
                break;
            }
            return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                         FIELD_RX_A0_BLOCKS,
                                         FIELD_TX_A1_BLOCKS,
                                         FIELD_RX_DB,
                                         FIELD_TX_DB,
                                         FIELD_RX_DB_SECURITY,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         kBankIds,
                                         FIELD_TR_TYPE,
                                         FIELD_SNR,
                                         {FIELD_EPC, FIELD_EPC_TYPE},
                                         {FIELD_IC_REF, FIELD_EPC_PC}}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t value) {
    ZVDM_ISO_SETTER_PROLOGUE();
    if (fieldId != FIELD_SNR)
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     {FIELD_RX_DB, FIELD_BLOCK_SIZE},
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     FIELD_TR_TYPE,
                                     {FIELD_SNR_LEN, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE,
                                     FIELD_IS_DATA_READ,
                                     FIELD_IS_SELECTED,
                                     FIELD_IS_EPC}));
    // The number fills the first eight bytes, most significant first: for 0xE004010000000001 the
    // shift starts at 56, so Snr[0] becomes E0 and Snr[7] becomes 01. The remaining bytes and
    // SnrLen keep their values.
    for (int i = 0; i < 8; ++i) it.Snr[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (56 - 8 * i));
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableBool(int index, int tableId, uint32_t fieldId, bool value) {
    ZVDM_ISO_SETTER_PROLOGUE();
    // With the BoolSet form the ids that merely read IsSnr return null here and are refused.
    bool* flag = IsoFlag(it, fieldId, FlagForm::BoolSet);
    if (!flag)
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_RX_A0_BLOCKS,
                                     FIELD_TX_A1_BLOCKS,
                                     {FIELD_RX_DB, FIELD_BLOCK_SIZE},
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     kBankIds,
                                     {FIELD_TR_TYPE, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE}));
    if (fieldId == FIELD_IS_SELECTED) {
        // One transponder is selected at a time: the old holder loses the flag first.
        const int holder = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
        if (holder >= 0) IsoItems[static_cast<size_t>(holder)]->IsSelected = false;
    }
    *flag = value;
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableString(int index, int tableId, uint32_t fieldId, std::string text) {
    ZVDM_ISO_SETTER_PROLOGUE();
    std::vector<uint8_t> bytes;
    if (fieldId == FIELD_SNR) {
        if (int rc = ParseHex(text, bytes); rc < 0) return Fail(rc);
        // The limit is the item's current SnrLen, so the length has to be set before the serial
        // number: with a SnrLen of 8, a text of nine bytes is refused.
        if (bytes.size() > SnrCount(it.SnrLen)) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        // A shorter text overwrites only the leading bytes; those behind it keep their old
        // content.
        std::copy(bytes.begin(), bytes.end(), it.Snr.begin());
        ZVDM_TABLE_DONE(0);
    }
    if (fieldId == FIELD_SNR_LEN || fieldId == FIELD_AFI || fieldId == FIELD_DSFID ||
        fieldId == FIELD_INFO_BYTE || fieldId == FIELD_BLOCK_SIZE) {
        if (int rc = ParseHex(text, bytes); rc < 0) return Fail(rc);
        // Exactly one byte is wanted, so "0A" is accepted, while "0A0B" fails here and "A" has
        // already failed in ParseHex with -108.
        if (bytes.size() != 1) return Fail(ZVDM_ERR_STRING_TOO_LONG);
        if (int rc = CheckSnrLen(fieldId, bytes[0]); rc < 0) return Fail(rc);
        SetIsoByte(it, fieldId, bytes[0]);
        ZVDM_TABLE_DONE(0);
    }
    return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                 FIELD_RX_A0_BLOCKS,
                                 FIELD_TX_A1_BLOCKS,
                                 FIELD_RX_DB,
                                 FIELD_TX_DB,
                                 FIELD_RX_DB_SECURITY,
                                 FIELD_ANT_COUNT,
                                 FIELD_ANT_AUX,
                                 FIELD_RSSI,
                                 kBankIds,
                                 FIELD_TR_TYPE,
                                 {FIELD_EPC, FIELD_EPC_TYPE},
                                 {FIELD_MEM_SIZE, FIELD_EPC_PC},
                                 FIELD_IS_DATA_READ,
                                 FIELD_IS_SELECTED,
                                 FIELD_IS_EPC}));
}

int ZVDM_TransponderTables::SetTableBytes(int index, int tableId, uint32_t fieldId, const uint8_t* bytes,
                                          int length) {
    if (!bytes) return ZVDM_ERR_NULL_POINTER;
    if (index < 0) return Fail(index);
    // As in the getters, a zero length ends here without looking at the table or the field, so the
    // prologue has to come after it.
    if (length == 0) return 0;
    if (length < 0) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    ZVDM_ISO_SETTER_PROLOGUE();
    const size_t size = static_cast<size_t>(length);
    if (auto* blocks = IsoA0A1(it, fieldId)) {
        if (size < 16) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        for (size_t b = 0; b < 4; ++b) CopyBytes((*blocks)[b].data(), bytes + 4 * b, 4);
    } else if (std::vector<uint8_t>* area = IsoArea(it, fieldId)) {
        // The area keeps the size that the allocation gave it. The caller must supply at least
        // that many bytes, and what it supplies beyond them is ignored.
        if (size < area->size()) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(area->data(), bytes, area->size());
    } else if (fieldId == FIELD_SNR) {
        // Needs at least 8 bytes and at most what the item can hold. SnrLen is not adjusted to the
        // number of bytes written, so readers go on using the old length until it is set
        // separately.
        if (size < 8 || size > ZVDM_SNR_MAX) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(it.Snr.data(), bytes, size);
    } else if (fieldId == FIELD_MEM_SIZE) {
        if (size < 2) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        // Three bytes are taken only when the item is set to a three-byte size and the caller
        // brought more than two; otherwise the first two are replaced.
        CopyBytes(it.MemSize.data(), bytes, (size == 2 || it.MemSizeLen != 3) ? 2 : 3);
    } else {
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_BLOCK_SIZE,
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     FIELD_TR_TYPE,
                                     {FIELD_SNR_LEN, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_DSFID},
                                     {FIELD_IC_REF, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE,
                                     FIELD_IS_DATA_READ,
                                     FIELD_IS_SELECTED,
                                     FIELD_IS_EPC}));
    }
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block,
                                               const uint8_t* bytes, int length) {
    if (!bytes) return ZVDM_ERR_NULL_POINTER;
    if (index < 0) return Fail(index);
    if (length == 0) return 0;
    if (length < 0) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    ZVDM_ISO_SETTER_PROLOGUE();
    const size_t size = static_cast<size_t>(length);
    if (auto* blocks = IsoA0A1(it, fieldId)) {
        if (block > 3) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        if (size < 4) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes((*blocks)[block].data(), bytes, 4);
    } else if (fieldId == FIELD_RX_DB_SECURITY) {
        // The status is addressed by block number and takes the first byte given; further bytes
        // are ignored. As in the getter, this comes before the IsoArea branch because that one
        // knows the id too.
        if (block >= it.SecurityStatus.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        it.SecurityStatus[block] = bytes[0];
    } else if (std::vector<uint8_t>* area = IsoArea(it, fieldId)) {
        size_t offset = 0;
        if (int rc = BlockSpan(*area, block, it.BlockSize, offset); rc < 0) return Fail(rc);
        // One block is written at a time. More bytes than BlockSize do not run on into the next
        // block, so a caller with several blocks has to call once for each.
        if (size < it.BlockSize) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        CopyBytes(area->data() + offset, bytes, it.BlockSize);
    } else if (fieldId == FIELD_RX_DATA_BYTES || fieldId == FIELD_TX_DATA_BYTES) {
        std::vector<uint8_t>& area = fieldId == FIELD_RX_DATA_BYTES ? it.RxData : it.TxData;
        // For the byte-address ids all the given bytes are written, across block borders if need
        // be, and nothing is written when the last one would fall outside the area.
        if (int rc = ByteSpan(area, block, length); rc < 0) return Fail(rc);
        CopyBytes(area.data() + block, bytes, size);
    } else {
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_BLOCK_SIZE,
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     {FIELD_TR_TYPE, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE,
                                     FIELD_IS_DATA_READ,
                                     FIELD_IS_SELECTED,
                                     FIELD_IS_EPC}));
    }
    ZVDM_TABLE_DONE(0);
}

// Compares what was received with what is to be sent: the same byte range of RxData and TxData in
// one ISO item. Equal data gives 0. A difference gives its own code, and nothing tells which block
// differs.
int ZVDM_TransponderTables::VerifyTableBlocks(int index, int tableId, int firstBlock, int blockCount) {
    if (index < 0) return Fail(index);
    if (blockCount <= 0) return Fail(ZVDM_ERR_PARAMETER);
    if (tableId == ZVDM_TABLE_BRM || tableId == ZVDM_TABLE_CHANNEL_ANALYZE) return Fail(ZVDM_ERR_UNSUPPORTED);
    if (tableId != ZVDM_TABLE_ISO) return Fail(ZVDM_ERR_UNKNOWN_TABLE);
    if (IsoItems.empty()) return Fail(ZVDM_ERR_TABLE_SIZE_ZERO);
    // An allocated table without counted items is told apart from one that was never allocated,
    // which the test before this one reports.
    if (IsoItemCount == 0) return Fail(ZVDM_ERR_NO_TABLE_DATA);
    if (static_cast<size_t>(index) >= IsoItems.size() || firstBlock < 0 ||
        !IsoItems[static_cast<size_t>(index)])
        return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
    const ZVDM_IsoTableItem& it = *IsoItems[static_cast<size_t>(index)];
    // Block numbers become bytes through the item's own BlockSize: first block 2 and count 3 with
    // a size of 4 compare bytes 8 to 19.
    const size_t start = static_cast<size_t>(firstBlock) * it.BlockSize;
    const size_t n = static_cast<size_t>(blockCount) * it.BlockSize;
    // Both areas are tested, since they may have been allocated with different sizes and the
    // comparison reads from each.
    if (start + n > it.RxData.size() || start + n > it.TxData.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
    if (std::memcmp(it.RxData.data() + start, it.TxData.data() + start, n) != 0)
        return Fail(ZVDM_ERR_DATA_NOT_EQUAL);
    ZVDM_TABLE_DONE(0);
}

// ---- search -----------------------------------------------------------------------------------

namespace {

// Step 1 of the search: -118, -124, -126, -115, -106, -104 or 0.
int CheckSearch(ZVDM_TransponderTables& tables, int startIndex, int tableId) {
    if (tableId == ZVDM_TABLE_CHANNEL_ANALYZE) return ZVDM_ERR_UNSUPPORTED;
    if (tableId != ZVDM_TABLE_BRM && tableId != ZVDM_TABLE_ISO) return ZVDM_ERR_UNKNOWN_TABLE;
    const size_t capacity = tableId == ZVDM_TABLE_BRM ? tables.BrmTable().size() : tables.IsoTable().size();
    // Capacity is tested before the item count, so a table that was never allocated gives -126 and
    // one that is merely empty gives -115.
    if (capacity == 0) return ZVDM_ERR_TABLE_SIZE_ZERO;
    if (tables.TableItemCount(tableId) <= 0) return ZVDM_ERR_NO_TABLE_DATA;
    // A negative start is a parameter error here and is not handed back as the result, unlike a
    // negative index in the accessors. A start behind the last counted item but inside the
    // capacity passes this check.
    if (startIndex < 0) return ZVDM_ERR_PARAMETER;
    if (static_cast<size_t>(startIndex) >= capacity) return ZVDM_ERR_ARRAY_BOUNDARY;
    return 0;
}

// Ids refused by every search member of the ISO table; the member adds the ids of
// FIELD_TR_TYPE..FIELD_EPC_PC and FIELD_INFO_BYTE that it does not compare.
int RefuseIsoSearch(uint32_t id, bool boolMember) {
    const int rc = Refuse(id, {FIELD_ANT_NO,
                               FIELD_RX_A0_BLOCKS,
                               FIELD_TX_A1_BLOCKS,
                               {FIELD_RX_DB, FIELD_BLOCK_SIZE},
                               FIELD_ANT_COUNT,
                               FIELD_ANT_AUX,
                               FIELD_RSSI,
                               kBankIds,
                               {FIELD_TR_TYPE, FIELD_EPC_PC},
                               FIELD_INFO_BYTE});
    // The three flags tested below are searchable, but only through the bool member; the others
    // answer -118 for them, and an id unknown to the table gets -106.
    if (rc == ZVDM_ERR_UNSUPPORTED) return rc;
    if (!boolMember && (id == FIELD_IS_DATA_READ || id == FIELD_IS_SELECTED || id == FIELD_IS_EPC))
        return ZVDM_ERR_UNSUPPORTED;
    return ZVDM_ERR_PARAMETER;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

int ZVDM_TransponderTables::LocateTableItem(int startIndex, int tableId, uint32_t fieldId,
                                            std::string value) {
    if (int rc = CheckSearch(*this, startIndex, tableId); rc < 0) return Fail(rc);
    // Hex writes upper-case digits, so a serial number typed in lower case would not match without
    // this. Separators are not removed: "E0 04" does not find E004.
    value = Upper(value);
    if (tableId == ZVDM_TABLE_BRM) {
        if (fieldId != FIELD_SNR && fieldId != FIELD_EPC)
            return Fail(Refuse(fieldId, {{FIELD_TIMER, FIELD_INPUT_2},
                                         FIELD_RX_DB,
                                         FIELD_BLOCK_SIZE,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         FIELD_TR_TYPE,
                                         FIELD_SNR_LEN,
                                         FIELD_EPC_PC}));
        const size_t end = std::min<size_t>(BrmItemCount, BrmItems.size());
        for (size_t i = 0; i < end; ++i) {
            const ZVDM_BrmTableItem* it = BrmItems[i].get();
            // Slots without an item are passed over, and they still count in the index that is
            // returned.
            if (!it) continue;
            if (fieldId == FIELD_SNR) {
                // The comparison covers the whole serial text, so its length must match as well:
                // "E004" does not find a longer number that begins with it. A hit returns the
                // index without recording a result; only failures change the last result.
                if (Hex(it->Snr.data(), SnrCount(it->SnrLen)) == value) return static_cast<int>(i);
                continue;
            }
            // Only records with an IddType of 1 are compared as an EPC; the others are skipped
            // before the conversion is tried.
            if (it->IddType != 1) continue;
            char text[32];
            if (int rc = it->GetEpcText(text, sizeof text); rc < 0) return Fail(rc);
            if (value == text) return static_cast<int>(i);
        }
        return Fail(ZVDM_ERR_NO_TABLE_DATA);
    }
    const bool part =
        fieldId == FIELD_EPC_MANAGER || fieldId == FIELD_EPC_OBJECT_CLASS || fieldId == FIELD_EPC_SERIAL;
    if (fieldId != FIELD_SNR && fieldId != FIELD_EPC && !part) return Fail(RefuseIsoSearch(fieldId, false));
    const size_t end = std::min<size_t>(IsoItemCount, IsoItems.size());
    for (size_t i = 0; i < end; ++i) {
        const ZVDM_IsoTableItem* it = IsoItems[i].get();
        if (!it) continue;
        if (fieldId == FIELD_SNR) {
            if (Hex(it->Snr.data(), SnrCount(it->SnrLen)) == value) return static_cast<int>(i);
        } else if (fieldId == FIELD_EPC) {
            char text[32];
            // A failed conversion ends the whole search with its code, whereas an EPC part that
            // cannot be read, further down, only makes its item not match.
            if (int rc = it->GetEpcText(text, sizeof text); rc < 0) return Fail(rc);
            if (value == text) return static_cast<int>(i);
        } else {
            const int64_t v = fieldId == FIELD_EPC_MANAGER        ? it->GetEpcManager()
                              : fieldId == FIELD_EPC_OBJECT_CLASS ? it->GetEpcObjectClass()
                                                                  : it->GetEpcSerial();
            // EPC parts are compared as sixteen digits with leading zeros: a serial of 0x1A is
            // found as "000000000000001A" and not as "1A". This differs from GetTableString, which
            // writes the parts in shorter widths, so its text cannot be passed here as it stands.
            // Negative values are error codes and do not match.
            if (v >= 0 && Format("%016llX", static_cast<unsigned long long>(v)) == value)
                return static_cast<int>(i);
        }
    }
    return Fail(ZVDM_ERR_NO_TABLE_DATA);
}

int ZVDM_TransponderTables::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint64_t value) {
    if (int rc = CheckSearch(*this, startIndex, tableId); rc < 0) return Fail(rc);
    if (tableId == ZVDM_TABLE_BRM) {
        if (fieldId != FIELD_SNR)
            return Fail(Refuse(fieldId, {{FIELD_TIMER, FIELD_INPUT_2},
                                         FIELD_RX_DB,
                                         FIELD_BLOCK_SIZE,
                                         FIELD_ANT_COUNT,
                                         FIELD_ANT_AUX,
                                         FIELD_RSSI,
                                         FIELD_TR_TYPE,
                                         FIELD_SNR_LEN,
                                         FIELD_EPC,
                                         FIELD_EPC_PC}));
        const size_t end = std::min<size_t>(BrmItemCount, BrmItems.size());
        for (size_t i = 0; i < end; ++i)
            if (BrmItems[i] && BrmItems[i]->GetSnrUInt64() == value) return static_cast<int>(i);
        return Fail(ZVDM_ERR_NO_TABLE_DATA);
    }
    if (fieldId != FIELD_SNR && fieldId != FIELD_EPC_MANAGER && fieldId != FIELD_EPC_OBJECT_CLASS &&
        fieldId != FIELD_EPC_SERIAL)
        return Fail(RefuseIsoSearch(fieldId, false));
    const size_t end = std::min<size_t>(IsoItemCount, IsoItems.size());
    for (size_t i = 0; i < end; ++i) {
        const ZVDM_IsoTableItem* it = IsoItems[i].get();
        if (!it) continue;
        const int64_t v = fieldId == FIELD_SNR                ? static_cast<int64_t>(it->GetSnrUInt64())
                          : fieldId == FIELD_EPC_MANAGER      ? it->GetEpcManager()
                          : fieldId == FIELD_EPC_OBJECT_CLASS ? it->GetEpcObjectClass()
                                                              : it->GetEpcSerial();
        // The serial number is compared unsigned and not through v: a number such as
        // 0xE004010000000001 has its top bit set and would be negative there, so the v >= 0 test
        // meant for the error codes of the EPC parts would reject it.
        if (fieldId == FIELD_SNR ? it->GetSnrUInt64() == value
                                 : (v >= 0 && static_cast<uint64_t>(v) == value))
            return static_cast<int>(i);
    }
    return Fail(ZVDM_ERR_NO_TABLE_DATA);
}

namespace {
// The small-number search of the uint32 and uint8 members.
template <typename Tables>
int LocateNumber(Tables& tables, int startIndex, int tableId, uint32_t fieldId, uint32_t value, bool wide) {
    // The callers must run CheckSearch first: it ensures that tableId is one of the two lists and
    // that startIndex is not negative. Errors are returned without being recorded, which the
    // calling members do through Fail.
    auto& brm = tables.BrmTable();
    auto& iso = tables.IsoTable();
    // Clamped at zero because TableItemCount can return a negative code, which would turn into a
    // huge count.
    const size_t count = static_cast<size_t>(std::max(tables.TableItemCount(tableId), 0));
    if (tableId == ZVDM_TABLE_BRM) {
        if (fieldId != FIELD_ANT_NO && fieldId != FIELD_TR_TYPE)
            return Refuse(fieldId, {{FIELD_TIMER, FIELD_DB_COUNT},
                                    {FIELD_DATE, FIELD_INPUT_2},
                                    FIELD_RX_DB,
                                    FIELD_BLOCK_SIZE,
                                    FIELD_ANT_COUNT,
                                    FIELD_ANT_AUX,
                                    FIELD_RSSI,
                                    {FIELD_SNR, FIELD_EPC},
                                    FIELD_EPC_PC});
        // The scan begins at startIndex and returns the position in the table, not the distance
        // from the start. To find the next match, a caller searches again from the result plus
        // one. A start behind the last counted item runs no step and gives -115.
        for (size_t i = static_cast<size_t>(startIndex); i < std::min(count, brm.size()); ++i) {
            if (!brm[i]) continue;
            const uint32_t v = fieldId == FIELD_ANT_NO ? brm[i]->AntNo : brm[i]->TrType;
            if (v == value) return static_cast<int>(i);
        }
        return ZVDM_ERR_NO_TABLE_DATA;
    }
    switch (fieldId) {
        case FIELD_TR_TYPE:
        case FIELD_EPC_TYPE:
        case FIELD_AFI:
        case FIELD_DSFID:
        case FIELD_IDD_TYPE:
        case FIELD_INFO_BYTE:
        case FIELD_IC_REF:
            break;
        case FIELD_EPC_HEADER:
            // The EPC header can be searched as a 32-bit number only; the uint8 member falls
            // through to the refusal.
            if (wide) break;
            [[fallthrough]];
        default:
            return RefuseIsoSearch(fieldId, false);
    }
    for (size_t i = static_cast<size_t>(startIndex); i < std::min(count, iso.size()); ++i) {
        const ZVDM_IsoTableItem* it = iso[i].get();
        if (!it) continue;
        int64_t v = 0;
        switch (fieldId) {
            case FIELD_TR_TYPE:
                v = it->TrType;
                break;
            case FIELD_EPC_TYPE:
                v = it->EpcType;
                break;
            case FIELD_AFI:
                v = it->Afi;
                break;
            case FIELD_IC_REF:
                v = it->IcRef;
                break;
            case FIELD_EPC_HEADER:
                v = it->GetEpcHeader();
                break;
            // FIELD_DSFID, FIELD_IDD_TYPE and FIELD_INFO_BYTE end up here, as all three name
            // InfoByte. The switch before the loop has let no other unlisted id through.
            default:
                v = it->InfoByte;
                break;
        }
        // Only the EPC header can be negative, when it cannot be read; such an item is skipped and
        // the scan goes on.
        if (v >= 0 && static_cast<uint64_t>(v) == value) return static_cast<int>(i);
    }
    return ZVDM_ERR_NO_TABLE_DATA;
}
}  // namespace

int ZVDM_TransponderTables::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint32_t value) {
    if (int rc = CheckSearch(*this, startIndex, tableId); rc < 0) return Fail(rc);
    const int rc = LocateNumber(*this, startIndex, tableId, fieldId, value, true);
    // A hit is returned as it is and leaves the last result alone; a code from LocateNumber is
    // recorded here.
    return rc < 0 ? Fail(rc) : rc;
}

int ZVDM_TransponderTables::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint8_t value) {
    if (int rc = CheckSearch(*this, startIndex, tableId); rc < 0) return Fail(rc);
    const int rc = LocateNumber(*this, startIndex, tableId, fieldId, value, false);
    return rc < 0 ? Fail(rc) : rc;
}

int ZVDM_TransponderTables::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, bool value) {
    if (int rc = CheckSearch(*this, startIndex, tableId); rc < 0) return Fail(rc);
    // No BRM flag can be searched for, so the answer does not depend on the field id.
    if (tableId == ZVDM_TABLE_BRM) return Fail(ZVDM_ERR_UNSUPPORTED);
    // These three ids are all marked as numbers in kIsoFlags, so the IsoFlag call in the loop
    // cannot return null. An id added here needs that mark too, or the loop would follow a null
    // pointer.
    if (fieldId != FIELD_IS_DATA_READ && fieldId != FIELD_IS_SELECTED && fieldId != FIELD_IS_EPC)
        return Fail(RefuseIsoSearch(fieldId, true));
    const size_t end = std::min<size_t>(IsoItemCount, IsoItems.size());
    for (size_t i = static_cast<size_t>(startIndex); i < end; ++i) {
        ZVDM_IsoTableItem* it = IsoItems[i].get();
        if (it && *IsoFlag(*it, fieldId) == value) return static_cast<int>(i);
    }
    return Fail(ZVDM_ERR_NO_TABLE_DATA);
}

// ---- table management -------------------------------------------------------------------------

ZVDM_TransponderTables::ZVDM_TransponderTables(ZVDM_DataBase& store) : Store(store) {
    // Puts the channel-analyze table into its cleared state at once, since it is a plain member
    // and can be read without a preceding AllocateTable.
    ClearChannelAnalyzeTable(ChannelAnalyze);
}

ZVDM_TransponderTables::~ZVDM_TransponderTables() {
    // Each item gives up its data areas explicitly before the lists themselves are destroyed;
    // slots may be empty after an allocation that stopped half way, so they are tested.
    for (auto& item : BrmItems)
        if (item) item->ReleaseBlockData();
    for (auto& item : IsoItems)
        if (item) item->ReleaseBuffers();
    ClearChannelAnalyzeTable(ChannelAnalyze);
}

void ZVDM_TransponderTables::DeselectIsoItem() {
    // Only the first selected item found is cleared. SetTableUInt8 can set the flag on several
    // items, so one call need not leave the table without a selection. If none is selected, the
    // search records its error as the last result.
    const int index = LocateTableItem(0, ZVDM_TABLE_ISO, FIELD_IS_SELECTED, true);
    if (index >= 0) IsoItems[static_cast<size_t>(index)]->IsSelected = false;
}

int ZVDM_TransponderTables::AllocateTable(int tableId, int itemCount, int rxBlockCount, int rxBlockSize,
                                          int txBlockCount, int txBlockSize) {
    // Leaving all four sizes at -1 asks for the default geometry. A -1 in only some of them is not
    // a partial default but a negative size, and is refused below.
    const bool defaultGeometry =
        rxBlockCount == -1 && rxBlockSize == -1 && txBlockCount == -1 && txBlockSize == -1;
    if (itemCount <= 0) return Fail(ZVDM_ERR_PARAMETER);
    if (tableId == ZVDM_TABLE_CHANNEL_ANALYZE) return Fail(ZVDM_ERR_UNSUPPORTED);
    if (tableId != ZVDM_TABLE_BRM && tableId != ZVDM_TABLE_ISO) return Fail(ZVDM_ERR_UNKNOWN_TABLE);
    // The transmit sizes are looked at for the ISO table only; BRM items have no such area and
    // ignore them. All these checks come before the old list is touched, so a refused call keeps
    // the table with its contents.
    if (!defaultGeometry && (rxBlockCount < 0 || rxBlockSize < 0 ||
                             (tableId == ZVDM_TABLE_ISO && (txBlockCount < 0 || txBlockSize < 0))))
        return Fail(ZVDM_ERR_PARAMETER);
    try {
        if (tableId == ZVDM_TABLE_BRM) {
            for (auto& item : BrmItems)
                if (item) item->ReleaseBlockData();
            // From here on the old items are gone, and pointers taken from the table before the
            // call no longer lead anywhere. The resize creates empty slots, which the loop fills
            // one by one.
            BrmItems.clear();
            BrmItems.resize(static_cast<size_t>(itemCount));
            for (int i = 0; i < itemCount; ++i) {
                auto item = std::make_unique<ZVDM_BrmTableItem>();
                // Init comes before the geometry is set and gives the item its position in the
                // table and the shared store, which must outlive the table.
                item->Init(i, &Store);
                if (defaultGeometry)
                    item->ResetDataDefault();
                else
                    item->Reset(static_cast<unsigned>(rxBlockCount), static_cast<unsigned>(rxBlockSize));
                BrmItems[static_cast<size_t>(i)] = std::move(item);
            }
            // Items behind the new capacity no longer exist.
            BrmItemCount = std::min<uint32_t>(BrmItemCount, static_cast<uint32_t>(itemCount));
        } else {
            for (auto& item : IsoItems)
                if (item) item->ReleaseBuffers();
            IsoItems.clear();
            IsoItems.resize(static_cast<size_t>(itemCount));
            for (int i = 0; i < itemCount; ++i) {
                auto item = std::make_unique<ZVDM_IsoTableItem>();
                item->Init(i, &Store);
                if (defaultGeometry)
                    item->ResetDataDefault();
                else
                    item->Resize(rxBlockCount, rxBlockSize, txBlockCount, txBlockSize);
                IsoItems[static_cast<size_t>(i)] = std::move(item);
            }
            IsoItemCount = std::min<uint32_t>(IsoItemCount, static_cast<uint32_t>(itemCount));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the table is left empty rather than half built.
        if (tableId == ZVDM_TABLE_BRM) {
            // clear also frees the items built before memory ran out. The count goes to zero with
            // it, so no counted item is without a slot.
            BrmItems.clear();
            BrmItemCount = 0;
        } else {
            IsoItems.clear();
            IsoItemCount = 0;
        }
        return Fail(ZVDM_ERR_NO_MEMORY);
    }
    // Success is returned without being recorded: after a good allocation the last result still
    // shows what an earlier call left there.
    return 0;
}

int ZVDM_TransponderTables::TableCapacity(int tableId) {
    switch (tableId) {
        case ZVDM_TABLE_BRM:
            return static_cast<int>(BrmItems.size());
        case ZVDM_TABLE_ISO:
            return static_cast<int>(IsoItems.size());
        case ZVDM_TABLE_CHANNEL_ANALYZE:
            // The channel-analyze table has a capacity in mode 4 only, namely its number of
            // records; in the other modes the question is refused with -118.
            if (ChannelAnalyze.Mode == 4) return static_cast<int>(ChannelAnalyze.Records.size());
            return Fail(ZVDM_ERR_UNSUPPORTED);
        default:
            return Fail(ZVDM_ERR_UNKNOWN_TABLE);
    }
}

int ZVDM_TransponderTables::TableItemCount(int tableId) {
    switch (tableId) {
        case ZVDM_TABLE_BRM:
            // The count is capped by the list, so the result is safe to use as a loop limit even
            // if the counter is ahead of the slots.
            return static_cast<int>(std::min<size_t>(BrmItemCount, BrmItems.size()));
        case ZVDM_TABLE_ISO:
            return static_cast<int>(std::min<size_t>(IsoItemCount, IsoItems.size()));
        default:
            return Fail(ZVDM_ERR_UNKNOWN_TABLE);
    }
}

int ZVDM_TransponderTables::ClearTable(int tableId, int mode) {
    switch (tableId) {
        case ZVDM_TABLE_CHANNEL_ANALYZE:
            ClearChannelAnalyzeTable(ChannelAnalyze);
            ChannelAnalyzeItemCount = 0;
            return 0;
        case ZVDM_TABLE_BRM:
            if (BrmItems.empty()) return Fail(ZVDM_ERR_TABLE_SIZE_ZERO);
            // Only the counter is reset. The items stay allocated with their old contents, and the
            // accessors, which go by capacity, still reach them.
            BrmItemCount = 0;
            return 0;
        case ZVDM_TABLE_ISO: {
            if (IsoItems.empty()) return Fail(ZVDM_ERR_TABLE_SIZE_ZERO);
            // Only the counted items are cleaned, so IsoItemCount may be set to zero only after
            // the loop.
            const size_t end = std::min<size_t>(IsoItemCount, IsoItems.size());
            for (size_t i = 0; i < end; ++i) {
                ZVDM_IsoTableItem* it = IsoItems[i].get();
                if (!it) continue;
                // Every mode drops these flags. Without the full mode the data bytes remain, but
                // nothing marks them as read any more.
                it->IsSelected = it->IsDataRead = it->IsSnr = it->IsEpc = it->IsAfi = it->IsMemSize =
                    it->IsB2SysInfo = false;
                // The full mode is this one bit pattern, which as an int is -65536; the comparison
                // is made unsigned so that both spellings match. Any other value clears the flags
                // and the count only.
                if (static_cast<uint32_t>(mode) == 0xFFFF0000u) {
                    it->Snr.fill(0);
                    it->TrType = it->EpcType = it->Afi = it->InfoByte = it->IcRef = it->BlockSize = 0;
                    it->MemSize[0] = it->MemSize[1] = 0;
                    // The bytes are zeroed in place and the vectors keep their sizes, so the table
                    // needs no new allocation for the next use.
                    for (auto* area : {&it->SecurityStatus, &it->TxData, &it->RxData, &it->TxBank0,
                                       &it->RxBank0, &it->TxBank1, &it->RxBank1, &it->TxBank2, &it->RxBank2})
                        std::fill(area->begin(), area->end(), 0);
                    for (auto& b : it->TxA1Blocks) b.fill(0);
                    for (auto& b : it->RxA0Blocks) b.fill(0);
                }
            }
            IsoItemCount = 0;
            return 0;
        }
        default:
            return Fail(ZVDM_ERR_UNKNOWN_TABLE);
    }
}

// ---- text forms ---------------------------------------------------------------------------------

int ZVDM_TransponderTables::GetTableChars(int index, int tableId, uint32_t fieldId, char* buffer,
                                          int length) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    std::string text;
    // GetTableString has recorded its own error, so the code is passed on without a second Fail.
    if (int rc = GetTableString(index, tableId, fieldId, &text); rc < 0) return rc;
    // The text and its terminating zero must fit.
    if (length < 0 || text.size() + 1 > static_cast<size_t>(length)) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    // Copies the terminating zero as well, so a text of eight digits takes nine bytes and needs a
    // length of at least 9.
    CopyBytes(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int ZVDM_TransponderTables::GetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                                std::string* out) {
    if (!out) return ZVDM_ERR_NULL_POINTER;
    if (index < 0) return Fail(index);
    if (tableId == ZVDM_TABLE_CHANNEL_ANALYZE) {
        // The one block field of the channel-analyze table is its list of four values, written as
        // at least eight digits each; it has to be handled here because GetTableBlockBytes refuses
        // this table.
        if (fieldId != CAD_FIELD_VALUES) return Fail(ZVDM_ERR_PARAMETER);
        if (block > 3) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        *out = Format("%08llX", ChannelAnalyze.Values[block]);
        ZVDM_TABLE_DONE(0);
    }
    // Ids that only the bytes form serves.
    if ((tableId == ZVDM_TABLE_ISO || tableId == ZVDM_TABLE_BRM) &&
        (fieldId == FIELD_ANT_NO || fieldId == FIELD_ANT_AUX || fieldId == FIELD_RSSI))
        return Fail(ZVDM_ERR_UNSUPPORTED);
    // For these two ids the bytes form reads as many bytes as the length says, and a text of one
    // block has no length to give; the buffer size below would be taken for it.
    if (fieldId == FIELD_RX_DATA_BYTES || fieldId == FIELD_TX_DATA_BYTES) return Fail(ZVDM_ERR_PARAMETER);
    // 256 bytes hold the largest block, since an ISO BlockSize is one byte and reaches 255 at
    // most. The bytes are read before the count is worked out, so that the item accesses below
    // happen only after index and table have been checked.
    uint8_t bytes[256] = {};
    const int rc = GetTableBlockBytes(index, tableId, fieldId, block, bytes, static_cast<int>(sizeof bytes));
    if (rc < 0) return rc;
    size_t n = 0;
    if (tableId == ZVDM_TABLE_BRM) {
        // FIELD_RX_DB is the only BRM field that gets this far, so the item's block size is the
        // right count.
        n = BrmItems[static_cast<size_t>(index)]->BlockSize;
    } else if (fieldId == FIELD_RX_A0_BLOCKS || fieldId == FIELD_TX_A1_BLOCKS) {
        n = 4;
    } else if (fieldId == FIELD_RX_DB_SECURITY) {
        n = 1;
    } else {
        n = IsoItems[static_cast<size_t>(index)]->BlockSize;
    }
    *out = Hex(bytes, n);
    ZVDM_TABLE_DONE(0);
}

int ZVDM_TransponderTables::SetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                                std::string text) {
    ZVDM_ISO_SETTER_PROLOGUE();
    // The block is located and its size found before the text is looked at, so a wrong block is
    // reported ahead of a wrong text.
    size_t n = 0;
    if (fieldId == FIELD_RX_A0_BLOCKS || fieldId == FIELD_TX_A1_BLOCKS) {
        if (block > 3) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        n = 4;
    } else if (fieldId == FIELD_RX_DB_SECURITY) {
        if (block >= it.SecurityStatus.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        n = 1;
    } else if (std::vector<uint8_t>* area = IsoArea(it, fieldId)) {
        size_t offset = 0;
        if (int rc = BlockSpan(*area, block, it.BlockSize, offset); rc < 0) return Fail(rc);
        n = it.BlockSize;
    } else {
        return Fail(Refuse(fieldId, {FIELD_ANT_NO,
                                     FIELD_BLOCK_SIZE,
                                     FIELD_ANT_COUNT,
                                     FIELD_ANT_AUX,
                                     FIELD_RSSI,
                                     {FIELD_TR_TYPE, FIELD_EPC_SERIAL},
                                     {FIELD_EPC_TYPE, FIELD_EPC_PC},
                                     FIELD_INFO_BYTE,
                                     FIELD_IS_DATA_READ,
                                     FIELD_IS_SELECTED,
                                     FIELD_IS_EPC}));
    }
    if (text.size() % 2) return Fail(ZVDM_ERR_ODD_STRING_LENGTH);
    // The text must fill the block exactly: with a block size of 4 that means eight characters.
    // Odd lengths were reported separately with -108 just before.
    if (text.size() != 2 * n) return Fail(ZVDM_ERR_STRING_TOO_LONG);
    // ParseHex would skip other characters and return fewer bytes than the block needs, so
    // separators are refused here, unlike in SetTableString.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return Fail(ZVDM_ERR_PARAMETER);
    std::vector<uint8_t> bytes;
    // Only an empty text gets here with a block size of 0. It is done at once, because ParseHex
    // would answer -107 for a text without digits.
    if (n == 0) ZVDM_TABLE_DONE(0);
    if (int rc = ParseHex(text, bytes); rc < 0) return Fail(rc);
    // The bytes form repeats the checks and does the writing, so there is one place where a block
    // is changed.
    return SetTableBlockBytes(index, tableId, fieldId, block, bytes.data(), static_cast<int>(bytes.size()));
}

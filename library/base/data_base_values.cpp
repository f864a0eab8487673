// Value accessors of ZVDM_DataBase by AccessId.
//
// Two ways of touching the value bytes:
//  - forward walk with skip (hex, byte-string and 64-bit operations): in banks 3 to 6
//    the walk leaves out the last two bytes of each block (non-data byte, state byte);
//  - consecutive walk (8-bit, 32-bit, bool, and every bit-field read of the hex
//    getters): ByteCount adjacent bytes, no skip. Such an access id must not reach a
//    block's last two bytes; that is the caller's limit.
// Every check runs before the first byte is written.
#include <cstring>

#include "library/base/data_base.h"
#include "library/base/errors.h"
#include "library/base/hex_conversions.h"

struct ZVDM_DataBase::Access {
    std::vector<uint8_t>* bank = nullptr;
    int blockSize = 0;
    bool skip = false;  // banks 3 to 6
    ZVDM_AccessId id;
    int64_t address = 0;
};

namespace {

bool ValidBlockSize(int size) {
    return size == 4 || size == 16 || size == 32 || size == 64;
}

// Low n bits set; n may be 0..64.
uint64_t LowBits(int64_t n) {
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// Positions of n value bytes from the access address. -104 when one lies outside.
int Walk(const std::vector<uint8_t>& bank, int64_t address, int64_t n, bool skip, int blockSize,
         std::vector<size_t>& positions) {
    positions.clear();
    if (n <= 0) return ZVDM_OK;
    const int64_t size = static_cast<int64_t>(bank.size());
    if (address < 0 || n > size) return ZVDM_ERR_ARRAY_BOUNDARY;
    positions.reserve(static_cast<size_t>(n));
    int64_t pos = address;
    for (int64_t i = 0; i < n; ++i) {
        if (pos >= size) return ZVDM_ERR_ARRAY_BOUNDARY;
        positions.push_back(static_cast<size_t>(pos));
        if (skip && pos % blockSize == blockSize - 3) pos += 2;
        ++pos;
    }
    return ZVDM_OK;
}

uint64_t ReadBigEndian(const std::vector<uint8_t>& bank, const std::vector<size_t>& positions) {
    uint64_t value = 0;
    for (size_t pos : positions) value = (value << 8) | bank[pos];
    return value;
}

void WriteBigEndian(std::vector<uint8_t>& bank, const std::vector<size_t>& positions, uint64_t value) {
    size_t shift = 8 * positions.size();
    for (size_t pos : positions) {
        shift -= 8;
        bank[pos] = shift >= 64 ? 0 : static_cast<uint8_t>(value >> shift);
    }
}

// Field bits FirstBit.. of a big-endian value, 0 <= firstBit, firstBit + bitCount <= 64.
uint64_t ExtractField(uint64_t value, int firstBit, int bitCount) {
    return (value & LowBits(int64_t{firstBit} + bitCount)) >> firstBit;
}

// Hex text of the value bytes; with a bit field the field of the big-endian value,
// right-aligned in as many bytes as the value has.
std::string HexOfField(const std::vector<uint8_t>& bytes, int firstBit, int bitCount) {
    if (bitCount <= 0) return BytesToHexString(bytes.data(), bytes.size());
    const size_t n = bytes.size();
    std::vector<uint8_t> field(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned v = static_cast<unsigned>(bytes[i]) >> firstBit;
        if (i > 0 && firstBit > 0) v |= static_cast<unsigned>(bytes[i - 1]) << (8 - firstBit);
        field[i] = static_cast<uint8_t>(v);
    }
    for (size_t i = 0; i < n; ++i) {
        const int64_t lowBit = 8 * static_cast<int64_t>(n - 1 - i);  // bit number of this byte's bit 0
        if (lowBit >= bitCount)
            field[i] = 0;
        else if (lowBit + 8 > bitCount)
            field[i] &= static_cast<uint8_t>(LowBits(bitCount - lowBit));
    }
    return BytesToHexString(field.data(), n);
}

// One pair of hex-character input, scanned like "%02x": the value of the leading hex
// digits (at most two); 0 when the pair does not begin with one.
uint8_t ScanHexPair(char high, char low) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const int h = digit(high);
    if (h < 0) return 0;
    const int l = digit(low);
    return static_cast<uint8_t>(l < 0 ? h : h * 16 + l);
}

}  // namespace

int ZVDM_DataBase::ResolveAccess(const char* accessId, Access& access) {
    ParseAccessId(accessId, access.id);
    access.bank = Bank(access.id.memoryId);
    if (!access.bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    access.blockSize = GetBankBlockSize(access.id.memoryId);
    if (!ValidBlockSize(access.blockSize)) return ZVDM_ERR_BLOCK_SIZE;
    access.skip = HasBlockStateByte(access.id.memoryId);
    access.address = int64_t{access.id.blockNumber} * access.blockSize + access.id.byteIndex;
    // Negative counts and bit positions have no meaning; refusing them keeps every shift
    // and walk below well-defined.
    if (access.id.byteCount < 0) return ZVDM_ERR_BYTE_BOUNDARY;
    if (access.id.firstBit < 0 || access.id.bitCount < 0) return ZVDM_ERR_BIT_BOUNDARY;
    return ZVDM_OK;
}

int ZVDM_DataBase::FinishSetter(const Access& access, int result, const std::vector<size_t>& written,
                                const char* accessId, uint64_t value, bool runRules) {
    if (!access.skip) return result;
    if (result == 1) MarkModified(*access.bank, access.blockSize, written);
    if (runRules && (result == 0 || result == 1)) UpdateDependentCfgBits(accessId, value);
    return result;
}

// ---- getters --------------------------------------------------------------------------

int ZVDM_DataBase::GetUInt8(const char* accessId, uint8_t* value) {
    if (!accessId || !value) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount != 1) return ZVDM_ERR_BYTE_BOUNDARY;
    if (int64_t{id.firstBit} + id.bitCount > 8) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, 1, false, a.blockSize, pos); rc < 0) return rc;
    uint8_t v = (*a.bank)[pos[0]];
    if (id.bitCount > 0) v = static_cast<uint8_t>(ExtractField(v, id.firstBit, id.bitCount));
    *value = v;
    return ZVDM_OK;
}

int ZVDM_DataBase::GetUInt32(const char* accessId, uint32_t* value) {
    if (!accessId || !value) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount > 4) return ZVDM_ERR_BYTE_BOUNDARY;
    if (int64_t{id.firstBit} + id.bitCount > 32) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, id.byteCount, false, a.blockSize, pos); rc < 0) return rc;
    uint64_t v = ReadBigEndian(*a.bank, pos);
    if (id.bitCount > 0) v = ExtractField(v, id.firstBit, id.bitCount);
    *value = static_cast<uint32_t>(v);
    return ZVDM_OK;
}

int ZVDM_DataBase::GetUInt64(const char* accessId, uint64_t* value) {
    if (!accessId || !value) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount > 8) return ZVDM_ERR_BYTE_BOUNDARY;
    if (int64_t{id.firstBit} + id.bitCount > 64) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, id.byteCount, a.skip, a.blockSize, pos); rc < 0) return rc;
    uint64_t v = ReadBigEndian(*a.bank, pos);
    if (id.bitCount > 0) v = ExtractField(v, id.firstBit, id.bitCount);
    *value = v;
    return ZVDM_OK;
}

int ZVDM_DataBase::GetBool(const char* accessId, bool* value) {
    if (!accessId || !value) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount != 1) return ZVDM_ERR_BYTE_BOUNDARY;
    if (id.bitCount != 1) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, 1, false, a.blockSize, pos); rc < 0) return rc;
    *value = id.firstBit < 8 && (((*a.bank)[pos[0]] >> id.firstBit) & 1) != 0;
    return ZVDM_OK;
}

int ZVDM_DataBase::GetBytes(const char* accessId, uint8_t* buffer, int length) {
    if (!accessId || !buffer) return ZVDM_ERR_NULL_POINTER;
    if (length == 0) return ZVDM_OK;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (length < 0 || id.bitCount > 0 || length > id.byteCount) return ZVDM_ERR_PARAMETER;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, length, a.skip, a.blockSize, pos); rc < 0) return rc;
    for (size_t i = 0; i < pos.size(); ++i) buffer[i] = (*a.bank)[pos[i]];
    return ZVDM_OK;
}

int ZVDM_DataBase::GetHexString(const char* accessId, std::string& text) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    text.clear();
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.firstBit > 7 || int64_t{id.firstBit} + id.bitCount > 8 * int64_t{a.blockSize})
        return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    // A bit field is read from adjacent bytes; whole values follow the walk with skip.
    const bool skip = id.bitCount > 0 ? false : a.skip;
    if (int rc = Walk(*a.bank, a.address, id.byteCount, skip, a.blockSize, pos); rc < 0) return rc;
    std::vector<uint8_t> bytes(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) bytes[i] = (*a.bank)[pos[i]];
    text = HexOfField(bytes, id.firstBit, id.bitCount);
    return ZVDM_OK;
}

int ZVDM_DataBase::GetHexChars(const char* accessId, char* buffer, int length, size_t bufferSize) {
    if (!accessId || !buffer) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (length < 0 || length % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    if (length > 2 * int64_t{id.byteCount}) return ZVDM_ERR_BUFFER_LENGTH;
    // The characters and their terminator must fit the caller's buffer.
    if (bufferSize < static_cast<size_t>(length) + 1) return ZVDM_ERR_BUFFER_LENGTH;
    if (id.firstBit > 7 || int64_t{id.firstBit} + id.bitCount > 8 * int64_t{a.blockSize})
        return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    std::string hex;
    if (id.bitCount > 0) {
        // The field needs every value byte; its text is then cut to the length asked for.
        if (int rc = Walk(*a.bank, a.address, id.byteCount, false, a.blockSize, pos); rc < 0) return rc;
        std::vector<uint8_t> bytes(pos.size());
        for (size_t i = 0; i < pos.size(); ++i) bytes[i] = (*a.bank)[pos[i]];
        hex = HexOfField(bytes, id.firstBit, id.bitCount).substr(0, static_cast<size_t>(length));
    } else {
        if (int rc = Walk(*a.bank, a.address, length / 2, a.skip, a.blockSize, pos); rc < 0) return rc;
        std::vector<uint8_t> bytes(pos.size());
        for (size_t i = 0; i < pos.size(); ++i) bytes[i] = (*a.bank)[pos[i]];
        hex = BytesToHexString(bytes.data(), bytes.size());
    }
    std::memset(buffer, 0, static_cast<size_t>(length) + 1);
    std::memcpy(buffer, hex.data(), hex.size());
    return ZVDM_OK;
}

// ---- setters --------------------------------------------------------------------------

int ZVDM_DataBase::SetUInt8(const char* accessId, uint8_t value) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (int64_t{id.firstBit} + id.bitCount > 8) return ZVDM_ERR_BIT_BOUNDARY;
    // The first value byte is written whatever ByteCount says, so it is checked too:
    // with a ByteCount of 0 nothing else would keep it inside the bank.
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, id.byteCount > 1 ? id.byteCount : 1, false, a.blockSize, pos);
        rc < 0)
        return rc;
    uint8_t& target = (*a.bank)[pos[0]];
    // The previous value is what GetUInt8 yields, 0 when ByteCount is not 1.
    uint8_t previous = 0;
    if (id.byteCount == 1)
        previous =
            id.bitCount > 0 ? static_cast<uint8_t>(ExtractField(target, id.firstBit, id.bitCount)) : target;
    int result;
    if (id.bitCount > 0) {
        const unsigned mask = static_cast<unsigned>(LowBits(id.bitCount) << id.firstBit);
        const unsigned given = (static_cast<unsigned>(value) << id.firstBit) & mask;
        result = given != (static_cast<unsigned>(previous) << id.firstBit) ? 1 : 0;
        target = static_cast<uint8_t>((target & ~mask) | given);
    } else {
        result = value != previous ? 1 : 0;
        target = value;
    }
    pos.resize(1);
    return FinishSetter(a, result, pos, accessId, value, true);
}

namespace {

// Shared by SetUInt32 and SetUInt64 once the bytes are walked: writes the value or its
// field and answers "changed" by their rules.
int WriteNumber(std::vector<uint8_t>& bank, const std::vector<size_t>& pos, const ZVDM_AccessId& id,
                uint64_t value) {
    const uint64_t old = ReadBigEndian(bank, pos);
    if (id.bitCount == 0) {
        // The given value against the previous value of ByteCount bytes.
        WriteBigEndian(bank, pos, value);
        return value != old ? 1 : 0;
    }
    const uint64_t mask = LowBits(id.bitCount) << id.firstBit;
    const uint64_t given = (value << id.firstBit) & mask;
    const uint64_t previousField = ExtractField(old, id.firstBit, id.bitCount);
    WriteBigEndian(bank, pos, (old & ~mask) | given);
    return given != (previousField << id.firstBit) ? 1 : 0;
}

}  // namespace

int ZVDM_DataBase::SetUInt32(const char* accessId, uint32_t value) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount > 4) return ZVDM_ERR_BYTE_BOUNDARY;
    if (int64_t{id.firstBit} + id.bitCount > 32 || id.bitCount > 8 * id.byteCount)
        return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, id.byteCount, false, a.blockSize, pos); rc < 0) return rc;
    const int result = WriteNumber(*a.bank, pos, id, value);
    return FinishSetter(a, result, pos, accessId, value, true);
}

int ZVDM_DataBase::SetUInt64(const char* accessId, uint64_t value) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount > 8) return ZVDM_ERR_BYTE_BOUNDARY;
    if (int64_t{id.firstBit} + id.bitCount > 64 || id.bitCount > 8 * id.byteCount)
        return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, id.byteCount, a.skip, a.blockSize, pos); rc < 0) return rc;
    const int result = WriteNumber(*a.bank, pos, id, value);
    return FinishSetter(a, result, pos, accessId, value, true);
}

int ZVDM_DataBase::SetBool(const char* accessId, bool value) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (id.byteCount != 1) return ZVDM_ERR_BYTE_BOUNDARY;
    if (id.bitCount != 1) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, 1, false, a.blockSize, pos); rc < 0) return rc;
    int result = 0;
    if (id.firstBit < 8) {  // bits 8 and up do not exist in one byte: nothing is written
        uint8_t& target = (*a.bank)[pos[0]];
        const uint8_t bit = static_cast<uint8_t>(1u << id.firstBit);
        result = ((target & bit) != 0) != value ? 1 : 0;
        target = value ? static_cast<uint8_t>(target | bit) : static_cast<uint8_t>(target & ~bit);
    }
    return FinishSetter(a, result, pos, accessId, value ? 1 : 0, true);
}

int ZVDM_DataBase::SetBytes(const char* accessId, const uint8_t* bytes, int length) {
    if (!accessId || !bytes) return ZVDM_ERR_NULL_POINTER;
    if (length == 0) return ZVDM_OK;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (length < 0 || id.bitCount > 0 || length > id.byteCount) return ZVDM_ERR_PARAMETER;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, length, a.skip, a.blockSize, pos); rc < 0) return rc;
    int result = 0;
    for (size_t i = 0; i < pos.size(); ++i) {
        if ((*a.bank)[pos[i]] != bytes[i]) result = 1;
        (*a.bank)[pos[i]] = bytes[i];
    }
    return FinishSetter(a, result, pos, accessId, 0, false);
}

int ZVDM_DataBase::SetHexChars(const char* accessId, const char* chars, int length) {
    if (!accessId || !chars) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    if (length > 2 * int64_t{id.byteCount}) return ZVDM_ERR_STRING_TOO_LONG;
    if (length < 0 || length % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    if (id.bitCount > 0) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, length / 2, a.skip, a.blockSize, pos); rc < 0) return rc;
    // "Changed" compares texts: the previous bytes in upper case against the input as
    // given, so lower-case input always counts as changed.
    std::string previous;
    previous.reserve(static_cast<size_t>(length));
    for (size_t p : pos) previous += BytesToHexString(&(*a.bank)[p], 1);
    const int result =
        previous.compare(0, std::string::npos, chars, static_cast<size_t>(length)) != 0 ? 1 : 0;
    for (size_t i = 0; i < pos.size(); ++i) (*a.bank)[pos[i]] = ScanHexPair(chars[2 * i], chars[2 * i + 1]);
    return FinishSetter(a, result, pos, accessId, 0, false);
}

int ZVDM_DataBase::SetHexString(const char* accessId, const char* text) {
    if (!accessId || !text) return ZVDM_ERR_NULL_POINTER;
    Access a;
    if (int rc = ResolveAccess(accessId, a); rc < 0) return rc;
    const ZVDM_AccessId& id = a.id;
    const size_t length = std::strlen(text);
    if (length == 0 || length > 2 * static_cast<size_t>(id.byteCount)) return ZVDM_ERR_STRING_TOO_LONG;
    if (length % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    if (id.bitCount > 0) return ZVDM_ERR_BIT_BOUNDARY;
    std::vector<size_t> pos;
    if (int rc = Walk(*a.bank, a.address, static_cast<int64_t>(length / 2), a.skip, a.blockSize, pos); rc < 0)
        return rc;
    // "Changed" compares the previous GetHexString text of the whole value with the
    // text given, so a shorter text always counts as changed.
    std::string previous;
    ZVDM_DataBase::GetHexString(accessId, previous);
    const int result = previous != text ? 1 : 0;
    for (size_t i = 0; i < pos.size(); ++i) (*a.bank)[pos[i]] = ScanHexPair(text[2 * i], text[2 * i + 1]);
    return FinishSetter(a, result, pos, accessId, 0, false);
}

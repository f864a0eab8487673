/*
 * Converts between the text and struct forms of an access id and derives a byte address or a
 * MemoryId from the text. Both lookup functions go through ParseAccessId and ignore its count, so
 * a text that breaks off early is no error: its remaining fields count as 0. No state is kept
 * between calls.
 */
#include "library/base/access_id.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "library/base/errors.h"

namespace {

// One "%d": optional white space, optional sign, at least one digit.
bool ParseInt(const char*& p, int& out) {
    // Scans on a copy, so p moves only on success and a lone sign is not consumed.
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q))) ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Digits past this bound are consumed but dropped, so the product cannot overflow; the
        // value is by then far outside int and gets clamped below.
        if (value <= INT64_C(1) << 40) value = value * 10 + (*q - '0');
        ++q;
    }
    if (negative) value = -value;
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    p = q;
    return true;
}

}  // namespace

int ParseAccessId(const char* text, ZVDM_AccessId& out) {
    out = ZVDM_AccessId{};
    int* fields[] = {&out.familyCode, &out.memoryId, &out.blockNumber, &out.byteIndex,
                     &out.byteCount,  &out.firstBit, &out.bitCount};
    const char* p = text;
    int read = 0;
    for (int* field : fields) {
        if (!ParseInt(p, *field)) break;
        ++read;
    }
    return read;
}

std::string FormatAccessId(const ZVDM_AccessId& id) {
    char text[96];
    std::snprintf(text, sizeof text, "%02d %02d %02d %02d %02d %02d %02d", id.familyCode, id.memoryId,
                  id.blockNumber, id.byteIndex, id.byteCount, id.firstBit, id.bitCount);
    return text;
}

int AccessIdToAddress(const char* accessId, int blockSize) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    if (blockSize != 4 && blockSize != 16 && blockSize != 32) return ZVDM_ERR_BLOCK_SIZE;
    ZVDM_AccessId id;
    ParseAccessId(accessId, id);
    // Computed in 64 bits so that the range test sees the true result: block 2, byte 5 at block
    // size 16 gives 2 * 16 + 5 = 37.
    const int64_t address = int64_t{id.blockNumber} * blockSize + id.byteIndex;
    // A negative address would read as an error code.
    if (address < 0 || address > INT_MAX) return ZVDM_ERR_ARRAY_BOUNDARY;
    return static_cast<int>(address);
}

int AccessIdToMemoryId(const char* accessId) {
    if (!accessId) return ZVDM_ERR_NULL_POINTER;
    ZVDM_AccessId id;
    ParseAccessId(accessId, id);
    return id.memoryId;
}

/*
 * Turns hexadecimal text into bytes and integers and back, keeping no state between calls. Reading
 * rests on one digit lookup: the string reader first filters the digits of free text into a
 * temporary copy, then hands that copy to the pair converter, which the integer reader uses too.
 * Writing puts the high half of a byte first, either into a caller's buffer or through an append
 * helper into a string. Functions that fill a caller's buffer check its length before writing, so
 * a refused call leaves it untouched.
 */
#include "library/base/hex_conversions.h"

#include <cstring>
#include <new>
#include <vector>

#include "library/base/errors.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The -1 lets the filter and IsHexString tell a non-digit from the digit 0; HexCharsToByte folds
// both to 0.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void AppendHex(std::string& out, uint8_t byte) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

uint8_t HexCharsToByte(char high, char low) {
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    // A bad character loses only its own half: "4G" gives 0x40.
    return static_cast<uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}

int HexTextToBytes(const char* text, int textLength, uint8_t* buffer, int bufferLength) {
    if (!text || !buffer) return ZVDM_ERR_NULL_POINTER;
    if (textLength == 0) return ZVDM_ERR_STRING_TOO_LONG;
    if (textLength < 0 || textLength % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    const int count = textLength / 2;
    if (bufferLength < count) return ZVDM_ERR_BUFFER_LENGTH;
    for (int i = 0; i < count; ++i) buffer[i] = HexCharsToByte(text[2 * i], text[2 * i + 1]);
    return count;
}

int HexTextToUInt32(const char* text, int textLength, uint32_t* out) {
    if (!text || !out) return ZVDM_ERR_NULL_POINTER;
    if (textLength == 0) return ZVDM_ERR_STRING_TOO_LONG;
    if (textLength < 0 || textLength % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    if (textLength / 2 < 1 || textLength / 2 > 4) return ZVDM_ERR_BUFFER_LENGTH;
    uint8_t bytes[4];
    const int count = HexTextToBytes(text, textLength, bytes, sizeof bytes);
    if (count < 0) return count;
    uint32_t value = 0;
    // Earlier bytes move up as later ones arrive: "0102" gives 0x01, then 0x0102, which is 258.
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    *out = value;
    return ZVDM_OK;
}

int CopyHexChars(const char* text, char* buffer, int bufferLength) {
    if (!text || !buffer) return ZVDM_ERR_NULL_POINTER;
    const size_t textLength = std::strlen(text);
    if (bufferLength <= 0 || static_cast<size_t>(bufferLength) < textLength) return ZVDM_ERR_BUFFER_LENGTH;
    size_t hexCount = 0;
    // Counting before copying keeps the buffer unchanged when the digits do not fit: "1234" passes
    // the length check above with a buffer of 4, but needs 5 with its terminator.
    for (const char* p = text; *p; ++p)
        if (HexDigitValue(*p) >= 0) ++hexCount;
    // The copy is a text: it keeps room for its terminator.
    if (hexCount + 1 > static_cast<size_t>(bufferLength)) return ZVDM_ERR_BUFFER_LENGTH;
    size_t n = 0;
    for (const char* p = text; *p; ++p)
        if (HexDigitValue(*p) >= 0) buffer[n++] = *p;
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int HexStringToBytes(const char* text, uint8_t* buffer, int bufferLength) {
    if (!text || !buffer) return ZVDM_ERR_NULL_POINTER;
    const size_t textLength = std::strlen(text);
    if (textLength == 0) return ZVDM_ERR_STRING_TOO_LONG;
    std::vector<char> digits;
    try {
        // Sized for a text made of digits alone, plus the terminator that CopyHexChars insists on.
        digits.resize(textLength + 1);
    } catch (const std::bad_alloc&) {
        return ZVDM_ERR_NO_MEMORY;
    }
    const int count = CopyHexChars(text, digits.data(), static_cast<int>(digits.size()));
    if (count < 0) return count;
    // Parity is judged on the digits left, not on the text, so "12 34" with its five characters is
    // accepted.
    if (count % 2 != 0) return ZVDM_ERR_ODD_STRING_LENGTH;
    // Without this return, HexTextToBytes would answer a text such as "--" with the error for an
    // empty string.
    if (count == 0) return 0;
    return HexTextToBytes(digits.data(), count, buffer, bufferLength);
}

bool IsHexString(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p)
        if (HexDigitValue(*p) < 0) return false;
    return true;
}

int BytesToHexText(const uint8_t* bytes, int length, char* buffer, int bufferLength) {
    if (!bytes || !buffer) return ZVDM_ERR_NULL_POINTER;
    // Dividing the buffer length instead of doubling length avoids an int overflow; a buffer of 5
    // or 6 takes 2 bytes.
    if (length < 0 || bufferLength < 1 || (bufferLength - 1) / 2 < length) return ZVDM_ERR_BUFFER_LENGTH;
    // The zero fill also supplies the terminator, as the loop writes digits only.
    std::memset(buffer, 0, static_cast<size_t>(bufferLength));
    for (int i = 0; i < length; ++i) {
        buffer[2 * i] = kHexDigits[bytes[i] >> 4];
        buffer[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    return ZVDM_OK;
}

int BytesToHexString(const uint8_t* bytes, int length, std::string& out) {
    if (!bytes) return ZVDM_ERR_NULL_POINTER;
    if (length < 0) return ZVDM_ERR_BUFFER_LENGTH;
    out = BytesToHexString(bytes, static_cast<size_t>(length));
    return ZVDM_OK;
}

std::string BytesToHexString(const uint8_t* bytes, size_t length) {
    std::string out;
    if (!bytes) return out;
    out.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) AppendHex(out, bytes[i]);
    return out;
}

int UInt32ToHexText(uint32_t value, char* buffer, int bufferLength) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    if (bufferLength < 9) return ZVDM_ERR_BUFFER_LENGTH;
    std::memset(buffer, 0, static_cast<size_t>(bufferLength));
    // The shift runs from 28 down to 0, so leading zeros are kept: 0x1A becomes "0000001A".
    for (int i = 0; i < 8; ++i) buffer[i] = kHexDigits[(value >> (28 - 4 * i)) & 0x0F];
    return ZVDM_OK;
}

int UInt32ToHexString(uint32_t value, std::string& out) {
    out.clear();
    // shift must stay signed: the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8) AppendHex(out, static_cast<uint8_t>(value >> shift));
    return ZVDM_OK;
}

int UInt64ToHexString(uint64_t value, std::string& out) {
    out.clear();
    for (int shift = 56; shift >= 0; shift -= 8) AppendHex(out, static_cast<uint8_t>(value >> shift));
    return ZVDM_OK;
}

int UInt64ToBytes(uint64_t value, uint8_t* buffer, int bufferLength) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    if (bufferLength < 8) return ZVDM_ERR_BUFFER_LENGTH;
    // Shifting makes the byte order independent of the machine's: the value 1 gives seven zero
    // bytes, then 0x01.
    for (int i = 0; i < 8; ++i) buffer[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    return ZVDM_OK;
}

#pragma once
// Conversions between hexadecimal text, byte strings and integers. Text written here is
// upper case, two characters per byte; text read may use either case. Integers are
// big-endian: the first byte is the most significant.
//
// Where a C buffer is filled its length is passed too; nothing is written past it, and
// every text written is NUL-terminated.
#include <cstdint>
#include <string>

// The byte of two hexadecimal digits, either case; a character that is no hex digit
// counts as 0.
uint8_t HexCharsToByte(char high, char low);

// -121 null; -107 textLength 0; -108 textLength odd or negative; -105 when bufferLength
// < textLength / 2. Converts each pair (characters not checked) and returns the number
// of bytes.
int HexTextToBytes(const char* text, int textLength, uint8_t* buffer, int bufferLength);

// -121 null; -107 empty; -108 odd or negative; -105 unless the text gives 1 to 4 bytes.
// out := those bytes big-endian, 0 returned; out is untouched on failure.
int HexTextToUInt32(const char* text, int textLength, uint32_t* out);

// Keeps only the characters 0-9, A-F, a-f and converts their pairs: -121 null; -107
// empty text; -108 odd number of hex characters; -105 bufferLength < that number / 2.
// Returns the number of bytes (0 when no hex character was left).
int HexStringToBytes(const char* text, uint8_t* buffer, int bufferLength);

// Copies the hexadecimal-digit characters of text, in order, NUL-terminated: -121 null;
// -105 when bufferLength is not positive, shorter than the text, or cannot hold the
// copied characters and the terminator. Returns their number.
int CopyHexChars(const char* text, char* buffer, int bufferLength);

// true when every character is 0-9, A-F or a-f (also for ""); false for null.
bool IsHexString(const char* text);

// -121 null; -105 when length < 0 or bufferLength < 2 x length + 1. Zero-fills the
// buffer, then writes two characters per byte. Returns 0.
int BytesToHexText(const uint8_t* bytes, int length, char* buffer, int bufferLength);
// -121 null bytes; -105 length < 0; out := two characters per byte ("" for 0). 0.
int BytesToHexString(const uint8_t* bytes, int length, std::string& out);
std::string BytesToHexString(const uint8_t* bytes, size_t length);

// -121 null; -105 bufferLength < 9. Zero-fills the buffer and writes 8 characters.
int UInt32ToHexText(uint32_t value, char* buffer, int bufferLength);
// out := the 8 (16) characters of the value, most significant first. 0.
int UInt32ToHexString(uint32_t value, std::string& out);
int UInt64ToHexString(uint64_t value, std::string& out);
// -121 null; -105 bufferLength < 8. Writes 8 bytes big-endian. 0.
int UInt64ToBytes(uint64_t value, uint8_t* buffer, int bufferLength);

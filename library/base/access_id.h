#pragma once
// AccessId: the text address of a value in the data store, seven decimal fields
// separated by blanks, e.g. "03 10 00 01 04 00 00":
//   FamilyCode MemoryId BlockNumber ByteIndex ByteCount FirstBit BitCount
// The first value byte sits at BlockNumber x block size + ByteIndex of the bank; a value
// is big-endian; a bit field counts from bit 0 of the last value byte.
#include <string>

struct ZVDM_AccessId {
    int familyCode = 0;  // always 03, never evaluated
    int memoryId = 0;
    int blockNumber = 0;
    int byteIndex = 0;
    int byteCount = 0;
    int firstBit = 0;
    int bitCount = 0;
};

// Parses like scanf("%d %d %d %d %d %d %d"): any white space separates fields, a field
// that is missing or does not start with a number stays 0 (and so do all after it),
// anything after the seventh field is ignored. Values beyond int are clamped.
// Returns the number of fields read (0..7); text must not be null.
int ParseAccessId(const char* text, ZVDM_AccessId& out);

// Writes the fields two digits wide with leading zeros ("03 03 100 00 01 00 02").
std::string FormatAccessId(const ZVDM_AccessId& id);

// Byte address of the first value byte for a bank of the given block size: -121 null,
// -101 unless the block size is 4, 16 or 32 (64 is refused here although the accessors
// accept it), -104 when the address is negative or beyond int.
int AccessIdToAddress(const char* accessId, int blockSize);
// The MemoryId field; -121 null.
int AccessIdToMemoryId(const char* accessId);

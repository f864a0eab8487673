#pragma once
// Image converters: most controller images travel in the firmware file as Motorola S-record or
// Intel HEX text. Before a procedure uploads such an image, the record's text is replaced by
// the binary image: afterwards `data` holds the image and nothing else, `dataSize` is its size,
// and the text's memory is given back. The image may not be larger than the text (`dataSize`).
// A text that cannot be converted gives UPD_ERR_FILE_CORRUPTION (-403); when the memory for the
// image cannot be had the result is ZVDM_ERR_NO_MEMORY (-119). On any failure the record keeps
// its text unchanged.
//
// Each converter reads the text twice, once to size the image and once to place the records
// (an S-record text that may be read as words, a few times more, to see how its records lie),
// and allocates the image once; each record's bytes go straight to their place in it,
// and only what no record fills is erased. The time is linear in the size of the text.
//
// Rules shared by both formats:
//  - The text ends at the first zero byte or at `dataSize`. Lines end at CR or LF; empty
//    lines are passed over. An S-record line holds at most 265 characters, an Intel HEX line
//    at most 264.
//  - A line begins with a record; a record's byte count says where it ends. After it the line
//    holds blanks and tabs only, or at once the next record, which is read and placed as one of
//    its own (a line that lost its break); anything else refuses the text.
//  - Every record is read whole: every character after its mark up to its checksum is a
//    hexadecimal digit (either case) and the checksum holds, for the data records, the end
//    record and the other records alike.
//  - Image bytes that no data record fills are 0xFF, the erased state of flash, so a gap
//    programs nothing.
//
// S-records (S2: 3-byte address, end record S8; S3: 4-byte address, end record S7): S0 and S5
// records are passed over, the end record ends the text (what follows it is not read), every
// other type is refused. The image starts at the lowest address; a record at address a lands
// at (a - lowest) * f, where f is the address unit. Addresses count bytes (f = 1), unless the
// whole text reads as words: f is the largest data length divided by the stride (the
// distance of the second data record from the first), at least 2, and read in bytes every
// record starts inside the one before it in address order, while read at f no two records lie
// over one another. A text of records each starting inside the one before that lie over one
// another at f too fits neither reading and is refused. Thus 32-byte records at 0x000000,
// 0x000010 (and on) are words (f = 2), while a short first record, a gap, or a record that
// patches bytes of an earlier one anywhere in the text leaves a byte-addressed image in bytes.
// Records that lie over one another at the unit taken are placed in the text's order, the
// later one winning.
//
// Intel HEX: data (00), end of file (01) and extended linear address (04) records; every
// other type is refused, and the end of file record ends the text (what follows it is not
// read). A data record's address is its offset over the upper 16 bits of the last extended
// linear address record (0 before the first); every data record lands at its address, counted
// from the lowest, so a gap is erased flash and the image is as large as the span from the
// lowest address to the highest end. Records that lie over one another are placed in the
// text's order, the later one winning. An image larger than the text is refused, never made
// smaller by moving records.
#include <cstdint>
#include <span>
#include <string_view>

#include "files/firmware_data.h"

// The converters over the module's records. The S-record converters take the first record
// with the key controllerType or, with byBank, the first of those whose bankNumber is
// bankIndex; ConvertIntelHex takes the first record of the map whose controllerType matches.
// No such record: -403.
int ConvertS2Records(ControllerRecordMap& records, ControllerType controllerType, bool byBank,
                     uint32_t bankIndex);
int ConvertS3Records(ControllerRecordMap& records, ControllerType controllerType, bool byBank,
                     uint32_t bankIndex);
int ConvertIntelHex(ControllerRecordMap& records, ControllerType controllerType);

// The same conversions of one given record.
int ConvertS2Records(FirmwareControllerRecord& record);
int ConvertS3Records(FirmwareControllerRecord& record);
int ConvertIntelHex(FirmwareControllerRecord& record);

// Decode the dataLength data bytes of one data record line (the line starts with ":" or
// "S2"/"S3", without its line end) into the first dataLength bytes of data. They return
// dataLength, or -403 when the line is shorter than such a record, its byte count does not
// match dataLength, a character of the record is not a hexadecimal digit, the checksum fails
// (Intel HEX: all bytes of the record sum to 0 modulo 256; S-records: count, address, data and
// checksum bytes sum to 0xFF), or data is smaller than dataLength. Nothing is read past the
// record: what follows it in line is the caller's to judge. On failure the content of data is
// undefined.
int DecodeIntelHexLine(std::string_view line, int dataLength, std::span<uint8_t> data);
int DecodeS2Line(std::string_view line, int dataLength, std::span<uint8_t> data);
int DecodeS3Line(std::string_view line, int dataLength, std::span<uint8_t> data);

// The value of the first n (0 to 8) hexadecimal digits of text, either case. Any other
// character, a text shorter than n or an n outside 0 to 8 gives 0.
uint32_t ParseHexDigits(std::string_view text, int n);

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
// (an S-record text read as words, once or twice more, to see that its records lie over none
// other), and allocates the image once; each record's bytes go straight to their place in it,
// and only what no record fills is erased. The time is linear in the size of the text.
//
// Rules shared by both formats:
//  - The text ends at the first zero byte or at `dataSize`. Lines end at CR or LF; empty
//    lines are passed over. An S-record line holds at most 265 characters, an Intel HEX line
//    at most 264.
//  - Every character of a data record up to its checksum must be a hexadecimal digit (either
//    case), and the checksum must hold.
//  - Image bytes that no data record fills are 0xFF, the erased state of flash, so a gap
//    programs nothing.
//
// S-records (S2: 3-byte address, end record S8; S3: 4-byte address, end record S7): S0 and S5
// records are passed over, the end record ends the text (what follows it is not read), every
// other type is refused. The image starts at the lowest address; a record at address a lands
// at (a - lowest) * f, where f is the address unit. Addresses count bytes (f = 1), unless the
// second data record, read so, starts inside the first: then they may count words of f
// bytes, with f the largest data length divided by the stride (the distance of the second data
// record from the first), which holds when f is at least 2 and the records read at f lie over
// none other; a text that fits neither reading is refused. Thus 32-byte records at 0x000000
// and 0x000010 are words (f = 2), while a short first record, a gap or a later record that
// patches bytes of an earlier one leaves a byte-addressed image in bytes. Records that lie
// over one another at the unit taken are placed in the text's order, the later one winning.
//
// Intel HEX: data (00), end of file (01) and extended linear address (04) records; every
// other type is refused, and the end of file record ends the text (what follows it is not
// read). The text falls into segments separated by the 04 records, and the image is as large
// as the address spans of all segments together. Until the first 04 record a data record
// lands at its own address; after it, each data record follows the previous one directly,
// starting from 0. Places count from the lowest address of the last segment that holds data;
// a record that would land before it or beyond the image is refused. Records that lie over
// one another are placed in the text's order, the later one winning.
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
// line; on failure the content of data is undefined.
int DecodeIntelHexLine(std::string_view line, int dataLength, std::span<uint8_t> data);
int DecodeS2Line(std::string_view line, int dataLength, std::span<uint8_t> data);
int DecodeS3Line(std::string_view line, int dataLength, std::span<uint8_t> data);

// The value of the first n (0 to 8) hexadecimal digits of text, either case. Any other
// character, a text shorter than n or an n outside 0 to 8 gives 0.
uint32_t ParseHexDigits(std::string_view text, int n);

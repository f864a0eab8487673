#pragma once
// Memory banks of the data store as "data-array" XML elements, for the reader configuration
// file (banks 3 and 4) and the reader profile file (bank 3 with its CfgMask).
//
// One bank is one element, written with a line feed after its start tag:
//
//   <data-array name="Reader EEPROM-Parameter" blocks="64" size="16">
//   <CFG0 b0="01" b1="00" ... b15="03"/>
//   ...
//   </data-array>
//
// "name" is the bank name (ZVDM_DataBase::GetBankName), "blocks" the bank's block count,
// "size" the bytes per block. One empty child per block: "CFG" + n for banks 3 to 6,
// "data" + n for the others, attributes "b0".."b<size-1>" with two upper-case hex digits
// per byte. Banks 5 and 6 are written from block 64 on ("CFG64", byte 2048), blocks 0 to 63
// never; banks 24 and 25 in 16-byte groups. The masked form (bank 3 only) puts an attribute
// "mask" first in every block: the block's CfgMask bytes (bank 30) as hex digits.
//
//   MemoryId   child    "size" written
//   3, 4       CFG<n>   CfgBlockSize
//   5, 6       CFG<n>   32 (first block 64)
//   10         data<n>  32
//   11         data<n>  16
//   20..22     data<n>  16
//   23         data<n>  bank-23 block size
//   24..26     data<n>  16
//
// Reading finds the first "data-array" whose "name" is the bank's, checks "blocks" (second
// attribute, at least 1) and "size" (third attribute, 4, 16, 32 or 64), and applies block
// by block whatever children it finds: a missing block keeps its bytes, a "b<j>" attribute
// that stands at another position than j, or whose value is not exactly one byte of hex
// digits, leaves its byte alone. The state byte of a block in banks 3 to 6 (its last byte)
// is set to 3 (read and modified) for every block read, so a following transfer to the
// reader treats the block as changed. The shape is checked before any byte changes; only the
// masked read can fail half way (a missing block), and the blocks before it stay changed.
//
// The document is one the caller has loaded (reading needs its whole text) or is building.
// Written and found elements are attached under `parent` (and the blocks under their
// "data-array" element), so the caller's DeleteRoots frees them; an element that is not
// attached because of an error is freed here.
//
// Results: 0 or a negative code.
// - -121 parent null (stored nowhere);
// - -106 (unknown MemoryId, "size" refused, blocks x size beyond the bank, no blocks to
//   write) and -206 ("blocks" below 1) are stored in the store's last error as well;
// - failures of the document (element not found: -206; block element not found in the
//   masked read: -203; no memory: -119) are returned as the document's last error. After
//   an element allocation failure while writing, and a missing block in the masked read,
//   the document's file is closed.
#include "library/base/data_base.h"
#include "library/base/xml_document.h"

// Writes bank `memoryId` as a "data-array" element under `parent`. Bank 4 with no blocks
// writes nothing and answers 0; any other bank without blocks -106.
int WriteDataArray(ZVDM_DataBase& store, int memoryId, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);
// Reads the "data-array" element of bank `memoryId` into the bank.
int ReadDataArray(ZVDM_DataBase& store, int memoryId, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);

// Bank 3 with a "mask" per block taken from CfgMask; every byte written as it stands (the
// state byte too).
int WriteMaskedCfgArray(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);
// Reads a masked bank-3 element: each block's mask is copied into CfgMask, and only the
// masked bits of bank 3 take the file's value: new = (mask AND file) OR (NOT mask AND old).
// "size" must be 4, 16 or 32 (64 is refused with -106). A mask with fewer digits than the
// block has bytes masks the rest with 0 (those bytes keep their value); a mask that is not
// hex digits for at most `size` bytes counts as all 0. A missing block element fails with
// -203 after closing the document's file.
int ReadMaskedCfgArray(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);

// The reader's configuration banks: bank 3, then bank 4 (first failure returned).
int WriteCfgDataArrays(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);
// Bank 3; then bank 4, except for the reader types without a RAM-parameter bank in their
// files (140, 303, 396, 398, 652, 654), which read bank 3 only.
int ReadCfgDataArrays(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent);

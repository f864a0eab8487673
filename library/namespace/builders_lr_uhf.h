#pragma once
// Parameter-namespace tables of the HF mid- and long-range reader types 46, 60 to 64 and
// 76 to 78 and of every UHF reader type (50 to 52, 54, 91, 94, 101, 130, 131, 351, 607, 863).
//
// Each table maps the dotted name of a configuration parameter to the access id of its field
// in the reader's EEPROM-parameter bank: "03 03 PP BB CC FF NN", family 03, memory 03, CFG page
// PP, first byte BB within the page, byte count CC, first bit FF and bit count NN (00 means
// whole bytes; bit 0 is the least significant bit of the value read most significant byte
// first). Pages are 16 bytes with 14 data bytes, 32 with 30 for type 94; a field longer than
// the data bytes left in its page goes on at byte 0 of the next page.
//
// A builder is named after the lowest type code that it serves. It empties the map, then
// inserts its table. A table of more than 150 names is split: part functions insert the first
// 150 (and the next 150) names in byte order without emptying the map, and the builder inserts
// the rest itself. Each build replaces the previous table, nothing is merged.
#include "library/namespace/namespace_map.h"

void ZvdmBuildParameterNamespace_46(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_50(ZVDM_ParameterNamespace& map);  // types 50, 51, 52
void ZvdmBuildParameterNamespace_54(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_54_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_60(ZVDM_ParameterNamespace& map);  // types 60, 61, 76, 78
void ZvdmBuildParameterNamespace_62(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_63(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_64(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_77(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_91(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_91_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_94(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_94_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_94_Part2(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_101(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_130(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_131(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_351(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_607(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_607_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_863(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_863_Part1(ZVDM_ParameterNamespace& map);

using ZvdmNamespaceBuilder = void (*)(ZVDM_ParameterNamespace& map);

// The builder that serves a reader type code of the families above, or null for any other
// code (the HF desktop and handheld types have their own lookup; code 121 empties the map and
// unknown codes leave it, which is the caller's business).
ZvdmNamespaceBuilder ZvdmNamespaceBuilderForLrUhf(int readerType);

#pragma once
// Builders of the parameter namespace for the HF desktop, handheld and scanner reader types
// and the HF mid- and long-range reader types.
//
// Each builder empties the map and inserts its type's table, so that afterwards the map holds
// exactly that table. A table longer than 150 rows is inserted in pieces: the part functions
// insert the first and the next 150 rows and empty nothing; the builder calls them in order
// and inserts the remaining rows itself. A builder is named after the lowest reader type code
// that it serves.
#include "library/namespace/namespace_map.h"

using ZvdmNamespaceBuilder = void (*)(ZVDM_ParameterNamespace& map);

// HF desktop readers.
void ZvdmBuildParameterNamespace_80(ZVDM_ParameterNamespace& map);  // types 80, 81, 120
void ZvdmBuildParameterNamespace_82(ZVDM_ParameterNamespace& map);  // types 82, 83
void ZvdmBuildParameterNamespace_84(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_85(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_86(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_89(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_100(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_100_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_111(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_113(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_114(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_115(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_116(ZVDM_ParameterNamespace& map);

// Handheld and scanner readers (64-byte configuration blocks).
void ZvdmBuildParameterNamespace_140(ZVDM_ParameterNamespace& map);  // types 140, 652
void ZvdmBuildParameterNamespace_140_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_396(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_398(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_654(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_654_Part1(ZVDM_ParameterNamespace& map);

// HF mid- and long-range readers.
void ZvdmBuildParameterNamespace_31(ZVDM_ParameterNamespace& map);  // types 31, 33
void ZvdmBuildParameterNamespace_43(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_43_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_44(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_44_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_44_Part2(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_45(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_45_Part1(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_303(ZVDM_ParameterNamespace& map);
void ZvdmBuildParameterNamespace_303_Part1(ZVDM_ParameterNamespace& map);

// The builder of a reader type code among those above (80 and 81 and 120 share one table, as do
// 82 and 83, 140 and 652, 31 and 33), or null for any other code.
ZvdmNamespaceBuilder ZvdmHfNamespaceBuilderFor(unsigned readerType);

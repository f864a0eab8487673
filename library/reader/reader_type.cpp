/*
 * Turns a numeric reader type code into what the reader object knows about itself: desktop flag,
 * name, CFG geometry of banks 3 and 4, and parameter namespace. One constant table feeds both the
 * plain lookups and ApplyReaderType, which copies a row into the reader and lets name overrides
 * held by that reader replace the model name. The namespace builder is looked up apart from the
 * table, and it fills the reader's ParameterNamespaceMap. The macro-made methods at the end run
 * one fixed builder on that same map, without looking at the stored type.
 */
#include "library/reader/reader_type.h"

#include <cstdio>

#include "library/base/errors.h"
#include "library/namespace/builders_hf.h"
#include "library/namespace/builders_lr_uhf.h"
#include "library/reader/rlx_reader.h"
#include "platform/zvrlx.h"

namespace {

// Every reader type the reader object serves. Desktop readers are the family of types 80
// to 86, 89, 100, 111 and 113 to 116.
constexpr ZVDM_ReaderTypeEntry kReaderTypes[] = {
    {11, "RM-11", false, 0, 0, 16},     {12, "RM-12", false, 0, 0, 16},
    {13, "RM-13", false, 2, 2, 16},     {14, "RM-14", false, 2, 2, 16},
    {15, "RM-15", false, 4, 4, 16},     {20, "RM-20", false, 0, 0, 16},
    {31, "RM-31", false, 16, 16, 16},   {32, "RM-32", false, 0, 0, 16},
    {33, "RM-33", false, 8, 8, 16},     {43, "RM-43", false, 91, 91, 32},
    {44, "RM-44", false, 87, 87, 32},   {45, "RM-45", false, 64, 64, 16},
    {46, "RM-46", false, 64, 64, 16},   {50, "RM-50", false, 64, 64, 16},
    {51, "RM-51", false, 64, 64, 16},   {52, "RM-52", false, 64, 64, 16},
    {54, "RM-54", false, 64, 64, 16},   {60, "RM-60", false, 64, 64, 16},
    {61, "RM-61", false, 64, 64, 16},   {62, "RM-62", false, 64, 64, 16},
    {63, "RM-63", false, 64, 64, 16},   {64, "RM-64", false, 64, 64, 16},
    {76, "RM-76", false, 64, 64, 16},   {77, "RM-77", false, 64, 64, 16},
    {78, "RM-78", false, 64, 64, 16},   {80, "RM-80", true, 16, 16, 16},
    {81, "RM-81", true, 16, 16, 16},    {82, "RM-82", true, 16, 16, 16},
    {83, "RM-83", true, 16, 16, 16},    {84, "RM-84", true, 64, 64, 16},
    {85, "RM-85", true, 16, 16, 16},    {86, "RM-86", true, 64, 64, 16},
    {89, "RM-89", true, 16, 16, 16},    {91, "RM-91", false, 64, 64, 16},
    {94, "RM-94", false, 88, 88, 32},   {100, "RM-100", true, 64, 64, 16},
    {101, "RM-101", false, 64, 64, 16}, {111, "RM-111", true, 16, 16, 16},
    {113, "RM-113", true, 16, 16, 16},  {114, "RM-114", true, 64, 64, 16},
    {115, "RM-115", true, 64, 64, 16},  {116, "RM-116", true, 64, 64, 16},
    {120, "RM-120", false, 8, 8, 16},   {121, "RM-121", false, 0, 0, 16},
    {130, "RM-130", false, 64, 64, 16}, {131, "RM-131", false, 64, 64, 16},
    {140, "RM-140", false, 144, 0, 64}, {141, "RM-141", false, 0, 0, 16},
    {303, "RM-303", false, 144, 0, 64}, {351, "RM-351", false, 64, 64, 16},
    {396, "RM-396", false, 64, 0, 64},  {398, "RM-398", false, 64, 0, 64},
    {607, "RM-607", false, 64, 64, 16}, {652, "RM-652", false, 64, 0, 64},
    {654, "RM-654", false, 144, 0, 64}, {863, "RM-863", false, 64, 64, 16},
};

// When no builder is found, ApplyReaderType empties the namespace map for this type only.
constexpr unsigned kTypeWithoutNamespace = 121;
// Fallback name for the type 94 variant, used when VariantNameOverrides has no entry for the type.
constexpr const char* kVariantName94 = "RM-X2";

// The HF builders are asked first, so they win for a type known to both groups. The caller has to
// test the result for null.
ZvdmNamespaceBuilder NamespaceBuilderFor(unsigned type) {
    if (ZvdmNamespaceBuilder builder = ZvdmHfNamespaceBuilderFor(type)) return builder;
    return ZvdmNamespaceBuilderForLrUhf(static_cast<int>(type));
}

}  // namespace

// The result points into the constant table: it stays valid for the whole run and must not be
// freed.
const ZVDM_ReaderTypeEntry* FindReaderTypeEntry(unsigned type) {
    for (const ZVDM_ReaderTypeEntry& entry : kReaderTypes)
        if (entry.type == type) return &entry;
    return nullptr;
}

// The switch runs before the table lookup and so wins over it: 20 gives "RM-20-U" although its row
// says "RM-20", and 51 gives an empty string although it has a row. The name overrides of a reader
// object play no part here.
std::string ReaderTypeName(unsigned type) {
    // The display list: the served types without 51 and 52, plus 142, which the reader
    // object does not serve. Type 94 is always shown by its own name.
    switch (type) {
        case 51:
        case 52:
            return std::string();
        case 20:
            return "RM-20-U";
        case 142:
            return "RM-142";
        default:
            break;
    }
    const ZVDM_ReaderTypeEntry* entry = FindReaderTypeEntry(type);
    return entry ? entry->modelName : std::string();
}

// Stores the type before checking it, so an unknown code is still the reader's type after the call
// has failed. In that case the namespace map is left as it was.
int ZVDM_RLXReader::ApplyReaderType(unsigned type) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", type);
    ZVRLX_SetReaderPara(GetReaderHandle(), "ReaderType", text);  // the library only keeps it

    // A default for the unknown-type path; a served type replaces it below, for example with 64
    // for type 303.
    SetCfgBlockSize(16);
    SetReaderType(type);
    const ZVDM_ReaderTypeEntry* entry = FindReaderTypeEntry(type);
    if (!entry) {
        // A code not served: callers that get -122 must not trust the CFG geometry.
        DesktopFlag = false;
        SetReaderName("");
        SetBlockCount(3, 64);
        SetBlockCount(4, 64);
        return Fail(ZVDM_ERR_UNKNOWN_READER_TYPE);
    }

    DesktopFlag = entry->desktop;
    std::string name = entry->modelName;
    const auto override = ModelNameOverrides.find(type);
    if (type == 94) {
        // The variant with hardware-type bit 0 has a name of its own.
        uint8_t hardwareType = 0;
        // Reads the mirror of the mode 0x00 answer, so that answer must already be in bank 10 for
        // the variant to be recognised. If nothing is stored in the variable, its 0 selects the
        // ordinary name.
        GetUInt8(ZVDM_AID_HARDWARE_TYPE, &hardwareType);
        // With the bit set, an entry in ModelNameOverrides for type 94 is not used.
        if (hardwareType & 0x01) {
            const auto variant = VariantNameOverrides.find(type);
            name = variant != VariantNameOverrides.end() ? variant->second : kVariantName94;
        } else if (override != ModelNameOverrides.end()) {
            name = override->second;
        }
    } else if (override != ModelNameOverrides.end()) {
        name = override->second;
    }
    SetReaderName(name.c_str());
    // The two banks can differ: type 140 has 144 blocks in bank 3 and none in bank 4.
    SetBlockCount(3, entry->blocksBank3);
    SetBlockCount(4, entry->blocksBank4);
    SetCfgBlockSize(entry->cfgBlockSize);

    if (ZvdmNamespaceBuilder builder = NamespaceBuilderFor(type))
        builder(ParameterNamespaceMap);
    else if (type == kTypeWithoutNamespace)
        ParameterNamespaceMap.clear();

    // Makes the last result agree with the return value, whatever the calls above left there.
    SetLastResult(0);
    return 0;
}

// ---- namespace builders ---------------------------------------------------------------------

#define ZVDM_NAMESPACE_BUILDER(N)                               \
    void ZVDM_RLXReader::BuildParameterNamespace_##N() {        \
        ZvdmBuildParameterNamespace_##N(ParameterNamespaceMap); \
    }

// Each line defines one member that hands the reader's map to the free builder of the same number.
// Not every served type has one.
ZVDM_NAMESPACE_BUILDER(31)
ZVDM_NAMESPACE_BUILDER(43)
ZVDM_NAMESPACE_BUILDER(44)
ZVDM_NAMESPACE_BUILDER(45)
ZVDM_NAMESPACE_BUILDER(46)
ZVDM_NAMESPACE_BUILDER(50)
ZVDM_NAMESPACE_BUILDER(54)
ZVDM_NAMESPACE_BUILDER(60)
ZVDM_NAMESPACE_BUILDER(62)
ZVDM_NAMESPACE_BUILDER(63)
ZVDM_NAMESPACE_BUILDER(64)
ZVDM_NAMESPACE_BUILDER(77)
ZVDM_NAMESPACE_BUILDER(80)
ZVDM_NAMESPACE_BUILDER(82)
ZVDM_NAMESPACE_BUILDER(84)
ZVDM_NAMESPACE_BUILDER(85)
ZVDM_NAMESPACE_BUILDER(86)
ZVDM_NAMESPACE_BUILDER(89)
ZVDM_NAMESPACE_BUILDER(91)
ZVDM_NAMESPACE_BUILDER(94)
ZVDM_NAMESPACE_BUILDER(100)
ZVDM_NAMESPACE_BUILDER(101)
ZVDM_NAMESPACE_BUILDER(111)
ZVDM_NAMESPACE_BUILDER(113)
ZVDM_NAMESPACE_BUILDER(114)
ZVDM_NAMESPACE_BUILDER(115)
ZVDM_NAMESPACE_BUILDER(116)
ZVDM_NAMESPACE_BUILDER(130)
ZVDM_NAMESPACE_BUILDER(131)
ZVDM_NAMESPACE_BUILDER(140)
ZVDM_NAMESPACE_BUILDER(303)
ZVDM_NAMESPACE_BUILDER(351)
ZVDM_NAMESPACE_BUILDER(396)
ZVDM_NAMESPACE_BUILDER(398)
ZVDM_NAMESPACE_BUILDER(607)
ZVDM_NAMESPACE_BUILDER(654)
ZVDM_NAMESPACE_BUILDER(863)

#undef ZVDM_NAMESPACE_BUILDER

// Parameter-namespace tables of the HF desktop, handheld, scanner, mid- and long-range readers.
//
// The expectations below are the documented facts about each table (entry counts, first and
// last names, the pairs and shared places that the field maps describe), not copies of the rows,
// so a slip in a table shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "library/namespace/builders_hf.h"

namespace {

// Checks the HF parameter-namespace tables, which map a parameter name to an access id, a text of
// seven numbers giving a place in reader memory. The test data sits in constant arrays; a type
// code goes through ZvdmHfNamespaceBuilderFor to a builder, Built runs that builder on an empty
// map, and the tests read the map in name order. ParseAccessId turns the id text into
// AccessIdFields for the tests that reason about bytes and bits, while the others compare ids as
// plain text. Builders must empty the map they are given, whereas the part functions must only
// insert, and separate tests hold each to its rule. The tests share no mutable state, so they can
// run in any order.
struct AccessIdFields {
    // The members stand in the order of the numbers in the text. A bitCount of 0 marks a value
    // made of whole bytes; otherwise the value is bitCount bits wide from firstBit on. So "03 03
    // 14 07 01 04 02" is block 14, byte 7, one byte, bits 4 and 5.
    int family, memory, block, byteIndex, byteCount, firstBit, bitCount;
};

// Parses an access id as the accessors read it: seven decimal fields, one blank apart, each
// written two digits wide (three from 100 on). Returns false for any other text.
bool ParseAccessId(const std::string& id, AccessIdFields& f) {
    // Starts at -1 so that a conversion that stops early can never match the text length. %n
    // stores the number of characters read and does not add to sscanf's result, hence the
    // comparison with 7 and not 8.
    int consumed = -1;
    if (std::sscanf(id.c_str(), "%d %d %d %d %d %d %d%n", &f.family, &f.memory, &f.block, &f.byteIndex,
                    &f.byteCount, &f.firstBit, &f.bitCount, &consumed) != 7 ||
        consumed != static_cast<int>(id.size()))
        return false;
    // The second pass is needed because %d is lenient: it skips any run of white space and takes
    // signs and any digit count. Splitting at single blanks turns a doubled or leading blank into
    // an empty field, which the length check below refuses. On a false return f may already hold
    // some or all of the numbers.
    size_t pos = 0;
    for (int field = 0; field < 7; ++field) {
        // pos stays inside the text here, so substr does not throw: sscanf found seven numbers,
        // and a field that hides two of them behind a tab or a sign fails the digit check before
        // pos moves on.
        size_t end = id.find(' ', pos);
        if (end == std::string::npos) end = id.size();
        const std::string text = id.substr(pos, end - pos);
        if (text.size() < 2 || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        // Three digits are only for numbers from 100 on: "100" passes, "013" does not, because 13
        // has to be written "13".
        if (text.size() == 3 && text[0] == '0') return false;
        // Steps over the one blank. After the seventh field this lies one past the end of the
        // text, but the loop is over by then and pos is not used again.
        pos = end + 1;
    }
    // At this point the text has one spelling for its numbers, so two ids with equal fields are
    // also equal as strings. That is why the tests may count distinct places by comparing texts.
    return true;
}

// Splits the name at its dots and checks length, number of parts, group and characters. The first
// part must be one of the listed groups, so a new group has to be added here before a table may
// use it. Lower-case starts are fine, as in "OperatingMode.Payment.girogo.MerchantReferenceNo".
bool IsWellFormedName(const std::string& name) {
    static const std::set<std::string> groups = {
        "AccessProtection", "AirInterface",    "Barcode",       "Clock",
        "Device",           "DigitalIO",       "HostInterface", "OperatingMode",
        "PeripheralDevice", "PowerManagement", "SystemTools",   "Transponder"};
    // Bounds the whole name, dots included, before any splitting; an empty name ends here.
    if (name.size() < 13 || name.size() > 90) return false;
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t dot = name.find('.', pos);
        // The last part has no dot behind it, so it runs to the end of the name. A name ending in
        // a dot yields an empty last part, which the check on each part refuses.
        parts.push_back(name.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    // At least one dot is required, so a bare group name is not a parameter. The second condition
    // is evaluated before the set lookup, but parts[0] exists in any case because the loop pushes
    // at least one part.
    if (parts.size() < 2 || parts.size() > 8 || groups.count(parts[0]) == 0) return false;
    for (const std::string& part : parts) {
        // The empty test must come first, since part[0] is looked at right after it. The casts to
        // unsigned char are needed because the character functions are undefined for negative
        // values, which a plain char can hold.
        if (part.empty() || !std::isalpha(static_cast<unsigned char>(part[0]))) return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// Hands the builder a fresh map, so the result is exactly what that function inserts. This also
// works for the part functions, which do not empty the map themselves. The builder must not be
// null; tests that get it from the type lookup for unverified codes check it first.
ZVDM_ParameterNamespace Built(ZvdmNamespaceBuilder builder) {
    ZVDM_ParameterNamespace map;
    builder(map);
    return map;
}

// Text for failure messages, so that a failing loop pass names the reader type it was working on.
std::string Describe(unsigned type) {
    return "reader type " + std::to_string(type);
}

// --- Every served type code: size, distinct places, first and last entry, well-formed rows ---

struct TableCase {
    // The code passed to the lookup. It also forms the test name, so it must be unique within
    // kTables.
    unsigned type;
    ZvdmNamespaceBuilder builder;
    // Size of one memory block in bytes, 16, 32 or 64 in the rows below. The row checks derive
    // from it how many bytes of a block may carry values.
    unsigned blockSize;
    // Counts names, while distinctIds counts different id texts. For type 82 they are 103 and 102
    // because the host mode and the scan mode both name "03 03 05 11 01 00 01" for their response
    // mode. Ids that merely overlap, such as a byte and one bit of it, count as different.
    size_t entries;
    size_t distinctIds;
    // First and last are meant in the map's byte order of names, not in the order a builder
    // inserts its rows.
    const char* firstName;
    const char* firstId;
    const char* lastName;
    const char* lastId;
};

// Several codes share a builder, for example 80, 81 and 120, or 140 and 652, and their rows repeat
// the same expectations. A change to such a table therefore has to be carried into the row of
// every code that uses it.
const TableCase kTables[] = {
    {80, &ZvdmBuildParameterNamespace_80, 16, 80, 80, "AirInterface.Antenna.HF.Miscellaneous.MinimumLevel",
     "03 03 03 06 01 00 04", "Transponder.HF.ISO_15693.SelectionMask.Enable_AFI", "03 03 04 04 01 05 01"},
    {81, &ZvdmBuildParameterNamespace_80, 16, 80, 80, "AirInterface.Antenna.HF.Miscellaneous.MinimumLevel",
     "03 03 03 06 01 00 04", "Transponder.HF.ISO_15693.SelectionMask.Enable_AFI", "03 03 04 04 01 05 01"},
    {120, &ZvdmBuildParameterNamespace_80, 16, 80, 80, "AirInterface.Antenna.HF.Miscellaneous.MinimumLevel",
     "03 03 03 06 01 00 04", "Transponder.HF.ISO_15693.SelectionMask.Enable_AFI", "03 03 04 04 01 05 01"},
    {82, &ZvdmBuildParameterNamespace_82, 16, 103, 102, "AccessProtection.Lock_CFG0", "03 03 15 04 01 00 02",
     "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {83, &ZvdmBuildParameterNamespace_82, 16, 103, 102, "AccessProtection.Lock_CFG0", "03 03 15 04 01 00 02",
     "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {84, &ZvdmBuildParameterNamespace_84, 16, 104, 104, "AccessProtection.CryptoMode", "03 03 00 13 01 00 01",
     "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {85, &ZvdmBuildParameterNamespace_85, 16, 101, 101, "AccessProtection.Lock_CFG0", "03 03 15 04 01 00 02",
     "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {86, &ZvdmBuildParameterNamespace_86, 16, 48, 48, "AirInterface.RFPower", "03 03 03 08 01 00 00",
     "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {89, &ZvdmBuildParameterNamespace_89, 16, 42, 41, "AccessProtection.CryptoMode", "03 03 01 04 01 00 01",
     "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {100, &ZvdmBuildParameterNamespace_100, 16, 185, 141, "AccessProtection.CryptoMode",
     "03 03 00 13 01 00 01", "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime",
     "03 03 16 02 02 00 00"},
    {111, &ZvdmBuildParameterNamespace_111, 16, 61, 61, "AccessProtection.CryptoMode", "03 03 01 04 01 00 01",
     "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {113, &ZvdmBuildParameterNamespace_113, 16, 40, 40, "AirInterface.Antenna.HF.No1.OutputPower",
     "03 03 03 08 01 00 00", "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {114, &ZvdmBuildParameterNamespace_114, 16, 147, 146, "AccessProtection.Lock_CFG0",
     "03 03 15 04 01 00 02", "Transponder.Miscellaneous.IdentifierInterpretationMode",
     "03 03 04 12 01 00 00"},
    {115, &ZvdmBuildParameterNamespace_115, 16, 12, 12, "AirInterface.TimeLimit", "03 03 01 06 02 00 00",
     "Transponder.HF.ISO_14443.TypeA.UID_Order", "03 03 01 13 01 07 01"},
    {116, &ZvdmBuildParameterNamespace_116, 16, 137, 136, "AccessProtection.Lock_CFG0",
     "03 03 00 08 01 00 01", "Transponder.Miscellaneous.IdentifierInterpretationMode",
     "03 03 04 12 01 00 00"},
    {140, &ZvdmBuildParameterNamespace_140, 64, 213, 213, "AirInterface.Antenna.UHF.No1.OutputPower",
     "03 03 09 04 01 00 00", "Transponder.Miscellaneous.TIDLength", "03 03 14 13 01 00 00"},
    {652, &ZvdmBuildParameterNamespace_140, 64, 213, 213, "AirInterface.Antenna.UHF.No1.OutputPower",
     "03 03 09 04 01 00 00", "Transponder.Miscellaneous.TIDLength", "03 03 14 13 01 00 00"},
    {396, &ZvdmBuildParameterNamespace_396, 64, 112, 112, "Barcode.DisplayMode", "03 03 100 02 01 00 02",
     "PowerManagement.AutoPowerOff", "03 03 02 01 02 00 00"},
    {398, &ZvdmBuildParameterNamespace_398, 64, 33, 33, "AirInterface.RFPower", "03 03 08 40 01 00 00",
     "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 13 27 01 06 02"},
    {654, &ZvdmBuildParameterNamespace_654, 64, 153, 153, "AirInterface.RFPower", "03 03 08 40 01 00 00",
     "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 13 27 01 06 02"},
    {31, &ZvdmBuildParameterNamespace_31, 16, 62, 62, "AirInterface.TimeLimit", "03 03 01 06 02 00 00",
     "Transponder.Miscellaneous.IdentifierInterpretationMode", "03 03 04 12 01 00 00"},
    {33, &ZvdmBuildParameterNamespace_31, 16, 62, 62, "AirInterface.TimeLimit", "03 03 01 06 02 00 00",
     "Transponder.Miscellaneous.IdentifierInterpretationMode", "03 03 04 12 01 00 00"},
    {43, &ZvdmBuildParameterNamespace_43, 32, 273, 209, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01",
     "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {44, &ZvdmBuildParameterNamespace_44, 32, 315, 256, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01",
     "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {45, &ZvdmBuildParameterNamespace_45, 16, 181, 142, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01",
     "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {303, &ZvdmBuildParameterNamespace_303, 64, 207, 205, "AccessProtection.Categories",
     "03 03 01 00 04 00 00", "Transponder.PersistenceReset.Time", "03 03 13 04 02 00 00"},
};

// GoogleTest finds this overload through the namespace of TableCase and prints the type code for a
// parameter instead of the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << "reader type " << c.type;
}

// Carries only the parameter; the fixture has no state, so each test builds the maps it needs.
class NamespaceTable : public ::testing::TestWithParam<TableCase> {};

// Ties the three facts together for each code: the lookup returns the expected function, that
// function clears what was there, and the result has the listed size and ends.
TEST_P(NamespaceTable, TypeCodeSelectsBuilderThatFillsExactlyItsTable) {
    const TableCase& c = GetParam();
    ASSERT_EQ(ZvdmHfNamespaceBuilderFor(c.type), c.builder) << Describe(c.type);

    // Whatever the map held before (another table and a stray name) is gone afterwards.
    ZVDM_ParameterNamespace map;
    // Table 44 is the largest one here with 315 rows, so a builder that only inserted would leave
    // many of them behind.
    ZvdmBuildParameterNamespace_44(map);
    // The stray name is what shows the clearing for type 44 itself: its own rows would look the
    // same whether they were removed and refilled or just left in place.
    map.emplace("Zzz.Stray.Entry", "03 03 00 00 01 00 00");
    c.builder(map);

    // Fatal on purpose: the checks below dereference begin() and rbegin(), which is undefined on
    // an empty map. Every expected count is above zero, so passing this line means there is a row
    // to look at.
    ASSERT_EQ(map.size(), c.entries);
    std::set<std::string> ids;
    // The set keeps one copy of each id text, so its size is the number of different places as
    // written.
    for (const auto& [name, id] : map) ids.insert(id);
    EXPECT_EQ(ids.size(), c.distinctIds);
    EXPECT_EQ(map.begin()->first, c.firstName);
    EXPECT_EQ(map.begin()->second, c.firstId);
    EXPECT_EQ(map.rbegin()->first, c.lastName);
    EXPECT_EQ(map.rbegin()->second, c.lastId);
    EXPECT_EQ(map.count("Zzz.Stray.Entry"), 0u);

    // Running it again leaves the same entries.
    const ZVDM_ParameterNamespace again = Built(c.builder);
    // This second map started out empty while the first one was full of other rows, so equality
    // also shows that the result does not depend on what the map held before.
    EXPECT_EQ(again, map);
}

// Checks each row on its own, for form and for a place that exists with the block size of that
// reader. Overlap between rows is not an error here, because many tables name both a byte and the
// bits inside it.
TEST_P(NamespaceTable, EveryRowIsAWellFormedPlaceInBank3) {
    const TableCase& c = GetParam();
    // The last two bytes of a block carry no parameter value. A 16-byte block thus offers bytes 0
    // to 13, a 32-byte block 0 to 29 and a 64-byte block 0 to 61.
    const int dataBytes = static_cast<int>(c.blockSize) - 2;
    for (const auto& [name, id] : Built(c.builder)) {
        SCOPED_TRACE(name + " -> " + id);
        EXPECT_TRUE(IsWellFormedName(name));
        AccessIdFields f{};
        // Fatal because the fields mean nothing when parsing fails; the trace above names the row.
        // The name check before it is not fatal, so one run can report several bad names.
        ASSERT_TRUE(ParseAccessId(id, f));
        EXPECT_EQ(f.family, 3);
        EXPECT_EQ(f.memory, 3);
        EXPECT_GE(f.byteIndex, 0);
        // Only the start has to lie in the first block. A value of whole bytes may run on into
        // following blocks, which the span calculation below takes into account.
        EXPECT_LT(f.byteIndex, dataBytes) << "value starts outside the data bytes of its block";
        EXPECT_GE(f.byteCount, 1);
        // The bank holds 9216 bytes; every value must end inside it, block gaps included.
        const int blocksSpanned = (f.byteIndex + f.byteCount + dataBytes - 1) / dataBytes;
        // The span is rounded up to whole blocks. The type 303 host name "03 03 60 00 186 00 00"
        // gives (0 + 186 + 61) / 62 = 3 blocks, so it ends with block 62, and (60 + 3) * 64 = 4032
        // stays below 9216.
        EXPECT_LE((f.block + blocksSpanned) * static_cast<int>(c.blockSize), 9216);
        if (f.bitCount == 0) {
            // With no bit count a first bit would have no meaning, so it must be written as zero.
            EXPECT_EQ(f.firstBit, 0);
        } else {
            // A bit field may be wider than one byte as long as its bytes hold it: "03 03 08 01 02
            // 00 14" uses 14 of 16 bits. For "03 03 08 01 01 06 02" the sum is 6 + 2 = 8, just
            // filling its byte.
            EXPECT_LE(f.firstBit + f.bitCount, 8 * f.byteCount);
            EXPECT_LE(f.byteIndex + f.byteCount, dataBytes) << "a bit field must not run over its block";
        }
    }
}

// Makes test names such as "Type303" from the type code. GoogleTest requires these suffixes to be
// unique and free of blanks and punctuation, which a number behind "Type" satisfies.
INSTANTIATE_TEST_SUITE_P(ServedTypes, NamespaceTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// A null result is how the lookup says that it has no table, so callers have to test it before
// calling. The list includes direct neighbours of served codes, such as 32 between 31 and 33 and
// 653 between 652 and 654, which a range comparison in the lookup would wrongly accept.
TEST(NamespaceTables, TypesWithoutTableHaveNoBuilder) {
    for (unsigned type : {0u, 11u, 12u, 13u, 14u, 15u, 20u, 32u, 121u, 141u, 653u, 0xFFFFFFFFu})
        EXPECT_EQ(ZvdmHfNamespaceBuilderFor(type), nullptr) << Describe(type);
}

// --- Name/access-id pairs that the field maps state in their descriptions ---

struct PairCase {
    // The table is reached through this code and the lookup, not through a named builder, so a
    // pair also depends on the right builder being selected.
    unsigned type;
    const char* name;
    // Compared as exact text, so the two-digit writing of each number matters as well as its
    // value.
    const char* id;
};

// Some pairs overlap on purpose. In table 303 the blacklist size is all of byte 0 in block 18,
// while the synchronization's RF-off condition is bit 7 of that same byte, so writing one
// parameter can change the other.
const PairCase kDescribedPairs[] = {
    {111, "AccessProtection.CryptoMode", "03 03 01 04 01 00 01"},
    {111, "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {111, "HostInterface.LAN.Keepalive.IntervalTime", "03 03 41 12 02 00 00"},
    {111, "OperatingMode.Payment.girogo.MerchantReferenceNo", "03 03 17 02 06 00 00"},
    {84, "AccessProtection.CryptoMode", "03 03 00 13 01 00 01"},
    {84, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {84, "Transponder.Driver.HF.Drivers", "03 03 03 00 02 00 00"},
    {84, "Transponder.Driver.HF.Keyboard", "03 03 03 00 01 06 01"},
    {84, "OperatingMode.NotificationMode.DataSource.Mifare.DESFire.AppID", "03 03 10 00 03 00 00"},
    {84, "OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileOffset", "03 03 10 07 03 00 00"},
    {84, "OperatingMode.NotificationMode.Transmission.Destination.ConnectionHoldTime",
     "03 03 49 13 01 00 00"},
    {113, "AirInterface.Antenna.HF.No1.OutputPower", "03 03 03 08 01 00 00"},
    {113, "Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
    {113, "OperatingMode.EMVco", "03 03 12 00 01 00 01"},
    {113, "OperatingMode.EMV", "03 03 12 01 01 00 00"},
    {115, "AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {115, "Transponder.HF.ISO_14443.TypeA.UID_Order", "03 03 01 13 01 07 01"},
    {115, "OperatingMode.HostMode.Filter.ResponseMode", "03 03 01 05 01 00 01"},
    {115, "Transponder.Anticollision.Enable", "03 03 01 05 01 02 01"},
    {114, "AccessProtection.Lock_CFG0", "03 03 15 04 01 00 02"},
    {114, "Transponder.Miscellaneous.IdentifierInterpretationMode", "03 03 04 12 01 00 00"},
    {114, "AccessProtection.Lock_CFG10", "03 03 15 06 01 04 02"},
    {114, "AccessProtection.Password", "03 03 15 00 04 00 00"},
    {100, "Transponder.Driver.HF.Drivers", "03 03 03 00 02 00 00"},
    {100, "Transponder.Driver.HF.ISO_14443.Drivers", "03 03 03 02 02 00 00"},
    {100, "AccessProtection.CryptoMode", "03 03 00 13 01 00 01"},
    {100, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {100, "DigitalIO.Signaler.LED.Red.AccessMode.AccessState", "03 03 14 07 01 04 02"},
    {100, "DigitalIO.Signaler.LED.Green.AccessMode.AccessState", "03 03 14 07 01 00 02"},
    {100, "OperatingMode.NotificationMode.DataSelector.MacAddress", "03 03 11 01 01 01 01"},
    {100, "OperatingMode.AccessMode.Transmission.DataLayout.IDD", "03 03 14 03 01 00 01"},
    {100, "HostInterface.LAN.Keepalive.IntervalTime", "03 03 41 12 02 00 00"},
    {100, "OperatingMode.Mode", "03 03 01 13 01 00 00"},
    {100, "OperatingMode.NotificationMode.Transmission.Destination.ConnectionHoldTime",
     "03 03 49 13 01 00 00"},
    {654, "AirInterface.RFPower", "03 03 08 40 01 00 00"},
    {654, "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 13 27 01 06 02"},
    {654, "Barcode.Aiming", "03 03 100 00 01 00 02"},
    {654, "Barcode.Type2D.Chinese_Sensible_Code.SingleTwin", "03 03 118 32 01 00 02"},
    {654, "HostInterface.Bluetooth.LowEnergy.LocalShortName", "03 03 32 32 21 00 00"},
    {654, "OperatingMode.ScanMode.DataFormat.Suffix", "03 03 27 45 16 00 00"},
    {654, "DigitalIO.Signaler.Buzzer.ActiveState", "03 03 04 14 01 00 02"},
    {654, "DigitalIO.Signaler.LED.Red.ActiveState", "03 03 04 14 01 04 02"},
    {654, "DigitalIO.Signaler.Vibrator.ActiveState", "03 03 04 15 01 06 02"},
    {398, "AirInterface.RFPower", "03 03 08 40 01 00 00"},
    {398, "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 13 27 01 06 02"},
    {398, "DigitalIO.Signaler.Buzzer.ActiveState", "03 03 04 14 01 00 02"},
    {398, "DigitalIO.Signaler.LED.Red.ActiveState", "03 03 04 14 01 04 02"},
    {398, "HostInterface.Bluetooth.LowEnergy.LocalShortName", "03 03 32 32 21 00 00"},
    {396, "Barcode.DisplayMode", "03 03 100 02 01 00 02"},
    {396, "PowerManagement.AutoPowerOff", "03 03 02 01 02 00 00"},
    {396, "HostInterface.WLAN.IPv4.Remote.Hostname", "03 03 46 00 62 00 00"},
    {396, "DigitalIO.Button.Trigger.TransferString", "03 03 06 46 16 00 00"},
    {396, "OperatingMode.AutoReadModes.DataSelector.Selector", "03 03 20 00 04 00 00"},
    {396, "OperatingMode.AutoReadModes.DataSelector.IDD", "03 03 20 03 01 02 01"},
    {140, "AirInterface.Antenna.UHF.No1.OutputPower", "03 03 09 04 01 00 00"},
    {140, "Transponder.Miscellaneous.TIDLength", "03 03 14 13 01 00 00"},
    {140, "Barcode.Aiming", "03 03 100 00 01 00 02"},
    {140, "Barcode.Light", "03 03 100 00 01 02 02"},
    {140, "OperatingMode.AutoReadModes.DataSelector.Selector", "03 03 20 00 04 00 00"},
    {140, "OperatingMode.AutoReadModes.DataSelector.DataUserMem", "03 03 20 03 01 06 01"},
    {140, "HostInterface.WLAN.IPv4.Remote.Hostname", "03 03 46 00 62 00 00"},
    {140, "DigitalIO.Button.Trigger.TransferString", "03 03 06 46 16 00 00"},
    {31, "Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.Mask", "03 03 08 01 19 00 00"},
    {31, "OperatingMode.ScanMode.DataSelector.Selector", "03 03 06 03 01 00 00"},
    {31, "AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {31, "Transponder.Miscellaneous.IdentifierInterpretationMode", "03 03 04 12 01 00 00"},
    {31, "OperatingMode.ScanMode.DataSelector.UID", "03 03 06 03 01 00 01"},
    {43, "HostInterface.LAN.Hostname.Name", "03 03 90 01 27 00 00"},
    {43, "PeripheralDevice.Output.SettlingTime", "03 03 08 01 02 00 14"},
    {43, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01"},
    {43, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {43, "OperatingMode.ScanMode.DataSource.NoOfBytes", "03 03 11 12 02 00 00"},
    {43, "OperatingMode.NotificationMode.Transmission.Enable_Acknowledge", "03 03 82 00 01 07 01"},
    {43, "PeripheralDevice.GatePeopleCounter.BusAddr3.Output.No3.ReadEventActivation.AntennaNo",
     "03 03 08 11 01 00 00"},
    {43, "HostInterface.LAN.IPv4.PortNumber", "03 03 66 20 02 00 00"},
    {43, "OperatingMode.NotificationMode.Transmission.Destination.ConnectionHoldTime",
     "03 03 83 22 01 00 00"},
    {43, "PeripheralDevice.Output.SettlingMode", "03 03 08 01 01 06 02"},
    {44, "HostInterface.WLAN.Security.WPA.KeyLength", "03 03 76 00 01 00 00"},
    {44, "HostInterface.WLAN.Security.WPA2.KeyLength", "03 03 79 00 01 00 00"},
    {44, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01"},
    {44, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {44, "HostInterface.WLAN.Security.WPA.Key", "03 03 76 01 63 00 00"},
    {44, "HostInterface.WLAN.Security.WPA2.Key", "03 03 79 01 63 00 00"},
    {44, "HostInterface.WLAN.Security.ServiceSetIdentifier.SSID", "03 03 74 02 28 00 00"},
    {44, "HostInterface.LAN.Hostname.Name", "03 03 90 02 27 00 00"},
    {45, "Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
    {45, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
    {45, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01"},
    {45, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {45, "HostInterface.LAN.Hostname.Length", "03 03 33 00 01 00 00"},
    {45, "OperatingMode.ScanMode.DataFormat.BusAddressPrefix", "03 03 11 02 01 00 01"},
    {45, "OperatingMode.ScanMode.DataSelector.Mode.Enable_AntennaPool", "03 03 11 02 01 01 01"},
    {45, "OperatingMode.ScanMode.DataSelector.Mode.ReadCompleteBank", "03 03 11 02 01 03 01"},
    {45, "HostInterface.LAN.Keepalive.Enable", "03 03 41 04 01 00 01"},
    {45, "HostInterface.LAN.IPv4.Enable_DHCP", "03 03 41 04 01 07 01"},
    {303, "HostInterface.LAN.Hostname.Name", "03 03 60 00 186 00 00"},
    {303, "HostInterface.LAN.Remote.Channel1.Hostname", "03 03 63 00 186 00 00"},
    {303, "HostInterface.LAN.Remote.Channel2.Hostname", "03 03 68 00 186 00 00"},
    {303, "AccessProtection.Categories", "03 03 01 00 04 00 00"},
    {303, "Transponder.PersistenceReset.Time", "03 03 13 04 02 00 00"},
    {303, "Device.Identifier.CustomerParameter", "03 03 95 00 62 00 00"},
    {303, "Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask", "03 03 16 04 24 00 00"},
    {303, "PeripheralDevice.Output.SettlingTime", "03 03 11 17 02 00 14"},
    {303, "AirInterface.Antenna.HF.No1.Enable_DCPower", "03 03 08 61 01 07 01"},
    {303, "OperatingMode.Miscellaneous.HF.ReaderSynchronization.SynchronizationTimeout",
     "03 03 19 60 02 00 00"},
    {303, "OperatingMode.Miscellaneous.HF.ReaderSynchronization.RfOffCondition", "03 03 18 00 01 07 01"},
    {303, "Transponder.Blacklist.Size", "03 03 18 00 01 00 00"},
    // HF desktop tables: one name in different places, and two names for one place.
    {80, "OperatingMode.Mode", "03 03 01 13 01 00 01"},
    {82, "OperatingMode.Mode", "03 03 01 13 01 00 01"},
    {86, "OperatingMode.Mode", "03 03 01 13 01 00 01"},
    {85, "OperatingMode.Mode", "03 03 01 13 01 00 00"},
    {89, "OperatingMode.Mode", "03 03 01 13 01 00 00"},
    {116, "OperatingMode.Mode", "03 03 01 13 01 00 00"},
    {82, "OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {82, "OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {89, "OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {89, "OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {116, "OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {116, "OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {80, "AirInterface.Miscellaneous.HF.ISO_15693.Modulation", "03 03 04 04 01 01 01"},
    {86, "Transponder.HF.ISO_15693.Miscellaneous.Modulation", "03 03 04 04 01 01 01"},
    {116, "Transponder.HF.ISO_15693.Miscellaneous.Modulation", "03 03 04 04 01 01 01"},
    {80, "AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {116, "AccessProtection.Password", "03 03 00 00 04 00 00"},
    {116, "AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01"},
    {86, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
    {82, "DigitalIO.Signaler.TagDetectActiveTime", "03 03 02 13 01 00 00"},
    {82, "DigitalIO.Signaler.OfflineDelay", "03 03 02 10 01 00 00"},
    {82, "DigitalIO.Signaler.LED.No1.TagDetectState", "03 03 02 12 01 00 02"},
    {82, "DigitalIO.Signaler.LED.No2.TagDetectState", "03 03 02 12 01 02 02"},
    {82, "DigitalIO.Signaler.LED.No3.TagDetectState", "03 03 02 12 01 04 02"},
};

// Rebuilds the table for each pair, which keeps the pairs independent of each other at the cost of
// some repeated work. A missing builder or name ends the test at that pair, while a wrong id is
// reported and the loop goes on.
TEST(NamespaceTables, DescribedPairsAreInTheirTables) {
    for (const PairCase& c : kDescribedPairs) {
        const ZvdmNamespaceBuilder builder = ZvdmHfNamespaceBuilderFor(c.type);
        // Must be fatal, because Built calls the pointer.
        ASSERT_NE(builder, nullptr) << Describe(c.type);
        const ZVDM_ParameterNamespace map = Built(builder);
        const auto it = map.find(c.name);
        // Must be fatal too: the next line dereferences the iterator.
        ASSERT_NE(it, map.end()) << Describe(c.type) << ": " << c.name;
        EXPECT_EQ(it->second, c.id) << Describe(c.type) << ": " << c.name;
    }
}

// Entries per group of the HF desktop tables.
TEST(NamespaceTables, DesktopTablesHoldTheirGroupsAndNarrowValues) {
    // The counts follow the type code in the order of the members, so a row below is read and
    // changed by position.
    struct GroupCase {
        unsigned type;
        size_t accessProtection, airInterface, digitalIO, hostInterface, operatingMode, powerManagement,
            transponder;
    };
    // Each row adds up to the size given in kTables: for type 82 that is 11 + 3 + 11 + 9 + 33 + 0
    // + 36 = 103. When a table gains or loses a row, both places need the change.
    const GroupCase cases[] = {
        {80, 0, 4, 22, 7, 23, 0, 24}, {82, 11, 3, 11, 9, 33, 0, 36}, {85, 11, 3, 11, 7, 33, 0, 36},
        {86, 0, 2, 14, 5, 2, 0, 25},  {89, 1, 1, 0, 5, 6, 2, 27},    {116, 18, 1, 11, 0, 59, 0, 48},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(Describe(c.type));
        std::map<std::string, size_t> perGroup;
        for (const auto& [name, id] : Built(ZvdmHfNamespaceBuilderFor(c.type))) {
            // The text before the first dot is the group. operator[] starts an unknown group at
            // zero, so no setup is needed.
            ++perGroup[name.substr(0, name.find('.'))];
            // These readers keep every value within bytes 0 to 13 of blocks 0 to 16, at most four
            // bytes wide, with bit fields only on single bytes.
            AccessIdFields f{};
            ASSERT_TRUE(ParseAccessId(id, f)) << id;
            EXPECT_LE(f.block, 16) << name;
            // Stricter than the general row check: a value must end within the 14 data bytes of
            // its own block, so none of these tables has a value that runs into the next block.
            EXPECT_LE(f.byteIndex + f.byteCount, 14) << name;
            EXPECT_LE(f.byteCount, 4) << name;
            if (f.bitCount != 0) {
                EXPECT_EQ(f.byteCount, 1) << name;
            }
        }
        // A group without any row is absent from the map; operator[] then yields zero, which
        // matches the zeros in the cases.
        EXPECT_EQ(perGroup["AccessProtection"], c.accessProtection);
        EXPECT_EQ(perGroup["AirInterface"], c.airInterface);
        EXPECT_EQ(perGroup["DigitalIO"], c.digitalIO);
        EXPECT_EQ(perGroup["HostInterface"], c.hostInterface);
        EXPECT_EQ(perGroup["OperatingMode"], c.operatingMode);
        EXPECT_EQ(perGroup["PowerManagement"], c.powerManagement);
        EXPECT_EQ(perGroup["Transponder"], c.transponder);
        size_t total = 0;
        for (const auto& [group, count] : perGroup) total += count;
        EXPECT_EQ(total, Built(ZvdmHfNamespaceBuilderFor(c.type)).size())
            << "a name outside the seven groups";
    }
}

// The offline delay of the three-LED desktop readers is a byte of its own: the LEDs' tag-detect
// states share one other byte, as their online and offline states do, so writing the delay
// cannot change an LED state.
TEST(NamespaceTables, ThreeLedDesktopKeepsOfflineDelayApartFromLedStates) {
    // Both codes are served by the same builder, but each goes through the lookup, so the rule
    // holds for what either reader type really gets.
    for (unsigned type : {82u, 83u}) {
        const ZVDM_ParameterNamespace map = Built(ZvdmHfNamespaceBuilderFor(type));
        AccessIdFields delay{};
        // at() throws when the name is missing, which fails the test instead of comparing against
        // made-up zeros.
        ASSERT_TRUE(ParseAccessId(map.at("DigitalIO.Signaler.OfflineDelay"), delay));
        for (const auto& [name, id] : map) {
            // The delay trivially covers its own byte and has to be left out of the comparison.
            if (name == "DigitalIO.Signaler.OfflineDelay") continue;
            AccessIdFields f{};
            ASSERT_TRUE(ParseAccessId(id, f));
            // Tests whether the delay's byte lies in the byte range of the other entry, so wider
            // values are caught too. The delay is at block 2, byte 10: a two-byte value at byte 9
            // would give 9 <= 10 < 11 and count as shared, while the LED states at byte 12 do not.
            const bool sameByte = f.block == delay.block && f.byteIndex <= delay.byteIndex &&
                                  delay.byteIndex < f.byteIndex + f.byteCount;
            EXPECT_FALSE(sameByte) << name << " shares the offline delay's byte";
        }
        const char* states[] = {"DigitalIO.Signaler.LED.No1.TagDetectState",
                                "DigitalIO.Signaler.LED.No2.TagDetectState",
                                "DigitalIO.Signaler.LED.No3.TagDetectState"};
        for (int led = 0; led < 3; ++led) {
            AccessIdFields f{};
            ASSERT_TRUE(ParseAccessId(map.at(states[led]), f));
            EXPECT_EQ(f.block, 2);
            EXPECT_EQ(f.byteIndex, 12);
            // Each state takes two bits, packed from the low end: LED 1 has bits 0 and 1, LED 2
            // bits 2 and 3, LED 3 bits 4 and 5.
            EXPECT_EQ(f.firstBit, 2 * led);
            EXPECT_EQ(f.bitCount, 2);
        }
    }
}

// --- Places shared by the buffered-read, notification and scan modes ---

TEST(NamespaceTables, Type44ModesShareTheirTriggerSelectorSourceAndFilterPlaces) {
    struct SetCase {
        // Joined behind the mode name and a dot, so it must not begin with a dot itself.
        const char* ending;  // after "OperatingMode.<Mode>."
        const char* id;
        bool scanMode;  // the notification mode always has the name
    };
    // The one-byte "DataSelector" rows lie inside the three bytes of "DataSelector.Selector" at
    // block 11, byte 0: the UID flag is bit 0 of byte 0, RSSI bit 4 of byte 1, and the antenna
    // pool flag bit 1 of byte 2.
    const SetCase sets[] = {
        {"Trigger.Enable_UnlimitTransponderValidTime", "03 03 10 00 01 00 01", true},
        {"Trigger.Condition", "03 03 10 00 01 05 01", true},
        {"Trigger.Enable", "03 03 10 00 01 07 01", true},
        {"Trigger.Source.Input.No1.TriggerUse", "03 03 10 01 01 00 02", true},
        {"Trigger.Source.Input.No2.TriggerUse", "03 03 10 01 01 02 02", true},
        {"Trigger.Source.Input.No3.TriggerUse", "03 03 10 01 01 04 02", true},
        {"Trigger.Source.Input.No1.HoldTime", "03 03 10 02 02 00 00", true},
        {"Trigger.Source.Input.No2.HoldTime", "03 03 10 04 02 00 00", true},
        {"Trigger.Source.Input.No3.HoldTime", "03 03 10 06 02 00 00", true},
        {"DataSelector.UID", "03 03 11 00 01 00 01", true},
        {"DataSelector.Data", "03 03 11 00 01 01 01", true},
        {"DataSelector.EAS", "03 03 11 00 01 02 01", true},
        {"DataSource.ByteOrderOfData", "03 03 11 00 01 03 01", true},
        {"DataSelector.AntennaNo", "03 03 11 00 01 04 01", true},
        {"DataSelector.Time", "03 03 11 00 01 05 01", true},
        {"DataSelector.Date", "03 03 11 00 01 06 01", true},
        {"DataSelector.Selector", "03 03 11 00 03 00 00", true},
        {"DataSelector.InputEvents", "03 03 11 01 01 00 01", true},
        {"DataSelector.AFI", "03 03 11 01 01 02 01", false},
        {"DataSelector.RSSI", "03 03 11 01 01 04 01", false},
        {"DataSelector.Mode.Enable_AntennaPool", "03 03 11 02 01 01 01", true},
        {"DataSelector.Mode.ReadCompleteBank", "03 03 11 02 01 03 01", true},
        {"DataSource.BankNo", "03 03 11 03 01 00 02", true},
        {"DataSource.FirstDataBlock", "03 03 11 04 02 00 00", true},
        {"DataSource.NoOfDataBlocks", "03 03 11 08 02 00 00", true},
        {"EAS.TagType", "03 03 11 10 01 00 04", true},
        {"EAS.AlarmMode", "03 03 11 10 01 06 01", true},
        {"Filter.TransponderValidTime", "03 03 12 00 02 00 00", true},
        {"Filter.Enable_Input1Event", "03 03 12 06 01 00 01", false},
        {"Filter.Enable_Input2Event", "03 03 12 06 01 01 01", false},
        {"Filter.Enable_Input3Event", "03 03 12 06 01 02 01", false},
        {"Filter.Enable_TriggerEvent", "03 03 12 07 01 00 01", false},
        {"Filter.Enable_TimeoutEvent", "03 03 12 07 01 01 01", false},
    };
    const ZVDM_ParameterNamespace map = Built(&ZvdmBuildParameterNamespace_44);
    size_t names = 0;
    for (const SetCase& s : sets) {
        for (const char* mode : {"BufferedReadMode", "NotificationMode", "ScanMode"}) {
            const std::string name = std::string("OperatingMode.") + mode + "." + s.ending;
            // True for the buffered-read and notification modes whatever the row says; only for
            // the scan mode does the row's flag decide. strcmp compares the characters, as mode is
            // just a pointer.
            const bool expected = std::strcmp(mode, "ScanMode") != 0 || s.scanMode;
            const auto it = map.find(name);
            // Works both ways: a name that is expected must exist, and one marked as absent must
            // not. Adding a scan-mode name to the table without changing its flag here fails at
            // this line.
            ASSERT_EQ(it != map.end(), expected) << name;
            // For an absent name the iterator is end() and must not be dereferenced.
            if (!expected) continue;
            EXPECT_EQ(it->second, s.id) << name;
            ++names;
        }
    }
    EXPECT_EQ(std::size(sets), 33u);
    // 33 endings under three modes make 99 names, less the 7 rows whose scan-mode flag is false,
    // which leaves 92.
    EXPECT_EQ(names, 92u);
    // The AFI selector has no scan-mode name: no scan-mode entry takes its place.
    for (const auto& [name, id] : map)
        if (name.rfind("OperatingMode.ScanMode.", 0) == 0) {
            // Looks for the exact id text of the AFI flag. The scan mode's three-byte selector,
            // "03 03 11 00 03 00 00", covers that bit as well but has a different text and so
            // passes.
            EXPECT_NE(id, "03 03 11 01 01 02 01") << name;
        }
}

// The same idea as for type 44, but here the notification mode lacks some names too, so each row
// carries two flags. The buffered-read mode is the one that has every ending.
TEST(NamespaceTables, Type45ModesShareTheirTriggerSelectorSourceAndValidTime) {
    struct SetCase {
        const char* ending;
        const char* id;
        bool notificationMode;
        bool scanMode;  // the buffered-read mode always has the name
    };
    const SetCase sets[] = {
        {"Trigger.Enable_UnlimitTransponderValidTime", "03 03 10 00 01 00 01", true, true},
        {"Trigger.Condition", "03 03 10 00 01 05 01", true, true},
        {"Trigger.Enable", "03 03 10 00 01 07 01", true, true},
        {"Trigger.Source.Input.No1.HoldTime", "03 03 10 02 02 00 00", true, true},
        {"DataSelector.UID", "03 03 11 00 01 00 01", true, true},
        {"DataSelector.Data", "03 03 11 00 01 01 01", true, true},
        {"DataSelector.EAS", "03 03 11 00 01 02 01", true, true},
        {"DataSource.ByteOrderOfData", "03 03 11 00 01 03 01", true, true},
        {"DataSelector.AntennaNo", "03 03 11 00 01 04 01", true, true},
        {"DataSelector.Time", "03 03 11 00 01 05 01", true, true},
        {"DataSelector.Selector", "03 03 11 00 03 00 00", true, true},
        {"DataSelector.InputEvents", "03 03 11 01 01 00 01", true, true},
        {"DataSelector.RSSI", "03 03 11 01 01 04 01", true, false},
        {"DataSelector.Mode.Enable_AntennaPool", "03 03 11 02 01 01 01", true, true},
        {"DataSelector.Mode.ReadCompleteBank", "03 03 11 02 01 03 01", true, true},
        {"DataSource.BankNo", "03 03 11 03 01 00 02", true, true},
        {"DataSource.FirstDataBlock", "03 03 11 04 02 00 00", true, true},
        {"DataSource.NoOfDataBlocks", "03 03 11 08 02 00 00", true, true},
        {"EAS.TagType", "03 03 11 10 01 00 04", false, true},
        {"EAS.AlarmMode", "03 03 11 10 01 06 01", false, true},
        {"Filter.TransponderValidTime", "03 03 12 00 02 00 00", true, true},
    };
    const ZVDM_ParameterNamespace map = Built(&ZvdmBuildParameterNamespace_45);
    size_t names = 0;
    for (const SetCase& s : sets) {
        // Pairs each mode with whether its name must exist, so that the inner loop needs no
        // special case for a mode.
        const std::pair<const char*, bool> modes[] = {
            {"BufferedReadMode", true}, {"NotificationMode", s.notificationMode}, {"ScanMode", s.scanMode}};
        for (const auto& [mode, expected] : modes) {
            const std::string name = std::string("OperatingMode.") + mode + "." + s.ending;
            const auto it = map.find(name);
            // Fatal for a missing name as well as for one that should not be there; only a name
            // that exists gets past the next line to the id comparison.
            ASSERT_EQ(it != map.end(), expected) << name;
            if (!expected) continue;
            EXPECT_EQ(it->second, s.id) << name;
            ++names;
        }
    }
    // 21 endings under three modes make 63 names. RSSI is absent from the scan mode and the two
    // EAS rows from the notification mode, which leaves 60.
    EXPECT_EQ(names, 60u);
}

// --- Part functions: 150 rows each, inserted without emptying ---

struct PartCase {
    // Becomes the test name, so it must be unique and consist of letters, digits and underscores
    // only.
    const char* label;
    // The part and the whole builder have the same function type, so Built can run either of them.
    ZvdmNamespaceBuilder part;
    ZvdmNamespaceBuilder builder;
    size_t offset;  // rows of the table before this part
    // First and last name of the slice in the map's name order; the last one is also used to find
    // where the slice ends in the whole table.
    const char* firstName;
    const char* lastName;
    const char* followingName;  // first name of the next part, or of the builder's own rows
};

// Only type 44 has two parts listed: rows 0 to 149, rows 150 to 299, and the builder's own 15 to
// reach 315. The first part's following name is therefore the second part's first name. Inserting
// a row into a table moves these boundaries, so the names here have to move with it.
const PartCase kParts[] = {
    {"Type100Part1", &ZvdmBuildParameterNamespace_100_Part1, &ZvdmBuildParameterNamespace_100, 0,
     "AccessProtection.CryptoMode", "OperatingMode.NotificationMode.InputMessage",
     "OperatingMode.NotificationMode.Transmission.Destination.ConnectionHoldTime"},
    {"Type654Part1", &ZvdmBuildParameterNamespace_654_Part1, &ZvdmBuildParameterNamespace_654, 0,
     "AirInterface.RFPower", "OperatingMode.ScanMode.Interface", "PowerManagement.AutoPowerOff"},
    {"Type140Part1", &ZvdmBuildParameterNamespace_140_Part1, &ZvdmBuildParameterNamespace_140, 0,
     "AirInterface.Antenna.UHF.No1.OutputPower", "HostInterface.Bluetooth.Classic.PIN",
     "HostInterface.Bluetooth.Classic.PairingMode"},
    {"Type43Part1", &ZvdmBuildParameterNamespace_43_Part1, &ZvdmBuildParameterNamespace_43, 0,
     "AccessProtection.Lock_CFG0", "OperatingMode.NotificationMode.EAS.TagType",
     "OperatingMode.NotificationMode.Filter.Enable_Input1Event"},
    {"Type44Part1", &ZvdmBuildParameterNamespace_44_Part1, &ZvdmBuildParameterNamespace_44, 0,
     "AccessProtection.Lock_CFG0", "OperatingMode.BufferedReadMode.EAS.AlarmMode",
     "OperatingMode.BufferedReadMode.EAS.TagType"},
    {"Type44Part2", &ZvdmBuildParameterNamespace_44_Part2, &ZvdmBuildParameterNamespace_44, 150,
     "OperatingMode.BufferedReadMode.EAS.TagType",
     "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSize",
     "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSizeSelection"},
    {"Type45Part1", &ZvdmBuildParameterNamespace_45_Part1, &ZvdmBuildParameterNamespace_45, 0,
     "AccessProtection.Lock_CFG0", "OperatingMode.ScanMode.Trigger.Condition",
     "OperatingMode.ScanMode.Trigger.Enable"},
    {"Type303Part1", &ZvdmBuildParameterNamespace_303_Part1, &ZvdmBuildParameterNamespace_303, 0,
     "AccessProtection.Categories", "OperatingMode.NotificationMode.Interface",
     "OperatingMode.NotificationMode.Transmission.DataSetsLimit"},
};

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.label;
}

// A fixture of its own because its parameter type differs from that of NamespaceTable.
class NamespacePart : public ::testing::TestWithParam<PartCase> {};

// Shows that a part holds one unbroken run of the sorted table. It compares the part with the
// matching stretch of the whole map, then looks at the row directly behind it.
TEST_P(NamespacePart, AloneInsertsItsSliceOfTheTable) {
    const PartCase& c = GetParam();
    const ZVDM_ParameterNamespace part = Built(c.part);
    // Fatal so that the begin() and rbegin() reads below have rows to work on.
    ASSERT_EQ(part.size(), 150u);
    EXPECT_EQ(part.begin()->first, c.firstName);
    EXPECT_EQ(part.rbegin()->first, c.lastName);

    // The part's entries are exactly rows offset .. offset+149 of the whole table.
    const ZVDM_ParameterNamespace whole = Built(c.builder);
    auto it = whole.begin();
    // The offset must not exceed the table size, as moving a map iterator past end() is undefined.
    // The values used are 0, and 150 for the second part of the 315-row table.
    std::advance(it, c.offset);
    for (const auto& entry : part) {
        // Checked on every step, so a whole table that is shorter than the part stops the test
        // before end() is dereferenced.
        ASSERT_NE(it, whole.end());
        // Compares name and id together. Both maps sort by name, so walking them in step is
        // enough, and one missing row makes all later pairs differ.
        EXPECT_EQ(*it, entry);
        ++it;
    }
    // The next part, or the builder's own rows after the last part, go on where this one ends.
    auto next = whole.find(c.lastName);
    ASSERT_NE(next, whole.end());
    ++next;
    // Every part listed has rows after it in its table, so reaching the end here means that the
    // following rows were not inserted.
    ASSERT_NE(next, whole.end());
    EXPECT_EQ(next->first, c.followingName);
}

// The map starts with two outside names and one name of the part under another id. All three
// entries have to survive unchanged, which is also why a whole builder must empty a used map
// before it relies on its parts.
TEST_P(NamespacePart, NeverEmptiesOrReplaces) {
    const PartCase& c = GetParam();
    ZVDM_ParameterNamespace map;
    map.emplace("Aaa.Before.Everything", "03 03 00 00 01 00 00");
    map.emplace("Zzz.After.Everything", "03 03 00 00 01 00 00");
    map.emplace(c.lastName, "99 99 99 99 99 99 99");  // a name of the part, held with another place
    c.part(map);
    // 3 entries were there and the part brings 150, one of which is already present by name: 3 +
    // 150 - 1 = 152.
    EXPECT_EQ(map.size(), 152u);
    EXPECT_EQ(map.count("Aaa.Before.Everything"), 1u);
    EXPECT_EQ(map.count("Zzz.After.Everything"), 1u);
    // The old id is still there because inserting into a map leaves an existing key alone.
    // Assigning with operator[] in a part function would fail here.
    EXPECT_EQ(map.at(c.lastName), "99 99 99 99 99 99 99");
}

INSTANTIATE_TEST_SUITE_P(TablesOver150Rows, NamespacePart, ::testing::ValuesIn(kParts),
                         [](const auto& info) { return std::string(info.param.label); });

// Covers the tail that the part cases do not: they check which name follows the second part, and
// this checks how many rows come from there to the end.
TEST(NamespaceTables, Type44BuilderInsertsLast15RowsAfterItsTwoParts) {
    const ZVDM_ParameterNamespace whole = Built(&ZvdmBuildParameterNamespace_44);
    auto it = whole.find("Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSizeSelection");
    ASSERT_NE(it, whole.end());
    // 300 rows precede it, 150 from each part; together with the 15 counted next this makes the
    // 315 entries of the type 44 table.
    EXPECT_EQ(std::distance(whole.begin(), it), 300);
    EXPECT_EQ(std::distance(it, whole.end()), 15);
}

// --- Sequences of builds ---

TEST(NamespaceTables, SecondBuildLeavesOnlyTheSecondTable) {
    // The pairs go both ways in size. 44 then 115 goes from 315 rows to 12, where leftovers would
    // be most numerous, and 80 then 85 goes from 80 rows up to 101.
    const std::pair<unsigned, unsigned> sequences[] = {{116, 89}, {44, 115}, {303, 111}, {80, 85}, {652, 31}};
    for (const auto& [first, second] : sequences) {
        SCOPED_TRACE(Describe(first) + " then " + Describe(second));
        ZVDM_ParameterNamespace map;
        // The lookup result is called without a null check, so only codes that have a table may be
        // put in the list above.
        ZvdmHfNamespaceBuilderFor(first)(map);
        ZvdmHfNamespaceBuilderFor(second)(map);
        EXPECT_EQ(map, Built(ZvdmHfNamespaceBuilderFor(second)));
    }
    // After table 80 the mode is a bit, after table 85 the whole byte: the later table's place wins.
    ZVDM_ParameterNamespace map;
    // Both tables have the name OperatingMode.Mode but with different ids. If the second builder
    // merely inserted, the first id, ending in "00 01", would stay, so this pair shows that the
    // clearing comes before the inserting.
    ZvdmBuildParameterNamespace_80(map);
    ZvdmBuildParameterNamespace_85(map);
    EXPECT_EQ(map.at("OperatingMode.Mode"), "03 03 01 13 01 00 00");
}

// Pins down the name order that first and last names, part offsets and slices in the other tests
// depend on. A map with a numeric-aware order would break all of them.
TEST(NamespaceTables, NamesOrderByBytes) {
    const ZVDM_ParameterNamespace t111 = Built(&ZvdmBuildParameterNamespace_111);
    // Collects the number behind the 38-character prefix, in the order in which the map yields the
    // names.
    std::vector<std::string> drivers;
    for (const auto& [name, id] : t111)
        if (name.rfind("Transponder.Driver.HF.UserSequenced.No", 0) == 0) drivers.push_back(name.substr(38));
    // Characters are compared from the left, so "10" to "14" come after "1" and before "2",
    // because '1' is less than '2' whatever follows.
    const std::vector<std::string> expected = {"1", "10", "11", "12", "13", "14", "2",
                                               "3", "4",  "5",  "6",  "7",  "8",  "9"};
    EXPECT_EQ(drivers, expected);

    const ZVDM_ParameterNamespace t116 = Built(&ZvdmBuildParameterNamespace_116);
    std::vector<std::string> locks;
    for (const auto& [name, id] : t116)
        if (name.rfind("AccessProtection.Lock_CFG", 0) == 0) locks.push_back(name.substr(25));
    // Fatal because the lines below index into the vector.
    ASSERT_GE(locks.size(), 4u);
    EXPECT_EQ(locks[0], "0");
    EXPECT_EQ(locks[1], "1");
    EXPECT_EQ(locks[2], "10");
    // Compares positions in the collected list. If "14" were missing, its search would give end(),
    // which is not less than anything here, and the check would fail.
    EXPECT_LT(std::find(locks.begin(), locks.end(), "14"), std::find(locks.begin(), locks.end(), "2"));
}

}  // namespace

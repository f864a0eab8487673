// Parameter-namespace tables of the HF mid/long-range and UHF reader types: what each type
// code builds, how the long tables are split, the access ids that the field layouts fix, and
// that every build replaces the previous table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "library/namespace/builders_lr_uhf.h"

namespace {

// Runs a builder on an empty map, so the result holds nothing but what that builder put in. This
// matters for the part functions, which leave existing entries alone: called through here they
// yield exactly their own slice. The pointer is called without a check, so a null one must be
// filtered out before, as BuiltForType does.
ZVDM_ParameterNamespace Built(ZvdmNamespaceBuilder builder) {
    ZVDM_ParameterNamespace map;
    builder(map);
    return map;
}

// Looks the builder up by type code, so the lookup is exercised along with the table. The check is
// EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns void. On
// a null builder the failure is recorded and an empty map comes back, which keeps the null pointer
// from being called.
ZVDM_ParameterNamespace BuiltForType(int type) {
    ZvdmNamespaceBuilder builder = ZvdmNamespaceBuilderForLrUhf(type);
    EXPECT_NE(builder, nullptr) << "type " << type;
    return builder ? Built(builder) : ZVDM_ParameterNamespace{};
}

// A set collapses equal ids, so the result is smaller than the map whenever several names address
// the same field. In table 60, for instance, the ActivationTime names of the blue and the red LED
// both carry "03 03 02 10 01 00 00" and count once here.
size_t DistinctAccessIds(const ZVDM_ParameterNamespace& map) {
    std::set<std::string> ids;
    for (const auto& [name, id] : map) ids.insert(id);
    return ids.size();
}

// One expected table. Type codes that share a layout sit in one row and must resolve to the very
// same builder function. The list must not be empty, because several tests label their failures
// with codes.front().
struct TableCase {
    std::vector<int> codes;
    ZvdmNamespaceBuilder builder;
    // Size in bytes of one memory page, including the two bytes at its end that hold no parameter
    // data. Just the address test uses it: 16 leaves 14 data bytes and 32 leaves 30.
    int pageSize;
    size_t entries;
    // At most equal to entries. The difference tells how many names repeat an id that another name
    // already has: table 60 has 96 names on 90 ids, so six are repeats, while table 62 has 110 of
    // each.
    size_t distinctIds;
    // Smallest and largest key in the order of the map. They are compared with begin() and
    // rbegin(), so a new name that sorts before or after the present ends requires a change here
    // as well as in the counts.
    const char* first;
    const char* last;
};

// The function-local static is built on the first call and then shared by the tests as a const
// reference, so no test can alter the expectations of another. A new row is picked up by each test
// that loops over this list, including the one that runs through every ordered pair of tables.
const std::vector<TableCase>& Tables() {
    static const std::vector<TableCase> tables = {
        {{60, 61, 76, 78},
         ZvdmBuildParameterNamespace_60,
         16,
         96,
         90,
         "AccessProtection.Lock_CFG0",
         "Transponder.HF.ISO_15693.SelectionMask.Enable_AFI"},
        {{62},
         ZvdmBuildParameterNamespace_62,
         16,
         110,
         110,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.MaskLength"},
        {{63},
         ZvdmBuildParameterNamespace_63,
         16,
         96,
         96,
         "AccessProtection.Lock_CFG0",
         "Transponder.HF.ISO_15693.SelectionMask.Enable_AFI"},
        {{46},
         ZvdmBuildParameterNamespace_46,
         16,
         142,
         123,
         "AccessProtection.Lock_CFG0",
         "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime"},
        {{77},
         ZvdmBuildParameterNamespace_77,
         16,
         139,
         129,
         "AccessProtection.Lock_CFG0",
         "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime"},
        {{64},
         ZvdmBuildParameterNamespace_64,
         16,
         125,
         104,
         "AccessProtection.Lock_CFG0",
         "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime"},
        {{130},
         ZvdmBuildParameterNamespace_130,
         16,
         111,
         90,
         "AccessProtection.Lock_CFG0",
         "Transponder.Driver.UHF.EPC_Class1Gen2"},
        {{131},
         ZvdmBuildParameterNamespace_131,
         16,
         111,
         92,
         "AccessProtection.Lock_CFG0",
         "Transponder.Driver.UHF.EPC_Class1Gen2"},
        {{50, 51, 52},
         ZvdmBuildParameterNamespace_50,
         16,
         113,
         111,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.MaskLength"},
        {{91},
         ZvdmBuildParameterNamespace_91,
         16,
         238,
         185,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {{351},
         ZvdmBuildParameterNamespace_351,
         16,
         133,
         133,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {{94},
         ZvdmBuildParameterNamespace_94,
         32,
         308,
         245,
         "AccessProtection.CryptoMode",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {{607},
         ZvdmBuildParameterNamespace_607,
         16,
         175,
         148,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {{863},
         ZvdmBuildParameterNamespace_863,
         16,
         151,
         151,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {{101},
         ZvdmBuildParameterNamespace_101,
         16,
         139,
         138,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Negation"},
        {{54},
         ZvdmBuildParameterNamespace_54,
         16,
         170,
         145,
         "AccessProtection.Lock_CFG0",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Negation"},
    };
    return tables;
}

TEST(LrUhfNamespace, EveryServedCodeBuildsItsWholeTableOverWhateverTheMapHeld) {
    for (const TableCase& t : Tables()) {
        for (int code : t.codes) {
            SCOPED_TRACE("type " + std::to_string(code));
            // Compares function pointers, not map contents, so 60, 61, 76 and 78 must all return
            // ZvdmBuildParameterNamespace_60 itself. A mismatch ends the test at once, and the
            // remaining codes are then not tried.
            ASSERT_EQ(ZvdmNamespaceBuilderForLrUhf(code), t.builder);
            // Seeds the map with two kinds of old content. The password name also occurs in real
            // tables, so a builder that inserts without clearing would keep "stale", as map
            // insertion does not overwrite an existing key. "Zz.Leftover" belongs to no table and
            // sorts behind the "Transponder" names, so if it survived it would also upset the size
            // and the last key.
            ZVDM_ParameterNamespace map = {{"AccessProtection.Password", "stale"}, {"Zz.Leftover", "x"}};
            t.builder(map);
            EXPECT_EQ(map.size(), t.entries);
            EXPECT_EQ(DistinctAccessIds(map), t.distinctIds);
            EXPECT_EQ(map.begin()->first, t.first);
            EXPECT_EQ(map.rbegin()->first, t.last);
            EXPECT_EQ(map.count("Zz.Leftover"), 0u);
            // Uses find() so that a table without a password name passes as well. The check is
            // that the old id is gone; the correct ids are pinned by the tests with quoted values.
            auto password = map.find("AccessProtection.Password");
            if (password != map.end()) {
                EXPECT_NE(password->second, "stale");
            }
        }
    }
}

TEST(LrUhfNamespace, BuildingTwiceGivesTheSameMap) {
    for (const TableCase& t : Tables()) {
        ZVDM_ParameterNamespace map = Built(t.builder);
        // The second run starts from a map that already holds every name of the table. It must
        // neither lose nor add an entry, and the comparison with a fresh build covers the ids as
        // well as the names.
        t.builder(map);
        EXPECT_EQ(map, Built(t.builder)) << "type " << t.codes.front();
    }
}

// An unserved code must give a null pointer rather than some default table. Many of the values sit
// right beside served ones: 53 lies between 52 and 54, 65 follows 64, 75 and 79 enclose 76 to 78,
// and 352, 606 and 864 are one off from 351, 607 and 863. A lookup that tested ranges instead of
// single codes would be caught by these.
TEST(LrUhfNamespace, CodesOfOtherFamiliesAndUnknownCodesHaveNoBuilderHere) {
    for (int code :
         {0, -1, 31, 33, 43, 53, 59, 65, 75, 79, 80, 92, 93, 95, 100, 121, 140, 303, 352, 606, 864}) {
        EXPECT_EQ(ZvdmNamespaceBuilderForLrUhf(code), nullptr) << "type " << code;
    }
}

// Long tables are inserted as slices of 150 names in byte order; a part function inserts its
// slice without emptying the map.
struct PartCase {
    // Inserts one slice and relies on the caller for an empty map. It has the same signature as a
    // full builder, so the two can be mixed up without a compile error; calling a part where a
    // full table is wanted gives 150 names and keeps old content.
    ZvdmNamespaceBuilder part;
    const char* first;
    const char* last;
};

// Expected split of one table with more than 150 names. The parts are listed in key order, since
// the test walks the whole table once from the front. The remainder is what is left after them:
// 238 - 150 = 88 for table 91 and 308 - 2 * 150 = 8 for table 94.
struct SplitCase {
    ZvdmNamespaceBuilder builder;
    std::vector<PartCase> parts;
    size_t remainder;
    const char* remainderFirst;
    const char* remainderLast;
};

TEST(LrUhfNamespace, LongTablesAreSplitIntoPartsOf150NamesInByteOrder) {
    // These are the five tables with more than 150 entries. Adding or removing one name shifts
    // each later slice border, so the first and last names of the following parts and the
    // remainder have to be updated together. Table 863 has 151 names, which leaves a remainder of
    // one whose first and last name are the same.
    const std::vector<SplitCase> cases = {
        {ZvdmBuildParameterNamespace_91,
         {{ZvdmBuildParameterNamespace_91_Part1, "AccessProtection.Lock_CFG0",
           "OperatingMode.NotificationMode.Filter.Enable_Input1Event"}},
         88,
         "OperatingMode.NotificationMode.Filter.Enable_Input2Event",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {ZvdmBuildParameterNamespace_94,
         {{ZvdmBuildParameterNamespace_94_Part1, "AccessProtection.CryptoMode",
           "OperatingMode.BufferedReadMode.DataSelector.Mode.ReadCompleteBank"},
          {ZvdmBuildParameterNamespace_94_Part2, "OperatingMode.BufferedReadMode.DataSelector.RSSI",
           "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Mask"}},
         8,
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.MaskLength",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {ZvdmBuildParameterNamespace_607,
         {{ZvdmBuildParameterNamespace_607_Part1, "AccessProtection.Lock_CFG0",
           "Transponder.Anticollision.Enable"}},
         25,
         "Transponder.Miscellaneous.IdentifierInterpretationMode",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {ZvdmBuildParameterNamespace_863,
         {{ZvdmBuildParameterNamespace_863_Part1, "AccessProtection.Lock_CFG0",
           "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.MaskLength"}},
         1,
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"},
        {ZvdmBuildParameterNamespace_54,
         {{ZvdmBuildParameterNamespace_54_Part1, "AccessProtection.Lock_CFG0",
           "OperatingMode.ScanMode.DataSelector.UID"}},
         20,
         "OperatingMode.ScanMode.DataSource.BankNo",
         "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Negation"},
    };
    for (const SplitCase& c : cases) {
        const ZVDM_ParameterNamespace whole = Built(c.builder);
        // Copy from which the names of each part are erased. What is left after the loop must be
        // the tail that no part function covers.
        ZVDM_ParameterNamespace rest = whole;
        // Collects the parts in one map without clearing in between, which works because a part
        // function keeps what it finds.
        ZVDM_ParameterNamespace unionOfParts;
        // Marks where the next part must begin in the whole table. It stays valid through the loop
        // because whole is const; the erasing is done on the copy.
        auto slice = whole.begin();
        for (const PartCase& p : c.parts) {
            SCOPED_TRACE(std::string("part starting at ") + p.first);
            const ZVDM_ParameterNamespace part = Built(p.part);
            // Has to be fatal: the comparison below is given just a start position in the whole
            // table and reads as many entries from there as the part has, so a part that is too
            // long could run past the end.
            ASSERT_EQ(part.size(), 150u);
            EXPECT_EQ(part.begin()->first, p.first);
            EXPECT_EQ(part.rbegin()->first, p.last);
            // The part is exactly the next 150 entries of the whole table, access ids included.
            EXPECT_TRUE(std::equal(part.begin(), part.end(), slice));
            // Moves on by the fixed slice length. For table 94 the marker goes from entry 0 to 150
            // and then to 300, which leaves the last 8 entries for the remainder check.
            std::advance(slice, 150);
            for (const auto& entry : part) rest.erase(entry.first);
            // A name that occurs in two parts would be stored once, so the union would end up
            // smaller than 150 names per part. For table 94 it must reach 300.
            p.part(unionOfParts);
        }
        // Fatal because the next two checks read the first and last entry, which an empty map does
        // not have.
        ASSERT_EQ(rest.size(), c.remainder);
        EXPECT_EQ(rest.begin()->first, c.remainderFirst);
        EXPECT_EQ(rest.rbegin()->first, c.remainderLast);
        EXPECT_EQ(unionOfParts.size(), 150 * c.parts.size()) << "parts overlap";
    }
}

// Fixes the contract on which the full builders of split tables depend. Parts add to the map and
// do not overwrite, so several can run one after the other, but the map must have been emptied
// first: an old id under the same name would otherwise survive.
TEST(LrUhfNamespace, PartFunctionsKeepWhatTheMapHoldsAndNeverReplaceAName) {
    for (ZvdmNamespaceBuilder part :
         {ZvdmBuildParameterNamespace_91_Part1, ZvdmBuildParameterNamespace_94_Part1,
          ZvdmBuildParameterNamespace_94_Part2, ZvdmBuildParameterNamespace_607_Part1,
          ZvdmBuildParameterNamespace_863_Part1, ZvdmBuildParameterNamespace_54_Part1}) {
        const ZVDM_ParameterNamespace alone = Built(part);
        // Picks a name that the part itself inserts, to force a collision. Taking it from the
        // part's own output keeps the test valid when the table changes.
        const std::string taken = alone.begin()->first;
        ZVDM_ParameterNamespace map = {{"Zz.Leftover", "x"}, {taken, "kept"}};
        part(map);
        // The colliding name is already among the part's names, so just the leftover entry adds to
        // the count: 150 + 1 = 151.
        EXPECT_EQ(map.size(), alone.size() + 1);
        EXPECT_EQ(map.at("Zz.Leftover"), "x");
        EXPECT_EQ(map.at(taken), "kept");
    }
}

// One name with the exact id it must have in the table of a type code. The same name can have
// different ids in different types, so the type is part of the expectation.
struct QuotedCase {
    int type;
    const char* name;
    const char* accessId;
};

// Pins single ids by hand, which the counts in the other tests cannot do. "03 03 08 03 01 06 02"
// reads as page 8, byte 3, one byte long, two bits starting at bit 6, whereas "03 03 00 04 04 00
// 00" is four whole bytes from byte 4 of page 0.
TEST(LrUhfNamespace, NamesGiveTheAccessIdsOfTheirFields) {
    // Rows are chosen where layouts differ or names overlap. The LED activation times share one
    // byte in type 60 but use bytes 10 and 11 in type 50. Fields may also nest: in type 54 the
    // Selector covers bytes 0 to 2 of page 11, and UID is one bit inside byte 0 of the same page.
    const QuotedCase cases[] = {
        {60, "AccessProtection.Lock_CFG63", "03 03 00 10 01 06 01"},
        {60, "AccessProtection.Password", "03 03 00 04 04 00 00"},
        {60, "DigitalIO.Signaler.LED.Blue.ActivationTime", "03 03 02 10 01 00 00"},
        {60, "DigitalIO.Signaler.LED.Blue.IdleState", "03 03 02 03 01 02 02"},
        {60, "DigitalIO.Signaler.LED.Red.ActivationTime", "03 03 02 10 01 00 00"},
        {60, "DigitalIO.Signaler.LED.Red.IdleState", "03 03 02 03 01 02 02"},
        {60, "OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
        {60, "OperatingMode.Mode", "03 03 01 13 01 00 01"},
        {60, "OperatingMode.ScanMode.DataFormat.Format", "03 03 07 00 01 00 04"},
        {60, "OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
        {60, "Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.Mask", "03 03 08 01 19 00 00"},
        {62, "OperatingMode.ScanMode.DataSelector.RSSI", "03 03 11 01 01 04 01"},
        {62, "Transponder.Driver.Enable_UHF", "03 03 01 09 01 01 01"},
        {62, "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSize", "03 03 04 13 01 00 00"},
        {62, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {63, "AccessProtection.Lock_CFG63", "03 03 00 11 01 03 01"},
        {63, "AccessProtection.Password", "03 03 00 00 04 00 00"},
        {63, "OperatingMode.ScanMode.DataFormat.Format", "03 03 13 00 01 00 04"},
        {63, "Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSize", "03 03 04 13 01 00 00"},
        {46, "AirInterface.Multiplexer.HF.External.Antenna.No6.ActiveTime", "03 03 17 00 02 00 00"},
        {46, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {46, "OperatingMode.BufferedReadMode.Trigger.Enable", "03 03 10 00 01 07 01"},
        {46, "OperatingMode.ScanMode.Trigger.Enable", "03 03 10 00 01 07 01"},
        {46, "Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {46, "Transponder.Miscellaneous.TIDLength", "03 03 04 11 01 00 00"},
        {77, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {77, "HostInterface.USB.HID.KeyStroke_Delay", "03 03 01 11 01 06 02"},
        {77, "OperatingMode.NotificationMode.DataSelector.UID", "03 03 11 00 01 00 01"},
        {77, "OperatingMode.NotificationMode.Transmission.Destination.IPv4.IPAddress",
         "03 03 49 07 04 00 00"},
        {77, "OperatingMode.ScanMode.DataSelector.UID", "03 03 11 00 01 00 01"},
        {77, "OperatingMode.ScanMode.Interface", "03 03 01 11 01 00 03"},
        {77, "Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {77, "Transponder.Miscellaneous.TIDLength", "03 03 04 11 01 00 00"},
        {64, "AirInterface.RFPower", "03 03 03 02 01 00 06"},
        {64, "HostInterface.WLAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {64, "HostInterface.WLAN.IPv4.IPAddress", "03 03 42 00 04 00 00"},
        {64, "HostInterface.WLAN.Security.ServiceSetIdentifier.SSID", "03 03 44 02 26 00 00"},
        {64, "HostInterface.WLAN.Security.WPA2.Key", "03 03 35 01 63 00 00"},
        {64, "OperatingMode.BufferedReadMode.SeekFunction.Password", "03 03 12 10 04 00 00"},
        {64, "OperatingMode.NotificationMode.DataSelector.Selector", "03 03 11 00 03 00 00"},
        {64, "OperatingMode.NotificationMode.SeekFunction.Password", "03 03 12 10 04 00 00"},
        {64, "Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {130, "AccessProtection.Password", "03 03 00 00 04 00 00"},
        {130, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {130, "OperatingMode.BufferedReadMode.Alarm.Buzzer.SettlingMode", "03 03 08 03 01 06 02"},
        {130, "OperatingMode.BufferedReadMode.Alarm.LED.SettlingMode", "03 03 08 01 01 06 02"},
        {130, "OperatingMode.BufferedReadMode.Alarm.LED.SettlingTime", "03 03 08 01 02 00 14"},
        {130, "OperatingMode.NotificationMode.Alarm.Buzzer.SettlingMode", "03 03 08 03 01 06 02"},
        {130, "OperatingMode.NotificationMode.Alarm.LED.SettlingMode", "03 03 08 01 01 06 02"},
        {130, "OperatingMode.NotificationMode.Alarm.LED.SettlingTime", "03 03 08 01 02 00 14"},
        {130, "OperatingMode.NotificationMode.DataSelector.MacAddress", "03 03 11 01 01 01 01"},
        {131, "DigitalIO.Output.No2.SettlingTime", "03 03 02 13 01 00 00"},
        {131, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {131, "OperatingMode.BufferedReadMode.DataSelector.InputEvents", "03 03 11 01 01 00 01"},
        {131, "OperatingMode.BufferedReadMode.Trigger.Source.Input.No2.TriggerUse", "03 03 10 01 01 02 02"},
        {131, "OperatingMode.NotificationMode.DataSelector.InputEvents", "03 03 11 01 01 00 01"},
        {131, "OperatingMode.NotificationMode.Trigger.Source.Input.No2.TriggerUse", "03 03 10 01 01 02 02"},
        {50, "AirInterface.Region.UHF.FCC.Channel.Japan.LowerChannel", "03 03 36 09 01 00 06"},
        {50, "AirInterface.Region.UHF.FCC.Channel.Japan.UpperChannel", "03 03 36 08 01 00 06"},
        {50, "AirInterface.Region.UHF.FCC.Channel.LowerChannel", "03 03 36 09 01 00 06"},
        {50, "AirInterface.Region.UHF.FCC.Channel.UpperChannel", "03 03 36 08 01 00 06"},
        {50, "DigitalIO.Signaler.LED.Blue.ActivationTime", "03 03 02 10 01 00 00"},
        {50, "DigitalIO.Signaler.LED.Red.ActivationTime", "03 03 02 11 01 00 00"},
        {50, "OperatingMode.Mode", "03 03 01 13 01 00 01"},
        {50, "OperatingMode.ScanMode.DataSelector.Selector", "03 03 11 00 03 00 00"},
        {50, "Transponder.Driver.UHF.Drivers", "03 03 36 00 02 00 00"},
        {50, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {91, "AirInterface.Antenna.UHF.Miscellaneous.Enable_DCPower", "03 03 03 05 01 00 00"},
        {91, "AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo1",
         "03 03 03 12 01 04 04"},
        {91, "AirInterface.Region.UHF.EU.Channel.Morocco.ChannelNo1", "03 03 03 12 01 04 04"},
        {91, "OperatingMode.BufferedReadMode.Trigger.Enable", "03 03 10 00 01 07 01"},
        {91, "OperatingMode.NotificationMode.Trigger.Enable", "03 03 10 00 01 07 01"},
        {91, "OperatingMode.ScanMode.Trigger.Enable", "03 03 10 00 01 07 01"},
        {91, "Transponder.Driver.UHF.Drivers", "03 03 03 00 02 00 00"},
        {351, "AirInterface.Antenna.UHF.Miscellaneous.Enable_DCPower", "03 03 03 05 01 01 01"},
        {351, "OperatingMode.ScanMode.DataSelector.RSSI", "03 03 11 01 01 04 01"},
        {351, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime", "03 03 16 02 02 00 00"},
        {94, "HostInterface.LAN.IPv4.PortNumber", "03 03 66 20 02 00 00"},
        {94, "HostInterface.WLAN.IPv4.Enable_IPv4", "03 03 70 29 01 00 01"},
        {94, "OperatingMode.BufferedReadMode.Trigger.Source.Input.No5.HoldTime", "03 03 10 10 02 00 00"},
        {94, "OperatingMode.BufferedReadMode.Trigger.Source.Input.No5.TriggerUse", "03 03 10 12 01 00 02"},
        {94, "OperatingMode.NotificationMode.Trigger.Source.Input.No5.HoldTime", "03 03 10 10 02 00 00"},
        {94, "OperatingMode.NotificationMode.Trigger.Source.Input.No5.TriggerUse", "03 03 10 12 01 00 02"},
        {94, "OperatingMode.ScanMode.Trigger.Source.Input.No5.HoldTime", "03 03 10 10 02 00 00"},
        {94, "OperatingMode.ScanMode.Trigger.Source.Input.No5.TriggerUse", "03 03 10 12 01 00 02"},
        {607, "AirInterface.Antenna.UHF.Miscellaneous.Enable_DCPower", "03 03 03 05 01 01 01"},
        {607, "DigitalIO.Output.No2.SettlingTime", "03 03 02 13 01 00 00"},
        {607, "OperatingMode.BufferedReadMode.DataSource.BankNo", "03 03 11 03 01 00 03"},
        {607, "OperatingMode.BufferedReadMode.Trigger.Condition", "03 03 10 00 01 05 01"},
        {607, "OperatingMode.NotificationMode.DataSelector.MacAddress", "03 03 11 01 01 01 01"},
        {607, "OperatingMode.NotificationMode.Trigger.Condition", "03 03 10 00 01 05 01"},
        {863, "DigitalIO.Signaler.TrafficLight.AccessDeniedFlash", "03 03 08 01 01 06 02"},
        {863, "DigitalIO.Signaler.TrafficLight.AccessDeniedState", "03 03 08 01 01 04 02"},
        {863, "DigitalIO.Signaler.TrafficLight.AccessFlash", "03 03 08 01 01 02 02"},
        {863, "DigitalIO.Signaler.TrafficLight.AccessState", "03 03 08 01 01 00 02"},
        {863, "DigitalIO.Signaler.TrafficLight.Mode", "03 03 10 12 01 00 01"},
        {863, "DigitalIO.Signaler.TrafficLight.ReadEventActivation.AntennaNo", "03 03 08 03 01 00 02"},
        {863, "OperatingMode.AccessMode.DataSource.BankNo", "03 03 11 03 01 00 02"},
        {863, "OperatingMode.AccessMode.Disable_TeachIn", "03 03 14 12 01 00 01"},
        {863, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation", "03 03 26 01 01 02 01"},
        {101, "AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo1",
         "03 03 03 12 01 04 04"},
        {101, "AirInterface.Region.UHF.EU.Channel.Morocco.ChannelNo1", "03 03 03 12 01 04 04"},
        {101, "DigitalIO.Output.No2.SettlingTime", "03 03 02 13 01 00 00"},
        {101, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {101, "OperatingMode.AccessMode.Antipassback.TimeOfDayForLockClearing", "03 03 08 12 02 00 00"},
        {101, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
        {54, "AirInterface.Antenna.UHF.No2.OutputPower", "03 03 20 06 01 00 00"},
        {54, "HostInterface.LAN.Hostname.Name", "03 03 33 01 27 00 00"},
        {54, "OperatingMode.BufferedReadMode.DataSelector.Selector", "03 03 11 00 03 00 00"},
        {54, "OperatingMode.NotificationMode.DataSelector.Selector", "03 03 11 00 03 00 00"},
        {54, "OperatingMode.ScanMode.DataSelector.UID", "03 03 11 00 01 00 01"},
        {54, "OperatingMode.ScanMode.DataSource.BankNo", "03 03 11 03 01 00 02"},
        {54, "Transponder.Anticollision.Enable", "03 03 38 11 01 02 01"},
        {54, "Transponder.Driver.UHF.Drivers", "03 03 36 00 02 00 00"},
        {54, "Transponder.Miscellaneous.TIDLength", "03 03 37 13 01 00 00"},
        {54, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask", "03 03 22 04 24 00 00"},
    };
    // No row uses type 0, so the first row is sure to build a map.
    int lastType = 0;
    ZVDM_ParameterNamespace map;
    for (const QuotedCase& c : cases) {
        // Rebuilds just when the type changes. With the rows grouped by type, each table is built
        // once; an ungrouped row would still be checked correctly, at the cost of another build.
        if (c.type != lastType) map = BuiltForType(lastType = c.type);
        auto it = map.find(c.name);
        // Stops here on a missing name because the next line dereferences the iterator.
        ASSERT_NE(it, map.end()) << "type " << c.type << ": " << c.name;
        EXPECT_EQ(it->second, c.accessId) << "type " << c.type << ": " << c.name;
    }
}

// A name that must not exist in the table of this type, although it looks plausible or is present
// in another layout.
struct AbsentCase {
    int type;
    const char* name;
};

// Catches entries copied over from a similar layout. For example, type 62 has the UHF mask No1
// while type 63, which otherwise resembles it closely, must not. Spelling variants count too: type
// 94 has "HostInterface.LAN.IPv4.PortNumber" but not "HostInterface.LAN.PortNumber".
TEST(LrUhfNamespace, NamesOfOtherLayoutsAreAbsent) {
    const AbsentCase cases[] = {
        {60, "AccessProtection.Lock_CFG11"},
        {60, "OperatingMode.ScanMode.Interface"},
        {60, "Transponder.Driver.HF.Drivers"},
        {62, "AccessProtection.Lock_CFG48"},
        {62, "DigitalIO.Signaler.LED.Red.IdleState"},
        {62, "OperatingMode.ScanMode.Trigger.Enable"},
        {63, "AccessProtection.Lock_CFG48"},
        {63, "DigitalIO.Signaler.LED.Red.IdleState"},
        {63, "OperatingMode.ScanMode.DataSelector.RSSI"},
        {63, "Transponder.Driver.Enable_UHF"},
        {63, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask"},
        {46, "AirInterface.Multiplexer.Enable"},
        {46, "AirInterface.Multiplexer.HF.External.Antenna.No1.ActiveTime"},
        {46, "DigitalIO.Signaler.LED.Green.IdleState"},
        {46, "OperatingMode.NotificationMode.Transmission.Enable_Acknowledge"},
        {77, "AirInterface.Multiplexer.HF.External.Antenna.No6.ActiveTime"},
        {77, "HostInterface.Interfaces"},
        {77, "OperatingMode.BufferedReadMode.Trigger.Enable"},
        {64, "AirInterface.Antenna.HF.No1.OutputPower"},
        {64, "HostInterface.LAN.Hostname.Name"},
        {64, "HostInterface.Serial.Baudrate"},
        {64, "OperatingMode.BufferedReadMode.DataSelector.Selector"},
        {64, "OperatingMode.ScanMode.DataSource.FirstByte"},
        {130, "DigitalIO.Output.No2.IdleMode"},
        {130, "OperatingMode.BufferedReadMode.DataSelector.InputEvents"},
        {130, "OperatingMode.BufferedReadMode.Trigger.Enable"},
        {131, "DigitalIO.Input.No1.Mode"},
        {131, "DigitalIO.Output.No1.IdleMode"},
        {131, "OperatingMode.BufferedReadMode.Alarm.LED.SettlingTime"},
        {50, "DigitalIO.Signaler.Buzzer.ActiveState"},
        {50, "HostInterface.LAN.IPv4.IPAddress"},
        {91, "AccessProtection.CryptoMode"},
        {91, "DigitalIO.Signaler.Buzzer.TagDetectState"},
        {91, "HostInterface.Serial.RS4xx.Enable_TerminationResistors"},
        {91, "OperatingMode.ScanMode.DataSelector.RSSI"},
        {91, "Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime"},
        {351, "AirInterface.Region.UHF.EU.Channel.Morocco.ChannelNo1"},
        {351, "HostInterface.Interfaces"},
        {351, "HostInterface.LAN.IPv4.IPAddress"},
        {351, "OperatingMode.BufferedReadMode.DataSelector.RSSI"},
        {351, "OperatingMode.BufferedReadMode.DataSelector.TagStatistic"},
        {351, "OperatingMode.NotificationMode.Trigger.Enable"},
        {351, "OperatingMode.ScanMode.DataFormat.Format"},
        {94, "AccessProtection.Lock_CFG30_39"},
        {94, "AirInterface.Region.UHF.EU.Channel.Morocco.ChannelNo1"},
        {94, "DigitalIO.Output.No1.ActiveState"},
        {94, "HostInterface.LAN.PortNumber"},
        {94, "OperatingMode.ScanMode.DataSelector.RSSI"},
        {94, "OperatingMode.ScanMode.Trigger.RFOffAfterRead"},
        {607, "HostInterface.Serial.BusAddress"},
        {607, "OperatingMode.AccessMode.Trigger.Condition"},
        {607, "OperatingMode.ScanMode.Trigger.Condition"},
        {607, "Transponder.PersistenceReset.Antenna.No3.PersistenceResetTime"},
        {863, "DigitalIO.Signaler.TrafficLight.TagDetectState"},
        {863, "HostInterface.Serial.BusAddress"},
        {863, "OperatingMode.NotificationMode.Trigger.Condition"},
        {101, "DigitalIO.Relay.No2.ReadEventActivation.AntennaNo"},
        {101, "DigitalIO.Signaler.TrafficLight.Mode"},
        {101, "HostInterface.Serial.Baudrate"},
        {101, "OperatingMode.ScanMode.Trigger.Enable"},
        {101, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Mask"},
        {54, "AccessProtection.Lock_CFG30_39"},
        {54, "AirInterface.Antenna.UHF.No4.RSSIFilter"},
        {54, "HostInterface.LAN.Keepalive.IdleTime"},
        {54, "OperatingMode.ScanMode.Trigger.Enable"},
        {54, "Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Mask"},
    };
    for (const AbsentCase& c : cases) {
        // An empty map would satisfy this check for any name. It cannot hide a type without a
        // builder, though, because BuiltForType records a failure of its own in that case.
        EXPECT_EQ(BuiltForType(c.type).count(c.name), 0u) << "type " << c.type << ": " << c.name;
    }
}

// Lookup has no folding of case and no trimming: a different capital or a trailing space makes
// another key. The slice borders and the first and last names expected elsewhere depend on this
// same byte order, so a map with another comparator would break those tests too.
TEST(LrUhfNamespace, KeysCompareAsBytes) {
    const ZVDM_ParameterNamespace map = Built(ZvdmBuildParameterNamespace_607);
    EXPECT_EQ(map.at("AccessProtection.Password"), "03 03 00 00 04 00 00");
    EXPECT_EQ(map.count("accessprotection.password"), 0u);
    EXPECT_EQ(map.count("AccessProtection.PASSWORD"), 0u);
    EXPECT_EQ(map.count("AccessProtection.Password "), 0u);
    // "Lock_CFG10" to "Lock_CFG19" sort between "Lock_CFG1" and "Lock_CFG2".
    auto it = map.find("AccessProtection.Lock_CFG1");
    // Fatal because std::next must not be applied to end().
    ASSERT_NE(it, map.end());
    EXPECT_EQ(std::next(it)->first, "AccessProtection.Lock_CFG10");
    EXPECT_EQ(std::next(map.find("AccessProtection.Lock_CFG19"))->first, "AccessProtection.Lock_CFG2");
}

// Each build replaces the map: after A then B the map is exactly B's table, whatever A was.
TEST(LrUhfNamespace, EachBuildReplacesThePreviousTable) {
    // Runs through all ordered pairs, including a table followed by itself. Pairs with many common
    // names are the sensitive ones: if the second builder did not empty the map, names missing
    // from its table would remain, and common names could keep the ids of the first.
    for (const TableCase& a : Tables()) {
        for (const TableCase& b : Tables()) {
            ZVDM_ParameterNamespace map = Built(a.builder);
            b.builder(map);
            EXPECT_EQ(map, Built(b.builder)) << "type " << a.codes.front() << " then " << b.codes.front();
        }
    }
    ZVDM_ParameterNamespace map = BuiltForType(91);
    // A concrete case of the above through the lookup function. Type 91 puts this name on page 3
    // and type 50 on page 36, so an id left over from the first build would show as "03 03 03 00
    // 02 00 00".
    ZvdmNamespaceBuilderForLrUhf(50)(map);
    EXPECT_EQ(map.at("Transponder.Driver.UHF.Drivers"), "03 03 36 00 02 00 00");
}

// Neighbouring layouts share names; counting the shared names with equal access ids pins the
// transcription of both tables of a pair.
struct SharedCase {
    int a;
    int b;
    size_t sharedNames;
    size_t sameAccessId;
};

TEST(LrUhfNamespace, NeighbouringLayoutsShareTheirCommonFields) {
    // For 60 and 62, 72 names are shared and 46 agree, so 26 fields differ. For 62 and 63 both
    // numbers are 96, the full size of table 63, so that table is contained in 62 unchanged. The
    // single difference between 91 and 351 is Enable_DCPower, a whole byte in one and one bit in
    // the other. Editing one table can change every row that mentions it.
    const SharedCase cases[] = {
        {60, 62, 72, 46},     {60, 63, 72, 46},    {62, 63, 96, 96},     {46, 77, 101, 101},
        {46, 91, 104, 101},   {77, 54, 109, 106},  {64, 77, 65, 65},     {64, 46, 63, 63},
        {130, 131, 95, 95},   {130, 91, 89, 89},   {131, 91, 105, 105},  {50, 54, 98, 92},
        {50, 62, 86, 86},     {91, 607, 169, 168}, {91, 94, 220, 199},   {91, 351, 125, 124},
        {351, 607, 86, 86},   {351, 863, 84, 84},  {607, 863, 112, 112}, {91, 54, 142, 122},
        {101, 863, 127, 127}, {101, 91, 106, 106},
    };
    for (const SharedCase& c : cases) {
        const ZVDM_ParameterNamespace a = BuiltForType(c.a);
        const ZVDM_ParameterNamespace b = BuiltForType(c.b);
        size_t shared = 0, same = 0;
        // Walking one side is enough, since a shared name is found from either table and names are
        // unique within a map.
        for (const auto& [name, id] : a) {
            auto it = b.find(name);
            if (it == b.end()) continue;
            ++shared;
            if (it->second == id) ++same;
        }
        EXPECT_EQ(shared, c.sharedNames) << c.a << " and " << c.b;
        EXPECT_EQ(same, c.sameAccessId) << c.a << " and " << c.b;
    }
}

// Every access id is "03 03 PP BB CC FF NN" with two-digit fields; the field starts on a data
// byte of its page, a bit field lies inside its value, and a field longer than the data bytes
// left in its page continues over data bytes only and stays inside the 9216-byte bank.
TEST(LrUhfNamespace, AccessIdsAddressDataBytesOfTheEepromParameterBank) {
    for (const TableCase& t : Tables()) {
        // Bytes are numbered from 0, so valid starts are 0 to 13 in a 16-byte page and 0 to 29 in
        // a 32-byte page. The page size must match the table: type 94 has a field at byte 29,
        // which would be rejected with a size of 16.
        const int dataBytes = t.pageSize - 2;
        for (const auto& [name, id] : Built(t.builder)) {
            SCOPED_TRACE("type " + std::to_string(t.codes.front()) + ": " + name + " = " + id);
            // Seven groups of two digits and six blanks make 20 characters. A wrong length ends
            // the test before the characters are checked one by one.
            ASSERT_EQ(id.size(), 20u);
            for (size_t i = 0; i < id.size(); ++i) {
                // Blanks belong at positions 2, 5, 8, 11, 14 and 17, that is, at every third
                // character.
                if (i % 3 == 2) {
                    ASSERT_EQ(id[i], ' ');
                } else {
                    ASSERT_TRUE(id[i] >= '0' && id[i] <= '9');
                }
            }
            int family, memory, page, byte, count, firstBit, bits;
            // Reads with %d so that groups with a leading zero are taken as decimal. With %i, "08"
            // and "09" would be treated as octal and break off at the second digit.
            ASSERT_EQ(std::sscanf(id.c_str(), "%d %d %d %d %d %d %d", &family, &memory, &page, &byte, &count,
                                  &firstBit, &bits),
                      7);
            EXPECT_EQ(family, 3);
            EXPECT_EQ(memory, 3);
            EXPECT_LT(byte, dataBytes);
            EXPECT_GE(count, 1);
            // A bit count of 0 marks a field made of whole bytes, and such a field must not name a
            // start bit.
            if (bits == 0) {
                EXPECT_EQ(firstBit, 0);
            } else {
                EXPECT_LE(firstBit, 7);
                // The sum may reach the end of the value but not pass it: start bit 6 with 2 bits
                // gives 8, which just fits into one byte.
                EXPECT_LE(firstBit + bits, 8 * count);
            }
            // A field that ends exactly on the last data byte does not spill: byte 12 with 2 bytes
            // gives 14, which is not greater than 14. Longer fields must be whole bytes, and 19 is
            // the length of the mask in type 60, which starts at byte 1 and so runs over by 6.
            if (byte + count > dataBytes) {
                // Only long byte arrays (masks, names, keys) run on into the next page.
                EXPECT_EQ(bits, 0);
                EXPECT_GE(count, 19);
            }
            // Number of bytes that do not fit on the first page; 0 keeps lastPage equal to page,
            // as the rounding term then divides to 0.
            const int spill = std::max(0, byte + count - dataBytes);
            // Rounds the spill up to full pages of data bytes. The 24-byte mask at page 22, byte 4
            // spills 4 + 24 - 14 = 14 bytes, and (14 + 13) / 14 = 1, so it ends on page 23. The
            // 63-byte key at page 35, byte 1 spills 50 bytes, which takes four more pages and ends
            // on page 39.
            const int lastPage = page + (spill + dataBytes - 1) / dataBytes;
            // Pages count from 0, so the end of the last page is one page further on: page 23 of
            // 16 bytes ends at 24 * 16 = 384. Here the full page size counts, not just its data
            // bytes.
            EXPECT_LE((lastPage + 1) * t.pageSize, 9216);
        }
    }
}

}  // namespace

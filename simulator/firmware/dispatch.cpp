/*
 * Decides which firmware update procedures a reader type offers and holds the fixed data of each.
 * DispatchRow turns type and revision into a list; target factories and command installers search
 * that list and look up details such as target and packet limit with InfoOf. Nothing here keeps
 * changing state: the table is constant and its order is checked at compile time. A type that no
 * rule names still gets a row of Acc, RfcXmodem and ModuleBank.
 */
#include "simulator/firmware/dispatch.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "simulator/firmware/transfer.h"

namespace zv::sim::fw {

namespace {

constexpr uint8_t kFpga = 1, kRfc = 2, kAcc = 3, kBl = 4, kKb = 5, kGpc = 6, kWlan = 8, kLed = 9, kUpc = 10,
                  kBc = 11;

// Rows may share a target, as the many with kTargetRfc do, so a target alone does not identify a
// procedure; the reader's row has to narrow it down. RfcXmodem has target 0: its image travels
// through the terminal that command 0x55 starts, in blocks of 128 data bytes.
constexpr ProcedureInfo kProcedures[] = {
    {Procedure::Acc, "UpdateAcc", kAcc, kTargetAcc, 32000, 1024},
    {Procedure::AccPartitions, "UpdateAccPartitions", kAcc, kTargetAcc, 32000, 1024},
    {Procedure::AccSingleImage, "UpdateAccSingleImage", kAcc, kTargetAcc, 32000, 1024},
    {Procedure::Fpga, "UpdateFpga", kFpga, kTargetFpga, 32000, 1024},
    {Procedure::RfcFpga, "UpdateRfcFpga", kFpga, kTargetFpga, 32000, 1024},
    {Procedure::KeyboardController, "UpdateKeyboardController", kKb, kTargetKeyboard, 256, 256},
    {Procedure::RfcType82, "UpdateRfcType82", kRfc, kTargetRfc, 256, 0},
    {Procedure::RfcType86, "UpdateRfcType86", kRfc, kTargetRfc, 256, 0},
    {Procedure::RfcType89, "UpdateRfcType89", kRfc, kTargetRfc, 256, 0},
    {Procedure::RfcType13, "UpdateRfcType13", kRfc, kTargetRfc, 256, 0},
    {Procedure::RfcType20, "UpdateRfcType20", kRfc, kTargetRfc, 256, 0},
    {Procedure::RfcType43, "UpdateRfcType43", kRfc, kTargetRfc, 528, 0},
    {Procedure::RfcBanks, "UpdateRfcBanks", kRfc, kTargetRfc, 4000, 0},
    {Procedure::RfcType54, "UpdateRfcType54", kRfc, kTargetRfc, 4000, 0},
    {Procedure::RfcType50, "UpdateRfcType50", kRfc, kTargetRfc, 4000, 256},
    {Procedure::RfcType64, "UpdateRfcType64", kRfc, kTargetRfc, 4000, 0},
    {Procedure::RfcType62, "UpdateRfcType62", kRfc, kTargetRfc, 256, 0},
    {Procedure::ModuleBank, "UpdateModuleBank", 0, kTargetRfc, 4000, 0},
    {Procedure::BlType84, "UpdateBlType84", kBl, kTargetBootloader, 256, 0},
    {Procedure::BlType89, "UpdateBlType89", kBl, kTargetBootloader, 256, 0},
    {Procedure::BlType43, "UpdateBlType43", kBl, kTargetBootloader, 32000, 1024},
    {Procedure::BlType45, "UpdateBlType45", kBl, kTargetBootloader, 4000, 0},
    {Procedure::BlType64, "UpdateBlType64", kBl, kTargetBootloader, 4000, 0},
    {Procedure::GpcType44, "UpdateGpcType44", kGpc, kTargetGpc, 256, 0},
    {Procedure::GpcType43, "UpdateGpcType43", kGpc, kTargetGpc, 256, 0},
    {Procedure::LedController, "UpdateLedController", kLed, kTargetLed, 256, 0},
    {Procedure::UpcController, "UpdateUpcController", kUpc, kTargetUpc, 256, 0},
    {Procedure::WlanKermit, "UpdateWlanKermit", kWlan, kTargetWlanKermit, 4000, 0},
    {Procedure::WlanType64, "UpdateWlanType64", kWlan, kTargetWlan, 4000, 0},
    {Procedure::BarcodeEngine, "UpdateBarcodeEngine", kBc, kTargetBarcode, 4000, 0},
    {Procedure::RfcXmodem, "UpdateRfcXmodem", kRfc, 0, 128, 0},
};

// InfoOf indexes without a search, so a row out of place would silently give another procedure's
// data; this turns that into a build failure.
constexpr bool InEnumOrder() {
    for (size_t i = 0; i < std::size(kProcedures); ++i)
        if (static_cast<size_t>(kProcedures[i].procedure) != i) return false;
    return true;
}
static_assert(InEnumOrder(), "the procedure table is indexed by Procedure");
// The order check still passes when rows are missing at the end; the count catches that.
static_assert(std::size(kProcedures) == 31, "one row per update procedure");

bool In(uint16_t v, std::initializer_list<uint16_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

bool InRange(uint16_t v, uint16_t first, uint16_t last) {
    return v >= first && v <= last;
}

}  // namespace

const ProcedureInfo& InfoOf(Procedure p) {
    return kProcedures[static_cast<size_t>(p)];
}

// Type 43, for example, yields Acc, Fpga, RfcType43, ModuleBank, BlType43, GpcType43,
// LedController, in that order. The revision matters for type 86 alone.
std::vector<Procedure> DispatchRow(uint16_t t, uint8_t revision) {
    std::vector<Procedure> row;
    auto add = [&](Procedure p) { row.push_back(p); };
    // Revision 0 gets RfcType86 and no bootloader, revision 1 joins family89 for both, and any
    // other revision gets neither.
    const bool type86Mode0 = t == 86 && revision == 0;
    const bool type86Mode1 = t == 86 && revision == 1;
    const bool family89 = In(t, {89, 111, 113, 114, 115, 116, 140, 396, 398, 652, 654}) || type86Mode1;

    // ACC
    if (t == 44 || t == 94) {
        // MakeAccTarget keeps the last match in the row, so AccPartitions decides for these types;
        // both entries carry the same limits.
        add(Procedure::AccSingleImage);
        add(Procedure::AccPartitions);
    } else {
        add(Procedure::Acc);
    }
    // FPGA
    if (In(t, {43, 91, 101, 351, 607, 863})) add(Procedure::Fpga);
    if (t == 44 || t == 94) add(Procedure::RfcFpga);
    // keyboard controller
    if (In(t, {84, 100})) add(Procedure::KeyboardController);
    // RFC
    if (InRange(t, 82, 85) || In(t, {100, 120})) {
        add(Procedure::RfcType82);
    } else if (type86Mode0) {
        add(Procedure::RfcType86);
    } else if (family89) {
        add(Procedure::RfcType89);
    } else if (InRange(t, 13, 15)) {
        add(Procedure::RfcType13);
    } else if (t == 20) {
        add(Procedure::RfcType20);
    } else if (t == 43) {
        add(Procedure::RfcType43);
    } else if (In(t, {45, 46, 91, 101, 130, 131, 351, 607, 863})) {
        add(Procedure::RfcBanks);
    } else if (In(t, {54, 77})) {
        add(Procedure::RfcType54);
    } else if (InRange(t, 50, 52)) {
        add(Procedure::RfcType50);
    } else if (t == 64) {
        add(Procedure::RfcType64);
    } else if (In(t, {62, 63})) {
        add(Procedure::RfcType62);
    } else if (t != 86) {
        // Fallback for types without a rule above, 44 and 94 included. Type 86 with a revision
        // above 1 is kept out and gets no RF controller procedure.
        add(Procedure::RfcXmodem);
    }
    add(Procedure::ModuleBank);
    // bootloader
    if (In(t, {84, 100})) {
        // This chain adds at most one bootloader procedure, which fits MakeBootloaderTarget taking
        // the first match. Types 130 and 131 got RfcBanks above but get nothing here.
        add(Procedure::BlType84);
    } else if (family89) {
        add(Procedure::BlType89);
    } else if (t == 43) {
        add(Procedure::BlType43);
    } else if (In(t, {45, 46, 54, 77, 91, 101, 351, 607, 863})) {
        add(Procedure::BlType45);
    } else if (t == 64) {
        add(Procedure::BlType64);
    }
    // accessories, WLAN module, barcode engine
    if (t == 44) add(Procedure::GpcType44);
    if (t == 43) {
        add(Procedure::GpcType43);
        add(Procedure::LedController);
    }
    if (In(t, {130, 131})) add(Procedure::UpcController);
    if (In(t, {140, 396, 652})) add(Procedure::WlanKermit);
    if (t == 64) add(Procedure::WlanType64);
    // Comes on top of WlanKermit, which 396 also gets. Without this entry neither the barcode
    // target nor its 0x8C handler is set up.
    if (t == 396) add(Procedure::BarcodeEngine);
    return row;
}

}  // namespace zv::sim::fw

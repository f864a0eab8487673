#pragma once
// A family's description: everything the engine reads of a family of procedures, written in the
// family's own file next to its steps. The dispatch table (update/update_dispatch.cpp) names a
// family by its description; the driver runs its steps, the run's record reads its flash rules, the session's
// wait for the reader reads its waits. Adding or changing a family touches its own file (and, for a new one,
// its dispatch rows and its line below); the rules every family shares stay in the engine.
//
// How to write one: update/procedures/README.md, "Writing a procedure: the ACC family whole".
#include <span>

#include "files/firmware_data.h"
#include "update/procedures/flash_rules.h"
#include "update/procedures/procedures.h"
#include "update/procedures/reader_wait.h"

struct Family {
    // The steps' function by name, as messages, the tests and the simulated reader's rows name it.
    const char* name = "";
    UpdateProcedure steps = nullptr;
    // What its requests do to its controller's flash.
    const FlashRules* flash = nullptr;
    // Its waits for the reader, one row per place its steps wait (s.WaitForReader(ReaderWait::...)).
    std::span<const ReaderWaitRow> waits = {};
    // The deadline (seconds) its steps give a wait in place of the row's for a file's records,
    // where they choose it at run time (a reboot into a firmware that converts the reader's
    // data); nullptr: the rows' own.
    int (*runTimeDeadlineS)(const ControllerRecordMap& records) = nullptr;
};

// The families, each described in its own file (grouped as in procedures.h).
const Family& AccFamily();  // acc.cpp
const Family& AccSingleImageFamily();
const Family& AccPartitionsFamily();

const Family& FpgaFamily();  // fpga.cpp
const Family& RfcFpgaFamily();
const Family& KeyboardControllerFamily();

const Family& RfcType82Family();  // rfc_flash_loader.cpp
const Family& RfcType86Family();
const Family& RfcType89Family();
const Family& RfcType13Family();
const Family& RfcType20Family();

const Family& RfcType43Family();  // rfc_loader.cpp
const Family& RfcBanksFamily();
const Family& RfcType54Family();
const Family& RfcType50Family();
const Family& RfcType64Family();
const Family& RfcType62Family();

const Family& ModuleBankFamily();  // module_bank.cpp

const Family& BlType84Family();  // bootloader.cpp
const Family& BlType89Family();
const Family& BlType43Family();
const Family& BlType45Family();
const Family& BlType64Family();

const Family& GpcType44Family();  // accessory.cpp
const Family& GpcType43Family();
const Family& LedControllerFamily();
const Family& UpcControllerFamily();

const Family& WlanKermitFamily();  // wlan.cpp
const Family& WlanType64Family();

const Family& BarcodeEngineFamily();  // barcode.cpp

const Family& RfcXmodemFamily();  // xmodem.cpp

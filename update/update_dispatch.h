#pragma once
// The update driver's dispatch table: which conversion and which procedure serve a controller
// record of the firmware file on a reader type.
//
// One row per case. A row names the controller types it serves (one type, or a range of
// module bank codes), the reader types (none listed: every type that no other row of that
// controller lists), a condition on the record or the reader, the image conversion run
// before the procedure, what happens, and the family that runs. The rows that run a family are
// the cases the families serve (update/procedures/family.h, each in its family's own file); the
// table adds the rows that refuse, convert without an update or skip a record. A row that runs
// without a family ends the run with a clear error when it is reached.
#include <cstdint>
#include <span>
#include <string>

#include "files/firmware_data.h"
#include "library/reader/reader_info.h"
#include "update/flash_record.h"
#include "update/procedures/family.h"

enum class DispatchAction : uint8_t {
    Run,          // the conversion, then the procedure
    ConvertOnly,  // the conversion, and no procedure for this reader (it is named as skipped)
    Refuse,       // -408: a reader revision no procedure knows
    Skip,         // no procedure for this controller at all (named as skipped)
};

struct DispatchRow {
    ControllerType firstType;
    ControllerType lastType;
    ReaderTypeList readerTypes;
    DispatchCondition condition;
    Conversion conversion;
    DispatchAction action;
    // Run: the family that serves the case (its own file holds it); nullptr for a row that runs
    // none.
    const Family* family;

    // The family's steps and their name ("" for a row without a family).
    UpdateProcedure Steps() const { return family != nullptr ? family->steps : nullptr; }
    const char* Name() const { return family != nullptr ? family->name : ""; }
};

// What the conditions look at.
struct DispatchFacts {
    bool hasPartitions = false;
    uint8_t readerRevision = 0;  // of the reader object's own reader information
    uint8_t hardwareType = 0;    // of the module's copy
};

std::span<const DispatchRow> DispatchTable();

// The row for a record of `controllerType` on `readerType`; nullptr when none serves it.
const DispatchRow* FindDispatchRow(ControllerType controllerType, unsigned readerType,
                                   const DispatchFacts& facts);

// The facts of `record` on the connected reader: the reader revision of the reader object's
// own information (`readerOwn`), the hardware type of the module's copy (`moduleCopy`).
DispatchFacts FactsOf(const FirmwareControllerRecord& record, const ReaderInfo& readerOwn,
                      const ReaderInfo& moduleCopy);

// Which requests of the row's family change its controller's flash and which answers confirm
// the image (its description's FlashRules); nullptr for a row that runs no procedure.
const FlashRules* FlashRulesOf(const DispatchRow& row);

// How many good confirmations an image of `record` needs: one per partition of a partitioned
// image, one per accessory of the family's type in the reader's peripheral list (`info`), else one.
int ConfirmationsNeeded(const FirmwareControllerRecord& record, const FlashRules& rules,
                        const ReaderInfo& info);

// The longest a reader may take to answer again after a step of one of the families that
// `records` take on `readerType` (0: any type) restarts it: the longest of their waits for the
// reader (its pause, deadline or tries, and settle), in program milliseconds. 0 where no family
// serves them.
int64_t LongestReaderWaitMs(const ControllerRecordMap& records, unsigned readerType);

// FPGA, RF controller and ACC records may come several to a file: the driver hands them to
// their procedure one at a time, in file order. Several records of any other controller
// type end the run (-425).
bool PickedOneAtATime(ControllerType type);

// Controller types the driver knows: 1 to 11 and the module bank codes. A record of any other
// type ends the run with -402.
bool IsKnownControllerType(ControllerType type);

// A module bank code (0x600nn) that UpdateModuleBank serves.
bool IsModuleBankCode(ControllerType type);

// "FPGA", "RFC", "ACC", ... or "Bank 0x60011" for a module bank.
std::string ControllerDisplayName(ControllerType type);

// Whether a bootloader record is installed on a reader of type 64: in the extended wizard
// always; otherwise when the record's version is above the reader's bootloader (major, or the
// same major and a higher minor), or when the reader's RF controller runs a firmware below
// 1.1. (Once one record of a run qualified, the driver lets every later one through.)
bool BootloaderUpdateWanted(const FirmwareControllerRecord& record, const ReaderInfo& info,
                            bool extendedWizard);

#pragma once
// What a procedure asks of the file's records, the port and the reader before it sends
// anything. The procedures refuse by these rules when they reach a record; the update driver
// judges the whole file by the same rules before the first frame of a run
// (update/record_set_check.cpp), so that a file that cannot go through is refused before
// any record of it is installed. One definition serves both, so the two cannot drift.
#include <cstdint>
#include <string>

#include "files/firmware_data.h"
#include "update/procedures/port_kind.h"

struct ReaderInfo;

// Why a procedure finds no record of its controller type to install.
enum class RecordFault : uint8_t {
    None,
    Missing,       // no record of the type (-401)
    Several,       // more than one, and the procedure takes one (-425)
    BankItem,      // the record names a bank, and the procedure takes none (-425)
    NoBankNumber,  // several records told apart by bank, one of them without a number (-425)
    BankTwice,     // two records name the bank the run is at (-425)
    NoSuchBank,    // no record names the bank the run is at (-425)
};

struct RecordFound {
    FirmwareControllerRecord* record = nullptr;
    RecordFault fault = RecordFault::None;
};

// The one record of `type`; `bankItem`: the driver handed over a record that names its bank.
RecordFound FindSingleRecord(const ControllerRecordMap& records, ControllerType type, bool bankItem);

// The one record of `type` when there is one and it is no bank item; else, in a run by bank
// (`bankItem`), where every record of `type` names its bank, the one record of bank `bank`.
RecordFound FindRecordOfBank(const ControllerRecordMap& records, ControllerType type, bool bankItem,
                             uint32_t bank);

// -401 for a missing record, -425 for every other fault, 0 for none.
int RecordFaultCode(RecordFault fault);

// The bootloader terminal takes raw bytes, which the serial line and USB carry and a TCP/IP
// connection does not.
bool BootloaderTerminalReaches(PortKind port);

// The accessory procedures update every device of their kind that the reader lists on its
// peripheral bus. A reader that lists none has nothing the record could go to: the text that
// refuses the record (naming the missing device), or "" when the reader lists one. Defined
// beside the accessory procedures.
std::string MissingAccessoryText(ControllerType controller, const ReaderInfo& info);

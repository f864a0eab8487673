#pragma once
// The whole firmware file judged before the first frame of a run.
//
// The driver and its procedures refuse a record only when they reach it: a file that fails
// at its third record would leave the reader with the first two installed. So before
// anything is sent the driver walks the file as it will, record by record in file order, and
// applies the rules the driver and the procedures apply when they reach each one, with the
// predicates they use themselves (update_dispatch.h, procedures/record_rules.h): more records
// of a controller than its update takes, bank records that cannot be told apart, controller
// types nobody knows or reader revisions no procedure serves, a record the port cannot carry,
// an accessory the reader does not list, and the bounds on the work a file may ask for. The
// first record that fails ends the run with the code its procedure would give, and a text
// that names the record (its controller and its place in the file) and the cause.
//
// The procedures keep their own checks: a file can change between this judgment and the
// record.
#include <cstddef>
#include <string>

#include "files/firmware_data.h"

class ZVDM_FwUpdModule;

struct RecordSetVerdict {
    int code = 0;      // 0: the run may start; else the code the run ends with
    std::string text;  // what is wrong, naming the record
};

// Judges the module's loaded file against its reader, talking to nobody. With portWaived (a
// reader that runs every version of the file, to which nothing will be sent) what the port
// could carry refuses no record.
RecordSetVerdict JudgeRecordSet(ZVDM_FwUpdModule& module, bool portWaived = false);

// The records of a file and the partitions of all its records together.
struct RecordSetSize {
    size_t records = 0;
    size_t partitions = 0;
};
RecordSetSize SizeOfRecordSet(const ControllerRecordMap& records);
// Within the bounds of library/base/file_limits.h: the work a reader takes from one file.
bool WithinWorkBounds(const RecordSetSize& size);

#pragma once
// The record a procedure installs, and the bank it is for: found in the loaded file by the rules
// the driver judges the whole file by (record_rules.h), with the texts and codes a procedure
// ends with when there is none to take, and the image a record holds.
#include <cstdint>
#include <span>
#include <vector>

#include "files/firmware_data.h"
#include "update/procedures/session/procedure_texts.h"

// The engine's part that picks what is installed: it owns the rules that find a procedure's
// record and bank in the loaded file and hand out its image. It must not talk to the reader, and
// it changes nothing of the file (the driver's judgment of the whole file reads the same rules).
class RecordSelection {
  public:
    // Tells its refusals through `texts`, which outlives it.
    explicit RecordSelection(ProcedureTexts& texts) : texts_(texts) {}
    RecordSelection(const RecordSelection&) = delete;
    RecordSelection& operator=(const RecordSelection&) = delete;

    // The one record of `type`. None: "No Controller info in map" to the progress and the log,
    // -401. Several, or a bank item handed over (bankDefined): "Multiple firmware banks not
    // supported" to the progress and the log, -425. nullptr after a failure.
    FirmwareControllerRecord* SingleRecord(ControllerType type);
    // The one record of `type` when there is one and no bank item was handed over; else, in a
    // run by bank (bankDefined) where every record of `type` carries a bank number, the one
    // record whose bankNumber is the run's currentBank. -401 / -425 as above, also for
    // records without a bank number or a bank named twice.
    FirmwareControllerRecord* RecordOfCurrentBank(ControllerType type);
    // The one record of `type`, or of several the one the driver numbered with the run's
    // currentBank (the driver numbers several ACC records 1, 2, ... in their bankNumber).
    // -401 / -425 as above.
    FirmwareControllerRecord* RecordNumberedByDriver(ControllerType type);
    // The first `size` bytes of `data` as the image to send. An empty image, or a size the
    // buffer does not hold: "Firmware image is empty or damaged" to the progress and the log,
    // -403, false.
    bool ImageOf(const std::vector<uint8_t>& data, int32_t size, std::span<const uint8_t>& image);

  private:
    // -401 ("No Controller info in map") or -425 ("Multiple firmware banks not supported").
    FirmwareControllerRecord* NoRecord(int code);

    ProcedureTexts& texts_;
};

#pragma once
// Up to date by this host's history: a controller whose running version the reader does not
// tell (the bootloader of type 84) cannot be judged by the reader's information, and writing it
// on every run rewrites the riskiest image there is. It is judged up to date where the history
// of installs holds the file's image for it (its CRC-16) as the last one installed on that
// device, and every controller whose version the reader does tell runs the file's version: the
// reader is then the one this host left with this file, and nothing else changed it since that
// the reader would tell.
//
// Only the reader's own controllers are judged so: an accessory on its bus (a people counter,
// an LED controller) or a module in a bank may be swapped without the reader's device id
// changing, and is written as before. A reader without a device id, a history that holds
// nothing for it, a newest write that left the controller not whole, or a history that cannot
// be read leave the plan as it was.
#include <string>

#include "files/firmware_data.h"

struct ReaderInfo;
struct UpdatePlan;

// Marks the updates of `plan` (made from `data` against `info`) that the history at
// `historyPath` judges up to date (PlannedUpdate::byHistory). "" or a warning for the user where
// the history could not be read (the plan is then left as it was).
std::string JudgeByHistory(UpdatePlan& plan, const FirmwareUpdateData& data, const ReaderInfo& info,
                           const std::string& historyPath);

#pragma once
// Up to date by this host's history: a controller whose running version the reader does not
// tell (the bootloader of type 84) cannot be judged by the reader's information, and writing it
// on every run rewrites the riskiest image there is. It is judged up to date where the history
// of installs holds the file's image for it (its CRC-16) as the last one installed on that
// device (its device id and reader type), that write ended with the image whole, was recorded
// through the journal (a row of an earlier version, which wrote with no row first, judges
// nothing) for the reader at the same address, and every controller whose version the reader
// does tell runs the file's version: the reader is then the one this host left with this file,
// and nothing else changed it since that the reader would tell. Where the file carries no
// controller whose version the reader tells, the reader must tell the same versions of its other
// controllers as it did at the end of that install.
//
// What no history can know: a write by another host, or by a tool that is not one of this host's
// writers. A site whose readers another host or tool may write runs those readers with --force.
//
// Only the reader's own controllers are judged so: an accessory on its bus (a people counter,
// an LED controller) or a module in a bank may be swapped without the reader's device id
// changing, and is written as before. The plan is left as it was (the controller is written)
// where the reader tells no device id, the history holds nothing for it, its newest write left
// the controller not whole or never recorded its end (a kill, a crash), or the history cannot be
// read; and where the history is not one every writer on this host uses (a user's own, where the
// host has none): a write by the wizard or another user would be missing from it.
#include <string>

#include "files/firmware_data.h"

struct HistoryPlace;
struct ReaderInfo;
struct UpdatePlan;

// Marks the updates of `plan` (made from `data` against `info`, of the reader at `address` as the
// history keeps it) that the history at `place` judges up to date (PlannedUpdate::byHistory). ""
// or a warning for the user where the history was not used for a controller it would judge (the
// plan is then left as it was).
std::string JudgeByHistory(UpdatePlan& plan, const FirmwareUpdateData& data, const ReaderInfo& info,
                           const HistoryPlace& place, const std::string& address);
// Whether the history would be asked about the plan at all: a reader with a device id, every
// update possible, and one of them a reader's own controller whose version it does not tell,
// every told one running the file's version.
bool HistoryMayJudge(const UpdatePlan& plan, const ReaderInfo& info);

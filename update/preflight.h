#pragma once
// The one verdict before a run: whether the loaded file may go to the connected reader, and
// whether anything is to do. The command line, the wizard and the driver ask the module for it
// (ZVDM_FwUpdModule::Preflight) instead of calling its checks one by one, so the checks run in
// one order everywhere and the one check that talks to the reader (a type-60 reader's
// configuration block 48, read and written back) runs once per update: the driver takes the
// verdict its caller had made for the same file and reader rather than asking again: the caller
// hands it to the run (ZVDM_FwUpdModule::GivePreflight), and a run given none asks for it itself.
#include <cstdint>
#include <functional>
#include <string>

#include "library/reader/reader_info.h"
#include "update/file_check.h"
#include "update/update_plan.h"

enum class PreflightKind : uint8_t {
    Refused,   // code and text say why; nothing that writes a flash went out
    UpToDate,  // the reader runs every version the file carries: nothing to install
    Ready,     // the file fits the reader and the run may start
};

struct PreflightAsk {
    // A check that only looks (zv-update's --check): the type-60 block is read, never written
    // back. Such a verdict is not kept for a run.
    bool withoutWrites = false;
    // The caller installs nothing on a reader that runs every version of the file (zv-update
    // without --force): such a reader is up to date whatever its port could or could not
    // install. A caller that runs the file all the same leaves it false, and the port's rules
    // hold.
    bool upToDateEnds = false;
    // The records judged as the driver will hand them out, and the plan's possibility. The
    // driver's own run judges its records at its start, where a refusal goes to the run's log
    // with a line per controller; it asks for the signature and the reader's checks alone.
    bool wholeFile = true;
    // The caller's own judgement of the plan, made on it before anything is judged by it (zv-update
    // judges controllers whose version the reader does not tell by this host's history of
    // installs); none: the plan as the reader's information tells it.
    std::function<void(UpdatePlan&)> judgePlan;
};

struct PreflightVerdict {
    PreflightKind kind = PreflightKind::Ready;
    int code = 0;      // 0 unless refused
    std::string text;  // a refusal's text; empty otherwise
    // A refusal by the check of the file against the reader: what it is about; else None.
    FileMisfit misfit = FileMisfit::None;
    UpdatePlan plan;  // what each controller's update would do, as the reader's information tells
    // Every check before the plan's own passed: the plan is worth telling, even where it refuses
    // (an update it finds not possible).
    bool planReached = false;
    // The records were judged as the driver hands them out (wholeFile) and passed: a run given
    // this verdict does not judge them again.
    bool recordSetJudged = false;
    // Asked without writes (a check's verdict): never one a run takes.
    bool withoutWrites = false;
    // The reader's information the verdict judged, as it was asked (before the check corrected
    // its port kinds).
    ReaderInfo asked;
};

#pragma once
// What a run tells its journal of installs before anything goes to a controller: the driver asks
// it once per controller, before that controller's procedure sends its first frame, so that a
// write whose end nobody sees (a kill, a crash, a power cut) is known as begun. The caller that
// keeps the journal (zv-update, the wizard: update/install_history.h) hands it to the module
// (ZVDM_FwUpdModule::journal); without one, nothing is recorded and every write goes ahead.
#include <cstddef>
#include <string>
#include <vector>

#include "update/controller_outcome.h"

class WriteJournal {
  public:
    virtual ~WriteJournal() = default;
    // Entry `index` of `entries` (the run's record as it stands) is about to be written: its row
    // is committed before this returns. 0: recorded. 1: not recorded, and the write may go ahead
    // all the same (its content is judged by what the reader tells): `why` is the warning, given
    // once a run ("" after the first). Negative (UPD_ERR_HISTORY_NOT_WRITTEN): not recorded, and
    // nothing may go to that controller: `why` says why and what to do.
    virtual int WriteBegins(size_t index, const std::vector<ControllerOutcome>& entries,
                            std::string& why) = 0;
};

#pragma once
// How a run came to its end, as the update driver records it: the one source of the last word
// that the update log, the wizard's page and the box the wizard shows when a close stopped the
// run each give, so that none of them tells another end than the others.
#include <cstdint>
#include <string>
#include <vector>

#include "update/controller_outcome.h"

enum class RunEndKind : uint8_t {
    None,                      // no run recorded its end (it ended before its records began)
    Completed,                 // every record ran to its end, and so did the steps after them
    CancelledAfterLastRecord,  // a cancel came once the last record had finished: nothing after it
    Cancelled,                 // a cancel stopped the run before its last record was finished
    Failed,                    // a record or a step failed, or the file was refused by the driver
};

struct RunEnd {
    RunEndKind kind = RunEndKind::None;
    int code = 0;  // the run's result (0, UPD_ERR_CANCELED, or its failure)
};

// The run's end as its record has it or, where none was recorded, as its result tells.
RunEnd RunEndOf(const RunEnd& recorded, int result);

// The sentence that tells the end: "The update ran to its end.", "The update was cancelled
// after its last record had finished.", "The update was cancelled.", "The update ended with an
// error: " + errorText (the result's text).
std::string RunEndSentence(const RunEnd& end, const std::string& errorText);

// The last lines of a run's log and of the page: the summary of the controllers' outcomes
// (OutcomeSummary; none without controllers) and the sentence.
std::vector<std::string> RunEndLines(const RunEnd& end, const std::string& errorText,
                                     const std::vector<ControllerOutcome>& outcomes);

/*
 * Settles how a run ended and puts that end into words. RunEndOf picks the end from the record or
 * the result, RunEndSentence words it, and RunEndLines sets that sentence after the controllers'
 * summary, when there is one.
 */
#include "update/run_end.h"

#include "update/update_errors.h"

RunEnd RunEndOf(const RunEnd& recorded, int result) {
    // A recorded end wins over the result: a run recorded as CancelledAfterLastRecord keeps that
    // kind even with result 0, which would otherwise read as Completed.
    if (recorded.kind != RunEndKind::None) return recorded;
    if (result == 0) return {RunEndKind::Completed, 0};
    if (result == UPD_ERR_CANCELED) return {RunEndKind::Cancelled, result};
    return {RunEndKind::Failed, result};
}

std::string RunEndSentence(const RunEnd& end, const std::string& errorText) {
    switch (end.kind) {
        case RunEndKind::None:
        case RunEndKind::Completed:
            return "The update ran to its end.";
        case RunEndKind::CancelledAfterLastRecord:
            return "The update was cancelled after its last record had finished.";
        case RunEndKind::Cancelled:
            return "The update was cancelled.";
        case RunEndKind::Failed:
            break;
    }
    // Line ends go from the tail alone: "no answer\r\n" becomes "no answer", while breaks inside
    // the text stay.
    std::string text = errorText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return "The update ended with an error: " + text;
}

std::vector<std::string> RunEndLines(const RunEnd& end, const std::string& errorText,
                                     const std::vector<ControllerOutcome>& outcomes) {
    std::vector<std::string> lines;
    // The summary names the code only where a failure left every image whole (a reader that did
    // not come back after its restart).
    const std::string summary = OutcomeSummary(outcomes, end.kind == RunEndKind::Failed ? end.code : 0);
    if (!summary.empty()) lines.push_back(summary);
    lines.push_back(RunEndSentence(end, errorText));
    return lines;
}

/*
 * Turns the results of single readers into what a run reports at its end: status words, table
 * order and exit status. TableOrder ranks by NeedsRerun, while ExitStatus looks at the statuses
 * and the interrupt flag alone. The functions share no state and leave the results they are given
 * unchanged.
 */
#include "cli/results.h"

#include <algorithm>

namespace zv::cli {

const char* StatusName(Status status) {
    switch (status) {
        case Status::Updated:
            return "updated";
        case Status::UpToDate:
            return "up-to-date";
        case Status::Ready:
            return "ready";
        case Status::Refused:
            return "refused";
        case Status::Failed:
            return "failed";
        case Status::Unreachable:
            return "unreachable";
        case Status::Cancelled:
            return "cancelled";
        case Status::Read:
            return "read";
    }
    // Reached only by a value that is no enumerator.
    return "failed";
}

Status StoppedStatus(const std::vector<ControllerOutcome>& controllers) {
    return AllWhole(controllers) ? Status::Cancelled : Status::Failed;
}

bool NeedsRerun(const ReaderResult& result) {
    return result.status == Status::Failed || result.status == Status::Unreachable ||
           result.status == Status::Cancelled || !AllWhole(result.controllers);
}

std::vector<size_t> TableOrder(const std::vector<ReaderResult>& results) {
    const auto rank = [](const ReaderResult& r) {
        // Asked before the status, so even a refused reader ranks 0 when a controller is not
        // whole.
        if (NeedsRerun(r)) return 0;
        return r.status == Status::Refused ? 1 : 2;
    };
    std::vector<size_t> order(results.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes, not results. With whole controllers, updated, failed, refused, failed rank 2,
    // 0, 1, 0 and give the order 1, 3, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rank(results[a]) < rank(results[b]); });
    return order;
}

std::string IsoUtc(ReaderResult::Time time) {
    return IsoUtcTime(time);
}

int ExitStatus(const std::vector<ReaderResult>& results, bool interrupted) {
    // Only an interrupt cancels a reader: a cancelled one ends the run as the interrupt does.
    const bool cancelled = std::any_of(results.begin(), results.end(),
                                       [](const ReaderResult& r) { return r.status == Status::Cancelled; });
    if (interrupted || cancelled) return kExitInterrupted;
    bool refused = false;
    for (const ReaderResult& r : results) {
        if (r.status == Status::Failed || r.status == Status::Unreachable) return kExitFailed;
        // Only noted, since a later reader may have failed, and 1 outranks 3.
        if (r.status == Status::Refused) refused = true;
    }
    return refused ? kExitRefused : kExitOk;
}

}  // namespace zv::cli

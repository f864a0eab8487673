#include "cli/results.h"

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
        case Status::Cancelled:
            return "cancelled";
        case Status::Read:
            return "read";
    }
    return "failed";
}

int ExitStatus(const std::vector<ReaderResult>& results, bool interrupted) {
    if (interrupted) return kExitInterrupted;
    bool refused = false;
    for (const ReaderResult& r : results) {
        if (r.status == Status::Failed || r.status == Status::Cancelled) return kExitFailed;
        if (r.status == Status::Refused) refused = true;
    }
    return refused ? kExitRefused : kExitOk;
}

}  // namespace zv::cli

// The module's one pre-flight verdict (update/preflight.h).
#include "update/preflight.h"

#include "library/reader/rlx_reader_module.h"
#include "update/controller_outcome.h"
#include "update/fwupd_module.h"
#include "update/record_set_check.h"

PreflightVerdict ZVDM_FwUpdModule::Preflight(const PreflightAsk& ask) {
    PreflightVerdict verdict;
    verdict.withoutWrites = ask.withoutWrites;
    verdict.asked = readerInfo;
    // The plan talks to nobody; the reader's information (filled by the caller) is all it reads.
    verdict.plan = PlanUpdates(firmwareUpdateData, readerInfo);
    if (ask.judgePlan) ask.judgePlan(verdict.plan);
    const auto refuse = [&](int code, std::string text) {
        verdict.kind = PreflightKind::Refused;
        verdict.code = code;
        verdict.text = std::move(text);
        return verdict;
    };
    const auto refusedByModule = [&](int code) {
        return refuse(code, lastErrorText.empty() ? GetErrorText(code) : lastErrorText);
    };
    // A reader that runs every version already is told so, whatever its port could install: a
    // file refused for the port alone would send the site to reconnect a reader for nothing.
    const bool upToDate = verdict.plan.possible && PlanIsDone(verdict.plan);
    const bool portWaived = ask.upToDateEnds && upToDate;

    // A file the site does not trust is refused before anything else is asked of the reader,
    // the more so before the check against it, which may write to it (a type-60 reader's block 48).
    if (const int rc = CheckFileSignature(); rc != 0) return refusedByModule(rc);
    // A signature says who made a file, not that this reader is to go back to it: where the site
    // trusts keys, an older version than the reader runs goes on only when asked for.
    if (signatureVerdict.judged && !allowOlder) {
        std::string older;
        for (const PlannedUpdate& u : verdict.plan.updates) {
            if (!OlderVersion(u.to, u.from)) continue;
            older += (older.empty() ? "" : ", ") + u.kind + ": the file carries " + PlainVersion(u.to) +
                     ", the Reader runs " + PlainVersion(u.from);
        }
        if (!older.empty()) {
            std::string text = "The firmware file is older than what the Reader runs (" + older +
                               "): a signed file goes back to an older version only when asked "
                               "(zv-update --allow-older).";
            SetLastErrorText(text, UPD_ERR_VERSION_CHANGE);
            std::string logLine = text;
            WriteLogLine(logLine, true);
            SetLastError(UPD_ERR_VERSION_CHANGE);
            return refuse(UPD_ERR_VERSION_CHANGE, std::move(text));
        }
    }
    if (const int rc = CheckFileAgainstReaderAs(ask.withoutWrites, portWaived, &verdict.misfit); rc != 0)
        return refusedByModule(rc);
    if (ask.wholeFile) {
        if (const RecordSetVerdict set = JudgeRecordSet(*this, portWaived); set.code != 0)
            return refuse(set.code, set.text);
        verdict.recordSetJudged = true;
        verdict.planReached = true;
        if (!verdict.plan.possible) {
            std::string why;
            for (const PlannedUpdate& u : verdict.plan.updates) {
                if (!u.possible) why += u.text;
            }
            if (why.empty()) why = verdict.plan.text;
            return refuse(UPD_ERR_READER_INFO_MISSING, why);
        }
    }
    verdict.kind = portWaived ? PreflightKind::UpToDate : PreflightKind::Ready;
    return verdict;
}

// The reader's word on a run's controllers: its information read back between two records (after
// a controller's restart) and after the run's last step, and the record of outcomes judged by it.
// The answers of a procedure say that an image went in; only the reader, asked after the run's last
// step, says that it runs it: a controller whose version it tells is updated where it then tells
// the file's version, one it does not tell where it answered at all, and a read-back that fails (no
// answer, the line or the reader gone, another reader type answering) leaves every confirmed
// controller not-running, with what to do. The driver calls these for every family; the wizard and
// zv-update render the record they judged.
#include <string>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "update/fwupd_module.h"
#include "update/procedures/transfer_session.h"
#include "update/update_plan.h"

namespace {

// A line of the driver: to the progress, then the same text (with its "\n") to the log.
void Tell(ZVDM_FwUpdModule& module, std::string text) {
    module.ReportProgress(text, true, PROGRESS_TEXT);
    module.WriteLogLine(text, true);
}

// A title whose line its end completes ("...OK").
void Begin(ZVDM_FwUpdModule& module, std::string title, bool toProgress) {
    if (toProgress) module.ReportProgress(title, false, PROGRESS_TEXT);
    module.WriteLogLine(title, false);
}

}  // namespace

const ReaderInfo* ZVDM_FwUpdModule::ReadBackInfo(std::string& why) {
    why.clear();
    ZVDM_RLXReaderModule* reader = ReaderObject();
    if (reader == nullptr) {
        why = "not read: no Reader";
        return nullptr;
    }
    TransferSession s(*this);
    const ReaderInfo* info = s.ReadReaderInfo(reader->GetProtocolFrame());
    if (info == nullptr || !info->IsModeValid(0x00)) {
        why = "not read: the Reader did not answer with its information";
        return nullptr;
    }
    // A reader of another type answering on the port is not the one the run wrote.
    if (info->GetReaderType() != readerInfo.GetReaderType()) {
        why = "not read: the Reader answers as reader type " + std::to_string(info->GetReaderType()) +
              ", not as the " + std::to_string(readerInfo.GetReaderType()) + " the update began with";
        return nullptr;
    }
    return info;
}

std::vector<std::string> ZVDM_FwUpdModule::VersionsOf(const ReaderInfo& info) {
    const UpdatePlan now = PlanUpdates(firmwareUpdateData, info);
    std::vector<std::string> versions;
    for (const PlannedUpdate& update : now.updates) versions.push_back(update.from);
    return versions;
}

void ZVDM_FwUpdModule::JudgeByReadBack() {
    // Nothing that changes a flash went out: every entry stands as the plan found it.
    if (!flashRecord.AnyTouched()) {
        flashRecord.Judge(nullptr);
        return;
    }
    Begin(*this, "Reading the Reader's information after the update...", true);
    // The read changes nothing and is answered whole: it goes out after a cancel as well, where the
    // reader answers in its firmware. Not where nothing can reach it, or where it may be booting.
    std::string why;
    const ReaderInfo* info = nullptr;
    if (SendingStopped()) {
        why = "not asked: nothing more is sent to the Reader in this run";
    } else if (flashRecord.ReaderMayBeInTerminal()) {
        // A frame of the host protocol would be typed into its bootloader terminal.
        why = "not asked: the Reader may still be in its bootloader terminal";
    } else if (flashRecord.ReaderMayRestart()) {
        // Not waited for after its restart: a request now would find it booting, or a connection
        // that is gone, and leave its answer owed to the next run.
        why = "not asked: the Reader restarts with its new firmware";
    } else {
        info = ReadBackInfo(why);
    }
    Tell(*this, why.empty() ? std::string("OK") : why);
    if (info == nullptr) {
        flashRecord.Judge(nullptr);
        return;
    }
    std::vector<std::string> versions = VersionsOf(*info);
    // A restart whose answer did not come, after which the reader still runs what it ran: the
    // restart was not taken. It is sent once more and waited for; the version read back then
    // decides (that restart is the run's last step).
    if (const auto again = flashRecord.RestartNotTaken(versions); again && !CancelInEffect()) {
        const std::optional<ControllerOutcome> c = flashRecord.Entry(again->index);
        Tell(*this, "The Reader still runs " +
                        (c ? c->kind + " " + c->from : std::string("its old firmware")) +
                        ": its restart was not answered and is sent once more");
        {
            TransferSession s(*this);
            // The device the wait opens again is the one the reader is on now.
            s.SaveUsbDeviceId();
            const int rc = s.Command(again->command);
            if (rc <= 0 && !CancelInEffect()) s.WaitForReader(again->wait);
        }
        Begin(*this, "Reading the Reader's information after its restart...", true);
        const ReaderInfo* after = nullptr;
        if (SendingStopped()) {
            why = "not asked: nothing more is sent to the Reader in this run";
        } else if (flashRecord.ReaderMayRestart()) {
            why = "not asked: the Reader restarts with its new firmware";
        } else {
            after = ReadBackInfo(why);
        }
        Tell(*this, after != nullptr ? std::string("OK") : why);
        if (after == nullptr) {
            flashRecord.Judge(nullptr);
            return;
        }
        versions = VersionsOf(*after);
    }
    flashRecord.Judge(&versions);
}

bool ZVDM_FwUpdModule::ToldAfterRestart(size_t entry, bool followed) {
    const bool awaits = flashRecord.AwaitsItsVersion(entry);
    if (!followed || CancelInEffect() || (!awaits && !flashRecord.Restarted(entry))) return true;
    // The read changes nothing, and goes out only where a frame would (no cancel, the line in step,
    // the reader answering in its firmware).
    if (!flashRecord.ReaderMayRestart() && !flashRecord.ReaderMayBeInTerminal() && !SendingStopped()) {
        Begin(*this, "Reading the Reader's versions after its restart...", false);
        std::string why;
        const ReaderInfo* info = ReadBackInfo(why);
        std::string done = info != nullptr ? "OK" : why;
        WriteLogLine(done, true);
        if (info != nullptr) flashRecord.VersionsAtReconnect(VersionsOf(*info));
    }
    return flashRecord.WholeAsLastRead(entry);
}

// The update driver: installs the controller images of the loaded firmware file on the
// connected reader, in file order, one procedure per record (update_dispatch.cpp), and stops
// at the first failure or at a cancel. After the last record it asks the reader for the
// result of the update, has the reader's word on every controller (read_back.cpp), tells the
// user what the reader's state calls for, and in the wizard beeps.
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/os/message_box.h"
#include "platform/os/shell.h"
#include "platform/os/time.h"
#include "platform/zvcom.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"
#include "update/procedures/session/session_parts.h"
#include "update/procedures/transfer_session.h"
#include "update/record_set_check.h"
#include "update/run_procedure.h"
#include "update/update_dispatch.h"
#include "update/update_plan.h"

namespace {

// Reader types that report no result of an update of their FPGA or RF controller.
bool WithoutResultQuery(unsigned type) {
    return type == 20 || (type >= 80 && type <= 86) || type == 89 || type == 100 || type == 111 ||
           type == 113 || type == 115 || type == 120;
}

constexpr const char* kBoxCaption = "Firmware Update";

constexpr const char* kFactoryNoteCallback =
    "\n\n"
    "###############################################################\n"
    "              I M P O R T A N T   N O T E !!\n"
    "Due to the significant Firmware Version step,\n"
    "all Configuration Parameters of the Reader are set\n"
    "to factory default values.\n"
    "The Reader was resetted with command CPU-Reset.\n"
    "###############################################################\n\n";

constexpr const char* kFactoryNoteBox =
    "             I M P O R T A N T   N O T E !!\n\n"
    "Due to the significant Firmware Version step,\n"
    "all Configuration Parameters of the Reader are set to\n"
    "factory default values.\n\n"
    "The Reader was resetted with command CPU-Reset.\n";

// The note's last line where a cancel kept the CPU reset from going out: the reader still
// runs with the configuration it had, and the user restarts it.
constexpr const char* kResetLine = "The Reader was resetted with command CPU-Reset.\n";
constexpr const char* kNotResetLine =
    "The update was cancelled before the CPU-Reset:\n"
    "please switch the Reader off and on.\n";

std::string NoteWithoutReset(const char* note) {
    std::string text = note;
    const size_t at = text.find(kResetLine);
    if (at != std::string::npos) text.replace(at, std::strlen(kResetLine), kNotResetLine);
    return text;
}

// What became of the controller a cancel stopped, as the run's record has it.
std::string CancelledText(const ControllerOutcome& c) {
    switch (c.outcome) {
        case Outcome::Untouched:
        case Outcome::UpToDate:
            return " cancelled before its flash was changed";
        case Outcome::Updated:
            if (RunsVersion(c.now, c.to))
                return " cancelled after its image was written and checked: the Reader runs it";
            return " cancelled after its image was written and checked: the Reader runs it from its next "
                   "restart on (detect the Reader again once it answers)";
        case Outcome::Incomplete:
        case Outcome::Erased:
        case Outcome::NotRunning:
            break;
    }
    return " cancelled: " + c.advice;
}

// The module whose cancel ends the port libraries' waits on this thread (none: no check).
thread_local const ZVDM_FwUpdModule* t_checkedRun = nullptr;

int WaitsEnd(void* module) {
    return static_cast<ZVDM_FwUpdModule*>(module)->CancelTakesEffect() ? 1 : 0;
}

void SetWaitCheck(ZvHostWaitCancel check, void* user) {
    ZVCOM_SetWaitCancel(check, user);
    ZVTCP_SetWaitCancel(check, user);
    ZVUSB_SetWaitCancel(check, user);
}

}  // namespace

ZVDM_FwUpdModule::RunWaitCheck::RunWaitCheck(ZVDM_FwUpdModule& module) {
    if (t_checkedRun == &module) return;
    t_checkedRun = &module;
    set_ = true;
    SetWaitCheck(WaitsEnd, &module);
}

ZVDM_FwUpdModule::RunWaitCheck::~RunWaitCheck() {
    if (!set_) return;
    t_checkedRun = nullptr;
    SetWaitCheck(nullptr, nullptr);
}

ZVDM_FwUpdModule::BoundedWaitCheck::BoundedWaitCheck(ZVDM_FwUpdModule& module,
                                                     const zv::os::Deadline* deadline)
    : module_(module), deadline_(deadline) {
    SetWaitCheck(&BoundedWaitCheck::Ends, this);
}

ZVDM_FwUpdModule::BoundedWaitCheck::~BoundedWaitCheck() {
    if (t_checkedRun != nullptr) {
        SetWaitCheck(WaitsEnd, const_cast<ZVDM_FwUpdModule*>(t_checkedRun));
    } else {
        SetWaitCheck(nullptr, nullptr);
    }
}

int ZVDM_FwUpdModule::BoundedWaitCheck::Ends(void* check) {
    const auto* self = static_cast<const BoundedWaitCheck*>(check);
    if (self->deadline_ != nullptr && self->deadline_->Expired()) return 1;
    return self->module_.CancelTakesEffect() ? 1 : 0;
}

int ZVDM_FwUpdModule::ExecuteUpdates() {
    if (ReaderObject() == nullptr) return SetLastError(ZVDM_ERR_NULL_POINTER);
    ResetRunState();
    // The record of what the run does to each controller, before anything is sent.
    BeginOutcomes();
    const RunWaitCheck waits(*this);
    ZVDM_RLXReaderModule& reader = *ReaderObject();
    const unsigned readerType = reader.GetReaderType();
    const ControllerRecordMap& records = controllerMap();
    const UpdateSequence sequence = updateSequence();
    const int recordCount = static_cast<int>(records.size());
    severalItems = recordCount > 1 ? 1 : 0;
    std::map<ControllerType, int> picked;  // records of FPGA, RFC and ACC handed out so far
    bool bootloaderWanted = false;

    // A line of the driver: to the progress, then the same text (with its "\n") to the log.
    const auto report = [this](std::string text) {
        ReportProgress(text, true, PROGRESS_TEXT);
        WriteLogLine(text, true);
    };
    const auto skipped = [&](ControllerType type, const char* reason) {
        report("Update of " + ControllerDisplayName(type) + " skipped: " + reason);
    };
    // The note owed to the user when the reader fell back to its factory defaults. Its CPU
    // reset changes the reader and goes out only while no cancel is in effect; the note is
    // told all the same (to the log as well after a cancel, whose log is kept), and once.
    const auto tellFactoryDefaults = [&] {
        if (!factoryDefaultsNote) return;
        const bool reset = !CancelInEffect();
        if (reset) {
            // Once it goes out its answer is waited for: a cancel meanwhile finds the reader reset.
            SessionParts s(*this);
            s.road.AnsweredWhole([&] { return s.road.Query(0x63); });
        }
        if (runMode == RUN_FILE_CALLBACK) {
            std::string text =
                reset ? std::string(kFactoryNoteCallback) : NoteWithoutReset(kFactoryNoteCallback);
            ReportProgress(text, true, PROGRESS_TEXT);
        } else if (runMode == RUN_WIZARD) {
            zv::os::MessageBox(reset ? kFactoryNoteBox : NoteWithoutReset(kFactoryNoteBox).c_str(),
                               kBoxCaption, zv::os::kMbOk);
        }
        if (!reset) {
            std::string text = NoteWithoutReset(kFactoryNoteCallback);
            WriteLogLine(text, true);
        }
        factoryDefaultsNote = 0;
    };

    // How the run came to its end.
    enum class End : uint8_t { Refused, Cancelled, Failed, Completed };
    // A cancel came after the last record had finished (told once, where it was noticed).
    bool toldLateCancel = false;
    // Every way out once the run has begun: the reader's word on every controller (read_back.cpp),
    // the line of the controller the run stopped at, the notes owed, one line per controller, and
    // the wizard's three beeps after a run without error. A run whose records all ended without
    // error still fails when a controller is left neither old nor new, or not known to run its new
    // image (the code of the step that left it so).
    const auto finish = [&](int result, End end, std::optional<size_t> stopped = std::nullopt,
                            size_t notStartedFrom = 0) {
        JudgeByReadBack();
        const std::optional<ControllerOutcome> at =
            stopped ? flashRecord.Entry(*stopped) : std::optional<ControllerOutcome>();
        if (end == End::Cancelled) {
            if (at) report("Update of " + at->kind + CancelledText(*at));
            for (size_t i = notStartedFrom; i < sequence.size(); ++i) {
                if (records.count(sequence[i]) != 0)
                    report("Update of " + ControllerDisplayName(sequence[i]) +
                           " not started: the update was cancelled");
            }
            tellFactoryDefaults();
        } else if (end == End::Failed) {
            if (at && !IsWhole(at->outcome)) report("Update of " + at->kind + " failed: " + at->advice);
        } else if (end == End::Completed) {
            tellFactoryDefaults();
        }
        const std::vector<ControllerOutcome> outcomes = flashRecord.Outcomes();
        // A file refused before anything changed a flash needs no word on each controller.
        if (end != End::Refused || flashRecord.AnyTouched())
            for (const ControllerOutcome& c : outcomes) report(OutcomeLine(c));
        if (result == 0 && !AllWhole(outcomes)) {
            result = flashRecord.OwedCode();
            NoteFailed();
            SetLastError(result);
        }
        // The record of the end, which the log's last lines and the views tell.
        RunEndKind kind = RunEndKind::Failed;
        if (result == 0) {
            kind = toldLateCancel ? RunEndKind::CancelledAfterLastRecord : RunEndKind::Completed;
        } else if (end == End::Cancelled) {
            kind = RunEndKind::Cancelled;
        }
        runEnd = {kind, result};
        // The sound that calls the user back to the window. A run without one (the command line,
        // a site's tools over many readers) gets no bell and no pause per reader.
        if (result == 0 && runMode == RUN_WIZARD) {
            zv::os::Beep(220, 100);
            zv::os::Beep(440, 100);
            zv::os::Beep(880, 100);
        }
        return result;
    };
    // A cancel is a promise that nothing more is written to the reader: no record starts
    // after it, and the log names the record it stopped and every record left out.
    const auto cancelled = [&](std::optional<size_t> stopped, size_t next) {
        return finish(SetLastError(UPD_ERR_CANCELED), End::Cancelled, stopped, next);
    };

    // The whole file is judged before its first frame: a file refused at a later record must
    // not leave the reader with the earlier ones installed. A run given the verdict of its caller
    // that judged them (Preflight with the whole file) does not judge them again.
    if (const RecordSetVerdict verdict = recordSetJudgedForRun_ ? RecordSetVerdict{} : JudgeRecordSet(*this);
        verdict.code != 0) {
        report(verdict.text);
        return finish(SetLastError(verdict.code), End::Refused);
    }
    // An answer an earlier, cancelled run still owes is waited for before this run's first
    // frame, and not without a word; a cancel meanwhile starts no record.
    if (const int rc = SettleConnection(true); rc == UPD_ERR_CANCELED) {
        return cancelled(std::nullopt, 0);
    } else if (rc < 0) {
        return finish(SetLastError(rc), End::Refused);
    }

    for (size_t index = 0; index < sequence.size(); ++index) {
        const ControllerType type = sequence[index];
        SetCurrentBank(false, 0);
        auto [first, last] = records.equal_range(type);
        const int count = static_cast<int>(std::distance(first, last));
        if (count == 0) continue;

        FirmwareControllerRecord* record = nullptr;
        if (count == 1) {
            record = first->second.get();
        } else if (PickedOneAtATime(type)) {
            int& pick = picked[type];
            if (pick >= count) return finish(UPD_ERR_MULTIPLE_BANKS, End::Refused);
            record = std::next(first, pick)->second.get();
            ++pick;
            if (type == CONTROLLER_ACC) record->bankNumber = static_cast<uint32_t>(pick);
        } else {
            return finish(UPD_ERR_MULTIPLE_BANKS, End::Refused);
        }
        if (type == CONTROLLER_FPGA || type == CONTROLLER_RFC) {
            SetCurrentBank(record->hasBankNumber, static_cast<int>(record->bankNumber));
        } else if (type == CONTROLLER_ACC && count > 1) {
            SetCurrentBank(false, static_cast<int>(record->bankNumber));
        }

        reconnectAfterReset = 0;
        std::string empty;
        WriteLogLine(empty, true);
        ++updateCounter;
        // The record's entry in the run's record: the updates in the order the plan found them.
        const size_t entry = static_cast<size_t>(updateCounter.load() - 1);
        if (updateCounter > 1) report("");
        if (sequence.size() > 1) report("Update " + std::to_string(updateCounter.load()) + ":");

        const DispatchRow* row =
            FindDispatchRow(type, readerType, FactsOf(*record, reader.GetReaderInfo(), readerInfo));
        if (row == nullptr) {
            if (!IsKnownControllerType(type))
                return finish(SetLastError(UPD_ERR_UNSUPPORTED_CONTROLLER), End::Refused);
            skipped(type,
                    ("no update of this controller for reader type " + std::to_string(readerType)).c_str());
            continue;
        }
        if (row->action == DispatchAction::Skip) {
            skipped(type, "this program has no update for this controller");
            continue;
        }
        if (row->action == DispatchAction::Refuse)
            return finish(SetLastError(UPD_ERR_DEVICE_INFO_REQUIREMENTS), End::Refused);

        if (row->action == DispatchAction::Run && type == CONTROLLER_BL && readerType == 64) {
            const bool extended = WizardFrame() != nullptr && WizardFrame()->IsExtended();
            bootloaderWanted = bootloaderWanted || BootloaderUpdateWanted(*record, readerInfo, extended);
            if (!bootloaderWanted) {
                report("Firmware Update of BL not nessesary");
                continue;
            }
        }

        if (!imagesPrepared && sharedFile && record->sharedData && row->conversion != Conversion::None) {
            // The file read once for many readers: its converted image, made once for all.
            if (const int converted = ConvertSharedImage(type, row->conversion, *record); converted < 0)
                return finish(SetLastError(converted), End::Refused);
        } else if (!imagesPrepared) {
            int converted = 0;
            switch (row->conversion) {
                case Conversion::None:
                    break;
                case Conversion::S2:
                    converted = ConvertS2Records(type, false, 0);
                    break;
                case Conversion::S3:
                    converted = ConvertS3Records(type, false, 0);
                    break;
                case Conversion::S3Banked:
                    converted = ConvertS3Records(type, record->hasBankNumber != 0, record->bankNumber);
                    break;
                case Conversion::IntelHex:
                    converted = ConvertIntelHex(type);
                    break;
            }
            if (converted < 0) return finish(SetLastError(converted), End::Refused);
        }
        if (row->action == DispatchAction::ConvertOnly) {
            skipped(type, "the bootloader of this reader revision is not updated");
            if (GetLastError() != 0) return finish(GetLastError(), End::Refused);
            continue;
        }

        // Between two records: a cancel given while the last one ran (or held off until it
        // was finished) ends the run before this one sends anything. A record that is passed
        // over sends nothing and does not count.
        if (CancelInEffect()) return cancelled(std::nullopt, index);

        const bool followed = severalItems && updateCounter < recordCount;
        if (type == CONTROLLER_ACC) {
            // The ACC's reset restarts the reader: it is waited for, the last record's too, so that
            // the version read back after the run says whether it runs its new image.
            reconnectAfterReset = 1;
        } else {
            reconnectAfterReset = (reconnectAlways || followed) ? 1 : 0;
        }
        if (IsModuleBankCode(type)) SetBankCode(static_cast<int>(type));

        // A row of the journal of installs says the controller is being written before anything
        // goes to it; where only the history can judge it and that row cannot be written, nothing
        // goes to it.
        if (const int journaled = JournalWriteBegins(entry); journaled != 0)
            return finish(journaled, End::Failed);
        EnterOutcome(entry, *record, row);
        if (row->family != nullptr) {
            RunProcedure(row->Steps(), *this);
        } else {
            // A procedure of a later version of this program: never a silent success.
            report("Update of " + ControllerDisplayName(type) +
                   " is not supported yet by this program version");
            NoteFailed();
            SetLastError(UPD_ERR_UNSUPPORTED_CONTROLLER);
        }
        LeaveOutcome();
        const int result = GetLastError();
        if (result == UPD_ERR_CANCELED) return cancelled(entry, index + 1);
        // Between two records, once a controller was restarted (or its image awaits the reader's
        // word): a controller the reader's word (or the lack of one) does not show whole ends the
        // run here, as a failed procedure does: the next record is not sent to a reader in that
        // state.
        bool recordFollows = false;
        for (size_t next = index + 1; next < sequence.size() && !recordFollows; ++next)
            recordFollows = records.count(sequence[next]) != 0;
        if (result == 0 && !ToldAfterRestart(entry, recordFollows)) {
            NoteFailed();
            return finish(SetLastError(flashRecord.OwedCode()), End::Failed, entry);
        }
        // Once a frame that changes its flash went out, a failure (a lost answer among them) may
        // leave the controller neither old nor new: the line of the record says so.
        if (result != 0) return finish(result, End::Failed, entry);
    }
    // A cancel after the last record finished changes nothing of what was installed: the run
    // ends as its records did, and nothing more is sent to the reader.
    const auto lateCancel = [&] {
        if (!CancelInEffect()) return false;
        if (!toldLateCancel) report("The update was cancelled after its last record had finished");
        toldLateCancel = true;
        return true;
    };

    // ---- completion -------------------------------------------------------------------------
    bool queryResult = false;
    for (const auto& [type, record] : records) {
        if (type != CONTROLLER_FPGA && type != CONTROLLER_RFC) continue;
        if (WithoutResultQuery(readerType)) {
            queryResult = false;
        } else if ((readerType == 62 || readerType == 63) && readerInfo.IsModeValid(0x10) &&
                   (readerInfo.HardwareInfo[7] & 0x20) != 0) {
            // The Bluetooth handheld finishes its update only after its button was pressed.
            if (runMode == RUN_WIZARD && !lateCancel()) {
                const std::string text =
                    std::string("The Handheld-Reader ") + reader.GetReaderName() +
                    "-B with Bluetooth interface\n" + "is now updated.\n\n" +
                    "To finish the update process press the button at the Reader shortly,\n" +
                    "wait until the Reader is reconnected and then close this message dialog.";
                zv::os::MessageBox(text, kBoxCaption, zv::os::kMbOk);
                zv::os::SleepMs(1000);
                TransferSession s(*this);
                if (s.ReadConfigBlock(1) == 0x10) NoteFactoryDefaults(true);
            }
            queryResult = true;
        } else {
            queryResult = true;
        }
    }

    if (queryResult && !lateCancel()) {
        // A read that changes nothing is answered whole: a cancel meanwhile does not lose it.
        SessionParts s(*this);
        reader.SetUInt8("03 10 07 00 01 00 00", 0x20);
        if (s.road.AnsweredWhole([&] { return s.road.Read(0x6E); }) == 0) {
            char text[32] = {};
            reader.GetBytes("03 10 07 01 31 00 00", reinterpret_cast<uint8_t*>(text), 31);
            report(std::string("\n>> Result of Firmware Update: ") + std::string(text, ::strnlen(text, 31)));
        }
    }

    lateCancel();
    return finish(SetLastError(0), End::Completed);
}

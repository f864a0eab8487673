// The module as the run its sessions are made over (update/procedures/session/run_host.h): each
// operation over the members of its concern, so that no part of a session reads or writes them.
#include "update/fwupd_module.h"

// ---- what the run tells ------------------------------------------------------------------------

void ZVDM_FwUpdModule::ReportRunProgress(std::string* text, bool lineEnd, int kind) {
    ReportProgress(text, lineEnd, kind);
}

void ZVDM_FwUpdModule::WriteRunLog(std::string& text, bool lineEnd) {
    WriteLogLine(text, lineEnd);
}

// ---- the procedure's result --------------------------------------------------------------------

void ZVDM_FwUpdModule::SetRunError(int code) {
    SetLastError(code);
}

int ZVDM_FwUpdModule::RunError() const {
    return GetLastError();
}

void ZVDM_FwUpdModule::MarkRunFailed() {
    failed = 1;
}

bool ZVDM_FwUpdModule::RunFailed() const {
    return failed.load() != 0;
}

std::string ZVDM_FwUpdModule::RunErrorText(int code) {
    return GetErrorText(code);
}

// ---- the run's state ---------------------------------------------------------------------------

RunFields ZVDM_FwUpdModule::RunState() const {
    return RunFields{.readerInfo = readerInfo,
                     .reconnectAfterReset = reconnectAfterReset != 0,
                     .bankDefined = bankDefined != 0,
                     .currentBank = currentBank,
                     .bankCode = bankCode,
                     .maxTimeout = maxTimeout,
                     .packetLength = packetLength,
                     .currentPacket = currentPacket,
                     .totalPackets = totalPackets,
                     .runMode = runMode};
}

const ControllerRecordMap& ZVDM_FwUpdModule::FileRecords() const {
    return firmwareUpdateData.controllerRecords;
}

void ZVDM_FwUpdModule::NoteFactoryDefaults(bool note) {
    factoryDefaultsNote = note ? 1 : 0;
}

void ZVDM_FwUpdModule::SetMaxTimeout(int ms) {
    maxTimeout = ms;
}

void ZVDM_FwUpdModule::SetPacketTotal(int total) {
    totalPackets = total;
}

void ZVDM_FwUpdModule::SetPacketLength(int length) {
    packetLength = length;
}

void ZVDM_FwUpdModule::RestartPacketCount() {
    currentPacket = 0;
}

void ZVDM_FwUpdModule::CountPacket() {
    ++currentPacket;
}

void ZVDM_FwUpdModule::CorrectReaderRevision(uint8_t revision) {
    // Byte 13 of the RF controller's information (mode 0x00) is the reader's revision.
    readerInfo.RfcInfo[13] = revision;
}

void ZVDM_FwUpdModule::CorrectPortTypes(uint8_t ports) {
    // Byte 7 of the hardware information (mode 0x10) holds the port kinds.
    readerInfo.HardwareInfo[7] = ports;
}

// ---- the stop ----------------------------------------------------------------------------------

bool ZVDM_FwUpdModule::RunCancelInEffect() const {
    return CancelInEffect();
}

bool ZVDM_FwUpdModule::RunCancelTakesEffect() const {
    return CancelTakesEffect();
}

uint32_t ZVDM_FwUpdModule::RunCancelRequestMark() const {
    return CancelRequestMark();
}

void ZVDM_FwUpdModule::DeclineRunCancel(uint32_t mark) {
    DeclineCancel(mark);
}

std::optional<HeldStop> ZVDM_FwUpdModule::RunHeldStop() const {
    return HeldStopNow();
}

StopRule& ZVDM_FwUpdModule::RunStopRule() {
    return stopRule;
}

const std::atomic<uint8_t>* ZVDM_FwUpdModule::RunCancelRequest() const {
    return &cancelRequested;
}

// ---- the line ----------------------------------------------------------------------------------

bool ZVDM_FwUpdModule::RunSendingStopped() const {
    return SendingStopped();
}

void ZVDM_FwUpdModule::StopRunSending() {
    StopSending();
}

bool ZVDM_FwUpdModule::RunLineInStep() {
    return LineInStep();
}

// ---- the reader, the settings and the run's record ---------------------------------------------

ZVDM_RLXReaderModule* ZVDM_FwUpdModule::RunReader() const {
    return ReaderObject();
}

const FwUpdSettings& ZVDM_FwUpdModule::RunSettings() const {
    return settings;
}

FlashRecord& ZVDM_FwUpdModule::RunRecord() {
    return flashRecord;
}

bool ZVDM_FwUpdModule::OpenWithinBound(const zv::os::Deadline* deadline, const std::function<bool()>& open) {
    const BoundedWaitCheck check(*this, deadline);
    return open();
}

// The operations of the run that only its sessions use (update/procedures/session/run_host.h):
// each over the members of its concern, so that no part of a session reads or writes them. The
// operations the module's callers use as well are the module's own, where their concern lives.
#include <utility>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "update/fwupd_module.h"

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

void ZVDM_FwUpdModule::SetMaxTimeout(int ms) {
    maxTimeout = ms;
}

void ZVDM_FwUpdModule::SetPacketTotal(int total) {
    totalPackets = total;
}

void ZVDM_FwUpdModule::SetPacketLength(int length) {
    packetLength = length;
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

bool ZVDM_FwUpdModule::RecordHoldsStop() const {
    return stopRule.RecordHolds(flashRecord, SendingStopped());
}

void ZVDM_FwUpdModule::LiftHold() {
    stopRule.Lift();
}

void ZVDM_FwUpdModule::EnterWayBack() {
    stopRule.EnterWayBack();
}

void ZVDM_FwUpdModule::LeaveWayBack() {
    stopRule.LeaveWayBack();
}

void ZVDM_FwUpdModule::BeginGivingBack(std::string from) {
    stopRule.BeginGivingBack(std::move(from));
}

void ZVDM_FwUpdModule::EndGivingBack() {
    stopRule.EndGivingBack();
}

void ZVDM_FwUpdModule::WaitBegins(const std::string& what, int64_t boundMs) {
    stopRule.WaitBegins(what, boundMs);
}

void ZVDM_FwUpdModule::WaitEnds() {
    stopRule.WaitEnds();
}

// ---- the reader --------------------------------------------------------------------------------

int ZVDM_FwUpdModule::DetectBaudRate(int timeoutMs, int searchMode) {
    if (ReaderObject() == nullptr) return ZVDM_ERR_NULL_POINTER;
    // The search looks at the request itself: a cancel asked for ends it, held off or not.
    return ReaderObject()->DetectBaudRate(&cancelRequested, timeoutMs, searchMode, nullptr, nullptr);
}

bool ZVDM_FwUpdModule::OpenWithinBound(const zv::os::Deadline* deadline, const std::function<bool()>& open) {
    const BoundedWaitCheck check(*this, deadline);
    return open();
}

// ---- the run's record of outcomes --------------------------------------------------------------

void ZVDM_FwUpdModule::RecordSent(FlashRoad road, uint8_t target, uint8_t code, bool last) {
    flashRecord.Sent(road, target, code, last);
}

void ZVDM_FwUpdModule::RecordAnswered(FlashRoad road, uint8_t target, uint8_t code, bool last,
                                      FlashAnswer answer) {
    flashRecord.Answered(road, target, code, last, answer);
}

void ZVDM_FwUpdModule::RecordWithdrawn() {
    flashRecord.Withdraw();
}

void ZVDM_FwUpdModule::RecordTerminalSent(std::span<const uint8_t> bytes) {
    flashRecord.TerminalSent(bytes);
}

void ZVDM_FwUpdModule::RecordTerminalReceived(std::span<const uint8_t> bytes) {
    flashRecord.TerminalReceived(bytes);
}

void ZVDM_FwUpdModule::RecordReaderAnswered() {
    flashRecord.ReaderAnswered();
}

void ZVDM_FwUpdModule::RecordReaderNotBack() {
    flashRecord.ReaderNotBack();
}

void ZVDM_FwUpdModule::RecordNotWritten(const std::string& why) {
    flashRecord.NotWritten(why);
}

bool ZVDM_FwUpdModule::CurrentUpdated() const {
    return flashRecord.CurrentUpdated();
}

bool ZVDM_FwUpdModule::CurrentTouched() const {
    return flashRecord.CurrentTouched();
}

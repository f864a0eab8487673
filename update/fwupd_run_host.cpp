// The operations of the run that only its sessions use (update/procedures/session/run_host.h):
// each over the members of its concern, so that no part of a session reads or writes them. The
// operations the module's callers use as well are the module's own, where their concern lives.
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

StopRule& ZVDM_FwUpdModule::RunStopRule() {
    return stopRule;
}

const std::atomic<uint8_t>* ZVDM_FwUpdModule::RunCancelRequest() const {
    return &cancelRequested;
}

// ---- the reader and the run's record -----------------------------------------------------------

FlashRecord& ZVDM_FwUpdModule::RunRecord() {
    return flashRecord;
}

bool ZVDM_FwUpdModule::OpenWithinBound(const zv::os::Deadline* deadline, const std::function<bool()>& open) {
    const BoundedWaitCheck check(*this, deadline);
    return open();
}

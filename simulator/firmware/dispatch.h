#pragma once
// Which update procedures reach a reader of a given type: the reader's dispatch row. The
// update program picks one procedure per controller record by the controller and the
// reader type; the simulated reader uses the same rows to know which transfer targets it
// has and in which manner each of them talks (packet limits, activate forms, packet
// numbers).
#include <cstdint>
#include <vector>

namespace zv::sim::fw {

enum class Procedure : uint8_t {
    Acc,
    AccPartitions,
    AccSingleImage,
    Fpga,
    RfcFpga,
    KeyboardController,
    RfcType82,
    RfcType86,
    RfcType89,
    RfcType13,
    RfcType20,
    RfcType43,
    RfcBanks,
    RfcType54,
    RfcType50,
    RfcType64,
    RfcType62,
    ModuleBank,
    BlType84,
    BlType89,
    BlType43,
    BlType45,
    BlType64,
    GpcType44,
    GpcType43,
    LedController,
    UpcController,
    WlanKermit,
    WlanType64,
    BarcodeEngine,
    RfcXmodem,
};

struct ProcedureInfo {
    Procedure procedure;
    const char* name;      // "UpdateAcc"
    uint8_t controller;    // controller type of the firmware file: 1 FPGA, 2 RFC, 3 ACC, ...
    uint8_t target;        // UpdateTarget byte; 0 for the XMODEM transfer
    uint16_t packetLimit;  // largest packet length the procedure accepts; 128 for XMODEM
    uint16_t serialCap;    // packet length on a serial port when the reader offers more; 0: none
};

const ProcedureInfo& InfoOf(Procedure p);

// The procedures that serve a reader type, one per controller it may carry (both ACC
// procedures of types 44 and 94; no RFC or bootloader entry for type 86 with a
// ReaderRevision other than 0 and 1, which the program refuses). The module-bank
// procedure serves every type.
std::vector<Procedure> DispatchRow(uint16_t readerType, uint8_t readerRevision);

}  // namespace zv::sim::fw

// The FPGA (target 0x01). Where it is a controller of its own (UpdateFpga) the last packet
// goes into its memory and a reset of the target memory loads it; the reader runs it after
// the next restart (the host restarts the RF controller with 0x63 when the record asks for
// it). On types 44 and 94 the image is the RF controller's and the FPGA's together
// (UpdateRfcFpga): it is written by an update-flash step, the reset of the target memory
// restarts the reader, which then reports the image's version as its RF controller's software
// revision (and its FPGA's).
#include "simulator/firmware/registry.h"
#include "simulator/firmware/transfer_target.h"

namespace zv::sim::fw {

std::unique_ptr<Target> MakeFpgaTarget(const TargetSetup& setup) {
    const Procedure* procedure = nullptr;
    for (const Procedure& p : setup.row)
        if (p == Procedure::Fpga || p == Procedure::RfcFpga) procedure = &p;
    if (!procedure) return nullptr;
    const bool combined = *procedure == Procedure::RfcFpga;
    TransferRules rules;
    rules.controller = Controller::Fpga;
    rules.name = combined ? "RFC/FPGA" : "FPGA";
    rules.packetLimit = InfoOf(*procedure).packetLimit;
    rules.deleteFirst = true;
    rules.flashStep = combined;
    rules.resetReboots = combined;
    return std::make_unique<TransferTarget>(std::move(rules), setup.settings);
}

}  // namespace zv::sim::fw

#include "update/run_procedure.h"

#include "update/fwupd_module.h"
#include "update/procedures/transfer_session.h"

int RunProcedure(UpdateProcedure procedure, ZVDM_FwUpdModule& module) {
    if (procedure == nullptr) return 0;
    // The module is the run its session is made over.
    TransferSession s(module.AsRunHost());
    if (!s.HasReader()) return 0;
    return procedure(s);
}

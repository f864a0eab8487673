#include "update/run_procedure.h"

#include "update/procedures/transfer_session.h"

int RunProcedure(UpdateProcedure procedure, ZVDM_FwUpdModule& module) {
    if (procedure == nullptr) return 0;
    TransferSession s(module);
    if (!s.HasReader()) return 0;
    return procedure(s);
}

#pragma once
// The one place a procedure meets the run: the engine makes the procedure's session from the
// update module and hands the procedure that session alone, so nothing of the module (its reader
// object, its fields, its port) is within a procedure's reach.
#include "update/procedures/procedures.h"

class ZVDM_FwUpdModule;

// Runs `procedure` in a session of its own over `module`. A module without a reader gets -121
// (ZVDM_ERR_NULL_POINTER) and `failed`, and the procedure is not called. The procedure's result
// (always 0: its outcome is the module's last error and `failed`).
int RunProcedure(UpdateProcedure procedure, ZVDM_FwUpdModule& module);

#pragma once
// The families' steps by the names their families give them (UpdateAcc, UpdateRfcXmodem, ...), for
// the tests that run one family's steps alone on a session: RunProcedure(UpdateAcc, rig.module).
#include "update/procedures/family.h"

#define ZV_FAMILY(name) inline const UpdateProcedure Update##name = k##name##Family.steps;
#include "update/procedures/family_list.h"
#undef ZV_FAMILY

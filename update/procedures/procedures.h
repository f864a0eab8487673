#pragma once
// A family's steps. Each takes the session the engine made for it (never the update module: what
// it may do to the reader and to the run is what the session offers), returns 0 on every path and
// leaves its outcome in the session's result (0, or the code of the failure) and its `failed` flag.
// The update driver runs the steps of the family the dispatch table finds for a controller record
// of the firmware file (update/update_dispatch.cpp) and stops the run at the first non-zero last
// error. The steps are named by their family (family.h) and are their own file's alone.
class TransferSession;

using UpdateProcedure = int (*)(TransferSession& s);

// The steps of a family whose procedure several families share, told apart by a description of
// their own (the bootloaders, the RF controllers' loaders, the accessories): a family's
// `.steps = StepsOf<Member, UpdateBootloader, kType84>`.
template <typename Member, int (*Procedure)(TransferSession&, const Member&), const Member& kMember>
int StepsOf(TransferSession& s) {
    return Procedure(s, kMember);
}

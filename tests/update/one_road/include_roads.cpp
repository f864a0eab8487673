// One procedure-like object per INCLUDE_ROAD case, each reading a header beyond what a procedure
// is handed, for the check of the headers the procedures' objects really read
// (cmake/ZvProcedureIncludesCheck.cmake). The objects are only read, never linked. Case 0 reads
// none and must pass.
#include "update/procedures/transfer_session.h"

#if INCLUDE_ROAD == 0
int SideRoad(TransferSession& s) {
    return s.Query(0x74);
}
#elif INCLUDE_ROAD == 1
// The session's parts by a computed name: no include line names them.
#define ZV_PARTS_HEADER "update/procedures/session/session_parts.h"
#include ZV_PARTS_HEADER
int SideRoad(SessionParts& parts) {
    return parts.road.ReaderType() != 0 ? 1 : 0;
}
#elif INCLUDE_ROAD == 2
// A helper from outside the procedures' folder, by a relative path.
#include "../../../update/record_set_check.h"
int SideRoad() {
    return 0;
}
#elif INCLUDE_ROAD == 3
// The update module, its name built by the preprocessor.
#define ZV_HEADER(name) <update/name.h>
#include ZV_HEADER(fwupd_module)
int SideRoad() {
    return 0;
}
#else
#error "INCLUDE_ROAD names no case"
#endif

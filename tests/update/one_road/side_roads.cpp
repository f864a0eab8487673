// One procedure-like object per SIDE_ROAD case, each taking one road to the reader around the
// session, for the build's check of the procedures' objects (cmake/ZvOneRoadCheck.cmake). The
// objects are only read, never linked. Case 0 takes none and must pass.
#include <dlfcn.h>

#include "library/reader/rlx_reader_module.h"
#include "update/fwupd_module.h"
#include "update/procedures/transfer_session.h"
// A port library's header by a relative path: the check reads symbols, not include lines.
#include "../../../platform/zvcom.h"

#if SIDE_ROAD == 0
// Through the session only.
int SideRoad(TransferSession& s) {
    return s.Query(0x74);
}
#elif SIDE_ROAD == 1
// A port library called through a pointer to it.
int SideRoad(const uint8_t* frame, int length, uint8_t* answer) {
    auto* send = &ZVCOM_Transceive;
    return send(1, frame, length, answer, 64);
}
#elif SIDE_ROAD == 2
// A port library's function found by name.
int SideRoad(const uint8_t* frame, int length, uint8_t* answer) {
    auto* send = reinterpret_cast<decltype(&ZVCOM_Transceive)>(dlsym(RTLD_DEFAULT, "ZVCOM_Transceive"));
    return send(1, frame, length, answer, 64);
}
#elif SIDE_ROAD == 3
// A port library's function from the reader object's own lookup.
int SideRoad(ZVDM_RLXReaderModule& reader, const uint8_t* frame, int length, uint8_t* answer) {
    auto* send = reinterpret_cast<decltype(&ZVCOM_Transceive)>(reader.GetComLibFunction(FN_ZVCOM_Transceive));
    return send(reader.GetPortHandle(), frame, length, answer, 64);
}
#elif SIDE_ROAD == 4
// The module's reader object, whose host commands go around the session.
int SideRoad(ZVDM_FwUpdModule& module) {
    return module.ReaderObject()->SendCommand(0x80);
}
#elif SIDE_ROAD == 5
// The reader object handed in whole (as a file check once held it).
int SideRoad(ZVDM_RLXReaderModule& reader) {
    return reader.QueryReaderInfo(0) != nullptr ? 0 : -1;
}
#elif SIDE_ROAD == 6
// The road's port handle, through a road of its own (the session's is out of reach).
#include "update/procedures/session/reader_road.h"
class OwnRoad : public ReaderRoad {
  public:
    using ReaderRoad::ReaderRoad;
    int Handle() const { return PortHandle(); }
};
int SideRoad(ZVDM_FwUpdModule& module) {
    ProcedureTexts texts(module.AsRunHost());
    return OwnRoad(module.AsRunHost(), texts).Handle();
}
#elif SIDE_ROAD == 7
// The reader object handed in, asked by its virtual members only (no symbol of theirs).
int SideRoad(ZVDM_RLXReaderModule& reader) {
    return reader.GetPortHandle() > 0 ? reader.SendCommand(0x80) : -1;
}
#elif SIDE_ROAD == 8
// The run's record of outcomes written by a road of its own: terminal bytes that never went out.
#include "update/procedures/session/reader_road.h"
class OwnRoad : public ReaderRoad {
  public:
    using ReaderRoad::ReaderRoad;
    void Confirm() {
        static constexpr uint8_t kTyped[] = {'U'};
        RecordTerminalSent(kTyped);
    }
};
void SideRoad(ZVDM_FwUpdModule& module) {
    ProcedureTexts texts(module.AsRunHost());
    OwnRoad(module.AsRunHost(), texts).Confirm();
}
#elif SIDE_ROAD == 9
// A port library's function found by name through the loader's list of loaded objects.
#include <link.h>
int SideRoad() {
    return _r_debug.r_map != nullptr ? 1 : 0;
}
#else
#error "SIDE_ROAD names no case"
#endif

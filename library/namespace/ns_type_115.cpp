// Parameter namespace of reader type 115: small HF desktop reader, all parameters in block 1.
// Access ids address bank 3 in 16-byte configuration blocks; rows in ascending byte order of name.
#include "library/namespace/builders_hf.h"

namespace {

const ZVDM_NamespaceRow kRows[] = {
    {"AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {"OperatingMode.HostMode.Filter.ResponseMode", "03 03 01 05 01 00 01"},
    {"Transponder.Anticollision.Enable", "03 03 01 05 01 02 01"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.MifareStandard", "03 03 01 09 01 00 01"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.Part4", "03 03 01 09 01 03 01"},
    {"Transponder.HF.ISO_14443.Bitrate.Receive", "03 03 01 11 01 04 02"},
    {"Transponder.HF.ISO_14443.Bitrate.Transmit", "03 03 01 11 01 06 02"},
    {"Transponder.HF.ISO_14443.Miscellaneous.StartupTime", "03 03 01 12 01 00 00"},
    {"Transponder.HF.ISO_14443.Part4.Miscellaneous.ErrorRetry", "03 03 01 13 01 02 02"},
    {"Transponder.HF.ISO_14443.Part4.Miscellaneous.PowerLevelCheck", "03 03 01 13 01 01 01"},
    {"Transponder.HF.ISO_14443.TypeA.OptionalInventoryInfo", "03 03 01 13 01 04 01"},
    {"Transponder.HF.ISO_14443.TypeA.UID_Order", "03 03 01 13 01 07 01"},
};

}  // namespace

void ZvdmBuildParameterNamespace_115(ZVDM_ParameterNamespace& map) {
    map.clear();
    ZvdmNamespaceInsert(map, kRows);
}

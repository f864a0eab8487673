// Parameter namespace of reader type 398: handheld HF reader with Bluetooth Low Energy.
// Access ids address bank 3 in 64-byte configuration blocks; rows in ascending byte order of name.
#include "library/namespace/builders_hf.h"

namespace {

// Lists where the handheld reader keeps its settings and loads that list into a map given by the
// caller. The blocks are larger than those of the desktop readers, so byte numbers above 15 are
// normal here: the local short name takes 21 bytes from byte 32 of block 32, that is bytes 32 to
// 52. The builder empties the map before it inserts the rows, so one map can serve several reader
// types in turn.
const ZVDM_NamespaceRow kRows[] = {
    {"AirInterface.RFPower", "03 03 08 40 01 00 00"},
    {"AirInterface.ScanTime", "03 03 08 02 02 00 00"},
    {"AirInterface.TimeLimit", "03 03 08 00 02 00 00"},
    {"Device.ConfigLayoutID", "03 03 00 05 01 00 00"},
    {"Device.ConfigVersion", "03 03 00 12 02 00 00"},
    {"DigitalIO.Button.Key1.Function", "03 03 06 01 01 00 00"},
    {"DigitalIO.Button.Key2.Function", "03 03 06 03 01 00 00"},
    {"DigitalIO.Button.Key3.Function", "03 03 06 05 01 00 00"},
    {"DigitalIO.Signaler.Buzzer.ActivationTime", "03 03 04 46 01 00 00"},
    {"DigitalIO.Signaler.Buzzer.ActiveFlashFrequency", "03 03 04 17 01 00 02"},
    {"DigitalIO.Signaler.Buzzer.ActiveState", "03 03 04 14 01 00 02"},
    {"DigitalIO.Signaler.LED.Red.ActivationTime", "03 03 04 48 01 00 00"},
    {"DigitalIO.Signaler.LED.Red.ActiveFlashFrequency", "03 03 04 17 01 04 02"},
    {"DigitalIO.Signaler.LED.Red.ActiveState", "03 03 04 14 01 04 02"},
    {"DigitalIO.Signaler.Vibrator.ActivationTime", "03 03 04 47 01 00 00"},
    {"DigitalIO.Signaler.Vibrator.ActiveFlashFrequency", "03 03 04 18 01 06 02"},
    {"DigitalIO.Signaler.Vibrator.ActiveState", "03 03 04 15 01 06 02"},
    {"HostInterface.Bluetooth.LowEnergy.LocalShortName", "03 03 32 32 21 00 00"},
    {"HostInterface.Bluetooth.LowEnergy.Security", "03 03 32 12 01 00 00"},
    {"HostInterface.Bluetooth.LowEnergy.Services", "03 03 32 08 02 00 00"},
    {"HostInterface.Bluetooth.LowEnergy.TxPower", "03 03 32 13 01 00 00"},
    {"OperatingMode.AutoReadModes.DataSelector.IDD", "03 03 20 03 01 02 01"},
    {"OperatingMode.AutoReadModes.Filter.TransponderValidTime", "03 03 24 00 02 00 00"},
    {"OperatingMode.AutoReadModes.Trigger.Mode", "03 03 19 04 01 00 02"},
    {"OperatingMode.Mode", "03 03 19 00 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.Prefix", "03 03 27 26 16 00 00"},
    {"OperatingMode.ScanMode.DataFormat.PrefixLength", "03 03 27 25 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.Suffix", "03 03 27 45 16 00 00"},
    {"OperatingMode.ScanMode.DataFormat.SuffixLength", "03 03 27 44 01 00 00"},
    {"OperatingMode.ScanMode.Interface", "03 03 27 01 01 00 00"},
    {"PowerManagement.AutoPowerOff", "03 03 02 01 02 00 00"},
    {"PowerManagement.RfOffTime", "03 03 02 03 02 00 00"},
    {"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 13 27 01 06 02"},
};

}  // namespace

// Fills the map with this layout alone. Prefix and suffix each keep a length byte just before
// their 16 bytes of text: byte 25 before 26 to 41, and byte 44 before 45 to 60 of block 27.
void ZvdmBuildParameterNamespace_398(ZVDM_ParameterNamespace& map) {
    // Without this, names from an earlier fill would stay and point into 16-byte blocks.
    map.clear();
    // Inserts every row of the array, whose size is not repeated here.
    ZvdmNamespaceInsert(map, kRows);
}

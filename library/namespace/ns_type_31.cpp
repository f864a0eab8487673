// Parameter namespace of reader types 31 and 33: HF mid-range readers.
// Access ids address bank 3 in 16-byte configuration blocks; rows in ascending byte order of name.
#include "library/namespace/builders_hf.h"

namespace {

// Describes where the HF mid-range readers keep each setting and copies that description into a
// map on request. The rows are read-only and local to this source; the builder clears the map and
// inserts them all in one call. Many ids name bit fields packed into one byte, and some rows
// overlap on purpose of layout: DataSelector.Selector covers the whole of byte 3 in block 6, while
// UID, Data, BusAddressPrefix and ByteOrderOfData are bits 0, 1, 6 and 7 of that same byte.
// Setting the selector as a whole therefore sets those four as well.
const ZVDM_NamespaceRow kRows[] = {
    {"AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {"DigitalIO.Signaler.Enable_StartupSignal", "03 03 02 03 01 07 01"},
    {"DigitalIO.Signaler.LED.Green.ActivationTime", "03 03 02 09 01 00 00"},
    {"DigitalIO.Signaler.LED.Green.ActiveFlashFrequency", "03 03 02 08 01 00 02"},
    {"DigitalIO.Signaler.LED.Green.ActiveState", "03 03 02 07 01 00 02"},
    {"DigitalIO.Signaler.LED.Green.IdleFlashFrequency", "03 03 02 04 01 00 02"},
    {"DigitalIO.Signaler.LED.Green.IdleState", "03 03 02 03 01 00 02"},
    {"DigitalIO.Signaler.LED.Red.ActivationTime", "03 03 02 10 01 00 00"},
    {"DigitalIO.Signaler.LED.Red.ActiveFlashFrequency", "03 03 02 08 01 02 02"},
    {"DigitalIO.Signaler.LED.Red.ActiveState", "03 03 02 07 01 02 02"},
    {"DigitalIO.Signaler.LED.Red.IdleFlashFrequency", "03 03 02 04 01 02 02"},
    {"DigitalIO.Signaler.LED.Red.IdleState", "03 03 02 03 01 02 02"},
    {"HostInterface.DataClock.Format", "03 03 01 13 01 02 03"},
    {"HostInterface.Serial.Baudrate", "03 03 01 02 01 00 00"},
    {"HostInterface.Serial.BusAddress", "03 03 01 00 01 00 00"},
    {"HostInterface.Serial.Databits", "03 03 01 03 01 02 01"},
    {"HostInterface.Serial.Parity", "03 03 01 03 01 00 02"},
    {"HostInterface.Serial.Stopbits", "03 03 01 03 01 03 01"},
    {"OperatingMode.Mode", "03 03 01 13 01 00 01"},
    {"OperatingMode.ScanMode.DataFormat.BusAddressPrefix", "03 03 06 03 01 06 01"},
    {"OperatingMode.ScanMode.DataFormat.EndChar", "03 03 07 03 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.Format", "03 03 07 00 01 00 04"},
    {"OperatingMode.ScanMode.DataFormat.NoOfUserEndChars", "03 03 07 13 01 00 04"},
    {"OperatingMode.ScanMode.DataFormat.NoOfUserHeaderChars", "03 03 07 13 01 04 04"},
    {"OperatingMode.ScanMode.DataFormat.SeparationChar", "03 03 07 01 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserEndChar1", "03 03 07 04 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserEndChar2", "03 03 07 05 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserEndChar3", "03 03 07 06 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserHeaderChar1", "03 03 07 08 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserHeaderChar2", "03 03 07 09 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserHeaderChar3", "03 03 07 10 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserHeaderChar4", "03 03 07 11 01 00 00"},
    {"OperatingMode.ScanMode.DataFormat.UserSeparationChar", "03 03 07 02 01 00 00"},
    {"OperatingMode.ScanMode.DataSelector.Data", "03 03 06 03 01 01 01"},
    {"OperatingMode.ScanMode.DataSelector.Selector", "03 03 06 03 01 00 00"},
    {"OperatingMode.ScanMode.DataSelector.UID", "03 03 06 03 01 00 01"},
    {"OperatingMode.ScanMode.DataSource.BankNo", "03 03 06 10 01 00 02"},
    {"OperatingMode.ScanMode.DataSource.ByteOrderOfData", "03 03 06 03 01 07 01"},
    {"OperatingMode.ScanMode.DataSource.FirstByte", "03 03 06 13 01 00 00"},
    {"OperatingMode.ScanMode.DataSource.FirstDataBlock", "03 03 06 11 01 00 00"},
    {"OperatingMode.ScanMode.DataSource.NoOfBytes", "03 03 06 12 01 00 00"},
    {"OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {"OperatingMode.ScanMode.Filter.TransponderValidTime", "03 03 06 06 02 00 00"},
    {"OperatingMode.ScanMode.Interface", "03 03 01 13 01 01 01"},
    {"Transponder.Anticollision.Enable", "03 03 05 11 01 02 01"},
    {"Transponder.Driver.HF.ICode1", "03 03 03 01 01 00 01"},
    {"Transponder.Driver.HF.ICodeEPC", "03 03 03 01 01 06 01"},
    {"Transponder.Driver.HF.ICodeUID", "03 03 03 01 01 07 01"},
    {"Transponder.Driver.HF.ISO_15693", "03 03 03 01 01 03 01"},
    {"Transponder.Driver.HF.ISO_18000_3M3", "03 03 03 00 01 01 01"},
    {"Transponder.HF.ICode1.SelectionMask.ApplicationIdentifier", "03 03 04 02 01 00 00"},
    {"Transponder.HF.ICode1.SelectionMask.FamilyCode", "03 03 04 01 01 00 00"},
    {"Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.Mask", "03 03 08 01 19 00 00"},
    {"Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.MaskLength", "03 03 08 00 01 00 00"},
    {"Transponder.HF.ISO_15693.Anticollision.NoOfTimeslots", "03 03 04 04 01 04 01"},
    {"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSize", "03 03 04 13 01 00 05"},
    {"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSizeSelection", "03 03 04 13 01 05 01"},
    {"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode", "03 03 04 13 01 06 02"},
    {"Transponder.HF.ISO_15693.Miscellaneous.WriteOption", "03 03 04 06 01 02 02"},
    {"Transponder.HF.ISO_15693.SelectionMask.AFI1", "03 03 04 05 01 00 00"},
    {"Transponder.HF.ISO_15693.SelectionMask.Enable_AFI", "03 03 04 04 01 05 01"},
    {"Transponder.Miscellaneous.IdentifierInterpretationMode", "03 03 04 12 01 00 00"},
};

}  // namespace

// Gives the map exactly this layout, whatever it held before. Two examples of packing: byte 13 of
// block 1 has OperatingMode.Mode in bit 0, ScanMode.Interface in bit 1 and DataClock.Format in
// bits 2 to 4, and byte 13 of block 7 has the number of end characters in bits 0 to 3 and of
// header characters in bits 4 to 7, so each of these two counts can hold 0 to 15.
void ZvdmBuildParameterNamespace_31(ZVDM_ParameterNamespace& map) {
    // Drops older entries first, so that a map last filled for type 60 does not go on offering the
    // lock flags or the buzzer names, which have no row here.
    map.clear();
    // Hands over the complete array; the row order stays as written above, so a new row belongs at
    // its sorted place and not at the end.
    ZvdmNamespaceInsert(map, kRows);
}

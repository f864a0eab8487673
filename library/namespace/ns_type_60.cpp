// Parameter namespace of reader types 60, 61, 76 and 78: 96 names, CFG pages of 16 bytes
// (14 data bytes each).
//
// Reader types 60, 61, 76 and 78 share this layout. It keeps the password in bytes 4 to 7
// of page 0 and lock flags of its own, and the scan-mode settings in pages 6 and 7. The
// second LED of the signaler answers to its Blue and to its Red name, and the host-mode and
// scan-mode response-mode filter is one bit. The 19-byte ICodeUID/ICodeEPC selection mask runs
// from byte 1 of page 8 on into bytes 0 to 5 of page 9.
//
// Rows in byte order of the names; names that share an access id are aliases of one field.
#include "library/namespace/builders_lr_uhf.h"

namespace {

// clang-format off
const ZVDM_NamespaceRow kRows[] = {
    {"AccessProtection.Lock_CFG0", "03 03 00 08 01 00 01"},
    {"AccessProtection.Lock_CFG1", "03 03 00 08 01 01 01"},
    {"AccessProtection.Lock_CFG10", "03 03 00 09 01 02 01"},
    {"AccessProtection.Lock_CFG16", "03 03 00 10 01 00 01"},
    {"AccessProtection.Lock_CFG2", "03 03 00 08 01 02 01"},
    {"AccessProtection.Lock_CFG3", "03 03 00 08 01 03 01"},
    {"AccessProtection.Lock_CFG4", "03 03 00 08 01 04 01"},
    {"AccessProtection.Lock_CFG48", "03 03 00 10 01 04 01"},
    {"AccessProtection.Lock_CFG5", "03 03 00 08 01 05 01"},
    {"AccessProtection.Lock_CFG6", "03 03 00 08 01 06 01"},
    {"AccessProtection.Lock_CFG63", "03 03 00 10 01 06 01"},
    {"AccessProtection.Lock_CFG7", "03 03 00 08 01 07 01"},
    {"AccessProtection.Lock_CFG8", "03 03 00 09 01 00 01"},
    {"AccessProtection.Lock_CFG9", "03 03 00 09 01 01 01"},
    {"AccessProtection.Password", "03 03 00 04 04 00 00"},
    {"AirInterface.Antenna.HF.No1.PowerOnTime", "03 03 10 02 02 00 00"},
    {"AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {"DigitalIO.Signaler.Buzzer.ActivationTime", "03 03 02 11 01 00 00"},
    {"DigitalIO.Signaler.Buzzer.ActiveFlashFrequency", "03 03 02 08 01 04 02"},
    {"DigitalIO.Signaler.Buzzer.ActiveState", "03 03 02 07 01 04 02"},
    {"DigitalIO.Signaler.Buzzer.IdleFlashFrequency", "03 03 02 04 01 04 02"},
    {"DigitalIO.Signaler.Buzzer.IdleState", "03 03 02 03 01 04 02"},
    {"DigitalIO.Signaler.Enable_StartupSignal", "03 03 02 03 01 07 01"},
    {"DigitalIO.Signaler.LED.Blue.ActivationTime", "03 03 02 10 01 00 00"},
    {"DigitalIO.Signaler.LED.Blue.ActiveFlashFrequency", "03 03 02 08 01 02 02"},
    {"DigitalIO.Signaler.LED.Blue.ActiveState", "03 03 02 07 01 02 02"},
    {"DigitalIO.Signaler.LED.Blue.IdleFlashFrequency", "03 03 02 04 01 02 02"},
    {"DigitalIO.Signaler.LED.Blue.IdleState", "03 03 02 03 01 02 02"},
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
    {"HostInterface.Bluetooth.Key", "03 03 48 06 04 00 00"},
    {"HostInterface.Bluetooth.NameSuffix", "03 03 48 02 04 00 00"},
    {"HostInterface.Bluetooth.PowerOnTime", "03 03 48 13 01 00 00"},
    {"HostInterface.Interfaces", "03 03 01 12 01 00 00"},
    {"HostInterface.Serial.Baudrate", "03 03 01 02 01 00 00"},
    {"HostInterface.Serial.BusAddress", "03 03 01 00 01 00 00"},
    {"HostInterface.Serial.Databits", "03 03 01 03 01 02 01"},
    {"HostInterface.Serial.Parity", "03 03 01 03 01 00 02"},
    {"HostInterface.Serial.Stopbits", "03 03 01 03 01 03 01"},
    {"OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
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
    {"OperatingMode.ScanMode.DataSource.ByteOrderOfData", "03 03 06 03 01 07 01"},
    {"OperatingMode.ScanMode.DataSource.FirstByte", "03 03 06 13 01 00 00"},
    {"OperatingMode.ScanMode.DataSource.FirstDataBlock", "03 03 06 11 01 00 00"},
    {"OperatingMode.ScanMode.DataSource.NoOfBytes", "03 03 06 12 01 00 00"},
    {"OperatingMode.ScanMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {"OperatingMode.ScanMode.Filter.TransponderValidTime", "03 03 06 06 02 00 00"},
    {"OperatingMode.ScanMode.Trigger.Enable", "03 03 06 00 01 07 01"},
    {"OperatingMode.ScanMode.Trigger.Mode", "03 03 06 00 01 00 03"},
    {"Transponder.Driver.HF.ICode1", "03 03 03 01 01 00 01"},
    {"Transponder.Driver.HF.ICodeEPC", "03 03 03 01 01 06 01"},
    {"Transponder.Driver.HF.ICodeUID", "03 03 03 01 01 07 01"},
    {"Transponder.Driver.HF.ISO_15693", "03 03 03 01 01 03 01"},
    {"Transponder.HF.CustomerCommandOptions.Fujitsu.FastCommands", "03 03 16 02 01 01 02"},
    {"Transponder.HF.CustomerCommandOptions.Fujitsu.FastInventory", "03 03 16 02 01 00 01"},
    {"Transponder.HF.CustomerCommandOptions.Infineon.ReadWrite_Commands", "03 03 04 07 01 00 01"},
    {"Transponder.HF.CustomerCommandOptions.STMicroelectronics.FastCommands", "03 03 16 07 01 01 02"},
    {"Transponder.HF.CustomerCommandOptions.STMicroelectronics.InitiateInventory", "03 03 16 07 01 00 01"},
    {"Transponder.HF.ICode1.Anticollision.Timeslots", "03 03 05 00 01 00 00"},
    {"Transponder.HF.ICode1.Miscellaneous.MemoryMapping", "03 03 04 00 01 07 01"},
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
};
// clang-format on

}  // namespace

// Loads the layout shared by the four reader types into the map. Two names may lead to the same
// bits: LED.Blue.IdleState and LED.Red.IdleState both carry 03 03 02 03 01 02 02, that is bits 2
// and 3 of byte 3 in block 2, so a value written under one name is read back under the other. The
// same holds for the response-mode filter under HostMode and ScanMode. Code that walks the map and
// writes each name in turn thus writes such a field twice, and the later value stays.
void ZvdmBuildParameterNamespace_60(ZVDM_ParameterNamespace& map) {
    // Starts from an empty map, because the layouts disagree about the same places. Bytes 2 and 3
    // of block 16 are a persistence reset time for type 86, while here byte 2 of that block holds
    // the two Fujitsu options. A leftover row from that type would write a time over those option
    // bits.
    map.clear();
    // Passes all rows in one call, aliases included, as they have different names and so do not
    // collide as keys. Some rows also cover others: DataSelector.Selector takes all of byte 3 in
    // block 6, while UID, Data, BusAddressPrefix and ByteOrderOfData are bits 0, 1, 6 and 7 of it.
    // The selection mask is the one row whose bytes cross a page: 13 bytes fit into bytes 1 to 13
    // of page 8 and the remaining 6 go to page 9.
    ZvdmNamespaceInsert(map, kRows);
}

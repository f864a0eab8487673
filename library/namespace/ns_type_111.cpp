// Parameter namespace of reader type 111: HF desktop reader with payment functions and a LAN interface.
// Access ids address bank 3 in 16-byte configuration blocks; rows in ascending byte order of name.
#include "library/namespace/builders_hf.h"

namespace {

// Holds the parameter layout of one reader type as constant rows and loads it into a map that the
// caller owns. Each row pairs a dotted name with seven decimal numbers, of which the last five are
// block, first byte, byte count, first bit and bit count; two closing zeros select whole bytes.
// UserSequenced.No10 at byte 09 and No11 at byte 10 show that the numbers are not hexadecimal. The
// builder below empties the map and then hands over the whole table, so a layout change is made in
// the rows alone.
const ZVDM_NamespaceRow kRows[] = {
    {"AccessProtection.CryptoMode", "03 03 01 04 01 00 01"},
    {"AirInterface.TimeLimit", "03 03 01 06 02 00 00"},
    {"HostInterface.Interfaces", "03 03 01 12 01 00 00"},
    {"HostInterface.IrDA.AccessPassword.Enable", "03 03 16 11 01 00 01"},
    {"HostInterface.IrDA.AccessPassword.Password", "03 03 16 07 04 00 00"},
    {"HostInterface.LAN.IPv4.Enable_DHCP", "03 03 41 04 01 07 01"},
    {"HostInterface.LAN.IPv4.GatewayAddress", "03 03 41 06 04 00 00"},
    {"HostInterface.LAN.IPv4.IPAddress", "03 03 40 00 04 00 00"},
    {"HostInterface.LAN.IPv4.SubnetMask", "03 03 41 00 04 00 00"},
    {"HostInterface.LAN.Keepalive.Enable", "03 03 41 04 01 00 01"},
    {"HostInterface.LAN.Keepalive.IdleTime", "03 03 41 10 02 00 00"},
    {"HostInterface.LAN.Keepalive.IntervalTime", "03 03 41 12 02 00 00"},
    {"HostInterface.LAN.Keepalive.RetransmissionCount", "03 03 41 05 01 00 00"},
    {"HostInterface.LAN.PortNumber", "03 03 40 08 02 00 00"},
    {"HostInterface.MultiDropBus.DeviceAddress", "03 03 16 04 01 02 01"},
    {"HostInterface.MultiDropBus.TerminalID", "03 03 16 00 04 00 00"},
    {"HostInterface.Serial.Baudrate", "03 03 01 02 01 00 00"},
    {"HostInterface.Serial.BusAddress", "03 03 01 00 01 00 00"},
    {"HostInterface.Serial.Databits", "03 03 01 03 01 02 01"},
    {"HostInterface.Serial.Parity", "03 03 01 03 01 00 02"},
    {"HostInterface.Serial.Stopbits", "03 03 01 03 01 03 01"},
    {"OperatingMode.EMVco", "03 03 12 00 01 00 01"},
    {"OperatingMode.HostMode.Filter.ResponseMode", "03 03 05 11 01 00 01"},
    {"OperatingMode.HostMode.InventoryAbortCondition", "03 03 05 11 01 03 01"},
    {"OperatingMode.Mode", "03 03 01 13 01 00 00"},
    {"OperatingMode.Payment.Interface", "03 03 16 12 01 00 00"},
    {"OperatingMode.Payment.girogo.AutomaticAccountReconciliation.TransactionLimit", "03 03 17 00 02 00 00"},
    {"OperatingMode.Payment.girogo.CreditDisplay", "03 03 16 04 01 00 01"},
    {"OperatingMode.Payment.girogo.Functions", "03 03 16 13 01 00 00"},
    {"OperatingMode.Payment.girogo.MerchantReferenceNo", "03 03 17 02 06 00 00"},
    {"OperatingMode.Payment.girogo.PaymentAck", "03 03 16 04 01 01 01"},
    {"OperatingMode.Payment.girogo.SmartCard.Enable", "03 03 16 06 01 00 01"},
    {"PowerManagement.Mode", "03 03 13 00 01 00 00"},
    {"PowerManagement.WakeUpPulse", "03 03 13 01 01 00 00"},
    {"Transponder.Anticollision.Enable", "03 03 05 11 01 02 01"},
    {"Transponder.Driver.HF.ISO_14443.Drivers", "03 03 03 02 02 00 00"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.MifareStandard", "03 03 03 03 01 00 01"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.MifareUltraLight", "03 03 03 03 01 02 01"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.Part4", "03 03 03 03 01 03 01"},
    {"Transponder.Driver.HF.ISO_14443.TypeA.my_d_Proximity_SLE55Rxx", "03 03 03 03 01 01 01"},
    {"Transponder.Driver.HF.UserSequenced.No1", "03 03 11 00 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No10", "03 03 11 09 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No11", "03 03 11 10 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No12", "03 03 11 11 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No13", "03 03 11 12 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No14", "03 03 11 13 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No2", "03 03 11 01 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No3", "03 03 11 02 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No4", "03 03 11 03 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No5", "03 03 11 04 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No6", "03 03 11 05 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No7", "03 03 11 06 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No8", "03 03 11 07 01 00 00"},
    {"Transponder.Driver.HF.UserSequenced.No9", "03 03 11 08 01 00 00"},
    {"Transponder.HF.ISO_14443.Bitrate.Receive", "03 03 03 07 01 04 02"},
    {"Transponder.HF.ISO_14443.Bitrate.Transmit", "03 03 03 07 01 06 02"},
    {"Transponder.HF.ISO_14443.Miscellaneous.StartupTime", "03 03 03 12 01 00 00"},
    {"Transponder.HF.ISO_14443.Part4.Miscellaneous.ErrorRetry", "03 03 03 13 01 02 02"},
    {"Transponder.HF.ISO_14443.Part4.Miscellaneous.PowerLevelCheck", "03 03 03 13 01 01 01"},
    {"Transponder.HF.ISO_14443.TypeA.UID_Order", "03 03 03 13 01 07 01"},
    {"Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI", "03 03 04 08 01 00 00"},
};

}  // namespace

// Replaces whatever the map held with the rows above. Several rows are bit fields of one byte, so
// whoever writes through an id has to keep the neighbouring bits: byte 4 of block 41 carries
// Keepalive.Enable in bit 0 and Enable_DHCP in bit 7, and byte 3 of block 1 carries parity in bits
// 0 and 1, data bits in bit 2 and stop bits in bit 3.
void ZvdmBuildParameterNamespace_111(ZVDM_ParameterNamespace& map) {
    // Has to come before the insert. A map reused from another reader type would otherwise keep
    // names this type does not list, such as AirInterface.RFPower from type 86.
    map.clear();
    // The array is passed without a row count, so adding or removing a row above needs no change
    // here.
    ZvdmNamespaceInsert(map, kRows);
}

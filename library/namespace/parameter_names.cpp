// The parameter-name vocabulary. Definition order is creation order: keep the groups in the
// order of the header and every constant in this one file.
#include "library/namespace/parameter_names.h"

// clang-format off

// ---- Device
namespace ZvdmParameterName::Device {
// Gives each configuration parameter one string constant and publishes them all as an ordered
// list. The namespace path below ZvdmParameterName spells the same words as the string, with dots
// for the double colons. Groups run from Device to SystemTools, and inside a group the strings are
// in ascending byte order, so a namespace is closed and reopened where a deeper path sorts between
// its own names. The array at the end holds the addresses in the same order, and the last function
// returns a view of it. A new name needs both a definition and an array entry.
const std::string ConfigCustomLayoutID{"Device.ConfigCustomLayoutID"};
// Type 398 gives this name the id 03 03 00 05 01 00 00. The last five numbers are block, first
// byte, byte count, first bit and bit count, so this is the whole of byte 5 in block 0.
const std::string ConfigLayoutID{"Device.ConfigLayoutID"};
// Two bytes for type 398, bytes 12 and 13 of block 0, so it has to be read and written as a pair.
const std::string ConfigVersion{"Device.ConfigVersion"};
}
namespace ZvdmParameterName::Device::Identifier {
// Identifier is a namespace of its own and sorts after ConfigVersion, because C comes before I.
const std::string CustomerParameter{"Device.Identifier.CustomerParameter"};
// OperatingMode.AutoReadModes.DataSelector.ReaderID ends in the same word but is a separate key,
// so write the full path when both are in reach.
const std::string ReaderID{"Device.Identifier.ReaderID"};
// Not the same key as OperatingMode.ScanMode.DataSelector.ScannerID; the strings share their last
// part and nothing before it.
const std::string ScannerID{"Device.Identifier.ScannerID"};
}

// ---- AccessProtection
namespace ZvdmParameterName::AccessProtection {
// Being const at namespace scope, these strings are local to this source unless an extern
// declaration has been seen first, so a constant added here also has to be declared in the header
// to be usable elsewhere.
const std::string Categories{"AccessProtection.Categories"};
// One bit for type 111: bit 0 of byte 4 in block 1.
const std::string CryptoMode{"AccessProtection.CryptoMode"};
// For type 60 the flags 0 to 10 follow a simple rule: flag n is bit n modulo 8 of byte 8 plus n
// divided by 8, in block 0. Flag 0 is therefore bit 0 of byte 8.
const std::string Lock_CFG0{"AccessProtection.Lock_CFG0"};
const std::string Lock_CFG1{"AccessProtection.Lock_CFG1"};
// Stands between 1 and 2 because the order compares characters and not numbers. By the rule for
// type 60, flag 10 is bit 2 of byte 9.
const std::string Lock_CFG10{"AccessProtection.Lock_CFG10"};
const std::string Lock_CFG11{"AccessProtection.Lock_CFG11"};
const std::string Lock_CFG12{"AccessProtection.Lock_CFG12"};
const std::string Lock_CFG13{"AccessProtection.Lock_CFG13"};
const std::string Lock_CFG14{"AccessProtection.Lock_CFG14"};
const std::string Lock_CFG15{"AccessProtection.Lock_CFG15"};
// Still fits the rule of the lower flags for type 60: 16 divided by 8 is 2, which gives byte 10,
// and the remainder 0 gives bit 0.
const std::string Lock_CFG16{"AccessProtection.Lock_CFG16"};
const std::string Lock_CFG17{"AccessProtection.Lock_CFG17"};
const std::string Lock_CFG18{"AccessProtection.Lock_CFG18"};
const std::string Lock_CFG19{"AccessProtection.Lock_CFG19"};
// Follows 19 and precedes 20, since the shorter string sorts first when it is the beginning of the
// longer one.
const std::string Lock_CFG2{"AccessProtection.Lock_CFG2"};
const std::string Lock_CFG20{"AccessProtection.Lock_CFG20"};
const std::string Lock_CFG21{"AccessProtection.Lock_CFG21"};
// One name that carries two numbers. The vocabulary has no single constants for 22 to 29, so a
// name built for one of them, such as Lock_CFG25, matches nothing here.
const std::string Lock_CFG22_29{"AccessProtection.Lock_CFG22_29"};
// The underscore names with two numbers sort among the single ones, so 3 is followed by 30_35 and
// not by 4.
const std::string Lock_CFG3{"AccessProtection.Lock_CFG3"};
// Overlaps in its numbers with the next constant. They are two different keys, so take the one
// that the reader's table lists.
const std::string Lock_CFG30_35{"AccessProtection.Lock_CFG30_35"};
// Spans 30 to 39 by its name, while 36, 37, 38 and 39 also have constants of their own below.
const std::string Lock_CFG30_39{"AccessProtection.Lock_CFG30_39"};
const std::string Lock_CFG36{"AccessProtection.Lock_CFG36"};
const std::string Lock_CFG37{"AccessProtection.Lock_CFG37"};
const std::string Lock_CFG38{"AccessProtection.Lock_CFG38"};
const std::string Lock_CFG39{"AccessProtection.Lock_CFG39"};
const std::string Lock_CFG4{"AccessProtection.Lock_CFG4"};
// The span 40 to 49 includes 48 by number, yet Lock_CFG48 is a key of its own and is the one that
// type 60 lists.
const std::string Lock_CFG40_49{"AccessProtection.Lock_CFG40_49"};
// Leaves the rule of the lower flags: 48 divided by 8 would lead to byte 14, but type 60 has it at
// bit 4 of byte 10. Take the place from the table and do not calculate it.
const std::string Lock_CFG48{"AccessProtection.Lock_CFG48"};
const std::string Lock_CFG5{"AccessProtection.Lock_CFG5"};
// Another span name; a lookup needs the string as it stands, with both numbers and the underscore.
const std::string Lock_CFG50_59{"AccessProtection.Lock_CFG50_59"};
const std::string Lock_CFG6{"AccessProtection.Lock_CFG6"};
// Ends at 62 because 63 has its own constant, which comes next.
const std::string Lock_CFG60_62{"AccessProtection.Lock_CFG60_62"};
// Bit 6 of byte 10 in block 0 for type 60, in the same byte as the flags for 16 and 48, so a write
// has to keep those two.
const std::string Lock_CFG63{"AccessProtection.Lock_CFG63"};
// Sorts between 63 and 7, and has no single constants for the numbers inside its span.
const std::string Lock_CFG64_86{"AccessProtection.Lock_CFG64_86"};
const std::string Lock_CFG7{"AccessProtection.Lock_CFG7"};
const std::string Lock_CFG8{"AccessProtection.Lock_CFG8"};
// Last of the flags in byte order although 86 is the highest number, because only characters are
// compared.
const std::string Lock_CFG9{"AccessProtection.Lock_CFG9"};
// Four whole bytes for type 60, bytes 4 to 7 of block 0, directly before the lock flags that start
// in byte 8. Other namespaces also have a constant called Password, so opening two of them with
// using directives makes the bare word ambiguous.
const std::string Password{"AccessProtection.Password"};
}

// ---- HostInterface
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic {
// Code inside the Classic namespace that writes DeviceName gets this constant, as the inner name
// hides the one that Bluetooth itself defines.
const std::string DeviceName{"HostInterface.Bluetooth.Classic.DeviceName"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic::HID {
// The HID names sort between DeviceName and MasterMode, so Classic is left here and opened again
// afterwards.
const std::string AutoReconnect{"HostInterface.Bluetooth.Classic.HID.AutoReconnect"};
// Written without an underscore, unlike HostInterface.USB.HID.KeyStroke_Delay. The two spellings
// are part of the keys.
const std::string KeyStrokeDelay{"HostInterface.Bluetooth.Classic.HID.KeyStrokeDelay"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic {
// First name after Classic is reopened; the split has no effect on the code that uses it, as both
// parts are one namespace.
const std::string MasterMode{"HostInterface.Bluetooth.Classic.MasterMode"};
const std::string PIN{"HostInterface.Bluetooth.Classic.PIN"};
const std::string PairingMode{"HostInterface.Bluetooth.Classic.PairingMode"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
// Sorts after the whole Classic branch, because C precedes D at the level below Bluetooth.
const std::string DestinationAddress{"HostInterface.Bluetooth.DestinationAddress"};
// A shorter path than the Classic name of the same ending; a table that lists one does not thereby
// offer the other.
const std::string DeviceName{"HostInterface.Bluetooth.DeviceName"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth::HID {
// The same two leaf names exist under Bluetooth.Classic.HID, so copying a line between the
// branches also means changing the string.
const std::string AutoReconnect{"HostInterface.Bluetooth.HID.AutoReconnect"};
const std::string KeyStrokeDelay{"HostInterface.Bluetooth.HID.KeyStrokeDelay"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
// Type 60 keeps it in bytes 6 to 9 of block 48, right behind NameSuffix.
// HostInterface.WLAN.Security also has constants called Key under WEP, WPA and WPA2.
const std::string Key{"HostInterface.Bluetooth.Key"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth::LowEnergy {
// The longest field of type 398: 21 bytes from byte 32 of block 32, so it ends at byte 52.
const std::string LocalShortName{"HostInterface.Bluetooth.LowEnergy.LocalShortName"};
// One byte for type 398, byte 12 of block 32, with TxPower in the next byte.
const std::string Security{"HostInterface.Bluetooth.LowEnergy.Security"};
// Type 398 gives it two bytes, 8 and 9 of block 32, ahead of Security at byte 12.
const std::string Services{"HostInterface.Bluetooth.LowEnergy.Services"};
// Byte 13 of block 32 for type 398, a whole byte and no bit field.
const std::string TxPower{"HostInterface.Bluetooth.LowEnergy.TxPower"};
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
// Four bytes for type 60, bytes 2 to 5 of block 48. A value longer than four bytes would run into
// Key, which begins at byte 6.
const std::string NameSuffix{"HostInterface.Bluetooth.NameSuffix"};
// Separate from Classic.PIN above; the strings differ by the Classic part.
const std::string PIN{"HostInterface.Bluetooth.PIN"};
// Byte 13 of block 48 for type 60, the last of the 14 data bytes of that page.
// AirInterface.Antenna.HF.No1 and PowerManagement have constants with the same last word.
const std::string PowerOnTime{"HostInterface.Bluetooth.PowerOnTime"};
}
namespace ZvdmParameterName::HostInterface::DataClock {
// A three-bit field for type 31, bits 2 to 4 of byte 13 in block 1, so it can hold 0 to 7. Bit 0
// of that byte is OperatingMode.Mode and bit 1 is ScanMode.Interface, and both have to survive a
// write.
const std::string Format{"HostInterface.DataClock.Format"};
}
namespace ZvdmParameterName::HostInterface::DataClock::Wiegand {
// The three Wiegand names lie one level below Format, so a search by the prefix
// HostInterface.DataClock finds all four.
const std::string Delay{"HostInterface.DataClock.Wiegand.Delay"};
const std::string PulseInterval{"HostInterface.DataClock.Wiegand.PulseInterval"};
const std::string PulseWidth{"HostInterface.DataClock.Wiegand.PulseWidth"};
}
namespace ZvdmParameterName::HostInterface {
// A key of its own next to HostInterface.LAN.Discovery.Enable_ZVUDP, which lies deeper in the LAN
// branch.
const std::string Enable_Discovery{"HostInterface.Enable_Discovery"};
const std::string Enable_LAN{"HostInterface.Enable_LAN"};
// The digits belong to the name: RS232 and RS4xx are two keys, and the x characters in the second
// are literal text.
const std::string Enable_RS232{"HostInterface.Enable_RS232"};
const std::string Enable_RS4xx{"HostInterface.Enable_RS4xx"};
const std::string Enable_USB{"HostInterface.Enable_USB"};
const std::string Enable_WLAN{"HostInterface.Enable_WLAN"};
// One whole byte for types 60 and 111, byte 12 of block 1. The plural matters, since other
// namespaces have a constant called Interface.
const std::string Interfaces{"HostInterface.Interfaces"};
}
namespace ZvdmParameterName::HostInterface::IrDA::AccessPassword {
// Type 111 uses bit 0 of byte 11 in block 16, the byte straight after the four password bytes.
const std::string Enable{"HostInterface.IrDA.AccessPassword.Enable"};
// Four bytes for type 111, bytes 7 to 10 of block 16. The word Password appears twice in the
// string because the last namespace also contains it.
const std::string Password{"HostInterface.IrDA.AccessPassword.Password"};
}
namespace ZvdmParameterName::HostInterface::LAN::Autonegotiation {
// Phrased as Disable where most switches in this group say Enable, so code that handles switches
// alike has to mind the sense of the name.
const std::string Disable{"HostInterface.LAN.Autonegotiation.Disable"};
const std::string Duplex{"HostInterface.LAN.Autonegotiation.Duplex"};
const std::string Speed{"HostInterface.LAN.Autonegotiation.Speed"};
}
namespace ZvdmParameterName::HostInterface::LAN::DHCP {
// Not the key that type 111 uses: its table has HostInterface.LAN.IPv4.Enable_DHCP instead.
const std::string Enable{"HostInterface.LAN.DHCP.Enable"};
}
namespace ZvdmParameterName::HostInterface::LAN::Discovery {
// Enable_ZVUDP is one leaf name, so the underscore is not a level and no dot may take its place.
const std::string Enable_ZVUDP{"HostInterface.LAN.Discovery.Enable_ZVUDP"};
}
namespace ZvdmParameterName::HostInterface::LAN::DynDNS {
// One of many constants called Enable. The bare word is of use only inside its own namespace, and
// outside it the path has to be given.
const std::string Enable{"HostInterface.LAN.DynDNS.Enable"};
}
namespace ZvdmParameterName::HostInterface::LAN::Hostname {
// The LAN and WLAN branches have the same three hostname leaves, so a routine can serve both by
// changing the prefix.
const std::string Enable{"HostInterface.LAN.Hostname.Enable"};
// Kept as a parameter separate from Name, so a change of the name has two keys to consider.
const std::string Length{"HostInterface.LAN.Hostname.Length"};
const std::string Name{"HostInterface.LAN.Hostname.Name"};
}
namespace ZvdmParameterName::HostInterface::LAN::IPv4 {
// The IPv6 branch below repeats DNS1 and DNS2, and the WLAN branch has them for IPv4.
const std::string DNS1{"HostInterface.LAN.IPv4.DNS1"};
const std::string DNS2{"HostInterface.LAN.IPv4.DNS2"};
// Comes before Enable_DHCP because a string that ends sorts ahead of one that goes on.
const std::string Enable{"HostInterface.LAN.IPv4.Enable"};
// One bit for type 111, bit 7 of byte 4 in block 41. Bit 0 of the same byte is Keepalive.Enable,
// so writing the whole byte would change both.
const std::string Enable_DHCP{"HostInterface.LAN.IPv4.Enable_DHCP"};
// Four bytes for type 111, bytes 6 to 9 of block 41; Keepalive.IdleTime follows directly at byte
// 10.
const std::string GatewayAddress{"HostInterface.LAN.IPv4.GatewayAddress"};
// Type 111 keeps the address in bytes 0 to 3 of block 40, while mask and gateway are in block 41.
// A complete change of address therefore touches two blocks.
const std::string IPAddress{"HostInterface.LAN.IPv4.IPAddress"};
// Differs from HostInterface.LAN.PortNumber, which has no IPv4 part and is the one type 111 lists.
const std::string PortNumber{"HostInterface.LAN.IPv4.PortNumber"};
// Autonegotiation also has a Speed, so the two keys differ in the middle part alone.
const std::string Speed{"HostInterface.LAN.IPv4.Speed"};
// Bytes 0 to 3 of block 41 for type 111, followed by the byte that holds the DHCP and keepalive
// switches.
const std::string SubnetMask{"HostInterface.LAN.IPv4.SubnetMask"};
// Also present under WLAN.IPv4 and under the destination of the notification mode; each is a key
// of its own.
const std::string TCP_UserTimeout{"HostInterface.LAN.IPv4.TCP_UserTimeout"};
}
namespace ZvdmParameterName::HostInterface::LAN::IPv6 {
// The IPv6 leaves mirror those of IPv4 except for Enable_DHCP, PortNumber, Speed and
// TCP_UserTimeout, which have no counterpart here.
const std::string DNS1{"HostInterface.LAN.IPv6.DNS1"};
const std::string DNS2{"HostInterface.LAN.IPv6.DNS2"};
const std::string Enable{"HostInterface.LAN.IPv6.Enable"};
const std::string GatewayAddress{"HostInterface.LAN.IPv6.GatewayAddress"};
// Same leaf as the IPv4 address, so a caller has to choose the branch by the address family it
// holds.
const std::string IPAddress{"HostInterface.LAN.IPv6.IPAddress"};
const std::string SubnetMask{"HostInterface.LAN.IPv6.SubnetMask"};
}
namespace ZvdmParameterName::HostInterface::LAN::Keepalive {
// Bit 0 of byte 4 in block 41 for type 111. The spelling is Keepalive with a small a here, while
// the transmission branches of OperatingMode write KeepAlive.
const std::string Enable{"HostInterface.LAN.Keepalive.Enable"};
// Two bytes for type 111, 10 and 11 of block 41.
const std::string IdleTime{"HostInterface.LAN.Keepalive.IdleTime"};
// Bytes 12 and 13 of block 41 for type 111, directly after IdleTime.
const std::string IntervalTime{"HostInterface.LAN.Keepalive.IntervalTime"};
// A single byte for type 111, byte 5 of block 41, between the switch byte and the gateway address.
const std::string RetransmissionCount{"HostInterface.LAN.Keepalive.RetransmissionCount"};
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost::No1 {
// The numbered local hosts each have their own namespace, so the number is a level of the path and
// not part of the leaf.
const std::string PortNumber{"HostInterface.LAN.LocalHost.No1.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost::No2 {
// Differs from the previous constant in one character of the string, so check the digit after
// copying.
const std::string PortNumber{"HostInterface.LAN.LocalHost.No2.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost {
// The form without a number, which sorts after No1 and No2 because N precedes P.
const std::string PortNumber{"HostInterface.LAN.LocalHost.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::LAN {
// Bytes 8 and 9 of block 40 for type 111. It is the shortest of the LAN port names, so a search by
// the ending PortNumber also finds the others.
const std::string PortNumber{"HostInterface.LAN.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1 {
// Each remote channel has eleven names: this one and the same five under IPv4 and IPv6.
const std::string Hostname{"HostInterface.LAN.Remote.Channel1.Hostname"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4 {
// Stands beside Hostname one level up: the host name is shared by the channel, and this switch
// exists once for each address family.
const std::string ConnectByHostname{"HostInterface.LAN.Remote.Channel1.IPv4.ConnectByHostname"};
const std::string ConnectionHoldTime{"HostInterface.LAN.Remote.Channel1.IPv4.ConnectionHoldTime"};
const std::string IPAddress{"HostInterface.LAN.Remote.Channel1.IPv4.IPAddress"};
// The port is held per channel and per address family, so the two channels have four such keys
// between them.
const std::string PortNumber{"HostInterface.LAN.Remote.Channel1.IPv4.PortNumber"};
// The notification mode has a ResponseTimeout too, under its Transmission branch.
const std::string ResponseTimeout{"HostInterface.LAN.Remote.Channel1.IPv4.ResponseTimeout"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6 {
// The five IPv6 leaves repeat those of IPv4 word for word.
const std::string ConnectByHostname{"HostInterface.LAN.Remote.Channel1.IPv6.ConnectByHostname"};
const std::string ConnectionHoldTime{"HostInterface.LAN.Remote.Channel1.IPv6.ConnectionHoldTime"};
// Differs from the IPv4 key in one digit of the path; mixing them up compiles without complaint,
// as both are strings.
const std::string IPAddress{"HostInterface.LAN.Remote.Channel1.IPv6.IPAddress"};
const std::string PortNumber{"HostInterface.LAN.Remote.Channel1.IPv6.PortNumber"};
const std::string ResponseTimeout{"HostInterface.LAN.Remote.Channel1.IPv6.ResponseTimeout"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2 {
// Second channel, with the same leaves as the first. The order of the array repeats the order
// here, so the channel 2 entries follow those of channel 1.
const std::string Hostname{"HostInterface.LAN.Remote.Channel2.Hostname"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4 {
// The channel number has to agree in the namespace and in the string; nothing in the language
// checks that.
const std::string ConnectByHostname{"HostInterface.LAN.Remote.Channel2.IPv4.ConnectByHostname"};
const std::string ConnectionHoldTime{"HostInterface.LAN.Remote.Channel2.IPv4.ConnectionHoldTime"};
const std::string IPAddress{"HostInterface.LAN.Remote.Channel2.IPv4.IPAddress"};
const std::string PortNumber{"HostInterface.LAN.Remote.Channel2.IPv4.PortNumber"};
const std::string ResponseTimeout{"HostInterface.LAN.Remote.Channel2.IPv4.ResponseTimeout"};
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6 {
// Begins the last block of the remote channels; after it the path returns from LAN to
// HostInterface.
const std::string ConnectByHostname{"HostInterface.LAN.Remote.Channel2.IPv6.ConnectByHostname"};
const std::string ConnectionHoldTime{"HostInterface.LAN.Remote.Channel2.IPv6.ConnectionHoldTime"};
const std::string IPAddress{"HostInterface.LAN.Remote.Channel2.IPv6.IPAddress"};
const std::string PortNumber{"HostInterface.LAN.Remote.Channel2.IPv6.PortNumber"};
const std::string ResponseTimeout{"HostInterface.LAN.Remote.Channel2.IPv6.ResponseTimeout"};
}
namespace ZvdmParameterName::HostInterface::Miscellaneous {
// Miscellaneous is used as a level in several groups, so the word alone does not tell which branch
// is meant.
const std::string ProtocolSelection{"HostInterface.Miscellaneous.ProtocolSelection"};
}
namespace ZvdmParameterName::HostInterface::MultiDropBus {
// One bit for type 111, bit 2 of byte 4 in block 16. The two girogo settings CreditDisplay and
// PaymentAck are bits 0 and 1 of the same byte.
const std::string DeviceAddress{"HostInterface.MultiDropBus.DeviceAddress"};
// Four bytes for type 111, bytes 0 to 3 of block 16, directly before the byte that holds
// DeviceAddress.
const std::string TerminalID{"HostInterface.MultiDropBus.TerminalID"};
}
namespace ZvdmParameterName::HostInterface::Serial {
// Types 31, 60, 86 and 111 agree on byte 2 of block 1 for this one.
const std::string Baudrate{"HostInterface.Serial.Baudrate"};
// Byte 0 of block 1 for types 31, 60, 86 and 111, the first byte of the block.
const std::string BusAddress{"HostInterface.Serial.BusAddress"};
// Bit 2 of byte 3 in block 1 for types 31, 60, 86 and 111, between parity in bits 0 and 1 and stop
// bits in bit 3. A new frame can thus be set in one byte.
const std::string Databits{"HostInterface.Serial.Databits"};
// A key of its own beside Baudrate; the prefix Flashloader is part of the leaf.
const std::string FlashloaderBaudrate{"HostInterface.Serial.FlashloaderBaudrate"};
// The list has Frame as well as Databits, Parity and Stopbits. They are separate names, and types
// 31, 60, 86 and 111 list the three single ones.
const std::string Frame{"HostInterface.Serial.Frame"};
// Two bits wide, bits 0 and 1 of byte 3 in block 1 for types 31, 60, 86 and 111, so the stored
// value is 0 to 3.
const std::string Parity{"HostInterface.Serial.Parity"};
const std::string ProtocolStartSynchronizationTime{"HostInterface.Serial.ProtocolStartSynchronizationTime"};
}
namespace ZvdmParameterName::HostInterface::Serial::RS4xx {
// RS4xx forms a level of its own under Serial and sorts before Stopbits, so Serial is opened once
// more after it.
const std::string Enable_TerminationResistors{"HostInterface.Serial.RS4xx.Enable_TerminationResistors"};
}
namespace ZvdmParameterName::HostInterface::Serial {
// One bit, bit 3 of byte 3 in block 1 for types 31, 60, 86 and 111; it shares that byte with
// Databits and Parity.
const std::string Stopbits{"HostInterface.Serial.Stopbits"};
}
namespace ZvdmParameterName::HostInterface::USB {
// The USB branch has one direct leaf and one below HID.
const std::string Enable_UniformDeviceID{"HostInterface.USB.Enable_UniformDeviceID"};
}
namespace ZvdmParameterName::HostInterface::USB::HID {
// Written with an underscore, whereas the two Bluetooth names are spelled KeyStrokeDelay. A prefix
// swap between the branches does not give a valid key.
const std::string KeyStroke_Delay{"HostInterface.USB.HID.KeyStroke_Delay"};
}
namespace ZvdmParameterName::HostInterface::WLAN::AccessPoint {
// Separate from AdHocChannel below, which sits directly under WLAN.
const std::string Channel{"HostInterface.WLAN.AccessPoint.Channel"};
// Differs from SystemTools.Linux.WebServer; both the branch and the wording are different.
const std::string Enable_HTTPServer{"HostInterface.WLAN.AccessPoint.Enable_HTTPServer"};
const std::string SecurityMode{"HostInterface.WLAN.AccessPoint.SecurityMode"};
}
namespace ZvdmParameterName::HostInterface::WLAN {
// The word Channel is part of the leaf here, not a level of the path.
const std::string AdHocChannel{"HostInterface.WLAN.AdHocChannel"};
const std::string FrequencyBand{"HostInterface.WLAN.FrequencyBand"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Hostname {
// Mirrors the LAN hostname names with the same three leaves.
const std::string Enable{"HostInterface.WLAN.Hostname.Enable"};
const std::string Length{"HostInterface.WLAN.Hostname.Length"};
const std::string Name{"HostInterface.WLAN.Hostname.Name"};
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4 {
// The WLAN branch has IPv4 names but no IPv6 names in this vocabulary, in contrast to LAN.
const std::string DNS1{"HostInterface.WLAN.IPv4.DNS1"};
const std::string DNS2{"HostInterface.WLAN.IPv4.DNS2"};
// Same leaf as under LAN.IPv4, so the pair can be reached by changing one part of the path.
const std::string Enable_DHCP{"HostInterface.WLAN.IPv4.Enable_DHCP"};
// LAN writes the comparable name as IPv4.Enable; here the leaf repeats IPv4. A path built by
// replacing LAN with WLAN would miss it.
const std::string Enable_IPv4{"HostInterface.WLAN.IPv4.Enable_IPv4"};
const std::string GatewayAddress{"HostInterface.WLAN.IPv4.GatewayAddress"};
const std::string IPAddress{"HostInterface.WLAN.IPv4.IPAddress"};
// There is also a WLAN.PortNumber without the IPv4 part further down.
const std::string PortNumber{"HostInterface.WLAN.IPv4.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4::Remote {
// The nesting is the reverse of LAN: here Remote lies below IPv4, while LAN has Remote, then the
// channel, then IPv4.
const std::string ConnectionHoldTime{"HostInterface.WLAN.IPv4.Remote.ConnectionHoldTime"};
// Unlike the LAN branch there is no channel number, so one remote host is all that these names can
// describe.
const std::string Hostname{"HostInterface.WLAN.IPv4.Remote.Hostname"};
const std::string IPAddress{"HostInterface.WLAN.IPv4.Remote.IPAddress"};
// Two levels below WLAN.IPv4.PortNumber, and a different key.
const std::string PortNumber{"HostInterface.WLAN.IPv4.Remote.PortNumber"};
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4 {
// Sorts after the Remote branch, since R precedes S, so IPv4 is opened a second time.
const std::string SubnetMask{"HostInterface.WLAN.IPv4.SubnetMask"};
const std::string TCP_UserTimeout{"HostInterface.WLAN.IPv4.TCP_UserTimeout"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Keepalive {
// The four keepalive leaves are the same as under LAN.
const std::string Enable{"HostInterface.WLAN.Keepalive.Enable"};
const std::string IdleTime{"HostInterface.WLAN.Keepalive.IdleTime"};
// The transmission branches also have an IntervalTime, under the spelling KeepAlive with a capital
// A.
const std::string IntervalTime{"HostInterface.WLAN.Keepalive.IntervalTime"};
const std::string RetransmissionCount{"HostInterface.WLAN.Keepalive.RetransmissionCount"};
}
namespace ZvdmParameterName::HostInterface::WLAN {
// Sorts after Keepalive at the same level, so WLAN is reopened here.
const std::string NetworkType{"HostInterface.WLAN.NetworkType"};
// The shorter of the two WLAN port names.
const std::string PortNumber{"HostInterface.WLAN.PortNumber"};
// Unrelated to the AirInterface.Region branch, where Region is a level and not a leaf.
const std::string Region{"HostInterface.WLAN.Region"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security {
// EAP sorts between AuthenticationType and EncryptionType because a capital A precedes n in the
// second character.
const std::string AuthenticationType{"HostInterface.WLAN.Security.AuthenticationType"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::EAP {
// Leaf names with an underscore such as this one are single words for the lookup.
const std::string Enable_OKC{"HostInterface.WLAN.Security.EAP.Enable_OKC"};
// InnerMethod and Method are two keys, and neither is a level above the other.
const std::string InnerMethod{"HostInterface.WLAN.Security.EAP.InnerMethod"};
const std::string Method{"HostInterface.WLAN.Security.EAP.Method"};
const std::string UserID{"HostInterface.WLAN.Security.EAP.UserID"};
// Ends in UserPassword, so a search for keys whose last part is exactly Password does not find it.
const std::string UserPassword{"HostInterface.WLAN.Security.EAP.UserPassword"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security {
// Returns to Security after the EAP branch; the order of the strings is what decides this.
const std::string EncryptionType{"HostInterface.WLAN.Security.EncryptionType"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::ServiceSetIdentifier {
// Three leaves that belong together: the switch, the length and the text.
const std::string Enable{"HostInterface.WLAN.Security.ServiceSetIdentifier.Enable"};
// The length is its own parameter, as for Hostname, so text and length have two separate entries.
const std::string Length{"HostInterface.WLAN.Security.ServiceSetIdentifier.Length"};
// Sorts last of the three because S follows E and L.
const std::string SSID{"HostInterface.WLAN.Security.ServiceSetIdentifier.SSID"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WEP {
// WEP, WPA and WPA2 each have the pair Key and KeyLength, so the namespace tells the methods
// apart.
const std::string Key{"HostInterface.WLAN.Security.WEP.Key"};
const std::string KeyLength{"HostInterface.WLAN.Security.WEP.KeyLength"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WPA {
// WPA sorts before WPA2, as the dot after WPA has a lower byte value than the digit 2.
const std::string Key{"HostInterface.WLAN.Security.WPA.Key"};
const std::string KeyLength{"HostInterface.WLAN.Security.WPA.KeyLength"};
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WPA2 {
// One digit separates this string from the WPA key, and both are valid, so a slip here is not
// noticed by the compiler.
const std::string Key{"HostInterface.WLAN.Security.WPA2.Key"};
const std::string KeyLength{"HostInterface.WLAN.Security.WPA2.KeyLength"};
}

// ---- OperatingMode
namespace ZvdmParameterName::OperatingMode::AccessMode::AccessControl {
// The access mode branch is the first of OperatingMode and is followed by AutoReadModes,
// BufferedReadMode, NotificationMode and ScanMode among others, which repeat many of its leaves.
const std::string OnlineRequest{"OperatingMode.AccessMode.AccessControl.OnlineRequest"};
// The leaf says RequestTimeout, while the remote channels and the notification mode say
// ResponseTimeout.
const std::string RequestTimeout{"OperatingMode.AccessMode.AccessControl.RequestTimeout"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Antipassback {
// Mode is a leaf here. In other branches, such as AutoReadModes.DataSelector, Mode is a namespace
// with leaves below it.
const std::string Mode{"OperatingMode.AccessMode.Antipassback.Mode"};
// The words of the leaf run together without separators, so it has to be copied as it stands.
const std::string TimeOfDayForLockClearing{"OperatingMode.AccessMode.Antipassback.TimeOfDayForLockClearing"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSelector {
// The access mode has two data selectors, Data and UID; the buffered, notification and scan modes
// have these two and more.
const std::string Data{"OperatingMode.AccessMode.DataSelector.Data"};
const std::string UID{"OperatingMode.AccessMode.DataSelector.UID"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource {
// DataSource leaves recur in several modes, but the modes do not offer the same set, so a key
// built by swapping the mode may not exist.
const std::string BankNo{"OperatingMode.AccessMode.DataSource.BankNo"};
// The same leaf also occurs four levels deeper, under Miscellaneous.ISO_14443.Part4.
const std::string ByteOrderOfData{"OperatingMode.AccessMode.DataSource.ByteOrderOfData"};
const std::string FirstByte{"OperatingMode.AccessMode.DataSource.FirstByte"};
// Counts of what follows the first block are given by NoOfDataBlocks, which sorts after the Mifare
// branches.
const std::string FirstDataBlock{"OperatingMode.AccessMode.DataSource.FirstDataBlock"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Classic {
// Mifare is a level with one namespace per card family below it, and AppID appears in several of
// them.
const std::string AppID{"OperatingMode.AccessMode.DataSource.Mifare.Classic.AppID"};
// Classic and Ultralight use KeyAddress, while DESFire and Plus use ReaderKeyIndex.
const std::string KeyAddress{"OperatingMode.AccessMode.DataSource.Mifare.Classic.KeyAddress"};
// Also a leaf of Plus.SecurityLevel3 but not of SecurityLevel1.
const std::string KeyType{"OperatingMode.AccessMode.DataSource.Mifare.Classic.KeyType"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire {
// DESFire has nine leaves here, five of them beginning with File.
const std::string AppID{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.AppID"};
// Spelled with an underscore in the access and notification modes. The scan mode writes
// EnableAuthentication in one word, so this leaf cannot be carried over.
const std::string Enable_Authentication{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.Enable_Authentication"};
const std::string FileCommSettings{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.FileCommSettings"};
// FileLength and FileOffset are separate keys; the vocabulary fixes names and sets no limits for
// their values.
const std::string FileLength{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.FileLength"};
const std::string FileNumber{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.FileNumber"};
const std::string FileOffset{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.FileOffset"};
const std::string FileType{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.FileType"};
// KeyNumber and ReaderKeyIndex both exist for this card family, so they are not two spellings of
// one setting.
const std::string KeyNumber{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.KeyNumber"};
const std::string ReaderKeyIndex{"OperatingMode.AccessMode.DataSource.Mifare.DESFire.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel1 {
// The branch is written Plus in the access and notification modes and PLUS in the scan mode.
// String comparison distinguishes the two.
const std::string Enable_Authentication{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel1.Enable_Authentication"};
// SecurityLevel1 has this name and the switch, while SecurityLevel3 adds seven more.
const std::string ReaderKeyIndex{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel1.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3 {
// Nine leaves follow. The notification mode has the same nine, but the scan mode has seven with
// partly different words.
const std::string AppID{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.AppID"};
// The scan mode says FirstDataBlock in the comparable branch.
const std::string BlockNumber{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.BlockNumber"};
const std::string Enable_Authentication{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.Enable_Authentication"};
// The leaf is the three letters Ext, with nothing more in the string.
const std::string Ext{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.Ext"};
const std::string FirstByte{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.FirstByte"};
const std::string KeyType{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.KeyType"};
// Here the amount is given as NoOfBytes, while the scan mode has NoOfDataBlocks under
// SecurityLevel3.
const std::string NoOfBytes{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.NoOfBytes"};
const std::string ReadCommand{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.ReadCommand"};
// Occurs at both security levels, so the level has to be part of any path that uses it.
const std::string ReaderKeyIndex{"OperatingMode.AccessMode.DataSource.Mifare.Plus.SecurityLevel3.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Ultralight {
// The family is called Ultralight here and UltralightC in the scan mode.
const std::string Enable_Authentication{"OperatingMode.AccessMode.DataSource.Mifare.Ultralight.Enable_Authentication"};
// Same leaf as under Classic; the table of a reader may give the two the same place or different
// ones.
const std::string KeyAddress{"OperatingMode.AccessMode.DataSource.Mifare.Ultralight.KeyAddress"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Miscellaneous::ISO_14443::Part4 {
// A deep path: the standard number and the part are two levels, and the underscore in ISO_14443 is
// no separator.
const std::string ByteOrderOfData{"OperatingMode.AccessMode.DataSource.Miscellaneous.ISO_14443.Part4.ByteOrderOfData"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource {
// Back in DataSource after the Mifare and Miscellaneous branches, because N sorts after M.
const std::string NoOfBytes{"OperatingMode.AccessMode.DataSource.NoOfBytes"};
// The longer leaf comes second, as B precedes D after the common beginning.
const std::string NoOfDataBlocks{"OperatingMode.AccessMode.DataSource.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode {
// Phrased as Disable, so its sense is opposite to the Enable names of the Filter branch that
// follows.
const std::string Disable_TeachIn{"OperatingMode.AccessMode.Disable_TeachIn"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Filter {
// The access mode filters by kind of event, whereas the other modes have one switch per numbered
// input.
const std::string Enable_AccessEvent{"OperatingMode.AccessMode.Filter.Enable_AccessEvent"};
const std::string Enable_AlarmEvent{"OperatingMode.AccessMode.Filter.Enable_AlarmEvent"};
const std::string Enable_EventNotification{"OperatingMode.AccessMode.Filter.Enable_EventNotification"};
// Singular and without a number, so it is a different key from the Enable_Input1Event family.
const std::string Enable_InputEvent{"OperatingMode.AccessMode.Filter.Enable_InputEvent"};
// This leaf exists in the filter of the access, automatic, buffered, notification and scan modes,
// each under its own path.
const std::string TransponderValidTime{"OperatingMode.AccessMode.Filter.TransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode {
// Defined after the Filter branch although it sits a level higher, as the order follows the
// strings.
const std::string Mode{"OperatingMode.AccessMode.Mode"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout {
// The layout branch has its own AntennaNo; the other modes have that leaf under DataSelector.
const std::string AntennaNo{"OperatingMode.AccessMode.Transmission.DataLayout.AntennaNo"};
// IDD appears as a selector in the automatic and scan modes, and in the scan mode also as a level
// with a Format below it.
const std::string IDD{"OperatingMode.AccessMode.Transmission.DataLayout.IDD"};
const std::string Input{"OperatingMode.AccessMode.Transmission.DataLayout.Input"};
const std::string Status{"OperatingMode.AccessMode.Transmission.DataLayout.Status"};
// One leaf here, where other modes have Date and Time as two selectors.
const std::string TimeStamp{"OperatingMode.AccessMode.Transmission.DataLayout.TimeStamp"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination {
// Destination is interrupted by the IPv4 branch, so the hold time stands before it and the port
// after it.
const std::string ConnectionHoldTime{"OperatingMode.AccessMode.Transmission.Destination.ConnectionHoldTime"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination::IPv4 {
// The address lies below IPv4, but the port does not: PortNumber sits directly under Destination.
const std::string IPAddress{"OperatingMode.AccessMode.Transmission.Destination.IPv4.IPAddress"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination {
// Reopens Destination; a path with IPv4 before PortNumber does not exist in this branch.
const std::string PortNumber{"OperatingMode.AccessMode.Transmission.Destination.PortNumber"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::KeepAlive {
// KeepAlive has a capital A in the middle, in contrast to the LAN and WLAN branches. The
// comparison is case-sensitive.
const std::string Enable{"OperatingMode.AccessMode.Transmission.KeepAlive.Enable"};
// There are two leaves here, while the LAN keepalive has four.
const std::string IntervalTime{"OperatingMode.AccessMode.Transmission.KeepAlive.IntervalTime"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger {
// The trigger leaves Condition, Enable and Enable_UnlimitTransponderValidTime are common to five
// modes.
const std::string Condition{"OperatingMode.AccessMode.Trigger.Condition"};
// Sorts before the next name because it is the beginning of that name.
const std::string Enable{"OperatingMode.AccessMode.Trigger.Enable"};
// Names the same setting area as Filter.TransponderValidTime but sits in the Trigger branch, so a
// search by filter prefix misses it.
const std::string Enable_UnlimitTransponderValidTime{"OperatingMode.AccessMode.Trigger.Enable_UnlimitTransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input {
// A leaf directly beside the numbered inputs; it sorts ahead of them because A precedes N.
const std::string AntennaAssignment{"OperatingMode.AccessMode.Trigger.Source.Input.AntennaAssignment"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No1 {
// The access mode has two numbered inputs, the automatic modes three, and the buffered,
// notification and scan modes five each.
const std::string HoldTime{"OperatingMode.AccessMode.Trigger.Source.Input.No1.HoldTime"};
// HoldTime and TriggerUse come as a pair for each input, so an added input needs two constants and
// two array entries.
const std::string TriggerUse{"OperatingMode.AccessMode.Trigger.Source.Input.No1.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No2 {
// The input number is the level No2, the same pattern that antennas, outputs and relays follow.
const std::string HoldTime{"OperatingMode.AccessMode.Trigger.Source.Input.No2.HoldTime"};
const std::string TriggerUse{"OperatingMode.AccessMode.Trigger.Source.Input.No2.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataBuffer {
// The branch name is AutoReadModes in the plural, while the other modes are written in the
// singular.
const std::string BatchMode{"OperatingMode.AutoReadModes.DataBuffer.BatchMode"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector {
// Begins the selectors of the automatic modes. The set resembles that of the buffered mode but has
// three Data names in place of one.
const std::string AFI{"OperatingMode.AutoReadModes.DataSelector.AFI"};
const std::string AntennaNo{"OperatingMode.AutoReadModes.DataSelector.AntennaNo"};
// DataEpcMem, DataTidMem and DataUserMem name three memories separately; the buffered mode has a
// single Data.
const std::string DataEpcMem{"OperatingMode.AutoReadModes.DataSelector.DataEpcMem"};
const std::string DataTidMem{"OperatingMode.AutoReadModes.DataSelector.DataTidMem"};
const std::string DataUserMem{"OperatingMode.AutoReadModes.DataSelector.DataUserMem"};
// The leaf Date sorts after the Data names since t follows a only in the fourth place, where a
// precedes e.
const std::string Date{"OperatingMode.AutoReadModes.DataSelector.Date"};
const std::string Direction{"OperatingMode.AutoReadModes.DataSelector.Direction"};
const std::string EAS{"OperatingMode.AutoReadModes.DataSelector.EAS"};
// Type 398 lists it as one bit, bit 2 of byte 3 in block 20.
const std::string IDD{"OperatingMode.AutoReadModes.DataSelector.IDD"};
const std::string InputEvents{"OperatingMode.AutoReadModes.DataSelector.InputEvents"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode {
// Mode is a level here and holds four leaves, so DataSelector.Mode by itself is not a key.
const std::string EAS_Alarm{"OperatingMode.AutoReadModes.DataSelector.Mode.EAS_Alarm"};
// The three bank names match the three memories that DataSource describes with a first block and a
// count.
const std::string ReadCompleteEpcBank{"OperatingMode.AutoReadModes.DataSelector.Mode.ReadCompleteEpcBank"};
const std::string ReadCompleteTidBank{"OperatingMode.AutoReadModes.DataSelector.Mode.ReadCompleteTidBank"};
const std::string ReadCompleteUserBank{"OperatingMode.AutoReadModes.DataSelector.Mode.ReadCompleteUserBank"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector {
// DataSelector goes on here after its Mode branch, because o precedes u.
const std::string MuxCycle{"OperatingMode.AutoReadModes.DataSelector.MuxCycle"};
// Shares its leaf with Device.Identifier.ReaderID, which is another parameter.
const std::string ReaderID{"OperatingMode.AutoReadModes.DataSelector.ReaderID"};
// A leaf called Selector inside a namespace called DataSelector. In the tables of types 31 and 60
// the corresponding scan-mode name covers the whole byte whose bits the single selectors are.
const std::string Selector{"OperatingMode.AutoReadModes.DataSelector.Selector"};
const std::string Time{"OperatingMode.AutoReadModes.DataSelector.Time"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource {
// A direct leaf of DataSource, sorted before the bank branches as n precedes p.
const std::string Engine{"OperatingMode.AutoReadModes.DataSource.Engine"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::EpcBank {
// Each of the three banks has its own pair of first block and block count, so they can be set
// independently by name.
const std::string FirstDataBlock{"OperatingMode.AutoReadModes.DataSource.EpcBank.FirstDataBlock"};
const std::string NoOfDataBlocks{"OperatingMode.AutoReadModes.DataSource.EpcBank.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::TidBank {
// TID is written Tid here, in keeping with Epc and User beside it.
const std::string FirstDataBlock{"OperatingMode.AutoReadModes.DataSource.TidBank.FirstDataBlock"};
const std::string NoOfDataBlocks{"OperatingMode.AutoReadModes.DataSource.TidBank.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::UserBank {
const std::string FirstDataBlock{"OperatingMode.AutoReadModes.DataSource.UserBank.FirstDataBlock"};
// The scan mode describes the same banks with FirstByte and NoOfBytes, so the unit in the name
// changes with the mode.
const std::string NoOfDataBlocks{"OperatingMode.AutoReadModes.DataSource.UserBank.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Filter {
// Inputs 1 to 3 have a switch here, matching the three trigger inputs No1 to No3 of this mode.
const std::string Enable_Input1Event{"OperatingMode.AutoReadModes.Filter.Enable_Input1Event"};
const std::string Enable_Input2Event{"OperatingMode.AutoReadModes.Filter.Enable_Input2Event"};
const std::string Enable_Input3Event{"OperatingMode.AutoReadModes.Filter.Enable_Input3Event"};
// Sorts after the input switches, since T follows I.
const std::string Enable_TimeoutEvent{"OperatingMode.AutoReadModes.Filter.Enable_TimeoutEvent"};
const std::string Enable_TriggerEvent{"OperatingMode.AutoReadModes.Filter.Enable_TriggerEvent"};
// Two bytes for type 398, bytes 0 and 1 of block 24. Types 31 and 60 list the scan-mode name
// instead.
const std::string TransponderValidTime{"OperatingMode.AutoReadModes.Filter.TransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger {
// Trigger has a fourth leaf in this branch, Mode, which the access, buffered and notification
// modes do not have.
const std::string Condition{"OperatingMode.AutoReadModes.Trigger.Condition"};
const std::string Enable{"OperatingMode.AutoReadModes.Trigger.Enable"};
const std::string Enable_UnlimitTransponderValidTime{"OperatingMode.AutoReadModes.Trigger.Enable_UnlimitTransponderValidTime"};
// Two bits for type 398, bits 0 and 1 of byte 4 in block 19, so its stored value is 0 to 3.
const std::string Mode{"OperatingMode.AutoReadModes.Trigger.Mode"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No1 {
// The input number is part of the path, so a loop over the inputs has to build the string or use
// the constants one by one.
const std::string HoldTime{"OperatingMode.AutoReadModes.Trigger.Source.Input.No1.HoldTime"};
const std::string TriggerUse{"OperatingMode.AutoReadModes.Trigger.Source.Input.No1.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No2 {
const std::string HoldTime{"OperatingMode.AutoReadModes.Trigger.Source.Input.No2.HoldTime"};
const std::string TriggerUse{"OperatingMode.AutoReadModes.Trigger.Source.Input.No2.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No3 {
// The highest input of the automatic modes; No4 and No5 exist for the buffered, notification and
// scan modes.
const std::string HoldTime{"OperatingMode.AutoReadModes.Trigger.Source.Input.No3.HoldTime"};
const std::string TriggerUse{"OperatingMode.AutoReadModes.Trigger.Source.Input.No3.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::Buzzer {
// Buzzer and LED each have a mode and a time, so the alarm branch has four settling names.
const std::string SettlingMode{"OperatingMode.BufferedReadMode.Alarm.Buzzer.SettlingMode"};
const std::string SettlingTime{"OperatingMode.BufferedReadMode.Alarm.Buzzer.SettlingTime"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::LED {
// LED stays in capitals and sorts after Buzzer and before Method.
const std::string SettlingMode{"OperatingMode.BufferedReadMode.Alarm.LED.SettlingMode"};
const std::string SettlingTime{"OperatingMode.BufferedReadMode.Alarm.LED.SettlingTime"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm {
// Sorted behind the two branches of Alarm, so the namespace is opened a second time.
const std::string Method{"OperatingMode.BufferedReadMode.Alarm.Method"};
// Address, bank and value are three keys that share the beginning Tag.
const std::string TagAddress{"OperatingMode.BufferedReadMode.Alarm.TagAddress"};
const std::string TagBank{"OperatingMode.BufferedReadMode.Alarm.TagBank"};
const std::string TagValue{"OperatingMode.BufferedReadMode.Alarm.TagValue"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector {
// The buffered mode has the selectors of the automatic modes in part, and adds RSSI, TagStatistic
// and UID.
const std::string AFI{"OperatingMode.BufferedReadMode.DataSelector.AFI"};
const std::string AntennaNo{"OperatingMode.BufferedReadMode.DataSelector.AntennaNo"};
// A single Data name, not split by memory as in the automatic modes.
const std::string Data{"OperatingMode.BufferedReadMode.DataSelector.Data"};
const std::string Date{"OperatingMode.BufferedReadMode.DataSelector.Date"};
const std::string Direction{"OperatingMode.BufferedReadMode.DataSelector.Direction"};
const std::string EAS{"OperatingMode.BufferedReadMode.DataSelector.EAS"};
const std::string InputEvents{"OperatingMode.BufferedReadMode.DataSelector.InputEvents"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode {
// Leaves of the Mode level; the notification mode repeats these six and adds three for single
// banks.
const std::string ActionOnEPC{"OperatingMode.BufferedReadMode.DataSelector.Mode.ActionOnEPC"};
const std::string ChangeAFI{"OperatingMode.BufferedReadMode.DataSelector.Mode.ChangeAFI"};
const std::string ChangeEAS{"OperatingMode.BufferedReadMode.DataSelector.Mode.ChangeEAS"};
// Enable_AntennaPool also exists in the notification and scan modes.
const std::string Enable_AntennaPool{"OperatingMode.BufferedReadMode.DataSelector.Mode.Enable_AntennaPool"};
// Speaks of one bank without naming it, and DataSource.BankNo of this mode is the name that goes
// with a bank number.
const std::string ReadCompleteBank{"OperatingMode.BufferedReadMode.DataSelector.Mode.ReadCompleteBank"};
// SeekFunction is a leaf here, and further down it is also a namespace directly under
// BufferedReadMode.
const std::string SeekFunction{"OperatingMode.BufferedReadMode.DataSelector.Mode.SeekFunction"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector {
// Continues DataSelector; all capitals sort before words such as Selector, since S precedes e.
const std::string RSSI{"OperatingMode.BufferedReadMode.DataSelector.RSSI"};
// Same ending as in the automatic, notification and scan modes.
const std::string Selector{"OperatingMode.BufferedReadMode.DataSelector.Selector"};
// Found in this mode and in no other branch of the vocabulary.
const std::string TagStatistic{"OperatingMode.BufferedReadMode.DataSelector.TagStatistic"};
const std::string Time{"OperatingMode.BufferedReadMode.DataSelector.Time"};
// UID sorts last of the selectors because U follows T.
const std::string UID{"OperatingMode.BufferedReadMode.DataSelector.UID"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource {
// The buffered mode has four source leaves and counts in blocks.
const std::string BankNo{"OperatingMode.BufferedReadMode.DataSource.BankNo"};
const std::string ByteOrderOfData{"OperatingMode.BufferedReadMode.DataSource.ByteOrderOfData"};
const std::string FirstDataBlock{"OperatingMode.BufferedReadMode.DataSource.FirstDataBlock"};
const std::string NoOfDataBlocks{"OperatingMode.BufferedReadMode.DataSource.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::EAS {
// EAS is a branch here, a selector leaf in DataSelector and part of ChangeEAS, so a plain text
// search returns several kinds of names.
const std::string AlarmMode{"OperatingMode.BufferedReadMode.EAS.AlarmMode"};
const std::string TagType{"OperatingMode.BufferedReadMode.EAS.TagType"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Filter {
// Five input switches, one for each of the trigger inputs No1 to No5 of this mode.
const std::string Enable_Input1Event{"OperatingMode.BufferedReadMode.Filter.Enable_Input1Event"};
const std::string Enable_Input2Event{"OperatingMode.BufferedReadMode.Filter.Enable_Input2Event"};
const std::string Enable_Input3Event{"OperatingMode.BufferedReadMode.Filter.Enable_Input3Event"};
const std::string Enable_Input4Event{"OperatingMode.BufferedReadMode.Filter.Enable_Input4Event"};
// The number stands inside the leaf here, while the trigger inputs carry it as a level of the
// path.
const std::string Enable_Input5Event{"OperatingMode.BufferedReadMode.Filter.Enable_Input5Event"};
const std::string Enable_TimeoutEvent{"OperatingMode.BufferedReadMode.Filter.Enable_TimeoutEvent"};
const std::string Enable_TriggerEvent{"OperatingMode.BufferedReadMode.Filter.Enable_TriggerEvent"};
// Ends the filter names; the ones before it are switches, while this is a time by its name.
const std::string TransponderValidTime{"OperatingMode.BufferedReadMode.Filter.TransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Miscellaneous {
// A switch name in this mode, to be kept apart from the Transponder.Blacklist branch, which has
// the items and the size.
const std::string Blacklist{"OperatingMode.BufferedReadMode.Miscellaneous.Blacklist"};
const std::string DetectionSensitivity{"OperatingMode.BufferedReadMode.Miscellaneous.DetectionSensitivity"};
// Exists in the buffered mode and has no counterpart under NotificationMode.Miscellaneous.
const std::string NoRfReset{"OperatingMode.BufferedReadMode.Miscellaneous.NoRfReset"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction {
// The function is described by six leaves, and the notification mode has the same six.
const std::string Enable_Password{"OperatingMode.BufferedReadMode.SeekFunction.Enable_Password"};
// MaskLength and MaskStartAddress belong to the seek function and are unrelated to the
// SelectionMask names of Transponder.
const std::string MaskLength{"OperatingMode.BufferedReadMode.SeekFunction.MaskLength"};
const std::string MaskStartAddress{"OperatingMode.BufferedReadMode.SeekFunction.MaskStartAddress"};
// Goes with DataSelector.Mode.ChangeAFI by its wording, as NewEAS does with ChangeEAS.
const std::string NewAFI{"OperatingMode.BufferedReadMode.SeekFunction.NewAFI"};
const std::string NewEAS{"OperatingMode.BufferedReadMode.SeekFunction.NewEAS"};
// Guarded by name through Enable_Password, a separate key at the same level.
const std::string Password{"OperatingMode.BufferedReadMode.SeekFunction.Password"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger {
// The first three trigger leaves are the common ones, and the two after them occur in the
// buffered, notification and scan modes.
const std::string Condition{"OperatingMode.BufferedReadMode.Trigger.Condition"};
const std::string Enable{"OperatingMode.BufferedReadMode.Trigger.Enable"};
const std::string Enable_UnlimitTransponderValidTime{"OperatingMode.BufferedReadMode.Trigger.Enable_UnlimitTransponderValidTime"};
// One word without underscores, spelled the same in all three modes that have it.
const std::string NoReadSignalization{"OperatingMode.BufferedReadMode.Trigger.NoReadSignalization"};
// Written RF with two capitals, while NoRfReset uses Rf. Neither form can replace the other in a
// string.
const std::string RFOffAfterRead{"OperatingMode.BufferedReadMode.Trigger.RFOffAfterRead"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No1 {
// Ten constants follow for five inputs, two for each.
const std::string HoldTime{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No1.HoldTime"};
const std::string TriggerUse{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No1.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No2 {
const std::string HoldTime{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No2.HoldTime"};
const std::string TriggerUse{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No2.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No3 {
// Same pattern as No1; the digit in the namespace and the digit in the string have to be changed
// together.
const std::string HoldTime{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No3.HoldTime"};
const std::string TriggerUse{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No3.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No4 {
const std::string HoldTime{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No4.HoldTime"};
const std::string TriggerUse{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No4.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No5 {
// Highest input number in the buffered mode, in agreement with Enable_Input5Event.
const std::string HoldTime{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No5.HoldTime"};
const std::string TriggerUse{"OperatingMode.BufferedReadMode.Trigger.Source.Input.No5.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode {
// A complete key by itself and also the beginning of the next one, so a lookup by prefix finds
// both.
const std::string EMV{"OperatingMode.EMV"};
// One bit for type 111, bit 0 of byte 0 in block 12.
const std::string EMVco{"OperatingMode.EMVco"};
}
namespace ZvdmParameterName::OperatingMode::HostMode::Filter {
// Bit 0 of byte 11 in block 5 for types 60 and 111, but bit 0 of byte 5 in block 1 for type 115.
// For type 60 the scan-mode name of the same ending has the identical id, so the two are aliases
// there.
const std::string ResponseMode{"OperatingMode.HostMode.Filter.ResponseMode"};
}
namespace ZvdmParameterName::OperatingMode::HostMode {
// Bit 3 of byte 11 in block 5 for types 86 and 111. That byte also holds
// Transponder.Anticollision.Enable in bit 2.
const std::string InventoryAbortCondition{"OperatingMode.HostMode.InventoryAbortCondition"};
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization {
// HF is a level of the path here, so there is room for names that apply to one frequency range.
const std::string Enable_Synchronization{"OperatingMode.Miscellaneous.HF.ReaderSynchronization.Enable_Synchronization"};
// The underscore after Is belongs to the leaf.
const std::string Is_Master{"OperatingMode.Miscellaneous.HF.ReaderSynchronization.Is_Master"};
const std::string RfOffCondition{"OperatingMode.Miscellaneous.HF.ReaderSynchronization.RfOffCondition"};
// Also a leaf of the HF external and UHF internal multiplexer branches.
const std::string SwitchCondition{"OperatingMode.Miscellaneous.HF.ReaderSynchronization.SwitchCondition"};
const std::string SynchronizationTimeout{"OperatingMode.Miscellaneous.HF.ReaderSynchronization.SynchronizationTimeout"};
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::Logging {
// One more Enable, four levels deep; the namespace Logging is what gives it a meaning.
const std::string Enable{"OperatingMode.Miscellaneous.Logging.Enable"};
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::TransponderIdentification {
// DataBlockNo differs in wording from FirstDataBlock, which the DataSource branches use.
const std::string DataBlockNo{"OperatingMode.Miscellaneous.TransponderIdentification.DataBlockNo"};
const std::string NoOfDataBlocks{"OperatingMode.Miscellaneous.TransponderIdentification.NoOfDataBlocks"};
// Source is a leaf here but a level in the trigger branches, where it leads to Input.
const std::string Source{"OperatingMode.Miscellaneous.TransponderIdentification.Source"};
}
namespace ZvdmParameterName::OperatingMode {
// The width depends on the reader: types 31, 60 and 86 use bit 0 of byte 13 in block 1, type 111
// uses that whole byte, and type 398 uses byte 0 of block 19. Code that sets the mode has to go
// through the id and not assume one bit.
const std::string Mode{"OperatingMode.Mode"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm::Buzzer {
// Starts the notification mode, which repeats most of the buffered mode and adds the transmission
// names.
const std::string SettlingMode{"OperatingMode.NotificationMode.Alarm.Buzzer.SettlingMode"};
const std::string SettlingTime{"OperatingMode.NotificationMode.Alarm.Buzzer.SettlingTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm::LED {
// The alarm branch matches that of the buffered mode leaf for leaf.
const std::string SettlingMode{"OperatingMode.NotificationMode.Alarm.LED.SettlingMode"};
const std::string SettlingTime{"OperatingMode.NotificationMode.Alarm.LED.SettlingTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm {
const std::string Method{"OperatingMode.NotificationMode.Alarm.Method"};
// The same three Tag names as in the buffered mode; both sets can be present in one map since the
// mode is part of the key.
const std::string TagAddress{"OperatingMode.NotificationMode.Alarm.TagAddress"};
const std::string TagBank{"OperatingMode.NotificationMode.Alarm.TagBank"};
const std::string TagValue{"OperatingMode.NotificationMode.Alarm.TagValue"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::AutoWrite {
// Two numbered leaves, while the selection mask of ISO_15693 has AFI1 to AFI4.
const std::string AFI1{"OperatingMode.NotificationMode.AutoWrite.AFI1"};
const std::string AFI2{"OperatingMode.NotificationMode.AutoWrite.AFI2"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode {
// Channel also ends a key under PeripheralDevice.GatePeopleCounter.Notify and under
// WLAN.AccessPoint.
const std::string Channel{"OperatingMode.NotificationMode.Channel"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector {
// Selectors of the notification mode, which add MacAddress to those of the buffered mode.
const std::string AFI{"OperatingMode.NotificationMode.DataSelector.AFI"};
const std::string AntennaNo{"OperatingMode.NotificationMode.DataSelector.AntennaNo"};
// Sorts before Date, as a precedes e in the fourth place.
const std::string Data{"OperatingMode.NotificationMode.DataSelector.Data"};
const std::string Date{"OperatingMode.NotificationMode.DataSelector.Date"};
const std::string Direction{"OperatingMode.NotificationMode.DataSelector.Direction"};
const std::string EAS{"OperatingMode.NotificationMode.DataSelector.EAS"};
const std::string InputEvents{"OperatingMode.NotificationMode.DataSelector.InputEvents"};
// Last of the plain selectors before the Mode branch, because a precedes o after the common M.
const std::string MacAddress{"OperatingMode.NotificationMode.DataSelector.MacAddress"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode {
// Nine leaves under Mode, more than in any other mode.
const std::string ActionOnEPC{"OperatingMode.NotificationMode.DataSelector.Mode.ActionOnEPC"};
const std::string ChangeAFI{"OperatingMode.NotificationMode.DataSelector.Mode.ChangeAFI"};
const std::string ChangeEAS{"OperatingMode.NotificationMode.DataSelector.Mode.ChangeEAS"};
const std::string Enable_AntennaPool{"OperatingMode.NotificationMode.DataSelector.Mode.Enable_AntennaPool"};
// The general form stands beside three names for single banks. They are four different keys.
const std::string ReadCompleteBank{"OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteBank"};
// The three bank names have the same spelling as in the automatic modes.
const std::string ReadCompleteEpcBank{"OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteEpcBank"};
const std::string ReadCompleteTidBank{"OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteTidBank"};
const std::string ReadCompleteUserBank{"OperatingMode.NotificationMode.DataSelector.Mode.ReadCompleteUserBank"};
// The switch for the branch NotificationMode.SeekFunction further down, judging by the shared
// word.
const std::string SeekFunction{"OperatingMode.NotificationMode.DataSelector.Mode.SeekFunction"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector {
// The statistic selector of the buffered mode has no counterpart after this one.
const std::string RSSI{"OperatingMode.NotificationMode.DataSelector.RSSI"};
// A reader table may map this to a whole byte that contains the other selectors, as types 31 and
// 60 do for the scan mode.
const std::string Selector{"OperatingMode.NotificationMode.DataSelector.Selector"};
const std::string Time{"OperatingMode.NotificationMode.DataSelector.Time"};
const std::string UID{"OperatingMode.NotificationMode.DataSelector.UID"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource {
// Adds FirstByte and NoOfBytes to the four source leaves of the buffered mode.
const std::string BankNo{"OperatingMode.NotificationMode.DataSource.BankNo"};
const std::string ByteOrderOfData{"OperatingMode.NotificationMode.DataSource.ByteOrderOfData"};
// With FirstDataBlock this gives two units, so a start can be named in bytes or in blocks.
const std::string FirstByte{"OperatingMode.NotificationMode.DataSource.FirstByte"};
const std::string FirstDataBlock{"OperatingMode.NotificationMode.DataSource.FirstDataBlock"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Classic {
// The Mifare branches of this mode repeat those of the access mode exactly, with the same spelling
// Plus and Ultralight.
const std::string AppID{"OperatingMode.NotificationMode.DataSource.Mifare.Classic.AppID"};
const std::string KeyAddress{"OperatingMode.NotificationMode.DataSource.Mifare.Classic.KeyAddress"};
const std::string KeyType{"OperatingMode.NotificationMode.DataSource.Mifare.Classic.KeyType"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire {
// Nine DESFire leaves, as in the access mode.
const std::string AppID{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.AppID"};
// Keeps the underscore; the scan mode has the one-word form.
const std::string Enable_Authentication{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.Enable_Authentication"};
const std::string FileCommSettings{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileCommSettings"};
const std::string FileLength{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileLength"};
const std::string FileNumber{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileNumber"};
const std::string FileOffset{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileOffset"};
const std::string FileType{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.FileType"};
const std::string KeyNumber{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.KeyNumber"};
// A leaf of DESFire and of both security levels of Plus, so four path parts are needed to tell
// them apart.
const std::string ReaderKeyIndex{"OperatingMode.NotificationMode.DataSource.Mifare.DESFire.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel1 {
// The level number is written without a separator, SecurityLevel1, and there is no SecurityLevel2
// in the vocabulary.
const std::string Enable_Authentication{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel1.Enable_Authentication"};
const std::string ReaderKeyIndex{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel1.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3 {
// Nine leaves as in the access mode, from AppID to ReaderKeyIndex.
const std::string AppID{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.AppID"};
const std::string BlockNumber{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.BlockNumber"};
const std::string Enable_Authentication{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.Enable_Authentication"};
// Kept as the short word Ext in this mode too.
const std::string Ext{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.Ext"};
const std::string FirstByte{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.FirstByte"};
const std::string KeyType{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.KeyType"};
const std::string NoOfBytes{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.NoOfBytes"};
const std::string ReadCommand{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.ReadCommand"};
const std::string ReaderKeyIndex{"OperatingMode.NotificationMode.DataSource.Mifare.Plus.SecurityLevel3.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Ultralight {
// Two leaves, the switch and the key address.
const std::string Enable_Authentication{"OperatingMode.NotificationMode.DataSource.Mifare.Ultralight.Enable_Authentication"};
const std::string KeyAddress{"OperatingMode.NotificationMode.DataSource.Mifare.Ultralight.KeyAddress"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Miscellaneous::ISO_14443::Part4 {
// The same long path as in the access mode, apart from the mode itself.
const std::string ByteOrderOfData{"OperatingMode.NotificationMode.DataSource.Miscellaneous.ISO_14443.Part4.ByteOrderOfData"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource {
// Returns to DataSource for the two counts, which sort after the Mi branches.
const std::string NoOfBytes{"OperatingMode.NotificationMode.DataSource.NoOfBytes"};
const std::string NoOfDataBlocks{"OperatingMode.NotificationMode.DataSource.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::EAS {
// The pair AlarmMode and TagType is present in the buffered, notification and scan modes.
const std::string AlarmMode{"OperatingMode.NotificationMode.EAS.AlarmMode"};
const std::string TagType{"OperatingMode.NotificationMode.EAS.TagType"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Filter {
// The eight filter leaves agree with those of the buffered mode.
const std::string Enable_Input1Event{"OperatingMode.NotificationMode.Filter.Enable_Input1Event"};
const std::string Enable_Input2Event{"OperatingMode.NotificationMode.Filter.Enable_Input2Event"};
const std::string Enable_Input3Event{"OperatingMode.NotificationMode.Filter.Enable_Input3Event"};
const std::string Enable_Input4Event{"OperatingMode.NotificationMode.Filter.Enable_Input4Event"};
const std::string Enable_Input5Event{"OperatingMode.NotificationMode.Filter.Enable_Input5Event"};
const std::string Enable_TimeoutEvent{"OperatingMode.NotificationMode.Filter.Enable_TimeoutEvent"};
const std::string Enable_TriggerEvent{"OperatingMode.NotificationMode.Filter.Enable_TriggerEvent"};
// For a given reader the five modes may or may not share one place for this time, so look it up
// under the mode in use.
const std::string TransponderValidTime{"OperatingMode.NotificationMode.Filter.TransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination::IPv4 {
// The counter has a destination of its own, apart from the normal notification destination further
// down.
const std::string IPAddress{"OperatingMode.NotificationMode.GatePeopleCounter.Transmission.Destination.IPv4.IPAddress"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination {
// As elsewhere, the port sits beside IPv4 and not below it.
const std::string PortNumber{"OperatingMode.NotificationMode.GatePeopleCounter.Transmission.Destination.PortNumber"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode {
// InputMessage sorts before Interface, as p precedes t.
const std::string InputMessage{"OperatingMode.NotificationMode.InputMessage"};
// A leaf under the mode itself; the scan mode and the payment branch have an Interface as well.
const std::string Interface{"OperatingMode.NotificationMode.Interface"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Miscellaneous {
// The buffered mode has a third leaf here, NoRfReset.
const std::string Blacklist{"OperatingMode.NotificationMode.Miscellaneous.Blacklist"};
const std::string DetectionSensitivity{"OperatingMode.NotificationMode.Miscellaneous.DetectionSensitivity"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction {
// The six seek-function leaves of the buffered mode again, under this mode.
const std::string Enable_Password{"OperatingMode.NotificationMode.SeekFunction.Enable_Password"};
const std::string MaskLength{"OperatingMode.NotificationMode.SeekFunction.MaskLength"};
const std::string MaskStartAddress{"OperatingMode.NotificationMode.SeekFunction.MaskStartAddress"};
const std::string NewAFI{"OperatingMode.NotificationMode.SeekFunction.NewAFI"};
const std::string NewEAS{"OperatingMode.NotificationMode.SeekFunction.NewEAS"};
const std::string Password{"OperatingMode.NotificationMode.SeekFunction.Password"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
// The Transmission branch is opened several times, as Destination and KeepAlive sort between its
// own leaves.
const std::string DataSetsLimit{"OperatingMode.NotificationMode.Transmission.DataSetsLimit"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination {
// Hold time and port lie directly under Destination, and address and user timeout below IPv4.
const std::string ConnectionHoldTime{"OperatingMode.NotificationMode.Transmission.Destination.ConnectionHoldTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::IPv4 {
const std::string IPAddress{"OperatingMode.NotificationMode.Transmission.Destination.IPv4.IPAddress"};
// Here the user timeout belongs to one destination, while LAN.IPv4 and WLAN.IPv4 have one for the
// interface.
const std::string TCP_UserTimeout{"OperatingMode.NotificationMode.Transmission.Destination.IPv4.TCP_UserTimeout"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination {
// No IPv4 part in this key, although the address it goes with has one.
const std::string PortNumber{"OperatingMode.NotificationMode.Transmission.Destination.PortNumber"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
// Sorts between Destination and KeepAlive.
const std::string Enable_Acknowledge{"OperatingMode.NotificationMode.Transmission.Enable_Acknowledge"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::KeepAlive {
// KeepAlive with a capital A, as in the access mode.
const std::string Enable{"OperatingMode.NotificationMode.Transmission.KeepAlive.Enable"};
const std::string IntervalTime{"OperatingMode.NotificationMode.Transmission.KeepAlive.IntervalTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
// Three leaves that follow KeepAlive in byte order.
const std::string NotifyTrigger{"OperatingMode.NotificationMode.Transmission.NotifyTrigger"};
// The same leaf exists for the remote LAN channels, where it is held per channel and address
// family.
const std::string ResponseTimeout{"OperatingMode.NotificationMode.Transmission.ResponseTimeout"};
// The word Time appears at both ends of the leaf, so a shortened form does not match.
const std::string TimeTriggeredTime{"OperatingMode.NotificationMode.Transmission.TimeTriggeredTime"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger {
// Five trigger leaves, equal to those of the buffered mode.
const std::string Condition{"OperatingMode.NotificationMode.Trigger.Condition"};
const std::string Enable{"OperatingMode.NotificationMode.Trigger.Enable"};
const std::string Enable_UnlimitTransponderValidTime{"OperatingMode.NotificationMode.Trigger.Enable_UnlimitTransponderValidTime"};
const std::string NoReadSignalization{"OperatingMode.NotificationMode.Trigger.NoReadSignalization"};
// Followed by the Source branch, since S comes after R.
const std::string RFOffAfterRead{"OperatingMode.NotificationMode.Trigger.RFOffAfterRead"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No1 {
// Five inputs again, two names for each.
const std::string HoldTime{"OperatingMode.NotificationMode.Trigger.Source.Input.No1.HoldTime"};
const std::string TriggerUse{"OperatingMode.NotificationMode.Trigger.Source.Input.No1.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No2 {
const std::string HoldTime{"OperatingMode.NotificationMode.Trigger.Source.Input.No2.HoldTime"};
const std::string TriggerUse{"OperatingMode.NotificationMode.Trigger.Source.Input.No2.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No3 {
// Types and outputs use the same No3 form, so the part before it decides what is numbered.
const std::string HoldTime{"OperatingMode.NotificationMode.Trigger.Source.Input.No3.HoldTime"};
const std::string TriggerUse{"OperatingMode.NotificationMode.Trigger.Source.Input.No3.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No4 {
const std::string HoldTime{"OperatingMode.NotificationMode.Trigger.Source.Input.No4.HoldTime"};
const std::string TriggerUse{"OperatingMode.NotificationMode.Trigger.Source.Input.No4.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No5 {
// Ends the notification mode; the next group of names is Payment.
const std::string HoldTime{"OperatingMode.NotificationMode.Trigger.Source.Input.No5.HoldTime"};
const std::string TriggerUse{"OperatingMode.NotificationMode.Trigger.Source.Input.No5.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::Payment {
// One whole byte for type 111, byte 12 of block 16, directly after the byte with the infrared
// password switch.
const std::string Interface{"OperatingMode.Payment.Interface"};
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo::AutomaticAccountReconciliation {
// Two bytes for type 111, bytes 0 and 1 of block 17.
const std::string TransactionLimit{"OperatingMode.Payment.girogo.AutomaticAccountReconciliation.TransactionLimit"};
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo {
const std::string ConfirmPayment{"OperatingMode.Payment.girogo.ConfirmPayment"};
// Bit 0 of byte 4 in block 16 for type 111, in one byte with PaymentAck and the DeviceAddress bit.
const std::string CreditDisplay{"OperatingMode.Payment.girogo.CreditDisplay"};
// A whole byte for type 111, byte 13 of block 16.
const std::string Functions{"OperatingMode.Payment.girogo.Functions"};
// Six bytes for type 111, bytes 2 to 7 of block 17, right after the transaction limit.
const std::string MerchantReferenceNo{"OperatingMode.Payment.girogo.MerchantReferenceNo"};
// Bit 1 of byte 4 in block 16 for type 111. Writing it must leave bits 0 and 2 alone, which belong
// to CreditDisplay and the device address.
const std::string PaymentAck{"OperatingMode.Payment.girogo.PaymentAck"};
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo::SmartCard {
// Bit 0 of byte 6 in block 16 for type 111, in the byte just before the four infrared password
// bytes.
const std::string Enable{"OperatingMode.Payment.girogo.SmartCard.Enable"};
}
namespace ZvdmParameterName::OperatingMode {
// Sorts after Payment, as a precedes o.
const std::string PowerOnMode{"OperatingMode.PowerOnMode"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataFormat {
// Bit 6 of byte 3 in block 6 for types 31 and 60. The byte is the one the data selectors use,
// although this name is in the DataFormat branch.
const std::string BusAddressPrefix{"OperatingMode.ScanMode.DataFormat.BusAddressPrefix"};
const std::string DoNoTransmitPCofEPC{"OperatingMode.ScanMode.DataFormat.DoNoTransmitPCofEPC"};
// Byte 3 of block 7 for types 31 and 60.
const std::string EndChar{"OperatingMode.ScanMode.DataFormat.EndChar"};
// Four bits for types 31 and 60, bits 0 to 3 of byte 0 in block 7, so 0 to 15 can be stored.
const std::string Format{"OperatingMode.ScanMode.DataFormat.Format"};
// The low half of byte 13 in block 7 for types 31 and 60. The field could hold up to 15, while
// there are three numbered end characters.
const std::string NoOfUserEndChars{"OperatingMode.ScanMode.DataFormat.NoOfUserEndChars"};
// The high half of the same byte, bits 4 to 7. For two header and one end character the byte is 2
// times 16 plus 1, which is 33.
const std::string NoOfUserHeaderChars{"OperatingMode.ScanMode.DataFormat.NoOfUserHeaderChars"};
// Type 398 keeps 16 bytes here, bytes 26 to 41 of block 27, with the length in the byte before.
const std::string Prefix{"OperatingMode.ScanMode.DataFormat.Prefix"};
// Byte 25 of block 27 for type 398. The text field has a fixed size of 16 bytes, so a useful
// length is 0 to 16.
const std::string PrefixLength{"OperatingMode.ScanMode.DataFormat.PrefixLength"};
// Byte 1 of block 7 for types 31 and 60; the user-defined character is a separate key at byte 2.
const std::string SeparationChar{"OperatingMode.ScanMode.DataFormat.SeparationChar"};
// 16 bytes for type 398, bytes 45 to 60 of block 27.
const std::string Suffix{"OperatingMode.ScanMode.DataFormat.Suffix"};
// Byte 44 of block 27 for type 398, directly before the suffix text. Bytes 42 and 43 after the
// prefix have no row in that table.
const std::string SuffixLength{"OperatingMode.ScanMode.DataFormat.SuffixLength"};
const std::string UidInBcd{"OperatingMode.ScanMode.DataFormat.UidInBcd"};
// The form without a number is a separate key and the beginning of the three that follow, so match
// the full string.
const std::string UserEndChar{"OperatingMode.ScanMode.DataFormat.UserEndChar"};
// The three numbered end characters are bytes 4, 5 and 6 of block 7 for types 31 and 60.
const std::string UserEndChar1{"OperatingMode.ScanMode.DataFormat.UserEndChar1"};
const std::string UserEndChar2{"OperatingMode.ScanMode.DataFormat.UserEndChar2"};
// Byte 6 of block 7 for types 31 and 60; byte 7 has no row there, and the header characters begin
// at byte 8.
const std::string UserEndChar3{"OperatingMode.ScanMode.DataFormat.UserEndChar3"};
// The four header characters are bytes 8 to 11 of block 7 for types 31 and 60, in the order of
// their numbers.
const std::string UserHeaderChar1{"OperatingMode.ScanMode.DataFormat.UserHeaderChar1"};
const std::string UserHeaderChar2{"OperatingMode.ScanMode.DataFormat.UserHeaderChar2"};
const std::string UserHeaderChar3{"OperatingMode.ScanMode.DataFormat.UserHeaderChar3"};
// Byte 11 of block 7 for types 31 and 60. Headers have four numbered characters and ends have
// three.
const std::string UserHeaderChar4{"OperatingMode.ScanMode.DataFormat.UserHeaderChar4"};
// Byte 2 of block 7 for types 31 and 60, between SeparationChar and EndChar.
const std::string UserSeparationChar{"OperatingMode.ScanMode.DataFormat.UserSeparationChar"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector {
const std::string AntennaNo{"OperatingMode.ScanMode.DataSelector.AntennaNo"};
// Bit 1 of byte 3 in block 6 for types 31 and 60.
const std::string Data{"OperatingMode.ScanMode.DataSelector.Data"};
const std::string Date{"OperatingMode.ScanMode.DataSelector.Date"};
const std::string Direction{"OperatingMode.ScanMode.DataSelector.Direction"};
const std::string EAS{"OperatingMode.ScanMode.DataSelector.EAS"};
// The automatic modes have the same leaf, which type 398 lists at bit 2 of byte 3 in block 20.
const std::string IDD{"OperatingMode.ScanMode.DataSelector.IDD"};
const std::string InputEvents{"OperatingMode.ScanMode.DataSelector.InputEvents"};
// Found among the scan-mode selectors and in no other mode.
const std::string MifareAppID{"OperatingMode.ScanMode.DataSelector.MifareAppID"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Mode {
// The Mode level has three leaves here, fewer than in the buffered and notification modes.
const std::string Enable_AntennaPool{"OperatingMode.ScanMode.DataSelector.Mode.Enable_AntennaPool"};
const std::string Enable_IndependentTransmission{"OperatingMode.ScanMode.DataSelector.Mode.Enable_IndependentTransmission"};
// Refers to one bank in the singular, as the buffered mode does.
const std::string ReadCompleteBank{"OperatingMode.ScanMode.DataSelector.Mode.ReadCompleteBank"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector {
const std::string RSSI{"OperatingMode.ScanMode.DataSelector.RSSI"};
// Shares its ending with Device.Identifier.ScannerID but selects by its branch, not by the leaf.
const std::string ScannerID{"OperatingMode.ScanMode.DataSelector.ScannerID"};
// The whole of byte 3 in block 6 for types 31 and 60. UID is bit 0, Data bit 1, BusAddressPrefix
// bit 6 and ByteOrderOfData bit 7 of it. Writing the value 3 therefore sets UID and Data and
// clears the other two.
const std::string Selector{"OperatingMode.ScanMode.DataSelector.Selector"};
const std::string Time{"OperatingMode.ScanMode.DataSelector.Time"};
// Bit 0 of byte 3 in block 6 for types 31 and 60, and so also part of Selector.
const std::string UID{"OperatingMode.ScanMode.DataSelector.UID"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
// Two bits for type 31, bits 0 and 1 of byte 10 in block 6, so bank numbers 0 to 3 fit. Type 60
// has no row for it.
const std::string BankNo{"OperatingMode.ScanMode.DataSource.BankNo"};
// Bit 7 of byte 3 in block 6 for types 31 and 60. It lies in the selector byte, so a whole-byte
// write of Selector changes it too.
const std::string ByteOrderOfData{"OperatingMode.ScanMode.DataSource.ByteOrderOfData"};
// The suffix after the underscore makes this a second key beside the general one.
const std::string ByteOrderOfData_ProcessorCards{"OperatingMode.ScanMode.DataSource.ByteOrderOfData_ProcessorCards"};
// Also a leaf of the automatic modes.
const std::string Engine{"OperatingMode.ScanMode.DataSource.Engine"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::EpcBank {
// The scan mode counts the banks in bytes, while the automatic modes count in data blocks.
const std::string FirstByte{"OperatingMode.ScanMode.DataSource.EpcBank.FirstByte"};
// A Format leaf exists for the EPC and user banks but not for the TID bank.
const std::string Format{"OperatingMode.ScanMode.DataSource.EpcBank.Format"};
const std::string NoOfBytes{"OperatingMode.ScanMode.DataSource.EpcBank.NoOfBytes"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
// Byte 13 of block 6 for types 31 and 60. The start block and the count come earlier, in bytes 11
// and 12.
const std::string FirstByte{"OperatingMode.ScanMode.DataSource.FirstByte"};
// Byte 11 of block 6 for types 31 and 60, one byte wide, so the block number is limited to 255.
const std::string FirstDataBlock{"OperatingMode.ScanMode.DataSource.FirstDataBlock"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::IDD {
// IDD is a level here and a selector leaf in DataSelector.
const std::string Format{"OperatingMode.ScanMode.DataSource.IDD.Format"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_15693 {
// The three leaves repeat those directly under DataSource, this time for one kind of transponder.
const std::string FirstByte{"OperatingMode.ScanMode.DataSource.ISO_15693.FirstByte"};
const std::string FirstDataBlock{"OperatingMode.ScanMode.DataSource.ISO_15693.FirstDataBlock"};
const std::string NoOfBytes{"OperatingMode.ScanMode.DataSource.ISO_15693.NoOfBytes"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_18000_3M3 {
// Uses the standard's name as a level; the digits and underscores in it are literal.
const std::string BankNo{"OperatingMode.ScanMode.DataSource.ISO_18000_3M3.BankNo"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::Classic {
// The scan-mode Classic branch has the same three leaves as the other two modes.
const std::string AppID{"OperatingMode.ScanMode.DataSource.Mifare.Classic.AppID"};
const std::string KeyAddress{"OperatingMode.ScanMode.DataSource.Mifare.Classic.KeyAddress"};
const std::string KeyType{"OperatingMode.ScanMode.DataSource.Mifare.Classic.KeyType"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire {
// The DESFire set is the same size as elsewhere, but one of its leaves is spelled differently.
const std::string AppID{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.AppID"};
// One word without an underscore in the scan mode. The access and notification modes write
// Enable_Authentication, so a key made by swapping the mode fails.
const std::string EnableAuthentication{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.EnableAuthentication"};
const std::string FileCommSettings{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.FileCommSettings"};
const std::string FileLength{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.FileLength"};
const std::string FileNumber{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.FileNumber"};
const std::string FileOffset{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.FileOffset"};
const std::string FileType{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.FileType"};
const std::string KeyNumber{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.KeyNumber"};
// Also found at both security levels of PLUS in this mode.
const std::string ReaderKeyIndex{"OperatingMode.ScanMode.DataSource.Mifare.DESFire.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel1 {
// PLUS is all capitals in the scan mode and Plus in the other two, a difference that a
// case-sensitive comparison sees.
const std::string EnableAuthentication{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel1.EnableAuthentication"};
const std::string ReaderKeyIndex{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel1.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3 {
// Seven leaves at this level, two fewer than in the access and notification modes.
const std::string AppID{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.AppID"};
const std::string EnableAuthentication{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.EnableAuthentication"};
// Block-based names take the place of BlockNumber, FirstByte and NoOfBytes used by the other
// modes.
const std::string FirstDataBlock{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.FirstDataBlock"};
const std::string KeyType{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.KeyType"};
// A count in blocks, to be used with FirstDataBlock of the same namespace.
const std::string NoOfDataBlocks{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.NoOfDataBlocks"};
const std::string ReadCommand{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.ReadCommand"};
const std::string ReaderKeyIndex{"OperatingMode.ScanMode.DataSource.Mifare.PLUS.SecurityLevel3.ReaderKeyIndex"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::UltralightC {
// The final C is part of the branch name here and missing in the other modes.
const std::string EnableAuthentication{"OperatingMode.ScanMode.DataSource.Mifare.UltralightC.EnableAuthentication"};
const std::string KeyAddress{"OperatingMode.ScanMode.DataSource.Mifare.UltralightC.KeyAddress"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
// Byte 12 of block 6 for types 31 and 60, between the first block and the first byte.
const std::string NoOfBytes{"OperatingMode.ScanMode.DataSource.NoOfBytes"};
// Stands beside NoOfBytes, so the vocabulary allows both units while types 31 and 60 list bytes.
const std::string NoOfDataBlocks{"OperatingMode.ScanMode.DataSource.NoOfDataBlocks"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::TidBank {
// Two leaves and no Format, in contrast to the EPC and user banks.
const std::string FirstByte{"OperatingMode.ScanMode.DataSource.TidBank.FirstByte"};
const std::string NoOfBytes{"OperatingMode.ScanMode.DataSource.TidBank.NoOfBytes"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::UserBank {
// The same three leaves as for the EPC bank.
const std::string FirstByte{"OperatingMode.ScanMode.DataSource.UserBank.FirstByte"};
const std::string Format{"OperatingMode.ScanMode.DataSource.UserBank.Format"};
const std::string NoOfBytes{"OperatingMode.ScanMode.DataSource.UserBank.NoOfBytes"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::EAS {
// Closes the set of three modes that have AlarmMode and TagType.
const std::string AlarmMode{"OperatingMode.ScanMode.EAS.AlarmMode"};
const std::string TagType{"OperatingMode.ScanMode.EAS.TagType"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Filter {
// Bit 0 of byte 11 in block 5 for types 31 and 60. In type 60 the host-mode filter has the same
// id, so changing one changes the other.
const std::string ResponseMode{"OperatingMode.ScanMode.Filter.ResponseMode"};
// Two bytes for types 31 and 60, bytes 6 and 7 of block 6.
const std::string TransponderValidTime{"OperatingMode.ScanMode.Filter.TransponderValidTime"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode {
// A leaf of the scan mode itself and not of its DataFormat branch.
const std::string Framing{"OperatingMode.ScanMode.Framing"};
// Bit 1 of byte 13 in block 1 for type 31, but all of byte 1 in block 27 for type 398. The range
// of values therefore differs between the two.
const std::string Interface{"OperatingMode.ScanMode.Interface"};
// Below ScanMode, and so a different key from OperatingMode.Mode, which chooses at the level
// above.
const std::string Mode{"OperatingMode.ScanMode.Mode"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::IPv4 {
// The scan mode can name its destination by host name as well as by address; the notification
// destination has no Hostname leaf.
const std::string Hostname{"OperatingMode.ScanMode.Transmission.Destination.IPv4.Hostname"};
const std::string IPAddress{"OperatingMode.ScanMode.Transmission.Destination.IPv4.IPAddress"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination {
// Mode and PortNumber sit directly under Destination.
const std::string Mode{"OperatingMode.ScanMode.Transmission.Destination.Mode"};
const std::string PortNumber{"OperatingMode.ScanMode.Transmission.Destination.PortNumber"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission {
// Simply Timeout, without the word Response that the notification mode uses.
const std::string Timeout{"OperatingMode.ScanMode.Transmission.Timeout"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger {
// Six leaves, the fullest trigger set: it has Mode like the automatic modes and the two
// read-related names of the buffered mode.
const std::string Condition{"OperatingMode.ScanMode.Trigger.Condition"};
// Bit 7 of byte 0 in block 6 for type 60, in the same byte as Trigger.Mode.
const std::string Enable{"OperatingMode.ScanMode.Trigger.Enable"};
const std::string Enable_UnlimitTransponderValidTime{"OperatingMode.ScanMode.Trigger.Enable_UnlimitTransponderValidTime"};
// Three bits for type 60, bits 0 to 2 of byte 0 in block 6, so 0 to 7 fit. A write has to keep bit
// 7, the trigger switch.
const std::string Mode{"OperatingMode.ScanMode.Trigger.Mode"};
const std::string NoReadSignalization{"OperatingMode.ScanMode.Trigger.NoReadSignalization"};
const std::string RFOffAfterRead{"OperatingMode.ScanMode.Trigger.RFOffAfterRead"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No1 {
// Five numbered inputs, as in the buffered and notification modes.
const std::string HoldTime{"OperatingMode.ScanMode.Trigger.Source.Input.No1.HoldTime"};
const std::string TriggerUse{"OperatingMode.ScanMode.Trigger.Source.Input.No1.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No2 {
const std::string HoldTime{"OperatingMode.ScanMode.Trigger.Source.Input.No2.HoldTime"};
const std::string TriggerUse{"OperatingMode.ScanMode.Trigger.Source.Input.No2.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No3 {
// The scan mode has no Filter switches per input, so these names have no partner of the
// Enable_Input3Event kind here.
const std::string HoldTime{"OperatingMode.ScanMode.Trigger.Source.Input.No3.HoldTime"};
const std::string TriggerUse{"OperatingMode.ScanMode.Trigger.Source.Input.No3.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No4 {
const std::string HoldTime{"OperatingMode.ScanMode.Trigger.Source.Input.No4.HoldTime"};
const std::string TriggerUse{"OperatingMode.ScanMode.Trigger.Source.Input.No4.TriggerUse"};
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No5 {
// Ends the OperatingMode group; the next string begins with AirInterface, so byte order starts
// afresh with each group.
const std::string HoldTime{"OperatingMode.ScanMode.Trigger.Source.Input.No5.HoldTime"};
const std::string TriggerUse{"OperatingMode.ScanMode.Trigger.Source.Input.No5.TriggerUse"};
}

// ---- AirInterface
namespace ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous {
// General antenna settings for HF, sorted before the numbered antennas as M precedes N.
const std::string Enable_DCPower{"AirInterface.Antenna.HF.Miscellaneous.Enable_DCPower"};
const std::string Enable_PowerUpTuning{"AirInterface.Antenna.HF.Miscellaneous.Enable_PowerUpTuning"};
// TagDetect in this name is not related to the TagDetectState names of DigitalIO by anything but
// the word.
const std::string Enable_TagDetect{"AirInterface.Antenna.HF.Miscellaneous.Enable_TagDetect"};
// MinimumLevel is the beginning of MinimumLevelMode and so comes first.
const std::string MinimumLevel{"AirInterface.Antenna.HF.Miscellaneous.MinimumLevel"};
const std::string MinimumLevelMode{"AirInterface.Antenna.HF.Miscellaneous.MinimumLevelMode"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1 {
// Antenna No1 has three more leaves, while No2 to No4 have this one alone.
const std::string Enable_DCPower{"AirInterface.Antenna.HF.No1.Enable_DCPower"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1::Filter {
// Filter is a level under the antenna here and holds a single leaf.
const std::string SensitivityLevel{"AirInterface.Antenna.HF.No1.Filter.SensitivityLevel"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1 {
const std::string OutputPower{"AirInterface.Antenna.HF.No1.OutputPower"};
// Two bytes for type 60, bytes 2 and 3 of block 10.
const std::string PowerOnTime{"AirInterface.Antenna.HF.No1.PowerOnTime"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No2 {
// The antennas No2 to No4 repeat the power switch, so four antennas can be named one by one beside
// the general switch in Miscellaneous.
const std::string Enable_DCPower{"AirInterface.Antenna.HF.No2.Enable_DCPower"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No3 {
const std::string Enable_DCPower{"AirInterface.Antenna.HF.No3.Enable_DCPower"};
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No4 {
// Highest antenna number for HF in this branch, whereas the HF multiplexer branches go up to No8.
const std::string Enable_DCPower{"AirInterface.Antenna.HF.No4.Enable_DCPower"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::Int {
// Int stands where the others have a number and sorts before Miscellaneous and No1.
const std::string OutputPower{"AirInterface.Antenna.UHF.Int.OutputPower"};
const std::string RSSIFilter{"AirInterface.Antenna.UHF.Int.RSSIFilter"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous {
// The same leaf as for HF; the path part UHF keeps them apart.
const std::string Enable_DCPower{"AirInterface.Antenna.UHF.Miscellaneous.Enable_DCPower"};
const std::string Gain{"AirInterface.Antenna.UHF.Miscellaneous.Gain"};
// RSSIStartLevel is a general name, while RSSIFilter exists for each antenna.
const std::string RSSIStartLevel{"AirInterface.Antenna.UHF.Miscellaneous.RSSIStartLevel"};
const std::string Type{"AirInterface.Antenna.UHF.Miscellaneous.Type"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No1 {
// Each numbered UHF antenna has an output power and an RSSI filter, and so does Int.
const std::string OutputPower{"AirInterface.Antenna.UHF.No1.OutputPower"};
const std::string RSSIFilter{"AirInterface.Antenna.UHF.No1.RSSIFilter"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No2 {
// Power and filter are separate names per antenna, so four antennas take eight keys.
const std::string OutputPower{"AirInterface.Antenna.UHF.No2.OutputPower"};
const std::string RSSIFilter{"AirInterface.Antenna.UHF.No2.RSSIFilter"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No3 {
const std::string OutputPower{"AirInterface.Antenna.UHF.No3.OutputPower"};
const std::string RSSIFilter{"AirInterface.Antenna.UHF.No3.RSSIFilter"};
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No4 {
// The last of the four numbered UHF antennas.
const std::string OutputPower{"AirInterface.Antenna.UHF.No4.OutputPower"};
const std::string RSSIFilter{"AirInterface.Antenna.UHF.No4.RSSIFilter"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ASK_Modulation::ErrorHandling {
// WeakCollision occurs under four branches with an ErrorHandling level, so the part before it
// selects the modulation or standard.
const std::string WeakCollision{"AirInterface.Miscellaneous.HF.ASK_Modulation.ErrorHandling.WeakCollision"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ICodeUID_ICodeEPC::ErrorHandling {
// The branch name joins two transponder kinds with an underscore and is used again in the
// Transponder group.
const std::string WeakCollision{"AirInterface.Miscellaneous.HF.ICodeUID_ICodeEPC.ErrorHandling.WeakCollision"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693 {
// Transponder.HF.ISO_15693.Miscellaneous.Modulation is another key with the same ending, and that
// is the one type 86 lists.
const std::string Modulation{"AirInterface.Miscellaneous.HF.ISO_15693.Modulation"};
// SubCarrier has a capital C in the middle.
const std::string SubCarrier{"AirInterface.Miscellaneous.HF.ISO_15693.SubCarrier"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693_ICode1::ErrorHandling {
// Comes after the plain ISO_15693 branch because the dot has a lower byte value than the
// underscore.
const std::string WeakCollision{"AirInterface.Miscellaneous.HF.ISO_15693_ICode1.ErrorHandling.WeakCollision"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_18000_3M3::ErrorHandling {
// Last of the four WeakCollision names.
const std::string WeakCollision{"AirInterface.Miscellaneous.HF.ISO_18000_3M3.ErrorHandling.WeakCollision"};
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF {
// The general HF form, without a standard in the path, so there are three keys ending in
// Modulation.
const std::string Modulation{"AirInterface.Miscellaneous.HF.Modulation"};
const std::string ReceiverChannel{"AirInterface.Miscellaneous.HF.ReceiverChannel"};
const std::string ReceiverSensitivity{"AirInterface.Miscellaneous.HF.ReceiverSensitivity"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer {
// Enable is the beginning of EnableAntennas, and both are leaves of the same namespace.
const std::string Enable{"AirInterface.Multiplexer.Enable"};
// One word, in contrast to SelectedAntennas, which the deeper branches use.
const std::string EnableAntennas{"AirInterface.Multiplexer.EnableAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No1 {
// The external HF multiplexer has eight antennas with one active time each.
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No1.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No2 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No2.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No3 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No3.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No4 {
// Up to this number there are outputs with a selection too; the antennas go on to eight.
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No4.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No5 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No5.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No6 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No6.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No7 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No7.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No8 {
// Ends the external antennas; the names that follow belong to the external multiplexer as a whole.
const std::string ActiveTime{"AirInterface.Multiplexer.HF.External.Antenna.No8.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External {
// Reopens External after the antennas, as A precedes I.
const std::string InputChannelMode{"AirInterface.Multiplexer.HF.External.InputChannelMode"};
// The count goes with the four numbered outputs below, each of which has its own selection.
const std::string NoOfOutputChannels{"AirInterface.Multiplexer.HF.External.NoOfOutputChannels"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No1 {
// For the external multiplexer the antennas are chosen per output, while the internal one has one
// selection for all.
const std::string SelectedAntennas{"AirInterface.Multiplexer.HF.External.Output.No1.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No2 {
const std::string SelectedAntennas{"AirInterface.Multiplexer.HF.External.Output.No2.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No3 {
const std::string SelectedAntennas{"AirInterface.Multiplexer.HF.External.Output.No3.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No4 {
// Four outputs at most can be named here.
const std::string SelectedAntennas{"AirInterface.Multiplexer.HF.External.Output.No4.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External {
// UHF has the same leaf under Internal, not under External.
const std::string SwitchCondition{"AirInterface.Multiplexer.HF.External.SwitchCondition"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No1 {
// The internal HF branch repeats the eight antennas of the external one.
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No1.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No2 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No2.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No3 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No3.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No4 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No4.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No5 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No5.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No6 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No6.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No7 {
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No7.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No8 {
// Eight antennas for HF, against four in the internal UHF branch.
const std::string ActiveTime{"AirInterface.Multiplexer.HF.Internal.Antenna.No8.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal {
// The mode decides by its name how antennas are chosen; count and selection are separate keys
// beside it.
const std::string AntennaSelectionMode{"AirInterface.Multiplexer.HF.Internal.AntennaSelectionMode"};
const std::string NoOfAntennas{"AirInterface.Multiplexer.HF.Internal.NoOfAntennas"};
// A leaf directly under Internal, with no output number in the path.
const std::string SelectedAntennas{"AirInterface.Multiplexer.HF.Internal.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer {
// Defined between the HF and UHF branches, because S falls between H and U.
const std::string SelectedDefaultAntenna{"AirInterface.Multiplexer.SelectedDefaultAntenna"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No1 {
// The external UHF branch consists of these four outputs and has neither antenna times nor a
// count.
const std::string SelectedAntennas{"AirInterface.Multiplexer.UHF.External.Output.No1.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No2 {
const std::string SelectedAntennas{"AirInterface.Multiplexer.UHF.External.Output.No2.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No3 {
const std::string SelectedAntennas{"AirInterface.Multiplexer.UHF.External.Output.No3.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No4 {
// Followed by Internal, as E precedes I.
const std::string SelectedAntennas{"AirInterface.Multiplexer.UHF.External.Output.No4.SelectedAntennas"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No1 {
// Four antennas with an active time each.
const std::string ActiveTime{"AirInterface.Multiplexer.UHF.Internal.Antenna.No1.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No2 {
const std::string ActiveTime{"AirInterface.Multiplexer.UHF.Internal.Antenna.No2.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No3 {
const std::string ActiveTime{"AirInterface.Multiplexer.UHF.Internal.Antenna.No3.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No4 {
const std::string ActiveTime{"AirInterface.Multiplexer.UHF.Internal.Antenna.No4.ActiveTime"};
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal {
// Same three leaves as the internal HF branch, with SwitchCondition added.
const std::string AntennaSelectionMode{"AirInterface.Multiplexer.UHF.Internal.AntennaSelectionMode"};
const std::string NoOfAntennas{"AirInterface.Multiplexer.UHF.Internal.NoOfAntennas"};
const std::string SelectedAntennas{"AirInterface.Multiplexer.UHF.Internal.SelectedAntennas"};
// For HF this leaf is found under External.
const std::string SwitchCondition{"AirInterface.Multiplexer.UHF.Internal.SwitchCondition"};
}
namespace ZvdmParameterName::AirInterface {
// One byte in both tables that list it, but at different places: byte 8 of block 3 for type 86 and
// byte 40 of block 8 for type 398.
const std::string RFPower{"AirInterface.RFPower"};
// Sorts after RFPower, as o precedes r.
const std::string RFProfile{"AirInterface.RFProfile"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN300220 {
// The channel branch is arranged by standard, so the number EN300220 is a level and the frequency
// is inside the leaf.
const std::string Disable_869MHz_FallbackChannel{"AirInterface.Region.UHF.EU.Channel.EN300220.Disable_869MHz_FallbackChannel"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels {
// Four preferred channels and a count; the number is part of the leaf here and not a level.
const std::string ChannelNo1{"AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo1"};
const std::string ChannelNo2{"AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo2"};
const std::string ChannelNo3{"AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo3"};
const std::string ChannelNo4{"AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.ChannelNo4"};
// Sorts after the four channels since N follows C.
const std::string NoOfChannels{"AirInterface.Region.UHF.EU.Channel.EN302208_4_ChannelPlan.PreferredChannels.NoOfChannels"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT {
// Fifteen switches follow, one per channel name. They read as 865.1 to 867.9 MHz in steps of 0.2,
// with the digit after MHz as the tenth.
const std::string Enable_865MHz1{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz1"};
const std::string Enable_865MHz3{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz3"};
const std::string Enable_865MHz5{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz5"};
const std::string Enable_865MHz7{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz7"};
const std::string Enable_865MHz9{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_865MHz9"};
// The second set of five; the whole part of the frequency changes while the tenths start again at
// 1.
const std::string Enable_866MHz1{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz1"};
const std::string Enable_866MHz3{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz3"};
const std::string Enable_866MHz5{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz5"};
const std::string Enable_866MHz7{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz7"};
const std::string Enable_866MHz9{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_866MHz9"};
// Third set of five, which ends the list at 867MHz9.
const std::string Enable_867MHz1{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz1"};
const std::string Enable_867MHz3{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz3"};
const std::string Enable_867MHz5{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz5"};
const std::string Enable_867MHz7{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz7"};
// Five names for each of 865, 866 and 867, so the set is complete at fifteen.
const std::string Enable_867MHz9{"AirInterface.Region.UHF.EU.Channel.EN302208_with_LBT.Enable_867MHz9"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::Morocco {
// Reads ChannelNo1 as in the channel plan above, but under another region.
const std::string ChannelNo1{"AirInterface.Region.UHF.EU.Channel.Morocco.ChannelNo1"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel {
// Sorts ahead of the Japan branch, and the FCC limits follow after it.
const std::string ChannelAllocationMode{"AirInterface.Region.UHF.FCC.Channel.ChannelAllocationMode"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::Japan {
// Japan lies inside the FCC branch, so its limits are two levels away from
// FCC.Channel.LowerChannel.
const std::string LowerChannel{"AirInterface.Region.UHF.FCC.Channel.Japan.LowerChannel"};
const std::string UpperChannel{"AirInterface.Region.UHF.FCC.Channel.Japan.UpperChannel"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel {
// The general limits of the branch; the same pair exists for Japan and Korea.
const std::string LowerChannel{"AirInterface.Region.UHF.FCC.Channel.LowerChannel"};
// Lower and upper are separate keys, and nothing here checks that the first is below the second.
const std::string UpperChannel{"AirInterface.Region.UHF.FCC.Channel.UpperChannel"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF::Korea::Channel {
// Korea has the same three leaves as FCC, under its own region.
const std::string ChannelAllocationMode{"AirInterface.Region.UHF.Korea.Channel.ChannelAllocationMode"};
const std::string LowerChannel{"AirInterface.Region.UHF.Korea.Channel.LowerChannel"};
const std::string UpperChannel{"AirInterface.Region.UHF.Korea.Channel.UpperChannel"};
}
namespace ZvdmParameterName::AirInterface::Region::UHF {
// The one leaf directly under Region.UHF, next to the branches for EU, FCC and Korea.
const std::string Regulation{"AirInterface.Region.UHF.Regulation"};
}
namespace ZvdmParameterName::AirInterface {
// Two bytes for type 398, bytes 2 and 3 of block 8, straight after TimeLimit. Barcode.ScanTime is
// another key.
const std::string ScanTime{"AirInterface.ScanTime"};
// Two bytes at 6 and 7 of block 1 for types 31, 60, 86, 111 and 115, and at 0 and 1 of block 8 for
// type 398. It is the one name that all of these tables share.
const std::string TimeLimit{"AirInterface.TimeLimit"};
}

// ---- Transponder
namespace ZvdmParameterName::Transponder::Anticollision {
// Bit 2 of byte 11 in block 5 for types 31, 86 and 111, and bit 2 of byte 5 in block 1 for type
// 115. Bit 0 of that byte is a response-mode filter for some of them.
const std::string Enable{"Transponder.Anticollision.Enable"};
}
namespace ZvdmParameterName::Transponder::Blacklist {
// Four numbered items and a size. The modes only switch the blacklist through their own
// Miscellaneous.Blacklist names.
const std::string Item1{"Transponder.Blacklist.Item1"};
const std::string Item2{"Transponder.Blacklist.Item2"};
const std::string Item3{"Transponder.Blacklist.Item3"};
const std::string Item4{"Transponder.Blacklist.Item4"};
// Size is apart from the items, so an item name can exist whatever the size says.
const std::string Size{"Transponder.Blacklist.Size"};
}
namespace ZvdmParameterName::Transponder::Driver {
// Switches for a whole frequency range, while the two branches below name single drivers.
const std::string Enable_HF{"Transponder.Driver.Enable_HF"};
const std::string Enable_UHF{"Transponder.Driver.Enable_UHF"};
}
namespace ZvdmParameterName::Transponder::Driver::HF {
// Two bytes for type 86, bytes 0 and 1 of block 3. The flags for single drivers of that type lie
// in byte 1, so this name sets several of them at once.
const std::string Drivers{"Transponder.Driver.HF.Drivers"};
// The UHF branch has a driver of the same name, and this one is for HF.
const std::string EPC_Class1Gen2{"Transponder.Driver.HF.EPC_Class1Gen2"};
const std::string FeliCa{"Transponder.Driver.HF.FeliCa"};
// Bit 0 of byte 1 in block 3 for types 31 and 60, in the driver byte that also holds ISO_15693 in
// bit 3.
const std::string ICode1{"Transponder.Driver.HF.ICode1"};
// Bit 6 of byte 1 in block 3 for types 31 and 60.
const std::string ICodeEPC{"Transponder.Driver.HF.ICodeEPC"};
// Bit 7 of byte 1 in block 3 for types 31 and 60, the top bit of the driver byte.
const std::string ICodeUID{"Transponder.Driver.HF.ICodeUID"};
}
namespace ZvdmParameterName::Transponder::Driver::HF::ISO_14443 {
// Two bytes for types 86 and 111, bytes 2 and 3 of block 3. The TypeA flags of these types are
// single bits of byte 3, so this name covers them.
const std::string Drivers{"Transponder.Driver.HF.ISO_14443.Drivers"};
}
namespace ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA {
// Bit 0 of byte 3 in block 3 for type 111, and bit 0 of byte 9 in block 1 for type 115.
const std::string MifareStandard{"Transponder.Driver.HF.ISO_14443.TypeA.MifareStandard"};
// Bit 2 of byte 3 in block 3 for types 86 and 111. The capital L in UltraLight differs from the
// Ultralight of the data sources.
const std::string MifareUltraLight{"Transponder.Driver.HF.ISO_14443.TypeA.MifareUltraLight"};
// Bit 3 in each table that has it: byte 3 of block 3 for types 86 and 111, byte 9 of block 1 for
// type 115.
const std::string Part4{"Transponder.Driver.HF.ISO_14443.TypeA.Part4"};
// Bit 1 of byte 3 in block 3 for type 111. It sorts after Part4 since small letters follow
// capitals in byte order.
const std::string my_d_Proximity_SLE55Rxx{"Transponder.Driver.HF.ISO_14443.TypeA.my_d_Proximity_SLE55Rxx"};
}
namespace ZvdmParameterName::Transponder::Driver::HF {
// Bit 4 of byte 1 in block 3 for type 86. The underscore makes it a leaf, and it is not the
// namespace ISO_14443::TypeA.
const std::string ISO_14443_TypeA{"Transponder.Driver.HF.ISO_14443_TypeA"};
// Bit 5 of byte 1 in block 3 for type 86, next to the flag for type A.
const std::string ISO_14443_TypeB{"Transponder.Driver.HF.ISO_14443_TypeB"};
// Bit 3 of byte 1 in block 3 for types 31, 60 and 86.
const std::string ISO_15693{"Transponder.Driver.HF.ISO_15693"};
// Bit 1 of byte 0 in block 3 for type 31, one byte before the other HF driver flags of that
// reader.
const std::string ISO_18000_3M3{"Transponder.Driver.HF.ISO_18000_3M3"};
const std::string Jewel{"Transponder.Driver.HF.Jewel"};
// Listed among the drivers by its path, so it comes up when names are collected by the prefix
// Transponder.Driver.HF.
const std::string Keyboard{"Transponder.Driver.HF.Keyboard"};
const std::string Microchip_MCRF45x{"Transponder.Driver.HF.Microchip_MCRF45x"};
// SR176 and SRIxx precede Selector because a capital R sorts before a small e.
const std::string SR176{"Transponder.Driver.HF.SR176"};
// The two x characters are literal, as in RS4xx.
const std::string SRIxx{"Transponder.Driver.HF.SRIxx"};
// A leaf in the driver branch, to be kept apart from the Selector names of the data selectors.
const std::string Selector{"Transponder.Driver.HF.Selector"};
const std::string Tagit_HF{"Transponder.Driver.HF.Tagit_HF"};
}
namespace ZvdmParameterName::Transponder::Driver::HF::UserSequenced {
// Type 111 keeps the sequence in block 11, one byte per step, and step n is at byte n minus 1. No1
// is byte 0.
const std::string No1{"Transponder.Driver.HF.UserSequenced.No1"};
// Comes after No1 and before No2, as characters are compared. By the rule for type 111, step 10 is
// byte 9.
const std::string No10{"Transponder.Driver.HF.UserSequenced.No10"};
const std::string No11{"Transponder.Driver.HF.UserSequenced.No11"};
const std::string No12{"Transponder.Driver.HF.UserSequenced.No12"};
const std::string No13{"Transponder.Driver.HF.UserSequenced.No13"};
// The last step, at byte 13 of block 11 for type 111. Running through the constants in definition
// order gives 1, 10 to 14 and then 2 to 9, so sort by number if the sequence matters.
const std::string No14{"Transponder.Driver.HF.UserSequenced.No14"};
// Byte 1 of block 11 for type 111. The definitions return to the low numbers here.
const std::string No2{"Transponder.Driver.HF.UserSequenced.No2"};
const std::string No3{"Transponder.Driver.HF.UserSequenced.No3"};
const std::string No4{"Transponder.Driver.HF.UserSequenced.No4"};
const std::string No5{"Transponder.Driver.HF.UserSequenced.No5"};
const std::string No6{"Transponder.Driver.HF.UserSequenced.No6"};
const std::string No7{"Transponder.Driver.HF.UserSequenced.No7"};
const std::string No8{"Transponder.Driver.HF.UserSequenced.No8"};
// Byte 8 of block 11 for type 111; last in the list though not last in the sequence.
const std::string No9{"Transponder.Driver.HF.UserSequenced.No9"};
}
namespace ZvdmParameterName::Transponder::Driver::UHF {
// A common name for the UHF drivers, as Drivers is for HF and for ISO_14443.
const std::string Drivers{"Transponder.Driver.UHF.Drivers"};
// One leaf that names two chips; there are no separate constants for them.
const std::string EM4222_EM4444{"Transponder.Driver.UHF.EM4222_EM4444"};
const std::string EPC_Class1Gen1{"Transponder.Driver.UHF.EPC_Class1Gen1"};
// Gen1 and Gen2 are two drivers whose strings differ in the last digit.
const std::string EPC_Class1Gen2{"Transponder.Driver.UHF.EPC_Class1Gen2"};
// The part after 6 is the letter B, joined by an underscore and not by a dot.
const std::string ISO_18000_6_B{"Transponder.Driver.UHF.ISO_18000_6_B"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::EM_Microelectronic {
// Manufacturer names form a level in this branch, so a maker's options can be collected by prefix.
const std::string StorageQuiet{"Transponder.HF.CustomerCommandOptions.EM_Microelectronic.StorageQuiet"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Fujitsu {
// Two bits for type 60, bits 1 and 2 of byte 2 in block 16, so values 0 to 3 fit.
const std::string FastCommands{"Transponder.HF.CustomerCommandOptions.Fujitsu.FastCommands"};
// Bit 0 of byte 2 in block 16 for type 60, below the two command bits. Type 86 uses bytes 2 and 3
// of that block for a reset time, so the id is valid for its own type alone.
const std::string FastInventory{"Transponder.HF.CustomerCommandOptions.Fujitsu.FastInventory"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Infineon {
// Bit 0 of byte 7 in block 4 for type 60, away from the other maker options, which are in block
// 16.
const std::string ReadWrite_Commands{"Transponder.HF.CustomerCommandOptions.Infineon.ReadWrite_Commands"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP {
// A switch phrased as Disable, unlike the four leaves after it.
const std::string Disable{"Transponder.HF.CustomerCommandOptions.NXP.Disable"};
const std::string FastReturnLink{"Transponder.HF.CustomerCommandOptions.NXP.FastReturnLink"};
// InventoryReadBlock exists for two makers, so the maker has to be part of the path.
const std::string InventoryReadBlock{"Transponder.HF.CustomerCommandOptions.NXP.InventoryReadBlock"};
const std::string InventoryReadPage{"Transponder.HF.CustomerCommandOptions.NXP.InventoryReadPage"};
const std::string LongRangeCommand{"Transponder.HF.CustomerCommandOptions.NXP.LongRangeCommand"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::STMicroelectronics {
// Bits 1 and 2 of byte 7 in block 16 for type 60, arranged like the Fujitsu pair in byte 2.
const std::string FastCommands{"Transponder.HF.CustomerCommandOptions.STMicroelectronics.FastCommands"};
// Bit 0 of byte 7 in block 16 for type 60, so the two options of this maker share a byte.
const std::string InitiateInventory{"Transponder.HF.CustomerCommandOptions.STMicroelectronics.InitiateInventory"};
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Texas_Instruments {
// The maker's name contains an underscore, which is no path separator.
const std::string FastSID{"Transponder.HF.CustomerCommandOptions.Texas_Instruments.FastSID"};
const std::string InventoryReadBlock{"Transponder.HF.CustomerCommandOptions.Texas_Instruments.InventoryReadBlock"};
}
namespace ZvdmParameterName::Transponder::HF::EPC_Class1Gen2::Anticollision {
// HF.ISO_18000_3M3 has a Session leaf too, and so has UHF.EPC_Class1Gen2.
const std::string Session{"Transponder.HF.EPC_Class1Gen2.Anticollision.Session"};
}
namespace ZvdmParameterName::Transponder::HF::ICode1::Anticollision {
// Limits for the number of slots, in addition to the plain Timeslots below.
const std::string MaximalTimeslots{"Transponder.HF.ICode1.Anticollision.MaximalTimeslots"};
const std::string MinimalTimeslots{"Transponder.HF.ICode1.Anticollision.MinimalTimeslots"};
// One byte for type 60, byte 0 of block 5. The ISO_15693 branch calls its leaf NoOfTimeslots.
const std::string Timeslots{"Transponder.HF.ICode1.Anticollision.Timeslots"};
}
namespace ZvdmParameterName::Transponder::HF::ICode1::LinkRate {
// LinkRate is a level here, with one leaf for this transponder kind.
const std::string FastMode{"Transponder.HF.ICode1.LinkRate.FastMode"};
}
namespace ZvdmParameterName::Transponder::HF::ICode1::Miscellaneous {
// Sorted before MemoryMapping; type 60 lists the latter and has no row for this one.
const std::string EASLevel{"Transponder.HF.ICode1.Miscellaneous.EASLevel"};
// Bit 7 of byte 0 in block 4 for type 60.
const std::string MemoryMapping{"Transponder.HF.ICode1.Miscellaneous.MemoryMapping"};
}
namespace ZvdmParameterName::Transponder::HF::ICode1::SelectionMask {
// Byte 2 of block 4 for types 31 and 60, directly after the family code.
const std::string ApplicationIdentifier{"Transponder.HF.ICode1.SelectionMask.ApplicationIdentifier"};
// Byte 1 of block 4 for types 31 and 60. The two selection bytes are stored in the opposite order
// to the names.
const std::string FamilyCode{"Transponder.HF.ICode1.SelectionMask.FamilyCode"};
}
namespace ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::Anticollision {
// This kind has the two limits but no plain Timeslots leaf.
const std::string MaximalTimeslots{"Transponder.HF.ICodeUID_ICodeEPC.Anticollision.MaximalTimeslots"};
const std::string MinimalTimeslots{"Transponder.HF.ICodeUID_ICodeEPC.Anticollision.MinimalTimeslots"};
}
namespace ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::SelectionMask {
// 19 bytes from byte 1 of block 8 for types 31 and 60. With 14 data bytes per page, 13 of them fit
// in bytes 1 to 13 and 6 go on to the next page, so a write of the mask touches two pages.
const std::string Mask{"Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.Mask"};
// Byte 0 of block 8 for types 31 and 60, directly in front of the mask bytes.
const std::string MaskLength{"Transponder.HF.ICodeUID_ICodeEPC.SelectionMask.MaskLength"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Bitrate {
// Two bits, bits 4 and 5, in byte 7 of block 3 for types 86 and 111 and in byte 11 of block 1 for
// type 115.
const std::string Receive{"Transponder.HF.ISO_14443.Bitrate.Receive"};
// Bits 6 and 7 of the byte that holds Receive, so one byte carries both directions. Receive 1 and
// Transmit 2 add up to 16 plus 128, which is 144.
const std::string Transmit{"Transponder.HF.ISO_14443.Bitrate.Transmit"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Miscellaneous {
// One whole byte: byte 12 of block 3 for type 111 and byte 12 of block 1 for type 115.
const std::string StartupTime{"Transponder.HF.ISO_14443.Miscellaneous.StartupTime"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Part4::Miscellaneous {
// Bits 2 and 3 of byte 13, in block 3 for types 86 and 111 and in block 1 for type 115, so 0 to 3
// can be stored.
const std::string ErrorRetry{"Transponder.HF.ISO_14443.Part4.Miscellaneous.ErrorRetry"};
// Bit 1 of the same byte 13 as ErrorRetry, in the same blocks.
const std::string PowerLevelCheck{"Transponder.HF.ISO_14443.Part4.Miscellaneous.PowerLevelCheck"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeA {
// Bit 4 of byte 13, in block 3 for type 86 and block 1 for type 115. Type 111 has no row for it.
const std::string OptionalInventoryInfo{"Transponder.HF.ISO_14443.TypeA.OptionalInventoryInfo"};
// Bit 7 of byte 13, in block 3 for types 86 and 111 and block 1 for type 115. The byte is shared
// with ErrorRetry and PowerLevelCheck, so write it bit by bit.
const std::string UID_Order{"Transponder.HF.ISO_14443.TypeA.UID_Order"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::Miscellaneous {
// Bit 0 of byte 13 in block 3 for type 86. Although the path says type B, the byte is the one that
// holds the type A settings too.
const std::string BitrateSelect{"Transponder.HF.ISO_14443.TypeB.Miscellaneous.BitrateSelect"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::SelectionMask {
// Byte 8 of block 4 for types 86 and 111. The ISO_15693 mask numbers its names AFI1 to AFI4, while
// this one has no number.
const std::string AFI{"Transponder.HF.ISO_14443.TypeB.SelectionMask.AFI"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Anticollision {
// A single bit, bit 4 of byte 4 in block 4 for types 31, 60 and 86. The name speaks of a number,
// but the field can tell two settings apart and no more.
const std::string NoOfTimeslots{"Transponder.HF.ISO_15693.Anticollision.NoOfTimeslots"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::LinkRate {
// DataCoding and DataRate are two names under LinkRate, in byte order since C precedes R.
const std::string DataCoding{"Transponder.HF.ISO_15693.LinkRate.DataCoding"};
const std::string DataRate{"Transponder.HF.ISO_15693.LinkRate.DataRate"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous {
// Miscellaneous is interrupted by ReadOption and taken up again for WriteOption.
const std::string CommandBreak{"Transponder.HF.ISO_15693.Miscellaneous.CommandBreak"};
// Bit 1 of byte 4 in block 4 for type 86, in one byte with NoOfTimeslots at bit 4 and Enable_AFI
// at bit 5.
const std::string Modulation{"Transponder.HF.ISO_15693.Miscellaneous.Modulation"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::ReadOption {
// Five bits, bits 0 to 4 of byte 13 in block 4 for types 31, 60 and 86, so the stored value is 0
// to 31.
const std::string BlockSize{"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSize"};
// Bit 5 of byte 13 in block 4 for types 31, 60 and 86, directly above the five size bits.
const std::string BlockSizeSelection{"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.BlockSizeSelection"};
// Bits 6 and 7 of byte 13 in block 4 for types 31, 60 and 86, which completes that byte with
// BlockSize and BlockSizeSelection. Type 398 uses bits 6 and 7 as well, but of byte 27 in block
// 13.
const std::string ReadMode{"Transponder.HF.ISO_15693.Miscellaneous.ReadOption.ReadMode"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous {
// Bits 2 and 3 of byte 6 in block 4 for types 31, 60 and 86. It is a leaf, whereas ReadOption is a
// level with three names.
const std::string WriteOption{"Transponder.HF.ISO_15693.Miscellaneous.WriteOption"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask {
// Byte 5 of block 4 for types 31, 60 and 86, straight after the byte that has its switch.
const std::string AFI1{"Transponder.HF.ISO_15693.SelectionMask.AFI1"};
// Three further values exist by name; types 31, 60 and 86 list the first one.
const std::string AFI2{"Transponder.HF.ISO_15693.SelectionMask.AFI2"};
const std::string AFI3{"Transponder.HF.ISO_15693.SelectionMask.AFI3"};
const std::string AFI4{"Transponder.HF.ISO_15693.SelectionMask.AFI4"};
// Bit 5 of byte 4 in block 4 for types 31, 60 and 86. One switch serves the branch, not one per
// number.
const std::string Enable_AFI{"Transponder.HF.ISO_15693.SelectionMask.Enable_AFI"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_18000_3M3::Anticollision {
// Anticollision here has the session as its one name.
const std::string Session{"Transponder.HF.ISO_18000_3M3.Anticollision.Session"};
}
namespace ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1 {
// The leaf is Bank here, while the UHF mask says BankNo.
const std::string Bank{"Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Bank"};
const std::string FirstBit{"Transponder.HF.ISO_18000_3M3.SelectionMask.No1.FirstBit"};
// Mask, length and first bit are separate keys, so a mask change normally involves several names.
const std::string Mask{"Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Mask"};
const std::string MaskLength{"Transponder.HF.ISO_18000_3M3.SelectionMask.No1.MaskLength"};
// ISO_18000_6_B also has an Operation leaf; the UHF Gen2 masks use Negation and Logic.
const std::string Operation{"Transponder.HF.ISO_18000_3M3.SelectionMask.No1.Operation"};
}
namespace ZvdmParameterName::Transponder::Miscellaneous {
// One byte for type 31, byte 12 of block 4.
const std::string IdentifierInterpretationMode{"Transponder.Miscellaneous.IdentifierInterpretationMode"};
const std::string TIDLength{"Transponder.Miscellaneous.TIDLength"};
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No1 {
// Two bytes for type 86, bytes 2 and 3 of block 16. The path names antenna No1, and three more
// antennas follow.
const std::string PersistenceResetTime{"Transponder.PersistenceReset.Antenna.No1.PersistenceResetTime"};
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No2 {
// Each antenna has its own namespace with one leaf, so the antenna number has to be right in the
// path and in the string.
const std::string PersistenceResetTime{"Transponder.PersistenceReset.Antenna.No2.PersistenceResetTime"};
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No3 {
const std::string PersistenceResetTime{"Transponder.PersistenceReset.Antenna.No3.PersistenceResetTime"};
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No4 {
// Four antennas in all, as for the numbered UHF antennas of AirInterface.
const std::string PersistenceResetTime{"Transponder.PersistenceReset.Antenna.No4.PersistenceResetTime"};
}
namespace ZvdmParameterName::Transponder::PersistenceReset {
// Mode and Time apply without an antenna number and sort after the Antenna branch.
const std::string Mode{"Transponder.PersistenceReset.Mode"};
// A shorter key than PersistenceResetTime of the single antennas and not an alias by its string.
const std::string Time{"Transponder.PersistenceReset.Time"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::LinkRate {
// ISO_18000_6_B has the same leaf for the return link.
const std::string ReturnLinkBitrate{"Transponder.UHF.EPC_Class1Gen1.LinkRate.ReturnLinkBitrate"};
// Written Uid, not UID, inside this leaf.
const std::string UidLength{"Transponder.UHF.EPC_Class1Gen1.LinkRate.UidLength"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::SelectionMask {
// The Gen1 mask has three names and no number level, so one mask can be described.
const std::string FirstBit{"Transponder.UHF.EPC_Class1Gen1.SelectionMask.FirstBit"};
const std::string Mask{"Transponder.UHF.EPC_Class1Gen1.SelectionMask.Mask"};
const std::string MaskLength{"Transponder.UHF.EPC_Class1Gen1.SelectionMask.MaskLength"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Anticollision {
// Sorts before Session; the word Anticollision is repeated in level and leaf.
const std::string AnticollisionStartValue{"Transponder.UHF.EPC_Class1Gen2.Anticollision.AnticollisionStartValue"};
const std::string Session{"Transponder.UHF.EPC_Class1Gen2.Anticollision.Session"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Miscellaneous {
// Ends in Authent and is not shortened or completed elsewhere, so keep the string as it is.
const std::string TagAuthent{"Transponder.UHF.EPC_Class1Gen2.Miscellaneous.TagAuthent"};
// ISO_15693 has a WriteOption too, under its own Miscellaneous level.
const std::string WriteOption{"Transponder.UHF.EPC_Class1Gen2.Miscellaneous.WriteOption"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1 {
// The first of three numbered masks. It has six names, and the other two have a seventh, Logic.
const std::string BankNo{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.BankNo"};
// EPC is in capitals directly after the underscore of Enable_.
const std::string Enable_EPCTruncation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Enable_EPCTruncation"};
const std::string FirstBit{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.FirstBit"};
const std::string Mask{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Mask"};
const std::string MaskLength{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.MaskLength"};
// Exists for each of the three masks.
const std::string Negation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No1.Negation"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2 {
// From the second mask on the names are the same seven for each mask.
const std::string BankNo{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.BankNo"};
const std::string Enable_EPCTruncation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Enable_EPCTruncation"};
const std::string FirstBit{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.FirstBit"};
// Absent for No1, so a loop over the three masks must not ask for Logic on the first.
const std::string Logic{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Logic"};
const std::string Mask{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Mask"};
const std::string MaskLength{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.MaskLength"};
// The last of the second mask in byte order, as N follows M.
const std::string Negation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No2.Negation"};
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3 {
// The third and last numbered mask.
const std::string BankNo{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.BankNo"};
const std::string Enable_EPCTruncation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Enable_EPCTruncation"};
const std::string FirstBit{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.FirstBit"};
// Present here as for No2, in keeping with a mask that follows another one.
const std::string Logic{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Logic"};
const std::string Mask{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Mask"};
const std::string MaskLength{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.MaskLength"};
const std::string Negation{"Transponder.UHF.EPC_Class1Gen2.SelectionMask.No3.Negation"};
}
namespace ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::LinkRate {
// Forward and return link each have a bit rate, but the modulation is named for the forward link
// alone.
const std::string ForwardLinkBitrate{"Transponder.UHF.ISO_18000_6_B.LinkRate.ForwardLinkBitrate"};
const std::string ForwardLinkModulation{"Transponder.UHF.ISO_18000_6_B.LinkRate.ForwardLinkModulation"};
const std::string ReturnLinkBitrate{"Transponder.UHF.ISO_18000_6_B.LinkRate.ReturnLinkBitrate"};
}
namespace ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask {
// Counts the start in bytes, while the other UHF masks use FirstBit. The units must not be mixed
// when a mask is carried over.
const std::string FirstByte{"Transponder.UHF.ISO_18000_6_B.SelectionMask.FirstByte"};
const std::string Mask{"Transponder.UHF.ISO_18000_6_B.SelectionMask.Mask"};
const std::string MaskLength{"Transponder.UHF.ISO_18000_6_B.SelectionMask.MaskLength"};
// Takes the place that Negation has in the Gen2 masks.
const std::string Operation{"Transponder.UHF.ISO_18000_6_B.SelectionMask.Operation"};
}

// ---- Barcode
namespace ZvdmParameterName::Barcode {
// Barcode names start here. They divide into general names, Type1D and Type2D, and none of them
// sits deeper than two levels below the type.
const std::string Aiming{"Barcode.Aiming"};
const std::string DisplayMode{"Barcode.DisplayMode"};
const std::string Light{"Barcode.Light"};
// DataMatrix and DotCode have names of their own for mirrored codes, spelled MirrorImages and
// Mirrored.
const std::string MirroredImage{"Barcode.MirroredImage"};
const std::string PicklistMode{"Barcode.PicklistMode"};
// Same leaf as AirInterface.ScanTime, with Barcode in front.
const std::string ScanTime{"Barcode.ScanTime"};
}
namespace ZvdmParameterName::Barcode::Sensitivity {
// A level with one leaf, which interrupts the general names of the group.
const std::string Threshold{"Barcode.Sensitivity.Threshold"};
}
namespace ZvdmParameterName::Barcode {
// Concerns the code identification character, not the check digit names that the single
// symbologies have.
const std::string TransmitCodeIDCharacter{"Barcode.TransmitCodeIDCharacter"};
}
namespace ZvdmParameterName::Barcode::Type1D::AIM_128 {
// Most linear codes follow one pattern: a switch called Enable, and often a largest and a smallest
// length.
const std::string Enable{"Barcode.Type1D.AIM_128.Enable"};
// Max comes before Min in definition order, since a precedes i.
const std::string MaxMessageLength{"Barcode.Type1D.AIM_128.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.AIM_128.MinMessageLength"};
}
namespace ZvdmParameterName::Barcode::Type1D::Codabar {
// Codabar has seven names, with start and stop characters treated in two of them.
const std::string Enable{"Barcode.Type1D.Codabar.Enable"};
const std::string Letter{"Barcode.Type1D.Codabar.Letter"};
const std::string MaxMessageLength{"Barcode.Type1D.Codabar.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Codabar.MinMessageLength"};
// This name and TransmitStartStopCharacters are two keys, one of which contains the other as its
// ending.
const std::string StartStopCharacters{"Barcode.Type1D.Codabar.StartStopCharacters"};
const std::string TransmitCheckDigit{"Barcode.Type1D.Codabar.TransmitCheckDigit"};
const std::string TransmitStartStopCharacters{"Barcode.Type1D.Codabar.TransmitStartStopCharacters"};
}
namespace ZvdmParameterName::Barcode::Type1D::Code_11 {
// Verification and transmission of the check digit are two separate names, here and for Code_39,
// Interleaved_2of5 and MSI_Plessey.
const std::string CheckDigitVerification{"Barcode.Type1D.Code_11.CheckDigitVerification"};
const std::string Enable{"Barcode.Type1D.Code_11.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.Code_11.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Code_11.MinMessageLength"};
// Independent by name of CheckDigitVerification, so the two can be set in any combination as far
// as the vocabulary goes.
const std::string TransmitCheckDigit{"Barcode.Type1D.Code_11.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::Code_128 {
// GS1_128, ISBT_128, AIM_128 and UCC_EAN_128 are branches of their own and not leaves below this
// one.
const std::string Enable{"Barcode.Type1D.Code_128.Enable"};
// Length1 and Length2 exist beside the largest and smallest message length. A reader's table
// decides which pair it offers.
const std::string Length1{"Barcode.Type1D.Code_128.Length1"};
const std::string Length2{"Barcode.Type1D.Code_128.Length2"};
const std::string MaxMessageLength{"Barcode.Type1D.Code_128.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Code_128.MinMessageLength"};
// Also a leaf of Code_39, Interleaved_2of5 and UPC.
const std::string ReducedQuietZone{"Barcode.Type1D.Code_128.ReducedQuietZone"};
}
namespace ZvdmParameterName::Barcode::Type1D::Code_39 {
// Code_39 has twelve names, the largest set among the linear codes.
const std::string ASCIIDecode{"Barcode.Type1D.Code_39.ASCIIDecode"};
const std::string CheckDigitVerification{"Barcode.Type1D.Code_39.CheckDigitVerification"};
// Code 32 has no branch of its own; what concerns it is named here and in TransmitCode32Prefix.
const std::string ConvertCode39ToCode32{"Barcode.Type1D.Code_39.ConvertCode39ToCode32"};
const std::string Enable{"Barcode.Type1D.Code_39.Enable"};
// The same numbered pair as for Code_128, Code_93 and Interleaved_2of5.
const std::string Length1{"Barcode.Type1D.Code_39.Length1"};
const std::string Length2{"Barcode.Type1D.Code_39.Length2"};
// Both length systems are present in this branch, so do not take one pair for the other.
const std::string MaxMessageLength{"Barcode.Type1D.Code_39.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Code_39.MinMessageLength"};
const std::string ReducedQuietZone{"Barcode.Type1D.Code_39.ReducedQuietZone"};
const std::string TransmitCheckDigit{"Barcode.Type1D.Code_39.TransmitCheckDigit"};
// Belongs with ConvertCode39ToCode32 by its wording, although byte order puts seven names between
// them.
const std::string TransmitCode32Prefix{"Barcode.Type1D.Code_39.TransmitCode32Prefix"};
// Codabar has the same leaf.
const std::string TransmitStartStopCharacters{"Barcode.Type1D.Code_39.TransmitStartStopCharacters"};
}
namespace ZvdmParameterName::Barcode::Type1D::Code_93 {
// Six names, with no check digit verification among them.
const std::string Enable{"Barcode.Type1D.Code_93.Enable"};
const std::string Length1{"Barcode.Type1D.Code_93.Length1"};
// Differs from Length1 in the last character of both the constant and the string.
const std::string Length2{"Barcode.Type1D.Code_93.Length2"};
const std::string MaxMessageLength{"Barcode.Type1D.Code_93.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Code_93.MinMessageLength"};
// Found in this branch without a matching verification name.
const std::string TransmitCheckDigit{"Barcode.Type1D.Code_93.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::EAN_13 {
// The add-on leaves are common to EAN_13, ISBN, UPC_A and UPC_E; EAN_8 words two of them
// differently.
const std::string AddOnCodeRequired{"Barcode.Type1D.EAN_13.AddOnCodeRequired"};
const std::string Enable{"Barcode.Type1D.EAN_13.Enable"};
// The digits 2 and 5 stand inside the leaf, and the spelling Bits belongs to the key.
const std::string Enable2BitsAddendaCode{"Barcode.Type1D.EAN_13.Enable2BitsAddendaCode"};
const std::string Enable5BitsAddendaCode{"Barcode.Type1D.EAN_13.Enable5BitsAddendaCode"};
// Present for EAN_13, EAN_8 and the UPC codes, but not for ISBN.
const std::string TransmitCheckDigit{"Barcode.Type1D.EAN_13.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::EAN_8 {
// AddOnCodeRequired is spelled as in EAN_13, in contrast to the next two enable names.
const std::string AddOnCodeRequired{"Barcode.Type1D.EAN_8.AddOnCodeRequired"};
const std::string Enable{"Barcode.Type1D.EAN_8.Enable"};
// Says ExpandCharacters where EAN_13 says AddendaCode, so replacing EAN_13 by EAN_8 in the string
// does not give this key.
const std::string Enable2BitsExpandCharacters{"Barcode.Type1D.EAN_8.Enable2BitsExpandCharacters"};
const std::string Enable5BitsExpandCharacters{"Barcode.Type1D.EAN_8.Enable5BitsExpandCharacters"};
// Names the other branch inside the leaf; UPC_E has a similar ExpandToUPC_A.
const std::string ExpandToEAN_13{"Barcode.Type1D.EAN_8.ExpandToEAN_13"};
const std::string TransmitCheckDigit{"Barcode.Type1D.EAN_8.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::GS1_128 {
// A branch with the switch alone, like ISBT_128, ISSN, ITF_14 and ITF_6.
const std::string Enable{"Barcode.Type1D.GS1_128.Enable"};
}
namespace ZvdmParameterName::Barcode::Type1D::GS1_DataBar {
// DataBar has a capital B in the middle.
const std::string Enable{"Barcode.Type1D.GS1_DataBar.Enable"};
const std::string TransmitApplicationID{"Barcode.Type1D.GS1_DataBar.TransmitApplicationID"};
}
namespace ZvdmParameterName::Barcode::Type1D::ISBN {
// ISBN has the add-on names of EAN_13 and a Format of its own.
const std::string AddOnCodeRequired{"Barcode.Type1D.ISBN.AddOnCodeRequired"};
const std::string Enable{"Barcode.Type1D.ISBN.Enable"};
const std::string Enable2BitsAddendaCode{"Barcode.Type1D.ISBN.Enable2BitsAddendaCode"};
const std::string Enable5BitsAddendaCode{"Barcode.Type1D.ISBN.Enable5BitsAddendaCode"};
// The one Format leaf among the barcode names.
const std::string Format{"Barcode.Type1D.ISBN.Format"};
}
namespace ZvdmParameterName::Barcode::Type1D::ISBT_128 {
// One letter from ISBN at the start, so check the string when adding lines nearby.
const std::string Enable{"Barcode.Type1D.ISBT_128.Enable"};
}
namespace ZvdmParameterName::Barcode::Type1D::ISSN {
// Sorted after ISBT because S follows B.
const std::string Enable{"Barcode.Type1D.ISSN.Enable"};
}
namespace ZvdmParameterName::Barcode::Type1D::ITF_14 {
// The check digit for this code is named in the Interleaved_2of5 branch, as
// TransmitCheckDigit_ITF_14.
const std::string Enable{"Barcode.Type1D.ITF_14.Enable"};
}
namespace ZvdmParameterName::Barcode::Type1D::ITF_6 {
// Comes after ITF_14 in byte order, as 1 precedes 6.
const std::string Enable{"Barcode.Type1D.ITF_6.Enable"};
}
namespace ZvdmParameterName::Barcode::Type1D::Industrial_25 {
// Industrial_25, Matrix_25 and Standard_25 have the same four names each.
const std::string Enable{"Barcode.Type1D.Industrial_25.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.Industrial_25.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Industrial_25.MinMessageLength"};
// Without a verification name, as for the other two codes ending in 25.
const std::string TransmitCheckDigit{"Barcode.Type1D.Industrial_25.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::Interleaved_2of5 {
// Written 2of5 in full, while the related codes use the ending 25.
const std::string CheckDigitVerification{"Barcode.Type1D.Interleaved_2of5.CheckDigitVerification"};
const std::string Enable{"Barcode.Type1D.Interleaved_2of5.Enable"};
// This branch has both the numbered lengths and the largest and smallest length.
const std::string Length1{"Barcode.Type1D.Interleaved_2of5.Length1"};
const std::string Length2{"Barcode.Type1D.Interleaved_2of5.Length2"};
const std::string MaxMessageLength{"Barcode.Type1D.Interleaved_2of5.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Interleaved_2of5.MinMessageLength"};
// The quiet zone name exists in four branches and has the same spelling in each.
const std::string ReducedQuietZone{"Barcode.Type1D.Interleaved_2of5.ReducedQuietZone"};
// The general form, and also the beginning of the two that follow, so compare whole strings.
const std::string TransmitCheckDigit{"Barcode.Type1D.Interleaved_2of5.TransmitCheckDigit"};
// Refers to ITF_14, whose own branch holds the switch.
const std::string TransmitCheckDigit_ITF_14{"Barcode.Type1D.Interleaved_2of5.TransmitCheckDigit_ITF_14"};
// The same arrangement for ITF_6.
const std::string TransmitCheckDigit_ITF_6{"Barcode.Type1D.Interleaved_2of5.TransmitCheckDigit_ITF_6"};
}
namespace ZvdmParameterName::Barcode::Type1D {
// A name for all linear codes together. The two-dimensional codes have Inverse in single branches
// such as Aztec and DataMatrix.
const std::string Inverse{"Barcode.Type1D.Inverse"};
}
namespace ZvdmParameterName::Barcode::Type1D::MSI_Plessey {
// Not the branch Plessey, which has four names and no verification.
const std::string CheckDigitVerification{"Barcode.Type1D.MSI_Plessey.CheckDigitVerification"};
const std::string Enable{"Barcode.Type1D.MSI_Plessey.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.MSI_Plessey.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.MSI_Plessey.MinMessageLength"};
// Fifth and last name of this branch, matching the set of Code_11.
const std::string TransmitCheckDigit{"Barcode.Type1D.MSI_Plessey.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::Matrix_25 {
// Matrix_25 is a linear code by its branch and has nothing to do with DataMatrix under Type2D.
const std::string Enable{"Barcode.Type1D.Matrix_25.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.Matrix_25.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Matrix_25.MinMessageLength"};
const std::string TransmitCheckDigit{"Barcode.Type1D.Matrix_25.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::Plessey {
// Sorted after Matrix_25, while MSI_Plessey stands before it because a capital S precedes a small
// a.
const std::string Enable{"Barcode.Type1D.Plessey.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.Plessey.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Plessey.MinMessageLength"};
const std::string TransmitCheckDigit{"Barcode.Type1D.Plessey.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::Standard_25 {
// Last of the three branches with the ending 25.
const std::string Enable{"Barcode.Type1D.Standard_25.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.Standard_25.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type1D.Standard_25.MinMessageLength"};
const std::string TransmitCheckDigit{"Barcode.Type1D.Standard_25.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type1D::UCC_EAN_128 {
// A branch apart from GS1_128, so a table has to list the one that its reader uses.
const std::string Enable{"Barcode.Type1D.UCC_EAN_128.Enable"};
const std::string MaxMessageLength{"Barcode.Type1D.UCC_EAN_128.MaxMessageLength"};
// Three names here, as for AIM_128.
const std::string MinMessageLength{"Barcode.Type1D.UCC_EAN_128.MinMessageLength"};
}
namespace ZvdmParameterName::Barcode::Type1D::UPC {
// The plain UPC level comes before UPC_A since the dot sorts before the underscore. The name
// applies to the family and not to one code.
const std::string ReducedQuietZone{"Barcode.Type1D.UPC.ReducedQuietZone"};
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_A {
// Six names, of which TransmitPrecursor is shared with UPC_E.
const std::string AddOnCodeRequired{"Barcode.Type1D.UPC_A.AddOnCodeRequired"};
const std::string Enable{"Barcode.Type1D.UPC_A.Enable"};
const std::string Enable2BitsAddendaCode{"Barcode.Type1D.UPC_A.Enable2BitsAddendaCode"};
const std::string Enable5BitsAddendaCode{"Barcode.Type1D.UPC_A.Enable5BitsAddendaCode"};
const std::string TransmitCheckDigit{"Barcode.Type1D.UPC_A.TransmitCheckDigit"};
// UPC_E1 has no such name.
const std::string TransmitPrecursor{"Barcode.Type1D.UPC_A.TransmitPrecursor"};
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_E {
// Seven names: those of UPC_A and the expansion.
const std::string AddOnCodeRequired{"Barcode.Type1D.UPC_E.AddOnCodeRequired"};
const std::string Enable{"Barcode.Type1D.UPC_E.Enable"};
const std::string Enable2BitsAddendaCode{"Barcode.Type1D.UPC_E.Enable2BitsAddendaCode"};
const std::string Enable5BitsAddendaCode{"Barcode.Type1D.UPC_E.Enable5BitsAddendaCode"};
// Places the target code in the leaf, as EAN_8 does.
const std::string ExpandToUPC_A{"Barcode.Type1D.UPC_E.ExpandToUPC_A"};
const std::string TransmitCheckDigit{"Barcode.Type1D.UPC_E.TransmitCheckDigit"};
const std::string TransmitPrecursor{"Barcode.Type1D.UPC_E.TransmitPrecursor"};
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_E1 {
// UPC_E1 follows UPC_E because the digit sorts after the dot. It has two names.
const std::string Enable{"Barcode.Type1D.UPC_E1.Enable"};
const std::string TransmitCheckDigit{"Barcode.Type1D.UPC_E1.TransmitCheckDigit"};
}
namespace ZvdmParameterName::Barcode::Type2D::Aztec {
// The first two-dimensional code; the group Type2D is much smaller than Type1D but has longer sets
// per code.
const std::string Enable{"Barcode.Type2D.Aztec.Enable"};
// Held per code here, in contrast to the single Type1D.Inverse.
const std::string Inverse{"Barcode.Type2D.Aztec.Inverse"};
}
namespace ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code {
// The code name contains two underscores and is one level of the path.
const std::string Enable{"Barcode.Type2D.Chinese_Sensible_Code.Enable"};
// ForwardBackward and SingleTwin occur together for this code and for DataMatrix, PDF417 and
// QR_Code.
const std::string ForwardBackward{"Barcode.Type2D.Chinese_Sensible_Code.ForwardBackward"};
const std::string MaxMessageLength{"Barcode.Type2D.Chinese_Sensible_Code.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type2D.Chinese_Sensible_Code.MinMessageLength"};
const std::string SingleTwin{"Barcode.Type2D.Chinese_Sensible_Code.SingleTwin"};
}
namespace ZvdmParameterName::Barcode::Type2D::DataMatrix {
// DataMatrix has ten names, the largest set of the two-dimensional codes.
const std::string CharacterEncoding{"Barcode.Type2D.DataMatrix.CharacterEncoding"};
// A switch phrased as Disable among others phrased as Enable.
const std::string DisableRectangularSymbols{"Barcode.Type2D.DataMatrix.DisableRectangularSymbols"};
const std::string Enable{"Barcode.Type2D.DataMatrix.Enable"};
// ECI stays in capitals between two mixed-case words.
const std::string EnableECIOutput{"Barcode.Type2D.DataMatrix.EnableECIOutput"};
const std::string ForwardBackward{"Barcode.Type2D.DataMatrix.ForwardBackward"};
const std::string Inverse{"Barcode.Type2D.DataMatrix.Inverse"};
// The length pair is spelled as for the linear codes.
const std::string MaxMessageLength{"Barcode.Type2D.DataMatrix.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type2D.DataMatrix.MinMessageLength"};
// DotCode calls the comparable leaf Mirrored, and the general name is Barcode.MirroredImage. The
// three do not share an ending.
const std::string MirrorImages{"Barcode.Type2D.DataMatrix.MirrorImages"};
const std::string SingleTwin{"Barcode.Type2D.DataMatrix.SingleTwin"};
}
namespace ZvdmParameterName::Barcode::Type2D::DotCode {
// Four names, with no length pair.
const std::string Enable{"Barcode.Type2D.DotCode.Enable"};
const std::string Inverse{"Barcode.Type2D.DotCode.Inverse"};
// A leaf of DotCode alone in this spelling.
const std::string Mirrored{"Barcode.Type2D.DotCode.Mirrored"};
const std::string Prioritize{"Barcode.Type2D.DotCode.Prioritize"};
}
namespace ZvdmParameterName::Barcode::Type2D::PDF417 {
// CharacterEncoding and EnableECIOutput are present for DataMatrix, PDF417 and QR_Code.
const std::string CharacterEncoding{"Barcode.Type2D.PDF417.CharacterEncoding"};
const std::string Enable{"Barcode.Type2D.PDF417.Enable"};
const std::string EnableECIOutput{"Barcode.Type2D.PDF417.EnableECIOutput"};
const std::string ForwardBackward{"Barcode.Type2D.PDF417.ForwardBackward"};
const std::string MaxMessageLength{"Barcode.Type2D.PDF417.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type2D.PDF417.MinMessageLength"};
// PDF417 and QR_Code have the same seven names, so a routine can serve both by changing the level.
const std::string SingleTwin{"Barcode.Type2D.PDF417.SingleTwin"};
}
namespace ZvdmParameterName::Barcode::Type2D::QR_Code {
// The underscore in QR_Code is needed; PDF417 has none.
const std::string CharacterEncoding{"Barcode.Type2D.QR_Code.CharacterEncoding"};
const std::string Enable{"Barcode.Type2D.QR_Code.Enable"};
const std::string EnableECIOutput{"Barcode.Type2D.QR_Code.EnableECIOutput"};
const std::string ForwardBackward{"Barcode.Type2D.QR_Code.ForwardBackward"};
const std::string MaxMessageLength{"Barcode.Type2D.QR_Code.MaxMessageLength"};
const std::string MinMessageLength{"Barcode.Type2D.QR_Code.MinMessageLength"};
// Ends the Type2D names, and one general name follows.
const std::string SingleTwin{"Barcode.Type2D.QR_Code.SingleTwin"};
}
namespace ZvdmParameterName::Barcode {
// Defined after all Type2D names, because V follows T, which opens the Barcode namespace for the
// last time.
const std::string VideoReverse{"Barcode.VideoReverse"};
}

// ---- DigitalIO
namespace ZvdmParameterName::DigitalIO::Button::Key1 {
// Byte 1 of block 6 for type 398. The three keys are two bytes apart, at 1, 3 and 5.
const std::string Function{"DigitalIO.Button.Key1.Function"};
}
namespace ZvdmParameterName::DigitalIO::Button::Key2 {
// Byte 3 of block 6 for type 398.
const std::string Function{"DigitalIO.Button.Key2.Function"};
}
namespace ZvdmParameterName::DigitalIO::Button::Key3 {
// Byte 5 of block 6 for type 398. Bytes 2 and 4 between the keys have no row in that table.
const std::string Function{"DigitalIO.Button.Key3.Function"};
}
namespace ZvdmParameterName::DigitalIO::Button::Left {
// Buttons are named by number or by place. Left and Right have the same four leaves.
const std::string Enable_PowerOff{"DigitalIO.Button.Left.Enable_PowerOff"};
const std::string Function{"DigitalIO.Button.Left.Function"};
// The text and its length are separate keys, as for host names.
const std::string TransferString{"DigitalIO.Button.Left.TransferString"};
// Sorts after TransferString, which is its beginning.
const std::string TransferStringLength{"DigitalIO.Button.Left.TransferStringLength"};
}
namespace ZvdmParameterName::DigitalIO::Button::Right {
// Mirrors the left button name for name.
const std::string Enable_PowerOff{"DigitalIO.Button.Right.Enable_PowerOff"};
const std::string Function{"DigitalIO.Button.Right.Function"};
const std::string TransferString{"DigitalIO.Button.Right.TransferString"};
// A separate length for each button, so texts of different length can be named.
const std::string TransferStringLength{"DigitalIO.Button.Right.TransferStringLength"};
}
namespace ZvdmParameterName::DigitalIO::Button::Trigger {
// Here the first leaf is the unlock switch, where Left and Right have Enable_PowerOff.
const std::string Enable_UnlockTrigger{"DigitalIO.Button.Trigger.Enable_UnlockTrigger"};
// The branch is called Trigger but belongs to the buttons, not to the trigger settings of
// OperatingMode.
const std::string Function{"DigitalIO.Button.Trigger.Function"};
const std::string TransferString{"DigitalIO.Button.Trigger.TransferString"};
const std::string TransferStringLength{"DigitalIO.Button.Trigger.TransferStringLength"};
}
namespace ZvdmParameterName::DigitalIO::Input::No1 {
// Five inputs with one mode each, the same number as the trigger inputs of the buffered,
// notification and scan modes.
const std::string Mode{"DigitalIO.Input.No1.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Input::No2 {
const std::string Mode{"DigitalIO.Input.No2.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Input::No3 {
const std::string Mode{"DigitalIO.Input.No3.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Input::No4 {
const std::string Mode{"DigitalIO.Input.No4.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Input::No5 {
// Highest input number in DigitalIO.
const std::string Mode{"DigitalIO.Input.No5.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Miscellaneous {
// AFI is directly followed by a capitalised word, which is read as one leaf.
const std::string AFIAssignment{"DigitalIO.Miscellaneous.AFIAssignment"};
// The two PLN names differ in their last letters, IO and MUX.
const std::string Enable_PLNIO{"DigitalIO.Miscellaneous.Enable_PLNIO"};
const std::string Enable_PLNMUX{"DigitalIO.Miscellaneous.Enable_PLNMUX"};
}
namespace ZvdmParameterName::DigitalIO::Output::No1::AccessMode {
// AccessMode is a level of the output here and not the access mode branch of OperatingMode.
const std::string AccessActiveTime{"DigitalIO.Output.No1.AccessMode.AccessActiveTime"};
}
namespace ZvdmParameterName::DigitalIO::Output::No1 {
// Outputs No1 and No2 have nine names each, counting the two that lie one level deeper.
const std::string ActiveState{"DigitalIO.Output.No1.ActiveState"};
// Sorts before IdleMode, as F precedes M.
const std::string IdleFlashMode{"DigitalIO.Output.No1.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Output.No1.IdleMode"};
// The offline, online and tag-detect states form a set that also appears for relays, LEDs and the
// buzzer.
const std::string OfflineState{"DigitalIO.Output.No1.OfflineState"};
const std::string OnlineState{"DigitalIO.Output.No1.OnlineState"};
}
namespace ZvdmParameterName::DigitalIO::Output::No1::ReadEventActivation {
// Lies one level deeper than the states, so the output is closed and reopened around it.
const std::string AntennaNo{"DigitalIO.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Output::No1 {
// Outputs and relays say SettlingTime, while the LED and buzzer branches of the signaler say
// ActivationTime.
const std::string SettlingTime{"DigitalIO.Output.No1.SettlingTime"};
const std::string TagDetectState{"DigitalIO.Output.No1.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Output::No2::AccessMode {
const std::string AccessActiveTime{"DigitalIO.Output.No2.AccessMode.AccessActiveTime"};
}
namespace ZvdmParameterName::DigitalIO::Output::No2 {
// Repeats output No1; the two branches have the same leaves in the same order.
const std::string ActiveState{"DigitalIO.Output.No2.ActiveState"};
const std::string IdleFlashMode{"DigitalIO.Output.No2.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Output.No2.IdleMode"};
const std::string OfflineState{"DigitalIO.Output.No2.OfflineState"};
const std::string OnlineState{"DigitalIO.Output.No2.OnlineState"};
}
namespace ZvdmParameterName::DigitalIO::Output::No2::ReadEventActivation {
// One name per output, so antennas can be assigned to each output separately.
const std::string AntennaNo{"DigitalIO.Output.No2.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Output::No2 {
const std::string SettlingTime{"DigitalIO.Output.No2.SettlingTime"};
const std::string TagDetectState{"DigitalIO.Output.No2.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Output::No3 {
// Output No3 has the three states and none of the other names.
const std::string OfflineState{"DigitalIO.Output.No3.OfflineState"};
const std::string OnlineState{"DigitalIO.Output.No3.OnlineState"};
const std::string TagDetectState{"DigitalIO.Output.No3.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Output {
// Applies to the outputs as a whole. The signaler has a leaf of the same name, which type 86
// lists.
const std::string OfflineDelay{"DigitalIO.Output.OfflineDelay"};
// The counterpart in the signaler branch is DigitalIO.Signaler.TagDetectActiveTime.
const std::string TagDetectActiveTime{"DigitalIO.Output.TagDetectActiveTime"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No1::AccessMode {
// Relay No1 has the same nine names as outputs No1 and No2.
const std::string AccessActiveTime{"DigitalIO.Relay.No1.AccessMode.AccessActiveTime"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No1 {
const std::string ActiveState{"DigitalIO.Relay.No1.ActiveState"};
const std::string IdleFlashMode{"DigitalIO.Relay.No1.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Relay.No1.IdleMode"};
// No1 is the one relay with offline, online and tag-detect states.
const std::string OfflineState{"DigitalIO.Relay.No1.OfflineState"};
const std::string OnlineState{"DigitalIO.Relay.No1.OnlineState"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No1::ReadEventActivation {
// The reopening of No1 after this name follows the byte order, as for the outputs.
const std::string AntennaNo{"DigitalIO.Relay.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No1 {
const std::string SettlingTime{"DigitalIO.Relay.No1.SettlingTime"};
const std::string TagDetectState{"DigitalIO.Relay.No1.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No2 {
// Relays No2 and No3 have five names each, without the three states and the access time.
const std::string ActiveState{"DigitalIO.Relay.No2.ActiveState"};
const std::string IdleFlashMode{"DigitalIO.Relay.No2.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Relay.No2.IdleMode"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No2::ReadEventActivation {
// The same level ReadEventActivation is used for outputs, relays, the traffic light and peripheral
// devices.
const std::string AntennaNo{"DigitalIO.Relay.No2.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No2 {
const std::string SettlingTime{"DigitalIO.Relay.No2.SettlingTime"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No3 {
// Relay No3 repeats No2 name for name.
const std::string ActiveState{"DigitalIO.Relay.No3.ActiveState"};
const std::string IdleFlashMode{"DigitalIO.Relay.No3.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Relay.No3.IdleMode"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No3::ReadEventActivation {
const std::string AntennaNo{"DigitalIO.Relay.No3.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No3 {
const std::string SettlingTime{"DigitalIO.Relay.No3.SettlingTime"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No4 {
// Relay No4 has four names and lacks ActiveState, so a loop over all relays must not expect it.
const std::string IdleFlashMode{"DigitalIO.Relay.No4.IdleFlashMode"};
const std::string IdleMode{"DigitalIO.Relay.No4.IdleMode"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No4::ReadEventActivation {
const std::string AntennaNo{"DigitalIO.Relay.No4.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Relay::No4 {
// Last of the relay names; the signaler follows.
const std::string SettlingTime{"DigitalIO.Relay.No4.SettlingTime"};
}
namespace ZvdmParameterName::DigitalIO::Signaler {
// The one signaler name about the alarm that is not tied to a lamp or the buzzer.
const std::string AlarmTimeout{"DigitalIO.Signaler.AlarmTimeout"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode {
// The five access names are the same for the buzzer and for the blue, green and red LEDs.
const std::string AccessActiveTime{"DigitalIO.Signaler.Buzzer.AccessMode.AccessActiveTime"};
const std::string AccessDeniedActiveTime{"DigitalIO.Signaler.Buzzer.AccessMode.AccessDeniedActiveTime"};
const std::string AccessDeniedState{"DigitalIO.Signaler.Buzzer.AccessMode.AccessDeniedState"};
const std::string AccessState{"DigitalIO.Signaler.Buzzer.AccessMode.AccessState"};
// An alarm state exists per device, while the alarm timeout is common to them.
const std::string AlarmState{"DigitalIO.Signaler.Buzzer.AccessMode.AlarmState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::Buzzer {
// Found for the buzzer and the vibrator, not for the LEDs.
const std::string ActivationSources{"DigitalIO.Signaler.Buzzer.ActivationSources"};
// Byte 11 of block 2 for type 60 and byte 46 of block 4 for type 398, a whole byte in both.
const std::string ActivationTime{"DigitalIO.Signaler.Buzzer.ActivationTime"};
// Two bits in both tables: bits 4 and 5 of byte 8 in block 2 for type 60, and bits 0 and 1 of byte
// 17 in block 4 for type 398. The bit position has to come from the id.
const std::string ActiveFlashFrequency{"DigitalIO.Signaler.Buzzer.ActiveFlashFrequency"};
// Bits 4 and 5 of byte 7 in block 2 for type 60, bits 0 and 1 of byte 14 in block 4 for type 398.
const std::string ActiveState{"DigitalIO.Signaler.Buzzer.ActiveState"};
// Bits 4 and 5 of byte 4 in block 2 for type 60. Type 398 has active names for the buzzer and no
// idle ones.
const std::string IdleFlashFrequency{"DigitalIO.Signaler.Buzzer.IdleFlashFrequency"};
// Bits 4 and 5 of byte 3 in block 2 for type 60, in one byte with both LEDs and the start-up
// switch in bit 7.
const std::string IdleState{"DigitalIO.Signaler.Buzzer.IdleState"};
// Input and offline flash names exist for the buzzer and for the green and red LEDs.
const std::string InputFlashFrequency{"DigitalIO.Signaler.Buzzer.InputFlashFrequency"};
const std::string OfflineFlashFrequency{"DigitalIO.Signaler.Buzzer.OfflineFlashFrequency"};
// Bits 6 and 7 of byte 8 in block 2 for type 86. Type 60 uses that byte for flash frequencies, so
// the same address means something else there.
const std::string OfflineState{"DigitalIO.Signaler.Buzzer.OfflineState"};
// Bits 6 and 7 of byte 3 in block 2 for type 86, above the three LEDs in the same byte.
const std::string OnlineState{"DigitalIO.Signaler.Buzzer.OnlineState"};
// Bits 6 and 7 of byte 11 in block 2 for type 86, the byte that type 60 uses for the buzzer's
// activation time.
const std::string TagDetectState{"DigitalIO.Signaler.Buzzer.TagDetectState"};
// A leaf of the buzzer alone.
const std::string Volume{"DigitalIO.Signaler.Buzzer.Volume"};
}
namespace ZvdmParameterName::DigitalIO::Signaler {
// Bit 7 of byte 3 in block 2 for types 31 and 60. The lower bits of that byte are idle states, so
// set the bit without touching them.
const std::string Enable_StartupSignal{"DigitalIO.Signaler.Enable_StartupSignal"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::EventSource {
// Event sources are named by input number inside the leaf, as in the mode filters.
const std::string Input1{"DigitalIO.Signaler.EventSource.Input1"};
const std::string Input2{"DigitalIO.Signaler.EventSource.Input2"};
const std::string Input3{"DigitalIO.Signaler.EventSource.Input3"};
const std::string OfflineDetect{"DigitalIO.Signaler.EventSource.OfflineDetect"};
// A name for the source, different from the switch Enable_StartupSignal one level up.
const std::string StartupSignal{"DigitalIO.Signaler.EventSource.StartupSignal"};
const std::string TagDetect{"DigitalIO.Signaler.EventSource.TagDetect"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode {
// The blue, green and red LEDs have this level; yellow and the numbered LEDs do not.
const std::string AccessActiveTime{"DigitalIO.Signaler.LED.Blue.AccessMode.AccessActiveTime"};
const std::string AccessDeniedActiveTime{"DigitalIO.Signaler.LED.Blue.AccessMode.AccessDeniedActiveTime"};
const std::string AccessDeniedState{"DigitalIO.Signaler.LED.Blue.AccessMode.AccessDeniedState"};
const std::string AccessState{"DigitalIO.Signaler.LED.Blue.AccessMode.AccessState"};
// Spelled as for the buzzer, so one routine can build the four paths.
const std::string AlarmState{"DigitalIO.Signaler.LED.Blue.AccessMode.AlarmState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Blue {
// Byte 10 of block 2 for type 60, the same id as LED.Red.ActivationTime.
const std::string ActivationTime{"DigitalIO.Signaler.LED.Blue.ActivationTime"};
// Bits 2 and 3 of byte 8 in block 2 for type 60, again shared with the red name.
const std::string ActiveFlashFrequency{"DigitalIO.Signaler.LED.Blue.ActiveFlashFrequency"};
// Bits 2 and 3 of byte 7 in block 2 for type 60. Setting Blue and then Red leaves the value given
// for Red, as there is one field for both.
const std::string ActiveState{"DigitalIO.Signaler.LED.Blue.ActiveState"};
// Bits 2 and 3 of byte 4 in block 2 for type 60, an alias of the red name.
const std::string IdleFlashFrequency{"DigitalIO.Signaler.LED.Blue.IdleFlashFrequency"};
// Bits 2 and 3 of byte 3 in block 2 for type 60. Type 31 has the same field under the red name and
// does not list blue.
const std::string IdleState{"DigitalIO.Signaler.LED.Blue.IdleState"};
const std::string OfflineState{"DigitalIO.Signaler.LED.Blue.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.Blue.OnlineState"};
// Blue has the three states but not the input and offline flash names of green and red.
const std::string TagDetectState{"DigitalIO.Signaler.LED.Blue.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode {
// Same five leaves as for blue.
const std::string AccessActiveTime{"DigitalIO.Signaler.LED.Green.AccessMode.AccessActiveTime"};
const std::string AccessDeniedActiveTime{"DigitalIO.Signaler.LED.Green.AccessMode.AccessDeniedActiveTime"};
const std::string AccessDeniedState{"DigitalIO.Signaler.LED.Green.AccessMode.AccessDeniedState"};
const std::string AccessState{"DigitalIO.Signaler.LED.Green.AccessMode.AccessState"};
const std::string AlarmState{"DigitalIO.Signaler.LED.Green.AccessMode.AlarmState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Green {
// Byte 9 of block 2 for types 31 and 60, directly before the byte for the second LED. In type 86
// that byte is the signaler's OfflineDelay.
const std::string ActivationTime{"DigitalIO.Signaler.LED.Green.ActivationTime"};
// Bits 0 and 1 of byte 8 in block 2 for types 31 and 60, the lowest pair of the byte.
const std::string ActiveFlashFrequency{"DigitalIO.Signaler.LED.Green.ActiveFlashFrequency"};
// Bits 0 and 1 of byte 7 in block 2 for types 31 and 60.
const std::string ActiveState{"DigitalIO.Signaler.LED.Green.ActiveState"};
// Bits 0 and 1 of byte 4 in block 2 for types 31 and 60, so 0 to 3 can be stored.
const std::string IdleFlashFrequency{"DigitalIO.Signaler.LED.Green.IdleFlashFrequency"};
// Bits 0 and 1 of byte 3 in block 2 for types 31 and 60.
const std::string IdleState{"DigitalIO.Signaler.LED.Green.IdleState"};
const std::string InputFlashFrequency{"DigitalIO.Signaler.LED.Green.InputFlashFrequency"};
const std::string OfflineFlashFrequency{"DigitalIO.Signaler.LED.Green.OfflineFlashFrequency"};
// Bits 0 and 1 of byte 8 in block 2 for type 86.
const std::string OfflineState{"DigitalIO.Signaler.LED.Green.OfflineState"};
// Bits 0 and 1 of byte 3 in block 2 for type 86. Types 31 and 60 have the idle state of the green
// LED in those bits.
const std::string OnlineState{"DigitalIO.Signaler.LED.Green.OnlineState"};
// Bits 0 and 1 of byte 11 in block 2 for type 86.
const std::string TagDetectState{"DigitalIO.Signaler.LED.Green.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED {
// One mode for the LEDs together, between the colours Green and Red because of the byte order.
const std::string Mode{"DigitalIO.Signaler.LED.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No1 {
// Seven numbered LEDs follow with three states each, which makes 21 names.
const std::string OfflineState{"DigitalIO.Signaler.LED.No1.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No1.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No1.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No2 {
// The three state leaves keep the order offline, online, tag detect, as f precedes n and O
// precedes T.
const std::string OfflineState{"DigitalIO.Signaler.LED.No2.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No2.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No2.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No3 {
const std::string OfflineState{"DigitalIO.Signaler.LED.No3.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No3.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No3.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No4 {
// Outputs stop at No3 and relays at No4, but the numbered LEDs go on to No7.
const std::string OfflineState{"DigitalIO.Signaler.LED.No4.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No4.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No4.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No5 {
const std::string OfflineState{"DigitalIO.Signaler.LED.No5.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No5.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No5.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No6 {
const std::string OfflineState{"DigitalIO.Signaler.LED.No6.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No6.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No6.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No7 {
// The last numbered LED; the colours continue with Red.
const std::string OfflineState{"DigitalIO.Signaler.LED.No7.OfflineState"};
const std::string OnlineState{"DigitalIO.Signaler.LED.No7.OnlineState"};
const std::string TagDetectState{"DigitalIO.Signaler.LED.No7.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode {
// Third colour with the access names, after blue and green.
const std::string AccessActiveTime{"DigitalIO.Signaler.LED.Red.AccessMode.AccessActiveTime"};
const std::string AccessDeniedActiveTime{"DigitalIO.Signaler.LED.Red.AccessMode.AccessDeniedActiveTime"};
const std::string AccessDeniedState{"DigitalIO.Signaler.LED.Red.AccessMode.AccessDeniedState"};
const std::string AccessState{"DigitalIO.Signaler.LED.Red.AccessMode.AccessState"};
const std::string AlarmState{"DigitalIO.Signaler.LED.Red.AccessMode.AlarmState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Red {
// Byte 10 of block 2 for types 31 and 60, and byte 48 of block 4 for type 398.
const std::string ActivationTime{"DigitalIO.Signaler.LED.Red.ActivationTime"};
// Bits 2 and 3 of byte 8 in block 2 for types 31 and 60, but bits 4 and 5 of byte 17 in block 4
// for type 398.
const std::string ActiveFlashFrequency{"DigitalIO.Signaler.LED.Red.ActiveFlashFrequency"};
// Bits 2 and 3 of byte 7 in block 2 for types 31 and 60, and bits 4 and 5 of byte 14 in block 4
// for type 398, where the buzzer has bits 0 and 1 of that byte.
const std::string ActiveState{"DigitalIO.Signaler.LED.Red.ActiveState"};
// Bits 2 and 3 of byte 4 in block 2 for types 31 and 60.
const std::string IdleFlashFrequency{"DigitalIO.Signaler.LED.Red.IdleFlashFrequency"};
// Bits 2 and 3 of byte 3 in block 2 for types 31 and 60. For type 60 the blue name reads and
// writes the same two bits.
const std::string IdleState{"DigitalIO.Signaler.LED.Red.IdleState"};
const std::string InputFlashFrequency{"DigitalIO.Signaler.LED.Red.InputFlashFrequency"};
const std::string OfflineFlashFrequency{"DigitalIO.Signaler.LED.Red.OfflineFlashFrequency"};
// Bits 4 and 5 of byte 8 in block 2 for type 86, as yellow has the pair below.
const std::string OfflineState{"DigitalIO.Signaler.LED.Red.OfflineState"};
// Bits 4 and 5 of byte 3 in block 2 for type 86. The red LED thus has another pair of bits than in
// types 31 and 60.
const std::string OnlineState{"DigitalIO.Signaler.LED.Red.OnlineState"};
// Bits 4 and 5 of byte 11 in block 2 for type 86.
const std::string TagDetectState{"DigitalIO.Signaler.LED.Red.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Yellow {
// Yellow has two event names and a Time that no other LED has.
const std::string InputEventActivation{"DigitalIO.Signaler.LED.Yellow.InputEventActivation"};
// Bits 2 and 3 of byte 8 in block 2 for type 86.
const std::string OfflineState{"DigitalIO.Signaler.LED.Yellow.OfflineState"};
// Bits 2 and 3 of byte 3 in block 2 for type 86, the place where type 60 keeps the idle state of
// its second LED.
const std::string OnlineState{"DigitalIO.Signaler.LED.Yellow.OnlineState"};
const std::string OutputEventActivation{"DigitalIO.Signaler.LED.Yellow.OutputEventActivation"};
// Bits 2 and 3 of byte 11 in block 2 for type 86.
const std::string TagDetectState{"DigitalIO.Signaler.LED.Yellow.TagDetectState"};
// Named Time and not ActivationTime, unlike blue, green and red.
const std::string Time{"DigitalIO.Signaler.LED.Yellow.Time"};
}
namespace ZvdmParameterName::DigitalIO::Signaler {
// Byte 9 of block 2 for type 86, right after the byte with the offline states.
const std::string OfflineDelay{"DigitalIO.Signaler.OfflineDelay"};
// Byte 12 of block 2 for type 86, right after the byte with the tag-detect states. One time serves
// the LEDs and the buzzer.
const std::string TagDetectActiveTime{"DigitalIO.Signaler.TagDetectActiveTime"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight {
// Flash and state are separate names for access granted and access denied.
const std::string AccessDeniedFlash{"DigitalIO.Signaler.TrafficLight.AccessDeniedFlash"};
const std::string AccessDeniedState{"DigitalIO.Signaler.TrafficLight.AccessDeniedState"};
const std::string AccessFlash{"DigitalIO.Signaler.TrafficLight.AccessFlash"};
const std::string AccessState{"DigitalIO.Signaler.TrafficLight.AccessState"};
// The light uses ActivationTime like the LEDs, although its access names differ from theirs.
const std::string ActivationTime{"DigitalIO.Signaler.TrafficLight.ActivationTime"};
const std::string ActiveFlash{"DigitalIO.Signaler.TrafficLight.ActiveFlash"};
// The light has an idle state but no ActiveState; the active side is covered by ActiveFlash.
const std::string IdleState{"DigitalIO.Signaler.TrafficLight.IdleState"};
const std::string Mode{"DigitalIO.Signaler.TrafficLight.Mode"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight::ReadEventActivation {
// Same level and leaf as for outputs and relays.
const std::string AntennaNo{"DigitalIO.Signaler.TrafficLight.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight {
// Sorts after the read event level, so the traffic light is opened twice.
const std::string TagDetectState{"DigitalIO.Signaler.TrafficLight.TagDetectState"};
}
namespace ZvdmParameterName::DigitalIO::Signaler::Vibrator {
// The vibrator has four names, all of which the buzzer has as well.
const std::string ActivationSources{"DigitalIO.Signaler.Vibrator.ActivationSources"};
// Byte 47 of block 4 for type 398, between the buzzer at 46 and the red LED at 48.
const std::string ActivationTime{"DigitalIO.Signaler.Vibrator.ActivationTime"};
// Bits 6 and 7 of byte 18 in block 4 for type 398, one byte after the flash bits of buzzer and
// LED.
const std::string ActiveFlashFrequency{"DigitalIO.Signaler.Vibrator.ActiveFlashFrequency"};
// Bits 6 and 7 of byte 15 in block 4 for type 398. The states of buzzer and red LED are in byte
// 14, so setting all three takes two bytes.
const std::string ActiveState{"DigitalIO.Signaler.Vibrator.ActiveState"};
}

// ---- PowerManagement
namespace ZvdmParameterName::PowerManagement {
// Two bytes for type 398, bytes 1 and 2 of block 2.
const std::string AutoPowerOff{"PowerManagement.AutoPowerOff"};
// A whole byte for type 111, byte 0 of block 13.
const std::string Mode{"PowerManagement.Mode"};
const std::string PowerOnTime{"PowerManagement.PowerOnTime"};
// RF in capitals here and in the two names that follow, but Rf in RfOffTime.
const std::string RFOnMode{"PowerManagement.RFOnMode"};
// Max before Min, as in the barcode lengths, because the order goes by characters.
const std::string RFOnTime_Max{"PowerManagement.RFOnTime_Max"};
const std::string RFOnTime_Min{"PowerManagement.RFOnTime_Min"};
// Bytes 3 and 4 of block 2 for type 398, straight after AutoPowerOff. It sorts behind the RFOn
// names because a small f follows a capital F.
const std::string RfOffTime{"PowerManagement.RfOffTime"};
// Byte 1 of block 13 for type 111, the byte after Mode.
const std::string WakeUpPulse{"PowerManagement.WakeUpPulse"};
}

// ---- Clock
namespace ZvdmParameterName::Clock::NetworkTimeProtocol::IPv4 {
// One server address can be named; there is no numbered level in this branch.
const std::string IPAddress{"Clock.NetworkTimeProtocol.IPv4.IPAddress"};
}
namespace ZvdmParameterName::Clock::NetworkTimeProtocol {
// Outside IPv4 and beside it, as the port is in the destination branches.
const std::string Mode{"Clock.NetworkTimeProtocol.Mode"};
const std::string TriggerTime{"Clock.NetworkTimeProtocol.TriggerTime"};
}

// ---- PeripheralDevice
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter {
// The people counter has the largest part of the peripheral names and is followed by LedController
// and Output.
const std::string AntennaType{"PeripheralDevice.GatePeopleCounter.AntennaType"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No1::ReadEventActivation {
// Three bus addresses with three outputs each give nine names of this form.
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr1.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No2::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr1.Output.No2.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No3::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr1.Output.No3.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No1::ReadEventActivation {
// The bus address is a level written with its number, so the second device starts here.
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr2.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No2::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr2.Output.No2.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No3::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr2.Output.No3.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No1::ReadEventActivation {
// Third and last counter address. The LED controllers use the numbers 11 to 17 and so do not
// overlap with 1 to 3.
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr3.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No2::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr3.Output.No2.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No3::ReadEventActivation {
// Ninth and last of the counter outputs.
const std::string AntennaNo{"PeripheralDevice.GatePeopleCounter.BusAddr3.Output.No3.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter {
// Back at the counter itself after its bus addresses, since B precedes D.
const std::string DetectionMode{"PeripheralDevice.GatePeopleCounter.DetectionMode"};
const std::string DirectionMode{"PeripheralDevice.GatePeopleCounter.DirectionMode"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Mode {
// Mode is a level with three switches here, written Enable without an underscore.
const std::string EnableGPC{"PeripheralDevice.GatePeopleCounter.Mode.EnableGPC"};
const std::string EnableIO{"PeripheralDevice.GatePeopleCounter.Mode.EnableIO"};
// A switch under Mode; Notify.Enable below is another key.
const std::string EnableNotifyCounter{"PeripheralDevice.GatePeopleCounter.Mode.EnableNotifyCounter"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Notify {
// Channel and Interface repeat leaves of the notification mode for the counter's own messages.
const std::string Channel{"PeripheralDevice.GatePeopleCounter.Notify.Channel"};
const std::string Enable{"PeripheralDevice.GatePeopleCounter.Notify.Enable"};
const std::string Interface{"PeripheralDevice.GatePeopleCounter.Notify.Interface"};
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::TriggerFilter {
// The underscore divides the leaf into two readable halves but adds no level.
const std::string TimeLimit_TagDetectionAfterTrigger{"PeripheralDevice.GatePeopleCounter.TriggerFilter.TimeLimit_TagDetectionAfterTrigger"};
// After comes before Before in byte order, so the later moment is defined first.
const std::string TimeLimit_TagDetectionBeforeTrigger{"PeripheralDevice.GatePeopleCounter.TriggerFilter.TimeLimit_TagDetectionBeforeTrigger"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController {
// The colour is common to the controllers, while the antenna assignment is held per bus address.
const std::string AlarmColor{"PeripheralDevice.LedController.AlarmColor"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr11::Output::No1::ReadEventActivation {
// Seven controllers, at 11 to 17, with one output each.
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr11.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr12::Output::No1::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr12.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr13::Output::No1::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr13.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr14::Output::No1::ReadEventActivation {
// The number after BusAddr has two digits here, and it has to match in the namespace and in the
// string.
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr14.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr15::Output::No1::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr15.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr16::Output::No1::ReadEventActivation {
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr16.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr17::Output::No1::ReadEventActivation {
// The last controller address.
const std::string AntennaNo{"PeripheralDevice.LedController.BusAddr17.Output.No1.ReadEventActivation.AntennaNo"};
}
namespace ZvdmParameterName::PeripheralDevice::Output {
// Output here is not DigitalIO.Output. The pair SettlingMode and SettlingTime is the one the alarm
// branches use.
const std::string SettlingMode{"PeripheralDevice.Output.SettlingMode"};
const std::string SettlingTime{"PeripheralDevice.Output.SettlingTime"};
}

// ---- SystemTools
namespace ZvdmParameterName::SystemTools::Linux {
// Names of services on the Linux side; the platform is a level, so other systems could stand
// beside it.
const std::string FTPServer{"SystemTools.Linux.FTPServer"};
const std::string Telnet{"SystemTools.Linux.Telnet"};
const std::string WebServer{"SystemTools.Linux.WebServer"};
// Written in small letters and therefore last, after WebServer, although s precedes W without
// regard to case.
const std::string ssh{"SystemTools.Linux.ssh"};
}

namespace {

// Addresses of the constants in the order of their definitions. Pointers avoid a second copy of
// each string and let a caller compare addresses with the named constants. The compiler rejects an
// entry whose constant does not exist, but it does not report a constant that is missing here, so
// add the entry together with the definition. The addresses are fixed before any string is
// constructed; the text behind them may be read once the initialisers of this source have run.
const std::string* const kVocabulary[] = {
    &ZvdmParameterName::Device::ConfigCustomLayoutID,
    &ZvdmParameterName::Device::ConfigLayoutID,
    &ZvdmParameterName::Device::ConfigVersion,
    &ZvdmParameterName::Device::Identifier::CustomerParameter,
    &ZvdmParameterName::Device::Identifier::ReaderID,
    &ZvdmParameterName::Device::Identifier::ScannerID,
    &ZvdmParameterName::AccessProtection::Categories,
    &ZvdmParameterName::AccessProtection::CryptoMode,
    &ZvdmParameterName::AccessProtection::Lock_CFG0,
    &ZvdmParameterName::AccessProtection::Lock_CFG1,
    &ZvdmParameterName::AccessProtection::Lock_CFG10,
    &ZvdmParameterName::AccessProtection::Lock_CFG11,
    &ZvdmParameterName::AccessProtection::Lock_CFG12,
    &ZvdmParameterName::AccessProtection::Lock_CFG13,
    &ZvdmParameterName::AccessProtection::Lock_CFG14,
    &ZvdmParameterName::AccessProtection::Lock_CFG15,
    &ZvdmParameterName::AccessProtection::Lock_CFG16,
    &ZvdmParameterName::AccessProtection::Lock_CFG17,
    &ZvdmParameterName::AccessProtection::Lock_CFG18,
    &ZvdmParameterName::AccessProtection::Lock_CFG19,
    &ZvdmParameterName::AccessProtection::Lock_CFG2,
    &ZvdmParameterName::AccessProtection::Lock_CFG20,
    &ZvdmParameterName::AccessProtection::Lock_CFG21,
    &ZvdmParameterName::AccessProtection::Lock_CFG22_29,
    &ZvdmParameterName::AccessProtection::Lock_CFG3,
    &ZvdmParameterName::AccessProtection::Lock_CFG30_35,
    &ZvdmParameterName::AccessProtection::Lock_CFG30_39,
    &ZvdmParameterName::AccessProtection::Lock_CFG36,
    &ZvdmParameterName::AccessProtection::Lock_CFG37,
    &ZvdmParameterName::AccessProtection::Lock_CFG38,
    &ZvdmParameterName::AccessProtection::Lock_CFG39,
    &ZvdmParameterName::AccessProtection::Lock_CFG4,
    &ZvdmParameterName::AccessProtection::Lock_CFG40_49,
    &ZvdmParameterName::AccessProtection::Lock_CFG48,
    &ZvdmParameterName::AccessProtection::Lock_CFG5,
    &ZvdmParameterName::AccessProtection::Lock_CFG50_59,
    &ZvdmParameterName::AccessProtection::Lock_CFG6,
    &ZvdmParameterName::AccessProtection::Lock_CFG60_62,
    &ZvdmParameterName::AccessProtection::Lock_CFG63,
    &ZvdmParameterName::AccessProtection::Lock_CFG64_86,
    &ZvdmParameterName::AccessProtection::Lock_CFG7,
    &ZvdmParameterName::AccessProtection::Lock_CFG8,
    &ZvdmParameterName::AccessProtection::Lock_CFG9,
    &ZvdmParameterName::AccessProtection::Password,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::DeviceName,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::HID::AutoReconnect,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::HID::KeyStrokeDelay,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::MasterMode,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::PIN,
    &ZvdmParameterName::HostInterface::Bluetooth::Classic::PairingMode,
    &ZvdmParameterName::HostInterface::Bluetooth::DestinationAddress,
    &ZvdmParameterName::HostInterface::Bluetooth::DeviceName,
    &ZvdmParameterName::HostInterface::Bluetooth::HID::AutoReconnect,
    &ZvdmParameterName::HostInterface::Bluetooth::HID::KeyStrokeDelay,
    &ZvdmParameterName::HostInterface::Bluetooth::Key,
    &ZvdmParameterName::HostInterface::Bluetooth::LowEnergy::LocalShortName,
    &ZvdmParameterName::HostInterface::Bluetooth::LowEnergy::Security,
    &ZvdmParameterName::HostInterface::Bluetooth::LowEnergy::Services,
    &ZvdmParameterName::HostInterface::Bluetooth::LowEnergy::TxPower,
    &ZvdmParameterName::HostInterface::Bluetooth::NameSuffix,
    &ZvdmParameterName::HostInterface::Bluetooth::PIN,
    &ZvdmParameterName::HostInterface::Bluetooth::PowerOnTime,
    &ZvdmParameterName::HostInterface::DataClock::Format,
    &ZvdmParameterName::HostInterface::DataClock::Wiegand::Delay,
    &ZvdmParameterName::HostInterface::DataClock::Wiegand::PulseInterval,
    &ZvdmParameterName::HostInterface::DataClock::Wiegand::PulseWidth,
    &ZvdmParameterName::HostInterface::Enable_Discovery,
    &ZvdmParameterName::HostInterface::Enable_LAN,
    &ZvdmParameterName::HostInterface::Enable_RS232,
    &ZvdmParameterName::HostInterface::Enable_RS4xx,
    &ZvdmParameterName::HostInterface::Enable_USB,
    &ZvdmParameterName::HostInterface::Enable_WLAN,
    &ZvdmParameterName::HostInterface::Interfaces,
    &ZvdmParameterName::HostInterface::IrDA::AccessPassword::Enable,
    &ZvdmParameterName::HostInterface::IrDA::AccessPassword::Password,
    &ZvdmParameterName::HostInterface::LAN::Autonegotiation::Disable,
    &ZvdmParameterName::HostInterface::LAN::Autonegotiation::Duplex,
    &ZvdmParameterName::HostInterface::LAN::Autonegotiation::Speed,
    &ZvdmParameterName::HostInterface::LAN::DHCP::Enable,
    &ZvdmParameterName::HostInterface::LAN::Discovery::Enable_ZVUDP,
    &ZvdmParameterName::HostInterface::LAN::DynDNS::Enable,
    &ZvdmParameterName::HostInterface::LAN::Hostname::Enable,
    &ZvdmParameterName::HostInterface::LAN::Hostname::Length,
    &ZvdmParameterName::HostInterface::LAN::Hostname::Name,
    &ZvdmParameterName::HostInterface::LAN::IPv4::DNS1,
    &ZvdmParameterName::HostInterface::LAN::IPv4::DNS2,
    &ZvdmParameterName::HostInterface::LAN::IPv4::Enable,
    &ZvdmParameterName::HostInterface::LAN::IPv4::Enable_DHCP,
    &ZvdmParameterName::HostInterface::LAN::IPv4::GatewayAddress,
    &ZvdmParameterName::HostInterface::LAN::IPv4::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::IPv4::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::IPv4::Speed,
    &ZvdmParameterName::HostInterface::LAN::IPv4::SubnetMask,
    &ZvdmParameterName::HostInterface::LAN::IPv4::TCP_UserTimeout,
    &ZvdmParameterName::HostInterface::LAN::IPv6::DNS1,
    &ZvdmParameterName::HostInterface::LAN::IPv6::DNS2,
    &ZvdmParameterName::HostInterface::LAN::IPv6::Enable,
    &ZvdmParameterName::HostInterface::LAN::IPv6::GatewayAddress,
    &ZvdmParameterName::HostInterface::LAN::IPv6::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::IPv6::SubnetMask,
    &ZvdmParameterName::HostInterface::LAN::Keepalive::Enable,
    &ZvdmParameterName::HostInterface::LAN::Keepalive::IdleTime,
    &ZvdmParameterName::HostInterface::LAN::Keepalive::IntervalTime,
    &ZvdmParameterName::HostInterface::LAN::Keepalive::RetransmissionCount,
    &ZvdmParameterName::HostInterface::LAN::LocalHost::No1::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::LocalHost::No2::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::LocalHost::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::Hostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4::ConnectByHostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4::ConnectionHoldTime,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4::ResponseTimeout,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6::ConnectByHostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6::ConnectionHoldTime,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6::ResponseTimeout,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::Hostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4::ConnectByHostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4::ConnectionHoldTime,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4::ResponseTimeout,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6::ConnectByHostname,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6::ConnectionHoldTime,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6::IPAddress,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6::PortNumber,
    &ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6::ResponseTimeout,
    &ZvdmParameterName::HostInterface::Miscellaneous::ProtocolSelection,
    &ZvdmParameterName::HostInterface::MultiDropBus::DeviceAddress,
    &ZvdmParameterName::HostInterface::MultiDropBus::TerminalID,
    &ZvdmParameterName::HostInterface::Serial::Baudrate,
    &ZvdmParameterName::HostInterface::Serial::BusAddress,
    &ZvdmParameterName::HostInterface::Serial::Databits,
    &ZvdmParameterName::HostInterface::Serial::FlashloaderBaudrate,
    &ZvdmParameterName::HostInterface::Serial::Frame,
    &ZvdmParameterName::HostInterface::Serial::Parity,
    &ZvdmParameterName::HostInterface::Serial::ProtocolStartSynchronizationTime,
    &ZvdmParameterName::HostInterface::Serial::RS4xx::Enable_TerminationResistors,
    &ZvdmParameterName::HostInterface::Serial::Stopbits,
    &ZvdmParameterName::HostInterface::USB::Enable_UniformDeviceID,
    &ZvdmParameterName::HostInterface::USB::HID::KeyStroke_Delay,
    &ZvdmParameterName::HostInterface::WLAN::AccessPoint::Channel,
    &ZvdmParameterName::HostInterface::WLAN::AccessPoint::Enable_HTTPServer,
    &ZvdmParameterName::HostInterface::WLAN::AccessPoint::SecurityMode,
    &ZvdmParameterName::HostInterface::WLAN::AdHocChannel,
    &ZvdmParameterName::HostInterface::WLAN::FrequencyBand,
    &ZvdmParameterName::HostInterface::WLAN::Hostname::Enable,
    &ZvdmParameterName::HostInterface::WLAN::Hostname::Length,
    &ZvdmParameterName::HostInterface::WLAN::Hostname::Name,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::DNS1,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::DNS2,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Enable_DHCP,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Enable_IPv4,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::GatewayAddress,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::IPAddress,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::PortNumber,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Remote::ConnectionHoldTime,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Remote::Hostname,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Remote::IPAddress,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::Remote::PortNumber,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::SubnetMask,
    &ZvdmParameterName::HostInterface::WLAN::IPv4::TCP_UserTimeout,
    &ZvdmParameterName::HostInterface::WLAN::Keepalive::Enable,
    &ZvdmParameterName::HostInterface::WLAN::Keepalive::IdleTime,
    &ZvdmParameterName::HostInterface::WLAN::Keepalive::IntervalTime,
    &ZvdmParameterName::HostInterface::WLAN::Keepalive::RetransmissionCount,
    &ZvdmParameterName::HostInterface::WLAN::NetworkType,
    &ZvdmParameterName::HostInterface::WLAN::PortNumber,
    &ZvdmParameterName::HostInterface::WLAN::Region,
    &ZvdmParameterName::HostInterface::WLAN::Security::AuthenticationType,
    &ZvdmParameterName::HostInterface::WLAN::Security::EAP::Enable_OKC,
    &ZvdmParameterName::HostInterface::WLAN::Security::EAP::InnerMethod,
    &ZvdmParameterName::HostInterface::WLAN::Security::EAP::Method,
    &ZvdmParameterName::HostInterface::WLAN::Security::EAP::UserID,
    &ZvdmParameterName::HostInterface::WLAN::Security::EAP::UserPassword,
    &ZvdmParameterName::HostInterface::WLAN::Security::EncryptionType,
    &ZvdmParameterName::HostInterface::WLAN::Security::ServiceSetIdentifier::Enable,
    &ZvdmParameterName::HostInterface::WLAN::Security::ServiceSetIdentifier::Length,
    &ZvdmParameterName::HostInterface::WLAN::Security::ServiceSetIdentifier::SSID,
    &ZvdmParameterName::HostInterface::WLAN::Security::WEP::Key,
    &ZvdmParameterName::HostInterface::WLAN::Security::WEP::KeyLength,
    &ZvdmParameterName::HostInterface::WLAN::Security::WPA::Key,
    &ZvdmParameterName::HostInterface::WLAN::Security::WPA::KeyLength,
    &ZvdmParameterName::HostInterface::WLAN::Security::WPA2::Key,
    &ZvdmParameterName::HostInterface::WLAN::Security::WPA2::KeyLength,
    &ZvdmParameterName::OperatingMode::AccessMode::AccessControl::OnlineRequest,
    &ZvdmParameterName::OperatingMode::AccessMode::AccessControl::RequestTimeout,
    &ZvdmParameterName::OperatingMode::AccessMode::Antipassback::Mode,
    &ZvdmParameterName::OperatingMode::AccessMode::Antipassback::TimeOfDayForLockClearing,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSelector::Data,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSelector::UID,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::BankNo,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::FirstByte,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Classic::AppID,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Classic::KeyAddress,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Classic::KeyType,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::AppID,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::FileCommSettings,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::FileLength,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::FileNumber,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::FileOffset,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::FileType,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::KeyNumber,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel1::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel1::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::AppID,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::BlockNumber,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::Ext,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::FirstByte,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::KeyType,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::NoOfBytes,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::ReadCommand,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Ultralight::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Ultralight::KeyAddress,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::Miscellaneous::ISO_14443::Part4::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::NoOfBytes,
    &ZvdmParameterName::OperatingMode::AccessMode::DataSource::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::AccessMode::Disable_TeachIn,
    &ZvdmParameterName::OperatingMode::AccessMode::Filter::Enable_AccessEvent,
    &ZvdmParameterName::OperatingMode::AccessMode::Filter::Enable_AlarmEvent,
    &ZvdmParameterName::OperatingMode::AccessMode::Filter::Enable_EventNotification,
    &ZvdmParameterName::OperatingMode::AccessMode::Filter::Enable_InputEvent,
    &ZvdmParameterName::OperatingMode::AccessMode::Filter::TransponderValidTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Mode,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout::AntennaNo,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout::IDD,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout::Input,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout::Status,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout::TimeStamp,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination::ConnectionHoldTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination::IPv4::IPAddress,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination::PortNumber,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::KeepAlive::Enable,
    &ZvdmParameterName::OperatingMode::AccessMode::Transmission::KeepAlive::IntervalTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Condition,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Enable,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Enable_UnlimitTransponderValidTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::AntennaAssignment,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No1::HoldTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No1::TriggerUse,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No2::HoldTime,
    &ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No2::TriggerUse,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataBuffer::BatchMode,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::AFI,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::AntennaNo,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::DataEpcMem,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::DataTidMem,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::DataUserMem,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Date,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Direction,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::EAS,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::IDD,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::InputEvents,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode::EAS_Alarm,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode::ReadCompleteEpcBank,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode::ReadCompleteTidBank,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode::ReadCompleteUserBank,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::MuxCycle,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::ReaderID,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Selector,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Time,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::Engine,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::EpcBank::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::EpcBank::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::TidBank::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::TidBank::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::UserBank::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::UserBank::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::Enable_Input1Event,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::Enable_Input2Event,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::Enable_Input3Event,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::Enable_TimeoutEvent,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::Enable_TriggerEvent,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Filter::TransponderValidTime,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Condition,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Enable,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Enable_UnlimitTransponderValidTime,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Mode,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No1::HoldTime,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No1::TriggerUse,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No2::HoldTime,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No2::TriggerUse,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No3::HoldTime,
    &ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No3::TriggerUse,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::Buzzer::SettlingMode,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::Buzzer::SettlingTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::LED::SettlingMode,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::LED::SettlingTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::Method,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::TagAddress,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::TagBank,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::TagValue,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::AFI,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::AntennaNo,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Data,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Date,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Direction,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::EAS,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::InputEvents,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::ActionOnEPC,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::ChangeAFI,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::ChangeEAS,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::Enable_AntennaPool,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::ReadCompleteBank,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode::SeekFunction,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::RSSI,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Selector,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::TagStatistic,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Time,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::UID,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource::BankNo,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::EAS::AlarmMode,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::EAS::TagType,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_Input1Event,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_Input2Event,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_Input3Event,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_Input4Event,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_Input5Event,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_TimeoutEvent,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::Enable_TriggerEvent,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Filter::TransponderValidTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Miscellaneous::Blacklist,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Miscellaneous::DetectionSensitivity,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Miscellaneous::NoRfReset,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::Enable_Password,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::MaskLength,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::MaskStartAddress,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::NewAFI,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::NewEAS,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction::Password,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Condition,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Enable,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Enable_UnlimitTransponderValidTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::NoReadSignalization,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::RFOffAfterRead,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No1::HoldTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No1::TriggerUse,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No2::HoldTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No2::TriggerUse,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No3::HoldTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No3::TriggerUse,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No4::HoldTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No4::TriggerUse,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No5::HoldTime,
    &ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No5::TriggerUse,
    &ZvdmParameterName::OperatingMode::EMV,
    &ZvdmParameterName::OperatingMode::EMVco,
    &ZvdmParameterName::OperatingMode::HostMode::Filter::ResponseMode,
    &ZvdmParameterName::OperatingMode::HostMode::InventoryAbortCondition,
    &ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization::Enable_Synchronization,
    &ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization::Is_Master,
    &ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization::RfOffCondition,
    &ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization::SwitchCondition,
    &ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization::SynchronizationTimeout,
    &ZvdmParameterName::OperatingMode::Miscellaneous::Logging::Enable,
    &ZvdmParameterName::OperatingMode::Miscellaneous::TransponderIdentification::DataBlockNo,
    &ZvdmParameterName::OperatingMode::Miscellaneous::TransponderIdentification::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::Miscellaneous::TransponderIdentification::Source,
    &ZvdmParameterName::OperatingMode::Mode,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::Buzzer::SettlingMode,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::Buzzer::SettlingTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::LED::SettlingMode,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::LED::SettlingTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::Method,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::TagAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::TagBank,
    &ZvdmParameterName::OperatingMode::NotificationMode::Alarm::TagValue,
    &ZvdmParameterName::OperatingMode::NotificationMode::AutoWrite::AFI1,
    &ZvdmParameterName::OperatingMode::NotificationMode::AutoWrite::AFI2,
    &ZvdmParameterName::OperatingMode::NotificationMode::Channel,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::AFI,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::AntennaNo,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Data,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Date,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Direction,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::EAS,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::InputEvents,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::MacAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ActionOnEPC,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ChangeAFI,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ChangeEAS,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::Enable_AntennaPool,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ReadCompleteBank,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ReadCompleteEpcBank,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ReadCompleteTidBank,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::ReadCompleteUserBank,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode::SeekFunction,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::RSSI,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Selector,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Time,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::UID,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::BankNo,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::FirstByte,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Classic::AppID,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Classic::KeyAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Classic::KeyType,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::AppID,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::FileCommSettings,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::FileLength,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::FileNumber,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::FileOffset,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::FileType,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::KeyNumber,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel1::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel1::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::AppID,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::BlockNumber,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::Ext,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::FirstByte,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::KeyType,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::NoOfBytes,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::ReadCommand,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Ultralight::Enable_Authentication,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Ultralight::KeyAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Miscellaneous::ISO_14443::Part4::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::NoOfBytes,
    &ZvdmParameterName::OperatingMode::NotificationMode::DataSource::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::NotificationMode::EAS::AlarmMode,
    &ZvdmParameterName::OperatingMode::NotificationMode::EAS::TagType,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_Input1Event,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_Input2Event,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_Input3Event,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_Input4Event,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_Input5Event,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_TimeoutEvent,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::Enable_TriggerEvent,
    &ZvdmParameterName::OperatingMode::NotificationMode::Filter::TransponderValidTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination::IPv4::IPAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination::PortNumber,
    &ZvdmParameterName::OperatingMode::NotificationMode::InputMessage,
    &ZvdmParameterName::OperatingMode::NotificationMode::Interface,
    &ZvdmParameterName::OperatingMode::NotificationMode::Miscellaneous::Blacklist,
    &ZvdmParameterName::OperatingMode::NotificationMode::Miscellaneous::DetectionSensitivity,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::Enable_Password,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::MaskLength,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::MaskStartAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::NewAFI,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::NewEAS,
    &ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction::Password,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::DataSetsLimit,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::ConnectionHoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::IPv4::IPAddress,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::IPv4::TCP_UserTimeout,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::PortNumber,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Enable_Acknowledge,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::KeepAlive::Enable,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::KeepAlive::IntervalTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::NotifyTrigger,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::ResponseTimeout,
    &ZvdmParameterName::OperatingMode::NotificationMode::Transmission::TimeTriggeredTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Condition,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Enable,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Enable_UnlimitTransponderValidTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::NoReadSignalization,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::RFOffAfterRead,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No1::HoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No1::TriggerUse,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No2::HoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No2::TriggerUse,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No3::HoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No3::TriggerUse,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No4::HoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No4::TriggerUse,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No5::HoldTime,
    &ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No5::TriggerUse,
    &ZvdmParameterName::OperatingMode::Payment::Interface,
    &ZvdmParameterName::OperatingMode::Payment::girogo::AutomaticAccountReconciliation::TransactionLimit,
    &ZvdmParameterName::OperatingMode::Payment::girogo::ConfirmPayment,
    &ZvdmParameterName::OperatingMode::Payment::girogo::CreditDisplay,
    &ZvdmParameterName::OperatingMode::Payment::girogo::Functions,
    &ZvdmParameterName::OperatingMode::Payment::girogo::MerchantReferenceNo,
    &ZvdmParameterName::OperatingMode::Payment::girogo::PaymentAck,
    &ZvdmParameterName::OperatingMode::Payment::girogo::SmartCard::Enable,
    &ZvdmParameterName::OperatingMode::PowerOnMode,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::BusAddressPrefix,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::DoNoTransmitPCofEPC,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::EndChar,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::Format,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::NoOfUserEndChars,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::NoOfUserHeaderChars,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::Prefix,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::PrefixLength,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::SeparationChar,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::Suffix,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::SuffixLength,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UidInBcd,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserEndChar,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserEndChar1,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserEndChar2,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserEndChar3,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserHeaderChar1,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserHeaderChar2,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserHeaderChar3,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserHeaderChar4,
    &ZvdmParameterName::OperatingMode::ScanMode::DataFormat::UserSeparationChar,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::AntennaNo,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Data,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Date,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Direction,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::EAS,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::IDD,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::InputEvents,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::MifareAppID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Mode::Enable_AntennaPool,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Mode::Enable_IndependentTransmission,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Mode::ReadCompleteBank,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::RSSI,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::ScannerID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Selector,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Time,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSelector::UID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::BankNo,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ByteOrderOfData,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ByteOrderOfData_ProcessorCards,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Engine,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::EpcBank::FirstByte,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::EpcBank::Format,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::EpcBank::NoOfBytes,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::FirstByte,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::IDD::Format,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_15693::FirstByte,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_15693::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_15693::NoOfBytes,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_18000_3M3::BankNo,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::Classic::AppID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::Classic::KeyAddress,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::Classic::KeyType,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::AppID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::EnableAuthentication,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::FileCommSettings,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::FileLength,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::FileNumber,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::FileOffset,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::FileType,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::KeyNumber,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel1::EnableAuthentication,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel1::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::AppID,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::EnableAuthentication,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::FirstDataBlock,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::KeyType,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::ReadCommand,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3::ReaderKeyIndex,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::UltralightC::EnableAuthentication,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::UltralightC::KeyAddress,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::NoOfBytes,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::NoOfDataBlocks,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::TidBank::FirstByte,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::TidBank::NoOfBytes,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::UserBank::FirstByte,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::UserBank::Format,
    &ZvdmParameterName::OperatingMode::ScanMode::DataSource::UserBank::NoOfBytes,
    &ZvdmParameterName::OperatingMode::ScanMode::EAS::AlarmMode,
    &ZvdmParameterName::OperatingMode::ScanMode::EAS::TagType,
    &ZvdmParameterName::OperatingMode::ScanMode::Filter::ResponseMode,
    &ZvdmParameterName::OperatingMode::ScanMode::Filter::TransponderValidTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Framing,
    &ZvdmParameterName::OperatingMode::ScanMode::Interface,
    &ZvdmParameterName::OperatingMode::ScanMode::Mode,
    &ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::IPv4::Hostname,
    &ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::IPv4::IPAddress,
    &ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::Mode,
    &ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::PortNumber,
    &ZvdmParameterName::OperatingMode::ScanMode::Transmission::Timeout,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Condition,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Enable,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Enable_UnlimitTransponderValidTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Mode,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::NoReadSignalization,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::RFOffAfterRead,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No1::HoldTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No1::TriggerUse,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No2::HoldTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No2::TriggerUse,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No3::HoldTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No3::TriggerUse,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No4::HoldTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No4::TriggerUse,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No5::HoldTime,
    &ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No5::TriggerUse,
    &ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous::Enable_PowerUpTuning,
    &ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous::Enable_TagDetect,
    &ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous::MinimumLevel,
    &ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous::MinimumLevelMode,
    &ZvdmParameterName::AirInterface::Antenna::HF::No1::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::HF::No1::Filter::SensitivityLevel,
    &ZvdmParameterName::AirInterface::Antenna::HF::No1::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::HF::No1::PowerOnTime,
    &ZvdmParameterName::AirInterface::Antenna::HF::No2::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::HF::No3::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::HF::No4::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Int::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Int::RSSIFilter,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous::Enable_DCPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous::Gain,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous::RSSIStartLevel,
    &ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous::Type,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No1::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No1::RSSIFilter,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No2::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No2::RSSIFilter,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No3::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No3::RSSIFilter,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No4::OutputPower,
    &ZvdmParameterName::AirInterface::Antenna::UHF::No4::RSSIFilter,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ASK_Modulation::ErrorHandling::WeakCollision,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ICodeUID_ICodeEPC::ErrorHandling::WeakCollision,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693::Modulation,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693::SubCarrier,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693_ICode1::ErrorHandling::WeakCollision,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_18000_3M3::ErrorHandling::WeakCollision,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::Modulation,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ReceiverChannel,
    &ZvdmParameterName::AirInterface::Miscellaneous::HF::ReceiverSensitivity,
    &ZvdmParameterName::AirInterface::Multiplexer::Enable,
    &ZvdmParameterName::AirInterface::Multiplexer::EnableAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No1::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No2::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No3::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No4::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No5::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No6::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No7::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No8::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::InputChannelMode,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::NoOfOutputChannels,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No1::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No2::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No3::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No4::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::External::SwitchCondition,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No1::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No2::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No3::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No4::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No5::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No6::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No7::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No8::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::AntennaSelectionMode,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::NoOfAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::SelectedDefaultAntenna,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No1::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No2::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No3::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No4::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No1::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No2::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No3::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No4::ActiveTime,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::AntennaSelectionMode,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::NoOfAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::SelectedAntennas,
    &ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::SwitchCondition,
    &ZvdmParameterName::AirInterface::RFPower,
    &ZvdmParameterName::AirInterface::RFProfile,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN300220::Disable_869MHz_FallbackChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels::ChannelNo1,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels::ChannelNo2,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels::ChannelNo3,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels::ChannelNo4,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels::NoOfChannels,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_865MHz1,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_865MHz3,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_865MHz5,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_865MHz7,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_865MHz9,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_866MHz1,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_866MHz3,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_866MHz5,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_866MHz7,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_866MHz9,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_867MHz1,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_867MHz3,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_867MHz5,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_867MHz7,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT::Enable_867MHz9,
    &ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::Morocco::ChannelNo1,
    &ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::ChannelAllocationMode,
    &ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::Japan::LowerChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::Japan::UpperChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::LowerChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::UpperChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::Korea::Channel::ChannelAllocationMode,
    &ZvdmParameterName::AirInterface::Region::UHF::Korea::Channel::LowerChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::Korea::Channel::UpperChannel,
    &ZvdmParameterName::AirInterface::Region::UHF::Regulation,
    &ZvdmParameterName::AirInterface::ScanTime,
    &ZvdmParameterName::AirInterface::TimeLimit,
    &ZvdmParameterName::Transponder::Anticollision::Enable,
    &ZvdmParameterName::Transponder::Blacklist::Item1,
    &ZvdmParameterName::Transponder::Blacklist::Item2,
    &ZvdmParameterName::Transponder::Blacklist::Item3,
    &ZvdmParameterName::Transponder::Blacklist::Item4,
    &ZvdmParameterName::Transponder::Blacklist::Size,
    &ZvdmParameterName::Transponder::Driver::Enable_HF,
    &ZvdmParameterName::Transponder::Driver::Enable_UHF,
    &ZvdmParameterName::Transponder::Driver::HF::Drivers,
    &ZvdmParameterName::Transponder::Driver::HF::EPC_Class1Gen2,
    &ZvdmParameterName::Transponder::Driver::HF::FeliCa,
    &ZvdmParameterName::Transponder::Driver::HF::ICode1,
    &ZvdmParameterName::Transponder::Driver::HF::ICodeEPC,
    &ZvdmParameterName::Transponder::Driver::HF::ICodeUID,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443::Drivers,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA::MifareStandard,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA::MifareUltraLight,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA::Part4,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA::my_d_Proximity_SLE55Rxx,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443_TypeA,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_14443_TypeB,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_15693,
    &ZvdmParameterName::Transponder::Driver::HF::ISO_18000_3M3,
    &ZvdmParameterName::Transponder::Driver::HF::Jewel,
    &ZvdmParameterName::Transponder::Driver::HF::Keyboard,
    &ZvdmParameterName::Transponder::Driver::HF::Microchip_MCRF45x,
    &ZvdmParameterName::Transponder::Driver::HF::SR176,
    &ZvdmParameterName::Transponder::Driver::HF::SRIxx,
    &ZvdmParameterName::Transponder::Driver::HF::Selector,
    &ZvdmParameterName::Transponder::Driver::HF::Tagit_HF,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No1,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No10,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No11,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No12,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No13,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No14,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No2,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No3,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No4,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No5,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No6,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No7,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No8,
    &ZvdmParameterName::Transponder::Driver::HF::UserSequenced::No9,
    &ZvdmParameterName::Transponder::Driver::UHF::Drivers,
    &ZvdmParameterName::Transponder::Driver::UHF::EM4222_EM4444,
    &ZvdmParameterName::Transponder::Driver::UHF::EPC_Class1Gen1,
    &ZvdmParameterName::Transponder::Driver::UHF::EPC_Class1Gen2,
    &ZvdmParameterName::Transponder::Driver::UHF::ISO_18000_6_B,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::EM_Microelectronic::StorageQuiet,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Fujitsu::FastCommands,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Fujitsu::FastInventory,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Infineon::ReadWrite_Commands,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP::Disable,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP::FastReturnLink,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP::InventoryReadBlock,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP::InventoryReadPage,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP::LongRangeCommand,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::STMicroelectronics::FastCommands,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::STMicroelectronics::InitiateInventory,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Texas_Instruments::FastSID,
    &ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Texas_Instruments::InventoryReadBlock,
    &ZvdmParameterName::Transponder::HF::EPC_Class1Gen2::Anticollision::Session,
    &ZvdmParameterName::Transponder::HF::ICode1::Anticollision::MaximalTimeslots,
    &ZvdmParameterName::Transponder::HF::ICode1::Anticollision::MinimalTimeslots,
    &ZvdmParameterName::Transponder::HF::ICode1::Anticollision::Timeslots,
    &ZvdmParameterName::Transponder::HF::ICode1::LinkRate::FastMode,
    &ZvdmParameterName::Transponder::HF::ICode1::Miscellaneous::EASLevel,
    &ZvdmParameterName::Transponder::HF::ICode1::Miscellaneous::MemoryMapping,
    &ZvdmParameterName::Transponder::HF::ICode1::SelectionMask::ApplicationIdentifier,
    &ZvdmParameterName::Transponder::HF::ICode1::SelectionMask::FamilyCode,
    &ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::Anticollision::MaximalTimeslots,
    &ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::Anticollision::MinimalTimeslots,
    &ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::SelectionMask::Mask,
    &ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::SelectionMask::MaskLength,
    &ZvdmParameterName::Transponder::HF::ISO_14443::Bitrate::Receive,
    &ZvdmParameterName::Transponder::HF::ISO_14443::Bitrate::Transmit,
    &ZvdmParameterName::Transponder::HF::ISO_14443::Miscellaneous::StartupTime,
    &ZvdmParameterName::Transponder::HF::ISO_14443::Part4::Miscellaneous::ErrorRetry,
    &ZvdmParameterName::Transponder::HF::ISO_14443::Part4::Miscellaneous::PowerLevelCheck,
    &ZvdmParameterName::Transponder::HF::ISO_14443::TypeA::OptionalInventoryInfo,
    &ZvdmParameterName::Transponder::HF::ISO_14443::TypeA::UID_Order,
    &ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::Miscellaneous::BitrateSelect,
    &ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::SelectionMask::AFI,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Anticollision::NoOfTimeslots,
    &ZvdmParameterName::Transponder::HF::ISO_15693::LinkRate::DataCoding,
    &ZvdmParameterName::Transponder::HF::ISO_15693::LinkRate::DataRate,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::CommandBreak,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::Modulation,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::ReadOption::BlockSize,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::ReadOption::BlockSizeSelection,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::ReadOption::ReadMode,
    &ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::WriteOption,
    &ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask::AFI1,
    &ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask::AFI2,
    &ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask::AFI3,
    &ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask::AFI4,
    &ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask::Enable_AFI,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::Anticollision::Session,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1::Bank,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1::FirstBit,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1::Mask,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1::MaskLength,
    &ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1::Operation,
    &ZvdmParameterName::Transponder::Miscellaneous::IdentifierInterpretationMode,
    &ZvdmParameterName::Transponder::Miscellaneous::TIDLength,
    &ZvdmParameterName::Transponder::PersistenceReset::Antenna::No1::PersistenceResetTime,
    &ZvdmParameterName::Transponder::PersistenceReset::Antenna::No2::PersistenceResetTime,
    &ZvdmParameterName::Transponder::PersistenceReset::Antenna::No3::PersistenceResetTime,
    &ZvdmParameterName::Transponder::PersistenceReset::Antenna::No4::PersistenceResetTime,
    &ZvdmParameterName::Transponder::PersistenceReset::Mode,
    &ZvdmParameterName::Transponder::PersistenceReset::Time,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::LinkRate::ReturnLinkBitrate,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::LinkRate::UidLength,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::SelectionMask::FirstBit,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::SelectionMask::Mask,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::SelectionMask::MaskLength,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Anticollision::AnticollisionStartValue,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Anticollision::Session,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Miscellaneous::TagAuthent,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Miscellaneous::WriteOption,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::BankNo,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::Enable_EPCTruncation,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::FirstBit,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::Mask,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::MaskLength,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1::Negation,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::BankNo,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::Enable_EPCTruncation,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::FirstBit,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::Logic,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::Mask,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::MaskLength,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2::Negation,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::BankNo,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::Enable_EPCTruncation,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::FirstBit,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::Logic,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::Mask,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::MaskLength,
    &ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3::Negation,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::LinkRate::ForwardLinkBitrate,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::LinkRate::ForwardLinkModulation,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::LinkRate::ReturnLinkBitrate,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask::FirstByte,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask::Mask,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask::MaskLength,
    &ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask::Operation,
    &ZvdmParameterName::Barcode::Aiming,
    &ZvdmParameterName::Barcode::DisplayMode,
    &ZvdmParameterName::Barcode::Light,
    &ZvdmParameterName::Barcode::MirroredImage,
    &ZvdmParameterName::Barcode::PicklistMode,
    &ZvdmParameterName::Barcode::ScanTime,
    &ZvdmParameterName::Barcode::Sensitivity::Threshold,
    &ZvdmParameterName::Barcode::TransmitCodeIDCharacter,
    &ZvdmParameterName::Barcode::Type1D::AIM_128::Enable,
    &ZvdmParameterName::Barcode::Type1D::AIM_128::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::AIM_128::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Codabar::Enable,
    &ZvdmParameterName::Barcode::Type1D::Codabar::Letter,
    &ZvdmParameterName::Barcode::Type1D::Codabar::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Codabar::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Codabar::StartStopCharacters,
    &ZvdmParameterName::Barcode::Type1D::Codabar::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Codabar::TransmitStartStopCharacters,
    &ZvdmParameterName::Barcode::Type1D::Code_11::CheckDigitVerification,
    &ZvdmParameterName::Barcode::Type1D::Code_11::Enable,
    &ZvdmParameterName::Barcode::Type1D::Code_11::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_11::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_11::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Code_128::Enable,
    &ZvdmParameterName::Barcode::Type1D::Code_128::Length1,
    &ZvdmParameterName::Barcode::Type1D::Code_128::Length2,
    &ZvdmParameterName::Barcode::Type1D::Code_128::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_128::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_128::ReducedQuietZone,
    &ZvdmParameterName::Barcode::Type1D::Code_39::ASCIIDecode,
    &ZvdmParameterName::Barcode::Type1D::Code_39::CheckDigitVerification,
    &ZvdmParameterName::Barcode::Type1D::Code_39::ConvertCode39ToCode32,
    &ZvdmParameterName::Barcode::Type1D::Code_39::Enable,
    &ZvdmParameterName::Barcode::Type1D::Code_39::Length1,
    &ZvdmParameterName::Barcode::Type1D::Code_39::Length2,
    &ZvdmParameterName::Barcode::Type1D::Code_39::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_39::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_39::ReducedQuietZone,
    &ZvdmParameterName::Barcode::Type1D::Code_39::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Code_39::TransmitCode32Prefix,
    &ZvdmParameterName::Barcode::Type1D::Code_39::TransmitStartStopCharacters,
    &ZvdmParameterName::Barcode::Type1D::Code_93::Enable,
    &ZvdmParameterName::Barcode::Type1D::Code_93::Length1,
    &ZvdmParameterName::Barcode::Type1D::Code_93::Length2,
    &ZvdmParameterName::Barcode::Type1D::Code_93::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_93::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Code_93::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::EAN_13::AddOnCodeRequired,
    &ZvdmParameterName::Barcode::Type1D::EAN_13::Enable,
    &ZvdmParameterName::Barcode::Type1D::EAN_13::Enable2BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::EAN_13::Enable5BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::EAN_13::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::AddOnCodeRequired,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::Enable,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::Enable2BitsExpandCharacters,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::Enable5BitsExpandCharacters,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::ExpandToEAN_13,
    &ZvdmParameterName::Barcode::Type1D::EAN_8::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::GS1_128::Enable,
    &ZvdmParameterName::Barcode::Type1D::GS1_DataBar::Enable,
    &ZvdmParameterName::Barcode::Type1D::GS1_DataBar::TransmitApplicationID,
    &ZvdmParameterName::Barcode::Type1D::ISBN::AddOnCodeRequired,
    &ZvdmParameterName::Barcode::Type1D::ISBN::Enable,
    &ZvdmParameterName::Barcode::Type1D::ISBN::Enable2BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::ISBN::Enable5BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::ISBN::Format,
    &ZvdmParameterName::Barcode::Type1D::ISBT_128::Enable,
    &ZvdmParameterName::Barcode::Type1D::ISSN::Enable,
    &ZvdmParameterName::Barcode::Type1D::ITF_14::Enable,
    &ZvdmParameterName::Barcode::Type1D::ITF_6::Enable,
    &ZvdmParameterName::Barcode::Type1D::Industrial_25::Enable,
    &ZvdmParameterName::Barcode::Type1D::Industrial_25::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Industrial_25::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Industrial_25::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::CheckDigitVerification,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::Enable,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::Length1,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::Length2,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::ReducedQuietZone,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::TransmitCheckDigit_ITF_14,
    &ZvdmParameterName::Barcode::Type1D::Interleaved_2of5::TransmitCheckDigit_ITF_6,
    &ZvdmParameterName::Barcode::Type1D::Inverse,
    &ZvdmParameterName::Barcode::Type1D::MSI_Plessey::CheckDigitVerification,
    &ZvdmParameterName::Barcode::Type1D::MSI_Plessey::Enable,
    &ZvdmParameterName::Barcode::Type1D::MSI_Plessey::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::MSI_Plessey::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::MSI_Plessey::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Matrix_25::Enable,
    &ZvdmParameterName::Barcode::Type1D::Matrix_25::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Matrix_25::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Matrix_25::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Plessey::Enable,
    &ZvdmParameterName::Barcode::Type1D::Plessey::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Plessey::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Plessey::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::Standard_25::Enable,
    &ZvdmParameterName::Barcode::Type1D::Standard_25::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Standard_25::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::Standard_25::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::UCC_EAN_128::Enable,
    &ZvdmParameterName::Barcode::Type1D::UCC_EAN_128::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type1D::UCC_EAN_128::MinMessageLength,
    &ZvdmParameterName::Barcode::Type1D::UPC::ReducedQuietZone,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::AddOnCodeRequired,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::Enable,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::Enable2BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::Enable5BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::UPC_A::TransmitPrecursor,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::AddOnCodeRequired,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::Enable,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::Enable2BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::Enable5BitsAddendaCode,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::ExpandToUPC_A,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type1D::UPC_E::TransmitPrecursor,
    &ZvdmParameterName::Barcode::Type1D::UPC_E1::Enable,
    &ZvdmParameterName::Barcode::Type1D::UPC_E1::TransmitCheckDigit,
    &ZvdmParameterName::Barcode::Type2D::Aztec::Enable,
    &ZvdmParameterName::Barcode::Type2D::Aztec::Inverse,
    &ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code::Enable,
    &ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code::ForwardBackward,
    &ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code::MinMessageLength,
    &ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code::SingleTwin,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::CharacterEncoding,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::DisableRectangularSymbols,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::Enable,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::EnableECIOutput,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::ForwardBackward,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::Inverse,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::MinMessageLength,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::MirrorImages,
    &ZvdmParameterName::Barcode::Type2D::DataMatrix::SingleTwin,
    &ZvdmParameterName::Barcode::Type2D::DotCode::Enable,
    &ZvdmParameterName::Barcode::Type2D::DotCode::Inverse,
    &ZvdmParameterName::Barcode::Type2D::DotCode::Mirrored,
    &ZvdmParameterName::Barcode::Type2D::DotCode::Prioritize,
    &ZvdmParameterName::Barcode::Type2D::PDF417::CharacterEncoding,
    &ZvdmParameterName::Barcode::Type2D::PDF417::Enable,
    &ZvdmParameterName::Barcode::Type2D::PDF417::EnableECIOutput,
    &ZvdmParameterName::Barcode::Type2D::PDF417::ForwardBackward,
    &ZvdmParameterName::Barcode::Type2D::PDF417::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type2D::PDF417::MinMessageLength,
    &ZvdmParameterName::Barcode::Type2D::PDF417::SingleTwin,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::CharacterEncoding,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::Enable,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::EnableECIOutput,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::ForwardBackward,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::MaxMessageLength,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::MinMessageLength,
    &ZvdmParameterName::Barcode::Type2D::QR_Code::SingleTwin,
    &ZvdmParameterName::Barcode::VideoReverse,
    &ZvdmParameterName::DigitalIO::Button::Key1::Function,
    &ZvdmParameterName::DigitalIO::Button::Key2::Function,
    &ZvdmParameterName::DigitalIO::Button::Key3::Function,
    &ZvdmParameterName::DigitalIO::Button::Left::Enable_PowerOff,
    &ZvdmParameterName::DigitalIO::Button::Left::Function,
    &ZvdmParameterName::DigitalIO::Button::Left::TransferString,
    &ZvdmParameterName::DigitalIO::Button::Left::TransferStringLength,
    &ZvdmParameterName::DigitalIO::Button::Right::Enable_PowerOff,
    &ZvdmParameterName::DigitalIO::Button::Right::Function,
    &ZvdmParameterName::DigitalIO::Button::Right::TransferString,
    &ZvdmParameterName::DigitalIO::Button::Right::TransferStringLength,
    &ZvdmParameterName::DigitalIO::Button::Trigger::Enable_UnlockTrigger,
    &ZvdmParameterName::DigitalIO::Button::Trigger::Function,
    &ZvdmParameterName::DigitalIO::Button::Trigger::TransferString,
    &ZvdmParameterName::DigitalIO::Button::Trigger::TransferStringLength,
    &ZvdmParameterName::DigitalIO::Input::No1::Mode,
    &ZvdmParameterName::DigitalIO::Input::No2::Mode,
    &ZvdmParameterName::DigitalIO::Input::No3::Mode,
    &ZvdmParameterName::DigitalIO::Input::No4::Mode,
    &ZvdmParameterName::DigitalIO::Input::No5::Mode,
    &ZvdmParameterName::DigitalIO::Miscellaneous::AFIAssignment,
    &ZvdmParameterName::DigitalIO::Miscellaneous::Enable_PLNIO,
    &ZvdmParameterName::DigitalIO::Miscellaneous::Enable_PLNMUX,
    &ZvdmParameterName::DigitalIO::Output::No1::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Output::No1::ActiveState,
    &ZvdmParameterName::DigitalIO::Output::No1::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Output::No1::IdleMode,
    &ZvdmParameterName::DigitalIO::Output::No1::OfflineState,
    &ZvdmParameterName::DigitalIO::Output::No1::OnlineState,
    &ZvdmParameterName::DigitalIO::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Output::No1::SettlingTime,
    &ZvdmParameterName::DigitalIO::Output::No1::TagDetectState,
    &ZvdmParameterName::DigitalIO::Output::No2::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Output::No2::ActiveState,
    &ZvdmParameterName::DigitalIO::Output::No2::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Output::No2::IdleMode,
    &ZvdmParameterName::DigitalIO::Output::No2::OfflineState,
    &ZvdmParameterName::DigitalIO::Output::No2::OnlineState,
    &ZvdmParameterName::DigitalIO::Output::No2::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Output::No2::SettlingTime,
    &ZvdmParameterName::DigitalIO::Output::No2::TagDetectState,
    &ZvdmParameterName::DigitalIO::Output::No3::OfflineState,
    &ZvdmParameterName::DigitalIO::Output::No3::OnlineState,
    &ZvdmParameterName::DigitalIO::Output::No3::TagDetectState,
    &ZvdmParameterName::DigitalIO::Output::OfflineDelay,
    &ZvdmParameterName::DigitalIO::Output::TagDetectActiveTime,
    &ZvdmParameterName::DigitalIO::Relay::No1::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Relay::No1::ActiveState,
    &ZvdmParameterName::DigitalIO::Relay::No1::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Relay::No1::IdleMode,
    &ZvdmParameterName::DigitalIO::Relay::No1::OfflineState,
    &ZvdmParameterName::DigitalIO::Relay::No1::OnlineState,
    &ZvdmParameterName::DigitalIO::Relay::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Relay::No1::SettlingTime,
    &ZvdmParameterName::DigitalIO::Relay::No1::TagDetectState,
    &ZvdmParameterName::DigitalIO::Relay::No2::ActiveState,
    &ZvdmParameterName::DigitalIO::Relay::No2::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Relay::No2::IdleMode,
    &ZvdmParameterName::DigitalIO::Relay::No2::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Relay::No2::SettlingTime,
    &ZvdmParameterName::DigitalIO::Relay::No3::ActiveState,
    &ZvdmParameterName::DigitalIO::Relay::No3::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Relay::No3::IdleMode,
    &ZvdmParameterName::DigitalIO::Relay::No3::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Relay::No3::SettlingTime,
    &ZvdmParameterName::DigitalIO::Relay::No4::IdleFlashMode,
    &ZvdmParameterName::DigitalIO::Relay::No4::IdleMode,
    &ZvdmParameterName::DigitalIO::Relay::No4::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Relay::No4::SettlingTime,
    &ZvdmParameterName::DigitalIO::Signaler::AlarmTimeout,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode::AccessDeniedActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode::AccessDeniedState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode::AccessState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode::AlarmState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::ActivationSources,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::ActiveFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::ActiveState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::IdleFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::IdleState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::InputFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::OfflineFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::Buzzer::Volume,
    &ZvdmParameterName::DigitalIO::Signaler::Enable_StartupSignal,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::Input1,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::Input2,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::Input3,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::OfflineDetect,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::StartupSignal,
    &ZvdmParameterName::DigitalIO::Signaler::EventSource::TagDetect,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode::AccessDeniedActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode::AccessDeniedState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode::AccessState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode::AlarmState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::ActiveFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::ActiveState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::IdleFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::IdleState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Blue::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode::AccessDeniedActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode::AccessDeniedState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode::AccessState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode::AlarmState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::ActiveFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::ActiveState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::IdleFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::IdleState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::InputFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::OfflineFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Green::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Mode,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No1::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No1::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No1::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No2::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No2::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No2::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No3::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No3::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No3::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No4::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No4::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No4::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No5::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No5::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No5::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No6::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No6::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No6::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No7::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No7::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::No7::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode::AccessActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode::AccessDeniedActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode::AccessDeniedState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode::AccessState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode::AlarmState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::ActiveFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::ActiveState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::IdleFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::IdleState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::InputFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::OfflineFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Red::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::InputEventActivation,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::OfflineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::OnlineState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::OutputEventActivation,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::LED::Yellow::Time,
    &ZvdmParameterName::DigitalIO::Signaler::OfflineDelay,
    &ZvdmParameterName::DigitalIO::Signaler::TagDetectActiveTime,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::AccessDeniedFlash,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::AccessDeniedState,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::AccessFlash,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::AccessState,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::ActiveFlash,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::IdleState,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::Mode,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::DigitalIO::Signaler::TrafficLight::TagDetectState,
    &ZvdmParameterName::DigitalIO::Signaler::Vibrator::ActivationSources,
    &ZvdmParameterName::DigitalIO::Signaler::Vibrator::ActivationTime,
    &ZvdmParameterName::DigitalIO::Signaler::Vibrator::ActiveFlashFrequency,
    &ZvdmParameterName::DigitalIO::Signaler::Vibrator::ActiveState,
    &ZvdmParameterName::PowerManagement::AutoPowerOff,
    &ZvdmParameterName::PowerManagement::Mode,
    &ZvdmParameterName::PowerManagement::PowerOnTime,
    &ZvdmParameterName::PowerManagement::RFOnMode,
    &ZvdmParameterName::PowerManagement::RFOnTime_Max,
    &ZvdmParameterName::PowerManagement::RFOnTime_Min,
    &ZvdmParameterName::PowerManagement::RfOffTime,
    &ZvdmParameterName::PowerManagement::WakeUpPulse,
    &ZvdmParameterName::Clock::NetworkTimeProtocol::IPv4::IPAddress,
    &ZvdmParameterName::Clock::NetworkTimeProtocol::Mode,
    &ZvdmParameterName::Clock::NetworkTimeProtocol::TriggerTime,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::AntennaType,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No2::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No3::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No2::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No3::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No2::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No3::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::DetectionMode,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::DirectionMode,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Mode::EnableGPC,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Mode::EnableIO,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Mode::EnableNotifyCounter,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Notify::Channel,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Notify::Enable,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Notify::Interface,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::TriggerFilter::TimeLimit_TagDetectionAfterTrigger,
    &ZvdmParameterName::PeripheralDevice::GatePeopleCounter::TriggerFilter::TimeLimit_TagDetectionBeforeTrigger,
    &ZvdmParameterName::PeripheralDevice::LedController::AlarmColor,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr11::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr12::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr13::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr14::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr15::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr16::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::LedController::BusAddr17::Output::No1::ReadEventActivation::AntennaNo,
    &ZvdmParameterName::PeripheralDevice::Output::SettlingMode,
    &ZvdmParameterName::PeripheralDevice::Output::SettlingTime,
    &ZvdmParameterName::SystemTools::Linux::FTPServer,
    &ZvdmParameterName::SystemTools::Linux::Telnet,
    &ZvdmParameterName::SystemTools::Linux::WebServer,
    &ZvdmParameterName::SystemTools::Linux::ssh,
};

}  // namespace
// clang-format on

std::span<const std::string* const> ZvdmParameterNameVocabulary() {
    // The array converts to a span that carries its length, so the result follows the number of
    // entries without a count to maintain. It refers to static storage and stays valid for the
    // whole run, and nothing has to be freed. Each element is a pointer to a string and needs one
    // more dereference. Code that runs during the static initialisation of another source may come
    // before the strings are constructed and should not read them yet.
    return kVocabulary;
}

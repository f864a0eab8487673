/*
 * Declares one shared string object per parameter name, so that a mistyped parameter fails to
 * compile instead of failing at run time. A constant is reached by its namespace path, and the
 * same leaf identifier recurs under many paths with a different text behind it, so the path
 * matters as much as the leaf. Inside a group the declarations run in byte order of the dotted
 * name, which is why a namespace is often closed, interrupted by a nested one and opened again.
 * ZvdmParameterNameVocabulary presents the same constants as one span of pointers, so a caller
 * dereferences an entry to get its text. Code that runs in another unit's static initialisers or
 * destructors cannot count on these objects being alive.
 */
#pragma once
// The parameter-name vocabulary: one constant text for each of the 1,243 parameter names that
// the reader library knows, in namespaces that follow the dots of the name
// (ZvdmParameterName::OperatingMode::ScanMode::Trigger::Enable holds
// "OperatingMode.ScanMode.Trigger.Enable").
//
// The namespace tables insert their names from literals of their own, so the constants are for
// code that wants to name a parameter without spelling it. They are created during static
// initialisation, group by group in the order below, and destroyed in reverse order at exit;
// all live in one translation unit so that order is fixed. Names that no reader type's table
// holds are marked "in no table".
//
// Groups, in order of creation (names):
//   Device (6), AccessProtection (38), HostInterface (144), OperatingMode (413),
//   AirInterface (111), Transponder (148), Barcode (157), DigitalIO (181),
//   PowerManagement (8), Clock (3), PeripheralDevice (30), SystemTools (4).
#include <span>
#include <string>

// clang-format off

// ---- Device (6 names)
namespace ZvdmParameterName::Device {
// The extern is essential: a const at namespace scope otherwise has internal linkage, and each
// including unit would get its own empty string. A new name therefore needs a declaration here, a
// definition in the unit that creates the constants, and new totals in the group heading and at
// the top of the file. This constant is the first one created, so it is entry 0 of the vocabulary
// span and the last one destroyed.
extern const std::string ConfigCustomLayoutID;
extern const std::string ConfigLayoutID;
extern const std::string ConfigVersion;
}
namespace ZvdmParameterName::Device::Identifier {
// The nested block counts towards the group heading: three names above and three here give the six
// of Device. The namespace adds one dotted level, so the constant below holds
// "Device.Identifier.CustomerParameter".
extern const std::string CustomerParameter;
// The leaf ReaderID also occurs under OperatingMode::AutoReadModes::DataSelector. The two are
// separate strings, and comparing a name with the wrong one simply gives no match.
extern const std::string ReaderID;
// A marked name is still a normal constant that links, has an entry in the vocabulary span and
// counts in the group total. Being declared here is therefore no proof that some reader type
// offers the parameter; that depends on the namespace tables.
extern const std::string ScannerID;  // in no table
}

// ---- AccessProtection (38 names)
namespace ZvdmParameterName::AccessProtection {
// The group's 38 names are these two, 35 that begin with Lock_CFG, and Password. It follows six
// Device names, so it starts at entry 6 of the vocabulary span; adding a name to Device would
// shift that, so positions should not be stored.
extern const std::string Categories;
extern const std::string CryptoMode;
extern const std::string Lock_CFG0;
extern const std::string Lock_CFG1;
// Numbers sort as text here, not by value: CFG10 to CFG19 come directly after CFG1 and before
// CFG2. Keep new names in this byte order, and do not derive a number from a constant's position.
extern const std::string Lock_CFG10;
extern const std::string Lock_CFG11;
extern const std::string Lock_CFG12;
extern const std::string Lock_CFG13;
extern const std::string Lock_CFG14;
extern const std::string Lock_CFG15;
extern const std::string Lock_CFG16;
extern const std::string Lock_CFG17;
extern const std::string Lock_CFG18;
extern const std::string Lock_CFG19;
extern const std::string Lock_CFG2;
extern const std::string Lock_CFG20;
extern const std::string Lock_CFG21;
// Some names cover a span of numbers in their spelling. There is no Lock_CFG25, for example, so
// code that builds a name from a number has to map 25 to this constant instead of appending the
// digits.
extern const std::string Lock_CFG22_29;
extern const std::string Lock_CFG3;
extern const std::string Lock_CFG30_35;
// By its spelling this covers the same numbers as Lock_CFG30_35 together with Lock_CFG36 to
// Lock_CFG39. Both divisions exist side by side as independent strings, so number 33 matches two
// names, and a caller must ask for the one its reader type's table holds.
extern const std::string Lock_CFG30_39;
extern const std::string Lock_CFG36;
extern const std::string Lock_CFG37;
extern const std::string Lock_CFG38;
extern const std::string Lock_CFG39;
extern const std::string Lock_CFG4;
extern const std::string Lock_CFG40_49;
// The number 48 has a name of its own although it also falls inside the spelling of Lock_CFG40_49.
// Code that maps a number to a name has to decide between the two and cannot assume that the
// ranges are disjoint.
extern const std::string Lock_CFG48;
extern const std::string Lock_CFG5;
extern const std::string Lock_CFG50_59;
extern const std::string Lock_CFG6;
extern const std::string Lock_CFG60_62;
extern const std::string Lock_CFG63;
// This is the highest range in the group and the widest, with 23 numbers from 64 to 86. The ranges
// do not follow steps of ten, so their limits cannot be computed by rounding.
extern const std::string Lock_CFG64_86;
extern const std::string Lock_CFG7;
extern const std::string Lock_CFG8;
extern const std::string Lock_CFG9;
// The constant holds the name of the parameter, not a password. The leaf Password recurs under
// HostInterface::IrDA::AccessPassword and in the SeekFunction namespaces, so a using-directive for
// more than one of these makes the bare identifier ambiguous.
extern const std::string Password;
}

// ---- HostInterface (144 names)
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic {
// HostInterface starts at entry 44 of the vocabulary span, after 6 and 38 names. Its Bluetooth
// part has 18 names in eight blocks, because the Classic, HID and LowEnergy names sort in between
// the names that lie directly under Bluetooth.
extern const std::string DeviceName;
}
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic::HID {
// These two leaves appear again under Bluetooth::HID, without the Classic level, and there they
// are marked as being in no table. Code that wants a name some reader type knows has to take the
// path with Classic in it.
extern const std::string AutoReconnect;
extern const std::string KeyStrokeDelay;
}
namespace ZvdmParameterName::HostInterface::Bluetooth::Classic {
extern const std::string MasterMode;
extern const std::string PIN;
extern const std::string PairingMode;
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
// Five names under Bluetooth are in no table: this one, DeviceName, the two HID names and PIN. The
// last four have a counterpart under Classic, whereas DestinationAddress has none.
extern const std::string DestinationAddress;  // in no table
extern const std::string DeviceName;  // in no table
}
namespace ZvdmParameterName::HostInterface::Bluetooth::HID {
extern const std::string AutoReconnect;  // in no table
extern const std::string KeyStrokeDelay;  // in no table
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
extern const std::string Key;
}
namespace ZvdmParameterName::HostInterface::Bluetooth::LowEnergy {
// LowEnergy is a nested namespace that falls between Key and NameSuffix, so Bluetooth is closed
// before it and opened again after it. Merging the Bluetooth blocks would compile, but would hide
// the sorted order.
extern const std::string LocalShortName;
extern const std::string Security;
extern const std::string Services;
extern const std::string TxPower;
}
namespace ZvdmParameterName::HostInterface::Bluetooth {
extern const std::string NameSuffix;
extern const std::string PIN;  // in no table
extern const std::string PowerOnTime;
}
namespace ZvdmParameterName::HostInterface::DataClock {
// Format lies directly under DataClock, while the three timing names lie one level deeper under
// Wiegand. The dotted name shows the difference: "HostInterface.DataClock.Format" against
// "HostInterface.DataClock.Wiegand.Delay".
extern const std::string Format;
}
namespace ZvdmParameterName::HostInterface::DataClock::Wiegand {
extern const std::string Delay;
extern const std::string PulseInterval;
extern const std::string PulseWidth;
}
namespace ZvdmParameterName::HostInterface {
// An underscore belongs to the leaf and does not open a level. Enable_LAN stands for
// "HostInterface.Enable_LAN", a name with two parts, and it is unrelated to the Enable constants
// found deeper under HostInterface::LAN.
extern const std::string Enable_Discovery;
extern const std::string Enable_LAN;
extern const std::string Enable_RS232;
extern const std::string Enable_RS4xx;
extern const std::string Enable_USB;
extern const std::string Enable_WLAN;
extern const std::string Interfaces;
}
namespace ZvdmParameterName::HostInterface::IrDA::AccessPassword {
// AccessPassword is a namespace, so it cannot be used as a string itself. The usable names are its
// two leaves, for example "HostInterface.IrDA.AccessPassword.Enable".
extern const std::string Enable;
extern const std::string Password;
}
namespace ZvdmParameterName::HostInterface::LAN::Autonegotiation {
// The spelling is negative here, where neighbouring blocks use Enable. Code that treats switches
// generically by their last name part has to handle Disable separately, or it would invert the
// setting's meaning as spelled.
extern const std::string Disable;
extern const std::string Duplex;
extern const std::string Speed;
}
namespace ZvdmParameterName::HostInterface::LAN::DHCP {
// LAN::DHCP::Enable and LAN::IPv4::Enable_DHCP below are two names with two texts, and neither is
// marked as missing from the tables. They are not aliases, so a lookup with one does not find the
// other.
extern const std::string Enable;
}
namespace ZvdmParameterName::HostInterface::LAN::Discovery {
extern const std::string Enable_ZVUDP;
}
namespace ZvdmParameterName::HostInterface::LAN::DynDNS {
extern const std::string Enable;
}
namespace ZvdmParameterName::HostInterface::LAN::Hostname {
// Hostname is a namespace at this level and a string under Remote::Channel1 and Remote::Channel2.
// C++ allows that because the scopes differ, but one scope could not hold both a namespace and a
// variable called Hostname.
extern const std::string Enable;
extern const std::string Length;
extern const std::string Name;
}
namespace ZvdmParameterName::HostInterface::LAN::IPv4 {
extern const std::string DNS1;
extern const std::string DNS2;
// Enable and Enable_DHCP are neighbours here and differ only in the suffix. A prefix search for
// "HostInterface.LAN.IPv4.Enable" matches both, so a comparison has to cover the whole text.
extern const std::string Enable;
extern const std::string Enable_DHCP;
extern const std::string GatewayAddress;
extern const std::string IPAddress;
// PortNumber occurs nine times below LAN: here, three times under LocalHost, once directly under
// LAN and four times in the Remote channels. The full path is the only thing that tells them
// apart.
extern const std::string PortNumber;
// A second Speed exists under LAN::Autonegotiation. The blocks are independent, so changing code
// from one to the other selects a different parameter although the leaf stays the same.
extern const std::string Speed;
extern const std::string SubnetMask;
extern const std::string TCP_UserTimeout;
}
namespace ZvdmParameterName::HostInterface::LAN::IPv6 {
// IPv6 repeats six of the ten leaves of IPv4. Enable_DHCP, PortNumber, Speed and TCP_UserTimeout
// have no counterpart here, so code cannot be carried over by exchanging the address family alone;
// the compiler rejects the missing ones.
extern const std::string DNS1;
extern const std::string DNS2;
extern const std::string Enable;
extern const std::string GatewayAddress;
extern const std::string IPAddress;
extern const std::string SubnetMask;
}
namespace ZvdmParameterName::HostInterface::LAN::Keepalive {
// The namespace is written Keepalive under LAN and WLAN but KeepAlive in the Transmission
// namespaces of OperatingMode. Both spellings are part of the identifiers. These blocks have four
// leaves, the others have just Enable and IntervalTime.
extern const std::string Enable;
extern const std::string IdleTime;
extern const std::string IntervalTime;
extern const std::string RetransmissionCount;
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost::No1 {
// LocalHost has a PortNumber in No1, one in No2 and one directly below it. Inside No1 or No2 the
// unqualified identifier finds the innermost constant and hides the outer ones, so a qualified
// name is the clearer choice.
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost::No2 {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::LAN::LocalHost {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::LAN {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1 {
// One remote channel has eleven names: this Hostname, five under IPv4 and five under IPv6. Both
// channels have the same shape, which gives 22 names, and a leaf added to one should be weighed
// for the other.
extern const std::string Hostname;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv4 {
// The five leaves are the same in the IPv4 and IPv6 blocks of both channels. A caller can
// therefore pick a family and a channel first and then rely on each of these leaves being
// declared.
extern const std::string ConnectByHostname;
extern const std::string ConnectionHoldTime;
extern const std::string IPAddress;
extern const std::string PortNumber;
extern const std::string ResponseTimeout;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel1::IPv6 {
extern const std::string ConnectByHostname;
extern const std::string ConnectionHoldTime;
extern const std::string IPAddress;
extern const std::string PortNumber;
extern const std::string ResponseTimeout;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2 {
extern const std::string Hostname;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv4 {
extern const std::string ConnectByHostname;
extern const std::string ConnectionHoldTime;
extern const std::string IPAddress;
extern const std::string PortNumber;
extern const std::string ResponseTimeout;
}
namespace ZvdmParameterName::HostInterface::LAN::Remote::Channel2::IPv6 {
extern const std::string ConnectByHostname;
extern const std::string ConnectionHoldTime;
extern const std::string IPAddress;
extern const std::string PortNumber;
extern const std::string ResponseTimeout;
}
namespace ZvdmParameterName::HostInterface::Miscellaneous {
// Miscellaneous is used as a namespace on many levels of the vocabulary, for example under
// AirInterface, Transponder and DigitalIO. Its contents are different in each place, so a
// using-directive for it says little to a reader of the code.
extern const std::string ProtocolSelection;
}
namespace ZvdmParameterName::HostInterface::MultiDropBus {
extern const std::string DeviceAddress;
extern const std::string TerminalID;
}
namespace ZvdmParameterName::HostInterface::Serial {
// The Serial names are split into two blocks, since RS4xx sorts after
// ProtocolStartSynchronizationTime and before Stopbits. Seven names here, one in RS4xx and
// Stopbits make nine.
extern const std::string Baudrate;
extern const std::string BusAddress;
extern const std::string Databits;
extern const std::string FlashloaderBaudrate;  // in no table
extern const std::string Frame;
extern const std::string Parity;
extern const std::string ProtocolStartSynchronizationTime;
}
namespace ZvdmParameterName::HostInterface::Serial::RS4xx {
extern const std::string Enable_TerminationResistors;
}
namespace ZvdmParameterName::HostInterface::Serial {
extern const std::string Stopbits;
}
namespace ZvdmParameterName::HostInterface::USB {
extern const std::string Enable_UniformDeviceID;
}
namespace ZvdmParameterName::HostInterface::USB::HID {
// The leaf is KeyStroke_Delay with an underscore here, but KeyStrokeDelay in the two Bluetooth HID
// namespaces. The identifiers have to be used as they stand, and a helper that assumes a common
// leaf for the HID blocks will not compile.
extern const std::string KeyStroke_Delay;
}
namespace ZvdmParameterName::HostInterface::WLAN::AccessPoint {
// WLAN contributes 44 of the 144 names of HostInterface, in 15 blocks. AccessPoint is one of its
// nested namespaces, and the Channel declared here is not the AdHocChannel that follows directly
// under WLAN.
extern const std::string Channel;
extern const std::string Enable_HTTPServer;
extern const std::string SecurityMode;
}
namespace ZvdmParameterName::HostInterface::WLAN {
extern const std::string AdHocChannel;
extern const std::string FrequencyBand;
}
namespace ZvdmParameterName::HostInterface::WLAN::Hostname {
// These are the same three leaves as in LAN::Hostname. The two sets can be handled by the same
// code if the interface part of the path is supplied from outside.
extern const std::string Enable;
extern const std::string Length;
extern const std::string Name;
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4 {
extern const std::string DNS1;
extern const std::string DNS2;
extern const std::string Enable_DHCP;
// WLAN writes Enable_IPv4 where LAN writes IPv4::Enable, so the last part of the dotted name
// differs between the interfaces. WLAN also has no IPv6 namespace, which means that this switch
// has no sibling for the other family.
extern const std::string Enable_IPv4;
extern const std::string GatewayAddress;
extern const std::string IPAddress;
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4::Remote {
// The levels are nested the other way round from LAN: there the family comes below the remote
// channel, here Remote comes below IPv4. There is also no channel level, so WLAN names a single
// remote side with four leaves.
extern const std::string ConnectionHoldTime;
extern const std::string Hostname;
extern const std::string IPAddress;
extern const std::string PortNumber;
}
namespace ZvdmParameterName::HostInterface::WLAN::IPv4 {
extern const std::string SubnetMask;
extern const std::string TCP_UserTimeout;
}
namespace ZvdmParameterName::HostInterface::WLAN::Keepalive {
extern const std::string Enable;
extern const std::string IdleTime;
extern const std::string IntervalTime;
extern const std::string RetransmissionCount;
}
namespace ZvdmParameterName::HostInterface::WLAN {
extern const std::string NetworkType;
// This PortNumber lies directly under WLAN. Two more exist, in WLAN::IPv4 and in
// WLAN::IPv4::Remote, and leaving out a level still compiles but names another parameter.
extern const std::string PortNumber;
extern const std::string Region;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security {
extern const std::string AuthenticationType;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::EAP {
// EAP is opened between AuthenticationType and EncryptionType because its capital A sorts before
// the small n of EncryptionType. The five names here are therefore surrounded by two blocks for
// Security itself.
extern const std::string Enable_OKC;
extern const std::string InnerMethod;
extern const std::string Method;
extern const std::string UserID;
extern const std::string UserPassword;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security {
extern const std::string EncryptionType;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::ServiceSetIdentifier {
// Enable is marked although Length and SSID next to it are not. Code that switches a feature on
// through an Enable leaf, as the Hostname blocks allow, finds no table entry to use here.
extern const std::string Enable;  // in no table
extern const std::string Length;
extern const std::string SSID;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WEP {
// The WEP, WPA and WPA2 namespaces each hold the same pair, Key and KeyLength. WPA precedes WPA2
// in byte order because the dot after "WPA" is smaller than the digit 2. The strings are parameter
// names and carry no key material.
extern const std::string Key;
extern const std::string KeyLength;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WPA {
extern const std::string Key;
extern const std::string KeyLength;
}
namespace ZvdmParameterName::HostInterface::WLAN::Security::WPA2 {
extern const std::string Key;
extern const std::string KeyLength;
}

// ---- OperatingMode (413 names)
namespace ZvdmParameterName::OperatingMode::AccessMode::AccessControl {
// OperatingMode starts at entry 188 and is the largest group. Its 413 names are 63 for AccessMode,
// 42 for AutoReadModes, 64 for BufferedReadMode, 112 for NotificationMode, 8 for Payment, 109 for
// ScanMode and 15 others. These subtotals help to check the heading after a change.
extern const std::string OnlineRequest;
extern const std::string RequestTimeout;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Antipassback {
// AccessMode is also the name of small namespaces under DigitalIO, for outputs, relays and
// signalers. They share nothing with this one except the identifier, so the group at the front of
// the path is needed to tell them apart.
extern const std::string Mode;
extern const std::string TimeOfDayForLockClearing;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSelector {
// This DataSelector has just two leaves, whereas those of the buffered, notification and scan
// modes have many more. Code written for one mode's selector cannot be moved here by changing only
// the mode in the path.
extern const std::string Data;
extern const std::string UID;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource {
// DataSource has 32 names in eight blocks, and its own names are split: four stand here, and
// NoOfBytes and NoOfDataBlocks follow after the nested card namespaces. Look at both places before
// concluding that a name is missing.
extern const std::string BankNo;
extern const std::string ByteOrderOfData;
extern const std::string FirstByte;
extern const std::string FirstDataBlock;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Classic {
extern const std::string AppID;
extern const std::string KeyAddress;
extern const std::string KeyType;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::DESFire {
// The same nine leaves are declared under NotificationMode. ScanMode has nine as well, but writes
// EnableAuthentication without the underscore, so its identifier cannot be formed by replacing the
// mode alone.
extern const std::string AppID;
extern const std::string Enable_Authentication;
extern const std::string FileCommSettings;
extern const std::string FileLength;
extern const std::string FileNumber;
extern const std::string FileOffset;
extern const std::string FileType;
extern const std::string KeyNumber;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel1 {
extern const std::string Enable_Authentication;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Plus::SecurityLevel3 {
// These nine leaves address data by BlockNumber, FirstByte and NoOfBytes. The matching namespace
// in ScanMode has seven leaves and uses FirstDataBlock and NoOfDataBlocks instead, so a mapping
// between the modes has to be written name by name.
extern const std::string AppID;
extern const std::string BlockNumber;
extern const std::string Enable_Authentication;
extern const std::string Ext;
extern const std::string FirstByte;
extern const std::string KeyType;
extern const std::string NoOfBytes;
extern const std::string ReadCommand;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Mifare::Ultralight {
// This namespace is called Ultralight here and in NotificationMode, but UltralightC in ScanMode,
// where the first leaf is also spelled without the underscore. The key address leaf is the same in
// all three.
extern const std::string Enable_Authentication;
extern const std::string KeyAddress;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource::Miscellaneous::ISO_14443::Part4 {
// A ByteOrderOfData also lies directly under DataSource; this one is three levels deeper. ScanMode
// expresses a second byte order without extra levels, as ByteOrderOfData_ProcessorCards.
extern const std::string ByteOrderOfData;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::DataSource {
extern const std::string NoOfBytes;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::AccessMode {
extern const std::string Disable_TeachIn;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Filter {
// The input filter is a single Enable_InputEvent in this mode. The other modes with an event
// filter number their inputs, such as Enable_Input1Event, so a loop over input numbers does not
// apply to AccessMode.
extern const std::string Enable_AccessEvent;
extern const std::string Enable_AlarmEvent;
extern const std::string Enable_EventNotification;
extern const std::string Enable_InputEvent;
extern const std::string TransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::AccessMode {
// This is "OperatingMode.AccessMode.Mode", not "OperatingMode.Mode", which is declared further
// down. Within the AccessMode namespace the bare identifier Mode finds this constant and hides the
// outer one.
extern const std::string Mode;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::DataLayout {
// The layout has one TimeStamp where the DataSelector namespaces of other modes have separate Date
// and Time leaves. Its antenna leaf is AntennaNo, the same as theirs.
extern const std::string AntennaNo;
extern const std::string IDD;
extern const std::string Input;
extern const std::string Status;
extern const std::string TimeStamp;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination {
// Destination is opened twice around its nested IPv4 namespace, because the sorted order is
// ConnectionHoldTime, IPv4.IPAddress, PortNumber. The address therefore sits one level deeper than
// the port that belongs to the same destination.
extern const std::string ConnectionHoldTime;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination::IPv4 {
extern const std::string IPAddress;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::Destination {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Transmission::KeepAlive {
extern const std::string Enable;
extern const std::string IntervalTime;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger {
extern const std::string Condition;
extern const std::string Enable;
extern const std::string Enable_UnlimitTransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input {
// AntennaAssignment belongs to Input as a whole and is not repeated for No1 and No2. Of the five
// modes with trigger inputs, AccessMode is the one that declares it.
extern const std::string AntennaAssignment;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No1 {
// Each trigger input has this pair of leaves. AccessMode has two inputs, AutoReadModes three, and
// the buffered, notification and scan modes five each: 20 inputs and 40 names. A loop over inputs
// must take its limit from the mode.
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::AccessMode::Trigger::Source::Input::No2 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataBuffer {
// The namespace is AutoReadModes with a plural ending, unlike the other mode namespaces. Code that
// appends "Mode" to a short mode name would miss this branch.
extern const std::string BatchMode;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector {
extern const std::string AFI;
extern const std::string AntennaNo;
// This mode has separate leaves for the EPC, TID and user memory, where the buffered, notification
// and scan modes have one leaf called Data. A selector that asks for Data has no direct equivalent
// here.
extern const std::string DataEpcMem;
extern const std::string DataTidMem;
extern const std::string DataUserMem;
extern const std::string Date;
extern const std::string Direction;
extern const std::string EAS;
extern const std::string IDD;
extern const std::string InputEvents;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector::Mode {
// Mode is a namespace inside DataSelector, although it is a string directly under OperatingMode
// and in the Trigger block below. It therefore cannot be passed as a parameter name; one of its
// leaves has to be chosen.
extern const std::string EAS_Alarm;
extern const std::string ReadCompleteEpcBank;
extern const std::string ReadCompleteTidBank;
extern const std::string ReadCompleteUserBank;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSelector {
// DataSelector continues here after its nested Mode namespace, since "Mode" sorts before
// "MuxCycle". With ten names before, four in Mode and four here, the selector has 18 names.
extern const std::string MuxCycle;
extern const std::string ReaderID;
extern const std::string Selector;
extern const std::string Time;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource {
// Engine is present in a table for this mode, while ScanMode::DataSource::Engine is marked as
// being in none. The two declarations look alike, but only this path leads to a name that can be
// found.
extern const std::string Engine;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::EpcBank {
// The three bank namespaces repeat this pair, which counts in data blocks. The bank namespaces of
// ScanMode use FirstByte and NoOfBytes instead, so a value for one mode cannot be reused for the
// other on the strength of the bank name.
extern const std::string FirstDataBlock;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::TidBank {
extern const std::string FirstDataBlock;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::DataSource::UserBank {
extern const std::string FirstDataBlock;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Filter {
// Three numbered input events match the three trigger inputs of this mode; the buffered and
// notification modes have five of both. Keep the two sets in step when an input is added.
extern const std::string Enable_Input1Event;
extern const std::string Enable_Input2Event;
extern const std::string Enable_Input3Event;
extern const std::string Enable_TimeoutEvent;
extern const std::string Enable_TriggerEvent;
extern const std::string TransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger {
extern const std::string Condition;
extern const std::string Enable;
extern const std::string Enable_UnlimitTransponderValidTime;
// Trigger has a Mode leaf here and in ScanMode, but not in the access, buffered or notification
// modes. Those three choose their behaviour from the remaining leaves, so generic trigger code has
// to treat this one as optional.
extern const std::string Mode;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No1 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No2 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::AutoReadModes::Trigger::Source::Input::No3 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::Buzzer {
// Alarm consists of eight names: a pair for Buzzer, a pair for LED and four of its own.
// NotificationMode repeats the block leaf for leaf, which makes the mode part of the path the sole
// difference.
extern const std::string SettlingMode;
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm::LED {
extern const std::string SettlingMode;
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Alarm {
extern const std::string Method;
extern const std::string TagAddress;
extern const std::string TagBank;
extern const std::string TagValue;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector {
// The selector is made up of seven names here, six in its Mode namespace and five after it, 18 in
// all. NotificationMode has a similar selector, but with MacAddress added and without
// TagStatistic.
extern const std::string AFI;
extern const std::string AntennaNo;
extern const std::string Data;
extern const std::string Date;
extern const std::string Direction;
extern const std::string EAS;
extern const std::string InputEvents;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector::Mode {
extern const std::string ActionOnEPC;
extern const std::string ChangeAFI;
extern const std::string ChangeEAS;
extern const std::string Enable_AntennaPool;
extern const std::string ReadCompleteBank;
// SeekFunction is a string at this point and a namespace directly under BufferedReadMode. Both are
// legal since the scopes differ, yet inside DataSelector::Mode the bare identifier means the
// string, so reach the namespace through a qualified path.
extern const std::string SeekFunction;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSelector {
extern const std::string RSSI;
extern const std::string Selector;
extern const std::string TagStatistic;
extern const std::string Time;
extern const std::string UID;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::DataSource {
// This DataSource has four leaves that address a bank and data blocks. It has no byte addressing
// and no card namespaces, in contrast to the 32 names of the access and notification modes.
extern const std::string BankNo;
extern const std::string ByteOrderOfData;
extern const std::string FirstDataBlock;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::EAS {
// EAS is a namespace here but a string in DataSelector, and DataSelector::Mode adds ChangeEAS. The
// three identify different parameters, so searching the code for the letters EAS alone finds more
// than one topic.
extern const std::string AlarmMode;
extern const std::string TagType;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Filter {
// Numbered events run from 1 to 5, followed by the timeout and trigger events.
// TransponderValidTime shares the namespace but is not an Enable switch, so a loop over all leaves
// of Filter would pick up a different kind of name.
extern const std::string Enable_Input1Event;
extern const std::string Enable_Input2Event;
extern const std::string Enable_Input3Event;
extern const std::string Enable_Input4Event;
extern const std::string Enable_Input5Event;
extern const std::string Enable_TimeoutEvent;
extern const std::string Enable_TriggerEvent;
extern const std::string TransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Miscellaneous {
extern const std::string Blacklist;
extern const std::string DetectionSensitivity;
extern const std::string NoRfReset;  // in no table
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::SeekFunction {
// Enable_Password and Password are separate leaves. The same six names exist under
// NotificationMode::SeekFunction, so code that sets up a seek can be shared if the mode is a
// parameter.
extern const std::string Enable_Password;
extern const std::string MaskLength;
extern const std::string MaskStartAddress;
extern const std::string NewAFI;
extern const std::string NewEAS;
extern const std::string Password;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger {
// The five leaves here are those of NotificationMode::Trigger as well. ScanMode::Trigger has the
// same five plus Mode, whereas AccessMode and AutoReadModes lack NoReadSignalization and
// RFOffAfterRead.
extern const std::string Condition;
extern const std::string Enable;
extern const std::string Enable_UnlimitTransponderValidTime;
extern const std::string NoReadSignalization;
extern const std::string RFOffAfterRead;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No1 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No2 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No3 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No4 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::BufferedReadMode::Trigger::Source::Input::No5 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode {
// The first name is a prefix of the second, and a shorter text sorts before its extension. Compare
// the complete string, because a test for "OperatingMode.EMV" as a prefix accepts both.
extern const std::string EMV;
extern const std::string EMVco;
}
namespace ZvdmParameterName::OperatingMode::HostMode::Filter {
// ResponseMode is shared with ScanMode::Filter, which also has a TransponderValidTime. HostMode
// has no such leaf, and its other name, InventoryAbortCondition, lies outside Filter.
extern const std::string ResponseMode;
}
namespace ZvdmParameterName::OperatingMode::HostMode {
extern const std::string InventoryAbortCondition;
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::HF::ReaderSynchronization {
// Five names lie under this path of four levels. SwitchCondition among them is marked as being in
// no table, so a routine that writes the complete set has to leave that one out or expect the
// lookup to find nothing.
extern const std::string Enable_Synchronization;
extern const std::string Is_Master;
extern const std::string RfOffCondition;
extern const std::string SwitchCondition;  // in no table
extern const std::string SynchronizationTimeout;
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::Logging {
extern const std::string Enable;
}
namespace ZvdmParameterName::OperatingMode::Miscellaneous::TransponderIdentification {
// The three leaves belong together by path, but the block count is written NoOfDataBlocks and the
// start DataBlockNo, not FirstDataBlock as in the DataSource namespaces. Helpers made for
// DataSource do not fit here.
extern const std::string DataBlockNo;
extern const std::string NoOfDataBlocks;
extern const std::string Source;
}
namespace ZvdmParameterName::OperatingMode {
// This is the two-part name "OperatingMode.Mode". It stands between Miscellaneous and
// NotificationMode as the sorted order demands, far from the start of the group where one might
// look for it.
extern const std::string Mode;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm::Buzzer {
extern const std::string SettlingMode;
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm::LED {
extern const std::string SettlingMode;
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Alarm {
extern const std::string Method;
extern const std::string TagAddress;
extern const std::string TagBank;
extern const std::string TagValue;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::AutoWrite {
// AutoWrite has two numbered AFI leaves. The selection mask for ISO_15693 in the Transponder group
// has four with the same spelling, so the number of slots must not be carried over from there.
extern const std::string AFI1;
extern const std::string AFI2;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode {
// Channel is a leaf of the notification mode itself. Together with Interface it also appears under
// PeripheralDevice::GatePeopleCounter::Notify, where the pair names different parameters.
extern const std::string Channel;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector {
extern const std::string AFI;
extern const std::string AntennaNo;
extern const std::string Data;
extern const std::string Date;
extern const std::string Direction;
extern const std::string EAS;
extern const std::string InputEvents;
// MacAddress is the one leaf of this selector that neither the buffered nor the scan selector has.
// Shared selector code therefore needs a mode check before it touches it.
extern const std::string MacAddress;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector::Mode {
extern const std::string ActionOnEPC;
extern const std::string ChangeAFI;
extern const std::string ChangeEAS;
extern const std::string Enable_AntennaPool;
extern const std::string ReadCompleteBank;
// The three bank-specific names are marked here, while the leaves of the same spelling under
// AutoReadModes are not. In this mode ReadCompleteBank is the related name that a table does hold.
extern const std::string ReadCompleteEpcBank;  // in no table
extern const std::string ReadCompleteTidBank;  // in no table
extern const std::string ReadCompleteUserBank;  // in no table
extern const std::string SeekFunction;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSelector {
extern const std::string RSSI;
extern const std::string Selector;
extern const std::string Time;
extern const std::string UID;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource {
// All 32 names below this DataSource match those of AccessMode::DataSource leaf for leaf. When one
// set changes, compare the other, because callers may rely on the two having the same shape.
extern const std::string BankNo;
extern const std::string ByteOrderOfData;
extern const std::string FirstByte;
extern const std::string FirstDataBlock;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Classic {
extern const std::string AppID;
extern const std::string KeyAddress;
extern const std::string KeyType;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::DESFire {
extern const std::string AppID;
extern const std::string Enable_Authentication;
extern const std::string FileCommSettings;
extern const std::string FileLength;
extern const std::string FileNumber;
extern const std::string FileOffset;
extern const std::string FileType;
extern const std::string KeyNumber;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel1 {
extern const std::string Enable_Authentication;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Plus::SecurityLevel3 {
extern const std::string AppID;
extern const std::string BlockNumber;
extern const std::string Enable_Authentication;
extern const std::string Ext;
extern const std::string FirstByte;
extern const std::string KeyType;
extern const std::string NoOfBytes;
extern const std::string ReadCommand;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Mifare::Ultralight {
extern const std::string Enable_Authentication;
extern const std::string KeyAddress;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource::Miscellaneous::ISO_14443::Part4 {
extern const std::string ByteOrderOfData;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::DataSource {
extern const std::string NoOfBytes;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::EAS {
extern const std::string AlarmMode;
extern const std::string TagType;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Filter {
extern const std::string Enable_Input1Event;
extern const std::string Enable_Input2Event;
extern const std::string Enable_Input3Event;
extern const std::string Enable_Input4Event;
extern const std::string Enable_Input5Event;
extern const std::string Enable_TimeoutEvent;
extern const std::string Enable_TriggerEvent;
extern const std::string TransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination::IPv4 {
// This destination belongs to the people counter inside NotificationMode. The mode's own
// destination has the same two leaves under NotificationMode::Transmission, so dropping the
// GatePeopleCounter level redirects an address setting without a compile error.
extern const std::string IPAddress;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::GatePeopleCounter::Transmission::Destination {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode {
extern const std::string InputMessage;
extern const std::string Interface;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Miscellaneous {
extern const std::string Blacklist;
extern const std::string DetectionSensitivity;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::SeekFunction {
extern const std::string Enable_Password;
extern const std::string MaskLength;
extern const std::string MaskStartAddress;
extern const std::string NewAFI;
extern const std::string NewEAS;
extern const std::string Password;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
// Transmission is spread over seven blocks with eleven names in total, since Destination, its IPv4
// part and KeepAlive sort in between. Its own leaves are found in three separate places, here and
// twice below.
extern const std::string DataSetsLimit;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination {
extern const std::string ConnectionHoldTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination::IPv4 {
extern const std::string IPAddress;
// TCP_UserTimeout exists for this destination but not for the one under AccessMode. It lies inside
// IPv4, while ConnectionHoldTime and PortNumber lie one level higher under Destination.
extern const std::string TCP_UserTimeout;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::Destination {
extern const std::string PortNumber;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
extern const std::string Enable_Acknowledge;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission::KeepAlive {
extern const std::string Enable;
extern const std::string IntervalTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Transmission {
// The block gathers the rest of the transmission names after KeepAlive. ResponseTimeout is found
// here directly under Transmission, whereas in the LAN channels it lies below an address family.
extern const std::string NotifyTrigger;
extern const std::string ResponseTimeout;
extern const std::string TimeTriggeredTime;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger {
extern const std::string Condition;
extern const std::string Enable;
extern const std::string Enable_UnlimitTransponderValidTime;
extern const std::string NoReadSignalization;
extern const std::string RFOffAfterRead;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No1 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No2 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No3 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No4 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::NotificationMode::Trigger::Source::Input::No5 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::Payment {
// Payment has eight names, seven of them below one nested namespace whose identifier starts with a
// small letter. Small letters sort after capitals, so Interface comes first.
extern const std::string Interface;
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo::AutomaticAccountReconciliation {
extern const std::string TransactionLimit;
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo {
// ConfirmPayment is the one marked name among the eight of Payment. PaymentAck, which looks
// related, is a separate leaf and carries no mark.
extern const std::string ConfirmPayment;  // in no table
extern const std::string CreditDisplay;
extern const std::string Functions;
extern const std::string MerchantReferenceNo;
extern const std::string PaymentAck;
}
namespace ZvdmParameterName::OperatingMode::Payment::girogo::SmartCard {
extern const std::string Enable;
}
namespace ZvdmParameterName::OperatingMode {
extern const std::string PowerOnMode;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataFormat {
// ScanMode opens with 21 format names and has 109 in all, the second-largest mode after
// NotificationMode. DataFormat itself is a single block, as it contains no nested namespace.
extern const std::string BusAddressPrefix;
extern const std::string DoNoTransmitPCofEPC;
extern const std::string EndChar;
extern const std::string Format;
extern const std::string NoOfUserEndChars;
extern const std::string NoOfUserHeaderChars;
extern const std::string Prefix;
extern const std::string PrefixLength;
extern const std::string SeparationChar;
extern const std::string Suffix;
extern const std::string SuffixLength;
extern const std::string UidInBcd;
// The unnumbered UserEndChar is in no table; the numbered leaves 1 to 3 that follow are the ones
// to use. There are four numbered header characters but three end characters, so the two loops
// need different limits.
extern const std::string UserEndChar;  // in no table
extern const std::string UserEndChar1;
extern const std::string UserEndChar2;
extern const std::string UserEndChar3;
extern const std::string UserHeaderChar1;
extern const std::string UserHeaderChar2;
extern const std::string UserHeaderChar3;
extern const std::string UserHeaderChar4;
extern const std::string UserSeparationChar;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector {
extern const std::string AntennaNo;
extern const std::string Data;
extern const std::string Date;
extern const std::string Direction;
extern const std::string EAS;
// IDD is a marked string in this selector and an unmarked namespace under ScanMode::DataSource.
// AutoReadModes::DataSelector::IDD, by contrast, is a string that some table holds.
extern const std::string IDD;  // in no table
extern const std::string InputEvents;
extern const std::string MifareAppID;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector::Mode {
extern const std::string Enable_AntennaPool;
extern const std::string Enable_IndependentTransmission;
extern const std::string ReadCompleteBank;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSelector {
extern const std::string RSSI;
// Both this ScannerID and Device::Identifier::ScannerID are marked, so no declaration of that leaf
// leads to a table entry. The group of leaves after the nested Mode namespace otherwise contains
// names that can be found.
extern const std::string ScannerID;  // in no table
extern const std::string Selector;
extern const std::string Time;
extern const std::string UID;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
extern const std::string BankNo;
extern const std::string ByteOrderOfData;
// The suffix makes this a separate leaf beside ByteOrderOfData, and it is not an extra level. Two
// byte orders can thus be named for the same mode, and a prefix match would confuse them.
extern const std::string ByteOrderOfData_ProcessorCards;
extern const std::string Engine;  // in no table
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::EpcBank {
// EpcBank and UserBank have a Format leaf, TidBank does not. Code that loops over the three banks
// can count on FirstByte and NoOfBytes only.
extern const std::string FirstByte;
extern const std::string Format;
extern const std::string NoOfBytes;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
extern const std::string FirstByte;
extern const std::string FirstDataBlock;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::IDD {
extern const std::string Format;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_15693 {
// The leaves repeat FirstByte, FirstDataBlock and NoOfBytes from DataSource itself, one level
// deeper. There is no NoOfDataBlocks here, so a block count has to come from the name directly
// under DataSource.
extern const std::string FirstByte;
extern const std::string FirstDataBlock;
extern const std::string NoOfBytes;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::ISO_18000_3M3 {
extern const std::string BankNo;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::Classic {
extern const std::string AppID;
extern const std::string KeyAddress;
extern const std::string KeyType;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::DESFire {
extern const std::string AppID;
// ScanMode writes EnableAuthentication as one word in all of its card namespaces, whereas the
// access and notification modes write Enable_Authentication. Copying a line from another mode
// needs the leaf changed as well as the path.
extern const std::string EnableAuthentication;
extern const std::string FileCommSettings;
extern const std::string FileLength;
extern const std::string FileNumber;
extern const std::string FileOffset;
extern const std::string FileType;
extern const std::string KeyNumber;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel1 {
// The level is PLUS in capitals in ScanMode and Plus in the access and notification modes.
// Identifiers are case-sensitive, so replacing only the mode name produces a path that does not
// exist.
extern const std::string EnableAuthentication;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::PLUS::SecurityLevel3 {
extern const std::string AppID;
extern const std::string EnableAuthentication;
extern const std::string FirstDataBlock;
extern const std::string KeyType;
extern const std::string NoOfDataBlocks;
extern const std::string ReadCommand;
extern const std::string ReaderKeyIndex;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::Mifare::UltralightC {
extern const std::string EnableAuthentication;
extern const std::string KeyAddress;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource {
extern const std::string NoOfBytes;
extern const std::string NoOfDataBlocks;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::TidBank {
extern const std::string FirstByte;
extern const std::string NoOfBytes;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::DataSource::UserBank {
extern const std::string FirstByte;
extern const std::string Format;
extern const std::string NoOfBytes;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::EAS {
extern const std::string AlarmMode;
extern const std::string TagType;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Filter {
// ResponseMode joins TransponderValidTime here, but the Enable switches for events found in the
// filters of other modes are absent. ScanMode therefore has no filter leaf per input although it
// has five trigger inputs.
extern const std::string ResponseMode;
extern const std::string TransponderValidTime;
}
namespace ZvdmParameterName::OperatingMode::ScanMode {
extern const std::string Framing;  // in no table
extern const std::string Interface;
extern const std::string Mode;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination::IPv4 {
// All five names below ScanMode::Transmission are marked: two here, two in Destination and
// Timeout. No table offers a destination for this mode, in contrast to NotificationMode, where the
// same path has table entries.
extern const std::string Hostname;  // in no table
extern const std::string IPAddress;  // in no table
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission::Destination {
extern const std::string Mode;  // in no table
extern const std::string PortNumber;  // in no table
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Transmission {
extern const std::string Timeout;  // in no table
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger {
extern const std::string Condition;
extern const std::string Enable;
extern const std::string Enable_UnlimitTransponderValidTime;
extern const std::string Mode;
extern const std::string NoReadSignalization;
extern const std::string RFOffAfterRead;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No1 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No2 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No3 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No4 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}
namespace ZvdmParameterName::OperatingMode::ScanMode::Trigger::Source::Input::No5 {
extern const std::string HoldTime;
extern const std::string TriggerUse;
}

// ---- AirInterface (111 names)
namespace ZvdmParameterName::AirInterface::Antenna::HF::Miscellaneous {
// AirInterface starts at entry 601. Its 111 names split into 26 for Antenna, 9 for Miscellaneous,
// 41 for Multiplexer, 31 for Region and four directly under the group. Enable_DCPower stands here
// and again for each numbered HF antenna.
extern const std::string Enable_DCPower;
extern const std::string Enable_PowerUpTuning;
extern const std::string Enable_TagDetect;
extern const std::string MinimumLevel;
extern const std::string MinimumLevelMode;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1 {
// Antenna No1 has four names in three blocks, as Filter sorts between its leaves. No2, No3 and No4
// have just Enable_DCPower, so a loop over the HF antennas can rely on that leaf alone.
extern const std::string Enable_DCPower;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1::Filter {
extern const std::string SensitivityLevel;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No1 {
extern const std::string OutputPower;
extern const std::string PowerOnTime;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No2 {
extern const std::string Enable_DCPower;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No3 {
extern const std::string Enable_DCPower;
}
namespace ZvdmParameterName::AirInterface::Antenna::HF::No4 {
extern const std::string Enable_DCPower;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::Int {
// Int is a sibling of No1 to No4, and the five share the pair OutputPower and RSSIFilter. A loop
// over numbers reaches four of the five; Int has to be handled by its own name.
extern const std::string OutputPower;
extern const std::string RSSIFilter;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::Miscellaneous {
extern const std::string Enable_DCPower;
extern const std::string Gain;  // in no table
extern const std::string RSSIStartLevel;
extern const std::string Type;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No1 {
extern const std::string OutputPower;
extern const std::string RSSIFilter;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No2 {
extern const std::string OutputPower;
extern const std::string RSSIFilter;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No3 {
extern const std::string OutputPower;
extern const std::string RSSIFilter;
}
namespace ZvdmParameterName::AirInterface::Antenna::UHF::No4 {
extern const std::string OutputPower;
extern const std::string RSSIFilter;
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ASK_Modulation::ErrorHandling {
// Four namespaces declare an ErrorHandling::WeakCollision. The two whose paths contain
// ASK_Modulation and ICodeUID_ICodeEPC are marked, and the other two have table entries, so the
// leaf alone does not show whether the name can be found.
extern const std::string WeakCollision;  // in no table
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ICodeUID_ICodeEPC::ErrorHandling {
extern const std::string WeakCollision;  // in no table
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693 {
// Modulation exists here, one level up under HF, and again under
// Transponder::HF::ISO_15693::Miscellaneous. None of the three is marked, so a wrong choice is not
// revealed by a missing table entry in general.
extern const std::string Modulation;
extern const std::string SubCarrier;  // in no table
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_15693_ICode1::ErrorHandling {
extern const std::string WeakCollision;
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF::ISO_18000_3M3::ErrorHandling {
extern const std::string WeakCollision;
}
namespace ZvdmParameterName::AirInterface::Miscellaneous::HF {
extern const std::string Modulation;
extern const std::string ReceiverChannel;
extern const std::string ReceiverSensitivity;  // in no table
}
namespace ZvdmParameterName::AirInterface::Multiplexer {
// Enable and EnableAntennas differ in meaning by their suffix only, and the first is a prefix of
// the second. They apply to the Multiplexer level, above the split into HF and UHF.
extern const std::string Enable;
extern const std::string EnableAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No1 {
// ActiveTime is repeated per antenna: eight times for the external HF multiplexer, eight for the
// internal one and four for the internal UHF one. These 20 names differ in nothing but the path.
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No2 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No3 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No4 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No5 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No6 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No7 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Antenna::No8 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External {
extern const std::string InputChannelMode;
extern const std::string NoOfOutputChannels;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No1 {
// Four outputs for HF and four for UHF each have a SelectedAntennas leaf. The Internal namespaces
// hold one SelectedAntennas directly, without an output level, so the two kinds of multiplexer
// need different paths.
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No2 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No3 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External::Output::No4 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::External {
// The SwitchCondition names of the HF external and UHF internal multiplexers are both marked, as
// is the one for reader synchronisation under OperatingMode. No declaration of this leaf in the
// vocabulary has a table entry.
extern const std::string SwitchCondition;  // in no table
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No1 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No2 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No3 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No4 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No5 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No6 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No7 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal::Antenna::No8 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::HF::Internal {
extern const std::string AntennaSelectionMode;
extern const std::string NoOfAntennas;
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer {
// This leaf belongs to Multiplexer itself and falls between HF and UHF in the sorted order. It is
// easy to overlook among about 40 names that lie deeper.
extern const std::string SelectedDefaultAntenna;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No1 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No2 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No3 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::External::Output::No4 {
extern const std::string SelectedAntennas;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No1 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No2 {
extern const std::string ActiveTime;
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No3 {
// The antennas No3 and No4 are marked, No1 and No2 are not. A loop over the UHF antennas that
// expects a table entry has to stop at 2, although constants exist up to 4.
extern const std::string ActiveTime;  // in no table
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal::Antenna::No4 {
extern const std::string ActiveTime;  // in no table
}
namespace ZvdmParameterName::AirInterface::Multiplexer::UHF::Internal {
extern const std::string AntennaSelectionMode;
extern const std::string NoOfAntennas;
extern const std::string SelectedAntennas;
extern const std::string SwitchCondition;  // in no table
}
namespace ZvdmParameterName::AirInterface {
// The names with RF precede Region because a capital F sorts before a small e. ScanTime and
// TimeLimit follow only after Region's 31 names, so the four direct leaves of AirInterface stand
// in two places.
extern const std::string RFPower;
extern const std::string RFProfile;
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN300220 {
extern const std::string Disable_869MHz_FallbackChannel;  // in no table
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_4_ChannelPlan::PreferredChannels {
// Four numbered channels are accompanied by NoOfChannels. The Morocco namespace further down has a
// ChannelNo1 and no count, so code that first reads the count cannot be used for it.
extern const std::string ChannelNo1;
extern const std::string ChannelNo2;
extern const std::string ChannelNo3;
extern const std::string ChannelNo4;
extern const std::string NoOfChannels;
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::EN302208_with_LBT {
// The fifteen names are a grid of three numbers, 865 to 867, and five odd digits, 1 to 9. The
// whole namespace is marked, so it adds 15 to the group total without adding a name that a table
// holds.
extern const std::string Enable_865MHz1;  // in no table
extern const std::string Enable_865MHz3;  // in no table
extern const std::string Enable_865MHz5;  // in no table
extern const std::string Enable_865MHz7;  // in no table
extern const std::string Enable_865MHz9;  // in no table
extern const std::string Enable_866MHz1;  // in no table
extern const std::string Enable_866MHz3;  // in no table
extern const std::string Enable_866MHz5;  // in no table
extern const std::string Enable_866MHz7;  // in no table
extern const std::string Enable_866MHz9;  // in no table
extern const std::string Enable_867MHz1;  // in no table
extern const std::string Enable_867MHz3;  // in no table
extern const std::string Enable_867MHz5;  // in no table
extern const std::string Enable_867MHz7;  // in no table
extern const std::string Enable_867MHz9;  // in no table
}
namespace ZvdmParameterName::AirInterface::Region::UHF::EU::Channel::Morocco {
extern const std::string ChannelNo1;
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel {
extern const std::string ChannelAllocationMode;  // in no table
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel::Japan {
// Japan lies inside the FCC namespace and not beside it under UHF. It repeats LowerChannel and
// UpperChannel, which also exist directly under FCC::Channel, so omitting Japan from the path
// silently selects the general pair.
extern const std::string LowerChannel;
extern const std::string UpperChannel;
}
namespace ZvdmParameterName::AirInterface::Region::UHF::FCC::Channel {
extern const std::string LowerChannel;
extern const std::string UpperChannel;
}
namespace ZvdmParameterName::AirInterface::Region::UHF::Korea::Channel {
// Korea has its own place beside EU and FCC, and its three names are all marked. The FCC pair of
// the same spelling is unmarked, which makes the region in the path decisive for a lookup.
extern const std::string ChannelAllocationMode;  // in no table
extern const std::string LowerChannel;  // in no table
extern const std::string UpperChannel;  // in no table
}
namespace ZvdmParameterName::AirInterface::Region::UHF {
extern const std::string Regulation;
}
namespace ZvdmParameterName::AirInterface {
// ScanTime occurs a second time directly under Barcode. The two groups are separate, so a file
// that opens both namespaces with using-directives cannot use the bare identifier.
extern const std::string ScanTime;
extern const std::string TimeLimit;
}

// ---- Transponder (148 names)
namespace ZvdmParameterName::Transponder::Anticollision {
// Transponder starts at entry 712. Its 148 names are this one, 5 for Blacklist, 43 for Driver, 55
// for HF, 2 for Miscellaneous, 6 for PersistenceReset and 36 for UHF.
extern const std::string Enable;
}
namespace ZvdmParameterName::Transponder::Blacklist {
// Four numbered items are followed by Size. The number of item constants is fixed at four by these
// declarations, so code that walks the items must not go beyond that, whatever value it reads for
// Size.
extern const std::string Item1;
extern const std::string Item2;
extern const std::string Item3;
extern const std::string Item4;
extern const std::string Size;
}
namespace ZvdmParameterName::Transponder::Driver {
extern const std::string Enable_HF;
extern const std::string Enable_UHF;
}
namespace ZvdmParameterName::Transponder::Driver::HF {
// Drivers appears on three levels: for HF, for HF::ISO_14443 and for UHF. Each is its own name,
// and the enclosing namespaces also hold leaves for single drivers beside it.
extern const std::string Drivers;
extern const std::string EPC_Class1Gen2;  // in no table
extern const std::string FeliCa;
extern const std::string ICode1;
extern const std::string ICodeEPC;
extern const std::string ICodeUID;
}
namespace ZvdmParameterName::Transponder::Driver::HF::ISO_14443 {
extern const std::string Drivers;
}
namespace ZvdmParameterName::Transponder::Driver::HF::ISO_14443::TypeA {
extern const std::string MifareStandard;
extern const std::string MifareUltraLight;
extern const std::string Part4;
// The identifier starts with a small letter and so sorts after all the capitalised leaves of
// TypeA. Renaming it to match the others would alter the sorted position as well as the code that
// uses it.
extern const std::string my_d_Proximity_SLE55Rxx;
}
namespace ZvdmParameterName::Transponder::Driver::HF {
// ISO_14443_TypeA is a string in HF, whereas ISO_14443::TypeA is a nested namespace; one
// underscore or two colons make the difference. The namespace blocks come first because the dot
// sorts before the underscore.
extern const std::string ISO_14443_TypeA;
extern const std::string ISO_14443_TypeB;
// ISO_15693, ISO_18000_3M3 and ICode1 are strings under Driver::HF but namespaces under
// Transponder::HF. The two scopes are different, and leaving out Driver in the path turns a usable
// string into a namespace and a compile error.
extern const std::string ISO_15693;
extern const std::string ISO_18000_3M3;
extern const std::string Jewel;
extern const std::string Keyboard;
extern const std::string Microchip_MCRF45x;  // in no table
extern const std::string SR176;
extern const std::string SRIxx;
extern const std::string Selector;
extern const std::string Tagit_HF;  // in no table
}
namespace ZvdmParameterName::Transponder::Driver::HF::UserSequenced {
// The declarations run No1, No10 to No14, No2 to No9, so No2 is seventh and not second. Code that
// needs the numeric sequence must list the constants itself and not take neighbouring entries from
// the vocabulary span.
extern const std::string No1;
extern const std::string No10;
extern const std::string No11;
extern const std::string No12;
extern const std::string No13;
extern const std::string No14;
extern const std::string No2;
extern const std::string No3;
extern const std::string No4;
extern const std::string No5;
extern const std::string No6;
extern const std::string No7;
extern const std::string No8;
extern const std::string No9;
}
namespace ZvdmParameterName::Transponder::Driver::UHF {
extern const std::string Drivers;
// Three of the five names in this block are marked. Drivers and EPC_Class1Gen2 are the two that
// occur in a table, while the HF namespace has a leaf of the latter spelling that is marked.
extern const std::string EM4222_EM4444;  // in no table
extern const std::string EPC_Class1Gen1;  // in no table
extern const std::string EPC_Class1Gen2;
extern const std::string ISO_18000_6_B;  // in no table
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::EM_Microelectronic {
// CustomerCommandOptions is divided into six namespaces with 13 names together. Leaves such as
// FastCommands and InventoryReadBlock occur in two of them, so opening the namespaces side by side
// causes ambiguity.
extern const std::string StorageQuiet;
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Fujitsu {
extern const std::string FastCommands;
extern const std::string FastInventory;
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Infineon {
extern const std::string ReadWrite_Commands;
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::NXP {
// Disable stands beside four leaves that name single commands. Its spelling is negative, so code
// that treats the block as a list of features to turn on should leave it out.
extern const std::string Disable;
extern const std::string FastReturnLink;
extern const std::string InventoryReadBlock;
extern const std::string InventoryReadPage;
extern const std::string LongRangeCommand;
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::STMicroelectronics {
extern const std::string FastCommands;
extern const std::string InitiateInventory;
}
namespace ZvdmParameterName::Transponder::HF::CustomerCommandOptions::Texas_Instruments {
extern const std::string FastSID;
extern const std::string InventoryReadBlock;
}
namespace ZvdmParameterName::Transponder::HF::EPC_Class1Gen2::Anticollision {
// Three Anticollision namespaces have a Session leaf. This one is marked, while those of
// HF::ISO_18000_3M3 and UHF::EPC_Class1Gen2 are not, so check the air interface and the protocol
// in the path.
extern const std::string Session;  // in no table
}
namespace ZvdmParameterName::Transponder::HF::ICode1::Anticollision {
// There is a maximum, a minimum and a plain Timeslots leaf here. The ICodeUID_ICodeEPC namespace
// has the first two, both marked, and ISO_15693 has a single NoOfTimeslots, so the three protocols
// need separate code.
extern const std::string MaximalTimeslots;
extern const std::string MinimalTimeslots;
extern const std::string Timeslots;
}
namespace ZvdmParameterName::Transponder::HF::ICode1::LinkRate {
extern const std::string FastMode;
}
namespace ZvdmParameterName::Transponder::HF::ICode1::Miscellaneous {
extern const std::string EASLevel;
extern const std::string MemoryMapping;
}
namespace ZvdmParameterName::Transponder::HF::ICode1::SelectionMask {
extern const std::string ApplicationIdentifier;
extern const std::string FamilyCode;
}
namespace ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::Anticollision {
extern const std::string MaximalTimeslots;  // in no table
extern const std::string MinimalTimeslots;  // in no table
}
namespace ZvdmParameterName::Transponder::HF::ICodeUID_ICodeEPC::SelectionMask {
// Mask and MaskLength form a pair in several SelectionMask namespaces. Here they stand without a
// start position, whereas other masks in this group add FirstBit or FirstByte and sometimes a
// bank.
extern const std::string Mask;
extern const std::string MaskLength;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Bitrate {
extern const std::string Receive;
extern const std::string Transmit;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Miscellaneous {
extern const std::string StartupTime;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::Part4::Miscellaneous {
// Part4 has a Miscellaneous namespace of its own, next to the one directly under ISO_14443.
// StartupTime belongs to the outer one, and the two leaves here belong to Part4.
extern const std::string ErrorRetry;
extern const std::string PowerLevelCheck;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeA {
extern const std::string OptionalInventoryInfo;
extern const std::string UID_Order;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::Miscellaneous {
extern const std::string BitrateSelect;
}
namespace ZvdmParameterName::Transponder::HF::ISO_14443::TypeB::SelectionMask {
// This mask has a single AFI leaf without a number. The mask for ISO_15693 has AFI1 to AFI4 and an
// Enable_AFI switch, so the two cannot share a loop.
extern const std::string AFI;
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Anticollision {
extern const std::string NoOfTimeslots;
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::LinkRate {
extern const std::string DataCoding;
extern const std::string DataRate;  // in no table
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous {
extern const std::string CommandBreak;  // in no table
extern const std::string Modulation;
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous::ReadOption {
// ReadOption is nested in Miscellaneous and interrupts it between Modulation and WriteOption.
// Despite the similar spelling, WriteOption is a plain string and ReadOption is a namespace with
// three leaves.
extern const std::string BlockSize;
extern const std::string BlockSizeSelection;
extern const std::string ReadMode;
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::Miscellaneous {
extern const std::string WriteOption;
}
namespace ZvdmParameterName::Transponder::HF::ISO_15693::SelectionMask {
extern const std::string AFI1;
extern const std::string AFI2;
extern const std::string AFI3;
extern const std::string AFI4;
extern const std::string Enable_AFI;
}
namespace ZvdmParameterName::Transponder::HF::ISO_18000_3M3::Anticollision {
extern const std::string Session;
}
namespace ZvdmParameterName::Transponder::HF::ISO_18000_3M3::SelectionMask::No1 {
// The bank leaf is Bank in this mask but BankNo in the UHF masks, and this mask has Operation
// where those have Negation. FirstBit, Mask and MaskLength are common to both.
extern const std::string Bank;
extern const std::string FirstBit;
extern const std::string Mask;
extern const std::string MaskLength;
extern const std::string Operation;
}
namespace ZvdmParameterName::Transponder::Miscellaneous {
extern const std::string IdentifierInterpretationMode;
extern const std::string TIDLength;
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No1 {
// Four antennas have one PersistenceResetTime each, and the leaves Mode and Time follow directly
// under PersistenceReset. Time is thus a fifth, separate time name and not a shorthand for the
// numbered ones.
extern const std::string PersistenceResetTime;
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No2 {
extern const std::string PersistenceResetTime;
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No3 {
extern const std::string PersistenceResetTime;
}
namespace ZvdmParameterName::Transponder::PersistenceReset::Antenna::No4 {
extern const std::string PersistenceResetTime;
}
namespace ZvdmParameterName::Transponder::PersistenceReset {
extern const std::string Mode;
extern const std::string Time;
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::LinkRate {
// Every name under EPC_Class1Gen1, two here and three in its mask, is marked. The same holds for
// the seven names of ISO_18000_6_B at the end of this group, so EPC_Class1Gen2 is the UHF protocol
// with table entries.
extern const std::string ReturnLinkBitrate;  // in no table
extern const std::string UidLength;  // in no table
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen1::SelectionMask {
extern const std::string FirstBit;  // in no table
extern const std::string Mask;  // in no table
extern const std::string MaskLength;  // in no table
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Anticollision {
extern const std::string AnticollisionStartValue;  // in no table
extern const std::string Session;
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::Miscellaneous {
extern const std::string TagAuthent;
extern const std::string WriteOption;
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No1 {
// Mask No1 has six leaves; No2 and No3 have seven, because they add Logic. That makes 20 names,
// and a loop over the masks must skip Logic for the first one. Enable_EPCTruncation is marked in
// all three.
extern const std::string BankNo;
extern const std::string Enable_EPCTruncation;  // in no table
extern const std::string FirstBit;
extern const std::string Mask;
extern const std::string MaskLength;
extern const std::string Negation;
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No2 {
extern const std::string BankNo;
extern const std::string Enable_EPCTruncation;  // in no table
extern const std::string FirstBit;
extern const std::string Logic;
extern const std::string Mask;
extern const std::string MaskLength;
extern const std::string Negation;
}
namespace ZvdmParameterName::Transponder::UHF::EPC_Class1Gen2::SelectionMask::No3 {
extern const std::string BankNo;
extern const std::string Enable_EPCTruncation;  // in no table
extern const std::string FirstBit;
extern const std::string Logic;
extern const std::string Mask;
extern const std::string MaskLength;
extern const std::string Negation;
}
namespace ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::LinkRate {
extern const std::string ForwardLinkBitrate;  // in no table
extern const std::string ForwardLinkModulation;  // in no table
extern const std::string ReturnLinkBitrate;  // in no table
}
namespace ZvdmParameterName::Transponder::UHF::ISO_18000_6_B::SelectionMask {
extern const std::string FirstByte;  // in no table
extern const std::string Mask;  // in no table
extern const std::string MaskLength;  // in no table
extern const std::string Operation;  // in no table
}

// ---- Barcode (157 names)
namespace ZvdmParameterName::Barcode {
// Barcode starts at entry 860. Its 157 names are 113 for Type1D, 35 for Type2D and nine that lie
// outside both, counting Sensitivity::Threshold and the VideoReverse at the very end.
extern const std::string Aiming;
extern const std::string DisplayMode;
extern const std::string Light;
extern const std::string MirroredImage;
extern const std::string PicklistMode;
extern const std::string ScanTime;
}
namespace ZvdmParameterName::Barcode::Sensitivity {
extern const std::string Threshold;
}
namespace ZvdmParameterName::Barcode {
extern const std::string TransmitCodeIDCharacter;
}
namespace ZvdmParameterName::Barcode::Type1D::AIM_128 {
// MaxMessageLength comes before MinMessageLength throughout the group because of the sorted order.
// Code that fills two values by walking neighbouring names would get the maximum first.
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
}
namespace ZvdmParameterName::Barcode::Type1D::Codabar {
extern const std::string Enable;
extern const std::string Letter;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string StartStopCharacters;
extern const std::string TransmitCheckDigit;
extern const std::string TransmitStartStopCharacters;
}
namespace ZvdmParameterName::Barcode::Type1D::Code_11 {
extern const std::string CheckDigitVerification;
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::Code_128 {
extern const std::string Enable;
// Length1 and Length2 exist in addition to the maximum and minimum message length in four
// namespaces: Code_128, Code_39, Code_93 and Interleaved_2of5. They are separate parameters by
// name, so setting one pair does not address the other.
extern const std::string Length1;
extern const std::string Length2;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string ReducedQuietZone;
}
namespace ZvdmParameterName::Barcode::Type1D::Code_39 {
extern const std::string ASCIIDecode;
extern const std::string CheckDigitVerification;
// Code_39 has leaves that mention Code32, here and in TransmitCode32Prefix. There is no Code_32
// namespace, so anything concerning it has to be looked up in this one.
extern const std::string ConvertCode39ToCode32;
extern const std::string Enable;
extern const std::string Length1;
extern const std::string Length2;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string ReducedQuietZone;
extern const std::string TransmitCheckDigit;
extern const std::string TransmitCode32Prefix;
extern const std::string TransmitStartStopCharacters;
}
namespace ZvdmParameterName::Barcode::Type1D::Code_93 {
extern const std::string Enable;
extern const std::string Length1;
extern const std::string Length2;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::EAN_13 {
// The namespaces EAN_13, ISBN, UPC_A and UPC_E share AddOnCodeRequired and the two AddendaCode
// switches. EAN_8 has the first of these, but spells the switches with ExpandCharacters.
extern const std::string AddOnCodeRequired;
extern const std::string Enable;
extern const std::string Enable2BitsAddendaCode;
extern const std::string Enable5BitsAddendaCode;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::EAN_8 {
extern const std::string AddOnCodeRequired;
extern const std::string Enable;
extern const std::string Enable2BitsExpandCharacters;
extern const std::string Enable5BitsExpandCharacters;
// The target is part of the leaf, so EAN_8 has ExpandToEAN_13 and UPC_E has ExpandToUPC_A. There
// is no common leaf for expansion that generic code could use.
extern const std::string ExpandToEAN_13;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::GS1_128 {
// GS1_128, ISBT_128, ISSN, ITF_14 and ITF_6 consist of this one leaf. Code that expects length
// limits or a check digit switch in every Type1D namespace will not compile for these five.
extern const std::string Enable;
}
namespace ZvdmParameterName::Barcode::Type1D::GS1_DataBar {
extern const std::string Enable;
extern const std::string TransmitApplicationID;
}
namespace ZvdmParameterName::Barcode::Type1D::ISBN {
extern const std::string AddOnCodeRequired;
extern const std::string Enable;
extern const std::string Enable2BitsAddendaCode;
extern const std::string Enable5BitsAddendaCode;
extern const std::string Format;
}
namespace ZvdmParameterName::Barcode::Type1D::ISBT_128 {
extern const std::string Enable;
}
namespace ZvdmParameterName::Barcode::Type1D::ISSN {
extern const std::string Enable;
}
namespace ZvdmParameterName::Barcode::Type1D::ITF_14 {
extern const std::string Enable;
}
namespace ZvdmParameterName::Barcode::Type1D::ITF_6 {
extern const std::string Enable;
}
namespace ZvdmParameterName::Barcode::Type1D::Industrial_25 {
// Industrial_25, Matrix_25, Plessey and Standard_25 have exactly these four leaves. MSI_Plessey
// adds CheckDigitVerification to them, so it is a superset and not a fifth copy.
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::Interleaved_2of5 {
extern const std::string CheckDigitVerification;
extern const std::string Enable;
extern const std::string Length1;
extern const std::string Length2;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string ReducedQuietZone;
extern const std::string TransmitCheckDigit;
// The check digit switches for ITF_14 and ITF_6 are declared here, as suffixed leaves of
// Interleaved_2of5. The ITF_14 and ITF_6 namespaces themselves have nothing but Enable.
extern const std::string TransmitCheckDigit_ITF_14;
extern const std::string TransmitCheckDigit_ITF_6;
}
namespace ZvdmParameterName::Barcode::Type1D {
// For Type1D there is one Inverse for the whole branch. Under Type2D the leaf is repeated in
// Aztec, DataMatrix and DotCode and is absent from the remaining three namespaces.
extern const std::string Inverse;
}
namespace ZvdmParameterName::Barcode::Type1D::MSI_Plessey {
extern const std::string CheckDigitVerification;
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::Matrix_25 {
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::Plessey {
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::Standard_25 {
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type1D::UCC_EAN_128 {
extern const std::string Enable;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
}
namespace ZvdmParameterName::Barcode::Type1D::UPC {
// UPC is a namespace of its own with one leaf and does not contain UPC_A, UPC_E or UPC_E1. It
// comes first because the dot after "UPC" sorts before the underscore.
extern const std::string ReducedQuietZone;
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_A {
extern const std::string AddOnCodeRequired;
extern const std::string Enable;
extern const std::string Enable2BitsAddendaCode;
extern const std::string Enable5BitsAddendaCode;
extern const std::string TransmitCheckDigit;
extern const std::string TransmitPrecursor;
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_E {
// UPC_E has the six leaves of UPC_A and ExpandToUPC_A in addition. UPC_E1 is far smaller, with
// Enable and TransmitCheckDigit, so it cannot stand in for UPC_E in shared code.
extern const std::string AddOnCodeRequired;
extern const std::string Enable;
extern const std::string Enable2BitsAddendaCode;
extern const std::string Enable5BitsAddendaCode;
extern const std::string ExpandToUPC_A;
extern const std::string TransmitCheckDigit;
extern const std::string TransmitPrecursor;
}
namespace ZvdmParameterName::Barcode::Type1D::UPC_E1 {
extern const std::string Enable;
extern const std::string TransmitCheckDigit;
}
namespace ZvdmParameterName::Barcode::Type2D::Aztec {
extern const std::string Enable;
extern const std::string Inverse;
}
namespace ZvdmParameterName::Barcode::Type2D::Chinese_Sensible_Code {
extern const std::string Enable;
// ForwardBackward is declared in four Type2D namespaces and marked in each of them, while
// SingleTwin in the same four is unmarked. The pair looks parallel, but one half of it has table
// entries and the other does not.
extern const std::string ForwardBackward;  // in no table
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string SingleTwin;
}
namespace ZvdmParameterName::Barcode::Type2D::DataMatrix {
extern const std::string CharacterEncoding;
extern const std::string DisableRectangularSymbols;
extern const std::string Enable;
extern const std::string EnableECIOutput;  // in no table
extern const std::string ForwardBackward;  // in no table
extern const std::string Inverse;
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
// Three spellings exist for mirroring: MirrorImages here, Mirrored in DotCode and MirroredImage
// directly under Barcode. A text search for one of them does not find the others.
extern const std::string MirrorImages;
extern const std::string SingleTwin;
}
namespace ZvdmParameterName::Barcode::Type2D::DotCode {
extern const std::string Enable;
extern const std::string Inverse;
extern const std::string Mirrored;
extern const std::string Prioritize;
}
namespace ZvdmParameterName::Barcode::Type2D::PDF417 {
// PDF417 and QR_Code declare the same seven leaves with the same two marked. DataMatrix contains
// these seven as well and adds three more, so code for the smaller set also works with its path.
extern const std::string CharacterEncoding;
extern const std::string Enable;
extern const std::string EnableECIOutput;  // in no table
extern const std::string ForwardBackward;  // in no table
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string SingleTwin;
}
namespace ZvdmParameterName::Barcode::Type2D::QR_Code {
extern const std::string CharacterEncoding;
extern const std::string Enable;
extern const std::string EnableECIOutput;  // in no table
extern const std::string ForwardBackward;  // in no table
extern const std::string MaxMessageLength;
extern const std::string MinMessageLength;
extern const std::string SingleTwin;
}
namespace ZvdmParameterName::Barcode {
// VideoReverse closes the group because it sorts after the Type1D and Type2D branches. It lies
// directly under Barcode, like Aiming at the top.
extern const std::string VideoReverse;
}

// ---- DigitalIO (181 names)
namespace ZvdmParameterName::DigitalIO::Button::Key1 {
// DigitalIO starts at entry 1017. Its 181 names are 15 for Button, 5 for Input, 3 for
// Miscellaneous, 23 each for Output and Relay, and 112 for Signaler. The keys have just Function,
// while the named buttons have four leaves.
extern const std::string Function;
}
namespace ZvdmParameterName::DigitalIO::Button::Key2 {
extern const std::string Function;
}
namespace ZvdmParameterName::DigitalIO::Button::Key3 {
extern const std::string Function;
}
namespace ZvdmParameterName::DigitalIO::Button::Left {
// Left and Right have Enable_PowerOff in this place, but Trigger has Enable_UnlockTrigger. The
// other three leaves are common to all three buttons, including the separate length that goes with
// TransferString by name.
extern const std::string Enable_PowerOff;
extern const std::string Function;
extern const std::string TransferString;
extern const std::string TransferStringLength;
}
namespace ZvdmParameterName::DigitalIO::Button::Right {
extern const std::string Enable_PowerOff;
extern const std::string Function;
extern const std::string TransferString;
extern const std::string TransferStringLength;
}
namespace ZvdmParameterName::DigitalIO::Button::Trigger {
extern const std::string Enable_UnlockTrigger;
extern const std::string Function;
extern const std::string TransferString;
extern const std::string TransferStringLength;
}
namespace ZvdmParameterName::DigitalIO::Input::No1 {
// Five inputs have one Mode each, and nothing else. The number agrees with the five trigger inputs
// of the buffered, notification and scan modes, whereas the access and auto-read modes use fewer.
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Input::No2 {
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Input::No3 {
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Input::No4 {
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Input::No5 {
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Miscellaneous {
extern const std::string AFIAssignment;
extern const std::string Enable_PLNIO;
extern const std::string Enable_PLNMUX;
}
namespace ZvdmParameterName::DigitalIO::Output::No1::AccessMode {
// Output No1 has nine names spread over four blocks, as AccessMode and ReadEventActivation are
// nested. No2 has the same nine, but No3 has just the three leaves for the offline, online and
// tag-detect states.
extern const std::string AccessActiveTime;
}
namespace ZvdmParameterName::DigitalIO::Output::No1 {
extern const std::string ActiveState;
extern const std::string IdleFlashMode;
extern const std::string IdleMode;
extern const std::string OfflineState;
extern const std::string OnlineState;
}
namespace ZvdmParameterName::DigitalIO::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Output::No1 {
extern const std::string SettlingTime;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Output::No2::AccessMode {
extern const std::string AccessActiveTime;
}
namespace ZvdmParameterName::DigitalIO::Output::No2 {
extern const std::string ActiveState;
extern const std::string IdleFlashMode;
extern const std::string IdleMode;
extern const std::string OfflineState;
extern const std::string OnlineState;
}
namespace ZvdmParameterName::DigitalIO::Output::No2::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Output::No2 {
extern const std::string SettlingTime;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Output::No3 {
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Output {
// These two leaves apply to Output without a number and appear with the same spelling under
// Signaler. A delay set through one path does not name the parameter of the other.
extern const std::string OfflineDelay;
extern const std::string TagDetectActiveTime;
}
namespace ZvdmParameterName::DigitalIO::Relay::No1::AccessMode {
// Relay No1 mirrors the nine names of Output No1. The other relays are reduced: No2 and No3 have
// five names each, without the access, offline, online and tag-detect leaves.
extern const std::string AccessActiveTime;
}
namespace ZvdmParameterName::DigitalIO::Relay::No1 {
extern const std::string ActiveState;
extern const std::string IdleFlashMode;
extern const std::string IdleMode;
extern const std::string OfflineState;
extern const std::string OnlineState;
}
namespace ZvdmParameterName::DigitalIO::Relay::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Relay::No1 {
extern const std::string SettlingTime;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Relay::No2 {
extern const std::string ActiveState;
extern const std::string IdleFlashMode;
extern const std::string IdleMode;
}
namespace ZvdmParameterName::DigitalIO::Relay::No2::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Relay::No2 {
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::DigitalIO::Relay::No3 {
extern const std::string ActiveState;
extern const std::string IdleFlashMode;
extern const std::string IdleMode;
}
namespace ZvdmParameterName::DigitalIO::Relay::No3::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Relay::No3 {
extern const std::string SettlingTime;
}
namespace ZvdmParameterName::DigitalIO::Relay::No4 {
// Relay No4 has four names, all marked, and lacks the ActiveState that No1 to No3 have. A loop
// over relays that needs table entries therefore ends at 3.
extern const std::string IdleFlashMode;  // in no table
extern const std::string IdleMode;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Relay::No4::ReadEventActivation {
extern const std::string AntennaNo;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Relay::No4 {
extern const std::string SettlingTime;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler {
extern const std::string AlarmTimeout;
}
namespace ZvdmParameterName::DigitalIO::Signaler::Buzzer::AccessMode {
// The same five AccessMode leaves are declared for the buzzer and for the blue, green and red
// LEDs. The yellow LED, the traffic light and the vibrator have no such namespace.
extern const std::string AccessActiveTime;
extern const std::string AccessDeniedActiveTime;
extern const std::string AccessDeniedState;
extern const std::string AccessState;
extern const std::string AlarmState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::Buzzer {
// The buzzer has twelve leaves of its own. It shares most of them with the LEDs, but
// ActivationSources is found elsewhere only in Vibrator, and Volume nowhere else.
extern const std::string ActivationSources;
extern const std::string ActivationTime;
extern const std::string ActiveFlashFrequency;
extern const std::string ActiveState;
extern const std::string IdleFlashFrequency;
extern const std::string IdleState;
extern const std::string InputFlashFrequency;
extern const std::string OfflineFlashFrequency;
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
extern const std::string Volume;
}
namespace ZvdmParameterName::DigitalIO::Signaler {
extern const std::string Enable_StartupSignal;
}
namespace ZvdmParameterName::DigitalIO::Signaler::EventSource {
// EventSource has three numbered inputs, fewer than the five under DigitalIO::Input. StartupSignal
// here and Signaler::Enable_StartupSignal just above it are two distinct names.
extern const std::string Input1;
extern const std::string Input2;
extern const std::string Input3;
extern const std::string OfflineDetect;
extern const std::string StartupSignal;
extern const std::string TagDetect;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Blue::AccessMode {
extern const std::string AccessActiveTime;
extern const std::string AccessDeniedActiveTime;
extern const std::string AccessDeniedState;
extern const std::string AccessState;
extern const std::string AlarmState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Blue {
// Blue has eight leaves, while Green and Red have ten, with InputFlashFrequency and
// OfflineFlashFrequency added. Code that loops over the colours has to leave out these two for
// Blue.
extern const std::string ActivationTime;
extern const std::string ActiveFlashFrequency;
extern const std::string ActiveState;
extern const std::string IdleFlashFrequency;
extern const std::string IdleState;
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Green::AccessMode {
extern const std::string AccessActiveTime;
extern const std::string AccessDeniedActiveTime;
extern const std::string AccessDeniedState;
extern const std::string AccessState;
extern const std::string AlarmState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Green {
extern const std::string ActivationTime;
extern const std::string ActiveFlashFrequency;
extern const std::string ActiveState;
extern const std::string IdleFlashFrequency;
extern const std::string IdleState;
extern const std::string InputFlashFrequency;
extern const std::string OfflineFlashFrequency;
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED {
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No1 {
// Numbered LEDs have three leaves each. No1 to No3 have table entries, and No4 to No7 account for
// twelve marked names, so a constant for LED 5 exists although no table holds it.
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No2 {
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No3 {
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No4 {
extern const std::string OfflineState;  // in no table
extern const std::string OnlineState;  // in no table
extern const std::string TagDetectState;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No5 {
extern const std::string OfflineState;  // in no table
extern const std::string OnlineState;  // in no table
extern const std::string TagDetectState;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No6 {
extern const std::string OfflineState;  // in no table
extern const std::string OnlineState;  // in no table
extern const std::string TagDetectState;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::No7 {
extern const std::string OfflineState;  // in no table
extern const std::string OnlineState;  // in no table
extern const std::string TagDetectState;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Red::AccessMode {
extern const std::string AccessActiveTime;
extern const std::string AccessDeniedActiveTime;
extern const std::string AccessDeniedState;
extern const std::string AccessState;
extern const std::string AlarmState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Red {
extern const std::string ActivationTime;
extern const std::string ActiveFlashFrequency;
extern const std::string ActiveState;
extern const std::string IdleFlashFrequency;
extern const std::string IdleState;
extern const std::string InputFlashFrequency;
extern const std::string OfflineFlashFrequency;
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::LED::Yellow {
// Yellow differs from the other colours: it has no flash frequencies and no active or idle state,
// but has activation leaves for input and output events. Its Time leaf is marked.
extern const std::string InputEventActivation;
extern const std::string OfflineState;
extern const std::string OnlineState;
extern const std::string OutputEventActivation;
extern const std::string TagDetectState;
extern const std::string Time;  // in no table
}
namespace ZvdmParameterName::DigitalIO::Signaler {
extern const std::string OfflineDelay;
extern const std::string TagDetectActiveTime;
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight {
// The access states lie directly under TrafficLight, without the AccessMode level used for the
// buzzer and LEDs. Flashing is named by separate leaves ending in Flash, not by a frequency.
extern const std::string AccessDeniedFlash;
extern const std::string AccessDeniedState;
extern const std::string AccessFlash;
extern const std::string AccessState;
extern const std::string ActivationTime;
extern const std::string ActiveFlash;
extern const std::string IdleState;
extern const std::string Mode;
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::DigitalIO::Signaler::TrafficLight {
extern const std::string TagDetectState;
}
namespace ZvdmParameterName::DigitalIO::Signaler::Vibrator {
// The four leaves are a subset of those of the buzzer. Code written for these four can serve both
// signalers, while access, idle and offline handling exists for the buzzer alone.
extern const std::string ActivationSources;
extern const std::string ActivationTime;
extern const std::string ActiveFlashFrequency;
extern const std::string ActiveState;
}

// ---- PowerManagement (8 names)
namespace ZvdmParameterName::PowerManagement {
// PowerManagement starts at entry 1198 and is a single flat block, so each of its names has two
// parts, such as "PowerManagement.Mode". Its PowerOnTime is unrelated by path to those under
// Bluetooth and the HF antenna No1.
extern const std::string AutoPowerOff;
extern const std::string Mode;
extern const std::string PowerOnTime;
extern const std::string RFOnMode;
extern const std::string RFOnTime_Max;
extern const std::string RFOnTime_Min;
// The prefix is written Rf here but RF in the three leaves above. The difference also fixes the
// order, because the capital F sorts before the small f, and a search for one spelling misses the
// other.
extern const std::string RfOffTime;
extern const std::string WakeUpPulse;
}

// ---- Clock (3 names)
namespace ZvdmParameterName::Clock::NetworkTimeProtocol::IPv4 {
// Clock starts at entry 1206. The address lies one level deeper than Mode and TriggerTime, so it
// holds "Clock.NetworkTimeProtocol.IPv4.IPAddress", and there is no IPv6 counterpart.
extern const std::string IPAddress;
}
namespace ZvdmParameterName::Clock::NetworkTimeProtocol {
extern const std::string Mode;
extern const std::string TriggerTime;
}

// ---- PeripheralDevice (30 names)
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter {
// PeripheralDevice starts at entry 1209. Its 30 names are 20 for GatePeopleCounter, 8 for
// LedController and 2 for Output. The counter also has a namespace under
// OperatingMode::NotificationMode, which holds its transmission destination.
extern const std::string AntennaType;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No1::ReadEventActivation {
// Bus addresses 1 to 3 with outputs 1 to 3 give nine blocks with one AntennaNo each. Both numbers
// are part of the namespace path, so they cannot be computed at run time from the constants; a
// table of pointers is needed.
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No2::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr1::Output::No3::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No2::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr2::Output::No3::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No2::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::BusAddr3::Output::No3::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter {
extern const std::string DetectionMode;
extern const std::string DirectionMode;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Mode {
// Mode is a namespace here with three switches, while DetectionMode and DirectionMode above are
// plain strings. The switches are spelled without an underscore after Enable, unlike most Enable
// leaves elsewhere.
extern const std::string EnableGPC;
extern const std::string EnableIO;
extern const std::string EnableNotifyCounter;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::Notify {
extern const std::string Channel;
extern const std::string Enable;
extern const std::string Interface;
}
namespace ZvdmParameterName::PeripheralDevice::GatePeopleCounter::TriggerFilter {
// The limit after the trigger is declared before the limit before the trigger, because "After"
// sorts ahead of "Before". Take care when passing the two to a function that expects them in order
// of time.
extern const std::string TimeLimit_TagDetectionAfterTrigger;
extern const std::string TimeLimit_TagDetectionBeforeTrigger;
}
namespace ZvdmParameterName::PeripheralDevice::LedController {
extern const std::string AlarmColor;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr11::Output::No1::ReadEventActivation {
// The controllers use bus addresses 11 to 17 and have one output each, so seven names follow.
// Address and index differ by 11 for a zero-based loop, and the addresses do not overlap with the
// 1 to 3 of the counter.
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr12::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr13::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr14::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr15::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr16::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::LedController::BusAddr17::Output::No1::ReadEventActivation {
extern const std::string AntennaNo;
}
namespace ZvdmParameterName::PeripheralDevice::Output {
// Output is shared by path with neither the counter nor the LED controller. The pair of leaves
// matches the Buzzer and LED blocks of the Alarm namespaces in OperatingMode.
extern const std::string SettlingMode;
extern const std::string SettlingTime;
}

// ---- SystemTools (4 names)
namespace ZvdmParameterName::SystemTools::Linux {
// The last group takes entries 1239 to 1242 of the vocabulary span. The capital L of the namespace
// matters in practice, since some compilers predefine a lower-case linux as a macro in their GNU
// modes.
extern const std::string FTPServer;
extern const std::string Telnet;
extern const std::string WebServer;
// The lower-case leaf sorts after the capitalised ones. As the last of the 1,243 constants it is
// created last and destroyed first, the reverse of the first name in Device.
extern const std::string ssh;
}
// clang-format on

// Every constant of the vocabulary, in order of creation.
std::span<const std::string* const> ZvdmParameterNameVocabulary();

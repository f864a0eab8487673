// The families, one line each: ZV_FAMILY(<Name>) for the family k<Name>Family, defined in its own
// file, whose steps are Update<Name>. ZV_FAMILY is defined where the list is read: family.h
// declares the families, families.cpp lists them for the engine.
// clang-format off
ZV_FAMILY(Acc)                // acc.cpp
ZV_FAMILY(AccSingleImage)
ZV_FAMILY(AccPartitions)
ZV_FAMILY(Fpga)               // fpga.cpp
ZV_FAMILY(RfcFpga)
ZV_FAMILY(KeyboardController)
ZV_FAMILY(RfcType82)          // rfc_flash_loader.cpp
ZV_FAMILY(RfcType86)
ZV_FAMILY(RfcType89)
ZV_FAMILY(RfcType13)
ZV_FAMILY(RfcType20)
ZV_FAMILY(RfcType43)          // rfc_loader.cpp
ZV_FAMILY(RfcBanks)
ZV_FAMILY(RfcType54)
ZV_FAMILY(RfcType50)
ZV_FAMILY(RfcType64)
ZV_FAMILY(RfcType62)
ZV_FAMILY(ModuleBank)         // module_bank.cpp
ZV_FAMILY(BlType84)           // bootloader.cpp
ZV_FAMILY(BlType89)
ZV_FAMILY(BlType43)
ZV_FAMILY(BlType45)
ZV_FAMILY(BlType64)
ZV_FAMILY(GpcType44)          // accessory.cpp
ZV_FAMILY(GpcType43)
ZV_FAMILY(LedController)
ZV_FAMILY(UpcController)
ZV_FAMILY(WlanKermit)         // wlan.cpp
ZV_FAMILY(WlanType64)
ZV_FAMILY(BarcodeEngine)      // barcode.cpp
ZV_FAMILY(RfcXmodem)          // xmodem.cpp
// clang-format on

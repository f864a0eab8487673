#pragma once
// The controller update procedures. Each takes the update module, returns 0 on every path and
// leaves its outcome in the module's last error (0, or the code of the failure) and its
// `failed` flag. The update driver chooses one per controller record of the firmware file
// by the controller and the reader type (update/update_dispatch.cpp) and stops the run at
// the first non-zero last error.
//
// One file per procedure family in this folder (acc.cpp, ...). A procedure is declared here
// before it is built, so that building it touches only its own file and its dispatch rows.
class ZVDM_FwUpdModule;

using UpdateProcedure = int (*)(ZVDM_FwUpdModule* module);

// ACC (controller 3): every reader type but 44 and 94; 44 and 94 by partitions or one image.
int UpdateAcc(ZVDM_FwUpdModule* module);
int UpdateAccSingleImage(ZVDM_FwUpdModule* module);
int UpdateAccPartitions(ZVDM_FwUpdModule* module);

// FPGA (1) and keyboard controller (5).
int UpdateFpga(ZVDM_FwUpdModule* module);
int UpdateRfcFpga(ZVDM_FwUpdModule* module);
int UpdateKeyboardController(ZVDM_FwUpdModule* module);

// RF controller (2) with the flash loader.
int UpdateRfcType82(ZVDM_FwUpdModule* module);
int UpdateRfcType86(ZVDM_FwUpdModule* module);
int UpdateRfcType89(ZVDM_FwUpdModule* module);
int UpdateRfcType13(ZVDM_FwUpdModule* module);
int UpdateRfcType20(ZVDM_FwUpdModule* module);

// RF controller (2) of the mid-range, long-range and UHF readers; CPU reset and button press.
int UpdateRfcType43(ZVDM_FwUpdModule* module);
int UpdateRfcBanks(ZVDM_FwUpdModule* module);
int UpdateRfcType54(ZVDM_FwUpdModule* module);
int UpdateRfcType50(ZVDM_FwUpdModule* module);
int UpdateRfcType64(ZVDM_FwUpdModule* module);
int UpdateRfcType62(ZVDM_FwUpdModule* module);

// One bank of a multi-bank module (controller types 0x600nn).
int UpdateModuleBank(ZVDM_FwUpdModule* module);

// Bootloader (4).
int UpdateBlType84(ZVDM_FwUpdModule* module);
int UpdateBlType89(ZVDM_FwUpdModule* module);
int UpdateBlType43(ZVDM_FwUpdModule* module);
int UpdateBlType45(ZVDM_FwUpdModule* module);
int UpdateBlType64(ZVDM_FwUpdModule* module);

// Accessories on the reader's peripheral bus: people counters (6, 10) and LED controller (9).
int UpdateGpcType44(ZVDM_FwUpdModule* module);
int UpdateGpcType43(ZVDM_FwUpdModule* module);
int UpdateLedController(ZVDM_FwUpdModule* module);
int UpdateUpcController(ZVDM_FwUpdModule* module);

// WLAN module (8).
int UpdateWlanKermit(ZVDM_FwUpdModule* module);
int UpdateWlanType64(ZVDM_FwUpdModule* module);

// Barcode engine (11).
int UpdateBarcodeEngine(ZVDM_FwUpdModule* module);

// RF controller (2) of every other reader type, through the bootloader terminal (XMODEM).
int UpdateRfcXmodem(ZVDM_FwUpdModule* module);

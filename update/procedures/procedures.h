#pragma once
// The controller update procedures. Each takes the session the engine made for it (never the
// update module: what it may do to the reader and to the run is what the session offers), returns
// 0 on every path and leaves its outcome in the session's result (0, or the code of the failure)
// and its `failed` flag. The update driver chooses one per controller record of the firmware file
// by the controller and the reader type (update/update_dispatch.cpp) and stops the run at
// the first non-zero last error.
//
// One file per procedure family in this folder (acc.cpp, ...). A procedure is declared here
// before it is built, so that building it touches only its own file and its dispatch rows.
class TransferSession;

using UpdateProcedure = int (*)(TransferSession& s);

// ACC (controller 3): every reader type but 44 and 94; 44 and 94 by partitions or one image.
int UpdateAcc(TransferSession& s);
int UpdateAccSingleImage(TransferSession& s);
int UpdateAccPartitions(TransferSession& s);

// FPGA (1) and keyboard controller (5).
int UpdateFpga(TransferSession& s);
int UpdateRfcFpga(TransferSession& s);
int UpdateKeyboardController(TransferSession& s);

// RF controller (2) with the flash loader.
int UpdateRfcType82(TransferSession& s);
int UpdateRfcType86(TransferSession& s);
int UpdateRfcType89(TransferSession& s);
int UpdateRfcType13(TransferSession& s);
int UpdateRfcType20(TransferSession& s);

// RF controller (2) of the mid-range, long-range and UHF readers; CPU reset and button press.
int UpdateRfcType43(TransferSession& s);
int UpdateRfcBanks(TransferSession& s);
int UpdateRfcType54(TransferSession& s);
int UpdateRfcType50(TransferSession& s);
int UpdateRfcType64(TransferSession& s);
int UpdateRfcType62(TransferSession& s);

// One bank of a multi-bank module (controller types 0x600nn).
int UpdateModuleBank(TransferSession& s);

// Bootloader (4).
int UpdateBlType84(TransferSession& s);
int UpdateBlType89(TransferSession& s);
int UpdateBlType43(TransferSession& s);
int UpdateBlType45(TransferSession& s);
int UpdateBlType64(TransferSession& s);

// Accessories on the reader's peripheral bus: people counters (6, 10) and LED controller (9).
int UpdateGpcType44(TransferSession& s);
int UpdateGpcType43(TransferSession& s);
int UpdateLedController(TransferSession& s);
int UpdateUpcController(TransferSession& s);

// WLAN module (8).
int UpdateWlanKermit(TransferSession& s);
int UpdateWlanType64(TransferSession& s);

// Barcode engine (11).
int UpdateBarcodeEngine(TransferSession& s);

// RF controller (2) of every other reader type, through the bootloader terminal (XMODEM).
int UpdateRfcXmodem(TransferSession& s);

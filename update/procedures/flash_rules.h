#pragma once
// What a family's requests do to its controller's flash: the part of a family's description that
// the run's record of outcomes reads (update/flash_record.h). A family writes its FlashRules
// beside its steps; the record, not the family, works out from them what a run left. The steps
// several families share are at the end of this file.
#include <cstdint>
#include <span>

#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_frame.h"
#include "update/update_errors.h"

// How a request reaches the controller.
enum class FlashRoad : uint8_t {
    Frame,     // a 0x0F transfer frame to one of the reader's controllers (by its function)
    Tunnel,    // a 0x0F frame to a device behind the reader, inside host command 0x9F
    Command,   // a host command (by its command byte)
    Terminal,  // the bootloader's text terminal (by a TerminalEvent)
};

// What the bytes on the bootloader terminal are, as FlashRecord tells them apart.
enum TerminalEvent : uint8_t {
    kTerminalLine = 1,   // a command typed and ended (the step's `text`)
    kTerminalBlock = 2,  // an XMODEM block
    kTerminalEnd = 3,    // EOT; its good answer is ACK
    // What the terminal says after the end, until the next command is typed; good: it holds the
    // step's `text` and no "FAIL" or "ERROR"; refused: it holds one of them, before or after the
    // `text`, whichever read brought it.
    kTerminalFlashAnswer = 4,
};

// What a request does to the flash of the controller; bits.
enum FlashEffect : uint8_t {
    kFlashNone = 0,
    kFlashErases = 1 << 0,     // once it went out: the flash may be deleted
    kFlashWrites = 1 << 1,     // once it went out: the flash may be partly written
    kFlashHandsOver = 1 << 2,  // once it went out: the controller has the whole image to install
    kFlashEndsImage = 1 << 3,  // its good answer: the whole image is in (not confirmed yet)
    kFlashConfirms = 1 << 4,   // its good answer: the reader says the image is written whole
    // Its good answer: the controller restarted into its flash. A refusal leaves the image
    // unconfirmed (the version the reader tells after the run decides).
    kFlashRestarts = 1 << 5,
};

struct FlashStep {
    FlashRoad road = FlashRoad::Frame;
    // Frame, Tunnel: the function; Command: the command byte; Terminal: the TerminalEvent.
    uint8_t code = 0;
    uint8_t effect = 0;  // FlashEffect bits
    // An upload frame without the more-flag (the image's last packet): in place of `effect`.
    uint8_t lastEffect = 0;
    // The code a run owes when this step's good answer did not come and nothing else failed.
    int failCode = 0;
    // kTerminalLine: the command; kTerminalFlashAnswer: the word that says the flash is done.
    const char* text = nullptr;
};

// One family of procedures.
struct FlashRules {
    // Frame: the target byte of the controller; a frame to another target changes nothing of it.
    uint8_t target = 0;
    std::span<const FlashStep> steps;
    // Tunnel: the device type in the reader's peripheral list; every such device takes the image.
    uint8_t accessoryType = 0;
    // The controller's restart leaves the reader up (the keyboard controller restarts alone).
    bool restartKeepsReader = false;
    // What to do about an erased flash; nullptr: kIncompleteAdvice.
    const char* erasedAdvice = nullptr;
    // The wait for the reader after the family's restart by host command (the CPU reset), where
    // the driver sends that restart once more; Count: none.
    ReaderWait restartWait = ReaderWait::Count;
    // The controller is usable only once its procedure has ended (the barcode engine's
    // configuration reset after its install, an accessory's restart): a stop waits for that once
    // its flash was touched.
    bool holdsToEnd = false;
};

// What to do about a controller left incomplete.
inline constexpr const char* kIncompleteAdvice = "its flash may be incomplete, please run the update again";

// ---- steps several families share -------------------------------------------------------------

// Delete, packets written as they come, and the reset of the target that confirms the image and
// restarts it (RF controllers through their loader, the keyboard controller, the bootloaders).
inline constexpr FlashStep kLastPacketSteps[] = {
    {FlashRoad::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Frame, FUNCTION_UPLOAD, kFlashWrites, kFlashWrites | kFlashEndsImage},
    {FlashRoad::Frame, FUNCTION_RESET, kFlashConfirms | kFlashRestarts, kFlashConfirms | kFlashRestarts,
     UPD_ERR_RESET},
};
// The image is handed over whole with the start of the internal update, which installs it (the
// WLAN module fed with Kermit packets, the barcode engine).
inline constexpr FlashStep kInstallerSteps[] = {
    {FlashRoad::Frame, FUNCTION_DELETE, kFlashErases, kFlashErases},
    {FlashRoad::Frame, FUNCTION_RESET, kFlashHandsOver | kFlashConfirms | kFlashRestarts,
     kFlashHandsOver | kFlashConfirms | kFlashRestarts, UPD_ERR_RESET},
};
// The RF controller through the reader's flash loader, whichever loader family sends it
// (rfc_loader.cpp, rfc_flash_loader.cpp).
inline constexpr FlashRules kRfcLoaderFlash{.target = TARGET_RFC, .steps = kLastPacketSteps};

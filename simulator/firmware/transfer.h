#pragma once
// The firmware transfer of host command 0x0F as the simulated reader receives it.
//
// Request body: target, function, flags, two parameter bytes (big-endian), data. Activate
// frames of a few update procedures end after the function or the flags byte, so the body
// holds 2 to 5 header bytes; every other function carries all five.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::sim::fw {

inline constexpr uint8_t kCmdFirmwareTransfer = 0x0F;

// Controller addressed by a frame.
inline constexpr uint8_t kTargetFpga = 0x01;
inline constexpr uint8_t kTargetAcc = 0x02;
inline constexpr uint8_t kTargetRfc = 0x03;
inline constexpr uint8_t kTargetBootloader = 0x04;
inline constexpr uint8_t kTargetKeyboard = 0x05;
inline constexpr uint8_t kTargetWlan = 0x06;        // WLAN module of reader type 64
inline constexpr uint8_t kTargetWlanKermit = 0x08;  // WLAN module fed with Kermit packets
inline constexpr uint8_t kTargetBarcode = 0x0B;
inline constexpr uint8_t kTargetGpc = 0x0D;  // accessories behind the peripheral bus
inline constexpr uint8_t kTargetLed = 0x0E;
inline constexpr uint8_t kTargetUpc = 0x0F;

// What a frame asks the target to do.
inline constexpr uint8_t kFnActivate = 0x01;
inline constexpr uint8_t kFnDelete = 0x02;
inline constexpr uint8_t kFnUpload = 0x03;
inline constexpr uint8_t kFnReset = 0x04;  // also "start internal update" of some targets
inline constexpr uint8_t kFnUpdateFlash = 0x05;
inline constexpr uint8_t kFnStartUpdate = 0x06;

// Upload flags: set on every packet but the last.
inline constexpr uint8_t kFlagMorePackets = 0x80;

// Statuses the transfer answers with, besides 0x00, busy (0x0F) and text pieces (0x94).
inline constexpr uint8_t kStatusTransferError = 0x17;  // out of order, wrong packet number or flags
inline constexpr uint8_t kStatusBootloaderError = 0x18;
// Unknown target or function, or an activate form the target does not take: 0x11
// (kStatusParameterRange). A packet of a wrong size or an image too big for the flash:
// 0x81 (kStatusLengthError).

// "acc", "rfc", ... for a target byte; nullptr for a byte no controller uses.
const char* TargetName(uint8_t target);
std::optional<uint8_t> TargetFromName(const std::string& name);
// "activate", "delete", "upload", "reset", "flash", "start".
const char* FunctionName(uint8_t function);
std::optional<uint8_t> FunctionFromName(const std::string& name);

// Flags and parameter bytes belong to the activate and upload frames; every other frame
// (delete, update flash, reset, start) carries 00 in them. False for a frame that does not.
bool FlagsFitFunction(uint8_t function, uint8_t flags, uint16_t parameter);

struct TransferRequest {
    uint8_t target = 0;
    uint8_t function = 0;
    size_t headerBytes = 0;  // 2..5: how many of target, function, flags, P1, P2 came
    uint8_t flags = 0;
    uint16_t parameter = 0;  // P1 P2, big-endian
    const uint8_t* data = nullptr;
    size_t dataSize = 0;

    bool FullHeader() const { return headerBytes == 5; }
};

// Takes a request body apart; false when it is shorter than target and function, or when
// data follow an incomplete header.
bool ParseTransferRequest(const std::vector<uint8_t>& body, TransferRequest& out);

// What a target announces and how it behaves while it flashes; tests and the program
// choose them per target byte (ReaderOptions::transfer).
struct TransferSettings {
    // Packet length of the activate answer; default: the largest the target's update
    // procedure takes. Any value goes, 0 and oversized ones included, so a host can be
    // tested against a reader that announces nonsense.
    std::optional<uint16_t> packetLength;
    uint16_t maxTimeoutMs = 5000;  // maximum time-out of the activate answer
    // Data of the activate answer in place of packet length and time-out: a reader that
    // answers too short (or too long) for a host to take apart.
    std::optional<std::vector<uint8_t>> activateAnswer;
    uint32_t flashBusyPolls = 3;  // update-flash polls answered busy before the texts
    // Text pieces of the update-flash poll, one 0x94 answer each; default: two lines
    // naming the bytes written and the check.
    std::optional<std::vector<std::string>> flashTexts;
    std::string flashDoneText;                 // data of the final 0x00 answer
    size_t flashCapacity = 32u * 1024 * 1024;  // the most bytes one upload may hold
    // Room of the upload whose pages are made present at the activate and then kept that far
    // ahead of the packets. A little by default: many readers of one process activating at once
    // then do not each fault in a whole capacity together, which holds the process's memory map
    // for as long and keeps every reader of it from answering. A benchmark that times the
    // packets alone asks for the whole capacity, so that no packet of its window waits for pages.
    size_t presentAhead = 4u * 1024 * 1024;
    // Readers whose update waits for the user's button (input bit 0 of host command 0x74):
    // the input query, counted from 1 since the reader's last boot, from which on the button
    // reads pressed; none: never pressed.
    std::optional<uint32_t> buttonPressedAtQuery;
    // The input query answers status 0x10 until the host has reset the CPU (0x63).
    bool cpuResetNeeded = false;
    // Status of the flash loader's start (host command 0x55) where the target has a loader:
    // 0, or 0x10 (started, with the configuration at its factory defaults).
    uint8_t loaderStartStatus = 0;
    // Data of the answers to given upload packets (by their number since the activate, from
    // 1), in place of the target's own: a module behind the reader that answers a packet
    // with something else (the Kermit answers of a WLAN module).
    std::map<uint32_t, std::vector<uint8_t>> uploadAnswers;
};

}  // namespace zv::sim::fw

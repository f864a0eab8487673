#pragma once
// The host commands every simulated reader answers: baud probe, resets, version and
// reader information, RF field, diagnostics, inputs, configuration blocks and the
// piggyback channel to peripheral devices. The authentication gate (0xAE) belongs to
// the reader itself.
#include <cstdint>
#include <map>

#include "simulator/simulated_reader.h"

namespace zv::sim {

inline constexpr uint8_t kCmdGetBaud = 0x52;
inline constexpr uint8_t kCmdCpuReset = 0x63;
inline constexpr uint8_t kCmdSystemReset = 0x64;
inline constexpr uint8_t kCmdSoftVersion = 0x65;
inline constexpr uint8_t kCmdReaderInfo = 0x66;
inline constexpr uint8_t kCmdRfOnOff = 0x6A;
inline constexpr uint8_t kCmdReadDiagnostic = 0x6E;
inline constexpr uint8_t kCmdReadInput = 0x74;
inline constexpr uint8_t kCmdReadConfBlock = 0x80;
inline constexpr uint8_t kCmdWriteConfBlock = 0x81;
inline constexpr uint8_t kCmdReadConfiguration = 0x8A;
inline constexpr uint8_t kCmdWriteConfiguration = 0x8B;
inline constexpr uint8_t kCmdPiggyback = 0x9F;
inline constexpr uint8_t kCmdReaderAuth = 0xAE;

void InstallStandardCommands(std::map<uint8_t, CommandHandler>& handlers);

// The answer of one peripheral device to a tunnelled command (reader-information modes
// 0x00, 0x10, 0x60; diagnostic modes 0x04, 0xE0).
HostReply PeripheralAnswer(const PeripheralDevice& device, const HostRequest& inner);

}  // namespace zv::sim

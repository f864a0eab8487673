/*
 * Ties target bytes to the factories that build them, and lists the installers for the commands
 * outside the transfer. FirmwareSide walks the target table when a reader is made, calls each
 * factory with the same setup and keeps the targets that come back non-null. A new target
 * therefore needs its factory declared here and a row in the table.
 */
#include "simulator/firmware/registry.h"

namespace zv::sim::fw {

// The factories, each in the file of its target.
std::unique_ptr<Target> MakeAccTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeBarcodeTarget(const TargetSetup& setup);
void InstallBarcodeCommands(SimulatedReader& reader, const std::vector<Procedure>& row);
void InstallBootloaderTerminal(SimulatedReader& reader, const std::vector<Procedure>& row);
std::unique_ptr<Target> MakeBootloaderTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeFpgaTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeRfcTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeKeyboardTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeWlanType64Target(const TargetSetup& setup);
std::unique_ptr<Target> MakeWlanKermitTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeGpcGatewayTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeLedGatewayTarget(const TargetSetup& setup);
std::unique_ptr<Target> MakeUpcGatewayTarget(const TargetSetup& setup);

namespace {

// One line per target; its factory decides from the reader's profile and dispatch row
// whether this reader has the controller.
constexpr TargetEntry kRegistry[] = {
    {kTargetFpga, MakeFpgaTarget},
    {kTargetAcc, MakeAccTarget},
    {kTargetBootloader, MakeBootloaderTarget},
    {kTargetRfc, MakeRfcTarget},
    {kTargetKeyboard, MakeKeyboardTarget},
    {kTargetWlan, MakeWlanType64Target},
    {kTargetWlanKermit, MakeWlanKermitTarget},
    {kTargetBarcode, MakeBarcodeTarget},
    {kTargetGpc, MakeGpcGatewayTarget},
    {kTargetLed, MakeLedGatewayTarget},
    {kTargetUpc, MakeUpcGatewayTarget},
};

// Installers work on the reader itself and return nothing, so unlike a factory they can't report
// that they declined.
constexpr CommandInstaller kCommands[] = {
    InstallBarcodeCommands,
    InstallBootloaderTerminal,
};

}  // namespace

// The span views a constant array of static lifetime, so callers may keep it, and its length
// follows the table.
std::span<const TargetEntry> RegisteredTargets() {
    return kRegistry;
}

std::span<const CommandInstaller> RegisteredCommands() {
    return kCommands;
}

}  // namespace zv::sim::fw

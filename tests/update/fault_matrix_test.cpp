// Faults of the reader at each step of an update, through the update module as a caller runs
// it: every fault the simulated reader can make at the activate, upload, flash and reboot
// steps, and a cancel at each step. Each row ends with its error code within its bound, the
// update log kept with the error text, the reader answering again (after a power cycle where
// the fault took it down for good), and the same update run again on the same reader
// succeeding. One table, one test body.
//
// Then a cancel in each wait of each family with a further record behind it in the file:
// nothing of the further record reaches the reader; and the RF controllers whose loader reset
// breaks a TCP connection with an ACC record behind them on TCP/IP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "matrix_fixture.h"
#include "simulator/firmware/bootloader_terminal.h"
#include "simulator/firmware/transfer.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;

enum Step : uint8_t { kActivate, kUpload, kFlash, kReboot, kSteps };
constexpr const char* kStepNames[kSteps] = {"Activate", "Upload", "Flash", "Reboot"};

// A procedure under test: its reader, its record, and per step the command a fault selects
// and the progress text on which a cancel is given.
struct Subject {
    const char* name;
    uint16_t readerType;
    ControllerType controller;
    Controller flash;
    uint8_t target;  // the transfer target the procedure talks to (0: none)
    const char* selector[kSteps];
    const char* cancelOn[kSteps];
    double timeScale = kProcedureTimeScale;
    void (*record)(FirmwareControllerRecord& record) = nullptr;  // what the record names beyond the image
    bool format20 = true;                                        // the file's format: 2.0, else 1.3
    uint16_t packetLength = 1024;  // what the reader offers, within what the procedure takes
    // What the procedure needs of its reader and its file beyond the common ones.
    void (*reader)(zv::sim::ReaderOptions& options) = nullptr;
    void (*started)(ProcedureRig& rig) = nullptr;  // before each run, once the reader is up
    void (*criteria)(FirmwareFileCriteria& criteria) = nullptr;
    std::vector<uint8_t> (*fileImage)(const std::vector<uint8_t>& image) = nullptr;  // default: the image
    // Where the image lands and the version the updated part runs, when not the controller's
    // flash and the version the reader reports.
    std::vector<uint8_t> (*landed)(ProcedureRig& rig) = nullptr;
    zv::sim::Version (*runs)(ProcedureRig& rig) = nullptr;
};

// The image of every row: several packets of each procedure's transfer.
constexpr size_t kImageBytes = 5000;

const Subject kAcc{
    "Acc",
    45,
    CONTROLLER_ACC,
    Controller::Acc,
    zv::sim::fw::kTargetAcc,
    {"0x0F/acc/activate", "0x0F/acc/upload#2", "0x0F/acc/flash", "0x0F/acc/reset"},
    {"1. Step: Activate File Upload...", "2. Step: Upload Data...", "3. Step: Update Flash...",
     "4. Step: Reset ACC..."},
};

// An RF controller updated through its flash loader; its upload step flashes as it goes, the
// flash step is the delete before it.
const Subject kRfcLoader{
    "RfcType86",
    86,
    CONTROLLER_RFC,
    Controller::Rfc,
    zv::sim::fw::kTargetRfc,
    {"0x0F/rfc/activate", "0x0F/rfc/upload#2", "0x0F/rfc/delete", "0x0F/rfc/reset"},
    {"2. Step: Activate File Upload...", "4. Step: Upload and flash Data...", "3. Step: Delete Flash...",
     "5. Step: Reset Bootloader..."},
    kProcedureTimeScale,
    nullptr,
    false,
    256,
};

// The WLAN module fed with Kermit packets; its reset starts the module's internal update. The
// uploads run with half the module's longest time-out, the reboot wait is three minutes: a
// slower clock keeps every answer window at a second of real time.
const Subject kWlanKermit{
    "WlanKermit",
    140,
    CONTROLLER_WLAN,
    Controller::Wlan,
    zv::sim::fw::kTargetWlanKermit,
    {"0x0F/wlan-kermit/activate", "0x0F/wlan-kermit/upload", "0x0F/wlan-kermit/delete",
     "0x0F/wlan-kermit/reset"},
    {"1. Step: Activate File Upload...", "3. Step: Upload and flash Data...", "2. Step: Delete Flash...",
     "4. Step: Start internal Update..."},
    0.04,
    [](FirmwareControllerRecord& r) { r.firmwareFile = "wlan.fw.bin"; },
};

// The WLAN module of type 64: each packet written as it comes, the start of its internal update
// confirms the image and restarts the reader once the module is done. The uploads run with half
// the module's longest time-out: a slower clock keeps a second of real time for each answer.
const Subject kWlanType64{
    "WlanType64",
    64,
    CONTROLLER_WLAN,
    Controller::Wlan,
    zv::sim::fw::kTargetWlan,
    {"0x0F/wlan/activate", "0x0F/wlan/upload#2", "0x0F/wlan/delete", "0x0F/wlan/start"},
    {"1. Step: Activate File Upload...", "3. Step: Upload and flash Data...", "2. Step: Delete Flash...",
     "4. Step: Start internal Update..."},
    0.04,
};

// The RF controller's bootloader terminal (reader type 80): the loader start, the XMODEM
// transfer, the wait for the flash and the CPU reset; its answer windows keep a second of
// real time whatever the clock. The flash keeps the last block's filler.
const Subject kXmodem{
    "Xmodem",
    80,
    CONTROLLER_RFC,
    Controller::Rfc,
    0,
    {"0x55", "", "", "0x63"},
    {"1. Step: Start the Flash Loader in the Reader...", "FLASHALL", "Flash of memory",
     "Executing a Reader Reset"},
    kTerminalTimeScale,
    nullptr,
    true,
    1024,
    nullptr,
    [](ProcedureRig& rig) { zv::sim::fw::SetBootloaderTerminal(rig.Reader(), {}); },
    [](FirmwareFileCriteria& c) {
        c.hasOptional = 1;
        c.optionalEntries = {"MODEL=C"};
    },
    nullptr,
    [](ProcedureRig& rig) {
        auto flash = rig.Reader().FlashImage(Controller::Rfc);
        if (flash.size() > kImageBytes) flash.resize(kImageBytes);
        return flash;
    },
};

// The same terminal on a reader that also speaks the frames of the firmware transfer, so that
// an ACC record can follow the RF controller's.
const Subject kXmodemType61{
    "XmodemType61",
    61,
    CONTROLLER_RFC,
    Controller::Rfc,
    0,
    {"0x55", "", "", "0x63"},
    {"1. Step: Start the Flash Loader in the Reader...", "FLASHALL", "Flash of memory",
     "Executing a Reader Reset"},
    kTerminalTimeScale,
    nullptr,
    true,
    1024,
    nullptr,
    kXmodem.started,
    // A file for type 61 names the ports it serves.
    [](FirmwareFileCriteria& c) {
        c.hasPortTypes = 1;
        c.portTypes = PORT_TYPE_SERIAL | PORT_TYPE_USB;
    },
    nullptr,
    kXmodem.landed,
};

// The barcode engine: records of the image one frame each, its internal update polled while
// it answers busy (once, with a pause of 5 s), the reconnect after its reboot. After the
// reconnect the procedure's own "Timeout" of 5 s must be a second of real time: the clock
// runs at a fifth, and the engine's longest time-out is those 5 s too.
const Subject kBarcode{
    "Barcode",
    396,
    CONTROLLER_BC,
    Controller::Barcode,
    zv::sim::fw::kTargetBarcode,
    {"0x0F/bc/activate", "0x0F/bc/upload#2", "0x0F/bc/delete", "0x0F/bc/reset"},
    {"1. Step: Activate File Upload...", "3. Step: Upload and flash Data...", "2. Step: Delete Flash...",
     "4. Step: Start internal Update..."},
    0.2,
    nullptr,
    true,
    1024,
    [](zv::sim::ReaderOptions& o) {
        o.transfer[zv::sim::fw::kTargetBarcode].maxTimeoutMs = 5000;
        o.transfer[zv::sim::fw::kTargetBarcode].flashBusyPolls = 1;
    },
    nullptr,
    nullptr,
    [](const std::vector<uint8_t>& payload) { return BarcodeEngineImage(payload); },
};

// An RF controller through the loader of the mid-range readers: the loader start costs the TCP
// connection, the loader writes each packet as it comes, and its reset restarts the reader. The
// reconnection after the loader start keeps a second of real time at a twenty-fifth of the clock.
const Subject kRfcType43{
    "RfcType43",
    43,
    CONTROLLER_RFC,
    Controller::Rfc,
    zv::sim::fw::kTargetRfc,
    {"0x0F/rfc/activate", "0x0F/rfc/upload#2", "0x0F/rfc/delete", "0x0F/rfc/reset"},
    {"2. Step: Activate File Upload...", "4. Step: Upload and flash Data...", "3. Step: Delete Flash...",
     "5. Step: Reset Bootloader..."},
    0.04,
    nullptr,
    true,
    256,
};

// A bootloader: its last packet writes the flash, its reset restarts the reader.
const Subject kBootloader{
    "Bootloader",
    45,
    CONTROLLER_BL,
    Controller::Bootloader,
    zv::sim::fw::kTargetBootloader,
    {"0x0F/bl/activate", "0x0F/bl/upload#2", "0x0F/bl/delete", "0x0F/bl/reset"},
    {"1. Step: Activate File Upload...", "3. Step: Upload and flash Data...", "2. Step: Delete Flash...",
     "4. Step: Reset Bootloader..."},
};

// The RF controller and FPGA of type 44 (and 94) as one image: the update-flash frame writes
// and confirms it, the reset of the target memory restarts the reader into it.
const Subject kRfcFpga{
    "RfcFpga",
    44,
    CONTROLLER_FPGA,
    Controller::Fpga,
    zv::sim::fw::kTargetFpga,
    {"0x0F/fpga/activate", "0x0F/fpga/upload#2", "0x0F/fpga/flash", "0x0F/fpga/reset"},
    {"1. Step: Activate File Upload...", "3. Step: Upload data...", "4. Step: Update Flash...",
     "5. Step: Reset target memory..."},
};
const Subject kRfcFpga94{
    "RfcFpga94",
    94,
    CONTROLLER_FPGA,
    Controller::Fpga,
    zv::sim::fw::kTargetFpga,
    {"0x0F/fpga/activate", "0x0F/fpga/upload#2", "0x0F/fpga/flash", "0x0F/fpga/reset"},
    {"1. Step: Activate File Upload...", "3. Step: Upload data...", "4. Step: Update Flash...",
     "5. Step: Reset target memory..."},
};

// The FPGA of its own (type 43): the reset of its target memory confirms the image, the CPU
// reset that the record asks for restarts the reader into it.
const Subject kFpga{
    "Fpga",
    43,
    CONTROLLER_FPGA,
    Controller::Fpga,
    zv::sim::fw::kTargetFpga,
    {"0x0F/fpga/activate", "0x0F/fpga/upload#2", "0x0F/fpga/delete", "0x63"},
    {"1. Step: Activate File Upload...", "3. Step: Upload data...", "2. Step: Delete target memory...",
     "5. Step: Reset RFC..."},
    kProcedureTimeScale,
    [](FirmwareControllerRecord& r) { r.rfcReset = 1; },
};

// An accessory behind the reader (the LED controller of type 43), reached through host
// command 0x9F: the calls counted from the loader start (1), the activate (2), the delete
// (3) and the 20 packets of 256 bytes (4 to 23) to its reset (24); its restart window of 20 s
// keeps a second of real time.
constexpr uint8_t kLedAddress = 3;
const Subject kAccessoryLed{
    "Led",
    43,
    CONTROLLER_LED,
    Controller::Rfc,
    0,
    {"0x9F", "0x9F", "0x9F", "0x9F"},
    {"2. Step: Activate File Upload...", "4. Step: Upload and flash Data...", "3. Step: Delete Flash...",
     "5. Step: Reset Bootloader of LED-Controller..."},
    0.05,
    nullptr,
    true,
    1024,
    [](zv::sim::ReaderOptions& o) {
        o.peripherals = {AccessoryDevice(zv::sim::kLedController, kLedAddress)};
    },
    // An accessory that a run left restarting answers again before the next run.
    [](ProcedureRig& rig) {
        EXPECT_TRUE(zvtest::WaitUntil([&rig] {
            const auto d = AccessoryAt(rig, kLedAddress);
            return d && zv::os::NowMs() >= d->update.upAtMs;
        }));
    },
    nullptr,
    nullptr,
    [](ProcedureRig& rig) { return AccessoryFlash(rig, kLedAddress); },
    [](ProcedureRig& rig) { return AccessoryVersion(rig, kLedAddress); },
};

std::vector<uint8_t> Landed(const Subject& subject, ProcedureRig& rig) {
    return subject.landed ? subject.landed(rig) : rig.Reader().FlashImage(subject.flash);
}

zv::sim::Version Runs(const Subject& subject, ProcedureRig& rig) {
    return subject.runs ? subject.runs(rig) : ReportedVersion(rig, subject.flash);
}

// The bootloader terminal with a fault.
template <void (*kFault)(zv::sim::fw::TerminalOptions&)>
void Terminal(ProcedureRig& rig) {
    zv::sim::fw::TerminalOptions options;
    kFault(options);
    zv::sim::fw::SetBootloaderTerminal(rig.Reader(), options);
}
void SilentAfterFlashAll(zv::sim::fw::TerminalOptions& o) {
    o.silentAfterFlashAll = true;
}
void ErrorLine(zv::sim::fw::TerminalOptions& o) {
    o.errorText = "error: flash is locked";
}
void NakForEver(zv::sim::fw::TerminalOptions& o) {
    o.nakBlock = 2;
    o.nakTimes = UINT32_MAX;
}
void ReceiverCancels(zv::sim::fw::TerminalOptions& o) {
    o.cancelBlock = 2;
}

// One row: the fault (kind and its arguments in the simulated reader's rule form, applied to
// every call of the step's command unless it names its calls; nullptr: a cancel), the code
// the run ends with, and whether the fault took the reader down for good (or left it in its
// bootloader terminal) so that it is switched off and on. A fault the rule form cannot say is
// set up on the reader by `setUp`, and `fault` names it.
struct FaultRow {
    const Subject* subject;
    Step step;
    const char* fault;
    int code;
    bool down = false;
    TransportKind kind = TransportKind::Tcp;
    void (*setUp)(ProcedureRig& rig) = nullptr;
    // The controller's outcome the run tells (OutcomeName); nullptr: whatever its flash allows.
    const char* outcome = nullptr;
};

// A frame that erases, carried out and then answered with a bootloader error: the flash is gone
// whatever the answer says, and the controller is told erased.
constexpr const char* kErasedThenRefused = "done-status:0x18@1x0";
// An answer that comes after the frame's time-out and the probes after it (the reader announces
// 65.5 s: twice that and a probe's window), carried out before the reader restarts.
constexpr const char* kFarTooLate = "late:150000@1x1";

const FaultRow kRows[] = {
    {&kAcc, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION},
    {&kAcc, kActivate, "badcheck@1x0", UPD_ERR_ACTIVATION},
    {&kAcc, kActivate, "status:0x84@1x0", UPD_ERR_ACTIVATION},
    {&kAcc, kActivate, "busy@1x0", UPD_ERR_ACTIVATION},
    {&kAcc, kActivate, "drop", UPD_ERR_ACTIVATION},
    {&kAcc, kActivate, "never", UPD_ERR_ACTIVATION, true},
    {&kAcc, kActivate, nullptr, UPD_ERR_CANCELED},

    {&kAcc, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD},
    {&kAcc, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD, false, TransportKind::Serial},
    {&kAcc, kUpload, "badcheck@1x0", UPD_ERR_UPLOAD},
    {&kAcc, kUpload, "status:0x84@1x0", UPD_ERR_UPLOAD},
    {&kAcc, kUpload, "busy@1x0", UPD_ERR_UPLOAD},
    {&kAcc, kUpload, "drop", UPD_ERR_UPLOAD},
    {&kAcc, kUpload, "drop", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kAcc, kUpload, "never", UPD_ERR_UPLOAD, true},
    {&kAcc, kUpload, nullptr, UPD_ERR_CANCELED},

    {&kAcc, kFlash, "noanswer@1x0", UPD_ERR_WAIT_FLASH},
    {&kAcc, kFlash, "badcheck@1x0", UPD_ERR_WAIT_FLASH},
    {&kAcc, kFlash, "status:0x84@1x0", UPD_ERR_WAIT_FLASH},
    {&kAcc, kFlash, "busy@1x0", UPD_ERR_WAIT_FLASH},
    {&kAcc, kFlash, "drop", UPD_ERR_WAIT_FLASH},
    {&kAcc, kFlash, "never", UPD_ERR_WAIT_FLASH, true},
    {&kAcc, kFlash, nullptr, UPD_ERR_CANCELED},

    // A reset whose answer did not come goes to the reboot wait: the version the reader tells
    // then decides. One the reader did not take leaves the new image in the flash and the old
    // one running; one it took, whose answer came damaged, is an update.
    {&kAcc, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "not-running"},
    {&kAcc, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Serial, nullptr, "not-running"},
    {&kAcc, kReboot, "badcheck@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kAcc, kReboot, "badcheck@1x0", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kAcc, kReboot, "status:0x84@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "busy@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "drop", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "not-running"},
    // Down for good at the reset: the image is confirmed whole, and the reader, not back, tells
    // nothing of what it runs.
    {&kAcc, kReboot, "never", UPD_ERR_RECONNECT, true, TransportKind::Tcp, nullptr, "not-running"},
    // The reset is answered and the reader never comes back: the wait for it gives up.
    {&kAcc, kReboot, "gone", UPD_ERR_RECONNECT, true},
    {&kAcc, kReboot, "gone", UPD_ERR_RECONNECT, true, TransportKind::Serial},
    {&kAcc, kReboot, "gone", UPD_ERR_ENUMERATION, true, TransportKind::Usb},
    // The image is in the flash and the reset under way: the ACC is restarted with it and the
    // reader waited for before the cancel takes effect; the run ends as its one record did.
    {&kAcc, kReboot, nullptr, 0},

    {&kRfcLoader, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kRfcLoader, kActivate, "badcheck@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kRfcLoader, kActivate, "status:0x84@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kRfcLoader, kActivate, "busy@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kRfcLoader, kActivate, "drop", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kRfcLoader, kActivate, "never", UPD_ERR_ACTIVATION, true, TransportKind::Usb},
    {&kRfcLoader, kActivate, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kRfcLoader, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kRfcLoader, kUpload, "badcheck@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kRfcLoader, kUpload, "status:0x84@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kRfcLoader, kUpload, "busy@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    // The loader tries the whole transfer again after a failed upload: a dropped connection
    // is reopened and the second try installs the image; with the reader gone for good the
    // next try fails at its activate.
    {&kRfcLoader, kUpload, "drop", 0, false, TransportKind::Usb},
    {&kRfcLoader, kUpload, "never", UPD_ERR_ACTIVATION, true, TransportKind::Usb},
    // Once the delete went out, the image is written whole and the reader restarted first.
    {&kRfcLoader, kUpload, nullptr, 0, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "badcheck@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, kErasedThenRefused, UPD_ERR_DELETE_FLASH, false, TransportKind::Usb, nullptr,
     "erased"},
    // A delete refused for its frame (a length error) was not carried out.
    {&kRfcLoader, kFlash, "status:0x81@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb, nullptr,
     "untouched"},
    {&kRfcLoader, kFlash, "busy@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "drop", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "never", UPD_ERR_DELETE_FLASH, true, TransportKind::Usb},
    {&kRfcLoader, kFlash, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    // The loader's reset after the whole image: a lost answer goes to the reboot wait, and the
    // version the reader tells then decides (the reset not taken leaves the image unconfirmed; one
    // taken whose answer came damaged is an update; a reader that does not come back leaves it
    // unconfirmed, with the wait's code).
    {&kRfcLoader, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Usb, nullptr, "incomplete"},
    {&kRfcLoader, kReboot, "badcheck@1x0", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kRfcLoader, kReboot, "status:0x84@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "busy@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "drop", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "never", UPD_ERR_ENUMERATION, true, TransportKind::Usb, nullptr, "incomplete"},
    // The cancel comes before the loader's reset: the image is in, the reset and the reboot wait
    // finish it.
    {&kRfcLoader, kReboot, nullptr, 0, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "gone", UPD_ERR_ENUMERATION, true, TransportKind::Usb},
    // The reset carried out and answered with the loader's error: the reader restarted into the
    // whole image, and the version it tells after the reboot wait makes it an update.
    {&kRfcLoader, kReboot, "done-status:0x18@1x0", 0, false, TransportKind::Usb, nullptr, "updated"},

    // The loader's reset after the whole image: an answer lost, or a failure the reader may give
    // after the deed, goes to the reboot wait, and the version the reader tells then decides. One
    // it did not take leaves the old firmware running, and the image unconfirmed.
    {&kRfcType43, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "incomplete"},
    {&kRfcType43, kReboot, "badcheck@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kRfcType43, kReboot, "status:0x84@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr,
     "incomplete"},
    {&kRfcType43, kReboot, "done-status:0x18@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},

    {&kWlanKermit, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kWlanKermit, kActivate, "badcheck@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kWlanKermit, kActivate, "status:0x84@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kWlanKermit, kActivate, "busy@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kWlanKermit, kActivate, "drop", UPD_ERR_ACTIVATION, false, TransportKind::Usb},
    {&kWlanKermit, kActivate, "never", UPD_ERR_ACTIVATION, true, TransportKind::Usb},
    {&kWlanKermit, kActivate, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kWlanKermit, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kWlanKermit, kUpload, "badcheck@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kWlanKermit, kUpload, "status:0x84@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    {&kWlanKermit, kUpload, "busy@1x0", UPD_ERR_UPLOAD, false, TransportKind::Usb},
    // A frame lost with the connection is sent again (up to three times a packet).
    {&kWlanKermit, kUpload, "drop", 0, false, TransportKind::Usb},
    {&kWlanKermit, kUpload, "never", UPD_ERR_UPLOAD, true, TransportKind::Usb},
    {&kWlanKermit, kUpload, nullptr, 0, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "badcheck@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, kErasedThenRefused, UPD_ERR_DELETE_FLASH, false, TransportKind::Usb, nullptr,
     "erased"},
    {&kWlanKermit, kFlash, "busy@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "drop", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "never", UPD_ERR_DELETE_FLASH, true, TransportKind::Usb},
    {&kWlanKermit, kFlash, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "badcheck@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "status:0x84@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "busy@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "drop", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kWlanKermit, kReboot, "never", UPD_ERR_RESET, true, TransportKind::Usb},
    {&kWlanKermit, kReboot, nullptr, 0, false, TransportKind::Usb},
    // The reader goes while the module's internal update still answers busy: the start of the
    // internal update fails.
    {&kWlanKermit, kReboot, "gone", UPD_ERR_RESET, true, TransportKind::Usb},

    // The type-64 module's start restarts the reader: an answer that says it failed after the
    // deed, one that comes far too late (past the probes that follow it) or damaged goes to the
    // reboot wait, and the version read back decides; a start not carried out leaves the image
    // unconfirmed.
    {&kWlanType64, kReboot, "done-status:0x18@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kWlanType64, kReboot, "late:130000@1x1", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kWlanType64, kReboot, "badcheck@1x0", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kWlanType64, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "incomplete"},

    // The bootloader terminal. A run without a window asks nothing: a terminal that keeps
    // failing ends the run, and leaves the reader in its bootloader, where it is switched off
    // and on before the update is run again.
    {&kXmodem, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION, false, TransportKind::Serial},
    {&kXmodem, kActivate, nullptr, UPD_ERR_CANCELED, false, TransportKind::Serial},
    {&kXmodem, kUpload, "silent", UPD_ERR_DELETE_FLASH, true, TransportKind::Serial,
     Terminal<SilentAfterFlashAll>},
    // FLASHALL answered with an error text: nothing was erased, and the run says so.
    {&kXmodem, kUpload, "errorline", UPD_ERR_DELETE_FLASH, true, TransportKind::Serial, Terminal<ErrorLine>,
     "untouched"},
    {&kXmodem, kUpload, "nakforever", UPD_ERR_UPLOAD, true, TransportKind::Serial, Terminal<NakForEver>},
    {&kXmodem, kUpload, "can", UPD_ERR_UPLOAD, true, TransportKind::Serial, Terminal<ReceiverCancels>},
    {&kXmodem, kUpload, "silent", UPD_ERR_DELETE_FLASH, true, TransportKind::Usb,
     Terminal<SilentAfterFlashAll>},
    // A cancel as FLASHALL is typed: its carriage return does not go out, nothing is erased,
    // and the reader is given back to its firmware (RESET, the CPU reset).
    {&kXmodem, kUpload, nullptr, UPD_ERR_CANCELED, false, TransportKind::Serial},
    // Every block is in: the flash is written, the reader restarted, and the run ends as its
    // one record did.
    {&kXmodem, kFlash, nullptr, 0, false, TransportKind::Serial},
    {&kXmodem, kReboot, nullptr, 0, false, TransportKind::Serial},
    // The CPU reset unanswered and not taken: the reader found running its old version is reset
    // once more, and runs the image; one that never takes its reset holds the image and does not
    // run it.
    {&kXmodem, kReboot, "noanswer@1x1", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kXmodem, kReboot, "noanswer@1x1", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kXmodem, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Serial, nullptr, "not-running"},
    // The reset answered far too late (the reader restarts only after its reboot wait gave up:
    // 6 s of real time after the reset, against the reset's and the reboot's windows of about a
    // second each, so a busy machine that stretches them still gives up first), or the reader
    // gone after the flash (its reset answered, or not): nothing it said after a restart tells
    // what it runs, and it is not called updated.
    {&kXmodem, kReboot, "late:120000@1x1", UPD_ERR_RECONNECT, false, TransportKind::Serial, nullptr,
     "not-running"},
    {&kXmodem, kReboot, "gone", UPD_ERR_RECONNECT, true, TransportKind::Serial, nullptr, "not-running"},
    {&kXmodem, kReboot, "never", UPD_ERR_ENUMERATION, true, TransportKind::Usb, nullptr, "not-running"},

    {&kBarcode, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION},
    {&kBarcode, kActivate, "status:0x84@1x0", UPD_ERR_ACTIVATION},
    {&kBarcode, kActivate, "drop", UPD_ERR_ACTIVATION},
    {&kBarcode, kActivate, "never", UPD_ERR_ACTIVATION, true},
    {&kBarcode, kActivate, nullptr, UPD_ERR_CANCELED},
    {&kBarcode, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD},
    {&kBarcode, kUpload, "status:0x84@1x0", UPD_ERR_UPLOAD},
    {&kBarcode, kUpload, "drop", UPD_ERR_UPLOAD},
    {&kBarcode, kUpload, "never", UPD_ERR_UPLOAD, true},
    {&kBarcode, kUpload, nullptr, 0},
    {&kBarcode, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH},
    {&kBarcode, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH},
    {&kBarcode, kFlash, kErasedThenRefused, UPD_ERR_DELETE_FLASH, false, TransportKind::Tcp, nullptr,
     "erased"},
    {&kBarcode, kFlash, nullptr, UPD_ERR_CANCELED},
    // A start whose answers are lost may have begun the install: the reader is waited for, and
    // an engine that still runs its old version has not taken the image. A busy answer lost
    // once: the polls go on.
    {&kBarcode, kReboot, "noanswer@1x0", UPD_ERR_RESET},
    {&kBarcode, kReboot, "badcheck", 0},
    {&kBarcode, kReboot, "status:0x84@1x0", UPD_ERR_RESET},
    {&kBarcode, kReboot, "never", UPD_ERR_RESET, true},
    {&kBarcode, kReboot, nullptr, 0},

    {&kBootloader, kActivate, "noanswer@1x0", UPD_ERR_ACTIVATION},
    {&kBootloader, kActivate, "status:0x84@1x0", UPD_ERR_ACTIVATION},
    {&kBootloader, kActivate, "drop", UPD_ERR_ACTIVATION},
    {&kBootloader, kActivate, nullptr, UPD_ERR_CANCELED},
    {&kBootloader, kUpload, "noanswer@1x0", UPD_ERR_UPLOAD},
    {&kBootloader, kUpload, "status:0x84@1x0", UPD_ERR_UPLOAD},
    {&kBootloader, kUpload, "drop", UPD_ERR_UPLOAD},
    {&kBootloader, kUpload, "never", UPD_ERR_UPLOAD, true},
    // Once its delete went out, the bootloader is written whole and the reader is back before a
    // cancel takes effect: the run ends as its one record did.
    {&kBootloader, kUpload, nullptr, 0},
    {&kBootloader, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH},
    // A delete carried out whose answer is lost is sent again, and the bootloader written.
    {&kBootloader, kFlash, "badcheck", 0},
    {&kBootloader, kFlash, "badcheck@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kBootloader, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH},
    {&kBootloader, kFlash, kErasedThenRefused, UPD_ERR_DELETE_FLASH, false, TransportKind::Tcp, nullptr,
     "erased"},
    // A cancel before the delete: nothing of the bootloader is touched.
    {&kBootloader, kFlash, nullptr, UPD_ERR_CANCELED},
    // The reset's answer lost: the reboot wait, and the version read back decides (the reset
    // not taken leaves the image unconfirmed; one taken with a damaged answer is an update).
    {&kBootloader, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "incomplete"},
    {&kBootloader, kReboot, "badcheck@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    // On the serial line the probe after the damaged answer finds the reader booting: its reboot
    // wait brings the line in step, and the version read back decides.
    {&kBootloader, kReboot, "badcheck@1x0", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kBootloader, kReboot, "status:0x84@1x0", UPD_ERR_RESET},
    {&kBootloader, kReboot, "never", UPD_ERR_RECONNECT, true},
    {&kBootloader, kReboot, "gone", UPD_ERR_RECONNECT, true},
    {&kBootloader, kReboot, nullptr, 0},

    // The reset of the combined image restarts the reader: an answer lost, damaged, far too late
    // (past the probes that follow it) or saying it failed goes to the reboot wait, and the
    // version read back decides. One the reader did not take leaves the new image in the flash
    // and the old one running; a reader that does not come back is not called updated.
    {&kRfcFpga, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "not-running"},
    {&kRfcFpga, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Serial, nullptr, "not-running"},
    {&kRfcFpga94, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Usb, nullptr, "not-running"},
    {&kRfcFpga, kReboot, "badcheck@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kRfcFpga, kReboot, "badcheck@1x0", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kRfcFpga94, kReboot, "badcheck@1x0", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kRfcFpga, kReboot, kFarTooLate, 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kRfcFpga, kReboot, kFarTooLate, 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kRfcFpga94, kReboot, kFarTooLate, 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kRfcFpga, kReboot, "done-status:0x18@1x0", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kRfcFpga, kReboot, "never", UPD_ERR_RECONNECT, true, TransportKind::Tcp, nullptr, "not-running"},
    {&kRfcFpga94, kReboot, "never", UPD_ERR_ENUMERATION, true, TransportKind::Usb, nullptr, "not-running"},

    // The CPU reset of the FPGA of its own: an answer lost or damaged goes to the reboot wait. A
    // reader found running its old version is reset once more; one that never takes its reset
    // holds the image and does not run it; one that does not come back is not called updated.
    {&kFpga, kReboot, "noanswer@1x1", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kFpga, kReboot, "noanswer@1x1", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kFpga, kReboot, "noanswer@1x1", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kFpga, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Tcp, nullptr, "not-running"},
    {&kFpga, kReboot, "badcheck@1x0", 0, false, TransportKind::Serial, nullptr, "updated"},
    // Answered after its probe window (a second of real time), and taken.
    {&kFpga, kReboot, "late:60000@1x1", 0, false, TransportKind::Tcp, nullptr, "updated"},
    {&kFpga, kReboot, "late:60000@1x1", 0, false, TransportKind::Serial, nullptr, "updated"},
    {&kFpga, kReboot, "late:60000@1x1", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kFpga, kReboot, "badcheck@1x0", 0, false, TransportKind::Usb, nullptr, "updated"},
    {&kFpga, kReboot, "never", UPD_ERR_RECONNECT, true, TransportKind::Tcp, nullptr, "not-running"},
    {&kFpga, kReboot, "gone", UPD_ERR_RECONNECT, true, TransportKind::Serial, nullptr, "not-running"},

    // The accessory's steps are its calls of 0x9F (see kAccessoryLed). A packet lost once is
    // sent again in the next try of the transfer.
    {&kAccessoryLed, kActivate, "noanswer@2x1", UPD_ERR_ACTIVATION},
    {&kAccessoryLed, kActivate, nullptr, UPD_ERR_CANCELED},
    {&kAccessoryLed, kFlash, "status:0x84@3x1", UPD_ERR_DELETE_FLASH},
    {&kAccessoryLed, kFlash, "done-status:0x18@3x1", UPD_ERR_DELETE_FLASH, false, TransportKind::Tcp, nullptr,
     "erased"},
    {&kAccessoryLed, kFlash, nullptr, UPD_ERR_CANCELED},
    {&kAccessoryLed, kUpload, "noanswer@5x1", 0},
    {&kAccessoryLed, kUpload, nullptr, 0},
    {&kAccessoryLed, kReboot, "noanswer@24x1", UPD_ERR_RESET},
    // The accessory does not answer after its reset: its restart is given up.
    {&kAccessoryLed, kReboot, "status:0x01@25x0", UPD_ERR_RECONNECT},
    {&kAccessoryLed, kReboot, nullptr, 0},
};

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) {
    const FaultRow& row = info.param;
    std::string fault = row.fault != nullptr ? row.fault : "cancel";
    std::string name = std::string(row.subject->name) + "_" + kStepNames[row.step] + "_" + fault + "_" +
                       zv::sim::TransportName(row.kind);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

zv::sim::ReaderOptions ReaderFor(const Subject& subject) {
    zv::sim::ReaderOptions o;
    o.type = subject.readerType;
    o.bootMs = 2000;
    o.versions[subject.flash] = kOld;
    HoldAnImageInEveryController(o);
    if (subject.target != 0) {
        // Several packets to an image, each answer with a second of real time.
        o.transfer[subject.target].packetLength = subject.packetLength;
        o.transfer[subject.target].maxTimeoutMs = 65535;
    }
    if (subject.reader) subject.reader(o);
    return o;
}

// The subject's record of `image` in the form its dispatch row converts from.
std::unique_ptr<FirmwareControllerRecord> RecordOf(const Subject& subject,
                                                   const std::vector<uint8_t>& image) {
    const DispatchRow* dispatch = FindDispatchRow(subject.controller, subject.readerType, {});
    const auto carried = subject.fileImage ? subject.fileImage(image) : image;
    auto record =
        Record(subject.controller, dispatch != nullptr ? AsFileText(carried, dispatch->conversion) : carried);
    record->firmwareVersion = "2.1.0";
    if (subject.record) subject.record(*record);
    return record;
}

// A file for the subject's reader: format, reader assembly and what the reader type asks for.
std::string FileFor(const TempDir& files, const Subject& subject,
                    const std::function<void(FirmwareUpdateData&)>& records) {
    return WriteFirmwareFile(
        files, "fault.xml", subject.format20, subject.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            data.criteria.readerAssemblies = {static_cast<uint8_t>(subject.readerType >> 8)};
            if (subject.criteria) subject.criteria(data.criteria);
            records(data);
        });
}

// A file of the subject's one record of `image`.
std::string FileOfOne(const TempDir& files, const Subject& subject, const std::vector<uint8_t>& image) {
    return FileFor(files, subject,
                   [&](FirmwareUpdateData& data) { data.AddRecord(RecordOf(subject, image)); });
}

// The same update again after a failed or cancelled run: the reader without its faults (and
// its terminal good again), the progress and the log folder empty.
void ForTheRerun(ProcedureRig& rig, const Subject& subject) {
    rig.Reader().ClearFaults();
    if (subject.started) subject.started(rig);
    {
        std::lock_guard<std::mutex> lock(rig.progress.mutex);
        rig.progress.onCall = nullptr;
        rig.progress.text.clear();
        rig.progress.totals.clear();
    }
    ClearLogFolder(rig);
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, EndsWithItsCodeAndTheSameUpdateSucceedsAfterwards) {
    const FaultRow& row = GetParam();
    const Subject& subject = *row.subject;
    ProcedureRig rig(subject.timeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, ReaderFor(subject)));
    if (subject.started) subject.started(rig);

    const auto image = MakeTestImage(kImageBytes, kNew);
    TempDir files;
    const std::string file = FileOfOne(files, subject, image);

    if (row.setUp != nullptr) {
        row.setUp(rig);
    } else if (row.fault != nullptr) {
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(std::string(subject.selector[row.step]) + ":" + row.fault));
    } else {
        const std::string trigger = subject.cancelOn[row.step];
        rig.progress.onCall = [&rig, trigger](const std::string& text, int) {
            if (text.find(trigger) != std::string::npos) rig.module.RequestCancel();
        };
    }

    const std::vector<uint8_t> before = Landed(subject, rig);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end within its bound:\n" << rig.Progress();
    EXPECT_EQ(outcome.result, row.code) << rig.Progress();
    std::string log;
    if (row.code == 0) {
        // Nothing failed: the image is in place already and no log is kept.
        EXPECT_EQ(Landed(subject, rig), image);
        EXPECT_GE(MostPacketsAnnounced(rig.progress), kLeastPackets) << "the image went in fewer packets";
        EXPECT_TRUE(KeptUpdateLogs(rig).empty());
    } else {
        EXPECT_EQ(static_cast<int>(rig.module.Failed()), 1);
        // The update log is kept and says what went wrong.
        const auto kept = KeptUpdateLogs(rig);
        ASSERT_EQ(kept.size(), 1u) << "the failed run's update log is kept";
        log = TempDir::Read(rig.logs.File(kept[0]));
        const std::string errorText = rig.module.GetErrorText(row.code);
        EXPECT_TRUE(Has(log, errorText)) << "update log without \"" << errorText << "\":\n" << log;
        EXPECT_TRUE(Has(rig.Progress(), errorText)) << rig.Progress();
    }
    // What the run tells of the controller is what its flash holds.
    ExpectOutcomeOfFlash(rig, 0, before, image, Landed(subject, rig), log);
    if (row.outcome != nullptr) {
        const auto outcomes = rig.module.Outcomes();
        ASSERT_FALSE(outcomes.empty());
        EXPECT_STREQ(OutcomeName(outcomes[0].outcome), row.outcome) << OutcomeLine(outcomes[0]);
    }
    // A controller whose restart met a fault, and whose version the reader tells, is updated only
    // by the version the reader told after that restart.
    if (row.step == kReboot && row.fault != nullptr) {
        const auto outcomes = rig.module.Outcomes();
        ASSERT_FALSE(outcomes.empty());
        const ControllerOutcome& c = outcomes[0];
        if (c.outcome == Outcome::Updated && !c.from.empty()) {
            EXPECT_TRUE(RunsVersion(c.now, c.to)) << OutcomeLine(c);
        }
    }

    // A stop leaves no loader running: the one the procedure started was left again.
    if (row.fault == nullptr && row.setUp == nullptr) {
        EXPECT_FALSE(rig.Reader().LoaderRuns()) << rig.Progress();
    }
    // The reader answers again: at once where the fault left it up, after a power cycle where it
    // took the reader down for good or left it in its bootloader terminal.
    if (row.down) {
        EXPECT_FALSE(rig.Reader().IsUp() && !rig.Reader().InRawSession());
        rig.Reader().PowerCycle();
    }
    ASSERT_TRUE(ReachReaderAgain(rig)) << "the reader does not answer after the failed run";

    // The same update on the same reader, now without the fault.
    ForTheRerun(rig, subject);
    const RunOutcome again = RunFile(rig, file);
    ASSERT_TRUE(again.ended) << rig.Progress();
    EXPECT_EQ(again.result, 0) << rig.Progress() << KeptLogText(rig);
    // The run that installed the image sent it in several packets (this one, unless the first
    // run had installed it already).
    if (row.code != 0) {
        EXPECT_GE(MostPacketsAnnounced(rig.progress), kLeastPackets) << "the image went in fewer packets";
    }
    EXPECT_EQ(Landed(subject, rig), image);
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(Runs(subject, rig), kNew);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(kRows), RowName);

// ---- a cancel in each wait, with a further record behind it ---------------------------------

// The record behind the subject's in the file: the ACC, or the bootloader behind an ACC.
struct Further {
    ControllerType type;
    Controller flash;
    uint8_t target;
};

Further FurtherOf(const Subject& subject) {
    if (subject.controller == CONTROLLER_ACC)
        return {CONTROLLER_BL, Controller::Bootloader, zv::sim::fw::kTargetBootloader};
    return {CONTROLLER_ACC, Controller::Acc, zv::sim::fw::kTargetAcc};
}

std::unique_ptr<FirmwareControllerRecord> FurtherRecord(const Further& further, uint16_t readerType,
                                                        const std::vector<uint8_t>& image) {
    const DispatchRow* dispatch = FindDispatchRow(further.type, readerType, {});
    auto record = Record(further.type, dispatch != nullptr ? AsFileText(image, dispatch->conversion) : image);
    record->firmwareVersion = "2.1.0";
    return record;
}

// The cancel comes when the wait's text is shown; `logged` is what the log says of the wait
// where its text goes to the progress only.
struct CancelRow {
    const Subject* subject;
    const char* wait;
    TransportKind kind;
    bool inBootloader = false;  // the reader stays in its bootloader terminal: switched off and on
    const char* logged = nullptr;
};

const CancelRow kCancelRows[] = {
    {&kAcc, "+", TransportKind::Tcp, false, "3. Step: Update Flash..."},  // the flash poll, busy
    {&kAcc, "Waiting for reboot of Reader...", TransportKind::Tcp},
    {&kRfcLoader, "Waiting for new enumeration of Reader...", TransportKind::Usb},
    {&kRfcLoader, "Waiting for reboot of Reader...", TransportKind::Usb},
    {&kWlanKermit, "busy", TransportKind::Usb},  // the module installs the file
    {&kWlanKermit, "Waiting for reboot of Reader...", TransportKind::Usb},
    {&kXmodemType61, "2. Step: Enter Bootloader Terminal...", TransportKind::Serial, true},
    {&kXmodemType61, "FLASHALL", TransportKind::Serial, true},
    {&kXmodemType61, "Flash of memory", TransportKind::Serial, true},
    {&kXmodemType61, "Executing a Reader Reset", TransportKind::Serial},
    {&kXmodemType61, "Waiting for reboot of Reader...", TransportKind::Serial},
    {&kBarcode, "busy", TransportKind::Tcp},  // the engine installs the image
    {&kBarcode, "Waiting for reboot of Reader...", TransportKind::Tcp},
    {&kBootloader, "Waiting for reboot of Reader...", TransportKind::Tcp},
    {&kAccessoryLed, "Waiting for reboot of LED-Controller...", TransportKind::Tcp},
};

std::string CancelRowName(const ::testing::TestParamInfo<CancelRow>& info) {
    std::string name = std::string(info.param.subject->name) + "_" + info.param.wait + "_" +
                       zv::sim::TransportName(info.param.kind);
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
    return out + "_" + std::to_string(info.index);
}

class CancelMatrix : public ::testing::TestWithParam<CancelRow> {};

TEST_P(CancelMatrix, EndsTheRunAndNothingOfTheFurtherRecordReachesTheReader) {
    const CancelRow& row = GetParam();
    const Subject& subject = *row.subject;
    const Further further = FurtherOf(subject);
    ProcedureRig rig(subject.timeScale);
    zv::sim::ReaderOptions options = ReaderFor(subject);
    options.versions[further.flash] = kOld;
    options.transfer[further.target].maxTimeoutMs = 65535;
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
    if (subject.started) subject.started(rig);
    const auto furtherBefore = rig.Reader().FlashImage(further.flash);

    const auto image = MakeTestImage(kImageBytes, kNew);
    const auto furtherImage = MakeTestImage(3000, kNew, 7);
    TempDir files;
    const std::string file = FileFor(files, subject, [&](FirmwareUpdateData& data) {
        data.AddRecord(RecordOf(subject, image));
        data.AddRecord(FurtherRecord(further, subject.readerType, furtherImage));
    });
    const std::string wait = row.wait;
    rig.progress.onCall = [&rig, wait](const std::string& text, int) {
        if (Has(text, wait)) rig.module.RequestCancel();
    };

    const std::vector<uint8_t> before = Landed(subject, rig);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the cancelled run did not end:\n" << rig.Progress();
    EXPECT_EQ(outcome.result, UPD_ERR_CANCELED) << rig.Progress() << KeptLogText(rig);
    EXPECT_EQ(static_cast<int>(rig.module.Failed()), 1);
    for (const auto& frame : rig.TransferFrames())
        ASSERT_TRUE(frame.data.empty() || frame.data[0] != further.target)
            << "a frame of the further record reached the reader";
    EXPECT_EQ(rig.Reader().FlashImage(further.flash), furtherBefore);

    // The kept log says how far the run got, and that the further record was not started.
    const auto kept = KeptUpdateLogs(rig);
    ASSERT_EQ(kept.size(), 1u) << "the cancelled run's update log is kept";
    const std::string log = TempDir::Read(rig.logs.File(kept[0]));
    EXPECT_TRUE(Has(log, row.logged != nullptr ? row.logged : row.wait)) << log;
    EXPECT_TRUE(Has(
        log, "Update of " + ControllerDisplayName(further.type) + " not started: the update was cancelled"))
        << log;
    EXPECT_TRUE(Has(log, rig.module.GetErrorText(UPD_ERR_CANCELED))) << log;
    // Both controllers as their flash holds them: the further one untouched.
    ExpectOutcomeOfFlash(rig, 0, before, image, Landed(subject, rig), log);
    ExpectOutcomeOfFlash(rig, 1, furtherBefore, furtherImage, rig.Reader().FlashImage(further.flash), log);
    EXPECT_EQ(rig.module.Outcomes().at(1).outcome, Outcome::Untouched);

    // The reader answers again, and the same file then installs both records. A stop leaves no
    // flash loader running; the bootloader terminal only where the RF controller's flash is gone.
    if (!row.inBootloader) {
        EXPECT_FALSE(rig.Reader().LoaderRuns()) << rig.Progress();
    }
    if (row.inBootloader) rig.Reader().PowerCycle();
    ASSERT_TRUE(ReachReaderAgain(rig)) << "the reader does not answer after the cancelled run";
    ForTheRerun(rig, subject);
    const RunOutcome again = RunFile(rig, file);
    ASSERT_TRUE(again.ended) << rig.Progress();
    EXPECT_EQ(again.result, 0) << rig.Progress() << KeptLogText(rig);
    EXPECT_EQ(Landed(subject, rig), image);
    EXPECT_EQ(rig.Reader().FlashImage(further.flash), furtherImage);
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(Runs(subject, rig), kNew);
    EXPECT_EQ(rig.Reader().ControllerVersion(further.flash), kNew);
}

INSTANTIATE_TEST_SUITE_P(Waits, CancelMatrix, ::testing::ValuesIn(kCancelRows), CancelRowName);

// ---- the reader lost after a controller's restart ----------------------------------------------

// The first record's controller is restarted, and the reader, found again after it, tells its
// new version; then the reader goes for good in the further record's upload, so nothing can be
// read after the run. What the reader told between the records let the run go on; the last word
// on the first controller is the reader's after the run's last step, which never came: its image
// is whole in its flash, and it is not-running (not known to run it), as every view tells.
struct LostAfterRow {
    const Subject* subject;
    TransportKind kind;
    const char* furtherFault;  // the further record's upload: the reader goes for good
};

const LostAfterRow kLostAfterRows[] = {
    {&kAcc, TransportKind::Tcp, "0x0F/bl/upload#2:never"},
    {&kRfcLoader, TransportKind::Usb, "0x0F/acc/upload#2:never"},
};

class ReaderLostAfterARestart : public ::testing::TestWithParam<LostAfterRow> {};

TEST_P(ReaderLostAfterARestart, TheRestartedControllerWaitsForTheWordAfterTheLastStep) {
    const LostAfterRow& row = GetParam();
    const Subject& subject = *row.subject;
    const Further further = FurtherOf(subject);
    ProcedureRig rig(subject.timeScale);
    zv::sim::ReaderOptions options = ReaderFor(subject);
    options.versions[further.flash] = kOld;
    options.transfer[further.target].maxTimeoutMs = 65535;
    options.transfer[further.target].packetLength = 1024;  // several packets
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
    if (subject.started) subject.started(rig);
    const auto furtherBefore = rig.Reader().FlashImage(further.flash);

    const auto image = MakeTestImage(kImageBytes, kNew);
    const auto furtherImage = MakeTestImage(3000, kNew, 7);
    TempDir files;
    const std::string file = FileFor(files, subject, [&](FirmwareUpdateData& data) {
        data.AddRecord(RecordOf(subject, image));
        data.AddRecord(FurtherRecord(further, subject.readerType, furtherImage));
    });
    ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.furtherFault));

    const std::vector<uint8_t> before = Landed(subject, rig);
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << rig.Progress();
    EXPECT_EQ(outcome.result, UPD_ERR_UPLOAD) << rig.Progress() << KeptLogText(rig);
    const std::string log = KeptLogText(rig);
    ExpectOutcomeOfFlash(rig, 0, before, image, Landed(subject, rig), log);
    ExpectOutcomeOfFlash(rig, 1, furtherBefore, furtherImage, rig.Reader().FlashImage(further.flash), log);
    const auto outcomes = rig.module.Outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::NotRunning) << OutcomeLine(outcomes[0]);
    EXPECT_EQ(outcomes[0].now, "") << OutcomeLine(outcomes[0]);
    EXPECT_TRUE(Has(log, OutcomeLine(outcomes[0]))) << log;

    // Switched off and on, the reader runs the image the record said its flash holds.
    rig.Reader().PowerCycle();
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(Runs(subject, rig), kNew);
}

INSTANTIATE_TEST_SUITE_P(Families, ReaderLostAfterARestart, ::testing::ValuesIn(kLostAfterRows),
                         [](const auto& info) {
                             return std::string(info.param.subject->name) + "_" +
                                    zv::sim::TransportName(info.param.kind);
                         });

// ---- a cancel on a packet's tick --------------------------------------------------------------

// The cancel comes with the tick of a packet (as the wizard's page shows it, the click just
// before the packet goes). The ACC keeps its upload aside until its update-flash frame: that
// packet and everything after it stay with the host. Every other family deleted its flash
// before the upload: the image is written whole and the controller restarted first, and the run
// ends as its one record did.
struct TickRow {
    const Subject* subject;
    TransportKind kind;
    int code;
};

const TickRow kTickRows[] = {
    {&kAcc, TransportKind::Tcp, UPD_ERR_CANCELED}, {&kRfcLoader, TransportKind::Usb, 0},
    {&kWlanKermit, TransportKind::Usb, 0},         {&kBarcode, TransportKind::Tcp, 0},
    {&kAccessoryLed, TransportKind::Tcp, 0},       {&kBootloader, TransportKind::Tcp, 0},
};

// A frame that writes to a controller (delete, upload, update flash) or to a device behind the
// reader (anything through host command 0x9F).
bool ChangesAController(const zv::sim::LoggedCommand& c) {
    if (c.command == 0x9F) return true;
    return c.command == 0x0F && c.data.size() > 1 &&
           (c.data[1] == FUNCTION_DELETE || c.data[1] == FUNCTION_UPLOAD ||
            c.data[1] == FUNCTION_UPDATE_FLASH);
}

class CancelOnATick : public ::testing::TestWithParam<TickRow> {};

TEST_P(CancelOnATick, SendsNothingAfterItButTheWayBack) {
    const TickRow& row = GetParam();
    const Subject& subject = *row.subject;
    ProcedureRig rig(subject.timeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, ReaderFor(subject)));
    if (subject.started) subject.started(rig);
    const auto image = MakeTestImage(kImageBytes, kNew);
    TempDir files;
    const std::string file = FileOfOne(files, subject, image);

    const std::vector<uint8_t> before = Landed(subject, rig);
    std::atomic<uint64_t> lastBefore{0};
    std::atomic<bool> given{false};
    rig.progress.onCall = [&](const std::string&, int packet) {
        if (packet != 2 || given) return;
        for (const auto& c : rig.Reader().CommandLog()) lastBefore = std::max<uint64_t>(lastBefore, c.seq);
        given = true;
        rig.module.RequestCancel();
    };
    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << rig.Progress();
    ASSERT_TRUE(given) << rig.Progress();
    EXPECT_EQ(outcome.result, row.code) << rig.Progress() << KeptLogText(rig);
    if (row.code == 0) {
        EXPECT_EQ(Landed(subject, rig), image);
        EXPECT_TRUE(Has(rig.Progress(), "it was finished first")) << rig.Progress();
    } else {
        for (const auto& c : rig.Reader().CommandLog()) {
            if (c.seq <= lastBefore) continue;
            EXPECT_FALSE(ChangesAController(c)) << "command 0x" << std::hex << int(c.command);
        }
        // The ACC keeps its upload aside until the update-flash frame: it is as it was. The others
        // deleted their flash before the upload.
        const std::string log = KeptLogText(rig);
        const std::string stopped = "Update of " + ControllerDisplayName(subject.controller) + " cancelled";
        if (subject.controller == CONTROLLER_ACC) {
            EXPECT_TRUE(Has(log, stopped + " before its flash was changed")) << log;
            EXPECT_FALSE(Has(log, "may be incomplete")) << log;
        } else {
            EXPECT_TRUE(Has(log, stopped + ": its flash may be incomplete, please run the update again"))
                << log;
        }
    }
    ExpectOutcomeOfFlash(rig, 0, before, image, Landed(subject, rig), KeptLogText(rig));
    ASSERT_TRUE(ReachReaderAgain(rig));
}

INSTANTIATE_TEST_SUITE_P(Families, CancelOnATick, ::testing::ValuesIn(kTickRows), [](const auto& info) {
    return std::string(info.param.subject->name) + "_" + zv::sim::TransportName(info.param.kind);
});

// ---- the record behind an RF controller whose loader reset restarts the reader -----------------

// The reader type, the port, how long the reader takes to boot, whether it reports the result
// of the update when the driver asks (the simulated type 13 has no diagnostic mode for it), and
// what the file for it must name. The clock: where the reader boots for longer than the port's
// time-out of a second of real time, it runs at a fifth. A serial reader that boots for 17.5 s
// outlasts what a run that does not wait for it would send (a configuration read and the RF
// field off of 5 s each at that clock, and the line's quiet time: the next activate goes out
// at about 17 s), and is found by the wait's search within its 20 s.
struct FollowedRow {
    uint16_t readerType;
    TransportKind kind;
    uint32_t bootMs;
    bool resultQuery;
    void (*criteria)(FirmwareFileCriteria& criteria) = nullptr;
    void (*reader)(zv::sim::ReaderOptions& options) = nullptr;
    double timeScale = kProcedureTimeScale;
};

void Type20Variants(FirmwareFileCriteria& c) {
    c.hasOptional = 1;
    c.optionalEntries = {"TB", "TBU"};
}
// Types 62 and 63 ask for their button on a serial line: it is down at the first query. Their
// files name the ports they serve.
void ButtonDown(zv::sim::ReaderOptions& o) {
    o.transfer[zv::sim::fw::kTargetRfc].buttonPressedAtQuery = 1;
}
void PortsNamed(FirmwareFileCriteria& c) {
    c.hasPortTypes = 1;
    c.portTypes = PORT_TYPE_SERIAL | PORT_TYPE_USB;
}

const FollowedRow kFollowedRows[] = {
    {13, TransportKind::Tcp, 2000, false},                  // UpdateRfcType13
    {20, TransportKind::Tcp, 2000, false, Type20Variants},  // UpdateRfcType20
    {50, TransportKind::Tcp, 2000, true},                   // UpdateRfcType50 (types 50 to 52)
    {86, TransportKind::Tcp, 2000, false},                  // UpdateRfcType86
    // A serial reader that takes its time to boot is searched for until it answers.
    {50, TransportKind::Serial, 17500, true, nullptr, nullptr, 0.2},
    {62, TransportKind::Serial, 17500, true, PortsNamed, ButtonDown, 0.2},  // UpdateRfcType62 (62, 63)
};

std::string FollowedName(const ::testing::TestParamInfo<FollowedRow>& info) {
    return "Type" + std::to_string(info.param.readerType) + "_" + zv::sim::TransportName(info.param.kind);
}

class FollowedRfController : public ::testing::TestWithParam<FollowedRow> {};

// The loader's reset restarts the reader: the ACC record behind the RF controller's finds its
// reader again (a new connection, or the serial reader once it has booted), and so does the
// same update at once again on the same connection (as the wizard's Repeat runs it). The
// reader takes connections for a moment after it answered the reset and drops them as it goes
// down: the wait pauses before it looks for the reader.
TEST_P(FollowedRfController, TheAccRecordBehindItFindsItsReader) {
    const FollowedRow& row = GetParam();
    ProcedureRig rig(row.timeScale);
    zv::sim::ReaderOptions options;
    options.type = row.readerType;
    options.bootMs = row.bootMs;
    options.goesDownAfterMs = 300;
    options.versions[Controller::Rfc] = kOld;
    options.versions[Controller::Acc] = kOld;
    options.transfer[zv::sim::fw::kTargetRfc].maxTimeoutMs = 65535;
    options.transfer[zv::sim::fw::kTargetAcc].maxTimeoutMs = 65535;
    if (row.reader) row.reader(options);
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
    rig.Reader().SetUpdateResultText("RFC 2.1.0 installed");

    const auto rfcImage = MakeTestImage(kImageBytes, kNew);
    const auto accImage = MakeTestImage(3000, kNew, 7);
    TempDir files;
    const std::string file =
        WriteFirmwareFile(files, "followed.xml", true, row.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            if (row.criteria) row.criteria(data.criteria);
            const DispatchRow* rfc = FindDispatchRow(CONTROLLER_RFC, row.readerType, {});
            ASSERT_NE(rfc, nullptr);
            auto record = Record(CONTROLLER_RFC, AsFileText(rfcImage, rfc->conversion));
            record->firmwareVersion = "2.1.0";
            data.AddRecord(std::move(record));
            record = Record(CONTROLLER_ACC, accImage);
            record->firmwareVersion = "2.1.0";
            data.AddRecord(std::move(record));
        });

    for (const char* run : {"the update", "the same update again"}) {
        SCOPED_TRACE(run);
        {
            std::lock_guard<std::mutex> lock(rig.progress.mutex);
            rig.progress.text.clear();
        }
        const RunOutcome outcome = RunFile(rig, file);
        ASSERT_TRUE(outcome.ended) << rig.Progress();
        EXPECT_EQ(outcome.result, 0) << rig.Progress() << KeptLogText(rig);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), rfcImage);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Acc), accImage);
        EXPECT_EQ(Has(rig.Progress(), "\n>> Result of Firmware Update: RFC 2.1.0 installed\n"),
                  row.resultQuery)
            << rig.Progress();
    }
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Rfc), kNew);
    EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Acc), kNew);
}

INSTANTIATE_TEST_SUITE_P(RfControllers, FollowedRfController, ::testing::ValuesIn(kFollowedRows),
                         FollowedName);

}  // namespace

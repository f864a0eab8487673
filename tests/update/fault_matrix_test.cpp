// Faults of the reader at each step of an update, through the update module as a caller runs
// it: every fault the simulated reader can make at the activate, upload, flash and reboot
// steps, and a cancel at each step. Each row ends with its error code within its bound, the
// update log kept with the error text, the reader answering again (after a power cycle where
// the fault took it down for good), and the same update run again on the same reader
// succeeding. One table, one test body.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "matrix_fixture.h"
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
};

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

// One row: the fault (kind and its arguments in the simulated reader's rule form, applied to
// every call of the step's command unless it names its calls; nullptr: a cancel), the code
// the run ends with, and whether the fault took the reader down for good.
struct FaultRow {
    const Subject* subject;
    Step step;
    const char* fault;
    int code;
    bool down = false;
    TransportKind kind = TransportKind::Tcp;
};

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

    {&kAcc, kReboot, "noanswer@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "badcheck@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "status:0x84@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "busy@1x0", UPD_ERR_RESET},
    {&kAcc, kReboot, "drop", UPD_ERR_RESET},
    {&kAcc, kReboot, "never", UPD_ERR_RESET, true},
    // The reset is answered and the reader never comes back: the wait for it gives up.
    {&kAcc, kReboot, "gone", UPD_ERR_RECONNECT, true},
    {&kAcc, kReboot, "gone", UPD_ERR_RECONNECT, true, TransportKind::Serial},
    {&kAcc, kReboot, "gone", UPD_ERR_ENUMERATION, true, TransportKind::Usb},
    // The image is in the flash and the reset under way: the update is finished, and a
    // reader in the middle of its reboot is not left alone.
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
    {&kRfcLoader, kUpload, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "badcheck@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "busy@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "drop", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kRfcLoader, kFlash, "never", UPD_ERR_DELETE_FLASH, true, TransportKind::Usb},
    {&kRfcLoader, kFlash, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "noanswer@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "badcheck@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "status:0x84@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "busy@1x0", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "drop", UPD_ERR_RESET, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "never", UPD_ERR_RESET, true, TransportKind::Usb},
    // The image is in the flash and the reset under way: the update is finished.
    {&kRfcLoader, kReboot, nullptr, 0, false, TransportKind::Usb},
    {&kRfcLoader, kReboot, "gone", UPD_ERR_ENUMERATION, true, TransportKind::Usb},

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
    {&kWlanKermit, kUpload, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "noanswer@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "badcheck@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
    {&kWlanKermit, kFlash, "status:0x84@1x0", UPD_ERR_DELETE_FLASH, false, TransportKind::Usb},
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
    {&kWlanKermit, kReboot, nullptr, UPD_ERR_CANCELED, false, TransportKind::Usb},
    // The reader goes while the module's internal update still answers busy: the start of the
    // internal update fails.
    {&kWlanKermit, kReboot, "gone", UPD_ERR_RESET, true, TransportKind::Usb},
};

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) {
    const FaultRow& row = info.param;
    std::string fault = row.fault != nullptr ? row.fault : "cancel";
    fault = fault.substr(0, fault.find_first_of(":@"));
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
    return o;
}

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, EndsWithItsCodeAndTheSameUpdateSucceedsAfterwards) {
    const FaultRow& row = GetParam();
    const Subject& subject = *row.subject;
    ProcedureRig rig(subject.timeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, ReaderFor(subject)));

    const auto image = MakeTestImage(5000, kNew);
    TempDir files;
    const std::string file = WriteFirmwareFile(
        files, "fault.xml", subject.format20, subject.readerType, [&](FirmwareUpdateData& data) {
            data.ClearControllerMap();
            // The image in the form the procedure's dispatch row converts from.
            const DispatchRow* dispatch = FindDispatchRow(subject.controller, subject.readerType, {});
            auto record = Record(subject.controller,
                                 dispatch != nullptr ? AsFileText(image, dispatch->conversion) : image);
            record->firmwareVersion = "2.1.0";
            if (subject.record) subject.record(*record);
            data.AddRecord(std::move(record));
        });

    if (row.fault != nullptr) {
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(std::string(subject.selector[row.step]) + ":" + row.fault));
    } else {
        const std::string trigger = subject.cancelOn[row.step];
        rig.progress.onCall = [&rig, trigger](const std::string& text, int) {
            if (text.find(trigger) != std::string::npos) rig.module.cancelRequested = 1;
        };
    }

    const RunOutcome outcome = RunFile(rig, file);
    ASSERT_TRUE(outcome.ended) << "the run did not end within its bound:\n" << rig.Progress();
    EXPECT_EQ(outcome.result, row.code) << rig.Progress();
    if (row.code == 0) {
        // Nothing failed: the image is in place already and no log is kept.
        EXPECT_EQ(rig.Reader().FlashImage(subject.flash), image);
        EXPECT_GE(MostPacketsAnnounced(rig.progress), kLeastPackets) << "the image went in fewer packets";
        EXPECT_TRUE(KeptUpdateLogs(rig).empty());
    } else {
        EXPECT_EQ(static_cast<int>(rig.module.failed), 1);
        // The update log is kept and says what went wrong.
        const auto kept = KeptUpdateLogs(rig);
        ASSERT_EQ(kept.size(), 1u) << "the failed run's update log is kept";
        const std::string log = TempDir::Read(rig.logs.File(kept[0]));
        const std::string errorText = rig.module.GetErrorText(row.code);
        EXPECT_TRUE(Has(log, errorText)) << "update log without \"" << errorText << "\":\n" << log;
        EXPECT_TRUE(Has(rig.Progress(), errorText)) << rig.Progress();
    }

    // The reader answers again: at once where the fault left it up, after a power cycle where it
    // took the reader down for good.
    if (row.down) {
        EXPECT_FALSE(rig.Reader().IsUp());
        rig.Reader().PowerCycle();
    }
    ASSERT_TRUE(ReachReaderAgain(rig)) << "the reader does not answer after the failed run";

    // The same update on the same reader, now without the fault.
    rig.Reader().ClearFaults();
    {
        std::lock_guard<std::mutex> lock(rig.progress.mutex);
        rig.progress.onCall = nullptr;
        rig.progress.text.clear();
        rig.progress.totals.clear();
    }
    ClearLogFolder(rig);
    const RunOutcome again = RunFile(rig, file);
    ASSERT_TRUE(again.ended) << rig.Progress();
    EXPECT_EQ(again.result, 0) << rig.Progress();
    // The run that installed the image sent it in several packets (this one, unless the first
    // run had installed it already).
    if (row.code != 0) {
        EXPECT_GE(MostPacketsAnnounced(rig.progress), kLeastPackets) << "the image went in fewer packets";
    }
    EXPECT_EQ(rig.Reader().FlashImage(subject.flash), image);
    EXPECT_EQ(rig.Reader().ControllerVersion(subject.flash), kNew);
    ASSERT_TRUE(ReachReaderAgain(rig));
    EXPECT_EQ(ReportedVersion(rig, subject.flash), kNew);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(kRows), RowName);

}  // namespace

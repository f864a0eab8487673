// The FPGA and keyboard-controller procedures against the simulated reader: the whole update
// on each port (flash and version), what the user and the log see, the wait after the RF
// controller's reset with its 0x66 poll, the configuration check of the RFC/FPGA image, and
// the packet limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The waits here are 30 or 60 s; at this scale they keep more than a second of real time for
// a reader that has to come back.
constexpr double kScale = 0.05;

// Options of a simulated reader that takes transfers for one target. The packet length stays at
// the simulator's default, so a test that depends on another length sets it in the returned
// options before the rig starts.
zv::sim::ReaderOptions Reader(uint16_t type, uint8_t target) {
    zv::sim::ReaderOptions o;
    o.type = type;
    // Two seconds of boot stay well inside the 30 s wait, so a reader that does restart is found
    // again and the wait runs out just where a fault keeps the reader away.
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    // This is the value the reader announces in its activate answer; the log test below expects it
    // back as "65535ms".
    s.maxTimeoutMs = 65535;
    s.flashBusyPolls = 1;
    o.transfer[target] = s;
    return o;
}

// Bodies of the recorded transfer frames with one function code, in the order the rig lists them.
// Byte 0 is the target and byte 1 the function. The target is not compared, so a count covers
// frames to whichever controller they went.
std::vector<Bytes> Bodies(ProcedureRig& rig, uint8_t function) {
    std::vector<Bytes> bodies;
    for (auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) bodies.push_back(f.data);
    return bodies;
}

// The version as the reader reports it over the port, by the program's own query and not from the
// simulator's state. A failed query gives an empty result, which matches no expected version, so
// the comparison fails instead of reading through a null pointer.
Bytes Reported(ProcedureRig& rig, Controller c) {
    const ReaderInfo* info = rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
    if (info == nullptr) return {};
    switch (c) {
        case Controller::Fpga:
            return {info->FpgaInfo[0], info->FpgaInfo[1], info->FpgaInfo[2]};
        case Controller::Keyboard:
            // The keyboard controller's version is two bytes long and starts at byte 2 of its
            // block, unlike the three-byte versions of the other two cases.
            return {info->KeyboardInfo[2], info->KeyboardInfo[3]};
        default:
            return {info->RfcInfo[0], info->RfcInfo[1], info->RfcInfo[2]};
    }
}

TEST(FpgaProcedures, EachProcedureUpdatesTheReaderOnItsPorts) {
    struct Row {
        UpdateProcedure procedure;
        const char* name;
        uint16_t type;
        TransportKind port;
        ControllerType record;
        // The byte that names the controller in the transfer frames, and the key of the
        // simulator's transfer settings; the record type above it selects the entry of the update
        // file.
        uint8_t target;
        Controller controller;  // whose flash and version change
        // Goes into the record's flag of the same name. UpdateFpga restarts the RF controller when
        // it is set, which is why its two TCP rows differ in this field and in the reboot.
        bool rfcReset;
        // Data bytes without the five that lead an upload body. All these readers get an image
        // larger than one packet, so the first packet is a full one and shows the length in use.
        size_t firstPacket;
        bool reboots;  // the reader restarts within the procedure
    };
    // The FPGA rows all offer 4000 bytes: TCP and USB use them, while a serial port stays at 1024.
    // UpdateRfcFpga reboots the reader without the record's flag, so the reset and reboot columns
    // are not the same thing.
    const Row rows[] = {
        {UpdateFpga, "UpdateFpga", 43, TransportKind::Tcp, CONTROLLER_FPGA, TARGET_FPGA, Controller::Fpga,
         true, 4000, true},
        {UpdateFpga, "UpdateFpga", 43, TransportKind::Usb, CONTROLLER_FPGA, TARGET_FPGA, Controller::Fpga,
         true, 4000, true},
        {UpdateFpga, "UpdateFpga", 91, TransportKind::Serial, CONTROLLER_FPGA, TARGET_FPGA, Controller::Fpga,
         true, 1024, true},
        {UpdateFpga, "UpdateFpga", 43, TransportKind::Tcp, CONTROLLER_FPGA, TARGET_FPGA, Controller::Fpga,
         false, 4000, false},
        {UpdateRfcFpga, "UpdateRfcFpga", 44, TransportKind::Tcp, CONTROLLER_FPGA, TARGET_FPGA,
         Controller::Fpga, false, 4000, true},
        {UpdateRfcFpga, "UpdateRfcFpga", 94, TransportKind::Usb, CONTROLLER_FPGA, TARGET_FPGA,
         Controller::Fpga, false, 4000, true},
        {UpdateRfcFpga, "UpdateRfcFpga", 44, TransportKind::Serial, CONTROLLER_FPGA, TARGET_FPGA,
         Controller::Fpga, false, 1024, true},
        {UpdateKeyboardController, "UpdateKeyboardController", 84, TransportKind::Serial, CONTROLLER_KB,
         TARGET_KB, Controller::Keyboard, false, 256, false},
        {UpdateKeyboardController, "UpdateKeyboardController", 100, TransportKind::Usb, CONTROLLER_KB,
         TARGET_KB, Controller::Keyboard, false, 256, false},
    };
    for (const Row& row : rows) {
        // The suffix tells apart the two UpdateFpga rows for type 43 over TCP, which otherwise
        // have the same name.
        SCOPED_TRACE(std::string(row.name) + " on type " + std::to_string(row.type) + " over " +
                     zv::sim::TransportName(row.port) + (row.rfcReset ? " with the RFC reset" : ""));
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = Reader(row.type, row.target);
        // The keyboard rows must keep the default length: their procedure refuses an announced
        // length above 256, as the last test shows with 512.
        if (row.target == TARGET_FPGA) options.transfer[row.target].packetLength = 4000;
        // A fatal assertion inside a helper leaves just the helper. The macro ends the test here
        // as well, so nothing below runs on a rig that did not start.
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, options));
        // 9000 bytes need several packets at each length: 4000 + 4000 + 1000, or 8 of 1024 and one
        // of 808, or 35 of 256 and one of 40.
        const auto image = MakeTestImage(9000, kNew);
        rig.AddRecord(row.record, image).rfcReset = row.rfcReset ? 1 : 0;

        EXPECT_EQ(RunProcedure(row.procedure, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(row.controller), image);
        // The expected bytes must be as long as what Reported returns, since vectors of different
        // length are never equal: version 2.1.0 is {2, 1} for the keyboard controller and {2, 1,
        // 0} for the FPGA.
        const Bytes version = row.controller == Controller::Keyboard
                                  ? Bytes{kNew.major, kNew.minor}
                                  : Bytes{kNew.major, kNew.minor, kNew.patch};
        // The keyboard controller reports its new version without a restart of the reader, so it
        // belongs in this branch although its rows have no reboot.
        if (row.reboots || row.controller == Controller::Keyboard) {
            EXPECT_EQ(Reported(rig, row.controller), version);
        } else {
            // An FPGA whose RF controller was not restarted runs its new image from the
            // reader's next restart on.
            EXPECT_EQ(rig.Reader().ControllerVersion(row.controller), (zv::sim::Version{1, 1, 0}));
            rig.Reader().Reset(0);
            EXPECT_EQ(rig.Reader().ControllerVersion(row.controller), kNew);
        }

        const auto uploads = Bodies(rig, FUNCTION_UPLOAD);
        ASSERT_FALSE(uploads.empty());
        // An upload body is target, function and three number bytes, then the data: a body of 4005
        // bytes carries 4000.
        EXPECT_EQ(uploads[0].size() - 5, row.firstPacket);
        EXPECT_EQ(Bodies(rig, FUNCTION_DELETE).size(), 1u);
        // This counts resets of the target through the transfer command. The RF controller's
        // restart is a command of its own (0x63 in the faults below), so a row with the RFC reset
        // still has one here.
        EXPECT_EQ(Bodies(rig, FUNCTION_RESET).size(), 1u);
        // Checked both ways: a row without a reboot must not claim a reconnection. The text starts
        // at "reconnected" because UpdateRfcFpga puts a line between it and "Waiting for reboot of
        // Reader...".
        EXPECT_EQ(Has(rig.Progress(), "reconnected successful\n"), row.reboots) << rig.Progress();
        EXPECT_TRUE(rig.Progress().ends_with("Ready\n")) << rig.Progress();
        // A procedure that changes the port timeout or the protocol log setting has to put it
        // back, because the rest of the run goes on with the same port.
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// Both texts are compared whole, so a changed word, an extra line or another order of the steps
// fails here. The 5000 bytes go out as 4000 + 1000, hence two packages in the log.
TEST(FpgaProcedures, UpdateFpgaTellsEachStep) {
    ProcedureRig rig(kScale);
    zv::sim::ReaderOptions options = Reader(43, TARGET_FPGA);
    options.transfer[TARGET_FPGA].packetLength = 4000;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddRecord(CONTROLLER_FPGA, MakeTestImage(5000, kNew)).rfcReset = 1;
    RunProcedure(UpdateFpga, rig.module);
    EXPECT_EQ(rig.Progress(),
              "Firmware Update of FPGA from V1.1.0 to V2.1.0\n"
              "1. Step: Activate File Upload...OK\n"
              "2. Step: Delete target memory...OK\n"
              "3. Step: Upload data...OK\n"
              "4. Step: Reset target memory...OK\n"
              "5. Step: Reset RFC...OK\n"
              "Waiting for reboot of Reader...reconnected successful\n"
              "Ready\n");
    // The log is not a copy of the progress text. Step lines keep their own line feed and get CR
    // LF after it, the upload step is followed by a line for each package instead of a single OK,
    // and the closing "Ready" is missing.
    EXPECT_EQ(rig.Log(),
              "Firmware Update of FPGA from V1.1.0 to V2.1.0\n\r\n"
              "1. Step: Activate File Upload...OK\n\r\n"
              "Packet length responded from reader is: 4000\r\n"
              "Max. Timeout responded from reader is: 65535ms\r\n"
              "2. Step: Delete target memory...OK\n\r\n"
              "3. Step: Upload data...\r\n"
              "Upload Package 1...OK\r\n"
              "Upload Package 2...OK\r\n"
              "4. Step: Reset target memory...OK\n\r\n"
              "5. Step: Reset RFC...OK\n\r\n"
              "Waiting for reboot of Reader...reconnected successful\n\r\n");
    // No RF-field command and no update-flash step: activate, delete, two packets, reset,
    // then the CPU reset.
    EXPECT_EQ(rig.Reader().CommandSequence().front(), 0x0F);
    EXPECT_TRUE(Bodies(rig, FUNCTION_UPDATE_FLASH).empty());
    // The plain activate frame: three zero bytes follow the target and the function.
    EXPECT_EQ(Bodies(rig, FUNCTION_ACTIVATE)[0], (Bytes{TARGET_FPGA, FUNCTION_ACTIVATE, 0, 0, 0}));
}

// The wait after the RF controller's reset polls 0x66: any answer of the reader, even a
// status, ends it; a reader that stays away fails it after 30 s. A reset whose answer is lost
// is waited for all the same (the reader may be restarting): the version read back after the
// procedure decides, so it ends without a code of its own and without "Ready".
TEST(FpgaProcedures, TheWaitAfterTheRfcResetPollsReaderInformation) {
    struct Row {
        TransportKind port;
        const char* fault;
        int lastError;
        const char* progressEnd;
    };
    // In the last row the error code is 0 and yet "Ready" is missing. The end of the progress text
    // is therefore what distinguishes a lost reset answer from a finished update.
    const Row rows[] = {
        {TransportKind::Serial, "0x66:status:0x84", 0,
         "Waiting for reboot of Reader...reconnected successful\nReady\n"},
        {TransportKind::Serial, "0x63:gone", UPD_ERR_RECONNECT,
         "Waiting for reboot of Reader...failed after 30s elapsed.\n"},
        {TransportKind::Tcp, "0x63:gone", UPD_ERR_RECONNECT,
         "Waiting for reboot of Reader...failed after 30s elapsed.\n"},
        {TransportKind::Usb, "0x63:noanswer", 0,
         "5. Step: Reset RFC...failed\nWaiting for reboot of Reader...reconnected successful\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(zv::sim::TransportName(row.port)) + " " + row.fault);
        // At this scale the 30 s wait of the two rows with a reader that stays away takes about
        // 1.5 s of real time.
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, Reader(43, TARGET_FPGA)));
        rig.AddRecord(CONTROLLER_FPGA, MakeTestImage(3000, kNew)).rfcReset = 1;
        rig.AddFault(row.fault);
        RunProcedure(UpdateFpga, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError);
        EXPECT_EQ(rig.module.Failed(), row.lastError != 0);
        EXPECT_TRUE(rig.Progress().ends_with(row.progressEnd)) << rig.Progress();
    }
}

TEST(FpgaProcedures, TheRfcFpgaImageAnnouncesItsRebootAndChecksTheConfiguration) {
    struct Row {
        const char* accVersion;  // nullptr: the file has no ACC record
        const char* fault;       // of the configuration read
        unsigned announced;
        uint8_t note;
    };
    // The first two rows differ in the ACC version alone: 3.0.0 announces 180 s, 3.0.1 announces
    // 60 s. The third shows that 60 s also holds without an ACC record, and that a configuration
    // read answered with status 0x10 sets the note.
    for (const Row& row : {Row{"3.0.0", nullptr, 180, 0}, Row{"3.0.1", nullptr, 60, 0},
                           Row{nullptr, "0x80:status:0x10", 60, 1}}) {
        SCOPED_TRACE(row.accVersion ? row.accVersion : "no ACC record");
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Reader(44, TARGET_FPGA)));
        const auto image = MakeTestImage(3000, kNew);
        rig.AddRecord(CONTROLLER_FPGA, image);
        // The ACC image is made from the same version in both rows, so the announced time can
        // follow only the version text given to the record. The procedure under test still writes
        // the FPGA image, as the last check shows.
        if (row.accVersion) rig.AddRecord(CONTROLLER_ACC, MakeTestImage(100, kNew), row.accVersion);
        if (row.fault) rig.AddFault(row.fault);
        RunProcedure(UpdateRfcFpga, rig.module);
        // The refused configuration read is noted but is no failure: the update goes through in
        // that row too.
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_EQ(rig.module.FactoryDefaultsNoted(), row.note);
        // The reset is step 5 here and step 4 in UpdateFpga, because this procedure has the
        // "Update Flash" step before it. The announcement breaks the waiting line, so the result
        // of the wait starts a line of its own.
        EXPECT_TRUE(
            rig.Progress().ends_with("5. Step: Reset target memory...OK\n"
                                     "Waiting for reboot of Reader...\n"
                                     "Reboot can take up to " +
                                     std::to_string(row.announced) +
                                     " seconds\n"
                                     "reconnected successful\n"
                                     "Ready\n"))
            << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Fpga), image);
    }
}

TEST(FpgaProcedures, FailedStepsEndWithTheirCodes) {
    struct Row {
        UpdateProcedure procedure;
        uint16_t type;
        uint8_t target;
        ControllerType record;
        const char* fault;
        int lastError;
        const char* progress;
    };
    // Each fault hits one step, and each step has its own code. The fault on the second keyboard
    // packet needs an image of more than one packet: 3000 bytes at 256 a packet make twelve.
    const Row rows[] = {
        {UpdateFpga, 43, TARGET_FPGA, CONTROLLER_FPGA, "0x0F/fpga/delete:status:0x84", UPD_ERR_DELETE_FLASH,
         "2. Step: Delete target memory...failed (status byte = 0x84)\n"},
        // A failed packet is told to the log first, as in the ACC procedures.
        {UpdateFpga, 43, TARGET_FPGA, CONTROLLER_FPGA, "0x0F/fpga/upload#1:status:0x84", UPD_ERR_UPLOAD,
         "3. Step: Upload data...failed (status byte = 0x84)\r\n\n"},
        {UpdateFpga, 43, TARGET_FPGA, CONTROLLER_FPGA, "0x0F/fpga/reset:status:0x84", UPD_ERR_RESET,
         "4. Step: Reset target memory...failed (status byte = 0x84)\n"},
        {UpdateRfcFpga, 44, TARGET_FPGA, CONTROLLER_FPGA, "0x0F/fpga/flash:status:0x84", UPD_ERR_WAIT_FLASH,
         "4. Step: Update Flash......failed (status byte = 0x84)\n"},
        {UpdateKeyboardController, 84, TARGET_KB, CONTROLLER_KB, "0x0F/kb/upload#2:status:0x18",
         UPD_ERR_UPLOAD,
         "3. Step: Upload and flash Data...failed (status byte = 0x18, keyboard controller error code = "
         "0)\n"},
        {UpdateKeyboardController, 84, TARGET_KB, CONTROLLER_KB, "0x0F/kb/reset:status:0x18", UPD_ERR_RESET,
         "4. Step: Reset keyboard controller...failed (status byte = 0x18, bootloader error code = 0)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Reader(row.type, row.target)));
        rig.AddRecord(row.record, MakeTestImage(3000, kNew)).rfcReset = 1;
        rig.AddFault(row.fault);
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError);
        EXPECT_TRUE(rig.module.Failed());
        // The text must end with the failed step, which also proves that no later step was
        // announced and that "Ready" was not written. The RFC reset asked for in the record must
        // not follow a failure either.
        EXPECT_TRUE(rig.Progress().ends_with(row.progress)) << rig.Progress();
        // The timeout has to be restored on the failure paths as well, whichever step ended the
        // procedure.
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

TEST(FpgaProcedures, TheKeyboardControllerTakesAtMost256BytesAPacket) {
    // The limit itself and a length above it: 256 is accepted, 512 is refused and not cut down to
    // 256.
    for (const uint16_t announced : {uint16_t{256}, uint16_t{512}}) {
        SCOPED_TRACE(announced);
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = Reader(84, TARGET_KB);
        options.transfer[TARGET_KB].packetLength = announced;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options));
        rig.AddRecord(CONTROLLER_KB, MakeTestImage(1000, kNew), "2.1");
        RunProcedure(UpdateKeyboardController, rig.module);
        if (announced == 256) {
            EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
            // 1000 bytes are three packets of 256 and one of 232.
            EXPECT_EQ(Bodies(rig, FUNCTION_UPLOAD).size(), 4u);
            EXPECT_TRUE(Has(rig.Progress(), "Firmware Update of Keyboard Controller from V1.3 to V2.1\n"));
        } else {
            EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
            EXPECT_TRUE(Has(rig.Progress(), "Packet length (512) is oversized\n"));
            // The length is checked between the activate answer and the delete, so a refusal
            // leaves the keyboard controller's flash untouched.
            EXPECT_TRUE(Bodies(rig, FUNCTION_DELETE).empty());
        }
    }
}

}  // namespace

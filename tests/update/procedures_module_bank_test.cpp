// The bank-wise module update against the simulated reader: the activate frame with the bank
// and the version, the bank written packet by packet, the texts, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The default of 4000 is the largest packet length UpdateModuleBank accepts, so tests at this
// value run at the limit and the failure test passes 4001 to cross it. The settings are stored
// under TARGET_RFC because module banks are addressed on the RF controller's target byte.
zv::sim::ReaderOptions BankReader(uint16_t packetLength = 4000) {
    zv::sim::ReaderOptions o;
    o.type = 45;
    zv::sim::fw::TransferSettings s;
    s.packetLength = packetLength;
    s.maxTimeoutMs = 65535;
    o.transfer[TARGET_RFC] = s;
    return o;
}

// Adds one bank record and sets the same code as the module's bank code, which a test needs when
// it runs UpdateModuleBank directly. The low 16 bits of subType become the bank number in the
// activate frame. Called twice with one code it leaves two bank records, which the procedure
// refuses.
FirmwareControllerRecord& AddBank(ProcedureRig& rig, ControllerType code, uint32_t subType,
                                  const std::vector<uint8_t>& image, const std::string& version) {
    FirmwareControllerRecord& r = rig.AddRecord(code, image, version);
    r.controllerSubType = subType;
    rig.module.SetBankCode(static_cast<int>(code));
    return r;
}

// Collects the bodies of the transfer frames with the given function byte, in the order they were
// sent. The size check comes first because data[1] is read. The bodies are kept whole, so byte 0
// is still the target and an upload's payload starts at byte 5.
std::vector<Bytes> Bodies(ProcedureRig& rig, uint8_t function) {
    std::vector<Bytes> bodies;
    for (auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) bodies.push_back(f.data);
    return bodies;
}

TEST(ModuleBank, TheBankIsWrittenOnEveryPort) {
    for (const TransportKind port : {TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb}) {
        SCOPED_TRACE(zv::sim::TransportName(port));
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(port, BankReader()));
        // 9000 bytes in packets of 4000 make three uploads of 4000, 4000 and 1000 bytes, so both
        // full packets and a shorter last one are covered.
        const auto image = MakeTestImage(9000, kNew);
        AddBank(rig, 0x60031, 2, image, "1.4.7");
        EXPECT_EQ(RunProcedure(UpdateModuleBank, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());

        const zv::sim::ModuleBankImage bank = rig.Reader().ModuleBank(2);
        EXPECT_EQ(bank.image, image);
        EXPECT_TRUE(bank.complete);
        EXPECT_EQ(bank.version, (zv::sim::Version{1, 4, 7}));
        // The activate names bank and version; the serial port is not capped.
        const auto activates = Bodies(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        // Byte by byte: target, function, 0x01, then the bank with its high byte first (0x00 0x02
        // for bank 2), another 0x01, and the version 1.4.7 in the last three bytes.
        EXPECT_EQ(activates[0], (Bytes{0x03, 0x01, 0x01, 0x00, 0x02, 0x01, 0x01, 0x04, 0x07}));
        const auto uploads = Bodies(rig, FUNCTION_UPLOAD);
        ASSERT_EQ(uploads.size(), 3u);
        // The five bytes taken off are the frame's header: target, function, the more-flag and two
        // further bytes. What remains is image data.
        EXPECT_EQ(uploads[0].size() - 5, 4000u);
        // Byte 2 is the more-flag; 0x00 marks this packet as the last one.
        EXPECT_EQ(uploads[2][2], 0x00);
        // Nothing after the last packet: no delete, flash poll or reset.
        EXPECT_EQ(rig.TransferFrames().size(), 4u);
        // The reader announced a maximum timeout of 65535 ms, yet after the run the port must be
        // back at the rig's own timeout, or later commands would wait far too long for an answer.
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

TEST(ModuleBank, TellsEachStep) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BankReader()));
    AddBank(rig, 0x60031, 2, MakeTestImage(5000, kNew), "1.4.7");
    RunProcedure(UpdateModuleBank, rig.module);
    // 5000 bytes make two packets. The progress text sums them up in one step line, while the log
    // has a line for each package and the values the reader announced, and does not end with
    // "Ready".
    EXPECT_EQ(rig.Progress(),
              "Firmware Update of RM-121 (Bank 2) to V1.4.7\n"
              "1. Step: Activate File Upload...OK\n"
              "2. Step: Upload and flash Data...OK\n"
              "Ready\n");
    EXPECT_EQ(rig.Log(),
              "Firmware Update of RM-121 (Bank 2) to V1.4.7\n\r\n"
              "1. Step: Activate File Upload...OK\n\r\n"
              "Packet length responded from reader is: 4000\r\n"
              "Max. Timeout responded from reader is: 65535ms\r\n"
              "2. Step: Upload and flash Data...\r\n"
              "Upload Package 1...OK\r\n"
              "Upload Package 2...OK\r\n");
}

// The bank bytes are the low 16 bits of the record's subtype; each version number found is
// taken modulo 256, a missing one is 0.
TEST(ModuleBank, BankAndVersionBytesOfTheActivateFrame) {
    struct Row {
        uint32_t subType;
        const char* version;
        Bytes parameterAndData;
    };
    // The last four columns are 0x01 and the version. "1.2" lacks a third number and gives 1, 2,
    // 0; the leading letter of "V1.2.3" keeps any number from being found, so all three are 0; 300
    // modulo 256 is 44, sent as 0x2C.
    for (const Row& row : {
             Row{0x1234, "1.4.7", {0x12, 0x34, 0x01, 0x01, 0x04, 0x07}},
             Row{3, "1.2", {0x00, 0x03, 0x01, 0x01, 0x02, 0x00}},
             Row{3, "V1.2.3", {0x00, 0x03, 0x01, 0x00, 0x00, 0x00}},
             Row{3, "300.1.2", {0x00, 0x03, 0x01, 0x2C, 0x01, 0x02}},
         }) {
        SCOPED_TRACE(row.version);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BankReader()));
        AddBank(rig, 0x60001, row.subType, MakeTestImage(100, kNew), row.version);
        RunProcedure(UpdateModuleBank, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0);
        const auto activates = Bodies(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        // Skips target, function and the byte after them, so the comparison starts at the bank's
        // high byte.
        EXPECT_EQ(Bytes(activates[0].begin() + 3, activates[0].end()), row.parameterAndData);
        const auto bank = rig.Reader().ModuleBank(static_cast<uint16_t>(row.subType));
        EXPECT_EQ(bank.version, (zv::sim::Version{row.parameterAndData[3], row.parameterAndData[4],
                                                  row.parameterAndData[5]}));
    }
}

TEST(ModuleBank, FailuresEndWithTheirCodes) {
    struct Row {
        const char* what;
        uint16_t packetLength;
        const char* fault;  // nullptr: none
        int records;        // bank records in the file
        int lastError;
        const char* progressEnd;
        size_t uploads;
    };
    // With 4001 the activate step itself still reports OK; the length is judged afterwards, before
    // any upload. In the second row 3000 bytes would need three packets, but the second is
    // refused, and the count of 2 shows that neither the packet nor the whole update is tried
    // again.
    const Row rows[] = {
        {"4000 is the largest packet", 4001, nullptr, 1, UPD_ERR_ACTIVATION,
         "1. Step: Activate File Upload...OK\nPacket length (4001) is oversized\n", 0},
        {"a bootloader error in a packet", 1000, "0x0F/rfc/upload#2:status:0x18", 1, UPD_ERR_UPLOAD,
         "2. Step: Upload and flash Data...failed (status byte = 0x18, bootloader error code = 0)\n", 2},
        {"no record", 1000, nullptr, 0, UPD_ERR_WRONG_CONTROLLER, "No Controller info in map\n", 0},
        {"two records", 1000, nullptr, 2, UPD_ERR_MULTIPLE_BANKS, "Multiple firmware banks not supported\n",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, BankReader(row.packetLength)));
        // Set here as well as in AddBank, because the row without records never calls AddBank and
        // must still fail on the missing record.
        rig.module.SetBankCode(0x60021);
        for (int i = 0; i < row.records; ++i) AddBank(rig, 0x60021, 1, MakeTestImage(3000, kNew), "1.0.0");
        if (row.fault) rig.AddFault(row.fault);
        RunProcedure(UpdateModuleBank, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(rig.Progress().ends_with(row.progressEnd)) << rig.Progress();
        EXPECT_EQ(Bodies(rig, FUNCTION_UPLOAD).size(), row.uploads);
        // Holds for the upload failure too, where the first packet was already accepted: a bank
        // counts as complete only once its last packet is in.
        EXPECT_FALSE(rig.Reader().ModuleBank(1).complete);
    }
}

// A stop during the upload (once its first packet went out) waits for the bank's last packet:
// the bank is written whole and
// finished, as a controller of any family whose stop waited for it, not cancelled. The run then
// ends as its records did, or stopped where a record follows, which is not started.
TEST(ModuleBank, AStopDuringTheUploadFinishesTheBank) {
    for (const bool followed : {false, true}) {
        SCOPED_TRACE(followed ? "an ACC record behind it" : "the file's one record");
        ProcedureRig rig;
        zv::sim::ReaderOptions options = BankReader(1000);
        options.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 8, 3};
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        const auto image = MakeTestImage(5000, kNew);
        rig.AddRecord(0x60021, image, "1.4.7").controllerSubType = 1;
        if (followed) rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        rig.module.SetImagesPrepared(true);
        // 5000 bytes at 1000 per packet are five packets, so a stop requested at packet 2 leaves
        // several still to send.
        rig.progress.onCall = [&](const std::string&, int packet) {
            if (packet == 2) rig.module.RequestCancel();
        };
        // Runs the driver instead of the single procedure, since the outcomes and the decision not
        // to start the next record belong to the whole run.
        const int result = rig.module.ExecuteUpdates();
        EXPECT_EQ(result, followed ? UPD_ERR_CANCELED : 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().ModuleBank(1).image, image);
        EXPECT_TRUE(rig.Reader().ModuleBank(1).complete);
        const auto outcomes = rig.module.Outcomes();
        // A record that was never started still gets an outcome. The assert also guards the access
        // to outcomes[1] below.
        ASSERT_EQ(outcomes.size(), followed ? 2u : 1u);
        EXPECT_EQ(outcomes[0].outcome, Outcome::Updated) << OutcomeLine(outcomes[0]);
        const std::string progress = rig.Progress();
        EXPECT_TRUE(Has(progress, "was being updated: it was finished first\n")) << progress;
        // Nothing of the bank's procedure was cancelled: the stop ends the run after it.
        EXPECT_FALSE(Has(progress, "failed (error code = -417")) << progress;
        EXPECT_EQ(Has(progress, "Update of ACC not started: the update was cancelled"), followed) << progress;
        if (followed) {
            EXPECT_EQ(outcomes[1].outcome, Outcome::Untouched);
        }
    }
}

}  // namespace

// The RF-controller procedures that go through the reader's flash loader, against the
// simulated reader on the ports each member serves: the whole update (flash and version
// after the reboot), the activate forms, the four tries, the numbered packets sent up to
// three times, the waits after the loader start, the configuration check, cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/message_box.h"
#include "procedure_fixture.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The waits of these procedures are 20 or 30 s; at this scale they keep a second of real
// time or more for a reader that has to come back.
constexpr double kScale = 0.05;

zv::sim::ReaderOptions RfcReader(uint16_t type, uint8_t revision = 0) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.readerRevision = revision;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.packetLength = 256;
    s.maxTimeoutMs = 65535;
    o.transfer[TARGET_RFC] = s;
    return o;
}

std::vector<zv::sim::LoggedCommand> FramesOf(ProcedureRig& rig, uint8_t function) {
    std::vector<zv::sim::LoggedCommand> frames;
    for (auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) frames.push_back(f);
    return frames;
}

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

Bytes ReportedRfcVersion(ProcedureRig& rig) {
    const ReaderInfo* info = rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
    if (info == nullptr) return {};
    return {info->RfcInfo[0], info->RfcInfo[1], info->RfcInfo[2]};
}

const char* Name(TransportKind kind) {
    return zv::sim::TransportName(kind);
}

const Bytes kPlainActivate{TARGET_RFC, FUNCTION_ACTIVATE, 0x00, 0x00, 0x00};

TEST(RfcFlashLoader, EveryMemberUpdatesTheReaderOnItsPorts) {
    struct Row {
        UpdateProcedure procedure;
        const char* name;
        uint16_t type;
        uint8_t revision;
        TransportKind port;
        Bytes activate;  // body of the activate frame
        uint16_t firstPacketNumber;
    };
    // Type 86 of revision 1 and the WLAN types send the revision form (the simulated reader
    // reports the type's high byte as its assembly); type 652 numbers its packets.
    const Bytes revision86{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x01, 0x00};
    const Bytes revision652{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x00, 0x02};
    const Row rows[] = {
        {UpdateRfcType82, "82", 82, 0, TransportKind::Tcp, kPlainActivate, 0},
        {UpdateRfcType82, "82", 84, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType82, "82", 120, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType86, "86", 86, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType86, "86", 86, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType89, "89", 86, 1, TransportKind::Serial, revision86, 0},
        {UpdateRfcType89, "89", 89, 0, TransportKind::Tcp, kPlainActivate, 0},
        {UpdateRfcType89, "89", 111, 0, TransportKind::Usb, kPlainActivate, 0},
        {UpdateRfcType89, "89", 652, 0, TransportKind::Usb, revision652, 1},
        {UpdateRfcType13, "13", 13, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType20, "20", 20, 0, TransportKind::Serial, kPlainActivate, 0},
        {UpdateRfcType20, "20", 20, 0, TransportKind::Usb, kPlainActivate, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("UpdateRfcType") + row.name + " on type " + std::to_string(row.type) +
                     " over " + Name(row.port));
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, RfcReader(row.type, row.revision)));
        const auto image = MakeTestImage(600, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);

        EXPECT_EQ(RunProcedure(row.procedure, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(ReportedRfcVersion(rig), (Bytes{kNew.major, kNew.minor, kNew.patch}));

        EXPECT_EQ(CommandsOf(rig, 0x55), 1);
        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_EQ(activates.size(), 1u);
        EXPECT_EQ(activates[0].data, row.activate);
        // 600 bytes in packets of 256: 256, 256, 88, the more-flag on all but the last.
        const auto uploads = FramesOf(rig, FUNCTION_UPLOAD);
        ASSERT_EQ(uploads.size(), 3u);
        for (size_t i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(uploads[i].data.size() - 5, i < 2 ? 256u : 88u);
            EXPECT_EQ(uploads[i].data[2], i < 2 ? 0x80 : 0x00);
            const uint16_t number = row.firstPacketNumber == 0 ? 0 : static_cast<uint16_t>(i + 1);
            EXPECT_EQ(uploads[i].data[3] << 8 | uploads[i].data[4], number);
        }
        EXPECT_EQ(rig.module.Progress().totalPackets, 3);
        EXPECT_EQ(FramesOf(rig, FUNCTION_RESET).size(), 1u);
        EXPECT_TRUE(Has(rig.Progress(), "reconnected successful\n")) << rig.Progress();
        EXPECT_TRUE(rig.Progress().ends_with("Ready\n")) << rig.Progress();
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

TEST(RfcFlashLoader, TellsEachStepToTheUserAndTheLog) {
    ProcedureRig rig(kScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, RfcReader(82)));
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
    RunProcedure(UpdateRfcType82, rig.module);
    EXPECT_EQ(rig.Progress(),
              "Firmware Update of RFC from V2.5.0 to V2.1.0\n"
              "1. Step: Start the Flash Loader in the Reader...OK\n"
              "Waiting for new enumeration of Reader...OK\n"
              "2. Step: Activate File Upload...OK\n"
              "3. Step: Delete Flash...OK\n"
              "4. Step: Upload and flash Data...OK\n"
              "5. Step: Reset Bootloader...OK\n"
              "Waiting for reboot of Reader...reconnected successful\n"
              "Ready\n");
    EXPECT_EQ(rig.Log(),
              "Firmware Update of RFC from V2.5.0 to V2.1.0\n\r\n"
              "1. Step: Start the Flash Loader in the Reader...OK\n\r\n"
              "Waiting for new enumeration of Reader...OK\n\r\n"
              "2. Step: Activate File Upload...OK\n\r\n"
              "Packet length responded from reader is: 256\r\n"
              "Max. Timeout responded from reader is: 65535ms\r\n"
              "3. Step: Delete Flash...OK\n\r\n"
              "4. Step: Upload and flash Data...\r\n"
              "Upload Package 1...OK\r\n"
              "Upload Package 2...OK\r\n"
              "Upload Package 3...OK\r\n"
              "5. Step: Reset Bootloader...OK\n\r\n"
              "Waiting for reboot of Reader...reconnected successful\n\r\n"
              " Check of update message...");
    EXPECT_EQ(rig.progress.packets, 3);
    EXPECT_EQ(rig.progress.totals, std::vector<int>{3});
}

TEST(RfcFlashLoader, FourFailedTriesGiveUpWithTheMessageBox) {
    zv::os::MessageBoxRecorder boxes;
    ProcedureRig rig(kScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(82)));
    const auto old = rig.Reader().FlashImage(Controller::Rfc);
    rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
    rig.AddFault("0x0F/rfc/upload#2:status:0x18@1x0");  // the second packet of every try
    RunProcedure(UpdateRfcType82, rig.module);

    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_EQ(CommandsOf(rig, 0x55), 1);
    EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE).size(), 4u);
    EXPECT_EQ(FramesOf(rig, FUNCTION_DELETE).size(), 4u);
    EXPECT_EQ(FramesOf(rig, FUNCTION_UPLOAD).size(), 8u);  // every try starts at the first byte
    EXPECT_TRUE(FramesOf(rig, FUNCTION_RESET).empty());
    const std::string giveUp =
        "Update process must be cancelled.\nThe Reader may not work after power-up.\nPlease get in contact "
        "with "
        "your reader's supplier.";
    EXPECT_TRUE(
        Has(rig.Progress(),
            "4. Step: Upload and flash Data...failed (status byte = 0x18, bootloader error code = 0)\n"
            "Update will be repeated for 2. time\n"
            "2. Step: Activate File Upload...OK\n"))
        << rig.Log();
    for (const char* retry :
         {"Update will be repeated for 3. time\n", "Update will be repeated for 4. time\n"})
        EXPECT_TRUE(Has(rig.Progress(), retry));
    EXPECT_FALSE(Has(rig.Progress(), "repeated for 5."));
    // The loader runs on, its flash not whole: the last line says so.
    EXPECT_TRUE(rig.Progress().ends_with(giveUp + "\n" + kLoaderRunsNotWhole + "\n")) << rig.Progress();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, giveUp);
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
}

TEST(RfcFlashLoader, ASecondTryFinishesTheUpdate) {
    ProcedureRig rig(kScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, RfcReader(86)));
    const auto image = MakeTestImage(200, kNew);  // one packet, sent again in the second try
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.AddFault("0x0F/rfc/upload:status:0x84");
    RunProcedure(UpdateRfcType86, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_EQ(FramesOf(rig, FUNCTION_UPLOAD).size(), 2u);
    EXPECT_TRUE(Has(rig.Progress(),
                    "4. Step: Upload and flash Data...failed (status byte = 0x84)\n"
                    "Update will be repeated for 2. time\n"
                    "2. Step: Activate File Upload...OK\n"));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
    EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
}

// On the WLAN types a packet whose send fails is sent again, up to three times, under its
// number; elsewhere the first failed send ends the try.
TEST(RfcFlashLoader, TheWlanTypesSendAPacketUpToThreeTimes) {
    struct Row {
        uint16_t type;
        int uploads;  // upload frames in all (on type 89 two tries fail at packet 2)
        bool retried;
    };
    for (const Row& row : {Row{652, 5, false}, Row{89, 7, true}}) {
        SCOPED_TRACE(row.type);
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = RfcReader(row.type);
        // A packet that gets no answer is given up after a second of real time.
        options.transfer[TARGET_RFC].maxTimeoutMs = static_cast<uint16_t>(ProcedureRig::RunTimeoutMs());
        ASSERT_NO_FATAL_FAILURE(
            rig.Start(row.type == 652 ? TransportKind::Usb : TransportKind::Tcp, options));
        const auto image = MakeTestImage(600, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        rig.AddFault("0x0F/rfc/upload#2:noanswer@1x2");
        RunProcedure(UpdateRfcType89, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        EXPECT_EQ(FramesOf(rig, FUNCTION_UPLOAD).size(), static_cast<size_t>(row.uploads));
        EXPECT_EQ(Has(rig.Progress(), "Update will be repeated for 2. time"), row.retried);
        const bool perSend = Has(rig.Log(), "Upload Package 2...failed 1. time (error code = ") &&
                             Has(rig.Log(), ")\r\nfailed 2. time (error code = ");
        EXPECT_EQ(perSend, !row.retried) << rig.Log();
        if (row.type == 652) {
            std::vector<int> numbers;
            for (const auto& f : FramesOf(rig, FUNCTION_UPLOAD))
                numbers.push_back(f.data[3] << 8 | f.data[4]);
            EXPECT_EQ(numbers, (std::vector<int>{1, 2, 2, 2, 3}));
        }
    }
}

TEST(RfcFlashLoader, TheConfigurationCheckAfterTheReboot) {
    struct Row {
        UpdateProcedure procedure;
        uint16_t type;
        TransportKind port;
        const char* fault;
        int lastError;
        uint8_t note;
        bool ready;
        const char* logEnd;
    };
    const Row rows[] = {
        // Judged by UpdateRfcType82: a status other than 0x10 is the update's outcome.
        {UpdateRfcType82, 82, TransportKind::Tcp, "0x80:status:0x83", 131, 0, false,
         " Check of update message...failed with return value 0x83\r\n"},
        {UpdateRfcType82, 82, TransportKind::Tcp, "0x80:status:0x10", 0, 1, true,
         " Check of update message..."},
        // Only looked at for the factory defaults by the others.
        {UpdateRfcType86, 86, TransportKind::Usb, "0x80:status:0x83", 0, 0, true,
         "reconnected successful\n\r\n"},
        {UpdateRfcType86, 86, TransportKind::Usb, "0x80:status:0x10", 0, 1, true,
         "reconnected successful\n\r\n"},
        {UpdateRfcType89, 652, TransportKind::Usb, "0x8A:status:0x10", 0, 1, true,
         "reconnected successful\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + row.fault);
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, RfcReader(row.type)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
        rig.AddFault(row.fault);
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError) << rig.Progress();
        EXPECT_EQ(rig.module.Failed(), row.lastError != 0);
        EXPECT_EQ(rig.module.FactoryDefaultsNoted(), row.note);
        EXPECT_EQ(rig.Progress().ends_with("reconnected successful\nReady\n"), row.ready) << rig.Progress();
        EXPECT_TRUE(rig.Log().ends_with(row.logEnd)) << rig.Log();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), MakeTestImage(600, kNew));
    }
}

// The loader start and the wait for the reader after it: a failure ends the update before
// anything is erased.
TEST(RfcFlashLoader, TheLoaderStartAndTheReaderThatDoesNotComeBack) {
    struct Row {
        UpdateProcedure procedure;
        uint16_t type;
        TransportKind port;
        const char* fault;  // nullptr: none
        uint8_t startStatus;
        int lastError;
        const char* progress;
    };
    const Row rows[] = {
        {UpdateRfcType82, 82, TransportKind::Usb, "0x55:gone", 0, UPD_ERR_ENUMERATION,
         "Waiting for new enumeration of Reader...failed after 20s elapsed.\n"},
        {UpdateRfcType86, 86, TransportKind::Usb, "0x55:gone", 0, UPD_ERR_ENUMERATION,
         "Waiting for new enumeration of Reader...failed after 30s elapsed.\n"},
        {UpdateRfcType89, 89, TransportKind::Tcp, "0x55:gone", 0, UPD_ERR_RECONNECT,
         "Waiting for reconnection to Reader...failed after 30s elapsed.\n"},
        {UpdateRfcType13, 13, TransportKind::Serial, "0x55:status:0x84", 0, UPD_ERR_ACTIVATION,
         "1. Step: Start the Flash Loader in the Reader...failed\n"},
        // 0x10: the loader runs, with the configuration at its factory defaults.
        {UpdateRfcType13, 13, TransportKind::Serial, nullptr, 0x10, 0,
         "1. Step: Start the Flash Loader in the Reader...OK\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + (row.fault ? row.fault : "0x10"));
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = RfcReader(row.type);
        options.transfer[TARGET_RFC].loaderStartStatus = row.startStatus;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.port, options));
        const auto image = MakeTestImage(600, kNew);
        rig.AddRecord(CONTROLLER_RFC, image);
        if (row.fault) rig.AddFault(row.fault);
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError) << rig.Progress();
        EXPECT_TRUE(Has(rig.Progress(), row.progress)) << rig.Progress();
        if (row.lastError != 0) {
            EXPECT_TRUE(rig.module.Failed());
            EXPECT_TRUE(rig.TransferFrames().empty());
            EXPECT_FALSE(Has(rig.Progress(), "Ready"));
            // A loader that started may run on where its reader is not found again; one whose
            // start was refused does not.
            EXPECT_EQ(rig.Progress().ends_with(std::string(kLoaderRuns) + "\n"),
                      row.startStatus == 0 && row.lastError != UPD_ERR_ACTIVATION)
                << rig.Progress();
        } else {
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
        }
    }
}

// A step that fails once the loader runs leaves the reader in it (nothing is sent to undo a failed
// step): the last line says so, and what to do, by what the step left of the flash.
TEST(RfcFlashLoader, AFailureOnceTheLoaderRunsSaysItMayRunOn) {
    struct Row {
        const char* name;
        const char* fault;
        int lastError;
        const char* last;
    };
    const Row rows[] = {
        {"the activate refused", "0x0F/rfc/activate:status:0x84@1", UPD_ERR_ACTIVATION, kLoaderRuns},
        {"the delete failed after the deed", "0x0F/rfc/delete:done-status:0x18@1", UPD_ERR_DELETE_FLASH,
         kLoaderRunsNotWhole},
        {"the loader's reset refused", "0x0F/rfc/reset:status:0x17@1", UPD_ERR_RESET, kLoaderRunsNotWhole},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProcedureRig rig(kScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, RfcReader(82)));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        RunProcedure(UpdateRfcType82, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.lastError) << rig.Progress();
        EXPECT_TRUE(rig.Progress().ends_with(std::string(row.last) + "\n")) << rig.Progress();
        EXPECT_TRUE(rig.Reader().LoaderRuns());
    }
}

TEST(RfcFlashLoader, PacketLengthsAbove256AreRefused) {
    for (const uint16_t announced : {uint16_t{257}, uint16_t{4000}}) {
        SCOPED_TRACE(announced);
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = RfcReader(20);
        options.transfer[TARGET_RFC].packetLength = announced;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
        rig.AddRecord(CONTROLLER_RFC, MakeTestImage(600, kNew));
        RunProcedure(UpdateRfcType20, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
        EXPECT_TRUE(Has(rig.Progress(), "Packet length (" + std::to_string(announced) + ") is oversized\n"));
        EXPECT_TRUE(FramesOf(rig, FUNCTION_DELETE).empty());
    }
}

// The flash was deleted before the upload: a cancel during it waits until every packet is in,
// the loader reset and the reader back, and the procedure ends as it would have.
TEST(RfcFlashLoader, ACancelDuringTheUploadFinishesTheImageFirst) {
    ProcedureRig rig(kScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, RfcReader(20)));
    const auto image = MakeTestImage(1000, kNew);
    rig.AddRecord(CONTROLLER_RFC, image);
    rig.progress.onCall = [&](const std::string&, int packet) {
        if (packet == 2) rig.module.RequestCancel();
    };
    RunProcedure(UpdateRfcType20, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(FramesOf(rig, FUNCTION_RESET).size(), 1u);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), image);
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot")) << rig.Progress();
    EXPECT_TRUE(Has(rig.Progress(), "it was finished first")) << rig.Progress();
    EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
}

}  // namespace

namespace {

// The driver picks these procedures by reader type (and for type 86 by its revision) and runs
// them one after the other, each finding the reader the previous one left.
TEST(RfcFlashLoader, TheDriverRunsTheFamilyByReaderType) {
    struct Row {
        uint16_t type;
        uint8_t revision;
        bool keyboard;  // the file also holds a keyboard-controller image
        Bytes activate;
    };
    for (const Row& row : {Row{84, 0, true, kPlainActivate},
                           Row{86, 1, false, Bytes{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x03, 0x01, 0x00}}}) {
        SCOPED_TRACE(row.type);
        ProcedureRig rig(kScale);
        zv::sim::ReaderOptions options = RfcReader(row.type, row.revision);
        options.transfer[TARGET_KB].packetLength = 256;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Serial, options));
        const auto rfc = MakeTestImage(700, kNew);
        const auto kb = MakeTestImage(300, kNew, 2);
        rig.AddRecord(CONTROLLER_RFC, rfc);
        if (row.keyboard) rig.AddRecord(CONTROLLER_KB, kb);
        rig.module.SetImagesPrepared(true);
        EXPECT_EQ(rig.module.ExecuteUpdates(), 0) << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Rfc), rfc);
        if (row.keyboard) {
            EXPECT_EQ(rig.Reader().FlashImage(Controller::Keyboard), kb);
        }
        const auto activates = FramesOf(rig, FUNCTION_ACTIVATE);
        ASSERT_FALSE(activates.empty());
        EXPECT_EQ(activates[0].data, row.activate);
    }
}

}  // namespace

namespace {

// The simulated reader's side: only the flash loader takes transfer frames for the RF
// controller; the banks of a module are reached on the same target byte at any time.
TEST(RfcFlashLoader, TheSimulatedRfControllerAnswersOnlyItsLoader) {
    std::string error;
    auto reader = zv::sim::SimulatedReader::Create(RfcReader(82), &error);
    ASSERT_TRUE(reader) << error;
    const auto send = [&](uint8_t command, Bytes data) {
        zv::sim::HostRequest request;
        request.command = command;
        request.data = std::move(data);
        return reader->Execute(request).status;
    };
    const Bytes bankActivate{TARGET_RFC, FUNCTION_ACTIVATE, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00};
    EXPECT_EQ(send(0x0F, kPlainActivate), 0x17);
    EXPECT_EQ(send(0x0F, bankActivate), 0x00);
    EXPECT_EQ(send(0x55, {}), 0x00);
    EXPECT_EQ(send(0x0F, kPlainActivate), 0x00);
    // Uploads only after the delete.
    EXPECT_EQ(send(0x0F, Bytes{TARGET_RFC, FUNCTION_UPLOAD, 0x00, 0x00, 0x00, 0xAA}), 0x17);
    EXPECT_EQ(send(0x0F, Bytes{TARGET_RFC, FUNCTION_DELETE, 0x00, 0x00, 0x00}), 0x00);
    EXPECT_EQ(send(0x0F, Bytes{TARGET_RFC, FUNCTION_UPLOAD, 0x00, 0x00, 0x00, 0xAA}), 0x00);
    // The reset restarts the reader into the new firmware, without its loader.
    EXPECT_EQ(send(0x0F, Bytes{TARGET_RFC, FUNCTION_RESET, 0x00, 0x00, 0x00}), 0x00);
    EXPECT_EQ(reader->FlashImage(Controller::Rfc), Bytes{0xAA});
    reader->Reset(0);
    EXPECT_EQ(send(0x0F, kPlainActivate), 0x17);
}

}  // namespace

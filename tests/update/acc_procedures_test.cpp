// The ACC procedures on the transfer engine against the simulated reader: what the user and
// the update log see, the frames the reader receives, packet splitting and limits, the reply
// checks, the flash poll, cancel, and the port settings put back on every way out.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::TransportKind;
using zv::sim::Version;

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// The data sizes and flags of the upload frames the reader received.
struct Packet {
    size_t size;
    uint8_t flags;
    bool operator==(const Packet&) const = default;
};

std::vector<Packet> Uploads(ProcedureRig& rig) {
    std::vector<Packet> packets;
    for (const auto& f : rig.TransferFrames())
        if (f.data.size() >= 5 && f.data[1] == FUNCTION_UPLOAD)
            packets.push_back({f.data.size() - 5, f.data[2]});
    return packets;
}

int FramesOf(ProcedureRig& rig, uint8_t function) {
    int n = 0;
    for (const auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) ++n;
    return n;
}

TEST(AccProcedures, UpdateAccTellsEachStepAndLeavesTheImageInFlash) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
    const auto image = MakeTestImage(10000, kNew);
    rig.AddRecord(CONTROLLER_ACC, image);

    EXPECT_EQ(RunProcedure(UpdateAcc, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);

    EXPECT_EQ(rig.Progress(),
              "Firmware Update of ACC from V1.8.3 to V2.1.0\n"
              "1. Step: Activate File Upload...OK\n"
              "2. Step: Upload Data...OK\n"
              "3. Step: Update Flash...\n\t+++...OK\n"
              "\nACC flash: 10000 bytes written\nACC flash: image check OK\n"
              "4. Step: Reset ACC...OK\n"
              "Ready\n");
    // A text reported and then logged carries the progress's "\n" before the log's "\r\n".
    EXPECT_EQ(rig.Log(),
              "Firmware Update of ACC from V1.8.3 to V2.1.0\n\r\n"
              "1. Step: Activate File Upload...OK\n\r\n"
              "Packet length responded from reader is: 4096\r\n"
              "Max. Timeout responded from reader is: 65535ms\r\n"
              "2. Step: Upload Data...\r\n"
              "Upload Package 1...OK\r\n"
              "Upload Package 2...OK\r\n"
              "Upload Package 3...OK\r\n"
              "3. Step: Update Flash......OK\n\r\n"
              "\nACC flash: 10000 bytes written\nACC flash: image check OK\n\r\n"
              "4. Step: Reset ACC...OK\n\r\n");
    EXPECT_EQ(rig.progress.packets, 3);
    EXPECT_EQ(rig.progress.totals, std::vector<int>{3});

    // RF off, then the transfer: activate, the packets, the polls, the reset.
    const auto log = rig.Reader().CommandLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].command, 0x6A);
    EXPECT_EQ(log[1].data, (std::vector<uint8_t>{TARGET_ACC, FUNCTION_ACTIVATE, 0, 0, 0}));
    EXPECT_EQ(Uploads(rig), (std::vector<Packet>{{4096, 0x80}, {4096, 0x80}, {1808, 0x00}}));
    EXPECT_EQ(FramesOf(rig, FUNCTION_UPDATE_FLASH), 3 + 2 + 1);
    EXPECT_EQ(rig.TransferFrames().back().data, (std::vector<uint8_t>{TARGET_ACC, FUNCTION_RESET, 0, 0, 0}));
    // The transfer ran with the reader's maximum time-out and without protocol logging; both
    // are as they were afterwards.
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
}

TEST(AccProcedures, PacketsFollowTheImageSize) {
    struct Row {
        size_t imageSize;
        std::vector<Packet> packets;
    };
    for (const Row& row : {
             Row{8192, {{4096, 0x80}, {4096, 0x00}}},             // an exact multiple
             Row{8193, {{4096, 0x80}, {4096, 0x80}, {1, 0x00}}},  // one byte more
             Row{100, {{100, 0x00}}},                             // shorter than a packet
         }) {
        ProcedureRig rig;
        SCOPED_TRACE(row.imageSize);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
        const auto image = MakeTestImage(row.imageSize, kNew);
        rig.AddRecord(CONTROLLER_ACC, image);
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0);
        EXPECT_EQ(Uploads(rig), row.packets);
        EXPECT_EQ(rig.module.Progress().totalPackets, static_cast<int>(row.packets.size()));
        EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
    }
}

TEST(AccProcedures, ASerialPortTakesAtMost1024BytesAPacket) {
    struct Row {
        TransportKind kind;
        size_t packet;
    };
    for (const Row& row : {Row{TransportKind::Serial, 1024}, Row{TransportKind::Usb, 4096}}) {
        ProcedureRig rig;
        SCOPED_TRACE(zv::sim::TransportName(row.kind));
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.baud = 38400;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(5000, kNew));
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0);
        ASSERT_FALSE(Uploads(rig).empty());
        EXPECT_EQ(Uploads(rig)[0].size, row.packet);
        EXPECT_NE(
            rig.Log().find("Packet length responded from reader is: " + std::to_string(row.packet) + "\r\n"),
            std::string::npos);
    }
}

TEST(AccProcedures, AnnouncedPacketLengthsOutsideTheLimitAreRefused) {
    struct Row {
        uint16_t announced;
        int result;
        const char* text;  // in the progress
    };
    for (const Row& row : {
             Row{32000, 0, "2. Step: Upload Data...OK\n"},
             Row{32001, UPD_ERR_ACTIVATION,
                 "1. Step: Activate File Upload...OK\nPacket length (32001) is oversized\n"},
             Row{0, UPD_ERR_ACTIVATION,
                 "1. Step: Activate File Upload...OK\nPacket length (0) is not valid\n"},
         }) {
        ProcedureRig rig;
        SCOPED_TRACE(row.announced);
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.transfer[TARGET_ACC].packetLength = row.announced;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(40000, kNew));
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.result);
        EXPECT_EQ(rig.module.Failed(), row.result != 0);
        EXPECT_NE(rig.Progress().find(row.text), std::string::npos) << rig.Progress();
        if (row.result != 0) {
            EXPECT_TRUE(Uploads(rig).empty());
        }
        if (row.result == 0) {
            EXPECT_EQ(Uploads(rig)[0].size, 32000u);
        }
    }
}

TEST(AccProcedures, AShortActivateReplyIsShownByteForByte) {
    ProcedureRig rig;
    zv::sim::ReaderOptions options = AccReaderOptions();
    options.transfer[TARGET_ACC].activateAnswer = std::vector<uint8_t>{0x10, 0x00, 0x13};  // 11 bytes in all
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_ACTIVATION);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_NE(rig.Progress().find("1. Step: Activate File Upload...failed: too less chars received (11)\n"),
              std::string::npos);
    // The frame's start, length, address, command, status, the three data bytes and its check.
    const std::regex dump(
        "failed: too less chars received \\(11\\)\n - << 02 00 0B [0-9A-F]{2} 0F 00 10 00 13 [0-9A-F]{2} "
        "[0-9A-F]{2} "
        "\r\n");
    EXPECT_TRUE(std::regex_search(rig.Log(), dump)) << rig.Log();
    EXPECT_TRUE(Uploads(rig).empty());
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

TEST(AccProcedures, BusyMarksFillLinesOf42) {
    ProcedureRig rig;
    zv::sim::ReaderOptions options = AccReaderOptions();
    options.transfer[TARGET_ACC].flashBusyPolls = 100;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    const std::string marks = "3. Step: Update Flash...\n\t" + Repeat("+", 42) + "\n\t" + Repeat("+", 42) +
                              "\n\t" + Repeat("+", 16) + "...OK\n";
    EXPECT_NE(rig.Progress().find(marks), std::string::npos) << rig.Progress();
}

TEST(AccProcedures, OnlyTextPiecesThatEndALineAreShownAfterTheFlash) {
    struct Row {
        std::vector<std::string> pieces;
        std::string shown;  // after "...OK\n"
    };
    for (const Row& row : {
             Row{{"abc\r", "def\n", "\r"}, "def\n\n"},
             Row{{"abc\r", "12%\r"}, "\n"},  // nothing ends a line: an empty line
             Row{{"one\ntwo\r", "three\n"}, "one\ntwothree\n\n"},
         }) {
        ProcedureRig rig;
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.transfer[TARGET_ACC].flashBusyPolls = 0;
        options.transfer[TARGET_ACC].flashTexts = row.pieces;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0);
        EXPECT_NE(rig.Progress().find("3. Step: Update Flash......OK\n" + row.shown + "4. Step"),
                  std::string::npos)
            << rig.Progress();
    }
}

// The ACC keeps its upload aside until its update-flash frame: a cancel during the upload ends
// the procedure at once, without a reset, and tells the code. Once the update-flash frame went
// out the ACC writes its flash: the cancel waits until it is written, checked and the ACC reset
// with it, and the procedure ends as it would have.
TEST(AccProcedures, ACancelEndsTheUploadAtOnceAndWaitsForTheFlash) {
    struct Row {
        const char* when;
        int afterPacket;  // cancel at this packet tick (0: at the first busy mark)
        int uploads;      // upload frames sent: none after the tick that carried the cancel
        bool finished;    // the flash was being written: finished first
    };
    for (const Row& row :
         {Row{"during the upload", 2, 1, false}, Row{"while the reader flashes", 0, 3, true}}) {
        ProcedureRig rig;
        SCOPED_TRACE(row.when);
        zv::sim::ReaderOptions options = AccReaderOptions();
        options.transfer[TARGET_ACC].flashBusyPolls = 5;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        const auto image = MakeTestImage(10000, kNew);
        rig.AddRecord(CONTROLLER_ACC, image);
        rig.progress.onCall = [&](const std::string& text, int packet) {
            if ((row.afterPacket != 0 && packet == row.afterPacket) || (row.afterPacket == 0 && text == "+"))
                rig.module.RequestCancel();
        };
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_FALSE(rig.module.Failed()) << "a cancel is no failure";
        EXPECT_EQ(FramesOf(rig, FUNCTION_UPLOAD), row.uploads);
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
        if (row.finished) {
            EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
            EXPECT_EQ(FramesOf(rig, FUNCTION_RESET), 1);
            EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
            EXPECT_TRUE(Has(rig.Progress(),
                            "The update was cancelled while the ACC was being updated: it was "
                            "finished first"))
                << rig.Progress();
            continue;
        }
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED);
        EXPECT_EQ(FramesOf(rig, FUNCTION_UPDATE_FLASH), 0);
        EXPECT_EQ(FramesOf(rig, FUNCTION_RESET), 0);
        // The log's line first, then the progress: the text reaches the caller with both ends.
        EXPECT_NE(
            rig.Progress().find("failed (error code = -417 - Error -417 in Firmware Update Service: User "
                                "canceled update process)\r\n\n"),
            std::string::npos)
            << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), "User canceled update process)\r\n")) << rig.Log();
        EXPECT_FALSE(Has(rig.Log(), "User canceled update process)\n")) << rig.Log();
        EXPECT_EQ(rig.Progress().find("Ready"), std::string::npos);
    }
}

// A poll whose answer comes after the host gave up is told apart as that poll's own: the line
// is brought in step before the next poll, and the late piece of text is the reader's report,
// never the next poll's answer. Real time: the answer comes a second after the host's
// time-out of 2 s, within the time-out the reader announced.
TEST(AccProcedures, ALatePollAnswerIsThatPollsOwn) {
    ProcedureRig rig(1.0);
    zv::sim::ReaderOptions options = AccReaderOptions();
    options.transfer[TARGET_ACC].maxTimeoutMs = 2000;
    options.transfer[TARGET_ACC].flashBusyPolls = 1;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddFault("0x0F/acc/flash:late:3000@2");  // the first text piece, a second after the time-out
    const auto image = MakeTestImage(3000, kNew);
    rig.AddRecord(CONTROLLER_ACC, image);
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(rig.Log(), "3. Step: Update Flash...answered late......OK\n\r\n")) << rig.Log();
    // Both pieces of the report, each taken as its own poll's answer.
    EXPECT_TRUE(
        Has(rig.Progress(),
            "...OK\n\nACC flash: 3000 bytes written\nACC flash: image check OK\n4. Step: Reset ACC...OK\n"))
        << rig.Progress();
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), image);
}

TEST(AccProcedures, AReaderBusyForEverIsGivenUp) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
    rig.AddFault("0x0F/acc/flash:busy@1x0");
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(3000, kNew));
    RunProcedure(UpdateAcc, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_WAIT_FLASH);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_NE(rig.Progress().find("...failed (still busy after 300 seconds)\n"), std::string::npos);
    EXPECT_EQ(FramesOf(rig, FUNCTION_RESET), 0);
    EXPECT_TRUE(rig.Reader().FlashImage(zv::sim::Controller::Acc).empty());
}

// Every way out of a procedure puts the port's "Timeout" and the protocol logging back.
TEST(AccProcedures, EveryWayOutPutsTimeoutAndProtocolLoggingBack) {
    struct Row {
        const char* fault;  // nullptr: none
        int result;
        const char* text;  // in the progress
        bool reconnect = false;
    };
    for (const Row& row : {
             // A reply of a status alone is shorter than an activate reply: it is shown byte for byte.
             Row{"0x0F/acc/activate:status:0x84", UPD_ERR_ACTIVATION, "too less chars received (8)\n"},
             Row{"0x0F/acc/upload#2:status:0x17", UPD_ERR_UPLOAD, "failed (status byte = 0x17)\r\n\n"},
             Row{"0x0F/acc/upload#2:noanswer", UPD_ERR_UPLOAD, "failed (error code = -4003 - "},
             Row{"0x0F/acc/flash:status:0x84@2", UPD_ERR_WAIT_FLASH, "...failed (status byte = 0x84)\n"},
             // A reset whose answer did not come, or says it failed, goes to the reboot wait (with
             // the reader looked for, as the driver always has it): the version read back decides.
             Row{"0x0F/acc/reset:status:0x84", 0, "4. Step: Reset ACC...failed (status byte = 0x84)", true},
             Row{"0x0F/acc/reset:noanswer", 0, "4. Step: Reset ACC...", true},
             Row{nullptr, 0, "Ready\n"},
             Row{nullptr, 0, "reconnected successful\n", true},
             Row{"0x0F/acc/reset:gone", UPD_ERR_RECONNECT, "failed after 60s elapsed.\n", true},
         }) {
        ProcedureRig rig;
        SCOPED_TRACE(row.fault ? row.fault : row.text);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
        if (row.fault) rig.AddFault(row.fault);
        rig.AddRecord(CONTROLLER_ACC, MakeTestImage(10000, kNew));
        rig.module.SetReconnectAfterReset(row.reconnect);
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.result);
        EXPECT_EQ(rig.module.Failed(), row.result != 0);
        EXPECT_NE(rig.Progress().find(row.text), std::string::npos) << rig.Progress();
        if (rig.reader.GetPortHandle() > 0) {
            EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        }
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// A reset whose transfer failed is told by the error's text alone: in the log, behind the
// step's title; the progress line of the step stays as it is.
TEST(AccProcedures, AResetWithoutAnswerLogsTheErrorTextAlone) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
    rig.AddFault("0x0F/acc/reset:noanswer");
    rig.AddRecord(CONTROLLER_ACC, MakeTestImage(10000, kNew));
    RunProcedure(UpdateAcc, rig.module);
    // Not a failure of its own: the reboot wait (where the driver asks for it) and the version read
    // back after the run decide. No "Ready": the reset's answer did not confirm a restart.
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_TRUE(rig.Progress().ends_with("4. Step: Reset ACC...")) << rig.Progress();
    EXPECT_TRUE(
        rig.Log().ends_with("4. Step: Reset ACC..." + rig.module.GetErrorText(ZVRLX_ERR_TIMEOUT) + "\r\n"))
        << rig.Log();
}

TEST(AccProcedures, RecordsAndImagesTheProcedureCannotUseAreRefusedBeforeAnythingIsSent) {
    struct Row {
        const char* what;
        int records;
        size_t size;
        int result;
        const char* text;
    };
    for (const Row& row : {
             Row{"no ACC record", 0, 100, UPD_ERR_WRONG_CONTROLLER, "No Controller info in map\n"},
             Row{"two ACC records", 2, 100, UPD_ERR_MULTIPLE_BANKS,
                 "Multiple firmware banks not supported\n"},
             Row{"an empty image", 1, 0, UPD_ERR_FILE_CORRUPTION, "Firmware image is empty or damaged\n"},
         }) {
        ProcedureRig rig;
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions()));
        for (int i = 0; i < row.records; ++i)
            rig.AddRecord(CONTROLLER_ACC, std::vector<uint8_t>(row.size, 0x5A));
        RunProcedure(UpdateAcc, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.result);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_NE(rig.Progress().find(row.text), std::string::npos);
        EXPECT_TRUE(rig.TransferFrames().empty());
    }
}

TEST(AccProcedures, PartitionsAreActivatedUploadedAndFlashedOneByOne) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(94)));
    auto& record = rig.AddRecord(CONTROLLER_ACC, {}, "2.1.0");
    record.hasPartitions = 1;
    record.accReset = 1;
    const auto p1 = MakeTestImage(5000, Version{}, 1);
    const auto p2 = MakeTestImage(300, Version{}, 2);
    const auto p5 = MakeTestImage(4096, kNew, 5);
    for (auto [number, image] : {std::pair{5u, p5}, std::pair{1u, p1}, std::pair{2u, p2}}) {
        record.partitionDataSize[number] = static_cast<int32_t>(image.size());
        record.partitionData[number] = image;
    }
    EXPECT_EQ(RunProcedure(UpdateAccPartitions, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    std::vector<uint8_t> all = p1;
    all.insert(all.end(), p2.begin(), p2.end());
    all.insert(all.end(), p5.begin(), p5.end());
    EXPECT_EQ(rig.Reader().FlashImage(zv::sim::Controller::Acc), all);
    EXPECT_EQ(FramesOf(rig, FUNCTION_ACTIVATE), 3);
    EXPECT_EQ(FramesOf(rig, FUNCTION_RESET), 1);
    EXPECT_EQ(rig.progress.totals, (std::vector<int>{2, 1, 1}));
    const std::string log = rig.Log();
    const size_t first = log.find("Activate File Upload for Partition 1\n");
    const size_t second = log.find("Activate File Upload for Partition 2\n");
    const size_t last = log.find("Activate File Upload for Partition 5\n");
    EXPECT_LT(first, second);
    EXPECT_LT(second, last);
    EXPECT_NE(last, std::string::npos);
    EXPECT_NE(
        log.find(
            "\t1. Step: Activate File Upload...OK\n\r\n\tPacket length responded from reader is: 4096\r\n"),
        std::string::npos);
    EXPECT_NE(log.find("\tUpload Package 1...OK\r\n"), std::string::npos);
    EXPECT_NE(rig.Progress().find("Firmware Update of ACC from V01.08.03 to V2.1.0\n"), std::string::npos);
}

TEST(AccProcedures, PartitionsWithoutTheResetFlagEndWithoutResetOrWait) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, AccReaderOptions(94)));
    auto& record = rig.AddRecord(CONTROLLER_ACC, {}, "2.1.0");
    record.hasPartitions = 1;
    record.partitionDataSize[1] = 700;
    record.partitionData[1] = MakeTestImage(700, kNew);
    rig.module.SetReconnectAfterReset(true);
    RunProcedure(UpdateAccPartitions, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_EQ(FramesOf(rig, FUNCTION_RESET), 0);
    EXPECT_EQ(rig.Progress().find("Waiting for reboot"), std::string::npos);
    EXPECT_NE(
        rig.Progress().find("...OK\n\nACC flash: 700 bytes written\nACC flash: image check OK\nReady\n"),
        std::string::npos)
        << rig.Progress();
}

}  // namespace

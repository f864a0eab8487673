// The WLAN-module procedures against the simulated reader: the Kermit transfer of reader
// types 140/396/652 (the module's file equal to the image, its answers read), the version
// skip, the busy poll of the internal update; the type-64 transfer with its tries, its
// activate forms and the reconnect between tries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/message_box.h"
#include "procedure_fixture.h"
#include "update/procedures/kermit.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The uploads run with half the module's maximum time-out (65535 ms): at this scale that is
// still more than a second of real time for each answer.
constexpr double kWlanTimeScale = 0.04;

zv::sim::ReaderOptions WlanOptions(uint16_t type, uint8_t target) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.maxTimeoutMs = 65535;
    s.flashBusyPolls = 2;
    s.packetLength = 1000;
    o.transfer[target] = s;
    return o;
}

zv::sim::ReaderOptions KermitOptions() {
    return WlanOptions(140, TARGET_WLAN_KERMIT);
}

std::vector<zv::sim::LoggedCommand> Frames(ProcedureRig& rig, uint8_t function) {
    std::vector<zv::sim::LoggedCommand> out;
    for (auto& f : rig.TransferFrames())
        if (f.data.size() >= 2 && f.data[1] == function) out.push_back(f);
    return out;
}

// A Kermit answer packet as the module sends it, EOL included.
Bytes KermitAnswer(uint8_t type, uint8_t sequence) {
    Bytes p{0x01, 0x23, static_cast<uint8_t>(0x20 + sequence), type, 0};
    p[4] = KermitBlockCheck(p.data() + 1, 3);
    p.push_back(0x0D);
    return p;
}

FirmwareControllerRecord& AddWlanRecord(ProcedureRig& rig, Bytes image,
                                        const std::string& version = "2.1.0") {
    FirmwareControllerRecord& r = rig.AddRecord(CONTROLLER_WLAN, std::move(image), version);
    r.firmwareFile = "wlan.fw.bin";
    return r;
}

TEST(WlanKermit, UpdatesTheModuleOnEveryPortKind) {
    for (TransportKind kind : {TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb}) {
        SCOPED_TRACE(zv::sim::TransportName(kind));
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(kind, KermitOptions()));
        Bytes image = MakeTestImage(3000, kNew);
        for (size_t i = 0; i < 256; ++i) image[i] = static_cast<uint8_t>(i);  // every byte value
        AddWlanRecord(rig, image);
        // The notice stands while the module installs and the reader reboots.
        std::vector<std::string> notices;
        const auto previous = zv::os::SetInfoWindowHandler([&](const std::string& text, bool shown) {
            notices.push_back(shown ? text.substr(0, 15) + "|" + rig.Progress() : "hidden");
        });

        EXPECT_EQ(RunProcedure(UpdateWlanKermit, rig.module), 0);
        zv::os::SetInfoWindowHandler(previous);
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_TRUE(Has(notices[0], "Please wait...\n|"));
        EXPECT_TRUE(notices[0].ends_with("OK\nWaiting for reboot of Reader..."));
        EXPECT_EQ(notices[1], "hidden");
        EXPECT_EQ(rig.module.GetLastError(), 0);
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Wlan), image);
        EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Wlan), kNew);
        EXPECT_EQ(rig.Progress(),
                  "Firmware Update of WLAN-Modul from V2.1.4 to V2.1.0\n"
                  "Firmware Update of WLAN-Modul from V2.1.4 to V2.1.0\n"
                  "1. Step: Activate File Upload...OK\n"
                  "2. Step: Delete Flash...OK\n"
                  "3. Step: Upload and flash Data...OK\n"
                  "4. Step: Start internal Update...busy\nbusy\nOK\n"
                  "Waiting for reboot of Reader...reconnected successful\n"
                  "WiFi-FW: 2.1.0\nWiFi-State: Ok\n"
                  "Ready\n");
        // S, F, 7 D packets (each byte 0x00-0x1F, 0x23, 0x7F-0x9F and 0xFF takes two), Z, B.
        const auto uploads = Frames(rig, FUNCTION_UPLOAD);
        ASSERT_EQ(rig.module.Progress().totalPackets, static_cast<int>(uploads.size()));
        for (size_t i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(uploads[i].data[3] << 8 | uploads[i].data[4], static_cast<int>(i + 1));
            EXPECT_EQ(uploads[i].data[2], i + 1 < uploads.size() ? 0x80 : 0x00);
        }
        EXPECT_TRUE(Has(rig.Log(), "Upload Package 1...OK\r\n"));
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

TEST(WlanKermit, TheModulesStateIsReadBackAfterTheReboot) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
    rig.Reader().Profile().errorFlags = 0x0800;  // the module reports an error
    AddWlanRecord(rig, MakeTestImage(100, kNew));
    RunProcedure(UpdateWlanKermit, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(rig.Progress(), "reconnected successful\nWiFi-FW: 2.1.0\nWiFi-State: Error\nReady\n"))
        << rig.Progress();
}

// A cancel given as the reader is back: the module is installed and the record ends as it
// would have, but its state is not read any more (nothing goes to the reader after a cancel).
TEST(WlanKermit, NoStateIsReadAfterACancel) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
    AddWlanRecord(rig, MakeTestImage(100, kNew));
    size_t before = 0;
    rig.progress.onCall = [&](const std::string& text, int) {
        if (!Has(text, "reconnected successful")) return;
        before = rig.Reader().CommandLog().size();
        rig.module.RequestCancel();
    };
    RunProcedure(UpdateWlanKermit, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_FALSE(Has(rig.Progress(), "WiFi-FW")) << rig.Progress();
    EXPECT_EQ(rig.Reader().CommandLog().size(), before);
}

TEST(WlanKermit, AModuleThatNeverComesBackIsGivenUpAfterThreeMinutes) {
    ProcedureRig rig(kWlanTimeScale);
    zv::sim::ReaderOptions options = KermitOptions();
    options.transfer[TARGET_WLAN_KERMIT].flashBusyPolls = 0;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
    rig.AddFault("0x0F/wlan-kermit/reset:gone");
    AddWlanRecord(rig, MakeTestImage(100, kNew));
    const int64_t start = zv::os::NowMs();
    RunProcedure(UpdateWlanKermit, rig.module);
    const int64_t elapsed = zv::os::NowMs() - start;
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of Reader...failed after 3 min elapsed.\n"));
    // The text and the bound agree: three minutes of program time, not five.
    EXPECT_GE(elapsed, 180 * 1000);
    EXPECT_LT(elapsed, 300 * 1000);
}

TEST(WlanKermit, AnEmptyImageIsFourPackets) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
    AddWlanRecord(rig, {});
    RunProcedure(UpdateWlanKermit, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    const auto uploads = Frames(rig, FUNCTION_UPLOAD);
    ASSERT_EQ(uploads.size(), 4u);
    const char types[] = {'S', 'F', 'Z', 'B'};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(uploads[i].data[4], i + 1);
        EXPECT_EQ(uploads[i].data[2], i < 3 ? 0x80 : 0x00);
        EXPECT_EQ(uploads[i].data[5 + 3], types[i]);
    }
}

TEST(WlanKermit, TheSameVersionIsNotInstalledAgain) {
    // The module runs 2.1.4; the numbers are read as C does (0x hexadecimal, 0 octal).
    struct Row {
        const char* version;
        int error;
        const char* text;
    };
    for (const Row& row : {Row{"2.1.4", 0, "No update required"}, Row{"2.01.4", 0, "No update required"},
                           Row{"0x2.1.04", 0, "No update required"},
                           Row{"2.08.4", UPD_ERR_FILE_CORRUPTION, "Corrupt version information"},
                           Row{"2.1", UPD_ERR_FILE_CORRUPTION, "Corrupt version information"}}) {
        SCOPED_TRACE(row.version);
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
        AddWlanRecord(rig, MakeTestImage(100, kNew), row.version);
        RunProcedure(UpdateWlanKermit, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.error);
        EXPECT_EQ(rig.module.Failed(), row.error != 0);
        EXPECT_EQ(rig.Progress(), "Firmware Update of WLAN-Modul from V2.1.4 to V" +
                                      std::string(row.version) + "\n" + row.text + "\n");
        EXPECT_TRUE(rig.TransferFrames().empty());
    }
}

TEST(WlanKermit, AnAnswerOtherThanYFailsTheUpdate) {
    struct Row {
        const char* what;
        Bytes answer;
        const char* text;
    };
    for (const Row& row : {
             Row{"N", KermitAnswer('N', 2), "NAK response packet"},
             Row{"E", KermitAnswer('E', 2), "Error response packet"},
             Row{"Q", KermitAnswer('Q', 2), "Unexpected response packet (Q)"},
             Row{"garbage", {0x01, 0x23, 0x22, 0x59, 0x00, 0x0D}, "Kermit response packet failure"},
             Row{"short", {0x0D}, "Kermit response packet failure"},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kWlanTimeScale);
        zv::sim::ReaderOptions options = KermitOptions();
        options.transfer[TARGET_WLAN_KERMIT].uploadAnswers[3] = row.answer;  // the first D packet
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, options));
        AddWlanRecord(rig, MakeTestImage(3000, kNew));
        RunProcedure(UpdateWlanKermit, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), std::string("3. Step: Upload and flash Data...") + row.text + "\n"));
        EXPECT_TRUE(Has(rig.Log(), std::string("Upload Package 3...") + row.text));
        EXPECT_EQ(Frames(rig, FUNCTION_UPLOAD).size(), 3u);
        EXPECT_TRUE(Frames(rig, FUNCTION_RESET).empty());
        EXPECT_FALSE(Has(rig.Progress(), "Ready"));
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

// A packet the reader refuses with a status never reached the module: the upload fails there
// instead of going on to start the module's update on an incomplete file.
TEST(WlanKermit, APacketTheReaderRefusesEndsTheUpload) {
    for (const char* fault : {"0x0F/wlan-kermit/upload#3:status:0x84", "0x0F/wlan-kermit/upload#3:busy"}) {
        SCOPED_TRACE(fault);
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
        rig.AddFault(fault);
        AddWlanRecord(rig, MakeTestImage(3000, kNew));
        RunProcedure(UpdateWlanKermit, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
        EXPECT_TRUE(Has(rig.Progress(), "3. Step: Upload and flash Data...failed (status byte = 0x"))
            << rig.Progress();
        EXPECT_TRUE(Frames(rig, FUNCTION_RESET).empty());
        EXPECT_TRUE(rig.Reader().FlashImage(Controller::Wlan).empty());
    }
}

// A module busy for ever is given up after the bound; a cancel while it installs waits for the
// install (the module's flash was deleted before its upload): the run ends as it would have.
TEST(WlanKermit, AModuleBusyForEverIsGivenUpAndACancelWaitsForTheInstall) {
    {
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
        rig.AddFault("0x0F/wlan-kermit/reset:busy:0xFF@1x0");
        AddWlanRecord(rig, MakeTestImage(100, kNew));
        RunProcedure(UpdateWlanKermit, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RESET);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), "busy\nfailed (still busy after 300 seconds)\n"));
    }
    {
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
        rig.AddFault("0x0F/wlan-kermit/reset:busy:0xFF@1x1");
        rig.progress.onCall = [&](const std::string& text, int) {
            if (text.rfind("busy", 0) == 0) rig.module.RequestCancel();
        };
        const Bytes image = MakeTestImage(100, kNew);
        AddWlanRecord(rig, image);
        RunProcedure(UpdateWlanKermit, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_GE(Frames(rig, FUNCTION_RESET).size(), 2u);
        EXPECT_TRUE(rig.Reader().FlashImage(Controller::Wlan) == image);
        EXPECT_TRUE(Has(rig.Progress(), "it was finished first")) << rig.Progress();
    }
}

// The module's flash was deleted before its Kermit packets: a cancel during them waits until every
// packet is in, the module has installed the image and the reader is back.
TEST(WlanKermit, ACancelDuringThePacketsWaitsForTheWholeImage) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, KermitOptions()));
    rig.progress.onCall = [&](const std::string&, int packet) {
        if (packet == 3) rig.module.RequestCancel();
    };
    const Bytes image = MakeTestImage(5000, kNew);
    AddWlanRecord(rig, image);
    RunProcedure(UpdateWlanKermit, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_GE(Frames(rig, FUNCTION_RESET).size(), 1u);
    EXPECT_FALSE(Has(rig.Progress(), "failed (error code = -417 - ")) << rig.Progress();
    EXPECT_TRUE(rig.Reader().FlashImage(Controller::Wlan) == image);
}

// The upload frame carries the low 16 bits of the packet number; the module counts the Kermit
// packets by their own sequence, so an image of more than 65,535 packets goes on past the
// wrap of the number. (Control bytes travel as two encoded bytes each: a packet then carries
// 251 image bytes, and the image takes half the memory one of printable bytes would.)
TEST(WlanKermit, AnImageOfMoreThan65535PacketsGoesOnPastTheWrapOfThePacketNumber) {
    ProcedureRig rig(kWlanTimeScale);
    zv::sim::ReaderOptions options = KermitOptions();
    options.commandLogDataLimit = 5;  // target, function, flags and the packet number
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, options));
    Bytes image(65540 * 251);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 7 + i / 251) % 32);
    const size_t packets = KermitDataPacketCount(image.data(), image.size()) + 4;  // S, F, D..., Z, B
    ASSERT_GT(packets, 65536u);
    AddWlanRecord(rig, image);

    RunProcedure(UpdateWlanKermit, rig.module);
    const std::string progress = rig.Progress();
    EXPECT_EQ(rig.module.GetLastError(), 0) << progress;
    EXPECT_EQ(rig.module.Progress().totalPackets, static_cast<int>(packets));
    const auto uploads = Frames(rig, FUNCTION_UPLOAD);
    ASSERT_EQ(uploads.size(), packets);
    for (size_t i = 65533; i < packets; ++i)
        EXPECT_EQ(uploads[i].data[3] << 8 | uploads[i].data[4], static_cast<int>((i + 1) & 0xFFFF)) << i;
    EXPECT_TRUE(rig.Reader().FlashImage(Controller::Wlan) == image);
    EXPECT_TRUE(Has(progress, "3. Step: Upload and flash Data...OK\n")) << progress;
}

// ---- type 64 --------------------------------------------------------------------------------

zv::sim::ReaderOptions Type64Options() {
    return WlanOptions(64, TARGET_WLAN);
}

TEST(WlanType64, UpdatesTheModuleOnEveryPortKind) {
    for (TransportKind kind : {TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb}) {
        SCOPED_TRACE(zv::sim::TransportName(kind));
        ProcedureRig rig(kWlanTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(kind, Type64Options()));
        const Bytes image = MakeTestImage(2500, kNew);
        rig.AddRecord(CONTROLLER_WLAN, image);
        EXPECT_EQ(RunProcedure(UpdateWlanType64, rig.module), 0);
        EXPECT_EQ(rig.module.GetLastError(), 0);
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Wlan), image);
        EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Wlan), kNew);
        // The module's version counts each field in 16 bits.
        EXPECT_EQ(rig.Progress(),
                  "Firmware Update of WLAN-Modul from V2.1.4 to V2.1.0\n"
                  "1. Step: Activate File Upload...OK\n"
                  "2. Step: Delete Flash...OK\n"
                  "3. Step: Upload and flash Data...OK\n"
                  "4. Step: Start internal Update...OK\n"
                  "Waiting for end of internal Update and reboot of Reader...reconnected successful\n"
                  "Ready\n");
        EXPECT_EQ(rig.TransferFrames().front().data, (Bytes{TARGET_WLAN, FUNCTION_ACTIVATE, 0, 0, 0}));
        const auto uploads = Frames(rig, FUNCTION_UPLOAD);
        ASSERT_EQ(uploads.size(), 3u);
        EXPECT_EQ(uploads[2].data[4], 3);
        EXPECT_EQ(uploads[2].data.size(), 5u + 500);
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

TEST(WlanType64, AReaderWithARevisionGetsTheLongActivate) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Type64Options()));
    rig.Reader().Profile().readerRevision = 2;
    ASSERT_NE(rig.reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    rig.module.TakeReaderInfo(rig.reader.GetReaderInfo());
    rig.Reader().ClearCommandLog();
    const Bytes image = MakeTestImage(100, kNew);
    rig.AddRecord(CONTROLLER_WLAN, image);
    RunProcedure(UpdateWlanType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    // 02 00 0D addr 0F 06 01 01 03 02 00 before the check.
    EXPECT_EQ(rig.TransferFrames().front().data, (Bytes{0x06, 0x01, 0x01, 0x03, 0x02, 0x00}));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Wlan), image);
}

TEST(WlanType64, FourFailedTriesGiveUp) {
    zv::os::MessageBoxRecorder boxes;
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Type64Options()));
    rig.AddFault("0x0F/wlan/upload#2:status:0x18@1x4");
    rig.AddRecord(CONTROLLER_WLAN, MakeTestImage(2500, kNew));
    RunProcedure(UpdateWlanType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
    EXPECT_TRUE(rig.module.Failed());
    const std::string progress = rig.Progress();
    EXPECT_TRUE(Has(progress,
                    "failed (status byte = 0x18, bootloader error code = 0)\n"
                    "Update will be repeated for 2. time\n"));
    EXPECT_TRUE(Has(progress, "Update will be repeated for 3. time\n"));
    EXPECT_TRUE(Has(progress, "Update will be repeated for 4. time\n"));
    EXPECT_FALSE(Has(progress, "5. time"));
    EXPECT_TRUE(Has(progress,
                    "Update process must be cancelled.\nThe Reader may not work after power-up.\n"
                    "Please get in contact with "));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(Frames(rig, FUNCTION_ACTIVATE).size(), 4u);
    EXPECT_TRUE(Frames(rig, FUNCTION_START_UPDATE).empty());
}

TEST(WlanType64, ABrokenConnectionIsMadeAgainBeforeTheNextTry) {
    ProcedureRig rig(kWlanTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Type64Options()));
    rig.AddFault("0x0F/wlan/upload#2:drop@1x1");
    const Bytes image = MakeTestImage(2500, kNew);
    rig.AddRecord(CONTROLLER_WLAN, image);
    RunProcedure(UpdateWlanType64, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_TRUE(Has(rig.Progress(),
                    "Update will be repeated for 2. time\n"
                    "Waiting for reconnection to Reader...OK\n"
                    "1. Step: Activate File Upload...OK\n"));
    EXPECT_TRUE(Has(rig.Log(), "failed 1. time (error code = "));
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Wlan), image);
}

}  // namespace

// The barcode engine's update: its image records, its version numbers, the decision whether
// the engine needs the image, and the whole update against the simulated reader of type 396
// (records uploaded, internal update, reconnect, configuration reset, new version).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "update/procedures/barcode.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::Controller;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// ---- image records ---------------------------------------------------------------------------

TEST(BarcodeImage, CountsRecordsOfValidImagesOnly) {
    const Bytes header(8, 0x11);
    auto image = [&](const Bytes& body) {
        Bytes b = header;
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    struct Row {
        const char* what;
        Bytes bytes;
        int count;
    };
    Bytes longRecord = {255, 1, 2, 3};
    longRecord.resize(4 + 255, 0x5A);
    longRecord.insert(longRecord.end(), {0x00, 0xEE, 0xEE});
    for (const Row& row : {
             Row{"two records",
                 image({2, 0xAA, 0xBB, 0xCC, 0x11, 0x22, 1, 0xAA, 0xBB, 0xCC, 0x33, 0, 0xEE, 0xEE}), 2},
             Row{"three trailing bytes",
                 image({2, 0xAA, 0xBB, 0xCC, 0x11, 0x22, 1, 0xAA, 0xBB, 0xCC, 0x33, 0, 0xEE, 0xEE, 0xEE}),
                 -1},
             Row{"one trailing byte",
                 image({2, 0xAA, 0xBB, 0xCC, 0x11, 0x22, 1, 0xAA, 0xBB, 0xCC, 0x33, 0, 0xEE}), -1},
             Row{"no records", image({0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}), -1},
             Row{"end byte right after the header", image({0, 1, 2, 3, 4, 5, 0xEE, 0xEE}), -1},
             Row{"a record into the last two bytes", image({9, 1, 2, 3, 4, 5, 6, 7, 0xEE, 0xEE}), -1},
             Row{"a record of 255 bytes", image(longRecord), 1},
             Row{"below 16 bytes", Bytes(15, 0), -1},
         }) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(BarcodeImage(row.bytes.data(), row.bytes.size()).CountRecords(), row.count);
    }
    // The smallest image with an end byte at size - 3 and no record counts none.
    const Bytes empty = image({0, 0xEE, 0xEE});
    EXPECT_EQ(BarcodeImage(empty.data(), empty.size()).CountRecords(), -1);  // 11 bytes
    const Bytes none = image({1, 0xAA, 0xBB, 0xCC, 0x33, 0, 0xEE, 0xEE});
    EXPECT_EQ(BarcodeImage(none.data(), none.size()).CountRecords(), 1);
}

TEST(BarcodeImage, RecordsBecomeLengthAndPayload) {
    const Bytes bytes = {0,    0,    0,    0, 0,    0,    0,    0,    2, 0xAA, 0xBB,
                         0xCC, 0x11, 0x22, 1, 0xAA, 0xBB, 0xCC, 0x33, 0, 9,    9};
    BarcodeImage image(bytes.data(), bytes.size());
    EXPECT_TRUE(image.GetNextRecord().empty());  // nothing before the first record is asked for
    EXPECT_EQ(image.GetFirstRecord(), (Bytes{2, 0x11, 0x22}));
    EXPECT_EQ(image.GetNextRecord(), (Bytes{1, 0x33}));
    EXPECT_TRUE(image.GetNextRecord().empty());
    EXPECT_EQ(image.GetFirstRecord(), (Bytes{2, 0x11, 0x22}));  // from the start again

    // A record that would reach beyond the image gives nothing, not bytes from beyond it.
    const Bytes cut = {0, 0, 0, 0, 0, 0, 0, 0, 200, 1, 2, 3, 4, 5, 6, 7};
    BarcodeImage damaged(cut.data(), cut.size());
    EXPECT_TRUE(damaged.GetFirstRecord().empty());
}

// ---- versions ----------------------------------------------------------------------------------

TEST(TaggedVersion, ParsesNumbersAndTags) {
    struct Row {
        const char* text;
        int major, minor, patch;
        const char* tag;
        int order;
    };
    for (const Row& row : {
             Row{"1.2.3", 1, 2, 3, "", INT_MAX}, Row{"1.2.3-alpha2", 1, 2, 3, "alpha2", 2},
             Row{"1.2.3-beta9", 1, 2, 3, "beta9", 1009}, Row{"1.2.3-rc1", 1, 2, 3, "rc1", 2001},
             Row{"1.2.3-final", 1, 2, 3, "", INT_MAX},  // no known tag
             Row{"1.2.3+rc1", 1, 2, 3, "", INT_MAX},    // a tag follows a minus sign only
             Row{"1.2", 1, 2, -1, "", INT_MAX},         // numbers read so far are kept
             Row{"x", -1, -1, -1, "", INT_MAX},
             Row{"99999999999.0.0", INT_MAX, 0, 0, "", INT_MAX},           // held, not wrapped
             Row{"1.0.0-rc2147483647", 1, 0, 0, "rc2147483647", INT_MAX},  // order held at the top
         }) {
        SCOPED_TRACE(row.text);
        const TaggedVersion v(row.text);
        EXPECT_EQ(v.major, row.major);
        EXPECT_EQ(v.minor, row.minor);
        EXPECT_EQ(v.patch, row.patch);
        EXPECT_EQ(v.tag, row.tag);
        EXPECT_EQ(v.tagOrder, row.order);
    }
}

TEST(TaggedVersion, PreReleasesSortBeforeTheirRelease) {
    const std::vector<std::string> ascending = {"1.2.2",       "1.2.3-alpha1", "1.2.3-alpha10",
                                                "1.2.3-beta1", "1.2.3-beta9",  "1.2.3-rc1",
                                                "1.2.3",       "1.2.4-alpha1", "1.10.0"};
    for (size_t i = 0; i < ascending.size(); ++i) {
        for (size_t j = 0; j < ascending.size(); ++j) {
            SCOPED_TRACE(ascending[i] + " against " + ascending[j]);
            const TaggedVersion a(ascending[i]), b(ascending[j]);
            EXPECT_EQ(a.IsLess(b), i < j);
            EXPECT_EQ(a.IsDifferent(b), i != j);
        }
    }
}

TEST(TaggedVersion, EngineTextOfOlderRfcFirmware) {
    TaggedVersion v;
    EXPECT_TRUE(ParseBarcodeEngineText("S1-2-R3", v));
    EXPECT_FALSE(v.IsDifferent(TaggedVersion("1.2.3")));
    EXPECT_TRUE(ParseBarcodeEngineText("S0x10-010-R3 build 7", v));  // hexadecimal and octal
    EXPECT_FALSE(v.IsDifferent(TaggedVersion("16.8.3")));
    for (const char* bad : {"", "1-2-R3", "S1-2-3", "S1.2.R3", "S1-", "S-R"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseBarcodeEngineText(bad, v));
    }
}

// ---- the procedure -------------------------------------------------------------------------------

// After the reconnect the procedure gives the reader its own "Timeout" of 5 s for the
// configuration reset and the read-back; tests that get that far run the clock so that it is
// a second of real time.
constexpr double kReconnectedScale = 0.2;

zv::sim::ReaderOptions EngineReaderOptions(uint32_t busyPolls = 2) {
    zv::sim::ReaderOptions o;
    o.type = 396;
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.maxTimeoutMs = 65535;
    s.flashBusyPolls = busyPolls;
    o.transfer[TARGET_BC] = s;
    return o;
}

// The reader's device id as the USB device it is reached through (a real reader's id is
// the one it enumerates with).
void DeviceIdIsTheUsbId(ProcedureRig& rig) {
    ReaderInfo reader = rig.module.ReaderInformation();
    auto& info = reader.DeviceInfo;
    info[0] = kUsbId >> 24;
    info[1] = kUsbId >> 16 & 0xFF;
    info[2] = kUsbId >> 8 & 0xFF;
    info[3] = kUsbId & 0xFF;
    rig.module.TakeReaderInfo(reader);
}

int CommandsOf(ProcedureRig& rig, uint8_t command) {
    int n = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == command) ++n;
    return n;
}

std::vector<Bytes> UploadData(ProcedureRig& rig) {
    std::vector<Bytes> packets;
    for (const auto& f : rig.TransferFrames())
        if (f.data.size() >= 5 && f.data[1] == FUNCTION_UPLOAD) packets.push_back(f.data);
    return packets;
}

TEST(UpdateBarcodeEngine, UpdatesTheEngineOverUsb) {
    ProcedureRig rig(kReconnectedScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Usb, EngineReaderOptions()));
    DeviceIdIsTheUsbId(rig);
    const Bytes payload = MakeTestImage(450, kNew);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));

    EXPECT_EQ(RunProcedure(UpdateBarcodeEngine, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
    EXPECT_EQ(rig.Reader().ControllerVersion(Controller::Barcode), kNew);

    EXPECT_EQ(rig.Progress(),
              "1. Step: Activate File Upload...OK\n"
              "2. Step: Delete Flash...OK\n"
              "3. Step: Upload and flash Data...OK\n"
              "4. Step: Start internal Update...busy\n"
              "busy\n"
              "OK\n"
              "Waiting for reboot of Reader...reconnected successful\n"
              "Barcode engine configuration reset\n"
              "New version of Barcode Engine: V2.1.0\nState: Ok\n");
    EXPECT_EQ(
        rig.Log(),
        "1. Step: Activate File Upload...OK\n\r\n"
        "Packet length responded from reader is: 4000\r\n"
        "Max. Timeout responded from reader is: 65535ms\r\n"
        "2. Step: Delete Flash...OK\n\r\n"
        "3. Step: Upload and flash Data...\r\n"
        "Upload Package 1...Upload Package 2...Upload Package 3...4. Step: Start internal Update...busy\n\r\n"
        "busy\n\r\n"
        "OK\n\r\n"
        "Waiting for reboot of Reader...reconnected successful\n\r\n"
        "Barcode engine configuration reset\n\r\n"
        "New version of Barcode Engine: V2.1.0\nState: Ok\n\r\n");

    // Each record in a frame of its own, numbered from 1, the more-flag on all but the last.
    const auto packets = UploadData(rig);
    ASSERT_EQ(packets.size(), 3u);
    const uint8_t flags[] = {0x80, 0x80, 0x00};
    const size_t sizes[] = {200, 200, 50};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i][2], flags[i]);
        EXPECT_EQ(packets[i][3] << 8 | packets[i][4], static_cast<int>(i + 1));
        EXPECT_EQ(packets[i][5], sizes[i]);
        EXPECT_EQ(packets[i].size(), 6 + sizes[i]);
    }
    EXPECT_EQ(rig.progress.packets, 3);
    // The configuration reset of the engine, and the port as the procedure leaves it.
    bool reset = false;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == 0x8C) reset = c.data == Bytes{0x0B, 0x01, 0x41, 0, 0, 0};
    EXPECT_TRUE(reset);
    EXPECT_EQ(rig.PortTimeout(), 5000);
    EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
}

TEST(UpdateBarcodeEngine, FindsTheReaderAgainOnSerialAndTcp) {
    for (const TransportKind kind : {TransportKind::Serial, TransportKind::Tcp}) {
        SCOPED_TRACE(kind == TransportKind::Serial ? "serial" : "TCP");
        ProcedureRig rig(kReconnectedScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(kind, EngineReaderOptions(0)));
        const Bytes payload = MakeTestImage(300, kNew);
        rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload, 255));
        RunProcedure(UpdateBarcodeEngine, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
        EXPECT_TRUE(Has(rig.Progress(),
                        "Waiting for reboot of Reader...reconnected successful\n"
                        "Barcode engine configuration reset\n"
                        "New version of Barcode Engine: V2.1.0\nState: Ok\n"))
            << rig.Progress();
        EXPECT_EQ(rig.PortTimeout(), 5000);
    }
}

TEST(UpdateBarcodeEngine, SendsTheImageOnlyWhenTheEngineRunsAnotherVersion) {
    struct Row {
        const char* what;
        uint8_t rfc[3];
        Bytes block;  // the engine's information block from byte 3 on
        const char* image;
        bool update;
    };
    const Bytes text123 = {0, 'S', '1', '-', '2', '-', 'R', '3', 0};
    const Bytes numbers123 = {3, '1', '.', '2', 0, 1, 0, 2, 0, 3};  // text of 3 bytes, then 1, 2, 3
    for (const Row& row : {
             Row{"text, same version", {1, 98, 9}, text123, "1.2.3", false},
             Row{"text up to RFC 1.98.255", {1, 98, 255}, text123, "1.2.3", false},
             Row{"text, other version", {1, 98, 9}, text123, "1.2.4", true},
             Row{"text that does not read", {1, 98, 9}, {0, 'V', '1', '.', '2', 0}, "1.2.3", true},
             Row{"a tagged image always differs", {1, 98, 9}, text123, "1.2.3-rc1", true},
             Row{"numbers from RFC 1.99.0", {1, 99, 0}, numbers123, "1.2.3", false},
             Row{"numbers, other version", {2, 0, 0}, numbers123, "1.3.3", true},
             Row{"numbers beyond the block", {2, 0, 0}, {40, 0, 1, 0, 2, 0, 3}, "1.2.3", true},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, EngineReaderOptions()));
        ReaderInfo info = rig.module.ReaderInformation();
        std::copy(std::begin(row.rfc), std::end(row.rfc), info.RfcInfo.begin());
        info.BarcodeModuleInfo.fill(0);
        std::copy(row.block.begin(), row.block.end(), info.BarcodeModuleInfo.begin() + 3);
        rig.module.TakeReaderInfo(info);
        // A damaged image shows whether the procedure went on to send it.
        rig.AddRecord(CONTROLLER_BC, Bytes(20, 0), row.image);
        RunProcedure(UpdateBarcodeEngine, rig.module);
        if (row.update) {
            EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_FILE_CORRUPTION);
            EXPECT_EQ(rig.Progress(), "Corrupt update image\n");
        } else {
            EXPECT_EQ(rig.module.GetLastError(), 0);
            EXPECT_FALSE(rig.module.Failed());
            EXPECT_EQ(rig.Progress(), "No update required\n");
        }
        EXPECT_TRUE(rig.TransferFrames().empty());
        // The plan (and so --check, and the run that sends nothing where every controller is up
        // to date) reads the engine's version as the procedure does.
        const UpdatePlan plan = PlanUpdates(rig.module.FirmwareData(), info);
        ASSERT_EQ(plan.updates.size(), 1u);
        EXPECT_EQ(RunsVersion(plan.updates[0]), !row.update) << plan.updates[0].from;
        EXPECT_EQ(OutcomesOfPlan(plan)[0].outcome, row.update ? Outcome::Untouched : Outcome::UpToDate);
    }
}

// What the log says where the engine may install its image and its configuration reset could
// not follow.
constexpr const char* kConfigurationOwed =
    "The barcode engine may be installing its image by itself. Once it runs the new version, its "
    "configuration must be reset to its defaults before it is used: a rerun of this update does not do "
    "that.\n";

TEST(UpdateBarcodeEngine, SixFailedUsbOpensEndTheUpdate) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(
        rig.Start(TransportKind::Usb, EngineReaderOptions(0), /*otherUsbIdAfterReset=*/true));
    DeviceIdIsTheUsbId(rig);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(MakeTestImage(100, kNew)));
    RunProcedure(UpdateBarcodeEngine, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
    EXPECT_TRUE(rig.module.Failed());  // the logs of a failed run are kept
    EXPECT_TRUE(Has(rig.Progress(), "OK\nWaiting for reboot of Reader...... timed out.\n")) << rig.Progress();
    EXPECT_FALSE(Has(rig.Progress(), "configuration reset"));
    // The engine installed its image; the configuration reset it is owed is told.
    EXPECT_TRUE(Has(rig.Log(), kConfigurationOwed)) << rig.Log();
}

// The engine took the whole image and said it is done; the reader is not found again after its
// restart. The run fails with what the engine is owed, and never asks for a rerun of the update
// (which would not reset the engine's configuration) as though its flash were incomplete.
TEST(UpdateBarcodeEngine, AWaitFailingAfterTheInstallDoesNotCallTheFlashIncomplete) {
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(
        rig.Start(TransportKind::Usb, EngineReaderOptions(0), /*otherUsbIdAfterReset=*/true));
    DeviceIdIsTheUsbId(rig);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(MakeTestImage(100, kNew)));
    rig.module.SetImagesPrepared(true);
    EXPECT_EQ(rig.module.ExecuteUpdates(), UPD_ERR_RECONNECT) << rig.Log();
    EXPECT_TRUE(Has(rig.Log(), kConfigurationOwed)) << rig.Log();
    EXPECT_FALSE(Has(rig.Log(), "its flash may be incomplete")) << rig.Log();
}

TEST(UpdateBarcodeEngine, FailedStepsEndWithTheirCodes) {
    struct Row {
        const char* fault;
        int code;
        bool failed;
        const char* text;
    };
    for (const Row& row : {
             Row{"0x0F/bc/activate:status:0x84", UPD_ERR_ACTIVATION, true,
                 "Activate File Upload...failed: too less chars received (8)\n"},
             Row{"0x0F/bc/delete:status:0x84", UPD_ERR_DELETE_FLASH, true,
                 "Delete Flash...failed (status byte = 0x84)"},
             Row{"0x0F/bc/upload#2:status:0x83", UPD_ERR_UPLOAD, true, "failed (status byte = 0x83)"},
             // The start's failures carry their status or code.
             Row{"0x0F/bc/reset:status:0x01", UPD_ERR_RESET, true,
                 "Start internal Update...failed (status byte = 0x01)\nUpdate failed\n"},
             Row{"0x0F/bc/reset:drop", UPD_ERR_RESET, true,
                 "Start internal Update...failed (error code = -12"},
             // An engine that stays busy is given up after the busy limit.
             Row{"0x0F/bc/reset:busy:0xFF@1x0", UPD_ERR_RESET, true, "busy\nUpdate failed\n"},
         }) {
        SCOPED_TRACE(row.fault);
        ProcedureRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, EngineReaderOptions(0)));
        rig.AddFault(row.fault);
        rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(MakeTestImage(500, kNew)));
        RunProcedure(UpdateBarcodeEngine, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code);
        EXPECT_EQ(rig.module.Failed(), row.failed);
        EXPECT_TRUE(Has(rig.Progress(), row.text)) << rig.Progress();
        EXPECT_TRUE(rig.Reader().FlashImage(Controller::Barcode).empty());
        // "Timeout" and "LOGPROT" as they were on every way out.
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// The start of the engine's internal update went out and its answer was lost (damaged, or
// after the engine's time-out of 5 s): the engine installs by itself and restarts the reader,
// so the start is polled again (a lost answer is "not yet"), the reader waited for as after a
// good start and, once the engine is found running the image, its configuration reset. A
// start that did not take effect (the engine runs its old version), or a version that cannot
// be read, fails the update (-416); where the reader is not back, or the engine does not run
// the image, the log says what the engine is owed.
TEST(UpdateBarcodeEngine, AStartWhoseAnswerIsLostIsWaitedForAsAGoodOne) {
    struct Row {
        const char* what;
        TransportKind kind;
        std::string fault;
        int code;
        bool installed;
        bool reset;  // the configuration reset went out
        uint32_t busyPolls = 0;
        const char* otherFault = nullptr;
    };
    for (const Row& row : {
             Row{"damaged answer", TransportKind::Tcp, "0x0F/bc/reset:badcheck", 0, true, true},
             Row{"answer after the time-out", TransportKind::Tcp,
                 "0x0F/bc/reset:late:" + std::to_string(5000 + ProgramMsFor(1000)), 0, true, true},
             Row{"damaged answer over USB", TransportKind::Usb, "0x0F/bc/reset:badcheck", 0, true, true},
             // The restarting reader answers no probe: the polls go unanswered until it is up.
             Row{"damaged answer on a serial line", TransportKind::Serial, "0x0F/bc/reset:badcheck", 0, true,
                 true},
             // The lost answer said "busy": the next poll finds the engine done.
             Row{"a busy answer damaged", TransportKind::Tcp, "0x0F/bc/reset:badcheck", 0, true, true, 1},
             Row{"the start not carried out", TransportKind::Tcp, "0x0F/bc/reset:noanswer@1x0", UPD_ERR_RESET,
                 false, false},
             // The engine installed, but nothing shows it: not taken for the new version.
             Row{"the version cannot be read", TransportKind::Tcp, "0x0F/bc/reset:badcheck", UPD_ERR_RESET,
                 true, false, 0, "0x66:status:0x84@1x0"},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kReconnectedScale);
        zv::sim::ReaderOptions options = EngineReaderOptions(row.busyPolls);
        options.transfer[TARGET_BC].maxTimeoutMs = 5000;
        ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, options));
        if (row.kind == TransportKind::Usb) DeviceIdIsTheUsbId(rig);
        ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        if (row.otherFault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.otherFault));
        }
        const Bytes payload = MakeTestImage(450, kNew);
        rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
        RunProcedure(UpdateBarcodeEngine, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.code) << rig.Progress();
        EXPECT_EQ(rig.module.Failed(), row.code != 0);
        EXPECT_TRUE(Has(rig.Progress(), "4. Step: Start internal Update...answer lost (error code = -400"))
            << rig.Progress();
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), row.installed ? payload : Bytes{});
        EXPECT_EQ(CommandsOf(rig, 0x8C), row.reset ? 1 : 0);
        if (row.reset) {
            EXPECT_TRUE(Has(rig.Progress(),
                            "Waiting for reboot of Reader...reconnected successful\n"
                            "Barcode engine configuration reset\n"
                            "New version of Barcode Engine: V2.1.0\nState: Ok\n"))
                << rig.Progress();
        } else {
            EXPECT_TRUE(Has(rig.Progress(), "reconnected successful\n")) << rig.Progress();
            EXPECT_TRUE(Has(rig.Progress(), "Update failed\n")) << rig.Progress();
        }
        EXPECT_EQ(Has(rig.Log(), kConfigurationOwed), !row.reset) << rig.Log();
    }
    // The engine installs and restarts under another USB id: the reader is not found again.
    ProcedureRig rig;
    ASSERT_NO_FATAL_FAILURE(
        rig.Start(TransportKind::Usb, EngineReaderOptions(0), /*otherUsbIdAfterReset=*/true));
    DeviceIdIsTheUsbId(rig);
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/bc/reset:badcheck"));
    const Bytes payload = MakeTestImage(100, kNew);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
    RunProcedure(UpdateBarcodeEngine, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
    EXPECT_EQ(CommandsOf(rig, 0x8C), 0);
    EXPECT_TRUE(Has(rig.Log(), kConfigurationOwed)) << rig.Log();
}

// The start answered late: within the engine's time-out of 65,535 ms (40 s, 60 s) it is a
// slow answer; after it (100 s) the answer is lost and the engine installs all the same, the
// reader restarting as the late answer goes out. On every port the update ends 0 only with the
// image in the engine and its configuration reset taken: the reader is found again once it
// answers after its restart, and the engine's version is read before the reset.
struct LateStartRow {
    TransportKind kind;
    int lateS;
};

class LateStart : public ::testing::TestWithParam<LateStartRow> {};

TEST_P(LateStart, EndsWellOnlyWithTheImageAndItsConfigurationReset) {
    const LateStartRow& row = GetParam();
    // The configuration reset's "Timeout" of 5 s is a quarter of a second of real time: one that
    // misses it is answered late, and taken as its own.
    ProcedureRig rig(0.05);
    ASSERT_NO_FATAL_FAILURE(rig.Start(row.kind, EngineReaderOptions(0)));
    if (row.kind == TransportKind::Usb) DeviceIdIsTheUsbId(rig);
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x0F/bc/reset:late:" + std::to_string(row.lateS * 1000)));
    const Bytes payload = MakeTestImage(450, kNew);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
    RunProcedure(UpdateBarcodeEngine, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress() << rig.Log();
    EXPECT_FALSE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
    int resets = 0;
    for (const auto& c : rig.Reader().CommandLog())
        if (c.command == 0x8C && c.status == 0) ++resets;
    EXPECT_EQ(resets, 1) << "the configuration reset the engine needs";
    EXPECT_TRUE(Has(rig.Progress(),
                    "Waiting for reboot of Reader...reconnected successful\n"
                    "Barcode engine configuration reset\n"))
        << rig.Progress();
    EXPECT_FALSE(Has(rig.Log(), kConfigurationOwed)) << rig.Log();
}

const LateStartRow kLateStartRows[] = {
    {TransportKind::Tcp, 40},
    {TransportKind::Tcp, 60},
    {TransportKind::Tcp, 100},
    {TransportKind::Serial, 40},
    {TransportKind::Serial, 60},
    {TransportKind::Serial, 100},
    {TransportKind::Usb, 40},
    {TransportKind::Usb, 60},
    {TransportKind::Usb, 100},
    // Later than the start's time-out and the wait for its late answer together: the line does
    // not come in step while the reader holds the answer back.
    {TransportKind::Tcp, 140},
    {TransportKind::Serial, 140},
    {TransportKind::Usb, 140},
};

INSTANTIATE_TEST_SUITE_P(Ports, LateStart, ::testing::ValuesIn(kLateStartRows), [](const auto& info) {
    return std::string(zv::sim::TransportName(info.param.kind)) + "_" + std::to_string(info.param.lateS) +
           "s";
});

// The engine is usable only with its configuration reset: a reset it does not take fails the
// update (-416), with what the engine is owed.
TEST(UpdateBarcodeEngine, AConfigurationResetNotTakenFailsTheUpdate) {
    ProcedureRig rig(kReconnectedScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, EngineReaderOptions(0)));
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x8C:status:0x05"));
    const Bytes payload = MakeTestImage(450, kNew);
    rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
    RunProcedure(UpdateBarcodeEngine, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RESET) << rig.Progress();
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
    EXPECT_TRUE(
        Has(rig.Progress(), "reconnected successful\nError 5 on reset barcode engine configuration\n"))
        << rig.Progress();
    EXPECT_TRUE(Has(rig.Log(), kConfigurationOwed)) << rig.Log();
}

// Once its internal update has started, the engine installs the image by itself and is usable
// only after the configuration reset that follows its reboot (a rerun would find the new
// version and never reset it). A cancel from the start on waits for that reset; the record
// ends as it would have, and nothing but the reset goes out after the reboot.
TEST(UpdateBarcodeEngine, ACancelOnceTheInstallHasStartedWaitsForTheConfigurationReset) {
    for (const char* cancelOn : {"busy", "Waiting for reboot of Reader..."}) {
        SCOPED_TRACE(cancelOn);
        ProcedureRig rig(kReconnectedScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, EngineReaderOptions(3)));
        rig.progress.onCall = [&](const std::string& text, int) {
            if (Has(text, cancelOn)) rig.module.RequestCancel();
        };
        const Bytes payload = MakeTestImage(500, kNew);
        rig.AddRecord(CONTROLLER_BC, BarcodeEngineImage(payload));
        RunProcedure(UpdateBarcodeEngine, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_EQ(rig.Reader().FlashImage(Controller::Barcode), payload);
        bool reset = false;
        for (const auto& c : rig.Reader().CommandLog()) {
            EXPECT_FALSE(reset) << "a command after the configuration reset: 0x" << std::hex
                                << int(c.command);
            if (c.command == 0x8C) reset = c.data == Bytes{0x0B, 0x01, 0x41, 0, 0, 0};
        }
        EXPECT_TRUE(reset);
        EXPECT_TRUE(Has(rig.Log(),
                        "The update was cancelled while the barcode engine was being updated: it was "
                        "finished first"))
            << rig.Log();
        EXPECT_FALSE(rig.module.InWayBack());
    }
}

}  // namespace

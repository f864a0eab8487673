// The accessory procedures against the simulated reader: each accessory of the procedure's
// kind on the reader's peripheral bus gets the image (its flash and version checked through
// the simulated reader), the reader sees only the opening and closing frames, the try budget
// is shared by the accessories of one call, a failed restart poll goes on with the next
// accessory, and a cancel or a failure still closes the update on the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/message_box.h"
#include "platform/os/time.h"
#include "procedure_fixture.h"
#include "tests/update/family_steps.h"
#include "update/procedures/transfer_frame.h"
#include "update/run_procedure.h"

namespace {

using namespace zvupd;
using zv::sim::PeripheralDevice;
using zv::sim::TransportKind;
using Bytes = std::vector<uint8_t>;

// The accessory's restart window (20 s) keeps a second of real time.
constexpr double kAccessoryTimeScale = 0.05;

PeripheralDevice Device(uint8_t type, uint8_t address, uint32_t bootMs = 2000) {
    PeripheralDevice d;
    d.type = type;
    d.busAddress = address;
    d.bootMs = bootMs;
    return d;
}

zv::sim::ReaderOptions Gate(uint16_t type, std::vector<PeripheralDevice> devices) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.peripherals = std::move(devices);
    return o;
}

const PeripheralDevice* At(ProcedureRig& rig, uint8_t address, std::vector<PeripheralDevice>& keep) {
    keep = rig.Reader().Peripherals();
    for (const auto& d : keep)
        if (d.busAddress == address) return &d;
    return nullptr;
}

// The image and version an accessory runs now.
void ExpectRuns(ProcedureRig& rig, uint8_t address, const Bytes& image, zv::sim::Version version) {
    std::vector<PeripheralDevice> keep;
    const PeripheralDevice* d = At(rig, address, keep);
    ASSERT_NE(d, nullptr) << static_cast<int>(address);
    EXPECT_EQ(d->flash, image) << static_cast<int>(address);
    EXPECT_EQ(d->firmware, version) << static_cast<int>(address);
}

// The reader-side 0x0F frames: (target, function) in order.
std::vector<std::pair<int, int>> ReaderFrames(ProcedureRig& rig) {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : rig.TransferFrames()) out.emplace_back(f.data[0], f.data[1]);
    return out;
}

TEST(AccessoryProcedures, EveryAccessoryOfTheKindIsUpdated) {
    ProcedureRig rig(kAccessoryTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(1, 5), Device(2, 2), Device(3, 3),
                                                                    Device(1, 6), Device(1, 7)})));
    const Bytes image = MakeTestImage(1000, kNew);
    rig.AddRecord(CONTROLLER_GPC, image);
    const std::string frameSupport = rig.LibraryPara("FrameSupport");

    EXPECT_EQ(RunProcedure(UpdateGpcType43, rig.module), 0);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    EXPECT_FALSE(rig.module.Failed());
    for (uint8_t address : {5, 6, 7}) ExpectRuns(rig, address, image, kNew);
    ExpectRuns(rig, 3, {}, zv::sim::Version{1, 0, 0});  // the LED controller is left alone
    EXPECT_EQ(ReaderFrames(rig), (std::vector<std::pair<int, int>>{{0x0D, 0x01}, {0x0D, 0x04}}));

    const std::string one =
        "1. Step: Start the Flash Loader in the GPC...OK\n"
        "2. Step: Activate File Upload...OK\n"
        "3. Step: Delete Flash...OK\n"
        "4. Step: Upload and flash Data...OK\n"
        "5. Step: Reset Bootloader of GPC...OK\n"
        "Waiting for reboot of GPC...reconnected successful\n";
    EXPECT_EQ(rig.Progress(),
              "0. Step: Activate File Upload of GPC...OK\n"
              "Firmware Update of GPC at busaddress 5 to V2.1.0\n" +
                  one + "Firmware Update of GPC at busaddress 6 to V2.1.0\n" + one +
                  "Firmware Update of GPC at busaddress 7 to V2.1.0\n" + one +
                  "6. Step: Reset Bootloader of Reader...OK\nReady\n");
    // 1000 bytes in packets of 256: the last holds 232 and ends the upload.
    EXPECT_TRUE(Has(rig.Log(), "Packet length responded from reader is: 256\r\n"));
    EXPECT_TRUE(Has(rig.Log(), "Upload Package 4...OK\r\n"));
    EXPECT_EQ(rig.progress.packets, 12);
    EXPECT_EQ(rig.LibraryPara("FrameSupport"), frameSupport);
    EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
}

TEST(AccessoryProcedures, EachKindReachesItsAccessoriesOnEveryPort) {
    struct Row {
        const char* what;
        UpdateProcedure procedure;
        ControllerType controller;
        zv::sim::ReaderOptions options;
        uint8_t address;
        int readerFrames;  // the opening frame, and the closing one where the kind has it
    };
    const Row rows[] = {
        {"GPC 44", UpdateGpcType44, CONTROLLER_GPC, Gate(44, {Device(1, 1)}), 1, 2},
        {"LED", UpdateLedController, CONTROLLER_LED, Gate(43, {Device(2, 2), Device(3, 3)}), 3, 2},
        {"UPC", UpdateUpcController, CONTROLLER_UPC, Gate(130, {Device(4, 9)}), 9, 1},
    };
    for (const Row& row : rows) {
        for (TransportKind kind : {TransportKind::Tcp, TransportKind::Serial, TransportKind::Usb}) {
            SCOPED_TRACE(std::string(row.what) + " " + zv::sim::TransportName(kind));
            ProcedureRig rig(kAccessoryTimeScale);
            ASSERT_NO_FATAL_FAILURE(rig.Start(kind, row.options));
            const Bytes image = MakeTestImage(600, kNew);
            rig.AddRecord(row.controller, image);
            RunProcedure(row.procedure, rig.module);
            EXPECT_EQ(rig.module.GetLastError(), 0);
            ExpectRuns(rig, row.address, image, kNew);
            EXPECT_EQ(static_cast<int>(rig.TransferFrames().size()), row.readerFrames);
            EXPECT_TRUE(Has(rig.Progress(), "OK\nReady\n"));
        }
    }
}

TEST(AccessoryProcedures, NoAccessoryMeansOnlyTheReadersFrames) {
    ProcedureRig rig(kAccessoryTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(2, 2)})));
    rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
    RunProcedure(UpdateGpcType43, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0);
    // No accessory took an image: the record is untouched, so no "Ready".
    EXPECT_EQ(rig.Progress(),
              "0. Step: Activate File Upload of GPC...OK\n"
              "6. Step: Reset Bootloader of Reader...OK\n");
    EXPECT_EQ(ReaderFrames(rig), (std::vector<std::pair<int, int>>{{0x0D, 0x01}, {0x0D, 0x04}}));
    for (const auto& c : rig.Reader().CommandLog()) EXPECT_NE(c.command, 0x9F);
    ASSERT_EQ(rig.module.Outcomes().size(), 1u);
    EXPECT_EQ(rig.module.Outcomes()[0].outcome, Outcome::Untouched);
}

// An LED or UPC controller record for a reader that lists no such device would install
// nothing: the procedure refuses it before its first frame, naming the device.
TEST(AccessoryProcedures, AnLedOrUpcRecordWithoutItsDeviceIsRefused) {
    struct Row {
        const char* what;
        UpdateProcedure procedure;
        ControllerType controller;
        zv::sim::ReaderOptions options;
        const char* text;
    };
    const Row rows[] = {
        {"LED", UpdateLedController, CONTROLLER_LED, Gate(43, {Device(1, 1), Device(2, 2)}),
         "A Reader without LED-Controller is detected.\nPlease connect your LED-Controller and try again.\n"},
        {"UPC", UpdateUpcController, CONTROLLER_UPC, Gate(130, {Device(3, 3)}),
         "A Reader without UPC-Controller is detected.\nPlease connect your UPC-Controller and try again.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kAccessoryTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, row.options));
        rig.AddRecord(row.controller, MakeTestImage(600, kNew));
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_FIRMWARE_REQUIREMENTS);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_EQ(rig.Progress(), row.text);
        EXPECT_TRUE(Has(rig.Log(), row.text));
        EXPECT_TRUE(rig.Reader().CommandLog().empty()) << "something reached the reader";
    }
}

TEST(AccessoryProcedures, TheTriesAreSharedByTheAccessoriesOfOneCall) {
    zv::os::MessageBoxRecorder boxes;
    ProcedureRig rig(kAccessoryTimeScale);
    // Accessories that restart at once, so that the 0x9F calls can be counted: per accessory
    // 0x55, then per try activate, delete and two packets, then reset and one restart poll.
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(1, 5, 0), Device(1, 6, 0)})));
    for (int call : {4, 7, 17, 20}) rig.AddFault("0x9F:status:0x84@" + std::to_string(call));
    const Bytes image = MakeTestImage(300, kNew);
    rig.AddRecord(CONTROLLER_GPC, image);
    RunProcedure(UpdateGpcType43, rig.module);

    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_UPLOAD);
    EXPECT_TRUE(rig.module.Failed());
    const std::string progress = rig.Progress();
    EXPECT_TRUE(Has(progress, "failed (status byte = 0x84)\nUpdate will be repeated for 2. time\n"));
    EXPECT_TRUE(Has(progress, "Update will be repeated for 3. time\n"));
    // The second accessory starts with try 3: its second failed try is the last.
    EXPECT_TRUE(Has(progress,
                    "busaddress 6 to V2.1.0\n1. Step: Start the Flash Loader in the GPC...OK\n"
                    "2. Step: Activate File Upload...OK\n3. Step: Delete Flash...OK\n"
                    "4. Step: Upload and flash Data...failed (status byte = 0x84)\n"
                    "Update will be repeated for 4. time\n"));
    EXPECT_TRUE(Has(progress,
                    "Update process must be cancelled.\nThe GPC may not work after power-up.\n"
                    "Please get in contact with "));
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(Has(progress, "6. Step: Reset Bootloader of Reader...failed\n"));
    EXPECT_FALSE(Has(progress, "Ready"));
    ExpectRuns(rig, 5, image, kNew);
    ExpectRuns(rig, 6, {}, zv::sim::Version{1, 0, 0});
    EXPECT_EQ(ReaderFrames(rig).back(), (std::pair<int, int>{0x0D, 0x04}));
}

// Every accessory of the kind takes the image: the record has the controller updated only once
// each of them confirmed it, so one confirmation of two is an incomplete update.
TEST(AccessoryProcedures, TheRecordWantsAConfirmationFromEveryAccessory) {
    struct Row {
        const char* what;
        const char* fault;  // nullptr: none
        Outcome outcome;
    };
    // Accessories that restart at once: per accessory 0x55, then per try activate, delete and two
    // packets, then reset and one restart poll; the second accessory's calls begin with the 8th.
    const Row rows[] = {
        {"both take the image", nullptr, Outcome::Updated},
        {"the second refuses every activate", "0x9F:status:0x84@9x0", Outcome::Incomplete},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zv::os::MessageBoxRecorder boxes;
        ProcedureRig rig(kAccessoryTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(1, 5, 0), Device(1, 6, 0)})));
        if (row.fault != nullptr) {
            ASSERT_NO_FATAL_FAILURE(rig.AddFault(row.fault));
        }
        const Bytes image = MakeTestImage(300, kNew);
        rig.AddRecord(CONTROLLER_GPC, image);
        RunProcedure(UpdateGpcType43, rig.module);
        ExpectRuns(rig, 5, image, kNew);
        if (row.fault != nullptr) ExpectRuns(rig, 6, {}, zv::sim::Version{1, 0, 0});
        ASSERT_EQ(rig.module.Outcomes().size(), 1u);
        EXPECT_EQ(rig.module.Outcomes()[0].outcome, row.outcome) << OutcomeLine(rig.module.Outcomes()[0]);
    }
}

TEST(AccessoryProcedures, AnAccessoryThatDoesNotComeBackDoesNotStopTheNext) {
    ProcedureRig rig(kAccessoryTimeScale);
    PeripheralDevice gone = Device(1, 5);
    gone.restarts = false;
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {gone, Device(1, 6)})));
    const Bytes image = MakeTestImage(600, kNew);
    rig.AddRecord(CONTROLLER_GPC, image);
    RunProcedure(UpdateGpcType43, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_TRUE(Has(rig.Progress(),
                    "Waiting for reboot of GPC...failed after 20s elapsed.\n"
                    "Firmware Update of GPC at busaddress 6 to V2.1.0\n"));
    ExpectRuns(rig, 6, image, kNew);
    EXPECT_TRUE(Has(rig.Progress(), "6. Step: Reset Bootloader of Reader...failed\n"));
}

// A cancel still closes the update on the reader. The cancel is told by its own line; the
// line of the closing frame says how the reader took it ("OK" for its status 0x00), and with
// no "Ready" the update is not taken for one that ran through. So for a GPC cancelled before its
// delete (once that went out its image is finished first), and for the LED controller cancelled
// just after its flash loader started.
TEST(AccessoryProcedures, ACancelStillClosesTheUpdateOnTheReader) {
    struct Row {
        const char* what;
        uint16_t readerType;
        PeripheralDevice device;
        ControllerType controller;
        UpdateProcedure procedure;
        const char* cancelAfter;  // the cancel comes with the text after this one (nullptr: packet 2)
        const char* cancelled;    // the line the cancel ended
        const char* closing;
        int target;
    };
    for (const Row& row : {
             Row{"GPC before its delete", 44, Device(1, 1), CONTROLLER_GPC, UpdateGpcType44,
                 "2. Step: Activate File Upload...", "3. Step: Delete Flash...failed (error code = -417 - ",
                 "6. Step: Reset Bootloader of GPC...OK\n", 0x0D},
             Row{"LED controller after its loader start", 43, Device(3, 3), CONTROLLER_LED,
                 UpdateLedController, "1. Step: Start the Flash Loader in the LED-Controller...",
                 "1. Step: Start the Flash Loader in the LED-Controller...OK\nfailed (error code = -417 - ",
                 "6. Step: Reset Bootloader of Reader...OK\n", 0x0E},
         }) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kAccessoryTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(row.readerType, {row.device})));
        bool armed = false;
        rig.progress.onCall = [&](const std::string& text, int packet) {
            if (row.cancelAfter == nullptr ? packet == 2 : armed) rig.module.RequestCancel();
            if (row.cancelAfter != nullptr && Has(text, row.cancelAfter)) armed = true;
        };
        rig.AddRecord(row.controller, MakeTestImage(1000, kNew));
        const std::string frameSupport = rig.LibraryPara("FrameSupport");
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_CANCELED);
        EXPECT_FALSE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), row.cancelled)) << rig.Progress();
        EXPECT_TRUE(Has(rig.Progress(), row.closing)) << rig.Progress();
        EXPECT_TRUE(Has(rig.Log(), std::string(row.closing) + "\r\n")) << rig.Log();
        EXPECT_FALSE(Has(rig.Progress(), "Ready"));
        EXPECT_FALSE(Has(rig.Log(), "...failed\n"));
        EXPECT_EQ(ReaderFrames(rig),
                  (std::vector<std::pair<int, int>>{{row.target, 0x01}, {row.target, 0x04}}));
        EXPECT_EQ(rig.LibraryPara("FrameSupport"), frameSupport);
        EXPECT_EQ(rig.LibraryPara("LOGPROT"), "1");
    }
}

// Once its reset went out the accessory restarts: a cancel given while it does waits until it
// answers again, so the update is closed on the reader as after a whole run and a run started
// at once finds the accessory up.
TEST(AccessoryProcedures, ACancelWhileTheAccessoryRestartsWaitsForIt) {
    ProcedureRig rig(kAccessoryTimeScale);
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(3, 3)})));
    const Bytes image = MakeTestImage(600, kNew);
    rig.AddRecord(CONTROLLER_LED, image);
    rig.progress.onCall = [&](const std::string& text, int) {
        if (Has(text, "Waiting for reboot of LED-Controller...")) rig.module.RequestCancel();
    };
    RunProcedure(UpdateLedController, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
    EXPECT_TRUE(Has(rig.Progress(), "Waiting for reboot of LED-Controller...reconnected successful\n"));
    ExpectRuns(rig, 3, image, kNew);

    {
        std::lock_guard<std::mutex> lock(rig.progress.mutex);
        rig.progress.onCall = nullptr;
    }
    rig.module.ClearCancel();
    RunProcedure(UpdateLedController, rig.module);
    EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
}

// The restart poll is answered by nobody (the reader holds the 0x9F call for ever): the wait
// ends at its deadline of 20 s, not after the accessory's time-out of 65,535 ms that one poll
// would otherwise wait, and a cancel given meanwhile (the window closed) is carried out by then:
// the update is closed on the reader and nothing else goes out.
TEST(AccessoryProcedures, AnUnansweredRestartPollEndsAtTheDeadline) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled meanwhile" : "not cancelled");
        // A tenth: the 20 s are two seconds of real time, the 65 s of one poll six and a half.
        ProcedureRig rig(0.1);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {Device(1, 5)})));
        rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
        int64_t waitStart = -1;
        uint64_t lastBefore = 0;
        rig.progress.onCall = [&](const std::string& text, int) {
            if (!Has(text, "Waiting for reboot of GPC...")) return;
            waitStart = zv::os::NowMs();
            for (const auto& c : rig.Reader().CommandLog()) lastBefore = std::max(lastBefore, c.seq);
            rig.AddFault("0x9F:noanswer@1x0");
            if (cancel) rig.module.RequestCancel();
        };
        RunProcedure(UpdateGpcType43, rig.module);
        const int64_t elapsed = zv::os::NowMs() - waitStart;
        ASSERT_GE(waitStart, 0) << rig.Progress();
        EXPECT_GE(elapsed, 21000) << "the pause and the deadline waited out";
        EXPECT_LT(elapsed, 40000) << "ended well before one poll's time-out";
        EXPECT_EQ(rig.module.GetLastError(), UPD_ERR_RECONNECT);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(),
                        "Waiting for reboot of GPC...failed after 20s elapsed.\n"
                        "6. Step: Reset Bootloader of Reader...failed\n"))
            << rig.Progress();
        // After the reset: restart polls of the accessory (one, unanswered), then the closing frame.
        std::vector<uint8_t> after;
        for (const auto& c : rig.Reader().CommandLog())
            if (c.seq > lastBefore) after.push_back(c.command);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), 0x0F);
        after.pop_back();
        for (const uint8_t command : after) EXPECT_TRUE(command == 0x9F || command == 0x52) << int(command);
        EXPECT_EQ(ReaderFrames(rig).back(), (std::pair<int, int>{0x0D, 0x04}));
        EXPECT_EQ(rig.PortTimeout(), ProcedureRig::RunTimeoutMs());
    }
}

// The restart polls (each given the accessory's announced second) are answered damaged again and
// again, and the reader answers no probe in between: every probe after a lost poll waits no
// longer than the poll may, so the wait ends at its deadline of 20 s and says so, not a probe's
// window past it.
TEST(AccessoryProcedures, ProbesBetweenRestartPollsEndByTheDeadline) {
    ProcedureRig rig(0.1);  // the 20 s are two seconds of real time, a probe's window one
    PeripheralDevice device = Device(1, 5);
    device.activateAnswer = {0x01, 0x00, 0x03, 0xE8};  // 256-byte packets, a time-out of 1000 ms
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {device})));
    rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
    int64_t waitStart = -1;
    int64_t waitEnd = -1;
    rig.progress.onCall = [&](const std::string& text, int) {
        if (Has(text, "Waiting for reboot of GPC...")) {
            waitStart = zv::os::NowMs();
            rig.AddFault("0x9F:badcheck@1x0");
            rig.AddFault("0x52:noanswer@1x0");
        }
        if (Has(text, "failed after 20s elapsed.")) waitEnd = zv::os::NowMs();
    };
    RunProcedure(UpdateGpcType43, rig.module);
    ASSERT_GE(waitStart, 0) << rig.Progress();
    ASSERT_GE(waitEnd, 0) << rig.Progress();
    EXPECT_GE(waitEnd - waitStart, 21000) << "the pause and the deadline waited out";
    EXPECT_LT(waitEnd - waitStart, 22500) << "ended at the deadline";
    EXPECT_TRUE(rig.module.Failed());
}

// The accessory's delete is answered so late that the line does not come in step within the
// time-out the reader announced and a probe's window: the run is out of step, and nothing more
// goes to the reader in it, not even the closing frame once the late answer has come meanwhile
// and the reader would answer again.
TEST(AccessoryProcedures, ARunOutOfStepSendsNothingMore) {
    ProcedureRig rig(0.1);  // a probe's window is a second of real time
    PeripheralDevice device = Device(1, 5);
    device.activateAnswer = {0x01, 0x00, 0x07, 0xD0};  // 256-byte packets, a time-out of 2000 ms
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {device})));
    // The third 0x9F (after the loader's start and the activate) is the delete: 15 s late.
    ASSERT_NO_FATAL_FAILURE(rig.AddFault("0x9F:late:15000@3"));
    rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
    RunProcedure(UpdateGpcType43, rig.module);
    EXPECT_TRUE(rig.module.Failed());
    EXPECT_TRUE(Has(rig.Log(), "nothing more is sent to it in this run")) << rig.Log();
    // Once the late answer is out, the reader would answer a probe at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<uint8_t> sinceDelete;
    int calls = 0;
    for (const auto& c : rig.Reader().CommandLog()) {
        if (calls >= 3) sinceDelete.push_back(c.command);
        if (c.command == 0x9F) ++calls;
    }
    for (const uint8_t command : sinceDelete) EXPECT_EQ(command, 0x52) << rig.Log();
}

// While an accessory restarts after its reset, the module tells which accessory a cancel waits
// for and the wait under way (the window names them); the hold ends with the procedure.
TEST(AccessoryProcedures, TheRestartHoldNamesTheAccessory) {
    struct Row {
        const char* what;
        UpdateProcedure procedure;
        ControllerType controller;
        zv::sim::ReaderOptions options;
        const char* reboot;
        const char* kind;
    };
    const Row rows[] = {
        {"GPC 44", UpdateGpcType44, CONTROLLER_GPC, Gate(44, {Device(1, 1)}),
         "Waiting for reboot of Reader...", "GPC"},
        {"GPC 43", UpdateGpcType43, CONTROLLER_GPC, Gate(43, {Device(1, 5)}), "Waiting for reboot of GPC...",
         "GPC"},
        {"LED", UpdateLedController, CONTROLLER_LED, Gate(43, {Device(3, 3)}),
         "Waiting for reboot of LED-Controller...", "LED"},
        {"UPC", UpdateUpcController, CONTROLLER_UPC, Gate(130, {Device(4, 9)}),
         "Waiting for reboot of UPC-Controller...", "UPC"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kAccessoryTimeScale);
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, row.options));
        rig.AddRecord(row.controller, MakeTestImage(600, kNew));
        std::vector<std::string> held;  // at the restart's text: the accessory and its wait
        rig.progress.onCall = [&](const std::string& text, int) {
            if (!Has(text, row.reboot)) return;
            const auto now = rig.module.HeldStopNow();
            held.push_back(now ? now->entry.kind + (now->wait ? ": " + WaitText(*now->wait) : "") : "none");
        };
        RunProcedure(row.procedure, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), 0) << rig.Progress();
        std::string wait = row.reboot;
        wait = wait.substr(0, wait.size() - 3);
        EXPECT_EQ(held, (std::vector<std::string>{std::string(row.kind) + ": " + wait + " (up to 21 s)"}));
        // The procedure has ended (the driver leaves its entry): nothing holds a cancel any more.
        rig.module.LeaveOutcome();
        EXPECT_FALSE(rig.module.HeldStopNow());
    }
}

TEST(AccessoryProcedures, BadAnswersEndTheWorkAndCloseTheUpdate) {
    struct Row {
        const char* what;
        std::vector<uint8_t> activateAnswer;  // of the accessory
        uint16_t packetLength;
        const char* fault;  // on the reader
        int error;
        const char* text;
        const char* logEnd = nullptr;  // how the update log ends, where the row says
    };
    const Row rows[] = {
        {"11-byte answer",
         {0x01, 0x00, 0x0B},
         256,
         nullptr,
         UPD_ERR_ACTIVATION,
         "2. Step: Activate File Upload...failed: too less chars received (11)\n"},
        {"packet length 257", {}, 257, nullptr, UPD_ERR_ACTIVATION, "Packet length (257) is oversized\n"},
        {"closing frame refused",
         {},
         256,
         "0x0F/gpc/reset:status:0x84",
         UPD_ERR_RESET,
         "6. Step: Reset Bootloader of Reader...failed (status byte = 0x84)\nReady\n"},
        // An unanswered closing frame says "failed", and no error text follows it in the log.
        {"closing frame unanswered",
         {},
         256,
         "0x0F/gpc/reset:noanswer",
         UPD_ERR_RESET,
         "6. Step: Reset Bootloader of Reader...failed\nReady\n",
         "6. Step: Reset Bootloader of Reader...failed\n\r\n"},
        // A status without the activate's data is too short before it is a status.
        {"opening frame refused",
         {},
         256,
         "0x0F/gpc/activate:status:0x84",
         UPD_ERR_ACTIVATION,
         "0. Step: Activate File Upload of GPC...failed: too less chars received (8)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ProcedureRig rig(kAccessoryTimeScale);
        PeripheralDevice d = Device(1, 5);
        d.activateAnswer = row.activateAnswer;
        d.updatePacketLength = row.packetLength;
        ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {d})));
        if (row.fault) rig.AddFault(row.fault);
        rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
        RunProcedure(UpdateGpcType43, rig.module);
        EXPECT_EQ(rig.module.GetLastError(), row.error);
        EXPECT_TRUE(rig.module.Failed());
        EXPECT_TRUE(Has(rig.Progress(), row.text)) << rig.Progress();
        if (row.logEnd != nullptr) {
            EXPECT_TRUE(rig.Log().ends_with(row.logEnd)) << rig.Log();
        }
        if (row.error == UPD_ERR_ACTIVATION && row.fault == nullptr) {
            // The update is still closed on the reader.
            EXPECT_EQ(ReaderFrames(rig).back(), (std::pair<int, int>{0x0D, 0x04}));
            ExpectRuns(rig, 5, {}, zv::sim::Version{1, 0, 0});
        }
    }
    // The log shows the short answer byte for byte.
    ProcedureRig rig(kAccessoryTimeScale);
    PeripheralDevice d = Device(1, 5);
    d.activateAnswer = {0x01, 0x00, 0x0B};
    ASSERT_NO_FATAL_FAILURE(rig.Start(TransportKind::Tcp, Gate(43, {d})));
    rig.AddRecord(CONTROLLER_GPC, MakeTestImage(600, kNew));
    RunProcedure(UpdateGpcType43, rig.module);
    EXPECT_TRUE(Has(rig.Log(), "failed: too less chars received (11)\n - << 02 00 0B 05 0F 00 01 00 0B "))
        << rig.Log();
}

}  // namespace

#pragma once
// A simulated reader on one port kind, the connected reader on it and an update module set
// up as a file run with a progress callback, so a test can call a procedure (or the driver)
// and read what the user saw (progress), what the update log holds, the frames the reader
// received and the images it keeps.
//
// Time: the tests run the program clock 50 times faster. Every window in which the simulated
// reader has to answer keeps about a second of real time or more: the port's "Timeout" of
// the run is a second of real time, the reader announces the longest maximum time-out the
// protocol has (65535 ms, 1.3 s real), and a reader that has to come back after its reboot
// is given a deadline of 60 s (1.2 s real) with a boot of 2 s. Only pauses and deadlines in
// which nothing has to happen run faster.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/reader/rlx_reader_module.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "simulator/firmware/image_version.h"
#include "simulator/reader_service.h"
#include "tests/common/temp_dir.h"
#include "update/fwupd_module.h"
#include "update/procedures/reader_wait.h"
#include "update/procedures/transfer_frame.h"
#include "update/reader_login.h"
#include "update/run_procedure.h"
#include "update/update_dispatch.h"
#include "update/update_plan.h"

namespace zvupd {

using zv::sim::fw::MakeTestImage;

inline constexpr double kProcedureTimeScale = 0.02;
// The readers whose RF controller is updated through the bootloader terminal are given 20 s to
// come back after its reset: a second of real time at this clock. (The terminal's own answer
// windows keep their real time whatever the clock.)
inline constexpr double kTerminalTimeScale = 0.05;
// The version of the images the tests install (the reader runs 1.8.3).
inline constexpr zv::sim::Version kNew{2, 1, 0};

inline bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}
inline constexpr uint32_t kUsbId = 0x00A0CC01;
inline constexpr uint32_t kOtherUsbId = 0x00A0CC02;

// Program milliseconds that last `realMs` of real time.
inline int ProgramMsFor(int realMs) {
    return static_cast<int>(std::ceil(realMs / zv::os::TimeScale()));
}

// What the caller of a file run saw.
struct ProgressRecord {
    std::mutex mutex;
    std::string text;  // every text, in order, as the callback got it
    int packets = 0;   // packet ticks
    std::vector<int> totals;
    std::function<void(const std::string& text, int packet)> onCall;  // runs on the update thread
};

inline int RecordProgress(void* user, int /*code*/, int type, int n, int total, const char* text) {
    auto* record = static_cast<ProgressRecord*>(user);
    std::function<void(const std::string&, int)> hook;
    std::string piece;
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        if (type == CALLBACK_TEXT && text != nullptr) {
            record->text += text;
            piece = text;
        }
        if (type == CALLBACK_PACKET) ++record->packets;
        if (type == CALLBACK_TOTAL) record->totals.push_back(total);
        hook = record->onCall;
    }
    if (hook) hook(piece, type == CALLBACK_PACKET ? n : 0);
    return 0;
}

inline zv::sim::ReaderOptions AccReaderOptions(uint16_t type = 45) {
    zv::sim::ReaderOptions o;
    o.type = type;
    o.versions[zv::sim::Controller::Acc] = zv::sim::Version{1, 8, 3};
    o.bootMs = 2000;
    zv::sim::fw::TransferSettings s;
    s.packetLength = 4096;
    s.maxTimeoutMs = 65535;
    o.transfer[0x02] = s;
    return o;
}

// The barcode engine's update image: the payload as records of at most `recordSize` bytes
// behind an 8-byte header; the engine keeps the records' payload.
inline std::vector<uint8_t> BarcodeEngineImage(const std::vector<uint8_t>& payload, size_t recordSize = 200) {
    std::vector<uint8_t> image = {'B', 'C', 'I', 'M', 'G', 0, 1, 0};
    for (size_t at = 0; at < payload.size(); at += recordSize) {
        const size_t n = std::min(recordSize, payload.size() - at);
        image.push_back(static_cast<uint8_t>(n));
        image.insert(image.end(), {0xA5, 0x5A, 0xC3});
        image.insert(image.end(), payload.begin() + static_cast<long>(at),
                     payload.begin() + static_cast<long>(at + n));
    }
    image.insert(image.end(), {0x00, 0x12, 0x34});
    return image;
}

// One reader, its connection and a module; a test (or each row of a table) makes its own.
class ProcedureRig {
  public:
    explicit ProcedureRig(double scale = kProcedureTimeScale) : previousScale_(zv::os::TimeScale()) {
        zv::os::SetTimeScale(scale);
    }
    ~ProcedureRig() {
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        if (service) service->Stop();
        zv::os::SetTimeScale(previousScale_);
    }
    ProcedureRig(const ProcedureRig&) = delete;
    ProcedureRig& operator=(const ProcedureRig&) = delete;

    // Starts the reader on the port kind and connects to it. With `otherUsbIdAfterReset` the
    // USB device comes back from a reset under another id.
    void Start(zv::sim::TransportKind kind, const zv::sim::ReaderOptions& options,
               bool otherUsbIdAfterReset = false) {
        kind_ = kind;
        zv::sim::ServiceOptions so;
        so.reader = options;
        // The tests of the procedures read what each frame carried, whole (packet sizes, the
        // images the uploads add up to, the frames in a trace).
        so.reader.commandLogDataLimit = SIZE_MAX;
        switch (kind) {
            case zv::sim::TransportKind::Serial:
                so.pty = true;
                break;
            case zv::sim::TransportKind::Usb:
                setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
                so.usbDeviceId = kUsbId;
                so.usbDeviceDir = devices.Path();
                if (otherUsbIdAfterReset) so.usbDeviceIdAfterReset = kOtherUsbId;
                break;
            default:
                so.tcpPort = 0;
                break;
        }
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        switch (kind) {
            case zv::sim::TransportKind::Serial:
                setenv("ZVCOM_PORTS", ("7=" + service->PtyPath()).c_str(), 1);
                ASSERT_EQ(reader.OpenSerialPort(7), 0);
                break;
            case zv::sim::TransportKind::Usb:
                ASSERT_EQ(reader.OpenUsbDevice(kUsbId), 0);
                break;
            default:
                ASSERT_EQ(reader.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
                break;
        }
        ASSERT_EQ(reader.WritePortSetting("Timeout", RunTimeoutMs()), 0);
        // A reader with a key is opened with the run's authentication, as the wizard does.
        if (!options.authKey.empty()) {
            ASSERT_EQ(reader.SetProtocolFrame(ZVDM_FRAME_ADVANCED), 0);
            ASSERT_EQ(AuthenticateAgain(module.AsRunHost()), 0);
        }
        ASSERT_NE(reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
        module.TakeReaderInfo(reader.GetReaderInfo());
        ASSERT_EQ(module.RecordConnectionSettings(), 0);
        module.SetRunMode(RUN_FILE_CALLBACK);
        module.SetProgressCallback(RecordProgress, &progress);
        ASSERT_EQ(module.OpenUpdateLog(logs.File("update.log")), 0);
        Reader().ClearCommandLog();
    }

    // The port "Timeout" of the run: a second of real time for every answer.
    static int RunTimeoutMs() { return std::min(ProgramMsFor(1000), 99999); }

    // Adds a record to the rig's file. The first record added is handed to the run's record of
    // outcomes as the driver hands it to its procedure, so a procedure called by itself feeds its
    // entry (EnterRecord hands over another; a driver run begins the record anew).
    FirmwareControllerRecord& AddRecord(ControllerType type, std::vector<uint8_t> image,
                                        const std::string& version = "2.1.0") {
        auto r = std::make_unique<FirmwareControllerRecord>();
        r->controllerType = type;
        r->dataSize = static_cast<int32_t>(image.size());
        r->data = std::move(image);
        r->firmwareVersion = version;
        FirmwareControllerRecord& added = module.AddUpdateItem(std::move(r));
        if (entered_ == nullptr) entered_ = &added;
        EnterRecord(*entered_);
        return added;
    }
    // Takes every record out of the rig's file; the next one added is the one entered.
    void ClearRecords() {
        module.ClearControllerMap();
        entered_ = nullptr;
    }
    // The record's entry (the last of its type in the file) entered as the driver enters it.
    void EnterRecord(const FirmwareControllerRecord& record) {
        entered_ = &record;
        module.BeginOutcomes();
        size_t entry = 0;
        const auto& sequence = module.FirmwareData().updateSequence;
        size_t planned = 0;
        for (const ControllerType type : sequence) {
            if (module.FirmwareData().controllerRecords.count(type) == 0) continue;
            if (type == record.controllerType) entry = planned;
            ++planned;
        }
        const DispatchRow* row =
            FindDispatchRow(record.controllerType, reader.GetReaderType(),
                            FactsOf(record, reader.GetReaderInfo(), module.ReaderInformation()));
        module.EnterOutcome(entry, record, row);
    }

    void AddFault(const std::string& rule) {
        std::string error;
        const auto parsed = zv::sim::ParseFaultRule(rule, &error);
        ASSERT_TRUE(parsed) << rule << ": " << error;
        Reader().AddFault(*parsed);
    }

    std::string Progress() {
        std::lock_guard<std::mutex> lock(progress.mutex);
        return progress.text;
    }
    std::string Log() { return TempDir::Read(module.Logs().updateLog); }
    std::string LibraryPara(const char* name) {
        char value[64] = {};
        ZVRLX_GetReaderPara(reader.GetReaderHandle(), name, value, sizeof value);
        return value;
    }
    int PortTimeout() {
        int value = -1;
        reader.ReadPortSetting("Timeout", value);
        return value;
    }
    zv::sim::SimulatedReader& Reader() { return service->Reader(); }
    // The 0x0F frames the reader received, in order.
    std::vector<zv::sim::LoggedCommand> TransferFrames() {
        std::vector<zv::sim::LoggedCommand> frames;
        for (auto& c : Reader().CommandLog())
            if (c.command == 0x0F) frames.push_back(c);
        return frames;
    }
    // Runs the rig's file (ExecuteUpdates) with a cancel given 300 ms of real time after the
    // upload's packet `packet` was ticked: the run's result.
    // cancelledAt, when given, gets the moment of the cancel.
    int RunCancelledAtPacket(int packet, std::chrono::steady_clock::time_point* cancelledAt = nullptr) {
        std::thread canceller;
        {
            std::lock_guard<std::mutex> lock(progress.mutex);
            progress.onCall = [&](const std::string&, int at) {
                if (at != packet || canceller.joinable()) return;
                canceller = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    if (cancelledAt != nullptr) *cancelledAt = std::chrono::steady_clock::now();
                    module.RequestCancel();
                });
            };
        }
        const int result = module.ExecuteUpdates();
        if (canceller.joinable()) canceller.join();
        std::lock_guard<std::mutex> lock(progress.mutex);
        progress.onCall = nullptr;
        return result;
    }
    // The ACC version the reader reports now, read through the connected reader.
    std::vector<uint8_t> ReportedAccVersion() {
        const ReaderInfo* info = reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
        if (info == nullptr || !info->IsModeValid(0x01)) return {};
        return {info->AccInfo[0], info->AccInfo[1], info->AccInfo[2]};
    }

    TempDir logs;
    TempDir devices;
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    ZVDM_FwUpdModule module{&reader};
    ProgressRecord progress;
    zv::sim::TransportKind kind_ = zv::sim::TransportKind::Tcp;

  private:
    double previousScale_;
    const FirmwareControllerRecord* entered_ = nullptr;
};

// A reader that asks for its AES key, and the run that has it.
inline void WithKey(ProcedureRig& rig, zv::sim::ReaderOptions& options) {
    options.authKey = std::vector<uint8_t>(32, 0x5C);
    FwUpdSettings changed = rig.module.Settings();
    changed.authenticationUsed = 1;
    changed.authenticationKeyType = 2;
    changed.authenticationKey.clear();
    for (int i = 0; i < 32; ++i) changed.authenticationKey += "5C";
    rig.module.SetSettings(changed);
}

// The last lines of a procedure that ends once the RF controller's flash loader was started: the
// loader may run on (its flash untouched, or not whole), and what to do; and of the way back that
// found the reader running its firmware again.
inline constexpr const char* kLoaderRuns =
    "The Reader may still be in its flash loader. Switch the Reader off and on to start its firmware again.";
inline constexpr const char* kLoaderRunsNotWhole =
    "The Reader may still be in its flash loader, the flash of its RF controller not whole: run the update "
    "again to write it.";
inline constexpr const char* kGivenBack =
    "The flash loader was reset, and the Reader answers as its firmware: it was restarted with its firmware";
inline constexpr const char* kNotGivenBack =
    "The Reader does not answer in its firmware: it may still be in its flash loader. Switch the Reader off "
    "and on to start its firmware again.";

// What the run's record says of its controller `entry`, held against what the controller's flash
// holds now: one called untouched (or up to date) holds what it held before the run, one called
// updated holds the image, so one that holds neither is called incomplete or erased. The progress
// ends with its line, and so does the update log where one was kept (`log`: its text).
inline void ExpectOutcomeOfFlash(ProcedureRig& rig, size_t entry, const std::vector<uint8_t>& before,
                                 const std::vector<uint8_t>& image, const std::vector<uint8_t>& landed,
                                 const std::string& log = "") {
    const std::vector<ControllerOutcome> outcomes = rig.module.Outcomes();
    ASSERT_LT(entry, outcomes.size());
    const ControllerOutcome& c = outcomes[entry];
    const std::string line = OutcomeLine(c);
    const bool old = landed == before;
    const bool updated = landed == image;
    switch (c.outcome) {
        case Outcome::Untouched:
        case Outcome::UpToDate:
            EXPECT_TRUE(old) << line << " of a flash that changed";
            break;
        case Outcome::Updated:
            EXPECT_TRUE(updated) << line << " of a flash that does not hold the image";
            break;
        case Outcome::Incomplete:
        case Outcome::Erased:
            EXPECT_FALSE(c.advice.empty()) << line;
            break;
        case Outcome::NotRunning:
            // The image is in the flash, and after the run's last step the reader told another
            // version, or none (nothing read back, the restart's answer lost, the reader not found
            // again after it): it is restarted, or checked once it answers again.
            EXPECT_TRUE(updated) << line << " of a flash that does not hold the image";
            EXPECT_FALSE(!c.now.empty() && RunsVersion(c.now, c.to)) << line;
            EXPECT_TRUE(Has(c.advice, "restart the Reader") ||
                        (c.now.empty() && Has(c.advice, "once the Reader answers again, check its versions")))
                << line;
            break;
    }
    if (!old && !updated) {
        EXPECT_FALSE(IsWhole(c.outcome)) << line << " of a flash neither old nor new";
    }
    EXPECT_TRUE(Has(rig.Progress(), line + "\n")) << rig.Progress();
    if (!log.empty()) {
        EXPECT_TRUE(Has(log, line + "\n\r\n")) << log;
    }
    // A controller whose flash is whole is never told to be run again.
    if (IsWhole(c.outcome)) {
        EXPECT_FALSE(Has(rig.Progress(), "Update of " + c.kind + " failed: ")) << rig.Progress();
        EXPECT_FALSE(Has(rig.Progress(), "Update of " + c.kind + " cancelled: ")) << rig.Progress();
    }
}

// Cancels the rig's run from a thread of its own 300 ms of real time after the progress first
// shows `text`, as the user does while the procedure waits, and tells how long the procedure
// took to end after the cancel.
class CancelAfterText {
  public:
    CancelAfterText(ProcedureRig& rig, std::string text) : rig_(rig) {
        rig.progress.onCall = [this, text = std::move(text)](const std::string& shown, int) {
            if (!Has(shown, text) || canceller_.joinable()) return;
            canceller_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cancelledAt_ = std::chrono::steady_clock::now();
                rig_.module.RequestCancel();
            });
        };
    }
    ~CancelAfterText() {
        if (canceller_.joinable()) canceller_.join();
        std::lock_guard<std::mutex> lock(rig_.progress.mutex);
        rig_.progress.onCall = nullptr;
    }
    CancelAfterText(const CancelAfterText&) = delete;
    CancelAfterText& operator=(const CancelAfterText&) = delete;

    // Real milliseconds from the cancel to now (call it when the procedure has ended); -1
    // when the text never came.
    long long MsSinceCancel() {
        const auto now = std::chrono::steady_clock::now();
        if (!canceller_.joinable()) return -1;
        canceller_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - cancelledAt_).count();
    }

  private:
    ProcedureRig& rig_;
    std::thread canceller_;
    std::chrono::steady_clock::time_point cancelledAt_;
};

}  // namespace zvupd

#pragma once
// Doubles and helpers of the update module tests: a module whose driver is scripted, a
// recording wizard frame, a recording progress callback and firmware files made by the
// project's own writers.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/firmware_file.h"
#include "files/firmware_file_key.h"
#include "platform/os/event.h"
#include "tests/common/temp_dir.h"
#include "tests/files_fw/fw_fixtures.h"  // Image()
#include "update/fwupd_module.h"

namespace zvupd {

// A module whose driver is a script and whose clock stands at 06/15/24 09:30:15.
class TestModule : public ZVDM_FwUpdModule {
  public:
    using ZVDM_FwUpdModule::ZVDM_FwUpdModule;

    // The driver: the script when there is one, else success.
    int ExecuteUpdates() override {
        ++driverCalls;
        cancelSeenByDriver = CancelRequested() ? 1 : 0;
        if (driver) return driver(*this);
        return 0;
    }

    std::function<int(TestModule&)> driver;
    std::atomic<int> driverCalls{0};
    std::atomic<int> cancelSeenByDriver{-1};

  protected:
    std::tm LocalDateTime() override {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 5;
        t.tm_mday = 15;
        t.tm_hour = 9;
        t.tm_min = 30;
        t.tm_sec = 15;
        return t;
    }
};

// What the wizard page received.
struct PageEvent {
    std::string what;  // "report" or "done"
    std::string text;  // report text ("<null>" for none)
    int value = 0;     // report kind or done result
    bool operator==(const PageEvent&) const = default;
};

// A wizard frame whose Process Update page records what it gets and acknowledges at once
// (unless told not to). RunModal runs a script in place of the dialog's loop.
class RecordingFrame : public ZVDM_FwUpdMainDialogBase {
  public:
    RecordingFrame(ZVDM_FwUpdModule* owner, bool extendedWizard)
        : ZVDM_FwUpdMainDialogBase(owner, extendedWizard) {}

    int RunModal() override {
        if (modal) modal(*this);
        return 0;
    }
    void PostUpdateDone(int result) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back({"done", "", result});
        }
        if (onDone) onDone(result);
        posted.Set();
    }
    std::vector<PageEvent> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    bool pageExists = true;
    bool acknowledge = true;
    std::function<void(RecordingFrame&)> modal;
    std::function<void(int)> onDone;
    zv::os::ManualResetEvent posted;

  protected:
    bool SendThreadReport(const char* text, int kind) override {
        if (!pageExists) return false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back({"report", text != nullptr ? text : "<null>", kind});
        }
        if (acknowledge) module->AcknowledgeReport();
        return true;
    }

  private:
    std::mutex mutex;
    std::vector<PageEvent> events;
};

// One callback call.
struct CallbackCall {
    int code = 0;
    int type = 0;
    int n = 0;
    int total = 0;
    std::string text;  // "<null>" for none
    bool operator==(const CallbackCall&) const = default;
};

// userData of RecordCallback.
struct CallbackLog {
    std::mutex mutex;
    std::vector<CallbackCall> calls;
    zv::os::ManualResetEvent ended;  // set by CALLBACK_DONE and CALLBACK_ERROR
    std::vector<CallbackCall> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

inline int RecordCallback(void* userData, int code, int type, int n, int total, const char* text) {
    auto* log = static_cast<CallbackLog*>(userData);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->calls.push_back({code, type, n, total, text != nullptr ? text : "<null>"});
    }
    if (type == CALLBACK_DONE || type == CALLBACK_ERROR) log->ended.Set();
    return 0;
}

inline uint32_t ImageCrc(const std::vector<uint8_t>& image) {
    return CalcCrc16(0xFFFF, image.data(), image.size());
}

// A record with a sound CRC.
inline std::unique_ptr<FirmwareControllerRecord> Record(ControllerType type, std::vector<uint8_t> image) {
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = type;
    r->controllerSubType = 1;
    r->checksum = ImageCrc(image);
    r->dataSize = static_cast<int32_t>(image.size());
    r->data = std::move(image);
    r->firmwareVersion = "01.02.03";
    r->firmwareFile = "image.bin";
    return r;
}

// A record split into partitions (numbers 1..count), each with a sound CRC.
inline std::unique_ptr<FirmwareControllerRecord> PartitionRecord(ControllerType type, int count) {
    auto r = std::make_unique<FirmwareControllerRecord>();
    r->controllerType = type;
    r->controllerSubType = 1;
    r->firmwareVersion = "02.00.00";
    r->hasPartitions = 1;
    for (int no = 1; no <= count; ++no) {
        auto image = Image(40 + no, no);
        r->partitionChecksum[no] = ImageCrc(image);
        r->partitionDataSize[no] = static_cast<int32_t>(image.size());
        r->partitionData[no] = std::move(image);
    }
    return r;
}

// Writes a firmware update file for the reader type with the program's file key. v2: format
// 2.0, else 1.3. edit may change the data before writing (for example spoil a checksum).
inline std::string WriteFirmwareFile(const TempDir& dir, const std::string& name, bool v2,
                                     unsigned readerType,
                                     const std::function<void(FirmwareUpdateData&)>& edit = nullptr) {
    FirmwareUpdateData data;
    data.criteria.readerType = readerType;
    data.criteria.readerName = "Test";
    if (v2) {
        data.criteria.hasReaderRevisions = 1;
        data.criteria.readerRevisions = {0};
        data.criteria.hasReaderAssemblies = 1;
        data.criteria.readerAssemblies = {0};
    }
    data.AddRecord(Record(CONTROLLER_RFC, Image(300, 1)));
    data.AddRecord(PartitionRecord(CONTROLLER_ACC, 3));
    if (edit) edit(data);
    FirmwareFileKey key{};
    EXPECT_EQ(GetFirmwareFileKey(key), 0);
    const std::string path = dir.File(name);
    std::unique_ptr<ZVDM_XmlParser_Base> writer;
    if (v2) {
        writer = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFileV2>(&data);
    } else {
        writer = std::make_unique<ZVDM_XmlParser_ReaderFirmwareUpdateFile>(&data);
    }
    EXPECT_EQ(writer->WriteFile(path.c_str(), "", "", key.data(), static_cast<int>(key.size())), 0);
    return path;
}

}  // namespace zvupd

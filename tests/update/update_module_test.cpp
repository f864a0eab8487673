// The update module against the simulated reader: run modes and flags, file choice and image
// checksums, the progress channel, the update-log header and log names, keeping and deleting
// the logs, and the worker thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "library/base/errors.h"
#include "library/base/file_limits.h"
#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/zvrlx.h"
#include "simulator/reader_service.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/foreign_file.h"
#include "update/fwupd_module.h"
#include "update/install_history.h"
#include "update/procedures/transfer_session.h"
#include "update/update_error_text.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;
namespace fs = std::filesystem;

constexpr const char* kSuffixBase = "_D061524_T093015";  // of TestModule's clock

std::string ErrorText(int code) {
    std::string text;
    GetUpdateServiceErrorText(text, code);
    return text;
}

// Names of the files in a folder.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string ReaderPara(ZVDM_RLXReaderModule& reader, const char* name) {
    char value[512] = {};
    ZVRLX_GetReaderPara(reader.GetReaderHandle(), name, value, sizeof value);
    return value;
}

// A simulated reader (TCP unless a test says otherwise), the connected reader on it, and a
// private working folder as the current directory, where the serial library writes its log.
class UpdateModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousDir_ = fs::current_path().string();
        ASSERT_EQ(chdir(work.Path().c_str()), 0);
        unsetenv(kFirmwareFileKeySetting);
    }
    void TearDown() override {
        module.WaitForUpdateThread(zv::os::kInfinite);
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        if (service) service->Stop();
        [[maybe_unused]] int rc = chdir(previousDir_.c_str());
    }

    void StartTcp(uint16_t type = 84) {
        zv::sim::ServiceOptions so;
        so.reader.type = type;
        so.tcpPort = 0;
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        ASSERT_EQ(reader.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
    }
    void StartSerial(uint16_t type = 84) {
        zv::sim::ServiceOptions so;
        so.reader.type = type;
        so.pty = true;
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        const std::string map = "7=" + service->PtyPath();
        setenv("ZVCOM_PORTS", map.c_str(), 1);
        ASSERT_EQ(reader.OpenSerialPort(7), 0);
    }
    void StartUsb(uint16_t type, uint32_t deviceId) {
        setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
        zv::sim::ServiceOptions so;
        so.reader.type = type;
        so.usbDeviceId = deviceId;
        so.usbDeviceDir = devices.Path();
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
        ASSERT_EQ(reader.OpenUsbDevice(deviceId), 0);
    }

    // A good format 2.0 file for the simulated reader of type 84 on TCP: it names the RF
    // controller's CPU as the reader reports it, and carries the bootloader image that this
    // reader type needs on TCP/IP.
    std::string GoodFile(const std::string& name = "good.ulvo.fw.xml") {
        return WriteFirmwareFile(files, name, true, 84, [](FirmwareUpdateData& d) {
            FirmwareControllerRecord& rfc = *d.controllerRecords.find(CONTROLLER_RFC)->second;
            rfc.hasOptionalInfo = 1;
            rfc.verifyFlashSize = 1;
            rfc.manufacturerId = 1;
            rfc.flashSize = 512;
            d.AddRecord(Record(CONTROLLER_BL, Image(64, 7)));
        });
    }

    TempDir work;     // current directory of the test
    TempDir files;    // firmware files
    TempDir logs;     // log directory given to Run
    TempDir devices;  // simulated USB devices
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    TestModule module{&reader};

  private:
    std::string previousDir_;
};

// ---- run modes -----------------------------------------------------------------------------

TEST_F(UpdateModuleTest, RunModesFlagsAndTheirResults) {
    TestModule orphan(nullptr);
    EXPECT_EQ(orphan.Run(nullptr, "x", nullptr, nullptr, RUN_FILE, nullptr), ZVDM_ERR_NULL_POINTER);

    StartTcp();
    const std::string good = GoodFile();
    const std::string longPath(256, 'a');
    const std::string notFirmware = files.Write("notes.xml", "<?xml version=\"1.0\"?>\n<Other>\n</Other>\n");
    CallbackLog log;
    struct Case {
        const char* what;
        int mode;
        const char* path;
        bool withCallback;
        int expected;
        int driverCalls;
    };
    const Case cases[] = {
        {"no path", RUN_FILE, nullptr, false, ZVDM_ERR_NULL_POINTER, 0},
        {"empty path", RUN_FILE, "", false, ZVDM_ERR_STRING_TOO_LONG, 0},
        {"path of 256", RUN_FILE, longPath.c_str(), false, ZVDM_ERR_STRING_TOO_LONG, 0},
        {"mode 2 path of 256", RUN_FILE_CALLBACK, longPath.c_str(), true, ZVDM_ERR_STRING_TOO_LONG, 0},
        {"mode 2 without callback", RUN_FILE_CALLBACK, good.c_str(), false, ZVDM_ERR_NULL_POINTER, 0},
        {"reserved mode", RUN_RESERVED, good.c_str(), false, ZVDM_ERR_UNSUPPORTED, 0},
        {"unknown mode 3", 3, good.c_str(), false, ZVDM_ERR_PARAMETER, 0},
        {"unknown mode 0x10", 0x10, good.c_str(), false, ZVDM_ERR_PARAMETER, 0},
        {"wizard without a factory", RUN_WIZARD, nullptr, false, ZVDM_ERR_UNSUPPORTED, 0},
        {"missing file", RUN_FILE, "/no/such/file.xml", false, UPD_ERR_FILE_NOT_FOUND, 0},
        {"not a firmware file", RUN_FILE, notFirmware.c_str(), false, UPD_ERR_CRITERIA, 0},
        {"file mode", RUN_FILE, good.c_str(), false, 0, 1},
        {"file mode, flags", RUN_FILE | RUN_FLAG_NO_BAUD_SEARCH | RUN_FLAG_KEEP_LOGS, good.c_str(), false, 0,
         1},
        {"callback mode", RUN_FILE_CALLBACK, good.c_str(), true, 0, 1},
    };
    SetWizardFrameFactory(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module.driverCalls = 0;
        service->Reader().ClearCommandLog();
        const int result = module.Run(&log, c.path, nullptr, logs.Path().c_str(), c.mode,
                                      c.withCallback ? RecordCallback : nullptr);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(module.driverCalls, c.driverCalls);
        if (c.expected != ZVDM_ERR_NULL_POINTER) {
            EXPECT_EQ(module.GetLastError(), c.expected);
        }
        EXPECT_FALSE(module.RunUnderWay());
        EXPECT_EQ(module.RunModeNow(), 0);
        if (c.expected == ZVDM_ERR_STRING_TOO_LONG) {
            EXPECT_TRUE(service->Reader().CommandSequence().empty());
        }
    }
}

// What is wrong with the file a run is given is said as it is: a name that cannot be read keeps
// the code of a file that could not be opened (-421) and says why (what it is instead of a
// regular file, or the system's reason); only a name that does not exist is "not found"; a document type
// declaration and a data length beyond the limits have texts of their own. The text reaches
// the caller and the run's log.
TEST_F(UpdateModuleTest, TheFirmwareFilesFaultIsToldAsItIs) {
    StartTcp();
    const std::string good = GoodFile();
    const std::string text = TempDir::Read(good);
    const std::string fifo = files.File("fifo.ulvo.fw.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files.File("folder.ulvo.fw.xml");
    fs::create_directory(folder);
    const size_t declarationEnd = text.find("?>") + 2;
    const std::string doctype =
        files.Write("doctype.ulvo.fw.xml",
                    text.substr(0, declarationEnd) + "\n<!DOCTYPE Zorv>" + text.substr(declarationEnd));
    std::string huge = text;
    const size_t length = huge.find("<data-length>") + std::string("<data-length>").size();
    huge.replace(length, huge.find('<', length) - length, "4294967296");
    const std::string tooLong = files.Write("length.ulvo.fw.xml", huge);
    struct Case {
        const char* what;
        std::string path;
        int code;
        std::string text;
    };
    // A name that exists is never "not found": it says why it cannot be read.
    std::string cannot = ErrorText(UPD_ERR_FILE_NOT_FOUND);
    cannot.replace(cannot.find("not found"), 9, "cannot be read (");
    const std::string underAFile = good + "/inner.ulvo.fw.xml";
    const Case cases[] = {
        {"FIFO", fifo, UPD_ERR_FILE_NOT_FOUND, cannot + fifo + " is a FIFO, not a regular file)"},
        {"folder", folder, UPD_ERR_FILE_NOT_FOUND, cannot + folder + " is a folder, not a regular file)"},
        {"device", "/dev/null", UPD_ERR_FILE_NOT_FOUND,
         cannot + "/dev/null is a device, not a regular file)"},
        // The system's reason, as it gives it: a path through a regular file.
        {"under a regular file", underAFile, UPD_ERR_FILE_NOT_FOUND,
         cannot + underAFile + ": Not a directory)"},
        {"missing", files.File("missing.ulvo.fw.xml"), UPD_ERR_FILE_NOT_FOUND,
         ErrorText(UPD_ERR_FILE_NOT_FOUND)},
        {"document type declaration", doctype, ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION,
         "Error in Module ZVDM_XML: Document type declaration (<!DOCTYPE>) not supported"},
        {"data length of 2^32", tooLong, ZVDM_XML_ERR_FILE_TOO_LARGE,
         reader.GetErrorText(ZVDM_XML_ERR_FILE_TOO_LARGE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallbackLog log;
        EXPECT_EQ(
            module.Run(&log, c.path.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK, RecordCallback),
            c.code);
        EXPECT_EQ(module.driverCalls, 0);
        EXPECT_EQ(module.LastErrorText(), c.text);
        const auto names = FilesIn(logs.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string logText = TempDir::Read(logs.File(*names.begin()));
        // Sent with "\n", then logged from the same buffer with "\r\n".
        EXPECT_TRUE(logText.ends_with(c.text + "\n\r\n"))
            << logText.substr(logText.size() > 120 ? logText.size() - 120 : 0);
        fs::remove(logs.File(*names.begin()));
    }
}

// A document type declaration after a comment on its line, in lower case, or split between
// two of the pieces the plain-text reads take (65,534 characters): the file list (the probe
// that chooses the file class, then the quick read of each file) and the update refuse it
// alike, with the code that names the cause.
TEST_F(UpdateModuleTest, TheFileListAndTheUpdateRefuseADocumentTypeDeclarationWhereverItStands) {
    StartTcp();
    const std::string good = GoodFile();
    const std::string text = TempDir::Read(good);
    const size_t declarationEnd = text.find("?>") + 2;
    const std::string head = text.substr(0, declarationEnd), rest = text.substr(declarationEnd);
    const size_t piece = 65534;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"after a comment on its line", head + "\n<!-- c --><!DOCTYPE Zorv>" + rest},
        {"in lower case", head + "\n<!doctype Zorv>" + rest},
        {"split between two pieces",
         head + std::string(piece - head.size() - 5, ' ') + "<!DOC" + "TYPE Zorv>" + rest},
    };
    FirmwareFileKey key{};
    ASSERT_EQ(GetFirmwareFileKey(key), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = files.Write("doctype.ulvo.fw.xml", c.text);
        // The file list: the file class by the probe, the quick read by the class a good file got.
        EXPECT_EQ(module.SelectFileParser(path.c_str()), ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION);
        ASSERT_EQ(module.SelectFileParser(good.c_str()), 0);
        EXPECT_EQ(module.FileParser()->ReadFileInfo(path.c_str(), "", "", key.data(),
                                                    static_cast<int>(key.size()), false),
                  ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION);
        // The update.
        CallbackLog log;
        EXPECT_EQ(
            module.Run(&log, path.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK, RecordCallback),
            ZVDM_XML_ERR_DOCUMENT_TYPE_DECLARATION);
        EXPECT_EQ(module.driverCalls, 0);
        for (const auto& f : FilesIn(logs.Path())) fs::remove(logs.File(f));
    }
}

TEST_F(UpdateModuleTest, ADriverFailureIsReportedWithItsOwnCodeAndText) {
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.keepLogs = 0;
    module.SetSettings(changed);
    // -425 comes back without the driver setting the last error: the result still counts.
    for (const int code : {UPD_ERR_UPLOAD, UPD_ERR_MULTIPLE_BANKS}) {
        for (const int mode : {RUN_FILE, RUN_FILE_CALLBACK}) {
            SCOPED_TRACE(std::to_string(code) + " in mode " + std::to_string(mode));
            module.driver = [code](TestModule& m) {
                if (code == UPD_ERR_UPLOAD) m.SetLastError(code);
                return code;
            };
            CallbackLog log;
            EXPECT_EQ(module.Run(&log, good.c_str(), nullptr, logs.Path().c_str(), mode, RecordCallback),
                      code);
            EXPECT_EQ(module.GetLastError(), code);
            EXPECT_TRUE(module.Failed());
            EXPECT_EQ(module.LastErrorText(), ErrorText(code));
            if (mode == RUN_FILE_CALLBACK) {
                ASSERT_FALSE(log.Calls().empty());
                EXPECT_EQ(log.Calls().back(), (CallbackCall{code, CALLBACK_ERROR, 0, 0, ErrorText(code)}));
            } else {
                EXPECT_TRUE(log.Calls().empty());
            }
            // The failed run keeps its update log, which ends with the text.
            const std::string logPath =
                logs.File(std::string("FwUpdLogFile_RM-84") + kSuffixBase + "_TCP127.0.0.1.txt");
            const std::string text = TempDir::Read(logPath);
            EXPECT_TRUE(text.ends_with(ErrorText(code) + "\r\n"))
                << text.substr(text.size() > 80 ? text.size() - 80 : 0);
            std::filesystem::remove(logPath);
        }
    }
}

TEST_F(UpdateModuleTest, NoLogFlagIsStickyForTheModulesLife) {
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.keepLogs = 1;
    changed.protocolLogWanted = 1;
    module.SetSettings(changed);
    ASSERT_EQ(
        module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE | RUN_FLAG_NO_LOG, nullptr),
        0);
    EXPECT_TRUE(module.LoggingOff());
    ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), 0);
    EXPECT_TRUE(module.LoggingOff());
    // The wizard writes the header itself: the suffix is still built, the log is not.
    EXPECT_EQ(module.WriteUpdateLogHeader(), 0);
    EXPECT_FALSE(module.Logs().nameSuffix.empty());
    EXPECT_TRUE(module.Logs().updateLog.empty());
    std::string line = "nothing";
    ASSERT_EQ(module.OpenUpdateLog(logs.File("forced.txt")), 0);
    module.WriteLogLine(line, true);
    EXPECT_EQ(line, "nothing");
    EXPECT_EQ(TempDir::Read(logs.File("forced.txt")), "");
    EXPECT_EQ(ReaderPara(reader, "LogFile"), "0");
}

TEST_F(UpdateModuleTest, BackgroundRunReturnsAtOnceAndEndsThroughTheCallback) {
    StartTcp();
    const std::string good = GoodFile();
    for (const int code : {0, UPD_ERR_MULTIPLE_BANKS}) {
        SCOPED_TRACE(code);
        zv::os::ManualResetEvent release;
        module.driver = [&release, code](TestModule&) {
            release.Wait();
            return code;
        };
        CallbackLog log;
        ASSERT_EQ(module.Run(&log, good.c_str(), nullptr, logs.Path().c_str(),
                             RUN_FILE_CALLBACK | RUN_FLAG_THREAD, RecordCallback),
                  0);
        EXPECT_EQ(module.WorkerRunning(), 1);
        EXPECT_TRUE(module.RunUnderWay());
        // The update log stays while the run is still going.
        const std::string updateLog = module.Logs().updateLog;
        ASSERT_FALSE(updateLog.empty());
        EXPECT_TRUE(fs::exists(updateLog));
        EXPECT_EQ(module.Run(&log, good.c_str(), nullptr, nullptr, RUN_FILE, nullptr), ZVDM_ERR_TASK_RUNNING);
        release.Set();
        ASSERT_TRUE(log.ended.Wait(zv::os::kInfinite));
        ASSERT_TRUE(module.WaitForUpdateThread(zv::os::kInfinite));
        EXPECT_EQ(module.WorkerRunning(), 0);
        EXPECT_FALSE(module.RunUnderWay());
        EXPECT_EQ(module.RunModeNow(), 0);
        EXPECT_TRUE(module.Logs().updateLog.empty());
        const auto calls = log.Calls();
        if (code == 0) {
            EXPECT_EQ(calls.back(), (CallbackCall{0, CALLBACK_DONE, 0, 0, "<null>"}));
            EXPECT_FALSE(fs::exists(updateLog));  // a successful run does not keep it
        } else {
            ASSERT_GE(calls.size(), 2u);
            EXPECT_EQ(calls[calls.size() - 2], (CallbackCall{code, CALLBACK_ERROR, 0, 0, ErrorText(code)}));
            // Logged first ("\r\n"), then sent with "\n".
            EXPECT_EQ(calls.back(), (CallbackCall{0, CALLBACK_TEXT, 0, 0, ErrorText(code) + "\r\n\n"}));
            EXPECT_TRUE(TempDir::Read(updateLog).ends_with(ErrorText(code) + "\r\n"));
            EXPECT_TRUE(module.Failed());
        }
    }
}

// ---- firmware files --------------------------------------------------------------------------

TEST_F(UpdateModuleTest, FileParserIsReusedForTheSameFormatAndReplacedForTheOther) {
    const std::string v2a = WriteFirmwareFile(files, "a.xml", true, 84);
    const std::string v2b = WriteFirmwareFile(files, "b.xml", true, 84);
    const std::string v13 = WriteFirmwareFile(files, "c.xml", false, 84);
    const std::string text = files.Write("d.xml", "just text\n");
    const std::string other = files.Write("e.xml", "<?xml version=\"1.0\"?>\n<Other>\n</Other>\n");

    ASSERT_EQ(module.SelectFileParser(v2a.c_str()), 0);
    const ZVDM_XmlParser_Base* first = module.FileParser();
    EXPECT_EQ(typeid(*first), typeid(ZVDM_XmlParser_ReaderFirmwareUpdateFileV2));
    ASSERT_EQ(module.ReadFirmwareFile(v2b.c_str()), 0);
    EXPECT_EQ(module.FileParser(), first);
    EXPECT_EQ(module.controllerMap().size(), 2u);

    ASSERT_EQ(module.ReadFirmwareFile(v13.c_str()), 0);
    const ZVDM_XmlParser_Base* second = module.FileParser();
    EXPECT_EQ(typeid(*second), typeid(ZVDM_XmlParser_ReaderFirmwareUpdateFile));
    // An XML document of another kind is of neither format; a text that is no XML document
    // at all says so.
    EXPECT_EQ(module.SelectFileParser(other.c_str()), UPD_ERR_CRITERIA);
    EXPECT_EQ(module.FileParser(), second);
    EXPECT_EQ(module.SelectFileParser(text.c_str()), ZVDM_XML_ERR_NOT_XML);
    EXPECT_EQ(module.FileParser(), second);
    EXPECT_EQ(module.ReadFirmwareFile(files.File("missing.xml").c_str()), UPD_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(module.FileParser(), second);
}

TEST_F(UpdateModuleTest, EveryImageAndPartitionIsProvedByItsChecksum) {
    struct Case {
        const char* what;
        std::function<void(FirmwareUpdateData&)> edit;
        int expected;
    };
    const Case cases[] = {
        {"sound file", nullptr, 0},
        {"one damaged partition among sound ones",
         [](FirmwareUpdateData& d) {
             auto& acc = *d.controllerRecords.find(CONTROLLER_ACC)->second;
             acc.partitionChecksum[2] ^= 0x0001;
         },
         UPD_ERR_CHECKSUM},
        {"damaged image",
         [](FirmwareUpdateData& d) { d.controllerRecords.begin()->second->checksum ^= 0x8000; },
         UPD_ERR_CHECKSUM},
        {"checksum above 16 bits",
         [](FirmwareUpdateData& d) { d.controllerRecords.begin()->second->checksum |= 0x10000; },
         UPD_ERR_CHECKSUM},
    };
    for (const Case& c : cases) {
        for (const bool v2 : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (v2 ? " 2.0" : " 1.3"));
            const std::string path = WriteFirmwareFile(files, "f.xml", v2, 84, c.edit);
            EXPECT_EQ(module.ReadFirmwareFile(path.c_str()), c.expected);
            EXPECT_EQ(module.GetLastError(), c.expected);
        }
    }
}

// Every record is an update and every partition a transfer with its flash wait: a file that
// asks for more than a reader takes is refused when it is read for the update, its records
// gone, so nothing of it can be sent.
TEST_F(UpdateModuleTest, AFileIsTakenUpToTheWorkAReaderCanHold) {
    const auto records = [](size_t count) {
        return [count](FirmwareUpdateData& d) {
            d.ClearControllerMap();
            for (size_t i = 0; i < count; ++i)
                d.AddRecord(Record(CONTROLLER_FPGA, Image(16, static_cast<int>(i))));
        };
    };
    const auto partitions = [](std::vector<int> perRecord) {
        return [perRecord](FirmwareUpdateData& d) {
            d.ClearControllerMap();
            for (const int count : perRecord) d.AddRecord(PartitionRecord(CONTROLLER_ACC, count));
        };
    };
    struct Case {
        const char* what;
        std::function<void(FirmwareUpdateData&)> edit;
        int expected;
    };
    const Case cases[] = {
        {"as many records as allowed", records(kMaxFirmwareRecords), 0},
        {"one record more", records(kMaxFirmwareRecords + 1), UPD_ERR_TOO_MUCH_WORK},
        {"as many partitions as allowed", partitions({static_cast<int>(kMaxFirmwarePartitions)}), 0},
        {"one partition more, in two records",
         partitions({static_cast<int>(kMaxFirmwarePartitions / 2),
                     static_cast<int>(kMaxFirmwarePartitions / 2 + 1)}),
         UPD_ERR_TOO_MUCH_WORK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFirmwareFile(files, "f.xml", true, 84, c.edit);
        EXPECT_EQ(module.ReadFirmwareFile(path.c_str()), c.expected);
        EXPECT_EQ(module.controllerMap().empty(), c.expected != 0);
    }
}

TEST_F(UpdateModuleTest, AnImageWhoseBase64TextWasDamagedFailsItsChecksum) {
    const std::string path = WriteFirmwareFile(files, "f.xml", true, 84);
    const std::string text = TempDir::Read(path);
    // The RFC image is the first payload; its Base64 text is long.
    const size_t start = text.find("<data>");
    ASSERT_NE(start, std::string::npos);
    const size_t middle = start + 6 + 120;
    struct Case {
        const char* what;
        std::string replacement;  // for the one character in the middle
        int expected;
    };
    const Case cases[] = {
        // Line breaks and blanks are dropped by the reader and change nothing.
        {"line break added", std::string("\n") + text[middle], 0},
        // A character outside the alphabet is dropped as well: every byte after it shifts.
        {"character replaced by one outside the alphabet", "!", UPD_ERR_CHECKSUM},
        {"character removed", "", UPD_ERR_CHECKSUM},
        {"character replaced by another of the alphabet", text[middle] == 'A' ? "B" : "A", UPD_ERR_CHECKSUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = text;
        damaged.replace(middle, 1, c.replacement);
        const std::string damagedPath = files.Write("damaged.xml", damaged);
        EXPECT_EQ(module.ReadFirmwareFile(damagedPath.c_str()), c.expected);
    }
}

// ---- progress ------------------------------------------------------------------------------

TEST_F(UpdateModuleTest, ProgressReachesTheCallerAsTheRunModeSays) {
    CallbackLog log;
    auto frame = std::make_unique<RecordingFrame>(&module, false);
    RecordingFrame* page = frame.get();
    module.UseWizardFrame(page);
    module.SetProgressCallback(RecordCallback, &log);
    module.SetPacketProgress(5, 9);
    module.SetLastError(UPD_ERR_UPLOAD);

    struct Case {
        const char* text;  // null: none
        bool lineEnd;
        int kind;
        std::vector<CallbackCall> callback;  // mode 2
        std::vector<PageEvent> pageEvents;   // mode 8
    };
    const std::string uploadText = ErrorText(UPD_ERR_UPLOAD);
    const Case cases[] = {
        {nullptr, false, PROGRESS_TEXT, {{0, CALLBACK_PACKET, 5, 9, "<null>"}}, {{"report", "<null>", 0}}},
        {nullptr, false, PROGRESS_RESET, {}, {{"report", "<null>", 1}}},
        {nullptr, false, PROGRESS_TOTAL, {{0, CALLBACK_TOTAL, 0, 9, "<null>"}}, {{"report", "<null>", 2}}},
        {nullptr, false, PROGRESS_DONE, {{0, CALLBACK_DONE, 0, 0, "<null>"}}, {}},
        {nullptr, false, PROGRESS_ERROR, {{UPD_ERR_UPLOAD, CALLBACK_ERROR, 0, 0, uploadText}}, {}},
        {nullptr, false, PROGRESS_BUSY, {}, {{"report", "<null>", 5}}},
        {"+", false, PROGRESS_BUSY, {{0, CALLBACK_TEXT, 0, 0, "+"}}, {{"report", "+", 5}}},
        {"Upload", true, PROGRESS_TEXT, {{0, CALLBACK_TEXT, 0, 0, "Upload\n"}}, {{"report", "Upload\n", 0}}},
        {"Reset", true, PROGRESS_RESET, {{0, CALLBACK_TEXT, 0, 0, "Reset\n"}}, {{"report", "Reset\n", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "no text") + " kind " + std::to_string(c.kind));
        for (const int mode : {RUN_FILE, RUN_FILE_CALLBACK, RUN_WIZARD}) {
            module.SetRunMode(mode);
            const size_t callsBefore = log.Calls().size(), eventsBefore = page->Events().size();
            std::string text = c.text ? c.text : "";
            module.ReportProgress(c.text ? &text : nullptr, c.lineEnd, c.kind);
            const auto calls = log.Calls();
            const auto events = page->Events();
            const std::vector<CallbackCall> newCalls(calls.begin() + callsBefore, calls.end());
            const std::vector<PageEvent> newEvents(events.begin() + eventsBefore, events.end());
            EXPECT_EQ(newCalls, mode == RUN_FILE_CALLBACK ? c.callback : std::vector<CallbackCall>{});
            EXPECT_EQ(newEvents, mode == RUN_WIZARD ? c.pageEvents : std::vector<PageEvent>{});
            if (c.text != nullptr && mode != RUN_FILE) {
                EXPECT_EQ(text, std::string(c.text) + (c.lineEnd ? "\n" : ""));
            }
        }
    }

    // After a cancel nothing reaches the page, while a callback still hears of the run.
    module.RequestCancel();
    const size_t eventsBefore = page->Events().size();
    std::string text = "late";
    module.SetRunMode(RUN_WIZARD);
    module.ReportProgress(text, true, PROGRESS_TEXT);
    module.ReportResult(UPD_ERR_CANCELED);
    EXPECT_EQ(page->Events().size(), eventsBefore);
    EXPECT_EQ(text, "late");
    // What the cancel waits for (a way back, a flash written to its end) is shown while it goes
    // on; once nothing holds the cancel any more, the page hears nothing, the end included.
    {
        TransferSession session(module.AsRunHost());
        const TransferSession::HoldCancel wayBack(session);
        std::string held = "7. Package";
        module.ReportProgress(held, true, PROGRESS_TEXT);
        module.ReportProgress(nullptr, false, PROGRESS_TEXT);
    }
    std::string after = "after";
    module.ReportProgress(after, true, PROGRESS_TEXT);
    module.ReportResult(UPD_ERR_CANCELED);
    const auto events = page->Events();
    EXPECT_EQ(std::vector<PageEvent>(events.begin() + static_cast<long>(eventsBefore), events.end()),
              (std::vector<PageEvent>{{"report", "7. Package\n", 0}, {"report", "<null>", 0}}));
    text = "late";
    module.SetRunMode(RUN_FILE_CALLBACK);
    module.ReportProgress(text, true, PROGRESS_TEXT);
    EXPECT_EQ(log.Calls().back(), (CallbackCall{0, CALLBACK_TEXT, 0, 0, "late\n"}));
}

TEST_F(UpdateModuleTest, HandOverWaitsForThePageOnlyWhenThereIsOne) {
    RecordingFrame frame(&module, false);
    frame.pageExists = false;
    EXPECT_EQ(frame.ShowProgress("x", PROGRESS_TEXT), 0);
    EXPECT_TRUE(frame.Events().empty());
    frame.pageExists = true;
    EXPECT_EQ(frame.ShowProgress("x", PROGRESS_TEXT), 1);
    EXPECT_FALSE(module.ReportAcknowledged());  // reset for the next datum
    // A page that never acknowledges holds the worker for the bound only.
    frame.acknowledge = false;
    zv::os::SetTimeScale(0.001);
    const int64_t start = zv::os::NowMs();
    EXPECT_EQ(frame.ShowProgress("y", PROGRESS_TEXT), 1);
    EXPECT_GE(zv::os::NowMs() - start, 3000);
    zv::os::SetTimeScale(1.0);
}

TEST_F(UpdateModuleTest, LineEndsAreAddedInPlaceAsDesigned) {
    module.SetRunMode(RUN_FILE_CALLBACK);
    CallbackLog log;
    module.SetProgressCallback(RecordCallback, &log);
    ASSERT_EQ(module.OpenUpdateLog(logs.File("update.txt")), 0);
    // Reported, then logged from the same buffer: both ends in the log.
    std::string text = "Upload started";
    module.ReportProgress(text, true, PROGRESS_TEXT);
    module.WriteLogLine(text, true);
    std::string error = "Something failed";
    module.SetLastErrorText(error, -411);
    module.WriteLogLine(error, true);
    std::string plain = "plain";
    module.WriteLogLine(plain, false);
    EXPECT_EQ(TempDir::Read(logs.File("update.txt")), "Upload started\n\r\nSomething failed\n\r\nplain");
    EXPECT_EQ(module.LastErrorText(), "Something failed");
    EXPECT_EQ(log.Calls().back(), (CallbackCall{-411, CALLBACK_TEXT, 0, 0, "Something failed\n"}));
    // A cancel does not close the log: a cancelled run's log says how far it got.
    module.RequestCancel();
    std::string late = "late";
    module.WriteLogLine(late, true);
    EXPECT_EQ(TempDir::Read(logs.File("update.txt")),
              "Upload started\n\r\nSomething failed\n\r\nplainlate\r\n");
}

// ---- logs ----------------------------------------------------------------------------------

struct HeaderCase {
    const char* what;
    int port;  // 0 serial, 1 USB, 2 TCP
};

class UpdateLogHeader : public UpdateModuleTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(UpdateLogHeader, IsWrittenByteForByte) {
    std::string portText, portPiece;
    switch (GetParam().port) {
        case 0:
            StartSerial(84);
            portText = "COM 7 with busaddress " + std::to_string(reader.GetBusAddress());
            portPiece = "_SERIAL7";
            break;
        case 1:
            StartUsb(100, 0x0000A1B2);
            portText = "USB with serial number 0000A1B2 (41394)";
            portPiece = "_USB0000A1B2";
            break;
        default:
            StartTcp(84);
            portText =
                "TCP/IP with host address 127.0.0.1 and port number " + std::to_string(service->TcpPort());
            portPiece = "_TCP127.0.0.1";
            break;
    }
    ASSERT_NE(reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    module.SetFirmwareFilePath("/firmware/RM-84 v1.2.ulvo.fw.xml");
    ASSERT_EQ(module.SetLogDirectory(logs.Path()), 0);
    module.SetRunMode(RUN_WIZARD);
    ASSERT_EQ(module.WriteUpdateLogHeader(), 0);

    const std::string name = reader.GetReaderName();
    const std::string suffix = "_" + name + kSuffixBase + portPiece + ".txt";
    EXPECT_EQ(module.Logs().nameSuffix, suffix);
    EXPECT_EQ(module.Logs().updateLog, logs.File("FwUpdLogFile" + suffix));

    std::string report;
    ZvdmRlxReport_ReaderInfo(&reader).BuildReport(255, report);
    ASSERT_FALSE(report.empty());
    const std::string rule = "########################################\r\n";
    const std::string expected = rule + "#### FirmwareUpdateTool Ver. 08.11.00\r\n" + rule +
                                 "#### Date\t:\t06/15/24\r\n"
                                 "#### Time\t:\t09:30:15\r\n"
                                 "#### Reader\t:\t" +
                                 name + "\r\n#### Port\t:\t" + portText +
                                 "\r\n"
                                 "#### File\t:\t/firmware/RM-84 v1.2.ulvo.fw.xml\r\n" +
                                 rule + "#### Reader Info\r\n" + report + rule + "\r\n";
    EXPECT_EQ(TempDir::Read(module.Logs().updateLog), expected);
}

INSTANTIATE_TEST_SUITE_P(Ports, UpdateLogHeader,
                         ::testing::Values(HeaderCase{"Serial", 0}, HeaderCase{"Usb", 1},
                                           HeaderCase{"Tcp", 2}),
                         [](const auto& info) { return std::string(info.param.what); });

// A header that cannot be written (here the file size limit breaks the write off) gives no
// log: the file the run created for it is removed again, not left empty in the folder.
TEST_F(UpdateModuleTest, ALogWhoseHeaderCannotBeWrittenIsRemoved) {
    StartTcp(84);
    ASSERT_NE(reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
    ASSERT_EQ(module.SetLogDirectory(logs.Path()), 0);
    module.SetRunMode(RUN_WIZARD);
    {
        FileSizeLimit limit(16);
        EXPECT_EQ(module.WriteUpdateLogHeader(), ZVDM_ERR_FILE_OPEN);
    }
    EXPECT_TRUE(module.Logs().updateLog.empty());
    EXPECT_NE(module.Logs().updateLogProblem.find(" is not written: "), std::string::npos)
        << module.Logs().updateLogProblem;
    for (const auto& entry : std::filesystem::directory_iterator(logs.Path()))
        EXPECT_EQ(entry.path().filename().string().find("FwUpdLogFile"), std::string::npos) << entry.path();
}

TEST_F(UpdateModuleTest, LogNamesFollowTheRunsArgumentsAndStaySafe) {
    reader.ModelNameOverrides[84] = "../RM 84\n";
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.keepLogs = 1;
    module.SetSettings(changed);
    const std::string suffix = std::string("_.._RM_84_") + kSuffixBase + "_TCP127.0.0.1.txt";
    struct Case {
        const char* what;
        const char* logName;
        bool withDirectory;
        std::string expectedFile;  // in the log folder or the working folder
        int expected;
    };
    const std::string tooLong(500, 'n');
    const Case cases[] = {
        {"bare name with a folder", "run.log", true, "run.log", 0},
        {"name without a folder gets the suffix", "run.log", false, "run.log" + suffix, 0},
        {"no name", nullptr, true, "FwUpdLogFile" + suffix, 0},
        {"name too long with its suffix", tooLong.c_str(), false, "", ZVDM_ERR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.withDirectory ? logs.Path() : work.Path();
        EXPECT_EQ(module.Run(nullptr, good.c_str(), c.logName,
                             c.withDirectory ? logs.Path().c_str() : nullptr, RUN_FILE, nullptr),
                  c.expected);
        std::set<std::string> updateLogs;
        for (const std::string& f : FilesIn(folder)) {
            if (f.rfind("zvrlx", 0) != 0 && f.rfind("ZVRLX", 0) != 0 && f.rfind("ZVCOM", 0) != 0)
                updateLogs.insert(f);
        }
        if (c.expected == 0) {
            EXPECT_EQ(updateLogs, std::set<std::string>{c.expectedFile});
            fs::remove(folder + "/" + c.expectedFile);
        } else {
            EXPECT_TRUE(updateLogs.empty());  // never a shortened name
            EXPECT_EQ(module.LastErrorText(), std::string(reader.GetErrorText(ZVDM_ERR_FILE_OPEN)) +
                                                  "\nThe update log is not written: its name is too long.");
        }
        // The path belongs to that run only.
        EXPECT_TRUE(module.Logs().updateLog.empty());
    }
}

// The update log's name is predictable and its folder may be shared. A symbolic link, a
// second name, a FIFO or a folder planted under it is left as it is: the log (and no
// truncation) never goes into the file behind it, a FIFO does not hang the run, and the run
// logs under the next free numbered name, as its traces do, and says so in the log. A log the
// run creates is the user's alone.
TEST_F(UpdateModuleTest, TheUpdateLogIsNeverWrittenThroughWhatIsPlantedUnderItsName) {
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.keepLogs = 1;
    module.SetSettings(changed);
    const std::string base = "FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1";
    const std::string name = logs.File(base + ".txt"), numbered = logs.File(base + "_2.txt");
    const std::string victim = work.Write("victim.txt", "precious\n");
    struct Case {
        const char* what;
        std::function<void()> plant;
        fs::file_type type;
        const char* reason;
    };
    const Case cases[] = {
        {"symbolic link", [&] { fs::create_symlink(victim, name); }, fs::file_type::symlink,
         "the name is a symbolic link"},
        {"second name", [&] { fs::create_hard_link(victim, name); }, fs::file_type::regular,
         "the name is a second name of another file"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, fs::file_type::fifo,
         "the name is taken by something other than a regular file"},
        {"folder", [&] { fs::create_directory(name); }, fs::file_type::directory,
         "the name is taken by something other than a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        module.driverCalls = 0;
        auto run = std::async(std::launch::async, [&] {
            return module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr);
        });
        // Far more than a run takes; a run stuck in the open of the FIFO never ends by itself.
        const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the run hangs on the planted name";
        if (!ended) {
            const int unblock = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
            run.wait();
            if (unblock >= 0) ::close(unblock);
        }
        EXPECT_EQ(run.get(), 0);
        EXPECT_EQ(module.driverCalls, 1);
        EXPECT_EQ(fs::symlink_status(name).type(), c.type);
        EXPECT_EQ(TempDir::Read(victim), "precious\n");
        const std::string logText = TempDir::Read(numbered);
        EXPECT_TRUE(logText.starts_with("########################################\r\n"));
        EXPECT_NE(logText.find("The update log is written to " + numbered + ": " + name +
                               " is left as it is (" + c.reason + ").\r\n"),
                  std::string::npos)
            << logText;
        struct stat st {};
        ASSERT_EQ(::stat(numbered.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fs::remove(name);
        fs::remove(numbered);
    }
}

// A run deletes only the log it created. The log of a run that succeeds goes, unless the
// user keeps logs; when it was moved away during the run and something of the user's now
// stands under its name, that stays, and so does the moved log. Before the run, a name taken
// by anything passes the log to the next numbered name, which the run deletes in its place.
TEST_F(UpdateModuleTest, ARunDeletesOnlyTheUpdateLogItCreated) {
    StartTcp();
    const std::string good = GoodFile();
    const std::string base = "FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1";
    const std::string name = logs.File(base + ".txt"), moved = logs.File("moved.txt");
    module.driver = [&](TestModule& m) {
        std::string line = "updated";
        m.WriteLogLine(line, true);
        EXPECT_EQ(::rename(m.Logs().updateLog.c_str(), moved.c_str()), 0);
        logs.Write(base + ".txt", "mine\n");
        return 0;
    };
    ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), 0);
    EXPECT_EQ(TempDir::Read(name), "mine\n");
    EXPECT_NE(TempDir::Read(moved).find("updated\r\n"), std::string::npos);
    EXPECT_TRUE(module.Logs().updateLog.empty());
    fs::remove(moved);

    // "mine" takes the name before the next run: the run's own log is the numbered one, and
    // that is what goes.
    module.driver = nullptr;
    ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), 0);
    EXPECT_EQ(FilesIn(logs.Path()), std::set<std::string>{base + ".txt"});
    EXPECT_EQ(TempDir::Read(name), "mine\n");
}

// Log names go by the second. Runs from a script that retries at once start within one: each
// run's update log is a file of its own under the next free numbered name, a failed run's log
// is never emptied by the next run, and a run that succeeds deletes only its own.
TEST_F(UpdateModuleTest, FileRunsWithinOneSecondKeepEachTheirOwnLog) {
    StartTcp();
    const std::string good = GoodFile();
    const std::string base = "FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1";
    const std::string first = base + ".txt", second = base + "_2.txt";
    std::string firstText;
    for (const int result : {UPD_ERR_UPLOAD, UPD_ERR_FLASH, 0}) {
        SCOPED_TRACE(result);
        module.driver = [result](TestModule& m) {
            std::string line = "run ending with " + std::to_string(result);
            m.WriteLogLine(line, true);
            return result;
        };
        EXPECT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), result);
        if (result == UPD_ERR_UPLOAD) {
            EXPECT_EQ(FilesIn(logs.Path()), std::set<std::string>{first});
            firstText = TempDir::Read(logs.File(first));
        }
    }
    EXPECT_EQ(FilesIn(logs.Path()), (std::set<std::string>{first, second}));
    EXPECT_EQ(TempDir::Read(logs.File(first)), firstText);
    EXPECT_NE(firstText.find("run ending with " + std::to_string(UPD_ERR_UPLOAD) + "\r\n"),
              std::string::npos);
    EXPECT_NE(TempDir::Read(logs.File(second)).find("run ending with " + std::to_string(UPD_ERR_FLASH)),
              std::string::npos);
}

// An earlier run's log of the user's own, or another user's file, under the update log's name
// is never written into, emptied or deleted: the run logs under the next free numbered name.
// The name a run's own log file set by the caller takes its number before the extension.
TEST_F(UpdateModuleTest, ARegularFileUnderTheUpdateLogsNameIsPassedOver) {
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.keepLogs = 1;
    module.SetSettings(changed);
    const std::string name = logs.File("FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1.txt");
    const std::string numbered =
        logs.File("FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1_2.txt");
    struct Case {
        const char* what;
        bool foreign;
    };
    for (const Case& c :
         {Case{"an earlier log of the user's own", false}, Case{"another user's file", true}}) {
        SCOPED_TRACE(c.what);
        if (c.foreign) {
            if (const std::string why = foreign_file::CannotPlant(); !why.empty()) {
                std::cout << "Not checked: " << c.what << ": " << why << "\n";
                continue;
            }
            ASSERT_TRUE(foreign_file::Plant(name, "theirs\n"));
        } else {
            logs.Write(name.substr(logs.Path().size() + 1), "theirs\n");
            ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
        }
        const auto before = foreign_file::StatOf(name);
        ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), 0);
        EXPECT_EQ(TempDir::Read(name), "theirs\n");
        EXPECT_EQ(foreign_file::StatOf(name).owner, before.owner);
        EXPECT_EQ(foreign_file::StatOf(name).mode, before.mode);
        EXPECT_TRUE(TempDir::Read(numbered).starts_with("########################################\r\n"));
        EXPECT_EQ(foreign_file::StatOf(numbered).mode, 0600u);
        fs::remove(name);
        fs::remove(numbered);
    }
    // A log name of the caller's, in a folder, is the bare name: its number goes before the
    // extension, or after a name without one.
    for (const std::string bare : {"run.log", "run"}) {
        const std::string taken = logs.Write(bare, "earlier\n");
        ASSERT_EQ(module.Run(nullptr, good.c_str(), bare.c_str(), logs.Path().c_str(), RUN_FILE, nullptr), 0);
        EXPECT_EQ(TempDir::Read(taken), "earlier\n");
        const std::string expected = bare == "run" ? "run_2" : "run_2.log";
        EXPECT_TRUE(TempDir::Read(logs.File(expected)).starts_with("#####")) << expected;
        fs::remove(taken);
        fs::remove(logs.File(expected));
    }
}

// The traces are written by the libraries under fixed names, which others may take first. What
// stands under a trace's name is never written to, kept or deleted: the run's trace takes the
// next free numbered name. A trace's kept name is never taken over (a taken one passes to the
// next numbered name).
class PlantedTraceTest : public UpdateModuleTest {
  protected:
    // Runs a file run that fails, so the traces are kept, with `plant` done first; what stands
    // under the trace's name, kept name and their numbered names afterwards is the caller's to
    // check. The update log's text.
    std::string FailingRun(const std::string& bad) {
        CallbackLog log;
        EXPECT_EQ(module.Run(&log, bad.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK | runFlags,
                             RecordCallback),
                  UPD_ERR_CHECKSUM);
        for (const std::string& f : FilesIn(logs.Path())) {
            if (f.rfind("FwUpdLogFile", 0) == 0) return TempDir::Read(logs.File(f));
        }
        return "<no update log>";
    }
    int runFlags = 0;

    void Clean() {
        for (const std::string& f : FilesIn(logs.Path())) fs::remove(logs.File(f));
        for (const std::string& f : FilesIn(work.Path())) fs::remove(work.File(f));
    }

    std::string BadFile() {
        return WriteFirmwareFile(files, "bad.xml", true, 84, [](FirmwareUpdateData& d) {
            d.controllerRecords.begin()->second->checksum ^= 1;
        });
    }
    static std::string Second(const std::string& name) { return name.substr(0, name.size() - 4) + "_2.txt"; }

    // Something under a trace's name that is not the run's to write: how it is planted, how
    // the test sees it is still there as it was, and why the run leaves it alone.
    struct Planted {
        const char* what;
        std::function<bool()> plant;
        std::function<void()> check;
        std::string reason;
    };
    // A FIFO, a folder, a second name of `victim`, a link to it, and another user's file under
    // `name`; the last left alone for `foreignReason`.
    static std::vector<Planted> NotARunsOwn(const std::string& name, const std::string& victim,
                                            const std::string& foreignReason) {
        return {
            {"FIFO", [name] { return ::mkfifo(name.c_str(), 0600) == 0; },
             [name] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(name))); },
             "the name is taken by something other than a regular file"},
            {"folder", [name] { return ::mkdir(name.c_str(), 0700) == 0; },
             [name] {
                 EXPECT_TRUE(fs::is_directory(fs::symlink_status(name)));
                 EXPECT_TRUE(fs::is_empty(name));
             },
             "the name is taken by something other than a regular file"},
            {"second name", [name, victim] { return fs::create_hard_link(victim, name), true; },
             [name] { EXPECT_EQ(fs::hard_link_count(name), 2u); },
             "the name is a second name of another file"},
            {"symbolic link", [name, victim] { return fs::create_symlink(victim, name), true; },
             [name] { EXPECT_TRUE(fs::is_symlink(name)); }, "the name is a symbolic link"},
            {"another user's file", [name] { return foreign_file::Plant(name, "theirs\n"); },
             [name] {
                 EXPECT_EQ(TempDir::Read(name), "theirs\n");
                 EXPECT_EQ(foreign_file::StatOf(name).owner, static_cast<long>(foreign_file::kOtherUser));
                 EXPECT_EQ(foreign_file::StatOf(name).mode, 0666u);
             },
             foreignReason},
        };
    }

    // Whatever stands under a trace's name when a run starts (a trace of an earlier run, 15
    // bytes of it, of the user's own and readable by others; a FIFO, a folder, a second name, a
    // link, another user's file) keeps its bytes, mode, inode, name and kind, after a failing
    // run that keeps the traces and after a successful one that deletes them: the run's trace
    // goes to the next free numbered name, holds the run's lines alone, and is the one kept or
    // deleted; the update log says where it went.
    // trace: the trace's name while written; kept: its kept name; what: "protocol log" or
    // "port log"; shown: the trace's name as the texts give it; started: the library's first
    // line; switched: the library's "LogFile" setting; good, bad: files of a run that succeeds
    // and of one that fails.
    void CheckNameLeftAlone(const std::string& trace, const std::string& kept, const char* what,
                            const std::string& shown, const std::string& started,
                            const std::function<std::string()>& switched, const std::string& good,
                            const std::string& bad, std::string (*pathOf)(const TestModule&)) {
        const std::string folder = fs::path(trace).parent_path().string();
        const std::string victim = files.Write("victim.txt", "precious\n");
        const std::string earlier = "earlier trace\r\n";
        ASSERT_EQ(earlier.size(), 15u);
        ino_t earlierInode = 0;
        std::vector<Planted> planted = {
            {"an earlier trace of the user's own",
             [&] {
                 std::ofstream(trace, std::ios::binary) << earlier;
                 struct stat st {};
                 if (::chmod(trace.c_str(), 0644) != 0 || ::lstat(trace.c_str(), &st) != 0) return false;
                 earlierInode = st.st_ino;
                 return true;
             },
             [&] {
                 EXPECT_EQ(TempDir::Read(trace), earlier);
                 EXPECT_EQ(foreign_file::StatOf(trace).mode, 0644u);
                 struct stat st {};
                 EXPECT_EQ(::lstat(trace.c_str(), &st), 0);
                 EXPECT_EQ(st.st_ino, earlierInode);
             },
             "a file from before this run"},
        };
        for (Planted& p : NotARunsOwn(trace, victim, "a file from before this run"))
            planted.push_back(std::move(p));
        // The run's own trace, seen by the driver of the successful run while it is written.
        std::string during;
        module.driver = [&](TestModule&) {
            during = TempDir::Read(Second(trace));
            return 0;
        };
        for (const Planted& p : planted) {
            if (std::string(p.what) == "another user's file" && !foreign_file::CannotPlant().empty()) {
                std::cout << "Not checked: " << p.what << ": " << foreign_file::CannotPlant() << "\n";
                continue;
            }
            const std::string note = std::string("The ") + what + " is written to " + Second(shown) + ": " +
                                     shown + " is left as it is (" + p.reason + ").";
            {
                SCOPED_TRACE(std::string(p.what) + ", failing run");
                ASSERT_TRUE(p.plant());
                const std::string updateLog = FailingRun(bad);
                p.check();
                EXPECT_EQ(TempDir::Read(victim), "precious\n");
                EXPECT_FALSE(fs::exists(Second(trace))) << "the run's trace is kept under its kept name";
                EXPECT_EQ(fs::path(pathOf(module)).filename(), fs::path(kept).filename());
                const std::string keptText = TempDir::Read(kept);
                EXPECT_NE(keptText.find(started), std::string::npos) << keptText;
                EXPECT_EQ(keptText.find("earlier"), std::string::npos);
                EXPECT_EQ(foreign_file::StatOf(kept).mode, 0600u);
                EXPECT_EQ(module.Logs().traceLogProblem, note);
                EXPECT_NE(updateLog.find(note + "\r\n"), std::string::npos) << updateLog;
                fs::remove(kept);
                for (const std::string& f : FilesIn(logs.Path())) {
                    if (f.rfind("FwUpdLogFile", 0) == 0) fs::remove(logs.File(f));
                }
            }
            {
                SCOPED_TRACE(std::string(p.what) + ", successful run");
                during.clear();
                CallbackLog log;
                ASSERT_EQ(module.Run(&log, good.c_str(), nullptr, logs.Path().c_str(),
                                     RUN_FILE_CALLBACK | runFlags, RecordCallback),
                          0);
                p.check();
                EXPECT_NE(during.find(started), std::string::npos) << "no trace under the numbered name";
                EXPECT_EQ(FilesIn(folder), std::set<std::string>{fs::path(trace).filename().string()})
                    << "the run's trace is deleted";
                EXPECT_EQ(module.Logs().traceLogProblem, note);
                EXPECT_EQ(switched(), "0");
            }
            Clean();
        }
        // Without anything under the name, the trace has it, and a successful run leaves nothing.
        module.driver = nullptr;
        CallbackLog log;
        ASSERT_EQ(module.Run(&log, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK | runFlags,
                             RecordCallback),
                  0);
        EXPECT_EQ(FilesIn(folder), std::set<std::string>{});
        EXPECT_EQ(module.Logs().traceLogProblem, "");
        FailingRun(bad);
        EXPECT_EQ(fs::path(pathOf(module)).filename(), fs::path(kept).filename());
        EXPECT_EQ(module.Logs().traceLogProblem, "");
        EXPECT_FALSE(fs::exists(trace));
        Clean();
    }

    void CheckKeptNameTaken(const std::string& trace, const std::string& kept,
                            std::string (*pathOf)(const TestModule&)) {
        const std::string bad = BadFile();
        const std::string victim = files.Write("victim.txt", "precious\n");
        const std::string keptSecond = Second(kept);
        const auto foreignCheck = [&](const std::string& path) {
            EXPECT_EQ(TempDir::Read(path), "theirs\n");
            EXPECT_EQ(foreign_file::StatOf(path).owner, static_cast<long>(foreign_file::kOtherUser));
            EXPECT_EQ(foreign_file::StatOf(path).mode, 0666u);
        };
        // The kept name taken: by an earlier run's kept trace, a link, another user's file.
        const Planted keptTaken[] = {
            {"an earlier kept trace", [&] { return std::ofstream(kept) << "earlier run\n", true; },
             [&] { EXPECT_EQ(TempDir::Read(kept), "earlier run\n"); }, ""},
            {"symbolic link", [&] { return fs::create_symlink(victim, kept), true; },
             [&] { EXPECT_TRUE(fs::is_symlink(kept)); }, ""},
            {"another user's file", [&] { return foreign_file::Plant(kept, "theirs\n"); },
             [&] { foreignCheck(kept); }, ""},
        };
        for (const Planted& p : keptTaken) {
            SCOPED_TRACE(std::string("kept name taken by ") + p.what);
            if (std::string(p.what) == "another user's file" && !foreign_file::CannotPlant().empty())
                continue;
            ASSERT_TRUE(p.plant());
            FailingRun(bad);
            p.check();
            EXPECT_EQ(TempDir::Read(victim), "precious\n");
            EXPECT_FALSE(fs::exists(trace));
            EXPECT_FALSE(TempDir::Read(keptSecond).empty());
            EXPECT_EQ(fs::path(pathOf(module)).filename(), fs::path(keptSecond).filename());
            Clean();
        }
    }
};

// The protocol log: its name in the log folder, taken or not.
TEST_F(PlantedTraceTest, TheProtocolLogLeavesWhatStandsUnderItsNameAlone) {
    StartTcp();
    FwUpdSettings changed = module.Settings();
    changed.protocolLogWanted = 1;
    module.SetSettings(changed);
    const std::string trace = logs.File("zvrlx_log.txt");
    const std::string kept =
        logs.File("ZVRLX_LogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1.txt");
    CheckNameLeftAlone(
        trace, kept, "protocol log", trace, " log started, ZVRLX V",
        [&] { return ReaderPara(reader, "LogFile"); }, GoodFile(), BadFile(),
        [](const TestModule& m) -> std::string { return m.Logs().protocolLog; });
    CheckKeptNameTaken(trace, kept, [](const TestModule& m) -> std::string { return m.Logs().protocolLog; });
}

// Two runs in one folder at once, one started while the other runs: each keeps its own trace,
// with its own lines alone; the later one writes under the next numbered name and says so, and
// neither keeps nor deletes the other's.
TEST_F(PlantedTraceTest, TwoRunsInOneFolderAtOnceEachKeepTheirOwnTrace) {
    StartTcp();
    zv::sim::ServiceOptions so;
    so.reader.type = 84;
    so.tcpPort = 0;
    std::string error;
    auto otherService = zv::sim::ReaderService::Start(so, &error);
    ASSERT_TRUE(otherService) << error;
    ZVDM_RLXReaderModule otherReader;
    ASSERT_EQ(otherReader.OpenTcpConnection("127.0.0.1", otherService->TcpPort()), 0);
    TestModule other{&otherReader};

    const std::string good = GoodFile();
    const std::string trace = logs.File("zvrlx_log.txt");
    const std::string kept =
        logs.File("ZVRLX_LogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1.txt");
    for (TestModule* m : {&module, &other}) {
        FwUpdSettings changed = m->Settings();
        changed.protocolLogWanted = 1;
        m->SetSettings(changed);
    }
    other.driver = [](TestModule&) { return UPD_ERR_UPLOAD; };
    std::string firstLines;  // the first run's trace when the second one starts
    int otherResult = 0;
    module.driver = [&](TestModule& m) {
        firstLines = TempDir::Read(m.Logs().protocolLog);
        CallbackLog log;
        otherResult =
            other.Run(&log, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK, RecordCallback);
        // The first run goes on tracing after the second one ended.
        EXPECT_NE(reader.QueryReaderInfo(ZVDM_FRAME_STANDARD), nullptr);
        return UPD_ERR_UPLOAD;
    };
    CallbackLog log;
    ASSERT_EQ(module.Run(&log, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK, RecordCallback),
              UPD_ERR_UPLOAD);
    ASSERT_EQ(otherResult, UPD_ERR_UPLOAD);

    // The second run ended first and kept its trace under the kept name; the first one took
    // the next numbered kept name.
    EXPECT_EQ(other.Logs().protocolLog, kept);
    EXPECT_EQ(module.Logs().protocolLog, Second(kept));
    const std::string first = TempDir::Read(module.Logs().protocolLog),
                      second = TempDir::Read(other.Logs().protocolLog);
    ASSERT_FALSE(firstLines.empty());
    EXPECT_TRUE(first.starts_with(firstLines));
    EXPECT_GT(first.size(), firstLines.size()) << "the lines after the second run are missing";
    const auto started = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("log started"); at != std::string::npos;
             at = text.find("log started", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(started(first), 1u);
    EXPECT_EQ(started(second), 1u);
    EXPECT_EQ(second.find(firstLines), std::string::npos);
    EXPECT_FALSE(fs::exists(trace));
    EXPECT_FALSE(fs::exists(Second(trace)));
    EXPECT_EQ(module.Logs().traceLogProblem, "");
    EXPECT_EQ(other.Logs().traceLogProblem, "The protocol log is written to " + Second(trace) + ": " + trace +
                                                " is left as it is (a file from before this run).");
    otherReader.ClosePort();
    otherService->Stop();
}

// The serial port log, which the serial library writes in the current folder: a file of the
// user's own (the trace a killed run left, say) or anything else under its name is left as it
// is, never appended to, narrowed, kept or deleted.
TEST_F(PlantedTraceTest, TheSerialPortLogLeavesWhatStandsUnderItsNameAlone) {
    StartSerial(84);
    FwUpdSettings changed = module.Settings();
    changed.portLogWanted = 1;
    changed.portLogLevel = 2;
    module.SetSettings(changed);
    runFlags = RUN_FLAG_NO_BAUD_SEARCH;  // the port is set; the search would take seconds a run
    const std::string shown = "ZVCOM_LogFile_V03.04.01_COM7.txt";
    const std::string trace = work.File(shown);
    const std::string kept =
        work.File("ZVCOM_LogFile_V03.04.01_RM-84" + std::string(kSuffixBase) + "_SERIAL7.txt");
    // A type-84 reader on a serial port takes a file without the TCP/IP bootloader.
    const std::string good =
        WriteFirmwareFile(files, "serial.ulvo.fw.xml", true, 84, [](FirmwareUpdateData& d) {
            FirmwareControllerRecord& rfc = *d.controllerRecords.find(CONTROLLER_RFC)->second;
            rfc.hasOptionalInfo = 1;
            rfc.verifyFlashSize = 1;
            rfc.manufacturerId = 1;
            rfc.flashSize = 512;
        });
    const auto switched = [&] {
        char value[8] = {};
        reader.ReadPortSetting("LogFile", value, sizeof value);
        return std::string(value);
    };
    CheckNameLeftAlone(trace, kept, "port log", shown, " COM7 log started: ", switched, good, BadFile(),
                       [](const TestModule& m) -> std::string { return m.Logs().portLog; });
    CheckKeptNameTaken(trace, kept, [](const TestModule& m) -> std::string { return m.Logs().portLog; });
}

TEST_F(UpdateModuleTest, CallbackRunKeepsOrDeletesTheLibraryLogsByItsOutcome) {
    StartTcp();
    const std::string good = GoodFile();
    const std::string bad = WriteFirmwareFile(files, "bad.xml", true, 84, [](FirmwareUpdateData& d) {
        d.controllerRecords.begin()->second->checksum ^= 1;
    });
    FwUpdSettings changed = module.Settings();
    changed.protocolLogWanted = 1;
    module.SetSettings(changed);
    const std::string keptProtocolLog =
        "ZVRLX_LogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1.txt";
    const std::string updateLog = "FwUpdLogFile_RM-84" + std::string(kSuffixBase) + "_TCP127.0.0.1.txt";
    struct Case {
        const char* what;
        const std::string* file;
        int flags;
        int driverResult;
        int expected;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"success", &good, 0, 0, 0, {}},
        {"success, keep logs", &good, RUN_FLAG_KEEP_LOGS, 0, 0, {keptProtocolLog}},
        {"driver failure", &good, 0, UPD_ERR_UPLOAD, UPD_ERR_UPLOAD, {keptProtocolLog, updateLog}},
        {"failure before the driver", &bad, 0, 0, UPD_ERR_CHECKSUM, {keptProtocolLog, updateLog}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        module.driver = [&c](TestModule&) { return c.driverResult; };
        CallbackLog log;
        EXPECT_EQ(module.Run(&log, c.file->c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK | c.flags,
                             RecordCallback),
                  c.expected);
        EXPECT_EQ(FilesIn(logs.Path()), c.files);
        EXPECT_EQ(module.Settings().protocolLogActive, 0);
        EXPECT_EQ(ReaderPara(reader, "LogFile"), "0");  // switched off before the rename or delete
        for (const auto& f : FilesIn(logs.Path())) fs::remove(logs.File(f));
    }
}

TEST_F(UpdateModuleTest, SerialCallbackRunKeepsThePortLogUnderItsSuffix) {
    StartSerial(84);
    const std::string bad = WriteFirmwareFile(files, "bad.xml", true, 84, [](FirmwareUpdateData& d) {
        d.controllerRecords.begin()->second->checksum ^= 1;
    });
    FwUpdSettings changed = module.Settings();
    changed.portLogWanted = 1;
    changed.portLogLevel = 2;
    module.SetSettings(changed);
    CallbackLog log;
    EXPECT_EQ(module.Run(&log, bad.c_str(), nullptr, logs.Path().c_str(), RUN_FILE_CALLBACK, RecordCallback),
              UPD_ERR_CHECKSUM);
    const std::string kept = "ZVCOM_LogFile_V03.04.01_RM-84" + std::string(kSuffixBase) + "_SERIAL7.txt";
    EXPECT_EQ(module.Logs().portLog, kept);
    EXPECT_EQ(module.Settings().portLogActive, 0);
    EXPECT_TRUE(fs::exists(work.File(kept)));
    EXPECT_FALSE(fs::exists(work.File("ZVCOM_LogFile_V03.04.01_COM7.txt")));
    // The -400 text reached the caller and the log.
    EXPECT_EQ(log.Calls().back(),
              (CallbackCall{UPD_ERR_CHECKSUM, CALLBACK_TEXT, 0, 0, ErrorText(UPD_ERR_CHECKSUM) + "\n"}));
}

TEST_F(UpdateModuleTest, TheNextScanNeverWritesIntoTheLastRunsLog) {
    StartTcp();
    const std::string good = GoodFile();
    module.driver = [](TestModule& m) { return m.SetLastError(UPD_ERR_UPLOAD); };
    module.SetReconnectAlways(true);
    ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr),
              UPD_ERR_UPLOAD);
    EXPECT_TRUE(module.Logs().updateLog.empty());
    EXPECT_EQ(module.ReconnectsAlways(), 0);
    const auto before = FilesIn(logs.Path());
    ASSERT_EQ(before.size(), 1u);
    const std::string logText = TempDir::Read(logs.File(*before.begin()));
    std::string scan = "A check of the next reader failed";
    module.WriteLogLine(scan, true);
    EXPECT_EQ(TempDir::Read(logs.File(*before.begin())), logText);
}

// ---- the worker and the wizard ------------------------------------------------------------------

TEST_F(UpdateModuleTest, ACancelGivenRightAfterTheStartIsKept) {
    module.SetRunMode(RUN_WIZARD);
    zv::os::ManualResetEvent gate;
    module.driver = [&gate](TestModule& m) {
        gate.Wait();
        m.cancelSeenByDriver = m.CancelRequested();
        return m.CancelRequested() ? UPD_ERR_CANCELED : 0;
    };
    module.RequestCancel();  // from an earlier run: the start clears it
    ASSERT_EQ(module.StartUpdateThread(), 0);
    EXPECT_EQ(module.WorkerRunning(), 1);
    module.RequestCancel();  // the user cancels before the worker got going
    gate.Set();
    ASSERT_TRUE(module.WaitForUpdateThread(zv::os::kInfinite));
    EXPECT_EQ(module.cancelSeenByDriver, 1);
    EXPECT_EQ(module.WorkerRunning(), 0);
    EXPECT_FALSE(module.RunUnderWay());
}

// Every run of the wizard's worker goes into the history of installs, however it ended: one row
// per controller of its record, with the reader's address, the file and the image's CRC.
TEST_F(UpdateModuleTest, TheWizardsRunsGoIntoTheHistoryOfInstalls) {
    StartTcp();
    const std::string db = work.File("history.sqlite");
    setenv("ZV_HISTORY_DB", db.c_str(), 1);
    module.SetRunMode(RUN_WIZARD);
    module.SetFirmwareFilePath(GoodFile());
    ASSERT_EQ(module.ReadFirmwareFile(module.FirmwareFilePath().c_str()), 0);
    module.TakeReaderInfo(*reader.QueryReaderInfo(ZVDM_FRAME_STANDARD));
    int runs = 0;
    module.driver = [&runs](TestModule& m) {
        m.ResetRunState();
        m.BeginOutcomes();
        // The second run is cancelled: it is recorded all the same.
        return ++runs == 1 ? 0 : m.SetLastError(UPD_ERR_CANCELED);
    };
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(module.StartUpdateThread(), 0);
        ASSERT_TRUE(module.WaitForUpdateThread(zv::os::kInfinite));
    }
    unsetenv("ZV_HISTORY_DB");
    std::vector<InstallRecord> rows;
    std::string error;
    ASSERT_EQ(InstallHistory(db).List(rows, &error), 0) << error;
    const std::vector<ControllerOutcome> outcomes = module.Outcomes();
    ASSERT_FALSE(outcomes.empty());
    ASSERT_EQ(rows.size(), 2 * outcomes.size());
    const std::vector<InstallRecord> expected =
        InstallRecordsOf(module.FirmwareData(), outcomes, InstallRecord{});
    for (size_t i = 0; i < rows.size(); ++i) {
        const InstallRecord& row = rows[i];
        const InstallRecord& want = expected[(rows.size() - 1 - i) % outcomes.size()];  // newest first
        EXPECT_EQ(row.address, HistoryTcpAddress("127.0.0.1", service->TcpPort()));
        EXPECT_EQ(row.file, "good.ulvo.fw.xml");
        EXPECT_EQ(row.readerType, 84u);
        EXPECT_EQ(row.controller, want.controller);
        EXPECT_EQ(row.imageCrc, want.imageCrc);
        EXPECT_EQ(row.outcome, "untouched");
        EXPECT_EQ(row.user, CurrentUserName());
        EXPECT_LE(row.started, row.ended);
    }
}

TEST_F(UpdateModuleTest, WizardRunShowsProgressPostsEveryEndAndRepeats) {
    StartTcp();
    const std::string uploadText = ErrorText(UPD_ERR_UPLOAD);
    RecordingFrame* frame = nullptr;
    std::vector<PageEvent> events;
    std::vector<int> flagsAtRepeat;
    int runs = 0;
    zv::os::ManualResetEvent gate;  // holds each run until the loop has looked at the flags
    module.driver = [&runs, &gate](TestModule& m) {
        gate.Wait();
        gate.Reset();
        std::string text = "Update " + std::to_string(++runs);
        m.ReportProgress(text, true, PROGRESS_TEXT);
        m.SetPacketProgress(m.Progress().currentPacket, 4);
        m.ReportProgress(nullptr, false, PROGRESS_TOTAL);
        if (runs == 1) return 0;
        if (runs == 2) return m.SetLastError(UPD_ERR_UPLOAD);
        m.RequestCancel();  // the user cancels during the third run
        std::string late = "late";
        m.ReportProgress(late, true, PROGRESS_TEXT);
        return m.SetLastError(UPD_ERR_CANCELED);
    };
    SetWizardFrameFactory([&](ZVDM_FwUpdModule& m, ZVDM_RLXReaderModule& r, bool extended) {
        EXPECT_EQ(&r, &reader);
        EXPECT_TRUE(extended);
        auto f = std::make_unique<RecordingFrame>(&m, extended);
        frame = f.get();
        // The modal loop: start, then a repetition for each posted end, as the page does.
        f->modal = [&](RecordingFrame& self) {
            for (int i = 0; i < 3; ++i) {
                self.posted.Reset();
                ASSERT_EQ(module.StartUpdateThread(), 0);
                flagsAtRepeat.push_back(module.WorkerRunning() + module.RunUnderWay());
                gate.Set();
                if (i < 2) {
                    ASSERT_TRUE(self.posted.Wait(zv::os::kInfinite));
                } else {
                    ASSERT_TRUE(module.WaitForUpdateThread(zv::os::kInfinite));
                }
            }
            events = self.Events();
        };
        return f;
    });
    EXPECT_EQ(module.Run(this, nullptr, nullptr, logs.Path().c_str(), RUN_WIZARD | 0x10000, nullptr), 0);
    SetWizardFrameFactory(nullptr);
    EXPECT_EQ(module.GetLastError(), 0);  // the wizard run itself succeeds whatever happened in it
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(module.WizardFrame(), nullptr);
    EXPECT_EQ(flagsAtRepeat, (std::vector<int>{2, 2, 2}));
    const std::vector<PageEvent> expected = {
        {"report", "Update 1\n", PROGRESS_TEXT},
        {"report", "<null>", PROGRESS_TOTAL},
        {"done", "", 0},
        {"report", "Update 2\n", PROGRESS_TEXT},
        {"report", "<null>", PROGRESS_TOTAL},
        {"report", uploadText + "\n", PROGRESS_TEXT},  // the failure's text reaches the page
        {"done", "", UPD_ERR_UPLOAD},
        {"report", "Update 3\n", PROGRESS_TEXT},
        {"report", "<null>", PROGRESS_TOTAL},
        // cancelled: nothing more, no end posted
    };
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(module.RunUnderWay());
    EXPECT_EQ(module.RunModeNow(), 0);
}

TEST_F(UpdateModuleTest, WizardRunGivesTheFrameItsFolderAndSettingsFile) {
    std::string runDirectory, settingsFile;
    bool extendedSeen = true;
    SetWizardFrameFactory([&](ZVDM_FwUpdModule& m, ZVDM_RLXReaderModule&, bool extended) {
        auto f = std::make_unique<RecordingFrame>(&m, extended);
        f->modal = [&](RecordingFrame& self) {
            runDirectory = self.GetRunDirectory();
            settingsFile = self.GetSettingsFilePath();
            extendedSeen = self.IsExtended();
            EXPECT_EQ(module.RunModeNow(), RUN_WIZARD);
        };
        return f;
    });
    EXPECT_EQ(module.Run(nullptr, nullptr, nullptr, nullptr, RUN_WIZARD, nullptr), 0);
    EXPECT_EQ(runDirectory, work.Path());
    EXPECT_EQ(settingsFile, work.File("ZorvFirmwareUpdateTool.ini"));
    EXPECT_FALSE(extendedSeen);
    EXPECT_EQ(
        module.Run(nullptr, nullptr, nullptr, logs.Path().c_str(), RUN_WIZARD | RUN_FLAG_KEEP_LOGS, nullptr),
        0);
    EXPECT_EQ(settingsFile, logs.File("ZorvFirmwareUpdateTool.ini"));
    SetWizardFrameFactory(nullptr);
}

TEST_F(UpdateModuleTest, AFileRunRecordsThePortForTheReconnect) {
    StartTcp();
    const std::string good = GoodFile();
    FwUpdSettings changed = module.Settings();
    changed.ipAddressText.clear();
    changed.ipPort = 0;
    module.SetSettings(changed);
    ASSERT_EQ(module.Run(nullptr, good.c_str(), nullptr, logs.Path().c_str(), RUN_FILE, nullptr), 0);
    EXPECT_EQ(module.Settings().portType, 2);
    EXPECT_EQ(module.Settings().ipAddressText, "127.0.0.1");
    EXPECT_EQ(module.Settings().ipAddress, (std::array<uint8_t, 4>{127, 0, 0, 1}));
    EXPECT_EQ(module.Settings().ipPort, service->TcpPort());
    EXPECT_TRUE(module.ReaderInformation().IsModeValid(0x00));
}

}  // namespace

// The check of a loaded firmware file against the reader: one table of cases in the order
// the checks run, the ACC version step, the two changes the check leaves behind, how a
// failure is reported, and the paths that talk to a simulated reader (the configuration
// probe of type-60 readers, the reader edition over USB, a whole file run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/rlx_reader_module.h"
#include "simulator/faults.h"
#include "simulator/reader_service.h"
#include "update/fwupd_module.h"
#include "update/preflight.h"
#include "update_fixture.h"

namespace {

using namespace zvupd;

// Handles that PortedReader gives out. Its type and information are the same for each, so the
// check must tell serial, USB and TCP/IP from the handle alone. The bootloader and WLAN cases rely
// on this: type 84 with a bootloader fails on kSerial and passes on kTcp.
constexpr int kNoPort = 0;
constexpr int kSerial = 3;
constexpr int kUsb = 0x10000001;
constexpr int kTcp = 0x20000001;

// The texts are compared whole with LastErrorText(), so a changed blank, line break or full stop
// in the module fails the cases that use them.
const std::string kText406 = "Error -406 in Firmware Update Service: Missing parts of reader info";
const std::string kText407 =
    "Error -407 in Firmware Update Service: The reader firmware meets not the update requirements";
const std::string kText426 = "Error -426 in Firmware Update Service: Illegal change of firmware version";
// Has to stay above the texts that append it: namespace-scope strings are initialised in the order
// they are defined, and a text built earlier would read a string that does not exist yet.
const std::string kNotPossible = "The firmware update is not possible.";
const std::string kWrongVariant =
    "You have selected a firmware file which is not proper for this variant.\n" + kNotPossible;
const std::string kBanksRefused =
    "A firmware for multiple banks is detected but\nthe reader has no support for multiple banks.\n" +
    kNotPossible;
const std::string kNotCustomizable =
    "Customized Firmware is not permitted for this Reader.\nThe firmware update is not possible.";

// The list comes with its own leading blank, because the text before it ends in "for". One port is
// passed as " LAN", several as " serial port (RS232), USB".
std::string PortsRefused(const std::string& ports) {
    return "A reader with support for" + ports +
           " is detected.\nThe selected firmware has no support for one of these port types.\n" +
           kNotPossible;
}
// The wording for a single port. The name goes in without a leading blank and appears twice in the
// text.
std::string PortRefused(const std::string& port) {
    return "A reader with support for " + port + " is detected.\nThe selected firmware has no support for " +
           port + ".\n" + kNotPossible;
}

// The block of a reader-information mode the check reads.
std::span<uint8_t> Block(ReaderInfo& info, uint8_t mode) {
    // The spans point into the caller's ReaderInfo, so writing through them changes the scenario
    // itself.
    switch (mode) {
        case 0x00:
            return info.RfcInfo;
        case 0x01:
            return info.AccInfo;
        case 0x03:
            return info.FpgaInfo;
        case 0x04:
            return info.FirmwareFunctions;
        case 0x06:
            return info.KeyboardInfo;
        case 0x10:
            return info.HardwareInfo;
        case 0x12:
            return info.RfcCpuInfo;
        case 0x61:
            return info.PeripheralDeviceList;
        case 0x80:
            return info.DeviceInfo;
        default:
            // Fails the running case without stopping it. The empty span then keeps Mode from
            // copying anything.
            ADD_FAILURE() << "no block for mode " << int{mode};
            return {};
    }
}

// What one check sees: the reader (type, information, port) and the loaded file.
struct Scenario {
    // The number holds two bytes: 303 is 0x012F, so the low byte is 0x2F and the high byte, which
    // the cases call the assembly, is 1. The default 86 has a high byte of 0 and stands for the
    // "other types" in many cases.
    unsigned type = 86;     // T and I
    unsigned fileType = 0;  // the file's reader type; 0: the reader's
    // Major version in the high byte, minor in the low one: 0x0103 is format 1.3. Check treats
    // 0x0200 and above as the newer format.
    int documentVersion = 0x0200;
    int port = kSerial;
    ReaderInfo info;
    FirmwareUpdateData file;

    Scenario() {
        // Mode 0x00 is made valid from the start because the first check asks for it. Without
        // that, each case would end there with -406. The other modes start invalid, so a case has
        // to name what its reader can tell.
        info.Clear();
        info.SetModeValid(0x00, true);
    }
    // Bytes of a mode's block from position at; the mode becomes valid.
    Scenario& Mode(uint8_t mode, size_t at, std::initializer_list<uint8_t> bytes) {
        std::span<uint8_t> block = Block(info, mode);
        // EXPECT_LE records the failure but lets the function run on, so the same condition guards
        // the copy below and keeps it inside the block.
        EXPECT_LE(at + bytes.size(), block.size());
        if (at + bytes.size() <= block.size()) std::copy(bytes.begin(), bytes.end(), block.begin() + at);
        // Also runs for an empty list: Mode(0x04, 0, {}) makes the mode valid and leaves its bytes
        // as they were.
        info.SetModeValid(mode, true);
        return *this;
    }
    // Returns the scenario like Mode, so a case can set a further field in the same statement.
    Scenario& NoMode(uint8_t mode) {
        info.SetModeValid(mode, false);
        return *this;
    }
    FirmwareFileCriteria& Criteria() { return file.criteria; }
    // The returned record lives in the scenario's file, so a case can still change it. Check later
    // moves the file into the module, so such a reference must not be used after the setup.
    FirmwareControllerRecord& Add(ControllerType controller) {
        return file.AddRecord(Record(controller, Image(16, controller)));
    }
    // The file allows these ports.
    Scenario& Ports(PortTypeFlags ports) {
        // The flag and the value are separate statements by the file: Ports(0) is a file with a
        // port specification that allows none of the known ports, which is not the same as a file
        // without one.
        file.criteria.hasPortTypes = 1;
        file.criteria.portTypes = ports;
        return *this;
    }
    // An RFC record that names the CPU.
    FirmwareControllerRecord& Rfc(uint32_t manufacturer, uint32_t chip, uint32_t flash) {
        // Turns the flash size comparison on. The silicon revision is compared only in cases that
        // set verifyRevisionCode and a mask themselves.
        FirmwareControllerRecord& r = Add(CONTROLLER_RFC);
        r.hasOptionalInfo = 1;
        r.manufacturerId = manufacturer;
        r.chipTypeId = chip;
        r.flashSize = flash;
        r.verifyFlashSize = 1;
        return r;
    }
    // The reader's RF controller CPU: manufacturer, chip type, silicon revision, flash size.
    Scenario& Cpu(uint8_t manufacturer, uint16_t chip, uint8_t revision, uint32_t flash) {
        // Numbers go in with the high byte first: chip 0x1234 becomes 12 34 and a flash of 512
        // becomes 00 00 02 00. The eight bytes fill positions 0 to 7.
        return Mode(0x12, 0,
                    {manufacturer, static_cast<uint8_t>(chip >> 8), static_cast<uint8_t>(chip), revision,
                     static_cast<uint8_t>(flash >> 24), static_cast<uint8_t>(flash >> 16),
                     static_cast<uint8_t>(flash >> 8), static_cast<uint8_t>(flash)});
    }
};

// A reader object whose port the test chooses; its type, model name and information are the
// real object's.
class PortedReader : public ZVDM_RLXReaderModule {
  public:
    // Replaces only the handle, so no port has to be open. Check sets portHandle before each run.
    int GetPortHandle() override { return portHandle; }
    int portHandle = kNoPort;
};

// Runs the check without a connection. Reader and module are new for each test but shared by the
// cases inside one, so Check has to set everything a case depends on, or the case before would
// show through.
class FileCheckTest : public ::testing::Test {
  protected:
    // Puts the scenario into reader and module and runs the check.
    int Check(Scenario& s) {
        // Brings one scenario into place and runs the check. The scenario is used up by this,
        // since its file is moved into the module; a second check of the same file has to call
        // CheckFileAgainstReader directly, as the reader function test does.
        reader.portHandle = s.port;
        EXPECT_EQ(reader.ApplyReaderType(s.type), 0);
        // The information must name the same type as the reader object. Type 303 puts 0x2F at
        // position 4 and 0x01 at position 14. This is done here rather than in the constructor
        // because the setup may have changed the type, and it must come before the information is
        // handed over.
        s.info.RfcInfo[4] = static_cast<uint8_t>(s.type);
        s.info.RfcInfo[14] = static_cast<uint8_t>(s.type >> 8);
        module.TakeReaderInfo(s.info);
        // A file type that the case left open becomes the reader's own, so cases about later
        // checks get past the reader type. It has to be filled in before the file is moved.
        if (s.file.criteria.readerType == 0) s.file.criteria.readerType = s.fileType ? s.fileType : s.type;
        module.ReplaceFirmwareData(std::move(s.file));
        FirmwareFileHeader header;
        header.documentVersion = s.documentVersion;
        module.UseFileFormat(s.documentVersion >= 0x0200, header);
        // The text of the case before would otherwise still stand when a passing case expects an
        // empty one.
        module.ClearLastErrorText();
        return module.CheckFileAgainstReader();
    }

    // Declared before the module, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the reader outlives the module.
    PortedReader reader;
    ZVDM_FwUpdModule module{&reader};
};

// One row of the table. The setup starts from a fresh Scenario that passes the check and spoils or
// adds only what the row is about. A passing row has code 0 and an empty text.
struct CheckCase {
    const char* name;
    std::function<void(Scenario&)> setup;
    int code;
    std::string text;  // the text of a failure
};

// In the order the checks run; within a check, its branches.
const std::vector<CheckCase>& CheckCases() {
    // Built at the first call, while the tests run, and kept for later calls. The text constants
    // above are complete by then.
    static const std::vector<CheckCase> cases = {
        {"a file with nothing to check passes", [](Scenario&) {}, 0, ""},
        // 1. reader information
        {"no mode 0x00 comes before everything", [](Scenario& s) { s.NoMode(0x00).fileType = 85; }, -406,
         kText406},
        // 2. reader type
        {"a file for another reader type", [](Scenario& s) { s.fileType = 85; }, -145,
         "The firmware file is not specified for the detected Reader (RM-86)"},
        // 3. revision and assembly
        {"format 1.3 on reader revision 1",
         [](Scenario& s) {
             // Position 13 of mode 0x00 is the reader revision. The same reader is refused again
             // below with format 2.0 as long as the file brings no list of revisions.
             s.documentVersion = 0x0103;
             s.Mode(0x00, 13, {1});
         },
         -407, kText407},
        {"format 1.3 on a reader of assembly 1",
         [](Scenario& s) { s.documentVersion = 0x0103, s.type = 303; }, -407, kText407},
        {"format 2.0, revision 1 and no revision list", [](Scenario& s) { s.Mode(0x00, 13, {1}); }, -407,
         kText407},
        {"format 2.0, revision 2 not listed",
         [](Scenario& s) {
             // The list is a set and not a range: 2 lies between 1 and 3 but is not in it, so the
             // file is refused.
             s.Mode(0x00, 13, {2});
             s.Criteria().hasReaderRevisions = 1;
             s.Criteria().readerRevisions = {1, 3};
         },
         -407, kText407},
        {"format 2.0, assembly 1 not listed",
         [](Scenario& s) {
             // 303 is 0x012F, so this reader has assembly 1, and a list with only 0 does not cover
             // it.
             s.type = 303;
             s.Criteria().hasReaderAssemblies = 1;
             s.Criteria().readerAssemblies = {0};
         },
         -407, kText407},
        {"format 2.0, revision and assembly listed",
         [](Scenario& s) {
             // Both lists have to cover the reader: revision 2 is in {1, 2} and assembly 1 is in
             // {1}.
             s.type = 303;
             s.Mode(0x00, 13, {2});
             s.Criteria().hasReaderRevisions = s.Criteria().hasReaderAssemblies = 1;
             s.Criteria().readerRevisions = {1, 2};
             s.Criteria().readerAssemblies = {1};
         },
         0, ""},
        {"the revision check comes before the versions and the device",
         [](Scenario& s) {
             // Three failures at once. The FPGA minimum lacks mode 0x03 and the device id lacks
             // mode 0x80, and either would give -406. Getting -407 shows that the revision was
             // judged first.
             s.Mode(0x00, 13, {1});
             s.Criteria().minFirmwareVersions[CONTROLLER_FPGA] = 0x010000;
             s.Criteria().hasDeviceId = 1;
         },
         -407, kText407},
        // 4. minimum versions
        {"FPGA minimum without mode 0x03",
         [](Scenario& s) { s.Criteria().minFirmwareVersions[CONTROLLER_FPGA] = 0x010000; }, -406, kText406},
        {"FPGA below its minimum",
         [](Scenario& s) {
             // Versions are packed one byte per part, so 1.1.0 is 0x010100 and lies below the
             // required 0x010200, which is 1.2.0.
             s.Mode(0x03, 0, {1, 1, 0});
             s.Criteria().minFirmwareVersions[CONTROLLER_FPGA] = 0x010200;
         },
         -407, "FPGA-Firmware (1.1.0) meets not required version (1.2.0)"},
        {"RFC below its minimum, FPGA met",
         [](Scenario& s) {
             // The FPGA meets its minimum exactly and lets the check go on to the RFC, where
             // 0x020500 misses 0x020501 by one in the last part.
             s.Mode(0x00, 0, {2, 5, 0}).Mode(0x03, 0, {1, 2, 0});
             s.Criteria().minFirmwareVersions = {{CONTROLLER_FPGA, 0x010200}, {CONTROLLER_RFC, 0x020501}};
         },
         -407, "RFC-Firmware (2.5.0) meets not required version (2.5.1)"},
        {"ACC minimum without mode 0x01",
         [](Scenario& s) { s.Criteria().minFirmwareVersions[CONTROLLER_ACC] = 0x010000; }, -406, kText406},
        {"ACC below its minimum",
         [](Scenario& s) {
             // 0x010A00 is 1.10.0. The parts compare as numbers, so minor version 8 is below 10,
             // although "1.8.3" would sort behind "1.10.0" as text.
             s.Mode(0x01, 0, {1, 8, 3});
             s.Criteria().minFirmwareVersions[CONTROLLER_ACC] = 0x010A00;
         },
         -407, "ACC-Firmware (1.8.3) meets not required version (1.10.0)"},
        {"minimums met exactly; the bootloader's is not the reader's to tell",
         [](Scenario& s) {
             // Equal versions are enough. The bootloader minimum of 9.0.0 would fail for any
             // version seen here, so passing shows that it is left out of the comparison.
             s.Mode(0x00, 0, {2, 5, 0}).Mode(0x01, 0, {1, 8, 3});
             s.Criteria().minFirmwareVersions = {
                 {CONTROLLER_RFC, 0x020500}, {CONTROLLER_ACC, 0x010803}, {CONTROLLER_BL, 0x090000}};
         },
         0, ""},
        // 5. device information
        {"device id without mode 0x80", [](Scenario& s) { s.Criteria().hasDeviceId = 1; }, -406, kText406},
        {"device id differs",
         [](Scenario& s) {
             // The device id is the first four bytes, high byte first: 00 01 23 45 is 0x00012345,
             // or 74565. The text gives each id in hex and in decimal.
             s.Mode(0x80, 0, {0x00, 0x01, 0x23, 0x45});
             s.Criteria().hasDeviceId = 1;
             s.Criteria().deviceId = 0x00012346;
         },
         -408, "Device-ID (00012345 / 74565) of Reader meets not required Device-ID (00012346 / 74566)"},
        {"customer id differs",
         [](Scenario& s) {
             // The customer id follows in positions 4 to 7. Its text has the hex form alone.
             s.Mode(0x80, 4, {0, 0, 0, 7});
             s.Criteria().hasCustomerId = 1;
             s.Criteria().customerId = 8;
         },
         -408, "Customer-ID (00000007) of Reader meets not required Customer-ID (00000008)"},
        {"reader functions differ",
         [](Scenario& s) {
             // Reader functions sit in positions 12 and 13. The reader has 0x0001 and the file
             // asks for 0x0003; sharing bit 0 is not enough.
             s.Mode(0x80, 12, {0x00, 0x01});
             s.Criteria().hasReaderFunctions = 1;
             s.Criteria().readerFunctions = 0x0003;
         },
         -408, "Reader-Function (0001) of Reader meets not required Reader-Function (0003)"},
        {"reader functions 0 ask for nothing",
         [](Scenario& s) {
             // The flag is set but the value is left at 0, and the reader's 0x0001 is then not
             // held against it.
             s.Mode(0x80, 12, {0x00, 0x01});
             s.Criteria().hasReaderFunctions = 1;
         },
         0, ""},
        {"transponder drivers differ",
         [](Scenario& s) {
             // The transponder drivers are in positions 10 and 11, in front of the reader
             // functions within the block.
             s.Mode(0x80, 10, {0x00, 0x01});
             s.Criteria().hasTransponderDriver = 1;
             s.Criteria().transponderDriver = 0x0002;
         },
         -408, "Support of Transponder-Driver (0001) of Reader meets not required Transponder-Driver (0002)"},
        // 6. FPGA image
        {"FPGA image without mode 0x03", [](Scenario& s) { s.Add(CONTROLLER_FPGA); }, -406, kText406},
        // 7. ACC version step
        {"type 44: ACC 2.5.0 to 3.0.1",
         [](Scenario& s) {
             // The step goes from below ACC version 3 to above 3.0.0, which type 44 may not do.
             // The exact border is worked through in VersionStepStaysOnOneSideOfAccVersion3.
             s.type = 44;
             s.Mode(0x01, 0, {2, 5, 0});
             s.Add(CONTROLLER_ACC).firmwareVersion = "03.00.01";
         },
         -426, kText426},
        {"type 86 takes any ACC step",
         [](Scenario& s) {
             // The same versions as in the case above, so the pass comes from the reader type
             // alone.
             s.Mode(0x01, 0, {2, 5, 0});
             s.Add(CONTROLLER_ACC).firmwareVersion = "03.00.01";
         },
         0, ""},
        // 8. port types
        {"types 50 to 52 have no port check",
         [](Scenario& s) {
             // The file allows Bluetooth only and the reader has no valid mode 0x10. For other
             // types that would be -406; here the port check is left out.
             s.type = 51;
             s.Ports(PORT_TYPE_BLUETOOTH);
         },
         0, ""},
        {"type 61 without port types", [](Scenario& s) { s.type = 61; }, -407,
         "Firmware file has no port specification, which is required for RM-61"},
        {"type 78 and a file without USB",
         [](Scenario& s) {
             // No mode 0x10 is set: for types 78 and 76 the required port follows from the type
             // itself, USB for the one and RS232 for the other.
             s.type = 78;
             s.Ports(PORT_TYPE_SERIAL);
         },
         -408, PortRefused("USB")},
        {"type 76 and a file without RS232",
         [](Scenario& s) {
             s.type = 76;
             s.Ports(PORT_TYPE_USB);
         },
         -408, PortRefused("serial port (RS232)")},
        {"type 62 without port types", [](Scenario& s) { s.type = 62; }, -407,
         "Firmware file has no port specification, which is required for RM-62"},
        {"type 62 without mode 0x10",
         [](Scenario& s) {
             // The file has its port specification, so the check gets as far as asking for the
             // reader's ports, and these come from mode 0x10.
             s.type = 62;
             s.Ports(PORT_TYPE_SERIAL);
         },
         -406, kText406},
        {"type 77 with LAN and RS232 against RS232 lists LAN alone",
         [](Scenario& s) {
             // Position 7 of mode 0x10 is the mask of the reader's ports. For type 77 a LAN port
             // takes RS232 out of that mask, so the RS232 file shares nothing with what is left,
             // and the text names LAN alone.
             s.type = 77;
             s.Ports(PORT_TYPE_SERIAL).Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_TCP});
         },
         -408, PortsRefused(" LAN")},
        {"type 62 keeps its RS232 port",
         [](Scenario& s) {
             // The same two masks as for type 77 above, but type 62 keeps RS232, and that shared
             // port lets the file pass.
             s.type = 62;
             s.Ports(PORT_TYPE_SERIAL).Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_TCP});
         },
         0, ""},
        {"other types without port types need no mode 0x10", [](Scenario&) {}, 0, ""},
        {"other types with port types need mode 0x10", [](Scenario& s) { s.Ports(PORT_TYPE_USB); }, -406,
         kText406},
        {"RS232 and USB against LAN",
         [](Scenario& s) { s.Ports(PORT_TYPE_TCP).Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_USB}); }, -408,
         PortsRefused(" serial port (RS232), USB")},
        {"all six ports against a port name the file did not know",
         [](Scenario& s) { s.Ports(0).Mode(0x10, 7, {0xFF}); }, -408,
         PortsRefused(" serial port (RS232), serial port (RS4xx), LAN, WLAN, USB, Bluetooth")},
        {"one shared port is enough",
         [](Scenario& s) {
             // The masks have USB in common. The reader's RS232 and the file's Bluetooth have no
             // partner, and that does no harm.
             s.Ports(PORT_TYPE_USB | PORT_TYPE_BLUETOOTH).Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_USB});
         },
         0, ""},
        // 9. CPU information, by I
        {"no RFC image, no CPU check", [](Scenario& s) { s.type = 91; }, 0, ""},
        {"type 82 below RFC 1.10.0: no CPU check",
         [](Scenario& s) {
             // 1.9.9 is below 1.10.0 because 9 is less than 10. Neither the missing mode 0x12 nor
             // the CPU values in the file matter then.
             s.type = 82;
             s.Mode(0x00, 0, {1, 9, 9}).Rfc(9, 9, 9);
         },
         0, ""},
        {"type 82 without mode 0x12",
         [](Scenario& s) {
             // From 1.10.0 on, a file with an RFC image needs the reader's CPU information.
             s.type = 82;
             s.Mode(0x00, 0, {1, 10, 0}).Rfc(1, 0, 512);
         },
         -406, kText406},
        {"type 82 up to RFC 1.12.0 counts manufacturer and chip one up",
         [](Scenario& s) {
             // Version 1.12.0 itself still counts one up. Manufacturer 2 becomes 3 and matches;
             // chip type 0x0010, which is 16, becomes 17 and misses the file's 16. The text shows
             // the number after counting up.
             s.type = 82;
             s.Mode(0x00, 0, {1, 12, 0}).Cpu(2, 0x0010, 1, 512).Rfc(3, 16, 512);
         },
         -408, "CPU Chip-Type (17) from Reader meets not required Chip-Type (16)"},
        {"type 82 above RFC 1.12.0 counts them as they are",
         [](Scenario& s) {
             // One version later the values stand as reported. Manufacturer 2 now misses 3, and
             // the check stops there before it reaches the chip type, where 16 against 17 would
             // fail too.
             s.type = 83;
             s.Mode(0x00, 0, {1, 12, 1}).Cpu(2, 0x0010, 1, 512).Rfc(3, 17, 512);
         },
         -408, "CPU Manufacturer (2) from Reader meets not required Manufacturer (3)"},
        {"type 85 below RFC 1.2.0: no CPU check",
         [](Scenario& s) {
             // The RFC record carries no CPU information and mode 0x12 is missing. Below 1.2.0
             // neither is asked for.
             s.type = 85;
             s.Mode(0x00, 0, {1, 1, 0}).Add(CONTROLLER_RFC);
         },
         0, ""},
        {"type 85 from RFC 1.3.0 needs the flash size",
         [](Scenario& s) {
             // The record has CPU information, but with the flash size comparison turned off it
             // counts as having none. That is why the text speaks of missing cpu info.
             s.type = 85;
             s.Mode(0x00, 0, {1, 3, 0}).Rfc(1, 0, 512).verifyFlashSize = 0;
         },
         -407, "Firmware file has no cpu info, which is required for RM-85 "},
        {"type 85 below RFC 1.3.0 without CPU info",
         [](Scenario& s) {
             // Between 1.2.0 and 1.3.0 a file may leave out its CPU information, which from 1.3.0
             // on is a refusal.
             s.type = 85;
             s.Mode(0x00, 0, {1, 2, 5}).Add(CONTROLLER_RFC);
         },
         0, ""},
        {"type 85 below RFC 1.3.0: adjusted, then the silicon revision",
         [](Scenario& s) {
             // Manufacturer 0 counts up to 1 and matches, so the check gets as far as the silicon
             // revision. Revision n is bit n - 1 of the mask: 0x03 allows 1 and 2, while revision
             // 3 would need bit 2, which is 0x04.
             s.type = 85;
             FirmwareControllerRecord& r = s.Mode(0x00, 0, {1, 2, 5}).Cpu(0, 0, 3, 512).Rfc(1, 0, 512);
             r.verifyRevisionCode = 1;
             r.revisionCode = 0x03;  // revisions 1 and 2
         },
         -408, "CPU Revision (3) from Reader meets not required Revisions"},
        {"type 84 without CPU info in the file",
         [](Scenario& s) {
             // Mode 0x12 is missing as well, but the gap in the file is reported and not the one
             // in the reader information.
             s.type = 84;
             s.Add(CONTROLLER_RFC);
         },
         -407, "Firmware file has no cpu info, which is required for RM-84 or RM-100 "},
        {"type 84 with mode 0x12: the flash size",
         [](Scenario& s) {
             // With mode 0x12 valid, the flash size comes from its last four bytes, here 256
             // against the required 512.
             s.type = 84;
             s.Cpu(1, 0, 1, 256).Rfc(1, 0, 512);
         },
         -408, "CPU Flashsize (256 kB) from Reader meets not required Flashsize (512 kB)"},
        {"type 100 without modes 0x12 and 0x10",
         [](Scenario& s) {
             // The reader can give its flash size in either of two modes. Only when both are
             // missing is the information incomplete.
             s.type = 100;
             s.Rfc(1, 0, 512);
         },
         -406, kText406},
        {"type 100 with 512 kB by its hardware information",
         [](Scenario& s) {
             // Without mode 0x12, position 9 of mode 0x10 stands in for it: 0x01 means 512 kB
             // here, and 0x00 in the next case means 256 kB.
             s.type = 100;
             s.Mode(0x10, 9, {0x01}).Rfc(1, 0, 256);
         },
         -408, "CPU Flashsize (512 kB) from Reader meets not required Flashsize (256 kB)"},
        {"type 84 with 256 kB by its hardware information",
         [](Scenario& s) {
             s.type = 84;
             s.Mode(0x10, 9, {0x00}).Rfc(1, 0, 512);
         },
         -408, "CPU Flashsize (256 kB) from Reader meets not required Flashsize (512 kB)"},
        {"type 84 with matching flash by its hardware information",
         [](Scenario& s) {
             // Passes by the flash size alone: no mode 0x12 is set that could name a manufacturer
             // or chip type.
             s.type = 84;
             s.Mode(0x10, 9, {0x01}).Rfc(1, 0, 512);
         },
         0, ""},
        {"type 351 without CPU info in the file",
         [](Scenario& s) {
             // 351 is 0x015F and so has assembly 1. The list must contain it, or the case would
             // already end at the assembly check with the general -407 text.
             s.type = 351;
             s.Criteria().readerAssemblies = {1};
             s.Add(CONTROLLER_RFC);
         },
         -407, "Firmware file has no cpu info, which is required for RM-351"},
        {"type 91: silicon revision 0 is never allowed",
         [](Scenario& s) {
             // A mask with all 32 bits set still does not allow revision 0, since revisions count
             // from 1 and 0 has no bit of its own.
             s.type = 91;
             FirmwareControllerRecord& r = s.Cpu(1, 0, 0, 512).Rfc(1, 0, 512);
             r.verifyRevisionCode = 1;
             r.revisionCode = 0xFFFFFFFF;
         },
         -408, "CPU Revision (0) from Reader meets not required Revisions"},
        {"type 101: revision 33 is bit 0 again; manufacturer 4 compares the chip type",
         [](Scenario& s) {
             // Revision 33 lies 32 bits past revision 1 and falls on the same bit, 32 modulo 32
             // being 0, so the mask 0x01 allows it. The chip type is 0x1234 on both sides.
             s.type = 101;
             FirmwareControllerRecord& r = s.Cpu(4, 0x1234, 33, 1024).Rfc(4, 0x1234, 1024);
             r.verifyRevisionCode = 1;
             r.revisionCode = 0x01;
         },
         0, ""},
        {"other types without CPU info in the file", [](Scenario& s) { s.Add(CONTROLLER_RFC); }, 0, ""},
        {"other types compare without adjustment", [](Scenario& s) { s.Cpu(1, 0, 1, 512).Rfc(2, 0, 512); },
         -408, "CPU Manufacturer (1) from Reader meets not required Manufacturer (2)"},
        // 10. customized firmware
        {"customized firmware on type 20",
         [](Scenario& s) {
             // Type 20 is refused outright. Mode 0x04 is not asked for first, as the code is -407
             // and not -406.
             s.type = 20;
             s.Criteria().hasFirmwareIdentifier = 1;
         },
         -407, kNotCustomizable},
        {"customized firmware on type 86 without mode 0x04",
         [](Scenario& s) { s.Criteria().hasFirmwareIdentifier = 1; }, -406, kText406},
        {"type 45 with hardware bit 0x02 refuses customized firmware",
         [](Scenario& s) {
             // Mode 0x04 is made valid with no bytes written, so the refusal can come only from
             // bit 0x02 in position 3 of mode 0x00. The bank cases further down use the same bit
             // for a type 45 reader without multiple banks.
             s.type = 45;
             s.Mode(0x04, 0, {}).Mode(0x00, 3, {0x02});
             s.Criteria().hasFirmwareIdentifier = 1;
         },
         -407, kNotCustomizable},
        {"type 45: identifier compared as text, case and all",
         [](Scenario& s) {
             // Type 45 compares ten bytes, positions 1 to 10, written as 20 capital hex digits.
             // The file's identifier differs only in its last letter, and that is enough to refuse
             // it.
             s.type = 45;
             s.Mode(0x04, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             s.Criteria().hasFirmwareIdentifier = 1;
             s.Criteria().firmwareIdentifier = "0102030405060708090a";
         },
         -408,
         "Firmware Identifier (0102030405060708090A) meets not required Firmware Identifier "
         "(0102030405060708090a) for Customized Firmware"},
        {"type 45: identifier matches",
         [](Scenario& s) {
             s.type = 45;
             s.Mode(0x04, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             s.Criteria().hasFirmwareIdentifier = 1;
             s.Criteria().firmwareIdentifier = "0102030405060708090A";
         },
         0, ""},
        {"type 46 takes any identifier",
         [](Scenario& s) {
             // The identifier is not even hex. For type 46 mode 0x04 has to be valid, but what the
             // identifier says is not compared.
             s.type = 46;
             s.Mode(0x04, 0, {});
             s.Criteria().hasFirmwareIdentifier = 1;
             s.Criteria().firmwareIdentifier = "zz";
         },
         0, ""},
        {"type 84: an identifier of one byte",
         [](Scenario& s) {
             // These types compare two bytes, positions 9 and 10 of mode 0x04, with the last two
             // bytes of the file's identifier. One byte is too short for that, so the text names
             // no required identifier.
             s.type = 84;
             s.Mode(0x04, 9, {0x09, 0x0A});
             s.Criteria().hasFirmwareIdentifier = 1;
             s.Criteria().firmwareIdentifier = "12";
         },
         -408, "Firmware Identifier (090A) meets not required Firmware Identifier for Customized Firmware"},
        {"type 100: an identifier longer than 16 bytes",
         [](Scenario& s) {
             s.type = 100;
             s.Mode(0x04, 9, {0x09, 0x0A});
             s.Criteria().hasFirmwareIdentifier = 1;
             // 38 digits make 19 bytes. The last two would match the reader's 090A, so the refusal
             // is about the length alone.
             s.Criteria().firmwareIdentifier = std::string(34, '0') + "090A";
         },
         -408, "Firmware Identifier (090A) meets not required Firmware Identifier for Customized Firmware"},
        {"type 111: its last two bytes differ",
         [](Scenario& s) {
             s.type = 111;
             s.Mode(0x04, 9, {0x09, 0x0A});
             s.Criteria().hasFirmwareIdentifier = 1;
             // Only the tail 0A0B counts and is quoted in the text; the leading AABB plays no
             // part.
             s.Criteria().firmwareIdentifier = "AABB0A0B";
         },
         -408,
         "Firmware Identifier (090A) meets not required Firmware Identifier (0A0B) for Customized Firmware"},
        {"type 86: its last two bytes match",
         [](Scenario& s) {
             s.Mode(0x04, 9, {0x09, 0x0A});
             s.Criteria().hasFirmwareIdentifier = 1;
             // Dashes and small letters do no harm here: the identifier is read as the bytes 00 09
             // 0A, and the last two match. Type 45, which compares texts, would refuse the small
             // letter.
             s.Criteria().firmwareIdentifier = "00-09-0a";
         },
         0, ""},
        // 11. variants
        {"type 20 without optional entries", [](Scenario& s) { s.type = 20; }, -407, kText407},
        {"type 20 without mode 0x04",
         [](Scenario& s) {
             // The optional entries are there, so the check now needs the variant bits, and those
             // are in mode 0x04.
             s.type = 20;
             s.Criteria().hasOptional = 1;
         },
         -406, kText406},
        {"type 20 X1 variant and a TB file",
         [](Scenario& s) {
             s.type = 20;
             // Position 1 of mode 0x04 holds the variant bits. 0x01 marks the X1 variant, and
             // neither TB nor TBU serves it.
             s.Mode(0x04, 1, {0x01});
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"TB", "TBU"};
         },
         -408, "An RM-X1 is detected.\n" + kWrongVariant},
        {"type 20 X1 variant and a TBA file",
         [](Scenario& s) {
             s.type = 20;
             // Both variant bits are set, and the TBA entry is accepted. The next case shows that
             // bit 0x02 alone refuses TBA, so bit 0x01 decides when both are set.
             s.Mode(0x04, 1, {0x03});
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"TBA"};
         },
         0, ""},
        {"type 20 U variant and a TB file",
         [](Scenario& s) {
             s.type = 20;
             s.Mode(0x04, 1, {0x02});
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"TB", "TBA"};
         },
         -408, "An RM-20-U is detected.\n" + kWrongVariant},
        {"type 20 plain variant and a TB file",
         [](Scenario& s) {
             s.type = 20;
             // With neither bit set the reader is the plain variant, and TB, refused by the other
             // two, fits it.
             s.Mode(0x04, 1, {0x00});
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"TB"};
         },
         0, ""},
        {"type 20: a file for the reader's revision fits any variant",
         [](Scenario& s) {
             // On its own a TB file would be refused by this U variant. Reader revision 1 is in
             // the file's list, and that takes the place of the variant comparison.
             s.type = 20;
             s.Mode(0x04, 1, {0x02}).Mode(0x00, 13, {1});
             s.Criteria().hasOptional = s.Criteria().hasReaderRevisions = 1;
             s.Criteria().optionalEntries = {"TB"};
             s.Criteria().readerRevisions = {1};
         },
         0, ""},
        {"type 80 without optional entries", [](Scenario& s) { s.type = 80; }, -407, kText407},
        {"type 80 B model and a C file",
         [](Scenario& s) {
             s.type = 80;
             // Bit 0x40 in position 3 of mode 0x00 marks the B model. A reader without it is taken
             // as a C model, as in the next case.
             s.Mode(0x00, 3, {0x40});
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"MODEL=C"};
         },
         -408, "An RM-80-B is detected.\n" + kWrongVariant},
        {"type 80 C model: entries are whole texts",
         [](Scenario& s) {
             s.type = 80;
             s.Criteria().hasOptional = 1;
             // The first entry ends in a blank and so is not equal to "MODEL=C". Entries are
             // neither trimmed nor searched for parts.
             s.Criteria().optionalEntries = {"MODEL=C ", "MODEL=B"};
         },
         -408, "An RM-80-C is detected.\n" + kWrongVariant},
        {"type 80: a file for the reader's revision fits any model",
         [](Scenario& s) {
             // The reader's revision byte was left at 0, and 0 is in the list. No model entry is
             // needed then, though the flag for optional entries is still set.
             s.type = 80;
             s.Criteria().hasOptional = s.Criteria().hasReaderRevisions = 1;
             s.Criteria().readerRevisions = {0};
         },
         0, ""},
        {"type 82: SAM firmware on a reader without SAM",
         [](Scenario& s) {
             // Bit 0x01 in position 3 of mode 0x00 tells of a SAM and is not set here, while the
             // file has the entry SAM.
             s.type = 82;
             s.Criteria().hasOptional = 1;
             s.Criteria().optionalEntries = {"SAM"};
         },
         -408,
         "A Plinto reader without SAM is detected.\nYou have selected a firmware with SAM support.\n" +
             kNotPossible},
        {"type 83: firmware without SAM on a reader with SAM",
         [](Scenario& s) {
             // The mismatch the other way round: the reader has its SAM bit and the file has no
             // optional entry. Firmware and reader must agree in both directions.
             s.type = 83;
             s.Mode(0x00, 3, {0x01});
         },
         -408,
         "A Plinto reader with SAM is detected.\nYou have selected a firmware without SAM support.\n" +
             kNotPossible},
        {"type 82: a file for the reader's revision counts as SAM firmware",
         [](Scenario& s) {
             // For types 20 and 80 a listed revision waives the variant check. Here it makes the
             // file count as SAM firmware instead, so a reader without SAM is refused even though
             // the file has no SAM entry.
             s.type = 82;
             s.Criteria().hasReaderRevisions = 1;
             s.Criteria().readerRevisions = {0};
         },
         -408,
         "A Plinto reader without SAM is detected.\nYou have selected a firmware with SAM support.\n" +
             kNotPossible},
        // 12. keyboard
        {"type 84: keyboard firmware without mode 0x06",
         [](Scenario& s) {
             // A missing mode 0x06 is read as a reader without a keyboard, which gives -408, and
             // not as missing information, which would give -406.
             s.type = 84;
             s.Add(CONTROLLER_KB);
         },
         -408,
         "A Plinto reader without keyboard is detected.\nYou have selected a firmware with keyboard "
         "support.\n" +
             kNotPossible},
        {"type 100: keyboard firmware, no keyboard",
         [](Scenario& s) {
             s.type = 100;
             // Here the reader does answer mode 0x06, and the 0x00 in it gives the same refusal as
             // no answer. With 0x01 the next case passes.
             s.Mode(0x06, 0, {0x00}).Add(CONTROLLER_KB);
         },
         -408,
         "A Plinto reader without keyboard is detected.\nYou have selected a firmware with keyboard "
         "support.\n" +
             kNotPossible},
        {"type 84: keyboard firmware and a keyboard",
         [](Scenario& s) {
             s.type = 84;
             s.Mode(0x06, 0, {0x01}).Add(CONTROLLER_KB);
         },
         0, ""},
        // 13. bootloader and port
        {"type 43 on USB: bootloader needs RFC above 1.4.0",
         [](Scenario& s) {
             // The border is exclusive: 1.4.0 is refused and 1.4.1 passes in the next case. The
             // refusal concerns USB; its text sends the user to a serial port or LAN.
             s.type = 43;
             s.port = kUsb;
             s.Mode(0x00, 0, {1, 4, 0}).Add(CONTROLLER_BL);
         },
         -407,
         "RFC-Firmware (1.4.0) supports update of Bootloader-Firmware via serial port or LAN only.\n"
         " Please connect your reader via serial port or LAN and try again."},
        {"type 43 on USB with RFC 1.4.1",
         [](Scenario& s) {
             s.type = 43;
             s.port = kUsb;
             s.Mode(0x00, 0, {1, 4, 1}).Add(CONTROLLER_BL);
         },
         0, ""},
        {"type 84 on a serial port with a bootloader",
         [](Scenario& s) {
             // For types 84 and 100 a bootloader in the file and a TCP/IP connection belong
             // together. One without the other is refused, which the next cases show from each
             // side.
             s.type = 84;
             s.Add(CONTROLLER_BL);
         },
         -407,
         "A firmware with TCP/IP bootloader is detected.\nPlease connect your reader via TCP/IP and try "
         "again."},
        {"type 100 on USB with a bootloader",
         [](Scenario& s) {
             s.type = 100;
             s.port = kUsb;
             s.Add(CONTROLLER_BL);
         },
         -407,
         "A firmware with TCP/IP bootloader is detected.\nPlease connect your reader via TCP/IP and try "
         "again."},
        {"type 84 on TCP/IP without a bootloader",
         [](Scenario& s) {
             // The reverse of the cases above: on TCP/IP the missing bootloader is the reason, and
             // the text sends the user back to serial port or USB.
             s.type = 84;
             s.port = kTcp;
         },
         -407,
         "A firmware without TCP/IP bootloader is detected.\n"
         "Please connect your reader via serial port or USB and try again."},
        {"type 84 on TCP/IP with a bootloader",
         [](Scenario& s) {
             s.type = 84;
             s.port = kTcp;
             s.Add(CONTROLLER_BL);
         },
         0, ""},
        // 14. banks
        {"type 45 without multiple banks and an RFC bank",
         [](Scenario& s) {
             s.type = 45;
             // Bit 0x02 marks a type 45 reader without multiple banks, so an RFC record with a
             // bank number cannot go to it.
             s.Mode(0x00, 3, {0x02}).Add(CONTROLLER_RFC).hasBankNumber = 1;
         },
         -425, kBanksRefused},
        {"type 45 with multiple banks and an RFC without bank",
         [](Scenario& s) {
             // Without that bit the same type does have multiple banks, and the RFC record must
             // then say which bank it is for.
             s.type = 45;
             s.Add(CONTROLLER_RFC);
         },
         -407,
         "A firmware without bank definition is detected\nbut bank definition is nessesary for the talmeno "
         "reader.\n" +
             kNotPossible},
        {"type 46: a bank for another controller",
         [](Scenario& s) {
             // The RFC bank is fine for type 46, as the next case shows with two of them. The bank
             // on the ACC record causes the refusal.
             s.type = 46;
             s.Add(CONTROLLER_RFC).hasBankNumber = 1;
             s.Add(CONTROLLER_ACC).hasBankNumber = 1;
         },
         -425, kBanksRefused},
        {"type 46: RFC banks",
         [](Scenario& s) {
             s.type = 46;
             s.Add(CONTROLLER_RFC).hasBankNumber = 1;
             s.Add(CONTROLLER_RFC).hasBankNumber = 1;
         },
         0, ""},
        {"other types take no bank", [](Scenario& s) { s.Add(CONTROLLER_LED).hasBankNumber = 1; }, -425,
         kBanksRefused},
        // 15. gate people counter
        {"type 43: people-counter firmware and an LED controller alone",
         [](Scenario& s) {
             s.type = 43;
             // Mode 0x61 starts with a count, followed by pairs whose first byte is the kind of
             // device. This is one pair of kind 3, the LED controller, which does not allow
             // people-counter firmware. Kinds 1 and 2 in the cases below do.
             s.Mode(0x61, 0, {1, 3, 5}).Add(CONTROLLER_GPC);
         },
         -407, "A Reader without RM-13 is detected.\nPlease connect your RM-13 and try again."},
        {"type 43: without mode 0x61 no device is known",
         [](Scenario& s) {
             s.type = 43;
             s.Add(CONTROLLER_GPC);
         },
         -407, "A Reader without RM-13 is detected.\nPlease connect your RM-13 and try again."},
        {"type 43: a count above ten reads ten pairs",
         [](Scenario& s) {
             s.type = 43;
             // The count claims 255 pairs, but only ten fit behind it, all of kind 3. If the count
             // were taken at its word, reading would run on into the next block and find the kind
             // 1 placed there, and the file would wrongly pass.
             s.Mode(0x61, 0, {255, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0, 3, 0});
             s.Mode(0x80, 0, {1});  // where an eleventh pair would be read from
             s.Add(CONTROLLER_GPC);
         },
         -407, "A Reader without RM-13 is detected.\nPlease connect your RM-13 and try again."},
        {"type 44 with a people counter",
         [](Scenario& s) {
             s.type = 44;
             // Two pairs, (3, 5) and (1, 1). The people counter comes second, so the whole list
             // has to be searched.
             s.Mode(0x61, 0, {2, 3, 5, 1, 1}).Add(CONTROLLER_GPC);
         },
         0, ""},
        {"type 43 with an external I/O unit",
         [](Scenario& s) {
             s.type = 43;
             s.Mode(0x61, 0, {1, 2, 2}).Add(CONTROLLER_GPC);
         },
         0, ""},
        {"other types take no people-counter firmware",
         [](Scenario& s) {
             // The device list does contain a people counter, so the refusal comes from reader
             // type 86.
             s.Mode(0x61, 0, {1, 1, 1}).Add(CONTROLLER_GPC);
         },
         -407, "A Reader without support for RM-13 is detected.\n" + kNotPossible},
        // 16. the reader edition is read from a USB device: against the simulated reader below.
        {"type 82 on a port without a device name",
         [](Scenario& s) {
             // The handle says USB, but no device is open behind it, so there is no name to tell
             // an edition by. An unknown name does not refuse the file.
             s.type = 82;
             s.port = kUsb;
             s.Mode(0x00, 0, {2, 1, 0});
         },
         0, ""},
        // 17. WLAN firmware over TCP/IP
        {"type 140 on TCP/IP with WLAN firmware",
         [](Scenario& s) {
             // Compare the next case: the same low type byte over USB passes with the same kind of
             // record.
             s.type = 140;
             s.port = kTcp;
             s.Add(CONTROLLER_WLAN);
         },
         -118,
         "The update package contains a new Wifi firmware,\nbut the Wifi firmware update over Wifi is not "
         "supported.\nPlease connect the scanner at USB and repeat the update process again."},
        {"type 396 on USB with WLAN firmware",
         [](Scenario& s) {
             // 396 is 0x018C: low byte 140 as in the case above, and assembly 1, which the list
             // has to contain to get past the assembly check.
             s.type = 396;
             s.Criteria().readerAssemblies = {1};
             s.port = kUsb;
             s.Add(CONTROLLER_WLAN);
         },
         0, ""},
        // All together
        {"a full file for a type-84 reader on TCP/IP",
         [](Scenario& s) {
             // Passes each check with real values instead of skipping most of them. On TCP/IP the
             // bootloader is required, the keyboard record needs bit 0x01 of mode 0x06, 512 kB
             // matches 512 kB, and USB is the port both sides share.
             s.type = 84;
             s.port = kTcp;
             s.Mode(0x00, 0, {2, 5, 0})
                 .Mode(0x00, 13, {1})
                 .Mode(0x04, 9, {0x12, 0x34})
                 .Mode(0x06, 0, {0x01})
                 .Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_USB})
                 .Mode(0x80, 0, {0, 1, 0, 84, 0, 0, 0, 9, 0, 0, 0x00, 0x0F, 0x00, 0x11})
                 .Cpu(1, 0x1234, 2, 512)
                 .Ports(PORT_TYPE_TCP | PORT_TYPE_USB)
                 .Rfc(1, 0, 512);
             FirmwareFileCriteria& c = s.Criteria();
             c.hasDeviceId = c.hasCustomerId = c.hasReaderFunctions = c.hasTransponderDriver = 1;
             // 0x00010054 is the reader's 0, 1, 0, 84, since 84 is 0x54. The other ids follow in
             // the same block: customer 9, drivers 0x000F and functions 0x0011.
             c.deviceId = 0x00010054;
             c.customerId = 9;
             c.readerFunctions = 0x0011;
             c.transponderDriver = 0x000F;
             c.hasReaderRevisions = 1;
             c.readerRevisions = {1};
             // 2.4.0 is asked for and the reader has 2.5.0. The identifier below matches the bytes
             // 0x12 0x34 of mode 0x04.
             c.minFirmwareVersions[CONTROLLER_RFC] = 0x020400;
             c.hasFirmwareIdentifier = 1;
             c.firmwareIdentifier = "1234";
             s.Add(CONTROLLER_KB);
             s.Add(CONTROLLER_BL);
         },
         0, ""},
    };
    return cases;
}

TEST_F(FileCheckTest, ChecksRunInOrderAndTheFirstFailureGivesItsTextAndCode) {
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.name);
        // A fresh scenario per row, while module and reader stay the same. A row can therefore
        // also fail because something of the row before was left in the module.
        Scenario s;
        c.setup(s);
        EXPECT_EQ(Check(s), c.code);
        // Holds for passing rows too: a check that passes must set the last error to 0 and not
        // leave the failure of the row before.
        EXPECT_EQ(module.GetLastError(), c.code);
        EXPECT_EQ(module.LastErrorText(), c.text);
    }
}

TEST_F(FileCheckTest, AFailureReachesTheCallerAndTheUpdateLog) {
    TempDir dir;
    ASSERT_EQ(module.OpenUpdateLog(dir.File("update.log")), 0);
    CallbackLog log;
    // The callback is told of a failure only in a run that uses one, so the run mode is set along
    // with it.
    module.SetRunMode(RUN_FILE_CALLBACK);
    module.SetProgressCallback(RecordCallback, &log);
    Scenario s;
    s.fileType = 85;
    EXPECT_EQ(Check(s), ZVDM_ERR_WRONG_READER_TYPE);
    // The callback gets a pointer to log, a local variable, while the module is a member of the
    // fixture and outlives it. It is taken away before log goes out of scope.
    module.SetRunMode(0);
    module.SetProgressCallback(nullptr, nullptr);

    const std::string text = "The firmware file is not specified for the detected Reader (RM-86)";
    EXPECT_EQ(module.LastErrorText(), text);
    // Exactly one call, with the code of the failure and the text plus a line feed.
    // LastErrorText() has the text without it.
    EXPECT_EQ(log.Calls(), (std::vector<CallbackCall>{{-145, CALLBACK_TEXT, 0, 0, text + "\n"}}));
    // The log takes the buffer the caller got, with its own line end behind.
    EXPECT_EQ(TempDir::Read(module.Logs().updateLog), text + "\n\r\n");

    // A file that passes reports nothing.
    Scenario good;
    // The log is compared with the same content as before: a pass must add no line to it.
    EXPECT_EQ(Check(good), 0);
    EXPECT_EQ(TempDir::Read(module.Logs().updateLog), text + "\n\r\n");
}

TEST_F(FileCheckTest, VersionStepStaysOnOneSideOfAccVersion3) {
    // Calls CheckVersionStep directly, without a reader type, since the limit to certain types
    // lies outside it. 3.0.0 counts differently by side: as a target it belongs to the versions
    // below, as the reader's version to those above. So 3.0.0 to 3.0.0 is refused, while 4.2 to
    // 4.0.0 is allowed although it goes back.
    struct StepCase {
        uint8_t readerMajor, readerMinor;
        const char* target;
        bool allowed;
    };
    const StepCase cases[] = {
        {2, 5, "3.0.0", true},     // 3.0.0 still counts with the versions below
        {2, 5, "3.0.1", false},    //
        {2, 5, "02.09.09", true},  //
        {2, 5, "3.1.0", false},    //
        {3, 0, "3.0.0", false},    // a reader at 3.0.0 counts with the versions above
        {3, 0, "3.0.1", true},     //
        {4, 2, "04.00.00", true},  //
        {3, 2, "2.9.0", false},    //
        {2, 5, "3.0", false},      // fewer than three numbers: no step is allowed
        {3, 5, "", false},         //
        {2, 5, "v3.0.0", false},   //
        {2, 5, "99999999999.0.0", false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.readerMajor) + "." + std::to_string(c.readerMinor) + " to " + c.target);
        ReaderInfo info;
        info.Clear();
        // Only major and minor are set. The third part stays cleared, so a row with 3 and 0 is a
        // reader at exactly 3.0.0.
        info.AccInfo[0] = c.readerMajor;
        info.AccInfo[1] = c.readerMinor;
        FirmwareControllerRecord acc;
        acc.firmwareVersion = c.target;
        EXPECT_EQ(module.CheckVersionStep(acc, info), c.allowed);
    }
}

TEST_F(FileCheckTest, ReaderFunctionBit2000IsDroppedForGoodForTypes44And94) {
    // The file asks for 0x2001 and the reader has 0x0001. For types 44 and 94 bit 0x2000 is taken
    // out of the file's criteria, leaving 0x0001, which matches. Type 43 keeps the bit and fails
    // with -408.
    struct FunctionCase {
        unsigned type;
        int code;
        uint32_t functionsAfter;
    };
    for (const FunctionCase& c :
         {FunctionCase{44, 0, 0x0001}, FunctionCase{94, 0, 0x0001}, FunctionCase{43, -408, 0x2001}}) {
        SCOPED_TRACE(c.type);
        Scenario s;
        s.type = c.type;
        s.Mode(0x80, 12, {0x00, 0x01});
        s.Criteria().hasReaderFunctions = 1;
        s.Criteria().readerFunctions = 0x2001;
        EXPECT_EQ(Check(s), c.code);
        // Reads the criteria in the module and not in the scenario, whose file was moved away. The
        // change is made to the loaded file itself.
        EXPECT_EQ(module.criteria().readerFunctions, c.functionsAfter);
        // A second check of the same file finds the criteria as the first left them.
        EXPECT_EQ(module.CheckFileAgainstReader(), c.code);
    }
    // This is the text of the last round, type 43, so that type has to stay at the end of the
    // list.
    EXPECT_EQ(module.LastErrorText(),
              "Reader-Function (0001) of Reader meets not required Reader-Function (2001)");
}

TEST_F(FileCheckTest, Type77WithLanLosesItsRs232PortForGood) {
    // The stored mask loses RS232 because LAN is in it, which leaves LAN and USB. The file still
    // passes through USB, so the lasting change can be seen without a failure.
    Scenario s;
    s.type = 77;
    s.Ports(PORT_TYPE_SERIAL | PORT_TYPE_USB)
        .Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_TCP | PORT_TYPE_USB});
    EXPECT_EQ(Check(s), 0);
    EXPECT_EQ(module.ReaderInformation().HardwareInfo[7], PORT_TYPE_TCP | PORT_TYPE_USB);

    // Without LAN the RS232 port stays.
    Scenario serial;
    serial.type = 77;
    serial.Ports(PORT_TYPE_SERIAL).Mode(0x10, 7, {PORT_TYPE_SERIAL | PORT_TYPE_USB});
    EXPECT_EQ(Check(serial), 0);
    EXPECT_EQ(module.ReaderInformation().HardwareInfo[7], PORT_TYPE_SERIAL | PORT_TYPE_USB);
}

TEST_F(FileCheckTest, WithoutAReaderObjectNothingIsChecked) {
    // A module may be built without a reader. The check then returns a code instead of using the
    // null pointer.
    ZVDM_FwUpdModule orphan(nullptr);
    EXPECT_EQ(orphan.CheckFileAgainstReader(), ZVDM_ERR_NULL_POINTER);
}

// ---- against the simulated reader ------------------------------------------------------------

std::vector<zv::sim::FaultRule> Faults(const std::vector<const char*>& texts) {
    // Turns texts such as "0x80:status:0x11", a command, what goes wrong and a value, into rules
    // for the simulator. A text that cannot be read fails the test with the parser's message and
    // is left out of the rules.
    std::vector<zv::sim::FaultRule> rules;
    for (const char* text : texts) {
        std::string error;
        auto rule = zv::sim::ParseFaultRule(text, &error);
        EXPECT_TRUE(rule) << error;
        if (rule) rules.push_back(*rule);
    }
    return rules;
}

class FileCheckOnReaderTest : public ::testing::Test {
  protected:
    // Closes the port before the service behind it stops. Both steps ask first whether there is
    // anything to do, so a test may call this itself and have it run again at the end.
    void TearDown() override {
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        if (service) service->Stop();
    }

    // Starts a simulated reader, connects to it and loads its information. Port 0 lets the system
    // pick a free port, which TcpPort() then reports, so tests running side by side do not
    // collide.
    void StartTcp(uint16_t type, std::vector<zv::sim::FaultRule> faults = {}) {
        zv::sim::ServiceOptions so;
        so.reader.type = type;
        so.tcpPort = 0;
        so.faults = std::move(faults);
        Start(so);
        ASSERT_EQ(reader.OpenTcpConnection("127.0.0.1", service->TcpPort()), 0);
        TakeReaderInfo();
    }
    void StartUsb(uint16_t type, const std::string& pcscName) {
        // Points the library at this test's own device directory, the same one the service below
        // gets. It must be set before the device is opened.
        setenv("ZVUSB_DEVICE_DIR", devices.Path().c_str(), 1);
        zv::sim::ServiceOptions so;
        so.reader.type = type;
        so.reader.pcscName = pcscName;
        so.usbDeviceId = 0x00C0FFEE;
        so.usbDeviceDir = devices.Path();
        Start(so);
        ASSERT_EQ(reader.OpenUsbDevice(0x00C0FFEE), 0);
        TakeReaderInfo();
    }
    void Start(const zv::sim::ServiceOptions& so) {
        std::string error;
        service = zv::sim::ReaderService::Start(so, &error);
        ASSERT_TRUE(service) << error;
    }
    // The reader information as a file run takes it; the command log starts empty afterwards.
    void TakeReaderInfo() {
        const ReaderInfo* info = reader.QueryReaderInfo(ZVDM_FRAME_STANDARD);
        ASSERT_NE(info, nullptr);
        module.TakeReaderInfo(*info);
        // The file gets the reader's own type, so the tests reach the later checks. A test that
        // wants another type sets it afterwards.
        module.criteria().readerType = reader.GetReaderType();
        FirmwareFileHeader header;
        header.documentVersion = 0x0200;
        module.UseFileFormat(true, header);
        // Drops the commands that fetched the information. What Sent() returns from here on was
        // caused by the check alone.
        service->Reader().ClearCommandLog();
    }
    std::vector<zv::sim::LoggedCommand> Sent() { return service->Reader().CommandLog(); }

    // The order matters at the end of a test: members are destroyed from the last to the first, so
    // the module goes before the reader it points to, and the device directory outlives the
    // service that uses it.
    TempDir devices;
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    ZVDM_FwUpdModule module{&reader};
};

const std::string kBluetoothRefused = PortRefused("Bluetooth");
const std::string kSerialRefused = PortRefused("serial port (RS232)");

// The commands are those the check must send, in order: 0x80 reads the block and 0x81 writes it.
// The code alone would not show whether the reader was written to.
struct ProbeCase {
    const char* name;
    std::vector<const char*> faults;
    PortTypeFlags ports;
    std::vector<uint8_t> commands;
    int code;
    std::string text;
    bool withoutWrites = false;  // a check that sends nothing that changes the reader (--check)
};

class Type60Probe : public FileCheckOnReaderTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Type60Probe, TellsTheReaderByItsConfigurationBlock48) {
    const ProbeCase& c = GetParam();
    StartTcp(60, Faults(c.faults));
    module.criteria().hasPortTypes = 1;
    module.criteria().portTypes = c.ports;
    module.SetCheckWithoutWrites(c.withoutWrites);
    EXPECT_EQ(module.CheckFileAgainstReader(), c.code);
    EXPECT_EQ(module.LastErrorText(), c.text);
    const auto sent = Sent();
    std::vector<uint8_t> commands;
    for (const auto& command : sent) commands.push_back(command.command);
    EXPECT_EQ(commands, c.commands);
    // Block 48 of the RAM; the write puts back the bytes the read brought.
    ASSERT_GE(sent.size(), 1u);
    // 0x30 is 48, the number of the block, and the only data of the read.
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{0x30}));
    // Two commands mean that the block was written back. The 14 bytes at 48 * 16 = 768 are what
    // the reader object holds of the block; with the block number in front they must equal the
    // data of the write.
    if (sent.size() == 2) {
        std::vector<uint8_t> written(14);
        ASSERT_EQ(reader.GetBytesAt(48 * 16, written.data(), 14, 4), 0);
        written.insert(written.begin(), 0x30);
        EXPECT_EQ(sent[1].data, written);
    }
}

// A reader that lets block 48 be read and written counts as the Bluetooth kind. Status 0x11 to
// either command makes it the serial kind, and a read that brings no data counts as Bluetooth
// without a write. The function at the end supplies the test names, which GoogleTest allows only
// letters, digits and underscores, so the names have no blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, Type60Probe,
    ::testing::Values(
        ProbeCase{"BluetoothAllowed", {}, PORT_TYPE_BLUETOOTH, {0x80, 0x81}, 0, ""},
        ProbeCase{"BluetoothRefused", {}, PORT_TYPE_SERIAL, {0x80, 0x81}, -408, kBluetoothRefused},
        ProbeCase{"NoBlockOnReadSerialAllowed", {"0x80:status:0x11"}, PORT_TYPE_SERIAL, {0x80}, 0, ""},
        ProbeCase{"NoBlockOnReadSerialRefused",
                  {"0x80:status:0x11"},
                  PORT_TYPE_BLUETOOTH,
                  {0x80},
                  -408,
                  kSerialRefused},
        ProbeCase{"NoBlockOnWriteSerialRefused",
                  {"0x81:status:0x11"},
                  PORT_TYPE_BLUETOOTH,
                  {0x80, 0x81},
                  -408,
                  kSerialRefused},
        // A read answered without its block leaves nothing to write back.
        ProbeCase{"ReadWithoutDataIsBluetooth",
                  {"0x80:status:0x10"},
                  PORT_TYPE_SERIAL,
                  {0x80},
                  -408,
                  kBluetoothRefused},
        // A check that changes nothing reads the block and writes nothing back: a reader that let
        // it be read may be either kind, so a file for either fits it, and one for neither does not.
        ProbeCase{"WithoutWritesBluetoothAllowed", {}, PORT_TYPE_BLUETOOTH, {0x80}, 0, "", true},
        ProbeCase{"WithoutWritesSerialAllowed", {}, PORT_TYPE_SERIAL, {0x80}, 0, "", true},
        ProbeCase{"WithoutWritesNeitherAllowed", {}, PORT_TYPE_USB, {0x80}, -408, kBluetoothRefused, true},
        ProbeCase{"WithoutWritesNoBlockOnRead", {"0x80:status:0x11"}, PORT_TYPE_SERIAL, {0x80}, 0, "", true}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The file list's judgement of a file the site does not trust sends nothing to the reader: a
// type-60 reader is taken as either kind, and the refusal says what it is about. The last error
// stays as it was.
TEST_F(FileCheckOnReaderTest, AskedNothingAType60ReaderIsJudgedAsEitherKindWithNothingSent) {
    struct Row {
        const char* what;
        unsigned fileType;  // 0: the reader's own
        PortTypeFlags ports;
        int code;
        FileMisfit misfit;
    };
    const Row rows[] = {
        {"Bluetooth", 0, PORT_TYPE_BLUETOOTH, 0, FileMisfit::None},
        {"serial", 0, PORT_TYPE_SERIAL, 0, FileMisfit::None},
        {"neither", 0, PORT_TYPE_USB, UPD_ERR_DEVICE_INFO_REQUIREMENTS, FileMisfit::Port},
        {"another reader type", 61, PORT_TYPE_SERIAL, ZVDM_ERR_WRONG_READER_TYPE, FileMisfit::ReaderType},
    };
    // One connection serves all rows. That works because nothing may be sent, so the command log
    // has to be empty after each of them.
    StartTcp(60);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        module.criteria().readerType = row.fileType != 0 ? row.fileType : reader.GetReaderType();
        module.criteria().hasPortTypes = 1;
        module.criteria().portTypes = row.ports;
        // A number that none of the rows expects as a code, set again for each row. Finding it
        // afterwards shows that the judgement left the last error alone, both on a pass and on a
        // refusal.
        module.SetLastError(-4711);
        const FileVerdict verdict = module.FitWithoutAsking();
        EXPECT_EQ(verdict.code, row.code);
        EXPECT_EQ(verdict.misfit, row.misfit);
        if (row.misfit == FileMisfit::Port) {
            EXPECT_EQ(verdict.text, kBluetoothRefused);
        }
        EXPECT_EQ(module.GetLastError(), -4711);
        EXPECT_TRUE(Sent().empty());
    }
}

// The one verdict before a run asks for the signature first: a file the site does not trust is
// refused before anything is read from or written to the reader (the check of a type-60 reader
// reads its block 48 and writes it back), and by the signature's code where the file does not fit
// the reader either.
TEST_F(FileCheckOnReaderTest, PreflightJudgesTheSignatureBeforeAskingTheReader) {
    StartTcp(60);
    module.criteria().hasPortTypes = 1;
    struct Case {
        const char* name;
        PortTypeFlags ports;
        bool signedByATrustedKey;
        int code;
        std::vector<uint8_t> commands;
    };
    // The last two rows expect the same code although only one of the files fits, and neither
    // sends a command. The signed file that does not fit still has the block read and written
    // back, because its refusal needs the answer.
    const Case cases[] = {
        {"SignedAndFits", PORT_TYPE_BLUETOOTH, true, 0, {0x80, 0x81}},
        {"SignedAndDoesNotFit", PORT_TYPE_SERIAL, true, UPD_ERR_DEVICE_INFO_REQUIREMENTS, {0x80, 0x81}},
        {"NotSignedAndFits", PORT_TYPE_BLUETOOTH, false, UPD_ERR_NOT_SIGNED, {}},
        {"NotSignedAndDoesNotFit", PORT_TYPE_SERIAL, false, UPD_ERR_NOT_SIGNED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per case, as all four share one reader and the commands are compared whole.
        service->Reader().ClearCommandLog();
        module.criteria().portTypes = c.ports;
        // Left as it is built, this verdict stands for a signed file. The other cases fill in a
        // code, a text and the mark that the signature was judged.
        FileSignatureVerdict told;
        if (!c.signedByATrustedKey) {
            told.code = FWFILE_ERR_NOT_SIGNED_BY_TRUSTED_KEY;
            told.judged = true;
            told.text = "f.ulvo.fw.xml is not signed: no f.ulvo.fw.xml.minisig beside it";
        }
        module.TakeSignatureVerdict(told);
        PreflightAsk ask;
        ask.wholeFile = false;
        const PreflightVerdict verdict = module.Preflight(ask);
        EXPECT_EQ(verdict.code, c.code) << verdict.text;
        // The kind and the code must agree: refused exactly when the code is not 0.
        EXPECT_EQ(verdict.kind == PreflightKind::Refused, c.code != 0);
        if (!c.signedByATrustedKey) {
            // The user reads the reason found at the signature, passed on unchanged.
            EXPECT_EQ(verdict.text, module.SignatureVerdict().text);
        }
        std::vector<uint8_t> commands;
        for (const auto& command : Sent()) commands.push_back(command.command);
        EXPECT_EQ(commands, c.commands);
    }
}

TEST_F(FileCheckOnReaderTest, Type60ThatStopsAnsweringIsNotJudgedByItsPorts) {
    StartTcp(60, Faults({"0x80:drop"}));
    module.criteria().hasPortTypes = 1;
    module.criteria().portTypes = PORT_TYPE_SERIAL;
    const int code = module.CheckFileAgainstReader();
    EXPECT_LT(code, 0);
    // Silence is not taken as the answer of a serial reader. The file allows RS232, so such a
    // reading would even let it pass; a refusal over ports would be just as wrong. The error of
    // the connection is returned with its general text.
    EXPECT_NE(code, UPD_ERR_DEVICE_INFO_REQUIREMENTS);
    EXPECT_EQ(module.GetLastError(), code);
    EXPECT_EQ(module.LastErrorText(), module.GetErrorText(code));
    EXPECT_FALSE(module.LastErrorText().empty());
    // One read and nothing after it: no write follows a read that was not answered.
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 0x80);
}

// A read changes nothing: once the line is in step after a damaged answer, it is asked again,
// and the check goes on as though the first answer had come whole.
TEST_F(FileCheckOnReaderTest, Type60ReadWithADamagedAnswerIsAskedAgain) {
    StartTcp(60, Faults({"0x80:badcheck"}));
    module.criteria().hasPortTypes = 1;
    module.criteria().portTypes = PORT_TYPE_BLUETOOTH;
    EXPECT_EQ(module.CheckFileAgainstReader(), 0) << module.LastErrorText();
    std::vector<uint8_t> commands;
    for (const auto& command : Sent()) commands.push_back(command.command);
    // 0x52 lies between the two reads and brings the line back into step. Only then is 0x80
    // repeated, and the write follows the answer that came whole.
    EXPECT_EQ(commands, (std::vector<uint8_t>{0x80, 0x52, 0x80, 0x81}));
}

// One check whose read lost its answer, with the reader showing too late that it answers again,
// leaves its loss to the protocol library alone: the next check (the wizard's file list checks
// one file after the other) reaches the reader once it answers, instead of being refused before
// anything is asked.
TEST_F(FileCheckOnReaderTest, Type60CheckAfterOneThatLostStepReachesTheReader) {
    const double scale = zv::os::TimeScale();
    zv::os::SetTimeScale(0.1);  // the probe's window is a second of real time, the late answer two
    // Puts the time scale back however the test ends. The ASSERT below returns early on failure,
    // and a scale left at 0.1 would change the timing of the tests that run after this one.
    struct ScaleBack {
        double scale;
        ~ScaleBack() { zv::os::SetTimeScale(scale); }
    } back{scale};
    // 20000 ms at a scale of 0.1 are two seconds of real time, and the wait below is 2.5 seconds,
    // so the late answer has arrived before the second check.
    StartTcp(60, Faults({"0x80:late:20000"}));
    module.criteria().hasPortTypes = 1;
    module.criteria().portTypes = PORT_TYPE_BLUETOOTH;
    EXPECT_LT(module.CheckFileAgainstReader(), 0);
    ASSERT_TRUE(module.SendingStopped());
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the late answer has come
    const size_t before = Sent().size();  // (a cleared log would count the fault's call anew)
    EXPECT_EQ(module.CheckFileAgainstReader(), 0) << module.LastErrorText();
    std::vector<uint8_t> commands;
    const auto sent = Sent();
    // Skips the commands of the first check. 0x52 is left out as well, since it serves to get the
    // line into step and is no part of the check; the read and the write must remain.
    for (size_t i = before; i < sent.size(); ++i)
        if (sent[i].command != 0x52) commands.push_back(sent[i].command);
    EXPECT_EQ(commands, (std::vector<uint8_t>{0x80, 0x81}));
}

TEST_F(FileCheckOnReaderTest, Type82OverUsbIsRefusedForItsBasicEdition) {
    // The name has to match the basic edition: the same name without "basic" passes, and so does a
    // reader with no name at all.
    for (const std::string name : {"Ulvo Hallvex basic", "Ulvo Hallvex", ""}) {
        SCOPED_TRACE(name);
        StartUsb(82, name);
        const bool basic = name == "Ulvo Hallvex basic";
        EXPECT_EQ(module.CheckFileAgainstReader(), basic ? ZVDM_ERR_UNSUPPORTED : 0);
        EXPECT_EQ(module.LastErrorText(), basic
                                              ? "A Reader of type 'Ulvo Hallvex basic' is detected.\n"
                                                "Firmware update is not supported with this program version."
                                              : "");
        // Each round needs its own simulated reader with another name, so port and service are
        // closed here and not only at the end. The text is cleared too, or the refusal of the
        // first round would still stand in the rounds that pass.
        TearDown();
        service.reset();
        module.ClearLastErrorText();
    }
}

TEST_F(FileCheckOnReaderTest, AFileRunStopsAtTheCheckWithItsTextInTheLog) {
    // A key setting in the environment of whoever runs the tests would otherwise reach into the
    // run.
    unsetenv(kFirmwareFileKeySetting);
    TempDir files;
    TempDir logs;
    StartTcp(84);
    // The file is written for type 85 and the simulated reader is type 84, so the run has to end
    // at the reader type.
    const std::string path = WriteFirmwareFile(files, "other.ulvo.fw.xml", true, 85);
    const std::string log = logs.File("update.log");
    // The log is given as a name and a directory apart. The run has to put them together, as the
    // file is then read at logs.File("update.log").
    EXPECT_EQ(module.Run(nullptr, path.c_str(), "update.log", logs.Path().c_str(), RUN_FILE, nullptr),
              ZVDM_ERR_WRONG_READER_TYPE);
    const std::string text = "The firmware file is not specified for the detected Reader (RM-84)";
    EXPECT_EQ(module.LastErrorText(), text);
    // Looks at the end of the log only, because the run writes other lines before the failure. The
    // line break in front shows that the text starts a line of its own.
    EXPECT_TRUE(TempDir::Read(log).ends_with("\r\n" + text + "\r\n"));
    // Nothing but the reader information was asked of the reader.
    for (const auto& command : Sent()) EXPECT_EQ(command.command, 0x66);
}

}  // namespace

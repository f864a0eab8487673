#pragma once
// A folder of made-up serial device names for the serial library's port list: a device
// folder and a sysfs folder that the library reads instead of /dev and /sys while the object
// lives (ZVCOM_DEV_DIR, ZVCOM_SYS_DIR).
//
// Four ttyS slots, a UART behind ttyS0 and ttyS2 only; ttyUSB0 (a link to `usbTarget`, a real
// pseudo-terminal when the test wants to reach a reader through it) with a stable name under
// serial/by-id; ttyUSB3 and ttyACM1 as plain files. So the ports are 1 (ttyS0), 3 (ttyS2),
// 5 (ttyUSB0), 8 (ttyUSB3) and 38 (ttyACM1).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/temp_dir.h"

class FakeSerialDevices {
  public:
    static constexpr const char* kStableName = "usb-Zorv_Reader_Adapter_A1B2C3-if00-port0";

    explicit FakeSerialDevices(const std::string& usbTarget = "/dev/null") {
        namespace fs = std::filesystem;
        const fs::path dev = fs::path(dir_.Path()) / "dev";
        const fs::path tty = fs::path(dir_.Path()) / "sys/class/tty";
        fs::create_directories(dev / "serial/by-id");
        for (int k = 0; k < 4; ++k) {
            const std::string name = "ttyS" + std::to_string(k);
            std::ofstream(dev / name).put('\0');
            fs::create_directories(tty / name);
            std::ofstream(tty / name / "type") << (k == 0 || k == 2 ? "4\n" : "0\n");
        }
        for (const char* name : {"ttyUSB0", "ttyUSB3", "ttyACM1"}) fs::create_directories(tty / name);
        fs::create_symlink(usbTarget, dev / "ttyUSB0");
        std::ofstream(dev / "ttyUSB3").put('\0');
        std::ofstream(dev / "ttyACM1").put('\0');
        fs::create_symlink("../../ttyUSB0", dev / "serial/by-id" / kStableName);
        // A name the kernel never gives a serial port is not listed.
        fs::create_directories(tty / "tty1");
        std::ofstream(dev / "tty1").put('\0');
        setenv("ZVCOM_DEV_DIR", dev.c_str(), 1);
        setenv("ZVCOM_SYS_DIR", (fs::path(dir_.Path()) / "sys").c_str(), 1);
    }
    ~FakeSerialDevices() {
        unsetenv("ZVCOM_DEV_DIR");
        unsetenv("ZVCOM_SYS_DIR");
    }
    FakeSerialDevices(const FakeSerialDevices&) = delete;
    FakeSerialDevices& operator=(const FakeSerialDevices&) = delete;

    std::string Dev(const std::string& name) const { return dir_.Path() + "/dev/" + name; }
    std::string StablePath() const { return Dev("serial/by-id/") + kStableName; }

  private:
    TempDir dir_;
};

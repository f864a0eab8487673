// A simulated reader on one port and the reader object connected to it, for the benchmarks that
// time whole update runs. The caller fills the reader's options; Start puts it on the port the
// case names and connects.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "library/reader/rlx_reader_module.h"
#include "simulator/reader_service.h"

namespace zv::bench {

// In place of a baud rate: the simulated USB device. A baud rate of 0 is TCP (loopback).
constexpr uint32_t kUsb = 1;
constexpr uint32_t kUsbId = 0x00A0CC01;

struct SimReaderBench {
    std::unique_ptr<zv::sim::ReaderService> service;
    ZVDM_RLXReaderModule reader;
    std::string error;

    ~SimReaderBench() {
        // The port goes with the reader, or the next case would find it still open.
        if (reader.GetPortType() != ZVDM_PORT_NONE) reader.ClosePort();
        if (service) service->Stop();
        if (!devices_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(devices_, ignored);
        }
    }

    // `baud` 0: TCP; kUsb: the simulated USB device; else a pseudo-terminal at that rate, the
    // reader's answers paced at the line rate.
    bool Start(zv::sim::ServiceOptions o, uint32_t baud) {
        if (baud == kUsb) {
            // A folder of its own for the simulated device, which no other user can have made.
            std::string pattern = (std::filesystem::temp_directory_path() / "zvbench-usb-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) return Fail("cannot make the USB device folder");
            devices_ = pattern;
            setenv("ZVUSB_DEVICE_DIR", devices_.c_str(), 1);
            o.usbDeviceId = kUsbId;
            o.usbDeviceDir = devices_;
        } else if (baud != 0) {
            o.reader.baud = baud;
            o.pty = true;
        } else {
            o.tcpPort = 0;
        }
        service = zv::sim::ReaderService::Start(o, &error);
        if (!service) return false;
        if (baud == kUsb) {
            if (reader.OpenUsbDevice(kUsbId) != 0) return Fail("cannot open the USB device");
        } else if (baud != 0) {
            setenv("ZVCOM_PORTS", ("7=" + service->PtyPath()).c_str(), 1);
            if (reader.OpenSerialPort(7) != 0) return Fail("cannot open the serial port");
            if (reader.WritePortSetting("BAUD", std::to_string(baud).c_str()) != 0)
                return Fail("cannot set the baud");
        } else if (reader.OpenTcpConnection("127.0.0.1", service->TcpPort()) != 0) {
            return Fail("cannot connect");
        }
        if (reader.QueryReaderInfo(ZVDM_FRAME_STANDARD) == nullptr) return Fail("no reader information");
        return true;
    }

  private:
    std::string devices_;  // the simulated USB device's folder, removed with the bench

    bool Fail(const char* what) {
        error = what;
        return false;
    }
};

}  // namespace zv::bench

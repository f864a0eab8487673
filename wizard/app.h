#pragma once
// CUlvoFirmwareUpdateToolApp: the application. It checks that the host-side libraries are
// recent enough, creates the update module on the program's one connected-reader object,
// runs it in wizard mode (8) and tears everything down when the wizard closes. The process
// exit code is the stored result of that run (0 after the wizard, and 0 when start-up stops
// early).
#include <array>
#include <cstddef>
#include <string>

#include "library/reader/rlx_reader_module.h"
#include "update/console_progress.h"

class ZVDM_FwUpdModule;

// One library of the version check: its message name, the minimum "%d.%d.%d" and its
// version function.
struct LibraryVersionCheck {
    const char* messageName;
    const char* minimum;
    int (*getVersion)(char* version, size_t size);
};
using LibraryVersionTable = std::array<LibraryVersionCheck, 5>;

// ZVRLX, ZVFU, ZVCOM, ZVUSB, ZVTCP with their minimums, in the order they are checked.
const LibraryVersionTable& HostLibraryVersions();

// Thread messages of a process that drives the application from outside.
inline constexpr int WM_APP_USB_RESCAN = 1077;
inline constexpr int WM_APP_USB_OPEN = 1078;

class CUlvoFirmwareUpdateToolApp {
  public:
    CUlvoFirmwareUpdateToolApp();
    ~CUlvoFirmwareUpdateToolApp();
    CUlvoFirmwareUpdateToolApp(const CUlvoFirmwareUpdateToolApp&) = delete;
    CUlvoFirmwareUpdateToolApp& operator=(const CUlvoFirmwareUpdateToolApp&) = delete;

    // Start-up and the wizard's whole run; false when start-up stopped (the program then ends).
    bool InitInstance();
    // The stored run result: the process exit code.
    int ExitInstance();

    // 0, or -149 when a library is older than its minimum; text gets one line per shortfall
    // ("ZVRLX: V07.08.00 detected, but at least V07.09.01 expected"), in table order.
    static int CheckDllVersions(std::string& text,
                                const LibraryVersionTable& libraries = HostLibraryVersions());

    // 1077: closes the USB device wParam (when not 0), then rescans the bus.
    void OnUsbRescan(int wParam, long lParam);
    // 1078: scans, opens the device with the id in lParam and gives it to the reader object.
    // The scan's failure, a handle below 1, or the result of handing the port over.
    int OnUsbOpen(int wParam, long lParam);

    ZVDM_RLXReaderModule& ReaderModule() { return readerModule_; }

  private:
    ZVDM_FwUpdModule* updateModule_ = nullptr;  // lives during InitInstance
    ZVDM_RLXReaderModule readerModule_;
    int runResult_ = 0;
    int mode_ = 0;
    char filePath_[64] = {};
    ConsoleProgress console_;
};

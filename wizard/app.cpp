/*
 * Carries the application from start-up to its exit code. InitInstance first compares the host
 * libraries with their minimums; a shortfall shows one error box and stops before an update module
 * exists. Otherwise it installs the frame factory and the signal handler, runs the module on
 * readerModule_ and stores the result that ExitInstance hands out later. The USB handlers work on
 * the same reader object, so a device opened there becomes its port.
 */
#include "wizard/app.h"

#include <cstdio>
#include <memory>

#include "library/base/errors.h"
#include "platform/os/message_box.h"
#include "platform/os/paths.h"
#include "platform/zvcom.h"
#include "platform/zvfu.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"
#include "update/fwupd_module.h"
#include "wizard/main_dialog.h"
#include "wizard/qt_message_box.h"
#include "wizard/termination.h"

namespace {

// "%d.%d.%d" packed as major x 65536 + minor x 256 + patch; fields that do not parse count 0.
long PackedVersion(const char* text) {
    // "07.09.01" gives 7 x 65536 + 9 x 256 + 1 = 461057 and "07.08.00" gives 460800, so a plain
    // comparison orders them. This holds while minor and patch stay below 256. The zeros set here
    // are what an empty text leaves behind.
    int major = 0, minor = 0, patch = 0;
    std::sscanf(text, "%d.%d.%d", &major, &minor, &patch);
    return static_cast<long>(major) * 65536 + static_cast<long>(minor) * 256 + patch;
}

}  // namespace

const LibraryVersionTable& HostLibraryVersions() {
    static const LibraryVersionTable table = {{
        {"ZVRLX", "07.09.01", &ZVRLX_GetDLLVersion},
        {"ZVFU", "02.02.00", &ZVFU_GetDLLVersion},
        {"ZVCOM", "03.04.01", &ZVCOM_GetDLLVersion},
        {"ZVUSB", "06.00.03", &ZVUSB_GetDLLVersion},
        {"ZVTCP", "03.01.00", &ZVTCP_GetDLLVersion},
    }};
    return table;
}

CUlvoFirmwareUpdateToolApp::CUlvoFirmwareUpdateToolApp() = default;

// This body runs before the members are destroyed, so a module still held goes before the reader
// object it points to. After a complete InitInstance the pointer is null and the delete does
// nothing.
CUlvoFirmwareUpdateToolApp::~CUlvoFirmwareUpdateToolApp() {
    delete updateModule_;
}

int CUlvoFirmwareUpdateToolApp::CheckDllVersions(std::string& text, const LibraryVersionTable& libraries) {
    int result = 0;
    for (const LibraryVersionCheck& library : libraries) {
        char version[64] = {};
        // A library that cannot tell its version counts as too old.
        if (library.getVersion == nullptr || library.getVersion(version, sizeof version) < 0)
            version[0] = '\0';
        // An emptied version packs to 0 and so falls below the minimums of the default table; its
        // line then shows nothing after the "V".
        if (PackedVersion(version) >= PackedVersion(library.minimum)) continue;
        char line[192];
        std::snprintf(line, sizeof line, "%s: V%s detected, but at least V%s expected", library.messageName,
                      version, library.minimum);
        // The break goes between lines only; InitInstance adds the final one itself.
        if (!text.empty()) text += "\n";
        text += line;
        result = ZVDM_ERR_VERSION_CONFLICT;
    }
    return result;
}

bool CUlvoFirmwareUpdateToolApp::InitInstance() {
    // Boxes of every thread are shown by Qt from here on.
    InstallQtMessageBoxHandler();
    // Common controls and sockets need no start-up on this system.

    std::string lines;
    if (const int result = CheckDllVersions(lines); result != 0) {
        char text[512] = {};
        readerModule_.GetErrorText(text, sizeof text, result);
        zv::os::MessageBox(std::string(text) + "\n" + lines + "\n", "", zv::os::kMbOk | zv::os::kMbIconError);
        return false;
    }

    SetWizardFrameFactory([](ZVDM_FwUpdModule& module, ZVDM_RLXReaderModule& reader, bool extended) {
        return std::unique_ptr<ZVDM_FwUpdMainDialogBase>(
            new ZVDM_FwUpdMainDialog(&module, &reader, extended));
    });
    // SIGTERM, SIGINT and SIGHUP close the wizard as its close box does.
    InstallTerminationHandler(&CloseWizardOnSignal);
    updateModule_ = new ZVDM_FwUpdModule(&readerModule_);
    FwUpdSettings settings;
    settings.SetDefaults();
    settings.protocolLogWanted = 1;
    settings.portLogWanted = 1;
    std::string current = zv::os::CurrentDir();
    if (current.size() > 1024) current.resize(1024);
    settings.databaseDirectory = zv::os::JoinPath(current, "xml-database");

    updateModule_->SetSettings(settings);
    mode_ = RUN_WIZARD;
    console_.mode = mode_;
    runResult_ = updateModule_->Run(&console_, filePath_, nullptr, nullptr, mode_, &ConsoleProgressCallback);

    // The port is closed only once Run has returned, and the module is deleted while the reader
    // object still exists. Clearing the pointer keeps the destructor from deleting the module
    // again.
    readerModule_.ClosePort();
    delete updateModule_;
    updateModule_ = nullptr;
    SetWizardFrameFactory({});
    return true;
}

int CUlvoFirmwareUpdateToolApp::ExitInstance() {
    return runResult_;
}

void CUlvoFirmwareUpdateToolApp::OnUsbRescan(int wParam, long /*lParam*/) {
    if (wParam != 0) ZVUSB_CloseDevice(wParam);
    ZVUSB_Scan(0x20000, 0);
}

// The scan comes before the open, and a negative scan result ends the call with no device opened.
// The id is lParam cut to 32 bits.
int CUlvoFirmwareUpdateToolApp::OnUsbOpen(int /*wParam*/, long lParam) {
    const int scanned = ZVUSB_Scan(3, 0);
    if (scanned < 0) return scanned;
    const int handle = ZVUSB_OpenDevice(static_cast<uint32_t>(lParam));
    if (handle < 1) return handle;
    return readerModule_.SetPortHandle(handle);
}

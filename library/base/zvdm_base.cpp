/*
 * Resolves functions of the serial, USB and TCP transport libraries at run time from numeric ids.
 * The three public getters only pick a library; Lookup checks the id, loads the library on first
 * need, and finds the exported name in a constant table. Handles and found entry points are kept
 * per object, so two ZVDM_Base objects each load and release on their own. All system access goes
 * through the host services, which must therefore still exist when the destructor runs.
 */
#include "library/base/zvdm_base.h"

#include <cstddef>

#include "platform/os/dynlib.h"

namespace {

struct PortLibFunction {
    unsigned id;
    const char* name;
};

// Ids have gaps (1003 is followed by 1010), so Lookup searches by id instead of computing an
// index. A row's position is also its slot in Binding::entries.
constexpr PortLibFunction kZvcomFunctions[] = {
    {FN_ZVCOM_GetDLLVersion, "ZVCOM_GetDLLVersion"},
    {FN_ZVCOM_GetErrorText, "ZVCOM_GetErrorText"},
    {FN_ZVCOM_GetLastError, "ZVCOM_GetLastError"},
    {FN_ZVCOM_DetectPort, "ZVCOM_DetectPort"},
    {FN_ZVCOM_AddEventHandler, "ZVCOM_AddEventHandler"},
    {FN_ZVCOM_DelEventHandler, "ZVCOM_DelEventHandler"},
    {FN_ZVCOM_OpenPort, "ZVCOM_OpenPort"},
    {FN_ZVCOM_ClosePort, "ZVCOM_ClosePort"},
    {FN_ZVCOM_GetPortList, "ZVCOM_GetPortList"},
    {FN_ZVCOM_GetPortPara, "ZVCOM_GetPortPara"},
    {FN_ZVCOM_SetPortPara, "ZVCOM_SetPortPara"},
    {FN_ZVCOM_DoPortCmd, "ZVCOM_DoPortCmd"},
    {FN_ZVCOM_GetPortHnd, "ZVCOM_GetPortHnd"},
    {FN_ZVCOM_Transceive, "ZVCOM_Transceive"},
    {FN_ZVCOM_Transmit, "ZVCOM_Transmit"},
    {FN_ZVCOM_Receive, "ZVCOM_Receive"},
};
constexpr PortLibFunction kZvusbFunctions[] = {
    {FN_ZVUSB_GetDLLVersion, "ZVUSB_GetDLLVersion"},
    {FN_ZVUSB_GetDrvVersion, "ZVUSB_GetDrvVersion"},
    {FN_ZVUSB_GetErrorText, "ZVUSB_GetErrorText"},
    {FN_ZVUSB_GetLastError, "ZVUSB_GetLastError"},
    {FN_ZVUSB_Scan, "ZVUSB_Scan"},
    {FN_ZVUSB_ScanAndOpen, "ZVUSB_ScanAndOpen"},
    {FN_ZVUSB_GetScanListPara, "ZVUSB_GetScanListPara"},
    {FN_ZVUSB_GetScanListSize, "ZVUSB_GetScanListSize"},
    {FN_ZVUSB_ClearScanList, "ZVUSB_ClearScanList"},
    {FN_ZVUSB_AddEventHandler, "ZVUSB_AddEventHandler"},
    {FN_ZVUSB_DelEventHandler, "ZVUSB_DelEventHandler"},
    {FN_ZVUSB_OpenDevice, "ZVUSB_OpenDevice"},
    {FN_ZVUSB_CloseDevice, "ZVUSB_CloseDevice"},
    {FN_ZVUSB_IsDevicePresent, "ZVUSB_IsDevicePresent"},
    {FN_ZVUSB_GetDeviceList, "ZVUSB_GetDeviceList"},
    {FN_ZVUSB_GetDevicePara, "ZVUSB_GetDevicePara"},
    {FN_ZVUSB_SetDevicePara, "ZVUSB_SetDevicePara"},
    {FN_ZVUSB_GetDeviceHnd, "ZVUSB_GetDeviceHnd"},
    {FN_ZVUSB_Transceive, "ZVUSB_Transceive"},
    {FN_ZVUSB_Transmit, "ZVUSB_Transmit"},
    {FN_ZVUSB_Receive, "ZVUSB_Receive"},
};
constexpr PortLibFunction kZvtcpFunctions[] = {
    {FN_ZVTCP_GetDLLVersion, "ZVTCP_GetDLLVersion"},
    {FN_ZVTCP_GetErrorText, "ZVTCP_GetErrorText"},
    {FN_ZVTCP_GetLastError, "ZVTCP_GetLastError"},
    {FN_ZVTCP_AddEventHandler, "ZVTCP_AddEventHandler"},
    {FN_ZVTCP_DelEventHandler, "ZVTCP_DelEventHandler"},
    {FN_ZVTCP_Detect, "ZVTCP_Detect"},
    {FN_ZVTCP_Connect, "ZVTCP_Connect"},
    {FN_ZVTCP_DisConnect, "ZVTCP_DisConnect"},
    {FN_ZVTCP_GetSocketList, "ZVTCP_GetSocketList"},
    {FN_ZVTCP_GetSocketPara, "ZVTCP_GetSocketPara"},
    {FN_ZVTCP_SetSocketPara, "ZVTCP_SetSocketPara"},
    {FN_ZVTCP_GetSocketHnd, "ZVTCP_GetSocketHnd"},
    {FN_ZVTCP_GetSocketState, "ZVTCP_GetSocketState"},
    {FN_ZVTCP_Transceive, "ZVTCP_Transceive"},
    {FN_ZVTCP_Transmit, "ZVTCP_Transmit"},
    {FN_ZVTCP_Receive, "ZVTCP_Receive"},
};

// Both ends of the id range are inclusive. It is wider than the table, so an id can be in range
// and still name no function.
struct PortLibDescription {
    unsigned firstId;
    unsigned lastId;
    const char* defaultFileName;
    const PortLibFunction* functions;
    size_t count;
};

// Indexed directly by PortLibrary, so the rows must stay in the order serial, USB, TCP.
constexpr PortLibDescription kLibraries[3] = {
    {1000, 1099, "libzvcom.so", kZvcomFunctions, std::size(kZvcomFunctions)},
    {1100, 1199, "libzvusb.so", kZvusbFunctions, std::size(kZvusbFunctions)},
    {1200, 1299, "libzvtcp.so", kZvtcpFunctions, std::size(kZvtcpFunctions)},
};

class ProgramFolderServices : public ZVDM_HostServices {
  public:
    void* LoadLibrary(const std::string& fileName) override { return zv::os::LoadProgramLibrary(fileName); }
    void* LookupFunction(void* library, const char* name) override {
        return zv::os::LookupSymbol(library, name);
    }
    void ReleaseLibrary(void* library) override { zv::os::ReleaseLibrary(library); }
    // POSIX systems have no record of the kind the platform codes describe.
    bool QueryOsVersion(ZVDM_OsVersionRecord&) override { return false; }
};

}  // namespace

// Within the 9x family the minor version decides: 0 gives WIN95, 10 gives WIN98, 90 gives WINME.
// For NT only the major version counts, so 5.0 and 10.0 both give WIN2000_OR_LATER.
int MapOsPlatform(const ZVDM_OsVersionRecord& record) {
    switch (record.platformId) {
        case ZVDM_OsVersionRecord::kPlatform9x:
            if (record.minorVersion <= 9) return ZVDM_OS_WIN95;
            if (record.minorVersion < 90) return ZVDM_OS_WIN98;
            return ZVDM_OS_WINME;
        case ZVDM_OsVersionRecord::kPlatformNT:
            return record.majorVersion <= 4 ? ZVDM_OS_WINNT4 : ZVDM_OS_WIN2000_OR_LATER;
        case ZVDM_OsVersionRecord::kPlatformCE:
            return ZVDM_OS_WINCE;
        default:
            return ZVDM_OS_UNKNOWN;
    }
}

// The function-local static is built on the first call. A static ZVDM_Base that uses it calls this
// from its constructor, so the services are destroyed after that object.
ZVDM_HostServices& DefaultHostServices() {
    static ProgramFolderServices services;
    return services;
}

ZVDM_Base::ZVDM_Base(ZVDM_HostServices* host) : host_(host ? host : &DefaultHostServices()) {}

ZVDM_Base::~ZVDM_Base() {
    // One release per successful load; the tables go with the bindings.
    for (Binding& binding : bindings_) {
        // Entry points handed out earlier point into the library and must not be called after
        // this.
        if (binding.handle) host_->ReleaseLibrary(binding.handle);
        binding.handle = nullptr;
    }
}

// Returning the code lets a caller record and return an error in one statement.
int ZVDM_Base::StoreLastError(int code) {
    LastError = code;
    return code;
}

void* ZVDM_Base::GetComLibFunction(unsigned id) {
    return Lookup(PORT_LIB_SERIAL, id);
}
void* ZVDM_Base::GetUsbLibFunction(unsigned id) {
    return Lookup(PORT_LIB_USB, id);
}
void* ZVDM_Base::GetTcpLibFunction(unsigned id) {
    return Lookup(PORT_LIB_TCP, id);
}

void ZVDM_Base::DetectOsPlatform() {
    OsPlatform = ZVDM_OS_UNKNOWN;
    ZVDM_OsVersionRecord record;
    if (host_->QueryOsVersion(record)) OsPlatform = MapOsPlatform(record);
}

int ZVDM_Base::SetPortLibFileName(PortLibrary library, const char* fileName) {
    if (library < PORT_LIB_SERIAL || library > PORT_LIB_TCP) return -106;
    Binding& binding = bindings_[library];
    // The handle and cached entry points belong to the file already loaded, so the name is frozen.
    // After a failed load the handle is still null, and a new name takes effect on the next
    // request. The -106 is only returned here, not stored in LastError.
    if (binding.handle) return -106;
    binding.fileNameOverride = fileName ? fileName : "";
    return 0;
}

const char* ZVDM_Base::DefaultPortLibFileName(PortLibrary library) {
    if (library < PORT_LIB_SERIAL || library > PORT_LIB_TCP) return nullptr;
    return kLibraries[library].defaultFileName;
}

bool ZVDM_Base::IsPortLibLoaded(PortLibrary library) const {
    if (library < PORT_LIB_SERIAL || library > PORT_LIB_TCP) return false;
    return bindings_[library].handle != nullptr;
}

// Expects a valid PortLibrary value, since it indexes both arrays unchecked; the three getters
// pass constants.
void* ZVDM_Base::Lookup(PortLibrary library, unsigned id) {
    const PortLibDescription& lib = kLibraries[library];
    Binding& binding = bindings_[library];
    // Checked before loading, so a foreign id, such as 1100 passed to GetComLibFunction, never
    // triggers a load.
    if (id < lib.firstId || id > lib.lastId) return nullptr;

    if (!binding.handle) {
        // Runs before each load attempt, so OsPlatform is refreshed even if the load then fails.
        DetectOsPlatform();
        // Both branches yield a string by value; binding it to a const reference keeps that
        // temporary alive until the end of the block.
        const std::string& name =
            binding.fileNameOverride.empty() ? std::string(lib.defaultFileName) : binding.fileNameOverride;
        binding.handle = host_->LoadLibrary(name);
        if (!binding.handle) return nullptr;  // not remembered: the next request tries again
    }
    // Sized once, after the first successful load. Null marks a slot as not yet resolved.
    if (binding.entries.empty()) binding.entries.assign(lib.count, nullptr);

    for (size_t i = 0; i < lib.count; ++i) {
        if (lib.functions[i].id != id) continue;
        // A missing function is not cached either: the next request looks again.
        if (!binding.entries[i])
            binding.entries[i] = host_->LookupFunction(binding.handle, lib.functions[i].name);
        return binding.entries[i];
    }
    // Reached by ids that fall in a gap, for example 1004: it passes the range check and may load
    // the library, but matches no row.
    return nullptr;
}

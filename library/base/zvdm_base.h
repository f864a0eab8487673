#pragma once
// ZVDM_Base: root of the reader classes. Holds the last-error word, the platform code
// and the run-time binding of the three transport libraries (serial, USB, TCP).
//
// The transport libraries are loaded lazily, by absolute path from the program's own
// library folder, the first time one of their functions is asked for; each function is
// looked up once by its exported name and cached. A failed load is not remembered, so
// the next request tries again. Callers ask by PortLibFunctionId and cast the entry
// point to the function type declared in platform/zvcom.h, zvusb.h or zvtcp.h.
#include <cstdint>
#include <string>
#include <vector>

// Ids of the transport-library functions: serial 1000-1099, USB 1100-1199, TCP 1200-1299.
enum PortLibFunctionId : unsigned {
    FN_ZVCOM_GetDLLVersion = 1000,
    FN_ZVCOM_GetErrorText = 1001,
    FN_ZVCOM_GetLastError = 1002,
    FN_ZVCOM_DetectPort = 1003,
    FN_ZVCOM_AddEventHandler = 1010,
    FN_ZVCOM_DelEventHandler = 1011,
    FN_ZVCOM_OpenPort = 1020,
    FN_ZVCOM_ClosePort = 1021,
    FN_ZVCOM_GetPortList = 1022,
    FN_ZVCOM_GetPortPara = 1023,
    FN_ZVCOM_SetPortPara = 1024,
    FN_ZVCOM_DoPortCmd = 1025,
    FN_ZVCOM_GetPortHnd = 1026,
    FN_ZVCOM_Transceive = 1030,
    FN_ZVCOM_Transmit = 1031,
    FN_ZVCOM_Receive = 1032,
    FN_ZVUSB_GetDLLVersion = 1100,
    FN_ZVUSB_GetDrvVersion = 1101,
    FN_ZVUSB_GetErrorText = 1102,
    FN_ZVUSB_GetLastError = 1103,
    FN_ZVUSB_Scan = 1110,
    FN_ZVUSB_ScanAndOpen = 1111,
    FN_ZVUSB_GetScanListPara = 1112,
    FN_ZVUSB_GetScanListSize = 1113,
    FN_ZVUSB_ClearScanList = 1114,
    FN_ZVUSB_AddEventHandler = 1120,
    FN_ZVUSB_DelEventHandler = 1121,
    FN_ZVUSB_OpenDevice = 1130,
    FN_ZVUSB_CloseDevice = 1131,
    FN_ZVUSB_IsDevicePresent = 1132,
    FN_ZVUSB_GetDeviceList = 1133,
    FN_ZVUSB_GetDevicePara = 1134,
    FN_ZVUSB_SetDevicePara = 1135,
    FN_ZVUSB_GetDeviceHnd = 1136,
    FN_ZVUSB_Transceive = 1140,
    FN_ZVUSB_Transmit = 1141,
    FN_ZVUSB_Receive = 1142,
    FN_ZVTCP_GetDLLVersion = 1200,
    FN_ZVTCP_GetErrorText = 1201,
    FN_ZVTCP_GetLastError = 1202,
    FN_ZVTCP_AddEventHandler = 1210,
    FN_ZVTCP_DelEventHandler = 1211,
    FN_ZVTCP_Detect = 1220,
    FN_ZVTCP_Connect = 1221,
    FN_ZVTCP_DisConnect = 1222,
    FN_ZVTCP_GetSocketList = 1223,
    FN_ZVTCP_GetSocketPara = 1224,
    FN_ZVTCP_SetSocketPara = 1225,
    FN_ZVTCP_GetSocketHnd = 1226,
    FN_ZVTCP_GetSocketState = 1227,
    FN_ZVTCP_Transceive = 1230,
    FN_ZVTCP_Transmit = 1231,
    FN_ZVTCP_Receive = 1232,
};

// Which operating-system platform the library runs on (OsPlatform).
enum ZVDM_OsPlatformCode : int {
    ZVDM_OS_UNKNOWN = 0,  // not determined, or none of the below (every POSIX system)
    ZVDM_OS_WIN95 = 1,
    ZVDM_OS_WIN98 = 2,
    ZVDM_OS_WINME = 3,
    ZVDM_OS_WINNT4 = 4,
    ZVDM_OS_WIN2000_OR_LATER = 5,
    ZVDM_OS_WINCE = 6,
};

// The parts of an operating-system version record the platform probe evaluates.
struct ZVDM_OsVersionRecord {
    static constexpr uint32_t kPlatform9x = 1;  // the 9x platform id
    static constexpr uint32_t kPlatformNT = 2;
    static constexpr uint32_t kPlatformCE = 3;
    uint32_t platformId = 0;
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
};

// Maps a version record to an OsPlatform code; any other platform id gives 0.
int MapOsPlatform(const ZVDM_OsVersionRecord& record);

// What the binding needs of the host system. The default implementation loads from the
// program's library folder and has no version record to offer (OsPlatform stays 0);
// tests inject their own.
class ZVDM_HostServices {
  public:
    virtual ~ZVDM_HostServices() = default;
    // fileName is a plain file name; null when the library cannot be loaded.
    virtual void* LoadLibrary(const std::string& fileName) = 0;
    virtual void* LookupFunction(void* library, const char* name) = 0;
    virtual void ReleaseLibrary(void* library) = 0;
    // false when the system has no such record.
    virtual bool QueryOsVersion(ZVDM_OsVersionRecord& record) = 0;
};

ZVDM_HostServices& DefaultHostServices();

class ZVDM_Base {
  public:
    enum PortLibrary { PORT_LIB_SERIAL = 0, PORT_LIB_USB = 1, PORT_LIB_TCP = 2 };

    // host: services for the transport binding; null selects DefaultHostServices(). It
    // must outlive the object.
    explicit ZVDM_Base(ZVDM_HostServices* host = nullptr);
    virtual ~ZVDM_Base();
    ZVDM_Base(const ZVDM_Base&) = delete;
    ZVDM_Base& operator=(const ZVDM_Base&) = delete;

    // Stores code as the last error and returns it unchanged.
    int StoreLastError(int code);
    int GetStoredLastError() const { return LastError; }

    // Entry point of a transport-library function, or null when the id is outside the
    // library's range, not one of its functions, or the library or function is missing.
    void* GetComLibFunction(unsigned id);
    void* GetUsbLibFunction(unsigned id);
    void* GetTcpLibFunction(unsigned id);

    // Sets OsPlatform from the host's version record (0 when there is none).
    void DetectOsPlatform();
    int GetOsPlatform() const { return OsPlatform; }

    // File name used in place of the default for one library (a plain file name, looked
    // for in the program's library folder); null or "" restores the default. Only before
    // the library is loaded: -106 afterwards.
    int SetPortLibFileName(PortLibrary library, const char* fileName);
    static const char* DefaultPortLibFileName(PortLibrary library);
    bool IsPortLibLoaded(PortLibrary library) const;

  protected:
    int LastError = 0;
    int OsPlatform = 0;

  private:
    struct Binding {
        void* handle = nullptr;
        std::vector<void*> entries;  // empty until first needed, then one per function
        std::string fileNameOverride;
    };
    void* Lookup(PortLibrary library, unsigned id);

    ZVDM_HostServices* host_;
    Binding bindings_[3];
};

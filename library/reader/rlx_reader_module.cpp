/*
 * Connects a reader to a serial port, a TCP socket or a USB device, reads and writes the settings
 * of that port, closes it again, and asks the connected reader to describe itself. Port-library
 * functions are looked up at run time; the port handle they yield is given to the protocol-library
 * reader, which host commands then use. PortTypeValue remembers the kind of port and decides which
 * library later calls go to, so the opening methods refuse to run while it is set. A port must be
 * opened, or attached with SetPortHandle, before its settings are read, it is closed or the reader
 * information is queried.
 */
#include "library/reader/rlx_reader_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"

namespace {

// The top four bits of a port handle tell its kind; a positive handle with none of them set, such
// as 5, is a serial port. The constant turns negative as an int, but its bit pattern, which is
// what the mask needs, stays the same.
constexpr int kPortKindBits = 0xF0000000;

// Statuses that count as an answer to an information query. Callers test for negative errors
// first, so false here means that the reader replied but did not serve the request, and they go on
// with another query.
bool IsInfoSuccess(int status) {
    return status == 0x00 || status == 0x84 || status == 0xF1;
}

// The whole text has to be a number: "12" gives 12, while "12x", an empty text and null return
// false and leave value untouched.
bool ParseDecimal(const char* text, int& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    value = static_cast<int>(v);
    return true;
}

// Callers take F from the library's own prototype with decltype, so the compiler checks the
// arguments of the later call. Nothing checks that the FN_ id belongs to the same function; keep
// the two names in step. A failed lookup stays null, and callers must test for it before calling.
template <typename F>
F Bind(void* entry) {
    return reinterpret_cast<F>(entry);
}

bool IsOneOf(unsigned value, std::initializer_list<unsigned> list) {
    for (unsigned v : list)
        if (v == value) return true;
    return false;
}

// The reader-information modes a reader type knows besides the common ones.
std::vector<uint8_t> OwnInfoModes(unsigned type, unsigned family) {
    // Two types of one family differ in their barcode engine.
    if (type == 398) return {0x03, 0x05, 0x10};
    if (type == 654) return {0x03, 0x05, 0x0B, 0x10};
    // Family 82, for example, adds 0x03, 0x04, 0x05 and 0x11 to the modes that QueryReaderInfo
    // appends for everyone. The two types tested above must return before this switch, which
    // cannot tell them apart.
    switch (family) {
        case 44:
        case 94:
            return {0x01, 0x03, 0x04, 0x10};
        case 43:
        case 91:
        case 47:
        case 101:
        case 120:
        case 95:
            return {0x03, 0x04, 0x05, 0x10};
        case 82:
        case 83:
            return {0x03, 0x04, 0x05, 0x11};
        case 85:
        case 89:
        case 111:
        case 114:
        case 116:
            return {0x03, 0x04, 0x05, 0x08, 0x11};
        case 113:
            return {0x03, 0x04, 0x05, 0x08, 0x10, 0x11};
        case 115:
            return {0x03, 0x04, 0x05, 0x08};
        case 140:
            return {0x03, 0x05, 0x09, 0x0B, 0x10};
        case 396:
        case 652:
            return {0x05, 0x09, 0x0B, 0x10};
        case 20:
        case 86:
            return {0x04, 0x05};
        case 45:
        case 77:
            return {0x04, 0x05, 0x10};
        case 46:
        case 61:
        case 80:
        case 81:
            return {0x04};
        case 50:
            return {0x04, 0x10};
        case 54:
        case 130:
        case 131:
            return {0x10};
        case 62:
        case 63:
            return {0x05, 0x0A, 0x10};
        case 64:
            return {0x04, 0x05, 0x09, 0x10};
        case 84:
            return {0x04, 0x06, 0x07, 0x10};
        case 100:
            return {0x04, 0x05, 0x06, 0x07, 0x10};
        // A family without an entry is no error: it is asked the common modes alone.
        default:
            return {};
    }
}

// Readers of these families list their peripheral devices (mode 0x61).
bool HasPeripheralBus(unsigned family) {
    return IsOneOf(family, {43, 44, 47, 91, 130, 131});
}

}  // namespace

// The protocol-library reader starts without a port (0). A failure is not reported here: the
// handle stays unset, and the opening methods try again through EnsureReaderHandle.
ZVDM_RLXReaderModule::ZVDM_RLXReaderModule(ZVDM_HostServices* host) : ZVDM_RLXReader(host) {
    const int handle = ZVRLX_NewReader(0);
    if (handle > 0) {
        SetReaderHandle(handle);
        ZVRLX_SetReaderPara(handle, "LOGPROT", "1");
    }
}

// Releases the protocol-library reader without calling ClosePort, so close the port before the
// object goes.
ZVDM_RLXReaderModule::~ZVDM_RLXReaderModule() {
    const int handle = GetReaderHandle();
    if (handle > 0) {
        ZVRLX_SetReaderPara(handle, "LOGPROT", "0");
        ZVRLX_DeleteReader(handle);
    }
}

// Makes up for a constructor that got no reader handle, and does nothing when one exists. It sets
// LOGPROT just as the constructor does, so that a late handle is configured alike. The error is
// returned but not recorded; callers pass it to Fail. A handle of 0 from the library becomes
// ZVDM_ERR_NO_READER_HANDLE, so a negative result is the one sign of failure.
int ZVDM_RLXReaderModule::EnsureReaderHandle(int portHandle) {
    if (GetReaderHandle() != 0) return 0;
    const int handle = ZVRLX_NewReader(portHandle);
    if (handle <= 0) return handle < 0 ? handle : ZVDM_ERR_NO_READER_HANDLE;
    SetReaderHandle(handle);
    ZVRLX_SetReaderPara(handle, "LOGPROT", "1");
    return 0;
}

// ---- opening ----------------------------------------------------------------------------

int ZVDM_RLXReaderModule::OpenSerialPort(int portNumber) {
    if (PortTypeValue != ZVDM_PORT_NONE) return Fail(ZVDM_ERR_ALREADY_CONNECTED);
    // The number becomes a device path in the serial library: nothing outside the range.
    if (portNumber < 1 || portNumber > 256) return Fail(ZVDM_ERR_PARAMETER);
    auto getPortHnd = Bind<decltype(&ZVCOM_GetPortHnd)>(GetComLibFunction(FN_ZVCOM_GetPortHnd));
    auto openPort = Bind<decltype(&ZVCOM_OpenPort)>(GetComLibFunction(FN_ZVCOM_OpenPort));
    auto closePort = Bind<decltype(&ZVCOM_ClosePort)>(GetComLibFunction(FN_ZVCOM_ClosePort));
    auto setPortPara = Bind<decltype(&ZVCOM_SetPortPara)>(GetComLibFunction(FN_ZVCOM_SetPortPara));
    if (!getPortHnd || !openPort || !closePort || !setPortPara) return Fail(ZVDM_ERR_NULL_POINTER);

    // The range check above limits the text to three digits and the terminating zero.
    char number[8];
    std::snprintf(number, sizeof number, "%d", portNumber);
    // A port that is already open in the serial library is shared instead of opened twice.
    // openedHere keeps the two cases apart, so that the error path below does not close a port
    // somebody else is using.
    int portHandle = getPortHnd(number);
    bool openedHere = false;
    if (portHandle < 1) {
        portHandle = openPort(number);
        if (portHandle < 0) return Fail(portHandle);
        if (portHandle == 0) return Fail(ZVDM_ERR_NO_PORT_HANDLE);
        openedHere = true;
    }
    if (int rc = EnsureReaderHandle(0); rc < 0) {
        if (openedHere) closePort(portHandle);
        return Fail(rc);
    }
    if (int rc = SetPortHandle(portHandle); rc < 0) return rc;  // the port stays open
    PortTypeValue = ZVDM_PORT_SERIAL;
    static const char* const kDefaults[][2] = {{"BAUD", "38400"}, {"FRAME", "8E1"}, {"TIMEOUT", "3000"}};
    // The first refused setting ends the loop with its error. PortTypeValue is already set by
    // then, so the object counts as connected and ClosePort can release the port.
    for (const auto& setting : kDefaults)
        if (int rc = setPortPara(portHandle, setting[0], setting[1]); rc < 0) return Fail(rc);
    SetLastResult(0);
    return 0;
}

int ZVDM_RLXReaderModule::OpenTcpConnection(const char* hostAddress, int port) {
    if (!hostAddress) return Fail(ZVDM_ERR_NULL_POINTER);
    if (PortTypeValue != ZVDM_PORT_NONE) return Fail(ZVDM_ERR_ALREADY_CONNECTED);
    if (port < 1 || port > 65535) return Fail(ZVDM_ERR_PARAMETER);
    auto getSocketHnd = Bind<decltype(&ZVTCP_GetSocketHnd)>(GetTcpLibFunction(FN_ZVTCP_GetSocketHnd));
    auto connect = Bind<decltype(&ZVTCP_Connect)>(GetTcpLibFunction(FN_ZVTCP_Connect));
    auto disconnect = Bind<decltype(&ZVTCP_DisConnect)>(GetTcpLibFunction(FN_ZVTCP_DisConnect));
    if (!getSocketHnd || !connect || !disconnect) return Fail(ZVDM_ERR_NULL_POINTER);

    // Unlike a serial port, an existing socket to the same address and port is not shared. Past
    // this check the socket is one made here, which is why the error paths below disconnect it
    // without an openedHere flag.
    if (getSocketHnd(hostAddress, port) >= 1) return Fail(ZVDM_ERR_PORT_IN_USE);
    const int socket = connect(hostAddress, port);
    if (socket < 0) return Fail(socket);
    if (socket == 0) return Fail(ZVDM_ERR_NO_PORT_HANDLE);
    if (int rc = EnsureReaderHandle(0); rc < 0) {
        disconnect(socket);
        return Fail(rc);
    }
    // A connection the protocol library does not know would look open and answer nothing.
    if (int rc = SetPortHandle(socket); rc < 0) {
        // SetPortHandle has already recorded rc as the last result, so it is returned without
        // another Fail.
        disconnect(socket);
        return rc;
    }
    PortTypeValue = ZVDM_PORT_TCP;
    SetLastResult(0);
    return 0;
}

int ZVDM_RLXReaderModule::OpenUsbDevice(uint32_t deviceId) {
    if (PortTypeValue != ZVDM_PORT_NONE) return Fail(ZVDM_ERR_ALREADY_CONNECTED);
    auto getDeviceHnd = Bind<decltype(&ZVUSB_GetDeviceHnd)>(GetUsbLibFunction(FN_ZVUSB_GetDeviceHnd));
    auto openDevice = Bind<decltype(&ZVUSB_OpenDevice)>(GetUsbLibFunction(FN_ZVUSB_OpenDevice));
    auto closeDevice = Bind<decltype(&ZVUSB_CloseDevice)>(GetUsbLibFunction(FN_ZVUSB_CloseDevice));
    auto scanAndOpen = GetUsbLibFunction(FN_ZVUSB_ScanAndOpen);
    auto scan = Bind<decltype(&ZVUSB_Scan)>(GetUsbLibFunction(FN_ZVUSB_Scan));
    auto scanListSize = Bind<decltype(&ZVUSB_GetScanListSize)>(GetUsbLibFunction(FN_ZVUSB_GetScanListSize));
    auto scanListPara = Bind<decltype(&ZVUSB_GetScanListPara)>(GetUsbLibFunction(FN_ZVUSB_GetScanListPara));
    auto clearScanList = GetUsbLibFunction(FN_ZVUSB_ClearScanList);
    auto getDevicePara = GetUsbLibFunction(FN_ZVUSB_GetDevicePara);
    if (!getDeviceHnd || !openDevice || !closeDevice || !scanAndOpen || !scan || !scanListSize ||
        !scanListPara || !clearScanList || !getDevicePara)
        return Fail(ZVDM_ERR_NULL_POINTER);

    int portHandle = 0;
    bool openedHere = false;
    // A given id may belong to a device that is already open, and its handle is then reused.
    // Otherwise a scan runs before the open; its result is not examined, because openDevice
    // reports whether the device could be reached. Id 0 means the first device of the scan list.
    if (deviceId != 0) {
        portHandle = getDeviceHnd(deviceId);
        if (portHandle < 1) {
            scan(ZVUSB_SCAN_ALL, 0);
            portHandle = openDevice(deviceId);
            if (portHandle < 0) return Fail(portHandle);
            openedHere = true;
        }
    } else {
        if (int rc = scan(ZVUSB_SCAN_ALL, 0); rc < 0) return Fail(rc);
        // Handing handle 0 to the protocol library would only fail every later command.
        if (scanListSize() < 1) return Fail(ZVDM_ERR_NO_READER_FOUND);
        char text[32] = {};
        if (int rc = scanListPara(0, "Device-ID", text, sizeof text); rc < 0) return Fail(rc);
        char* end = nullptr;
        // The list gives the id as hexadecimal text: "1A2B" becomes 6699. Trailing characters, an
        // id of 0 and a value above 32 bits are refused; the last test matters where unsigned long
        // has 64 bits, since the cast below would cut the id to that of another device.
        const unsigned long id = std::strtoul(text, &end, 16);
        if (end == text || *end != '\0' || id == 0 || id > 0xFFFFFFFFul)
            return Fail(ZVDM_ERR_NO_READER_FOUND);
        portHandle = openDevice(static_cast<uint32_t>(id));
        if (portHandle < 0) return Fail(portHandle);
        openedHere = true;
    }
    if (portHandle == 0) return Fail(ZVDM_ERR_NO_PORT_HANDLE);
    if (int rc = EnsureReaderHandle(portHandle); rc < 0) {
        if (openedHere) closeDevice(portHandle);
        return Fail(rc);
    }
    // Needed although EnsureReaderHandle was given the port: with a reader left from the
    // constructor it returns at once and never looks at its argument.
    if (int rc = SetPortHandle(portHandle); rc < 0) {
        if (openedHere) closeDevice(portHandle);
        return rc;
    }
    PortTypeValue = ZVDM_PORT_USB;
    SetLastResult(0);
    return 0;
}

// ---- closing ------------------------------------------------------------------------------

int ZVDM_RLXReaderModule::ClosePort() {
    if (PortTypeValue == ZVDM_PORT_NONE) return Fail(ZVDM_ERR_NOT_CONNECTED);
    const int ownHandle = GetReaderHandle();
    int portHandle = 0;
    if (ownHandle > 0) {
        if (int rc = ReadLibraryPortHandle(portHandle); rc < 0) return Fail(rc);
        // The protocol library no longer has a port for this reader, so there is nothing to close.
        // The port type is cleared all the same, so that a new port can be opened afterwards.
        if (portHandle < 1) {
            PortTypeValue = ZVDM_PORT_NONE;
            return Fail(ZVDM_ERR_NOT_CONNECTED);
        }
    }

    // Another protocol-library reader on the same port keeps it open.
    bool shared = false;
    // The list is walked by handing back the previous handle, starting from 0, until no positive
    // handle comes. This reader is in the list too and must be skipped, or it would find its own
    // port and never close it.
    for (int other = ZVRLX_GetReaderList(0); other > 0; other = ZVRLX_GetReaderList(other)) {
        if (other == ownHandle) continue;
        char text[32] = {};
        if (ZVRLX_GetReaderPara(other, "PortHnd", text, sizeof text) < 0) break;
        int otherPort = 0;
        if (ParseDecimal(text, otherPort) && otherPort == portHandle) {
            shared = true;
            break;
        }
    }

    int result = 0;
    int rescan = 0;
    if (!shared) {
        switch (PortTypeValue) {
            case ZVDM_PORT_SERIAL: {
                auto closePort = Bind<decltype(&ZVCOM_ClosePort)>(GetComLibFunction(FN_ZVCOM_ClosePort));
                if (!closePort) return Fail(ZVDM_ERR_NULL_POINTER);
                closePort(portHandle);
                break;
            }
            case ZVDM_PORT_TCP: {
                auto disconnect = Bind<decltype(&ZVTCP_DisConnect)>(GetTcpLibFunction(FN_ZVTCP_DisConnect));
                if (!disconnect) return Fail(ZVDM_ERR_NULL_POINTER);
                const int rc = disconnect(portHandle);
                if (rc > 0) result = rc;
                break;
            }
            case ZVDM_PORT_USB: {
                auto closeDevice =
                    Bind<decltype(&ZVUSB_CloseDevice)>(GetUsbLibFunction(FN_ZVUSB_CloseDevice));
                auto scan = Bind<decltype(&ZVUSB_Scan)>(GetUsbLibFunction(FN_ZVUSB_Scan));
                if (closeDevice) closeDevice(portHandle);
                // The device is closed whatever the rescan says; its failure is still told.
                if (scan) rescan = scan(ZVUSB_SCAN_NEW, 0);
                break;
            }
            default:
                break;
        }
    }
    PortTypeValue = ZVDM_PORT_NONE;
    // The base version is called by name because it changes the library's port handle without the
    // override's handling of PortTypeValue, which was cleared above.
    if (ownHandle > 0) ZVDM_RLXReader::SetPortHandle(0);
    // By now the port is closed and the state reset, so a negative result from here does not mean
    // that the reader is still connected.
    if (rescan < 0) return Fail(rescan);
    SetLastResult(0);
    return result;
}

// PortTypeValue settles the usual case. Without it the library's handle is asked, which covers a
// port set there and not through this object, but just for kinds that carry a kind bit: a plain
// serial handle such as 3 gives false. The last result is left alone, as ReadLibraryPortHandle
// does not touch it.
bool ZVDM_RLXReaderModule::IsConnected() {
    if (PortTypeValue != ZVDM_PORT_NONE) return true;
    int portHandle = 0;
    if (GetReaderHandle() == 0 || ReadLibraryPortHandle(portHandle) < 0) return false;
    return portHandle > 0 && (portHandle & (ZVDM_PORT_USB_BIT | ZVDM_PORT_TCP_BIT | ZVDM_PORT_PI_BIT)) != 0;
}

// Hands the port to the protocol library first and derives PortTypeValue from the handle's bits
// only if that succeeded, so a refused handle leaves the old type in place. Errors are already
// recorded on return. A handle of 0 or less detaches the reader. That case must be tested first,
// because a negative handle has its top bit set and would be taken for one with a kind.
int ZVDM_RLXReaderModule::SetPortHandle(int portHandle) {
    if (int rc = ZVDM_RLXReader::SetPortHandle(portHandle); rc < 0) return Fail(rc);
    if (portHandle <= 0)
        PortTypeValue = ZVDM_PORT_NONE;
    else if ((portHandle & kPortKindBits) == 0)
        PortTypeValue = ZVDM_PORT_SERIAL;
    else if (portHandle & ZVDM_PORT_USB_BIT)
        PortTypeValue = ZVDM_PORT_USB;
    else if (portHandle & ZVDM_PORT_TCP_BIT)
        PortTypeValue = ZVDM_PORT_TCP;
    else if (portHandle & ZVDM_PORT_PI_BIT)
        PortTypeValue = ZVDM_PORT_PERIPHERAL;
    else
        PortTypeValue = ZVDM_PORT_NONE;
    return 0;
}

// ---- port settings ------------------------------------------------------------------------

int ZVDM_RLXReaderModule::ReadPortSettingText(const char* name, char* value, size_t size, int wrongPortType) {
    if (!name || !value) return Fail(ZVDM_ERR_NULL_POINTER);
    int portHandle = 0;
    if (PortTypeValue == ZVDM_PORT_NONE) return Fail(ZVDM_ERR_NOT_CONNECTED);
    if (GetReaderHandle() != 0) {
        if (int rc = ReadLibraryPortHandle(portHandle); rc < 0) return Fail(rc);
    }
    if (portHandle < 0) return Fail(ZVDM_ERR_NOT_CONNECTED);
    auto getPortPara = Bind<decltype(&ZVCOM_GetPortPara)>(GetComLibFunction(FN_ZVCOM_GetPortPara));
    auto getDevicePara = Bind<decltype(&ZVUSB_GetDevicePara)>(GetUsbLibFunction(FN_ZVUSB_GetDevicePara));
    auto getSocketPara = Bind<decltype(&ZVTCP_GetSocketPara)>(GetTcpLibFunction(FN_ZVTCP_GetSocketPara));
    // All three libraries have to be bound, whichever kind of port is open.
    if (!getPortPara || !getDevicePara || !getSocketPara) return Fail(ZVDM_ERR_NULL_POINTER);
    int rc;
    switch (PortTypeValue) {
        case ZVDM_PORT_SERIAL:
            rc = getPortPara(portHandle, name, value, size);
            break;
        case ZVDM_PORT_USB:
            // ExclusiveAccess is read with handle 0, the same handle WritePortSettingText uses to
            // set it, so that both reach the same value.
            rc = getDevicePara(std::strcmp(name, "ExclusiveAccess") == 0 ? 0 : portHandle, name, value, size);
            break;
        case ZVDM_PORT_TCP:
            rc = getSocketPara(portHandle, name, value, size);
            break;
        default:
            return Fail(wrongPortType);
    }
    if (rc < 0) return Fail(rc);
    SetLastResult(0);
    return 0;
}

int ZVDM_RLXReaderModule::ReadPortSetting(const char* name, char* value, size_t size) {
    return ReadPortSettingText(name, value, size, ZVDM_ERR_UNSUPPORTED);
}

// Conversion stops at the first character that is not part of a number: "8E1" gives 8, and a text
// without a leading number gives 0, still with result 0. On failure value keeps its old content.
int ZVDM_RLXReaderModule::ReadPortSetting(const char* name, int& value) {
    char text[64] = {};
    if (int rc = ReadPortSettingText(name, text, sizeof text, ZVDM_ERR_UNSUPPORTED_DRIVER); rc < 0) return rc;
    value = std::atoi(text);
    return 0;
}

// textForm tells which public overload called. Only the text form accepts PortPrefix, which is
// ignored with result 0 and leaves the last result as it was, sends SetRTS and SetDTR as port
// commands, and can write to a peripheral port. Unlike reading, a positive library result is
// passed on to the caller.
int ZVDM_RLXReaderModule::WritePortSettingText(const char* name, const char* value, bool textForm) {
    if (!name || !value) return Fail(ZVDM_ERR_NULL_POINTER);
    if (textForm && std::strcmp(name, "PortPrefix") == 0) return 0;
    // Handled before the connection check, so it can be set while no port is open.
    if (std::strcmp(name, "ExclusiveAccess") == 0) {
        auto setDevicePara = Bind<decltype(&ZVUSB_SetDevicePara)>(GetUsbLibFunction(FN_ZVUSB_SetDevicePara));
        if (!setDevicePara) return Fail(ZVDM_ERR_NULL_POINTER);
        const int rc = setDevicePara(0, name, value);
        SetLastResult(rc);
        return rc;
    }
    if (PortTypeValue == ZVDM_PORT_NONE) return Fail(ZVDM_ERR_NOT_CONNECTED);
    int portHandle = 0;
    if (GetReaderHandle() != 0) {
        if (int rc = ReadLibraryPortHandle(portHandle); rc < 0) return Fail(rc);
    }
    int rc;
    switch (PortTypeValue) {
        case ZVDM_PORT_SERIAL:
            if (textForm && (std::strcmp(name, "SetRTS") == 0 || std::strcmp(name, "SetDTR") == 0)) {
                auto doPortCmd = Bind<decltype(&ZVCOM_DoPortCmd)>(GetComLibFunction(FN_ZVCOM_DoPortCmd));
                if (!doPortCmd) return Fail(ZVDM_ERR_NULL_POINTER);
                rc = doPortCmd(portHandle, name, value);
            } else {
                auto setPortPara =
                    Bind<decltype(&ZVCOM_SetPortPara)>(GetComLibFunction(FN_ZVCOM_SetPortPara));
                if (!setPortPara) return Fail(ZVDM_ERR_NULL_POINTER);
                rc = setPortPara(portHandle, name, value);
            }
            break;
        case ZVDM_PORT_USB: {
            auto setDevicePara =
                Bind<decltype(&ZVUSB_SetDevicePara)>(GetUsbLibFunction(FN_ZVUSB_SetDevicePara));
            if (!setDevicePara) return Fail(ZVDM_ERR_NULL_POINTER);
            rc = setDevicePara(portHandle, name, value);
            break;
        }
        case ZVDM_PORT_TCP: {
            auto setSocketPara =
                Bind<decltype(&ZVTCP_SetSocketPara)>(GetTcpLibFunction(FN_ZVTCP_SetSocketPara));
            if (!setSocketPara) return Fail(ZVDM_ERR_NULL_POINTER);
            rc = setSocketPara(portHandle, name, value);
            break;
        }
        case ZVDM_PORT_PERIPHERAL:
            if (!textForm) return Fail(ZVDM_ERR_UNSUPPORTED);
            rc = ZVRLX_PI_SetPortPara(GetReaderHandle(), name, value);
            break;
        default:
            return Fail(ZVDM_ERR_UNSUPPORTED);
    }
    SetLastResult(rc);
    return rc;
}

int ZVDM_RLXReaderModule::WritePortSetting(const char* name, const char* value) {
    return WritePortSettingText(name, value, true);
}

int ZVDM_RLXReaderModule::WritePortSetting(const char* name, int value) {
    // The longest int, -2147483648, takes 11 characters and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePortSettingText(name, text, false);
}

// ---- reader information ---------------------------------------------------------------------

int ZVDM_RLXReaderModule::AskReaderInfoMode(uint8_t mode) {
    if (int rc = SetUInt8(ZVDM_AID_READER_INFO_MODE, mode); rc < 0) return Fail(rc);
    return SendCommand(0x66);
}

// Asks for everything at once with mode 0xFF and falls back to single modes if the reader does not
// serve that. Returns a pointer to this object's own Info, which the next query clears, or null
// with the reason in the last result. After null, Info may hold part of the data.
ReaderInfo* ZVDM_RLXReaderModule::QueryReaderInfo(int frame) {
    Info.Clear();
    // This is the type stored before the query, since Info has just been cleared. It decides the
    // frame of the first command, when the reader has not yet said what it is.
    const unsigned storedFamily = ReaderTypeFamily(GetReaderType());
    // These readers speak only the advanced frame.
    if (IsOneOf(storedFamily, {44, 94, 140, 141, 142, 396, 652})) frame = ZVDM_FRAME_ADVANCED;
    SetProtocolFrame(frame);

    int result = AskReaderInfoMode(0xFF);
    if (result < 0) return nullptr;
    // The reader wants authentication first, so single modes are not tried; the status stays as
    // the last result for the caller to see.
    if (result == ZVDM_STATUS_AUTH_REQUIRED) return nullptr;
    if (IsInfoSuccess(result)) {
        if (!IsOneOf(storedFamily, {11, 12, 31, 33, 80, 81})) SetProtocolFrame(ZVDM_FRAME_ADVANCED);
        SetLastResult(0);
        return &Info;
    }

    // The reader does not know mode 0xFF: its type from mode 0x00 or the version query,
    // then its family's modes one by one.
    result = AskReaderInfoMode(0x00);
    if (result < 0) return nullptr;
    if (IsInfoSuccess(result)) {
        if (ApplyReaderType(Info.GetReaderType()) < 0) return nullptr;
    } else {
        result = SendCommand(0x65);
        if (result < 0) return nullptr;
        if (IsInfoSuccess(result)) {
            // The version answer stands in for mode 0x00. Its first 11 bytes fill the same record,
            // and byte 4 is the reader type: 0x5B there means type 91. The block must be marked
            // valid, because GetReaderInfoType gives 0 while it counts as unread.
            uint8_t version[16] = {};
            if (int rc = GetBytes(ZVDM_AID_RFC_INFO, version, 16); rc < 0) {
                SetLastResult(rc);
                return nullptr;
            }
            std::memcpy(Info.RfcInfo.data(), version, 11);
            Info.SetModeValid(0x00, true);
            if (ApplyReaderType(Info.RfcInfo[4]) < 0) return nullptr;
        }
    }

    const unsigned type = GetReaderInfoType();
    // The test now uses the type just reported, not the stored family, and it comes before the
    // mode queries so that they already go out in the chosen frame.
    if (!IsOneOf(type, {11, 12, 31, 32, 33, 80, 81})) SetProtocolFrame(ZVDM_FRAME_ADVANCED);
    Info.TypeSetMarker = 1;

    const unsigned family = ReaderTypeFamily(type);
    std::vector<uint8_t> modes = OwnInfoModes(type, family);
    for (uint8_t mode : {0x12, 0x15, 0x16, 0x40, 0x41, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57})
        modes.push_back(mode);
    if (family == 142) modes.push_back(0x58);
    modes.push_back(0x60);
    if (HasPeripheralBus(family)) modes.push_back(0x61);
    modes.push_back(0x80);

    for (uint8_t mode : modes) {
        result = AskReaderInfoMode(mode);
        // Only a negative error ends the query. A status by which the reader declines one mode is
        // passed over, and the remaining modes are still asked.
        if (result < 0) return nullptr;
        // These readers list their peripheral bus even when it is empty, and the device
        // map follows the list.
        if (mode == 0x61 && IsInfoSuccess(result)) UpdatePeripheralDevices();
    }
    // The last mode asked may have been declined, and its status would otherwise remain as the
    // result of a query that succeeded.
    SetLastResult(0);
    return &Info;
}

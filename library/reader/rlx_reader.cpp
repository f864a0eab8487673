/*
 * Sets up a reader object's memory banks and gives callers its last result, message texts,
 * protocol-library settings and attached peripheral devices. Results are negative for errors and
 * zero or positive otherwise, and SetLastResult files them under two data-store values that
 * GetLastError and GetLastStatus read back. Text lookups pick the library that owns a code by its
 * numeric range. Port handle and frame setting are not cached here: they travel as text to and
 * from the protocol library under the current reader handle. The peripheral map is derived from
 * the Info record, so that record has to be filled before UpdatePeripheralDevices is called.
 */
#include "library/reader/rlx_reader.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"
#include "platform/zvtcp.h"
#include "platform/zvusb.h"

namespace {

// Sizes of the banks the reader uses.
constexpr size_t kCfgBankSize = 9216;       // banks 3, 4 and the CfgMask 30: 144 blocks of 64
constexpr size_t kAccBankSize = 8192;       // banks 5 and 6
constexpr size_t kProtocolBankSize = 6144;  // bank 10: 192 blocks of 32

// The protocol library's texts are fetched into a buffer of this size.
constexpr size_t kProtocolTextSize = 1024;

// Decimal text to int; false for anything else than an optional sign and digits.
bool ParseDecimal(const char* text, int& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Without a digit strtol leaves end at the start, and a trailing character such as the x in
    // "12x" leaves it short of the terminator. Both are refused, and value then keeps what the
    // caller put there.
    if (end == text || *end != '\0') return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

ZVDM_RLXReader::ZVDM_RLXReader(ZVDM_HostServices* host)
    : ZVDM_DataBase(host),
      Transponders(*this),
      ReceiveBuffer(kReceiveBufferSize, 0),
      ChannelAnalyzeBuffer(kChannelAnalyzeBufferSize, 0) {
    Info.Clear();
    Diagnostic.Clear();
    SetBlockCount(3, 64);
    SetBlockCount(4, 64);
    SetBlockCount(5, 128);
    SetBlockCount(6, 128);
    SetBlockCount(10, 128);
    SetReaderFamily("RLX");
    // The banks get their full size, zero-filled, up front. GetParameterSlots checks its range
    // against the size of bank 10, so a smaller bank would turn reads into boundary errors.
    Bank(3)->assign(kCfgBankSize, 0);
    Bank(4)->assign(kCfgBankSize, 0);
    Bank(30)->assign(kCfgBankSize, 0);
    Bank(5)->assign(kAccBankSize, 0);
    Bank(6)->assign(kAccBankSize, 0);
    Bank(10)->assign(kProtocolBankSize, 0);
}

ZVDM_RLXReader::~ZVDM_RLXReader() {
    // Peripheral devices are created with a reference to this reader, so they are destroyed here,
    // while its other members and its base still exist.
    ParameterNamespaceMap.clear();
    PeripheralDeviceMap.clear();
}

// ---- last result ------------------------------------------------------------------------

void ZVDM_RLXReader::SetLastResult(int code) {
    // Error and status exclude each other: setting one zeroes the other, so a stale error can't
    // outlive a later success. A status keeps just its low byte, so 0x0184 would be stored as
    // 0x84.
    if (code < 0) {
        SetUInt32(ZVDM_AID_LAST_ERROR, static_cast<uint32_t>(code));
        SetUInt8(ZVDM_AID_LAST_STATUS, 0);
        StoreLastError(code);
    } else {
        SetUInt8(ZVDM_AID_LAST_STATUS, static_cast<uint8_t>(code & 0xFF));
        SetUInt32(ZVDM_AID_LAST_ERROR, 0);
        StoreLastError(0);
    }
}

int ZVDM_RLXReader::GetLastError() {
    uint32_t value = 0;
    const int rc = GetUInt32(ZVDM_AID_LAST_ERROR, &value);
    if (rc < 0) return Fail(rc);
    // The cast back to signed undoes the unsigned storage: -121 is held as 0xFFFFFF87 and comes
    // out as -121 again.
    return static_cast<int32_t>(value);
}

int ZVDM_RLXReader::GetLastStatus() {
    uint8_t value = 0;
    const int rc = GetUInt8(ZVDM_AID_LAST_STATUS, &value);
    if (rc < 0) return Fail(rc);
    return value;
}

int ZVDM_RLXReader::ReservedOperation(int) {
    return Fail(ZVDM_ERR_UNSUPPORTED);
}

// ---- texts --------------------------------------------------------------------------------

int ZVDM_RLXReader::GetErrorText(char* buffer, size_t size, int code) {
    if (!buffer || size == 0) return ZVDM_ERR_NULL_POINTER;
    if (code == 0) {
        std::snprintf(buffer, size, "%s", "OK");
        return 0;
    }
    if (code >= -999 && code <= -100) return ErrorCodeToText(buffer, size, code);

    using TextFunction = int (*)(int, char*, size_t);
    TextFunction portText = nullptr;
    // Kept apart from portText so that a code in a known range whose library function could not be
    // obtained (null pointer error) differs from a code in no range at all.
    bool portRange = true;
    // Unsigned arithmetic lets one comparison test both ends of the USB system range: 0xE0000001
    // plus 0x1FFFFFFF wraps to 0 and 0xE8001000 gives 0x08000FFF, while 0xE0000000 gives
    // 0xFFFFFFFF and falls outside.
    const uint32_t asUnsigned = static_cast<uint32_t>(code);
    if (code >= -1099 && code <= -1000)
        portText = reinterpret_cast<TextFunction>(GetComLibFunction(FN_ZVCOM_GetErrorText));
    else if (code >= -1199 && code <= -1100)
        portText = reinterpret_cast<TextFunction>(GetUsbLibFunction(FN_ZVUSB_GetErrorText));
    else if (code >= -1299 && code <= -1200)
        portText = reinterpret_cast<TextFunction>(GetTcpLibFunction(FN_ZVTCP_GetErrorText));
    else if (code >= -4099 && code <= -4001)
        return ZVRLX_GetErrorText(code, buffer, size);
    else if (asUnsigned + 0x1FFFFFFFu <= 0x08000FFFu)  // 0xE0000001..0xE8001000: USB system codes
        portText = reinterpret_cast<TextFunction>(GetUsbLibFunction(FN_ZVUSB_GetErrorText));
    else
        portRange = false;

    if (portRange) {
        if (!portText) return ZVDM_ERR_NULL_POINTER;
        return portText(code, buffer, size);
    }
    // A code of no range: the library's "unknown error code" text.
    ErrorCodeToText(buffer, size, code);
    return ZVDM_ERR_UNKNOWN_ERROR_CODE;
}

// The pointer stays valid for the thread's lifetime, but the next call on the same thread
// overwrites the text, so copy it to keep it. The result of the buffer version is ignored;
// clearing first means a lookup that writes nothing yields "".
const char* ZVDM_RLXReader::GetErrorText(int code) {
    // One buffer per thread: the wizard and the update worker share the reader object.
    thread_local char text[kTextSize];
    std::memset(text, 0, sizeof text);
    GetErrorText(text, sizeof text, code);
    return text;
}

int ZVDM_RLXReader::GetStatusText(char* buffer, size_t size, int status) {
    if (!buffer || size == 0) return ZVDM_ERR_NULL_POINTER;
    return ZVRLX_GetStatusText(status, buffer, size);
}

const char* ZVDM_RLXReader::GetStatusText(int status) {
    // Separate from the error-text buffer, so one error text and one status text can be used side
    // by side.
    thread_local char text[kTextSize];
    std::memset(text, 0, sizeof text);
    GetStatusText(text, sizeof text, status);
    return text;
}

int ZVDM_RLXReader::GetLastProtocolText(const char* kind, char* out, size_t size) {
    if (!kind || !out) return ZVDM_ERR_NULL_POINTER;
    const int handle = GetReaderHandle();
    if (handle == 0) return Fail(ZVDM_ERR_NO_READER_HANDLE);
    char text[kProtocolTextSize] = {};
    int rc;
    if (strcasecmp(kind, "SEND") == 0)
        rc = ZVRLX_GetLastSendProt(handle, text, sizeof text, 1);
    else if (strcasecmp(kind, "SENDSTR") == 0)
        rc = ZVRLX_GetReaderPara(handle, "SENDSTR", text, sizeof text);
    else if (strcasecmp(kind, "REC") == 0)
        rc = ZVRLX_GetLastRecProt(handle, text, sizeof text, 1);
    else if (strcasecmp(kind, "RECSTR") == 0)
        rc = ZVRLX_GetReaderPara(handle, "RECSTR", text, sizeof text);
    else
        return Fail(ZVDM_ERR_PARAMETER);
    if (rc < 0) return Fail(rc);
    // Forces an end inside the buffer, so that strlen can't run past it whatever the library
    // wrote.
    text[sizeof text - 1] = '\0';
    const size_t length = std::strlen(text);
    if (size == 0) return Fail(ZVDM_ERR_BUFFER_LENGTH);
    // The terminator needs room too: with size 10, a text of 10 characters is cut to 9 plus the
    // zero. The caller gets the shortened text together with the length error.
    if (length >= size) {
        std::memcpy(out, text, size - 1);
        out[size - 1] = '\0';
        return Fail(ZVDM_ERR_BUFFER_LENGTH);
    }
    std::memcpy(out, text, length + 1);
    SetLastResult(0);
    return 0;
}

// ---- protocol-library settings ------------------------------------------------------------

int ZVDM_RLXReader::ReadLibraryPortHandle(int& portHandle) {
    portHandle = 0;
    char text[32] = {};
    const int rc = ZVRLX_GetReaderPara(GetReaderHandle(), "PortHnd", text, sizeof text);
    if (rc < 0) return rc;
    // Text that is no number counts as port handle 0 and not as a failure; only a negative library
    // result is passed on as an error.
    if (!ParseDecimal(text, portHandle)) portHandle = 0;
    return 0;
}

int ZVDM_RLXReader::SetPortHandle(int portHandle) {
    const int handle = GetReaderHandle();
    if (handle == 0) return Fail(ZVDM_ERR_NO_READER_HANDLE);
    char text[16];
    std::snprintf(text, sizeof text, "%d", portHandle);
    const int rc = ZVRLX_SetReaderPara(handle, "PortHnd", text);
    if (rc < 0) return Fail(rc);
    return 0;
}

int ZVDM_RLXReader::GetPortHandle() {
    if (GetReaderHandle() == 0) return Fail(ZVDM_ERR_NO_READER_HANDLE);
    int portHandle = 0;
    const int rc = ReadLibraryPortHandle(portHandle);
    if (rc < 0) return Fail(rc);
    return portHandle;
}

int ZVDM_RLXReader::SetProtocolFrame(int frame) {
    const char* value = nullptr;
    if (frame == ZVDM_FRAME_STANDARD)
        value = "STANDARD";
    else if (frame == ZVDM_FRAME_ADVANCED)
        value = "ADVANCED";
    else
        return Fail(ZVDM_ERR_PARAMETER);
    return ZVRLX_SetReaderPara(GetReaderHandle(), "FRAMESUPPORT", value);
}

int ZVDM_RLXReader::GetProtocolFrame() {
    char text[32] = {};
    const int rc = ZVRLX_GetReaderPara(GetReaderHandle(), "FRAMESUPPORT", text, sizeof text);
    if (rc < 0) return Fail(rc);
    if (std::strcmp(text, "STANDARD") == 0) {
        SetLastResult(0);
        return ZVDM_FRAME_STANDARD;
    }
    if (std::strcmp(text, "ADVANCED") == 0) {
        SetLastResult(0);
        return ZVDM_FRAME_ADVANCED;
    }
    return Fail(ZVDM_ERR_PARAMETER);
}

int ZVDM_RLXReader::GetParameterSlots(int count, uint32_t* words, size_t capacity) {
    if (count < 0 || count > 8) return ZVDM_ERR_PARAMETER;
    if (count == 0) return 0;
    if (!words) return ZVDM_ERR_NULL_POINTER;
    if (capacity < static_cast<size_t>(count)) return ZVDM_ERR_BUFFER_LENGTH;
    const int address = AccessIdToAddress("03 10 34 02 01 05 03", 32);
    const std::vector<uint8_t>& bank = *Bank(10);
    // Checked before the copy because the address is looked up at run time. For 8 slots, 32 bytes,
    // the highest address accepted in a bank of 6144 bytes is 6112.
    if (address < 0 || static_cast<size_t>(address) + 4u * count > bank.size())
        return ZVDM_ERR_ARRAY_BOUNDARY;
    std::memcpy(words, bank.data() + address, 4u * count);  // host byte order, as stored
    return 0;
}

// ---- peripheral devices -------------------------------------------------------------------

std::unique_ptr<ZvdmRlxPeripheralDevice> ZVDM_RLXReader::CreatePeripheralDevice(uint8_t type,
                                                                                uint8_t busAddress) {
    return ZvdmCreatePeripheralDevice(*this, type, busAddress);
}

// Brings the map in line with the record in two passes: addresses no longer listed are dropped,
// then new or changed devices are created. With a count of 0 the map ends up empty.
void ZVDM_RLXReader::UpdatePeripheralDevices() {
    const int count = Info.GetPeripheralDeviceCount();
    auto listed = [&](uint8_t address) {
        for (int i = 0; i < count; ++i)
            if (Info.PeripheralDeviceList[2 + 2 * i] == address) return true;
        return false;
    };
    for (auto it = PeripheralDeviceMap.begin(); it != PeripheralDeviceMap.end();) {
        if (!listed(it->first))
            it = PeripheralDeviceMap.erase(it);
        else
            ++it;
    }
    for (int i = 0; i < count; ++i) {
        // Entries are pairs of type and bus address starting at byte 1, so entry 0 uses bytes 1
        // and 2, and entry 1 uses bytes 3 and 4.
        const uint8_t type = Info.PeripheralDeviceList[1 + 2 * i];
        const uint8_t address = Info.PeripheralDeviceList[2 + 2 * i];
        auto it = PeripheralDeviceMap.find(address);
        if (it != PeripheralDeviceMap.end()) {
            // An unchanged device keeps its object, so pointers to it survive the update. A
            // different type at the same address gets a new object, which makes the old pointer
            // invalid.
            if (it->second && it->second->GetDeviceType() == type) continue;
            PeripheralDeviceMap.erase(it);
        }
        // A type for which no device is created leaves its address out of the map, so the next
        // update tries it again.
        if (auto device = CreatePeripheralDevice(type, address))
            PeripheralDeviceMap.emplace(address, std::move(device));
    }
}

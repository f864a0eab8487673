// The settings of the port a procedure changes and puts back ("Timeout", the protocol library's
// "LOGPROT", the USB device the reboot wait re-opens), and what a procedure may know of the reader
// without a request.
#include <string>

#include "library/base/hex_conversions.h"
#include "library/reader/rlx_reader_module.h"
#include "platform/zvrlx.h"
#include "update/procedures/session/reader_road.h"

namespace {

// The button bit of the answer to host command 0x74 (the reader's inputs).
constexpr const char* kButtonBit = "03 10 01 00 01 00 01";

}  // namespace

// The order of the tests matters. A handle with its top bit set is negative as an int and ends as
// None, so only bits 28 to 30 can tell the kinds apart: 5 has none of them and is Serial. The USB
// bit is looked at before the TCP bit.
PortKind PortKindOf(int handle) {
    if (handle <= 0) return PortKind::None;
    if ((handle & 0xF0000000) == 0) return PortKind::Serial;
    if (handle & ZVDM_PORT_USB_BIT) return PortKind::Usb;
    if (handle & ZVDM_PORT_TCP_BIT) return PortKind::Tcp;
    return PortKind::Other;
}

// ---- the port -------------------------------------------------------------------------------------

int ReaderRoad::PortHandle() const {
    return Reader() != nullptr ? Reader()->GetPortHandle() : 0;
}

PortKind ReaderRoad::Port() const {
    return PortKindOf(PortHandle());
}

// A failed read leaves the value and flag of an earlier call standing; with none, RestoreTimeout
// writes nothing.
void ReaderRoad::SaveTimeout() {
    int value = 0;
    if (Reader() != nullptr && Reader()->ReadPortSetting("Timeout", value) == 0) {
        savedTimeout_ = value;
        timeoutSaved_ = true;
    }
}

void ReaderRoad::SetTimeout(int ms) {
    if (Reader() == nullptr) return;
    Reader()->WritePortSetting("Timeout", ms);
    timeoutChanged_ = true;
}

void ReaderRoad::SetTimeoutText(const char* text) {
    if (Reader() == nullptr) return;
    Reader()->WritePortSetting("Timeout", text);
    timeoutChanged_ = true;
}

// Leaves timeoutChanged_ alone, since that flag marks a value to be put back.
void ReaderRoad::LeaveTimeout(const char* text) {
    if (Reader() == nullptr) return;
    Reader()->WritePortSetting("Timeout", text);
}

void ReaderRoad::RestoreTimeout() {
    // A handle above 0 also proves that there is a reader, so the next line needs no check of its
    // own.
    if (!timeoutSaved_ || PortHandle() <= 0) return;
    Reader()->WritePortSetting("Timeout", savedTimeout_);
    timeoutChanged_ = false;
}

// Command runs this text through atoi; a result not above 0 makes it use the probe window alone.
std::string ReaderRoad::TimeoutText() {
    char text[32] = {};
    if (Reader() != nullptr) Reader()->ReadPortSetting("Timeout", text, sizeof text);
    return text;
}

void ReaderRoad::SaveUsbDeviceId() {
    // Cleared first, so each early return below leaves 0 and no id of an earlier call.
    usbDeviceId_ = 0;
    if (Port() != PortKind::Usb) return;
    char text[32] = {};
    if (Reader()->ReadPortSetting("Device-ID", text, sizeof text) != 0) return;
    const std::string id(text);
    // Ids are 32-bit numbers: more digits than 8 are no id this program could re-open.
    if (id.empty() || id.size() > 8) return;
    // "1A2B3C" becomes "001A2B3C", as the conversion is told to take 8 digits.
    const std::string padded = std::string(8 - id.size(), '0') + id;
    uint32_t value = 0;
    if (HexTextToUInt32(padded.c_str(), 8, &value) == 0) usbDeviceId_ = value;
}

void ReaderRoad::ProtocolLogOff() {
    if (Reader() == nullptr) return;
    const int handle = Reader()->GetReaderHandle();
    char value[16] = {};
    if (ZVRLX_GetReaderPara(handle, "LOGPROT", value, sizeof value) != 0) return;
    // A second call would read back the "0" written below; keeping that would lose the value to
    // restore.
    if (!logprotOff_) {
        keptLogprot_ = value;
        logprotOff_ = true;
    }
    if (std::string(value) == "1") ZVRLX_SetReaderPara(handle, "LOGPROT", "0");
}

void ReaderRoad::ProtocolLogBack() {
    if (!logprotOff_ || Reader() == nullptr) return;
    ZVRLX_SetReaderPara(Reader()->GetReaderHandle(), "LOGPROT", keptLogprot_.c_str());
    // With the flag cleared, a further call does nothing and the next ProtocolLogOff keeps a fresh
    // value.
    logprotOff_ = false;
}

// ---- the reader as a procedure may know it --------------------------------------------------------

unsigned ReaderRoad::ReaderType() const {
    return Reader() != nullptr ? Reader()->GetReaderType() : 0;
}

// Needs a reader: a reference has no way to say there is none.
const ReaderInfo& ReaderRoad::ReaderInformation() const {
    return Reader()->GetReaderInfo();
}

uint8_t ReaderRoad::BusAddress() const {
    return Reader() != nullptr ? Reader()->GetBusAddress() : 0;
}

std::string ReaderRoad::ReaderName() const {
    return Reader() != nullptr ? Reader()->GetReaderName() : "";
}

// On false, `name` is left as the caller had it.
bool ReaderRoad::UsbDeviceName(std::string& name) const {
    char text[128] = {};
    if (Reader() == nullptr || Reader()->ReadPortSetting("PCSC-Name", text, sizeof text) != 0) return false;
    name = text;
    return true;
}

bool ReaderRoad::ButtonPressed() const {
    bool pressed = false;
    return Reader() != nullptr && Reader()->GetBool(kButtonBit, &pressed) == 0 && pressed;
}

const char* ReaderRoad::ResultText(int result) {
    if (Reader() == nullptr) return "";
    // The sign picks the table: 0x19 is a status byte, -417 an error, and 0 goes with the errors.
    return result > 0 ? Reader()->GetStatusText(result) : Reader()->GetErrorText(result);
}

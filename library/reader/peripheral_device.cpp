/*
 * Reads identification and diagnostic data from devices reached through a reader and turns it into
 * text. Transfer builds a small frame for the device, sends it inside the reader's piggyback
 * command, unpacks the answer into a slice of informationBlock or diagnosticBlock and sets that
 * slice's read flag. The text methods do no transfer and print just the parts whose flag is set,
 * so a Read call has to come before the matching text call. The derived classes decide which modes
 * are read and which parts are printed, and the factory picks the class from the type code.
 */
#include "library/reader/peripheral_device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "library/base/errors.h"
#include "library/reader/report_reader_info.h"
#include "library/reader/rlx_reader.h"
#include "platform/zvrlx.h"

namespace {

// Command bytes of the inner frame for the device, not of the piggyback command that carries it.
constexpr uint8_t kCmdReaderInfo = 0x66;
constexpr uint8_t kCmdDiagnostic = 0x6E;

// The attribute makes the compiler check the arguments from the third on against the format
// string.
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Adds at most 127 characters per call. vsnprintf returns the length the full text would have had,
// so a result of 200 has to be cut to what the buffer holds.
void Appendf(std::string& out, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// High byte first: 01 2C gives 300.
unsigned Word(const uint8_t* p) {
    return static_cast<unsigned>(p[0] << 8 | p[1]);
}

// An unknown code gives an empty name, which the firmware text shows as "()".
const char* DeviceName(uint8_t code) {
    switch (code) {
        case 13:
            return "RM-13";
        case 14:
            return "RM-14";
        case 15:
            return "RM-15";
        default:
            return "";
    }
}

}  // namespace

// The handle made here belongs to this object and is kept only if positive, the same condition the
// destructor tests. `reader` is borrowed and has to outlive the object; a null one is reported by
// Transfer.
ZvdmRlxPeripheralDevice::ZvdmRlxPeripheralDevice(ZVDM_RLXReader* reader_, uint8_t busAddress_,
                                                 uint8_t variant_, uint8_t deviceType_)
    : reader(reader_), busAddress(busAddress_), variant(variant_), deviceType(deviceType_) {
    const int handle = ZVRLX_NewReader(0);
    if (handle > 0) {
        ownReaderHandle = handle;
        ZVRLX_SetReaderPara(ownReaderHandle, "FrameSupport", "Advanced");
    }
}

ZvdmRlxPeripheralDevice::~ZvdmRlxPeripheralDevice() {
    if (ownReaderHandle > 0) ZVRLX_DeleteReader(ownReaderHandle);
}

// Two device types share channel 13, so the channel alone does not identify the type. 0 means no
// channel, which the Begin methods turn into an error.
uint8_t ZvdmRlxPeripheralDevice::GetPiggybackChannel() const {
    switch (deviceType) {
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER:
        case ZVDM_PERIPHERAL_EXTERNAL_IO:
            return 13;
        case ZVDM_PERIPHERAL_LED_CONTROLLER:
            return 14;
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER_2:
            return 15;
        default:
            return 0;
    }
}

// Errors and statuses are kept apart and neither clears the other. A Transfer that succeeds does
// not call this, so both values may stem from an earlier exchange.
void ZvdmRlxPeripheralDevice::SetLastResult(int code) {
    if (code < 0)
        lastError = code;
    else
        lastStatus = code;
}

// ---- transfers ------------------------------------------------------------------------

bool ZvdmRlxPeripheralDevice::Transfer(uint8_t channel, uint8_t command, uint8_t mode, uint8_t* target,
                                       size_t count, uint8_t* readFlag) {
    // Clears the work buffers, so nothing of an earlier exchange remains if a step below fails.
    // The caller's target and read flag stay untouched until an answer with data has passed the
    // checks.
    requestData.fill(0);
    requestFrame.fill(0);
    answerFrame.fill(0);
    answerData.fill(0);
    requestFrameLength = answerFrameLength = answerDataLength = 0;
    if (!reader) {
        SetLastResult(ZVDM_ERR_NULL_POINTER);
        return false;
    }
    const int readerHandle = reader->GetReaderHandle();

    // The mode is the whole request data: ReadInfoMode10 sends command 0x66 with the single byte
    // 0x10.
    requestData[0] = mode;
    requestDataLength = 1;
    // The inner frame carries the device's bus address, the piggyback command below the reader's
    // own. A non-negative result is the frame length.
    int rc = ZVRLX_BuildSendProtocol(readerHandle, busAddress, command, requestData.data(), requestDataLength,
                                     requestFrame.data(), static_cast<int>(requestFrame.size()), 0);
    if (rc < 0) {
        SetLastResult(rc);
        return false;
    }
    if (rc > static_cast<int>(requestFrame.size())) {
        SetLastResult(ZVDM_ERR_RESPONSE_LENGTH);
        return false;
    }
    requestFrameLength = rc;

    int answerLength = 0;
    rc = ZVRLX_0x9F_Piggyback_Command(readerHandle, reader->GetBusAddress(), 0, channel, variant,
                                      requestFrame.data(), requestFrameLength, answerFrame.data(),
                                      static_cast<int>(answerFrame.size()), &answerLength);
    // Positive statuses end the transfer too; SetLastResult files them under lastStatus instead of
    // lastError.
    if (rc != 0) {
        SetLastResult(rc);
        return false;
    }
    if (answerLength < 0 || answerLength > static_cast<int>(answerFrame.size())) {
        SetLastResult(ZVDM_ERR_RESPONSE_LENGTH);
        return false;
    }
    answerFrameLength = answerLength;

    uint8_t status = 0;
    uint8_t answerCommand = 0;
    int dataLength = 0;
    rc = ZVRLX_SplitRecProtocol(readerHandle, answerFrame.data(), answerFrameLength, &status, &answerCommand,
                                answerData.data(), static_cast<int>(answerData.size()), &dataLength, 0);
    if (rc != 0) {
        SetLastResult(rc);
        return false;
    }
    if (dataLength < 0 || dataLength > static_cast<int>(answerData.size())) {
        SetLastResult(ZVDM_ERR_RESPONSE_LENGTH);
        return false;
    }
    answerDataLength = dataLength;

    // An empty answer still returns true but leaves target and flag alone, so the flag, not the
    // return value, tells whether data arrived.
    if (answerDataLength > 0) {
        // Only what this answer carries; a short answer leaves zeros behind it.
        const size_t n = std::min(count, static_cast<size_t>(answerDataLength));
        // Copies no more than `count`, so a long answer cannot run into the neighbouring bytes of
        // the block. With count 13 and a 10-byte answer, ten bytes are copied and three zeroed.
        std::copy_n(answerData.begin(), n, target);
        std::fill(target + n, target + count, uint8_t{0});
        *readFlag = 1;
    }
    return true;
}

// Fills bytes 0 to 12. AppendHardwareText prints bytes 11 and 12, so this read has to come before
// mode 0x10 and not after it.
bool ZvdmRlxPeripheralDevice::ReadInfoMode00(uint8_t channel) {
    return Transfer(channel, kCmdReaderInfo, 0x00, &informationBlock[0], 13,
                    &informationBlock[kInfoMode00Read]);
}

bool ZvdmRlxPeripheralDevice::ReadInfoMode10(uint8_t channel) {
    return Transfer(channel, kCmdReaderInfo, 0x10, &informationBlock[kInfoMode10At], 11,
                    &informationBlock[kInfoMode10Read]);
}

bool ZvdmRlxPeripheralDevice::ReadInfoMode60(uint8_t channel) {
    return Transfer(channel, kCmdReaderInfo, 0x60, &informationBlock[kInfoMode60At], 3,
                    &informationBlock[kInfoMode60Read]);
}

bool ZvdmRlxPeripheralDevice::ReadDiagnosticMode04(uint8_t channel) {
    return Transfer(channel, kCmdDiagnostic, 0x04, &diagnosticBlock[0], 2, &diagnosticBlock[kDiagMode04Read]);
}

bool ZvdmRlxPeripheralDevice::ReadDiagnosticModeE0(uint8_t channel) {
    return Transfer(channel, kCmdDiagnostic, 0xE0, &diagnosticBlock[kDiagModeE0At], 4,
                    &diagnosticBlock[kDiagModeE0Read]);
}

// Clears the block, reads mode 0x00 and hands the channel back for the further modes. If it fails,
// the callers give up and return null.
bool ZvdmRlxPeripheralDevice::BeginInformation(uint8_t& channel) {
    channel = GetPiggybackChannel();
    if (channel == 0) {
        SetLastResult(ZVDM_ERR_UNKNOWN_READER_TYPE);
        return false;
    }
    // The read flags live in the block as well, so this also withdraws the parts of an earlier
    // read. An unknown device type returns before this point and keeps the old contents.
    informationBlock.fill(0);
    return ReadInfoMode00(channel);
}

// Works as BeginInformation does, with the diagnostic block and mode 0x04 as the required first
// read.
bool ZvdmRlxPeripheralDevice::BeginDiagnostic(uint8_t& channel) {
    channel = GetPiggybackChannel();
    if (channel == 0) {
        SetLastResult(ZVDM_ERR_UNKNOWN_READER_TYPE);
        return false;
    }
    diagnosticBlock.fill(0);
    return ReadDiagnosticMode04(channel);
}

// ---- texts ----------------------------------------------------------------------------

void ZvdmRlxPeripheralDevice::AppendFirmwareText(std::string& text) const {
    const auto& b = informationBlock;
    if (!b[kInfoMode00Read]) return;
    text += "Firmware Version of Peripheral Device:\r\n";
    Appendf(text, "\tSoftware Revision:.....%02d.%02d.%02d", b[0], b[1], b[2]);
    text += "\r\n";
    Appendf(text, "\tHardware Type:.........0x%02X", b[3]);
    text += "\r\n";
    Appendf(text, "\tDevice Type:...........%02d", b[4]);
    text += " (";
    text += DeviceName(b[4]);
    text += ")\r\n";
    // The sizes are two-byte values padded to five digits: 02 00 prints as 00512.
    Appendf(text, "\tMax. Rx buffer size:...%05d", static_cast<int>(Word(&b[7])));
    text += "\r\n";
    Appendf(text, "\tMax. Tx buffer size:...%05d", static_cast<int>(Word(&b[9])));
    text += "\r\n";
}

void ZvdmRlxPeripheralDevice::AppendHardwareText(std::string& text) const {
    const auto& b = informationBlock;
    if (!b[kInfoMode10Read]) return;
    text += "\r\n";
    text += "Hardware Information:";
    text += "\r\n";
    // Prints bytes 11 to 16 as three hex pairs; byte 18 holds the port types that are turned into
    // names below.
    Appendf(text, "\t0x%02X%02X - 0x%02X%02X - 0x%02X%02X", b[11], b[12], b[13], b[14], b[15], b[16]);
    text += "\r\n";
    text += "\tSupported Port Types:..";
    ZvdmRlxAppendPortTypeNames(text, b[18]);
    text += "\r\n";
}

void ZvdmRlxPeripheralDevice::AppendIoText(std::string& text) const {
    const auto& b = informationBlock;
    if (!b[kInfoMode60Read]) return;
    text += "\r\n";
    text += "Input/Output capabilities";
    text += "\r\n";
    Appendf(text, "\tNumber of Inputs:......%d", b[56]);
    text += "\r\n";
    Appendf(text, "\tNumber of Outputs:.....%d", b[57]);
    text += "\r\n";
    Appendf(text, "\tNumber of Relays:......%d", b[58]);
    text += "\r\n";
}

void ZvdmRlxPeripheralDevice::AppendInternalErrorsText(std::string& text) const {
    const auto& d = diagnosticBlock;
    if (!d[kDiagMode04Read]) return;
    // The first byte is the high one: 08 01 gives 0x0801 and prints the EEPROM and LCD lines. If
    // only other bits are set, the heading stands without a line below it.
    const unsigned errors = Word(&d[0]);
    text += "Internal errors of peripheral device: ";
    if (errors == 0) {
        text += "None\r\n";
        return;
    }
    text += "\r\n";
    if (errors & 0x0001) text += "\tEEPROM communication error\r\n";
    if (errors & 0x0100) text += "\tI/O-Expander communication error\r\n";
    if (errors & 0x0800) text += "\tLCD-Display communication error\r\n";
}

void ZvdmRlxPeripheralDevice::AppendLedStatesText(std::string& text) const {
    const auto& d = diagnosticBlock;
    if (!d[kDiagModeE0Read]) return;
    // One bit per LED: 0x05 prints LED1 on, LED2 off, LED3 on. The temperature is printed as an
    // unsigned byte, and the two bytes after it are a high-byte-first value, so 04 B0 prints 1200
    // mV.
    const uint8_t leds = d[2];
    text += "\r\nLED states:";
    text += "\r\n\tLED1 ";
    text += (leds & 0x01) ? "on" : "off";
    text += "\r\n\tLED2 ";
    text += (leds & 0x02) ? "on" : "off";
    text += "\r\n\tLED3 ";
    text += (leds & 0x04) ? "on" : "off";
    Appendf(text, "\r\nTemperature:.. %u degC", static_cast<unsigned>(d[3]));
    Appendf(text, "\r\nRF-Detect:.... %u mV", Word(&d[4]));
    text += "\r\n";
}

// ---- external I/O board ---------------------------------------------------------------

ZvdmRlxExternalIO::ZvdmRlxExternalIO(ZVDM_RLXReader* reader_, uint8_t busAddress_)
    : ZvdmRlxPeripheralDevice(reader_, busAddress_, 2, ZVDM_PERIPHERAL_EXTERNAL_IO) {}

// Mode 0x00 must succeed; a failure of the later modes is tolerated and just drops their text
// part. The pointer leads into this object and its contents change with the next read.
const uint8_t* ZvdmRlxExternalIO::ReadInformation() {
    uint8_t channel = 0;
    if (!BeginInformation(channel)) return nullptr;
    ReadInfoMode10(channel);
    ReadInfoMode60(channel);
    return informationBlock.data();
}

// Replaces the caller's text and returns the same string, built from the last read alone.
std::string& ZvdmRlxExternalIO::GetInformationText(std::string& text) {
    text.clear();
    AppendFirmwareText(text);
    AppendHardwareText(text);
    AppendIoText(text);
    return text;
}

const uint8_t* ZvdmRlxExternalIO::ReadDiagnostic() {
    uint8_t channel = 0;
    if (!BeginDiagnostic(channel)) return nullptr;
    return diagnosticBlock.data();
}

std::string& ZvdmRlxExternalIO::GetDiagnosticText(std::string& text) {
    text.clear();
    AppendInternalErrorsText(text);
    return text;
}

// ---- LED controller -------------------------------------------------------------------

ZvdmRlxLedController::ZvdmRlxLedController(ZVDM_RLXReader* reader_, uint8_t busAddress_)
    : ZvdmRlxPeripheralDevice(reader_, busAddress_, 2, ZVDM_PERIPHERAL_LED_CONTROLLER) {}

// Mode 0x60 is not read for this device, and its text has no input/output part to match.
const uint8_t* ZvdmRlxLedController::ReadInformation() {
    uint8_t channel = 0;
    if (!BeginInformation(channel)) return nullptr;
    ReadInfoMode10(channel);
    return informationBlock.data();
}

std::string& ZvdmRlxLedController::GetInformationText(std::string& text) {
    text.clear();
    AppendFirmwareText(text);
    AppendHardwareText(text);
    return text;
}

const uint8_t* ZvdmRlxLedController::ReadDiagnostic() {
    uint8_t channel = 0;
    if (!BeginDiagnostic(channel)) return nullptr;
    // The result is ignored: without an answer the E0 flag stays 0 and the text stops after the
    // internal errors.
    ReadDiagnosticModeE0(channel);
    return diagnosticBlock.data();
}

std::string& ZvdmRlxLedController::GetDiagnosticText(std::string& text) {
    text.clear();
    AppendInternalErrorsText(text);
    AppendLedStatesText(text);
    return text;
}

// ---- people counter -------------------------------------------------------------------

ZvdmRlxPeopleCounter::ZvdmRlxPeopleCounter(ZVDM_RLXReader* reader_, uint8_t busAddress_)
    : ZvdmRlxPeripheralDevice(reader_, busAddress_, 2, ZVDM_PERIPHERAL_PEOPLE_COUNTER) {}

// Lets the factory create the second counter kind, which differs in variant and type and so uses
// channel 15.
ZvdmRlxPeopleCounter::ZvdmRlxPeopleCounter(ZVDM_RLXReader* reader_, uint8_t busAddress_, uint8_t variant_,
                                           uint8_t deviceType_)
    : ZvdmRlxPeripheralDevice(reader_, busAddress_, variant_, deviceType_) {}

const uint8_t* ZvdmRlxPeopleCounter::ReadInformation() {
    uint8_t channel = 0;
    if (!BeginInformation(channel)) return nullptr;
    ReadInfoMode10(channel);
    ReadInfoMode60(channel);
    return informationBlock.data();
}

std::string& ZvdmRlxPeopleCounter::GetInformationText(std::string& text) {
    text.clear();
    AppendFirmwareText(text);
    AppendHardwareText(text);
    AppendIoText(text);
    return text;
}

const uint8_t* ZvdmRlxPeopleCounter::ReadDiagnostic() {
    uint8_t channel = 0;
    if (!BeginDiagnostic(channel)) return nullptr;
    // Only the counter of the first kind (channel 13) reports LED states.
    if (channel == 13) ReadDiagnosticModeE0(channel);
    return diagnosticBlock.data();
}

std::string& ZvdmRlxPeopleCounter::GetDiagnosticText(std::string& text) {
    text.clear();
    AppendInternalErrorsText(text);
    // Adds nothing for the counter on channel 15, whose E0 flag stays 0 because ReadDiagnostic
    // skips that mode.
    AppendLedStatesText(text);
    return text;
}

// ---- factory --------------------------------------------------------------------------

std::unique_ptr<ZvdmRlxPeripheralDevice> ZvdmCreatePeripheralDevice(ZVDM_RLXReader& reader, uint8_t type,
                                                                    uint8_t busAddress) {
    // Each object keeps a pointer to `reader`, so the reader has to outlive it. An unknown type
    // gives null, which the caller must check.
    switch (type) {
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER:
            return std::make_unique<ZvdmRlxPeopleCounter>(&reader, busAddress);
        case ZVDM_PERIPHERAL_EXTERNAL_IO:
            return std::make_unique<ZvdmRlxExternalIO>(&reader, busAddress);
        case ZVDM_PERIPHERAL_LED_CONTROLLER:
            return std::make_unique<ZvdmRlxLedController>(&reader, busAddress);
        case ZVDM_PERIPHERAL_PEOPLE_COUNTER_2:
            // Same class as the first counter, but with variant 1 instead of 2; the type passed
            // along selects channel 15.
            return std::make_unique<ZvdmRlxPeopleCounter>(&reader, busAddress, 1,
                                                          ZVDM_PERIPHERAL_PEOPLE_COUNTER_2);
        default:
            return nullptr;
    }
}

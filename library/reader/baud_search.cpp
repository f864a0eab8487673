// Serial baud-rate search of ZVDM_RLXReader: a reader on a serial port may listen at any of
// nine baud rates, three character frames and two protocol frames. The search tries them in
// a fixed order with host command 0x52 until a reader answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"
#include "platform/zvcom.h"
#include "platform/zvrlx.h"

namespace {

// Probes one serial port with changing settings until a command is answered, then leaves the port
// on the settings that worked. DetectBaudRate first checks its arguments and saves the port's
// baud, frame and timeout, then loops over passes, character frames and baud rates. The lambdas
// share the port and reader handles, and currentFrame reads the protocol frame back from the
// reader object, so no separate copy is kept. When nothing answers or the caller stops the search,
// the saved port settings are written back.
constexpr const char* kBaudRates[] = {"921600", "460800", "230400", "115200", "57600",
                                      "38400",  "19200",  "9600",   "4800"};
constexpr const char* kCharFrames[] = {"8E1", "8N1", "8O1"};
constexpr int kMaxTimeoutMs = 99999;

// Either status ends the search and becomes the return value of DetectBaudRate.
bool Found(int status) {
    return status == 0x00 || status == 0x19;
}

// A null pointer means the search cannot be stopped, and only the value 1 stops it.
bool Stopped(const std::atomic<uint8_t>* stop) {
    return stop && stop->load() == 1;
}

}  // namespace

int ZVDM_RLXReader::DetectBaudRate(const std::atomic<uint8_t>* stop, int timeoutMs, int searchMode,
                                   ZVDM_BaudSearchCallback callback, void* user) {
    const int handle = GetReaderHandle();
    if (handle == 0) return ZVDM_ERR_NO_READER_HANDLE;
    int portHandle = 0;
    if (int rc = ReadLibraryPortHandle(portHandle); rc < 0) return rc;
    if (portHandle == 0) return ZVDM_ERR_NO_PORT_HANDLE;
    // The driver bits are tested only on positive handles, since a negative int could have them
    // set through its sign representation.
    if (portHandle > 0 && (portHandle & (ZVDM_PORT_USB_BIT | ZVDM_PORT_TCP_BIT)) != 0)
        return ZVDM_ERR_UNSUPPORTED_DRIVER;
    if (timeoutMs < 0 || timeoutMs > kMaxTimeoutMs) return ZVDM_ERR_PARAMETER;
    if (searchMode < 0 || searchMode > 3) return ZVDM_ERR_PARAMETER;

    auto getPortPara =
        reinterpret_cast<decltype(&ZVCOM_GetPortPara)>(GetComLibFunction(FN_ZVCOM_GetPortPara));
    auto setPortPara =
        reinterpret_cast<decltype(&ZVCOM_SetPortPara)>(GetComLibFunction(FN_ZVCOM_SetPortPara));
    if (!getPortPara || !setPortPara) return Fail(ZVDM_ERR_NULL_POINTER);

    // All old values are read before the first write, so a failure up to here leaves the port
    // unchanged.
    char savedBaud[32] = {}, savedFrame[32] = {}, savedTimeout[32] = {}, portText[32] = {};
    if (int rc = getPortPara(portHandle, "baud", savedBaud, sizeof savedBaud); rc < 0) return rc;
    if (int rc = getPortPara(portHandle, "frame", savedFrame, sizeof savedFrame); rc < 0) return rc;
    if (int rc = getPortPara(portHandle, "timeout", savedTimeout, sizeof savedTimeout); rc < 0) return rc;
    if (int rc = getPortPara(portHandle, "PortNr", portText, sizeof portText); rc < 0) return rc;
    const int portNumber = std::atoi(portText);
    char timeoutText[16];
    std::snprintf(timeoutText, sizeof timeoutText, "%d", timeoutMs);
    if (int rc = setPortPara(portHandle, "timeout", timeoutText); rc < 0) return rc;

    if (searchMode == 1 || searchMode == 3)
        SetProtocolFrame(ZVDM_FRAME_STANDARD);
    else if (searchMode == 2)
        SetProtocolFrame(ZVDM_FRAME_ADVANCED);

    // The protocol frame of the library, as the probes use it.
    auto currentFrame = [&]() {
        // Any text but "ADVANCED", including a buffer left empty, counts as the standard frame.
        char text[32] = {};
        ZVRLX_GetReaderPara(handle, "FRAMESUPPORT", text, sizeof text);
        return std::strcmp(text, "ADVANCED") == 0 ? ZVDM_FRAME_ADVANCED : ZVDM_FRAME_STANDARD;
    };
    auto switchFrame = [&]() {
        SetProtocolFrame(currentFrame() == ZVDM_FRAME_STANDARD ? ZVDM_FRAME_ADVANCED : ZVDM_FRAME_STANDARD);
    };
    auto probe = [&](const char* baud, const char* charFrame) {
        // The callback runs before the command is sent, on the calling thread, so a slow callback
        // delays the search.
        if (callback) callback(user, portNumber, GetBusAddress(), baud, charFrame, currentFrame());
        return SendCommand(0x52);
    };

    // Mode 3 tries both protocol frames at each baud rate in one pass: 1 x 3 x 9 x 2 = 54 probes.
    // The others make two passes with one probe each: 2 x 3 x 9 = 54.
    const int passes = searchMode == 3 ? 1 : 2;
    // Negative means no answer yet, because 0 is itself a valid result.
    int found = -1;
    for (int pass = 0; pass < passes && found < 0 && !Stopped(stop); ++pass) {
        for (const char* charFrame : kCharFrames) {
            if (found >= 0 || Stopped(stop)) break;
            if (int rc = setPortPara(portHandle, "frame", charFrame); rc < 0) return rc;
            for (const char* baud : kBaudRates) {
                if (Stopped(stop)) break;
                // A baud rate the port refuses is skipped and does not end the search.
                if (setPortPara(portHandle, "baud", baud) != 0) continue;
                const int probes = searchMode == 3 ? 2 : 1;
                for (int i = 0; i < probes; ++i) {
                    const int status = probe(baud, charFrame);
                    if (Found(status)) {
                        found = status;
                        break;
                    }
                    // Two misses switch twice, so the next baud rate starts with the standard
                    // frame again.
                    if (searchMode == 3) switchFrame();
                }
                if (found >= 0) break;
            }
        }
        // In mode 0 the second pass repeats all combinations with the other protocol frame.
        if (found < 0 && searchMode == 0) switchFrame();
    }

    if (found >= 0) {
        // Baud rate, character frame and protocol frame stay as they answered.
        if (int rc = setPortPara(portHandle, "timeout", savedTimeout); rc < 0) return rc;
        return found;
    }
    // A stopped search also ends here and returns the same code as one without an answer.
    if (int rc = setPortPara(portHandle, "baud", savedBaud); rc < 0) return rc;
    if (int rc = setPortPara(portHandle, "frame", savedFrame); rc < 0) return rc;
    if (int rc = setPortPara(portHandle, "timeout", savedTimeout); rc < 0) return rc;
    return ZVDM_ERR_NO_READER_FOUND;
}

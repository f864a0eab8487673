/*
 * Passes raw bytes between an update procedure and the bootloader's terminal, over the serial line
 * or a USB channel. Each transfer is a request whose lambda picks the port's library call; the
 * road runs it, so its rules on stopped runs and cut waits hold here too. Once the road returns,
 * the bytes moved go to the run's record.
 */
#include "update/procedures/session/bootloader_terminal.h"

#include <utility>

#include "platform/zvcom.h"
#include "platform/zvusb.h"
#include "update/update_errors.h"

namespace {

// The USB channel of the bootloader terminal.
constexpr const char* kRawChannel = "Ulvo-RCI2";

// Raw bytes to or from the terminal (`io` moves them): no status in them, and a lost answer is
// none (the terminal is listened to again).
template <class Io>
class TerminalRequest final : public RoadRequest {
  public:
    explicit TerminalRequest(Io io) : RoadRequest(AfterLoss::Poll, true), io_(std::move(io)) {}
    int SendOnce() override { return io_(); }
    // A fixed negative value, so that no byte from the terminal is taken for a status that asks
    // for a login.
    int StatusOf(int) const override { return -1; }

  private:
    Io io_;
};

}  // namespace

int BootloaderTerminal::TerminalReceive(uint8_t* into, int room) {
    const int handle = road_.PortHandle();
    TerminalRequest receive([&] {
        if (road_.Port() == PortKind::Serial) {
            // Raw bytes: the serial library's frame handling off for the read.
            ZVCOM_SetPortPara(handle, "UseUlvo", "0");
            const int result = ZVCOM_Receive(handle, into, room);
            ZVCOM_SetPortPara(handle, "UseUlvo", "1");
            return result;
        }
        return ZVUSB_Receive(handle, kRawChannel, into, room);
    });
    const int result = road_.SendOnTheRoad(receive);
    // A count above room would make the record read past the buffer: with room 64, a result of 70
    // is returned but not recorded.
    if (result > 0 && result <= room) road_.RecordTerminalReceived({into, static_cast<size_t>(result)});
    return result;
}

int BootloaderTerminal::TerminalTransceive(const uint8_t* bytes, int count, uint8_t* into, int room) {
    // The road looks at a cancel only after its first send, so one already in effect has to be
    // caught here.
    if (road_.StopsOnCancel()) return UPD_ERR_CANCELED;
    const int handle = road_.PortHandle();
    TerminalRequest exchange([&] {
        if (road_.Port() == PortKind::Serial) {
            ZVCOM_SetPortPara(handle, "UseUlvo", "0");
            const int result = ZVCOM_Transceive(handle, bytes, count, into, room);
            ZVCOM_SetPortPara(handle, "UseUlvo", "1");
            return result;
        }
        return ZVUSB_Transceive(handle, kRawChannel, 0, bytes, count, into, room);
    });
    const int result = road_.SendOnTheRoad(exchange);
    // What was typed, and what the terminal answered, as the run's record tells them apart.
    if (exchange.wentOut && count > 0) road_.RecordTerminalSent({bytes, static_cast<size_t>(count)});
    if (result > 0 && result <= room) road_.RecordTerminalReceived({into, static_cast<size_t>(result)});
    return result;
}

bool BootloaderTerminal::TerminalSend(const uint8_t* bytes, int count) {
    if (road_.StopsOnCancel()) return false;
    TerminalRequest send([&] {
        return road_.Port() == PortKind::Serial
                   ? ZVCOM_Transmit(road_.PortHandle(), bytes, count)
                   : ZVUSB_Transmit(road_.PortHandle(), kRawChannel, bytes, count);
    });
    // The result is dropped: true means that no cancel held the send back, not that the bytes
    // arrived.
    road_.SendOnTheRoad(send);
    if (send.wentOut && count > 0) road_.RecordTerminalSent({bytes, static_cast<size_t>(count)});
    return true;
}

// On other ports both buffers stay untouched, so a caller that reads them afterwards must fill
// them first.
void BootloaderTerminal::ReadLine(char* baud, size_t baudSize, char* frame, size_t frameSize) {
    if (road_.Port() != PortKind::Serial) return;
    ZVCOM_GetPortPara(road_.PortHandle(), "Baud", baud, baudSize);
    ZVCOM_GetPortPara(road_.PortHandle(), "Frame", frame, frameSize);
}

void BootloaderTerminal::SetLine(const char* baud, const char* frame) {
    if (road_.Port() != PortKind::Serial) return;
    ZVCOM_SetPortPara(road_.PortHandle(), "Baud", baud);
    ZVCOM_SetPortPara(road_.PortHandle(), "Frame", frame);
}

#pragma once
// The firmware transfer frame of host command 0x0F and its reply, as the update procedures
// build and read them.
//
// Request (the protocol library appends the two check bytes):
//   0x02, length (2 bytes, big-endian, the whole frame with its check), bus address, 0x0F,
//   UpdateTarget, UpdateFunction, flags, parameter (2 bytes, big-endian), data.
// A few activate frames end early: after the function byte (length field 9) or after the
// flags byte (length field 10). Every other frame carries all ten header bytes.
//
// Reply (as ZVRLX_SendTransparent returns it, check included):
//   0x02, length (2), bus address, 0x0F, status, data, check (2).
// Status 0x00 OK, 0x0F busy (flash in progress), 0x94 a piece of a text follows, 0x18 an
// error of the bootloader whose code is data byte 0; anything else is a failure.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Controller a frame addresses.
enum UpdateTarget : uint8_t {
    TARGET_FPGA = 0x01,  // also the RFC/FPGA image of reader types 44 and 94
    TARGET_ACC = 0x02,
    TARGET_RFC = 0x03,  // also the banks of a multi-bank module
    TARGET_BL = 0x04,
    TARGET_KB = 0x05,
    TARGET_WLAN = 0x06,         // WLAN module of reader type 64
    TARGET_WLAN_KERMIT = 0x08,  // WLAN module fed with Kermit packets
    TARGET_BC = 0x0B,
    TARGET_GPC = 0x0D,  // accessories behind the peripheral bus
    TARGET_LED = 0x0E,
    TARGET_UPC = 0x0F,
};

// What a frame asks of the controller.
enum UpdateFunction : uint8_t {
    FUNCTION_ACTIVATE = 0x01,
    FUNCTION_DELETE = 0x02,
    FUNCTION_UPLOAD = 0x03,
    FUNCTION_RESET = 0x04,  // also "start internal update" of some targets
    FUNCTION_UPDATE_FLASH = 0x05,
    FUNCTION_START_UPDATE = 0x06,
};

inline constexpr uint8_t kFirmwareTransferCommand = 0x0F;
inline constexpr uint8_t kTransferFlagMore = 0x80;      // upload: more packets follow
inline constexpr uint8_t kTransferFlagExtended = 0x01;  // activate: the revision form

// Reply statuses the procedures tell apart.
inline constexpr uint8_t kTransferStatusOk = 0x00;
inline constexpr uint8_t kTransferStatusBusy = 0x0F;
inline constexpr uint8_t kTransferStatusBootloader = 0x18;
inline constexpr uint8_t kTransferStatusMoreData = 0x94;

// Reply buffers: 256 bytes for activate, delete and upload, 4100 for replies that may carry
// texts (update flash, most resets).
inline constexpr int kSmallReply = 256;
inline constexpr int kLargeReply = 4100;

// Bytes of a reply frame around its data: header (5) and status (1) before, check (2) after.
inline constexpr int kReplyOverhead = 8;

// How far the header of a request goes.
enum class FrameForm : uint8_t {
    Full,       // target, function, flags, parameter, data
    Function,   // ends after the function byte (length field 9)
    WithFlags,  // ends after the flags byte (length field 10)
};

// One request, before it becomes a frame.
struct TransferRequest {
    uint8_t target = 0;
    uint8_t function = 0;
    uint8_t flags = 0;
    uint16_t parameter = 0;  // packet number, bank code or revision bytes, big-endian
    std::span<const uint8_t> data;
    FrameForm form = FrameForm::Full;
};

// The largest frame the protocol's length field can describe (check included).
inline constexpr size_t kMaxTransferFrame = 0xFFFF;

// Builds the frame without its check bytes into `frame` (replacing what it held) and returns
// the number of bytes to hand to ZVRLX_SendTransparent (the length field minus 2). -105
// (ZVDM_ERR_BUFFER_LENGTH) when the data would not fit the length field, -106 when a short
// form is given data.
int BuildTransferFrame(uint8_t busAddress, const TransferRequest& request, std::vector<uint8_t>& frame);

// A reply, normalised: `error` is the transfer's negative result (0 when bytes came);
// `frame` the bytes received, check included. Valid until the next send of its session.
struct TransferReply {
    int error = 0;
    std::span<const uint8_t> frame;

    // What ZVRLX_SendTransparent returned: the byte count, or the error.
    int Result() const { return error < 0 ? error : static_cast<int>(frame.size()); }
    int Count() const { return static_cast<int>(frame.size()); }
    bool Failed() const { return error < 0; }
    // Nothing was sent: a cancel had taken effect (the procedure has ended the cancel's way).
    bool Cancelled() const;
    // A reply shorter than a frame with a status and its check has no status to read.
    bool HasStatus() const { return error == 0 && frame.size() >= kReplyOverhead; }
    // The status byte; 0xFF when the reply has none (never read as "OK").
    uint8_t Status() const { return HasStatus() ? frame[5] : 0xFF; }
    // The bytes between the status and the check (empty without a status).
    std::span<const uint8_t> Data() const {
        return HasStatus() ? frame.subspan(6, frame.size() - kReplyOverhead) : std::span<const uint8_t>{};
    }
    // Data byte `index`, or 0 when the reply is shorter.
    uint8_t DataByte(size_t index) const { return index < Data().size() ? Data()[index] : 0; }
    // Data bytes `index` and `index`+1 as a big-endian number, or 0 when the reply is shorter.
    uint16_t DataWord(size_t index) const {
        return static_cast<uint16_t>(DataByte(index) << 8 | DataByte(index + 1));
    }
};

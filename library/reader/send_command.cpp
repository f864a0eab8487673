// Host command dispatch of ZVDM_RLXReader: request fields from bank 10 (or the CFG banks)
// to the protocol library's function of the command, its answer back into bank 10, the CFG
// banks or the reader-information records.
#include <algorithm>
#include <cstring>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"
#include "platform/os/time.h"
#include "platform/zvrlx.h"
#include "platform/zvusb.h"

namespace {

// Each command passes its own list of statuses whose answer is kept. With any other status,
// library errors included, bank 10 keeps its old fields and the caller still gets the status as
// the result.
bool IsOneOf(int status, std::initializer_list<int> statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// These statuses make the version and information queries store their answer. SendReadConfBlock
// uses the same set to decide when a block without data is an error.
bool IsInfoSuccess(int status) {
    return IsOneOf(status, {0x00, 0x84, 0xF1});
}

// Bank 10 has blocks of 32 bytes; the 0x8B block addresses start at block 64.
constexpr int kProtocolBlockSize = 32;
// 64 * 32 = 2048, so the address of the i-th block to write stands at bytes 2048 + 2 * i and 2049
// + 2 * i of bank 10, high byte first.
constexpr int kWriteBlockAddressesOffset = 64 * kProtocolBlockSize;

// Key material leaves the stack as soon as it was sent.
void Wipe(void* data, size_t size) {
    // Writing through a volatile pointer keeps the compiler from dropping the loop as dead stores,
    // since the buffers wiped here are locals that are not read again.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

}  // namespace

// Small accessors that end the command on the first failing field.
#define ZVDM_GET8(aid, var) \
    uint8_t var = 0;        \
    if (int rc_ = GetUInt8(aid, &var); rc_ < 0) return Fail(rc_)
// The inner braces keep v32_ and rc_ local, so the macro can be used several times in one scope
// while var stays visible after it. The cast keeps the low 16 bits of what GetUInt32 delivers.
#define ZVDM_GET16(aid, var)                                            \
    uint16_t var = 0;                                                   \
    {                                                                   \
        uint32_t v32_ = 0;                                              \
        if (int rc_ = GetUInt32(aid, &v32_); rc_ < 0) return Fail(rc_); \
        var = static_cast<uint16_t>(v32_);                              \
    }
// Like the 8 and 16 bit forms this expands to a declaration plus a check, so it cannot stand as
// the single statement under an if. Fields read only under a condition call GetUInt8 directly
// instead.
#define ZVDM_GET32(aid, var) \
    uint32_t var = 0;        \
    if (int rc_ = GetUInt32(aid, &var); rc_ < 0) return Fail(rc_)
#define ZVDM_GETBYTES(aid, buffer, length) \
    if (int rc_ = GetBytes(aid, buffer, length); rc_ < 0) return Fail(rc_)
// When a set macro returns early, the reader has already carried out the command. The caller then
// gets the storage error instead of the reader's status, and fields stored before the failing one
// keep their new values.
#define ZVDM_SET8(aid, value) \
    if (int rc_ = SetUInt8(aid, value); rc_ < 0) return Fail(rc_)
#define ZVDM_SET32(aid, value) \
    if (int rc_ = SetUInt32(aid, value); rc_ < 0) return Fail(rc_)
// Expands to one if statement and may therefore stand alone under another if. An else written
// after it would bind to the inner if, not to the outer one.
#define ZVDM_SETBYTES(aid, bytes, length) \
    if (int rc_ = SetBytes(aid, bytes, length); rc_ < 0) return Fail(rc_)

// Entry point for all host commands. The request fields must be in the data banks before the call,
// because only the control byte is passed. A negative result comes from the host side or the
// library; otherwise the result is the status the reader answered, and a non-zero status may still
// have delivered data.
int ZVDM_RLXReader::SendCommand(uint8_t command) {
    SetLastResult(0);
    if (GetReaderHandle() == 0) return Fail(ZVDM_ERR_NO_READER_HANDLE);
    int portHandle = 0;
    // The port is asked from the protocol library each time rather than taken from a copy here, so
    // a port that was closed or replaced meanwhile is noticed before any request is built.
    if (int rc = ReadLibraryPortHandle(portHandle); rc < 0) return Fail(rc);
    if (portHandle == 0) return Fail(ZVDM_ERR_NO_PORT_HANDLE);

    switch (command) {
        case 0x65:
            return SendSoftVersion();
        case 0x66:
            return SendReaderInfo();
        case 0x6E:
            return SendDiagnostic();
        case 0x80:
            return SendReadConfBlock();
        case 0x81:
            return SendWriteConfBlock();
        case 0x8A:
            return SendReadConfiguration();
        case 0x8B:
            return SendWriteConfiguration();
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3:
        case 0xA4:
        case 0xAD:
        case 0xAE:
            return SendKeyCommand(command);
        // Transponder commands: request data built from bank 10 and the transponder tables,
        // answers parsed back into them (iso_command_b0.cpp and its neighbours).
        case 0xB0:
            return SendIsoCommand();
        case 0x21:
        case 0x22:
            return SendBufferedRead(command);
        case 0x68:
            return SendChannelAnalyze();
        case 0xB1:
            return SendIsoCustCommand();
        case 0xB2:
            return SendIsoCommandB2();
        case 0xB5:
            return SendIsoCustCommandB5();
        case 0xB3:
            return SendEpcCommand();
        case 0xB4:
            return SendEpcUhfCommand();
        case 0xC1:
        case 0xC2:
        case 0xC3:
            return SendCardCommand(command);
        default:
            break;
    }
    // The flag is separate from the result because 0 and the error codes are all possible results
    // of a known command. Only a control byte that neither switch knows ends as
    // ZVDM_ERR_UNKNOWN_CONTROL_BYTE.
    bool handled = false;
    const int result = SendSimpleCommand(command, handled);
    if (!handled) return Fail(ZVDM_ERR_UNKNOWN_CONTROL_BYTE);
    return result;
}

// Commands with a few fixed fields each way.
int ZVDM_RLXReader::SendSimpleCommand(uint8_t command, bool& handled) {
    // Set before the switch so that an early return from a field macro still counts as handled and
    // its error reaches the caller unchanged. Only the default branch takes it back.
    handled = true;
    const int h = GetReaderHandle();
    const uint8_t bus = GetBusAddress();
    int result = 0;
    switch (command) {
        case 0x18: {
            ZVDM_GET8("03 10 25 00 01 00 00", mode);
            uint8_t bytes3[3] = {};
            ZVDM_GETBYTES("03 10 25 02 03 00 00", bytes3, 3);
            uint8_t id[32] = {};
            ZVDM_GETBYTES("03 10 26 00 32 00 00", id, 32);
            // The whole 32-byte field is read first, then the length to send is chosen. Mode 1
            // sends 19 bytes. In mode 0 the top two bits of the first byte decide: 0x35 has both
            // clear and gives 12 bytes, 0x80 gives 8. Any other mode is refused before the reader
            // is addressed.
            int idLength;
            if (mode == 1)
                idLength = 19;
            else if (mode == 0)
                idLength = (id[0] & 0xC0) == 0 ? 12 : 8;
            else
                return Fail(ZVDM_ERR_PARAMETER);
            result = ZVRLX_0x18_Destroy(h, bus, mode, bytes3, id, idLength);
            break;
        }
        case 0x1A:
            result = ZVRLX_0x1A_Halt(h, bus);
            break;
        case 0x1B:
            result = ZVRLX_0x1B_ResetQuietBit(h, bus);
            break;
        case 0x1C:
            result = ZVRLX_0x1C_EASRequest(h, bus);
            break;
        case 0x31: {
            uint16_t size = 0, start = 0, length = 0;
            result = ZVRLX_0x31_ReadDataBufferInfo(h, bus, &size, &start, &length);
            // The three buffer values are stored for these non-zero statuses as well, so a caller
            // can read them from bank 10 even though the command did not return 0.
            if (IsOneOf(result, {0x00, 0x84, 0x85, 0x90, 0x93})) {
                ZVDM_SET32("03 10 03 04 02 00 00", size);
                ZVDM_SET32("03 10 03 06 02 00 00", start);
                ZVDM_SET32("03 10 03 08 02 00 00", length);
            }
            break;
        }
        case 0x32:
            result = ZVRLX_0x32_ClearDataBuffer(h, bus);
            break;
        case 0x33:
            result = ZVRLX_0x33_InitBuffer(h, bus);
            break;
        case 0x34:
            result = ZVRLX_0x34_ForceNotifyTrigger(h, bus);
            break;
        case 0x35: {
            ZVDM_GET8("03 10 03 11 01 00 00", b1);
            ZVDM_GET8("03 10 03 12 01 00 00", b2);
            ZVDM_GET8("03 10 03 13 01 00 00", b3);
            ZVDM_GET16("03 10 03 14 02 00 00", value);
            result = ZVRLX_0x35_SoftwareTrigger(h, bus, b1, b2, b3, value);
            break;
        }
        case 0x3A: {
            ZVDM_GET8("03 10 03 17 01 00 00", mode);
            ZVDM_GET32("03 10 03 18 04 00 00", value32);
            ZVDM_GET16("03 10 03 22 02 00 00", value16);
            result = ZVRLX_0x3A_AdjustAutoReadMode(h, bus, mode, value32, value16);
            break;
        }
        case 0x52:
            result = ZVRLX_0x52_GetBaud(h, bus);
            break;
        case 0x55:
            result = ZVRLX_0x55_StartFlashLoaderEx(h, bus);
            break;
        case 0x63:
            result = ZVRLX_0x63_CPUReset(h, bus);
            // Only a reset the reader confirmed with 0 empties the ISO table, whose entries date
            // from before the restart. After any other status the table stays as it was.
            if (result == 0) {
                ClearTable(ZVDM_TABLE_ISO, 0);
                // This reader type stays on its USB link through a CPU reset.
                if (GetReaderType() != 303) WaitForUsbDevice();
            }
            break;
        case 0x64: {
            ZVDM_GET8("03 10 03 10 01 00 00", mode);
            result = ZVRLX_0x64_SystemReset(h, bus, mode);
            // Same follow-up as for 0x63, but without the exception for type 303: each reader on a
            // USB port is waited for here. On other ports WaitForUsbDevice returns at once.
            if (result == 0) {
                ClearTable(ZVDM_TABLE_ISO, 0);
                WaitForUsbDevice();
            }
            break;
        }
        case 0x69:
            result = ZVRLX_0x69_RFReset(h, bus);
            // A transponder loses its selected state when the field drops, so the host must forget
            // its selected item too; otherwise later commands would address a transponder that no
            // longer counts itself as selected.
            if (result == 0) Transponders.DeselectIsoItem();
            break;
        case 0x6A: {
            ZVDM_GET8("03 10 01 01 01 00 00", value);
            result = ZVRLX_0x6A_RFOnOff(h, bus, value);
            // Only the low four bits decide: 0x00 and 0x10 drop the selection, 0x01 and 0x11 keep
            // it.
            if (result == 0 && (value & 0x0F) == 0) Transponders.DeselectIsoItem();
            break;
        }
        case 0x6B: {
            ZVDM_GET8("03 10 19 16 01 00 00", b1);
            ZVDM_GET8("03 10 19 19 01 00 00", b2);
            ZVDM_GET16("03 10 19 20 02 00 00", value);
            result = ZVRLX_0x6B_CentralizedRFSync(h, bus, b1, b2, value);
            break;
        }
        case 0x6C: {
            uint8_t level[6] = {};
            ZVDM_GETBYTES("03 10 02 03 06 00 00", level, 6);
            result = ZVRLX_0x6C_SetNoiseLevel(h, bus, level);
            break;
        }
        case 0x6D: {
            uint8_t level[6] = {};
            result = ZVRLX_0x6D_GetNoiseLevel(h, bus, level);
            if (IsOneOf(result, {0x00, 0x84})) ZVDM_SETBYTES("03 10 02 03 06 00 00", level, 6);
            break;
        }
        case 0x6F:
            result = ZVRLX_0x6F_AntennaTuning(h, bus);
            break;
        case 0x71: {
            ZVDM_GET16("03 10 04 01 02 00 00", v1);
            ZVDM_GET16("03 10 04 03 02 00 00", v2);
            ZVDM_GET16("03 10 04 05 02 00 00", v3);
            ZVDM_GET16("03 10 04 07 02 00 00", v4);
            result = ZVRLX_0x71_SetOutput(h, bus, v1, v2, v3, v4);
            break;
        }
        case 0x72: {
            ZVDM_GET8("03 10 34 00 01 00 00", mode);
            ZVDM_GET8("03 10 34 01 01 00 00", count);
            uint32_t words[8] = {};
            if (int rc = GetParameterSlots(count, words, 8); rc < 0) return Fail(rc);
            result = ZVRLX_0x72_SetOutput(h, bus, mode, count, words);
            break;
        }
        case 0x74: {
            uint8_t input = 0;
            result = ZVRLX_0x74_ReadInput(h, bus, &input);
            if (IsOneOf(result, {0x00, 0x84})) ZVDM_SET8("03 10 01 00 01 00 00", input);
            break;
        }
        case 0x75: {
            uint8_t value[2] = {};
            result = ZVRLX_0x75_AdjAntenna(h, bus, value);
            if (IsOneOf(result, {0x00, 0xF1})) ZVDM_SETBYTES("03 10 01 06 02 00 00", value, 2);
            break;
        }
        case 0x76: {
            ZVDM_GET8("03 10 02 14 01 00 00", mode);
            uint8_t answer[5] = {};
            int length = 0;
            result = ZVRLX_0x76_CheckAntennas(h, bus, mode, answer, &length);
            // Five bytes are stored whatever length says. The array starts out zeroed, so places
            // the answer did not fill are stored as zeros instead of leaving values of an earlier
            // check in the field.
            if (result == 0 && length > 0) ZVDM_SETBYTES("03 10 02 15 05 00 00", answer, 5);
            break;
        }
        case 0x82: {
            ZVDM_GET8("03 10 01 04 01 00 00", address);
            result = ZVRLX_0x82_SaveConfBlock(h, bus, address);
            break;
        }
        case 0x83: {
            ZVDM_GET8("03 10 01 05 01 00 00", address);
            result = ZVRLX_0x83_ResetConfBlock(h, bus, address);
            break;
        }
        case 0x85: {
            uint8_t timer[4] = {};
            ZVDM_GETBYTES("03 10 03 00 04 00 00", timer, 4);
            result = ZVRLX_0x85_SetSysTimer(h, bus, timer);
            break;
        }
        case 0x86: {
            uint8_t timer[4] = {};
            result = ZVRLX_0x86_GetSysTimer(h, bus, timer);
            if (IsOneOf(result, {0x00, 0x84})) ZVDM_SETBYTES("03 10 03 00 04 00 00", timer, 4);
            break;
        }
        case 0x87: {
            static const char* const kDate[7] = {"03 10 22 00 01 00 00", "03 10 22 01 01 00 00",
                                                 "03 10 22 02 01 00 00", "03 10 22 03 01 00 00",
                                                 "03 10 22 04 01 00 00", "03 10 22 05 01 00 00",
                                                 "03 10 22 06 01 00 00"};
            uint8_t date[7] = {};
            // The seven date bytes are separate fields, so they are fetched one at a time. The
            // first failing one ends the command before anything is sent, and the clock is never
            // set from a partial date.
            for (int i = 0; i < 7; ++i)
                if (int rc = GetUInt8(kDate[i], &date[i]); rc < 0) return Fail(rc);
            ZVDM_GET16("03 10 22 07 02 00 00", milliseconds);
            result = ZVRLX_0x87_SetSystemDate(h, bus, date, milliseconds);
            break;
        }
        case 0x88: {
            // The same seven fields as for 0x87, in the same order, so a date read with this
            // command can be sent back without moving anything in bank 10.
            static const char* const kDate[7] = {"03 10 22 00 01 00 00", "03 10 22 01 01 00 00",
                                                 "03 10 22 02 01 00 00", "03 10 22 03 01 00 00",
                                                 "03 10 22 04 01 00 00", "03 10 22 05 01 00 00",
                                                 "03 10 22 06 01 00 00"};
            uint8_t date[7] = {};
            uint16_t milliseconds = 0;
            result = ZVRLX_0x88_GetSystemDate(h, bus, date, &milliseconds);
            if (IsOneOf(result, {0x00, 0x84})) {
                for (int i = 0; i < 7; ++i)
                    if (int rc = SetUInt8(kDate[i], date[i]); rc < 0) return Fail(rc);
                ZVDM_SET32("03 10 22 07 02 00 00", milliseconds);
            }
            break;
        }
        case 0x8C: {
            ZVDM_GET8("03 10 01 21 01 00 00", mode);
            ZVDM_GET8("03 10 01 22 01 00 00", b1);
            ZVDM_GET8("03 10 01 23 01 00 00", location);
            ZVDM_GET16("03 10 01 24 02 00 00", firstBlock);
            ZVDM_GET8("03 10 01 26 01 00 00", count);
            result = ZVRLX_0x8C_ResetConfiguration(h, bus, mode, b1, location, firstBlock, count);
            break;
        }
        default:
            handled = false;
            return 0;
    }
    // Reached only by commands that were passed to the library. Commands that end early go through
    // Fail instead.
    SetLastResult(result);
    return result;
}

// ---- 0x65 version query of older readers ---------------------------------------------------

int ZVDM_RLXReader::SendSoftVersion() {
    const int h = GetReaderHandle();
    // Larger than the 16 bytes the command answers, so a longer answer is no error.
    uint8_t answer[64] = {};
    int length = 0;
    int result = ZVRLX_0x65_SoftVersion(h, GetBusAddress(), answer, sizeof answer, &length);
    // The reader refused the standard frame, so the query is repeated once in the advanced frame.
    // Nothing here switches the frame back. Buffer and length are cleared first, so that remains
    // of the first attempt cannot pass for an answer.
    if (result == ZVDM_STATUS_WANTS_ADVANCED) {
        SetProtocolFrame(ZVDM_FRAME_ADVANCED);
        std::memset(answer, 0, sizeof answer);
        length = 0;
        result = ZVRLX_0x65_SoftVersion(h, GetBusAddress(), answer, sizeof answer, &length);
    }
    if (IsInfoSuccess(result)) {
        // The type byte is the fifth; an answer without it would set a type of 0.
        if (length < 5) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
        // Always stores 16 bytes: an answer of 5 bytes is followed by 11 zeros from the cleared
        // buffer, and bytes beyond the sixteenth are dropped.
        ZVDM_SETBYTES(ZVDM_AID_RFC_INFO, answer, 16);
        // The type byte is read back from the field just written, so the store above has to come
        // first. If ApplyReaderType fails, its error replaces the good status, although the
        // version bytes stay in bank 10.
        uint8_t typeLow = 0;
        if (int rc = GetUInt8("03 10 05 04 01 00 00", &typeLow); rc < 0) return Fail(rc);
        if (int rc = ApplyReaderType(typeLow); rc < 0) return Fail(rc);
    }
    SetLastResult(result);
    return result;
}

// ---- 0x66 reader information ------------------------------------------------------------------

int ZVDM_RLXReader::SendReaderInfo() {
    const int h = GetReaderHandle();
    // ReceiveBuffer is shared with the diagnostic and configuration commands, so the raw answer
    // lasts only until the next of them runs. It must hold at least 512 bytes for the clearing
    // below, which also supplies the zero byte stored after a 30-byte answer.
    uint8_t* buffer = ReceiveBuffer.data();
    std::memset(buffer, 0, 512);
    ZVDM_GET8(ZVDM_AID_READER_INFO_MODE, mode);
    int length = 0;
    int result = ZVRLX_0x66_ReaderInfo(h, GetBusAddress(), mode, buffer,
                                       static_cast<int>(ReceiveBuffer.size()), &length);
    // Only the two modes a query can start with switch the frame and try again. For any other mode
    // the status goes back to the caller and the frame stays as it is.
    if (result == ZVDM_STATUS_WANTS_ADVANCED && (mode == 0x00 || mode == 0xFF)) {
        SetProtocolFrame(ZVDM_FRAME_ADVANCED);
        std::memset(buffer, 0, 512);
        length = 0;
        result = ZVRLX_0x66_ReaderInfo(h, GetBusAddress(), mode, buffer,
                                       static_cast<int>(ReceiveBuffer.size()), &length);
    }
    if (IsInfoSuccess(result)) {
        // The length check protects the fixed-size store below from taking zeros for data. Mode
        // 0xFF is exempt because its answer does not go into that field; it reaches
        // DecodeReaderInfo whole, together with its real length.
        if (mode != 0xFF && length < ZVDM_INFO_MODE_DATA_SIZE) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
        // Fills the same field as the 0x65 query, so code that reads it need not know which of the
        // two commands the reader understood.
        if (mode == 0x00) ZVDM_SETBYTES(ZVDM_AID_RFC_INFO, buffer, 16);
        // The answer area holds the 30 data bytes and one zero byte after them.
        if (mode != 0xFF) ZVDM_SETBYTES(ZVDM_AID_READER_INFO_ANSWER, buffer, 31);
        if (int rc = DecodeReaderInfo(mode, buffer, length); rc < 0) return Fail(rc);
    }
    SetLastResult(result);
    return result;
}

// ---- 0x6E diagnostic ------------------------------------------------------------------------

int ZVDM_RLXReader::SendDiagnostic() {
    const int h = GetReaderHandle();
    uint8_t* buffer = ReceiveBuffer.data();
    ZVDM_GET8("03 10 07 00 01 00 00", mode);
    // Mode 0x21 is the only one that carries a request byte. Its field is read inside the branch,
    // so a failure to read it cannot stop the other modes, which send a null request of length 0.
    uint8_t request = 0;
    int requestLength = 0;
    if (mode == 0x21) {
        if (int rc = GetUInt8("03 10 23 00 01 00 00", &request); rc < 0) return Fail(rc);
        requestLength = 1;
    }
    std::memset(buffer, 0, 512);
    int length = 0;
    const int result =
        ZVRLX_0x6E_RdDiag(h, GetBusAddress(), mode, requestLength ? &request : nullptr, requestLength, buffer,
                          static_cast<int>(ReceiveBuffer.size()), &length);
    if (IsOneOf(result, {0x00, 0x84})) {
        if (mode != 0xFF) {
            if (length < ZVDM_INFO_MODE_DATA_SIZE) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
            ZVDM_SETBYTES("03 10 07 01 31 00 00", buffer, 31);
        }
        // Runs for mode 0xFF too, whose answer is not stored in bank 10 and is available only
        // through the Diagnostic record.
        if (int rc = DecodeDiagnostic(mode, buffer, length, Diagnostic); rc < 0) return Fail(rc);
    }
    SetLastResult(result);
    return result;
}

// ---- 0x80 / 0x81 one CFG block -----------------------------------------------------------------

int ZVDM_RLXReader::SendReadConfBlock() {
    ZVDM_GET8("03 10 01 02 01 00 00", cfgAddress);
    // The low six bits are the block number and bit 7 selects EEPROM. Address 0x83 is therefore
    // block 3 in bank 3, which starts at byte 48 with 16-byte blocks, while 0x03 is the same place
    // in bank 4. Bit 6 has no influence on the place but is sent to the reader unchanged.
    const int block = cfgAddress & 0x3F;
    const bool eeprom = (cfgAddress & 0x80) != 0;
    const int blockSize = GetCfgBlockSize();
    // Two bytes of each host block are not reader data, and the last of them holds the state
    // flags. A 16-byte block carries data in bytes 0 to 13 and its flags in byte 15.
    const int dataSize = blockSize - 2;
    // Room for the data of the largest block (64-byte blocks carry 62 data bytes).
    uint8_t data[64] = {};
    int length = 0;
    const int result =
        ZVRLX_0x80_ReadConfBlock(GetReaderHandle(), GetBusAddress(), cfgAddress, data, dataSize, &length);
    if (IsOneOf(result, {0x00, 0x17, 0x18, 0x84, 0xF1})) {
        std::vector<uint8_t>& bank = *Bank(eeprom ? 3 : 4);
        const size_t offset = static_cast<size_t>(block) * blockSize;
        if (offset + blockSize > bank.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        // Three outcomes: a full block is stored; no data with status 0x17 or 0x18 stores nothing
        // and returns that status; no data with a success status, or a block of any other length,
        // is an error.
        if (length == dataSize) {
            std::memcpy(bank.data() + offset, data, static_cast<size_t>(dataSize));
            // The plain assignment also clears the modified flag. Host changes to this block that
            // were not written to the reader before are overwritten by the read.
            bank[offset + blockSize - 1] = BlockReadFlag;  // read, not modified
        } else if (length != 0 || IsInfoSuccess(result)) {
            // A block of another size would shift every parameter in it: store nothing.
            return Fail(ZVDM_ERR_RESPONSE_LENGTH);
        }
    }
    SetLastResult(result);
    return result;
}

int ZVDM_RLXReader::SendWriteConfBlock() {
    ZVDM_GET8("03 10 01 03 01 00 00", cfgAddress);
    const int block = cfgAddress & 0x3F;
    const bool eeprom = (cfgAddress & 0x80) != 0;
    const int blockSize = GetCfgBlockSize();
    std::vector<uint8_t>& bank = *Bank(eeprom ? 3 : 4);
    const size_t offset = static_cast<size_t>(block) * blockSize;
    if (offset + blockSize > bank.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
    // Writing a block that was never read would put host defaults over the reader's values.
    if ((bank[offset + blockSize - 1] & BlockReadFlag) == 0) return Fail(ZVDM_ERR_CFG_BLOCK_NOT_READ);
    // The data goes out straight from the bank, without the two host bytes at the end of the
    // block, so the caller must have changed the parameters there beforehand.
    const int result = ZVRLX_0x81_WriteConfBlock(GetReaderHandle(), GetBusAddress(), cfgAddress,
                                                 bank.data() + offset, blockSize - 2);
    // The modified flag is cleared for both statuses and the read flag stays, so the block can be
    // written again without a new read. After any other result the block remains marked as
    // modified.
    if (result == 0x00 || result == ZVDM_STATUS_WRITE_PROTECTED) {
        const size_t stateByte = offset + blockSize - 1;
        // For an EEPROM write the range check above covered bank 3 only. Bank 4 must reach the
        // same byte, or at() throws.
        Bank(4)->at(stateByte) &= static_cast<uint8_t>(~BlockModifiedFlag);
        if (eeprom) Bank(3)->at(stateByte) &= static_cast<uint8_t>(~BlockModifiedFlag);
    }
    SetLastResult(result);
    return result;
}

// ---- 0x8A / 0x8B several CFG blocks --------------------------------------------------------------

namespace {

// Where one block of a 0x8A / 0x8B transfer lives on the host.
struct CfgBlockPlace {
    // Number of the bank, as passed to Bank().
    int memoryId = 0;
    size_t dataOffset = 0;
    // Bytes exchanged with the reader, without the two host bytes at the end of the block.
    size_t dataLength = 0;
    // Offset in the bank of the block's last byte, which holds its read and modified flags.
    size_t stateByte = 0;
};

// mode 2: blocks of the CFG block size in bank 3/4; mode 3: 16-byte blocks of bank 3/4 below
// address 64, blocks of S+2 bytes in bank 5/6 from 64 on. False for another mode or a
// place outside its bank.
bool LocateCfgBlock(const ZVDM_DataBase& store, int mode, bool eeprom, unsigned address, unsigned size,
                    CfgBlockPlace& place) {
    // The size argument counts only in mode 3 from address 64 on. Elsewhere the data length comes
    // from the block layout, so a caller copying from records of that size has to compare the two
    // itself.
    const int cfgBlockSize = store.GetCfgBlockSize();
    size_t blockSize;
    if (mode == 2) {
        place.memoryId = eeprom ? 3 : 4;
        blockSize = static_cast<size_t>(cfgBlockSize);
        place.dataLength = blockSize - 2;
    } else if (mode == 3 && address < 64) {
        place.memoryId = eeprom ? 3 : 4;
        blockSize = 16;
        place.dataLength = 14;
    } else if (mode == 3) {
        place.memoryId = eeprom ? 5 : 6;
        blockSize = size + 2;
        place.dataLength = size;
    } else {
        return false;
    }
    // Addresses are not rebased for banks 5 and 6. Address 70 with 30 data bytes uses 32-byte
    // blocks, so its data starts at 70 * 32 = 2240 and its state byte is 2271.
    place.dataOffset = address * blockSize;
    place.stateByte = place.dataOffset + blockSize - 1;
    const std::vector<uint8_t>* bank = store.Bank(place.memoryId);
    // The state byte is the last byte of the block, so checking it alone covers the data before
    // it. A bank that does not exist also gives false.
    return bank && place.stateByte < bank->size();
}

}  // namespace

int ZVDM_RLXReader::SendReadConfiguration() {
    ZVDM_GET8("03 10 01 08 01 00 00", mode);
    ZVDM_GET8("03 10 01 09 01 00 00", b1);
    ZVDM_GET8("03 10 01 10 01 00 00", location);
    ZVDM_GET16("03 10 01 11 02 00 00", firstBlock);
    ZVDM_GET8("03 10 01 13 01 00 00", count);
    uint8_t returnedCount = 0, returnedSize = 0;
    uint8_t* records = ReceiveBuffer.data();
    const int result = ZVRLX_0x8A_ReadConfiguration(GetReaderHandle(), GetBusAddress(), mode, b1, location,
                                                    firstBlock, count, &returnedCount, &returnedSize, records,
                                                    static_cast<int>(ReceiveBuffer.size()), 0);
    if (IsOneOf(result, {0x00, 0x17, 0x18, 0x84, 0xF1})) {
        // Count and size are stored before the records are placed, so both can be read from bank
        // 10 even when placing the records fails afterwards.
        ZVDM_SET8("03 10 01 14 01 00 00", returnedCount);
        ZVDM_SET8("03 10 01 15 01 00 00", returnedSize);
        const int rc = StoreConfigurationRecords(mode, location, returnedCount, returnedSize, records,
                                                 ReceiveBuffer.size());
        if (rc < 0) return Fail(rc);
    }
    SetLastResult(result);
    return result;
}

int ZVDM_RLXReader::StoreConfigurationRecords(uint8_t mode, uint8_t location, uint8_t count, uint8_t size,
                                              const uint8_t* records, size_t length) {
    if (!records) return ZVDM_ERR_NULL_POINTER;
    const bool eeprom = (location & 0x01) != 0;
    // A record is a two-byte block address followed by size data bytes. Four records of 30 data
    // bytes take 4 * 32 = 128 bytes.
    const size_t recordSize = size + 2u;
    if (count * recordSize > length) return ZVDM_ERR_RESPONSE_LENGTH;
    // Other modes have no place in the CFG banks. They return 0, so the command keeps the reader's
    // status while no block is stored.
    if (mode != 2 && mode != 3) return 0;
    // Every record is checked before the first is stored: a block that does not fit its bank
    // stores nothing at all.
    std::vector<CfgBlockPlace> places(count);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = records + i * recordSize;
        const unsigned address = static_cast<unsigned>(r[0] << 8 | r[1]);
        // A place needing more data than a record holds is refused, because the copy would run
        // into the next record. A longer record is accepted and its surplus dropped: 16 received
        // bytes for a 14-byte place lose the last two.
        if (!LocateCfgBlock(*this, mode, eeprom, address, size, places[i]) || places[i].dataLength > size)
            return ZVDM_ERR_ARRAY_BOUNDARY;
    }
    for (unsigned i = 0; i < count; ++i) {
        const CfgBlockPlace& place = places[i];
        std::vector<uint8_t>& bank = *Bank(place.memoryId);
        std::memcpy(bank.data() + place.dataOffset, records + i * recordSize + 2, place.dataLength);
        // Replaces all flags of the block, so changes made on the host and not yet written are
        // gone, as after a single block read.
        bank[place.stateByte] = BlockReadFlag;
    }
    return 0;
}

int ZVDM_RLXReader::SendWriteConfiguration() {
    ZVDM_GET8("03 10 01 16 01 00 00", mode);
    ZVDM_GET8("03 10 01 17 01 00 00", b1);
    ZVDM_GET8("03 10 01 18 01 00 00", location);
    ZVDM_GET8("03 10 01 19 01 00 00", count);
    ZVDM_GET8("03 10 01 20 01 00 00", size);
    const bool eeprom = (location & 0x01) != 0;
    const std::vector<uint8_t>& protocolBank = *Bank(10);
    std::vector<CfgBlockPlace> places(count);
    size_t length = 0;
    // The request is assembled in the receive buffer and overwrites the last answer there. Every
    // block is checked before the library is called, so an error at any of them means the reader
    // gets none of the blocks.
    uint8_t* request = ReceiveBuffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const size_t at = kWriteBlockAddressesOffset + 2u * i;
        if (at + 2 > protocolBank.size()) return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        const unsigned address = static_cast<unsigned>(protocolBank[at] << 8 | protocolBank[at + 1]);
        if (mode != 2 && mode != 3) return Fail(ZVDM_ERR_PARAMETER);
        if (!LocateCfgBlock(*this, mode, eeprom, address, size, places[i]))
            return Fail(ZVDM_ERR_ARRAY_BOUNDARY);
        const std::vector<uint8_t>& bank = *Bank(places[i].memoryId);
        if ((bank[places[i].stateByte] & BlockReadFlag) == 0) return Fail(ZVDM_ERR_CFG_BLOCK_NOT_READ);
        // Checks address and data together before either is written. A block with 30 data bytes
        // needs 32 bytes of free space.
        if (length + 2 + places[i].dataLength > ReceiveBuffer.size()) return Fail(ZVDM_ERR_BUFFER_LENGTH);
        request[length++] = static_cast<uint8_t>(address >> 8);
        request[length++] = static_cast<uint8_t>(address);
        std::memcpy(request + length, bank.data() + places[i].dataOffset, places[i].dataLength);
        length += places[i].dataLength;
    }
    const int result = ZVRLX_0x8B_WriteConfiguration(GetReaderHandle(), GetBusAddress(), mode, b1, location,
                                                     count, size, request, static_cast<int>(length));
    if (result == 0x00 || result == ZVDM_STATUS_WRITE_PROTECTED) {
        for (const CfgBlockPlace& place : places) {
            // EEPROM writes reach the RAM copy too.
            const int ramBank = place.memoryId <= 4 ? 4 : 6;
            const int eepromBank = place.memoryId <= 4 ? 3 : 5;
            // The range check covered only the bank the data came from, so for EEPROM blocks the
            // RAM bank must reach the same state byte, or at() throws.
            Bank(ramBank)->at(place.stateByte) &= static_cast<uint8_t>(~BlockModifiedFlag);
            if (eeprom) Bank(eepromBank)->at(place.stateByte) &= static_cast<uint8_t>(~BlockModifiedFlag);
        }
    }
    SetLastResult(result);
    return result;
}

// ---- login and key commands ---------------------------------------------------------------------

int ZVDM_RLXReader::SendKeyCommand(uint8_t command) {
    const int h = GetReaderHandle();
    const uint8_t bus = GetBusAddress();
    int result = 0;
    // Texts of up to 16 characters, each passed with its length.
    auto readText = [&](const char* aid, char(&text)[17], int& length) {
        // The seventeenth byte stays zero, so a full 16-character text is still terminated. The
        // length ends at the first zero byte: a field holding "abc" and zeros gives 3. When the
        // field cannot be read the length is 0 and the caller gets the error code.
        std::memset(text, 0, sizeof text);
        const int rc = GetBytes(aid, reinterpret_cast<uint8_t*>(text), 16);
        length = rc < 0 ? 0 : static_cast<int>(strnlen(text, 16));
        return rc;
    };
    switch (command) {
        case 0xA0: {
            uint8_t password[4] = {};
            ZVDM_GETBYTES("03 10 02 10 04 00 00", password, 4);
            result = ZVRLX_0xA0_RdLogin(h, bus, password);
            Wipe(password, sizeof password);
            break;
        }
        case 0xA1:
        case 0xA4: {
            uint8_t b1 = 0, b2 = 0;
            // The two commands differ on the request side only in these leading bytes, so they are
            // read for 0xA4 alone and a login does not depend on them.
            if (command == 0xA4) {
                if (int rc = GetUInt8("03 10 02 20 01 00 00", &b1); rc < 0) return Fail(rc);
                if (int rc = GetUInt8("03 10 02 21 01 00 00", &b2); rc < 0) return Fail(rc);
            }
            char user[17], password[17];
            int userLength = 0, passwordLength = 0;
            if (int rc = readText("03 10 51 00 16 00 00", user, userLength); rc < 0) return Fail(rc);
            if (int rc = readText("03 10 51 16 16 00 00", password, passwordLength); rc < 0) {
                // The user text is already on the stack when reading the password fails, so it is
                // wiped before this early return as well.
                Wipe(user, sizeof user);
                return Fail(rc);
            }
            if (command == 0xA1)
                result = ZVRLX_0xA1_RdLogin(h, bus, user, userLength, password, passwordLength);
            else
                result = ZVRLX_0xA4_SetupReaderPassword(h, bus, b1, b2, user, userLength, password,
                                                        passwordLength);
            Wipe(user, sizeof user);
            Wipe(password, sizeof password);
            break;
        }
        case 0xA2: {
            ZVDM_GET8("03 10 06 00 01 00 00", keyType);
            ZVDM_GET8("03 10 06 01 01 00 00", keyAddress);
            uint8_t key[6] = {};
            ZVDM_GETBYTES("03 10 06 02 06 00 00", key, 6);
            result = ZVRLX_0xA2_WriteMifareKeys(h, bus, keyType, keyAddress, key);
            Wipe(key, sizeof key);
            break;
        }
        case 0xA3: {
            ZVDM_GET8("03 10 21 00 01 00 00", b1);
            ZVDM_GET8("03 10 21 01 01 00 00", b2);
            ZVDM_GET8("03 10 21 02 01 00 00", b3);
            ZVDM_GET8("03 10 21 03 01 00 00", keyLength);
            uint8_t key[24] = {};
            // The key field holds 24 bytes; a longer length would read the fields after it.
            if (keyLength > sizeof key) return Fail(ZVDM_ERR_PARAMETER);
            // Copies only the bytes in use; the rest of the array stays zero.
            ZVDM_GETBYTES("03 10 21 04 24 00 00", key, keyLength);
            result = ZVRLX_0xA3_Write_DES_AES_Keys(h, bus, b1, b2, b3, keyLength, key);
            Wipe(key, sizeof key);
            break;
        }
        case 0xAD:
        case 0xAE: {
            // Both commands have the same layout, first byte, key type, key length and key, but at
            // different addresses in bank 10. Setting the fields of one does not prepare the
            // other.
            const bool authenticate = command == 0xAE;
            uint8_t first = 0, keyType = 0, keyLength = 0;
            if (int rc = GetUInt8(authenticate ? "03 10 50 00 01 00 00" : "03 10 48 00 01 00 00", &first);
                rc < 0)
                return Fail(rc);
            if (int rc = GetUInt8(authenticate ? "03 10 50 01 01 00 00" : "03 10 48 01 01 00 00", &keyType);
                rc < 0)
                return Fail(rc);
            if (int rc = GetUInt8(authenticate ? "03 10 50 02 01 00 00" : "03 10 48 02 01 00 00", &keyLength);
                rc < 0)
                return Fail(rc);
            uint8_t key[32] = {};
            // Must come before the key is read, since keyLength is also the number of bytes copied
            // into the 32-byte array. A length of 33 ends the command with nothing sent.
            if (keyLength > sizeof key) return Fail(ZVDM_ERR_PARAMETER);
            ZVDM_GETBYTES(authenticate ? "03 10 50 03 32 00 00" : "03 10 48 03 32 00 00", key, keyLength);
            if (authenticate)
                result = ZVRLX_0xAE_ReaderAuthent(h, bus, first, keyType, keyLength, key);
            else
                result = ZVRLX_0xAD_WriteReaderAuthentKey(h, bus, first, keyType, keyLength, key);
            Wipe(key, sizeof key);
            break;
        }
        default:
            return Fail(ZVDM_ERR_UNKNOWN_CONTROL_BYTE);
    }
    SetLastResult(result);
    return result;
}

// ---- waiting for a USB reader after a reset --------------------------------------------------------

void ZVDM_RLXReader::WaitForUsbDevice() {
    // Without a reader, a port or a USB handle there is nothing to wait for. The function reports
    // nothing, so a reset still returns 0 when the device does not come back in time, and the next
    // command meets the missing reader.
    int portHandle = 0;
    if (GetReaderHandle() == 0 || ReadLibraryPortHandle(portHandle) < 0) return;
    if (portHandle <= 0 || (portHandle & ZVDM_PORT_USB_BIT) == 0) return;
    // The USB library is bound at run time, so the function may be absent; the wait is then
    // skipped. Taking the type from the declaration keeps the cast in step with the header.
    auto isPresent =
        reinterpret_cast<decltype(&ZVUSB_IsDevicePresent)>(GetUsbLibFunction(FN_ZVUSB_IsDevicePresent));
    if (!isPresent) return;
    // This pause of 1.5 seconds is unconditional. A poll straight after the reset could still find
    // the device before it leaves the bus, and the wait would end too early.
    zv::os::SleepMs(1000);
    zv::os::SleepMs(500);
    // Up to 20 polls with 500 ms after each unsuccessful one. Together with the pause above this
    // blocks the calling thread for as long as 11.5 seconds, not counting the time spent in the
    // library calls.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (isPresent(portHandle) != 0) return;
        zv::os::SleepMs(500);
    }
}

// The transponder commands of ZVDM_RLXReader: what SendCommand does for 0x21, 0x22, 0x68,
// 0xB0 to 0xB5 and 0xC1 to 0xC3 (read the request fields, build the request, send it through
// the protocol library, parse the answer), and the reader's table accessors, builders and
// parsers, which are thin calls into its transponder tables (library/transponder).
#include <algorithm>
#include <cstring>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"
#include "platform/zvrlx.h"

namespace {

// Compared with the low three bits of a mode byte only, so flags above them do not matter: mode
// 0x22 gives 0x22 & 0x07 = 2 and counts as selected, mode 0x21 gives 1 and does not.
constexpr int kSelectedMode = 2;  // addressing bits of a mode byte: the selected transponder

// Statuses whose answers carry buffered-read records.
bool CarriesRecords(int status) {
    // A status outside this list, including a negative library error, returns false, and
    // SendBufferedRead then leaves the record bytes unparsed.
    switch (status) {
        case 0x00:
        case 0x83:
        case 0x84:
        case 0x85:
        case 0x90:
        case 0x93:
        case 0x94:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- sending -------------------------------------------------------------------------------

int ZVDM_RLXReader::SendBufferedRead(uint8_t command) {
    // Both buffered-read commands share one path: the branches differ in field ids and in the
    // width of the counters, then format and count are stored as data fields, and the records are
    // parsed last. On success the reader's own status is returned, so a caller can get 0x94 and
    // still find parsed records.
    const int h = GetReaderHandle();
    const uint8_t bus = GetBusAddress();
    uint8_t* records = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    // The library does not say how many record bytes came: bytes of an earlier answer must
    // never be read as records.
    std::fill(ReceiveBuffer.begin(), ReceiveBuffer.end(), 0);
    int result = 0;
    uint32_t count = 0;
    uint8_t format[2] = {};
    // 0x21 works with one-byte counts, so at most 255 records can be asked for or reported; the
    // other branch serves 0x22 with wider counts.
    if (command == 0x21) {
        uint8_t wanted = 0;
        if (int rc = GetUInt8("03 10 02 00 01 00 00", &wanted); rc < 0) return Fail(rc);
        uint8_t n = 0;
        result = ZVRLX_0x21_ReadBuffer(h, bus, wanted, &format[0], &n, records, size, 0);
        count = n;
    } else {
        uint32_t wanted = 0;
        if (int rc = GetUInt32("03 10 18 00 02 00 00", &wanted); rc < 0) return Fail(rc);
        int n = 0;
        // Only the low 16 bits of the wanted number reach the library: a field value of 0x10001
        // would be sent as 1.
        result = ZVRLX_0x22_ReadBuffer(h, bus, static_cast<uint16_t>(wanted), format, &n, records, size, 0);
        // A negative count is turned into 0 before the conversion to unsigned; without this, -1
        // would become 4294967295 and pass the check for an empty answer below.
        count = n < 0 ? 0 : static_cast<uint32_t>(n);
        // The second format byte counts only when the top bit of the first is set. With format[0]
        // = 0x81 it is kept, with 0x01 it is forced to 0, so a meaningless byte is never stored in
        // the field below.
        if (!(format[0] & 0x80)) format[1] = 0;
    }
    // For a status without records the item count is reset, so that the table does not go on
    // showing the records of an earlier read. The status itself still goes to the caller
    // unchanged.
    if (!CarriesRecords(result)) {
        Transponders.BrmItemCount = 0;
        SetLastResult(result);
        return result;
    }
    int rc = 0;
    // ParseBufferedReadRecords is handed neither the format nor the count, so these fields are the
    // only place where this method passes them on. They must be written before the parser runs.
    if (command == 0x21) {
        if ((rc = SetUInt8("03 10 02 01 01 00 00", format[0])) >= 0)
            rc = SetUInt8("03 10 02 02 01 00 00", static_cast<uint8_t>(count));
    } else {
        // The assignments inside the condition stop the chain at the first failing write and keep
        // its code in rc for the check that follows.
        if ((rc = SetUInt8("03 10 18 02 01 00 00", format[0])) >= 0 &&
            (rc = SetUInt8("03 10 18 03 01 00 00", format[1])) >= 0)
            rc = SetUInt32("03 10 18 05 02 00 00", count);
    }
    if (rc < 0) return Fail(rc);
    // An answer with a good status but no records ends here: the format and a count of 0 are
    // already stored, the table is emptied, and the parser is not run over a buffer of zeros.
    if (count == 0) {
        Transponders.BrmItemCount = 0;
        SetLastResult(result);
        return result;
    }
    // The length given is the capacity of the whole buffer, not the number of bytes received. That
    // works only together with the zero fill at the start, which makes everything behind the real
    // records read as 0.
    if (int parsed = ParseBufferedReadRecords(command, records, size); parsed < 0) return Fail(parsed);
    SetLastResult(result);
    return result;
}

// Sends the analysis with six request values taken from data fields, and keeps the answer twice:
// raw in ChannelAnalyzeBuffer, and through StoreChannelAnalyzeResponse in the transponder tables.
// The mode goes along to the second step as well as into the request.
int ZVDM_RLXReader::SendChannelAnalyze() {
    uint8_t mode = 0, b1 = 0, b2 = 0, b3 = 0;
    uint32_t value = 0;
    if (int rc = GetUInt8("03 10 19 00 01 00 00", &mode); rc < 0) return Fail(rc);
    if (int rc = GetUInt8("03 10 19 01 01 00 00", &b1); rc < 0) return Fail(rc);
    if (int rc = GetUInt8("03 10 19 02 01 00 00", &b2); rc < 0) return Fail(rc);
    if (int rc = GetUInt8("03 10 19 03 01 00 00", &b3); rc < 0) return Fail(rc);
    if (int rc = GetUInt32("03 10 19 04 02 00 00", &value); rc < 0) return Fail(rc);
    // The library fills 32-bit entries, so it gets a properly aligned vector instead of a cast
    // byte buffer. The size is rounded down to whole entries: 1000 bytes give 250 entries, and
    // 1002 bytes also give 250. Entries the library does not write stay 0.
    std::vector<uint32_t> entries(ChannelAnalyzeBuffer.size() / sizeof(uint32_t), 0);
    const int result = ZVRLX_0x68_ChannelAnalyze(GetReaderHandle(), GetBusAddress(), mode, b1, b2, b3,
                                                 static_cast<uint16_t>(value), entries.data(),
                                                 static_cast<int>(entries.size()));
    // The reader's own answer area keeps the raw entries of the last analysis.
    std::memcpy(ChannelAnalyzeBuffer.data(), entries.data(), entries.size() * sizeof(uint32_t));
    // Only 0x00 and 0x94 lead to the tables being updated; any other result, negative ones
    // included, is recorded and returned as it is.
    if (result != 0x00 && result != 0x94) {
        SetLastResult(result);
        return result;
    }
    if (int rc = StoreChannelAnalyzeResponse(mode, entries.data(), static_cast<int>(entries.size())); rc < 0)
        return rc;
    SetLastResult(result);
    return result;
}

// The request is built in ReceiveBuffer and the answer is written over it, so nothing can be read
// back from the request after the library call. The sub-command is therefore held in a local
// variable, and the mode is read from its data field.
int ZVDM_RLXReader::SendIsoCommand() {
    uint8_t subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B0_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildIsoCmdRequest(subCommand, buffer, size);
    // A negative length is the builder's error code, and the method ends before anything is sent
    // to the reader.
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB0_ISOCmd(GetReaderHandle(), GetBusAddress(), buffer, requestLength, buffer,
                                         size, &answerLength, 0);
    // Negative values are errors of the library call, while values from 0 up are statuses of the
    // reader. Only the first kind goes through Fail; the second kind is sorted out in the switch.
    if (status < 0) return Fail(status);
    // The parser and the offsets below rely on this length, so a value outside the buffer is
    // refused before any answer byte is read.
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    uint8_t mode = 0;
    if (int rc = GetUInt8(ZVDM_AID_B0_MODE, &mode); rc < 0) return Fail(rc);
    switch (status) {
        case 0x00:
        case 0x83:
        case 0x84:
        case 0x90:
        case 0x93:
        case 0x94:
        case 0x02:
            // Status 0x02 carries data to parse only for sub-command 0x01. With sub-command 0x23
            // and status 0x02, for example, the answer is left alone and just the status is
            // returned.
            if (status != 0x02 || subCommand == 0x01) {
                const int rc = ParseIsoCmdResponse(buffer, answerLength, status);
                if (rc < 0) return Fail(rc);
            }
            break;
        case 0x95:
        case 0x03: {
            int offset = 0;
            // A 0x95 answer starts with one extra byte, which is stored in its own field and
            // pushes the block address to offset 1. A 0x03 answer has no such byte, so its block
            // address starts at offset 0.
            if (status == 0x95) {
                if (answerLength >= 1)
                    if (int rc = SetUInt8("03 10 11 25 01 00 00", buffer[0]); rc < 0) return Fail(rc);
                // The offset moves even when the answer is empty. The length checks below then
                // need at least 2 bytes, so a 0x95 answer of length 0 or 1 stores no block
                // address.
                offset = 1;
            }
            // The block that failed follows: 16 bits with the extended block address.
            if (subCommand == 0x22 || subCommand == 0x24) {
                // Mode bit 0x20 marks extended addresses. With status 0x95 and 3 answer bytes the
                // test is 3 >= 1 + 2, and bytes 1 and 2 are stored in the order they came.
                if ((mode & 0x20) && answerLength >= offset + 2) {
                    if (int rc = SetBytes("03 10 10 04 02 00 00", buffer + offset, 2); rc < 0)
                        return Fail(rc);
                } else if (answerLength >= offset + 1) {
                    // Without extended addresses one byte is enough: with status 0x03 and a single
                    // answer byte, offset is 0, 1 >= 1 holds, and byte 0 is stored.
                    if (int rc = SetUInt8("03 10 10 05 01 00 00", buffer[offset]); rc < 0) return Fail(rc);
                }
            }
            break;
        }
        case 0x01:
            // Status 0x01 to a request addressed to the selected transponder drops the selection
            // in the tables, so that they do not keep an item marked as selected which no longer
            // answers. With any other addressing the selection stays.
            if ((mode & 0x07) == kSelectedMode) Transponders.DeselectIsoItem();
            break;
        default:
            break;
    }
    // Statuses above 0 also end here, so a return value that is not negative does not by itself
    // mean that the command succeeded; callers have to compare it with the status they expect.
    SetLastResult(status);
    return status;
}

// Follows the same steps as SendIsoCommand, with ReceiveBuffer shared by request and answer, but
// the manufacturer code goes to the library as a separate argument and decides at the start
// whether the command is supported at all.
int ZVDM_RLXReader::SendIsoCustCommand() {
    uint8_t manufacturer = 0, subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B1_MANUFACTURER, &manufacturer); rc < 0) return Fail(rc);
    // Checked before the sub-command is read and the request is built, so an unknown manufacturer
    // leaves ReceiveBuffer untouched and nothing is sent.
    if (!ZVDM_TransponderTables::IsCustManufacturer(manufacturer)) return Fail(ZVDM_ERR_UNSUPPORTED);
    if (int rc = GetUInt8(ZVDM_AID_B1_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildIsoCustCmdRequest(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB1_ISOCustAndPropCmd(GetReaderHandle(), GetBusAddress(), manufacturer, buffer,
                                                    requestLength, buffer, size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    if (status == 0x00) {
        if (int rc = ParseIsoCustCmdResponse(subCommand, buffer, answerLength); rc < 0) return Fail(rc);
    } else if (status == 0x95 && answerLength >= 1) {
        if (int rc = SetUInt8("03 10 11 25 01 00 00", buffer[0]); rc < 0) return Fail(rc);
    }
    SetLastResult(status);
    return status;
}

// The parser gets no sub-command, only the answer and its status, and because of the check below
// that status is always 0x00. Other statuses go back to the caller without their answer bytes
// being looked at.
int ZVDM_RLXReader::SendIsoCommandB2() {
    uint8_t subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B2_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildIsoCmdB2Request(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB2_ISOCmd(GetReaderHandle(), GetBusAddress(), buffer, requestLength, buffer,
                                         size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    if (status == 0x00) {
        if (int rc = ParseIsoCmdB2Response(buffer, answerLength, status); rc < 0) return Fail(rc);
    }
    SetLastResult(status);
    return status;
}

int ZVDM_RLXReader::SendIsoCustCommandB5() {
    uint8_t manufacturer = 0, subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B5_MANUFACTURER, &manufacturer); rc < 0) return Fail(rc);
    // Unlike SendIsoCustCommand, which asks the tables for the known manufacturers, this command
    // accepts the single code 0x04.
    if (manufacturer != 0x04) return Fail(ZVDM_ERR_UNSUPPORTED);
    if (int rc = GetUInt8(ZVDM_AID_B5_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildIsoCustCmdB5Request(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB5_ISOCustAndPropCmd(GetReaderHandle(), GetBusAddress(), manufacturer, buffer,
                                                    requestLength, buffer, size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    if (status == 0x00) {
        if (int rc = ParseIsoCustCmdB5Response(subCommand, buffer, answerLength); rc < 0) return Fail(rc);
    }
    SetLastResult(status);
    return status;
}

// Works like SendIsoCommand for building, sending and checking the length, but has no special
// handling of error answers: a status outside the list below is returned without a data field or
// table being changed here.
int ZVDM_RLXReader::SendEpcCommand() {
    uint8_t subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B3_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildEpcCmdRequest(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB3_EPCCmd(GetReaderHandle(), GetBusAddress(), buffer, requestLength, buffer,
                                         size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    switch (status) {
        case 0x00:
        case 0x83:
        case 0x84:
        case 0x90:
        case 0x93:
        case 0x94:
            // The status is passed along because several different statuses lead to this call, and
            // the parser could not tell them apart from the answer bytes.
            if (int rc = ParseEpcCmdResponse(buffer, answerLength, status); rc < 0) return Fail(rc);
            break;
        default:
            break;
    }
    SetLastResult(status);
    return status;
}

int ZVDM_RLXReader::SendEpcUhfCommand() {
    uint8_t manufacturer = 0, subCommand = 0;
    if (int rc = GetUInt8(ZVDM_AID_B4_MANUFACTURER, &manufacturer); rc < 0) return Fail(rc);
    // The manufacturer code is tested first, so only 0x04 and 0x16 get as far as building a
    // request; it is then sent as an argument of its own next to the request bytes.
    if (manufacturer != 0x04 && manufacturer != 0x16) return Fail(ZVDM_ERR_UNSUPPORTED);
    if (int rc = GetUInt8(ZVDM_AID_B4_SUBCOMMAND, &subCommand); rc < 0) return Fail(rc);
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    const int requestLength = BuildEpcUhfCmdRequest(subCommand, buffer, size);
    if (requestLength < 0) return Fail(requestLength);
    int answerLength = 0;
    const int status = ZVRLX_0xB4_EPC_UHF_Cmd(GetReaderHandle(), GetBusAddress(), manufacturer, buffer,
                                              requestLength, buffer, size, &answerLength, 0);
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    if (status == 0x00) {
        if (int rc = ParseEpcUhfCmdResponse(subCommand, buffer, answerLength); rc < 0) return Fail(rc);
    }
    SetLastResult(status);
    return status;
}

// One method serves three commands that differ in field ids, builder, library call and parser.
// Each choice tests for 0xC1 and 0xC2 and treats everything else as 0xC3, so the caller must pass
// only these three values.
int ZVDM_RLXReader::SendCardCommand(uint8_t command) {
    const char* subAid = command == 0xC1   ? "03 10 41 00 01 00 00"
                         : command == 0xC2 ? "03 10 45 00 01 00 00"
                                           : "03 10 75 00 01 00 00";
    const char* modeAid = command == 0xC1   ? "03 10 41 01 01 00 00"
                          : command == 0xC2 ? "03 10 45 01 01 00 00"
                                            : "03 10 75 01 01 00 00";
    uint8_t subCommand = 0, mode = 0, b4 = 0;
    uint8_t bytes3[3] = {};
    if (int rc = GetUInt8(subAid, &subCommand); rc < 0) return Fail(rc);
    if (int rc = GetUInt8(modeAid, &mode); rc < 0) return Fail(rc);
    // These two values exist only in the 0xC1 library call; for the other commands they stay 0 and
    // are not used.
    if (command == 0xC1) {
        if (int rc = GetBytes("03 10 41 02 03 00 00", bytes3, 3); rc < 0) return Fail(rc);
        if (int rc = GetUInt8("03 10 41 05 01 00 00", &b4); rc < 0) return Fail(rc);
    }
    uint8_t* buffer = ReceiveBuffer.data();
    const int size = static_cast<int>(ReceiveBuffer.size());
    // The request data lie behind the header bytes; the answer is written from byte 0.
    const int header = command == 0xC1 ? 5 : 1;
    uint8_t* request = buffer + header;
    int length = 0;
    if (command == 0xC1)
        length = BuildDesfireCmdRequest(subCommand, request, size - header);
    else if (command == 0xC2)
        length = BuildMifarePlusCmdRequest(subCommand, request, size - header);
    else
        length = BuildDesfireCmdC3Request(subCommand, mode, request, size - header);
    // The length counts the request data alone, without the bytes left free in front, and that is
    // also what the library calls expect next to the request pointer.
    if (length < 0) return Fail(length);
    int answerLength = 0;
    int status = 0;
    const int h = GetReaderHandle();
    const uint8_t bus = GetBusAddress();
    if (command == 0xC1)
        status = ZVRLX_0xC1_DESFireCmd(h, bus, subCommand, mode, bytes3, b4, request, length, buffer, size,
                                       &answerLength, 0);
    else if (command == 0xC2)
        status = ZVRLX_0xC2_MifarePlusCmd(h, bus, subCommand, mode, request, length, buffer, size,
                                          &answerLength, 0);
    else
        status =
            ZVRLX_0xC3_DESFireCmd(h, bus, subCommand, mode, request, length, buffer, size, &answerLength, 0);
    // By now the answer may have overwritten the request data, since both lie in the same buffer;
    // from here on only the answer may be read from it.
    if (status < 0) return Fail(status);
    if (answerLength < 0 || answerLength > size) return Fail(ZVDM_ERR_RESPONSE_LENGTH);
    if (status == 0x00) {
        int rc = 0;
        if (command == 0xC1)
            rc = ParseDesfireCmdResponse(subCommand, buffer, answerLength);
        else if (command == 0xC2)
            rc = ParseMifarePlusCmdResponse(subCommand, buffer, answerLength);
        else
            rc = ParseDesfireCmdC3Response(subCommand, buffer, answerLength);
        if (rc < 0) return Fail(rc);
    } else if (status == 0x97) {
        // 0xC1 and 0xC3 have ids that differ only from the fourth byte on, so the details of a
        // 0x97 answer are kept in separate fields for each command.
        const char* first = command == 0xC1   ? "03 10 44 00 01 00 00"
                            : command == 0xC2 ? "03 10 47 00 01 00 00"
                                              : "03 10 44 03 01 00 00";
        const char* next = command == 0xC1   ? "03 10 44 01 02 00 00"
                           : command == 0xC2 ? "03 10 47 01 02 00 00"
                                             : "03 10 44 04 02 00 00";
        // A 0x97 answer must hold one byte plus a two-byte value. With 2 bytes the method fails
        // although the library call itself went through; bytes after the third are ignored.
        if (answerLength < 3) return Fail(ZVDM_ERR_NO_PROTOCOL_DATA);
        if (int rc = SetUInt8(first, buffer[0]); rc < 0) return Fail(rc);
        if (int rc = SetBytes(next, buffer + 1, 2); rc < 0) return Fail(rc);
    }
    SetLastResult(status);
    return status;
}

// ---- the tables' operations on the reader ----------------------------------------------------

int ZVDM_RLXReader::GetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                        std::string* out) {
    // The table accessors hand back the code of the tables as it is, without Fail or
    // SetLastResult, so at this level a failing table access does not replace the last result of a
    // reader command.
    return Transponders.GetTableBlockString(index, tableId, fieldId, block, out);
}
int ZVDM_RLXReader::GetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block,
                                       uint8_t* buffer, int length) {
    return Transponders.GetTableBlockBytes(index, tableId, fieldId, block, buffer, length);
}
int ZVDM_RLXReader::GetTableString(int index, int tableId, uint32_t fieldId, std::string* out) {
    return Transponders.GetTableString(index, tableId, fieldId, out);
}
int ZVDM_RLXReader::GetTableChars(int index, int tableId, uint32_t fieldId, char* buffer, int length) {
    return Transponders.GetTableChars(index, tableId, fieldId, buffer, length);
}
int ZVDM_RLXReader::GetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t* out) {
    return Transponders.GetTableUInt64(index, tableId, fieldId, out);
}
int ZVDM_RLXReader::GetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t* out) {
    return Transponders.GetTableUInt32(index, tableId, fieldId, out);
}
int ZVDM_RLXReader::GetTableBytes(int index, int tableId, uint32_t fieldId, uint8_t* buffer, int length) {
    return Transponders.GetTableBytes(index, tableId, fieldId, buffer, length);
}
int ZVDM_RLXReader::GetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t* out) {
    return Transponders.GetTableUInt8(index, tableId, fieldId, out);
}
int ZVDM_RLXReader::GetTableBool(int index, int tableId, uint32_t fieldId, bool* out) {
    return Transponders.GetTableBool(index, tableId, fieldId, out);
}
int ZVDM_RLXReader::SetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block,
                                        std::string text) {
    // The text is taken by value and moved on, which saves a second copy; a caller's own string
    // stays intact unless the caller moves it in.
    return Transponders.SetTableBlockString(index, tableId, fieldId, block, std::move(text));
}
int ZVDM_RLXReader::SetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block,
                                       const uint8_t* bytes, int length) {
    return Transponders.SetTableBlockBytes(index, tableId, fieldId, block, bytes, length);
}
int ZVDM_RLXReader::SetTableString(int index, int tableId, uint32_t fieldId, std::string text) {
    return Transponders.SetTableString(index, tableId, fieldId, std::move(text));
}
int ZVDM_RLXReader::SetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t value) {
    return Transponders.SetTableUInt64(index, tableId, fieldId, value);
}
int ZVDM_RLXReader::SetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t value) {
    return Transponders.SetTableUInt32(index, tableId, fieldId, value);
}
int ZVDM_RLXReader::SetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t value) {
    return Transponders.SetTableUInt8(index, tableId, fieldId, value);
}
int ZVDM_RLXReader::SetTableBool(int index, int tableId, uint32_t fieldId, bool value) {
    return Transponders.SetTableBool(index, tableId, fieldId, value);
}
int ZVDM_RLXReader::VerifyTableBlocks(int index, int tableId, int firstBlock, int blockCount) {
    return Transponders.VerifyTableBlocks(index, tableId, firstBlock, blockCount);
}
int ZVDM_RLXReader::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, std::string value) {
    // The type of the value picks the overload, so callers should pass an exact type. A string
    // literal would choose the bool version, because pointer to bool is a built-in conversion and
    // beats the one to std::string; a plain int such as 5 is ambiguous and does not compile.
    return Transponders.LocateTableItem(startIndex, tableId, fieldId, std::move(value));
}
int ZVDM_RLXReader::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint64_t value) {
    return Transponders.LocateTableItem(startIndex, tableId, fieldId, value);
}
int ZVDM_RLXReader::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint32_t value) {
    return Transponders.LocateTableItem(startIndex, tableId, fieldId, value);
}
int ZVDM_RLXReader::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint8_t value) {
    return Transponders.LocateTableItem(startIndex, tableId, fieldId, value);
}
int ZVDM_RLXReader::LocateTableItem(int startIndex, int tableId, uint32_t fieldId, bool value) {
    return Transponders.LocateTableItem(startIndex, tableId, fieldId, value);
}
int ZVDM_RLXReader::AllocateTable(int tableId, int itemCount) {
    return Transponders.AllocateTable(tableId, itemCount);
}
int ZVDM_RLXReader::TableCapacity(int tableId) {
    return Transponders.TableCapacity(tableId);
}
int ZVDM_RLXReader::TableItemCount(int tableId) {
    return Transponders.TableItemCount(tableId);
}
int ZVDM_RLXReader::ClearTable(int tableId, int mode) {
    return Transponders.ClearTable(tableId, mode);
}
int ZVDM_RLXReader::SetTableBytes(int index, int tableId, uint32_t fieldId, const uint8_t* bytes,
                                  int length) {
    return Transponders.SetTableBytes(index, tableId, fieldId, bytes, length);
}
int ZVDM_RLXReader::AllocateTable(int tableId, int itemCount, int rxBlockCount, int rxBlockSize,
                                  int txBlockCount, int txBlockSize) {
    // The two overloads are told apart by the number of arguments alone; this one also passes on
    // the counts and sizes of the receive and transmit blocks. All are plain ints, so a swapped
    // pair would compile without a warning.
    return Transponders.AllocateTable(tableId, itemCount, rxBlockCount, rxBlockSize, txBlockCount,
                                      txBlockSize);
}

int ZVDM_RLXReader::BuildIsoCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    // The result is the request length or a negative error code, and SendIsoCommand relies on that
    // sign to decide whether to send.
    return Transponders.BuildIsoCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::BuildIsoWriteBlocksRequest(uint8_t* request, int size) {
    return Transponders.BuildIsoWriteBlocksRequest(request, size);
}
int ZVDM_RLXReader::BuildIsoWriteAfiRequest(uint8_t* request, int size) {
    return Transponders.BuildIsoWriteAfiRequest(request, size);
}
int ZVDM_RLXReader::BuildIsoWriteDsfidRequest(uint8_t* request, int size) {
    return Transponders.BuildIsoWriteDsfidRequest(request, size);
}
int ZVDM_RLXReader::BuildIsoCmdA1Request(uint8_t* request, int size) {
    return Transponders.BuildIsoCmdA1Request(request, size);
}
int ZVDM_RLXReader::ParseIsoCmdResponse(const uint8_t* answer, int length, int status) {
    // SendIsoCommand calls this for several statuses, with 0x02 only when the sub-command was
    // 0x01. The sub-command is not among the arguments, unlike in ParseIsoCustCmdResponse.
    return Transponders.ParseIsoCmdResponse(answer, length, status);
}
int ZVDM_RLXReader::ParseIsoReadBlocksResponse(const uint8_t* answer, int length) {
    return Transponders.ParseIsoReadBlocksResponse(answer, length);
}
int ZVDM_RLXReader::ParseIsoSelectResponse(const uint8_t* answer, int length) {
    return Transponders.ParseIsoSelectResponse(answer, length);
}
int ZVDM_RLXReader::ParseIsoResetToReadyResponse(const uint8_t* answer, int length) {
    return Transponders.ParseIsoResetToReadyResponse(answer, length);
}
int ZVDM_RLXReader::ParseIsoSystemInfoResponse(const uint8_t* answer, int length, int status) {
    return Transponders.ParseIsoSystemInfoResponse(answer, length, status);
}
int ZVDM_RLXReader::ParseIsoSecurityStatusResponse(const uint8_t* answer, int length) {
    return Transponders.ParseIsoSecurityStatusResponse(answer, length);
}
int ZVDM_RLXReader::ParseIsoCmdA0Response(const uint8_t* answer, int length) {
    return Transponders.ParseIsoCmdA0Response(answer, length);
}
int ZVDM_RLXReader::BuildIsoCustCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildIsoCustCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::ParseIsoCustCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseIsoCustCmdResponse(subCommand, answer, length);
}
int ZVDM_RLXReader::BuildIsoCmdB2Request(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildIsoCmdB2Request(subCommand, request, size);
}
int ZVDM_RLXReader::ParseIsoCmdB2Response(const uint8_t* answer, int length, int status) {
    return Transponders.ParseIsoCmdB2Response(answer, length, status);
}
int ZVDM_RLXReader::ParseIsoCmdB2SystemInfo(const uint8_t* answer, int length) {
    return Transponders.ParseIsoCmdB2SystemInfo(answer, length);
}
int ZVDM_RLXReader::BuildEpcCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildEpcCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::BuildEpcCmdRequestVariant2(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                               int size) {
    // The item is passed by non-const reference, so the tables work on the caller's own item and
    // not on a copy. The length comes first and the buffer size last, and the compiler would not
    // notice if they were exchanged.
    return Transponders.BuildEpcCmdRequestVariant2(length, item, request, size);
}
int ZVDM_RLXReader::BuildEpcCmdRequestVariant3(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                               int size) {
    return Transponders.BuildEpcCmdRequestVariant3(length, item, request, size);
}
int ZVDM_RLXReader::BuildEpcCmdRequestVariant4(int length, ZVDM_IsoTableItem& item, uint8_t* request,
                                               int size) {
    return Transponders.BuildEpcCmdRequestVariant4(length, item, request, size);
}
int ZVDM_RLXReader::ParseEpcCmdResponse(const uint8_t* answer, int length, int status) {
    return Transponders.ParseEpcCmdResponse(answer, length, status);
}
int ZVDM_RLXReader::BuildEpcUhfCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildEpcUhfCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::ParseEpcUhfCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseEpcUhfCmdResponse(subCommand, answer, length);
}
int ZVDM_RLXReader::BuildIsoCustCmdB5Request(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildIsoCustCmdB5Request(subCommand, request, size);
}
int ZVDM_RLXReader::ParseIsoCustCmdB5Response(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseIsoCustCmdB5Response(subCommand, answer, length);
}
int ZVDM_RLXReader::BuildDesfireCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildDesfireCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::BuildMifarePlusCmdRequest(uint8_t subCommand, uint8_t* request, int size) {
    return Transponders.BuildMifarePlusCmdRequest(subCommand, request, size);
}
int ZVDM_RLXReader::BuildDesfireCmdC3Request(uint8_t subCommand, uint8_t mode, uint8_t* request, int size) {
    // Of the three card command builders only this one also takes the mode, so SendCardCommand has
    // to read the mode field before it builds the request.
    return Transponders.BuildDesfireCmdC3Request(subCommand, mode, request, size);
}
int ZVDM_RLXReader::ParseDesfireCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseDesfireCmdResponse(subCommand, answer, length);
}
int ZVDM_RLXReader::ParseMifarePlusCmdResponse(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseMifarePlusCmdResponse(subCommand, answer, length);
}
int ZVDM_RLXReader::ParseDesfireCmdC3Response(uint8_t subCommand, const uint8_t* answer, int length) {
    return Transponders.ParseDesfireCmdC3Response(subCommand, answer, length);
}
int ZVDM_RLXReader::ParseBufferedReadRecords(uint8_t command, const uint8_t* answer, int length) {
    // SendBufferedRead passes its full buffer size as the length, so the length is an upper limit
    // for reading and says nothing about how many records came.
    return Transponders.ParseBufferedReadRecords(command, answer, length);
}
int ZVDM_RLXReader::StoreChannelAnalyzeResponse(uint8_t mode, const uint32_t* entries, int entryCount) {
    // The count is in 32-bit entries, not bytes: an answer area of 1000 bytes is passed on as 250.
    return Transponders.StoreChannelAnalyzeResponse(mode, entries, entryCount);
}

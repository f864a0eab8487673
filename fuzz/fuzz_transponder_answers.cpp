// The answers of the transponder commands (0x21, 0x22, 0x74, 0x68, 0xB0 to 0xB5, 0xC1 to
// 0xC3) through the reader's own parsers, and their requests through its builders, with the
// request fields of bank 10 and the tables as a caller may have left them. Whatever a reader
// sends ends in a result code: no crash, no read past the answer (it lies in a heap block of
// exactly its length), no write past a request buffer, and every item can be read back
// through the accessors afterwards.
//
// Input, front to back (missing bytes read as 0):
//   operation, sub-command, status, flags (bit 0 a BRM table, bit 1 an ISO table, bit 2 an
//   item geometry of its own, bits 4-5 the number of bank-10 pieces, bit 6 an inventory
//   first), [4 geometry bytes], item counts (low nibble BRM, high nibble ISO, each + 1),
//   pieces (block, length, bytes), [inventory length, inventory answer], the answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/base/errors.h"
#include "library/reader/rlx_reader.h"

namespace {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    std::vector<uint8_t> Bytes(size_t n) {
        n = std::min(n, Size - Pos);
        std::vector<uint8_t> out(Data + Pos, Data + Pos + n);
        Pos += n;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(Size - Pos); }

  private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};

enum Operation : uint8_t {
    kBufferedRead,
    kChannelAnalyze,
    kIsoAnswer,
    kCustAnswer,
    kB2Answer,
    kEpcAnswer,
    kUhfAnswer,
    kB5Answer,
    kDesfireAnswer,
    kMifarePlusAnswer,
    kDesfireC3Answer,
    kIsoRequest,
    kCustRequest,
    kB2Request,
    kEpcRequest,
    kUhfRequest,
    kB5Request,
    kDesfireRequest,
    kMifarePlusRequest,
    kDesfireC3Request,
    kOperationCount
};

// Reads every field of every item, as an application would after the answer.
void ReadBack(ZVDM_RLXReader& reader) {
    static const uint32_t kFields[] = {
        FIELD_SNR,         FIELD_EPC,      FIELD_EPC_SERIAL, FIELD_EPC_MANAGER,
        FIELD_MEM_SIZE,    FIELD_RSSI,     FIELD_RX_DB,      FIELD_TX_DB,
        FIELD_TR_TYPE,     FIELD_SNR_LEN,  FIELD_EPC_PC,     FIELD_MAC_ADDRESS,
        FIELD_RX_DB_BANK2, FIELD_DB_COUNT, FIELD_ANT_NO,     FIELD_IS_SELECTED};
    std::vector<uint8_t> buffer(16384);
    for (int table : {ZVDM_TABLE_BRM, ZVDM_TABLE_ISO}) {
        const int capacity = reader.TableCapacity(table);
        for (int i = 0; i < capacity; ++i) {
            for (uint32_t field : kFields) {
                std::string text;
                reader.GetTableString(i, table, field, &text);
                reader.GetTableBytes(i, table, field, buffer.data(), static_cast<int>(buffer.size()));
                reader.GetTableBlockBytes(i, table, field, 0, buffer.data(), static_cast<int>(buffer.size()));
            }
        }
    }
    std::string text;
    for (unsigned block = 0; block < 4; ++block)
        reader.GetTableBlockString(0, ZVDM_TABLE_CHANNEL_ANALYZE, CAD_FIELD_VALUES, block, &text);
    const int records = reader.TableCapacity(ZVDM_TABLE_CHANNEL_ANALYZE);
    for (int i = 0; i < records; ++i) {
        uint32_t value = 0;
        reader.GetTableUInt32(i, ZVDM_TABLE_CHANNEL_ANALYZE, CAD_FIELD_RECORD_VALUE, &value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t operation = in.Byte() % kOperationCount;
    const uint8_t sub = in.Byte();
    const int status = in.Byte();
    const uint8_t flags = in.Byte();
    uint8_t geometry[4] = {};
    if (flags & 0x04)
        for (uint8_t& g : geometry) g = in.Byte();
    const uint8_t counts = in.Byte();

    ZVDM_RLXReader reader;
    if (flags & 0x01) {
        const int n = (counts & 0x0F) + 1;
        if (flags & 0x04)
            reader.AllocateTable(ZVDM_TABLE_BRM, n, geometry[0], geometry[1] % 65, 0, 0);
        else
            reader.AllocateTable(ZVDM_TABLE_BRM, n);
    }
    if (flags & 0x02) {
        const int n = (counts >> 4) + 1;
        if (flags & 0x04)
            reader.AllocateTable(ZVDM_TABLE_ISO, n, geometry[0], geometry[1] % 65, geometry[2],
                                 geometry[3] % 65);
        else
            reader.AllocateTable(ZVDM_TABLE_ISO, n);
    }
    // Request fields as a caller left them: pieces of bank 10, each from the start of a block.
    std::vector<uint8_t>& bank10 = *reader.Bank(10);
    for (int piece = 0; piece < ((flags >> 4) & 0x03); ++piece) {
        const size_t at = static_cast<size_t>(in.Byte()) * 32;
        const std::vector<uint8_t> bytes = in.Bytes(in.Byte() % 65);
        if (at < bank10.size() && !bytes.empty())
            std::memcpy(bank10.data() + at, bytes.data(), std::min(bytes.size(), bank10.size() - at));
    }
    if (flags & 0x40) {
        std::vector<uint8_t> inventory = in.Bytes(in.Byte());
        inventory.push_back(0);  // never empty: a parser takes a null answer for a missing one
        reader.SetUInt8(ZVDM_AID_B0_SUBCOMMAND, 0x01);
        reader.ParseIsoCmdResponse(inventory.data(), static_cast<int>(inventory.size()) - 1, 0);
    }

    // The answer in a heap block of exactly its length (one byte for an empty answer, which
    // the parser is told has length 0).
    const std::vector<uint8_t> rest = in.Rest();
    std::vector<uint8_t> answer = rest.empty() ? std::vector<uint8_t>(1, 0) : rest;
    const uint8_t* a = answer.data();
    const int n = static_cast<int>(rest.size());

    switch (operation) {
        case kBufferedRead: {
            static const uint8_t kCommands[] = {0x21, 0x22, 0x74};
            reader.ParseBufferedReadRecords(kCommands[sub % 3], a, n);
            break;
        }
        case kChannelAnalyze: {
            std::vector<uint32_t> entries(rest.size() / 4);
            if (!entries.empty()) std::memcpy(entries.data(), rest.data(), entries.size() * 4);
            std::vector<uint32_t> exact(entries);  // heap block of exactly the entries
            uint32_t none = 0;
            reader.StoreChannelAnalyzeResponse(sub, exact.empty() ? &none : exact.data(),
                                               static_cast<int>(exact.size()));
            break;
        }
        case kIsoAnswer:
            reader.SetUInt8(ZVDM_AID_B0_SUBCOMMAND, sub);
            reader.ParseIsoCmdResponse(a, n, status);
            break;
        case kCustAnswer:
            reader.ParseIsoCustCmdResponse(sub, a, n);
            break;
        case kB2Answer:
            reader.SetUInt8(ZVDM_AID_B2_SUBCOMMAND, sub);
            reader.ParseIsoCmdB2Response(a, n, status);
            break;
        case kEpcAnswer:
            reader.SetUInt8(ZVDM_AID_B3_SUBCOMMAND, sub);
            reader.ParseEpcCmdResponse(a, n, status);
            break;
        case kUhfAnswer:
            reader.ParseEpcUhfCmdResponse(sub, a, n);
            break;
        case kB5Answer:
            reader.ParseIsoCustCmdB5Response(sub, a, n);
            break;
        case kDesfireAnswer:
            reader.ParseDesfireCmdResponse(sub, a, n);
            break;
        case kMifarePlusAnswer:
            reader.ParseMifarePlusCmdResponse(sub, a, n);
            break;
        case kDesfireC3Answer:
            reader.ParseDesfireCmdC3Response(sub, a, n);
            break;
        default: {
            // A request into a buffer of the length the first answer byte gives (0 to 255).
            std::vector<uint8_t> request(rest.empty() ? 1 : rest[0]);
            uint8_t* r = request.empty() ? nullptr : request.data();
            const int room = static_cast<int>(request.size());
            int length = 0;
            switch (operation) {
                case kIsoRequest:
                    length = reader.BuildIsoCmdRequest(sub, r, room);
                    break;
                case kCustRequest:
                    length = reader.BuildIsoCustCmdRequest(sub, r, room);
                    break;
                case kB2Request:
                    length = reader.BuildIsoCmdB2Request(sub, r, room);
                    break;
                case kEpcRequest:
                    length = reader.BuildEpcCmdRequest(sub, r, room);
                    break;
                case kUhfRequest:
                    length = reader.BuildEpcUhfCmdRequest(sub, r, room);
                    break;
                case kB5Request:
                    length = reader.BuildIsoCustCmdB5Request(sub, r, room);
                    break;
                case kDesfireRequest:
                    length = reader.BuildDesfireCmdRequest(sub, r, room);
                    break;
                case kMifarePlusRequest:
                    length = reader.BuildMifarePlusCmdRequest(sub, r, room);
                    break;
                default:
                    length = reader.BuildDesfireCmdC3Request(sub, static_cast<uint8_t>(status), r, room);
                    break;
            }
            if (length > room) __builtin_trap();
            break;
        }
    }
    ReadBack(reader);
    return 0;
}

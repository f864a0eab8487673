#pragma once
// The transponder tables of a reader object and the data of its transponder commands.
//
// ZVDM_RLXReader owns one ZVDM_TransponderTables; its table accessors, request builders and
// answer parsers are thin calls of the same names into this class. Sending a command through
// the protocol library stays with the reader (library/reader/transponder_commands.cpp);
// everything between the bytes and the tables is here:
//
//   table_items.cpp           the items: defaults, EPC views, block copies, inventory records
//   table_accessors.cpp       getters and setters by value type, search, block comparison,
//                             allocation, counts, clearing
//   buffered_read.cpp         0x21, 0x22 and 0x74 records into the BRM table, 0x68 into the
//                             channel-analyze table
//   iso_command_b0.cpp        0xB0 (ISO 15693) and the addressing that 0xB3 and 0xB4 share
//   iso_command_b1.cpp        0xB1 manufacturer commands
//   iso_command_b2_b5.cpp     0xB2 and 0xB5
//   epc_command_b3.cpp        0xB3 EPC commands
//   epc_uhf_command_b4.cpp    0xB4 UHF custom commands
//   desfire_commands_c1_c3.cpp  0xC1, 0xC2 and 0xC3
//
// The request fields stand in bank 10 of the owner's data store: a builder copies them into
// the request in protocol order, a parser stores the answer into bank 10 and the tables.
// Every builder takes the size of the buffer it fills and every parser the length of the
// answer it reads: a request that does not fit and an answer shorter than what it announces
// are errors, never a write or a read past the buffer.
//
// Results: negative error codes, 0 or a length, index or reader status on success. Where an
// operation records its outcome, it goes to the owner's last result (SetLastResult).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/base/data_base.h"
#include "library/transponder/table_items.h"

// Bank-10 fields that the reader's command handling reads before it calls a builder.
inline constexpr const char* ZVDM_AID_B0_SUBCOMMAND = "03 10 08 00 01 00 00";
inline constexpr const char* ZVDM_AID_B0_MODE = "03 10 08 01 01 00 00";
inline constexpr const char* ZVDM_AID_B1_SUBCOMMAND = "03 10 11 00 01 00 00";
inline constexpr const char* ZVDM_AID_B1_MANUFACTURER = "03 10 11 02 01 00 00";
inline constexpr const char* ZVDM_AID_B2_SUBCOMMAND = "03 10 14 00 01 00 00";
inline constexpr const char* ZVDM_AID_B3_SUBCOMMAND = "03 10 27 00 01 00 00";
inline constexpr const char* ZVDM_AID_B4_SUBCOMMAND = "03 10 37 00 01 00 00";
inline constexpr const char* ZVDM_AID_B4_MANUFACTURER = "03 10 37 01 01 00 00";
inline constexpr const char* ZVDM_AID_B5_SUBCOMMAND = "03 10 86 00 01 00 00";
inline constexpr const char* ZVDM_AID_B5_MANUFACTURER = "03 10 86 01 01 00 00";

// Access ids of the addressing and block fields of one transponder command in bank 10
// (0xB0, 0xB3 and 0xB4 lay out the same parts from different fields).
struct ZVDM_IsoRequestFields {
    const char* mode;
    const char* uid;
    const char* uidLength;
    const char* bankByte;
    const char* bankNumber;
    const char* bankAccessFlag;
    const char* accessLength;
    const char* accessData;
    const char* firstBlockExtended;
    const char* firstBlock;
    const char* blockCount;
    const char* writeBlockSize;
};

class ZVDM_TransponderTables {
  public:
    // The tables live as long as `store`, the owner's data store.
    explicit ZVDM_TransponderTables(ZVDM_DataBase& store);
    virtual ~ZVDM_TransponderTables();
    ZVDM_TransponderTables(const ZVDM_TransponderTables&) = delete;
    ZVDM_TransponderTables& operator=(const ZVDM_TransponderTables&) = delete;

    // ---- accessors (index, TableId, FieldId, ...) ------------------------------------------
    // A negative index is handed back as the result, so that a failed search can be passed
    // straight on; every outcome but a null pointer or a zero length is recorded.
    int GetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block, std::string* out);
    int GetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block, uint8_t* buffer,
                           int length);
    int GetTableString(int index, int tableId, uint32_t fieldId, std::string* out);
    int GetTableChars(int index, int tableId, uint32_t fieldId, char* buffer, int length);
    int GetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t* out);
    int GetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t* out);
    int GetTableBytes(int index, int tableId, uint32_t fieldId, uint8_t* buffer, int length);
    int GetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t* out);
    int GetTableBool(int index, int tableId, uint32_t fieldId, bool* out);
    int SetTableBlockString(int index, int tableId, uint32_t fieldId, unsigned block, std::string text);
    int SetTableBlockBytes(int index, int tableId, uint32_t fieldId, unsigned block, const uint8_t* bytes,
                           int length);
    int SetTableString(int index, int tableId, uint32_t fieldId, std::string text);
    int SetTableUInt64(int index, int tableId, uint32_t fieldId, uint64_t value);
    int SetTableUInt32(int index, int tableId, uint32_t fieldId, uint32_t value);
    int SetTableUInt8(int index, int tableId, uint32_t fieldId, uint8_t value);
    int SetTableBool(int index, int tableId, uint32_t fieldId, bool value);
    int SetTableBytes(int index, int tableId, uint32_t fieldId, const uint8_t* bytes, int length);
    // Compares blocks of RxData with the same blocks of TxData: 0 or -128.
    int VerifyTableBlocks(int index, int tableId, int firstBlock, int blockCount);
    // Index of the first valid item whose field equals value; negative codes recorded.
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, std::string value);
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint64_t value);
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint32_t value);
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, uint8_t value);
    int LocateTableItem(int startIndex, int tableId, uint32_t fieldId, bool value);

    // ---- table management --------------------------------------------------------------------
    // -1 for all four block values: the default geometry of the items.
    int AllocateTable(int tableId, int itemCount, int rxBlockCount = -1, int rxBlockSize = -1,
                      int txBlockCount = -1, int txBlockSize = -1);
    int TableCapacity(int tableId);
    int TableItemCount(int tableId);
    // TableId 1: no valid items; 2: state flags of the valid items cleared (mode 0xFFFF0000:
    // their data too); 3: emptied. -124 for another id.
    int ClearTable(int tableId, int mode);
    // Clears the selected flag of the selected ISO item, if any.
    void DeselectIsoItem();

    // ---- 0xB0 --------------------------------------------------------------------------------
    int BuildIsoCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int BuildIsoWriteBlocksRequest(uint8_t* request, int size);
    int BuildIsoWriteAfiRequest(uint8_t* request, int size);
    int BuildIsoWriteDsfidRequest(uint8_t* request, int size);
    int BuildIsoCmdA1Request(uint8_t* request, int size);
    int ParseIsoCmdResponse(const uint8_t* answer, int length, int status);
    int ParseIsoReadBlocksResponse(const uint8_t* answer, int length);
    int ParseIsoSelectResponse(const uint8_t* answer, int length);
    int ParseIsoResetToReadyResponse(const uint8_t* answer, int length);
    int ParseIsoSystemInfoResponse(const uint8_t* answer, int length, int status);
    int ParseIsoSecurityStatusResponse(const uint8_t* answer, int length);
    int ParseIsoCmdA0Response(const uint8_t* answer, int length);
    // ---- 0xB1: the manufacturer code in bank 10 chooses the request and answer layout ---------
    static bool IsCustManufacturer(uint8_t code);
    int BuildIsoCustCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int ParseIsoCustCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    // ---- 0xB2 (second ISO set) and 0xB5 (manufacturer 0x04, no mode byte or UID) --------------
    int BuildIsoCmdB2Request(uint8_t subCommand, uint8_t* request, int size);
    int ParseIsoCmdB2Response(const uint8_t* answer, int length, int status);
    int ParseIsoCmdB2SystemInfo(const uint8_t* answer, int length);
    int BuildIsoCustCmdB5Request(uint8_t subCommand, uint8_t* request, int size);
    int ParseIsoCustCmdB5Response(uint8_t subCommand, const uint8_t* answer, int length);
    // ---- 0xB3: EPC transponder commands ---------------------------------------------------------
    int BuildEpcCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    // The block write of sub-command 0x24 behind the first `length` bytes of the request, for
    // `item`: the new length or an error. The three variants write the same layout.
    int BuildEpcCmdRequestVariant2(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    int BuildEpcCmdRequestVariant3(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    int BuildEpcCmdRequestVariant4(int length, ZVDM_IsoTableItem& item, uint8_t* request, int size);
    int ParseEpcCmdResponse(const uint8_t* answer, int length, int status);
    // ---- 0xB4: UHF custom commands of manufacturers 0x04 and 0x16 -------------------------------
    int BuildEpcUhfCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int ParseEpcUhfCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    // ---- 0xC1, 0xC3 (DESFire) and 0xC2 (MIFARE Plus) ----------------------------------------
    int BuildDesfireCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int BuildMifarePlusCmdRequest(uint8_t subCommand, uint8_t* request, int size);
    int BuildDesfireCmdC3Request(uint8_t subCommand, uint8_t mode, uint8_t* request, int size);
    int ParseDesfireCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    int ParseMifarePlusCmdResponse(uint8_t subCommand, const uint8_t* answer, int length);
    int ParseDesfireCmdC3Response(uint8_t subCommand, const uint8_t* answer, int length);
    // ---- 0x21, 0x22, 0x74 and 0x68 -------------------------------------------------------------
    // Records of a buffered-read answer (0x21, 0x22) or input event (0x74) into the BRM table,
    // flag bytes and record count from bank 10.
    int ParseBufferedReadRecords(uint8_t command, const uint8_t* answer, int length);
    // A 0x68 answer (entryCount 32-bit entries) into the channel-analyze table.
    int StoreChannelAnalyzeResponse(uint8_t mode, const uint32_t* entries, int entryCount);

    std::vector<std::unique_ptr<ZVDM_BrmTableItem>>& BrmTable() { return BrmItems; }
    std::vector<std::unique_ptr<ZVDM_IsoTableItem>>& IsoTable() { return IsoItems; }
    ZVDM_ChannelAnalyzeTable& ChannelAnalyzeTable() { return ChannelAnalyze; }

    // The tables. Capacity is the length of a list; the valid count the number of leading
    // items that the last answer filled (never above the capacity).
    std::vector<std::unique_ptr<ZVDM_BrmTableItem>> BrmItems;  // TableId 1
    std::vector<std::unique_ptr<ZVDM_IsoTableItem>> IsoItems;  // TableId 2
    ZVDM_ChannelAnalyzeTable ChannelAnalyze;                   // TableId 3
    uint32_t BrmItemCount = 0;
    uint32_t IsoItemCount = 0;
    uint32_t ChannelAnalyzeItemCount = 0;

  protected:
    // Records code as the owner's last result.
    virtual void SetLastResult(int code) = 0;
    // A desktop reader answers an 0xB0 select with its format byte and data.
    virtual bool IsDesktopReader() const = 0;

  private:
    int Fail(int code) {
        SetLastResult(code);
        return code;
    }
    // The data store of the owner, through which every request field and answer field goes.
    int GetUInt8(const char* aid, uint8_t* v) { return Store.GetUInt8(aid, v); }
    int GetUInt32(const char* aid, uint32_t* v) { return Store.GetUInt32(aid, v); }
    int GetBool(const char* aid, bool* v) { return Store.GetBool(aid, v); }
    int GetBytes(const char* aid, uint8_t* bytes, int length) { return Store.GetBytes(aid, bytes, length); }
    int GetBytesAt(int address, uint8_t* bytes, int length, int memoryId) {
        return Store.GetBytesAt(address, bytes, length, memoryId);
    }
    int SetUInt8(const char* aid, uint8_t v) { return Store.SetUInt8(aid, v); }
    int SetUInt32(const char* aid, uint32_t v) { return Store.SetUInt32(aid, v); }
    int SetBool(const char* aid, bool v) { return Store.SetBool(aid, v); }
    int SetBytes(const char* aid, const uint8_t* bytes, int length) {
        return Store.SetBytes(aid, bytes, length);
    }
    int SetBytesAt(int address, const uint8_t* bytes, int length, int memoryId) {
        return Store.SetBytesAt(address, bytes, length, memoryId);
    }

    // ISO table helpers of the builders and parsers (iso_command_b0.cpp).
    int FindAddressedIsoItem(uint8_t mode, bool lengthForm, bool singleFallback, bool appendUnknown,
                             const ZVDM_IsoRequestFields* fields = nullptr);
    int AppendIsoItem();
    int AppendUid(const ZVDM_IsoRequestFields& f, uint8_t mode, ZVDM_IsoTableItem& item, bool epcTidRule,
                  uint8_t* request, int size, int& pos);
    int BuildIsoWriteByteRequest(uint8_t subCommand, uint8_t ZVDM_IsoTableItem::*byte, uint8_t* request,
                                 int size);
    int AppendBankPart(const ZVDM_IsoRequestFields& f, bool accessData, uint8_t* request, int size, int& pos);
    int AppendBlockAddress(const ZVDM_IsoRequestFields& f, uint8_t mode, bool accessData, uint8_t* request,
                           int size, int& pos);
    int AppendBlockWrite(const ZVDM_IsoRequestFields& f, uint8_t mode, ZVDM_IsoTableItem& item,
                         uint8_t* request, int size, int& pos);
    int FindCustItem(uint8_t mode, bool appendUnknown);
    int SelectedIsoItem();
    int BuildDesfireCommon(uint8_t subCommand, const char* first, uint8_t* request, int size, bool& handled);
    int ParseDesfireRead(uint8_t subCommand, const uint8_t* answer, int length, bool& handled);

    ZVDM_DataBase& Store;
};

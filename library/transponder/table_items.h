#pragma once
// Items of the reader object's transponder tables.
//
//   TableId 1  buffered-read table (ZVDM_BrmTableItem)
//   TableId 2  ISO table (ZVDM_IsoTableItem)
//   TableId 3  channel-analyze table (ZVDM_ChannelAnalyzeTable, one record, no items)
//
// The reader owns the items; the host commands that fill them (buffered read, ISO and EPC
// transponder commands, channel analysis) parse their answers into these records. Block
// areas of the ISO item hold each block's bytes in the reverse of their order on the air;
// the BRM item's block data keep the wire order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ZVDM_DataBase;

inline constexpr int ZVDM_TABLE_BRM = 1;
inline constexpr int ZVDM_TABLE_ISO = 2;
inline constexpr int ZVDM_TABLE_CHANNEL_ANALYZE = 3;

// Field ids: select one field of an item for the table accessors of the reader.
inline constexpr uint32_t FIELD_TIMER = 0x01000001u;
inline constexpr uint32_t FIELD_DB_ADDRESS = 0x01000002u;
inline constexpr uint32_t FIELD_DB_COUNT = 0x01000003u;
inline constexpr uint32_t FIELD_ANT_NO = 0x01000004u;
inline constexpr uint32_t FIELD_DATE = 0x01000005u;
inline constexpr uint32_t FIELD_INPUT_1 = 0x01000006u;
inline constexpr uint32_t FIELD_INPUT_2 = 0x01000007u;
inline constexpr uint32_t FIELD_MAC_ADDRESS = 0x01000008u;
inline constexpr uint32_t FIELD_RX_A0_BLOCKS = 0x02000001u;
inline constexpr uint32_t FIELD_TX_A1_BLOCKS = 0x02000002u;
inline constexpr uint32_t FIELD_RX_DB = 0x04000001u;
inline constexpr uint32_t FIELD_TX_DB = 0x04000002u;
inline constexpr uint32_t FIELD_RX_DB_SECURITY = 0x04000003u;
inline constexpr uint32_t FIELD_BLOCK_SIZE = 0x04000004u;
inline constexpr uint32_t FIELD_VALUE32 = 0x04000005u;
inline constexpr uint32_t FIELD_RX_DATA_BYTES = 0x04000006u;
inline constexpr uint32_t FIELD_TX_DATA_BYTES = 0x04000007u;
inline constexpr uint32_t FIELD_ANT_COUNT = 0x04000008u;
inline constexpr uint32_t FIELD_ANT_AUX = 0x04000009u;
inline constexpr uint32_t FIELD_RSSI = 0x0400000Au;
inline constexpr uint32_t FIELD_RX_DB_BANK1 = 0x04001001u;
inline constexpr uint32_t FIELD_TX_DB_BANK1 = 0x04001002u;
inline constexpr uint32_t FIELD_RX_DB_BANK2 = 0x04001003u;
inline constexpr uint32_t FIELD_TX_DB_BANK2 = 0x04001004u;
inline constexpr uint32_t FIELD_RX_DB_BANK0 = 0x04001005u;
inline constexpr uint32_t FIELD_TX_DB_BANK0 = 0x04001006u;
inline constexpr uint32_t FIELD_TR_TYPE = 0x08000001u;
inline constexpr uint32_t FIELD_SNR = 0x08000002u;
inline constexpr uint32_t FIELD_SNR_LEN = 0x08000003u;
inline constexpr uint32_t FIELD_EPC = 0x08000004u;
inline constexpr uint32_t FIELD_EPC_HEADER = 0x08000005u;
inline constexpr uint32_t FIELD_EPC_MANAGER = 0x08000006u;
inline constexpr uint32_t FIELD_EPC_OBJECT_CLASS = 0x08000007u;
inline constexpr uint32_t FIELD_EPC_SERIAL = 0x08000008u;
inline constexpr uint32_t FIELD_EPC_TYPE = 0x0800000Au;
inline constexpr uint32_t FIELD_AFI = 0x0800000Bu;
inline constexpr uint32_t FIELD_DSFID = 0x0800000Cu;
inline constexpr uint32_t FIELD_MEM_SIZE = 0x0800000Du;
inline constexpr uint32_t FIELD_IC_REF = 0x0800000Eu;
inline constexpr uint32_t FIELD_IDD_TYPE = 0x0800000Fu;
inline constexpr uint32_t FIELD_OPT_INFO = 0x08000010u;
inline constexpr uint32_t FIELD_B2_SYSINFO_1 = 0x08000011u;
inline constexpr uint32_t FIELD_B2_SYSINFO_6 = 0x08000016u;
inline constexpr uint32_t FIELD_TR_INFO = 0x08000017u;
inline constexpr uint32_t FIELD_EPC_PC = 0x08000018u;
inline constexpr uint32_t FIELD_MEM_SIZE_LEN = 0x08000019u;
inline constexpr uint32_t FIELD_INFO_BYTE = 0x08000020u;
inline constexpr uint32_t FIELD_IS_DATA_READ = 0x80000001u;
inline constexpr uint32_t FIELD_IS_SELECTED = 0x80000002u;
inline constexpr uint32_t FIELD_IS_SNR = 0x80000003u;
inline constexpr uint32_t FIELD_IS_EPC = 0x80000004u;
inline constexpr uint32_t FIELD_IS_AFI = 0x80000005u;
inline constexpr uint32_t FIELD_IS_SNR_B = 0x80000006u;
inline constexpr uint32_t FIELD_IS_SNR_C = 0x80000007u;
inline constexpr uint32_t FIELD_IS_MEM_SIZE = 0x80000008u;
inline constexpr uint32_t FIELD_IS_DB = 0x80000009u;
inline constexpr uint32_t FIELD_IS_TIMER = 0x8000000Au;
inline constexpr uint32_t FIELD_IS_ANT_NO = 0x8000000Bu;
inline constexpr uint32_t FIELD_IS_DATE = 0x8000000Cu;
inline constexpr uint32_t FIELD_IS_B2_SYSINFO = 0x8000000Du;
inline constexpr uint32_t FIELD_IS_INPUT = 0x8000000Eu;
inline constexpr uint32_t FIELD_IS_ANT_RECORDS = 0x8000000Fu;
inline constexpr uint32_t FIELD_IS_MAC = 0x80000010u;

// Field ids of the channel-analyze table (the accessors' index is the list position).
inline constexpr uint32_t CAD_FIELD_LIST_A = 1;
inline constexpr uint32_t CAD_FIELD_LIST_B = 2;
inline constexpr uint32_t CAD_FIELD_RECORD_VALUE = 4;
inline constexpr uint32_t CAD_FIELD_RECORD_BYTE_1 = 8;
inline constexpr uint32_t CAD_FIELD_RECORD_BYTE_2 = 16;
inline constexpr uint32_t CAD_FIELD_VALUES = 32;

// Names the reader's own dispatch has used for the ISO state flags.
inline constexpr uint32_t ZVDM_ISO_FIELD_DATA_READ = FIELD_IS_DATA_READ;
inline constexpr uint32_t ZVDM_ISO_FIELD_SELECTED = FIELD_IS_SELECTED;

inline constexpr size_t ZVDM_SNR_MAX = 96;

// The EPC part of a serial number (header, manager, object class, serial), shared by both items.
struct ZVDM_EpcView {
    // -143 when the item holds no EPC, -134 for a type above 3.
    static int Check(bool isEpc, uint8_t epcType);
    static int64_t Header(bool isEpc, uint8_t epcType, const uint8_t* snr);
    static int64_t Manager(bool isEpc, uint8_t epcType, const uint8_t* snr);
    static int64_t ObjectClass(bool isEpc, uint8_t epcType, const uint8_t* snr);
    static int64_t Serial(bool isEpc, uint8_t epcType, const uint8_t* snr);
    // Upper-case dotted text; size must hold the text and its zero, else -105.
    static int Text(bool isEpc, uint8_t epcType, const uint8_t* snr, char* out, size_t size);
};

struct ZVDM_BrmTableItem {
    uint8_t TrType = 0xFF;
    uint8_t EpcType = 0;
    uint8_t IddType = 0;
    std::array<uint8_t, 4> IddExtra{0, 0, 0xFF, 0};
    uint8_t SnrLen = 8;
    std::array<uint8_t, ZVDM_SNR_MAX> Snr{};
    std::array<uint8_t, 2> EpcPc{};
    std::array<uint8_t, 2> EpcXpc{};
    std::vector<uint8_t> BlockData;
    uint8_t DbAddress = 0;
    uint32_t DbCount = 0;
    std::array<uint8_t, 4> Timer{};
    std::array<uint8_t, 5> Date{};
    uint8_t AntNo = 0;
    uint16_t StatWord = 0;
    uint8_t StatByte1 = 0;
    uint8_t StatByte2 = 0;
    std::array<uint8_t, 2> Input{};
    uint8_t Direction = 0;
    std::array<uint8_t, 6> MacAddress{};
    uint8_t OptType = 0;
    uint8_t OptLen = 0;
    std::array<uint8_t, 32> OptData{};
    uint8_t BlockSize = 4;
    uint8_t AntCount = 0;
    std::array<uint8_t, 32> AntRecordNo{};
    std::array<uint8_t, 32> AntRssi{};
    std::array<uint16_t, 32> AntValue{};
    bool IsSnr = false, IsEpc = false, IsIddExtra = false, IsDb = false, IsTimer = false, IsDate = false,
         IsAntNo = false, IsStatistic = false, IsInput = false, IsAntRecords = false, IsMac = false,
         IsOpt = false, IsDirection = false;
    uint16_t TidWord1 = 0;
    uint16_t TidWord2 = 0;
    uint32_t AreaBlockCount = 256;
    uint32_t AreaBlockSize = 4;
    ZVDM_DataBase* Owner = nullptr;
    int Index = 0;

    void Init(int index, ZVDM_DataBase* owner);
    void ReleaseBlockData() { std::vector<uint8_t>().swap(BlockData); }
    // Geometry and defaults; BlockSize returns to 4 whatever blockSize is.
    void Reset(unsigned blockCount, unsigned blockSize);
    void ResetDataDefault() { Reset(256, 4); }

    // One buffered-read record of command 0x21, 0x22 or 0x74 at answer[position], at most
    // answerLength bytes in all; flags are the two record-format bytes (the second 0 for
    // 0x21). A record running past the answer gives -109, one beyond the item -104.
    int ParseRecord(uint8_t command, const uint8_t* answer, int answerLength, const uint8_t flags[2],
                    int& position);
    int ParseSnr21(const uint8_t* answer, int answerLength, int& position);
    int ParseSnr22(const uint8_t flags[2], const uint8_t* answer, int answerLength, int& position);

    int GetEpcText(char* out, size_t size) const {
        return ZVDM_EpcView::Text(IsEpc, EpcType, Snr.data(), out, size);
    }
    int64_t GetEpcHeader() const { return ZVDM_EpcView::Header(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcManager() const { return ZVDM_EpcView::Manager(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcObjectClass() const { return ZVDM_EpcView::ObjectClass(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcSerial() const { return ZVDM_EpcView::Serial(IsEpc, EpcType, Snr.data()); }
    uint64_t GetSnrUInt64() const;
};

struct ZVDM_IsoTableItem {
    uint8_t RecordFlags = 0;
    uint8_t Afi = 0;
    uint8_t InfoByte = 0;
    uint8_t InfoByte2 = 0;
    uint8_t ListCount = 0;
    std::array<uint8_t, 33> List{};
    uint8_t OptInfo = 0;
    std::array<uint8_t, 3> MemSize{};
    uint8_t IcRef = 0;
    uint8_t TrType = 0xFF;
    uint8_t GenericInfo = 0;
    uint8_t EpcType = 0;
    uint8_t SnrLen = 8;
    std::array<uint8_t, ZVDM_SNR_MAX> Snr{};
    std::array<uint8_t, 2> EpcPc{};
    std::array<uint8_t, 2> EpcXpc{};
    std::vector<uint8_t> SecurityStatus;
    std::vector<uint8_t> TxData;
    std::vector<uint8_t> RxData;
    std::array<std::array<uint8_t, 4>, 4> TxA1Blocks{};
    std::array<std::array<uint8_t, 4>, 4> RxA0Blocks{};
    std::array<uint8_t, 6> B2SysInfo{};
    uint8_t AntCount = 0;
    std::array<uint8_t, 8> AntRecordNo{};
    std::array<uint8_t, 8> AntAux{};
    std::array<uint8_t, 8> AntRssi{};
    std::array<uint16_t, 8> AntValue{};
    uint32_t Value32 = 0;
    std::vector<uint8_t> TxBank1, RxBank1, TxBank2, RxBank2, TxBank0, RxBank0;
    std::array<uint8_t, 42> ExtAnswerData{};
    uint8_t MemSizeLen = 0;
    uint8_t BlockSize = 4;
    bool IsDataRead = false, IsSelected = false, IsSnr = false, IsEpc = false, IsAfi = false,
         IsMemSize = false, IsB2SysInfo = false, IsAntRecords = false;
    int RxBlockCount = 256, RxBlockSize = 32, TxBlockCount = 256, TxBlockSize = 32;
    ZVDM_DataBase* Owner = nullptr;
    int Index = 0;

    void Init(int index, ZVDM_DataBase* owner);
    void ReleaseBuffers();
    // Geometry, zeroed areas and field defaults (AntValue and MemSizeLen are kept).
    void Resize(int rxBlockCount, int rxBlockSize, int txBlockCount, int txBlockSize);
    void ResetDataDefault() { Resize(256, 32, 256, 32); }

    // Received-block area of memory bank 0..3 (3 = RxData); null for another bank.
    std::vector<uint8_t>* RxArea(int bank);
    std::vector<uint8_t>* TxArea(int bank);

    // One piece of an answer at answer[position], at most answerLength bytes in all;
    // position advances. A piece running past the answer gives -109.
    int StoreAnswerData(uint8_t command, const uint8_t* answer, int answerLength, int& position, int bank,
                        int block);
    // Appends one block to request[position], at most requestSize bytes in all.
    int GetBlockForRequest(uint8_t command, uint8_t* request, int requestSize, int& position, int bank,
                           int block);
    // One inventory record; the owner's mode bit 4 chooses the layout.
    int ParseSnrRecord(const uint8_t* answer, int answerLength, int& position);

    int GetEpcText(char* out, size_t size) const {
        return ZVDM_EpcView::Text(IsEpc, EpcType, Snr.data(), out, size);
    }
    int64_t GetEpcHeader() const { return ZVDM_EpcView::Header(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcManager() const { return ZVDM_EpcView::Manager(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcObjectClass() const { return ZVDM_EpcView::ObjectClass(IsEpc, EpcType, Snr.data()); }
    int64_t GetEpcSerial() const { return ZVDM_EpcView::Serial(IsEpc, EpcType, Snr.data()); }
    int GetEpcBytes(uint8_t* out, size_t size) const;
    uint64_t GetSnrUInt64() const;
};

struct ZVDM_ChannelAnalyzeRecord {
    int Value = 0;
    uint8_t Byte1 = 0;
    uint8_t Byte2 = 0;
};

struct ZVDM_ChannelAnalyzeTable {
    bool IsValid = false;
    uint8_t Mode = 0;
    std::array<uint8_t, 15> ListA{};
    std::array<uint8_t, 15> ListB{};
    std::vector<std::unique_ptr<ZVDM_ChannelAnalyzeRecord>> Records;
    std::array<uint32_t, 4> Values{};
};

// Deletes the records and zero-fills the fields.
void ClearChannelAnalyzeTable(ZVDM_ChannelAnalyzeTable& table);

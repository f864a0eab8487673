#pragma once
// Items of the reader object's transponder tables.
//
//   TableId 1  buffered-read table (ZVDM_BrmTableItem)
//   TableId 2  ISO table (ZVDM_IsoTableItem)
//   TableId 3  channel-analyze table (ZVDM_ChannelAnalyzeTable)
//
// The reader owns the items; the host commands that fill them (buffered read, ISO and EPC
// transponder commands, channel analysis) parse their answers into these records. What
// the reader's own command dispatch needs of them is the ISO item's selected flag, which
// an RF reset or RF-off clears, and the clearing after a reader reset.
#include <cstdint>
#include <memory>
#include <vector>

// Field ids of the state flags of an ISO table item (bool accessors of the tables).
inline constexpr uint32_t ZVDM_ISO_FIELD_VALID = 0x80000001u;
inline constexpr uint32_t ZVDM_ISO_FIELD_SELECTED = 0x80000002u;
inline constexpr uint32_t ZVDM_ISO_FIELD_ADDRESSED = 0x80000004u;

inline constexpr int ZVDM_TABLE_BRM = 1;
inline constexpr int ZVDM_TABLE_ISO = 2;
inline constexpr int ZVDM_TABLE_CHANNEL_ANALYZE = 3;

struct ZVDM_BrmTableItem {
    std::vector<uint8_t> blockData;

    // Frees the block data.
    void ReleaseBlockData() { std::vector<uint8_t>().swap(blockData); }
    // 256 blocks of 4 bytes, cleared: the shape a buffered-read record is parsed into.
    void ResetDataDefault() { blockData.assign(256 * 4, 0); }
};

struct ZVDM_IsoTableItem {
    bool valid = false;      // holds a transponder of the last inventory
    bool selected = false;   // the transponder is in the selected state
    bool addressed = false;  // the transponder was last accessed in addressed mode
    std::vector<uint8_t> serialNumber;
    std::vector<uint8_t> blockData;

    void ReleaseBuffers() {
        std::vector<uint8_t>().swap(serialNumber);
        std::vector<uint8_t>().swap(blockData);
    }
    // State flags cleared, data kept for reuse.
    void Reset() { valid = selected = addressed = false; }
};

struct ZVDM_ChannelAnalyzeItem {
    uint32_t value = 0;
};

struct ZVDM_ChannelAnalyzeTable {
    uint8_t flags = 0;
    uint32_t itemCount = 0;
    std::vector<std::unique_ptr<ZVDM_ChannelAnalyzeItem>> items;
};

// Deletes the items and zero-fills the fields.
inline void ClearChannelAnalyzeTable(ZVDM_ChannelAnalyzeTable& table) {
    table.items.clear();
    table.items.shrink_to_fit();
    table.flags = 0;
    table.itemCount = 0;
}

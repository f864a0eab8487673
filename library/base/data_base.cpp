/*
 * Maps MemoryIds to byte arrays and moves raw bytes and big-endian integers in and out of them by
 * byte address. An access looks up its bank with ResolveAt and tests the whole range with InBank
 * before it touches a byte. The value setters all end in SetBytesAt, which compares, copies and
 * then marks the blocks it changed. State bytes are located by the block size in force at the time
 * of the write, so SetCfgBlockSize belongs before the first write to bank 3 or 4.
 */
#include "library/base/data_base.h"

#include <cstring>

#include "library/base/errors.h"

namespace {

// Index of a MemoryId in ZVDM_DataBase::kMemoryIds, -1 when it is no bank.
int BankIndex(int memoryId) {
    // The position found also indexes MemoryBanks. It is not interchangeable with BlockCountIndex:
    // MemoryId 20 is at 4 here but at 6 there.
    for (int i = 0; i < ZVDM_DataBase::kBankCount; ++i)
        if (ZVDM_DataBase::kMemoryIds[i] == memoryId) return i;
    return -1;
}

int BlockCountIndex(int memoryId) {
    // Bank 30 is not in this table, so it has a block size but no block count.
    for (int i = 0; i < 13; ++i)
        if (ZVDM_DataBase::kBlockCountIds[i] == memoryId) return i;
    return -1;
}

// Copies text into a fixed field, cut to fit, always terminated.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    // Copying at most N - 1 characters leaves the last zero of the memset in place as terminator;
    // a null text gives an empty field.
    if (text) std::strncpy(field, text, N - 1);
}

bool InBank(const std::vector<uint8_t>& bank, int64_t address, int64_t length) {
    // Compares length with the room left from address to the end. An empty bank has no room, so it
    // refuses any access of one byte or more.
    return address >= 0 && length >= 0 && address <= static_cast<int64_t>(bank.size()) &&
           length <= static_cast<int64_t>(bank.size()) - address;
}

}  // namespace

ZVDM_DataBase::ZVDM_DataBase(ZVDM_HostServices* host) : ZVDM_Base(host) {}

ZVDM_DataBase::~ZVDM_DataBase() {
    ParameterNamespaceMap.clear();
    // Swapping with an empty temporary releases the storage, which clear() need not do.
    for (auto& bank : MemoryBanks) std::vector<uint8_t>().swap(bank);
}

bool ZVDM_DataBase::IsKnownMemoryId(int memoryId) {
    return BankIndex(memoryId) >= 0;
}

std::vector<uint8_t>* ZVDM_DataBase::Bank(int memoryId) {
    const int index = BankIndex(memoryId);
    return index < 0 ? nullptr : &MemoryBanks[index];
}

const std::vector<uint8_t>* ZVDM_DataBase::Bank(int memoryId) const {
    const int index = BankIndex(memoryId);
    return index < 0 ? nullptr : &MemoryBanks[index];
}

int ZVDM_DataBase::GetBankBlockSize(int memoryId) const {
    switch (memoryId) {
        case 3:
        case 4:
        case 30:
            // One size for all three keeps a mask byte in bank 30 at the same address as its
            // parameter byte in bank 3.
            return CfgBlockSize;
        case 5:
        case 6:
        case 10:
            return 32;
        case 11:
        case 20:
        case 21:
        case 22:
        case 26:
            return 16;
        case 23:
            return Bank23BlockSize;
        case 24:
        case 25:
            return 4;
        default:
            return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    }
}

const char* ZVDM_DataBase::GetBankName(int memoryId) {
    switch (memoryId) {
        case 3:
            return "Reader EEPROM-Parameter";
        case 4:
            return "Reader RAM-Parameter";
        case 5:
            return "Reader EEPROM-Parameter for ACC";
        case 6:
            return "Reader RAM-Parameter for ACC";
        case 10:
            return "Temporary Protocol Data";
        case 11:
            return "Temporary Multijob Protocol Data";
        case 20:
            return "Transponder Serial-Number";
        case 21:
            return "Transponder ID-Number";
        case 22:
            return "Transponder Account";
        case 23:
            return "Transponder Public Memory";
        case 24:
            return "Transponder Secret Memory";
        case 25:
            return "Transponder Configuration Memory";
        case 26:
            return "Transponder Date Memory";
        case 30:
            return "";
        default:
            return nullptr;
    }
}

int ZVDM_DataBase::GetBlockCount(int memoryId) const {
    const int index = BlockCountIndex(memoryId);
    return index < 0 ? ZVDM_ERR_UNKNOWN_MEMORY_ID : BlockCounts[index];
}

int ZVDM_DataBase::SetBlockCount(int memoryId, int count) {
    const int index = BlockCountIndex(memoryId);
    if (index < 0) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    // GetBlockCount returns counts and error codes through the same int, so a negative count would
    // read as an error.
    if (count < 0) return ZVDM_ERR_PARAMETER;
    BlockCounts[index] = count;
    return ZVDM_OK;
}

void ZVDM_DataBase::SetReaderFamily(const char* family) {
    CopyField(ReaderFamily, family);
}
void ZVDM_DataBase::SetReaderName(const char* name) {
    CopyField(ReaderName, name);
}

int ZVDM_DataBase::SetCfgBlockSize(int blockSize) {
    if (blockSize != 16 && blockSize != 32 && blockSize != 64) return ZVDM_ERR_BLOCK_SIZE;
    // Only the interpretation changes: the banks are neither resized nor rearranged, and state
    // bytes already set stay where they are.
    CfgBlockSize = blockSize;
    return ZVDM_OK;
}

// ---- marking --------------------------------------------------------------------------

void ZVDM_DataBase::MarkModified(std::vector<uint8_t>& bank, int blockSize,
                                 const std::vector<size_t>& positions) {
    if (blockSize <= 0) return;
    const size_t b = static_cast<size_t>(blockSize);
    for (size_t pos : positions) {
        // Rounds up to the last byte of the block: with b = 16, position 18 gives (18 / 16 + 1) *
        // 16 - 1 = 31.
        const size_t stateByte = (pos / b + 1) * b - 1;
        // The OR keeps BlockReadFlag, and several positions in one block do no harm. A bank that
        // ends in the middle of a block has no state byte there, hence the bound.
        if (stateByte < bank.size()) bank[stateByte] |= BlockModifiedFlag;
    }
}

void ZVDM_DataBase::MarkModifiedRange(int memoryId, std::vector<uint8_t>& bank, int blockSize, size_t address,
                                      size_t length) {
    // A length of 0 must stop here, because address + length - 1 would wrap around at address 0.
    if (!HasBlockStateByte(memoryId) || blockSize <= 0 || length == 0) return;
    const size_t b = static_cast<size_t>(blockSize);
    // Visits each block the range touches: with size 16, address 14 and length 4 cover bytes 14 to
    // 17, so bytes 15 and 31 are flagged.
    for (size_t block = address / b; block <= (address + length - 1) / b; ++block) {
        const size_t stateByte = (block + 1) * b - 1;
        if (stateByte < bank.size()) bank[stateByte] |= BlockModifiedFlag;
    }
}

// ---- values by byte address -----------------------------------------------------------

std::vector<uint8_t>* ZVDM_DataBase::ResolveAt(int memoryId, int& blockSize) {
    std::vector<uint8_t>* bank = Bank(memoryId);
    blockSize = bank ? GetBankBlockSize(memoryId) : 0;
    return bank;
}

int ZVDM_DataBase::GetByteAt(int address, uint8_t* value, int memoryId) {
    if (!value) return ZVDM_ERR_NULL_POINTER;
    int blockSize;
    std::vector<uint8_t>* bank = ResolveAt(memoryId, blockSize);
    if (!bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    if (!InBank(*bank, address, 1)) return ZVDM_ERR_ARRAY_BOUNDARY;
    *value = (*bank)[static_cast<size_t>(address)];
    return ZVDM_OK;
}

int ZVDM_DataBase::GetBytesAt(int address, uint8_t* buffer, int length, int memoryId) {
    if (!buffer) return ZVDM_ERR_NULL_POINTER;
    int blockSize;
    std::vector<uint8_t>* bank = ResolveAt(memoryId, blockSize);
    if (!bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    if (length <= 0) return ZVDM_ERR_PARAMETER;
    if (!InBank(*bank, address, length)) return ZVDM_ERR_ARRAY_BOUNDARY;
    std::memcpy(buffer, bank->data() + address, static_cast<size_t>(length));
    return ZVDM_OK;
}

// The output is zeroed before the bank and range checks, so it holds 0 after those errors;
// GetByteAt leaves its output untouched instead.
int ZVDM_DataBase::GetUInt32At(int address, uint32_t* value, int memoryId) {
    if (!value) return ZVDM_ERR_NULL_POINTER;
    *value = 0;
    int blockSize;
    std::vector<uint8_t>* bank = ResolveAt(memoryId, blockSize);
    if (!bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    if (!InBank(*bank, address, 4)) return ZVDM_ERR_ARRAY_BOUNDARY;
    uint32_t v = 0;
    // The lowest address is the most significant byte: 01 02 03 04 reads as 0x01020304.
    for (int i = 0; i < 4; ++i) v = (v << 8) | (*bank)[static_cast<size_t>(address + i)];
    *value = v;
    return ZVDM_OK;
}

int ZVDM_DataBase::GetUInt64At(int address, uint64_t* value, int memoryId) {
    if (!value) return ZVDM_ERR_NULL_POINTER;
    *value = 0;
    int blockSize;
    std::vector<uint8_t>* bank = ResolveAt(memoryId, blockSize);
    if (!bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    if (!InBank(*bank, address, 8)) return ZVDM_ERR_ARRAY_BOUNDARY;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | (*bank)[static_cast<size_t>(address + i)];
    *value = v;
    return ZVDM_OK;
}

int ZVDM_DataBase::SetByteAt(int address, uint8_t value, int memoryId) {
    // SetBytesAt is virtual, so an override of it also receives the single-byte and integer
    // writes.
    return SetBytesAt(address, &value, 1, memoryId);
}

int ZVDM_DataBase::SetBytesAt(int address, const uint8_t* bytes, int length, int memoryId) {
    if (!bytes) return ZVDM_ERR_NULL_POINTER;
    int blockSize;
    std::vector<uint8_t>* bank = ResolveAt(memoryId, blockSize);
    if (!bank) return ZVDM_ERR_UNKNOWN_MEMORY_ID;
    if (length <= 0) return ZVDM_ERR_PARAMETER;
    if (!InBank(*bank, address, length)) return ZVDM_ERR_ARRAY_BOUNDARY;
    uint8_t* target = bank->data() + address;
    // Has to be decided before the copy, since the old bytes are gone afterwards. Equal bytes
    // leave the block unmarked.
    const bool changed = std::memcmp(target, bytes, static_cast<size_t>(length)) != 0;
    if (!changed) return 0;
    // memmove allows bytes to point into the same bank, which callers can reach through Bank().
    std::memmove(target, bytes, static_cast<size_t>(length));
    // Runs after the copy so that a range which includes a state byte cannot overwrite the flag
    // just set.
    MarkModifiedRange(memoryId, *bank, blockSize, static_cast<size_t>(address), static_cast<size_t>(length));
    return 1;
}

int ZVDM_DataBase::SetUInt32At(int address, uint32_t value, int memoryId) {
    uint8_t bytes[4];
    // Shifts of 24, 16, 8 and 0 put the most significant byte first, matching GetUInt32At.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return SetBytesAt(address, bytes, 4, memoryId);
}

int ZVDM_DataBase::SetUInt64At(int address, uint64_t value, int memoryId) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
    return SetBytesAt(address, bytes, 8, memoryId);
}

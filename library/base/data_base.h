#pragma once
// ZVDM_DataBase: the host-side mirror of a reader's memories.
//
// Fourteen memory banks, each a byte array addressed by MemoryId:
//    3  reader EEPROM parameters          4  reader RAM parameters
//    5  EEPROM parameters of the ACC      6  RAM parameters of the ACC
//   10  request and answer fields of host commands (scratch)
//   11  multijob scratch                  20..26 transponder memories
//   30  CfgMask: one mask byte per byte of bank 3
// The store itself leaves every bank empty; the reader class sizes them. An empty bank
// answers every access with -104, an unknown MemoryId with -113.
//
// Banks 3 to 6 are rows of blocks whose last byte is the block state byte
// (BlockReadFlag, BlockModifiedFlag) and whose byte before that is no data either. The
// forward walks of the value accessors skip these two bytes at every block boundary;
// setters that change a value mark its blocks modified. Bank 30 has the size and block
// size of bank 3 but no state byte and no skip.
//
// Values are read and written by byte address (the "At" operations) or by AccessId
// (access_id.h). Every operation answers 0 (getters, unchanged setters), 1 (setter
// changed the stored value) or a negative code of errors.h; a failing operation writes
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/base/access_id.h"
#include "library/base/zvdm_base.h"
#include "library/namespace/namespace_map.h"

class ZVDM_DataBase : public ZVDM_Base {
  public:
    // Block state byte, the last byte of every block in banks 3 to 6.
    static constexpr uint8_t BlockReadFlag = 0x01;      // block was read from the reader
    static constexpr uint8_t BlockModifiedFlag = 0x02;  // changed on the host since

    static constexpr int kBankCount = 14;
    // MemoryIds in the order the banks are held.
    static constexpr int kMemoryIds[kBankCount] = {3, 4, 5, 6, 20, 21, 22, 23, 24, 25, 26, 10, 11, 30};
    // MemoryIds that own a block count, in the order of the counts.
    static constexpr int kBlockCountIds[13] = {3, 4, 5, 6, 10, 11, 20, 21, 22, 23, 24, 25, 26};

    explicit ZVDM_DataBase(ZVDM_HostServices* host = nullptr);
    ~ZVDM_DataBase() override;

    // ---- banks ----------------------------------------------------------------------
    // The bank of a MemoryId, null for an id outside the bank table.
    std::vector<uint8_t>* Bank(int memoryId);
    const std::vector<uint8_t>* Bank(int memoryId) const;
    // Block size of a bank (CfgBlockSize for 3, 4 and 30); -113 for an unknown id.
    int GetBankBlockSize(int memoryId) const;
    static bool IsKnownMemoryId(int memoryId);
    // Banks 3 to 6: state byte per block, and the forward walks skip.
    static bool HasBlockStateByte(int memoryId) { return memoryId >= 3 && memoryId <= 6; }
    // Bank name used in data-array files; "" for bank 30, null for an unknown id.
    static const char* GetBankName(int memoryId);
    // Number of blocks of a bank the reader type uses; -113 for an id without a count.
    int GetBlockCount(int memoryId) const;
    int SetBlockCount(int memoryId, int count);
    int GetCfgBlockSize() const { return CfgBlockSize; }

    // ---- identity -------------------------------------------------------------------
    int GetReaderHandle() const { return ReaderHandle; }
    uint8_t GetBusAddress() const { return BusAddress; }
    void SetBusAddress(uint8_t address) { BusAddress = address; }
    const char* GetReaderFamily() const { return ReaderFamily; }
    const char* GetReaderName() const { return ReaderName; }
    uint32_t GetReaderType() const { return ReaderType; }

    // Parameter name -> AccessId text; filled by the namespace builders of the reader type.
    ZVDM_ParameterNamespace ParameterNamespaceMap;

    // ---- values by byte address (no skip, no dependent-bit rules) -------------------
    virtual int GetUInt64At(int address, uint64_t* value, int memoryId);
    virtual int GetUInt32At(int address, uint32_t* value, int memoryId);
    virtual int GetBytesAt(int address, uint8_t* buffer, int length, int memoryId);
    virtual int GetByteAt(int address, uint8_t* value, int memoryId);
    virtual int SetUInt64At(int address, uint64_t value, int memoryId);
    virtual int SetUInt32At(int address, uint32_t value, int memoryId);
    virtual int SetBytesAt(int address, const uint8_t* bytes, int length, int memoryId);
    virtual int SetByteAt(int address, uint8_t value, int memoryId);

    // ---- values by access id --------------------------------------------------------
    // Hex characters of the value: length (even) characters, the buffer zero-filled and
    // terminated; -105 when bufferSize cannot hold length characters and the terminator.
    virtual int GetHexChars(const char* accessId, char* buffer, int length, size_t bufferSize);
    template <size_t N>
    int GetHexChars(const char* accessId, char (&buffer)[N], int length) {
        return GetHexChars(accessId, buffer, length, N);
    }
    virtual int GetHexString(const char* accessId, std::string& text);
    virtual int GetUInt64(const char* accessId, uint64_t* value);
    virtual int GetUInt32(const char* accessId, uint32_t* value);
    virtual int GetBytes(const char* accessId, uint8_t* buffer, int length);
    virtual int GetUInt8(const char* accessId, uint8_t* value);
    virtual int GetBool(const char* accessId, bool* value);

    virtual int SetHexChars(const char* accessId, const char* chars, int length);
    virtual int SetHexString(const char* accessId, const char* text);
    virtual int SetUInt64(const char* accessId, uint64_t value);
    virtual int SetUInt32(const char* accessId, uint32_t value);
    virtual int SetBytes(const char* accessId, const uint8_t* bytes, int length);
    virtual int SetUInt8(const char* accessId, uint8_t value);
    virtual int SetBool(const char* accessId, bool value);

    // Keeps summary and companion bits of configuration blocks 11 and 15 in step after a
    // bit field was written into bank 3 or 4 (run by SetUInt8/32/64 and SetBool). The
    // rules read the bank; value is not consulted. The result is informational only.
    int UpdateDependentCfgBits(const char* accessId, uint64_t value);

  protected:
    // Reader identity, written by the reader class. The text setters cut at the field
    // size (the name field holds 34 characters and the terminator).
    void SetReaderFamily(const char* family);
    void SetReaderName(const char* name);
    void SetReaderType(uint32_t type) { ReaderType = type; }
    void SetReaderHandle(int handle) { ReaderHandle = handle; }
    // 16, 32 or 64; -101 for any other size.
    int SetCfgBlockSize(int blockSize);

  private:
    struct Access;
    int ResolveAccess(const char* accessId, Access& access);
    std::vector<uint8_t>* ResolveAt(int memoryId, int& blockSize);
    void MarkModified(std::vector<uint8_t>& bank, int blockSize, const std::vector<size_t>& positions);
    void MarkModifiedRange(int memoryId, std::vector<uint8_t>& bank, int blockSize, size_t address,
                           size_t length);
    int FinishSetter(const Access& access, int result, const std::vector<size_t>& written,
                     const char* accessId, uint64_t value, bool runRules);

    std::vector<uint8_t> MemoryBanks[kBankCount];
    int ReaderHandle = 0;
    uint8_t BusAddress = 255;
    char ReaderFamily[32] = {};
    char ReaderName[35] = {};
    uint32_t ReaderType = 0;
    int BlockCounts[13] = {};
    int CfgBlockSize = 16;  // block size of banks 3, 4 and 30
    int Bank23BlockSize = 4;
};

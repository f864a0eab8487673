#pragma once
// A data store sized the way the reader class sizes it, with the protected identity
// setters opened for tests.
#include <cstdint>
#include <vector>

#include "library/base/data_base.h"

class TestStore : public ZVDM_DataBase {
  public:
    explicit TestStore(ZVDM_HostServices* host = nullptr) : ZVDM_DataBase(host) {
        Bank(3)->assign(9216, 0);
        Bank(4)->assign(9216, 0);
        Bank(30)->assign(9216, 0);
        Bank(5)->assign(8192, 0);
        Bank(6)->assign(8192, 0);
        Bank(10)->assign(6144, 0);
        SetReaderFamily("RLX");
    }
    using ZVDM_DataBase::SetCfgBlockSize;
    using ZVDM_DataBase::SetReaderName;
    using ZVDM_DataBase::SetReaderType;

    uint8_t& At(int memoryId, size_t address) { return (*Bank(memoryId))[address]; }
    void Put(int memoryId, size_t address, std::vector<uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) At(memoryId, address + i) = bytes[i];
    }
    // Every byte of a bank that is nonzero, as (address, value) pairs.
    std::vector<std::pair<size_t, uint8_t>> NonZero(int memoryId) {
        std::vector<std::pair<size_t, uint8_t>> out;
        const auto& bank = *Bank(memoryId);
        for (size_t i = 0; i < bank.size(); ++i)
            if (bank[i]) out.emplace_back(i, bank[i]);
        return out;
    }
};

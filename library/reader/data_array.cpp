#include "library/reader/data_array.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "library/base/errors.h"
#include "library/base/hex_conversions.h"

namespace {

constexpr int kCfgMaskId = 30;
constexpr uint8_t kBlockReadAndModified = ZVDM_DataBase::BlockReadFlag | ZVDM_DataBase::BlockModifiedFlag;

// How a bank is laid out in its "data-array" element.
struct ArrayLayout {
    const wchar_t* childPrefix;
    int blocks;      // "blocks" written: the bank's block count
    int blockSize;   // "size" written
    int firstBlock;  // first child written
};

bool LayoutOf(const ZVDM_DataBase& store, int memoryId, ArrayLayout& layout) {
    const int count = store.GetBlockCount(memoryId);
    switch (memoryId) {
        case 3:
        case 4:
            layout = {L"CFG", count, store.GetCfgBlockSize(), 0};
            return true;
        case 5:
        case 6:
            layout = {L"CFG", count, 32, 64};
            return true;
        case 10:
            layout = {L"data", count, 32, 0};
            return true;
        case 11:
        case 20:
        case 21:
        case 22:
        case 24:
        case 25:
        case 26:
            layout = {L"data", count, 16, 0};
            return true;
        case 23:
            layout = {L"data", count, store.GetBankBlockSize(23), 0};
            return true;
        default:
            return false;
    }
}

size_t BankSize(const ZVDM_DataBase& store, int memoryId) {
    const std::vector<uint8_t>* bank = store.Bank(memoryId);
    return bank ? bank->size() : 0;
}

// blocks x size fits into a bank of `bankSize` bytes (no overflow for any int inputs).
bool Fits(long long blocks, long long size, size_t bankSize) {
    return blocks >= 0 && size >= 0 && blocks * size <= static_cast<long long>(bankSize);
}

std::wstring Hex2(uint8_t byte) {
    wchar_t text[3];
    std::swprintf(text, 3, L"%02X", static_cast<unsigned>(byte));
    return text;
}

std::wstring ByteName(int j) {
    return L"b" + std::to_wstring(j);
}

// "%d" of a decimal attribute value: leading blanks and a sign allowed, the number ends at
// the first other character, nothing numeric gives 0; values beyond int are clamped.
int Decimal(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The byte of a "b<j>" value when it is exactly one byte of hex digits.
bool OneByte(const std::string& text, uint8_t& byte) {
    uint8_t buffer[1];
    if (HexStringToBytes(text.c_str(), buffer, 1) != 1) return false;
    byte = buffer[0];
    return true;
}

// The "blocks" and "size" attributes of a found "data-array" element (second and third
// attribute; under another name the value counts as 0). 0 or the code to fail with.
int ReadShape(ZVDM_DataBase& store, ZVDM_XMLBase& doc, const ZVDM_XmlItem* array, bool allow64,
              size_t bankSize, int& blocks, int& size) {
    std::string name, value;
    blocks = 0;
    size = 0;
    if (doc.GetAttribute(array, 1, name, value) == 0 && name == "blocks") {
        blocks = Decimal(value);
        if (blocks < 1) return store.StoreLastError(ZVDM_XML_ERR_NO_ATTRIBUTE);
    }
    if (doc.GetAttribute(array, 2, name, value) == 0 && name == "size") {
        size = Decimal(value);
        if (size != 4 && size != 16 && size != 32 && !(allow64 && size == 64))
            return store.StoreLastError(ZVDM_ERR_PARAMETER);
    }
    if (!Fits(blocks, size, bankSize)) return store.StoreLastError(ZVDM_ERR_PARAMETER);
    return 0;
}

// Finds the bank's "data-array" element (it becomes the item window, so the block finds
// look inside it) and attaches it to parent.
ZVDM_XmlItem* FindArray(ZVDM_XMLBase& doc, const char* bankName) {
    return doc.FindItemByAttributeValue(L"data-array", L"name", XmlWiden(bankName), false, true);
}

// Common writer of the plain and the masked form.
int WriteArray(ZVDM_DataBase& store, int memoryId, const ArrayLayout& layout, bool masked, ZVDM_XMLBase& doc,
               ZVDM_XmlItem* parent) {
    XmlItemPtr array(doc.NewItem(L"data-array", true, false));
    if (!array) {
        doc.CloseFile();
        return doc.GetLastError();
    }
    const std::vector<uint8_t>* bank = store.Bank(memoryId);
    const std::vector<uint8_t>* mask = store.Bank(kCfgMaskId);
    const size_t bankSize = bank ? bank->size() : 0;
    if (layout.blocks <= 0 || layout.blockSize <= 0 || !Fits(layout.blocks, layout.blockSize, bankSize))
        return store.StoreLastError(ZVDM_ERR_PARAMETER);
    if (masked && !Fits(layout.blocks, layout.blockSize, mask ? mask->size() : 0))
        return store.StoreLastError(ZVDM_ERR_PARAMETER);

    if (doc.AddAttribute(array.get(), L"name", XmlWiden(ZVDM_DataBase::GetBankName(memoryId))) != 0 ||
        doc.AddAttribute(array.get(), L"blocks", std::to_wstring(layout.blocks)) != 0 ||
        doc.AddAttribute(array.get(), L"size", std::to_wstring(layout.blockSize)) != 0)
        return doc.GetLastError();
    ZVDM_XmlItem* arrayItem = array.get();
    if (doc.AddChild(parent, array.get()) != 0) return doc.GetLastError();
    array.release();  // belongs to parent now

    const bool stateBytes = !masked && ZVDM_DataBase::HasBlockStateByte(memoryId);
    for (int n = layout.firstBlock; n < layout.blocks; ++n) {
        XmlItemPtr block(doc.NewItem(layout.childPrefix + std::to_wstring(n), false, true));
        if (!block) {
            doc.CloseFile();
            return doc.GetLastError();
        }
        const size_t base = static_cast<size_t>(n) * static_cast<size_t>(layout.blockSize);
        if (masked) {
            std::wstring maskText;
            for (int j = 0; j < layout.blockSize; ++j) maskText += Hex2((*mask)[base + j]);
            if (doc.AddAttribute(block.get(), L"mask", maskText) != 0) return doc.GetLastError();
        }
        for (int j = 0; j < layout.blockSize; ++j) {
            uint8_t byte = (*bank)[base + j];
            // A block that was never read or changed is written as read and modified, so
            // loading the file marks it for the next transfer.
            if (stateBytes && j == layout.blockSize - 1 && byte == 0) byte = kBlockReadAndModified;
            if (doc.AddAttribute(block.get(), ByteName(j), Hex2(byte)) != 0) return doc.GetLastError();
        }
        if (doc.AddChild(arrayItem, block.get()) != 0) return doc.GetLastError();
        block.release();
    }
    return 0;
}

}  // namespace

int WriteDataArray(ZVDM_DataBase& store, int memoryId, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (parent == nullptr) return ZVDM_ERR_NULL_POINTER;
    ArrayLayout layout{};
    if (!LayoutOf(store, memoryId, layout)) return store.StoreLastError(ZVDM_ERR_PARAMETER);
    // Reader types without a RAM-parameter bank have no bank-4 blocks: nothing to write.
    if (memoryId == 4 && layout.blocks == 0) return 0;
    return WriteArray(store, memoryId, layout, false, doc, parent);
}

int WriteMaskedCfgArray(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (parent == nullptr) return ZVDM_ERR_NULL_POINTER;
    ArrayLayout layout{};
    LayoutOf(store, 3, layout);
    return WriteArray(store, 3, layout, true, doc, parent);
}

int ReadDataArray(ZVDM_DataBase& store, int memoryId, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (parent == nullptr) return ZVDM_ERR_NULL_POINTER;
    ArrayLayout layout{};
    if (!LayoutOf(store, memoryId, layout)) return store.StoreLastError(ZVDM_ERR_PARAMETER);
    XmlItemPtr array(FindArray(doc, ZVDM_DataBase::GetBankName(memoryId)));
    if (!array) return doc.GetLastError();
    int blocks = 0, size = 0;
    if (const int rc = ReadShape(store, doc, array.get(), true, BankSize(store, memoryId), blocks, size);
        rc != 0)
        return rc;
    ZVDM_XmlItem* arrayItem = array.get();
    if (doc.AddChild(parent, array.get()) != 0) return doc.GetLastError();
    array.release();
    // Without a "size" there is nothing to take from the blocks.
    if (size == 0) return 0;

    std::vector<uint8_t>& bank = *store.Bank(memoryId);
    const bool stateBytes = ZVDM_DataBase::HasBlockStateByte(memoryId);
    size_t p = 0;
    std::string name, value;
    for (int n = 0; n < blocks; ++n) {
        ZVDM_XmlItem* block = doc.FindItem(layout.childPrefix + std::to_wstring(n), true, false, false);
        if (block == nullptr) {
            p += static_cast<size_t>(size);  // not in the file: the block keeps its bytes
            continue;
        }
        doc.AddChild(arrayItem, block);
        for (int j = 0; j < size; ++j, ++p) {
            if (doc.GetAttribute(block, j, name, value) != 0 || XmlWiden(name) != ByteName(j)) continue;
            uint8_t byte = 0;
            if (stateBytes && j == size - 1)
                bank[p] = kBlockReadAndModified;
            else if (OneByte(value, byte))
                bank[p] = byte;
        }
    }
    return 0;
}

int ReadMaskedCfgArray(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (parent == nullptr) return ZVDM_ERR_NULL_POINTER;
    XmlItemPtr array(FindArray(doc, ZVDM_DataBase::GetBankName(3)));
    if (!array) return doc.GetLastError();
    int blocks = 0, size = 0;
    if (const int rc = ReadShape(store, doc, array.get(), false, BankSize(store, 3), blocks, size); rc != 0)
        return rc;
    // The masks land in CfgMask block by block as well.
    if (!Fits(blocks, size, BankSize(store, kCfgMaskId))) return store.StoreLastError(ZVDM_ERR_PARAMETER);
    ZVDM_XmlItem* arrayItem = array.get();
    if (doc.AddChild(parent, array.get()) != 0) return doc.GetLastError();
    array.release();
    if (size == 0) return 0;

    std::vector<uint8_t>& bank = *store.Bank(3);
    std::vector<uint8_t>& cfgMask = *store.Bank(kCfgMaskId);
    size_t p = 0, m = 0;
    std::string name, value;
    for (int n = 0; n < blocks; ++n) {
        ZVDM_XmlItem* block = doc.FindItem(L"CFG" + std::to_wstring(n), true, false, false);
        if (block == nullptr) {
            doc.CloseFile();
            return doc.GetLastError();
        }
        doc.AddChild(arrayItem, block);
        uint8_t maskBytes[32] = {};
        if (doc.GetAttribute(block, 0, name, value) == 0 &&
            HexStringToBytes(value.c_str(), maskBytes, size) < 0) {
            std::fill(std::begin(maskBytes), std::end(maskBytes), 0);
        }
        for (int j = 0; j < size; ++j) cfgMask[m++] = maskBytes[j];
        for (int j = 0; j < size; ++j, ++p) {
            const uint8_t k = maskBytes[j];
            uint8_t v = 0;
            if (k == 0 || doc.GetAttribute(block, j + 1, name, value) != 0 || XmlWiden(name) != ByteName(j) ||
                !OneByte(value, v))
                continue;
            bank[p] = static_cast<uint8_t>((k & v) | (~k & bank[p]));
        }
    }
    return 0;
}

int WriteCfgDataArrays(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (const int rc = WriteDataArray(store, 3, doc, parent); rc != 0) return rc;
    return WriteDataArray(store, 4, doc, parent);
}

int ReadCfgDataArrays(ZVDM_DataBase& store, ZVDM_XMLBase& doc, ZVDM_XmlItem* parent) {
    if (const int rc = ReadDataArray(store, 3, doc, parent); rc != 0) return rc;
    switch (store.GetReaderType()) {
        case 140:
        case 303:
        case 396:
        case 398:
        case 652:
        case 654:
            return 0;
        default:
            return ReadDataArray(store, 4, doc, parent);
    }
}

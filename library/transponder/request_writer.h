#pragma once
// Used inside library/transponder only: the request writer that every builder of a
// transponder command lays out its request with, and the early return of a failed step.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "library/base/data_base.h"
#include "library/base/errors.h"

// Returns the result of expr from the calling function when it is an error.
#define ZV_TRY(expr)                               \
    do {                                           \
        if (int rc_ = (expr); rc_ < 0) return rc_; \
    } while (0)

// Appends bytes and bank-10 fields to a request buffer of `size` bytes. A byte that does
// not fit fails the request with -127 and nothing is written past the buffer.
class ZVDM_RequestWriter {
  public:
    struct Field {
        const char* aid;
        int width;  // at most 32 bytes
    };

    ZVDM_RequestWriter(ZVDM_DataBase& store, uint8_t* data, int size)
        : Store(store), Data(data), Size(size), Pos(OwnPosition) {}
    // Writes from `position` on and moves it along, for steps shared by several builders.
    ZVDM_RequestWriter(ZVDM_DataBase& store, uint8_t* data, int size, int& position)
        : Store(store), Data(data), Size(size), Pos(position) {}

    int Put(uint8_t byte) { return Put(&byte, 1); }
    int Put(const uint8_t* bytes, size_t n) {
        if (Pos < 0 || Pos > Size || n > static_cast<size_t>(Size - Pos)) return ZVDM_ERR_SEND_BUFFER_FULL;
        if (n) std::memcpy(Data + Pos, bytes, n);
        Pos += static_cast<int>(n);
        return 0;
    }
    // `width` bytes of a bank-10 field as they stand.
    int Raw(const char* aid, int width) {
        uint8_t bytes[32] = {};
        if (width < 0 || width > 32) return ZVDM_ERR_PARAMETER;
        ZV_TRY(Store.GetBytes(aid, bytes, width));
        return Put(bytes, static_cast<size_t>(width));
    }
    int Raw(std::initializer_list<Field> fields) {
        for (const Field& f : fields) ZV_TRY(Raw(f.aid, f.width));
        return 0;
    }
    // A one-byte field; its value also goes to *value when asked for.
    int Byte(const char* aid, uint8_t* value = nullptr) {
        uint8_t v = 0;
        ZV_TRY(Store.GetUInt8(aid, &v));
        if (value) *value = v;
        return Put(v);
    }
    // A number field as n bytes, least significant byte first.
    int LittleEndian(const char* aid, int n, uint32_t* value = nullptr) {
        uint32_t v = 0;
        ZV_TRY(Store.GetUInt32(aid, &v));
        if (value) *value = v;
        for (int i = 0; i < n; ++i) ZV_TRY(Put(static_cast<uint8_t>(v >> (8 * i))));
        return 0;
    }
    int Length() const { return Pos; }

    ZVDM_RequestWriter(const ZVDM_RequestWriter&) = delete;
    ZVDM_RequestWriter& operator=(const ZVDM_RequestWriter&) = delete;

  private:
    ZVDM_DataBase& Store;
    uint8_t* Data;
    int Size;
    int OwnPosition = 0;
    int& Pos;
};

#include "platform/os/crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zv::os {

namespace {

// kTables[0][b] is the CRC step of byte b from 0; kTables[k][b] the same step followed by k
// zero bytes. Eight bytes then take one lookup each and no dependency between them, instead of
// a chain of eight dependent lookups: frames of 32 KB and images of megabytes are checked at
// several times the speed of the byte-wise table.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
        t[0][b] = static_cast<uint16_t>(crc);
    }
    for (size_t k = 1; k < t.size(); ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t prev = t[k - 1][b];
            t[k][b] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFFu]);
        }
    }
    return t;
}
constexpr Tables kTables = MakeTables();

inline uint32_t Step(uint32_t crc, uint8_t byte) {
    return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFFu];
}

// Bits above the sixteenth of a preset leave after two bytes; the faster steps keep 16 bits
// only, so such a preset is taken byte by byte until it fits.
const uint8_t* NarrowPreset(uint32_t& crc, const uint8_t* p, const uint8_t* end) {
    while (p != end && crc > 0xFFFFu) crc = Step(crc, *p++);
    return p;
}

#if defined(__x86_64__)

// Carry-less multiplication folds the data sixteen bytes at a time into 128 bits that leave
// the same remainder; the table finishes those and the tail. In the reflected bit order a
// 128-bit lane read from memory holds the earliest bit in bit 0, the coefficient of x^127 of
// its 16 bytes. Moving the lane D bits further on multiplies it by x^D: its first half by
// x^(64+D), its second by x^D, each replaced by its remainder modulo the polynomial (one
// lower power each, as the carry-less product of two reflected 64-bit halves comes out one bit
// short of the 128 the lane has).

// x^n modulo x^16 + x^12 + x^5 + 1, bit m the coefficient of x^m.
constexpr uint64_t PowerModPoly(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x11021u;
    }
    return r;
}

// The remainder in the reflected order of a 64-bit half: x^m at bit 63 - m.
constexpr uint64_t Reflected(uint64_t remainder) {
    uint64_t out = 0;
    for (int m = 0; m < 16; ++m)
        if (remainder >> m & 1u) out |= uint64_t{1} << (63 - m);
    return out;
}

// The pair of constants that moves a lane on by `bits`.
struct Fold {
    uint64_t first, second;
};
constexpr Fold FoldBy(uint32_t bits) {
    return {Reflected(PowerModPoly(63 + bits)), Reflected(PowerModPoly(bits - 1))};
}
constexpr size_t kLanes = 8;
constexpr size_t kRound = 16 * kLanes;  // bytes of one round over all lanes
constexpr Fold kFoldLane = FoldBy(128);
constexpr Fold kFoldRound = FoldBy(8 * kRound);

__attribute__((target("sse2,pclmul"))) inline __m128i Constants(Fold fold) {
    return _mm_set_epi64x(static_cast<long long>(fold.second), static_cast<long long>(fold.first));
}

__attribute__((target("sse2,pclmul"))) inline __m128i Move(__m128i lane, __m128i fold) {
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, fold, 0x00), _mm_clmulepi64_si128(lane, fold, 0x11));
}

__attribute__((target("sse2,pclmul"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse2,pclmul"))) uint32_t CarryLess(uint32_t preset, const uint8_t* data,
                                                          size_t length) {
    uint32_t crc = preset;
    const uint8_t* p = NarrowPreset(crc, data, data + length);
    length -= static_cast<size_t>(p - data);
    if (length < kRound) return Crc16Table(crc, p, length);
    const __m128i byLane = Constants(kFoldLane);
    const __m128i byRound = Constants(kFoldRound);
    __m128i lane[kLanes];
    for (size_t i = 0; i < kLanes; ++i) lane[i] = Load(p + 16 * i);
    // The preset is the first two bytes' share: with it XORed into them, the CRC goes on from 0.
    lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += kRound;
    length -= kRound;
    // Lanes side by side, so that the products of one round do not wait for each other; the
    // loop over them unrolled, so that they stay in registers.
    for (; length >= kRound; p += kRound, length -= kRound) {
#pragma GCC unroll 8
        for (size_t i = 0; i < kLanes; ++i) lane[i] = _mm_xor_si128(Move(lane[i], byRound), Load(p + 16 * i));
    }
    __m128i sum = lane[0];
    for (size_t i = 1; i < kLanes; ++i) sum = _mm_xor_si128(Move(sum, byLane), lane[i]);
    for (; length >= 16; p += 16, length -= 16) sum = _mm_xor_si128(Move(sum, byLane), Load(p));
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), sum);
    return Crc16Table(Crc16Table(0, folded, sizeof folded), p, length);
}

// The same folding two lanes at a time, in 256-bit registers (VPCLMULQDQ): sixteen lanes in
// eight registers, 256 bytes a round. An upload frame of 32 KB is checked by the host and again
// by the reader for every packet; this halves that time or better where the processor has it.
constexpr size_t kWideRegisters = 8;
constexpr size_t kWideRound = 32 * kWideRegisters;
constexpr Fold kFoldWideRound = FoldBy(8 * kWideRound);

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i MoveWide(__m256i lanes, __m256i fold) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, fold, 0x00),
                            _mm256_clmulepi64_epi128(lanes, fold, 0x11));
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i LoadWide(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t CarryLessWide(uint32_t preset, const uint8_t* data,
                                                                         size_t length) {
    uint32_t crc = preset;
    const uint8_t* p = NarrowPreset(crc, data, data + length);
    length -= static_cast<size_t>(p - data);
    if (length < 2 * kWideRound) return CarryLess(crc, p, length);
    const __m256i byRound = _mm256_broadcastsi128_si256(Constants(kFoldWideRound));
    __m256i lanes[kWideRegisters];
#pragma GCC unroll 8
    for (size_t i = 0; i < kWideRegisters; ++i) lanes[i] = LoadWide(p + 32 * i);
    lanes[0] = _mm256_xor_si256(lanes[0], _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    p += kWideRound;
    length -= kWideRound;
    for (; length >= kWideRound; p += kWideRound, length -= kWideRound) {
#pragma GCC unroll 8
        for (size_t i = 0; i < kWideRegisters; ++i)
            lanes[i] = _mm256_xor_si256(MoveWide(lanes[i], byRound), LoadWide(p + 32 * i));
    }
    // The sixteen lanes in the order of their bytes, each moved on past the next.
    const __m128i byLane = Constants(kFoldLane);
    __m128i sum = _mm256_castsi256_si128(lanes[0]);
    sum = _mm_xor_si128(Move(sum, byLane), _mm256_extracti128_si256(lanes[0], 1));
    for (size_t i = 1; i < kWideRegisters; ++i) {
        sum = _mm_xor_si128(Move(sum, byLane), _mm256_castsi256_si128(lanes[i]));
        sum = _mm_xor_si128(Move(sum, byLane), _mm256_extracti128_si256(lanes[i], 1));
    }
    for (; length >= 16; p += 16, length -= 16) sum = _mm_xor_si128(Move(sum, byLane), Load(p));
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), sum);
    return Crc16Table(Crc16Table(0, folded, sizeof folded), p, length);
}

// What the processor has, asked once; the first CRC may come before the runtime's own asking
// (from a constructor of another library), so it is asked here.
bool CarryLessAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return available;
}

bool CarryLessWideAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return CarryLessAvailable() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    }();
    return available;
}

#endif

}  // namespace

uint32_t Crc16Table(uint32_t preset, const uint8_t* data, size_t length) {
    uint32_t crc = preset;
    if (data == nullptr) return crc;
    const uint8_t* const end = data + length;
    const uint8_t* p = NarrowPreset(crc, data, end);
    while (end - p >= 8) {
        const uint32_t low = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
        crc = kTables[7][low & 0xFFu] ^ kTables[6][low >> 8] ^ kTables[5][p[2]] ^ kTables[4][p[3]] ^
              kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
    }
    while (p != end) crc = Step(crc, *p++);
    return crc;
}

uint32_t Crc16Folded(uint32_t preset, const uint8_t* data, size_t length) {
#if defined(__x86_64__)
    if (data != nullptr && CarryLessAvailable()) return CarryLess(preset, data, length);
#endif
    return Crc16Table(preset, data, length);
}

uint32_t Crc16FoldedWide(uint32_t preset, const uint8_t* data, size_t length) {
#if defined(__x86_64__)
    if (data != nullptr && CarryLessWideAvailable()) return CarryLessWide(preset, data, length);
#endif
    return Crc16Folded(preset, data, length);
}

uint32_t Crc16(uint32_t preset, const uint8_t* data, size_t length) {
    return Crc16FoldedWide(preset, data, length);
}

}  // namespace zv::os

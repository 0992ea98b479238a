// The packing of rows of one byte a pixel into what the image blit of each display
// depth takes: 8 pixels a byte, or bit planes one after the other.
#include "image/row_packing.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VIEW_WIDE_PACKING 1
#endif

uint8_t packedRow[4 + PackedRowBytes];
#if defined(VIEW_WIDE_PACKING)
bool packWideVectors = __builtin_cpu_supports("avx2");
#else
bool packWideVectors = false;
#endif

namespace {

// Eight pixels as one word, pixel k in byte k.
inline uint64_t LoadGroup(const uint8_t* pixels) {
    uint64_t word;
    memcpy(&word, pixels, 8);
    return word;
}

// The first `count` (< 8) pixels as a word, the missing ones 0; nothing past them is read.
inline uint64_t LoadPartialGroup(const uint8_t* pixels, int count) {
    uint8_t bytes[8] = {};
    memcpy(bytes, pixels, static_cast<size_t>(count));
    return LoadGroup(bytes);
}

constexpr uint64_t LowBits = 0x0101010101010101ull;

// Bit 0 of every byte of `bits` (pixel k in byte k) gathered into one byte, pixel k
// in bit 7 - k: multiplying by 2^(63 - 9j) summed over j lands bit 8k at 63 - k, and
// no two partial products share a bit, so nothing carries into the top byte.
inline uint8_t GatherBits(uint64_t bits) {
    return static_cast<uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

// The plane-p byte of a group: bit p of each pixel, leftmost pixel in bit 7.
inline uint8_t PlaneByte(uint64_t group, int p) { return GatherBits((group >> p) & LowBits); }

// A bit per pixel: set for a non-zero byte.
inline uint8_t NonZeroByte(uint64_t group) {
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t high = ((group & Low7) + Low7) | group;   // bit 7 of a byte: the byte is not 0
    return GatherBits((high >> 7) & LowBits);
}

#if defined(__SSE2__)
// Two groups of 8 pixels, each group's bytes in reverse order, so that the byte mask
// of the result has the group's leftmost pixel in bit 7 and the second group in bits 8 to 15.
inline __m128i LoadTwoGroupsReversed(const uint8_t* pixels) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Plane-p bytes of both groups: bit p of every byte moved up to bit 7 (the shift
// within 16-bit lanes brings nothing into bit 7 from the neighbouring byte).
template <int p>
inline void StorePlanePair(uint8_t* destination, __m128i reversed) {
    uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(reversed, 7 - p)));
    memcpy(destination, &bits, 2);
}
#endif

#if defined(VIEW_WIDE_PACKING)
// Four groups at a time where the processor has 32-byte vectors: the same byte masks
// as above, 32 pixels (4 bytes of each plane row) per step. Each returns the groups
// it packed, a multiple of 4 below `groups`, or 0 without those vectors.
const bool& wideVectors = packWideVectors;

__attribute__((target("avx2"))) inline __m256i LoadFourGroupsReversed(const uint8_t* pixels) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    return _mm256_shuffle_epi8(v, reverse);
}

template <int p>
__attribute__((target("avx2"))) inline void StorePlaneQuad(uint8_t* destination, __m256i reversed) {
    uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(reversed, 7 - p)));
    memcpy(destination, &bits, 4);
}

// The plane rows of `planes` planes (2 or 4; the last two unused with 2), plane p taking
// bit p of every pixel: one pointer each, so that the stores through them keep them in
// registers.
template <int planes>
__attribute__((target("avx2"))) int32_t PackPlanesWide(uint8_t* plane0, uint8_t* plane1, uint8_t* plane2,
                                                       uint8_t* plane3, const uint8_t* source, int32_t groups) {
    int32_t i = 0;
    for (; i + 4 <= groups; i += 4) {
        __m256i reversed = LoadFourGroupsReversed(source + 8 * i);
        StorePlaneQuad<0>(plane0 + i, reversed);
        StorePlaneQuad<1>(plane1 + i, reversed);
        if constexpr (planes == 4) {
            StorePlaneQuad<2>(plane2 + i, reversed);
            StorePlaneQuad<3>(plane3 + i, reversed);
        }
    }
    return i;
}

__attribute__((target("avx2"))) int32_t PackMonoWide(uint8_t* destination, const uint8_t* source, int32_t groups) {
    int32_t i = 0;
    for (; i + 4 <= groups; i += 4) {
        __m256i zero = _mm256_cmpeq_epi8(LoadFourGroupsReversed(source + 8 * i), _mm256_setzero_si256());
        uint32_t bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(zero));
        memcpy(destination + i, &bits, 4);
    }
    return i;
}
#endif

// Group i of the plane rows: bit p of each of its 8 pixels in byte i of plane p.
template <int planes>
inline void StoreGroupPlanes(uint8_t* plane0, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t i,
                             uint64_t group) {
    plane0[i] = PlaneByte(group, 0);
    plane1[i] = PlaneByte(group, 1);
    if constexpr (planes == 4) {
        plane2[i] = PlaneByte(group, 2);
        plane3[i] = PlaneByte(group, 3);
    }
}

// The groups 0 to whole - 1, each read as a word, into `planes` plane rows: 32 pixels a
// step where the processor has 32-byte vectors, 16 with SSE2, then one group at a time.
template <int planes>
void PackWholeGroups(uint8_t* plane0, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, const uint8_t* source,
                     int32_t whole) {
    int32_t i = 0;
#if defined(VIEW_WIDE_PACKING)
    if (wideVectors) i = PackPlanesWide<planes>(plane0, plane1, plane2, plane3, source, whole);
#endif
#if defined(__SSE2__)
    for (; i + 2 <= whole; i += 2) {
        __m128i reversed = LoadTwoGroupsReversed(source + 8 * i);
        StorePlanePair<0>(plane0 + i, reversed);
        StorePlanePair<1>(plane1 + i, reversed);
        if constexpr (planes == 4) {
            StorePlanePair<2>(plane2 + i, reversed);
            StorePlanePair<3>(plane3 + i, reversed);
        }
    }
#endif
    for (; i < whole; ++i) StoreGroupPlanes<planes>(plane0, plane1, plane2, plane3, i, LoadGroup(source + 8 * i));
}

}  // namespace

void PackRowMono(uint8_t* destination, const uint8_t* source, uint16_t n) {
    destination[0] = 0;
    uint16_t whole = static_cast<uint16_t>(n / 8);
    uint16_t i = 0;
#if defined(VIEW_WIDE_PACKING)
    if (wideVectors) {
        i = static_cast<uint16_t>(PackMonoWide(destination, source, whole));
        source += 8 * i;
    }
#endif
#if defined(__SSE2__)
    for (; i + 2 <= whole; i = static_cast<uint16_t>(i + 2), source += 16) {
        __m128i zero = _mm_cmpeq_epi8(LoadTwoGroupsReversed(source), _mm_setzero_si128());
        uint16_t bits = static_cast<uint16_t>(~_mm_movemask_epi8(zero));
        memcpy(destination + i, &bits, 2);
    }
#endif
    for (; i < whole; ++i, source += 8) destination[i] = NonZeroByte(LoadGroup(source));
    uint16_t rest = static_cast<uint16_t>(n & 7);
    if (rest) destination[whole] = NonZeroByte(LoadPartialGroup(source, rest));
}

void PackRowPlanes(uint8_t* destination, const uint8_t* source, uint16_t total, uint16_t count) {
    int32_t q = total / 4;
    // Groups wholly inside the first `count` pixels are read as words; the one the
    // count ends in is read up to it, and groups past it are 0.
    int32_t whole = count / 8;
    if (whole > q) whole = q;
    uint8_t* plane0 = destination;
    uint8_t* plane1 = destination + q;
    uint8_t* plane2 = destination + 2 * q;
    uint8_t* plane3 = destination + 3 * q;
    PackWholeGroups<4>(plane0, plane1, plane2, plane3, source, whole);
    for (int32_t i = whole; i < q; ++i) {
        int32_t left = static_cast<int32_t>(count) - 8 * i;
        uint64_t group = left > 0 ? LoadPartialGroup(source + 8 * i, static_cast<int>(left)) : 0;
        StoreGroupPlanes<4>(plane0, plane1, plane2, plane3, i, group);
    }
}

uint16_t PackRowTwoPlanes(uint8_t* destination, const uint8_t* source, uint16_t n) {
    uint16_t q = static_cast<uint16_t>((n + 7) / 8);
    uint16_t whole = static_cast<uint16_t>(n / 8);
    uint8_t* plane1 = destination + q;
    PackWholeGroups<2>(destination, plane1, nullptr, nullptr, source, whole);
    if (whole < q) {
        uint64_t group = LoadPartialGroup(source + 8 * whole, n & 7);
        StoreGroupPlanes<2>(destination, plane1, nullptr, nullptr, whole, group);
    }
    return static_cast<uint16_t>(2 * q);
}

#pragma once
// Pixels packed several to a byte, first pixel in the most significant bits, spread to
// one byte a pixel through tables of what each byte gives: the 1-, 2- and 4-bit rows of
// bitmaps and PCX files alike. Inline, as the decoders' row loops want them.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace unpack {

using BitSpread = std::array<std::array<uint8_t, 8>, 256>;
using NibblePairTable = std::array<uint16_t, 256>;
using CrumbTable = std::array<std::array<uint8_t, 4>, 256>;

constexpr BitSpread MakeBitSpread() {
    BitSpread table{};
    for (int value = 0; value < 256; ++value) {
        for (int n = 0; n < 8; ++n) table[value][n] = static_cast<uint8_t>((value >> (7 - n)) & 1);
    }
    return table;
}

// The two pixels of a byte as a 16-bit value, the first pixel in the low byte.
constexpr NibblePairTable MakeNibblePairs() {
    NibblePairTable table{};
    for (int value = 0; value < 256; ++value) table[value] = static_cast<uint16_t>(value >> 4 | (value & 15) << 8);
    return table;
}

constexpr CrumbTable MakeCrumbs() {
    CrumbTable table{};
    for (int value = 0; value < 256; ++value) {
        for (int n = 0; n < 4; ++n) table[value][n] = static_cast<uint8_t>((value >> (6 - 2 * n)) & 3);
    }
    return table;
}

inline constexpr BitSpread BitPixels = MakeBitSpread();
inline constexpr NibblePairTable NibblePairs = MakeNibblePairs();
inline constexpr CrumbTable CrumbPixels = MakeCrumbs();

}  // namespace unpack

// Each loop walks pointers, so that no index arithmetic stands between a load and the
// next.

// count bytes of 8 one-bit pixels each to 8 x count bytes at pixels.
inline void UnpackBits(const uint8_t* source, uint32_t count, uint8_t* pixels) {
    // 4 bytes a turn: the loop's own steps are then a small part of each turn.
    for (const uint8_t* end = source + (count & ~3u); source < end; source += 4, pixels += 32) {
        std::memcpy(pixels, unpack::BitPixels[source[0]].data(), 8);
        std::memcpy(pixels + 8, unpack::BitPixels[source[1]].data(), 8);
        std::memcpy(pixels + 16, unpack::BitPixels[source[2]].data(), 8);
        std::memcpy(pixels + 24, unpack::BitPixels[source[3]].data(), 8);
    }
    for (const uint8_t* end = source + (count & 3u); source < end; ++source, pixels += 8)
        std::memcpy(pixels, unpack::BitPixels[*source].data(), 8);
}

// count bytes of 4 two-bit pixels each to 4 x count bytes.
inline void UnpackCrumbs(const uint8_t* source, uint32_t count, uint8_t* pixels) {
    for (const uint8_t* end = source + count; source < end; ++source, pixels += 4)
        std::memcpy(pixels, unpack::CrumbPixels[*source].data(), 4);
}

// The 8 four-bit pixels of 4 bytes, in memory order, as one 64-bit value.
inline uint64_t NibbleGroup(const uint8_t* source) {
    uint64_t group = static_cast<uint64_t>(unpack::NibblePairs[source[0]]) |
                     static_cast<uint64_t>(unpack::NibblePairs[source[1]]) << 16 |
                     static_cast<uint64_t>(unpack::NibblePairs[source[2]]) << 32 |
                     static_cast<uint64_t>(unpack::NibblePairs[source[3]]) << 48;
    if constexpr (std::endian::native != std::endian::little) group = __builtin_bswap64(group);
    return group;
}

// count bytes of 2 four-bit pixels each (high nibble first) to 2 x count bytes.
inline void UnpackNibbles(const uint8_t* source, uint32_t count, uint8_t* pixels) {
    // 8 bytes a turn give 16 pixels, in two stores of 4 bytes' 8 pixels each.
    for (const uint8_t* end = source + (count & ~7u); source < end; source += 8, pixels += 16) {
        uint64_t first = NibbleGroup(source), second = NibbleGroup(source + 4);
        std::memcpy(pixels, &first, 8);
        std::memcpy(pixels + 8, &second, 8);
    }
    if (count & 4u) {
        uint64_t group = NibbleGroup(source);
        std::memcpy(pixels, &group, 8);
        source += 4;
        pixels += 8;
    }
    for (uint32_t i = 0; i < (count & 3u); ++i) {
        uint16_t pair = unpack::NibblePairs[source[i]];
        pixels[2 * i] = static_cast<uint8_t>(pair);
        pixels[2 * i + 1] = static_cast<uint8_t>(pair >> 8);
    }
}

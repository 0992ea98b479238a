#pragma once
// Small image files written by the colour and progress tests, and a screenshot reader.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "load/load.h"
#include "tests/support.h"
#include "tools/bmp_headers.h"

namespace colourtest {

using PixelAt = std::function<uint8_t(int x, int y)>;

using bmpheaders::Put16;
using bmpheaders::Put32;

// 6-bit components, written as 8-bit values c * 4 so that any reading back to 6 bits
// (shift or division) gives the same colour.
inline uint8_t Eight(uint8_t six) { return static_cast<uint8_t>(six * 4); }

// A Windows bitmap of 4 or 8 bits per pixel, uncompressed, rows bottom first.
inline std::vector<uint8_t> Bmp(int bits, int width, int height, const std::vector<PaletteEntry>& colours,
                                const PixelAt& pixel) {
    uint32_t entries = bits == 8 ? 256 : 16;
    uint32_t rowBytes = ((width * bits + 31) / 32) * 4;
    uint32_t offset = 14 + 40 + 4 * entries;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + rowBytes * height);   // file size
    Put32(out, 0);                            // reserved
    Put32(out, offset);                       // pixel data
    Put32(out, 40);                           // header size
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);                            // planes
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, 0);                            // no compression
    Put32(out, rowBytes * height);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, entries);                      // colours used
    Put32(out, 0);
    for (uint32_t i = 0; i < entries; ++i) {
        PaletteEntry c = i < colours.size() ? colours[i] : PaletteEntry{};
        out.push_back(Eight(c.blue));
        out.push_back(Eight(c.green));
        out.push_back(Eight(c.red));
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            uint8_t v = pixel(x, y);
            if (bits == 8) {
                row[x] = v;
            } else {
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? v & 15 : (v & 15) << 4);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

using RgbAt = uint32_t (*)(int x, int y);   // 0x00RRGGBB

// A Windows bitmap of 24 bits per pixel, uncompressed, 40-byte header, rows bottom first.
inline std::vector<uint8_t> Bmp24(int width, int height, RgbAt pixel) {
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, 54 + rowBytes * height);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, rowBytes * height);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            uint32_t c = pixel(x, y);
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// A PCX file of four 1-bit planes (plane k is bit k of the pixel), its 16 colours in
// the header, every byte of the lines written as a run of one.
inline std::vector<uint8_t> Pcx16(int width, int height, const std::vector<PaletteEntry>& colours,
                                  const PixelAt& pixel) {
    int lineBytes = (width + 7) / 8;
    lineBytes += lineBytes % 2;
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;   // manufacturer
    out[1] = 5;    // version
    out[2] = 1;    // run-length encoded
    out[3] = 1;    // bits per pixel and plane
    out[8] = static_cast<uint8_t>(width - 1);
    out[9] = static_cast<uint8_t>((width - 1) >> 8);
    out[10] = static_cast<uint8_t>(height - 1);
    out[11] = static_cast<uint8_t>((height - 1) >> 8);
    out[12] = 72;
    out[14] = 72;
    for (int i = 0; i < 16; ++i) {
        PaletteEntry c = i < static_cast<int>(colours.size()) ? colours[i] : PaletteEntry{};
        out[16 + 3 * i] = Eight(c.red);
        out[17 + 3 * i] = Eight(c.green);
        out[18 + 3 * i] = Eight(c.blue);
    }
    out[65] = 4;   // planes
    out[66] = static_cast<uint8_t>(lineBytes);
    out[67] = static_cast<uint8_t>(lineBytes >> 8);
    out[68] = 1;   // colour palette
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < lineBytes; ++b) {
                uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = 8 * b + bit;
                    if (x < width && (pixel(x, y) >> plane & 1)) byte |= static_cast<uint8_t>(0x80 >> bit);
                }
                out.push_back(0xC1);
                out.push_back(byte);
            }
        }
    }
    return out;
}

using Shot = Picture;
inline Shot ReadShot(const std::string& path) { return ReadPng(path); }

// A 6-bit colour as the screen shows it with 8 bits.
inline uint32_t Shown(const PaletteEntry& c) {
    auto e = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return e(c.red) << 16 | e(c.green) << 8 | e(c.blue);
}

inline uint32_t Packed(const PaletteEntry& c) {
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// The colour search as a reader would write it: grow the tolerance until one of
// reference colours 0 to 14 is within it in every component.
inline uint8_t NearestByTolerance(const PaletteEntry* references, const PaletteEntry& colour) {
    auto within = [](int a, int b, int t) { return (a > b ? a - b : b - a) <= t; };
    for (int t = 0; t <= 255; ++t) {
        for (int m = 0; m < 15; ++m) {
            const PaletteEntry& r = references[m];
            if (within(r.red, colour.red, t) && within(r.green, colour.green, t) &&
                within(r.blue, colour.blue, t)) {
                return static_cast<uint8_t>(m);
            }
        }
    }
    return 15;
}

// The 16 reference colours of a palette: every 16th entry, or the first 16 when 11 or
// more of those samples are black.
inline std::array<PaletteEntry, 16> ReferencesOf(const std::vector<PaletteEntry>& colours) {
    std::array<PaletteEntry, 16> references{};
    int blacks = 0;
    for (int i = 0; i < 16; ++i) {
        references[i] = colours[16 * i];
        if (Packed(references[i]) == 0) ++blacks;
    }
    if (blacks > 10) {
        for (int i = 0; i < 16; ++i) references[i] = colours[i];
    }
    return references;
}

inline bool Threshold(const PaletteEntry& c) { return c.red >= 4 && (c.green >= 20 || c.blue >= 12); }

}  // namespace colourtest

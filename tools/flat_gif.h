#pragma once
// GIFs of huge declared sizes whose few kilobytes of codes hold millions of pixels of one
// colour, for tests and benchmarks of what a load costs: 8-bit, a global table of 256
// grey-ish colours, one image at the top left, codes written as the decoder's table
// grows, no end code and no terminator (the data simply ends).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/bmp_headers.h"

namespace flatgif {

// The GIF up to its minimum code size of 8, then `codes`, each `9` bits wide or (when
// `growing`) as wide as the decoder's table has grown, in sub-blocks of 255 bytes.
inline std::vector<uint8_t> OfCodes(uint16_t width, uint16_t height, bool interlaced,
                                    const std::vector<uint16_t>& codes, bool growing) {
    std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    bmpheaders::Put16(out, width);
    bmpheaders::Put16(out, height);
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 768; ++i) out.push_back(static_cast<uint8_t>(i));
    out.push_back(',');
    for (uint16_t word : {uint16_t(0), uint16_t(0), width, height}) bmpheaders::Put16(out, word);
    out.insert(out.end(), {static_cast<uint8_t>(interlaced ? 0x40 : 0), 8});
    std::vector<uint8_t> data;
    uint32_t bits = 0, count = 0, size = 9, next = 258;
    for (size_t i = 0; i < codes.size(); ++i) {
        bits |= static_cast<uint32_t>(codes[i]) << count;
        for (count += size; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<uint8_t>(bits));
        // The decoder makes an entry for every code but the clear code and the one after it.
        if (growing && i >= 2 && next < 4096 && ++next == (1u << size) && size < 12) ++size;
    }
    if (count > 0) data.push_back(static_cast<uint8_t>(bits));
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t piece = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(piece));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + piece));
    }
    return out;
}

// A GIF whose data holds at most `pixels` pixels of colour 5 (fewer by less than 3840):
// after the clear code and colour 5, each code is the entry the decoder is about to make,
// the string one longer than the last, and once the table is full its longest string
// again and again.
inline std::vector<uint8_t> Flat(uint16_t width, uint16_t height, bool interlaced, uint64_t pixels) {
    std::vector<uint16_t> codes{256, 5};
    uint64_t left = pixels - 1, string = 1;
    for (uint32_t next = 258;; next += next < 4096 ? 1 : 0) {
        uint64_t longer = next < 4096 ? string + 1 : string;
        if (longer > left) break;
        codes.push_back(static_cast<uint16_t>(next < 4096 ? next : 4095));
        string = longer;
        left -= string;
    }
    return OfCodes(width, height, interlaced, codes, true);
}

}  // namespace flatgif

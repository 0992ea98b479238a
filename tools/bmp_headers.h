#pragma once
// The headers of a Windows bitmap of any declared size, for fixtures and benchmarks:
// the file header, an information header of the given size (its masks after the first
// 40 bytes) and a grey colour table; the pixel data is the caller's to append.
#include <cstdint>
#include <vector>

namespace bmpheaders {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// dataBytes: the pixel data's length the file header declares.
inline std::vector<uint8_t> Headers(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits,
                                    uint32_t compression, const std::vector<uint32_t>& masks, uint32_t tableEntries,
                                    uint64_t dataBytes) {
    uint32_t offset = 14 + infoSize + 4 * tableEntries;
    std::vector<uint8_t> out{'B', 'M'};
    Put32(out, static_cast<uint32_t>(offset + dataBytes));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, infoSize);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, compression);
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    for (uint32_t mask : masks) Put32(out, mask);
    out.resize(14 + infoSize, 0);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        uint8_t v = static_cast<uint8_t>(i);
        out.insert(out.end(), {v, v, v, 0});
    }
    return out;
}

}  // namespace bmpheaders

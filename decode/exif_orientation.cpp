// The Exif orientation tag: a walk of IFD0 of the TIFF structure for tag 274, and the
// turn and flip that each of its eight values asks for.
#include "decode/exif_orientation.h"

#include <cstring>

namespace {

constexpr uint16_t OrientationTag = 274;
constexpr uint16_t TypeShort = 3;

struct TiffReader {
    const uint8_t* bytes;
    uint32_t length;
    bool bigEndian;
};

uint16_t Read16(const TiffReader& tiff, uint32_t at) {
    const uint8_t* p = tiff.bytes + at;
    return tiff.bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t Read32(const TiffReader& tiff, uint32_t at) {
    uint32_t high = Read16(tiff, tiff.bigEndian ? at : at + 2);
    uint32_t low = Read16(tiff, tiff.bigEndian ? at + 2 : at);
    return high << 16 | low;
}

}  // namespace

uint16_t ReadExifOrientation(const uint8_t* bytes, uint32_t length) {
    if (length < 8) return 1;
    TiffReader tiff{bytes, length, false};
    if (bytes[0] == 'M' && bytes[1] == 'M') tiff.bigEndian = true;
    else if (bytes[0] != 'I' || bytes[1] != 'I') return 1;
    if (Read16(tiff, 2) != 42) return 1;
    uint32_t directory = Read32(tiff, 4);
    if (directory > length - 2 || directory < 8) return 1;
    uint16_t entries = Read16(tiff, directory);
    for (uint32_t n = 0; n < entries; ++n) {
        uint32_t entry = directory + 2 + 12 * n;
        if (entry > length - 12) return 1;
        if (Read16(tiff, entry) != OrientationTag) continue;
        if (Read16(tiff, entry + 2) != TypeShort || Read32(tiff, entry + 4) < 1) return 1;
        uint16_t value = Read16(tiff, entry + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

uint16_t ReadJpegExifOrientation(const uint8_t* bytes, uint32_t length) {
    if (length < 6 || std::memcmp(bytes, "Exif\0\0", 6) != 0) return 1;
    return ReadExifOrientation(bytes + 6, length - 6);
}

ExifTurn ExifOrientationTurn(uint16_t orientation) {
    // 1 as stored, 2 mirrored, 3 upside down, 4 upside down and mirrored, 5 mirrored and
    // on its side, 6 on its side (its top at the right), 7 on its side and mirrored, 8 on
    // its side (its top at the left).
    static const ExifTurn Turns[9] = {{0, 0}, {0, 0}, {1, 0}, {0, 2}, {1, 2}, {1, 3}, {0, 1}, {1, 1}, {0, 3}};
    return orientation <= 8 ? Turns[orientation] : Turns[1];
}

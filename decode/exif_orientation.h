#pragma once
// The orientation a camera records in an image's Exif block: how the stored rows must be
// turned and flipped to show the picture as it was held.
#include <cstdint>

// The orientation tag (274) of IFD0 of an Exif block, given from its TIFF header on ("II"
// or "MM"; a JPEG's APP1 segment holds it behind "Exif\0\0", a PNG's eXIf chunk holds it
// alone): 1 to 8. 1 (rows as stored) when the block has no such tag, a value outside 1 to
// 8, or is damaged.
uint16_t ReadExifOrientation(const uint8_t* bytes, uint32_t length);

// The same from a JPEG APP1 segment's data (what follows its length): 1 unless the
// segment starts with "Exif\0\0".
uint16_t ReadJpegExifOrientation(const uint8_t* bytes, uint32_t length);

// What shows orientation o upright: first a flip of the rows left for right (flip 1),
// then quarterTurns quarter turns clockwise (0 to 3).
struct ExifTurn {
    uint16_t flip;
    uint16_t quarterTurns;
};
ExifTurn ExifOrientationTurn(uint16_t orientation);

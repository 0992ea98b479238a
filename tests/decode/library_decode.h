#pragma once
// The PNG and JPEG decoders run on a file's bytes in memory, and Pillow's decode of the
// same files, for their tests: every picture as 8-bit red, green, blue, top row first.
#include <cstdint>
#include <string>
#include <vector>

// Runs a Python snippet with Pillow, `out` in it the directory given.
void RunPillowScript(const std::string& code, const std::string& dir);

struct DecodedPicture {
    int16_t status = -1;        // of the open: 0, 100 or 101
    int width = 0;
    int height = 0;
    int rows = 0;               // delivered; the rest of rgb stays 0 (black)
    bool failed = false;        // the stream failed, or libjpeg warned of damage
    bool indexed = false;       // rows came as indices (palette or grey)
    uint16_t orientation = 1;
    std::string reason;         // loadReason after the decode
    std::vector<uint8_t> rgb;
    uint32_t memoryKept = 0;    // DOS memory (paragraphs) not given back after the close
};
DecodedPicture DecodePngBytes(const std::vector<uint8_t>& bytes);
DecodedPicture DecodeJpegBytes(const std::vector<uint8_t>& bytes);

struct PillowPicture {
    bool read = false;
    std::string error;          // when Pillow cannot decode the file
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
// Pillow's decode of each file (tests/decode/png_jpeg_oracle.py); with transpose, turned
// upright by its EXIF orientation.
std::vector<PillowPicture> RunPillow(const std::vector<std::string>& files, bool transpose = false);

// "" when the first `rows` rows (all when negative) are equal in size and pixels, else
// the first difference.
std::string FirstDifference(const DecodedPicture& have, const PillowPicture& want, int rows = -1);

// One photo (48 x 32 unless given, a different colour in each corner, with noise over it
// when larger; in greys with grey) saved as a JPEG with each EXIF orientation,
// dir/orientation-N.jpg: the eight paths, N = 1 to 8.
std::vector<std::string> MakeOrientedPhotos(const std::string& dir, bool grey = false, int width = 48, int height = 32);

// The decoded picture turned upright by its orientation: flipped left for right, then
// turned by quarter turns clockwise, as ExifOrientationTurn says.
DecodedPicture TurnUpright(const DecodedPicture& picture);

// The PNG fixtures (tests/decode/png_fixtures.py), made once for the test program: the
// file of that name in their folder.
std::string PngFixture(const std::string& name);
// Every fixture of a colour type and bit depth decoded against Pillow: exactly, every row,
// indices for palette images alone, all DOS memory given back.
void ExpectEveryPngLayoutMatchesPillow();

// A file that is not a PNG this viewer reads, and what its reason must hold.
struct RefusedPng {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reasonHas;
};
// The headers every PNG decoder refuses, made from the whole.png fixture: its signature
// alone, text, colour type 1, 32768 pixels across.
std::vector<RefusedPng> PngHeadersNotRead();
// Each refused with 100 and its reason, all DOS memory given back.
void ExpectPngsRefused(const std::vector<RefusedPng>& cases);

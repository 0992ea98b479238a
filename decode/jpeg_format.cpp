// JPEG as a format of the load: the start-of-image probe, the check of a file met while
// browsing, and the decoder's header, colours and rows handed to the load driver.
#include "decode/jpeg.h"
#include "decode/library_format.h"

// The start-of-image marker and the marker of the first segment.
bool StartsJpeg(const uint8_t* bytes, uint16_t count) {
    return count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The frame header may lie behind tens of kilobytes of Exif data: the decoder itself
// judges the rest.
LoadStatus CheckJpegFile(const char* /*path*/, const uint8_t* /*bytes*/, uint16_t /*count*/, uint32_t /*length*/) {
    return LoadContinue;
}

LoadStatus ReadJpegHeader() {
    int16_t status = OpenLibraryImage(OpenJpeg);
    if (status != LoadContinue) return status;
    TakeLibraryImage(jpegState.image, static_cast<int16_t>(jpegState.grey ? 8 : 24),
                     static_cast<uint32_t>(jpegState.image.width) * jpegState.components);
    return LoadContinue;
}

// A greyscale image: its 256 levels.
LoadStatus ShowJpegColours() {
    if (!jpegState.grey) return LoadContinue;
    static uint8_t greys[256][3];
    for (int i = 0; i < 256; ++i) greys[i][0] = greys[i][1] = greys[i][2] = static_cast<uint8_t>(i);
    ShowLibraryColours(greys, 256);
    return LoadContinue;
}

void RewindJpegDecoder() { RewindLibraryImage(OpenJpeg); }

LoadStatus DecodeJpegBatch(uint16_t rows) { return DeliverLibraryRows(rows, DecodeJpegRow, CloseJpeg); }

void ReleaseJpegFormat() {
    CloseJpeg();
    ReleaseLibraryImage();
}

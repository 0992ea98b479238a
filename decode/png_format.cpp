// PNG as a format of the load: the signature probe, the header check of a file met while
// browsing, and the decoder's header, colours and rows handed to the load driver.
#include <cstring>

#include "decode/library_format.h"
#include "decode/png.h"
#include "image/row_sink.h"
#include "image/row_store.h"
#include "image/true_colour.h"

namespace {

uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// 1 when the colour type and bit depth make a PNG.
bool KnownLayout(uint8_t colourType, uint8_t depth) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

}  // namespace

bool StartsPng(const uint8_t* bytes, uint16_t count) {
    return count >= sizeof PngSignature && std::memcmp(bytes, PngSignature, sizeof PngSignature) == 0;
}

// The IHDR chunk that must follow the signature, from the file's first 33 bytes.
LoadStatus CheckPngFile(const char* /*path*/, const uint8_t* bytes, uint16_t count, uint32_t /*length*/) {
    if (count < 33 || Read32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        NoteLoadReason("a PNG cut short in its header");
        return LoadBadFile;
    }
    uint32_t width = Read32(bytes + 16), height = Read32(bytes + 20);
    if (!KnownLayout(bytes[25], bytes[24])) {
        NoteLoadReason("not a PNG this viewer reads: colour type %u of %u bits", bytes[25], bytes[24]);
        return LoadBadFile;
    }
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(MaxImageWidth) || height > 32767) {
        NoteLoadReason("a PNG of %u x %u pixels (this viewer shows 1 to %d pixels across and down)",
                       static_cast<unsigned>(width), static_cast<unsigned>(height), MaxImageWidth);
        return LoadBadFile;
    }
    return LoadContinue;
}

LoadStatus ReadPngHeader() {
    int16_t status = OpenLibraryImage(OpenPng);
    if (status != LoadContinue) return status;
    TakeLibraryImage(pngState.image, static_cast<int16_t>(pngState.paletted ? pngState.bitDepth : 24), pngState.rowSize);
    return LoadContinue;
}

LoadStatus ShowPngColours() {
    if (pngState.paletted) ShowLibraryColours(pngState.colours, static_cast<uint16_t>(1u << pngState.bitDepth));
    return LoadContinue;
}

void RewindPngDecoder() { RewindLibraryImage(OpenPng); }

// An interlaced image shows its passes as they come, `rows` rows of a pass a batch; its
// rows go to the load in order once the passes are over.
LoadStatus DecodePngBatch(uint16_t rows) {
    if (pngState.interlaced && !pngState.passesDone) {
        uint8_t* target = IsTrueColourImage() ? trueColourRow : rowBuffer + RowImageHeader;
        uint16_t y = 0, covered = 0;
        for (uint16_t n = 0; n < rows; ++n) {
            if (!DecodePngPassRow(target, &y, &covered)) break;
            ShowPassRow(target, static_cast<uint16_t>(pngState.image.width), y, covered);
        }
        if (!pngState.passesDone) return LoadContinue;
    }
    return DeliverLibraryRows(rows, DecodePngRow, ClosePng);
}

void ReleasePngFormat() {
    ClosePng();
    ReleaseLibraryImage();
}

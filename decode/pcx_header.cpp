// The PCX header: its fields, the layout of the image it describes (the one place that
// decides which depths are shown, and says why a header is refused), the probe, and the
// colours it brings: the header palette, the end palette or the built-in table.
#include <cstring>

#include "decode/pcx.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/row_store.h"
#include "image/video_mode.h"

const uint8_t DefaultPcxColours[16][4] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {128, 0, 0, 0},     {0, 128, 0, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {128, 128, 0, 0},   {128, 128, 128, 0},
    {192, 192, 192, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

namespace {

constexpr uint8_t EndPaletteMarker = 12;

int16_t Word(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

PaletteEntry Colour(uint8_t red, uint8_t green, uint8_t blue) {
    return PaletteEntry{static_cast<uint8_t>(red >> 2), static_cast<uint8_t>(green >> 2),
                        static_cast<uint8_t>(blue >> 2)};
}

void TakeDefaultColours() {
    for (int i = 0; i < 16; ++i) {
        const uint8_t* entry = DefaultPcxColours[i];
        palette[i] = Colour(entry[2], entry[1], entry[0]);
    }
}

bool MonoImageOrDisplay() { return displayInfo.bitsPerPixel == 1 || imageInfo.bitsPerPixel == 1; }

// The colours from the header or the built-in table, before the end palette.
void TakeHeaderColours() {
    const uint8_t* map = pcxHeader.colormap;
    if (pcxHeader.bitsPerPixel == 2) {
        // Four colours, their bytes copied as they stand.
        for (int i = 0; i < 4; ++i) palette[i] = PaletteEntry{map[3 * i], map[3 * i + 1], map[3 * i + 2]};
        ProgramPalette(4);
        return;
    }
    if (pcxState.unpack != PcxPlanes && pcxHeader.bitsPerPixel != 4) return;
    // The header palette is what the writer chose, unless a version 3 file or an
    // all-zero palette says it left it out.
    bool usable = pcxHeader.version != 3;
    if (usable) {
        usable = false;
        for (int i = 0; i < 48; ++i) usable = usable || map[i] != 0;
    }
    // One plane of 4 bits and four planes take all 16 entries; two and three planes
    // make only 4 and 8 pixel values and take that many, the rest staying built-in.
    // Red, green, blue in that order: with plane k as bit k of the pixel the entries
    // are in the order the planes make.
    int16_t entries = pcxState.unpack == PcxPlanes ? static_cast<int16_t>(1 << pcxHeader.planes) : 16;
    if (!usable || entries < 16) TakeDefaultColours();
    if (usable) {
        for (int i = 0; i < entries; ++i) palette[i] = Colour(map[3 * i], map[3 * i + 1], map[3 * i + 2]);
    }
    if (!MonoImageOrDisplay()) ProgramPalette(16);
}

// The 256 colours behind marker byte 12 at the end of a version 5 file of 8 bits.
// False when the file holds none.
bool TakeEndPalette() {
    if (imageInfo.fileLength < PcxEndPaletteBytes) return false;   // too short to end in one
    uint8_t* bytes = imageFile.buffer;
    if (ReadImageAt(imageInfo.fileLength - PcxEndPaletteBytes, bytes, PcxEndPaletteBytes) != PcxEndPaletteBytes ||
        bytes[0] != EndPaletteMarker) {
        return false;
    }
    for (int i = 0; i < 256; ++i) palette[i] = Colour(bytes[1 + 3 * i], bytes[2 + 3 * i], bytes[3 + 3 * i]);
    if (!MonoImageOrDisplay()) ProgramPalette(256);
    return true;
}

// An 8-bit file without its end palette is taken for a grey picture, as the common
// readers take it: entry i is i / 4 in each component.
void TakeGreyRamp() {
    for (int i = 0; i < 256; ++i) {
        uint8_t level = static_cast<uint8_t>(i >> 2);
        palette[i] = PaletteEntry{level, level, level};
    }
    if (!MonoImageOrDisplay()) ProgramPalette(256);
}

// Derives the depth, the unpacking and the line lengths from a header. Returns 0, or
// with the reason noted 2 for a depth the decoder has no way to show, or 100 for one it
// refuses or sizes it cannot hold.
int16_t LayOut(const PcxHeader& header, PcxLayout* layout) {
    uint16_t unpack = PcxUnpacking(header.planes, header.bitsPerPixel);
    if (unpack == PcxNotPcx || unpack == PcxRefused || unpack == PcxTooDeep) {
        NoteLoadReason("a PCX of %u planes of %u bits per pixel, which this viewer cannot show",
                       static_cast<uint8_t>(header.planes), static_cast<uint8_t>(header.bitsPerPixel));
        return unpack == PcxNotPcx ? LoadFailed : LoadBadFile;
    }
    int16_t bits = unpack == PcxBits1 ? 1 : unpack == PcxBytes ? 8 : unpack == PcxTrueColour ? 24 : 4;

    // The window's edges are unsigned words: a left edge right of the right one (or a top
    // below the bottom) is no window at all, whatever 16-bit arithmetic would make of it.
    uint16_t left = static_cast<uint16_t>(header.xMin), right = static_cast<uint16_t>(header.xMax);
    uint16_t top = static_cast<uint16_t>(header.yMin), bottom = static_cast<uint16_t>(header.yMax);
    if (left > right || top > bottom) {
        NoteLoadReason("a PCX whose window is turned inside out (left edge %u, right %u, top %u, bottom %u)", left,
                       right, top, bottom);
        return LoadBadFile;
    }
    int32_t wide = right - left + 1, high = bottom - top + 1;
    if (wide > MaxImageWidth || high > MaxImageWidth) {
        NoteLoadReason("a PCX of %ld x %ld pixels (this viewer shows 1 to %d pixels across and down)",
                       static_cast<long>(wide), static_cast<long>(high), MaxImageWidth);
        return LoadBadFile;
    }
    int16_t width = static_cast<int16_t>(wide);
    int16_t height = static_cast<int16_t>(high);

    // Every plane line must hold the width at the bits a plane gives each pixel as it
    // is unpacked, or a line would end inside another: one plane gives its bits per
    // pixel, each of several planes one bit, the true-colour planes 8.
    int32_t lineBits = unpack == PcxPlanes ? 1 : header.bitsPerPixel;
    if (header.bytesPerLine == 0 || 8 * static_cast<int32_t>(header.bytesPerLine) < width * lineBits) {
        NoteLoadReason("a PCX whose lines of %u bytes are too short for its width of %d pixels",
                       static_cast<unsigned>(header.bytesPerLine), static_cast<int>(width));
        return LoadBadFile;
    }

    // Line lengths in 32 bits, so that nothing too large for the buffers can pass as
    // small: the scan line goes to the row buffer, the unpacked row to the buffer its
    // unpacking writes.
    int32_t rowBytes = 4 * ((static_cast<int32_t>(width) * (bits == 24 ? 8 : bits) + 31) / 32);
    int32_t stride = 0, total = 0;
    // Whether the buffers hold lines of bytesPerLine bytes.
    auto fitsLines = [&](uint16_t bytesPerLine) {
        stride = bits == 8 ? bytesPerLine : bits == 4 ? rowBytes / 4 : 2 * ((width + 15) / 16);
        total = header.planes * stride > rowBytes ? header.planes * stride : rowBytes;
        switch (unpack) {
        case PcxBits1:
            if (8 * static_cast<uint32_t>(rowBytes) > ScratchBufferRoom(width)) return false;
            break;
        case PcxBits2:
            if (4 * static_cast<uint32_t>((width + 3) / 4) > ScratchBufferRoom(width)) return false;
            break;
        case PcxNibbles:
            if (2 * static_cast<uint32_t>(bytesPerLine) > ScratchBufferRoom(width)) return false;
            break;
        case PcxPlanes:
            if (2 * static_cast<uint32_t>(rowBytes) > RowBufferRoom(width)) return false;
            break;
        case PcxTrueColour:
            // Plane k at k x width; a plane line's bytes past the width land in the next
            // plane's place before that plane is read, and those of the third (and all
            // of a fourth) past the total are dropped. The row becomes one index a pixel.
            stride = width;
            total = 3 * stride;
            return static_cast<uint32_t>(width) <= RowBufferRoom(width);
        default:
            break;
        }
        return static_cast<uint32_t>(total) <= RowBufferRoom(width);
    };
    if (!fitsLines(header.bytesPerLine)) {
        // The lines the file gives are too long where lines just long enough for the
        // width would fit: the reason names the lines.
        uint16_t least = static_cast<uint16_t>((width * lineBits + 7) / 8);
        if (fitsLines(least))
            NoteLoadReason("a PCX whose lines of %u bytes are too long for this viewer (its width of %d pixels needs "
                           "%u)", static_cast<unsigned>(header.bytesPerLine), static_cast<int>(width),
                           static_cast<unsigned>(least));
        else
            NoteLoadReason("a PCX %u pixels wide, too wide for this viewer", static_cast<uint16_t>(width));
        return LoadBadFile;
    }

    layout->unpack = unpack;
    layout->bits = bits;
    layout->width = width;
    layout->height = height;
    layout->rowBytes = static_cast<uint16_t>(rowBytes);
    layout->planeStride = static_cast<uint16_t>(stride);
    layout->scanLineTotal = static_cast<uint32_t>(total);
    return LoadContinue;
}

int16_t SizeImage() {
    PcxLayout layout;
    int16_t result = LayOut(pcxHeader, &layout);
    if (result != LoadContinue) return result;
    pcxState.unpack = layout.unpack;
    imageInfo.width = layout.width;
    imageInfo.height = layout.height;
    imageInfo.bitsPerPixel = layout.bits;
    imageInfo.fileRowBytes = layout.rowBytes;
    imageInfo.rowLength = static_cast<uint16_t>(layout.width);
    imageInfo.modeWidth = layout.width;
    imageInfo.modeHeight = layout.height;
    imageInfo.frameCount = 1;
    pcxState.planeStride = layout.planeStride;
    pcxState.scanLineTotal = layout.scanLineTotal;
    return LoadContinue;
}

void ParseHeader(const uint8_t* bytes, PcxHeader& header) {
    header.manufacturer = bytes[0];
    header.version = bytes[1];
    header.encoding = bytes[2];
    header.bitsPerPixel = static_cast<int8_t>(bytes[3]);
    header.xMin = Word(bytes + 4);
    header.yMin = Word(bytes + 6);
    header.xMax = Word(bytes + 8);
    header.yMax = Word(bytes + 10);
    std::memcpy(header.colormap, bytes + 16, sizeof header.colormap);
    header.planes = static_cast<int8_t>(bytes[65]);
    header.bytesPerLine = static_cast<uint16_t>(Word(bytes + 66));
}

}  // namespace

LoadStatus ReadPcxHeader() {
    uint32_t fileLength = imageInfo.fileLength;
    if (ReadImageAt(0, imageFile.buffer, PcxHeaderBytes) != PcxHeaderBytes) {
        NoteLoadReason("too short for a PCX (%u bytes; its header alone has 128)", static_cast<unsigned>(fileLength));
        return LoadBadFile;
    }
    ParseHeader(imageFile.buffer, pcxHeader);

    int16_t result = SizeImage();
    if (result != LoadContinue) return result;
    return LoadContinue;
}

LoadStatus ShowPcxColours() {
    TakeHeaderColours();
    if (imageInfo.bitsPerPixel == 8 && !(pcxHeader.version == 5 && TakeEndPalette())) TakeGreyRamp();
    if (MonoImageOrDisplay()) {
        palette[0] = PaletteEntry{0, 0, 0};
        palette[1] = PaletteEntry{63, 63, 63};
        ProgramPalette(2);
    }
    return LoadContinue;
}

uint16_t PcxUnpacking(int8_t planes, int8_t bits) {
    if (planes == 1) {
        switch (bits) {
        case 1: return PcxBits1;
        case 2: return PcxBits2;
        case 4: return PcxNibbles;
        case 8: return PcxBytes;
        default: return PcxNotPcx;
        }
    }
    if ((planes == 3 || planes == 4) && bits == 8) return PcxTrueColour;
    if (planes < 2 || planes > 4) return PcxNotPcx;
    if (bits >= 8) return PcxTooDeep;
    // Several planes of 2 or 4 bits would make pixels of up to 16 bits, with no colours
    // for them in the file; no common writer makes them, and they are refused. Every
    // other bit count below 8 is read as one bit a plane.
    return bits == 2 || bits == 4 ? PcxRefused : PcxPlanes;
}

bool StartsPcx(const uint8_t* header, uint16_t count) {
    if (count < PcxHeaderBytes) return false;
    uint16_t unpack = PcxUnpacking(static_cast<int8_t>(header[65]), static_cast<int8_t>(header[3]));
    return unpack != PcxNotPcx && unpack != PcxTooDeep;
}

LoadStatus CheckPcxFile(const char* /*path*/, const uint8_t* bytes, uint16_t count, uint32_t /*length*/) {
    return CheckPcxHeader(bytes, count);
}

LoadStatus CheckPcxHeader(const uint8_t* bytes, uint16_t count) {
    if (count < PcxHeaderBytes) {
        NoteLoadReason("too short for a PCX (%u bytes; its header alone has 128)", static_cast<unsigned>(count));
        return LoadBadFile;
    }
    PcxHeader header;
    ParseHeader(bytes, header);
    PcxLayout layout;
    return LayOut(header, &layout) == LoadContinue ? LoadContinue : LoadBadFile;
}

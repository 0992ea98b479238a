// The DOS graphics library over the adapter: modes, configuration, image blit,
// pixels, rectangles, palette remapping and text output.
#include "platform/graph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"

namespace {

enum : int16_t { GrOk = 0, GrError = -1, GrNotInProperMode = -3, GrInvalidParameter = -4 };

struct GraphicsLibrary {
    int16_t status = GrOk;
    int16_t colour = 15;
    int16_t textColour = 7;
    int32_t background = 0;   // text mode: an index 0 to 7; graphics: the colour of index 0
};
GraphicsLibrary library;

int InGraphicsMode() { return video.mode->mode != 3; }

// Adapter and monitor codes of the video configuration.
enum : int16_t {
    AdapterMda = 1, AdapterCga = 2, AdapterEga = 4, AdapterVga = 8, AdapterMcga = 0x10, AdapterHercules = 0x20,
    AdapterSuperVga = 0x80,
};
enum : int16_t { MonitorMono = 1, MonitorColour = 2, MonitorEnhanced = 4, MonitorAnalog = 0x18 };

int32_t DacAsColour(int index) {
    return video.dac[index][0] | (video.dac[index][1] << 8) | (video.dac[index][2] << 16);
}

int PaletteSize() { return video.mode->colours > 16 ? 256 : video.mode->colours; }

// The modes of the VGA's DAC.
int StrictComponents() { return (video.mode->mode >= 17 && video.mode->mode <= 19) || IsSuperVgaMode(video.mode); }

// A colour 0x00BBGGRR that this mode takes: 0 when a component is too large in the
// modes that refuse it, else 1 with the components clamped to 63.
int AdmitColour(int32_t colour, uint8_t rgb[3]) {
    for (int c = 0; c < 3; c++) {
        int value = (colour >> (8 * c)) & 0xFF;
        if (value > 63) {
            if (StrictComponents()) return 0;
            value = 63;
        }
        rgb[c] = static_cast<uint8_t>(value);
    }
    return 1;
}

// The colour as the adapter can show it: any 6-bit colour through a DAC; the EGA's
// four levels per component; black or white on CGA and Hercules, by the colour's
// brightness.
void StoreColour(int index, const uint8_t rgb[3]) {
    uint8_t shown[3];
    switch (video.kind) {
    case AdapterKind::Vga:
    case AdapterKind::Mcga:
    case AdapterKind::SuperVga:
        for (int c = 0; c < 3; c++) shown[c] = rgb[c];
        break;
    case AdapterKind::Ega:
    case AdapterKind::EgaMono:
        for (int c = 0; c < 3; c++) shown[c] = static_cast<uint8_t>((rgb[c] + 10) / 21 * 21);
        break;
    default: {
        uint8_t level = rgb[0] + rgb[1] + rgb[2] >= 96 ? 63 : 0;
        for (int c = 0; c < 3; c++) shown[c] = level;
        break;
    }
    }
    for (int c = 0; c < 3; c++) video.dac[index][c] = shown[c];
    ScreenChanged();
}

// The pixel value of the library's pen (a colour index in every mode).
int PenPixel() {
    if (IsDirectColour(video.mode)) return static_cast<int>(PixelOfColourIndex(library.colour));
    return library.colour & (video.mode->colours - 1);
}

// A rectangle on the screen of a Super VGA mode: the packed modes' first row copied down,
// whole plane bytes of the 16-colour modes set at once.
void FillSuperVgaRect(int x1, int y1, int x2, int y2, uint32_t colour) {
    const ModeInfo* mode = video.mode;
    if (mode->planes == 0) {
        for (int x = x1; x <= x2; x++) StoreSuperVgaPixel(x, y1, colour);
        const uint8_t* first = PlaneBase(0) + y1 * mode->bytesPerLine + x1 * mode->bytesPerPixel;
        size_t bytes = static_cast<size_t>(x2 - x1 + 1) * mode->bytesPerPixel;
        for (int y = y1 + 1; y <= y2; y++)
            memcpy(PlaneBase(0) + y * mode->bytesPerLine + x1 * mode->bytesPerPixel, first, bytes);
    } else {
        for (int y = y1; y <= y2; y++) {
            for (int x = x1; x <= x2; x++) {
                if ((x & 7) != 0 || x + 7 > x2) {
                    StoreSuperVgaPixel(x, y, colour);
                    continue;
                }
                for (int p = 0; p < mode->planes; p++)
                    PlaneBase(p)[y * mode->bytesPerLine + (x >> 3)] = (colour >> p) & 1 ? 0xFF : 0x00;
                x += 7;
            }
        }
    }
    ScreenChanged();
}

// `colour` a pixel value of the mode.
void FillRect(int x1, int y1, int x2, int y2, int colour) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, video.mode->width - 1);
    y2 = std::min(y2, video.mode->height - 1);
    if (IsSuperVgaMode(video.mode)) {
        if (x1 <= x2 && y1 <= y2) FillSuperVgaRect(x1, y1, x2, y2, static_cast<uint32_t>(colour));
        return;
    }
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) PutPixel(x, y, colour);
}

int CombinePixel(int screen, int image, int16_t action) {
    switch (action) {
    case 0: return screen | image;      // _GOR
    case 1: return screen & image;      // _GAND
    case 2: return ~image;              // _GPRESET
    case 4: return screen ^ image;      // _GXOR
    default: return image;              // _GPSET
    }
}

}  // namespace

void GraphicsLibraryReset() {
    library = GraphicsLibrary{};
    int colours = video.mode->colours;
    // Direct colour: the pen is an index too, white at the start.
    library.colour = static_cast<int16_t>(IsDirectColour(video.mode) ? 15 : colours - 1);
    library.textColour = InGraphicsMode() ? static_cast<int16_t>(std::min(colours - 1, 15)) : 7;
}

int16_t _setvideomode(int16_t mode) {
    if (mode == _DEFAULTMODE) mode = 3;
    const ModeInfo* info = FindMode(mode);
    if (!info || !AdapterAcceptsMode(mode)) {
        library.status = -2;   // mode not supported
        return 0;
    }
    if (mode != 3) ActiveFrontEnd();
    SetMode(info);
    library.status = GrOk;
    PresentIfOpen();
    return info->textRows;
}

videoconfig* _getvideoconfig(videoconfig* config) {
    const ModeInfo* mode = video.mode;
    *config = videoconfig{};
    if (InGraphicsMode()) {
        config->numxpixels = mode->width;
        config->numypixels = mode->height;
    }
    config->numtextcols = mode->textColumns;
    config->numtextrows = mode->textRows;
    // A direct-colour mode has no palette, and more colours than the field holds: 0.
    config->numcolors = static_cast<int16_t>(IsDirectColour(mode) ? 0 : mode->colours);
    config->bitsperpixel = mode->bitsPerPixel;
    config->numvideopages = 1;
    config->mode = mode->mode;
    switch (video.kind) {
    case AdapterKind::Vga: config->adapter = AdapterVga; config->monitor = MonitorAnalog; break;
    case AdapterKind::Ega: config->adapter = AdapterEga; config->monitor = MonitorEnhanced; break;
    case AdapterKind::EgaMono: config->adapter = AdapterEga; config->monitor = MonitorMono; break;
    case AdapterKind::Mcga: config->adapter = AdapterMcga; config->monitor = MonitorAnalog; break;
    case AdapterKind::Cga: config->adapter = AdapterCga; config->monitor = MonitorColour; break;
    case AdapterKind::Hercules: config->adapter = AdapterHercules; config->monitor = MonitorMono; break;
    case AdapterKind::Mda: config->adapter = AdapterMda; config->monitor = MonitorMono; break;
    case AdapterKind::SuperVga: config->adapter = AdapterSuperVga; config->monitor = MonitorAnalog; break;
    }
    config->memory = video.memoryKb;
    library.status = GrOk;
    return config;
}

namespace {

// A short copy without a library call: plane rows are 40 to 90 bytes, screen rows
// of the byte-per-pixel mode 320.
[[gnu::always_inline]] inline void CopyBytes(uint8_t* to, const uint8_t* from, int count) {
    if (count >= 16) {
        // 16-byte blocks, the last one ending at the last byte (it may overlap).
        int i = 0;
        for (; i + 16 < count; i += 16) __builtin_memcpy(to + i, from + i, 16);
        __builtin_memcpy(to + count - 16, from + count - 16, 16);
        return;
    }
    for (int i = 0; i < count; i++) to[i] = from[i];
}

// `count` screen bytes at `to` combined with the image's at `from` (not _GPSET).
void CombineBytes(uint8_t* to, const uint8_t* from, int count, int16_t action) {
    switch (action) {
    case 0: for (int i = 0; i < count; i++) to[i] |= from[i]; break;
    case 1: for (int i = 0; i < count; i++) to[i] &= from[i]; break;
    case 2: for (int i = 0; i < count; i++) to[i] = static_cast<uint8_t>(~from[i]); break;
    case 4: for (int i = 0; i < count; i++) to[i] ^= from[i]; break;
    default: CopyBytes(to, from, count); break;
    }
}

// Any position: pixel by pixel.
[[gnu::noinline]] void PutImagePixels(int x, int y, int width, int height, const uint8_t* data, int16_t action) {
    const ModeInfo* mode = video.mode;
    int planes = mode->planes;
    int planeRow = (width + 7) / 8;
    int mask = mode->colours - 1;
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            int value;
            if (planes == 0) {
                value = data[column];
            } else {
                value = 0;
                for (int p = 0; p < planes; p++)
                    value |= ((data[p * planeRow + (column >> 3)] >> (7 - (column & 7))) & 1) << p;
            }
            int current = action == _GPSET ? 0 : GetPixel(x + column, y + row);
            PutPixel(x + column, y + row, CombinePixel(current, value, action) & mask);
        }
        data += planes == 0 ? width : planes * planeRow;
    }
}

// x on a byte boundary (any x in the packed modes): each plane row of the image goes
// straight into its plane; bits of a last byte past the width keep the screen's. A
// direct-colour pixel's bytes are combined one by one, which is the action on its value.
[[gnu::noinline]] void PutImageBytes(int x, int y, int width, int height, const uint8_t* data, int16_t action) {
    const ModeInfo* mode = video.mode;
    int planes = mode->planes == 0 ? 1 : mode->planes;
    int rowBytes = mode->planes == 0 ? width * mode->bytesPerPixel : (width + 7) / 8;
    int stride = mode->bytesPerLine;
    int offset = y * stride + (mode->planes == 0 ? x * mode->bytesPerPixel : x >> 3);
    uint8_t lastMask = mode->planes == 0 ? 0xFF : static_cast<uint8_t>(0xFF00 >> (((width - 1) & 7) + 1));
    int whole = lastMask == 0xFF ? rowBytes : rowBytes - 1;
    int replace = action != 0 && action != 1 && action != 2 && action != 4;
    for (int row = 0; row < height; row++, offset += stride) {
        for (int p = 0; p < planes; p++, data += rowBytes) {
            uint8_t* to = PlaneBase(p) + offset;
            if (replace) CopyBytes(to, data, whole);
            else CombineBytes(to, data, whole, action);
            if (whole < rowBytes) {
                uint8_t last = static_cast<uint8_t>(CombinePixel(to[whole], data[whole], action));
                to[whole] = static_cast<uint8_t>((last & lastMask) | (to[whole] & ~lastMask));
            }
        }
    }
}

}  // namespace

// Image layouts: the packed modes' pixels of 1, 2 or 3 bytes (width field = pixels x 8
// x bytes per pixel); otherwise each row is one plane row per bit plane of the mode,
// ceil(w / 8) bytes each, plane 0 first, pixels MSB first.
void _putimage(int16_t x, int16_t y, const uint8_t* image, int16_t action) {
    if (!InGraphicsMode()) {
        library.status = GrNotInProperMode;
        return;
    }
    const ModeInfo* mode = video.mode;
    int widthField = image[0] | (image[1] << 8);
    int height = image[2] | (image[3] << 8);
    int width = mode->planes == 0 ? widthField / (8 * mode->bytesPerPixel) : widthField;
    if (x < 0 || y < 0 || x + width > mode->width || y + height > mode->height) {
        library.status = GrInvalidParameter;
        return;
    }
    if (width == 0 || height == 0) {
        // nothing to draw
    } else if (action == _GPSET && mode->planes != 0 && ((x | width) & 7) == 0) {
        // The row path's case: whole plane bytes replaced.
        int rowBytes = width >> 3;
        int offset = y * mode->bytesPerLine + (x >> 3);
        const uint8_t* data = image + 4;
        for (int row = 0; row < height; row++, offset += mode->bytesPerLine)
            for (int p = 0; p < mode->planes; p++, data += rowBytes) CopyBytes(PlaneBase(p) + offset, data, rowBytes);
        ScreenChanged();
    } else {
        if (mode->planes == 0 || (x & 7) == 0) PutImageBytes(x, y, width, height, image + 4, action);
        else PutImagePixels(x, y, width, height, image + 4, action);
        ScreenChanged();
    }
    library.status = GrOk;
}

namespace {

// The bytes of a row of a w-pixel image in the mode's layout.
int32_t ImageRowBytes(int width) {
    const ModeInfo* mode = video.mode;
    return mode->planes == 0 ? int32_t{width} * mode->bytesPerPixel : int32_t{mode->planes} * ((width + 7) / 8);
}

}  // namespace

int32_t _imagesize(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int width = std::abs(x2 - x1) + 1, height = std::abs(y2 - y1) + 1;
    return 4 + ImageRowBytes(width) * height;
}

// The rectangle read back in the layout _putimage takes.
void _getimage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* image) {
    if (!InGraphicsMode()) {
        library.status = GrNotInProperMode;
        return;
    }
    const ModeInfo* mode = video.mode;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0 || y1 < 0 || x2 >= mode->width || y2 >= mode->height) {
        library.status = GrInvalidParameter;
        return;
    }
    int width = x2 - x1 + 1, height = y2 - y1 + 1;
    int widthField = mode->planes == 0 ? width * 8 * mode->bytesPerPixel : width;
    image[0] = static_cast<uint8_t>(widthField);
    image[1] = static_cast<uint8_t>(widthField >> 8);
    image[2] = static_cast<uint8_t>(height);
    image[3] = static_cast<uint8_t>(height >> 8);
    uint8_t* data = image + 4;
    int32_t rowBytes = ImageRowBytes(width);
    for (int row = 0; row < height; row++, data += rowBytes) {
        if (mode->planes == 0) {
            memcpy(data, PlaneBase(0) + (y1 + row) * mode->bytesPerLine + x1 * mode->bytesPerPixel,
                   static_cast<size_t>(rowBytes));
            continue;
        }
        int planeRow = (width + 7) / 8;
        memset(data, 0, static_cast<size_t>(rowBytes));
        for (int column = 0; column < width; column++) {
            int value = GetPixel(x1 + column, y1 + row);
            for (int p = 0; p < mode->planes; p++)
                if (value & (1 << p)) data[p * planeRow + (column >> 3)] |= static_cast<uint8_t>(0x80 >> (column & 7));
        }
    }
    library.status = GrOk;
}

int16_t _grstatus() { return library.status; }

int16_t _setcolor(int16_t colour) {
    int16_t previous = library.colour;
    library.colour = colour;
    library.status = GrOk;
    return previous;
}

namespace {

// The previous pixel value, or -1 when (x, y) is off the screen.
[[gnu::noinline]] int16_t SetSuperVgaPixel(int16_t x, int16_t y) {
    int previous = GetPixel(x, y);
    if (previous < 0) {
        library.status = 1;   // no output
        return -1;
    }
    StoreSuperVgaPixel(x, y, static_cast<uint32_t>(PenPixel()));
    ScreenChanged();
    library.status = GrOk;
    return static_cast<int16_t>(previous);
}

}  // namespace

// The VGA's modes on a path of their own, calling nothing: a turned picture is drawn
// through this call pixel by pixel.
int16_t _setpixel(int16_t x, int16_t y) {
    if (IsSuperVgaMode(video.mode)) return SetSuperVgaPixel(x, y);
    int previous = GetVgaPixel(x, y);
    if (previous < 0) {
        library.status = 1;   // no output
        return -1;
    }
    StoreVgaPixel(x, y, library.colour & (video.mode->colours - 1));
    ScreenChanged();
    library.status = GrOk;
    return static_cast<int16_t>(previous);
}

int16_t _rectangle(int16_t control, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!InGraphicsMode()) {
        library.status = GrNotInProperMode;
        return 0;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= video.mode->width || y1 >= video.mode->height) {
        library.status = 1;   // no output
        return 0;
    }
    int colour = PenPixel();
    if (control == _GFILLINTERIOR) {
        FillRect(x1, y1, x2, y2, colour);
    } else {
        FillRect(x1, y1, x2, y1, colour);
        FillRect(x1, y2, x2, y2, colour);
        FillRect(x1, y1, x1, y2, colour);
        FillRect(x2, y1, x2, y2, colour);
    }
    library.status = GrOk;
    return 1;
}

int32_t _remappalette(int16_t index, int32_t colour) {
    uint8_t rgb[3];
    if (index < 0 || index >= PaletteSize() || !AdmitColour(colour, rgb)) {
        library.status = GrInvalidParameter;
        return -1;
    }
    int32_t previous = DacAsColour(index);
    StoreColour(index, rgb);
    library.status = GrOk;
    return previous;
}

int16_t _remapallpalette(const int32_t* colours) {
    int count = std::min(PaletteSize(), 16);
    uint8_t rgb[16][3];
    for (int i = 0; i < count; i++) {
        if (!AdmitColour(colours[i], rgb[i])) {
            library.status = GrInvalidParameter;
            return 0;
        }
    }
    for (int i = 0; i < count; i++) StoreColour(i, rgb[i]);
    library.status = GrOk;
    return 1;
}

void _clearscreen(int16_t) {
    if (InGraphicsMode())
        FillRect(0, 0, video.mode->width - 1, video.mode->height - 1, static_cast<int>(PixelOfColourIndex(0)));
    else
        ClearTextScreen(static_cast<uint8_t>((library.background << 4) | 0x07));
    video.cursor = VideoAdapter::Cursor{};
    library.status = GrOk;
}

void _settextposition(int16_t row, int16_t column) {
    video.cursor.row = static_cast<int16_t>(std::clamp<int>(row - 1, 0, TextRows() - 1));
    video.cursor.column = static_cast<int16_t>(std::clamp<int>(column - 1, 0, TextColumns() - 1));
}

// Text at the library's text position in its colours, wrapping at the end of the row
// and scrolling at the bottom; "\n" starts the next row.
void _outtext(const char* text) {
    ActiveFrontEnd();
    uint8_t foreground = static_cast<uint8_t>(library.textColour & (InGraphicsMode() ? 0xFF : 0x0F));
    uint8_t background = InGraphicsMode() ? 0 : static_cast<uint8_t>(library.background & 7);
    VideoAdapter::Cursor& cursor = video.cursor;
    for (; *text; text++) {
        if (*text != '\n') {
            DrawCell(cursor.row, cursor.column, static_cast<uint8_t>(*text), foreground, background);
            if (++cursor.column < TextColumns()) continue;
        }
        cursor.column = 0;
        if (++cursor.row >= TextRows()) {
            cursor.row = static_cast<int16_t>(TextRows() - 1);
            ScrollUp(static_cast<uint8_t>(background << 4 | 0x07));
        }
    }
    library.status = GrOk;
    PresentIfOpen();
}

int16_t _settextcolor(int16_t index) {
    int16_t previous = library.textColour;
    library.textColour = index;
    return previous;
}

// In the text mode the background is an attribute colour 0 to 7 (the low bits of the
// value); in a graphics mode it is the colour of index 0.
int32_t _setbkcolor(int32_t colour) {
    int32_t previous = library.background;
    if (InGraphicsMode()) {
        previous = DacAsColour(0);
        if (_remappalette(0, colour) < 0) return previous;
        library.background = colour;
    } else {
        library.background = colour & 7;
    }
    library.status = GrOk;
    return previous;
}

// The picture the monitor shows, derived from video memory (or the text cells) through
// the DAC, and its PNG screenshot.
#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <png.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <numeric>
#include <vector>

#include "platform/machine.h"
#include "platform/testing.h"

namespace {

// The monitor's picture, across and down: 4:3, or 5:4 for 1280 x 1024, which a monitor
// shows with square pixels.
void MonitorShape(int width, int height, int* across, int* down) {
    int fiveByFour = width * 4 == height * 5;
    *across = fiveByFour ? 5 : 4;
    *down = fiveByFour ? 4 : 3;
}

}  // namespace

ScreenShape CurrentScreenShape() {
    const ModeInfo* mode = video.mode;
    ScreenShape shape{mode->width, mode->height, mode->mode == 3, 1.0};
    // One pixel is (down / height) high and (across / width) wide.
    int across = 4, down = 3;
    MonitorShape(mode->width, mode->height, &across, &down);
    shape.pixelAspect = (double(down) / mode->height) / (double(across) / mode->width);
    return shape;
}

uint32_t ScreenGeneration() { return video.generation; }

namespace {

// The packed Super VGA modes: 256 colours through the DAC, direct colour as it is.
void RenderPackedScreen(uint32_t* pixels, const uint32_t* colours) {
    const ModeInfo* mode = video.mode;
    for (int y = 0; y < mode->height; y++, pixels += mode->width) {
        const uint8_t* row = superVgaMemory + y * mode->bytesPerLine;
        switch (mode->bitsPerPixel) {
        case 8:
            for (int x = 0; x < mode->width; x++) pixels[x] = colours[row[x]];
            break;
        case 24:
            for (int x = 0; x < mode->width; x++, row += 3)
                pixels[x] = uint32_t{row[2]} << 16 | uint32_t{row[1]} << 8 | row[0];
            break;
        default: {
            // Every 15- or 16-bit value's colour, made once for the format.
            static uint32_t colourOf[65536];
            static int16_t tableBits = 0;
            if (tableBits != mode->bitsPerPixel) {
                for (uint32_t v = 0; v < 65536; v++) colourOf[v] = DirectPixelColour(v);
                tableBits = mode->bitsPerPixel;
            }
            for (int x = 0; x < mode->width; x++, row += 2) pixels[x] = colourOf[row[0] | row[1] << 8];
            break;
        }
        }
    }
}

}  // namespace

void RenderScreen(uint32_t* pixels) {
    const ModeInfo* mode = video.mode;
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) colours[i] = ExpandDac(i);
    if (mode->mode == 19) {
        const uint8_t* source = vgaPlanes[0];
        for (int i = 0; i < mode->width * mode->height; i++) pixels[i] = colours[source[i]];
        return;
    }
    if (IsSuperVgaMode(mode) && mode->planes == 0) {
        RenderPackedScreen(pixels, colours);
        return;
    }
    if (mode->mode != 3) {
        // Byte k of spread[b] is bit 7 - k of b: one plane byte as 8 pixels' bits.
        static const auto spread = [] {
            struct Table { uint64_t bytes[256]; } table{};
            for (int b = 0; b < 256; b++)
                for (int k = 0; k < 8; k++)
                    if (b & (0x80 >> k)) table.bytes[b] |= uint64_t{1} << (8 * k);
            return table;
        }();
        int planes = mode->planes;
        const uint8_t* base[4] = {};
        for (int p = 0; p < planes; p++) base[p] = PlaneBase(p);
        for (int y = 0; y < mode->height; y++) {
            int offset = y * mode->bytesPerLine;
            for (int column = 0; column < mode->width / 8; column++, pixels += 8) {
                uint64_t eight = 0;
                for (int p = 0; p < planes; p++) eight |= spread.bytes[base[p][offset + column]] << p;
                for (int k = 0; k < 8; k++) pixels[k] = colours[(eight >> (8 * k)) & 0xFF];
            }
        }
        return;
    }
    // Text: 80 x 25 cells of 8 x 16 pixels; the attribute's low nibble is the
    // foreground, bits 4 to 6 the background.
    for (int y = 0; y < 400; y++) {
        const TextCell* cell = video.text + (y / 16) * 80;
        for (int column = 0; column < 80; column++, cell++) {
            uint8_t bits = FontGlyph(cell->character)[y % 16];
            uint32_t foreground = colours[cell->attribute & 0x0F];
            uint32_t background = colours[(cell->attribute >> 4) & 0x07];
            for (int x = 0; x < 8; x++) *pixels++ = (bits & (0x80 >> x)) ? foreground : background;
        }
    }
}

int ScreenPixelIndex(int x, int y) { return GetPixel(x, y); }

uint32_t DacColour(int index) {
    if (index < 0 || index > 255) return 0;
    return (video.dac[index][0] << 16) | (video.dac[index][1] << 8) | video.dac[index][2];
}

// The web build has no libpng; its screenshots are written by the web front end.
#ifndef __EMSCRIPTEN__
namespace {

// The pixel aspect a PNG records: pixels per unit across and down, so that a viewer that
// honours pHYs shows the picture in the monitor's shape. A 4:3 picture w x h has pixels
// (3 / h) high and (4 / w) wide, which is 3w : 4h pixels per unit across and down; a
// 5:4 picture's pixels are square. The text screen is recorded square, its cells as the
// font's 8 x 16 pixels.
void PixelsPerUnit(const ScreenShape& shape, png_uint_32* across, png_uint_32* down) {
    if (shape.textMode) {
        *across = *down = 1;
        return;
    }
    int pictureAcross = 4, pictureDown = 3;
    MonitorShape(shape.width, shape.height, &pictureAcross, &pictureDown);
    png_uint_32 x = static_cast<png_uint_32>(pictureDown) * static_cast<png_uint_32>(shape.width);
    png_uint_32 y = static_cast<png_uint_32>(pictureAcross) * static_cast<png_uint_32>(shape.height);
    png_uint_32 common = std::gcd(x, y);
    *across = x / common;
    *down = y / common;
}

// libpng reports errors by a long jump; nothing here needs unwinding when it comes. The
// callers say what failed, so libpng's own words are not printed.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

int WritePng(FILE* file, const ScreenShape& shape, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_uint_32 across = 1, down = 1;
    PixelsPerUnit(shape, &across, &down);
    png_set_pHYs(png, info, across, down, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The screen as it looks now, in PNG to an open file; 1 when every byte was written.
int WriteScreenPng(FILE* file) {
    ScreenShape shape = CurrentScreenShape();
    std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * shape.height);
    RenderScreen(pixels.data());
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(shape.height));
    for (int y = 0; y < shape.height; y++) rows[y] = rgb.data() + static_cast<size_t>(y) * shape.width * 3;
    int written = WritePng(file, shape, rows.data());
    return written && fflush(file) == 0 && !ferror(file);
}

}  // namespace

namespace {

// The screen as a PNG through a descriptor of a file just created; 1 when every byte was
// written. On a failure the file is emptied through the same descriptor (no half picture
// stays) and errno says why; the name is never looked up again, as it may no longer be ours.
int WriteScreenToNewFile(int fd) {
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
        return 0;
    }
    int written = WriteScreenPng(file);
    int error = errno;
    if (!written) (void)ftruncate(fileno(file), 0);
    if (fclose(file) != 0 && written) {
        error = errno;
        written = 0;
    }
    if (!written) errno = error != 0 ? error : EIO;
    return written;
}

}  // namespace

int WriteScreenshot(const char* path) {
    // Created new or not at all, never through a link: a file of that name, or a link
    // someone put there, stays as it is (errno EEXIST, or ELOOP for a link).
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return 0;
    return WriteScreenToNewFile(fd);
}

int SaveNumberedScreenshot(char* name, int size) {
    for (int n = 1; n <= 9999; n++) {
        snprintf(name, static_cast<size_t>(size), "viewer-%04d.png", n);
        // Created new or not at all: a name that is taken, by a file or by a link
        // (dangling or not), is passed over, so nothing is written through a link
        // or over a file someone else put there.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return 0;
        return WriteScreenToNewFile(fd);
    }
    errno = EEXIST;
    return -1;
}
#endif

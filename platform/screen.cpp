// The picture the monitor shows, derived from video memory (or the text cells) through
// the DAC, and its PNG screenshot.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/machine.h"
#include "platform/testing.h"

ScreenShape CurrentScreenShape() {
    const ModeInfo* mode = video.mode;
    ScreenShape shape{mode->width, mode->height, mode->mode == 3, 1.0};
    // A 4:3 picture: one pixel is (3 / height) high and (4 / width) wide.
    shape.pixelAspect = (3.0 / mode->height) / (4.0 / mode->width);
    return shape;
}

uint32_t ScreenGeneration() { return video.generation; }

void RenderScreen(uint32_t* pixels) {
    const ModeInfo* mode = video.mode;
    uint32_t colours[256];
    for (int i = 0; i < 256; i++) colours[i] = ExpandDac(i);
    if (mode->mode != 3) {
        for (int y = 0; y < mode->height; y++)
            for (int x = 0; x < mode->width; x++) *pixels++ = colours[GetPixel(x, y)];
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

int WriteScreenshot(const char* path) {
    ScreenShape shape = CurrentScreenShape();
    std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * shape.height);
    RenderScreen(pixels.data());
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width), static_cast<png_uint_32>(shape.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(shape.width) * 3);
    for (int y = 0; y < shape.height; y++) {
        const uint32_t* source = pixels.data() + static_cast<size_t>(y) * shape.width;
        for (int x = 0; x < shape.width; x++) {
            row[3 * x] = static_cast<png_byte>(source[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(source[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 ? 1 : 0;
}

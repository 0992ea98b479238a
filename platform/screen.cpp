// The picture the monitor shows, derived from video memory (or the text cells) through
// the DAC, and its PNG screenshot.
#ifndef __EMSCRIPTEN__
#include <png.h>
#endif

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
    if (mode->mode == 19) {
        const uint8_t* source = video.planes[0];
        for (int i = 0; i < mode->width * mode->height; i++) pixels[i] = colours[source[i]];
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
        for (int y = 0; y < mode->height; y++) {
            int offset = y * mode->bytesPerLine;
            for (int column = 0; column < mode->width / 8; column++, pixels += 8) {
                uint64_t eight = 0;
                for (int p = 0; p < planes; p++) eight |= spread.bytes[video.planes[p][offset + column]] << p;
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
int WriteScreenshot(const char* path) {
    ScreenShape shape = CurrentScreenShape();
    std::vector<uint32_t> pixels(static_cast<size_t>(shape.width) * shape.height);
    RenderScreen(pixels.data());
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shape.width);
    image.height = static_cast<png_uint_32>(shape.height);
    image.format = PNG_FORMAT_RGB;
    int written = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return written ? 1 : 0;
}
#endif

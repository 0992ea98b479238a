// makeicon SCREENSHOT.png ICON.png SIZE
// Makes the desktop icon from a screenshot of the viewer: the picture is cut to the
// part that differs from the background (the colour of the bottom-right pixel), then to
// the square in its middle, and resampled to SIZE x SIZE, each icon pixel the mean of a
// 4 x 4 grid of samples. The result depends only on the input.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

bool ReadPng(const char* path, Picture* picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        fprintf(stderr, "makeicon: %s: %s\n", path, image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr)) {
        fprintf(stderr, "makeicon: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

bool WritePng(const char* path, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path, 0, picture.rgba.data(), 0, nullptr)) {
        fprintf(stderr, "makeicon: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

const uint8_t* PixelAt(const Picture& picture, int x, int y) {
    return &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
}

bool SameColour(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

// The smallest box holding every pixel unlike the background; the whole picture when
// all of it is background.
Box PictureBox(const Picture& picture) {
    const uint8_t* background = PixelAt(picture, picture.width - 1, picture.height - 1);
    Box box{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            if (SameColour(PixelAt(picture, x, y), background)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    if (box.right <= box.left) box = Box{0, 0, picture.width, picture.height};
    return box;
}

Picture MakeIcon(const Picture& shot, int size) {
    constexpr int grid = 4;
    Box box = PictureBox(shot);
    int boxWidth = box.right - box.left;
    int boxHeight = box.bottom - box.top;
    // The middle square of the box, in screenshot pixels.
    int side = std::min(boxWidth, boxHeight);
    double originX = box.left + (boxWidth - side) / 2;
    double originY = box.top + (boxHeight - side) / 2;
    double step = static_cast<double>(side) / size;

    Picture icon;
    icon.width = size;
    icon.height = size;
    icon.rgba.assign(static_cast<size_t>(size) * size * 4, 255);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            unsigned sum[3] = {0, 0, 0};
            for (int sy = 0; sy < grid; sy++) {
                for (int sx = 0; sx < grid; sx++) {
                    int px = static_cast<int>(originX + (x + (sx + 0.5) / grid) * step);
                    int py = static_cast<int>(originY + (y + (sy + 0.5) / grid) * step);
                    const uint8_t* p = PixelAt(shot, std::clamp(px, box.left, box.right - 1),
                                               std::clamp(py, box.top, box.bottom - 1));
                    for (int c = 0; c < 3; c++) sum[c] += p[c];
                }
            }
            uint8_t* out = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((sum[c] + grid * grid / 2) / (grid * grid));
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: makeicon SCREENSHOT.png ICON.png SIZE\n");
        return 2;
    }
    int size = atoi(argv[3]);
    if (size < 1 || size > 1024) {
        fprintf(stderr, "makeicon: size %s out of range\n", argv[3]);
        return 2;
    }
    Picture shot;
    if (!ReadPng(argv[1], &shot)) return 1;
    return WritePng(argv[2], MakeIcon(shot, size)) ? 0 : 1;
}

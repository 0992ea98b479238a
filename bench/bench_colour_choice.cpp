// The colour choice alone on a true-colour picture (a binary PPM): the colours counted,
// chosen (256 for pictures up to 320 x 200, else 16, or as asked) and every row mapped
// with error diffusion, as the second pass of a load maps them; the time of each step,
// best of the repetitions (the mapping also a second time, its nearest colours already
// found), and the picture as the DAC shows it written as a PPM.
//   bench_colour_choice [--colours K] [--nodiffuse] [--repeat N] IN.ppm [OUT.ppm]
// bench/colour_quality.py puts OUT beside the peers' pictures of the same photo.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/colour_choice.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPpm(const char* path, Picture* picture) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    int maxValue = 0;
    bool ok = fscanf(file, "P6 %d %d %d", &picture->width, &picture->height, &maxValue) == 3 && maxValue == 255 &&
              fgetc(file) != EOF;
    if (ok) {
        picture->rgb.resize(size_t(picture->width) * picture->height * 3);
        ok = fread(picture->rgb.data(), 1, picture->rgb.size(), file) == picture->rgb.size();
    }
    fclose(file);
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int colours = 0, repeat = 3, diffuse = 1;
    const char* in = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--colours") && i + 1 < argc) colours = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--nodiffuse")) diffuse = 0;
        else if (!in) in = argv[i];
        else out = argv[i];
    }
    Picture picture;
    if (!in || !ReadPpm(in, &picture)) {
        fprintf(stderr, "usage: bench_colour_choice [--colours K] [--nodiffuse] [--repeat N] IN.ppm [OUT.ppm]\n");
        return 2;
    }
    if (colours == 0) colours = picture.width <= 320 && picture.height <= 200 ? 256 : 16;
    int16_t width = static_cast<int16_t>(picture.width);
    size_t rowBytes = size_t(picture.width) * 3;
    std::vector<uint8_t> indices(size_t(picture.width) * picture.height);
    PaletteEntry chosen[256];
    int16_t n = 0;
    double countTime = 1e9, chooseTime = 1e9, mapTime = 1e9, againTime = 1e9;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        BeginColourChoice();
        for (int y = 0; y < picture.height; ++y) CountColours(picture.rgb.data() + y * rowBytes, width);
        countTime = std::min(countTime, Seconds(start));
        start = std::chrono::steady_clock::now();
        n = ChooseColours(static_cast<int16_t>(colours), chosen);
        chooseTime = std::min(chooseTime, Seconds(start));
        for (double* time : {&mapTime, &againTime}) {
            start = std::chrono::steady_clock::now();
            BeginColourMapping(width, static_cast<int16_t>(diffuse));
            for (int y = 0; y < picture.height; ++y)
                MapColourRow(picture.rgb.data() + y * rowBytes, indices.data() + size_t(y) * picture.width, width);
            *time = std::min(*time, Seconds(start));
        }
    }
    printf("%s: %d x %d, %d colours asked, %d chosen: count %.1f ms, choose %.1f ms, map %.1f ms (again %.1f ms), "
           "total %.1f ms\n",
           in, picture.width, picture.height, colours, n, countTime * 1e3, chooseTime * 1e3, mapTime * 1e3,
           againTime * 1e3, (countTime + chooseTime + mapTime) * 1e3);
    if (out) {
        FILE* file = fopen(out, "wb");
        if (!file) return 1;
        fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
        for (uint8_t index : indices) {
            const PaletteEntry& c = chosen[index];
            uint8_t shown[3] = {static_cast<uint8_t>(c.red << 2 | c.red >> 4), static_cast<uint8_t>(c.green << 2 | c.green >> 4),
                                static_cast<uint8_t>(c.blue << 2 | c.blue >> 4)};
            fwrite(shown, 1, 3, file);
        }
        fclose(file);
    }
    return 0;
}

#pragma once
// Loading GIF bytes the way the viewer does, for the decoder's tests.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "decode/gif.h"
#include "load/load.h"
#include "image/row_store.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "tests/support.h"
#include "tools/gif_encoder.h"
#include "view/view_state.h"

struct GifLoad {
    int16_t status = -1;
    std::vector<std::vector<uint8_t>> rows;   // the stored rows, height of them
};

// Points the viewer's paths at a scratch copy of `bytes`; returns the image path.
inline std::string PlaceGif(const std::vector<uint8_t>& bytes) {
    std::string dir = ScratchDir();
    std::string path = dir + "/image.gif";
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    SetImagePaths(path, dir + "/vwrtmp.$$$");
    return path;
}

// The rows as the store holds them after a load.
inline std::vector<std::vector<uint8_t>> StoredRows() {
    std::vector<std::vector<uint8_t>> rows;
    if (rowStore.storeSize == 0) return rows;
    for (int r = 0; r < imageInfo.height; ++r) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(r));
        rows.emplace_back(row, row + imageInfo.rowLength);
    }
    return rows;
}

// LoadImage on the file; mode 0 lets the viewer choose, any other is set and forced
// (19 keeps every depth's own indices: no colour reduction on an 8-bit display).
inline GifLoad LoadGifFile(const std::string& path, int16_t mode = 19) {
    SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
    GifLoad load;
    if (mode != 0) _setvideomode(mode);
    load.status = LoadImage(mode, mode != 0 ? 1 : 0);
    load.rows = StoredRows();
    return load;
}

inline GifLoad LoadGif(const std::vector<uint8_t>& bytes, int16_t mode = 19) {
    return LoadGifFile(PlaceGif(bytes), mode);
}

// A file around hand-made image data: screen and image of width x height, a global
// table of 2^bits ramp colours, the LZW minimum code size and the data as given.
inline std::vector<uint8_t> GifAround(int width, int height, int bits, int minCodeSize,
                                      const std::vector<uint8_t>& imageData, bool interlaced = false) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    gifenc::PutWord(out, width);                                         // logical screen width
    gifenc::PutWord(out, height);                                        // logical screen height
    out.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));   // global table
    out.push_back(0);                                                    // background index
    out.push_back(0);                                                    // pixel aspect ratio
    std::vector<uint8_t> table = gifenc::RampPalette(bits);
    out.insert(out.end(), table.begin(), table.end());
    out.push_back(0x2C);                                                 // image descriptor
    gifenc::PutWord(out, 0);
    gifenc::PutWord(out, 0);
    gifenc::PutWord(out, width);
    gifenc::PutWord(out, height);
    out.push_back(interlaced ? 0x40 : 0x00);
    out.push_back(static_cast<uint8_t>(minCodeSize));
    out.insert(out.end(), imageData.begin(), imageData.end());
    out.push_back(0x3B);                                                 // trailer
    return out;
}

// Sets up a load by hand as LoadImage does, up to the first decoder call, with the
// mode set and forced.
inline void PrepareGifLoad(const std::vector<uint8_t>& bytes, int16_t mode = 19) {
    PlaceGif(bytes);
    ReleaseLoad();
    ResetLoadState();
    imageInfo.format = FormatGif;
    loadBatchRows = 25;
    displayInfo.forced = 1;
    displayInfo.currentMode = static_cast<uint16_t>(mode);
    _setvideomode(mode);
    AppendToFile(loadWorkPath, reinterpret_cast<const uint8_t*>("MSTSM"), 5, OpenCreateWrite);
}

// The header work only (a batch of no rows), so that a test can call the LZW functions
// itself. The header's status: 0 when the image data is next.
inline int16_t StartGifByHand(const std::vector<uint8_t>& bytes, int16_t mode = 19) {
    PrepareGifLoad(bytes, mode);
    loadBatchRows = 0;
    return DecodeNextBatch();
}

inline gifenc::Image NoiseImage(int width, int height, int bits, unsigned seed = 7) {
    gifenc::Image image = gifenc::PhotoLike(width, height, bits);
    std::mt19937 random(seed);
    for (uint8_t& pixel : image.pixels) pixel = static_cast<uint8_t>(random() % (1u << bits));
    return image;
}

inline std::vector<uint8_t> RowOf(const gifenc::Image& image, int y) {
    auto start = image.pixels.begin() + static_cast<long>(y) * image.width;
    return std::vector<uint8_t>(start, start + image.width);
}

#pragma once
// The rows a decoder hands over for a true-colour image, taken as they are handed over:
// the decoder runs a row a batch in the counting pass, and each row is copied out of
// trueColourRow. Red, green, blue a pixel, top row first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/bmp.h"
#include "decode/pcx.h"
#include "load/load.h"
#include "image/true_colour.h"
#include "image/video_mode.h"
#include "platform/graph.h"
#include "tests/support.h"
#include "view/view_state.h"

struct HandedOver {
    int16_t status = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Runs the decoder of format over the image at path in mode 19; rewinds: how many
// times the decoder is put back to its first row and run again.
inline HandedOver HandOverRows(const std::string& path, uint16_t format, int rewinds = 0) {
    HandedOver out;
    ResetMachine();
    SetImagePaths(path, ScratchDir() + "/vwrtmp.$$$");
    _setvideomode(19);
    displayInfo.forced = 1;
    displayInfo.currentMode = 19;
    imageInfo.format = format;
    loadBatchRows = 1;
    trueColourPass = 1;
    for (int run = 0; run <= rewinds; ++run) {
        if (run > 0) format == FormatBmp ? RewindBmpDecoder() : RewindPcxDecoder();
        do {
            out.status = DecodeNextBatch();
            if (out.rgb.empty() && IsTrueColourImage()) {
                out.width = imageInfo.width;
                out.height = imageInfo.height;
                out.rgb.assign(3 * static_cast<size_t>(out.width) * out.height, 0);
            }
            int y = imageInfo.currentRow - 1;
            if (!out.rgb.empty() && y >= 0 && y < out.height)
                std::copy_n(trueColourRow, 3 * out.width, &out.rgb[3 * static_cast<size_t>(y) * out.width]);
        } while (out.status == LoadContinue);
    }
    ReleaseLoad();
    return out;
}

#pragma once
// Runs of the built viewer with a key script, and the screenshots they write, read
// back with libpng.
#include <png.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/view/gif_fixture.h"

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;   // 0x00RRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Shot& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

inline Shot ReadShot(const std::string& path) {
    Shot shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return shot;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return shot;
    }
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgb.reserve(bytes.size() / 3);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        shot.rgb.push_back(static_cast<uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
    return shot;
}

struct ViewerRun {
    int status = -1;
    std::vector<Shot> shots;   // one per "shot" token, in order (empty when not written)
    std::string err;
};

// Runs the viewer on `image` with the key script; each bare token "shot" becomes
// shot:FILE.png in a scratch directory.
inline ViewerRun RunViewerScript(const std::string& image, const std::string& script,
                                 std::vector<std::string> env = {}) {
    std::string dir = ScratchDir();
    std::istringstream tokens(script);
    std::string token, keys;
    int shots = 0;
    while (tokens >> token) {
        if (token == "shot") token = "shot:" + dir + "/" + std::to_string(shots++) + ".png";
        keys += (keys.empty() ? "" : " ") + token;
    }
    env.push_back("DOSPC_KEYS=" + keys);
    ProcessResult result = RunProgram("viewer", {image, dir}, env);
    ViewerRun run;
    run.status = result.status;
    run.err = result.err;
    for (int i = 0; i < shots; ++i) run.shots.push_back(ReadShot(dir + "/" + std::to_string(i) + ".png"));
    return run;
}

inline std::string WritePicture(const GifPicture& picture, const std::string& name) {
    return WriteScratchFile(name, EncodeGif(picture));
}

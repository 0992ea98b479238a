#pragma once
// Runs of the built viewer with a key script, and the screenshots they write, read
// back.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/view/gif_fixture.h"

using Shot = Picture;
inline Shot ReadShot(const std::string& path) { return ReadPng(path); }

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

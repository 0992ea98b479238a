// libFuzzer target: arbitrary bytes loaded as an image file (a GIF, when the probe takes it);
// an animation then plays its frames, up to 64 of them, as they would come due.
#include "decode/gif_animation.h"
#include "fuzz/fuzz_load.h"

namespace {

void PlayFrames() {
    for (int frame = 1; frame < 64 && frame < gifAnimation.frameCount; ++frame)
        if (!AdvanceGifAnimation()) break;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLoadImage(data, size, nullptr, nullptr, PlayFrames);
}

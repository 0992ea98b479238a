// libFuzzer target: arbitrary bytes loaded as an image file (a GIF, when the probe takes it).
#include "fuzz/fuzz_load.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLoadImage(data, size, nullptr, nullptr);
}

// libFuzzer target: any bytes loaded as an image file (a PCX, when the probe takes it) on
// a 16 MB machine, so that large images go to the work file.
#include "fuzz/fuzz_load.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLoadImage(data, size, nullptr, "16384");
}

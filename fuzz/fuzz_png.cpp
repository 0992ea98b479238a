// libFuzzer target: any bytes, their first eight made the PNG signature, decoded by the
// PNG decoder row by row on a 64 MB machine.
#include "decode/png.h"
#include "fuzz/fuzz_library_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLibraryDecode(data, size, PngSignature, sizeof PngSignature, OpenPng, DecodePngRow, ClosePng,
                             [] { return pngState.image.width; });
}

// libFuzzer target: any bytes, their first two made JPEG's start-of-image marker, decoded
// by the JPEG decoder row by row on a 64 MB machine.
#include "decode/jpeg.h"
#include "fuzz/fuzz_library_decode.h"

namespace {
const uint8_t StartOfImage[2] = {0xFF, 0xD8};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLibraryDecode(data, size, StartOfImage, sizeof StartOfImage, OpenJpeg, DecodeJpegRow, CloseJpeg,
                             [] { return jpegState.image.width; });
}

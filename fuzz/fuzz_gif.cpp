// libFuzzer target: arbitrary bytes loaded as an image file through LoadImage on a
// freshly reset headless PC, then every stored row fetched as the view would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "load/load.h"
#include "load/row_store.h"
#include "platform/testing.h"
#include "shell/viewer.h"

namespace {

std::string ScratchDirectory() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-gif-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = ScratchDirectory();
    static const std::string image = dir + "/input.gif";
    static const std::string work = dir + "/vwrtmp.$$$";
    FILE* file = fopen(image.c_str(), "wb");
    if (!file) abort();
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);

    PlatformResetForTest();
    ReleaseLoad();
    ResetLoadState();
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    for (int32_t& colour : remapTable) colour = 0;
    snprintf(imagePath, sizeof imagePath, "%s", image.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());

    if (LoadImage(0, 0) == LoadDone && rowStore.storeSize != 0) {
        unsigned sum = 0;
        for (int16_t row = 0; row < imageInfo.height; ++row) {
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            for (uint16_t x = 0; x < imageInfo.rowLength; x += 61) sum += pixels[x];
        }
        if (sum == 0xFFFFFFFFu) fputc('.', stderr);   // keeps the reads
    }
    ReleaseLoad();
    return 0;
}

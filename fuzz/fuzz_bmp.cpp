// libFuzzer target: any bytes, their first two made "BM", loaded as a bitmap file through LoadImage on
// the headless PC, with the machine reset before every input; then every stored row is
// read back as the view would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "load/colour.h"
#include "load/load.h"
#include "load/row_store.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "view/view_state.h"

namespace {

std::string ScratchFolder() {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/fuzz-bmp-XXXXXX";
        if (mkdtemp(pattern) == nullptr) abort();
        folder = pattern;
    }
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DOSPC_DISPLAY", "headless", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string image = ScratchFolder() + "/image.bmp";
    FILE* file = fopen(image.c_str(), "wb");
    if (file == nullptr) abort();
    fwrite("BM", 1, 2, file);
    if (size > 2) fwrite(data + 2, 1, size - 2, file);
    fclose(file);

    // A machine of 16 MB, so that large images go to the work file.
    PlatformConfigureForTest("MEMORY_KB", "16384");
    ReleaseLoad();
    ResetLoadState();
    viewState = ViewState{};
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    colourMapBuilt = 0;
    snprintf(imagePath, sizeof imagePath, "%s", image.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s/vwrtmp.$$$", ScratchFolder().c_str());

    int16_t status = LoadImage(0, 0);
    if (status == LoadDone && rowStore.storeSize != 0) {
        for (int32_t row = 0; row < imageInfo.height; ++row) FetchStoredRow(static_cast<uint16_t>(row));
    }
    ReleaseLoad();
    return 0;
}

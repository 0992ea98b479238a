#pragma once
// The load path every fuzz target runs: the bytes become an image file, the headless PC
// is reset, LoadImage runs, and every stored row is fetched as the view would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/colour.h"
#include "load/load.h"
#include "image/row_store.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "view/view_state.h"

// The worker's scratch folder, removed with its two files when the worker ends: at
// exit, or when a sanitizer or libFuzzer ends it on a finding.
inline std::string& FuzzScratchPath() {
    static std::string dir;
    return dir;
}

inline void RemoveFuzzScratch() {
    const std::string& dir = FuzzScratchPath();
    if (dir.empty()) return;
    unlink((dir + "/input").c_str());
    unlink((dir + "/vwrtmp.$$$").c_str());
    rmdir(dir.c_str());
}

extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

inline const std::string& FuzzScratchDirectory() {
    static const std::string& dir = [] () -> const std::string& {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-load-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        FuzzScratchPath() = pattern;
        atexit(RemoveFuzzScratch);
        __sanitizer_set_death_callback(RemoveFuzzScratch);
        return FuzzScratchPath();
    }();
    return dir;
}

// `lead` replaces the first bytes of the input (so a probe always accepts it), or is
// null; `memoryKb` sizes the machine (null: the default, everything in memory);
// `afterLoad`, when given, runs on a loaded image before it is released.
inline int FuzzLoadImage(const uint8_t* data, size_t size, const char* lead, const char* memoryKb,
                         void (*afterLoad)() = nullptr) {
    static const std::string image = FuzzScratchDirectory() + "/input";
    static const std::string work = FuzzScratchDirectory() + "/vwrtmp.$$$";
    FILE* file = fopen(image.c_str(), "wb");
    if (!file) abort();
    size_t skip = 0;
    if (lead != nullptr) {
        skip = strlen(lead);
        fwrite(lead, 1, skip, file);
    }
    if (size > skip) fwrite(data + skip, 1, size - skip, file);
    fclose(file);

    if (memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", memoryKb);
    else PlatformResetForTest();
    ReleaseLoad();
    ResetLoadState();
    viewState = ViewState{};
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    for (int32_t& colour : remapTable) colour = 0;
    colourMapBuilt = 0;
    snprintf(imagePath, sizeof imagePath, "%s", image.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());

    if (LoadImage(0, 0) == LoadDone && rowStore.storeSize != 0) {
        unsigned sum = 0;
        for (int32_t row = 0; row < imageInfo.height; ++row) {
            const uint8_t* pixels = FetchStoredRow(static_cast<uint16_t>(row));
            for (uint16_t x = 0; x < imageInfo.rowLength; x += 61) sum += pixels[x];
        }
        if (sum == 0xFFFFFFFFu) fputc('.', stderr);   // keeps the reads
        if (afterLoad != nullptr) afterLoad();
    }
    ReleaseLoad();
    return 0;
}

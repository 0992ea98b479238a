#pragma once
// What the PNG and JPEG fuzz targets share: the bytes served to a decoder from memory,
// every row taken, and a check that the decoder gave back all of its DOS memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/testing.h"

inline const uint8_t* fuzzBytes = nullptr;
inline size_t fuzzSize = 0;
inline size_t fuzzAt = 0;

inline uint32_t ReadFuzzBytes(uint8_t* target, uint32_t count) {
    size_t left = fuzzSize - fuzzAt;
    uint32_t given = left < count ? static_cast<uint32_t>(left) : count;
    if (given != 0) std::memcpy(target, fuzzBytes + fuzzAt, given);
    fuzzAt += given;
    return given;
}

// A 64 MB machine, made once; the bytes with their first ones replaced by `lead` (so
// that every input passes the signature test) are served to open, then rows are read
// until row gives none (at most 4096 of them; width() says how wide), then close. Memory left taken aborts.
template <typename Open, typename Row, typename Close, typename Width>
int FuzzLibraryDecode(const uint8_t* data, size_t size, const uint8_t* lead, size_t leadSize, Open open, Row row,
                      Close close, Width width) {
    static bool started = [] {
        PlatformConfigureForTest("MEMORY_KB", "65536");
        return true;
    }();
    (void)started;
    static std::vector<uint8_t> bytes;
    bytes.assign(data, data + size);
    if (size != 0) std::memcpy(bytes.data(), lead, size < leadSize ? size : leadSize);
    fuzzBytes = bytes.data();
    fuzzSize = bytes.size();
    fuzzAt = 0;
    uint32_t freeBefore = DosLargestFreeBlock();
    if (open(ReadFuzzBytes) == 0) {
        static std::vector<uint8_t> line;
        line.assign(3 * static_cast<size_t>(width()) + 64, 0);
        for (int n = 0; n < 4096 && row(line.data()); ++n) {
        }
    }
    close();
    if (DosLargestFreeBlock() != freeBefore) {
        fprintf(stderr, "DOS memory not given back: %u paragraphs\n", static_cast<unsigned>(freeBefore - DosLargestFreeBlock()));
        abort();
    }
    return 0;
}

// Tiny files that declare huge sizes against honest files of the same sizes: the CPU time
// and the bytes written (the work file's) of one LoadImage each on the headless PC.
//   bench_declared_size [hostile]   ("hostile": leave out the honest files, which take
//                                     seconds and a gigabyte of work file each)
// The hostile files: a 1,088-byte 8-bit BMP declaring 32767 x 32767 at 1024 KB of DOS
// memory (its rows go to the work file), and a 4 KB V5 BMP of 32512 x 30208 in 32 bits
// with 10-bit masks and alpha at the default memory. The honest ones have the same
// headers and every pixel byte (sparse files, so that making them writes nothing).
// Then streams of 32767 x 32767 that step over rows: RLE8 and RLE4 bitmaps whose deltas
// skip 255 rows at a time, one of 32766 ends of line, at 1024 KB, beside RLE8 and RLE4
// bitmaps with a run of 255 pixels a row; an interlaced GIF whose data ends after its
// first pass, beside one whose data fills every pass, in either store.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "load/load.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/viewer.h"
#include "tools/bmp_headers.h"
#include "tools/flat_gif.h"
#include "tools/process_cost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The file: the headers, `present` bytes of pixels, and a length of `length` (sparse).
std::string WriteImage(const std::string& path, const Bytes& headers, uint32_t present, uint64_t length) {
    Bytes bytes = headers;
    for (uint32_t i = 0; i < present; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(fd, static_cast<off_t>(length)) != 0) {
        perror(path.c_str());
        exit(1);
    }
    close(fd);
    return path;
}

// One load, as the viewer starts it; the status, its CPU seconds and bytes written.
void Measure(const char* what, const std::string& path, const std::string& work, const char* memoryKb) {
    PlatformResetForTest();
    if (memoryKb != nullptr) PlatformConfigureForTest("MEMORY_KB", memoryKb);
    snprintf(imagePath, sizeof imagePath, "%s", path.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", work.c_str());
    uint64_t written = ProcessBytesWritten();
    double cpu = ProcessCpuSeconds();
    int16_t status = LoadImage(0, 0);
    cpu = ProcessCpuSeconds() - cpu;
    written = ProcessBytesWritten() - written;
    ReleaseLoad();
    long long size = 0;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        fseek(file, 0, SEEK_END);
        size = ftell(file);
        fclose(file);
    }
    printf("%-44s %14lld %-9s %9.3f %16llu\n", what, size, LoadStatusName(status), cpu,
           static_cast<unsigned long long>(written));
    fflush(stdout);
}

Bytes Bmp(int32_t height, uint16_t bits, uint32_t compression, const Bytes& data) {
    Bytes out = bmpheaders::Headers(40, 32767, height, bits, compression, {}, 1u << bits, data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An RLE stream: a run on the first row, 128 deltas up by 255 rows, a run, the end.
Bytes Deltas(uint8_t value) {
    Bytes data = {10, value, 0, 0};
    for (int i = 0; i < 128; ++i) data.insert(data.end(), {0, 2, 0, 255});
    data.insert(data.end(), {10, value, 0, 1});
    return data;
}

Bytes EndsOfLine() {
    Bytes data = {10, 3};
    for (int i = 0; i < 32766; ++i) data.insert(data.end(), {0, 0});
    data.insert(data.end(), {10, 4, 0, 1});
    return data;
}

// Every row a run of 255 pixels, then the end of the line.
Bytes RunOnEveryRow(uint8_t value) {
    Bytes data;
    for (int i = 0; i < 32767; ++i) data.insert(data.end(), {255, value, 0, 0});
    data.insert(data.end(), {0, 1});
    return data;
}

// One load of the file's bytes, written to a file of its own first.
void MeasureBytes(const char* what, const std::string& dir, const Bytes& bytes, const std::string& work,
                  const char* memoryKb) {
    std::string path = dir + "/stream.img";
    WriteImage(path, bytes, 0, bytes.size());
    Measure(what, path, work, memoryKb);
    unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool honest = !(argc > 1 && strcmp(argv[1], "hostile") == 0);
    setenv("DOSPC_DISPLAY", "headless", 1);
    char pattern[] = "/tmp/bench-declared-size-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    std::string dir = pattern;
    std::string work = dir + "/vwrtmp.$$$";
    printf("%-44s %14s %-9s %9s %16s\n", "file", "bytes", "status", "CPU s", "bytes written");

    struct Case {
        const char* name;
        Bytes headers;
        uint64_t dataBytes;
        uint32_t present;   // pixel bytes the hostile file holds
        const char* memoryKb;
    };
    const Case cases[] = {
        {"8-bit BMP 32767 x 32767, 1024 KB", bmpheaders::Headers(40, 32767, 32767, 8, 0, {}, 256, 32768ull * 32767),
         32768ull * 32767, 10, "1024"},
        {"V5 BMP 32512 x 30208 x 32, 10-bit masks", bmpheaders::Headers(124, 32512, 30208, 32, 3,
                                                             {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u},
                                                             0, 4ull * 32512 * 30208),
         4ull * 32512 * 30208, 3958, nullptr},
    };
    for (const Case& c : cases) {
        std::string hostile = WriteImage(dir + "/hostile.bmp", c.headers, c.present, c.headers.size() + c.present);
        Measure((std::string("hostile ") + c.name).c_str(), hostile, work, c.memoryKb);
        unlink(hostile.c_str());
        if (!honest) continue;
        std::string full = WriteImage(dir + "/honest.bmp", c.headers, c.present, c.headers.size() + c.dataBytes);
        Measure((std::string("honest  ") + c.name).c_str(), full, work, c.memoryKb);
        unlink(full.c_str());
    }

    struct Stream {
        const char* name;
        Bytes hostile, honest;   // no honest one: empty
        const char* memoryKb;
    };
    const uint64_t firstPass = 4096ull * 32767;
    const Stream streams[] = {
        {"RLE8 BMP 32767 x 32767, deltas, 1024 KB", Bmp(32767, 8, 1, Deltas(3)), Bmp(32767, 8, 1, RunOnEveryRow(3)),
         "1024"},
        {"RLE4 BMP 32767 x 32767, deltas, 1024 KB", Bmp(32767, 4, 2, Deltas(0x34)),
         Bmp(32767, 4, 2, RunOnEveryRow(0x34)), "1024"},
        {"RLE8 BMP 32767 x 32767, ends of line, 1024 KB", Bmp(32767, 8, 1, EndsOfLine()), {}, "1024"},
        {"interlaced GIF 32767 x 32767, first pass", flatgif::Flat(32767, 32767, true, firstPass),
         flatgif::Flat(32767, 32767, true, 32767ull * 32767), nullptr},
        {"the same at 1024 KB", flatgif::Flat(32767, 32767, true, firstPass),
         flatgif::Flat(32767, 32767, true, 32767ull * 32767), "1024"},
    };
    for (const Stream& c : streams) {
        MeasureBytes((std::string("hostile ") + c.name).c_str(), dir, c.hostile, work, c.memoryKb);
        if (honest && !c.honest.empty())
            MeasureBytes((std::string("honest  ") + c.name).c_str(), dir, c.honest, work, c.memoryKb);
    }
    unlink(work.c_str());
    rmdir(dir.c_str());
    return 0;
}

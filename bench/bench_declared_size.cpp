// Tiny files that declare huge sizes against honest files of the same sizes: the CPU time
// and the bytes written (the work file's) of one LoadImage each on the headless PC.
//   bench_declared_size [hostile]   ("hostile": leave out the honest files, which take
//                                     seconds and a gigabyte of work file each)
// The hostile files: a 1,088-byte 8-bit BMP declaring 32767 x 32767 at 1024 KB of DOS
// memory (its rows go to the work file), and a 4 KB V5 BMP of 32512 x 30208 in 32 bits
// with 10-bit masks and alpha at the default memory. The honest ones have the same
// headers and every pixel byte (sparse files, so that making them writes nothing).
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
    unlink(work.c_str());
    rmdir(dir.c_str());
    return 0;
}

#pragma once
// What a piece of work cost this process, for tests and benchmarks on the host: its CPU
// seconds so far and the bytes it has handed to write calls (the work file's, in a load).
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

inline uint64_t ProcessBytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

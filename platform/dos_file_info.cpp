// 71A6h, the long-name call that tells a file's times, size and identity, here asked by
// path: what sorting a list by time or size and finding one file in a list need.
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos.h"

namespace {

// 100-nanosecond units from 1601 to 1970, as file times count them.
constexpr uint64_t UnixEpochInFileTime = 116444736000000000ull;

}  // namespace

uint16_t DosGetFileInfo(const char* path, DosFileInfo* info) {
    *info = DosFileInfo{};
    struct stat status;
    if (path[0] == 0 || stat(path, &status) != 0) {
        if (errno == ENOENT) return 2;
        if (errno == ENOTDIR) return 3;
        return 5;
    }
    info->attributes = DosAttributeSystem;
    if (S_ISDIR(status.st_mode)) info->attributes = DosAttributeDirectory;
    if (S_ISREG(status.st_mode)) info->attributes = DosAttributeArchive;
    info->writeTime = UnixEpochInFileTime + static_cast<uint64_t>(status.st_mtim.tv_sec) * 10000000ull +
                      static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100;
    info->volumeSerial = static_cast<uint64_t>(status.st_dev);
    info->fileIndex = static_cast<uint64_t>(status.st_ino);
    info->size = S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    return 0;
}

// DOS file handles over host files, with the critical-error interrupt for device
// errors and the fault injection of the tests (a failing read, write or open; a full
// disk).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/testing.h"

namespace {

// DOS error codes.
enum : uint16_t {
    ErrorFileNotFound = 2, ErrorPathNotFound = 3, ErrorTooManyFiles = 4, ErrorAccessDenied = 5,
    ErrorInvalidHandle = 6, ErrorSeek = 25, ErrorWriteFault = 29, ErrorReadFault = 30,
    ErrorGeneralFailure = 31, ErrorFileExists = 80,
};

constexpr int FirstHandle = 5;   // 0 to 4 are the standard devices
constexpr int HandleCount = 64;

struct DosFiles {
    int fd[HandleCount] = {};        // host descriptor + 1; 0 when the handle is free
    int readFault = 0, writeFault = 0, openFault = 0;   // countdowns; 0 = off
    int64_t diskSpace = -1;          // bytes still to be written; -1 = unlimited
};
DosFiles files;

int HostFd(uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + HandleCount) return -1;
    return files.fd[handle - FirstHandle] - 1;
}

// A host error that DOS would see as a failing device rather than a refusal.
int IsDeviceError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == ENOMEDIUM || error == EMEDIUMTYPE ||
           error == EREMOTEIO;
}

// 1 when this call is the one a test made fail.
int FaultDue(int* countdown) {
    if (*countdown <= 0) return 0;
    return --*countdown == 0;
}

// ENOENT is "file not found" when the directory exists, else "path not found".
uint16_t MissingError(const char* path) {
    std::string directory(path);
    size_t slash = directory.rfind('/');
    if (slash == std::string::npos) return ErrorFileNotFound;
    directory.resize(slash == 0 ? 1 : slash);
    struct stat status;
    return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? ErrorFileNotFound
                                                                              : ErrorPathNotFound;
}

uint16_t DosError(int error, const char* path) {
    switch (error) {
    case ENOENT: return path ? MissingError(path) : uint16_t{ErrorFileNotFound};
    case ENOTDIR:
    case ENAMETOOLONG: return ErrorPathNotFound;
    case EMFILE:
    case ENFILE: return ErrorTooManyFiles;
    case EBADF: return ErrorInvalidHandle;
    case EEXIST:
    case ELOOP: return ErrorFileExists;
    case EINVAL: return ErrorSeek;
    default: return ErrorAccessDenied;
    }
}

// Enters the critical-error routine as DOS does for a failing device; the routine's
// answer 2 (terminate) ends the program here. Returns 1 (retry), 0 (ignore) or 3 (fail).
uint8_t CriticalError() {
    CriticalErrorRoutine routine = DosGetCriticalErrorVector();
    uint8_t action = routine ? routine() : 2;
    if (action == 2 || action > 3) EndProgramOnCriticalError();
    return action;
}

uint16_t OpenHost(const char* path, int flags, mode_t permissions, uint16_t* handle) {
    *handle = 0;
    int slot = 0;
    while (slot < HandleCount && files.fd[slot] != 0) slot++;
    if (slot == HandleCount) return ErrorTooManyFiles;
    for (;;) {
        int fd;
        if (FaultDue(&files.openFault)) {
            fd = -1;
            errno = EIO;
        } else {
            fd = open(path, flags | O_CLOEXEC, permissions);
        }
        if (fd >= 0) {
            struct stat status;
            if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
                close(fd);
                return ErrorAccessDenied;   // DOS opens no directory as a file
            }
            files.fd[slot] = fd + 1;
            *handle = static_cast<uint16_t>(FirstHandle + slot);
            return 0;
        }
        if (errno == EINTR) continue;
        if (!IsDeviceError(errno)) return DosError(errno, path);
        uint8_t action = CriticalError();
        if (action != 1) return ErrorGeneralFailure;
    }
}

}  // namespace

void DosFilesReset() {
    for (int& fd : files.fd)
        if (fd != 0) close(fd - 1);
    files = DosFiles{};
    // "read:3,write:1": the third read from now fails, and the first write.
    const std::string& fault = settings.fault;
    size_t at = 0;
    while (at < fault.size()) {
        size_t end = fault.find(',', at);
        if (end == std::string::npos) end = fault.size();
        std::string item = fault.substr(at, end - at);
        size_t colon = item.find(':');
        if (colon != std::string::npos) InjectDeviceError(item.substr(0, colon).c_str(), atoi(item.c_str() + colon + 1));
        at = end + 1;
    }
    if (!settings.diskBytes.empty()) files.diskSpace = strtoll(settings.diskBytes.c_str(), nullptr, 10);
}

void InjectDeviceError(const char* operation, int nth) {
    if (strcmp(operation, "read") == 0) files.readFault = nth;
    else if (strcmp(operation, "write") == 0) files.writeFault = nth;
    else if (strcmp(operation, "open") == 0) files.openFault = nth;
}

void SetDiskSpace(int64_t bytes) { files.diskSpace = bytes; }

uint16_t DosOpenFile(const char* path, uint8_t access, uint16_t* handle) {
    int flags = access == DosAccessWrite ? O_WRONLY : access == DosAccessReadWrite ? O_RDWR : O_RDONLY;
    return OpenHost(path, flags, 0, handle);
}

uint16_t DosCreateFile(const char* path, uint16_t* handle) {
    return OpenHost(path, O_RDWR | O_CREAT | O_TRUNC, 0666, handle);
}

// Never follows a link and never takes an existing name; only the owner may use the file.
uint16_t DosCreateNewFile(const char* path, uint16_t* handle) {
    return OpenHost(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, handle);
}

uint16_t DosReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    int fd = HostFd(handle);
    if (fd < 0) return ErrorInvalidHandle;
    for (;;) {
        ssize_t n;
        if (FaultDue(&files.readFault)) {
            n = -1;
            errno = EIO;
        } else {
            n = read(fd, buffer, count);
        }
        if (n >= 0) {
            *done = static_cast<uint16_t>(n);
            return 0;
        }
        if (errno == EINTR) continue;
        if (!IsDeviceError(errno)) return DosError(errno, nullptr);
        uint8_t action = CriticalError();
        if (action == 0) return 0;
        if (action != 1) return ErrorReadFault;
    }
}

// A full disk stores fewer bytes than asked and reports no error, as DOS does.
uint16_t DosWriteFile(uint16_t handle, const void* data, uint16_t count, uint16_t* done) {
    *done = 0;
    int fd = HostFd(handle);
    if (fd < 0) return ErrorInvalidHandle;
    size_t wanted = count;
    if (files.diskSpace >= 0 && static_cast<int64_t>(wanted) > files.diskSpace)
        wanted = static_cast<size_t>(files.diskSpace);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t written = 0;
    while (written < wanted) {
        ssize_t n;
        if (FaultDue(&files.writeFault)) {
            n = -1;
            errno = EIO;
        } else {
            n = write(fd, bytes + written, wanted - written);
        }
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        if (!IsDeviceError(errno)) {
            if (written > 0) break;
            return DosError(errno, nullptr);
        }
        uint8_t action = CriticalError();
        if (action == 0) break;
        if (action != 1) return ErrorWriteFault;
    }
    if (files.diskSpace >= 0) files.diskSpace -= static_cast<int64_t>(written);
    *done = static_cast<uint16_t>(written);
    return 0;
}

uint16_t DosSeekFile(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
    int fd = HostFd(handle);
    if (fd < 0) return ErrorInvalidHandle;
    int whence = origin == DosSeekCurrent ? SEEK_CUR : origin == DosSeekEnd ? SEEK_END : SEEK_SET;
    off_t result = lseek(fd, offset, whence);
    if (result < 0) return DosError(errno, nullptr);
    if (position) *position = static_cast<uint32_t>(result);
    return 0;
}

uint16_t DosCloseFile(uint16_t handle) {
    int fd = HostFd(handle);
    if (fd < 0) return ErrorInvalidHandle;
    files.fd[handle - FirstHandle] = 0;
    close(fd);
    return 0;
}

uint16_t DosDeleteFile(const char* path) {
    if (unlink(path) == 0) return 0;
    return DosError(errno == EISDIR ? EACCES : errno, path);
}

uint16_t DosFileExists(const char* path) {
    struct stat status;
    if (lstat(path, &status) == 0) return 1;
    return errno == EACCES ? 1 : 0;
}

// DOS file handles over host files, with the critical-error interrupt for device
// errors and the fault injection of the tests (a failing read, write or open; a full
// disk).
//
// The program touches no host file it did not make. The files it creates (3Ch and 5Bh)
// are its own from creation to deletion: they get no name on the host at all (an unnamed
// file in the directory the path names), and the program's later opens and its delete of
// that path reach the same file through the descriptor taken at creation, however the
// directories in the path change meanwhile; the name itself is never looked up, so no link
// is ever followed and a host file of the same name is left as it is. Another program
// using the same directory and name can neither see, truncate nor delete ours, and ours is
// gone however the program ends, even when it is killed. Host files are only ever read.
//
// An image path that is not a seekable file (a pipe, a FIFO, a character device, and "-"
// for standard input, as DOS names its console CON) is read once, whole, into a private
// unnamed file (dos_streams.cpp), and every later open of that path reads the copy.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_file_layer.h"
#include "platform/machine.h"
#include "platform/testing.h"

namespace {


constexpr int FirstHandle = 5;   // 0 to 4 are the standard devices
constexpr int HandleCount = 64;
constexpr int PrivateCount = 16;

struct DosHandle {
    int fd = -1;           // host descriptor; -1 when the handle is free
    int64_t offset = 0;    // each handle keeps its own file position
    std::string path;      // as the program opened it, for the device-fault line
};

// A file of the program's own: no host name; known by the path it was created or opened
// under, and by the directory that path named then. Fixed arrays, so that the delete is
// safe in a signal handler.
struct PrivateFile {
    int fd = -1;           // -1 when the entry is free
    int directory = -1;    // the directory, held (O_PATH) from creation; -1 for "-"
    dev_t device = 0;      // its identity, so that "dir/name" and "dir/./name" agree
    ino_t inode = 0;
    char path[DosPathMax] = {};   // the DOS path as given; "-" for standard input
    bool stream = false;   // a stream's copy (or the failure of its reading), not a file made here
    uint16_t failure = 0;  // a stream that could not be copied: every open of it fails so
    char failureText[200] = {};   // (fd stays -1, the entry is taken while path is set)
};

struct DosFiles {
    DosHandle handles[HandleCount];
    PrivateFile privates[PrivateCount];
    int readFault = 0, writeFault = 0, openFault = 0;   // countdowns; 0 = off
    int64_t diskSpace = -1;          // bytes still to be written; -1 = unlimited
    bool filesOnly = false;          // host opens take regular files only (DosOpenFilesOnly)
    char errorText[200] = {};        // the host's words for the last failure
};
DosFiles files;

DosHandle* HandleOf(uint16_t handle) {
    if (handle < FirstHandle || handle >= FirstHandle + HandleCount) return nullptr;
    DosHandle* entry = &files.handles[handle - FirstHandle];
    return entry->fd < 0 ? nullptr : entry;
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

// Splits a path into its directory (NUL-terminated in the buffer) and its last component.
const char* SplitPath(const char* path, char* directory) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        directory[0] = '.';
        directory[1] = 0;
        return path;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= DosPathMax) length = DosPathMax - 1;
    memcpy(directory, path, length);
    directory[length] = 0;
    return slash + 1;
}

std::string DirectoryOf(const char* path) {
    char directory[DosPathMax];
    SplitPath(path, directory);
    return directory;
}

void SetErrorText(const char* text) {
    size_t length = strlen(text);
    if (length >= sizeof files.errorText) length = sizeof files.errorText - 1;
    memcpy(files.errorText, text, length);
    files.errorText[length] = 0;
}

// ENOENT is "file not found" when the directory exists, else "path not found".
uint16_t MissingError(const char* path) {
    struct stat status;
    return stat(DirectoryOf(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? ErrorFileNotFound
                                                                                       : ErrorPathNotFound;
}

}  // namespace

uint16_t DosError(int error, const char* path) {
    SetErrorText(strerror(error));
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

uint16_t Refuse(uint16_t code, const char* text) {
    SetErrorText(text);
    return code;
}

namespace {

// Enters the critical-error routine as DOS does for a failing device; the routine's
// answer 2 (terminate) ends the program here. Returns 1 (retry), 0 (ignore) or 3 (fail).
uint8_t CriticalError() {
    CriticalErrorRoutine routine = DosGetCriticalErrorVector();
    uint8_t action = routine ? routine() : 2;
    if (action == 2 || action > 3) EndProgramOnCriticalError();
    return action;
}

// --- The program's own files ---------------------------------------------------------

bool Taken(const PrivateFile& entry) { return entry.path[0] != 0; }

}  // namespace

const char* LastComponent(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

namespace {

// The entry for a path, or null. The path as it was given finds its file without a look
// at the host; another spelling of it ("dir/./name") finds it through its directory.
PrivateFile* FindPrivate(const char* path) {
    for (PrivateFile& entry : files.privates)
        if (Taken(entry) && strcmp(entry.path, path) == 0) return &entry;
    if (strcmp(path, "-") == 0) return nullptr;
    char directory[DosPathMax];
    const char* name = SplitPath(path, directory);
    // Another spelling of one of ours has its name; only then is the directory looked at.
    bool named = false;
    for (PrivateFile& entry : files.privates)
        named = named || (Taken(entry) && entry.directory >= 0 && strcmp(LastComponent(entry.path), name) == 0);
    if (!named) return nullptr;
    struct stat place;
    if (stat(directory, &place) != 0) return nullptr;
    for (PrivateFile& entry : files.privates) {
        if (!Taken(entry) || entry.directory < 0) continue;
        if (strcmp(LastComponent(entry.path), name) == 0 && entry.device == place.st_dev &&
            entry.inode == place.st_ino)
            return &entry;
    }
    return nullptr;
}

// Takes an entry for path: fd (or -1 with a failure), the directory descriptor (taken
// over; -1 opens the path's directory here). The failure, or a DOS error.
uint16_t AddPrivate(const char* path, int fd, int directory, uint16_t failure = 0, bool stream = false) {
    size_t length = strlen(path);
    for (PrivateFile& entry : files.privates) {
        if (Taken(entry) || length >= sizeof entry.path) continue;
        entry = PrivateFile{};
        if (strcmp(path, "-") != 0) {
            if (directory < 0) {
                char name[DosPathMax];
                SplitPath(path, name);
                directory = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
            struct stat place;
            if (directory >= 0 && fstat(directory, &place) == 0) {
                entry.directory = directory;
                entry.device = place.st_dev;
                entry.inode = place.st_ino;
                directory = -1;
            }
        }
        if (directory >= 0) close(directory);
        memcpy(entry.path, path, length + 1);
        entry.fd = fd;
        entry.stream = stream;
        entry.failure = failure;
        if (failure != 0) memcpy(entry.failureText, files.errorText, sizeof entry.failureText);
        return failure;
    }
    if (fd >= 0) close(fd);
    if (directory >= 0) close(directory);
    return Refuse(ErrorTooManyFiles, "too many open files");
}

void DropPrivate(PrivateFile* entry) {
    if (entry->fd >= 0) close(entry->fd);
    if (entry->directory >= 0) close(entry->directory);
    *entry = PrivateFile{};
}

// An unnamed file in the directory (a descriptor), readable and writable by this program
// only: the kernel's unnamed temporary file; on file systems without one an exclusively
// created random name, removed at once (it shows for that instant); on FUSE file systems,
// which keep a deleted open file under a hidden name or stop serving it, private memory.
// -1 with errno set when none can be made.
int CreateUnnamedFile(int directory) {
#ifdef __EMSCRIPTEN__
    (void)directory;
    errno = EOPNOTSUPP;
    return -1;
#else
    int fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    struct statfs system;
    if (fstatfs(directory, &system) == 0 && system.f_type == FUSE_SUPER_MAGIC) {
        if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return -1;
        return memfd_create("viewer-work-file", MFD_CLOEXEC);
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        char name[] = ".vwrtmp-XXXXXXXX";
        uint8_t random[8] = {};
        if (getrandom(random, sizeof random, 0) != sizeof random) random[0] = static_cast<uint8_t>(tries);
        for (int i = 0; i < 8; ++i) name[8 + i] = letters[random[i] % 36];
        fd = openat(directory, name, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unlinkat(directory, name, 0);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
#endif
}

}  // namespace

// Private memory for a copy of a stream: an anonymous memory file, else an unnamed file in
// the temporary directory.
int CreateCopyFile() {
#ifdef __EMSCRIPTEN__
    char name[] = "/tmp/.viewer-image-XXXXXX";   // the page's own file system
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
    return fd;
#else
    int fd = memfd_create("viewer-image", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    const char* tmp = getenv("TMPDIR");
    int directory = open(tmp && tmp[0] ? tmp : "/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return -1;
    fd = CreateUnnamedFile(directory);
    int error = errno;
    close(directory);
    errno = error;
    return fd;
#endif
}

namespace {

// --- Handles ---------------------------------------------------------------------------

uint16_t GiveHandle(int fd, const char* path, uint16_t* handle) {
    for (int slot = 0; slot < HandleCount; ++slot) {
        if (files.handles[slot].fd >= 0) continue;
        files.handles[slot] = DosHandle{fd, 0, path};
        *handle = static_cast<uint16_t>(FirstHandle + slot);
        files.errorText[0] = 0;
        return 0;
    }
    close(fd);
    return Refuse(ErrorTooManyFiles, "too many open files");
}

int FreeSlots() {
    int count = 0;
    for (const DosHandle& entry : files.handles) count += entry.fd < 0;
    return count;
}

// Enters the critical-error routine for a failing device; see CriticalError.
uint8_t DeviceFault(const char* operation, const char* path) {
    NoteDeviceFault(operation, path);
    return CriticalError();
}

// A handle onto a private file: its own descriptor (closing one never closes another).
// It sits on the emulated disk like any other file, so a test's failing open reaches it too.
uint16_t OpenPrivate(PrivateFile* entry, uint16_t* handle) {
    if (entry->failure != 0) return Refuse(entry->failure, entry->failureText);
    if (FreeSlots() == 0) return Refuse(ErrorTooManyFiles, "too many open files");
    while (FaultDue(&files.openFault)) {
        if (DeviceFault("open", entry->path) != 1) return Refuse(ErrorGeneralFailure, strerror(EIO));
    }
    int fd = fcntl(entry->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return DosError(errno, nullptr);
    return GiveHandle(fd, entry->path, handle);
}

// /dev/tty, the controlling terminal, which a process without one cannot open.
bool IsControllingTerminal(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == makedev(5, 0);
}

// What a host file that is no regular file is, in words.
std::string HostKind(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return "a directory";
    if (S_ISFIFO(status.st_mode)) return "a pipe or FIFO";
    if (S_ISCHR(status.st_mode)) return "a character device";
    if (S_ISBLK(status.st_mode)) return "a block device";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    return "a special file";
}

// A stream named by a descriptor the program was given ("/dev/fd/63", as a shell's
// <(...) names it) is released once it is read (ReleaseGivenDescriptor): its pipe is
// closed, so that its writer learns that nobody reads and a list of many streams holds
// none of them open. The number stays taken, by /dev/null, so that the name never reaches
// a file opened later. Only a descriptor inherited from the start (not close-on-exec,
// above the standard three) that is the stream just read counts.
// The descriptor the path names when it is one the program was given for this stream;
// -1 for any other path.
int GivenDescriptor(const char* path, const struct stat& status) {
    const char* number = nullptr;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (strncmp(path, prefix, strlen(prefix)) == 0) number = path + strlen(prefix);
    if (number == nullptr || *number < '0' || *number > '9') return -1;
    char* end = nullptr;
    long fd = strtol(number, &end, 10);
    struct stat given;
    if (*end != 0 || fd <= 2 || fd > 1 << 20) return -1;
    int flags = fcntl(static_cast<int>(fd), F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) != 0 || fstat(static_cast<int>(fd), &given) != 0) return -1;
    if (given.st_dev != status.st_dev || given.st_ino != status.st_ino) return -1;
    return static_cast<int>(fd);
}

void ReleaseGivenDescriptor(int fd) {
    if (fd < 0) return;
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return;
    dup3(null, fd, O_CLOEXEC);
    close(null);
}

// Opens a host path for reading (or, in the browser's own file system, writing). Streams
// become private copies; directories are refused; the device errors of the open go to the
// critical-error routine.
uint16_t OpenHost(const char* path, int flags, uint16_t* handle) {
    if (FreeSlots() == 0) return Refuse(ErrorTooManyFiles, "too many open files");
    bool console = strcmp(path, "-") == 0;
    for (;;) {
        int fd;
        if (FaultDue(&files.openFault)) {
            fd = -1;
            errno = EIO;
        } else if (console) {
            fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        } else {
            // Reading does not block, so that a FIFO without a writer cannot hold the program.
            int wait = (flags & O_ACCMODE) == O_RDONLY ? O_NONBLOCK : 0;
            fd = open(path, flags | O_CLOEXEC | O_NOCTTY | wait);
        }
        if (fd >= 0) {
            struct stat status;
            if (fstat(fd, &status) != 0) {
                uint16_t error = DosError(errno, nullptr);
                close(fd);
                return error;
            }
            if (S_ISDIR(status.st_mode)) {
                close(fd);
                return Refuse(ErrorAccessDenied, "a directory, not an image file");   // DOS opens no directory as a file
            }
            if (files.filesOnly && !S_ISREG(status.st_mode)) {
                close(fd);
                return Refuse(ErrorAccessDenied, ("not a regular file: " + HostKind(status)).c_str());
            }
            if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
                // Reads of a regular file ignore the flag; a block device gets its blocking
                // reads back.
                if (!console && S_ISBLK(status.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return GiveHandle(fd, path, handle);
            }
            if ((flags & O_ACCMODE) != O_RDONLY) {
                close(fd);
                return Refuse(ErrorAccessDenied, "not a regular file");
            }
            // A pipe the program was given has had its writer since the start: it is not
            // given a moment for one, as a FIFO opened by its name is.
            int given = console ? -1 : GivenDescriptor(path, status);
            uint16_t error = 0;
            int copy = CopyStream(fd, status, console || given >= 0, path, &error);
            close(fd);
            ReleaseGivenDescriptor(given);
            if (copy < 0) return AddPrivate(path, -1, -1, error, true);   // what was read of it is gone
            int reader = fcntl(copy, F_DUPFD_CLOEXEC, 0);
            if (reader < 0) {
                error = DosError(errno, nullptr);
                close(copy);
                return error;
            }
            if ((error = AddPrivate(path, copy, -1, 0, true)) != 0) {
                close(reader);
                return error;
            }
            return GiveHandle(reader, path, handle);
        }
        if (errno == EINTR) continue;
        struct stat status;
        // A socket cannot be opened as a file at all (ENXIO): that is no failing device,
        // and neither is /dev/tty in a process that has no terminal.
        if (errno == ENXIO && !console && stat(path, &status) == 0 && S_ISSOCK(status.st_mode))
            return Refuse(ErrorAccessDenied, "not a regular file: a socket");
        if (errno == ENXIO && !console && IsControllingTerminal(path))
            return Refuse(ErrorAccessDenied, "not a regular file, and there is no controlling terminal");
        if (!IsDeviceError(errno)) return DosError(errno, path);
        uint8_t action = DeviceFault("open", path);
        if (action != 1) {
            SetErrorText(strerror(EIO));
            return ErrorGeneralFailure;
        }
    }
}

// A new file of the program's own for path: see the top of this file. The directory the
// path names is looked up once, here, and held.
uint16_t CreatePrivate(const char* path, uint16_t* handle) {
    if (FreeSlots() == 0) return Refuse(ErrorTooManyFiles, "too many open files");
    char directory[DosPathMax];
    if (SplitPath(path, directory)[0] == 0) return Refuse(ErrorPathNotFound, "no file name in the path");
    for (;;) {
        int place = -1, fd = -1;
        if (FaultDue(&files.openFault)) {
            errno = EIO;
        } else {
            place = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (place >= 0) fd = CreateUnnamedFile(place);
        }
        if (fd >= 0) {
            int writer = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (writer < 0) {
                uint16_t error = DosError(errno, nullptr);
                close(fd);
                close(place);
                return error;
            }
            uint16_t error = AddPrivate(path, fd, place);
            if (error != 0) {
                close(writer);
                return error;
            }
            return GiveHandle(writer, path, handle);
        }
        int error = errno;
        if (place >= 0) close(place);
        errno = error;
        if (errno == EINTR) continue;
        if (!IsDeviceError(errno)) return DosError(errno, path);
        if (DeviceFault("open", path) != 1) return Refuse(ErrorGeneralFailure, strerror(EIO));
    }
}

#ifdef __EMSCRIPTEN__
uint16_t CreateHost(const char* path, int flags, mode_t permissions, uint16_t* handle) {
    if (FreeSlots() == 0) return Refuse(ErrorTooManyFiles, "too many open files");
    for (;;) {
        int fd = FaultDue(&files.openFault) ? (errno = EIO, -1)
                                            : open(path, flags | O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, permissions);
        if (fd >= 0) return GiveHandle(fd, path, handle);
        if (errno == EINTR) continue;
        if (!IsDeviceError(errno)) return DosError(errno, path);
        if (DeviceFault("open", path) != 1) return Refuse(ErrorGeneralFailure, strerror(EIO));
    }
}
#endif

}  // namespace

void DosFilesReset() {
    ReserveStandardDescriptors();
    for (DosHandle& entry : files.handles)
        if (entry.fd >= 0) close(entry.fd);
    for (PrivateFile& entry : files.privates)
        if (Taken(entry)) DropPrivate(&entry);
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

int DosOpenFilesOnly(int on) {
    int before = files.filesOnly;
    files.filesOnly = on != 0;
    return before;
}

uint16_t DosIsStreamCopy(const char* path) {
    PrivateFile* entry = FindPrivate(path);
    return entry != nullptr && entry->stream;
}

uint16_t DosOpenFile(const char* path, uint8_t access, uint16_t* handle) {
    *handle = 0;
    if (PrivateFile* entry = FindPrivate(path)) return OpenPrivate(entry, handle);
#ifdef __EMSCRIPTEN__
    int flags = access == DosAccessWrite ? O_WRONLY : access == DosAccessReadWrite ? O_RDWR : O_RDONLY;
    return OpenHost(path, flags, handle);
#else
    if (access != DosAccessRead) return Refuse(ErrorAccessDenied, "not a file of this program's own; host files are only read");
    return OpenHost(path, O_RDONLY, handle);
#endif
}

// A file of the program's own is emptied; any other path gets a new one (a host file of
// that name stays as it is).
uint16_t DosCreateFile(const char* path, uint16_t* handle) {
    *handle = 0;
    if (PrivateFile* entry = FindPrivate(path)) {
        if (entry->fd < 0) return Refuse(entry->failure, entry->failureText);
        if (ftruncate(entry->fd, 0) != 0) return DosError(errno, nullptr);
        return OpenPrivate(entry, handle);
    }
#ifdef __EMSCRIPTEN__
    // A browser tab runs one program over a file system of its own: the file keeps its name.
    return CreateHost(path, O_TRUNC, 0600, handle);
#else
    return CreatePrivate(path, handle);
#endif
}

// An existing name (a file of ours, or on the host a file, a directory or a link,
// dangling or not) is refused as DOS refuses it.
uint16_t DosCreateNewFile(const char* path, uint16_t* handle) {
    *handle = 0;
#ifdef __EMSCRIPTEN__
    return CreateHost(path, O_EXCL | O_NOFOLLOW, 0600, handle);
#else
    struct stat status;
    if (FindPrivate(path) != nullptr || lstat(path, &status) == 0) return DosError(EEXIST, path);
    if (errno != ENOENT) return DosError(errno, path);
    return CreatePrivate(path, handle);
#endif
}

uint16_t DosReadFile(uint16_t handle, void* buffer, uint16_t count, uint16_t* done) {
    *done = 0;
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) return Refuse(ErrorInvalidHandle, "invalid handle");
    for (;;) {
        ssize_t n;
        if (FaultDue(&files.readFault)) {
            n = -1;
            errno = EIO;
        } else {
            n = pread(entry->fd, buffer, count, entry->offset);
        }
        if (n >= 0) {
            entry->offset += n;
            *done = static_cast<uint16_t>(n);
            return 0;
        }
        if (errno == EINTR) continue;
        if (!IsDeviceError(errno)) return DosError(errno, nullptr);
        uint8_t action = DeviceFault("read", entry->path.c_str());
        if (action == 0) return 0;
        if (action != 1) return Refuse(ErrorReadFault, strerror(EIO));
    }
}

// A full disk stores fewer bytes than asked and reports no error, as DOS does.
uint16_t DosWriteFile(uint16_t handle, const void* data, uint16_t count, uint16_t* done) {
    *done = 0;
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) return Refuse(ErrorInvalidHandle, "invalid handle");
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
            n = pwrite(entry->fd, bytes + written, wanted - written, entry->offset + static_cast<int64_t>(written));
        }
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            SetErrorText(strerror(n == 0 ? ENOSPC : errno));
            break;
        }
        if (!IsDeviceError(errno)) {
            if (written > 0) break;
            return DosError(errno, nullptr);
        }
        uint8_t action = DeviceFault("write", entry->path.c_str());
        if (action == 0) break;
        if (action != 1) return Refuse(ErrorWriteFault, strerror(EIO));
    }
    if (files.diskSpace >= 0) {
        files.diskSpace -= static_cast<int64_t>(written);
        if (written < count) SetErrorText(strerror(ENOSPC));
    }
    entry->offset += static_cast<int64_t>(written);
    *done = static_cast<uint16_t>(written);
    return 0;
}

uint16_t DosSeekFile(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) return Refuse(ErrorInvalidHandle, "invalid handle");
    int64_t base = 0;
    if (origin == DosSeekCurrent) {
        base = entry->offset;
    } else if (origin == DosSeekEnd) {
        off_t end = lseek(entry->fd, 0, SEEK_END);
        if (end < 0) return DosError(errno, nullptr);
        base = end;
    }
    int64_t result = base + offset;
    if (result < 0) return DosError(EINVAL, nullptr);
    entry->offset = result;
    if (position) *position = static_cast<uint32_t>(result);
    return 0;
}

uint16_t DosCloseFile(uint16_t handle) {
    DosHandle* entry = HandleOf(handle);
    if (entry == nullptr) return Refuse(ErrorInvalidHandle, "invalid handle");
    close(entry->fd);
    *entry = DosHandle{};
    return 0;
}

// A file of the program's own is released (handles still open keep reading it); a host
// file is never removed: the program did not make it.
uint16_t DosDeleteFile(const char* path) {
    if (PrivateFile* entry = FindPrivate(path)) {
        DropPrivate(entry);
        return 0;
    }
#ifdef __EMSCRIPTEN__
    if (unlink(path) == 0) return 0;
    return DosError(errno == EISDIR ? EACCES : errno, path);
#else
    struct stat status;
    if (lstat(path, &status) == 0) return Refuse(ErrorAccessDenied, "not a file of this program's own; left as it is");
    return DosError(errno, path);
#endif
}

uint16_t DosFileExists(const char* path) {
    if (FindPrivate(path) != nullptr) return 1;
    struct stat status;
    if (lstat(path, &status) == 0) return 1;
    return errno == EACCES ? 1 : 0;
}

uint16_t DosGetFileAttributes(const char* path, uint16_t* attributes) {
    *attributes = 0;
    if (FindPrivate(path) != nullptr) {
        *attributes = DosAttributeArchive;
        return 0;
    }
    struct stat status;
    if (stat(path, &status) != 0) return DosError(errno, path);
    if (S_ISDIR(status.st_mode)) *attributes = DosAttributeDirectory;
    else *attributes = access(path, W_OK) == 0 ? DosAttributeArchive : DosAttributeReadOnly;
    return 0;
}

const char* DosExtendedErrorText() { return files.errorText; }

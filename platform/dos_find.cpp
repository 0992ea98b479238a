// The long-name find calls of DOS (714Eh find first, 714Fh find next, 71A1h find close)
// over host directories: one entry a call, with the DOS attributes the host's kinds of
// file stand for.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

enum : uint16_t { ErrorPathNotFound = 3, ErrorTooManyFiles = 4, ErrorAccessDenied = 5, ErrorNoMoreFiles = 18 };

constexpr int SearchCount = 8;   // searches open at once; a search is numbered from 1

struct Search {
    DIR* directory = nullptr;   // null when the slot is free
    std::string pattern;        // the name part, for fnmatch; "" matches every name
    uint16_t attributes = 0;    // the kinds asked for besides plain files
};

Search searches[SearchCount];

// The DOS attributes of one entry; 0 for one that is left out (a link pointing nowhere).
uint16_t AttributesOf(int directoryFd, const struct dirent* entry) {
    unsigned char type = entry->d_type;
    struct stat own;
    bool link = type == DT_LNK ||
                (type == DT_UNKNOWN && fstatat(directoryFd, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(own.st_mode));
    if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat status;
        if (fstatat(directoryFd, entry->d_name, &status, 0) != 0) return 0;
        type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_FIFO;
    }
    uint16_t attributes = DosAttributeSystem;   // pipes, devices, sockets
    if (type == DT_REG) attributes = DosAttributeArchive;
    if (type == DT_DIR) attributes = DosAttributeDirectory;
    if (entry->d_name[0] == '.') attributes |= DosAttributeHidden;
    if (link) attributes |= DosAttributeLink;
    return attributes;
}

// The next entry of the search that its pattern and attributes let through; 18 at the end.
uint16_t NextEntry(uint16_t number, DosFindData* found) {
    Search& search = searches[number - 1];
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(search.directory);
        if (entry == nullptr) return errno == 0 ? ErrorNoMoreFiles : ErrorAccessDenied;
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (!search.pattern.empty() && fnmatch(search.pattern.c_str(), name, 0) != 0) continue;
        uint16_t attributes = AttributesOf(dirfd(search.directory), entry);
        if (attributes == 0) continue;
        // Plain files always come; the other kinds only when asked for.
        uint16_t special = attributes & (DosAttributeHidden | DosAttributeSystem | DosAttributeDirectory);
        if ((special & ~search.attributes) != 0) continue;
        size_t length = strlen(name);
        if (length >= sizeof found->name) continue;   // no host name is this long
        memcpy(found->name, name, length + 1);
        found->attributes = attributes;
        found->search = number;
        return 0;
    }
}

}  // namespace

void DosFindReset() {
    for (int i = 1; i <= SearchCount; ++i) DosFindClose(static_cast<uint16_t>(i));
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributes, DosFindData* found) {
    found->search = 0;
    const char* slash = strrchr(pattern, '/');
    std::string directory = slash == nullptr ? "." : slash == pattern ? "/" : std::string(pattern, slash);
    std::string name = slash == nullptr ? pattern : slash + 1;
    if (name == "*" || name == "*.*") name.clear();   // DOS's "every name"

    int slot = 0;
    while (slot < SearchCount && searches[slot].directory != nullptr) slot++;
    if (slot == SearchCount) return ErrorTooManyFiles;
    DIR* opened = opendir(directory.c_str());
    if (opened == nullptr) {
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? ErrorPathNotFound
               : errno == EMFILE || errno == ENFILE                       ? ErrorTooManyFiles
                                                                          : ErrorAccessDenied;
    }
    searches[slot] = Search{opened, name, attributes};
    uint16_t number = static_cast<uint16_t>(slot + 1);
    uint16_t error = NextEntry(number, found);
    if (error != 0) DosFindClose(number);
    return error;
}

uint16_t DosFindNext(DosFindData* found) {
    uint16_t number = found->search;
    if (number < 1 || number > SearchCount || searches[number - 1].directory == nullptr) return ErrorNoMoreFiles;
    uint16_t error = NextEntry(number, found);
    if (error != 0) DosFindClose(number);
    return error;
}

void DosFindClose(uint16_t search) {
    if (search < 1 || search > SearchCount) return;
    Search& entry = searches[search - 1];
    if (entry.directory != nullptr) closedir(entry.directory);
    entry = Search{};
}

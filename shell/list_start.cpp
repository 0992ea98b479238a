// A file with its folder, and finding a file in the list by its path or its identity.
#include "shell/list_start.h"

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "shell/image_list.h"

namespace {

// "pics/a.gif" -> "pics", "a.gif" -> ".", "/a.gif" -> "/".
std::string FolderOf(const char* file) {
    std::string path = file;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

const char* LastPart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool SameFile(const DosFileInfo& a, const char* path) {
    DosFileInfo b;
    return DosGetFileInfo(path, &b) == 0 && a.volumeSerial == b.volumeSerial && a.fileIndex == b.fileIndex;
}

}  // namespace

int32_t ListFolderOfFile(const char* file) {
    std::string folder = FolderOf(file);
    char* names[] = {folder.data()};
    ListImages(1, names);
    int32_t place = FindInList(file);
    if (place >= 0) imageList.entries[static_cast<size_t>(place)].kind = EntryNamed;
    return place;
}

int32_t FindInList(const char* file) {
    int32_t count = static_cast<int32_t>(imageList.entries.size());
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(EntryPath(i), file) == 0) return i;
    DosFileInfo info;
    if (DosGetFileInfo(file, &info) != 0) return -1;
    // Names that end alike first: a whole folder of files is looked up only for a link.
    const char* name = LastPart(file);
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(LastPart(EntryPath(i)), name) == 0 && SameFile(info, EntryPath(i))) return i;
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(LastPart(EntryPath(i)), name) != 0 && SameFile(info, EntryPath(i))) return i;
    return -1;
}

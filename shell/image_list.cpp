// The list of images of a run: which arguments are images and which the work directory,
// folders turned into their files in natural name order, the counts of what can be shown.
#include "shell/image_list.h"

#include <algorithm>
#include <cstring>

#include "load/load.h"
#include "platform/dos.h"
#include "shell/options.h"
#include "shell/viewer.h"

ImageList imageList;

namespace {

constexpr uint16_t DosNoMoreFiles = 18;

int IsDirectory(const char* path) {
    uint16_t attributes = 0;
    return DosGetFileAttributes(path, &attributes) == 0 && (attributes & DosAttributeDirectory) != 0;
}

// Stores `folder` followed by the name and a NUL among the paths; where it starts.
uint32_t StorePath(const std::string& folder, const char* name, size_t length) {
    std::vector<std::vector<char>>& blocks = imageList.pathBlocks;
    size_t size = folder.size() + length + 1;
    if (blocks.empty() || blocks.back().size() + size > PathBlockBytes) {
        blocks.emplace_back();
        blocks.back().reserve(size > PathBlockBytes ? size : PathBlockBytes);
    }
    size_t block = blocks.size() - 1;
    std::vector<char>& into = blocks.back();
    uint32_t at = static_cast<uint32_t>(block * PathBlockBytes + into.size());
    into.insert(into.end(), folder.begin(), folder.end());
    into.insert(into.end(), name, name + length);
    into.push_back(0);
    return at;
}

const char* PathAt(uint32_t at) { return imageList.pathBlocks[at / PathBlockBytes].data() + at % PathBlockBytes; }

void AddEntry(uint32_t pathAt, uint8_t kind) {
    ListEntry entry;
    entry.pathAt = pathAt;
    entry.kind = kind;
    imageList.entries.push_back(entry);
}

// A name of a folder being listed, with what its comparisons need worked out once. The
// name itself is stored once, behind its folder's path, as the path its entry keeps.
struct ListedName {
    uint32_t pathAt;   // where its path starts among the list's paths
    uint8_t length;    // of the name, which is under 256 bytes
    uint8_t prefix;    // its length without its suffix
    uint8_t folder;    // a subfolder, listed in its place when folders are recursive
};

int CompareListed(size_t nameAt, const ListedName& a, const ListedName& b);
size_t WithoutSuffix(const char* s, size_t length);

void ReportUnlistedFolder(const char* name, uint16_t error) {
    NoteLoadReason("cannot list the folder: %s", error == 3 ? "no such folder"
                                                : error == 5 ? "permission denied"
                                                             : "too many folders open");
    ReportImageLoad(name, LoadCannotOpen);
    if (imageList.listingFailure == 0) imageList.listingFailure = LoadCannotOpen;
}

// Subfolders deeper than this are left out, whatever leads there.
constexpr int MaxFolderDepth = 64;

// The folder's regular files that are not hidden, in natural name order, as entries whose
// path is the folder's followed by the name. Recursive, its subfolders too, each at its
// place in that order (hidden ones and links left out). 0 or the DOS error of the listing.
uint16_t ListFolder(const char* folder, int depth = 0) {
    std::string prefix = folder;
    if (prefix.back() != '/') prefix += '/';
    std::string pattern = prefix + "*";
    std::vector<ListedName> listed;
    DosFindData found;
    uint16_t wanted = viewerOptions.recursive ? DosAttributeDirectory : 0;
    uint16_t error = DosFindFirst(pattern.c_str(), wanted, &found);
    while (error == 0) {
        bool subfolder = (found.attributes & DosAttributeDirectory) != 0;
        if (!subfolder || (found.attributes & DosAttributeLink) == 0) {
            size_t length = strlen(found.name);
            listed.push_back(ListedName{StorePath(prefix, found.name, length), static_cast<uint8_t>(length),
                                        static_cast<uint8_t>(WithoutSuffix(found.name, length)), subfolder});
        }
        error = DosFindNext(&found);
    }
    if (error != DosNoMoreFiles) return error;
    size_t nameAt = prefix.size();
    std::sort(listed.begin(), listed.end(),
              [nameAt](const ListedName& a, const ListedName& b) { return CompareListed(nameAt, a, b) < 0; });
    ImageList& list = imageList;
    list.entries.reserve(list.entries.size() + listed.size());
    for (const ListedName& name : listed) {
        if (!name.folder) {
            AddEntry(name.pathAt, EntryListed);
        } else if (depth < MaxFolderDepth) {
            const char* path = PathAt(name.pathAt);   // its block never moves
            uint16_t subError = ListFolder(path, depth + 1);
            if (subError != 0) ReportUnlistedFolder(path, subError);
        } else if (!list.deepFolderSaid) {
            // Said once a run: the first folder left out for its depth.
            list.deepFolderSaid = 1;
            NoteLoadReason("not entered: folders deeper than %d levels below a named one are left out", MaxFolderDepth);
            ReportImageLoad(PathAt(name.pathAt), LoadCannotOpen);
        }
    }
    return 0;
}

// --- Natural name order --------------------------------------------------------------
// The version order of `ls -v`: names that start with "." first; then the names without
// their suffix (the longest ending of the form (\.[A-Za-z~][A-Za-z0-9~]*)*), then whole;
// then, between names still equal ("a01" and "a1"), byte order.

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the name without its suffix.
size_t WithoutSuffix(const char* s, size_t length) {
    size_t prefix = 0;
    for (size_t i = 0; i < length;) {
        i++;
        prefix = i;
        while (i + 1 < length && s[i] == '.' && (IsAlpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '~'))
            for (i += 2; i < length && (IsAlpha(static_cast<unsigned char>(s[i])) ||
                                        IsDigit(static_cast<unsigned char>(s[i])) || s[i] == '~');
                 i++) {
            }
    }
    return prefix;
}

// A byte's weight outside digit runs: the end before everything but "~", letters before
// the other bytes, "~" first of all.
int Weight(const char* s, size_t at, size_t length) {
    if (at == length) return -1;
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (IsDigit(c)) return 0;
    if (IsAlpha(c)) return c;
    if (c == '~') return -2;
    return c + 256;
}

// Alternating runs of other bytes, compared by weight, and of digits, compared as numbers.
int CompareVersions(const char* a, size_t aLength, const char* b, size_t bLength) {
    // The bytes both begin with weigh alike, and so do their digit runs, up to the run of
    // digits the first difference lies in: the comparison starts there. Names of a folder
    // often share most of their length.
    size_t same = 0, shorter = aLength < bLength ? aLength : bLength;
    while (same < shorter && a[same] == b[same]) same++;
    while (same > 0 && IsDigit(static_cast<unsigned char>(a[same - 1]))) same--;
    size_t i = same, j = same;
    while (i < aLength || j < bLength) {
        int firstDifference = 0;
        while ((i < aLength && !IsDigit(static_cast<unsigned char>(a[i]))) ||
               (j < bLength && !IsDigit(static_cast<unsigned char>(b[j])))) {
            int weightA = Weight(a, i, aLength);
            int weightB = Weight(b, j, bLength);
            if (weightA != weightB) return weightA - weightB;
            i++;
            j++;
        }
        while (i < aLength && a[i] == '0') i++;
        while (j < bLength && b[j] == '0') j++;
        while (i < aLength && j < bLength && IsDigit(static_cast<unsigned char>(a[i])) &&
               IsDigit(static_cast<unsigned char>(b[j]))) {
            if (firstDifference == 0) firstDifference = a[i] - b[j];
            i++;
            j++;
        }
        if (i < aLength && IsDigit(static_cast<unsigned char>(a[i]))) return 1;
        if (j < bLength && IsDigit(static_cast<unsigned char>(b[j]))) return -1;
        if (firstDifference != 0) return firstDifference;
    }
    return 0;
}

// Names whose lengths, with and without their suffixes, are known.
int CompareNamesOfLength(const char* a, size_t aLength, size_t aPrefix, const char* b, size_t bLength,
                         size_t bPrefix) {
    if (aLength == 0 || bLength == 0) return (bLength == 0) - (aLength == 0);
    if (a[0] == '.') {
        if (b[0] != '.') return -1;
        bool aDot = aLength == 1, bDot = bLength == 1;
        if (aDot || bDot) return bDot - aDot;
        bool aDotDot = aLength == 2 && a[1] == '.', bDotDot = bLength == 2 && b[1] == '.';
        if (aDotDot || bDotDot) return bDotDot - aDotDot;
    } else if (b[0] == '.') {
        return 1;
    }
    int result = CompareVersions(a, aPrefix, b, bPrefix);
    if (result != 0 || (aPrefix == aLength && bPrefix == bLength)) return result;
    return CompareVersions(a, aLength, b, bLength);
}

// Byte order of two names of known lengths, as strcmp.
int CompareBytes(const char* a, size_t aLength, const char* b, size_t bLength) {
    int order = memcmp(a, b, aLength < bLength ? aLength : bLength);
    if (order != 0) return order;
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

int CompareListed(size_t nameAt, const ListedName& a, const ListedName& b) {
    const char* aName = PathAt(a.pathAt) + nameAt;
    const char* bName = PathAt(b.pathAt) + nameAt;
    int order = CompareNamesOfLength(aName, a.length, a.prefix, bName, b.length, b.prefix);
    return order != 0 ? order : CompareBytes(aName, a.length, bName, b.length);
}

}  // namespace

int NaturalNameOrder(const char* a, const char* b) {
    size_t aLength = strlen(a), bLength = strlen(b);
    int order = CompareNamesOfLength(a, aLength, WithoutSuffix(a, aLength), b, bLength, WithoutSuffix(b, bLength));
    return order != 0 ? order : strcmp(a, b);
}

void ResetImageList() { imageList = ImageList{}; }

int16_t HasWorkDirectoryArgument(int argc, char** argv) {
    if (argc != 3 || IsDirectory(argv[1])) return 0;   // more than two always make a list
    const char* directory = argv[2];
    size_t length = strlen(directory);
    return length == 0 || directory[length - 1] == '/' || IsDirectory(directory);
}

int32_t ListImages(int count, char** names) {
    ResetImageList();
    for (int i = 0; i < count; ++i) {
        const char* name = names[i];
        if (!IsDirectory(name)) {
            AddEntry(StorePath("", name, strlen(name)), EntryNamed);
            continue;
        }
        ListedFolder folder{name, static_cast<int32_t>(imageList.entries.size()), 0};
        uint16_t error = ListFolder(name);
        if (error == 0) {
            folder.end = static_cast<int32_t>(imageList.entries.size());
            imageList.folders.push_back(std::move(folder));
            continue;
        }
        ReportUnlistedFolder(name, error);
    }
    return static_cast<int32_t>(imageList.entries.size());
}

const char* EntryPath(int32_t index) { return PathAt(imageList.entries[static_cast<size_t>(index)].pathAt); }

int32_t ImagesInList() { return static_cast<int32_t>(imageList.entries.size()) - imageList.leftOut; }

int32_t PlaceInList(int32_t index) {
    int32_t place = 1;
    for (int32_t i = 0; i < index; ++i) place += imageList.entries[static_cast<size_t>(i)].state != EntryLeftOut;
    return place;
}

#pragma once
// Where a run's list starts: a lone file standing for its folder (-b, or --start-at with
// no other image), and the place of a named file in the list (--start-at).
#include <cstdint>

// Makes the list of the file's folder, in the order a folder argument gives. The file's
// place in it, named by the user (so that whatever keeps it off the screen is said); -1
// when the folder does not hold it (a hidden file, a stream, a folder that cannot be
// listed).
int32_t ListFolderOfFile(const char* file);

// The entry that is the file: its path as written, else the same file under another path
// ("./a.gif" for "a.gif", a link); -1 when the list does not hold it.
int32_t FindInList(const char* file);

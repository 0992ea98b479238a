// Reading the names of a list from a file, as -i asks: through the DOS file calls, so
// that standard input and pipes come as streams do, read once, whole.
#include "shell/files_from.h"

#include "platform/dos.h"

namespace {

constexpr uint16_t ReadChunk = 32768;

const char* ReasonOf(uint16_t error) {
    if (error == 2 || error == 3) return "no such file";
    if (error == 5) return "permission denied";
    if (error == DosErrorStopped) return "stopped by ESC";
    const char* text = DosExtendedErrorText();
    return text[0] != 0 ? text : "cannot be read";
}

}  // namespace

uint16_t ReadNamesFrom(const char* path, int nulSeparated, std::vector<std::string>* names, const char** reason) {
    *reason = "";
    uint16_t attributes = 0;
    if (DosGetFileAttributes(path, &attributes) == 0 && (attributes & DosAttributeDirectory) != 0) {
        *reason = "a directory, not a list of names";
        return 5;
    }
    uint16_t handle = 0;
    uint16_t error = DosOpenFile(path, DosAccessRead, &handle);
    if (error != 0) {
        *reason = ReasonOf(error);
        return error;
    }
    char end = nulSeparated ? '\0' : '\n';
    std::vector<char> chunk(ReadChunk);
    std::string name;
    for (;;) {
        uint16_t done = 0;
        error = DosReadFile(handle, chunk.data(), ReadChunk, &done);
        if (error != 0) {
            *reason = ReasonOf(error);
            break;
        }
        if (done == 0) break;
        for (uint16_t i = 0; i < done; ++i) {
            if (chunk[i] != end) {
                name.push_back(chunk[i]);
                continue;
            }
            if (!name.empty()) names->push_back(name);
            name.clear();
        }
    }
    if (error == 0 && !name.empty()) names->push_back(name);   // the last name without its end
    DosCloseFile(handle);
    if (DosIsStreamCopy(path)) DosDeleteFile(path);   // a stream's copy is not kept for a list
    return error;
}

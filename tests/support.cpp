/*
 * Supports two kinds of test: those that call the viewer's code in their own process, and those
 * that run a built program as a child and look at its status, output and screenshots. The first
 * kind starts from ResetMachine, which clears the global state the tests share; the helpers for
 * modes and stored rows then work on that same state. The second kind goes through RunProgram,
 * which collects the child's output in files. Both take their files from ScratchDir, whose
 * numbered directories lie under one root that is deleted when the test process exits.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "decode/bmp.h"
#include "decode/gif.h"
#include "decode/pcx.h"
#include "image/colour.h"
#include "load/load.h"
#include "image/video_mode.h"
#include "image/row_store.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/testing.h"
#include "shell/image_list.h"
#include "shell/marks.h"
#include "shell/options.h"
#include "shell/screens.h"
#include "shell/slideshow.h"
#include "index/thumbnail_index.h"
#include "index/thumbnails.h"
#include "shell/viewer.h"
#include "view/colour_offsets.h"
#include "view/status_line.h"
#include "view/view_state.h"

// Tests in one process share these globals, so whatever is not reset here carries over and makes
// results depend on the order of the tests. New global state in the program needs a line here too.
void ResetMachine() {
    PlatformResetForTest();
    ReleaseLoad();
    ResetLoadState();
    viewState = ViewState{};
    displayInfo = DisplayInfo{};
    for (PaletteEntry& entry : palette) entry = PaletteEntry{};
    for (int32_t& colour : remapTable) colour = 0;
    colourMapBuilt = 0;
    ResetColourOffsets();
    mousePresent = 0;
    // Only the first byte is cleared, which is enough for an empty path; the rest of the buffer
    // keeps its old characters.
    imagePath[0] = 0;
    workFilePath[0] = 0;
    ResetImageList();
    ResetViewerOptions();
    ResetStatusLine();
    ResetSlideshow();
    ResetThumbnails();
    ResetThumbnailIndex();
    ResetMarks();
    loadOffScreen = 0;
}

namespace {
// Stays empty until the first ScratchDir call, so a process that needs no scratch files creates
// and removes nothing.
std::string scratchRoot;
void RemoveScratch() {
    if (!scratchRoot.empty()) {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving an exit handler
        // would end the process through terminate.
        std::filesystem::remove_all(scratchRoot, ignored);
    }
}
}  // namespace

std::string ScratchDir() {
    if (scratchRoot.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/viewer-test-XXXXXX";
        // mkdtemp writes the generated name over the X characters in place, so it needs a writable
        // buffer with its own NUL.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data())) abort();
        scratchRoot = buffer.data();
        atexit(RemoveScratch);
    }
    static int counter = 0;
    std::string dir = scratchRoot + "/" + std::to_string(++counter);
    std::filesystem::create_directories(dir);
    return dir;
}

// Each call takes a new directory, so the same name can be written twice without a clash. The
// stream is closed on return, and the file is complete by the time the caller has its path.
std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file that cannot be opened gives the same empty result as an empty one, and a read error keeps
// the bytes read up to then.
std::vector<uint8_t> ReadDosFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    uint16_t handle = 0;
    if (DosOpenFile(path.c_str(), DosAccessRead, &handle) != 0) return bytes;
    uint8_t block[4096];
    uint16_t done = 0;
    while (DosReadFile(handle, block, sizeof block, &done) == 0 && done > 0) bytes.insert(bytes.end(), block, block + done);
    DosCloseFile(handle);
    return bytes;
}

// The mode is set first, so a refusal returns before displayInfo is touched. Otherwise the mode is
// entered as forced, and the result is true only if ChooseVideoMode settles on that same mode.
bool ShowMode(int16_t mode) {
    if (_setvideomode(mode) == 0) return false;
    displayInfo.forced = 1;
    displayInfo.currentMode = static_cast<uint16_t>(mode);
    return ChooseVideoMode() == mode;
}

std::vector<std::vector<uint8_t>> StoredRows() {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < imageInfo.height; ++y) {
        const uint8_t* row = FetchStoredRow(static_cast<uint16_t>(y));
        // Copies one byte per pixel, width bytes in all, so the result does not depend on how long
        // the fetched pointer stays valid.
        rows.emplace_back(row, row + imageInfo.width);
    }
    return rows;
}

void SetImagePaths(const std::string& image, const std::string& workFile) {
    snprintf(imagePath, sizeof imagePath, "%s", image.c_str());
    snprintf(workFilePath, sizeof workFilePath, "%s", workFile.c_str());
}

namespace {
// Stops at end of file and on an error alike, so a descriptor of -1 yields an empty string.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    return text;
}
}  // namespace

ProcessResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int timeoutSeconds) {
    ProcessResult result;
    std::string program = name.find('/') == std::string::npos ? BinaryPath(name) : name;
    // Output goes to files and not to pipes: the parent reads nothing until the child has ended,
    // and a full pipe would block the child until the timeout.
    std::string outPath = ScratchDir() + "/stdout";
    // Cuts off the six letters of "stdout" so that both files share one directory; a second
    // ScratchDir call would make another.
    std::string errPath = outPath.substr(0, outPath.size() - 6) + "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("DOSPC_DISPLAY", "headless", 1);
        for (const std::string& entry : env) {
            // Splits at the first "=", so a value may contain more of them. The entries are set
            // after DOSPC_DISPLAY and can therefore override it.
            size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers, one of which would delete
        // the scratch tree the parent is still using.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The second waitpid blocks until the killed child is reaped, so status is valid below
            // and comes out as 128 + 9 = 137.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << name << " did not end within " << timeoutSeconds << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    int fd = open(outPath.c_str(), O_RDONLY);
    result.out = ReadAll(fd);
    close(fd);
    fd = open(errPath.c_str(), O_RDONLY);
    result.err = ReadAll(fd);
    close(fd);
    return result;
}

std::string CorpusPath(const std::string& relative) {
    std::string path = std::string(CORPUS_DIR) + "/" + relative;
    return std::filesystem::exists(path) ? path : std::string();
}

std::vector<std::string> CorpusFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::string root = CorpusPath(folder);
    if (root.empty()) return files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) files.push_back(entry.path().string());
    // A directory is listed in no fixed order; sorting makes the runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::string BinaryPath(const std::string& name) { return std::string(BINARY_DIR) + "/" + name; }

#include <png.h>

Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer from it: three
    // bytes per pixel here. Width and height are copied only after the whole read succeeds, so a
    // damaged file leaves width 0.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // Red 20, green 30, blue 40 becomes 0x141E28.
        picture.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return picture;
}

// With an empty list and directory /d, "Space shot Esc" becomes "Space shot:/d/shot0.png Esc".
// Numbers come from the length of *paths, so a second call with the same list continues them. A
// token that already reads "shot:..." passes through unchanged.
std::string KeysWithShots(const std::string& script, const std::string& dir, std::vector<std::string>* paths) {
    std::string keys;
    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find(' ', start);
        if (end == std::string::npos) end = script.size();
        std::string token = script.substr(start, end - start);
        if (token == "shot") {
            paths->push_back(dir + "/shot" + std::to_string(paths->size()) + ".png");
            token = "shot:" + paths->back();
        }
        // Repeated or trailing spaces produce empty tokens, which are dropped here.
        if (!token.empty()) keys += (keys.empty() ? "" : " ") + token;
        start = end + 1;
    }
    return keys;
}

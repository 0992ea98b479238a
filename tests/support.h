#pragma once
// Shared helpers of the test suites: a clean machine per test, scratch files, and
// runs of the built programs as separate processes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Platform, load records, view and shell state back to the start, headless.
void ResetMachine();

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
};

// A fresh directory under the host's temporary directory, removed at process exit.
std::string ScratchDir();
std::string WriteScratchFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// A file as the program sees it, read through the DOS calls: its work file has no host name.
std::vector<uint8_t> ReadDosFile(const std::string& path);

// Sets a video mode as a function key does and fills DisplayInfo through the forced
// mode choice; false when the adapter refuses the mode.
bool ShowMode(int16_t mode);

// Every stored row of the loaded image, read back as the view reads it.
std::vector<std::vector<uint8_t>> StoredRows();

// Points the shell's path buffers at an image (and a work directory) for LoadImage.
void SetImagePaths(const std::string& image, const std::string& workFile);

struct ProcessResult {
    int status = -1;          // exit status, or 128 + signal
    std::string out;          // standard output, byte for byte
    std::string err;
};
// Runs a built program (BINARY_DIR/name) with arguments and extra environment
// entries ("NAME=value"); DOSPC_DISPLAY=headless unless the entries say otherwise.
ProcessResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, int timeoutSeconds = 60);

std::string CorpusPath(const std::string& relative);   // "" when the corpus is absent
// The files of a corpus folder, sorted by name; none when it is absent.
std::vector<std::string> CorpusFiles(const std::string& folder);
std::string BinaryPath(const std::string& name);

// A PNG read back as 0x00RRGGBB pixels, rows top first; width 0 when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool operator==(const Picture& other) const = default;
};
Picture ReadPng(const std::string& path);

// A key script in which each "shot" token stands for a fresh screenshot in dir: the
// script as DOSPC_KEYS takes it, and the shots' paths in order in *paths.
std::string KeysWithShots(const std::string& script, const std::string& dir, std::vector<std::string>* paths);

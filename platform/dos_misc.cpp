// The rest of DOS: interrupt vectors, the console, version, idle, the C library's
// temporary names, EXEC and exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// Until a program installs its own, the critical-error routine is DOS's: a message
// and "Abort". The message goes to standard error, so that standard output holds only
// what the program wrote.
uint8_t DefaultCriticalErrorRoutine() {
    static const char message[] = "Device error: program ended (Abort)\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) return 2;
    return 2;
}

struct DosState {
    CriticalErrorRoutine criticalError = DefaultCriticalErrorRoutine;
    void (*terminateCleanup)() = nullptr;
    uint16_t version = 0x1606;   // 6.22: major low, minor high
    uint16_t tempCounter = 1;
    std::string console;         // every byte written to standard output
    int idleCalls = 0;           // idle calls since the picture last changed
    uint32_t idleGeneration = 0; // the screen's generation at the last idle call
    std::string faultOperation;  // the device fault the critical-error routine last saw
    std::string faultPath;
};
DosState dos;

// "6.22" -> 6 and 22; "3.1" is 3.10, as DOS counts minor versions in hundredths.
uint16_t ParseVersion(const std::string& text) {
    int major = atoi(text.c_str());
    int minor = 0;
    size_t dot = text.find('.');
    if (dot != std::string::npos) {
        std::string digits = text.substr(dot + 1);
        minor = atoi(digits.c_str());
        if (digits.size() == 1) minor *= 10;
    }
    return static_cast<uint16_t>((major & 0xFF) | ((minor & 0xFF) << 8));
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        length -= static_cast<size_t>(done);
    }
}

// The idle call's waits, in milliseconds. While the picture is changing the wait is
// short, so that the front end keeps its frames coming; once nothing has been drawn
// since the previous idle call the program is only asking for a key, and the front end
// blocks until input comes, waking at most once a second.
constexpr int IdleWaitMs = 10;
constexpr int IdleBlockMs = 1000;

}  // namespace

void DosMiscReset() {
    dos = DosState{};
    dos.version = ParseVersion(settings.dosVersion);
}

// --- Interrupt vectors --------------------------------------------------------------

uint32_t ReadInterruptVector(uint8_t number) {
    switch (number) {
    case 0x33: return MouseDriverPresent() ? 0xC8000010u : 0;
    case 0x24: return dos.criticalError ? 0xF000E000u : 0;
    default: return 0xF000FF53u;   // the BIOS's IRET
    }
}

CriticalErrorRoutine DosGetCriticalErrorVector() { return dos.criticalError; }

void DosSetCriticalErrorVector(CriticalErrorRoutine routine) { dos.criticalError = routine; }

void DosSetTerminateCleanup(void (*routine)()) { dos.terminateCleanup = routine; }

void RunTerminateCleanup() {
    void (*cleanup)() = dos.terminateCleanup;
    dos.terminateCleanup = nullptr;
    if (cleanup) cleanup();
}

void NoteDeviceFault(const char* operation, const char* path) {
    dos.faultOperation = operation;
    dos.faultPath = path;
}

// The routine answered "terminate": the program ends inside the failing call, and says
// on standard error which call failed on which file.
void EndProgramOnCriticalError() {
    if (!dos.faultOperation.empty()) {
        char quoted[4096];
        if (dos.faultPath == "-") snprintf(quoted, sizeof quoted, "standard input");
        else DosQuoteName(dos.faultPath.c_str(), quoted, sizeof quoted);
        std::string line = std::string(program_invocation_short_name) + ": " + quoted + ": device error on " +
                           dos.faultOperation + " (" + strerror(EIO) + "); the program was ended\n";
        DosWriteStandardHandle(2, line.c_str(), static_cast<uint16_t>(line.size()));
    }
    PlatformStop();
    _exit(CriticalErrorExitStatus);
}

// --- Version and idle -----------------------------------------------------------------

uint32_t DosGetTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100) +
           static_cast<uint32_t>(now.tv_nsec / 10000000);
}

uint16_t DosVersion() { return dos.version; }

uint16_t DosTrueVersion() { return (dos.version & 0xFF) >= 5 ? dos.version : 0; }

void DosPollInput() { ActiveFrontEnd()->wait(0); }

void DosIdle() {
    FrontEnd* frontEnd = ActiveFrontEnd();
    frontEnd->present();
    uint32_t generation = ScreenGeneration();
    if (dos.idleCalls == 0 || generation != dos.idleGeneration) dos.idleCalls = 0;
    dos.idleGeneration = generation;
    dos.idleCalls++;
    frontEnd->wait(dos.idleCalls > 1 ? IdleBlockMs : IdleWaitMs);
}

// --- Console --------------------------------------------------------------------------

void RecordConsoleBytes(const char* text, uint16_t length) { dos.console.append(text, length); }

std::string ConsoleOutput() { return dos.console; }

void DosWriteConsole(const char* text, uint16_t length) {
    ActiveFrontEnd();
    if (!TerminalShowsScreen()) WriteAll(STDOUT_FILENO, text, length);
    RecordConsoleBytes(text, length);
    for (uint16_t i = 0; i < length; i++) TeletypeOutput(static_cast<uint8_t>(text[i]));
    PresentIfOpen();
}

int DosPrintf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return length;
    if (static_cast<size_t>(length) < sizeof small) {
        DosWriteConsole(small, static_cast<uint16_t>(length));
        return length;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    va_start(args, format);
    vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    for (int at = 0; at < length; at += 0xFFFF) {
        int part = length - at < 0xFFFF ? length - at : 0xFFFF;
        DosWriteConsole(large.data() + at, static_cast<uint16_t>(part));
    }
    return length;
}

// --- The C library's temporary names ------------------------------------------------------

int16_t DosTempName(char* buffer, uint16_t size) {
    const char* tmp = getenv("TMPDIR");
    std::string directory = tmp && *tmp ? tmp : "/tmp";
    if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    if (directory == "/") directory.clear();
    for (int tries = 0; tries < 65535; tries++) {
        dos.tempCounter = dos.tempCounter == 65535 ? 1 : static_cast<uint16_t>(dos.tempCounter + 1);
        std::string name = directory + "/" + std::to_string(dos.tempCounter);
        if (name.size() + 1 > size) return 0;
        if (DosFileExists(name.c_str())) continue;
        memcpy(buffer, name.c_str(), name.size() + 1);
        return 1;
    }
    return 0;
}

// --- Programs -----------------------------------------------------------------------------

uint16_t DosProgramPath(char* buffer, uint16_t size) {
    if (size == 0) return 0;
    ssize_t length = readlink("/proc/self/exe", buffer, size - 1u);
    if (length < 0) length = 0;
    buffer[length] = 0;
    return static_cast<uint16_t>(length);
}

// The command tail (count byte, text, CR) becomes the child's one argument.
uint16_t DosExec(const char* path, const uint8_t* commandTail) {
    struct stat status;
    if (stat(path, &status) != 0) return errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    if (!S_ISREG(status.st_mode) || access(path, X_OK) != 0) return 5;
    std::string argument(reinterpret_cast<const char*>(commandTail + 1), commandTail[0]);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 8;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return 8;
    }
    if (child == 0) {
        char* argv[] = {const_cast<char*>(path), argument.data(), nullptr};
        execv(path, argv);
        int error = errno;
        if (write(report[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    int childStatus;
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof error) return error == ENOENT ? 2 : error == ENOMEM ? 8 : 5;
    return 0;
}

void DosExit(uint8_t code) {
    fflush(nullptr);
    PlatformStop();
    exit(code);
}

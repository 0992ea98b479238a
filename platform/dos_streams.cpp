// Streams given as the image (a pipe, a FIFO, a character device, "-" for standard
// input): read once, whole, into private memory, never blocking for long so that ESC can
// stop the reading, with a progress line on the text screen when the stream is slow.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_file_layer.h"
#include "platform/machine.h"

namespace {

int WriteAllTo(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 0;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return 1;
}

std::string StreamKind(const struct stat& status) {
    if (S_ISFIFO(status.st_mode)) return "a pipe or FIFO";
    if (S_ISCHR(status.st_mode)) return "a character device";
    if (S_ISSOCK(status.st_mode)) return "a socket";
    return "a special file";
}

// --- Reading a stream ----------------------------------------------------------------

constexpr int StreamPollMs = 50;           // how long one wait for data lasts
constexpr int StreamProgressDelayMs = 300; // a stream that has not ended by then shows its progress

// The progress line over the top row of the text screen, and what it covered.
struct StreamProgress {
    bool shown = false;
    TextCell covered[80] = {};
    char text[81] = {};
};

// 1 when ESC waits, whatever was typed before it (those keys are dropped): typed ahead,
// or (once the front end is open) pressed in the window or the terminal. The ESC stays
// in the buffer.
bool EscWaiting(bool frontEndOpen) {
    if (frontEndOpen) ActiveFrontEnd()->poll();
    return KeyboardEscWaiting();
}

// "Reading standard input: 1.2 MB" on the top line of the text screen, once the stream
// has been read for a moment; the front end opens for it.
void ShowStreamProgress(const char* path, uint64_t total, int64_t elapsedMs, StreamProgress* progress) {
    if (!progress->shown) {
        if (elapsedMs < StreamProgressDelayMs) return;
        ActiveFrontEnd();
        progress->shown = true;
        if (video.mode->mode == 3) memcpy(progress->covered, video.text, sizeof progress->covered);
    }
    char amount[32];
    if (total < (1u << 20)) snprintf(amount, sizeof amount, "%u KB", static_cast<unsigned>(total >> 10));
    else snprintf(amount, sizeof amount, "%.1f MB", static_cast<double>(total) / (1u << 20));
    const char* name = strcmp(path, "-") == 0 ? "standard input" : LastComponent(path);
    char text[81];
    int room = 80 - static_cast<int>(strlen(amount)) - 10;   // "Reading " and ": "
    snprintf(text, sizeof text, "Reading %.*s: %s", room, name, amount);
    if (strcmp(text, progress->text) == 0) return;
    memcpy(progress->text, text, sizeof text);
    if (video.mode->mode == 3) {
        size_t length = strlen(text);
        for (size_t column = 0; column < 80; ++column)
            video.text[column] = TextCell{static_cast<uint8_t>(column < length ? text[column] : ' '), 0x07};
        ScreenChanged();
    }
    ActiveFrontEnd()->present();
}

void EndStreamProgress(StreamProgress* progress) {
    if (!progress->shown) return;
    if (video.mode->mode == 3) {
        memcpy(video.text, progress->covered, sizeof progress->covered);
        ScreenChanged();
    }
    ActiveFrontEnd()->present();
}

// Reads a stream to its end into a private copy; the copy's descriptor, or -1 with the
// DOS error in *error. A FIFO that nobody writes to is given a moment for a writer. The
// reading never blocks for longer than a moment, so that ESC can stop it.
int ReadStream(int source, const struct stat& status, bool console, const char* path, StreamProgress* progress,
               uint16_t* error) {
    if (isatty(source)) {
        *error = Refuse(ErrorAccessDenied, "not a regular file: a terminal (give the image as a file, a pipe or '-' with input redirected)");
        return -1;
    }
    int copy = CreateCopyFile();
    if (copy < 0) {
        *error = DosError(errno, nullptr);
        return -1;
    }
    std::vector<uint8_t> block(1 << 16);
    uint64_t total = 0;
    bool writerSeen = console || !S_ISFIFO(status.st_mode);
    // A FIFO opened by its name does not block, and so tells a missing writer (end of data)
    // from a writer that has sent nothing yet; standard input may block, so it is read only
    // when data or its end waits.
    bool blocking = (fcntl(source, F_GETFL) & O_NONBLOCK) == 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (EscWaiting(progress->shown)) {
            close(copy);
            *error = Refuse(DosErrorStopped, "reading stopped by ESC");
            return -1;
        }
        ShowStreamProgress(path, total, elapsed, progress);
        // Once the progress shows, the wait for data is the front end's wait for input,
        // where the key script delivers its tokens as at any other wait of the program.
        struct pollfd wanted = {source, POLLIN, 0};
        int ready = poll(&wanted, 1, progress->shown ? 0 : StreamPollMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && progress->shown) ActiveFrontEnd()->wait(StreamPollMs);
        if (ready == 0 && blocking) continue;
        ssize_t n = read(source, block.data(), block.size());
        if (n > 0) {
            writerSeen = true;
            total += static_cast<uint64_t>(n);
            if (total > DosStreamLimit) {
                char limitText[160];
                snprintf(limitText, sizeof limitText,
                         "not a regular file, and larger than %u MB, the most read from %s",
                         static_cast<unsigned>(DosStreamLimit >> 20), StreamKind(status).c_str());
                close(copy);
                *error = Refuse(ErrorAccessDenied, limitText);
                return -1;
            }
            if (!WriteAllTo(copy, block.data(), static_cast<size_t>(n))) {
                *error = DosError(errno ? errno : ENOSPC, nullptr);
                close(copy);
                return -1;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            writerSeen = true;
            continue;
        }
        if (n < 0) {
            *error = DosError(errno, nullptr);
            close(copy);
            return -1;
        }
        // End of data; a FIFO opened before its writer reads as ended, so wait a little.
        if (!writerSeen && elapsed < DosFifoWriterWaitMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        break;
    }
    if (total == 0) {
        char emptyText[120];
        snprintf(emptyText, sizeof emptyText, "not a regular file: %s that gave no data (empty)",
                 StreamKind(status).c_str());
        close(copy);
        *error = Refuse(ErrorAccessDenied, emptyText);
        return -1;
    }
    return copy;
}

}  // namespace

int CopyStream(int source, const struct stat& status, bool console, const char* path, uint16_t* error) {
    StreamProgress progress;
    int copy = ReadStream(source, status, console, path, &progress, error);
    EndStreamProgress(&progress);
    return copy;
}

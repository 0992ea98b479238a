#include <unistd.h>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

char heldError[8192];
size_t heldLength = 0;

void WriteAllTo(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done <= 0) return;
        text += done;
        length -= static_cast<size_t>(done);
    }
}

}  // namespace

void DosWriteStandardHandle(uint16_t handle, const char* text, uint16_t length) {
    if (handle != 2) {
        RecordConsoleBytes(text, length);
        WriteAllTo(STDOUT_FILENO, text, length);
        return;
    }
    if (TerminalShowsScreen()) {
        // Kept for the terminal as it is after the viewer; what does not fit is dropped.
        size_t room = sizeof heldError - heldLength;
        size_t take = length < room ? length : room;
        for (size_t i = 0; i < take; ++i) heldError[heldLength + i] = text[i];
        heldLength += take;
        return;
    }
    WriteAllTo(STDERR_FILENO, text, length);
}

void FlushHeldStandardError() {
    WriteAllTo(STDERR_FILENO, heldError, heldLength);
    heldLength = 0;
}

#include <unistd.h>

#include "platform/dos.h"
#include "platform/machine.h"

void DosWriteStandardHandle(uint16_t handle, const char* text, uint16_t length) {
    int fd = handle == 2 ? STDERR_FILENO : STDOUT_FILENO;
    if (fd == STDOUT_FILENO) RecordConsoleBytes(text, length);
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done <= 0) return;
        text += done;
        length = static_cast<uint16_t>(length - done);
    }
}

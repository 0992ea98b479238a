// Handles 0, 1 and 2 of the host process: kept taken from start, written straight to the
// host's streams for usage texts and one-line diagnostics, and the quoting of file names
// in those lines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// Lines for standard error while the terminal shows the screen: a few with long quoted
// names fit.
char heldError[32768];
size_t heldLength = 0;

void WriteAllTo(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, text, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text += done;
        length -= static_cast<size_t>(done);
    }
}

// Code points that reorder or break the text around them on a terminal: the bidirectional
// embeddings and overrides (U+202A to U+202E), the isolates (U+2066 to U+2069), and the
// line and paragraph separators (U+2028, U+2029).
bool IsLayoutControl(uint32_t code) {
    return (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// Length of the UTF-8 sequence at text that stands for a printable character (U+00A0
// and up, no C1 control, no layout control), else 0.
int PrintableSequence(const unsigned char* text) {
    int length = text[0] >= 0xC2 && text[0] <= 0xDF   ? 2
                 : text[0] >= 0xE0 && text[0] <= 0xEF ? 3
                 : text[0] >= 0xF0 && text[0] <= 0xF4 ? 4
                                                      : 0;
    if (length == 0) return 0;
    uint32_t code = text[0] & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (IsLayoutControl(code)) return 0;
    return code >= 0xA0 ? length : 0;
}

}  // namespace

void ReserveStandardDescriptors() {
    // A descriptor closed at start would be the next file's: the work file would become
    // standard error, and a warning would be written over its rows.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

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
        memcpy(heldError + heldLength, text, take);
        heldLength += take;
        return;
    }
    WriteAllTo(STDERR_FILENO, text, length);
}

void FlushHeldStandardError() {
    WriteAllTo(STDERR_FILENO, heldError, heldLength);
    heldLength = 0;
}

void DosQuoteName(const char* name, char* out, uint32_t size) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(name);
    bool plain = true;
    for (size_t i = 0; text[i] != 0;) {
        if (text[i] >= 0x20 && text[i] < 0x7F) i++;
        else if (int length = PrintableSequence(text + i)) i += static_cast<size_t>(length);
        else {
            plain = false;
            break;
        }
    }
    // The quoted characters one after the other, and where each ends, so that a cut
    // never splits an escape or a character.
    std::string body;
    std::vector<size_t> ends;
    for (size_t i = 0; text[i] != 0;) {
        unsigned char c = text[i];
        int length = c >= 0x20 && c < 0x7F ? 1 : PrintableSequence(text + i);
        if (!plain && (c == '\\' || c == '\'')) {
            body += '\\';
            body += static_cast<char>(c);
        } else if (length > 0) {
            body.append(name + i, static_cast<size_t>(length));
        } else {
            char escape[8];
            snprintf(escape, sizeof escape, "\\%03o", c);
            body += escape;
            length = 1;
        }
        i += static_cast<size_t>(length > 0 ? length : 1);
        ends.push_back(body.size());
    }
    const std::string open = plain ? "" : "$'";
    const std::string close = plain ? "" : "'";
    const std::string cut = "\xE2\x80\xA6";   // U+2026, the ellipsis
    std::string quoted;
    if (open.size() + body.size() + close.size() < size) {
        quoted = open + body + close;
    } else {
        size_t room = size - 1 - open.size() - close.size() - cut.size();
        size_t headRoom = room / 2, tailRoom = room - headRoom;
        size_t headEnd = 0, tailStart = body.size();
        for (size_t end : ends)
            if (end <= headRoom) headEnd = end;
        for (size_t piece = ends.size(); piece > 0; --piece) {
            size_t start = piece >= 2 ? ends[piece - 2] : 0;
            if (body.size() - start > tailRoom) break;
            tailStart = start;
        }
        quoted = open + body.substr(0, headEnd) + cut + body.substr(tailStart) + close;
    }
    memcpy(out, quoted.c_str(), quoted.size() + 1);
}

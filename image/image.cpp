// The image's records and the load's vocabulary: result codes and their words, the
// reason a load notes.
#include "image/image.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"

// Defines the records a load fills and turns its outcomes into words. A status code maps to fixed
// text through two switches, while a specific reason is formatted into one shared buffer. A failed
// file call first has its cause chosen from the DOS error and the host's text, then goes through
// that same formatter.
ImageInfo imageInfo;
PaletteEntry palette[256];
int32_t remapTable[16];
const char* loadWorkPathProblem = "no free name for it";
uint16_t loadOffScreen = 0;

static_assert(sizeof(PaletteEntry) == 3, "the DAC block load reads the palette as packed bytes");

const char* LoadStatusName(LoadStatus status) {
    switch (status) {
        case LoadContinue: return "LoadContinue";
        case LoadDone: return "LoadDone";
        case LoadFailed: return "LoadFailed";
        case LoadBadFile: return "LoadBadFile";
        case LoadNoMemory: return "LoadNoMemory";
        case LoadCannotOpen: return "LoadCannotOpen";
        case LoadEmptyFile: return "LoadEmptyFile";
        case LoadNoVideoMode: return "LoadNoVideoMode";
        case LoadAborted: return "LoadAborted";
        default: return "LoadStatus?";
    }
}

// LoadContinue and LoadDone are not failures and have no words here, so they fall to the default
// text.
const char* LoadStatusText(LoadStatus status) {
    switch (status) {
        case LoadFailed: return "the image cannot be decoded or stored";
        case LoadBadFile: return "not a " IMAGE_FORMAT_NAMES " image this viewer can show";
        case LoadNoMemory: return "not enough memory";
        case LoadCannotOpen: return "the file cannot be opened or read";
        case LoadEmptyFile: return "the file is empty";
        case LoadNoVideoMode: return "no video mode of this adapter can show the image";
        case LoadAborted: return "loading cancelled";
        default: return "unknown failure";
    }
}

char loadReason[LoadReasonQuotedMax + 512];

// Text beyond the buffer is cut and still terminated. The arguments must not point into
// loadReason, which is being written while they are read.
void NoteLoadReason(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(loadReason, sizeof loadReason, format, arguments);
    va_end(arguments);
}

void NoteFileFailure(const char* what, uint16_t dosError) {
    const char* host = DosExtendedErrorText();
    const char* gap = what[0] ? ": " : "";
    // "Access denied" is the host's refusal, or the DOS layer's own for what is no file
    // it can read (a stream it refused, a directory, a terminal): its words say more.
    bool refused = host[0] == 0 || strcmp(host, strerror(EACCES)) == 0 || strcmp(host, strerror(EPERM)) == 0;
    // Codes 2 and 3 win over the host's text. Code 5 with host text "Is a directory" leaves
    // refused false and gives that text; with empty host text it gives "permission denied".
    const char* cause = dosError == 2                ? "no such file"
                        : dosError == 3              ? "no such file or directory"
                        : dosError == 5 && refused   ? "permission denied"
                        : host[0]                    ? host
                                                     : "cannot be opened or read";
    NoteLoadReason("%s%s%s", what, gap, cause);
}

namespace {

uint8_t FoldLetter(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

}  // namespace

// Compares exactly count bytes without stopping at a terminator, so both sides must hold that
// many; a count of 0 gives 1.
int16_t SameLettersFolded(const uint8_t* bytes, const char* text, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        if (FoldLetter(bytes[i]) != FoldLetter(static_cast<uint8_t>(text[i]))) return 0;
    }
    return 1;
}

#pragma once
// The image being loaded or viewed and the load's shared vocabulary: its result codes,
// the reason it notes, the palette. Below the driver and the decoders, which both use it.
#include <cstdint>

#include "platform/dos.h"

// The result of a load, of a batch and of every decoder operation: one of the codes
// below.
using LoadStatus = int16_t;
enum : LoadStatus {
    LoadContinue = 0,     // a batch was decoded and rows remain
    LoadDone = 1,         // the last row has been stored
    LoadFailed = 2,       // cannot be decoded or stored
    LoadBadFile = 100,    // not a usable image
    LoadNoMemory = 101,
    LoadCannotOpen = 102,
    LoadEmptyFile = 103,
    LoadNoVideoMode = 104,
    LoadAborted = 105,    // ESC during the load
};
const char* LoadStatusName(LoadStatus status);
const char* LoadStatusText(LoadStatus status);   // the reason in words, for standard error

// What the load found wrong, in words for standard error: why it failed, or what was
// damaged in an image that is shown all the same. Empty when nothing was noted; a later
// note replaces an earlier one, as a later status does. Names in it are quoted
// (DosQuoteName), cut to fit in the middle.
constexpr uint16_t LoadReasonQuotedMax = 2048;   // a name's share of the reason
extern char loadReason[LoadReasonQuotedMax + 512];
void NoteLoadReason(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Notes why a DOS call on a file failed: "no such file", "permission denied", ...
void NoteFileFailure(const char* what, uint16_t dosError);

// The formats the viewer reads, named in its messages.
#define IMAGE_FORMAT_NAMES "GIF, BMP, PCX, PNG or JPEG"

enum : uint16_t { FormatNone = 0, FormatGif = 1, FormatBmp = 2, FormatPcx = 4, FormatPng = 8, FormatJpeg = 16 };

struct ImageInfo {
    uint16_t format = FormatNone;
    int16_t width = 0;
    int16_t height = 0;
    int16_t bitsPerPixel = 0;
    // The file's own depth, as the status line names it: bitsPerPixel as the header gave
    // it, before a decoder counts the image as deep as the display (an animation's frames).
    int16_t fileBits = 0;
    uint16_t fileRowBytes = 0;    // bytes of one row in the image file
    uint16_t rowLength = 0;       // bytes of one row in the store: the width
    uint32_t fileLength = 0;
    uint32_t pixelDataOffset = 0;
    uint16_t currentRow = 0;      // the row the decoder delivers next, 0 = top
    uint32_t frameCount = 0;      // images in the file: 0 none (nothing is stored), 1 a still
    // The size the video mode is chosen for: the image's, or the logical screen's of a
    // GIF whose image brings no colour table of its own.
    int16_t modeWidth = 0;
    int16_t modeHeight = 0;
    // The camera's orientation of a photo (EXIF, 1 to 8; decode/exif_orientation.h says
    // how to turn the stored rows upright): 1 for rows as they are to be seen.
    uint16_t orientation = 1;
};
extern ImageInfo imageInfo;

struct PaletteEntry { uint8_t red, green, blue; };   // 6-bit components, DAC order
extern PaletteEntry palette[256];
// 0x00BBGGRR colours for _remapallpalette, written by the decoders and the colour keys.
extern int32_t remapTable[16];

// References to the caller's two path buffers, the image file and the work file. The
// shell's point at its own; a load only reads them.
extern const char* loadImagePath;
extern const char* loadWorkPath;
// Why the work-file path is empty, when the shell could not build one ("no free name for
// it"); the load then cannot create the work file and says so.
extern const char* loadWorkPathProblem;

// 1 while a load makes a picture off the screen (a thumbnail): the load sets no mode and
// draws no progress, takes the display to have 256 colours so that the rows keep the
// image's own colour indices, and stops with LoadAborted, leaving the key waiting, as soon
// as any key waits.
extern uint16_t loadOffScreen;
// Loads begun since the program started (each reset of the load state counts one), so
// that what is kept for the picture of one load can tell when another has begun.
extern uint32_t loadsStarted;

// 1 when the first count bytes equal text with the letters A to Z taken in either case.
int16_t SameLettersFolded(const uint8_t* bytes, const char* text, int16_t count);

// The Super VGA: its VESA BIOS extensions (controller and mode information, mode set,
// the window at A000h and its bank switch), its video memory and its pixel formats.
#include <cstring>

#include "platform/bios.h"
#include "platform/machine.h"

alignas(64) uint8_t superVgaMemory[SuperVgaMemoryBytes];

namespace {

// The bytes from the start of the memory that may hold something other than 0. The
// memory starts out cleared, so a run's first Super VGA mode set clears nothing.
int32_t writtenBytes = 0;

void NoteWritten(int32_t end) {
    if (end > writtenBytes) writtenBytes = end < SuperVgaMemoryBytes ? end : SuperVgaMemoryBytes;
}

constexpr uint16_t WindowSegment = 0xA000;
constexpr int32_t WindowBytes = 65536;

// The red, green and blue fields of a direct-colour pixel: size and position in bits.
struct ColourFields {
    uint8_t redSize, redPosition, greenSize, greenPosition, blueSize, bluePosition, spareSize, sparePosition;
};
ColourFields FieldsOf(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return {8, 16, 8, 8, 8, 0, 0, 0};
    default: return {};
    }
}

// An 8-bit component cut to `size` bits, and a field of `size` bits widened to 8 with
// its top bits repeated below (so that the largest value is 255).
uint32_t Narrow(uint32_t component, int size) { return component >> (8 - size); }
uint32_t Widen(uint32_t field, int size) {
    return size >= 8 ? field : (field << (8 - size)) | (field >> (2 * size - 8));
}

int SuperVgaPresent() { return video.kind == AdapterKind::SuperVga; }

// The bytes of each plane a window position may reach: the memory, shared by four
// planes in the 16-colour modes.
int32_t WindowReach() {
    return video.mode->planes == 0 ? VideoMemoryBytes() : VideoMemoryBytes() / 4;
}

int32_t WindowAddress(uint16_t offset) { return int32_t{video.window.position} * WindowBytes + offset; }

// The card's modes, for the controller information: every VESA mode it knows.
const uint16_t* ModeList() {
    static uint16_t list[32];
    int n = 0;
    for (int mode = 0x100; mode <= 0x11B && n < 31; mode++)
        if (FindMode(mode) && AdapterKnowsMode(mode)) list[n++] = static_cast<uint16_t>(mode);
    list[n] = 0xFFFF;
    return list;
}

}  // namespace

// --- Pixels ------------------------------------------------------------------------------

uint32_t DirectPixelColour(uint32_t value) {
    ColourFields f = FieldsOf(video.mode->bitsPerPixel);
    uint32_t red = Widen((value >> f.redPosition) & ((1u << f.redSize) - 1), f.redSize);
    uint32_t green = Widen((value >> f.greenPosition) & ((1u << f.greenSize) - 1), f.greenSize);
    uint32_t blue = Widen((value >> f.bluePosition) & ((1u << f.blueSize) - 1), f.blueSize);
    return red << 16 | green << 8 | blue;
}

uint32_t DirectPixelOf(uint32_t rgb) {
    ColourFields f = FieldsOf(video.mode->bitsPerPixel);
    return Narrow((rgb >> 16) & 0xFF, f.redSize) << f.redPosition |
           Narrow((rgb >> 8) & 0xFF, f.greenSize) << f.greenPosition | Narrow(rgb & 0xFF, f.blueSize) << f.bluePosition;
}

uint32_t PixelOfColourIndex(int index) {
    if (!IsDirectColour(video.mode)) return static_cast<uint32_t>(index);
    return DirectPixelOf(ExpandDac(index & 0xFF));
}

int SuperVgaPixel(int x, int y) {
    const ModeInfo* mode = video.mode;
    if (mode->planes != 0) {
        int offset = y * mode->bytesPerLine + (x >> 3);
        int bit = 7 - (x & 7);
        int value = 0;
        for (int p = 0; p < mode->planes; p++) value |= ((PlaneBase(p)[offset] >> bit) & 1) << p;
        return value;
    }
    const uint8_t* pixel = superVgaMemory + y * mode->bytesPerLine + x * mode->bytesPerPixel;
    uint32_t value = pixel[0];
    if (mode->bytesPerPixel >= 2) value |= uint32_t{pixel[1]} << 8;
    if (mode->bytesPerPixel == 3) value |= uint32_t{pixel[2]} << 16;
    return static_cast<int>(value & static_cast<uint32_t>(mode->colours - 1));
}

void StoreSuperVgaPixel(int x, int y, uint32_t value) {
    const ModeInfo* mode = video.mode;
    if (mode->planes != 0) {
        int offset = y * mode->bytesPerLine + (x >> 3);
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        for (int p = 0; p < mode->planes; p++) {
            uint8_t* byte = PlaneBase(p) + offset;
            if (value & (1u << p)) *byte |= bit;
            else *byte &= static_cast<uint8_t>(~bit);
        }
        return;
    }
    uint8_t* pixel = superVgaMemory + y * mode->bytesPerLine + x * mode->bytesPerPixel;
    pixel[0] = static_cast<uint8_t>(value);
    if (mode->bytesPerPixel >= 2) pixel[1] = static_cast<uint8_t>(value >> 8);
    if (mode->bytesPerPixel == 3) pixel[2] = static_cast<uint8_t>(value >> 16);
}

void ClearSuperVgaMemory() {
    memset(superVgaMemory, 0, static_cast<size_t>(writtenBytes));
    writtenBytes = 0;
}

// The graphics library and the text services draw inside the mode's picture: each of
// its planes' rows, or its packed rows.
void NoteSuperVgaModeReach(const ModeInfo* mode) {
    int32_t rows = int32_t{mode->bytesPerLine} * mode->height;
    NoteWritten(mode->planes == 0 ? rows : (mode->planes - 1) * SuperVgaPlaneBytes + rows);
}

// --- The window at A000h ------------------------------------------------------------------

// The 16-colour modes read and write each plane as the VGA does (latches, map mask, bit
// mask, write mode 0); the packed modes read and write the memory's bytes.
uint8_t WindowRead(uint16_t offset) {
    int32_t address = WindowAddress(offset);
    if (address >= WindowReach()) return 0xFF;
    if (video.mode->planes == 0) return superVgaMemory[address];
    for (int p = 0; p < 4; p++) video.latch[p] = PlaneBase(p)[address];
    return video.latch[video.gfx.readMapSelect & 3];
}

void WindowWrite(uint16_t offset, uint8_t value) {
    int32_t address = WindowAddress(offset);
    if (address >= WindowReach()) return;
    if (video.mode->planes == 0) {
        superVgaMemory[address] = value;
        NoteWritten(address + 1);
        return;
    }
    NoteWritten(3 * SuperVgaPlaneBytes + address + 1);
    uint8_t mask = video.gfx.bitMask;
    uint8_t bits = value & mask;
    for (int p = 0; p < 4; p++)
        if (video.seq.mapMask & (1u << p))
            PlaneBase(p)[address] = static_cast<uint8_t>(bits | (video.latch[p] & ~mask));
}

void WindowCopy(uint16_t offset, const uint8_t* data, uint16_t count) {
    int32_t address = WindowAddress(offset);
    if (video.mode->planes == 0) {
        int32_t room = WindowReach() - address;
        if (room <= 0) return;
        int32_t length = count < room ? count : room;
        memcpy(superVgaMemory + address, data, static_cast<size_t>(length));
        NoteWritten(address + length);
        return;
    }
    for (uint32_t i = 0; i < count; i++) WindowWrite(static_cast<uint16_t>(offset + i), data[i]);
}

// --- VESA BIOS calls ----------------------------------------------------------------------

uint16_t VbeGetControllerInfo(VbeControllerInfo* info) {
    if (!SuperVgaPresent()) return 0x4F00;
    *info = VbeControllerInfo{};
    memcpy(info->signature, "VESA", 4);
    info->version = 0x0102;
    info->oemName = "Super VGA";
    info->capabilities = 0;
    info->modes = ModeList();
    info->totalMemory = static_cast<uint16_t>(VideoMemoryBytes() / WindowBytes);
    return VbeDone;
}

uint16_t VbeGetModeInfo(uint16_t number, VbeModeInfo* info) {
    if (!SuperVgaPresent()) return 0x4F01;
    const ModeInfo* mode = FindMode(number);
    if (!mode || !IsSuperVgaMode(mode) || !AdapterKnowsMode(number)) return VbeFailed;
    *info = VbeModeInfo{};
    int held = AdapterAcceptsMode(number);
    info->modeAttributes = static_cast<uint16_t>((held ? 0x01 : 0) | 0x02 | 0x04 | 0x08 | 0x10);
    info->winAAttributes = 0x07;
    info->winBAttributes = 0;
    info->winGranularity = 64;
    info->winSize = 64;
    info->winASegment = WindowSegment;
    info->bytesPerScanLine = static_cast<uint16_t>(mode->bytesPerLine);
    info->xResolution = static_cast<uint16_t>(mode->width);
    info->yResolution = static_cast<uint16_t>(mode->height);
    info->xCharSize = 8;
    info->yCharSize = static_cast<uint8_t>(mode->cellHeight);
    info->numberOfPlanes = mode->planes == 0 ? 1 : mode->planes;
    info->bitsPerPixel = static_cast<uint8_t>(mode->bitsPerPixel);
    info->numberOfBanks = 1;
    info->memoryModel = mode->planes != 0 ? 3 : IsDirectColour(mode) ? 6 : 4;
    info->numberOfImagePages = held ? static_cast<uint8_t>(VideoMemoryBytes() / ModeMemoryBytes(mode) - 1) : 0;
    info->reserved = 1;
    ColourFields f = FieldsOf(mode->bitsPerPixel);
    info->redMaskSize = f.redSize;
    info->redFieldPosition = f.redPosition;
    info->greenMaskSize = f.greenSize;
    info->greenFieldPosition = f.greenPosition;
    info->blueMaskSize = f.blueSize;
    info->blueFieldPosition = f.bluePosition;
    info->rsvdMaskSize = f.spareSize;
    info->rsvdFieldPosition = f.sparePosition;
    return VbeDone;
}

uint16_t VbeSetMode(uint16_t request) {
    if (!SuperVgaPresent()) return 0x4F02;
    int number = request & 0x7FFF;
    const ModeInfo* mode = FindMode(number);
    if (!mode || !AdapterAcceptsMode(number)) return VbeFailed;
    if (number != 3) ActiveFrontEnd();
    if (request & 0x8000) SetModeKeepingMemory(mode);
    else SetMode(mode);
    PresentIfOpen();
    return VbeDone;
}

uint16_t VbeGetMode(uint16_t* mode) {
    if (!SuperVgaPresent()) return 0x4F03;
    *mode = video.mode->mode;
    return VbeDone;
}

uint16_t VbeSetWindow(uint8_t window, uint16_t position) {
    if (!SuperVgaPresent()) return 0x4F05;
    if (window != 0 || int32_t{position} * WindowBytes >= WindowReach()) return VbeFailed;
    video.window.position = position;
    return VbeDone;
}

uint16_t VbeGetWindow(uint8_t window, uint16_t* position) {
    if (!SuperVgaPresent()) return 0x4F05;
    if (window != 0) return VbeFailed;
    *position = video.window.position;
    return VbeDone;
}

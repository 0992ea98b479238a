// The video adapter: modes, video memory with the EGA/VGA planes and latches, the
// sequencer and graphics-controller registers, the DAC, and the video BIOS calls.
#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/machine.h"

VideoAdapter video;

namespace {

// mode, width, height, colours, bits, planes, bytes per line, text columns, rows, cell,
// bytes per pixel
const ModeInfo modes[] = {
    {3, 640, 400, 16, 4, 0, 0, 80, 25, 16, 0},
    {6, 640, 200, 2, 1, 1, 80, 80, 25, 8, 0},
    {8, 720, 348, 2, 1, 1, 90, 90, 24, 14, 0},
    {13, 320, 200, 16, 4, 4, 40, 40, 25, 8, 0},
    {14, 640, 200, 16, 4, 4, 80, 80, 25, 8, 0},
    {15, 640, 350, 4, 2, 2, 80, 80, 25, 14, 0},
    {16, 640, 350, 16, 4, 4, 80, 80, 25, 14, 0},
    {17, 640, 480, 2, 1, 1, 80, 80, 30, 16, 0},
    {18, 640, 480, 16, 4, 4, 80, 80, 30, 16, 0},
    {19, 320, 200, 256, 8, 0, 320, 40, 25, 8, 1},
    // The VESA modes: 16 colours in four planes, 256 colours a byte a pixel, direct
    // colour in two bytes (5-5-5, 5-6-5) or three (8-8-8); 16-line character cells.
    {0x100, 640, 400, 256, 8, 0, 640, 80, 25, 16, 1},
    {0x101, 640, 480, 256, 8, 0, 640, 80, 30, 16, 1},
    {0x102, 800, 600, 16, 4, 4, 100, 100, 37, 16, 0},
    {0x103, 800, 600, 256, 8, 0, 800, 100, 37, 16, 1},
    {0x104, 1024, 768, 16, 4, 4, 128, 128, 48, 16, 0},
    {0x105, 1024, 768, 256, 8, 0, 1024, 128, 48, 16, 1},
    {0x106, 1280, 1024, 16, 4, 4, 160, 160, 64, 16, 0},
    {0x107, 1280, 1024, 256, 8, 0, 1280, 160, 64, 16, 1},
    {0x110, 640, 480, 32768, 15, 0, 1280, 80, 30, 16, 2},
    {0x111, 640, 480, 65536, 16, 0, 1280, 80, 30, 16, 2},
    {0x112, 640, 480, 16777216, 24, 0, 1920, 80, 30, 16, 3},
    {0x113, 800, 600, 32768, 15, 0, 1600, 100, 37, 16, 2},
    {0x114, 800, 600, 65536, 16, 0, 1600, 100, 37, 16, 2},
    {0x115, 800, 600, 16777216, 24, 0, 2400, 100, 37, 16, 3},
    {0x116, 1024, 768, 32768, 15, 0, 2048, 128, 48, 16, 2},
    {0x117, 1024, 768, 65536, 16, 0, 2048, 128, 48, 16, 2},
    {0x118, 1024, 768, 16777216, 24, 0, 3072, 128, 48, 16, 3},
    {0x119, 1280, 1024, 32768, 15, 0, 2560, 160, 64, 16, 2},
    {0x11A, 1280, 1024, 65536, 16, 0, 2560, 160, 64, 16, 2},
    {0x11B, 1280, 1024, 16777216, 24, 0, 3840, 160, 64, 16, 3},
};

struct AdapterInfo {
    const char* name;
    AdapterKind kind;
    int16_t memoryKb;
    uint16_t modes[28];   // graphics modes it shows, 0-terminated
};
const AdapterInfo adapters[] = {
    {"vga", AdapterKind::Vga, 256, {6, 13, 14, 16, 17, 18, 19, 0}},
    // A Super VGA: the VGA's modes and those of its VESA BIOS that its memory holds.
    {"svga", AdapterKind::SuperVga, 4096, {6, 13, 14, 16, 17, 18, 19, 0x100, 0x101, 0x102, 0x103, 0x104,
                                           0x105, 0x106, 0x107, 0x110, 0x111, 0x112, 0x113, 0x114, 0x115,
                                           0x116, 0x117, 0x118, 0x119, 0x11A, 0x11B, 0}},
    {"ega", AdapterKind::Ega, 128, {6, 13, 14, 16, 0}},
    {"ega-mono", AdapterKind::EgaMono, 128, {15, 0}},
    {"mcga", AdapterKind::Mcga, 64, {6, 17, 19, 0}},
    {"cga", AdapterKind::Cga, 16, {6, 0}},
    {"hercules", AdapterKind::Hercules, 64, {8, 0}},
    {"mda", AdapterKind::Mda, 4, {0}},   // the monochrome display adapter: text only
};
const AdapterInfo* adapter = &adapters[0];

// The 16 colours of the EGA palette and of the text attributes.
const uint8_t standardColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63},  {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

void SetDac(int index, uint8_t red, uint8_t green, uint8_t blue) {
    video.dac[index][0] = red;
    video.dac[index][1] = green;
    video.dac[index][2] = blue;
}

// The VGA BIOS's default 256 colours: the 16 standard colours, 16 greys, then nine
// rings of 24 hues (three intensities, three saturations each) and 8 blacks.
void LoadVgaDefaultColours() {
    for (int i = 0; i < 16; i++) SetDac(i, standardColours[i][0], standardColours[i][1], standardColours[i][2]);
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++) SetDac(16 + i, greys[i], greys[i], greys[i]);
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    int index = 32;
    for (const auto& l : levels) {
        // Around the ring from blue: red rises, blue falls, green rises, red falls,
        // blue rises, green falls; each step one level.
        int rgb[3] = {l[0], l[0], l[4]};
        static const struct { int component, direction; } legs[6] = {
            {0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
        for (const auto& leg : legs) {
            int level = leg.direction > 0 ? 0 : 4;
            for (int step = 0; step < 4; step++) {
                SetDac(index++, static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                       static_cast<uint8_t>(rgb[2]));
                level += leg.direction;
                rgb[leg.component] = l[level];
            }
        }
    }
    for (; index < 256; index++) SetDac(index, 0, 0, 0);
}

void LoadModeColours(const ModeInfo* mode) {
    LoadVgaDefaultColours();
    if (mode->colours == 2) {
        SetDac(1, 63, 63, 63);
    } else if (mode->colours == 4) {
        for (int i = 0; i < 4; i++) SetDac(i, static_cast<uint8_t>(21 * i), static_cast<uint8_t>(21 * i),
                                           static_cast<uint8_t>(21 * i));
    }
}

uint8_t PlaneCount() { return video.mode->planes; }

}  // namespace

const ModeInfo* FindMode(int mode) {
    for (const ModeInfo& info : modes)
        if (info.mode == mode) return &info;
    return nullptr;
}

int AdapterKnowsMode(int mode) {
    if (mode == 3) return 1;
    for (int i = 0; adapter->modes[i] != 0; i++)
        if (adapter->modes[i] == mode) return 1;
    return 0;
}

// A Super VGA mode needs the memory its picture takes.
int AdapterAcceptsMode(int mode) {
    if (!AdapterKnowsMode(mode)) return 0;
    const ModeInfo* info = FindMode(mode);
    return !IsSuperVgaMode(info) || ModeMemoryBytes(info) <= VideoMemoryBytes();
}

int32_t VideoMemoryBytes() {
    int32_t bytes = int32_t{video.memoryKb} * 1024;
    return bytes < 0 ? 0 : bytes > SuperVgaMemoryBytes ? SuperVgaMemoryBytes : bytes;
}

int AdapterHasDac() {
    return adapter->kind == AdapterKind::Vga || adapter->kind == AdapterKind::Mcga ||
           adapter->kind == AdapterKind::SuperVga;
}

void SetMode(const ModeInfo* mode) {
    memset(video.planes, 0, sizeof video.planes);
    if (IsSuperVgaMode(mode)) ClearSuperVgaMemory();
    SetModeKeepingMemory(mode);
}

void SetModeKeepingMemory(const ModeInfo* mode) {
    video.mode = mode;
    if (IsSuperVgaMode(mode)) NoteSuperVgaModeReach(mode);
    memset(video.latch, 0, sizeof video.latch);
    video.window = VideoAdapter::Window{};
    video.seq = VideoAdapter::Sequencer{};
    video.gfx = VideoAdapter::Graphics{};
    LoadModeColours(mode);
    for (TextCell& cell : video.text) cell = TextCell{' ', 0x07};
    video.cursor = VideoAdapter::Cursor{};
    ForgetWrittenText();
    GraphicsLibraryReset();
    ScreenChanged();
}

void VideoReset() {
    uint32_t generation = video.generation;
    video = VideoAdapter{};
    video.generation = generation;
    adapter = &adapters[0];
    for (const AdapterInfo& info : adapters)
        if (settings.adapter == info.name) adapter = &info;
    video.kind = adapter->kind;
    video.memoryKb = adapter->memoryKb;
    if (!settings.videoKb.empty()) video.memoryKb = static_cast<int16_t>(atoi(settings.videoKb.c_str()));
    SetMode(FindMode(3));
}

uint32_t ExpandDac(int index) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; c++) {
        uint32_t value = video.dac[index][c] & 0x3F;
        rgb = (rgb << 8) | (value << 2) | (value >> 4);
    }
    return rgb;
}

// --- Video BIOS ------------------------------------------------------------------------

// A VESA mode reads as its low byte; 4F03h tells it whole.
uint8_t VideoGetMode() { return static_cast<uint8_t>(video.mode->mode); }

void VideoSetMode(uint8_t mode) {
    const ModeInfo* info = FindMode(mode);
    if (!info || !AdapterAcceptsMode(mode)) return;
    if (mode != 3) ActiveFrontEnd();
    SetMode(info);
    PresentIfOpen();
}

void VideoLoadDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb) {
    if (!AdapterHasDac()) return;
    for (uint32_t i = 0; i < count && first + i < 256; i++)
        SetDac(static_cast<int>(first + i), rgb[3 * i] & 0x3F, rgb[3 * i + 1] & 0x3F, rgb[3 * i + 2] & 0x3F);
    ScreenChanged();
}

// The colours the registers show. An adapter without a DAC answers with the colours of
// its own palette, which its colour registers hold here too.
void VideoReadDacBlock(uint16_t first, uint16_t count, uint8_t* rgb) {
    for (uint32_t i = 0; i < count && first + i < 256; i++)
        for (int c = 0; c < 3; c++) rgb[3 * i + c] = video.dac[first + i][c];
}

void VideoSetColourRegister(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    if (!AdapterHasDac() || reg > 255) return;
    SetDac(reg, red & 0x3F, green & 0x3F, blue & 0x3F);
    ScreenChanged();
}

// --- Video memory at A000h and the ports -------------------------------------------------

uint8_t VideoMemoryRead(uint16_t offset) {
    const ModeInfo* mode = video.mode;
    if (IsSuperVgaMode(mode)) return WindowRead(offset);
    if (mode->planes == 0) return mode->mode == 3 ? 0xFF : video.planes[0][offset];
    for (int p = 0; p < 4; p++) video.latch[p] = video.planes[p][offset];
    return video.latch[video.gfx.readMapSelect & 3];
}

// Write mode 0 without set/reset or rotation: each plane that the map mask enables
// takes the bits the bit mask selects from the value and the others from its latch.
void VideoMemoryWrite(uint16_t offset, uint8_t value) {
    const ModeInfo* mode = video.mode;
    if (IsSuperVgaMode(mode)) {
        WindowWrite(offset, value);
    } else if (mode->planes == 0) {
        if (mode->mode == 3) return;
        video.planes[0][offset] = value;
    } else {
        uint8_t mask = video.gfx.bitMask;
        unsigned enabled = video.seq.mapMask & ((1u << mode->planes) - 1);
        uint8_t bits = value & mask;
        for (int p = 0; p < 4; p++)
            if (enabled & (1u << p))
                video.planes[p][offset] = static_cast<uint8_t>(bits | (video.latch[p] & ~mask));
    }
    ScreenChanged();
}

void VideoMemoryCopy(uint16_t offset, const uint8_t* data, uint16_t count) {
    if (video.mode->mode == 3) return;
    uint32_t room = 65536 - offset;
    if (count > room) count = static_cast<uint16_t>(room);
    if (IsSuperVgaMode(video.mode)) {
        WindowCopy(offset, data, count);
    } else if (PlaneCount() == 0) {
        memcpy(video.planes[0] + offset, data, count);
    } else {
        for (uint32_t i = 0; i < count; i++) VideoMemoryWrite(static_cast<uint16_t>(offset + i), data[i]);
    }
    ScreenChanged();
}

void PortWrite(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C4: video.seq.index = value; break;
    case 0x3C5:
        if (video.seq.index == 2) video.seq.mapMask = value & 0x0F;
        break;
    case 0x3CE: video.gfx.index = value; break;
    case 0x3CF:
        if (video.gfx.index == 4) video.gfx.readMapSelect = value & 3;
        if (video.gfx.index == 8) video.gfx.bitMask = value;
        break;
    default: break;
    }
}

// The BIOS data area: 0049h the video mode, 004Ah the text columns (the bytes per scan
// line in the 16-colour modes).
uint8_t BiosDataByte(uint16_t offset) {
    switch (offset) {
    case 0x49: return static_cast<uint8_t>(video.mode->mode);
    case 0x4A: return IsSuperVgaMode(video.mode) ? static_cast<uint8_t>(video.mode->textColumns)
                      : video.mode->textColumns == 40 ? 40 : 80;
    case 0x84: return static_cast<uint8_t>(video.mode->textRows - 1);
    default: return 0;
    }
}

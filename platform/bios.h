#pragma once
// The PC's BIOS services and the few hardware addresses the viewer touches.
#include <cstdint>

// Video BIOS, interrupt 10h.
uint8_t VideoGetMode();                                   // AH=0Fh
void VideoSetMode(uint8_t mode);                          // AH=00h, clears the screen
void VideoLoadDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb);  // AX=1012h, 6-bit components
void VideoSetColourRegister(uint16_t reg, uint8_t red, uint8_t green, uint8_t blue);  // AX=1010h
void VideoReadDacBlock(uint16_t first, uint16_t count, uint8_t* rgb);  // AX=1017h, 6-bit components
// AX=1300h: characters only, one attribute, cursor not moved; CR and LF are acted on.
void VideoWriteString(uint8_t page, uint8_t attribute, uint8_t row, uint8_t column,
                      const char* text, uint16_t length);

// VESA BIOS extensions 1.2 of a Super VGA, interrupt 10h with AH=4Fh. Each call returns
// AX: 004Fh when done, 014Fh when the BIOS refused it (a mode unknown, or more than the
// video memory holds; a window that is not there); on an adapter without the extensions
// AL is not 4Fh. The far pointers of the records point into the BIOS's own memory.
enum : uint16_t { VbeDone = 0x004F, VbeFailed = 0x014F };
struct VbeControllerInfo {          // AX=4F00h, ES:DI
    char signature[4];              // "VESA"
    uint16_t version;               // 0102h: 1.2
    const char* oemName;
    uint32_t capabilities;          // 0: a DAC of 6 bits a component
    const uint16_t* modes;          // the modes of the card, up to 0FFFFh
    uint16_t totalMemory;           // video memory in 64 KB blocks
};
struct VbeModeInfo {                // AX=4F01h, CX the mode, ES:DI
    uint16_t modeAttributes;        // bit 0 the memory holds it, 1 the fields past bytesPerScanLine
                                    // are given, 2 BIOS text output, 3 colour, 4 graphics
    uint8_t winAAttributes;         // bit 0 present, 1 readable, 2 writeable
    uint8_t winBAttributes;         // 0: there is one window, A
    uint16_t winGranularity;        // KB: the step of a window position
    uint16_t winSize;               // KB
    uint16_t winASegment, winBSegment;
    uint32_t winFuncPtr;            // 0: positions are set through 4F05h only
    uint16_t bytesPerScanLine;      // of a plane in the 16-colour modes
    uint16_t xResolution, yResolution;
    uint8_t xCharSize, yCharSize;
    uint8_t numberOfPlanes;         // 4 in the 16-colour modes, else 1
    uint8_t bitsPerPixel;           // 4, 8, 15, 16 or 24
    uint8_t numberOfBanks;          // 1: scan lines are not banked apart
    uint8_t memoryModel;            // 3 planar, 4 packed pixel, 6 direct colour
    uint8_t bankSize;               // 0
    uint8_t numberOfImagePages;     // pictures beyond the first the memory holds
    uint8_t reserved;               // 1
    // Direct colour: a pixel is a little-endian value of 2 or 3 bytes whose fields hold
    // red, green and blue, maskSize bits from bit fieldPosition; 0 in the other modes.
    uint8_t redMaskSize, redFieldPosition;
    uint8_t greenMaskSize, greenFieldPosition;
    uint8_t blueMaskSize, blueFieldPosition;
    uint8_t rsvdMaskSize, rsvdFieldPosition;
    uint8_t directColorModeInfo;    // 0: the reserved bits are not used
};
uint16_t VbeGetControllerInfo(VbeControllerInfo* info);             // AX=4F00h
uint16_t VbeGetModeInfo(uint16_t mode, VbeModeInfo* info);          // AX=4F01h
// AX=4F02h, BX the mode: 100h and up, or a VGA mode; bit 15 keeps video memory as it is.
// The window is at position 0 after it.
uint16_t VbeSetMode(uint16_t mode);
uint16_t VbeGetMode(uint16_t* mode);                                // AX=4F03h, BX
// AX=4F05h: the window `window` (BL, 0 = A) shows video memory from position x
// granularity on (BH=0: set DX; BH=1: get into DX). A position past the memory is refused.
uint16_t VbeSetWindow(uint8_t window, uint16_t position);
uint16_t VbeGetWindow(uint8_t window, uint16_t* position);

// Keyboard BIOS, interrupt 16h. Key words hold the scan code in the high byte and
// the character code in the low byte.
uint16_t KeyRead();                 // AH=0: waits for a key and takes it
int16_t KeyPeek(uint16_t* key);     // AH=1: 1 and the word when a key waits (it stays), else 0
uint8_t KeyShiftState();            // AH=2: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt
// Looks through the keys waiting in the BIOS buffer (0040:001Eh): when an ESC is among
// them, the keys before it are dropped, the ESC is left first and the result is 1.
int16_t KeyFindEsc();

enum : uint8_t { ShiftRight = 0x01, ShiftLeft = 0x02, ShiftCtrl = 0x04, ShiftAlt = 0x08 };

// Mouse driver, interrupt 33h.
uint16_t MouseReset();                          // AX=0: 0xFFFF when present, 0 when not
uint16_t MouseButtonPresses(uint16_t button);   // AX=5: presses since the last query (1 = right)
// AX=3 with the wheel extension of later drivers: the wheel's notches since the last query
// (positive turned away from the user) and where the pointer was at the last of them, in
// screen pixels.
int16_t MouseWheelMotion(int16_t* x, int16_t* y);

// Memory and ports.
uint32_t ReadInterruptVector(uint8_t number);  // the far pointer at 0000:number*4, segment in the high word
uint8_t BiosDataByte(uint16_t offset);          // 0040:offset; 004Ah is the text column count
// Segment A000h; a read loads the EGA/VGA latches. In the Super VGA modes the 64 KB at
// A000h are the window onto video memory that 4F05h positions; bytes past the memory
// read as FFh and take no writes.
uint8_t VideoMemoryRead(uint16_t offset);
void VideoMemoryWrite(uint16_t offset, uint8_t value);
void VideoMemoryCopy(uint16_t offset, const uint8_t* data, uint16_t count);  // rep movsb to A000h
void PortWrite(uint16_t port, uint8_t value);   // 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller

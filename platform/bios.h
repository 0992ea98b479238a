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
uint8_t VideoMemoryRead(uint16_t offset);       // segment A000h; a read loads the EGA/VGA latches
void VideoMemoryWrite(uint16_t offset, uint8_t value);
void VideoMemoryCopy(uint16_t offset, const uint8_t* data, uint16_t count);  // rep movsb to A000h
void PortWrite(uint16_t port, uint8_t value);   // 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller

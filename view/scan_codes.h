#pragma once
// The keyboard BIOS's scan codes (the high byte of a key word) of the keys the viewer
// knows: the command loop's map, the index's moves and the drawing loop's edge keys.
#include <cstdint>

enum : uint8_t {
    ScanBackspace = 0x0E,
    ScanTab = 0x0F,
    ScanR = 0x13,
    ScanP = 0x19,
    ScanEnter = 0x1C,
    ScanG = 0x22,
    ScanB = 0x30,
    ScanSpace = 0x39,
    ScanF1 = 0x3B,
    ScanF2 = 0x3C,
    ScanF3 = 0x3D,
    ScanF4 = 0x3E,
    ScanF5 = 0x3F,
    ScanF6 = 0x40,
    ScanF7 = 0x41,
    ScanF9 = 0x43,
    ScanHome = 0x47,
    ScanUp = 0x48,
    ScanPgUp = 0x49,
    ScanLeft = 0x4B,
    ScanRight = 0x4D,
    ScanEnd = 0x4F,
    ScanDown = 0x50,
    ScanPgDn = 0x51,
    ScanDel = 0x53,
    ScanCtrlLeft = 0x73,
    ScanCtrlRight = 0x74,
    ScanCtrlEnd = 0x75,
    ScanCtrlPgDn = 0x76,
    ScanCtrlHome = 0x77,
    ScanCtrlPgUp = 0x84,
    ScanKeypadEnter = 0xE0,
};

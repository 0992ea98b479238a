#include "view/output.h"

uint8_t packedRow[4 + PackedRowBytes];

int16_t OutputRow(uint8_t*, uint16_t, uint16_t, uint16_t, int16_t) { return 0; }
void PackRowMono(uint8_t*, const uint8_t*, uint16_t) {}
void PackRowPlanes(uint8_t*, const uint8_t*, uint16_t) {}

#include "view/draw.h"

int16_t DrawView() { return 0; }
int16_t TransformRow(uint16_t) { return 0; }

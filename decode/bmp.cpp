#include "decode/bmp.h"
#include "load/load.h"

int16_t DecodeBmpBatch() { return LoadFailed; }
void ResetBmpState() {}

#include "decode/pcx.h"
#include "load/load.h"

int16_t DecodePcxBatch() { return LoadFailed; }
void ResetPcxState() {}

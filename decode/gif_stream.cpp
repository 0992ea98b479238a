#include "decode/gif.h"
#include "load/load.h"

int16_t DecodeGifBatch() { return LoadFailed; }
void ResetGifState() {}

#pragma once
#include <cstdint>

int16_t DecodeBmpBatch();
void ResetBmpState();

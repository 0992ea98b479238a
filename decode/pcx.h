#pragma once
#include <cstdint>

int16_t DecodePcxBatch();
void ResetPcxState();

#pragma once
#include <cstdint>

int16_t DecodeGifBatch();
void ResetGifState();

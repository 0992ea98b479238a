#pragma once
#include <cstdint>

int16_t DrawView();
int16_t TransformRow(uint16_t len);

#pragma once
// Three-byte pixels in the other order: red, green, blue to blue, green, red and back,
// as a bitmap's pixels become the row sink's and those the 16M-colour modes' pixels.
#include <cstdint>

// count pixels from `from` to `to`, their first and third bytes exchanged; the two rows
// are apart or the same.
void SwapOuterBytes(const uint8_t* from, uint8_t* to, int32_t count);

// The swap takes 5 pixels a step where the processor shuffles bytes (SSSE3), else one;
// tests turn this off to check the narrower path too.
extern bool swapWithShuffles;

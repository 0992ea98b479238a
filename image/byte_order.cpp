// Three-byte pixels with their first and third bytes exchanged, 5 pixels a step by a
// byte shuffle where the processor has one.
#include "image/byte_order.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VIEW_BYTE_SHUFFLES 1
#endif

#if defined(VIEW_BYTE_SHUFFLES)
bool swapWithShuffles = __builtin_cpu_supports("ssse3");
#else
bool swapWithShuffles = false;
#endif

namespace {

#if defined(VIEW_BYTE_SHUFFLES)
// 16 bytes in and out a step, of which the first 15 are 5 whole pixels: the sixteenth
// is written again by the next step, so a step is taken only while a pixel follows its
// five. Returns the pixels done.
__attribute__((target("ssse3"))) int32_t SwapWithShuffles(const uint8_t* from, uint8_t* to, int32_t count) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int32_t done = 0;
    for (; done + 6 <= count; done += 5, from += 15, to += 15) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pixels, order));
    }
    return done;
}
#endif

}  // namespace

void SwapOuterBytes(const uint8_t* from, uint8_t* to, int32_t count) {
    int32_t done = 0;
#if defined(VIEW_BYTE_SHUFFLES)
    if (swapWithShuffles) done = SwapWithShuffles(from, to, count);
#endif
    from += 3 * done;
    to += 3 * done;
    for (; done < count; ++done, from += 3, to += 3) {
        uint8_t first = from[0];
        to[0] = from[2];
        to[1] = from[1];
        to[2] = first;
    }
}
